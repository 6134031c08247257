// `notavo-sim check SCORE...`: whether the simulated host accepts score
// files, without a module.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "records.h"
#include "score.h"
#include "score_argument.h"
#include "simhost.h"

namespace {

struct CheckOptions {
  std::vector<std::string> scores;
  bool json = false;
};

// Loads every score even after one is refused and only counts the refusals; the exit status is
// settled after the loop, so one bad file does not hide the results of those behind it.
void RunCheck(const CheckOptions& o) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  size_t refused = 0;
  for (const std::string& score : o.scores) {
    // A new host for each score, so that the counts below take in no records from the score
    // before.
    simhost::SimHost host;
    simhost::ScoreInfo info;
    std::string error;
    std::string name = ScoreArgumentName(score);
    if (!LoadScoreArgument(score, host.Doc(), info, error)) {
      ++refused;
      // With --json the error goes into the list, in the order of the arguments, instead of being
      // printed here.
      if (o.json)
        list.push_back({{"file", name}, {"accepted", false}, {"error", error}});
      else
        std::fprintf(stderr, "notavo-sim: %s\n", error.c_str());
      continue;
    }
    const simhost::RecordStore& records = host.Doc().records;
    long long measures = static_cast<long long>(records.Count(simhost::rec::kMeasureTag));
    long long staves = static_cast<long long>(host.Doc().staffOrder.size());
    long long systems = static_cast<long long>(records.Count(simhost::rec::kStaffSystemTag));
    long long pages = static_cast<long long>(records.Count(simhost::rec::kPageTag));
    if (o.json) {
      list.push_back({{"file", name},
                      {"accepted", true},
                      {"title", info.title},
                      {"measures", measures},
                      {"staves", staves},
                      {"systems", systems},
                      {"pages", pages}});
      continue;
    }
    Say("%s: %s, %s, %s on %s\n", name.c_str(), Plural(measures, "measure", "measures").c_str(),
        Plural(staves, "staff", "staves").c_str(), Plural(systems, "staff system", "staff systems").c_str(),
        Plural(pages, "page", "pages").c_str());
  }
  // Printed before either throw, so the JSON document comes out whole even when scores were
  // refused.
  if (o.json) Say("%s\n", nlohmann::ordered_json{{"scores", list}, {"refused", refused}}.dump(2).c_str());
  std::fflush(ReportStream());
  // A lone refused score has had its error printed already, so only the exit status is passed on.
  // With several scores, or with --json, the Failure below gives the total, such as 2 of 3 scores
  // refused.
  if (refused == 1 && o.scores.size() == 1 && !o.json) throw PassOnExit(kExitFailure);
  if (refused)
    throw Failure(std::to_string(refused) + " of " + Plural(static_cast<long long>(o.scores.size()), "score", "scores") +
                  " refused");
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
  // CLI11 fills the options and runs the callback after this function has returned; the lambda's
  // copy of the shared pointer keeps them alive until then.
  auto o = std::make_shared<CheckOptions>();
  CLI::App* cmd = app.add_subcommand("check", "Load score files and say whether the host accepts each");
  cmd->add_option("SCORE", o->scores, "The score files (JSON, or MusicXML in the native build; share/doc/NotavoPDK/score-format.md and musicxml.md in the SDK; '-': standard input)")
      ->required()
      ->type_name("FILE...");
  cmd->add_flag("--json", o->json, "Print the result of every file as one JSON document");
  cmd->footer(
      "Prints what each score holds, or refuses it with the file, the place and the field at fault;\n"
      "every file is checked, and the exit status is 1 when any is refused.");
  cmd->callback([o] { RunCheck(*o); });
}
