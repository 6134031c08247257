/*
 * Builds the default table of versioned record layouts and closes the gap in the incis after a
 * delete. For a tag in the table, a caller goes through the three stored functions: the size check
 * first, then the conversion out of or into the stored bytes. AfterDelete works on the store
 * itself and expects the deleted record to be gone already.
 */
#include "record_rules.h"

#include <algorithm>

#include "simhost.h"
#include "staves.h"

namespace simhost {

namespace {

RecordLayouts MeasureNumberRegionLayouts() {
  RecordLayouts l;
  // Each layout has its own record version; the host knows no other.
  l.sizeFor = [](uint32_t version) -> int32_t {
    if (version == rec::kRegionCurrentVersion) return rec::kRegionCurrentSize;
    if (version == rec::kRegionEarlierVersion) return rec::kRegionEarlierSize;
    return 0;
  };
  l.toLayout = [](const Bytes& stored, uint32_t version) {
    // A version other than the current one is taken as the earlier layout here and in fromLayout,
    // so sizeFor must have ruled out unknown versions first.
    return version == rec::kRegionCurrentVersion ? stored : rec::ToEarlierLayout(stored);
  };
  l.fromLayout = [](const Bytes& stored, const Bytes& written, uint32_t version) {
    return version == rec::kRegionCurrentVersion ? written : rec::FromEarlierLayout(stored, written);
  };
  return l;
}

}  // namespace

RecordRules RecordRules::Default() {
  RecordRules rules;
  rules.layouts[rec::kMeasureNumberRegionTag] = MeasureNumberRegionLayouts();
  return rules;
}

void RecordRules::AfterDelete(RecordStore& store, uint32_t tag, const Ids& deleted) const {
  if (!renumberIncis.count(tag)) return;
  // Collected before anything moves, because the moves change the store. With incis 0, 1, 2, 3 and
  // 1 deleted, 2 becomes 1 and 3 becomes 2. Inci 0xFFFF keeps its place.
  std::vector<Ids> later;
  for (const Ids& ids : store.AllOf(tag)) {
    if (ids.id1 == deleted.id1 && ids.id3 == deleted.id3 && ids.spare == deleted.spare && ids.id2 > deleted.id2 &&
        ids.id2 != 0xFFFF)
      later.push_back(ids);
  }
  // In ascending order: each moves into the place the one before it left.
  for (const Ids& ids : later) {
    // Copied out first, since Erase ends the life of the stored bytes.
    Bytes bytes = *store.Find(tag, ids);
    store.Erase(tag, ids);
    Ids moved = ids;
    --moved.id2;
    store.Put(tag, moved, std::move(bytes));
  }
}

}  // namespace simhost
