#include "entry.h"

#include <cstring>

#include "indent.h"
#include "le.h"
#include "notavo_host.h"

bool supports_show_full_names_setting = false;

namespace {

struct CommandTexts {
  const char* name;
  const char* description;
  const char* menuPath;
};

const CommandTexts kCommands[2] = {
    {"Quarvo Indent System (after Final Barlines)", "Indents/unindents systems after final barlines.",
     "Indent System/Final Barlines"},
    {"Quarvo Indent System (for Show Full Names)",
     "Indents/unindents systems with the 'Show Full Staff & Group Names' setting.",
     "Indent System/Show Full Names"},
};

// Fills a 64-byte text field: the text, cut to 63 characters, and zero bytes
// to the end of the field, so the host always finds a terminator.
void CopyTextField(uint8_t* field, const char* text) {
  std::memset(field, 0, registration::kTextField);
  size_t n = std::strlen(text);
  if (n > registration::kTextField - 1) n = registration::kTextField - 1;
  std::memcpy(field, text, n);
}

}  // namespace

extern "C" {

uint32_t NXAPI NotavoExtensionVersion(uint32_t hostVersion) {
  SetNotavoFrameworkVersion(hostVersion);
  supports_show_full_names_setting = hostVersion > 0x0FFFFFFFu;
  return kPluginInterfaceVersion;
}

uint32_t NXAPI NotavoExtensionInit(uint32_t, uint32_t* initFlags) {
  if (initFlags) *initFlags |= 0x00000001u;
  return 1;
}

uint32_t NXAPI NotavoExtensionEnumerate(uint32_t, uint32_t commandIndex, void* registrationRecord) {
  if (!registrationRecord) return 0;
  int16_t index = static_cast<int16_t>(commandIndex & 0xFFFF);
  const CommandTexts* command = nullptr;
  if (index == 0)
    command = &kCommands[0];
  else if (index == 1 && supports_show_full_names_setting)
    command = &kCommands[1];
  if (!command) return 0;
  uint8_t* record = static_cast<uint8_t*>(registrationRecord);
  CopyTextField(record + registration::kName, command->name);
  CopyTextField(record + registration::kDescription, command->description);
  CopyTextField(record + registration::kMenuPath, command->menuPath);
  le::Set16(record, registration::kField192, 1);
  le::Set16(record, registration::kField194, 0);
  return 1;
}

uint32_t NXAPI NotavoExtensionInvoke(uint32_t, uint32_t commandIndex, EREGION* selection, uint32_t) {
  try {
    RunIndentCommand(commandIndex, selection);
  } catch (...) {
    // Nothing a command does may take the host down.
  }
  return 1;
}

void NXAPI NotavoExtensionTerminate(uint32_t) {}

uint32_t NXAPI NotavoExtensionGetMenuStatus(uint32_t) { return 1; }

}  // extern "C"
