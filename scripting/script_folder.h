// The scripts a ScriptCommands module offers: the Scripts folder beside the
// module, its *.lua files in name order, and each file's header.
//
//   -- name: Indent Systems After Final Barlines     the menu text (else the file name)
//   -- group: Indent System                          the menu group (else "Scripts")
//   -- description: ...                              the command's description
//   -- instructions: 500000000                       the instruction limit, raised
//   -- memory: 128                                   the memory limit in MiB, raised
//
// The header is the run of comment lines the file starts with.
#ifndef NOTAVO_SCRIPTING_SCRIPT_FOLDER_H
#define NOTAVO_SCRIPTING_SCRIPT_FOLDER_H

#include <cstddef>
#include <string>
#include <vector>

#include "lua_session.h"

namespace ntvscript {

// Scripts past this many are not registered: the host asks for 64 commands
// at most, and the module refuses the next index so that the list ends.
constexpr size_t kMaxScripts = 63;
// A script file larger than this is refused unread.
constexpr size_t kMaxScriptBytes = size_t{1} << 20;
// Entries of the folder looked at in all.
constexpr size_t kMaxFolderEntries = 10000;

struct ScriptHeader {
  std::string name;
  std::string group = "Scripts";
  std::string description;
  std::string menuPath;
  ntvlua::Limits limits;
};

struct Script {
  std::string path;  // the file
  std::string file;  // its name in the folder ("indent.lua")
};

// The Scripts folder beside the loaded module file; "" when the module's
// own path is not known.
std::string ScriptsFolder();
// The folder's *.lua files, in name order, at most kMaxScripts.
std::vector<Script> ListScripts(const std::string& folder);
// Reads a script: false, with the reason, for a file that cannot be read,
// that is larger than kMaxScriptBytes or that is not UTF-8 text.
bool ReadScript(const Script& script, std::string& text, std::string& error);
// The header of a script's text; the menu texts default to the file name.
ScriptHeader ReadHeader(const std::string& text, const std::string& file);

}  // namespace ntvscript

#endif  // NOTAVO_SCRIPTING_SCRIPT_FOLDER_H
