// The MusicXML importer and writer: each mapping on a file of its own, the
// faults every bad file is refused for, the compressed and timewise forms,
// and the changes written back into a file that reads back as the document.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "../unit/case_name.h"
#include "archive.h"
#include "loaded.h"
#include "musicxml.h"
#include "score.h"
#include "simhost.h"
#include "source.h"
#include "xml_text.h"

namespace {

using json = nlohmann::json;
using namespace musicxml_test;

// ---------------------------------------------------------------------------
// What each element becomes: a value of the loaded document, by JSON pointer.
struct Mapping {
  const char* file;
  const char* pointer;
  const char* expected;  // JSON
};

// A failing case shows its file, place and value, not the struct's bytes.
void PrintTo(const Mapping& m, std::ostream* os) { *os << m.file << " " << m.pointer << " = " << m.expected; }

const Mapping kMappings[] = {
    // Parts in part-list order; a part of two staves is two staves; names.
    {"parts-and-staves.musicxml", "/staves/0", R"({"instrument": 1, "name": "Flute", "abbreviation": "Fl."})"},
    {"parts-and-staves.musicxml", "/staves/1/name", R"("Clarinet in Bb")"},
    {"parts-and-staves.musicxml", "/staves/1/transposition", R"({"interval": -1, "alteration": -2})"},
    {"parts-and-staves.musicxml", "/staves/2/name", R"("Piano ^^ Forte")"},
    {"parts-and-staves.musicxml", "/staves/3/instrument", "4"},
    {"parts-and-staves.musicxml", "/entries/6", R"({"staff": 4, "measure": 1, "layer": 1, "duration": 4096})"},
    // The concert key of a transposing part's written key.
    {"keys-and-times.musicxml", "/keySignatures", R"([{"measure": 1, "key": "D major"}, {"measure": 2, "key": "c minor"}])"},
    {"keys-and-times.musicxml", "/staves/2/transposition", R"({"interval": -4, "alteration": -1})"},
    // Time signatures: per staff where the staves differ, by beats and
    // duration where the text cannot write them.
    {"keys-and-times.musicxml", "/staffTimeSignatures/0", R"({"staff": 1, "measure": 2, "timeSignature": "3/4"})"},
    {"keys-and-times.musicxml", "/staffTimeSignatures/1", R"({"staff": 1, "measure": 5, "beats": 5, "beatDuration": 32})"},
    {"keys-and-times.musicxml", "/staffTimeSignatures/4", R"({"staff": 2, "measure": 4, "timeSignature": "6/8"})"},
    {"voices.musicxml", "/measures/settings/0", R"({"measure": 1, "timeSignature": "1/4"})"},
    // Barlines: each style the host holds; a left barline is not the right one.
    {"barlines.musicxml", "/measures/settings",
     R"([{"measure": 1, "barline": "final"}, {"measure": 2, "barline": 1}, {"measure": 3, "barline": 6},
         {"measure": 4, "barline": 2}, {"measure": 5, "barline": 3}, {"measure": 6, "barline": 4}])"},
    // Printed measure numbers that do not run 1, 2, 3 ...
    {"measure-numbers.musicxml", "/measureNumbers",
     R"([{"firstMeasure": 1, "lastMeasure": 4, "startNumber": 0}, {"firstMeasure": 5, "lastMeasure": 5, "startNumber": 3},
         {"firstMeasure": 6, "lastMeasure": 7}, {"firstMeasure": 8, "lastMeasure": 8, "prefix": "X"},
         {"firstMeasure": 9, "lastMeasure": 9, "startNumber": 7, "suffix": "a"}])"},
    {"measure-numbers-plain.musicxml", "/measures", R"({"count": 4})"},
    // Layout: systems and pages from <print>, margins from tenths (7.2319 mm
    // to 40 tenths: 2.05 host units a tenth), the defaults' for the rest.
    {"layout.musicxml", "/systems",
     R"([{"firstMeasure": 1, "leftMargin": 206}, {"firstMeasure": 3, "leftMargin": 43},
         {"firstMeasure": 5, "leftMargin": 123}, {"firstMeasure": 6, "leftMargin": 43}])"},
    {"layout.musicxml", "/pages", R"([{"firstSystem": 1}, {"firstSystem": 3}])"},
    {"layout.musicxml", "/measures/settings", R"([{"measure": 5, "pageBreak": true}])"},
    {"layout.musicxml", "/pageFormat", R"({"score": {"firstSystemLeftMargin": 206, "otherSystemsLeftMargin": 43}})"},
    // No layout: the host lays the systems out, four measures to a system.
    {"no-layout.musicxml", "/systems",
     R"([{"firstMeasure": 1, "leftMargin": 43}, {"firstMeasure": 5, "leftMargin": 43}, {"firstMeasure": 9, "leftMargin": 43}])"},
    // Directions: marks through a definition of their style, texts at their
    // staff and position.
    {"directions.musicxml", "/expressionDefinitions/0", R"({"number": 1, "text": "A", "rehearsalMarkStyle": 1})"},
    {"directions.musicxml", "/expressionDefinitions/2", R"({"number": 3, "text": "dolce e cantabile"})"},
    {"directions.musicxml", "/expressionDefinitions/3", R"({"number": 4, "text": "half = 60"})"},
    {"directions.musicxml", "/expressionDefinitions/5", R"({"number": 6, "text": "sfzp"})"},
    {"directions.musicxml", "/expressionDefinitions/7", R"({"number": 8, "text": "4", "rehearsalMarkStyle": 6})"},
    {"directions.musicxml", "/expressions/1", R"({"measure": 1, "definition": 2, "staff": 2, "position": 2048})"},
    {"directions.musicxml", "/expressions/2", R"({"measure": 2, "definition": 3, "staff": 1, "position": 512})"},
    // Voices: layers of their staff in order; chords and grace notes take no
    // time; divisions of 3 rounded to host units.
    {"voices.musicxml", "/entries/0", R"({"staff": 1, "measure": 1, "layer": 1, "duration": 1024})"},
    {"voices.musicxml", "/entries/1", R"({"staff": 1, "measure": 1, "layer": 2, "duration": 1024})"},
    {"voices.musicxml", "/entries/5", R"({"staff": 2, "measure": 1, "layer": 2, "duration": 683})"},
    {"partwise.musicxml", "/measures/settings", R"([{"measure": 3, "barline": "final"}])"},
};

