/*
 * Reads a score from JSON text into a document and its ScoreInfo, and writes the two back as JSON.
 * Loading checks the limits of the text, parses it, and walks the tree section by section; each
 * value passes a checking helper that throws a Fault with its place in the file. The sections run
 * in a fixed order, since later ones use the staves, measures, formats and current part read
 * before them. The caller's document is replaced only after everything has succeeded. Writing goes
 * from the records to an ordered tree, which is then printed compactly.
 */
#include "score.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "layout.h"
#include "le.h"
#include "records.h"
#include "score_cells.h"
#include "score_expressions.h"
#include "score_signatures.h"
#include "score_staves.h"
#include "score_limits.h"

namespace simhost {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr int kMaxNumber = 32767;  // measures, staves, systems and parts are 16-bit numbers
// The unit of all durations here: a quarter note lasts 1024 and a 64th note 64.
constexpr int32_t kWholeNote = 4096;

// Pages the loader makes when the score gives none of their sizes.
constexpr int32_t kPageHeight = 3168;
constexpr int16_t kPageTopMargin = -144;
constexpr int16_t kPageBottomMargin = 144;

// A fault in the file: where (a JSON pointer) and what is wrong.
struct Fault {
  std::string place;
  std::string what;
};

// Makes a key fit for a JSON pointer, where / separates the steps: "a/b~c" becomes "a~1b~0c".
// Going one character at a time keeps the ~ of a new escape from being escaped again.
std::string Escape(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

std::string Shown(const json& v) { return ShownValue(v); }

// The separator goes in front of each item but the first, so one item stands alone and no items
// give an empty text.
std::string Join(const std::vector<std::string>& items, const char* sep = ", ") {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + items[i];
  return out;
}

// An object of the file as it is read: refuses fields it does not know and
// names the one that is missing.
class Obj {
 public:
  // All keys are checked on construction, so a misspelt optional field is refused at once instead
  // of being silently taken as absent. The object keeps a reference to `v`, which must outlive it.
  Obj(const json& v, std::string ptr, std::initializer_list<const char*> known)
      : v_(v), ptr_(std::move(ptr)), known_(known.begin(), known.end()) {
    if (!v_.is_object()) throw Fault{ptr_, "must be an object {...}, not " + Shown(v_)};
    for (auto it = v_.begin(); it != v_.end(); ++it) {
      if (std::find(known_.begin(), known_.end(), it.key()) == known_.end())
        throw Fault{ptr_ + "/" + Escape(it.key()),
                    "unknown field \"" + it.key() + "\" (the fields here are " + KnownList() + ")"};
    }
  }
  bool Has(const char* key) const { return v_.contains(key); }
  const json& At(const char* key) const {
    // The root's own pointer is empty, so "/" stands in for it in the message.
    if (!v_.contains(key)) throw Fault{ptr_.empty() ? "/" : ptr_, "the field \"" + std::string(key) + "\" is missing"};
    return v_.at(key);
  }
  // The key is not escaped, so it must hold neither ~ nor /.
  std::string Ptr(const char* key) const { return ptr_ + "/" + key; }
  const std::string& ptr() const { return ptr_; }

 private:
  std::string KnownList() const {
    std::vector<std::string> names;
    for (const std::string& k : known_) names.push_back("\"" + k + "\"");
    return Join(names);
  }
  const json& v_;
  std::string ptr_;
  std::vector<std::string> known_;
};

// A number written with a fraction or exponent, such as 3.0, is refused, because the parser holds
// it as floating point.
int Int(const json& v, const std::string& ptr, int lo, int hi) {
  std::string range = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  if (!v.is_number_integer()) throw Fault{ptr, "must be " + range + ", not " + Shown(v)};
  int64_t n = v.get<int64_t>();
  // An unsigned value above the signed range would wrap: 18446744073709551615 would read as -1 and
  // pass as a margin. Raising it to INT64_MAX makes the range check below refuse it.
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) n = INT64_MAX;
  if (n < lo || n > hi) throw Fault{ptr, "must be " + range + ", not " + Shown(v)};
  return static_cast<int>(n);
}

bool Bool(const json& v, const std::string& ptr) {
  if (!v.is_boolean()) throw Fault{ptr, "must be true or false, not " + Shown(v)};
  return v.get<bool>();
}

std::string String(const json& v, const std::string& ptr) {
  if (!v.is_string()) throw Fault{ptr, "must be a text in double quotes, not " + Shown(v)};
  return v.get<std::string>();
}

// Hands back the same value, so callers can check and bind it in one line. An empty list passes
// only where the caller allows it.
const json& Array(const json& v, const std::string& ptr, bool mayBeEmpty) {
  if (!v.is_array()) throw Fault{ptr, "must be a list [...], not " + Shown(v)};
  if (!mayBeEmpty && v.empty()) throw Fault{ptr, "must not be empty"};
  return v;
}

// "A-B" (or "A") inside [lo, hi], read for the field at `ptr`.
void Range(const json& v, const std::string& ptr, int lo, int hi, const char* what, int& first, int& last) {
  // CheckRange does the parsing and answers with a text; an empty one means success. Here the text
  // becomes a Fault that carries the field's place.
  if (!v.is_string()) throw Fault{ptr, "must be a range of " + std::string(what) + " such as \"5-12\", not " + Shown(v)};
  std::string wrong = CheckRange(v.get<std::string>(), lo, hi, what, first, last);
  if (!wrong.empty()) throw Fault{ptr, wrong};
}

int TimeSignatureDuration(const json& v, const std::string& ptr) {
  std::string text = String(v, ptr);
  size_t slash = text.find('/');
  int beats = 0, unit = 0;
  // The order of the tests matters: the slash must be found, with something after it, before the
  // subtraction is made. One or two digits on each side keep stoi from overflowing, and signs and
  // spaces are refused.
  bool ok = slash != std::string::npos && slash > 0 && slash + 1 < text.size() && slash <= 2 &&
            text.size() - slash - 1 <= 2 &&
            std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '/'; }) &&
            std::count(text.begin(), text.end(), '/') == 1;
  if (ok) {
    beats = std::stoi(text.substr(0, slash));
    unit = std::stoi(text.substr(slash + 1));
    ok = beats >= 1 && (unit == 1 || unit == 2 || unit == 4 || unit == 8 || unit == 16 || unit == 32 || unit == 64);
  }
  if (!ok)
    throw Fault{ptr, "must be a time signature such as \"3/4\" (1 to 99 beats of a whole, half, quarter, ... or "
                     "64th note), not " + Shown(v)};
  // Each permitted unit divides 4096, so nothing is rounded: 3/4 gives 12288 / 4 = 3072 and 6/8
  // gives 24576 / 8 = 3072.
  return kWholeNote * beats / unit;
}

