// notavo-sim: a simulated Notavo host that loads a real plug-in module.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "child_process.h"
#include "commands.h"
#include "ntv_version.h"
#include "ntvplatform_sim.h"
#include "situations.h"
#include "validate.h"

namespace {

constexpr const char* kToolVersion = NTV_VERSION;

const char* const kExitStatus =
    "Exit status: 0 on success; 1 when the plug-in module or a file cannot be used or the command\n"
    "fails; 2 for a usage error (an unknown subcommand or option, a missing or unfitting value).";

void Report(const std::string& message) {
  const char* prefix = "notavo-sim: ";
  if (message.rfind(prefix, 0) == 0)
    std::fprintf(stderr, "%s\n", message.c_str());
  else
    std::fprintf(stderr, "%s%s\n", prefix, message.c_str());
}

std::vector<std::string> SubcommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    if (!sub->get_group().empty()) names.push_back(sub->get_name());  // not the hidden ones
  return names;
}

std::vector<std::string> OptionNames(const CLI::App* app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app->get_options()) {
    for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
    for (const std::string& s : o->get_snames()) names.push_back("-" + s);
  }
  return names;
}

// The subcommand being parsed when the error came, or null for the program.
CLI::App* Parsed(CLI::App& app) {
  std::vector<CLI::App*> parsed = app.get_subcommands();
  return parsed.empty() ? nullptr : parsed.front();
}

// A usage error in words a user can act on: what was not understood, the
// nearest valid name, and where to read more.
std::string UsageMessage(CLI::App& app, const CLI::ParseError& e) {
  CLI::App* sub = Parsed(app);
  std::string where = sub ? "notavo-sim " + sub->get_name() : "notavo-sim";
  std::vector<std::string> extras = sub ? sub->remaining() : app.remaining();
  std::string message;
  for (const std::string& extra : extras) {
    bool option = extra.size() > 1 && extra[0] == '-';
    std::string word = option ? extra.substr(0, extra.find('=')) : extra;
    std::string nearest;
    if (option) {
      message = (sub ? sub->get_name() + ": " : std::string()) + "unknown option '" + word + "'";
      nearest = Nearest(word, OptionNames(sub ? sub : &app));
    } else if (!sub) {
      message = "unknown subcommand '" + word + "'";
      nearest = Nearest(word, SubcommandNames(app));
    } else {
      message = sub->get_name() + ": unexpected argument '" + word + "'";
    }
    if (!nearest.empty()) message += "; did you mean '" + nearest + "'?";
    break;
  }
  if (message.empty() && !sub && std::string(e.what()).find("subcommand") != std::string::npos) {
    std::string names;
    for (const std::string& n : SubcommandNames(app)) names += (names.empty() ? "" : ", ") + n;
    message = "a subcommand is required: one of " + names;
  }
  // An option given more often than it may be: "--score: At Most 1
  // required but received 2" in the words of the option.
  if (message.empty()) {
    std::string what = e.what();
    const std::string atMost = ": At Most 1 required but received ";
    size_t at = what.find(atMost);
    if (at != std::string::npos && what.rfind("-", 0) == 0)
      message = (sub ? sub->get_name() + ": " : std::string()) + what.substr(0, at) + " was given " +
                what.substr(at + atMost.size()) + " times; give it once";
  }
  if (message.empty()) message = (sub ? sub->get_name() + ": " : std::string()) + e.what();
  return message + " (see '" + where + " --help')";
}

void AddHelpCommand(CLI::App& app) {
  auto topic = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("help", "Show the help of the program, or of one subcommand");
  cmd->add_option("SUBCOMMAND", *topic, "The subcommand to describe");
  cmd->callback([&app, topic] {
    // The formatter itself: App::help would describe the subcommand being
    // parsed, which is this one. Each help is the one --help prints.
    if (topic->empty()) {
      std::printf("%s", app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal).c_str());
      return;
    }
    for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
      if (sub->get_name() == *topic && !sub->get_group().empty()) {
        std::printf("%s", sub->get_formatter()
                              ->make_help(sub, app.get_name() + " " + sub->get_name(), CLI::AppFormatMode::Normal)
                              .c_str());
        return;
      }
    }
    std::string nearest = Nearest(*topic, SubcommandNames(app));
    throw UsageError("help: unknown subcommand '" + *topic + "'" +
                     (nearest.empty() ? std::string() : "; did you mean '" + nearest + "'?") +
                     " (see 'notavo-sim --help')");
  });
}

}  // namespace

int main(int argc, char** argv) {
  // A child of notavo-sim (a run, a validate case) ends with its parent.
  TieToParent();
#if defined(SIGPIPE)
  // A closed pipe on standard output (the report piped into `head`) must not
  // end the program before its output files are written; a write to it just
  // fails.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(SIGXFSZ)
  // A file-size limit makes the write fail, and the output file is refused
  // whole, instead of ending the program with a half-written file.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  SetProgramArguments(argc, argv);
  // What a module's shell catches reaches the Windows build as debugger output.
  plat::sim::HearDebugOutput();
  CLI::App app{"notavo-sim: runs a Notavo plug-in module inside a simulated host.", "notavo-sim"};
  app.require_subcommand(1);
  // Paths such as /tmp/score.json are paths on every build, never options
  // (subcommands made after this inherit it).
  app.allow_windows_style_options(false);
  std::string version = std::string("notavo-sim ") + kToolVersion + " (presents host version " +
                        VersionWordText(kCurrentHostVersion) + " unless told otherwise)";
  app.set_version_flag("-V,--version", version);
  app.footer("Run 'notavo-sim help SUBCOMMAND' or 'notavo-sim SUBCOMMAND --help' for the options of a\n"
             "subcommand.\n" + std::string(kExitStatus));
  AddMenuCommand(app);
  AddRunCommand(app);
  AddScriptCommand(app);
  AddShowCommand(app);
  AddValidateCommand(app);
  AddValidateCaseCommand(app);
  AddCheckCommand(app);
  AddImportCommand(app);
  AddNewCommand(app);
  AddHelpCommand(app);
  for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    sub->set_version_flag("-V,--version", version);
    std::string footer = sub->get_footer();
    sub->footer(footer.empty() ? std::string(kExitStatus) : footer + "\n\n" + kExitStatus);
  }
  int status = 0;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    status = app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    status = app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", version.c_str());
    status = 0;
  } catch (const PassOnExit& e) {
    status = e.get_exit_code();
  } catch (const CLI::RuntimeError& e) {
    // A subcommand that failed: its own message, and its exit status.
    Report(e.what());
    status = e.get_exit_code() == kExitUsage ? kExitUsage : kExitFailure;
  } catch (const CLI::ParseError& e) {
    Report(UsageMessage(app, e));
    status = kExitUsage;
  } catch (const std::bad_alloc&) {
    Report("out of memory (" + MemoryLimitText(Situation{}) + ")");
    status = kExitFailure;
  } catch (const std::exception& e) {
    Report(e.what());
    status = kExitFailure;
  }
  // Standard output that could not be written: a closed pipe is the
  // reader's choice and not an error; anything else is.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (errno != EPIPE && status == 0) {
      Report(std::string("standard output: ") + std::strerror(errno));
      status = kExitFailure;
    }
  }
  return status;
}