class MappingTest : public testing::TestWithParam<Mapping> {};

TEST_P(MappingTest, ElementBecomesItsScoreValue) {
  const Mapping& c = GetParam();
  ExpectValue(c.file, c.pointer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, MappingTest, testing::ValuesIn(kMappings),
                         [](const testing::TestParamInfo<Mapping>& i) {
                           std::string file = i.param.file;
                           return CaseName(file.substr(0, file.find('.')) + i.param.pointer);
                         });

// What the host cannot hold is left out with one line naming the measure.
struct Warning {
  const char* file;
  const char* line;
};
const Warning kWarnings[] = {
    {"barlines.musicxml", "measure 8: the bar style \"heavy-light\" cannot be held; left out"},
    {"keys-and-times.musicxml", "measure 3: a key in the dorian mode cannot be held; left out"},
    {"keys-and-times.musicxml", "measure 3: a time signature the host cannot hold (3/8+2/4); left out"},
    {"keys-and-times.musicxml", "measure 4: a key that is not a traditional key signature cannot be held; left out"},
    {"directions.musicxml", "measure 4: the rehearsal mark \"Intro\" is none the host writes; read as a text expression"},
};

TEST(MusicXmlImport, WarnsOnceForEachThingLeftOut) {
  for (const Warning& w : kWarnings) {
    SCOPED_TRACE(w.file);
    Loaded l = Load(w.file);
    EXPECT_EQ(std::count(l.warnings.begin(), l.warnings.end(), std::string(w.line)), 1) << testing::PrintToString(l.warnings);
  }
  EXPECT_TRUE(Load("layout.musicxml").warnings.empty());
}

TEST(MusicXmlImport, TimewiseAndCompressedReadAsThePartwiseScore) {
  json partwise = Load("partwise.musicxml").score;
  EXPECT_EQ(Load("timewise.xml").score, partwise);
  Loaded compressed = Load("compressed.mxl");
  EXPECT_EQ(compressed.score, partwise);
}

// ---------------------------------------------------------------------------
// Bad input: refused with the file and the place.
struct Bad {
  const char* file;
  const char* message;  // what the error says after "FILE: "
};
const Bad kBad[] = {
    {"malformed.musicxml", "line 6, column 39: not well-formed XML: Start-end tags mismatch"},
    {"not-a-score.musicxml", "line 2, column 2: the root element <opus> is not a MusicXML score"},
    {"part-without-music.musicxml", "line 5, column 6: part \"P2\" of the <part-list> has no music"},
    {"measure-counts-disagree.musicxml", "part \"P2\" has 2 measures, part \"P1\" has 3"},
    {"divisions-zero.musicxml", "<divisions> must be above 0, not 0"},
    {"divisions-missing.musicxml", "line 7, column 79: part \"P1\", measure 1: a duration comes before any <divisions>"},
    {"number-out-of-range.musicxml", "<staves> must be from 1 to 32767, not 40000"},
    {"staff-out-of-range.musicxml", "<staff> must be from 1 to 1, not 3"},
    {"margin-out-of-range.musicxml", "a left margin of 99999 tenths is 204997 host units"},
    {"unknown-version.musicxml", "MusicXML version \"5.0\" is not one of 1.0, 1.1, 2.0, 3.0, 3.1, 4.0"},
    {"entities.musicxml", "line 2, column 11: the document type declares entities"},
    {"not-utf8.musicxml", "line 4, column 6: a text that is not UTF-8"},
    {"too-many-measures.mxl", "(score.musicxml): line 32774, column 2: part \"P1\" has more than 32767 measures"},
    {"no-container.mxl", "holds no META-INF/container.xml"},
    {"root-file-missing.mxl", "holds no score.musicxml, the score its container names"},
    {"not-a-zip.mxl", "is not a readable zip archive"},
};

TEST(MusicXmlImport, RefusesEachBadFileWithItsPlace) {
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.file);
    std::string bytes, error;
    ASSERT_TRUE(musicxml::ReadFileBytes(Fixture(std::string("bad/") + b.file), bytes, error)) << error;
    musicxml::Import out;
    musicxml::SourcePtr source;
    EXPECT_FALSE(musicxml::ImportBytes(bytes, b.file, out, &source, error));
    EXPECT_EQ(error.rfind(std::string(b.file) + " ", 0) == 0 || error.rfind(std::string(b.file) + ":", 0) == 0, true) << error;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    EXPECT_FALSE(source);
  }
}

