#include "commands.h"

void AddRunCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("run", "Invoke a command of a plug-in module on a score (not available yet)");
  cmd->callback([] { throw CLI::RuntimeError("notavo-sim: run is not available yet", 2); });
}
