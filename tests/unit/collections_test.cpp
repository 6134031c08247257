// Collections and iteration: the owning array, walks, searches and sorts
// through iterator handlers, and the record collections against the
// simulated host.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "record_test_classes.h"
#include "ncstring.h"

using simhost::Ids;

namespace {

// A plain element that counts its destruction.
class Item : public __NCBase {
 public:
  // The counter behind destroyed must outlive the item, because the destructor writes through it.
  // Tests declare it before the collection that will delete the items.
  explicit Item(int v, int* destroyed = nullptr) : value(v), destroyed_(destroyed) {}
  ~Item() override {
    if (destroyed_) ++*destroyed_;
  }
  int value;

 private:
  int* destroyed_;
};

// The cast is unchecked, so e must be a non-null Item. Callers that may meet an empty slot test
// for null first, as Values does.
int ValueOf(__NCBase* e) { return static_cast<Item*>(e)->value; }

// A collection whose null slots can be made, as a walk may meet them.
class Items : public __NCCollection {
 public:
  // Overwrites the pointer without deleting the object or changing the count. Fetch the element
  // first and delete it yourself afterwards, or it leaks.
  void NullSlot(int32_t index) { _Elements()[index] = nullptr; }
};

std::vector<int> Values(const __NCCollection& c) {
  std::vector<int> v;
  // An empty slot reads as -1, so a test that empties slots must not also use -1 as an element's
  // value.
  for (int32_t i = 0; i < c.GetCount(); ++i) v.push_back(c.GetItemAt(i) ? ValueOf(c.GetItemAt(i)) : -1);
  return v;
}

void Fill(__NCCollection& c, std::initializer_list<int> values, int* destroyed = nullptr) {
  // The collection owns what Add receives and deletes it on destruction, so the items are not kept
  // anywhere else.
  for (int v : values) c.Add(new Item(v, destroyed));
}

// A handler made of lambdas; whatever is not given answers as the default
// handler does.
class Handler : public NCIteratorHandler {
 public:
  std::function<bool(__NCBase*)> iterate;
  std::function<bool(__NCBase*, int32_t)> iterateIndex;
  std::function<bool(__NCBase*)> isMatch;
  std::function<int32_t(__NCBase*, __NCBase*)> compare;
  // Filled by Iterate, IterateIndex and IsMatch alike and not reset by a new walk. Clear it before
  // using the same handler for a second count.
  std::vector<__NCBase*> seen;
  std::vector<int32_t> indexes;
  int compares = 0;