// Gathers both results of one load, so that a Fault halfway drops them together.
struct Loaded {
  Document doc;
  ScoreInfo info;
};

// Fills `out` step by step and throws at the first fault, leaving it half filled. LoadScoreText
// therefore passes a fresh object and throws it away on failure.
void Load(const json& root, Loaded& out) {
  Document& d = out.doc;
  ScoreInfo& info = out.info;
  // The fields of the cell, staff, signature and expression sections are listed here as well,
  // though their own loaders receive the root. Without that, Obj would refuse them as unknown.
  Obj top(root, "", {"title", "description", "staves", "measures", "systems", "pages", "pageFormat", "parts",
                     "currentPart", "selection", score_cells::kFields[0], score_cells::kFields[1],
                     score_cells::kFields[2], score_staves::kFields[0], score_staves::kFields[1],
                     score_signatures::kFields[0], score_signatures::kFields[1], score_expressions::kFields[0],
                     score_expressions::kFields[1], score_expressions::kFields[2], score_expressions::kFields[3]});
  if (top.Has("title")) info.title = String(top.At("title"), top.Ptr("title"));
  if (top.Has("description")) info.description = String(top.At("description"), top.Ptr("description"));

  // Staves, in the document's staff order.
  {
    const json& staves = Array(top.At("staves"), top.Ptr("staves"), false);
    if (staves.size() > size_t(kMaxNumber)) throw Fault{top.Ptr("staves"), "has more than 32767 staves"};
    // Instrument number to its index in the list, kept so that the message about a duplicate can
    // point to the first use.
    std::map<int, size_t> seen;
    for (size_t i = 0; i < staves.size(); ++i) {
      std::string ptr = top.Ptr("staves") + "/" + std::to_string(i);
      Obj s(staves[i], ptr, {"instrument", "name", "abbreviation", score_staves::kStaffFields[0]});
      StaffInfo staff;
      int inst = Int(s.At("instrument"), s.Ptr("instrument"), 1, kMaxNumber);
      if (seen.count(inst))
        throw Fault{s.Ptr("instrument"), "instrument " + std::to_string(inst) + " is already the staff at /staves/" +
                                             std::to_string(seen[inst])};
      seen[inst] = i;
      staff.instrument = static_cast<int16_t>(inst);
      if (s.Has("name")) staff.name = String(s.At("name"), s.Ptr("name"));
      if (s.Has("abbreviation")) staff.abbreviation = String(s.At("abbreviation"), s.Ptr("abbreviation"));
      // The names go to the info and the number to the document, both in file order. A missing
      // name stays empty, and the writer leaves it out.
      info.staves.push_back(staff);
      d.staffOrder.push_back(staff.instrument);
    }
  }

  // Measures and their settings.
  Obj measures(top.At("measures"), top.Ptr("measures"), {"count", "settings"});
  const int count = Int(measures.At("count"), measures.Ptr("count"), 1, kMaxNumber);
  // One element more than there are measures, so that a measure's number is its index; element 0
  // is unused.
  std::vector<rec::Measure> measure(static_cast<size_t>(count) + 1);
  std::map<int, std::string> pageBreakAt;  // measure -> pointer of its setting
  std::map<int, int32_t> signatures;       // measure -> duration of the signature starting there
  if (measures.Has("settings")) {
    const json& settings = Array(measures.At("settings"), measures.Ptr("settings"), true);
    std::map<int, size_t> seen;
    for (size_t i = 0; i < settings.size(); ++i) {
      std::string ptr = measures.Ptr("settings") + "/" + std::to_string(i);
      Obj s(settings[i], ptr, {"measure", "barline", "showFullNames", "pageBreak", "timeSignature"});
      // The upper bound is the measure count, which keeps the index into `measure` in range and
      // refuses a setting past the end of the score.
      int m = Int(s.At("measure"), s.Ptr("measure"), 1, count);
      if (seen.count(m))
        throw Fault{s.Ptr("measure"), "measure " + std::to_string(m) + " is already set at " +
                                          measures.Ptr("settings") + "/" + std::to_string(seen[m])};
      seen[m] = i;
      rec::Measure& me = measure[static_cast<size_t>(m)];
      if (s.Has("barline")) {
        const json& b = s.At("barline");
        // Stays -1 unless the value is accepted. "final" is another way to write style 5, which
        // SetRightBarline stores as 0x0050 in the measure flags.
        int style = -1;
        if (b.is_string() && b.get<std::string>() == "final")
          style = rec::kBarlineFinal;
        else if (b.is_number_integer() && b.get<int64_t>() >= 0 && b.get<int64_t>() <= 6)
          style = static_cast<int>(b.get<int64_t>());
        if (style < 0)
          throw Fault{s.Ptr("barline"), "must be \"final\" or a barline style number from 0 to 6, not " + Shown(b)};
        me.SetRightBarline(style);
      }
      // Bool runs even when the value is false, so a wrong type is reported; false itself changes
      // nothing.
      if (s.Has("showFullNames") && Bool(s.At("showFullNames"), s.Ptr("showFullNames")))
        me.auxFlags |= rec::kAuxShowFullNames;
      if (s.Has("pageBreak") && Bool(s.At("pageBreak"), s.Ptr("pageBreak"))) {
        me.newFlags |= rec::kNewPageBreak;
        // The place is kept because the check that a system or page starts at this measure has to
        // wait until those lists are read.
        pageBreakAt[m] = s.Ptr("pageBreak");
      }
      if (s.Has("timeSignature")) {
        signatures[m] = TimeSignatureDuration(s.At("timeSignature"), s.Ptr("timeSignature"));
        // The text is kept beside the duration, since 3/4 and 6/8 both last 3072 and the writer
        // could not tell them apart from that number.
        info.timeSignatures[static_cast<int16_t>(m)] = s.At("timeSignature").get<std::string>();
      }
    }
  }
  // A time signature holds until the next one; 4/4 before the first.
  int32_t duration = kWholeNote;
  for (int m = 1; m <= count; ++m) {
    auto ts = signatures.find(m);
    if (ts != signatures.end()) duration = ts->second;
    // Just the lengths other than 4096 are stored. In four measures with 3/4 at measure 2 and 4/4
    // at measure 4, measures 2 and 3 get 3072, while 1 and 4 get no entry.
    if (duration != kWholeNote) d.measureDurations[static_cast<int16_t>(m)] = duration;
  }
  // A measure without settings gets a record too: LastMeasure and NX_GetMeasureDuration learn from
  // these records which measures exist.
  for (int m = 1; m <= count; ++m)
    d.records.Put(rec::kMeasureTag, Ids{static_cast<uint16_t>(m)}, rec::Encode(measure[static_cast<size_t>(m)]));

  // What belongs to cells: entries, MIDI expressions, detail records.
  try {
    score_cells::Load(root, count, d);
  } catch (const score_cells::Fault& f) {
    // Turned into this file's own Fault, so that LoadScoreText needs one handler for all sections.
    // The shared fault type of the next three loaders is treated likewise.
    throw Fault{f.place, f.what};
  }

  // Staff records, staff lists and measure-number regions; key signatures
  // and the staves' own time signatures; the markings (categories,
  // expression definitions, expressions, articulations).
  try {
    score_staves::Load(root, count, d);
    score_signatures::Load(root, count, d);
    score_expressions::Load(root, count, d);
  } catch (const score_fields::Fault& f) {
    throw Fault{f.place, f.what};
  }

  // Page formats: item 0 for the score, 1 for the parts.
  std::map<int, rec::PageFormat> formats;
  if (top.Has("pageFormat")) {
    Obj pf(top.At("pageFormat"), top.Ptr("pageFormat"), {"score", "parts"});
    const char* names[2] = {"score", "parts"};
    for (int item = 0; item < 2; ++item) {
      if (!pf.Has(names[item])) continue;
      Obj f(pf.At(names[item]), pf.Ptr(names[item]), {"firstSystemLeftMargin", "otherSystemsLeftMargin"});
      rec::PageFormat p;
      p.firstSystemLeft = static_cast<int16_t>(Int(f.At("firstSystemLeftMargin"), f.Ptr("firstSystemLeftMargin"),
                                                   -32768, 32767));
      p.otherSystemsLeft = static_cast<int16_t>(Int(f.At("otherSystemsLeftMargin"),
                                                    f.Ptr("otherSystemsLeftMargin"), -32768, 32767));
      formats[item] = p;
      d.records.Put(rec::kPageFormatTag, Ids{static_cast<uint16_t>(item)}, rec::Encode(p));
    }
  }

  // Parts: the score is part 0.
  if (top.Has("parts")) {
    const json& parts = Array(top.At("parts"), top.Ptr("parts"), true);
    std::map<int, size_t> seen;
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string ptr = top.Ptr("parts") + "/" + std::to_string(i);
      Obj p(parts[i], ptr, {"id", "name"});
      int id = Int(p.At("id"), p.Ptr("id"), 1, kMaxNumber);
      if (seen.count(id))
        throw Fault{p.Ptr("id"), "part " + std::to_string(id) + " is already at /parts/" + std::to_string(seen[id])};
      seen[id] = i;
      d.parts.push_back(Part{static_cast<int16_t>(id), String(p.At("name"), p.Ptr("name"))});
    }
  }
  // Read after the parts, as the number must be among them, and before the systems, which choose
  // their page format by it.
  if (top.Has("currentPart")) {
    int id = Int(top.At("currentPart"), top.Ptr("currentPart"), 0, kMaxNumber);
    bool known = false;
    std::vector<std::string> ids;
    for (const Part& p : d.parts) {
      known = known || p.id == id;
      ids.push_back(std::to_string(p.id));
    }
    if (!known)
      throw Fault{top.Ptr("currentPart"), "there is no part " + std::to_string(id) + " (the parts are " +
                                              Join(ids) + "; 0 is the score)"};
    d.currentPart = static_cast<int16_t>(id);
  }

  // The selection, counted in the document's staff order.
  if (top.Has("selection")) {
    Obj sel(top.At("selection"), top.Ptr("selection"), {"measures", "slots"});
    // Without "slots" the selection covers all staves. In the call below s2 goes in by value as
    // the upper bound and comes back as the last slot chosen.
    int m1 = 0, m2 = 0, s1 = 1, s2 = static_cast<int>(d.staffOrder.size());
    Range(sel.At("measures"), sel.Ptr("measures"), 1, count, "measures", m1, m2);
    if (sel.Has("slots")) Range(sel.At("slots"), sel.Ptr("slots"), 1, s2, "slots", s1, s2);
    // Bytes that none of the fields below covers stay zero. The end position marks the end of the
    // last measure, so that measure is selected whole.
    std::memset(d.selection.bytes, 0, sizeof d.selection.bytes);
    le::Set16(d.selection.bytes, eregion::kStartSlot, static_cast<uint16_t>(s1));
    le::Set16(d.selection.bytes, eregion::kStartMeasure, static_cast<uint16_t>(m1));
    le::Set16(d.selection.bytes, eregion::kEndSlot, static_cast<uint16_t>(s2));
    le::Set16(d.selection.bytes, eregion::kEndMeasure, static_cast<uint16_t>(m2));
    le::Set32(d.selection.bytes, eregion::kEndPos, static_cast<uint32_t>(eregion::kEndOfMeasure));
    d.hasSelection = true;
  }

  // Page 1 carries the sizes every page copies; the layout fills in the rest.
  rec::Page page;
  // A local pattern: it is stored as page 1 before the layout runs and copied again for each page
  // the file lists itself.
  page.height = kPageHeight;
  page.topMargin = kPageTopMargin;
  page.bottomMargin = kPageBottomMargin;
  page.percent = 100;

  // Staff systems.
  const json& systems = top.At("systems");
  std::string systemsPtr = top.Ptr("systems");
  // Becomes true when the file leaves the division into systems or into pages to the layout. With
  // both given as lists, LayOut does not run.
  bool layOut = false;
  // Held back until after the layout, which may be what creates the systems it applies to.
  std::optional<int16_t> commonMargin;
  if (!systems.is_array() && !systems.is_object())
    throw Fault{systemsPtr, "must be a list of staff systems [{\"firstMeasure\": 1}, ...] or "
                            "{\"measuresPerSystem\": N}, not " + Shown(systems)};
  if (systems.is_array()) {
    // Called for its check alone: an empty list of systems is refused.
    Array(systems, systemsPtr, false);
    // The score uses format 0, and any other current part shares format 1.
    auto format = formats.find(d.currentPart == 0 ? 0 : 1);
    std::vector<int> firsts;
    std::vector<int16_t> margins;
    for (size_t i = 0; i < systems.size(); ++i) {
      std::string ptr = systemsPtr + "/" + std::to_string(i);
      Obj s(systems[i], ptr, {"firstMeasure", "leftMargin"});
      int first = Int(s.At("firstMeasure"), s.Ptr("firstMeasure"), 1, count);
      if (i == 0 && first != 1) throw Fault{s.Ptr("firstMeasure"), "the first staff system must start at measure 1"};
      // First measures that begin at 1 and strictly rise give systems that cover the score without
      // gaps or overlaps.
      if (i > 0 && first <= firsts.back())
        throw Fault{s.Ptr("firstMeasure"), "must come after measure " + std::to_string(firsts.back()) +
                                               ", where the staff system before it starts"};
      firsts.push_back(first);
      // A system's own margin wins; next comes the page format, with one value for the first
      // system and another for the rest; with neither, the margin is 0.
      int16_t margin = 0;
      if (s.Has("leftMargin"))
        margin = static_cast<int16_t>(Int(s.At("leftMargin"), s.Ptr("leftMargin"), -32768, 32767));
      else if (format != formats.end())
        margin = i == 0 ? format->second.firstSystemLeft : format->second.otherSystemsLeft;
      margins.push_back(margin);
    }
    // Done once all systems are known. A page can start only where a system starts, so a page
    // break in the middle of a system is refused at the place of its setting.
    for (const auto& [m, ptr] : pageBreakAt) {
      if (!std::binary_search(firsts.begin(), firsts.end(), m))  // firsts ascend
        throw Fault{ptr, "measure " + std::to_string(m) +
                             " starts a new page, so a staff system must start there; none in /systems does"};
    }
    for (size_t i = 0; i < firsts.size(); ++i) {
      rec::StaffSystem s;
      s.firstMeasure = static_cast<int16_t>(firsts[i]);
      // Each system stops where the next one starts, and the last stops one past the final
      // measure. With starts 1, 5, 9 and 12 measures, the stops are 5, 9 and 13.
      s.stopMeasure = static_cast<int16_t>(i + 1 < firsts.size() ? firsts[i + 1] : count + 1);
      s.leftMargin = margins[i];
      d.records.Put(rec::kStaffSystemTag, Ids{static_cast<uint16_t>(i + 1)}, rec::Encode(s));
    }
  } else {
    Obj s(systems, systemsPtr, {"measuresPerSystem", "leftMargin"});
    // No system records are made in this branch; the number is left in the document for LayOut.
    d.measuresPerSystem = Int(s.At("measuresPerSystem"), s.Ptr("measuresPerSystem"), 1, kMaxNumber);
    if (s.Has("leftMargin"))
      commonMargin = static_cast<int16_t>(Int(s.At("leftMargin"), s.Ptr("leftMargin"), -32768, 32767));
    layOut = true;
  }

  // Pages.
  std::vector<int> pageFirsts;
  std::string pagesPtr = top.Ptr("pages");
  if (top.Has("pages") && !top.At("pages").is_array() && !top.At("pages").is_object())
    throw Fault{pagesPtr, "must be a list of pages [{\"firstSystem\": 1}, ...] or {\"systemsPerPage\": N}, not " +
                              Shown(top.At("pages"))};
  if (top.Has("pages") && top.At("pages").is_array()) {
    const json& pages = Array(top.At("pages"), pagesPtr, false);
    for (size_t i = 0; i < pages.size(); ++i) {
      std::string ptr = pagesPtr + "/" + std::to_string(i);
      Obj p(pages[i], ptr, {"firstSystem"});
      // The bound is just the 16-bit limit here, because the number of systems may not be known
      // before the layout has run. The real bound is checked further down.
      int first = Int(p.At("firstSystem"), p.Ptr("firstSystem"), 1, kMaxNumber);
      if (i == 0 && first != 1) throw Fault{p.Ptr("firstSystem"), "the first page must start with staff system 1"};
      if (i > 0 && first <= pageFirsts.back())
        throw Fault{p.Ptr("firstSystem"), "must come after staff system " + std::to_string(pageFirsts.back()) +
                                              ", which starts the page before it"};
      pageFirsts.push_back(first);
    }
  } else {
    if (top.Has("pages")) {
      Obj p(top.At("pages"), pagesPtr, {"systemsPerPage"});
      d.systemsPerPage = Int(p.At("systemsPerPage"), p.Ptr("systemsPerPage"), 1, kMaxNumber);
    }
    // Also reached when the file says nothing about pages; the document then keeps its own
    // systemsPerPage.
    layOut = true;
  }

  // Stored before the layout, which takes the page sizes from it.
  d.records.Put(rec::kPageTag, Ids{1}, rec::Encode(page));
  if (layOut) LayOut(d);
  if (commonMargin) {
    for (const Ids& ids : d.records.AllOf(rec::kStaffSystemTag)) {
      // Decoding and encoding again changes the margin alone and keeps what the layout wrote in
      // the other fields.
      rec::StaffSystem s = rec::DecodeStaffSystem(*d.records.Find(rec::kStaffSystemTag, ids));
      s.leftMargin = *commonMargin;
      d.records.Put(rec::kStaffSystemTag, ids, rec::Encode(s));
    }
  }
  if (!pageFirsts.empty()) {
    // Pages as the file gives them, checked against the systems.
    std::vector<Ids> systemIds = d.records.AllOf(rec::kStaffSystemTag);
    // A set for the lookup by system number in the page-break check below.
    std::set<int> pageStarts(pageFirsts.begin(), pageFirsts.end());
    // With 2 systems, for example, a page that starts with system 3 is refused.
    for (size_t i = 0; i < pageFirsts.size(); ++i) {
      if (pageFirsts[i] > static_cast<int>(systemIds.size()))
        throw Fault{pagesPtr + "/" + std::to_string(i) + "/firstSystem",
                    "there are only " + std::to_string(systemIds.size()) + " staff systems"};
    }
    // Checks page breaks from the systems' side, so it also covers systems made by the layout.
    // Index i stands for system i + 1, the number used in the page list.
    for (size_t i = 0; i < systemIds.size(); ++i) {
      rec::StaffSystem s = rec::DecodeStaffSystem(*d.records.Find(rec::kStaffSystemTag, systemIds[i]));
      auto brk = pageBreakAt.find(s.firstMeasure);
      if (brk != pageBreakAt.end() && !pageStarts.count(static_cast<int>(i) + 1))
        throw Fault{brk->second, "measure " + std::to_string(brk->first) + " starts a new page, so staff system " +
                                     std::to_string(i + 1) + " must start a page in /pages"};
    }
    // All page records go, including page 1 and those the layout made; otherwise a short list
    // would leave surplus pages behind it.
    for (const Ids& ids : d.records.AllOf(rec::kPageTag)) d.records.Erase(rec::kPageTag, ids);
    for (size_t i = 0; i < pageFirsts.size(); ++i) {
      // Copied from the local pattern, since the stored page 1 has just been erased.
      rec::Page p = page;
      p.firstSystem = static_cast<int16_t>(pageFirsts[i]);
      d.records.Put(rec::kPageTag, Ids{static_cast<uint16_t>(i + 1)}, rec::Encode(p));
    }
  }
}

