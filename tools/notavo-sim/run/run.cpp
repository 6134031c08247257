// `notavo-sim run PLUGIN SCORE --command N`: loads a score into the simulated
// host, makes the handshake with a plug-in module, invokes one of its
// commands on the selection and reports what the command did: the host calls
// it made, the records it touched, its dialogue with the user and its edits,
// and the staff systems when it changed them.
//
// Three steps: Resolve (the options and the score, checked before the module
// is touched), Execute (the module, in this process) and one RunResult,
// rendered as text or as JSON. The command line runs the three in a child
// process, so that a module that crashes or hangs ends only the child, and
// reports what became of it.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "commands.h"
#include "dialogue.h"
#include "le.h"
#include "module_session.h"
#include "records.h"
#include "run_report.h"
#include "score.h"
#include "score_argument.h"
#include "score_files.h"
#include "simhost.h"
#include "situations.h"
#include "trace.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

struct RunOptions {
  std::string plugin;
  std::string score;
  int64_t command = -1;
  std::string select;
  std::optional<int> part;
  int partArg = 0;
  std::string hostVersion;
  std::string out;
  bool lossy = false;  // --out MusicXML: write what the file can hold
  std::string svg;
  std::string pages;
  bool changedPages = false;
  bool changedOnly = false;
  bool json = false;
  bool changes = false;
  bool systems = false;
  double timeout = 60;
  std::string childSteps;  // set in the child: where it notes the entry points
  TraceOptions trace;
  Situation situation;
  DialogueOptions dialogue;
};

std::string Hex(uint32_t v) { return VersionWordText(v); }

EREGION Region(int startMeasure, int endMeasure, int startSlot, int endSlot) {
  EREGION r{};
  le::Set16(r.bytes, eregion::kStartSlot, static_cast<uint16_t>(startSlot));
  le::Set16(r.bytes, eregion::kStartMeasure, static_cast<uint16_t>(startMeasure));
  le::Set16(r.bytes, eregion::kEndSlot, static_cast<uint16_t>(endSlot));
  le::Set16(r.bytes, eregion::kEndMeasure, static_cast<uint16_t>(endMeasure));
  le::Set32(r.bytes, eregion::kEndPos, static_cast<uint32_t>(eregion::kEndOfMeasure));
  return r;
}

std::string DescribeRegion(const EREGION& r) {
  return "measures " + std::to_string(le::Get16(r.bytes, eregion::kStartMeasure)) + "-" +
         std::to_string(le::Get16(r.bytes, eregion::kEndMeasure)) + ", slots " +
         std::to_string(le::Get16(r.bytes, eregion::kStartSlot)) + "-" +
         std::to_string(le::Get16(r.bytes, eregion::kEndSlot));
}

nlohmann::ordered_json RowJson(const SystemRow& row) {
  nlohmann::ordered_json j;
  j["system"] = row.number;
  auto side = [](const std::optional<SystemView>& v) {
    if (!v) return nlohmann::ordered_json();
    return nlohmann::ordered_json{{"firstMeasure", v->firstMeasure}, {"leftMargin", v->leftMargin}};
  };
  j["before"] = side(row.before);
  j["after"] = side(row.after);
  j["changed"] = row.Changed();
  j["why"] = row.reason;
  if (row.causeMeasure) j["causeMeasure"] = row.causeMeasure;
  return j;
}

// Step 1: everything the command is run with, resolved and checked.
struct RunInputs {
  uint32_t hostVersion = 0;
  CallbackSet keep;
  ScoreOrigin origin;  // a MusicXML score, kept for writing the result into it
  int firstPage = 1, lastPage = 0;
  bool toStdout = false;
  std::unique_ptr<simhost::SimHost> host;
  simhost::ScoreInfo info;
  std::unique_ptr<Dialogue> dialogue;
  EREGION region{};
  std::string regionNote;  // " (--select)"
  std::unique_ptr<OutputFile> outFile, svgFile, traceFile;
  std::vector<std::unique_ptr<OutputFile>> documentFiles;  // the further documents, beside --out
};

