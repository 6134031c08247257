// Score files: staves with their full names and transpositions, staff lists
// and measure-number regions; what they put into the host, what a malformed
// section is told, and that --out keeps them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "case_name.h"
#include "host_fixture.h"
#include "ncmeasurenumber.h"
#include "ncstaff.h"
#include "records.h"
#include "score.h"
#include "staves.h"
#include "text_helpers.h"

namespace {

using ::testing::HasSubstr;

namespace rec = simhost::rec;
using simhost::Document;
using simhost::Ids;
using simhost::ScoreInfo;

// Staves stand out of instrument order, and the three transpositions take different forms: narrow,
// wide and a bare word. A staff list without a kind is an otDC one. The regions mix given and
// absent last measures, so the tests below see both derived ends and stated ones.
const char* kScore = R"js({
  "staves": [
    {"instrument": 1, "name": "Flute"},
    {"instrument": 4, "name": "^font(Arial,4096)^size(12)^nfx(0)Clarinet in B^flat()",
     "transposition": {"interval": 1, "alteration": 2}},
    {"instrument": 2, "name": "Horn in F", "abbreviation": "Hn.", "transposition": {"interval": -100, "alteration": -7}},
    {"instrument": 9, "transposition": 53248}
  ],
  "measures": {"count": 40},
  "systems": {"measuresPerSystem": 4},
  "staffLists": [
    {"list": 1, "staves": [4, 2]},
    {"list": 1, "kind": "otio", "staves": [9]},
    {"list": 3, "kind": "otDC", "staves": [1, 2, 4, 9]}
  ],
  "measureNumbers": [
    {"firstMeasure": 1, "startCharacter": "a", "base": 26, "countFromOne": false, "prefix": "Intro "},
    {"firstMeasure": 9, "startNumber": 1},
    {"firstMeasure": 30, "lastMeasure": 35, "startCharacter": "A", "base": 26, "countFromOne": false,
     "doubleUp": true, "suffix": "'", "noZero": true, "useScoreInfoForParts": true, "id": 7},
    {"firstMeasure": 36, "startNumber": 100, "startCharacter": 12354}
  ]
})js";

bool Load(const std::string& text, Document& doc, ScoreInfo& info, std::string& error) {
  return simhost::LoadScoreText(text, "score.json", doc, info, error);
}

// Gathers one list's staves in the order AllOf gives the identifiers. id1 is the list's number and
// id2 the entry's place counted from 0, so the order expected is that of the file.
std::vector<int16_t> List(const Document& doc, uint32_t tag, uint16_t list) {
  std::vector<int16_t> out;
  for (const Ids& ids : doc.records.AllOf(tag))
    if (ids.id1 == list) out.push_back(rec::DecodeStaffListEntry(*doc.records.Find(tag, ids)));
  return out;
}

// Regions are numbered from 1 in the order of the file. The item must exist, as the result of Find
// is dereferenced at once; the same holds for WordOf and its instrument.
rec::MeasureNumberRegion RegionAt(const Document& doc, uint16_t item) {
  return rec::DecodeMeasureNumberRegion(*doc.records.Find(rec::kMeasureNumberRegionTag, Ids{item}));
}

uint16_t WordOf(const Document& doc, uint16_t inst) {
  return rec::DecodeStaff(*doc.records.Find(rec::kStaffTag, Ids{inst})).transposition;
}

