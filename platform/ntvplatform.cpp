/*
 * Answers a handful of system calls from modules and answers registered in the running process,
 * and on Windows passes on to the real system what the simulation does not cover. RegisterModule
 * puts a module into a State, GetModuleHandleA finds it by name, and GetProcAddress and
 * LoadStringA take the handle it gave. CurrentState picks the one State that these functions and
 * the sim controls read and change. Message boxes, beeps and caught exceptions are kept there, so
 * a program can set up a script first and look at the record afterwards.
 */
#include "ntvplatform.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "ntvplatform_sim.h"
#include "state.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace plat {
namespace {

bool SameName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A registered module's handle is the address of its SimModule. Handles are only compared here,
// not followed, so a real system handle can be passed in and simply finds nothing.
sim::SimModule* FindRegistered(State& s, HMODULE module) {
  for (auto& m : s.modules)
    if (m.get() == module) return m.get();
  return nullptr;
}

// A module's text, cut to what a report keeps.
std::string Bounded(const char* text) {
  std::string out;
  // A null text gives an empty string.
  for (const char* p = text; p && *p && out.size() < sim::kCaughtTextMax; ++p) out += *p;
  return out;
}

// An array rather than a pointer, because ReadDebugOutputLine takes its length with sizeof. Writer
// and reader share it, so they change together.
constexpr const char kCaughtWord[] = " caught ";

#if defined(_WIN32)
// The debugger's output of this process: OutputDebugStringA raises this
// exception, which a handler sees before any debugger would.
LONG CALLBACK HearDebugString(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info ? info->ExceptionRecord : nullptr;
  // Every path continues the search, so other handlers and a debugger still get the exception.
  if (!r || r->ExceptionCode != DBG_PRINTEXCEPTION_C || r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  const char* text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
  size_t n = static_cast<size_t>(r->ExceptionInformation[0]);
  if (!text || n == 0) return EXCEPTION_CONTINUE_SEARCH;
  // The length comes from the exception record, so the read is capped at 800 characters. The
  // longest line DebugOutputLine builds from bounded texts is 200 + 8 + 200 + 2 + 200 + 1 = 611.
  std::string line(text, strnlen(text, std::min<size_t>(n, 4 * sim::kCaughtTextMax)));
  sim::CaughtException caught;
  if (sim::ReadDebugOutputLine(line, caught)) LocalState().caught.push_back(std::move(caught));
  return EXCEPTION_CONTINUE_SEARCH;
}
#endif


}  // namespace

State& LocalState() {
  static State state;
  return state;
}

// A program that loads plug-in modules shares its simulated platform with
// them: a module's own copy of this layer finds the program's state through
// the exported NtvPlatformSharedState, so both see the same modules and the
// same message-box script.
State& CurrentState() {
#if defined(_WIN32)
  return LocalState();
#else
  // The choice is made once, on the first call, and then kept. The State crosses as void*, so the
  // program and its modules must be built with the same layout of State.
  static State* shared = [] {
    using Fn = void* (*)();
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "NtvPlatformSharedState"));
    return fn ? static_cast<State*>(fn()) : &LocalState();
  }();
  return *shared;
#endif
}

HMODULE GetModuleHandleA(const char* moduleName) {
  State& s = CurrentState();
  // Recorded before the search, so names that are not found are listed too; a null name is listed
  // as "".
  s.lookups.push_back(moduleName ? moduleName : "");
  if (moduleName) {
    for (auto& m : s.modules)
      if (SameName(m->name, moduleName)) return m.get();
  }
#if defined(_WIN32)
  return ::GetModuleHandleA(moduleName);
#else
  return nullptr;
#endif
}

