// The drawing `run --svg` writes: every page before the command beside the
// same page after it, each staff system a bar from its left margin to the
// right edge of the music, in plain SVG text.
#include <algorithm>
#include <cstdio>
#include <set>

#include "run_report.h"

namespace {

// The colours and lines of the drawing, each named in its legend.
constexpr const char* kIndented = "#3f6fb5";       // indented, not changed
constexpr const char* kPlain = "#7f9cc7";          // not indented, not changed
constexpr const char* kBeforeChange = "#e0a46e";   // before: the command changes it
constexpr const char* kNowIndented = "#d9822b";    // after: changed, now indented
constexpr const char* kNowUnindented = "#8e5aa8";  // after: changed, now unindented
constexpr const char* kMarginLine = "#aaaaaa";     // dashed: where the two margins put a system
constexpr const char* kCause = "#c0392b";          // a final barline before a system, full names at its start

// Everything is measured in whole tenths of a pixel, and one host unit (288
// to the inch) is drawn as a tenth of a pixel, so the drawing comes out the
// same to the digit on every machine.
using Len = long long;

// A letter page in host units.
constexpr Len kPageWidth = 2448;
constexpr Len kDefaultPageHeight = 3168;
constexpr Len kPageMargin = 144;  // music starts this far in from every edge of the page

constexpr Len kGap = 400;    // between the two columns and between page rows
constexpr Len kLabel = 180;  // page label above each page

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Num(Len v) {
  std::string sign = v < 0 ? "-" : "";
  if (v < 0) v = -v;
  return sign + std::to_string(v / 10) + "." + std::to_string(v % 10);
}

// The systems of each page: page i holds its first system up to the one
// before the next page's first system.
std::vector<std::vector<const SystemView*>> Pages(const LayoutView& view) {
  std::vector<std::vector<const SystemView*>> pages;
  std::vector<int> firsts;
  for (int f : view.pageFirstSystems)
    if (f > 0) firsts.push_back(f);
  if (firsts.empty()) firsts.push_back(view.systems.empty() ? 1 : view.systems.front().number);
  for (size_t p = 0; p < firsts.size(); ++p) {
    int from = firsts[p];
    int to = p + 1 < firsts.size() ? firsts[p + 1] : 1 << 20;
    std::vector<const SystemView*> on;
    for (const SystemView& s : view.systems)
      if (s.number >= from && s.number < to) on.push_back(&s);
    pages.push_back(on);
  }
  return pages;
}

void DrawPage(std::string& out, Len x, Len y, Len height, const std::vector<const SystemView*>& systems,
              int slots, const LayoutView& other, bool isAfter, const DrawingInfo& info) {
  Len w = kPageWidth, h = height;
  out += "  <rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" + Num(h) +
         "\" fill=\"#ffffff\" stroke=\"#888888\"/>\n";
  Len left = x + kPageMargin, right = x + w - kPageMargin;
  if (info.margins) {
    // Where the two margins of the page format put a system.
    for (int m : {info.margins->firstSystem, info.margins->otherSystems}) {
      Len gx = left + m;
      out += "  <line x1=\"" + Num(gx) + "\" y1=\"" + Num(y + 40) + "\" x2=\"" + Num(gx) + "\" y2=\"" +
             Num(y + h - 40) + "\" stroke=\"" + kMarginLine + "\" stroke-dasharray=\"3,3\"/>\n";
    }
  }
  Len top = y + kPageMargin, bottom = y + h - kPageMargin;
  int n = std::max<int>(slots, static_cast<int>(systems.size()));
  if (n <= 0) return;
  Len slot = (bottom - top) / n;
  Len bar = std::min<Len>(slot * 6 / 10, 400);
  for (size_t i = 0; i < systems.size(); ++i) {
    const SystemView& s = *systems[i];
    const SystemView* o = other.System(s.number);
    bool changed = o && o->leftMargin != s.leftMargin;
    bool indented = info.margins && s.leftMargin == info.margins->firstSystem && s.leftMargin != info.margins->otherSystems;
    std::string fill = changed ? (isAfter ? (indented ? kNowIndented : kNowUnindented) : kBeforeChange)
                               : (indented ? kIndented : kPlain);
    Len bx = std::clamp<Len>(left + s.leftMargin, x + 20, right - 100);
    Len by = top + slot * static_cast<Len>(i) + (slot - bar) / 2;
    out += "  <rect x=\"" + Num(bx) + "\" y=\"" + Num(by) + "\" width=\"" + Num(right - bx) + "\" height=\"" +
           Num(bar) + "\" rx=\"2\" fill=\"" + fill + "\"><title>system " + std::to_string(s.number) +
           ": measures " + std::to_string(s.firstMeasure) + "-" + std::to_string(std::max(s.firstMeasure, s.stopMeasure - 1)) +
           ", left margin " + std::to_string(s.leftMargin) + "</title></rect>\n";
    // The staves of the system, as thin lines across the bar.
    for (int k = 1; k < std::min(info.staves, 12); ++k) {
      Len ly = by + bar * k / std::min(info.staves, 12);
      out += "  <line x1=\"" + Num(bx) + "\" y1=\"" + Num(ly) + "\" x2=\"" + Num(right) + "\" y2=\"" + Num(ly) +
             "\" stroke=\"#ffffff\" stroke-opacity=\"0.35\"/>\n";
    }
    std::string label = "m. " + std::to_string(s.firstMeasure);
    if (isAfter) {
      for (const SystemRow& row : info.rows) {
        if (row.number != s.number || row.facts.empty() || !row.inSelection) continue;
        if (changed || row.markMeasure) label += " \u2013 " + row.FactsText();
        if (row.markMeasure) {
          // The measure a fact names (its final barline, its full names): a
          // mark at the start of the bar.
          out += "  <rect x=\"" + Num(bx - 60) + "\" y=\"" + Num(by) + "\" width=\"" + Num(40) + "\" height=\"" + Num(bar) +
                 "\" fill=\"" + kCause + "\"><title>measure " + std::to_string(row.markMeasure) + ": " +
                 Escape(row.FactsText()) + "</title></rect>\n";
        }
      }
    }
    out += "  <text x=\"" + Num(bx + 30) + "\" y=\"" + Num(by + bar / 2 + 40) +
           "\" font-size=\"10\" fill=\"#ffffff\">" + Escape(label) + "</text>\n";
  }
}

}  // namespace

