// Moving music through the host's clipboard: copy, cut, paste and release,
// against a simulated host that really keeps what a region's cells carry.
#include <cstring>
#include <optional>

#include "doc_fixture.h"
#include "ncregion.h"

namespace {

// The two kinds of record carry their staff in different places. Moving a MIDI expression to
// another staff changes only its identifiers, while moving an expression means rewriting the
// 16-bit staff inside its data.
constexpr uint32_t kMidiTag = simhost::Tag("dtME");        // named (staff, measure, inci)
constexpr uint32_t kExpressionTag = simhost::Tag("SODY");  // named (measure, inci), staff at offset 8

// A score of 8 measures with staves 10, 20 and 30 in slots 1, 2 and 3. Most tests take measures
// 2-3 at slots 1-2, which hold the marks 0x21, 0x22, 0x31, 0xA1 and 0xA3 and the frames 4096 and
// 2048. The other records lie just outside, so that a region reaching one slot or measure too far
// shows up.
class ClipboardTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    doc().staffOrder = {10, 20, 30};
    AddMeasures(8);
    Midi(10, 2, 0, 0x21);
    Midi(10, 2, 1, 0x22);
    Midi(20, 3, 0, 0x31);
    Midi(30, 2, 0, 0x41);  // outside slots 1-2
    Midi(10, 4, 0, 0x51);  // outside measures 2-3
    Expression(2, 0, 10, 0xA1);
    Expression(2, 1, 30, 0xA2);  // outside slots 1-2
    Expression(3, 0, 20, 0xA3);
    Frame(1, 2, 0, 4096);
    Frame(2, 3, 1, 2048);
    Frame(3, 2, 0, 1024);  // outside slots 1-2
  }
  // An entry frame at (slot in the document's order, measure, layer index).
  void Frame(int16_t slot, int16_t measure, int16_t layer, int32_t duration) {
    doc().entryFrames.Set(simhost::FrameKey{slot, measure, layer}, duration);
  }
  // Gives -1 when there is no frame, a value none of the durations set here has.
  int32_t FrameAt(int16_t slot, int16_t measure, int16_t layer) {
    return doc().entryFrames.Find(simhost::FrameKey{slot, measure, layer}).value_or(-1);
  }
  void Midi(uint16_t staff, uint16_t measure, uint16_t inci, uint8_t mark) {
    simhost::Bytes b(10, 0);
    b[0] = mark;
    doc().records.Put(kMidiTag, simhost::Ids{staff, measure, inci}, b);
  }
  void Expression(uint16_t measure, uint16_t inci, int16_t staff, uint8_t mark) {
    simhost::Bytes b(24, 0);
    b[0] = mark;
    le::Set16(b.data(), 8, static_cast<uint16_t>(staff));
    doc().records.Put(kExpressionTag, simhost::Ids{measure, inci}, b);
  }
  // The mark of the MIDI expression at (staff, measure, inci); 0 when none.
  int MidiAt(uint16_t staff, uint16_t measure, uint16_t inci) {
    const simhost::Bytes* b = doc().records.Find(kMidiTag, simhost::Ids{staff, measure, inci});
    return b ? (*b)[0] : 0;
  }
  // The expressions of a measure in inci order, as (mark, staff).
  std::vector<std::pair<int, int>> ExpressionsOf(uint16_t measure) {
    std::vector<std::pair<int, int>> out;
    // The walk ends at the first inci without a record, so a gap in the numbering hides whatever
    // comes after it. The tests of a cut rely on this to see that the remaining records were
    // renumbered from 0.
    for (uint16_t inci = 0;; ++inci) {
      const simhost::Bytes* b = doc().records.Find(kExpressionTag, simhost::Ids{measure, inci});
      if (!b) break;
      out.push_back({(*b)[0], le::Get16(b->data(), 8)});
    }
    return out;
  }
  using Marks = std::vector<std::pair<int, int>>;

  // Covers whole measures, from position 0 to the end of the last one.
  static NCMusicRegion Region(int16_t startMeasure, int16_t endMeasure, int16_t startSlot, int16_t endSlot) {
    EREGION r = MakeRegion(startMeasure, endMeasure, 0, eregion::kEndOfMeasure, startSlot, endSlot);
    return NCMusicRegion(&r);
  }
  // Points the region at a single cell and leaves its clipboard token alone. One cell is enough as
  // a paste target: its measure and slot say where the copied block begins, and the block's own
  // size says how far it extends.
  static void MoveTo(NCMusicRegion& region, int16_t measure, int16_t slot) {
    EREGION r = MakeRegion(measure, measure, 0, eregion::kEndOfMeasure, slot, slot);
    region.SetVellixRegion(&r);
  }
};

