// Staves against the simulated host: the staff record, its transposition word
// and the full name behind its text block.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "host_fixture.h"
#include "ncstaff.h"
#include "nctext.h"
#include "records.h"
#include "staves.h"
#include "text_helpers.h"

namespace {

using simhost::Bytes;
using simhost::Ids;
namespace rec = simhost::rec;

// Stores staff records under their instrument number and reads names through the framework, with
// null kept apart from empty.
class StaffTest : public HostTest {
 protected:
  void PutStaffRecord(int16_t instrument, const rec::Staff& s) {
    doc().records.Put(rec::kStaffTag, Ids{static_cast<uint16_t>(instrument)}, rec::Encode(s));
  }
  // Replaces the instrument's whole record with a default one that differs only in the
  // transposition word, so repeated calls for one instrument leave nothing of the earlier word.
  void PutWord(int16_t instrument, uint16_t word) {
    rec::Staff s;
    s.transposition = word;
    PutStaffRecord(instrument, s);
  }
  // A missing string reads as "<null>", so a test that expects "" also proves that a string object
  // was returned. The caller owns that object, and the unique_ptr frees it.
  static std::string Name(NCStaff& staff) {
    std::unique_ptr<NCString> s(staff.CreateFullNameString());
    return s ? BytesOf(*s) : "<null>";
  }
  static std::string Trimmed(NCStaff& staff) {
    std::unique_ptr<NCString> s(staff.CreateTrimmedFullNameString());
    return s ? BytesOf(*s) : "<null>";
  }
  // Counts loads of raw text records since the last ClearTrace. The tests use it to tell an empty
  // name that was never looked up from one that was looked up and found empty.
  size_t RawTextLoads() {
    size_t n = 0;
    for (const simhost::TraceEntry& e : host->trace)
      n += e.callback == NotavoCallback::NX_LoadEData && e.tag == rec::kRawTextTag;
    return n;
  }
};

// ---------------------------------------------------------------------------
// The class and its record
// ---------------------------------------------------------------------------
TEST_F(StaffTest, ClassTagVersionAndSize) {
  NCStaff staff;
  EXPECT_STREQ(staff.ClassName(), "NCStaff");
  EXPECT_EQ(staff.Tag(), 0x534F4953u);
  EXPECT_EQ(staff.VellixVersion(), 0x0F000000u);
  EXPECT_EQ(staff.DataSizeLoad(), 114);
  EXPECT_EQ(staff.GetLoadedSize(), 0);
  std::unique_ptr<__NCBaseData> made(staff.CreateObject());
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->ClassName(), "NCStaff");
  EXPECT_EQ(made->GetLoadedSize(), 0);
}

TEST_F(StaffTest, LoadsByInstrumentNumberWithItsVersionAndSaveKeepsTheHostsBytes) {
  rec::Staff s;
  // In the narrow form 0x0041 has bits 6 and 0 set, which gives interval 1 and alteration 1. The
  // clone is checked against this interval at the end.
  s.transposition = 0x0041;
  s.fullNameBlock = 7;
  // Gives neighbouring bytes different values (1, 8, 15 and so on), so a byte lost or shifted on
  // the way through load, save or clone shows up in the comparison.
  for (size_t i = 0; i < s.raw.size(); ++i) s.raw[i] = static_cast<uint8_t>(i * 7 + 1);
  PutStaffRecord(12, s);
  // This has to be a copy taken before the save, since the save writes to the same record.
  const Bytes stored = *doc().records.Find(rec::kStaffTag, Ids{12});

  NCStaff staff;
  ASSERT_TRUE(staff.Load(12));
  EXPECT_EQ(staff.GetLoadedSize(), 114);
  EXPECT_EQ(staff.GetItemNo(), 12);
  EXPECT_EQ(staff.GetFullNameTextBlock(), 7);
  auto loads = host->CallsTo(NotavoCallback::NX_LoadEData);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].tag, rec::kStaffTag);
  EXPECT_EQ(loads[0].version, 0x0F000000u);
  EXPECT_EQ(loads[0].size, 114);
  EXPECT_EQ(loads[0].ids, (Ids{12, 0}));

  // The staff was not changed, so the save must write back the whole record as it came, including
  // the bytes that no accessor reads.
  ASSERT_TRUE(staff.Save());
  EXPECT_EQ(*doc().records.Find(rec::kStaffTag, Ids{12}), stored);

  std::unique_ptr<__NCBaseData> clone(staff.CreateClone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetLoadedSize(), 114);
  EXPECT_EQ(Bytes(clone->GetDataBlock(), clone->GetDataBlock() + 114), stored);
  // Equal bytes in a different buffer: the clone must not share the original's data block, or
  // changing one would change the other.
  EXPECT_NE(clone->GetDataBlock(), staff.GetDataBlock());
  EXPECT_EQ(static_cast<NCStaff*>(clone.get())->GetTransposeInterval(), 1);
}

