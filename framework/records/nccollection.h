// Collections and iteration.
//
// A collection is an owning, growable array of framework objects: removing
// elements by reloading or destroying the collection destroys them. Walks,
// searches and sorts take an NCIteratorHandler, the callback object of every
// walk in the framework (collections, record browsers, region, staff, cell,
// part and document walks).
#ifndef NOTAVO_FRAMEWORK_NCCOLLECTION_H
#define NOTAVO_FRAMEWORK_NCCOLLECTION_H

#include <cstdint>

#include "ncbase.h"

// The callback object of walks, searches and sorts. The caller creates and
// owns it; the walking operation neither keeps nor destroys it. Elements
// handed to it stay owned by the collection (or browser): the handler may
// read and change them but not destroy them. A handler that overrides
// nothing goes on everywhere, matches nothing and compares all as equal.
class NCIteratorHandler : public __NCBase {
 public:
  const char* ClassName() const override { return "NCIteratorHandler"; }
  // true = go on, false = stop.
  virtual bool Iterate(__NCBase* element);
  virtual bool IterateIndex(__NCBase* element, int32_t index);
  // true = this is the element sought.
  virtual bool IsMatch(__NCBase* element);
  // Greater than 0 when the first belongs after the second.
  virtual int32_t Compare(__NCBase* first, __NCBase* second);
  // Record browsers: false = do not browse at all.
  virtual bool StartBrowse();
  // Record browsers: false = stop after the first record was loaded.
  virtual bool StartLoop();
  virtual void EndBrowse();
  virtual void EndLoop();
};

// Common base of collections and browsers.
class __NCIteratorBase : public __NCBase {
 public:
  const char* ClassName() const override { return "__NCIteratorBase"; }
  // Calls Iterate for each element until it answers false; answers the number
  // of elements for which it answered true.
  virtual int32_t ForEach(NCIteratorHandler* handler) = 0;
  // The first element for which IsMatch answers true, or null.
  virtual __NCBase* FindFirst(NCIteratorHandler* handler) = 0;
};

// An owning array of __NCBase objects. Elements are at indexes 0 to count-1;
// a null slot there is skipped by every search, walk and sort. The array grows
// in steps of ten slots and never shrinks.
class __NCCollection : public __NCIteratorBase {
 public:
  __NCCollection() = default;
  __NCCollection(const __NCCollection&) = delete;
  __NCCollection& operator=(const __NCCollection&) = delete;

  const char* ClassName() const override { return "__NCCollection"; }
  // Elements appended by the handler during the walk are visited too.
  int32_t ForEach(NCIteratorHandler* handler) override;
  __NCBase* FindFirst(NCIteratorHandler* handler) override;
  ~__NCCollection() override;
  // As ForEach, calling IterateIndex with each element's index.
  virtual int32_t ForEachIndex(NCIteratorHandler* handler);

  int32_t GetCount() const { return count_; }
  int32_t GetCapacity() const { return capacity_; }

  // Appends the object; the collection owns it. A null object adds nothing.
  void Add(__NCBase* object);
  // Inserts at the index, moving later elements up; an index at or above the
  // count appends, a negative one inserts at 0. A null object adds nothing.
  void InsertItemAt(__NCBase* object, int32_t index);
  // Removes the element at the index without destroying it: it passes to the
  // caller. False, and nothing changes, for an index outside 0..count-1.
  bool DeleteItemAt(int32_t index);
  // The element at the index, or null outside 0..count-1.
  __NCBase* GetItemAt(int32_t index) const;
  // Whether this very object (same address) is an element.
  bool ElementExists(const __NCBase* object) const;
  // Index of this very object, -1 when absent.
  int32_t GetIndexOf(const __NCBase* object) const;
  // The first element whose user data equals the pointer, or null.
  __NCBase* FindUserData(const void* data) const;
  // As ForEach, from the start index on; 0, with no handler call, for a start
  // index outside 0..count-1.
  int32_t ToEndFrom(int32_t startIndex, NCIteratorHandler* handler);
  // Exchange sort in place by the handler's Compare; elements that compare
  // equal need not keep their order.
  void Sort(NCIteratorHandler* handler);

  // Makes room for n more elements (capacity: the multiple of ten above
  // count + n).
  void _RequireElement(int32_t n);
  // Destroys all elements and nulls their slots; the count is left as it is.
  void _FreeElements();

 protected:
  __NCBase** _Elements() const { return elements_; }
  void _SetCount(int32_t count) { count_ = count; }

 private:
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  __NCBase** elements_ = nullptr;
};

// A collection that fills itself with all host records of one kind.
class __NCCollectionData : public __NCCollection {
 public:
  const char* ClassName() const override { return "__NCCollectionData"; }
  // A new empty object of the collection's record class, owned by the caller.
  virtual __NCBaseData* CreateElement() = 0;
  // Replaces the content with clones of every record of the kind, in the
  // host's order, loaded through one working object.
  // It starts at item 1 (LoadFirst): with item 1 gone it finds none; walk Load(0) and LoadNext instead.
  virtual void LoadAll();

  // Copied into every element before it is loaded or saved.
  uint32_t GetCustomTag() const { return customTag_; }
  void SetCustomTag(uint32_t tag) { customTag_ = tag; }

  __NCBaseData* GetItemAt(int32_t index) const {
    return static_cast<__NCBaseData*>(__NCCollection::GetItemAt(index));
  }

 protected:
  // From this many elements on, LoadAll makes room by doubling the array
  // instead of in the steps of ten (0: never). For collections that load
  // thousands of records, where steps of ten copy the array again and again.
  void _DoubleWhenLoadingFrom(int32_t count) { doublingFrom_ = count; }

 private:
  uint32_t customTag_ = 0;
  int32_t doublingFrom_ = 0;
};

// A collection of the incis of one item (records of the __NCInciOther family).
class __NCCollectionInciOther : public __NCCollectionData {
 public:
  const char* ClassName() const override { return "__NCCollectionInciOther"; }
  // Deletes every inci of the item from the host, highest first; the
  // collection is not touched. False at the first reload or delete that fails.
  //
  // Whether deleting an inci renumbers the later incis of the item is the
  // host's: some hosts move them down by one (no gaps), others keep their
  // numbers and leave a gap (the simulated host of notavo-sim keeps them). This delete counts the incis
  // from 0 up to the first gap, so incis above a gap are not reached here.
  virtual bool DeleteDataForItem(uint16_t item);
  // Replaces the content with incis 0, 1, ... of the item, up to the first
  // that does not load (at most one per 16-bit inci).
  virtual void LoadAllForItem(uint16_t item);
  // Replaces the item's incis in the host by the elements: deletes them all,
  // then creates one new inci per element, in order, so that afterwards the
  // item's incis are 0, 1, ... one per element. Incis left above a gap (on a
  // host that keeps numbers after a delete) are found from the inci the host
  // gives the first new element and deleted too. False at the first
  // refusal. Null slots are skipped.
  virtual bool SaveAllForItem(uint16_t item);

 protected:
  // The working object of the inci operations, as an inci record.
  __NCInciOther* _CreateInciElement();

 private:
  // The first element was created above inci 0: deletes it and every inci
  // below it, then creates it again; true when it is now inci 0.
  bool _RewriteAfterGap(uint16_t item, __NCInciOther* first);
};

#endif  // NOTAVO_FRAMEWORK_NCCOLLECTION_H
