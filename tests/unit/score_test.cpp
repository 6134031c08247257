// Score files: what a well-formed file puts into a document, what a malformed
// one is told, and that writing a document and loading it again keeps it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "le.h"
#include "records.h"
#include "score.h"
#include "simhost.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace rec = simhost::rec;
using simhost::Document;
using simhost::Ids;
using simhost::ScoreInfo;

// The tests hand JSON texts to the loader and read the result back from a Document's records and
// its ScoreInfo, decoding the records with the small helpers below. This text is the well-formed
// sample for three of them: one checks its values field by field, one writes and reloads it, and
// one looks at its line ends. Malformed texts sit in a table that drives a single parameterized
// test. Each test builds its own Document, so only constant texts and tables are shared and the
// tests can run in any order.
const char* kSmall = R"({
  "title": "Small",
  "staves": [{"instrument": 3, "name": "Flute", "abbreviation": "Fl."}, {"instrument": 7, "name": "Cello"}],
  "measures": {"count": 10, "settings": [
    {"measure": 4, "barline": "final"},
    {"measure": 5, "showFullNames": true, "timeSignature": "3/4"},
    {"measure": 7, "pageBreak": true, "timeSignature": "6/8", "barline": 2}
  ]},
  "systems": [{"firstMeasure": 1}, {"firstMeasure": 5, "leftMargin": 11}, {"firstMeasure": 7}],
  "pageFormat": {"score": {"firstSystemLeftMargin": 180, "otherSystemsLeftMargin": 60},
                 "parts": {"firstSystemLeftMargin": 90, "otherSystemsLeftMargin": 30}},
  "parts": [{"id": 1, "name": "Flute"}, {"id": 2, "name": "Cello"}],
  "selection": {"measures": "5-9", "slots": "2-2"}
})";

// Decodes the staff systems in the order AllOf lists them, and the tests index the result as
// system 1, 2, 3. Find is dereferenced unchecked because each id was just listed under the same
// tag.
std::vector<rec::StaffSystem> Systems(const Document& doc) {
  std::vector<rec::StaffSystem> out;
  for (const Ids& ids : doc.records.AllOf(rec::kStaffSystemTag))
    out.push_back(rec::DecodeStaffSystem(*doc.records.Find(rec::kStaffSystemTag, ids)));
  return out;
}

// Gives one number per page: the staff system that opens it, not a measure. In kSmall the second
// page yields 3, the system that begins at measure 7.
std::vector<int> PageFirsts(const Document& doc) {
  std::vector<int> out;
  for (const Ids& ids : doc.records.AllOf(rec::kPageTag))
    out.push_back(rec::DecodePage(*doc.records.Find(rec::kPageTag, ids)).firstSystem);
  return out;
}

// Measure records are keyed by the measure number counted from 1. The result of Find is
// dereferenced unchecked, so m must be a measure the document holds, 1 to 10 for kSmall.
rec::Measure MeasureAt(const Document& doc, uint16_t m) {
  return rec::DecodeMeasure(*doc.records.Find(rec::kMeasureTag, Ids{m}));
}

// "score.json" is only the name the messages carry; the text comes from memory. The malformed
// cases rely on exactly this name, since they expect each message to begin with it.
bool Load(const std::string& text, Document& doc, ScoreInfo& info, std::string& error) {
  return simhost::LoadScoreText(text, "score.json", doc, info, error);
}

