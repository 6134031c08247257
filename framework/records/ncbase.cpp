#include "ncbase.h"

#include "notavo_host.h"

bool __NCBase::IsIdentical(const __NCBase*) const { return true; }

void __NCBase::Set16BitFlag(uint16_t* field, uint16_t mask, bool state) {
  if (!field) return;
  *field = state ? static_cast<uint16_t>(*field | mask) : static_cast<uint16_t>(*field & ~mask);
}

void __NCBase::Set32BitFlag(uint32_t* field, uint32_t mask, bool state) {
  if (!field) return;
  *field = state ? (*field | mask) : (*field & ~mask);
}

// ---------------------------------------------------------------------------
// __NCBaseData
// ---------------------------------------------------------------------------
__NCBaseData::~__NCBaseData() { _FreeBuffer(); }

uint8_t* __NCBaseData::_AllocateBuffer(int32_t n) {
  _FreeBuffer();
  if (n < 0) n = 0;
  dataBlock_ = new uint8_t[n > 0 ? n : 1]();
  ownedCapacity_ = n;
  ownsBlock_ = true;
  return dataBlock_;
}

void __NCBaseData::_FreeBuffer() {
  if (ownsBlock_) {
    delete[] dataBlock_;
    dataBlock_ = nullptr;
    ownsBlock_ = false;
    ownedCapacity_ = -1;
  }
  loadedSize_ = 0;
}

uint8_t* __NCBaseData::_TakeBuffer() {
  if (!ownsBlock_) return nullptr;
  uint8_t* taken = dataBlock_;
  dataBlock_ = nullptr;
  ownsBlock_ = false;
  ownedCapacity_ = -1;
  loadedSize_ = 0;
  return taken;
}

void __NCBaseData::CloneMemoryFrom(__NCBaseData* source) {
  if (!source || source->loadedSize_ <= 0 || !source->dataBlock_) return;
  int32_t n = source->loadedSize_;
  uint8_t* copy = new uint8_t[n];
  std::memcpy(copy, source->dataBlock_, static_cast<size_t>(n));
  _FreeBuffer();
  dataBlock_ = copy;
  ownsBlock_ = true;
  ownedCapacity_ = n;
  loadedSize_ = n;
}

bool __NCBaseData::LoadDataBlock() {
  if (dataBlock_ && IsDynamicSize()) ClearData();
  if (!dataBlock_) dataBlock_ = Allocate();
  // A class that made no block (a dynamic record the host reported no size
  // for) has nothing to load into: a null block would make the load a size
  // query whose answer looked like loaded bytes.
  if (!dataBlock_) {
    loadedSize_ = 0;
    return false;
  }
  int32_t size = DataSizeLoad();
  // The host never gets, and the object never keeps, more bytes than the
  // block holds: a size the host reports beyond it is cut to it.
  int32_t capacity = ownsBlock_ ? ownedCapacity_ : size;
  if (size > capacity) size = capacity;
  if (size < 0) size = 0;
  int16_t ok = NX_LoadEData(Tag(), ids_, dataBlock_, &size, VellixVersion());
  if (ok != 0) {
    if (size > capacity) size = capacity;
    loadedSize_ = size < 0 ? 0 : size;
    return true;
  }
  loadedSize_ = 0;
  return false;
}

int32_t __NCBaseData::_SaveSize() {
  if (loadedSize_ <= 0) return -1;
  // The block's size: the owned buffer's, else the block inside the object
  // (the record size; for a dynamic record whose block the class set itself,
  // only the loaded bytes are known to be there).
  const int32_t capacity = ownsBlock_ ? ownedCapacity_ : IsDynamicSize() ? loadedSize_ : DataSizeLoad();
  const int32_t size = DataSizeSave();
  // Refused rather than cut to the block: a shortened record written in its
  // place would change the host's record behind the caller's back.
  return size >= 0 && size <= capacity ? size : -1;
}

bool __NCBaseData::Save() {
  const int32_t size = _SaveSize();
  if (size < 0) return false;
  return NX_SaveEData(Tag(), ids_, dataBlock_, size, VellixVersion()) != 0;
}

bool __NCBaseData::LoadNext() {
  if (NX_NextEData(Tag(), ids_, nullptr, nullptr, VellixVersion()) == 0) return false;
  return LoadDataBlock();
}

bool __NCBaseData::_CreateData() {
  const int32_t size = _SaveSize();
  if (size < 0) return false;
  return NX_CreateEData(Tag(), ids_, dataBlock_, size, VellixVersion()) != 0;
}

bool __NCBaseData::DeleteData() { return NX_DeleteEData(Tag(), ids_, VellixVersion()) != 0; }

void __NCBaseData::CloneFrom(__NCBaseData* source) {
  if (!source) return;
  std::memcpy(ids_, source->ids_, sizeof ids_);
  customTag_ = source->customTag_;
  CloneMemoryFrom(source);
}

__NCBaseData* __NCBaseData::CreateClone() {
  __NCBaseData* clone = CreateObject();
  if (!clone) return nullptr;
  clone->CloneFrom(this);
  return clone;
}

void __NCBaseData::ClearData() {
  Deallocate();
  _FreeBuffer();
  dataBlock_ = nullptr;
  loadedSize_ = 0;
}

// ---------------------------------------------------------------------------
// Families
// ---------------------------------------------------------------------------
bool __NCNoInciOther::Load(uint16_t item) {
  SetFirstID(item);
  SetSecondID(0);
  return LoadDataBlock();
}

bool __NCNoInciOther::SaveAs(uint16_t item) {
  SetFirstID(item);
  SetSecondID(0);
  return Save();
}

bool __NCNoInciOther::SaveNew() {
  if (_SaveSize() < 0) return false;
  SetFirstID(0xFFFF);
  SetSecondID(0xFFFF);
  return _CreateData();
}

bool __NCInciOther::Load(uint16_t item, int16_t inci) {
  SetFirstID(item);
  SetSecondID(static_cast<uint16_t>(inci));
  return LoadDataBlock();
}

bool __NCInciOther::SaveNew(uint16_t item) {
  if (_SaveSize() < 0) return false;
  SetFirstID(item);
  SetSecondID(0xFFFF);
  return _CreateData();
}

bool __NCInci::Load(uint16_t item, int16_t inci) {
  SetFirstID(item);
  SetSecondID(static_cast<uint16_t>(inci));
  return LoadDataBlock();
}

bool __NCGlobals::Load(int16_t item) {
  SetFirstID(static_cast<uint16_t>(item));
  return LoadDataBlock();
}
