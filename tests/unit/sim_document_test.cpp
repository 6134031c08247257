// The simulated host's document as one value: every part of its content is
// compared, and put back by a cancelled edit; its session state is not.
#include <functional>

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
