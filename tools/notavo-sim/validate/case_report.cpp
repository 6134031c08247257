/*
 * Turns case events into text lines and back, with the word table in the header serving both
 * directions. When a report is read, each line is made printable, split at its first space and
 * looked up; a known word decides which CaseReport field takes the rest, and other lines are kept
 * as unknown. A repeated step, skip, error or crash replaces the earlier one, while findings,
 * notes, records and commands add up in order.
 */
#include "case_report.h"

#include <sstream>

std::optional<ReportWord> ParseReportWord(std::string_view text) {
  for (const ReportWordText& w : kReportWords)
    if (text == w.text) return w.word;
  return std::nullopt;
}

std::string ReportLine(ReportWord word, const std::string& text) {
  std::string line = ReportWordName(word);
  if (!text.empty()) line += " " + text;
  // A line break left in the text would be read back as a second event.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

namespace {

// "KIND TEXT" of a fail or warn line.
Finding ReadFinding(const char* verdict, const std::string& rest) {
  // Without a space the whole rest becomes the kind and the text stays empty.
  size_t space = rest.find(' ');
  return {verdict, rest.substr(0, space), space == std::string::npos ? "" : rest.substr(space + 1)};
}

void ReadLine(ReportWord word, const std::string& rest, CaseReport& r) {
  switch (word) {
    case ReportWord::kStep: r.step = rest; break;
    case ReportWord::kFail:
    case ReportWord::kWarn: r.findings.push_back(ReadFinding(ReportWordName(word), rest)); break;
    case ReportWord::kNote: r.notes.push_back(rest); break;
    case ReportWord::kRecord: r.records.push_back(rest); break;
    case ReportWord::kCommands: {
      std::istringstream numbers(rest);
      // Stops at the first word that is no number: "0 1 x 2" gives 0 and 1.
      for (uint32_t i; numbers >> i;) r.commands.push_back(i);
      break;
    }
    case ReportWord::kSkip: r.skip = rest; break;
    case ReportWord::kError: r.error = rest; break;
    case ReportWord::kCrash: r.crash = rest; break;
    case ReportWord::kAbort: r.aborted = true; break;
    case ReportWord::kDone: r.done = true; break;
  }
}

}  // namespace

CaseReport ReadCaseReport(std::istream& in) {
  CaseReport r;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The report quotes the module (its texts, its exceptions' messages):
    // shown as printable characters, whatever bytes they were.
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    std::string first = line.substr(0, line.find(' '));
    std::string rest = line.size() > first.size() ? line.substr(first.size() + 1) : "";
    if (std::optional<ReportWord> word = ParseReportWord(first))
      ReadLine(*word, rest, r);
    else
      r.unknown.push_back(line);
  }
  return r;
}