// The block moves by 4 measures and 1 slot. What staff 10 (slot 1) had in measure 2 goes to staff
// 20 (slot 2) in measure 6, and what staff 20 had in measure 3 goes to staff 30 in measure 7.
TEST_F(ClipboardTest, CopyThenPasteElsewhere_WritesTheCellsAtTheTargetsStart) {
  NCMusicRegion region = Region(2, 3, 1, 2);
  ASSERT_TRUE(region.CopyMusic());
  EXPECT_NE(region.GetClipboardToken(), 0u);
  EXPECT_EQ(host->clipboard.LiveTokens(), 1u);
  // The source is unchanged.
  EXPECT_EQ(MidiAt(10, 2, 0), 0x21);
  EXPECT_EQ(ExpressionsOf(2), (Marks{{0xA1, 10}, {0xA2, 30}}));

  Midi(20, 6, 0, 0x99);  // replaced by the paste
  Midi(10, 6, 0, 0x98);  // beside the target: kept
  Frame(2, 6, 2, 512);   // replaced by the paste
  Frame(1, 6, 2, 256);   // beside the target: kept
  MoveTo(region, 6, 2);
  ASSERT_TRUE(region.PasteMusic());
  EXPECT_EQ(FrameAt(2, 6, 0), 4096);
  EXPECT_EQ(FrameAt(3, 7, 1), 2048);
  // The source cell has no frame in layer index 2, so the 512 there must go: a paste replaces the
  // whole cell and does not merge layer by layer.
  EXPECT_EQ(FrameAt(2, 6, 2), -1);
  EXPECT_EQ(FrameAt(1, 6, 2), 256);
  EXPECT_EQ(FrameAt(3, 6, 0), -1);
  EXPECT_EQ(FrameAt(1, 2, 0), 4096);  // the source keeps its frames
  EXPECT_EQ(MidiAt(20, 6, 0), 0x21);
  EXPECT_EQ(MidiAt(20, 6, 1), 0x22);
  EXPECT_EQ(MidiAt(30, 7, 0), 0x31);
  EXPECT_EQ(MidiAt(10, 6, 0), 0x98);
  EXPECT_EQ(MidiAt(30, 6, 0), 0);  // staff 30 at measure 2 was not copied
  // The staff inside the record has followed the move, from 10 to 20. 0xA2 is absent because it
  // belongs to staff 30, outside the copied slots.
  EXPECT_EQ(ExpressionsOf(6), (Marks{{0xA1, 20}}));
  EXPECT_EQ(ExpressionsOf(7), (Marks{{0xA3, 30}}));
  EXPECT_EQ(region.GetClipboardToken(), host->CallsTo(NotavoCallback::NX_CopyCutMusic)[0].result);

  EXPECT_TRUE(region.ReleaseMusic());
  EXPECT_EQ(region.GetClipboardToken(), 0u);
  EXPECT_EQ(host->clipboard.LiveTokens(), 0u);
}

