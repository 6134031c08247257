/*
 * Walks host records or region cells and reports them to a handler, holding a single working
 * object for the length of a record walk. Data walks get that object from CreateElement, move it
 * on with LoadFirst or Load and then LoadNext, and delete it themselves unless it is handed to the
 * caller. Region walks make a cell per visit and leave the loading to RegionIterateCellHandler.
 */
#include "ncbrowser.h"

#include "notavo_host.h"

// ---------------------------------------------------------------------------
// Data browsers
// ---------------------------------------------------------------------------
int32_t __NCBrowserBaseData::ForEach(NCIteratorHandler* handler) {
  if (!handler || !handler->StartBrowse()) return 0;
  __NCBaseData* working = CreateElement();
  // The tests run left to right, so StartLoop is asked only once a first record is loaded.
  // Deleting a null working object below is harmless.
  if (!working || !working->LoadFirst() || !handler->StartLoop()) {
    handler->EndBrowse();
    delete working;
    return 0;
  }
  int32_t count = 0;
  while (handler->Iterate(working)) {
    // Counted only after a true answer: five records and a false on the third give 2.
    ++count;
    if (!working->LoadNext()) break;
  }
  handler->EndLoop();
  handler->EndBrowse();
  delete working;
  return count;
}

__NCBase* __NCBrowserBaseData::FindFirst(NCIteratorHandler* handler) {
  if (!handler || !handler->StartBrowse()) return nullptr;
  __NCBaseData* working = CreateElement();
  if (!working || !working->LoadFirst() || !handler->StartLoop()) {
    handler->EndBrowse();
    delete working;
    return nullptr;
  }
  for (;;) {
    if (handler->IsMatch(working)) {
      handler->EndLoop();
      return working;
    }
    if (!working->LoadNext()) {
      // Nothing matched: the browse ends without EndLoop.
      handler->EndBrowse();
      delete working;
      return nullptr;
    }
  }
}

__NCNoInciOther* __NCBrowserNoInciOther::LoadAnElement(uint16_t item) {
  __NCBaseData* element = CreateElement();
  auto* working = dynamic_cast<__NCNoInciOther*>(element);
  // The cast gives null for a record of another class, so the delete goes through element, which
  // still holds the object then.
  if (!working || !working->Load(item)) {
    delete element;
    return nullptr;
  }
  return working;
}

int32_t __NCBrowserNoInciOther::ToEndFrom(uint16_t item, NCIteratorHandler* handler) {
  if (!handler) return 0;
  __NCNoInciOther* working = LoadAnElement(item);
  if (!working) return 0;
  int32_t count = 0;
  // Iterate is the only handler method called here; the Start and End calls belong to ForEach and
  // FindFirst.
  while (handler->Iterate(working)) {
    ++count;
    if (!working->LoadNext()) break;
  }
  delete working;
  return count;
}

int32_t __NCBrowserNoInciOther::GetCount() {
  __NCNoInciOther* working = LoadAnElement(1);
  if (!working) return 0;
  // Item 1 is already loaded, hence the count starting at 1.
  int32_t count = 1;
  while (working->LoadNext()) ++count;
  delete working;
  return count;
}

// ---------------------------------------------------------------------------
// Region browsers
// ---------------------------------------------------------------------------
int32_t __NCBrowserRegionBase::ForEachInRegion(NCIteratorHandler* handler, NCMusicRegion* region) {
  if (!handler || !region) return 0;
  int32_t count = 0;
  NCCells::_WalkRegion(*region, [&](int32_t measure, int16_t staff) {
    NCCell cell(measure, staff);
    if (!RegionIterateCellHandler(&cell, handler, region)) return false;
    ++count;
    return true;
  });
  return count;
}

int32_t __NCBrowserRegionBase::ForEach(NCIteratorHandler* handler) {
  if (!handler) return 0;
  NCMusicRegion region;
  region.SetFullDocument();
  return ForEachInRegion(handler, &region);
}
