/*
 * Reads a score from JSON into a Document and writes a Document back as JSON. Both directions walk
 * the table from Sections(), whose load functions fill one shared Loaded in a fixed order, since
 * later ones use the staff order, measure count, page formats and page breaks that earlier ones
 * left there. A section rejects a value by throwing Fault; LoadScoreValue turns that into the
 * error text and hands over the document only when every section has passed. Writing loads its own
 * text again and puts what that copy lacks into "hostRecords".
 */
#include "score.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "layout.h"
#include "le.h"
#include "record_kinds.h"
#include "records.h"
#include "score_sections.h"
#include "score_limits.h"

namespace simhost {

namespace {

// Pages the loader makes when the score gives none of their sizes.
constexpr int32_t kPageHeight = 3168;
constexpr int16_t kPageTopMargin = -144;
constexpr int16_t kPageBottomMargin = 144;

using namespace score_fields;

// "A-B" (or "A") inside [lo, hi], read for the field at `ptr`.
void Range(const json& v, const std::string& ptr, int lo, int hi, const char* what, int& first, int& last) {
  if (!v.is_string()) throw Fault{ptr, "must be a range of " + std::string(what) + " such as \"5-12\", not " + Shown(v)};
  // An empty answer means the range was good and `first` and `last` are set; any other answer is
  // the message, which gets its place in the file here.
  std::string wrong = CheckRange(v.get<std::string>(), lo, hi, what, first, last);
  if (!wrong.empty()) throw Fault{ptr, wrong};
}

// The fields of a measure's settings, of an explicit staff system and of a
// page, in the order the file lists them.
const std::vector<std::string> kSettingKeys =
    Keys(rec::KindOf(rec::kMeasureTag), nullptr, {"measure", Named("barline"), kTableKeys, "timeSignature"});
const std::vector<std::string> kSystemKeys = Keys(rec::KindOf(rec::kStaffSystemTag), nullptr, {Named("firstMeasure")});
const std::vector<std::string> kPageKeys = Keys(rec::KindOf(rec::kPageTag), nullptr);

void LoadTitle(const Obj& top, Loaded& out) {
  if (top.Has("title")) out.info.title = String(top.At("title"), top.Ptr("title"));
  if (top.Has("description")) out.info.description = String(top.At("description"), top.Ptr("description"));
}

// Empty texts are left out, so a score with an empty title and one with no title are written
// alike.
void WriteTitle(const Document&, const ScoreInfo& info, ojson& root) {
  if (!info.title.empty()) root["title"] = info.title;
  if (!info.description.empty()) root["description"] = info.description;
}

// Measures and their settings.
void LoadMeasures(const Obj& top, Loaded& out) {
  Document& d = out.doc;
  Obj measures(top.At("measures"), top.Ptr("measures"), {"count", "settings"});
  // The count is also kept in `out`, where the selection and the staff systems take it as their
  // upper bound.
  const int count = out.count = Int(measures.At("count"), measures.Ptr("count"), 1, kMaxNumber);
  // Item 0 stays unused so that measure[m] is measure m. Measures the settings do not mention keep
  // the defaults and still get a record at the end.
  std::vector<rec::Measure> measure(static_cast<size_t>(count) + 1);
  const json& settings = measures.Has("settings") ? Array(measures.At("settings"), measures.Ptr("settings")) : json::array();
  Once<int> seen(measures.Ptr("settings"));
  for (size_t i = 0; i < settings.size(); ++i) {
    Obj s(settings[i], measures.Ptr("settings") + "/" + std::to_string(i), kSettingKeys);
    int m = Int(s.At("measure"), s.Ptr("measure"), 1, count);
    // A second entry for the same measure is a fault rather than an override, so the order of the
    // settings does not matter for their records.
    seen.Add(m, i, s.Ptr("measure"), "measure " + std::to_string(m) + " is already set at");
    rec::Measure& me = measure[static_cast<size_t>(m)];
    if (s.Has("barline")) {
      const json& b = s.At("barline");
      // -1 stands for "not accepted". The number is compared as int64_t before it is narrowed, so
      // 4294967297 is refused and not cut down to 1; 2.0 is refused too, as it is no integer in
      // JSON.
      int style = -1;
      if (b.is_string() && b.get<std::string>() == "final")
        style = rec::kBarlineFinal;
      else if (b.is_number_integer() && b.get<int64_t>() >= 0 && b.get<int64_t>() <= 6)
        style = static_cast<int>(b.get<int64_t>());
      if (style < 0)
        throw Fault{s.Ptr("barline"), "must be \"final\" or a barline style number from 0 to 6, not " + Shown(b)};
      me.SetRightBarline(style);
    }
    // The barline is set before encoding because ReadNamed puts the other fields straight into
    // these bytes; decoding them afterwards brings both together in `me`.
    Bytes b = rec::Encode(me);
    ReadNamed(rec::KindOf(rec::kMeasureTag), nullptr, s, b, {}, {"barline"});  // showFullNames, pageBreak
    me = rec::DecodeMeasure(b);
    // Whether a system or page starts at this measure is not known yet. The field's place is kept
    // so that LoadSystems and LoadSystemsAndPages can point at it when none does.
    if (me.PageBreak()) out.pageBreakAt[m] = s.Ptr("pageBreak");
    if (s.Has("timeSignature"))  // holds until the next one; 4/4 before the first
      d.signatures.times[static_cast<int16_t>(m)] =
          score_signatures::MeasureTime(s.At("timeSignature"), s.Ptr("timeSignature"));
  }
  for (int m = 1; m <= count; ++m)
    d.records.Put(rec::kMeasureTag, Ids{static_cast<uint16_t>(m)}, rec::Encode(measure[static_cast<size_t>(m)]));
}

void WriteMeasures(const Document& doc, const ScoreInfo&, ojson& root) {
  const RecordStore& records = doc.records;
  // A page break the file can hold: at a system that starts a page (any
  // system when the file gives no pages). Others are in hostRecords.
  std::vector<int> systemStarts, pageStarts;
  for (const Ids& ids : records.AllOf(rec::kStaffSystemTag))
    systemStarts.push_back(rec::DecodeStaffSystem(*records.Find(rec::kStaffSystemTag, ids)).firstMeasure);
  for (const Ids& ids : records.AllOf(rec::kPageTag)) {
    int first = rec::DecodePage(*records.Find(rec::kPageTag, ids)).firstSystem;
    // firstSystem counts from 1 and the vector from 0: a page with firstSystem 3 starts at the
    // measure in systemStarts[2]. A page that names no existing system adds no start.
    if (first >= 1 && first <= static_cast<int>(systemStarts.size())) pageStarts.push_back(systemStarts[size_t(first - 1)]);
  }
  const std::vector<int>& breaksAt = records.AllOf(rec::kPageTag).empty() ? systemStarts : pageStarts;

  int count = 0;
  ojson settings = ojson::array();
  for (const Ids& ids : records.AllOf(rec::kMeasureTag)) {
    // The settings name a measure by one number from 1 to kMaxNumber, so records with other ids
    // have no entry here and do not raise the count.
    if (ids.id1 < 1 || ids.id1 > kMaxNumber || ids.id2 || ids.id3 || ids.spare) continue;
    // The count is the highest number, not the number of records: with records 1 and 5 it is 5,
    // and a load then makes measures 2 to 4 as well.
    count = std::max<int>(count, ids.id1);
    const Bytes b = Held(records, rec::kMeasureTag, ids);
    const rec::Measure m = rec::DecodeMeasure(b);
    ojson s = WriteNamed(rec::KindOf(rec::kMeasureTag), nullptr, b,
                         {{"barline", 0}, {"showFullNames", false}, {"pageBreak", false}});
    s["measure"] = ids.id1;
    if (m.RightBarline() == rec::kBarlineFinal)
      s["barline"] = "final";
    else if (m.RightBarline() > 6)  // in hostRecords
      s.erase("barline");
    // LoadSystems refuses a page break where no staff system starts, and a page list needs a page
    // to start there too. Left in, such a break would make WriteScoreText fail when it loads its
    // own text.
    if (std::find(breaksAt.begin(), breaksAt.end(), ids.id1) == breaksAt.end()) s.erase("pageBreak");
    auto ts = doc.signatures.times.find(static_cast<int16_t>(ids.id1));
    std::optional<std::string> text;
    if (ts != doc.signatures.times.end()) text = score_signatures::MeasureTimeText(ts->second);
    if (text) s["timeSignature"] = *text;
    // An entry that holds nothing but its measure number says nothing beyond the count and is
    // dropped.
    if (s.size() > 1) settings.push_back(InOrder(s, kSettingKeys));
  }
  ojson measures = ojson::object();
  measures["count"] = count;
  if (!settings.empty()) measures["settings"] = settings;
  root["measures"] = measures;
}

// Page formats: item 0 for the score, 1 for the parts.
void LoadPageFormats(const Obj& top, Loaded& out) {
  if (!top.Has("pageFormat")) return;
  Obj pf(top.At("pageFormat"), top.Ptr("pageFormat"), {"score", "parts"});
  const char* names[2] = {"score", "parts"};
  for (int item = 0; item < 2; ++item) {
    if (!pf.Has(names[item])) continue;
    const rec::KindDef& kind = rec::KindOf(rec::kPageFormatTag);
    Obj f(pf.At(names[item]), pf.Ptr(names[item]), Keys(kind, nullptr));
    for (const std::string& key : NamedFields(kind, nullptr)) f.At(key.c_str());  // each is required
    Bytes b = rec::Encode(rec::PageFormat{});
    ReadNamed(kind, nullptr, f, b);
    // The decoded format is kept beside the record because LoadSystems takes its default left
    // margins from it; this section therefore has to run before the staff systems.
    out.formats[item] = rec::DecodePageFormat(b);
    out.doc.records.Put(rec::kPageFormatTag, Ids{static_cast<uint16_t>(item)}, b);
  }
}

void WritePageFormats(const Document& doc, const ScoreInfo&, ojson& root) {
  ojson formats = ojson::object();
  const char* names[2] = {"score", "parts"};
  for (uint16_t item = 0; item < 2; ++item) {
    if (doc.records.Find(rec::kPageFormatTag, Ids{item}))
      formats[names[item]] =
          WriteNamed(rec::KindOf(rec::kPageFormatTag), nullptr, Held(doc.records, rec::kPageFormatTag, Ids{item}));
  }
  // With neither format in the document the field is absent, which LoadPageFormats accepts.
  if (!formats.empty()) root["pageFormat"] = formats;
}

// Parts: the score is part 0.
void LoadParts(const Obj& top, Loaded& out) {
  Document& d = out.doc;
  Once<int> seen("/parts");
  Each(top, "parts", {"id", "name"}, [&](const Obj& p, size_t i) {
    // Ids start at 1 here because 0 means the score; "currentPart" below may be 0.
    int id = Int(p.At("id"), p.Ptr("id"), 1, kMaxNumber);
    seen.Add(id, i, p.Ptr("id"), "part " + std::to_string(id) + " is already at");
    d.parts.push_back(Part{static_cast<int16_t>(id), String(p.At("name"), p.Ptr("name"))});
  });
  if (!top.Has("currentPart")) return;
  int id = Int(top.At("currentPart"), top.Ptr("currentPart"), 0, kMaxNumber);
  std::string ids;
  bool known = false;
  // One pass both looks for the id and gathers the list for the message, such as "1, 2".
  for (const Part& p : d.parts) {
    known = known || p.id == id;
    ids += (ids.empty() ? "" : ", ") + std::to_string(p.id);
  }
  if (!known)
    throw Fault{top.Ptr("currentPart"),
                "there is no part " + std::to_string(id) + " (the parts are " + ids + "; 0 is the score)"};
  d.currentPart = static_cast<int16_t>(id);
}

void WriteParts(const Document& doc, const ScoreInfo&, ojson& root) {
  ojson parts = ojson::array();
  for (const Part& p : doc.parts) {
    // Part 0 must stay out of the list: LoadParts refuses an id below 1, and the text would not
    // load again.
    if (p.id == 0) continue;
    ojson o = ojson::object();
    o["id"] = p.id;
    o["name"] = p.name;
    parts.push_back(o);
  }
  if (!parts.empty()) root["parts"] = parts;
  if (doc.currentPart != 0) root["currentPart"] = doc.currentPart;
}

// The selection, counted in the document's staff order.
void LoadSelection(const Obj& top, Loaded& out) {
  if (!top.Has("selection")) return;
  Document& d = out.doc;
  Obj sel(top.At("selection"), top.Ptr("selection"), {"measures", "slots"});
  // The slots start out as the whole staff order, so a selection without "slots" covers every
  // staff: with 4 staves, slots 1 to 4.
  int m1 = 0, m2 = 0, s1 = 1, s2 = static_cast<int>(d.staffOrder.size());
  Range(sel.At("measures"), sel.Ptr("measures"), 1, out.count, "measures", m1, m2);
  // s2 is passed both as the upper bound and as the result. That works because the bound goes by
  // value, so writing the result cannot move it.
  if (sel.Has("slots")) Range(sel.At("slots"), sel.Ptr("slots"), 1, s2, "slots", s1, s2);
  d.selection = eregion::MakeRegion(m1, m2, s1, s2);
  d.hasSelection = true;
}

// Both ends are written even when they are equal: measure 5 alone gives "5-5", which ParseRange
// reads just like "5".
std::string RangeText(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }

void WriteSelection(const Document& doc, const ScoreInfo&, ojson& root) {
  if (!doc.hasSelection) return;
  const uint8_t* r = doc.selection.bytes;
  ojson sel = ojson::object();
  sel["measures"] = RangeText(le::Get16(r, eregion::kStartMeasure), le::Get16(r, eregion::kEndMeasure));
  sel["slots"] = RangeText(le::Get16(r, eregion::kStartSlot), le::Get16(r, eregion::kEndSlot));
  root["selection"] = sel;
}

// Explicit staff systems; false when the host is to lay them out.
bool LoadSystems(const Obj& top, Loaded& out, std::optional<int16_t>& commonMargin) {
  Document& d = out.doc;
  const json& systems = top.At("systems");
  std::string systemsPtr = top.Ptr("systems");
  if (!systems.is_array() && !systems.is_object())
    throw Fault{systemsPtr, "must be a list of staff systems [{\"firstMeasure\": 1}, ...] or "
                            "{\"measuresPerSystem\": N}, not " + Shown(systems)};
  // In this form there are no systems yet; LayOut makes them later. The file's left margin
  // therefore goes back to the caller in commonMargin, to be applied once they exist.
  if (systems.is_object()) {
    Obj s(systems, systemsPtr, {"measuresPerSystem", "leftMargin"});
    d.measuresPerSystem = Int(s.At("measuresPerSystem"), s.Ptr("measuresPerSystem"), 1, kMaxNumber);
    // A scratch record: ReadNamed works on encoded bytes, and the margin is decoded from them
    // again. It is never put into the document.
    Bytes b = rec::Encode(rec::StaffSystem{});
    ReadNamed(rec::KindOf(rec::kStaffSystemTag), nullptr, s, b);
    if (s.Has("leftMargin")) commonMargin = rec::DecodeStaffSystem(b).leftMargin;
    return false;
  }
  Array(systems, systemsPtr, false);
  // The score (part 0) uses format 0 and every other part format 1, so the current part must have
  // been read before.
  auto format = out.formats.find(d.currentPart == 0 ? 0 : 1);
  std::vector<int> firsts;
  for (size_t i = 0; i < systems.size(); ++i) {
    Obj s(systems[i], systemsPtr + "/" + std::to_string(i), kSystemKeys);
    int first = Int(s.At("firstMeasure"), s.Ptr("firstMeasure"), 1, out.count);
    // Starting at 1 and rising strictly, the systems cover every measure once: 1, 5, 9 passes,
    // while 1, 5, 5 is refused.
    if (i == 0 && first != 1) throw Fault{s.Ptr("firstMeasure"), "the first staff system must start at measure 1"};
    if (i > 0 && first <= firsts.back())
      throw Fault{s.Ptr("firstMeasure"), "must come after measure " + std::to_string(firsts.back()) +
                                             ", where the staff system before it starts"};
    firsts.push_back(first);
    rec::StaffSystem sys;
    sys.firstMeasure = static_cast<int16_t>(first);
    // The page format gives the default margin, one for the first system and one for all others.
    // ReadNamed runs after this, so a margin in the system's own entry wins.
    if (format != out.formats.end())
      sys.leftMargin = i == 0 ? format->second.firstSystemLeft : format->second.otherSystemsLeft;
    Bytes b = rec::Encode(sys);
    ReadNamed(rec::KindOf(rec::kStaffSystemTag), nullptr, s, b, {}, {"firstMeasure"});  // the left margin, if given
    d.records.Put(rec::kStaffSystemTag, Ids{static_cast<uint16_t>(i + 1)}, b);
  }
  // Checked only for systems the file lists; in the "measuresPerSystem" form the function has
  // already returned.
  for (const auto& [m, ptr] : out.pageBreakAt) {
    if (!std::binary_search(firsts.begin(), firsts.end(), m))  // firsts ascend
      throw Fault{ptr, "measure " + std::to_string(m) +
                           " starts a new page, so a staff system must start there; none in /systems does"};
  }
  // Each system stops where the next one starts.
  for (size_t i = 0; i < firsts.size(); ++i) {
    const Ids ids{static_cast<uint16_t>(i + 1)};
    rec::StaffSystem sys = rec::DecodeStaffSystem(*d.records.Find(rec::kStaffSystemTag, ids));
    // stopMeasure is one past the system's last measure: starts 1 and 5 in a score of 8 measures
    // give stops 5 and 9. This needs a second pass because the next start is unknown while a
    // system is being read.
    sys.stopMeasure = static_cast<int16_t>(i + 1 < firsts.size() ? firsts[i + 1] : out.count + 1);
    d.records.Put(rec::kStaffSystemTag, ids, rec::Encode(sys));
  }
  return true;
}

// Staff systems and pages, as given or as the host lays them out.
void LoadSystemsAndPages(const Obj& top, Loaded& out) {
  Document& d = out.doc;
  // Page 1 carries the sizes every page copies; the layout fills in the rest.
  rec::Page page;
  page.height = kPageHeight;
  page.topMargin = kPageTopMargin;
  page.bottomMargin = kPageBottomMargin;
  page.percent = 100;
  std::optional<int16_t> commonMargin;
  bool layOut = !LoadSystems(top, out, commonMargin);

  std::vector<int> pageFirsts;
  std::string pagesPtr = top.Ptr("pages");
  const json* pages = top.Has("pages") ? &top.At("pages") : nullptr;
  if (pages && !pages->is_array() && !pages->is_object())
    throw Fault{pagesPtr, "must be a list of pages [{\"firstSystem\": 1}, ...] or {\"systemsPerPage\": N}, not " +
                              Shown(*pages)};
  if (pages && pages->is_array()) {
    Array(*pages, pagesPtr, false);
    for (size_t i = 0; i < pages->size(); ++i) {
      Obj p((*pages)[i], pagesPtr + "/" + std::to_string(i), kPageKeys);
      // The upper bound is only the general one here, as the number of systems may not be known
      // before LayOut has run; the real check follows further down.
      int first = Int(p.At("firstSystem"), p.Ptr("firstSystem"), 1, kMaxNumber);
      if (i == 0 && first != 1) throw Fault{p.Ptr("firstSystem"), "the first page must start with staff system 1"};
      if (i > 0 && first <= pageFirsts.back())
        throw Fault{p.Ptr("firstSystem"), "must come after staff system " + std::to_string(pageFirsts.back()) +
                                              ", which starts the page before it"};
      pageFirsts.push_back(first);
    }
  } else {
    if (pages) {
      Obj p(*pages, pagesPtr, {"systemsPerPage"});
      d.systemsPerPage = Int(p.At("systemsPerPage"), p.Ptr("systemsPerPage"), 1, kMaxNumber);
    }
    // Without a list of pages the layout has to run even when the file lists its staff systems,
    // since the pages must come from somewhere.
    layOut = true;
  }

  // This must precede LayOut, which copies the sizes from it. When the file lists its pages, this
  // record is erased and written anew below.
  d.records.Put(rec::kPageTag, Ids{1}, rec::Encode(page));
  if (layOut) LayOut(d);
  for (const Ids& ids : d.records.AllOf(rec::kStaffSystemTag)) {
    // Set only by the "measuresPerSystem" form. It has to follow LayOut, which creates the
    // systems, and it gives each of them the same margin, the first one included.
    if (!commonMargin) break;
    rec::StaffSystem s = rec::DecodeStaffSystem(*d.records.Find(rec::kStaffSystemTag, ids));
    s.leftMargin = *commonMargin;
    d.records.Put(rec::kStaffSystemTag, ids, rec::Encode(s));
  }
  // Without a page list the pages that LayOut made are final.
  if (pageFirsts.empty()) return;
  // Pages as the file gives them, checked against the systems.
  std::vector<Ids> systemIds = d.records.AllOf(rec::kStaffSystemTag);
  std::set<int> pageStarts(pageFirsts.begin(), pageFirsts.end());
  for (size_t i = 0; i < pageFirsts.size(); ++i) {
    if (pageFirsts[i] > static_cast<int>(systemIds.size()))
      throw Fault{pagesPtr + "/" + std::to_string(i) + "/firstSystem",
                  "there are only " + std::to_string(systemIds.size()) + " staff systems"};
  }
  for (size_t i = 0; i < systemIds.size(); ++i) {
    rec::StaffSystem s = rec::DecodeStaffSystem(*d.records.Find(rec::kStaffSystemTag, systemIds[i]));
    auto brk = out.pageBreakAt.find(s.firstMeasure);
    // Pages name systems counted from 1, hence the + 1: the system at index 2 must appear in the
    // list as 3 when its first measure has a page break.
    if (brk != out.pageBreakAt.end() && !pageStarts.count(static_cast<int>(i) + 1))
      throw Fault{brk->second, "measure " + std::to_string(brk->first) + " starts a new page, so staff system " +
                                   std::to_string(i + 1) + " must start a page in /pages"};
  }
  // All page records go before the listed ones are written. If the layout had made 4 pages and the
  // file lists 2, pages 3 and 4 would otherwise remain.
  for (const Ids& ids : d.records.AllOf(rec::kPageTag)) d.records.Erase(rec::kPageTag, ids);
  for (size_t i = 0; i < pageFirsts.size(); ++i) {
    rec::Page p = page;
    p.firstSystem = static_cast<int16_t>(pageFirsts[i]);
    d.records.Put(rec::kPageTag, Ids{static_cast<uint16_t>(i + 1)}, rec::Encode(p));
  }
}

// Systems are written as a list and never as "measuresPerSystem", so a layout the host once made
// is stored as its result. When pages are listed too, loading takes both as they stand and does
// not call LayOut.
void WriteSystemsAndPages(const Document& doc, const ScoreInfo&, ojson& root) {
  ojson systems = ojson::array();
  for (const Ids& ids : doc.records.AllOf(rec::kStaffSystemTag)) {
    const Bytes b = Held(doc.records, rec::kStaffSystemTag, ids);
    systems.push_back(InOrder(WriteNamed(rec::KindOf(rec::kStaffSystemTag), nullptr, b), kSystemKeys));
  }
  root["systems"] = systems;
  ojson pages = ojson::array();
  for (const Ids& ids : doc.records.AllOf(rec::kPageTag))
    pages.push_back(WriteNamed(rec::KindOf(rec::kPageTag), nullptr, Held(doc.records, rec::kPageTag, ids)));
  if (!pages.empty()) root["pages"] = pages;
}

// The sections of a score file, in the order they are read and written:
// each declares its top-level fields, which the loader accepts and nothing
// else. A section read later may use what an earlier one put into the
// document (the staff order, the measure count).
struct Section {
  std::vector<std::string> fields;
  void (*load)(const Obj& top, Loaded& out);
  void (*write)(const Document& doc, const ScoreInfo& info, ojson& root);  // nullptr: made by the writer
};

// The order of the rows carries meaning. LoadSelection needs the staff order and the measure
// count; LoadSystemsAndPages needs the page formats, the current part and the page breaks. The
// host records come last, after every other section has made its records. A new section belongs
// below whatever it reads.
const std::vector<Section>& Sections() {
  static const std::vector<Section> sections = {
      {{"title", "description"}, LoadTitle, WriteTitle},
      {score_staves::kStaffFields, score_staves::LoadStaves, score_staves::WriteStaves},
      {{"measures"}, LoadMeasures, WriteMeasures},
      {{"pageFormat"}, LoadPageFormats, WritePageFormats},
      {{"parts", "currentPart"}, LoadParts, WriteParts},
      {{"selection"}, LoadSelection, WriteSelection},
      {{"systems", "pages"}, LoadSystemsAndPages, WriteSystemsAndPages},
      {score_cells::kFields, score_cells::Load, score_cells::Write},
      {score_staves::kFields, score_staves::Load, score_staves::Write},
      {score_signatures::kFields, score_signatures::Load, score_signatures::Write},
      {score_expressions::kFields, score_expressions::Load, score_expressions::Write},
      {score_cells::kHostFields, score_cells::LoadHostRecords, nullptr},
  };
  return sections;
}

void Load(const json& root, Loaded& out) {
  // The fields of all sections are gathered first because `top` checks the file's names against
  // the whole list before any section runs. A Fault can leave `out` half filled, so callers pass
  // one they can throw away.
  std::vector<std::string> known;
  for (const Section& s : Sections()) known.insert(known.end(), s.fields.begin(), s.fields.end());
  Obj top(root, "", known);
  for (const Section& s : Sections()) s.load(top, out);
}

// JSON text of a value; 8-bit text that is no UTF-8 is written with
// replacement characters ("hostRecords" then keeps the record's bytes).
std::string JsonText(const ojson& v) { return v.dump(-1, ' ', false, ojson::error_handler_t::replace); }

// Compact JSON: an object or list of plain values goes on one line.
bool IsFlat(const ojson& v) {
  if (!v.is_structured()) return true;
  for (const ojson& e : v)
    if (e.is_structured()) return false;
  // The size is that of the compact text in bytes. Dump adds a space after each comma and colon,
  // so a finished line can be somewhat longer than 100.
  return JsonText(v).size() <= 100;
}

void Dump(const ojson& v, int indent, std::string& out) {
  if (!v.is_structured()) {
    out += JsonText(v);
    return;
  }
  const bool flat = IsFlat(v);
  // `pad` is what stands before an item: nothing in a flat value, otherwise a line break and two
  // more spaces than the parent has. An empty list or object is flat and comes out as [] or {}.
  const std::string pad = flat ? "" : "\n" + std::string(static_cast<size_t>(indent + 2), ' ');
  out += v.is_object() ? "{" : "[";
  for (auto it = v.begin(); it != v.end(); ++it) {
    out += it == v.begin() ? pad : (flat ? ", " : "," + pad);
    // The key goes through JsonText as well, so that quotes and control characters in it are
    // escaped.
    if (v.is_object()) out += JsonText(ojson(it.key())) + ": ";
    Dump(*it, indent + 2, out);
  }
  if (!flat) out += "\n" + std::string(static_cast<size_t>(indent), ' ');
  out += v.is_object() ? "}" : "]";
}

}  // namespace

bool ParseRange(const std::string& text, int& first, int& last) {
  auto number = [](const std::string& s, int& n) {
    // Only digits may reach std::stoi, which would also take " 5" or "+5", and with at most 5 of
    // them it cannot overflow and throw.
    if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    n = std::stoi(s);
    return n >= 1 && n <= kMaxNumber;
  };
  // Split at the first dash. "1-2-3" leaves "2-3" as its second number and "-5" an empty first
  // one; the digit test refuses both.
  size_t dash = text.find('-');
  int a = 0, b = 0;
  if (dash == std::string::npos) {
    if (!number(text, a)) return false;
    b = a;
  } else if (!number(text.substr(0, dash), a) || !number(text.substr(dash + 1), b)) {
    return false;
  }
  if (a > b) return false;
  // The results are written only now, so a refused text leaves the caller's values alone.
  first = a;
  last = b;
  return true;
}

// ParseRange has already made sure that a <= b, so one test at each end is enough. For "5-12" in a
// score of 8 measures the message reads "measures 5-12 are outside the score, which has measures 1
// to 8".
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

namespace {
// The reader's own parser, keeping what the file wrote of each number with a
// fraction or an exponent, and the place of a number too large to hold.
struct ScoreSax : nlohmann::detail::json_sax_dom_parser<json> {
  ScoreSax(json& root, std::map<double, std::string>& numbers) : json_sax_dom_parser(root), numbers(numbers) {}
  bool number_float(double v, const std::string& written) {
    // emplace keeps the first spelling of a value: when a file has 1.50 and later 1.5, both are
    // remembered as "1.50".
    numbers.emplace(v, written);
    return json_sax_dom_parser::number_float(v, written);
  }
  // A template because the parser passes different exception types. The place and token must be
  // stored before the base class is called, since that call throws.
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    where = at;
    lastToken = token;
    return json_sax_dom_parser::parse_error(at, token, e);
  }
  std::map<double, std::string>& numbers;
  size_t where = 0;
  std::string lastToken;
};

bool Parse(const std::string& text, const std::string& name, json& root, std::map<double, std::string>& numbers,
           std::string& error) {
  ScoreSax sax(root, numbers);
  try {
    json::sax_parse(text, &sax);
  } catch (const json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error ..."
    std::string what = e.what();
    size_t at = what.find(" at line ");
    size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
    if (colon != std::string::npos)
      error = name + ": " + what.substr(at + 4, colon - at - 4) + ": not valid JSON: " + what.substr(colon + 2);
    else
      error = name + ": byte " + std::to_string(e.byte) + ": not valid JSON: " + what;
    return false;
  } catch (const json::exception& e) {
    // A number beyond what the reader can hold: "[json.exception.out_of_range.406]
    // number overflow parsing '1e400'", at the place where the number starts.
    std::string what = e.what();
    size_t close = what.find("] ");
    // The parser reports where the token ends; taking off its length gives the start. For 1e400
    // ending at byte 25 that is 20. The comparison keeps the unsigned difference from wrapping.
    size_t start = sax.where >= sax.lastToken.size() ? sax.where - sax.lastToken.size() : 0;
    error = name + ": " + LineAndColumn(text, start) + ": not valid JSON: " +
            (close == std::string::npos ? what : what.substr(close + 2));
    return false;
  }
  return true;
}
}  // namespace

