// The indent commands against the simulated host: which staff systems get
// which margin, which records are read and saved, and how the command copes
// with documents that are not laid out, missing records and odd selections.
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "doc_fixture.h"
#include "explain.h"
#include "indent.h"
#include "notavo_features.h"

namespace {

using Margins = std::vector<int16_t>;

// F and O are the two left margins of the score's page format, for indented and for other systems.
// K is the margin a system has before the command runs, so a K in an expected list means that
// system was left alone.
constexpr int16_t F = DocTest::kFirstLeft, O = DocTest::kOtherLeft, K = DocTest::kOldLeft;

// Adds a standard score to the document fixture, a way to run the command, and two views of its
// effect: the margins now stored and the systems the command asked the host to save. The two
// differ when the host refuses a save.
class IndentTest : public DocTest {
 protected:
  // Measures 1 to 16, systems at 1, 5, 9 and 13, both page formats.
  void SetUpScore() {
    AddMeasures(16);
    AddSystems({1, 5, 9, 13});
    AddPageFormats();
  }
  void Run(uint32_t command, int16_t start, int16_t end) {
    EREGION selection = MakeRegion(start, end);
    // Clearing the trace just before the call keeps the setup and any handshake out of it, so
    // later checks see only what the command asked of the host. The answer must be 1 even in runs
    // that change nothing.
    host->ClearTrace();
    EXPECT_EQ(NotavoExtensionInvoke(0, command, &selection, 0), 1u);
  }
  Margins AllMargins() {
    Margins m;
    // The margins come from the document's records, not from the command's own objects, so a new
    // margin shows here only if its save was accepted.
    for (const simhost::Ids& ids : doc().records.AllOf(rec::kStaffSystemTag)) m.push_back(LeftMargin(ids.id1));
    return m;
  }
  std::vector<int> SavedSystems() {
    std::vector<int> items;
    for (const simhost::TraceEntry& e : SavesOf(rec::kStaffSystemTag)) {
      // The list keeps the order of the saves and any repeats, so a system saved twice or out of
      // order fails the comparison. Refused saves are listed too.
      EXPECT_EQ(e.size, 28);
      items.push_back(e.ids.id1);
    }
    return items;
  }
};

// ---------------------------------------------------------------------------
// Which system gets which margin, and which measures are read for it.
// ---------------------------------------------------------------------------
struct IndentCase {
  std::string name;
  // The low 16 bits choose the mode: 0 goes by final barlines, and the nonzero values used here, 1
  // and 2, go by the full names setting.
  uint32_t command;
  uint32_t hostVersion;
  std::vector<int> finalBarlines = {};
  std::vector<int> fullNames = {};
  // Both ends are included, and only a system's first measure decides whether the system is
  // selected.
  int16_t start, end;
  Margins expected;            // systems at 1, 5, 9, 13
  // In reading order. Final barline mode reads the measure before a system, full names mode the
  // system's own first measure, so this list shows which mode really ran.
  std::vector<int> measuresRead;
};

void PrintTo(const IndentCase& c, std::ostream* os) { *os << c.name; }

class IndentCases : public IndentTest, public ::testing::WithParamInterface<IndentCase> {};

TEST_P(IndentCases, GivesEachSystemStartingInTheSelectionItsMargin) {
  const IndentCase& c = GetParam();
  SetUpScore();
  // Measure 4 comes right before the system at 5, so a test for just any special barline would
  // wrongly indent that system. Cases that name measure 4 as final overwrite this style in the
  // next loop.
  SetBarline(4, 2);  // a barline of another style
  for (int m : c.finalBarlines) SetBarline(m, rec::kBarlineFinal);
  for (int m : c.fullNames) SetFullNames(m);
  // The version has to be known before the command runs, because it decides whether the full names
  // setting counts at all.
  Handshake(c.hostVersion);

  Run(c.command, c.start, c.end);

  EXPECT_EQ(AllMargins(), c.expected);
  EXPECT_EQ(ItemsLoaded(rec::kMeasureTag), c.measuresRead);
  // The whole collection is written back whatever the selection, so systems with an unchanged
  // margin are saved as well.
  EXPECT_EQ(SavedSystems(), (std::vector<int>{1, 2, 3, 4}));

  // The commands' reasons: every system starting in the selection has the
  // margin its measures explain (notavo-sim states only the facts).
  const int16_t firsts[] = {1, 5, 9, 13};
  // Measures outside 1 to 16 have no facts. Measure 0 is such a one: it would be the measure
  // before the system at 1.
  auto facts = [this](int m) -> std::optional<indentexplain::MeasureFacts> {
    if (m < 1 || m > 16) return std::nullopt;
    rec::Measure r = GetMeasure(m);
    return indentexplain::MeasureFacts{r.RightBarline() == rec::kBarlineFinal, r.ShowFullNames()};
  };
  for (size_t i = 0; i < 4; ++i) {
    // Systems starting outside the selection keep their old margin, which no measure explains.
    // With a selection from 6 to 12, only the system at 9 is checked.
    if (firsts[i] < c.start || firsts[i] > c.end) continue;
    SCOPED_TRACE(firsts[i]);
    // The mode is worked out from the low 16 bits alone, so command 0x10000 is explained as a
    // final barline run. Any margin other than F counts as not indented.
    indentexplain::Explanation why = indentexplain::ExplainMargin(
        firsts[i], AllMargins()[i] == F, (c.command & 0xFFFFu) != 0,
        HostHas(HostFeature::kShowFullNamesSetting, c.hostVersion), facts);
    EXPECT_FALSE(why.text.empty()) << "margin " << AllMargins()[i];
  }
}

// kNew is the lowest version on which the full names setting counts. One case uses 0x0FFFFFFF, the
// value just below it, to test the boundary.
constexpr uint32_t kOld = 0x0F000200u, kNew = 0x10000000u;

// In WholeScore the systems at 5, 9 and 13 are judged by measures 4, 8 and 12. Barlines at 4 and
// 12 are final, so those systems get F, O and F. The system at 1 gets F in both modes with no
// setting needed; final barline mode reads no measure for it, while full names mode still reads
// measure 1. A selection of 0 to 0 or one that runs backwards matches no system, yet the systems
// are still saved.
INSTANTIATE_TEST_SUITE_P(
    Selections, IndentCases,
    ::testing::Values(
        IndentCase{.name = "FinalBarlineBeforeSystem9", .command = 0, .hostVersion = kOld, .finalBarlines = {8},
                   .start = 5, .end = 12, .expected = {K, O, F, K}, .measuresRead = {4, 8}},
        IndentCase{.name = "FinalBarlinesModeIgnoresFullNames", .command = 0, .hostVersion = kNew, .fullNames = {5, 9},
                   .start = 5, .end = 12, .expected = {K, O, O, K}, .measuresRead = {4, 8}},
        IndentCase{.name = "FullNamesOnSystem9", .command = 1, .hostVersion = kNew, .finalBarlines = {4, 8},
                   .fullNames = {9}, .start = 5, .end = 12, .expected = {K, O, F, K}, .measuresRead = {5, 9}},
        IndentCase{.name = "FullNamesOnAnOldHostNeverIndent", .command = 1, .hostVersion = 0x0FFFFFFFu,
                   .fullNames = {5, 9}, .start = 1, .end = 16, .expected = {F, O, O, O}, .measuresRead = {1, 5, 9, 13}},
        IndentCase{.name = "CommandIndex2IsShowFullNames", .command = 2, .hostVersion = kNew, .finalBarlines = {8},
                   .fullNames = {5}, .start = 5, .end = 12, .expected = {K, F, O, K}, .measuresRead = {5, 9}},
        IndentCase{.name = "HighBitsOfTheIndexDoNotChooseTheMode", .command = 0x10000u, .hostVersion = kNew,
                   .finalBarlines = {8}, .fullNames = {5}, .start = 5, .end = 12, .expected = {K, O, F, K},
                   .measuresRead = {4, 8}},
        IndentCase{.name = "Measure1IndentedAfterFinalBarlines", .command = 0, .hostVersion = kOld, .start = 1,
                   .end = 4, .expected = {F, K, K, K}, .measuresRead = {}},
        IndentCase{.name = "Measure1IndentedForFullNames", .command = 1, .hostVersion = kNew, .start = 1, .end = 16,
                   .expected = {F, O, O, O}, .measuresRead = {1, 5, 9, 13}},
        IndentCase{.name = "WholeScore", .command = 0, .hostVersion = kOld, .finalBarlines = {4, 12}, .start = 1,
                   .end = 16, .expected = {F, F, O, F}, .measuresRead = {4, 8, 12}},
        IndentCase{.name = "SystemStartingBeforeTheSelectionKeepsItsMargin", .command = 0, .hostVersion = kOld,
                   .finalBarlines = {8}, .start = 6, .end = 12, .expected = {K, K, F, K}, .measuresRead = {8}},
        IndentCase{.name = "SelectionEndingAt32767", .command = 0, .hostVersion = kOld, .finalBarlines = {8},
                   .start = 5, .end = 32767, .expected = {K, O, F, O}, .measuresRead = {4, 8, 12}},
        IndentCase{.name = "SelectionOverEveryMeasureNumber", .command = 0, .hostVersion = kOld, .finalBarlines = {8},
                   .start = -32768, .end = 32767, .expected = {F, O, F, O}, .measuresRead = {4, 8, 12}},
        IndentCase{.name = "StartAfterEndVisitsNothing", .command = 0, .hostVersion = kOld, .finalBarlines = {8},
                   .start = 12, .end = 5, .expected = {K, K, K, K}, .measuresRead = {}},
        IndentCase{.name = "EmptySelectionChangesNothing", .command = 0, .hostVersion = kOld, .finalBarlines = {8},
                   .start = 0, .end = 0, .expected = {K, K, K, K}, .measuresRead = {}}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The command as a whole.
// ---------------------------------------------------------------------------
TEST_F(IndentTest, Invoke_AsksTheHostInTheDocumentedOrder) {
  SetUpScore();
  SetBarline(8, rec::kBarlineFinal);
  Run(0, 5, 12);

  // Each call with the tag and first identifier of its record, if any.
  using Call = std::pair<NotavoCallback, std::string>;
  std::vector<Call> calls;
  // Calls that concern no record have tag 0 and get an empty text, so the expected list can show
  // both kinds in one form.
  for (const simhost::TraceEntry& e : host->trace)
    calls.emplace_back(e.callback, e.tag ? simhost::TagText(e.tag) + " " + std::to_string(e.ids.id1) : "");
  constexpr NotavoCallback kLoad = NotavoCallback::NX_LoadEData, kNext = NotavoCallback::NX_NextEData,
                           kSave = NotavoCallback::NX_SaveEData;
  // All systems are loaded first, then the part picks the page format, then the measures are read,
  // and the saves come last. The part query and page format are asked for once, not once per
  // system. Selecting 5 to 12 reads only measures 4 and 8.
  EXPECT_EQ(calls, (std::vector<Call>{{NotavoCallback::NX_GetCurrentVellixDocument, ""},
                                      {kLoad, "SOSS 1"}, {kNext, "SOSS 1"}, {kLoad, "SOSS 2"},
                                      {kNext, "SOSS 2"}, {kLoad, "SOSS 3"}, {kNext, "SOSS 3"},
                                      {kLoad, "SOSS 4"}, {kNext, "SOSS 4"},
                                      {NotavoCallback::NX_GetCurrentPartID, ""}, {kLoad, "pfPF 0"},
                                      {kLoad, "SOMS 4"}, {kLoad, "SOMS 8"},
                                      {kSave, "SOSS 1"}, {kSave, "SOSS 2"}, {kSave, "SOSS 3"},
                                      {kSave, "SOSS 4"}}));
  for (const simhost::TraceEntry& e : host->trace) {
    if (e.callback == NotavoCallback::NX_GetCurrentPartID ||
        e.callback == NotavoCallback::NX_GetCurrentVellixDocument) {
      // These two queries also have to pass the callback version.
      EXPECT_EQ(e.version, kCallbackVersion);
    }
  }
}

TEST_F(IndentTest, Invoke_SavesOnlyTheLeftMarginChanged) {
  SetUpScore();
  SetBarline(8, rec::kBarlineFinal);
  std::vector<simhost::Bytes> before;
  // Copies the bytes, since the command will replace the stored records.
  for (int n = 1; n <= 4; ++n) before.push_back(*Find(rec::kStaffSystemTag, n));

  Run(0, 5, 12);

  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    simhost::Bytes expected = before[n - 1];
    // The expected bytes are the old record with just the margin replaced, so a change to any
    // other byte fails. Systems 1 and 4 start outside the selection and must encode back to what
    // they were.
    rec::StaffSystem s = rec::DecodeStaffSystem(expected);
    if (n == 2) s.leftMargin = O;
    if (n == 3) s.leftMargin = F;
    EXPECT_EQ(*Find(rec::kStaffSystemTag, n), rec::Encode(s));
  }
}

TEST_F(IndentTest, Invoke_NullSelectionIsAnEmptySelection) {
  SetUpScore();
  host->ClearTrace();
  // A null selection is not an error: the command answers 1, changes no margin and still saves all
  // four systems.
  EXPECT_EQ(NotavoExtensionInvoke(0, 0, nullptr, 0), 1u);
  EXPECT_EQ(AllMargins(), (Margins{K, K, K, K}));
  EXPECT_EQ(SavedSystems(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(IndentTest, Invoke_OpensNoEditAndAsksForNoRedraw) {
  SetUpScore();
  // The selection covers the whole score, so margins do change here. No layout is requested
  // because every system already has a first measure.
  Run(0, 1, 16);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_StartNotavoEdit), 0u);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_RedrawMusic), 0u);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_UpdateLayout), 0u);
}

