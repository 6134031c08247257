// Base objects and data records against the simulated host, read through its
// call trace: which callback, which tag, identifiers and sizes.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "record_test_classes.h"

using simhost::Bytes;
using simhost::Ids;
using simhost::Tag;

namespace {

// Reduces the trace to its callbacks in call order, so one comparison catches a missing, an extra
// and a misplaced host call.
std::vector<NotavoCallback> CallNames(const simhost::SimHost& host) {
  std::vector<NotavoCallback> names;
  for (const auto& e : host.trace) names.push_back(e.callback);
  return names;
}

using RecordTest = HostTest;

// ---------------------------------------------------------------------------
// Class names and flag helpers
// ---------------------------------------------------------------------------
class BareOther : public __NCFixedRecord<__NCOther, 4> {
 public:
  uint32_t Tag() override { return kFixedTag; }
  __NCBaseData* CreateObject() override { return new BareOther; }
  // BareInci and BareGlobals supply a LoadFirst as well, while BareNoInci and BareInciOther are
  // instantiated below without one, so those two rely on the LoadFirst they inherit.
  bool LoadFirst() override { return false; }
};
class BareNoInci : public __NCFixedRecord<__NCNoInciOther, 4> {
 public:
  uint32_t Tag() override { return kFixedTag; }
  __NCBaseData* CreateObject() override { return new BareNoInci; }
};
class BareInciOther : public __NCFixedRecord<__NCInciOther, 4> {
 public:
  uint32_t Tag() override { return kInciTag; }
  __NCBaseData* CreateObject() override { return new BareInciOther; }
};
class BareInci : public __NCFixedRecord<__NCInci, 4> {
 public:
  uint32_t Tag() override { return kInciTag; }
  __NCBaseData* CreateObject() override { return new BareInci; }
  bool LoadFirst() override { return false; }
};
class BareGlobals : public __NCFixedRecord<__NCGlobals, 4> {
 public:
  uint32_t Tag() override { return kFixedTag; }
  __NCBaseData* CreateObject() override { return new BareGlobals; }
  bool LoadFirst() override { return false; }
};

// The calls go through a pointer to __NCBase, so each text comes from the virtual override and not
// from the static type. BareInciOther and BareOther give the same text, so ClassName cannot tell
// these two families apart.
TEST(RecordClassNames, EachFamilyAnswersItsOwnTextAndInciOtherAnswersOther) {
  __NCBase base;
  BareOther other;
  BareNoInci noInci;
  BareInciOther inciOther;
  BareInci inci;
  BareGlobals globals;
  const struct {
    const __NCBase* object;
    const char* expected;
  } cases[] = {
      {&base, "__NCBase"},
      {&other, "__NCOther"},
      {&noInci, "__NCNoInciOther"},
      {&inciOther, "__NCOther"},
      {&inci, "__NCInci"},
      {&globals, "__NCGlobals"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_STREQ(c.object->ClassName(), c.expected);
  }
  // The qualified call bypasses virtual dispatch. It is the way to reach the text of the class in
  // between, which no object in the table reports.
  EXPECT_STREQ(static_cast<const __NCBaseData&>(noInci).__NCBaseData::ClassName(), "__NCBaseData");
  // The two are different objects of different classes and the answer is still true, so this
  // inherited answer says nothing about equal addresses or equal contents.
  EXPECT_TRUE(base.IsIdentical(&noInci));
}

// Setting ORs the mask in and clearing ANDs with its complement: 0xF0F0 with mask 0x0F0F set gives
// 0xFFFF, and clearing the same mask gives 0xF0F0 back. A zero mask changes nothing in either
// direction.
TEST(RecordFlags, SetAndClearExactlyTheMaskBits) {
  const struct {
    uint32_t field, mask;
    bool state;
    uint32_t expected32;
  } cases[] = {
      {0x0000F0F0u, 0x00000F0Fu, true, 0x0000FFFFu},   {0x0000FFFFu, 0x00000F0Fu, false, 0x0000F0F0u},
      {0x12345678u, 0x00000000u, true, 0x12345678u},   {0x12345678u, 0x00000000u, false, 0x12345678u},
      {0x80000001u, 0x80000000u, false, 0x00000001u},  {0x00000001u, 0xFFFF0000u, true, 0xFFFF0001u},
      {0x0000AAAAu, 0x0000AAAAu, true, 0x0000AAAAu},   {0x00005555u, 0x0000AAAAu, false, 0x00005555u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.field << " mask " << c.mask << " state " << c.state);
    uint32_t f32 = c.field;
    __NCBase::Set32BitFlag(&f32, c.mask, c.state);
    EXPECT_EQ(f32, c.expected32);
    // The 16-bit helper runs on the low halves of the same row. For field 0x00000001 with mask
    // 0xFFFF0000 the mask becomes 0, so the field has to stay 0x0001, which is also the low half
    // of 0xFFFF0001.
    uint16_t f16 = static_cast<uint16_t>(c.field);
    __NCBase::Set16BitFlag(&f16, static_cast<uint16_t>(c.mask), c.state);
    EXPECT_EQ(f16, static_cast<uint16_t>(c.expected32));
  }
}

TEST(LittleEndianFields, ReadAndWriteAtAnyByteOffset) {
  // The multi-byte values start at odd offsets, so the accessors cannot count on alignment. Bytes
  // FE FF at offset 1 read as 0xFFFE, or -2 when signed, and 78 56 34 82 at offset 3 read as
  // 0x82345678, whose top bit makes the signed reading negative.
  uint8_t block[8] = {0x11, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x82, 0x00};
  EXPECT_EQ(le::Get8(block, 0), 0x11);
  EXPECT_EQ(le::GetU16(block, 1), 0xFFFE);
  EXPECT_EQ(le::Get16(block, 1), -2);
  EXPECT_EQ(le::GetU32(block, 3), 0x82345678u);
  EXPECT_EQ(le::Get32(block, 3), static_cast<int32_t>(0x82345678u));
  le::Set16(block, 5, 0xBEEF);
  EXPECT_EQ(block[5], 0xEF);
  EXPECT_EQ(block[6], 0xBE);
  // Writes 04 03 02 01 into bytes 1 to 4. Bytes 0 and 5 border that range and must keep their
  // values; byte 5 holds the 0xEF of the Set16 before it, so the order of the two writes matters
  // to the last check.
  le::Set32(block, 1, 0x01020304u);
  EXPECT_EQ(block[1], 0x04);
  EXPECT_EQ(block[4], 0x01);
  EXPECT_EQ(block[0], 0x11);
  EXPECT_EQ(block[5], 0xEF);
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------
TEST_F(RecordTest, Load_SendsTagItemAndZeroInciAndKeepsTheHostsBytes) {
  // The bytes 34 12 at the front give the value 0x1234, and 78 56 34 12 in the second half give
  // the wide field 0x12345678. The third identifier is part of the key, so a load that dropped it
  // would miss this record.
  doc().records.Put(kFixedTag, Ids{7, 0, 3}, {0x34, 0x12, 0, 0, 0x78, 0x56, 0x34, 0x12});
  FixedRec r;
  // A leftover second identifier. Load(7) has to replace it with 0, or the host would be asked for
  // {7, 5, 3} and find nothing.
  r.SetSecondID(5);
  r.SetThirdID(3);
  ASSERT_TRUE(r.Load(7));
  // One call is enough for a fixed record: its block has a known size, so the host is not asked
  // for the size first.
  ASSERT_EQ(host->trace.size(), 1u);
  const auto& e = host->trace[0];
  EXPECT_EQ(e.callback, NotavoCallback::NX_LoadEData);
  EXPECT_EQ(e.tag, kFixedTag);
  EXPECT_EQ(e.ids, (Ids{7, 0, 3, 0}));  // the third identifier is left alone
  EXPECT_FALSE(e.nullData);
  EXPECT_EQ(e.size, 8);
  EXPECT_EQ(e.version, kDefaultVersion);
  EXPECT_EQ(r.GetLoadedSize(), 8);
  EXPECT_EQ(r.GetDataBlock(), r.Record());
  EXPECT_EQ(r.GetValue(), 0x1234);
  EXPECT_EQ(r.GetWide(), 0x12345678u);
  EXPECT_EQ(r.GetItemNo(), 7);
}

TEST_F(RecordTest, Load_OfAMissingRecordKeepsTheRequestedIdentifiersAndNoData) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8, 1));
  FixedRec r;
  // A successful load comes first so that there is a size and a block which the failed load could
  // wrongly leave behind.
  ASSERT_TRUE(r.Load(1));
  uint8_t* block = r.GetDataBlock();
  EXPECT_FALSE(r.Load(9));
  // The size drops to 0 although the old block remains. With the old size kept, a Save would write
  // the bytes of item 1 under item 9.
  EXPECT_EQ(r.GetLoadedSize(), 0);
  EXPECT_EQ(r.GetFirstID(), 9);
  EXPECT_EQ(r.GetSecondID(), 0);
  EXPECT_EQ(r.GetDataBlock(), block);  // the block stays in place
}