TEST(ScoreStaves, StavesGetStaffRecordsWithNamesAndTranspositions) {
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(kScore, doc, info, error)) << error;
  EXPECT_EQ(doc.records.Count(rec::kStaffTag), 4u);
  EXPECT_EQ(simhost::StaffFullName(doc, 1), "Flute");
  EXPECT_EQ(simhost::StaffFullName(doc, 4), "^font(Arial,4096)^size(12)^nfx(0)Clarinet in B^flat()");
  EXPECT_EQ(simhost::StaffFullName(doc, 9), "");
  // Block 0 stands for no name, which is why the unnamed staff reads as an empty text.
  EXPECT_EQ(rec::DecodeStaff(*doc.records.Find(rec::kStaffTag, Ids{9})).fullNameBlock, 0);
  EXPECT_EQ(WordOf(doc, 1), 0);
  EXPECT_EQ(WordOf(doc, 4), 0x0042);  // narrow form: 1 << 6 | 2
  // The flag 0x2000 marks the wide form. The alteration takes the four bits from bit 8, where -7
  // is 0x9, and the interval the low byte, where -100 is 0x9C; together they make 0x299C.
  EXPECT_EQ(WordOf(doc, 2), 0x2000 | (0x9 << 8) | 0x9C);  // wide form: -7 and -100
  EXPECT_EQ(WordOf(doc, 9), 53248);
  // Each named staff has its own text block and raw text.
  EXPECT_EQ(doc.records.Count(rec::kTextBlockTag), 3u);
  // Staves 1, 4 and 2 are named. The horn's abbreviation adds no fourth record, so it is kept
  // somewhere other than in these two kinds.
  EXPECT_EQ(doc.records.Count(rec::kRawTextTag), 3u);
}

TEST(ScoreStaves, StaffListsGoToTheRecordsOfTheirKind) {
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(kScore, doc, info, error)) << error;
  // Tag 0 is otDC and tag 3 is otio. List 1 exists under both with different members, so a list is
  // identified by its kind and number together.
  EXPECT_EQ(List(doc, rec::kStaffListTags[0], 1), (std::vector<int16_t>{4, 2}));
  EXPECT_EQ(List(doc, rec::kStaffListTags[3], 1), (std::vector<int16_t>{9}));
  EXPECT_EQ(List(doc, rec::kStaffListTags[0], 3), (std::vector<int16_t>{1, 2, 4, 9}));
  EXPECT_EQ(doc.records.Count(rec::kStaffListTags[1]), 0u);
  EXPECT_EQ(doc.records.Count(rec::kStaffListTags[2]), 0u);
  EXPECT_EQ(doc.records.AllOf(rec::kStaffListTags[0])[1], (Ids{1, 1}));
}

TEST(ScoreStaves, RegionsRunToTheNextOneOrTheEndOfTheScore) {
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(kScore, doc, info, error)) << error;
  ASSERT_EQ(doc.records.Count(rec::kMeasureNumberRegionTag), 4u);
  rec::MeasureNumberRegion a = RegionAt(doc, 1);
  EXPECT_EQ(a.startMeasure, 1);
  // The file gives no last measure here, and the next region starts at 9, so this one ends at 8.
  EXPECT_EQ(a.endMeasure, 8);
  EXPECT_EQ(a.startChar, 'a');
  EXPECT_EQ(a.base, 26);
  EXPECT_EQ(a.startNumber, 1);
  EXPECT_EQ(a.flags, 0);
  EXPECT_EQ(a.prefix, "Intro ");
  rec::MeasureNumberRegion b = RegionAt(doc, 2);
  EXPECT_EQ(b.endMeasure, 29);
  // Left out of the file, the start character is '0' and the base 10, which gives ordinary decimal
  // numbers.
  EXPECT_EQ(b.startChar, '0');
  EXPECT_EQ(b.base, 10);
  EXPECT_EQ(b.flags, rec::kRegionCountFromOne);
  rec::MeasureNumberRegion c = RegionAt(doc, 3);
  EXPECT_EQ(c.endMeasure, 35);
  EXPECT_EQ(c.flags, rec::kRegionDoubleUp | rec::kRegionNoZero | rec::kRegionScoreInfoForParts);
  EXPECT_EQ(c.suffix, "'");
  EXPECT_EQ(c.id, 7);
  rec::MeasureNumberRegion d = RegionAt(doc, 4);
  EXPECT_EQ(d.endMeasure, 40);
  EXPECT_EQ(d.startNumber, 100);
  EXPECT_EQ(d.startChar, 12354);
}

