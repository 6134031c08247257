// The records of a simulated document: each record kind (a four-character
// tag) keeps its records by identifier block, in the order the host walks
// them; and, while the host's edits are open, what each one changed, so that
// a cancel can put those records back.
#ifndef NOTAVO_SIMHOST_STORE_H
#define NOTAVO_SIMHOST_STORE_H

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace simhost {

using Bytes = std::vector<uint8_t>;

// The identifier block, compared as unsigned numbers in the order id1, id2,
// id3, spare: the order NX_NextEData walks records of a tag in.
struct Ids {
  uint16_t id1 = 0, id2 = 0, id3 = 0, spare = 0;
  auto operator<=>(const Ids&) const = default;
};
Ids ReadIds(const void* block);
void WriteIds(void* block, const Ids& ids);

// Four characters from the most significant byte down: Tag("SOSS").
constexpr uint32_t Tag(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
         (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}
std::string TagText(uint32_t tag);

class RecordStore {
 public:
  RecordStore() = default;
  // A copy holds the same records and no journal; an assignment while a
  // journal is open is noted in it like any other change.
  RecordStore(const RecordStore& other) : tables_(other.tables_) {}
  RecordStore(RecordStore&& other) noexcept : tables_(std::move(other.tables_)) {}
  RecordStore& operator=(const RecordStore& other);
  RecordStore& operator=(RecordStore&& other);

  void Put(uint32_t tag, const Ids& ids, Bytes bytes);
  const Bytes* Find(uint32_t tag, const Ids& ids) const;
  // The record, to change in place: noted in the journal first, as a change.
  // Reads go through the const Find (std::as_const), which notes nothing.
  Bytes* Find(uint32_t tag, const Ids& ids);
  bool Erase(uint32_t tag, const Ids& ids);
  // The first record of the tag whose identifiers come after `after`.
  std::optional<Ids> Next(uint32_t tag, const Ids& after) const;
  // All identifiers of a tag, ascending.
  std::vector<Ids> AllOf(uint32_t tag) const;
  size_t Count(uint32_t tag) const;
  // The tags that have records, ascending.
  std::vector<uint32_t> Tags() const;
  size_t Size() const;
  void Clear();
  // The same records under the same identifiers, whatever order they were
  // put in (the journals are not compared).
  bool operator==(const RecordStore& other) const;

  // The undo journal: one level per open edit of the document, innermost
  // last. While a level is open the first change of each record notes the
  // record as it was (or that it was not there), and nothing else is kept:
  // an edit costs what it changes, not a copy of the records.
  void OpenLevel();
  // Closes the innermost level. Undone: every record it noted is put back as
  // it was when the level opened. Kept: what it noted passes to the level
  // around it, and is forgotten when there is none.
  void CloseLevel(bool undo);
  size_t Levels() const { return levels_.size(); }
  // Records noted in all open levels: what the journal holds.
  size_t JournalSize() const { return journal_.size(); }

 private:
  // The records of one tag in NX_NextEData order: identifiers packed into
  // one number that sorts the same way, beside the records' bytes. Records
  // of a kind sit next to each other, as a host keeps them.
  struct Table {
    uint32_t tag = 0;
    std::vector<uint64_t> keys;
    std::vector<Bytes> records;
    // Where the last search ended: callers walk a kind of record in order,
    // so the next search starts here.
    mutable size_t hint = 0;
  };
  // The index of the first key not below `key` (keys.size() when none).
  static size_t Locate(const Table& t, uint64_t key);
  static uint64_t Pack(const Ids& ids);
  static Ids Unpack(uint64_t key);
  const Table* FindTable(uint32_t tag) const;
  Table* FindTable(uint32_t tag) {
    return const_cast<Table*>(static_cast<const RecordStore*>(this)->FindTable(tag));
  }

  // A change the journal can undo: a record as it was before (none: it was
  // not there), or every table as it was before the whole store was
  // replaced or cleared.
  struct Noted {
    uint32_t tag = 0;
    uint64_t key = 0;
    std::optional<Bytes> before;
    std::shared_ptr<std::vector<Table>> allBefore;
  };
  struct Level {
    size_t start = 0;                                // its first entry in journal_
    std::set<std::pair<uint32_t, uint64_t>> noted;   // the records it noted
    bool whole = false;                              // it noted the whole store
  };
  // Notes the record before a change, once per level.
  void Note(uint32_t tag, uint64_t key);
  void NoteWhole();
  // Put and Erase without a note, for the journal itself.
  void PutKey(uint32_t tag, uint64_t key, Bytes bytes);
  bool EraseKey(uint32_t tag, uint64_t key);

  std::vector<Table> tables_;
  std::vector<Noted> journal_;
  std::vector<Level> levels_;
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_STORE_H
