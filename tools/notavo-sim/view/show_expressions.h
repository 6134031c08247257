// What `notavo-sim show` reads of a score's markings, through the
// framework's classes as a plug-in reads them: for each measure, its
// expressions (the text without tags, the staff or staff list, the position
// in beats) and its rehearsal marks.
#ifndef NOTAVO_SIM_SHOW_EXPRESSIONS_H
#define NOTAVO_SIM_SHOW_EXPRESSIONS_H

#include <map>
#include <string>
#include <vector>

// The markings of the measures, read once for the whole score.
struct ExpressionView {
  // Measure -> its expressions and its rehearsal marks, each as shown.
  std::map<int, std::vector<std::string>> expressions;
  std::map<int, std::vector<std::string>> rehearsalMarks;
  int expressionCount = 0;
  int rehearsalMarkCount = 0;
};

// Reads the expressions of measures 1 to measureCount, in measure and inci
// order. A rehearsal mark is numbered by its place among the score's marks
// (the first is 1), except in style 6, which shows the displayed number of
// its own measure.
void ReadExpressions(ExpressionView& view, int measureCount);

// The texts of a measure, joined by "; "; "-" when it has none.
std::string ExpressionsText(const ExpressionView& view, int measure);
std::string RehearsalMarksText(const ExpressionView& view, int measure);

#endif  // NOTAVO_SIM_SHOW_EXPRESSIONS_H
