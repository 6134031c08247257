// `notavo-sim run PLUGIN SCORE --command N`: loads a score into the simulated
// host, makes the handshake with a plug-in module, invokes one of its
// commands on the selection and shows what became of the staff systems.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "dialogue.h"
#include "le.h"
#include "module_session.h"
#include "records.h"
#include "run_report.h"
#include "score.h"
#include "simhost.h"
#include "situations.h"
#include "trace.h"

namespace {

struct RunOptions {
  std::string plugin;
  std::string score;
  // Wide and signed, so that Run can refuse -1 or a too large index by comparison before narrowing
  // it to 32 bits.
  int64_t command = -1;
  std::string select;
  // Empty unless --part was given. The parser writes to partArg, and the callback copies it here,
  // because 0 is itself a valid part: the score.
  std::optional<int> part;
  int partArg = 0;
  std::string hostVersion;
  std::string out;
  std::string svg;
  std::string pages;
  bool changedPages = false;
  bool changedOnly = false;
  bool json = false;
  bool changes = false;
  TraceOptions trace;
  Situation situation;
  DialogueOptions dialogue;
};

std::string Hex(uint32_t v) { return VersionWordText(v); }

// Builds a selection of whole measures. The record starts zeroed, so fields not set here stay 0,
// and the end position is set to the end-of-measure value rather than a point inside the last
// measure.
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

// The ordered JSON type keeps the keys in the order they are assigned here. A side without a
// system, when a system exists only before or only after the command, becomes null, and
// causeMeasure is left out when it is 0.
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

// Works in a fixed order: options, score, selection and output files are checked before any module
// code runs; then come the handshake, a snapshot, the command and a second snapshot. The report is
// built from the difference between the snapshots, since the command changes the document in
// place. Only the command index has to wait for the module, which alone knows what it registers.
void Run(const RunOptions& o) {
  uint32_t hostVersion = o.hostVersion.empty() ? kCurrentHostVersion : ParseVersionWord(o.hostVersion);
  std::set<std::string> keep = TraceFilter(o.trace);
  // The range starts out empty, last page 0, which stands for no --pages; a parsed range has a
  // last page of at least 1.
  int firstPage = 1, lastPage = 0;
  if (!o.pages.empty() && !simhost::ParseRange(o.pages, firstPage, lastPage))
    throw UsageError("--pages " + o.pages + ": give the pages as A-B with 1 <= A <= B <= 32767, such as 1-4");
  // Each comparison adds 0 or 1, so --out - with --svg - gives 2 and is refused: two files mixed
  // on one stream could not be told apart.
  int toStdout = (o.out == "-") + (o.svg == "-") + (o.trace.jsonPath == "-");
  if (toStdout > 1) throw UsageError("only one of --out, --svg and --trace-json can be '-' (standard output)");
  if (toStdout && o.json) throw UsageError("--json prints on standard output, so no output file can be '-'");

  simhost::SimHost host("NOTAVO.EXE", o.situation.LeftOut());
  ApplySituation(o.situation, host);
  simhost::Document& doc = host.Doc();
  simhost::ScoreInfo info;
  std::string error;
  if (!simhost::LoadScoreFile(o.score, doc, info, error)) throw Failure(error);
  if (o.out == "-" && !o.dialogue.documents.empty())
    throw UsageError("--out - writes one score, so it cannot be given with --document");
  Dialogue dialogue(o.dialogue, host, o.score);

  // The selection and the current part, checked before the module is touched,
  // by the rules a score file's own selection is held to.
  int nStaves = static_cast<int>(doc.staffOrder.size());
  int measures = static_cast<int>(doc.records.Count(simhost::rec::kMeasureTag));
  // The selection comes from the first source that has one: --select, then the score file, then
  // the host's own answer for the current regions. The note records which it was, for the report,
  // the drawing and the JSON.
  EREGION region{};
  std::string regionNote;
  if (!o.select.empty()) {
    int a = 0, b = 0;
    std::string wrong = simhost::CheckRange(o.select, 1, measures, "measures", a, b);
    if (!wrong.empty()) throw UsageError("--select " + o.select + ": " + wrong);
    // "3-5" in a score with four staves becomes measures 3 to 5, slots 1 to 4: --select takes in
    // every staff.
    region = Region(a, b, 1, nStaves);
    // The document gets the same selection, so that the host's state agrees with the record handed
    // to the command.
    doc.selection = region;
    doc.hasSelection = true;
    regionNote = " (--select)";
  } else if (doc.hasSelection) {
    region = doc.selection;
    regionNote = " (the score's selection)";
  } else {
    host.NX_GetCurERegions(nullptr, nullptr, &region, kCallbackVersion);
    regionNote = " (the whole document)";
  }
  // The loop collects all the parts even after a match, but the list serves only the error
  // message. The document's current part changes only once the number is known to exist.
  if (o.part) {
    bool known = false;
    std::string parts;
    for (const simhost::Part& p : doc.parts) {
      known = known || p.id == *o.part;
      parts += (parts.empty() ? "" : ", ") + std::to_string(p.id) + (p.id == 0 ? " (the score)" : " " + p.name);
    }
    if (!known)
      throw UsageError("--part " + std::to_string(*o.part) + ": " + o.score + " has no such part (its parts: " +
                       parts + ")");
    doc.currentPart = static_cast<int16_t>(*o.part);
  }

  // The files to write, refused now if they cannot be.
  OutputFile outFile("--out", o.out), svgFile("--svg", o.svg), traceFile("--trace-json", o.trace.jsonPath);
  std::vector<std::unique_ptr<OutputFile>> documentFiles;  // the further documents, beside --out
  if (outFile.wanted())
    for (const auto& [path, text] : dialogue.Outputs(o.out))
      documentFiles.push_back(std::make_unique<OutputFile>("--out", path));
  if (toStdout) SendReportToStderr();

  // The handshake, as the host makes it.
  host.ClearTrace();
  // The trace was cleared just before, not later, because the session notes each entry point call
  // by its position in the trace; clearing it afterwards would leave those positions pointing at
  // the wrong calls.
  ModuleSession module(host, o.plugin);
  uint32_t answer = module.Handshake(hostVersion);
  std::vector<std::string> names;
  for (const RegisteredCommand& c : module.Enumerate()) names.push_back(c.name.text);
  // Enumerate asks for indexes from 0 without gaps, so a command's index is its position in
  // `names`. With three commands, 0 to 2 pass while -1 and 3 are refused. The throw also ends the
  // session, whose destructor calls the module's Terminate.
  if (o.command < 0 || o.command >= static_cast<int64_t>(names.size())) {
    std::string known;
    for (size_t i = 0; i < names.size(); ++i)
      known += (i ? ", " : "") + std::to_string(i) + " \"" + names[i] + "\"";
    throw UsageError("--command " + std::to_string(o.command) + ": the module did not register that command (with "
                     "host version " + Hex(hostVersion) + " it registered " +
                     (names.empty() ? std::string("none") : known) + ")");
  }
  uint32_t commandIndex = static_cast<uint32_t>(o.command);

  // The margins the host will see the command hand out.
  bool scoreCurrent = doc.currentPart == 0;
  // Read before the command runs, so these are the margins it finds, not ones it may have written.
  std::optional<Margins> margins;
  // The score uses page format record 0 and every other part shares record 1, so parts 2 and 3
  // give the same margins. Without such a record `margins` stays empty, and the report says that
  // there are none to give.
  if (const simhost::Bytes* b =
          doc.records.Find(simhost::rec::kPageFormatTag, simhost::Ids{static_cast<uint16_t>(scoreCurrent ? 0 : 1)})) {
    simhost::rec::PageFormat pf = simhost::rec::DecodePageFormat(*b);
    margins = Margins{pf.firstSystemLeft, pf.otherSystemsLeft};
  }

  std::string partText = std::to_string(doc.currentPart);
  for (const simhost::Part& p : doc.parts)
    if (p.id == doc.currentPart) partText += p.id == 0 ? " (the score)" : " (" + p.name + ")";

  LayoutView before = ViewLayout(doc);
  // A full copy: the command edits doc.records itself, and CompareRecords needs the earlier state
  // to compare with.
  simhost::RecordStore recordsBefore = doc.records;

  // The command, on a copy of the selection record as the host passes it.
  EREGION passed = region;
  // Marks where the command's own host calls begin. If the trace holds 5 calls here and 12 after
  // the command, 7 belong to the invoke and the handshake's 5 are left out.
  size_t invokeStart = host.trace.size();
  uint32_t result = module.Invoke(commandIndex, SelectionFor(o.situation, &passed));
  std::map<std::string, size_t> calls;
  for (size_t i = invokeStart; i < host.trace.size(); ++i) ++calls[host.trace[i].callback];
  // Counted before Terminate, whose host calls would otherwise be added to the command's.
  size_t invokeCalls = host.trace.size() - invokeStart;
  module.Terminate();

  LayoutView after = ViewLayout(doc);
  // Looks at the low 16 bits of the index: command 0 gives false, command 1 gives true.
  bool fullNamesMode = (commandIndex & 0xFFFFu) != 0;
  // The stored 16-bit words are read as signed here, so 0xFFFF becomes -1.
  std::pair<int, int> selected{static_cast<int16_t>(le::Get16(region.bytes, eregion::kStartMeasure)),
                               static_cast<int16_t>(le::Get16(region.bytes, eregion::kEndMeasure))};
  // The version test turns true from 0x10000000 upwards; 0x0FFFFFFF still gives false.
  std::vector<SystemRow> rows =
      CompareLayouts(doc, before, after, margins, fullNamesMode, hostVersion > 0x0FFFFFFFu, selected);
  Counts counts = CountChanges(rows, margins);
  std::vector<RecordChange> changes;
  // The JSON report has a list of changes whether or not --changes was given, so either option
  // calls for the comparison.
  if (o.changes || o.json) changes = CompareRecords(recordsBefore, doc.records);

  // The files first: a report that cannot be printed (a closed pipe) does
  // not cost them.
  outFile.Write(simhost::WriteScoreText(doc, info));
  if (svgFile.wanted()) {
    DrawingInfo drawing{info.title, names[commandIndex], nStaves, margins, DescribeRegion(region) + regionNote,
                        partText, rows, firstPage, lastPage, o.changedPages};
    svgFile.Write(DrawLayouts(before, after, drawing));
  }
  // Written after Terminate, so the JSON trace covers the whole life of the module.
  traceFile.Write(FormatTraceJson(host.trace, module.entries(), keep));
  if (outFile.wanted()) {
    // Outputs is called a second time, now for the texts after the command. Files and texts are
    // paired by position, so both calls must list the same documents in the same order; at()
    // throws if there are more texts than files.
    size_t k = 0;
    for (const auto& [path, text] : dialogue.Outputs(o.out)) documentFiles.at(k++)->Write(text);
  }

  // The map sorts by callback name, so this list is alphabetical and does not show the order of
  // the calls.
  std::string callText;
  for (const auto& [name, n] : calls) callText += (callText.empty() ? "" : ", ") + name + " " + std::to_string(n);
  if (o.json) {
    nlohmann::ordered_json j;
    j["hostVersion"] = Hex(hostVersion);
    j["pluginInterface"] = Hex(answer);
    j["command"] = {{"index", commandIndex}, {"name", names[commandIndex]}};
    j["score"] = {{"title", info.title},
                  {"measures", measures},
                  {"staves", nStaves},
                  {"systems", before.systems.size()},
                  {"pages", before.pageFirstSystems.size()}};
    // The note is cut down to its inner text by dropping the leading " (" and the closing ")": "
    // (--select)" has 11 characters, and 8 of them from position 2 give "--select". A new note
    // must keep that shape.
    j["selection"] = {{"firstMeasure", selected.first}, {"lastMeasure", selected.second},
                      {"from", regionNote.substr(2, regionNote.size() - 3)}};
    j["currentPart"] = doc.currentPart;
    if (margins)
      j["margins"] = {{"firstSystem", margins->firstSystem}, {"otherSystems", margins->otherSystems}};
    else
      j["margins"] = nullptr;
    j["invoke"] = {{"answer", result}, {"hostCalls", calls}, {"layoutUpdates", doc.layoutUpdates}};
    // --changed-only thins out this list, while the summary below still counts all the systems, so
    // the two can differ in number.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SystemRow& row : rows)
      if (!o.changedOnly || row.Changed()) list.push_back(RowJson(row));
    j["systems"] = list;
    j["summary"] = {{"systems", counts.systems},
                    {"changed", counts.changed},
                    {"indented", counts.indented},
                    {"unindented", counts.unindented}};
    nlohmann::ordered_json changed = nlohmann::ordered_json::array();
    for (const RecordChange& c : changes)
      changed.push_back({{"what", c.what},
                         {"kind", c.kind},
                         {"tag", simhost::TagText(c.tag)},
                         {"ids", {c.ids.id1, c.ids.id2, c.ids.id3, c.ids.spare}},
                         {"fields", c.fields}});
    j["changes"] = changed;
    // Printed through "%s" because titles and names in the document may hold percent signs. With
    // --json this is the whole report, and the text form below is skipped.
    Say("%s\n", j.dump(2).c_str());
    return;
  }

  Say("handshake: host version %s; the module answered plug-in interface %s\n", Hex(hostVersion).c_str(),
      Hex(answer).c_str());
  Say("command %u: %s\n", commandIndex, names[commandIndex].c_str());
  Say("score: %s, %s, %s, %s on %s\n", info.title.empty() ? "(untitled)" : info.title.c_str(),
      Plural(measures, "measure", "measures").c_str(), Plural(nStaves, "staff", "staves").c_str(),
      Plural(static_cast<long long>(before.systems.size()), "staff system", "staff systems").c_str(),
      Plural(static_cast<long long>(before.pageFirstSystems.size()), "page", "pages").c_str());
  Say("selection: %s%s\n", DescribeRegion(region).c_str(), regionNote.c_str());
  if (margins)
    Say("current part: %s; page format of the %s: first system %d, other systems %d\n", partText.c_str(),
        scoreCurrent ? "score" : "parts", margins->firstSystem, margins->otherSystems);
  else
    Say("current part: %s; the score has no page format for the %s, so there are no margins to give\n",
        partText.c_str(), scoreCurrent ? "score" : "parts");
  // Worth a note because a command run for one part moves the systems of the score as well.
  if (!scoreCurrent)
    Say("note: the score and its parts share one set of staff systems; the part's margins are written into them\n");
  Say("invoke: the module answered %u (it answers 1 whatever the command did); it made %s: %s\n", result,
      Plural(static_cast<long long>(invokeCalls), "host call", "host calls").c_str(),
      callText.empty() ? "none" : callText.c_str());
  // Printed only if the host counted at least one new layout; the JSON gives the number even when
  // it is 0.
  if (doc.layoutUpdates > 0)
    Say("the host laid out the document again (%s)\n", Plural(doc.layoutUpdates, "time", "times").c_str());
  if (o.trace.text)
    Say("\nhost calls, in order (%s in all):\n%s", Plural(static_cast<long long>(host.trace.size()), "call", "calls").c_str(),
        FormatTrace(host.trace, module.entries(), keep).c_str());
  // The table follows --changed-only, but the summary is made from counts over every row.
  Say("\n%s%s", FormatTable(rows, o.changedOnly).c_str(), FormatSummary(counts).c_str());
  Say("%s", dialogue.Report().c_str());
  if (o.changes)
    Say("\nrecords the command changed (%s):\n%s", Plural(static_cast<long long>(changes.size()), "record", "records").c_str(),
        changes.empty() ? "  none\n" : FormatChanges(changes).c_str());
  std::fflush(ReportStream());
}

}  // namespace

