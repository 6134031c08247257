// The writer: the changes a module made to an imported score document,
// patched into the MusicXML file as it was read (patch.h). Only the elements
// a change names are touched; a change the file cannot be given is named,
// one line each, and refused unless the caller accepts the loss.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "archive.h"
#include "patch.h"
#include "score_names.h"
#include "score_sections.h"
#include "source.h"
#include "xml_text.h"

namespace musicxml {

namespace {

using json = nlohmann::json;
namespace names = simhost::score_names;

// Compares two states of a score document, before and after a command, and turns each difference
// into edits of the MusicXML source through a Patch. Write runs the Writer's steps in a fixed
// order over one shared patch, then emits the text and packs it when an archive is wanted. A
// difference the file cannot hold becomes a loss line, and an error or exception ends the run with
// no output. Numbers must come first, because Expressions prints the measure numbers it leaves
// behind. Positions are counted in host units, 1024 to a quarter note.
constexpr double kQuarterUnits = 1024;

// The shortest decimal of `value` (up to six places) that `back` turns
// into `target` again.
template <typename Back>
std::string Shortest(double value, int64_t target, Back back) {
  // Tries 0 to 6 places and takes the first text that reads back to the target. With 2.4 units to
  // a tenth, 260 units are 108.333 tenths: "108" gives 259.2, which rounds to 259 and fails, while
  // "108.3" gives 259.92, which rounds to 260, so "108.3" is written.
  for (int places = 0; places <= 6; ++places) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", places, value);
    if (back(std::strtod(b, nullptr)) == target) {
      std::string s = b;
      // A small negative value prints as "-0" with no places; the sign is dropped so that the file
      // gets a plain zero.
      if (s == "-0") s = "0";
      return s;
    }
  }
  // Reached when no decimal up to six places reads back exactly; the closest six-place text is
  // used instead, so the result may be a unit off.
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", value);
  return b;
}

// A missing or empty element has the child value "", which strtod reads as 0, so callers that must
// tell "absent" from "zero" check the node or its text themselves.
double Number(pugi::xml_node n) { return std::strtod(Trimmed(n.child_value()).c_str(), nullptr); }

bool Named(pugi::xml_node n, const char* name) { return !std::strcmp(n.name(), name); }

// Returns a reference into `doc`, or a shared null for a missing key or a non-object. That makes
// calls chainable and lets two absent sections compare equal, but the reference lives no longer
// than the document passed in, so do not pass a temporary.
const json& Member(const json& doc, const char* key) {
  static const json kNone;
  return doc.is_object() && doc.contains(key) ? doc[key] : kNone;
}

// Anything but an array, a missing key included, counts as an empty list, so loops over optional
// sections need no check. The result refers into `doc`, as Member's does.
const json& List(const json& doc, const char* key) {
  static const json kEmpty = json::array();
  const json& v = Member(doc, key);
  return v.is_array() ? v : kEmpty;
}

// A value of another kind, such as text or a fraction, also gives the default; use RequiredInt
// where that would hide a damaged document.
int Int(const json& o, const char* key, int otherwise = 0) {
  return o.is_object() && o.contains(key) && o[key].is_number_integer() ? o[key].get<int>() : otherwise;
}

// A field the score loader always writes where the document has the object:
// a document without it is refused with the field named, never read as a
// default that would write something else into the file.
const json& Required(const json& o, const char* key) {
  // The exception reaches Write, which turns it into the error text and emits nothing, so edits
  // already noted in the patch do not reach the output.
  if (!o.is_object() || !o.contains(key))
    throw std::runtime_error("the score document lacks the field \"" + std::string(key) + "\" in " + Cut(o.dump()));
  return o[key];
}

int RequiredInt(const json& o, const char* key) {
  const json& v = Required(o, key);
  // The value is read as 64 bits first, so that a number outside the int range is refused rather
  // than cut down to a wrong measure or staff.
  if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
    throw std::runtime_error("the score document's field \"" + std::string(key) + "\" is no whole number in " +
                             Cut(o.dump()));
  return v.get<int>();
}

std::string RequiredText(const json& o, const char* key) {
  const json& v = Required(o, key);
  if (!v.is_string())
    throw std::runtime_error("the score document's field \"" + std::string(key) + "\" is no text in " + Cut(o.dump()));
  return v.get<std::string>();
}

// An expression as placed in the score, with its definition's text.
struct Placed {
  // All six fields make up the identity of an expression: both comparisons use them, and
  // Expressions matches old to new by them. A field added here must go into Key() too, or the map
  // would treat expressions as equal that operator== tells apart.
  int staff = 0, staffList = 0;
  int64_t position = 0;
  std::string text;
  int style = 0;
  bool notText = false;
  bool operator==(const Placed&) const = default;
  auto Key() const { return std::tie(staff, staffList, position, text, style, notText); }
  bool operator<(const Placed& o) const { return Key() < o.Key(); }
};

// Groups the expressions by measure and keeps the document's order within each. That order
// matters: the i-th entry of a measure is later paired with the i-th ExpressionNode the importer
// recorded there.
std::map<int, std::vector<Placed>> Expressions(const json& doc) {
  std::map<int, std::pair<std::string, int>> defs;
  for (const json& d : List(doc, names::kExpressionDefinitions))
    defs[RequiredInt(d, names::kNumber)] = {RequiredText(d, names::kText), Int(d, names::kRehearsalMarkStyle)};
  std::map<int, std::vector<Placed>> out;
  for (const json& x : List(doc, names::kExpressions)) {
    Placed p;
    p.staff = RequiredInt(x, names::kStaff);
    p.staffList = Int(x, names::kStaffList);
    p.position = x.value(names::kPosition, int64_t{0});
    p.notText = x.value(names::kNotText, false);
    // Expressions that are not text have no definition read and keep an empty text and style 0. A
    // definition number that is not in the list also yields an empty text, since the map lookup
    // creates the entry.
    if (!p.notText) std::tie(p.text, p.style) = defs[RequiredInt(x, names::kDefinition)];
    out[RequiredInt(x, names::kMeasure)].push_back(p);
  }
  return out;
}

std::map<int, int> Barlines(const json& doc) {
  std::map<int, int> out;
  for (const json& s : List(Member(doc, names::kMeasures), names::kSettings)) {
    if (!s.contains(names::kBarline)) continue;
    const json& b = s[names::kBarline];
    // A barline given as text counts as style 5 whatever the text says, and a value that is
    // neither text nor integer counts as 0, the same as a measure without a barline entry.
    out[RequiredInt(s, names::kMeasure)] = b.is_string() ? 5 : b.is_number_integer() ? b.get<int>() : 0;
  }
  return out;
}

// Staff systems by their first measure: the left margin.
std::map<int, int> Systems(const json& doc) {
  std::map<int, int> out;
  for (const json& s : List(doc, names::kSystems))
    out[RequiredInt(s, names::kFirstMeasure)] = RequiredInt(s, names::kLeftMargin);
  return out;
}

// The measures that begin a page.
std::set<int> PageStarts(const json& doc) {
  // A page names its first system by its place in the system list, counted from 1. With systems
  // beginning at measures 1, 5 and 9, a page whose first system is 3 begins at measure 9. A place
  // outside the list is passed over.
  std::vector<int> firsts;
  for (const json& s : List(doc, names::kSystems)) firsts.push_back(RequiredInt(s, names::kFirstMeasure));
  std::set<int> out;
  for (const json& p : List(doc, names::kPages)) {
    int system = RequiredInt(p, names::kFirstSystem);
    if (system >= 1 && static_cast<size_t>(system) <= firsts.size()) out.insert(firsts[static_cast<size_t>(system - 1)]);
  }
  return out;
}

// The number the host shows for each measure (1 to count), by the
// measure-number regions.
std::vector<std::string> Printed(const json& doc, size_t count) {
  std::vector<std::string> out(count);
  std::map<int, const json*> regions;
  for (const json& r : List(doc, names::kMeasureNumbers)) regions[RequiredInt(r, names::kFirstMeasure)] = &r;
  // The region in force runs until another region begins; its last measure is not looked at.
  // Measures before the first region show their plain count.
  const json* in = nullptr;
  for (size_t m = 0; m < count; ++m) {
    auto r = regions.find(static_cast<int>(m + 1));
    if (r != regions.end()) in = r->second;
    if (!in) {
      out[m] = std::to_string(m + 1);
      continue;
    }
    // Counts on from the region's start number. For a region at measure 5 starting at 1 with the
    // prefix "A", measure 7 gives 1 + 7 - 5 = 3 and shows "A3".
    long number = Int(*in, names::kStartNumber, 1) + static_cast<long>(m + 1) - RequiredInt(*in, names::kFirstMeasure);
    out[m] = in->value(names::kPrefix, std::string()) + std::to_string(number) +
             in->value(names::kSuffix, std::string());
  }
  return out;
}

// Works on its own copy, so the documents stay untouched; a value that is no object comes back as
// it is. It lets two objects be compared on the fields other steps do not write.
json Without(json o, std::initializer_list<const char*> keys) {
  if (o.is_object())
    for (const char* k : keys) o.erase(k);
  return o;
}

// Each public method compares one section of the two documents and edits the file where they
// differ. A change the file cannot hold goes to `losses` and the method carries on; `error` is for
// a change that must stop the whole write. Measures are counted from 1 in the documents and from 0
// in the vectors of the source.
class Writer {
 public:
  Writer(Source& s, Patch& patch) : src_(s), patch_(patch) {}

