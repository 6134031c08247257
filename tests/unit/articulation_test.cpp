// Articulation definitions against the simulated host: symbol fonts by name
// through the host's font numbers, sizes and effects, the automatic
// positioning side, comparison, and the record's bytes on the way back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expression_records.h"
#include "host_fixture.h"
#include "le.h"
#include "ncarticulation.h"

namespace {

using simhost::Bytes;
using simhost::Ids;
namespace rec = simhost::rec;

// Each test runs against a fresh simulated host: records go straight into its store, an
// NCArticulationDef loads, changes and saves them, and the stored bytes or the host's call log are
// checked. SetUp registers the fonts that tests look up by name or number, and the helpers move
// whole definitions in and out of the store, so a test can show that untouched bytes survive.
// ArticulationIdentityTest builds on the same helpers to compare two loaded definitions.
class ArticulationTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host->fonts[31] = "Maestro";
    host->fonts[300] = "Engraver Font";  // numbered above 255: the record keeps 44
    // Font 44 has to exist under another name: 300 cut to eight bits is 44, so reading the stored
    // number back gives a real but different font.
    host->fonts[44] = "Petrucci";
  }
  // A definition with every host byte patterned, then the given fields.
  static rec::ArticulationDef Patterned() {
    // Byte i holds 0x40 + i, so any byte that is lost, moved or cleared shows up in a whole-record
    // comparison. Both flag words are zeroed so that symbols use their fonts and automatic
    // positioning is off until a test sets the bits.
    rec::ArticulationDef a;
    for (size_t i = 0; i < a.raw.size(); ++i) a.raw[i] = static_cast<uint8_t>(0x40 + i);
    a.symbolFlags = 0;
    a.flags = 0;
    return a;
  }
  // Encodes the definition under the given number, bypassing the class under test.
  void Put(uint16_t number, const rec::ArticulationDef& a) {
    doc().records.Put(rec::kArticulationDefTag, Ids{number}, rec::Encode(a));
  }
  // Decodes what the store holds now, independently of any loaded object. The record must exist,
  // because the result of Find is dereferenced directly.
  rec::ArticulationDef Stored(uint16_t number) {
    return rec::DecodeArticulationDef(*doc().records.Find(rec::kArticulationDefTag, Ids{number}));
  }
  std::string MainFont(const NCArticulationDef& a) {
    char name[256];
    // Filling with 'x' keeps an untouched buffer from passing as an empty name, and a missing
    // terminator shows up as a 256-character result, since strnlen stops at the buffer's end.
    std::memset(name, 'x', sizeof name);
    a.GetMainSymbolFont(name);
    return std::string(name, strnlen(name, sizeof name));
  }
};

TEST_F(ArticulationTest, ClassAndRecord) {
  NCArticulationDef a;
  EXPECT_STREQ(a.ClassName(), "NCArticulationDef");
  EXPECT_EQ(a.Tag(), 0x534F4144u);
  EXPECT_EQ(a.DataSizeLoad(), 48);
  EXPECT_EQ(a.VellixVersion(), 0x0F000200u);
  rec::ArticulationDef r = Patterned();
  // The order is character, effects, font number, size: here effects 3, font 31 and 24 points of
  // size, as the getters below confirm.
  r.main = {'>', 3, 31, 24};
  r.flipped = {'<', 1, 2, 18};
  Put(4, r);
  ASSERT_TRUE(a.Load(4));
  EXPECT_EQ(a.GetLoadedSize(), 48);
  EXPECT_EQ(a.GetMainSymbolCharacter(), '>');
  EXPECT_EQ(a.GetFlippedSymbolCharacter(), '<');
  EXPECT_EQ(MainFont(a), "Maestro");
  // The created font info belongs to the caller, so the unique_ptr deletes it.
  std::unique_ptr<NCFontInfo> font(a.CreateMainSymbolFontInfo());
  EXPECT_STREQ(font->GetName(), "Maestro");
  EXPECT_EQ(font->GetSize(), 24);
  EXPECT_EQ(font->GetEffects(), 3);
  EXPECT_TRUE(a.IsMainSymbolFont("Maestro"));
  // The name comparison is case sensitive, and a null name matches nothing.
  EXPECT_FALSE(a.IsMainSymbolFont("maestro"));
  EXPECT_FALSE(a.IsMainSymbolFont(nullptr));
  const auto asked = host->CallsTo(NotavoCallback::NX_FontNumToName);
  ASSERT_FALSE(asked.empty());
  // The class passes the stored font number to the host along with its own version, the same value
  // VellixVersion returns.
  EXPECT_EQ(asked.back().args, std::vector<int64_t>{31});
  EXPECT_EQ(asked.back().version, 0x0F000200u);
}

