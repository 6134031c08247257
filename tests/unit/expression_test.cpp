// Expression assignments and MIDI expressions against the simulated host:
// positions, definitions, new assignments in a cell, visibility through each
// kind of staff list, the assignments of a cell, and the region browsers.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "cell_records.h"
#include "doc_fixture.h"
#include "expression_records.h"
#include "ncexpression.h"
#include "staves.h"

namespace {

using simhost::Bytes;
using simhost::Ids;
using Mode = NCStaffListElement::STAFFLIST_MODES;

// Stores encoded records in a simulated document, runs the expression classes on them, then
// compares results, stored records and traced host calls. The Put helpers write past the classes
// under test and StoredExpression reads past them, so an expected value never depends on Load or
// Save agreeing with each other. Tests clear the host's trace just before a step that must be
// refused early; an empty trace then proves the host was not asked. Incis count from 0 and a walk
// ends at the first gap, so the numbering of the stored records decides what is loaded. The
// browser tests add a staff order and six measures, and their handler reduces text and MIDI
// expressions to the same tuple.
class ExpressionTest : public DocTest {
 protected:
  // Assignment `inci` of measure `measure`, with some host bytes set.
  rec::Expression PutExpression(uint16_t measure, uint16_t inci, int16_t staff, int32_t position = 0,
                                uint16_t definition = 1, uint16_t staffList = 0, uint16_t flags = 0) {
    rec::Expression e;
    e.definition = definition;
    e.staff = staff;
    e.SetPosition(position);
    e.staffList = staffList;
    e.flags = flags;
    // A marker in a byte with no named field here: a test that loads, edits and saves checks that
    // it still reads 0xE4, so saving must write back the whole loaded record.
    e.raw[4] = 0xE4;
    // Keeps just the low byte of the inci, so incis 256 apart would get the same marker.
    e.raw[23] = static_cast<uint8_t>(inci);
    doc().records.Put(rec::kExpressionTag, Ids{measure, inci}, rec::Encode(e));
    return e;
  }
  // A missing record fails the test without ending it, because gtest's ASSERT macros cannot be
  // used in a function that returns a value. The caller then goes on with a default record, so
  // further mismatches may follow from the first failure.
  rec::Expression StoredExpression(uint16_t measure, uint16_t inci) {
    const Bytes* b = doc().records.Find(rec::kExpressionTag, Ids{measure, inci});
    EXPECT_NE(b, nullptr);
    return b ? rec::DecodeExpression(*b) : rec::Expression{};
  }
  // Staff list `list` of a kind (0 to 3: otDC, otdc, otIO, otio).
  void PutStaffList(int kind, uint16_t list, std::vector<int16_t> staves) {
    // Entries are numbered from 0 without gaps, in the order given; the list number is the first
    // id and is shared by all staves of the list.
    uint16_t inci = 0;
    for (int16_t staff : staves)
      doc().records.Put(rec::kStaffListTags[kind], Ids{list, inci++}, rec::EncodeStaffListEntry(staff));
  }
  // The staff comes before the measure here, the reverse of PutExpression, because a MIDI
  // expression is stored under a staff, measure and inci, while a text assignment is stored under
  // measure and inci with the staff inside the record.
  void PutMidi(int16_t staff, int16_t measure, uint16_t inci, int32_t position) {
    rec::MidiExpression m;
    m.position = position;
    // Marker in the last of the record's 10 bytes; MidiExpressionRecord checks that it survives a
    // change of position.
    m.raw[9] = 0x9E;
    doc().records.Put(rec::kMidiExpressionTag, rec::CellIds(staff, measure, inci), rec::Encode(m));
  }
  // The number is part of the description, so a test can tell from the text alone which definition
  // was loaded.
  void PutDefinition(uint16_t number) {
    rec::TextExpressionDef d;
    d.description = "definition ";
    d.description += std::to_string(number);
    doc().records.Put(rec::kTextExpressionDefTag, Ids{number}, rec::Encode(d));
  }
  static std::string DescriptionOf(const NCTextExpressionDef& def) {
    NCString s;
    def.GetDescription(&s);
    return s.GetCString();
  }
};

// ---------------------------------------------------------------------------
// NCExpression
// ---------------------------------------------------------------------------
TEST_F(ExpressionTest, NewAssignmentHoldsAZeroedRecord) {
  NCExpression e;
  EXPECT_STREQ(e.ClassName(), "NCExpression");
  EXPECT_EQ(e.Tag(), 0x534F4459u);
  // The size is already 24 although nothing was loaded, so for this class a full loaded size does
  // not prove that a record was found. NCMidiExpression differs: it reports 0 until a load.
  EXPECT_EQ(e.DataSizeLoad(), 24);
  EXPECT_EQ(e.GetLoadedSize(), 24);
  EXPECT_EQ(Bytes(e.GetDataBlock(), e.GetDataBlock() + 24), Bytes(24, 0));
  std::unique_ptr<__NCBaseData> made(e.CreateObject());
  EXPECT_EQ(made->GetLoadedSize(), 24);
  // Without a measure there is nothing to look up: LoadFirst must fail before it calls the host,
  // as the empty trace shows.
  EXPECT_FALSE(e.LoadFirst());
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(ExpressionTest, PositionIsTheHighPartTimes65536PlusTheLowPart) {
  struct Case {
    int16_t high, low;
    int32_t position;
  };
  // The low part is signed, so it can subtract: 32768 is 1 * 65536 - 32768, not high 0 with low
  // 32768, which does not fit in 16 bits. As low covers -32768 to 32767, each position has exactly
  // one pair, and that is why the saved halves can be compared one by one. In the last case -32768
  // * 65536 - 1 is one below INT32_MIN and wraps to INT32_MAX.
  for (Case c : {Case{1, 100, 65636}, Case{0, -1, -1}, Case{-1, 0, -65536}, Case{-1, -1, -65537},
                 Case{0, 32767, 32767}, Case{1, -32768, 32768}, Case{32767, 32767, 2147450879},
                 Case{-32768, 0, INT32_MIN}, Case{0, 0, 0},
                 // Past the 32-bit range the position wraps, as the host's
                 // 32-bit positions do.
                 Case{-32768, -1, INT32_MAX}}) {
    SCOPED_TRACE(c.position);
    rec::Expression r;
    r.positionHigh = c.high;
    r.positionLow = c.low;
    doc().records.Put(rec::kExpressionTag, Ids{1, 0}, rec::Encode(r));
    NCExpression e;
    ASSERT_TRUE(e.Load(1, 0));
    EXPECT_EQ(e.GetPosition(), c.position);
    e.SetPosition(c.position);
    ASSERT_TRUE(e.Save());
    rec::Expression saved = StoredExpression(1, 0);
    EXPECT_EQ(saved.positionHigh, c.high);
    EXPECT_EQ(saved.positionLow, c.low);
  }
}

TEST_F(ExpressionTest, CreateTextExpressionDefLoadsTheDefinitionUnlessNotText) {
  PutDefinition(4);
  PutExpression(1, 0, 1, 0, 4);
  // Refers to the existing definition 4, so a null result can come from the flag alone and not
  // from a missing definition.
  PutExpression(1, 1, 1, 0, 4, 0, rec::kExpressionNotText);
  PutExpression(1, 2, 1, 0, 9);  // no definition 9
  NCExpression e;
  ASSERT_TRUE(e.Load(1, 0));
  // The caller owns the returned definition and must delete it, hence the unique_ptr.
  std::unique_ptr<NCTextExpressionDef> def(e.CreateTextExpressionDef());
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->GetItemNo(), 4);
  EXPECT_EQ(DescriptionOf(*def), "definition 4");

  ASSERT_TRUE(e.Load(1, 1));
  EXPECT_FALSE(e.IsTextExpression());
  // Drops the calls made by Load, so the trace checked below covers CreateTextExpressionDef alone:
  // it must decide from the flags, before any lookup.
  host->ClearTrace();
  EXPECT_EQ(e.CreateTextExpressionDef(), nullptr);
  EXPECT_TRUE(host->trace.empty());

  ASSERT_TRUE(e.Load(1, 2));
  std::unique_ptr<NCTextExpressionDef> missing(e.CreateTextExpressionDef());
  // A missing definition gives an object, not null. Null means "not a text expression"; callers
  // that need the definition itself must also check that the loaded size is not 0.
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetLoadedSize(), 0);
  EXPECT_EQ(DescriptionOf(*missing), "");
}

