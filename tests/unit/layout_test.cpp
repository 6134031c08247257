// Staff systems, system staves, freeze systems and pages against the
// simulated host, and the simulated host's own layout.
#include <memory>
#include <optional>
#include <vector>

#include "doc_fixture.h"
#include "layout.h"
#include "nclayout.h"

namespace {

class LayoutTest : public DocTest {
 protected:
  // Pages are numbered from 1 in list order. A first system of 0 or below stands for a page
  // without systems.
  void AddPages(std::initializer_list<int16_t> firstSystems) {
    int n = 1;
    for (int16_t first : firstSystems) {
      rec::Page p;
      p.height = 3000;
      p.firstSystem = first;
      AddPage(n++, p);
    }
  }
  std::unique_ptr<NCStaffSystem> LoadedSystem(int n) {
    auto s = std::make_unique<NCStaffSystem>();
    // A failed load marks the test as failed but still returns the object, so callers can use the
    // pointer without a null check.
    EXPECT_TRUE(s->Load(static_cast<uint16_t>(n)));
    return s;
  }
  // Systems of the document as (first, stop), in item order.
  std::vector<std::pair<int, int>> SystemRuns() {
    std::vector<std::pair<int, int>> out;
    for (const simhost::Ids& ids : doc().records.AllOf(rec::kStaffSystemTag)) {
      rec::StaffSystem s = GetSystem(ids.id1);
      // The stop measure is the first one after the system: (1, 5) covers measures 1 to 4.
      out.push_back({s.firstMeasure, s.stopMeasure});
    }
    return out;
  }
  std::vector<int> PageFirsts() {
    std::vector<int> out;
    for (const simhost::Ids& ids : doc().records.AllOf(rec::kPageTag)) out.push_back(GetPage(ids.id1).firstSystem);
    return out;
  }
};

using Runs = std::vector<std::pair<int, int>>;

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------
TEST_F(LayoutTest, CalcLastSystem_AnswersAPageWithoutSystemsAsItIs) {
  // Each pass replaces page 1. Zero and negative values come back unchanged, and the empty trace
  // shows that no layout is requested and no other page is read for them.
  for (int16_t first : {0, -1, -32768}) {
    SCOPED_TRACE(first);
    AddPages({first});
    NCPage page;
    ASSERT_TRUE(page.Load(1));
    host->ClearTrace();
    EXPECT_EQ(page.CalcLastSystem(), first);
    EXPECT_TRUE(host->trace.empty());
  }
}

TEST_F(LayoutTest, CalcLastSystem_EndsBeforeTheNextPageWithSystems) {
  AddMeasures(14);
  AddSystems({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  // Page 2 has no systems and is passed over, so page 3 decides: it starts with system 12, and
  // page 1 ends with 12 - 1 = 11.
  AddPages({1, -1, 12});
  NCPage page;
  ASSERT_TRUE(page.Load(1));
  host->ClearTrace();
  EXPECT_EQ(page.CalcLastSystem(), 11);
  ASSERT_EQ(host->CountCalls(NotavoCallback::NX_UpdateLayout), 1u);
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_UpdateLayout)[0].args, (std::vector<int64_t>{1, 0}));
  // Page 1 is loaded again after the layout update, since its first system may have changed, and
  // then the following pages are read up to the first with a positive first system.
  EXPECT_EQ(ItemsLoaded(rec::kPageTag), (std::vector<int>{1, 2, 3}));
}

TEST_F(LayoutTest, CalcLastSystem_OnTheLastPageCountsTheSystemsThatExist) {
  AddMeasures(9);
  AddSystems({1, 2, 3, 4, 5, 6, 7, 8, 9});
  AddPages({1, 7});
  NCPage page;
  ASSERT_TRUE(page.Load(2));
  // No page follows to end the search, so the answer comes from the staff systems themselves. The
  // layout is requested from this page, 2, and not from page 1.
  EXPECT_EQ(page.CalcLastSystem(), 9);
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_UpdateLayout)[0].args, (std::vector<int64_t>{2, 0}));
}

