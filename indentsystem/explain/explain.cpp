/*
 * Looks up the one measure the mode depends on and words a reason only when its facts agree with
 * the margin seen.
 */
#include "explain.h"

namespace indentexplain {

Explanation ExplainMargin(int firstMeasure, bool indented, bool fullNamesMode, bool hostHasFullNames,
                          const MeasureLookup& measure) {
  // Measure 1 is indented in either mode, so no lookup is made.
  if (firstMeasure == 1) return {indented ? "first measure" : "", 0};
  if (fullNamesMode) {
    std::optional<MeasureFacts> m = measure(firstMeasure);
    bool shows = hostHasFullNames && m && m->showsFullNames;
    if (indented && shows) return {"full names in measure " + std::to_string(firstMeasure), firstMeasure};
    if (!indented && !shows)
      return {hostHasFullNames ? "no full names in measure " + std::to_string(firstMeasure)
                               : "this host version has no full-names setting",
              0};
  } else if (firstMeasure > 1) {
    // The barline that counts is the preceding measure's: a system starting at 49 is explained by
    // measure 48.
    std::optional<MeasureFacts> m = measure(firstMeasure - 1);
    bool final = m && m->finalBarline;
    if (indented && final) return {"final barline in measure " + std::to_string(firstMeasure - 1), firstMeasure - 1};
    if (!indented && !final) return {"no final barline in measure " + std::to_string(firstMeasure - 1), 0};
  }
  // Margin and facts disagree, or a final-barline start lies below 1.
  return {};
}

}  // namespace indentexplain
