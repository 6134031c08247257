// A plug-in module loaded the way Notavo loads it, inside a simulated host:
// the entry points called as the host calls them, each one noted with where
// it fell among the host calls (for --trace). Subcommands that run a module
// use this instead of calling the entry points themselves.
#ifndef NOTAVO_SIM_MODULE_SESSION_H
#define NOTAVO_SIM_MODULE_SESSION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module_loader.h"
#include "ntvplatform_sim.h"
#include "simhost.h"

// A text field of a registration record, read as a host reads it but never
// past the end of its field.
struct RegisteredText {
  std::string text;         // printable: other bytes shown as '?'
  bool terminated = false;  // a zero byte ends the text inside its field
};

// Reads the text field at `offset` of a registration record.
RegisteredText ReadField(const uint8_t* record, int offset);

// An exception the module's shell caught, in the words run and validate
// fail with: "the command threw std::runtime_error: boom in
// NotavoExtensionInvoke; the shell caught it" ("the module threw" at the
// other entry points).
std::string CaughtText(const plat::sim::CaughtException& caught);

// A command the module registered.
struct RegisteredCommand {
  uint32_t index = 0;
  RegisteredText name, description, menuPath;
};

class ModuleSession {
 public:
  // Loads the module; throws Failure when it cannot be used.
  ModuleSession(simhost::SimHost& host, const std::string& path);
  ~ModuleSession();

  // NotavoExtensionVersion and NotavoExtensionInit; answers the plug-in
  // interface version.
  uint32_t Handshake(uint32_t hostVersion);
  uint32_t initAnswer() const { return initAnswer_; }
  uint32_t initFlags() const { return initFlags_; }
  // NotavoExtensionEnumerate for indexes 0, 1, ... until the module refuses one.
  const std::vector<RegisteredCommand>& Enumerate();
  uint32_t Invoke(uint32_t command, EREGION* selection);
  uint32_t MenuStatus();
  // NotavoExtensionTerminate; also done on destruction when not done before.
  void Terminate();

  const std::vector<EntryCall>& entries() const { return entries_; }

  // Where a parent process learns which entry point this one is in: each
  // call writes "enter NAME" before and "leave NAME" after it to `fd`
  // (-1: nowhere).
  static void SetStepFile(int fd);

 private:
  EntryCall& Enter(std::string call);
  // Calls `f`, the entry point `entry`; an exception that leaves it becomes
  // a Failure naming the entry point.
  template <typename F>
  uint32_t Call(const char* entry, F f);

  simhost::SimHost& host_;
  std::unique_ptr<PluginModule> module_;
  std::vector<EntryCall> entries_;
  std::vector<RegisteredCommand> commands_;
  uint32_t initAnswer_ = 0, initFlags_ = 0;
  bool terminated_ = false;
};

#endif  // NOTAVO_SIM_MODULE_SESSION_H
