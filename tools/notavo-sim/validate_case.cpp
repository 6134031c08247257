// `notavo-sim validate-case KIND PLUGIN ...`: one case of `validate`, run in
// a child process of it. Writes its report (validate.h) to --report, or to
// standard output.
#include <csignal>
#include <cstdio>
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

#include "commands.h"
#include "entry_calls.h"
#include "export_table.h"
#include "le.h"
#include "module_loader.h"
#include "module_session.h"
#include "score.h"
#include "simhost.h"
#include "situations.h"
#include "trace.h"
#include "validate.h"

namespace {

// CLI11 writes the command line into these members before the subcommand's callback runs. An empty
// report means standard output and an empty hostVersion means kCurrentHostVersion; command and
// score are read by the invoke case alone.
struct CaseOptions {
  std::string kind;
  std::string plugin;
  std::string report;
  std::string hostVersion;
  // Left at -1, the cast in RunInvoke gives 4294967295. Enumeration stops before index 64, so that
  // command is never registered and the case ends with a skip line.
  int64_t command = -1;
  std::string score;
  Situation situation;
};

// The report file; a global so that a crash or abort handler can still write
// to it.
FILE* g_report = nullptr;

// The report is read a line at a time, so a line break inside a module's text would pass for a new
// entry; breaks become spaces.
void Line(const std::string& text) {
  std::string one = text;
  for (char& c : one)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(g_report, "%s\n", one.c_str());
  // Flushed after each line, because a crash would lose whatever stdio still buffers, above all
  // the step line that names the entry point being called.
  std::fflush(g_report);
}
void Fail(const std::string& kind, const std::string& text) { Line("fail " + kind + " " + text); }
void Warn(const std::string& kind, const std::string& text) { Line("warn " + kind + " " + text); }
void Note(const std::string& text) { Line("note " + text); }

extern "C" void OnAbort(int) {
  if (g_report) {
    std::fputs("abort\n", g_report);
    std::fflush(g_report);
  }
  // Ends the process with status 3, running neither static destructors nor atexit handlers. If the
  // handler returned, abort() would still end the process, but by the signal.
  std::_Exit(3);
}

#if defined(_WIN32)
// Makes Windows end the process without passing the exception on. Nothing is written here, so the
// report shows the crash by its last step line and the lack of "done".
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }
#else
// A crash signal: the report says which, then the signal takes its course
// (a sanitizer's own handler would end the child with a plain exit status).
extern "C" void OnCrashSignal(int signal) {
  if (g_report) {
    const char* name = sigabbrev_np(signal);
    char line[48];
    // For SIGSEGV the abbreviation is "SEGV" and the line reads "crash SIGSEGV"; a signal without
    // an abbreviation gives "SIG?". write() goes round the stdio buffer, and the order still holds
    // because Line has flushed everything before it.
    int n = std::snprintf(line, sizeof line, "crash SIG%s\n", name ? name : "?");
    if (n > 0) (void)!write(fileno(g_report), line, static_cast<size_t>(n));
  }
  // The default action must be back before raise, or the signal would enter this handler again
  // without end. With it, the child's exit status names the signal.
  std::signal(signal, SIG_DFL);
  raise(signal);
}
#endif

// A crash ends the child at once, with no dialog and no debugger.
void QuietCrashes() {
  std::signal(SIGABRT, OnAbort);
#if defined(_WIN32)
  // Keeps Windows from opening its error boxes, which would leave the child waiting for someone to
  // close them.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnCrash);
#else
  // Its own stack, so that a stack overflow is reported too.
  static std::vector<char> altStack(1 << 16);
  // The system keeps using this memory after the function returns, which is why the vector is
  // static. An alternate stack belongs to the thread that sets it, here the one that runs the
  // case.
  stack_t ss{};
  ss.ss_sp = altStack.data();
  ss.ss_size = altStack.size();
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnCrashSignal;
  // SA_ONSTACK moves the handler to the alternate stack. SA_NODEFER leaves the signal unblocked
  // while the handler runs, so its raise acts at once.
  sa.sa_flags = SA_ONSTACK | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
#endif
}

