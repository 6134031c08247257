// The importer's readings where a plain reading misleads: a mark printed in
// several parts, positions across changes of divisions, transpositions and
// keys that change inside a part or a measure, files without divisions,
// modes and compound signatures the host holds, the page format of engraved
// scores; and the faults a file is refused for with its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "loaded.h"
#include "musicxml.h"
#include "source.h"

namespace {

using json = nlohmann::json;
using namespace musicxml_test;

// ---------------------------------------------------------------------------
// Readings: a value of the loaded document, by JSON pointer.
struct Reading {
  const char* name;
  const char* file;
  const char* pointer;
  const char* expected;
};

const Reading kReadings[] = {
    // One "A" over each part is one mark; a "B" at another place is another,
    // and so is a "D" a part prints twice.
    {"MarkInEveryPartIsOneMark", "marks-in-parts.musicxml", "/expressions",
     R"([{"measure": 1, "definition": 1, "staff": 1}, {"measure": 1, "definition": 2, "staff": 3},
         {"measure": 2, "definition": 3, "staff": 1, "position": 2048},
         {"measure": 2, "definition": 3, "staff": 3, "position": 1024},
         {"measure": 3, "definition": 4, "staff": 1}, {"measure": 3, "definition": 4, "staff": 1}])"},
    // Each stretch of a measure counted in its own divisions (1, then 4, then
    // 3), the <offset> in the divisions in force, a <backup> to the start.
    {"PositionsAcrossDivisions", "divisions-change.musicxml", "/expressions",
     R"([{"measure": 1, "definition": 1, "staff": 1, "position": 1024},
         {"measure": 1, "definition": 2, "staff": 1, "position": 2048},
         {"measure": 1, "definition": 3, "staff": 1, "position": 3072},
         {"measure": 1, "definition": 4, "staff": 1},
         {"measure": 2, "definition": 5, "staff": 1, "position": 1024}])"},
    {"DivisionsCarriedIntoTheNextMeasure", "divisions-change.musicxml", "/entries/1",
     R"({"staff": 1, "measure": 2, "layer": 1, "duration": 4096})"},
    // B flat clarinet, then A clarinet from measure 2: written C is A major
    // there; the keys of measure 3 and 4 are the last ones of the measure.
    {"KeysThroughTheTranspositionInForce", "keys-and-transpositions.musicxml", "/keySignatures",
     R"([{"measure": 2, "key": "A major"}, {"measure": 3, "key": "B major"}, {"measure": 4, "key": "a minor"}])"},
    {"StavesKeepTheFirstTransposition", "keys-and-transpositions.musicxml", "/staves/0/transposition",
     R"({"interval": -1, "alteration": -2})"},
    // No <divisions> anywhere: a division is a quarter note.
    {"NoDivisionsCountsQuarters", "no-divisions.musicxml", "/entries",
     R"([{"staff": 1, "measure": 1, "layer": 1, "duration": 4096},
         {"staff": 2, "measure": 1, "layer": 1, "duration": 4096}])"},
    {"NoDivisionsPlacesDirections", "no-divisions.musicxml", "/expressions/0/position", "2048"},
    // 3+2/8 and 2/8+2+3/8 are the host's 5/8 and 7/8; 3/8+2/4, and beats
    // beyond the host's 32767 in all, are left out.
    {"CompoundSignaturesAsTheirSum", "compound-times.musicxml", "/measures/settings",
     R"([{"measure": 1, "timeSignature": "5/8"}, {"measure": 2, "timeSignature": "2/4"},
         {"measure": 3, "timeSignature": "7/8"}])"},
    // The five references XML declares and character references are read;
    // a public document type is no reason to refuse.
    {"DeclaredReferencesRead", "references.musicxml", "/staves/0/name", R"("Flûte & Piccolo")"},
    {"CharacterReferencesRead", "references.musicxml", "/expressionDefinitions/0/text",
     R"("<rit.> \"molto\" 'poco'\ra tempo")"},
    {"SignedDecimalWithoutFraction", "references.musicxml", "/expressions/0/position", "2048"},
};

class ReadingTest : public testing::TestWithParam<Reading> {};