TEST(ScoreFile, LoadsStavesMeasuresSystemsPagesFormatsPartsAndSelection) {
  Document doc;
  ScoreInfo info;
  std::string error;
  // Asserted rather than expected, because the lines below dereference records that exist only
  // after a successful load.
  ASSERT_TRUE(Load(kSmall, doc, info, error)) << error;

  EXPECT_EQ(info.title, "Small");
  // Staves are kept by instrument number in file order. The numbers 3 and 7 differ from the slots
  // 1 and 2, so a mix-up of the two would show here.
  EXPECT_EQ(doc.staffOrder, (std::vector<int16_t>{3, 7}));
  // The cello has no abbreviation and so gets no entry at all, not an empty one. The key is the
  // instrument number.
  EXPECT_EQ(info.abbreviations, (std::map<int, std::string>{{3, "Fl."}}));

  EXPECT_EQ(doc.records.Count(rec::kMeasureTag), 10u);
  // A barline may be given by name or by style number: "final" becomes kBarlineFinal, and the 2 of
  // measure 7 is taken as it is. Measure 3 has no setting and reads 0.
  EXPECT_EQ(MeasureAt(doc, 4).RightBarline(), rec::kBarlineFinal);
  EXPECT_EQ(MeasureAt(doc, 7).RightBarline(), 2);
  EXPECT_EQ(MeasureAt(doc, 3).RightBarline(), 0);
  EXPECT_TRUE(MeasureAt(doc, 5).ShowFullNames());
  EXPECT_FALSE(MeasureAt(doc, 4).ShowFullNames());
  EXPECT_TRUE(MeasureAt(doc, 7).PageBreak());
  // 4/4 until measure 5, 3/4 for 5 and 6, 6/8 from 7 on.
  for (auto [m, duration] : {std::pair{4, 4096}, {5, 3072}, {6, 3072}, {7, 3072}, {10, 3072}})
    EXPECT_EQ(doc.signatures.TimeAt(3, static_cast<int16_t>(m)).Duration(), duration) << "measure " << m;

  // Systems stop where the next starts; without a margin of its own a system
  // takes the current part's page format.
  std::vector<rec::StaffSystem> systems = Systems(doc);
  // The size is asserted first because the lines below index the vector.
  ASSERT_EQ(systems.size(), 3u);
  EXPECT_EQ(systems[0].firstMeasure, 1);
  // The stop measure is exclusive: system 1 holds measures 1 to 4 and stops at 5. By the same rule
  // the last system of this 10-measure score stops at 11, one past the end.
  EXPECT_EQ(systems[0].stopMeasure, 5);
  // With no "currentPart" the score itself is current, so the margins come from the "score" page
  // format: 180 for the first system.
  EXPECT_EQ(systems[0].leftMargin, 180);
  EXPECT_EQ(systems[1].leftMargin, 11);
  EXPECT_EQ(systems[2].firstMeasure, 7);
  EXPECT_EQ(systems[2].stopMeasure, 11);
  // System 3 opens the second page and still gets 60. The first-system margin belongs to the first
  // system of the document, not to the first one on a page.
  EXPECT_EQ(systems[2].leftMargin, 60);
  // Measure 7 starts a new page.
  EXPECT_EQ(PageFirsts(doc), (std::vector<int>{1, 3}));

  // Page formats are stored under two fixed ids, 0 for the score and 1 shared by the parts,
  // whatever ids the parts themselves have.
  rec::PageFormat score = rec::DecodePageFormat(*doc.records.Find(rec::kPageFormatTag, Ids{0}));
  rec::PageFormat parts = rec::DecodePageFormat(*doc.records.Find(rec::kPageFormatTag, Ids{1}));
  EXPECT_EQ(score.firstSystemLeft, 180);
  EXPECT_EQ(score.otherSystemsLeft, 60);
  EXPECT_EQ(parts.firstSystemLeft, 90);
  EXPECT_EQ(parts.otherSystemsLeft, 30);

  // Two parts are listed but three are held: the loader puts the score in front as part 0. That is
  // why the cello, second in the file, is at index 2.
  ASSERT_EQ(doc.parts.size(), 3u);
  EXPECT_EQ(doc.parts[0].id, 0);
  EXPECT_EQ(doc.parts[2].name, "Cello");
  EXPECT_EQ(doc.currentPart, 0);

  ASSERT_TRUE(doc.hasSelection);
  // The selection is read from its raw bytes at the eregion offsets. Unlike a system's stop
  // measure, the end measure is inclusive, so "5-9" ends at 9. Slots count staves from 1, which
  // makes slot 2 the cello.
  EXPECT_EQ(le::Get16(doc.selection.bytes, eregion::kStartMeasure), 5);
  EXPECT_EQ(le::Get16(doc.selection.bytes, eregion::kEndMeasure), 9);
  EXPECT_EQ(le::Get16(doc.selection.bytes, eregion::kStartSlot), 2);
  EXPECT_EQ(le::Get16(doc.selection.bytes, eregion::kEndSlot), 2);
  // The text names whole measures only, so the region runs from position 0 of the first measure to
  // the end-of-measure mark in the last.
  EXPECT_EQ(le::Get32(doc.selection.bytes, eregion::kStartPos), 0);
  EXPECT_EQ(le::Get32(doc.selection.bytes, eregion::kEndPos), eregion::kEndOfMeasure);
}

