// The score file's sections for key signatures and for the time signatures
// of single staves, described in docs/score-format.md ("Key signatures",
// "Time signatures of single staves").
#ifndef NOTAVO_SIMHOST_SCORE_SIGNATURES_H
#define NOTAVO_SIMHOST_SCORE_SIGNATURES_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "score_fields.h"
#include "simhost.h"

namespace simhost::score_signatures {

// The top-level fields these sections read.
inline const std::vector<std::string> kFields = {"keySignatures", "staffTimeSignatures"};

// Reads the sections into the document, whose staff order and measures are
// read. Throws score_fields::Fault.
void Load(const score_fields::Obj& top, score_fields::Loaded& out);
// Adds the sections that have content to `root`.
void Write(const Document& doc, const ScoreInfo& info, nlohmann::ordered_json& root);

// A measure-wide time signature as the measure settings write it, "3/4".
TimeSignature MeasureTime(const nlohmann::json& v, const std::string& ptr);
// The text of a signature the measure settings could hold; nothing for one
// only beats and beat duration can give.
std::optional<std::string> MeasureTimeText(const TimeSignature& t);

// "B flat major" for a key word with at most seven sharps or flats and mode
// 0 or 1; nothing for any other.
std::optional<std::string> KeyName(uint16_t keyWord);
// The key word of a name such as "f sharp minor"; nothing for a text that
// names no key with at most seven sharps or flats.
std::optional<uint16_t> KeyWord(const std::string& name);

}  // namespace simhost::score_signatures

#endif  // NOTAVO_SIMHOST_SCORE_SIGNATURES_H
