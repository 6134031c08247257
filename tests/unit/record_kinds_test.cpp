// The simulated host's field table: its two sides held against each other
// (the framework's own offsets and sizes against the host's table), fields
// read with their width and sign, and --changes naming the fields of every
// kind, in the layout the module wrote a record in.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "changes.h"
#include "le.h"
#include "ncarticulation.h"
#include "ncexpression.h"
#include "ncexpressiondef.h"
#include "nclayout.h"
#include "ncmeasurenumber.h"
#include "ncprefs.h"
#include "ncstaff.h"
#include "nctext.h"
#include "record_kinds.h"
#include "record_rules.h"
#include "records.h"
#include "staves.h"

namespace {

using simhost::Bytes;
using simhost::Ids;
using simhost::RecordStore;
using simhost::TraceEntry;
namespace rec = simhost::rec;

// The framework's offsets, most of them kept for its own classes.
struct Articulation : NCArticulationDef {
  using NCArticulationDef::kArticulationFlags, NCArticulationDef::kFlippedSymbol, NCArticulationDef::kMainSymbol,
      NCArticulationDef::kSymbolFlags;
};
struct Expression : NCExpression {
  using NCExpression::kDefinitionOffset, NCExpression::kFlagsOffset, NCExpression::kPositionHighOffset,
      NCExpression::kPositionLowOffset, NCExpression::kStaffListOffset, NCExpression::kStaffOffset;
};
struct Midi : NCMidiExpression {
  using NCMidiExpression::kPositionOffset;
};
struct Category : NCCategoryDef {
  using NCCategoryDef::kNumberOffset;
};
struct Definition : NCTextExpressionDef {
  using NCTextExpressionDef::kCategoryOffset, NCTextExpressionDef::kDescriptionOffset,
      NCTextExpressionDef::kRehearsalStyleOffset, NCTextExpressionDef::kTextBlockOffset;
};
struct Block : NCTextBlock {
  using NCTextBlock::kField8Offset, NCTextBlock::kFlagsOffset, NCTextBlock::kRawTextOffset,
      NCTextBlock::kTextKindOffset;
};

struct SideCase {
  const char* what;
  uint32_t frameworkTag;
  int frameworkSize;  // 0: of any size
  std::vector<std::pair<const char*, int>> offsets;  // host field name -> framework offset
};

TEST(RecordKindsTest, TheFrameworksOffsetsAndSizesAreTheHostTables) {
  const SideCase cases[] = {
      {"NCMeasure", NCMeasure::kTag, NCMeasure::kRecordSize,
       {{"auxiliary flags", NCMeasure::kAuxFlags}, {"measure flags", NCMeasure::kMeasureFlags},
        {"new flags", NCMeasure::kNewFlags}}},
      {"NCPage", NCPage::kTag, NCPage::kRecordSize, {}},
      {"NCStaffSystem", NCStaffSystem::kTag, NCStaffSystem::kRecordSize, {}},
      {"NCSystemStaff", NCSystemStaff::kTag, NCSystemStaff::kRecordSize, {}},
      {"NCFreezeSystem", NCFreezeSystem::kTag, NCFreezeSystem::kRecordSize, {}},
      {"NCPageFormatPrefs", NCPageFormatPrefs::kTag, NCPageFormatPrefs::kRecordSize, {}},
      {"NCMultiMeasureRestPrefs", NCMultiMeasureRestPrefs::kTag, NCMultiMeasureRestPrefs::kRecordSize, {}},
      {"NCStaff", NCStaff::kTag, NCStaff::kRecordSize,
       {{"transposition", NCStaff::kTranspositionOffset}, {"full-name text block", NCStaff::kFullNameBlockOffset}}},
      {"NCStaffListElement", NCStaffListElement::kTag, NCStaffListElement::kRecordSize, {{"staff", 0}}},
      {"NCTextBlock", NCTextBlock::kTag, NCTextBlock::kRecordSize,
       {{"raw text", Block::kRawTextOffset}, {"field at 8", Block::kField8Offset}, {"flags", Block::kFlagsOffset},
        {"text kind", Block::kTextKindOffset}}},
      {"NCRawText", NCRawText::kTag, 0, {{"text", 0}}},
      {"NCRawText (expressions)", NCRawText::kExpressionTag, 0, {{"text", 0}}},
      {"NCCategoryDef", NCCategoryDef::kTag, NCCategoryDef::kRecordSize, {{"number", Category::kNumberOffset}}},
      {"NCTextExpressionDef", NCTextExpressionDef::kTag, Definition::kDescriptionOffset,
       {{"text block", Definition::kTextBlockOffset}, {"rehearsal-mark style", Definition::kRehearsalStyleOffset},
        {"category word", Definition::kCategoryOffset}, {"description", Definition::kDescriptionOffset}}},
      {"NCExpression", NCExpression::kTag, NCExpression::kRecordSize,
       {{"definition", Expression::kDefinitionOffset}, {"position (low part)", Expression::kPositionLowOffset},
        {"staff", Expression::kStaffOffset}, {"flags", Expression::kFlagsOffset},
        {"staff list", Expression::kStaffListOffset}, {"position (high part)", Expression::kPositionHighOffset}}},
      {"NCMidiExpression", NCMidiExpression::kTag, NCMidiExpression::kRecordSize, {{"position", Midi::kPositionOffset}}},
      {"NCArticulationDef", NCArticulationDef::kTag, NCArticulationDef::kRecordSize,
       {{"main character", Articulation::kMainSymbol}, {"flags", Articulation::kArticulationFlags},
        {"flipped character", Articulation::kFlippedSymbol}, {"symbol flags", Articulation::kSymbolFlags}}},
      {"NCMeasureNumberRegion", NCMeasureNumberRegion::kTag, NCMeasureNumberRegion::kCurrentSize, {}},
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.what);
    const rec::KindDef* kind = rec::FindKind(c.frameworkTag);
    ASSERT_NE(kind, nullptr) << "the host's table has no kind for the tag";
    EXPECT_EQ(kind->size, c.frameworkSize);
    for (const auto& [name, offset] : c.offsets) {
      const rec::FieldDef* f = kind->Field(name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(f->offset, offset) << name;
    }
  }
  // The option record of the multimeasure-rest preferences, and the earlier
  // layout of a region.
  EXPECT_EQ(rec::KindOf(rec::kMultiMeasureRestOptionTag).Field("flags")->offset,
            NCMultiMeasureRestPrefs::kOptionFlagOffset);
  EXPECT_EQ(rec::KindOf(rec::kMeasureNumberRegionTag, rec::kRegionEarlierVersion).size,
            NCMeasureNumberRegion::kEarlierSize);
}

// Every field the table names lies inside its record, and no two whole
// fields of a kind overlap.
// The table holds each layout of the record list once, under each of its
// tags: the lookup finds every entry by its tag and version, and the tag of
// a kind the host keeps in several layouts finds the first.
TEST(RecordKindsTest, EachLayoutOfTheListIsInTheTableOnce) {
  EXPECT_EQ(rec::AllKinds().size(), std::size(rec::kKindTags));
  for (const rec::KindDef& k : rec::AllKinds()) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(rec::FindKind(k.tag, k.version), &k);
    EXPECT_EQ(rec::FindKind(k.tag), &rec::KeptLayout(k));
  }
  EXPECT_EQ(rec::KindOf(rec::kMeasureNumberRegionTag).version, rec::kRegionCurrentVersion);
  EXPECT_EQ(rec::KindOf(rec::kMeasureNumberRegionTag, 0x01000000u).version, rec::kRegionCurrentVersion);
  EXPECT_EQ(rec::FindKind(simhost::Tag("ZZZZ")), nullptr);
}

