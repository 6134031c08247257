#include "module_shell.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

#include "le.h"
#include "notavo_features.h"
#include "notavo_host.h"
#include "ntvplatform.h"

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

// A type's name as the source spells it ("std::runtime_error").
std::string TypeName(const std::type_info* type) {
  if (!type) return "an exception of unknown type";
  const char* name = type->name();
#if defined(__GNUC__)
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (readable && status == 0) {
    std::string out = readable;
    std::free(readable);
    return out;
  }
  std::free(readable);
#endif
  return name;
}

// Called inside a catch block of an entry point: tells the platform layer
// what was caught there. Never throws.
void ReportCaught(const char* entryPoint) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      plat::ReportCaughtException(TypeName(&typeid(e)).c_str(), e.what(), entryPoint);
    } catch (...) {
#if defined(__GNUC__)
      plat::ReportCaughtException(TypeName(abi::__cxa_current_exception_type()).c_str(), nullptr, entryPoint);
#else
      plat::ReportCaughtException(TypeName(nullptr).c_str(), nullptr, entryPoint);
#endif
    }
  } catch (...) {
    // Out of memory while naming it: nothing more to tell.
  }
}

}  // namespace

uint32_t EnumerateCommand(const CommandTable& table, uint32_t commandIndex, void* registrationRecord) {
  if (!registrationRecord) return 0;
  const Command* command = Find(table, commandIndex);
  if (!command) return 0;
  try {
    if (command->isOffered && !command->isOffered()) return 0;
  } catch (...) {
    ReportCaught("NotavoExtensionEnumerate");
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
    // Nothing a command does may take the host down; the developer hears of it.
    ReportCaught("NotavoExtensionInvoke");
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
