// Text expression definitions and categories against the simulated host:
// their texts through text blocks and raw texts, new text blocks, categories,
// descriptions and rehearsal marks, and definitions that hold no record.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "expression_records.h"
#include "host_fixture.h"
#include "ncexpressiondef.h"
#include "records.h"
#include "staves.h"
#include "text_helpers.h"

namespace {

using simhost::Bytes;
using simhost::Ids;
namespace rec = simhost::rec;

// The fixture writes records straight into the simulated document and then works on them through
// NCTextExpressionDef, so a test can compare what the object holds in memory with what the host
// has stored. A definition names a text block, the block names a raw text, and the helpers fill
// that chain or leave a link of it out.
class ExpressionDefTest : public HostTest {
 protected:
  // Definition `number` showing `text` through text block `block` and raw
  // text `raw`, with some of the host's own bytes set.
  void AddDefinition(uint16_t number, const std::string& text, uint16_t block, int16_t raw,
                     int16_t style = 0, const std::string& description = "") {
    rec::TextExpressionDef d;
    d.textBlock = block;
    d.rehearsalStyle = style;
    d.description = description;
    // These two bytes have no named field here. The SaveNewTextBlock test reads them back after a
    // Save to show that the definition's other bytes survive it.
    d.raw[5] = 0x5A;
    d.raw[9] = 0xC3;
    PutDefinition(number, d);
    AddTextBlock(block, raw);
    // The block holds the raw text number as a signed 16-bit value, while the record key is
    // unsigned, hence the cast.
    doc().records.Put(rec::kExpressionRawTextTag, Ids{static_cast<uint16_t>(raw)}, rec::EncodeRawText(text));
  }
  // Adds the block alone. The raw text it names is not created, which lets a test leave that link
  // dangling, as with block 6 and raw text 12.
  void AddTextBlock(uint16_t block, int16_t raw) {
    rec::TextBlock b;
    b.rawText = raw;
    b.textKind = rec::kExpressionTextKind;
    doc().records.Put(rec::kTextBlockTag, Ids{block}, rec::Encode(b));
  }
  void PutDefinition(uint16_t number, const rec::TextExpressionDef& d) {
    doc().records.Put(rec::kTextExpressionDefTag, Ids{number}, rec::Encode(d));
  }
  // Reads the host's bytes, not the object's, so a test can tell an edit made in memory from one
  // that was saved.
  const Bytes* StoredDefinition(uint16_t number) {
    return doc().records.Find(rec::kTextExpressionDefTag, Ids{number});
  }
  // CreateTextString hands its string to the caller, who must delete it. A null result is turned
  // into a visible marker so that it cannot pass for an empty text.
  static std::string TextOf(NCTextExpressionDef& def) {
    std::unique_ptr<NCString> s(def.CreateTextString());
    return s ? BytesOf(*s) : "<null>";
  }
  // The string starts with a marker text: a result of "" therefore proves that GetDescription
  // wrote an empty text and did not merely leave its argument alone.
  static std::string DescriptionOf(const NCTextExpressionDef& def) {
    NCString s;
    s.SetCString("<unchanged>");
    def.GetDescription(&s);
    return BytesOf(s);
  }
  // Counts attempts since the trace was last cleared, refused ones included, so a test that has
  // already caused creates must call ClearTrace first.
  size_t Creates() { return host->CountCalls(NotavoCallback::NX_CreateEData); }
};

// ---------------------------------------------------------------------------
// The class and a new definition
// ---------------------------------------------------------------------------
TEST_F(ExpressionDefTest, NewDefinitionHoldsThirtySixZeroBytes) {
  NCTextExpressionDef def;
  EXPECT_STREQ(def.ClassName(), "NCTextExpressionDef");
  EXPECT_EQ(def.Tag(), 0x534F4454u);
  EXPECT_EQ(def.VellixVersion(), 0x0F000000u);
  EXPECT_TRUE(def.IsDynamicSize());
  // 34 bytes of fields and two zero bytes after them, the same size SetDescription gives a record
  // with an empty text.
  ASSERT_EQ(def.GetLoadedSize(), 36);
  EXPECT_EQ(Bytes(def.GetDataBlock(), def.GetDataBlock() + 36), Bytes(36, 0));
  EXPECT_EQ(DescriptionOf(def), "");
  NCString mark;
  EXPECT_FALSE(def.MakeRehearsalMark(1, &mark));  // style 0
  // The caller owns the object CreateObject returns. It comes with its own 36 bytes, ready for use
  // without a load.
  std::unique_ptr<__NCBaseData> made(def.CreateObject());
  EXPECT_EQ(made->GetLoadedSize(), 36);
  EXPECT_STREQ(made->ClassName(), "NCTextExpressionDef");
  // Constructing, reading and making a second object must all work without a single host callback.
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(ExpressionDefTest, NewDefinitionCanBeCreatedInTheHostAtOnce) {
  // Number 1 is taken first, so that the number the host gives the new definition, 2, differs from
  // a default or a first number.
  PutDefinition(1, rec::TextExpressionDef{});
  NCTextExpressionDef def;
  // No load comes before this: the zero bytes from the constructor are already a complete record
  // to create.
  ASSERT_TRUE(def.SaveNew());
  EXPECT_EQ(def.GetItemNo(), 2);
  const Bytes* stored = StoredDefinition(2);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, Bytes(36, 0));
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_CreateEData).back().version, 0x0F000000u);
}

