// The ScriptCommands module: one menu command per script of the Scripts
// folder beside the module. A command runs its script on the selection in
// one undoable edit titled by the script's name; a script that fails is
// cancelled whole and reported in one error box, and what it printed is
// shown in one information box at the end.
#include <cstdio>
#include <string>
#include <vector>

#include "module_shell.h"
#include "ncstring.h"
#include "ncui.h"
#include "script_folder.h"
#include "script_runner.h"

namespace {

// The table the shell reads, made anew from the folder at every entry
// point call; the texts live until the next call.
struct Listed {
  ntvscript::Script script;
  ntvscript::ScriptHeader header;
};
std::vector<Listed> listed;
std::vector<ntvshell::Command> commands;
ntvshell::CommandTable table{nullptr, 0, nullptr};

void RunListed(uint32_t commandIndex, EREGION* selection) {
  const size_t index = commandIndex & 0xFFFFu;
  if (index >= listed.size()) return;
  const EREGION empty{};
  ntvscript::RunScriptCommand(listed[index].script, selection ? *selection : empty);
}

}  // namespace

const ntvshell::CommandTable& ntvshell::ModuleCommands() {
  commands.clear();
  listed.clear();
  table = {nullptr, 0, nullptr};
  try {
    for (ntvscript::Script& s : ntvscript::ListScripts(ntvscript::ScriptsFolder()))
      listed.push_back({s, ntvscript::ReadHeaderOf(s)});
    for (const Listed& l : listed)
      commands.push_back({l.header.name.c_str(), l.header.description.c_str(), l.header.menuPath.c_str(), nullptr,
                          RunListed});
  } catch (...) {
    commands.clear();  // a folder that cannot be listed offers nothing
    listed.clear();
  }
  table = {commands.data(), static_cast<int16_t>(commands.size()), nullptr};
  return table;
}
