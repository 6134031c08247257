// Detail record classes for the cell, detail and browser suites: a cell
// record laid out as the host's MIDI expression, and a two-key record.
#ifndef NOTAVO_TESTS_CELL_TEST_CLASSES_H
#define NOTAVO_TESTS_CELL_TEST_CLASSES_H

#include <cstdint>

#include "cell_records.h"
#include "le.h"
#include "ncdetail.h"
#include "record_test_classes.h"

namespace {

constexpr uint32_t kKeyTag = simhost::Tag("TKEY");

// A cell record of 10 bytes, a position at offset 0.
class CellRec : public __NCFixedRecord<__NCCellDetail, 10> {
 public:
  CellRec() { ++LiveRecords(); }
  ~CellRec() override { --LiveRecords(); }
  const char* ClassName() const override { return "CellRec"; }
  uint32_t Tag() override { return simhost::rec::kMidiExpressionTag; }
  __NCBaseData* CreateObject() override { return new CellRec; }
  int32_t GetPosition() const { return le::Get32(_Record(), 0); }
  void Build(int32_t position) {
    le::Set32(_Record(), 0, static_cast<uint32_t>(position));
    _HoldRecord();
  }
};

// A two-key record of 6 bytes, a 16-bit value at offset 0; its walk starts
// at keys (1, 0).
class KeyRec : public __NCFixedRecord<__NCNoInciDetail, 6> {
 public:
  KeyRec() { ++LiveRecords(); }
  ~KeyRec() override { --LiveRecords(); }
  const char* ClassName() const override { return "KeyRec"; }
  uint32_t Tag() override { return kKeyTag; }
  __NCBaseData* CreateObject() override { return new KeyRec; }
  bool LoadFirst() override { return Load(1, 0); }
  int16_t GetValue() const { return le::Get16(_Record(), 0); }
  void Build(int16_t value) {
    le::Set16(_Record(), 0, static_cast<uint16_t>(value));
    _HoldRecord();
  }
};

using CellRecs = RecCollection<CellRec, __NCCollectionCellDetail>;
using KeyRecs = RecCollection<KeyRec, __NCCollectionNoInciDetail>;

inline simhost::Bytes Midi(int32_t position) {
  simhost::rec::MidiExpression m;
  m.position = position;
  m.raw[9] = 0x5A;  // a host byte
  return simhost::rec::Encode(m);
}

}  // namespace

#endif  // NOTAVO_TESTS_CELL_TEST_CLASSES_H
