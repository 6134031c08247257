// The user-interface services and undo blocks, against the simulated host and
// the scripted platform.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "ncstring.h"
#include "ncui.h"
#include "staves.h"

namespace {

using plat::sim::Beeps;
using plat::sim::MessageBoxes;
using plat::sim::ScriptedAnswers;

// Fills a stretch of the stack with a pattern, so that a record a callee
// forgets to clear holds the pattern rather than zeros.
[[gnu::noinline]] void DirtyTheStack() {
  // The volatile writes cannot be dropped as dead stores, and since the function is not inlined,
  // its frame lies where the next call's frame will go. That call's uninitialised locals then tend
  // to read 0xA5.
  volatile uint8_t junk[16384];
  for (auto& b : junk) b = 0xA5;
}

// The caller owns the string and must keep it alive while a raw pointer from get() is in use.
std::unique_ptr<NCString> Str(const char* text) {
  auto s = std::make_unique<NCString>();
  s->SetCString(text);
  return s;
}

// --- Message boxes -------------------------------------------------------------

struct BoxCase {
  const char* name;
  // The call is stored rather than made, so that the loop can clear the recorded boxes just before
  // it runs.
  std::function<void()> show;
  plat::UINT style;
  std::string text, caption;
};

// Adds nothing to DocTest; a separate type gives these tests a suite name of their own.
class MessageBoxTest : public DocTest {};

// Every box: its style, its texts, the default caption for a null one (never
// a null pointer), an empty text for a null one, and the active window as
// its owner.
TEST_F(MessageBoxTest, EveryBox_ShowsItsStyleTextsAndDefaultCaption) {
  // The lambdas below capture these two by reference, so they must live until the loop has run the
  // last case.
  const auto text = Str("Saved 3 systems");
  const auto caption = Str("Indent");
  // A caption left null depends on the kind of box: "Error" for errors and for yes/no,
  // "Information" for information, and an empty one for neutral boxes. AlertError and AlertInfo
  // take both C strings and NCString, so a bare nullptr as the text would be ambiguous; the casts
  // choose the overload.
  const BoxCase cases[] = {
      {"error", [] { NCUI::AlertError("No staff", "Indent"); }, plat::kMB_ICONERROR, "No staff", "Indent"},
      {"error, no caption", [] { NCUI::AlertError("No staff", nullptr); }, plat::kMB_ICONERROR, "No staff", "Error"},
      {"error, no text", [] { NCUI::AlertError(static_cast<const char*>(nullptr), nullptr); }, plat::kMB_ICONERROR, "", "Error"},
      {"error, strings", [&] { NCUI::AlertError(text.get(), caption.get()); }, plat::kMB_ICONERROR,
       "Saved 3 systems", "Indent"},
      {"error, string without caption", [&] { NCUI::AlertError(text.get(), nullptr); }, plat::kMB_ICONERROR,
       "Saved 3 systems", "Error"},
      {"yes/no", [] { NCUI::AlertYesNo("Go on?", "Indent"); }, plat::kMB_YESNO, "Go on?", "Indent"},
      {"yes/no, no caption", [] { NCUI::AlertYesNo("Go on?", nullptr); }, plat::kMB_YESNO, "Go on?", "Error"},
      {"yes/no, no text", [] { NCUI::AlertYesNo(nullptr, "Indent"); }, plat::kMB_YESNO, "", "Indent"},
      {"neutral", [] { NCUI::AlertNeutral("Done", "Indent"); }, plat::kMB_OK, "Done", "Indent"},
      {"neutral, no caption", [] { NCUI::AlertNeutral("Done", nullptr); }, plat::kMB_OK, "Done", ""},
      {"neutral, strings", [&] { NCUI::AlertNeutral(text.get(), caption.get()); }, plat::kMB_OK,
       "Saved 3 systems", "Indent"},
      {"neutral, string without caption", [&] { NCUI::AlertNeutral(text.get(), nullptr); }, plat::kMB_OK,
       "Saved 3 systems", ""},
      {"information", [] { NCUI::AlertInfo("Done", "Indent"); }, plat::kMB_ICONINFORMATION, "Done", "Indent"},
      {"information, no caption", [] { NCUI::AlertInfo("Done", nullptr); }, plat::kMB_ICONINFORMATION, "Done",
       "Information"},
      {"information, strings", [&] { NCUI::AlertInfo(text.get(), caption.get()); }, plat::kMB_ICONINFORMATION,
       "Saved 3 systems", "Indent"},
      {"information, string without caption", [&] { NCUI::AlertInfo(text.get(), nullptr); },
       plat::kMB_ICONINFORMATION, "Saved 3 systems", "Information"},
      {"information, no string at all", [] { NCUI::AlertInfo(static_cast<const NCString*>(nullptr), nullptr); },
       plat::kMB_ICONINFORMATION, "", "Information"},
  };
  // An arbitrary value that is compared and never used as a real window.
  const auto window = reinterpret_cast<plat::HWND>(0x4242);
  plat::sim::SetActiveWindow(window);
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoxes().clear();
    c.show();
    ASSERT_EQ(MessageBoxes().size(), 1u);
    const plat::sim::MessageBoxCall& box = MessageBoxes()[0];
    EXPECT_EQ(box.type, c.style);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, c.caption);
    // The two flags are needed besides the text comparisons, because the recorded text alone does
    // not tell a null pointer from an empty string.
    EXPECT_FALSE(box.textWasNull);
    EXPECT_FALSE(box.captionWasNull);
    EXPECT_EQ(box.owner, window);
  }
  EXPECT_TRUE(host->trace.empty()) << "a message box is the platform's, not the host's";
}

