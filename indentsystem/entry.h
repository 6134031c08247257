// The module's six entry points, the only names it exports, and the state
// the handshake sets up.
#ifndef NOTAVO_INDENTSYSTEM_ENTRY_H
#define NOTAVO_INDENTSYSTEM_ENTRY_H

#include <cstdint>

#include "notavo_abi.h"

#if defined(_WIN32)
#define NTV_EXPORT
#else
#define NTV_EXPORT __attribute__((visibility("default")))
#endif

// True when the host passed a version word above 0x0FFFFFFF at the handshake:
// the host has the "Show Full Staff & Group Names" setting, so command 1 is
// offered.
extern bool supports_show_full_names_setting;

extern "C" {
NTV_EXPORT uint32_t NXAPI NotavoExtensionVersion(uint32_t hostVersion);
NTV_EXPORT uint32_t NXAPI NotavoExtensionInit(uint32_t reserved, uint32_t* initFlags);
NTV_EXPORT uint32_t NXAPI NotavoExtensionEnumerate(uint32_t reserved, uint32_t commandIndex,
                                                   void* registration);
NTV_EXPORT uint32_t NXAPI NotavoExtensionInvoke(uint32_t reserved, uint32_t commandIndex,
                                                EREGION* selection, uint32_t reserved2);
NTV_EXPORT void NXAPI NotavoExtensionTerminate(uint32_t reserved);
NTV_EXPORT uint32_t NXAPI NotavoExtensionGetMenuStatus(uint32_t reserved);
}

#endif  // NOTAVO_INDENTSYSTEM_ENTRY_H