TEST(ScoreFile, MeasuresPerSystemAreLaidOutByTheHostWithPageBreaksAndSystemsPerPage) {
  const char* text = R"({
    "staves": [{"instrument": 1}],
    "measures": {"count": 18, "settings": [{"measure": 11, "pageBreak": true}]},
    "systems": {"measuresPerSystem": 4, "leftMargin": 5},
    "pages": {"systemsPerPage": 2},
    "pageFormat": {"parts": {"firstSystemLeftMargin": 90, "otherSystemsLeftMargin": 30}},
    "parts": [{"id": 4, "name": "Horn"}],
    "currentPart": 4
  })";
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(text, doc, info, error)) << error;
  // With four measures to a system, the 18 measures fall into 1-4, 5-8, 9-10, 11-14 and 15-18. The
  // break at 11 cuts the third system to two measures, and counting by four starts afresh from
  // there.
  std::vector<int> firsts, margins;
  for (const rec::StaffSystem& s : Systems(doc)) {
    firsts.push_back(s.firstMeasure);
    margins.push_back(s.leftMargin);
  }
  // The system before the page break ends early.
  EXPECT_EQ(firsts, (std::vector<int>{1, 5, 9, 11, 15}));
  // The margin given with "measuresPerSystem" goes to all five systems and wins over the 90 and 30
  // that the current part's page format would give.
  EXPECT_EQ(margins, (std::vector<int>{5, 5, 5, 5, 5}));
  // Two systems fit on a page, but system 4 starts at the page break. Page 2 therefore holds
  // system 3 alone, and page 3 holds systems 4 and 5.
  EXPECT_EQ(PageFirsts(doc), (std::vector<int>{1, 3, 4}));
  // The current part is kept as an id, not as an index into the parts: it is 4 although only one
  // part is listed.
  EXPECT_EQ(doc.currentPart, 4);
  EXPECT_FALSE(doc.hasSelection);
}

TEST(ScoreFile, WithoutALeftMarginTheHostsLayoutGivesThePageFormatOfTheCurrentPart) {
  const char* text = R"({
    "staves": [{"instrument": 1}],
    "measures": {"count": 9},
    "systems": {"measuresPerSystem": 3},
    "pageFormat": {"score": {"firstSystemLeftMargin": 180, "otherSystemsLeftMargin": 60},
                   "parts": {"firstSystemLeftMargin": 90, "otherSystemsLeftMargin": 30}},
    "parts": [{"id": 1, "name": "Horn"}],
    "currentPart": 1
  })";
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(text, doc, info, error)) << error;
  std::vector<int> margins;
  for (const rec::StaffSystem& s : Systems(doc)) margins.push_back(s.leftMargin);
  // Nine measures in threes make three systems. Part 1 is current, so they take the "parts"
  // margins, 90 for the first and 30 for the rest, and not the score's 180 and 60.
  EXPECT_EQ(margins, (std::vector<int>{90, 30, 30}));
}

// One refused text. The name becomes the test's name, and the message must contain every string in
// mustContain, in whatever order.
struct Malformed {
  const char* name;
  std::string text;
  std::vector<std::string> mustContain;
};
// gtest finds this by argument lookup and prints the case name on failure; without it, it would
// dump the bytes of the struct.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

