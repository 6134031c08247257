#include "notavo_host.h"

#include <cstddef>
#include <type_traits>

#include "notavo_callbacks.h"

uint32_t RunningNotavoVersion = 0x0F000200u;
int32_t NotavoEditDepth = 0;

namespace {

plat::HMODULE hNotavo = nullptr;
bool hNotavoLookedUp = false;

struct Binding {
  bool lookedUp;
  void* address;
};
Binding bindings[kNotavoCallbackCount];

void* Bound(NotavoCallback callback) {
  Binding& b = bindings[static_cast<size_t>(callback)];
  if (!b.lookedUp) {
    plat::HMODULE host = GetNotavoHandle();
    b.address = host ? plat::GetProcAddress(host, CallbackName(callback)) : nullptr;
    b.lookedUp = true;
  }
  return b.address;
}

// What a callback the host does not export answers.
template <typename R>
R MissingAnswer(NotavoCallback callback) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, const char*>) {
    return callback == NotavoCallback::NX_GetPartName ? " " : nullptr;
  } else if constexpr (std::is_same_v<R, int16_t>) {
    switch (callback) {
      case NotavoCallback::NX_GetMaxLayers:
        return 4;
      case NotavoCallback::NX_GetCurrentPartID:
      case NotavoCallback::NX_GetNextPartID:
        return -1;
      default:
        return 0;
    }
  } else {
    return R{};
  }
}

#define NOTAVO_RAW_CALLBACK(result, name, params, args)         \
  result Raw_##name params {                                    \
    using Fn = result(NXAPI*) params;                           \
    auto fn = reinterpret_cast<Fn>(Bound(NotavoCallback::name)); \
    if (!fn) return MissingAnswer<result>(NotavoCallback::name); \
    return fn args;                                             \
  }
NOTAVO_HOST_CALLBACKS(NOTAVO_RAW_CALLBACK)
#undef NOTAVO_RAW_CALLBACK

}  // namespace

void SetNotavoFrameworkVersion(uint32_t version) { RunningNotavoVersion = version; }

void SetMinRequiredVersion(uint32_t) {}

plat::HMODULE GetNotavoHandle() {
  if (!hNotavoLookedUp) {
    hNotavo = plat::GetModuleHandleA("NOTAVO.EXE");
    if (!hNotavo) hNotavo = plat::GetModuleHandleA("NTVDEMO.EXE");
    hNotavoLookedUp = true;
  }
  return hNotavo;
}

#define NOTAVO_FORWARD(result, name, params, args) \
  result name params { return Raw_##name args; }
// The edit callbacks are left out because they are defined by hand below.
NOTAVO_HOST_PLAIN_CALLBACKS(NOTAVO_FORWARD)
#undef NOTAVO_FORWARD

// Only an edit the host opened is counted: a refused start is followed by no
// end or cancel, so counting it would leave the depth above 0 for good and
// let a later end reach the host with no edit open.
int32_t NX_StartNotavoEdit(const char* title, uint32_t version) {
  int32_t opened = Raw_NX_StartNotavoEdit(title, version);
  if (opened != 0) ++NotavoEditDepth;
  return opened;
}

int16_t NX_EndNotavoEdit(uint32_t version) {
  if (NotavoEditDepth <= 0) return 1;
  --NotavoEditDepth;
  return Raw_NX_EndNotavoEdit(version);
}

int16_t NX_CancelNotavoEdit(uint32_t version) {
  if (NotavoEditDepth <= 0) return 1;
  --NotavoEditDepth;
  return Raw_NX_CancelNotavoEdit(version);
}

namespace pdk {
void ForgetHostBindings() {
  hNotavo = nullptr;
  hNotavoLookedUp = false;
  // Addresses must go with the handle, or the next host would be called through the previous
  // one's.
  for (Binding& b : bindings) b = Binding{false, nullptr};
  NotavoEditDepth = 0;
}
}  // namespace pdk
