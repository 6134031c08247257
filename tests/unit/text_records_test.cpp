// Raw texts and text blocks against the simulated host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "nctext.h"
#include "records.h"
#include "text_helpers.h"

namespace {

using simhost::Bytes;
using simhost::Ids;
namespace rec = simhost::rec;

// Checks how raw texts and text blocks move between their objects and a simulated host's record
// store. A test seeds records through the Put helpers, loads or saves through NCRawText or
// NCTextBlock, then compares the text, the stored bytes or the host's trace of calls. A record is
// found by tag and number together, so one number can hold different texts under two tags.
// TextBlockTest builds on this fixture because a block holds just the number of its raw text, and
// both records must be seeded for its text to be found.
class RawTextTest : public HostTest {
 protected:
  // Stores the text with its terminating zero, so a record is one byte longer than its text. The
  // signed number is cast to the host's unsigned id, which would turn -1 into 0xFFFF.
  void PutRawText(int16_t number, const std::string& text, uint32_t tag = rec::kRawTextTag) {
    doc().records.Put(tag, Ids{static_cast<uint16_t>(number)}, rec::EncodeRawText(text));
  }
  // Stores the bytes exactly as given, which lets a test seed what PutRawText cannot: a text
  // without a terminator or with a zero in its middle.
  void PutBytes(int16_t number, const Bytes& bytes, uint32_t tag = rec::kRawTextTag) {
    doc().records.Put(tag, Ids{static_cast<uint16_t>(number)}, bytes);
  }
  // Gives null when no record has this tag and number, so a test asserts on the pointer before it
  // reads through it, or expects null to show that nothing was written.
  const Bytes* Stored(int16_t number, uint32_t tag = rec::kRawTextTag) {
    return doc().records.Find(tag, Ids{static_cast<uint16_t>(number)});
  }
  // Takes ownership of the string that CreateString returns. The "<null>" marker keeps a missing
  // string apart from an empty one, which reads as "".
  static std::string TextOf(NCRawText& raw) {
    std::unique_ptr<NCString> s(raw.CreateString());
    return s ? BytesOf(*s) : "<null>";
  }
};

// ---------------------------------------------------------------------------
// NCRawText: class
// ---------------------------------------------------------------------------
TEST_F(RawTextTest, TagIsTxblUnlessACustomTagIsSet) {
  NCRawText raw;
  // The bytes 74 78 62 6C are the ASCII letters t, x, b, l.
  EXPECT_EQ(raw.Tag(), 0x7478626Cu);
  raw.SetCustomTag(0x74787870u);
  EXPECT_EQ(raw.Tag(), 0x74787870u);
  EXPECT_STREQ(raw.ClassName(), "NCRawText");
  EXPECT_TRUE(raw.IsDynamicSize());
  EXPECT_EQ(raw.VellixVersion(), 0x0F000200u);
  // A raw text offers neither a new object nor a clone through the base interface and answers null
  // to both, unlike NCTextBlock below.
  EXPECT_EQ(raw.CreateObject(), nullptr);
  EXPECT_EQ(raw.CreateClone(), nullptr);
}

TEST_F(RawTextTest, NewRawTextGivesAnEmptyString) {
  NCRawText raw;
  std::unique_ptr<NCString> s(raw.CreateString());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetLength(), 0);
  // Creating the object and reading its text must work without the host, since nothing has been
  // loaded yet.
  EXPECT_TRUE(host->trace.empty());
}

