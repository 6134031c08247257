// Key and time signatures: the key word's accidentals, root and altered
// notes, sameness, and the names of keys and time signatures.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "ncsignature.h"
#include "ncstring.h"

namespace {

std::string Name(const NCKeySignature& key) {
  NCString s;
  s.SetCString("left over");
  key.MakeString(&s);
  return s.GetCString();
}

std::string Name(const NCTimeSignature& time) {
  NCString s;
  s.SetCString("left over");
  time.MakeString(&s);
  return s.GetCString();
}

struct KeyCase {
  uint16_t key;
  int32_t sharps, flats, root, relation, absolute;
  const char* name;
};
// gtest would otherwise print the padding bytes of a case.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << "key word " << c.key << " (" << c.name << ")"; }

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, CalculationsAndName) {
  const KeyCase& c = GetParam();
  NCKeySignature key(c.key);
  EXPECT_EQ(key.CalcSharps(), c.sharps);
  EXPECT_EQ(key.CalcFlats(), c.flats);
  EXPECT_EQ(key.CalcScaleRootIndex(), c.root);
  EXPECT_EQ(key.CalcRootRelationIndex(), c.relation);
  EXPECT_EQ(key.CalcRootRelationAbsoluteIndex(), c.absolute);
  EXPECT_EQ(Name(key), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(KeyCase{0x0000, 0, 0, 2, 0, 0, "C major"}, KeyCase{0x0001, 1, 0, 6, 4, 4, "G major"},
                      KeyCase{0x0006, 6, 0, 5, 3, 3, "F sharp major"}, KeyCase{0x0007, 7, 0, 2, 0, 0, "C sharp major"},
                      KeyCase{0x00FE, 0, 2, 1, 6, 6, "B flat major"}, KeyCase{0x00F9, 0, 7, 2, 7, 7, "C flat major"},
                      KeyCase{0x0100, 0, 0, 0, 0, 5, "a minor"}, KeyCase{0x0103, 3, 0, 5, 5, 3, "f sharp minor"},
                      KeyCase{0x01FD, 0, 3, 2, 2, 0, "c minor"}, KeyCase{0x01F9, 0, 7, 0, 7, 5, "a flat minor"},
                      KeyCase{0x0008, 8, 0, 6, 4, 4, "G sharp major"},
                      // The count of accidentals is the signed low byte.
                      KeyCase{0x0080, 0, 128, 1, 6, 6, "B flat major"},
                      // The mode is the high byte, read unsigned: none of these is standard.
                      KeyCase{0x0200, -1, -1, -1, -1, -1, ""}, KeyCase{0x4000, -1, -1, -1, -1, -1, ""},
                      KeyCase{0x8005, -1, -1, -1, -1, -1, ""}, KeyCase{0xC000, -1, -1, -1, -1, -1, ""},
                      KeyCase{0xFFFF, -1, -1, -1, -1, -1, ""}),
                         PrintedCaseName());

TEST(KeySignature, AlteredNotesFollowTheOrdersOfSharpsAndFlats) {
  // Letter indexes: A 0, B 1, C 2, D 3, E 4, F 5, G 6.
  const int sharpOrder[7] = {5, 2, 6, 3, 0, 4, 1};  // F C G D A E B
  const int flatOrder[7] = {1, 4, 0, 3, 6, 2, 5};   // B E A D G C F
  for (int count = 0; count <= 7; ++count) {
    SCOPED_TRACE(count);
    NCKeySignature sharps(static_cast<uint16_t>(count));
    NCKeySignature flats(static_cast<uint16_t>(static_cast<uint8_t>(-count)));
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(sharps.IsSharpNote(sharpOrder[i]), i < count) << sharpOrder[i];
      EXPECT_EQ(flats.IsFlatNote(flatOrder[i]), i < count) << flatOrder[i];
      EXPECT_FALSE(sharps.IsFlatNote(i));
      EXPECT_FALSE(flats.IsSharpNote(i));
    }
  }
  for (uint16_t key : {0x0007, 0x00F9, 0x0200, 0x8005}) {
    NCKeySignature k(key);
    for (int letter : {-1, 7, 100}) {
      EXPECT_FALSE(k.IsSharpNote(letter)) << key << " " << letter;
      EXPECT_FALSE(k.IsFlatNote(letter)) << key << " " << letter;
    }
  }
}

