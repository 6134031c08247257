// The rehearsal-marks module against the simulated host: the section starts
// of a selection, the marks already in the score, the question and its
// answers, and an edit that is kept whole or cancelled whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "doc_fixture.h"
#include "expression_records.h"
#include "ntvplatform.h"
#include "rehearsal_marks.h"
#include "score.h"

namespace {

using ::testing::HasSubstr;

// Runs the rehearsal-marks command on a simulated score and judges it by the expressions, edits
// and message boxes it leaves behind. The fixture has twelve measures with final barlines at 4 and
// 8, so sections start at measures 1, 5 and 9. A test adds definitions and expressions, queues an
// answer if a question is due, calls Run with a measure range and then reads the document back.
// Where nothing may change, the score is written out as text before and after and the two are
// compared.
constexpr uint16_t kNoMarkDefinition = 20;  // a tempo marking, not a mark

// A placed expression as the host keeps it.
struct Placed {
  int measure;
  rec::Expression expression;
};

class RehearsalMarksTest : public DocTest {
 protected:
  void SetUp() override {
    // Runs first, because the lines below fill the document that the base fixture sets up.
    DocTest::SetUp();
    // The top staff is instrument 3, not 1: the score order decides.
    doc().staffOrder = {3, 1, 2};
    AddMeasures(12);
    SetBarline(4, rec::kBarlineFinal);
    SetBarline(8, rec::kBarlineFinal);
    AddDefinition(kNoMarkDefinition, 0, "Allegro");
  }

  // Style 0 makes an ordinary text expression; MarkMeasures counts any other style as a rehearsal
  // mark.
  void AddDefinition(uint16_t number, int16_t style, const std::string& description = "") {
    rec::TextExpressionDef d;
    d.rehearsalStyle = style;
    d.description = description;
    Put(rec::kTextExpressionDefTag, number, rec::Encode(d));
  }
  // Places an expression in the measure after those already there.
  void AddExpression(int measure, uint16_t definition, int16_t staff = 1, int32_t position = 0) {
    rec::Expression e;
    e.definition = definition;
    e.staff = staff;
    e.SetPosition(position);
    // Probes upward from 0 to the first free inci: with 0 and 1 taken, the new expression gets 2.
    // Tests use this to decide which expression of a measure is met first.
    uint16_t inci = 0;
    while (doc().records.Find(rec::kExpressionTag, simhost::Ids{static_cast<uint16_t>(measure), inci})) ++inci;
    doc().records.Put(rec::kExpressionTag, simhost::Ids{static_cast<uint16_t>(measure), inci}, rec::Encode(e));
  }
  // Every expression of the document, by measure and inci.
  std::vector<Placed> Expressions() {
    std::vector<Placed> out;
    // Tests index the result directly, so they depend on the records coming in order of measure,
    // then inci.
    for (const simhost::Ids& ids : doc().records.AllOf(rec::kExpressionTag))
      out.push_back({ids.id1, rec::DecodeExpression(*doc().records.Find(rec::kExpressionTag, ids))});
    return out;
  }
  // The measures holding an expression of a definition of rehearsal-mark
  // style, one entry per mark, in score order: the host letters each mark by
  // its place in this list.
  std::vector<int> MarkMeasures() {
    std::vector<int> out;
    for (const Placed& p : Expressions()) {
      const simhost::Bytes* d = doc().records.Find(rec::kTextExpressionDefTag, simhost::Ids{p.expression.definition});
      // An expression whose definition is not found is passed over, not counted as a mark.
      if (d && rec::DecodeTextExpressionDef(*d).rehearsalStyle != 0) out.push_back(p.measure);
    }
    return out;
  }
  std::string Score() {
    simhost::ScoreInfo info;
    return simhost::WriteScoreText(doc(), info);
  }
  void Run(int16_t first, int16_t last) {
    // Covers slots 1 to 3 from position 0 to the end of the last measure; a test varies the
    // measures alone.
    EREGION selection = MakeRegion(first, last, 0, eregion::kEndOfMeasure, 1, 3);
    ntvshell::InvokeCommand(RehearsalMarksCommands(), 0, &selection);
  }
  std::vector<plat::sim::MessageBoxCall>& Boxes() { return plat::sim::MessageBoxes(); }
  // Must be called before Run, because the question is answered while the command is still
  // running.
  void Answer(int answer) { plat::sim::ScriptedAnswers().push_back(answer); }
};

// --- Section starts ------------------------------------------------------

struct SectionCase {
  const char* name;
  int16_t first, last;
  // The measures that should hold a mark after the run; an empty list also means that no edit may
  // be opened.
  std::vector<int> marks;
};

// GoogleTest finds this overload by itself and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.name; }

class SectionStarts : public RehearsalMarksTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(SectionStarts, GetAMarkOnTheTopStaffAtTheMeasureStart) {
  const SectionCase& c = GetParam();
  Run(c.first, c.last);
  EXPECT_EQ(MarkMeasures(), c.marks);
  // The fixture's score starts without expressions, so each one found here was placed by the
  // command. Staff 3 is expected because it stands first in staffOrder.
  for (const Placed& p : Expressions()) {
    EXPECT_EQ(p.expression.staff, 3) << "measure " << p.measure;
    EXPECT_EQ(p.expression.Position(), 0);
    EXPECT_EQ(p.expression.staffList, 0);
    EXPECT_EQ(p.expression.flags & rec::kExpressionNotText, 0);
  }
  EXPECT_TRUE(Boxes().empty());
  if (c.marks.empty()) {
    EXPECT_TRUE(doc().edits.empty()) << "no edit is opened for nothing";
  } else {
    ASSERT_EQ(doc().edits.size(), 1u);
    EXPECT_EQ(doc().edits[0].title, "Rehearsal Marks");
    EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kEnded);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Selections, SectionStarts,
    ::testing::Values(SectionCase{"whole score", 1, 12, {1, 5, 9}},
                      SectionCase{"from measure 2: not a section start", 2, 12, {5, 9}},
                      SectionCase{"one section", 5, 8, {5}},
                      SectionCase{"first measure alone", 1, 1, {1}},
                      SectionCase{"inside a section", 6, 8, {}},
                      SectionCase{"past the score's end", 9, 40, {9}}),
    [](const ::testing::TestParamInfo<SectionCase>& i) { return CaseName(i.param.name); });

// A score ends with a final barline: no section starts after its last
// measure, also when the selection reaches past it.
TEST_F(RehearsalMarksTest, TheFinalBarlineOfTheLastMeasureStartsNoSection) {
  // The ranges end on the last measure, one past it and far past it. The barline in measure 12
  // must not make a start of measure 13 in any of them.
  for (auto [first, last] : {std::pair<int16_t, int16_t>{9, 12}, {9, 13}, {1, 40}}) {
    SCOPED_TRACE(::testing::Message() << first << "-" << last);
    // A new host for each range keeps marks of the previous round out of the count, so the score
    // has to be built again below.
    UseHost("NOTAVO.EXE");
    doc().staffOrder = {3, 1, 2};
    AddMeasures(12);
    SetBarline(4, rec::kBarlineFinal);
    SetBarline(8, rec::kBarlineFinal);
    SetBarline(12, rec::kBarlineFinal);
    Run(first, last);
    std::vector<int> expected = first == 1 ? std::vector<int>{1, 5, 9} : std::vector<int>{9};
    EXPECT_EQ(MarkMeasures(), expected);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    ASSERT_EQ(doc().edits.size(), 1u);
    EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kEnded);
  }
}

