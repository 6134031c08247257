// The module's binding of the host: the host module found once, each
// callback looked up by name on its first use and kept, the answers of a
// callback the host does not export, and the depth of undoable edits.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "host_fixture.h"

namespace {

using plat::sim::ModuleLookups;

// --- Calling any callback with arguments made up from its parameter types ----

// Every pointer argument points into a buffer of its own; every number is 1,
// and the version word, the last argument, is the callback version.
class Arguments {
 public:
  enum Fill { kZeroed, kSentinel };
  explicit Arguments(Fill fill, bool nullPointers = false) : fill_(fill), nullPointers_(nullPointers) {}

  template <typename T>
  T Make(bool last) {
    if constexpr (std::is_pointer_v<T>) {
      if (nullPointers_) return nullptr;
      buffers_.emplace_back(kBufferBytes, fill_ == kSentinel ? kSentinelByte : 0);
      buffers_.back().back() = 0;  // a text argument still ends
      return reinterpret_cast<T>(buffers_.back().data());
    } else {
      return last ? static_cast<T>(kCallbackVersion) : static_cast<T>(1);
    }
  }

  // True when no buffer was written.
  bool Untouched() const {
    for (const auto& b : buffers_) {
      std::vector<uint8_t> fresh(kBufferBytes, fill_ == kSentinel ? kSentinelByte : 0);
      fresh.back() = 0;
      if (b != fresh) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kBufferBytes = 1024;  // more than any buffer a callback fills
  static constexpr uint8_t kSentinelByte = 0x5A;
  Fill fill_;
  bool nullPointers_;
  std::vector<std::vector<uint8_t>> buffers_;
};

// What a callback answered.
struct Outcome {
  enum Kind { kNothing, kNumber, kText, kNullPointer, kPointer } kind = kNothing;
  int64_t number = 0;
  std::string text;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  switch (o.kind) {
    case Outcome::kNothing:
      return os << "(no result)";
    case Outcome::kNumber:
      return os << o.number;
    case Outcome::kText:
      return os << '"' << o.text << '"';
    case Outcome::kNullPointer:
      return os << "null";
    case Outcome::kPointer:
      return os << "a pointer";
  }
  return os;
}

Outcome Number(int64_t n) { return {Outcome::kNumber, n, {}}; }
Outcome Text(const char* t) { return {Outcome::kText, 0, t}; }

template <typename R, typename... A, size_t... I>
Outcome CallWith(R (*fn)(A...), Arguments& source, std::index_sequence<I...>) {
  std::tuple<A...> args{source.template Make<A>(I + 1 == sizeof...(A))...};
  if constexpr (std::is_void_v<R>) {
    std::apply(fn, args);
    return {};
  } else if constexpr (std::is_same_v<R, const char*>) {
    const char* t = std::apply(fn, args);
    return t ? Text(t) : Outcome{Outcome::kNullPointer, 0, {}};
  } else if constexpr (std::is_pointer_v<R>) {
    return std::apply(fn, args) ? Outcome{Outcome::kPointer, 0, {}} : Outcome{Outcome::kNullPointer, 0, {}};
  } else {
    return Number(static_cast<int64_t>(std::apply(fn, args)));
  }
}

template <typename R, typename... A>
Outcome CallWith(R (*fn)(A...), Arguments& source) {
  return CallWith(fn, source, std::index_sequence_for<A...>{});
}

struct Callback {
  NotavoCallback id;
  std::function<Outcome(Arguments&)> call;
  Outcome missingAnswer;  // what the module answers when the host lacks it
};

// The answer of a callback the host does not export.
template <typename R>
Outcome MissingAnswerOf(NotavoCallback name) {
  if constexpr (std::is_void_v<R>) {
    return {};
  } else if constexpr (std::is_pointer_v<R>) {
    if (name == NotavoCallback::NX_GetPartName) return Text(" ");
    return {Outcome::kNullPointer, 0, {}};
  } else {
    if (name == NotavoCallback::NX_GetMaxLayers) return Number(4);
    if (name == NotavoCallback::NX_GetCurrentPartID || name == NotavoCallback::NX_GetNextPartID) return Number(-1);
    return Number(0);
  }
}

std::vector<Callback> AllCallbacks() {
  return {
#define NOTAVO_TEST_CALLBACK(result, name, params, args)                    \
  {NotavoCallback::name, [](Arguments& a) { return CallWith(&::name, a); }, \
   MissingAnswerOf<result>(NotavoCallback::name)},
      NOTAVO_HOST_CALLBACKS(NOTAVO_TEST_CALLBACK)
#undef NOTAVO_TEST_CALLBACK
  };
}

void PrintTo(const Callback& cb, std::ostream* os) { *os << CallbackName(cb.id); }

std::string CallbackTestName(const ::testing::TestParamInfo<Callback>& info) { return CallbackName(info.param.id); }

// --- Every callback ------------------------------------------------------------

class EveryCallbackTest : public HostTest, public ::testing::WithParamInterface<Callback> {};

// The callback is found by its own name and its arguments, the version word
// among them, reach the host as given.
TEST_P(EveryCallbackTest, Callback_ReachesTheHostUnderItsOwnName) {
  const Callback& cb = GetParam();
  NotavoEditDepth = 1;  // an end or cancel reaches the host only inside an edit
  // A frame handle is the host's own: hand it none rather than a made-up one.
  bool frameHandle = cb.id == NotavoCallback::NX_GetTGFDuration || cb.id == NotavoCallback::NX_FreeTGF;
  Arguments args(Arguments::kZeroed, frameHandle);
  cb.call(args);
  ASSERT_EQ(host->trace.size(), 1u);
  EXPECT_EQ(host->trace[0].callback, cb.id);
  EXPECT_EQ(host->trace[0].version, kCallbackVersion);
}

// A callback the host does not export gives its fixed answer, writes into no
// buffer and reaches nothing, whether the host lacks just this callback or
// no host module is found at all; the absence is kept, so a second call
// answers the same.
TEST_P(EveryCallbackTest, Callback_MissingFromTheHostGivesItsFixedAnswer) {
  const Callback& cb = GetParam();
  const std::pair<const char*, std::string> hosts[] = {{"the host lacks it", "NOTAVO.EXE"},
                                                       {"no host module", ""}};
  for (const auto& [what, moduleName] : hosts) {
    SCOPED_TRACE(what);
    UseHost(moduleName, {cb.id});
    for (int call = 1; call <= 2; ++call) {
      SCOPED_TRACE(::testing::Message() << "call " << call);
      NotavoEditDepth = 1;  // so that an end or cancel would go to the host
      Arguments args(Arguments::kSentinel);
      EXPECT_EQ(cb.call(args), cb.missingAnswer);
      EXPECT_TRUE(args.Untouched());
      EXPECT_TRUE(host->trace.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Callbacks, EveryCallbackTest, ::testing::ValuesIn(AllCallbacks()), CallbackTestName);

// --- The host module --------------------------------------------------------------

struct HostModuleCase {
  const char* moduleName;  // what the host presents itself as; "" for nothing
  std::vector<std::string> lookups;
  bool found;
};

void PrintTo(const HostModuleCase& c, std::ostream* os) { *os << '"' << c.moduleName << '"'; }

class HostModuleTest : public HostTest, public ::testing::WithParamInterface<HostModuleCase> {};

TEST_P(HostModuleTest, GetNotavoHandle_LooksUpOnTheFirstCallOnly) {
  const HostModuleCase& c = GetParam();
  UseHost(c.moduleName);
  plat::HMODULE first = GetNotavoHandle();
  EXPECT_EQ(first, c.found ? host->Module() : nullptr);
  EXPECT_EQ(ModuleLookups(), c.lookups);
  EXPECT_EQ(GetNotavoHandle(), first);
  EXPECT_EQ(GetNotavoHandle(), first);
  EXPECT_EQ(ModuleLookups(), c.lookups) << "later calls must not look again";
}

// The callbacks of a host found under either name reach it; with neither,
// they give their missing answers. However many callbacks are used, the host
// module is looked up only the first time.
TEST_P(HostModuleTest, Callbacks_UseTheModuleFoundOnceForAll) {
  const HostModuleCase& c = GetParam();
  UseHost(c.moduleName);
  host->frames.maxLayers = 7;
  host->Doc().parts.push_back({3, "Flute"});
  EXPECT_EQ(NX_GetMaxLayers(kCallbackVersion), c.found ? 7 : 4);
  EXPECT_EQ(NX_GetNextPartID(0, kCallbackVersion), c.found ? 3 : -1);
  EXPECT_EQ(NX_GetCurrentVellixDocument(kCallbackVersion), c.found ? 1 : 0);
  EXPECT_EQ(NX_GetMaxLayers(kCallbackVersion), c.found ? 7 : 4);
  EXPECT_EQ(host->trace.size(), c.found ? 4u : 0u);
  EXPECT_EQ(ModuleLookups(), c.lookups);
}

INSTANTIATE_TEST_SUITE_P(
    HostNames, HostModuleTest,
    ::testing::Values(HostModuleCase{"NOTAVO.EXE", {"NOTAVO.EXE"}, true},
                      HostModuleCase{"NTVDEMO.EXE", {"NOTAVO.EXE", "NTVDEMO.EXE"}, true},
                      HostModuleCase{"", {"NOTAVO.EXE", "NTVDEMO.EXE"}, false}),
    [](const ::testing::TestParamInfo<HostModuleCase>& info) {
      std::string n = info.param.moduleName;
      if (n.empty()) return std::string("NoHost");
      n.erase(n.find('.'));
      return n;
    });

TEST_F(HostTest, GetNotavoHandle_PrefersNotavoOverTheDemoEdition) {
  plat::sim::RegisterModule("NTVDEMO.EXE", [](const char*) -> void* { return nullptr; });
  EXPECT_EQ(GetNotavoHandle(), host->Module());
  EXPECT_EQ(ModuleLookups(), std::vector<std::string>{"NOTAVO.EXE"});
}

// A host that appears after the first lookup found nothing is not seen: the
// module keeps what it found, null included.
TEST_F(HostTest, GetNotavoHandle_KeepsANullResult) {
  UseHost("");
  EXPECT_EQ(NX_GetMaxLayers(kCallbackVersion), 4);
  plat::sim::RegisterModule("NOTAVO.EXE", [this](const char* name) { return host->Symbol(name); });
  EXPECT_EQ(GetNotavoHandle(), nullptr);
  EXPECT_EQ(NX_GetMaxLayers(kCallbackVersion), 4);
  EXPECT_EQ(NX_GetCurrentPartID(kCallbackVersion), -1);
  EXPECT_TRUE(host->trace.empty());
  EXPECT_EQ(ModuleLookups().size(), 2u);
}

// --- Binding each callback ------------------------------------------------------

// A host module whose symbol lookups are counted by name.
class CountingHostTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    UseHost("");  // the simulated host registers nothing; this fixture does
    plat::sim::RegisterModule("NOTAVO.EXE", [this](const char* name) -> void* {
      ++symbolLookups[name];
      if (hidden.count(name)) return nullptr;
      return host->Symbol(name);
    });
  }
  std::map<std::string, int> symbolLookups;
  std::set<std::string> hidden;
};

TEST_F(CountingHostTest, Callback_IsLookedUpOnceAndKept) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(NX_GetMaxLayers(kCallbackVersion), 4);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(NX_GetCurrentPartID(kCallbackVersion), 0);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_GetMaxLayers), 3u);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_GetCurrentPartID), 2u);
  EXPECT_EQ(symbolLookups, (std::map<std::string, int>{{CallbackName(NotavoCallback::NX_GetMaxLayers), 1},
                                                       {CallbackName(NotavoCallback::NX_GetCurrentPartID), 1}}));
  EXPECT_EQ(ModuleLookups(), std::vector<std::string>{"NOTAVO.EXE"});
}