TEST_F(ExpressionTest, AssignTextExpressionDefNeedsANumberedDefinition) {
  // Starts with definition 0 and two more flag bits set beside the not-text flag, so the test can
  // see which bits an assignment clears and which it leaves.
  PutExpression(2, 0, 1, 0, 0, 0, rec::kExpressionNotText | 0x0101);
  NCExpression e;
  ASSERT_TRUE(e.Load(2, 0));
  NCTextExpressionDef unnumbered;
  // A definition that was never loaded or saved has no number to refer to. The refusal must leave
  // both the flags and the definition number as they were.
  EXPECT_FALSE(e.AssignTextExpressionDef(&unnumbered));
  EXPECT_FALSE(e.AssignTextExpressionDef(nullptr));
  EXPECT_EQ(e.GetExpressionFlags(), rec::kExpressionNotText | 0x0101);
  EXPECT_EQ(e.GetDefinitionNumber(), 0);

  PutDefinition(6);
  NCTextExpressionDef def;
  ASSERT_TRUE(def.Load(6));
  host->ClearTrace();
  ASSERT_TRUE(e.AssignTextExpressionDef(&def));
  EXPECT_EQ(e.GetDefinitionNumber(), 6);
  // Assigning a text definition turns the assignment back into a text expression: the not-text
  // flag goes, 0x0101 stays.
  EXPECT_EQ(e.GetExpressionFlags(), 0x0101);
  EXPECT_TRUE(host->trace.empty());  // not saved
  ASSERT_TRUE(e.Save());
  rec::Expression saved = StoredExpression(2, 0);
  EXPECT_EQ(saved.definition, 6);
  EXPECT_EQ(saved.flags, 0x0101);
  EXPECT_EQ(saved.raw[4], 0xE4);
}