TEST_F(RehearsalMarksTest, NewMarksShareOneNewDefinitionOfLetters) {
  Run(1, 12);
  const std::vector<simhost::Ids> definitions = doc().records.AllOf(rec::kTextExpressionDefTag);
  ASSERT_EQ(definitions.size(), 2u);  // Allegro and the new one
  // The new definition may be numbered below or above 20, so it is picked as the one that is not
  // the tempo marking.
  const simhost::Ids made = definitions[0].id1 == kNoMarkDefinition ? definitions[1] : definitions[0];
  rec::TextExpressionDef d = rec::DecodeTextExpressionDef(*doc().records.Find(rec::kTextExpressionDefTag, made));
  EXPECT_EQ(d.rehearsalStyle, 1);
  EXPECT_EQ(d.description, "Rehearsal Mark");
  for (const Placed& p : Expressions()) EXPECT_EQ(p.expression.definition, made.id1);
  // Each measure that got a mark is marked as holding expressions.
  for (int m : {1, 5, 9}) EXPECT_NE(GetMeasure(m).measureFlags & 0x4000, 0) << "measure " << m;
}

TEST_F(RehearsalMarksTest, MarksUseTheLettersDefinitionTheScoreAlreadyUses) {
  AddDefinition(7, 3);  // small letters: not the style the command writes
  // Definition 7 comes before 9 both by number and by place in the score, so taking the first mark
  // definition found would choose wrongly; the style has to decide.
  AddDefinition(9, 1);
  AddExpression(2, 7);
  AddExpression(3, 9);
  Run(5, 12);
  // These are the tempo marking 20 and the two added above, 7 and 9.
  EXPECT_EQ(doc().records.Count(rec::kTextExpressionDefTag), 3u) << "no new definition";
  std::vector<Placed> placed = Expressions();
  // The marks in measures 2 and 3 come first, which puts the new ones, for measures 5 and 9, at
  // indexes 2 and 3.
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[2].measure, 5);
  EXPECT_EQ(placed[2].expression.definition, 9);
  EXPECT_EQ(placed[3].expression.definition, 9);
}

