// The score file's marking sections: what they put into a document (read
// back through the framework's classes), what a malformed section is told,
// and that writing a document and loading it again keeps its markings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "expression_records.h"
#include "host_fixture.h"
#include "ncarticulation.h"
#include "ncexpression.h"
#include "records.h"
#include "score.h"
#include "score_sections.h"
#include "text_helpers.h"

namespace {

using ::testing::HasSubstr;

namespace rec = simhost::rec;
using simhost::Bytes;
using simhost::Document;
using simhost::Ids;
using simhost::ScoreInfo;

// `sections` is spliced in right after the closing brace of "systems", so it has to begin with a
// comma, or be empty, for the text to stay valid JSON. The staves carry instruments 1 and 2, and
// those are the numbers a section's "staff" must use; the defaults give 8 measures in two systems.
std::string Score(const std::string& sections, int measures = 8, int perSystem = 4) {
  return R"({"staves": [{"instrument": 1, "name": "Flute"}, {"instrument": 2, "name": "Oboe"}],
             "measures": {"count": )" +
         std::to_string(measures) + R"(}, "systems": {"measuresPerSystem": )" + std::to_string(perSystem) + "}" +
         sections + "}";
}

// Starts with a comma because Score() appends it to an object already begun. The entries cover
// different cases: the definition numbers skip from 2 to 5, measure 1 has expressions on both
// staves, measure 8 has one with no definition, and the position 70000 does not fit in 16 bits.
const char* kMarkings = R"(,
  "categories": [{"number": 1, "values": [1, 2, 3, 4, 5, 6]}, {"number": 2}],
  "expressionDefinitions": [
    {"number": 1, "text": "^fontTxt(Times New Roman,4096)^size(14)Allegro", "description": "Allegro", "category": 1},
    {"number": 2, "text": "^fontMus(Maestro,4096)f", "category": 2},
    {"number": 5, "text": "", "rehearsalMarkStyle": 1, "categoryValues": [0, 0, 0, 0, 0, -9]}
  ],
  "expressions": [
    {"measure": 1, "definition": 1, "staff": 1},
    {"measure": 1, "definition": 2, "staff": 2, "staffList": 3, "position": 2048},
    {"measure": 5, "definition": 5, "staff": 1, "position": -1},
    {"measure": 8, "notText": true, "staff": 2, "position": 70000}
  ],
  "articulations": [{"number": 1, "main": {"character": 46, "font": 2, "size": 24}, "flags": 8},
                    {"number": 2, "flipped": {"character": 62, "effects": 1}, "symbolFlags": 2}]
)";

// Loads go into the document that HostTest supplies through doc(), which is why the framework
// classes in these tests can read the records without being handed a document.
class ScoreExpressionsTest : public HostTest {
 protected:
  // Hands back the loader's result and message unchecked, for tests that expect a refusal. The
  // name "score.json" becomes the prefix of each message compared below.
  bool Load(const std::string& text, std::string& error) {
    return simhost::LoadScoreText(text, "score.json", doc(), info, error);
  }
  // ASSERT_TRUE works only in a function returning void, so this is separate from Load. A failure
  // here leaves this helper, not the test that called it.
  void MustLoad(const std::string& text) {
    std::string error;
    ASSERT_TRUE(Load(text, error)) << error;
  }
  // Filled by Load and passed to WriteScoreText later, so a test that writes the document must
  // have loaded it through this fixture first.
  ScoreInfo info;
};

