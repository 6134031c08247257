/*
 * Takes one script from its file to the message boxes. RunScriptCommand reads the header and text,
 * wraps them in a ScriptEdit and hands that to NCUndoBlock::Execute; the edit's own Execute runs
 * the Lua session and leaves the outcome in public fields, from which the report and the boxes are
 * then made.
 */
#include "script_runner.h"

#include <cstdio>

#include "lua_session.h"
#include "ncstring.h"
#include "ncui.h"

namespace ntvscript {
namespace {

// The header is looked for in this many first bytes.
constexpr size_t kHeaderBytes = 4096;
// The information box shows at most this much of the print lines.
constexpr size_t kMaxPrintedText = 16384;

// Holds its inputs by reference, so the text, header, chunk name and selection must outlive the
// edit.
class ScriptEdit : public __NCUndoBlockHandler {
 public:
  ScriptEdit(const std::string& text, const ScriptHeader& header, const std::string& chunk, const EREGION& selection)
      : text_(text), header_(header), chunk_(chunk), selection_(selection) {}
  bool Execute() override {
    ran = true;
    ntvlua::Session session(header_.limits);
    session.SetSelection(selection_);
    ntvlua::ChunkOutcome outcome = session.Run(text_, chunk_);
    for (const std::string& line : session.Printed()) {
      // Tested before a line is added, so the last line goes in whole: 16383 characters plus a
      // line of 100 and its newline end at 16484.
      if (printed.size() >= kMaxPrintedText) break;
      printed += line;
      printed += '\n';
    }
    error = outcome.error;
    return outcome.ok;
  }
  bool ran = false;
  std::string error;
  std::string printed;

 private:
  const std::string& text_;
  const ScriptHeader& header_;
  const std::string& chunk_;
  const EREGION& selection_;
};

}  // namespace

ScriptHeader ReadHeaderOf(const Script& script) {
  std::string start;
  if (std::FILE* f = std::fopen(script.path.c_str(), "rb")) {
    start.resize(kHeaderBytes);
    start.resize(std::fread(start.data(), 1, start.size(), f));
    std::fclose(f);
  }
  return ReadHeader(start, script.file);
}

RunReport RunScriptCommand(const Script& script, const EREGION& selection) {
  RunReport report;
  try {
    std::string text, error;
    // Read ahead of the full text so that the error box has a caption even when ReadScript fails.
    ScriptHeader header = ReadHeaderOf(script);
    if (!ReadScript(script, text, error)) {
      report.error = error;
    } else {
      // Parsed again from the whole text, since a header may run past the first 4096 bytes.
      header = ReadHeader(text, script.file);
      // Messages name the file as the user finds it: Scripts/indent.lua.
      const std::string chunk = "@Scripts/" + script.file;
      ScriptEdit edit(text, header, chunk, selection);
      NCString title;
      title.SetCString(header.name.c_str());
      report.kept = NCUndoBlock::Execute(&edit, &title);
      report.ran = edit.ran;
      report.printed = edit.printed;
      // The ran flag tells an edit that never began from a script that failed inside one.
      if (!edit.ran)
        report.error = "The host did not open an edit for the script; nothing was changed.";
      else if (!report.kept)
        report.error = edit.error.empty() ? std::string("The script's edit was cancelled.")
                                          : edit.error + "\n\nThe script's changes were undone.";
    }
    if (!report.error.empty()) NCUI::AlertError(report.error.c_str(), header.name.c_str());
    if (!report.printed.empty()) NCUI::AlertInfo(report.printed.c_str(), header.name.c_str());
  } catch (...) {
    // Nothing reaches the host: the shell would catch it too.
  }
  return report;
}

}  // namespace ntvscript