TEST(ScoreStaves, ARegionWithoutALastMeasureEndsBeforeTheNextStartWhateverTheOrderOfTheFile) {
  struct Case {
    std::vector<int> firsts;
    std::vector<int> lasts;  // expected, in the file's order
  };
  // A region ends one before the nearest start that is strictly later, so the two regions at 5 do
  // not cut each other off and both end at 19. The one at 30 has nothing after it and takes the
  // measure count, 40. A start beyond that count, 41, ends at itself and not before it began.
  // Negative starts follow the same rule: -3 ends at 4.
  for (const Case& c : {Case{{20, 5, 5, 30, -3}, {29, 19, 19, 40, 4}}, Case{{40, 41, 1}, {40, 41, 39}},
                        Case{{-32768, 32767}, {32766, 32767}}, Case{{7}, {40}}}) {
    std::string regions;
    for (int first : c.firsts)
      regions += (regions.empty() ? "" : ", ") + ("{\"firstMeasure\": " + std::to_string(first) + "}");
    SCOPED_TRACE(regions);
    Document doc;
    ScoreInfo info;
    std::string error;
    ASSERT_TRUE(Load(R"({"staves": [{"instrument": 1}], "measures": {"count": 40}, "systems": {"measuresPerSystem": 4},
                         "measureNumbers": [)" + regions + "]}",
                     doc, info, error))
        << error;
    for (size_t i = 0; i < c.lasts.size(); ++i)
      EXPECT_EQ(RegionAt(doc, static_cast<uint16_t>(i + 1)).endMeasure, c.lasts[i]) << i;
  }
}

// Sections at their limits: every measure its own region, in the file from
// the last measure down, and lists that name every staff of the score.
TEST(ScoreStaves, RegionsAndListsAtTheLimitsLoad) {
  // 32767 is the top of the signed 16-bit range. Regions and list members run downwards while
  // staves run upwards, so the load cannot lean on sorted input; region i starts at measure 32768
  // - i.
  std::string staves, regions, members;
  for (int i = 1; i <= 32767; ++i) {
    staves += (i > 1 ? ", " : "") + ("{\"instrument\": " + std::to_string(i) + "}");
    regions += (i > 1 ? ", " : "") + ("{\"firstMeasure\": " + std::to_string(32768 - i) + "}");
    members += (i > 1 ? ", " : "") + std::to_string(32768 - i);
  }
  std::string lists;
  for (int list = 1; list <= 4; ++list)
    lists += (list > 1 ? ", " : "") + ("{\"list\": " + std::to_string(list) + ", \"staves\": [" + members + "]}");
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load("{\"staves\": [" + staves + R"(], "measures": {"count": 32767}, "systems": {"measuresPerSystem": 4},
                    "staffLists": [)" + lists + "], \"measureNumbers\": [" + regions + "]}",
                   doc, info, error))
      << error;
  ASSERT_EQ(doc.records.Count(rec::kMeasureNumberRegionTag), 32767u);
  for (uint16_t item = 1; item <= 32767; ++item) {
    rec::MeasureNumberRegion r = RegionAt(doc, item);
    // Item 1 starts at 32767 and ends there because the score does; item 2 starts at 32766 and
    // ends one before item 1's start, and so on down.
    ASSERT_EQ(r.startMeasure, 32768 - item);
    ASSERT_EQ(r.endMeasure, 32768 - item) << item;
  }
  std::vector<int16_t> entries = List(doc, rec::kStaffListTags[0], 4);
  ASSERT_EQ(entries.size(), 32767u);
  EXPECT_EQ(entries.front(), 32767);
  EXPECT_EQ(entries.back(), 1);
}

// The records the file made, read through the framework.
class ScoreThroughTheFramework : public HostTest {};