// What the sections put in, read through the framework.
TEST_F(ScoreExpressionsTest, SectionsAreReadBackByTheFramework) {
  MustLoad(Score(kMarkings));
  NCTextExpressionDef def;
  ASSERT_TRUE(def.Load(1));
  // CreateTextString hands over a new string that the caller must delete, hence the unique_ptr;
  // GetDescription below fills a string the caller already has.
  std::unique_ptr<NCString> text(def.CreateTextString());
  EXPECT_EQ(BytesOf(*text), "^fontTxt(Times New Roman,4096)^size(14)Allegro");
  NCString description;
  def.GetDescription(&description);
  EXPECT_EQ(BytesOf(description), "Allegro");
  EXPECT_EQ(def.GetCategoryNumber(), 1);
  ASSERT_TRUE(def.Load(5));
  NCString mark;
  // Definition 5 has rehearsal mark style 1, which counts in letters. The 28th mark is 26 + 2:
  // after Z the letters are doubled, so 27 is AA and 28 is BB, not AB.
  ASSERT_TRUE(def.MakeRehearsalMark(28, &mark));
  EXPECT_EQ(BytesOf(mark), "BB");

  NCCategoryDef category;
  ASSERT_TRUE(category.Load(1));
  EXPECT_EQ(category.GetCategoryNumber(), 1);
  // The expected 6 is the last of the six values given for category 1, so a list that was cut
  // short or reversed on its way into the record would fail here.
  EXPECT_EQ(category._GetValue(96), 6);

  NCExpressions expressions;
  // NCCell takes the measure first and then the staff: this is measure 1, staff 1, and `oboe`
  // below is measure 1, staff 2.
  NCCell cell(1, 1);
  expressions.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_NONE);
  ASSERT_EQ(expressions.GetCount(), 1);
  NCCell oboe(1, 2);
  // The same collection is loaded again. A count of 1 shows both that the earlier contents were
  // replaced and that the other staff's expression in measure 1 was left out.
  expressions.LoadAllInCell(&oboe, NCStaffListElement::STAFFLIST_NONE);
  ASSERT_EQ(expressions.GetCount(), 1);
  // The second ID is the inci, counted per measure and not per staff. This expression is the only
  // one in its cell but the second in measure 1, after the flute's at inci 0, so its inci is 1.
  EXPECT_EQ(expressions.GetItemAt(0)->GetSecondID(), 1);
  EXPECT_EQ(expressions.GetItemAt(0)->GetPosition(), 2048);
  EXPECT_EQ(expressions.GetItemAt(0)->GetStaffListNumber(), 3);
  NCCell five(5, 1), eight(8, 2);
  expressions.LoadAllInCell(&five, NCStaffListElement::STAFFLIST_NONE);
  EXPECT_EQ(expressions.GetItemAt(0)->GetPosition(), -1);
  expressions.LoadAllInCell(&eight, NCStaffListElement::STAFFLIST_NONE);
  EXPECT_FALSE(expressions.GetItemAt(0)->IsTextExpression());
  // 70000 is above 65535, so a position kept in only 16 bits would come back as 4464.
  EXPECT_EQ(expressions.GetItemAt(0)->GetPosition(), 70000);

  // Measures holding expressions are marked.
  for (uint16_t m = 1; m <= 8; ++m) {
    SCOPED_TRACE(m);
    // `m` is a uint16_t so that it can stand in the braces of Ids without a narrowing conversion.
    // The record is dereferenced unchecked, which relies on the loader making one for each of the
    // 8 measures.
    rec::Measure me = rec::DecodeMeasure(*doc().records.Find(rec::kMeasureTag, Ids{m}));
    EXPECT_EQ((me.measureFlags & rec::kMeExpression) != 0, m == 1 || m == 5 || m == 8);
  }

  NCArticulationDef articulation;
  ASSERT_TRUE(articulation.Load(1));
  EXPECT_EQ(articulation.GetMainSymbolCharacter(), 46);
  EXPECT_TRUE(articulation.IsMainSymbolFont("Courier New"));
  // Side 2 is what the framework reads out of the "flags": 8 given for articulation 1.
  EXPECT_EQ(articulation.GetAutoPosSide(), 2);
  ASSERT_TRUE(articulation.Load(2));
  EXPECT_EQ(articulation.GetFlippedSymbolCharacter(), 62);
  EXPECT_TRUE(articulation.IsMainSymbolFont(""));
}