TEST_F(RecordTest, Load_OfAFixedRecordReusesTheBlockInsideTheObject) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8, 10));
  doc().records.Put(kFixedTag, Ids{2}, Pattern(8, 20));
  FixedRec r;
  ASSERT_TRUE(r.Load(1));
  ASSERT_TRUE(r.Load(2));
  EXPECT_EQ(r.GetDataBlock(), r.Record());
  // The first byte of the pattern is its start value, so 20 shows that the second load overwrote
  // the bytes of the first in the same block.
  EXPECT_EQ(r.Record()[0], 20);
}

TEST_F(RecordTest, Load_OfADynamicRecordAsksTheSizeThenLoadsThatMany) {
  doc().records.Put(kDynTag, Ids{4}, Pattern(12, 1));
  DynRec r;
  ASSERT_TRUE(r.Load(4));
  // Allocate asks the size for the buffer, the load asks it for the call.
  ASSERT_EQ(CallNames(*host), (std::vector<NotavoCallback>{NotavoCallback::NX_LoadEData, NotavoCallback::NX_LoadEData,
                                                           NotavoCallback::NX_LoadEData}));
  EXPECT_TRUE(host->trace[0].nullData);
  EXPECT_TRUE(host->trace[1].nullData);
  EXPECT_FALSE(host->trace[2].nullData);
  // The last call passes on the 12 bytes that the host itself reported when it was asked with null
  // data.
  EXPECT_EQ(host->trace[2].size, 12);
  for (const auto& e : host->trace) {
    EXPECT_EQ(e.tag, kDynTag);
    EXPECT_EQ(e.ids, (Ids{4, 0}));
  }
  EXPECT_EQ(r.GetLoadedSize(), 12);
  EXPECT_EQ(0, std::memcmp(r.GetDataBlock(), Pattern(12, 1).data(), 12));
}