// Compact JSON: an object or list of plain values goes on one line.
bool IsFlat(const ojson& v) {
  if (!v.is_structured()) return true;
  for (const ojson& e : v)
    if (e.is_structured()) return false;
  // Measured without the spaces that Dump adds after commas and colons, so a written line can be
  // somewhat longer than 100 characters.
  return v.dump().size() <= 100;
}

// Appends the value to `out`, calling itself for the children of containers that are not flat. In
// {"a": 1, "b": [2, 3]} the outer object is spread over lines, while the list stays on one.
void Dump(const ojson& v, int indent, std::string& out) {
  if (IsFlat(v)) {
    if (!v.is_structured()) {
      out += v.dump();
      return;
    }
    out += v.is_object() ? "{" : "[";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      out += first ? "" : ", ";
      first = false;
      // Dumping the key as a JSON string adds the quotes and any escapes it needs.
      if (v.is_object()) out += ojson(it.key()).dump() + ": ";
      out += it->dump();
    }
    out += v.is_object() ? "}" : "]";
    return;
  }
  // The first line gets no indent of its own, as it follows a key or the parent's padding. The
  // children go two columns deeper, and the closing bracket returns to `indent`.
  std::string pad(static_cast<size_t>(indent + 2), ' ');
  out += v.is_object() ? "{\n" : "[\n";
  bool first = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    out += first ? "" : ",\n";
    first = false;
    out += pad;
    if (v.is_object()) out += ojson(it.key()).dump() + ": ";
    Dump(*it, indent + 2, out);
  }
  out += "\n" + std::string(static_cast<size_t>(indent), ' ') + (v.is_object() ? "}" : "]");
}

