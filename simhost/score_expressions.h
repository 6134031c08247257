// The score file's sections for the markings of a score: expression
// categories, text expression definitions with their texts, the expressions
// placed in measures, and articulation definitions.
//
//   "categories": [ {"number": 1, "values": [0, 0, 0, 0, 0, 0]}, ... ]
//       number: 1 to 16383; values (optional): the six values a definition
//       takes over from the category, record offsets 86 to 96.
//   "expressionDefinitions": [ {"number": 1, "text": "^fontTxt(Times,4096)Allegro",
//                               "description": "Allegro", "category": 1,
//                               "rehearsalMarkStyle": 0, "categoryValues": [...]}, ... ]
//       number: 1 to 32767; text: the tagged text, kept in a raw text and a
//       text block of its own; description, category (0 to 16383, a listed
//       category or 0), rehearsalMarkStyle (0 none, 1 to 6) and
//       categoryValues (definition offsets 12, 14, 16, 24, 30, 32) optional.
//   "expressions": [ {"measure": 3, "definition": 1, "staff": 1, "staffList": 0,
//                     "position": 0}, ... ]
//       placed in the measure in the order given (inci 0, 1, ..., at most
//       65536 in a measure); the
//       measure is marked as holding expressions. definition: a listed
//       definition, or "notText": true instead; staff: an instrument of
//       /staves; staffList (optional, 0 to 65535): the staff list whose
//       staves also show it; position (optional): host units from the start
//       of the measure (4096 to a whole note).
//   "articulations": [ {"number": 1, "main": {"character": 46, "font": 0, "size": 24,
//                       "effects": 0}, "flipped": {...}, "flags": 8, "symbolFlags": 0}, ... ]
//       number: 1 to 32767; each symbol field 0 to 255 and optional; flags
//       and symbolFlags 0 to 65535, optional.
#ifndef NOTAVO_SIMHOST_SCORE_EXPRESSIONS_H
#define NOTAVO_SIMHOST_SCORE_EXPRESSIONS_H

#include <nlohmann/json.hpp>
#include <string>

#include "score_fields.h"
#include "simhost.h"

namespace simhost::score_expressions {

// The top-level fields these sections read.
inline constexpr const char* kFields[] = {"categories", "expressionDefinitions", "expressions", "articulations"};

using Fault = score_fields::Fault;

// Reads the sections of `root` into `doc`, whose staff order is set and whose
// measures are 1 to measureCount. Throws Fault.
void Load(const nlohmann::json& root, int measureCount, Document& doc);
// Adds the sections that have content to `root`.
void Write(const Document& doc, nlohmann::ordered_json& root);

// The tagged text of a definition as the host keeps it: the raw text of the
// definition's text block; empty when a record of the three is missing.
std::string DefinitionText(const Document& doc, uint16_t definition);

}  // namespace simhost::score_expressions

#endif  // NOTAVO_SIMHOST_SCORE_EXPRESSIONS_H
