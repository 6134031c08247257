// Staves and staff lists.
//
// Every staff of a document has one staff record, numbered by the staff's
// instrument number: NCStaff reads its transposition and its full name.
// Besides single staves the host keeps numbered staff lists, which items
// such as expressions name so that they apply to every staff in the list.
// A list comes in four kinds, told apart by record tag; NCStaffListElement
// is one entry of a list and NCStaffListElements all entries of one list.
#ifndef NOTAVO_FRAMEWORK_NCSTAFF_H
#define NOTAVO_FRAMEWORK_NCSTAFF_H

#include <cstdint>

#include "ncbase.h"
#include "nccollection.h"
#include "ncstring.h"

// One staff (record "SOIS", 114 bytes, item = the staff's instrument number):
// its transposition and the text block that holds its full name. The other
// bytes are the host's and go back unchanged. Load before reading.
class NCStaff : public __NCFixedRecord<__NCNoInciOther, 114> {
 public:
  static constexpr uint32_t kTag = 0x534F4953u;  // S, O, I, S
  static constexpr uint32_t kVersion = 0x0F000000u;
  // Record offsets.
  static constexpr int kTranspositionOffset = 20;
  static constexpr int kFullNameBlockOffset = 30;
  // Transposition word: with this bit set, the interval is the low byte and
  // the alteration the four bits above it; clear, both are 6-bit fields.
  static constexpr uint16_t kTransposeWideInterval = 0x2000;

  const char* ClassName() const override { return "NCStaff"; }
  uint32_t Tag() override { return kTag; }
  uint32_t VellixVersion() override { return kVersion; }
  // A new staff with a zeroed record, not loaded.
  __NCBaseData* CreateObject() override { return new NCStaff; }
  ~NCStaff() override = default;

  // The transposition interval; 0 for an untransposed staff.
  int GetTransposeInterval() const;
  // The alteration part of the transposition; 0 for an untransposed staff.
  int GetTransposeAlteration() const;
  // The raw transposition word (offset 20).
  uint16_t GetTranspositionWord() const { return le::GetU16(_Record(), kTranspositionOffset); }
  // The number of the text block holding the full name (offset 30).
  uint16_t GetFullNameTextBlock() const { return le::GetU16(_Record(), kFullNameBlockOffset); }

  // The full name as stored, with its font tags; the empty string when the
  // staff's text block does not load. Never null; owned by the caller.
  NCString* CreateFullNameString();
  // The full name with its font tags removed (TrimVellixFontTags). Never
  // null; owned by the caller.
  NCString* CreateTrimmedFullNameString();
};

#endif  // NOTAVO_FRAMEWORK_NCSTAFF_H