// ---------------------------------------------------------------------------
// Loading and the expression's text
// ---------------------------------------------------------------------------
TEST_F(ExpressionDefTest, LoadAsksTheSizeWithTheDefinitionsVersionAndGivesTheText) {
  AddDefinition(3, "^fontTxt(Times,4096)Allegro", 7, 4, 0, "fast");
  NCTextExpressionDef def;
  ASSERT_TRUE(def.Load(3));
  // The fields take 34 bytes, and "fast" takes four letters and its zero byte: 39 in all.
  EXPECT_EQ(def.GetLoadedSize(), 34 + 5);
  // Size queries go through the same callback as the load itself, so this loop covers both kinds
  // of call.
  for (const auto& e : host->CallsTo(NotavoCallback::NX_LoadEData)) {
    EXPECT_EQ(e.tag, 0x534F4454u);
    EXPECT_EQ(e.version, 0x0F000000u);
  }
  EXPECT_EQ(def.GetTextBlockNumber(), 7);
  EXPECT_EQ(DescriptionOf(def), "fast");
  // Drops the calls made by Load, so that the tags gathered below come from fetching the text
  // alone.
  host->ClearTrace();
  EXPECT_EQ(TextOf(def), "^fontTxt(Times,4096)Allegro");
  // The text block, then the raw text of expressions ("txxp").
  std::vector<uint32_t> tags;
  for (const auto& e : host->CallsTo(NotavoCallback::NX_LoadEData)) tags.push_back(e.tag);
  // Only the ends of the list are compared, because a record may take more than one call when its
  // size is asked first.
  EXPECT_EQ(tags.front(), rec::kTextBlockTag);
  EXPECT_EQ(tags.back(), rec::kExpressionRawTextTag);
}

// A text block that does not load names no raw text: the text is empty,
// never the text of raw text 0 or of another block.
TEST_F(ExpressionDefTest, TextBlockThatDoesNotLoadGivesEmptyText) {
  // Both raw texts are decoys. Number 0 is what a zeroed block would name, and 5 is what the
  // single byte of block 4 would give if it were read as a whole number.
  doc().records.Put(rec::kExpressionRawTextTag, Ids{0}, rec::EncodeRawText("raw text 0"));
  doc().records.Put(rec::kExpressionRawTextTag, Ids{5}, rec::EncodeRawText("raw text 5"));
  rec::TextExpressionDef d;
  d.textBlock = 9;  // no such block
  PutDefinition(1, d);
  // A text block record of one byte: its raw text number is not all there.
  doc().records.Put(rec::kTextBlockTag, Ids{4}, Bytes{5});
  d.textBlock = 4;
  PutDefinition(2, d);
  // A block whose raw text is missing.
  AddTextBlock(6, 12);
  d.textBlock = 6;
  PutDefinition(3, d);

  for (uint16_t number : {1, 2, 3}) {
    SCOPED_TRACE(number);
    NCTextExpressionDef def;
    // The definition itself loads in all three cases; what fails lies further along the chain, at
    // the block or at its raw text.
    ASSERT_TRUE(def.Load(number));
    std::unique_ptr<NCString> text(def.CreateTextString());
    // A missing text must still yield a string object, since callers take ownership of the result
    // and read it.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLength(), 0);
  }
}

