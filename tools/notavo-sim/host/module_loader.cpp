/*
 * Opens a shared library and hands back an object whose function pointers were found in it by
 * name. Load checks the path, opens the module and fills the six pointers; a failure at any step
 * gives null and a reason that starts with the path. OpenModule, FindSymbol and CloseModule hide
 * the platform behind a void* handle. The returned object owns that handle, so its pointers must
 * not be called after it is destroyed.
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

#if defined(_WIN32)
std::string WindowsErrorText(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a buffer of its own in `text`, so the pointer's address
  // is passed and LocalFree must follow. IGNORE_INSERTS leaves a %1 in the message for OpenModule
  // to replace.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out;
  if (n && text) {
    out.assign(text, n);
    // Drops the line end and full stop so that the code can follow: "Bad file.\r\n" with 193
    // becomes "Bad file, Windows error 193".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
      out.pop_back();
    out += ", ";
  }
  if (text) LocalFree(text);
  return out + "Windows error " + std::to_string(code);
}
#endif

void* OpenModule(const std::string& path, std::string* why) {
#if defined(_WIN32)
  // No dialog boxes for a file that is not a module: just the error code.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) {
    *why = WindowsErrorText(GetLastError());
    for (size_t at; (at = why->find("%1")) != std::string::npos;) why->replace(at, 2, "the file");
  }
  return reinterpret_cast<void*>(h);
#else
  // RTLD_NOW makes an unresolved function fail here, with a reason, and not at its first call
  // inside the module.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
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
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    *error = path + ": no such file";
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = path + ": not a file";
    return nullptr;
  }
  // The full path, so that neither the library search path nor a module of
  // the same name elsewhere is loaded instead.
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  std::string why;
  void* handle = OpenModule(full.string(), &why);
  if (!handle) {
    *error = path + ": not a loadable plug-in module (" + why + ")";
    return nullptr;
  }
  std::unique_ptr<PluginModule> m(new PluginModule);
  // From here the destructor closes the module, also on the early return for missing entry points.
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
  std::string missing;
  for (const Entry& e : entries) {
    *e.slot = FindSymbol(handle, e.name);
    if (!*e.slot) missing += (missing.empty() ? "" : ", ") + std::string(e.name);
  }
  // Names are joined with commas, so a comma means at least two are missing.
  if (!missing.empty()) {
    *error = path + ": not a Notavo plug-in module: entry point" +
             (missing.find(',') == std::string::npos ? " " : "s ") + missing + " missing";
    return nullptr;
  }
  return m;
}

PluginModule::~PluginModule() {
  if (handle_) CloseModule(handle_);
}
