// Linked parts and open documents, and their scoped visits, against the
// simulated host.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "ncdocument.h"
#include "ncstring.h"
#include "ncui.h"

namespace {

using simhost::EditOutcome;
using simhost::Enumeration;

// A handler made of a function.
class Visitor : public NCIteratorHandler {
 public:
  // The function is copied or moved into fn_, but whatever a lambda captures by reference is not,
  // so the captured variables must outlive the visit.
  explicit Visitor(std::function<bool(__NCBase*)> fn) : fn_(std::move(fn)) {}
  // The answer goes back to the visit unchanged: true carries on to the next element, false stops
  // there. An exception thrown by the function passes through as well.
  bool Iterate(__NCBase* element) override { return fn_(element); }

 private:
  std::function<bool(__NCBase*)> fn_;
};

// Reads the IDs in list order, so that one comparison checks content, order and length together.
// Elements are used without a null check, so each index below GetCount must hold one.
std::vector<int16_t> PartIds(const NCParts& parts) {
  std::vector<int16_t> ids;
  for (int32_t i = 0; i < parts.GetCount(); ++i) ids.push_back(parts.GetItemAt(i)->GetID());
  return ids;
}

std::vector<int16_t> DocumentIds(const NCDocuments& documents) {
  std::vector<int16_t> ids;
  for (int32_t i = 0; i < documents.GetCount(); ++i) ids.push_back(documents.GetItemAt(i)->GetID());
  return ids;
}

// Gives SCOPED_TRACE a readable label. The switch has no default, so a compiler that warns about
// unhandled enumerators points out a new one that lacks a name here.
const char* EnumerationName(Enumeration e) {
  switch (e) {
    case Enumeration::kSound:
      return "sound";
    case Enumeration::kCycles:
      return "cycles";
    case Enumeration::kOtherMarker:
      return "other marker";
  }
  return "?";
}

// The score and two linked parts, in document 2 of two open documents.
class PartsTest : public DocTest {
 protected:
  // The second document is opened and made current before the parts are set, which puts them in
  // document 2. The IDs have gaps, so an ID cannot pass for a list index: Oboe has ID 5 but index
  // 2.
  void SetUp() override {
    DocTest::SetUp();
    host->OpenDocument("second.ntv");
    host->SetCurrentDocument(2);
    doc().parts = {{0, "Score"}, {3, "Flute"}, {5, "Oboe"}};
    // The lowest version at which GetName asks the host for a name.
    RunningNotavoVersion = 0x11000000u;
  }
  // Reads the simulated document directly instead of through a callback, so it also works while a
  // handler runs and adds no NX_SetCurrentPartID call to those the tests count.
  int16_t CurrentPart() { return doc().currentPart; }
};

// --- NCPart --------------------------------------------------------------------------

TEST_F(PartsTest, Part_TakesTheCurrentPartAndDocumentWhenMade) {
  // Set before the part is made, because the constructor without an ID reads the current part at
  // that moment. The value differs from 0, so a plain zero would not pass.
  doc().currentPart = 5;
  NCPart current;
  EXPECT_EQ(current.GetID(), 5);
  EXPECT_EQ(current.GetDocumentID(), 2);
  NCPart flute(3);
  EXPECT_EQ(flute.GetID(), 3);
  EXPECT_EQ(flute.GetDocumentID(), 2);
  EXPECT_STREQ(flute.ClassName(), "NCPart");
}

TEST_F(PartsTest, Part_WithoutThePartCallbacksIsPartMinusOne) {
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_GetCurrentPartID});
  NCPart current;
  EXPECT_EQ(current.GetID(), -1);
}

TEST_F(PartsTest, IsIdentical_ComparesPartAndDocument) {
  NCPart flute(3), sameFlute(3), oboe(5);
  host->SetCurrentDocument(1);
  NCPart fluteOfDocument1(3);
  NCDocument document(2);
  EXPECT_TRUE(flute.IsIdentical(&sameFlute));
  EXPECT_TRUE(flute.IsIdentical(&flute));
  EXPECT_FALSE(flute.IsIdentical(&oboe));
  EXPECT_FALSE(flute.IsIdentical(&fluteOfDocument1));
  EXPECT_FALSE(flute.IsIdentical(nullptr));
  EXPECT_FALSE(flute.IsIdentical(&document)) << "not a part";
  // An object laid out as a part, with the flute's numbers where a part
  // keeps them, is no part either: only the class decides, not the bytes.
  struct Lookalike : __NCBase {
    NCString name;
    int16_t part = 3;
    int16_t document = 2;
  } lookalike;
  EXPECT_FALSE(flute.IsIdentical(&lookalike)) << "not a part";
}