// Positions 100 and 2000 are used instead of a whole measure, so that the comparison of the first
// 20 bytes also covers position fields that differ from the usual ones.
TEST_F(ClipboardTest, EveryClipboardRecordIsTheRegionFieldsWithTheHostFieldsSet) {
  EREGION source = MakeRegion(2, 3, 100, 2000, 1, 2);
  NCMusicRegion region(&source);
  ASSERT_TRUE(region.CopyMusic());
  EREGION target = MakeRegion(6, 6, 0, eregion::kEndOfMeasure, 2, 2);
  region.SetVellixRegion(&target);
  ASSERT_TRUE(region.PasteMusic());
  // The copy is put first and the paste second, to line up with the source and target in expected
  // below.
  std::vector<simhost::TraceEntry> calls = host->CallsTo(NotavoCallback::NX_CopyCutMusic);
  for (const simhost::TraceEntry& e : host->CallsTo(NotavoCallback::NX_InsertMergeMusic)) calls.push_back(e);
  ASSERT_EQ(calls.size(), 2u);
  const EREGION* expected[2] = {&source, &target};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(calls[static_cast<size_t>(i)].callback);
    const std::vector<uint8_t>& b = calls[static_cast<size_t>(i)].bytes;
    ASSERT_EQ(b.size(), 32u);
    EXPECT_EQ(0, std::memcmp(b.data(), expected[i]->bytes, 20));
    EXPECT_EQ(le::GetU32(b.data(), 20), 1u);
    EXPECT_EQ(le::GetU32(b.data(), 24), 1u);
    EXPECT_EQ(le::GetU32(b.data(), 28), 0u);
  }
  // The region's bytes are traced apart from the arguments, which leaves the mode alone here: 1
  // for a copy, and 2 for a cut in the next test.
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_CopyCutMusic)[0].args, (std::vector<int64_t>{1}));
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_InsertMergeMusic)[0].args[1], 1);
  region.ReleaseMusic();
}

TEST_F(ClipboardTest, Cut_RemovesTheCellsAndRenumbersWhatStays) {
  NCMusicRegion region = Region(2, 3, 1, 2);
  ASSERT_TRUE(region.CutMusic());
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_CopyCutMusic)[0].args, (std::vector<int64_t>{2}));
  EXPECT_EQ(MidiAt(10, 2, 0), 0);
  EXPECT_EQ(MidiAt(10, 2, 1), 0);
  EXPECT_EQ(MidiAt(20, 3, 0), 0);
  EXPECT_EQ(MidiAt(30, 2, 0), 0x41);
  EXPECT_EQ(MidiAt(10, 4, 0), 0x51);
  // With 0xA1 gone from inci 0, 0xA2 has moved down from inci 1. Left at 1 it would not be found,
  // since the helper stops at the first gap.
  EXPECT_EQ(ExpressionsOf(2), (Marks{{0xA2, 30}}));
  EXPECT_TRUE(ExpressionsOf(3).empty());
  EXPECT_EQ(FrameAt(1, 2, 0), -1);
  EXPECT_EQ(FrameAt(2, 3, 1), -1);
  EXPECT_EQ(FrameAt(3, 2, 0), 1024);
  // Pasted back where it was, the music returns.
  ASSERT_TRUE(region.PasteMusic());
  EXPECT_EQ(MidiAt(10, 2, 1), 0x22);
  EXPECT_EQ(FrameAt(2, 3, 1), 2048);
  // The music returns but the old order does not: 0xA2 now holds inci 0, so the pasted 0xA1 is
  // added after it.
  EXPECT_EQ(ExpressionsOf(2), (Marks{{0xA2, 30}, {0xA1, 10}}));
  EXPECT_EQ(ExpressionsOf(3), (Marks{{0xA3, 20}}));
  region.ReleaseMusic();
}

// A region holds one token at a time. Taking a second would overwrite the first, and the host's
// file behind it could no longer be released through the region. The call count of 1 shows that
// the refusal comes before the host is asked.
TEST_F(ClipboardTest, ASecondCopyWhileATokenIsHeld_IsRefusedAndKeepsTheFirst) {
  NCMusicRegion region = Region(2, 3, 1, 2);
  ASSERT_TRUE(region.CopyMusic());
  uint32_t first = region.GetClipboardToken();
  EXPECT_FALSE(region.CopyMusic());
  EXPECT_FALSE(region.CutMusic());
  EXPECT_EQ(region.GetClipboardToken(), first);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CopyCutMusic), 1u);
  EXPECT_EQ(MidiAt(10, 2, 0), 0x21);  // the refused cut removed nothing
  EXPECT_TRUE(region.ReleaseMusic());
  EXPECT_TRUE(region.CopyMusic());
  EXPECT_NE(region.GetClipboardToken(), first);
  region.ReleaseMusic();
}

