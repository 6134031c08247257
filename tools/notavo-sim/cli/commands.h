// The subcommands of notavo-sim, and the conventions every one of them keeps.
//
// How a subcommand is written (see menu.cpp for a short one):
//
//   void AddShowCommand(CLI::App& app) {
//     auto o = std::make_shared<ShowOptions>();
//     CLI::App* cmd = app.add_subcommand("show", "One line on what it does");
//     AddPluginArgument(cmd, o->plugin);          // PLUGIN, the same words everywhere
//     AddScoreArgument(cmd, o->score);            // SCORE
//     AddOutputOption(cmd, "--out", o->out, "Write the result here");
//     cmd->callback([o] {
//       OutputFile out("--out", o->out);          // refuses an unwritable path now,
//                                                 // before anything runs
//       ...                                       // the work
//       out.Write(text);                          // whole or not at all
//     });
//   }
//
// and registered in main.cpp. A subcommand that runs a module does it
// through ModuleSession (module_session.h), which calls the entry points as the
// host does and notes them for --trace (AddTraceOptions, trace.h).
//
// main gives every subcommand --help, --version and the
// exit statuses below, and prints every error on standard error with the
// "notavo-sim: " prefix:
//
//   0  success
//   1  the module or a file cannot be used, or the command failed:
//      throw Failure("what went wrong")
//   2  a usage error: an unknown subcommand or option (the nearest valid one
//      is suggested), a missing argument, a value that does not fit:
//      throw UsageError("--select 0-3: ...")
//
// A file the subcommand writes may be "-", standard output; the report a
// subcommand prints goes to ReportStream(), which is standard error while
// an output file is standard output, so the two never mix.
#ifndef NOTAVO_SIM_COMMANDS_H
#define NOTAVO_SIM_COMMANDS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "notavo_features.h"

// `menu PLUGIN`: the handshake, init and the commands the module registers.
void AddMenuCommand(CLI::App& app);
// `run PLUGIN SCORE --command N`: a command invoked on a score.
void AddRunCommand(CLI::App& app);
// `script FILE.lua SCORE`: a Lua script run through the ScriptCommands module.
void AddScriptCommand(CLI::App& app);
// `show SCORE`: the staves and the displayed measure numbers, read through the framework.
void AddShowCommand(CLI::App& app);
// `check SCORE`: loads a score file and says whether the host accepts it.
void AddCheckCommand(CLI::App& app);
// `import FILE`: a MusicXML score written as a score file.
void AddImportCommand(CLI::App& app);
// `new NAME [DIR]`: a new module from the template, ready to build against the SDK.
void AddNewCommand(CLI::App& app);

// The folders notavo-sim reads its own files from (share/NotavoPDK/ beside
// the program or one or two folders above it), nearest first; and the path
// of one of those files ("examples/validation-quartet.json"), from the first
// folder that has it, or "" when none does.
std::vector<std::string> DataDirectories();
std::string BundledFile(const std::string& relative);

// Exit statuses.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A failure of the command (exit status 1) and a usage error (2); main prints
// the message after "notavo-sim: ".
struct Failure : CLI::RuntimeError {
  explicit Failure(const std::string& message) : CLI::RuntimeError(message, kExitFailure) {}
};
struct UsageError : CLI::RuntimeError {
  explicit UsageError(const std::string& message) : CLI::RuntimeError(message, kExitUsage) {}
};

// The exit status of a child that did the work and said what there was to
// say itself: main ends with `status` and prints nothing more.
struct PassOnExit : CLI::RuntimeError {
  explicit PassOnExit(int status) : CLI::RuntimeError("", status) {}
};

// The program's arguments as given, without the program name (for a
// subcommand that runs itself again in a child process).
const std::vector<std::string>& ProgramArguments();
void SetProgramArguments(int argc, char** argv);

// The positional arguments, named alike in every subcommand.
CLI::Option* AddPluginArgument(CLI::App* cmd, std::string& plugin);
CLI::Option* AddScoreArgument(CLI::App* cmd, std::string& score);
// A usage error when PLUGIN names a score file and SCORE a module (the two
// given the wrong way round), told apart by their first bytes.
void RefuseSwappedArguments(const std::string& plugin, const std::string& score);
// Whether the file starts as a score file does (a JSON object).
bool LooksLikeScoreFile(const std::string& path);