// ---------------------------------------------------------------------------
// SaveNewToCell
// ---------------------------------------------------------------------------
TEST_F(ExpressionTest, SaveNewToCellMarksTheMeasureThenAppendsTheAssignment) {
  AddMeasures(4);
  // Takes inci 0 of measure 3, so the new assignment must be appended as inci 1 even though the
  // existing one is on another staff: incis are counted per measure, not per cell.
  PutExpression(3, 0, 2);
  NCExpression e;
  e.SetDefinitionNumber(5);
  e.SetPosition(2048);
  // Set here so that the stored 0 further down shows that SaveNewToCell drops the staff list and
  // ties the assignment to the cell's staff alone.
  e.SetStaffListNumber(9);
  NCCell cell(3, 7);
  ASSERT_TRUE(e.SaveNewToCell(&cell));
  EXPECT_EQ(e.GetFirstID(), 3);
  EXPECT_EQ(e.GetSecondID(), 1);

  // Keeps the two kinds of write in call order and leaves out the loads, so the comparison checks
  // that the measure is saved before the assignment is created, with no other write between or
  // after.
  std::vector<std::pair<NotavoCallback, std::string>> writes;
  for (const auto& t : host->trace)
    if (t.callback == NotavoCallback::NX_SaveEData || t.callback == NotavoCallback::NX_CreateEData)
      writes.emplace_back(t.callback, simhost::TagText(t.tag));
  EXPECT_EQ(writes, (std::vector<std::pair<NotavoCallback, std::string>>{{NotavoCallback::NX_SaveEData, "SOMS"},
                                                                         {NotavoCallback::NX_CreateEData, "SODY"}}));
  rec::Measure m = GetMeasure(3);
  EXPECT_EQ(m.measureFlags & rec::kMeExpression, rec::kMeExpression);
  // The mark is one bit in an existing record; the measure's other bytes must come through the
  // save unchanged.
  EXPECT_EQ(m.raw[25], 0xA5);
  EXPECT_EQ(GetMeasure(2).measureFlags & rec::kMeExpression, 0);
  rec::Expression saved = StoredExpression(3, 1);
  EXPECT_EQ(saved.definition, 5);
  EXPECT_EQ(saved.staff, 7);
  EXPECT_EQ(saved.staffList, 0);
  EXPECT_EQ(saved.Position(), 2048);
}

TEST_F(ExpressionTest, SaveNewToCellWritesNothingWithoutTheMeasure) {
  AddMeasures(2);
  // Measure 3 is one past the last. 65537 is the case that a 16-bit cast would turn into measure
  // 1, which exists; the check of measure 1's flags after the loop would then fail.
  for (int32_t measure : {3, 0, -1, 65537, 32768}) {
    SCOPED_TRACE(measure);
    host->ClearTrace();
    NCExpression e;
    NCCell cell(measure, 1);
    EXPECT_FALSE(e.SaveNewToCell(&cell));
    // Counts both kinds of write, since a mark on the measure without an assignment would also be
    // wrong here.
    EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SaveEData) + host->CountCalls(NotavoCallback::NX_CreateEData), 0u);
  }
  NCExpression e;
  EXPECT_FALSE(e.SaveNewToCell(nullptr));
  EXPECT_EQ(GetMeasure(1).measureFlags, 0);
  EXPECT_EQ(doc().records.Count(rec::kExpressionTag), 0u);
}