RunInputs Resolve(const RunOptions& o) {
  RunInputs in;
  in.hostVersion = o.hostVersion.empty() ? kCurrentHostVersion : ParseVersionWord(o.hostVersion);
  in.keep = TraceFilter(o.trace);
  if (!o.pages.empty() && !simhost::ParseRange(o.pages, in.firstPage, in.lastPage))
    throw UsageError("--pages " + o.pages + ": give the pages as A-B with 1 <= A <= B <= 32767, such as 1-4");
  int toStdout = (o.out == "-") + (o.svg == "-") + (o.trace.jsonPath == "-");
  if (toStdout > 1) throw UsageError("only one of --out, --svg and --trace-json can be '-' (standard output)");
  if (toStdout && o.json) throw UsageError("--json prints on standard output, so no output file can be '-'");
  in.toStdout = toStdout > 0;

  in.host = std::make_unique<simhost::SimHost>("NOTAVO.EXE", o.situation.LeftOut());
  simhost::SimHost& host = *in.host;
  ApplySituation(o.situation, host);
  simhost::Document& doc = host.Doc();
  std::string error;
  RefuseSwappedArguments(o.plugin, o.score);
  if (!LoadScoreArgument(o.score, doc, in.info, error, &in.origin)) throw Failure(error);
  if (o.out == "-" && !o.dialogue.documents.empty())
    throw UsageError("--out - writes one score, so it cannot be given with --document");
  in.dialogue = std::make_unique<Dialogue>(o.dialogue, host, ScoreArgumentName(o.score));

  // The selection and the current part, checked before the module is touched,
  // by the rules a score file's own selection is held to.
  int nStaves = static_cast<int>(doc.staffOrder.size());
  int measures = static_cast<int>(doc.records.Count(simhost::rec::kMeasureTag));
  if (!o.select.empty()) {
    int a = 0, b = 0;
    std::string wrong = simhost::CheckRange(o.select, 1, measures, "measures", a, b);
    if (!wrong.empty()) throw UsageError("--select " + o.select + ": " + wrong);
    in.region = Region(a, b, 1, nStaves);
    doc.selection = in.region;
    doc.hasSelection = true;
    in.regionNote = " (--select)";
  } else if (doc.hasSelection) {
    in.region = doc.selection;
    in.regionNote = " (the score's selection)";
  } else {
    host.NX_GetCurERegions(nullptr, nullptr, &in.region, kCallbackVersion);
    in.regionNote = " (the whole document)";
  }
  if (o.part) {
    bool known = false;
    std::string parts;
    for (const simhost::Part& p : doc.parts) {
      known = known || p.id == *o.part;
      parts += (parts.empty() ? "" : ", ") + std::to_string(p.id) + (p.id == 0 ? " (the score)" : " " + p.name);
    }
    if (!known)
      throw UsageError("--part " + std::to_string(*o.part) + ": " + ScoreArgumentName(o.score) +
                       " has no such part (its parts: " + parts + ")");
    doc.currentPart = static_cast<int16_t>(*o.part);
  }

  // The files to write, refused now if they cannot be.
  in.outFile = std::make_unique<OutputFile>("--out", o.out);
  in.svgFile = std::make_unique<OutputFile>("--svg", o.svg);
  in.traceFile = std::make_unique<OutputFile>("--trace-json", o.trace.jsonPath);
  if (in.outFile->wanted())
    for (const auto& [path, text] : in.dialogue->Outputs(o.out))
      in.documentFiles.push_back(std::make_unique<OutputFile>("--out", path));
  return in;
}

// Step 2's result: what the command did, for either rendering.
struct RunResult {
  uint32_t hostVersion = 0, pluginInterface = 0;
  uint32_t command = 0;
  std::string commandName;
  std::string title;
  int measures = 0, staves = 0;
  size_t systemsBefore = 0, pages = 0;
  std::string regionText, regionFrom;  // "measures 1-144, slots 1-4", "the whole document"
  std::pair<int, int> selected;
  int currentPart = 0;
  std::string partText;
  bool scoreCurrent = true;
  std::optional<Margins> margins;
  uint32_t invokeAnswer = 0;
  std::map<std::string, size_t> calls;
  size_t invokeCalls = 0;
  int layoutUpdates = 0;
  std::vector<SystemRow> rows;
  Counts counts;
  bool systemsChanged = false;  // a staff system changed its margin or first measure, or came or went
  bool showSystems = false;     // the table is part of the text report
  bool changedOnly = false;
  std::vector<RecordChange> changes;
  bool showChanges = false;  // --changes: every record with its fields
  DialogueRecord dialogue;
  std::optional<std::string> traceText;                 // --trace
  size_t traceCalls = 0;                                // host calls, handshake to end
  std::optional<nlohmann::ordered_json> traceJson;      // --trace, in the JSON report
};