TEST_F(RecordTest, Load_OfADynamicRecordSizesItsBufferAfreshForEachRecord) {
  doc().records.Put(kDynTag, Ids{1}, Pattern(4, 1));
  doc().records.Put(kDynTag, Ids{2}, Pattern(300, 2));
  doc().records.Put(kDynTag, Ids{3}, Pattern(2, 3));
  DynRec r;
  const struct {
    // The sizes grow, shrink and grow again on one object. A buffer kept from item 1 would be too
    // small for the 300 bytes of item 2, and a size kept from item 2 would be wrong for the 2
    // bytes of item 3.
    uint16_t item;
    int32_t size;
  } cases[] = {{1, 4}, {2, 300}, {3, 2}, {2, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(r.Load(c.item));
    ASSERT_EQ(r.GetLoadedSize(), c.size);
    EXPECT_EQ(0, std::memcmp(r.GetDataBlock(), doc().records.Find(kDynTag, Ids{c.item})->data(),
                             static_cast<size_t>(c.size)));
  }
}

TEST_F(RecordTest, Load_OfAMissingDynamicRecordAnswersFalseWithNoData) {
  DynRec r;
  EXPECT_FALSE(r.Load(4));
  EXPECT_EQ(r.GetLoadedSize(), 0);
  EXPECT_FALSE(r.Save());
  // The refusal comes from the object itself: with a loaded size of 0, Save returns before it
  // calls the host.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SaveEData), 0u);
}

// The loaded size never exceeds the data block, whatever size the host
// reports, so a following Save never reads past the block.
struct LoadedSizeCase {
  const char* name;
  bool dynamic;
  // Number of bytes the simulated host holds for the record.
  size_t stored;
  // Bytes the host adds to the size it reports, so that the report can exceed what is stored.
  int32_t overreport;
  // For a fixed record this is the smaller of the reported size and the 8-byte block: 5 stored
  // with 2 more reported gives 7, while 8 with 100 more stays at 8. A dynamic record of 12 bytes
  // stays at 12 even when 100 more are reported.
  int32_t expected;
};

// GoogleTest finds this overload by its name and prints the case name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const LoadedSizeCase& c, std::ostream* os) { *os << c.name; }

class LoadedSizeTest : public HostTest, public testing::WithParamInterface<LoadedSizeCase> {};

TEST_P(LoadedSizeTest, LoadedSizeIsWhatTheHostReportedBoundedByTheBlock) {
  const LoadedSizeCase& c = GetParam();
  uint32_t tag = c.dynamic ? kDynTag : kFixedTag;
  doc().records.Put(tag, Ids{1}, Pattern(c.stored, 1));
  host->overreportBytes = c.overreport;
  FixedRec fixed;
  DynRec dyn;
  // Both arms are lvalues of the common base, so the reference binds to the real object and not to
  // a copy, and the same checks serve both kinds of record.
  __NCNoInciOther& r = c.dynamic ? static_cast<__NCNoInciOther&>(dyn) : fixed;
  ASSERT_TRUE(r.Load(1));
  EXPECT_EQ(r.GetLoadedSize(), c.expected);
  // Clearing the trace leaves only the calls of the Save to be checked, and the size report goes
  // back to normal before that call.
  host->ClearTrace();
  host->overreportBytes = 0;
  if (c.expected > 0) {
    ASSERT_TRUE(r.Save());
    EXPECT_EQ(host->CallsTo(NotavoCallback::NX_SaveEData).at(0).size, c.expected);
  } else {
    // Reached by the dynamic record of 0 bytes: its Load succeeds, yet a loaded size of 0 counts
    // as no data, so Save refuses it.
    EXPECT_FALSE(r.Save());
    EXPECT_TRUE(host->trace.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, LoadedSizeTest,
    testing::Values(LoadedSizeCase{"FixedFull", false, 8, 0, 8}, LoadedSizeCase{"FixedShort", false, 5, 0, 5},
                    LoadedSizeCase{"FixedLongerStored", false, 20, 0, 8},
                    LoadedSizeCase{"FixedOverreported", false, 8, 100, 8},
                    LoadedSizeCase{"FixedShortOverreported", false, 5, 2, 7},
                    LoadedSizeCase{"DynamicExact", true, 12, 0, 12},
                    LoadedSizeCase{"DynamicOverreported", true, 12, 100, 12},
                    LoadedSizeCase{"DynamicEmpty", true, 0, 0, 0}),
    [](const testing::TestParamInfo<LoadedSizeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Saving and creating
// ---------------------------------------------------------------------------
TEST_F(RecordTest, Save_WritesTheLoadedBytesUnderTheCurrentIdentifiers) {
  doc().records.Put(kFixedTag, Ids{3}, Pattern(8));
  FixedRec r;
  ASSERT_TRUE(r.Load(3));
  // The change is made in the object's block after the load, so finding -2 in the host's copy
  // proves that Save sent the current bytes.
  r.SetValue(-2);
  host->ClearTrace();
  ASSERT_TRUE(r.Save());
  ASSERT_EQ(host->trace.size(), 1u);
  const auto& e = host->trace[0];
  EXPECT_EQ(e.callback, NotavoCallback::NX_SaveEData);
  EXPECT_EQ(e.tag, kFixedTag);
  EXPECT_EQ(e.ids, (Ids{3, 0}));
  EXPECT_EQ(e.size, 8);
  EXPECT_EQ(e.version, kDefaultVersion);
  EXPECT_EQ(le::Get16(doc().records.Find(kFixedTag, Ids{3})->data(), 0), -2);

  // With writes to this tag refused, the object still holds valid data, so the false answer can
  // only be the host's result passed through.
  host->refuseWrites.insert(kFixedTag);
  EXPECT_FALSE(r.Save());
}

// Save and SaveNew of an object without data answer false and never reach
// the host; SaveNew then leaves the identifiers alone.
TEST_F(RecordTest, SaveAndSaveNew_OfAnObjectWithoutDataMakeNoHostCall) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8));
  doc().records.Put(kDynTag, Ids{1}, Pattern(8));
  // Two ways of having no data: an object that was never loaded and one whose load failed. The
  // failed loads ask for item 2, while the host holds item 1 at most.
  FixedRec freshFixed, failedFixed;
  DynRec freshDyn, failedDyn;
  InciRec freshInci, failedInci;
  failedFixed.Load(2);
  failedDyn.Load(2);
  failedInci.Load(2, 0);
  struct {
    const char* name;
    __NCBaseData* object;
  } cases[] = {{"fresh fixed", &freshFixed}, {"failed fixed", &failedFixed}, {"fresh dynamic", &freshDyn},
               {"failed dynamic", &failedDyn}, {"fresh inci", &freshInci},   {"failed inci", &failedInci}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host->ClearTrace();
    // A snapshot for each object, because the failed ones already hold the identifier 2 they asked
    // for. Neither save may alter what is there.
    Ids before = simhost::ReadIds(c.object->GetIdentifierBlock());
    EXPECT_FALSE(c.object->Save());
    // SaveNew takes no argument in one family and an item number in the other, so it cannot be
    // called through __NCBaseData and the cast chooses the form.
    if (auto* noInci = dynamic_cast<__NCNoInciOther*>(c.object)) {
      EXPECT_FALSE(noInci->SaveNew());
    } else {
      // The result of this cast is used directly, so an entry added to the table must belong to
      // either __NCNoInciOther or __NCInciOther.
      EXPECT_FALSE(dynamic_cast<__NCInciOther*>(c.object)->SaveNew(5));
    }
    EXPECT_TRUE(host->trace.empty());
    EXPECT_EQ(simhost::ReadIds(c.object->GetIdentifierBlock()), before);
  }
}

// Classes whose save size answers more than their 10-byte data block holds:
// the host is never handed bytes beyond the block. The save is refused, not
// cut short: a shortened record would replace the host's whole record.
template <class Base>
class OversizedSave : public Base {
 public:
  // Larger than the 10-byte block by default; the test below overwrites it in each round.
  int32_t saveSize = 40;
  int32_t DataSizeSave() override { return saveSize; }
};
using OversizedFixed = OversizedSave<__NCFixedRecord<__NCNoInciOther, 10>>;
using OversizedInci = OversizedSave<__NCFixedRecord<__NCInciOther, 10>>;
struct OversizedDyn : OversizedSave<DynRec> {
  // Sharing the tag of the fixed class lets one stored item 1 serve both the fixed and the dynamic
  // Save.
  uint32_t Tag() override { return kFixedTag; }
};

TEST_F(RecordTest, SaveAndSaveNew_BeyondTheDataBlockAreRefusedWithoutAHostCall) {
  struct FixedNoInci : OversizedFixed {
    uint32_t Tag() override { return kFixedTag; }
    __NCBaseData* CreateObject() override { return nullptr; }
    // Makes the record count as data without a load. Otherwise the saves would be refused for
    // having no data, and the refusals for size would prove nothing.
    void Hold() { _HoldRecord(); }
  };
  struct FixedInci : OversizedInci {
    uint32_t Tag() override { return kInciTag; }
    __NCBaseData* CreateObject() override { return nullptr; }
    void Hold() { _HoldRecord(); }
  };
  // Save overwrites an existing record, so item 1 has to be in the host under both tags for the
  // accepted sizes to succeed.
  doc().records.Put(kFixedTag, Ids{1}, Pattern(10));
  doc().records.Put(kInciTag, Ids{1, 0}, Pattern(10));
  const struct {
    const char* name;
    int32_t saveSize;
    // The limit is checked from both sides: 10 bytes fill the block and pass, 11 are refused. A
    // shorter size such as 6 passes and is sent as it is, and -1 is refused as well.
    bool accepted;
  } sizes[] = {{"the block", 10, true}, {"less", 6, true}, {"beyond", 40, false}, {"one beyond", 11, false},
               {"negative", -1, false}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.name);
    // Fresh objects for each size, since an accepted SaveNew changes the identifiers that the next
    // round starts from.
    FixedNoInci fixed;
    FixedInci inci;
    OversizedDyn dyn;
    fixed.Hold();
    inci.Hold();
    dyn.Build(10, 0);
    fixed.SetFirstID(1);
    inci.SetFirstID(1);
    dyn.SetFirstID(1);
    fixed.saveSize = inci.saveSize = dyn.saveSize = c.saveSize;
    host->ClearTrace();
    const struct {
      const char* what;
      // The wrapper gives calls with different classes and arguments one type, so a single loop
      // can check them. Each object does its Save before its SaveNew, because a successful SaveNew
      // moves it to another record.
      std::function<bool()> call;
    } calls[] = {{"fixed Save", [&] { return fixed.Save(); }},
                 {"fixed SaveNew", [&] { return fixed.SaveNew(); }},
                 {"dynamic Save", [&] { return dyn.Save(); }},
                 {"dynamic SaveNew", [&] { return dyn.SaveNew(); }},
                 {"inci Save", [&] { return inci.Save(); }},
                 {"inci SaveNew", [&] { return inci.SaveNew(1); }}};
    for (const auto& call : calls) {
      SCOPED_TRACE(call.what);
      // Counting from here shows that an accepted call makes exactly one host call and a refused
      // one makes none, without clearing the trace in between.
      size_t before = host->trace.size();
      EXPECT_EQ(call.call(), c.accepted);
      if (c.accepted) {
        ASSERT_EQ(host->trace.size(), before + 1);
        EXPECT_EQ(host->trace.back().size, c.saveSize);
      } else {
        EXPECT_EQ(host->trace.size(), before);
      }
    }
    if (!c.accepted) {
      // A refused create leaves the identifiers as they were.
      EXPECT_EQ(simhost::ReadIds(fixed.GetIdentifierBlock()), (Ids{1}));
      EXPECT_EQ(simhost::ReadIds(inci.GetIdentifierBlock()), (Ids{1}));
      EXPECT_EQ(simhost::ReadIds(dyn.GetIdentifierBlock()), (Ids{1}));
    }
  }
}

TEST_F(RecordTest, SaveAs_ChangesTheIdentifiersWhateverTheResult) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8, 1));
  doc().records.Put(kFixedTag, Ids{2}, Pattern(8, 2));
  FixedRec r;
  ASSERT_TRUE(r.Load(1));
  // SaveAs(2) must send {2, 0}, so it resets the second identifier as Load does and does not carry
  // this 4 along.
  r.SetSecondID(4);
  ASSERT_TRUE(r.SaveAs(2));
  EXPECT_EQ(host->trace.back().ids, (Ids{2, 0}));
  // Item 2 now holds the pattern that was loaded from item 1: SaveAs replaces the contents of the
  // target.
  EXPECT_EQ(*doc().records.Find(kFixedTag, Ids{2}), Pattern(8, 1));

  EXPECT_FALSE(r.SaveAs(9));  // the host has no item 9 to overwrite
  // The identifiers are set before the host is asked and are not put back on failure. After a
  // failed SaveAs the object names item 9, not the record its data came from.
  EXPECT_EQ(r.GetFirstID(), 9);
  EXPECT_EQ(r.GetSecondID(), 0);
}

