// Base objects and data records.
//
// __NCBase is the root of every framework class. __NCBaseData wraps one record
// of the host's document: it owns the record's bytes (the data block), knows
// how the host names the record (record tag and identifier block) and moves
// the bytes between host and object through the record callbacks. The
// families below it differ only in which identifiers a kind of record uses.
//
// Typical use: construct (no data), Load by identifiers, read or change fields
// through the class's accessors, Save; or construct, fill, SaveNew; or walk
// every record of a kind with LoadFirst and LoadNext. Failures are reported by
// results only: a record that fails to load is left with loaded size 0, so a
// following Save or SaveNew answers false without reaching the host.
//
// The bases' leading "__" (__NCBase, __NCBaseData) is deliberate: the framework's fixed, documented naming.
#ifndef NOTAVO_FRAMEWORK_NCBASE_H
#define NOTAVO_FRAMEWORK_NCBASE_H

#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "le.h"
#include "notavo_abi.h"
#include "notavo_host.h"

// Root of the framework's classes.
class __NCBase {
 public:
  __NCBase() = default;
  virtual const char* ClassName() const { return "__NCBase"; }
  // Whether the other object stands for the same thing; here always true.
  virtual bool IsIdentical(const __NCBase* other) const;
  virtual ~__NCBase() = default;

  // Anything the owner of the object attaches to it; never set by the framework.
  void* GetUserData() const { return userData_; }
  void SetUserData(void* data) { userData_ = data; }

  // With state true the mask bits are set in the field, with false cleared.
  static void Set16BitFlag(uint16_t* field, uint16_t mask, bool state);
  static void Set32BitFlag(uint32_t* field, uint32_t mask, bool state);

 private:
  void* userData_ = nullptr;
};

// Base of every record class. A concrete class supplies its tag, its size, the
// data block and the creation of a new object of its own class.
//
// Two data-block patterns:
//  - fixed size (most records; see __NCFixedRecord): the record is a member of
//    the object, Allocate returns it and loading the object again reuses it;
//  - dynamic size (IsDynamicSize true): DataSizeLoad asks the host for the
//    stored size, Allocate makes an owned buffer of that size through
//    _AllocateBuffer, Deallocate frees it.
class __NCBaseData : public __NCBase {
 public:
  __NCBaseData() = default;
  __NCBaseData(const __NCBaseData&) = delete;
  __NCBaseData& operator=(const __NCBaseData&) = delete;

  const char* ClassName() const override { return "__NCBaseData"; }
  virtual uint32_t Tag() = 0;
  // The version word passed with every record callback.
  virtual uint32_t VellixVersion() { return 0x0F000200u; }
  // Bytes to load: the record size, or the size the host reports.
  virtual int32_t DataSizeLoad() = 0;
  // Bytes to save: the loaded size. An answer beyond the data block (or
  // below 0) refuses the save: Save and SaveNew then answer false without
  // reaching the host, which is never handed more bytes than the block holds.
  virtual int32_t DataSizeSave() { return loadedSize_; }
  // Makes the data block and answers it.
  virtual uint8_t* Allocate() = 0;
  virtual void Deallocate() {}
  virtual bool IsDynamicSize() { return false; }
  // A new, empty object of the same class, owned by the caller; null for a
  // class that is not made through this path.
  virtual __NCBaseData* CreateObject() = 0;
  // Copies the record bytes of the source (a heap copy of its loaded bytes
  // here; fixed-size classes copy their record).
  virtual void CloneMemoryFrom(__NCBaseData* source);
  ~__NCBaseData() override;
  // Writes the data block back under the current identifiers; false without
  // a host call when there is no data or DataSizeSave is beyond the block.
  virtual bool Save();
  virtual bool LoadFirst() = 0;
  // Moves to the next record of the same tag and loads it. When the host has
  // no next record the object is unchanged.
  virtual bool LoadNext();

