// The names of a score file's fields as code outside the score sections
// writes and reads them (the MusicXML importer builds a score document by
// them, the MusicXML writer compares two documents by them), each once. A
// field the field table names (record_kinds.h) is given here under that
// same score name, a section's own key under the section's name for it
// (score_sections.h, score.cpp); the tests load a document made of every
// name here, so a name the loader does not accept fails a test, not a file.
#ifndef NOTAVO_SIMHOST_SCORE_NAMES_H
#define NOTAVO_SIMHOST_SCORE_NAMES_H

namespace simhost::score_names {

// X(constant, "name"), grouped by the object of the file that holds it.
#define NTV_SCORE_NAMES(X)                                                                              \
  /* the top level */                                                                                   \
  X(kTitle, "title")                                                                                    \
  X(kStaves, "staves")                                                                                  \
  X(kMeasures, "measures")                                                                              \
  X(kEntries, "entries")                                                                                \
  X(kStaffTimeSignatures, "staffTimeSignatures")                                                        \
  X(kSystems, "systems")                                                                                \
  X(kPages, "pages")                                                                                    \
  X(kPageFormat, "pageFormat")                                                                          \
  X(kMeasureNumbers, "measureNumbers")                                                                  \
  X(kKeySignatures, "keySignatures")                                                                    \
  X(kExpressionDefinitions, "expressionDefinitions")                                                    \
  X(kExpressions, "expressions")                                                                        \
  /* measures, and the settings of a measure */                                                         \
  X(kCount, "count")                                                                                    \
  X(kSettings, "settings")                                                                              \
  X(kMeasure, "measure")                                                                                \
  X(kBarline, "barline")                                                                                \
  X(kTimeSignature, "timeSignature")                                                                    \
  X(kPageBreak, "pageBreak")                                                                            \
  /* a staff and its transposition */                                                                   \
  X(kInstrument, "instrument")                                                                          \
  X(kName, "name")                                                                                      \
  X(kAbbreviation, "abbreviation")                                                                      \
  X(kTransposition, "transposition")                                                                    \
  X(kInterval, "interval")                                                                              \
  X(kAlteration, "alteration")                                                                          \
  /* an entry, and a staff's own time signature */                                                      \
  X(kStaff, "staff")                                                                                    \
  X(kLayer, "layer")                                                                                    \
  X(kDuration, "duration")                                                                              \
  X(kBeats, "beats")                                                                                    \
  X(kBeatDuration, "beatDuration")                                                                      \
  /* staff systems, pages and the page format */                                                        \
  X(kMeasuresPerSystem, "measuresPerSystem")                                                            \
  X(kFirstMeasure, "firstMeasure")                                                                      \
  X(kLeftMargin, "leftMargin")                                                                          \
  X(kFirstSystem, "firstSystem")                                                                        \
  X(kScore, "score")                                                                                    \
  X(kFirstSystemLeftMargin, "firstSystemLeftMargin")                                                    \
  X(kOtherSystemsLeftMargin, "otherSystemsLeftMargin")                                                  \
  /* a measure-number region */                                                                         \
  X(kLastMeasure, "lastMeasure")                                                                        \
  X(kStartNumber, "startNumber")                                                                        \
  X(kPrefix, "prefix")                                                                                  \
  X(kSuffix, "suffix")                                                                                  \
  /* a key signature */                                                                                 \
  X(kKeyWord, "keyWord")                                                                                \
  X(kKey, "key")                                                                                        \
  /* an expression definition and an expression */                                                      \
  X(kNumber, "number")                                                                                  \
  X(kText, "text")                                                                                      \
  X(kRehearsalMarkStyle, "rehearsalMarkStyle")                                                          \
  X(kDefinition, "definition")                                                                          \
  X(kPosition, "position")                                                                              \
  X(kStaffList, "staffList")                                                                            \
  X(kNotText, "notText")

#define NTV_SCORE_NAME_CONSTANT(constant, name) inline constexpr const char* constant = name;
NTV_SCORE_NAMES(NTV_SCORE_NAME_CONSTANT)
#undef NTV_SCORE_NAME_CONSTANT

// Every name above, in its order.
#define NTV_SCORE_NAME_TEXT(constant, name) name,
inline constexpr const char* kAll[] = {NTV_SCORE_NAMES(NTV_SCORE_NAME_TEXT)};
#undef NTV_SCORE_NAME_TEXT

}  // namespace simhost::score_names

#endif  // NOTAVO_SIMHOST_SCORE_NAMES_H