TEST_F(IndentTest, Invoke_TheFirstOfTwoSystemsStartingAtOneMeasureIsTheOneChanged) {
  AddMeasures(12);
  // Items 2 and 3 both start at 5. The lookup by measure stops at item 2, so item 3 keeps K
  // although it is inside the selection.
  AddSystems({1, 5, 5, 9});
  AddPageFormats();
  SetBarline(4, rec::kBarlineFinal);
  Run(0, 1, 12);
  EXPECT_EQ(AllMargins(), (Margins{F, F, K, O}));
}

struct PartCase {
  int16_t currentPart;
  // The page format record expected to be read: 0 holds the score's margins, 1 those of the parts.
  int formatItem;
  Margins expected;
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << "part " << c.currentPart; }

class IndentPartCases : public IndentTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(IndentPartCases, TakesTheMarginsOfThePageFormatOfTheCurrentPart) {
  SetUpScore();
  SetBarline(8, rec::kBarlineFinal);
  // The part number 3 differs from the page format item 1, so using the part's number as the item
  // would fail.
  doc().parts.push_back({3, "Violin"});
  doc().currentPart = GetParam().currentPart;
  Run(0, 1, 16);
  // Exactly one page format may be read, with no try at the other one.
  EXPECT_EQ(ItemsLoaded(rec::kPageFormatTag), std::vector<int>{GetParam().formatItem});
  EXPECT_EQ(AllMargins(), GetParam().expected);
}

