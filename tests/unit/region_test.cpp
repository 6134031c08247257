// Music regions: what they take from host records and from the host's
// selection and whole document, their membership tests and their hand-back
// to the host.
#include <cstring>

#include "doc_fixture.h"
#include "ncregion.h"

namespace {

class RegionTest : public DocTest {};

// A default-built region has start and end measure 0, so measure 0 itself passes the membership
// test although the region is empty.
TEST_F(RegionTest, WithoutARecord_IsAnEmptyRegionOfDocument0) {
  NCMusicRegion region;
  EXPECT_STREQ(region.ClassName(), "NCMusicRegion");
  EXPECT_TRUE(region.IsEmpty());
  EXPECT_EQ(region.GetDocumentID(), 0);
  EXPECT_EQ(region.GetClipboardToken(), 0u);
  EXPECT_TRUE(region.IsMeasureIncluded(0));
  for (int16_t m : {-32768, -1, 1, 32767}) EXPECT_FALSE(region.IsMeasureIncluded(m)) << m;
  EXPECT_TRUE(region.IsPartial());  // its end position is 0
  // This has to come before the staff checks, because IsStaffIncluded asks the host and would
  // leave entries in the trace.
  EXPECT_TRUE(host->trace.empty());
  // Slots count from 1, so the default slot range 0 to 0 takes in none of the three staves, and
  // staff 3 is not in the order at all.
  doc().staffOrder = {0, 1, 2};
  for (int16_t staff : {0, 1, 2, 3}) EXPECT_FALSE(region.IsStaffIncluded(staff)) << staff;
}

TEST_F(RegionTest, FromARecord_CopiesTheFieldsAndTakesTheCurrentDocument) {
  // A second document is made current so that the expected ID 2 differs both from the 0 of a
  // region without a record and from the first document's 1.
  host->OpenDocument("second");
  host->SetCurrentDocument(2);
  EREGION r = MakeRegion(3, 7, 480, 960, 2, 4, 6);
  // The end list differs from the start list 6: GetInstrumentList must give the start one, while
  // the 9 must still come back in the bytes compared below.
  le::Set16(r.bytes, eregion::kEndInstList, 9);
  for (int i = 20; i < 32; ++i) r.bytes[i] = 0xEE;  // host fields, not read
  NCMusicRegion region(&r);
  EXPECT_EQ(region.GetStartMeasure(), 3);
  EXPECT_EQ(region.GetEndMeasure(), 7);
  EXPECT_EQ(region.GetStartMeasurePos(), 480);
  EXPECT_EQ(region.GetEndMeasurePos(), 960);
  EXPECT_EQ(region.GetStartSlot(), 2);
  EXPECT_EQ(region.GetEndSlot(), 4);
  EXPECT_EQ(region.GetInstrumentList(), 6);
  EXPECT_EQ(region.GetDocumentID(), 2);
  EREGION back = region.ToVellixRegion();
  EXPECT_EQ(0, std::memcmp(back.bytes, r.bytes, 20));
  // The tail comes back as zeros rather than 0xEE, so the record handed out is built from the
  // region's own fields and is no copy of the input.
  for (int i = 20; i < 32; ++i) EXPECT_EQ(back.bytes[i], 0) << i;
  // The document is asked for once, while the region is being built; the getters and
  // ToVellixRegion work from what was stored.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_GetCurrentVellixDocument), 1u);
}

// A region is empty only when both measures are 0. One zero end is not enough: 0..5 and 3..0 both
// count as non-empty and keep their values.
TEST_F(RegionTest, Accessors_GiveZeroMeasuresOnlyForAnEmptyRegion) {
  struct {
    int16_t start, end;
    bool empty;
    int16_t getStart, getEnd;
  } cases[] = {{0, 0, true, 0, 0}, {0, 5, false, 0, 5}, {3, 0, false, 3, 0}, {-2, 2, false, -2, 2}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    EREGION r = MakeRegion(c.start, c.end);
    NCMusicRegion region(&r);
    EXPECT_EQ(region.IsEmpty(), c.empty);
    EXPECT_EQ(region.GetStartMeasure(), c.getStart);
    EXPECT_EQ(region.GetEndMeasure(), c.getEnd);
  }
}

// Both positions must match exactly. A start of -1 lies before the measure's start yet still makes
// the region partial, as does an end one short of 0x7FFFFFFF.
TEST_F(RegionTest, IsPartial_UnlessFromTheStartOfTheFirstToTheEndOfTheLastMeasure) {
  struct {
    int32_t startPos, endPos;
    bool partial;
  } cases[] = {{0, 0x7FFFFFFF, false}, {1, 0x7FFFFFFF, true}, {0, 0x7FFFFFFE, true}, {-1, 0x7FFFFFFF, true}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.startPos << " " << c.endPos);
    EREGION r = MakeRegion(1, 2, c.startPos, c.endPos);
    EXPECT_EQ(NCMusicRegion(&r).IsPartial(), c.partial);
  }
}