// A paste does not use up the token, so the same music can go to several places until it is
// released. After that the region's token is 0, and both a paste and a second release fail without
// reaching the host.
TEST_F(ClipboardTest, PasteTwicePastesTwice_AfterReleaseNothing) {
  NCMusicRegion region = Region(2, 2, 1, 1);
  ASSERT_TRUE(region.CopyMusic());
  MoveTo(region, 5, 3);
  EXPECT_TRUE(region.PasteMusic());
  MoveTo(region, 7, 2);
  EXPECT_TRUE(region.PasteMusic());
  EXPECT_EQ(MidiAt(30, 5, 1), 0x22);
  EXPECT_EQ(MidiAt(20, 7, 1), 0x22);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_InsertMergeMusic), 2u);
  EXPECT_TRUE(region.ReleaseMusic());
  EXPECT_FALSE(region.PasteMusic());
  EXPECT_FALSE(region.ReleaseMusic());
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_InsertMergeMusic), 2u);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_DisposeNtvClipFileToken), 1u);
}

TEST_F(ClipboardTest, PasteAtAnEmptyRegion_IsRefusedBeforeTheHostIsAsked) {
  NCMusicRegion region = Region(2, 2, 1, 1);
  ASSERT_TRUE(region.CopyMusic());
  // Setting no region empties the fields but not the token, so the copied music can still be
  // released, or pasted once a target is set again.
  region.SetVellixRegion(nullptr);
  EXPECT_FALSE(region.PasteMusic());
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_InsertMergeMusic), 0u);
  EXPECT_NE(region.GetClipboardToken(), 0u);  // still held, to be released
  EXPECT_TRUE(region.ReleaseMusic());
}

TEST_F(ClipboardTest, CopyAndCutOfAnEmptyOrOutOfRangeRegion_AreRefused) {
  NCMusicRegion empty;
  EXPECT_FALSE(empty.CopyMusic());
  EXPECT_FALSE(empty.CutMusic());
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CopyCutMusic), 0u);  // refused before the host is asked
  // Each case breaks one bound of a score with 8 measures and 3 slots, both counted from 1; for
  // example, measures 7 to 9 begin inside the score and end outside it.
  struct {
    const char* name;
    int16_t m1, m2, s1, s2;
  } cases[] = {{"measures past the end", 7, 9, 1, 1}, {"slots past the staves", 2, 3, 3, 4},
               {"slot 0", 2, 3, 0, 1},                {"start after end", 3, 2, 1, 1},
               {"measure 0 to 2", 0, 2, 1, 1},        {"to measure and slot 32767", 1, 32767, 1, 32767},
               {"slots 3 to 1", 2, 3, 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NCMusicRegion region = Region(c.m1, c.m2, c.s1, c.s2);
    // A cut is tried rather than a copy because one wrongly accepted would remove music, which the
    // checks at the end of the test would notice.
    EXPECT_FALSE(region.CutMusic());
    EXPECT_EQ(region.GetClipboardToken(), 0u);
  }
  // A mode that is neither copy nor cut.
  EREGION r = MakeRegion(2, 3, 0, eregion::kEndOfMeasure, 1, 2);
  // The callback is called directly, as CopyMusic and CutMusic send only the modes 1 and 2.
  EXPECT_EQ(NX_CopyCutMusic(&r, 3, kCallbackVersion), 0u);
  EXPECT_EQ(NX_CopyCutMusic(&r, 0, kCallbackVersion), 0u);
  EXPECT_EQ(host->clipboard.LiveTokens(), 0u);
  EXPECT_EQ(MidiAt(10, 2, 0), 0x21);
  EXPECT_EQ(ExpressionsOf(2).size(), 2u);
}