std::string RangeText(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }

}  // namespace

// Reads "5-12" as 5 and 12, and "7" as 7 and 7. It refuses "12-5", "5-" and "1-2-3", where the
// part after the first dash is not a number. On failure `first` and `last` keep their values.
bool ParseRange(const std::string& text, int& first, int& last) {
  auto number = [](const std::string& s, int& n) {
    // At most five digits, so stoi cannot overflow; a value such as 99999 is then refused by the
    // range test.
    if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    n = std::stoi(s);
    return n >= 1 && n <= kMaxNumber;
  };
  size_t dash = text.find('-');
  int a = 0, b = 0;
  if (dash == std::string::npos) {
    if (!number(text, a)) return false;
    b = a;
  } else if (!number(text.substr(0, dash), a) || !number(text.substr(dash + 1), b)) {
    return false;
  }
  if (a > b) return false;
  first = a;
  last = b;
  return true;
}

// Returns an empty text on success and the message otherwise, and sets the outputs on success
// alone. With 40 measures, "5-41" gives "measures 5-41 are outside the score, which has measures 1
// to 40".
std::string CheckRange(const std::string& text, int lo, int hi, const char* what, int& first, int& last) {
  int a = 0, b = 0;
  if (!ParseRange(text, a, b))
    return "must be a range of " + std::string(what) + " such as \"5-12\", not " + Shown(json(text));
  if (a < lo || b > hi)
    return std::string(what) + " " + text + " are outside the score, which has " + what + " " + std::to_string(lo) +
           " to " + std::to_string(hi);
  first = a;
  last = b;
  return "";
}