// The start position limits only the start measure and the end position only the end measure. In
// 3..5 with 480 and 960, measure 4 takes even position -100000, while 3 refuses 479 and 5 refuses
// 961. When start and end are the same measure, as with 7, both limits apply to it.
TEST_F(RegionTest, IsMeasurePosWithin_HonoursBothPositionBoundsInclusively) {
  struct {
    int16_t start, end;
    int32_t startPos, endPos;
    // The measure asked about is wider than the region's 16-bit fields. Cut to 16 bits, 65539
    // would become 3 and position 500 would wrongly pass; likewise -32769 would become 32767.
    int32_t measure, pos;
    bool within;
  } cases[] = {
      {3, 5, 480, 960, 3, 479, false}, {3, 5, 480, 960, 3, 480, true},  {3, 5, 480, 960, 4, -100000, true},
      {3, 5, 480, 960, 4, 0x7FFFFFFF, true}, {3, 5, 480, 960, 5, 960, true}, {3, 5, 480, 960, 5, 961, false},
      {3, 5, 480, 960, 2, 500, false}, {3, 5, 480, 960, 6, 500, false},
      {7, 7, 100, 200, 7, 100, true},  {7, 7, 100, 200, 7, 200, true},    {7, 7, 100, 200, 7, 99, false},
      {7, 7, 100, 200, 7, 201, false},
      // A measure beyond 16 bits lies in no region, not in the region of its
      // low 16 bits.
      {3, 5, 480, 960, 3 + 65536, 0, false}, {3, 5, 480, 960, 3 + 65536, 500, false},
      {-32768, 32767, 0, 0x7FFFFFFF, 32768, 0, false}, {-32768, 32767, 0, 0x7FFFFFFF, -32769, 0, false},
      {-32768, 32767, 0, 0x7FFFFFFF, 32767, 0, true}, {-32768, 32767, 0, 0x7FFFFFFF, -32768, 0, true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "measure " << c.measure << " pos " << c.pos);
    EREGION r = MakeRegion(c.start, c.end, c.startPos, c.endPos);
    EXPECT_EQ(NCMusicRegion(&r).IsMeasurePosWithin(c.measure, c.pos), c.within);
  }
}

// The same staff can have different slots in different lists: staff 30 is slot 3 in list 0 but
// slot 1 in list 4. A staff missing from the list stays outside even when the slot range spans 0,
// as 0..3 and -5..9 do for staff 40.
TEST_F(RegionTest, IsStaffIncluded_CountsSlotsInTheRegionsInstrumentList) {
  doc().staffOrder = {10, 20, 30};
  AddSystemStaves(4, {{30, 0}, {10, -200}});  // system 4's own list
  struct {
    uint16_t list;
    int16_t startSlot, endSlot, staff;
    bool included;
  } cases[] = {
      {0, 2, 3, 10, false}, {0, 2, 3, 20, true}, {0, 2, 3, 30, true},  {0, 2, 3, 40, false},
      {0, 0, 3, 40, false}, {0, -5, 9, 40, false}, {4, 1, 1, 30, true}, {4, 1, 1, 10, false},
      {4, 2, 2, 10, true},  {4, 1, 2, 20, false},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "list " << c.list << " staff " << c.staff);
    EREGION r = MakeRegion(1, 1, 0, eregion::kEndOfMeasure, c.startSlot, c.endSlot, c.list);
    NCMusicRegion region(&r);
    // Building the region already calls the host for the current document, so the trace is cleared
    // to make the slot query its first entry.
    host->ClearTrace();
    EXPECT_EQ(region.IsStaffIncluded(c.staff), c.included);
    ASSERT_EQ(host->CountCalls(NotavoCallback::NX_InstToSlot), 1u);
    EXPECT_EQ(host->trace[0].args, (std::vector<int64_t>{c.staff, c.list}));
  }
}

