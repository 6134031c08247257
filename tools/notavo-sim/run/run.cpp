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
// reports what became of it: only a child that ended well has its staged
// output files put in place and its report printed, with what the module
// printed beside it.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <fstream>
#include <iterator>
#include <limits>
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

namespace {

struct RunOptions {
  std::string plugin;
  std::string score;
  int64_t command = -1;
  std::string commandText;  // as written, for messages: an index too large for `command` is quoted as given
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
  j["firstSystem"] = row.firstSystem;
  j["finalBarlineMeasure"] = row.finalBarlineMeasure ? nlohmann::ordered_json(row.finalBarlineMeasure) : nullptr;
  j["showsFullNames"] = row.showsFullNames;
  j["inSelection"] = row.inSelection;
  j["facts"] = row.facts;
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
    in.region = eregion::MakeRegion(a, b, 1, nStaves);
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
  std::vector<plat::sim::CaughtException> caught;       // what the module's shell caught
  // What fails the run after the report: an exception the shell caught, an
  // edit left open.
  std::vector<std::string> failures;
  // What --out could not write and left out (--lossy), one line each: told
  // once the module's own output is no longer captured.
  std::vector<std::string> outputWarnings;
};

// The command asked for, among those the module registered; a usage error
// naming them when it registered no such command.
void ChooseCommand(const RunOptions& o, const RunInputs& in, ModuleSession& module, RunResult& r) {
  std::vector<std::string> names;
  for (const RegisteredCommand& c : module.Enumerate()) names.push_back(c.name.text);
  if (o.command < 0 || o.command >= static_cast<int64_t>(names.size())) {
    std::string known;
    for (size_t i = 0; i < names.size(); ++i)
      known += (i ? ", " : "") + std::to_string(i) + " \"" + names[i] + "\"";
    throw UsageError("--command " + o.commandText + ": the module did not register that command (with "
                     "host version " + Hex(in.hostVersion) + " it registered " +
                     (names.empty() ? std::string("none") : known) + ")");
  }
  r.command = static_cast<uint32_t>(o.command);
  r.commandName = names[r.command];
}

// What the report says of the score before the command: the margins the
// host will see the command hand out, the current part, the selection.
void DescribeScore(const RunInputs& in, const simhost::Document& doc, RunResult& r) {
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
}

// The command, on a copy of the selection record as the host passes it, and
// the host calls it made; then the end of the module.
void InvokeCommand(const RunOptions& o, const RunInputs& in, ModuleSession& module, const simhost::Document& doc,
                   RunResult& r) {
  simhost::SimHost& host = *in.host;
  EREGION passed = in.region;
  const auto countsBefore = host.callCounts;
  const size_t callsBefore = host.calls;
  r.invokeAnswer = module.Invoke(r.command, SelectionFor(o.situation, &passed));
  for (size_t i = 0; i < kNotavoCallbackCount; ++i)
    if (size_t n = host.callCounts[i] - countsBefore[i])
      r.calls[CallbackName(static_cast<NotavoCallback>(i))] = n;
  r.invokeCalls = host.calls - callsBefore;
  module.Terminate();
  r.layoutUpdates = doc.layoutUpdates;
}

// What the command changed: the staff systems, the records, the dialogue;
// and what fails the run (an exception the shell caught, an edit left open).
void CompareAfter(const RunOptions& o, const RunInputs& in, const simhost::Document& doc, const LayoutView& before,
                  const LayoutView& after, const simhost::RecordStore& recordsBefore, RunResult& r) {
  const simhost::SimHost& host = *in.host;
  r.selected = {static_cast<int16_t>(le::Get16(in.region.bytes, eregion::kStartMeasure)),
                static_cast<int16_t>(le::Get16(in.region.bytes, eregion::kEndMeasure))};
  r.rows = CompareLayouts(doc, before, after, r.selected);
  r.counts = CountChanges(r.rows, r.margins);
  for (const SystemRow& row : r.rows)
    r.systemsChanged = r.systemsChanged || row.Changed() || !row.before || !row.after ||
                       row.before->firstMeasure != row.after->firstMeasure;
  r.showSystems = o.systems || r.systemsChanged;
  r.changedOnly = o.changedOnly;
  r.changes = CompareRecords(recordsBefore, doc.records, host.trace);
  r.showChanges = o.changes;
  r.dialogue = in.dialogue->Collect();
  r.caught = plat::sim::CaughtExceptions();
  for (const plat::sim::CaughtException& c : r.caught) r.failures.push_back(CaughtText(c));
  for (const DialogueRecord::EditRow& e : r.dialogue.edits)
    if (e.state == EditState(simhost::EditOutcome::kOpen))
      r.failures.push_back("the edit \"" + e.title + "\" of document " + std::to_string(e.document) +
                           (e.path.empty() ? "" : " (" + e.path + ")") +
                           " was left open: the command neither ended nor cancelled it");
}

// --trace: the trace as text and as the JSON report's lines.
void TraceReport(const RunInputs& in, const ModuleSession& module, RunResult& r) {
  const simhost::SimHost& host = *in.host;
  r.traceText = FormatTrace(host.trace, module.entries(), in.keep);
  r.traceCalls = host.trace.size();
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  std::istringstream jsonLines(FormatTraceJson(host.trace, module.entries(), in.keep));
  for (std::string line; std::getline(jsonLines, line);)
    if (!line.empty()) lines.push_back(nlohmann::ordered_json::parse(line));
  r.traceJson = lines;
}

// The files, staged for the parent, which replaces them once the run has
// ended well.
// (`doc` is the document the command ran on, whichever is current now.)
void StageFiles(const RunOptions& o, RunInputs& in, const ModuleSession& module, const simhost::Document& doc,
                const LayoutView& before, const LayoutView& after, RunResult& r) {
  const simhost::SimHost& host = *in.host;
  if (in.outFile->wanted()) in.outFile->Stage(ScoreOutput(o.out, doc, in.info, &in.origin, o.lossy, &r.outputWarnings));
  if (in.svgFile->wanted()) {
    DrawingInfo drawing{in.info.title, r.commandName, r.staves, r.margins, r.regionText + in.regionNote,
                        r.partText, r.rows, in.firstPage, in.lastPage, o.changedPages};
    in.svgFile->Stage(DrawLayouts(before, after, drawing));
  }
  in.traceFile->Stage(FormatTraceJson(host.trace, module.entries(), in.keep));
  if (in.outFile->wanted()) {
    size_t k = 0;
    for (const auto& [path, text] : in.dialogue->Outputs(o.out)) in.documentFiles.at(k++)->Stage(text);
  }
}

RunResult Execute(const RunOptions& o, RunInputs& in) {
  simhost::SimHost& host = *in.host;
  simhost::Document& doc = host.Doc();
  RunResult r;
  r.hostVersion = in.hostVersion;
  // The handshake, as the host makes it. What the module prints, from its
  // loading to its unloading, is its own output and not the report's.
  host.ClearTrace();
  ModuleOutputRedirect moduleOutput;
  plat::sim::CaughtExceptions().clear();
  if (!o.trace.text && o.trace.jsonPath.empty())
    host.traceOnly = {NotavoCallback::NX_SaveEData, NotavoCallback::NX_CreateEData,
                      NotavoCallback::NX_ExecuteMenuItem, NotavoCallback::NX_ScrollTo,
                      NotavoCallback::NX_RedrawMusic};
  ModuleSession module(host, o.plugin);
  r.pluginInterface = module.Handshake(in.hostVersion);
  ChooseCommand(o, in, module, r);
  DescribeScore(in, doc, r);

  LayoutView before = ViewLayout(doc);
  simhost::RecordStore recordsBefore = doc.records;
  r.systemsBefore = before.systems.size();
  r.pages = before.pageFirstSystems.size();
  if (!o.pages.empty() && static_cast<size_t>(in.firstPage) > r.pages)
    throw UsageError("--pages " + o.pages + ": " + ScoreArgumentName(o.score) + " has " +
                     Plural(static_cast<long long>(r.pages), "page", "pages"));

  InvokeCommand(o, in, module, doc, r);
  LayoutView after = ViewLayout(doc);
  CompareAfter(o, in, doc, before, after, recordsBefore, r);
  if (o.trace.text) TraceReport(in, module, r);
  StageFiles(o, in, module, doc, before, after, r);
  return r;
}

// The version of the JSON report's form (docs/run-report.md): raised when a
// field changes its meaning or goes, not when one is added.
constexpr int kRunReportFormat = 1;

// The records the command created, changed and deleted, counted: in all and
// by change and kind.
nlohmann::ordered_json RecordCounts(const std::vector<RecordChange>& changes) {
  nlohmann::ordered_json counts{{"created", 0}, {"changed", 0}, {"deleted", 0}};
  nlohmann::ordered_json byKind = nlohmann::ordered_json::array();
  for (const KindCount& k : CountByKind(changes)) {
    counts[k.change] = counts[k.change].get<size_t>() + k.records;
    byKind.push_back({{"change", k.change}, {"kind", k.kind}, {"records", k.records}});
  }
  counts["byKind"] = byKind;
  counts["text"] = SummariseChanges(changes);
  return counts;
}

// Step 3, in either form.
nlohmann::ordered_json RenderJson(const RunResult& r) {
  nlohmann::ordered_json j;
  j["format"] = kRunReportFormat;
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
  j["records"] = RecordCounts(r.changes);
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
  nlohmann::ordered_json caught = nlohmann::ordered_json::array();
  for (const plat::sim::CaughtException& c : r.caught)
    caught.push_back({{"entryPoint", c.entryPoint}, {"type", c.type}, {"what", c.what}, {"text", CaughtText(c)}});
  j["caughtExceptions"] = caught;
  j["failures"] = r.failures;
  if (r.dialogue.currentDocument != r.dialogue.commandDocument) j["leftCurrentDocument"] = r.dialogue.currentDocument;
  j["changes"] = ChangesJson(r.changes);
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
  out += Printf("invoke: the module answered %u%s; it made %s: %s\n", r.invokeAnswer,
                r.invokeAnswer == 1 ? " (it answers 1 whatever the command did)" : "",
                Plural(static_cast<long long>(r.invokeCalls), "host call", "host calls").c_str(),
                callText.empty() ? "none" : callText.c_str());
  for (const plat::sim::CaughtException& c : r.caught) out += "caught by the module's shell: " + CaughtText(c) + "\n";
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

// In the child: the three steps, the report into the file `reportPath` and
// each staged output noted on `stepsFd` for the parent to commit.
void RunSteps(const RunOptions& o, const std::string& reportPath, int stepsFd) {
  RunInputs inputs = Resolve(o);
  RunResult result = Execute(o, inputs);
  for (const std::string& w : result.outputWarnings) std::fprintf(stderr, "notavo-sim: %s\n", w.c_str());
  std::string text = o.json ? RenderJson(result).dump(2) + "\n" : RenderText(result);
  OutputFile report("the report", reportPath);
  report.Write(text);
  // The report shows what the command did; what it got wrong fails the run,
  // and then no output file is replaced.
  if (!result.failures.empty()) {
    for (const std::string& f : result.failures) WriteChildLine(stepsFd, "failed", EscapedWord(f).c_str());
    WriteChildLine(stepsFd, "done", "");
    return;
  }
  std::vector<OutputFile*> outputs{inputs.outFile.get(), inputs.svgFile.get(), inputs.traceFile.get()};
  for (const auto& f : inputs.documentFiles) outputs.push_back(f.get());
  for (OutputFile* f : outputs) {
    std::string line = f->Handoff();
    if (!line.empty()) WriteChildLine(stepsFd, "output", line.c_str());
  }
  WriteChildLine(stepsFd, "done", "");
}

// Where the child was when it ended: the entry point it entered and did not
// leave, the crash or abort its handlers noted, the temporary files it made
// and the outputs it staged.
struct ChildSteps {
  std::string inside;
  std::string crash;
  bool aborted = false;
  bool done = false;
  int errorStatus = 0;  // the child's failure, its exit status and message
  std::string error;
  std::vector<std::string> temporaries;
  std::vector<std::unique_ptr<OutputFile>> outputs;
  std::vector<std::string> failures;  // what the command got wrong (an exception caught, an edit left open)
  std::string hostOutOfMemory;  // the callback in which the simulated host ran out of memory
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
    else if (word == "temp") s.temporaries.push_back(UnescapedWord(rest));
    else if (word == "output") {
      if (auto f = OutputFile::FromHandoff(rest)) s.outputs.push_back(std::move(f));
    } else if (word == "error") {
      std::string status = rest.substr(0, rest.find(' '));
      s.errorStatus = status == "2" ? kExitUsage : kExitFailure;
      s.error = UnescapedWord(rest.size() > status.size() ? rest.substr(status.size() + 1) : "");
    } else if (word == "failed") {
      s.failures.push_back(UnescapedWord(rest));
    } else if (word == "done") s.done = true;
    else if (word == "host-memory") s.hostOutOfMemory = rest;
  }
  return s;
}

// What the module printed, as the report shows it: the first bytes, each
// character that is not printable shown as '?', and the count.
constexpr size_t kShownOutput = 4096;

std::string ShownOutput(const std::string& kept) {
  std::string shown = kept.substr(0, kShownOutput);
  for (char& c : shown)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F) c = '?';
  return shown;
}

