// `notavo-sim validate PLUGIN`: puts a plug-in module through the situations
// a real host can create, each case in a child process with a time limit,
// and prints what the module does wrong, each finding with the command that
// reproduces it.
#include "validate.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "case_report.h"
#include "child_process.h"
#include "commands.h"
#include "score.h"
#include "score_files.h"
#include "simhost.h"
#include "situations.h"

#ifndef NTV_BUNDLED_SCORE
#define NTV_BUNDLED_SCORE ""
#endif
#ifndef NTV_BUNDLED_LONG_SCORE
#define NTV_BUNDLED_LONG_SCORE ""
#endif

namespace {

struct ValidateOptions {
  std::string plugin;
  std::string hostVersion = VersionWordText(kCurrentHostVersion);
  std::string level = "quick";
  bool json = false;
  std::string score = NTV_BUNDLED_SCORE;
  std::string longScore = NTV_BUNDLED_LONG_SCORE;  // reaches measure 32767 and selects its end
  double timeout = 10;
  int jobs = 0;  // cases run side by side; 0: one per processor
  bool list = false;
  std::vector<std::string> only;  // case kinds to run (empty: all of the level)
};

struct Row {
  std::string id;     // the case kind
  std::string check;
  std::string score;  // the score the case ran on ("" for none)
  std::string verdict;  // "pass", "FAIL", "warn", "skip"
  std::string reason;
  std::string reproduction;
  std::vector<Finding> findings;
  std::vector<std::string> notes;
  std::vector<std::string> records;  // what a command created, changed and deleted
  std::vector<uint32_t> commands;  // what an enumeration registered
};

// One case: its kind and variant, the check it makes, the arguments of its
// child after "validate-case", and the command that reproduces it.
struct Case {
  const CaseKind* kind = nullptr;
  CaseVariant variant;
  std::string check;
  std::vector<std::string> args;
  std::string reproduction;
};

#if defined(_WIN32)
const char* const kProgram = "NOTAVO.EXE";
#else
const char* const kProgram = "notavo-sim";
#endif

// Quotes a word for a POSIX shell. A non-empty word with none of the listed characters comes back
// unchanged; otherwise it goes into single quotes, where a quote inside closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'. An empty word becomes '' so that it still
// counts as an argument.
std::string Shell(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t'\"\\$`&|;<>()*?[]#~") == std::string::npos) return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}


// The first line of what a sanitizer in the child printed on standard
// error ("runtime error: ..."), or "": a sanitizer ends the child with a
// plain exit status, and its report says what it found.
std::string SanitizerReport(const std::string& errors) {
  std::ifstream err(errors, std::ios::binary);
  for (std::string line; std::getline(err, line);) {
    // What stands before the marker is cut off, so "a.cpp:3:5: runtime error: x" gives "runtime
    // error: x".
    size_t at = line.find("runtime error: ");
    if (at == std::string::npos) at = line.find("ERROR: AddressSanitizer: ");
    if (at != std::string::npos) return line.substr(at);
  }
  return "";
}

// The child's report, its files removed once read.
CaseReport TakeReport(const std::string& report, const std::string& errors) {
  CaseReport said;
  {
    // The inner block closes the stream before the files are removed, since Windows may refuse to
    // delete a file that is still open. A report that was never created reads as an empty
    // CaseReport without done, which AddEndingFinding then explains.
    std::ifstream in(report, std::ios::binary);
    said = ReadCaseReport(in);
  }
  std::error_code ec;
  std::filesystem::remove(report, ec);
  std::filesystem::remove(errors, ec);
  return said;
}

// The failure of a child that did not reach the end of its case, if it did
// not: how it ended, and where ("in NotavoExtensionInvoke").
void AddEndingFinding(const ChildOutcome& outcome, const CaseReport& said, const std::string& sanitizer,
                      int timeoutMs, std::vector<Finding>& findings) {
  // The order of the branches decides which cause is named when several apply, and at most one
  // finding is added, beside those the child reported itself.
  std::string where = said.step.empty() ? "" : " in " + said.step;
  if (outcome.kind == ChildOutcome::kNotStarted) {
    findings.push_back({"fail", "setup", "the case could not be started: " + outcome.detail});
  } else if (outcome.kind == ChildOutcome::kTimedOut) {
    char seconds[32];
    // %g drops trailing zeros, so 10000 ms reads "10" and 2500 ms reads "2.5".
    std::snprintf(seconds, sizeof seconds, "%g", timeoutMs / 1000.0);
    findings.push_back({"fail", "hang", std::string("no answer within ") + seconds + " s" + where});
  } else if (outcome.kind == ChildOutcome::kCrashed || (!said.done && !said.crash.empty())) {
    // A crash line in a report without done counts even if the child's ending looked like a plain
    // exit. The signal the child wrote is preferred to the parent's own detail.
    findings.push_back(
        {"fail", "crash", "crashed (" + (said.crash.empty() ? outcome.detail : said.crash) + ")" + where});
  } else if (said.done) {
    // A case that reached its end adds nothing here, whatever its exit status. Crashes and
    // timeouts are dealt with above, so one that comes after done is still a finding.
    return;
  } else if (!sanitizer.empty()) {
    // Stands before the abort and exit branches because a sanitizer can end the child in either
    // way, and its message says more than the bare ending.
    findings.push_back({"fail", "crash", "a sanitizer stopped it" + where + ": " + sanitizer});
  } else if (said.aborted) {
#if defined(_WIN32)
    findings.push_back({"fail", "exception",
                        "ended the process through abort()" + where +
                            ": a C++ exception that leaves a module ends a Windows host this way"});
#else
    findings.push_back({"fail", "crash", "ended the process through abort()" + where});
#endif
  } else if (!said.error.empty()) {
    findings.push_back({"fail", "setup", "the case could not run: " + said.error});
  } else {
    findings.push_back(
        {"fail", "exit", "ended the process (exit status " + std::to_string(outcome.status) + ")" + where});
  }
}

// The row's verdict and its reason from its findings: the first failure (and
// how many more), else the skip, else the first warning, else the notes.
void Judge(Row& row, const std::string& skip) {
  // The pointers refer to elements of row.findings, so the vector must not change while they are
  // in use. A finding not marked "fail" is taken as a warning.
  const Finding* firstFail = nullptr;
  const Finding* firstWarn = nullptr;
  size_t fails = 0;
  for (const Finding& f : row.findings) {
    if (f.verdict == "fail") {
      ++fails;
      if (!firstFail) firstFail = &f;
    } else if (!firstWarn) {
      firstWarn = &f;
    }
  }
  if (firstFail) {
    row.verdict = "FAIL";
    row.reason = firstFail->text + (fails > 1 ? " (and " + std::to_string(fails - 1) + " more)" : "");
  } else if (!skip.empty()) {
    row.verdict = "skip";
    row.reason = skip;
  } else if (firstWarn) {
    row.verdict = "warn";
    row.reason = firstWarn->text;
  } else {
    std::string notes;
    for (const std::string& n : row.notes) notes += (notes.empty() ? "" : "; ") + n;
    row.reason = notes;
  }
}

// Runs the case in a child and reads its report into a row; `report` is a
// path of the run's private folder that no other case uses.
Row RunCase(const Case& c, int timeoutMs, const std::string& report) {
  std::vector<std::string> args = c.args;
  args.push_back("--report");
  args.push_back(report);
  std::string errors = report + ".err";
  ChildOutcome outcome = RunSelf(args, timeoutMs, errors);
  // Has to come before TakeReport, which deletes the file this reads.
  std::string sanitizer = SanitizerReport(errors);
  CaseReport said = TakeReport(report, errors);

  Row row{.id = c.kind->id,
          .check = c.check,
          .score = c.variant.score,
          .verdict = "pass",
          .reason = "",
          .reproduction = c.reproduction,
          .findings = std::move(said.findings),
          .notes = std::move(said.notes),
          .records = std::move(said.records),
          .commands = std::move(said.commands)};
  // Only findings, notes, records and commands were moved out of said, so step, crash, error,
  // skip, done and aborted can still be read. The ending has to be added before Judge, or a
  // crashed child without findings would come out as "pass".
  AddEndingFinding(outcome, said, sanitizer, timeoutMs, row.findings);
  Judge(row, said.skip);
  return row;
}

// The cases of each kind in the registry, as children to run.
class Plan {
 public:
  Plan(const ValidateOptions& o, const PlanContext& context) : o_(o), context_(context) {}

  // Makes one case for each variant the kind yields for this context. RunValidate passes 0 as the
  // command for kinds that run per module.
  std::vector<Case> Cases(const CaseKind& kind, uint32_t command) const {
    std::vector<Case> cases;
    for (const CaseVariant& v : kind.variants(context_)) {
      Case c;
      c.kind = &kind;
      c.variant = v;
      std::string name = kind.flags.perCommand ? "command " + std::to_string(command) : kind.name;
      c.check = v.label.empty() ? name : name + ", " + v.label;
      c.args = {"validate-case", kind.id, o_.plugin, "--host-version", VersionWordText(v.hostVersion)};
      // For a per-command kind the same words go to the child and into the run reproduction, so
      // both meet the same situation.
      std::vector<std::string> situation = Words(v.situation.Options());
      if (kind.flags.perCommand) {
        c.args.insert(c.args.end(), {"--command", std::to_string(command), "--score", v.score});
        c.args.insert(c.args.end(), situation.begin(), situation.end());
      }
      switch (kind.reproduction) {
        case Reproduction::kExportsListing: c.reproduction = ExportsCommand(); break;
        case Reproduction::kMenu: c.reproduction = Menu(v.hostVersion); break;
        case Reproduction::kRun: c.reproduction = Run(command, v, situation); break;
      }
      cases.push_back(c);
    }
    return cases;
  }

 private:
  static std::vector<std::string> Words(const std::string& text) {
    // Splits at white space with no notion of quotes, so an option value in the situation text
    // cannot contain a space.
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
  }

  std::string Menu(uint32_t version) const {
    return Join({kProgram, "menu", Shell(o_.plugin), "--host-version", VersionWordText(version)});
  }

  std::string Run(uint32_t command, const CaseVariant& v, const std::vector<std::string>& situation) const {
    std::vector<std::string> run{kProgram, "run", Shell(o_.plugin), Shell(v.score), "--command",
                                 std::to_string(command), "--changes"};
    if (v.hostVersion != kCurrentHostVersion) run.insert(run.end(), {"--host-version", VersionWordText(v.hostVersion)});
    run.insert(run.end(), situation.begin(), situation.end());
    return Join(run);
  }

  // What lists a module file's exports: binutils' nm for an ELF object, the
  // mingw objdump for a DLL (told apart by the file's first two bytes).
  std::string ExportsCommand() const {
    std::ifstream in(o_.plugin, std::ios::binary);
    char magic[2] = {0, 0};
    // A file shorter than two bytes, or one that cannot be opened, leaves the stream failed and
    // gets the nm command.
    in.read(magic, 2);
    bool dll = in && magic[0] == 'M' && magic[1] == 'Z';
    return dll ? "i686-w64-mingw32-objdump -p " + Shell(o_.plugin) : "nm -D --defined-only " + Shell(o_.plugin);
  }

  const ValidateOptions& o_;
  PlanContext context_;
};

void PrintList() {
  size_t w = 2;
  for (const CaseKind& k : CaseKinds()) w = std::max(w, std::string(k.id).size());
  std::printf("%-*s  %-11s  %-5s  %s\n", static_cast<int>(w), "id", "runs", "level", "what it checks");
  std::printf("%-*s  %-11s  %-5s  %s\n", static_cast<int>(w), std::string(w, '-').c_str(), "-----------", "-----",
              "--------------");
  for (const CaseKind& k : CaseKinds())
    std::printf("%-*s  %-11s  %-5s  %s\n", static_cast<int>(w), k.id, k.flags.perCommand ? "per command" : "per module",
                k.flags.fullOnly ? "full" : "quick", k.description);
}

// The kinds --only names, checked against the registry.
std::vector<const CaseKind*> Selected(const ValidateOptions& o) {
  // The pointers refer into the registry and RunValidate compares them by address, so CaseKinds()
  // and FindCaseKind have to hand out the same lasting objects, not copies.
  std::vector<const CaseKind*> kinds;
  std::vector<std::string> ids;
  for (const CaseKind& k : CaseKinds()) ids.push_back(k.id);
  for (const std::string& id : o.only) {
    const CaseKind* k = FindCaseKind(id);
    if (!k) {
      std::string nearest = Nearest(id, ids);
      throw UsageError("--only " + id + ": no such case" +
                       (nearest.empty() ? std::string() : "; did you mean '" + nearest + "'?") +
                       " (see 'notavo-sim validate --list')");
    }
    kinds.push_back(k);
  }
  // The level counts only when --only is absent: quick leaves out the kinds marked fullOnly, full
  // takes the whole registry.
  if (o.only.empty())
    for (const CaseKind& k : CaseKinds())
      if (!k.flags.fullOnly || o.level == "full") kinds.push_back(&k);
  return kinds;
}

// A score as the table names it: its file name.
std::string ScoreName(const std::string& path) {
  return path.empty() ? "-" : std::filesystem::path(path).filename().string();
}

void PrintTable(const std::vector<Row>& rows) {
  // The starting widths are the lengths of the headings: 5 for "check" and "score", 7 for
  // "verdict", 6 for "reason". The reproduction comes last and is not padded, so it needs no
  // width.
  size_t w0 = 5, w1 = 5, w2 = 7, w3 = 6;
  for (const Row& r : rows) {
    w0 = std::max(w0, r.check.size());
    w1 = std::max(w1, ScoreName(r.score).size());
    w2 = std::max(w2, r.verdict.size());
    w3 = std::max(w3, r.reason.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                  const std::string& e) {
    std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(w0), a.c_str(), static_cast<int>(w1), b.c_str(),
                static_cast<int>(w2), c.c_str(), static_cast<int>(w3), d.c_str(), e.c_str());
  };
  line("check", "score", "verdict", "reason", "reproduction");
  line(std::string(w0, '-'), std::string(w1, '-'), std::string(w2, '-'), std::string(w3, '-'), "------------");
  for (const Row& r : rows) line(r.check, ScoreName(r.score), r.verdict, r.reason, r.reproduction);
}

// Gives the rows of the table in a form for tools. A case without a score has null there, and the
// verdict "FAIL" is written "fail", as the findings spell it. The caller sets passed from the
// failures alone, so warnings and skips leave it true.
nlohmann::json ToJson(const ValidateOptions& o, uint32_t hostVersion, const std::vector<Row>& rows, bool passed) {
  nlohmann::json checks = nlohmann::json::array();
  for (const Row& r : rows) {
    nlohmann::json findings = nlohmann::json::array();
    for (const Finding& f : r.findings) findings.push_back({{"verdict", f.verdict}, {"kind", f.kind}, {"text", f.text}});
    checks.push_back({{"id", r.id},
                      {"check", r.check},
                      {"score", r.score.empty() ? nlohmann::json() : nlohmann::json(r.score)},
                      {"verdict", r.verdict == "FAIL" ? "fail" : r.verdict},
                      {"reason", r.reason},
                      {"reproduction", r.reproduction},
                      {"findings", findings},
                      {"notes", r.notes},
                      {"records", r.records}});
  }
  return {{"plugin", o.plugin}, {"hostVersion", VersionWordText(hostVersion)}, {"level", o.level},
          {"passed", passed}, {"checks", checks}};
}

// Checks the options, the module and both scores before a child starts, then runs the cases in two
// rounds: first the module's own, which also yield the command indexes, then the per-command cases
// built from those indexes. The results are printed before the exception that reports failed
// checks, so a failing run still shows its rows.
void RunValidate(const ValidateOptions& o) {
  if (o.list) {
    PrintList();
    std::fflush(stdout);
    return;
  }
  if (o.plugin.empty()) throw UsageError("PLUGIN is required (see 'notavo-sim validate --help')");
  uint32_t hostVersion = ParseVersionWord(o.hostVersion);
  std::vector<const CaseKind*> kinds = Selected(o);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(o.plugin, ec))
    throw Failure(o.plugin + (std::filesystem::exists(o.plugin, ec) ? ": not a file" : ": no such file"));
  if (LooksLikeScoreFile(o.plugin) || IsMusicXmlOutput(o.plugin))
    throw UsageError(o.plugin + ": it is a score file; PLUGIN is the module (validate runs its commands on the "
                                "bundled score, or on a score of yours given with --score)");
  for (const std::string& score : {o.score, o.longScore}) {
    if (score.empty()) throw Failure("no bundled score in this build: give them with --score and --long-score");
    if (score == "-")
      throw UsageError("--score -: each case runs in a process of its own, so the score must be a file");
    // Each score is loaded once here so that a bad one ends the run with a single message, not
    // with a setup failure in case after case. Both are checked even when no selected kind uses
    // them.
    simhost::SimHost probe("");
    simhost::ScoreInfo info;
    std::string error;
    if (!LoadScore(score, probe.Doc(), info, error)) throw Failure(error);
  }
  // The option's least value, 0.1 seconds, gives 100 ms; its greatest, 3600, gives 3,600,000 ms,
  // which fits an int.
  int timeoutMs = static_cast<int>(o.timeout * 1000);
  PlanContext context{hostVersion, o.score,
                      o.score == NTV_BUNDLED_SCORE ? "the bundled score" : "the score " + ScoreName(o.score),
                      o.longScore};
  Plan plan(o, context);
  auto selected = [&kinds](const CaseKind& k) { return std::find(kinds.begin(), kinds.end(), &k) != kinds.end(); };

  PrivateFolder folder;
  // hardware_concurrency may return 0 when the number is not known; max turns that into one job.
  int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Counts across both rounds, so no report name comes back: the first case taken gets 1.txt, and
  // the second round goes on where the first stopped. It is atomic because several workers draw
  // numbers at the same time.
  std::atomic<int> reports{0};
  // Runs the cases side by side, each in its own child, at most `jobs` at
  // once; the rows come back in the order of the cases.
  auto runAll = [&](const std::vector<Case>& cases) {
    // Sized before the threads start, so each worker writes to elements of its own with no lock
    // and no reallocation. Storing by index also keeps the rows in case order, whichever child
    // ends first.
    std::vector<Row> done(cases.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
      // Reading the index and advancing next is one atomic step, so no two workers get the same
      // case. A worker that finishes early takes the next one waiting.
      for (size_t i; (i = next++) < cases.size();)
        done[i] = RunCase(cases[i], timeoutMs, folder.File(std::to_string(++reports) + ".txt"));
    };
    std::vector<std::thread> workers;
    // The calling thread works too, so n - 1 threads are started: 8 jobs and 3 cases give two
    // threads and the caller. With no cases n is 0, no thread starts and work returns at once.
    size_t n = std::min(cases.size(), static_cast<size_t>(jobs));
    for (size_t w = 1; w < n; ++w) workers.emplace_back(work);
    work();
    for (std::thread& t : workers) t.join();
    return done;
  };

  // The module's own cases first; the enumeration under the current host
  // gives the commands the others run (it runs unseen when not selected).
  // A module that cannot be loaded ends the list at the first case that
  // says so.
  std::vector<Row> rows;
  bool loadable = true;
  std::vector<uint32_t> commands;
  bool anyPerCommand = false;
  for (const CaseKind* k : kinds) anyPerCommand = anyPerCommand || k->flags.perCommand;
  std::vector<Case> own;
  // Both run parallel to own: entry i tells whether the row of own[i] is shown and whether its
  // commands are used.
  std::vector<bool> wanted, gives;
  for (const CaseKind& kind : CaseKinds()) {
    if (kind.flags.perCommand) continue;
    bool isWanted = selected(kind);
    // A kind that was not asked for still runs if it lists commands and a selected kind needs
    // them.
    if (!isWanted && !(kind.flags.listsCommands && anyPerCommand)) continue;
    for (const Case& c : plan.Cases(kind, 0)) {
      // A module may register other commands under another host version, so only the variant under
      // the version asked for supplies them.
      bool isGiving = kind.flags.listsCommands && c.variant.hostVersion == hostVersion;
      if (!isWanted && !isGiving) continue;
      own.push_back(c);
      wanted.push_back(isWanted);
      gives.push_back(isGiving);
    }
  }
  std::vector<Row> ownRows = runAll(own);
  // loadable is tested before each row, so the row with a "load" finding is itself still added
  // when wanted, and those after it are dropped. The cases have all run by then; only their rows
  // are left out.
  for (size_t i = 0; i < ownRows.size() && loadable; ++i) {
    for (const Finding& f : ownRows[i].findings) loadable = loadable && f.kind != "load";
    if (gives[i]) commands = ownRows[i].commands;
    if (wanted[i]) rows.push_back(ownRows[i]);
  }
  if (loadable) {
    std::vector<Case> perCommand;
    // Ordered by command, then kind, then variant: commands 0 and 1 with kinds A and B give 0A,
    // 0B, 1A, 1B. Without commands the list is empty and nothing more runs.
    for (uint32_t command : commands)
      for (const CaseKind* kind : kinds)
        if (kind->flags.perCommand)
          for (const Case& c : plan.Cases(*kind, command)) perCommand.push_back(c);
    for (Row& row : runAll(perCommand)) rows.push_back(std::move(row));
  }

  size_t failed = 0, warned = 0, skipped = 0;
  for (const Row& r : rows) {
    failed += r.verdict == "FAIL";
    warned += r.verdict == "warn";
    skipped += r.verdict == "skip";
  }
  if (o.json) {
    std::printf("%s\n", ToJson(o, hostVersion, rows, failed == 0).dump(2).c_str());
  } else {
    PrintTable(rows);
    std::printf("\n%zu checks: %zu passed, %zu failed, %zu with warnings, %zu skipped\n", rows.size(),
                rows.size() - failed - warned - skipped, failed, warned, skipped);
  }
  // Flushed before the throw so that the results come out ahead of the failure message.
  std::fflush(stdout);
  if (failed)
    throw Failure(std::to_string(failed) + " of " + Plural(static_cast<long long>(rows.size()), "check", "checks") +
                  " failed");
}

}  // namespace

