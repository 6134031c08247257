#include "nccollection.h"

#include <utility>

// ---------------------------------------------------------------------------
// NCIteratorHandler: the answers of a handler that overrides nothing.
// ---------------------------------------------------------------------------
bool NCIteratorHandler::Iterate(__NCBase*) { return true; }
bool NCIteratorHandler::IterateIndex(__NCBase*, int32_t) { return true; }
bool NCIteratorHandler::IsMatch(__NCBase*) { return false; }
int32_t NCIteratorHandler::Compare(__NCBase*, __NCBase*) { return 0; }
bool NCIteratorHandler::StartBrowse() { return true; }
bool NCIteratorHandler::StartLoop() { return true; }
void NCIteratorHandler::EndBrowse() {}
void NCIteratorHandler::EndLoop() {}

// ---------------------------------------------------------------------------
// __NCCollection
// ---------------------------------------------------------------------------
__NCCollection::~__NCCollection() {
  // Elements go first, because _FreeElements needs both the array and the count.
  _FreeElements();
  delete[] elements_;
  elements_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

void __NCCollection::_RequireElement(int32_t n) {
  if (n <= 0) return;
  int32_t needed = count_ + n;
  if (needed <= capacity_) return;
  // Integer division rounds down, which gives the multiple of ten strictly above needed: 7 becomes
  // 10, and 10 becomes 20.
  int32_t newCapacity = ((needed + 10) / 10) * 10;
  __NCBase** grown = new __NCBase*[newCapacity];
  // Only the pointers are copied; the objects keep their addresses.
  for (int32_t i = 0; i < count_; ++i) grown[i] = elements_[i];
  for (int32_t i = count_; i < newCapacity; ++i) grown[i] = nullptr;
  delete[] elements_;
  elements_ = grown;
  capacity_ = newCapacity;
}

void __NCCollection::_FreeElements() {
  for (int32_t i = 0; i < count_; ++i) {
    delete elements_[i];
    // The count stays as it was, so the slot must be null for walks to skip it rather than reach a
    // destroyed object.
    elements_[i] = nullptr;
  }
}

void __NCCollection::Add(__NCBase* object) {
  if (!object) return;
  _RequireElement(1);
  elements_[count_] = object;
  ++count_;
}

void __NCCollection::InsertItemAt(__NCBase* object, int32_t index) {
  if (!object) return;
  if (index >= count_) {
    Add(object);
    return;
  }
  if (index < 0) index = 0;
  // Room comes before the shift, whose first step writes to slot count_.
  _RequireElement(1);
  // Runs from the top down so that no pointer is overwritten before it is copied. With four
  // elements and index 1, slots 3, 2 and 1 move to 4, 3 and 2.
  for (int32_t k = count_; k > index; --k) elements_[k] = elements_[k - 1];
  elements_[index] = object;
  ++count_;
}

bool __NCCollection::DeleteItemAt(int32_t index) {
  if (index < 0 || index >= count_) return false;
  for (int32_t k = index; k + 1 < count_; ++k) elements_[k] = elements_[k + 1];
  --count_;
  // The old last slot still holds a pointer, either a duplicate of the one moved down or the
  // removed element itself, so it is cleared.
  elements_[count_] = nullptr;
  return true;
}

__NCBase* __NCCollection::GetItemAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return elements_[index];
}

bool __NCCollection::ElementExists(const __NCBase* object) const { return GetIndexOf(object) >= 0; }

// A null object gives -1 even when there are null slots, since those are ruled out before the
// comparison.
int32_t __NCCollection::GetIndexOf(const __NCBase* object) const {
  for (int32_t i = 0; i < count_; ++i)
    if (elements_[i] && elements_[i] == object) return i;
  return -1;
}

__NCBase* __NCCollection::FindUserData(const void* data) const {
  for (int32_t i = 0; i < count_; ++i)
    if (elements_[i] && elements_[i]->GetUserData() == data) return elements_[i];
  return nullptr;
}

int32_t __NCCollection::ToEndFrom(int32_t startIndex, NCIteratorHandler* handler) {
  int32_t result = 0;
  if (!handler || startIndex < 0) return 0;
  // The count and the array are read afresh on each pass, so the walk goes on correctly when the
  // handler's additions have replaced the array.
  for (int32_t index = startIndex; index < count_; ++index) {
    __NCBase* element = elements_[index];
    if (!element) continue;
    if (!handler->Iterate(element)) break;
    ++result;
  }
  return result;
}

int32_t __NCCollection::ForEach(NCIteratorHandler* handler) { return ToEndFrom(0, handler); }

int32_t __NCCollection::ForEachIndex(NCIteratorHandler* handler) {
  int32_t result = 0;
  if (!handler) return 0;
  for (int32_t index = 0; index < count_; ++index) {
    __NCBase* element = elements_[index];
    if (!element) continue;
    // The index is the slot number, so null slots leave gaps: with slot 1 null the handler sees 0,
    // then 2.
    if (!handler->IterateIndex(element, index)) break;
    ++result;
  }
  return result;
}

__NCBase* __NCCollection::FindFirst(NCIteratorHandler* handler) {
  if (!handler) return nullptr;
  for (int32_t index = 0; index < count_; ++index) {
    __NCBase* element = elements_[index];
    if (element && handler->IsMatch(element)) return element;
  }
  return nullptr;
}