  void Numbers(const json& before, const json& after);
  void Staves(const json& before, const json& after);
  void Layout(const json& before, const json& after);
  void Barlines(const json& before, const json& after);
  void Keys(const json& before, const json& after);
  void Times(const json& before, const json& after);
  void Expressions(const json& before, const json& after);
  void Others(const json& before, const json& after);

  // Changes the file was not given, one line each.
  std::vector<std::string> losses;
  std::vector<std::string> warnings;
  std::string error;

 private:
  // A measure of 0 or less gives a line without a measure, for changes to the whole score. Equal
  // lines are kept once, so a loop over the parts may report the same loss for each part.
  void Lost(int measure, const std::string& what) {
    std::string line = (measure > 0 ? "measure " + std::to_string(measure) + ": " : std::string()) + what + ": not written";
    if (lostOnce_.insert(line).second) losses.push_back(line);
  }
  // The first part stands for the score's length. There must be a first part, which Write checks
  // before it calls any step.
  size_t Count() const { return src_.parts[0].measures.size(); }
  // `measure` counts from 1 and is not checked here; callers first make sure that it lies within 1
  // to Count().
  pugi::xml_node MeasureOf(size_t part, int measure) const {
    return src_.parts[part].measures[static_cast<size_t>(measure - 1)];
  }
  pugi::xml_node Print(pugi::xml_node measure);
  pugi::xml_node StartAttributes(pugi::xml_node measure);
  pugi::xml_node InsertInAttributes(pugi::xml_node attributes, const char* name,
                                    std::initializer_list<const char*> after);
  // The last <key> or <time> of the measure that holds for all its staves.
  pugi::xml_node Last(pugi::xml_node measure, const char* name) const;
  void TakeOut(int measure, const char* name);
  int ReadMargin(pugi::xml_node measure) const;
  void SetMargin(int measure, int units);
  void SetBarline(pugi::xml_node measure, int style);
  void Create(int measure, const Placed& p, const std::string& text);
  void RemoveNode(pugi::xml_node directionType);
  void Reletter(const ExpressionNode& node, const std::string& text);

  // Where new directions go in a part's measure: after its last direction
  // and what comes before the first <backup> up to their position.
  struct Step {
    pugi::xml_node node;
    // The place among all children of the measure, text and comments included, so that two steps
    // can be compared by their order in the file.
    size_t index = 0;
    double units = 0, divisions = 0;  // the place after it, and the divisions in force
  };
  struct Walk {
    std::vector<Step> forward;  // before the first <backup>, in order
    Step fixed;                 // the last direction, or the last element before the music
    bool hasFixed = false;
    std::map<pugi::xml_node_struct*, pugi::xml_node> last;  // after a step: the last direction put there
  };
  Walk& WalkOf(const PartMusic& part, size_t m);