// A cell's staff beyond 16 bits names no staff of the host: passed as 16
// bits it would name another (65543 would be staff 7).
TEST_F(ExpressionTest, CellOfAStaffBeyondSixteenBitsHoldsNoExpression) {
  AddMeasures(4);
  // These two staves are what 65543 and 65535 become when cut to 16 bits (7 and -1), so a
  // truncated staff would find an expression and the count of 0 would fail.
  PutExpression(3, 0, 7);
  PutExpression(3, 1, -1);
  struct Case {
    int32_t staff;
    bool host;  // a staff of the host: at both ends of 16 bits
  };
  // The staves beyond 16 bits come first: they leave measure 3 unmarked.
  for (Case c : {Case{65543, false}, Case{65535, false}, Case{32768, false}, Case{-32769, false},
                 Case{INT32_MIN, false}, Case{-32768, true}, Case{32767, true}}) {
    SCOPED_TRACE(c.staff);
    host->ClearTrace();
    NCCell cell(3, c.staff);
    NCExpression e;
    EXPECT_EQ(e.SaveNewToCell(&cell), c.host);
    NCExpressions loaded;
    loaded.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_NONE);
    // For a staff of the host the one item is the assignment just created, since the stored ones
    // are on staves 7 and -1.
    ASSERT_EQ(loaded.GetCount(), c.host ? 1 : 0);
    if (c.host) {
      EXPECT_EQ(loaded.GetItemAt(0)->GetStaff(), c.staff);
    } else {
      EXPECT_TRUE(host->trace.empty());
      EXPECT_EQ(GetMeasure(3).measureFlags & rec::kMeExpression, 0);
      // Still the two records stored at the start. This holds because the refused cases run first;
      // a case that creates an assignment would raise the count for those after it.
      EXPECT_EQ(doc().records.Count(rec::kExpressionTag), 2u);
    }
  }
}

TEST_F(ExpressionTest, SaveNewToCellKeepsTheMarkWhenTheCreationIsRefused) {
  AddMeasures(2);
  // Refuses writes of the expression tag alone, so the mark, written first, gets through. It is
  // not taken back when the creation fails: a marked measure may therefore hold no expression.
  host->refuseWrites = {rec::kExpressionTag};
  NCExpression e;
  NCCell cell(2, 1);
  EXPECT_FALSE(e.SaveNewToCell(&cell));
  EXPECT_EQ(GetMeasure(2).measureFlags & rec::kMeExpression, rec::kMeExpression);
  // A refused save of the mark does not stop the creation.
  host->refuseWrites = {rec::kMeasureTag};
  // The same object can be used again after its failed creation. The measure still has its mark
  // from the first attempt.
  EXPECT_TRUE(e.SaveNewToCell(&cell));
  EXPECT_EQ(doc().records.Count(rec::kExpressionTag), 1u);
}

// ---------------------------------------------------------------------------
// Visibility
// ---------------------------------------------------------------------------
struct VisibleCase {
  int16_t staff;
  // An int rather than the enum, so that a case can pass a value such as 9 that is not one of the
  // listed modes.
  int mode;
  bool visible;
};
// gtest would otherwise print the padding bytes of a case.
void PrintTo(const VisibleCase& c, std::ostream* os) {
  *os << "staff " << c.staff << ", mode " << c.mode << (c.visible ? ": visible" : ": not visible");
}

class VisibilityTest : public ExpressionTest, public ::testing::WithParamInterface<VisibleCase> {};

// An expression on staff 3 with staff list 5. List 5 holds staves 3 and 7 as
// an otDC list, 8 as an otdc list, 9 as an otIO list and 10 as an otio list.
TEST_P(VisibilityTest, OwnStaffAlwaysAndTheStaffListOfTheModesKind) {
  const VisibleCase& c = GetParam();
  PutStaffList(0, 5, {3, 7});
  PutStaffList(1, 5, {8});
  PutStaffList(2, 5, {9});
  PutStaffList(3, 5, {10});
  // Staff 11 is in list 6, not 5, and must stay invisible: the list number has to match as well as
  // the kind.
  PutStaffList(0, 6, {11});
  PutExpression(1, 0, 3, 0, 1, 5);
  NCExpression e;
  ASSERT_TRUE(e.Load(1, 0));
  EXPECT_EQ(e.IsVisibleOnStaff(c.staff, static_cast<Mode>(c.mode)), c.visible);
}