TEST_F(ExpressionDefTest, DescriptionStopsAtItsZeroByteOrAtTheLoadedSize) {
  struct Case {
    const char* what;
    std::string tail;
    std::string description;
  };
  // The lengths are passed explicitly because the std::string constructor for C strings would stop
  // at the first zero byte and lose the ones these cases are about.
  const Case cases[] = {
      {"terminated", std::string("Andante\0", 8), "Andante"},
      {"zero inside", std::string("And\0ante\0", 9), "And"},
      {"no zero byte", "Presto", "Presto"},
      {"nothing after the fields", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fields are filled with a nonzero value, so a description read from too early an offset
    // would show stray characters.
    Bytes b(34, 0x11);
    b.insert(b.end(), c.tail.begin(), c.tail.end());
    doc().records.Put(rec::kTextExpressionDefTag, Ids{1}, b);
    NCTextExpressionDef def;
    ASSERT_TRUE(def.Load(1));
    EXPECT_EQ(DescriptionOf(def), c.description);
  }
}

// A host whose second size query answers more than the first: the load asks
// for no more than the block that was allocated.
TEST_F(ExpressionDefTest, LoadNeverAsksForMoreThanTheAllocatedBlock) {
  rec::TextExpressionDef d;
  // 34 bytes of fields, 60 letters and a zero byte make the 95 bytes asserted below.
  d.description = std::string(60, 'd');
  PutDefinition(1, d);
  // The record holds 95 bytes: the first query answers 40, the second 4000.
  ASSERT_EQ(StoredDefinition(1)->size(), 95u);
  // The extra is added to the record's true size and the growth to each later answer: 95 - 55 = 40
  // first, then 40 + 3960 = 4000.
  host->sizeQueryExtra = 40 - 95;
  host->sizeQueryGrowth = 4000 - 40;
  NCTextExpressionDef def;
  ASSERT_TRUE(def.Load(1));
  EXPECT_EQ(def.GetLoadedSize(), 40);
  const auto loads = host->CallsTo(NotavoCallback::NX_LoadEData);
  // The size queries are in this list too, marked by nullData. The last entry is the load that
  // passed a buffer, and its size must be that of the 40-byte allocation.
  ASSERT_FALSE(loads.empty());
  EXPECT_FALSE(loads.back().nullData);
  EXPECT_EQ(loads.back().size, 40);
  // Of the 40 bytes, 34 are fields, which leaves six letters and no zero byte. The description has
  // to end at the loaded size.
  EXPECT_EQ(DescriptionOf(def), std::string(6, 'd'));
}

// ---------------------------------------------------------------------------
// Definitions that hold no record, or a short one
// ---------------------------------------------------------------------------
struct NoRecordCase {
  const char* what;
  // An empty optional means that record 1 does not exist, which is a different case from a record
  // that exists with no bytes.
  std::optional<Bytes> stored;           // the host's record 1, if any
  // The host's size queries: the first answers this many bytes more than
  // the record holds, each later one `growth` more than the one before.
  int32_t extra = 0;
  int32_t growth = 0;
};

// gtest finds this overload by argument-dependent lookup and prints the text in place of the raw
// bytes of the struct.
void PrintTo(const NoRecordCase& c, std::ostream* os) { *os << c.what; }

class DefinitionWithoutRecordTest : public ExpressionDefTest,
                                    public ::testing::WithParamInterface<NoRecordCase> {};

// Runs through the operations of a definition whose load gave no bytes. Reads must come out empty,
// changes must be refused or have no effect, and nothing may reach the host.
TEST_P(DefinitionWithoutRecordTest, IsSafeToUseAndCreatesNothing) {
  const NoRecordCase& c = GetParam();
  if (c.stored) doc().records.Put(rec::kTextExpressionDefTag, Ids{1}, *c.stored);
  host->sizeQueryExtra = c.extra;
  host->sizeQueryGrowth = c.growth;
  // Text and raw text 0 exist: a definition without a record must not show them.
  doc().records.Put(rec::kExpressionRawTextTag, Ids{0}, rec::EncodeRawText("raw text 0"));
  // Block 0 leads to raw text 0. A missing text block number that was read as zero would therefore
  // show a real text and fail the test.
  AddTextBlock(0, 0);
  // A valid category is stored, so that the refusal below can be due only to the definition.
  rec::Category cat;
  cat.number = 2;
  doc().records.Put(rec::kCategoryTag, Ids{2}, rec::Encode(cat));

  NCTextExpressionDef def;
  def.Load(1);
  // The result of Load is not checked; a loaded size of 0 is the state all the cases must share,
  // and the checks that follow depend on it.
  EXPECT_EQ(def.GetLoadedSize(), 0);
  EXPECT_EQ(TextOf(def), "");
  EXPECT_EQ(DescriptionOf(def), "");
  NCCategoryDef category;
  ASSERT_TRUE(category.Load(2));
  EXPECT_FALSE(def.AssignToCategory(&category));
  NCString mark;
  mark.SetCString("kept");
  EXPECT_FALSE(def.MakeRehearsalMark(3, &mark));
  EXPECT_EQ(BytesOf(mark), "kept");
  auto text = MakeString("Largo");
  // From here to the end of the test the trace must stay empty, which covers SaveNewTextBlock,
  // SetDescription and Save together.
  host->ClearTrace();
  EXPECT_FALSE(def.SaveNewTextBlock(text.get()));
  EXPECT_EQ(Creates(), 0u);
  // With no fields to keep, SetDescription must not build a record out of the text alone.
  def.SetDescription(text.get());
  EXPECT_EQ(def.GetLoadedSize(), 0);
  EXPECT_EQ(DescriptionOf(def), "");
  EXPECT_FALSE(def.Save());
  EXPECT_TRUE(host->trace.empty());
}

// The stored record has 40 bytes where a size query is altered: an extra of -40 makes the answer
// 0, -45 makes it -5, and a growth of 40 after a first 0 makes the second answer 40.
INSTANTIATE_TEST_SUITE_P(
    Hosts, DefinitionWithoutRecordTest,
    ::testing::Values(NoRecordCase{"no such definition", std::nullopt},
                      NoRecordCase{"a record of no bytes", Bytes{}},
                      NoRecordCase{"size query answers 0", Bytes(40, 1), -40},
                      NoRecordCase{"size query answers -5", Bytes(40, 1), -45},
                      // No block was made for the load: the second answer
                      // must not pass for loaded bytes.
                      NoRecordCase{"first size query 0, then 40", Bytes(40, 1), -40, 40}),
                         PrintedCaseName());

// A record shorter than the 34 bytes of fields: an operation whose field
// lies past the loaded size behaves as for a definition without a record.
TEST_F(ExpressionDefTest, ShortRecordAnswersOnlyForTheFieldsItHolds) {
  rec::TextExpressionDef full;
  full.textBlock = 8;
  full.rehearsalStyle = 1;
  // The record is encoded whole and cut to size for each case, so whatever bytes are present hold
  // valid values.
  Bytes b = rec::Encode(full);
  AddTextBlock(8, 2);
  doc().records.Put(rec::kExpressionRawTextTag, Ids{2}, rec::EncodeRawText("Vivace"));
  // Text block 0 exists: a record too short for its text block number must
  // not show it.
  AddTextBlock(0, 0);
  doc().records.Put(rec::kExpressionRawTextTag, Ids{0}, rec::EncodeRawText("block 0"));
  rec::Category cat;
  cat.number = 3;
  doc().records.Put(rec::kCategoryTag, Ids{3}, rec::Encode(cat));
  NCCategoryDef category;
  ASSERT_TRUE(category.Load(3));

  // The flags follow from the offsets: the text block number fills bytes 0 and 1, the rehearsal
  // style bytes 2 and 3. So the text needs a size of 2 and the mark a size of 4.
  struct Case {
    size_t size;
    bool text, mark;
  };
  for (Case c : {Case{1, false, false}, Case{2, true, false}, Case{3, true, false}, Case{4, true, true},
                 Case{33, true, true}}) {
    SCOPED_TRACE(c.size);
    doc().records.Put(rec::kTextExpressionDefTag, Ids{1}, Bytes(b.begin(), b.begin() + static_cast<long>(c.size)));
    NCTextExpressionDef def;
    ASSERT_TRUE(def.Load(1));
    ASSERT_EQ(def.GetLoadedSize(), static_cast<int32_t>(c.size));
    EXPECT_EQ(TextOf(def), c.text ? "Vivace" : "");
    NCString mark;
    EXPECT_EQ(def.MakeRehearsalMark(2, &mark), c.mark);
    // One of the six category values goes to offset 32 and takes two bytes. A record of 33 bytes
    // holds half of it, so even the longest case is refused.
    EXPECT_FALSE(def.AssignToCategory(&category));
    EXPECT_EQ(DescriptionOf(def), "");
    // Keeps a copy of the short block, as SetDescription must neither lengthen it nor change a
    // byte of it.
    Bytes before(def.GetDataBlock(), def.GetDataBlock() + c.size);
    auto text = MakeString("Lento");
    def.SetDescription(text.get());
    EXPECT_EQ(def.GetLoadedSize(), static_cast<int32_t>(c.size));
    EXPECT_EQ(Bytes(def.GetDataBlock(), def.GetDataBlock() + c.size), before);
    host->ClearTrace();
    // Checked just for the one-byte record, which has no room for the number of a new block. The
    // refusal has to come before any create, or the new records would be left without a definition
    // naming them.
    if (!c.text) {
      EXPECT_FALSE(def.SaveNewTextBlock(text.get()));
      EXPECT_EQ(Creates(), 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// New text blocks
// ---------------------------------------------------------------------------
TEST_F(ExpressionDefTest, SaveNewTextBlockMakesARawTextAndABlockAndLinksTheDefinition) {
  // Block 3 and raw text 6 have different numbers, so the new ones, 4 and 7, cannot be mistaken
  // for each other.
  AddDefinition(1, "Moderato", 3, 6);
  NCTextExpressionDef def;
  ASSERT_TRUE(def.Load(1));
  auto text = MakeString("^fontTxt(Arial,4096)a tempo");
  ASSERT_TRUE(def.SaveNewTextBlock(text.get()));

  // The raw text has to be created first, because the block stores its number and that number is
  // known only once the host has answered.
  const auto creates = host->CallsTo(NotavoCallback::NX_CreateEData);
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[0].tag, rec::kExpressionRawTextTag);
  EXPECT_EQ(creates[0].ids.id1, 0xFFFF);
  EXPECT_EQ(creates[1].tag, rec::kTextBlockTag);
  // The create is sent with 0xFFFF as its number, and the host's choice is read from the ids as
  // they stand after the call.
  const uint16_t rawNumber = creates[0].idsAfter.id1;
  const uint16_t blockNumber = creates[1].idsAfter.id1;
  EXPECT_EQ(rawNumber, 7);
  EXPECT_EQ(blockNumber, 4);
  rec::TextBlock block = rec::DecodeTextBlock(*doc().records.Find(rec::kTextBlockTag, Ids{blockNumber}));
  EXPECT_EQ(block.rawText, rawNumber);
  EXPECT_EQ(block.textKind, 0x7870);
  EXPECT_EQ(block.flags, 0x1A08);
  EXPECT_EQ(rec::DecodeRawText(*doc().records.Find(rec::kExpressionRawTextTag, Ids{rawNumber})),
            "^fontTxt(Arial,4096)a tempo");

  // The link is made in the object's memory, so the new text can be read at once, before any Save.
  EXPECT_EQ(def.GetTextBlockNumber(), blockNumber);
  EXPECT_EQ(TextOf(def), "^fontTxt(Arial,4096)a tempo");
  // Nothing saved the definition: the host still names the old block.
  EXPECT_EQ(rec::DecodeTextExpressionDef(*StoredDefinition(1)).textBlock, 3);
  ASSERT_TRUE(def.Save());
  rec::TextExpressionDef saved = rec::DecodeTextExpressionDef(*StoredDefinition(1));
  EXPECT_EQ(saved.textBlock, blockNumber);
  EXPECT_EQ(saved.raw[5], 0x5A);
  EXPECT_EQ(saved.raw[9], 0xC3);
}

TEST_F(ExpressionDefTest, SaveNewTextBlockRefusedLeavesTheDefinitionAsItWas) {
  AddDefinition(1, "Moderato", 3, 6);
  auto text = MakeString("Grave");
  {
    SCOPED_TRACE("raw text refused: nothing is created");
    // Lists the record tags whose writes the simulated host turns down.
    host->refuseWrites = {rec::kExpressionRawTextTag};
    NCTextExpressionDef def;
    ASSERT_TRUE(def.Load(1));
    EXPECT_FALSE(def.SaveNewTextBlock(text.get()));
    EXPECT_EQ(def.GetTextBlockNumber(), 3);
    // The refused attempt counts as a call. A total of one shows that no text block was tried
    // after it.
    EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 1u);
    EXPECT_EQ(doc().records.Count(rec::kExpressionRawTextTag), 1u);
    EXPECT_EQ(doc().records.Count(rec::kTextBlockTag), 1u);
  }
  {
    SCOPED_TRACE("text block refused: the new raw text stays behind");
    // This replaces the earlier list, so raw texts can be written again and the sequence gets as
    // far as its second step.
    host->refuseWrites = {rec::kTextBlockTag};
    host->ClearTrace();
    NCTextExpressionDef def;
    ASSERT_TRUE(def.Load(1));
    EXPECT_FALSE(def.SaveNewTextBlock(text.get()));
    EXPECT_EQ(def.GetTextBlockNumber(), 3);
    EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 2u);
    // The original raw text and the new one, which no block names. The definition keeps block 3,
    // so its text is unaffected.
    EXPECT_EQ(doc().records.Count(rec::kExpressionRawTextTag), 2u);
    EXPECT_EQ(doc().records.Count(rec::kTextBlockTag), 1u);
  }
}

// ---------------------------------------------------------------------------
// Categories
// ---------------------------------------------------------------------------
TEST_F(ExpressionDefTest, AssignToCategoryTakesTheNumberAndTheSixValues) {
  rec::TextExpressionDef d;
  d.categoryWord = 0xC003;  // host flags 14-15, category 3
  d.description = "desc";
  PutDefinition(1, d);
  rec::Category cat;
  // 0x4005 is positive as a signed 16-bit number, so it passes the check for zero or below, and
  // its low 14 bits give 5.
  cat.number = 0x4005;  // cut to 14 bits: 5
  // The values are distinct, so a swapped pair shows, and the last is negative to check that its
  // sign survives.
  cat.values = {101, 102, 103, 104, 105, -106};
  cat.raw[2] = 0x77;
  doc().records.Put(rec::kCategoryTag, Ids{5}, rec::Encode(cat));

  NCCategoryDef category;
  EXPECT_STREQ(category.ClassName(), "NCCategoryDef");
  EXPECT_EQ(category.Tag(), 0x534F4341u);
  ASSERT_TRUE(category.Load(5));
  EXPECT_EQ(category.GetLoadedSize(), 98);
  NCTextExpressionDef def;
  ASSERT_TRUE(def.Load(1));
  ASSERT_TRUE(def.AssignToCategory(&category));
  EXPECT_EQ(def.GetCategoryNumber(), 5);
  ASSERT_TRUE(def.Save());

  rec::TextExpressionDef saved = rec::DecodeTextExpressionDef(*StoredDefinition(1));
  // The two top bits of 0xC003 stay and the low 14 bits become 5: 0xC000 | 5 = 0xC005.
  EXPECT_EQ(saved.categoryWord, 0xC005);
  // Category offsets 86..96 go to definition offsets 14, 12, 16, 24, 32, 30.
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // The decoded values are kept in the definition's own order, so each is located through its
    // offset. Category value 0, for example, goes to definition offset 14, and the position of 14
    // in kDefCategoryValueOffsets is the index to compare.
    size_t at = std::find(rec::kDefCategoryValueOffsets.begin(), rec::kDefCategoryValueOffsets.end(),
                          rec::kCategoryValueDefOffsets[i]) -
                rec::kDefCategoryValueOffsets.begin();
    EXPECT_EQ(saved.categoryValues[at], cat.values[i]);
  }
  EXPECT_EQ(saved.description, "desc");
}

TEST_F(ExpressionDefTest, AssignToCategoryRefusesACategoryNumberedZeroOrBelow) {
  rec::TextExpressionDef d;
  d.categoryWord = 0x8002;
  PutDefinition(1, d);
  // The sign counts before the cut to 14 bits: -1 would be cut to 16383, which looks like a usable
  // number, yet it must be refused.
  for (int16_t number : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
    SCOPED_TRACE(number);
    rec::Category cat;
    cat.number = number;
    cat.values = {1, 2, 3, 4, 5, 6};
    // The record is stored under 9 throughout, so the number that is refused is the one inside the
    // record and not the key it was loaded by.
    doc().records.Put(rec::kCategoryTag, Ids{9}, rec::Encode(cat));
    NCCategoryDef category;
    ASSERT_TRUE(category.Load(9));
    NCTextExpressionDef def;
    ASSERT_TRUE(def.Load(1));
    // The whole block is compared, since a refusal must not leave the number or some of the values
    // already copied.
    Bytes before(def.GetDataBlock(), def.GetDataBlock() + def.GetLoadedSize());
    EXPECT_FALSE(def.AssignToCategory(&category));
    EXPECT_EQ(Bytes(def.GetDataBlock(), def.GetDataBlock() + def.GetLoadedSize()), before);
  }
  // A new definition has its 36 bytes, so these two refusals come from the category: first none at
  // all, then one that was never loaded.
  NCTextExpressionDef def;
  EXPECT_FALSE(def.AssignToCategory(nullptr));
  NCCategoryDef unloaded;
  EXPECT_FALSE(def.AssignToCategory(&unloaded));
}

// A category reads only the bytes its last load gave: a failed load, or a
// record shorter than the 98 bytes, leaves nothing of the category loaded
// before it to assign.
TEST_F(ExpressionDefTest, AssignToCategoryTakesNothingPastTheCategorysLoadedBytes) {
  rec::TextExpressionDef d;
  d.categoryWord = 0x8002;
  PutDefinition(1, d);
  rec::Category full;
  full.number = 7;
  full.values = {11, 12, 13, 14, 15, 16};
  doc().records.Put(rec::kCategoryTag, Ids{7}, rec::Encode(full));
  const Bytes fullBytes = rec::Encode(full);
  // Each expected value needs both of its bytes: the number a size of 2, the value at offset 86 a
  // size of 88, and the value at offset 96 a size of 98.
  struct Case {
    const char* what;
    std::optional<size_t> stored;  // bytes of category 8; none: no such category
    int16_t number;
    int16_t lastValue;  // offset 96
  };
  for (Case c : {Case{"no such category", std::nullopt, 0, 0}, Case{"one byte", 1, 0, 0},
                 Case{"the number alone", 2, 7, 0}, Case{"all but the last value", 96, 7, 0},
                 Case{"one byte short of the last value", 97, 7, 0}}) {
    SCOPED_TRACE(c.what);
    doc().records.Erase(rec::kCategoryTag, Ids{8});
    if (c.stored) doc().records.Put(rec::kCategoryTag, Ids{8}, Bytes(fullBytes.begin(), fullBytes.begin() + long(*c.stored)));
    NCCategoryDef category;
    // Category 7 is loaded in full first, so the object has real bytes that a poor second load
    // could wrongly leave in view.
    ASSERT_TRUE(category.Load(7));
    // A short record still counts as loaded; only a missing one makes Load fail.
    EXPECT_EQ(category.Load(8), c.stored.has_value());
    EXPECT_EQ(category.GetCategoryNumber(), c.number);
    EXPECT_EQ(category._GetValue(96), c.lastValue);
    // Of these cases, the sizes 96 and 97 reach byte 88 and give 11. The others must give 0 and
    // not the 11 left from category 7.
    EXPECT_EQ(category._GetValue(86), c.stored && *c.stored >= 88 ? 11 : 0);
    NCTextExpressionDef def;
    ASSERT_TRUE(def.Load(1));
    const Bytes before(def.GetDataBlock(), def.GetDataBlock() + def.GetLoadedSize());
    // Refused even with the number 7 and most values present: a category is taken whole or not at
    // all.
    EXPECT_FALSE(def.AssignToCategory(&category));
    EXPECT_EQ(Bytes(def.GetDataBlock(), def.GetDataBlock() + def.GetLoadedSize()), before);
  }
  // Offsets outside the record read as absent.
  NCCategoryDef category;
  ASSERT_TRUE(category.Load(7));
  // Offset 97 lies inside the 98 bytes, but a two-byte value starting there would end one byte
  // past them.
  for (int offset : {-2, 97, 98, 1000}) EXPECT_EQ(category._GetValue(offset), 0) << offset;
  EXPECT_EQ(category._GetValue(96), 16);
}

// _AllocateMemory makes a new zeroed block and leaves the one held before as
// it was, readable, until the next load releases it.
TEST_F(ExpressionDefTest, AllocateMemoryLeavesThePreviousBlockUntilTheNextLoad) {
  rec::TextExpressionDef d;
  d.textBlock = 0x1234;
  d.description = "Presto con fuoco";
  PutDefinition(1, d);
  NCTextExpressionDef def;
  ASSERT_TRUE(def.Load(1));
  // A bare pointer into the object's block. It may be read until the next Load, and the copy taken
  // below is what later checks compare against.
  const uint8_t* old = def.GetDataBlock();
  const size_t oldSize = static_cast<size_t>(def.GetLoadedSize());
  const Bytes before(old, old + oldSize);

  def._AllocateMemory(64);
  ASSERT_NE(def.GetDataBlock(), old);
  EXPECT_EQ(def.GetLoadedSize(), 64);
  EXPECT_EQ(Bytes(def.GetDataBlock(), def.GetDataBlock() + 64), Bytes(64, 0));
  // Blocks of the old one's size made now do not take its place.
  std::vector<std::unique_ptr<uint8_t[]>> others;
  // Had the old block been freed, one of these equally large allocations would probably reuse its
  // memory and overwrite it with 0x55.
  for (int i = 0; i < 8; ++i) {
    others.emplace_back(new uint8_t[oldSize]);
    std::memset(others.back().get(), 0x55, oldSize);
  }
  EXPECT_EQ(Bytes(old, old + oldSize), before);
  // A size of zero leaves no block at all. The first block must outlast this second allocation
  // too, not just the one that replaced it.
  def._AllocateMemory(0);
  EXPECT_EQ(def.GetDataBlock(), nullptr);
  EXPECT_EQ(def.GetLoadedSize(), 0);
  EXPECT_EQ(Bytes(old, old + oldSize), before);

  // A load releases what was set aside (ASan and valgrind see no leak) and
  // reads the record again.
  ASSERT_TRUE(def.Load(1));
  // The old pointer must no longer be read here, so the fresh block is compared with the copy.
  EXPECT_EQ(Bytes(def.GetDataBlock(), def.GetDataBlock() + def.GetLoadedSize()), before);
  // This time no load follows the allocation, so a set-aside block that Deallocate or the
  // destructor missed would show as a leak.
  def._AllocateMemory(8);
  def.Deallocate();
  EXPECT_EQ(def.GetLoadedSize(), 0);
}

// ---------------------------------------------------------------------------
// Descriptions
// ---------------------------------------------------------------------------
TEST_F(ExpressionDefTest, SetDescriptionRebuildsTheRecordAfterItsFields) {
  rec::TextExpressionDef d;
  d.textBlock = 12;
  d.rehearsalStyle = 2;
  d.description = "a long old description";
  // Bytes 0 to 3 are left out because the text block number and the style set above belong there.
  // The rest get 0x84 to 0xA1, all different, so that a shifted copy shows.
  for (int i = 4; i < 34; ++i) d.raw[static_cast<size_t>(i)] = static_cast<uint8_t>(0x80 + i);
  PutDefinition(1, d);
  NCTextExpressionDef def;
  ASSERT_TRUE(def.Load(1));
  Bytes fields(def.GetDataBlock(), def.GetDataBlock() + 34);

  auto allegro = MakeString("Allegro");
  def.SetDescription(allegro.get());
  // 34 bytes of fields, seven letters, a zero byte and one byte more: 43. By the same sum an empty
  // description gives 36.
  ASSERT_EQ(def.GetLoadedSize(), 43);
  EXPECT_EQ(Bytes(def.GetDataBlock(), def.GetDataBlock() + 34), fields);
  EXPECT_EQ(Bytes(def.GetDataBlock() + 34, def.GetDataBlock() + 42), Bytes({'A', 'l', 'l', 'e', 'g', 'r', 'o', 0}));
  EXPECT_EQ(DescriptionOf(def), "Allegro");
  ASSERT_TRUE(def.Save());
  EXPECT_EQ(StoredDefinition(1)->size(), 43u);
  rec::TextExpressionDef saved = rec::DecodeTextExpressionDef(*StoredDefinition(1));
  EXPECT_EQ(saved.description, "Allegro");
  EXPECT_EQ(saved.textBlock, 12);
  // Compared with the encoding of the original, this shows that the fields reach the host
  // unchanged and not just that the object still holds them.
  Bytes stored = *StoredDefinition(1);
  Bytes original = rec::Encode(d);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 34), Bytes(original.begin(), original.begin() + 34));

  NCString empty;
  def.SetDescription(&empty);
  EXPECT_EQ(def.GetLoadedSize(), 36);
  EXPECT_EQ(DescriptionOf(def), "");
  def.SetDescription(nullptr);
  EXPECT_EQ(def.GetLoadedSize(), 36);
}