RunResult Execute(const RunOptions& o, RunInputs& in) {
  simhost::SimHost& host = *in.host;
  simhost::Document& doc = host.Doc();
  RunResult r;
  r.hostVersion = in.hostVersion;
  if (in.toStdout) SendReportToStderr();

  // The handshake, as the host makes it.
  host.ClearTrace();
  ModuleSession module(host, o.plugin);
  r.pluginInterface = module.Handshake(in.hostVersion);
  std::vector<std::string> names;
  for (const RegisteredCommand& c : module.Enumerate()) names.push_back(c.name.text);
  if (o.command < 0 || o.command >= static_cast<int64_t>(names.size())) {
    std::string known;
    for (size_t i = 0; i < names.size(); ++i)
      known += (i ? ", " : "") + std::to_string(i) + " \"" + names[i] + "\"";
    throw UsageError("--command " + std::to_string(o.command) + ": the module did not register that command (with "
                     "host version " + Hex(in.hostVersion) + " it registered " +
                     (names.empty() ? std::string("none") : known) + ")");
  }
  r.command = static_cast<uint32_t>(o.command);
  r.commandName = names[r.command];

  // The margins the host will see the command hand out.
  r.scoreCurrent = doc.currentPart == 0;
  if (const simhost::Bytes* b = doc.records.Find(simhost::rec::kPageFormatTag,
                                                 simhost::Ids{static_cast<uint16_t>(r.scoreCurrent ? 0 : 1)})) {
    simhost::rec::PageFormat pf = simhost::rec::DecodePageFormat(*b);
    r.margins = Margins{pf.firstSystemLeft, pf.otherSystemsLeft};
  }
  r.currentPart = doc.currentPart;
  r.partText = std::to_string(doc.currentPart);
  for (const simhost::Part& p : doc.parts)
    if (p.id == doc.currentPart) r.partText += p.id == 0 ? " (the score)" : " (" + p.name + ")";
  r.title = in.info.title;
  r.measures = static_cast<int>(doc.records.Count(simhost::rec::kMeasureTag));
  r.staves = static_cast<int>(doc.staffOrder.size());
  r.regionText = DescribeRegion(in.region);
  r.regionFrom = in.regionNote.substr(2, in.regionNote.size() - 3);

  LayoutView before = ViewLayout(doc);
  simhost::RecordStore recordsBefore = doc.records;
  r.systemsBefore = before.systems.size();
  r.pages = before.pageFirstSystems.size();

  // The command, on a copy of the selection record as the host passes it.
  EREGION passed = in.region;
  size_t invokeStart = host.trace.size();
  r.invokeAnswer = module.Invoke(r.command, SelectionFor(o.situation, &passed));
  for (size_t i = invokeStart; i < host.trace.size(); ++i) ++r.calls[CallbackName(host.trace[i].callback)];
  r.invokeCalls = host.trace.size() - invokeStart;
  module.Terminate();
  r.layoutUpdates = doc.layoutUpdates;

  LayoutView after = ViewLayout(doc);
  bool fullNamesMode = (r.command & 0xFFFFu) != 0;
  r.selected = {static_cast<int16_t>(le::Get16(in.region.bytes, eregion::kStartMeasure)),
                static_cast<int16_t>(le::Get16(in.region.bytes, eregion::kEndMeasure))};
  r.rows = CompareLayouts(doc, before, after, r.margins, fullNamesMode, HostHas(HostFeature::kShowFullNamesSetting, in.hostVersion), r.selected);
  r.counts = CountChanges(r.rows, r.margins);
  for (const SystemRow& row : r.rows)
    r.systemsChanged = r.systemsChanged || row.Changed() || !row.before || !row.after ||
                       row.before->firstMeasure != row.after->firstMeasure;
  r.showSystems = o.systems || r.systemsChanged;
  r.changedOnly = o.changedOnly;
  r.changes = CompareRecords(recordsBefore, doc.records, host.trace);
  r.showChanges = o.changes;
  r.dialogue = in.dialogue->Collect();
  if (o.trace.text) {
    r.traceText = FormatTrace(host.trace, module.entries(), in.keep);
    r.traceCalls = host.trace.size();
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    std::istringstream jsonLines(FormatTraceJson(host.trace, module.entries(), in.keep));
    for (std::string line; std::getline(jsonLines, line);)
      if (!line.empty()) lines.push_back(nlohmann::ordered_json::parse(line));
    r.traceJson = lines;
  }

  // The files first: a report that cannot be printed (a closed pipe) does
  // not cost them.
  if (in.outFile->wanted()) in.outFile->Write(ScoreOutput(o.out, doc, in.info, &in.origin, o.lossy));
  if (in.svgFile->wanted()) {
    DrawingInfo drawing{in.info.title, r.commandName, r.staves, r.margins, r.regionText + in.regionNote,
                        r.partText, r.rows, in.firstPage, in.lastPage, o.changedPages};
    in.svgFile->Write(DrawLayouts(before, after, drawing));
  }
  in.traceFile->Write(FormatTraceJson(host.trace, module.entries(), in.keep));
  if (in.outFile->wanted()) {
    size_t k = 0;
    for (const auto& [path, text] : in.dialogue->Outputs(o.out)) in.documentFiles.at(k++)->Write(text);
  }
  return r;
}

