// The operations of a music region beyond holding and testing it: overlap,
// the whole-document tests, duration, slot conversion, widening to all
// staves, the staff visit and the host's clipboard.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "nccollection.h"
#include "nclayout.h"
#include "ncregion.h"
#include "ncstaff.h"
#include "notavo_host.h"

namespace {

// Slots and measures are 16-bit numbers; a walk counts them in 32 bits so
// that it ends after 32767.
constexpr int32_t kLastNumber = 32767;
constexpr int64_t kLongestDuration = 0x7FFFFFFF;

int16_t StaffAt(int32_t slot, uint16_t instList) {
  return NX_SlotToInst(static_cast<int16_t>(slot), instList, kCallbackVersion);
}

}  // namespace

bool NCMusicRegion::IsOverlapping(const NCMusicRegion* other) const {
  if (!other || IsEmpty() || other->IsEmpty()) return false;
  const NCMusicRegion& a = *this;
  const NCMusicRegion& b = *other;
  if (a.GetEndMeasure() < b.GetStartMeasure()) return false;
  if (a.GetStartMeasure() > b.GetEndMeasure()) return false;
  if (a.GetEndMeasure() == b.GetStartMeasure() && a.GetEndMeasurePos() < b.GetStartMeasurePos()) return false;
  if (a.GetStartMeasure() == b.GetEndMeasure() && a.GetStartMeasurePos() > b.GetEndMeasurePos()) return false;

  // The staves of the other region, asked once; only staves that exist.
  std::vector<int16_t> others;
  for (int32_t j = b.GetStartSlot(); j <= b.GetEndSlot(); ++j) {
    int16_t staff = StaffAt(j, b.GetInstrumentList());
    if (staff > 0) others.push_back(staff);
  }
  if (others.empty()) return false;
  for (int32_t i = a.GetStartSlot(); i <= a.GetEndSlot(); ++i) {
    if (std::find(others.begin(), others.end(), StaffAt(i, a.GetInstrumentList())) != others.end()) return true;
  }
  return false;
}

bool NCMusicRegion::IsLastEndMeasure() const {
  NCMeasure measure;
  uint16_t end = static_cast<uint16_t>(GetEndMeasure());
  if (!measure.Load(end)) return false;
  NCMeasure next;
  return !next.Load(static_cast<uint16_t>(end + 1));
}

bool NCMusicRegion::IsFullDocumentWidth() const {
  if (IsPartial() || IsEmpty()) return false;
  if (GetStartMeasure() != 1) return false;
  return IsLastEndMeasure();
}

int32_t NCMusicRegion::CalcDuration() const {
  if (IsEmpty()) return 0;
  const int16_t staff = StaffAt(GetStartSlot(), GetInstrumentList());
  const int32_t start = GetStartMeasure();
  const int32_t end = GetEndMeasure();
  int64_t sum = 0;
  for (int32_t m = start; m <= end; ++m) {
    int64_t first = m == start ? GetStartMeasurePos() : 0;
    int64_t last = int64_t{NX_GetMeasureDuration(staff, static_cast<int16_t>(m), kCallbackVersion)} - 1;
    if (m == end && GetEndMeasurePos() != eregion::kEndOfMeasure) last = GetEndMeasurePos();
    // A measure the host gives no length, or a start past the measure's
    // end, covers nothing rather than a negative length.
    sum += std::max<int64_t>(0, last - first + 1);
    if (sum >= kLongestDuration) return static_cast<int32_t>(kLongestDuration);
  }
  return static_cast<int32_t>(sum);
}

void NCMusicRegion::ConvertToGlobalInstrumentList() {
  int16_t first = StaffAt(GetStartSlot(), GetInstrumentList());
  int16_t last = StaffAt(GetEndSlot(), le::GetU16(fields_, eregion::kEndInstList));
  if (first <= 0 || last <= 0) return;
  int16_t startSlot = NX_InstToSlot(first, 0, kCallbackVersion);
  int16_t endSlot = NX_InstToSlot(last, 0, kCallbackVersion);
  if (startSlot <= 0 || endSlot <= 0) return;
  // The slots are not put in order: in a staff list ordered unlike the
  // document the end staff can come before the start staff, and the region
  // then covers nothing (the host refuses to copy it) rather than staves
  // between them that were never selected.
  le::Set16(fields_, eregion::kStartInstList, 0);
  le::Set16(fields_, eregion::kEndInstList, 0);
  _SetField16(eregion::kStartSlot, startSlot);
  _SetField16(eregion::kEndSlot, endSlot);
}

bool NCMusicRegion::SetFullMeasureStack() {
  if (IsEmpty()) return false;
  const uint16_t list = GetInstrumentList();
  if (StaffAt(1, list) <= 0) return false;
  int32_t last = 1;
  while (last < kLastNumber && StaffAt(last + 1, list) > 0) ++last;
  _SetField16(eregion::kStartSlot, 1);
  _SetField16(eregion::kEndSlot, static_cast<int16_t>(last));
  return true;
}

int32_t NCMusicRegion::ForEachStaff(NCIteratorHandler* handler) const {
  if (!handler) return 0;
  int32_t count = 0;
  for (int32_t slot = GetStartSlot(); slot <= GetEndSlot(); ++slot) {
    // A staff that does not load is handed over with its zeroed record.
    NCStaff staff;
    staff.Load(static_cast<uint16_t>(StaffAt(slot, GetInstrumentList())));
    ++count;
    if (!handler->Iterate(&staff)) break;
  }
  return count;
}

EREGION NCMusicRegion::_ClipboardRecord() const {
  EREGION record = ToVellixRegion();  // every byte past the region fields cleared
  le::Set32(record.bytes, eregion::kHost20, 1);
  le::Set32(record.bytes, eregion::kHost24, 1);
  return record;
}

bool NCMusicRegion::_CopyCutMusic(int16_t mode) {
  if (clipboardToken_ != 0) return false;
  if (IsEmpty()) return false;
  EREGION record = _ClipboardRecord();
  _SetClipboardToken(NX_CopyCutMusic(&record, mode, kCallbackVersion));
  return clipboardToken_ != 0;
}

bool NCMusicRegion::CopyMusic() { return _CopyCutMusic(1); }

bool NCMusicRegion::CutMusic() { return _CopyCutMusic(2); }

bool NCMusicRegion::PasteMusic() {
  if (clipboardToken_ == 0) return false;
  if (IsEmpty()) return false;
  EREGION record = _ClipboardRecord();
  return NX_InsertMergeMusic(clipboardToken_, &record, 1, kCallbackVersion) != 0;
}

bool NCMusicRegion::ReleaseMusic() {
  if (clipboardToken_ == 0) return false;
  bool disposed = NX_DisposeNtvClipFileToken(clipboardToken_, kCallbackVersion) != 0;
  if (disposed) _SetClipboardToken(0);
  return disposed;
}