// ---------------------------------------------------------------------------
// Rehearsal marks
// ---------------------------------------------------------------------------
struct MarkCase {
  int16_t style;
  int32_t number;
  const char* mark;
};
// gtest would otherwise print the padding bytes of a case.
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << "style " << c.style << ", number " << c.number << " -> \"" << c.mark << '"';
}

class RehearsalMarkTest : public ExpressionDefTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(RehearsalMarkTest, WritesTheMarkInTheDefinitionsStyle) {
  const MarkCase& c = GetParam();
  // A new definition already has room for its style, so the marks can be tested without a record
  // or a load.
  NCTextExpressionDef def;
  def.SetRehearsalMarkStyle(c.style);
  NCString mark;
  // The mark must replace this text, not be added to it.
  mark.SetCString("previous");
  ASSERT_TRUE(def.MakeRehearsalMark(c.number, &mark));
  EXPECT_EQ(BytesOf(mark), c.mark);
}

// Letters come from number - 1. For 53 in style 1, 52 / 26 = 2 with remainder 0, so A is written 2
// + 1 times. Style 2 writes the letter once and then the quotient if it is not 0: 40000 gives
// 39999 / 26 = 1538 with remainder 11, hence L1538. Styles 3 and 4 do the same in lower case, and
// style 5 writes the plain number, zero and negatives included.
INSTANTIATE_TEST_SUITE_P(
    Styles, RehearsalMarkTest,
    ::testing::Values(MarkCase{1, 1, "A"}, MarkCase{1, 26, "Z"}, MarkCase{1, 27, "AA"}, MarkCase{1, 28, "BB"},
                      MarkCase{1, 53, "AAA"}, MarkCase{1, 79, "AAAA"}, MarkCase{2, 1, "A"}, MarkCase{2, 26, "Z"},
                      MarkCase{2, 27, "A1"}, MarkCase{2, 28, "B1"}, MarkCase{2, 53, "A2"}, MarkCase{2, 79, "A3"},
                      MarkCase{3, 1, "a"}, MarkCase{3, 26, "z"}, MarkCase{3, 27, "aa"}, MarkCase{3, 28, "bb"},
                      MarkCase{3, 53, "aaa"}, MarkCase{4, 1, "a"}, MarkCase{4, 26, "z"}, MarkCase{4, 27, "a1"},
                      MarkCase{4, 28, "b1"}, MarkCase{4, 52, "z1"}, MarkCase{4, 53, "a2"},
                      MarkCase{2, 32767, "G1260"}, MarkCase{2, 32768, "H1260"}, MarkCase{2, 40000, "L1538"},
                      MarkCase{2, INT32_MAX, "W82595524"}, MarkCase{4, INT32_MAX, "w82595524"},
                      MarkCase{5, 1, "1"}, MarkCase{5, 53, "53"},
                      MarkCase{5, 0, "0"}, MarkCase{5, -7, "-7"}, MarkCase{5, INT32_MIN, "-2147483648"},
                      MarkCase{5, INT32_MAX, "2147483647"}),
                         PrintedCaseName());