// Step 3, in either form.
nlohmann::ordered_json RenderJson(const RunResult& r) {
  nlohmann::ordered_json j;
  j["hostVersion"] = Hex(r.hostVersion);
  j["pluginInterface"] = Hex(r.pluginInterface);
  j["command"] = {{"index", r.command}, {"name", r.commandName}};
  j["score"] = {{"title", r.title},
                {"measures", r.measures},
                {"staves", r.staves},
                {"systems", r.systemsBefore},
                {"pages", r.pages}};
  j["selection"] = {{"firstMeasure", r.selected.first}, {"lastMeasure", r.selected.second}, {"from", r.regionFrom}};
  j["currentPart"] = r.currentPart;
  if (r.margins)
    j["margins"] = {{"firstSystem", r.margins->firstSystem}, {"otherSystems", r.margins->otherSystems}};
  else
    j["margins"] = nullptr;
  j["invoke"] = {{"answer", r.invokeAnswer}, {"hostCalls", r.calls}, {"layoutUpdates", r.layoutUpdates}};
  j["records"] = SummariseChanges(r.changes);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const SystemRow& row : r.rows)
    if (!r.changedOnly || row.Changed()) list.push_back(RowJson(row));
  j["systemsChanged"] = r.systemsChanged;
  j["systems"] = list;
  j["summary"] = {{"systems", r.counts.systems},
                  {"changed", r.counts.changed},
                  {"indented", r.counts.indented},
                  {"unindented", r.counts.unindented}};
  j["dialogue"] = DialogueJson(r.dialogue);
  j["hostCommands"] = HostCommandsJson(r.dialogue);
  j["edits"] = EditsJson(r.dialogue);
  if (r.dialogue.currentDocument != r.dialogue.commandDocument) j["leftCurrentDocument"] = r.dialogue.currentDocument;
  nlohmann::ordered_json changed = nlohmann::ordered_json::array();
  for (const RecordChange& c : r.changes)
    changed.push_back({{"what", c.what},
                       {"kind", c.kind},
                       {"tag", simhost::TagText(c.tag)},
                       {"ids", {c.ids.id1, c.ids.id2, c.ids.id3, c.ids.spare}},
                       {"fields", c.fields}});
  j["changes"] = changed;
  if (r.traceJson) j["trace"] = *r.traceJson;
  return j;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