TEST(KeySignature, IsIdentical_SameModeAndAccidentals) {
  struct {
    uint16_t a, b;
    bool same;
  } cases[] = {
      {0x0000, 0x0000, true},  {0x0001, 0x0001, true},  {0x0001, 0x0101, false}, {0x0000, 0x0100, false},
      {0x00FE, 0x00FD, false}, {0x01FD, 0x01FD, true},  {0x0007, 0x00F9, false}, {0x0000, 0x0200, false},
      {0x0200, 0x4000, true},  {0x8005, 0xC000, true},  {0x0100, 0x8005, false}, {0x0000, 0xC000, false},
      // The same root letter and no sharps: the flats tell them apart.
      {0x0000, 0x00F9, false}, {0x0100, 0x01F9, false},
  };
  for (const auto& c : cases) {
    NCKeySignature a(c.a), b(c.b);
    EXPECT_EQ(a.IsIdentical(&b), c.same) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(b.IsIdentical(&a), c.same) << std::hex << c.b << " " << c.a;
  }
  NCKeySignature c(0);
  EXPECT_FALSE(c.IsIdentical(static_cast<const NCKeySignature*>(nullptr)));
  EXPECT_STREQ(c.ClassName(), "NCKeySignature");
}

TEST(TimeSignature, MakeString) {
  struct {
    int16_t beats, duration;
    const char* text;
  } cases[] = {
      {4, 1024, "4/4"},   {2, 1536, "6/8"},    {3, 2048, "3/2"},   {3, 768, "9/16"},  {0, 1024, "???"},
      {4, 0, "???"},      {0, 0, "???"},       {6, 512, "6/8"},    {1, 4096, "1/1"},  {5, 64, "5/64"},
      {2, 3072, "6/4"},   {2, 6144, "6/2"},    {12, 256, "12/16"}, {-3, 1024, "-3/4"},
      // A negative beat, or one longer than a whole note.
      {2, 8192, "???"},   {4, -1024, "???"},   {4, -1536, "???"},  {1, 32767, "???"}, {1, 4097, "???"},
      {-1, -3, "???"},
      // Any other beat: the truncating division.
      {3, 341, "3/12"},   {3, 1000, "3/4"},    {3, 1200, "9/10"},  {1, 4094, "1/1"},  {2, 1, "2/4096"},
      {7, 12285, "21/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beats << " of " << c.duration);
    EXPECT_EQ(Name(NCTimeSignature(c.beats, c.duration)), c.text);
  }
  // Beats times three does not wrap at 16 bits.
  EXPECT_EQ(Name(NCTimeSignature(32767, 1536)), "98301/8");
  EXPECT_STREQ(NCTimeSignature().ClassName(), "NCTimeSignature");
}

// No string to write into: the call returns without touching memory (a
// write through the null string would end the test), and the signatures
// still give their names to a string given afterwards.
TEST(Signatures, MakeStringWithoutAStringDoesNothing) {
  const NCKeySignature key(0x0001);
  const NCTimeSignature time(3, 1024);
  EXPECT_NO_THROW(key.MakeString(nullptr));
  EXPECT_NO_THROW(time.MakeString(nullptr));
  EXPECT_EQ(key.GetKey(), 0x0001);
  EXPECT_EQ(time.GetBeats(), 3);
  EXPECT_EQ(time.GetBeatDuration(), 1024);
  EXPECT_EQ(Name(key), "G major");
  EXPECT_EQ(Name(time), "3/4");
}

}  // namespace
