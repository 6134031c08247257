// Guards that only show against a host that differs from the module: a
// current host's version word, a callback that throws, staff systems out of
// order, and a layout update that renumbers pages.
#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "indent.h"
#include "nclayout.h"
#include "ncprefs.h"
#include "nctext.h"

namespace {

constexpr uint32_t kCurrentHost = 0x11000000u;

class GuardTest : public DocTest {
 protected:
  // Measures 1 to 16 with a final barline at 8 and full names at 9, systems
  // at 1, 5, 9 and 13 (system 4 not laid out), both page formats, part 3
  // current.
  void SetUpScore() {
    AddMeasures(16);
    SetBarline(8, rec::kBarlineFinal);
    SetFullNames(9);
    AddSystems({1, 5, 9, 0});
    AddPageFormats();
    doc().parts.push_back(simhost::Part{3, "Oboe"});
    doc().currentPart = 3;
  }
};

// Every record callback passes the record's version (0x0F000200 for every
// record class of this module) and every other callback 0x0F000200, whatever
// the host's own version word.
TEST_F(GuardTest, EveryCallbackPassesItsOwnVersionAfterAHandshakeWithACurrentHost) {
  SetUpScore();
  Handshake(kCurrentHost);
  ASSERT_EQ(RunningNotavoVersion, kCurrentHost);
  host->ClearTrace();
  for (uint32_t command : {0u, 1u}) {
    EREGION selection = MakeRegion(1, 16);
    EXPECT_EQ(NotavoExtensionInvoke(0, command, &selection, 0), 1u);
  }
  // Records of the other families and the non-record callbacks the
  // framework makes.
  NCRawText raw;
  raw.SetText(nullptr);
  EXPECT_TRUE(raw.SaveNew());
  EXPECT_TRUE(raw.Load(raw.GetFirstID()));
  EXPECT_TRUE(raw.DeleteData());
  NCSystemStaves staves;
  staves.LoadAllForItem(0);
  EXPECT_TRUE(staves.SaveAllForItem(0));
  NCPage page;
  ASSERT_TRUE(page.Load(1));
  page.CalcLastSystem();
  NCMultiMeasureRestPrefs rests;
  rests.Load(1);
  NCMusicRegion region;
  region.SetFullDocument();
  region.SetCurrentSelection();

  ASSERT_GT(host->trace.size(), 40u);
  std::vector<NotavoCallback> seen;
  for (const simhost::TraceEntry& e : host->trace) {
    SCOPED_TRACE(e.callback);
    EXPECT_EQ(e.version, kCallbackVersion);
    if (std::find(seen.begin(), seen.end(), e.callback) == seen.end()) seen.push_back(e.callback);
  }
  for (NotavoCallback callback :
       {NotavoCallback::NX_LoadEData, NotavoCallback::NX_NextEData, NotavoCallback::NX_SaveEData,
        NotavoCallback::NX_CreateEData, NotavoCallback::NX_DeleteEData, NotavoCallback::NX_UpdateLayout,
        NotavoCallback::NX_GetCurrentPartID, NotavoCallback::NX_GetCurrentVellixDocument,
        NotavoCallback::NX_GetCurERegions})
    EXPECT_THAT(seen, ::testing::Contains(callback));
}

// Command 1 follows the flag the handshake set, not the version word read
// again: a version word stored later by the framework does not change it.
TEST_F(GuardTest, CommandOneIsOfferedByTheHandshakesFlag) {
  struct Case {
    uint32_t handshake;
    uint32_t storedAfter;
    uint32_t expected;
  };
  for (const Case& c : {Case{kCurrentHost, 0x0F000200u, 1u}, Case{0x0F000200u, kCurrentHost, 0u}}) {
    SCOPED_TRACE(c.handshake);
    Handshake(c.handshake);
    SetNotavoFrameworkVersion(c.storedAfter);
    std::vector<uint8_t> record(256, 0xEE);
    EXPECT_EQ(NotavoExtensionEnumerate(0, 1, record.data()), c.expected);
  }
}

// A host callback that throws does not take the exception through the
// invoke entry point back into the host.
TEST_F(GuardTest, InvokeLetsNoExceptionReachTheHost) {
  SetUpScore();
  host->failWhen = [](const simhost::TraceEntry& e) -> bool {
    if (e.callback == NotavoCallback::NX_SaveEData) throw std::runtime_error("host fault");
    return false;
  };
  EREGION selection = MakeRegion(1, 16);
  uint32_t result = 0;
  EXPECT_NO_THROW(result = NotavoExtensionInvoke(0, 0, &selection, 0));
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SaveEData), 1u);
}