// Modes 1 to 4 read kinds 0 to 3 of PutStaffList, and mode 0 reads no list. For example, staff 8
// is in list 5 of kind 1, so it shows in mode 2 but not in mode 1. Staff 3 shows in modes 0, 1 and
// 4 because it is the expression's own, although the otio list lacks it.
INSTANTIATE_TEST_SUITE_P(
    Staves, VisibilityTest,
    ::testing::Values(VisibleCase{3, 0, true}, VisibleCase{3, 1, true}, VisibleCase{3, 4, true},
                      VisibleCase{7, 1, true}, VisibleCase{9, 1, false}, VisibleCase{7, 0, false},
                      VisibleCase{8, 2, true}, VisibleCase{8, 1, false}, VisibleCase{9, 3, true},
                      VisibleCase{10, 4, true}, VisibleCase{10, 3, false}, VisibleCase{11, 1, false},
                      // Another mode value reads the default kind, otDC.
                      VisibleCase{7, 9, true}, VisibleCase{8, 9, false}),
                         PrintedCaseName());

TEST_F(ExpressionTest, WithoutAStaffListOnlyTheOwnStaffShows) {
  // A list numbered 0 really exists and holds staff 7, so the result shows that 0 in an assignment
  // means "no staff list" and is not looked up.
  PutStaffList(0, 0, {7});
  PutExpression(1, 0, 3);
  NCExpression e;
  ASSERT_TRUE(e.Load(1, 0));
  host->ClearTrace();
  EXPECT_FALSE(e.IsVisibleOnStaff(7, NCStaffListElement::STAFFLIST_UPPER_DC));
  EXPECT_TRUE(host->trace.empty());
  // A staff list that does not exist shows on no other staff.
  PutExpression(1, 1, 3, 0, 1, 12);
  ASSERT_TRUE(e.Load(1, 1));
  EXPECT_FALSE(e.IsVisibleOnStaff(7, NCStaffListElement::STAFFLIST_UPPER_DC));
}

// ---------------------------------------------------------------------------
// LoadAllInCell
// ---------------------------------------------------------------------------
std::vector<std::pair<int, int>> IncisAndStaves(const NCExpressions& c) {
  // Pairs are (inci, staff) in the order of the collection, so comparing them checks order as well
  // as content.
  std::vector<std::pair<int, int>> out;
  for (int32_t i = 0; i < c.GetCount(); ++i) out.emplace_back(c.GetItemAt(i)->GetSecondID(), c.GetItemAt(i)->GetStaff());
  return out;
}

TEST_F(ExpressionTest, LoadAllInCellKeepsTheAssignmentsVisibleOnTheCellsStaff) {
  PutStaffList(0, 4, {1, 2});
  PutExpression(5, 0, 1);
  PutExpression(5, 1, 2);
  PutExpression(5, 2, 3, 0, 1, 4);  // on staff 3, list 4 holds 1 and 2
  PutExpression(5, 3, 1, 1024);
  PutExpression(5, 5, 1);  // after a gap: not loaded
  PutExpression(6, 0, 1);

  NCExpressions c;
  EXPECT_STREQ(c.ClassName(), "NCExpressions");
  NCCell cell(5, 1);
  c.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_NONE);
  // Inci 5 is also on staff 1, but inci 4 is missing and the walk ends there.
  EXPECT_EQ(IncisAndStaves(c), (std::vector<std::pair<int, int>>{{0, 1}, {3, 1}}));
  EXPECT_EQ(c.GetItemAt(1)->GetPosition(), 1024);
  EXPECT_EQ(c.GetItemAt(1)->GetFirstID(), 5);

  // Loads into the same collection: the result replaces the earlier items instead of adding to
  // them. Inci 2 now appears through list 4 and keeps its own staff, 3, not the staff of the cell.
  c.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_UPPER_DC);
  EXPECT_EQ(IncisAndStaves(c), (std::vector<std::pair<int, int>>{{0, 1}, {2, 3}, {3, 1}}));
  // List 4 exists as an otDC list but not as an otdc list, so inci 2 drops out again.
  c.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_LOWER_DC);
  EXPECT_EQ(IncisAndStaves(c), (std::vector<std::pair<int, int>>{{0, 1}, {3, 1}}));

  NCCell empty(7, 1);
  c.LoadAllInCell(&empty, NCStaffListElement::STAFFLIST_UPPER_DC);
  EXPECT_EQ(c.GetCount(), 0);
  // Fills the collection first; otherwise the count of 0 after the null cell would not show that a
  // null cell empties it.
  c.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_NONE);
  c.LoadAllInCell(nullptr, NCStaffListElement::STAFFLIST_NONE);
  EXPECT_EQ(c.GetCount(), 0);
  // Measure 65541 is not measure 5.
  NCCell wide(65541, 1);
  host->ClearTrace();
  c.LoadAllInCell(&wide, NCStaffListElement::STAFFLIST_NONE);
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_TRUE(host->trace.empty());
}

