// Cells: the entry duration of a cell read from the host's entry frames, the
// cells of a region, the visits by measure and by staff, and the region's
// test of a position inside a cell.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "doc_fixture.h"
#include "nccell.h"
#include "ncregion.h"

namespace {

using simhost::FrameKey;

class CellTest : public HostTest {
 protected:
  static constexpr int16_t kFlute = 5, kOboe = 9, kHorn = 12;  // slots 1, 2, 3
  void SetUp() override {
    HostTest::SetUp();
    doc().staffOrder = {kFlute, kOboe, kHorn};
  }
  void Frame(int16_t slot, int16_t measure, int16_t layerIndex, int32_t duration) {
    doc().entryFrames.Set(FrameKey{slot, measure, layerIndex}, duration);
  }
  // The layer index of every frame loaded, in order.
  std::vector<int64_t> LayersLoaded() const {
    std::vector<int64_t> out;
    for (const simhost::TraceEntry& e : host->CallsTo(NotavoCallback::NX_LoadTGF)) out.push_back(e.args[3]);
    return out;
  }
  // Every frame the host handed out was freed, each once, before the next
  // layer was looked at.
  void ExpectEveryFrameFreedInTurn() const {
    const simhost::TraceEntry* open = nullptr;
    for (const simhost::TraceEntry& e : host->trace) {
      if (e.callback == NotavoCallback::NX_LoadTGF) {
        EXPECT_EQ(open, nullptr) << "a frame was loaded before the one before it was freed";
        if (e.result) open = &e;
      } else if (e.callback == NotavoCallback::NX_FreeTGF) {
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(e.args[0], open->result);
        open = nullptr;
      } else if (e.callback == NotavoCallback::NX_GetMaxLayers || e.callback == NotavoCallback::NX_GetShowLayer) {
        EXPECT_EQ(open, nullptr) << "the next layer was looked at with a frame still loaded";
      }
    }
    EXPECT_EQ(open, nullptr);
    EXPECT_TRUE(host->frames.live.empty());
    EXPECT_EQ(host->frames.refusedFrees, 0u);
    EXPECT_EQ(host->frames.refusedQueries, 0u);
  }
};

// The oboe (slot 2) in measure 7: layer 1 (index 0) 1024, layer 2 3072,
// layer 3 empty, layer 4 2048.
class EntryDurationTest : public CellTest {
 protected:
  void SetUp() override {
    CellTest::SetUp();
    Frame(2, 7, 0, 1024);
    Frame(2, 7, 1, 3072);
    Frame(2, 7, 3, 2048);
    // Both decoys use layer index 2, which is empty for the oboe in measure 7. A lookup with the
    // wrong staff or measure would return 9999, larger than any right answer.
    Frame(1, 7, 2, 9999);  // another staff
    Frame(2, 8, 2, 9999);  // another measure
  }
  // The measure comes first, then the staff.
  NCCell oboe{7, kOboe};
};

TEST_F(EntryDurationTest, EveryLayerGivesTheLongestFrameAndFreesEachBeforeTheNext) {
  EXPECT_EQ(oboe.CalcEntryDuration(-1), 3072);
  EXPECT_EQ(LayersLoaded(), (std::vector<int64_t>{0, 1, 2, 3}));
  for (const simhost::TraceEntry& e : host->CallsTo(NotavoCallback::NX_LoadTGF)) {
    EXPECT_EQ(e.args, (std::vector<int64_t>{0, 2, 7, e.args[3], 1}));
    EXPECT_EQ(e.version, kCallbackVersion);
  }
  EXPECT_EQ(host->frames.loaded, 3u);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_GetMaxLayers), 5u);  // before each pass and the last test
  ExpectEveryFrameFreedInTurn();
}

// Layer numbers 1 to 4 stand for the indexes 0 to 3. The empty third layer is still asked for once
// and gives 0.
TEST_F(EntryDurationTest, ALayerNumberExaminesThatLayerAlone) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 1024}, {2, 3072}, {3, 0}, {4, 2048}};
  for (auto [layer, duration] : cases) {
    SCOPED_TRACE(layer);
    host->ClearTrace();
    EXPECT_EQ(oboe.CalcEntryDuration(layer), duration);
    EXPECT_EQ(LayersLoaded(), (std::vector<int64_t>{layer - 1}));
    ExpectEveryFrameFreedInTurn();
  }
}

