// Regions, staff slots, measure durations, clipboard, entry frames and layout.
#include <algorithm>
#include <cstring>

#include "layout.h"
#include "le.h"
#include "simhost.h"

namespace simhost {

namespace {
constexpr uint32_t kSystemStaffTag = Tag("SOIu");
constexpr uint32_t kMeasureTag = Tag("SOMS");

// The instrument numbers of an instrument list, in slot order.
std::vector<int16_t> StaffList(Document& doc, uint16_t instList) {
  if (instList == 0) return doc.staffOrder;
  std::vector<int16_t> staves;
  for (const Ids& ids : doc.records.AllOf(kSystemStaffTag)) {
    if (ids.id1 != instList) continue;
    const Bytes* rec = doc.records.Find(kSystemStaffTag, ids);
    if (rec->size() >= 2) staves.push_back(le::Get16(rec->data(), 0));
  }
  return staves;
}

int16_t LastMeasure(Document& doc) {
  int16_t last = 0;
  for (const Ids& ids : doc.records.AllOf(kMeasureTag))
    last = std::max<int16_t>(last, static_cast<int16_t>(ids.id1));
  return last;
}
}  // namespace

int16_t SimHost::NX_SlotToInst(int16_t slot, uint16_t instList, uint32_t version) {
  TraceEntry& e = Record("NX_SlotToInst", {slot, instList}, version);
  std::vector<int16_t> staves = StaffList(Doc(), instList);
  int16_t inst = (slot >= 1 && slot <= static_cast<int>(staves.size())) ? staves[slot - 1] : 0;
  e.result = inst;
  return inst;
}

int16_t SimHost::NX_InstToSlot(int16_t inst, uint16_t instList, uint32_t version) {
  TraceEntry& e = Record("NX_InstToSlot", {inst, instList}, version);
  std::vector<int16_t> staves = StaffList(Doc(), instList);
  int16_t slot = 0;
  for (size_t i = 0; i < staves.size(); ++i)
    if (staves[i] == inst) {
      slot = static_cast<int16_t>(i + 1);
      break;
    }
  e.result = slot;
  return slot;
}

int16_t SimHost::NX_GetCurERegions(int32_t* hostValue, EREGION* selection, EREGION* wholeDocument,
                                   uint32_t version) {
  TraceEntry& e = Record("NX_GetCurERegions", {}, version);
  Document& doc = Doc();
  if (hostValue) *hostValue = 0;
  if (wholeDocument) {
    if (session.regionFieldsOnly)
      std::memset(wholeDocument->bytes, 0, eregion::kRegionFieldBytes);
    else
      std::memset(wholeDocument->bytes, 0, sizeof wholeDocument->bytes);
    int16_t last = LastMeasure(doc);
    le::Set16(wholeDocument->bytes, eregion::kStartSlot, 1);
    le::Set16(wholeDocument->bytes, eregion::kStartMeasure, static_cast<uint16_t>(last > 0 ? 1 : 0));
    le::Set16(wholeDocument->bytes, eregion::kEndSlot, static_cast<uint16_t>(doc.staffOrder.size()));
    le::Set16(wholeDocument->bytes, eregion::kEndMeasure, static_cast<uint16_t>(last));
    le::Set32(wholeDocument->bytes, eregion::kEndPos, eregion::kEndOfMeasure);
  }
  if (selection) *selection = doc.hasSelection ? doc.selection : EREGION{};
  int16_t result = doc.hasSelection ? 1 : 0;
  e.result = result;
  return result;
}

int16_t SimHost::NX_SetCurERegion(const EREGION* region, uint32_t version) {
  TraceEntry& e = Record("NX_SetCurERegion", {}, version);
  if (!region) return 0;
  Doc().selection = EREGION{};
  std::memcpy(Doc().selection.bytes, region->bytes, eregion::kRegionFieldBytes);
  Doc().hasSelection = true;
  e.result = 1;
  return 1;
}

int32_t SimHost::NX_GetMeasureDuration(int16_t inst, int16_t measure, uint32_t version) {
  TraceEntry& e = Record("NX_GetMeasureDuration", {inst, measure}, version);
  Document& doc = Doc();
  int32_t duration = 0;
  if (doc.records.Find(kMeasureTag, Ids{static_cast<uint16_t>(measure)})) {
    auto it = doc.measureDurations.find(measure);
    duration = it == doc.measureDurations.end() ? 4096 : it->second;
  }
  e.result = duration;
  return duration;
}

uint32_t SimHost::NX_CopyCutMusic(EREGION* region, int16_t mode, uint32_t version) {
  TraceEntry& e = Record("NX_CopyCutMusic", {mode}, version);
  if (!region || (mode != 1 && mode != 2)) return 0;
  uint32_t token = nextClipToken_++;
  clips_[token] = {};
  e.result = token;
  return token;
}

int16_t SimHost::NX_InsertMergeMusic(uint32_t token, EREGION* region, int16_t flag, uint32_t version) {
  TraceEntry& e = Record("NX_InsertMergeMusic", {token, flag}, version);
  int16_t result = (region && clips_.count(token)) ? 1 : 0;
  e.result = result;
  return result;
}

int16_t SimHost::NX_DisposeNtvClipFileToken(uint32_t token, uint32_t version) {
  TraceEntry& e = Record("NX_DisposeNtvClipFileToken", {token}, version);
  int16_t result = clips_.erase(token) ? 1 : 0;
  e.result = result;
  return result;
}

void* SimHost::NX_LoadTGF(int16_t selector, int16_t slot, int16_t measure, int16_t layer, int16_t flag,
                          uint32_t version) {
  Record("NX_LoadTGF", {selector, slot, measure, layer, flag}, version);
  return nullptr;
}

int32_t SimHost::NX_GetTGFDuration(void* frame, uint32_t version) {
  Record("NX_GetTGFDuration", {frame ? 1 : 0}, version);
  return 0;
}

void SimHost::NX_FreeTGF(void* frame, uint32_t version) { Record("NX_FreeTGF", {frame ? 1 : 0}, version); }

void SimHost::NX_UpdateLayout(int16_t page, int16_t flag, uint32_t version) {
  Record("NX_UpdateLayout", {page, flag}, version);
  Layout(Doc(), page);
}

// The whole document is laid out again, whatever page the call names.
void SimHost::Layout(Document& doc, int16_t) {
  ++doc.layoutUpdates;
  LayOut(doc);
}

}  // namespace simhost