TEST_F(LayoutTest, CalcLastSystem_IsZeroWhenTheNextPageHasFirstSystem0) {
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_UpdateLayout});  // a host that would lay that page out
  AddMeasures(4);
  AddSystems({1, 2, 3, 4});
  // Unlike -1 in the test above, a 0 on the next page is not passed over. It also does not give 0
  // - 1 = -1: the answer is 0.
  AddPages({1, 0});
  NCPage page;
  ASSERT_TRUE(page.Load(1));
  EXPECT_EQ(page.CalcLastSystem(), 0);
}

TEST_F(LayoutTest, CalcFirstAndLastMeasure_FollowThePagesSystems) {
  AddMeasures(20);
  AddSystems({1, 5, 9, 13});
  AddPages({1, 3});
  NCPage page;
  ASSERT_TRUE(page.Load(1));
  EXPECT_EQ(page.CalcFirstMeasure(), 1);
  // Page 2 starts with system 3, so page 1 ends with system 2. That one stops at 9, which makes 8
  // its last measure.
  EXPECT_EQ(page.CalcLastMeasure(), 8);
  ASSERT_TRUE(page.Load(2));
  EXPECT_EQ(page.CalcFirstMeasure(), 9);
  EXPECT_EQ(page.CalcLastMeasure(), 20);  // system 4 stops at 21
}

TEST_F(LayoutTest, CalcFirstAndLastMeasure_AreMinus1WhenTheSystemDoesNotLoad) {
  AddMeasures(20);
  AddSystems({1, 5, 9, 13});
  // Page 1 starts with system 7 and, as page 2 starts with 40, ends with system 39. Only four
  // systems exist, so both measures are reported as -1.
  AddPages({7, 40});
  NCPage page;
  ASSERT_TRUE(page.Load(1));
  EXPECT_EQ(page.CalcFirstMeasure(), -1);  // system 7 does not exist
  EXPECT_EQ(page.CalcLastMeasure(), -1);   // nor system 39
}

TEST_F(LayoutTest, UpdateLayout_PassesTheFlagAndReloadsThePage) {
  AddMeasures(4);
  AddSystems({1, 3});
  AddPages({1});
  NCPage page;
  ASSERT_TRUE(page.Load(1));
  host->ClearTrace();
  EXPECT_TRUE(page.UpdateLayout(true));
  ASSERT_EQ(host->trace.size(), 2u);
  EXPECT_EQ(host->trace[0].callback, NotavoCallback::NX_UpdateLayout);
  // The page's number and then the flag, where true is passed as 1.
  EXPECT_EQ(host->trace[0].args, (std::vector<int64_t>{1, 1}));
  EXPECT_EQ(host->trace[0].version, kCallbackVersion);
  EXPECT_EQ(host->trace[1].callback, NotavoCallback::NX_LoadEData);
  EXPECT_EQ(host->trace[1].tag, rec::kPageTag);
  NCPage never;
  // The result is that of the reload, so a page object that was never loaded reports false.
  EXPECT_FALSE(never.UpdateLayout(false));  // page 0 does not load
}

// The top margin is stored as a negative number: 3000 - 150 - 150 = 2700. Scaling multiplies by
// 100 and divides by the percentage, so 50 percent gives 5400 and 3 percent gives 90000. It needs
// both the page's flag and the argument. In the row with -32768 the negation wraps within 16 bits,
// so the top margin is added instead: 3000 + 32768 = 35768.
TEST_F(LayoutTest, CalcInteriorHeight_SubtractsTheMarginsAndScales) {
  struct {
    int32_t height;
    int16_t top, bottom, percent;
    bool scaledPage, scaled;
    int32_t expected;
  } cases[] = {
      {3000, -150, 150, 50, true, true, 5400},
      {3000, -150, 150, 50, true, false, 2700},
      {3000, -150, 150, 50, false, true, 2700},
      {3000, -150, 150, 0, true, true, 2700},  // no scale of 0 percent: the unscaled height
      {3000, -150, 150, -50, true, true, -5400},
      {3000, -150, 150, 3, true, true, 90000},
      {3000, -32768, 0, 100, true, true, 35768},  // the negation of -32768 is -32768
      {0x7FFFFFFF, -1, 0, 100, false, false, 0x7FFFFFFE},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.top << " " << c.bottom << " " << c.percent);
    rec::Page p;
    p.height = c.height;
    p.topMargin = c.top;
    p.bottomMargin = c.bottom;
    p.percent = c.percent;
    // The unscaled case sets every bit except 0x0002, which shows that no other flag turns the
    // scaling on.
    p.flags = c.scaledPage ? 0x0002 : 0xFFFD;
    AddPage(1, p);
    NCPage page;
    ASSERT_TRUE(page.Load(1));
    EXPECT_EQ(page.CalcInteriorHeight(c.scaled), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Staff systems
// ---------------------------------------------------------------------------
class SystemStavesTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    AddMeasures(12);
    AddSystems({1, 5, 9});
    // List 0 is shared by systems that are not optimised, list 2 belongs to system 2, and system 3
    // has none. Their spans, 400 and 700, and their top staves, 10 and 30, differ, so results show
    // which list was used.
    AddSystemStaves(0, {{10, 0}, {20, -400}});
    AddSystemStaves(2, {{30, 0}, {10, -300}, {20, -700}});
  }
  void SetOptimizedFlag(int n, bool on) {
    rec::StaffSystem s = GetSystem(n);
    // Either only bit 0x4000 is set or every bit but that one, so a test of the wrong bit gives
    // the wrong answer in both cases.
    s.flags = on ? 0x4000 : 0xBFFF;
    PutSystem(n, s);
  }
};

