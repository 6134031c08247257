// `notavo-sim validate-case KIND PLUGIN ...`: one case of `validate`, run in
// a child process of it. Writes its report (validate.h) to --report, or to
// standard output.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "case_report.h"
#include "child_process.h"
#include "commands.h"
#include "entry_calls.h"
#include "export_table.h"
#include "le.h"
#include "module_loader.h"
#include "module_session.h"
#include "run_report.h"
#include "score.h"
#include "score_files.h"
#include "simhost.h"
#include "situations.h"
#include "trace.h"
#include "validate.h"

namespace {

using CaseOptions = CaseInput;

// The report file; a global so that a crash or abort handler can still write
// to it.
FILE* g_report = nullptr;

// The findings below reach the report through here, so g_report has to be open before a case runs.
// Flushing after each line keeps what was written so far when the module crashes or hangs later.
void Line(ReportWord word, const std::string& text = "") {
  std::fprintf(g_report, "%s\n", ReportLine(word, text).c_str());
  std::fflush(g_report);
}
// The kind goes in front of the text as its first word: Fail("load", "no such file") gives the
// text "load no such file". The kinds used here are single words without a space, which keeps the
// two apart.
void Fail(const std::string& kind, const std::string& text) { Line(ReportWord::kFail, kind + " " + text); }
void Warn(const std::string& kind, const std::string& text) { Line(ReportWord::kWarn, kind + " " + text); }
void Note(const std::string& text) { Line(ReportWord::kNote, text); }

// A crash or abort writes its line to the report with write(2) (the report
// is flushed after every line, so nothing of it is lost).
void QuietCrashes() {
#if defined(_WIN32)
  ReportCrashesTo(_fileno(g_report));
#else
  ReportCrashesTo(fileno(g_report));
#endif
}

std::string Hex(uint32_t v) { return VersionWordText(v); }

// CheckExports takes these names as the full set a module may export. Its success note says "six"
// in words, so that text has to change together with this list.
const char* const kEntryPoints[] = {"NotavoExtensionVersion", "NotavoExtensionInit",
                                    "NotavoExtensionEnumerate", "NotavoExtensionInvoke",
                                    "NotavoExtensionTerminate", "NotavoExtensionGetMenuStatus"};

// The module's exports: the six entry points under their plain names, and
// nothing else.
void CheckExports(const CaseOptions& o) {
  // A table that cannot be read is a finding about the module, not an error of the case, so the
  // function returns normally and the report still ends with its "done" line.
  ExportTable table;
  std::string error;
  if (!ReadExportTable(o.plugin, &table, &error)) {
    Fail("export", "the export table cannot be read: " + error);
    return;
  }
  std::set<std::string> names(table.names.begin(), table.names.end());
  // Faults are collected before any is written, because the search for extra names reads them and
  // the closing note depends on there being none.
  std::vector<std::string> faults;
  for (const char* entry : kEntryPoints) {
    if (names.count(entry)) continue;
    std::string decorated;
    // A missing name may be there in decorated form. One leading underscore and everything from
    // the first '@' are cut off, so "_NotavoExtensionInit@4" becomes "NotavoExtensionInit" and
    // matches. A name mangled in another way does not match: its entry point is reported as not
    // exported, and the mangled name turns up among the extra ones.
    for (const std::string& n : table.names) {
      std::string plain = n;
      if (!plain.empty() && plain[0] == '_') plain.erase(0, 1);
      size_t at = plain.find('@');
      if (at != std::string::npos) plain.erase(at);
      if (plain == entry) decorated = n;
    }
    faults.push_back(decorated.empty() ? std::string(entry) + " is not exported"
                                       : std::string(entry) + " is exported decorated, as " + decorated);
  }
  std::string extra;
  // A name already reported as the decorated form of an entry point is not listed again as an
  // extra one. The remaining names are joined into one finding, so a module with many stray
  // exports gives one line.
  for (const std::string& n : table.names) {
    bool entry = false;
    for (const char* e : kEntryPoints) entry = entry || n == e;
    bool decoratedEntry = false;
    for (const std::string& f : faults) decoratedEntry = decoratedEntry || f.find(", as " + n) != std::string::npos;
    if (!entry && !decoratedEntry) extra += (extra.empty() ? "" : ", ") + n;
  }
  if (!extra.empty()) faults.push_back("it also exports " + extra);
  // Entries exported by ordinal have no name to print, so they are only counted.
  if (table.unnamed) faults.push_back("it also exports " + std::to_string(table.unnamed) + " entries by ordinal only");
  for (const std::string& f : faults) Fail("export", f);
  if (faults.empty())
    Note(std::string("the six entry points") + (table.windows ? ", undecorated," : "") + " and nothing else");
}

struct Loaded {
  // The order of the members matters: calls is made from *module, and members are destroyed in
  // reverse order, so calls goes away before the module does.
  std::unique_ptr<PluginModule> module;
  std::unique_ptr<EntryCalls> calls;
  bool broken = false;  // an exception left an entry point: the case stops
};

// Loads the module into `l`, which the fault handler keeps a reference to.
void LoadModule(const std::string& plugin, Loaded& l) {
  std::string error;
  l.module = PluginModule::Load(plugin, &error);
  // On a failed load calls stays null too, so callers test module before they make a call.
  if (!l.module) {
    Fail("load", error);
    return;
  }
  // The first function writes a "step" line with the name it is given, which shows how far a
  // report without "done" got. The second turns a fault into a "fail" line and sets broken for an
  // exception. Callers therefore look at broken as well as at what a call returns. As l is
  // captured by reference, it must stay where it is while calls exists.
  l.calls = std::make_unique<EntryCalls>(
      *l.module, [](const char* name) { Line(ReportWord::kStep, name); },
      [&l](const std::string& kind, const std::string& text) {
        Fail(kind, text);
        if (kind == "exception") l.broken = true;
      });
}

// Indexes 0 to 63 are asked for. If all 64 are accepted the loop stops without asking for index
// 64, which keeps a module that accepts everything from running the case forever.
constexpr uint32_t kMaxCommands = 64;
// The record is larger than what a module is meant to fill: the bytes from
// registration::kWrittenBytes on are a margin in which writing too far shows up.
constexpr size_t kRecordBytes = 512;
// Records are filled with this value before each call, and a byte that differs afterwards counts
// as written by the module.
constexpr uint8_t kUntouched = 0xA5;

// Asks for command indexes 0, 1, ... until the module refuses one, checking
// each record; answers the indexes registered.
std::vector<uint32_t> EnumerateCommands(EntryCalls& calls, bool check, bool* broken) {
  std::vector<uint32_t> registered;
  const char* const fieldNames[] = {"name", "description", "menu path"};
  for (uint32_t index = 0;; ++index) {
    if (index == kMaxCommands) {
      if (check) Fail("enumerate", "it never refused a command index (" + std::to_string(kMaxCommands) + " accepted)");
      break;
    }
    std::vector<uint8_t> record(kRecordBytes, kUntouched);
    uint32_t answer = 0;
    // A call that could not be completed ends the enumeration and tells the caller through broken.
    // The "commands" line is still written, with the indexes accepted up to then.
    if (!calls.Enumerate(index, record.data(), &answer)) {
      *broken = true;
      break;
    }
    // An answer of 0 is the refusal that ends the list. The record should then be as it was
    // filled, so any changed byte is reported.
    if (answer == 0) {
      if (check) {
        size_t touched = 0;
        for (uint8_t b : record) touched += b != kUntouched;
        if (touched)
          Fail("enumerate", "refusing index " + std::to_string(index) + " it still wrote " + std::to_string(touched) +
                                " bytes of the record");
      }
      break;
    }
    // The index is added before its record is checked: a command with a bad name or menu path is
    // reported, yet still counts as registered.
    registered.push_back(index);
    if (!check) continue;
    std::string which = "command " + std::to_string(index) + ": ";
    for (int f = 0; f < 3; ++f) {
      // The three texts lie one after another, each kTextField bytes long. With the 64-byte fields
      // named in the messages they start at bytes 0, 64 and 128.
      RegisteredText t = ReadField(record.data(), f * registration::kTextField);
      if (!t.terminated)
        Fail("text", which + "the " + fieldNames[f] + " has no zero byte inside its 64 bytes (a host reading it runs "
                                                 "into the next field)");
      else if (t.text.size() == registration::kTextField - 1)
        Warn("text", which + "the " + fieldNames[f] + " fills its field up to the last byte (63 characters): probably cut");
      if (f == 0 && t.terminated && t.text.empty()) Fail("text", which + "the name is empty");
      if (f == 2 && t.terminated) {
        // At least one slash is needed and no part may be empty. "Tools/Notes" passes. "/Notes"
        // fails because its slash is at 0, not beyond from; "Tools//Notes" fails at its second
        // slash, where at and from are both 6; "Tools/" fails the last test, since from is 6 and
        // so is the size. Deeper paths such as "A/B/C" pass.
        bool wellFormed = t.text.find('/') != std::string::npos;
        size_t from = 0;
        for (size_t at; wellFormed && (at = t.text.find('/', from)) != std::string::npos; from = at + 1)
          wellFormed = at > from;
        wellFormed = wellFormed && from < t.text.size();
        if (!wellFormed)
          Fail("text", which + "the menu path \"" + t.text + "\" is not a group and an item joined by a slash");
      }
    }
    size_t past = 0;
    for (size_t i = registration::kWrittenBytes; i < record.size(); ++i) past += record[i] != kUntouched;
    if (past)
      Fail("enumerate", which + "it wrote " + std::to_string(past) + " bytes past the first " +
                            std::to_string(registration::kWrittenBytes) + " bytes of the record");
  }
  // The line is written whether or not check is set. Indexes 0, 1 and 2 give "0 1 2"; a module
  // without commands gives an empty list.
  std::string list;
  for (uint32_t i : registered) list += (list.empty() ? "" : " ") + std::to_string(i);
  Line(ReportWord::kCommands, list);
  return registered;
}

// The version argument of every callback the module made, checked as each
// call is made, so that the host keeps no trace of them (a module's millions
// of calls cost nothing): per callback, the first wrong version and how many
// calls had a wrong one.
std::map<NotavoCallback, std::pair<uint32_t, size_t>> g_wrongVersions;

void WatchVersions(simhost::SimHost& host) {
  g_wrongVersions.clear();
  // The filter is set but holds nothing, so the host records none of the calls in its trace; the
  // function set below sees them instead.
  host.traceOnly.emplace();
  host.onCall = [](NotavoCallback callback, uint32_t version) {
    bool right = false;
    if (IsRecordCallback(callback)) {
      for (uint32_t v : kRecordVersions) right = right || version == v;
    } else {
      right = version == kCallbackVersion;
    }
    if (right) return;
    // try_emplace adds an entry only for a callback not yet in the map, so the first wrong version
    // stays. The count starts at 0 and is raised below for old and new entries alike: wrong
    // versions 5, 7 and 5 leave version 5 with a count of 3.
    auto [it, fresh] = g_wrongVersions.try_emplace(callback, version, 0);
    ++it->second.second;
  };
}

// Gives one finding per callback however many calls were wrong, and has to run after the calls it
// is to judge. WatchVersions empties the map at the start of a case.
void CheckVersions() {
  for (const auto& [callback, w] : g_wrongVersions)
    Fail("version", std::string(CallbackName(callback)) + " was passed version " + Hex(w.first) + " (" +
                        std::to_string(w.second) + " call" + (w.second == 1 ? "" : "s") + "), not " +
                        (IsRecordCallback(callback) ? "a record version of this host" : Hex(kCallbackVersion)));
}

// What a command left behind: edits it started, entry frames it loaded and
// clipboard files it made, each still open. A host without the callback that
// ends one leaves the module no way to, so that one is not counted.
void CheckLeftovers(const simhost::SimHost& host, const std::set<NotavoCallback>& leftOut) {
  auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  // An edit left open is reported in every situation. Where the host lacks
  // NX_EndNotavoEdit the module may have had no way to close it, so it is a
  // warning there; a host without NX_CancelNotavoEdit can still end it, so
  // that is a failure like any other.
  if (size_t n = host.session.openEdits.size()) {
    std::string text = count(n, "edit was", "edits were") + " started and neither ended nor cancelled";
    if (leftOut.count(NotavoCallback::NX_EndNotavoEdit))
      Warn("edit", text + " (this host has no NX_EndNotavoEdit, so the module may have had no way to end it)");
    else
      Fail("edit", text);
  }
  // When the host lacks the callback the conditional yields 0, so the test fails and nothing is
  // reported. The clipboard check below works the same way.
  if (size_t n = leftOut.count(NotavoCallback::NX_FreeTGF) ? 0 : host.frames.live.size())
    Fail("frame", count(n, "entry frame was", "entry frames were") + " loaded and not freed");
  if (size_t n = leftOut.count(NotavoCallback::NX_DisposeNtvClipFileToken) ? 0 : host.clipboard.files.size())
    Fail("clipboard", count(n, "clipboard token was", "clipboard tokens were") + " not released");
}

// The records the command created, changed and deleted, for a developer to
// judge: a summary note, and one "record" line for each.
void NoteChanges(const simhost::RecordStore& before, const simhost::RecordStore& after) {
  std::vector<RecordChange> changes = CompareRecords(before, after);
  std::string summary = SummariseChanges(changes);
  Note(summary.empty() ? "changed no records" : summary);
  std::istringstream lines(FormatChanges(changes));
  // The indentation of the formatted list is cut off, as each line stands alone in the report. A
  // line needs a character other than a space, since substr throws for a position past the end.
  for (std::string line; std::getline(lines, line);) Line(ReportWord::kRecord, line.substr(line.find_first_not_of(' ')));
}

// The cases of the module itself, after the handshake (and, with `init`,
// the initialisation). False when the case cannot go on.
struct Started {
  // Declared first so that it is destroyed last: the module and its calls are gone before the host
  // they worked with.
  std::unique_ptr<simhost::SimHost> host;
  Loaded l;
  uint32_t answer = 0;
};

// The host is set up and watched before the module is loaded, so calls made while loading are
// checked too. With init, answer ends up holding the reply of Init, which replaces the interface
// version. The flags are passed in and out; a caller that does not need them gives none, and Init
// starts from 0.
bool Start(const CaseOptions& o, uint32_t hostVersion, bool init, Started& s, uint32_t* flags = nullptr) {
  s.host = std::make_unique<simhost::SimHost>("NOTAVO.EXE", o.situation.LeftOut());
  ApplySituation(o.situation, *s.host);
  WatchVersions(*s.host);
  LoadModule(o.plugin, s.l);
  if (!s.l.module) return false;
  if (!s.l.calls->Version(hostVersion, &s.answer) || s.l.broken) return false;
  if (!init) return true;
  uint32_t ignored = 0;
  return s.l.calls->Init(flags ? flags : &ignored, &s.answer) && !s.l.broken;
}

// The export check needs no host, so the version is unused; the parameter is there to fit
// CaseKind::run.
void RunExports(const CaseOptions& o, uint32_t) { CheckExports(o); }

void RunHandshake(const CaseOptions& o, uint32_t hostVersion) {
  Started s;
  if (!Start(o, hostVersion, false, s)) return;
  Note("answered interface version " + Hex(s.answer) + " to host version " + Hex(hostVersion));
  // Another interface version is a warning rather than a failure.
  if (s.answer != kPluginInterfaceVersion)
    Warn("handshake", "answered interface version " + Hex(s.answer) + ", not " + Hex(kPluginInterfaceVersion) +
                          ", the one this host knows");
  CheckVersions();
}

void RunInit(const CaseOptions& o, uint32_t hostVersion) {
  // The top bit is set before Init and must still be set afterwards. 0x80000000 becoming
  // 0x80000001 is fine, while 0x00000001 is a failure.
  const uint32_t hostBits = 0x80000000u;
  uint32_t flags = hostBits;
  Started s;
  if (!Start(o, hostVersion, true, s, &flags)) return;
  Note("answered " + std::to_string(s.answer) + ", flags " + Hex(hostBits) + " became " + Hex(flags));
  if ((flags & hostBits) != hostBits) Fail("init", "it cleared the host's bits of the initialisation flags");
  CheckVersions();
}

void RunEnumerate(const CaseOptions& o, uint32_t hostVersion) {
  Started s;
  if (!Start(o, hostVersion, true, s)) return;
  std::vector<uint32_t> registered = EnumerateCommands(*s.l.calls, true, &s.l.broken);
  if (s.l.broken) return;
  Note(std::to_string(registered.size()) + " command" + (registered.size() == 1 ? "" : "s") +
       " registered under host version " + Hex(hostVersion));
  CheckVersions();
}

void RunEnumerateNull(const CaseOptions& o, uint32_t hostVersion) {
  Started s;
  uint32_t answer = 0;
  // The null pointer is passed on purpose. A module that writes through it crashes the child, and
  // the report then ends before the note below.
  if (!Start(o, hostVersion, true, s) || !s.l.calls->Enumerate(0, nullptr, &answer) || s.l.broken) return;
  Note("survived a null record pointer, answering " + std::to_string(answer));
  if (answer != 0) Warn("enumerate", "answered " + std::to_string(answer) + " for a null record pointer");
  CheckVersions();
}

void RunMenuStatus(const CaseOptions& o, uint32_t hostVersion) {
  Started s;
  uint32_t answer = 0;
  if (!Start(o, hostVersion, true, s) || !s.l.calls->GetMenuStatus(&answer) || s.l.broken) return;
  // The answer is only noted for the reader; no value of it counts as wrong.
  Note("answered " + std::to_string(answer));
  CheckVersions();
}

void RunTerminate(const CaseOptions& o, uint32_t hostVersion) {
  Started s;
  if (!Start(o, hostVersion, true, s)) return;
  // The module goes through its enumeration before it is ended, as in an invoke case. The records
  // are not checked here, because the enumerate kind does that.
  EnumerateCommands(*s.l.calls, false, &s.l.broken);
  if (s.l.broken || !s.l.calls->Terminate()) return;
  Note("ended");
  CheckVersions();
}

// --- the variants of each kind ---

std::string VersionLabel(uint32_t v) { return "host " + VersionWordText(v); }

// The single case carries no label, as there is no second one to tell it from.
std::vector<CaseVariant> Current(const PlanContext& p) { return {{"", p.hostVersion, "", {}}}; }

// An old host and the current one (once, when they are the same).
std::vector<CaseVariant> OldAndCurrent(const PlanContext& p) {
  std::vector<CaseVariant> v{{VersionLabel(kOldHostVersion), kOldHostVersion, "", {}}};
  // The enumerate kind gives the registered commands from its case under the current host version,
  // so one of these cases has to carry that version.
  if (p.hostVersion != kOldHostVersion) v.push_back({VersionLabel(p.hostVersion), p.hostVersion, "", {}});
  return v;
}

std::vector<CaseVariant> OnScore(const PlanContext& p) { return {{p.scoreLabel, p.hostVersion, p.score, {}}}; }

template <typename Make>
std::vector<CaseVariant> InSituation(const PlanContext& p, const char* label, Make make) {
  // Only what make sets differs from a default situation, while version and score are those of
  // OnScore. A finding that appears here but not there points to the situation.
  Situation s;
  make(s);
  return {{label, p.hostVersion, p.score, s}};
}

std::vector<CaseVariant> EmptySelection(const PlanContext& p) {
  return InSituation(p, "an empty selection", [](Situation& s) { s.emptySelection = true; });
}
std::vector<CaseVariant> EndOfRange(const PlanContext& p) {
  // No situation is set here: the selection comes with the long score itself, and RunInvoke takes
  // it from the loaded document.
  return {{"a selection ending at measure 32767", p.hostVersion, p.longScore, {}}};
}
std::vector<CaseVariant> NullSelection(const PlanContext& p) {
  return InSituation(p, "a null selection", [](Situation& s) { s.nullSelection = true; });
}
std::vector<CaseVariant> RefusedSaves(const PlanContext& p) {
  return InSituation(p, "a host that refuses saves", [](Situation& s) { s.refuseSaves = true; });
}
std::vector<CaseVariant> LyingSizes(const PlanContext& p) {
  return InSituation(p, "a host whose size queries lie", [](Situation& s) { s.lyingSizes = true; });
}
std::vector<CaseVariant> HostVersions(const PlanContext& p) {
  std::vector<CaseVariant> v;
  // A command may not be registered under the lower version of a pair; RunInvoke then writes a
  // "skip" line instead of a finding.
  for (uint32_t version : kThresholdVersions) v.push_back({"host version " + VersionWordText(version), version, p.score, {}});
  return v;
}
std::vector<CaseVariant> WithoutEachCallback(const PlanContext& p) {
  std::vector<CaseVariant> v;
  // This makes one case per callback name for each command, so the number of child processes is
  // the product of the two.
  for (const std::string& name : simhost::SimHost::CallbackNames()) {
    Situation s;
    s.without = {name};
    v.push_back({"a host without " + name, p.hostVersion, p.score, s});
  }
  return v;
}

// Serves all the invoke kinds, which differ only in the score, host version and situation they
// pass. The score is loaded before the situation is applied, so loading cannot overwrite what the
// situation sets.
void RunInvoke(const CaseOptions& o, uint32_t hostVersion) {
  simhost::SimHost host("NOTAVO.EXE", o.situation.LeftOut());
  simhost::Document& doc = host.Doc();
  simhost::ScoreInfo info;
  std::string error;
  // A score that cannot be loaded is no fault of the module. The exception becomes an "error" line
  // in the command's callback, and no "done" follows.
  if (!LoadScore(o.score, doc, info, error)) throw Failure(error);
  ApplySituation(o.situation, host);
  WatchVersions(host);
  // The score's selection, else the whole document, as run gives it.
  EREGION region{};
  if (doc.hasSelection)
    region = doc.selection;
  else
    host.NX_GetCurERegions(nullptr, nullptr, &region, kCallbackVersion);
  // Drops the harness's own call above from the trace before the module is loaded.
  host.ClearTrace();

  Loaded l;
  LoadModule(o.plugin, l);
  if (!l.module) return;
  uint32_t answer = 0, flags = 0;
  if (!l.calls->Version(hostVersion, &answer) || l.broken) return;
  if (!l.calls->Init(&flags, &answer) || l.broken) return;
  std::vector<uint32_t> registered = EnumerateCommands(*l.calls, false, &l.broken);
  if (l.broken) return;
  // Without --command the value is -1, which becomes 4294967295 here. No index that high is ever
  // registered, so the case ends as skipped.
  uint32_t command = static_cast<uint32_t>(o.command);
  bool known = false;
  for (uint32_t c : registered) known = known || c == command;
  if (!known) {
    Line(ReportWord::kSkip, "command " + std::to_string(command) + " is not registered under host version " + Hex(hostVersion));
    return;
  }
  // A copy taken right before the call, so that record changes made during loading, initialisation
  // or enumeration are not put down to the command.
  simhost::RecordStore before = doc.records;
  EREGION passed = region;
  // After a call that did not complete only the versions are checked: leftovers and record changes
  // of a command cut short are not reported.
  if (!l.calls->Invoke(command, SelectionFor(o.situation, &passed), &answer)) {
    CheckVersions();
    return;
  }
  CheckVersions();
  // Leftovers and changes are looked at before Terminate, so they show the state the command
  // itself left, and tidying up at the end of the module does not hide anything.
  CheckLeftovers(host, o.situation.LeftOut());
  NoteChanges(before, doc.records);
  l.calls->Terminate();
}

}  // namespace

