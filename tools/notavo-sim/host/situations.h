// Host situations: the ways a real host can differ from a well-behaved one,
// as options of `run` (and of every case `validate` runs), so that what a
// module does in one of them can be reproduced with a single `run` command.
//
//   --refuse-saves          every NX_SaveEData and NX_CreateEData fails
//   --lying-sizes           size queries answer more than a record holds, and
//                           record loads report more bytes than they copied
//   --without NAME          the host does not export callback NAME (repeatable)
//   --empty-selection       the selection passed to the command is empty
//   --null-selection        the command is passed a null selection pointer
//   --memory-limit MIB      the process that runs the module may take at most
//                           MIB MiB of address space (natively): the simulated
//                           host's own allocations then fail, and are reported
//                           as the host's
//
// The selection options replace --select and the score's own selection.
#ifndef NOTAVO_SIM_SITUATIONS_H
#define NOTAVO_SIM_SITUATIONS_H

#include <CLI/CLI.hpp>

#include <set>
#include <string>
#include <vector>

#include "notavo_abi.h"
#include "simhost.h"

struct Situation {
  bool refuseSaves = false;
  bool lyingSizes = false;
  std::vector<std::string> without;
  bool emptySelection = false;
  bool nullSelection = false;
  int memoryLimitMiB = 0;  // 0: none

  // The callbacks left out, checked against the host's names: throws
  // CLI::ValidationError for a name the host does not know.
  std::set<NotavoCallback> LeftOut() const;
  // The options that make this situation, as `run` takes them ("" when none).
  std::string Options() const;
};

// How many bytes more than there are a lying host reports, for a size query
// and for a load, and how much more each later size query answers.
constexpr int32_t kLyingSizeExtra = 64;
constexpr int32_t kLyingSizeGrowth = 16;

// Adds the options above to a subcommand.
void AddSituationOptions(CLI::App* cmd, Situation& situation);

// Makes the host behave as the situation says. Call it after the host is
// constructed with LeftOut() and before the module is loaded.
void ApplySituation(const Situation& situation, simhost::SimHost& host);

// The limit the process's memory is under, for a report of the host running
// out of it: "its address space is limited to 64 MiB by --memory-limit", or
// what the system sets, or that nothing does.
std::string MemoryLimitText(const Situation& situation);

// The selection pointer the command is invoked with: `region` itself, the
// same record emptied (start and end measure 0), or null.
EREGION* SelectionFor(const Situation& situation, EREGION* region);

#endif  // NOTAVO_SIM_SITUATIONS_H
