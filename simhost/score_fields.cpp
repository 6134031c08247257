/*
 * Holds the shared tools with which the sections of a score file check JSON values and move them
 * to and from record bytes. Obj guards an object's field names, and Int, Bool, Hex and the like
 * check one value each, throwing a Fault with the JSON pointer of the place. The rest is driven by
 * a kind's field table, whose score names such as "group/key" say where a field stands in the
 * file. ReadNamed and WriteNamed go through that table in opposite directions, and Keys builds
 * from it the lists of field names that Obj accepts and InOrder sorts by.
 */
#include "score_fields.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "records.h"
#include "score_limits.h"

namespace simhost::score_fields {

namespace {
// A key as a JSON pointer writes it: "~" as "~0", "/" as "~1".
std::string Escape(const std::string& key) {
  // Going character by character escapes a key once: "a/b~c" becomes "a~1b~0c", and the new "~"
  // signs are not escaped again.
  std::string out;
  for (char c : key) out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  return out;
}
}  // namespace

// Unknown fields are refused on construction, before any value is read, so a misspelt optional
// field cannot pass for one left out. The message lists the fields that are allowed. The root has
// an empty pointer, shown as "/".
Obj::Obj(const json& v, std::string ptr, std::vector<std::string> known)
    : v_(v), ptr_(std::move(ptr)), known_(std::move(known)) {
  if (!v_.is_object()) throw Fault{ptr_.empty() ? "/" : ptr_, "must be an object {...}, not " + Shown(v_)};
  for (auto it = v_.begin(); it != v_.end(); ++it) {
    if (std::find(known_.begin(), known_.end(), it.key()) != known_.end()) continue;
    std::string names;
    for (const std::string& k : known_) names += (names.empty() ? "\"" : ", \"") + k + "\"";
    throw Fault{ptr_ + "/" + Escape(it.key()), "unknown field \"" + it.key() + "\" (the fields here are " + names + ")"};
  }
}

// Doubles as the test for a required field: callers may ignore the result and rely on the throw. A
// field whose value is null counts as present.
const json& Obj::At(const char* key) const {
  if (!v_.contains(key)) throw Fault{ptr_.empty() ? "/" : ptr_, "the field \"" + std::string(key) + "\" is missing"};
  return v_.at(key);
}

// Does not look whether the field exists, so it can also name the place of one that is missing.
std::string Obj::Ptr(const char* key) const { return ptr_ + "/" + Escape(key); }

// Accepts lo and hi themselves. A number written with a fraction, even 3.0, is refused, because
// the JSON library keeps it as floating point. Very large unsigned numbers are sorted out before
// the conversion to int64_t, where 18446744073709551615 would become -1 and could fall inside the
// range.
int64_t Int(const json& v, const std::string& ptr, int64_t lo, int64_t hi) {
  std::string range = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  if (!v.is_number_integer()) throw Fault{ptr, "must be " + range + ", not " + Shown(v)};
  // Past the signed range only as an unsigned number, which is above hi.
  bool inside = v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)
                    ? false
                    : v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
  if (!inside) throw Fault{ptr, "must be " + range + ", not " + Shown(v)};
  return v.get<int64_t>();
}

// There is no conversion from numbers: 0 and 1 are refused.
bool Bool(const json& v, const std::string& ptr) {
  if (!v.is_boolean()) throw Fault{ptr, "must be true or false, not " + Shown(v)};
  return v.get<bool>();
}

std::string String(const json& v, const std::string& ptr) {
  if (!v.is_string()) throw Fault{ptr, "must be a text in double quotes, not " + Shown(v)};
  return v.get<std::string>();
}

// Hands back the same value that came in, so the result lives no longer than the caller's `v`.
const json& Array(const json& v, const std::string& ptr, bool mayBeEmpty) {
  if (!v.is_array()) throw Fault{ptr, "must be a list [...], not " + Shown(v)};
  if (!mayBeEmpty && v.empty()) throw Fault{ptr, "must not be empty"};
  return v;
}