// On failure returns false with one message in `error`, made of the name, the place and the fault;
// `doc` and `info` are then unchanged.
bool LoadScoreText(const std::string& text, const std::string& name, Document& doc, ScoreInfo& info,
                   std::string& error) {
  std::string place, what;
  // Runs before the parser, so a text beyond the limits is refused before a tree is built from it.
  if (!WithinScoreLimits(text, place, what)) {
    error = name + ": " + place + ": " + what;
    return false;
  }
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error ..."
    std::string what = e.what();
    size_t at = what.find(" at line ");
    // The search starts at " at line ", so the colon found is the one that ends the position.
    size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
    if (colon != std::string::npos)
      error = name + ": " + what.substr(at + 4, colon - at - 4) + ": not valid JSON: " + what.substr(colon + 2);
    else
      error = name + ": byte " + std::to_string(e.byte) + ": not valid JSON: " + what;
    return false;
  } catch (const json::exception& e) {
    // A number beyond what the reader can hold: "[json.exception.out_of_range.406]
    // number overflow parsing '1e400'". The reader gives no place for it.
    std::string what = e.what();
    // Drops the parser's bracketed identifier and keeps the readable part of the message.
    size_t close = what.find("] ");
    error = name + ": not valid JSON: " + (close == std::string::npos ? what : what.substr(close + 2));
    return false;
  }
  Loaded loaded;
  // The id and path belong to the open document, not to the score text. They are carried over
  // because the whole document is replaced at the end.
  loaded.doc.id = doc.id;
  loaded.doc.path = doc.path;
  try {
    Load(root, loaded);
  } catch (const Fault& f) {
    error = name + ": " + (f.place.empty() ? "/" : f.place) + ": " + f.what;
    return false;
  } catch (const json::exception& e) {
    // The sections check every value before they read it; should one slip
    // through, the file is refused rather than the program ended.
    error = name + ": cannot be read: " + e.what();
    return false;
  }
  // Reached only when no fault was thrown, which is what keeps a failed load from touching the
  // caller's data.
  doc = std::move(loaded.doc);
  info = std::move(loaded.info);
  return true;
}