// A host that answers every inci of a measure: the walk ends after one pass
// over the 65,536 incis instead of wrapping round to inci 0.
TEST_F(ExpressionTest, LoadAllInCellEndsWhenTheHostAnswersEveryInci) {
  // The counter is wider than an inci on purpose: a 16-bit counter would wrap to 0 before reaching
  // 0x10000 and the loop would not end.
  for (uint32_t inci = 0; inci < 0x10000; ++inci)
    doc().records.Put(rec::kExpressionTag, Ids{2, uint16_t(inci)}, rec::Encode(rec::Expression{}));
  // Saves recording 65,536 entries. The call count and the failWhen hook used below work without
  // the trace.
  host->tracing = false;
  // Past one pass the host refuses, so that a walk that wraps ends too.
  int loads = 0;
  host->failWhen = [&loads](const simhost::TraceEntry& e) {
    // The tag is tested first, so loads of other tags are not counted. Refusal starts at load
    // 65,547, which leaves a walk that goes too far room to show up in the counts below.
    return e.tag == rec::kExpressionTag && ++loads > 0x10000 + 10;
  };
  NCExpressions c;
  c._RequireElement(0x10000);
  // Staff 0 is the staff of the default records stored above; on another staff the walk would run
  // just the same but keep nothing.
  NCCell cell(2, 0);
  c.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_NONE);
  EXPECT_EQ(c.GetCount(), 0x10000);
  // One call per inci and none besides: the walk must stop after inci 65535 without a further
  // load, and the visibility check must not call the host for assignments without a staff list.
  EXPECT_EQ(host->calls, 0x10000u);
  EXPECT_EQ(loads, 0x10000);
}

// ---------------------------------------------------------------------------
// The expression browser
// ---------------------------------------------------------------------------
// Records (measure, staff, inci, position) of each element it is handed;
// answers false at the `stopAt`-th call (from 1; 0 = never).
class Collect : public NCIteratorHandler {
 public:
  explicit Collect(int stopAt = 0) : stopAt_(stopAt) {}
  bool Iterate(__NCBase* element) override {
    ++calls;
    // The two classes order their ids differently: text has measure, inci; MIDI has staff,
    // measure, inci. Both are rearranged to measure, staff, inci, position, so tests can compare
    // either kind in the same way.
    if (auto* e = dynamic_cast<NCExpression*>(element))
      seen.emplace_back(e->GetFirstID(), e->GetStaff(), e->GetSecondID(), e->GetPosition());
    if (auto* m = dynamic_cast<NCMidiExpression*>(element)) {
      seen.emplace_back(m->GetSecondID(), m->GetFirstID(), m->GetThirdID(), m->GetPosition());
      // Kept for comparing identity, to tell whether the browser hands over one object or several.
      objects.push_back(m);
    }
    // The call is counted before this test, so with stopAt 2 the first call answers 1 < 2, true,
    // and the second 2 < 2, false. The element that gets the false answer has still been recorded.
    return stopAt_ == 0 || calls < stopAt_;
  }
  int calls = 0;
  std::vector<std::tuple<int, int, int, int32_t>> seen;
  std::vector<const void*> objects;

 private:
  int stopAt_;
};

class ExpressionBrowserTest : public ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    // Slots count from 1 in this order: slot 1 is staff 4, slot 2 staff 2, slot 3 staff 9. The
    // order is not numeric, so a browser that went by staff number instead of slot would give a
    // different sequence.
    doc().staffOrder = {4, 2, 9};
    AddMeasures(6);
  }
};

TEST_F(ExpressionBrowserTest, VisitsTheAssignmentsInsideTheRegionCellByCell) {
  PutExpression(2, 0, 4, 0);
  PutExpression(2, 1, 2, 512);
  PutExpression(2, 2, 9, 0);      // slot 3: outside the region's slots
  PutExpression(2, 3, 4, 100);    // before the start position
  PutExpression(3, 0, 2, 3000);
  PutExpression(3, 1, 4, -1);     // negative position, measure 3 is inside
  PutExpression(4, 0, 4, 2000);   // after the end position
  PutExpression(4, 1, 2, 1024);
  PutExpression(5, 0, 4, 0);      // outside the region's measures

  NCMusicRegion region;
  // Measures 2 to 4, slots 1 to 2. The start position 256 limits measure 2 alone and the end
  // position 1024 measure 4 alone; measure 3 is taken whole, so both -1 and 3000 count as inside.
  EREGION r = MakeRegion(2, 4, 256, 1024, 1, 2);
  region.SetVellixRegion(&r);
  NCBrowserExpressions browser;
  EXPECT_STREQ(browser.ClassName(), "__NCBrowserBase");
  Collect all;
  // The result counts cells, not expressions: 3 measures * 2 slots = 6, including cells where
  // nothing was visited.
  EXPECT_EQ(browser.ForEachInRegion(&all, &region), 6);  // every cell went on
  using T = std::tuple<int, int, int, int32_t>;
  // In measure 3 inci 1 comes before inci 0, because staff 4 is in slot 1 and staff 2 in slot 2.
  // Position 1024 equals the end position and is still inside.
  EXPECT_EQ(all.seen, (std::vector<T>{T{2, 2, 1, 512}, T{3, 4, 1, -1}, T{3, 2, 0, 3000}, T{4, 2, 1, 1024}}));
  EXPECT_EQ(browser.FindFirst(&all), nullptr);
}

