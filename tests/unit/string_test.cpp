// NCString: storage growth, widening and narrowing, comparisons, integers and
// string resources.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "ncstring.h"
#include "ntvplatform_sim.h"
#include "ntvstrings.h"
#include "text_helpers.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------
TEST(NCStringStorage, NewStringIsEmptyWithoutStorage) {
  NCString s;
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetCapacity(), 0);
  // Even without storage the 8-bit form is an empty text and not null.
  EXPECT_STREQ(s.GetCString(), "");
  EXPECT_STREQ(s.ClassName(), "NCString");
}

TEST(NCStringStorage, GrowthGoesToTheMultipleOfTenAboveWhatIsRequired) {
  struct Case {
    int32_t start;  // capacity made first (0: none)
    int32_t required;
    int32_t capacity;
  };
  // Storage grows when the required length is not below the capacity, and then to (required / 10 +
  // 1) * 10. From 20, a length of 19 changes nothing while 20 gives 30, since the terminator needs
  // a place too. A smaller length does not shrink the storage, and -1 allocates none.
  const Case cases[] = {
      {0, 0, 10},  {0, 9, 10},   {0, 10, 20},  {0, 25, 30},  {0, 99, 100},
      {20, 19, 20}, {20, 20, 30}, {20, 5, 20},  {30, 31, 40}, {0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start) + ", required " + std::to_string(c.required));
    NCString s;
    // Asking for one less than a multiple of ten gives exactly that capacity: 19 makes 20.
    if (c.start > 0) s._ExpandStorageIfNecessary(c.start - 1);
    ASSERT_EQ(s.GetCapacity(), c.start);
    s._ExpandStorageIfNecessary(c.required);
    EXPECT_EQ(s.GetCapacity(), c.capacity);
  }
}

TEST(NCStringStorage, AppendingUnitByUnitGrowsEveryTenthUnitAndKeepsTheText) {
  NCString s;
  for (int16_t k = 1; k <= 21; ++k) {
    s.Append(static_cast<int16_t>('a' + k - 1));
    SCOPED_TRACE("length " + std::to_string(k));
    EXPECT_EQ(s.GetLength(), k);
    EXPECT_EQ(s.GetCapacity(), 10 * ((k + 10) / 10));  // 9 -> 10, 10 -> 20
    // One place must stay free for the terminator. That is why a text of 10 units already needs a
    // capacity of 20.
    EXPECT_GT(s.GetCapacity(), s.GetLength());
  }
  EXPECT_EQ(BytesOf(s), "abcdefghijklmnopqrstu");
}

TEST(NCStringStorage, SettingEmptyTextReleasesTheStorage) {
  auto s = MakeString("Flute");
  // Five units and the terminator fit into the first step of ten.
  ASSERT_EQ(s->GetCapacity(), 10);
  s->SetCString("");
  EXPECT_EQ(s->GetLength(), 0);
  // Empty text returns the string to the state of a new one, with no storage, instead of keeping a
  // buffer that holds just a terminator.
  EXPECT_EQ(s->GetCapacity(), 0);
  EXPECT_STREQ(s->GetCString(), "");

  auto u = MakeString("Oboe");
  // A lone terminator is the empty text in 16-bit form.
  const int16_t empty[] = {0};
  u->SetUnicodeString(empty);
  EXPECT_EQ(u->GetLength(), 0);
  EXPECT_EQ(u->GetCapacity(), 0);
}

TEST(NCStringStorage, SettingShorterTextKeepsTheLargerStorage) {
  auto s = MakeString(std::string(25, 'x'));
  ASSERT_EQ(s->GetCapacity(), 30);
  s->SetCString("ab");
  EXPECT_EQ(s->GetLength(), 2);
  EXPECT_EQ(s->GetCapacity(), 30);
  // Thirty units fill the capacity of 30 without room for the terminator, so this text moves the
  // storage up to 40.
  s->SetCString(std::string(30, 'y').c_str());
  EXPECT_EQ(s->GetCapacity(), 40);
  EXPECT_EQ(BytesOf(*s), std::string(30, 'y'));
}