std::string Hex(uint32_t v) { return VersionWordText(v); }

const char* const kEntryPoints[] = {"NotavoExtensionVersion", "NotavoExtensionInit",
                                    "NotavoExtensionEnumerate", "NotavoExtensionInvoke",
                                    "NotavoExtensionTerminate", "NotavoExtensionGetMenuStatus"};

// The module's exports: the six entry points under their plain names, and
// nothing else.
void CheckExports(const CaseOptions& o) {
  ExportTable table;
  std::string error;
  if (!ReadExportTable(o.plugin, &table, &error)) {
    Fail("export", "the export table cannot be read: " + error);
    return;
  }
  std::set<std::string> names(table.names.begin(), table.names.end());
  // Faults are collected first and reported at the end, since the search for extra exports looks
  // through their texts.
  std::vector<std::string> faults;
  for (const char* entry : kEntryPoints) {
    if (names.count(entry)) continue;
    std::string decorated;
    for (const std::string& n : table.names) {
      // Undoes the decoration before comparing: "_NotavoExtensionInit@4" loses the underscore,
      // then everything from the "@", and matches NotavoExtensionInit.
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
  for (const std::string& n : table.names) {
    bool entry = false;
    for (const char* e : kEntryPoints) entry = entry || n == e;
    bool decoratedEntry = false;
    // An export already reported as the decorated form of a missing entry point is not listed
    // again as an extra. If the plain name is exported too, there is no such fault, and the
    // decorated one does count as an extra.
    for (const std::string& f : faults) decoratedEntry = decoratedEntry || f.find(", as " + n) != std::string::npos;
    if (!entry && !decoratedEntry) extra += (extra.empty() ? "" : ", ") + n;
  }
  if (!extra.empty()) faults.push_back("it also exports " + extra);
  if (table.unnamed) faults.push_back("it also exports " + std::to_string(table.unnamed) + " entries by ordinal only");
  for (const std::string& f : faults) Fail("export", f);
  if (faults.empty())
    Note(std::string("the six entry points") + (table.windows ? ", undecorated," : "") + " and nothing else");
}

// Members are destroyed in reverse order, so calls goes before the module it was built on. Declare
// a Loaded after the SimHost, as both users do, so that the host outlives the module.
struct Loaded {
  std::unique_ptr<PluginModule> module;
  std::unique_ptr<EntryCalls> calls;
  bool broken = false;  // an exception left an entry point: the case stops
};

// Loads the module into `l`, which the fault handler keeps a reference to.
void LoadModule(const std::string& plugin, Loaded& l) {
  std::string error;
  l.module = PluginModule::Load(plugin, &error);
  if (!l.module) {
    Fail("load", error);
    return;
  }
  // The fault handler captures `l` by reference, so the Loaded must stay where it is for as long
  // as calls is used.
  l.calls = std::make_unique<EntryCalls>(
      *l.module, [](const char* name) { Line(std::string("step ") + name); },
      [&l](const std::string& kind, const std::string& text) {
        Fail(kind, text);
        // Other kinds of fault are reported and the case goes on; after an exception the callers
        // stop calling into the module.
        if (kind == "exception") l.broken = true;
      });
}

constexpr uint32_t kMaxCommands = 64;
// Room beyond the registration::kWrittenBytes a module may fill, so that a moderate overrun lands
// in memory owned here and can be counted.
constexpr size_t kRecordBytes = 512;
// Fills the record before each call; a byte that differs afterwards was written. A module that
// writes this same value goes unnoticed, so the counts are minimums.
constexpr uint8_t kUntouched = 0xA5;

// Asks for command indexes 0, 1, ... until the module refuses one, checking
// each record; answers the indexes registered.
std::vector<uint32_t> EnumerateCommands(EntryCalls& calls, bool check, bool* broken) {
  std::vector<uint32_t> registered;
  const char* const fieldNames[] = {"name", "description", "menu path"};
  for (uint32_t index = 0;; ++index) {
    // Indexes 0 to 63 may be accepted. Without this limit, a module that accepts every index would
    // keep the loop running.
    if (index == kMaxCommands) {
      if (check) Fail("enumerate", "it never refused a command index (" + std::to_string(kMaxCommands) + " accepted)");
      break;
    }
    std::vector<uint8_t> record(kRecordBytes, kUntouched);
    uint32_t answer = 0;
    if (!calls.Enumerate(index, record.data(), &answer)) {
      *broken = true;
      break;
    }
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
    registered.push_back(index);
    if (!check) continue;
    std::string which = "command " + std::to_string(index) + ": ";
    for (int f = 0; f < 3; ++f) {
      // The fields lie one after another, at offsets 0, 64 and 128 for the 64-byte field the
      // messages speak of. A text of 63 characters is only a warning, as an exact fit looks the
      // same as a cut one.
      RegisteredText t = ReadField(record.data(), f * registration::kTextField);
      if (!t.terminated)
        Fail("text", which + "the " + fieldNames[f] + " has no zero byte inside its 64 bytes (a host reading it runs "
                                                 "into the next field)");
      else if (t.text.size() == registration::kTextField - 1)
        Warn("text", which + "the " + fieldNames[f] + " fills its field up to the last byte (63 characters): probably cut");
      if (f == 0 && t.terminated && t.text.empty()) Fail("text", which + "the name is empty");
      if (f == 2 && t.terminated) {
        // Each part between slashes must be non-empty. "Tools/Clean" passes: the slash is at 5,
        // past from = 0, then from = 6 is below the length 11. "/Clean" fails with at = 0,
        // "Tools//Clean" with at = from = 6, and "Tools/" because from reaches the length. Deeper
        // paths such as "A/B/C" pass.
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
  std::string list;
  for (uint32_t i : registered) list += " " + std::to_string(i);
  // Written whether or not the records are checked, and also after a broken call, then with the
  // indexes accepted so far.
  Line("commands" + list);
  return registered;
}

// Chooses the rule in CheckVersions: these callbacks may carry any of kRecordVersions, while the
// others must carry exactly kCallbackVersion.
bool IsRecordCallback(const std::string& name) {
  return name == "NX_LoadEData" || name == "NX_SaveEData" || name == "NX_CreateEData" || name == "NX_DeleteEData" ||
         name == "NX_NextEData";
}

// The version argument of every callback the module made.
void CheckVersions(const std::vector<simhost::TraceEntry>& trace) {
  std::map<std::string, std::pair<uint32_t, size_t>> wrong;  // callback -> first wrong version, calls
  for (const simhost::TraceEntry& e : trace) {
    bool right = false;
    if (IsRecordCallback(e.callback)) {
      for (uint32_t v : kRecordVersions) right = right || e.version == v;
    } else {
      right = e.version == kCallbackVersion;
    }
    if (right) continue;
    // try_emplace keeps the first wrong version and ignores later ones, while the count covers
    // them all. Two calls with wrong versions 1 and then 2 are reported as version 1, 2 calls.
    auto [it, fresh] = wrong.try_emplace(e.callback, e.version, 0);
    ++it->second.second;
  }
  for (const auto& [name, w] : wrong)
    Fail("version", name + " was passed version " + Hex(w.first) + " (" + std::to_string(w.second) + " call" +
                        (w.second == 1 ? "" : "s") + "), not " +
                        (IsRecordCallback(name) ? "a record version of this host" : Hex(kCallbackVersion)));
}

// What a command left behind: edits it started, entry frames it loaded and
// clipboard files it made, each still open. A host without the callback that
// ends one leaves the module no way to, so that one is not counted.
void CheckLeftovers(const simhost::SimHost& host, const std::set<std::string>& leftOut) {
  auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  // The || binds before the ?:, so open edits go uncounted as soon as either of the two callbacks
  // is left out.
  if (size_t n = leftOut.count("NX_EndNotavoEdit") || leftOut.count("NX_CancelNotavoEdit") ? 0 : host.session.openEdits.size())
    Fail("edit", count(n, "edit was", "edits were") + " started and neither ended nor cancelled");
  if (size_t n = leftOut.count("NX_FreeTGF") ? 0 : host.frames.live.size())
    Fail("frame", count(n, "entry frame was", "entry frames were") + " loaded and not freed");
  if (size_t n = leftOut.count("NX_DisposeNtvClipFileToken") ? 0 : host.clipboard.files.size())
    Fail("clipboard", count(n, "clipboard token was", "clipboard tokens were") + " not released");
}

// The records the command created, changed and deleted, for a developer to
// judge: a summary note, and one "record" line for each.
void NoteChanges(const simhost::RecordStore& before, const simhost::RecordStore& after) {
  std::vector<RecordChange> changes = CompareRecords(before, after);
  // The map sorts and groups the summary: two created notes and one deleted measure give "created
  // 2 notes, deleted 1 measure", whatever order the changes came in.
  std::map<std::pair<std::string, std::string>, size_t> kinds;  // (created/changed/deleted, kind) -> records
  for (const RecordChange& c : changes)
    ++kinds[{c.what, c.kind.empty() ? simhost::TagText(c.tag) + " record" : c.kind}];
  std::string summary;
  for (const auto& [what, n] : kinds)
    summary += (summary.empty() ? "" : ", ") + what.first + " " + std::to_string(n) + " " + what.second +
               (n == 1 ? "" : "s");
  Note(changes.empty() ? "changed no records" : summary);
  // Split here because Line would flatten the whole text into a single entry.
  std::istringstream lines(FormatChanges(changes));
  for (std::string line; std::getline(lines, line);) Line("record " + line.substr(line.find_first_not_of(' ')));
}

// Plays a whole host session on a loaded score: Version, Init, enumeration, Invoke, Terminate. A
// score that does not load throws Failure, which the subcommand's callback turns into an error
// line.
void RunInvoke(const CaseOptions& o, uint32_t hostVersion) {
  simhost::SimHost host("NOTAVO.EXE", o.situation.LeftOut());
  simhost::Document& doc = host.Doc();
  simhost::ScoreInfo info;
  std::string error;
  if (!simhost::LoadScoreFile(o.score, doc, info, error)) throw Failure(error);
  ApplySituation(o.situation, host);
  // The score's selection, else the whole document, as run gives it.
  EREGION region{};
  if (doc.hasSelection)
    region = doc.selection;
  else
    host.NX_GetCurERegions(nullptr, nullptr, &region, kCallbackVersion);
  // Drops whatever the preparation above left in the trace, so that CheckVersions judges only
  // calls made once the module is loaded.
  host.ClearTrace();

  Loaded l;
  LoadModule(o.plugin, l);
  if (!l.module) return;
  uint32_t answer = 0, flags = 0;
  if (!l.calls->Version(hostVersion, &answer) || l.broken) return;
  if (!l.calls->Init(&flags, &answer) || l.broken) return;
  // What a module registers may depend on the host version, so the command is looked up under this
  // one before it is invoked.
  std::vector<uint32_t> registered = EnumerateCommands(*l.calls, false, &l.broken);
  if (l.broken) return;
  uint32_t command = static_cast<uint32_t>(o.command);
  bool known = false;
  for (uint32_t c : registered) known = known || c == command;
  if (!known) {
    Line("skip command " + std::to_string(command) + " is not registered under host version " + Hex(hostVersion));
    return;
  }
  // Copied after enumeration, so that a record touched by an earlier entry point is not put down
  // to the command.
  simhost::RecordStore before = doc.records;
  EREGION passed = region;
  // When Invoke fails, the callback versions are still checked, but leftovers and record changes
  // are not judged and Terminate is not called.
  if (!l.calls->Invoke(command, SelectionFor(o.situation, &passed), &answer)) {
    CheckVersions(host.trace);
    return;
  }
  CheckVersions(host.trace);
  CheckLeftovers(host, o.situation.LeftOut());
  NoteChanges(before, doc.records);
  // Called after the checks, so anything the module releases only on termination has already been
  // reported as left behind.
  l.calls->Terminate();
}

// Exports and invoke are handled apart; the other kinds share one path of host, module, Version
// and, except for handshake, Init. Returning early is not an error: the caller still writes
// "done", and only an exception prevents it.
void RunCase(const CaseOptions& o) {
  uint32_t hostVersion = o.hostVersion.empty() ? kCurrentHostVersion : ParseVersionWord(o.hostVersion);
  if (o.kind == "exports") {
    CheckExports(o);
    return;
  }
  if (o.kind == "invoke") {
    RunInvoke(o, hostVersion);
    return;
  }
  simhost::SimHost host("NOTAVO.EXE", o.situation.LeftOut());
  ApplySituation(o.situation, host);
  Loaded l;
  LoadModule(o.plugin, l);
  if (!l.module) return;
  EntryCalls& calls = *l.calls;
  uint32_t answer = 0;
  if (!calls.Version(hostVersion, &answer) || l.broken) return;
  if (o.kind == "handshake") {
    Note("answered interface version " + Hex(answer) + " to host version " + Hex(hostVersion));
    if (answer != kPluginInterfaceVersion)
      Warn("handshake", "answered interface version " + Hex(answer) + ", not " + Hex(kPluginInterfaceVersion) +
                            ", the one this host knows");
    CheckVersions(host.trace);
    return;
  }
  // A bit set by the host before Init, which the module must keep. Adding flag 1 gives 0x80000001
  // and passes; assigning 1 gives 0x00000001 and fails.
  const uint32_t hostBits = 0x80000000u;
  uint32_t flags = hostBits;
  if (!calls.Init(&flags, &answer) || l.broken) return;
  if (o.kind == "init") {
    Note("answered " + std::to_string(answer) + ", flags " + Hex(hostBits) + " became " + Hex(flags));
    if ((flags & hostBits) != hostBits) Fail("init", "it cleared the host's bits of the initialisation flags");
  } else if (o.kind == "enumerate") {
    std::vector<uint32_t> registered = EnumerateCommands(calls, true, &l.broken);
    if (l.broken) return;
    Note(std::to_string(registered.size()) + " command" + (registered.size() == 1 ? "" : "s") +
         " registered under host version " + Hex(hostVersion));
  } else if (o.kind == "enumerate-null") {
    // Coming back at all is the main result here; a crash would leave this step as the last one in
    // the report.
    if (!calls.Enumerate(0, nullptr, &answer) || l.broken) return;
    Note("survived a null record pointer, answering " + std::to_string(answer));
    if (answer != 0) Warn("enumerate", "answered " + std::to_string(answer) + " for a null record pointer");
  } else if (o.kind == "menu-status") {
    if (!calls.GetMenuStatus(&answer) || l.broken) return;
    Note("answered " + std::to_string(answer));
  } else if (o.kind == "terminate") {
    // Registers the commands first, as a host would, so that Terminate ends a session in use. The
    // records themselves are left to the enumerate case.
    EnumerateCommands(calls, false, &l.broken);
    if (l.broken || !calls.Terminate()) return;
    Note("ended");
  } else {
    // Reached only after the module has been loaded and has answered Version and Init.
    throw UsageError("no such case: " + o.kind);
  }
  CheckVersions(host.trace);
}

}  // namespace

void AddValidateCaseCommand(CLI::App& app) {
  // The options are bound to these members and the callback runs after this function has returned;
  // the shared pointer it captures keeps them alive.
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
    // Opened before the handlers are installed, since they write to it. A failure to open it is
    // thrown outside the try block, as there is no report to hold an error line.
    g_report = o->report.empty() ? stdout : std::fopen(o->report.c_str(), "w");
    if (!g_report) throw Failure(o->report + ": cannot be written");
    QuietCrashes();
    try {
      RunCase(*o);
    } catch (const std::exception& e) {
      // Recorded, then rethrown so that the program's own error handling still sees it; "done" is
      // not written.
      Line(std::string("error ") + e.what());
      throw;
    }
    Line("done");
    if (g_report != stdout) std::fclose(g_report);
    // The handlers test for null, so a crash while the process winds down adds nothing after
    // "done" and does not touch a closed file.
    g_report = nullptr;
  });
}