  Source& src_;
  Patch& patch_;
  std::set<std::string> lostOnce_;
  // Kept for the whole write, because each Walk remembers the directions already put into its
  // measure; building it again would lose their order. References to entries stay valid while
  // others are added, as std::map does not move them.
  std::map<pugi::xml_node_struct*, Walk> walks_;
  std::vector<std::string> numbers_;  // the measures' numbers as written
};

// The measure's <print>, made when it has none.
pugi::xml_node Writer::Print(pugi::xml_node measure) {
  if (pugi::xml_node print = patch_.Child(measure, "print")) return print;
  return patch_.Prepend(measure, "print");
}

// ---------------------------------------------------------------------------
// Measure numbers and staff names.

void Writer::Numbers(const json& before, const json& after) {
  // Filled before the early return below, since Expressions indexes this list even when no number
  // changed.
  numbers_ = src_.measureNumbers;
  const json& was = Member(before, names::kMeasureNumbers);
  const json& now = Member(after, names::kMeasureNumbers);
  if (was == now) return;
  // The display of a region (its font, where it shows) is not the file's.
  auto displayOf = [](const json& r) {
    return Without(r, {names::kFirstMeasure, names::kLastMeasure, names::kStartNumber, names::kPrefix, names::kSuffix});
  };
  std::map<int, json> display;
  for (const json& r : List(before, names::kMeasureNumbers))
    display[RequiredInt(r, names::kFirstMeasure)] = displayOf(r);
  // The display of the earliest old region serves as the measure for a region that begins where
  // none began before, so splitting a region without altering its look is no loss. With no old
  // regions, any display is accepted.
  json usual = display.empty() ? json() : display.begin()->second;
  for (const json& r : List(after, names::kMeasureNumbers)) {
    json d = displayOf(r);
    const int first = RequiredInt(r, names::kFirstMeasure);
    auto w = display.find(first);
    if (!(w != display.end() ? w->second == d : usual.is_null() || usual == d))
      Lost(first, "the display of the measure numbers changed, which MusicXML does not hold");
  }
  // Compares the numbers shown rather than the regions, so regions rearranged without a visible
  // effect touch nothing, and a measure whose shown number stays the same keeps the file's own
  // attribute, even if that reads differently.
  std::vector<std::string> a = Printed(before, Count()), b = Printed(after, Count());
  for (size_t m = 0; m < Count(); ++m) {
    if (a[m] == b[m]) continue;
    numbers_[m] = b[m];
    if (src_.timewise) {
      // In a timewise file the recorded node is the <part> inside the <measure>, so the number
      // belongs to its parent, and one edit serves all parts. A partwise file repeats the measure
      // in each part, and each copy is renumbered.
      patch_.SetAttribute(src_.parts[0].measures[m].parent(), "number", b[m]);
    } else {
      for (const PartMusic& part : src_.parts) patch_.SetAttribute(part.measures[m], "number", b[m]);
    }
  }
}

void Writer::Staves(const json& before, const json& after) {
  const json& was = List(before, names::kStaves);
  const json& now = List(after, names::kStaves);
  if (was == now) return;
  // Staves are compared by index from here on, so lists of different lengths cannot be paired and
  // the whole step is given up.
  if (was.size() != now.size()) {
    Lost(0, "staves were added or taken out, which the file's parts cannot follow");
    return;
  }
  std::map<std::string, pugi::xml_node> scoreParts;
  for (pugi::xml_node sp : src_.doc.document_element().child("part-list").children("score-part"))
    scoreParts.emplace(sp.attribute("id").value(), sp);
  for (const PartMusic& part : src_.parts) {
    for (const char* key : {names::kName, names::kAbbreviation}) {
      size_t first = static_cast<size_t>(part.firstInstrument - 1);
      if (first >= now.size()) continue;
      std::string a = was[first].value(key, std::string()), b = now[first].value(key, std::string());
      bool same = true;
      // The file holds one name for a part, however many staves it has. The new name can be
      // written only if all its staves agree on it; a piano part of two staves with just one
      // renamed is reported as a loss.
      for (int k = 1; k < part.staves && first + k < now.size(); ++k)
        same = same && now[first + k].value(key, std::string()) == b;
      if (a == b && same) continue;
      std::string staff = "staff " + std::to_string(part.firstInstrument);
      if (!same) {
        Lost(0, "the staves of part \"" + Cut(part.id) + "\" were given different " + key + "s");
        continue;
      }
      pugi::xml_node sp = scoreParts[part.id];
      const char* element = !std::strcmp(key, names::kName) ? "part-name" : "part-abbreviation";
      std::string display = std::string(element) + "-display";
      // With a display element present, changing the plain element would leave the old name
      // showing, so nothing is written.
      if (patch_.Child(sp, display.c_str())) {
        Lost(0, "the " + std::string(key) + " of " + staff + " changed, which the file shows through its <" +
                    display + ">");
        continue;
      }
      std::string text = !std::strcmp(key, names::kName) ? Untagged(b) : b;
      if (pugi::xml_node e = patch_.Child(sp, element)) {
        patch_.SetText(e, text);
      } else {
        // The abbreviation follows the name.
        pugi::xml_node name = patch_.Child(sp, "part-name");
        pugi::xml_node made = name ? patch_.InsertAfter(sp, element, name) : patch_.Prepend(sp, element);
        patch_.SetText(made, text);
      }
    }
  }
  for (size_t i = 0; i < now.size(); ++i)
    if (Without(was[i], {names::kName, names::kAbbreviation}) != Without(now[i], {names::kName, names::kAbbreviation}))
      Lost(0, "staff " + std::to_string(i + 1) + " changed other than in its name and abbreviation "
               "(its transposition, clef or instrument)");
}

// ---------------------------------------------------------------------------
// Staff systems, pages and margins.

// The left margin the file gives the system at a measure: its print's, else
// the defaults'.
int Writer::ReadMargin(pugi::xml_node measure) const {
  pugi::xml_node left = patch_.Child(measure, "print").child("system-layout").child("system-margins").child("left-margin");
  if (!left)
    left = src_.doc.document_element().child("defaults").child("system-layout").child("system-margins").child(
        "left-margin");
  // Gives 0 when the file names no margin or no scaling. Otherwise tenths become whole host units:
  // 108.5 tenths at 2.4 units each are 260.4, read as 260.
  if (!left || !src_.unitsPerTenth) return 0;
  return static_cast<int>(std::lround(Number(left) * *src_.unitsPerTenth));
}

void Writer::SetMargin(int measure, int units) {
  // The scaling must be known here; Layout stops with an error before calling this without it.
  const double upt = *src_.unitsPerTenth;
  std::string tenths = Shortest(units / upt, units, [&](double t) { return static_cast<int64_t>(std::llround(t * upt)); });
  for (size_t p = 0; p < src_.parts.size(); ++p) {
    pugi::xml_node node = MeasureOf(p, measure);
    // The first part carries the margin, and a missing <print> is made there. Other parts are
    // changed only where they already give system margins, so that they do not contradict the
    // first.
    if (p > 0 && !patch_.Child(node, "print").child("system-layout").child("system-margins")) continue;
    pugi::xml_node print = Print(node);
    pugi::xml_node layout = patch_.Child(print, "system-layout");
    if (!layout) {
      pugi::xml_node page = patch_.Child(print, "page-layout");
      // MusicXML fixes the order of the children of <print>: <system-layout> comes after
      // <page-layout>, so a new one goes behind it, or to the front when there is none.
      layout = page ? patch_.InsertAfter(print, "system-layout", page) : patch_.Prepend(print, "system-layout");
    }
    pugi::xml_node margins = patch_.Child(layout, "system-margins");
    if (!margins) margins = patch_.Prepend(layout, "system-margins");
    pugi::xml_node left = patch_.Child(margins, "left-margin");
    if (!left) left = patch_.Prepend(margins, "left-margin");
    patch_.SetText(left, tenths);
    // The format requires a right margin beside the left one, so a newly made pair gets the file's
    // default; an existing right margin is left alone.
    if (!patch_.Child(margins, "right-margin"))
      patch_.SetText(patch_.InsertAfter(margins, "right-margin", left), src_.defaultRightMargin);
  }
}

void Writer::Layout(const json& before, const json& after) {
  std::map<int, int> was = Systems(before), now = Systems(after);
  std::set<int> pagesWas = PageStarts(before), pagesNow = PageStarts(after);
  const size_t count = Count();
  auto inside = [&](int m) { return m >= 1 && static_cast<size_t>(m) <= count; };
  std::set<int> startsWas, startsNow;
  for (const auto& [m, margin] : was) startsWas.insert(m);
  for (const auto& [m, margin] : now) startsNow.insert(m);
  for (int m : startsNow)
    if (!inside(m)) Lost(m, "a staff system begins outside the file's measures");
  std::map<int, const json*> wasSystems;
  for (const json& w : List(before, names::kSystems)) wasSystems[RequiredInt(w, names::kFirstMeasure)] = &w;
  for (const json& s : List(after, names::kSystems)) {
    int m = RequiredInt(s, names::kFirstMeasure);
    // Matches systems by first measure and compares the rest of their fields. The first measure
    // and the left margin are left out because the file can take those.
    auto w = wasSystems.find(m);
    if (w != wasSystems.end() && *w->second != s &&
        Without(*w->second, {names::kFirstMeasure, names::kLeftMargin}) !=
            Without(s, {names::kFirstMeasure, names::kLeftMargin}))
      Lost(m, "the staff system changed other than in its left margin");
  }
  bool broken = startsWas != startsNow || pagesWas != pagesNow;
  std::vector<std::pair<int, int>> margins;  // systems whose margin the file must be given
  for (const auto& [m, margin] : now) {
    if (!inside(m)) continue;
    auto w = was.find(m);
    int read = w != was.end() && src_.explicitLayout ? w->second : ReadMargin(MeasureOf(0, m));
    // A system that was there before needs its margin written when the host's value changed. A new
    // system is measured against what the file already gives at that measure, so a margin that
    // agrees by way of the defaults adds nothing.
    if (w != was.end() ? w->second != margin : read != margin) margins.push_back({m, margin});
  }
  if (!broken && margins.empty()) return;
  // Margins in the file are in tenths, which cannot be worked out without the scaling. This is
  // checked before any break is edited.
  if (!margins.empty() && !src_.unitsPerTenth) {
    error = "the left margin of the staff system at measure " + std::to_string(margins[0].first) +
            " changed, but the file has no <defaults><scaling> to give it in tenths";
    return;
  }
  // The host laid the systems out: the file gets them, so that the margins
  // stay with their systems.
  if (!src_.explicitLayout) startsWas = {1}, pagesWas = {1};
  for (int m : startsNow) {
    if (m <= 1 || !inside(m)) continue;
    bool page = pagesNow.count(m) != 0;
    // Skips a start that was there before with the same kind of break; one that turned from system
    // to page break, or back, is written again.
    if (startsWas.count(m) && pagesWas.count(m) == page) continue;
    pugi::xml_node print = Print(MeasureOf(0, m));
    if (page) {
      patch_.SetAttribute(print, "new-page", "yes");
    } else {
      // A page break that became a system break must have its old attribute turned off, or the
      // page would still turn here.
      if (print.attribute("new-page").as_bool()) patch_.SetAttribute(print, "new-page", "no");
      patch_.SetAttribute(print, "new-system", "yes");
    }
  }
  for (int m : startsWas) {
    if (m <= 1 || !inside(m) || startsNow.count(m)) continue;
    // Any part may carry the break, so each one is looked at. The attribute is set to "no" rather
    // than the <print> taken out, because the element may hold layout that must stay.
    for (size_t p = 0; p < src_.parts.size(); ++p) {
      pugi::xml_node print = patch_.Child(MeasureOf(p, m), "print");
      for (const char* a : {"new-system", "new-page"})
        if (print.attribute(a).as_bool()) patch_.SetAttribute(print, a, "no");
    }
  }
  for (const auto& [m, margin] : margins) SetMargin(m, margin);
}

// ---------------------------------------------------------------------------
// Barlines.

void Writer::SetBarline(pugi::xml_node measure, int style) {
  // Finds the last barline at the right edge. A <barline> without a location counts as right,
  // which is the format's default; those at the left or middle are passed over.
  pugi::xml_node bar;
  for (pugi::xml_node b = measure.child("barline"); b; b = b.next_sibling("barline")) {
    std::string loc = b.attribute("location").value();
    if (!patch_.Removed(b) && (loc.empty() || loc == "right")) bar = b;
  }
  if (style == 0) {
    if (!bar) return;
    // For style 0 a barline that holds nothing beyond its style and repeat is taken out whole. One
    // with other content, such as a fermata or an ending, stays and falls through, where its style
    // is reset and a backward repeat removed.
    bool plain = true;
    for (pugi::xml_node c : bar.children())
      plain = plain && (c.type() != pugi::node_element || Named(c, "bar-style") || Named(c, "repeat"));
    if (plain) {
      patch_.Remove(bar);
      return;
    }
  }
  // Appended at the end of the measure, so that it follows the music it closes.
  if (!bar) {
    bar = patch_.Append(measure, "barline");
    patch_.SetAttribute(bar, "location", "right");
  }
  pugi::xml_node styleNode = patch_.Child(bar, "bar-style");
  if (!styleNode) styleNode = patch_.Prepend(bar, "bar-style");
  // The text is set only when it differs, so that an element that is already right keeps its
  // bytes.
  if (Trimmed(styleNode.child_value()) != BarStyleName(style)) patch_.SetText(styleNode, BarStyleName(style));
  pugi::xml_node repeat = patch_.Child(bar, "repeat");
  bool backward = repeat && !std::strcmp(repeat.attribute("direction").value(), "backward");
  // Style 6 is the one that goes with a backward repeat. The two are kept in step: moving to style
  // 6 adds or turns the <repeat>, and moving away from it takes a backward one out.
  if (style == 6 && !backward) {
    if (repeat) {
      patch_.SetAttribute(repeat, "direction", "backward");
    } else {
      patch_.SetAttribute(patch_.Append(bar, "repeat"), "direction", "backward");
    }
  } else if (style != 6 && backward) {
    patch_.Remove(repeat);
  }
}

void Writer::Barlines(const json& before, const json& after) {
  // The namespace is spelled out because the member function of the same name hides the free one.
  std::map<int, int> was = musicxml::Barlines(before), now = musicxml::Barlines(after);
  std::map<int, int> all = now;
  // Measures that lost their entry join with style 0, while emplace leaves those that still have
  // one as they are. A missing entry and an explicit 0 then compare equal below.
  for (const auto& [m, s] : was) all.emplace(m, 0);
  for (const auto& [m, style] : all) {
    auto w = was.find(m);
    if ((w == was.end() ? 0 : w->second) == style) continue;
    if (m < 1 || static_cast<size_t>(m) > Count()) continue;
    if (style < 0 || style > 6) {
      Lost(m, "a barline of a style MusicXML cannot name");
      continue;
    }
    for (size_t p = 0; p < src_.parts.size(); ++p) SetBarline(MeasureOf(p, m), style);
  }
}

// ---------------------------------------------------------------------------
// Key and time signatures.

// Each measure whose value changed between two maps by measure (inside the
// score's `count` measures), with its value after (null: taken out).
template <typename V, typename Fn>
void EachChange(const std::map<int, V>& was, const std::map<int, V>& now, size_t count, Fn fn) {
  std::set<int> measures;
  for (const auto& [m, v] : was) measures.insert(m);
  for (const auto& [m, v] : now) measures.insert(m);
  for (int m : measures) {
    auto a = was.find(m), b = now.find(m);
    // Each measure comes from at least one of the maps, so an entry found on one side alone counts
    // as a change.
    if ((a != was.end() && b != now.end() && a->second == b->second) || m < 1 || static_cast<size_t>(m) > count)
      continue;
    // The pointer refers into `now`, so the callback must not keep it beyond the call.
    fn(m, b == now.end() ? nullptr : &b->second);
  }
}

// The measure's <attributes> before its music, made (after its <print>)
// when it has none.
pugi::xml_node Writer::StartAttributes(pugi::xml_node measure) {
  pugi::xml_node print;
  for (pugi::xml_node c = measure.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || patch_.Removed(c)) continue;
    if (Named(c, "attributes")) return c;
    // An <attributes> after the first note, backup or forward takes effect later in the measure,
    // so the search ends there and a new one is made at the front.
    if (Named(c, "note") || Named(c, "backup") || Named(c, "forward")) break;
    if (Named(c, "print")) print = c;
  }
  return print ? patch_.InsertAfter(measure, "attributes", print) : patch_.Prepend(measure, "attributes");
}