// Splices JSON fragments into a score with two staves, without checking them. rest goes in
// straight after the systems, so it must begin with its own comma. The "1e400" case depends on the
// length of the text before the measures: 63 characters here and 10 of its own put the number at
// column 74, so rewording this text moves that column.
std::string Score(const std::string& measures, const std::string& systems, const std::string& rest = "") {
  return R"({"staves": [{"instrument": 1}, {"instrument": 2}], "measures": )" + measures + R"(, "systems": )" +
         systems + rest + "}";
}
// Together these give 12 measures in three systems, starting at 1, 5 and 9. Several cases count on
// that: measure 13 is out of range, page system 4 does not exist, and a break at measure 9
// concerns system 3. Both strings must stay above kMalformed, whose initializer uses them, because
// globals in one file are initialized in order.
const std::string kMeasures = R"({"count": 12})";
const std::string kSystems = R"({"measuresPerSystem": 4})";

// Places are paths into the JSON with list indexes from 0, while measures, systems and slots count
// from 1: "/pages/1/firstSystem" is the second page. A missing field is reported at the object
// that lacks it, which the colon pins down in "/measures: ". Texts that fail to parse have no path
// and give line and column instead; the trailing comma case points at the brace after the comma.
// Numbers are quoted as the file spells them, so 12.50 keeps its zero.
const std::vector<Malformed> kMalformed = {
    {"syntax error", "{\n  \"staves\": [\n    {\"instrument\": 1,}\n  ]\n}",
     {"score.json: line 3, column 22", "not valid JSON"}},
    {"not an object", "[1, 2]", {"score.json: /: must be an object"}},
    {"a number too large to read", Score(R"({"count": 1e400})", kSystems),
     {"score.json: line 1, column 74: not valid JSON", "number overflow", "1e400"}},
    {"a number too large on a later line", "{\n  \"staves\": [\n    {\"instrument\": -2.5E999}]}",
     {"score.json: line 3, column 20: not valid JSON", "number overflow", "-2.5E999"}},
    {"a count written with an exponent", Score(R"({"count": 1e3})", kSystems),
     {"score.json: /measures/count: must be a whole number from 1 to 32767, not 1e3"}},
    {"a count written with a fraction", Score(R"({"count": 12.50})", kSystems),
     {"score.json: /measures/count: must be a whole number from 1 to 32767, not 12.50"}},
    {"unknown top-level field", Score(kMeasures, kSystems, R"(, "meausres": 3)"),
     {"/meausres", "unknown field \"meausres\"", "\"measures\""}},
    {"staves missing", R"({"measures": {"count": 3}, "systems": {"measuresPerSystem": 4}})",
     {"score.json: /: ", "\"staves\" is missing"}},
    {"staves empty", R"({"staves": [], "measures": {"count": 3}, "systems": {"measuresPerSystem": 4}})",
     {"/staves: must not be empty"}},
    {"instrument a text", R"({"staves": [{"instrument": "1"}], "measures": {"count": 3}, "systems": [{"firstMeasure": 1}]})",
     {"/staves/0/instrument", "whole number from 1 to 32767", "\"1\""}},
    {"instrument twice", R"({"staves": [{"instrument": 4}, {"instrument": 4}], "measures": {"count": 3}, "systems": [{"firstMeasure": 1}]})",
     {"/staves/1/instrument", "instrument 4 is already the staff at /staves/0"}},
    {"measure count 0", Score(R"({"count": 0})", kSystems), {"/measures/count", "from 1 to 32767", "not 0"}},
    {"measure count past 16 bits", Score(R"({"count": 40000})", kSystems), {"/measures/count", "not 40000"}},
    {"measure count a fraction", Score(R"({"count": 12.5})", kSystems), {"/measures/count", "whole number"}},
    {"measure count missing", Score(R"({"settings": []})", kSystems), {"/measures: ", "\"count\" is missing"}},
    {"setting past the last measure", Score(R"({"count": 12, "settings": [{"measure": 13, "barline": "final"}]})", kSystems),
     {"/measures/settings/0/measure", "from 1 to 12", "not 13"}},
    {"setting twice", Score(R"({"count": 12, "settings": [{"measure": 3}, {"measure": 3}]})", kSystems),
     {"/measures/settings/1/measure", "measure 3 is already set at /measures/settings/0"}},
    {"unknown barline", Score(R"({"count": 12, "settings": [{"measure": 3, "barline": "dotted"}]})", kSystems),
     {"/measures/settings/0/barline", "\"final\" or a barline style number from 0 to 6", "\"dotted\""}},
    {"barline style 7", Score(R"({"count": 12, "settings": [{"measure": 3, "barline": 7}]})", kSystems),
     {"/measures/settings/0/barline", "not 7"}},
    {"full names not a truth value", Score(R"({"count": 12, "settings": [{"measure": 3, "showFullNames": 1}]})", kSystems),
     {"/measures/settings/0/showFullNames", "true or false"}},
    {"misspelt setting", Score(R"({"count": 12, "settings": [{"measure": 3, "pagebreak": true}]})", kSystems),
     {"/measures/settings/0/pagebreak", "unknown field \"pagebreak\"", "\"pageBreak\""}},
    {"time signature 3/5", Score(R"({"count": 12, "settings": [{"measure": 3, "timeSignature": "3/5"}]})", kSystems),
     {"/measures/settings/0/timeSignature", "time signature such as \"3/4\"", "\"3/5\""}},
    {"systems neither list nor object", Score(kMeasures, "4"), {"/systems", "measuresPerSystem", "not 4"}},
    {"systems per system 0", Score(kMeasures, R"({"measuresPerSystem": 0})"),
     {"/systems/measuresPerSystem", "not 0"}},
    {"first system not at measure 1", Score(kMeasures, R"([{"firstMeasure": 2}])"),
     {"/systems/0/firstMeasure", "must start at measure 1"}},
    {"systems out of order", Score(kMeasures, R"([{"firstMeasure": 1}, {"firstMeasure": 7}, {"firstMeasure": 5}])"),
     {"/systems/2/firstMeasure", "after measure 7"}},
    {"system past the last measure", Score(kMeasures, R"([{"firstMeasure": 1}, {"firstMeasure": 13}])"),
     {"/systems/1/firstMeasure", "from 1 to 12"}},
    {"left margin past 16 bits", Score(kMeasures, R"([{"firstMeasure": 1, "leftMargin": 40000}])"),
     {"/systems/0/leftMargin", "from -32768 to 32767"}},
    {"page break inside a system",
     Score(R"({"count": 12, "settings": [{"measure": 6, "pageBreak": true}]})", R"([{"firstMeasure": 1}, {"firstMeasure": 5}])"),
     {"/measures/settings/0/pageBreak", "measure 6 starts a new page"}},
    {"pages not starting at system 1", Score(kMeasures, kSystems, R"(, "pages": [{"firstSystem": 2}])"),
     {"/pages/0/firstSystem", "must start with staff system 1"}},
    {"page past the last system", Score(kMeasures, kSystems, R"(, "pages": [{"firstSystem": 1}, {"firstSystem": 4}])"),
     {"/pages/1/firstSystem", "only 3 staff systems"}},
    {"page break not starting a page",
     Score(R"({"count": 12, "settings": [{"measure": 9, "pageBreak": true}]})", kSystems, R"(, "pages": [{"firstSystem": 1}])"),
     {"/measures/settings/0/pageBreak", "staff system 3 must start a page"}},
    {"systems per page a text", Score(kMeasures, kSystems, R"(, "pages": {"systemsPerPage": "two"})"),
     {"/pages/systemsPerPage", "\"two\""}},
    {"page format lacks a margin", Score(kMeasures, kSystems, R"(, "pageFormat": {"score": {"firstSystemLeftMargin": 1}})"),
     {"/pageFormat/score: ", "\"otherSystemsLeftMargin\" is missing"}},
    {"page format for the whole thing", Score(kMeasures, kSystems, R"(, "pageFormat": {"all": {}})"),
     {"/pageFormat/all", "unknown field \"all\"", "\"score\", \"parts\""}},
    {"part 0 listed", Score(kMeasures, kSystems, R"(, "parts": [{"id": 0, "name": "Score"}])"),
     {"/parts/0/id", "from 1 to 32767"}},
    {"part without a name", Score(kMeasures, kSystems, R"(, "parts": [{"id": 1}])"), {"/parts/0: ", "\"name\" is missing"}},
    {"part twice", Score(kMeasures, kSystems, R"(, "parts": [{"id": 1, "name": "A"}, {"id": 1, "name": "B"}])"),
     {"/parts/1/id", "part 1 is already at /parts/0"}},
    {"current part unknown", Score(kMeasures, kSystems, R"(, "parts": [{"id": 1, "name": "A"}], "currentPart": 2)"),
     {"/currentPart", "there is no part 2", "0, 1"}},
    {"selection backwards", Score(kMeasures, kSystems, R"(, "selection": {"measures": "9-5"})"),
     {"/selection/measures", "such as \"5-12\"", "\"9-5\""}},
    {"selection past the last measure", Score(kMeasures, kSystems, R"(, "selection": {"measures": "5-13"})"),
     {"/selection/measures", "measures 5-13 are outside the score", "1 to 12"}},
    {"selection slots past the staves", Score(kMeasures, kSystems, R"(, "selection": {"measures": "5", "slots": "1-3"})"),
     {"/selection/slots", "slots 1-3 are outside the score", "1 to 2"}},
    {"selection without measures", Score(kMeasures, kSystems, R"(, "selection": {"slots": "1"})"),
     {"/selection: ", "\"measures\" is missing"}},
};

