// Staff lists against the simulated host: the four kinds of list, loading a
// list, and rewriting it on a host that keeps incis where they are and on
// one that renumbers them after a delete.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "case_name.h"
#include "host_fixture.h"
#include "ncexpression.h"
#include "nclayout.h"
#include "ncstaff.h"
#include "staves.h"

namespace {

using simhost::Bytes;
using simhost::Ids;
namespace rec = simhost::rec;
using Mode = NCStaffListElement::STAFFLIST_MODES;

// The tags are written out here apart from CalcModeTag and rec::kStaffListTags, so the mode test
// below compares three separate sources. A tag that changes has to change in all of them.
constexpr uint32_t kUpperDC = 0x6F744443u;
constexpr uint32_t kLowerDC = 0x6F746463u;
constexpr uint32_t kUpperIO = 0x6F74494Fu;
constexpr uint32_t kLowerIO = 0x6F74696Fu;

// Puts list entries straight into the document's records and reads them back from there, so what a
// test expects of the host does not depend on the collection class it is testing.
class StaffListTest : public HostTest {
 protected:
  // Numbers the incis from 0 in the order given: PutList(tag, 3, {1, 2}) stores staff 1 under
  // Ids{3, 0} and staff 2 under Ids{3, 1}. Nothing is erased first, so a shorter list put over a
  // longer one would keep the old tail.
  void PutList(uint32_t tag, uint16_t list, std::initializer_list<int16_t> staves) {
    uint16_t inci = 0;
    for (int16_t staff : staves) doc().records.Put(tag, Ids{list, inci++}, rec::EncodeStaffListEntry(staff));
  }
  // The list as the host holds it: entries by inci, in inci order.
  std::vector<int16_t> HostList(uint32_t tag, uint16_t list) {
    std::vector<int16_t> out;
    for (const Ids& ids : doc().records.AllOf(tag)) {
      if (ids.id1 != list) continue;
      // The next inci must equal the number of entries already collected: with incis 0 and 2, the
      // second entry meets a size of 1 and fails. It is an EXPECT because gtest's ASSERT macros
      // cannot be used in a function that returns a value.
      EXPECT_EQ(ids.id2, out.size()) << "incis of the list have a gap";
      out.push_back(rec::DecodeStaffListEntry(*doc().records.Find(tag, ids)));
    }
    return out;
  }
  // Takes the staves in collection order, without sorting, so comparisons with this result also
  // check the order.
  static std::vector<int16_t> Staves(const NCStaffListElements& list) {
    std::vector<int16_t> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetItemAt(i)->GetStaff());
    return out;
  }
  // Counts the deletes, saves and creates traced since the last ClearTrace; loads do not count.
  // Each matching entry adds 1 through the bool. A result of 0 shows that a refused save was
  // refused before it changed the host.
  size_t Writes() {
    size_t n = 0;
    for (const simhost::TraceEntry& e : host->trace)
      n += e.callback == NotavoCallback::NX_DeleteEData || e.callback == NotavoCallback::NX_SaveEData ||
           e.callback == NotavoCallback::NX_CreateEData;
    return n;
  }
};

// ---------------------------------------------------------------------------
// The classes
// ---------------------------------------------------------------------------
TEST_F(StaffListTest, ElementAndCollectionClasses) {
  NCStaffListElement element;
  EXPECT_STREQ(element.ClassName(), "NCStaffListElement");
  EXPECT_EQ(element.Tag(), kUpperDC);
  // A custom tag takes the place of the default one. This is how a single element class serves all
  // four kinds of list.
  element.SetCustomTag(kLowerIO);
  EXPECT_EQ(element.Tag(), kLowerIO);
  EXPECT_EQ(element.VellixVersion(), 0x0F000200u);
  EXPECT_EQ(element.DataSizeLoad(), 2);
  EXPECT_EQ(element.GetLoadedSize(), 0);
  EXPECT_FALSE(element.LoadFirst());

  NCStaffListElements list;
  EXPECT_STREQ(list.ClassName(), "NCStaffListElements");
  // Both factories hand the new object to the caller, so the unique_ptrs free them. The casts
  // check the real type behind the base pointer.
  std::unique_ptr<__NCBaseData> made(list.CreateElement());
  ASSERT_NE(dynamic_cast<NCStaffListElement*>(made.get()), nullptr);
  std::unique_ptr<__NCBaseData> object(element.CreateObject());
  ASSERT_NE(dynamic_cast<NCStaffListElement*>(object.get()), nullptr);
  EXPECT_EQ(object->GetLoadedSize(), 0);
}