namespace {

bool PageChanged(const std::vector<const SystemView*>& systems, const LayoutView& other) {
  for (const SystemView* s : systems) {
    const SystemView* o = other.System(s->number);
    if (!o || o->leftMargin != s->leftMargin) return true;
  }
  return false;
}

// One row of the legend: a sample of a colour and what it means.
void Swatch(std::string& out, Len x, Len y, const char* fill, const std::string& text) {
  out += "  <rect x=\"" + Num(x) + "\" y=\"" + Num(y - 90) + "\" width=\"" + Num(160) + "\" height=\"" + Num(100) +
         "\" fill=\"" + fill + "\"/>\n";
  out += "  <text x=\"" + Num(x + 220) + "\" y=\"" + Num(y) + "\" font-size=\"10\">" + Escape(text) + "</text>\n";
}

constexpr Len kLegendTop = 1000;  // below the header lines
constexpr Len kLegendRow = 140;
constexpr int kLegendRows = 8;

}  // namespace

namespace {

// The page rows drawn: those asked for, only changed ones on request, and
// never more than a renderer can open; and how many were left out past that.
struct DrawnPages {
  std::vector<size_t> rows;
  size_t leftOut = 0;
};
DrawnPages ChoosePages(const std::vector<std::vector<const SystemView*>>& pagesBefore,
                       const std::vector<std::vector<const SystemView*>>& pagesAfter, const LayoutView& before,
                       const LayoutView& after, const DrawingInfo& info, size_t total) {
  DrawnPages d;
  size_t from = static_cast<size_t>(std::max(1, info.firstPage)) - 1;
  size_t to = info.lastPage > 0 ? std::min(total, static_cast<size_t>(info.lastPage)) : total;
  for (size_t r = from; r < to; ++r) {
    bool changed = (r < pagesBefore.size() && PageChanged(pagesBefore[r], after)) ||
                   (r < pagesAfter.size() && PageChanged(pagesAfter[r], before));
    if (info.changedPagesOnly && !changed) continue;
    if (d.rows.size() == static_cast<size_t>(kMaxPagesDrawn)) {
      ++d.leftOut;
      continue;
    }
    d.rows.push_back(r);
  }
  return d;
}

// The title, the command, and the lines on the selection, the part and the
// pages drawn.
void DrawHeading(std::string& out, const DrawingInfo& info, size_t rows, size_t total, size_t leftOut) {
  std::string title = info.title.empty() ? std::string("Score") : info.title;
  out += "  <text x=\"" + Num(kGap) + "\" y=\"24.0\" font-size=\"16\" font-weight=\"bold\">" + Escape(title) + "</text>\n";
  out += "  <text x=\"" + Num(kGap) + "\" y=\"38.0\" font-size=\"11\">" + Escape(info.command) + "</text>\n";
  std::string selection = "selection: " + (info.selection.empty() ? std::string("(none)") : info.selection);
  std::string part = "current part: " + (info.currentPart.empty() ? std::string("0 (the score)") : info.currentPart);
  if (info.margins)
    part += "; its page format: first-system margin " + std::to_string(info.margins->firstSystem) +
            ", other-systems margin " + std::to_string(info.margins->otherSystems);
  else
    part += "; no page format, so no margins";
  std::string shown = "pages drawn: " + std::to_string(rows) + " of " + std::to_string(total);
  if (info.changedPagesOnly) shown += " (only pages with a change)";
  if (leftOut > 0 || rows < total)
    shown += "; the others are left out (--pages A-B chooses, at most " + std::to_string(kMaxPagesDrawn) + ")";
  Len line = 520;
  for (const std::string& text : {selection, part, shown}) {
    out += "  <text x=\"" + Num(kGap) + "\" y=\"" + Num(line) + "\" font-size=\"10\" fill=\"#333333\">" +
           Escape(text) + "</text>\n";
    line += 140;
  }
}

// The legend: every colour and line of the drawing.
void DrawLegend(std::string& out) {
  Len lx = kGap, ly = kLegendTop;
  Swatch(out, lx, ly, kIndented, "indented (first-system margin), not changed");
  Swatch(out, lx, ly += kLegendRow, kPlain, "not indented, not changed");
  Swatch(out, lx, ly += kLegendRow, kBeforeChange, "before: a system the command changes");
  Swatch(out, lx, ly += kLegendRow, kNowIndented, "after: changed, now indented");
  Swatch(out, lx, ly += kLegendRow, kNowUnindented, "after: changed, now unindented (other-systems margin)");
  Swatch(out, lx, ly += kLegendRow, kCause, "a final barline just before the system, or full staff names at its start");
  ly += kLegendRow;
  out += "  <line x1=\"" + Num(lx) + "\" y1=\"" + Num(ly - 40) + "\" x2=\"" + Num(lx + 160) + "\" y2=\"" + Num(ly - 40) +
         "\" stroke=\"" + kMarginLine + "\" stroke-dasharray=\"3,3\"/>\n";
  out += "  <text x=\"" + Num(lx + 220) + "\" y=\"" + Num(ly) +
         "\" font-size=\"10\">dashed lines: where the first-system and other-systems margins put a system</text>\n";
  ly += kLegendRow;
  out += "  <rect x=\"" + Num(lx) + "\" y=\"" + Num(ly - 90) + "\" width=\"" + Num(160) + "\" height=\"" + Num(100) +
         "\" fill=\"" + kPlain + "\"/>\n";
  out += "  <line x1=\"" + Num(lx) + "\" y1=\"" + Num(ly - 40) + "\" x2=\"" + Num(lx + 160) + "\" y2=\"" + Num(ly - 40) +
         "\" stroke=\"#ffffff\" stroke-opacity=\"0.35\"/>\n";
  out += "  <text x=\"" + Num(lx + 220) + "\" y=\"" + Num(ly) +
         "\" font-size=\"10\">thin white lines across a system: its staves</text>\n";
}

}  // namespace

