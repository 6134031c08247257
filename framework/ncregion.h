// Music regions.
//
// NCMusicRegion is a rectangular piece of a document: a run of measures (start
// to end, both inclusive), narrowed at its ends to positions inside the first
// and the last measure, crossed with a run of staff slots counted in an
// instrument list (0 = the document's staff order, a staff system's number =
// that system's own list). It is the in-memory form of the host region record
// EREGION, which the host hands to a command as the user's selection, and it
// remembers the document it was taken from.
#ifndef NOTAVO_FRAMEWORK_NCREGION_H
#define NOTAVO_FRAMEWORK_NCREGION_H

#include <cstdint>

#include "ncbase.h"
#include "notavo_abi.h"

class NCCell;

// A region of measures and staff slots; a plain value object used locally.
// Empty when its start and end measure are both 0. Positions count 4096 units
// to a whole note; an end position of 0x7FFFFFFF runs through the end of the
// measure.
class NCMusicRegion : public __NCBase {
 public:
  // From a host region record (as SetVellixRegion), or, with null, an empty
  // region of document 0.
  explicit NCMusicRegion(const EREGION* region = nullptr);
  const char* ClassName() const override { return "NCMusicRegion"; }
  // Releases nothing: a held clipboard token is the owner's to release.
  ~NCMusicRegion() override;

  // Copies the region fields (offsets 0 to 19) of the record and takes the
  // host's current document as the region's document. Null empties the region.
  void SetVellixRegion(const EREGION* region);
  // The whole document, as the host reports it. Always true.
  bool SetFullDocument();
  // The host's current selection; false when the host reports none (the
  // region then holds what the host filled, cleared records otherwise).
  bool SetCurrentSelection();
  // Makes this region the host's selection; false, and the host is not asked,
  // when the region's document is no longer the current one.
  bool SetInDocument();

  bool IsEmpty() const { return _Field16(eregion::kStartMeasure) == 0 && _Field16(eregion::kEndMeasure) == 0; }
  // 0 for an empty region.
  int16_t GetStartMeasure() const { return IsEmpty() ? 0 : _Field16(eregion::kStartMeasure); }
  int16_t GetEndMeasure() const { return IsEmpty() ? 0 : _Field16(eregion::kEndMeasure); }
  int16_t GetStartSlot() const { return _Field16(eregion::kStartSlot); }
  int16_t GetEndSlot() const { return _Field16(eregion::kEndSlot); }
  int32_t GetStartMeasurePos() const { return le::Get32(fields_, eregion::kStartPos); }
  int32_t GetEndMeasurePos() const { return le::Get32(fields_, eregion::kEndPos); }
  // The instrument list the start slot is counted in.
  uint16_t GetInstrumentList() const { return le::GetU16(fields_, eregion::kStartInstList); }
  // The document that was current when the region fields were last set.
  int16_t GetDocumentID() const { return documentId_; }
  // The host's clipboard token for music copied or cut from this region; 0 = none.
  uint32_t GetClipboardToken() const { return clipboardToken_; }

  // start measure <= measure <= end measure.
  bool IsMeasureIncluded(int16_t measure) const;
  // Whether the staff (an instrument number) has a slot between the start and
  // end slot in the region's instrument list.
  bool IsStaffIncluded(int16_t staff) const;
  // Whether a position inside a measure lies in the region; both position
  // bounds are inclusive.
  bool IsMeasurePosWithin(int32_t measure, int32_t position) const;
  // Whether a position inside the cell lies in the region: the cell's
  // measure and staff are in it and the position is within the region's
  // bounds for that measure. False for a null cell, and for a cell whose
  // measure or staff does not fit in 16 bits.
  bool IsCellPosWithin(const NCCell* cell, int32_t position) const;
  // True unless the region runs from the beginning of its first measure to the
  // end of its last one.
  bool IsPartial() const;
  // Whether the region's document is the host's current document.
  bool IsCurrentDocument() const;

  // The region fields as a host region record: offsets 0 to 19 as stored,
  // the host's fields past them zero.
  EREGION ToVellixRegion() const;

 protected:
  void _SetClipboardToken(uint32_t token) { clipboardToken_ = token; }

 private:
  int16_t _Field16(int offset) const { return le::Get16(fields_, offset); }
  void _TakeFields(const EREGION& record);

  // Offsets 0 to 19 of a host region record, in the record's packed layout.
  uint8_t fields_[eregion::kRegionFieldBytes] = {};
  int16_t documentId_ = 0;
  uint32_t clipboardToken_ = 0;
};

#endif  // NOTAVO_FRAMEWORK_NCREGION_H