// The path doubles as the name at the front of each message from LoadScoreText.
bool LoadScoreFile(const std::string& path, Document& doc, ScoreInfo& info, std::string& error) {
  std::string text;
  if (!ReadScoreBytes(path, text, error)) return false;
  return LoadScoreText(text, path, doc, info, error);
}

// Takes the music from the document's records and from `info` what they don't hold, such as
// titles, names and time signature texts. Optional fields are left out when empty. The tree keeps
// insertion order, so the order of the assignments is the order in the file.
std::string WriteScoreText(const Document& doc, const ScoreInfo& info) {
  const RecordStore& records = doc.records;
  ojson root = ojson::object();
  if (!info.title.empty()) root["title"] = info.title;
  if (!info.description.empty()) root["description"] = info.description;

  ojson staves = ojson::array();
  for (int16_t inst : doc.staffOrder) {
    ojson s = ojson::object();
    s["instrument"] = inst;
    // Matched by instrument number, not by position. A staff unknown to `info` is still written,
    // with its number alone.
    for (const StaffInfo& staff : info.staves) {
      if (staff.instrument != inst) continue;
      if (!staff.name.empty()) s["name"] = staff.name;
      if (!staff.abbreviation.empty()) s["abbreviation"] = staff.abbreviation;
    }
    staves.push_back(s);
  }
  root["staves"] = staves;

  int count = 0;
  ojson settings = ojson::array();
  for (const Ids& ids : records.AllOf(rec::kMeasureTag)) {
    // Passes over records that are not plain measures: a number outside 1 to 32767 or any further
    // identifier set.
    if (ids.id1 < 1 || ids.id1 > kMaxNumber || ids.id2 || ids.id3 || ids.spare) continue;
    // The highest measure number becomes the count, so a gap in the records does not shorten the
    // score.
    count = std::max<int>(count, ids.id1);
    rec::Measure m = rec::DecodeMeasure(*records.Find(rec::kMeasureTag, ids));
    ojson s = ojson::object();
    s["measure"] = ids.id1;
    if (m.RightBarline() == rec::kBarlineFinal)
      s["barline"] = "final";
    else if (m.RightBarline() != 0)
      s["barline"] = m.RightBarline();
    if (m.ShowFullNames()) s["showFullNames"] = true;
    if (m.PageBreak()) s["pageBreak"] = true;
    auto ts = info.timeSignatures.find(static_cast<int16_t>(ids.id1));
    if (ts != info.timeSignatures.end()) s["timeSignature"] = ts->second;
    // An entry holding nothing but its measure number says nothing, so it is dropped.
    if (s.size() > 1) settings.push_back(s);
  }
  ojson measures = ojson::object();
  measures["count"] = count;
  if (!settings.empty()) measures["settings"] = settings;
  root["measures"] = measures;

  // Written as an explicit list even if the score was loaded with "measuresPerSystem", so the
  // present division is what gets saved.
  ojson systems = ojson::array();
  for (const Ids& ids : records.AllOf(rec::kStaffSystemTag)) {
    rec::StaffSystem s = rec::DecodeStaffSystem(*records.Find(rec::kStaffSystemTag, ids));
    ojson o = ojson::object();
    o["firstMeasure"] = s.firstMeasure;
    // Written even when 0: if it were left out, the loader would put the page format's margin in
    // its place.
    o["leftMargin"] = s.leftMargin;
    systems.push_back(o);
  }
  root["systems"] = systems;

  ojson pages = ojson::array();
  for (const Ids& ids : records.AllOf(rec::kPageTag)) {
    rec::Page p = rec::DecodePage(*records.Find(rec::kPageTag, ids));
    ojson o = ojson::object();
    o["firstSystem"] = p.firstSystem;
    pages.push_back(o);
  }
  if (!pages.empty()) root["pages"] = pages;

  ojson formats = ojson::object();
  const char* names[2] = {"score", "parts"};
  for (uint16_t item = 0; item < 2; ++item) {
    const Bytes* b = records.Find(rec::kPageFormatTag, Ids{item});
    // A format without a record is left out rather than written as zeros, which would turn into
    // real margins on loading.
    if (!b) continue;
    rec::PageFormat p = rec::DecodePageFormat(*b);
    ojson o = ojson::object();
    o["firstSystemLeftMargin"] = p.firstSystemLeft;
    o["otherSystemsLeftMargin"] = p.otherSystemsLeft;
    formats[names[item]] = o;
  }
  if (!formats.empty()) root["pageFormat"] = formats;

  ojson parts = ojson::array();
  for (const Part& p : doc.parts) {
    // Part 0 is the score itself, and the loader accepts part ids from 1 upwards.
    if (p.id == 0) continue;
    ojson o = ojson::object();
    o["id"] = p.id;
    o["name"] = p.name;
    parts.push_back(o);
  }
  if (!parts.empty()) root["parts"] = parts;
  if (doc.currentPart != 0) root["currentPart"] = doc.currentPart;

  if (doc.hasSelection) {
    const uint8_t* r = doc.selection.bytes;
    ojson sel = ojson::object();
    // Both ends are written even when they are equal; "3-3" reads back the same as "3".
    sel["measures"] = RangeText(le::Get16(r, eregion::kStartMeasure), le::Get16(r, eregion::kEndMeasure));
    sel["slots"] = RangeText(le::Get16(r, eregion::kStartSlot), le::Get16(r, eregion::kEndSlot));
    root["selection"] = sel;
  }

  // These add their sections to the tree built so far, so new top-level fields follow those above.
  score_cells::Write(doc, root);
  score_staves::Write(doc, root);
  score_signatures::Write(doc, root);
  score_expressions::Write(doc, root);

  std::string out;
  Dump(root, 0, out);
  out += "\n";
  return out;
}

// Binary mode keeps the line ends as they are built, and an existing file is replaced.
bool WriteScoreFile(const std::string& path, const Document& doc, const ScoreInfo& info, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string text = WriteScoreText(doc, info);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what is still buffered, so the test comes after it: a disk that fills up may
  // show only here. A failed open is caught by the same test.
  out.close();
  if (!out) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace simhost