// Below version 0x10000000 the flag chooses between the shared list and the system's own. From
// that version on the flag is ignored and the own list is used. System 3 has no such list, and the
// shared one does not step in: its span, top staff and count are 0.
TEST_F(SystemStavesTest, IsOptimized_AlwaysOnNewHostsElseFromTheFlag) {
  struct {
    uint32_t version;
    int system;
    bool flag, optimized;
    int32_t span;
    int16_t topStaff;
    int staves;
  } cases[] = {
      {0x0F000200u, 2, false, false, 400, 10, 2}, {0x0F000200u, 2, true, true, 700, 30, 3},
      {0x0FFFFFFFu, 2, false, false, 400, 10, 2}, {0x10000000u, 2, false, true, 700, 30, 3},
      {0x10000000u, 3, false, true, 0, 0, 0},  // no list of its own
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version << " flag " << c.flag << " system " << c.system);
    Handshake(c.version);
    // The flag has to be stored before the system is loaded, because the system object works from
    // the record it loaded.
    SetOptimizedFlag(c.system, c.flag);
    auto system = LoadedSystem(c.system);
    EXPECT_EQ(system->IsOptimized(), c.optimized);
    EXPECT_EQ(system->CalcStavesSpan(), c.span);
    EXPECT_EQ(system->GetTopStaff(), c.topStaff);
    NCSystemStaves* staves = system->CreateSystemStaves();
    // A system without staves still gets an object, an empty one. The caller owns it and has to
    // delete it.
    ASSERT_NE(staves, nullptr);
    EXPECT_EQ(staves->GetCount(), c.staves);
    if (c.staves > 0) {
      EXPECT_EQ(staves->GetItemAt(0)->GetStaff(), c.topStaff);
    }
    delete staves;
  }
}

// The staves span 700, so margins of -100 and -50 give 700 + 100 + 50 = 850. Scaling leaves the
// top margin out: with 50 and 6144 it halves 700 + 50 to 375, and adding 100 gives 475. With 100
// and 6144 nothing changes. It takes both the system's flag and the argument. A top margin of
// -32768 stays negative when negated in 16 bits: -32768 - 50 + 700 = -32118.
TEST_F(SystemStavesTest, CalcHeight_AddsTheNegatedMarginsAndScalesWithTheStaves) {
  struct {
    int16_t top, bottom, a, b;
    bool scaledSystem, scaled;
    int32_t expected;
  } cases[] = {
      {-100, -50, 100, 6144, false, false, 850}, {-100, -50, 100, 6144, true, true, 850},
      {-100, -50, 50, 6144, true, true, 475},    {-100, -50, 50, 6144, true, false, 850},
      {-100, -50, 50, 6144, false, true, 850},   {-100, -50, 1, 1, true, true, 100},
      {-100, -50, -100, 6144, true, true, -650}, {-32768, 50, 100, 6144, false, false, -32118},
      {0, 0, 32767, 32767, true, true, 1223264},
  };
  Handshake(0x10000000u);  // system 2's own list: span 700
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom << " " << c.a << " " << c.b);
    rec::StaffSystem s = GetSystem(2);
    s.topMargin = c.top;
    s.bottomMargin = c.bottom;
    s.scaleA = c.a;
    s.scaleB = c.b;
    s.flags = c.scaledSystem ? 0x0002 : 0;
    PutSystem(2, s);
    auto system = LoadedSystem(2);
    EXPECT_EQ(system->CalcHeight(c.scaled), c.expected);
  }
}