TEST(RecordKindsTest, FieldsLieInsideTheirRecordAndApart) {
  for (const rec::KindDef& k : rec::AllKinds()) {
    SCOPED_TRACE(k.name);
    std::vector<int> owner(static_cast<size_t>(k.size), -1);
    for (size_t i = 0; i < k.fields.size(); ++i) {
      const rec::FieldDef& f = k.fields[i];
      if (f.type == rec::FieldType::kTail) {
        EXPECT_EQ(f.offset, k.size) << f.name;
        continue;
      }
      ASSERT_LE(f.offset + f.width, k.size) << f.name;
      if (f.mask) continue;  // a part of a word named on its own
      for (int b = f.offset; b < f.offset + f.width; ++b) {
        EXPECT_EQ(owner[static_cast<size_t>(b)], -1) << f.name << " overlaps another field at byte " << b;
        owner[static_cast<size_t>(b)] = static_cast<int>(i);
      }
    }
  }
}

// Each width read as the field says: unsigned fields never take a sign.
TEST(RecordKindsTest, FieldsAreReadWithTheirWidthAndSign) {
  struct Case {
    int width;
    bool isSigned;
    uint32_t stored;
    int64_t read;
  };
  const Case cases[] = {
      {1, false, 0x7F, 127},           {1, false, 0x80, 128},          {1, false, 0xFF, 255},
      {1, true, 0x7F, 127},            {1, true, 0x80, -128},          {1, true, 0xFF, -1},
      {2, false, 0x7FFF, 32767},       {2, false, 0x8000, 32768},      {2, false, 0xFFFF, 65535},
      {2, true, 0x7FFF, 32767},        {2, true, 0x8000, -32768},      {2, true, 0xFFFF, -1},
      {4, false, 0x7FFF, 32767},       {4, false, 0x8000, 32768},      {4, false, 0xFFFF, 65535},
      {4, false, 0x80000000u, 2147483648LL}, {4, false, 0xFFFFFFFFu, 4294967295LL},
      {4, true, 0x80000000u, -2147483648LL}, {4, true, 0xFFFFFFFFu, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " bytes, " + (c.isSigned ? "signed " : "unsigned ") +
                 std::to_string(c.stored));
    rec::FieldDef f{"field", 2, c.width, c.isSigned};
    Bytes b(8, 0);
    rec::WriteField(b, f, c.read);
    EXPECT_EQ(c.width == 1 ? b[2] : c.width == 2 ? le::GetU16(b.data(), 2) : le::GetU32(b.data(), 2), c.stored);
    EXPECT_EQ(rec::ReadField(b, f), c.read);
  }
  // The same through --changes: a flag word with its top bit set.
  RecordStore before, after;
  rec::StaffSystem s;
  before.Put(rec::kStaffSystemTag, Ids{1}, rec::Encode(s));
  s.flags = 0x8000;
  after.Put(rec::kStaffSystemTag, Ids{1}, rec::Encode(s));
  std::vector<RecordChange> changes = CompareRecords(before, after);
  ASSERT_EQ(changes.size(), 1u);
  ASSERT_EQ(changes[0].fields.size(), 1u);
  // In hexadecimal, as the headers give flag words; numbers in the JSON.
  const FieldChange& flags = changes[0].fields[0];
  EXPECT_EQ(flags.text, "flags 0x0000 -> 0x8000");
  EXPECT_EQ(flags.before, 0);
  EXPECT_EQ(flags.after, 32768);
  nlohmann::ordered_json json = ChangesJson(changes);
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0]["field"], "flags");
  EXPECT_EQ(json[0]["beforeHex"], "0x0000");
  EXPECT_EQ(json[0]["afterHex"], "0x8000");
  EXPECT_EQ(json[0]["tag"], "SOSS");
  EXPECT_EQ(json[0]["ids"], nlohmann::ordered_json({1, 0, 0, 0}));
}