  // Loads the record the identifier block names.
  bool LoadDataBlock();
  // Deletes the named record from the host document; the object keeps its
  // data and its identifiers. What becomes of the records after it is the
  // host's: for records numbered by inci, some hosts move the later incis of
  // the item down by one, others keep their numbers and leave a gap; the
  // simulated host of notavo-sim keeps them, and never renumbers records
  // numbered by item alone. Reload by identifiers after a delete rather than
  // assume either.
  bool DeleteData();
  // Copies the identifier block and the custom tag, then the record bytes.
  // The user data is not copied.
  void CloneFrom(__NCBaseData* source);
  // A copy owned by the caller; null when the class has no CreateObject.
  // The copy is an object of the class CreateObject makes, which for every
  // framework record class is the object's own class (a clone of an
  // NCMeasure is an NCMeasure), handed back as __NCBaseData*: cast it to
  // that class, e.g. static_cast<NCMeasure*>(measure.CreateClone()), or use
  // dynamic_cast where the class is not known.
  __NCBaseData* CreateClone();
  // Frees the data: no data block, loaded size 0.
  void ClearData();

  // The custom tag: 0 = none. Classes that honour it answer it from Tag.
  uint32_t GetCustomTag() const { return customTag_; }
  void SetCustomTag(uint32_t tag) { customTag_ = tag; }

  uint8_t* GetDataBlock() const { return dataBlock_; }
  // Valid bytes in the data block; 0 = no data.
  int32_t GetLoadedSize() const { return loadedSize_; }

  // The identifier block: first, second, third identifier and spare word.
  uint8_t* GetIdentifierBlock() { return ids_; }
  const uint8_t* GetIdentifierBlock() const { return ids_; }
  uint16_t GetFirstID() const { return le::GetU16(ids_, idblock::kId1); }
  uint16_t GetSecondID() const { return le::GetU16(ids_, idblock::kId2); }
  uint16_t GetThirdID() const { return le::GetU16(ids_, idblock::kId3); }
  uint16_t GetSpareID() const { return le::GetU16(ids_, idblock::kSpare); }
  void SetFirstID(uint16_t v) { le::Set16(ids_, idblock::kId1, v); }
  void SetSecondID(uint16_t v) { le::Set16(ids_, idblock::kId2, v); }
  void SetThirdID(uint16_t v) { le::Set16(ids_, idblock::kId3, v); }

 protected:
  // For classes that fill their data block themselves (a record built from
  // scratch to be created in the host).
  void _SetDataBlock(uint8_t* block) { dataBlock_ = block; }
  void _SetLoadedSize(int32_t size) { loadedSize_ = size; }
  // Creates the data block as a new record in the host under the identifier
  // block as it stands (identifiers of 0xFFFF chosen by the host and written
  // back); for the SaveNew operations, which check _SaveSize first so that
  // a refused create leaves the identifiers alone. False without a host call
  // when _SaveSize refuses.
  bool _CreateData();
  // The byte count a save or create hands the host: DataSizeSave(), or -1
  // when the object holds no data or that count is beyond the data block.
  int32_t _SaveSize();
  // Dynamic-size classes: an owned buffer of n bytes becomes the data block
  // (answered), and _FreeBuffer releases it and sets the loaded size to 0.
  uint8_t* _AllocateBuffer(int32_t n);
  void _FreeBuffer();
  // Hands the owned buffer to the caller, who frees it with delete[]: the
  // object then has no data block and loaded size 0. Null when the object
  // owns no buffer (nothing changes then).
  uint8_t* _TakeBuffer();

 private:
  uint32_t customTag_ = 0;
  uint8_t* dataBlock_ = nullptr;
  int32_t loadedSize_ = 0;
  uint8_t ids_[idblock::kSize] = {};
  // Bytes the data block holds, when the object owns it (heap copies, dynamic
  // buffers); -1 for a block inside the object, whose size is DataSizeLoad.
  int32_t ownedCapacity_ = -1;
  bool ownsBlock_ = false;
};

// Records that the host names by one or two identifiers.
class __NCOther : public __NCBaseData {
 public:
  const char* ClassName() const override { return "__NCOther"; }
};

// Records numbered by item alone (second identifier 0): measures, staff
// systems, pages, text blocks, ...
class __NCNoInciOther : public __NCOther {
 public:
  const char* ClassName() const override { return "__NCNoInciOther"; }
  // Loads item 1; when item 1 is gone, nothing (not item 2): Load(0) then LoadNext finds the first there is.
  bool LoadFirst() override { return Load(1); }
  // First identifier = item, second = 0, then LoadDataBlock.
  virtual bool Load(uint16_t item);
  // First identifier = item, second = 0, then Save; the identifiers stay
  // changed whatever the result.
  virtual bool SaveAs(uint16_t item);
  // Creates a new record in the host with a host-chosen item number, which
  // GetItemNo answers afterwards.
  virtual bool SaveNew();
  virtual uint16_t GetItemNo() { return GetFirstID(); }
};