// The stand-in tells a null text or caption from an empty one, so that the
// checks above can see one.
TEST_F(MessageBoxTest, Platform_RecordsATextOrCaptionThatArrivedNull) {
  // Calls the platform function directly, past NCUI, which replaces a null before it gets this
  // far. Each call passes one null and one empty string, so both flags are seen set and clear.
  plat::MessageBoxA(nullptr, nullptr, "", plat::kMB_OK);
  plat::MessageBoxA(nullptr, "", nullptr, plat::kMB_OK);
  ASSERT_EQ(MessageBoxes().size(), 2u);
  EXPECT_TRUE(MessageBoxes()[0].textWasNull);
  EXPECT_FALSE(MessageBoxes()[0].captionWasNull);
  EXPECT_FALSE(MessageBoxes()[1].textWasNull);
  EXPECT_TRUE(MessageBoxes()[1].captionWasNull);
}

TEST_F(MessageBoxTest, AlertYesNo_AnswersZeroForYesOneForNoAndTwoOtherwise) {
  // Yes is 0 and No is 1, so the result must be compared by value: used as a condition it would be
  // true for No. Whatever is neither yes nor no gives 2, even the OK code, which a yes/no box does
  // not offer.
  const std::pair<int, int32_t> answers[] = {
      {plat::kIDYES, 0}, {plat::kIDNO, 1}, {plat::kIDCANCEL, 2} /* closed */, {0, 2} /* not shown */,
      {plat::kIDOK, 2}};
  for (auto [given, expected] : answers) {
    SCOPED_TRACE(given);
    ScriptedAnswers().push_back(given);
    EXPECT_EQ(NCUI::AlertYesNo("Go on?", "Indent"), expected);
  }
  // Each box took exactly the answer queued for it; one left over would have shifted the answers
  // of the later cases.
  EXPECT_TRUE(ScriptedAnswers().empty());
}

// The other boxes give no answer, whatever the user did.
TEST_F(MessageBoxTest, AlertsWithoutAnAnswer_ShowTheirBoxWhateverTheUserDoes) {
  for (int given : {plat::kIDOK, plat::kIDCANCEL, 0}) {
    // One answer for each of the three boxes below. Assigning replaces whatever the last round may
    // have left in the queue.
    ScriptedAnswers().assign({given, given, given});
    NCUI::AlertError("a", "b");
    NCUI::AlertNeutral("a", "b");
    NCUI::AlertInfo("a", "b");
  }
  // Three boxes in each of three rounds; the list is not cleared in between.
  EXPECT_EQ(MessageBoxes().size(), 9u);
}

TEST_F(MessageBoxTest, Box_WithNoActiveWindowHasNoOwner) {
  plat::sim::SetActiveWindow(nullptr);
  NCUI::AlertInfo("Done", nullptr);
  // Without an owner the box is still shown, not skipped.
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].owner, nullptr);
}

