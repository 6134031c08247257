// How the simulated host treats some kinds of record beyond storing their
// bytes: kinds it exchanges in more than one layout, chosen by the version
// argument of each record call, and kinds whose incis it renumbers after a
// delete.
#ifndef NOTAVO_SIMHOST_RECORD_RULES_H
#define NOTAVO_SIMHOST_RECORD_RULES_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace simhost {

using Bytes = std::vector<uint8_t>;
class RecordStore;
struct Ids;

// A kind of record the host keeps in one layout (the stored bytes) and
// exchanges in the layout the version argument of a call names.
struct RecordLayouts {
  // The byte count of the layout a version names; 0 when it names none.
  std::function<int32_t(uint32_t version)> sizeFor;
  // The stored record in the layout of the version.
  std::function<Bytes(const Bytes& stored, uint32_t version)> toLayout;
  // The stored record after `written` (in the layout of the version) was
  // saved over it; `stored` is empty for a record being created.
  std::function<Bytes(const Bytes& stored, const Bytes& written, uint32_t version)> fromLayout;
};

struct RecordRules {
  // Kinds with layouts by version: a call whose version names no layout, or
  // whose size is not the size of that layout, is refused (a size query
  // answers the size of the layout).
  std::map<uint32_t, RecordLayouts> layouts;
  // Kinds whose incis (second identifier) the host keeps without gaps: a
  // delete moves the later incis of the same item down by one, as some hosts
  // do. Other kinds keep their incis where they are.
  std::set<uint32_t> renumberIncis;

  // The host's rules for the records it knows: the measure-number region in
  // its current and its earlier layout.
  static RecordRules Default();

  const RecordLayouts* LayoutsOf(uint32_t tag) const {
    auto it = layouts.find(tag);
    return it == layouts.end() ? nullptr : &it->second;
  }
  // After the record (tag, ids) was deleted: renumbers when the kind asks it.
  void AfterDelete(RecordStore& store, uint32_t tag, const Ids& deleted) const;
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_RECORD_RULES_H
