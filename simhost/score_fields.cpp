/*
 * Checks single JSON values for the section loaders and hands them back as plain types. The caller
 * passes the pointer of the value along, and a refusal is thrown as a Fault carrying that pointer.
 * Nothing here changes the document.
 */
#include "score_fields.h"

#include <algorithm>

#include "score_limits.h"

namespace simhost::score_fields {

using json = nlohmann::json;

std::string Shown(const json& v) { return ShownValue(v); }

// One element of a section: an object whose fields are known.
void CheckFields(const json& v, const std::string& ptr, std::initializer_list<const char*> known) {
  // The object test comes first, as the loop below needs keys. Refusing an unknown field makes a
  // misspelt optional one show up instead of being dropped.
  if (!v.is_object()) throw Fault{ptr, "must be an object {...}, not " + Shown(v)};
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; })) {
      std::string names;
      for (const char* k : known) names += std::string(names.empty() ? "" : ", ") + "\"" + k + "\"";
      throw Fault{ptr + "/" + it.key(), "unknown field \"" + it.key() + "\" (the fields here are " + names + ")"};
    }
  }
}

const json& Field(const json& v, const std::string& ptr, const char* key) {
  if (!v.contains(key)) throw Fault{ptr, "the field \"" + std::string(key) + "\" is missing"};
  return v.at(key);
}

// The bounds are inclusive, and the type is tested before the value: 3.0 is a floating-point
// number in JSON terms and is refused even where 3 would do.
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

const json& List(const json& root, const char* key) {
  // Callers test that the key is there first; for a missing one, at() throws the library's own
  // exception and not a Fault.
  const json& v = root.at(key);
  if (!v.is_array()) throw Fault{std::string("/") + key, "must be a list [...], not " + Shown(v)};
  return v;
}

// A staff of the score, by instrument number.
int16_t Staff(const json& v, const std::string& ptr, const Document& doc) {
  // The range check comes before the cast takes effect, so no larger number can be cut down to an
  // instrument that exists.
  int16_t staff = static_cast<int16_t>(Int(v, ptr, 1, 32767));
  if (std::find(doc.staffOrder.begin(), doc.staffOrder.end(), staff) == doc.staffOrder.end())
    throw Fault{ptr, "there is no staff with instrument " + std::to_string(staff) + " in /staves"};
  return staff;
}

}  // namespace simhost::score_fields
