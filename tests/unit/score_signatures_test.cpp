// Score files: key signatures and the staves' own time signatures, what the
// host measures from them, and that --out keeps them and the clipboard's
// effects.
#include <gmock/gmock.h>

#include <string>

#include "doc_fixture.h"
#include "ncregion.h"
#include "score.h"
#include "score_sections.h"

namespace {

using ::testing::HasSubstr;

using simhost::ScoreInfo;
using simhost::TimeSignature;

// Wraps the sections under test in one fixed score: instruments 3, 7 and 9 in staff slots 1 to 3,
// twelve measures, a measure-wide 6/8 from measure 5 and 4/4 from measure 9. The comma goes in
// only when there are sections, so an empty argument still gives valid JSON.
std::string Score(const std::string& sections) {
  return R"({
  "staves": [{"instrument": 3}, {"instrument": 7}, {"instrument": 9}],
  "measures": {"count": 12, "settings": [{"measure": 5, "timeSignature": "6/8"}, {"measure": 9, "timeSignature": "4/4"}]},
  "systems": {"measuresPerSystem": 4})" +
         (sections.empty() ? "" : ",\n  " + sections) + "\n}";
}

// Keys come by name and by word, staff times as text and as beats with a beat duration. A beat of
// 8192 is twice the whole note of 4096, so no denominator could express it.
const char* kSections = R"("keySignatures": [{"measure": 1, "key": "E flat major"}, {"measure": 5, "key": "c minor"},
                    {"measure": 7, "key": "f sharp minor"}, {"measure": 9, "keyWord": 512}],
  "staffTimeSignatures": [{"staff": 7, "measure": 1, "timeSignature": "3/4"},
                          {"staff": 9, "measure": 6, "beats": 2, "beatDuration": 8192},
                          {"staff": 9, "measure": 9, "timeSignature": "5/8"}])";

class ScoreSignaturesTest : public DocTest {
 protected:
  bool Load(const std::string& text, std::string& error) {
    return simhost::LoadScoreText(text, "score.json", doc(), info, error);
  }
  ScoreInfo info;
};

TEST_F(ScoreSignaturesTest, KeysAndStaffTimesReachTheDocument) {
  std::string error;
  ASSERT_TRUE(Load(Score(kSections), error)) << error;
  const simhost::Signatures& s = doc().signatures;
  // The low byte of a key word is a signed count of sharps; the high byte is 0 for major and 1 for
  // minor. E flat major has three flats, -3 or 0xFD, giving 0x00FD, and c minor with the same
  // flats gives 0x01FD. The word 512 is stored as it came.
  EXPECT_EQ(s.keys, (std::map<int16_t, uint16_t>{{1, 0x00FD}, {5, 0x01FD}, {7, 0x0103}, {9, 0x0200}}));
  // A measure without its own entry takes the latest key before it: measure 4 still has the key of
  // measure 1, and measure 8 that of measure 7.
  EXPECT_EQ(s.KeyAt(4), 0x00FD);
  EXPECT_EQ(s.KeyAt(8), 0x0103);
  EXPECT_EQ(s.times.at(5), (TimeSignature{6, 512}));
  EXPECT_EQ(s.staffTimes.at(7).at(1), (TimeSignature{3, 1024}));
  EXPECT_EQ(s.staffTimes.at(9).at(6), (TimeSignature{2, 8192}));
  // The measure-wide signatures of the measure settings are signatures too.
  EXPECT_EQ(s.TimeAt(3, 5).Duration(), 3072);
}

