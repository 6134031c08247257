#include "ncexpression.h"

#include <cstdint>
#include <memory>

#include "le.h"
#include "nclayout.h"

namespace {
// The incis of a measure are 16-bit values: a walk over them ends after one
// pass even when the host answers every inci, instead of wrapping round to
// inci 0 and loading for ever.
constexpr int32_t kIncisPerMeasure = 0x10000;

// Measures are 16-bit numbers from 1; a cell's measure outside them names no
// measure of the host (passed as 16 bits it would name another).
bool IsMeasureNumber(int32_t measure) { return measure >= 1 && measure <= 32767; }

// Staves are named by 16-bit instrument numbers; a cell's staff beyond them
// would name another staff once cut to 16 bits.
bool IsStaffNumber(int32_t staff) { return staff >= INT16_MIN && staff <= INT16_MAX; }

// Whether the cell names a measure and a staff of the host.
bool IsHostCell(const NCCell* cell) {
  return cell && IsMeasureNumber(cell->GetMeasure()) && IsStaffNumber(cell->GetStaff());
}
}  // namespace

// ---------------------------------------------------------------------------
// NCExpression
// ---------------------------------------------------------------------------
int32_t NCExpression::GetPosition() const {
  // High part -32768 with a negative low part lies below the 32-bit range:
  // computed wide and wrapped to 32 bits.
  const int64_t position = static_cast<int64_t>(le::Get16(_Record(), kPositionHighOffset)) * 65536 +
                           le::Get16(_Record(), kPositionLowOffset);
  return static_cast<int32_t>(static_cast<uint32_t>(position));
}

void NCExpression::SetPosition(int32_t position) {
  const int16_t low = static_cast<int16_t>(position & 0xFFFF);
  const int64_t high = (static_cast<int64_t>(position) - low) / 65536;
  le::Set16(_Record(), kPositionLowOffset, static_cast<uint16_t>(low));
  le::Set16(_Record(), kPositionHighOffset, static_cast<uint16_t>(high));
}

NCTextExpressionDef* NCExpression::CreateTextExpressionDef() {
  if (!IsTextExpression()) return nullptr;
  auto definition = std::make_unique<NCTextExpressionDef>();
  definition->Load(GetDefinitionNumber());
  return definition.release();
}

bool NCExpression::AssignTextExpressionDef(NCTextExpressionDef* definition) {
  if (!definition || definition->GetItemNo() == 0) return false;
  SetDefinitionNumber(definition->GetItemNo());
  le::Set16(_Record(), kFlagsOffset, static_cast<uint16_t>(GetExpressionFlags() & ~kNotText));
  return true;
}

bool NCExpression::SaveNewToCell(NCCell* cell) {
  if (!IsHostCell(cell)) return false;
  const uint16_t measureNumber = static_cast<uint16_t>(cell->GetMeasure());
  NCMeasure measure;
  if (!measure.Load(measureNumber)) return false;
  measure._SetMeFlag(NCMeasure::kMeExpression, true);
  measure.Save();  // the mark is the host's business; its save may fail
  SetStaffListNumber(0);
  SetStaff(static_cast<int16_t>(cell->GetStaff()));
  return SaveNew(measureNumber);
}

bool NCExpression::IsVisibleOnStaff(int16_t staff, NCStaffListElement::STAFFLIST_MODES mode) {
  if (staff == GetStaff()) return true;
  const uint16_t list = GetStaffListNumber();
  if (list == 0 || mode == NCStaffListElement::STAFFLIST_NONE) return false;
  NCStaffListElements entries;
  entries.SetStaffListMode(mode);
  entries.LoadAllForItem(list);
  return entries.ContainsStaff(staff);
}

// ---------------------------------------------------------------------------
// NCExpressions
// ---------------------------------------------------------------------------
void NCExpressions::LoadAllInCell(NCCell* cell, NCStaffListElement::STAFFLIST_MODES mode) {
  _FreeElements();
  _SetCount(0);
  if (!IsHostCell(cell)) return;
  const uint16_t measure = static_cast<uint16_t>(cell->GetMeasure());
  const int16_t staff = static_cast<int16_t>(cell->GetStaff());
  std::unique_ptr<__NCBaseData> element(CreateElement());
  auto* working = dynamic_cast<NCExpression*>(element.get());
  if (!working) return;
  working->SetCustomTag(GetCustomTag());
  for (int32_t inci = 0; inci < kIncisPerMeasure && working->Load(measure, static_cast<int16_t>(inci)); ++inci)
    if (working->IsVisibleOnStaff(staff, mode)) Add(working->CreateClone());
}

// ---------------------------------------------------------------------------
// Browsers
// ---------------------------------------------------------------------------
__NCBase* NCBrowserExpressions::FindFirst(NCIteratorHandler*) { return nullptr; }

bool NCBrowserExpressions::RegionIterateCellHandler(NCCell* cell, NCIteratorHandler* handler,
                                                    NCMusicRegion* region) {
  if (!cell || !handler || !region) return true;
  NCExpressions expressions;
  expressions.LoadAllInCell(cell, NCStaffListElement::STAFFLIST_NONE);
  bool goOn = true;
  for (int32_t i = 0; goOn && i < expressions.GetCount(); ++i) {
    NCExpression* expression = expressions.GetItemAt(i);
    if (expression && region->IsCellPosWithin(cell, expression->GetPosition())) goOn = handler->Iterate(expression);
  }
  return goOn;
}

__NCBase* NCBrowserMidiExpressions::FindFirst(NCIteratorHandler*) { return nullptr; }

bool NCBrowserMidiExpressions::RegionIterateCellHandler(NCCell* cell, NCIteratorHandler* handler,
                                                        NCMusicRegion* region) {
  if (!cell || !handler || !region) return true;
  NCMidiExpression midi;
  midi.SetCell(cell);
  // LoadNext ends after inci 65535: a host that answers every inci ends too.
  if (!midi.LoadFirst()) return true;
  bool goOn = true;
  do {
    if (region->IsCellPosWithin(cell, midi.GetPosition())) goOn = handler->Iterate(&midi);
  } while (goOn && midi.LoadNext());
  return goOn;
}
