/*
 * Sorts a score's expressions into rehearsal marks and other expressions, kept as finished texts
 * by measure. ReadExpressions loads them through the framework, so the score must be in the host
 * first; the two text functions then only look a measure up and join its entries.
 */
#include "show_expressions.h"

#include <cstdio>
#include <memory>

#include "ncexpression.h"

namespace {

// Host units in a quarter note, the beat the view counts in.
constexpr int32_t kQuarter = 1024;

// The position as a beat of the measure, from beat 1: 0 is "1", 512 "1.5",
// -256 "0.75".
std::string Beat(int32_t position) {
  // Counted in 64 bits: the lowest position less a quarter lies below 32.
  const int64_t at = position;
  // Rounds down, where plain division rounds towards zero, so rest stays in 0 to 1023: for -256,
  // whole is -1279 / 1024 = -1 and rest is 768.
  const int64_t whole = (at >= 0 ? at : at - (kQuarter - 1)) / kQuarter;
  const int64_t rest = at - whole * kQuarter;
  std::string text = std::to_string(whole + 1);
  if (rest != 0) {
    char fraction[16];
    // The largest rest, 1023, prints as 0.999, so rounding never reaches 1.000 and cutting the
    // leading 0 loses nothing.
    std::snprintf(fraction, sizeof fraction, "%.3f", static_cast<double>(rest) / kQuarter);
    std::string digits(fraction + 1);  // ".500"
    while (digits.size() > 2 && digits.back() == '0') digits.pop_back();
    text += digits;
  }
  return text;
}

std::string Join(const std::vector<std::string>& items) {
  if (items.empty()) return "-";
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : "; ") + s;
  return out;
}

std::string Placement(const NCExpression& e) {
  std::string where = "staff " + std::to_string(e.GetStaff());
  if (e.GetStaffListNumber() != 0) where += " + staff list " + std::to_string(e.GetStaffListNumber());
  return where + ", beat " + Beat(e.GetPosition());
}

}  // namespace

void ReadExpressions(ExpressionView& view, int measureCount) {
  NCExpression e;
  for (int m = 1; m <= measureCount && m <= 32767; ++m) {
    // The first inci that fails to load ends the measure.
    for (int32_t inci = 0; inci < 0x10000 && e.Load(static_cast<uint16_t>(m), static_cast<int16_t>(inci)); ++inci) {
      ++view.expressionCount;
      std::unique_ptr<NCTextExpressionDef> def(e.CreateTextExpressionDef());
      if (!def) {
        view.expressions[m].push_back("(no text: " + Placement(e) + ")");
        continue;
      }
      const int16_t style = def->GetRehearsalMarkStyle();
      if (style != 0) {
        // The count grows for style 6 too: marks of styles 1, 6 and 1 in measures 1, 9 and 17 get
        // 1, 9 and 3. A mark that cannot be made takes no number and is shown as text.
        const int32_t number = style == 6 ? m : view.rehearsalMarkCount + 1;
        NCString mark;
        if (def->MakeRehearsalMark(number, &mark)) {
          ++view.rehearsalMarkCount;
          view.rehearsalMarks[m].push_back(std::string(mark.GetCString()) + " (" + Placement(e) + ")");
          continue;
        }
      }
      std::unique_ptr<NCString> text(def->CreateTextString());
      // Trimmed before the length is tested, so a text of tags alone shows as empty.
      text->TrimVellixTags();
      std::string shown = "(empty text)";
      if (text->GetLength() > 0) {
        shown = "\"";
        shown += text->GetCString();
        shown += "\"";
      }
      view.expressions[m].push_back(shown + " (" + Placement(e) + ")");
    }
  }
}

std::string ExpressionsText(const ExpressionView& view, int measure) {
  auto it = view.expressions.find(measure);
  return it == view.expressions.end() ? "-" : Join(it->second);
}

std::string RehearsalMarksText(const ExpressionView& view, int measure) {
  auto it = view.rehearsalMarks.find(measure);
  return it == view.rehearsalMarks.end() ? "-" : Join(it->second);
}
