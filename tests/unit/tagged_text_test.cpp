// The host's tagged text: trimming tags, splitting texts into tags and tags
// into components, the font in force at the end of a text, and NCFontInfo.
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "host_fixture.h"
#include "ncstring.h"
#include "text_helpers.h"

namespace {

// ---------------------------------------------------------------------------
// Trimming
// ---------------------------------------------------------------------------
struct TrimCase {
  // A text, what is left of it after trimming, and what the trimming call must return.
  const char* text;
  const char* result;
  bool found;
};

// Printed by its text: gtest's raw-byte printer would read the padding.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Trimming works on the string alone, so these cases run without the host fixture.
class TrimVellixTagsTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimVellixTagsTest, RemovesEveryTagInPlace) {
  const TrimCase& c = GetParam();
  auto s = MakeString(c.text);
  // Read before the trim, which shortens the text but must not reallocate or shrink its storage.
  int32_t capacity = s->GetCapacity();
  EXPECT_EQ(s->TrimVellixTags(), c.found);
  EXPECT_EQ(BytesOf(*s), c.result);
  EXPECT_EQ(s->GetCapacity(), capacity);  // the storage stays
}

// A tag runs from its caret to the first closing parenthesis: in "a^b(c^d)e)f" the part "^b(c^d)"
// goes and "ae)f" is left. Turning "^^" into "^" changes the text but is not a tag found, so "50^^
// off" answers false. In "^^^" the first two carets make a literal one and the third opens a tag
// that runs to the end.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrimVellixTagsTest,
    ::testing::Values(TrimCase{"^font(Courier,4096)^size(12)^nfx(0)Allegro", "Allegro", true},
                      TrimCase{"50^^ off", "50^ off", false},
                      TrimCase{"abc^", "abc", true},          // a trailing "^" opens a tag to the end
                      TrimCase{"^size(12", "", true},         // unclosed
                      TrimCase{"", "", false},
                      TrimCase{"plain text", "plain text", false},
                      TrimCase{"^^^", "^", true},
                      TrimCase{"^^", "^", false},
                      TrimCase{"a^b(c^d)e)f", "ae)f", true},  // "^" means nothing inside a tag
                      TrimCase{"x^((y))z", "x)z", true},      // no nesting: the first ")" closes
                      TrimCase{"^flat()\xE9t\xE9", "\xE9t\xE9", true}),
                         PrintedCaseName());

class TrimVellixFontTagsTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimVellixFontTagsTest, RemovesOnlyClosedFontTags) {
  const TrimCase& c = GetParam();
  auto s = MakeString(c.text);
  EXPECT_EQ(s->TrimVellixFontTags(), c.found);
  EXPECT_EQ(BytesOf(*s), c.result);
}

// The tag name is matched by its beginning, so "^fontx" and "^sizes" count as font tags and "^siz"
// does not. "^Font" is accepted but "^FONT" is not. The answer tells only whether a closed font
// tag was removed, so "^flat(" empties the text and still gives false. "^^font(x)" becomes the
// literal text "^font(x)", which a second trim would take for a tag, so a text should be trimmed
// once.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrimVellixFontTagsTest,
    ::testing::Values(TrimCase{"^fontTxt(Courier,4096)Flute ^flat()", "Flute ^flat()", true},
                      TrimCase{"^font(Courier,4096)^size(12)^nfx(0)Allegro", "Allegro", true},
                      TrimCase{"^fontMus(Maestro,4096)^fontNum(Font3,4096)1", "1", true},
                      TrimCase{"50^^ off", "50^ off", false},
                      TrimCase{"^^font(x)", "^font(x)", false},
                      TrimCase{"^fontx(1)A", "A", true},       // begins with "^font"
                      TrimCase{"^FONT(1)A", "^FONT(1)A", false},
                      TrimCase{"^Font(1)A", "A", true},
                      TrimCase{"^sizes(1)^siz(2)", "^siz(2)", true},
                      TrimCase{"^nfx(3)B", "B", true},
                      TrimCase{"abc^size(12", "abc", false},   // an open tag is dropped, not counted
                      TrimCase{"^flat(", "", false},
                      TrimCase{"", "", false},
                      TrimCase{"a^b(^c)d", "a^b(^c)d", false},
                      TrimCase{"^sharp()^size(9)\xE9", "^sharp()\xE9", true}),
                         PrintedCaseName());

