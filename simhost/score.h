// Score files: a document of the simulated host written as JSON, so that a
// person can set up a real-looking score, run a plug-in command on it and
// keep the result. docs/score-format.md describes every field, and
// docs/score-format.schema.json is its JSON Schema.
//
//   {
//     "title": "Suite in Three Movements",                  optional
//     "description": "...",                                   optional
//     "staves": [ {"instrument": 1, "name": "Flute", "abbreviation": "Fl."}, ... ],
//                                                             also "transposition"; simhost/score_staves.h
//     "measures": {
//       "count": 96,                                          1 to 32767
//       "settings": [                                         optional, one entry per measure
//         {"measure": 32, "barline": "final"},                right barline: "final" or a style 0 to 6
//         {"measure": 33, "showFullNames": true, "timeSignature": "3/4"},
//         {"measure": 65, "pageBreak": true}                  the measure starts a new page
//       ]
//     },
//     "systems": {"measuresPerSystem": 4, "leftMargin": 0},   laid out by the host; leftMargin optional
//        or  [ {"firstMeasure": 1, "leftMargin": 180}, {"firstMeasure": 5}, ... ]
//     "pages": {"systemsPerPage": 4}                          optional (4 when absent)
//        or  [ {"firstSystem": 1}, {"firstSystem": 5}, ... ]
//     "pageFormat": {                                         each optional
//       "score": {"firstSystemLeftMargin": 180, "otherSystemsLeftMargin": 60},   item 0
//       "parts": {"firstSystemLeftMargin": 120, "otherSystemsLeftMargin": 36}    item 1
//     },
//     "parts": [ {"id": 1, "name": "Flute"}, ... ],           linked parts; the score is part 0
//     "currentPart": 0,                                       optional (0 when absent)
//     "selection": {"measures": "5-12", "slots": "1-3"},       optional; slots default to all staves
//     "entries": [...], "midiExpressions": [...], "details": [...]   optional; simhost/score_cells.h
//     "staffLists": [...], "measureNumbers": [...]           optional; simhost/score_staves.h
//     "keySignatures": [...], "staffTimeSignatures": [...]          optional; simhost/score_signatures.h
//     "categories": [...], "expressionDefinitions": [...], "expressions": [...],
//     "articulations": [...]                                  optional; simhost/score_expressions.h
//   }
//
// Explicit systems start at measure 1 and go up; a system stops where the
// next one starts. Systems laid out by the host follow the host's own layout
// (simhost/layout.h), which also lays out pages that are not given. A system
// without a left margin takes the one the host's layout gives it: the
// first-system left margin of the current part's page format for system 1,
// the other-systems left margin for the rest.
//
// The loader is strict: an unknown field, a value of the wrong kind or out of
// range, or a layout that contradicts itself is refused with a message that
// names the file, the place (a JSON pointer such as /measures/settings/2/barline,
// or the line and column of a syntax error) and what is wrong. Nothing of a
// refused file reaches the document.
//
// Limits: a score file holds at most kMaxScoreFileBytes bytes (16 MiB, far
// more than a score of 32767 measures with every setting needs) and nests
// lists and objects at most kMaxScoreNesting deep (the format itself needs
// 5). A larger file, or something that never ends such as a device, is
// refused after that many bytes; a deeper nesting is refused at the line and
// column where it goes too deep, before anything else is read.
#ifndef NOTAVO_SIMHOST_SCORE_H
#define NOTAVO_SIMHOST_SCORE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "simhost.h"

namespace simhost {

inline constexpr size_t kMaxScoreFileBytes = size_t(16) << 20;
inline constexpr int kMaxScoreNesting = 32;

struct StaffInfo {
  int16_t instrument = 0;
  std::string name;
  std::string abbreviation;
};

// What a score file says that the host's records do not hold: the title, the
// staff names and the time signatures as written (the document keeps only
// the measure durations they imply).
struct ScoreInfo {
  std::string title;
  std::string description;
  std::vector<StaffInfo> staves;
  std::map<int16_t, std::string> timeSignatures;  // measure where one starts -> "3/4"
};

// Loads a score file into `doc`, replacing its records, staff order, parts,
// current part, selection, measure durations and layout settings (its id and
// path stay). On failure answers false, leaves `doc` and `info` as they were
// and puts "FILE: PLACE: what is wrong" in `error`.
bool LoadScoreFile(const std::string& path, Document& doc, ScoreInfo& info, std::string& error);
// The same from text; `name` stands for the file in messages.
bool LoadScoreText(const std::string& text, const std::string& name, Document& doc, ScoreInfo& info,
                   std::string& error);
// The same from a score document already read, such as one an importer of
// another format builds; held to every rule of the format.
bool LoadScoreValue(const nlohmann::json& root, const std::string& name, Document& doc, ScoreInfo& info,
                    std::string& error);

// The document in the score format: systems and pages written out one by one
// with their left margins, so that loading the text gives the same layout,
// and every record the other sections do not give byte for byte in
// "hostRecords", so that loading it gives the same records. False with a
// message (and `text` not to be used) when the text would not load again or
// is larger than a score file may be.
bool WriteScoreText(const Document& doc, const ScoreInfo& info, std::string& text, std::string& error);
// The same text; on a refusal, the text as far as it could be made.
std::string WriteScoreText(const Document& doc, const ScoreInfo& info);
// Writes the text with "\n" line ends on every platform, whole or not at
// all; false and a message when the score is refused or the file cannot be
// written (an existing file is then left as it was).
bool WriteScoreFile(const std::string& path, const Document& doc, const ScoreInfo& info, std::string& error);

// "A-B" or "A" with 1 <= A <= B <= 32767: the measures or slots of a
// selection. False for anything else.
bool ParseRange(const std::string& text, int& first, int& last);
// The rule every selection is held to, in a score file and on the command
// line alike: a range as ParseRange reads it that lies inside [lo, hi]
// (`what` is "measures" or "slots"). Answers "" and sets first and last, or
// says what is wrong.
std::string CheckRange(const std::string& text, int lo, int hi, const char* what, int& first, int& last);

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_SCORE_H
