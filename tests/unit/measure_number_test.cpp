// Measure-number regions against the simulated host: both record layouts,
// chosen by the host version word at each call; the displayed number of a
// measure; the regions of a document.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "host_fixture.h"
#include "ncmeasurenumber.h"
#include "view/record_walk.h"
#include "staves.h"
#include "text_helpers.h"

namespace {

using simhost::Bytes;
using simhost::Ids;
namespace rec = simhost::rec;

// The two words lie on either side of 0x0F000000, from which on these tests expect the 196-byte
// record; below it they expect the 88-byte one.
constexpr uint32_t kCurrentHost = 0x11000000u;
constexpr uint32_t kEarlierHost = 0x0E000000u;

// Regions are put into the simulated document and read back there as decoded structs, while the
// framework class reaches the same records through host calls. The store keeps the 196-byte form
// whatever RunningNotavoVersion says, so a test may store a region first and choose the version
// afterwards.
class MeasureNumberTest : public HostTest {
 protected:
  // Writes straight to the document's store and makes no host call, so the tests that count calls
  // or look for an empty trace don't see it.
  void PutRegion(uint16_t item, const rec::MeasureNumberRegion& r) {
    doc().records.Put(rec::kMeasureNumberRegionTag, Ids{item}, rec::Encode(r));
  }
  // A missing record fails the test but gives a default struct, so the checks that follow still
  // run and no null pointer is read.
  rec::MeasureNumberRegion Stored(uint16_t item) {
    const Bytes* b = doc().records.Find(rec::kMeasureNumberRegionTag, Ids{item});
    EXPECT_NE(b, nullptr) << "region " << item;
    return b ? rec::DecodeMeasureNumberRegion(*b) : rec::MeasureNumberRegion{};
  }
  // Sets the two end measures and counting from one; the other fields keep the struct's defaults,
  // which number in decimal from 1. Region(40, 60) thus shows measure 41 as 41 - 40 + 1 = "2".
  static rec::MeasureNumberRegion Region(int16_t first, int16_t last) {
    rec::MeasureNumberRegion r;
    r.startMeasure = first;
    r.endMeasure = last;
    r.flags = rec::kRegionCountFromOne;
    return r;
  }
  // The marker text tells a call that left the string alone from one that cleared it: outside the
  // region the result is still "<unchanged>", not an empty string.
  static std::string Displayed(const NCMeasureNumberRegion& region, int16_t measure) {
    NCString s;
    s.SetCString("<unchanged>");
    region.GetDisplayedNumber(measure, &s);
    return BytesOf(s);
  }
  // Reads the full text with prefix and suffix. The caller owns the returned string, hence the
  // unique_ptr; a null result, given for a measure outside the region, becomes "<null>" so that it
  // can be compared as text.
  static std::string Shown(const NCMeasureNumberRegion& region, int16_t measure) {
    std::unique_ptr<NCString> s(region.CreateDisplayedString(measure));
    return s ? BytesOf(*s) : "<null>";
  }
};

// The tests that run on both kinds of host: the parameter is the host
// version word.
class BothLayoutsTest : public MeasureNumberTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // The version word is set after the base set-up, so the parameter is what holds when the test
  // body makes its first region.
  void SetUp() override {
    MeasureNumberTest::SetUp();
    RunningNotavoVersion = GetParam();
  }
  // The boundary belongs to the current side: 0x0F000000 gives true, 0x0EFFFFFF gives false. Both
  // are among the parameters below.
  bool Current() const { return GetParam() >= 0x0F000000u; }
};

// ---------------------------------------------------------------------------
// The class and its two layouts
// ---------------------------------------------------------------------------
TEST_P(BothLayoutsTest, ClassAndLayoutFollowTheHostVersion) {
  NCMeasureNumberRegion region;
  EXPECT_STREQ(region.ClassName(), "NCMeasureNumberRegion");
  EXPECT_EQ(region.Tag(), 0x534F4D4Eu);
  // The version sent with a record is that of the layout, not the host's own word: host 0x11000000
  // still gets 0x0F000200, and host 0x0E000000 gets 0x0A000000.
  EXPECT_EQ(region.VellixVersion(), Current() ? 0x0F000200u : 0x0A000000u);
  EXPECT_EQ(region.DataSizeLoad(), Current() ? 196 : 88);
  // A new region holds a zeroed record of the layout in force.
  EXPECT_EQ(region.GetLoadedSize(), Current() ? 196 : 88);
  ASSERT_NE(region.GetDataBlock(), nullptr);
  // A second Allocate hands back the block already there. A new block would leave pointers taken
  // earlier, such as those of the enclosure views, outside the record.
  EXPECT_EQ(region.Allocate(), region.GetDataBlock());
  for (int i = 0; i < region.GetLoadedSize(); ++i) EXPECT_EQ(region.GetDataBlock()[i], 0) << i;

  NCMeasureNumberRegions regions;
  EXPECT_STREQ(regions.ClassName(), "NCMeasureNumberRegions");
  // The caller owns the element that CreateElement makes, so it is held in a unique_ptr.
  std::unique_ptr<__NCBaseData> element(regions.CreateElement());
  ASSERT_NE(dynamic_cast<NCMeasureNumberRegion*>(element.get()), nullptr);
  EXPECT_EQ(element->GetLoadedSize(), region.GetLoadedSize());
}

// In the 196-byte record the parts' enclosures lie 66 bytes after the score's (18 and 84, 30 and
// 96). The 88-byte record has a single enclosure at 70, which all four getters return.
TEST_P(BothLayoutsTest, EnclosureViewsPointIntoTheRecordInForce) {
  NCMeasureNumberRegion region;
  const uint8_t* record = region.GetDataBlock();
  struct View {
    NCEnclosure* view;
    int current, earlier;
  };
  for (const View& v : {View{region.GetStartEnclosure(false), 18, 70}, View{region.GetStartEnclosure(true), 84, 70},
                        View{region.GetMultipleEnclosure(false), 30, 70},
                        View{region.GetMultipleEnclosure(true), 96, 70}}) {
    // Pointers are compared, not contents: a view must refer to the region's own bytes, or a
    // change made through it would not be part of what Save sends.
    EXPECT_EQ(v.view->GetDescription(), record + (Current() ? v.current : v.earlier));
    EXPECT_STREQ(v.view->ClassName(), "__NCBase");
  }
}

// The values differ from the defaults and mostly from each other, so that a getter reading a
// neighbouring field shows. Score and parts get different display flags for the same reason.
TEST_P(BothLayoutsTest, LoadReadsEveryFieldTheHostStored) {
  rec::MeasureNumberRegion r = Region(10, 20);
  r.startChar = 'a';
  r.base = 26;
  r.startNumber = 5;
  r.prefix = "A";
  r.suffix = "'";
  // This replaces the flags that Region set, so counting from one is off here.
  r.flags = rec::kRegionDoubleUp;
  r.id = 77;
  r.score.displayFlags = rec::kNumberShowOnTopStaff;
  r.parts.displayFlags = rec::kNumberShowOnBottomStaff;
  PutRegion(2, r);

  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(2));
  EXPECT_EQ(region.GetLoadedSize(), Current() ? 196 : 88);
  auto loads = host->CallsTo(NotavoCallback::NX_LoadEData);
  // A single load call means that the class takes the size from its layout and does not ask the
  // host for it first; a size query would be traced as a load too.
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].version, Current() ? 0x0F000200u : 0x0A000000u);
  EXPECT_EQ(loads[0].size, Current() ? 196 : 88);

  EXPECT_EQ(region.GetStartMeasure(), 10);
  EXPECT_EQ(region.GetEndMeasure(), 20);
  EXPECT_EQ(region.GetStartChar(), 'a');
  EXPECT_EQ(region.GetBase(), 26);
  EXPECT_EQ(region.GetStartNumber(), 5);
  EXPECT_EQ(region.GetID(), 77);
  EXPECT_TRUE(region.GetDoubleUp());
  EXPECT_FALSE(region.GetCountFromOne());
  EXPECT_TRUE(region.GetShowOnTopStaff(false));
  // The earlier layout has the score's formatting only, for both.
  EXPECT_EQ(region.GetShowOnTopStaff(true), !Current());
  // On an earlier host the parts' question is answered from the score's flags, which have the top
  // staff bit and not the bottom one.
  EXPECT_EQ(region.GetShowOnBottomStaff(true), Current());
  EXPECT_FALSE(region.GetShowOnBottomStaff(false));
  NCString text;
  region.GetPrefix(&text);
  EXPECT_EQ(BytesOf(text), "A");
  region.GetSuffix(&text);
  EXPECT_EQ(BytesOf(text), "'");
  // Measure 12 is 12 - 10 + 5 = 7, less one because counting from one is off, so 6 steps from 'a'
  // give 'g'. Prefix and suffix make it "Ag'".
  EXPECT_EQ(Shown(region, 12), "Ag'");
}

