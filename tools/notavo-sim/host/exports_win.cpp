// The Windows build of notavo-sim is the host executable: it exports every
// host callback under its undecorated name, so that a plug-in DLL finds them
// with GetProcAddress on the module "NOTAVO.EXE" (or "NTVDEMO.EXE").
#include "simhost.h"

extern "C" {
#define NOTAVO_SIM_EXPORT(result, name, params, args) \
  __declspec(dllexport) result NXAPI name params {     \
    using R = result;                                  \
    simhost::SimHost* host = simhost::SimHost::Current(); \
    if (!host) return R();                             \
    return host->name args;                            \
  }
NOTAVO_HOST_CALLBACKS(NOTAVO_SIM_EXPORT)
#undef NOTAVO_SIM_EXPORT
}