TEST_F(RehearsalMarksTest, LettersContinueFromTheMarksBeforeTheSelection) {
  AddDefinition(9, 1);
  AddExpression(1, 9);
  AddExpression(2, kNoMarkDefinition);  // not a mark: does not count
  // Measure 1 has its mark and lies outside the selection, so this run adds marks at 5 and 9.
  Run(5, 12);
  EXPECT_EQ(MarkMeasures(), (std::vector<int>{1, 5, 9}));
  EXPECT_TRUE(Boxes().empty()) << "marks before the selection need no question";
  // The new marks are the second and third of the score: B and C. Once they
  // are there, every section start of the score has its mark.
  EREGION whole = MakeRegion(1, 12);
  RehearsalPlan plan = PlanRehearsalMarks(NCMusicRegion(&whole));
  EXPECT_EQ(plan.sectionStarts, (std::vector<int16_t>{1, 5, 9}));
  EXPECT_TRUE(plan.newMarks.empty());
}

TEST_F(RehearsalMarksTest, ASectionStartWithAMarkKeepsIt) {
  AddDefinition(9, 2);  // letters and numbers: a mark all the same
  AddExpression(5, kNoMarkDefinition);
  AddExpression(5, 9, 1, 512);  // on another staff, not at the start
  const std::vector<Placed> before = Expressions();
  Answer(plat::kIDYES);  // the mark at 5 comes after the new one at 1
  Run(1, 12);
  ASSERT_EQ(Boxes().size(), 1u);
  std::vector<Placed> after = Expressions();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0].measure, 1);
  EXPECT_EQ(after[1].measure, 5);
  EXPECT_EQ(after[1].expression.raw, before[0].expression.raw);
  EXPECT_EQ(after[2].measure, 5);
  EXPECT_EQ(after[2].expression.raw, before[1].expression.raw);
  EXPECT_EQ(after[3].measure, 9);
}

TEST_F(RehearsalMarksTest, EverySectionStartMarkedAlreadyChangesNothing) {
  AddDefinition(9, 1);
  for (int m : {1, 5, 9}) AddExpression(m, 9);
  const std::string before = Score();
  Run(1, 12);
  EXPECT_EQ(Score(), before);
  EXPECT_TRUE(doc().edits.empty());
}

// --- The question ------------------------------------------------------------

TEST_F(RehearsalMarksTest, MarksAfterTheSelectionAskOnceAndNoChangesNothing) {
  AddDefinition(9, 1);
  AddExpression(10, 9);
  for (int answer : {plat::kIDNO, plat::kIDCANCEL}) {
    SCOPED_TRACE(answer);
    Boxes().clear();
    const std::string before = Score();
    Answer(answer);
    Run(1, 8);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].type, 0x04u);  // yes/no
    EXPECT_EQ(Boxes()[0].caption, "Rehearsal Marks");
    EXPECT_THAT(Boxes()[0].text, HasSubstr("1 rehearsal mark after the selection"));
    EXPECT_EQ(Score(), before);
    EXPECT_TRUE(doc().edits.empty());
  }
}

TEST_F(RehearsalMarksTest, MarksAfterTheSelectionAndYesPlacesTheMarks) {
  AddDefinition(9, 1);
  AddExpression(10, 9);
  host->ClearTrace();
  Answer(plat::kIDYES);
  Run(1, 8);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(MarkMeasures(), (std::vector<int>{1, 5, 10}));
  ASSERT_EQ(doc().edits.size(), 1u);
  EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kEnded);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 2u);
}

TEST_F(RehearsalMarksTest, MoreThanTwentySixMarksAsk) {
  for (int sections : {26, 27}) {
    SCOPED_TRACE(sections);
    UseHost("NOTAVO.EXE");
    doc().staffOrder = {1};
    AddMeasures(sections);
    for (int m = 1; m < sections; ++m) SetBarline(m, rec::kBarlineFinal);
    Answer(plat::kIDNO);
    Run(1, static_cast<int16_t>(sections));
    if (sections == 26) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(MarkMeasures().size(), 26u);
    } else {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_THAT(Boxes()[0].text, HasSubstr("27 rehearsal marks"));
      EXPECT_TRUE(MarkMeasures().empty());
    }
  }
}

