// `notavo-sim script --console SCORE`: a Lua prompt over the framework on
// the simulated document. Each input runs as soon as it is a whole chunk
// (an unfinished one asks for more lines); an expression's values are
// printed as Lua values. Dot commands: .changes lists the records changed
// since the start, .undo takes back the last input that changed the
// document, .help, .quit. With --out the document is written at the end.
//
// Lines are read as they come: no line editing (it would need a library
// the project does not use); a terminal's own editing of the line applies.
#include "console.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "changes.h"
#include "commands.h"
#include "lua_session.h"
#include "ncregion.h"
#include "notavo_host.h"
#include "score_argument.h"
#include "score_files.h"
#include "simhost.h"

#if defined(_WIN32)
#include <io.h>
#define NTV_ISATTY _isatty
#define NTV_FILENO _fileno
#else
#include <unistd.h>
#define NTV_ISATTY isatty
#define NTV_FILENO fileno
#endif

namespace {

// An input chunk larger than this is refused, as a script file would be.
constexpr size_t kMaxChunk = size_t{1} << 20;
constexpr const char* kChunkName = "=console";
constexpr const char* kHelp =
    "Lua over the framework on the score: NCStaffSystems(), NCMeasure(), ... (docs/scripting.md).\n"
    "An expression prints its values; `selection` is the score's selection.\n"
    "  .changes   the records changed since the start\n"
    "  .undo      take back the last input that changed the document\n"
    "  .help      this text\n"
    "  .quit      end (so does the end of input)\n";

void PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

}  // namespace

void RunConsole(const ConsoleOptions& o) {
  if (o.score == "-") throw UsageError("SCORE '-': the console reads its input from standard input; give a file");
  OutputFile out("--out", o.out);
  simhost::SimHost host;
  host.tracing = false;
  simhost::ScoreInfo info;
  ScoreOrigin origin;
  std::string error;
  if (!LoadScoreArgument(o.score, host.Doc(), info, error, &origin)) throw Failure(error);
  pdk::ForgetHostBindings();
  SetNotavoFrameworkVersion(kCurrentHostVersion);

  const simhost::Document start = host.Doc();
  std::vector<simhost::Document> undo;
  ntvlua::Session session{ntvlua::Limits{}};
  if (!session.ok()) throw Failure("the Lua interpreter could not be started");
  session.QuoteStringResults(true);
  {
    NCMusicRegion region;
    if (!region.SetCurrentSelection() || region.IsEmpty()) region.SetFullDocument();
    session.SetSelection(region.ToVellixRegion());
  }

  const bool interactive = NTV_ISATTY(NTV_FILENO(stdin)) != 0;
  if (interactive) std::printf("notavo-sim script console on %s (.help for help)\n", info.title.c_str());
  std::string chunk, line;
  for (;;) {
    if (interactive) {
      std::printf("%s", chunk.empty() ? "> " : ">> ");
      std::fflush(stdout);
    }
    if (!std::getline(std::cin, line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (chunk.empty()) {
      if (line == ".quit" || line == ".exit") break;
      if (line == ".help") {
        std::printf("%s", kHelp);
        continue;
      }
      if (line == ".changes") {
        const std::vector<RecordChange> changes = CompareRecords(start.records, host.Doc().records);
        if (changes.empty()) std::printf("no records changed\n");
        std::printf("%s", FormatChanges(changes).c_str());
        continue;
      }
      if (line == ".undo") {
        if (undo.empty()) {
          std::printf("nothing to undo\n");
        } else {
          host.Doc() = undo.back();
          undo.pop_back();
          std::printf("undone\n");
        }
        continue;
      }
      if (!line.empty() && line[0] == '.') {
        std::printf("unknown command %s (.help lists them)\n", line.c_str());
        continue;
      }
    }
    chunk += line;
    chunk += '\n';
    if (chunk.size() > kMaxChunk) {
      std::printf("error: the input is larger than %zu bytes; it was dropped\n", kMaxChunk);
      chunk.clear();
      continue;
    }
    // An expression prints its values; anything else runs as statements.
    std::string code = "return " + chunk;
    if (!session.Compiles(code, kChunkName)) {
      if (session.IsIncomplete(chunk, kChunkName)) continue;
      code = chunk;
    }
    chunk.clear();
    const simhost::Document before = host.Doc();
    session.ResetInstructions();
    ntvlua::ChunkOutcome outcome = session.Run(code, kChunkName);
    PrintLines(session.Printed());
    session.Printed().clear();
    if (outcome.ok) {
      std::string values;
      for (size_t i = 0; i < outcome.results.size(); ++i) values += (i ? "\t" : "") + outcome.results[i];
      if (!outcome.results.empty()) std::printf("%s\n", values.c_str());
    } else {
      std::printf("error: %s\n", outcome.error.c_str());
    }
    if (!(host.Doc() == before)) undo.push_back(before);
    std::fflush(stdout);
  }
  if (!chunk.empty()) std::printf("error: the input ended inside an unfinished chunk, which did not run\n");
  if (out.wanted()) out.Write(ScoreOutput(o.out, host.Doc(), info, &origin));
}