void __NCCollection::Sort(NCIteratorHandler* handler) {
  if (!handler) return;
  int32_t n = count_;
  // Each outer pass settles slot i by comparing it with every later slot. For 3, 1, 2 in ascending
  // order, the first pass gives 1, 3, 2 and the second 1, 2, 3.
  for (int32_t i = 0; i < n - 1; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      __NCBase* a = elements_[i];
      __NCBase* b = elements_[j];
      if (!a || !b) continue;
      int32_t order = handler->Compare(a, b);
      // Compare may add elements, so the bound of both loops is taken again after each call.
      n = count_;
      // The slots as they are now: a handler that inserted an element must
      // not leave one object in two slots.
      if (order > 0) std::swap(elements_[i], elements_[j]);
    }
  }
}

// ---------------------------------------------------------------------------
// __NCCollectionData
// ---------------------------------------------------------------------------
void __NCCollectionData::LoadAll() {
  _FreeElements();
  _SetCount(0);
  __NCBaseData* working = CreateElement();
  if (!working) return;
  working->SetCustomTag(customTag_);
  if (working->LoadFirst()) {
    do {
      // Asks for as many slots again only when the array is full. With 1000 elements in 1000
      // slots, needed is 2000 and the capacity becomes 2010.
      if (doublingFrom_ > 0 && GetCount() >= doublingFrom_ && GetCount() == GetCapacity())
        _RequireElement(GetCount());
      // A clone is stored because LoadNext overwrites the working object.
      Add(working->CreateClone());
    } while (working->LoadNext());
  }
  delete working;
}

// ---------------------------------------------------------------------------
// __NCCollectionInciOther
// ---------------------------------------------------------------------------
__NCInciOther* __NCCollectionInciOther::_CreateInciElement() {
  __NCBaseData* element = CreateElement();
  auto* inci = dynamic_cast<__NCInciOther*>(element);
  if (!inci) {
    delete element;
    return nullptr;
  }
  inci->SetCustomTag(GetCustomTag());
  return inci;
}

// An item has at most one inci for each 16-bit value: a walk over them stops
// there even when the host answers every inci, instead of wrapping round to
// inci 0 and loading for ever.
static constexpr int32_t kIncisPerItem = 0x10000;

void __NCCollectionInciOther::LoadAllForItem(uint16_t item) {
  _FreeElements();
  _SetCount(0);
  __NCInciOther* working = _CreateInciElement();
  if (!working) return;
  // The counter is 32 bits wide so that it can reach 65536 and end the loop; a 16-bit one would
  // wrap first. The cast passes 65535 on as -1, the same 16 bits.
  for (int32_t inci = 0; inci < kIncisPerItem && working->Load(item, static_cast<int16_t>(inci)); ++inci)
    Add(working->CreateClone());
  delete working;
}

bool __NCCollectionInciOther::DeleteDataForItem(uint16_t item) {
  __NCInciOther* working = _CreateInciElement();
  if (!working) return false;
  // n: the number of incis, counted from 0 up to the first gap.
  int32_t n = 0;
  while (n < kIncisPerItem && working->Load(item, static_cast<int16_t>(n))) ++n;
  // Counting leaves the working object on a number that did not load, so each record is loaded
  // again before its delete. Three records go as 2, 1, 0; an item without records skips the loop
  // and answers true.
  while (n > 0) {
    --n;
    if (!working->Load(item, static_cast<int16_t>(n)) || !working->DeleteData()) {
      delete working;
      return false;
    }
  }
  delete working;
  return true;
}

bool __NCCollectionInciOther::SaveAllForItem(uint16_t item) {
  // An element that is not an inci record (an object a caller added) cannot
  // be saved: refuse before the item's records are deleted. Null slots are
  // skipped.
  for (int32_t i = 0; i < GetCount(); ++i) {
    __NCBase* element = __NCCollection::GetItemAt(i);
    if (element && !dynamic_cast<__NCInciOther*>(element)) return false;
  }
  if (!DeleteDataForItem(item)) return false;
  int32_t saved = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    auto* element = dynamic_cast<__NCInciOther*>(__NCCollection::GetItemAt(i));
    if (!element) continue;
    element->SetCustomTag(GetCustomTag());
    if (!element->SaveNew(item)) return false;
    if (saved == 0 && element->GetSecondID() != 0 && !_RewriteAfterGap(item, element)) return false;
    ++saved;
  }
  return true;
}

// The delete counts the incis up to the first gap: on a host that keeps an
// inci's number when an earlier one is deleted, incis above a gap outlive it,
// the host appends after the highest of them, and the list would read as
// empty from inci 0. The inci the host chose for the first element bounds
// them: the new record and every inci below it are deleted, and the element
// is created again, now as inci 0.
bool __NCCollectionInciOther::_RewriteAfterGap(uint16_t item, __NCInciOther* first) {
  const int32_t bound = first->GetSecondID();
  if (!first->DeleteData()) return false;
  __NCInciOther* working = _CreateInciElement();
  if (!working) return false;
  for (int32_t inci = bound - 1; inci >= 0; --inci) {
    if (working->Load(item, static_cast<int16_t>(inci)) && !working->DeleteData()) {
      delete working;
      return false;
    }
  }
  delete working;
  return first->SaveNew(item) && first->GetSecondID() == 0;
}
