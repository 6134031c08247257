// Region operations against the simulated host: overlap, the whole-document
// tests, duration, slot conversion and widening to all staves.
#include <cstring>
#include <optional>

#include "doc_fixture.h"
#include "ncregion.h"
#include "ncstaff.h"
#include "staves.h"

namespace {

class RegionOpsTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // Slots count from 1, so slot 1 is staff 10, slot 2 is staff 20 and slot 3 is staff 30. Slots
    // from 4 on have no staff.
    doc().staffOrder = {10, 20, 30};
  }
  // The defaults give a region of whole measures on slot 1 in instrument list 0, the document's
  // own order, so a test names just the bounds it is about.
  static NCMusicRegion Region(int16_t startMeasure, int16_t endMeasure, int32_t startPos = 0,
                              int32_t endPos = eregion::kEndOfMeasure, int16_t startSlot = 1, int16_t endSlot = 1,
                              uint16_t instList = 0) {
    EREGION r = MakeRegion(startMeasure, endMeasure, startPos, endPos, startSlot, endSlot, instList);
    return NCMusicRegion(&r);
  }
};

TEST_F(RegionOpsTest, IsOverlapping_ComparesMeasuresAndPositionsOnASharedStaff) {
  struct {
    const char* name;
    int16_t aStart, aEnd;
    // The end position belongs to the region: an end at 479 meets a start at 479 but not one at
    // 480.
    int32_t aEndPos;
    int16_t bStart, bEnd;
    int32_t bStartPos;
    bool overlap;
  } cases[] = {
      {"1-4 and 5-8", 1, 4, eregion::kEndOfMeasure, 5, 8, 0, false},
      {"1-5 and 5-8", 1, 5, eregion::kEndOfMeasure, 5, 8, 0, true},
      {"to 5:479 and from 5:480", 1, 5, 479, 5, 8, 480, false},
      {"to 5:479 and from 5:479", 1, 5, 479, 5, 8, 479, true},
      {"9-12 and 5-8", 9, 12, eregion::kEndOfMeasure, 5, 8, 0, false},
      {"3-3 inside 1-8", 3, 3, eregion::kEndOfMeasure, 1, 8, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Region a has slots 1 and 2 and region b has slots 2 and 3. They share staff 20 in each row,
    // so measures and positions alone decide the result.
    NCMusicRegion a = Region(c.aStart, c.aEnd, 0, c.aEndPos, 1, 2);
    NCMusicRegion b = Region(c.bStart, c.bEnd, c.bStartPos, eregion::kEndOfMeasure, 2, 3);
    EXPECT_EQ(a.IsOverlapping(&b), c.overlap);
    // The answer must not depend on which region is asked.
    EXPECT_EQ(b.IsOverlapping(&a), c.overlap);
  }
}

TEST_F(RegionOpsTest, IsOverlapping_NeedsAStaffThatExistsInBoth) {
  NCMusicRegion top = Region(1, 8, 0, eregion::kEndOfMeasure, 1, 1);
  NCMusicRegion bottom = Region(1, 8, 0, eregion::kEndOfMeasure, 2, 3);
  EXPECT_FALSE(top.IsOverlapping(&bottom));
  // Both reach past the three staves: the empty slots are no common staff.
  NCMusicRegion topAndBeyond = Region(1, 8, 0, eregion::kEndOfMeasure, 1, 1);
  NCMusicRegion beyond = Region(1, 8, 0, eregion::kEndOfMeasure, 4, 6);
  // Even compared with itself, a region on slots 4 to 6 does not overlap, because none of these
  // slots holds a staff.
  EXPECT_FALSE(beyond.IsOverlapping(&beyond));
  EXPECT_FALSE(topAndBeyond.IsOverlapping(&beyond));
  NCMusicRegion empty;
  NCMusicRegion all = Region(1, 8, 0, eregion::kEndOfMeasure, 1, 3);
  EXPECT_FALSE(empty.IsOverlapping(&all));
  EXPECT_FALSE(all.IsOverlapping(&empty));
  EXPECT_FALSE(all.IsOverlapping(nullptr));
  // An empty region with slots does not overlap one that starts at measure 0.
  NCMusicRegion emptyWithSlots = Region(0, 0, 0, eregion::kEndOfMeasure, 1, 3);
  NCMusicRegion fromMeasure0 = Region(0, 4, 0, eregion::kEndOfMeasure, 1, 3);
  EXPECT_FALSE(emptyWithSlots.IsOverlapping(&fromMeasure0));
  EXPECT_FALSE(fromMeasure0.IsOverlapping(&emptyWithSlots));
  // The same call with real staves and measures answers true, so the refusals above are not caused
  // by comparing a region with itself.
  EXPECT_TRUE(all.IsOverlapping(&all));
}

TEST_F(RegionOpsTest, IsOverlapping_ComparesStavesAcrossInstrumentLists) {
  // Staff system 2 lists the staves bottom up.
  AddSystemStaves(2, {{30, 0}, {20, -100}, {10, -200}});
  NCMusicRegion globalTop = Region(1, 4, 0, eregion::kEndOfMeasure, 1, 1);           // staff 10
  NCMusicRegion systemBottom = Region(1, 4, 0, eregion::kEndOfMeasure, 3, 3, 2);     // staff 10
  NCMusicRegion systemTop = Region(1, 4, 0, eregion::kEndOfMeasure, 1, 2, 2);        // staves 30, 20
  // Slot 1 of the document and slot 3 of list 2 are both staff 10. The comparison goes by staff
  // and not by slot number.
  EXPECT_TRUE(globalTop.IsOverlapping(&systemBottom));
  // Both regions contain a slot 1, but it is staff 10 in one and staff 30 in the other, so equal
  // slot numbers must not count as a match.
  EXPECT_FALSE(globalTop.IsOverlapping(&systemTop));
}

TEST_F(RegionOpsTest, IsOverlapping_WithoutTheSlotCallbackMatchesNothing) {
  // Takes the slot callback away from the host. Without it no slot can be turned into a staff, so
  // no common staff can be found.
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_SlotToInst});
  NCMusicRegion a = Region(1, 8, 0, eregion::kEndOfMeasure, 1, 3);
  EXPECT_FALSE(a.IsOverlapping(&a));
}