TEST_F(ArticulationTest, MainSymbolWithoutAFontHasTheEmptyName) {
  rec::ArticulationDef r = Patterned();
  // Font 31 is a known font, so an empty name can only come from the no-font flag and not from a
  // failed lookup.
  r.main = {'.', 0, 31, 12};
  r.symbolFlags = rec::kMainSymbolNoFont;
  Put(1, r);
  NCArticulationDef a;
  ASSERT_TRUE(a.Load(1));
  EXPECT_EQ(MainFont(a), "");
  EXPECT_TRUE(a.IsMainSymbolFont(""));
  // The flag settles the answer before the host is involved: neither reading the name nor
  // comparing it causes a lookup.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_FontNumToName), 0u);
  std::unique_ptr<NCFontInfo> font(a.CreateMainSymbolFontInfo());
  EXPECT_STREQ(font->GetName(), "");
  EXPECT_EQ(font->GetSize(), 12);
}

// The destination holds a name whatever the host does with it: empty when
// the host writes nothing, what it writes when it answers a name for a
// number it has no font of, and at most 255 characters when it fills all
// 256 bytes.
TEST_F(ArticulationTest, FontNamesFromTheHostAreBounded) {
  rec::ArticulationDef r = Patterned();
  r.main.font = 200;  // the host has no font 200
  Put(1, r);
  NCArticulationDef a;
  ASSERT_TRUE(a.Load(1));
  EXPECT_EQ(MainFont(a), "");
  EXPECT_TRUE(a.IsMainSymbolFont(""));

  host->unknownFont.name = "Fallback";
  host->unknownFont.result = 0;
  EXPECT_EQ(MainFont(a), "Fallback");  // the host's answer is not consulted

  host->unterminatedFontNames = true;
  // The host fills all 256 bytes with 'W' and leaves no terminator, so the last byte must be given
  // up for the zero and 255 characters remain.
  host->unknownFont.name = std::string(300, 'W');
  EXPECT_EQ(MainFont(a), std::string(255, 'W'));
  std::unique_ptr<NCFontInfo> font(a.CreateMainSymbolFontInfo());
  EXPECT_EQ(std::string(font->GetName()), std::string(255, 'W'));
  EXPECT_TRUE(a.IsMainSymbolFont(std::string(255, 'W').c_str()));
}

TEST_F(ArticulationTest, SetFontStoresTheLowEightBitsOfTheHostsNumber) {
  rec::ArticulationDef r = Patterned();
  // Both symbols start with font 2, so each new font number is visible, and the distinct sizes
  // show that setting a font leaves the size alone.
  r.main = {'^', 5, 2, 20};
  r.flipped = {'v', 6, 2, 22};
  Put(1, r);
  NCArticulationDef a;
  ASSERT_TRUE(a.Load(1));
  a.SetMainSymbolFont("Maestro");
  a.SetFlippedSymbolFont("Engraver Font");
  ASSERT_TRUE(a.Save());
  rec::ArticulationDef saved = Stored(1);
  EXPECT_EQ(saved.main.font, 31);
  EXPECT_EQ(saved.main.size, 20);
  EXPECT_EQ(saved.flipped.font, 44);  // 300 - 256
  EXPECT_EQ(saved.flipped.size, 22);
  // Comparing the whole encoded record shows that the two font bytes are the only ones that
  // changed.
  rec::ArticulationDef expected = r;
  expected.main.font = 31;
  expected.flipped.font = 44;
  EXPECT_EQ(*doc().records.Find(rec::kArticulationDefTag, Ids{1}), rec::Encode(expected));
  // Font 300 read back through its low 8 bits is another font.
  a.SetMainSymbolFont("Engraver Font");
  EXPECT_EQ(MainFont(a), "Petrucci");
  // A name the host does not know: its answer (0) is stored.
  a.SetMainSymbolFont("No Such Font");
  ASSERT_TRUE(a.Save());
  EXPECT_EQ(Stored(1).main.font, 0);
}