TEST_F(ScoreSignaturesTest, EachStaffIsMeasuredByItsOwnSignature) {
  std::string error;
  ASSERT_TRUE(Load(Score(kSections), error)) << error;
  // The latest signature at or before the measure wins, whether the staff's own or measure-wide.
  // Staff 7 leaves its 3/4 for the 4/4 of measure 9. Staff 9 has both kinds at measure 9 and its
  // own decides: 5/8 is 5 times 512, or 2560. An unknown instrument (4) and a measure past the
  // last (13) give 0.
  struct {
    int16_t staff, measure;
    int32_t duration;
  } cases[] = {
      {3, 1, 4096}, {7, 1, 3072}, {7, 4, 3072}, {7, 5, 3072},  // the measure-wide 6/8 is newer than 3/4
      {9, 5, 3072}, {9, 6, 16384}, {9, 8, 16384}, {9, 9, 2560}, {7, 9, 4096}, {3, 12, 4096},
      {4, 1, 0},    {3, 13, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NX_GetMeasureDuration(c.staff, c.measure, kCallbackVersion), c.duration) << c.staff << " " << c.measure;
}

TEST_F(ScoreSignaturesTest, WritingAndLoadingAgainKeepsThem) {
  std::string error;
  ASSERT_TRUE(Load(Score(kSections), error)) << error;
  std::string text = simhost::WriteScoreText(doc(), info);
  // The writer prefers the name when a key has one; 512 has a high byte of 2, neither major nor
  // minor, and comes back as a word.
  EXPECT_THAT(text, HasSubstr("\"key\": \"f sharp minor\""));
  EXPECT_THAT(text, HasSubstr("\"keyWord\": 512"));
  EXPECT_THAT(text, HasSubstr("\"beatDuration\": 8192"));
  simhost::Document again;
  ScoreInfo againInfo;
  ASSERT_TRUE(simhost::LoadScoreText(text, "again.json", again, againInfo, error)) << error << "\n" << text;
  EXPECT_EQ(again.signatures, doc().signatures);
  EXPECT_EQ(again.measureDurations, doc().measureDurations);
}

TEST_F(ScoreSignaturesTest, SignaturesTheTextCannotWrite_AreWrittenAsBeatsAndDuration) {
  std::string error;
  // Three rows step outside the text form, each in its own way: 100 beats is one more than the 99
  // of the last row, a beat of 32 would need the denominator 128, and 1000 does not divide 4096.
  // The last row still fits, as 4096 / 64 makes it 99/64.
  ASSERT_TRUE(Load(Score(R"("staffTimeSignatures": [
      {"staff": 3, "measure": 1, "beats": 100, "beatDuration": 1024},
      {"staff": 3, "measure": 2, "beats": 3, "beatDuration": 32},
      {"staff": 3, "measure": 3, "beats": 3, "beatDuration": 1000},
      {"staff": 3, "measure": 4, "beats": 99, "beatDuration": 64}])"),
                   error))
      << error;
  std::string text = simhost::WriteScoreText(doc(), info);
  EXPECT_THAT(text, HasSubstr("\"timeSignature\": \"99/64\""));
  simhost::Document again;
  ScoreInfo againInfo;
  ASSERT_TRUE(simhost::LoadScoreText(text, "again.json", again, againInfo, error)) << error << "\n" << text;
  EXPECT_EQ(again.signatures, doc().signatures);
}

TEST_F(ScoreSignaturesTest, KeyNamesAndKeyWordsAgree) {
  // The range covers high bytes 0 and 1 with every low byte. Read as signed, 0xF9 is -7, so each
  // mode has fifteen names, from -7 to 7. Turning a name back into its word also proves that no
  // two words share a name.
  for (int word = 0; word < 0x200; ++word) {
    std::optional<std::string> name = simhost::score_signatures::KeyName(static_cast<uint16_t>(word));
    int8_t sharps = static_cast<int8_t>(word & 0xFF);
    EXPECT_EQ(name.has_value(), sharps >= -7 && sharps <= 7) << word;
    if (name) {
      EXPECT_EQ(simhost::score_signatures::KeyWord(*name), word) << *name;
    }
  }
  EXPECT_EQ(simhost::score_signatures::KeyName(0x00FE), "B flat major");
  EXPECT_EQ(simhost::score_signatures::KeyWord("B sharp major"), std::nullopt);  // twelve sharps
  EXPECT_EQ(simhost::score_signatures::KeyWord("H major"), std::nullopt);
}