void AddModuleOutput(std::string& report, bool json, const ModuleOutput& printed) {
  if (printed.outBytes == 0 && printed.errBytes == 0) return;
  if (json) {
    nlohmann::ordered_json j;
    try {
      j = nlohmann::ordered_json::parse(report);
    } catch (const nlohmann::json::exception&) {
      return;
    }
    auto stream = [](const std::string& kept, unsigned long long bytes) {
      return nlohmann::ordered_json{{"bytes", bytes}, {"shown", ShownOutput(kept)}};
    };
    j["moduleOutput"] = {{"stdout", stream(printed.out, printed.outBytes)},
                         {"stderr", stream(printed.err, printed.errBytes)}};
    report = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return;
  }
  auto section = [&](const char* name, const std::string& kept, unsigned long long bytes) {
    if (bytes == 0) return;
    report += Printf("\nthe module's %s (%s):\n", name, Plural(static_cast<long long>(bytes), "byte", "bytes").c_str());
    std::string shown = ShownOutput(kept);
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) report += "  " + line + "\n";
    if (bytes > shown.size())
      report += Printf("  ... (the first %llu bytes shown)\n", static_cast<unsigned long long>(shown.size()));
  };
  section("standard output", printed.out, printed.outBytes);
  section("standard error", printed.err, printed.errBytes);
}