class MalformedScore : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedScore, IsRefusedWithTheFileThePlaceAndTheFieldAndLeavesTheDocumentAlone) {
  const Malformed& c = GetParam();
  Document doc;
  // Marks the document and the info with values that no case would load: staff 42, a single
  // measure record and the title "before". A loader that filled its targets before finding the
  // error would disturb one of them.
  doc.staffOrder = {42};
  doc.records.Put(rec::kMeasureTag, Ids{1}, rec::Encode(rec::Measure{}));
  ScoreInfo info;
  info.title = "before";
  std::string error;
  EXPECT_FALSE(Load(c.text, doc, info, error));
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(error.rfind("score.json: ", 0), 0u) << error;
  for (const std::string& part : c.mustContain) EXPECT_THAT(error, HasSubstr(part));
  EXPECT_EQ(doc.staffOrder, (std::vector<int16_t>{42}));
  // Size counts the records of all tags together, so neither a leftover record of another kind nor
  // a cleared store would pass.
  EXPECT_EQ(doc.records.Size(), 1u);
  EXPECT_EQ(info.title, "before");
}

// gtest allows only letters, digits and underscores in a test name and wants each name once. The
// names in the table contain spaces, hence CaseName, and a new case needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedScore, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& p) { return CaseName(p.param.name); });