// ---------------------------------------------------------------------------
// Units, widening and narrowing
// ---------------------------------------------------------------------------
TEST(NCStringUnits, ByteE9BecomesUnitFFE9AndComesBack) {
  auto s = MakeString("\xE9");
  ASSERT_EQ(s->GetLength(), 1);
  // The byte is widened as a signed char: 0xE9 is -23, which is 0xFFE9 in 16 bits. Narrowing keeps
  // the low byte and so restores 0xE9.
  EXPECT_EQ(static_cast<uint16_t>(s->GetItemAt(0)), 0xFFE9);
  EXPECT_STREQ(s->GetCString(), "\xE9");
  // Filled with a value other than 0, so the zero found in the second place must have been written
  // as the terminator. The buffer needs room for one unit more than the length.
  int16_t out[2] = {0x55, 0x55};
  s->GetUnicodeString(out);
  EXPECT_EQ(static_cast<uint16_t>(out[0]), 0xFFE9);
  EXPECT_EQ(out[1], 0);
}

TEST(NCStringUnits, EveryByteWidensAsASignedByteAndNarrowsBackUnchanged) {
  std::string all;
  // Starts at 1 because a zero byte would end the text.
  for (int b = 1; b <= 255; ++b) all += static_cast<char>(b);
  auto s = MakeString(all);
  ASSERT_EQ(s->GetLength(), 255);
  for (int b = 1; b <= 255; ++b) {
    SCOPED_TRACE(b);
    // From 0x80 on the sign bit fills the high byte: 0x7F stays 0x007F, while 0x80 becomes 0xFF80.
    uint16_t expected = b < 0x80 ? static_cast<uint16_t>(b) : static_cast<uint16_t>(0xFF00 | b);
    EXPECT_EQ(static_cast<uint16_t>(s->GetItemAt(b - 1)), expected);
  }
  EXPECT_EQ(std::string(s->GetCString()), all);

  // Appending and inserting 8-bit text widen the same way.
  NCString t;
  t.Append("\x80z");
  // Goes between the two units of the text, so the result is 0xFF80, 0xFFFF and 'z'.
  t.Insert("\xFF", 1);
  EXPECT_EQ(UnitsOf(t), (std::vector<int16_t>{static_cast<int16_t>(0xFF80), static_cast<int16_t>(0xFFFF), 'z'}));
}

TEST(NCStringUnits, SixteenBitTextIsCopiedUnitForUnitAndNarrowedToLowBytes) {
  const int16_t text[] = {0x0041, 0x1234, static_cast<int16_t>(0xFFE9), 0x7F42, 0};
  NCString s;
  s.SetUnicodeString(text);
  EXPECT_EQ(UnitsOf(s), (std::vector<int16_t>{0x0041, 0x1234, static_cast<int16_t>(0xFFE9), 0x7F42}));
  EXPECT_EQ(s.GetCapacity(), 10);
  // Low bytes are kept: 0x1234 gives 0x34, the character '4', and 0x7F42 gives 'B'. The literal is
  // split because a hex escape takes in every hex digit that follows, and B is one.
  EXPECT_STREQ(s.GetCString(), "A4\xE9" "B");
  // The fifth place is for the terminator; the nines show that it was written.
  int16_t out[5] = {9, 9, 9, 9, 9};
  s.GetUnicodeString(out);
  EXPECT_EQ(std::vector<int16_t>(out, out + 5), std::vector<int16_t>(text, text + 5));
}

TEST(NCStringUnits, UnitWithLowByteZeroEndsTheEightBitTextEarly) {
  // The unit 0x0100 is not zero, so it counts towards the length of 4. Its low byte is zero,
  // though, and ends the 8-bit form after "12".
  auto s = MakeUnits({'1', '2', 0x0100, '3'});
  EXPECT_EQ(s->GetLength(), 4);
  EXPECT_EQ(std::strlen(s->GetCString()), 2u);
  EXPECT_TRUE(s->IsEqual("12"));
  // The 8-bit comparison sees nothing after the "12", so a longer text cannot be equal. The
  // literal is split to keep the 3 out of the hex escape.
  EXPECT_FALSE(s->IsEqual("12\x01" "3"));
  EXPECT_EQ(s->GetInteger(0), 12);
  EXPECT_FALSE(s->StartsWith("12\x01"));
  // Read from a position past that unit, the 8-bit text goes on after it.
  EXPECT_EQ(s->GetInteger(3), 3);
  // Reading starts on the unit whose low byte is zero, so the 8-bit text from there is empty and
  // gives 0.
  EXPECT_EQ(s->GetInteger(2), 0);
}

