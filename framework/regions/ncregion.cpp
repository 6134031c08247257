/*
 * Holds a region as the leading bytes of a host record plus the id of the document current when
 * they were set. The setters fill both from the host, and the tests then work on the stored bytes,
 * so later changes to the selection do not show until a setter runs again. SetInDocument sends the
 * region back after comparing that id with the current document.
 */
#include "ncregion.h"

#include <cstring>

#include "nccell.h"
#include "notavo_host.h"

NCMusicRegion::NCMusicRegion(const EREGION* region) {
  if (region) SetVellixRegion(region);
}

NCMusicRegion::~NCMusicRegion() = default;

void NCMusicRegion::_TakeFields(const EREGION& record) {
  std::memcpy(fields_, record.bytes, sizeof fields_);
}

void NCMusicRegion::SetVellixRegion(const EREGION* region) {
  if (region)
    _TakeFields(*region);
  else
    std::memset(fields_, 0, sizeof fields_);
  // This runs for null too, so a region emptied here belongs to the current document, while one
  // constructed from null keeps document 0.
  documentId_ = NX_GetCurrentVellixDocument(kCallbackVersion);
}

bool NCMusicRegion::SetFullDocument() {
  // Cleared records: a host that fills nothing leaves an empty region.
  int32_t hostValue = 0;
  EREGION selection{};
  EREGION whole{};
  NX_GetCurERegions(&hostValue, &selection, &whole, kCallbackVersion);
  _TakeFields(whole);
  documentId_ = NX_GetCurrentVellixDocument(kCallbackVersion);
  return true;
}

bool NCMusicRegion::SetCurrentSelection() {
  int32_t hostValue = 0;
  EREGION selection{};
  EREGION whole{};
  int16_t result = NX_GetCurERegions(&hostValue, &selection, &whole, kCallbackVersion);
  // The fields are replaced before the result is known, so a false answer does not preserve the
  // previous region.
  _TakeFields(selection);
  documentId_ = NX_GetCurrentVellixDocument(kCallbackVersion);
  return result != 0;
}

EREGION NCMusicRegion::ToVellixRegion() const {
  EREGION record{};
  std::memcpy(record.bytes, fields_, sizeof fields_);
  return record;
}

bool NCMusicRegion::SetInDocument() {
  if (!IsCurrentDocument()) return false;
  // The host is handed a whole record of its own size, so it never reads
  // past the region fields into the rest of this object.
  EREGION record = ToVellixRegion();
  return NX_SetCurERegion(&record, kCallbackVersion) != 0;
}

bool NCMusicRegion::IsMeasureIncluded(int16_t measure) const {
  return _Field16(eregion::kStartMeasure) <= measure && measure <= _Field16(eregion::kEndMeasure);
}

bool NCMusicRegion::IsStaffIncluded(int16_t staff) const {
  int16_t slot = NX_InstToSlot(staff, GetInstrumentList(), kCallbackVersion);
  // A start slot of 0, as in a cleared region, would let a lookup result of 0 through without the
  // slot > 0 test.
  return slot > 0 && GetStartSlot() <= slot && slot <= GetEndSlot();
}

bool NCMusicRegion::IsMeasurePosWithin(int32_t measure, int32_t position) const {
  // Measures are 16-bit numbers: one beyond them lies in no region, rather
  // than in the region of its low 16 bits.
  if (measure < -32768 || measure > 32767) return false;
  if (!IsMeasureIncluded(static_cast<int16_t>(measure))) return false;
  // Positions bind only in the end measures. For measure 3 at 1024 to measure 5 at 2048, 3/1023 is
  // outside, 4 is inside at any position, and 5/2049 is outside.
  if (measure == GetStartMeasure() && GetStartMeasurePos() > position) return false;
  if (measure == GetEndMeasure() && GetEndMeasurePos() < position) return false;
  return true;
}

bool NCMusicRegion::IsCellPosWithin(const NCCell* cell, int32_t position) const {
  if (!cell) return false;
  // This must precede the casts below, which would turn measure 65537 into 1.
  if (!cell->FitsHostNumbers()) return false;
  if (!IsMeasureIncluded(static_cast<int16_t>(cell->GetMeasure()))) return false;
  if (!IsStaffIncluded(static_cast<int16_t>(cell->GetStaff()))) return false;
  return IsMeasurePosWithin(cell->GetMeasure(), position);
}

bool NCMusicRegion::IsPartial() const {
  // Measure lengths are not looked up, so an explicit end position counts as partial even at the
  // measure's last unit.
  return GetStartMeasurePos() != 0 || GetEndMeasurePos() != eregion::kEndOfMeasure;
}

bool NCMusicRegion::IsCurrentDocument() const {
  return documentId_ == NX_GetCurrentVellixDocument(kCallbackVersion);
}
