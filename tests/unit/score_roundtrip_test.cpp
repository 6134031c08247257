// The score writer against random documents: records of every kind the host
// knows, and of kinds it does not, with random bytes, random lengths and
// random identifiers, written and read again; the records read are the
// records written, byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "expression_records.h"
#include "record_kinds.h"
#include "records.h"
#include "score.h"
#include "staves.h"

namespace {

using simhost::Bytes;
using simhost::Document;
using simhost::Ids;
namespace rec = simhost::rec;

constexpr const char* kBase = R"({
  "staves": [{"instrument": 1, "name": "Flute"}, {"instrument": 2}, {"instrument": 5, "transposition": 2}],
  "measures": {"count": 12, "settings": [{"measure": 4, "barline": "final"}, {"measure": 9, "pageBreak": true}]},
  "systems": [{"firstMeasure": 1}, {"firstMeasure": 5}, {"firstMeasure": 9}],
  "pages": [{"firstSystem": 1}, {"firstSystem": 3}],
  "pageFormat": {"score": {"firstSystemLeftMargin": 180, "otherSystemsLeftMargin": 60}},
  "parts": [{"id": 1, "name": "Flute"}],
  "staffLists": [{"list": 1, "staves": [1, 5]}],
  "measureNumbers": [{"firstMeasure": 1, "prefix": "m."}],
  "midiExpressions": [{"staff": 2, "measure": 3, "position": 1024}],
  "details": [{"tag": "dtXY", "ids": [1, 2, 0], "data": "0a0b"}],
  "categories": [{"number": 1}],
  "expressionDefinitions": [{"number": 1, "text": "Allegro", "category": 1}],
  "expressions": [{"measure": 2, "definition": 1, "staff": 1}],
  "articulations": [{"number": 1, "main": {"character": 46}}]
})";

Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Identifiers the sections name, and identifiers they cannot.
Ids RandomIds(std::mt19937& rng) {
  auto small = [&] { return static_cast<uint16_t>(rng() % 6); };
  switch (rng() % 4) {
    case 0: return Ids{small(), 0, 0, 0};
    case 1: return Ids{small(), small(), 0, 0};
    case 2: return Ids{small(), small(), small(), small()};
    default: return Ids{static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()), small(), 0};
  }
}

// The base score with random records of every kind: new ones, and the
// loaded ones overwritten. Staff systems and pages keep the measure and
// system they start at (the frame of the layout); every other byte is
// random.
Document RandomDocument(unsigned seed) {
  Document doc;
  simhost::ScoreInfo info;
  std::string error;
  EXPECT_TRUE(simhost::LoadScoreText(kBase, "base.json", doc, info, error)) << error;
  std::mt19937 rng(seed);
  std::vector<uint32_t> tags = {simhost::Tag("dtXY"), simhost::Tag("Zz01"), 0x01020304u};
  for (const rec::KindDef& k : rec::AllKinds()) tags.push_back(k.tag);
  for (uint32_t tag : tags) {
    const rec::KindDef* kind = rec::FindKind(tag);
    const bool frame = tag == rec::kStaffSystemTag || tag == rec::kPageTag;
    auto sized = [&] {
      size_t size = kind ? static_cast<size_t>(kind->size) : 8;
      switch (rng() % 4) {
        case 0: return size;
        case 1: return size + rng() % 24;    // longer than its kind: the host's bytes
        case 2: return size - std::min<size_t>(size, rng() % 4);  // shorter
        default: return size + rng() % 200;
      }
    };
    for (const Ids& ids : doc.records.AllOf(tag)) {
      Bytes b = RandomBytes(rng, frame ? static_cast<size_t>(kind->size) + rng() % 8 : sized());
      if (frame) {
        const rec::FieldDef* start = kind->Field(tag == rec::kStaffSystemTag ? "first measure" : "first system");
        rec::WriteField(b, *start, *rec::ReadField(*doc.records.Find(tag, ids), *start));
      }
      doc.records.Put(tag, ids, b);
    }
    if (frame) continue;
    for (int n = 0; n < 3; ++n) {
      Ids ids = RandomIds(rng);
      if (tag == rec::kMeasureTag) ids = Ids{static_cast<uint16_t>(1 + rng() % 12), 0, 0, static_cast<uint16_t>(rng() % 2)};
      doc.records.Put(tag, ids, RandomBytes(rng, sized()));
    }
  }
  // A detail record above 65536 bytes, of a tag the score writes back.
  doc.records.Put(simhost::Tag("dtXY"), Ids{3, 4, 0}, RandomBytes(rng, 70000 + seed));
  return doc;
}

