// @MODULE_NAME@: the module shell's six entry points over this module's
// command table. Kept apart from the command, so that tests and other
// modules can link the command without this definition, which a module
// makes once. The shell catches whatever a command throws (the host must
// never see an exception) and reports it: the debugger's output in Notavo,
// a failed run or validate in notavo-sim.
#include "command.h"
#include "module_shell.h"

const ntvshell::CommandTable& ntvshell::ModuleCommands() { return @MODULE_NAME@Commands(); }