TEST_F(SystemStavesTest, CalcRegion_CoversTheSystemsMeasuresAndOwnStaves) {
  Handshake(0x10000000u);
  // With a second document open, the ID checked at the end shows that the region still names the
  // document the system was loaded from.
  host->OpenDocument("other");
  auto system = LoadedSystem(2);
  NCMusicRegion region;
  ASSERT_TRUE(system->CalcRegion(region));
  EXPECT_EQ(region.GetInstrumentList(), 2);
  EXPECT_EQ(region.GetStartSlot(), 1);
  // One slot for each of the three staves in the system's own list.
  EXPECT_EQ(region.GetEndSlot(), 3);
  EXPECT_EQ(region.GetStartMeasure(), 5);
  // The system stops at 9, so its last measure is 8. The largest end position takes in all of that
  // measure.
  EXPECT_EQ(region.GetEndMeasure(), 8);
  EXPECT_EQ(region.GetStartMeasurePos(), 0);
  EXPECT_EQ(region.GetEndMeasurePos(), 0x7FFFFFFF);
  // The list number is stored for the end of the region as well as the start, and both have to
  // name list 2.
  EXPECT_EQ(le::GetU16(region.ToVellixRegion().bytes, eregion::kEndInstList), 2);
  EXPECT_EQ(region.GetDocumentID(), 1);
}

// Each row breaks one condition: the system must be optimised, have a positive first and stop
// measure, and have staves in its own list. If one fails, the answer is false and the caller's
// region must not be partly filled.
TEST_F(SystemStavesTest, CalcRegion_LeavesTheRegionAloneForSystemsWithoutARegion) {
  struct {
    const char* name;
    uint32_t version;
    int system;
    int16_t first, stop;
  } cases[] = {
      {"not optimised", 0x0F000200u, 2, 5, 9}, {"not laid out", 0x10000000u, 2, 0, 9},
      {"stop measure 0", 0x10000000u, 2, 5, 0}, {"negative stop", 0x10000000u, 2, 5, -4},
      {"no staves", 0x10000000u, 3, 9, 13},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    Handshake(c.version);
    rec::StaffSystem s = GetSystem(c.system);
    s.firstMeasure = c.first;
    s.stopMeasure = c.stop;
    PutSystem(c.system, s);
    auto system = LoadedSystem(c.system);
    // The region starts out with values of its own, so the comparison of all 32 bytes also catches
    // a region that was merely reset.
    EREGION before = MakeRegion(3, 4, 1, 2, 1, 1, 0);
    NCMusicRegion region(&before);
    EXPECT_FALSE(system->CalcRegion(region));
    EXPECT_EQ(0, std::memcmp(region.ToVellixRegion().bytes, before.bytes, 32));
  }
}

TEST_F(SystemStavesTest, HasPageBreak_ReadsTheFirstMeasuresPageBreakBit) {
  // A page break inside the system, on measure 6, does not count.
  SetPageBreak(6);
  auto system = LoadedSystem(2);  // starts at 5
  EXPECT_FALSE(system->HasPageBreak());
  SetPageBreak(5);
  // The system was not loaded again, so the measure must be read at the time of the call. A
  // measure that cannot be read counts as having no break.
  EXPECT_TRUE(system->HasPageBreak());
  doc().records.Erase(rec::kMeasureTag, simhost::Ids{5});
  EXPECT_FALSE(system->HasPageBreak());
}

TEST_F(SystemStavesTest, SystemStaffAndFreezeSystem_AreNeverWalkedFromAFirstRecord) {
  NCSystemStaff staff;
  NCFreezeSystem freeze;
  host->ClearTrace();
  // Both classes refuse without asking the host, as the empty trace shows.
  EXPECT_FALSE(staff.LoadFirst());
  EXPECT_FALSE(freeze.LoadFirst());
  EXPECT_TRUE(host->trace.empty());
  EXPECT_EQ(freeze.GetLoadedSize(), 12);
  // A new freeze system is not all zeros: the 16-bit field at offset 2 starts as 1. CreateObject
  // has to return an object with the same starting bytes, which the caller then deletes.
  const uint8_t expected[12] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(freeze.GetDataBlock(), expected, 12));
  __NCBaseData* made = freeze.CreateObject();
  EXPECT_EQ(made->GetLoadedSize(), 12);
  EXPECT_EQ(0, std::memcmp(made->GetDataBlock(), expected, 12));
  delete made;
}

