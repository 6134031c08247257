// The score file's sections for key signatures and for the time signatures
// of single staves, described in docs/score-format.md ("Key signatures",
// "Time signatures of single staves").
#ifndef NOTAVO_SIMHOST_SCORE_SIGNATURES_H
#define NOTAVO_SIMHOST_SCORE_SIGNATURES_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "score_fields.h"
#include "simhost.h"

namespace simhost::score_signatures {

// The top-level fields these sections read.
inline constexpr const char* kFields[] = {"keySignatures", "staffTimeSignatures"};

// Reads the sections of `root` into `doc`, whose staff order is set and whose
// measures are 1 to measureCount, and takes the measure-wide time signatures
// of the measure settings (checked before) as signatures. Throws score_fields::Fault.
void Load(const nlohmann::json& root, int measureCount, Document& doc);
// Adds the sections that have content to `root`.
void Write(const Document& doc, nlohmann::ordered_json& root);

// A measure-wide time signature as the measure settings write it, "3/4".
TimeSignature MeasureTime(const nlohmann::json& v, const std::string& ptr);

// "B flat major" for a key word with at most seven sharps or flats and mode
// 0 or 1; nothing for any other.
std::optional<std::string> KeyName(uint16_t keyWord);
// The key word of a name such as "f sharp minor"; nothing for a text that
// names no key with at most seven sharps or flats.
std::optional<uint16_t> KeyWord(const std::string& name);

}  // namespace simhost::score_signatures

#endif  // NOTAVO_SIMHOST_SCORE_SIGNATURES_H