void AddRunCommand(CLI::App& app) {
  // Shared with the callback, which runs during parsing, after this function has returned; a local
  // object would be gone by then.
  auto options = std::make_shared<RunOptions>();
  auto* cmd = app.add_subcommand("run", "Invoke a command of a plug-in module on a score and show its staff systems");
  AddPluginArgument(cmd, options->plugin);
  AddScoreArgument(cmd, options->score);
  cmd->add_option("--command", options->command, "Index of the command to invoke, as the module registered it")
      ->required()
      ->type_name("N");
  cmd->add_option("--select", options->select,
                  "Measures A-B to select, inside the score (default: the score's selection, else all)")
      ->type_name("A-B");
  // The option object is kept because the callback has to ask whether it was given at all.
  auto* part = cmd->add_option("--part", options->partArg, "Make this part current (0 = the score)")->type_name("ID");
  cmd->add_option("--host-version", options->hostVersion,
                  "Host version word passed at the handshake (default " + Hex(kCurrentHostVersion) + ")")
      ->type_name("WORD");
  AddOutputOption(cmd, "--out", options->out, "Write the resulting score here, in the same format");
  AddOutputOption(cmd, "--svg", options->svg, "Draw the pages before and after the command here (SVG)");
  cmd->add_option("--pages", options->pages,
                  "Draw only pages A-B (default: the first " + std::to_string(kMaxPagesDrawn) + ")")
      ->type_name("A-B");
  cmd->add_flag("--changed-pages", options->changedPages, "Draw only the pages on which a staff system changed");
  cmd->add_flag("--changed-only", options->changedOnly, "List only the staff systems whose margin changed");
  cmd->add_flag("--json", options->json, "Print the report (table, summary, changes) as one JSON document");
  cmd->add_flag("--changes", options->changes,
                "List the records the command created, changed and deleted, with the fields that changed");
  AddTraceOptions(cmd, options->trace);
  AddSituationOptions(cmd, options->situation);
  AddDialogueOptions(cmd, options->dialogue);
  cmd->footer(
      "The report: the handshake; the command; the score; the selection the command is given;\n"
      "the current part and the margins of its page format; what the invoke entry point answered\n"
      "and the host calls it made; then each staff system with its left margin before and after\n"
      "(* marks a change) and why it has that margin; and a summary. The score and its parts share\n"
      "one set of staff systems: --part makes a part current, so its margins are written into them.");
  cmd->callback([options, part] {
    // partArg is 0 both without --part and with --part 0. The count tells them apart: without the
    // option the score file's current part stays, with 0 the score becomes current.
    if (part->count()) options->part = options->partArg;
    Run(*options);
  });
}