// A new element of <attributes> in its place: after the last of `after`.
pugi::xml_node Writer::InsertInAttributes(pugi::xml_node attributes, const char* name,
                                          std::initializer_list<const char*> after) {
  // `after` names the elements that come before the new one in the format's order. For a <time>,
  // an existing <key> or <divisions> is passed and the new element goes behind the last of them;
  // with none it goes first.
  pugi::xml_node last;
  for (pugi::xml_node c = attributes.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && !patch_.Removed(c) &&
        std::any_of(after.begin(), after.end(), [&](const char* n) { return Named(c, n); }))
      last = c;
  return last ? patch_.InsertAfter(attributes, name, last) : patch_.Prepend(attributes, name);
}

pugi::xml_node Writer::Last(pugi::xml_node measure, const char* name) const {
  pugi::xml_node last;
  for (pugi::xml_node a = measure.child("attributes"); a; a = a.next_sibling("attributes")) {
    if (patch_.Removed(a)) continue;
    // A signature without a number, or with number "1", is accepted; one such as <key number="2">,
    // for another staff, is passed over. The search covers every <attributes> of the measure, so a
    // change after the music has begun wins over one at its start.
    for (pugi::xml_node k = a.child(name); k; k = k.next_sibling(name))
      if (!patch_.Removed(k) && (!k.attribute("number") || !std::strcmp(k.attribute("number").value(), "1")))
        last = k;
  }
  return last;
}