// The region is loaded first and then changed field by field; the results are read from the host's
// store rather than from the region, so a getter and setter that share the same mistake can't hide
// it.
TEST_P(BothLayoutsTest, SettersReachTheHostThroughSave) {
  PutRegion(1, Region(1, 1));
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  region.SetStartMeasure(5);
  region.SetEndMeasure(20);
  region.SetStartNumber(1);
  region.SetStartChar('A');
  region.SetBase(26);
  region.SetID(-3);
  // Region(1, 1) stored this flag set, so the exact flags below prove that the setter clears it.
  region.SetCountFromOne(false);
  region.SetDoubleUp(true);
  region.SetNoZero(true);
  // The second argument chooses the parts' formatting when true and the score's when false. False
  // is used throughout here because both layouts have a place for the score's.
  region.SetShowOnTopStaff(true, false);
  region.SetShowOnSystemStart(true, false);
  region.SetHideFirstNumber(true, false);
  region.SetStartVerticalPosition(-24, false);
  ASSERT_TRUE(region.Save());

  rec::MeasureNumberRegion s = Stored(1);
  EXPECT_EQ(s.startMeasure, 5);
  EXPECT_EQ(s.endMeasure, 20);
  EXPECT_EQ(le::Get16(rec::Encode(s).data(), 134), 21);  // stored as one past the end
  EXPECT_EQ(s.startNumber, 1);
  EXPECT_EQ(le::Get16(rec::Encode(s).data(), 140), 0);  // stored as one below
  EXPECT_EQ(s.startChar, 'A');
  EXPECT_EQ(s.base, 26);
  EXPECT_EQ(s.id, -3);
  // Whole words are compared rather than single bits, so a setter that touches a bit it doesn't
  // own fails too.
  EXPECT_EQ(s.flags, rec::kRegionDoubleUp | rec::kRegionNoZero);
  EXPECT_EQ(s.score.displayFlags, rec::kNumberShowOnTopStaff | rec::kNumberShowOnSystemStart | rec::kNumberHideFirst);
  EXPECT_EQ(s.score.startVertical, -24);

  // Clearing one bit in each of the two flag words must leave the others as they were; the same
  // loaded region is saved a second time.
  region.SetShowOnTopStaff(false, false);
  region.SetNoZero(false);
  ASSERT_TRUE(region.Save());
  EXPECT_EQ(Stored(1).flags, rec::kRegionDoubleUp);
  EXPECT_EQ(Stored(1).score.displayFlags, rec::kNumberShowOnSystemStart | rec::kNumberHideFirst);
}

// The bytes no field covers are given values from 0xA0 to 0xA6, none of them zero, so both a
// zeroed and a shifted byte would differ. On an earlier host this also needs the host to merge the
// 88-byte record into the stored one.
TEST_P(BothLayoutsTest, SaveKeepsTheBytesTheFrameworkDoesNotKnow) {
  rec::MeasureNumberRegion r = Region(1, 8);
  for (size_t i = 0; i < r.raw.size(); ++i) r.raw[i] = static_cast<uint8_t>(0xA0 + i % 7);
  PutRegion(3, r);
  // A copy is needed, because Save replaces the stored bytes that a reference would follow.
  const Bytes before = *doc().records.Find(rec::kMeasureNumberRegionTag, Ids{3});
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(3));
  ASSERT_TRUE(region.Save());
  EXPECT_EQ(*doc().records.Find(rec::kMeasureNumberRegionTag, Ids{3}), before);
}

// A region that was never loaded starts from a zeroed record that counts as held, so SaveNew may
// create from it. After a failed load that is no longer so.
TEST_P(BothLayoutsTest, ANewRegionIsCreatedWithoutBeingLoaded) {
  PutRegion(1, Region(1, 4));
  NCMeasureNumberRegion region;
  region.SetStartMeasure(5);
  region.SetEndMeasure(9);
  region.SetNumberingStyle(NCMeasureNumberRegion::NUMBERING_DIGITS);
  region.SetStartNumber(100);
  ASSERT_TRUE(region.SaveNew());
  // SaveNew puts the number it was given into the region: item 1 is taken, so the new one is 2.
  EXPECT_EQ(region.GetItemNo(), 2);
  rec::MeasureNumberRegion s = Stored(2);
  EXPECT_EQ(s.startMeasure, 5);
  EXPECT_EQ(s.endMeasure, 9);
  EXPECT_EQ(s.startNumber, 100);
  // These three come from SetNumberingStyle, which sets base, start character and counting from
  // one together.
  EXPECT_EQ(s.base, 10);
  EXPECT_EQ(s.startChar, '0');
  EXPECT_EQ(s.flags, rec::kRegionCountFromOne);
}

// The clone must have a block of its own, and its enclosure view must point into that block. A
// view copied as it stands would still refer to the source's record and dangle once the source is
// gone.
TEST_P(BothLayoutsTest, CloneCarriesTheRecordOfTheLayoutInForce) {
  rec::MeasureNumberRegion r = Region(3, 7);
  r.prefix = "x";
  PutRegion(1, r);
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  std::unique_ptr<__NCBaseData> copy(region.CreateClone());
  auto* clone = dynamic_cast<NCMeasureNumberRegion*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetLoadedSize(), Current() ? 196 : 88);
  EXPECT_NE(clone->GetDataBlock(), region.GetDataBlock());
  EXPECT_EQ(clone->GetStartMeasure(), 3);
  EXPECT_EQ(clone->GetEndMeasure(), 7);
  // Measure 4 of a region that starts at 3 is 4 - 3 + 1 = 2, behind the prefix "x".
  EXPECT_EQ(Shown(*clone, 4), "x2");
  EXPECT_EQ(clone->GetStartEnclosure(false)->GetDescription(), clone->GetDataBlock() + (Current() ? 18 : 70));
}

