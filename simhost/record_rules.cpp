#include "record_rules.h"

#include <algorithm>
#include <utility>

#include "simhost.h"
#include "record_kinds.h"
#include "records.h"

namespace simhost {

namespace {

// The values of the fields both layouts name alike; a flag word with named
// bits goes by those bits, which may sit elsewhere in the other layout.
void CopyByName(const Bytes& from, const rec::KindDef& fromKind, Bytes& to, const rec::KindDef& toKind) {
  for (const rec::FieldDef& f : fromKind.fields) {
    const rec::FieldDef* t = toKind.Field(f.name);
    if (!t || !f.shown || t->type != f.type || t->width != f.width) continue;
    if (f.type == rec::FieldType::kInt)
      rec::WriteField(to, *t, *rec::ReadField(from, f));
    else
      std::copy_n(from.begin() + f.offset, f.width, to.begin() + t->offset);
  }
}

}  // namespace

bool HasLayouts(uint32_t tag) {
  // The tags the table lists more than once, found once: every record call asks.
  static const std::set<uint32_t> tags = [] {
    std::set<uint32_t> seen, several;
    for (const rec::KindDef& k : rec::AllKinds())
      if (!seen.insert(k.tag).second) several.insert(k.tag);
    return several;
  }();
  return tags.count(tag) != 0;
}

const rec::KindDef* LayoutOf(uint32_t tag, uint32_t version) {
  const rec::KindDef* k = rec::FindKind(tag, version);
  return k && k->version == version ? k : nullptr;
}

Bytes ToLayout(const Bytes& stored, const rec::KindDef& to) {
  const rec::KindDef& kept = rec::KeptLayout(to);
  if (&kept == &to) return stored;
  Bytes out(static_cast<size_t>(to.size), 0);
  CopyByName(rec::Sized(stored, static_cast<size_t>(kept.size)), kept, out, to);
  return out;
}

Bytes FromLayout(const Bytes& stored, const Bytes& written, const rec::KindDef& from) {
  const rec::KindDef& kept = rec::KeptLayout(from);
  if (&kept == &from) return written;
  Bytes out = rec::Sized(stored, static_cast<size_t>(kept.size));
  CopyByName(rec::Sized(written, static_cast<size_t>(from.size)), from, out, kept);
  return out;
}

void RecordRules::AfterDelete(RecordStore& store, uint32_t tag, const Ids& deleted) const {
  if (!renumberIncis.count(tag)) return;
  std::vector<Ids> later;
  for (const Ids& ids : store.AllOf(tag)) {
    if (ids.id1 == deleted.id1 && ids.id3 == deleted.id3 && ids.spare == deleted.spare && ids.id2 > deleted.id2 &&
        ids.id2 != 0xFFFF)
      later.push_back(ids);
  }
  // In ascending order: each moves into the place the one before it left.
  for (const Ids& ids : later) {
    Bytes bytes = *std::as_const(store).Find(tag, ids);
    store.Erase(tag, ids);
    Ids moved = ids;
    --moved.id2;
    store.Put(tag, moved, std::move(bytes));
  }
}

}  // namespace simhost
