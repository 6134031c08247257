// Record and collection classes that stand in for the concrete classes of the
// framework in the record and collection suites: one of each data-block
// pattern, an inci record, and classes that bend one rule each.
#ifndef NOTAVO_TESTS_RECORD_TEST_CLASSES_H
#define NOTAVO_TESTS_RECORD_TEST_CLASSES_H

#include <cstdint>

#include "le.h"
#include "ncbase.h"
#include "nccollection.h"
#include "notavo_host.h"
#include "simhost.h"

namespace {

constexpr uint32_t kFixedTag = simhost::Tag("TFIX");
constexpr uint32_t kDynTag = simhost::Tag("TDYN");
constexpr uint32_t kInciTag = simhost::Tag("TINC");
constexpr uint32_t kDefaultVersion = 0x0F000200u;

// Objects of the record classes below that are alive, to check who destroys
// what.
inline int& LiveRecords() {
  static int live = 0;
  return live;
}

// A fixed-size no-inci record of 8 bytes: a 16-bit value at offset 0, a
// 32-bit value at offset 4.
class FixedRec : public __NCFixedRecord<__NCNoInciOther, 8> {
 public:
  FixedRec() { ++LiveRecords(); }
  ~FixedRec() override { --LiveRecords(); }
  const char* ClassName() const override { return "FixedRec"; }
  uint32_t Tag() override { return kFixedTag; }
  __NCBaseData* CreateObject() override { return new FixedRec; }

  int16_t GetValue() const { return le::Get16(_Record(), 0); }
  void SetValue(int16_t v) { le::Set16(_Record(), 0, static_cast<uint16_t>(v)); }
  uint32_t GetWide() const { return le::GetU32(_Record(), 4); }
  // Builds the record from scratch, ready for SaveNew.
  void Build(int16_t value) {
    SetValue(value);
    _HoldRecord();
  }
  const uint8_t* Record() const { return _Record(); }
};

// A fixed-size record whose tag is the custom tag when one is set.
class TaggedRec : public FixedRec {
 public:
  const char* ClassName() const override { return "TaggedRec"; }
  uint32_t Tag() override { return GetCustomTag() ? GetCustomTag() : kFixedTag; }
  __NCBaseData* CreateObject() override { return new TaggedRec; }
};

// A fixed-size record of a layout version of its own.
class VersionedRec : public FixedRec {
 public:
  static constexpr uint32_t kVersion = 0x0E000000u;
  uint32_t VellixVersion() override { return kVersion; }
  __NCBaseData* CreateObject() override { return new VersionedRec; }
};

// A record that is not made through the generic path.
class UnmadeRec : public FixedRec {
 public:
  __NCBaseData* CreateObject() override { return nullptr; }
};

// A dynamic-size no-inci record: its buffer is as large as the host says.
class DynRec : public __NCDynamicRecord<__NCNoInciOther> {
 public:
  DynRec() { ++LiveRecords(); }
  ~DynRec() override { --LiveRecords(); }
  const char* ClassName() const override { return "DynRec"; }
  uint32_t Tag() override { return kDynTag; }
  __NCBaseData* CreateObject() override { return new DynRec; }

  // Builds a record of n bytes from scratch, each byte its offset + first.
  void Build(int32_t n, uint8_t first) {
    uint8_t* block = _AllocateBuffer(n);
    for (int32_t i = 0; i < n; ++i) block[i] = static_cast<uint8_t>(first + i);
    _SetLoadedSize(n);
  }
};

// A fixed-size inci record of 4 bytes: a 16-bit value at offset 0.
class InciRec : public __NCFixedRecord<__NCInciOther, 4> {
 public:
  InciRec() { ++LiveRecords(); }
  ~InciRec() override { --LiveRecords(); }
  const char* ClassName() const override { return "InciRec"; }
  uint32_t Tag() override { return kInciTag; }
  __NCBaseData* CreateObject() override { return new InciRec; }
  int16_t GetValue() const { return le::Get16(_Record(), 0); }
  void Build(int16_t value) {
    le::Set16(_Record(), 0, static_cast<uint16_t>(value));
    _HoldRecord();
  }
};

// An inci record whose tag is the custom tag when one is set.
class TaggedInciRec : public InciRec {
 public:
  uint32_t Tag() override { return GetCustomTag() ? GetCustomTag() : kInciTag; }
  __NCBaseData* CreateObject() override { return new TaggedInciRec; }
};

// Collections of the classes above. Element is the record class.
template <class Element, class Base = __NCCollectionData>
class RecCollection : public Base {
 public:
  __NCBaseData* CreateElement() override {
    ++created;
    return new Element;
  }
  // Empties a slot below the count, as a walk may find it.
  void NullSlot(int32_t index) { this->_Elements()[index] = nullptr; }
  int created = 0;
};
using FixedRecs = RecCollection<FixedRec>;
using InciRecs = RecCollection<InciRec, __NCCollectionInciOther>;

// Record bytes 0, 1, ..., n-1 plus first.
inline simhost::Bytes Pattern(size_t n, uint8_t first = 0) {
  simhost::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

}  // namespace

#endif  // NOTAVO_TESTS_RECORD_TEST_CLASSES_H