// ---------------------------------------------------------------------------
// NCRawText: loading
// ---------------------------------------------------------------------------
TEST_F(RawTextTest, LoadAsksTheSizeThenLoadsThatManyBytes) {
  PutRawText(4, "^font(Arial,4096)Flute");
  NCRawText raw;
  ASSERT_TRUE(raw.Load(4));
  // 22 characters and the terminator make 23.
  EXPECT_EQ(raw.GetLoadedSize(), 23);
  EXPECT_EQ(raw.GetFirstID(), 4);
  EXPECT_EQ(raw.GetSecondID(), 0);
  EXPECT_EQ(TextOf(raw), "^font(Arial,4096)Flute");

  auto loads = host->CallsTo(NotavoCallback::NX_LoadEData);
  // At least one size query and one real load are needed: the loop below leaves out the last
  // entry, and back() needs a list that is not empty.
  ASSERT_GE(loads.size(), 2u);
  for (size_t i = 0; i + 1 < loads.size(); ++i) {  // size queries: no data, size 0
    EXPECT_TRUE(loads[i].nullData);
    EXPECT_EQ(loads[i].size, 0);
    EXPECT_EQ(loads[i].sizeAfter, 23);
  }
  const simhost::TraceEntry& load = loads.back();
  EXPECT_FALSE(load.nullData);
  EXPECT_EQ(load.size, 23);
  EXPECT_EQ(load.tag, 0x7478626Cu);
  EXPECT_EQ(load.ids.id1, 4);
  EXPECT_EQ(load.version, 0x0F000200u);
}

TEST_F(RawTextTest, LoadOfAMissingRawTextFailsAndLeavesNoText) {
  PutRawText(1, "Oboe");
  NCRawText raw;
  // A load that succeeds comes first, so that the failing one has an old text it could wrongly
  // leave behind.
  ASSERT_TRUE(raw.Load(1));
  EXPECT_FALSE(raw.Load(2));
  EXPECT_EQ(raw.GetLoadedSize(), 0);
  // The number of the failed request stays in the object even though its data is gone, so
  // GetFirstID does not show whether a load worked.
  EXPECT_EQ(raw.GetFirstID(), 2);
  EXPECT_EQ(TextOf(raw), "");
  EXPECT_FALSE(raw.Save());
}

TEST_F(RawTextTest, CustomTagSelectsTheExpressionTexts) {
  PutRawText(3, "block text");
  // Both records have number 3, so the tag alone decides which text comes back.
  PutRawText(3, "expression text", rec::kExpressionRawTextTag);
  NCRawText raw;
  raw.SetCustomTag(NCRawText::kExpressionTag);
  ASSERT_TRUE(raw.Load(3));
  EXPECT_EQ(TextOf(raw), "expression text");
  // The loop covers the size queries as well as the load, as a size taken under the other tag
  // would not fit this text.
  for (const auto& e : host->CallsTo(NotavoCallback::NX_LoadEData)) EXPECT_EQ(e.tag, 0x74787870u);
}

