// Calls of a plug-in module's six entry points as a host makes them, each
// watched: the Windows build checks that the entry point removed exactly its
// own arguments from the stack (the standard calling convention), and every
// build catches a C++ exception that leaves the module.
#ifndef NOTAVO_SIM_ENTRY_CALLS_H
#define NOTAVO_SIM_ENTRY_CALLS_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "module_loader.h"

class EntryCalls {
 public:
  // What went wrong in a call: the entry point's name and the fault in words.
  // kind is "stack" or "exception".
  using Fault = std::function<void(const std::string& kind, const std::string& text)>;
  // `step` hears the name of each entry point just before it is called.
  EntryCalls(PluginModule& module, std::function<void(const char*)> step, Fault fault)
      : m_(module), step_(std::move(step)), fault_(std::move(fault)) {}

  // Each answers the entry point's result (0 for Terminate), or nothing
  // when an exception left it (reported through `fault`).
  bool Version(uint32_t hostVersion, uint32_t* answer);
  bool Init(uint32_t* flags, uint32_t* answer);
  bool Enumerate(uint32_t index, void* record, uint32_t* answer);
  bool Invoke(uint32_t index, EREGION* selection, uint32_t* answer);
  bool Terminate();
  bool GetMenuStatus(uint32_t* answer);

  // True in a build that checks the stack around each call.
  static bool ChecksStack();

 private:
  template <typename Direct>
  bool Call(const char* name, uint32_t* answer, Direct direct, const void* fn, std::initializer_list<uint32_t> args);

  PluginModule& m_;
  std::function<void(const char*)> step_;
  Fault fault_;
};

#endif  // NOTAVO_SIM_ENTRY_CALLS_H