// The measure-by-measure scan of the indent command, step by step as the
// command is described: the reference its faster search must agree with.
void ScanIndent(const NCMusicRegion& region, NC_INDENTMODE mode) {
  NCStaffSystems systems;
  systems.LoadAll();
  if (systems.NeedUpdateLayout()) {
    systems.UpdateFullLayout();
    systems.LoadAll();
  }
  const int16_t part = NX_GetCurrentPartID(kCallbackVersion);
  NCPageFormatPrefs format;
  if (!format.Load(part == 0 ? 0 : 1)) return;
  NCMeasure measure;
  for (int32_t m = region.GetStartMeasure(); m <= region.GetEndMeasure(); ++m) {
    NCStaffSystem* system = IsFirstSystemOnSystem(m, systems);
    if (!system) continue;
    bool indent = m == 1;
    if (mode == INDENTMODE_SHOWFULLNAMES) {
      if (measure.Load(static_cast<uint16_t>(m)) && measure.GetShowFullNames()) indent = true;
    } else if (m > 1) {
      if (measure.Load(static_cast<uint16_t>(m - 1)) && measure.GetBarline() == NCMeasure::BARLINE_FINAL)
        indent = true;
    }
    system->SetLeftMargin(indent ? format.GetFirstSystemLeftMargin() : format.GetOtherSystemsLeftMargin());
  }
  for (int32_t i = 0; i < systems.GetCount(); ++i) {
    __NCBaseData* s = static_cast<const __NCCollectionData&>(systems).GetItemAt(i);
    s->SetCustomTag(systems.GetCustomTag());
    s->Save();
  }
}

struct Call {
  std::string callback;
  simhost::Ids ids;
  std::vector<uint8_t> bytes;  // what a save wrote
  bool operator==(const Call&) const = default;
};

// Systems whose first measures are out of order and repeat: more than
// sixteen of them, so that an unstable sort would reorder equal ones.
TEST_F(GuardTest, ApplyIndentOnUnorderedAndRepeatedFirstMeasuresAgreesWithTheScan) {
  const std::vector<int16_t> firsts = {9,  1,  5,  5,  13, 9,  17, 3,  21, 3,  25, 9,  2,  5,  29, 1,
                                       33, 13, 37, 5,  2,  9,  41, 45, 3,  5,  13, 49, 9,  1,  5,  53};
  AddMeasures(56);
  for (int m : {4, 8, 12, 20, 28}) SetBarline(m, rec::kBarlineFinal);
  for (int m : {5, 9, 33}) SetFullNames(m);
  AddPageFormats();
  for (size_t i = 0; i < firsts.size(); ++i) {
    rec::StaffSystem s;
    s.leftMargin = kOldLeft;
    s.firstMeasure = firsts[i];
    s.stopMeasure = static_cast<int16_t>(firsts[i] + 4);
    s.raw[27] = static_cast<uint8_t>(i);
    PutSystem(static_cast<int>(i + 1), s);
  }
  const simhost::RecordStore original = doc().records;

  for (NC_INDENTMODE mode : {INDENTMODE_FINALBARLINES, INDENTMODE_SHOWFULLNAMES}) {
    SCOPED_TRACE(mode);
    auto run = [&](void (*indent)(const NCMusicRegion&, NC_INDENTMODE)) {
      doc().records = original;
      host->ClearTrace();
      NCMusicRegion region;
      EREGION r = MakeRegion(2, 50);
      region.SetVellixRegion(&r);
      indent(region, mode);
      std::vector<Call> calls;
      for (const simhost::TraceEntry& e : host->trace) calls.push_back(Call{CallbackName(e.callback), e.ids, {}});
      for (const simhost::Ids& ids : doc().records.AllOf(rec::kStaffSystemTag))
        calls.push_back(Call{"stored", ids, *doc().records.Find(rec::kStaffSystemTag, ids)});
      return calls;
    };
    std::vector<Call> expected = run(&ScanIndent);
    std::vector<Call> actual = run(&ApplyIndent);
    EXPECT_TRUE(actual == expected);
  }
}

// The last system of a page counts from the first system the page had when
// asked, even when the layout update renumbers the page's systems.
TEST_F(GuardTest, CalcLastSystemCountsFromTheFirstSystemReadBeforeTheLayoutUpdate) {
  AddMeasures(12);
  AddSystems({1, 5, 0});  // system 3 is laid out by the update
  rec::Page stale;
  stale.firstSystem = 7;
  stale.percent = 100;
  AddPage(1, stale);
  NCPage page;
  ASSERT_TRUE(page.Load(1));
  host->ClearTrace();
  EXPECT_EQ(page.CalcLastSystem(), 7);
  ASSERT_EQ(host->CountCalls(NotavoCallback::NX_UpdateLayout), 1u);
  EXPECT_EQ(page.GetFirstSystem(), 1);  // what the update made of the page
  EXPECT_EQ(ItemsLoaded(rec::kStaffSystemTag), std::vector<int>{8});
}

}  // namespace
