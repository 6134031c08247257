// The score file's sections for what belongs to cells: the entries of each
// layer of a staff in a measure, MIDI expressions, and detail records of any
// tag; and "hostRecords", the records, whole, that the other sections do not
// give as the document held them, which the writer adds so that a file never
// loses a byte (read last; each replaces or removes one record).
// docs/score-format.md describes the fields ("Entries", "MIDI expressions",
// "Detail records", "Host records").
#ifndef NOTAVO_SIMHOST_SCORE_CELLS_H
#define NOTAVO_SIMHOST_SCORE_CELLS_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "score_fields.h"
#include "simhost.h"

namespace simhost::score_cells {

// The top-level fields these sections read.
inline const std::vector<std::string> kFields = {"entries", "midiExpressions", "details"};
// The section that keeps what the others do not say: read after all others.
inline const std::vector<std::string> kHostFields = {"hostRecords"};

// Reads the sections into the document, whose staff order and measures are
// read. Throws score_fields::Fault.
void Load(const score_fields::Obj& top, score_fields::Loaded& out);
// Reads "hostRecords": each record replaces (or, "absent", removes) the
// record of its tag and identifiers. Throws score_fields::Fault.
void LoadHostRecords(const score_fields::Obj& top, score_fields::Loaded& out);
// The "hostRecords" entries that make `given` (the document the other
// sections give) hold exactly the records of `held`; empty when it does.
nlohmann::ordered_json HostRecords(const RecordStore& held, const RecordStore& given);
// Adds the sections that have content to `root`.
void Write(const Document& doc, const ScoreInfo& info, nlohmann::ordered_json& root);

}  // namespace simhost::score_cells

#endif  // NOTAVO_SIMHOST_SCORE_CELLS_H