// The host names shown layers by index from 0: with the second layer
// (index 1) hidden, the shown layers give the fourth layer's 2048.
TEST_F(EntryDurationTest, ShownLayersAreThoseTheHostShowsByIndexFromZero) {
  host->frames.hiddenLayers = {1};
  EXPECT_EQ(oboe.CalcEntryDuration(0), 2048);
  EXPECT_EQ(LayersLoaded(), (std::vector<int64_t>{0, 2, 3}));
  std::vector<int64_t> asked;
  for (const simhost::TraceEntry& e : host->CallsTo(NotavoCallback::NX_GetShowLayer)) asked.push_back(e.args[0]);
  EXPECT_EQ(asked, (std::vector<int64_t>{0, 1, 2, 3}));
  ExpectEveryFrameFreedInTurn();

  host->frames.hiddenLayers = {0, 1, 2, 3};
  host->ClearTrace();
  EXPECT_EQ(oboe.CalcEntryDuration(0), 0);
  EXPECT_TRUE(LayersLoaded().empty());
}

// A cell beyond 16 bits is no cell of the host: it is not measured as the
// cell its low 16 bits name (measure 7, the oboe).
TEST_F(EntryDurationTest, ACellBeyondSixteenBitsLoadsNoFrame) {
  const std::pair<int32_t, int32_t> cells[] = {
      {7 + 65536, kOboe}, {7 - 65536, kOboe}, {7, kOboe + 65536}, {7, kOboe - 65536}, {INT32_MIN, INT32_MIN}};
  for (auto [measure, staff] : cells) {
    SCOPED_TRACE(::testing::Message() << measure << "/" << staff);
    host->ClearTrace();
    EXPECT_EQ(NCCell(measure, staff).CalcEntryDuration(-1), 0);
    EXPECT_TRUE(LayersLoaded().empty());
    EXPECT_EQ(host->frames.loaded, 0u);
  }
  EXPECT_EQ(oboe.CalcEntryDuration(-1), 3072);
}

TEST_F(EntryDurationTest, ALayerOutsideTheLayersLoadsNoFrame) {
  // Only -1 and 0 have a special meaning, so -2 is outside the layers just as 5 is. INT32_MIN is
  // the extreme case, where subtracting 1 to form an index would overflow.
  for (int32_t layer : {5, 100, -2, INT32_MIN}) {
    SCOPED_TRACE(layer);
    host->ClearTrace();
    EXPECT_EQ(oboe.CalcEntryDuration(layer), 0);
    EXPECT_TRUE(LayersLoaded().empty());
  }
}

// The layer count is asked before every pass: a count that drops to 2 after
// the first pass ends the loop after the second layer.
TEST_F(EntryDurationTest, TheLayerCountIsAskedAfreshBeforeEveryLayer) {
  // The listed counts are answered in turn, then maxLayers takes over. The answers are 4 before
  // index 0, 2 before index 1 and 2 before index 2, which ends the loop. A count read once would
  // have reached all four layers.
  host->frames.layerCounts = {4, 2};
  host->frames.maxLayers = 2;
  EXPECT_EQ(oboe.CalcEntryDuration(-1), 3072);
  EXPECT_EQ(LayersLoaded(), (std::vector<int64_t>{0, 1}));
  host->ClearTrace();
  // The early counts of 1 end the search before index 3 comes into range; the sixes that follow
  // must not bring layer 4 back.
  host->frames.layerCounts = {1, 1, 6, 6, 6, 6, 6};
  EXPECT_EQ(oboe.CalcEntryDuration(4), 0);  // the count was 1 when layer index 3 was reachable
  EXPECT_TRUE(LayersLoaded().empty());
  ExpectEveryFrameFreedInTurn();
}

TEST_F(EntryDurationTest, AHostWithoutALayerCountGetsFourLayersExamined) {
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_GetMaxLayers});
  doc().staffOrder = {kFlute, kOboe, kHorn};
  Frame(2, 7, 3, 2048);
  Frame(2, 7, 4, 9000);  // a fifth layer the module does not know of
  EXPECT_EQ(oboe.CalcEntryDuration(-1), 2048);
  EXPECT_EQ(LayersLoaded(), (std::vector<int64_t>{0, 1, 2, 3}));
}

// Measure 9 holds no frames, so each of the four layers is tried, nothing is handed out and the
// result is 0.
TEST_F(EntryDurationTest, ACellWithoutFramesInTheChosenLayersGivesZero) {
  NCCell empty(9, kOboe);
  EXPECT_EQ(empty.CalcEntryDuration(-1), 0);
  EXPECT_EQ(host->frames.loaded, 0u);
  EXPECT_EQ(LayersLoaded().size(), 4u);
}