// Takes the measure's last <key> or <time> out of each part, and its
// <attributes> when nothing is left there.
void Writer::TakeOut(int measure, const char* name) {
  for (size_t p = 0; p < src_.parts.size(); ++p) {
    pugi::xml_node element = Last(MeasureOf(p, measure), name);
    if (!element) continue;
    pugi::xml_node attributes = element.parent();
    patch_.Remove(element);
    // Only elements not taken out count; whitespace and comments do not keep <attributes> alive.
    // One that still holds <divisions> stays, since the durations after it depend on it.
    bool empty = true;
    for (pugi::xml_node c = attributes.first_child(); c && empty; c = c.next_sibling())
      empty = c.type() != pugi::node_element || patch_.Removed(c);
    if (empty) patch_.Remove(attributes);
  }
}

void Writer::Keys(const json& before, const json& after) {
  if (Member(before, names::kKeySignatures) == Member(after, names::kKeySignatures)) return;
  // The key word of each change, by measure: as the loader names it ("D
  // major"), or its word (-1 for one no name or word gives).
  auto words = [](const json& doc) {
    std::map<int, int> out;
    for (const json& k : List(doc, names::kKeySignatures)) {
      std::optional<uint16_t> word;
      if (k.contains(names::kKey) && k[names::kKey].is_string())
        word = simhost::score_signatures::KeyWord(k[names::kKey].get<std::string>());
      // A key name that gives no word falls back on the numeric field, and to -1 without that,
      // which is reported below as a loss.
      out[RequiredInt(k, names::kMeasure)] = word ? *word : Int(k, names::kKeyWord, -1);
    }
    return out;
  };
  const json& staves = List(after, names::kStaves);
  EachChange(words(before), words(after), Count(), [&](int m, const int* changed) {
    if (!changed) {
      // The change the file gave here is gone: the key before holds on.
      TakeOut(m, "key");
      return;
    }
    // The high part of the word is the mode (0 major, 1 minor) and the low byte is the fifths as a
    // signed number. 254 is 0x00FE: mode 0 and -2 fifths, B flat major. 257 is 0x0101: mode 1 and
    // 1 fifth, E minor.
    const int word = *changed, mode = word >> 8, concert = static_cast<int8_t>(word & 0xFF);
    if (word < 0 || mode > 1 || concert < -7 || concert > 7) {
      Lost(m, "a key signature MusicXML's fifths and mode cannot give");
      return;
    }
    for (size_t p = 0; p < src_.parts.size(); ++p) {
      // Written in the part's transposition, as the importer takes it to concert pitch.
      size_t staff = static_cast<size_t>(src_.parts[p].firstInstrument - 1);
      const json& transposition = staff < staves.size() ? Member(staves[staff], names::kTransposition) : json();
      int alteration = transposition.is_null() ? 0 : RequiredInt(transposition, names::kAlteration);
      // Twelve fifths lead back to the same sounding key, so a result beyond seven sharps or flats
      // is folded into range. A concert key of 5 with an alteration of -3 gives 8, written as -4.
      int fifths = concert - alteration;
      while (fifths > 7) fifths -= 12;
      while (fifths < -7) fifths += 12;
      pugi::xml_node node = MeasureOf(p, m), key = Last(node, "key");
      // A key spelled by single altered steps has no <fifths>; it is kept as it is and reported.
      if (key && !patch_.Child(key, "fifths")) {
        Lost(m, "the key signature, which the file gives otherwise than by fifths");
        continue;
      }
      if (!key) {
        // The list includes "key", so the new one goes behind any that belong to other staves.
        // Major is written without a <mode>.
        key = InsertInAttributes(StartAttributes(node), "key", {"footnote", "level", "divisions", "key"});
        patch_.SetText(patch_.Append(key, "fifths"), std::to_string(fifths));
        if (mode == 1) patch_.SetText(patch_.Append(key, "mode"), "minor");
        continue;
      }
      pugi::xml_node f = patch_.Child(key, "fifths");
      // An empty <fifths> reads as 0 and would look right for C major, so its text is checked as
      // well.
      if (std::lround(Number(f)) != fifths || Trimmed(f.child_value()).empty()) patch_.SetText(f, std::to_string(fifths));
      pugi::xml_node modeNode = patch_.Child(key, "mode");
      std::string had = modeNode ? Trimmed(modeNode.child_value()) : std::string();
      // Words that mean the same mode are respected: "aeolian" stays for minor, and "ionian",
      // "none" or an empty mode stay for major. Another word, such as "dorian", is replaced.
      bool minor = had == "minor" || had == "aeolian";
      if (mode == 1 && !minor) {
        if (!modeNode) modeNode = patch_.InsertAfter(key, "mode", f);
        patch_.SetText(modeNode, "minor");
      } else if (mode == 0 && modeNode && had != "major" && had != "none" && had != "ionian" && !had.empty()) {
        patch_.SetText(modeNode, "major");
      }
    }
  });
}

