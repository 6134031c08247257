// notavo-sim: a simulated Notavo host that loads a real plug-in module.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"
#include "validate.h"

namespace {

void Report(const std::string& message) {
  const char* prefix = "notavo-sim: ";
  if (message.rfind(prefix, 0) == 0)
    std::fprintf(stderr, "%s\n", message.c_str());
  else
    std::fprintf(stderr, "%s%s\n", prefix, message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"notavo-sim: runs a Notavo plug-in module inside a simulated host.", "notavo-sim"};
  app.require_subcommand(1);
  // Paths such as /tmp/score.json are paths on every build, never options
  // (subcommands made after this inherit it).
  app.allow_windows_style_options(false);
  app.footer(
      "Run 'notavo-sim SUBCOMMAND --help' for the options of a subcommand.\n"
      "Exit status: 0 on success; 1 when the plug-in module cannot be used (missing file,\n"
      "not a loadable module, an entry point missing); other non-zero values for usage errors.");
  AddMenuCommand(app);
  AddRunCommand(app);
  AddValidateCommand(app);
  AddValidateCaseCommand(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    // A subcommand that failed: its own message, and its exit status.
    Report(e.what());
    return e.get_exit_code() != 0 ? e.get_exit_code() : 1;
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::exception& e) {
    Report(e.what());
    return 1;
  }
  return 0;
}