TEST_F(PartsTest, GetName_AsksTheHostOnlyAbove0x10FFFFFF) {
  NCPart flute(3);
  RunningNotavoVersion = 0x10FFFFFFu;
  EXPECT_TRUE(flute.GetName()->IsEqual("Not available (due to a bug)"));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_GetPartName), 0u);
  RunningNotavoVersion = 0x11000000u;
  NCString* name = flute.GetName();
  EXPECT_TRUE(name->IsEqual("Flute"));
  EXPECT_EQ(name, flute.GetName()) << "the part's own string, refilled";
  ASSERT_EQ(host->CountCalls(NotavoCallback::NX_GetPartName), 2u);
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_GetPartName)[0].args, std::vector<int64_t>{3});
}

// The host answers every name in one buffer that its next call overwrites.
TEST_F(PartsTest, GetName_CopiesTheNameBeforeTheHostReusesItsBuffer) {
  NCPart flute(3), oboe(5);
  NCString* fluteName = flute.GetName();
  oboe.GetName();
  // Read after the host has answered "Oboe" as well. A string that merely pointed at the host's
  // buffer would show that name here.
  EXPECT_TRUE(fluteName->IsEqual("Flute"));
  EXPECT_TRUE(oboe.GetName()->IsEqual("Oboe"));
}

TEST_F(PartsTest, GetName_OfANullNameIsEmptyAndOfAMissingCallbackASpace) {
  doc().parts[1].nameIsNull = true;
  NCPart flute(3);
  EXPECT_EQ(flute.GetName()->GetLength(), 0);
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_GetPartName});
  RunningNotavoVersion = 0x11000000u;
  NCPart score(0);
  EXPECT_TRUE(score.GetName()->IsEqual(" "));
}

// --- NCParts::LoadAll and GetCurrent -----------------------------------------------------

TEST_F(PartsTest, LoadAll_ListsTheScoreFirstThenEveryPart) {
  NCParts parts;
  parts.LoadAll();
  EXPECT_EQ(PartIds(parts), (std::vector<int16_t>{0, 3, 5}));
  for (int32_t i = 0; i < parts.GetCount(); ++i) EXPECT_EQ(parts.GetItemAt(i)->GetDocumentID(), 2);
  parts.LoadAll();  // replaces, does not add
  EXPECT_EQ(parts.GetCount(), 3);
}

TEST_F(PartsTest, LoadAll_OfADocumentWithoutPartsListsTheScore) {
  doc().parts = {{0, "Score"}};
  NCParts parts;
  parts.LoadAll();
  EXPECT_EQ(PartIds(parts), std::vector<int16_t>{0});
  EXPECT_EQ(parts.GetItemAt(0)->GetDocumentID(), 2);
}

TEST_F(PartsTest, LoadAll_WithoutThePartCallbacksListsTheScore) {
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_GetNextPartID});
  NCParts parts;
  parts.LoadAll();
  EXPECT_EQ(PartIds(parts), std::vector<int16_t>{0});
}

// A host whose walk comes round again, or ends at 0 (the score) instead of
// -1, gives the list a sound host gives.
TEST_F(PartsTest, LoadAll_StopsAtAPartAlreadyListed) {
  for (Enumeration e : {Enumeration::kSound, Enumeration::kCycles, Enumeration::kOtherMarker}) {
    SCOPED_TRACE(EnumerationName(e));
    host->session.partEnumeration = e;
    // The allowance is renewed for each case and is far larger than the number of parts, so the
    // short list must come from LoadAll stopping and not from the fault running out.
    host->session.faultyAnswersLeft = 1000;
    NCParts parts;
    parts.LoadAll();
    EXPECT_EQ(PartIds(parts), (std::vector<int16_t>{0, 3, 5}));
  }
}