TEST_F(ScoreThroughTheFramework, TheFrameworkReadsWhatTheFileSays) {
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(kScore, doc(), info, error)) << error;
  NCStaff staff;
  ASSERT_TRUE(staff.Load(2));
  EXPECT_EQ(staff.GetTransposeInterval(), -100);
  EXPECT_EQ(staff.GetTransposeAlteration(), -7);
  ASSERT_TRUE(staff.Load(4));
  // Trimming drops the leading font, size and effect commands but keeps ^flat(), which is part of
  // the name. The caller owns the string, hence the unique_ptr.
  std::unique_ptr<NCString> name(staff.CreateTrimmedFullNameString());
  EXPECT_EQ(BytesOf(*name), "Clarinet in B^flat()");

  NCStaffListElements list;
  // List 1 also exists as otDC with staves 4 and 2, so finding just staff 9 proves that the mode
  // picked the otio records.
  list.SetStaffListMode(NCStaffListElement::STAFFLIST_LOWER_IO);
  list.LoadAllForItem(1);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetItemAt(0)->GetStaff(), 9);

  NCMeasureNumberRegions regions;
  regions.LoadAll();
  struct Case {
    int measure;
    int region;
    std::string shown;
  };
  // The region is the zero-based index that CalcMeasureNumber returns and GetItemAt takes. Measure
  // 29 lies 20 after the region's start at 9, so with start number 1 it shows 21. In the first
  // region the start character is 'a' and the base 26, so measure 8, 7 after the start, shows h
  // behind the prefix.
  for (const Case& c : {Case{1, 0, "Intro a"}, Case{8, 0, "Intro h"}, Case{9, 1, "1"}, Case{29, 1, "21"},
                        Case{30, 2, "A'"}, Case{35, 2, "F'"}, Case{36, 3, ""}}) {
    SCOPED_TRACE(c.measure);
    NCString s;
    EXPECT_EQ(regions.CalcMeasureNumber(c.measure, &s), c.region);
    std::unique_ptr<NCString> shown(regions.GetItemAt(c.region)->CreateDisplayedString(static_cast<int16_t>(c.measure)));
    if (c.measure != 36) {
      EXPECT_EQ(BytesOf(*shown), c.shown);
    }
  }
  NCString s;
  regions.CalcMeasureNumber(36, &s);
  // The start character serves as the digit zero and the other digits follow it: 100 becomes 12354
  // + 1, 12354, 12354. These values are too large for bytes, so the text is compared as 16-bit
  // units.
  EXPECT_EQ(UnitsOf(s), (std::vector<int16_t>{12355, 12354, 12354}));
}

// ---------------------------------------------------------------------------
// Malformed sections
// ---------------------------------------------------------------------------
struct Malformed {
  const char* name;
  std::string section;  // the file's text after "staves" and "measures"
  std::vector<std::string> mustContain;
};
// gtest would otherwise print the padding bytes of a case.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

// Builds a whole score text round the part under test. The rest follows the systems entry, so
// unless empty it must begin with a comma. The default staves are instruments 1 and 2, which is
// what makes instrument 5 unknown in a case below.
std::string With(const std::string& rest, const std::string& staves = R"([{"instrument": 1}, {"instrument": 2}])") {
  return R"({"staves": )" + staves + R"(, "measures": {"count": 12}, "systems": {"measuresPerSystem": 4})" + rest + "}";
}

