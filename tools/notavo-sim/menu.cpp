// `notavo-sim menu PLUGIN`: what a host sees when it loads a plug-in module.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "le.h"
#include "module_session.h"
#include "simhost.h"
#include "trace.h"

// Loads one plug-in module through a ModuleSession and reports what it answered and registered, as
// a table or as one JSON document. The command-line parser fills a MenuOptions, then RunMenu takes
// the session through handshake, enumeration, menu status and termination, in that order. The host
// version stays text until ParseVersionWord checks it, before the session is created, so a bad
// word ends the run as a UsageError first. Both output forms read the same command list, and
// traces are formatted only after termination.
uint32_t ParseVersionWord(const std::string& text) {
  // A bare "0x" is too short to count as hexadecimal; it goes through the decimal check, where the
  // x is refused.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  // Ten characters hold 0x with eight digits, or the largest decimal, 4294967295. The limit also
  // keeps stoull from overflowing, and the digit check keeps out the signs, spaces and trailing
  // text that stoull would accept.
  bool digits = !text.empty() && text.size() <= 10;
  for (size_t i = hex ? 2 : 0; digits && i < text.size(); ++i)
    digits = hex ? std::isxdigit(static_cast<unsigned char>(text[i])) != 0
                 : std::isdigit(static_cast<unsigned char>(text[i])) != 0;
  if (!digits)
    throw UsageError("--host-version " + text + ": not a 32-bit version word (hexadecimal, as 0x11000000)");
  unsigned long long v = std::stoull(text, nullptr, hex ? 16 : 10);
  // Only decimal input can get this far and fail, such as 4294967296: eight hexadecimal digits
  // cannot exceed 32 bits.
  if (v > 0xFFFFFFFFull)
    throw UsageError("--host-version " + text + ": more than 32 bits (a version word is at most 0xFFFFFFFF)");
  // Version words are written in hexadecimal: a bare decimal below the
  // smallest word with a major version (0x01000000) is the hexadecimal one
  // with its 0x forgotten, far more likely than a host of version 0.
  if (!hex && v < 0x01000000ull) {
    // Up to eight decimal digits also read as a hexadecimal word, so they can be suggested back.
    // 11000000 is below 16777216, so the message shows it as 0x00A7D8C0 and proposes 0x11000000.
    // Longer text, padded with zeros, gets the general example instead.
    bool hexDigits = text.size() <= 8;
    throw UsageError("--host-version " + text + ": a decimal number, which would be the version word " +
                     VersionWordText(static_cast<uint32_t>(v)) + "; version words are hexadecimal" +
                     (hexDigits ? ": did you mean 0x" + text + "?" : std::string(", as 0x11000000")));
  }
  return static_cast<uint32_t>(v);
}

// Pads to eight digits, so 0x prefixed output is always a form ParseVersionWord accepts; the
// default host version relies on this.
std::string VersionWordText(uint32_t version) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", version);
  return text;
}