TEST_F(PartsTest, GetCurrent_IsTheCurrentPartOfTheListsDocument) {
  NCParts parts;
  parts.LoadAll();
  // Changed after LoadAll, so the answer has to come from the host at the time of the call and not
  // from a note made while loading.
  doc().currentPart = 5;
  ASSERT_NE(parts.GetCurrent(), nullptr);
  // The answer is the list's own element, here index 2 for ID 5, and not a copy of it.
  EXPECT_EQ(parts.GetCurrent(), parts.GetItemAt(2));
  doc().currentPart = 4;  // no such element
  EXPECT_EQ(parts.GetCurrent(), nullptr);
  // The list does hold a part 0, so in the next check the different document is what makes the
  // answer null.
  doc().currentPart = 0;
  host->SetCurrentDocument(1);  // a list made for another document
  EXPECT_EQ(parts.GetCurrent(), nullptr);
}

// --- NCParts::ForEachWithScope ---------------------------------------------------------

TEST_F(PartsTest, Visit_MakesEachPartCurrentAndRestoresTheOneBefore) {
  doc().currentPart = 5;
  NCParts parts;
  parts.LoadAll();
  std::vector<std::pair<int16_t, int16_t>> seen;  // element, current part during its call
  Visitor v([&](__NCBase* e) {
    seen.push_back({static_cast<NCPart*>(e)->GetID(), CurrentPart()});
    return true;
  });
  EXPECT_EQ(parts.ForEachWithScope(&v), 3);
  EXPECT_EQ(seen, (std::vector<std::pair<int16_t, int16_t>>{{0, 0}, {3, 3}, {5, 5}}));
  EXPECT_EQ(CurrentPart(), 5);
  std::vector<int64_t> sets;
  for (const auto& e : host->CallsTo(NotavoCallback::NX_SetCurrentPartID)) sets.push_back(e.args[0]);
  EXPECT_EQ(sets, (std::vector<int64_t>{0, 5, 3, 5, 5, 5}));
}