// A caller's font name is read to at most 256 bytes: a buffer without a zero
// byte is not read past its end.
TEST_F(ArticulationTest, FontNamesFromTheCallerAreReadToAtMost256Bytes) {
  // The registered name has 255 characters, the longest that fits in 256 bytes with its
  // terminator, so the shortened caller name finds font 7.
  host->fonts[7] = std::string(255, 'N');
  Put(1, Patterned());
  NCArticulationDef a;
  ASSERT_TRUE(a.Load(1));
  // The vector holds exactly 256 bytes, so a read beyond the limit would leave its allocation.
  std::vector<char> name(256, 'N');  // no zero byte
  a.SetMainSymbolFont(name.data());
  const auto asked = host->CallsTo(NotavoCallback::NX_FontNameToNum);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, std::string(255, 'N'));
  ASSERT_TRUE(a.Save());
  EXPECT_EQ(Stored(1).main.font, 7);
  EXPECT_TRUE(a.IsMainSymbolFont(std::string(255, 'N').c_str()));
  // The comparison does not shorten the caller's name to 255 characters first: 256 N's differ from
  // the 255 stored under font 7.
  EXPECT_FALSE(a.IsMainSymbolFont(name.data()));
}

TEST_F(ArticulationTest, SizesAndEffectsKeepTheirLowEightBits) {
  rec::ArticulationDef r = Patterned();
  r.main = {'o', 9, 31, 10};
  r.flipped = {'u', 8, 2, 11};
  Put(1, r);
  NCArticulationDef a;
  ASSERT_TRUE(a.Load(1));
  // 300 is 0x12C, which keeps 0x2C = 44; -1 keeps 0xFF = 255. The neighbouring font bytes must not
  // pick up the overflow.
  a.SetMainSymbolSize(300);
  a.SetFlippedSymbolSize(-1);
  ASSERT_TRUE(a.Save());
  rec::ArticulationDef saved = Stored(1);
  EXPECT_EQ(saved.main.size, 44);
  EXPECT_EQ(saved.main.font, 31);
  EXPECT_EQ(saved.flipped.size, 255);
  EXPECT_EQ(saved.flipped.font, 2);

  NCFontInfo font;
  font.SetName("Maestro");
  // Size 0x123 is stored as 0x23 and effects 0x1A5 as 0xA5, one byte each.
  font.SetSize(0x123);
  font.SetEffects(0x1A5);
  a.SetMainSymbolFontInfo(&font);
  font.SetName("Engraver Font");
  font.SetSize(14);
  font.SetEffects(2);
  a.SetFlippedSymbolFontInfo(&font);
  // A null font info changes nothing: the main symbol still holds the values from the first call
  // when it is saved below.
  a.SetMainSymbolFontInfo(nullptr);
  ASSERT_TRUE(a.Save());
  saved = Stored(1);
  EXPECT_EQ(saved.main.character, 'o');
  EXPECT_EQ(saved.main.effects, 0xA5);
  EXPECT_EQ(saved.main.font, 31);
  EXPECT_EQ(saved.main.size, 0x23);
  EXPECT_EQ(saved.flipped.character, 'u');
  EXPECT_EQ(saved.flipped.effects, 2);
  EXPECT_EQ(saved.flipped.font, 44);
  EXPECT_EQ(saved.flipped.size, 14);
  // A font info replaces effects, font and size but not the symbol's character, and the rest of
  // the record stays as it was.
  rec::ArticulationDef expected = r;
  expected.main = {'o', 0xA5, 31, 0x23};
  expected.flipped = {'u', 2, 44, 14};
  EXPECT_EQ(*doc().records.Find(rec::kArticulationDefTag, Ids{1}), rec::Encode(expected));
}

