// Detail records: records attached to a cell (staff, measure, inci) and
// records named by two keys, loaded, walked and created through the
// simulated host, and their collections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_test_classes.h"
#include "host_fixture.h"

namespace {

using simhost::Ids;
namespace rec = simhost::rec;

class DetailTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LiveRecords() = 0;
  }
  void PutMidi(int16_t staff, int16_t measure, uint16_t inci, int32_t position) {
    doc().records.Put(rec::kMidiExpressionTag, rec::CellIds(staff, measure, inci), Midi(position));
  }
  void PutKey(uint16_t first, uint16_t second, int16_t value) {
    simhost::Bytes b(6, 0);
    le::Set16(b.data(), 0, static_cast<uint16_t>(value));
    doc().records.Put(kKeyTag, Ids{first, second, 0}, b);
  }
  // Ends a host that answers every load after `limit` record calls (traced
  // or not), so that a walk that would not end on its own does.
  void StopLoadsAfter(size_t limit) {
    host->failWhen = [this, limit](const simhost::TraceEntry&) { return ++loads_ > limit; };
  }

 private:
  size_t loads_ = 0;
};

TEST_F(DetailTest, ACellsIncisAreLoadedInTurnAndTheLastStaysNamed) {
  PutMidi(5, 3, 0, 100);
  PutMidi(5, 3, 1, 200);
  PutMidi(5, 4, 2, 300);  // another cell
  NCCell cell(3, 5);
  CellRec r;
  r.SetCell(&cell);
  ASSERT_TRUE(r.LoadFirst());
  EXPECT_EQ(r.GetPosition(), 100);
  EXPECT_EQ((std::vector<int>{r.GetFirstID(), r.GetSecondID(), r.GetThirdID()}), (std::vector<int>{5, 3, 0}));
  ASSERT_TRUE(r.LoadNext());
  EXPECT_EQ(r.GetPosition(), 200);
  EXPECT_EQ(r.GetLoadedSize(), 10);
  host->ClearTrace();
  EXPECT_FALSE(r.LoadNext());
  EXPECT_EQ(r.GetThirdID(), 1);
  EXPECT_EQ(r.GetLoadedSize(), 0);
  // Only the load of inci 2 reached the host.
  ASSERT_EQ(host->trace.size(), 1u);
  EXPECT_EQ(host->trace[0].callback, NotavoCallback::NX_LoadEData);
  EXPECT_EQ(host->trace[0].ids, (Ids{5, 3, 2}));
  EXPECT_FALSE(r.Save());
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SaveEData), 0u);
}

TEST_F(DetailTest, ACellWithoutRecordsLoadsNothing) {
  NCCell cell(3, 5);
  CellRec r;
  r.SetCell(&cell);
  EXPECT_FALSE(r.LoadFirst());
  CellRecs c;
  c.LoadAllForCell(&cell);
  EXPECT_EQ(c.GetCount(), 0);
}

