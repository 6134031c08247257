#include "indent.h"

void RunIndentCommand(uint32_t, EREGION*) {}
