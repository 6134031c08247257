// `notavo-sim menu PLUGIN`: what a host sees when it loads a plug-in module.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "le.h"
#include "module_loader.h"
#include "simhost.h"

uint32_t ParseVersionWord(const std::string& text) {
  try {
    size_t used = 0;
    unsigned long long v = std::stoull(text, &used, 0);
    if (!text.empty() && text[0] != '-' && used == text.size() && v <= 0xFFFFFFFFull)
      return static_cast<uint32_t>(v);
  } catch (const std::exception&) {
  }
  throw CLI::ValidationError("--host-version", "'" + text + "' is not a 32-bit version word (decimal or 0x...)");
}

std::string VersionWordText(uint32_t version) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", version);
  return text;
}

namespace {

// The most command indexes asked for; a host stops at the first refusal.
constexpr uint32_t kMaxCommands = 64;
// The host's registration record is larger than what the plug-in may write.
constexpr size_t kRecordBytes = 512;

struct TextField {
  std::string text;  // printable: other bytes shown as '?'
  bool terminated;   // a zero byte ends the text inside its field
};

// A text field of a registration record, read as a host reads it, but never
// past the end of the field.
TextField ReadField(const uint8_t* record, int offset) {
  TextField f{{}, false};
  for (int i = 0; i < registration::kTextField; ++i) {
    uint8_t c = le::Get8(record, offset + i);
    if (c == 0) {
      f.terminated = true;
      break;
    }
    f.text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return f;
}

struct Command {
  uint32_t index;
  TextField fields[3];  // name, description, menu path
};

const char* const kColumns[] = {"index", "name", "description", "menu path"};
const char* const kFieldNames[] = {"name", "description", "menu path"};

void PrintTable(const std::vector<Command>& commands) {
  std::vector<size_t> width;
  for (const char* c : kColumns) width.push_back(std::string(c).size());
  for (const Command& c : commands)
    for (int f = 0; f < 3; ++f) width[f + 1] = std::max(width[f + 1], c.fields[f].text.size());
  auto row = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      std::string cell = cells[i];
      if (i == 0)
        cell = std::string(width[0] - cell.size(), ' ') + cell;  // numbers to the right
      else if (i + 1 < cells.size())
        cell += std::string(width[i] - cell.size(), ' ');
      line += (i ? "  " : "") + cell;
    }
    std::printf("%s\n", line.c_str());
  };
  row({kColumns[0], kColumns[1], kColumns[2], kColumns[3]});
  row({std::string(width[0], '-'), std::string(width[1], '-'), std::string(width[2], '-'),
       std::string(width[3], '-')});
  for (const Command& c : commands)
    row({std::to_string(c.index), c.fields[0].text, c.fields[1].text, c.fields[2].text});
}

struct MenuOptions {
  std::string plugin;
  std::string hostVersion = VersionWordText(kCurrentHostVersion);
};

void RunMenu(const MenuOptions& options) {
  uint32_t hostVersion = ParseVersionWord(options.hostVersion);
  simhost::SimHost host;
  std::string error;
  std::unique_ptr<PluginModule> module = PluginModule::Load(options.plugin, &error);
  if (!module) throw CLI::RuntimeError(error, 1);

  uint32_t answer = module->Version(hostVersion);
  uint32_t flags = 0;
  uint32_t initResult = module->Init(0, &flags);
  std::vector<Command> commands;
  for (uint32_t index = 0; index < kMaxCommands; ++index) {
    std::vector<uint8_t> record(kRecordBytes, 0);
    if (!module->Enumerate(0, index, record.data())) break;
    Command c{index, {}};
    for (int f = 0; f < 3; ++f)
      c.fields[f] = ReadField(record.data(), registration::kName + f * registration::kTextField);
    commands.push_back(c);
  }
  uint32_t menuStatus = module->GetMenuStatus(0);

  std::printf("handshake:   host version %s, plug-in interface %s\n", VersionWordText(hostVersion).c_str(),
              VersionWordText(answer).c_str());
  std::printf("init:        answer %u, flags %s\n", initResult, VersionWordText(flags).c_str());
  std::printf("menu status: %u\n", menuStatus);
  std::printf("\n");
  PrintTable(commands);
  std::printf("\n%zu command%s registered\n", commands.size(), commands.size() == 1 ? "" : "s");
  std::fflush(stdout);
  for (const Command& c : commands)
    for (int f = 0; f < 3; ++f)
      if (!c.fields[f].terminated)
        std::fprintf(stderr, "notavo-sim: warning: command %u: the %s field has no terminating zero byte\n",
                     c.index, kFieldNames[f]);
  module->Terminate(0);
}

}  // namespace

void AddMenuCommand(CLI::App& app) {
  auto options = std::make_shared<MenuOptions>();
  auto* cmd = app.add_subcommand("menu", "Load a plug-in module and show the commands it registers");
  cmd->footer(
      "Loads the plug-in module, performs the handshake with the given host version and the\n"
      "initialisation, asks for command indexes 0, 1, ... until the module refuses one, and\n"
      "prints the handshake and the registered commands as a table.");
  cmd->add_option("PLUGIN", options->plugin, "The plug-in module (.so natively, .dll on Windows)")
      ->required()
      ->type_name("FILE");
  cmd->add_option("--host-version", options->hostVersion,
                  "Host version word for the handshake, decimal or 0x... (default " +
                      VersionWordText(kCurrentHostVersion) + ", a current host)")
      ->type_name("WORD");
  cmd->callback([options] { RunMenu(*options); });
}
