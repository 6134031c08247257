// Record browsers: data browsers over every record of a kind, the item
// browser, and region browsers over the cells of a region, with the
// handler's start, loop and end calls in their order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cell_test_classes.h"
#include "doc_fixture.h"
#include "ncbrowser.h"

namespace {

using simhost::Ids;

// Writes down every handler call; Iterate and IsMatch also note the value of
// the record. Answers as set.
class Recorder : public NCIteratorHandler {
 public:
  bool StartBrowse() override {
    calls.push_back("StartBrowse");
    return startBrowse;
  }
  bool StartLoop() override {
    calls.push_back("StartLoop");
    return startLoop;
  }
  void EndLoop() override { calls.push_back("EndLoop"); }
  void EndBrowse() override { calls.push_back("EndBrowse"); }
  // The call is noted before the answer is worked out, so a refused record still shows in calls.
  // The count is raised first: with stopAt 3 the third call answers false, and 0 never matches
  // because the count is then at least 1. It runs on across browses of the same handler.
  bool Iterate(__NCBase* element) override {
    calls.push_back("Iterate " + Value(element));
    objects.push_back(element);
    // Overwritten at each call, so after a browse it holds the number of live records during the
    // last Iterate.
    alive = LiveRecords();
    return ++iterated != stopAt;
  }
  bool IsMatch(__NCBase* element) override {
    calls.push_back("IsMatch " + Value(element));
    // The default "none" equals neither a decimal number nor "?", so a search finds nothing unless
    // a test sets match.
    return Value(element) == match;
  }
  // An element that is null or no FixedRec gives "?", since the cast then yields null.
  static std::string Value(__NCBase* element) {
    auto* r = dynamic_cast<FixedRec*>(element);
    return r ? std::to_string(r->GetValue()) : "?";
  }

  bool startBrowse = true, startLoop = true;
  int stopAt = 0;  // Iterate answers false at this call (0: never)
  std::string match = "none";
  std::vector<std::string> calls;
  // Kept to compare addresses only; the browser may have deleted the object by the time a test
  // looks.
  std::vector<__NCBase*> objects;
  int iterated = 0;
  int alive = 0;
};

class FixedBrowser : public __NCBrowserNoInciOther {
 public:
  // The new object passes to the browser, which must delete it or hand it on; the tests check this
  // through LiveRecords.
  __NCBaseData* CreateElement() override {
    ++created;
    return new FixedRec;
  }
  int created = 0;
};

class BrowserTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The count is not a member of the fixture, so it is zeroed before each test compares it with
    // an exact number.
    LiveRecords() = 0;
  }
  // Stores items first to last inclusive, each valued ten times its number: Items(2, 3) stores 20
  // and 30 and leaves the kind without an item 1.
  void Items(int first, int last) {
    for (int i = first; i <= last; ++i) {
      simhost::Bytes b(8, 0);
      le::Set16(b.data(), 0, static_cast<uint16_t>(i * 10));
      doc().records.Put(kFixedTag, Ids{static_cast<uint16_t>(i)}, b);
    }
  }
  using Calls = std::vector<std::string>;
  FixedBrowser browser;
  Recorder handler;
};

TEST_F(BrowserTest, ForEachHandsEveryRecordToTheHandlerInOneWorkingObject) {
  Items(1, 4);
  EXPECT_EQ(browser.ForEach(&handler), 4);
  EXPECT_EQ(handler.calls, (Calls{"StartBrowse", "StartLoop", "Iterate 10", "Iterate 20", "Iterate 30", "Iterate 40",
                                  "EndLoop", "EndBrowse"}));
  // One object is made for four records, and each Iterate sees it at the same address, so a
  // handler that wants to keep a record's data has to copy it.
  EXPECT_EQ(browser.created, 1);
  EXPECT_EQ(handler.alive, 1);
  for (__NCBase* o : handler.objects) EXPECT_EQ(o, handler.objects[0]);
  EXPECT_EQ(LiveRecords(), 0);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_LoadEData), 4u);
  // One step follows each accepted record; the fourth finds no item 5 and so ends the loop.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_NextEData), 4u);
}

TEST_F(BrowserTest, AHandlerThatStopsAtTheThirdRecordCountsTwoAndEndsOnce) {
  Items(1, 5);
  handler.stopAt = 3;
  EXPECT_EQ(browser.ForEach(&handler), 2);
  EXPECT_EQ(handler.calls, (Calls{"StartBrowse", "StartLoop", "Iterate 10", "Iterate 20", "Iterate 30", "EndLoop",
                                  "EndBrowse"}));
  // Steps follow records 1 and 2 only. The refusal at record 3 ends the loop before another step,
  // and that record is not counted.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_NextEData), 2u);
}

