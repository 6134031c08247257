// `notavo-sim check SCORE`: whether the simulated host accepts a score file,
// without a module.
#include <memory>
#include <string>

#include "commands.h"
#include "records.h"
#include "score.h"
#include "simhost.h"

void AddCheckCommand(CLI::App& app) {
  // The callback runs when the command line is parsed, after this function has returned. Its copy
  // of the shared pointer keeps the string alive until then.
  auto score = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("check", "Load a score file and say whether the host accepts it");
  AddScoreArgument(cmd, *score);
  cmd->footer("Prints what the score holds, or refuses it with the file, the place and the field at fault.");
  cmd->callback([score] {
    simhost::SimHost host;
    simhost::ScoreInfo info;
    std::string error;
    // A refused score leaves here with the loader's message, so the summary below is printed only
    // for a score that loaded.
    if (!simhost::LoadScoreFile(*score, host.Doc(), info, error)) throw Failure(error);
    const simhost::RecordStore& records = host.Doc().records;
    // Staves are counted from the staff order, the rest by record tag. The temporary strings live
    // until the call ends.
    Say("%s: %s, %s, %s on %s\n", score->c_str(),
        Plural(static_cast<long long>(records.Count(simhost::rec::kMeasureTag)), "measure", "measures").c_str(),
        Plural(static_cast<long long>(host.Doc().staffOrder.size()), "staff", "staves").c_str(),
        Plural(static_cast<long long>(records.Count(simhost::rec::kStaffSystemTag)), "staff system", "staff systems")
            .c_str(),
        Plural(static_cast<long long>(records.Count(simhost::rec::kPageTag)), "page", "pages").c_str());
  });
}