namespace {

// Column 0 is the index, so text field f of Text() and kFieldNames stands in column f + 1.
const char* const kColumns[] = {"index", "name", "description", "menu path"};
const char* const kFieldNames[] = {"name", "description", "menu path"};

// The table fits this many columns: a text too long for its column is
// shortened and ends in kCut.
constexpr size_t kTableWidth = 100;
const std::string kCut = "...";

// At width 12 a longer text keeps 9 characters and gains the three dots. Below width 3 the dots
// alone would overrun the column; PrintTable does not narrow that far.
std::string Shorten(const std::string& text, size_t width) {
  if (text.size() <= width) return text;
  return text.substr(0, width > kCut.size() ? width - kCut.size() : 0) + kCut;
}

// Lets loops treat the three texts alike: 0 is the name, 1 the description, and anything else the
// menu path. The reference points into c.
const RegisteredText& Text(const RegisteredCommand& c, int field) {
  return field == 0 ? c.name : field == 1 ? c.description : c.menuPath;
}

// Prints the table; answers whether a text had to be shortened.
bool PrintTable(const std::vector<RegisteredCommand>& commands, bool wide) {
  std::vector<size_t> width;
  for (const char* c : kColumns) width.push_back(std::string(c).size());
  for (const RegisteredCommand& c : commands) {
    width[0] = std::max(width[0], std::to_string(c.index).size());
    for (int f = 0; f < 3; ++f) width[f + 1] = std::max(width[f + 1], Text(c, f).text.size());
  }
  // Counts the two spaces between columns too: widths 5, 20, 60 and 40 make 125 + 6 = 131.
  auto total = [&] {
    size_t n = 0;
    for (size_t w : width) n += w;
    return n + 2 * (width.size() - 1);
  };
  // Narrow the widest text column, one character at a time, down to the
  // width of its heading plus a few characters.
  bool cut = false;
  // With those widths, 31 characters must go: the 60 shrinks to 40, then the two widest columns
  // take turns, ending at 34 and 35 for a total of 100.
  while (!wide && total() > kTableWidth) {
    size_t widest = 1;
    for (size_t i = 2; i < width.size(); ++i)
      if (width[i] > width[widest]) widest = i;
    // Keeps the headings whole, the longest being "description" with 11 characters.
    if (width[widest] <= 12) break;
    --width[widest];
    cut = true;
  }
  auto row = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      // Shortening has to come before padding: the padding length is an unsigned subtraction,
      // which would wrap for a cell wider than its column. The last column gets no padding, so
      // lines carry no trailing fill.
      std::string cell = i == 0 ? cells[i] : Shorten(cells[i], width[i]);
      if (i == 0)
        cell = std::string(width[0] - cell.size(), ' ') + cell;  // numbers to the right
      else if (i + 1 < cells.size())
        cell += std::string(width[i] - cell.size(), ' ');
      line += (i ? "  " : "") + cell;
    }
    // The line is passed as an argument, not as the format, because module texts may contain
    // percent signs.
    Say("%s\n", line.c_str());
  };
  row({kColumns[0], kColumns[1], kColumns[2], kColumns[3]});
  row({std::string(width[0], '-'), std::string(width[1], '-'), std::string(width[2], '-'),
       std::string(width[3], '-')});
  for (const RegisteredCommand& c : commands)
    row({std::to_string(c.index), c.name.text, c.description.text, c.menuPath.text});
  return cut;
}

struct MenuOptions {
  std::string plugin;
  std::string hostVersion = VersionWordText(kCurrentHostVersion);
  bool wide = false;
  bool json = false;
  TraceOptions trace;
};

// With a 64-byte field, 63 characters plus the terminator fill it and 62 do not. RunMenu's warning
// uses the same test.
nlohmann::ordered_json TextJson(const RegisteredText& t) {
  return {{"text", t.text}, {"terminated", t.terminated},
          {"fillsField", t.text.size() + 1 >= static_cast<size_t>(registration::kTextField)}};
}