struct FreezeCase {
  const char* name;
  int16_t first, stop;
  bool stored, create;
  bool made;
  // This and the next field are checked only when a freeze system is expected.
  int16_t expectedStop;
  uint16_t field2;
};

TEST_F(SystemStavesTest, CreateFreezeSystem_LoadsOrMakesTheSystemsFreezeRecord) {
  AddMeasures(30);
  // A stored record wins over the system: its stop measure 17 is kept although the system stops at
  // 9, and the create argument is not needed. A new one takes the system's stop measure, or if
  // that is 0 the number after the last measure, 30 + 1 = 31. A system whose first measure is 0 or
  // negative gets none, even when creation is asked for.
  FreezeCase cases[] = {
      {"stored", 5, 9, true, false, true, 17, 7},
      {"missing, not created", 5, 9, false, false, false, 0, 0},
      {"missing, stop from the measures", 5, 0, false, true, true, 31, 1},
      {"missing, stop from the system", 5, 9, false, true, true, 9, 1},
      {"not laid out", 0, 9, false, true, false, 0, 0},
      {"negative first measure", -3, 9, false, true, false, 0, 0},
  };
  for (const FreezeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record stored for the first row would otherwise be found by the rows after it.
    doc().records.Erase(rec::kFreezeSystemTag, simhost::Ids{5});
    if (c.stored) {
      rec::FreezeSystem f;
      f.stopMeasure = 17;
      f.field2 = 7;
      Put(rec::kFreezeSystemTag, 5, rec::Encode(f));
    }
    rec::StaffSystem s = GetSystem(2);
    s.firstMeasure = c.first;
    s.stopMeasure = c.stop;
    PutSystem(2, s);
    auto system = LoadedSystem(2);
    host->ClearTrace();
    NCFreezeSystem* freeze = system->CreateFreezeSystem(c.create);
    ASSERT_EQ(freeze != nullptr, c.made);
    // Creating the object does not store it: nothing is written to the document until the caller
    // saves it.
    EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SaveEData) + host->CountCalls(NotavoCallback::NX_CreateEData), 0u);
    if (!freeze) continue;
    // The freeze record goes by the system's first measure, 5, and not by its item number, 2.
    EXPECT_EQ(freeze->GetItemNo(), 5);
    EXPECT_EQ(freeze->GetSecondID(), 0);
    EXPECT_EQ(freeze->GetLoadedSize(), 12);
    EXPECT_EQ(freeze->GetStopMeasure(), c.expectedStop);
    EXPECT_EQ(le::GetU16(freeze->GetDataBlock(), 2), c.field2);
    delete freeze;
  }
}

TEST_F(LayoutTest, NeedUpdateLayout_FindsASystemNotLaidOut) {
  struct {
    std::initializer_list<int16_t> firsts;
    bool need;
  } cases[] = {{{}, false}, {{1, 5, 9}, false}, {{1, 0, 9}, true}, {{0}, true}, {{1, 5, 0}, true}};
  // One system with first measure 0 is enough, wherever it stands in the list. An empty collection
  // needs no layout.
  for (auto c : cases) {
    SCOPED_TRACE(c.firsts.size());
    doc().records.Clear();
    AddMeasures(12);
    AddSystems(c.firsts);
    NCStaffSystems systems;
    systems.LoadAll();
    EXPECT_EQ(systems.GetCount(), static_cast<int32_t>(c.firsts.size()));
    // Clearing after LoadAll shows that the check uses the systems already in memory and makes no
    // host call.
    host->ClearTrace();
    EXPECT_EQ(systems.NeedUpdateLayout(), c.need);
    EXPECT_TRUE(host->trace.empty());
  }
}

