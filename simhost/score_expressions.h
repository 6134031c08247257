// The score file's sections for the markings of a score: expression
// categories, text expression definitions with their texts, the expressions
// placed in measures, and articulation definitions. docs/score-format.md
// describes their fields (the rows of "categories", "expressionDefinitions",
// "expressions" and "articulations").
#ifndef NOTAVO_SIMHOST_SCORE_EXPRESSIONS_H
#define NOTAVO_SIMHOST_SCORE_EXPRESSIONS_H

#include <nlohmann/json.hpp>
#include <string>

#include "score_fields.h"
#include "simhost.h"

namespace simhost::score_expressions {

// The top-level fields these sections read.
inline constexpr const char* kFields[] = {"categories", "expressionDefinitions", "expressions", "articulations"};

// Reads the sections of `root` into `doc`, whose staff order is set and whose
// measures are 1 to measureCount. Throws score_fields::Fault.
void Load(const nlohmann::json& root, int measureCount, Document& doc);
// Adds the sections that have content to `root`.
void Write(const Document& doc, nlohmann::ordered_json& root);

// The tagged text of a definition as the host keeps it: the raw text of the
// definition's text block; empty when a record of the three is missing.
std::string DefinitionText(const Document& doc, uint16_t definition);

}  // namespace simhost::score_expressions

#endif  // NOTAVO_SIMHOST_SCORE_EXPRESSIONS_H
