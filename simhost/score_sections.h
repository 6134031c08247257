// The sections of a score file beyond its frame (score.cpp), a topic each in
// a score_<topic>.cpp: the top-level fields a section reads (kFields), its
// Load, which throws score_fields::Fault, and its Write, which adds those of
// its fields that have content. score.cpp lists them in the order they are
// read; docs/score-format.md describes their fields under the names given
// here in quotes.
#ifndef NOTAVO_SIMHOST_SCORE_SECTIONS_H
#define NOTAVO_SIMHOST_SCORE_SECTIONS_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "score_fields.h"
#include "simhost.h"

namespace simhost {

// Staves, read first as every later section may name a staff: a staff
// record each, in the document's staff order, its full name in a text block
// and raw text, its transposition word ("Transposition"). Staff lists and
// measure-number regions, read once the measures are ("Staff lists",
// "Measure-number regions").
namespace score_staves {
inline const std::vector<std::string> kStaffFields = {"staves"};
void LoadStaves(const score_fields::Obj& top, score_fields::Loaded& out);
void WriteStaves(const Document& doc, const ScoreInfo& info, nlohmann::ordered_json& root);

inline const std::vector<std::string> kFields = {"staffLists", "measureNumbers"};
void Load(const score_fields::Obj& top, score_fields::Loaded& out);
void Write(const Document& doc, const ScoreInfo& info, nlohmann::ordered_json& root);
}  // namespace score_staves

// What belongs to cells: the entries of each layer of a staff in a measure,
// MIDI expressions and detail records of any tag ("Entries", "MIDI
// expressions", "Detail records"). And "hostRecords" ("Host records"), read
// after all others: the records, whole, that the other sections do not give
// as the document held them, which the writer adds so that a file never
// loses a byte; each replaces (or, "absent", removes) the record of its tag
// and identifiers.
namespace score_cells {
inline const std::vector<std::string> kFields = {"entries", "midiExpressions", "details"};
void Load(const score_fields::Obj& top, score_fields::Loaded& out);
void Write(const Document& doc, const ScoreInfo& info, nlohmann::ordered_json& root);

inline const std::vector<std::string> kHostFields = {"hostRecords"};
void LoadHostRecords(const score_fields::Obj& top, score_fields::Loaded& out);
// The "hostRecords" entries that make `given` (the document the other
// sections give) hold exactly the records of `held`; empty when it does.
nlohmann::ordered_json HostRecords(const RecordStore& held, const RecordStore& given);
}  // namespace score_cells

// Key signatures, and the time signatures of single staves ("Key
// signatures", "Time signatures of single staves").
namespace score_signatures {
inline const std::vector<std::string> kFields = {"keySignatures", "staffTimeSignatures"};
void Load(const score_fields::Obj& top, score_fields::Loaded& out);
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
}  // namespace score_signatures

// The markings: expression categories, text expression definitions with
// their texts, the expressions placed in measures, and articulation
// definitions ("categories", "expressionDefinitions", "expressions",
// "articulations").
namespace score_expressions {
inline const std::vector<std::string> kFields = {"categories", "expressionDefinitions", "expressions", "articulations"};
void Load(const score_fields::Obj& top, score_fields::Loaded& out);
void Write(const Document& doc, const ScoreInfo& info, nlohmann::ordered_json& root);

// The tagged text of a definition as the host keeps it: the raw text of the
// definition's text block; empty when a record of the three is missing.
std::string DefinitionText(const Document& doc, uint16_t definition);
}  // namespace score_expressions

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_SCORE_SECTIONS_H