// The upper limit of 32767 makes the cast to int16_t lossless. The staff order must be loaded
// before the first call.
int16_t Staff(const json& v, const std::string& ptr, const Document& doc) {
  int16_t staff = static_cast<int16_t>(Int(v, ptr, 1, 32767));
  if (std::find(doc.staffOrder.begin(), doc.staffOrder.end(), staff) == doc.staffOrder.end())
    throw Fault{ptr, "there is no staff with instrument " + std::to_string(staff) + " in /staves"};
  return staff;
}

// With `exactly` above 0 the text must have just that many bytes and `most` plays no part; with 0
// any length up to `most` will do, an empty text included. Upper and lower case both count, so
// "0aFF" gives the bytes 10 and 255.
Bytes Hex(const json& v, const std::string& ptr, size_t exactly, size_t most) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string what = exactly ? std::to_string(exactly * 2) + " hex digits" : "hex digits, two to a byte";
  if (!v.is_string()) throw Fault{ptr, "must be a text of " + what + ", not " + Shown(v)};
  const std::string& s = v.get_ref<const std::string&>();
  // An odd number of digits is refused, as the last one would be half a byte.
  bool ok = s.size() % 2 == 0 && (exactly ? s.size() == exactly * 2 : s.size() <= most * 2) &&
            std::all_of(s.begin(), s.end(), [&](char c) { return digit(c) >= 0; });
  if (!ok) throw Fault{ptr, "must be a text of " + what + (exactly ? "" : " (at most " + std::to_string(most) +
                                                                       " bytes)") + ", not " + Shown(v)};
  Bytes b(s.size() / 2);
  // The first digit of a pair is the high half: "3c" is 3 * 16 + 12 = 60.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(digit(s[2 * i]) * 16 + digit(s[2 * i + 1]));
  return b;
}

// Hex reads this text back to the same bytes; 60 is written "3c", with the leading zero kept for
// bytes below 16.
std::string HexText(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 0xF];
  }
  return s;
}

namespace {
// The key of a field in the group's object; nullptr when it is in none or
// in another group, or is no whole number.
const char* KeyIn(const rec::FieldDef& f, const char* group) {
  // Fields of other types have no key here, so ReadNamed and WriteNamed pass over them and the
  // sections handle them by hand.
  if (!f.scoreName || f.type != rec::FieldType::kInt) return nullptr;
  const char* slash = std::strchr(f.scoreName, '/');
  if (!group) return slash ? nullptr : f.scoreName;
  size_t n = std::strlen(group);
  // Comparing the length up to the slash as well keeps the group "main" from matching "mainly/x".
  // The result points into the table's own name, so nothing is copied.
  return slash && size_t(slash - f.scoreName) == n && std::strncmp(f.scoreName, group, n) == 0 ? slash + 1 : nullptr;
}
}  // namespace

// The keys come in the order of the table, and ReadNamedList also uses their number as the length
// of a list.
std::vector<std::string> NamedFields(const rec::KindDef& kind, const char* group) {
  std::vector<std::string> keys;
  for (const rec::FieldDef& f : kind.fields)
    if (const char* key = KeyIn(f, group)) keys.push_back(key);
  return keys;
}

namespace {
// The key of the object of `group` (nullptr: the record's own object) that
// the score name is, or is the group of; nullptr when it is in none.
std::optional<std::string> ObjectKey(const char* scoreName, const char* group) {
  // Unlike KeyIn, this also takes the name of a group for a key: without a group, "values/0" gives
  // "values", the field under which the whole group stands in the file.
  std::string name = scoreName;
  if (group) {
    const std::string prefix = std::string(group) + "/";
    if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    name = name.substr(prefix.size());
  }
  return name.substr(0, name.find('/'));
}
}  // namespace

