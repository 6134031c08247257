// notavo-sim: a simulated Notavo host that loads a real plug-in module.
#include <cstdio>
#include <exception>

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{"notavo-sim: runs a Notavo plug-in module inside a simulated host."};
  app.require_subcommand(1);
  AddMenuCommand(app);
  AddRunCommand(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "notavo-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