TEST_P(BothLayoutsTest, FlagSettersChangeOnlyTheirBit) {
  NCMeasureNumberRegion region;
  region.SetDoubleUp(true);
  region.SetCountFromOne(true);
  EXPECT_TRUE(region.GetDoubleUp());
  EXPECT_TRUE(region.GetCountFromOne());
  region.SetDoubleUp(false);
  EXPECT_FALSE(region.GetDoubleUp());
  EXPECT_TRUE(region.GetCountFromOne());
  // A style value that the setter doesn't know changes nothing, so the base is still the 0 of the
  // zeroed record.
  region.SetNumberingStyle(static_cast<NCMeasureNumberRegion::NUMBERINGSTYLE>(1));  // unknown: nothing
  EXPECT_EQ(region.GetBase(), 0);
  // Doubling up is turned on first so that the digits style has something to clear: it must also
  // switch doubling off, or 12 would come out as a repeated digit.
  region.SetDoubleUp(true);
  region.SetNoZero(true);
  region.SetNumberingStyle(NCMeasureNumberRegion::NUMBERING_DIGITS);
  EXPECT_EQ(region.GetBase(), 10);
  EXPECT_EQ(region.GetStartChar(), 48);
  EXPECT_TRUE(region.GetCountFromOne());
  EXPECT_FALSE(region.GetDoubleUp());
}

// Two values sit right at the boundary, 0x0F000000 and 0x0EFFFFFF, so a comparison that is off by
// one picks the wrong layout for one of them.
INSTANTIATE_TEST_SUITE_P(Hosts, BothLayoutsTest,
                         ::testing::Values(kCurrentHost, 0x0F000000u, kEarlierHost, 0x0EFFFFFFu),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                           std::ostringstream name;
                           // The width of 8 and the fill keep the leading zero, which gives names
                           // such as host_0F000000. Test names may hold letters, digits and
                           // underscores, and each must be unique.
                           name << "host_" << std::hex << std::uppercase << std::setw(8) << std::setfill('0')
                                << i.param;
                           return name.str();
                         });

// ---------------------------------------------------------------------------
// A region used under another host version than the one it was made under
// ---------------------------------------------------------------------------
TEST_F(MeasureNumberTest, ARegionMadeBeforeTheHandshakeLoadsTheCurrentLayoutAfterIt) {
  // The layout is chosen again at each call, not fixed by the constructor. A region made while the
  // version word is still an old one must therefore load the 196-byte record once the word has
  // changed.
  rec::MeasureNumberRegion r = Region(40, 60);
  r.suffix = "b";
  PutRegion(1, r);
  RunningNotavoVersion = 0x0E000000u;  // before a handshake: any earlier value
  NCMeasureNumberRegion region;
  // This shows that the region really began in the earlier layout; without it the test could pass
  // without any change taking place.
  ASSERT_EQ(region.GetLoadedSize(), 88);
  RunningNotavoVersion = kCurrentHost;
  ASSERT_TRUE(region.Load(1));
  EXPECT_EQ(region.GetLoadedSize(), 196);
  EXPECT_EQ(region.GetDataBlock(), region.Allocate());
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_LoadEData).back().size, 196);
  EXPECT_EQ(region.GetStartMeasure(), 40);
  EXPECT_EQ(region.GetEndMeasure(), 60);
  EXPECT_EQ(Shown(region, 41), "2b");
  // The view follows to the new block as well: 84 is the parts' start enclosure in the 196-byte
  // record.
  EXPECT_EQ(region.GetStartEnclosure(true)->GetDescription(), region.GetDataBlock() + 84);
}

// The change in the other direction. The size offered to the host must shrink to 88 together with
// the version, since the host refuses a mixed pair.
TEST_F(MeasureNumberTest, ARegionLoadedOnACurrentHostLoadsTheEarlierLayoutOnAnEarlierOne) {
  PutRegion(1, Region(2, 3));
  RunningNotavoVersion = kCurrentHost;
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  RunningNotavoVersion = kEarlierHost;
  ASSERT_TRUE(region.Load(1));
  EXPECT_EQ(region.GetLoadedSize(), 88);
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_LoadEData).back().size, 88);
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_LoadEData).back().version, 0x0A000000u);
  EXPECT_EQ(region.GetEndMeasure(), 3);
}

// The version changes before the setters run, so they write into the layout in force at that
// moment, and SaveNew sends that same record.
TEST_F(MeasureNumberTest, ARegionMadeBeforeTheHandshakeIsCreatedInTheLayoutAfterIt) {
  RunningNotavoVersion = kEarlierHost;
  NCMeasureNumberRegion region;
  RunningNotavoVersion = kCurrentHost;
  region.SetStartMeasure(1);
  region.SetEndMeasure(12);
  region.SetNumberingStyle(NCMeasureNumberRegion::NUMBERING_DIGITS);
  ASSERT_TRUE(region.SaveNew());
  auto creates = host->CallsTo(NotavoCallback::NX_CreateEData);
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].size, 196);
  EXPECT_EQ(creates[0].version, 0x0F000200u);
  // The start number was never set; stored as one below, the zero of the new record reads as 1.
  EXPECT_EQ(Stored(1).endMeasure, 12);
  EXPECT_EQ(Stored(1).base, 10);
}

// SaveAs writes over item 4 without loading it. That is allowed for a region that was never
// loaded, since its zeroed record counts as held in whichever layout is in force.
TEST_F(MeasureNumberTest, ARegionMadeBeforeTheHandshakeIsSavedInTheLayoutAfterIt) {
  PutRegion(4, Region(1, 2));
  RunningNotavoVersion = kEarlierHost;
  NCMeasureNumberRegion region;
  RunningNotavoVersion = kCurrentHost;
  region.SetStartMeasure(3);
  region.SetEndMeasure(9);
  ASSERT_TRUE(region.SaveAs(4));
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_SaveEData).back().size, 196);
  EXPECT_EQ(Stored(4).startMeasure, 3);
  EXPECT_EQ(Stored(4).endMeasure, 9);
}

// The walk's position is the region's item number, which does not depend on the layout. LoadNext
// therefore goes on from item 1 to item 2 although the record it fills is now the other one.
TEST_F(MeasureNumberTest, AWalkGoesOnInTheLayoutOfTheNewVersion) {
  PutRegion(1, Region(1, 4));
  PutRegion(2, Region(5, 8));
  RunningNotavoVersion = kEarlierHost;
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.LoadFirst());
  RunningNotavoVersion = kCurrentHost;
  ASSERT_TRUE(region.LoadNext());
  EXPECT_EQ(region.GetLoadedSize(), 196);
  EXPECT_EQ(region.GetStartMeasure(), 5);
  EXPECT_EQ(region.GetEndMeasure(), 8);
}

// A failed load leaves the region holding nothing, and the switch to the other layout must not
// bring in a zeroed record that looks held. Both saves stop before they reach the host.
TEST_F(MeasureNumberTest, ARegionThatHeldNothingHoldsNothingAfterTheVersionChanges) {
  NCMeasureNumberRegion region;
  EXPECT_FALSE(region.Load(9));  // no such region: nothing held
  RunningNotavoVersion = kEarlierHost;
  // The failed load is in the trace, so it is cleared before the check that the saves made no
  // call.
  host->ClearTrace();
  EXPECT_FALSE(region.Save());
  EXPECT_FALSE(region.SaveNew());
  EXPECT_TRUE(host->trace.empty());
}

