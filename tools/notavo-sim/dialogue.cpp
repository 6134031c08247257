/*
 * Sets up the user's side of a command before it runs and describes afterwards what the command
 * did. The constructor loads the further scores into the host and queues the scripted answers in
 * the simulated platform's shared list. Once the command has run, Report gathers the message boxes
 * and beeps from that platform, the menu commands, scrolls and redraws from the host's trace, and
 * the edits from its documents. Outputs then turns the further documents into score texts, using
 * the details kept from loading them. The host is held by reference and must outlive the Dialogue.
 */
#include "dialogue.h"

#include <cstdio>
#include <stdexcept>

#include "le.h"
#include "ntvplatform_sim.h"

namespace {

// One row ties an option word to a result code. The table serves both directions, and also gives
// the words that --answer accepts, so a new row extends all three.
struct AnswerName {
  const char* name;
  int answer;  // what MessageBoxA gives
};
const AnswerName kAnswers[] = {
    {"yes", plat::kIDYES}, {"no", plat::kIDNO}, {"ok", plat::kIDOK}, {"closed", plat::kIDCANCEL}, {"failed", 0},
};

// A code without a row is shown as its number.
std::string AnswerText(int answer) {
  for (const AnswerName& a : kAnswers)
    if (a.answer == answer) return a.name;
  return std::to_string(answer);
}

// The whole style word is compared, not its separate flags, so a combination without a case of its
// own is printed in hexadecimal.
std::string BoxKind(plat::UINT style) {
  switch (style) {
    case plat::kMB_ICONERROR:
      return "error";
    case plat::kMB_YESNO:
      return "yes/no";
    case plat::kMB_OK:
      return "neutral";
    case plat::kMB_ICONINFORMATION:
      return "information";
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "style 0x%X", style);
      return buf;
    }
  }
}

// A text in double quotes, with quotes, backslashes and line ends escaped.
std::string Quoted(const std::string& text) {
  // Escaping line ends keeps each text on one line of the report: a caption of two lines, A and B,
  // becomes "A\nB". Other control characters pass through unchanged.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out + "\"";
}

std::string BeepText(plat::UINT type) {
  if (type == plat::kMB_ICONWARNING) return "warning";
  // MessageBeep takes this value, -1 as an unsigned number, as the request for a simple beep.
  if (type == 0xFFFFFFFFu) return "simple";
  return "type " + std::to_string(type);
}

}  // namespace

// The parser fills `options` through references, so the object must live until the command line
// has been parsed.
void AddDialogueOptions(CLI::App* run, DialogueOptions& options) {
  std::vector<std::string> names;
  for (const AnswerName& a : kAnswers) names.push_back(a.name);
  run->add_option("--answer", options.answers,
                  "The user's answers to the command's message boxes, in order (yes, no, ok, closed, failed; "
                  "repeat the option or separate by commas); boxes beyond them are answered ok")
      ->delimiter(',')
      ->check(CLI::IsMember(names))
      ->type_name("ANSWER");
  run->add_option("--document", options.documents,
                  "Open this score file too, as a further document (ids 2, 3, ... in order; the command's "
                  "document stays current); with --out each is written beside it as OUT.docN.json")
      ->type_name("SCORE");
}

// The current document's id is noted before others are opened, so Report can later tell whether
// the command switched documents.
Dialogue::Dialogue(const DialogueOptions& options, simhost::SimHost& host, const std::string& scorePath)
    : host_(host), commandDocument_(host.Doc().id) {
  if (host.Doc().path.empty()) host.Doc().path = scorePath;
  for (const std::string& path : options.documents) {
    // The score is read into a scratch document first, so a file that cannot be loaded throws
    // before the host has opened a document for it.
    simhost::Document scratch;
    Opened opened;
    std::string error;
    if (!simhost::LoadScoreFile(path, scratch, opened.info, error)) throw std::runtime_error("--document " + error);
    simhost::Document& doc = host.OpenDocument(path);
    opened.id = doc.id;
    opened.path = path;
    // The assignment below replaces the whole document, so the id given by the host and the path
    // must be put into the scratch copy first or they would be lost.
    scratch.id = doc.id;
    scratch.path = path;
    doc = std::move(scratch);
    opened_.push_back(std::move(opened));
  }
  // The order of the options is the order of the queue. Report counts what is still in that list
  // as unused.
  for (const std::string& name : options.answers)
    for (const AnswerName& a : kAnswers)
      if (name == a.name) plat::sim::ScriptedAnswers().push_back(a.answer);
  answersScripted_ = options.answers.size();
}

