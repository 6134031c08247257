// Every record of a kind, however the host numbers them: the framework's
// LoadAll starts at item 1, as the host's interface defines it, and finds
// nothing when item 1 is gone (regions numbered 2 and 3). The tools read a
// kind through the host's next-record walk from before the first item.
#ifndef NOTAVO_SIM_RECORD_WALK_H
#define NOTAVO_SIM_RECORD_WALK_H

#include <memory>

#include "ncbase.h"
#include "nccollection.h"

// Appends to the collection a clone of every record of its kind (a kind
// numbered by item alone), in the host's order: NX_NextEData from item 0,
// then from each record found.
template <class Collection>
void LoadEveryRecord(Collection& collection) {
  std::unique_ptr<__NCBaseData> work(collection.CreateElement());
  auto* item = dynamic_cast<__NCNoInciOther*>(work.get());
  if (!item) return;
  work->SetCustomTag(collection.GetCustomTag());
  item->Load(0);  // no record: the identifiers stand before the first one
  while (work->LoadNext()) collection.Add(work->CreateClone());
}

#endif  // NOTAVO_SIM_RECORD_WALK_H