TEST_F(RegionTest, SetFullDocument_TakesTheWholeDocumentRecord) {
  AddMeasures(12);
  doc().staffOrder = {1, 2, 3};
  // The selection is deliberately narrower than the document: had the region taken it, the
  // measures would be 4 and 5 instead of 1 and 12.
  Select(4, 5);
  NCMusicRegion region;
  EXPECT_TRUE(region.SetFullDocument());
  EXPECT_EQ(region.GetStartMeasure(), 1);
  EXPECT_EQ(region.GetEndMeasure(), 12);
  EXPECT_EQ(region.GetStartSlot(), 1);
  EXPECT_EQ(region.GetEndSlot(), 3);
  EXPECT_FALSE(region.IsPartial());
  EXPECT_EQ(region.GetDocumentID(), 1);
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_GetCurERegions)[0].version, kCallbackVersion);
}

TEST_F(RegionTest, SetCurrentSelection_ReportsWhetherTheHostHasOne) {
  AddMeasures(12);
  NCMusicRegion region;
  Select(4, 9);
  EXPECT_TRUE(region.SetCurrentSelection());
  EXPECT_EQ(region.GetStartMeasure(), 4);
  EXPECT_EQ(region.GetEndMeasure(), 9);
  // The region still holds 4..9 from the first call, so finding it empty afterwards shows that the
  // failed call overwrote it.
  doc().hasSelection = false;
  EXPECT_FALSE(region.SetCurrentSelection());
  EXPECT_TRUE(region.IsEmpty());  // the fields are taken whatever the result
}

TEST_F(RegionTest, WithoutTheRegionCallbacks_SettersStartFromClearedRecords) {
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_GetCurERegions, NotavoCallback::NX_GetCurrentVellixDocument,
                         NotavoCallback::NX_SetCurERegion});
  // The region starts with measures 3..7, so an empty result can only come from the setter
  // clearing it, not from its initial state.
  EREGION r = MakeRegion(3, 7);
  NCMusicRegion region(&r);
  EXPECT_TRUE(region.SetFullDocument());
  EXPECT_TRUE(region.IsEmpty());
  EXPECT_EQ(region.GetEndMeasurePos(), 0);
  EXPECT_EQ(region.GetDocumentID(), 0);
  // Filled again, because SetFullDocument has already emptied the region and the next check would
  // otherwise prove nothing.
  region.SetVellixRegion(&r);
  EXPECT_FALSE(region.SetCurrentSelection());
  EXPECT_TRUE(region.IsEmpty());
  EXPECT_FALSE(region.SetInDocument());
}

TEST_F(RegionTest, SetInDocument_HandsTheRegionFieldsToTheHost) {
  AddMeasures(12);
  EREGION r = MakeRegion(2, 6, 10, 20, 1, 2, 0);
  // Only the first 20 bytes are compared below, since the region does not keep these last 12.
  for (int i = 20; i < 32; ++i) r.bytes[i] = 0xEE;
  NCMusicRegion region(&r);
  EXPECT_TRUE(region.SetInDocument());
  ASSERT_TRUE(doc().hasSelection);
  EXPECT_EQ(0, std::memcmp(doc().selection.bytes, r.bytes, 20));
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_SetCurERegion)[0].version, kCallbackVersion);
}

// A region remembers the document that was current when it took its record. SetInDocument compares
// that with the current one first and returns false without calling the host, so measures from
// document 1 never become a selection in document 2.
TEST_F(RegionTest, AfterTheCurrentDocumentChanges_SetInDocumentAsksNothing) {
  EREGION r = MakeRegion(2, 6);
  NCMusicRegion region(&r);
  EXPECT_TRUE(region.IsCurrentDocument());
  host->OpenDocument("other");
  host->SetCurrentDocument(2);
  EXPECT_FALSE(region.IsCurrentDocument());
  EXPECT_FALSE(region.SetInDocument());
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SetCurERegion), 0u);
  // Both documents are checked: the refused call must neither select in the new document nor reach
  // back into the old one.
  EXPECT_FALSE(host->FindDoc(1)->hasSelection);
  EXPECT_FALSE(host->FindDoc(2)->hasSelection);
  // Taking the region again binds it to the new document.
  region.SetVellixRegion(&r);
  EXPECT_TRUE(region.SetInDocument());
  EXPECT_TRUE(host->FindDoc(2)->hasSelection);
}

// A null record clears the fields but still binds the region to the current document, here 1,
// unlike a region built without a record, whose document stays 0.
TEST_F(RegionTest, SetVellixRegion_WithoutARecordEmptiesTheRegion) {
  EREGION r = MakeRegion(2, 6);
  NCMusicRegion region(&r);
  region.SetVellixRegion(nullptr);
  EXPECT_TRUE(region.IsEmpty());
  EXPECT_EQ(region.GetDocumentID(), 1);
}

}  // namespace
