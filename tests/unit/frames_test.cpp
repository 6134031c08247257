// The simulated host's entry frames and layers: a frame store keyed by slot,
// measure and layer index, handles that are handed out and taken back, a
// layer count that may change between questions, and the score sections for
// entries, MIDI expressions and detail records.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cell_records.h"
#include "host_fixture.h"
#include "records.h"
#include "score.h"

namespace {

using simhost::Document;
using simhost::EntryFrames;
using simhost::FrameKey;
using simhost::FrameRange;
using simhost::Ids;
namespace rec = simhost::rec;

// Each test starts from a fresh host holding two frames in slot 1, measure 3: 4096 in layer 0 and
// 2048 in layer 1. The tests then read the host's own bookkeeping in host->frames next to what the
// callbacks return.
class FramesHostTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The staff numbers 5 and 9 differ from the slots in the frame keys below, which address a
    // slot and not a staff number.
    doc().staffOrder = {5, 9};
    doc().entryFrames.Set(FrameKey{1, 3, 0}, 4096);
    doc().entryFrames.Set(FrameKey{1, 3, 1}, 2048);
  }
  // Returns the handle as the host gave it, or nullptr when there is no frame to load. A handle
  // stays in frames.live until it is passed to NX_FreeTGF.
  void* Load(int16_t slot, int16_t measure, int16_t layer) {
    return host->NX_LoadTGF(0, slot, measure, layer, 1, kCallbackVersion);
  }
};

TEST_F(FramesHostTest, EachLoadGetsAHandleOfItsOwnThatAnswersItsDuration) {
  void* a = Load(1, 3, 0);
  void* b = Load(1, 3, 1);
  // The same key as for a: a host that shared one handle per frame would pass the check on a and b
  // but fail the one on again.
  void* again = Load(1, 3, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a, again);
  EXPECT_EQ(host->NX_GetTGFDuration(a, kCallbackVersion), 4096);
  EXPECT_EQ(host->NX_GetTGFDuration(b, kCallbackVersion), 2048);
  EXPECT_EQ(host->frames.live.size(), 3u);
  EXPECT_EQ(host->frames.mostLive, 3u);
}

TEST_F(FramesHostTest, NoFrameForALayerWithoutEntriesOrASlotOfZeroOrBelow) {
  // Frames are really stored at slots 0 and -1, so a null result there shows that the slot itself
  // is refused and not that the store was empty.
  doc().entryFrames.Set(FrameKey{0, 3, 0}, 100);
  doc().entryFrames.Set(FrameKey{-1, 3, 0}, 100);
  // Against the fixture's frames, the first three keys miss by layer, by slot and by measure in
  // turn; the last has a negative layer index.
  const FrameKey absent[] = {{1, 3, 2}, {2, 3, 0}, {1, 4, 0}, {0, 3, 0}, {-1, 3, 0}, {1, 3, -1}};
  for (const FrameKey& k : absent) {
    SCOPED_TRACE(::testing::Message() << k.slot << "/" << k.measure << "/" << k.layer);
    EXPECT_EQ(Load(k.slot, k.measure, k.layer), nullptr);
  }
  EXPECT_EQ(host->frames.loaded, 0u);
}

TEST_F(FramesHostTest, FreeingReleasesOnceAndRefusesAHandleThatIsNotLive) {
  void* a = Load(1, 3, 0);
  host->NX_FreeTGF(a, kCallbackVersion);
  EXPECT_TRUE(host->frames.live.empty());
  EXPECT_EQ(host->frames.freed, 1u);
  // Three frees are refused in a row: a handle already released, one never handed out, and null.
  // They add up in refusedFrees and leave freed at 1.
  host->NX_FreeTGF(a, kCallbackVersion);                                   // twice
  host->NX_FreeTGF(reinterpret_cast<void*>(uintptr_t(0x77)), kCallbackVersion);  // never given
  host->NX_FreeTGF(nullptr, kCallbackVersion);
  EXPECT_EQ(host->frames.refusedFrees, 3u);
  EXPECT_EQ(host->frames.freed, 1u);
  // A query on a dead handle answers 0 and is counted in refusedQueries, apart from the refused
  // frees.
  EXPECT_EQ(host->NX_GetTGFDuration(a, kCallbackVersion), 0);
  EXPECT_EQ(host->frames.refusedQueries, 1u);
}