// Each case lists pieces the message must hold: the place, then words or the refused value. A
// place ending in a colon and space pins the error to the object itself, since a missing field has
// no place of its own. Alteration 9 cannot go in the wide form because its four signed bits would
// read it as -7. The two lists numbered 2 clash because otDC is the kind when none is given. The
// 24 letters are one more than a prefix may have.
const std::vector<Malformed> kMalformed = {
    {"transposition a text", With("", R"([{"instrument": 1, "transposition": "up"}])"),
     {"/staves/0/transposition", "\"interval\"", "\"up\""}},
    {"transposition word past 16 bits", With("", R"([{"instrument": 1, "transposition": 65536}])"),
     {"/staves/0/transposition", "from 0 to 65535", "65536"}},
    {"transposition without alteration", With("", R"([{"instrument": 1, "transposition": {"interval": 1}}])"),
     {"/staves/0/transposition: ", "\"alteration\" is missing"}},
    {"transposition with a misspelt field",
     With("", R"([{"instrument": 1, "transposition": {"interval": 1, "alteration": 0, "octave": 1}}])"),
     {"/staves/0/transposition/octave", "unknown field \"octave\""}},
    {"transposition interval too large",
     With("", R"([{"instrument": 1, "transposition": {"interval": 128, "alteration": 0}}])"),
     {"/staves/0/transposition/interval", "from -128 to 127", "128"}},
    {"transposition fitting neither form",
     With("", R"([{"instrument": 1, "transposition": {"interval": 40, "alteration": 9}}])"),
     {"/staves/0/transposition", "interval 40 with alteration 9 fits neither form"}},
    {"staff lists not a list", With(R"(, "staffLists": {"list": 1})"), {"/staffLists", "must be a list"}},
    {"staff list without a number", With(R"(, "staffLists": [{"staves": [1]}])"),
     {"/staffLists/0: ", "\"list\" is missing"}},
    {"staff list 0", With(R"(, "staffLists": [{"list": 0, "staves": [1]}])"),
     {"/staffLists/0/list", "from 1 to 32767", "not 0"}},
    {"staff list past 64 bits", With(R"(, "staffLists": [{"list": 18446744073709551615, "staves": [1]}])"),
     {"/staffLists/0/list", "from 1 to 32767"}},
    {"staff list of an unknown kind", With(R"(, "staffLists": [{"list": 1, "kind": "DC", "staves": [1]}])"),
     {"/staffLists/0/kind", "\"otDC\", \"otdc\", \"otIO\" or \"otio\"", "\"DC\""}},
    {"staff list twice", With(R"(, "staffLists": [{"list": 2, "staves": [1]}, {"list": 2, "kind": "otDC", "staves": [2]}])"),
     {"/staffLists/1/list", "list 2 of kind \"otDC\" is already at /staffLists/0"}},
    {"staff list without staves", With(R"(, "staffLists": [{"list": 1, "staves": []}])"),
     {"/staffLists/0/staves", "must not be empty"}},
    {"staff list of an unknown staff", With(R"(, "staffLists": [{"list": 1, "staves": [1, 5]}])"),
     {"/staffLists/0/staves/1", "there is no staff with instrument 5 in /staves"}},
    {"staff list naming a staff twice", With(R"(, "staffLists": [{"list": 1, "staves": [2, 1, 2]}])"),
     {"/staffLists/0/staves/2", "instrument 2 is already in the list at /staffLists/0/staves/0"}},
    {"staff list with a misspelt field", With(R"(, "staffLists": [{"list": 1, "staff": [1]}])"),
     {"/staffLists/0/staff", "unknown field \"staff\"", "\"staves\""}},
    {"regions not a list", With(R"(, "measureNumbers": 3)"), {"/measureNumbers", "must be a list", "not 3"}},
    {"region without a first measure", With(R"(, "measureNumbers": [{"lastMeasure": 3}])"),
     {"/measureNumbers/0: ", "\"firstMeasure\" is missing"}},
    {"region past 16 bits", With(R"(, "measureNumbers": [{"firstMeasure": 40000}])"),
     {"/measureNumbers/0/firstMeasure", "from -32768 to 32767", "40000"}},
    {"region base a text", With(R"(, "measureNumbers": [{"firstMeasure": 1, "base": "ten"}])"),
     {"/measureNumbers/0/base", "whole number", "\"ten\""}},
    {"region start character of two letters", With(R"(, "measureNumbers": [{"firstMeasure": 1, "startCharacter": "ab"}])"),
     {"/measureNumbers/0/startCharacter", "one character", "\"ab\""}},
    {"region start character beyond 16 bits", With(R"(, "measureNumbers": [{"firstMeasure": 1, "startCharacter": 70000}])"),
     {"/measureNumbers/0/startCharacter", "from -32768 to 32767"}},
    {"region prefix too long",
     With(R"(, "measureNumbers": [{"firstMeasure": 1, "prefix": "abcdefghijklmnopqrstuvwx"}])"),
     {"/measureNumbers/0/prefix", "at most 23 bytes", "not 24"}},
    {"region suffix with a zero byte", With(R"(, "measureNumbers": [{"firstMeasure": 1, "suffix": "a\u0000b"}])"),
     {"/measureNumbers/0/suffix", "zero byte"}},
    {"region double up not a truth value", With(R"(, "measureNumbers": [{"firstMeasure": 1, "doubleUp": 1}])"),
     {"/measureNumbers/0/doubleUp", "true or false"}},
    {"region with a misspelt field", With(R"(, "measureNumbers": [{"firstMeasure": 1, "startnumber": 4}])"),
     {"/measureNumbers/0/startnumber", "unknown field \"startnumber\"", "\"startNumber\""}},
};

