// `notavo-sim validate`: a conformance and misbehaviour suite for a plug-in
// module. The parent (validate.cpp) runs each case in a child process,
// `notavo-sim validate-case ID PLUGIN ...` (validate_case.cpp, a hidden
// subcommand; ID is a kind of the registry below), and reads what the child
// wrote to its report file, one line at a time (case_report.h).
//
// A report without "done" tells where the child crashed, hung or ended.
#ifndef NOTAVO_SIM_VALIDATE_H
#define NOTAVO_SIM_VALIDATE_H

#include <CLI/CLI.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "situations.h"

#include "notavo_features.h"

// `validate PLUGIN`.
void AddValidateCommand(CLI::App& app);
// `validate-case KIND PLUGIN`: one case, in the child process.
void AddValidateCaseCommand(CLI::App& app);

// The host version words a case is run under beside the one asked for: just
// below and at the first version of each host feature (notavo_features.h).
constexpr std::array<uint32_t, 2 * kHostFeatureCount> ThresholdVersions() {
  std::array<uint32_t, 2 * kHostFeatureCount> versions{};
  for (size_t i = 0; i < kHostFeatureCount; ++i) {
    versions[2 * i] = kHostFeatures[i].firstVersion - 1;
    versions[2 * i + 1] = kHostFeatures[i].firstVersion;
  }
  return versions;
}
constexpr std::array<uint32_t, 2 * kHostFeatureCount> kThresholdVersions = ThresholdVersions();
// The host version of an old host, for the handshake and the enumeration.
constexpr uint32_t kOldHostVersion = 0x0F000200u;
// The version every callback that is not a record callback is passed, and the
// record versions a host of this interface knows.
constexpr uint32_t kRecordVersions[] = {0x0F000200u, 0x0F000000u, 0x0A000000u};

// What the plan knows when it makes the cases of a kind.
struct PlanContext {
  uint32_t hostVersion = 0;  // the current host's, as asked for
  std::string score;         // the score the commands run on
  std::string scoreLabel;    // "the bundled score", "the score SCORE"
  std::string longScore;     // a score whose selection ends at measure 32767
};

// One case of a kind: its words in the check's name, the host version and
// the situation it runs under, and the score it runs on ("" for none).
struct CaseVariant {
  std::string label;  // "host 0x0F000200", "an empty selection"
  uint32_t hostVersion = 0;
  std::string score;
  Situation situation;
};

// What one case runs with in the child.
struct CaseInput {
  std::string kind;
  std::string plugin;
  std::string report;
  std::string hostVersion;
  int64_t command = -1;
  std::string score;
  Situation situation;
};

// How a finding of the kind is reproduced by hand.
enum class Reproduction { kExportsListing, kMenu, kRun };

// How a kind of case is run, each named where a kind is declared.
struct CaseFlags {
  bool perCommand = false;     // run for each registered command, else once for the module
  bool fullOnly = false;       // only at --level full
  bool listsCommands = false;  // its case under the current host version gives the registered commands
};

// A kind of case: the registry below is the one list the plan, the child's
// dispatch, --list and --only read.
struct CaseKind {
  const char* id;
  const char* description;
  CaseFlags flags;
  Reproduction reproduction;
  // The cases of the kind, each named "NAME, LABEL" (per command: "command N, LABEL").
  const char* name;       // "handshake"; per command: "" (the label alone)
  std::vector<CaseVariant> (*variants)(const PlanContext& plan);
  void (*run)(const CaseInput& input, uint32_t hostVersion);  // in the child
};

const std::vector<CaseKind>& CaseKinds();
// The registry as --help lists it: a line per kind, "  - ID (per command,
// full): DESCRIPTION".
std::string CaseKindList();
const CaseKind* FindCaseKind(const std::string& id);

#endif  // NOTAVO_SIM_VALIDATE_H