TEST_F(RehearsalMarksTest, BothReasonsMakeOneQuestion) {
  UseHost("NOTAVO.EXE");
  doc().staffOrder = {1};
  AddMeasures(40);
  for (int m = 1; m < 40; ++m) SetBarline(m, rec::kBarlineFinal);
  AddDefinition(9, 1);
  AddExpression(40, 9);
  Answer(plat::kIDYES);
  Run(1, 30);
  ASSERT_EQ(Boxes().size(), 1u);
  // The score's marks counted: the 30 new ones and the one after them.
  EXPECT_THAT(Boxes()[0].text, HasSubstr("The score gets 31 rehearsal marks"));
  EXPECT_THAT(Boxes()[0].text, HasSubstr("after the selection"));
  EXPECT_EQ(MarkMeasures().size(), 31u);
}

// Marks inside the selection after its first new mark are lettered anew:
// the user is asked, and "no" changes nothing. Marks before the first new
// one keep their letters and ask nothing.
TEST_F(RehearsalMarksTest, MarksInsideTheSelectionLetteredAnewAsk) {
  AddDefinition(9, 1);
  AddExpression(9, 9);  // the section start at 9 is marked: A now, C after
  const std::string before = Score();
  Answer(plat::kIDNO);
  Run(1, 12);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("The selection has 1 rehearsal mark after its first new one, which will be "
                                 "lettered anew."),
            std::string::npos)
      << Boxes()[0].text;
  EXPECT_EQ(Boxes()[0].text.find("after the selection"), std::string::npos) << Boxes()[0].text;
  EXPECT_EQ(Score(), before);
  EXPECT_TRUE(doc().edits.empty());

  Boxes().clear();
  Answer(plat::kIDYES);
  Run(1, 12);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(MarkMeasures(), (std::vector<int>{1, 5, 9}));

  // A mark at the selection's first section start, before every new one.
  UseHost("NOTAVO.EXE");
  doc().staffOrder = {3, 1, 2};
  AddMeasures(12);
  SetBarline(4, rec::kBarlineFinal);
  SetBarline(8, rec::kBarlineFinal);
  AddDefinition(9, 1);
  AddExpression(1, 9);
  Run(1, 12);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(MarkMeasures(), (std::vector<int>{1, 5, 9}));
}

// The letters run past Z counting the marks already in the score, not only
// the new ones: 20 marks before the selection and 7 new ones ask, 19 and 7
// do not.
TEST_F(RehearsalMarksTest, MarksAlreadyInTheScoreCountTowardsZ) {
  for (int existing : {19, 20}) {
    SCOPED_TRACE(existing);
    UseHost("NOTAVO.EXE");
    doc().staffOrder = {1};
    AddMeasures(existing + 7);
    for (int m = existing; m < existing + 7; ++m) SetBarline(m, rec::kBarlineFinal);
    AddDefinition(9, 1);
    for (int m = 1; m <= existing; ++m) AddExpression(m, 9);
    Answer(plat::kIDNO);
    Run(static_cast<int16_t>(existing + 1), static_cast<int16_t>(existing + 7));
    if (existing == 19) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(MarkMeasures().size(), 26u);
    } else {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_NE(Boxes()[0].text.find("The score gets 27 rehearsal marks"), std::string::npos) << Boxes()[0].text;
      EXPECT_EQ(MarkMeasures().size(), 20u);
    }
  }
}

// --- Failures ------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  // The create call that fails: of this tag, the n-th (from 1).
  uint32_t tag;
  // The run over the whole score places marks at 1, 5 and 9, so the third expression create is the
  // last mark.
  int nth;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public RehearsalMarksTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, CancelTheEditAndLeaveTheScoreAsItWas) {
  const RefusalCase& c = GetParam();
  const std::string before = Score();
  int creates = 0;
  host->failWhen = [&](const simhost::TraceEntry& e) {
    return e.callback == NotavoCallback::NX_CreateEData && e.tag == c.tag && ++creates == c.nth;
  };
  Run(1, 12);
  host->failWhen = nullptr;
  EXPECT_EQ(Score(), before);
  ASSERT_EQ(doc().edits.size(), 1u);
  EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kCancelled);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].type, 0x10u);  // error
  EXPECT_EQ(Boxes()[0].caption, "Rehearsal Marks");
  EXPECT_EQ(host->EditDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Creates, Refusals,
                         ::testing::Values(RefusalCase{"the definition", rec::kTextExpressionDefTag, 1},
                                           RefusalCase{"the first mark", rec::kExpressionTag, 1},
                                           RefusalCase{"the last mark", rec::kExpressionTag, 3}),
                         [](const ::testing::TestParamInfo<RefusalCase>& i) { return CaseName(i.param.name); });