TEST(MusicXmlImport, ReadsNoFurtherThanItsBounds) {
  std::string bytes, error;
  // A device that never ends is read one byte past the bound, then refused.
  EXPECT_FALSE(musicxml::ReadFileBytes("/dev/zero", bytes, error, 1000));
  EXPECT_EQ(bytes.size(), 1001u);
  EXPECT_NE(error.find("byte 1001: the file is larger than the 1000 bytes"), std::string::npos) << error;
  // A score inside an archive that inflates past the bound.
  ASSERT_TRUE(musicxml::ReadFileBytes(Fixture("compressed.mxl"), bytes, error)) << error;
  std::string xml, root;
  EXPECT_FALSE(musicxml::ExtractScore(bytes, xml, root, error, 100));
  EXPECT_NE(error.find("music/partwise.musicxml states 1414 bytes inflated, more than the 100"), std::string::npos)
      << error;
  EXPECT_TRUE(musicxml::ExtractScore(bytes, xml, root, error, 1414)) << error;
}

// An archive whose header understates its score's size is refused when the
// score inflates past the bound, whatever the header says.
TEST(MusicXmlImport, RefusesAnArchiveThatInflatesPastWhatItStates) {
  std::string xml(5000, ' ');
  xml.replace(0, 5, "<a/> ");
  std::string archive, error;
  ASSERT_TRUE(musicxml::PackScore(xml, "s.musicxml", "", archive, error)) << error;
  // The stated size of s.musicxml, in its local header and the central
  // directory: 5000 becomes 50.
  const std::string stated("\x88\x13\x00\x00", 4), less("\x32\x00\x00\x00", 4);
  size_t patched = 0;
  for (size_t at = archive.find(stated); at != std::string::npos; at = archive.find(stated, at + 4)) {
    archive.replace(at, 4, less);
    ++patched;
  }
  ASSERT_GE(patched, 2u);
  std::string root;
  EXPECT_FALSE(musicxml::ExtractScore(archive, xml, root, error, 1000));
  EXPECT_FALSE(error.empty());
}

