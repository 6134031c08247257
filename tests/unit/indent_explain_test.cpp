// The words notavo-sim gives for an indent command's margin, against the
// measures the command's test reads: both commands, indented and not, a
// measure the score lacks, and a host without the full-names setting.
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "explain.h"

namespace {

using indentexplain::ExplainMargin;
using indentexplain::MeasureFacts;

struct ExplainCase {
  const char* name;
  int firstMeasure;
  bool indented;
  bool fullNamesMode;
  bool hostHasFullNames;
  const char* text;
  int cause;
};

// Printed by name, so that no padding byte is read.
void PrintTo(const ExplainCase& c, std::ostream* os) { *os << c.name; }

// Measure 48 ends with a final barline, measure 33 shows full names; the
// score has measures 1 to 60.
std::optional<MeasureFacts> Facts(int measure) {
  if (measure < 1 || measure > 60) return std::nullopt;
  return MeasureFacts{measure == 48, measure == 33};
}

class ExplainTest : public testing::TestWithParam<ExplainCase> {};

TEST_P(ExplainTest, NamesTheMeasureTheTestRead) {
  const ExplainCase& c = GetParam();
  indentexplain::Explanation e = ExplainMargin(c.firstMeasure, c.indented, c.fullNamesMode, c.hostHasFullNames, Facts);
  EXPECT_EQ(e.text, c.text);
  EXPECT_EQ(e.causeMeasure, c.cause);
}

const ExplainCase kCases[] = {
    {"FirstMeasure", 1, true, false, true, "first measure", 0},
    {"FirstMeasureUnindented", 1, false, false, true, "", 0},
    {"FinalBarline", 49, true, false, true, "final barline in measure 48", 48},
    {"NoFinalBarline", 25, false, false, true, "no final barline in measure 24", 0},
    {"IndentedWithoutCause", 25, true, false, true, "", 0},
    {"FinalBarlineButUnindented", 49, false, false, true, "", 0},
    {"MeasureBeforeMissing", 62, false, false, true, "no final barline in measure 61", 0},
    {"FullNames", 33, true, true, true, "full names in measure 33", 33},
    {"NoFullNames", 34, false, true, true, "no full names in measure 34", 0},
    {"FullNamesOnOldHost", 33, false, true, false, "this host version has no full-names setting", 0},
    {"FullNamesModeIgnoresBarline", 49, true, true, true, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Margins, ExplainTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExplainCase>& info) { return std::string(info.param.name); });

}  // namespace