// The command line: the three steps in a child process, and what became of
// it. The parent replaces the output files and prints the report only when
// the child ended well; otherwise it removes what the child staged.
void RunInChild(const RunOptions& o) {
  std::vector<std::string> args = ProgramArguments();
  PrivateFolder folder;
  std::string steps = folder.File("steps");
  auto at = std::find(args.begin(), args.end(), "run");
  if (at == args.end()) throw Failure("the run subcommand is not among the program's arguments");
  args.insert(at + 1, {"--child-steps", steps});
  int timeoutMs = static_cast<int>(o.timeout * 1000);
  ModuleOutput printed;
  ChildOutcome outcome = RunSelfInheriting(args, timeoutMs, &printed);
  ChildSteps where = ReadSteps(steps);
  std::string in = where.inside.empty() ? std::string() : " in " + where.inside;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", o.timeout);
  bool ended = outcome.kind == ChildOutcome::kExited && outcome.status == 0 && where.done && !where.aborted &&
               where.crash.empty() && where.inside.empty() && where.hostOutOfMemory.empty();
  if (!ended) {
    for (auto& f : where.outputs) f->Discard();
    for (const std::string& temp : where.temporaries) std::remove(temp.c_str());
    // What the module said before it failed (a sanitizer's finding too).
    if (!printed.err.empty()) {
      std::fwrite(printed.err.data(), 1, printed.err.size(), stderr);
      if (printed.err.back() != '\n') std::fputc('\n', stderr);
      std::fflush(stderr);
    }
  }
  if (!where.hostOutOfMemory.empty() && outcome.kind != ChildOutcome::kNotStarted)
    throw Failure("the simulated host ran out of memory in " + where.hostOutOfMemory + in + " (" +
                  MemoryLimitText(o.situation) + "): a limit of the host, not a fault of the module");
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
  if (where.errorStatus == kExitUsage) throw UsageError(where.error);
  if (where.errorStatus != 0) throw Failure(where.error);
  if (outcome.status != 0) throw PassOnExit(outcome.status == kExitUsage ? kExitUsage : kExitFailure);
  if (!where.done)
    throw Failure("the module ended the process before the run was done (exit status 0)");

  // The files first: a report that cannot be printed (a closed pipe) does
  // not cost them. A command that failed replaces none of them.
  if (where.failures.empty()) {
    std::vector<OutputFile*> outputs;
    for (auto& f : where.outputs) outputs.push_back(f.get());
    CommitOutputs(outputs);
  } else {
    for (auto& f : where.outputs) f->Discard();
    for (const std::string& temp : where.temporaries) std::remove(temp.c_str());
  }
  std::ifstream reportFile(folder.File("report"), std::ios::binary);
  std::string report((std::istreambuf_iterator<char>(reportFile)), std::istreambuf_iterator<char>());
  AddModuleOutput(report, o.json, printed);
  bool toStdout = o.out == "-" || o.svg == "-" || o.trace.jsonPath == "-";
  std::FILE* stream = toStdout ? stderr : stdout;
  std::fwrite(report.data(), 1, report.size(), stream);
  std::fflush(stream);
  std::string failures;
  for (const std::string& f : where.failures) failures += (failures.empty() ? "" : "\nnotavo-sim: ") + f;
  if (!failures.empty()) throw Failure(failures);
}

