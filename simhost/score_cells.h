// The score file's sections for what belongs to cells: the entries of each
// layer of a staff in a measure, MIDI expressions, and detail records of any
// tag.
//
//   "entries": [ {"staff": 1, "measure": 3, "layer": 1, "duration": 3072}, ... ]
//       staff: an instrument of /staves; layer: 1 to 32 as a person counts
//       them (the host's layer index is one less); duration: 0 to 2147483647
//       host units (4096 to a whole note). One entry per staff, measure and
//       layer.
//   "midiExpressions": [ {"staff": 1, "measure": 3, "position": 1024}, ... ]
//       attached to the cell in the order given (inci 0, 1, ...), at most
//       65536 to a cell; an optional "hostBytes" gives the record's bytes 4
//       to 9 as 12 hex digits.
//   "details": [ {"tag": "dtXY", "ids": [7, 3, 0], "data": "0a0b0c0d"}, ... ]
//       records named by three identifiers (0 to 65535 each), their bytes in
//       hex. The tags given are remembered, and the records of those tags are
//       written back with the score (a record above 65536 bytes in
//       "hostRecords").
//   "hostRecords": [ {"tag": "SOAD", "ids": [1, 0, 0, 0], "data": "2e00..."},
//                    {"tag": "SOMS", "ids": [7, 0, 0, 0], "absent": true}, ... ]
//       the records, whole, that the other sections do not give as the
//       document held them: the writer adds them so that a file never loses
//       a byte. Read last; each replaces the record of its tag (four
//       characters, or a number for a tag that has unprintable ones) and
//       four identifiers, or removes it.
#ifndef NOTAVO_SIMHOST_SCORE_CELLS_H
#define NOTAVO_SIMHOST_SCORE_CELLS_H

#include <nlohmann/json.hpp>
#include <string>

#include "score_fields.h"
#include "simhost.h"

namespace simhost::score_cells {

// The top-level fields these sections read.
inline constexpr const char* kFields[] = {"entries", "midiExpressions", "details"};
// The section that keeps what the others do not say: read after all others.
inline constexpr const char* kHostFields[] = {"hostRecords"};

// A fault in one of the sections: where (a JSON pointer) and what is wrong.
using Fault = score_fields::Fault;

// Reads the sections of `root` into `doc`, whose staff order is set and whose
// measures are 1 to measureCount. Throws Fault.
void Load(const nlohmann::json& root, int measureCount, Document& doc);
// Reads "hostRecords": each record replaces (or, "absent", removes) the
// record of its tag and identifiers. Throws Fault.
void LoadHostRecords(const nlohmann::json& root, int measureCount, Document& doc);
// The "hostRecords" entries that make `given` (the document the other
// sections give) hold exactly the records of `held`; empty when it does.
nlohmann::ordered_json HostRecords(const RecordStore& held, const RecordStore& given);
// Adds the sections that have content to `root`.
void Write(const Document& doc, nlohmann::ordered_json& root);

}  // namespace simhost::score_cells

#endif  // NOTAVO_SIMHOST_SCORE_CELLS_H
