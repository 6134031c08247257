// Why the indent commands give a staff system the margin it has, in words:
// the commands' test restated from the measures' side, for the indent
// module's own tests. Not part of the module, and not of notavo-sim, which
// reports the facts of the score at each system for any module alike.
#ifndef INDENTSYSTEM_EXPLAIN_H
#define INDENTSYSTEM_EXPLAIN_H

#include <functional>
#include <optional>
#include <string>

namespace indentexplain {

// What the commands' test reads of one measure.
struct MeasureFacts {
  bool finalBarline = false;   // its right barline is a final barline
  bool showsFullNames = false; // it carries the show-full-names setting
};
// The facts of measure N, or none when the score has no such measure.
using MeasureLookup = std::function<std::optional<MeasureFacts>(int measure)>;

struct Explanation {
  std::string text;      // "final barline in measure 48", or "" when the margin is not the command's
  int causeMeasure = 0;  // the measure that made it indented (0: none, or measure 1)
};

// Why a system starting at `firstMeasure` is indented (or not) after the
// command: `fullNamesMode` is the show-full-names command, else the
// final-barline one; `hostHasFullNames` whether the host version has that
// setting at all.
Explanation ExplainMargin(int firstMeasure, bool indented, bool fullNamesMode, bool hostHasFullNames,
                          const MeasureLookup& measure);

}  // namespace indentexplain

#endif  // INDENTSYSTEM_EXPLAIN_H
