// The rehearsal-marks module: the module shell over its command table.
#include "module_shell.h"
#include "rehearsal_marks.h"

const ntvshell::CommandTable& ntvshell::ModuleCommands() { return RehearsalMarksCommands(); }