TEST_F(RawTextTest, CreateStringReadsUpToTheFirstZeroByteAndWidensHighBytes) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<int16_t> units;
  };
  // Bytes are widened as signed values: 0xE9 is -23 and becomes 0xFFE9, not 0x00E9. The units are
  // compared rather than BytesOf, whose mask with 0xFF would hide the difference.
  const Case cases[] = {
      {"terminated", {'a', 'b', 0}, {'a', 'b'}},
      {"zero inside", {'a', 0, 'b', 0}, {'a'}},
      {"only a zero", {0}, {}},
      {"high bytes", {0xE9, 't', 0xE9, 0}, {static_cast<int16_t>(0xFFE9), 't', static_cast<int16_t>(0xFFE9)}},
      // A raw text without a zero byte is read to its loaded size, no further.
      {"no zero byte", {'x', 'y', 'z'}, {'x', 'y', 'z'}},
      {"no zero byte, one byte", {'q'}, {'q'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutBytes(9, c.bytes);
    NCRawText raw;
    ASSERT_TRUE(raw.Load(9));
    // The loaded size counts the whole record, also what follows the first zero: "zero inside"
    // loads 4 bytes but gives a string of one unit.
    EXPECT_EQ(raw.GetLoadedSize(), static_cast<int32_t>(c.bytes.size()));
    std::unique_ptr<NCString> s(raw.CreateString());
    EXPECT_EQ(UnitsOf(*s), c.units);
  }
}

TEST_F(RawTextTest, UnterminatedTextOfAnyLengthIsBoundedByTheLoadedSize) {
  for (size_t n : {9u, 10u, 11u, 499u, 500u, 4096u, 70000u}) {
    SCOPED_TRACE(n);
    PutBytes(2, Bytes(n, 'r'));
    NCRawText raw;
    ASSERT_TRUE(raw.Load(2));
    std::unique_ptr<NCString> s(raw.CreateString());
    EXPECT_EQ(s->GetLength(), static_cast<int32_t>(n));
    // The capacity is the next multiple of ten above the length, so there is room for at least one
    // more unit: 9 gives 10, 10 gives 20, 499 gives 500 and 500 gives 510.
    EXPECT_EQ(s->GetCapacity(), static_cast<int32_t>(10 * ((n + 10) / 10)));
  }
}

// A host that reports more bytes than it delivered: the object keeps no more
// than its buffer holds, and the text is read no further.
TEST_F(RawTextTest, HostReportingMoreBytesThanItHoldsCannotWidenTheText) {
  host->overreportBytes = 64;
  // The record has no terminator, so the loaded size is all that stops the reading.
  PutBytes(5, Bytes{'a', 'b', 'c'});
  NCRawText raw;
  ASSERT_TRUE(raw.Load(5));
  EXPECT_EQ(raw.GetLoadedSize(), 3);
  EXPECT_EQ(TextOf(raw), "abc");
}

TEST_F(RawTextTest, ReloadingReplacesTheText) {
  // A long text, a short one and the long one again make the loaded data shrink and then grow.
  // Leftover L's after the "s", or a block still sized for 2 bytes, would show here.
  PutRawText(1, std::string(40, 'L'));
  PutRawText(2, "s");
  NCRawText raw;
  ASSERT_TRUE(raw.Load(1));
  ASSERT_TRUE(raw.Load(2));
  EXPECT_EQ(raw.GetLoadedSize(), 2);
  EXPECT_EQ(TextOf(raw), "s");
  ASSERT_TRUE(raw.Load(1));
  EXPECT_EQ(TextOf(raw), std::string(40, 'L'));
}

TEST_F(RawTextTest, LoadFirstStartsBeforeNumberOneAndLoadNextWalksOn) {
  PutRawText(3, "three");
  PutRawText(5, "five");
  // Number 1 exists under the other tag, so the walk must skip it and begin at 3.
  PutRawText(1, "expression", rec::kExpressionRawTextTag);
  NCRawText raw;
  // A start of 9 lies beyond both texts. LoadFirst finds number 3 only if it drops this position
  // and asks for what follows 0, as the trace confirms below.
  raw.SetFirstID(9);
  ASSERT_TRUE(raw.LoadFirst());
  EXPECT_EQ(raw.GetFirstID(), 3);
  EXPECT_EQ(TextOf(raw), "three");
  auto nexts = host->CallsTo(NotavoCallback::NX_NextEData);
  ASSERT_EQ(nexts.size(), 1u);
  EXPECT_EQ(nexts[0].ids.id1, 0);
  ASSERT_TRUE(raw.LoadNext());
  EXPECT_EQ(TextOf(raw), "five");
  EXPECT_FALSE(raw.LoadNext());
  EXPECT_EQ(TextOf(raw), "five");  // unchanged when there is no next
}

// ---------------------------------------------------------------------------
// NCRawText: setting and saving
// ---------------------------------------------------------------------------
TEST_F(RawTextTest, SetTextMakesTheEightBitFormAndItsTerminator) {
  NCRawText raw;
  auto text = MakeString("Caf\xE9");
  raw.SetText(text.get());
  ASSERT_EQ(raw.GetLoadedSize(), 5);
  EXPECT_EQ(Bytes(raw.GetDataBlock(), raw.GetDataBlock() + 5), (Bytes{'C', 'a', 'f', 0xE9, 0}));
  EXPECT_EQ(TextOf(raw), "Caf\xE9");

  NCString empty;
  raw.SetText(&empty);
  ASSERT_EQ(raw.GetLoadedSize(), 1);
  EXPECT_EQ(raw.GetDataBlock()[0], 0);
}

TEST_F(RawTextTest, SaveNewOfEmptyTextCreatesAOneByteRecord) {
  PutRawText(1, "existing");
  NCRawText raw;
  NCString empty;
  raw.SetText(&empty);
  ASSERT_TRUE(raw.SaveNew());
  // The request goes out with number 0xFFFF, and the object then takes the number the new record
  // got: 2, as 1 is taken.
  EXPECT_EQ(raw.GetFirstID(), 2);
  auto creates = host->CallsTo(NotavoCallback::NX_CreateEData);
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].ids.id1, 0xFFFF);
  EXPECT_EQ(creates[0].ids.id2, 0);
  EXPECT_EQ(creates[0].size, 1);
  ASSERT_NE(Stored(2), nullptr);
  EXPECT_EQ(*Stored(2), Bytes{0});
}

