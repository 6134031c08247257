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