TEST_F(FramesHostTest, LayerCountFollowsItsScriptThenTheSetCount) {
  host->frames.maxLayers = 3;
  // Each call of NX_GetMaxLayers uses up one scripted count, 2 and then 5; once the script is
  // empty, maxLayers answers, however often it is asked.
  host->frames.layerCounts = {2, 5};
  EXPECT_EQ(host->NX_GetMaxLayers(kCallbackVersion), 2);
  // NX_GetShowLayer goes by the count last given and takes nothing from the script. After the
  // answer 2, index 1 is the last layer and index 2 is outside; after 5, index 4 is inside.
  EXPECT_EQ(host->NX_GetShowLayer(1, kCallbackVersion), 1);
  EXPECT_EQ(host->NX_GetShowLayer(2, kCallbackVersion), 0);
  EXPECT_EQ(host->NX_GetMaxLayers(kCallbackVersion), 5);
  EXPECT_EQ(host->NX_GetShowLayer(4, kCallbackVersion), 1);
  EXPECT_EQ(host->NX_GetMaxLayers(kCallbackVersion), 3);
  EXPECT_EQ(host->NX_GetMaxLayers(kCallbackVersion), 3);
}

// Layers are indexed from 0 towards the host: index 0 is the first layer.
TEST_F(FramesHostTest, ShownLayersAreIndexedFromZero) {
  host->frames.hiddenLayers = {1};
  const int expected[] = {1, 0, 1, 1, 0};  // indexes 0 to 4 of four layers
  for (int16_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(host->NX_GetShowLayer(i, kCallbackVersion), expected[i]);
  }
  EXPECT_EQ(host->NX_GetShowLayer(-1, kCallbackVersion), 0);
}

TEST(EntryFrameStore, CopiesErasesAndInsertsARangeOfSlotsAndMeasures) {
  EntryFrames f;
  // Every duration spells out its own key, slot * 100 + measure, so 303 can only come from slot 3,
  // measure 3. This makes twelve frames.
  for (int16_t slot = 1; slot <= 3; ++slot)
    for (int16_t m = 1; m <= 4; ++m) f.Set(FrameKey{slot, m, 0}, slot * 100 + m);
  // Both ends are included: slots 2 to 3 and measures 2 to 3, four frames in all.
  FrameRange range{2, 3, 2, 3};
  EntryFrames copy = f.CopyRange(range);
  EXPECT_EQ(copy.Size(), 4u);
  EXPECT_EQ(copy.Find(FrameKey{3, 3, 0}), 303);
  EXPECT_FALSE(copy.Find(FrameKey{1, 2, 0}));
  // Erasing returns how many frames it removed, and 12 - 4 leaves 8. The copy taken before is not
  // affected.
  EXPECT_EQ(f.EraseRange(range), 4u);
  EXPECT_EQ(f.Size(), 8u);
  EXPECT_FALSE(f.Find(FrameKey{2, 2, 0}));
  // Moved two measures on; one that would pass measure 32767 is left out.
  copy.Set(FrameKey{2, 32766, 1}, 9);
  // The offsets are for slots and then measures: 202 moves from (2,2) to (2,4) and replaces 204.
  // For the added frame, 32766 + 2 = 32768 no longer fits an int16_t.
  f.Insert(copy, 0, 2);
  EXPECT_EQ(f.Find(FrameKey{2, 4, 0}), 202);
  EXPECT_EQ(f.Find(FrameKey{3, 5, 0}), 303);
  EXPECT_EQ(f.Size(), 10u);  // (2,4) and (3,4) replaced, (2,5) and (3,5) new
}

// Values at their limits: the last measure an int16_t can hold, the largest int32_t duration, and
// an id of 65535. The details also mix upper and lower case hex and include a record with no data.
const char* kCells = R"({
  "staves": [{"instrument": 3}, {"instrument": 7}],
  "measures": {"count": 32767},
  "systems": [{"firstMeasure": 1}],
  "pages": [{"firstSystem": 1}],
  "entries": [{"staff": 7, "measure": 32767, "layer": 4, "duration": 2147483647},
              {"staff": 3, "measure": 2, "layer": 1, "duration": 3072}],
  "midiExpressions": [{"staff": 7, "measure": 2, "position": 1024},
                      {"staff": 7, "measure": 2, "position": -5, "hostBytes": "0102030405ff"}],
  "details": [{"tag": "dtXY", "ids": [7, 3, 0], "data": "0a0B"}, {"tag": "dtXY", "ids": [65535, 0, 2], "data": ""}]
})";