TEST_F(ScoreSignaturesTest, MalformedSectionsAreRefusedWithTheirPlace) {
  struct {
    const char* name;
    std::string sections;
    const char* place;
    const char* what;
  } cases[] = {
      {"an unknown key", R"("keySignatures": [{"measure": 1, "key": "H major"}])", "/keySignatures/0/key",
       "must name a key"},
      {"too many flats", R"("keySignatures": [{"measure": 1, "key": "F flat major"}])", "/keySignatures/0/key",
       "at most seven"},
      {"key and key word", R"("keySignatures": [{"measure": 1, "key": "C major", "keyWord": 0}])",
       "/keySignatures/0", "one of the two"},
      {"a key word past 16 bits", R"("keySignatures": [{"measure": 1, "keyWord": 65536}])",
       "/keySignatures/0/keyWord", "0 to 65535"},
      {"two keys in a measure",
       R"("keySignatures": [{"measure": 3, "key": "C major"}, {"measure": 3, "key": "G major"}])",
       "/keySignatures/1/measure", "already has its key"},
      {"a measure past the end", R"("keySignatures": [{"measure": 13, "key": "C major"}])",
       "/keySignatures/0/measure", "1 to 12"},
      {"an unknown staff", R"("staffTimeSignatures": [{"staff": 4, "measure": 1, "timeSignature": "3/4"}])",
       "/staffTimeSignatures/0/staff", "no staff with instrument 4"},
      {"a bad time", R"("staffTimeSignatures": [{"staff": 3, "measure": 1, "timeSignature": "3/5"}])",
       "/staffTimeSignatures/0/timeSignature", "such as \"3/4\""},
      {"both forms",
       R"("staffTimeSignatures": [{"staff": 3, "measure": 1, "timeSignature": "3/4", "beats": 3}])",
       "/staffTimeSignatures/0", "not both"},
      {"a zero beat", R"("staffTimeSignatures": [{"staff": 3, "measure": 1, "beats": 3, "beatDuration": 0}])",
       "/staffTimeSignatures/0/beatDuration", "1 to 32767"},
      {"twice for a staff",
       R"("staffTimeSignatures": [{"staff": 3, "measure": 2, "timeSignature": "3/4"},
                                  {"staff": 3, "measure": 2, "timeSignature": "2/4"}])",
       "/staffTimeSignatures/1/measure", "already has a time signature"},
      {"not a list", R"("keySignatures": {"measure": 1})", "/keySignatures", "must be a list"},
      {"an unknown field", R"("keySignatures": [{"measure": 1, "key": "C major", "clef": 1}])",
       "/keySignatures/0/clef", "unknown field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(Load(Score(c.sections), error));
    // The colon after the place makes the match exact: without it an expected /keySignatures/0
    // would also accept an error at /keySignatures/0/key.
    EXPECT_THAT(error, HasSubstr(std::string("score.json: ") + c.place + ": "));
    EXPECT_THAT(error, HasSubstr(c.what));
    EXPECT_TRUE(doc().signatures.keys.empty());
  }
}

TEST_F(ScoreSignaturesTest, TheWrittenScoreKeepsWhatTheClipboardMoved) {
  std::string error;
  // In the file, staff is the instrument and layer counts from 1; the frame keys below hold the
  // staff's slot and count layers from 0.
  ASSERT_TRUE(Load(Score(R"("entries": [{"staff": 3, "measure": 2, "layer": 1, "duration": 4096}],
  "midiExpressions": [{"staff": 3, "measure": 2, "position": 512}])"),
                   error))
      << error;
  // Regions name staves by slot: 1 is instrument 3 here, and the target's slot 3 is instrument 9.
  // The region object that cut the music is aimed at the target before it pastes.
  EREGION source = MakeRegion(2, 2, 0, eregion::kEndOfMeasure, 1, 1);
  NCMusicRegion region(&source);
  ASSERT_TRUE(region.CutMusic());
  EREGION target = MakeRegion(10, 10, 0, eregion::kEndOfMeasure, 3, 3);
  region.SetVellixRegion(&target);
  ASSERT_TRUE(region.PasteMusic());
  ASSERT_TRUE(region.ReleaseMusic());
  simhost::Document again;
  ScoreInfo againInfo;
  std::string text = simhost::WriteScoreText(doc(), info);
  ASSERT_TRUE(simhost::LoadScoreText(text, "again.json", again, againInfo, error)) << error;
  EXPECT_EQ(again.entryFrames, doc().entryFrames);
  EXPECT_EQ(again.entryFrames.Find(simhost::FrameKey{3, 10, 0}), 4096);
  EXPECT_EQ(again.entryFrames.Find(simhost::FrameKey{1, 2, 0}), std::nullopt);
  // These records are keyed by instrument, not slot, so the target is 9 here. The absent old
  // record shows a move, not a copy.
  EXPECT_NE(again.records.Find(simhost::Tag("dtME"), simhost::Ids{9, 10, 0}), nullptr);
  EXPECT_EQ(again.records.Find(simhost::Tag("dtME"), simhost::Ids{3, 2, 0}), nullptr);
}

}  // namespace