TEST_F(ArticulationTest, AutoPosSideMapsTheSideCode) {
  struct Case {
    uint16_t flags;
    int32_t side;
  };
  // Bit 0x0008 switches automatic positioning on and the low three bits select the side. 0x000B
  // has the bit and code 3, giving 4; codes 5 to 7 give 0. 0xFFF7 has every bit except 0x0008 and
  // gives 0, while 0xFFF8 reads as code 0 and gives 2, so the higher bits take no part.
  const Case cases[] = {{0x0008, 2}, {0x0009, 3}, {0x000A, 5}, {0x000B, 4}, {0x000C, 1}, {0x000D, 0},
                        {0x000E, 0}, {0x000F, 0}, {0x0004, 0}, {0x0000, 0}, {0xFFF7, 0}, {0xFFF8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Nothing is loaded here: a new object accepts the flags directly, unlike one whose last load
    // stopped short of them.
    NCArticulationDef a;
    a.SetArticulationFlags(c.flags);
    EXPECT_EQ(a.GetAutoPosSide(), c.side);
  }
}

// A record the host reports shorter than the class's 48 bytes goes back at
// that size, and every byte of it unchanged.
TEST_F(ArticulationTest, SaveWritesExactlyTheLoadedSize) {
  Bytes shortRecord(40);
  for (size_t i = 0; i < shortRecord.size(); ++i) shortRecord[i] = static_cast<uint8_t>(0x90 + i);
  doc().records.Put(rec::kArticulationDefTag, Ids{2}, shortRecord);
  NCArticulationDef a;
  ASSERT_TRUE(a.Load(2));
  EXPECT_EQ(a.GetLoadedSize(), 40);
  ASSERT_TRUE(a.Save());
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_SaveEData).back().size, 40);
  EXPECT_EQ(*doc().records.Find(rec::kArticulationDefTag, Ids{2}), shortRecord);

  // The same object then takes a full record, so the save size must follow the latest load and not
  // stay at 40.
  Put(3, Patterned());
  ASSERT_TRUE(a.Load(3));
  a.SetMainSymbolSize(77);
  ASSERT_TRUE(a.Save());
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_SaveEData).back().size, 48);
  Bytes expected = rec::Encode(Patterned());
  // Byte 3 is the main symbol's size, after character, effects and font.
  expected[3] = 77;
  EXPECT_EQ(*doc().records.Find(rec::kArticulationDefTag, Ids{3}), expected);
}

// A record longer than 48 bytes is the host's too: loaded, changed and saved
// whole, and cloned whole.
TEST_F(ArticulationTest, ARecordLongerThan48BytesIsCarriedWhole) {
  Bytes longRecord = rec::Encode(Patterned());
  // The 30 extra bytes make 48 + 30 = 78, with a pattern of their own so that a cut or shifted
  // tail is noticed.
  for (int i = 0; i < 30; ++i) longRecord.push_back(static_cast<uint8_t>(0xA0 + i));
  doc().records.Put(rec::kArticulationDefTag, Ids{5}, longRecord);
  NCArticulationDef a;
  ASSERT_TRUE(a.Load(5));
  EXPECT_EQ(a.GetLoadedSize(), 78);
  EXPECT_EQ(a.GetSymbolFlags(), 0);
  a.SetMainSymbolSize(77);
  ASSERT_TRUE(a.Save());
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_SaveEData).back().size, 78);
  Bytes expected = longRecord;
  expected[3] = 77;
  EXPECT_EQ(*doc().records.Find(rec::kArticulationDefTag, Ids{5}), expected);

  // The caller owns the clone. Its size and bytes are checked before saving, so they come from the
  // copy itself and not from another load.
  std::unique_ptr<NCArticulationDef> clone(static_cast<NCArticulationDef*>(a.CreateClone()));
  ASSERT_EQ(clone->GetLoadedSize(), 78);
  EXPECT_EQ(Bytes(clone->GetDataBlock(), clone->GetDataBlock() + 78), expected);
  // Record 6 starts as a default definition, and SaveAs must replace it with all 78 bytes.
  Put(6, rec::ArticulationDef{});
  ASSERT_TRUE(clone->SaveAs(6));
  EXPECT_EQ(*doc().records.Find(rec::kArticulationDefTag, Ids{6}), expected);

  // The same object loaded with a 48-byte record, then the long one again.
  Put(7, Patterned());
  ASSERT_TRUE(a.Load(7));
  EXPECT_EQ(a.GetLoadedSize(), 48);
  ASSERT_TRUE(a.Load(5));
  EXPECT_EQ(Bytes(a.GetDataBlock(), a.GetDataBlock() + a.GetLoadedSize()), expected);
}