TEST(CellScoreSections, LoadEntriesMidiExpressionsAndDetailsAndWriteThemBack) {
  Document doc;
  simhost::ScoreInfo info;
  std::string error;
  ASSERT_TRUE(simhost::LoadScoreText(kCells, "cells.json", doc, info, error)) << error;
  // The file names a staff and counts layers from 1, the store uses slots and counts from 0. Staff
  // 7 is second in the list, so it becomes slot 2, and layer 4 becomes index 3.
  EXPECT_EQ(doc.entryFrames.Find(FrameKey{2, 32767, 3}), 2147483647);
  EXPECT_EQ(doc.entryFrames.Find(FrameKey{1, 2, 0}), 3072);
  EXPECT_EQ(doc.entryFrames.Size(), 2u);
  // The third id numbers the expressions within one cell in file order, so the second one listed
  // for staff 7, measure 2 has index 1.
  const simhost::Bytes* second = doc.records.Find(rec::kMidiExpressionTag, Ids{7, 2, 1});
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->size(), 10u);
  EXPECT_EQ(rec::DecodeMidiExpression(*second).position, -5);
  // The last of the six hostBytes is the last byte of the ten-byte record, and the position beside
  // them still decodes as -5.
  EXPECT_EQ((*second)[9], 0xFF);
  EXPECT_EQ(rec::DecodeMidiExpression(*doc.records.Find(rec::kMidiExpressionTag, Ids{7, 2, 0})).position, 1024);
  EXPECT_EQ(*doc.records.Find(simhost::Tag("dtXY"), Ids{7, 3, 0}), (simhost::Bytes{0x0A, 0x0B}));
  // Empty data still makes a record; it must be found, not dropped.
  EXPECT_NE(doc.records.Find(simhost::Tag("dtXY"), Ids{65535, 0, 2}), nullptr);

  std::string written = simhost::WriteScoreText(doc, info);
  Document again;
  simhost::ScoreInfo againInfo;
  ASSERT_TRUE(simhost::LoadScoreText(written, "again.json", again, againInfo, error)) << error << written;
  EXPECT_EQ(again.entryFrames, doc.entryFrames);
  for (uint32_t tag : {rec::kMidiExpressionTag, simhost::Tag("dtXY")}) {
    // The id lists must match before the loop runs, because it dereferences what Find returns for
    // each id in both documents.
    ASSERT_EQ(again.records.AllOf(tag), doc.records.AllOf(tag));
    for (const Ids& ids : doc.records.AllOf(tag)) EXPECT_EQ(*again.records.Find(tag, ids), *doc.records.Find(tag, ids));
  }
}

// A module may attach records to, or a host keep frames in, cells that the
// file cannot name: a staff outside /staves, a measure outside the score.
// They are left out of the file, which then reads back with the rest.
// Frames the file cannot name are left out; records it cannot name in their
// sections are kept whole in "hostRecords".
TEST(CellScoreSections, WhatTheFileCannotNameIsLeftOutOrKeptWholeAndTheFileReadsBack) {
  const char* text = R"({"staves": [{"instrument": 3}, {"instrument": 7}], "measures": {"count": 4},
    "systems": [{"firstMeasure": 1}], "pages": [{"firstSystem": 1}],
    "entries": [{"staff": 7, "measure": 4, "layer": 2, "duration": 512}],
    "midiExpressions": [{"staff": 7, "measure": 2, "position": 1024}]})";
  Document doc;
  simhost::ScoreInfo info;
  std::string error;
  ASSERT_TRUE(simhost::LoadScoreText(text, "cells.json", doc, info, error)) << error;
  // Staves 42, 0 and -3 are not in the score, which has only 3 and 7; measures 5 and 0 lie on
  // either side of its 1 to 4.
  const Ids unnamed[] = {rec::CellIds(42, 2, 0), rec::CellIds(0, 2, 0), rec::CellIds(7, 5, 0),
                         rec::CellIds(7, 0, 0), rec::CellIds(-3, 1, 0)};
  for (const Ids& ids : unnamed) {
    rec::MidiExpression m;
    m.position = 99;
    doc.records.Put(rec::kMidiExpressionTag, ids, rec::Encode(m));
  }
  doc.entryFrames.Set(FrameKey{1, 5, 0}, 64);  // past the last measure
  doc.entryFrames.Set(FrameKey{2, 0, 0}, 64);

  std::string written = simhost::WriteScoreText(doc, info);
  Document again;
  simhost::ScoreInfo againInfo;
  ASSERT_TRUE(simhost::LoadScoreText(written, "again.json", again, againInfo, error)) << error << written;
  EXPECT_EQ(again.records.AllOf(rec::kMidiExpressionTag), doc.records.AllOf(rec::kMidiExpressionTag));
  EXPECT_EQ(*again.records.Find(rec::kMidiExpressionTag, rec::CellIds(42, 2, 0)),
            *doc.records.Find(rec::kMidiExpressionTag, rec::CellIds(42, 2, 0)));
  // Comparing the whole map proves that neither added frame came back. What remains is the entry
  // from the text: staff 7 as slot 2, measure 4, layer 2 as index 1.
  EXPECT_EQ(again.entryFrames.All(), (std::map<FrameKey, int32_t>{{FrameKey{2, 4, 1}, 512}}));
}