void Writer::Times(const json& before, const json& after) {
  // The values are held as dumped JSON, so that any kind of value can be compared as a string; the
  // callback parses it back.
  std::map<int, std::string> was, now;
  for (const json& s : List(Member(before, names::kMeasures), names::kSettings))
    if (s.contains(names::kTimeSignature)) was[RequiredInt(s, names::kMeasure)] = s[names::kTimeSignature].dump();
  for (const json& s : List(Member(after, names::kMeasures), names::kSettings))
    if (s.contains(names::kTimeSignature)) now[RequiredInt(s, names::kMeasure)] = s[names::kTimeSignature].dump();
  EachChange(was, now, Count(), [&](int m, const std::string* changed) {
    if (!changed) {
      TakeOut(m, "time");
      return;
    }
    // "3/4": beats and beat type.
    const json value = json::parse(*changed);
    std::string text = value.is_string() ? value.get<std::string>() : "";
    size_t slash = text.find('/');
    std::string beats = slash == std::string::npos ? "" : text.substr(0, slash);
    std::string type = slash == std::string::npos ? "" : text.substr(slash + 1);
    // Only plain numbers of one to five digits pass on both sides of the first slash. "6/8" is
    // written, while "3+2/8" fails on its beats and "C" has no slash; both are reported as losses,
    // as is a value that is no text.
    auto digits = [](const std::string& t) {
      return !t.empty() && t.size() <= 5 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(beats) || !digits(type)) {
      Lost(m, "the time signature " + Cut(text));
      return;
    }
    for (size_t p = 0; p < src_.parts.size(); ++p) {
      pugi::xml_node node = MeasureOf(p, m), time = Last(node, "time");
      if (!time) {
        time = InsertInAttributes(StartAttributes(node), "time", {"footnote", "level", "divisions", "key", "time"});
        patch_.SetText(patch_.Append(time, "beats"), beats);
        patch_.SetText(patch_.Append(time, "beat-type"), type);
        continue;
      }
      pugi::xml_node bn = patch_.Child(time, "beats"), tn = patch_.Child(time, "beat-type");
      // Further <beats> or <beat-type> elements mean a signature put together from several, and a
      // <time> without them has no metre to replace. Either way the file's own form is kept.
      if (!bn || !tn || bn.next_sibling("beats") || tn.next_sibling("beat-type")) {
        Lost(m, "the time signature, which the file gives as one of several parts");
        continue;
      }
      if (Trimmed(bn.child_value()) != beats) patch_.SetText(bn, beats);
      if (Trimmed(tn.child_value()) != type) patch_.SetText(tn, type);
    }
  });
}

// ---------------------------------------------------------------------------
// Expressions.

Writer::Walk& Writer::WalkOf(const PartMusic& part, size_t m) {
  pugi::xml_node measure = part.measures[m];
  auto [it, added] = walks_.try_emplace(measure.internal_object());
  Walk& w = it->second;
  // A measure already walked is returned as it was then; directions made since are found through
  // `last`, not in the steps. The first call must therefore come after the measure's unwanted
  // expressions are taken out, which is the order Expressions follows.
  if (!added) return w;
  // The place as the importer counts it: host units to the last change of
  // divisions, and the divisions since.
  double div = part.divisions[m], units = 0, since = 0;
  // With 4 divisions to a quarter, 8 divisions since the last change are 8 * 1024 / 4 = 2048
  // units. Before any divisions are known the place stays at the units counted so far.
  auto place = [&]() { return since == 0 || div <= 0 ? units : units + since * kQuarterUnits / div; };
  bool music = false, back = false;
  size_t index = 0;
  for (pugi::xml_node c = measure.first_child(); c; c = c.next_sibling(), ++index) {
    if (c.type() != pugi::node_element || patch_.Removed(c)) continue;
    if (Named(c, "attributes")) {
      if (pugi::xml_node d = c.child("divisions")) {
        double now = Number(d);
        if (now > 0 && now != div) {
          // The stretch so far is turned into units with the old divisions before the new ones
          // take over; the other way round would rescale music already passed.
          units = place();
          since = 0;
          div = now;
        }
      }
    } else if (Named(c, "note")) {
      music = true;
      // A grace note takes no time, and a chord note sounds with the one before it, so neither
      // moves the place on.
      if (!c.child("grace") && !c.child("chord")) since += Number(c.child("duration"));
    } else if (Named(c, "backup") || Named(c, "forward")) {
      music = true;
      bool backup = Named(c, "backup");
      since += backup ? -Number(c.child("duration")) : Number(c.child("duration"));
      back = back || backup;
    }
    Step s{c, index, place(), div};
    // A barline without a location counts as a right one here. New directions must not land behind
    // it, so it becomes neither a fixed point nor a forward step.
    bool rightBar = Named(c, "barline") && std::strcmp(c.attribute("location").value(), "left") != 0;
    // Overwritten as the loop goes on, so it ends as the last direction in the measure, even one
    // after a <backup>, or else the last element before the music.
    if (Named(c, "direction") || (!music && !rightBar)) {
      w.fixed = s;
      w.hasFixed = true;
    }
    // Steps stop at the first <backup>, since from there the place jumps back. Up to it the place
    // does not decrease, which the binary search in Create relies on.
    if (!back && !rightBar) w.forward.push_back(s);
  }
  return w;
}

