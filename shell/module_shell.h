// The shell every plug-in module of this repository stands on: the six entry
// points the host calls, the only names a module exports, and the state the
// version handshake sets up.
//
// A module supplies its commands as a table (ModuleCommands below): for each
// command its three texts, whether the host is offered it, and the function
// that runs it. The shell answers the handshake, fills the host's command
// registration record for each offered command, runs the command the host
// invokes and keeps every exception inside the module. What it caught is
// reported through the platform layer (plat::ReportCaughtException): in the
// host the debugger's output shows it, and notavo-sim run and validate fail
// the command with its type, its what() and the entry point.
#ifndef NOTAVO_SHELL_MODULE_SHELL_H
#define NOTAVO_SHELL_MODULE_SHELL_H

#include <cstdint>

#include "notavo_abi.h"

#if defined(_WIN32)
#define NTV_EXPORT
#else
#define NTV_EXPORT __attribute__((visibility("default")))
#endif

// True when the version word the host passed at the handshake has
// HostFeature::kShowFullNamesSetting: the "Show Full Staff & Group Names"
// setting.
extern bool supports_show_full_names_setting;

namespace ntvshell {

// One menu command of a module.
struct Command {
  const char* name;         // in the host's record each text is cut to 63
  const char* description;  // characters and ended by a zero byte
  const char* menuPath;     // "Group/Item"
  // Whether the host is offered the command now; null: always.
  bool (*isOffered)();
  // Runs the command on the host's selection (null: no selection). The index
  // is the one the host invoked, all 32 bits of it.
  void (*run)(uint32_t commandIndex, EREGION* selection);
};

// A module's commands, numbered by their place in the table from 0.
struct CommandTable {
  const Command* commands;
  int16_t count;
  // Runs an invocation whose index (low 16 bits) names no command of the
  // table; null: such an invocation does nothing.
  void (*runUnlisted)(uint32_t commandIndex, EREGION* selection);
};

// Defined once by each module: its command table, which the exported entry
// points use.
const CommandTable& ModuleCommands();

// NotavoExtensionEnumerate on a given table: fills the registration record
// for the command the low 16 bits of the index name (read as a signed
// number) when it is offered and answers 1; answers 0 and leaves the record
// untouched otherwise, for a null record, and when the command's isOffered
// throws (which is reported as caught). A null text is written as an empty
// one.
uint32_t EnumerateCommand(const CommandTable& table, uint32_t commandIndex, void* registrationRecord);
// NotavoExtensionInvoke on a given table: runs the command the low 16 bits
// of the index name (offered or not) or the table's runUnlisted; nothing it
// throws leaves, and what it throws is reported as caught.
void InvokeCommand(const CommandTable& table, uint32_t commandIndex, EREGION* selection);

}  // namespace ntvshell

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

#endif  // NOTAVO_SHELL_MODULE_SHELL_H
