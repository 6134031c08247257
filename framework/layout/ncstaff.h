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

// One entry of a staff list (2 bytes: the instrument number of a staff in
// the list). Item = the list's number, inci = the entry's place in the list
// from 0. The kind of list is the record tag: the custom tag when set (see
// CalcModeTag), else 0x6F744443 (o, t, D, C).
class NCStaffListElement : public __NCFixedRecord<__NCInciOther, 2> {
 public:
  // The kinds of staff list and the record tags of their entries.
  enum STAFFLIST_MODES : int {
    STAFFLIST_NONE = 0,      // no staff list is consulted
    STAFFLIST_UPPER_DC = 1,  // 0x6F744443 (o, t, D, C)
    STAFFLIST_LOWER_DC = 2,  // 0x6F746463 (o, t, d, c)
    STAFFLIST_UPPER_IO = 3,  // 0x6F74494F (o, t, I, O)
    STAFFLIST_LOWER_IO = 4,  // 0x6F74696F (o, t, i, o)
  };
  static constexpr uint32_t kTag = 0x6F744443u;  // o, t, D, C

  const char* ClassName() const override { return "NCStaffListElement"; }
  // The custom tag when it is not 0, else 0x6F744443.
  uint32_t Tag() override { return GetCustomTag() != 0 ? GetCustomTag() : kTag; }
  // A new entry, not loaded.
  __NCBaseData* CreateObject() override { return new NCStaffListElement; }
  ~NCStaffListElement() override = default;

  // The record tag of the entries of a kind of list; 0 for STAFFLIST_NONE
  // and any value outside the enumeration (entries then use 0x6F744443).
  static uint32_t CalcModeTag(int mode);

  // The instrument number of the staff the entry names.
  int16_t GetStaff() const { return le::Get16(_Record(), 0); }
  // Sets the instrument number; the entry then holds a record and can be
  // saved or created in the host.
  void SetStaff(int16_t instrument);
};

// All entries of one staff list, in list order. Set the kind of list
// (SetStaffListMode, or the custom tag) before loading or saving.
class NCStaffListElements : public __NCCollectionInciOther {
 public:
  const char* ClassName() const override { return "NCStaffListElements"; }
  __NCBaseData* CreateElement() override { return new NCStaffListElement; }
  ~NCStaffListElements() override = default;

  // The custom tag becomes the record tag of the kind of list
  // (NCStaffListElement::CalcModeTag).
  void SetStaffListMode(int mode) { SetCustomTag(NCStaffListElement::CalcModeTag(mode)); }
  // Replaces the list in the host by the elements, in order. When an element
  // holds no entry (never loaded or set) or is no staff-list entry, answers
  // false and changes nothing in the host. Null slots are skipped.
  bool SaveAllForItem(uint16_t list) override;

  NCStaffListElement* GetItemAt(int32_t index) const;
  // Whether the list holds the staff (an instrument number).
  bool ContainsStaff(int16_t instrument) const;
};

#endif  // NOTAVO_FRAMEWORK_NCSTAFF_H
