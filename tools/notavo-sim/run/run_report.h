// What `notavo-sim run` shows of a document before and after a command: the
// staff systems as a table, and the pages as a drawing.
#ifndef NOTAVO_SIM_RUN_REPORT_H
#define NOTAVO_SIM_RUN_REPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "score.h"
#include "simhost.h"
#include "trace.h"

// One staff system as the host holds it.
struct SystemView {
  int number = 0;
  int firstMeasure = 0;
  int stopMeasure = 0;
  int leftMargin = 0;
};

// The layout of a document: its staff systems and pages.
struct LayoutView {
  std::vector<SystemView> systems;
  std::vector<int> pageFirstSystems;  // first system of each page, in page order
  int32_t pageHeight = 0;             // of page 1; 0 when there is no page
  const SystemView* System(int number) const;
};
LayoutView ViewLayout(const simhost::Document& doc);

// The margins a command hands out: the page format of the current part.
struct Margins {
  int firstSystem = 0;
  int otherSystems = 0;
};

// One row of the table: a staff system before and after the command, and
// the facts of the score at the system after it, the same for any module:
// "first system of the score", "after a final barline in measure 48",
// "shows full staff names" (its first measure has the setting), "outside
// the selection". They say what a reader checks a margin against, never
// why a module gave it.
struct SystemRow {
  int number = 0;
  std::optional<SystemView> before, after;
  bool firstSystem = false;     // it starts at measure 1
  int finalBarlineMeasure = 0;  // the measure before it, when that ends with a final barline; else 0
  bool showsFullNames = false;
  bool inSelection = true;
  // The measure a fact names, marked in the drawing: the final barline's,
  // else the one that shows full names (0: none).
  int markMeasure = 0;
  std::vector<std::string> facts;  // in the order above
  std::string FactsText() const;   // the facts joined by "; "
  bool Changed() const { return before && after && before->leftMargin != after->leftMargin; }
};

struct Counts {
  int systems = 0, changed = 0, indented = 0, unindented = 0;
};

// Rows for every system that exists before or after, with the facts of
// `after` at each; `selection` is the measures the command was given.
std::vector<SystemRow> CompareLayouts(const simhost::Document& after, const LayoutView& before,
                                      const LayoutView& afterView, std::pair<int, int> selection);
Counts CountChanges(const std::vector<SystemRow>& rows, std::optional<Margins> margins);

// The records a command created, changed and deleted, counted by change and
// kind ("Zz01 record" for a kind the host does not know), in the order first
// met.
struct KindCount {
  std::string change;  // "created", "changed", "deleted"
  std::string kind;
  size_t records = 0;
};
std::vector<KindCount> CountByKind(const std::vector<RecordChange>& changes);

// The same in words: "changed 3 staff systems, created 1 Zz01 record"; ""
// for none.
std::string SummariseChanges(const std::vector<RecordChange>& changes);

std::string FormatTable(const std::vector<SystemRow>& rows, bool changedOnly);
std::string FormatSummary(const Counts& counts);

// The pages before and after side by side, in plain SVG: each page as a sheet,
// each staff system as a bar that starts at its left margin.
struct DrawingInfo {
  std::string title;    // the score's title
  std::string command;  // the command's name
  int staves = 0;
  std::optional<Margins> margins;
  std::string selection;    // "measures 1-144, slots 1-4 (the whole document)"
  std::string currentPart;  // "0 (the score)"
  std::vector<SystemRow> rows;
  int firstPage = 1, lastPage = 0;  // pages drawn (lastPage 0: up to kMaxPagesDrawn)
  bool changedPagesOnly = false;
};
// A drawing of more page rows than this would be too tall for a browser or
// an SVG renderer to open; the rest is left out, and the drawing says so.
constexpr int kMaxPagesDrawn = 25;
std::string DrawLayouts(const LayoutView& before, const LayoutView& after, const DrawingInfo& info);

#endif  // NOTAVO_SIM_RUN_REPORT_H