TEST_F(RehearsalMarksTest, ARefusedEditChangesNothing) {
  host->session.refuseEditWhen = [](int16_t, const std::string&) { return true; };
  const std::string before = Score();
  Run(1, 12);
  EXPECT_EQ(Score(), before);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 0u);
  ASSERT_EQ(doc().edits.size(), 1u);
  EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kRefused);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].type, 0x10u);
}

TEST_F(RehearsalMarksTest, AScoreWithoutStavesOrASelectionBeforeMeasureOneGetsNothing) {
  struct Case {
    const char* name;
    std::vector<int16_t> staves;
    int16_t first;
  };
  for (const Case& c : {Case{"no staves", {}, 1}, Case{"from measure 0", {3, 1, 2}, 0},
                        Case{"from measure -5", {3, 1, 2}, -5}}) {
    SCOPED_TRACE(c.name);
    doc().staffOrder = c.staves;
    const std::string before = Score();
    Run(c.first, 12);
    EXPECT_EQ(Score(), before);
    EXPECT_TRUE(doc().edits.empty());
    EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 0u);
  }
}

TEST_F(RehearsalMarksTest, NoSelectionIsAnEmptyOne) {
  const std::string before = Score();
  ntvshell::InvokeCommand(RehearsalMarksCommands(), 0, nullptr);
  EXPECT_EQ(Score(), before);
  EXPECT_TRUE(host->trace.empty() || host->CountCalls(NotavoCallback::NX_CreateEData) == 0);
}

// A measure whose every inci holds an expression: the walk ends after one
// pass over the 65,536 incis instead of going round again.
TEST_F(RehearsalMarksTest, AMeasureFullOfExpressionsIsReadOnce) {
  // Leaves out the record of some 65,000 calls; host->calls, used below, still counts them.
  host->tracing = false;
  rec::Expression e;
  e.definition = kNoMarkDefinition;
  e.staff = 1;
  const simhost::Bytes bytes = rec::Encode(e);
  // The counter is 32 bits wide because a 16-bit one would wrap to 0 and never reach 0x10000.
  for (uint32_t inci = 0; inci < 0x10000; ++inci)
    doc().records.Put(rec::kExpressionTag, simhost::Ids{12, static_cast<uint16_t>(inci)}, bytes);
  const size_t callsBefore = host->calls;
  // Measure 12 lies after the selection and is read in the search for later marks. Its expressions
  // are tempo markings, so no question follows.
  Run(1, 4);
  EXPECT_EQ(MarkMeasures(), (std::vector<int>{1}));
  // Allows one call for each inci and 200 for the rest of the command; a second pass over the
  // measure would go far beyond that.
  EXPECT_LT(host->calls - callsBefore, 0x10000u + 200u);
}

// --- The command's registration -------------------------------------------------

TEST_F(RehearsalMarksTest, TheModuleRegistersOneCommand) {
  // The filler has no zero bytes, so the string comparisons below pass only if the module writes
  // the terminators itself.
  std::vector<uint8_t> record(512, 0xA5);
  ASSERT_EQ(ntvshell::EnumerateCommand(RehearsalMarksCommands(), 0, record.data()), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[registration::kName]), "Rehearsal Marks at Section Starts");
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[registration::kMenuPath]), "Rehearsal Marks/Section Starts");
  EXPECT_EQ(le::Get16(record.data(), registration::kField192), 1);
  EXPECT_EQ(le::Get16(record.data(), registration::kField194), 0);
  // Index 1 is the first past the single command; the larger values check that no out-of-range
  // index is taken for a valid one.
  for (uint32_t index : {1u, 0xFFFFu, 0x7FFFu}) {
    std::vector<uint8_t> untouched(512, 0xA5);
    EXPECT_EQ(ntvshell::EnumerateCommand(RehearsalMarksCommands(), index, untouched.data()), 0u) << index;
    // Comparing the whole buffer shows that a refused index writes nothing, not even part of a
    // record.
    EXPECT_EQ(untouched, std::vector<uint8_t>(512, 0xA5));
  }
  // An index the module does not describe runs nothing.
  EREGION selection = MakeRegion(1, 12);
  ntvshell::InvokeCommand(RehearsalMarksCommands(), 1, &selection);
  EXPECT_TRUE(Expressions().empty());
}

}  // namespace