TEST_F(BrowserTest, AStartBrowseThatAnswersFalseMakesNothing) {
  Items(1, 3);
  handler.startBrowse = false;
  EXPECT_EQ(browser.ForEach(&handler), 0);
  EXPECT_EQ(browser.FindFirst(&handler), nullptr);
  // One StartBrowse from each of the two searches; a refusal there is not followed by EndBrowse.
  EXPECT_EQ(handler.calls, (Calls{"StartBrowse", "StartBrowse"}));
  EXPECT_EQ(browser.created, 0);
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(BrowserTest, AKindWithoutItemOneEndsTheBrowseAtOnce) {
  Items(2, 3);
  EXPECT_EQ(browser.ForEach(&handler), 0);
  // The browse starts at item 1 itself, not at the lowest item present, so items 2 and 3 are never
  // reached. StartLoop is called only once a first record has loaded.
  EXPECT_EQ(handler.calls, (Calls{"StartBrowse", "EndBrowse"}));
  handler.calls.clear();
  EXPECT_EQ(browser.FindFirst(&handler), nullptr);
  EXPECT_EQ(handler.calls, (Calls{"StartBrowse", "EndBrowse"}));
  EXPECT_EQ(LiveRecords(), 0);
}

TEST_F(BrowserTest, AStartLoopThatAnswersFalseStopsAfterTheFirstRecordWasLoaded) {
  Items(1, 3);
  handler.startLoop = false;
  EXPECT_EQ(browser.ForEach(&handler), 0);
  // EndLoop pairs with a StartLoop that answered true, while EndBrowse still closes the accepted
  // StartBrowse.
  EXPECT_EQ(handler.calls, (Calls{"StartBrowse", "StartLoop", "EndBrowse"}));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_LoadEData), 1u);
  EXPECT_EQ(LiveRecords(), 0);
}

TEST_F(BrowserTest, FindFirstHandsTheMatchingRecordToTheCallerAfterEndLoop) {
  Items(1, 5);
  handler.match = "30";
  __NCBase* found = browser.FindFirst(&handler);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Recorder::Value(found), "30");
  EXPECT_EQ(static_cast<FixedRec*>(found)->GetFirstID(), 3);
  // A successful search leaves out EndBrowse, the reverse of a failed one, which leaves out
  // EndLoop.
  EXPECT_EQ(handler.calls, (Calls{"StartBrowse", "StartLoop", "IsMatch 10", "IsMatch 20", "IsMatch 30", "EndLoop"}));
  // The working object itself is handed over, so it stays alive until the caller deletes it.
  EXPECT_EQ(LiveRecords(), 1);
  delete found;
}

// A search that finds nothing ends the browse without EndLoop.
TEST_F(BrowserTest, FindFirstWithoutAMatchEndsTheBrowseWithoutEndLoop) {
  Items(1, 2);
  EXPECT_EQ(browser.FindFirst(&handler), nullptr);
  EXPECT_EQ(handler.calls, (Calls{"StartBrowse", "StartLoop", "IsMatch 10", "IsMatch 20", "EndBrowse"}));
  EXPECT_EQ(LiveRecords(), 0);
}

TEST_F(BrowserTest, WithoutAHandlerNothingIsBrowsed) {
  Items(1, 2);
  EXPECT_EQ(browser.ForEach(nullptr), 0);
  EXPECT_EQ(browser.FindFirst(nullptr), nullptr);
  EXPECT_EQ(browser.ToEndFrom(1, nullptr), 0);
  EXPECT_EQ(browser.created, 0);
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(BrowserTest, GetCountCountsFromItemOne) {
  Items(1, 5);
  EXPECT_EQ(browser.GetCount(), 5);
  doc().records.Erase(kFixedTag, Ids{1});
  // Four records remain, but counting stops at the first missing number, here item 1.
  EXPECT_EQ(browser.GetCount(), 0);
  EXPECT_EQ(LiveRecords(), 0);
}

TEST_F(BrowserTest, ToEndFromWalksFromAnItemThatExists) {
  Items(1, 5);
  EXPECT_EQ(browser.ToEndFrom(3, &handler), 3);
  // This walk calls Iterate alone, with none of the start and end calls.
  EXPECT_EQ(handler.calls, (Calls{"Iterate 30", "Iterate 40", "Iterate 50"}));
  handler.calls.clear();
  EXPECT_EQ(browser.ToEndFrom(9, &handler), 0);
  EXPECT_TRUE(handler.calls.empty());
  // The first walk left iterated at 3, so stopAt becomes 4 and the very next Iterate refuses. Item
  // 2 is therefore visited but not counted.
  handler.stopAt = handler.iterated + 1;
  EXPECT_EQ(browser.ToEndFrom(2, &handler), 0);
  EXPECT_EQ(LiveRecords(), 0);
}

TEST_F(BrowserTest, LoadAnElementGivesTheCallerAnObjectOrNull) {
  Items(2, 2);
  __NCNoInciOther* e = browser.LoadAnElement(2);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Recorder::Value(e), "20");
  delete e;
  EXPECT_EQ(browser.LoadAnElement(3), nullptr);
  EXPECT_EQ(LiveRecords(), 0);
}

