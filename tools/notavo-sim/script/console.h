// The Lua console of `notavo-sim script --console SCORE`.
#ifndef NOTAVO_SIM_SCRIPT_CONSOLE_H
#define NOTAVO_SIM_SCRIPT_CONSOLE_H

#include <string>

struct ConsoleOptions {
  std::string score;
  std::string out;  // the document, written when the console ends
};

// Reads Lua from standard input until its end or .quit; prints on standard
// output.
void RunConsole(const ConsoleOptions& o);

#endif  // NOTAVO_SIM_SCRIPT_CONSOLE_H