TEST_F(PartsTest, Visit_StopsWhenTheHandlerAnswersFalse) {
  NCParts parts;
  parts.LoadAll();
  int calls = 0;
  // Neither a part ID nor the -1 of an unknown part, so it would show that the handler never ran.
  int16_t currentAtStop = -2;
  Visitor v([&](__NCBase*) {
    currentAtStop = CurrentPart();
    // The first call answers 1 < 2, true; the second answers 2 < 2, false, and ends the visit.
    return ++calls < 2;
  });
  // The result counts the calls answered with true. The handler ran twice, but the call that
  // stopped the visit is left out.
  EXPECT_EQ(parts.ForEachWithScope(&v), 1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(currentAtStop, 3) << "switched to the second part";
  EXPECT_EQ(CurrentPart(), 0) << "and back";
  EXPECT_EQ(parts.ForEachWithScope(nullptr), 0);
}

// A part removed after the list was made is not made current by the host:
// the handler does not run for it, in whatever part happens to be current.
TEST_F(PartsTest, Visit_PassesOverAPartRemovedSinceTheListWasMade) {
  NCParts parts;
  parts.LoadAll();
  // Removed after LoadAll, so the list still has an element for part 3 while the host no longer
  // knows it.
  ASSERT_TRUE(simhost::SimHost::RemovePart(doc(), 3));
  std::vector<std::pair<int16_t, int16_t>> seen;
  Visitor v([&](__NCBase* e) {
    seen.push_back({static_cast<NCPart*>(e)->GetID(), CurrentPart()});
    return true;
  });
  // The missing part neither counts nor ends the visit: parts 0 and 5 are still handled.
  EXPECT_EQ(parts.ForEachWithScope(&v), 2);
  EXPECT_EQ(seen, (std::vector<std::pair<int16_t, int16_t>>{{0, 0}, {5, 5}}));
  EXPECT_EQ(CurrentPart(), 0);
}

// A host that falls back to another part when asked for one that is gone:
// the part current before the visit is current again after it.
TEST_F(PartsTest, Visit_RestoresThePartAfterAHostFellBackFromARemovedOne) {
  NCParts parts;
  parts.LoadAll();
  ASSERT_TRUE(simhost::SimHost::RemovePart(doc(), 5));
  host->answerWhen = [](const simhost::TraceEntry& e) -> std::optional<int64_t> {
    if (e.callback == NotavoCallback::NX_SetCurrentPartID && e.args[0] == 5) return 3;
    return std::nullopt;
  };
  std::vector<int16_t> seen;
  Visitor v([&](__NCBase* e) {
    seen.push_back(static_cast<NCPart*>(e)->GetID());
    return true;
  });
  EXPECT_EQ(parts.ForEachWithScope(&v), 2);
  EXPECT_EQ(seen, (std::vector<int16_t>{0, 3}));
  EXPECT_EQ(CurrentPart(), 0);
}

// The handler reloads the list, which destroys the element it was handed:
// the visit still restores the right part and goes on with the new list.
TEST_F(PartsTest, Visit_RestoresTheRightPartWhenTheHandlerReloadsTheList) {
  doc().currentPart = 5;
  NCParts parts;
  parts.LoadAll();
  std::vector<int16_t> visited;
  Visitor v([&](__NCBase* e) {
    // The ID is read before the reload, because the reload destroys the element and e must not be
    // used after it.
    visited.push_back(static_cast<NCPart*>(e)->GetID());
    parts.LoadAll();
    return true;
  });
  EXPECT_EQ(parts.ForEachWithScope(&v), 3);
  EXPECT_EQ(visited, (std::vector<int16_t>{0, 3, 5}));
  EXPECT_EQ(CurrentPart(), 5);
}

// A visit inside a visit of the same list: each restores what it found.
TEST_F(PartsTest, Visit_InsideAVisitOfTheSameList) {
  doc().currentPart = 5;
  NCParts parts;
  parts.LoadAll();
  std::vector<std::pair<int16_t, int16_t>> seen;  // outer part, inner part
  Visitor v([&](__NCBase* outer) {
    int16_t outerId = static_cast<NCPart*>(outer)->GetID();
    Visitor inner([&](__NCBase* e) {
      seen.push_back({outerId, CurrentPart()});
      EXPECT_EQ(CurrentPart(), static_cast<NCPart*>(e)->GetID());
      return true;
    });
    // With outer part 3, for example, the inner visit switches to 0, 3 and 5 and goes back to 3
    // after each. The 5 from before the outer visit must not leak in here.
    EXPECT_EQ(parts.ForEachWithScope(&inner), 3);
    EXPECT_EQ(CurrentPart(), outerId) << "the inner visit restores the outer one's part";
    return true;
  });
  EXPECT_EQ(parts.ForEachWithScope(&v), 3);
  // Three inner calls for each of three outer parts.
  EXPECT_EQ(seen.size(), 9u);
  EXPECT_EQ(CurrentPart(), 5);
}

TEST_F(PartsTest, Visit_RestoresThePartWhenTheHandlerThrows) {
  doc().currentPart = 5;
  NCParts parts;
  parts.LoadAll();
  Visitor v([&](__NCBase* e) -> bool {
    // Thrown while part 3 is current and 5 is the one to go back to, so the restoring has to
    // happen during unwinding too.
    if (static_cast<NCPart*>(e)->GetID() == 3) throw std::runtime_error("no");
    return true;
  });
  EXPECT_THROW(parts.ForEachWithScope(&v), std::runtime_error);
  EXPECT_EQ(CurrentPart(), 5);
}

// The parts of a list made in another document are handed over as they are.
TEST_F(PartsTest, Visit_OfAnotherDocumentsPartsSwitchesNothing) {
  NCParts parts;
  parts.LoadAll();
  host->SetCurrentDocument(1);
  host->ClearTrace();
  int calls = 0;
  Visitor v([&](__NCBase*) { return ++calls > 0; });
  EXPECT_EQ(parts.ForEachWithScope(&v), 3);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_SetCurrentPartID), 0u);
  EXPECT_EQ(doc().currentPart, 0);
}