void* GetProcAddress(HMODULE module, const char* symbolName) {
  if (!module || !symbolName) return nullptr;
  State& s = CurrentState();
  // A registered module answers alone: a symbol it lacks is null and is not looked for in Windows.
  // A module registered with an empty lookup has no symbols, since calling an empty std::function
  // would throw.
  if (sim::SimModule* m = FindRegistered(s, module)) return m->symbols ? m->symbols(symbolName) : nullptr;
#if defined(_WIN32)
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<::HMODULE>(module), symbolName));
#else
  return nullptr;
#endif
}

int GetModuleFileNameOfAddress(const void* address, char* buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) return 0;
  buffer[0] = 0;
#if defined(_WIN32)
  ::HMODULE module = nullptr;
  // The reference count is left alone, so there is no handle to free afterwards.
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char*>(address), &module))
    return 0;
  const DWORD n = ::GetModuleFileNameA(module, buffer, static_cast<DWORD>(bufferMax));
  // A path the buffer cuts is no path.
  if (n == 0 || n >= static_cast<DWORD>(bufferMax)) {
    buffer[0] = 0;
    return 0;
  }
  return static_cast<int>(n);
#else
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return 0;
  const size_t n = std::strlen(info.dli_fname);
  // The terminator needs room too: a path of 10 characters takes a buffer of at least 11.
  if (n == 0 || n >= static_cast<size_t>(bufferMax)) return 0;
  std::memcpy(buffer, info.dli_fname, n + 1);
  return static_cast<int>(n);
#endif
}

int LoadStringA(HMODULE module, UINT id, char* buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) return 0;
  State& s = CurrentState();
  sim::SimModule* m = FindRegistered(s, module);
#if defined(_WIN32)
  if (!m) return ::LoadStringA(static_cast<::HINSTANCE>(module), id, buffer, bufferMax);
#endif
  buffer[0] = 0;
  if (!m) return 0;
  auto it = m->strings.find(id);
  if (it == m->strings.end()) return 0;
  // With bufferMax 8, a string of 8 characters or more fills all 8 bytes and 8 is returned; one of
  // 7 still fits with its terminator and takes the normal way below.
  if (s.unterminatedStrings && it->second.size() >= static_cast<size_t>(bufferMax)) {
    std::memcpy(buffer, it->second.data(), static_cast<size_t>(bufferMax));
    return bufferMax;
  }
  // A string of 10 characters with bufferMax 8 is cut to 7, and the terminator goes to buffer[7].
  int n = static_cast<int>(std::min<size_t>(it->second.size(), static_cast<size_t>(bufferMax - 1)));
  std::memcpy(buffer, it->second.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  State& s = CurrentState();
#if defined(_WIN32)
  if (!s.scriptedUi) return ::MessageBoxA(static_cast<::HWND>(owner), text, caption, type);
#endif
  int answer = kIDOK;
  if (!s.answers.empty()) {
    answer = s.answers.front();
    s.answers.pop_front();
  }
  // The last field compares addresses, not contents: equal texts in two buffers do not count as
  // one, nor do two nulls.
  s.boxes.push_back({owner, text ? text : "", caption ? caption : "", type, text == nullptr, caption == nullptr, answer,
                     text != nullptr && text == caption});
  return answer;
}

HWND GetActiveWindow() {
  State& s = CurrentState();
#if defined(_WIN32)
  if (!s.scriptedUi) return ::GetActiveWindow();
#endif
  return s.activeWindow;
}

int MessageBeep(UINT type) {
  State& s = CurrentState();
#if defined(_WIN32)
  if (!s.scriptedUi) return ::MessageBeep(type) ? 1 : 0;
#endif
  // Recorded before the failure count is looked at, so a failing beep is listed as well.
  s.beeps.push_back(type);
  if (s.failingBeeps > 0) {
    --s.failingBeeps;
    return 0;
  }
  return 1;
}

void ReportCaughtException(const char* type, const char* what, const char* entryPoint) {
  try {
    // The copies are made inside the try because building the strings can itself run out of
    // memory.
    sim::CaughtException caught{Bounded(type), Bounded(what), Bounded(entryPoint)};
#if defined(_WIN32)
    ::OutputDebugStringA(sim::DebugOutputLine(caught).c_str());
#endif
    CurrentState().caught.push_back(std::move(caught));
  } catch (...) {
    // Out of memory: the report is lost, the host is not.
  }
}

