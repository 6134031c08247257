// The MusicXML writer: a file comes back as its own bytes with only what a
// command changed patched in; each concept the importer reads is written
// back when changed, and a change the file cannot be given is refused with
// one line (or, lossy, warned about); output is bounded.
#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "archive.h"
#include "loaded.h"
#include "musicxml.h"
#include "patch.h"
#include "score.h"
#include "simhost.h"
#include "source.h"

namespace {

using json = nlohmann::json;

using musicxml_test::Fixture;
using musicxml_test::Load;
using musicxml_test::LoadBytes;
using musicxml_test::Loaded;

std::string Bytes(const std::string& name) {
  std::string bytes, error;
  EXPECT_TRUE(musicxml::ReadFileBytes(Fixture(name), bytes, error)) << error;
  return bytes;
}

struct Written {
  bool ok = false;
  std::string bytes, error;
  std::vector<std::string> warnings;
};

Written Write(Loaded& l, const json& after, bool compressed = false, bool lossy = false) {
  Written w;
  w.ok = musicxml::Write(*l.source, l.score, after, compressed, w.bytes, w.warnings, w.error, lossy);
  return w;
}

// The written file, which must be written without a word.
std::string Clean(Loaded& l, const json& after, bool compressed = false) {
  Written w = Write(l, after, compressed);
  EXPECT_TRUE(w.ok) << w.error;
  EXPECT_TRUE(w.warnings.empty()) << testing::PrintToString(w.warnings);
  return w.bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// The lines of `b` that are not those of `a`, with their neighbours equal:
// the lines between the first and the last that differ.
std::pair<std::vector<std::string>, std::vector<std::string>> Changed(const std::string& a, const std::string& b) {
  std::vector<std::string> x = Lines(a), y = Lines(b);
  size_t head = 0;
  while (head < x.size() && head < y.size() && x[head] == y[head]) ++head;
  size_t tail = 0;
  while (tail < x.size() - head && tail < y.size() - head && x[x.size() - 1 - tail] == y[y.size() - 1 - tail]) ++tail;
  return {{x.begin() + static_cast<long>(head), x.end() - static_cast<long>(tail)},
          {y.begin() + static_cast<long>(head), y.end() - static_cast<long>(tail)}};
}

// The entries of an archive, in order: name and inflated bytes.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& archive) {
  std::vector<std::pair<std::string, std::string>> out;
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &ze);
  zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
  zip_error_fini(&ze);
  if (!z) {
    ADD_FAILURE() << "not an archive";
    if (src) zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    std::string data;
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    char chunk[4096];
    for (zip_int64_t got; f && (got = zip_fread(f, chunk, sizeof chunk)) > 0;) data.append(chunk, static_cast<size_t>(got));
    if (f) zip_fclose(f);
    out.push_back({zip_get_name(z, static_cast<zip_uint64_t>(i), 0), data});
  }
  zip_discard(z);
  return out;
}

// ---------------------------------------------------------------------------
// Untouched: byte for byte.

TEST(MusicXmlPatch, AFileNothingChangedInComesBackByteForByte) {
  // Byte-order mark, CRLF, tabs, comments, a DOCTYPE without declarations,
  // &#xd;, <dot/>, whitespace-only text, xml:space; and the other fixtures.
  for (const char* file : {"write/untouched.musicxml", "write/untouched.mxl", "write/marks.musicxml",
                           "write/divisions.musicxml", "layout.musicxml", "directions.musicxml", "timewise.xml",
                           "parts-and-staves.musicxml", "compressed.mxl", "no-layout.musicxml"}) {
    SCOPED_TRACE(file);
    for (bool compressed : {false, true}) {
      Loaded l = Load(file);
      std::string original = Bytes(file);
      std::string written = Clean(l, l.score, compressed);
      if (compressed == musicxml::LooksCompressed(original)) {
        EXPECT_TRUE(written == original) << "the file comes back changed";
      } else if (compressed) {
        std::string xml, root, error;
        ASSERT_TRUE(musicxml::ExtractScore(written, xml, root, error)) << error;
        EXPECT_TRUE(xml == original);
      } else {
        std::string xml, root, error;
        ASSERT_TRUE(musicxml::ExtractScore(original, xml, root, error)) << error;
        EXPECT_TRUE(written == xml);
      }
    }
  }
}