std::string RenderText(const RunResult& r) {
  std::string out;
  out += Printf("handshake: host version %s; the module answered plug-in interface %s\n", Hex(r.hostVersion).c_str(),
                Hex(r.pluginInterface).c_str());
  out += Printf("command %u: %s\n", r.command, r.commandName.c_str());
  out += Printf("score: %s, %s, %s, %s on %s\n", r.title.empty() ? "(untitled)" : r.title.c_str(),
                Plural(r.measures, "measure", "measures").c_str(), Plural(r.staves, "staff", "staves").c_str(),
                Plural(static_cast<long long>(r.systemsBefore), "staff system", "staff systems").c_str(),
                Plural(static_cast<long long>(r.pages), "page", "pages").c_str());
  out += Printf("selection: %s (%s)\n", r.regionText.c_str(), r.regionFrom.c_str());
  if (r.margins)
    out += Printf("current part: %s; page format of the %s: first system %d, other systems %d\n", r.partText.c_str(),
                  r.scoreCurrent ? "score" : "parts", r.margins->firstSystem, r.margins->otherSystems);
  else
    out += Printf("current part: %s; the score has no page format for the %s, so there are no margins to give\n",
                  r.partText.c_str(), r.scoreCurrent ? "score" : "parts");
  if (!r.scoreCurrent && r.showSystems)
    out += "note: the score and its parts share one set of staff systems; the part's margins are written into them\n";
  std::string callText;
  for (const auto& [name, n] : r.calls) callText += (callText.empty() ? "" : ", ") + name + " " + std::to_string(n);
  out += Printf("invoke: the module answered %u (it answers 1 whatever the command did); it made %s: %s\n",
                r.invokeAnswer, Plural(static_cast<long long>(r.invokeCalls), "host call", "host calls").c_str(),
                callText.empty() ? "none" : callText.c_str());
  if (r.layoutUpdates > 0)
    out += Printf("the host laid out the document again (%s)\n", Plural(r.layoutUpdates, "time", "times").c_str());
  std::string records = SummariseChanges(r.changes);
  out += "records: " + (records.empty() ? std::string("the command changed none") : records) + "\n";
  if (r.traceText)
    out += Printf("\nhost calls, in order (%s in all):\n",
                  Plural(static_cast<long long>(r.traceCalls), "call", "calls").c_str()) +
           *r.traceText;
  if (r.showSystems) out += "\n" + FormatTable(r.rows, r.changedOnly) + FormatSummary(r.counts);
  out += FormatDialogue(r.dialogue);
  if (r.showChanges)
    out += Printf("\nrecords the command changed (%s):\n",
                  Plural(static_cast<long long>(r.changes.size()), "record", "records").c_str()) +
           (r.changes.empty() ? std::string("  none\n") : FormatChanges(r.changes));
  return out;
}

void RunSteps(const RunOptions& o) {
  RunInputs inputs = Resolve(o);
  RunResult result = Execute(o, inputs);
  std::string text = o.json ? RenderJson(result).dump(2) + "\n" : RenderText(result);
  std::fwrite(text.data(), 1, text.size(), ReportStream());
  std::fflush(ReportStream());
}

std::string StepsPath() {
  static int n = 0;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
#if defined(_WIN32)
  unsigned long pid = GetCurrentProcessId();
#else
  unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  return (dir / ("notavo-sim-run-" + std::to_string(pid) + "-" + std::to_string(++n) + ".steps")).string();
}

// Where the child was when it ended: the entry point it entered and did not
// leave, and the crash or abort its handlers noted.
struct ChildSteps {
  std::string inside;
  std::string crash;
  bool aborted = false;
};

ChildSteps ReadSteps(const std::string& path) {
  ChildSteps s;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string word = line.substr(0, line.find(' '));
    std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "enter") s.inside = rest;
    else if (word == "leave") s.inside.clear();
    else if (word == "crash") s.crash = rest;
    else if (word == "abort") s.aborted = true;
  }
  return s;
}

// The command line: the three steps in a child process, and what became of it.
void RunInChild(const RunOptions& o) {
  std::vector<std::string> args = ProgramArguments();
  std::string steps = StepsPath();
  auto at = std::find(args.begin(), args.end(), "run");
  if (at == args.end()) throw Failure("the run subcommand is not among the program's arguments");
  args.insert(at + 1, {"--child-steps", steps});
  int timeoutMs = static_cast<int>(o.timeout * 1000);
  ChildOutcome outcome = RunSelfInheriting(args, timeoutMs);
  ChildSteps where = ReadSteps(steps);
  std::error_code ec;
  std::filesystem::remove(steps, ec);
  std::string in = where.inside.empty() ? std::string() : " in " + where.inside;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", o.timeout);
  switch (outcome.kind) {
    case ChildOutcome::kNotStarted:
      throw Failure("the module could not be run in a process of its own: " + outcome.detail);
    case ChildOutcome::kTimedOut:
      throw Failure((where.inside.empty() ? std::string("the run did not end")
                                          : "the module did not return from " + where.inside) +
                    " within " + seconds + " s, so it was stopped (--timeout SECONDS allows longer)");
    case ChildOutcome::kCrashed:
      throw Failure("the module crashed" + in + " (" + (where.crash.empty() ? outcome.detail : where.crash) + ")");
    case ChildOutcome::kExited:
      break;
  }
  if (where.aborted) {
#if defined(_WIN32)
    throw Failure("the module ended the process through abort()" + in +
                  ": a C++ exception that leaves a module ends a Windows host this way");
#else
    throw Failure("the module ended the process through abort()" + in + " (SIGABRT)");
#endif
  }
  if (!where.crash.empty()) throw Failure("the module crashed" + in + " (" + where.crash + ")");
  if (!where.inside.empty())
    throw Failure("the module ended the process" + in + " (exit status " + std::to_string(outcome.status) + ")");
  if (outcome.status != 0) throw PassOnExit(outcome.status == kExitUsage ? kExitUsage : kExitFailure);
}