// An element class of another family cannot be loaded by item.
TEST_F(BrowserTest, AnItemBrowserOfAnotherFamilyLoadsNothing) {
  class CellBrowser : public __NCBrowserNoInciOther {
    // Private in this class, yet the base still reaches it through the virtual call.
    __NCBaseData* CreateElement() override { return new CellRec; }
  } cells;
  EXPECT_EQ(cells.LoadAnElement(1), nullptr);
  EXPECT_EQ(cells.GetCount(), 0);
  EXPECT_EQ(LiveRecords(), 0);
}

// A browser whose record class gives no object browses nothing; the handler
// is told the browse ended.
TEST_F(BrowserTest, ABrowserThatMakesNoWorkingObjectEndsTheBrowseAtOnce) {
  Items(1, 3);
  class NoElementBrowser : public __NCBrowserNoInciOther {
    __NCBaseData* CreateElement() override { return nullptr; }
  } none;
  EXPECT_EQ(none.ForEach(&handler), 0);
  EXPECT_EQ(none.FindFirst(&handler), nullptr);
  // The missing object is noticed after StartBrowse and before StartLoop, in both kinds of search.
  EXPECT_EQ(handler.calls, (Calls{"StartBrowse", "EndBrowse", "StartBrowse", "EndBrowse"}));
  EXPECT_EQ(none.LoadAnElement(1), nullptr);
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_EQ(none.ToEndFrom(1, &handler), 0);
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(BrowserTest, ClassNames) {
  EXPECT_STREQ(browser.ClassName(), "__NCBrowserBaseData");
  // The qualified name switches off virtual dispatch and so asks the base for its own answer.
  EXPECT_STREQ(browser.__NCBrowserBase::ClassName(), "__NCBrowserBase");
}

// --- Region browsers ----------------------------------------------------------

// Notes every cell; answers false at the visit numbered stopAt.
class CellBrowser : public __NCBrowserRegionBase {
 public:
  __NCBase* FindFirst(NCIteratorHandler*) override { return nullptr; }
  // Measure and staff are copied out of the cell before the answer, so a refused cell is in
  // visited although the browse does not count it.
  bool RegionIterateCellHandler(NCCell* cell, NCIteratorHandler*, NCMusicRegion* region) override {
    visited.emplace_back(cell->GetMeasure(), cell->GetStaff());
    regions.push_back(region);
    return static_cast<int>(visited.size()) != stopAt;
  }
  std::vector<std::pair<int32_t, int32_t>> visited;
  std::vector<NCMusicRegion*> regions;
  int stopAt = 0;
};

using CellList = std::vector<std::pair<int32_t, int32_t>>;

class RegionBrowserTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // Slots 1 and 2 hold staves 5 and 9, so a mix-up of slot and staff numbers shows in the
    // results.
    doc().staffOrder = {5, 9};
  }
  CellBrowser browser;
  NCIteratorHandler handler;
};

TEST_F(RegionBrowserTest, VisitsEveryCellMeasureByMeasureAndSlotBySlot) {
  EREGION r = MakeRegion(3, 4, 0, eregion::kEndOfMeasure, 1, 2);
  NCMusicRegion region(&r);
  EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 4);
  EXPECT_EQ(browser.visited, (CellList{{3, 5}, {3, 9}, {4, 5}, {4, 9}}));
  for (NCMusicRegion* seen : browser.regions) EXPECT_EQ(seen, &region);
}

TEST_F(RegionBrowserTest, AHookThatAnswersFalseEndsTheBrowseUncounted) {
  EREGION r = MakeRegion(3, 4, 0, eregion::kEndOfMeasure, 1, 2);
  NCMusicRegion region(&r);
  browser.stopAt = 3;
  EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 2);
  EXPECT_EQ(browser.visited.size(), 3u);
}

TEST_F(RegionBrowserTest, AnEmptyRegionIsWalkedAsMeasureZeroOverItsSlots) {
  EREGION r = MakeRegion(0, 0, 0, eregion::kEndOfMeasure, 1, 3);
  NCMusicRegion region(&r);
  // Measure 0 is visited once for each of slots 1 to 3, which makes three cells.
  EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 3);
  EXPECT_EQ(browser.visited, (CellList{{0, 5}, {0, 9}, {0, 0}}));  // slot 3 has no staff
}

