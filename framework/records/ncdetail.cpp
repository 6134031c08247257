#include "ncdetail.h"

#include <cstdint>

namespace {
// A key or an inci is a 16-bit value: a walk over them ends after one pass
// even when the host answers every value, instead of wrapping round to the
// first and loading for ever.
constexpr int32_t kKeysPerWalk = 0x10000;

bool IsHostNumber(int32_t v) { return v >= 1 && v <= 32767; }
}  // namespace

bool __NCNoInciDetail::Load(uint16_t firstKey, uint16_t secondKey) {
  SetFirstID(firstKey);
  SetSecondID(secondKey);
  SetThirdID(0);
  return LoadDataBlock();
}

bool __NCNoInciDetail::SaveNew(uint16_t firstKey) {
  if (_SaveSize() < 0) return false;
  SetFirstID(firstKey);
  SetSecondID(0xFFFF);
  SetThirdID(0);
  return _CreateData();
}

bool __NCCellDetail::LoadFirst() {
  // A cell beyond 16 bits would load the records of the cell its low 16
  // bits name.
  if (!cell_) return false;
  if (!cell_->FitsHostNumbers()) {
    _SetLoadedSize(0);
    return false;
  }
  SetFirstID(static_cast<uint16_t>(cell_->GetStaff()));
  SetSecondID(static_cast<uint16_t>(cell_->GetMeasure()));
  SetThirdID(0);
  return LoadDataBlock();
}

bool __NCCellDetail::LoadNext() {
  uint16_t inci = GetThirdID();
  // Adding 1 to 0xFFFF would wrap to 0 and start the walk over.
  if (inci == 0xFFFF) {
    _SetLoadedSize(0);
    return false;
  }
  SetThirdID(static_cast<uint16_t>(inci + 1));
  if (LoadDataBlock()) return true;
  // With the last good inci restored, a further LoadNext tries the same following number again.
  SetThirdID(inci);
  return false;
}

bool __NCCellDetail::SaveNew() {
  if (_SaveSize() < 0 || !cell_) return false;
  if (!IsHostNumber(cell_->GetStaff()) || !IsHostNumber(cell_->GetMeasure())) return false;
  SetFirstID(static_cast<uint16_t>(cell_->GetStaff()));
  SetSecondID(static_cast<uint16_t>(cell_->GetMeasure()));
  SetThirdID(0xFFFF);
  return _CreateData();
}

void __NCCollectionNoInciDetail::LoadAllForItem(uint16_t firstKey, uint16_t start) {
  _FreeElements();
  _SetCount(0);
  __NCBaseData* element = CreateElement();
  auto* working = dynamic_cast<__NCNoInciDetail*>(element);
  if (!working) {
    delete element;
    return;
  }
  working->SetCustomTag(GetCustomTag());
  // The cast wraps the second key: from start 65534 the walk tries 65534, 65535, 0, 1, with n as
  // its bound.
  for (int32_t n = 0; n < kKeysPerWalk && working->Load(firstKey, static_cast<uint16_t>(start + n)); ++n)
    Add(working->CreateClone());
  delete working;
}

void __NCCollectionCellDetail::LoadAllForCell(NCCell* cell) {
  _FreeElements();
  _SetCount(0);
  if (!cell) return;
  __NCBaseData* element = CreateElement();
  auto* working = dynamic_cast<__NCCellDetail*>(element);
  if (!working) {
    delete element;
    return;
  }
  // Must precede LoadFirst, which answers false for an object without a cell.
  working->SetCell(cell);
  working->SetCustomTag(GetCustomTag());
  if (working->LoadFirst()) {
    do Add(working->CreateClone());
    while (working->LoadNext());
  }
  delete working;
}