// ---------------------------------------------------------------------------
// Splitting
// ---------------------------------------------------------------------------
TEST(CreateVellixStrings, GivesOneStringPerTagInOrder) {
  struct Case {
    const char* text;
    std::vector<std::string> tags;
  };
  // Plain text and doubled carets give no entry, so the first case yields two tags out of eight
  // pieces of text and markup. An unclosed tag is returned up to the end of the text, even when it
  // is a lone "^". In "^^^x)y" the first two carets are a literal one, and the tag starts at the
  // third.
  const Case cases[] = {
      {"a^b(1)c^^d^e(2,3)", {"^b(1)", "^e(2,3)"}},
      {"plain", {}},
      {"", {}},
      {"^open(1", {"^open(1"}},
      {"^", {"^"}},
      {"^a(^b)c)", {"^a(^b)"}},
      {"^^^x)y", {"^x)"}},
      {"^font(Arial,4096)^size(10)^nfx(1)", {"^font(Arial,4096)", "^size(10)", "^nfx(1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The source string is a temporary that is gone after this statement, so the returned list
    // must own copies of the tags.
    std::unique_ptr<NCStrings> tags(MakeString(c.text)->CreateVellixStrings());
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(TextsOf(tags.get()), c.tags);
  }
}

TEST(CreateVellixComponents, SplitsATagAtCommasAndParentheses) {
  struct Case {
    const char* text;
    bool isNull;
    std::vector<std::string> components;
  };
  // Commas and both parentheses separate components, and empty pieces are dropped: "^size((12))"
  // gives "size" and "12", and "^,,(" gives nothing at all. A text that does not start with a
  // caret, or has nothing after it, is no tag and gives null.
  const Case cases[] = {
      {"^font(Times New Roman,4096)", false, {"font", "Times New Roman", "4096"}},
      {"^size((12))", false, {"size", "12"}},
      {"^a, b", false, {"a", " b"}},  // white space belongs to the component
      {"^x", false, {"x"}},
      {"^()", false, {}},
      {"^,,(", false, {}},
      {"size(12)", true, {}},
      {"^", true, {}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<NCStrings> components(MakeString(c.text)->CreateVellixComponents());
    // Null means the text is no tag, while an empty list means a tag without components. A caller
    // has to check for null before it reads the list.
    if (c.isNull) {
      EXPECT_EQ(components, nullptr);
    } else {
      ASSERT_NE(components, nullptr);
      EXPECT_EQ(TextsOf(components.get()), c.components);
    }
  }
}

// ---------------------------------------------------------------------------
// The font at the end of a text
// ---------------------------------------------------------------------------
class FontInfoTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The host's font numbers and names. Number 0 is a real font here, so a number read as 0 can
    // be told from a font that is not known.
    host->fonts = {{0, "Zero Sans"}, {3, "Arial"}, {7, "Petrucci"}};
  }
};

TEST_F(FontInfoTest, CreateLastFontInfoGivesTheFontInForceAtTheEnd) {
  struct Case {
    std::string text;
    std::string name;
    int16_t size;
    uint16_t effects;
  };
  // The result starts as Times New Roman, 12, 0, and each tag with an argument replaces its own
  // part, so the later ^size(10) wins over ^size(14). An argument of "Font" and digits is a font
  // number; without digits it counts as 0. Tag names must match exactly, so "^Font" is ignored
  // here although TrimVellixFontTags removes it. Size and effects keep the low 16 bits: 70000
  // becomes 4464, 65537 becomes 1, and -1 as effects becomes 65535.
  const Case cases[] = {
      {"^font(Courier,4096)^size(14)^nfx(3)text^size(10)", "Courier", 10, 3},
      {"plain text", "Times New Roman", 12, 0},
      {"", "Times New Roman", 12, 0},
      {"^font(Font7,4096)", "Petrucci", 12, 0},
      {"^fontTxt(Font3,4096)", "Arial", 12, 0},
      {"^font(Font,4096)", "Zero Sans", 12, 0},
      {"^font(Font99,4096)", "Times New Roman", 12, 0},  // a number the host does not know
      {"^Font(Courier,4096)", "Times New Roman", 12, 0},
      {"^fonts(Courier)^fontmus(Courier)", "Times New Roman", 12, 0},
      {"^fontMus(Maestro,4096)", "Maestro", 12, 0},
      {"^fontNum(Courier New,4096)", "Courier New", 12, 0},
      {"^font(Arial)^size(9)abc^", "Arial", 9, 0},  // a lone "^" at the end is ignored
      {"^font(Arial)^font", "Arial", 12, 0},
      {"^font()^size()^nfx()", "Times New Roman", 12, 0},  // tags without an argument
      {"^size( 14 )", "Times New Roman", 14, 0},
      {"^size(-3)", "Times New Roman", -3, 0},
      {"^size(70000)", "Times New Roman", static_cast<int16_t>(70000 & 0xFFFF), 0},
      {"^nfx(65535)", "Times New Roman", 12, 0xFFFF},
      {"^nfx(-1)", "Times New Roman", 12, 0xFFFF},
      {"^nfx(65537)", "Times New Roman", 12, 1},
      {"^^font(Courier)", "Times New Roman", 12, 0},
      {"^font(Caf\xE9)", "Caf\xE9", 12, 0},
      {"^font(" + std::string(300, 'N') + ")", std::string(255, 'N'), 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<NCFontInfo> font(MakeString(c.text)->CreateLastFontInfo());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::string(font->GetName()), c.name);
    EXPECT_EQ(font->GetSize(), c.size);
    EXPECT_EQ(font->GetEffects(), c.effects);
  }
}

TEST_F(FontInfoTest, FontNumbersAreAskedOfTheHost) {
  std::unique_ptr<NCFontInfo> font(MakeString("^font(Font7,4096)")->CreateLastFontInfo());
  // One call with the number 7 and no more: the "4096" in the tag is not sent to the host.
  auto calls = host->CallsTo(NotavoCallback::NX_FontNumToName);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{7}));
  EXPECT_EQ(calls[0].version, 0x0F000200u);
  // A text without a font number asks nothing.
  host->ClearTrace();
  std::unique_ptr<NCFontInfo> named(MakeString("^font(Arial)^size(3)")->CreateLastFontInfo());
  EXPECT_TRUE(host->trace.empty());
}