// Merges the table's keys with those of the section in the order wanted, and holds the two against
// each other so that neither can change unnoticed.
std::vector<std::string> Keys(const rec::KindDef& kind, const char* group, std::initializer_list<Key> order) {
  std::vector<std::string> table;
  for (const rec::FieldDef& f : kind.fields) {
    std::optional<std::string> key = f.scoreName ? ObjectKey(f.scoreName, group) : std::nullopt;
    // The fields of one group share a key, so "values/0" and "values/1" add "values" once.
    if (key && std::find(table.begin(), table.end(), *key) == table.end()) table.push_back(*key);
  }
  // A mismatch is a mistake in the program, not in a score file, hence a logic_error and no Fault.
  auto fault = [&](const std::string& what) {
    throw std::logic_error("the keys of a " + std::string(kind.name) + (group ? " (" + std::string(group) + ")" : "") +
                           ": " + what);
  };
  auto inTable = [&](const std::string& key) { return std::find(table.begin(), table.end(), key) != table.end(); };
  std::vector<std::string> keys;
  auto add = [&](const std::string& key) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) fault("\"" + key + "\" is given twice");
    keys.push_back(key);
  };
  bool othersPlaced = false;
  std::vector<std::string> others;
  // Collected before the order is walked, so a key named after kTableKeys is kept for its own
  // place and not put in with the rest.
  for (const std::string& key : table)
    if (std::none_of(order.begin(), order.end(), [&](const Key& k) { return k.role == Key::kNamed && key == k.name; }))
      others.push_back(key);
  for (const Key& k : order) {
    if (k.role == Key::kOthers) {
      for (const std::string& key : others) add(key);
      othersPlaced = true;
    } else if (k.role == Key::kNamed && !inTable(k.name)) {
      fault("the field table names no \"" + std::string(k.name) + "\"");
    } else if (k.role == Key::kOwn && inTable(k.name)) {
      fault("\"" + std::string(k.name) + "\" is a score name of the field table, not the section's own");
    } else {
      add(k.name);
    }
  }
  // Without kTableKeys in `order` the remaining keys go to the end; with an empty order the result
  // is simply the table's own order.
  if (!othersPlaced)
    for (const std::string& key : others) add(key);
  return keys;
}

// The record must exist, since the result of Find is used untested; callers pass identifiers they
// got from AllOf or a similar listing of the same store.
Bytes Held(const RecordStore& records, rec::KindTag tag, const Ids& ids) {
  return rec::Sized(*records.Find(tag.tag(), ids), static_cast<size_t>(rec::KindOf(tag).size));
}

namespace {
// The field of the group's object named `key`; nullptr when the table names none.
const rec::FieldDef* FieldNamed(const rec::KindDef& kind, const char* group, const std::string& key) {
  for (const rec::FieldDef& f : kind.fields)
    if (const char* k = KeyIn(f, group); k && key == k) return &f;
  return nullptr;
}

// A mask of one bit is read and written as true or false. A mask of 0 means the whole field, which
// is a number even if it is one byte wide.
bool IsFlag(const rec::FieldDef& f) { return std::popcount(f.mask) == 1; }

// The whole numbers the field holds: [lo, hi] by its width (or its bits) and sign.
std::pair<int64_t, int64_t> Bounds(const rec::FieldDef& f) {
  const int bits = f.mask ? std::popcount(f.mask) : 8 * f.width;
  if (!f.isSigned) return {0, (int64_t{1} << bits) - 1};
  return {-(int64_t{1} << (bits - 1)), (int64_t{1} << (bits - 1)) - 1};
}

// A range from the caller replaces the field's own bounds and is not held against them, so it must
// fit the field. For a flag it has no effect.
void ReadOne(const rec::FieldDef& f, const json& v, const std::string& ptr, Bytes& record, const Range* range) {
  if (IsFlag(f)) return rec::WriteField(record, f, Bool(v, ptr));
  const auto [lo, hi] = range ? std::pair(range->lo, range->hi) : Bounds(f);
  rec::WriteField(record, f, Int(v, ptr, lo, hi));
}
}  // namespace