TEST_F(CountingHostTest, Callback_ItsAbsenceIsKeptToo) {
  hidden = {CallbackName(NotavoCallback::NX_GetShowLayer)};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(NX_GetShowLayer(1, kCallbackVersion), 0);
  hidden.clear();  // the host cannot export it later on
  EXPECT_EQ(NX_GetShowLayer(1, kCallbackVersion), 0);
  EXPECT_EQ(symbolLookups[CallbackName(NotavoCallback::NX_GetShowLayer)], 1);
  EXPECT_TRUE(host->trace.empty());
}

// --- Edit depth -------------------------------------------------------------------

TEST_F(HostTest, EditEnd_AtDepthZeroAnswersOneWithoutReachingTheHost) {
  const std::pair<const char*, int16_t (*)(uint32_t)> closers[] = {{"end", &NX_EndNotavoEdit},
                                                                   {"cancel", &NX_CancelNotavoEdit}};
  for (const auto& [what, close] : closers) {
    SCOPED_TRACE(what);
    ASSERT_EQ(NotavoEditDepth, 0);
    EXPECT_EQ(close(kCallbackVersion), 1);
    EXPECT_EQ(NotavoEditDepth, 0);
    EXPECT_TRUE(host->trace.empty());
  }
}

TEST_F(HostTest, EditStart_RaisesTheDepthAndReachesTheHost) {
  EXPECT_EQ(NX_StartNotavoEdit("Indent", kCallbackVersion), 1);
  EXPECT_EQ(NotavoEditDepth, 1);
  ASSERT_EQ(host->CountCalls(NotavoCallback::NX_StartNotavoEdit), 1u);
  EXPECT_EQ(host->trace[0].text, "Indent");
  EXPECT_EQ(host->EditDepth(), 1);
}