// Cloning takes the layout in force at the call. The region was loaded in the 88-byte layout only,
// so the clone has a 196-byte block but holds no record in it.
TEST_F(MeasureNumberTest, ACloneMadeAfterTheVersionChangedCarriesTheLayoutInForce) {
  rec::MeasureNumberRegion r = Region(5, 6);
  PutRegion(1, r);
  RunningNotavoVersion = kEarlierHost;
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  RunningNotavoVersion = kCurrentHost;
  std::unique_ptr<__NCBaseData> clone(region.CreateClone());
  // The region never loaded its current-layout record: neither holds it.
  EXPECT_EQ(clone->GetLoadedSize(), 0);
  EXPECT_FALSE(clone->Save());
  // The block exists although the loaded size is 0: pointer and held state are separate, and
  // setters still have memory to write to.
  EXPECT_EQ(clone->GetDataBlock(), clone->Allocate());

  // A view taken before stays the region's view of the record in force.
  RunningNotavoVersion = kEarlierHost;
  // The view is taken in the earlier layout, where it lies at 70. After the version changes and
  // CloneFrom has run, the same view object must give 96 in the new block without being fetched
  // again.
  NCEnclosure* view = region.GetMultipleEnclosure(true);
  EXPECT_EQ(view->GetDescription(), region.GetDataBlock() + 70);
  RunningNotavoVersion = kCurrentHost;
  region.CloneFrom(clone.get());
  EXPECT_EQ(region.GetLoadedSize(), 0);
  EXPECT_EQ(view->GetDescription(), region.GetDataBlock() + 96);
  // A clone of a region that holds the layout in force holds it too.
  ASSERT_TRUE(region.Load(1));
  // With the current layout loaded the clone holds it too, which shows that the 0 above came from
  // what the region held and not from cloning as such.
  std::unique_ptr<__NCBaseData> loaded(region.CreateClone());
  EXPECT_EQ(loaded->GetLoadedSize(), 196);
}

// A region loaded under one host version holds nothing in the other layout:
// saved after the version changed, it would write that layout's zeroed
// record over the host's region. Fields set since do not make it held.
TEST_F(MeasureNumberTest, ARegionLoadedInOneLayoutIsNotSavedInTheOther) {
  PutRegion(2, Region(3, 7));
  const Bytes stored = *doc().records.Find(rec::kMeasureNumberRegionTag, Ids{2});
  // Both directions run through the same steps, since each layout keeps its own held state.
  for (auto [from, to] : {std::pair{kCurrentHost, kEarlierHost}, std::pair{kEarlierHost, kCurrentHost}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << from << " to " << to);
    // The pass before this one saved measure 4 into the region, so the original bytes are put back
    // first.
    doc().records.Put(rec::kMeasureNumberRegionTag, Ids{2}, stored);
    RunningNotavoVersion = from;
    NCMeasureNumberRegion region;
    ASSERT_TRUE(region.Load(2));
    RunningNotavoVersion = to;
    // The setter writes into the zeroed record of the new layout. Were that enough to count as
    // held, Save would store a region with start 4 and the rest zero.
    region.SetStartMeasure(4);
    host->ClearTrace();
    EXPECT_FALSE(region.Save());
    EXPECT_FALSE(region.SaveAs(2));
    EXPECT_FALSE(region.SaveNew());
    // The refusal happens in the framework: neither the layout's size nor its version is wrong, so
    // the host itself would accept the write.
    EXPECT_TRUE(host->trace.empty());
    EXPECT_EQ(region.GetLoadedSize(), 0);
    EXPECT_EQ(*doc().records.Find(rec::kMeasureNumberRegionTag, Ids{2}), stored);
    // Loaded in this layout, it is saved in it; the first layout's record
    // then no longer counts as held.
    ASSERT_TRUE(region.Load(2));
    region.SetStartMeasure(4);
    ASSERT_TRUE(region.Save());
    EXPECT_EQ(Stored(2).startMeasure, 4);
    EXPECT_EQ(Stored(2).endMeasure, 7);
    RunningNotavoVersion = from;
    EXPECT_FALSE(region.Save());
    EXPECT_EQ(Stored(2).startMeasure, 4);
  }
}