void Run(const RunOptions& o) {
  if (o.childSteps.empty()) {
    RunInChild(o);
    return;
  }
  int fd = OpenChildFile(o.childSteps);
  std::string folder = std::filesystem::path(o.childSteps).parent_path().string();
  SetStagingFolder(folder, fd);
  ReportCrashesTo(fd);
  ModuleSession::SetStepFile(fd);
  // A failure is the parent's to tell: this process's standard error may
  // be gone with the module.
  auto noteError = [fd](int status, const char* what) {
    WriteChildLine(fd, "error", (std::to_string(status) + " " + EscapedWord(what)).c_str());
    CloseChildFile(fd);
    throw PassOnExit(status);
  };
  try {
    RunSteps(o, (std::filesystem::path(folder) / "report").string(), fd);
  } catch (const PassOnExit&) {
    throw;
  } catch (const CLI::RuntimeError& e) {
    noteError(e.get_exit_code() == kExitUsage ? kExitUsage : kExitFailure, e.what());
  } catch (const std::exception& e) {
    noteError(kExitFailure, e.what());
  }
  ModuleSession::SetStepFile(-1);
  CloseChildFile(fd);
}

}  // namespace

void AddRunCommand(CLI::App& app) {
  auto options = std::make_shared<RunOptions>();
  auto* cmd = app.add_subcommand("run", "Invoke a command of a plug-in module on a score and report what it did");
  AddPluginArgument(cmd, options->plugin);
  AddScoreArgument(cmd, options->score);
  cmd->add_option("--command", options->commandText, "Index of the command to invoke, as the module registered it")
      ->required()
      ->check(CLI::Validator(
          [](std::string& text) {
            bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            return digits ? std::string() : "give the index of a command, a number from 0 (such as 0 or 1)";
          },
          "N"))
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
      ->check(NumberFrom(0.1, 86400, "seconds"))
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
      "before and after (* marks a change) and the facts of the score there (the first system,\n"
      "a final barline before it, full staff names, outside the selection), and a summary. Then the\n"
      "dialogue with the user, the host's menu commands, scrolls and redraws, and each document's\n"
      "edits (ended, cancelled or left open). The score and its parts share one set of staff\n"
      "systems: --part makes a part current, so its margins are written into them.\n"
      "The module runs in a process of its own: a crash, an abort or an exception that leaves an\n"
      "entry point is reported with the entry point, and a module that does not return within\n"
      "--timeout seconds is stopped; what it prints is shown at the end of the report as its\n"
      "own output. An exception the module's shell caught and an edit left open fail the run\n"
      "too (exit 1, after the report). The output files are replaced only when the run succeeds.\n"
      "SCORE '-' reads the score from standard input. --json: share/doc/NotavoPDK/run-report.md\n"
      "in the SDK describes the report.");
  cmd->callback([options, part] {
    if (part->count()) options->part = options->partArg;
    // An index past what a module registers, however long, is refused as
    // written.
    const std::string& text = options->commandText;
    options->command = text.size() > 9 ? std::numeric_limits<int64_t>::max() : std::stoll(text);
    Run(*options);
  });
}
