// @MODULE_NAME@'s command: "Reset Left Margins" gives every staff system that
// starts in the selection the left margin of the score's page format, the
// first-system margin at measure 1 and the other-systems margin elsewhere,
// so that indents made by hand are undone. The change is one undoable edit,
// kept whole or cancelled whole.
#ifndef @MODULE_NAME_UPPER@_COMMAND_H
#define @MODULE_NAME_UPPER@_COMMAND_H

#include <cstdint>

#include "module_shell.h"
#include "notavo_abi.h"

// The title of the edit and the caption of the command's message box.
inline constexpr const char* k@MODULE_NAME@Title = "@MODULE_NAME@";

// Runs the command on the host's selection; a null or empty selection
// changes nothing.
void ResetLeftMargins(uint32_t commandIndex, EREGION* selection);

// The module's commands, in the order the host numbers them from 0.
const ntvshell::CommandTable& @MODULE_NAME@Commands();

#endif  // @MODULE_NAME_UPPER@_COMMAND_H
