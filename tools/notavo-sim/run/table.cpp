// The table of staff systems that `run` prints, and its summary line.
#include <algorithm>
#include <cstdio>
#include <map>

#include "records.h"
#include "run_report.h"

using simhost::Document;
using simhost::Ids;
namespace rec = simhost::rec;

// Returns the first match as a pointer into `systems`, so it holds only while that vector is
// neither changed nor destroyed; nullptr when no system has the number.
const SystemView* LayoutView::System(int number) const {
  for (const SystemView& s : systems)
    if (s.number == number) return &s;
  return nullptr;
}

// Reads the systems and pages in the order AllOf gives them. The result of Find is dereferenced
// unchecked because the ids were just listed for the same tag in the same store.
LayoutView ViewLayout(const Document& doc) {
  LayoutView view;
  for (const Ids& ids : doc.records.AllOf(rec::kStaffSystemTag)) {
    rec::StaffSystem s = rec::DecodeStaffSystem(*doc.records.Find(rec::kStaffSystemTag, ids));
    view.systems.push_back(SystemView{ids.id1, s.firstMeasure, s.stopMeasure, s.leftMargin});
  }
  bool first = true;
  for (const Ids& ids : doc.records.AllOf(rec::kPageTag)) {
    rec::Page p = rec::DecodePage(*doc.records.Find(rec::kPageTag, ids));
    // Only the first page sets the height; a document without pages leaves pageHeight at its
    // default and pageFirstSystems empty.
    if (first) view.pageHeight = p.height;
    first = false;
    view.pageFirstSystems.push_back(p.firstSystem);
  }
  return view;
}

namespace {

// The measure record, or none when the document has no such measure.
std::optional<rec::Measure> MeasureOf(const Document& doc, int number) {
  // The range is checked before the cast to uint16_t, where -1 would wrap to 65535. CompareLayouts
  // relies on this: for a system starting at measure 1 it asks for measure 0 and gets none.
  if (number < 1 || number > 32767) return std::nullopt;
  const simhost::Bytes* b = doc.records.Find(rec::kMeasureTag, Ids{static_cast<uint16_t>(number)});
  if (!b) return std::nullopt;
  return rec::DecodeMeasure(*b);
}

}  // namespace

std::string SystemRow::FactsText() const {
  std::string out;
  for (const std::string& f : facts) out += (out.empty() ? "" : "; ") + f;
  return out;
}

// Merges the two layouts by system number. The map gives a system found in only one layout its own
// row, with the other side unset, and returns the rows in ascending number. Facts come from the
// layout and document after the command, so a system that is gone has none.
std::vector<SystemRow> CompareLayouts(const Document& after, const LayoutView& before, const LayoutView& afterView,
                                      std::pair<int, int> selection) {
  std::map<int, SystemRow> rows;
  for (const SystemView& s : before.systems) {
    rows[s.number].number = s.number;
    rows[s.number].before = s;
  }
  for (const SystemView& s : afterView.systems) {
    SystemRow& row = rows[s.number];
    row.number = s.number;
    row.after = s;
    row.firstSystem = s.firstMeasure == 1;
    // A final barline counts when it closes the measure just before the system: for a system
    // starting at measure 9, measure 8 is looked up.
    if (auto previous = MeasureOf(after, s.firstMeasure - 1); previous && previous->RightBarline() == rec::kBarlineFinal)
      row.finalBarlineMeasure = s.firstMeasure - 1;
    if (auto first = MeasureOf(after, s.firstMeasure)) row.showsFullNames = first->ShowFullNames();
    // Both ends of the selection are inclusive, and only the system's first measure is tested, so
    // a system that starts before the selection and runs into it counts as outside.
    row.inSelection = s.firstMeasure >= selection.first && s.firstMeasure <= selection.second;
    // The final barline wins over full names. With a system starting at measure 9, a final barline
    // in 8 gives 8; full names alone give 9; neither gives 0, meaning no mark.
    row.markMeasure = row.finalBarlineMeasure ? row.finalBarlineMeasure : row.showsFullNames ? s.firstMeasure : 0;
    if (row.firstSystem) row.facts.push_back("first system of the score");
    if (row.finalBarlineMeasure)
      row.facts.push_back("after a final barline in measure " + std::to_string(row.finalBarlineMeasure));
    if (row.showsFullNames) row.facts.push_back("shows full staff names");
    if (!row.inSelection) row.facts.push_back("outside the selection");
  }
  std::vector<SystemRow> out;
  for (auto& [n, row] : rows) out.push_back(row);
  return out;
}