// An option naming a file to write; "-" is standard output; an empty name
// is a usage error.
CLI::Option* AddOutputOption(CLI::App* cmd, const std::string& name, std::string& path, const std::string& what);

// A file a subcommand writes, as git and SQLite write theirs. Made before the
// work starts, it refuses a path that cannot be written (no such folder, a
// directory, a folder closed to us) with the system's reason. After the
// work, Stage puts the whole text into a temporary file of a random name
// (mkstemp) beside the target, checks its size and syncs it; Commit renames
// it over the target. A symlink is followed and its target replaced; a
// regular file keeps its mode; a device, a FIFO or standard output ("-") is
// written through when committed. Until Commit the target is as it was, and
// a temporary file not committed is removed. An empty path writes nothing.
class OutputFile;
void CommitOutputs(const std::vector<OutputFile*>& outputs);
class OutputFile {
 public:
  OutputFile(std::string option, std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool wanted() const { return !path_.empty(); }
  bool toStdout() const { return path_ == "-"; }
  void Stage(const std::string& text);
  void Commit();
  // Stage, then Commit.
  void Write(const std::string& text);

  // For a parent that commits what its child staged: the staged file as one
  // line of text (after which this object leaves it in place), and the
  // staged file again from that line (null when the line is not one).
  std::string Handoff();
  static std::unique_ptr<OutputFile> FromHandoff(const std::string& line);
  // The temporary file itself is removed (a run that failed).
  void Discard();

 private:
  friend void CommitOutputs(const std::vector<OutputFile*>& outputs);
  OutputFile() = default;
  enum class Kind { kRegular, kThrough, kStdout };
  Kind kind_ = Kind::kRegular;
  std::string option_, path_;
  std::string target_;  // a regular file: the file the path names, links followed
  std::string temp_;    // the staged text's file
  std::string held_;    // the staged text, kept in memory when no staging folder is set
  unsigned long long size_ = 0;
  bool staged_ = false;
};

// Commits staged files together: the ones written through first, then the
// renames, so that a failure (a full device) leaves every regular target as
// it was; the temporary files not committed are removed.
void CommitOutputs(const std::vector<OutputFile*>& outputs);

// In a child whose parent commits: where Stage puts the text of standard
// output and of files written through (a private folder), and the file
// descriptor it notes each temporary file on ("temp PATH"), so that the
// parent removes those of a child that died.
void SetStagingFolder(const std::string& folder, int notesFd);

// The path escaped to one word of a line (bytes up to space, '%' and DEL as
// %XX), and back.
std::string EscapedWord(const std::string& text);
std::string UnescapedWord(const std::string& word);

// Where a subcommand prints its report: standard output, or standard error
// after SendReportToStderr (an output file is standard output).
std::FILE* ReportStream();
void SendReportToStderr();
// printf to ReportStream().
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The nearest of `candidates` to `word` when it is near enough to be a typing
// slip; empty otherwise.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

// A check of a number option that says what it takes: "0 is out of range:
// give a number of seconds from 0.1 to 86400" (`what` is "seconds"; with
// `whole`, only whole numbers).
CLI::Validator NumberFrom(double min, double max, const std::string& what, bool whole = false);

// "1 staff", "2 staves".
std::string Plural(long long n, const char* one, const char* many);

// Parses a version word written in hexadecimal as 0x... (or as a decimal
// of at least 0x01000000); throws a UsageError on anything else, naming
// the 0x form a bare decimal such as 17 was probably meant as.
uint32_t ParseVersionWord(const std::string& text);

// The version word notavo-sim presents when none is given: a current host,
// one that has every host feature.
constexpr uint32_t kCurrentHostVersion = kVersionWithEveryFeature;

// The same, as --host-version takes it: "0x11000000".
std::string VersionWordText(uint32_t version);

#endif  // NOTAVO_SIM_COMMANDS_H