TEST_F(RegionOpsTest, IsOverlapping_EndsForSlotsUpTo32767) {
  // 32767 is the largest int16_t. A 16-bit loop counter could not step past such an end slot, so
  // the loop over the slots has to end without passing it.
  NCMusicRegion a = Region(1, 8, 0, eregion::kEndOfMeasure, 32760, 32767);
  NCMusicRegion b = Region(1, 8, 0, eregion::kEndOfMeasure, 32700, 32767);
  EXPECT_FALSE(a.IsOverlapping(&b));
  doc().staffOrder.assign(32767, 0);
  // Slot n holds staff n, so the two regions share staves 32760 to 32767 and the same call now
  // answers true.
  for (int i = 0; i < 32767; ++i) doc().staffOrder[static_cast<size_t>(i)] = static_cast<int16_t>(i + 1);
  EXPECT_TRUE(a.IsOverlapping(&b));
  // No common staff: every slot of the region that reaches 32767 is tried.
  NCMusicRegion top = Region(1, 8, 0, eregion::kEndOfMeasure, 1, 5);
  EXPECT_FALSE(a.IsOverlapping(&top));
  EXPECT_FALSE(top.IsOverlapping(&a));
}

TEST_F(RegionOpsTest, IsLastEndMeasureAndIsFullDocumentWidth) {
  AddMeasures(8);
  struct {
    const char* name;
    NCMusicRegion region;
    // The last column is stricter than the one before it: the region must also start at measure 1,
    // position 0, and run to the end marker. An end at 4095 does not count as full, although a
    // measure here is 4096 long. An end measure of 9 lies beyond the document and is not its last.
    bool last, full;
  } cases[] = {
      {"1-8", Region(1, 8), true, true},
      {"2-8", Region(2, 8), true, false},
      {"1-7", Region(1, 7), false, false},
      {"1-9", Region(1, 9), false, false},
      {"1-8 partial at the start", Region(1, 8, 1), true, false},
      {"1-8 partial at the end", Region(1, 8, 0, 4095), true, false},
      {"empty", NCMusicRegion(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.region.IsLastEndMeasure(), c.last);
    EXPECT_EQ(c.region.IsFullDocumentWidth(), c.full);
  }
}

TEST_F(RegionOpsTest, IsLastEndMeasure_AtMeasure32767) {
  // The document consists of this one measure. The number after it does not fit into int16_t, so
  // the test for a following measure must not wrap around.
  Put(rec::kMeasureTag, 32767, rec::Encode(rec::Measure{}));
  EXPECT_TRUE(Region(32767, 32767).IsLastEndMeasure());
}

TEST_F(RegionOpsTest, CalcDuration_CountsBothBoundsOnTheStartStaff) {
  AddMeasures(4);
  doc().measureDurations[3] = 3072;
  struct {
    const char* name;
    NCMusicRegion region;
    // Both bounds count, so 0 to 0 is 1 and 0 to 999 is 1000. From 1024, the first measure gives
    // 4096 - 1024 = 3072, and a second whole measure brings the sum to 7168.
    int32_t duration;
  } cases[] = {
      {"one whole measure", Region(1, 1), 4096},
      {"from 1024 to the end of measure 2", Region(1, 2, 1024), 7168},
      {"position 0 to 0", Region(1, 1, 0, 0), 1},
      {"measures 2-4 with one in 3/4", Region(2, 4), 4096 + 3072 + 4096},
      {"to position 999 of measure 3", Region(2, 3, 0, 999), 4096 + 1000},
      {"empty", NCMusicRegion(), 0},
      {"start after end", Region(3, 2), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.region.CalcDuration(), c.duration);
  }
  // Only the start slot's staff is asked.
  for (const simhost::TraceEntry& e : host->CallsTo(NotavoCallback::NX_GetMeasureDuration)) EXPECT_EQ(e.args[0], 10);
}

TEST_F(RegionOpsTest, CalcDuration_NeverNegativeAndNeverPast0x7FFFFFFF) {
  AddMeasures(4);
  struct {
    const char* name;
    NCMusicRegion region;
    // A measure's share does not go below 0: a start at 5000 in a measure of 4096 adds nothing,
    // rather than taking 904 off the next one. At the upper end, 0 to 0x7FFFFFFE counts 0x7FFFFFFF
    // positions, and starting at -5 would pass the int32_t range, so the result stays at the
    // limit.
    int32_t duration;
  } cases[] = {
      // Measure 5 does not exist: the host gives it no length.
      {"a measure without length", Region(4, 5), 4096},
      {"a start past the measure's end", Region(1, 2, 5000), 4096},
      {"an end before the start", Region(1, 1, 2000, 1000), 0},
      {"an end position next to the end marker", Region(1, 1, 0, 0x7FFFFFFE), 0x7FFFFFFF},
      {"from before the measure to next to the end marker", Region(1, 1, -5, 0x7FFFFFFE), 0x7FFFFFFF},
      {"a start slot without a staff", Region(1, 4, 0, eregion::kEndOfMeasure, 9, 9), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.region.CalcDuration(), c.duration);
  }
  // Each of the two measures alone reaches the limit, so a plain int32_t sum over the four would
  // overflow.
  doc().measureDurations[2] = 0x7FFFFFFF;
  doc().measureDurations[3] = 0x7FFFFFFF;
  EXPECT_EQ(Region(1, 4).CalcDuration(), 0x7FFFFFFF);
  // A host that answers the lowest length there is.
  host->answerWhen = [](const simhost::TraceEntry& e) -> std::optional<int64_t> {
    // A negative length has to count as none. Adding it up four times would overflow downwards.
    if (e.callback == NotavoCallback::NX_GetMeasureDuration) return INT32_MIN;
    return std::nullopt;
  };
  EXPECT_EQ(Region(1, 4).CalcDuration(), 0);
}

TEST_F(RegionOpsTest, CalcDuration_EndsForARegionReachingMeasure32767) {
  for (int m = 32760; m <= 32767; ++m) Put(rec::kMeasureTag, m, rec::Encode(rec::Measure{}));
  EXPECT_EQ(Region(32760, 32767).CalcDuration(), 8 * 4096);
  // One call for each of the 8 measures shows that the loop ends at 32767 and does not wrap to a
  // negative measure number.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_GetMeasureDuration), 8u);
}

TEST_F(RegionOpsTest, ConvertToGlobalInstrumentList_ReexpressesBothSlots) {
  AddSystemStaves(2, {{20, 0}, {30, -100}});
  NCMusicRegion r = Region(1, 4, 0, eregion::kEndOfMeasure, 1, 2, 2);
  r.ConvertToGlobalInstrumentList();
  EXPECT_EQ(r.GetInstrumentList(), 0);
  // The end of the region has its own instrument list field. Clearing the first alone would leave
  // the end slot to be read in list 2.
  EXPECT_EQ(le::GetU16(r.ToVellixRegion().bytes, eregion::kEndInstList), 0);
  // Slot 1 of list 2 is staff 20, which is slot 2 of the document. Slot 2 of the list is staff 30,
  // the document's slot 3.
  EXPECT_EQ(r.GetStartSlot(), 2);
  EXPECT_EQ(r.GetEndSlot(), 3);
  EXPECT_EQ(r.GetStartMeasure(), 1);
  EXPECT_EQ(r.GetEndMeasure(), 4);
}

TEST_F(RegionOpsTest, ConvertToGlobalInstrumentList_ReadsTheEndSlotInTheEndInstrumentList) {
  AddSystemStaves(2, {{10, 0}, {20, -100}});
  AddSystemStaves(4, {{20, 0}, {30, -100}});
  EREGION record = MakeRegion(1, 4, 0, eregion::kEndOfMeasure, 1, 2, 2);
  le::Set16(record.bytes, eregion::kEndInstList, 4);  // slot 2 of list 4 is staff 30
  NCMusicRegion r(&record);
  r.ConvertToGlobalInstrumentList();
  EXPECT_EQ(r.GetStartSlot(), 1);
  // Looked up in the start's list 2, slot 2 would be staff 20 and the answer 2. The 3 comes from
  // staff 30 in list 4.
  EXPECT_EQ(r.GetEndSlot(), 3);
  EXPECT_EQ(le::GetU16(r.ToVellixRegion().bytes, eregion::kEndInstList), 0);
}

// A list ordered unlike the document: staves 30 and 10 of the list
// [30, 10, 20] are slots 3 and 1 of the document's order. The slots are not
// reordered: the region covers nothing, not staff 20 between them, and a cut
// of it removes no music.
TEST_F(RegionOpsTest, ConvertToGlobalInstrumentList_LeavesAnEndStaffBeforeTheStartOne) {
  AddMeasures(4);
  AddSystemStaves(2, {{30, 0}, {10, -100}, {20, -200}});
  NCMusicRegion r = Region(1, 4, 0, eregion::kEndOfMeasure, 1, 2, 2);
  r.ConvertToGlobalInstrumentList();
  EXPECT_EQ(r.GetInstrumentList(), 0);
  EXPECT_EQ(r.GetStartSlot(), 3);
  EXPECT_EQ(r.GetEndSlot(), 1);
  for (int16_t staff : {10, 20, 30}) EXPECT_FALSE(r.IsStaffIncluded(staff)) << staff;
  // An inverted region stays inverted.
  NCMusicRegion inverted = Region(1, 4, 0, eregion::kEndOfMeasure, 3, 1);
  inverted.ConvertToGlobalInstrumentList();
  EXPECT_EQ(inverted.GetStartSlot(), 3);
  EXPECT_EQ(inverted.GetEndSlot(), 1);
}

TEST_F(RegionOpsTest, ConvertToGlobalInstrumentList_LeavesTheRegionWhenAStaffIsMissing) {
  AddSystemStaves(2, {{20, 0}, {77, -100}});  // staff 77 is not in the document's order
  struct {
    const char* name;
    int16_t startSlot, endSlot;
  } cases[] = {{"an empty end slot", 1, 5}, {"an empty start slot", 0, 1}, {"a staff the document lacks", 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NCMusicRegion r = Region(1, 4, 0, eregion::kEndOfMeasure, c.startSlot, c.endSlot, 2);
    // Comparing all the bytes also catches a half-done conversion, such as a start slot rewritten
    // before the end slot turned out to have no staff.
    EREGION before = r.ToVellixRegion();
    r.ConvertToGlobalInstrumentList();
    EREGION after = r.ToVellixRegion();
    EXPECT_EQ(0, std::memcmp(before.bytes, after.bytes, sizeof before.bytes));
  }
  // Not even a host that finds a slot for every instrument, 0 among them.
  host->answerWhen = [](const simhost::TraceEntry& e) -> std::optional<int64_t> {
    if (e.callback == NotavoCallback::NX_InstToSlot) return 1;
    return std::nullopt;
  };
  NCMusicRegion r = Region(1, 4, 0, eregion::kEndOfMeasure, 1, 5, 2);
  r.ConvertToGlobalInstrumentList();
  // This host would give slot 1 for any instrument, so the empty slot 5 has to be noticed from the
  // slot lookup itself, before its result is looked up in the document.
  EXPECT_EQ(r.GetInstrumentList(), 2);
  EXPECT_EQ(r.GetEndSlot(), 5);
}

TEST_F(RegionOpsTest, SetFullMeasureStack_WidensToEveryStaff) {
  NCMusicRegion r = Region(2, 5, 100, 200, 2, 2);
  // Widening touches the slots alone: the measures and the positions within them stay as they
  // were.
  EXPECT_TRUE(r.SetFullMeasureStack());
  EXPECT_EQ(r.GetStartSlot(), 1);
  EXPECT_EQ(r.GetEndSlot(), 3);
  EXPECT_EQ(r.GetStartMeasure(), 2);
  EXPECT_EQ(r.GetEndMeasurePos(), 200);

  AddSystemStaves(4, {{20, 0}, {30, -100}});
  NCMusicRegion inSystem = Region(2, 5, 0, eregion::kEndOfMeasure, 2, 2, 4);
  EXPECT_TRUE(inSystem.SetFullMeasureStack());
  // The end is counted in the region's own list. List 4 has two staves, so the last slot is 2 and
  // not the document's 3.
  EXPECT_EQ(inSystem.GetEndSlot(), 2);
}

TEST_F(RegionOpsTest, SetFullMeasureStack_RefusesAnEmptyRegionOrAnEmptyFirstSlot) {
  NCMusicRegion empty;
  EXPECT_FALSE(empty.SetFullMeasureStack());
  EXPECT_EQ(empty.GetEndSlot(), 0);
  doc().staffOrder.clear();
  NCMusicRegion r = Region(1, 2, 0, eregion::kEndOfMeasure, 2, 2);
  EXPECT_FALSE(r.SetFullMeasureStack());
  // A refusal leaves the start slot at 2. It must not be set to 1 before the first slot is known
  // to hold a staff.
  EXPECT_EQ(r.GetStartSlot(), 2);
}

TEST_F(RegionOpsTest, SetFullMeasureStack_StopsAtSlot32767) {
  // A host that names a staff at every slot it is asked about.
  host->answerWhen = [](const simhost::TraceEntry& e) -> std::optional<int64_t> {
    if (e.callback == NotavoCallback::NX_SlotToInst) return 10;
    return std::nullopt;
  };
  NCMusicRegion r = Region(1, 2);
  EXPECT_TRUE(r.SetFullMeasureStack());
  EXPECT_EQ(r.GetEndSlot(), 32767);
  // Each slot from 1 to 32767 is asked once. The search ends at the largest int16_t although this
  // host never reports an empty slot.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SlotToInst), 32767u);
}

}  // namespace

namespace {

// Remembers the instrument number of each staff it is handed and stops after
// `stopAfter` of them.
class StaffRecorder : public NCIteratorHandler {
 public:
  // The default limit is far above the number of slots a region can have, so such a recorder does
  // not stop the walk.
  explicit StaffRecorder(int stopAfter = 1 << 30) : stopAfter_(stopAfter) {}
  bool Iterate(__NCBase* element) override {
    auto* staff = dynamic_cast<NCStaff*>(element);
    // An element that is not an NCStaff is recorded as -1, so it shows up in the compared list
    // instead of being skipped.
    staves.push_back(staff ? static_cast<int>(staff->GetItemNo()) : -1);
    loaded.push_back(staff && staff->GetLoadedSize() > 0);
    // Returning true asks for the next staff. The staff is stored before the test, so with a limit
    // of 2 the second one is recorded and then ends the walk.
    return static_cast<int>(staves.size()) < stopAfter_;
  }
  std::vector<int> staves;
  std::vector<bool> loaded;

 private:
  int stopAfter_;
};

class ForEachStaffTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    doc().staffOrder = {10, 20, 30, 40};
    // Stores a record for each staff of the order, so a slot with a staff also loads.
    for (int16_t staff : {10, 20, 30, 40}) simhost::PutStaff(doc(), staff, 0, "");
  }
  static NCMusicRegion Slots(int16_t first, int16_t last, uint16_t list = 0) {
    EREGION r = MakeRegion(1, 1, 0, eregion::kEndOfMeasure, first, last, list);
    return NCMusicRegion(&r);
  }
};

