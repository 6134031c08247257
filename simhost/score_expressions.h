// The score file's sections for the markings of a score: expression
// categories, text expression definitions with their texts, the expressions
// placed in measures, and articulation definitions. docs/score-format.md
// describes their fields (the rows of "categories", "expressionDefinitions",
// "expressions" and "articulations").
#ifndef NOTAVO_SIMHOST_SCORE_EXPRESSIONS_H
#define NOTAVO_SIMHOST_SCORE_EXPRESSIONS_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "score_fields.h"
#include "simhost.h"

namespace simhost::score_expressions {

// The top-level fields these sections read.
inline const std::vector<std::string> kFields = {"categories", "expressionDefinitions", "expressions", "articulations"};

// Reads the sections into the document, whose staff order and measures are
// read. Throws score_fields::Fault.
void Load(const score_fields::Obj& top, score_fields::Loaded& out);
// Adds the sections that have content to `root`.
void Write(const Document& doc, const ScoreInfo& info, nlohmann::ordered_json& root);

// The tagged text of a definition as the host keeps it: the raw text of the
// definition's text block; empty when a record of the three is missing.
std::string DefinitionText(const Document& doc, uint16_t definition);

}  // namespace simhost::score_expressions

#endif  // NOTAVO_SIMHOST_SCORE_EXPRESSIONS_H
