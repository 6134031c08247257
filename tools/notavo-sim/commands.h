// The subcommands of notavo-sim.
#ifndef NOTAVO_SIM_COMMANDS_H
#define NOTAVO_SIM_COMMANDS_H

#include <CLI/CLI.hpp>

// `menu PLUGIN`: the handshake, init and the commands the module registers.
void AddMenuCommand(CLI::App& app);
// `run PLUGIN SCORE --command N`: a command invoked on a score.
void AddRunCommand(CLI::App& app);

// Parses a version word written in decimal or as 0x... hex; throws
// CLI::ValidationError on anything else.
uint32_t ParseVersionWord(const std::string& text);

// The version word notavo-sim presents when none is given: a current host.
constexpr uint32_t kCurrentHostVersion = 0x11000000u;

#endif  // NOTAVO_SIM_COMMANDS_H