// One malformed section and where the loader must report it. The name also becomes part of the
// test's name, so it must be unique and use only letters, digits and underscores.
struct BadCells {
  const char* name;
  const char* section;  // replaces the three sections
  // Path to the offending value, with list positions counted from 0. For a duplicate it points at
  // the second occurrence.
  const char* place;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const BadCells& c, std::ostream* os) { *os << c.name; }

// The rows are judged against a score with staff 3 alone and ten measures, so staff 4 and measure
// 11 are just outside it. The huge duration is 2^64 - 1, which would turn into -1 if it were
// narrowed unchecked, and 65536 is one more than an id can hold.
const BadCells kBadCells[] = {
    {"unknown_staff", R"("entries": [{"staff": 4, "measure": 1, "layer": 1, "duration": 1}])", "/entries/0/staff"},
    {"measure_past_the_score", R"("entries": [{"staff": 3, "measure": 11, "layer": 1, "duration": 1}])",
     "/entries/0/measure"},
    {"layer_zero", R"("entries": [{"staff": 3, "measure": 1, "layer": 0, "duration": 1}])", "/entries/0/layer"},
    {"negative_duration", R"("entries": [{"staff": 3, "measure": 1, "layer": 1, "duration": -1}])",
     "/entries/0/duration"},
    {"huge_duration", R"("entries": [{"staff": 3, "measure": 1, "layer": 1, "duration": 18446744073709551615}])",
     "/entries/0/duration"},
    {"same_cell_layer_twice",
     R"("entries": [{"staff": 3, "measure": 1, "layer": 1, "duration": 1}, {"staff": 3, "measure": 1, "layer": 1, "duration": 2}])",
     "/entries/1"},
    {"entries_not_a_list", R"("entries": {"staff": 3})", "/entries"},
    {"unknown_field", R"("midiExpressions": [{"staff": 3, "measure": 1, "position": 0, "inci": 0}])",
     "/midiExpressions/0/inci"},
    {"short_host_bytes", R"("midiExpressions": [{"staff": 3, "measure": 1, "position": 0, "hostBytes": "0102"}])",
     "/midiExpressions/0/hostBytes"},
    {"tag_of_three", R"("details": [{"tag": "dtX", "ids": [1, 2, 0], "data": ""}])", "/details/0/tag"},
    {"midi_as_detail", R"("details": [{"tag": "dtME", "ids": [1, 2, 0], "data": ""}])", "/details/0/tag"},
    {"two_ids", R"("details": [{"tag": "dtXY", "ids": [1, 2], "data": ""}])", "/details/0/ids"},
    {"id_too_large", R"("details": [{"tag": "dtXY", "ids": [1, 65536, 0], "data": ""}])", "/details/0/ids/1"},
    {"odd_hex", R"("details": [{"tag": "dtXY", "ids": [1, 2, 0], "data": "abc"}])", "/details/0/data"},
    {"not_hex", R"("details": [{"tag": "dtXY", "ids": [1, 2, 0], "data": "zz"}])", "/details/0/data"},
    {"same_detail_twice",
     R"("details": [{"tag": "dtXY", "ids": [1, 2, 0], "data": ""}, {"tag": "dtXY", "ids": [1, 2, 0], "data": ""}])",
     "/details/1/ids"},
};

class MalformedCellSection : public ::testing::TestWithParam<BadCells> {};

TEST_P(MalformedCellSection, IsRefusedAtItsPlaceAndLeavesTheDocumentAlone) {
  // The section is pasted in as a bare member of the outer object, which is why the text before it
  // ends in a comma and the closing brace is added last.
  std::string text = std::string(R"({"staves": [{"instrument": 3}], "measures": {"count": 10},)"
                                 R"( "systems": [{"firstMeasure": 1}], )") +
                     GetParam().section + "}";
  Document doc;
  // A frame already in the document before the load: a loader that cleared or overwrote the
  // document before finding the error would lose the 77.
  doc.entryFrames.Set(FrameKey{1, 1, 0}, 77);
  simhost::ScoreInfo info;
  std::string error;
  EXPECT_FALSE(simhost::LoadScoreText(text, "bad.json", doc, info, error));
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  // The closing colon keeps "/entries/1" from also accepting an error at a field below it.
  EXPECT_EQ(error.rfind(std::string("bad.json: ") + GetParam().place + ": ", 0), 0u) << error;
  EXPECT_EQ(doc.entryFrames.Find(FrameKey{1, 1, 0}), 77);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedCellSection, ::testing::ValuesIn(kBadCells),
                         [](const ::testing::TestParamInfo<BadCells>& i) { return std::string(i.param.name); });

}  // namespace