TEST_F(DetailTest, WithoutACellNothingIsLoadedOrCreated) {
  PutMidi(0, 0, 0, 1);
  CellRec r;
  EXPECT_FALSE(r.LoadFirst());
  r.Build(10);
  EXPECT_FALSE(r.SaveNew());
  CellRecs c;
  c.LoadAllForCell(nullptr);
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_EQ(c.created, 0);
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(DetailTest, LoadAllForCellClonesTheCellsRecordsWhichKeepTheirIdentifiersButNoCell) {
  for (uint16_t i = 0; i < 3; ++i) PutMidi(9, 12, i, 10 * i);
  PutMidi(9, 12, 4, 40);  // past a gap
  NCCell cell(12, 9);
  CellRecs c;
  c.SetCustomTag(0x1234);
  c.LoadAllForCell(&cell);
  ASSERT_EQ(c.GetCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* e = static_cast<CellRec*>(c.GetItemAt(i));
    EXPECT_EQ(e->GetCell(), nullptr);
    EXPECT_EQ((std::vector<int>{e->GetFirstID(), e->GetSecondID(), e->GetThirdID()}), (std::vector<int>{9, 12, i}));
    EXPECT_EQ(e->GetPosition(), 10 * i);
    EXPECT_EQ(e->GetCustomTag(), 0x1234u);
  }
  EXPECT_EQ(LiveRecords(), 3);  // the working object is gone
}

// A host that answers every inci: the walk ends after inci 65535 instead of
// starting again at inci 0.
TEST_F(DetailTest, ACellsInciWalkEndsAfterOnePassOverTheIncis) {
  for (uint32_t i = 0; i <= 0xFFFF; ++i) PutMidi(2, 1, static_cast<uint16_t>(i), 7);
  host->tracing = false;
  StopLoadsAfter(0x10000 + 10);
  NCCell cell(1, 2);
  CellRecs c;
  c.LoadAllForCell(&cell);
  EXPECT_EQ(c.GetCount(), 0x10000);
  // The object at inci 65535 has no next one, and asks the host for none.
  CellRec r;
  r.SetCell(&cell);
  r.SetFirstID(2);
  r.SetSecondID(1);
  r.SetThirdID(0xFFFF);
  ASSERT_TRUE(r.LoadDataBlock());
  host->tracing = true;
  EXPECT_FALSE(r.LoadNext());
  EXPECT_EQ(r.GetThirdID(), 0xFFFF);
  EXPECT_EQ(r.GetLoadedSize(), 0);
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(DetailTest, ACellDetailIsCreatedUnderTheCellsStaffAndMeasureAsTheNextInci) {
  PutMidi(5, 3, 0, 100);
  NCCell cell(3, 5);
  CellRec r;
  r.SetCell(&cell);
  r.Build(777);
  ASSERT_TRUE(r.SaveNew());
  const simhost::TraceEntry e = host->CallsTo(NotavoCallback::NX_CreateEData).at(0);
  EXPECT_EQ(e.ids, (Ids{5, 3, 0xFFFF}));
  EXPECT_EQ(e.tag, rec::kMidiExpressionTag);
  EXPECT_EQ(e.size, 10);
  EXPECT_EQ(r.GetThirdID(), 1);
  EXPECT_EQ(rec::DecodeMidiExpression(*doc().records.Find(rec::kMidiExpressionTag, Ids{5, 3, 1})).position, 777);
}

// No cell has a staff or measure outside 1 to 32767; a staff of -1 would
// reach the host as 0xFFFF, which asks it to choose a staff.
TEST_F(DetailTest, ACellDetailOfAStaffOrMeasureOutsideTheHostsNumbersIsNotCreated) {
  const std::pair<int32_t, int32_t> cells[] = {{3, -1}, {3, 0}, {0, 5}, {-1, 5}, {32768, 5}, {3, 65536 + 5}};
  for (auto [measure, staff] : cells) {
    SCOPED_TRACE(::testing::Message() << measure << "/" << staff);
    NCCell cell(measure, staff);
    CellRec r;
    r.SetCell(&cell);
    r.Build(1);
    EXPECT_FALSE(r.SaveNew());
  }
  EXPECT_TRUE(host->trace.empty());
  NCCell last(32767, 32767);
  CellRec r;
  r.SetCell(&last);
  r.Build(1);
  EXPECT_TRUE(r.SaveNew());
}

// A cell beyond 16 bits loads nothing: its low 16 bits name another cell,
// here staff 5 in measure 3, whose records must not show.
TEST_F(DetailTest, ACellBeyondSixteenBitsLoadsNoRecordOfTheCellItsLowBitsName) {
  PutMidi(5, 3, 0, 100);
  PutMidi(5, 3, 1, 200);
  PutMidi(-32768, 32767, 0, 300);  // at both ends of 16 bits: the host's
  struct Case {
    int32_t measure, staff;
    bool host;
  };
  for (Case c : {Case{3 + 65536, 5, false}, Case{3, 5 + 65536, false}, Case{3 - 65536, 5 - 65536, false},
                 Case{32767, -32768, true}}) {
    SCOPED_TRACE(::testing::Message() << c.measure << "/" << c.staff);
    NCCell cell(c.measure, c.staff);
    CellRec r;
    r.SetCell(&cell);
    host->ClearTrace();
    EXPECT_EQ(r.LoadFirst(), c.host);
    if (!c.host) {
      EXPECT_EQ(r.GetLoadedSize(), 0);
      EXPECT_TRUE(host->trace.empty());
    }
    CellRecs all;
    all.LoadAllForCell(&cell);
    EXPECT_EQ(all.GetCount(), c.host ? 1 : 0);
  }
}

TEST_F(DetailTest, ADetailWithoutDataIsNotCreated) {
  NCCell cell(3, 5);
  CellRec r;
  r.SetCell(&cell);
  EXPECT_FALSE(r.SaveNew());
  KeyRec k;
  EXPECT_FALSE(k.SaveNew(7));
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(DetailTest, ATwoKeyRecordLoadsByItsKeysAndIsCreatedUnderAKeyTheHostChooses) {
  PutKey(7, 3, 33);
  PutKey(7, 4, 44);
  KeyRec k;
  ASSERT_TRUE(k.Load(7, 4));
  EXPECT_EQ(k.GetValue(), 44);
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_LoadEData).back().ids, (Ids{7, 4, 0}));
  EXPECT_FALSE(k.Load(7, 5));
  k.Build(55);
  ASSERT_TRUE(k.SaveNew(7));
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_CreateEData).at(0).ids, (Ids{7, 0xFFFF, 0}));
  EXPECT_EQ(k.GetFirstID(), 7);
  EXPECT_EQ(k.GetSecondID(), 5);
  EXPECT_NE(doc().records.Find(kKeyTag, Ids{7, 5, 0}), nullptr);
}