TEST(ScoreFile, AFileThatCannotBeReadIsNamed) {
  Document doc;
  ScoreInfo info;
  std::string error;
  // The message carries the whole path as it was passed in, not just the file name.
  EXPECT_FALSE(simhost::LoadScoreFile("/nonexistent/dir/score.json", doc, info, error));
  EXPECT_THAT(error, HasSubstr("/nonexistent/dir/score.json: cannot be read"));
}

// Everything the format holds survives writing and loading again, and the
// second text is the first.
TEST(ScoreFile, WritingAndLoadingAgainKeepsTheDocument) {
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(kSmall, doc, info, error)) << error;
  // A document the way a command leaves it: margins changed, another part current.
  rec::StaffSystem s = rec::DecodeStaffSystem(*doc.records.Find(rec::kStaffSystemTag, Ids{2}));
  // A negative margin also checks that the sign survives both the 16-bit record and the text.
  s.leftMargin = -7;
  doc.records.Put(rec::kStaffSystemTag, Ids{2}, rec::Encode(s));
  // Only the current part changes; nothing is laid out again. Systems 1 and 3 keep the score's 180
  // and 60, while a load with part 2 current would give 90 and 30 to systems without a margin. The
  // record comparison below therefore holds only if the text states each system's margin.
  doc.currentPart = 2;

  std::string text = simhost::WriteScoreText(doc, info);
  Document again;
  ScoreInfo againInfo;
  ASSERT_TRUE(Load(text, again, againInfo, error)) << error << "\n" << text;
  EXPECT_EQ(simhost::WriteScoreText(again, againInfo), text);

  for (uint32_t tag : {rec::kMeasureTag, rec::kStaffSystemTag, rec::kPageTag, rec::kPageFormatTag}) {
    SCOPED_TRACE(simhost::TagText(tag));
    // The id lists are asserted equal before any record is compared, since the loop dereferences
    // Find in both documents and needs every id to exist in each.
    ASSERT_EQ(again.records.AllOf(tag), doc.records.AllOf(tag));
    for (const Ids& ids : doc.records.AllOf(tag)) EXPECT_EQ(*again.records.Find(tag, ids), *doc.records.Find(tag, ids));
  }
  EXPECT_EQ(again.staffOrder, doc.staffOrder);
  EXPECT_EQ(again.signatures, doc.signatures);
  EXPECT_EQ(again.currentPart, 2);
  // Asserted because the loop indexes both lists by the size of the first.
  ASSERT_EQ(again.parts.size(), doc.parts.size());
  for (size_t i = 0; i < doc.parts.size(); ++i) {
    EXPECT_EQ(again.parts[i].id, doc.parts[i].id);
    EXPECT_EQ(again.parts[i].name, doc.parts[i].name);
  }
  EXPECT_TRUE(again.hasSelection);
  // Compares the whole region byte by byte, including any bytes that the load test does not read.
  EXPECT_EQ(0, std::memcmp(again.selection.bytes, doc.selection.bytes, sizeof doc.selection.bytes));
  EXPECT_EQ(againInfo.abbreviations, info.abbreviations);
}

