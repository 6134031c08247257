// Reading the fields of a score file: the one object reader every section
// uses, and the readers of plain values. Each refusal is a Fault that names
// the place (a JSON pointer, keys escaped as JSON pointers escape them) and
// what is wrong, in the words the loader uses everywhere.
#ifndef NOTAVO_SIMHOST_SCORE_FIELDS_H
#define NOTAVO_SIMHOST_SCORE_FIELDS_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "record_kinds.h"
#include "records.h"
#include "score.h"
#include "score_limits.h"
#include "simhost.h"

namespace simhost::score_fields {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Measures, staves, systems, parts and most item numbers are the host's
// 16-bit numbers: 1 to kMaxNumber.
inline constexpr int kMaxNumber = 32767;
// The incis of a measure's or a cell's records are 16-bit identifiers: 0 to
// 65535.
inline constexpr size_t kMaxIncis = 65536;

// A fault in the file: where (a JSON pointer) and what is wrong.
struct Fault {
  std::string place;
  std::string what;
};

// What the sections of a file are read into, and what one section tells
// those read after it.
struct Loaded {
  Document doc;
  ScoreInfo info;
  int count = 0;                           // measures 1 to count
  std::map<int, std::string> pageBreakAt;  // measure -> pointer of its setting
  std::map<int, rec::PageFormat> formats;  // item -> page format
};

// An object of the file as it is read: refuses fields it does not know and
// names the one that is missing.
class Obj {
 public:
  Obj(const nlohmann::json& v, std::string ptr, std::vector<std::string> known);
  Obj(const nlohmann::json& v, std::string ptr, std::initializer_list<const char*> known)
      : Obj(v, std::move(ptr), std::vector<std::string>(known.begin(), known.end())) {}
  bool Has(const char* key) const { return v_.contains(key); }
  // The field, which must be there.
  const nlohmann::json& At(const char* key) const;
  std::string Ptr(const char* key) const;
  const std::string& ptr() const { return ptr_; }
  const std::vector<std::string>& known() const { return known_; }

 private:
  const nlohmann::json& v_;
  std::string ptr_;
  std::vector<std::string> known_;
};

// Each element of a list once, by its key: a key the list holds already is
// refused at `place`, with `said` and where the first one is (said "part 2
// is already at" of the list "/parts": "part 2 is already at /parts/0").
template <class K>
class Once {
 public:
  explicit Once(std::string list) : list_(std::move(list)) {}
  void Add(const K& key, size_t i, const std::string& place, const std::string& said) {
    auto [first, added] = at_.emplace(key, i);
    if (!added) throw Fault{place, said + " " + list_ + "/" + std::to_string(first->second)};
  }
  bool Has(const K& key) const { return at_.count(key) != 0; }

 private:
  std::string list_;
  std::map<K, size_t> at_;
};

// A whole number from lo to hi.
int64_t Int(const nlohmann::json& v, const std::string& ptr, int64_t lo, int64_t hi);
bool Bool(const nlohmann::json& v, const std::string& ptr);
std::string String(const nlohmann::json& v, const std::string& ptr);
// A list; `mayBeEmpty` false refuses an empty one.
const nlohmann::json& Array(const nlohmann::json& v, const std::string& ptr, bool mayBeEmpty = true);
// Calls f(element, i) for each element of the list `key` of `object`, when
// the object has it: each element an object of the fields `known`.
template <class F>
void Each(const Obj& object, const char* key, const std::vector<std::string>& known, F&& f) {
  if (!object.Has(key)) return;
  const nlohmann::json& list = Array(object.At(key), object.Ptr(key));
  for (size_t i = 0; i < list.size(); ++i) f(Obj(list[i], object.Ptr(key) + "/" + std::to_string(i), known), i);
}
// A staff of the score, by instrument number.
int16_t Staff(const nlohmann::json& v, const std::string& ptr, const Document& doc);
// Bytes written as hex digits, two to a byte: exactly `exactly` bytes, or
// (exactly 0) at most `most`.
Bytes Hex(const nlohmann::json& v, const std::string& ptr, size_t exactly, size_t most);
std::string HexText(const uint8_t* p, size_t n);
// The whole-number fields of a kind the score file names in one object: those
// whose score name is "key" (group nullptr) or "group/key", by that key.
std::vector<std::string> NamedFields(const rec::KindDef& kind, const char* group);
// A key of an object of the file in its place among the object's keys
// (Keys): a key of the section's own ("measure"), a score name of the field
// table placed by the section (Named("barline")), or kTableKeys, the table's
// score names the section places nowhere else.
struct Key {
  enum Role : uint8_t { kOwn, kNamed, kOthers };
  Key(const char* own) : name(own) {}
  constexpr Key(const char* name, Role role) : name(name), role(role) {}
  const char* name;
  Role role = kOwn;
};
inline Key Named(const char* name) { return Key(name, Key::kNamed); }
inline constexpr Key kTableKeys{nullptr, Key::kOthers};
// The keys of an object of the file that holds a record of the kind, which
// the loader accepts and the writer writes, in this order: the field table's
// score names for the object (a key of "key" for group nullptr, the group of
// "group/key" as one key; within a group's object, the keys of the group)
// and the section's own, in the order of `order`; the table's names `order`
// does not place go where kTableKeys is, or else at the end. A Named key the
// table does not name, a key of the section's own that it does, and a key
// given twice are faults of the section (std::logic_error).
std::vector<std::string> Keys(const rec::KindDef& kind, const char* group, std::initializer_list<Key> order = {});
// A stored record as the field table reads it: its bytes cut, or filled with
// zeros, to the size of its kind.
Bytes Held(const RecordStore& records, rec::KindTag tag, const Ids& ids);
// A range a section gives a named field in place of its width's.
struct Range {
  const char* key;
  int64_t lo, hi;
};
// Reads the named fields the object holds into the record, in the order of
// the object's fields: each a whole number bounded by its width and sign (or
// by its range among `ranges`), a one-bit part of a flag word true or false.
// The section reads the fields of `byHand` itself.
void ReadNamed(const rec::KindDef& kind, const char* group, const Obj& object, Bytes& record,
               std::initializer_list<Range> ranges = {}, std::initializer_list<const char*> byHand = {});
// The named fields of the record, as an object: a one-bit part of a flag
// word true or false, a field held with a bias wrapped round to its width. A
// field `unless` holds is left out when it has the value given there.
nlohmann::ordered_json WriteNamed(const rec::KindDef& kind, const char* group, const Bytes& record,
                                  const nlohmann::ordered_json& unless = nullptr);
// The named fields of a group whose keys are 0, 1, ...: read from a list of
// exactly that many, written as one.
void ReadNamedList(const rec::KindDef& kind, const char* group, const Obj& object, Bytes& record);
nlohmann::ordered_json WriteNamedList(const rec::KindDef& kind, const char* group, const Bytes& record);
// The object with its fields in the order of `keys`.
nlohmann::ordered_json InOrder(const nlohmann::ordered_json& object, const std::vector<std::string>& keys);

// Whether the text is UTF-8 as JSON writes it.
bool IsUtf8(const std::string& text);
// A record tag of four printable characters.
uint32_t TagOf(const nlohmann::json& v, const std::string& ptr);

}  // namespace simhost::score_fields

#endif  // NOTAVO_SIMHOST_SCORE_FIELDS_H