TEST(MusicXmlPatch, AMarginChangeTouchesOnlyItsOwnLines) {
  Loaded l = Load("write/untouched.musicxml");
  const std::string original = Bytes("write/untouched.musicxml");
  struct Case {
    const char* name;
    int system, units;
    std::vector<std::string> was, now;
  };
  const Case cases[] = {
      // A margin the print gives: its value, the rest of its line as it was.
      {"in place",
       0,
       100,
       {"\t\t\t<print><system-layout><system-margins><left-margin>60</left-margin><right-margin>0</right-margin>"
        "</system-margins></system-layout></print>\r"},
       {"\t\t\t<print><system-layout><system-margins><left-margin>50</left-margin><right-margin>0</right-margin>"
        "</system-margins></system-layout></print>\r"}},
      // An empty <print/> opened, its new elements indented as the file
      // indents (tabs), with its line ends (CRLF).
      {"made",
       1,
       217,
       {"\t\t\t<print new-system=\"yes\"/>\r"},
       {"\t\t\t<print new-system=\"yes\">\r", "\t\t\t\t<system-layout>\r", "\t\t\t\t\t<system-margins>\r",
        "\t\t\t\t\t\t<left-margin>108.5</left-margin>\r", "\t\t\t\t\t\t<right-margin>0</right-margin>\r",
        "\t\t\t\t\t</system-margins>\r", "\t\t\t\t</system-layout>\r", "\t\t\t</print>\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded fresh = Load("write/untouched.musicxml");
    json after = fresh.score;
    after["systems"][c.system]["leftMargin"] = c.units;
    std::string written = Clean(fresh, after);
    auto [was, now] = Changed(original, written);
    EXPECT_EQ(was, c.was);
    EXPECT_EQ(now, c.now);
    EXPECT_EQ(LoadBytes(written, "written.musicxml").score["systems"], after["systems"]);
  }
}

// A source written with changes is left as read: written again, it gives
// the same file, or the original for no change.
TEST(MusicXmlPatch, ASourceCanBeWrittenAgain) {
  Loaded l = Load("write/untouched.musicxml");
  json after = l.score;
  after["systems"].erase(1);
  after["keySignatures"] = json::parse(R"([{"measure": 2, "key": "D major"}])");
  std::string first = Clean(l, after);
  EXPECT_TRUE(Clean(l, l.score) == Bytes("write/untouched.musicxml"));
  EXPECT_TRUE(Clean(l, after) == first);
}

// ---------------------------------------------------------------------------
// Each concept the importer reads, written back when changed.

// The settings of a measure in a loaded document.
json& Setting(json& s, int measure) {
  for (json& o : s["measures"]["settings"])
    if (o["measure"] == measure) return o;
  s["measures"]["settings"].push_back(json{{"measure", measure}});
  return s["measures"]["settings"].back();
}

struct Concept {
  const char* name;
  const char* file;
  std::function<void(json&)> change;
  std::vector<const char*> sections;  // read back as the command left them
};

TEST(MusicXmlPatch, EachChangedConceptReadsBackAsTheCommandLeftIt) {
  const Concept concepts[] = {
      {"measure numbers renumbered",
       "write/marks.musicxml",
       [](json& s) { s["measureNumbers"] = json::parse(R"([{"firstMeasure": 3, "lastMeasure": 4, "startNumber": 10}])"); },
       {"measureNumbers"}},
      {"a timewise score renumbered",
       "timewise.xml",
       [](json& s) { s["measureNumbers"] = json::parse(R"([{"firstMeasure": 1, "lastMeasure": 3, "startNumber": 0}])"); },
       {"measureNumbers"}},
      {"a key signature changed and one made",
       "write/untouched.musicxml",
       [](json& s) { s["keySignatures"] = json::parse(R"([{"measure": 1, "key": "e minor"}, {"measure": 2, "key": "D major"}])"); },
       {"keySignatures"}},
      {"a key made where the file has no attributes",
       "write/marks.musicxml",
       [](json& s) { s["keySignatures"] = json::parse(R"([{"measure": 3, "key": "E flat major"}])"); },
       {"keySignatures"}},
      {"a key change taken out",
       "keys-and-times.musicxml",
       [](json& s) {
         if (s["keySignatures"].size() > 1) s["keySignatures"].erase(1);
       },
       {"keySignatures"}},
      {"time signatures changed and made",
       "write/untouched.musicxml",
       [](json& s) {
         Setting(s, 1)["timeSignature"] = "6/8";
         Setting(s, 2)["timeSignature"] = "2/4";
       },
       {"measures"}},
      {"a staff renamed",
       "write/untouched.musicxml",
       [](json& s) { s["staves"][0]["name"] = "Flauto & Piccolo"; },
       {"staves"}},
      {"an abbreviation given",
       "write/untouched.musicxml",
       [](json& s) { s["staves"][0]["abbreviation"] = "Fl."; },
       {"staves"}},
      {"a system break added",
       "write/marks.musicxml",
       [](json& s) {
         json second = s["systems"][0];
         second["firstMeasure"] = 3;
         second["leftMargin"] = 40;
         s["systems"].push_back(second);
       },
       {"systems"}},
      {"a system break taken out",
       "write/untouched.musicxml",
       [](json& s) { s["systems"].erase(1); },
       {"systems"}},
      {"a barline changed and one made",
       "write/untouched.musicxml",
       [](json& s) {
         Setting(s, 1)["barline"] = 6;
         Setting(s, 2)["barline"] = 1;
       },
       {"measures"}},
      {"a final barline taken out",
       "write/untouched.musicxml",
       [](json& s) {
         json& settings = s["measures"]["settings"];
         for (size_t i = 0; i < settings.size(); ++i)
           if (settings[i]["measure"] == 2) settings.erase(i);
       },
       {"measures"}},
  };
  for (const Concept& c : concepts) {
    SCOPED_TRACE(c.name);
    Loaded l = Load(c.file);
    json after = l.score;
    c.change(after);
    Loaded again = LoadBytes(Clean(l, after), "written.musicxml");
    for (const char* s : c.sections) EXPECT_EQ(again.score[s], after[s]) << s;
  }
}

// Rehearsal marks keep the host's lettering: a mark taken out letters the
// ones after it anew, in every part that prints them.
TEST(MusicXmlPatch, KeptMarksTakeTheLettersTheHostGivesThem) {
  Loaded l = Load("write/marks.musicxml");
  json after = l.score;
  after["expressions"].erase(0);  // the A of measure 2
  std::string written = Clean(l, after);
  // Measure 2's mark gone with its line; B and C lettered A and B.
  std::string want = Bytes("write/marks.musicxml");
  const std::string mark = "      <direction placement=\"above\"><direction-type><rehearsal>A</rehearsal></direction-type></direction>\n";
  want.erase(want.find(mark), mark.size());
  want.replace(want.find("<rehearsal>B<"), 13, "<rehearsal>A<");
  want.replace(want.find("<rehearsal>C<"), 13, "<rehearsal>B<");
  EXPECT_EQ(written, want);
  Loaded again = LoadBytes(written, "written.musicxml");
  EXPECT_TRUE(again.warnings.empty()) << testing::PrintToString(again.warnings);

  // A mark made before them: the others move on a letter.
  Loaded m = Load("write/marks.musicxml");
  json more = m.score;
  int def = more["expressions"][0]["definition"];
  more["expressions"].push_back(json{{"measure", 1}, {"definition", def}, {"staff", 1}});
  written = Clean(m, more);
  for (const char* t : {"<rehearsal>A</rehearsal>", "<rehearsal>B</rehearsal>", "<rehearsal>C</rehearsal>",
                        "<rehearsal>D</rehearsal>"})
    EXPECT_NE(written.find(t), std::string::npos) << t;
  EXPECT_TRUE(LoadBytes(written, "written.musicxml").warnings.empty());
}

TEST(MusicXmlPatch, AMarkPrintedInSeveralPartsIsTakenOutOfEach) {
  Loaded l = Load("write/marks-in-parts.musicxml");
  if (l.score["expressions"].size() != 1) GTEST_SKIP() << "this importer reads each printed copy as a mark";
  json after = l.score;
  after["expressions"] = json::array();
  std::string written = Clean(l, after);
  EXPECT_EQ(written.find("<rehearsal>"), std::string::npos) << written;
  EXPECT_EQ(written.find("<direction"), std::string::npos) << written;
}

// A new expression goes after those already at its place, so the document
// read back has the command's order.
TEST(MusicXmlPatch, ANewExpressionComesAfterThoseAtItsPlace) {
  Loaded l = Load("write/untouched.musicxml");
  json after = l.score;
  after["expressionDefinitions"].push_back(json{{"number", 2}, {"text", "dolce"}});
  after["expressions"].push_back(json{{"measure", 1}, {"definition", 2}, {"staff", 1}});
  after["expressions"].push_back(json{{"measure", 1}, {"definition", 2}, {"staff", 1}, {"position", 1024}});
  std::string written = Clean(l, after);
  Loaded again = LoadBytes(written, "written.musicxml");
  ASSERT_EQ(again.score["expressions"].size(), 3u);
  EXPECT_EQ(again.score["expressions"], after["expressions"]);
  // Placed after the existing direction, with its neighbours' indentation.
  EXPECT_NE(written.find("<words xml:space=\"preserve\"> </words></direction-type></direction>\r\n\t\t\t<direction placement=\"above\">\r\n"
                         "\t\t\t\t<direction-type>\r\n\t\t\t\t\t<words>dolce</words>"),
            std::string::npos)
      << written;
}

// A direction after a change of divisions: its offset in the divisions in
// force where it is written.
TEST(MusicXmlPatch, ADirectionAfterADivisionsChangeLandsAtItsPosition) {
  Loaded l = Load("write/divisions.musicxml");
  json after = l.score;
  after["expressionDefinitions"] = json::parse(R"([{"number": 1, "text": "rit."}])");
  // One and a half quarters: half a quarter past the change to 4 divisions.
  after["expressions"] = json::parse(R"([{"measure": 1, "definition": 1, "staff": 1, "position": 1536}])");
  std::string written = Clean(l, after);
  size_t change = written.find("<attributes><divisions>4</divisions></attributes>");
  size_t direction = written.find("<words>rit.</words>");
  ASSERT_NE(direction, std::string::npos);
  EXPECT_LT(change, direction);
  EXPECT_NE(written.find("<offset>2</offset>", direction), std::string::npos) << written;
  EXPECT_LT(direction, written.find("<duration>12</duration>"));
}

// ---------------------------------------------------------------------------
// Refused, or with --lossy written without: one line each.

struct Refusal {
  const char* name;
  std::function<void(json&)> change;
  std::vector<std::string> lines;
};

TEST(MusicXmlPatch, AChangeTheFileCannotBeGivenIsRefusedWithALineEach) {
  const Refusal refusals[] = {
      {"a staff's time signature and its transposition",
       [](json& s) {
         s["staffTimeSignatures"] = json::parse(R"([{"staff": 1, "measure": 2, "timeSignature": "2/4"}])");
         s["staves"][0]["transposition"] = json{{"interval", -1}, {"alteration", -2}};
       },
       {"staff 1 changed other than in its name and abbreviation (its transposition, clef or instrument): not written",
        "measure 2: a staff's time signature changed: not written"}},
      {"the notes",
       [](json& s) { s["entries"][0]["duration"] = 1024; },
       {"measure 1: the notes changed: not written"}},
      {"a shape expression",
       [](json& s) { s["expressions"].push_back(json{{"measure", 2}, {"staff", 1}, {"notText", true}}); },
       {"measure 2: a new expression that is no text expression (a shape or a MIDI expression): not written"}},
      {"the title",
       [](json& s) { s["title"] = "Another"; },
       {"the score's title changed: not written"}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    Loaded l = Load("write/untouched.musicxml");
    json after = l.score;
    r.change(after);
    Written refused = Write(l, after);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.bytes.empty());
    std::vector<std::string> lines = Lines(refused.error);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, r.lines) << refused.error;
    // Lossy: the same lines as warnings, and the rest written.
    Loaded again = Load("write/untouched.musicxml");
    after["systems"][0]["leftMargin"] = 100;
    Written lossy = Write(again, after, false, true);
    EXPECT_TRUE(lossy.ok) << lossy.error;
    EXPECT_EQ(lossy.warnings, r.lines);
    EXPECT_NE(lossy.bytes.find("<left-margin>50</left-margin>"), std::string::npos);
  }
}

// A field the loader always writes, missing from the document after the
// command (or given under another name): the writer refuses the document
// with the field named, and writes nothing, rather than read a default
// (a margin of 0, a measure 0) into the file.
TEST(MusicXmlPatch, ADocumentWithoutAFieldItMustHoldIsRefusedWithTheFieldNamed) {
  const struct {
    const char* name;
    const char* pointer;  // the field taken out
    const char* field;
  } cases[] = {
      {"a system's left margin", "/systems/0/leftMargin", "leftMargin"},
      {"a system's first measure", "/systems/0/firstMeasure", "firstMeasure"},
      {"a page's first system", "/pages/0/firstSystem", "firstSystem"},
      {"the measure of a measure's settings", "/measures/settings/0/measure", "measure"},
      {"a definition's text", "/expressionDefinitions/0/text", "text"},
      {"an expression's staff", "/expressions/0/staff", "staff"},
      {"an expression's definition", "/expressions/0/definition", "definition"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Load("write/untouched.musicxml");
    json after = l.score;
    const json::json_pointer at(c.pointer);
    ASSERT_TRUE(after.contains(at)) << after.dump(1);
    json renamed = after[at];
    after[at.parent_pointer()].erase(at.back());
    after[at.parent_pointer()][std::string(c.field) + "Renamed"] = renamed;
    for (bool lossy : {false, true}) {
      Written w = Write(l, after, false, lossy);
      EXPECT_FALSE(w.ok);
      EXPECT_TRUE(w.bytes.empty());
      EXPECT_NE(w.error.find("lacks the field \"" + std::string(c.field) + "\""), std::string::npos) << w.error;
    }
  }
}

// A file in UTF-16: its offsets are not those of the text parsed, so it is
// written back unchanged only.
TEST(MusicXmlPatch, AFileNotInUtf8IsWrittenBackOnlyUnchanged) {
  std::string utf8 = Bytes("write/marks.musicxml");
  utf8.replace(utf8.find("UTF-8"), 5, "UTF-16");
  std::string utf16 = "\xFF\xFE";
  for (char c : utf8) utf16 += c, utf16 += '\0';
  Loaded l = LoadBytes(utf16, "utf16.musicxml");
  ASSERT_TRUE(l.source);
  EXPECT_TRUE(Clean(l, l.score) == utf16);
  json after = l.score;
  after["expressions"].erase(0);
  Written w = Write(l, after);
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.error.find("not in UTF-8"), std::string::npos) << w.error;
}

// ---------------------------------------------------------------------------
// Bounded output.

std::string Nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) open += "<x>", close += "</x>";
  std::string s = Bytes("write/marks.musicxml");
  size_t at = s.find("<note>");
  return s.insert(at, "<other>" + open + close + "</other>\n      ");
}