TEST_F(DetailTest, LoadAllForItemLoadsConsecutiveSecondKeysFromTheStart) {
  PutKey(7, 3, 3);
  PutKey(7, 4, 4);
  PutKey(7, 6, 6);
  PutKey(8, 5, 5);
  KeyRecs c;
  c.LoadAllForItem(7, 3);
  ASSERT_EQ(c.GetCount(), 2);
  EXPECT_EQ(static_cast<KeyRec*>(c.GetItemAt(0))->GetValue(), 3);
  EXPECT_EQ(c.GetItemAt(1)->GetSecondID(), 4);
  c.LoadAllForItem(7, 5);
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_EQ(LiveRecords(), 0);
}

// A host that answers every second key: the walk ends after one pass over
// the 65,536 keys, from the start key round to the one before it.
TEST_F(DetailTest, LoadAllForItemEndsAfterOnePassOverTheKeys) {
  for (uint32_t key = 0; key <= 0xFFFF; ++key) PutKey(7, static_cast<uint16_t>(key), 1);
  host->tracing = false;
  StopLoadsAfter(0x10000 + 10);
  KeyRecs c;
  c.LoadAllForItem(7, 0xFFF0);
  EXPECT_EQ(c.GetCount(), 0x10000);
  EXPECT_EQ(c.GetItemAt(0)->GetSecondID(), 0xFFF0);
  EXPECT_EQ(c.GetItemAt(0xFFFF)->GetSecondID(), 0xFFEF);
}

// A collection whose element class is of the other detail family (or of
// none) loads nothing: the element it made is destroyed and the host is not
// asked.
TEST_F(DetailTest, ADetailCollectionOfAnotherFamilysElementsLoadsNothing) {
  PutMidi(5, 3, 0, 100);
  PutKey(7, 3, 33);
  NCCell cell(3, 5);
  RecCollection<KeyRec, __NCCollectionCellDetail> keysByCell;
  keysByCell.LoadAllForCell(&cell);
  RecCollection<CellRec, __NCCollectionNoInciDetail> cellsByKey;
  cellsByKey.LoadAllForItem(7, 3);
  RecCollection<FixedRec, __NCCollectionNoInciDetail> othersByKey;
  othersByKey.LoadAllForItem(7, 3);
  EXPECT_EQ(keysByCell.created, 1);
  EXPECT_EQ(cellsByKey.created, 1);
  EXPECT_EQ(othersByKey.created, 1);
  EXPECT_EQ(keysByCell.GetCount() + cellsByKey.GetCount() + othersByKey.GetCount(), 0);
  EXPECT_EQ(LiveRecords(), 0);
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(DetailTest, ClassNamesOfTheDetailFamilies) {
  CellRecs cells;
  KeyRecs keys;
  CellRec r;
  KeyRec k;
  EXPECT_STREQ(cells.__NCCollectionCellDetail::ClassName(), "__NCCollectionCellDetail");
  EXPECT_STREQ(keys.__NCCollectionNoInciDetail::ClassName(), "__NCCollectionNoInciDetail");
  EXPECT_STREQ(cells.__NCCollectionDetail::ClassName(), "__NCCollectionDetail");
  EXPECT_STREQ(r.__NCCellDetail::ClassName(), "__NCCellDetail");
  EXPECT_STREQ(k.__NCNoInciDetail::ClassName(), "__NCNoInciDetail");
}

}  // namespace
