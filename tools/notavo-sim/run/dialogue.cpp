/*
 * Adds the options that script message box answers and open further score files, then turns what
 * the simulated platform and host recorded into a report. The Dialogue constructor queues the
 * answers in a list shared by the whole process and opens the documents, so it has to run before
 * the command. Collect afterwards reads the box and beep logs, the leftover answers, the host's
 * trace and the documents' edits into one DialogueRecord. FormatDialogue and the three JSON
 * functions work from that record alone, so text and JSON agree. Outputs separately serialises the
 * further documents as they stand when it is called.
 */
#include "dialogue.h"

#include "score_files.h"

#include <cstdio>
#include <stdexcept>

#include "commands.h"
#include "le.h"
#include "ntvplatform_sim.h"

namespace {

struct AnswerName {
  const char* name;
  int answer;  // what MessageBoxA gives
};
// Read in both directions: the constructor turns names into codes, AnswerText turns codes into
// names. The option's check takes its accepted words from here too, so a new row becomes a valid
// --answer at once.
const AnswerName kAnswers[] = {
    {"yes", plat::kIDYES}, {"no", plat::kIDNO}, {"ok", plat::kIDOK}, {"closed", plat::kIDCANCEL}, {"failed", 0},
};

std::string AnswerText(int answer) {
  for (const AnswerName& a : kAnswers)
    if (a.answer == answer) return a.name;
  return std::to_string(answer);
}

// Compares the whole style word, not single flags, so a style that combines a button set with an
// icon matches no case and is shown in hex, as in "style 0x24".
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
  // MessageBeep takes 0xFFFFFFFF as the request for a simple beep.
  if (type == 0xFFFFFFFFu) return "simple";
  return "type " + std::to_string(type);
}

}  // namespace