// ---------------------------------------------------------------------------
// The simulated host holds each layout to its own version and size
// ---------------------------------------------------------------------------
TEST_F(MeasureNumberTest, TheHostRefusesALayoutOfTheWrongSizeOrVersion) {
  // The host is called directly, without the framework in between, so the test proves that the
  // simulation notices a wrong pair. The other tests rely on that.
  PutRegion(1, Region(1, 2));
  uint8_t ids[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  uint8_t buffer[196] = {};
  struct Case {
    uint32_t version;
    int32_t size;
    bool accepted;
  };
  // A pair is accepted only if version and size belong to the same layout. The last two cases send
  // the host's own version word with the right size and are refused, as the word must be that of
  // the layout.
  for (const Case& c : {Case{0x0F000200u, 196, true}, Case{0x0A000000u, 88, true}, Case{0x0F000200u, 88, false},
                        Case{0x0A000000u, 196, false}, Case{0x0F000000u, 196, false},
                        Case{0x11000000u, 196, false}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.version << " " << std::dec << c.size);
    // The load takes the size by pointer and may write to it, so it gets a copy and the case's own
    // value stays good for save and create.
    int32_t size = c.size;
    EXPECT_EQ(host->NX_LoadEData(rec::kMeasureNumberRegionTag, ids, buffer, &size, c.version) != 0, c.accepted);
    EXPECT_EQ(host->NX_SaveEData(rec::kMeasureNumberRegionTag, ids, buffer, c.size, c.version) != 0, c.accepted);
    uint8_t newIds[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(host->NX_CreateEData(rec::kMeasureNumberRegionTag, newIds, buffer, c.size, c.version) != 0, c.accepted);
  }
  // With no buffer the load call is a size query, answered for the version asked and not for the
  // running host: 88 for one and 196 for the other.
  int32_t size = 0;
  ASSERT_NE(host->NX_LoadEData(rec::kMeasureNumberRegionTag, ids, nullptr, &size, 0x0A000000u), 0);
  EXPECT_EQ(size, 88);
  ASSERT_NE(host->NX_LoadEData(rec::kMeasureNumberRegionTag, ids, nullptr, &size, 0x0F000200u), 0);
  EXPECT_EQ(size, 196);
}

TEST_F(MeasureNumberTest, TheHostsNextGivesTheRecordInTheLayoutAsked) {
  rec::MeasureNumberRegion r = Region(3, 9);
  r.prefix = "p";
  PutRegion(2, r);
  // Zeroed identifiers start the walk before item 1, so the first record found is region 2,
  // although there is no region 1.
  uint8_t ids[8] = {};
  uint8_t buffer[196] = {};
  int32_t size = 88;
  ASSERT_EQ(host->NX_NextEData(rec::kMeasureNumberRegionTag, ids, buffer, &size, 0x0A000000u), 1);
  EXPECT_EQ(size, 88);
  // The buffer is read at the offsets of the 88-byte record, start measure at 6 and prefix at 22,
  // so this checks that the host converted the record and did not just cut it short.
  EXPECT_EQ(le::Get16(buffer, 6), 3);  // start measure in the earlier layout
  EXPECT_EQ(buffer[22], 'p');
  // The identifiers go back to zero so that the second call finds region 2 again and not the end
  // of the walk.
  std::memset(ids, 0, sizeof ids);
  size = 196;  // the size of the other layout: no bytes
  // The call still answers 1, because a record was found; the mismatch shows in the size, which
  // comes back as 0. A caller has to check both.
  ASSERT_EQ(host->NX_NextEData(rec::kMeasureNumberRegionTag, ids, buffer, &size, 0x0A000000u), 1);
  EXPECT_EQ(size, 0);
}

// The 88-byte record has no room for the parts' formatting or for the fonts of multiple numbers.
// The host must merge what it is sent into the stored record, or saving from an earlier host would
// wipe those fields.
TEST_F(MeasureNumberTest, AnEarlierLayoutSavedKeepsTheCurrentLayoutsOwnFields) {
  rec::MeasureNumberRegion r = Region(1, 30);
  r.parts.displayFlags = rec::kNumberShowOnTopStaff;
  r.parts.start = rec::NumberFont{2, 14, 1};
  r.score.multiple = rec::NumberFont{1, 9, 0};
  r.flags = rec::kRegionCountFromOne | rec::kRegionScoreInfoForParts;
  PutRegion(1, r);
  RunningNotavoVersion = kEarlierHost;
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  region.SetEndMeasure(40);
  NCFontInfo arial;
  arial.SetName("Arial");
  arial.SetSize(11);
  arial.SetEffects(2);
  // True asks for the parts' font, but with one font in the layout the change lands in the score's
  // start font, as {1, 11, 2}. The parts' {2, 14, 1} stays as stored.
  region.SetStartFontInfo(&arial, true);  // the one font, whatever the argument
  ASSERT_TRUE(region.Save());
  rec::MeasureNumberRegion s = Stored(1);
  EXPECT_EQ(s.endMeasure, 40);
  EXPECT_EQ(s.score.start, (rec::NumberFont{1, 11, 2}));
  EXPECT_EQ(s.parts.start, (rec::NumberFont{2, 14, 1}));
  EXPECT_EQ(s.parts.displayFlags, rec::kNumberShowOnTopStaff);
  EXPECT_EQ(s.score.multiple, (rec::NumberFont{1, 9, 0}));
  EXPECT_EQ(s.flags, rec::kRegionCountFromOne | rec::kRegionScoreInfoForParts);
}

// ---------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------
TEST_F(MeasureNumberTest, FontsAndPositionsGoToTheBlockOfTheScoreOrOfParts) {
  RunningNotavoVersion = kCurrentHost;
  PutRegion(1, Region(1, 2));
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  NCFontInfo courier;
  courier.SetName("Courier New");
  courier.SetSize(10);
  courier.SetEffects(0x21);
  region.SetStartFontInfo(&courier, false);
  region.SetMultipleFontInfo(&courier, true);
  region.SetMultiMeasureFontInfo(&courier, false);
  // A null font is accepted, and the parts' start font still equals the default NumberFont
  // afterwards.
  region.SetStartFontInfo(nullptr, true);
  region.SetStartVerticalPosition(12, true);
  region.SetMultipleVerticalPosition(-8, false);
  region.SetShowOnTopStaff(true, true);
  region.SetUseScoreInfoForParts(true);
  ASSERT_TRUE(region.Save());
  rec::MeasureNumberRegion s = Stored(1);
  const rec::NumberFont font{2, 10, 0x21};
  EXPECT_EQ(s.score.start, font);
  EXPECT_EQ(s.parts.multiple, font);
  EXPECT_EQ(s.score.multiMeasure, font);
  EXPECT_EQ(s.parts.start, rec::NumberFont{});
  EXPECT_EQ(s.score.multiple, rec::NumberFont{});
  EXPECT_EQ(s.parts.startVertical, 12);
  EXPECT_EQ(s.score.multipleVertical, -8);
  EXPECT_EQ(s.score.startVertical, 0);
  EXPECT_EQ(s.parts.displayFlags, rec::kNumberShowOnTopStaff);
  EXPECT_EQ(s.score.displayFlags, 0);
  EXPECT_TRUE(s.flags & rec::kRegionScoreInfoForParts);
  EXPECT_TRUE(region.GetUseScoreInfoForParts());
}

// On an earlier host the parts use the score's formatting by necessity, so the getter answers true
// and the setter has nothing to change.
TEST_F(MeasureNumberTest, OnAnEarlierHostThereIsOneSetOfFormatting) {
  RunningNotavoVersion = kEarlierHost;
  PutRegion(1, Region(1, 2));
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  EXPECT_TRUE(region.GetUseScoreInfoForParts());
  region.SetUseScoreInfoForParts(false);
  EXPECT_TRUE(region.GetUseScoreInfoForParts());
  // The whole record is compared afterwards, because these setters have no field in this layout
  // and must not write at an offset that belongs to the other one.
  const Bytes before(region.GetDataBlock(), region.GetDataBlock() + 88);
  NCFontInfo arial;
  arial.SetName("Arial");
  region.SetMultipleFontInfo(&arial, false);
  region.SetMultiMeasureFontInfo(&arial, true);
  NCMeasureNumberRegion source;
  source.SetStartVerticalPosition(99, false);
  // Formatting is not copied between regions in this layout, even with both blocks asked for: the
  // 99 must not arrive.
  region.CloneFormattingFrom(&source, true, true);
  EXPECT_EQ(Bytes(region.GetDataBlock(), region.GetDataBlock() + 88), before);

  region.SetStartVerticalPosition(30, true);
  EXPECT_EQ(le::Get16(region.GetDataBlock(), 20), 30);
  // Both positions share the field at offset 20, so the later call replaces the earlier 30 with
  // -30, whichever setter or argument is used.
  region.SetMultipleVerticalPosition(-30, false);
  EXPECT_EQ(le::Get16(region.GetDataBlock(), 20), -30);
  region.SetShowOnSystemStart(true, true);
  region.SetHideFirstNumber(true, false);
  // In this layout the display flags share one 16-bit word with the numbering flags, so the
  // display setters must keep the count-from-one bit that was loaded.
  EXPECT_EQ(le::GetU16(region.GetDataBlock(), 82), 0x8000 | 0x1000 | 0x0080);  // and count from one
}

TEST_F(MeasureNumberTest, CloneFormattingCopiesOnlyTheBlocksAsked) {
  RunningNotavoVersion = kCurrentHost;
  rec::MeasureNumberRegion from = Region(50, 60);
  from.score.start = rec::NumberFont{1, 12, 0};
  from.score.displayFlags = rec::kNumberShowOnTopStaff;
  from.parts.start = rec::NumberFont{2, 9, 0};
  from.prefix = "P";
  PutRegion(1, from);
  rec::MeasureNumberRegion to = Region(1, 10);
  to.suffix = "s";
  to.parts.startVertical = 5;
  PutRegion(2, to);

  NCMeasureNumberRegion source;
  ASSERT_TRUE(source.Load(1));
  struct Case {
    bool score, parts, sourceUsesScoreInfo;
    rec::NumberFont scoreFont, partsFont;
  };
  // When the source uses the score's formatting for its parts, the parts that are asked for
  // receive its score block: font {1, 12, 0} and not {2, 9, 0}. That way the copy looks as the
  // source's parts do.
  for (const Case& c : {Case{true, false, false, {1, 12, 0}, {}}, Case{false, true, false, {}, {2, 9, 0}},
                        Case{false, true, true, {}, {1, 12, 0}}, Case{true, true, true, {1, 12, 0}, {1, 12, 0}},
                        Case{false, false, false, {}, {}}}) {
    SCOPED_TRACE(::testing::Message() << c.score << c.parts << c.sourceUsesScoreInfo);
    source.SetUseScoreInfoForParts(c.sourceUsesScoreInfo);
    NCMeasureNumberRegion region;
    ASSERT_TRUE(region.Load(2));
    region.CloneFormattingFrom(&source, c.score, c.parts);
    ASSERT_TRUE(region.Save());
    rec::MeasureNumberRegion s = Stored(2);
    EXPECT_EQ(s.score.start, c.scoreFont);
    EXPECT_EQ(s.parts.start, c.partsFont);
    // The block is copied whole: the target's 5 is replaced by the source's 0 even though the
    // source never set that position.
    EXPECT_EQ(s.parts.startVertical, c.parts ? 0 : 5);
    EXPECT_EQ(s.score.displayFlags, c.score ? rec::kNumberShowOnTopStaff : 0);
    // Measures, numbering, texts and flags stay this region's.
    EXPECT_EQ(s.startMeasure, 1);
    EXPECT_EQ(s.endMeasure, 10);
    EXPECT_EQ(s.prefix, "");
    EXPECT_EQ(s.suffix, "s");
    // The source's flag to use the score's formatting for parts is not copied either; its effect
    // is already in the block that was.
    EXPECT_EQ(s.flags, rec::kRegionCountFromOne);
    // The next case must start from the original target, not from the one just saved.
    PutRegion(2, to);
  }
  NCMeasureNumberRegion region;
  region.CloneFormattingFrom(nullptr, true, true);  // nothing to copy from
  // A region as its own source is accepted as well, and leaves the start measure at 0.
  region.CloneFormattingFrom(&region, true, true);
  EXPECT_EQ(region.GetStartMeasure(), 0);
}

// ---------------------------------------------------------------------------
// The displayed number
// ---------------------------------------------------------------------------
struct NumberCase {
  const char* what;
  int16_t startMeasure, startNumber, base, startChar;
  // Off unless a case turns them on, so each case below names just the flags it is about.
  bool countFromOne = false, doubleUp = false;
  int16_t measure;
  std::vector<int16_t> units;  // expected; empty = the measure is outside
};
// gtest would otherwise print the padding bytes of a case.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.what << ", measure " << c.measure; }

// Gives one 16-bit unit for each character, the form in which the test reads the displayed string
// back.
std::vector<int16_t> U(const std::string& text) { return std::vector<int16_t>(text.begin(), text.end()); }

class DisplayedNumberTest : public MeasureNumberTest, public ::testing::WithParamInterface<NumberCase> {};

// The value behind each case is measure - start measure + start number, less one without counting
// from one. It is the same for both layouts, so each case runs under both versions.
TEST_P(DisplayedNumberTest, OnBothLayouts) {
  const NumberCase& c = GetParam();
  for (uint32_t version : {kCurrentHost, kEarlierHost}) {
    SCOPED_TRACE(::testing::Message() << c.what << ", host " << std::hex << version);
    RunningNotavoVersion = version;
    // The end of 32000 lets the largest measure in the cases lie inside, so a case without units
    // is outside because it comes before the start.
    rec::MeasureNumberRegion r = Region(c.startMeasure, 32000);
    r.startNumber = c.startNumber;
    r.base = c.base;
    r.startChar = c.startChar;
    r.flags = static_cast<uint16_t>((c.countFromOne ? rec::kRegionCountFromOne : 0) |
                                    (c.doubleUp ? rec::kRegionDoubleUp : 0));
    PutRegion(1, r);
    NCMeasureNumberRegion region;
    ASSERT_TRUE(region.Load(1));
    NCString s;
    // Outside the region the string must still be "old", which tells untouched from cleared.
    s.SetCString("old");
    bool inside = region.GetDisplayedNumber(c.measure, &s);
    EXPECT_EQ(inside, !c.units.empty());
    EXPECT_EQ(UnitsOf(s), c.units.empty() ? U("old") : c.units);
    // The capacity must exceed the length, which leaves room for the terminating zero.
    EXPECT_GT(s.GetCapacity(), s.GetLength());
  }
}

// Letters in base 26 are positional: measure 27 has the value 26, digits 1 and 0, so "ba". Doubled
// up, the remainder picks the letter and the quotient plus one the repeats: 26 gives 'a' twice, 52
// gives "aaa". Below zero the division truncates: -15 in base 10 leaves -5, so the unit is 48 - 5.
// The large case, 32000 - 1 + 32767 = 64766, needs more than 16-bit arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Numbering, DisplayedNumberTest,
    ::testing::Values(
        NumberCase{.what = "digits 1", .startMeasure = 1, .startNumber = 1, .base = 10, .startChar = 48,
                   .countFromOne = true, .measure = 1, .units = U("1")},
        NumberCase{.what = "digits 123", .startMeasure = 1, .startNumber = 1, .base = 10, .startChar = 48,
                   .countFromOne = true, .measure = 123, .units = U("123")},
        NumberCase{.what = "digits from measure 10 numbered 5", .startMeasure = 10, .startNumber = 5, .base = 10,
                   .startChar = 48, .countFromOne = true, .measure = 12, .units = U("7")},
        NumberCase{.what = "digits without count from one, 1", .startMeasure = 1, .startNumber = 1, .base = 10,
                   .startChar = 48, .measure = 1, .units = U("0")},
        NumberCase{.what = "digits without count from one, 10", .startMeasure = 1, .startNumber = 1, .base = 10,
                   .startChar = 48, .measure = 10, .units = U("9")},
        NumberCase{.what = "letters 1", .startMeasure = 1, .startNumber = 1, .base = 26, .startChar = 97, .measure = 1,
                   .units = U("a")},
        NumberCase{.what = "letters 26", .startMeasure = 1, .startNumber = 1, .base = 26, .startChar = 97,
                   .measure = 26, .units = U("z")},
        NumberCase{.what = "letters 27", .startMeasure = 1, .startNumber = 1, .base = 26, .startChar = 97,
                   .measure = 27, .units = U("ba")},
        NumberCase{.what = "doubled 1", .startMeasure = 1, .startNumber = 1, .base = 26, .startChar = 97,
                   .doubleUp = true, .measure = 1, .units = U("a")},
        NumberCase{.what = "doubled 26", .startMeasure = 1, .startNumber = 1, .base = 26, .startChar = 97,
                   .doubleUp = true, .measure = 26, .units = U("z")},
        NumberCase{.what = "doubled 27", .startMeasure = 1, .startNumber = 1, .base = 26, .startChar = 97,
                   .doubleUp = true, .measure = 27, .units = U("aa")},
        NumberCase{.what = "doubled 28", .startMeasure = 1, .startNumber = 1, .base = 26, .startChar = 97,
                   .doubleUp = true, .measure = 28, .units = U("bb")},
        NumberCase{.what = "doubled 53", .startMeasure = 1, .startNumber = 1, .base = 26, .startChar = 97,
                   .doubleUp = true, .measure = 53, .units = U("aaa")},
        NumberCase{.what = "letters counting from one", .startMeasure = 1, .startNumber = 1, .base = 26,
                   .startChar = 97, .countFromOne = true, .measure = 1, .units = U("b")},
        NumberCase{.what = "base 2", .startMeasure = 1, .startNumber = 1, .base = 2, .startChar = 48,
                   .countFromOne = true, .measure = 5, .units = U("101")},
        NumberCase{.what = "before the region", .startMeasure = 5, .startNumber = 1, .base = 10, .startChar = 48,
                   .countFromOne = true, .measure = 4, .units = {}},
        NumberCase{.what = "the whole 16-bit range", .startMeasure = -32768, .startNumber = -32768, .base = 10,
                   .startChar = 48, .countFromOne = true, .measure = 32000, .units = U("32000")},
        NumberCase{.what = "large numbers", .startMeasure = 1, .startNumber = 32767, .base = 10, .startChar = 48,
                   .countFromOne = true, .measure = 32000, .units = U("64766")},
        // Units beyond 8 bits are kept as 16-bit units.
        NumberCase{.what = "wide characters", .startMeasure = 1, .startNumber = 1, .base = 10, .startChar = 0x3040,
                   .countFromOne = true, .measure = 12, .units = {0x3041, 0x3042}},
        // Bases below 2 write the value in plain decimal.
        NumberCase{.what = "base 0", .startMeasure = 1, .startNumber = 1, .base = 0, .startChar = 97,
                   .countFromOne = true, .measure = 7, .units = U("7")},
        NumberCase{.what = "base 1", .startMeasure = 1, .startNumber = 1, .base = 1, .startChar = 97,
                   .countFromOne = true, .measure = 7, .units = U("7")},
        NumberCase{.what = "base 1 doubled", .startMeasure = 1, .startNumber = 1, .base = 1, .startChar = 97,
                   .doubleUp = true, .measure = 7, .units = U("6")},
        NumberCase{.what = "negative base", .startMeasure = 1, .startNumber = 1, .base = -10, .startChar = 48,
                   .countFromOne = true, .measure = 12, .units = U("12")},
        NumberCase{.what = "base 0, value 0", .startMeasure = 1, .startNumber = 0, .base = 0, .startChar = 48,
                   .countFromOne = true, .measure = 1, .units = U("0")},
        // Values below 0: the steps taken as they are give one unit below
        // the start character (positional) or nothing (doubled up).
        NumberCase{.what = "zero", .startMeasure = 1, .startNumber = 0, .base = 10, .startChar = 48,
                   .countFromOne = true, .measure = 1, .units = U("0")},
        NumberCase{.what = "minus one", .startMeasure = 1, .startNumber = 0, .base = 10, .startChar = 48, .measure = 1,
                   .units = U("/")},
        NumberCase{.what = "minus fifteen", .startMeasure = 1, .startNumber = -14, .base = 10, .startChar = 48,
                   .measure = 1, .units = {48 - 5}},
        NumberCase{.what = "minus one doubled", .startMeasure = 1, .startNumber = 0, .base = 26, .startChar = 97,
                   .doubleUp = true, .measure = 1, .units = {97 - 1}}),
                         PrintedCaseName());

// A doubled-up run whose repeat count is 0 or below writes no unit at all:
// the string is cleared, and the region does contain the measure.
TEST_F(MeasureNumberTest, ADoubledUpValueWithoutUnitsGivesTheEmptyString) {
  rec::MeasureNumberRegion r = Region(1, 10);
  // The value is 1 - 1 - 29 - 1 = -30. Divided by 26 that truncates to -1, plus one is 0 repeats,
  // so no unit is written.
  r.startNumber = -29;
  r.base = 26;
  r.startChar = 'a';
  r.flags = rec::kRegionDoubleUp;
  PutRegion(1, r);
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  NCString s;
  s.SetCString("old");
  // True with an empty string is a valid answer, so a caller must not take empty text to mean that
  // the measure is outside.
  EXPECT_TRUE(region.GetDisplayedNumber(1, &s));
  EXPECT_EQ(s.GetLength(), 0);
}

TEST_F(MeasureNumberTest, ContainsMeasureHoldsAtBothEndsOnly) {
  rec::MeasureNumberRegion r = Region(11, 20);
  PutRegion(1, r);
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  EXPECT_FALSE(region.ContainsMeasure(10));
  EXPECT_TRUE(region.ContainsMeasure(11));
  EXPECT_TRUE(region.ContainsMeasure(20));
  EXPECT_FALSE(region.ContainsMeasure(21));
  EXPECT_EQ(Shown(region, 21), "<null>");
  EXPECT_EQ(Displayed(region, 21), "<unchanged>");
  // A null string is allowed, and the call then just tells whether the region contains the
  // measure.
  EXPECT_TRUE(region.GetDisplayedNumber(11, nullptr));
  EXPECT_FALSE(region.GetDisplayedNumber(21, nullptr));

  // A region to the last measure there is: its end is stored wrapped round.
  NCMeasureNumberRegion last;
  // The end is stored as one past, and 32767 + 1 wraps to -32768 in 16 bits. A comparison with the
  // stored word would put every measure of this region outside, so the end has to be turned back
  // first.
  last.SetStartMeasure(32000);
  last.SetEndMeasure(32767);
  EXPECT_EQ(le::Get16(last.GetDataBlock(), 134), -32768);
  EXPECT_EQ(last.GetEndMeasure(), 32767);
  EXPECT_TRUE(last.ContainsMeasure(32767));
}

TEST_F(MeasureNumberTest, TheDisplayedStringIsPrefixNumberAndSuffix) {
  rec::MeasureNumberRegion r = Region(1, 99);
  r.prefix = "Act I-";
  r.suffix = " bis";
  PutRegion(1, r);
  NCMeasureNumberRegion region;
  ASSERT_TRUE(region.Load(1));
  EXPECT_EQ(Shown(region, 42), "Act I-42 bis");
  // GetDisplayedNumber gives the bare number; the prefix and suffix are added by
  // CreateDisplayedString alone.
  EXPECT_EQ(Displayed(region, 42), "42");
}

TEST_F(MeasureNumberTest, PrefixAndSuffixAreReadNoFurtherThanTheirField) {
  for (uint32_t version : {kCurrentHost, kEarlierHost}) {
    SCOPED_TRACE(::testing::Message() << std::hex << version);
    RunningNotavoVersion = version;
    rec::MeasureNumberRegion r = Region(1, 9);
    // The bytes are edited in the stored 196-byte form, because a struct goes through the encoder,
    // which might put a zero byte at the end of each text.
    Bytes raw = rec::Encode(r);
    // Prefix and suffix fill their 24 bytes with no zero byte; what follows
    // each field is no part of it.
    for (int i = 0; i < 24; ++i) raw[142 + i] = static_cast<uint8_t>('A' + i);
    // The suffix field begins at 166, right where the prefix's 24 bytes end. Reading the prefix up
    // to a zero byte would run on into "abc", and reading the suffix that way into the two bytes
    // set at 190.
    for (int i = 0; i < 24; ++i) raw[166 + i] = static_cast<uint8_t>('a' + i);
    raw[190] = 0xFF;
    raw[191] = 0x7F;
    doc().records.Put(rec::kMeasureNumberRegionTag, Ids{1}, raw);
    NCMeasureNumberRegion region;
    ASSERT_TRUE(region.Load(1));
    NCString text;
    region.GetPrefix(&text);
    EXPECT_EQ(BytesOf(text), "ABCDEFGHIJKLMNOPQRSTUVWX");
    region.GetSuffix(&text);
    EXPECT_EQ(BytesOf(text), "abcdefghijklmnopqrstuvwx");
    region.GetPrefix(nullptr);
  }
}

// SetPrefix and SetSuffix write no further than their 24-byte field, with
// room for the zero byte; the rest of the field is cleared.
TEST_F(MeasureNumberTest, SetPrefixAndSetSuffixWriteNoFurtherThanTheirField) {
  // 23 characters and the zero byte fill the 24-byte field exactly, so this is the longest text
  // kept whole.
  const std::string longest(23, 'P');
  for (uint32_t version : {kCurrentHost, kEarlierHost}) {
    SCOPED_TRACE(::testing::Message() << std::hex << version);
    RunningNotavoVersion = version;
    struct Case {
      std::string text, kept;
    };
    // The lengths go around that limit: 23 fits, 24 loses its last character, 40 is cut to 23, and
    // the empty text must clear the field.
    for (const Case& c : {Case{"Act ", "Act "}, Case{"", ""}, Case{longest, longest},
                          Case{longest + "Q", longest}, Case{std::string(40, 'R'), std::string(23, 'R')}}) {
      SCOPED_TRACE(c.text);
      rec::MeasureNumberRegion r = Region(2, 9);
      // The old texts are longer than "Act ", so bytes of theirs left behind the new text would
      // show in the check for zeros.
      r.prefix = "an old and long prefix";
      r.suffix = "an old and long suffix";
      r.id = 77;
      PutRegion(1, r);
      NCMeasureNumberRegion region;
      ASSERT_TRUE(region.Load(1));
      NCString text;
      text.SetCString(c.text.c_str());
      region.SetPrefix(&text);
      region.SetSuffix(&text);
      NCString back;
      region.GetPrefix(&back);
      EXPECT_EQ(BytesOf(back), c.kept);
      region.GetSuffix(&back);
      EXPECT_EQ(BytesOf(back), c.kept);
      // Null leaves the text as it is; the checks after the save still expect the text set before.
      region.SetPrefix(nullptr);
      region.SetSuffix(nullptr);
      ASSERT_TRUE(region.Save());
      const Bytes raw = *doc().records.Find(rec::kMeasureNumberRegionTag, Ids{1});
      const rec::MeasureNumberRegion saved = Stored(1);
      EXPECT_EQ(saved.prefix, c.kept);
      EXPECT_EQ(saved.suffix, c.kept);
      // The start number is stored at 140, just before the prefix at 142, so this and the fields
      // after it catch a write outside the texts.
      EXPECT_EQ(saved.startNumber, r.startNumber);
      EXPECT_EQ(saved.flags, r.flags);
      EXPECT_EQ(saved.id, 77);
      // The loop starts right after the text. Even for the longest one it checks byte 23, the
      // terminating zero.
      for (int i = static_cast<int>(c.kept.size()); i < 24; ++i) {
        EXPECT_EQ(raw[size_t(142 + i)], 0) << "prefix byte " << i;
        EXPECT_EQ(raw[size_t(166 + i)], 0) << "suffix byte " << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// All regions of a document
// ---------------------------------------------------------------------------
TEST_F(MeasureNumberTest, CalcMeasureNumberFindsTheFirstRegionInOrder) {
  rec::MeasureNumberRegion a = Region(1, 10);
  rec::MeasureNumberRegion b = Region(11, 20);
  b.startNumber = 1;
  b.prefix = "B";
  // Measures 15 to 20 lie in this region and in the one before it, with different numbers, so the
  // result shows which region was taken.
  rec::MeasureNumberRegion overlapping = Region(15, 30);
  overlapping.startNumber = 100;
  PutRegion(1, a);
  PutRegion(2, b);
  PutRegion(3, overlapping);
  NCMeasureNumberRegions regions;
  regions.LoadAll();
  ASSERT_EQ(regions.GetCount(), 3);
  // Loading fills the trace; it is cleared so that the last check covers the calculations alone.
  host->ClearTrace();

  struct Case {
    int32_t measure;
    int32_t index;
    std::string text;
  };
  // Measure 15 takes the earlier region: 15 - 11 + 1 = 5, not 100. Measure 21 has only the third:
  // 21 - 15 + 100 = 106. Measure 11 gives "1" without the prefix "B". In no region the index is -1
  // and the text is the measure itself. 65536 + 15 has the low bits of 15, so narrowing it before
  // the search would wrongly find index 1.
  for (const Case& c : {Case{15, 1, "5"}, Case{1, 0, "1"}, Case{10, 0, "10"}, Case{11, 1, "1"}, Case{21, 2, "106"},
                        Case{25, 2, "110"}, Case{31, -1, "31"}, Case{0, -1, "0"}, Case{-4, -1, "-4"},
                        // Beyond 16 bits: in no region, whatever the low 16 bits say.
                        Case{65536 + 15, -1, "65551"}, Case{-65536 + 5, -1, "-65531"}, Case{32768, -1, "32768"},
                        Case{-32769, -1, "-32769"}}) {
    SCOPED_TRACE(c.measure);
    NCString s;
    s.SetCString("old");
    EXPECT_EQ(regions.CalcMeasureNumber(c.measure, &s), c.index);
    EXPECT_EQ(BytesOf(s), c.text);
    // Without a string the search and its index must be the same.
    EXPECT_EQ(regions.CalcMeasureNumber(c.measure, nullptr), c.index);
  }
  EXPECT_TRUE(host->trace.empty());  // computed without asking the host
}

// The load fetches item 1, four next calls fetch items 2 to 5, and a fifth finds the end. More
// calls would mean that records are asked for twice.
TEST_F(MeasureNumberTest, LoadAllMakesOneLoadAndOneNextPerRegion) {
  for (uint16_t item = 1; item <= 5; ++item) PutRegion(item, Region(static_cast<int16_t>(item * 10), 100));
  NCMeasureNumberRegions regions;
  regions.LoadAll();
  ASSERT_EQ(regions.GetCount(), 5);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_LoadEData), 5u);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_NextEData), 5u);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(regions.GetItemAt(i)->GetStartMeasure(), (i + 1) * 10);
    EXPECT_EQ(regions.GetItemAt(i)->GetItemNo(), i + 1);
  }
  // An index past the end gives null.
  EXPECT_EQ(regions.GetItemAt(5), nullptr);
}

