// Reading the fields of a score file's sections: each refusal names the
// place (a JSON pointer) and what is wrong, in the words the loader uses
// everywhere.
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

// The value as the file has it, shortened to 40 characters.
std::string Shown(const nlohmann::json& v);
// An object whose fields are all among `known`.
void CheckFields(const nlohmann::json& v, const std::string& ptr, std::initializer_list<const char*> known);
// The field, which must be there.
const nlohmann::json& Field(const nlohmann::json& v, const std::string& ptr, const char* key);
// A whole number from lo to hi.
int64_t Int(const nlohmann::json& v, const std::string& ptr, int64_t lo, int64_t hi);
// The top-level field `key`, a list.
const nlohmann::json& List(const nlohmann::json& root, const char* key);
// A staff of the score, by instrument number.
int16_t Staff(const nlohmann::json& v, const std::string& ptr, const Document& doc);

}  // namespace simhost::score_fields

#endif  // NOTAVO_SIMHOST_SCORE_FIELDS_H
