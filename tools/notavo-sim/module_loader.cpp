/*
 * Opens a plug-in module with the platform's loader and resolves its six entry points into a
 * PluginModule. Load either returns an object with each entry point set, or null with the reason
 * in *error. The object owns the library handle, so its function pointers are usable only while it
 * lives.
 */
#include "module_loader.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Sets *why only on failure, when the result is null.
void* OpenModule(const std::string& path, std::string* why) {
#if defined(_WIN32)
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) *why = "Windows error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(h);
#else
  // A path without a slash would be searched for on the library path.
  std::string full = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes unresolved functions fail here instead of in the middle of a later call;
  // RTLD_LOCAL keeps the module's symbols from resolving references in libraries loaded
  // afterwards.
  void* h = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    // dlerror may return null, which must not reach the string assignment.
    const char* e = dlerror();
    *why = e ? e : "unknown error";
  }
  return h;
#endif
}

void* FindSymbol(void* module, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
  return dlsym(module, name);
#endif
}

void CloseModule(void* module) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(module));
#else
  dlclose(module);
#endif
}

}  // namespace

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path, std::string* error) {
  // With an error code the checks do not throw; a path that cannot be examined counts as missing.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    *error = path + ": no such file";
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = path + ": not a file";
    return nullptr;
  }
  std::string why;
  void* handle = OpenModule(path, &why);
  if (!handle) {
    *error = path + ": not a loadable plug-in module (" + why + ")";
    return nullptr;
  }
  std::unique_ptr<PluginModule> m(new PluginModule);
  // Handed over before the lookups, so that returning early on a missing entry point closes the
  // library through the destructor.
  m->handle_ = handle;
  struct Entry {
    const char* name;
    void** slot;
  } entries[] = {
      {"NotavoExtensionVersion", reinterpret_cast<void**>(&m->Version)},
      {"NotavoExtensionInit", reinterpret_cast<void**>(&m->Init)},
      {"NotavoExtensionEnumerate", reinterpret_cast<void**>(&m->Enumerate)},
      {"NotavoExtensionInvoke", reinterpret_cast<void**>(&m->Invoke)},
      {"NotavoExtensionTerminate", reinterpret_cast<void**>(&m->Terminate)},
      {"NotavoExtensionGetMenuStatus", reinterpret_cast<void**>(&m->GetMenuStatus)},
  };
  for (const Entry& e : entries) {
    *e.slot = FindSymbol(handle, e.name);
    if (!*e.slot) {
      *error = path + ": not a Notavo plug-in: the entry point " + e.name + " is missing";
      return nullptr;
    }
  }
  return m;
}

PluginModule::~PluginModule() {
  if (handle_) CloseModule(handle_);
}