TEST_F(ExpressionDefTest, LetterMarksAtTheTopOfTheirRangeAreWrittenInFull) {
  NCTextExpressionDef def;
  def.SetRehearsalMarkStyle(3);
  NCString mark;
  ASSERT_TRUE(def.MakeRehearsalMark(32767, &mark));
  // 32766 / 26 = 1260 with remainder 6, so the letter is g and it is written 1261 times.
  EXPECT_EQ(BytesOf(mark), std::string(1261, 'g'));
}

// Style 6: the displayed number of the measure of that number, as the
// measure-number regions of the document write it.
TEST_F(ExpressionDefTest, StyleSixWritesTheDisplayedNumberOfTheMeasure) {
  rec::MeasureNumberRegion digits;
  digits.startMeasure = 1;
  digits.endMeasure = 10;
  // With this flag the first region counts from one at its start, so measures 1 to 10 show their
  // own numbers.
  digits.flags = rec::kRegionCountFromOne;
  doc().records.Put(rec::kMeasureNumberRegionTag, Ids{1}, rec::Encode(digits));
  rec::MeasureNumberRegion letters;
  letters.startMeasure = 11;
  letters.endMeasure = 20;
  // The second region starts at 'a' with 26 symbols: measure 15 is four past its start at 11 and
  // shows as e.
  letters.startChar = 'a';
  letters.base = 26;
  doc().records.Put(rec::kMeasureNumberRegionTag, Ids{2}, rec::Encode(letters));

  NCTextExpressionDef def;
  def.SetRehearsalMarkStyle(6);
  struct Case {
    int32_t number;
    const char* mark;
  };
  // 25, 0, 70000 and INT32_MIN lie in neither region and fall back to the plain number, so a
  // number outside the regions is written and not refused.
  for (Case c : {Case{3, "3"}, Case{10, "10"}, Case{11, "a"}, Case{15, "e"}, Case{20, "j"}, Case{25, "25"},
                 Case{0, "0"}, Case{70000, "70000"}, Case{INT32_MIN, "-2147483648"}}) {
    SCOPED_TRACE(c.number);
    NCString mark;
    mark.SetCString("previous");
    host->ClearTrace();
    ASSERT_TRUE(def.MakeRehearsalMark(c.number, &mark));
    EXPECT_EQ(BytesOf(mark), c.mark);
    // The definition was not loaded from the host, so both calls are for regions. They are read
    // anew for each mark.
    EXPECT_EQ(host->CountCalls(NotavoCallback::NX_LoadEData), 2u);  // regions 1 and 2
  }
  // Without regions every measure shows its own number.
  doc().records.Clear();
  NCString mark;
  ASSERT_TRUE(def.MakeRehearsalMark(15, &mark));
  EXPECT_EQ(BytesOf(mark), "15");
}