// ---------------------------------------------------------------------------
// NCFontInfo
// ---------------------------------------------------------------------------
TEST_F(FontInfoTest, NewFontInfoHasTheDefaults) {
  NCFontInfo font;
  EXPECT_STREQ(font.GetName(), "Times New Roman");
  EXPECT_EQ(font.GetSize(), 12);
  EXPECT_EQ(font.GetEffects(), 0);
  // The class has no name of its own and answers with that of its base, so ClassName cannot be
  // used to recognise it.
  EXPECT_STREQ(font.ClassName(), "__NCBase");
}

TEST_F(FontInfoTest, MakeVellixStringWritesTheThreeFontTags) {
  struct Case {
    const char* name;
    int16_t size;
    uint16_t effects;
    const char* text;
  };
  // The size is written as a signed number and the effects as an unsigned one, so 0xFFFF becomes
  // 65535 and not -1. An empty name still gives a complete tag.
  const Case cases[] = {
      {"Times New Roman", 12, 0, "^font(Times New Roman,4096)^size(12)^nfx(0)"},
      {"Arial", -3, 0xFFFF, "^font(Arial,4096)^size(-3)^nfx(65535)"},
      {"", 0, 0x8000, "^font(,4096)^size(0)^nfx(32768)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NCFontInfo font;
    font.SetName(c.name);
    font.SetSize(c.size);
    font.SetEffects(c.effects);
    // Starts with other text, to show that the tags replace what the string held and are not
    // appended to it.
    auto s = MakeString("replaced");
    font.MakeVellixString(s.get());
    EXPECT_EQ(BytesOf(*s), c.text);
  }
}

TEST_F(FontInfoTest, MakeVellixStringReadsBackAsTheSameFont) {
  NCFontInfo font;
  font.SetName("Courier New");
  font.SetSize(28);
  font.SetEffects(0x00A3);
  NCString text;
  font.MakeVellixString(&text);
  // Text after the tags must not disturb the result, since the font in force at the end is still
  // the one they set.
  text.Append("Adagio");
  std::unique_ptr<NCFontInfo> back(text.CreateLastFontInfo());
  EXPECT_STREQ(back->GetName(), "Courier New");
  EXPECT_EQ(back->GetSize(), 28);
  // Checked apart from IsIdenticalTo, which leaves some effect bits out of its comparison. 0x00A3
  // is written as 163 and has to come back whole.
  EXPECT_EQ(back->GetEffects(), 0x00A3);
  EXPECT_TRUE(back->IsIdenticalTo(&font));
}

TEST_F(FontInfoTest, IsIdenticalToComparesNameSizeAndSixEffectBits) {
  struct Case {
    const char* what;
    uint16_t effects;
    int16_t size;
    const char* name;
    bool identical;
  };
  // The bits that count are 0x0001, 0x0002, 0x0004, 0x0020, 0x0040 and 0x0080, together 0x00E7.
  // 0xFF00 and 0x00E7 have no bit in common, so a font with those effects equals one with none.
  // Size and name must match exactly, including the case of the letters.
  const Case cases[] = {
      {"the same", 0x0000, 12, "Times New Roman", true},
      {"bit 0x0008", 0x0008, 12, "Times New Roman", true},
      {"bit 0x0010", 0x0010, 12, "Times New Roman", true},
      {"bits 0x0100-0x8000", 0xFF00, 12, "Times New Roman", true},
      {"bit 0x0001", 0x0001, 12, "Times New Roman", false},
      {"bit 0x0002", 0x0002, 12, "Times New Roman", false},
      {"bit 0x0004", 0x0004, 12, "Times New Roman", false},
      {"bit 0x0020", 0x0020, 12, "Times New Roman", false},
      {"bit 0x0040", 0x0040, 12, "Times New Roman", false},
      {"bit 0x0080", 0x0080, 12, "Times New Roman", false},
      {"size", 0x0000, 13, "Times New Roman", false},
      {"name case", 0x0000, 12, "times new roman", false},
      {"name", 0x0000, 12, "Times New Roman2", false},
  };
  NCFontInfo base;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NCFontInfo other;
    other.SetEffects(c.effects);
    other.SetSize(c.size);
    other.SetName(c.name);
    EXPECT_EQ(base.IsIdenticalTo(&other), c.identical);
    // Asked both ways round, so that the answer cannot depend on which font is the argument.
    EXPECT_EQ(other.IsIdenticalTo(&base), c.identical);
  }
  EXPECT_FALSE(base.IsIdenticalTo(nullptr));
  EXPECT_TRUE(base.IsIdenticalTo(&base));
}