const std::vector<CaseKind>& CaseKinds() {
  using R = Reproduction;
  // Built once, on the first call, and kept until the process ends, so pointers from FindCaseKind
  // stay valid. The order here is the order of CaseKindList.
  static const std::vector<CaseKind> kinds{
      {.id = "exports",
       .description = "the six entry points are exported, undecorated, and nothing else",
       .flags = {},
       .reproduction = R::kExportsListing,
       .name = "exports",
       .variants = Current,
       .run = RunExports},
      {.id = "handshake",
       .description = "the version handshake under an old and the current host",
       .flags = {},
       .reproduction = R::kMenu,
       .name = "handshake",
       .variants = OldAndCurrent,
       .run = RunHandshake},
      {.id = "init",
       .description = "the initialisation keeps the host's flags",
       .flags = {},
       .reproduction = R::kMenu,
       .name = "initialisation flags",
       .variants = Current,
       .run = RunInit},
      {.id = "enumerate",
       .description = "every command index until one is refused: texts terminated, a name, a Group/Item menu path, "
                      "nothing written when refusing or past the record",
       .flags = {.listsCommands = true},
       .reproduction = R::kMenu,
       .name = "enumeration",
       .variants = OldAndCurrent,
       .run = RunEnumerate},
      {.id = "enumerate-null",
       .description = "the enumeration survives a null record",
       .flags = {},
       .reproduction = R::kMenu,
       .name = "enumeration of a null record",
       .variants = Current,
       .run = RunEnumerateNull},
      {.id = "menu-status",
       .description = "the menu status query",
       .flags = {},
       .reproduction = R::kMenu,
       .name = "menu status",
       .variants = Current,
       .run = RunMenuStatus},
      {.id = "terminate",
       .description = "the end",
       .flags = {},
       .reproduction = R::kMenu,
       .name = "terminate",
       .variants = Current,
       .run = RunTerminate},
      {.id = "invoke",
       .description = "the command on the score",
       .flags = {.perCommand = true},
       .reproduction = R::kRun,
       .name = "",
       .variants = OnScore,
       .run = RunInvoke},
      {.id = "invoke-empty-selection",
       .description = "the command on an empty selection",
       .flags = {.perCommand = true},
       .reproduction = R::kRun,
       .name = "",
       .variants = EmptySelection,
       .run = RunInvoke},
      {.id = "invoke-end-of-range",
       .description = "the command on a selection ending at measure 32767",
       .flags = {.perCommand = true},
       .reproduction = R::kRun,
       .name = "",
       .variants = EndOfRange,
       .run = RunInvoke},
      {.id = "invoke-null-selection",
       .description = "the command with a null selection pointer",
       .flags = {.perCommand = true},
       .reproduction = R::kRun,
       .name = "",
       .variants = NullSelection,
       .run = RunInvoke},
      {.id = "invoke-refused-saves",
       .description = "the command on a host that refuses every save and create",
       .flags = {.perCommand = true},
       .reproduction = R::kRun,
       .name = "",
       .variants = RefusedSaves,
       .run = RunInvoke},
      {.id = "invoke-lying-sizes",
       .description = "the command on a host whose size queries lie",
       .flags = {.perCommand = true},
       .reproduction = R::kRun,
       .name = "",
       .variants = LyingSizes,
       .run = RunInvoke},
      {.id = "invoke-host-versions",
       .description = "the command under host versions on both sides of each threshold",
       .flags = {.perCommand = true},
       .reproduction = R::kRun,
       .name = "",
       .variants = HostVersions,
       .run = RunInvoke},
      {.id = "invoke-without-callback",
       .description = "the command on a host without each callback in turn",
       .flags = {.perCommand = true, .fullOnly = true},
       .reproduction = R::kRun,
       .name = "",
       .variants = WithoutEachCallback,
       .run = RunInvoke},
  };
  return kinds;
}