// Repeated letters are written unit by unit, one more for every 26: numbers
// above 32767 are refused rather than written as millions of letters. No
// style of letters writes a number below 1.
TEST_F(ExpressionDefTest, LetterMarksRefuseNumbersOutsideTheirRange) {
  struct Case {
    int16_t style;
    std::vector<int32_t> numbers;
  };
  // Styles 2 and 4 write one letter and a number, so they stay short up to INT32_MAX and have no
  // upper limit to test.
  const std::vector<int32_t> belowOne = {0, -1, -26, INT32_MIN};
  // For the repeated-letter styles 1 and 3. It holds the numbers below 1 as well, and 32768 is the
  // first one past the top.
  const std::vector<int32_t> aboveTop = {0, -1, -26, INT32_MIN, 32768, 1000000, INT32_MAX};
  for (const Case& c : {Case{1, aboveTop}, Case{2, belowOne}, Case{3, aboveTop}, Case{4, belowOne}}) {
    const int16_t style = c.style;
    for (int32_t number : c.numbers) {
      SCOPED_TRACE(testing::Message() << "style " << style << " number " << number);
      NCTextExpressionDef def;
      def.SetRehearsalMarkStyle(style);
      NCString mark;
      mark.SetCString("kept");
      EXPECT_FALSE(def.MakeRehearsalMark(number, &mark));
      EXPECT_EQ(BytesOf(mark), "kept");
    }
  }
}

