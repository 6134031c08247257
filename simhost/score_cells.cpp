/*
 * Turns the entries, MIDI expressions, detail records and host records of a score file into
 * records and entry frames of a Document, and back into JSON. Load runs three readers that need
 * the staff order and the measure count settled beforehand, since staves and measures are checked
 * against them. A bad value throws a Fault with its JSON pointer, possibly after earlier elements
 * were stored. Write skips what these sections cannot express, and HostRecords lists the records
 * in which two stores differ. LoadHostRecords plays that list back, so it has to run after the
 * other sections, or they could overwrite what it restored.
 */
#include "score_sections.h"

#include <algorithm>
#include <map>
#include <set>

#include "cell_records.h"
#include "records.h"
#include "score.h"
#include "score_fields.h"
#include "score_limits.h"

namespace simhost::score_cells {

namespace {

using namespace score_fields;

// The file counts layers from 1 to 32 and the frame keys count them from 0 to 31; loader and
// writer both convert by one.
constexpr int kMaxLayers = 32;
// The loader refuses longer data in "details", so the writer must not put it there either.
constexpr size_t kMaxDetailBytes = 65536;
// The fields of a MIDI expression, in the order the file lists them.
const std::vector<std::string> kMidiKeys =
    Keys(rec::KindOf(rec::kMidiExpressionTag), nullptr, {"staff", "measure", kTableKeys, "hostBytes"});

// Frames are keyed by the staff's place in the staff order, not by its instrument: with staffOrder
// {5, 2}, staff 2 in measure 3, layer 1 gets the key {2, 3, 0}. The order must therefore be final
// before this runs.
void LoadEntries(const Obj& top, int measureCount, Document& doc) {
  Once<FrameKey> seen("/entries");
  Each(top, "entries", {"staff", "measure", "layer", "duration"}, [&](const Obj& e, size_t i) {
    int16_t staff = Staff(e.At("staff"), e.Ptr("staff"), doc);
    int16_t measure = static_cast<int16_t>(Int(e.At("measure"), e.Ptr("measure"), 1, measureCount));
    int16_t layer = static_cast<int16_t>(Int(e.At("layer"), e.Ptr("layer"), 1, kMaxLayers) - 1);
    int32_t duration = static_cast<int32_t>(Int(e.At("duration"), e.Ptr("duration"), 0, INT32_MAX));
    // Staff has already refused an instrument that is not in the order, so the search finds one
    // and the slot lies between 1 and the number of staves.
    auto slot = std::find(doc.staffOrder.begin(), doc.staffOrder.end(), staff) - doc.staffOrder.begin() + 1;
    FrameKey key{static_cast<int16_t>(slot), measure, layer};
    // A key has one duration, so a second element for the same staff, measure and layer is refused
    // instead of contending with the first.
    seen.Add(key, i, e.ptr(), "staff " + std::to_string(staff) + ", measure " + std::to_string(measure) + ", layer " +
                                  std::to_string(layer + 1) + " already has its entries at");
    doc.entryFrames.Set(key, duration);
  });
}

// Expressions of one cell get the incis 0, 1, 2 and so on in the order of the file, which need not
// keep a cell's expressions together.
void LoadMidiExpressions(const Obj& top, int measureCount, Document& doc) {
  // The next inci of each cell; the inci is a 16-bit identifier, so a cell
  // holds at most kMaxIncis expressions and one more would replace the first.
  std::map<std::pair<int16_t, int16_t>, size_t> incis;
  Each(top, "midiExpressions", kMidiKeys, [&](const Obj& e, size_t) {
    int16_t staff = Staff(e.At("staff"), e.Ptr("staff"), doc);
    int16_t measure = static_cast<int16_t>(Int(e.At("measure"), e.Ptr("measure"), 1, measureCount));
    e.At("position");  // which must be there
    // Start from an encoded default, because ReadNamed leaves the bytes of a field that is not
    // given as they are. For the same reason it would not notice a missing position.
    Bytes b = rec::Encode(rec::MidiExpression{});
    ReadNamed(rec::KindOf(rec::kMidiExpressionTag), nullptr, e, b);
    // Exactly six bytes, written as 12 hex digits, replace bytes 4 to 9. They are copied after the
    // named fields, so they win wherever the two overlap.
    if (e.Has("hostBytes")) {
      Bytes host = Hex(e.At("hostBytes"), e.Ptr("hostBytes"), 6, 6);
      std::copy(host.begin(), host.end(), b.begin() + 4);
    }
    size_t& inci = incis[{staff, measure}];
    if (inci >= kMaxIncis)
      throw Fault{e.ptr(), "staff " + std::to_string(staff) + ", measure " + std::to_string(measure) +
                               " already holds " + std::to_string(kMaxIncis) +
                               " MIDI expressions, the most a cell can hold"};
    doc.records.Put(rec::kMidiExpressionTag, rec::CellIds(staff, measure, static_cast<uint16_t>(inci++)), b);
  });
}

void LoadDetails(const Obj& top, Document& doc) {
  Once<std::pair<uint32_t, Ids>> seen("/details");
  Each(top, "details", {"tag", "ids", "data"}, [&](const Obj& e, size_t i) {
    uint32_t tag = TagOf(e.At("tag"), e.Ptr("tag"));
    // An expression given here could land on an inci that LoadMidiExpressions has already handed
    // out.
    if (tag == rec::kMidiExpressionTag) throw Fault{e.Ptr("tag"), "MIDI expressions go in /midiExpressions"};
    const json& ids = e.At("ids");
    if (!ids.is_array() || ids.size() != 3)
      throw Fault{e.Ptr("ids"), "must be a list of three identifiers [first, second, inci], not " + Shown(ids)};
    Ids named;
    uint16_t* parts[3] = {&named.id1, &named.id2, &named.id3};
    for (size_t k = 0; k < 3; ++k)
      *parts[k] = static_cast<uint16_t>(Int(ids[k], e.Ptr("ids") + "/" + std::to_string(k), 0, 65535));
    // Tag and identifiers together name a record, so the same identifiers under two tags are no
    // duplicate.
    seen.Add({tag, named}, i, e.Ptr("ids"), "the same record is already at");
    doc.records.Put(tag, named, Hex(e.At("data"), e.Ptr("data"), 0, kMaxDetailBytes));
    // Write finds its detail records through detailTags, so a tag not noted here would be missing
    // from "details" on the way out.
    doc.detailTags.insert(tag);
  });
}

}  // namespace

// Accepts more than "details" does: a tag may be a number, there is a fourth identifier, and the
// data may be as long as kMaxScoreFileBytes. Elements are applied in the order of the file.
void LoadHostRecords(const Obj& top, Loaded& out) {
  Document& doc = out.doc;
  Each(top, "hostRecords", {"tag", "ids", "data", "absent"}, [&](const Obj& e, size_t) {
    const json& t = e.At("tag");
    uint32_t tag = t.is_number() ? static_cast<uint32_t>(Int(t, e.Ptr("tag"), 0, UINT32_MAX)) : TagOf(t, e.Ptr("tag"));
    const json& ids = e.At("ids");
    if (!ids.is_array() || ids.size() != 4)
      throw Fault{e.Ptr("ids"), "must be a list of four identifiers [first, second, inci, spare], not " + Shown(ids)};
    uint16_t part[4];
    for (size_t k = 0; k < 4; ++k)
      part[k] = static_cast<uint16_t>(Int(ids[k], e.Ptr("ids") + "/" + std::to_string(k), 0, 65535));
    Ids named{part[0], part[1], part[2], part[3]};
    // Equal answers mean that both fields or neither were given, which leaves open whether to
    // store or to remove the record.
    if (e.Has("absent") == e.Has("data"))
      throw Fault{e.ptr(), "give either \"data\" or \"absent\": true"};
    if (e.Has("data"))
      doc.records.Put(tag, named, Hex(e.At("data"), e.Ptr("data"), 0, kMaxScoreFileBytes));
    else if (Bool(e.At("absent"), e.Ptr("absent")))
      doc.records.Erase(tag, named);
  });
}

// Walks the union of both stores' tags and, within a tag, of their identifiers, so that a record
// missing from either side is found as well. The sets drop duplicates and give a fixed order.
ojson HostRecords(const RecordStore& held, const RecordStore& given) {
  ojson out = ojson::array();
  auto entry = [](uint32_t tag, const Ids& ids) {
    ojson e = ojson::object();
    std::string text;
    // The highest byte comes first, as TagOf reads it: 0x64745859 gives "dtXY". A tag with a byte
    // outside 32 to 126 is written as a number, which LoadHostRecords also takes.
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((tag >> shift) & 0xFF);
    bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; });
    e["tag"] = printable ? ojson(text) : ojson(tag);
    e["ids"] = ojson::array({ids.id1, ids.id2, ids.id3, ids.spare});
    return e;
  };
  std::set<uint32_t> tags;
  for (uint32_t t : held.Tags()) tags.insert(t);
  for (uint32_t t : given.Tags()) tags.insert(t);
  for (uint32_t tag : tags) {
    std::set<Ids> ids;
    for (const Ids& i : held.AllOf(tag)) ids.insert(i);
    for (const Ids& i : given.AllOf(tag)) ids.insert(i);
    for (const Ids& i : ids) {
      const Bytes* want = held.Find(tag, i);
      const Bytes* got = given.Find(tag, i);
      // The identifiers came from one of the stores, so at least one pointer is set. A record that
      // is held but missing or different in the other store gets its data; one that is only given
      // is marked absent.
      if (want && got && *want == *got) continue;
      ojson e = entry(tag, i);
      if (want)
        e["data"] = HexText(want->data(), want->size());
      else
        e["absent"] = true;
      out.push_back(e);
    }
  }
  return out;
}

