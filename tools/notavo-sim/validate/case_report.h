// The report a validate-case child writes and its parent reads: one line per
// event, "WORD TEXT", each word declared once below and written and read
// through this table alone.
#ifndef NOTAVO_SIM_CASE_REPORT_H
#define NOTAVO_SIM_CASE_REPORT_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ReportWord {
  kStep,      // step NAME: the entry point about to be called
  kFail,      // fail KIND TEXT: a fault of the module (KIND is one word: stack, text, ...)
  kWarn,      // warn KIND TEXT: something a developer should look at; not a failure
  kNote,      // note TEXT: what the module answered or wrote
  kCommands,  // commands I J ...: the command indexes the module registered
  kSkip,      // skip TEXT: the case does not apply to this module
  kRecord,    // record TEXT: a record the command created, changed or deleted
  kError,     // error TEXT: the case itself could not run (a score that does not load)
  kCrash,     // crash SIGNAL: a crash signal arrived (natively; the child then ends by it)
  kAbort,     // abort: the module ended the process through abort()
  kDone,      // done: the case ran to its end
};

struct ReportWordText {
  ReportWord word;
  const char* text;
};
// "crash" and "abort" are written by the crash handlers of ReportCrashesTo
// (child_process.h), which may call nothing but write(2).
inline constexpr ReportWordText kReportWords[] = {
    {ReportWord::kStep, "step"},   {ReportWord::kFail, "fail"},     {ReportWord::kWarn, "warn"},
    {ReportWord::kNote, "note"},   {ReportWord::kCommands, "commands"}, {ReportWord::kSkip, "skip"},
    {ReportWord::kRecord, "record"}, {ReportWord::kError, "error"}, {ReportWord::kCrash, "crash"},
    {ReportWord::kAbort, "abort"}, {ReportWord::kDone, "done"},
};
constexpr bool ReportWordsInOrder() {
  size_t i = 0;
  for (const ReportWordText& w : kReportWords)
    if (static_cast<size_t>(w.word) != i++) return false;
  return i == static_cast<size_t>(ReportWord::kDone) + 1;
}
static_assert(ReportWordsInOrder(), "kReportWords holds every ReportWord once, in the enum's order");

constexpr const char* ReportWordName(ReportWord word) { return kReportWords[static_cast<size_t>(word)].text; }
// The word a line starts with; nothing for a word not in the table.
std::optional<ReportWord> ParseReportWord(std::string_view text);
// "WORD TEXT" (just "WORD" when the text is empty), one line: line breaks in
// the text become spaces.
std::string ReportLine(ReportWord word, const std::string& text);

// One finding of a case: "fail" or "warn", its kind and its words.
struct Finding {
  std::string verdict, kind, text;
};

// What a child's report says, as the parent reads it.
struct CaseReport {
  std::string step;  // the last entry point the child entered
  std::vector<Finding> findings;
  std::vector<std::string> notes, records;
  std::vector<uint32_t> commands;
  std::string skip, error, crash;
  bool done = false, aborted = false;
  // Lines whose word is not in the table, kept as they came.
  std::vector<std::string> unknown;
};
// Reads a report; the module's texts in it come out printable (other bytes
// as '?').
CaseReport ReadCaseReport(std::istream& in);

#endif  // NOTAVO_SIM_CASE_REPORT_H
