// The score file's staves, staff lists and measure-number regions, as the
// host keeps them: a staff record per staff (its full name in a text block
// and raw text, its transposition word), the entries of each staff list, and
// one region record per measure-number region.
//
//   "staves": [ {"instrument": 3, "name": "^font(Arial,4096)Clarinet in B^flat()",
//                "transposition": {"interval": 1, "alteration": 2}}, ... ]
//       "name" is the full name as the host stores it, font tags allowed;
//       "transposition" (optional) is the interval and alteration, each a
//       whole number: kept in the host's narrow form (bit 13 clear; both
//       from -32 to 31) when they fit it, else in its wide form (bit 13 set;
//       interval -128 to 127, alteration -8 to 7). A whole number from 0 to
//       65535 gives the transposition word itself.
//   "staffLists": [ {"list": 1, "kind": "otDC", "staves": [1, 2]}, ... ]
//       optional. "list" 1 to 32767; "kind" the record tag of the kind of
//       list, "otDC" (when absent), "otdc", "otIO" or "otio"; "staves" the
//       instrument numbers in list order, each a staff of the score, once.
//   "measureNumbers": [ {"firstMeasure": 1, "lastMeasure": 8, "startNumber": 1,
//                        "startCharacter": "a", "base": 26, "countFromOne": false,
//                        "doubleUp": false, "noZero": false, "useScoreInfoForParts": false,
//                        "prefix": "Intro ", "suffix": "", "id": 0}, ... ]
//       optional, one region each, numbered from 1 in this order.
//       "firstMeasure" and "lastMeasure" are measure numbers (-32768 to 32767;
//       a region whose last measure comes before its first holds none);
//       "lastMeasure" defaults to the measure before the next region that
//       starts after this one, else to the score's last measure (or the
//       first measure, for a region that starts after it). "id" (default 0)
//       is the region's ID.
//       Defaults: start number 1, start character "0", base 10, count from
//       one, no doubling up, no prefix or suffix. "startCharacter" is one
//       character or a whole number from -32768 to 32767; "base",
//       "startNumber" are whole numbers from -32768 to 32767; "prefix" and
//       "suffix" hold at most 23 bytes and no zero byte. The regions' fonts,
//       enclosures, positions and display settings load as the host's
//       defaults (zero); the writer keeps others in "hostRecords".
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

// A fault in a section: where (a JSON pointer) and what is wrong.
using Fault = score_fields::Fault;

// Puts a staff record for every staff of the "staves" section (which the
// loader has read already: its instruments and names are known to be
// well-formed) and the records of the other sections into the document.
// `measureCount` is the score's last measure. Throws Fault.
void Load(const nlohmann::json& root, int measureCount, Document& doc);
// Adds the sections to a score being written: each staff's name and
// transposition as the host holds them, the staff lists, the regions.
void Write(const Document& doc, nlohmann::ordered_json& root);

}  // namespace simhost::score_staves

#endif  // NOTAVO_SIMHOST_SCORE_STAVES_H