TEST_F(LayoutTest, LoadAll_LoadsEveryStaffSystemOfALongScoreInHostOrder) {
  // Long enough to show that the number of host calls grows in step with the number of systems.
  constexpr int kSystems = 250;
  for (int n = 1; n <= kSystems; ++n) {
    rec::StaffSystem s;
    s.firstMeasure = static_cast<int16_t>(n);
    PutSystem(n, s);
  }
  NCStaffSystems systems;
  systems.LoadAll();
  // The second load has to replace the first one's items. If it added to them, the count would be
  // 500.
  systems.LoadAll();  // again: the same content, nothing left over
  ASSERT_EQ(systems.GetCount(), kSystems);
  for (int i = 0; i < kSystems; ++i) ASSERT_EQ(systems.GetItemAt(i)->GetFirstMeasure(), i + 1);
  // One load and one step to the next per system, for each of the two loads.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_LoadEData), 2u * kSystems);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_NextEData), 2u * kSystems);
  // Loads and steps together make up the whole trace, so no other call is spent on the way. The
  // setup adds nothing to it, since the records are put straight into the document.
  EXPECT_EQ(host->trace.size(), 4u * kSystems);
}

TEST_F(LayoutTest, UpdateFullLayout_AsksForTheLayoutFromPage1) {
  NCStaffSystems systems;
  // The collection was never loaded, and the request does not load it: one call is the whole
  // trace.
  systems.UpdateFullLayout();
  ASSERT_EQ(host->trace.size(), 1u);
  EXPECT_EQ(host->trace[0].callback, NotavoCallback::NX_UpdateLayout);
  EXPECT_EQ(host->trace[0].args, (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(host->trace[0].version, kCallbackVersion);
  EXPECT_EQ(doc().layoutUpdates, 1);
}

// ---------------------------------------------------------------------------
// The simulated host's layout
// ---------------------------------------------------------------------------
struct LayOutCase {
  const char* name;
  int measures, perSystem, perPage;
  std::vector<int> pageBreaks = {};
  std::vector<int16_t> firsts = {};  // existing systems (0: not laid out)
  // First and stop measure of each system after the layout, in item order.
  Runs runs;
  // The first system of each page, counted in systems and not in measures.
  std::vector<int> pageFirsts;
};

void PrintTo(const LayOutCase& c, std::ostream* os) { *os << c.name; }

class LayOutCases : public LayoutTest, public ::testing::WithParamInterface<LayOutCase> {};

TEST_P(LayOutCases, LaysOutSystemsAndPages) {
  const LayOutCase& c = GetParam();
  AddMeasures(c.measures);
  for (int m : c.pageBreaks) SetPageBreak(m);
  // Existing systems get only a first measure; their stop measures are left for the layout to fill
  // in.
  for (size_t i = 0; i < c.firsts.size(); ++i) {
    rec::StaffSystem s;
    s.firstMeasure = c.firsts[i];
    PutSystem(static_cast<int>(i + 1), s);
  }
  doc().measuresPerSystem = c.perSystem;
  doc().systemsPerPage = c.perPage;
  simhost::LayOut(doc());
  EXPECT_EQ(SystemRuns(), c.runs);
  EXPECT_EQ(PageFirsts(), c.pageFirsts);
  // The layout function was called directly here, and only requests made through the host are
  // counted.
  EXPECT_EQ(doc().layoutUpdates, 0);
}

// In the page break case the second system would cover 5 to 8, but the break on 7 stops it there,
// and system 3 opens page 2. Given first measures are kept even where a system then holds more
// than its share: 3 to 8 spans five measures with a limit of four. With 6 measures and four empty
// systems, two are filled and two deleted. A limit of 0, for systems or for pages, works as 1, so
// the layout always moves on.
INSTANTIATE_TEST_SUITE_P(
    Documents, LayOutCases,
    ::testing::Values(
        LayOutCase{.name = "NoSystems", .measures = 10, .perSystem = 4, .perPage = 4, .runs = {{1, 5}, {5, 9}, {9, 11}},
                   .pageFirsts = {1}},
        LayOutCase{.name = "PageBreakEndsASystemEarly", .measures = 12, .perSystem = 4, .perPage = 4, .pageBreaks = {7},
                   .runs = {{1, 5}, {5, 7}, {7, 11}, {11, 13}}, .pageFirsts = {1, 3}},
        LayOutCase{.name = "SystemsPerPage", .measures = 12, .perSystem = 2, .perPage = 2,
                   .runs = {{1, 3}, {3, 5}, {5, 7}, {7, 9}, {9, 11}, {11, 13}}, .pageFirsts = {1, 3, 5}},
        LayOutCase{.name = "ExplicitFirstMeasures", .measures = 10, .perSystem = 4, .perPage = 4, .firsts = {1, 3, 8},
                   .runs = {{1, 3}, {3, 8}, {8, 11}}, .pageFirsts = {1}},
        LayOutCase{.name = "ContinuesAfterALaidOutSystem", .measures = 6, .perSystem = 2, .perPage = 4,
                   .firsts = {1, 0, 0}, .runs = {{1, 3}, {3, 5}, {5, 7}}, .pageFirsts = {1}},
        LayOutCase{.name = "DeletesSystemsPastTheLastMeasure", .measures = 6, .perSystem = 4, .perPage = 4,
                   .firsts = {0, 0, 0, 0}, .runs = {{1, 5}, {5, 7}}, .pageFirsts = {1}},
        LayOutCase{.name = "AddsSystemsWhileMeasuresRemain", .measures = 9, .perSystem = 4, .perPage = 4, .firsts = {0},
                   .runs = {{1, 5}, {5, 9}, {9, 10}}, .pageFirsts = {1}},
        LayOutCase{.name = "ZeroMeasuresPerSystemCountsAsOne", .measures = 3, .perSystem = 0, .perPage = 0,
                   .runs = {{1, 2}, {2, 3}, {3, 4}}, .pageFirsts = {1, 2, 3}},
        LayOutCase{.name = "NoMeasures", .measures = 0, .perSystem = 4, .perPage = 4, .firsts = {0, 0}, .runs = {},
                   .pageFirsts = {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, LayOut_NewSystemsCopyTheOneBeforeAndTakeThePageFormatsMargin) {
  Handshake(0x10000000u);
  AddMeasures(12);
  AddPageFormats();
  rec::StaffSystem s;
  s.firstMeasure = 1;
  s.stopMeasure = 5;
  s.leftMargin = 300;
  s.flags = 0x4002;
  s.scaleA = 100;
  s.scaleB = 6144;
  // A marker byte to show that added systems take over the raw record as well as the named fields.
  s.raw[26] = 0x77;
  PutSystem(1, s);
  AddSystemStaves(1, {{10, 0}, {20, -300}});
  simhost::LayOut(doc());
  // The loop below reads systems 2 and 3, so the test stops here if they were not added.
  ASSERT_EQ(SystemRuns(), (Runs{{1, 5}, {5, 9}, {9, 13}}));
  // The margin belongs to a system that was already laid out, so it is not replaced by the page
  // format's.
  EXPECT_EQ(LeftMargin(1), 300);
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    rec::StaffSystem added = GetSystem(n);
    EXPECT_EQ(added.leftMargin, kOtherLeft);
    EXPECT_EQ(added.flags, 0x4002);
    EXPECT_EQ(added.scaleB, 6144);
    EXPECT_EQ(added.raw[26], 0x77);
    auto system = LoadedSystem(n);
    // On this host version a system uses only its own staff list. A span of 300 therefore means
    // that the list of system 1 was copied for each added system too.
    EXPECT_EQ(system->CalcStavesSpan(), 300);
  }
}

TEST_F(LayoutTest, LayOut_FirstNewSystemTakesTheFirstSystemMarginOfTheCurrentPart) {
  AddMeasures(8);
  AddPageFormats();
  doc().parts.push_back({2, "Flute"});
  doc().currentPart = 2;
  simhost::LayOut(doc());
  // No system comes before the first one, so it takes the indented margin. Part 2 is current, so
  // both margins come from the page format of the parts.
  EXPECT_EQ(LeftMargin(1), kPartsFirstLeft);
  EXPECT_EQ(LeftMargin(2), kPartsOtherLeft);
}

TEST_F(LayoutTest, LayOut_KeepsPagesOfALaidOutDocumentAndRelaysThemAfterChanges) {
  AddMeasures(8);
  AddSystems({1, 3, 5, 7});
  rec::Page first;
  first.height = 3000;
  first.topMargin = -150;
  first.firstSystem = 1;
  first.raw[5] = 0x99;
  AddPage(1, first);
  rec::Page second = first;
  second.firstSystem = 4;
  AddPage(2, second);
  // One system per page would give four pages, so keeping two shows that the pages are left alone
  // while every system is laid out.
  doc().systemsPerPage = 1;
  simhost::LayOut(doc());
  EXPECT_EQ(PageFirsts(), (std::vector<int>{1, 4}));  // nothing was laid out

  rec::StaffSystem s = GetSystem(4);
  // One system that is not laid out is enough to have all the pages made anew, not just those from
  // that system on.
  s.firstMeasure = 0;
  PutSystem(4, s);
  simhost::LayOut(doc());
  EXPECT_EQ(PageFirsts(), (std::vector<int>{1, 2, 3, 4}));
  // Pages 3 and 4 are new and must carry over the size, margin and raw bytes of the pages before
  // them.
  for (int p = 2; p <= 4; ++p) {
    rec::Page page = GetPage(p);
    EXPECT_EQ(page.height, 3000);
    EXPECT_EQ(page.topMargin, -150);
    EXPECT_EQ(page.raw[5], 0x99);
  }

  // Three systems per page leave two pages, starting with systems 1 and 4, so pages 3 and 4 have
  // to be deleted.
  doc().systemsPerPage = 3;
  s = GetSystem(2);
  s.firstMeasure = 0;
  PutSystem(2, s);
  simhost::LayOut(doc());
  EXPECT_EQ(PageFirsts(), (std::vector<int>{1, 4}));  // pages left over are gone
}

TEST(SimulatedRecordStore, CopiesAndMovesKeepFindAndNextWorking) {
  using simhost::Ids;
  simhost::RecordStore store;
  for (uint16_t i = 1; i <= 5; ++i) store.Put(7, Ids{i}, simhost::Bytes{static_cast<uint8_t>(i)});
  store.Put(8, Ids{1}, simhost::Bytes{9});
  simhost::RecordStore copy = store;
  // Changed after the copy was taken, so the copy must still hold 3 where this store now holds 33.
  store.Put(7, Ids{3}, simhost::Bytes{33});  // the copy keeps its own bytes
  simhost::RecordStore moved = std::move(copy);
  simhost::RecordStore assigned;
  assigned = moved;
  // Both stores go through the same changes, so neither may share its records or its lookup with
  // the other.
  for (simhost::RecordStore* s : {&moved, &assigned}) {
    ASSERT_NE(s->Find(7, Ids{3}), nullptr);
    EXPECT_EQ((*s->Find(7, Ids{3}))[0], 3);
    EXPECT_TRUE(s->Erase(7, Ids{2}));
    EXPECT_FALSE(s->Erase(7, Ids{2}));
    EXPECT_EQ(s->Find(7, Ids{2}), nullptr);
    EXPECT_EQ(s->Next(7, Ids{1}), (Ids{3}));  // from a record that exists
    // Next looks for the following identifier in order and does not need the starting record, so a
    // walk can go on after the current record was erased.
    EXPECT_EQ(s->Next(7, Ids{2}), (Ids{3}));  // from one that does not
    EXPECT_EQ(s->Next(7, Ids{5}), std::nullopt);  // the next tag is not the next record
    EXPECT_EQ(s->Next(8, Ids{0}), (Ids{1}));
    // A second identifier sorts right after the same first one without it. One record erased and
    // one added leave the count at 5.
    s->Put(7, Ids{4, 1}, {});
    EXPECT_EQ(s->Next(7, Ids{4}), (Ids{4, 1}));
    EXPECT_EQ(s->Count(7), 5u);
  }
  // The erasures were made on the other stores, so record 2 is still here.
  EXPECT_EQ((*store.Find(7, Ids{3}))[0], 33);
  EXPECT_NE(store.Find(7, Ids{2}), nullptr);
  store.Clear();
  EXPECT_EQ(store.Find(7, Ids{1}), nullptr);
  EXPECT_EQ(store.Size(), 0u);
}

TEST_F(LayoutTest, UpdateLayout_ThroughTheHostCountsAndLaysOut) {
  AddMeasures(8);
  AddSystems({1, 0});
  NCStaffSystems systems;
  systems.UpdateFullLayout();
  // The request went through the host, so it is counted, unlike a direct call of LayOut. The
  // second system then continues at 5, where the first one stops.
  EXPECT_EQ(doc().layoutUpdates, 1);
  EXPECT_EQ(SystemRuns(), (Runs{{1, 5}, {5, 9}}));
}

}  // namespace