// A host without part callbacks cannot say which part is current: its one
// part, the score, is visited.
TEST_F(PartsTest, Visit_OnAHostWithoutPartCallbacksVisitsTheScore) {
  UseHost("NOTAVO.EXE",
          {NotavoCallback::NX_GetCurrentPartID, NotavoCallback::NX_SetCurrentPartID, NotavoCallback::NX_GetNextPartID});
  NCParts parts;
  parts.LoadAll();
  int calls = 0;
  Visitor v([&](__NCBase*) { return ++calls > 0; });
  EXPECT_EQ(parts.ForEachWithScope(&v), 1);
  EXPECT_EQ(calls, 1);
}

// --- NCDocument ----------------------------------------------------------------------

class DocumentsTest : public DocTest {
 protected:
  // Index 0 of Documents() is the document with ID 1. Document 2 is made current because it lies
  // in the middle of the list, so a visit has to leave it for documents on both sides.
  void SetUp() override {
    DocTest::SetUp();
    host->Documents()[0].path = "C:\\Scores\\first.ntv";
    host->OpenDocument("C:\\Scores\\second.ntv");
    host->OpenDocument("C:\\Scores\\third.ntv");
    host->SetCurrentDocument(2);
  }
  int16_t CurrentDocument() { return host->NX_GetCurrentVellixDocument(kCallbackVersion); }
  // The result of FindDoc is used unchecked, so the ID must belong to an open document.
  std::vector<simhost::Edit>& EditsOf(int16_t id) { return host->FindDoc(id)->edits; }
};

TEST_F(DocumentsTest, GetPath_AnswersTheDocumentsPathInItsOwnBuffer) {
  NCDocument second(2);
  const char* path = second.GetPath();
  EXPECT_STREQ(path, "C:\\Scores\\second.ntv");
  EXPECT_EQ(path, second.GetPath());
  EXPECT_STREQ(second.ClassName(), "NCDocument");
  ASSERT_EQ(host->CountCalls(NotavoCallback::NX_GetDocumentPath), 2u);
  EXPECT_EQ(host->CallsTo(NotavoCallback::NX_GetDocumentPath)[0].args, std::vector<int64_t>{2});
}

// Whatever was there before is gone: the buffer is cleared before each call.
TEST_F(DocumentsTest, GetPath_IsEmptyWhenTheHostFillsNothing) {
  NCDocument second(2);
  second.GetPath();
  ASSERT_TRUE(host->CloseDocument(2));
  EXPECT_STREQ(second.GetPath(), "");
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_GetDocumentPath});
  NCDocument first(1);
  EXPECT_STREQ(first.GetPath(), "");
}

// A path that fills all 260 bytes comes without a terminator; the document
// keeps its first 259 characters.
TEST_F(DocumentsTest, GetPath_OfAPathFillingTheWholeBufferIsTerminated) {
  for (size_t length : {258u, 259u, 260u, 300u}) {
    SCOPED_TRACE(length);
    // The prefix is three characters long, hence length - 3 for the rest.
    std::string path = "C:\\" + std::string(length - 3, 'p');
    host->FindDoc(3)->path = path;
    NCDocument third(3);
    // 259 characters and the terminator make up the 260 bytes. Paths of 258 and 259 come back
    // whole; those of 260 and 300 are cut to 259.
    EXPECT_EQ(std::string(third.GetPath()), path.substr(0, 259));
  }
}

// --- NCDocuments::LoadAll ------------------------------------------------------------------

TEST_F(DocumentsTest, LoadAll_ListsTheOpenDocumentsInTheHostsOrder) {
  NCDocuments documents;
  documents.LoadAll();
  EXPECT_EQ(DocumentIds(documents), (std::vector<int16_t>{1, 2, 3}));
  ASSERT_TRUE(host->CloseDocument(1));
  documents.LoadAll();
  EXPECT_EQ(DocumentIds(documents), (std::vector<int16_t>{2, 3}));
  UseHost("NOTAVO.EXE", {NotavoCallback::NX_GetNextVellixDocument});
  documents.LoadAll();
  EXPECT_EQ(documents.GetCount(), 0);
}