TEST_F(RawTextTest, SaveNewCreatesTheTextUnderTheCurrentTag) {
  NCRawText raw;
  raw.SetCustomTag(NCRawText::kExpressionTag);
  auto text = MakeString("^fontTxt(Arial,4096)dolce");
  raw.SetText(text.get());
  ASSERT_TRUE(raw.SaveNew());
  int16_t number = static_cast<int16_t>(raw.GetFirstID());
  const Bytes* stored = Stored(number, rec::kExpressionRawTextTag);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(rec::DecodeRawText(*stored), "^fontTxt(Arial,4096)dolce");
  // 25 characters and the terminator.
  EXPECT_EQ(stored->size(), 26u);
  EXPECT_EQ(Stored(number), nullptr);

  // The object now names the new record: a later SaveAs writes there.
  auto changed = MakeString("dolce");
  raw.SetText(changed.get());
  ASSERT_TRUE(raw.SaveAs(number));
  EXPECT_EQ(*Stored(number, rec::kExpressionRawTextTag), rec::EncodeRawText("dolce"));
}

TEST_F(RawTextTest, SaveNewWithNothingSetFailsWithoutAHostCall) {
  NCRawText raw;
  EXPECT_FALSE(raw.SaveNew());
  EXPECT_FALSE(raw.Load(7));
  // The failed load above did call the host, so the trace is cleared before the two saves that
  // must not.
  host->ClearTrace();
  EXPECT_FALSE(raw.SaveNew());
  EXPECT_FALSE(raw.SaveAs(7));
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(RawTextTest, SaveNewRefusedByTheHostFails) {
  host->refuseWrites.insert(rec::kRawTextTag);
  NCRawText raw;
  auto text = MakeString("x");
  raw.SetText(text.get());
  EXPECT_FALSE(raw.SaveNew());
  EXPECT_EQ(doc().records.Count(rec::kRawTextTag), 0u);
}

TEST_F(RawTextTest, SaveAsWritesTheBlockUnderTheNumber) {
  PutRawText(6, "old");
  NCRawText raw;
  auto text = MakeString("new text");
  raw.SetText(text.get());
  ASSERT_TRUE(raw.SaveAs(6));
  EXPECT_EQ(raw.GetFirstID(), 6);
  EXPECT_EQ(*Stored(6), rec::EncodeRawText("new text"));
  EXPECT_FALSE(raw.SaveAs(8));  // the host has no raw text 8 to write
  // SaveAs sets the number before it knows the outcome, so after a failure the object names record
  // 8, which does not exist.
  EXPECT_EQ(raw.GetFirstID(), 8);
}

// ---------------------------------------------------------------------------
// NCTextBlock
// ---------------------------------------------------------------------------
class TextBlockTest : public RawTextTest {
 protected:
  void PutBlock(int16_t number, const rec::TextBlock& block) {
    doc().records.Put(rec::kTextBlockTag, Ids{static_cast<uint16_t>(number)}, rec::Encode(block));
  }
  // Copies kRecordSize bytes without looking at the loaded size, so the block must hold a full
  // record.
  static Bytes RecordOf(const NCTextBlock& block) {
    return Bytes(block.GetDataBlock(), block.GetDataBlock() + NCTextBlock::kRecordSize);
  }
};

TEST_F(TextBlockTest, NewTextBlockHoldsTheDefaultRecord) {
  // The numbers are little-endian: bytes 14 and 15, 0x08 and 0x1A, read back as the flags 0x1A08.
  Bytes expected(26, 0);
  expected[8] = 100;
  expected[14] = 0x08;
  expected[15] = 0x1A;
  NCTextBlock block;
  EXPECT_EQ(block.GetLoadedSize(), 26);
  ASSERT_NE(block.GetDataBlock(), nullptr);
  EXPECT_EQ(RecordOf(block), expected);
  EXPECT_EQ(block.GetTextBlockFlags(), 0x1A08);
  EXPECT_EQ(block.Tag(), 0x534F5458u);
  EXPECT_STREQ(block.ClassName(), "NCTextBlock");

  std::unique_ptr<__NCBaseData> made(block.CreateObject());
  auto* other = dynamic_cast<NCTextBlock*>(made.get());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetLoadedSize(), 26);
  EXPECT_EQ(RecordOf(*other), expected);
}

