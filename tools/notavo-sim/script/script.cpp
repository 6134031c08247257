// `notavo-sim script FILE.lua SCORE [run options]`: runs one Lua script
// through the ScriptCommands module, as the host would run it from the menu.
// The module and the script are put in a scratch folder of their own (the
// module beside its Scripts folder), and `run` invokes the script's command
// there with the options given: the same report, the script's print lines
// and errors in its message boxes. With --console, a Lua prompt over the
// framework on the score instead (console.h).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "child_process.h"
#include "commands.h"
#include "console.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct ScriptOptions {
  std::vector<std::string> files;  // FILE.lua SCORE, or SCORE with --console
  std::string module;
  std::string out;
  bool console = false;
};

#if defined(_WIN32)
constexpr const char* kModuleFile = "ScriptCommands.dll";
int ProcessId() { return _getpid(); }
#else
constexpr const char* kModuleFile = "ScriptCommands.so";
int ProcessId() { return static_cast<int>(getpid()); }
#endif

// The module to run scripts with: --module, else the one beside this
// program, else the one this build made.
std::string FindModule(const std::string& given) {
  if (!given.empty()) return given;
  std::error_code ec;
  for (const std::string& dir : DataDirectories()) {
    // DataDirectories are share/NotavoPDK folders: the program's own folder
    // is two above the first.
    fs::path candidate = fs::path(dir).parent_path().parent_path() / kModuleFile;
    if (fs::exists(candidate, ec)) return candidate.string();
    break;
  }
#ifdef NTV_SCRIPT_MODULE
  if (fs::exists(NTV_SCRIPT_MODULE, ec)) return NTV_SCRIPT_MODULE;
#endif
  return "";
}

// A folder removed with everything in it when the run ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) throw Failure("no folder for temporary files: " + ec.message());
    path_ = base / ("notavo-sim-script-" + std::to_string(ProcessId()) + "-" + std::to_string(now) + "-" +
                    std::to_string(counter++));
    if (!fs::create_directories(path_ / "Scripts", ec) || ec)
      throw Failure("cannot make the folder " + path_.string() + ": " + ec.message());
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Whether a `run` option takes a value of its own (--select 1-4), so that the
// word after it is no FILE or SCORE.
bool TakesValue(CLI::App* run, const std::string& word) {
  if (!run || word.rfind("--", 0) != 0 || word.find('=') != std::string::npos) return false;
  const CLI::Option* option = run->get_option_no_throw(word);
  return option && option->get_expected_min() > 0;
}

}  // namespace

void AddScriptCommand(CLI::App& app) {
  auto o = std::make_shared<ScriptOptions>();
  CLI::App* cmd = app.add_subcommand(
      "script", "Run a Lua script through the ScriptCommands module on a score: script FILE.lua SCORE [run options]");
  cmd->add_flag("--console", o->console,
                "script --console SCORE: a Lua prompt over the framework on the score, reading standard input "
                "(.help at the prompt); --out FILE writes the document when it ends");
  cmd->add_option("--module", o->module,
                  std::string("The ScriptCommands module to run it with (default: ") + kModuleFile +
                      " beside notavo-sim, else the one of this build)");
  AddOutputOption(cmd, "--out", o->out, "Write the resulting score here, in the same format");
  // FILE, SCORE and run's options are read from what is left, in order:
  // --select, --part, --changes, --trace, --json, --svg, --answer and the
  // host situations go to run as they are.
  cmd->allow_extras();
  cmd->footer(
      "FILE.lua is the script, SCORE the score file. Every option of 'notavo-sim run' applies (see\n"
      "'notavo-sim run --help'), except --command: the script is the module's only command. The\n"
      "report is run's; the script's print lines are the information box of its dialogue, its\n"
      "error the error box.");
  CLI::App* root = &app;
  cmd->callback([o, cmd, root] {
    CLI::App* run = nullptr;
    for (CLI::App* sub : root->get_subcommands([](const CLI::App* a) { return a->get_name() == "run"; })) run = sub;
    std::vector<std::string> passed;
    const std::vector<std::string> rest = cmd->remaining();
    for (size_t i = 0; i < rest.size(); ++i) {
      const std::string& a = rest[i];
      if (a.size() > 1 && a[0] == '-') {
        passed.push_back(a);
        if (TakesValue(run, a) && i + 1 < rest.size()) passed.push_back(rest[++i]);
      } else {
        o->files.push_back(a);
      }
    }
    if (o->console) {
      if (o->files.size() != 1) throw UsageError("--console takes the SCORE alone: script --console SCORE");
      ConsoleOptions c;
      c.score = o->files[0];
      c.out = o->out;
      for (const std::string& extra : passed)
        throw UsageError("--console: " + extra + " is not an option of the console (it takes --out FILE)");
      RunConsole(c);
      return;
    }
    if (o->files.size() != 2)
      throw UsageError("give the script and the score: script FILE.lua SCORE (" + std::to_string(o->files.size()) +
                       " given)");
    const std::string scriptFile = o->files[0], score = o->files[1];
    if (!fs::is_regular_file(scriptFile)) throw Failure("FILE " + scriptFile + ": no such file");
    const std::string module = FindModule(o->module);
    std::error_code ec;
    if (module.empty() || !fs::exists(module, ec))
      throw Failure(std::string("no ScriptCommands module found: give it with --module FILE (") + kModuleFile + ")");
    fs::path script(scriptFile);
    if (script.extension() != ".lua") throw UsageError("FILE " + scriptFile + ": give a Lua script, a .lua file");
    for (const std::string& extra : passed)
      if (extra == "--command" || extra.rfind("--command=", 0) == 0)
        throw UsageError("--command: the script is the module's only command, so there is nothing to choose");

    ScratchFolder folder;
    const fs::path copied = folder.path() / kModuleFile;
    if (!fs::copy_file(module, copied, ec) || ec) throw Failure("cannot copy " + module + ": " + ec.message());
    if (!fs::copy_file(script, folder.path() / "Scripts" / script.filename(), ec) || ec)
      throw Failure("cannot copy " + scriptFile + ": " + ec.message());

    std::vector<std::string> args{"run", copied.string(), score, "--command", "0"};
    if (!o->out.empty()) args.insert(args.end(), {"--out", o->out});
    for (const std::string& extra : passed) args.push_back(extra);
    // run keeps its own time limit (--timeout); this one only ends a child
    // that outlives it.
    const ChildOutcome child = RunSelfInheriting(args, 86'400'000);
    if (child.kind == ChildOutcome::kExited) throw PassOnExit(child.status);
    throw Failure("the run of the script did not finish: " + child.detail);
  });
}