TEST_F(RecordTest, SaveNew_OfANoInciRecordLetsTheHostChooseItemAndInci) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8));
  doc().records.Put(kFixedTag, Ids{6}, Pattern(8));
  FixedRec r;
  // A number of the caller's own, which SaveNew has to ignore: the host must receive 0xFFFF in
  // both places and choose for itself.
  r.SetFirstID(3);
  r.Build(42);
  ASSERT_TRUE(r.SaveNew());
  ASSERT_EQ(host->trace.size(), 1u);
  const auto& e = host->trace[0];
  EXPECT_EQ(e.callback, NotavoCallback::NX_CreateEData);
  EXPECT_EQ(e.tag, kFixedTag);
  EXPECT_EQ(e.ids.id1, 0xFFFF);
  EXPECT_EQ(e.ids.id2, 0xFFFF);
  EXPECT_EQ(e.size, 8);
  // The host holds items 1 and 6 and answers 7, one past the highest, so the gap between them is
  // not filled. The object takes over that number, and later saves go to the new record.
  EXPECT_EQ(r.GetItemNo(), 7);  // the number the host chose
  ASSERT_NE(doc().records.Find(kFixedTag, Ids{7}), nullptr);
  EXPECT_EQ(le::Get16(doc().records.Find(kFixedTag, Ids{7})->data(), 0), 42);

  host->refuseWrites.insert(kFixedTag);
  EXPECT_FALSE(r.SaveNew());
}