void Writer::Create(int measure, const Placed& x, const std::string& text) {
  for (const PartMusic& part : src_.parts) {
    // Staves are numbered through the whole score; a part covers `staves` of them from its first
    // instrument on. The first part that covers the staff takes the expression.
    if (x.staff < part.firstInstrument || x.staff >= part.firstInstrument + part.staves) continue;
    size_t m = static_cast<size_t>(measure - 1);
    Walk& w = WalkOf(part, m);
    const double target = static_cast<double>(x.position);
    // The last step up to the position, or the last direction when it comes later.
    auto up = std::upper_bound(w.forward.begin(), w.forward.end(), target,
                               [](double t, const Step& s) { return t < s.units; });
    const Step* at = up == w.forward.begin() ? nullptr : &*(up - 1);
    // The later of the two in the file wins, so that the new direction stands behind the existing
    // ones. That point may lie beyond the wanted position, which the offset then makes up for.
    if (w.hasFixed && (!at || w.fixed.index > at->index)) at = &w.fixed;
    double units = at ? at->units : 0, div = at ? at->divisions : part.divisions[m];
    std::string offset;
    // No <offset> is needed when the insertion point already falls on the position, so unknown
    // divisions matter only past this test.
    if (std::llround(units) != x.position) {
      if (div <= 0) {
        Lost(measure, "a new expression inside a measure that comes before any <divisions>");
        return;
      }
      // The distance from the insertion point in divisions, negative when the point lies later.
      // For position 1024 behind a direction at 2048, with 4 divisions, it is (1024 - 2048) * 4 /
      // 1024 = -4.
      offset = Shortest((target - units) * div / kQuarterUnits, x.position, [&](double o) {
        return static_cast<int64_t>(std::llround(units + o * kQuarterUnits / div));
      });
    }
    pugi::xml_node node = part.measures[m];
    // Remembers the last direction put behind this point, so that a second one follows it. Without
    // this each would go directly behind the point, and several would come out in reverse order.
    // The null key stands for the front of the measure.
    pugi::xml_node& last = w.last[at ? at->node.internal_object() : nullptr];
    pugi::xml_node dir = last ? patch_.InsertAfter(node, "direction", last)
                         : at  ? patch_.InsertAfter(node, "direction", at->node)
                               : patch_.Prepend(node, "direction");
    last = dir;
    // The children are built straight into the new node, in the order the format asks for:
    // <direction-type>, <offset>, <staff>.
    dir.append_attribute("placement").set_value("above");
    dir.append_child("direction-type").append_child(x.style ? "rehearsal" : "words").append_child(pugi::node_pcdata).set_value(text.c_str());
    if (!offset.empty()) dir.append_child("offset").append_child(pugi::node_pcdata).set_value(offset.c_str());
    // The staff is counted within the part, from 1: staff 5 of the score in a part that begins at
    // staff 4 is written as 2. A part with one staff needs no such element.
    if (part.staves > 1)
      dir.append_child("staff").append_child(pugi::node_pcdata).set_value(
          std::to_string(x.staff - part.firstInstrument + 1).c_str());
    return;
  }
  Lost(measure, "a new expression on staff " + std::to_string(x.staff) + ", which the file does not have");
}

void Writer::RemoveNode(pugi::xml_node dt) {
  pugi::xml_node dir = dt.parent();
  // One <direction> can hold several <direction-type> elements, each perhaps a different
  // expression, so the whole is taken out only once the last of them is gone.
  patch_.Remove(dt);
  if (!patch_.Child(dir, "direction-type")) patch_.Remove(dir);
}

// A kept mark the host letters anew: its text in every part that prints it.
void Writer::Reletter(const ExpressionNode& node, const std::string& text) {
  auto set = [&](pugi::xml_node dt) {
    pugi::xml_node first = patch_.Child(dt, "rehearsal");
    if (!first || Trimmed(first.child_value()) == text) return;
    patch_.SetText(first, text);
    // The new text replaces the mark as a whole, so further <rehearsal> elements of the same node
    // would leave old letters beside it. A removed element stays in the DOM, so stepping on from
    // it still works.
    for (pugi::xml_node r = first.next_sibling("rehearsal"); r; r = r.next_sibling("rehearsal")) patch_.Remove(r);
  };
  set(node.directionType);
  for (pugi::xml_node copy : node.copies) set(copy);
}

void Writer::Expressions(const json& before, const json& after) {
  std::map<int, std::vector<Placed>> was = musicxml::Expressions(before), now = musicxml::Expressions(after);
  std::map<int, std::vector<Placed>> all = now;
  // Adds measures whose expressions are all gone, with an empty list, so that the loop below
  // visits them and removes their nodes.
  for (const auto& [m, list] : was) all.emplace(m, std::vector<Placed>{});
  // Each old mark's number in the host's lettering before the command.
  std::map<int, std::vector<int64_t>> numbered;
  int64_t marks = 0;
  for (const auto& [m, list] : was)
    for (const Placed& x : list) numbered[m].push_back(x.style ? ++marks : 0);
  marks = 0;
  for (const auto& [m, list] : all) {
    if (m < 1 || static_cast<size_t>(m) > src_.expressions.size()) {
      if (!list.empty()) Lost(m, "a new expression outside the file's measures");
      continue;
    }
    const std::vector<ExpressionNode>& nodes = src_.expressions[static_cast<size_t>(m - 1)];
    const std::vector<Placed>& old = was[m];
    // Each expression kept finds the one it was: the first of the same place and text.
    std::map<Placed, std::vector<size_t>> waiting;
    // Filled from the end, so that the back of each vector is the earliest entry. Equal
    // expressions at places 2 and 5 give {5, 2}: the first old one takes 2, the next takes 5, and
    // duplicates keep their order.
    for (size_t j = list.size(); j-- > 0;) waiting[list[j]].push_back(j);
    std::vector<long> from(list.size(), -1);  // the old expression each one was
    for (size_t i = 0; i < old.size(); ++i) {
      auto it = waiting.find(old[i]);
      if (it != waiting.end() && !it->second.empty()) {
        from[it->second.back()] = static_cast<long>(i);
        it->second.pop_back();
      } else if (i < nodes.size()) {
        // An old expression with no equal left is taken out together with its copies in other
        // parts. One that was moved or edited goes this way too and is created anew below.
        RemoveNode(nodes[i].directionType);
        for (pugi::xml_node copy : nodes[i].copies) RemoveNode(copy);
      }
    }
    for (size_t j = 0; j < list.size(); ++j) {
      const Placed& x = list[j];
      // Counted for kept and new marks alike, before any of the exits below, since each mark
      // shifts the letters of those after it.
      if (x.style) ++marks;
      // Style 6 shows the measure number as Numbers left it, the other marks the host's lettering
      // for their place in the count, and plain text its definition without tags.
      std::string text = x.style == 6   ? Trimmed(numbers_[static_cast<size_t>(m - 1)])
                         : x.style != 0 ? HostMarkText(x.style, marks)
                                        : Untagged(x.text);
      if (from[j] >= 0) {
        // A kept mark the host now letters otherwise (or a number mark of a
        // renumbered measure); one it letters as before keeps its text.
        const size_t i = static_cast<size_t>(from[j]);
        // The comparison is with the host's own lettering before the command, not with the file's
        // text. If the first of three marks is removed, the second goes from number 2 to 1 and
        // gets new text; a mark whose lettering did not move keeps the file's wording.
        bool anew = x.style == 6 ? numbers_[static_cast<size_t>(m - 1)] != src_.measureNumbers[static_cast<size_t>(m - 1)]
                                 : x.style >= 1 && x.style <= 5 && HostMarkText(x.style, numbered[m][i]) != text;
        if (anew && i < nodes.size()) Reletter(nodes[i], text);
        continue;
      }
      if (x.notText) {
        Lost(m, "a new expression that is no text expression (a shape or a MIDI expression)");
        continue;
      }
      // A partial loss: the line is noted, but the expression is still written on its own staff.
      if (x.staffList) Lost(m, "a new expression's staff list (written on its staff alone)");
      if (Trimmed(text).empty()) {
        Lost(m, "a new expression without text");
        continue;
      }
      Create(m, x, text);
    }
  }
}

