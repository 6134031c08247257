// The simulated host's document as one value: every part of its content is
// compared, and put back by a cancelled edit; its session state is not.
#include <functional>
#include <new>
#include <string>

#include "doc_fixture.h"

namespace {

using simhost::Document;
using simhost::EditOutcome;

class SimDocumentTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    doc().staffOrder = {10, 20};
    AddMeasures(4);
    doc().entryFrames.Set(simhost::FrameKey{1, 2, 0}, 4096);
  }
};

TEST_F(SimDocumentTest, ACancelPutsBackEveryPartOfTheContent) {
  constexpr uint32_t kTag = simhost::Tag("SOMS");
  const struct {
    const char* name;
    std::function<void(Document&)> change;
  } cases[] = {
      {"a record's bytes", [](Document& d) { (*d.records.Find(kTag, simhost::Ids{2}))[1] ^= 1; }},
      {"a record added", [](Document& d) { d.records.Put(simhost::Tag("dtME"), simhost::Ids{10, 1}, {1}); }},
      {"a record deleted", [](Document& d) { d.records.Erase(kTag, simhost::Ids{4}); }},
      {"an entry frame", [](Document& d) { d.entryFrames.Set(simhost::FrameKey{1, 2, 0}, 2048); }},
      {"a frame removed", [](Document& d) { d.entryFrames.Clear(); }},
      {"a detail tag", [](Document& d) { d.detailTags.insert(simhost::Tag("dtGN")); }},
      {"the staff order", [](Document& d) { d.staffOrder.push_back(30); }},
      {"the selection", [](Document&) {
         EREGION r = MakeRegion(2, 3);
         NX_SetCurERegion(&r, kCallbackVersion);
       }},
      {"a measure duration", [](Document& d) { d.measureDurations[2] = 3072; }},
      {"a signature", [](Document& d) { d.signatures.keys[3] = 2; }},
      {"the layout settings", [](Document& d) { d.measuresPerSystem = 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document before = doc();
    ASSERT_EQ(NX_StartNotavoEdit("work", kCallbackVersion), 1);
    c.change(doc());
    EXPECT_FALSE(doc() == before);
    ASSERT_EQ(NX_CancelNotavoEdit(kCallbackVersion), 1);
    Document expected = before;
    expected.edits.push_back({"work", EditOutcome::kCancelled});
    EXPECT_TRUE(doc() == expected);
  }
}

TEST_F(SimDocumentTest, TheSessionStateOutlivesACancel) {
  doc().parts.push_back({1, "Violin"});
  ASSERT_EQ(NX_StartNotavoEdit("work", kCallbackVersion), 1);
  NX_SetCurrentPartID(1, kCallbackVersion);
  NX_UpdateLayout(1, 0, kCallbackVersion);
  ASSERT_EQ(NX_CancelNotavoEdit(kCallbackVersion), 1);
  EXPECT_EQ(doc().currentPart, 1);
  EXPECT_EQ(doc().layoutUpdates, 1);
  ASSERT_EQ(doc().edits.size(), 1u);
  EXPECT_EQ(doc().edits[0].outcome, EditOutcome::kCancelled);
}

// Edits inside edits: each close keeps or puts back what was done since its
// own start, whichever way the records were changed (one by one, or the
// whole store replaced or cleared), and whatever the edit around it does.
TEST_F(SimDocumentTest, NestedEditsPutBackWhatEachOneChanged) {
  using simhost::DocumentContent;
  using simhost::Ids;
  constexpr uint32_t kTag = simhost::Tag("SOMS");
  auto outerChange = [&](Document& d) {
    (*d.records.Find(kTag, Ids{2}))[1] ^= 1;
    d.records.Erase(kTag, Ids{4});
    d.entryFrames.Set(simhost::FrameKey{1, 3, 0}, 1024);
  };
  const struct {
    const char* name;
    std::function<void(Document&)> change;
  } inner[] = {
      {"one by one",
       [](Document& d) {
         (*d.records.Find(kTag, Ids{2}))[1] ^= 2;
         d.records.Put(kTag, Ids{4}, {7});
         d.records.Put(simhost::Tag("dtME"), Ids{9, 1}, {1});
         d.records.Erase(kTag, Ids{1});
         d.entryFrames.Set(simhost::FrameKey{1, 2, 0}, 2048);
         d.staffOrder.push_back(30);
       }},
      {"the store replaced",
       [](Document& d) {
         simhost::RecordStore other;
         other.Put(kTag, Ids{1}, {5});
         d.records = other;
         d.records.Put(kTag, Ids{2}, {6});
       }},
      {"the store cleared", [](Document& d) { d.records.Clear(); }},
  };
  const Document start = doc();
  for (const auto& change : inner) {
    for (bool innerKept : {true, false}) {
      for (bool outerKept : {true, false}) {
        SCOPED_TRACE(std::string(change.name) + (innerKept ? ", inner ended" : ", inner cancelled") +
                     (outerKept ? ", outer ended" : ", outer cancelled"));
        Document afterOuter = start;
        outerChange(afterOuter);
        Document afterBoth = afterOuter;
        change.change(afterBoth);
        auto content = [](const Document& d) -> const DocumentContent& { return d; };

        ASSERT_EQ(NX_StartNotavoEdit("outer", kCallbackVersion), 1);
        outerChange(doc());
        ASSERT_EQ(NX_StartNotavoEdit("inner", kCallbackVersion), 1);
        change.change(doc());
        ASSERT_EQ(innerKept ? NX_EndNotavoEdit(kCallbackVersion) : NX_CancelNotavoEdit(kCallbackVersion), 1);
        const Document& afterInner = innerKept ? afterBoth : afterOuter;
        EXPECT_TRUE(content(doc()) == content(afterInner));
        ASSERT_EQ(outerKept ? NX_EndNotavoEdit(kCallbackVersion) : NX_CancelNotavoEdit(kCallbackVersion), 1);
        EXPECT_TRUE(content(doc()) == content(outerKept ? afterInner : start));
        EXPECT_EQ(doc().records.Levels(), 0u);
        EXPECT_EQ(doc().records.JournalSize(), 0u);  // nothing kept once no edit is open
        static_cast<DocumentContent&>(doc()) = start;
      }
    }
  }
}

// A callback whose work fails to allocate answers 0 and keeps the exception
// in the host: the module never sees it, and the host notes where it ran out.
TEST_F(SimDocumentTest, TheHostsOwnAllocationFailureNeverReachesTheModule) {
  host->failWhen = [](const simhost::TraceEntry&) -> bool { throw std::bad_alloc(); };
  uint8_t ids[idblock::kSize] = {};
  le::Set16(ids, idblock::kId1, 2);
  uint8_t record[64] = {};
  int32_t size = sizeof record;
  int16_t answer = 1;
  EXPECT_NO_THROW(answer = NX_LoadEData(simhost::Tag("SOMS"), ids, record, &size, 0x0F000200u));
  EXPECT_EQ(answer, 0);
  ASSERT_TRUE(host->outOfMemoryIn.has_value());
  EXPECT_EQ(*host->outOfMemoryIn, NotavoCallback::NX_LoadEData);

  // A program that ends the run at once is told which callback it was.
  static NotavoCallback told{};
  simhost::SimHost::onOutOfMemory = [](NotavoCallback callback) { told = callback; };
  EXPECT_NO_THROW(NX_SaveEData(simhost::Tag("SOMS"), ids, record, 8, 0x0F000200u));
  simhost::SimHost::onOutOfMemory = nullptr;
  EXPECT_EQ(told, NotavoCallback::NX_SaveEData);
  EXPECT_EQ(*host->outOfMemoryIn, NotavoCallback::NX_LoadEData);  // the first one stays noted
}

// Records compare by what is kept, not by how the store came to keep it.
TEST_F(SimDocumentTest, RecordStoresCompareByTheirRecords) {
  simhost::RecordStore a, b;
  a.Put(1, simhost::Ids{1}, {1});
  a.Put(2, simhost::Ids{2}, {2});
  b.Put(2, simhost::Ids{2}, {2});
  b.Put(3, simhost::Ids{3}, {3});
  b.Erase(3, simhost::Ids{3});  // a kind left with no records
  EXPECT_FALSE(a == b);
  b.Put(1, simhost::Ids{1}, {1});
  EXPECT_TRUE(a == b);
  b.Put(1, simhost::Ids{1, 0, 0, 1}, {1});  // the spare word names another record
  EXPECT_FALSE(a == b);
  a.Put(1, simhost::Ids{1, 0, 0, 1}, {9});
  EXPECT_FALSE(a == b);
}

}  // namespace