TEST_F(ClipboardTest, PasteIsRefusedPastTheEndAndForTokensTheHostDoesNotHold) {
  NCMusicRegion region = Region(2, 3, 1, 2);
  ASSERT_TRUE(region.CopyMusic());
  // The copied block is 2 measures by 2 slots, so the whole of it must fit. From measure 8 it
  // would need a measure 9, and from slot 3 a slot 4, though the target cell itself exists in both
  // cases.
  for (auto [measure, slot] : {std::pair<int16_t, int16_t>{8, 1}, {7, 3}, {9, 1}, {0, 1}, {32767, 1}}) {
    SCOPED_TRACE(testing::Message() << measure << " " << slot);
    MoveTo(region, measure, slot);
    EXPECT_FALSE(region.PasteMusic());
  }
  // A refused paste writes nothing, not even the part of the block that would have fit.
  EXPECT_EQ(MidiAt(10, 8, 0), 0);
  EXPECT_EQ(MidiAt(30, 7, 0), 0);

  EREGION target = MakeRegion(5, 5, 0, eregion::kEndOfMeasure, 1, 1);
  // Kept in a local because the release clears the region's own copy, and the token is needed
  // afterwards to show that the host no longer accepts it. The calls go straight to the host,
  // since the region would refuse a paste without a token by itself.
  uint32_t held = region.GetClipboardToken();
  EXPECT_EQ(NX_InsertMergeMusic(held + 100, &target, 1, kCallbackVersion), 0);  // never given
  EXPECT_EQ(NX_InsertMergeMusic(0, &target, 1, kCallbackVersion), 0);
  EXPECT_EQ(NX_InsertMergeMusic(held, nullptr, 1, kCallbackVersion), 0);
  EXPECT_TRUE(region.ReleaseMusic());
  EXPECT_EQ(NX_InsertMergeMusic(held, &target, 1, kCallbackVersion), 0);  // released
  EXPECT_EQ(NX_DisposeNtvClipFileToken(held, kCallbackVersion), 0);
  EXPECT_EQ(MidiAt(10, 5, 0), 0);
  EXPECT_EQ(host->clipboard.LiveTokens(), 0u);
}

TEST_F(ClipboardTest, WithoutTheHostsClipboardCallbacksNothingIsHeld) {
  // The listed callbacks are the ones this host lacks. The document starts afresh with the new
  // host, so its staves and measures are set up again.
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_CopyCutMusic, NotavoCallback::NX_DisposeNtvClipFileToken});
  doc().staffOrder = {10};
  AddMeasures(2);
  NCMusicRegion region = Region(1, 2, 1, 1);
  EXPECT_FALSE(region.CopyMusic());
  EXPECT_EQ(region.GetClipboardToken(), 0u);
  EXPECT_FALSE(region.PasteMusic());
}

TEST_F(ClipboardTest, AFailedReleaseKeepsTheToken) {
  NCMusicRegion region = Region(2, 3, 1, 2);
  ASSERT_TRUE(region.CopyMusic());
  uint32_t token = region.GetClipboardToken();
  // Makes the host answer 0, a failure, to the release. The region may forget its token only when
  // the host confirms the release; otherwise nothing would be left to try again with.
  host->answerWhen = [](const simhost::TraceEntry& e) -> std::optional<int64_t> {
    if (e.callback == NotavoCallback::NX_DisposeNtvClipFileToken) return 0;
    return std::nullopt;
  };
  host->clipboard.files.erase(token);  // the host lost the file
  EXPECT_FALSE(region.ReleaseMusic());
  EXPECT_EQ(region.GetClipboardToken(), token);
}