// Deeply nested elements come back as they were: nothing is indented anew.
TEST(MusicXmlPatch, DeepNestingIsCopiedNotReindented) {
  for (int depth : {20000, 200000}) {
    SCOPED_TRACE(depth);
    std::string file = Nested(depth);
    Loaded l = LoadBytes(file, "nested.musicxml");
    ASSERT_TRUE(l.source);
    json after = l.score;
    after["systems"][0]["leftMargin"] = 100;
    std::string written = Clean(l, after);
    EXPECT_LT(written.size(), file.size() + 400);
    EXPECT_NE(written.find(file.substr(file.find("<other>"), size_t(depth) * 7)), std::string::npos);
  }
}

TEST(MusicXmlPatch, OutputPastItsBoundIsRefused) {
  Loaded l = Load("write/marks.musicxml");
  musicxml::Patch patch(l.source->text, l.source->doc);
  std::string out, error;
  size_t size = l.source->text.size();
  ASSERT_TRUE(patch.Emit(out, size, error)) << error;
  EXPECT_FALSE(patch.Emit(out, size - 1, error));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(error.find("more than the"), std::string::npos) << error;
  // A change that makes it grow past the bound.
  pugi::xml_node measure = l.source->parts[0].measures[0];
  patch.SetText(patch.Append(measure, "direction"), std::string(64, 'x'));
  EXPECT_TRUE(patch.Emit(out, size + 200, error)) << error;
  EXPECT_FALSE(patch.Emit(out, size + 50, error));
}

