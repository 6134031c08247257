// Regions, staff slots, measure durations and layout.
#include <algorithm>
#include <cstring>

#include "layout.h"
#include "regions.h"
#include "le.h"
#include "simhost.h"

namespace simhost {

namespace {
constexpr uint32_t kSystemStaffTag = Tag("SOIu");
constexpr uint32_t kMeasureTag = Tag("SOMS");
}  // namespace

// Slots follow the order in which AllOf gives the records whose id1 is the list number, so that
// order alone decides which staff has slot 1. A list without records gives an empty vector, which
// the callers answer with 0.
std::vector<int16_t> StaffList(const Document& doc, uint16_t instList) {
  if (instList == 0) return doc.staffOrder;
  std::vector<int16_t> staves;
  for (const Ids& ids : doc.records.AllOf(kSystemStaffTag)) {
    if (ids.id1 != instList) continue;
    const Bytes* rec = doc.records.Find(kSystemStaffTag, ids);
    // A record too short to hold a number is passed over and takes no slot, so the staves after it
    // move up by one.
    if (rec->size() >= 2) staves.push_back(le::Get16(rec->data(), 0));
  }
  return staves;
}

int16_t LastMeasure(const Document& doc) {
  int16_t last = 0;
  // The bound on id1 comes before the cast: 40000 would turn into a negative int16_t. The result
  // is a number, not a count, so measures 1, 2 and 5 give 5.
  for (const Ids& ids : doc.records.AllOf(kMeasureTag))
    if (ids.id1 <= 32767 && ids.id2 == 0 && ids.id3 == 0) last = std::max<int16_t>(last, static_cast<int16_t>(ids.id1));
  return last;
}

int16_t GlobalSlot(const Document& doc, int16_t staff) {
  auto it = std::find(doc.staffOrder.begin(), doc.staffOrder.end(), staff);
  // Index 32766 is the last one whose slot, 32767, still fits an int16_t. Of two equal staff
  // numbers the first gives the slot.
  if (it == doc.staffOrder.end() || it - doc.staffOrder.begin() >= 32767) return 0;
  return static_cast<int16_t>(it - doc.staffOrder.begin() + 1);
}

namespace {
// The staff at a slot of a list; 0 when the slot is empty. The document's
// own order is read in place.
int16_t StaffAtSlot(const Document& doc, int16_t slot, uint16_t instList) {
  // Slot 0 has to stop here: it would pass the size tests below, and slot - 1 would then index far
  // outside the list.
  if (slot < 1) return 0;
  if (instList == 0)
    return static_cast<size_t>(slot) <= doc.staffOrder.size() ? doc.staffOrder[static_cast<size_t>(slot - 1)] : 0;
  std::vector<int16_t> staves = StaffList(doc, instList);
  return static_cast<size_t>(slot) <= staves.size() ? staves[static_cast<size_t>(slot - 1)] : 0;
}
}  // namespace

int16_t SimHost::NX_SlotToInst(int16_t slot, uint16_t instList, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_SlotToInst, {slot, instList}, version);
  int16_t inst = StaffAtSlot(Doc(), slot, instList);
  // The document's answer is worked out first; a scripted value, when there is one, takes its
  // place.
  if (auto forced = Scripted(e)) inst = static_cast<int16_t>(*forced);
  return Answer(e, inst);
}

int16_t SimHost::NX_InstToSlot(int16_t inst, uint16_t instList, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_InstToSlot, {inst, instList}, version);
  int16_t slot = 0;
  if (instList == 0) {
    slot = GlobalSlot(Doc(), inst);
  } else {
    std::vector<int16_t> staves = StaffList(Doc(), instList);
    // The search mirrors StaffAtSlot for the same list: index i is slot i + 1. The limit keeps
    // that sum inside int16_t, and a staff that is not found leaves slot at 0.
    for (size_t i = 0; i < staves.size() && i < 32767; ++i)
      if (staves[i] == inst) {
        slot = static_cast<int16_t>(i + 1);
        break;
      }
  }
  if (auto forced = Scripted(e)) slot = static_cast<int16_t>(*forced);
  return Answer(e, slot);
}

int16_t SimHost::NX_GetCurERegions(int32_t* hostValue, EREGION* selection, EREGION* wholeDocument,
                                   uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetCurERegions, {}, version);
  Document& doc = Doc();
  if (hostValue) *hostValue = 0;
  if (wholeDocument) {
    const int16_t last = LastMeasure(doc);
    // A document without measures gets 0 to 0, not 1 to 0. With 12 measures and 3 staves the
    // region is measures 1 to 12, slots 1 to 3.
    const EREGION whole = eregion::MakeRegion(last > 0 ? 1 : 0, last, 1, static_cast<int>(doc.staffOrder.size()));
    // In this mode the caller's bytes after the region fields keep what they held before the call.
    if (session.regionFieldsOnly)
      std::memcpy(wholeDocument->bytes, whole.bytes, eregion::kRegionFieldBytes);
    else
      *wholeDocument = whole;
  }
  if (selection) *selection = doc.hasSelection ? doc.selection : EREGION{};
  int16_t result = doc.hasSelection ? 1 : 0;
  return Answer(e, result);
}

int16_t SimHost::NX_SetCurERegion(const EREGION* region, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_SetCurERegion, {}, version);
  // A null region is recorded but leaves the present selection as it was.
  if (!region) return 0;
  if (tracing) e.bytes.assign(region->bytes, region->bytes + sizeof region->bytes);
  // The selection is reset first because the copy covers just the region fields; bytes behind them
  // would otherwise stay from the selection before.
  Doc().selection = EREGION{};
  std::memcpy(Doc().selection.bytes, region->bytes, eregion::kRegionFieldBytes);
  Doc().hasSelection = true;
  return Answer(e, 1);
}

// A staff's measure lasts as its time signature says: its own when that is
// newer than the measure-wide one. A staff the document does not have, or a
// measure it does not have, lasts 0.
int32_t SimHost::NX_GetMeasureDuration(int16_t inst, int16_t measure, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetMeasureDuration, {inst, measure}, version);
  const Document& doc = Doc();
  int32_t duration = 0;
  // measure >= 1 is tested before the cast to uint16_t, which would make 65535 of -1 and look up a
  // measure nobody asked for.
  if (GlobalSlot(doc, inst) > 0 && measure >= 1 && doc.records.Find(kMeasureTag, Ids{static_cast<uint16_t>(measure)})) {
    // The first source that answers wins: the staff's own signature, then a duration stored for
    // the measure, then the signature in force there.
    if (auto own = doc.signatures.StaffTimeAt(inst, measure)) {
      duration = own->Duration();
    } else if (auto it = doc.measureDurations.find(measure); it != doc.measureDurations.end()) {
      duration = it->second;
    } else {
      duration = doc.signatures.TimeAt(inst, measure).Duration();
    }
  }
  if (auto forced = Scripted(e)) duration = static_cast<int32_t>(*forced);
  return Answer(e, duration);
}


void SimHost::NX_UpdateLayout(int16_t page, int16_t flag, uint32_t version) {
  Record(NotavoCallback::NX_UpdateLayout, {page, flag}, version);
  Layout(Doc(), page);
}

// The whole document is laid out again, whatever page the call names.
void SimHost::Layout(Document& doc, int16_t) {
  // Each layout run through this method is counted, also when it changes nothing.
  ++doc.layoutUpdates;
  LayOut(doc);
}

}  // namespace simhost