TEST_F(ClipboardTest, InAnotherInstrumentList_TheStavesAreThoseOfTheList) {
  // In this list slot 1 is staff 30 and slot 2 is staff 10, while the document's own order has 10
  // and 20 there. Slots looked up in the wrong list would copy from staff 20 and paste to staff
  // 10.
  AddSystemStaves(3, {{30, 0}, {10, -100}});
  EREGION r = MakeRegion(2, 2, 0, eregion::kEndOfMeasure, 2, 2, 3);  // staff 10
  NCMusicRegion region(&r);
  ASSERT_TRUE(region.CopyMusic());
  EREGION t = MakeRegion(5, 5, 0, eregion::kEndOfMeasure, 1, 1, 3);  // staff 30
  region.SetVellixRegion(&t);
  ASSERT_TRUE(region.PasteMusic());
  EXPECT_EQ(MidiAt(30, 5, 0), 0x21);
  EXPECT_EQ(ExpressionsOf(5), (Marks{{0xA1, 30}}));
  EXPECT_EQ(FrameAt(3, 5, 0), 4096);  // frames go by the staff's slot in the document
  region.ReleaseMusic();
}

TEST_F(ClipboardTest, ARecordTooShortToNameItsStaff_StaysWhereItIs) {
  // The staff takes two bytes at offset 8, so a record must have at least 10 bytes to name one;
  // this one has 4.
  doc().records.Put(kExpressionTag, simhost::Ids{3, 1}, simhost::Bytes{0xEE, 0, 0, 0});
  NCMusicRegion region = Region(2, 3, 1, 3);
  ASSERT_TRUE(region.CutMusic());
  EXPECT_EQ(ExpressionsOf(2).size(), 0u);
  // Looked up directly, not through ExpressionsOf, which reads the staff at offset 8 and would go
  // past the end of these 4 bytes. The record has moved from inci 1 to 0 because 0xA3 was cut from
  // in front of it.
  ASSERT_EQ(doc().records.Find(kExpressionTag, simhost::Ids{3, 0})->size(), 4u);  // renumbered, kept
  MoveTo(region, 6, 1);
  ASSERT_TRUE(region.PasteMusic());
  EXPECT_EQ(ExpressionsOf(7), (Marks{{0xA3, 20}}));
  region.ReleaseMusic();
}

TEST_F(ClipboardTest, AMeasureRecordWithOtherIdentifiers_IsNeitherTakenNorRemoved) {
  // Named (measure, inci) with a third identifier: not one of the measure's
  // numbered records, so a cut leaves it and a paste does not repeat it.
  simhost::Bytes odd(24, 0);
  odd[0] = 0xEE;
  // Staff 10 lies inside the region, and so does measure 2, so only the third identifier keeps
  // this record out of the cut.
  le::Set16(odd.data(), 8, 10);
  doc().records.Put(kExpressionTag, simhost::Ids{2, 0, 1}, odd);
  NCMusicRegion region = Region(2, 3, 1, 2);
  ASSERT_TRUE(region.CutMusic());
  EXPECT_NE(doc().records.Find(kExpressionTag, simhost::Ids{2, 0, 1}), nullptr);
  MoveTo(region, 6, 1);
  ASSERT_TRUE(region.PasteMusic());
  EXPECT_EQ(ExpressionsOf(6), (Marks{{0xA1, 10}}));
  EXPECT_EQ(ExpressionsOf(7), (Marks{{0xA3, 20}}));
  region.ReleaseMusic();
}

TEST_F(ClipboardTest, ARegionOverAnEmptySlotOfAStaffList_IsRefused) {
  // Slot 2 of the list names staff 0, which is no staff. The region is refused as a whole,
  // although slots 1 and 3 do name staves.
  AddSystemStaves(3, {{10, 0}, {0, -100}, {20, -200}});
  EREGION r = MakeRegion(2, 3, 0, eregion::kEndOfMeasure, 1, 3, 3);
  NCMusicRegion region(&r);
  EXPECT_FALSE(region.CopyMusic());
  EXPECT_EQ(host->clipboard.LiveTokens(), 0u);
}

