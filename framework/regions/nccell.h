// Cells: one measure on one staff.
//
// A cell is the smallest rectangle of a document to which entries (notes and
// rests, read by layer), expressions and cell-attached detail records belong.
// NCCell names a cell by its measure and its staff (an instrument number, not
// a slot) and measures the music in it; NCCells turns a music region into its
// cells and visits those of one measure or of one staff.
#ifndef NOTAVO_FRAMEWORK_NCCELL_H
#define NOTAVO_FRAMEWORK_NCCELL_H

#include <cstdint>

#include "ncbase.h"
#include "nccollection.h"
#include "ncregion.h"
#include "notavo_host.h"

// One measure on one staff; both are fixed at construction.
class NCCell : public __NCBase {
 public:
  // measure: 1-based; staff: the staff's instrument number.
  NCCell(int32_t measure, int32_t staff) : measure_(measure), staff_(staff) {}
  const char* ClassName() const override { return "NCCell"; }
  ~NCCell() override;

  int32_t GetMeasure() const { return measure_; }
  int32_t GetStaff() const { return staff_; }
  // Whether the measure and the staff fit the host's 16-bit numbers: a cell
  // beyond them would name the cell their low 16 bits give, so nothing is
  // asked of the host for it.
  bool FitsHostNumbers() const {
    return measure_ >= INT16_MIN && measure_ <= INT16_MAX && staff_ >= INT16_MIN && staff_ <= INT16_MAX;
  }

  // The duration, in host units, of the longest entry frame of the chosen
  // layers in this cell; 0 when no chosen layer has a frame. layer: -1 every
  // layer, 0 the layers the host shows, n >= 1 layer n alone (the host counts
  // layers from 0). The host is asked for its layer count before every layer,
  // and every frame loaded is freed before the next layer is looked at. A
  // staff that has no slot in the document's staff order, and a cell whose
  // measure or staff does not fit in 16 bits, answer 0 without a frame
  // being asked for.
  int32_t CalcEntryDuration(int32_t layer) const;

 private:
  int32_t measure_;
  int32_t staff_;
};

// An owning list of cells, in the order they were added.
class NCCells : public __NCCollection {
 public:
  const char* ClassName() const override { return "NCCells"; }

  // Replaces the content with one cell for every measure and every staff slot
  // of the region, measure by measure and within a measure by slot; the staff
  // of a cell is the host's instrument number for the slot, whatever it is.
  // A null region leaves the collection empty.
  void ApplyRegion(const NCMusicRegion* region);
  // Calls Iterate for each cell of the measure (or of the staff, an
  // instrument number), in collection order, until it answers false; answers
  // the number of cells for which it answered true. Elements that are not
  // cells are passed over; cells the handler adds are visited too.
  int32_t ForEachAtMeasure(int32_t measure, NCIteratorHandler* handler);
  int32_t ForEachAtStaff(int32_t staff, NCIteratorHandler* handler);

  NCCell* GetItemAt(int32_t index) const { return dynamic_cast<NCCell*>(__NCCollection::GetItemAt(index)); }

  // The walk of ApplyRegion and the region browsers: visit(measure, staff)
  // for every measure of the region and, within it, every staff slot, the
  // staff being the host's instrument number for the slot; ends at the first
  // visit that answers false. Measures and slots are counted in 32 bits and
  // passed to the host as 16, so a region ending at measure or slot 32767
  // ends.
  template <class Visit>
  static void _WalkRegion(const NCMusicRegion& region, Visit visit) {
    const int32_t lastMeasure = region.GetEndMeasure();
    const int32_t lastSlot = region.GetEndSlot();
    for (int32_t m = region.GetStartMeasure(); m <= lastMeasure; ++m) {
      for (int32_t s = region.GetStartSlot(); s <= lastSlot; ++s) {
        int16_t staff = NX_SlotToInst(static_cast<int16_t>(s), region.GetInstrumentList(), kCallbackVersion);
        if (!visit(m, staff)) return;
      }
    }
  }

 private:
  template <class Matches>
  int32_t _ForEachCell(NCIteratorHandler* handler, Matches matches);
};

#endif  // NOTAVO_FRAMEWORK_NCCELL_H