// Without a guard on the counters a region ending at 32767 would go on past
// it; the hook stops such a walk at the tenth visit.
TEST_F(RegionBrowserTest, ARegionEndingAtMeasureAndSlotTheLimitEnds) {
  // Each region holds two cells: the first one measure by two slots, the second two measures by
  // one slot. Between them they bring both counters to the limit.
  const EREGION regions[] = {MakeRegion(32767, 32767, 0, eregion::kEndOfMeasure, 32766, 32767),
                             MakeRegion(32766, 32767, 0, eregion::kEndOfMeasure, 1, 1)};
  for (const EREGION& r : regions) {
    browser.visited.clear();
    browser.stopAt = 10;
    NCMusicRegion region(&r);
    EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 2);
  }
  EXPECT_EQ(browser.visited.back().first, 32767);
}

TEST_F(RegionBrowserTest, ForEachWalksTheWholeDocument) {
  AddMeasures(3);
  // Three measures by two staves; the region comes from a single host call.
  EXPECT_EQ(browser.ForEach(&handler), 6);
  EXPECT_EQ(browser.visited, (CellList{{1, 5}, {1, 9}, {2, 5}, {2, 9}, {3, 5}, {3, 9}}));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_GetCurERegions), 1u);
}

TEST_F(RegionBrowserTest, WithoutAHandlerOrARegionNothingIsVisited) {
  NCMusicRegion region;
  EXPECT_EQ(browser.ForEachInRegion(nullptr, &region), 0);
  EXPECT_EQ(browser.ForEachInRegion(&handler, nullptr), 0);
  EXPECT_EQ(browser.ForEach(nullptr), 0);
  EXPECT_TRUE(browser.visited.empty());
  EXPECT_TRUE(host->trace.empty());
}

// A region browser whose hook walks the records attached to each cell, the
// way the expression browsers do: records whose position lies in the region
// go to the handler.
class CellRecordBrowser : public __NCBrowserRegionBase {
 public:
  __NCBase* FindFirst(NCIteratorHandler*) override { return nullptr; }
  // A cell without records answers true so that the browse goes on to the next cell; false is kept
  // for a handler that refuses. One CellRec is reloaded for every record of the cell.
  bool RegionIterateCellHandler(NCCell* cell, NCIteratorHandler* handler, NCMusicRegion* region) override {
    CellRec r;
    // The cell has to be set before LoadFirst, as it says which records to load.
    r.SetCell(cell);
    if (!r.LoadFirst()) return true;
    do {
      if (region->IsCellPosWithin(cell, r.GetPosition()) && !handler->Iterate(&r)) return false;
    } while (r.LoadNext());
    return true;
  }
};

class PositionCollector : public NCIteratorHandler {
 public:
  // The numbers are copied because the browser reuses the record. The cast relies on being handed
  // CellRec objects only, as CellRecordBrowser does.
  bool Iterate(__NCBase* element) override {
    auto* r = static_cast<CellRec*>(element);
    seen.push_back({r->GetFirstID(), r->GetSecondID(), r->GetThirdID(), r->GetPosition()});
    return true;
  }
  std::vector<std::vector<int>> seen;
};

TEST_F(RegionBrowserTest, AHookCanWalkTheRecordsOfEachCell) {
  auto put = [&](int16_t staff, int16_t measure, uint16_t inci, int32_t pos) {
    doc().records.Put(simhost::rec::kMidiExpressionTag, simhost::rec::CellIds(staff, measure, inci), Midi(pos));
  };
  put(5, 2, 0, 100);   // before the region's start position
  put(5, 2, 1, 2000);
  put(9, 3, 0, 0);
  put(9, 3, 1, 500);   // past the region's end position
  put(5, 4, 0, 0);     // past the region's last measure
  // The start position 1000 bounds measure 2 only and the end position 400 measure 3 only: 2000 in
  // measure 2 and 0 in measure 3 both lie inside.
  EREGION r = MakeRegion(2, 3, 1000, 400, 1, 2);
  NCMusicRegion region(&r);
  CellRecordBrowser records;
  PositionCollector collector;
  // The result counts cells, not records: two measures by two slots give 4, including the cells
  // with no records, while two records reach the collector.
  EXPECT_EQ(records.ForEachInRegion(&collector, &region), 4);
  EXPECT_EQ(collector.seen, (std::vector<std::vector<int>>{{5, 2, 1, 2000}, {9, 3, 0, 0}}));
}

}  // namespace
