// Simulated modules and user interface for programs that run a plug-in inside
// a simulated host: tests, benchmarks and the notavo-sim tool.
//
// A registered module is found by GetModuleHandleA under its name (compared
// without regard to case, as Windows does), its symbols by GetProcAddress and
// its string table by LoadStringA. Message boxes answer from a script and are
// recorded with their texts and styles.
#ifndef NOTAVO_PLATFORM_SIM_H
#define NOTAVO_PLATFORM_SIM_H

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ntvplatform.h"

namespace plat::sim {

using SymbolLookup = std::function<void*(const char* symbolName)>;

// Registers an in-process module; answers its handle.
HMODULE RegisterModule(const std::string& name, SymbolLookup symbols,
                       std::map<UINT, std::string> strings = {});
void UnregisterModule(HMODULE module);
void SetStringTable(HMODULE module, std::map<UINT, std::string> strings);

// A faulty platform, for tests of the readers of string resources: a string
// of a registered module that does not fit the buffer fills all of it, with
// no terminator, and LoadStringA reports bufferMax characters.
void SetUnterminatedStrings(bool on);

// Every name passed to GetModuleHandleA, in order.
std::vector<std::string>& ModuleLookups();

struct MessageBoxCall {
  HWND owner;
  std::string text;  // "" when it arrived null (see textWasNull)
  std::string caption;
  UINT type;
  bool textWasNull = false;
  bool captionWasNull = false;
  int answer = 0;  // what the box answered
  // Text and caption arrived as one and the same buffer (for the string
  // forms of the alerts, a buffer freed and made again in between).
  bool oneBuffer = false;
};
// Message boxes shown so far; answers still to give (an empty script answers
// kIDOK; kIDCANCEL stands for a box the user closed, 0 for a box that could
// not be shown); beeps made, the failed ones too; the window GetActiveWindow
// answers (null: no window is active).
std::vector<MessageBoxCall>& MessageBoxes();
std::deque<int>& ScriptedAnswers();
std::vector<UINT>& Beeps();
void SetActiveWindow(HWND window);
// The next n calls of MessageBeep fail (answer 0); later ones succeed.
void FailBeeps(int n);
// In the Windows build message boxes reach the real system unless scripting
// is switched on; elsewhere they are always scripted.
void UseScriptedUi(bool on);

// An exception an entry point caught (ReportCaughtException), each text at
// most kCaughtTextMax characters.
struct CaughtException {
  std::string type;
  std::string what;  // "" when it had none
  std::string entryPoint;
};
constexpr size_t kCaughtTextMax = 200;
// The exceptions caught so far, in order. In the Windows build a program
// hears those of the modules it loaded (which keep their own copy of this
// layer) once it called HearDebugOutput: each module's line of debugger
// output is read back into this list. Elsewhere the modules share it.
std::vector<CaughtException>& CaughtExceptions();
// Windows: from now on, the debugger output of this process written by
// ReportCaughtException is kept among CaughtExceptions. Elsewhere nothing.
void HearDebugOutput();
// The line ReportCaughtException writes to the debugger's output, and the
// reading of one back (false for a line of another form).
std::string DebugOutputLine(const CaughtException& caught);
bool ReadDebugOutputLine(const std::string& line, CaughtException& caught);

// Forgets modules, lookups, message boxes, answers, beeps and caught
// exceptions, and makes the platform sound again.
void Reset();

}  // namespace plat::sim

#endif  // NOTAVO_PLATFORM_SIM_H