TEST_F(HostTest, EditEndAndCancel_LowerTheDepthAndReachTheHost) {
  NX_StartNotavoEdit("outer", kCallbackVersion);
  NX_StartNotavoEdit("inner", kCallbackVersion);
  ASSERT_EQ(NotavoEditDepth, 2);
  EXPECT_EQ(NX_CancelNotavoEdit(kCallbackVersion), 1);
  EXPECT_EQ(NotavoEditDepth, 1);
  EXPECT_EQ(NX_EndNotavoEdit(kCallbackVersion), 1);
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_EQ(host->editsCancelled, 1);
  EXPECT_EQ(host->editsCommitted, 1);
  EXPECT_EQ(host->EditDepth(), 0);
  // One end too many stays in the module.
  host->ClearTrace();
  EXPECT_EQ(NX_EndNotavoEdit(kCallbackVersion), 1);
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_TRUE(host->trace.empty());
}

// Without the host's edit calls no edit is ever opened: the depth stays 0
// and every end is answered 1 in the module.
TEST_F(HostTest, EditDepth_StaysZeroWhenTheHostLacksTheEditCalls) {
  UseHost("NOTAVO.EXE",
          {NotavoCallback::NX_StartNotavoEdit, NotavoCallback::NX_EndNotavoEdit, NotavoCallback::NX_CancelNotavoEdit});
  EXPECT_EQ(NX_StartNotavoEdit("edit", kCallbackVersion), 0);
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_EQ(NX_EndNotavoEdit(kCallbackVersion), 1);
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_TRUE(host->trace.empty());
}

// A start the host refuses opens no edit: the depth stays where it was, so
// the caller's own edit is still the one a later end or cancel closes, and
// at depth 0 an end stays in the module.
TEST_F(HostTest, EditStart_RefusedByTheHostLeavesTheDepthAlone) {
  host->session.refuseEditWhen = [](int16_t, const std::string& title) { return title == "refused"; };
  EXPECT_EQ(NX_StartNotavoEdit("refused", kCallbackVersion), 0);
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_EQ(NX_EndNotavoEdit(kCallbackVersion), 1);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_EndNotavoEdit), 0u);

  ASSERT_EQ(NX_StartNotavoEdit("outer", kCallbackVersion), 1);
  EXPECT_EQ(NX_StartNotavoEdit("refused", kCallbackVersion), 0);
  EXPECT_EQ(NotavoEditDepth, 1);
  EXPECT_EQ(NX_CancelNotavoEdit(kCallbackVersion), 1);
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_EQ(host->editsCancelled, 1);
  EXPECT_EQ(host->EditDepth(), 0);
  host->ClearTrace();
  EXPECT_EQ(NX_EndNotavoEdit(kCallbackVersion), 1);
  EXPECT_TRUE(host->trace.empty()) << "no edit is open in the host";
}

}  // namespace
