// The score file's staves, staff lists and measure-number regions, as the
// host keeps them: a staff record per staff (its full name in a text block
// and raw text, its transposition word), the entries of each staff list, and
// one region record per measure-number region. docs/score-format.md
// describes the fields ("Transposition", "Staff lists", "Measure-number
// regions").
#ifndef NOTAVO_SIMHOST_SCORE_STAVES_H
#define NOTAVO_SIMHOST_SCORE_STAVES_H

#include <nlohmann/json.hpp>
#include <string>

#include "score_fields.h"
#include "simhost.h"

namespace simhost::score_staves {

// The top-level fields of the sections read here ("staves" itself is read
// by the loader, which keeps the staff order).
inline constexpr const char* kFields[] = {"staffLists", "measureNumbers"};
// The fields of a staff beyond those the loader reads.
inline constexpr const char* kStaffFields[] = {"transposition"};

// Puts a staff record for every staff of the "staves" section (which the
// loader has read already: its instruments and names are known to be
// well-formed) and the records of the other sections into the document.
// `measureCount` is the score's last measure. Throws score_fields::Fault.
void Load(const nlohmann::json& root, int measureCount, Document& doc);
// Adds the sections to a score being written: each staff's name and
// transposition as the host holds them, the staff lists, the regions.
void Write(const Document& doc, nlohmann::ordered_json& root);

}  // namespace simhost::score_staves

#endif  // NOTAVO_SIMHOST_SCORE_STAVES_H
