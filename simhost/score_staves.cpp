/*
 * Moves staves, staff lists and measure-number regions between the JSON of a score file and the
 * document's records. Loading has two stages: LoadStaves fills the staff order, and Load, run once
 * the measure count is known, checks list members against that order and closes regions that give
 * no last measure. The position of an entry in the file matters, as it decides the staff order,
 * the place in a staff list and the number of a region. The write functions read the records back
 * and pass over what these fields cannot express, which is left to hostRecords.
 */
#include "score_sections.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "staves.h"

namespace simhost::score_staves {

namespace {

using namespace score_fields;

// A prefix or suffix: it must fit its field with its zero byte.
std::string FieldText(const json& v, const std::string& ptr) {
  std::string text = String(v, ptr);
  if (text.size() > size_t(rec::kRegionTextField - 1))
    throw Fault{ptr, "must hold at most " + std::to_string(rec::kRegionTextField - 1) + " bytes, not " +
                         std::to_string(text.size())};
  // A JSON string can carry an escaped zero, which would end the text early in a field closed by a
  // zero byte.
  if (text.find('\0') != std::string::npos) throw Fault{ptr, "must not hold a zero byte"};
  return text;
}

// ---------------------------------------------------------------------------
// Staves
// ---------------------------------------------------------------------------
// The fields of a staff, in the order the file lists them.
const std::vector<std::string> kStaffKeys =
    Keys(rec::KindOf(rec::kStaffTag), nullptr, {"instrument", "name", "abbreviation"});

uint16_t Transposition(const json& v, const std::string& ptr) {
  // The raw word is taken as it stands, so that words TranspositionValue cannot express as
  // interval and alteration can still be loaded.
  if (v.is_number_integer()) return static_cast<uint16_t>(Int(v, ptr, 0, 0xFFFF));
  if (!v.is_object())
    throw Fault{ptr, "must be {\"interval\": N, \"alteration\": N} or a transposition word from 0 to 65535, not " +
                         Shown(v)};
  Obj o(v, ptr, {"interval", "alteration"});
  // These ranges are the widest either form allows; whether the pair fits is left to the encoders.
  // Interval 40 with alteration 5 fits the wide form, while 40 with alteration 10 passes here and
  // is then refused.
  const int interval = Int(o.At("interval"), o.Ptr("interval"), -128, 127);
  const int alteration = Int(o.At("alteration"), o.Ptr("alteration"), -32, 31);
  uint16_t word = 0;
  // The narrow form is tried first, and the wide one only if that fails. TranspositionValue must
  // try them in the same order, or its comparison would no longer tell what loading gives.
  if (rec::EncodeNarrowTransposition(interval, alteration, word) || rec::EncodeWideTransposition(interval, alteration, word))
    return word;
  throw Fault{ptr, "interval " + std::to_string(interval) + " with alteration " + std::to_string(alteration) +
                       " fits neither form of the transposition word (interval and alteration from -32 to 31; or "
                       "interval from -128 to 127 with alteration from -8 to 7)"};
}

// The transposition as the file writes it: the interval and alteration when
// loading them gives the same word, else the word.
ojson TranspositionValue(uint16_t word) {
  int interval = 0, alteration = 0;
  rec::DecodeTransposition(word, interval, alteration);
  uint16_t again = 0;
  if (!rec::EncodeNarrowTransposition(interval, alteration, again)) rec::EncodeWideTransposition(interval, alteration, again);
  // A small interval that the host stored in the wide form comes back as a narrow word, so the two
  // differ and the plain number is written to keep the word unchanged.
  if (again != word) return ojson(word);
  ojson o = ojson::object();
  o["interval"] = interval;
  o["alteration"] = alteration;
  return o;
}

}  // namespace

void LoadStaves(const Obj& top, Loaded& out) {
  // Instrument numbers are unique and end at 32767, so a longer array could not load anyway; this
  // refuses it before any staff is stored.
  if (Array(top.At("staves"), top.Ptr("staves"), false).size() > size_t(kMaxNumber))
    throw Fault{top.Ptr("staves"), "has more than 32767 staves"};
  Once<int> seen("/staves");
  Each(top, "staves", kStaffKeys, [&](const Obj& s, size_t i) {
    const int inst = Int(s.At("instrument"), s.Ptr("instrument"), 1, kMaxNumber);
    seen.Add(inst, i, s.Ptr("instrument"), "instrument " + std::to_string(inst) + " is already the staff at");
    const std::string name = s.Has("name") ? String(s.At("name"), s.Ptr("name")) : "";
    // The abbreviation goes to the score info and not to the document, and WriteStaves takes it
    // from there again.
    if (s.Has("abbreviation")) out.info.abbreviations[inst] = String(s.At("abbreviation"), s.Ptr("abbreviation"));
    // A missing transposition means word 0, and WriteStaves leaves 0 out, so the two agree.
    uint16_t word = s.Has("transposition") ? Transposition(s.At("transposition"), s.Ptr("transposition")) : 0;
    // Staff order is the order of the file, not of the instrument numbers: instruments 5, 2 stay
    // 5, 2.
    out.doc.staffOrder.push_back(static_cast<int16_t>(inst));
    PutStaff(out.doc, static_cast<int16_t>(inst), word, name);
  });
}

void WriteStaves(const Document& doc, const ScoreInfo& info, ojson& root) {
  ojson staves = ojson::array();
  for (int16_t inst : doc.staffOrder) {
    ojson s = ojson::object();
    s["instrument"] = inst;
    if (std::string name = StaffFullName(doc, inst); !name.empty()) s["name"] = name;
    auto abbreviation = info.abbreviations.find(inst);
    if (abbreviation != info.abbreviations.end() && !abbreviation->second.empty())
      s["abbreviation"] = abbreviation->second;
    const Bytes* staff = doc.records.Find(rec::kStaffTag, Ids{static_cast<uint16_t>(inst)});
    // A staff with no staff record is written as one without transposition.
    const uint16_t word = staff ? rec::DecodeStaff(*staff).transposition : 0;
    if (word != 0) s["transposition"] = TranspositionValue(word);
    staves.push_back(s);
  }
  // Written even when empty, because LoadStaves reads this field without asking whether it is
  // there.
  root["staves"] = staves;
}

namespace {

// ---------------------------------------------------------------------------
// Staff lists
// ---------------------------------------------------------------------------
void LoadStaffLists(const Obj& top, Document& doc) {
  Once<std::pair<int, int>> seen("/staffLists");  // (kind, list)
  // The score's staves, looked up once for every entry of every list.
  const std::set<int16_t> staves(doc.staffOrder.begin(), doc.staffOrder.end());
  Each(top, "staffLists", {"list", "kind", "staves"}, [&](const Obj& l, size_t i) {
    const std::string& ptr = l.ptr();
    const int number = Int(l.At("list"), l.Ptr("list"), 1, kMaxNumber);
    // Without "kind" a list is of the first kind in kStaffListTags.
    int kind = 0;
    if (l.Has("kind")) {
      const json& k = l.At("kind");
      // -1 stands for no match, so an unknown name and a value that is no string end in the same
      // Fault.
      kind = -1;
      for (int n = 0; n < 4; ++n)
        if (k.is_string() && k.get<std::string>() == TagText(rec::kStaffListTags[n])) kind = n;
      if (kind < 0) throw Fault{ptr + "/kind", "must be \"otDC\", \"otdc\", \"otIO\" or \"otio\", not " + Shown(k)};
    }
    // Checked once the kind is known, because a list number may be used again under another kind.
    // A second list of the same kind and number would share its record identifiers.
    seen.Add({kind, number}, i, ptr + "/list",
             "list " + std::to_string(number) + " of kind \"" + TagText(rec::kStaffListTags[kind]) + "\" is already at");
    const json& members = Array(l.At("staves"), l.Ptr("staves"), false);
    // Maps an instrument to its position in this list, so that the Fault for a repeat can point at
    // the first one.
    std::map<int, size_t> inList;
    for (size_t j = 0; j < members.size(); ++j) {
      std::string mptr = ptr + "/staves/" + std::to_string(j);
      const int inst = Int(members[j], mptr, 1, kMaxNumber);
      if (!staves.count(static_cast<int16_t>(inst))) score_fields::Staff(members[j], mptr, doc);  // refuses it
      if (inList.count(inst))
        throw Fault{mptr, "instrument " + std::to_string(inst) + " is already in the list at " + ptr + "/staves/" +
                              std::to_string(inList[inst])};
      inList[inst] = j;
      // The identifiers are the list number and the position from 0: list 5 with staves 3 and 1
      // gives (5, 0) holding 3 and (5, 1) holding 1.
      doc.records.Put(rec::kStaffListTags[kind], Ids{static_cast<uint16_t>(number), static_cast<uint16_t>(j)},
                      rec::EncodeStaffListEntry(static_cast<int16_t>(inst)));
    }
  });
}

// ---------------------------------------------------------------------------
// Measure-number regions
// ---------------------------------------------------------------------------
int16_t StartCharacter(const json& v, const std::string& ptr) {
  if (v.is_string()) {
    std::string text = v.get<std::string>();
    // The character's code is stored: the string "1" gives 49, while the number 1 gives 1. A
    // character that takes several bytes in UTF-8 is refused as a string.
    if (text.size() == 1 && text[0] != '\0') return static_cast<int16_t>(static_cast<unsigned char>(text[0]));
    throw Fault{ptr, "must be one character such as \"a\", or a whole number from -32768 to 32767, not " + Shown(v)};
  }
  return static_cast<int16_t>(Int(v, ptr, -32768, 32767));
}

// The fields of a region in the order the file lists them, and those it may
// leave out, with the value they then have.
const std::vector<std::string> kRegionKeys =
    Keys(rec::KindOf(rec::kMeasureNumberRegionTag), nullptr,
         {Named("firstMeasure"), Named("lastMeasure"), Named("startNumber"), Named("startCharacter"), Named("base"),
          Named("countFromOne"), Named("doubleUp"), Named("noZero"), Named("useScoreInfoForParts"), Named("prefix"),
          Named("suffix"), kTableKeys});
// Used in both directions: loading starts each region from these values, and RegionValue hands
// them to WriteNamed. A change here changes what files that leave the field out mean.
const ojson kRegionDefaults = {{"startNumber", 1}, {"base", 10}, {"countFromOne", true}, {"doubleUp", false},
                               {"noZero", false}, {"useScoreInfoForParts", false}, {"id", 0}};

void LoadMeasureNumbers(const Obj& top, int measureCount, Document& doc) {
  // Region numbers are cast to 16 bits when stored below; this limit keeps them from wrapping
  // round.
  if (top.Has("measureNumbers") && Array(top.At("measureNumbers"), "/measureNumbers").size() > size_t(kMaxNumber))
    throw Fault{"/measureNumbers", "has more than 32767 regions"};
  const rec::KindDef& kind = rec::KindOf(rec::kMeasureNumberRegionTag);
  // The default record is built once and copied for each region, so a field the file leaves out
  // keeps its default bytes.
  Bytes defaults = rec::Encode(rec::MeasureNumberRegion{});
  ReadNamed(kind, nullptr, Obj(json(kRegionDefaults), "", kRegionKeys), defaults);
  std::vector<rec::MeasureNumberRegion> parsed;
  std::vector<bool> lastGiven;
  Each(top, "measureNumbers", kRegionKeys, [&](const Obj& r, size_t) {
    r.At("firstMeasure");  // which must be there
    Bytes b = defaults;
    ReadNamed(kind, nullptr, r, b, {}, {"startCharacter"});
    rec::MeasureNumberRegion region = rec::DecodeMeasureNumberRegion(b);
    // Remembered apart, because the decoded region does not show whether its end came from the
    // file or from the defaults.
    lastGiven.push_back(r.Has("lastMeasure"));
    // Read by hand, as it may be a one-character string as well as a number.
    if (r.Has("startCharacter")) region.startChar = StartCharacter(r.At("startCharacter"), r.Ptr("startCharacter"));
    if (r.Has("prefix")) region.prefix = FieldText(r.At("prefix"), r.Ptr("prefix"));
    if (r.Has("suffix")) region.suffix = FieldText(r.At("suffix"), r.Ptr("suffix"));
    parsed.push_back(region);
  });
  // The first measures of all regions, in order: the next region that starts
  // after one is found by a search, not by a look at every other region.
  std::vector<int16_t> starts;
  starts.reserve(parsed.size());
  for (const rec::MeasureNumberRegion& r : parsed) starts.push_back(r.startMeasure);
  std::sort(starts.begin(), starts.end());
  for (size_t i = 0; i < parsed.size(); ++i) {
    if (!lastGiven[i]) {
      // Up to the next region that starts after this one.
      auto next = std::upper_bound(starts.begin(), starts.end(), parsed[i].startMeasure);
      // The maximum keeps the end from falling before the start: a region from measure 30 in a
      // score of 20 ends at 30.
      parsed[i].endMeasure =
          static_cast<int16_t>(next != starts.end() ? *next - 1 : std::max<int>(measureCount, parsed[i].startMeasure));
    }
    // The record number is the place in the file counted from 1; only the helper list of starts
    // was sorted, not the regions.
    doc.records.Put(rec::kMeasureNumberRegionTag, Ids{static_cast<uint16_t>(i + 1)}, rec::Encode(parsed[i]));
  }
}

ojson RegionValue(const Bytes& b) {
  const rec::MeasureNumberRegion r = rec::DecodeMeasureNumberRegion(b);
  ojson o = WriteNamed(rec::KindOf(rec::kMeasureNumberRegionTag), nullptr, b, kRegionDefaults);
  // Whatever WriteNamed gave for the start character is dropped and written anew here, as a string
  // where possible; '0' is left out.
  o.erase("startCharacter");
  if (r.startChar != '0') {
    // Visible ASCII is written as a string, 97 as "a"; a space, a control code or anything beyond
    // 126 stays a number. StartCharacter turns both back into the same value.
    if (r.startChar > 32 && r.startChar < 127)
      o["startCharacter"] = std::string(1, static_cast<char>(r.startChar));
    else
      o["startCharacter"] = r.startChar;
  }
  // A text the file cannot hold as it is (one that fills its field, with no
  // zero byte, or one that is no UTF-8) is in hostRecords.
  auto fits = [](const std::string& t) { return t.size() < size_t(rec::kRegionTextField) && IsUtf8(t); };
  if (!r.prefix.empty() && fits(r.prefix)) o["prefix"] = r.prefix;
  if (!r.suffix.empty() && fits(r.suffix)) o["suffix"] = r.suffix;
  // The fields added by hand stand at the end of the object until this puts them in the order of
  // the file.
  return InOrder(o, kRegionKeys);
}

}  // namespace

void Load(const Obj& top, Loaded& out) {
  LoadStaffLists(top, out.doc);
  // The measure count must be final by now, since it becomes the end of the last open region.
  LoadMeasureNumbers(top, out.count, out.doc);
}

void Write(const Document& doc, const ScoreInfo&, ojson& root) {
  ojson lists = ojson::array();
  for (int kind = 0; kind < 4; ++kind) {
    uint32_t tag = rec::kStaffListTags[kind];
    // In list order, entries in inci order; an entry the file cannot hold
    // (a staff outside the score, or twice in its list) is in hostRecords.
    std::map<uint16_t, ojson> byList;
    std::map<uint16_t, std::set<int16_t>> inList;
    const std::set<int16_t> staves(doc.staffOrder.begin(), doc.staffOrder.end());
    for (const Ids& ids : doc.records.AllOf(tag)) {
      // Load gives entries a list number from 1 and no third or spare identifier, so a record of
      // another shape could not be reproduced by this section.
      if (ids.id1 < 1 || ids.id1 > kMaxNumber || ids.id3 || ids.spare) continue;
      int16_t staff = rec::DecodeStaffListEntry(*doc.records.Find(tag, ids));
      // The staff is marked as seen only if the score has it, and a repeat fails the insert. A
      // list gets its place in byList with its first accepted entry, so one with none is not
      // written at all.
      if (staves.count(staff) && inList[ids.id1].insert(staff).second) byList[ids.id1].push_back(staff);
    }
    for (auto& [number, staves] : byList) {
      ojson l = ojson::object();
      l["list"] = number;
      l["kind"] = TagText(tag);
      l["staves"] = staves;
      lists.push_back(l);
    }
  }
  if (!lists.empty()) root["staffLists"] = lists;

  ojson regions = ojson::array();
  for (const Ids& ids : doc.records.AllOf(rec::kMeasureNumberRegionTag)) {
    // Regions are numbered by their first identifier alone, so records that use others are passed
    // over. The number itself is not written: records 2 and 5 load again as 1 and 2.
    if (ids.id2 || ids.id3 || ids.spare) continue;
    regions.push_back(RegionValue(Held(doc.records, rec::kMeasureNumberRegionTag, ids)));
  }
  if (!regions.empty()) root["measureNumbers"] = regions;
}

}  // namespace simhost::score_staves