// ---------------------------------------------------------------------------
// Writing back.

// Element for element: names, attributes and texts, in order.
void ExpectSameTree(pugi::xml_node a, pugi::xml_node b, const std::string& where) {
  ASSERT_EQ(std::string(a.name()), std::string(b.name())) << where;
  ASSERT_EQ(a.type(), b.type()) << where;
  EXPECT_EQ(std::string(a.value()), std::string(b.value())) << where;
  std::vector<std::pair<std::string, std::string>> aa, ba;
  for (pugi::xml_attribute x : a.attributes()) aa.push_back({x.name(), x.value()});
  for (pugi::xml_attribute x : b.attributes()) ba.push_back({x.name(), x.value()});
  EXPECT_EQ(aa, ba) << where;
  pugi::xml_node x = a.first_child(), y = b.first_child();
  for (int i = 0; x || y; ++i, x = x.next_sibling(), y = y.next_sibling()) {
    ASSERT_TRUE(x && y) << where << "/" << i << ": one has more children";
    ExpectSameTree(x, y, where + "/" + x.name());
  }
}

std::string Written(Loaded& l, const json& after, bool compressed = false) {
  std::string bytes, error;
  std::vector<std::string> warnings;
  EXPECT_TRUE(musicxml::Write(*l.source, l.score, after, compressed, bytes, warnings, error)) << error;
  EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
  return bytes;
}

TEST(MusicXmlWrite, AnUntouchedFileIsWrittenBackElementForElement) {
  for (const char* file : {"parts-and-staves.musicxml", "layout.musicxml", "directions.musicxml", "voices.musicxml",
                           "barlines.musicxml", "timewise.xml", "compressed.mxl"}) {
    SCOPED_TRACE(file);
    Loaded l = Load(file);
    json same = l.score;
    std::string written = Written(l, same);
    std::string original, error, root;
    ASSERT_TRUE(musicxml::ReadFileBytes(Fixture(file), original, error));
    if (musicxml::LooksCompressed(original)) {
      std::string inside;
      ASSERT_TRUE(musicxml::ExtractScore(original, inside, root, error));
      original = inside;
    }
    pugi::xml_document a, b;
    unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_comments;
    ASSERT_TRUE(a.load_string(original.c_str(), options));
    ASSERT_TRUE(b.load_string(written.c_str(), options));
    ExpectSameTree(a, b, "");
  }
}

struct Placed {
  int measure, staff;
  int64_t position;
  std::string text;
  int style;
  bool operator==(const Placed&) const = default;
};
std::vector<Placed> Expressions(const json& s) {
  std::map<int, std::pair<std::string, int>> defs;
  for (const json& d : s.value("expressionDefinitions", json::array()))
    defs[d["number"]] = {d["text"], d.value("rehearsalMarkStyle", 0)};
  std::vector<Placed> out;
  for (const json& x : s.value("expressions", json::array())) {
    auto [text, style] = defs[x["definition"]];
    // The host letters marks by their place: their written text is not kept;
    // a text is written without its font tags.
    out.push_back({x["measure"], x["staff"], x.value("position", int64_t{0}), style ? "" : musicxml::Untagged(text), style});
  }
  return out;
}