TEST_F(StaffTest, AMissingStaffDoesNotLoadAndCannotBeSaved) {
  NCStaff staff;
  EXPECT_FALSE(staff.Load(3));
  EXPECT_EQ(staff.GetLoadedSize(), 0);
  // The failed load has already been traced. Clearing it lets the empty trace below show that Save
  // gives up on its own, without asking the host.
  host->ClearTrace();
  EXPECT_FALSE(staff.Save());
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(StaffTest, LoadFirstAndLoadNextWalkTheStavesInInstrumentOrder) {
  // The records go in out of order, so the ascending result comes from the walk and not from the
  // order of the Puts.
  for (int16_t inst : {9, 1, 5}) PutWord(inst, 0);
  NCStaff staff;
  std::vector<int> seen;
  // LoadFirst has to open the walk, and LoadNext goes on from the record the same object holds.
  // Either one answers false when there is no further staff, which ends the loop.
  for (bool ok = staff.LoadFirst(); ok; ok = staff.LoadNext()) seen.push_back(staff.GetItemNo());
  EXPECT_EQ(seen, (std::vector<int>{1, 5, 9}));
}

// ---------------------------------------------------------------------------
// Transposition
// ---------------------------------------------------------------------------
struct TranspositionCase {
  // A raw transposition word with the two signed numbers it must read as.
  uint16_t word;
  int interval;
  int alteration;
};

// Printed field by field: gtest's raw-byte printer would read the padding.
void PrintTo(const TranspositionCase& c, std::ostream* os) {
  *os << "word " << c.word << ", interval " << c.interval << ", alteration " << c.alteration;
}

class TranspositionTest : public StaffTest, public ::testing::WithParamInterface<TranspositionCase> {};

TEST_P(TranspositionTest, WordGivesIntervalAndAlteration) {
  const TranspositionCase& c = GetParam();
  // The word goes through the host's record and a real load, so the test covers its place in the
  // record as well as its decoding.
  PutWord(4, c.word);
  NCStaff staff;
  ASSERT_TRUE(staff.Load(4));
  EXPECT_EQ(staff.GetTransposeInterval(), c.interval);
  EXPECT_EQ(staff.GetTransposeAlteration(), c.alteration);
}

// Both fields are signed in either form. Narrow 0x07DF has 0x1F in each field, so 31 and 31, while
// 0x0800 sets only the interval's top bit and gives -32. Wide 0x21FE has the low byte 0xFE, which
// is -2, and the nibble 1; in 0x2F07 the nibble 0xF is -1. 0xD041 sets bits 12, 14 and 15 but not
// 13, so it is still read as narrow.
INSTANTIATE_TEST_SUITE_P(
    Words, TranspositionTest,
    ::testing::Values(TranspositionCase{0x0000, 0, 0},
                      // narrow form: 6-bit interval in bits 6-11, 6-bit alteration in bits 0-5
                      TranspositionCase{0x0041, 1, 1}, TranspositionCase{0x0FFF, -1, -1},
                      TranspositionCase{0x0020, 0, -32}, TranspositionCase{0x07DF, 31, 31},
                      TranspositionCase{0x0800, -32, 0},
                      // bits 12, 14 and 15 are not read
                      TranspositionCase{0xD041, 1, 1}, TranspositionCase{0x1000, 0, 0},
                      // wide form (bit 13): 8-bit interval, 4-bit alteration in bits 8-11
                      TranspositionCase{0x21FE, -2, 1}, TranspositionCase{0x2F07, 7, -1},
                      TranspositionCase{0x2800, 0, -8}, TranspositionCase{0x2000, 0, 0},
                      TranspositionCase{0x207F, 127, 0}, TranspositionCase{0x2080, -128, 0},
                      TranspositionCase{0xF7FF, -1, 7}),
                         PrintedCaseName());

TEST_F(StaffTest, EveryWordTheHostWritesReadsBackAsItsIntervalAndAlteration) {
  // The host's encoder and the framework's reader are written separately:
  // they must agree on every value either form holds.
  NCStaff staff;
  // The ranges cover both forms together: the wide one has the larger interval, -128 to 127, and
  // the narrow one the larger alteration, -32 to 31.
  for (int wide = 0; wide < 2; ++wide) {
    for (int interval = -128; interval <= 127; ++interval) {
      for (int alteration = -32; alteration <= 31; ++alteration) {
        uint16_t word = 0;
        bool fits = wide ? rec::EncodeWideTransposition(interval, alteration, word)
                         : rec::EncodeNarrowTransposition(interval, alteration, word);
        // A pair outside the current form has no word. Interval 100, for example, needs the wide
        // form, and alteration 20 the narrow one.
        if (!fits) continue;
        SCOPED_TRACE(::testing::Message() << "word " << word);
        PutWord(1, word);
        // One staff object is loaded again for each word, so the two getters must answer from the
        // latest record and keep nothing from the one before.
        ASSERT_TRUE(staff.Load(1));
        EXPECT_EQ(staff.GetTransposeInterval(), interval);
        EXPECT_EQ(staff.GetTransposeAlteration(), alteration);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Full name
// ---------------------------------------------------------------------------
TEST_F(StaffTest, FullNameIsTheRawTextOfTheStaffsTextBlock) {
  simhost::PutStaff(doc(), 1, 0, "Flute");
  simhost::PutStaff(doc(), 2, 0x0F7F, "^font(Arial,4096)^size(12)^nfx(0)Clarinet in B^flat()");
  NCStaff staff;
  ASSERT_TRUE(staff.Load(2));
  EXPECT_EQ(Name(staff), "^font(Arial,4096)^size(12)^nfx(0)Clarinet in B^flat()");
  // Only the font tags go; the accidental tag stays as part of the name.
  EXPECT_EQ(Trimmed(staff), "Clarinet in B^flat()");
  // The same object is loaded with the other staff, so a name kept from staff 2 would show up
  // here.
  ASSERT_TRUE(staff.Load(1));
  EXPECT_EQ(Name(staff), "Flute");
  EXPECT_EQ(Trimmed(staff), "Flute");
}

TEST_F(StaffTest, FullNameTrimsFontTagsOnlyAndKeepsALiteralCaret) {
  simhost::PutStaff(doc(), 3, 0, "^fontTxt(Times,4096)Horn ^^1^size(10) in F");
  NCStaff staff;
  ASSERT_TRUE(staff.Load(3));
  // Both font tags are dropped and the doubled caret becomes a single one, so "Horn ^^1" ends as
  // "Horn ^1" and is not taken for a tag.
  EXPECT_EQ(Trimmed(staff), "Horn ^1 in F");
}

TEST_F(StaffTest, FullNameOfAStaffWithoutATextBlockIsEmptyAndLoadsNoRawText) {
  // Raw text 0 and the raw text of another staff exist: neither may stand
  // in for a name the staff does not have.
  doc().records.Put(rec::kRawTextTag, Ids{0}, rec::EncodeRawText("Not a name"));
  simhost::PutStaff(doc(), 1, 0, "Oboe");
  rec::Staff s;
  s.fullNameBlock = 40;  // no such text block
  PutStaffRecord(2, s);

  NCStaff named;
  ASSERT_TRUE(named.Load(1));
  EXPECT_EQ(Name(named), "Oboe");
  NCStaff staff;
  ASSERT_TRUE(staff.Load(2));
  // Comes after both loads and the lookup of the first name, so the count below covers only the
  // two strings of the staff without a block.
  host->ClearTrace();
  std::unique_ptr<NCString> name(staff.CreateFullNameString());
  std::unique_ptr<NCString> trimmed(staff.CreateTrimmedFullNameString());
  ASSERT_NE(name, nullptr);
  ASSERT_NE(trimmed, nullptr);
  EXPECT_EQ(name->GetLength(), 0);
  EXPECT_EQ(trimmed->GetLength(), 0);
  EXPECT_EQ(RawTextLoads(), 0u);
}

TEST_F(StaffTest, FullNameOfATextBlockWithoutItsRawTextIsEmpty) {
  simhost::PutStaff(doc(), 5, 0, "Viola");
  // Follows the chain by hand, from the staff to its text block and on to the raw text, to find
  // the record to erase. The block itself stays, so only the last step of the lookup fails.
  uint16_t block = rec::DecodeStaff(*doc().records.Find(rec::kStaffTag, Ids{5})).fullNameBlock;
  rec::TextBlock tb = rec::DecodeTextBlock(*doc().records.Find(rec::kTextBlockTag, Ids{block}));
  doc().records.Erase(rec::kRawTextTag, Ids{static_cast<uint16_t>(tb.rawText)});
  NCStaff staff;
  ASSERT_TRUE(staff.Load(5));
  EXPECT_EQ(Name(staff), "");
  EXPECT_EQ(Trimmed(staff), "");
}

TEST_F(StaffTest, TheSimulatedHostsStaffNameAgreesWithTheFramework) {
  // The host's helper and the framework look names up separately. An empty name leaves the staff
  // with text block 0, which both must read as no name.
  simhost::PutStaff(doc(), 7, 0, "^size(14)Tuba");
  simhost::PutStaff(doc(), 8, 0, "");
  EXPECT_EQ(simhost::StaffFullName(doc(), 7), "^size(14)Tuba");
  EXPECT_EQ(simhost::StaffFullName(doc(), 8), "");
  NCStaff staff;
  ASSERT_TRUE(staff.Load(8));
  EXPECT_EQ(staff.GetFullNameTextBlock(), 0);
  EXPECT_EQ(Name(staff), "");
}

// A text block whose load fails names no raw text, also when it held another
// block's record before.
TEST_F(StaffTest, TextBlockThatFailsToLoadGivesNoTextOfThePreviousBlock) {
  doc().records.Put(rec::kRawTextTag, Ids{3}, rec::EncodeRawText("First"));
  rec::TextBlock t;
  t.rawText = 3;
  doc().records.Put(rec::kTextBlockTag, Ids{1}, rec::Encode(t));
  NCTextBlock block;
  ASSERT_TRUE(block.Load(1));
  std::unique_ptr<NCString> first(block.CreateRawTextString());
  EXPECT_EQ(BytesOf(*first), "First");
  // Only block 1 exists. After this failure the object may no longer lead to raw text 3, which is
  // still in the document and would be found if the old number were used.
  EXPECT_FALSE(block.Load(2));
  host->ClearTrace();
  std::unique_ptr<NCString> none(block.CreateRawTextString());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetLength(), 0);
  EXPECT_EQ(RawTextLoads(), 0u);
}

}  // namespace