TEST_F(ExpressionBrowserTest, StopsAtTheFirstFalseAndVisitsNoLaterCell) {
  PutExpression(2, 0, 4, 0);
  PutExpression(2, 1, 4, 10);
  PutExpression(2, 2, 4, 20);
  PutExpression(3, 0, 4, 0);
  NCMusicRegion region;
  EREGION r = MakeRegion(2, 3, 0, eregion::kEndOfMeasure, 1, 3);
  region.SetVellixRegion(&r);
  NCBrowserExpressions browser;
  Collect stop(2);
  // The first cell is the one that stops, and a stopped cell is not counted, hence 0 although two
  // expressions were visited.
  EXPECT_EQ(browser.ForEachInRegion(&stop, &region), 0);
  EXPECT_EQ(stop.calls, 2);
  // Visiting nothing in measure 3 is not enough: its records must not even be loaded.
  for (const auto& e : host->CallsTo(NotavoCallback::NX_LoadEData)) EXPECT_EQ(e.ids.id1, 2);

  NCCell cell(2, 4);
  Collect once(1);
  // The hook passes the handler's false on, which is what ends the region. A cell without
  // expressions answers true, so gaps in the music do not stop the browsing.
  EXPECT_FALSE(browser.RegionIterateCellHandler(&cell, &once, &region));
  Collect never;
  NCCell emptyCell(6, 4);
  EXPECT_TRUE(browser.RegionIterateCellHandler(&emptyCell, &never, &region));
  EXPECT_EQ(never.calls, 0);
}

// The region hooks called without a cell, a handler or a region visit
// nothing and answer true (go on), for text and MIDI expressions alike.
TEST_F(ExpressionBrowserTest, RegionHooksWithoutACellAHandlerOrARegionVisitNothing) {
  PutExpression(2, 0, 4, 0);
  PutMidi(4, 2, 0, 0);
  NCMusicRegion region;
  EREGION r = MakeRegion(2, 2, 0, eregion::kEndOfMeasure, 1, 3);
  region.SetVellixRegion(&r);
  NCCell cell(2, 4);
  NCBrowserExpressions text;
  NCBrowserMidiExpressions midi;
  // Both browsers run through their common base class, so the same checks hold for the virtual
  // hook whichever kind is behind it.
  for (__NCBrowserRegionBase* browser : std::initializer_list<__NCBrowserRegionBase*>{&text, &midi}) {
    Collect handler;
    // Leaves out one argument per turn: 0 the cell, 1 the handler, 2 the region.
    for (int missing = 0; missing < 3; ++missing) {
      SCOPED_TRACE(::testing::Message() << (browser == &text ? "text" : "MIDI") << ", missing " << missing);
      host->ClearTrace();
      EXPECT_TRUE(browser->RegionIterateCellHandler(missing == 0 ? nullptr : &cell, missing == 1 ? nullptr : &handler,
                                                    missing == 2 ? nullptr : &region));
      EXPECT_TRUE(host->trace.empty());
    }
    EXPECT_EQ(handler.calls, 0);
    // With all three the expression is visited.
    EXPECT_TRUE(browser->RegionIterateCellHandler(&cell, &handler, &region));
    EXPECT_EQ(handler.calls, 1);
  }
}

TEST_F(ExpressionBrowserTest, ForEachBrowsesTheWholeDocument) {
  PutExpression(1, 0, 4, 0);
  PutExpression(6, 0, 9, 4000);
  NCBrowserExpressions browser;
  Collect all;
  // All 18 cells count, though just two hold an expression. Position 4000 in the last measure
  // shows that no end position cuts the document short.
  EXPECT_EQ(browser.ForEach(&all), 6 * 3);
  EXPECT_EQ(all.calls, 2);
}