// The changes a module makes, written and read back: the same document.
TEST(MusicXmlWrite, ChangesReadBackAsTheChangedDocument) {
  Loaded l = Load("directions.musicxml");
  json after = l.score;
  after["systems"][0]["leftMargin"] = 217;  // 2 units to a tenth: 108.5 tenths
  after["measures"]["settings"] = json::parse(R"([{"measure": 2, "barline": "final"}, {"measure": 3, "barline": 6}])");
  // A mark and a text created, a dynamic deleted.
  after["expressionDefinitions"].push_back(json::parse(R"({"number": 9, "text": "", "rehearsalMarkStyle": 1})"));
  after["expressionDefinitions"].push_back(json::parse(R"({"number": 10, "text": "^fontTxt(Times,4096)rit."})"));
  after["expressions"].erase(1);
  after["expressions"].push_back(json::parse(R"({"measure": 4, "definition": 9, "staff": 2, "position": 1024})"));
  after["expressions"].push_back(json::parse(R"({"measure": 2, "definition": 10, "staff": 1, "position": 3072})"));
  std::string written = Written(l, after);
  EXPECT_NE(written.find("<left-margin>108.5</left-margin>"), std::string::npos) << written;
  Loaded again = LoadBytes(written, "written.musicxml");
  EXPECT_EQ(again.score["systems"], after["systems"]);
  EXPECT_EQ(again.score["measures"], after["measures"]);
  std::vector<Placed> want = Expressions(after), got = Expressions(again.score);
  std::sort(want.begin(), want.end(), [](const Placed& a, const Placed& b) { return a.measure < b.measure; });
  std::stable_sort(got.begin(), got.end(), [](const Placed& a, const Placed& b) { return a.measure < b.measure; });
  // Within a measure a new expression comes where it is written; compare as sets.
  for (const Placed& p : want) EXPECT_EQ(std::count(got.begin(), got.end(), p), std::count(want.begin(), want.end(), p));
  EXPECT_EQ(got.size(), want.size());
  // The new mark is the score's fourth: D.
  EXPECT_NE(written.find("<rehearsal>D</rehearsal>"), std::string::npos) << written;
  // Measure 3 had no barline; it gets the light-heavy one with a backward repeat.
  EXPECT_NE(written.find("<repeat direction=\"backward\""), std::string::npos);
}

TEST(MusicXmlWrite, MarginsOfAHostLayoutGiveTheFileItsSystems) {
  Loaded l = Load("no-layout.musicxml");
  json after = l.score;
  after["systems"][1]["leftMargin"] = 100;
  Loaded again = LoadBytes(Written(l, after), "written.musicxml");
  EXPECT_EQ(again.score["systems"], after["systems"]);
}

TEST(MusicXmlWrite, AMarginNeedsScalingToBeWritten) {
  Loaded l = Load("directions.musicxml");
  json after = l.score;
  // As if the file had no <defaults><scaling>.
  l.source->unitsPerTenth.reset();
  after["systems"][0]["leftMargin"] = 12;
  std::string bytes, error;
  std::vector<std::string> warnings;
  EXPECT_FALSE(musicxml::Write(*l.source, l.score, after, false, bytes, warnings, error));
  EXPECT_NE(error.find("no <defaults><scaling>"), std::string::npos) << error;
}

TEST(MusicXmlWrite, ACompressedFileKeepsItsOtherFiles) {
  Loaded l = Load("compressed.mxl");
  json after = l.score;
  after["measures"]["settings"][0]["barline"] = 1;
  std::string written = Written(l, after, true);
  std::string xml, root, error;
  ASSERT_TRUE(musicxml::ExtractScore(written, xml, root, error)) << error;
  EXPECT_EQ(root, "music/partwise.musicxml");
  EXPECT_NE(written.find("cover.txt"), std::string::npos);
  EXPECT_EQ(LoadBytes(written, "written.mxl").score["measures"], after["measures"]);
}

}  // namespace