// Fields past the bytes a load gave read as absent and are not written:
// nothing of a record loaded before shows through.
TEST_F(ArticulationTest, FieldsPastTheLoadedBytesReadAsAbsent) {
  rec::ArticulationDef r = Patterned();
  r.main = {'>', 3, 31, 24};
  r.flipped = {'<', 1, 2, 18};
  r.flags = 0x0008;
  r.symbolFlags = 0x0010;
  Put(1, r);
  const Bytes full = rec::Encode(r);
  struct Case {
    const char* what;
    std::optional<size_t> stored;  // bytes of record 2; none: no record 2
  };
  // The lengths stop at field borders: the main symbol fills bytes 0 to 3, the articulation flags
  // end at byte 11, the flipped symbol fills 12 to 15 and the symbol flags start at 22.
  for (Case c : {Case{"no such record", std::nullopt}, Case{"no bytes", 0}, Case{"the main symbol", 4},
                 Case{"up to the flipped symbol", 12}, Case{"up to the symbol flags", 22}}) {
    SCOPED_TRACE(c.what);
    doc().records.Erase(rec::kArticulationDefTag, Ids{2});
    if (c.stored) doc().records.Put(rec::kArticulationDefTag, Ids{2}, Bytes(full.begin(), full.begin() + long(*c.stored)));
    // Record 1 is loaded first so that every field holds a nonzero value that could show through
    // after the shorter load.
    NCArticulationDef a;
    ASSERT_TRUE(a.Load(1));
    // The result is not checked, because the case without a record 2 runs through here too; the
    // getters must read as absent either way.
    a.Load(2);
    const size_t n = c.stored.value_or(0);
    EXPECT_EQ(a.GetMainSymbolCharacter(), n >= 1 ? '>' : 0);
    EXPECT_EQ(a.GetFlippedSymbolCharacter(), n >= 13 ? '<' : 0);
    EXPECT_EQ(a.GetArticulationFlags(), n >= 12 ? 0x0008 : 0);
    EXPECT_EQ(a.GetSymbolFlags(), 0);
    EXPECT_EQ(a.GetAutoPosSide(), n >= 12 ? 2 : 0);
    a.SetFlippedSymbolSize(99);
    // No case reaches byte 22, so this write is dropped each time and the getter still gives 0.
    a.SetSymbolFlags(0x0002);
    EXPECT_EQ(a.GetSymbolFlags(), 0);
    if (c.stored && n > 0) {
      ASSERT_TRUE(a.Save());
      Bytes expected(full.begin(), full.begin() + long(n));
      // The flipped size is byte 15, so only the 22-byte case keeps the 99; with 12 bytes or fewer
      // the setter has no effect.
      if (n > 15) expected[15] = 99;
      EXPECT_EQ(*doc().records.Find(rec::kArticulationDefTag, Ids{2}), expected);
    } else {
      // With no bytes loaded there is nothing to write back, and Save reports failure.
      EXPECT_FALSE(a.Save());
    }
  }
}

// ---------------------------------------------------------------------------
// IsIdenticalTo
// ---------------------------------------------------------------------------
class ArticulationIdentityTest : public ArticulationTest {
 protected:
  // Two definitions loaded from the same record, the second changed by `change`.
  bool IdenticalAfter(const std::function<void(rec::ArticulationDef&)>& change) {
    rec::ArticulationDef r = Patterned();
    r.main = {'>', 1, 31, 24};
    r.flipped = {'<', 1, 2, 18};
    // Automatic positioning starts on with side code 0, so that a changed side code or a cleared
    // 0x0008 bit alters the resulting side.
    r.flags = 0x0008;
    r.symbolFlags = 0;
    Put(1, r);
    change(r);
    Put(2, r);
    NCArticulationDef a, b;
    EXPECT_TRUE(a.Load(1));
    EXPECT_TRUE(b.Load(2));
    bool ab = a.IsIdenticalTo(&b);
    // Comparison must give the same answer in both directions, so every case is checked both ways.
    EXPECT_EQ(ab, b.IsIdenticalTo(&a));
    return ab;
  }
  // Makes a change that overwrites the 16-bit word at a byte offset of the raw record, for words
  // without a named field here. Offset and value are captured by copy because the function
  // outlives this call.
  static std::function<void(rec::ArticulationDef&)> Word(int offset, uint16_t value) {
    return [offset, value](rec::ArticulationDef& r) { le::Set16(r.raw.data(), offset, value); };
  }
};

TEST_F(ArticulationIdentityTest, SameObjectAndNull) {
  NCArticulationDef a;
  EXPECT_TRUE(a.IsIdenticalTo(&a));
  EXPECT_FALSE(a.IsIdenticalTo(nullptr));
  // Both answers come without comparing fonts, so the host is not asked for a name.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_FontNumToName), 0u);
}