TEST_F(RecordTest, SaveNew_OfAnInciRecordAppendsAnInciToTheItem) {
  // Item 5 already has incis 0 and 1, so the new one becomes 2. The record of item 6 is there to
  // show that the count runs within the named item.
  doc().records.Put(kInciTag, Ids{5, 0}, Pattern(4));
  doc().records.Put(kInciTag, Ids{5, 1}, Pattern(4));
  doc().records.Put(kInciTag, Ids{6, 0}, Pattern(4));
  InciRec r;
  r.Build(9);
  ASSERT_TRUE(r.SaveNew(5));
  const auto& e = host->trace.at(0);
  EXPECT_EQ(e.callback, NotavoCallback::NX_CreateEData);
  EXPECT_EQ(e.ids, (Ids{5, 0xFFFF}));
  EXPECT_EQ(e.size, 4);
  EXPECT_EQ(r.GetFirstID(), 5);
  EXPECT_EQ(r.GetSecondID(), 2);
}

// ---------------------------------------------------------------------------
// Walking
// ---------------------------------------------------------------------------
TEST_F(RecordTest, LoadFirst_OfANoInciRecordLoadsItemOneOnly) {
  doc().records.Put(kFixedTag, Ids{2}, Pattern(8));
  doc().records.Put(kFixedTag, Ids{3}, Pattern(8));
  FixedRec r;
  // Items 2 and 3 exist, but LoadFirst asks for item 1 alone and does not search on when it is
  // absent.
  EXPECT_FALSE(r.LoadFirst());
  ASSERT_EQ(CallNames(*host), std::vector<NotavoCallback>{NotavoCallback::NX_LoadEData});
  EXPECT_EQ(host->trace[0].ids, (Ids{1, 0}));

  doc().records.Put(kFixedTag, Ids{1}, Pattern(8));
  EXPECT_TRUE(r.LoadFirst());
  EXPECT_EQ(r.GetItemNo(), 1);
}