void RunMenu(const MenuOptions& options) {
  uint32_t hostVersion = ParseVersionWord(options.hostVersion);
  CallbackSet keep = TraceFilter(options.trace);
  OutputFile traceJson("--trace-json", options.trace.jsonPath);
  // Must precede the first Say, or report text would mix with the trace JSON on standard output.
  if (traceJson.toStdout()) SendReportToStderr();
  // Declared before the session that uses it, so it is destroyed after it.
  simhost::SimHost host;
  ModuleSession module(host, options.plugin);
  uint32_t answer = module.Handshake(hostVersion);
  uint32_t initResult = module.initAnswer(), flags = module.initFlags();
  // Held by reference and read again after Terminate, so the list has to survive termination.
  const std::vector<RegisteredCommand>& commands = module.Enumerate();
  uint32_t menuStatus = module.MenuStatus();
  if (options.json) {
    // Terminating before the trace is formatted lets the trace include calls made during
    // termination.
    module.Terminate();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const RegisteredCommand& c : commands)
      list.push_back({{"index", c.index},
                      {"name", TextJson(c.name)},
                      {"description", TextJson(c.description)},
                      {"menuPath", TextJson(c.menuPath)}});
    nlohmann::ordered_json j;
    j["hostVersion"] = VersionWordText(hostVersion);
    j["pluginInterface"] = VersionWordText(answer);
    j["init"] = {{"answer", initResult}, {"flags", VersionWordText(flags)}};
    j["menuStatus"] = menuStatus;
    j["commands"] = list;
    if (options.trace.text) {
      nlohmann::ordered_json lines = nlohmann::ordered_json::array();
      // Each non-empty line is parsed as a JSON document of its own; an empty one would make parse
      // throw.
      std::istringstream in(FormatTraceJson(host.trace, module.entries(), keep));
      for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::ordered_json::parse(line));
      j["trace"] = lines;
    }
    Say("%s\n", j.dump(2).c_str());
    std::fflush(ReportStream());
    traceJson.Write(FormatTraceJson(host.trace, module.entries(), keep));
    return;
  }

  Say("handshake:   host version %s; the module answered plug-in interface %s\n", VersionWordText(hostVersion).c_str(),
      VersionWordText(answer).c_str());
  Say("init:        answered %u; the module left the host's initialisation flags at %s\n", initResult,
      VersionWordText(flags).c_str());
  Say("menu status: answered %u to the host's menu-status query (what it means is the host's)\n", menuStatus);
  Say("\n");
  bool cut = PrintTable(commands, options.wide);
  Say("\n%s registered\n", Plural(static_cast<long long>(commands.size()), "command", "commands").c_str());
  if (cut) Say("(texts too long for 100 columns end in \"%s\"; --wide shows them whole)\n", kCut.c_str());
  module.Terminate();
  if (options.trace.text)
    Say("\nhost calls (%s):\n%s", Plural(static_cast<long long>(host.trace.size()), "call", "calls").c_str(),
        FormatTrace(host.trace, module.entries(), keep).c_str());
  // Flushed first so that the warnings on standard error follow the table.
  std::fflush(ReportStream());
  // The JSON branch has returned by now; it carries the same finding as fillsField.
  for (const RegisteredCommand& c : commands)
    for (int f = 0; f < 3; ++f)
      if (Text(c, f).text.size() + 1 >= static_cast<size_t>(registration::kTextField))
        std::fprintf(stderr,
                     "notavo-sim: warning: command %u: the %s fills its whole %d-byte field%s, so the module "
                     "probably cut it: \"%s\"\n",
                     c.index, kFieldNames[f], registration::kTextField,
                     Text(c, f).terminated ? "" : " and has no terminating zero byte", Text(c, f).text.c_str());
  traceJson.Write(FormatTraceJson(host.trace, module.entries(), keep));
}

}  // namespace

void AddMenuCommand(CLI::App& app) {
  // Shared with the callback below, because the parser writes into these members after this
  // function has returned.
  auto options = std::make_shared<MenuOptions>();
  auto* cmd = app.add_subcommand("menu", "Load a plug-in module and show the commands it registers");
  cmd->footer(
      "Loads the plug-in module, performs the handshake with the given host version and the\n"
      "initialisation, asks for command indexes 0, 1, ... until the module refuses one, and\n"
      "prints the handshake and the registered commands as a table, shortened to 100 columns.\n"
      "A text that fills its whole 64-byte field is reported on standard error: the module cut it.");
  AddPluginArgument(cmd, options->plugin);
  cmd->add_option("--host-version", options->hostVersion,
                  "Host version word for the handshake, hexadecimal as 0x... (default " +
                      VersionWordText(kCurrentHostVersion) + ", a current host)")
      ->type_name("WORD");
  cmd->add_flag("--wide", options->wide, "Show the registered texts whole, however wide the table gets");
  cmd->add_flag("--json", options->json,
                "Print the handshake and the registered commands (each text whole, with whether it fills its "
                "field) as one JSON document");
  AddTraceOptions(cmd, options->trace);
  cmd->callback([options] { RunMenu(*options); });
}
