/*
 * Loads and saves preference records, some of which keep an extra setting in a separate 12-byte
 * option record. The main record goes through the base class, while the option record is addressed
 * by a tag built from two characters and a fixed identifier block. Both have to succeed for a load
 * or save to report true, and the main one comes first.
 */
#include "ncprefs.h"

#include "notavo_host.h"

namespace {
// The identifier block of a secondary option record: first identifier -2,
// everything else 0, built afresh for every call.
void OptionRecordIds(uint8_t (&ids)[idblock::kSize]) {
  for (uint8_t& b : ids) b = 0;
  le::Set16(ids, idblock::kId1, __NCPrefsBase::kOptionRecordItem);
}
}  // namespace

__NCPrefsBase::~__NCPrefsBase() = default;

bool __NCPrefsBase::Load(int16_t item) {
  SetFirstID(static_cast<uint16_t>(item));
  return LoadDataBlock();
}

uint32_t __NCPrefsBase::_OptionRecordTag(char c1, char c2) {
  // The casts to unsigned bytes keep a negative char from spreading into the upper half.
  // Characters 0x38 and 0x33 give 0x6F743833.
  return 0x6F740000u | (static_cast<uint32_t>(static_cast<uint8_t>(c1)) << 8) | static_cast<uint8_t>(c2);
}

bool __NCPrefsBase::_LoadPrefsInci(char c1, char c2, uint16_t* buffer) {
  if (!buffer) return false;
  uint8_t ids[idblock::kSize];
  OptionRecordIds(ids);
  int32_t size = kOptionRecordSize;
  return NX_LoadEData(_OptionRecordTag(c1, c2), ids, buffer, &size, kCallbackVersion) != 0;
}

bool __NCPrefsBase::_SavePrefsInci(char c1, char c2, uint16_t* buffer) {
  if (!buffer) return false;
  uint8_t ids[idblock::kSize];
  OptionRecordIds(ids);
  return NX_SaveEData(_OptionRecordTag(c1, c2), ids, buffer, kOptionRecordSize, kCallbackVersion) != 0;
}

NCPageFormatPrefs::~NCPageFormatPrefs() = default;

NCMultiMeasureRestPrefs::~NCMultiMeasureRestPrefs() = default;

void NCMultiMeasureRestPrefs::CloneMemoryFrom(__NCBaseData* source) {
  __NCFixedRecord<__NCPrefsBase, 24>::CloneMemoryFrom(source);
  // The flag lives outside the fixed record, so the base copy misses it. A source of another type
  // leaves it unchanged.
  if (auto* same = dynamic_cast<NCMultiMeasureRestPrefs*>(source)) secondaryOption_ = same->secondaryOption_;
}

bool NCMultiMeasureRestPrefs::Load(int16_t item) {
  if (!__NCPrefsBase::Load(item)) return false;
  uint16_t option[kOptionRecordSize / 2] = {};
  if (!_LoadPrefsInci(kOptionC1, kOptionC2, option)) return false;
  // Any nonzero word counts as on.
  secondaryOption_ = le::GetU16(option, kOptionFlagOffset) != 0;
  return true;
}

bool NCMultiMeasureRestPrefs::Save() {
  // The main record is stored before the option record is touched, so a false result can still
  // mean that the main one was saved.
  if (!__NCPrefsBase::Save()) return false;
  uint16_t option[kOptionRecordSize / 2] = {};
  // The option record is read first so that only the flag word changes; if that read fails,
  // nothing is written to it.
  if (!_LoadPrefsInci(kOptionC1, kOptionC2, option)) return false;
  le::Set16(option, kOptionFlagOffset, secondaryOption_ ? 1 : 0);
  return _SavePrefsInci(kOptionC1, kOptionC2, option);
}