TEST_F(RecordTest, LoadFirst_OfAnInciRecordAnswersFalseWithoutAHostCall) {
  doc().records.Put(kInciTag, Ids{1, 0}, Pattern(4));
  InciRec r;
  // Item 1 with inci 0 is in the host, so the false answer does not mean that there was nothing to
  // find.
  EXPECT_FALSE(r.LoadFirst());
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(RecordTest, LoadNext_MovesToTheNextRecordOfTheTagAndLoadsIt) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8, 1));
  doc().records.Put(kFixedTag, Ids{4}, Pattern(8, 4));
  // Lies between items 1 and 4 by number but under another tag, so the walk has to pass it by.
  doc().records.Put(kDynTag, Ids{2}, Pattern(8, 2));
  FixedRec r;
  ASSERT_TRUE(r.Load(1));
  host->ClearTrace();
  ASSERT_TRUE(r.LoadNext());
  ASSERT_EQ(CallNames(*host),
            (std::vector<NotavoCallback>{NotavoCallback::NX_NextEData, NotavoCallback::NX_LoadEData}));
  const auto& next = host->trace[0];
  EXPECT_EQ(next.tag, kFixedTag);
  // The search starts from the identifiers the object holds now; the load after it uses those the
  // host wrote back, {4, 0}.
  EXPECT_EQ(next.ids, (Ids{1, 0}));
  EXPECT_TRUE(next.nullData);
  EXPECT_EQ(host->trace[1].ids, (Ids{4, 0}));
  EXPECT_EQ(r.GetItemNo(), 4);
  EXPECT_EQ(r.Record()[0], 4);
}

TEST_F(RecordTest, LoadNext_LeavesObjectUnchangedWhenHostHasNoNext) {
  doc().records.Put(kFixedTag, Ids{1, 0, 2}, Pattern(8, 1));
  FixedRec r;
  r.SetThirdID(2);
  ASSERT_TRUE(r.Load(1));
  host->ClearTrace();
  // The search fails, so no load follows, and the object keeps its identifiers, including the
  // third, together with its data. A loop over LoadNext therefore ends with the last record still
  // in hand.
  EXPECT_FALSE(r.LoadNext());
  EXPECT_EQ(CallNames(*host), std::vector<NotavoCallback>{NotavoCallback::NX_NextEData});
  EXPECT_EQ(simhost::ReadIds(r.GetIdentifierBlock()), (Ids{1, 0, 2}));
  EXPECT_EQ(r.GetLoadedSize(), 8);
  EXPECT_EQ(r.Record()[0], 1);
}

