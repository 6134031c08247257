// What the score file's sections share to read their fields: the fault they
// throw, the checks of an element's fields, whole numbers in a range, lists,
// staves of the score and bytes written as hex digits.
#ifndef NOTAVO_SIMHOST_SCORE_FIELDS_H
#define NOTAVO_SIMHOST_SCORE_FIELDS_H

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "simhost.h"

namespace simhost::score_fields {

// A fault in a section: where (a JSON pointer) and what is wrong.
struct Fault {
  std::string place;
  std::string what;
};

// The value as the file has it, cut to 40 characters.
std::string Shown(const nlohmann::json& v);
// One element of a section: an object whose fields are all known.
void CheckFields(const nlohmann::json& v, const std::string& ptr, std::initializer_list<const char*> known);
// The field of the element at `ptr`; a fault when it is missing.
const nlohmann::json& Field(const nlohmann::json& v, const std::string& ptr, const char* key);
// A whole number from lo to hi.
int64_t Int(const nlohmann::json& v, const std::string& ptr, int64_t lo, int64_t hi);
// The top-level list `key` of the file.
const nlohmann::json& List(const nlohmann::json& root, const char* key);
// A staff of the score, by instrument number.
int16_t Staff(const nlohmann::json& v, const std::string& ptr, const Document& doc);
// Bytes written as hex digits, two to a byte: exactly `exactly` bytes, or
// (exactly 0) at most `most`.
Bytes Hex(const nlohmann::json& v, const std::string& ptr, size_t exactly, size_t most);
std::string HexText(const uint8_t* p, size_t n);

}  // namespace simhost::score_fields

#endif  // NOTAVO_SIMHOST_SCORE_FIELDS_H