// A host whose walk comes round again, or ends at -1 instead of 0, cannot
// make the list go on for ever; an end at -1 lists -1, which no visit can
// make current.
TEST_F(DocumentsTest, LoadAll_StopsAtADocumentAlreadyListed) {
  const std::pair<Enumeration, std::vector<int16_t>> cases[] = {
      {Enumeration::kSound, {1, 2, 3}}, {Enumeration::kCycles, {1, 2, 3}}, {Enumeration::kOtherMarker, {1, 2, 3, -1}}};
  for (const auto& [e, ids] : cases) {
    SCOPED_TRACE(EnumerationName(e));
    host->session.documentEnumeration = e;
    host->session.faultyAnswersLeft = 1000;
    NCDocuments documents;
    documents.LoadAll();
    EXPECT_EQ(DocumentIds(documents), ids);
    int calls = 0;
    Visitor v([&](__NCBase*) { return ++calls > 0; });
    // Three in every case: the listed -1 is passed over and not counted.
    EXPECT_EQ(documents.ForEachWithScope(&v, "Check"), 3);
  }
}

// --- NCDocuments::ForEachWithScope ----------------------------------------------------

TEST_F(DocumentsTest, Visit_WrapsEachDocumentInOneEditAndRestoresTheCurrentOne) {
  NCDocuments documents;
  documents.LoadAll();
  std::vector<std::pair<int16_t, int16_t>> seen;  // element, current document during its call
  Visitor v([&](__NCBase* e) {
    seen.push_back({static_cast<NCDocument*>(e)->GetID(), CurrentDocument()});
    // The depth is 1 for every document, so one document's edit is closed before the next one's
    // opens and they do not nest.
    EXPECT_EQ(NotavoEditDepth, 1);
    return true;
  });
  EXPECT_EQ(documents.ForEachWithScope(&v, "Indent All"), 3);
  EXPECT_EQ(seen, (std::vector<std::pair<int16_t, int16_t>>{{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(CurrentDocument(), 2);
  for (int16_t id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(EditsOf(id).size(), 1u);
    EXPECT_EQ(EditsOf(id)[0].title, "Indent All");
    EXPECT_EQ(EditsOf(id)[0].outcome, EditOutcome::kEnded);
  }
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_EQ(documents.ForEachWithScope(nullptr, "x"), 0);
}

TEST_F(DocumentsTest, Visit_WithoutATitleNamesEachEditPlugInEdit) {
  NCDocuments documents;
  documents.LoadAll();
  Visitor v([](__NCBase*) { return true; });
  documents.ForEachWithScope(&v, nullptr);
  for (int16_t id : {1, 2, 3}) {
    ASSERT_EQ(EditsOf(id).size(), 1u);
    EXPECT_EQ(EditsOf(id)[0].title, "Plug-in Edit");
  }
}

// The edit of the document where the handler stops is ended, not cancelled.
TEST_F(DocumentsTest, Visit_StopsWhenTheHandlerAnswersFalse) {
  NCDocuments documents;
  documents.LoadAll();
  // False for document 2, the second in the list, so one call has been answered with true when the
  // visit stops.
  Visitor v([](__NCBase* e) { return static_cast<NCDocument*>(e)->GetID() != 2; });
  EXPECT_EQ(documents.ForEachWithScope(&v, "Stop"), 1);
  ASSERT_EQ(EditsOf(2).size(), 1u);
  EXPECT_EQ(EditsOf(2)[0].outcome, EditOutcome::kEnded);
  EXPECT_TRUE(EditsOf(3).empty());
  EXPECT_EQ(CurrentDocument(), 2);
}

TEST_F(DocumentsTest, Visit_PassesOverADocumentClosedSinceTheListWasMade) {
  NCDocuments documents;
  documents.LoadAll();
  ASSERT_TRUE(host->CloseDocument(3));
  host->SetCurrentDocument(1);
  std::vector<std::pair<int16_t, int16_t>> seen;
  Visitor v([&](__NCBase* e) {
    seen.push_back({static_cast<NCDocument*>(e)->GetID(), CurrentDocument()});
    return true;
  });
  host->ClearTrace();
  EXPECT_EQ(documents.ForEachWithScope(&v, "Indent All"), 2);
  EXPECT_EQ(seen, (std::vector<std::pair<int16_t, int16_t>>{{1, 1}, {2, 2}}));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_StartNotavoEdit), 2u);
  EXPECT_EQ(EditsOf(1).size() + EditsOf(2).size(), 2u);
  EXPECT_EQ(CurrentDocument(), 1);
}

// A host that falls back to another document when asked for a closed one:
// the document current before the visit is current again after it, and no
// edit is opened for the one passed over.
TEST_F(DocumentsTest, Visit_RestoresTheDocumentAfterAHostFellBackFromAClosedOne) {
  NCDocuments documents;
  documents.LoadAll();
  ASSERT_TRUE(host->CloseDocument(3));
  host->SetCurrentDocument(1);
  host->answerWhen = [](const simhost::TraceEntry& e) -> std::optional<int64_t> {
    if (e.callback == NotavoCallback::NX_SetCurrentVellixDocument && e.args[0] == 3) return 2;
    return std::nullopt;
  };
  std::vector<int16_t> seen;
  Visitor v([&](__NCBase* e) {
    seen.push_back(static_cast<NCDocument*>(e)->GetID());
    return true;
  });
  host->ClearTrace();
  EXPECT_EQ(documents.ForEachWithScope(&v, "Indent All"), 2);
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_StartNotavoEdit), 2u);
  EXPECT_EQ(CurrentDocument(), 1);
}