TEST_F(FontInfoTest, SetNameCutsLongNamesTo255Characters) {
  NCFontInfo font;
  const std::string longName(400, 'L');
  // The limit of 255 characters leaves room for the terminator in 256 bytes.
  font.SetName(longName.c_str());
  EXPECT_EQ(std::string(font.GetName()), longName.substr(0, 255));
}

TEST_F(FontInfoTest, GetNameByIDAnswersTheHostsNumber) {
  NCFontInfo font;
  font.SetName("Petrucci");
  // Despite its name, the getter returns a number: it sends the current name to the host and
  // answers with what the host's table holds for it.
  EXPECT_EQ(font.GetNameByID(), 7);
  auto calls = host->CallsTo(NotavoCallback::NX_FontNameToNum);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "Petrucci");
  EXPECT_EQ(calls[0].version, 0x0F000200u);
}

TEST_F(FontInfoTest, SetNameByIDTakesTheHostsNameOrTimesNewRoman) {
  NCFontInfo font;
  font.SetNameByID(3);
  EXPECT_STREQ(font.GetName(), "Arial");
  // The host knows neither 42 nor -1. The name set before must give way to the default, so a
  // failed lookup does not leave "Arial" in place.
  font.SetNameByID(42);
  EXPECT_STREQ(font.GetName(), "Times New Roman");
  font.SetNameByID(-1);
  EXPECT_STREQ(font.GetName(), "Times New Roman");
}

// A faulty host fills all 256 bytes of the name buffer without a terminator:
// the name is cut to 255 characters, and nothing beyond the buffer is read.
TEST_F(FontInfoTest, SetNameByIDStopsAtTheBufferWhenTheHostLeavesNoTerminator) {
  host->unterminatedFontNames = true;
  host->fonts[5] = std::string(300, 'W');
  NCFontInfo font;
  font.SetNameByID(7);
  // The host pads the rest of its buffer with '#'. The 8 letters of the name and 247 of the
  // padding make up the 255 characters kept.
  EXPECT_EQ(std::string(font.GetName()), "Petrucci" + std::string(255 - 8, '#'));
  font.SetNameByID(5);
  EXPECT_EQ(std::string(font.GetName()), std::string(255, 'W'));

  // Reading a font number from a tag must keep to the same limit as SetNameByID.
  std::unique_ptr<NCFontInfo> last(MakeString("^font(Font7,4096)")->CreateLastFontInfo());
  EXPECT_EQ(std::string(last->GetName()), "Petrucci" + std::string(255 - 8, '#'));
}

TEST_F(FontInfoTest, FontCallbacksMissingFromTheHostGiveTheDefaults) {
  // The listed callbacks are the ones this host does not offer.
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_FontNumToName, NotavoCallback::NX_FontNameToNum});
  NCFontInfo font;
  // A name other than the default, so the result below shows that SetNameByID really put the
  // default back.
  font.SetName("Arial");
  font.SetNameByID(3);
  EXPECT_STREQ(font.GetName(), "Times New Roman");
  EXPECT_EQ(font.GetNameByID(), 0);
}

}  // namespace