// A staff that is not in the staff order has no slot: nothing is loaded for
// the slot of 0 the host answers.
TEST_F(EntryDurationTest, AStaffWithoutASlotAsksForNoFrame) {
  for (int32_t staff : {42, 0, -1}) {
    SCOPED_TRACE(staff);
    host->ClearTrace();
    NCCell cell(7, staff);
    EXPECT_EQ(cell.CalcEntryDuration(-1), 0);
    EXPECT_EQ(host->CountCalls(NotavoCallback::NX_LoadTGF), 0u);
    EXPECT_EQ(host->CountCalls(NotavoCallback::NX_InstToSlot), 1u);
  }
}

TEST_F(CellTest, EntriesAtMeasureAndSlotTheLimitAreRead) {
  doc().staffOrder.resize(32767);
  // Each staff number equals its slot, from 1 up to 32767, the largest value of int16_t. The int
  // counter can pass that limit and end the loop.
  for (int i = 0; i < 32767; ++i) doc().staffOrder[static_cast<size_t>(i)] = static_cast<int16_t>(i + 1);
  Frame(32767, 32767, 0, 512);
  NCCell last(32767, 32767);
  EXPECT_EQ(last.CalcEntryDuration(1), 512);
  ExpectEveryFrameFreedInTurn();
}

// The names are asked through base pointers, so the test depends on virtual dispatch and not on
// the static type.
TEST(CellClassNames, CellsAnswerTheirOwnNames) {
  NCCell cell(1, 1);
  NCCells cells;
  const __NCBase* objects[] = {&cell, &cells};
  EXPECT_STREQ(objects[0]->ClassName(), "NCCell");
  EXPECT_STREQ(objects[1]->ClassName(), "NCCells");
}

// --- The cells of a region ----------------------------------------------------

std::vector<std::pair<int32_t, int32_t>> CellsOf(const NCCells& cells) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t i = 0; i < cells.GetCount(); ++i) out.emplace_back(cells.GetItemAt(i)->GetMeasure(), cells.GetItemAt(i)->GetStaff());
  return out;
}

TEST_F(CellTest, ApplyRegionMakesACellForEveryMeasureAndSlotInOrder) {
  EREGION r = MakeRegion(2, 3, 0, eregion::kEndOfMeasure, 1, 2);
  NCMusicRegion region(&r);
  NCCells cells;
  cells.Add(new NCCell(99, 99));  // replaced
  cells.ApplyRegion(&region);
  EXPECT_EQ(CellsOf(cells), (std::vector<std::pair<int32_t, int32_t>>{{2, kFlute}, {2, kOboe}, {3, kFlute}, {3, kOboe}}));
  for (const simhost::TraceEntry& e : host->CallsTo(NotavoCallback::NX_SlotToInst)) EXPECT_EQ(e.args[1], 0);
}

// Only three staves are in the order, so the host answers staff 0 for slot 4. The cell is kept
// rather than dropped, which keeps one cell for each slot of the region.
TEST_F(CellTest, ApplyRegionKeepsTheStaffTheHostGivesForASlotWithoutOne) {
  EREGION r = MakeRegion(4, 4, 0, eregion::kEndOfMeasure, 3, 4);
  NCMusicRegion region(&r);
  NCCells cells;
  cells.ApplyRegion(&region);
  EXPECT_EQ(CellsOf(cells), (std::vector<std::pair<int32_t, int32_t>>{{4, kHorn}, {4, 0}}));
}

TEST_F(CellTest, ApplyRegionCountsSlotsInTheRegionsInstrumentList) {
  // System 2's own staff list: horn, then flute.
  rec::SystemStaff a, b;
  a.staff = kHorn;
  b.staff = kFlute;
  doc().records.Put(rec::kSystemStaffTag, simhost::Ids{2, 0}, rec::Encode(a));
  doc().records.Put(rec::kSystemStaffTag, simhost::Ids{2, 1}, rec::Encode(b));
  // The last argument selects list 2. Slots 1 and 2 mean horn and flute there, where the
  // document's staff order would give flute and oboe.
  EREGION r = MakeRegion(1, 1, 0, eregion::kEndOfMeasure, 1, 2, 2);
  NCMusicRegion region(&r);
  NCCells cells;
  cells.ApplyRegion(&region);
  EXPECT_EQ(CellsOf(cells), (std::vector<std::pair<int32_t, int32_t>>{{1, kHorn}, {1, kFlute}}));
}