void AddDialogueOptions(CLI::App* run, DialogueOptions& options) {
  std::vector<std::string> names;
  for (const AnswerName& a : kAnswers) names.push_back(a.name);
  // CLI11 keeps a reference to the vector and fills it during parsing, so `options` must outlive
  // the parse.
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

Dialogue::Dialogue(const DialogueOptions& options, simhost::SimHost& host, const std::string& scorePath)
    : host_(host), commandDocument_(host.Doc().id) {
  // A path that loading has already set is kept.
  if (host.Doc().path.empty()) host.Doc().path = scorePath;
  for (const std::string& path : options.documents) {
    // The score is loaded into a scratch document first, so a file that fails to load throws
    // before the host has opened a document for it.
    simhost::Document scratch;
    Opened opened;
    std::string error;
    if (!LoadScore(path, scratch, opened.info, error)) throw std::runtime_error("--document " + error);
    simhost::Document& doc = host.OpenDocument(path);
    opened.id = doc.id;
    opened.path = path;
    // The move below replaces the whole document, including the id the host has just assigned, so
    // id and path are copied into the scratch document first.
    scratch.id = doc.id;
    scratch.path = path;
    doc = std::move(scratch);
    opened_.push_back(std::move(opened));
  }
  for (const std::string& name : options.answers)
    for (const AnswerName& a : kAnswers)
      if (name == a.name) plat::sim::ScriptedAnswers().push_back(a.answer);
  // Kept because Collect takes what is left in the shared queue as the unused answers, and the
  // original count cannot be recovered from that.
  answersScripted_ = options.answers.size();
}

// The run also compares an edit's state with this text for kOpen to decide whether it fails, so
// the wording must come from here in both places.
std::string EditState(simhost::EditOutcome outcome) {
  return outcome == simhost::EditOutcome::kOpen ? "left open" : simhost::EditOutcomeText(outcome);
}

DialogueRecord Dialogue::Collect() const {
  DialogueRecord r;
#if defined(_WIN32)
  r.observed = false;
#endif
  for (const plat::sim::MessageBoxCall& box : plat::sim::MessageBoxes())
    r.boxes.push_back({BoxKind(box.type), box.caption, box.text, AnswerText(box.answer)});
  for (plat::UINT type : plat::sim::Beeps()) r.beeps.push_back(BeepText(type));
  r.answersScripted = answersScripted_;
  r.answersUnused = plat::sim::ScriptedAnswers().size();
  for (const simhost::TraceEntry& e : host_.trace) {
    DialogueRecord::HostCommand c;
    // The argument counts are checked before args is indexed; an entry with another count is
    // skipped like any other callback. Without a trace option the run records only a short list of
    // callbacks, so one handled here must be on that list too.
    if (e.callback == NotavoCallback::NX_ExecuteMenuItem && e.args.size() == 1) {
      c.kind = "menu command";
      c.text = "menu command " + std::to_string(e.args[0]) + ": answered " + std::to_string(e.result);
    } else if (e.callback == NotavoCallback::NX_ScrollTo && e.args.size() == 2) {
      c.kind = "scroll";
      c.text = "scroll to measure " + std::to_string(e.args[0]) + " on staff " + std::to_string(e.args[1]);
    } else if (e.callback == NotavoCallback::NX_RedrawMusic && e.args.size() == 2) {
      c.kind = "redraw";
      c.text = "redraw of measures " + std::to_string(e.args[0]) + "-" + std::to_string(e.args[1]);
    } else {
      continue;
    }
    for (auto a : e.args) c.args.push_back(static_cast<long long>(a));
    c.answer = static_cast<long long>(e.result);
    r.hostCommands.push_back(c);
  }
  // Documents without edits get a row as well, which lets the text report say "none" for them.
  for (const simhost::Document& doc : host_.Documents()) {
    r.documents.push_back({doc.id, doc.path});
    for (const simhost::Edit& edit : doc.edits) r.edits.push_back({doc.id, doc.path, edit.title, EditState(edit.outcome)});
  }
  r.commandDocument = commandDocument_;
  r.currentDocument = host_.Doc().id;
  return r;
}

std::string FormatDialogue(const DialogueRecord& r) {
  std::string out = "\ndialogue with the user:\n";
  for (const DialogueRecord::Box& box : r.boxes)
    out += "  message box, " + box.kind + ": caption " + Quoted(box.caption) + ", text " + Quoted(box.text) +
           "; answer " + box.answer + "\n";
  for (const std::string& beep : r.beeps) out += "  beep: " + beep + "\n";
  if (!r.observed && r.boxes.empty() && r.beeps.empty())
    out += "  not observed (the module's message boxes and beeps go to Windows itself)\n";
  else if (r.boxes.empty() && r.beeps.empty())
    out += "  none\n";
  // With three answers scripted and one left in the queue this reads "1 of the 3 scripted answers
  // not used".
  if (r.answersUnused > 0 && r.answersScripted > 0)
    out += "  (" + std::to_string(r.answersUnused) + " of the " + std::to_string(r.answersScripted) +
           " scripted answers not used)\n";

  out += "host commands:\n";
  for (const DialogueRecord::HostCommand& c : r.hostCommands) out += "  " + c.text + "\n";
  if (r.hostCommands.empty()) out += "  none\n";

  out += "edits:\n";
  for (const DialogueRecord::DocumentRow& doc : r.documents) {
    std::string name = "  document " + std::to_string(doc.id) + (doc.path.empty() ? "" : " (" + doc.path + ")");
    bool any = false;
    for (const DialogueRecord::EditRow& edit : r.edits) {
      if (edit.document != doc.id) continue;
      out += name + ": " + Quoted(edit.title) + " " + edit.state + "\n";
      any = true;
    }
    if (!any) out += name + ": none\n";
  }
  if (r.currentDocument != r.commandDocument)
    out += "the command left document " + std::to_string(r.currentDocument) + " current\n";
  return out;
}

nlohmann::ordered_json DialogueJson(const DialogueRecord& r) {
  nlohmann::ordered_json boxes = nlohmann::ordered_json::array();
  for (const DialogueRecord::Box& b : r.boxes)
    boxes.push_back({{"kind", b.kind}, {"caption", b.caption}, {"text", b.text}, {"answer", b.answer}});
  return {{"observed", r.observed},
          {"messageBoxes", boxes},
          {"beeps", r.beeps},
          {"answersScripted", r.answersScripted},
          {"answersUnused", r.answersScripted ? r.answersUnused : 0}};
}

nlohmann::ordered_json HostCommandsJson(const DialogueRecord& r) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DialogueRecord::HostCommand& c : r.hostCommands)
    list.push_back({{"kind", c.kind}, {"args", c.args}, {"answer", c.answer}, {"text", c.text}});
  return list;
}

nlohmann::ordered_json EditsJson(const DialogueRecord& r) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DialogueRecord::EditRow& e : r.edits)
    list.push_back({{"document", e.document}, {"path", e.path}, {"title", e.title}, {"state", e.state}});
  return list;
}

// The run calls this before the command for the paths and again afterwards for the texts, matching
// the two lists by position, so the order must stay that of opened_.
std::vector<std::pair<std::string, std::string>> Dialogue::Outputs(const std::string& out) const {
  std::vector<std::pair<std::string, std::string>> files;
  if (out.empty()) return files;
  size_t slash = out.find_last_of("/\\");
  size_t dot = out.find_last_of('.');
  // A dot before the last slash belongs to a folder name. For "a.b/out" the dot is at 1 and the
  // slash at 3, so the suffix goes at the end, giving "a.b/out.doc2"; "out/score.json" gives
  // "out/score.doc2.json".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = out.size();
  for (const Opened& o : opened_) {
    simhost::Document* doc = host_.FindDoc(o.id);
    if (!doc) continue;
    // The further documents are written in the score format, also beside a
    // MusicXML result.
    std::string path = out.substr(0, dot) + ".doc" + std::to_string(o.id) +
                       (IsMusicXmlOutput(out) ? std::string(".json") : out.substr(dot));
    std::string text, error;
    if (!simhost::WriteScoreText(*doc, o.info, text, error)) throw Failure(path + ": " + error);
    files.emplace_back(path, std::move(text));
  }
  return files;
}
