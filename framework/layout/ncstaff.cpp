#include "ncstaff.h"

#include "nctext.h"

// ---------------------------------------------------------------------------
// NCStaff
// ---------------------------------------------------------------------------
namespace {
// The low `bits` bits of the value as a signed number of that width.
int SignedField(uint16_t value, int bits) {
  int mask = (1 << bits) - 1;
  int field = value & mask;
  return field >= (1 << (bits - 1)) ? field - (1 << bits) : field;
}
}  // namespace

int NCStaff::GetTransposeInterval() const {
  uint16_t word = GetTranspositionWord();
  if (word == 0) return 0;
  if (word & kTransposeWideInterval) return SignedField(word, 8);
  return SignedField(static_cast<uint16_t>(word >> 6), 6);
}

int NCStaff::GetTransposeAlteration() const {
  uint16_t word = GetTranspositionWord();
  if (word == 0) return 0;
  if (word & kTransposeWideInterval) return SignedField(static_cast<uint16_t>(word >> 8), 4);
  return SignedField(word, 6);
}

NCString* NCStaff::CreateFullNameString() {
  NCTextBlock block;
  block.Load(GetFullNameTextBlock());  // a block that does not load names no text
  return block.CreateRawTextString();
}

NCString* NCStaff::CreateTrimmedFullNameString() {
  NCString* name = CreateFullNameString();
  name->TrimVellixFontTags();
  return name;
}

// ---------------------------------------------------------------------------
// Staff lists
// ---------------------------------------------------------------------------
uint32_t NCStaffListElement::CalcModeTag(int mode) {
  switch (mode) {
    case STAFFLIST_UPPER_DC:
      return 0x6F744443u;  // o, t, D, C
    case STAFFLIST_LOWER_DC:
      return 0x6F746463u;  // o, t, d, c
    case STAFFLIST_UPPER_IO:
      return 0x6F74494Fu;  // o, t, I, O
    case STAFFLIST_LOWER_IO:
      return 0x6F74696Fu;  // o, t, i, o
    default:
      return 0;
  }
}

void NCStaffListElement::SetStaff(int16_t instrument) {
  le::Set16(_Record(), 0, static_cast<uint16_t>(instrument));
  _HoldRecord();
}

NCStaffListElement* NCStaffListElements::GetItemAt(int32_t index) const {
  return dynamic_cast<NCStaffListElement*>(__NCCollection::GetItemAt(index));
}

bool NCStaffListElements::ContainsStaff(int16_t instrument) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    const NCStaffListElement* element = GetItemAt(i);
    if (element && element->GetLoadedSize() > 0 && element->GetStaff() == instrument) return true;
  }
  return false;
}

bool NCStaffListElements::SaveAllForItem(uint16_t list) {
  // The host's list is deleted before the elements are written: an element
  // that cannot be written must be found before anything is deleted.
  for (int32_t i = 0; i < GetCount(); ++i) {
    __NCBase* slot = __NCCollection::GetItemAt(i);
    if (!slot) continue;
    auto* element = dynamic_cast<NCStaffListElement*>(slot);
    if (!element || element->GetLoadedSize() <= 0) return false;
  }
  return __NCCollectionInciOther::SaveAllForItem(list);
}
