// Expression assignments: the placements of expressions in the music.
//
// An assignment belongs to a measure, sits on a staff (and, through a staff
// list, on the staves of that list) at a position inside the measure, and
// names the text expression definition whose text it shows. The host numbers
// the assignments of a measure from 0 (the inci). MIDI expressions are a
// separate record attached to a cell. Both kinds are browsed over a region,
// cell by cell.
#ifndef NOTAVO_FRAMEWORK_NCEXPRESSION_H
#define NOTAVO_FRAMEWORK_NCEXPRESSION_H

#include <cstdint>

#include "ncbase.h"
#include "ncbrowser.h"
#include "nccell.h"
#include "nccollection.h"
#include "ncdetail.h"
#include "ncexpressiondef.h"
#include "ncregion.h"
#include "ncstaff.h"

// One expression assignment (record "SODY", 24 bytes; item = measure, inci =
// its number in the measure). A new assignment holds a zeroed record and can
// be created in the host at once.
class NCExpression : public __NCFixedRecord<__NCInciOther, 24> {
 public:
  static constexpr uint32_t kTag = 0x534F4459u;  // S, O, D, Y

  NCExpression() { _HoldRecord(); }
  const char* ClassName() const override { return "NCExpression"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new NCExpression; }

  // The definition the assignment shows, loaded, owned by the caller; null
  // when the assignment is no text expression. A definition that fails to
  // load is answered holding no record.
  NCTextExpressionDef* CreateTextExpressionDef();
  // Makes the assignment show the definition (a text expression); false, and
  // nothing changes, for null or a definition numbered 0. Not saved here.
  bool AssignTextExpressionDef(NCTextExpressionDef* definition);
  // Creates the assignment on the cell's staff (no staff list) as a new
  // assignment of the cell's measure, after marking that measure as holding
  // expressions (the mark stays when the creation then fails). False, with
  // nothing written, when the measure does not load or is outside 1 to 32767,
  // or the staff lies beyond 16 bits.
  bool SaveNewToCell(NCCell* cell);
  // Whether the expression shows on the staff (an instrument number): its
  // own staff always; with a mode other than STAFFLIST_NONE also the staves
  // of its staff list of that kind.
  bool IsVisibleOnStaff(int16_t staff, NCStaffListElement::STAFFLIST_MODES mode);

  // Record fields.
  uint16_t GetDefinitionNumber() const { return le::GetU16(_Record(), kDefinitionOffset); }
  void SetDefinitionNumber(uint16_t number) { le::Set16(_Record(), kDefinitionOffset, number); }
  // The position inside the measure in host units: offset 16 (signed) times
  // 65536 plus offset 2 (signed).
  int32_t GetPosition() const;
  void SetPosition(int32_t position);
  int16_t GetStaff() const { return le::Get16(_Record(), kStaffOffset); }
  void SetStaff(int16_t staff) { le::Set16(_Record(), kStaffOffset, static_cast<uint16_t>(staff)); }
  uint16_t GetExpressionFlags() const { return le::GetU16(_Record(), kFlagsOffset); }
  // Whether the assignment names a text expression definition (the not-text
  // flag clear).
  bool IsTextExpression() const { return (GetExpressionFlags() & kNotText) == 0; }
  uint16_t GetStaffListNumber() const { return le::GetU16(_Record(), kStaffListOffset); }
  void SetStaffListNumber(uint16_t list) { le::Set16(_Record(), kStaffListOffset, list); }

  static constexpr int kDefinitionOffset = 0;
  static constexpr int kPositionLowOffset = 2;
  static constexpr int kStaffOffset = 8;
  static constexpr int kFlagsOffset = 10;
  static constexpr int kStaffListOffset = 14;
  static constexpr int kPositionHighOffset = 16;
  static constexpr uint16_t kNotText = 0x2000;
};

// The assignments of one cell's measure that show on the cell's staff.
class NCExpressions : public __NCCollectionInciOther {
 public:
  const char* ClassName() const override { return "NCExpressions"; }
  __NCBaseData* CreateElement() override { return new NCExpression; }
  ~NCExpressions() override = default;
  // Replaces the content with copies, in inci order, of the assignments of
  // the cell's measure that are visible on the cell's staff in the mode: with
  // STAFFLIST_NONE those placed on it, otherwise also those whose staff list
  // of that kind holds it. Incis are loaded up to the first missing one, at
  // most one pass over the 65,536 incis. A null cell, or one whose measure is
  // outside 1 to 32767 or whose staff lies beyond 16 bits, leaves the
  // collection empty.
  virtual void LoadAllInCell(NCCell* cell, NCStaffListElement::STAFFLIST_MODES mode);

  NCExpression* GetItemAt(int32_t index) const {
    return dynamic_cast<NCExpression*>(__NCCollection::GetItemAt(index));
  }
};

// Walks the expression assignments inside a region: for each cell, those on
// the cell's staff whose position lies in the region, in inci order. The
// handler gets copies that live for its call alone.
class NCBrowserExpressions : public __NCBrowserRegionBase {
 public:
  // These browsers do not search: null.
  __NCBase* FindFirst(NCIteratorHandler* handler) override;
  bool RegionIterateCellHandler(NCCell* cell, NCIteratorHandler* handler, NCMusicRegion* region) override;
};

// A MIDI expression (record "dtME", 10 bytes, attached to a cell): its
// position inside the measure; the other bytes are the host's. A new one is
// bound to no cell and holds no record until it is loaded.
class NCMidiExpression : public __NCFixedRecord<__NCCellDetail, 10> {
 public:
  static constexpr uint32_t kTag = 0x64744D45u;  // d, t, M, E

  const char* ClassName() const override { return "NCMidiExpression"; }
  uint32_t Tag() override { return kTag; }
  int32_t DataSizeSave() override { return kRecordSize; }
  __NCBaseData* CreateObject() override { return new NCMidiExpression; }

  // Offset 0: the position inside the measure, in host units.
  int32_t GetPosition() const { return le::Get32(_Record(), kPositionOffset); }
  void SetPosition(int32_t position) { le::Set32(_Record(), kPositionOffset, static_cast<uint32_t>(position)); }

  static constexpr int kPositionOffset = 0;
};

// Walks the MIDI expressions inside a region: for each cell, those whose
// position lies in the region, in inci order. The handler gets the same
// object for every record, reloaded in between; it must not keep it.
class NCBrowserMidiExpressions : public __NCBrowserRegionBase {
 public:
  // These browsers do not search: null.
  __NCBase* FindFirst(NCIteratorHandler* handler) override;
  bool RegionIterateCellHandler(NCCell* cell, NCIteratorHandler* handler, NCMusicRegion* region) override;
};

#endif  // NOTAVO_FRAMEWORK_NCEXPRESSION_H