TEST_F(CellTest, ApplyRegionOfAnEmptyRegionGivesMeasureZeroAtSlotZero) {
  NCMusicRegion region;
  NCCells cells;
  cells.ApplyRegion(&region);
  EXPECT_EQ(CellsOf(cells), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_SlotToInst).at(0).args[0], 0);
}

TEST_F(CellTest, ApplyRegionWithAnEndBelowItsStartGivesNoCells) {
  // One region has its last slot below its first, the other its last measure. Either leaves
  // nothing to walk, yet the cell added before is still removed.
  const EREGION regions[] = {MakeRegion(3, 3, 0, eregion::kEndOfMeasure, 2, 1),
                             MakeRegion(5, 4, 0, eregion::kEndOfMeasure, 1, 3)};
  for (const EREGION& r : regions) {
    NCMusicRegion region(&r);
    NCCells cells;
    cells.Add(new NCCell(1, 1));
    cells.ApplyRegion(&region);
    EXPECT_EQ(cells.GetCount(), 0);
  }
}

TEST_F(CellTest, ApplyRegionEndsAtMeasureAndSlotTheLimit) {
  EREGION r = MakeRegion(32766, 32767, 0, eregion::kEndOfMeasure, 32766, 32767);
  NCMusicRegion region(&r);
  NCCells cells;
  cells.ApplyRegion(&region);
  ASSERT_EQ(cells.GetCount(), 4);
  EXPECT_EQ(cells.GetItemAt(3)->GetMeasure(), 32767);
  std::vector<int64_t> slots;
  for (const simhost::TraceEntry& e : host->CallsTo(NotavoCallback::NX_SlotToInst)) slots.push_back(e.args[0]);
  EXPECT_EQ(slots, (std::vector<int64_t>{32766, 32767, 32766, 32767}));
}

// A null region still clears the old cells, so the caller is not left with those of an earlier
// region.
TEST_F(CellTest, ApplyRegionWithoutARegionEmptiesTheCollectionWithoutAHostCall) {
  NCCells cells;
  cells.Add(new NCCell(1, 1));
  cells.ApplyRegion(nullptr);
  EXPECT_EQ(cells.GetCount(), 0);
  EXPECT_TRUE(host->trace.empty());
}

// --- Visits -------------------------------------------------------------------

// Records each cell visited; answers false at the visit numbered stopAt.
class CellVisitor : public NCIteratorHandler {
 public:
  explicit CellVisitor(int stopAt = 0) : stopAt_(stopAt) {}
  bool Iterate(__NCBase* element) override {
    auto* cell = dynamic_cast<NCCell*>(element);
    // An element that is not a cell is noted as (-1, -1), so one that was wrongly handed over
    // shows in the list.
    visited.emplace_back(cell ? cell->GetMeasure() : -1, cell ? cell->GetStaff() : -1);
    // Adds at the first visit only; adding at each visit would make the collection grow as fast as
    // it is walked.
    if (addTo && visited.size() == 1) addTo->Add(new NCCell(addMeasure, addStaff));
    return static_cast<int>(visited.size()) != stopAt_;
  }
  std::vector<std::pair<int32_t, int32_t>> visited;
  NCCells* addTo = nullptr;
  int32_t addMeasure = 0, addStaff = 0;

 private:
  int stopAt_;
};

class CellVisitTest : public CellTest {
 protected:
  void SetUp() override {
    CellTest::SetUp();
    for (auto [m, s] : std::vector<std::pair<int32_t, int32_t>>{{2, kFlute}, {2, kOboe}, {3, kFlute}, {3, kOboe}})
      cells.Add(new NCCell(m, s));
    cells.Add(new NCMusicRegion);  // not a cell
    // Placed after the other measure's cells and after the element that is not a cell, so a walk
    // that stopped at the first mismatch would miss it.
    cells.Add(new NCCell(2, kHorn));
  }
  NCCells cells;
};