TEST_F(ArticulationIdentityTest, ComparedFieldsMakeADifference) {
  struct Case {
    const char* what;
    std::function<void(rec::ArticulationDef&)> change;
  };
  std::vector<Case> cases = {
      {"main character", [](rec::ArticulationDef& r) { r.main.character = '^'; }},
      {"main size", [](rec::ArticulationDef& r) { r.main.size = 25; }},
      {"main font", [](rec::ArticulationDef& r) { r.main.font = 2; }},
      {"main effects 0x02", [](rec::ArticulationDef& r) { r.main.effects ^= 0x02; }},
      {"flipped character", [](rec::ArticulationDef& r) { r.flipped.character = 'v'; }},
      {"main uses no font", [](rec::ArticulationDef& r) { r.symbolFlags |= 0x0002; }},
      {"flipped uses no font", [](rec::ArticulationDef& r) { r.symbolFlags |= 0x0004; }},
      {"side code", [](rec::ArticulationDef& r) { r.flags |= 0x0001; }},
      {"automatic positioning", [](rec::ArticulationDef& r) { r.flags &= ~0x0008; }},
  };
  for (uint16_t bit : {0x0010, 0x0020, 0x0040, 0x0080, 0x0100, 0x0200, 0x1000, 0x2000, 0x4000})
    cases.push_back({"articulation flag", [bit](rec::ArticulationDef& r) { r.flags ^= bit; }});
  for (uint16_t bit : {0x0001, 0x0008, 0x0010, 0x0020, 0x0040})
    cases.push_back({"symbol flag", [bit](rec::ArticulationDef& r) { r.symbolFlags ^= bit; }});
  // The pattern ends at 0x6F, so 0x7777 differs from every patterned word. The offsets left out
  // are named fields, or host bytes that the next test expects to be ignored.
  for (int offset : {16, 18, 20, 28, 30, 36, 38, 40, 42, 44, 46}) cases.push_back({"word", Word(offset, 0x7777)});
  for (size_t i = 0; i < cases.size(); ++i) {
    // Many cases share a label such as "word", so the index tells which one failed.
    SCOPED_TRACE(testing::Message() << cases[i].what << " (case " << i << ")");
    EXPECT_FALSE(IdenticalAfter(cases[i].change));
  }
}

TEST_F(ArticulationIdentityTest, FieldsThatTakeNoPartMakeNone) {
  struct Case {
    const char* what;
    std::function<void(rec::ArticulationDef&)> change;
  };
  std::vector<Case> cases = {
      {"nothing", [](rec::ArticulationDef&) {}},
      {"flipped font", [](rec::ArticulationDef& r) { r.flipped.font = 31; }},
      {"flipped size", [](rec::ArticulationDef& r) { r.flipped.size = 99; }},
      {"flipped effects", [](rec::ArticulationDef& r) { r.flipped.effects = 0xFF; }},
      {"main effects 0x08", [](rec::ArticulationDef& r) { r.main.effects ^= 0x08; }},
      {"host bytes", [](rec::ArticulationDef& r) {
         // With the fields and words of the previous test, these offsets account for all 48 bytes
         // of the record.
         for (int i : {4, 5, 6, 7, 8, 9, 24, 25, 26, 27, 32, 33, 34, 35}) r.raw[static_cast<size_t>(i)] ^= 0xFF;
       }},
  };
  for (uint16_t bit : {0x0400, 0x0800, 0x8000})
    cases.push_back({"articulation flag", [bit](rec::ArticulationDef& r) { r.flags ^= bit; }});
  for (uint16_t bit : {0x0080, 0x0100, 0x8000})
    cases.push_back({"symbol flag", [bit](rec::ArticulationDef& r) { r.symbolFlags ^= bit; }});
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testing::Message() << cases[i].what << " (case " << i << ")");
    EXPECT_TRUE(IdenticalAfter(cases[i].change));
  }
}

TEST_F(ArticulationIdentityTest, CharactersOfSymbolsWithoutAFontAreNotCompared) {
  // Both symbols drop their fonts in both records, since r keeps the flags for the second Put. The
  // characters are then the only difference, and the same change to a flipped symbol that uses a
  // font does count.
  auto bothNoFont = [](rec::ArticulationDef& r) { r.symbolFlags |= 0x0002 | 0x0004; };
  rec::ArticulationDef r = Patterned();
  r.main = {'>', 1, 31, 24};
  bothNoFont(r);
  Put(1, r);
  r.main.character = '!';
  r.flipped.character = '?';
  Put(2, r);
  NCArticulationDef a, b;
  ASSERT_TRUE(a.Load(1));
  ASSERT_TRUE(b.Load(2));
  EXPECT_TRUE(a.IsIdenticalTo(&b));
}

}  // namespace