bool LoadScoreText(const std::string& text, const std::string& name, Document& doc, ScoreInfo& info,
                   std::string& error) {
  std::string place, what;
  // The limits are checked on the raw text, before the parser builds any values from it.
  if (!WithinScoreLimits(text, place, what)) {
    error = name + ": " + place + ": " + what;
    return false;
  }
  json root;
  std::map<double, std::string> numbers;
  if (!Parse(text, name, root, numbers, error)) return false;
  // Stays alive until the return, so the numbers as written are at hand while the sections build
  // their messages.
  WrittenNumbers shown(numbers);
  return LoadScoreValue(root, name, doc, info, error);
}

bool LoadScoreValue(const json& root, const std::string& name, Document& doc, ScoreInfo& info, std::string& error) {
  // Everything is read into a fresh document, so a refused file leaves `doc` and `info` as they
  // were. The id and path are carried over because the whole document is replaced at the end.
  Loaded loaded;
  loaded.doc.id = doc.id;
  loaded.doc.path = doc.path;
  try {
    Load(root, loaded);
  } catch (const Fault& f) {
    // A fault in the top-level object has an empty place and is shown as "/". Others read like
    // "<name>: /measures/count: ...".
    error = name + ": " + (f.place.empty() ? "/" : f.place) + ": " + f.what;
    return false;
  } catch (const json::exception& e) {
    // The sections check every value before they read it; should one slip
    // through, the file is refused rather than the program ended.
    error = name + ": cannot be read: " + e.what();
    return false;
  }
  doc = std::move(loaded.doc);
  info = std::move(loaded.info);
  return true;
}