// ---------------------------------------------------------------------------
// What the writer does not write: each change named with its measure.

void Writer::Others(const json& before, const json& after) {
  // Lists of things at measures: each measure whose entries changed.
  auto byMeasure = [&](const char* key, const std::string& what) {
    if (Member(before, key) == Member(after, key)) return;
    std::map<int, std::vector<json>> a, b;
    // Entries without a measure go under their first measure, and those with neither under 0,
    // which is reported without a measure.
    for (const json& e : List(before, key)) a[Int(e, names::kMeasure, Int(e, names::kFirstMeasure))].push_back(e);
    for (const json& e : List(after, key)) b[Int(e, names::kMeasure, Int(e, names::kFirstMeasure))].push_back(e);
    std::set<int> ms;
    for (const auto& [m, l] : a) ms.insert(m);
    for (const auto& [m, l] : b) ms.insert(m);
    for (int m : ms)
      if (a[m] != b[m]) Lost(m, what + " changed");
  };
  // The other sections the importer reads. The host's records of no section
  // the file can hold (an expression's category, a text block) are the
  // host's own and not named.
  byMeasure(names::kStaffTimeSignatures, "a staff's time signature");
  byMeasure(names::kEntries, "the notes");
  if (Member(before, names::kTitle) != Member(after, names::kTitle)) Lost(0, "the score's title changed");
  if (Member(before, names::kPageFormat) != Member(after, names::kPageFormat))
    Lost(0, "the score's page format changed");
  // The measures: their count, and what each holds beyond its barline.
  const json& mw = Member(before, names::kMeasures);
  const json& mn = Member(after, names::kMeasures);
  if (Member(mw, names::kCount) != Member(mn, names::kCount)) Lost(0, "measures were added or taken out");
  // Settings and count are left out because they are compared on their own; whatever else the
  // section holds gets one line for the whole score.
  if (Without(mw, {names::kSettings, names::kCount}) != Without(mn, {names::kSettings, names::kCount}))
    Lost(0, "the measures' settings changed");
  // Each measure's settings beyond those written above.
  auto others = [](const json& measures) {
    std::map<int, json> out;
    for (const json& s : List(measures, names::kSettings))
      out[RequiredInt(s, names::kMeasure)] = Without(s, {names::kBarline, names::kPageBreak, names::kTimeSignature});
    return out;
  };
  std::map<int, json> sa = others(mw), sb = others(mn);
  std::set<int> ms;
  for (const auto& [m, s] : sa) ms.insert(m);
  for (const auto& [m, s] : sb) ms.insert(m);
  for (int m : ms) {
    // A measure without settings stands as an object with just its number. If an entry held
    // nothing but a barline and then vanished, both sides come to {measure: 4}, say, and no loss
    // is named for a change already written.
    json a = sa.count(m) ? sa[m] : json{{names::kMeasure, m}}, b = sb.count(m) ? sb[m] : json{{names::kMeasure, m}};
    if (a == b) continue;
    std::set<std::string> fields;
    // Names are gathered from both sides, so that a field taken out is reported as well as one
    // added or altered.
    for (const json* o : {&a, &b})
      for (auto it = o->begin(); it != o->end(); ++it) fields.insert(it.key());
    for (const std::string& f : fields)
      if (Member(a, f.c_str()) != Member(b, f.c_str()))
        Lost(m, "the measure's " + f + " changed");
  }
}

}  // namespace

bool Write(Source& source, const json& before, const json& after, bool compressed, std::string& bytes,
           std::vector<std::string>& warnings, std::string& error, bool lossy) {
  bytes.clear();
  // Lives until the function returns, and its destructor puts the DOM back as parsed on each way
  // out, so the same source can be written again after a failure.
  Patch patch(source.text, source.doc);
  Writer w(source, patch);
  try {
    if (source.parts.empty() || source.parts[0].measures.empty()) throw std::runtime_error("the file holds no music");
    // The order counts: Numbers fills the list Expressions reads, and Expressions comes after the
    // steps that edit <attributes> and barlines, so that its walks see them. After an error the
    // remaining steps are skipped.
    w.Numbers(before, after);
    w.Staves(before, after);
    w.Layout(before, after);
    if (w.error.empty()) w.Barlines(before, after);
    if (w.error.empty()) w.Keys(before, after);
    if (w.error.empty()) w.Times(before, after);
    if (w.error.empty()) w.Expressions(before, after);
    if (w.error.empty()) w.Others(before, after);
  } catch (const std::exception& e) {
    w.error = std::string("the changes cannot be written: ") + e.what();
  }
  // A file in another encoding can still be written when nothing changed, since the text then
  // needs no edits.
  if (w.error.empty() && patch.Changed() && !source.utf8)
    w.error = "the file is not in UTF-8; changes are written into UTF-8 files only";
  if (!w.error.empty()) {
    error = w.error;
    return false;
  }
  // Losses are gathered over all steps before refusing, so the caller sees the full list at once.
  // When they are accepted they are passed on as warnings.
  if (!w.losses.empty() && !lossy) {
    error = "the command made changes the file cannot be given (--lossy writes the others):";
    for (const std::string& l : w.losses) error += "\n" + l;
    return false;
  }
  for (const std::string& l : w.losses) warnings.push_back(l);
  std::string xml;
  // Text bound for an archive is held to the limit for unpacked XML, and plain text to the limit
  // for a file; the packed size is checked separately below.
  if (!patch.Emit(xml, compressed ? kMaxXmlBytes : kMaxFileBytes, error)) return false;
  if (!compressed) {
    bytes = std::move(xml);
    return true;
  }
  // An untouched archive is handed back byte for byte rather than packed anew.
  if (source.compressed && !patch.Changed()) {
    bytes = source.archive;
    return true;
  }
  std::string rootPath = source.rootPath.empty() ? "score.musicxml" : source.rootPath;
  if (!PackScore(xml, rootPath, source.compressed ? source.archive : std::string(), bytes, error)) return false;
  // The size is known only after packing. The output is cleared on failure, so that an oversized
  // archive is not left with the caller.
  if (bytes.size() > kMaxFileBytes) {
    error = LargerThan("archive", bytes.size(), kMaxFileBytes);
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace musicxml
