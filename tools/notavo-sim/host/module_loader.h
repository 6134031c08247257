// Loading a plug-in module and finding its six entry points.
#ifndef NOTAVO_SIM_MODULE_LOADER_H
#define NOTAVO_SIM_MODULE_LOADER_H

#include <cstddef>
#include <memory>
#include <string>

#include "notavo_abi.h"

class PluginModule {
 public:
  // Loads the module at `path`. On failure answers null and says why in
  // `error`: a missing file, a file that is not a loadable module, or a
  // module that lacks one of the six entry points (each missing one named).
  static std::unique_ptr<PluginModule> Load(const std::string& path, std::string* error);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  NotavoExtensionVersionFn Version = nullptr;
  NotavoExtensionInitFn Init = nullptr;
  NotavoExtensionEnumerateFn Enumerate = nullptr;
  NotavoExtensionInvokeFn Invoke = nullptr;
  NotavoExtensionTerminateFn Terminate = nullptr;
  NotavoExtensionGetMenuStatusFn GetMenuStatus = nullptr;

 private:
  PluginModule() = default;
  void* handle_ = nullptr;
};

// An entry point the program called, and where in the host's call trace it
// was called.
struct EntryCall {
  size_t traceIndex = 0;  // host calls before it
  std::string call;       // "NotavoExtensionInvoke(0, 0, selection, 0)"
  std::string answer;     // "1", or "" for none
};

#endif  // NOTAVO_SIM_MODULE_LOADER_H
