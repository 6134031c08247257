// The scripts' interpreter and framework binding on arbitrary input, against
// the simulated host holding a small score. The first byte chooses:
//   even  the rest is a script's text, run as it is;
//   odd   the rest is a sequence of calls: each few bytes pick a class to
//         make, or an object made before and one of its class's methods (its
//         bases' too), with arguments from a pool of awkward values (bounds
//         of every integer type, wrong types, nil, objects of other classes),
//         each call under pcall so the sequence goes on after an error.
// Properties: nothing crashes or leaks (the sanitizers), no Lua error or C++
// exception escapes Session::Run, and the limits hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "lua_binding.h"
#include "lua_session.h"
#include "notavo_host.h"
#include "ntvplatform_sim.h"
#include "score.h"

namespace {

constexpr size_t kMaxCalls = 64;
const char* const kArguments[] = {"0",     "1",      "-1",          "3",      "32767", "32768", "-32769",
                                  "65535", "65536",  "2147483648",  "1.5",    "nil",   "true",  "false",
                                  "'x'",   "''",     "{}",          "o[1]",   "o[2]",  "o[3]",  "selection",
                                  "NCString()", "NCMeasure()", "NCCell(1, 1)", "string.rep('A', 300)"};
constexpr size_t kArgumentCount = sizeof kArguments / sizeof kArguments[0];

// A Lua chunk from the call bytes.
std::string CallSequence(const uint8_t* data, size_t size) {
  int count = 0;
  const ntvlua::ClassBinding* const* classes = ntvlua::AllClasses(&count);
  std::string code = "local o = {}\nlocal function try(f, ...) if f then pcall(f, ...) end end\n";
  size_t i = 0;
  for (size_t call = 0; call < kMaxCalls && i + 3 <= size; ++call) {
    const ntvlua::ClassBinding* cls = classes[data[i] % count];
    const uint8_t what = data[i + 1], args = data[i + 2];
    i += 3;
    if (what < 64 && cls->constructor) {
      code += "o[" + std::to_string(what % 3 + 1) + "] = select(2, pcall(" + cls->name + (args & 1 ? ", 1, 2" : "") +
              "))\n";
      continue;
    }
    // The methods of the class and its bases, numbered through.
    std::vector<const ntvlua::FunctionBinding*> methods;
    for (const ntvlua::ClassBinding* c = cls; c; c = c->base)
      for (int m = 0; m < c->methodCount; ++m) methods.push_back(&c->methods[m]);
    if (methods.empty()) continue;
    const ntvlua::FunctionBinding* f = methods[what % methods.size()];
    std::string call_args;
    if (!f->isStatic) call_args = "o[" + std::to_string(args % 3 + 1) + "]";
    const int n = args >> 6;
    for (int a = 0; a < n && i < size; ++a, ++i)
      call_args += std::string(call_args.empty() ? "" : ", ") + kArguments[data[i] % kArgumentCount];
    code += std::string("try(") + cls->name + "." + f->name + (call_args.empty() ? "" : ", " + call_args) + ")\n";
    if (what & 0x80) code += "for x in (o[1] and o[1].Items and o[1]:Items() or function() end) do end\n";
  }
  return code;
}

simhost::SimHost& ScoreHost() {
  simhost::SimHost& host = fuzz::Host();
  static const bool loaded = [&host] {
    simhost::ScoreInfo info;
    std::string error;
    const char* score = R"({"staves": [{"instrument": 1}, {"instrument": 2}],
        "measures": {"count": 12, "settings": [{"measure": 4, "barline": "final"}]},
        "systems": {"measuresPerSystem": 4, "leftMargin": 0}, "pages": {"systemsPerPage": 2},
        "pageFormat": {"score": {"firstSystemLeftMargin": 216, "otherSystemsLeftMargin": 0}}})";
    FUZZ_CHECK(simhost::LoadScoreText(score, "fuzz", host.Doc(), info, error));
    plat::sim::UseScriptedUi(true);
    return true;
  }();
  (void)loaded;
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  simhost::SimHost& host = ScoreHost();
  // Each input starts from the score as loaded.
  static const simhost::Document start = host.Doc();
  host.Doc() = start;
  host.tracing = false;
  pdk::ForgetHostBindings();

  ntvlua::Limits limits;
  limits.instructions = 2'000'000;
  limits.memory = size_t{16} << 20;
  ntvlua::Session session(limits);
  FUZZ_CHECK(session.ok());
  EREGION region{};
  session.SetSelection(region);
  const std::string code = (data[0] & 1) == 0 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                              : CallSequence(data + 1, size - 1);
  ntvlua::ChunkOutcome outcome = session.Run(code, "=fuzz");
  FUZZ_CHECK(outcome.ok || !outcome.error.empty());
  FUZZ_CHECK(session.MemoryUsed() <= limits.memory);
  FUZZ_CHECK(session.InstructionsUsed() <= limits.instructions + 1000);
  plat::sim::MessageBoxes().clear();
  return 0;
}