  bool Iterate(__NCBase* e) override {
    // Recorded before the answer is known, so the element that stops a walk is in the list as
    // well.
    seen.push_back(e);
    return iterate ? iterate(e) : NCIteratorHandler::Iterate(e);
  }
  bool IterateIndex(__NCBase* e, int32_t index) override {
    seen.push_back(e);
    indexes.push_back(index);
    return iterateIndex ? iterateIndex(e, index) : NCIteratorHandler::IterateIndex(e, index);
  }
  bool IsMatch(__NCBase* e) override {
    seen.push_back(e);
    return isMatch ? isMatch(e) : NCIteratorHandler::IsMatch(e);
  }
  int32_t Compare(__NCBase* a, __NCBase* b) override {
    ++compares;
    // These two checks run in each sort that uses this handler, so a null argument fails the test
    // even where nothing else looks for it.
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    return compare ? compare(a, b) : NCIteratorHandler::Compare(a, b);
  }
};

// ---------------------------------------------------------------------------
// Handler defaults and class names
// ---------------------------------------------------------------------------
TEST(IteratorHandler, AHandlerThatOverridesNothingGoesOnMatchesNothingAndComparesEqual) {
  NCIteratorHandler h;
  Item a(1), b(2);
  // The defaults are chosen so that a walk runs to its end, a search finds nothing and a sort
  // moves nothing unless a subclass says otherwise.
  EXPECT_TRUE(h.Iterate(&a));
  EXPECT_TRUE(h.IterateIndex(&a, 3));
  EXPECT_FALSE(h.IsMatch(&a));
  EXPECT_EQ(h.Compare(&a, &b), 0);
  EXPECT_TRUE(h.StartBrowse());
  EXPECT_TRUE(h.StartLoop());
  // The two End methods give no answer to check; the calls only show that they can be made on a
  // bare handler.
  h.EndBrowse();
  h.EndLoop();
}

TEST(CollectionClassNames, EachBaseAnswersItsOwnText) {
  __NCCollection plain;
  FixedRecs data;
  InciRecs inci;
  NCIteratorHandler handler;
  EXPECT_STREQ(plain.ClassName(), "__NCCollection");
  // The qualified call bypasses virtual dispatch and so reaches the base's own text on an object
  // whose override answers differently.
  EXPECT_STREQ(plain.__NCIteratorBase::ClassName(), "__NCIteratorBase");
  EXPECT_STREQ(data.ClassName(), "__NCCollectionData");
  EXPECT_STREQ(inci.ClassName(), "__NCCollectionInciOther");
  EXPECT_STREQ(handler.ClassName(), "NCIteratorHandler");
}

// ---------------------------------------------------------------------------
// The array
// ---------------------------------------------------------------------------
TEST(CollectionGrowth, CapacityIsTheMultipleOfTenAboveTheElementsNeeded) {
  __NCCollection c;
  EXPECT_EQ(c.GetCapacity(), 0);
  const struct {
    int adds;  // elements in the collection after this step
    int capacity;
  } steps[] = {{1, 10}, {9, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 30}, {30, 30}, {31, 40}};
  // The collection is carried from row to row and only topped up: the row with 11 adds two
  // elements to the nine or ten already there, which takes it past capacity 10. Each item's value
  // is the count before its Add, hence its index.
  for (const auto& s : steps) {
    while (c.GetCount() < s.adds) c.Add(new Item(c.GetCount()));
    SCOPED_TRACE(s.adds);
    EXPECT_EQ(c.GetCapacity(), s.capacity);
  }
  // By now the array has grown from 10 to 20, 30 and 40; values still equal to their indexes show
  // that growth kept elements and order.
  for (int32_t i = 0; i < c.GetCount(); ++i) EXPECT_EQ(ValueOf(c.GetItemAt(i)), i);
}

// Room is measured as count plus n against the present capacity. If it fits, nothing changes: 5 +
// 5 = 10 stays at 10. If not, the capacity becomes the next multiple of ten strictly above the
// sum: 0 + 10 gives 20, 5 + 6 = 11 gives 20. Zero or negative n on an empty collection allocates
// nothing.
TEST(CollectionGrowth, RequireElementMakesRoomForNMore) {
  const struct {
    int count, n, capacity;
  } cases[] = {{0, 0, 0},  {0, -3, 0}, {0, 1, 10},  {0, 10, 20}, {0, 25, 30},
               {5, 5, 10}, {5, 6, 20},  {19, 1, 20}, {20, 1, 30}, {20, 0, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " n " << c.n);
    __NCCollection col;
    for (int i = 0; i < c.count; ++i) col.Add(new Item(i));
    // Only the capacity may change here; the count is checked below because reserved slots are not
    // elements.
    col._RequireElement(c.n);
    EXPECT_EQ(col.GetCapacity(), c.capacity);
    EXPECT_EQ(col.GetCount(), c.count);
  }
}

TEST(CollectionContent, AddAndInsertOfNullAddNothing) {
  __NCCollection c;
  c.Add(nullptr);
  // Null is refused by both ways in, on an empty collection as well as in the middle of a filled
  // one, so no empty slot can arise through them.
  c.InsertItemAt(nullptr, 0);
  EXPECT_EQ(c.GetCount(), 0);
  Fill(c, {1, 2});
  c.InsertItemAt(nullptr, 1);
  c.Add(nullptr);
  EXPECT_EQ(Values(c), (std::vector<int>{1, 2}));
}

TEST(CollectionContent, InsertItemAtPutsTheObjectAtTheIndexOrAppends) {
  // An index below zero is taken as 0 and one beyond the count as the count, so no insert is
  // refused: with three elements, 50 appends and -1 puts the object in front.
  const struct {
    int32_t index;
    std::vector<int> expected;
  } cases[] = {
      {0, {9, 1, 2, 3}},  {1, {1, 9, 2, 3}}, {2, {1, 2, 9, 3}},
      {3, {1, 2, 3, 9}},  {50, {1, 2, 3, 9}}, {-1, {9, 1, 2, 3}},
      {INT32_MIN, {9, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    __NCCollection col;
    Fill(col, {1, 2, 3});
    col.InsertItemAt(new Item(9), c.index);
    EXPECT_EQ(Values(col), c.expected);
  }
}

TEST(CollectionContent, InsertItemAtGrowsAFullArray) {
  __NCCollection c;
  for (int i = 0; i < 10; ++i) c.Add(new Item(i));
  // Ten elements fill the capacity of 10, so this insert must grow the array and also move all ten
  // up by one; the 9 that was at index 9 ends at index 10.
  c.InsertItemAt(new Item(99), 0);
  EXPECT_EQ(c.GetCapacity(), 20);
  EXPECT_EQ(c.GetCount(), 11);
  EXPECT_EQ(ValueOf(c.GetItemAt(0)), 99);
  EXPECT_EQ(ValueOf(c.GetItemAt(10)), 9);
}

TEST(CollectionContent, DeleteItemAtHandsTheObjectBackAlive) {
  int destroyed = 0;
  __NCCollection c;
  Fill(c, {1, 2, 3}, &destroyed);
  // Fetched before the removal, since DeleteItemAt answers only true or false and the collection
  // cannot give the pointer afterwards.
  __NCBase* second = c.GetItemAt(1);
  // With three elements the valid indexes are 0 to 2, so 3 is the first one past the end. A
  // refused call must leave the content as it was.
  for (int32_t bad : {-1, 3, 4}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(c.DeleteItemAt(bad));
    EXPECT_EQ(Values(c), (std::vector<int>{1, 2, 3}));
  }
  ASSERT_TRUE(c.DeleteItemAt(1));
  EXPECT_EQ(Values(c), (std::vector<int>{1, 3}));
  // Index 2 held the 3 before the removal; the elements have closed up, so it now lies outside
  // them.
  EXPECT_EQ(c.GetItemAt(2), nullptr);
  EXPECT_FALSE(c.ElementExists(second));
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(ValueOf(second), 2);
  // Removal passes ownership to the caller, who has to delete the object; the counter moves only
  // now.
  delete second;
  EXPECT_EQ(destroyed, 1);
}

TEST(CollectionContent, DestroyingTheCollectionDestroysEachElementOnce) {
  int destroyed = 0;
  __NCBase* removed = nullptr;
  {
    __NCCollection c;
    Fill(c, {1, 2, 3, 4}, &destroyed);
    removed = c.GetItemAt(1);
    // Taken out before the scope ends, so the destructor meets three elements, not four.
    ASSERT_TRUE(c.DeleteItemAt(1));
  }
  EXPECT_EQ(destroyed, 3);  // the removed element belongs to the caller now
  delete removed;
  EXPECT_EQ(destroyed, 4);
}

TEST(CollectionContent, FreeElementsDestroysAllButKeepsTheCount) {
  int destroyed = 0;
  __NCCollection c;
  Fill(c, {1, 2, 3}, &destroyed);
  c._FreeElements();
  EXPECT_EQ(destroyed, 3);
  // The slots stay counted but are set to null, so later reads find null and not a pointer to a
  // deleted object.
  EXPECT_EQ(c.GetCount(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(c.GetItemAt(i), nullptr);
  NCIteratorHandler h;
  // The count is still 3, yet the walk answers 0: empty slots are neither passed to the handler
  // nor counted.
  EXPECT_EQ(c.ForEach(&h), 0);
}

TEST(CollectionSearch, GetItemAtAnswersNullOutsideTheElements) {
  __NCCollection c;
  EXPECT_EQ(c.GetItemAt(0), nullptr);
  Fill(c, {1, 2});
  // The edges on purpose: 2 is the count, 10 is the capacity after two adds, so allocated but
  // unused slots must be out of reach too.
  for (int32_t bad : {-1, 2, 10, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(c.GetItemAt(bad), nullptr);
  }
  EXPECT_EQ(ValueOf(c.GetItemAt(1)), 2);
}

TEST(CollectionSearch, IdentityNotEqualityFindsAnElement) {
  __NCCollection c;
  Fill(c, {1, 2, 3});
  // Holds the same value as the second element but is another object; lookups compare addresses,
  // so it is not found.
  Item twin(2);
  EXPECT_EQ(c.GetIndexOf(&twin), -1);
  EXPECT_FALSE(c.ElementExists(&twin));
  EXPECT_EQ(c.GetIndexOf(c.GetItemAt(2)), 2);
  EXPECT_TRUE(c.ElementExists(c.GetItemAt(0)));
  // Null is answered with -1, the same as an object that is not in the collection.
  EXPECT_EQ(c.GetIndexOf(nullptr), -1);
}

TEST(CollectionSearch, FindUserDataAnswersTheFirstElementByIndex) {
  Items c;
  Fill(c, {1, 2, 3, 4});
  int a = 0, b = 0;
  c.GetItemAt(1)->SetUserData(&a);
  c.GetItemAt(2)->SetUserData(&b);
  // The same address as on index 1, so the search has two candidates and must answer the lower
  // index.
  c.GetItemAt(3)->SetUserData(&a);
  EXPECT_EQ(ValueOf(c.FindUserData(&a)), 2);
  EXPECT_EQ(ValueOf(c.FindUserData(&b)), 3);
  int none = 0;
  EXPECT_EQ(c.FindUserData(&none), nullptr);
  __NCBase* second = c.GetItemAt(1);
  c.NullSlot(1);
  // With slot 1 empty, the search has to step over it and goes on to index 3, whose value is 4.
  EXPECT_EQ(ValueOf(c.FindUserData(&a)), 4);
  delete second;
}

TEST(CollectionSearch, FindFirstAnswersTheFirstMatchAndLeavesItInPlace) {
  Items c;
  Fill(c, {1, 4, 6, 8});
  Handler h;
  h.isMatch = [](__NCBase* e) { return ValueOf(e) % 2 == 0; };
  __NCBase* found = c.FindFirst(&h);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(ValueOf(found), 4);
  // The handler saw 1 and 4 and was not asked about 6 and 8: the search ends at the first match.
  EXPECT_EQ(h.seen.size(), 2u);
  EXPECT_EQ(c.GetCount(), 4);
  EXPECT_EQ(c.GetItemAt(1), found);

  h.isMatch = [](__NCBase* e) { return ValueOf(e) > 100; };
  EXPECT_EQ(c.FindFirst(&h), nullptr);
  __NCBase* first = c.GetItemAt(0);
  c.NullSlot(0);
  // Without a lambda the handler falls back to the default, which matches nothing, so the search
  // runs over all remaining elements and seen counts them.
  h.isMatch = nullptr;
  h.seen.clear();
  EXPECT_EQ(c.FindFirst(&h), nullptr);
  EXPECT_EQ(h.seen.size(), 3u);  // the empty slot is skipped
  delete first;
}

// ---------------------------------------------------------------------------
// Walks
// ---------------------------------------------------------------------------
TEST(CollectionWalk, ForEachOnAnEmptyCollectionNeverCallsTheHandler) {
  __NCCollection c;
  Handler h;
  EXPECT_EQ(c.ForEach(&h), 0);
  EXPECT_EQ(c.ForEachIndex(&h), 0);
  // Start 0 equals the count here, which makes it the end of the collection rather than its first
  // element.
  EXPECT_EQ(c.ToEndFrom(0, &h), 0);
  EXPECT_TRUE(h.seen.empty());
}

// Each walk stops where the handler answers false and counts the elements
// for which it answered true.
TEST(CollectionWalk, WalksCountTheElementsTheHandlerWentOnFrom) {
  const struct {
    const char* name;
    // Real starts are zero or more, which leaves the negative values free to pick the other two
    // walks.
    int32_t start;  // ToEndFrom's start; -1: ForEach, -2: ForEachIndex
    int stopAt;     // the handler answers false for this value; 0: never
    int32_t expected;
    std::vector<int> visited;
  } cases[] = {
      {"ForEach all", -1, 0, 5, {1, 2, 3, 4, 5}},
      {"ForEach stops at the third", -1, 3, 2, {1, 2, 3}},
      {"ForEach stops at the first", -1, 1, 0, {1}},
      {"ForEachIndex all", -2, 0, 5, {1, 2, 3, 4, 5}},
      {"ForEachIndex stops at the third", -2, 3, 2, {1, 2, 3}},
      {"ToEndFrom 2", 2, 0, 3, {3, 4, 5}},
      {"ToEndFrom 2 stops at 4", 2, 4, 1, {3, 4}},
      {"ToEndFrom the last", 4, 0, 1, {5}},
      {"ToEndFrom the count", 5, 0, 0, {}},
      {"ToEndFrom beyond", 9, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    __NCCollection col;
    Fill(col, {1, 2, 3, 4, 5});
    Handler h;
    int stopAt = c.stopAt;
    // Both lambdas are set because the row decides which one the walk will call; they stop on the
    // same value.
    h.iterate = [stopAt](__NCBase* e) { return ValueOf(e) != stopAt; };
    h.iterateIndex = [stopAt](__NCBase* e, int32_t) { return ValueOf(e) != stopAt; };
    int32_t result = c.start == -1   ? col.ForEach(&h)
                     : c.start == -2 ? col.ForEachIndex(&h)
                                     : col.ToEndFrom(c.start, &h);
    // The element that stops the walk is visited but not counted: stopping at 3 gives visited 1,
    // 2, 3 and the result 2.
    EXPECT_EQ(result, c.expected);
    std::vector<int> visited;
    for (__NCBase* e : h.seen) visited.push_back(ValueOf(e));
    EXPECT_EQ(visited, c.visited);
  }
}

TEST(CollectionWalk, ForEachIndexPassesEachElementsIndexAndSkipsEmptySlots) {
  Items c;
  Fill(c, {10, 11, 12, 13});
  __NCBase* taken = c.GetItemAt(1);
  c.NullSlot(1);
  Handler h;
  EXPECT_EQ(c.ForEachIndex(&h), 3);
  // The index passed is the slot's position, not a running number: after the empty slot 1 comes 2,
  // while the result is still 3.
  EXPECT_EQ(h.indexes, (std::vector<int32_t>{0, 2, 3}));
  h.seen.clear();
  EXPECT_EQ(c.ForEach(&h), 3);
  EXPECT_EQ(h.seen.size(), 3u);
  delete taken;
}

TEST(CollectionWalk, ElementsTheHandlerAppendsAreVisitedToo) {
  __NCCollection c;
  Fill(c, {1, 2});
  Handler h;
  // From 2 on, each element appends its successor, across the growth of the
  // array, up to 25.
  h.iterate = [&c](__NCBase* e) {
    // The lower bound keeps 1 from appending, so there is one chain: 2 adds 3, 3 adds 4, up to 24
    // adding 25. A walk that fixed its count of 2 on entry would miss them, and the array is
    // replaced by larger ones on the way.
    if (ValueOf(e) < 25 && ValueOf(e) >= 2) c.Add(new Item(ValueOf(e) + 1));
    return true;
  };
  EXPECT_EQ(c.ForEach(&h), 25);
  EXPECT_EQ(c.GetCount(), 25);
  Handler hi;
  hi.iterateIndex = [&c](__NCBase* e, int32_t) {
    if (ValueOf(e) == 25) c.Add(new Item(26));
    return true;
  };
  // The appended 26 is itself visited, so the result is one more than the 25 elements present at
  // the start.
  EXPECT_EQ(c.ForEachIndex(&hi), 26);
  Handler ht;
  ht.iterate = [&c](__NCBase* e) {
    if (ValueOf(e) == 26) c.Add(new Item(27));
    return true;
  };
  // Indexes 20 to 25 hold 21 to 26, which makes six; the 27 appended while visiting 26 is the
  // seventh.
  EXPECT_EQ(c.ToEndFrom(20, &ht), 7);
}

// ---------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------
TEST(CollectionSort, SortsByTheHandlersCompare) {
  // Covers none, one, sorted, reversed and repeated values; the last row has twelve elements, so
  // it also sorts an array that has grown past ten.
  const std::vector<std::vector<int>> inputs = {
      {}, {1}, {2, 1}, {1, 2}, {5, 3, 9, 1, 7}, {4, 4, 1, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2}};
  for (const auto& in : inputs) {
    SCOPED_TRACE(testing::PrintToString(in));
    __NCCollection c;
    for (int v : in) c.Add(new Item(v));
    Handler h;
    // A positive answer means a belongs after b. The difference is fine for these small values;
    // far apart ones could overflow.
    h.compare = [](__NCBase* a, __NCBase* b) { return ValueOf(a) - ValueOf(b); };
    c.Sort(&h);
    std::vector<int> sorted = in;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Values(c), sorted);
    // With fewer than two elements there is no pair, so the handler must not be called at all.
    if (in.size() < 2) {
      EXPECT_EQ(h.compares, 0);
    }
  }
}

TEST(CollectionSort, AllEqualLeavesTheOrderUnchanged) {
  __NCCollection c;
  Fill(c, {3, 1, 2});
  Handler h;  // Compare answers 0
  c.Sort(&h);
  EXPECT_EQ(Values(c), (std::vector<int>{3, 1, 2}));
  // Three elements form three pairs, and three compares are expected even though nothing moves. A
  // change of algorithm would alter this number: an insertion sort needs only two for equal
  // elements.
  EXPECT_EQ(h.compares, 3);
}

TEST(CollectionSort, EmptySlotsAreNeverCompared) {
  Items c;
  Fill(c, {3, 1, 2});
  __NCBase* taken = c.GetItemAt(1);
  c.NullSlot(1);
  Handler h;  // checks that neither argument is null
  h.compare = [](__NCBase* a, __NCBase* b) { return ValueOf(a) - ValueOf(b); };
  c.Sort(&h);
  // Only 3 and 2 are left to compare, across the empty slot. They change places and the empty slot
  // stays at index 1.
  EXPECT_EQ(h.compares, 1);
  EXPECT_EQ(Values(c), (std::vector<int>{2, -1, 3}));
  delete taken;
}

TEST(CollectionSort, ElementsTheHandlerAppendsAreSortedToo) {
  __NCCollection c;
  Fill(c, {5, 4});
  Handler h;
  bool appended = false;
  h.compare = [&](__NCBase* a, __NCBase* b) {
    if (!appended) {
      // The flag is set before Add so that just one element is appended, during the first compare.
      // Sort began with two elements and must notice the third to bring 1 to the front.
      appended = true;
      c.Add(new Item(1));
    }
    return ValueOf(a) - ValueOf(b);
  };
  c.Sort(&h);
  EXPECT_EQ(Values(c), (std::vector<int>{1, 4, 5}));
}

TEST(CollectionSort, AHandlerInsertingDuringCompareLeavesEachObjectInOneSlot) {
  int destroyed = 0;
  {
    __NCCollection c;
    Fill(c, {5, 4}, &destroyed);
    Handler h;
    bool inserted = false;
    h.compare = [&](__NCBase* a, __NCBase* b) {
      if (!inserted) {
        inserted = true;
        // Inserting at 0 moves the elements up while Sort is between reading a pair and exchanging
        // it. Pointers or positions remembered from before the call no longer fit; writing them
        // back could put one object in two slots and lose another.
        c.InsertItemAt(new Item(0, &destroyed), 0);
      }
      return ValueOf(a) - ValueOf(b);
    };
    c.Sort(&h);
    // The resulting order is deliberately left unchecked; what counts is that three different
    // objects occupy the three slots.
    ASSERT_EQ(c.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = i + 1; j < 3; ++j) EXPECT_NE(c.GetItemAt(i), c.GetItemAt(j));
  }
  // An object held twice would be deleted twice and a lost one not at all, so exactly one
  // destruction for each of the three confirms ownership.
  EXPECT_EQ(destroyed, 3);
}

// ---------------------------------------------------------------------------
// Record collections
// ---------------------------------------------------------------------------
using RecordCollectionTest = HostTest;

std::vector<NotavoCallback> CallNames(const simhost::SimHost& host) {
  std::vector<NotavoCallback> names;
  for (const auto& e : host.trace) names.push_back(e.callback);
  return names;
}

TEST_F(RecordCollectionTest, LoadAll_ClonesEveryRecordInHostOrderWithOneNextAndOneLoadEach) {
  for (uint16_t item : {1, 2, 5}) doc().records.Put(kFixedTag, Ids{item}, Pattern(8, static_cast<uint8_t>(item)));
  // A record under another tag, which must neither be loaded nor show up in the trace.
  doc().records.Put(kDynTag, Ids{3}, Pattern(8));
  // The live count is compared by difference, so objects that exist outside this test's collection
  // do not matter.
  int liveBefore = LiveRecords();
  {
    FixedRecs c;
    c.LoadAll();
    // One object is made to do the loading, and the elements are clones of it; three records do
    // not cost three makings.
    EXPECT_EQ(c.created, 1);
    EXPECT_EQ(LiveRecords(), liveBefore + 3);  // the working object is gone
    ASSERT_EQ(c.GetCount(), 3);
    const uint16_t items[] = {1, 2, 5};
    for (int32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      auto* r = dynamic_cast<FixedRec*>(c.GetItemAt(i));
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->GetItemNo(), items[i]);
      EXPECT_EQ(r->GetLoadedSize(), 8);
      // The pattern counts up from its second argument, here the item number, so the first byte
      // tells which record the clone was taken from.
      EXPECT_EQ(r->Record()[0], items[i]);
    }
    EXPECT_EQ(CallNames(*host),
              (std::vector<NotavoCallback>{NotavoCallback::NX_LoadEData, NotavoCallback::NX_NextEData,
                                           NotavoCallback::NX_LoadEData, NotavoCallback::NX_NextEData,
                                           NotavoCallback::NX_LoadEData, NotavoCallback::NX_NextEData}));
    for (const auto& e : host->trace) EXPECT_EQ(e.tag, kFixedTag);
    // Entries alternate load and next. Entry 3 is the second next and carries item 2, the record
    // it steps on from; entry 4 loads item 5, so the gap at 3 and 4 costs no call. The last next
    // finds nothing and ends the loop.
    EXPECT_EQ(host->trace[0].ids, (Ids{1, 0}));
    EXPECT_EQ(host->trace[3].ids, (Ids{2, 0}));
    EXPECT_EQ(host->trace[4].ids, (Ids{5, 0}));
  }
  EXPECT_EQ(LiveRecords(), liveBefore);
}

TEST_F(RecordCollectionTest, LoadAll_ReplacesTheContentAndKeepsTheArray) {
  for (uint16_t item = 1; item <= 12; ++item) doc().records.Put(kFixedTag, Ids{item}, Pattern(8));
  int liveBefore = LiveRecords();
  FixedRecs c;
  c.LoadAll();
  ASSERT_EQ(c.GetCount(), 12);
  EXPECT_EQ(c.GetCapacity(), 20);
  // Leaves items 1 to 3, so the second load has far fewer records than the array has room for.
  for (uint16_t item = 4; item <= 12; ++item) doc().records.Erase(kFixedTag, Ids{item});
  c.LoadAll();
  EXPECT_EQ(c.GetCount(), 3);
  EXPECT_EQ(c.GetCapacity(), 20);
  // The twelve clones of the first load are gone; only the three new ones are alive.
  EXPECT_EQ(LiveRecords(), liveBefore + 3);
}

TEST_F(RecordCollectionTest, LoadAll_LoadsNothingWithoutItemOne) {
  doc().records.Put(kFixedTag, Ids{2}, Pattern(8));
  FixedRecs c;
  // An element put in beforehand shows that the old content is dropped even when nothing can be
  // loaded.
  c.Add(new FixedRec);
  c.LoadAll();
  EXPECT_EQ(c.GetCount(), 0);
  // The walk starts by loading item 1 itself. When that fails it ends there and does not ask for a
  // next record, so item 2 is not reached.
  EXPECT_EQ(CallNames(*host), std::vector<NotavoCallback>{NotavoCallback::NX_LoadEData});
}

TEST_F(RecordCollectionTest, LoadAll_OfInciRecordsLoadsNothingWithoutAHostCall) {
  // A matching record exists, so the empty result comes from the collection class and not from an
  // empty store.
  doc().records.Put(kInciTag, Ids{1, 0}, Pattern(4));
  InciRecs c;
  c.LoadAll();
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(RecordCollectionTest, LoadAll_AddsNothingForAClassThatMakesNoObjects) {
  for (uint16_t item : {1, 2}) doc().records.Put(kFixedTag, Ids{item}, Pattern(8));
  RecCollection<UnmadeRec> c;
  c.LoadAll();
  EXPECT_EQ(c.GetCount(), 0);
}

TEST_F(RecordCollectionTest, LoadAll_OfDynamicRecordsGivesEachCloneItsOwnBytes) {
  doc().records.Put(kDynTag, Ids{1}, Pattern(3, 10));
  doc().records.Put(kDynTag, Ids{2}, Pattern(50, 20));
  RecCollection<DynRec> c;
  c.LoadAll();
  ASSERT_EQ(c.GetCount(), 2);
  EXPECT_EQ(c.GetItemAt(0)->GetLoadedSize(), 3);
  EXPECT_EQ(c.GetItemAt(1)->GetLoadedSize(), 50);
  // The first pattern is 10, 11, 12 and the second runs from 20 to 20 + 49 = 69. Were the clones
  // to share the working object's block, the first would show the second record's size or bytes.
  EXPECT_EQ(c.GetItemAt(0)->GetDataBlock()[2], 12);
  EXPECT_EQ(c.GetItemAt(1)->GetDataBlock()[49], 69);
}

TEST_F(RecordCollectionTest, TheCollectionsCustomTagNamesEveryRecordItLoadsAndSaves) {
  constexpr uint32_t kCustom = simhost::Tag("CUST");
  doc().records.Put(kCustom, Ids{1}, Pattern(8));
  doc().records.Put(kCustom, Ids{2}, Pattern(8));
  // Stored under the class's usual tag as a decoy: using it would raise the count or appear in the
  // trace.
  doc().records.Put(kFixedTag, Ids{1}, Pattern(8));
  RecCollection<TaggedRec> c;
  // Set before loading, because the tag has to reach the working object before its first host
  // call.
  c.SetCustomTag(kCustom);
  c.LoadAll();
  ASSERT_EQ(c.GetCount(), 2);
  EXPECT_EQ(c.GetItemAt(1)->GetCustomTag(), kCustom);

  constexpr uint32_t kCustomInci = simhost::Tag("CUSI");
  doc().records.Put(kCustomInci, Ids{4, 0}, Pattern(4));
  doc().records.Put(kCustomInci, Ids{4, 1}, Pattern(4));
  RecCollection<TaggedInciRec, __NCCollectionInciOther> inci;
  inci.SetCustomTag(kCustomInci);
  inci.LoadAllForItem(4);
  ASSERT_EQ(inci.GetCount(), 2);
  inci.GetItemAt(0)->SetCustomTag(0);  // SaveAllForItem hands the tag again
  ASSERT_TRUE(inci.SaveAllForItem(6));
  for (const auto& e : host->trace) {
    SCOPED_TRACE(e.callback);
    EXPECT_TRUE(e.tag == kCustom || e.tag == kCustomInci);
  }
  // Two records loaded from item 4 remain and two were saved under item 6.
  EXPECT_EQ(doc().records.Count(kCustomInci), 4u);
  EXPECT_NE(doc().records.Find(kCustomInci, Ids{6, 1}), nullptr);
}

// ---------------------------------------------------------------------------
// Inci collections
// ---------------------------------------------------------------------------
class InciCollectionTest : public HostTest {
 protected:
  // Incis of an item, each record's value its inci plus 100 times the item.
  void PutIncis(uint16_t item, std::initializer_list<uint16_t> incis) {
    for (uint16_t inci : incis) {
      simhost::Bytes b(4);
      // The value tells where a record came from even after it is saved elsewhere: item 3, inci 1
      // holds 301.
      le::Set16(b.data(), 0, static_cast<uint16_t>(item * 100 + inci));
      doc().records.Put(kInciTag, Ids{item, inci}, b);
    }
  }
  std::vector<uint16_t> IncisOf(uint16_t item) {
    std::vector<uint16_t> out;
    for (const Ids& ids : doc().records.AllOf(kInciTag))
      if (ids.id1 == item) out.push_back(ids.id2);
    return out;
  }
  // Lists the calls made, including a refused one, in call order. What was really removed is seen
  // with IncisOf.
  std::vector<uint16_t> DeletedIncis() {
    std::vector<uint16_t> out;
    for (const auto& e : host->CallsTo(NotavoCallback::NX_DeleteEData)) out.push_back(e.ids.id2);
    return out;
  }
};

TEST_F(InciCollectionTest, LoadAllForItem_StopsAtTheFirstMissingInci) {
  // Inci 2 is missing, so inci 3 exists but lies beyond the gap and must not be loaded.
  PutIncis(3, {0, 1, 3});
  PutIncis(4, {0});
  InciRecs c;
  c.LoadAllForItem(3);
  ASSERT_EQ(c.GetCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    auto* r = static_cast<InciRec*>(c.GetItemAt(i));
    EXPECT_EQ(r->GetFirstID(), 3);
    EXPECT_EQ(r->GetSecondID(), i);
    EXPECT_EQ(r->GetValue(), 300 + i);
  }
  // Two loads succeed and the third, for inci 2, fails and ends the loop. The incis are counted up
  // directly, without asking the host for a next record.
  ASSERT_EQ(host->trace.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host->trace[i].ids, (Ids{3, static_cast<uint16_t>(i)}));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_NextEData), 0u);

  // Loading an item without records still replaces the content, so the two earlier elements go.
  c.LoadAllForItem(9);
  EXPECT_EQ(c.GetCount(), 0);
}

TEST_F(InciCollectionTest, LoadAllForItem_EndsWhenTheHostHasEverySixteenBitInci) {
  // The counter is wider than an inci on purpose: a 16-bit one would wrap to 0 before reaching
  // 0x10000 and the loop would not end.
  for (uint32_t inci = 0; inci < 0x10000; ++inci) doc().records.Put(kInciTag, Ids{2, uint16_t(inci)}, Pattern(4));
  host->tracing = false;
  InciRecs c;
  c._RequireElement(0x10000);  // loading keeps the array: no growth on the way
  c.LoadAllForItem(2);
  EXPECT_EQ(c.GetCount(), 0x10000);
  // No load ever fails here, so the loop must end by itself after inci 0xFFFF. One call more would
  // mean that it had wrapped round to inci 0.
  EXPECT_EQ(host->calls, 0x10000u);
  // An inci of 0x8000 or more would be negative in a signed 16-bit number; it must come back
  // unchanged.
  EXPECT_EQ(c.GetItemAt(0x8000)->GetSecondID(), 0x8000);
}

TEST_F(InciCollectionTest, DeleteDataForItem_DeletesFromTheHighestInciDown) {
  PutIncis(3, {0, 1, 2, 4});
  PutIncis(5, {0});
  InciRecs c;
  c.LoadAllForItem(5);
  ASSERT_TRUE(c.DeleteDataForItem(3));
  // Loading first finds 0, 1 and 2 and fails at 3, which fixes the highest inci; the deletes then
  // run down from 2.
  EXPECT_EQ(DeletedIncis(), (std::vector<uint16_t>{2, 1, 0}));
  for (const auto& e : host->CallsTo(NotavoCallback::NX_DeleteEData)) EXPECT_EQ(e.ids.id1, 3);
  EXPECT_EQ(IncisOf(3), std::vector<uint16_t>{4});  // beyond the first gap
  EXPECT_EQ(IncisOf(5), std::vector<uint16_t>{0});
  EXPECT_EQ(c.GetCount(), 1);  // the content is not touched
}

TEST_F(InciCollectionTest, DeleteDataForItem_OfAnItemWithoutRecordsNeverDeletes) {
  PutIncis(1, {0});
  InciRecs c;
  // Nothing to delete counts as success, which lets SaveAllForItem go on for an item that has no
  // records yet.
  EXPECT_TRUE(c.DeleteDataForItem(2));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_DeleteEData), 0u);
  EXPECT_EQ(CallNames(*host), std::vector<NotavoCallback>{NotavoCallback::NX_LoadEData});
}

TEST_F(InciCollectionTest, DeleteDataForItem_StopsAtTheFirstFailure) {
  const struct {
    const char* name;
    std::function<bool(const simhost::TraceEntry&, const simhost::SimHost&)> fail;
    std::vector<uint16_t> deleted;  // delete calls made, in order
    std::vector<uint16_t> left;
  } cases[] = {
      {"refused delete of inci 1",
       [](const simhost::TraceEntry& e, const simhost::SimHost&) {
         // Incis 3 and 2 are deleted, 1 is refused and 0 is not tried, so 0 and 1 are left.
         return e.callback == NotavoCallback::NX_DeleteEData && e.ids.id2 == 1;
       },
       {3, 2, 1},
       {0, 1}},
      {"reload of inci 2 fails once deleting has begun",
       [](const simhost::TraceEntry& e, const simhost::SimHost& h) {
         // Inci 2 is loaded twice: once while the highest inci is looked for, and again just
         // before its own delete. The count of deletes lets the first load pass and fails the
         // second, so only 3 is deleted.
         return e.callback == NotavoCallback::NX_LoadEData && e.ids.id2 == 2 &&
                h.CountCalls(NotavoCallback::NX_DeleteEData) > 0;
       },
       {3},
       {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one host. The trace must be empty at the start, since both the failure
    // condition and DeletedIncis read the calls made so far.
    host->ClearTrace();
    doc().records.Clear();
    PutIncis(7, {0, 1, 2, 3});
    auto fail = c.fail;
    simhost::SimHost* h = host.get();
    host->failWhen = [fail, h](const simhost::TraceEntry& e) { return fail(e, *h); };
    InciRecs col;
    EXPECT_FALSE(col.DeleteDataForItem(7));
    EXPECT_EQ(DeletedIncis(), c.deleted);
    EXPECT_EQ(IncisOf(7), c.left);
    host->failWhen = nullptr;
  }
}

TEST_F(InciCollectionTest, DeleteDataForItem_DeletesEveryInciOfAnItemWithMoreThan32767) {
  // Creates incis 0 to 0x8000. The highest is -32768 as a signed 16-bit number, so a signed
  // countdown would end before deleting anything.
  for (uint32_t inci = 0; inci < 0x8001; ++inci) doc().records.Put(kInciTag, Ids{2, uint16_t(inci)}, Pattern(4));
  PutIncis(3, {0});
  host->tracing = false;
  InciRecs c;
  EXPECT_TRUE(c.DeleteDataForItem(2));
  EXPECT_TRUE(IncisOf(2).empty());
  EXPECT_EQ(IncisOf(3), std::vector<uint16_t>{0});
}

TEST_F(InciCollectionTest, SaveAllForItem_ReplacesTheItemsIncisByTheElements) {
  PutIncis(2, {0, 1});
  PutIncis(8, {0, 1, 2});
  InciRecs c;
  c.LoadAllForItem(2);
  auto* added = new InciRec;
  // Gives the new element data; without it the save would fail for this element.
  added->Build(55);
  c.Add(added);
  host->ClearTrace();
  ASSERT_TRUE(c.SaveAllForItem(8));
  EXPECT_EQ(DeletedIncis(), (std::vector<uint16_t>{2, 1, 0}));
  auto creates = host->CallsTo(NotavoCallback::NX_CreateEData);
  ASSERT_EQ(creates.size(), 3u);
  for (const auto& e : creates) {
    // Each create asks for inci 0xFFFF, not for a number of its own. The records nevertheless end
    // up at 0, 1 and 2 in element order, and the elements take over those ids, as checked below.
    EXPECT_EQ(e.ids, (Ids{8, 0xFFFF}));
    EXPECT_EQ(e.size, 4);
  }
  // Every delete comes before the first create.
  size_t lastDelete = 0, firstCreate = host->trace.size();
  for (size_t i = 0; i < host->trace.size(); ++i) {
    if (host->trace[i].callback == NotavoCallback::NX_DeleteEData) lastDelete = i;
    if (host->trace[i].callback == NotavoCallback::NX_CreateEData) firstCreate = std::min(firstCreate, i);
  }
  EXPECT_LT(lastDelete, firstCreate);
  EXPECT_EQ(IncisOf(8), (std::vector<uint16_t>{0, 1, 2}));
  const int16_t values[] = {200, 201, 55};
  for (uint16_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // 200 and 201 came from item 2 and 55 from the built element, which shows that the contents
    // follow the order of the elements.
    EXPECT_EQ(le::Get16(doc().records.Find(kInciTag, Ids{8, i})->data(), 0), values[i]);
    EXPECT_EQ(c.GetItemAt(i)->GetFirstID(), 8);
    EXPECT_EQ(c.GetItemAt(i)->GetSecondID(), i);
  }
  // The loaded elements now carry item 8, but the records they were read from stay where they
  // were.
  EXPECT_EQ(IncisOf(2), (std::vector<uint16_t>{0, 1}));
}

TEST_F(InciCollectionTest, SaveAllForItem_OfAnEmptyCollectionDeletesTheItemsRecords) {
  PutIncis(4, {0, 1});
  InciRecs c;
  // With no elements only the delete step is left, so saving an empty collection clears the item
  // and succeeds.
  EXPECT_TRUE(c.SaveAllForItem(4));
  EXPECT_TRUE(IncisOf(4).empty());
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 0u);
}

TEST_F(InciCollectionTest, SaveAllForItem_SkipsEmptySlots) {
  PutIncis(1, {0, 1, 2});
  InciRecs c;
  c.LoadAllForItem(1);
  __NCBase* taken = c.GetItemAt(1);
  c.NullSlot(1);
  ASSERT_TRUE(c.SaveAllForItem(6));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 2u);
  // The element from slot 2, with value 102, is stored as inci 1: an empty slot leaves no gap in
  // the new numbering.
  EXPECT_EQ(le::Get16(doc().records.Find(kInciTag, Ids{6, 1})->data(), 0), 102);
  delete taken;
}

// An element of another kind cannot be saved as an inci: the item's records
// stay as they were and the answer is false.
TEST_F(InciCollectionTest, SaveAllForItem_RefusesAForeignElementBeforeDeletingAnything) {
  PutIncis(1, {0, 1});
  PutIncis(6, {0, 1, 2});
  InciRecs c;
  c.LoadAllForItem(1);
  // Added last, behind two elements that could be saved, so the kinds must be checked for the
  // whole collection before the first delete.
  c.Add(new NCString);
  host->ClearTrace();
  EXPECT_FALSE(c.SaveAllForItem(6));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_DeleteEData), 0u);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 0u);
  EXPECT_EQ(IncisOf(6), (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(InciCollectionTest, SaveAllForItem_StopsAtTheFirstRefusedElement) {
  PutIncis(1, {0, 1, 2});
  PutIncis(6, {0, 1, 2, 3});
  InciRecs c;
  c.LoadAllForItem(1);
  host->failWhen = [this](const simhost::TraceEntry& e) {
    // The call being judged is already in the trace when this is asked, so a count of 2 picks the
    // second create.
    return e.callback == NotavoCallback::NX_CreateEData && host->CountCalls(NotavoCallback::NX_CreateEData) == 2;
  };
  host->ClearTrace();
  EXPECT_FALSE(c.SaveAllForItem(6));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 2u);  // the third element is never sent
  EXPECT_EQ(IncisOf(6), std::vector<uint16_t>{0});    // old incis gone, the first saved
  EXPECT_EQ(le::Get16(doc().records.Find(kInciTag, Ids{6, 0})->data(), 0), 100);
}

TEST_F(InciCollectionTest, SaveAllForItem_SavesNothingWhenTheDeleteFails) {
  PutIncis(1, {0});
  PutIncis(6, {0});
  InciRecs c;
  c.LoadAllForItem(1);
  // Refuses the delete for this tag, so the save must give up before it sends any element.
  host->refuseWrites.insert(kInciTag);
  host->ClearTrace();
  EXPECT_FALSE(c.SaveAllForItem(6));
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 0u);

  // The delete step is the collection's own, overridable one.
  host->refuseWrites.clear();
  class NoDelete : public InciRecs {
   public:
    bool DeleteDataForItem(uint16_t) override { return false; }
  } refusing;
  refusing.LoadAllForItem(1);
  host->ClearTrace();
  EXPECT_FALSE(refusing.SaveAllForItem(6));
  // SaveAllForItem reaches the delete step through the virtual method and makes no host call
  // before it.
  EXPECT_TRUE(host->trace.empty());
}

TEST_F(InciCollectionTest, SaveAllForItem_FailsForAnElementWithoutData) {
  PutIncis(6, {0});
  InciRecs c;
  c.Add(new InciRec);  // never loaded or built
  EXPECT_FALSE(c.SaveAllForItem(6));
  // Missing data is noticed only when the element's turn to be saved comes, after the delete.
  // Unlike with an element of another kind, the item's old record is therefore gone although the
  // answer is false.
  EXPECT_TRUE(IncisOf(6).empty());
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_CreateEData), 0u);
}

}  // namespace