TEST(NCStringUnits, GetItemAtAndIsCharacterAnswerNothingOutsideTheText) {
  auto s = MakeString("a)^");
  // Three units make 0 to 2 the valid positions. Position -1 and position 3, which is the length,
  // both answer 0.
  EXPECT_EQ(s->GetItemAt(-1), 0);
  EXPECT_EQ(s->GetItemAt(3), 0);
  EXPECT_EQ(s->GetItemAt(1), ')');
  EXPECT_FALSE(s->IsCharacter(3, static_cast<int16_t>('^')));
  EXPECT_FALSE(s->IsCharacter(-1, static_cast<int16_t>('a')));
  EXPECT_TRUE(s->IsCharacter(2, static_cast<int16_t>('^')));
  // The set form refuses the same positions. Without that check the terminator or memory before
  // the text could be compared.
  EXPECT_FALSE(s->IsCharacter(3, "^)"));
  EXPECT_FALSE(s->IsCharacter(-1, "a"));
}

TEST(NCStringUnits, IsCharacterWithASetMatchesAnyCharacterOfIt) {
  auto s = MakeString("a)\xE9");
  EXPECT_TRUE(s->IsCharacter(1, "^)"));
  EXPECT_FALSE(s->IsCharacter(0, "^)"));
  // An empty set and a null set contain no character, so neither matches.
  EXPECT_FALSE(s->IsCharacter(1, ""));
  EXPECT_FALSE(s->IsCharacter(1, static_cast<const char*>(nullptr)));
  EXPECT_TRUE(s->IsCharacter(2, "x\xE9"));
  EXPECT_TRUE(s->IsCharacter(2, static_cast<int16_t>(0xFFE9)));
  // The single-character form compares whole units. The text holds 0xFFE9, so a caller who passes
  // the byte unsigned, as 0x00E9, finds no match. A set given as 8-bit text is widened in the same
  // way as the text and does match.
  EXPECT_FALSE(s->IsCharacter(2, static_cast<int16_t>(0x00E9)));
}

// ---------------------------------------------------------------------------
// Copying, appending, inserting
// ---------------------------------------------------------------------------
TEST(NCStringEdit, AppendingAStringToItselfDoublesIt) {
  auto s = MakeString("ab");
  // Source and target are the same units. A copy that ran until the terminator would overwrite it
  // with the first unit and never reach an end, so the length has to be fixed before copying.
  s->Append(s.get());
  EXPECT_EQ(BytesOf(*s), "abab");
  // Also when the doubling has to grow the storage.
  auto t = MakeString("0123456");
  // Seven units and seven more make 14, which the capacity of 10 cannot hold. The storage being
  // read is replaced during the append, so the old units must remain readable until they are
  // copied.
  t->Append(t.get());
  EXPECT_EQ(BytesOf(*t), "01234560123456");
  EXPECT_EQ(t->GetCapacity(), 20);
}

TEST(NCStringEdit, SetStringCopiesUnitForUnit) {
  auto source = MakeUnits({'x', 0x1234, static_cast<int16_t>(0xFF80)});
  // Longer than the source, so units left over from the old text would show.
  auto s = MakeString("longer text here");
  s->SetString(source.get());
  EXPECT_EQ(UnitsOf(*s), UnitsOf(*source));
  // Setting a string to itself must leave it as it is; clearing the target first would lose the
  // text.
  s->SetString(s.get());
  EXPECT_EQ(UnitsOf(*s), UnitsOf(*source));
}

