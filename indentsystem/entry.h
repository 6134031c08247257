// The indent module's entry points are those of the module shell; this
// header names them for the module's own code and its tests.
#ifndef NOTAVO_INDENTSYSTEM_ENTRY_H
#define NOTAVO_INDENTSYSTEM_ENTRY_H

#include "module_shell.h"

#endif  // NOTAVO_INDENTSYSTEM_ENTRY_H