TEST_F(ClipboardTest, TokensNeverWrapToZero) {
  // The next token given is the largest 32-bit value. A plain increment would then give 0, which a
  // region takes to mean that it holds nothing, so the host has to pass on to 1.
  host->clipboard.nextToken = 0xFFFFFFFFu;
  NCMusicRegion a = Region(2, 2, 1, 1), b = Region(3, 3, 1, 1);
  ASSERT_TRUE(a.CopyMusic());
  ASSERT_TRUE(b.CopyMusic());
  EXPECT_EQ(a.GetClipboardToken(), 0xFFFFFFFFu);
  EXPECT_EQ(b.GetClipboardToken(), 1u);
  EXPECT_EQ(host->clipboard.LiveTokens(), 2u);
  EXPECT_TRUE(a.ReleaseMusic());
  EXPECT_TRUE(b.ReleaseMusic());
}

TEST_F(ClipboardTest, RecordsDifferingOnlyInTheSpareWord_AreCopiedAndCutApart) {
  simhost::Bytes other(10, 0);
  other[0] = 0x23;
  // The same staff, measure and inci as the record marked 0x21, but with a fourth identifier of 1.
  // Both must be moved, and the fourth identifier must survive the paste, or one record would
  // overwrite the other.
  doc().records.Put(kMidiTag, simhost::Ids{10, 2, 0, 1}, other);
  NCMusicRegion region = Region(2, 2, 1, 1);
  ASSERT_TRUE(region.CutMusic());
  EXPECT_EQ(doc().records.Find(kMidiTag, simhost::Ids{10, 2, 0, 1}), nullptr);
  MoveTo(region, 6, 2);
  ASSERT_TRUE(region.PasteMusic());
  EXPECT_EQ(MidiAt(20, 6, 0), 0x21);
  const simhost::Bytes* pasted = doc().records.Find(kMidiTag, simhost::Ids{20, 6, 0, 1});
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ((*pasted)[0], 0x23);
  region.ReleaseMusic();
}

// A staff list may name a staff twice: the region's cells are each staff
// once, at the first slot naming it, whether the list is copied from or
// pasted into.
TEST_F(ClipboardTest, AStaffNamedTwiceInAList_IsCopiedAndPastedOnce) {
  AddSystemStaves(3, {{10, 0}, {20, -100}, {10, -200}});
  {
    SCOPED_TRACE("copied from the list");
    // Slots 1 to 3 give staves 10, 20 and 10 again, so the block has three rows and the third
    // stays empty. Had staff 10 been taken twice, its music would also appear on staff 30 after
    // the paste.
    EREGION r = MakeRegion(2, 3, 0, eregion::kEndOfMeasure, 1, 3, 3);
    NCMusicRegion region(&r);
    ASSERT_TRUE(region.CopyMusic());
    MoveTo(region, 6, 1);  // staves 10, 20, 30 of the document's list
    ASSERT_TRUE(region.PasteMusic());
    EXPECT_EQ(FrameAt(1, 6, 0), 4096);
    EXPECT_EQ(FrameAt(3, 6, 0), -1);  // the third row holds nothing
    EXPECT_EQ(MidiAt(10, 6, 1), 0x22);
    EXPECT_EQ(MidiAt(30, 6, 0), 0);
    EXPECT_EQ(ExpressionsOf(6), (Marks{{0xA1, 10}}));
    region.ReleaseMusic();
  }
  {
    SCOPED_TRACE("pasted into the list");
    NCMusicRegion region = Region(2, 2, 1, 3);  // staves 10, 20, 30
    ASSERT_TRUE(region.CopyMusic());
    // Rows 1 and 3 both lead to staff 10. If row 3 were written too, staff 30's frame of 1024 and
    // its mark 0x41 would replace the 4096 and 0x21 that staff 10 has just received.
    EREGION t = MakeRegion(5, 5, 0, eregion::kEndOfMeasure, 1, 3, 3);
    region.SetVellixRegion(&t);
    ASSERT_TRUE(region.PasteMusic());
    // Staff 10 takes its own row; staff 30's music has no staff to go to.
    EXPECT_EQ(FrameAt(1, 5, 0), 4096);
    EXPECT_EQ(MidiAt(10, 5, 0), 0x21);
    EXPECT_EQ(MidiAt(10, 5, 1), 0x22);
    EXPECT_EQ(ExpressionsOf(5), (Marks{{0xA1, 10}}));
    region.ReleaseMusic();
  }
}

