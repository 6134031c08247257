// The limits of score files and of the host's layout: every size the format
// allows lays out right, and a hostile file (too deep, too large, never
// ending) is refused with the usual message instead of taking the loader down.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "records.h"
#include "score.h"
#include "simhost.h"

namespace {

namespace rec = simhost::rec;
using simhost::Document;
using simhost::Ids;
using simhost::ScoreInfo;

std::string LaidOutScore(int count, int perSystem) {
  return R"({"staves": [{"instrument": 1}], "measures": {"count": )" + std::to_string(count) +
         R"(}, "systems": {"measuresPerSystem": )" + std::to_string(perSystem) + "}}";
}

std::vector<rec::StaffSystem> Systems(const Document& doc) {
  std::vector<rec::StaffSystem> out;
  for (const Ids& ids : doc.records.AllOf(rec::kStaffSystemTag))
    out.push_back(rec::DecodeStaffSystem(*doc.records.Find(rec::kStaffSystemTag, ids)));
  return out;
}

struct LayoutSize {
  int count;
  int perSystem;
};

void PrintTo(const LayoutSize& c, std::ostream* os) { *os << c.count << " measures, " << c.perSystem << " a system"; }

class LayoutAtEverySize : public testing::TestWithParam<LayoutSize> {};

// Systems cover the measures one run after the other, up to the last measure
// and no further; the stop of a system that ends at measure 32767 is 32768,
// which the record's 16-bit field holds as -32768.
TEST_P(LayoutAtEverySize, SystemsCoverTheMeasuresOnceAndTheResultLoadsAgain) {
  const LayoutSize c = GetParam();
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(simhost::LoadScoreText(LaidOutScore(c.count, c.perSystem), "score.json", doc, info, error)) << error;

  std::vector<rec::StaffSystem> systems = Systems(doc);
  const size_t expected = static_cast<size_t>((c.count + c.perSystem - 1) / c.perSystem);
  ASSERT_EQ(systems.size(), expected);
  for (size_t i = 0; i < systems.size(); ++i) {
    const int first = 1 + static_cast<int>(i) * c.perSystem;
    const int stop = std::min(first + c.perSystem, c.count + 1);
    ASSERT_EQ(systems[i].firstMeasure, first) << "system " << i + 1;
    ASSERT_EQ(systems[i].stopMeasure, static_cast<int16_t>(stop)) << "system " << i + 1;
  }
  EXPECT_EQ(doc.records.Count(rec::kPageTag), (expected + 3) / 4);

  // What the host laid out is a score of its own.
  std::string text = simhost::WriteScoreText(doc, info);
  Document again;
  ScoreInfo againInfo;
  ASSERT_TRUE(simhost::LoadScoreText(text, "out.json", again, againInfo, error)) << error;
  EXPECT_EQ(Systems(again).size(), expected);
  EXPECT_EQ(simhost::WriteScoreText(again, againInfo), text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutAtEverySize,
                         testing::Values(LayoutSize{1, 1}, LayoutSize{5, 4}, LayoutSize{32767, 4},
                                         LayoutSize{32767, 3}, LayoutSize{32767, 1}, LayoutSize{32767, 32767},
                                         LayoutSize{32766, 4}, LayoutSize{32764, 4}),
                         PrintedCaseName());

// An update of the host's layout on a full-size score changes nothing more.
TEST(LayoutAtTheTop, UpdatingALaidOutScoreOfMeasure32767KeepsItsSystems) {
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(simhost::LoadScoreText(LaidOutScore(32767, 4), "score.json", doc, info, error)) << error;
  std::string before = simhost::WriteScoreText(doc, info);
  simhost::SimHost host;
  host.Doc() = doc;
  host.NX_UpdateLayout(1, 0, 0x0F000200);
  EXPECT_EQ(simhost::WriteScoreText(host.Doc(), info), before);
}

std::string Nested(int depth, const std::string& inner = "4") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

struct LimitCase {
  const char* name;
  std::string text;
  std::string message;  // what the error must end with
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ScoreLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(ScoreLimits, AreRefusedWithThePlaceAndWhatIsWrong) {
  const LimitCase& c = GetParam();
  Document doc;
  ScoreInfo info;
  std::string error;
  EXPECT_FALSE(simhost::LoadScoreText(c.text, "score.json", doc, info, error));
  EXPECT_EQ(error, c.message);
}

const std::string kDeep = "lists and objects are nested more than 32 deep, the most a score file may nest them";

INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreLimits,
    testing::Values(
        // The message for a wrong value once printed the whole value: 50,000
        // nested lists took the loader's stack.
        LimitCase{"deep_known_field",
                  R"({"staves": [{"instrument": 1}], "measures": {"count": )" + Nested(50000) + "}}",
                  "score.json: line 1, column 85: " + kDeep},
        LimitCase{"deep_unknown_field", "{\n \"x\": " + Nested(40) + "}", "score.json: line 2, column 38: " + kDeep},
        LimitCase{"brackets_in_texts_do_not_count",
                  R"({"title": ")" + std::string(100, '[') + R"(\"", "staves": 1})",
                  R"(score.json: /staves: must be a list [...], not 1)"},
        LimitCase{"too_large", std::string(simhost::kMaxScoreFileBytes + 1, ' '),
                  "score.json: byte 16777217: the file is larger than 16777216 bytes, the most a score file may "
                  "hold"}),
                         PrintedCaseName());

// Within the limits the nesting reaches the usual message, bounded.
TEST(ScoreLimitsMessage, AWrongValueNestedToTheLimitIsShownCut) {
  Document doc;
  ScoreInfo info;
  std::string error;
  std::string text = R"({"staves": [{"instrument": 1}], "measures": {"count": )" +
                     Nested(simhost::kMaxScoreNesting - 2, '"' + std::string(100000, 'x') + '"') + "}}";
  ASSERT_FALSE(simhost::LoadScoreText(text, "score.json", doc, info, error));
  EXPECT_EQ(error, "score.json: /measures/count: must be a whole number from 1 to 32767, not " + std::string(30, '[') +
                       "\"xxxxxx...");
}

TEST(ScoreLimitsFile, ADeviceThatNeverEndsIsReadNoFurtherThanTheLimit) {
  Document doc;
  ScoreInfo info;
  std::string error;
  EXPECT_FALSE(simhost::LoadScoreFile("/dev/zero", doc, info, error));
  EXPECT_EQ(error, "/dev/zero: byte 16777217: the file is larger than 16777216 bytes, the most a score file may hold");
}

}  // namespace