TEST(NCStringEdit, InsertPutsTheTextBeforeThePosition) {
  struct Case {
    const char* text;
    const char* inserted;
    int32_t position;
    const char* result;
  };
  const Case cases[] = {
      {"Flute", "1. ", 0, "1. Flute"}, {"Flute", " 1", 5, "Flute 1"}, {"Fute", "l", 1, "Flute"},
      {"", "abc", 0, "abc"},           {"abc", "", 1, "abc"},
      // Outside 0..length the position is taken as the nearer end.
      {"abc", "X", -4, "Xabc"},        {"abc", "X", 9, "abcX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " + " + c.inserted + " at " + std::to_string(c.position));
    auto s = MakeString(c.text);
    s->Insert(c.inserted, c.position);
    EXPECT_EQ(BytesOf(*s), c.result);
    // An insertion has to leave room for the terminator as well.
    EXPECT_GT(s->GetCapacity(), s->GetLength());
  }
}

// The string's own 8-bit form may be handed back to it: it is not released
// before it has been read.
TEST(NCStringEdit, OperationsAcceptTheStringsOwnEightBitForm) {
  auto s = MakeString("Oboe");
  // GetCString returns a buffer that belongs to the string, so the argument depends on the object
  // being changed.
  s->Append(s->GetCString());
  EXPECT_EQ(BytesOf(*s), "OboeOboe");
  // The eight units go in after the first four: "Oboe", "OboeOboe", "Oboe", which makes four in a
  // row.
  s->Insert(s->GetCString(), 4);
  EXPECT_EQ(BytesOf(*s), "OboeOboeOboeOboe");
  s->SetCString(s->GetCString());
  EXPECT_EQ(BytesOf(*s), "OboeOboeOboeOboe");
  EXPECT_TRUE(s->IsEqual(s->GetCString()));
  EXPECT_TRUE(s->StartsWith(s->GetCString()));
}

// ---------------------------------------------------------------------------
// Comparisons and search
// ---------------------------------------------------------------------------
TEST(NCStringCompare, IsEqualComparesTheEightBitFormsByteForByte) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Case matters, and a text is not equal to a longer one that it begins. The pairs of different
  // length are tried in both directions.
  const Case cases[] = {
      {"abc", "abc", true}, {"Abc", "abc", false}, {"abc", "abcd", false}, {"abcd", "abc", false},
      {"", "", true},       {"", "a", false},      {"\xE9", "\xE9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = MakeString(c.a);
    auto b = MakeString(c.b);
    EXPECT_EQ(a->IsEqual(c.b), c.equal);
    EXPECT_EQ(a->IsEqual(b.get()), c.equal);
  }
  auto s = MakeString("abc");
  EXPECT_TRUE(s->IsEqual(s.get()));
  // Null is equal to no text, in either form of the call.
  EXPECT_FALSE(s->IsEqual(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(s->IsEqual(static_cast<const NCString*>(nullptr)));
  // 8-bit forms: units that differ only above the low byte are equal.
  EXPECT_TRUE(MakeUnits({0x0141})->IsEqual(MakeUnits({0x0041}).get()));
}

TEST(NCStringCompare, StartsWithComparesThePrefixCaseSensitively) {
  struct Case {
    const char* text;
    const char* prefix;
    bool starts;
  };
  // An empty prefix fits each text, even an empty one, and a prefix longer than the text does not.
  // "^fontTxt(" starts with "^font", so this check alone does not tell the two tags apart.
  const Case cases[] = {
      {"abc", "", true},      {"", "", true},        {"ab", "abc", false}, {"abc", "abc", true},
      {"abcd", "ab", true},   {"Abc", "ab", false},  {"^fontTxt(", "^font", true},
      {"^Font(", "^font", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.prefix);
    EXPECT_EQ(MakeString(c.text)->StartsWith(c.prefix), c.starts);
  }
}

TEST(NCStringCompare, ContainsSearchesUnitForUnit) {
  struct Case {
    const char* text;
    const char* other;
    bool contains;
  };
  // Empty text is contained in each of these texts. In "aab" the search for "ab" fails at position
  // 0 after one matching unit and has to resume at position 1, not behind the units already
  // compared.
  const Case cases[] = {
      {"Allegro", "", true}, {"", "", true},          {"", "a", false},         {"Allegro", "leg", true},
      {"Allegro", "gro", true}, {"Allegro", "Allegro", true}, {"Allegro", "Allegros", false},
      {"Allegro", "leG", false}, {"aab", "ab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.other);
    EXPECT_EQ(MakeString(c.text)->Contains(MakeString(c.other).get()), c.contains);
  }
  // Exact units: a unit that only shares the low byte is another unit.
  EXPECT_FALSE(MakeUnits({'x', 0x0141})->Contains(MakeUnits({0x0041}).get()));
}

// ---------------------------------------------------------------------------
// Integers
// ---------------------------------------------------------------------------
TEST(NCStringInteger, GetIntegerReadsDecimalFromThePosition) {
  struct Case {
    const char* text;
    int32_t position;
    int32_t value;
  };
  // White space is skipped, one sign is accepted, and digits are read up to the first other
  // character. Without a digit the result is 0, as for "- 5" and "--5". Values beyond 32 bits stop
  // at the nearer limit, and a position at or outside the ends of the text gives 0.
  const Case cases[] = {
      {"Font12", 4, 12},
      {"Font", 4, 0},
      {"  -7x", 0, -7},
      {"+15", 0, 15},
      {"\t\n 42", 0, 42},
      {"- 5", 0, 0},
      {"--5", 0, 0},
      {"abc", 0, 0},
      {"12", 2, 0},
      {"12", 3, 0},
      {"12", -1, 0},
      {"007", 0, 7},
      {"2147483647", 0, INT32_MAX},
      {"-2147483648", 0, INT32_MIN},
      {"99999999999", 0, INT32_MAX},
      {"-99999999999", 0, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' from " + std::to_string(c.position));
    EXPECT_EQ(MakeString(c.text)->GetInteger(c.position), c.value);
  }
}

TEST(NCStringInteger, SetAndAppendIntegerWriteDecimal) {
  struct Case {
    int32_t value;
    const char* text;
  };
  // INT32_MIN is included because its positive counterpart does not fit into 32 bits, so a
  // conversion that first drops the sign would fail on it.
  const Case cases[] = {{-45, "-45"}, {0, "0"}, {7, "7"}, {1000, "1000"},
                        {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // SetInteger has to replace this text completely, while AppendInteger below keeps what was
    // there.
    auto s = MakeString("old text");
    s->SetInteger(c.value);
    EXPECT_EQ(BytesOf(*s), c.text);
    auto t = MakeString("No. ");
    t->AppendInteger(c.value);
    EXPECT_EQ(BytesOf(*t), std::string("No. ") + c.text);
  }
}

// ---------------------------------------------------------------------------
// Collections of strings
// ---------------------------------------------------------------------------
TEST(NCStrings, OwnsItsStrings) {
  // Created with new so that the test decides when the list, and with it the strings, is
  // destroyed.
  auto* list = new NCStrings;
  EXPECT_STREQ(list->ClassName(), "NCStrings");
  // The release passes ownership to the list; a unique_ptr that kept the string would delete it a
  // second time.
  list->Add(MakeString("a").release());
  list->Add(MakeString("b").release());
  EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list->GetItemAt(2), nullptr);
  delete list;  // the strings go with it (the leak checker of sanitized builds sees any left)
}

// ---------------------------------------------------------------------------
// String resources
// ---------------------------------------------------------------------------
// The strings of ntvstrings.h: in the Windows build from the real module
// ntvstrings.dll (its string table compiled from strings.rc), elsewhere from
// the platform stand-in under the same name.
class StringResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleState();
    // The module handle is static and shared between strings. Left over from another test, it
    // would answer calls made without a module name.
    NCString::_ResInstance = nullptr;
#if defined(_WIN32)
    // The module is loaded here and held until TearDown, so it is present in the process while
    // LoadResource looks for it by name.
    library_ = ::LoadLibraryA(NTV_STRINGS_MODULE);
    ASSERT_NE(library_, nullptr) << NTV_STRINGS_MODULE " is not next to the test program";
#else
    // NTV_STR_MISSING is not registered, which is what the test of the missing string relies on.
    plat::sim::RegisterModule(NTV_STRINGS_MODULE, nullptr,
                              {{NTV_STR_TEMPO, NTV_STR_TEMPO_TEXT},
                               {NTV_STR_TAGGED, NTV_STR_TAGGED_TEXT},
                               {NTV_STR_FULL, NTV_STR_FULL_TEXT},
                               {NTV_STR_OVERLONG, NTV_STR_OVERLONG_TEXT}});
#endif
  }
  void TearDown() override {
    // The shared handle is cleared before the library is freed, so it does not refer to a module
    // that is gone.
    NCString::_ResInstance = nullptr;
#if defined(_WIN32)
    if (library_) ::FreeLibrary(library_);
#endif
    ResetModuleState();
  }
#if defined(_WIN32)
  HMODULE library_ = nullptr;
#endif
};

TEST_F(StringResourceTest, LoadResourceReadsTheStringOfTheNamedModule) {
  NCString s;
  EXPECT_TRUE(s.LoadResource(NTV_STR_TEMPO, NTV_STRINGS_MODULE));
  EXPECT_EQ(BytesOf(s), NTV_STR_TEMPO_TEXT);
  EXPECT_TRUE(s.LoadResource(NTV_STR_TAGGED, NTV_STRINGS_MODULE));
  EXPECT_EQ(BytesOf(s), NTV_STR_TAGGED_TEXT);
  // The handle found by name is kept for later calls without one.
  EXPECT_NE(NCString::_ResInstance, nullptr);
}

TEST_F(StringResourceTest, LoadResourceWithoutANameUsesTheModuleNamedLast) {
  NCString s;
  ASSERT_TRUE(s.LoadResource(NTV_STR_TEMPO, NTV_STRINGS_MODULE));
  // The lookup count is taken after the named call. The next call comes from a different string,
  // which shows that the remembered module does not belong to one object.
  size_t lookups = plat::sim::ModuleLookups().size();
  NCString t;
  EXPECT_TRUE(t.LoadResource(NTV_STR_TAGGED, nullptr));
  EXPECT_EQ(BytesOf(t), NTV_STR_TAGGED_TEXT);
  EXPECT_EQ(plat::sim::ModuleLookups().size(), lookups);  // nothing looked up again

  // A name that finds no module is remembered all the same.
  EXPECT_FALSE(t.LoadResource(NTV_STR_TEMPO, "nosuchmodule.dll"));
  // A failed lookup overwrites the remembered handle with null. The call without a name then fails
  // too, instead of falling back to the module that was found earlier.
  EXPECT_EQ(NCString::_ResInstance, nullptr);
  EXPECT_FALSE(t.LoadResource(NTV_STR_TEMPO, nullptr));
  EXPECT_EQ(BytesOf(t), "Resource String Error");
}

TEST_F(StringResourceTest, LoadResourceOfAMissingStringGivesTheErrorText) {
  NCString s;
  // Old text that must not survive: on failure the string holds the error text, and the false
  // result is what tells it from a real resource.
  s.SetCString("before");
  EXPECT_FALSE(s.LoadResource(NTV_STR_MISSING, NTV_STRINGS_MODULE));
  EXPECT_EQ(BytesOf(s), "Resource String Error");
}

TEST_F(StringResourceTest, LoadResourceTakesAtMost499Characters) {
  const std::string full = NTV_STR_FULL_TEXT;
  const std::string overlong = NTV_STR_OVERLONG_TEXT;
  // Checks the test data first. 499 characters and a terminator fill a buffer of 500 exactly, and
  // 600 go well beyond it.
  ASSERT_EQ(full.size(), 499u);
  ASSERT_EQ(overlong.size(), 600u);
  NCString s;
  EXPECT_TRUE(s.LoadResource(NTV_STR_FULL, NTV_STRINGS_MODULE));
  EXPECT_EQ(BytesOf(s), full);
  // 499 units need a capacity above 499, and the next multiple of ten is 500.
  EXPECT_EQ(s.GetCapacity(), 500);
  EXPECT_TRUE(s.LoadResource(NTV_STR_OVERLONG, NTV_STRINGS_MODULE));
  // A text that is too long is cut and still counts as loaded.
  EXPECT_EQ(s.GetLength(), 499);
  EXPECT_EQ(BytesOf(s), overlong.substr(0, 499));
}

// A faulty platform fills the whole 500-character buffer without a
// terminator and reports 500 characters: the text stops at the buffer's last
// character but one, and nothing beyond the buffer is read.
TEST_F(StringResourceTest, LoadResourceStopsAtTheBufferWhenThePlatformLeavesNoTerminator) {
  const std::string overlong = NTV_STR_OVERLONG_TEXT;
  // Text 1 is longer than the buffer, text 2 fills it to the last character, and text 3 leaves
  // room. The first two begin with the same 500 characters, so both must end as the same 499.
  plat::sim::RegisterModule("faulty.dll", nullptr, {{1, overlong}, {2, overlong.substr(0, 500)}, {3, "short"}});
  plat::sim::SetUnterminatedStrings(true);
  for (plat::UINT id : {1u, 2u}) {
    SCOPED_TRACE(id);
    NCString s;
    EXPECT_TRUE(s.LoadResource(static_cast<int32_t>(id), "faulty.dll"));
    EXPECT_EQ(s.GetLength(), 499);
    EXPECT_EQ(BytesOf(s), overlong.substr(0, 499));
  }
  NCString s;
  // The module is the one named in the loop, and the faulty mode is still on. A short text comes
  // back whole all the same.
  EXPECT_TRUE(s.LoadResource(3, nullptr));
  EXPECT_EQ(BytesOf(s), "short");
}

// Both builds: a stand-in module's strings, with bytes above 0x7F.
TEST_F(StringResourceTest, LoadResourceWidensHighBytesAsSignedBytes) {
  plat::sim::RegisterModule("standin.dll", nullptr, {{7, "Caf\xE9"}});
  NCString s;
  ASSERT_TRUE(s.LoadResource(7, "standin.dll"));
  // Resource text is widened like other 8-bit text, so 0xE9 becomes 0xFFE9 and not 0x00E9.
  EXPECT_EQ(UnitsOf(s), (std::vector<int16_t>{'C', 'a', 'f', static_cast<int16_t>(0xFFE9)}));
}

}  // namespace