TEST_F(ForEachStaffTest, HandsOverTheStaffOfEachSlotInOrder) {
  StaffRecorder all;
  EXPECT_EQ(Slots(2, 4).ForEachStaff(&all), 3);
  EXPECT_EQ(all.staves, (std::vector<int>{20, 30, 40}));
  EXPECT_EQ(all.loaded, (std::vector<bool>{true, true, true}));

  AddSystemStaves(5, {{40, 0}, {10, -100}});
  StaffRecorder inSystem;
  EXPECT_EQ(Slots(1, 2, 5).ForEachStaff(&inSystem), 2);
  // The order is that of the region's list, 40 before 10, and not that of the document.
  EXPECT_EQ(inSystem.staves, (std::vector<int>{40, 10}));
}

TEST_F(ForEachStaffTest, CountsTheStaffAtWhichTheHandlerStopped) {
  StaffRecorder stopAtSecond(2);
  // Slots 2 to 4 hold three staves. The result of 2 includes the one on which the handler returned
  // false.
  EXPECT_EQ(Slots(2, 4).ForEachStaff(&stopAtSecond), 2);
  EXPECT_EQ(stopAtSecond.staves, (std::vector<int>{20, 30}));
}

TEST_F(ForEachStaffTest, AStaffThatDoesNotLoadIsHandedOverAllTheSame) {
  StaffRecorder all;
  // Slot 4 holds staff 40, and slots 5 and 6 hold none. They are still handed over and counted, so
  // a handler must check for loaded data itself.
  EXPECT_EQ(Slots(4, 6).ForEachStaff(&all), 3);
  EXPECT_EQ(all.loaded, (std::vector<bool>{true, false, false}));
  StaffRecorder none;
  // With the end slot before the start slot there is nothing to walk, and a null handler in the
  // next call gives 0 as well.
  EXPECT_EQ(Slots(3, 2).ForEachStaff(&none), 0);
  EXPECT_EQ(Slots(1, 4).ForEachStaff(nullptr), 0);
}

TEST_F(ForEachStaffTest, EndsForSlotsReaching32767) {
  StaffRecorder all;
  // 32760 to 32767 are 8 slots. None of them holds a staff, yet each one counts, and the walk must
  // end without stepping past the largest int16_t.
  EXPECT_EQ(Slots(32760, 32767).ForEachStaff(&all), 8);
}

}  // namespace