bool LoadScoreFile(const std::string& path, Document& doc, ScoreInfo& info, std::string& error) {
  std::string text;
  if (!ReadScoreBytes(path, text, error)) return false;
  return LoadScoreText(text, path, doc, info, error);
}

namespace {
ojson ScoreJson(const Document& doc, const ScoreInfo& info) {
  ojson root = ojson::object();
  for (const Section& s : Sections())
    if (s.write) s.write(doc, info, root);
  return root;
}

std::string Text(const ojson& root) {
  std::string out;
  Dump(root, 0, out);
  out += "\n";
  return out;
}
}  // namespace

// Two passes: the sections' text first, then the same with "hostRecords" if the first one does not
// give back every record. On failure `text` already holds the first pass, so it counts only when
// the result is true.
bool WriteScoreText(const Document& doc, const ScoreInfo& info, std::string& text, std::string& error) {
  ojson root = ScoreJson(doc, info);
  text = Text(root);
  // The document the text gives, held against the document: what the
  // sections do not say goes into "hostRecords", record by record.
  Loaded back;
  try {
    // The finished text is parsed, not `root` reused, so that losses in the text itself, such as
    // replaced bytes that were no UTF-8, also show up in the comparison.
    Load(json::parse(text), back);
  } catch (const Fault& f) {
    error = "the score cannot be written: it would not load again (" + (f.place.empty() ? "/" : f.place) + ": " +
            f.what + ")";
    return false;
  } catch (const json::exception& e) {
    error = std::string("the score cannot be written: ") + e.what();
    return false;
  }
  ojson host = score_cells::HostRecords(doc.records, back.doc.records);
  if (!host.empty()) {
    // Added to `root` after the comparison, so it is the last field, and the text has to be made
    // again.
    root["hostRecords"] = std::move(host);
    text = Text(root);
  }
  // The limit is the reader's, for files as given: a written file is never
  // refused for its own layout, only made compact when the pretty one would
  // pass it (and written, past it, as the document needs).
  if (text.size() > kMaxScoreFileBytes) text = root.dump() + "\n";
  return true;
}

std::string WriteScoreText(const Document& doc, const ScoreInfo& info) {
  std::string text, error;
  WriteScoreText(doc, info, text, error);
  return text;
}

}  // namespace simhost