TEST_F(ScoreExpressionsTest, WritingAndLoadingAgainKeepsTheMarkings) {
  MustLoad(Score(kMarkings));
  std::string written = simhost::WriteScoreText(doc(), info);
  Document again;
  ScoreInfo againInfo;
  std::string error;
  // The written text goes into a separate document, so records left from the first load cannot
  // hide something the writer omitted.
  ASSERT_TRUE(simhost::LoadScoreText(written, "out.json", again, againInfo, error)) << error << "\n" << written;
  for (uint32_t tag : {rec::kCategoryTag, rec::kTextExpressionDefTag, rec::kExpressionTag, rec::kArticulationDefTag}) {
    SCOPED_TRACE(simhost::TagText(tag));
    // Compares the lists of IDs first. Being an ASSERT, it also guarantees that each Find on
    // `again` in the loop below has a record to return.
    ASSERT_EQ(again.records.AllOf(tag), doc().records.AllOf(tag));
    for (const Ids& ids : doc().records.AllOf(tag)) {
      // Definitions are compared field by field, with their texts looked up through each
      // document's own blocks. The other three kinds are compared as whole records, so any
      // differing byte fails.
      if (tag == rec::kTextExpressionDefTag) {
        // The text block numbers may differ; the texts and the rest may not.
        rec::TextExpressionDef a = rec::DecodeTextExpressionDef(*doc().records.Find(tag, ids));
        rec::TextExpressionDef b = rec::DecodeTextExpressionDef(*again.records.Find(tag, ids));
        EXPECT_EQ(simhost::score_expressions::DefinitionText(again, ids.id1),
                  simhost::score_expressions::DefinitionText(doc(), ids.id1));
        EXPECT_EQ(a.description, b.description);
        EXPECT_EQ(a.categoryWord, b.categoryWord);
        EXPECT_EQ(a.rehearsalStyle, b.rehearsalStyle);
        EXPECT_EQ(a.categoryValues, b.categoryValues);
      } else {
        EXPECT_EQ(*again.records.Find(tag, ids), *doc().records.Find(tag, ids));
      }
    }
  }
  // Writing the reloaded document must give the same text again, which also covers what the loop
  // does not compare, such as staves, measures and the contents of `againInfo`.
  EXPECT_EQ(simhost::WriteScoreText(again, againInfo), written);
}

// A definition, assignment and articulation written by a plug-in are kept
// by the next write.
TEST_F(ScoreExpressionsTest, WhatAPlugInCreatesIsWrittenToo) {
  MustLoad(Score(kMarkings));
  NCTextExpressionDef def;
  auto text = MakeString("rit.");
  // The order matters: the text block is saved first so that the definition can refer to it, then
  // SaveNew gives the definition its number, and only then can the expression be assigned to it.
  ASSERT_TRUE(def.SaveNewTextBlock(text.get()));
  ASSERT_TRUE(def.SaveNew());
  NCExpression e;
  ASSERT_TRUE(e.AssignTextExpressionDef(&def));
  NCCell cell(3, 2);
  ASSERT_TRUE(e.SaveNewToCell(&cell));
  std::string written = simhost::WriteScoreText(doc(), info);
  // The new number is 6, one past the highest in kMarkings (5); the gap at 3 and 4 is not filled.
  // The closing brace in the expected text shows that fields left at their defaults, such as the
  // category, are not written.
  EXPECT_THAT(written, HasSubstr(R"({"number": 6, "text": "rit."})"));
  // Position and staff list were not set, so the object ends right after "staff".
  EXPECT_THAT(written, HasSubstr(R"({"measure": 3, "definition": 6, "staff": 2})"));
}

// `sections` goes to Score() and so begins with a comma. `message` is the expected error without
// the "score.json: " prefix, which the test adds.
struct FaultCase {
  const char* sections;
  const char* message;
};

// Adds WithParamInterface instead of deriving from TestWithParam, because the fixture already has
// testing::Test as a base and must not get a second one.
class ScoreExpressionsFaultTest : public ScoreExpressionsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ScoreExpressionsFaultTest, MalformedSectionIsRefusedWithItsPlace) {
  const FaultCase& c = GetParam();
  std::string error;
  EXPECT_FALSE(Load(Score(c.sections), error));
  // The whole message is compared, so its path into the JSON and its wording are both fixed by
  // these cases.
  EXPECT_EQ(error, std::string("score.json: ") + c.message);
  EXPECT_EQ(doc().records.Size(), 0u);  // nothing of a refused file reaches the document
}

