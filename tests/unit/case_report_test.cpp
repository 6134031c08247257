// The report a validate-case child writes and its parent reads: every word
// of the table is read back as itself, and a word the table does not hold
// is not taken for one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "case_report.h"

namespace {

// The loop runs over the table itself, so a word added to kReportWords is covered here without a
// change. ReportLine puts one space between word and text and no line end, which is why callers
// add their own.
TEST(CaseReport, EveryWordOfTheTableIsReadBackAsItself) {
  for (const ReportWordText& w : kReportWords) {
    SCOPED_TRACE(w.text);
    std::optional<ReportWord> read = ParseReportWord(w.text);
    // A fatal check, since the next line dereferences the optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, w.word);
    EXPECT_EQ(ReportLine(w.word, "x y"), std::string(w.text) + " x y");
  }
}

// The match takes the whole word exactly as spelled: a swapped letter, a capital, an added letter
// or colon and an empty word are each refused.
TEST(CaseReport, AWordNotInTheTableIsKeptApartAndChangesNothing) {
  for (const char* word : {"fial", "Done", "steps", "", "note:"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(ParseReportWord(word).has_value());
    std::istringstream in(std::string(word) + " boom\n");
    CaseReport r = ReadCaseReport(in);
    // The line is kept whole, not just its word; with the empty word the entry is " boom", its
    // leading space included.
    EXPECT_EQ(r.unknown, std::vector<std::string>{std::string(word) + " boom"});
    EXPECT_TRUE(r.findings.empty());
    EXPECT_FALSE(r.done);
  }
}

// Each line the child writes lands where the parent looks for it.
TEST(CaseReport, AReportWrittenThroughTheTableIsReadWhole) {
  std::string text;
  text += ReportLine(ReportWord::kStep, "NotavoExtensionInvoke") + "\n";
  // This line alone ends in "\r\n": the finding's text is expected below without the carriage
  // return, so the reader must drop it.
  text += ReportLine(ReportWord::kFail, "stack removed 4 bytes") + "\r\n";
  text += ReportLine(ReportWord::kWarn, "text fills its field") + "\n";
  // The line end inside the text has to become a space on the way. Written as it is, "(two lines)"
  // would start a line of its own and turn up in unknown, which must stay empty.
  text += ReportLine(ReportWord::kNote, "answered 1\n(two lines)") + "\n";
  text += ReportLine(ReportWord::kCommands, "0 1 7") + "\n";
  text += ReportLine(ReportWord::kRecord, "changed staff system 1") + "\n";
  text += ReportLine(ReportWord::kSkip, "command 3 is not registered") + "\n";
  text += ReportLine(ReportWord::kError, "the score does not load") + "\n";
  text += ReportLine(ReportWord::kCrash, "SIGSEGV") + "\n";
  text += ReportLine(ReportWord::kAbort, "") + "\n";
  text += ReportLine(ReportWord::kDone, "") + "\n";
  std::istringstream in(text);
  CaseReport r = ReadCaseReport(in);
  EXPECT_EQ(r.step, "NotavoExtensionInvoke");
  ASSERT_EQ(r.findings.size(), 2u);
  EXPECT_EQ(r.findings[0].verdict, "fail");
  // The first word after the verdict becomes the kind and the rest the text: "stack removed 4
  // bytes" splits into "stack" and "removed 4 bytes".
  EXPECT_EQ(r.findings[0].kind, "stack");
  EXPECT_EQ(r.findings[0].text, "removed 4 bytes");
  EXPECT_EQ(r.findings[1].verdict, "warn");
  EXPECT_EQ(r.notes, std::vector<std::string>{"answered 1 (two lines)"});
  EXPECT_EQ(r.commands, (std::vector<uint32_t>{0, 1, 7}));
  EXPECT_EQ(r.records, std::vector<std::string>{"changed staff system 1"});
  EXPECT_EQ(r.skip, "command 3 is not registered");
  EXPECT_EQ(r.error, "the score does not load");
  EXPECT_EQ(r.crash, "SIGSEGV");
  EXPECT_TRUE(r.aborted);
  EXPECT_TRUE(r.done);
  EXPECT_TRUE(r.unknown.empty());
}

}  // namespace