// Both rows indent the same systems, at 1 and at 9 after the final barline in measure 8. Only the
// source of the two margins differs.
INSTANTIATE_TEST_SUITE_P(Parts, IndentPartCases,
                         ::testing::Values(PartCase{0, 0, {F, O, F, O}},
                                           PartCase{3, 1,
                                                    {DocTest::kPartsFirstLeft, DocTest::kPartsOtherLeft,
                                                     DocTest::kPartsFirstLeft, DocTest::kPartsOtherLeft}}),
                         PrintedCaseName());

TEST_F(IndentTest, Invoke_HostWithoutPartQueryUsesThePartsPageFormat) {
  // The host lacks the part query, so the command cannot learn which part is current. It must then
  // use item 1 and not the score's item 0.
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_GetCurrentPartID});
  SetUpScore();
  Run(0, 1, 1);
  EXPECT_EQ(ItemsLoaded(rec::kPageFormatTag), std::vector<int>{1});
  EXPECT_EQ(LeftMargin(1), kPartsFirstLeft);
}

// ---------------------------------------------------------------------------
// Failures.
// ---------------------------------------------------------------------------
TEST_F(IndentTest, Invoke_SavesNoSystemWhenThePageFormatDoesNotLoad) {
  AddMeasures(16);
  AddSystems({1, 5, 9, 13});
  AddPageFormat(1, kPartsFirstLeft, kPartsOtherLeft);  // the score's (item 0) is missing
  SetBarline(8, rec::kBarlineFinal);
  Run(0, 1, 16);
  // A failed load of item 0 must not lead to item 1, which exists here and would give the score
  // the margins of the parts.
  EXPECT_EQ(ItemsLoaded(rec::kPageFormatTag), std::vector<int>{0});
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SaveEData), 0u);
  // The failure ends the command before a measure is read, and before the saves that would
  // otherwise follow even for unchanged systems.
  EXPECT_TRUE(ItemsLoaded(rec::kMeasureTag).empty());
  EXPECT_EQ(AllMargins(), (Margins{K, K, K, K}));
}