TEST_F(DocumentsTest, Visit_RestoresTheDocumentWhenTheHandlerReloadsTheList) {
  NCDocuments documents;
  documents.LoadAll();
  std::vector<int16_t> visited;
  Visitor v([&](__NCBase* e) {
    visited.push_back(static_cast<NCDocument*>(e)->GetID());
    documents.LoadAll();
    return true;
  });
  EXPECT_EQ(documents.ForEachWithScope(&v, "Reload"), 3);
  EXPECT_EQ(visited, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(CurrentDocument(), 2);
}

TEST_F(DocumentsTest, Visit_EndsTheEditAndRestoresTheDocumentWhenTheHandlerThrows) {
  NCDocuments documents;
  documents.LoadAll();
  Visitor v([](__NCBase* e) -> bool {
    // Document 3 is current when this is thrown, so the visit must both end its edit and go back
    // to document 2 during unwinding.
    if (static_cast<NCDocument*>(e)->GetID() == 3) throw std::runtime_error("no");
    return true;
  });
  EXPECT_THROW(documents.ForEachWithScope(&v, "Throw"), std::runtime_error);
  ASSERT_EQ(EditsOf(3).size(), 1u);
  EXPECT_EQ(EditsOf(3)[0].outcome, EditOutcome::kEnded);
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_EQ(CurrentDocument(), 2);
}

// Inside an undo block of the caller's, a document whose edit the host
// refuses must not end the caller's edit: the block's own outcome does.
TEST_F(DocumentsTest, Visit_InsideAnUndoBlockLeavesTheBlocksEditToTheBlock) {
  host->session.refuseEditWhen = [](int16_t document, const std::string&) { return document == 1; };
  class Block : public __NCUndoBlockHandler {
   public:
    bool Execute() override {
      NCDocuments documents;
      documents.LoadAll();
      Visitor v([&](__NCBase*) {
        depths.push_back(NotavoEditDepth);
        return true;
      });
      visited = documents.ForEachWithScope(&v, "Each");
      depthAfter = NotavoEditDepth;
      return false;
    }
    std::vector<int32_t> depths;
    int32_t visited = 0, depthAfter = -1;
  } block;
  NCString title;
  title.SetCString("Block");
  EXPECT_FALSE(NCUndoBlock::Execute(&block, &title));
  EXPECT_EQ(block.visited, 3);
  EXPECT_EQ(block.depths, (std::vector<int32_t>{1, 2, 2}));
  EXPECT_EQ(block.depthAfter, 1) << "the block's edit is still open";
  // Document 2 was current when the block started: its edit is the block's.
  ASSERT_EQ(EditsOf(2).size(), 2u);
  EXPECT_EQ(EditsOf(2)[0].title, "Block");
  EXPECT_EQ(EditsOf(2)[0].outcome, EditOutcome::kCancelled);
  EXPECT_EQ(EditsOf(2)[1].outcome, EditOutcome::kEnded);
  ASSERT_EQ(EditsOf(1).size(), 1u);
  EXPECT_EQ(EditsOf(1)[0].outcome, EditOutcome::kRefused);
  EXPECT_EQ(NotavoEditDepth, 0);
  EXPECT_EQ(host->EditDepth(), 0);
}

}  // namespace