void AddValidateCommand(CLI::App& app) {
  // Shared with the callback, which holds a copy of the pointer: the parser writes into these
  // fields after this function has returned, when a local object would be gone.
  auto o = std::make_shared<ValidateOptions>();
  auto* cmd = app.add_subcommand("validate", "Check that a plug-in module is safe to load, and what it does wrong");
  cmd->footer(
      "Loads the module as the host does and puts it through the situations a real host can\n"
      "create, each case in a child process with a time limit, so that a crash or a hang is a\n"
      "finding, not the end of the run (-j N cases side by side, by default one per processor).\n"
      "The kinds of case (--list shows them as a table):\n" +
      CaseKindList() +
      "Each command must not crash, hang or throw, must end or cancel every edit it starts,\n"
      "free every entry frame, release every clipboard token and pass the right version to\n"
      "every callback; the records it created, changed and deleted are listed. The Windows\n"
      "build also checks that each entry point removes exactly its own arguments from the stack.\n"
      "The commands run on the bundled validation score, two short movements for string quartet\n"
      "(a final barline, full staff names, music in every measure, two linked parts); --score\n"
      "runs them on a score of your own instead (a score file or MusicXML: score-format.md and\n"
      "musicxml.md in share/doc/NotavoPDK/ of the SDK), so that a module is tried on the music it\n"
      "is made for. --list shows the kinds of case, --only ID runs the cases of some of them.\n"
      "Prints a table (check, score, verdict, reason, reproduction); each reproduction is one 'menu'\n"
      "or 'run' command (for the exports, the nm or objdump command that lists them). A text\n"
      "that fills its field to the last byte is a warning, which does not fail; the exit\n"
      "status is 1 when any check fails.");
  // Not marked as required, so that --list works alone; RunValidate asks for it otherwise.
  cmd->add_option("PLUGIN", o->plugin, "The plug-in module (.so natively, .dll on Windows)")->type_name("FILE");
  cmd->add_flag("--list", o->list, "List the kinds of case (id, per module or per command, level) and stop");
  cmd->add_option("--only", o->only,
                  "Run only the cases of these kinds (ids from --list, repeatable or separated by commas), "
                  "whatever the level")
      ->delimiter(',')
      ->type_name("ID");
  cmd->add_option("--host-version", o->hostVersion,
                  "The current host's version word, hexadecimal as 0x... (default " +
                      VersionWordText(kCurrentHostVersion) + ")")
      ->type_name("WORD");
  cmd->add_option("--level", o->level, "quick, or full: also a host without each callback in turn")
      ->check(CLI::IsMember({"quick", "full"}))
      ->type_name("LEVEL");
  cmd->add_flag("--json", o->json, "Print the results as JSON, for tools");
  cmd->add_option("--score", o->score,
                  "Run the commands on this score file instead of the bundled validation score (every case "
                  "but the one of a selection ending at measure 32767, which has --long-score)")
      ->type_name("FILE");
  cmd->add_option("--long-score", o->longScore,
                  "A score whose selection ends at measure 32767 (default: the bundled one)")
      ->type_name("FILE");
  cmd->add_option("--timeout", o->timeout, "Seconds each case may take before it counts as a hang (default 10)")
      ->check(NumberFrom(0.1, 3600, "seconds"))
      ->type_name("SECONDS");
  // The range starts at 1, so the 0 that means one per processor comes only from leaving the
  // option out.
  cmd->add_option("-j,--jobs", o->jobs,
                  "Cases run side by side, each in a process of its own (default: one per processor)")
      ->check(NumberFrom(1, 256, "cases", true))
      ->type_name("N");
  cmd->callback([o] { RunValidate(*o); });
}
