// How the simulated host treats some kinds of record beyond storing their
// bytes: kinds it exchanges in more than one layout, chosen by the version
// argument of each record call, and kinds whose incis it renumbers after a
// delete.
#ifndef NOTAVO_SIMHOST_RECORD_RULES_H
#define NOTAVO_SIMHOST_RECORD_RULES_H

#include <cstdint>
#include <set>
#include <vector>

namespace simhost {

using Bytes = std::vector<uint8_t>;
class RecordStore;
struct Ids;
namespace rec {
struct KindDef;
}

// A kind the field table lists in more than one layout (record_kinds.h), a
// record version each, is kept in the first of them and exchanged in the
// layout the version argument of a call names. The layouts hold the same
// values under the same field names; a flag word is converted bit by bit,
// through the named bits both layouts have. Any other kind is exchanged as
// it is stored.
bool HasLayouts(uint32_t tag);
// The layout of such a kind that a record version names; nullptr when the
// version names none of its layouts.
const rec::KindDef* LayoutOf(uint32_t tag, uint32_t version);
// A stored record in the layout `to`.
Bytes ToLayout(const Bytes& stored, const rec::KindDef& to);
// The stored record after `written`, in the layout `from`, was saved over it
// (`stored` is empty for a record being created): what the layout does not
// hold stays as it was stored.
Bytes FromLayout(const Bytes& stored, const Bytes& written, const rec::KindDef& from);

struct RecordRules {
  // Kinds whose incis (second identifier) the host keeps without gaps: a
  // delete moves the later incis of the same item down by one, as some hosts
  // do. Other kinds keep their incis where they are.
  std::set<uint32_t> renumberIncis;

  // After the record (tag, ids) was deleted: renumbers when the kind asks it.
  void AfterDelete(RecordStore& store, uint32_t tag, const Ids& deleted) const;
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_RECORD_RULES_H
