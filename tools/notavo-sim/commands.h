// The subcommands of notavo-sim.
//
// A subcommand reports a failure by throwing CLI::RuntimeError(message,
// exit status); main prints the message on stderr, prefixed "notavo-sim: ".
#ifndef NOTAVO_SIM_COMMANDS_H
#define NOTAVO_SIM_COMMANDS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

// `menu PLUGIN`: the handshake, init and the commands the module registers.
void AddMenuCommand(CLI::App& app);
// `run PLUGIN SCORE --command N`: a command invoked on a score.
void AddRunCommand(CLI::App& app);
// `show SCORE`: the staves and the displayed measure numbers, read through the framework.
void AddShowCommand(CLI::App& app);

// Parses a version word written in decimal or as 0x... hex; throws
// CLI::ValidationError on anything else.
uint32_t ParseVersionWord(const std::string& text);

// The version word notavo-sim presents when none is given: a current host,
// one that has the show-full-names setting and part names (above 0x10FFFFFF).
constexpr uint32_t kCurrentHostVersion = 0x11000000u;

// The same, as --host-version takes it: "0x11000000".
std::string VersionWordText(uint32_t version);

#endif  // NOTAVO_SIM_COMMANDS_H
