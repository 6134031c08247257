// Record browsers: host records visited one at a time without keeping them.
//
// Where a collection clones every record into an array it owns, a browser
// loads each record in turn into one working object and hands that object to
// an NCIteratorHandler, so a walk over thousands of records holds one object
// at any moment. Data browsers walk every record of a kind; region browsers
// walk the cells of a music region, measure by measure and staff by staff,
// and let the concrete browser decide what to hand to the handler for each
// cell.
//
// The handler always receives the same working object, reloaded with the
// next record: a handler that wants to keep a record clones it. Browsers hold
// nothing between calls.
#ifndef NOTAVO_FRAMEWORK_NCBROWSER_H
#define NOTAVO_FRAMEWORK_NCBROWSER_H

#include <cstdint>

#include "ncbase.h"
#include "nccell.h"
#include "nccollection.h"
#include "ncregion.h"

class __NCBrowserBase : public __NCIteratorBase {
 public:
  const char* ClassName() const override { return "__NCBrowserBase"; }
};

// Walks every record of one kind, from the record LoadFirst loads on.
// For records numbered by item LoadFirst is item 1: with item 1 gone it finds none (walk Load(0), LoadNext by hand).
class __NCBrowserBaseData : public __NCBrowserBase {
 public:
  const char* ClassName() const override { return "__NCBrowserBaseData"; }
  // StartBrowse, then for a first record StartLoop, then Iterate for each
  // record until it answers false or the records end, then EndLoop and
  // EndBrowse. Answers the number of records for which Iterate answered
  // true. A kind without records (or a StartLoop that answers false) gets
  // EndBrowse alone; a StartBrowse that answers false, nothing more.
  int32_t ForEach(NCIteratorHandler* handler) override;
  // As ForEach with IsMatch: the working object holding the first record for
  // which IsMatch answered true, now owned by the caller, after EndLoop (and
  // without EndBrowse). When nothing matches: EndBrowse, and null.
  __NCBase* FindFirst(NCIteratorHandler* handler) override;
  // A new empty object of the browser's record class, owned by the caller.
  virtual __NCBaseData* CreateElement() = 0;
};

// Browses records numbered by item (the __NCNoInciOther family).
class __NCBrowserNoInciOther : public __NCBrowserBaseData {
 public:
  // A new object loaded with the item, owned by the caller; null when the
  // item does not load.
  __NCNoInciOther* LoadAnElement(uint16_t item);
  // Calls Iterate for the item and each record after it until it answers
  // false; answers the number of records for which it answered true. The
  // start item must exist.
  int32_t ToEndFrom(uint16_t item, NCIteratorHandler* handler);
  // The number of records from item 1 on; 0 when item 1 does not exist.
  int32_t GetCount();
};

// Walks the cells of a region. The concrete browser supplies
// RegionIterateCellHandler, called once per cell with a cell made for the
// visit alone.
class __NCBrowserRegionBase : public __NCBrowserBase {
 public:
  // ClassName is inherited: "__NCBrowserBase".
  // ForEachInRegion over the whole document.
  int32_t ForEach(NCIteratorHandler* handler) override;
  // For each measure of the region and, within it, each staff slot: a cell of
  // that measure and the slot's staff, handed to the hook. Answers the number
  // of cells for which the hook answered true; the walk ends at the first
  // false, which is not counted.
  int32_t ForEachInRegion(NCIteratorHandler* handler, NCMusicRegion* region);
  // The hook: loads what belongs to the cell, calls the handler's Iterate for
  // each thing it accepts; true = go on with the next cell, false = stop.
  virtual bool RegionIterateCellHandler(NCCell* cell, NCIteratorHandler* handler, NCMusicRegion* region) = 0;
};

#endif  // NOTAVO_FRAMEWORK_NCBROWSER_H
