// The keys of the score file's objects: the field table's score names for a
// record's kind and the section's own keys, in the section's order; and a
// score that gives every score name of the table, loaded and written again
// whole, with nothing left to "hostRecords".
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "cell_records.h"
#include "expression_records.h"
#include "record_kinds.h"
#include "records.h"
#include "score.h"
#include "score_fields.h"
#include "staves.h"

namespace {

namespace rec = simhost::rec;
namespace sf = simhost::score_fields;
using json = nlohmann::json;
using Strings = std::vector<std::string>;

TEST(ScoreKeys, AreTheTablesScoreNamesAndTheSectionsOwnInTheSectionsOrder) {
  const rec::KindDef& measure = rec::KindOf(rec::kMeasureTag);
  // The table's order: show full names (offset 8), right barline (10), page break (16).
  EXPECT_EQ(sf::Keys(measure, nullptr), (Strings{"showFullNames", "barline", "pageBreak"}));
  EXPECT_EQ(sf::Keys(measure, nullptr, {"measure", sf::Named("barline"), sf::kTableKeys, "timeSignature"}),
            (Strings{"measure", "barline", "showFullNames", "pageBreak", "timeSignature"}));
  // Without kTableKeys the names not placed come last.
  EXPECT_EQ(sf::Keys(measure, nullptr, {"measure", sf::Named("pageBreak")}),
            (Strings{"measure", "pageBreak", "showFullNames", "barline"}));
  // A group is one key of the record's object; within it, its own keys.
  const rec::KindDef& articulation = rec::KindOf(rec::kArticulationDefTag);
  EXPECT_EQ(sf::Keys(articulation, nullptr), (Strings{"main", "flags", "flipped", "symbolFlags"}));
  EXPECT_EQ(sf::Keys(articulation, "flipped"), (Strings{"character", "font", "size", "effects"}));
  EXPECT_EQ(sf::Keys(rec::KindOf(rec::kCategoryTag), nullptr), (Strings{"number", "values"}));
  // Text fields are keys too.
  EXPECT_EQ(sf::Keys(rec::KindOf(rec::kTextExpressionDefTag), nullptr),
            (Strings{"rehearsalMarkStyle", "categoryValues", "category", "description"}));
}

TEST(ScoreKeys, ASectionThatMisnamesAKeyIsAFaultOfTheSection) {
  const rec::KindDef& measure = rec::KindOf(rec::kMeasureTag);
  struct {
    const char* what;
    std::initializer_list<sf::Key> order;
  } cases[] = {
      {"a table name the table does not give", {sf::Named("rightBarline")}},
      {"a key of its own the table gives", {"barline"}},
      {"a key twice", {"measure", "measure"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(sf::Keys(measure, nullptr, c.order), std::logic_error);
  }
}

// Every score name of the field table, each with a value other than the one
// the writer leaves out.
constexpr const char* kEveryScoreName = R"json({
  "staves": [{"instrument": 1, "name": "Flute", "transposition": {"interval": -1, "alteration": -2}},
             {"instrument": 2}],
  "measures": {"count": 8, "settings": [{"measure": 5, "barline": 3, "showFullNames": true, "pageBreak": true}]},
  "pageFormat": {"score": {"firstSystemLeftMargin": 180, "otherSystemsLeftMargin": 60}},
  "systems": [{"firstMeasure": 1, "leftMargin": 180}, {"firstMeasure": 5, "leftMargin": 72}],
  "pages": [{"firstSystem": 1}, {"firstSystem": 2}],
  "staffLists": [{"list": 1, "kind": "otDC", "staves": [1, 2]}],
  "measureNumbers": [{"firstMeasure": 2, "lastMeasure": 6, "startNumber": 3, "startCharacter": "a", "base": 26,
                      "countFromOne": false, "doubleUp": true, "noZero": true, "useScoreInfoForParts": true,
                      "prefix": "m.", "suffix": ")", "id": 7}],
  "midiExpressions": [{"staff": 2, "measure": 3, "position": 1024}],
  "categories": [{"number": 1, "values": [1, 2, 3, 4, 5, 6]}],
  "expressionDefinitions": [{"number": 1, "text": "Allegro", "description": "fast", "category": 1,
                             "rehearsalMarkStyle": 2, "categoryValues": [7, 8, 9, 10, 11, 12]}],
  "expressions": [{"measure": 2, "definition": 1, "staff": 1, "staffList": 1}],
  "articulations": [{"number": 1, "main": {"character": 46, "font": 1, "size": 12, "effects": 2},
                     "flipped": {"character": 47, "font": 3, "size": 14, "effects": 4},
                     "flags": 8, "symbolFlags": 2}]
})json";

// The object of kEveryScoreName that holds a record of each kind the score
// file names fields of.
const std::map<uint32_t, std::string> kObjectOfKind = {
    {rec::kStaffTag, "/staves/0"},
    {rec::kMeasureTag, "/measures/settings/0"},
    {rec::kPageFormatTag, "/pageFormat/score"},
    {rec::kStaffSystemTag, "/systems/1"},
    {rec::kPageTag, "/pages/1"},
    {rec::kMeasureNumberRegionTag, "/measureNumbers/0"},
    {rec::kMidiExpressionTag, "/midiExpressions/0"},
    {rec::kCategoryTag, "/categories/0"},
    {rec::kTextExpressionDefTag, "/expressionDefinitions/0"},
    {rec::kExpressionTag, "/expressions/0"},
    {rec::kArticulationDefTag, "/articulations/0"},
};

// A score name given to a field is read by the loader and written by the
// writer: the score above gives every one, and comes back whole.
TEST(ScoreKeys, EveryScoreNameOfTheTableIsReadAndWritten) {
  const json given = json::parse(kEveryScoreName);
  for (const rec::KindDef& kind : rec::AllKinds()) {
    for (const rec::FieldDef& f : kind.fields) {
      if (!f.scoreName) continue;
      SCOPED_TRACE(std::string(kind.name) + ": " + f.scoreName);
      auto object = kObjectOfKind.find(kind.tag);
      ASSERT_NE(object, kObjectOfKind.end()) << "the score above holds no " << kind.name;
      EXPECT_TRUE(given.contains(json::json_pointer(object->second + "/" + f.scoreName)))
          << "the score above does not give " << object->second << "/" << f.scoreName;
    }
  }
  simhost::Document doc;
  simhost::ScoreInfo info;
  std::string error;
  ASSERT_TRUE(simhost::LoadScoreText(kEveryScoreName, "every.json", doc, info, error)) << error;
  std::string text;
  ASSERT_TRUE(simhost::WriteScoreText(doc, info, text, error)) << error;
  const json written = json::parse(text);
  EXPECT_FALSE(written.contains("hostRecords")) << text;
  EXPECT_EQ(written, given) << text;
}

}  // namespace