// One case per mode. Each names the two measures that its mode reads for the systems at 5 and 9.
struct MissingMeasureCase {
  std::string name;
  uint32_t command;
  int withSetting;  // a measure read before the missing one carries the setting
  int missing;
};

void PrintTo(const MissingMeasureCase& c, std::ostream* os) { *os << c.name; }

class IndentMissingMeasure : public IndentTest, public ::testing::WithParamInterface<MissingMeasureCase> {};

TEST_P(IndentMissingMeasure, AMeasureThatDoesNotLoadFailsTheTest) {
  const MissingMeasureCase& c = GetParam();
  SetUpScore();
  Handshake(0x10000000u);
  // Both settings go on the same measure, so the same setup serves either mode. The handshake
  // above makes the full names setting count.
  SetBarline(c.withSetting, rec::kBarlineFinal);
  SetFullNames(c.withSetting);
  doc().records.Erase(rec::kMeasureTag, simhost::Ids{static_cast<uint16_t>(c.missing)});
  Run(c.command, 5, 12);
  // The system at 5 is indented by the measure with the setting; the one at
  // 9 is not, although the working measure still holds that measure's bytes.
  EXPECT_EQ(AllMargins(), (Margins{K, F, O, K}));
}

INSTANTIATE_TEST_SUITE_P(Modes, IndentMissingMeasure,
                         ::testing::Values(MissingMeasureCase{"FinalBarlines", 0, 4, 8},
                                           MissingMeasureCase{"ShowFullNames", 1, 5, 9}),
                         [](const auto& info) { return info.param.name; });

