// Score files: a document of the simulated host written as JSON, so that a
// person can set up a real-looking score, run a plug-in command on it and
// keep the result. docs/score-format.md describes every field (and every
// rule the loader holds a file to), and docs/score-format.schema.json is its
// JSON Schema. Each section of the file has a Load and a Write beside each
// other: the score's frame (title, measures, page formats, parts, selection,
// systems and pages) in score.cpp, the others each in a score_<topic>.cpp.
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
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "simhost.h"

namespace simhost {

inline constexpr size_t kMaxScoreFileBytes = size_t(16) << 20;
inline constexpr int kMaxScoreNesting = 32;

// What a score file says that the host's records do not hold: the title
// and the staves' abbreviations.
struct ScoreInfo {
  std::string title;
  std::string description;
  std::map<int, std::string> abbreviations;  // instrument -> abbreviation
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
// "hostRecords", so that loading it gives the same records. Pretty-printed,
// or compact JSON when the pretty text would be larger than a score file may
// be (never refused for its size: the limit is held against files read).
// False with a message (and `text` not to be used) when the text would not
// load again.
bool WriteScoreText(const Document& doc, const ScoreInfo& info, std::string& text, std::string& error);
// The same text; on a refusal, the text as far as it could be made.
std::string WriteScoreText(const Document& doc, const ScoreInfo& info);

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