TEST_F(CellVisitTest, ForEachAtMeasureVisitsTheMeasuresCellsInOrderAndPassesOverOtherElements) {
  CellVisitor v;
  EXPECT_EQ(cells.ForEachAtMeasure(2, &v), 3);
  EXPECT_EQ(v.visited, (std::vector<std::pair<int32_t, int32_t>>{{2, kFlute}, {2, kOboe}, {2, kHorn}}));
  // The visits compare the numbers stored in the cells and need no answer from the host.
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(CellVisitTest, ForEachAtStaffVisitsTheStaffsCells) {
  CellVisitor v;
  // The argument is a staff number, not a slot.
  EXPECT_EQ(cells.ForEachAtStaff(kOboe, &v), 2);
  EXPECT_EQ(v.visited, (std::vector<std::pair<int32_t, int32_t>>{{2, kOboe}, {3, kOboe}}));
}

// The cell at which the handler answers false is visited but not counted: refusing the first gives
// 0, refusing the second gives 1 with two cells seen.
TEST_F(CellVisitTest, AVisitThatStopsCountsTheCellsBeforeIt) {
  CellVisitor first(1);
  EXPECT_EQ(cells.ForEachAtMeasure(3, &first), 0);
  CellVisitor second(2);
  EXPECT_EQ(cells.ForEachAtStaff(kFlute, &second), 1);
  EXPECT_EQ(second.visited.size(), 2u);
}

TEST_F(CellVisitTest, AMeasureWithoutCellsOrNoHandlerVisitsNothing) {
  CellVisitor v;
  EXPECT_EQ(cells.ForEachAtMeasure(7, &v), 0);
  EXPECT_TRUE(v.visited.empty());
  EXPECT_EQ(cells.ForEachAtMeasure(2, nullptr), 0);
  EXPECT_EQ(cells.ForEachAtStaff(kFlute, nullptr), 0);
}

TEST_F(CellVisitTest, CellsTheHandlerAddsAreVisited) {
  CellVisitor v;
  v.addTo = &cells;
  v.addMeasure = 3;
  v.addStaff = kHorn;
  // Measure 3 starts with two cells, and the first visit adds a third at the end. The answer of 3
  // means the walk does not fix its end when it starts.
  EXPECT_EQ(cells.ForEachAtMeasure(3, &v), 3);
  EXPECT_EQ(v.visited.back(), (std::pair<int32_t, int32_t>{3, kHorn}));
}

// --- Position inside a cell ---------------------------------------------------

struct CellPosCase {
  int32_t measure;
  int32_t staff;
  int32_t position;
  bool within;
};

TEST_F(CellTest, IsCellPosWithinTestsTheStaffThenThePositionInTheMeasure) {
  // Measures 3 to 5, slots 1 to 2 (flute, oboe), from position 480 in
  // measure 3 to 960 in measure 5.
  EREGION r = MakeRegion(3, 5, 480, 960, 1, 2);
  NCMusicRegion region(&r);
  // Both limits are included. The start position matters only in measure 3 and the end position
  // only in measure 5, so measure 4 accepts even -5 and INT32_MAX. Horn is in slot 3, outside the
  // slots, and staff 42 has no slot. The numbers offset by 65536 would become 4 or the flute's 5
  // if cut to 16 bits, and must be refused.
  const CellPosCase cases[] = {
      {3, kFlute, 479, false}, {3, kFlute, 480, true},  {4, kOboe, -5, true},     {4, kOboe, INT32_MAX, true},
      {5, kOboe, 960, true},   {5, kOboe, 961, false},  {2, kFlute, 500, false},  {6, kFlute, 0, false},
      {4, kHorn, 500, false},  {4, 42, 500, false},     {65536 + 4, kFlute, 500, false},
      {4, 65536 + kFlute, 500, false}, {-65536 + 4, kFlute, 500, false},
  };
  for (const CellPosCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.measure << "/" << c.staff << "/" << c.position);
    NCCell cell(c.measure, c.staff);
    EXPECT_EQ(region.IsCellPosWithin(&cell, c.position), c.within);
  }
  host->ClearTrace();
  // A null cell is outside the region, and this is settled without a host call.
  EXPECT_FALSE(region.IsCellPosWithin(nullptr, 500));
  EXPECT_TRUE(host->trace.empty());
}

// The measure is tested first: a cell outside the region's measures is
// answered without asking the host for its staff's slot; one inside them
// asks once.
TEST_F(CellTest, IsCellPosWithinAsksForTheSlotOnlyOfACellInTheMeasures) {
  EREGION r = MakeRegion(3, 5, 0, eregion::kEndOfMeasure, 1, 2);
  NCMusicRegion region(&r);
  const std::pair<int32_t, size_t> cases[] = {{2, 0u}, {6, 0u}, {3, 1u}, {5, 1u}};
  for (auto [measure, asked] : cases) {
    SCOPED_TRACE(measure);
    host->ClearTrace();
    NCCell cell(measure, kOboe);
    EXPECT_EQ(region.IsCellPosWithin(&cell, 0), asked == 1u);
    EXPECT_EQ(host->CountCalls(NotavoCallback::NX_InstToSlot), asked);
  }
}

}  // namespace