// Limits are tried just outside the range: 9 with 8 measures, 256 for a byte, 65536 for 16 bits.
// Definition 32768 is reported as out of range although no definitions are given, so the range is
// checked before the lookup. Test names are made from the messages, and gtest needs them to be
// distinct, so a new case needs a message that gives a new name.
INSTANTIATE_TEST_SUITE_P(
    Sections, ScoreExpressionsFaultTest,
    ::testing::Values(
        FaultCase{R"(, "categories": [{"number": 0}])",
                  "/categories/0/number: must be a whole number from 1 to 16383, not 0"},
        FaultCase{R"(, "categories": [{"number": 3}, {"number": 3}])",
                  "/categories/1/number: category 3 is already at /categories/0"},
        FaultCase{R"(, "categories": [{"number": 3, "values": [1, 2]}])",
                  "/categories/0/values: must be a list of 6 whole numbers, not [1,2]"},
        FaultCase{R"(, "expressionDefinitions": [{"number": 1}])",
                  "/expressionDefinitions/0: the field \"text\" is missing"},
        FaultCase{R"(, "expressionDefinitions": [{"number": 1, "text": "a", "category": 4}])",
                  "/expressionDefinitions/0/category: there is no category 4 in /categories"},
        FaultCase{R"(, "expressionDefinitions": [{"number": 1, "text": "a", "rehearsalMarkStyle": 7}])",
                  "/expressionDefinitions/0/rehearsalMarkStyle: must be a whole number from 0 to 6, not 7"},
        FaultCase{R"(, "expressionDefinitions": [{"number": 32768, "text": "a"}])",
                  "/expressionDefinitions/0/number: must be a whole number from 1 to 32767, not 32768"},
        FaultCase{R"(, "expressions": [{"measure": 1, "definition": 1, "staff": 1}])",
                  "/expressions/0/definition: there is no definition 1 in /expressionDefinitions"},
        FaultCase{R"(, "expressionDefinitions": [{"number": 1, "text": "a"}],
                      "expressions": [{"measure": 9, "definition": 1, "staff": 1}])",
                  "/expressions/0/measure: must be a whole number from 1 to 8, not 9"},
        FaultCase{R"(, "expressionDefinitions": [{"number": 1, "text": "a"}],
                      "expressions": [{"measure": 1, "definition": 1, "staff": 3}])",
                  "/expressions/0/staff: there is no staff with instrument 3 in /staves"},
        FaultCase{R"(, "expressions": [{"measure": 1, "definition": 32768, "staff": 1}])",
                  "/expressions/0/definition: must be a whole number from 1 to 32767, not 32768"},
        FaultCase{R"(, "expressions": [{"measure": 1, "notText": true, "staff": 1, "staffList": 65536}])",
                  "/expressions/0/staffList: must be a whole number from 0 to 65535, not 65536"},
        FaultCase{R"(, "expressions": [{"measure": 1, "notText": true, "definition": 1, "staff": 1}])",
                  "/expressions/0/definition: an expression that is no text has no definition"},
        FaultCase{R"(, "expressions": [{"measure": 1, "notText": true, "staff": 1, "position": 2147483648}])",
                  "/expressions/0/position: must be a whole number from -2147483648 to 2147483647, not "
                  "2147483648"},
        FaultCase{R"(, "articulations": [{"number": 1, "main": {"character": 256}}])",
                  "/articulations/0/main/character: must be a whole number from 0 to 255, not 256"},
        FaultCase{R"(, "articulations": [{"number": 1, "main": {"glyph": 1}}])",
                  "/articulations/0/main/glyph: unknown field \"glyph\" (the fields here are \"character\", "
                  "\"font\", \"size\", \"effects\")"},
        FaultCase{R"(, "articulations": {"number": 1})",
                  "/articulations: must be a list [...], not {\"number\":1}"}),
                         [](const ::testing::TestParamInfo<FaultCase>& i) { return CaseName(i.param.message); });