TEST_F(StaffListTest, EachModeNamesTheTagOfItsKindOfList) {
  struct Case {
    int mode;
    uint32_t tag;  // 0: the entries keep their default tag
  };
  // Besides the four kinds, this tries the mode for no list and two numbers outside the range, 5
  // and -1. All three must give 0, which sets no custom tag.
  for (const Case& c : {Case{NCStaffListElement::STAFFLIST_NONE, 0}, Case{NCStaffListElement::STAFFLIST_UPPER_DC, kUpperDC},
                        Case{NCStaffListElement::STAFFLIST_LOWER_DC, kLowerDC},
                        Case{NCStaffListElement::STAFFLIST_UPPER_IO, kUpperIO},
                        Case{NCStaffListElement::STAFFLIST_LOWER_IO, kLowerIO}, Case{5, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(NCStaffListElement::CalcModeTag(c.mode), c.tag);
    NCStaffListElements list;
    list.SetStaffListMode(c.mode);
    EXPECT_EQ(list.GetCustomTag(), c.tag);
  }
  // The host's table of kinds says the same.
  for (int mode = 1; mode <= 4; ++mode) EXPECT_EQ(NCStaffListElement::CalcModeTag(mode), rec::kStaffListTags[mode - 1]);
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------
TEST_F(StaffListTest, EachKindOfListIsReadFromItsOwnRecords) {
  // List number 3 exists under all four tags with different staves, and list 4 shares a tag with
  // one of them. A load that mixed up either the tag or the list number would return the wrong
  // staves.
  PutList(kUpperDC, 3, {1, 2});
  PutList(kLowerDC, 3, {4});
  PutList(kUpperIO, 3, {5, 6, 7});
  PutList(kLowerIO, 3, {8});
  PutList(kUpperDC, 4, {9});
  struct Case {
    int mode;
    std::vector<int16_t> staves;
  };
  // Modes 0 and 9 set no custom tag, so the elements keep their default, kUpperDC, and read the
  // same {1, 2} as mode 1.
  for (const Case& c : {Case{1, {1, 2}}, Case{2, {4}}, Case{3, {5, 6, 7}}, Case{4, {8}}, Case{0, {1, 2}}, Case{9, {1, 2}}}) {
    SCOPED_TRACE(c.mode);
    NCStaffListElements list;
    // The mode has to be set before the load, because it decides under which tag the entries are
    // looked up.
    list.SetStaffListMode(c.mode);
    list.LoadAllForItem(3);
    EXPECT_EQ(Staves(list), c.staves);
  }
}

TEST_F(StaffListTest, LoadedElementsCarryTheirOwnEntry) {
  PutList(kUpperIO, 2, {11, 12, 13});
  NCStaffListElements list;
  list.SetStaffListMode(NCStaffListElement::STAFFLIST_UPPER_IO);
  list.LoadAllForItem(2);
  ASSERT_EQ(list.GetCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    NCStaffListElement* e = list.GetItemAt(i);
    EXPECT_EQ(e->GetLoadedSize(), 2);
    ASSERT_NE(e->GetDataBlock(), nullptr);
    // The staves are 11, 12 and 13 at incis 0, 1 and 2, so the first two bytes of element i must
    // hold 11 + i.
    EXPECT_EQ(le::Get16(e->GetDataBlock(), 0), 11 + i);
    EXPECT_EQ(e->GetFirstID(), 2);
    EXPECT_EQ(e->GetSecondID(), i);
    EXPECT_EQ(e->Tag(), kUpperIO);
    // Each element needs a data block of its own. With a shared one, every element would show the
    // entry loaded last.
    for (int32_t j = 0; j < i; ++j) EXPECT_NE(e->GetDataBlock(), list.GetItemAt(j)->GetDataBlock());
  }
  EXPECT_TRUE(list.ContainsStaff(12));
  EXPECT_FALSE(list.ContainsStaff(14));
}

// An element that never held an entry names no staff, not instrument 0.
TEST_F(StaffListTest, AnElementWithoutAnEntryIsInNoList) {
  PutList(kUpperDC, 1, {4});
  NCStaffListElements list;
  list.LoadAllForItem(1);
  list.Add(new NCStaffListElement);  // never loaded or set
  EXPECT_TRUE(list.ContainsStaff(4));
  EXPECT_FALSE(list.ContainsStaff(0));
  // Setting a staff gives the element an entry, even when the number is 0. From then on 0 is a
  // real staff in the list, while the blank element before matched nothing.
  list.GetItemAt(1)->SetStaff(0);
  EXPECT_TRUE(list.ContainsStaff(0));
}

TEST_F(StaffListTest, AListWithoutEntriesLoadsEmpty) {
  PutList(kUpperDC, 1, {1});
  NCStaffListElements list;
  // List 1 exists under the same tag, so an empty result shows that the load keeps to the number
  // it was asked for.
  list.LoadAllForItem(7);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(list.ContainsStaff(1));
}

// ---------------------------------------------------------------------------
// Rewriting a list, on both kinds of host
// ---------------------------------------------------------------------------
class StaffListRewriteTest : public StaffListTest, public ::testing::WithParamInterface<bool> {
 protected:
  // With the parameter true, the host renumbers the incis of all four kinds of list after a
  // delete; with false it leaves them alone. Each TEST_P of this class runs once on either host,
  // so its expected values must hold for both.
  void SetUp() override {
    StaffListTest::SetUp();
    if (GetParam())
      for (uint32_t tag : rec::kStaffListTags) host->recordRules.renumberIncis.insert(tag);
  }
};

TEST_P(StaffListRewriteTest, ALoadedListChangedAndSavedIsTheHostsNewList) {
  // The list goes from {1, 2, 3, 4} to {1, 3, 4} by the delete, to {1, 3, 4, 8} by the add and to
  // {10, 3, 4, 8} by the last change. List 6 of the same kind and list 5 of another kind must come
  // through untouched.
  PutList(kLowerDC, 5, {1, 2, 3, 4});
  PutList(kLowerDC, 6, {9});
  PutList(kUpperDC, 5, {7});
  NCStaffListElements list;
  list.SetStaffListMode(NCStaffListElement::STAFFLIST_LOWER_DC);
  list.LoadAllForItem(5);
  ASSERT_EQ(list.GetCount(), 4);
  // DeleteItemAt takes the element out of the collection but does not free it, so the test takes
  // ownership here, while the index still finds it.
  std::unique_ptr<NCStaffListElement> gone(list.GetItemAt(1));  // staff 2 leaves the list
  ASSERT_TRUE(list.DeleteItemAt(1));
  auto* added = new NCStaffListElement;
  added->SetStaff(8);
  list.Add(added);
  list.GetItemAt(0)->SetStaff(10);

  ASSERT_TRUE(list.SaveAllForItem(5));
  EXPECT_EQ(HostList(kLowerDC, 5), (std::vector<int16_t>{10, 3, 4, 8}));
  EXPECT_EQ(HostList(kLowerDC, 6), (std::vector<int16_t>{9}));
  EXPECT_EQ(HostList(kUpperDC, 5), (std::vector<int16_t>{7}));

  NCStaffListElements again;
  again.SetStaffListMode(NCStaffListElement::STAFFLIST_LOWER_DC);
  again.LoadAllForItem(5);
  EXPECT_EQ(Staves(again), (std::vector<int16_t>{10, 3, 4, 8}));
}

// An entry deleted from the host before the list is written: a host that
// keeps the later entries' numbers leaves a gap after entry 0. The list
// written is read back whole, on either host.
TEST_P(StaffListRewriteTest, AListWrittenAfterAnEntryWasDeletedReadsBackWhole) {
  PutList(kUpperDC, 3, {1, 2, 3});
  PutList(kUpperDC, 4, {8});
  NCStaffListElements list;
  list.LoadAllForItem(3);
  ASSERT_EQ(list.GetCount(), 3);
  // Deleting inci 1 leaves incis 0 and 2 on a host that keeps numbers, and 0 and 1 on one that
  // renumbers. The element for staff 3 was loaded as inci 2, so a save that trusted the loaded
  // numbers could miss the entry or leave a gap.
  std::unique_ptr<NCStaffListElement> gone(list.GetItemAt(1));
  ASSERT_TRUE(gone->DeleteData());
  ASSERT_TRUE(list.DeleteItemAt(1));
  ASSERT_TRUE(list.SaveAllForItem(3));
  EXPECT_EQ(HostList(kUpperDC, 3), (std::vector<int16_t>{1, 3}));
  EXPECT_EQ(HostList(kUpperDC, 4), (std::vector<int16_t>{8}));
  NCStaffListElements again;
  again.LoadAllForItem(3);
  EXPECT_EQ(Staves(again), (std::vector<int16_t>{1, 3}));
  // The save also brings the elements' own incis up to date: the one loaded as inci 2 is now
  // number 1.
  EXPECT_EQ(list.GetItemAt(0)->GetSecondID(), 0);
  EXPECT_EQ(list.GetItemAt(1)->GetSecondID(), 1);

  // Every entry of the list still in the collection, the gap in the host.
  PutList(kUpperDC, 5, {4, 5, 6, 7});
  NCStaffListElements full;
  full.LoadAllForItem(5);
  // The clone deletes the host's record of staff 6 while the original element stays in the
  // collection. The host then holds three entries and the collection four, so the save has to put
  // the missing one back.
  std::unique_ptr<__NCBaseData> second(full.GetItemAt(2)->CreateClone());
  ASSERT_TRUE(second->DeleteData());
  ASSERT_TRUE(full.SaveAllForItem(5));
  NCStaffListElements read;
  read.LoadAllForItem(5);
  EXPECT_EQ(Staves(read), (std::vector<int16_t>{4, 5, 6, 7}));
}

TEST_P(StaffListRewriteTest, ALoadedListSavedUnchangedStaysAsItWas) {
  // The staves are out of numerical order on purpose of the check: a list is ordered by inci, and
  // a save that sorted by staff would turn this one into {1, 2, 3}.
  PutList(kUpperIO, 1, {3, 1, 2});
  NCStaffListElements list;
  list.SetStaffListMode(NCStaffListElement::STAFFLIST_UPPER_IO);
  list.LoadAllForItem(1);
  ASSERT_TRUE(list.SaveAllForItem(1));
  EXPECT_EQ(HostList(kUpperIO, 1), (std::vector<int16_t>{3, 1, 2}));
}

TEST_P(StaffListRewriteTest, AnElementWithoutAnEntryRefusesTheSaveBeforeTheHostIsTouched) {
  PutList(kUpperDC, 2, {1, 2, 3});
  NCStaffListElements list;
  list.LoadAllForItem(2);
  // The blank element comes last, behind three good ones. The whole collection therefore has to be
  // checked before the first write, or those three would already have reached the host.
  list.Add(new NCStaffListElement);  // never loaded or set
  host->ClearTrace();
  EXPECT_FALSE(list.SaveAllForItem(2));
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(HostList(kUpperDC, 2), (std::vector<int16_t>{1, 2, 3}));
}

TEST_P(StaffListRewriteTest, AnElementOfAnotherClassRefusesTheSaveBeforeTheHostIsTouched) {
  PutList(kUpperDC, 2, {1, 2});
  // A record of another kind, and inci records of other kinds (held, so
  // that only their class can refuse them).
  auto systemStaff = [] {
    NCSystemStaff blank;
    auto* s = new NCSystemStaff;
    s->CloneFrom(&blank);  // a clone holds its whole record
    s->SetStaff(1);
    return static_cast<__NCBase*>(s);
  };
  auto expression = [] {
    auto* e = new NCExpression;
    e->SetDefinitionNumber(3);
    return static_cast<__NCBase*>(e);
  };
  for (auto make : std::vector<std::function<__NCBase*()>>{[] { return static_cast<__NCBase*>(new NCStaff); },
                                                          systemStaff, expression}) {
    NCStaffListElements list;
    list.LoadAllForItem(2);
    __NCBase* other = make();
    SCOPED_TRACE(other->ClassName());
    // The foreign element goes to the front here, ahead of the valid entries, so an element
    // refuses the save at either end of a list.
    list.InsertItemAt(other, 0);
    host->ClearTrace();
    EXPECT_FALSE(list.SaveAllForItem(2));
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ(HostList(kUpperDC, 2), (std::vector<int16_t>{1, 2}));
  }
}

TEST_P(StaffListRewriteTest, AHostThatRefusesTheWritesAnswersFalse) {
  PutList(kUpperDC, 2, {1, 2});
  NCStaffListElements list;
  list.LoadAllForItem(2);
  // The list must still be {1, 2} after the refusal, so a failed save may not leave it partly
  // deleted.
  host->refuseWrites.insert(kUpperDC);
  EXPECT_FALSE(list.SaveAllForItem(2));
  EXPECT_EQ(HostList(kUpperDC, 2), (std::vector<int16_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Hosts, StaffListRewriteTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           // gtest accepts only letters, digits and underscores in these names,
                           // and they must be unique within the suite.
                           return std::string(i.param ? "HostRenumbersIncis" : "HostKeepsIncis");
                         });

// The renumbering host itself: a delete in the middle closes the gap.
TEST_F(StaffListTest, TheRenumberingHostClosesTheGapOfADeletedInci) {
  PutList(kUpperDC, 1, {5, 6, 7});
  PutList(kUpperDC, 2, {8, 9});
  // The id block holds the list number at offset 0 and the inci at offset 2, so this names inci 1
  // of list 1, the entry of staff 6.
  uint8_t ids[8] = {};
  le::Set16(ids, 0, 1);
  le::Set16(ids, 2, 1);
  ASSERT_EQ(host->NX_DeleteEData(kUpperDC, ids, 0x0F000200u), 1);
  EXPECT_EQ(doc().records.Find(kUpperDC, Ids{1, 1}), nullptr);  // the others keep their incis...
  ASSERT_NE(doc().records.Find(kUpperDC, Ids{1, 2}), nullptr);
  EXPECT_EQ(rec::DecodeStaffListEntry(*doc().records.Find(kUpperDC, Ids{1, 2})), 7);

  // Puts the deleted entry back, so that the second delete starts from the same three incis as the
  // first.
  PutList(kUpperDC, 1, {5, 6, 7});
  host->recordRules.renumberIncis.insert(kUpperDC);
  ASSERT_EQ(host->NX_DeleteEData(kUpperDC, ids, 0x0F000200u), 1);
  // HostList also checks the incis, so this shows that staff 7 moved from inci 2 down to 1. List 2
  // has an inci 1 of its own, which must not be affected.
  EXPECT_EQ(HostList(kUpperDC, 1), (std::vector<int16_t>{5, 7}));  // ...unless the host renumbers
  EXPECT_EQ(HostList(kUpperDC, 2), (std::vector<int16_t>{8, 9}));
}

}  // namespace