namespace sim {

std::string DebugOutputLine(const CaughtException& c) {
  return c.entryPoint + kCaughtWord + c.type + (c.what.empty() ? "" : ": " + c.what) + "\n";
}

bool ReadDebugOutputLine(const std::string& line, CaughtException& c) {
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  size_t at = text.find(kCaughtWord);
  // Other programs' output passes here too, so a line counts only when it begins with this prefix
  // and has the separator after it.
  if (at == std::string::npos || at == 0 || text.compare(0, 9, "NotavoExt") != 0) return false;
  c.entryPoint = text.substr(0, at);
  std::string rest = text.substr(at + sizeof kCaughtWord - 1);
  // The first colon followed by a space ends the type, so the "::" in a qualified name does not.
  // In "std::runtime_error: boom" it is found at 18, giving the type 18 characters and the text
  // from 20 on. Without one, substr takes the whole rest as the type.
  size_t colon = rest.find(": ");
  c.type = rest.substr(0, colon);
  c.what = colon == std::string::npos ? "" : rest.substr(colon + 2);
  return !c.type.empty();
}

std::vector<CaughtException>& CaughtExceptions() { return CurrentState().caught; }

void HearDebugOutput() {
#if defined(_WIN32)
  // The static adds the handler once, however often this is called; the 1 puts it ahead of
  // handlers already there.
  static PVOID handler = AddVectoredExceptionHandler(1, HearDebugString);
  (void)handler;
#endif
}

HMODULE RegisterModule(const std::string& name, SymbolLookup symbols,
                       std::map<UINT, std::string> strings) {
  auto m = std::make_unique<SimModule>();
  m->name = name;
  m->symbols = std::move(symbols);
  m->strings = std::move(strings);
  // Taken before the move. The list holds pointers, so the handle stays valid while the list
  // grows, until UnregisterModule or Reset destroys the module.
  HMODULE handle = m.get();
  CurrentState().modules.push_back(std::move(m));
  return handle;
}

void UnregisterModule(HMODULE module) {
  auto& mods = CurrentState().modules;
  mods.erase(std::remove_if(mods.begin(), mods.end(),
                            [module](const std::unique_ptr<SimModule>& m) { return m.get() == module; }),
             mods.end());
}

void SetStringTable(HMODULE module, std::map<UINT, std::string> strings) {
  if (SimModule* m = FindRegistered(CurrentState(), module)) m->strings = std::move(strings);
}

void SetUnterminatedStrings(bool on) { CurrentState().unterminatedStrings = on; }

// These references lead into the shared state itself: callers can fill or clear the lists through
// them, and Reset empties the same containers.
std::vector<std::string>& ModuleLookups() { return CurrentState().lookups; }
std::vector<MessageBoxCall>& MessageBoxes() { return CurrentState().boxes; }
std::deque<int>& ScriptedAnswers() { return CurrentState().answers; }
std::vector<UINT>& Beeps() { return CurrentState().beeps; }
void SetActiveWindow(HWND window) { CurrentState().activeWindow = window; }
void FailBeeps(int n) { CurrentState().failingBeeps = n > 0 ? n : 0; }
void UseScriptedUi(bool on) { CurrentState().scriptedUi = on; }

// Handles from RegisterModule are dead after this. The choice made with UseScriptedUi is kept.
void Reset() {
  State& s = CurrentState();
  s.modules.clear();
  s.lookups.clear();
  s.boxes.clear();
  s.answers.clear();
  s.beeps.clear();
  s.failingBeeps = 0;
  s.unterminatedStrings = false;
  s.caught.clear();
  s.activeWindow = reinterpret_cast<HWND>(0x1000);
}

}  // namespace sim
}  // namespace plat