class MalformedStavesSection : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedStavesSection, IsRefusedWithThePlaceAndTheFieldAndLeavesTheDocumentAlone) {
  const Malformed& c = GetParam();
  Document doc;
  // One record is in the document beforehand, so the size check at the end fails both if a refused
  // file adds something and if it clears what was there.
  doc.records.Put(rec::kMeasureTag, Ids{1}, rec::Encode(rec::Measure{}));
  ScoreInfo info;
  std::string error;
  EXPECT_FALSE(Load(c.section, doc, info, error));
  EXPECT_EQ(error.rfind("score.json: ", 0), 0u) << error;
  for (const std::string& part : c.mustContain) EXPECT_THAT(error, HasSubstr(part));
  EXPECT_EQ(doc.records.Size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedStavesSection, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& p) { return CaseName(p.param.name); });

// ---------------------------------------------------------------------------
// Writing back
// ---------------------------------------------------------------------------
TEST(ScoreStaves, WritingAndLoadingAgainKeepsStavesListsAndRegions) {
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(kScore, doc, info, error)) << error;
  std::string text = simhost::WriteScoreText(doc, info);
  Document again;
  ScoreInfo againInfo;
  ASSERT_TRUE(Load(text, again, againInfo, error)) << error << "\n" << text;
  // Equal text from both documents shows that writing settles after one pass, even where the
  // writer states things the first file left out.
  EXPECT_EQ(simhost::WriteScoreText(again, againInfo), text);
  std::vector<uint32_t> tags = {rec::kStaffTag, rec::kTextBlockTag, rec::kRawTextTag, rec::kMeasureNumberRegionTag};
  for (uint32_t tag : rec::kStaffListTags) tags.push_back(tag);
  for (uint32_t tag : tags) {
    SCOPED_TRACE(simhost::TagText(tag));
    ASSERT_EQ(again.records.AllOf(tag), doc.records.AllOf(tag));
    for (const Ids& ids : doc.records.AllOf(tag)) EXPECT_EQ(*again.records.Find(tag, ids), *doc.records.Find(tag, ids));
  }
  // These four show the form the writer chooses: the word 0x0042 is split into interval and
  // alteration while 53248 stays a bare word, and 'a' is written as a character while 12354 stays
  // a number.
  EXPECT_THAT(text, HasSubstr(R"("transposition": {"interval": 1, "alteration": 2})"));
  EXPECT_THAT(text, HasSubstr(R"("transposition": 53248)"));
  EXPECT_THAT(text, HasSubstr(R"("startCharacter": "a")"));
  EXPECT_THAT(text, HasSubstr(R"("startCharacter": 12354)"));
}

