// `notavo-sim import FILE [--out FILE.json|-]`: a MusicXML score written as
// a score file of docs/score-format.md, the document the host loads from it.
#include <memory>
#include <string>

#include "commands.h"
#include "score_argument.h"
#include "score_files.h"

void AddImportCommand(CLI::App& app) {
  struct Options {
    std::string score;
    std::string out = "-";
  };
  // Shared because the callback runs during parsing, after this function has returned; the
  // lambda's copy keeps the options alive that CLI11 writes into.
  auto o = std::make_shared<Options>();
  CLI::App* cmd = app.add_subcommand("import", "Read a MusicXML score and write it as a score file of the score format");
  cmd->add_option("FILE", o->score, "The MusicXML score (.musicxml, .xml, or compressed .mxl)")->required();
  AddOutputOption(cmd, "--out", o->out, "Write the score file here (default: standard output)");
  cmd->footer(
      "What the host cannot hold (a key that is not a traditional one, a time signature it cannot write) is left\n"
      "out with one warning line on standard error naming the measure. share/doc/NotavoPDK/musicxml.md in the SDK lists what is read.");
  cmd->callback([o] {
    // Refuses a MusicXML name before anything is read or written, since the text produced below is
    // in the score format. The default "-" passes.
    if (IsMusicXmlOutput(o->out))
      throw UsageError("--out " + o->out + ": import writes a score file of the score format; name it .json");
    OutputFile out("--out", o->out);
    simhost::Document doc;
    simhost::ScoreInfo info;
    std::string error;
    // A failure to load or to convert throws before out.Write, so no partial score is passed to
    // it.
    if (!LoadScoreArgument(o->score, doc, info, error)) throw Failure(error);
    std::string text;
    if (!simhost::WriteScoreText(doc, info, text, error)) throw Failure("--out " + o->out + ": " + error);
    out.Write(text);
  });
}