// One string as both text and caption: its 8-bit text is made afresh by each
// reading, which frees the one before, so the box must not be handed that.
// The freed buffer is usually made again at once for the second reading:
// one buffer for both is the sign, seen without a memory checker.
TEST_F(MessageBoxTest, StringForms_TakeOneStringAsTextAndCaption) {
  const auto same = Str("Both the text and the caption");
  NCUI::AlertInfo(same.get(), same.get());
  NCUI::AlertError(same.get(), same.get());
  NCUI::AlertNeutral(same.get(), same.get());
  ASSERT_EQ(MessageBoxes().size(), 3u);
  for (const auto& box : MessageBoxes()) {
    EXPECT_EQ(box.text, "Both the text and the caption");
    EXPECT_EQ(box.caption, "Both the text and the caption");
    EXPECT_FALSE(box.oneBuffer);
  }
}

// --- Beeps ------------------------------------------------------------------------

TEST_F(DocTest, Beep_GivesTheWarningBeepAndTheSimpleOneWhenThatFails) {
  NCUI::Beep();
  EXPECT_EQ(Beeps(), (std::vector<plat::UINT>{plat::kMB_ICONWARNING}));

  Beeps().clear();
  // A beep that fails is still recorded, so the list shows both attempts in order: the warning
  // first, then 0xFFFFFFFF, the platform's value for a simple beep.
  plat::sim::FailBeeps(1);
  NCUI::Beep();
  EXPECT_EQ(Beeps(), (std::vector<plat::UINT>{plat::kMB_ICONWARNING, 0xFFFFFFFFu}));

  Beeps().clear();
  plat::sim::FailBeeps(2);  // the simple beep fails too: nothing more is tried
  NCUI::Beep();
  EXPECT_EQ(Beeps(), (std::vector<plat::UINT>{plat::kMB_ICONWARNING, 0xFFFFFFFFu}));
  EXPECT_TRUE(host->trace.empty());
}

// --- Menu commands and redraws --------------------------------------------------------

TEST_F(DocTest, MenuCommand_RunsHostItem12106AndAnswersWhetherItRan) {
  EXPECT_TRUE(NCUI::MenuCommand(NCUI::MENUCOMMAND_0));
  // Only the host's answer changes here. The item is run and recorded a second time, so false
  // tells that the host answered 0, not that it was never asked.
  host->session.menuAnswer = 0;
  EXPECT_FALSE(NCUI::MenuCommand(NCUI::MENUCOMMAND_0));
  EXPECT_EQ(host->menuItemsRun, (std::vector<int32_t>{12106, 12106}));
  ASSERT_EQ(host->CountCalls(NotavoCallback::NX_ExecuteMenuItem), 2u);
  EXPECT_EQ(host->trace[0].version, kCallbackVersion);
}

TEST_F(DocTest, MenuCommand_RefusesAnyOtherValueWithoutAskingTheHost) {
  // 12106 is the host's number for the item, not a value of the enumeration, so it is refused like
  // the others. The mapping from one to the other stays inside MenuCommand.
  for (int value : {1, -1, 12106}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(NCUI::MenuCommand(static_cast<NCUI::MENU_COMMANDS>(value)));
  }
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(DocTest, MenuCommand_IsFalseWhenTheHostLacksIt) {
  // The list names the callbacks this host does not provide.
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_ExecuteMenuItem});
  EXPECT_FALSE(NCUI::MenuCommand(NCUI::MENUCOMMAND_0));
}