void Load(const Obj& top, Loaded& out) {
  LoadEntries(top, out.count, out.doc);
  LoadMidiExpressions(top, out.count, out.doc);
  LoadDetails(top, out.doc);
}

void Write(const Document& doc, const ScoreInfo&, ojson& root) {
  // What the file cannot name is left out, so that the file reads back: a
  // measure outside the score, a staff outside /staves.
  auto inScore = [&](int32_t measure) {
    // The range is tested before the cast, which would otherwise turn 65537 into measure 1.
    return measure >= 1 && measure <= 32767 &&
           doc.records.Find(rec::kMeasureTag, Ids{static_cast<uint16_t>(measure)}) != nullptr;
  };
  std::set<int16_t> staves(doc.staffOrder.begin(), doc.staffOrder.end());

  ojson entries = ojson::array();
  for (const auto& [key, duration] : doc.entryFrames.All()) {
    // Frames of a slot outside the staff order belong to no staff the file
    // can name.
    if (key.slot < 1 || key.slot > static_cast<int>(doc.staffOrder.size()) || key.layer < 0 ||
        key.layer >= kMaxLayers || !inScore(key.measure))
      continue;
    ojson e = ojson::object();
    // Reverses the slot of LoadEntries: slot 2 is staffOrder[1].
    e["staff"] = doc.staffOrder[static_cast<size_t>(key.slot - 1)];
    e["measure"] = key.measure;
    e["layer"] = key.layer + 1;
    e["duration"] = duration;
    entries.push_back(e);
  }
  if (!entries.empty()) root["entries"] = entries;

  ojson midi = ojson::array();
  for (const Ids& ids : doc.records.AllOf(rec::kMidiExpressionTag)) {
    // The identifiers are unsigned 16-bit numbers; one of 32768 or more turns negative in the cast
    // and so fails the staff or the measure test.
    const int16_t staff = static_cast<int16_t>(ids.id1);
    if (staff < 1 || !staves.count(staff) || !inScore(static_cast<int16_t>(ids.id2))) continue;
    // Held fits the bytes to the size of the kind, on which the fixed offsets from 4 on rely.
    const Bytes b = Held(doc.records, rec::kMidiExpressionTag, ids);
    ojson e = WriteNamed(rec::KindOf(rec::kMidiExpressionTag), nullptr, b);
    e["staff"] = static_cast<int16_t>(ids.id1);
    e["measure"] = static_cast<int16_t>(ids.id2);
    if (std::any_of(b.begin() + 4, b.end(), [](uint8_t byte) { return byte != 0; }))
      e["hostBytes"] = HexText(b.data() + 4, 6);
    midi.push_back(InOrder(e, kMidiKeys));
  }
  if (!midi.empty()) root["midiExpressions"] = midi;

  ojson details = ojson::array();
  for (uint32_t tag : doc.detailTags) {
    for (const Ids& ids : doc.records.AllOf(tag)) {
      const Bytes& b = *doc.records.Find(tag, ids);
      if (b.size() > kMaxDetailBytes) continue;  // whole in "hostRecords"
      ojson e = ojson::object();
      e["tag"] = TagText(tag);
      e["ids"] = ojson::array({ids.id1, ids.id2, ids.id3});
      e["data"] = HexText(b.data(), b.size());
      details.push_back(e);
    }
  }
  if (!details.empty()) root["details"] = details;
}

}  // namespace simhost::score_cells