TEST_F(ExpressionDefTest, UnknownStylesLeaveTheDestinationUnchanged) {
  // Zero is the style of a new definition and 7 is the first past the known styles 1 to 6.
  for (int16_t style : {0, 7, -1, 0x7FFF}) {
    SCOPED_TRACE(style);
    NCTextExpressionDef def;
    def.SetRehearsalMarkStyle(style);
    NCString mark;
    mark.SetCString("kept");
    EXPECT_FALSE(def.MakeRehearsalMark(5, &mark));
    EXPECT_EQ(BytesOf(mark), "kept");
  }
  NCTextExpressionDef def;
  // Style 1 and number 1 would give A, so the missing destination is the sole reason for this
  // refusal.
  def.SetRehearsalMarkStyle(1);
  EXPECT_FALSE(def.MakeRehearsalMark(1, nullptr));
}

// ---------------------------------------------------------------------------
// Cloning
// ---------------------------------------------------------------------------
TEST_F(ExpressionDefTest, CloneCopiesTheLoadedBytes) {
  AddDefinition(2, "Adagio", 1, 1, 4, "slow");
  NCTextExpressionDef def;
  ASSERT_TRUE(def.Load(2));
  // The clone is a separate object that the caller owns, returned as the base class; the cast
  // below checks that its real type was kept.
  std::unique_ptr<__NCBaseData> clone(def.CreateClone());
  auto* copy = dynamic_cast<NCTextExpressionDef*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetItemNo(), 2);
  EXPECT_EQ(copy->GetLoadedSize(), def.GetLoadedSize());
  // The bytes are equal but the blocks differ, so a change to one object cannot reach the other.
  EXPECT_NE(copy->GetDataBlock(), def.GetDataBlock());
  EXPECT_EQ(DescriptionOf(*copy), "slow");
  EXPECT_EQ(copy->GetRehearsalMarkStyle(), 4);
}

}  // namespace