TEST(ScoreFile, WrittenTextsEndLinesWithNewlinesOnly) {
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(kSmall, doc, info, error)) << error;
  // Checks the text in memory, before any file stream could translate line ends, and requires a
  // newline after the last line too.
  const std::string text = simhost::WriteScoreText(doc, info);
  EXPECT_THAT(text, Not(HasSubstr("\r")));
  EXPECT_EQ(text.back(), '\n');
}

// A range is one number or two joined by a single dash, each from 1 to 32767, with the first not
// above the last. A lone "7" sets both ends to 7. The whole text must match, so a leading space, a
// missing end or a third number is refused. The zeros in refused rows are fillers and are not
// compared.
TEST(ScoreFile, RangesAreMeasuresOrSlotsInOrder) {
  struct Case {
    const char* text;
    bool ok;
    int first, last;
  } cases[] = {{"5-12", true, 5, 12}, {"7", true, 7, 7},       {"1-32767", true, 1, 32767}, {"12-5", false, 0, 0},
               {"0-3", false, 0, 0},  {"1-32768", false, 0, 0}, {"-3", false, 0, 0},        {"3-", false, 0, 0},
               {"a-b", false, 0, 0},  {"", false, 0, 0},        {"1-2-3", false, 0, 0},     {" 4", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from -1, which no valid range contains, shows that a successful parse writes both
    // ends. After a refusal nothing is expected of them.
    int first = -1, last = -1;
    EXPECT_EQ(simhost::ParseRange(c.text, first, last), c.ok);
    if (c.ok) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(last, c.last);
    }
  }
}

}  // namespace