// Regions numbered 2 and 3, region 1 deleted: LoadAll walks from item 1, as
// the host's interface defines it, and finds none; the walk notavo-sim show
// makes (the host's next-record walk from before item 1) finds both.
TEST_F(MeasureNumberTest, TheNextRecordWalkFindsRegionsHoweverTheyAreNumbered) {
  PutRegion(2, Region(1, 10));
  PutRegion(3, Region(11, 20));
  NCMeasureNumberRegions fromItemOne;
  fromItemOne.LoadAll();
  EXPECT_EQ(fromItemOne.GetCount(), 0);
  NCMeasureNumberRegions walked;
  LoadEveryRecord(walked);
  ASSERT_EQ(walked.GetCount(), 2);
  EXPECT_EQ(walked.GetItemAt(0)->GetItemNo(), 2);
  EXPECT_EQ(walked.GetItemAt(1)->GetItemNo(), 3);
  EXPECT_EQ(walked.GetItemAt(1)->GetStartMeasure(), 11);
  NCMeasureNumberRegions none;
  // With both records erased the walk ends at once and leaves the collection empty.
  host->Doc().records.Erase(rec::kMeasureNumberRegionTag, simhost::Ids{2});
  host->Doc().records.Erase(rec::kMeasureNumberRegionTag, simhost::Ids{3});
  LoadEveryRecord(none);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(MeasureNumberTest, RegionsOfAnEarlierHostNumberTheSame) {
  rec::MeasureNumberRegion a = Region(1, 10);
  a.base = 26;
  a.startChar = 'A';
  // Without counting from one the letters start at 'A' for the first measure: measure 3 is 3 - 1 +
  // 1 - 1 = 2, so "C".
  a.flags = 0;
  a.suffix = ".";
  PutRegion(1, a);
  PutRegion(2, Region(11, 20));
  RunningNotavoVersion = kEarlierHost;
  NCMeasureNumberRegions regions;
  regions.LoadAll();
  ASSERT_EQ(regions.GetCount(), 2);
  NCString s;
  EXPECT_EQ(regions.CalcMeasureNumber(3, &s), 0);
  EXPECT_EQ(BytesOf(s), "C");
  EXPECT_EQ(regions.CalcMeasureNumber(12, &s), 1);
  EXPECT_EQ(BytesOf(s), "2");
  // CreateDisplayedString adds the suffix that CalcMeasureNumber leaves out: measure 2 is "B" and
  // the stored ".".
  std::unique_ptr<NCString> shown(regions.GetItemAt(0)->CreateDisplayedString(28 - 26));
  EXPECT_EQ(BytesOf(*shown), "B.");
}

TEST_F(MeasureNumberTest, ElementsOfAnotherClassAreNoRegions) {
  NCMeasureNumberRegions regions;
  // An element of another class is put first, so code that casts each element without checking
  // would read a string object as a region.
  regions.Add(new NCString);
  auto* region = new NCMeasureNumberRegion;
  region->SetStartMeasure(1);
  region->SetEndMeasure(5);
  region->SetNumberingStyle(NCMeasureNumberRegion::NUMBERING_DIGITS);
  regions.Add(region);
  EXPECT_EQ(regions.GetItemAt(0), nullptr);
  NCString s;
  // The index is the place in the whole collection, not a count of regions, so the region answers
  // as 1 although it is the only one. The number is 4 - 1 + 1, with the unset start number reading
  // as 1.
  EXPECT_EQ(regions.CalcMeasureNumber(4, &s), 1);
  EXPECT_EQ(BytesOf(s), "4");
}

}  // namespace