std::string Dialogue::Report() const {
  std::string out = "\ndialogue with the user:\n";
  const auto& boxes = plat::sim::MessageBoxes();
  const auto& beeps = plat::sim::Beeps();
  for (const plat::sim::MessageBoxCall& box : boxes)
    out += "  message box, " + BoxKind(box.type) + ": caption " + Quoted(box.caption) + ", text " +
           Quoted(box.text) + "; answer " + AnswerText(box.answer) + "\n";
  for (plat::UINT type : beeps) out += "  beep: " + BeepText(type) + "\n";
  if (boxes.empty() && beeps.empty()) out += "  none\n";
  // With three answers scripted and one still in the list, the report says "(1 of the 3 scripted
  // answers not used)".
  size_t unused = plat::sim::ScriptedAnswers().size();
  if (unused > 0 && answersScripted_ > 0)
    out += "  (" + std::to_string(unused) + " of the " + std::to_string(answersScripted_) +
           " scripted answers not used)\n";

  out += "host commands:\n";
  size_t shown = 0;
  // The number of arguments is tested before they are indexed. Trace entries of another callback
  // or shape leave `line` empty and are passed over.
  for (const simhost::TraceEntry& e : host_.trace) {
    std::string line;
    if (e.callback == "NX_ExecuteMenuItem" && e.args.size() == 1)
      line = "menu command " + std::to_string(e.args[0]) + ": answered " + std::to_string(e.result);
    else if (e.callback == "NX_ScrollTo" && e.args.size() == 2)
      line = "scroll to measure " + std::to_string(e.args[0]) + " on staff " + std::to_string(e.args[1]);
    else if (e.callback == "NX_RedrawMusic" && e.args.size() == 2)
      line = "redraw of measures " + std::to_string(e.args[0]) + "-" + std::to_string(e.args[1]);
    if (line.empty()) continue;
    out += "  " + line + "\n";
    ++shown;
  }
  // Counts the lines printed, not the trace entries, so a trace full of other callbacks still
  // reads as "none".
  if (shown == 0) out += "  none\n";

  out += "edits:\n";
  for (const simhost::Document& doc : host_.Documents()) {
    std::string name = "  document " + std::to_string(doc.id) + (doc.path.empty() ? "" : " (" + doc.path + ")");
    if (doc.edits.empty()) {
      out += name + ": none\n";
      continue;
    }
    for (const simhost::Edit& edit : doc.edits)
      out += name + ": " + Quoted(edit.title) + " " + simhost::EditOutcomeText(edit.outcome) + "\n";
  }
  int16_t current = host_.Doc().id;
  if (current != commandDocument_)
    out += "the command left document " + std::to_string(current) + " current\n";
  return out;
}

std::vector<std::pair<std::string, std::string>> Dialogue::Outputs(const std::string& out) const {
  std::vector<std::pair<std::string, std::string>> files;
  if (out.empty()) return files;
  size_t slash = out.find_last_of("/\\");
  size_t dot = out.find_last_of('.');
  // A dot before the last slash belongs to a directory, so the suffix then goes at the end: with
  // id 2, "out/a.json" gives "out/a.doc2.json", and "out.d/a" gives "out.d/a.doc2".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = out.size();
  for (const Opened& o : opened_) {
    simhost::Document* doc = host_.FindDoc(o.id);
    // A document the host can no longer find by its id gets no output file.
    if (!doc) continue;
    std::string path = out.substr(0, dot) + ".doc" + std::to_string(o.id) + out.substr(dot);
    files.emplace_back(path, simhost::WriteScoreText(*doc, o.info));
  }
  return files;
}
