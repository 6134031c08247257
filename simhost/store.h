// The records of a simulated document: each record kind (a four-character
// tag) keeps its records by identifier block, in the order the host walks
// them.
#ifndef NOTAVO_SIMHOST_STORE_H
#define NOTAVO_SIMHOST_STORE_H

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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
  void Put(uint32_t tag, const Ids& ids, Bytes bytes);
  const Bytes* Find(uint32_t tag, const Ids& ids) const;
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
  void Clear() { tables_.clear(); }
  // The same records under the same identifiers, whatever order they were
  // put in.
  bool operator==(const RecordStore& other) const;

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

  std::vector<Table> tables_;
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_STORE_H