void Run(const RunOptions& o) {
  if (o.childSteps.empty()) {
    RunInChild(o);
    return;
  }
  int fd = OpenChildFile(o.childSteps);
  ReportCrashesTo(fd);
  ModuleSession::SetStepFile(fd);
  RunSteps(o);
  ModuleSession::SetStepFile(-1);
  CloseChildFile(fd);
}

}  // namespace

void AddRunCommand(CLI::App& app) {
  auto options = std::make_shared<RunOptions>();
  auto* cmd = app.add_subcommand("run", "Invoke a command of a plug-in module on a score and report what it did");
  AddPluginArgument(cmd, options->plugin);
  AddScoreArgument(cmd, options->score);
  cmd->add_option("--command", options->command, "Index of the command to invoke, as the module registered it")
      ->required()
      ->type_name("N");
  cmd->add_option("--select", options->select,
                  "Measures A-B to select, inside the score (default: the score's selection, else all)")
      ->type_name("A-B");
  auto* part = cmd->add_option("--part", options->partArg, "Make this part current (0 = the score)")->type_name("ID");
  cmd->add_option("--host-version", options->hostVersion,
                  "Host version word passed at the handshake (default " + Hex(kCurrentHostVersion) + ")")
      ->type_name("WORD");
  AddOutputOption(cmd, "--out", options->out, "Write the resulting score here, in the same format");
  cmd->add_flag("--lossy", options->lossy,
                "With --out on a MusicXML score: write the changes the file can hold, and name the others as "
                "warnings, instead of refusing them");
  AddOutputOption(cmd, "--svg", options->svg, "Draw the pages before and after the command here (SVG)");
  cmd->add_option("--pages", options->pages,
                  "Draw only pages A-B (default: the first " + std::to_string(kMaxPagesDrawn) + ")")
      ->type_name("A-B");
  cmd->add_flag("--changed-pages", options->changedPages, "Draw only the pages on which a staff system changed");
  cmd->add_flag("--changed-only", options->changedOnly, "List only the staff systems whose margin changed");
  cmd->add_flag("--systems", options->systems,
                "Show the table of staff systems even when the command changed none of them");
  cmd->add_option("--timeout", options->timeout,
                  "Seconds the module may take before it is stopped as hanging (default 60)")
      ->check(CLI::Range(0.1, 86400.0))
      ->type_name("SECONDS");
  cmd->add_option("--child-steps", options->childSteps)->group("");
  cmd->add_flag("--json", options->json,
                "Print the whole report as one JSON document: the command, the host calls, the records "
                "changed, the staff systems, the dialogue, the host's menu commands, the edits with their "
                "state, and the trace with --trace");
  cmd->add_flag("--changes", options->changes,
                "List the records the command created, changed and deleted, with the fields that changed");
  AddTraceOptions(cmd, options->trace);
  AddSituationOptions(cmd, options->situation);
  AddDialogueOptions(cmd, options->dialogue);
  cmd->footer(
      "The report: the handshake; the command; the score; the selection the command is given;\n"
      "the current part and the margins of its page format; what the invoke entry point answered\n"
      "and the host calls it made; the records it created, changed and deleted, by kind. When the\n"
      "command changed staff systems (or with --systems), each staff system with its left margin\n"
      "before and after (* marks a change) and why it has that margin, and a summary. Then the\n"
      "dialogue with the user, the host's menu commands, scrolls and redraws, and each document's\n"
      "edits (ended, cancelled or left open). The score and its parts share one set of staff\n"
      "systems: --part makes a part current, so its margins are written into them.\n"
      "The module runs in a process of its own: a crash, an abort or an exception that leaves an\n"
      "entry point is reported with the entry point, and a module that does not return within\n"
      "--timeout seconds is stopped. SCORE '-' reads the score from standard input.");
  cmd->callback([options, part] {
    if (part->count()) options->part = options->partArg;
    Run(*options);
  });
}