// The whole document is redrawn, and the host's own fields of the record it
// is given are zero, also from a host that leaves them unfilled.
TEST_F(DocTest, RedrawDocument_RedrawsTheWholeDocumentFromACleanRecord) {
  AddMeasures(12);
  doc().staffOrder = {1, 2, 3};
  // A selection smaller than the document: a redraw that took its region from the selection would
  // not end at measure 12 and slot 3.
  Select(4, 5);
  // The host now fills only the region's own fields. With the stack dirtied just before the call,
  // any byte that RedrawDocument did not clear itself would probably arrive as 0xA5.
  host->session.regionFieldsOnly = true;
  DirtyTheStack();
  NCUI::RedrawDocument();
  ASSERT_EQ(host->session.redrawn.size(), 1u);
  const EREGION& r = host->session.redrawn[0];
  EXPECT_EQ(le::Get16(r.bytes, eregion::kStartMeasure), 1);
  EXPECT_EQ(le::Get16(r.bytes, eregion::kEndMeasure), 12);
  // The end slot follows from the three staves in staffOrder.
  EXPECT_EQ(le::Get16(r.bytes, eregion::kEndSlot), 3);
  // Checks the rest of the 32-byte record, from the first byte after the region fields.
  for (int i = eregion::kRegionFieldBytes; i < 32; ++i) EXPECT_EQ(r.bytes[i], 0) << "byte " << i;
  EXPECT_EQ(host->redraws, 1);
}

// --- The document window -------------------------------------------------------------

struct WindowCase {
  const char* name;
  // Changes a window record that starts from its defaults, so a case names just what differs from
  // them.
  std::function<void(simhost::WindowInfo&)> set;
  bool pageView;
  // The values expected from the queries, which may differ from those the host was given.
  int32_t page, zoom;
  uint32_t handle;
};

TEST_F(DocTest, WindowQueries_ReadTheHostsRecordOrGiveTheirFallbacks) {
  // With no window the answers are the fallbacks: no page view, page 0, zoom 100 and handle 0. The
  // short record is a different case: the host did answer, so the unwritten zoom reads as 0 and
  // not as the fallback of 100.
  const WindowCase cases[] = {
      {"page view", [](simhost::WindowInfo&) {}, true, 1, 100, 0x00020000u},
      {"page 7 at 150%",
       [](simhost::WindowInfo& w) {
         w.page = 7;
         w.zoom = 150;
         w.handle = 0xC0DE1234u;
       },
       true, 7, 150, 0xC0DE1234u},
      {"scroll view keeps its page number to itself",
       [](simhost::WindowInfo& w) {
         w.pageView = false;
         // The host still reports page 4 here, but the answer must be 0, since a page number
         // counts only in page view.
         w.page = 4;
         w.zoom = 75;
       },
       false, 0, 75, 0x00020000u},
      {"negative numbers", [](simhost::WindowInfo& w) { w.page = -2, w.zoom = -5; }, true, -2, -5, 0x00020000u},
      {"no window", [](simhost::WindowInfo& w) { w.open = false; }, false, 0, 100, 0},
      // A host that writes its fields only through the page-view flag: what
      // it leaves unwritten reads as 0, not as whatever was on the stack.
      {"short record", [](simhost::WindowInfo& w) { w.bytesWritten = 270, w.zoom = 150, w.page = 3; }, true, 0, 0,
       0x00020000u},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    host->session.window = simhost::WindowInfo{};
    c.set(host->session.window);
    host->ClearTrace();
    // The stack is dirtied again before each of the four queries, because the calls made in
    // between overwrite parts of the pattern.
    DirtyTheStack();
    EXPECT_EQ(NCUI::IsPageView(), c.pageView);
    DirtyTheStack();
    EXPECT_EQ(NCUI::GetCurrentPage(), c.page);
    DirtyTheStack();
    EXPECT_EQ(NCUI::GetZoomLevel(), c.zoom);
    DirtyTheStack();
    EXPECT_EQ(NCUI::GetDocumentWindow(), c.handle);
    // The host was handed a record cleared in full every time.
    for (const simhost::TraceEntry& e : host->CallsTo(NotavoCallback::NX_GetCurrentWindowInfo)) {
      ASSERT_EQ(e.args.size(), 1u);
      // For this callback the trace holds the number of bytes that were not zero when the record
      // reached the host.
      EXPECT_EQ(e.args[0], 0) << "bytes not cleared";
      EXPECT_EQ(e.version, kCallbackVersion);
    }
  }
}

TEST_F(DocTest, WindowQueries_GiveTheirFallbacksWhenTheHostLacksTheQuery) {
  // The fallbacks are the same four values as for a host with no window open, so a caller cannot
  // tell the two situations apart.
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_GetCurrentWindowInfo});
  EXPECT_FALSE(NCUI::IsPageView());
  EXPECT_EQ(NCUI::GetCurrentPage(), 0);
  EXPECT_EQ(NCUI::GetZoomLevel(), 100);
  EXPECT_EQ(NCUI::GetDocumentWindow(), 0u);
}

