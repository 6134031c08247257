/*
 * Measures the music of one cell through the host and builds and visits lists of cells.
 * ApplyRegion fills a collection from a region, and the two visits share one loop that differs
 * only in its test. Durations are read from the host when asked for and are not stored in the
 * cell.
 */
#include "nccell.h"

#include "notavo_host.h"

NCCell::~NCCell() = default;

int32_t NCCell::CalcEntryDuration(int32_t layer) const {
  if (!FitsHostNumbers()) return 0;
  int32_t result = 0;
  for (int32_t i = 0; i < NX_GetMaxLayers(kCallbackVersion); ++i) {
    // The argument counts layers from 1 and i from 0, so layer 3 picks i == 2.
    bool chosen = layer == -1 || layer == i + 1 ||
                  (layer == 0 && NX_GetShowLayer(static_cast<int16_t>(i), kCallbackVersion) != 0);
    if (!chosen) continue;
    int16_t slot = NX_InstToSlot(static_cast<int16_t>(staff_), 0, kCallbackVersion);
    // A staff outside the staff order has no frames to ask for.
    if (slot <= 0) return 0;
    void* frame = NX_LoadTGF(0, slot, static_cast<int16_t>(measure_), static_cast<int16_t>(i), 1, kCallbackVersion);
    if (!frame) continue;
    int32_t d = NX_GetTGFDuration(frame, kCallbackVersion);
    if (d > result) result = d;
    NX_FreeTGF(frame, kCallbackVersion);
  }
  return result;
}

void NCCells::ApplyRegion(const NCMusicRegion* region) {
  // Emptying comes before the null test, so a null region also discards the old cells.
  _FreeElements();
  _SetCount(0);
  if (!region) return;
  _WalkRegion(*region, [this](int32_t measure, int16_t staff) {
    Add(new NCCell(measure, staff));
    return true;
  });
}

template <class Matches>
int32_t NCCells::_ForEachCell(NCIteratorHandler* handler, Matches matches) {
  if (!handler) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    NCCell* cell = GetItemAt(i);
    // The null test also skips elements that GetItemAt's dynamic_cast rejects.
    if (!cell || !matches(*cell)) continue;
    if (!handler->Iterate(cell)) return n;
    ++n;
  }
  return n;
}

int32_t NCCells::ForEachAtMeasure(int32_t measure, NCIteratorHandler* handler) {
  return _ForEachCell(handler, [measure](const NCCell& c) { return c.GetMeasure() == measure; });
}

int32_t NCCells::ForEachAtStaff(int32_t staff, NCIteratorHandler* handler) {
  return _ForEachCell(handler, [staff](const NCCell& c) { return c.GetStaff() == staff; });
}
