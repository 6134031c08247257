#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "module_loader.h"
#include "simhost.h"

uint32_t ParseVersionWord(const std::string& text) {
  try {
    size_t used = 0;
    unsigned long long v = std::stoull(text, &used, 0);
    if (used == text.size() && v <= 0xFFFFFFFFull) return static_cast<uint32_t>(v);
  } catch (const std::exception&) {
  }
  throw CLI::ValidationError("--host-version", "'" + text + "' is not a 32-bit version word (decimal or 0x...)");
}

namespace {

std::string Field(const uint8_t* record, int offset) {
  const char* p = reinterpret_cast<const char*>(record + offset);
  size_t n = 0;
  while (n < registration::kTextField && p[n]) ++n;
  return std::string(p, n);
}

}  // namespace

void AddMenuCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("menu", "Show the commands a plug-in module registers");
  auto* plugin = new std::string;
  auto* version = new std::string("0x11000000");
  cmd->add_option("PLUGIN", *plugin, "The plug-in module (.so natively, .dll on Windows)")->required();
  cmd->add_option("--host-version", *version, "Host version word passed at the handshake (default 0x11000000)");
  cmd->callback([plugin, version] {
    uint32_t hostVersion = ParseVersionWord(*version);
    simhost::SimHost host;
    std::string error;
    auto module = PluginModule::Load(*plugin, &error);
    if (!module) throw CLI::RuntimeError("notavo-sim: " + error, 1);
    uint32_t answer = module->Version(hostVersion);
    uint32_t flags = 0;
    uint32_t initResult = module->Init(0, &flags);
    std::printf("handshake: host version 0x%08X, plug-in interface 0x%08X\n", hostVersion, answer);
    std::printf("init: %u, flags 0x%08X\n", initResult, flags);
    std::printf("%-5s  %-45s  %-64s  %s\n", "index", "name", "description", "menu path");
    for (uint32_t index = 0; index < 64; ++index) {
      std::vector<uint8_t> record(512, 0);
      if (!module->Enumerate(0, index, record.data())) break;
      std::printf("%-5u  %-45s  %-64s  %s\n", index, Field(record.data(), registration::kName).c_str(),
                  Field(record.data(), registration::kDescription).c_str(),
                  Field(record.data(), registration::kMenuPath).c_str());
    }
    module->Terminate(0);
  });
}