std::vector<std::string> Texts(const RecordChange& c) {
  std::vector<std::string> out;
  for (const FieldChange& f : c.fields) out.push_back(f.text);
  return out;
}

// A record of every kind, each shown field changed in turn: --changes names
// exactly that field, with its old and new values.
TEST(RecordKindsTest, ChangesNameEveryFieldOfEveryKind) {
  for (const rec::KindDef& k : rec::AllKinds()) {
    for (const rec::FieldDef& f : k.fields) {
      if (!f.shown || f.type == rec::FieldType::kBytes) continue;
      SCOPED_TRACE(std::string(k.name) + ": " + f.name);
      Bytes a(static_cast<size_t>(k.size) + (k.HasTail() ? 1 : 0), 0), b;
      std::string expected;
      int64_t v = 0;
      std::string hexExpected;
      bool flagWord = std::string(f.name).find("flags") != std::string::npos;
      if (f.type == rec::FieldType::kInt) {
        v = f.bias == -1 ? 2 : 1;
        b = a;
        rec::WriteField(b, f, v);
        expected = std::string(f.name) + " " + std::to_string(-f.bias) + " -> " + std::to_string(v);
        hexExpected = std::string(f.name) + " " + HexValue(-f.bias, f.width) + " -> " + HexValue(v, f.width);
      } else {
        b = a;
        b.resize(std::max(b.size(), static_cast<size_t>(f.offset) + 4), 0);
        b[static_cast<size_t>(f.offset)] = 'x';
        expected = std::string(f.name) + " \"\" -> \"x\"";
      }
      RecordStore before, after;
      before.Put(k.tag, Ids{1}, a);
      after.Put(k.tag, Ids{1}, b);
      std::vector<TraceEntry> trace(1);
      trace[0].callback = NotavoCallback::NX_SaveEData;
      trace[0].tag = k.tag;
      trace[0].ids = Ids{1};
      trace[0].version = k.version;
      trace[0].result = 1;
      if (k.version != 0) {
        // Stored in the layout the host keeps: the earlier one through it.
        if (&rec::KeptLayout(k) != &k) {
          before.Put(k.tag, Ids{1}, simhost::FromLayout({}, a, k));
          after.Put(k.tag, Ids{1}, simhost::FromLayout({}, b, k));
        }
      }
      std::vector<RecordChange> changes = CompareRecords(before, after, trace);
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0].kind, k.name);
      ASSERT_FALSE(changes[0].fields.empty());
      const FieldChange& got = changes[0].fields[0];
      // Flag words (and tags) in hexadecimal, every other number in decimal.
      if (flagWord) {
        EXPECT_TRUE(got.hex);
      }
      EXPECT_EQ(got.text, got.hex ? hexExpected : expected);
      EXPECT_EQ(got.field, f.name);
      if (f.type == rec::FieldType::kInt) {
        EXPECT_EQ(got.before, -f.bias);
        EXPECT_EQ(got.after, v);
      } else {
        EXPECT_EQ(got.after, "x");
      }
    }
  }
}