TEST_F(RecordTest, LoadNext_HoldsTheNewIdentifiersAndNoDataWhenTheNextRecordFailsToLoad) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8, 1));
  doc().records.Put(kFixedTag, Ids{5}, Pattern(8, 5));
  // Fails the load of item 5 alone, so the step to the next record still succeeds and the failure
  // falls between the two host calls.
  host->failWhen = [](const simhost::TraceEntry& e) {
    return e.callback == NotavoCallback::NX_LoadEData && e.ids == Ids{5};
  };
  FixedRec r;
  ASSERT_TRUE(r.Load(1));
  EXPECT_FALSE(r.LoadNext());
  EXPECT_EQ(r.GetItemNo(), 5);
  EXPECT_EQ(r.GetLoadedSize(), 0);
  host->ClearTrace();
  // The object names item 5 but no longer has the data of item 1. The size of 0 is what keeps this
  // Save from writing the old bytes over item 5.
  EXPECT_FALSE(r.Save());
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(RecordTest, DeleteData_DeletesTheNamedRecordAndKeepsTheObjectsData) {
  doc().records.Put(kFixedTag, Ids{2}, Pattern(8, 2));
  FixedRec r;
  ASSERT_TRUE(r.Load(2));
  host->ClearTrace();
  ASSERT_TRUE(r.DeleteData());
  ASSERT_EQ(CallNames(*host), std::vector<NotavoCallback>{NotavoCallback::NX_DeleteEData});
  EXPECT_EQ(host->trace[0].tag, kFixedTag);
  EXPECT_EQ(host->trace[0].ids, (Ids{2, 0}));
  EXPECT_EQ(doc().records.Find(kFixedTag, Ids{2}), nullptr);
  // Deleting affects the host's record and not the object's copy. The version test below builds on
  // this when it calls SaveNew straight after DeleteData.
  EXPECT_EQ(r.GetLoadedSize(), 8);
  EXPECT_EQ(r.Record()[0], 2);
  EXPECT_FALSE(r.DeleteData());  // nothing left to delete
}

TEST_F(RecordTest, EveryRecordCallbackCarriesTheRecordsVersion) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8));
  // LoadNext needs a second record to move to.
  doc().records.Put(kFixedTag, Ids{2}, Pattern(8));
  VersionedRec r;
  ASSERT_TRUE(r.Load(1));
  ASSERT_TRUE(r.Save());
  ASSERT_TRUE(r.LoadNext());
  ASSERT_TRUE(r.DeleteData());
  ASSERT_TRUE(r.SaveNew());
  // Load, Save, DeleteData and SaveNew make one call each and LoadNext makes two, a search and a
  // load, which adds up to 6.
  EXPECT_EQ(host->trace.size(), 6u);
  for (const auto& e : host->trace) {
    SCOPED_TRACE(e.callback);
    EXPECT_EQ(e.version, VersionedRec::kVersion);
  }
}

TEST_F(RecordTest, OtherFamilies_LoadSetTheirIdentifiers) {
  doc().records.Put(kInciTag, Ids{3, 2}, Pattern(4));
  // 0xFFFE is -2 in 16 bits, the number passed to the Load of the globals below.
  doc().records.Put(kFixedTag, Ids{0xFFFE, 7}, Pattern(4));
  BareInci inci;
  EXPECT_TRUE(inci.Load(3, 2));
  EXPECT_EQ(host->trace.back().ids, (Ids{3, 2}));
  BareGlobals globals;
  globals.SetSecondID(7);
  EXPECT_TRUE(globals.Load(-2));  // the second identifier keeps its value
  EXPECT_EQ(host->trace.back().ids, (Ids{0xFFFE, 7}));
  BareInciOther inciOther;
  inciOther.SetThirdID(1);
  // The record {3, 2} exists with a third identifier of 0. This object asks for {3, 2, 1}, so the
  // load fails although the first two match.
  EXPECT_FALSE(inciOther.Load(3, 2));
  EXPECT_EQ(host->trace.back().ids, (Ids{3, 2, 1}));
}

// ---------------------------------------------------------------------------
// Cloning and clearing
// ---------------------------------------------------------------------------
TEST_F(RecordTest, CloneFrom_CopiesTheWholeIdentifierBlockAndCustomTagButNotUserData) {
  doc().records.Put(kFixedTag, Ids{4, 0, 9}, Pattern(8, 4));
  FixedRec source;
  source.SetThirdID(9);
  ASSERT_TRUE(source.Load(4));
  // Fills a part of the identifier block that no load in this test sets, so the comparison of the
  // whole block would show a copy made field by field that left it out.
  le::Set16(source.GetIdentifierBlock(), idblock::kSpare, 0xABCD);
  source.SetCustomTag(0x11223344u);
  int tagged = 0;
  source.SetUserData(&tagged);

  FixedRec copy;
  copy.CloneFrom(&source);
  EXPECT_EQ(0, std::memcmp(copy.GetIdentifierBlock(), source.GetIdentifierBlock(), idblock::kSize));
  EXPECT_EQ(copy.GetSpareID(), 0xABCD);
  EXPECT_EQ(copy.GetCustomTag(), 0x11223344u);
  EXPECT_EQ(copy.GetUserData(), nullptr);
  EXPECT_EQ(copy.GetLoadedSize(), 8);
  // The copy has to point at its own record. A copied pointer would still refer to the block
  // inside the source.
  EXPECT_EQ(copy.GetDataBlock(), copy.Record());
  EXPECT_EQ(0, std::memcmp(copy.Record(), source.Record(), 8));
  EXPECT_EQ(host->trace.size(), 1u);  // cloning never reaches the host
}