// ---------------------------------------------------------------------------
// MIDI expressions and their browser
// ---------------------------------------------------------------------------
TEST_F(ExpressionBrowserTest, MidiExpressionRecord) {
  NCMidiExpression m;
  EXPECT_STREQ(m.ClassName(), "NCMidiExpression");
  EXPECT_EQ(m.Tag(), 0x64744D45u);
  EXPECT_EQ(m.DataSizeLoad(), 10);
  EXPECT_EQ(m.DataSizeSave(), 10);
  EXPECT_EQ(m.GetLoadedSize(), 0);
  EXPECT_EQ(m.GetCell(), nullptr);
  PutMidi(4, 3, 0, 768);
  NCCell cell(3, 4);
  // The cell supplies staff and measure for the load; LoadFirst then takes inci 0.
  m.SetCell(&cell);
  ASSERT_TRUE(m.LoadFirst());
  EXPECT_EQ(m.GetPosition(), 768);
  m.SetPosition(-5);
  ASSERT_TRUE(m.Save());
  Bytes stored = *doc().records.Find(rec::kMidiExpressionTag, rec::CellIds(4, 3, 0));
  EXPECT_EQ(rec::DecodeMidiExpression(stored).position, -5);
  EXPECT_EQ(stored[9], 0x9E);
  std::unique_ptr<__NCBaseData> clone(m.CreateClone());
  EXPECT_EQ(static_cast<NCMidiExpression*>(clone.get())->GetPosition(), -5);
  // The clone carries the record's data but not the cell, so it needs its own SetCell before it
  // can be used to load by cell.
  EXPECT_EQ(static_cast<NCMidiExpression*>(clone.get())->GetCell(), nullptr);
}

TEST_F(ExpressionBrowserTest, MidiBrowserHandsTheSameObjectForEachRecordInsideTheRegion) {
  PutMidi(4, 2, 0, 0);
  PutMidi(4, 2, 1, 300);
  // Lies between two records that are inside, so it also checks that a record outside the region
  // is skipped and does not end the walk.
  PutMidi(4, 2, 2, 100);  // before the start position
  PutMidi(4, 2, 3, 700);
  PutMidi(2, 3, 0, 5000); // after the end position
  PutMidi(2, 3, 1, 1000);
  PutMidi(9, 2, 0, 256);  // slot 3: outside
  NCMusicRegion region;
  EREGION r = MakeRegion(2, 3, 256, 1024, 1, 2);
  region.SetVellixRegion(&r);
  NCBrowserMidiExpressions browser;
  EXPECT_STREQ(browser.ClassName(), "__NCBrowserBase");
  EXPECT_EQ(browser.FindFirst(nullptr), nullptr);
  Collect all;
  // Two measures * two slots; the cells of measure 2, staff 2 and measure 3, staff 4 are empty and
  // still count.
  EXPECT_EQ(browser.ForEachInRegion(&all, &region), 4);
  using T = std::tuple<int, int, int, int32_t>;
  EXPECT_EQ(all.seen, (std::vector<T>{T{2, 4, 1, 300}, T{2, 4, 3, 700}, T{3, 2, 1, 1000}}));
  ASSERT_EQ(all.objects.size(), 3u);
  // A handler that wants to keep a MIDI expression beyond its call must copy or clone it: the next
  // record of the cell is loaded into the same object.
  EXPECT_EQ(all.objects[0], all.objects[1]);  // one object for the cell, reloaded

  Collect stop(1);
  EXPECT_EQ(browser.ForEachInRegion(&stop, &region), 0);
  EXPECT_EQ(stop.calls, 1);
}

TEST_F(ExpressionBrowserTest, MidiBrowserEndsWhenTheHostAnswersEveryInci) {
  for (uint32_t inci = 0; inci < 0x10000; ++inci)
    doc().records.Put(rec::kMidiExpressionTag, rec::CellIds(4, 1, uint16_t(inci)), rec::Encode(rec::MidiExpression{}));
  host->tracing = false;
  int loads = 0;
  host->failWhen = [&loads](const simhost::TraceEntry& e) {
    return e.tag == rec::kMidiExpressionTag && ++loads > 0x10000 + 10;
  };
  NCMusicRegion region;
  // One measure and one slot give a single cell, staff 4 in measure 1, where all the records are.
  // The load count can then be compared with exactly one pass.
  EREGION r = MakeRegion(1, 1, 0, eregion::kEndOfMeasure, 1, 1);
  region.SetVellixRegion(&r);
  NCBrowserMidiExpressions browser;
  Collect all;
  // Reaching the last inci is a normal end, so the cell counts as gone through.
  EXPECT_EQ(browser.ForEachInRegion(&all, &region), 1);
  EXPECT_EQ(all.calls, 0x10000);
  EXPECT_EQ(loads, 0x10000);
}

}  // namespace