// The top of the ranges: measure 32767, definition 32767, category 16383,
// positions at both ends of 32 bits.
TEST_F(ScoreExpressionsTest, NumbersAtTheTopOfTheirRanges) {
  // Both expressions are in the same cell and differ only in position. They take incis 0 and 1 in
  // the order given, so the largest position is expected first and the smallest second.
  MustLoad(Score(R"(,
    "categories": [{"number": 16383}],
    "expressionDefinitions": [{"number": 32767, "text": "top", "category": 16383}],
    "expressions": [{"measure": 32767, "definition": 32767, "staff": 2, "position": 2147483647},
                    {"measure": 32767, "definition": 32767, "staff": 2, "position": -2147483648}],
    "articulations": [{"number": 32767, "main": {"character": 255, "font": 255, "size": 255, "effects": 255},
                       "flags": 65535, "symbolFlags": 65535}])",
                 32767));
  NCExpressions expressions;
  NCCell cell(32767, 2);
  expressions.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_NONE);
  ASSERT_EQ(expressions.GetCount(), 2);
  EXPECT_EQ(expressions.GetItemAt(0)->GetPosition(), INT32_MAX);
  EXPECT_EQ(expressions.GetItemAt(1)->GetPosition(), INT32_MIN);
  // The definition is reached through the expression, not loaded by number, so this also shows
  // that the link to definition 32767 survives. The object returned belongs to the caller.
  std::unique_ptr<NCTextExpressionDef> def(expressions.GetItemAt(0)->CreateTextExpressionDef());
  EXPECT_EQ(def->GetCategoryNumber(), 16383);
  std::unique_ptr<NCString> text(def->CreateTextString());
  EXPECT_EQ(BytesOf(*text), "top");
  std::string written = simhost::WriteScoreText(doc(), info);
  EXPECT_THAT(written, HasSubstr(R"({"measure": 32767, "definition": 32767, "staff": 2, "position": -2147483648})"));
  Document again;
  ScoreInfo againInfo;
  std::string error;
  ASSERT_TRUE(simhost::LoadScoreText(written, "out.json", again, againInfo, error)) << error;
  // Whole records are compared here, so the articulation's 255s and 65535s are covered without
  // reading them one by one. `inci` is a uint16_t to avoid narrowing inside Ids.
  for (uint16_t inci : {0, 1})
    EXPECT_EQ(*again.records.Find(rec::kExpressionTag, Ids{32767, inci}),
              *doc().records.Find(rec::kExpressionTag, Ids{32767, inci}));
  EXPECT_EQ(*again.records.Find(rec::kArticulationDefTag, Ids{32767}),
            *doc().records.Find(rec::kArticulationDefTag, Ids{32767}));
}

// The expressions of a measure take its incis 0, 1, ... in the order given;
// the inci is a 16-bit identifier, so a measure holds 65536 of them and a
// file with one more is refused rather than having it replace the first.
std::string ScoreWithExpressionsInMeasure(int count) {
  std::string list;
  // The position repeats the index in the list, so a record found at some inci shows which entry
  // it came from: inci 65535 must hold position 65535.
  for (int i = 0; i < count; ++i)
    list += R"({"measure": 2, "definition": 1, "staff": 1, "position": )" + std::to_string(i) + "},";
  // The entry for measure 1 comes last, without a trailing comma. If incis were counted over the
  // whole file it would get inci `count`; counted per measure it gets 0.
  list += R"({"measure": 1, "definition": 1, "staff": 1, "position": 7})";
  // Two measures in one system are enough, and a single definition serves all the expressions.
  return Score(R"(, "expressionDefinitions": [{"number": 1, "text": "a"}], "expressions": [)" + list + "]", 2, 2);
}

TEST_F(ScoreExpressionsTest, AMeasureHoldsAnExpressionForEveryInci) {
  MustLoad(ScoreWithExpressionsInMeasure(65536));
  const Bytes* first = doc().records.Find(rec::kExpressionTag, Ids{2, 0});
  const Bytes* last = doc().records.Find(rec::kExpressionTag, Ids{2, 65535});
  ASSERT_TRUE(first && last);
  // Position 0 at inci 0 shows that the first expression was not overwritten by a later one whose
  // inci wrapped round to 0.
  EXPECT_EQ(rec::DecodeExpression(*first).Position(), 0);
  EXPECT_EQ(rec::DecodeExpression(*last).Position(), 65535);
  const Bytes* other = doc().records.Find(rec::kExpressionTag, Ids{1, 0});
  ASSERT_TRUE(other);
  EXPECT_EQ(rec::DecodeExpression(*other).Position(), 7);
}

TEST_F(ScoreExpressionsTest, OneExpressionMoreThanTheIncisOfAMeasureIsRefused) {
  std::string error;
  // Measure 2 gets entries 0 to 65536. The first 65536 use up the incis, so the error names index
  // 65536, the first entry without one.
  EXPECT_FALSE(Load(ScoreWithExpressionsInMeasure(65537), error));
  EXPECT_EQ(error, "score.json: /expressions/65536: measure 2 already holds 65536 expressions, the most a measure "
                   "can hold");
  // The 65536 expressions that did fit must not reach the document either.
  EXPECT_TRUE(doc().records.AllOf(rec::kExpressionTag).empty());
}

}  // namespace
