#include "module_shell.h"

#include <cstring>

#include "le.h"
#include "notavo_features.h"
#include "notavo_host.h"

bool supports_show_full_names_setting = false;

namespace ntvshell {

namespace {

// Fills a 64-byte text field: the text, cut to 63 characters, and zero bytes
// to the end of the field, so the host always finds a terminator.
void CopyTextField(uint8_t* field, const char* text) {
  std::memset(field, 0, registration::kTextField);
  if (!text) return;
  size_t n = std::strlen(text);
  if (n > registration::kTextField - 1) n = registration::kTextField - 1;
  std::memcpy(field, text, n);
}

// The command the low 16 bits of the index name; null for none.
const Command* Find(const CommandTable& table, uint32_t commandIndex) {
  const int16_t index = static_cast<int16_t>(commandIndex & 0xFFFF);
  if (index < 0 || index >= table.count || !table.commands) return nullptr;
  return &table.commands[index];
}

}  // namespace

uint32_t EnumerateCommand(const CommandTable& table, uint32_t commandIndex, void* registrationRecord) {
  if (!registrationRecord) return 0;
  const Command* command = Find(table, commandIndex);
  if (!command) return 0;
  try {
    if (command->isOffered && !command->isOffered()) return 0;
  } catch (...) {
    return 0;  // a command whose availability cannot be told is not offered
  }
  uint8_t* record = static_cast<uint8_t*>(registrationRecord);
  CopyTextField(record + registration::kName, command->name);
  CopyTextField(record + registration::kDescription, command->description);
  CopyTextField(record + registration::kMenuPath, command->menuPath);
  le::Set16(record, registration::kField192, 1);
  le::Set16(record, registration::kField194, 0);
  return 1;
}

void InvokeCommand(const CommandTable& table, uint32_t commandIndex, EREGION* selection) {
  try {
    if (const Command* command = Find(table, commandIndex)) {
      if (command->run) command->run(commandIndex, selection);
    } else if (table.runUnlisted) {
      table.runUnlisted(commandIndex, selection);
    }
  } catch (...) {
    // Nothing a command does may take the host down.
  }
}

}  // namespace ntvshell

extern "C" {

uint32_t NXAPI NotavoExtensionVersion(uint32_t hostVersion) {
  SetNotavoFrameworkVersion(hostVersion);
  supports_show_full_names_setting = HostHas(HostFeature::kShowFullNamesSetting, hostVersion);
  return kPluginInterfaceVersion;
}

uint32_t NXAPI NotavoExtensionInit(uint32_t, uint32_t* initFlags) {
  if (initFlags) *initFlags |= 0x00000001u;
  return 1;
}

uint32_t NXAPI NotavoExtensionEnumerate(uint32_t, uint32_t commandIndex, void* registrationRecord) {
  return ntvshell::EnumerateCommand(ntvshell::ModuleCommands(), commandIndex, registrationRecord);
}

uint32_t NXAPI NotavoExtensionInvoke(uint32_t, uint32_t commandIndex, EREGION* selection, uint32_t) {
  ntvshell::InvokeCommand(ntvshell::ModuleCommands(), commandIndex, selection);
  return 1;
}

void NXAPI NotavoExtensionTerminate(uint32_t) {}

uint32_t NXAPI NotavoExtensionGetMenuStatus(uint32_t) { return 1; }

}  // extern "C"