// The record holds a region's last measure plus one and its start number
// minus one: at the ends of their 16-bit range the stored value wraps round,
// and the writer gives back the numbers the file gave.
TEST(ScoreStaves, RegionsAtTheEndsOfTheirNumbersAreWrittenAsTheFileGaveThem) {
  // A last measure of 32767 plus one wraps to -32768 in the record, and a start number of -32768
  // minus one wraps to 32767. The second and third rows also put the last measure before the
  // first, which must be kept as stated and not taken for an absent one.
  const char* kRegions[] = {
      R"({"firstMeasure": -32768, "lastMeasure": 32767, "startNumber": -32768})",
      R"({"firstMeasure": 32767, "lastMeasure": -32768, "startNumber": 32767, "base": -32768, "id": 32767})",
      R"({"firstMeasure": 1, "lastMeasure": -1, "startNumber": 0, "base": 32767, "id": -32768})",
  };
  for (const char* region : kRegions) {
    SCOPED_TRACE(region);
    Document doc;
    ScoreInfo info;
    std::string error;
    ASSERT_TRUE(Load(std::string(R"({"staves": [{"instrument": 1}], "measures": {"count": 4},
                                     "systems": {"measuresPerSystem": 4}, "measureNumbers": [)") +
                         region + "]}",
                     doc, info, error))
        << error;
    std::string text;
    ASSERT_TRUE(simhost::WriteScoreText(doc, info, text, error)) << error;
    // Comparing parsed JSON ignores spacing and field order but not the set of fields, so the
    // writer must also leave out defaults such as base 10 where the file gave none.
    EXPECT_EQ(nlohmann::json::parse(text)["measureNumbers"][0], nlohmann::json::parse(region));
  }
}

TEST(ScoreStaves, WritingShowsWhatTheHostHoldsNow) {
  Document doc;
  ScoreInfo info;
  std::string error;
  ASSERT_TRUE(Load(kScore, doc, info, error)) << error;
  // A plug-in renamed the flute, took the name of the horn, rewrote a
  // region and added a list entry and a region.
  uint16_t block = rec::DecodeStaff(*doc.records.Find(rec::kStaffTag, Ids{1})).fullNameBlock;
  // A name is reached in steps, from staff to text block to raw text. Replacing the raw text alone
  // renames the staff, with no change to its staff record.
  int16_t raw = rec::DecodeTextBlock(*doc.records.Find(rec::kTextBlockTag, Ids{block})).rawText;
  doc.records.Put(rec::kRawTextTag, Ids{static_cast<uint16_t>(raw)}, rec::EncodeRawText("Piccolo"));
  rec::Staff horn = rec::DecodeStaff(*doc.records.Find(rec::kStaffTag, Ids{2}));
  horn.fullNameBlock = 0;
  doc.records.Put(rec::kStaffTag, Ids{2}, rec::Encode(horn));
  rec::MeasureNumberRegion r = RegionAt(doc, 2);
  r.startNumber = 50;
  doc.records.Put(rec::kMeasureNumberRegionTag, Ids{2}, rec::Encode(r));
  // Entry 0 opens a new list 6 of the third kind, otIO, which the file did not use.
  doc.records.Put(rec::kStaffListTags[2], Ids{6, 0}, rec::EncodeStaffListEntry(1));
  rec::MeasureNumberRegion added;
  added.startMeasure = 41;
  added.endMeasure = 50;
  added.flags = rec::kRegionCountFromOne;
  doc.records.Put(rec::kMeasureNumberRegionTag, Ids{5}, rec::Encode(added));

  std::string text = simhost::WriteScoreText(doc, info);
  nlohmann::json written = nlohmann::json::parse(text);
  EXPECT_EQ(written["staves"][0], nlohmann::json::parse(R"({"instrument": 1, "name": "Piccolo"})"));
  // Index 2 is the horn: staves are written in the order of the score, not by instrument. With its
  // block set to 0 the name field is left out altogether.
  EXPECT_EQ(written["staves"][2],
            nlohmann::json::parse(R"({"instrument": 2, "abbreviation": "Hn.",
                                      "transposition": {"interval": -100, "alteration": -7}})"));
  // Lists come out by kind first, then by number: otDC 1 and 3, then this one, then otio 1.
  EXPECT_EQ(written["staffLists"][2], nlohmann::json::parse(R"({"list": 6, "kind": "otIO", "staves": [1]})"));
  // The end worked out at loading is now part of the record, so it is written as a stated last
  // measure, although the first file gave none.
  EXPECT_EQ(written["measureNumbers"][1],
            nlohmann::json::parse(R"({"firstMeasure": 9, "lastMeasure": 29, "startNumber": 50})"));
  // The region from 41 is kept though the score has 40 measures; its count-from-one flag is the
  // default and is not written.
  EXPECT_EQ(written["measureNumbers"][4], nlohmann::json::parse(R"({"firstMeasure": 41, "lastMeasure": 50})"));
  Document again;
  ScoreInfo againInfo;
  ASSERT_TRUE(Load(text, again, againInfo, error)) << error << "\n" << text;
  EXPECT_EQ(simhost::StaffFullName(again, 1), "Piccolo");
  EXPECT_EQ(simhost::StaffFullName(again, 2), "");
}

}  // namespace