std::string CaseKindList() {
  std::string list;
  // Gives lines such as "  - invoke (per command): the command on the score", or "(per command,
  // --level full)" for a kind with fullOnly.
  for (const CaseKind& k : CaseKinds())
    list += std::string("  - ") + k.id + " (" + (k.flags.perCommand ? "per command" : "per module") +
            (k.flags.fullOnly ? ", --level full" : "") + "): " + k.description + "\n";
  return list;
}

// The id must match exactly; an unknown one gives null, which the caller has to test.
const CaseKind* FindCaseKind(const std::string& id) {
  for (const CaseKind& k : CaseKinds())
    if (id == k.id) return &k;
  return nullptr;
}

void AddValidateCaseCommand(CLI::App& app) {
  // The parser keeps references to these fields and fills them after this function has returned.
  // The callback holds a share of the pointer, which keeps them alive until then.
  auto o = std::make_shared<CaseOptions>();
  auto* cmd = app.add_subcommand("validate-case", "");  // no description: hidden from --help
  cmd->group("");
  cmd->add_option("KIND", o->kind)->required();
  cmd->add_option("PLUGIN", o->plugin)->required();
  cmd->add_option("--report", o->report);
  cmd->add_option("--host-version", o->hostVersion);
  cmd->add_option("--command", o->command);
  cmd->add_option("--score", o->score);
  AddSituationOptions(cmd, o->situation);
  cmd->callback([o] {
    g_report = o->report.empty() ? stdout : std::fopen(o->report.c_str(), "w");
    // Thrown outside the try block below, since there is no report yet to write an "error" line
    // to.
    if (!g_report) throw Failure(o->report + ": cannot be written");
    QuietCrashes();
    // Starts from an empty list, so that only exceptions caught during this case are reported at
    // its end.
    plat::sim::CaughtExceptions().clear();
    // The simulated host out of memory is the case's failure to run, not a
    // finding about the module (and never a hang): noted, and the case ends.
    static std::string memoryLimit;
    // The text is made ready now, while there is still memory, and is static so that the handler
    // can use it without a capture.
    memoryLimit = MemoryLimitText(o->situation);
    simhost::SimHost::onOutOfMemory = [](NotavoCallback callback) {
      try {
        Line(ReportWord::kError, std::string("the simulated host ran out of memory in ") + CallbackName(callback) + " (" +
             memoryLimit + ")");
        std::fflush(g_report);
      } catch (...) {
        // Too little memory even for the line: the exit status still tells.
      }
      // Ends the process at once, without destructors or exit handlers and without returning into
      // the module that made the call.
      std::_Exit(kExitFailure);
    };
    try {
      const CaseKind* kind = FindCaseKind(o->kind);
      if (!kind) throw UsageError("no such case: " + o->kind);
      kind->run(*o, o->hostVersion.empty() ? kCurrentHostVersion : ParseVersionWord(o->hostVersion));
    } catch (const std::exception& e) {
      // The reason goes into the report and the exception goes on to the caller. The lines after
      // the try block are then skipped, "done" among them.
      Line(ReportWord::kError, e.what());
      throw;
    }
    // An exception the module's shell kept from the host is still a fault.
    for (const plat::sim::CaughtException& c : plat::sim::CaughtExceptions()) Fail("exception", CaughtText(c));
    // Says that the case ran to its end, not that it passed: a report with failures, or one of a
    // module that did not load, has this line too.
    Line(ReportWord::kDone);
    // Standard output was not opened here, so it is left open.
    if (g_report != stdout) std::fclose(g_report);
    g_report = nullptr;
  });
}
