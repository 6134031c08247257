// Prints the reference of the script classes that docs/scripting.md holds
// between its two reference markers; a test compares the two.
#include <cstdio>

#include "lua_binding.h"

int main() {
  std::fputs(ntvlua::Reference().c_str(), stdout);
  return 0;
}
