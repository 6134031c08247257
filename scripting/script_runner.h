// Running one script as a menu command: read, checked, run in one undoable
// edit, its failure or its print lines shown to the user.
#ifndef NOTAVO_SCRIPTING_SCRIPT_RUNNER_H
#define NOTAVO_SCRIPTING_SCRIPT_RUNNER_H

#include <string>

#include "notavo_abi.h"
#include "script_folder.h"

namespace ntvscript {

// The header of a script file, read from its first bytes only; the file name
// stands in for what cannot be read.
ScriptHeader ReadHeaderOf(const Script& script);

// What a run came to, for the module's boxes and for tests.
struct RunReport {
  bool ran = false;      // the script was started inside an open edit
  bool kept = false;     // it ended without error and its edit was kept
  std::string error;     // the error box's text ("" when none)
  std::string printed;   // the information box's text: the print lines
};

// Runs the script on the selection in one undoable edit titled by its name;
// shows the error box (the edit cancelled) or the print lines' box. Nothing
// it throws or raises leaves.
RunReport RunScriptCommand(const Script& script, const EREGION& selection);

}  // namespace ntvscript

#endif  // NOTAVO_SCRIPTING_SCRIPT_RUNNER_H