// Counts each system present after the command, then sorts the margin changes by the value they
// ended at. Without `margins` a change is counted but neither indented nor unindented, and
// FormatSummary reports it as another margin.
Counts CountChanges(const std::vector<SystemRow>& rows, std::optional<Margins> margins) {
  Counts c;
  for (const SystemRow& row : rows) {
    if (row.after) ++c.systems;
    // A system that exists on one side only has no margin to compare, so it is not counted as
    // changed.
    if (!row.before || !row.after || row.before->leftMargin == row.after->leftMargin) continue;
    ++c.changed;
    // The first-system margin is tested first, so if both margins are equal the change counts as
    // indented.
    if (margins && row.after->leftMargin == margins->firstSystem)
      ++c.indented;
    else if (margins && row.after->leftMargin == margins->otherSystems)
      ++c.unindented;
  }
  return c;
}

std::string FormatTable(const std::vector<SystemRow>& rows, bool changedOnly) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "%6s  %13s  %18s  %17s  %s\n", "system", "first measure", "left margin before",
                "left margin after", "the score there (after the command)");
  out += line;
  std::snprintf(line, sizeof line, "%6s  %13s  %18s  %17s  %s\n", "------", "-------------", "------------------",
                "-----------------", "----------------------------------");
  out += line;
  for (const SystemRow& row : rows) {
    bool moved = row.before && row.after && row.before->firstMeasure != row.after->firstMeasure;
    // Besides changed margins, the short table keeps systems whose first measure moved and systems
    // that were added or removed.
    if (changedOnly && !row.Changed() && !moved && row.before && row.after) continue;
    std::string first, before = "-", after = "-";
    if (row.after) {
      first = std::to_string(row.after->firstMeasure);
      // A moved system shows both measures, as "9 -> 10"; otherwise the one number stands alone.
      if (row.before && row.before->firstMeasure != row.after->firstMeasure)
        first = std::to_string(row.before->firstMeasure) + " -> " + first;
    } else if (row.before) {
      first = std::to_string(row.before->firstMeasure);
    }
    if (row.before) before = std::to_string(row.before->leftMargin);
    if (row.after) after = std::to_string(row.after->leftMargin);
    // Both marks are two characters wide: with the 15-wide number before them they fill the 17
    // columns of the header's "left margin after".
    std::string mark = (row.before && row.after && row.before->leftMargin != row.after->leftMargin) ? " *" : "  ";
    std::snprintf(line, sizeof line, "%6d  %13s  %18s  %15s%s  %s", row.number, first.c_str(), before.c_str(),
                  after.c_str(), mark.c_str(), row.FactsText().c_str());
    // Rows without facts would end in the padding of the format, so trailing spaces are dropped
    // before the newline is added.
    std::string text = line;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

std::string FormatSummary(const Counts& c) {
  auto plural = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string out = "summary: " + plural(c.systems, "staff system", "staff systems") + ", " +
                    std::to_string(c.changed) + " changed (" + std::to_string(c.indented) + " indented, " +
                    std::to_string(c.unindented) + " unindented)";
  // What is neither indented nor unindented: 5 changed with 1 indented and 3 unindented leaves 1
  // given another margin. At zero the phrase is left out.
  int other = c.changed - c.indented - c.unindented;
  if (other > 0) out += ", " + std::to_string(other) + " given another margin";
  return out + "\n";
}

// Groups by the pair of change and kind. The linear search over a vector keeps the groups in order
// of first appearance, which a map would not. A change without a kind is named by its record tag.
std::vector<KindCount> CountByKind(const std::vector<RecordChange>& changes) {
  std::vector<KindCount> kinds;
  for (const RecordChange& c : changes) {
    std::string kind = c.kind.empty() ? simhost::TagText(c.tag) + " record" : c.kind;
    auto it = std::find_if(kinds.begin(), kinds.end(),
                           [&](const KindCount& k) { return k.change == c.what && k.kind == kind; });
    if (it == kinds.end())
      kinds.push_back({c.what, kind, 1});
    else
      ++it->records;
  }
  return kinds;
}

// Joins the groups with commas and forms the plural by adding "s", so a kind must be a word that
// takes it. No changes give an empty string.
std::string SummariseChanges(const std::vector<RecordChange>& changes) {
  std::string out;
  for (const KindCount& k : CountByKind(changes))
    out += (out.empty() ? "" : ", ") + k.change + " " + std::to_string(k.records) + " " + k.kind +
           (k.records == 1 ? "" : "s");
  return out;
}