TEST_P(ReadingTest, ReadsAsAMusicianExpects) {
  const Reading& c = GetParam();
  ExpectValue(std::string("read/") + c.file, c.pointer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadingTest, testing::ValuesIn(kReadings),
                         [](const testing::TestParamInfo<Reading>& i) { return std::string(i.param.name); });

// What a reading leaves out, or reads otherwise than written, is said once:
// every warning of the file, in order.
struct Warned {
  const char* file;
  std::vector<std::string> lines;
};

TEST(MusicXmlReadings, WarnOnceForWhatTheyLeaveOut) {
  const Warned kWarned[] = {
      // The mark printed in three parts is one mark and warns nothing; the
      // "B" at another place is the third mark, the flute's second "D" the
      // fifth.
      {"marks-in-parts.musicxml",
       {"measure 2: the rehearsal mark \"B\" is shown by the host as \"C\", which letters its marks in order",
        "measure 3: the rehearsal mark \"D\" is shown by the host as \"E\", which letters its marks in order"}},
      {"keys-and-transpositions.musicxml",
       {"measure 2: part \"P1\": the transposition changes; its staves keep their first one, and the keys from here "
        "on are taken to concert pitch through the new one",
        "measure 3: the key changes inside the measure; the last, B major, is read as the measure's; left out: "
        "E major, D major",
        "measure 4: the key changes inside the measure; the last, a minor, is read as the measure's; left out: the "
        "key before the change"}},
      {"no-divisions.musicxml",
       {"measure 1: the file gives no <divisions>; its durations are read as one division to a quarter note"}},
      {"compound-times.musicxml",
       {"measure 4: a time signature the host cannot hold (3/8+2/4); left out",
        "measure 5: a time signature the host cannot hold (30000+2767/8+1/8); left out"}},
      {"divisions-change.musicxml", {}},
      {"references.musicxml", {}},
  };
  for (const Warned& w : kWarned) {
    SCOPED_TRACE(w.file);
    EXPECT_EQ(Load(std::string("read/") + w.file).warnings, w.lines);
  }
}

// The writer's view of a mark printed in several parts: one expression, the
// first part's node, and the other parts' beside it.
TEST(MusicXmlReadings, AMarkInSeveralPartsKeepsEachPartsNode) {
  Loaded l = Load("read/marks-in-parts.musicxml");
  ASSERT_TRUE(l.source);
  const std::vector<musicxml::ExpressionNode>& first = l.source->expressions.at(0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(std::string(first[0].directionType.first_child().child_value()), "A");
  ASSERT_EQ(first[0].copies.size(), 2u);
  for (pugi::xml_node copy : first[0].copies) EXPECT_EQ(std::string(copy.first_child().child_value()), "A");
  EXPECT_NE(first[0].copies[0].parent().parent().parent().attribute("id").value(),
            first[0].copies[1].parent().parent().parent().attribute("id").value());
  EXPECT_TRUE(first[1].copies.empty());
  const std::vector<musicxml::ExpressionNode>& second = l.source->expressions.at(1);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].copies.size(), 1u);  // the viola's B, at the same place as the flute's
  EXPECT_TRUE(second[1].copies.empty());   // the cello's, a quarter earlier
  const std::vector<musicxml::ExpressionNode>& third = l.source->expressions.at(2);
  ASSERT_EQ(third.size(), 2u);            // the flute's two
  EXPECT_EQ(third[0].copies.size(), 1u);  // the viola's beside the first
  EXPECT_TRUE(third[1].copies.empty());
}

// ---------------------------------------------------------------------------
// Refused, with the place of the fault.
struct Refusal {
  const char* file;
  const char* message;  // what the error says after "FILE: "
};

TEST(MusicXmlReadings, RefuseWhatWouldBeMisreadWithItsPlace) {
  const Refusal kRefusals[] = {
      {"hexadecimal.musicxml", "line 7, column 128: <duration> must be a decimal number, not \"0x10\""},
      {"exponent.musicxml", "line 7, column 135: <offset> must be a decimal number, not \"1e3\""},
      {"undeclared-entity.musicxml",
       "line 7, column 116: the reference \"&ndash;\" names no entity the file may use (entities are not expanded)"},
      {"entity-in-attribute.musicxml", "line 7, column 6: the reference \"&one;\" names no entity"},
      {"bare-ampersand.musicxml", "line 7, column 124: the reference \"&\" names no entity"},
      {"attribute-list.musicxml",
       "line 2, column 11: the document type declares attribute lists, whose defaults would change the document"},
      {"backup-past-start.musicxml",
       "line 7, column 193: part \"P1\", measure 1: the <backup> goes back 0.5 quarter notes past the measure's start"},
  };
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.file);
    std::string bytes, error;
    ASSERT_TRUE(musicxml::ReadFileBytes(Fixture(std::string("read/refused/") + r.file), bytes, error)) << error;
    musicxml::Import out;
    musicxml::SourcePtr source;
    EXPECT_FALSE(musicxml::ImportBytes(bytes, r.file, out, &source, error));
    EXPECT_EQ(error.rfind(std::string(r.file) + ": " + r.message, 0), 0u) << error;
    EXPECT_FALSE(source);
  }
}