TEST(ScoreRoundTrip, EveryByteOfEveryRecordOfARandomDocumentIsWrittenAndReadAgain) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Document doc = RandomDocument(seed);
    simhost::ScoreInfo info;
    std::string text, error;
    ASSERT_TRUE(simhost::WriteScoreText(doc, info, text, error)) << error;
    Document again;
    simhost::ScoreInfo againInfo;
    ASSERT_TRUE(simhost::LoadScoreText(text, "again.json", again, againInfo, error)) << error;
    ASSERT_EQ(again.records.Tags(), doc.records.Tags());
    for (uint32_t tag : doc.records.Tags()) {
      ASSERT_EQ(again.records.AllOf(tag), doc.records.AllOf(tag)) << simhost::TagText(tag);
      for (const Ids& ids : doc.records.AllOf(tag))
        ASSERT_EQ(*again.records.Find(tag, ids), *doc.records.Find(tag, ids))
            << simhost::TagText(tag) << " " << ids.id1 << "/" << ids.id2 << "/" << ids.id3 << "/" << ids.spare;
    }
    // And the text is a fixed point: written again, it is the same.
    std::string twice;
    ASSERT_TRUE(simhost::WriteScoreText(again, againInfo, twice, error)) << error;
    EXPECT_EQ(twice, text);
  }
}

// The bytes a framework compares that the sections do not name: an
// articulation's host bytes (offsets 16 to 20, 28, 30, 36 to 46, and a tail
// past 48 bytes), a definition's host bits of its category word (bits 14 and
// 15 at offset 26), a detail record above 65536 bytes.
TEST(ScoreRoundTrip, TheHostBytesOfArticulationsDefinitionsAndLargeDetailsAreKept) {
  Document doc;
  simhost::ScoreInfo info;
  std::string error;
  ASSERT_TRUE(simhost::LoadScoreText(kBase, "base.json", doc, info, error)) << error;
  Bytes& articulation = *doc.records.Find(rec::kArticulationDefTag, Ids{1});
  for (int at : {16, 17, 18, 19, 20, 28, 30, 36, 40, 46}) articulation[static_cast<size_t>(at)] = 0xA5;
  articulation.resize(52, 0x3C);
  Bytes& definition = *doc.records.Find(rec::kTextExpressionDefTag, Ids{1});
  definition[27] |= 0xC0;
  const Bytes large(65536 + 7, 0x42);
  doc.records.Put(simhost::Tag("dtXY"), Ids{9, 9, 0}, large);

  std::string text;
  ASSERT_TRUE(simhost::WriteScoreText(doc, info, text, error)) << error;
  Document again;
  ASSERT_TRUE(simhost::LoadScoreText(text, "again.json", again, info, error)) << error;
  EXPECT_EQ(*again.records.Find(rec::kArticulationDefTag, Ids{1}), articulation);
  EXPECT_EQ(*again.records.Find(rec::kTextExpressionDefTag, Ids{1}), definition);
  EXPECT_EQ(*again.records.Find(simhost::Tag("dtXY"), Ids{9, 9, 0}), large);
}

// The score file's limit is the reader's: a written score is pretty-printed
// while that fits, compact JSON when the pretty text would pass the limit,
// and written whole, never refused, when even the compact one passes it; the
// reader still refuses that one as a file. (A text whose pretty form alone
// passes the limit is among the heavy checks: large_scores.sh.)
TEST(ScoreRoundTrip, AScoreLargerThanAFileMayBeIsWrittenCompactNotRefused) {
  const struct {
    const char* name;
    size_t recordBytes;  // a host record, written as hex: two characters a byte
    bool compact;
    bool readable;
  } cases[] = {
      {"small", 16, false, true},
      {"compact past the limit", simhost::kMaxScoreFileBytes / 2 + 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    simhost::ScoreInfo info;
    std::string error;
    ASSERT_TRUE(simhost::LoadScoreText(kBase, "base.json", doc, info, error)) << error;
    doc.records.Put(simhost::Tag("Zz01"), Ids{1}, Bytes(c.recordBytes, 0x5A));
    std::string text;
    ASSERT_TRUE(simhost::WriteScoreText(doc, info, text, error)) << error;
    EXPECT_EQ(text.compare(0, 2, "{\"") == 0, c.compact) << text.substr(0, 20);
    Document again;
    simhost::ScoreInfo againInfo;
    EXPECT_EQ(simhost::LoadScoreText(text, "written.json", again, againInfo, error), c.readable) << error;
    if (c.readable) {
      EXPECT_TRUE(again.records == doc.records);
    } else {
      EXPECT_NE(error.find("larger than 16777216"), std::string::npos) << error;
    }
  }
}

}  // namespace