// A measure-number region in either layout: shown in the layout of the
// call that saved it, whatever layout the host keeps.
TEST(RecordKindsTest, ARegionIsShownInTheLayoutTheModuleSavedItIn) {
  rec::MeasureNumberRegion r;
  r.startMeasure = 3;
  r.endMeasure = 9;
  RecordStore before, after;
  before.Put(rec::kMeasureNumberRegionTag, Ids{1}, rec::Encode(r));
  r.startMeasure = 5;
  r.parts.start.size = 12;  // only the current layout has it
  after.Put(rec::kMeasureNumberRegionTag, Ids{1}, rec::Encode(r));
  struct Case {
    uint32_t version;
    const char* kind;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {rec::kRegionCurrentVersion, "measure-number region", {"parts start size 0 -> 12", "start measure 3 -> 5"}},
      {rec::kRegionEarlierVersion, "measure-number region (earlier layout)", {"start measure 3 -> 5"}},
      {0, "measure-number region", {"parts start size 0 -> 12", "start measure 3 -> 5"}},  // no save in the trace
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<TraceEntry> trace;
    if (c.version) {
      trace.resize(1);
      trace[0].callback = NotavoCallback::NX_SaveEData;
      trace[0].tag = rec::kMeasureNumberRegionTag;
      trace[0].ids = Ids{1};
      trace[0].version = c.version;
      trace[0].result = 1;
    }
    std::vector<RecordChange> changes = CompareRecords(before, after, trace);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, c.kind);
    EXPECT_EQ(Texts(changes[0]), c.fields);
  }
}

}  // namespace