// An edit cancelled after a cut, a paste and a record change puts the whole
// document back: records, entry frames and all; only its log tells of it.
TEST_F(ClipboardTest, ACancelledEditAroundACutAndAPaste_RestoresTheWholeDocument) {
  // A full copy by value, taken before the edit starts, to compare the whole document with
  // afterwards.
  const simhost::Document before = doc();
  ASSERT_EQ(NX_StartNotavoEdit("Move music", kCallbackVersion), 1);
  NCMusicRegion region = Region(2, 3, 1, 2);
  ASSERT_TRUE(region.CutMusic());
  MoveTo(region, 6, 2);
  ASSERT_TRUE(region.PasteMusic());
  // The block starts zeroed, so with only the staff and measure set it names inci 0: the record of
  // staff 30 in measure 2, whose mark changes from 0x41 to 0x77.
  uint8_t ids[idblock::kSize] = {};
  le::Set16(ids, idblock::kId1, 30);
  le::Set16(ids, idblock::kId2, 2);
  uint8_t changed[10] = {0x77};
  ASSERT_EQ(NX_SaveEData(kMidiTag, ids, changed, sizeof changed, kCallbackVersion), 1);
  // Shows that the edit did change something; otherwise the comparison after the cancel would pass
  // without proving anything.
  EXPECT_FALSE(doc() == before);
  ASSERT_EQ(NX_CancelNotavoEdit(kCallbackVersion), 1);

  // The cancelled edit stays in the log, so that entry is added to the old copy before the two are
  // compared.
  simhost::Document expected = before;
  expected.edits.push_back({"Move music", simhost::EditOutcome::kCancelled});
  EXPECT_TRUE(doc() == expected);
  EXPECT_EQ(FrameAt(1, 2, 0), 4096);  // the cut music is back
  EXPECT_EQ(FrameAt(2, 6, 0), -1);    // the pasted music is gone
  // The cut's file is the host's, not the document's: it is still there.
  EXPECT_TRUE(region.PasteMusic());
  EXPECT_EQ(MidiAt(20, 6, 0), 0x21);
  EXPECT_TRUE(region.ReleaseMusic());
}

// Measures last as each staff's time signature says.
TEST_F(ClipboardTest, MeasureDurations_FollowEachStaffsTimeSignature) {
  // A signature is a number of beats and the length of a beat, here 3 x 1024 = 3072. A staff's own
  // signature holds from its measure on until a later one replaces it: staff 20 keeps 3072 in
  // measure 2 and takes the score's 2 x 1024 = 2048 from measure 3.
  doc().signatures.staffTimes[20][1] = simhost::TimeSignature{3, 1024};
  doc().signatures.staffTimes[30][4] = simhost::TimeSignature{2, 1536};
  doc().signatures.times[3] = simhost::TimeSignature{2, 1024};
  doc().measureDurations[3] = doc().measureDurations[4] = 2048;
  // The last three cases answer 0: a staff not in the score, a measure past the end and measure 0.
  struct {
    int16_t staff, measure;
    int32_t duration;
  } cases[] = {{10, 1, 4096}, {20, 1, 3072}, {20, 2, 3072}, {20, 3, 2048}, {30, 3, 2048},
               {30, 4, 3072}, {10, 4, 2048}, {99, 1, 0},    {20, 9, 0},    {20, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(NX_GetMeasureDuration(c.staff, c.measure, kCallbackVersion), c.duration) << c.staff << " " << c.measure;
  // A region measured on the staff in 3/4 beside one in 4/4.
  EXPECT_EQ(Region(1, 2, 2, 3).CalcDuration(), 6144);
  // The region's first staff decides, not the longest or shortest measure. Slots 2 to 3 start at
  // staff 20 and give 2 x 3072 = 6144, while slots 1 to 3 start at staff 10 and give 2 x 4096 =
  // 8192.
  EXPECT_EQ(Region(1, 2, 1, 3).CalcDuration(), 8192);
}

}  // namespace