// Records numbered by item and inci (the running number, from 0, of the
// records of one item): system staves, staff-list entries, expressions.
class __NCInciOther : public __NCOther {
 public:
  // ClassName is inherited: "__NCOther".
  // Inci records are not walked from a first record: LoadAllForItem of their
  // collection loads them.
  bool LoadFirst() override { return false; }
  // First identifier = item, second = inci, then LoadDataBlock.
  virtual bool Load(uint16_t item, int16_t inci);
  // Appends a new inci to the item; the host writes the inci chosen back.
  virtual bool SaveNew(uint16_t item);
};

// Further families kept for plug-ins built on the framework: records named
// by item and inci, and records named by a signed item whose second
// identifier the caller sets.
class __NCInci : public __NCBaseData {
 public:
  const char* ClassName() const override { return "__NCInci"; }
  // First identifier = item, second = inci, then LoadDataBlock.
  virtual bool Load(uint16_t item, int16_t inci);
};

class __NCGlobals : public __NCBaseData {
 public:
  const char* ClassName() const override { return "__NCGlobals"; }
  // First identifier = item; the second keeps its value.
  virtual bool Load(int16_t item);
};

// The fixed-size pattern: the record of kSize bytes lives inside the object,
// zeroed at construction. A concrete class derives from
// __NCFixedRecord<Family, kSize> and supplies ClassName, Tag and CreateObject.
template <class Family, int kSize>
class __NCFixedRecord : public Family {
 public:
  static constexpr int kRecordSize = kSize;

  int32_t DataSizeLoad() override { return kSize; }
  uint8_t* Allocate() override { return record_; }
  // Copies the source's record and sets the loaded size to the record size,
  // whether or not the source held data.
  void CloneMemoryFrom(__NCBaseData* source) override {
    // Collections clone every record they load from one working object of
    // the same class: that case is found without a search of the class tree.
    __NCFixedRecord* same = nullptr;
    if (source && typeid(*source) == typeid(*this))
      same = static_cast<__NCFixedRecord*>(source);
    else
      same = dynamic_cast<__NCFixedRecord*>(source);
    if (same) {
      if (same != this) std::memcpy(record_, same->record_, kSize);
    } else if (source && source->GetDataBlock() && source->GetLoadedSize() > 0) {
      int32_t n = source->GetLoadedSize() < kSize ? source->GetLoadedSize() : kSize;
      std::memcpy(record_, source->GetDataBlock(), static_cast<size_t>(n));
    }
    this->_SetDataBlock(record_);
    this->_SetLoadedSize(kSize);
  }

 protected:
  // The record as a block of bytes, for the accessors of the concrete class.
  uint8_t* _Record() { return record_; }
  const uint8_t* _Record() const { return record_; }
  // Makes the record count as held: data block = the record, loaded size =
  // kSize. For objects built from scratch.
  void _HoldRecord() {
    this->_SetDataBlock(record_);
    this->_SetLoadedSize(kSize);
  }

 private:
  uint8_t record_[kSize] = {};
};

// The dynamic-size pattern: the record lives in a buffer the object owns,
// sized by asking the host for the stored size before each load. A concrete
// class derives from __NCDynamicRecord<Family> and supplies ClassName, Tag
// and CreateObject.
template <class Family>
class __NCDynamicRecord : public Family {
 public:
  // The record's byte count as the host reports it (a size query with no
  // buffer); 0 when the record does not exist, and for a negative count.
  int32_t DataSizeLoad() override {
    int32_t size = 0;
    if (NX_LoadEData(this->Tag(), this->GetIdentifierBlock(), nullptr, &size, this->VellixVersion()) == 0) return 0;
    return size < 0 ? 0 : size;
  }
  // A new buffer of DataSizeLoad() bytes becomes the data block.
  uint8_t* Allocate() override { return this->_AllocateBuffer(DataSizeLoad()); }
  void Deallocate() override { this->_FreeBuffer(); }
  bool IsDynamicSize() override { return true; }
  ~__NCDynamicRecord() override { this->_FreeBuffer(); }
};

#endif  // NOTAVO_FRAMEWORK_NCBASE_H
