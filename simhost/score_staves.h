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
#include <vector>

#include "score_fields.h"
#include "simhost.h"

namespace simhost::score_staves {

// The staves: read first, as every later section may name a staff. A staff
// record each, in the document's staff order. Throws score_fields::Fault.
inline const std::vector<std::string> kStaffFields = {"staves"};
void LoadStaves(const score_fields::Obj& top, score_fields::Loaded& out);
// Each staff's name and transposition as the host holds them.
void WriteStaves(const Document& doc, const ScoreInfo& info, nlohmann::ordered_json& root);

// The staff lists and measure-number regions, read once the measures are.
inline const std::vector<std::string> kFields = {"staffLists", "measureNumbers"};
void Load(const score_fields::Obj& top, score_fields::Loaded& out);
void Write(const Document& doc, const ScoreInfo& info, nlohmann::ordered_json& root);

}  // namespace simhost::score_staves

#endif  // NOTAVO_SIMHOST_SCORE_STAVES_H