TEST_F(IndentTest, Invoke_StillSavesEverySystemWhenTheHostRefusesSaves) {
  SetUpScore();
  // The host turns down each write. The command must go on to the next system instead of stopping
  // at the first refusal, and the stored margins stay as they were.
  host->refuseWrites.insert(rec::kStaffSystemTag);
  Run(0, 1, 16);
  EXPECT_EQ(SavedSystems(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(AllMargins(), (Margins{K, K, K, K}));
}

TEST_F(IndentTest, Invoke_DocumentWithoutStaffSystemsSavesNothing) {
  AddMeasures(4);
  // The page formats are present, so the lack of systems is the only reason that nothing is saved.
  AddPageFormats();
  Run(0, 1, 4);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SaveEData), 0u);
}

// ---------------------------------------------------------------------------
// Documents that are not laid out.
// ---------------------------------------------------------------------------
TEST_F(IndentTest, Invoke_LaysTheDocumentOutBeforeChoosingMargins) {
  AddMeasures(16);
  AddPageFormats();
  for (int n = 1; n <= 4; ++n) {
    rec::StaffSystem s;
    s.leftMargin = K;
    PutSystem(n, s);  // first measure 0: not laid out
  }
  // With four measures to a system, the layout puts the systems at 1, 5, 9 and 13, so the final
  // barline in measure 8 falls right before the third.
  doc().measuresPerSystem = 4;
  SetBarline(8, rec::kBarlineFinal);

  Run(0, 1, 16);

  ASSERT_EQ(host->CountCalls(NotavoCallback::NX_UpdateLayout), 1u);
  const simhost::TraceEntry update = host->CallsTo(NotavoCallback::NX_UpdateLayout)[0];
  // Page 1 and flag 0: the layout is asked for from the first page on.
  EXPECT_EQ(update.args, (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(update.version, kCallbackVersion);
  // Loaded, laid out, loaded again, then the part and its page format.
  std::vector<NotavoCallback> order;
  // Keeps only the load of system 1 out of each pass over the systems, so one entry stands for one
  // complete load.
  for (const simhost::TraceEntry& e : host->trace)
    if (e.callback == NotavoCallback::NX_UpdateLayout || e.callback == NotavoCallback::NX_GetCurrentPartID ||
        (e.callback == NotavoCallback::NX_LoadEData && e.tag == rec::kStaffSystemTag && e.ids.id1 == 1))
      order.push_back(e.callback);
  EXPECT_EQ(order, (std::vector<NotavoCallback>{NotavoCallback::NX_LoadEData, NotavoCallback::NX_UpdateLayout,
                                                NotavoCallback::NX_LoadEData, NotavoCallback::NX_GetCurrentPartID}));
  // Margins chosen from the first load would have found every system at measure 0. F on the third
  // system shows that the reloaded first measures were used.
  EXPECT_EQ(AllMargins(), (Margins{F, O, F, O}));
  EXPECT_EQ(GetSystem(3).firstMeasure, 9);
}

TEST_F(IndentTest, Invoke_AsksForTheLayoutOnceEvenWhenItStaysIncomplete) {
  // Without the layout callback, systems 2 and 3 stay at measure 0 after the request. A command
  // that repeated it until the layout was complete would never end.
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_UpdateLayout});
  AddMeasures(8);
  AddPageFormats();
  AddSystems({1, 0, 0});
  Run(0, 0, 0);
  // Loaded twice, no third time; the empty selection reaches measure 0, where
  // the first of the systems not laid out starts.
  int loadsOfSystem1 = 0;
  for (int item : ItemsLoaded(rec::kStaffSystemTag)) loadsOfSystem1 += item == 1;
  EXPECT_EQ(loadsOfSystem1, 2);
  // Systems 2 and 3 share first measure 0, so only system 2 is found and changed. It gets O, since
  // only a start at measure 1 is indented without a setting.
  EXPECT_EQ(AllMargins(), (Margins{K, O, K}));
}

