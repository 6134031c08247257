/*
 * Keeps a document's records in one table per tag, as sorted packed keys beside their bytes, and
 * journals changes so that nested edits can be undone. Each public change notes the old state
 * first and then alters the tables; PutKey and EraseKey skip the note, so that an undo can use
 * them without journaling itself. Open levels share one journal, each remembering where its own
 * entries start. Lookups go through Locate, which moves a table's search hint even when the store
 * is const.
 */
#include "store.h"

#include <algorithm>
#include <utility>

#include "le.h"
#include "notavo_abi.h"

namespace simhost {

Ids ReadIds(const void* block) {
  Ids ids;
  // A null block reads as all zeros.
  if (!block) return ids;
  ids.id1 = le::GetU16(block, idblock::kId1);
  ids.id2 = le::GetU16(block, idblock::kId2);
  ids.id3 = le::GetU16(block, idblock::kId3);
  ids.spare = le::GetU16(block, idblock::kSpare);
  return ids;
}

void WriteIds(void* block, const Ids& ids) {
  le::Set16(block, idblock::kId1, ids.id1);
  le::Set16(block, idblock::kId2, ids.id2);
  le::Set16(block, idblock::kId3, ids.id3);
  le::Set16(block, idblock::kSpare, ids.spare);
}

std::string TagText(uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((tag >> shift) & 0xFF);
    // Bytes outside 32 to 126 become '?', so the text always has four printable characters.
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

// ---------------------------------------------------------------------------
// Record store
// ---------------------------------------------------------------------------
uint64_t RecordStore::Pack(const Ids& ids) {
  // With id1 in the top bits, comparing two keys as numbers compares id1 first, then id2, id3 and
  // spare. Ids {1, 2} pack to 0x0001000200000000.
  return (uint64_t(ids.id1) << 48) | (uint64_t(ids.id2) << 32) | (uint64_t(ids.id3) << 16) | uint64_t(ids.spare);
}

Ids RecordStore::Unpack(uint64_t key) {
  return Ids{static_cast<uint16_t>(key >> 48), static_cast<uint16_t>(key >> 32), static_cast<uint16_t>(key >> 16),
             static_cast<uint16_t>(key)};
}

size_t RecordStore::Locate(const Table& t, uint64_t key) {
  const size_t n = t.keys.size();
  size_t lo = 0, hi = n;
  // The hint can lie past the end after an erase, or beyond the key wanted; the search then covers
  // the whole table.
  if (t.hint < n && t.keys[t.hint] <= key) {
    // Gallop forward from the last place: a walk in order finds its next
    // record in a step or two.
    lo = t.hint;
    // With keys 10, 20, 30, 40, 50, hint 1 and key 40, lo moves to 2 and step to 2; keys[4] is not
    // below 40, so the search runs over indexes 2 to 4 and finds 3.
    size_t step = 1;
    while (lo + step < n && t.keys[lo + step] < key) {
      lo += step;
      step *= 2;
    }
    hi = std::min(n, lo + step + 1);
  }
  size_t at = static_cast<size_t>(std::lower_bound(t.keys.begin() + static_cast<std::ptrdiff_t>(lo),
                                                   t.keys.begin() + static_cast<std::ptrdiff_t>(hi), key) -
                                  t.keys.begin());
  if (at < n) t.hint = at;
  return at;
}

const RecordStore::Table* RecordStore::FindTable(uint32_t tag) const {
  for (const Table& t : tables_)
    if (t.tag == tag) return &t;
  return nullptr;
}

RecordStore& RecordStore::operator=(const RecordStore& other) {
  if (this != &other) {
    // The note must copy the tables before they are replaced. The journal and open levels stay
    // this store's own; those of other are not taken over.
    NoteWhole();
    tables_ = other.tables_;
  }
  return *this;
}

RecordStore& RecordStore::operator=(RecordStore&& other) {
  if (this != &other) {
    NoteWhole();
    tables_ = std::move(other.tables_);
  }
  return *this;
}

void RecordStore::Put(uint32_t tag, const Ids& ids, Bytes bytes) {
  const uint64_t key = Pack(ids);
  Note(tag, key);
  PutKey(tag, key, std::move(bytes));
}

// Keys and records change at the same index, which keeps them parallel. Inserting shifts later
// records, so a pointer from Find may not outlive a Put or Erase of the same tag.
void RecordStore::PutKey(uint32_t tag, uint64_t key, Bytes bytes) {
  Table* t = FindTable(tag);
  if (!t) {
    tables_.push_back(Table{tag, {}, {}});
    t = &tables_.back();
  }
  size_t at = Locate(*t, key);
  if (at < t->keys.size() && t->keys[at] == key) {
    t->records[at] = std::move(bytes);
    return;
  }
  t->keys.insert(t->keys.begin() + static_cast<std::ptrdiff_t>(at), key);
  t->records.insert(t->records.begin() + static_cast<std::ptrdiff_t>(at), std::move(bytes));
}

const Bytes* RecordStore::Find(uint32_t tag, const Ids& ids) const {
  const Table* t = FindTable(tag);
  if (!t) return nullptr;
  uint64_t key = Pack(ids);
  size_t at = Locate(*t, key);
  if (at == t->keys.size() || t->keys[at] != key) return nullptr;
  return &t->records[at];
}

Bytes* RecordStore::Find(uint32_t tag, const Ids& ids) {
  // Looks before noting, so a miss adds nothing to the journal.
  if (!std::as_const(*this).Find(tag, ids)) return nullptr;
  Note(tag, Pack(ids));
  return const_cast<Bytes*>(std::as_const(*this).Find(tag, ids));
}

bool RecordStore::Erase(uint32_t tag, const Ids& ids) {
  const uint64_t key = Pack(ids);
  if (!Find(tag, ids)) return false;
  Note(tag, key);
  return EraseKey(tag, key);
}

bool RecordStore::EraseKey(uint32_t tag, uint64_t key) {
  Table* t = FindTable(tag);
  if (!t) return false;
  size_t at = Locate(*t, key);
  if (at == t->keys.size() || t->keys[at] != key) return false;
  // A table stays in place when its last record goes, which is why Tags and operator== must allow
  // for empty ones.
  t->keys.erase(t->keys.begin() + static_cast<std::ptrdiff_t>(at));
  t->records.erase(t->records.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void RecordStore::Clear() {
  NoteWhole();
  tables_.clear();
}

// ---------------------------------------------------------------------------
// Undo journal
// ---------------------------------------------------------------------------
void RecordStore::Note(uint32_t tag, uint64_t key) {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  // A level that holds the whole store as it was needs nothing more.
  if (level.whole || !level.noted.emplace(tag, key).second) return;
  Noted n{tag, key, std::nullopt, nullptr};
  // This call picks the non-const Find, which calls Note again. That inner call returns at once
  // only because the key already went into noted above.
  if (const Bytes* now = Find(tag, Unpack(key))) n.before = *now;
  journal_.push_back(std::move(n));
}

void RecordStore::NoteWhole() {
  if (levels_.empty() || levels_.back().whole) return;
  // Copies every table, unlike a note of one record, and leaves tag and key unused: allBefore
  // marks the entry as a whole store.
  journal_.push_back(Noted{0, 0, std::nullopt, std::make_shared<std::vector<Table>>(tables_)});
  levels_.back().whole = true;
}

void RecordStore::OpenLevel() { levels_.push_back(Level{journal_.size(), {}, false}); }

void RecordStore::CloseLevel(bool undo) {
  if (levels_.empty()) return;
  Level level = std::move(levels_.back());
  // The level is taken off before its fate is decided, so levels_.back() below is the level around
  // it.
  levels_.pop_back();
  if (undo) {
    // Latest first: each record ends as the level's first note of it left
    // it, and a whole store noted puts back everything noted after it.
    while (journal_.size() > level.start) {
      Noted& n = journal_.back();
      if (n.allBefore)
        tables_ = std::move(*n.allBefore);
      else if (n.before)
        PutKey(n.tag, n.key, std::move(*n.before));
      else
        EraseKey(n.tag, n.key);
      journal_.pop_back();
    }
    return;
  }
  // With no level left around it, nothing could undo these entries any more.
  if (levels_.empty()) {
    journal_.clear();
    return;
  }
  // The notes stay where they are, now inside the level around this one: a
  // record they hold needs no note there again.
  Level& outer = levels_.back();
  outer.whole = outer.whole || level.whole;
  // If the outer level noted a record as 1 and the inner one as 2, both entries stay; undoing the
  // outer level puts back 2, then 1, so the oldest state wins.
  outer.noted.merge(level.noted);
}

std::optional<Ids> RecordStore::Next(uint32_t tag, const Ids& after) const {
  const Table* t = FindTable(tag);
  if (!t) return std::nullopt;
  const uint64_t key = Pack(after);
  size_t at = Locate(*t, key);
  // Locate stops at `after` itself when that record exists, so step past it; when it does not, the
  // index is already the next record. `after` may thus name an erased record.
  if (at < t->keys.size() && t->keys[at] == key) ++at;
  if (at >= t->keys.size()) return std::nullopt;
  // The next call of a walk passes this record as `after` and finds it at the hint.
  t->hint = at;
  return Unpack(t->keys[at]);
}

std::vector<Ids> RecordStore::AllOf(uint32_t tag) const {
  std::vector<Ids> out;
  if (const Table* t = FindTable(tag)) {
    out.reserve(t->keys.size());
    for (uint64_t key : t->keys) out.push_back(Unpack(key));
  }
  return out;
}

size_t RecordStore::Count(uint32_t tag) const {
  const Table* t = FindTable(tag);
  return t ? t->keys.size() : 0;
}

std::vector<uint32_t> RecordStore::Tags() const {
  std::vector<uint32_t> tags;
  for (const Table& t : tables_)
    if (!t.keys.empty()) tags.push_back(t.tag);
  // Tables stand in the order their tags were first put, so the list needs sorting.
  std::sort(tags.begin(), tags.end());
  return tags;
}

bool RecordStore::operator==(const RecordStore& other) const {
  if (Tags() != other.Tags()) return false;
  for (const Table& t : tables_) {
    const Table* o = other.FindTable(t.tag);
    // For an empty table o may be null; the test on t.keys comes first to keep it from being read.
    // Equal tag lists ensure o exists otherwise.
    if (!t.keys.empty() && (o->keys != t.keys || o->records != t.records)) return false;
  }
  return true;
}

size_t RecordStore::Size() const {
  size_t n = 0;
  for (const Table& t : tables_) n += t.keys.size();
  return n;
}

}  // namespace simhost
