// Detail records: host records named by all three identifiers, two keys and
// an inci.
//
// __NCNoInciDetail records are addressed by their two keys alone (inci 0);
// their collection loads them over consecutive second keys. __NCCellDetail
// records hang off one cell, a staff in a measure: the cell's staff
// (instrument number) and measure are the keys, and the incis 0, 1, 2 ... are
// the several records of a kind attached to that cell (MIDI expressions, for
// example).
#ifndef NOTAVO_FRAMEWORK_NCDETAIL_H
#define NOTAVO_FRAMEWORK_NCDETAIL_H

#include <cstdint>

#include "ncbase.h"
#include "nccell.h"
#include "nccollection.h"

// Records named by two keys (first and second identifier), inci always 0.
// A concrete class supplies Tag, the data block, CreateObject and LoadFirst.
class __NCNoInciDetail : public __NCBaseData {
 public:
  const char* ClassName() const override { return "__NCNoInciDetail"; }
  // First identifier = first key, second = second key, third = 0, then
  // LoadDataBlock.
  virtual bool Load(uint16_t firstKey, uint16_t secondKey);
  // Creates the record under the first key with a second key the host
  // chooses, which the second identifier holds afterwards. False, without a
  // host call, for an object without data.
  bool SaveNew(uint16_t firstKey);
};

// Records attached to a cell: staff, measure and inci. The user binds the
// object to a cell before the first load; the cell is not owned and must
// outlive every load and save made through the object. A clone has no cell.
class __NCCellDetail : public __NCBaseData {
 public:
  const char* ClassName() const override { return "__NCCellDetail"; }
  // Loads inci 0 of the cell. False, without a host call, when the object
  // has no cell, and when the cell's staff or measure does not fit in 16
  // bits (loaded size 0 then): its low 16 bits would name another cell.
  bool LoadFirst() override;
  // Loads the next inci under the same keys. When there is none the third
  // identifier stays at the last inci that loaded and the loaded size is 0;
  // after inci 65535 there is no next one.
  bool LoadNext() override;
  // Appends a record to the cell; the host writes the new inci into the
  // third identifier. False, without a host call, for an object without
  // data, without a cell, or whose cell's staff or measure is outside
  // 1...32767 (no such cell exists; the host would take a staff of -1 as a
  // request to choose one).
  bool SaveNew();

  NCCell* GetCell() const { return cell_; }
  void SetCell(NCCell* cell) { cell_ = cell; }

 private:
  NCCell* cell_ = nullptr;
};

// Collections of detail records.
class __NCCollectionDetail : public __NCCollectionData {
 public:
  const char* ClassName() const override { return "__NCCollectionDetail"; }
};

// Elements: __NCNoInciDetail objects.
class __NCCollectionNoInciDetail : public __NCCollectionDetail {
 public:
  const char* ClassName() const override { return "__NCCollectionNoInciDetail"; }
  // Replaces the content with the records (first key, start), (first key,
  // start + 1), ... up to the first that does not load, at most one pass
  // over the 65,536 second keys.
  virtual void LoadAllForItem(uint16_t firstKey, uint16_t start);
};

// Elements: __NCCellDetail objects. They carry staff, measure and inci in
// their identifiers but no cell.
class __NCCollectionCellDetail : public __NCCollectionDetail {
 public:
  const char* ClassName() const override { return "__NCCollectionCellDetail"; }
  // Replaces the content with the cell's records in inci order. A null cell
  // leaves the collection empty.
  virtual void LoadAllForCell(NCCell* cell);
};

#endif  // NOTAVO_FRAMEWORK_NCDETAIL_H
