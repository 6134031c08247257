// The system indent command: gives the staff systems that start inside the
// selection the first-system or the other-systems left margin.
#ifndef NOTAVO_INDENTSYSTEM_INDENT_H
#define NOTAVO_INDENTSYSTEM_INDENT_H

#include <cstdint>

#include "notavo_abi.h"

// The body of NotavoExtensionInvoke: wraps the selection (null: an empty
// selection) and runs the command the index names.
void RunIndentCommand(uint32_t commandIndex, EREGION* selection);

#endif  // NOTAVO_INDENTSYSTEM_INDENT_H