TEST_F(TextBlockTest, NewTextBlockCanBeCreatedInTheHostAtOnce) {
  NCTextBlock block;
  block.SetTextKind(NCTextBlock::kExpressionTextKind);
  block.SetRawTextNumber(12);
  ASSERT_TRUE(block.SaveNew());
  const Bytes* stored = doc().records.Find(rec::kTextBlockTag, Ids{block.GetItemNo()});
  ASSERT_NE(stored, nullptr);
  rec::TextBlock t = rec::DecodeTextBlock(*stored);
  EXPECT_EQ(t.rawText, 12);
  EXPECT_EQ(t.field8, 100);
  EXPECT_EQ(t.flags, 0x1A08);
  EXPECT_EQ(t.textKind, 0x7870);
}

TEST_F(TextBlockTest, LoadedFieldsAreReadAndOtherBytesCarried) {
  rec::TextBlock t;
  // Neighbouring bytes get different values, 0xA0, 0xA1 and so on, so that a byte the object
  // drops, clears or moves on its way through Load and Save shows in the comparison.
  for (size_t i = 0; i < t.raw.size(); ++i) t.raw[i] = static_cast<uint8_t>(0xA0 + i);
  t.rawText = -2;
  t.field8 = 7;
  t.flags = 0x0042;
  t.textKind = 0x7870;
  PutBlock(3, t);
  NCTextBlock block;
  ASSERT_TRUE(block.Load(3));
  EXPECT_EQ(block.GetRawTextNumber(), -2);
  EXPECT_EQ(block.GetTextBlockFlags(), 0x0042);
  EXPECT_EQ(block.GetTextKind(), 0x7870);
  block.SetRawTextNumber(9);
  ASSERT_TRUE(block.Save());
  Bytes expected = rec::Encode(t);
  // Only the two bytes of the raw text number may change: -2 was stored as FE FF, and 9 becomes 09
  // 00.
  expected[0] = 9;
  expected[1] = 0;
  EXPECT_EQ(*doc().records.Find(rec::kTextBlockTag, Ids{3}), expected);

  std::unique_ptr<__NCBaseData> clone(block.CreateClone());
  EXPECT_EQ(RecordOf(*static_cast<NCTextBlock*>(clone.get())), expected);
  EXPECT_EQ(clone->GetFirstID(), 3);
}

TEST_F(TextBlockTest, CreateRawTextStringGivesTheTextOfTheBlocksRawText) {
  PutRawText(5, "^fontTxt(Arial,4096)Clarinet in B^flat()");
  // The same number under the expression tag is a decoy: this block's text must come from the raw
  // text tag.
  PutRawText(5, "not this one", rec::kExpressionRawTextTag);
  rec::TextBlock t;
  t.rawText = 5;
  PutBlock(2, t);
  NCTextBlock block;
  ASSERT_TRUE(block.Load(2));
  std::unique_ptr<NCString> s(block.CreateRawTextString());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(BytesOf(*s), "^fontTxt(Arial,4096)Clarinet in B^flat()");
}

TEST_F(TextBlockTest, CreateRawTextStringOfAMissingRawTextIsEmptyNotNull) {
  rec::TextBlock t;
  t.rawText = 44;
  PutBlock(2, t);
  NCTextBlock block;
  ASSERT_TRUE(block.Load(2));
  std::unique_ptr<NCString> s(block.CreateRawTextString());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetLength(), 0);

  NCTextBlock fresh;  // not loaded: raw text 0, which does not exist
  std::unique_ptr<NCString> none(fresh.CreateRawTextString());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetLength(), 0);
}

}  // namespace