// --- Scrolling ------------------------------------------------------------------------

TEST_F(DocTest, MoveToMeasure_ScrollsToTheMeasureOnTheStaffGiven) {
  NCUI::MoveToMeasure(12, 5);
  // The largest and smallest 16-bit numbers must pass through unchanged; the next ones outside are
  // refused in a test below.
  NCUI::MoveToMeasure(32767, 32767);
  NCUI::MoveToMeasure(-32768, -32768);
  ASSERT_EQ(host->session.scrolls.size(), 3u);
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_ScrollTo)[0].args, (std::vector<int64_t>{12, 5}));
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_ScrollTo)[1].args, (std::vector<int64_t>{32767, 32767}));
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_ScrollTo)[2].args, (std::vector<int64_t>{-32768, -32768}));
  // The three scrolls are the only host calls, so a staff given by number is not looked up first.
  EXPECT_EQ(host->trace.size(), 3u);
}

// Staff 0: the first staff record among instrument numbers 1 to 101.
TEST_F(DocTest, MoveToMeasure_WithoutAStaffScrollsOnTheFirstStaffThatExists) {
  // The staves are tried one by one from 1 and the search stops at the first that exists: with
  // staves 3 and 7 it loads 1, 2 and 3 and scrolls on 3. Staff 102 is never reached, so after 101
  // loads nothing is scrolled.
  const struct {
    const char* name;
    std::vector<int16_t> staves;
    std::vector<simhost::Scroll> scrolls;
    int loads;
  } cases[] = {
      {"first staff 3", {3, 7}, {{12, 3}}, 3},
      {"first staff 1", {1, 2}, {{12, 1}}, 1},
      {"first staff 101", {101}, {{12, 101}}, 101},
      {"only staff 102", {102}, {}, 101},
      {"no staves", {}, {}, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Staves from the case before would otherwise be found first.
    doc().records.Clear();
    for (int16_t staff : c.staves) simhost::PutStaff(doc(), staff, 0, "");
    host->session.scrolls.clear();
    // The loads counted below must come from this one call alone.
    host->ClearTrace();
    NCUI::MoveToMeasure(12, 0);
    ASSERT_EQ(host->session.scrolls.size(), c.scrolls.size());
    for (size_t i = 0; i < c.scrolls.size(); ++i) {
      EXPECT_EQ(host->session.scrolls[i].measure, c.scrolls[i].measure);
      EXPECT_EQ(host->session.scrolls[i].staff, c.scrolls[i].staff);
    }
    std::vector<int> tried = ItemsLoaded(simhost::rec::kStaffTag);
    ASSERT_EQ(static_cast<int>(tried.size()), c.loads);
    // Checks the order as well as the count: item 1 first, with no number skipped or tried twice.
    for (int i = 0; i < c.loads; ++i) EXPECT_EQ(tried[i], i + 1);
  }
}

// A measure or staff beyond the host's 16-bit numbers would reach it wrapped
// round to another one.
TEST_F(DocTest, MoveToMeasure_DoesNothingForNumbersBeyond16Bits) {
  // Cut to 16 bits, 65548 would become measure 12 and 65539 staff 3, both plausible places to
  // scroll to, while 32768 would turn into -32768. The last case pairs a bad measure with staff 0:
  // the range is checked before the search for a staff, so not even a staff record is loaded.
  const std::pair<int32_t, int32_t> cases[] = {{32768, 1}, {65548, 1}, {-32769, 1}, {12, 32768}, {12, 65539},
                                               {12, -32769}, {65548, 0}};
  for (auto [measure, staff] : cases) {
    SCOPED_TRACE(::testing::Message() << measure << ", " << staff);
    NCUI::MoveToMeasure(measure, staff);
  }
  EXPECT_TRUE(host->trace.empty());
}

// --- Undo blocks ---------------------------------------------------------------------

constexpr uint32_t kTag = simhost::Tag("TEST");

// A handler that changes the document through the host's record callbacks:
// saves item 1, creates item 9 and deletes item 2; then answers as told.
class EditingHandler : public __NCUndoBlockHandler {
 public:
  // The answer decides the fate of the edit: true keeps the work, false has it cancelled.
  explicit EditingHandler(bool answer) : answer_(answer) {}
  bool Execute() override {
    ++calls;
    // Read while the block is open, as the depth is back at its old value once Execute of the
    // block returns.
    depthInside = NotavoEditDepth;
    // One id block serves all three calls. Only its first id is changed between them; the rest
    // stays zero.
    uint8_t ids[idblock::kSize] = {};
    uint8_t data[4] = {9, 9, 9, 9};
    le::Set16(ids, idblock::kId1, 1);
    NX_SaveEData(kTag, ids, data, 4, kCallbackVersion);
    le::Set16(ids, idblock::kId1, 9);
    NX_CreateEData(kTag, ids, data, 4, kCallbackVersion);
    le::Set16(ids, idblock::kId1, 2);
    NX_DeleteEData(kTag, ids, kCallbackVersion);
    // Thrown after the three changes, so that there is work in the document which the block must
    // undo.
    if (throws) throw std::runtime_error("the work failed");
    return answer_;
  }
  int calls = 0;
  // -1 is no possible depth, so it shows a handler that never ran.
  int depthInside = -1;
  bool throws = false;

 private:
  bool answer_;
};

class UndoBlockTest : public DocTest {
 protected:
  // The base set-up has to come first, because the records go into the document it prepares. The
  // snapshot is taken last, when both records are in place.
  void SetUp() override {
    DocTest::SetUp();
    Put(kTag, 1, {1, 1, 1, 1});
    Put(kTag, 2, {2, 2, 2, 2});
    before = Records();
  }
  // Copies the number and bytes of each record under the test's tag, so a later change to the
  // store does not alter an earlier snapshot.
  std::vector<std::pair<int, simhost::Bytes>> Records() {
    std::vector<std::pair<int, simhost::Bytes>> out;
    for (const simhost::Ids& ids : doc().records.AllOf(kTag)) out.push_back({ids.id1, *doc().records.Find(kTag, ids)});
    return out;
  }
  std::vector<std::pair<int, simhost::Bytes>> before;
  // The document after EditingHandler's work: item 1 overwritten, item 2 gone and item 9 new.
  const std::vector<std::pair<int, simhost::Bytes>> kEdited{{1, {9, 9, 9, 9}}, {9, {9, 9, 9, 9}}};
};

TEST_F(UndoBlockTest, HandlerAnsweringTrue_EndsTheEditAndKeepsTheWork) {
  EditingHandler work(true);
  const auto title = Str("Indent Systems");
  EXPECT_TRUE(NCUndoBlock::Execute(&work, title.get()));
  EXPECT_EQ(work.calls, 1);
  EXPECT_EQ(work.depthInside, 1);
  EXPECT_EQ(Records(), kEdited);
  ASSERT_EQ(doc().edits.size(), 1u);
  EXPECT_EQ(doc().edits[0].title, "Indent Systems");
  EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kEnded);
  // An edit must be closed exactly once, so a block that ended must not be cancelled too.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CancelNotavoEdit), 0u);
  // The library's own count and the host's are checked separately; both must be back at zero or
  // the next edit would look nested.
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_EQ(host->EditDepth(), 0);
}

