// The MIDI expressions of one cell in a score file: each takes the next inci
// of its cell, a 16-bit identifier, so a cell holds 65536 of them and a file
// with one more is refused rather than having it replace the first.
#include <gtest/gtest.h>

#include <string>

#include "cell_records.h"
#include "score.h"
#include "simhost.h"

namespace {

namespace rec = simhost::rec;
using simhost::Document;
using simhost::ScoreInfo;

// `count` MIDI expressions on staff 1 in measure 2, at positions 0, 1, ...;
// one more on staff 1 in measure 1 after them.
std::string ScoreWithExpressions(int count) {
  std::string text = R"({"staves": [{"instrument": 1}], "measures": {"count": 2},
    "systems": {"measuresPerSystem": 2}, "midiExpressions": [)";
  for (int i = 0; i < count; ++i)
    text += R"({"staff": 1, "measure": 2, "position": )" + std::to_string(i) + "},";
  text += R"({"staff": 1, "measure": 1, "position": 7}]})";
  return text;
}

TEST(ScoreCellIncis, ACellHoldsAnExpressionForEveryInci) {
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(simhost::LoadScoreText(ScoreWithExpressions(65536), "full.json", doc, info, error)) << error;
  const simhost::Bytes* first = doc.records.Find(rec::kMidiExpressionTag, rec::CellIds(1, 2, 0));
  const simhost::Bytes* last = doc.records.Find(rec::kMidiExpressionTag, rec::CellIds(1, 2, 65535));
  ASSERT_TRUE(first && last);
  EXPECT_EQ(rec::DecodeMidiExpression(*first).position, 0);
  EXPECT_EQ(rec::DecodeMidiExpression(*last).position, 65535);
  // Another cell counts its own incis.
  const simhost::Bytes* other = doc.records.Find(rec::kMidiExpressionTag, rec::CellIds(1, 1, 0));
  ASSERT_TRUE(other);
  EXPECT_EQ(rec::DecodeMidiExpression(*other).position, 7);
}

TEST(ScoreCellIncis, OneExpressionMoreThanTheIncisIsRefused) {
  Document doc;
  ScoreInfo info;
  std::string error;
  EXPECT_FALSE(simhost::LoadScoreText(ScoreWithExpressions(65537), "over.json", doc, info, error));
  EXPECT_EQ(error, "over.json: /midiExpressions/65536: staff 1, measure 2 already holds 65536 MIDI expressions, "
                   "the most a cell can hold");
  EXPECT_TRUE(doc.records.AllOf(rec::kMidiExpressionTag).empty());
}

}  // namespace
