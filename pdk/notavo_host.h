// The module's road to its host: the host version word, the host module, and
// every host callback of notavo_abi.h as a function of the same name.
//
// Each callback is looked up by name in the host module on its first use, and
// the address, or its absence, is kept for the life of the module. A callback
// the host does not export answers as follows: NX_GetMaxLayers 4; the part-id
// queries (NX_GetCurrentPartID, NX_GetNextPartID) -1; NX_GetPartName " ";
// every other callback 0 (or null); callbacks without a result do nothing.
//
// Undoable edits nest: NX_StartNotavoEdit raises NotavoEditDepth when the
// host opens the edit (a nonzero answer); the end and cancel calls lower it
// and reach the host only while it is above 0 (an end at depth 0 answers 1
// without a host call).
#ifndef NOTAVO_PDK_HOST_H
#define NOTAVO_PDK_HOST_H

#include <cstdint>

#include "notavo_abi.h"
#include "ntvplatform.h"

// The running host's version word, major version in the top byte; 0x0F000200
// until the handshake stores the host's value.
extern uint32_t RunningNotavoVersion;
// Depth of the undoable edits this module has opened.
extern int32_t NotavoEditDepth;

void SetNotavoFrameworkVersion(uint32_t version);
// Kept for plug-ins written against older kits; has no effect.
void SetMinRequiredVersion(uint32_t version);
// The host executable's module: "NOTAVO.EXE", else "NTVDEMO.EXE", else null.
// Looked up on the first call only.
plat::HMODULE GetNotavoHandle();

#define NOTAVO_DECLARE_CALLBACK(result, name, params, args) result name params;
NOTAVO_HOST_CALLBACKS(NOTAVO_DECLARE_CALLBACK)
#undef NOTAVO_DECLARE_CALLBACK

namespace pdk {
// Forgets the host module, every callback binding and the edit depth, as if
// the module had just been loaded. For test programs that run several
// simulated hosts one after the other; a host never needs it.
void ForgetHostBindings();
}  // namespace pdk

#endif  // NOTAVO_PDK_HOST_H
