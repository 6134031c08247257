// The few operating-system services the module uses: finding a loaded module
// and a symbol in it, string-table resources, message boxes and beeps, and
// the report of an exception an entry point caught.
//
// In the Windows build each function calls the Windows function of the same
// name, after the in-process modules registered through ntvplatform_sim.h (a
// simulated host running inside a test program). Elsewhere a stand-in answers
// from those registered modules and, for message boxes, from scripted answers.
#ifndef NOTAVO_PLATFORM_H
#define NOTAVO_PLATFORM_H

namespace plat {

using HMODULE = void*;
using HWND = void*;
using UINT = unsigned int;

// Message box styles and answers, with the values Windows gives them.
constexpr UINT kMB_OK = 0x0;
constexpr UINT kMB_OKCANCEL = 0x1;
constexpr UINT kMB_YESNOCANCEL = 0x3;
constexpr UINT kMB_YESNO = 0x4;
constexpr UINT kMB_ICONERROR = 0x10;
constexpr UINT kMB_ICONQUESTION = 0x20;
constexpr UINT kMB_ICONWARNING = 0x30;
constexpr UINT kMB_ICONINFORMATION = 0x40;
constexpr int kIDOK = 1;
constexpr int kIDCANCEL = 2;
constexpr int kIDYES = 6;
constexpr int kIDNO = 7;

// The handle of an already loaded module of that file name, or null.
HMODULE GetModuleHandleA(const char* moduleName);
// The address of an exported symbol of the module, or null.
void* GetProcAddress(HMODULE module, const char* symbolName);
// Copies the file path of the loaded module that holds the address into the
// buffer, zero-terminated; answers its length, or 0 when it is not known or
// does not fit.
int GetModuleFileNameOfAddress(const void* address, char* buffer, int bufferMax);
// Copies string resource `id` of the module into the buffer, at most
// bufferMax - 1 characters and a terminator; answers the characters copied,
// 0 when there is no such string.
int LoadStringA(HMODULE module, UINT id, char* buffer, int bufferMax);
// Shows a modal message box; answers the button chosen (kIDOK, ...).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
HWND GetActiveWindow();
int MessageBeep(UINT type);

// Tells whoever watches the module that entry point `entryPoint` caught an
// exception the host must never see: its type ("std::runtime_error") and its
// what() (null or "" for none). The Windows build writes one line to the
// debugger's output (OutputDebugStringA), "NotavoExtensionInvoke caught
// std::runtime_error: boom"; a simulated host keeps it (ntvplatform_sim.h).
void ReportCaughtException(const char* type, const char* what, const char* entryPoint);

}  // namespace plat

#endif  // NOTAVO_PLATFORM_H