// ---------------------------------------------------------------------------
// IsFirstSystemOnSystem
// ---------------------------------------------------------------------------
TEST_F(IndentTest, IsFirstSystemOnSystem_FindsTheFirstInCollectionOrder) {
  AddMeasures(12);
  AddSystems({1, 5, 5, 9});
  NCStaffSystems systems;
  EXPECT_EQ(IsFirstSystemOnSystem(1, systems), nullptr);  // empty collection
  systems.LoadAll();
  struct {
    int32_t measure;
    int item;  // 0: none
  } cases[] = {{1, 1}, {5, 2}, {9, 4}, {2, 0}, {0, 0}, {13, 0}, {5 + 65536, 0}, {-65535, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.measure);
    NCStaffSystem* found = IsFirstSystemOnSystem(c.measure, systems);
    if (c.item == 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->GetItemNo(), c.item);
      // The result points at the collection's own element, not at a copy, so a margin set through
      // it is the one saved later. Item numbers start at 1 and positions at 0.
      EXPECT_EQ(found, systems.GetItemAt(c.item - 1));
    }
  }
}

TEST_F(IndentTest, ApplyIndent_AgreesWithIsFirstSystemOnSystemForNegativeFirstMeasures) {
  AddMeasures(8);
  AddPageFormats();
  AddSystems({-3, 1, 5});
  NCMusicRegion region;
  EREGION r = MakeRegion(-5, 8);
  region.SetVellixRegion(&r);
  // Called directly, without the command around it. The system at -3 is inside the region and must
  // be found by its negative number. It gets O, because the indent without a barline is for
  // measure 1 and not for whatever system comes first.
  ApplyIndent(region, INDENTMODE_FINALBARLINES);
  EXPECT_EQ(AllMargins(), (Margins{O, F, O}));
}

}  // namespace
