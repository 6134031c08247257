// What every subcommand shares: its arguments and where its report goes
// (its output files: output_files.cpp).
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "commands.h"

// Builds the CLI11 arguments and validators that the subcommands share, and keeps two pieces of
// process-wide state: the argument list and the report stream. File kinds are judged by their
// first bytes, so extensions play no part. A validator answers with an empty string for a good
// value and with the error text for a bad one. SendReportToStderr affects only what is printed
// after it, so a run whose output goes to standard output must call it before its first Say.
CLI::Option* AddPluginArgument(CLI::App* cmd, std::string& plugin) {
  return cmd->add_option("PLUGIN", plugin, "The plug-in module (.so natively, .dll on Windows)")
      ->required()
      ->type_name("FILE");
}

CLI::Option* AddScoreArgument(CLI::App* cmd, std::string& score) {
  return cmd->add_option("SCORE", score,
                         "The score: a score file (JSON; share/doc/NotavoPDK/score-format.md in the SDK) or, in the "
                         "native build, MusicXML (.musicxml, .xml, .mxl; share/doc/NotavoPDK/musicxml.md); "
                         "'-': standard input")
      ->required()
      ->type_name("FILE");
}

namespace {

// The first bytes of a file, up to `n` ("" when it cannot be read).
std::string Start(const std::string& path, size_t n) {
  // Standard input is not peeked at, because bytes read here would be lost to whoever loads the
  // score afterwards. An empty result then matches neither kind of file.
  std::FILE* f = path == "-" ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string bytes(n, '\0');
  bytes.resize(std::fread(bytes.data(), 1, n, f));
  std::fclose(f);
  return bytes;
}

bool LooksLikeModule(const std::string& path) {
  std::string s = Start(path, 4);
  // The literal is in two pieces because E is a hex digit and would otherwise be taken into the
  // \x7f escape.
  return s == "\x7f" "ELF" || s.rfind("MZ", 0) == 0;
}

bool LooksLikeScore(const std::string& path) {
  std::string s = Start(path, 256);
  size_t at = s.find_first_not_of(" \t\r\n");
  // A UTF-8 byte order mark is not whitespace, so the first search stops at it; the search is
  // repeated from byte 3, just past the mark.
  if (s.rfind("\xEF\xBB\xBF", 0) == 0) at = s.find_first_not_of(" \t\r\n", 3);
  return at != std::string::npos && s[at] == '{';
}

}  // namespace

bool LooksLikeScoreFile(const std::string& path) { return LooksLikeScore(path); }

void RefuseSwappedArguments(const std::string& plugin, const std::string& score) {
  // Both tests must hold, so a file that is unreadable or of neither kind raises nothing here.
  if (LooksLikeScore(plugin) && LooksLikeModule(score))
    throw UsageError("PLUGIN and SCORE are the wrong way round: " + plugin + " is a score and " + score +
                     " a plug-in module; give the module first: notavo-sim run " + score + " " + plugin + " ...");
}

CLI::Option* AddOutputOption(CLI::App* cmd, const std::string& name, std::string& path, const std::string& what) {
  return cmd->add_option(name, path, what + " ('-': standard output)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // An empty path means "no output wanted" to OutputFile, so an empty name let through
            // here would silently write nothing.
            return text.empty() ? std::string("give a file name, or '-' for standard output") : std::string();
          },
          "FILE"))
      ->type_name("FILE");
}

namespace {

std::FILE* report = nullptr;
std::vector<std::string> programArguments;

}  // namespace

const std::vector<std::string>& ProgramArguments() { return programArguments; }
// With argc 0 there is no program name to skip, and the list stays empty.
void SetProgramArguments(int argc, char** argv) { programArguments.assign(argv + (argc > 0), argv + argc); }

std::FILE* ReportStream() { return report ? report : stdout; }
void SendReportToStderr() { report = stderr; }

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(ReportStream(), format, args);
  va_end(args);
}

// Fills a table where d[i][j] is the cost of turning the first i letters of one word into the
// first j of the other. For "shwo" and "show" the last two letters are a swap, so d[4][4] is
// d[2][2] + 1 = 1. On a tie the earlier candidate wins.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  // Edits between two words, a swap of two neighbours counting as one.
  auto distance = [](const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      for (size_t j = 1; j <= b.size(); ++j) {
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
    return d[a.size()][b.size()];
  };
  std::string best;
  size_t bestDistance = 0;
  for (const std::string& c : candidates) {
    size_t d = distance(word, c);
    if (best.empty() || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  // Two edits are allowed up to 8 letters, then a third of the length: a word of 9 letters may be
  // 3 edits away.
  size_t allowed = std::max<size_t>(2, word.size() / 3);
  return !best.empty() && bestDistance <= allowed ? best : std::string();
}

std::string Plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

CLI::Validator NumberFrom(double min, double max, const std::string& what, bool whole) {
  auto shown = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  std::string range = "give a " + std::string(whole ? "whole " : "") + "number of " + what + " from " + shown(min) +
                      " to " + shown(max);
  // The lambda captures by value because the validator is called after this function has returned.
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        // The whole text must be consumed, so "5s" fails, and v == v is false only for NaN, which
        // would otherwise pass both range comparisons.
        bool number = !text.empty() && end == text.c_str() + text.size() && v == v;
        if (!number) return text + " is not a number: " + range;
        if (v < min || v > max) return text + " is out of range: " + range;
        if (whole && v != static_cast<double>(static_cast<long long>(v))) return text + " is not a whole number: " + range;
        return std::string();
      },
      shown(min) + "-" + shown(max));
}
