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
class NCIteratorHandler;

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
  // bounds are inclusive. A measure outside -32768..32767 lies in none.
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

  // Operations over the region (ncregion_ops.cpp). Walks over measures and
  // slots count in 32 bits, so a region reaching measure or slot 32767 ends.

  // Whether the two regions share a position on a staff. Staves are compared
  // by instrument number, each region's slots looked up in its own start
  // instrument list; an empty slot matches nothing, and an empty region
  // overlaps nothing.
  bool IsOverlapping(const NCMusicRegion* other) const;
  // The end measure exists and no measure follows it.
  bool IsLastEndMeasure() const;
  // Not partial, from measure 1 to the document's last measure (staves are
  // not looked at).
  bool IsFullDocumentWidth() const;
  // The duration units the region covers, measured on the staff of its start
  // slot; 0 for an empty region, at most 0x7FFFFFFF.
  int32_t CalcDuration() const;
  // Re-expresses both slots in the document's staff order (instrument list
  // 0), each where its staff stands there: the slots are not reordered, so a
  // region whose end staff comes first in the document's order covers
  // nothing. A slot with no staff, or a staff missing from the document's
  // order, leaves the region as it was.
  void ConvertToGlobalInstrumentList();
  // Widens the slots to every staff of the start instrument list (slot 1 to
  // the last filled slot). False, and nothing changes, for an empty region or
  // an empty first slot.
  bool SetFullMeasureStack();
  // Loads the staff of each slot from the start slot to the end slot and
  // hands it to the handler's Iterate until that answers false. Answers the
  // number of staves handed over, the one that stopped the walk included.
  int32_t ForEachStaff(NCIteratorHandler* handler) const;

  // The host's clipboard. Copy and cut put the region's music on a new
  // clipboard file and hold its token; they refuse while a token is held
  // and for an empty region. Paste places the held file at the region's
  // current fields (set them anew to paste elsewhere); the token stays held.
  // Release disposes of the file; a failed release keeps the token. The
  // destructor releases nothing.
  bool CopyMusic();
  bool CutMusic();
  bool PasteMusic();
  bool ReleaseMusic();

 protected:
  void _SetClipboardToken(uint32_t token) { clipboardToken_ = token; }

 private:
  int16_t _Field16(int offset) const { return le::Get16(fields_, offset); }
  void _SetField16(int offset, int16_t value) { le::Set16(fields_, offset, static_cast<uint16_t>(value)); }
  // The record handed to the clipboard callbacks: cleared, the region fields,
  // and 1 in the host fields at offsets 20 and 24.
  EREGION _ClipboardRecord() const;
  bool _CopyCutMusic(int16_t mode);
  void _TakeFields(const EREGION& record);

  // Offsets 0 to 19 of a host region record, in the record's packed layout.
  uint8_t fields_[eregion::kRegionFieldBytes] = {};
  int16_t documentId_ = 0;
  uint32_t clipboardToken_ = 0;
};

#endif  // NOTAVO_FRAMEWORK_NCREGION_H