TEST_F(UndoBlockTest, HandlerAnsweringFalse_CancelsTheEditAndRestoresEveryRecord) {
  EditingHandler work(false);
  const auto title = Str("Indent Systems");
  EXPECT_FALSE(NCUndoBlock::Execute(&work, title.get()));
  EXPECT_EQ(work.calls, 1);
  // Equality with the snapshot covers all three kinds of undoing: item 1 has its old bytes, item 2
  // is back and item 9 is gone.
  EXPECT_EQ(Records(), before);
  ASSERT_EQ(doc().edits.size(), 1u);
  EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kCancelled);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_EndNotavoEdit), 0u);
  EXPECT_EQ(NotavoEditDepth, 0);
}

TEST_F(UndoBlockTest, RefusedStart_DoesNotRunTheHandler) {
  // Refuses each edit, whatever its arguments.
  host->session.refuseEditWhen = [](int16_t, const std::string&) { return true; };
  EditingHandler work(true);
  const auto title = Str("Indent Systems");
  EXPECT_FALSE(NCUndoBlock::Execute(&work, title.get()));
  EXPECT_EQ(work.calls, 0);
  EXPECT_EQ(Records(), before);
  // The host lists the refused attempt too, so one entry here does not mean that an edit was open.
  ASSERT_EQ(doc().edits.size(), 1u);
  EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kRefused);
  // Neither way of closing may be called, as there is no open edit; inside an outer block such a
  // call could close that one instead.
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_EndNotavoEdit) + host->CountCalls(NotavoCallback::NX_CancelNotavoEdit),
            0u);
  EXPECT_EQ(NotavoEditDepth, 0);
}