std::string DrawLayouts(const LayoutView& before, const LayoutView& after, const DrawingInfo& info) {
  auto pagesBefore = Pages(before), pagesAfter = Pages(after);
  size_t total = std::max(pagesBefore.size(), pagesAfter.size());
  DrawnPages drawn = ChoosePages(pagesBefore, pagesAfter, before, after, info, total);
  size_t rows = drawn.rows.size();
  int slots = 0;
  for (const auto& p : pagesBefore) slots = std::max<int>(slots, static_cast<int>(p.size()));
  for (const auto& p : pagesAfter) slots = std::max<int>(slots, static_cast<int>(p.size()));
  Len heightBefore = before.pageHeight > 0 ? before.pageHeight : kDefaultPageHeight;
  Len heightAfter = after.pageHeight > 0 ? after.pageHeight : kDefaultPageHeight;
  Len rowHeight = std::max(heightBefore, heightAfter) + kLabel + kGap;
  Len pageW = kPageWidth;
  Len width = kGap + pageW + kGap + pageW + kGap;
  Len top = kLegendTop + kLegendRow * kLegendRows + kLabel + 200;  // below the legend
  Len height = top + rowHeight * static_cast<Len>(rows) + kGap;

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
         "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) + "\" font-family=\"sans-serif\">\n";
  out += "  <rect x=\"0\" y=\"0\" width=\"" + Num(width) + "\" height=\"" + Num(height) + "\" fill=\"#eeeeee\"/>\n";
  DrawHeading(out, info, rows, total, drawn.leftOut);
  DrawLegend(out);
  out += "  <text x=\"" + Num(kGap) + "\" y=\"" + Num(top - 60) + "\" font-size=\"13\" font-weight=\"bold\">Before</text>\n";
  out += "  <text x=\"" + Num(kGap * 2 + pageW) + "\" y=\"" + Num(top - 60) +
         "\" font-size=\"13\" font-weight=\"bold\">After</text>\n";
  for (size_t k = 0; k < rows; ++k) {
    size_t r = drawn.rows[k];
    Len y = top + rowHeight * static_cast<Len>(k);
    std::string label = "page " + std::to_string(r + 1);
    if (r < pagesBefore.size()) {
      out += "  <text x=\"" + Num(kGap) + "\" y=\"" + Num(y + kLabel - 50) + "\" font-size=\"11\">" + label + "</text>\n";
      DrawPage(out, kGap, y + kLabel, heightBefore, pagesBefore[r], slots, after, false, info);
    }
    if (r < pagesAfter.size()) {
      Len x = kGap * 2 + pageW;
      out += "  <text x=\"" + Num(x) + "\" y=\"" + Num(y + kLabel - 50) + "\" font-size=\"11\">" + label + "</text>\n";
      DrawPage(out, x, y + kLabel, heightAfter, pagesAfter[r], slots, before, true, info);
    }
  }
  out += "</svg>\n";
  return out;
}