// An element made and taken out again: the file as it was, and the DOM as
// parsed once the patch ends.
TEST(MusicXmlPatch, ANewElementTakenOutAgainLeavesNoTrace) {
  Loaded l = Load("write/marks.musicxml");
  pugi::xml_node measure = l.source->parts[0].measures[1];
  const size_t children = static_cast<size_t>(std::distance(measure.begin(), measure.end()));
  {
    musicxml::Patch patch(l.source->text, l.source->doc);
    pugi::xml_node made = patch.Append(measure, "direction");
    patch.Append(made, "direction-type");
    patch.SetAttribute(measure, "number", "2a");
    patch.Remove(made);
    patch.SetAttribute(measure, "number", "2");
    std::string out, error;
    ASSERT_TRUE(patch.Emit(out, musicxml::kMaxFileBytes, error)) << error;
    EXPECT_TRUE(out == l.source->text) << out;
  }
  EXPECT_EQ(static_cast<size_t>(std::distance(measure.begin(), measure.end())), children);
  EXPECT_STREQ(measure.attribute("number").value(), "2");
}

TEST(MusicXmlPatch, ACompressedFileKeepsEachUntouchedEntry) {
  Loaded l = Load("write/untouched.mxl");
  json after = l.score;
  after["systems"][0]["leftMargin"] = 100;
  std::string written = Clean(l, after, true);
  auto was = Entries(Bytes("write/untouched.mxl")), now = Entries(written);
  ASSERT_EQ(was.size(), now.size());
  for (size_t i = 0; i < was.size(); ++i) {
    SCOPED_TRACE(was[i].first);
    EXPECT_EQ(now[i].first, was[i].first);
    if (was[i].first == "untouched.musicxml") {
      auto [a, b] = Changed(was[i].second, now[i].second);
      EXPECT_EQ(a.size(), 1u);
      EXPECT_EQ(b.size(), 1u);
    } else {
      EXPECT_TRUE(now[i].second == was[i].second);
    }
  }
}

}  // namespace