// ---------------------------------------------------------------------------
// The page format of an engraved score: each system on a measure of its own,
// margins in tenths at 2 host units a tenth.
struct PageCase {
  const char* name;
  std::optional<double> defaults;             // <defaults>' left margin
  std::vector<std::optional<double>> own;     // each system's own, from the first
  std::optional<std::pair<int, int>> format;  // first-system, other-systems margin; none: no page format
};

std::string Engraved(const PageCase& c) {
  std::string s =
      "<score-partwise version=\"4.0\"><defaults><scaling><millimeters>7.05556</millimeters>"
      "<tenths>40</tenths></scaling>";
  auto margins = [](double tenths) {
    return "<system-layout><system-margins><left-margin>" + std::to_string(tenths) +
           "</left-margin><right-margin>0</right-margin></system-margins></system-layout>";
  };
  if (c.defaults) s += margins(*c.defaults);
  s += "</defaults><part-list><score-part id=\"P1\"><part-name>Voice</part-name></score-part></part-list><part "
       "id=\"P1\">";
  for (size_t m = 0; m < c.own.size(); ++m) {
    s += "<measure number=\"" + std::to_string(m + 1) + "\"><print" + (m ? " new-system=\"yes\"" : "") + ">";
    if (c.own[m]) s += margins(*c.own[m]);
    s += std::string("</print>") + (m ? "" : "<attributes><divisions>1</divisions></attributes>") +
         "<note><rest/><duration>1</duration></note></measure>";
  }
  return s + "</part></score-partwise>";
}

const PageCase kPageCases[] = {
    // A song whose systems all sit at 78 tenths, the defaults saying 0.
    {"AllSystemsOwnMargins", 0, {100, 78, 78, 78, 78, 78, 78, 78}, {{200, 156}}},
    {"AllSystemsOwnWithoutDefaults", std::nullopt, {78, 78, 78}, {{156, 156}}},
    {"DefaultsOnly", 40, {std::nullopt, std::nullopt, std::nullopt}, {{80, 80}}},
    {"FirstSystemOnly", std::nullopt, {50, std::nullopt, std::nullopt}, {{100, 0}}},
    {"MixedMostOwn", 40, {std::nullopt, 60, std::nullopt, 60, 60, std::nullopt}, {{80, 120}}},
    {"MixedMostDefaults", 40, {70, 70, std::nullopt, std::nullopt}, {{140, 80}}},
    {"TieGoesToTheDefaults", 40, {70, 60, 50}, {{140, 80}}},
    {"TieWithTheDefaultsGoesToThem", 40, {70, 60, std::nullopt}, {{140, 80}}},
    {"TieWithoutDefaultsGoesToTheFirstGiven", std::nullopt, {10, 70, 60, 60, 70}, {{20, 140}}},
    {"NoMarginAnywhere", std::nullopt, {std::nullopt, std::nullopt}, std::nullopt},
};

class PageFormatTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageFormatTest, IsWhereTheEngraverPutTheSystems) {
  const PageCase& c = GetParam();
  Loaded l = LoadBytes(Engraved(c), "engraved.musicxml");
  if (!c.format) {
    EXPECT_FALSE(l.score.contains("pageFormat")) << l.score.dump(1);
    return;
  }
  EXPECT_EQ(l.score["pageFormat"],
            json::parse("{\"score\": {\"firstSystemLeftMargin\": " + std::to_string(c.format->first) +
                        ", \"otherSystemsLeftMargin\": " + std::to_string(c.format->second) + "}}"));
}

INSTANTIATE_TEST_SUITE_P(Margins, PageFormatTest, testing::ValuesIn(kPageCases),
                         [](const testing::TestParamInfo<PageCase>& i) { return std::string(i.param.name); });

}  // namespace