TEST_F(RecordTest, CreateClone_OfEachPatternGivesAnIndependentObjectOfTheSameClass) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8, 1));
  doc().records.Put(kDynTag, Ids{1}, Pattern(40, 1));
  FixedRec fixed;
  DynRec dyn;
  ASSERT_TRUE(fixed.Load(1));
  ASSERT_TRUE(dyn.Load(1));
  for (__NCBaseData* source : {static_cast<__NCBaseData*>(&fixed), static_cast<__NCBaseData*>(&dyn)}) {
    SCOPED_TRACE(source->ClassName());
    __NCBaseData* clone = source->CreateClone();
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->ClassName(), source->ClassName());
    EXPECT_EQ(clone->GetLoadedSize(), source->GetLoadedSize());
    // Separate blocks are needed for more than the write below: two dynamic records sharing one
    // buffer would both claim it when they are destroyed.
    EXPECT_NE(clone->GetDataBlock(), source->GetDataBlock());
    EXPECT_EQ(0, std::memcmp(clone->GetDataBlock(), source->GetDataBlock(),
                             static_cast<size_t>(source->GetLoadedSize())));
    clone->GetDataBlock()[0] = 0xEE;
    EXPECT_EQ(source->GetDataBlock()[0], 1);
    // The caller owns the clone and deletes it through the base pointer.
    delete clone;
  }
}

TEST_F(RecordTest, CreateClone_OfAnUnloadedRecordFollowsItsPattern) {
  FixedRec fixed;
  // Writes into the record inside the object, which is there before any load, so the clone can
  // carry 77 over from a source that never loaded.
  fixed.SetValue(77);
  DynRec dyn;
  __NCBaseData* fixedClone = fixed.CreateClone();
  __NCBaseData* dynClone = dyn.CreateClone();
  // A fixed-size clone holds its record whether or not the source held data.
  EXPECT_EQ(fixedClone->GetLoadedSize(), 8);
  EXPECT_EQ(static_cast<FixedRec*>(fixedClone)->GetValue(), 77);
  EXPECT_EQ(dynClone->GetLoadedSize(), 0);
  EXPECT_EQ(dynClone->GetDataBlock(), nullptr);
  delete fixedClone;
  delete dynClone;
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(RecordTest, CreateClone_AnswersNullWhenTheClassMakesNoObjects) {
  UnmadeRec r;
  // The record has been built first, so the null answer is not due to missing data.
  r.Build(3);
  EXPECT_EQ(r.CreateClone(), nullptr);
}

TEST_F(RecordTest, CloneFrom_ItselfKeepsTheRecord) {
  doc().records.Put(kDynTag, Ids{1}, Pattern(16, 1));
  DynRec dyn;
  ASSERT_TRUE(dyn.Load(1));
  // Source and target share one buffer here. Releasing the old data before copying would destroy
  // the 16 bytes that are about to be copied.
  dyn.CloneFrom(&dyn);
  EXPECT_EQ(dyn.GetLoadedSize(), 16);
  EXPECT_EQ(0, std::memcmp(dyn.GetDataBlock(), Pattern(16, 1).data(), 16));
  FixedRec fixed;
  fixed.SetValue(5);
  fixed.CloneFrom(&fixed);
  EXPECT_EQ(fixed.GetValue(), 5);
}

TEST_F(RecordTest, ClearData_LeavesNoDataAndTheObjectLoadsAgain) {
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8, 1));
  doc().records.Put(kDynTag, Ids{1}, Pattern(8, 1));
  FixedRec fixed;
  DynRec dyn;
  for (__NCNoInciOther* r : {static_cast<__NCNoInciOther*>(&fixed), static_cast<__NCNoInciOther*>(&dyn)}) {
    SCOPED_TRACE(r->ClassName());
    ASSERT_TRUE(r->Load(1));
    r->ClearData();
    // The pointer is null for the fixed record too, although its storage lies inside the object,
    // so callers must not use the block between ClearData and the next load.
    EXPECT_EQ(r->GetDataBlock(), nullptr);
    EXPECT_EQ(r->GetLoadedSize(), 0);
    EXPECT_FALSE(r->Save());
    ASSERT_TRUE(r->Load(1));
    EXPECT_EQ(r->GetLoadedSize(), 8);
    EXPECT_EQ(r->GetDataBlock()[0], 1);
  }
  // The second load has attached the fixed record to its internal block again.
  EXPECT_EQ(fixed.GetDataBlock(), fixed.Record());
}

TEST_F(RecordTest, DynamicRecordBuiltFromScratchIsCreatedWithItsOwnSize) {
  DynRec r;
  r.Build(24, 3);
  ASSERT_TRUE(r.SaveNew());
  const auto& e = host->trace.at(0);
  EXPECT_EQ(e.size, 24);
  // The item number is known only after SaveNew, when the object has taken over the one the host
  // chose.
  EXPECT_EQ(*doc().records.Find(kDynTag, Ids{r.GetItemNo()}), Pattern(24, 3));
}

}  // namespace