TEST_F(UndoBlockTest, HandlerThatThrows_HasItsEditCancelledFirst) {
  // The handler would answer true, so the cancelling below can come only from the exception.
  EditingHandler work(true);
  work.throws = true;
  const auto title = Str("Indent Systems");
  // The block cancels its edit and then lets the same exception go on to the caller, rather than
  // turning it into a false result.
  EXPECT_THROW(NCUndoBlock::Execute(&work, title.get()), std::runtime_error);
  EXPECT_EQ(Records(), before);
  ASSERT_EQ(doc().edits.size(), 1u);
  EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kCancelled);
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_EQ(host->EditDepth(), 0);
}

TEST_F(UndoBlockTest, NullTitleOrHandler) {
  EditingHandler work(true);
  EXPECT_TRUE(NCUndoBlock::Execute(&work, nullptr));
  ASSERT_EQ(doc().edits.size(), 1u);
  // A null title is replaced by a default one, and the edit goes ahead.
  EXPECT_EQ(doc().edits[0].title, "Plug-in Edit");
  host->ClearTrace();
  const auto title = Str("x");
  // A null handler is refused before an edit is begun, which the empty trace shows; the title
  // makes no difference.
  EXPECT_FALSE(NCUndoBlock::Execute(nullptr, title.get()));
  EXPECT_TRUE(host->trace.empty());
}

// An inner block cancelled inside an outer one that ends: only the inner
// block's work is undone.
TEST_F(UndoBlockTest, NestedBlocks_CancelOnlyTheirOwnWork) {
  // Changes item 2 and then runs an inner block whose handler deletes that same item and is
  // cancelled. The overlap makes the two levels of undoing distinguishable.
  class Outer : public __NCUndoBlockHandler {
   public:
    bool Execute() override {
      uint8_t ids[idblock::kSize] = {};
      uint8_t data[4] = {7, 7, 7, 7};
      le::Set16(ids, idblock::kId1, 2);
      NX_SaveEData(kTag, ids, data, 4, kCallbackVersion);
      EditingHandler inner(false);
      auto title = Str("inner");
      innerResult = NCUndoBlock::Execute(&inner, title.get());
      // The inner block's failure is not passed on; the outer handler decides for itself and keeps
      // its work.
      return true;
    }
    // Starts as true, so that false can come only from the inner block.
    bool innerResult = true;
  } outer;
  const auto title = Str("outer");
  EXPECT_TRUE(NCUndoBlock::Execute(&outer, title.get()));
  EXPECT_FALSE(outer.innerResult);
  // Item 2 holds the outer block's 7s, not its first 2s: the inner cancel goes back to the state
  // at the inner block's start, not to that before the outer one.
  EXPECT_EQ(Records(), (std::vector<std::pair<int, simhost::Bytes>>{{1, {1, 1, 1, 1}}, {2, {7, 7, 7, 7}}}));
  // Edits are listed in the order they were begun, so the outer one comes first although it is
  // closed last.
  ASSERT_EQ(doc().edits.size(), 2u);
  EXPECT_EQ(doc().edits[0].title, "outer");
  EXPECT_EQ(doc().edits[0].outcome, simhost::EditOutcome::kEnded);
  EXPECT_EQ(doc().edits[1].title, "inner");
  EXPECT_EQ(doc().edits[1].outcome, simhost::EditOutcome::kCancelled);
}

}  // namespace