// Goes by the fields the object may have, not by those it has, and skips a key that is absent,
// left to the caller in `byHand`, or unknown to the table. The bytes of skipped fields stay as
// they were, so `record` must come in with its defaults.
void ReadNamed(const rec::KindDef& kind, const char* group, const Obj& object, Bytes& record,
               std::initializer_list<Range> ranges, std::initializer_list<const char*> byHand) {
  for (const std::string& key : object.known()) {
    const rec::FieldDef* f = FieldNamed(kind, group, key);
    if (!f || !object.Has(key.c_str()) ||
        std::any_of(byHand.begin(), byHand.end(), [&](const char* k) { return key == k; }))
      continue;
    const Range* range = std::find_if(ranges.begin(), ranges.end(), [&](const Range& r) { return key == r.key; });
    ReadOne(*f, object.At(key.c_str()), object.Ptr(key.c_str()), record, range == ranges.end() ? nullptr : range);
  }
}

nlohmann::ordered_json WriteNamed(const rec::KindDef& kind, const char* group, const Bytes& record,
                                  const nlohmann::ordered_json& unless) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const rec::FieldDef& f : kind.fields) {
    const char* key = KeyIn(f, group);
    // A field for which ReadField has no value is left out instead of being written as 0.
    std::optional<int64_t> v = key ? rec::ReadField(record, f) : std::nullopt;
    if (!v) continue;
    // A field the record holds with a bias, wrapped round to its width.
    const auto [lo, hi] = Bounds(f);
    // One turn of the range is enough: in an unsigned field of two bytes, -1 becomes 65535 and
    // 65536 becomes 0. Without it the file would hold a number that ReadNamed refuses.
    const int64_t n = *v < lo ? *v + (hi - lo + 1) : *v > hi ? *v - (hi - lo + 1) : *v;
    nlohmann::ordered_json value = IsFlag(f) ? nlohmann::ordered_json(n != 0) : nlohmann::ordered_json(n);
    // `unless` maps keys to the values not worth writing; a field is dropped when its value equals
    // the one given there.
    if (!unless.is_object() || !unless.contains(key) || unless.at(key) != value) o[key] = value;
  }
  return o;
}

// The list is given whole or not at all, because a position is the field's name: the third value
// goes to "group/2". The fields of the group must therefore be numbered from 0 without gaps, or
// FieldNamed would find none to use.
void ReadNamedList(const rec::KindDef& kind, const char* group, const Obj& object, Bytes& record) {
  if (!object.Has(group)) return;
  const json& v = object.At(group);
  const size_t n = NamedFields(kind, group).size();
  if (!v.is_array() || v.size() != n)
    throw Fault{object.Ptr(group), "must be a list of " + std::to_string(n) + " whole numbers, not " + Shown(v)};
  for (size_t k = 0; k < n; ++k)
    ReadOne(*FieldNamed(kind, group, std::to_string(k)), v[k], object.Ptr(group) + "/" + std::to_string(k), record,
            nullptr);
}

// The values stand in the order of the table, while ReadNamedList goes by number, so the table has
// to list the group as 0, 1, 2 and so on for the two to agree.
nlohmann::ordered_json WriteNamedList(const rec::KindDef& kind, const char* group, const Bytes& record) {
  const nlohmann::ordered_json named = WriteNamed(kind, group, record);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& value : named) list.push_back(value);
  return list;
}

// An ordered_json keeps the order of insertion, so adding the keys in turn sorts them. A key that
// is not in `keys` is dropped, so the list has to be complete.
nlohmann::ordered_json InOrder(const nlohmann::ordered_json& object, const std::vector<std::string>& keys) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const std::string& key : keys)
    if (object.contains(key)) o[key] = object[key];
  return o;
}

// Leaves the check to the JSON library, whose dump throws on a string that is not valid UTF-8.
bool IsUtf8(const std::string& text) {
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// The first character becomes the highest byte, so "dtXY" is 0x64745859. Limiting the characters
// to 32 to 126 means that a tag read here can be written as text again.
uint32_t TagOf(const json& v, const std::string& ptr) {
  const bool ok = v.is_string() && v.get_ref<const std::string&>().size() == 4 &&
                  std::all_of(v.get_ref<const std::string&>().begin(), v.get_ref<const std::string&>().end(),
                              [](char c) { return c >= 32 && c < 127; });
  if (!ok) throw Fault{ptr, "must be a record tag of four characters such as \"dtXY\", not " + Shown(v)};
  const std::string& s = v.get_ref<const std::string&>();
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

}  // namespace simhost::score_fields
