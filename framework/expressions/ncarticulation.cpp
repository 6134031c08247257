/*
 * Gives an articulation record its storage, copies it, and reads, edits and compares its fields.
 * Allocate picks between the record inside the object and an owned buffer from the size
 * DataSizeLoad gets from the host, and CloneMemoryFrom makes the same choice by the source's
 * loaded size. The main and flipped setters share private helpers that take the symbol's base
 * offset, and font names pass through the host's name and number conversions. Field access goes
 * through bounds-checked accessors, so a short record needs no special handling here.
 */
#include "ncarticulation.h"

#include <cstring>
#include <memory>

#include "le.h"
#include "notavo_host.h"

namespace {
// A font name a caller passes: at most 255 characters of the first 256
// bytes, and a zero byte.
void CopyCallerName(const char* name, char (&to)[NCArticulationDef::kFontNameSize]) {
  size_t n = 0;
  // A null name leaves n at 0, so the result is the empty name.
  if (name)
    while (n < sizeof to - 1 && name[n] != 0) ++n;
  if (n > 0) std::memcpy(to, name, n);
  to[n] = 0;
}

// Whether the mask bits are set alike in both words.
bool Agree(uint16_t a, uint16_t b, uint16_t mask) { return ((a ^ b) & mask) == 0; }
}  // namespace

int32_t NCArticulationDef::DataSizeLoad() {
  int32_t size = 0;
  if (NX_LoadEData(Tag(), GetIdentifierBlock(), nullptr, &size, VellixVersion()) == 0) return kRecordSize;
  // A shorter record still gets the full 48 bytes of room: a host size of 40 gives 48, while 60
  // stays 60.
  return size > kRecordSize ? size : kRecordSize;
}

uint8_t* NCArticulationDef::Allocate() {
  const int32_t size = DataSizeLoad();
  return size > kRecordSize ? _AllocateBuffer(size) : _Record();
}

void NCArticulationDef::CloneMemoryFrom(__NCBaseData* source) {
  auto* same = dynamic_cast<NCArticulationDef*>(source);
  if (same == this) return;
  if (!same || !same->GetDataBlock() || same->GetLoadedSize() <= 0) {
    // The record inside the object becomes the block: a buffer held for a
    // longer record is released first.
    if (GetDataBlock() != _Record()) _FreeBuffer();
    __NCFixedRecord::CloneMemoryFrom(source);
    return;
  }
  const int32_t n = same->GetLoadedSize();
  if (n > kRecordSize) {
    __NCBaseData::CloneMemoryFrom(source);  // an owned copy of every byte
    return;
  }
  _FreeBuffer();
  // Clears what the object held before, so that with a 40-byte source bytes 40 to 47 are zero and
  // not left over from the old record.
  std::memset(_Record(), 0, kRecordSize);
  std::memcpy(_Record(), same->GetDataBlock(), static_cast<size_t>(n));
  _SetDataBlock(_Record());
  // The field accessors take their bound from this size: after a 40-byte copy the word at 38 still
  // reads, and the word at 40 reads as 0.
  _SetLoadedSize(n);
}

void NCArticulationDef::GetMainSymbolFont(char* destination) const {
  if (!destination) return;
  // Whatever the host answers, the destination holds a name: empty when the
  // host writes nothing, and no more than 255 characters when it fills all.
  destination[0] = 0;
  if ((GetSymbolFlags() & kMainNoFont) == 0)
    NX_FontNumToName(_Byte(kMainSymbol + kFont), destination, NCFontInfo::kFontCallbackVersion);
  destination[kFontNameSize - 1] = 0;
}

bool NCArticulationDef::IsMainSymbolFont(const char* name) const {
  if (!name) return false;
  char mine[kFontNameSize];
  GetMainSymbolFont(mine);
  return std::strncmp(mine, name, kFontNameSize) == 0;
}

NCFontInfo* NCArticulationDef::CreateMainSymbolFontInfo() const {
  auto font = std::make_unique<NCFontInfo>();
  char name[kFontNameSize];
  GetMainSymbolFont(name);
  font->SetName(name);
  font->SetEffects(_Byte(kMainSymbol + kEffects));
  font->SetSize(_Byte(kMainSymbol + kSize));
  return font.release();
}

void NCArticulationDef::_SetSymbolFont(int symbol, const char* name) {
  char bounded[kFontNameSize];
  CopyCallerName(name, bounded);
  int16_t number = NX_FontNameToNum(bounded, NCFontInfo::kFontCallbackVersion);
  // Only the low byte fits the record: font number 300 is stored as 44, and 44 is the number
  // GetMainSymbolFont later passes to the host.
  _SetByte(symbol + kFont, static_cast<uint8_t>(number & 0xFF));
}

void NCArticulationDef::_SetSymbolSize(int symbol, int16_t size) {
  _SetByte(symbol + kSize, static_cast<uint8_t>(size & 0xFF));
}

void NCArticulationDef::_SetSymbolFontInfo(int symbol, const NCFontInfo* font) {
  if (!font) return;
  _SetSymbolFont(symbol, font->GetName());
  _SetByte(symbol + kEffects, static_cast<uint8_t>(font->GetEffects() & 0xFF));
  _SetSymbolSize(symbol, font->GetSize());
}

void NCArticulationDef::SetMainSymbolFont(const char* name) { _SetSymbolFont(kMainSymbol, name); }
void NCArticulationDef::SetMainSymbolSize(int16_t size) { _SetSymbolSize(kMainSymbol, size); }
void NCArticulationDef::SetMainSymbolFontInfo(const NCFontInfo* font) { _SetSymbolFontInfo(kMainSymbol, font); }
void NCArticulationDef::SetFlippedSymbolFont(const char* name) { _SetSymbolFont(kFlippedSymbol, name); }
void NCArticulationDef::SetFlippedSymbolSize(int16_t size) { _SetSymbolSize(kFlippedSymbol, size); }
void NCArticulationDef::SetFlippedSymbolFontInfo(const NCFontInfo* font) {
  _SetSymbolFontInfo(kFlippedSymbol, font);
}

int32_t NCArticulationDef::GetAutoPosSide() const {
  static constexpr int32_t kSides[8] = {2, 3, 5, 4, 1, 0, 0, 0};
  uint16_t flags = GetArticulationFlags();
  if ((flags & kAutoPos) == 0) return 0;
  // The mask keeps the index within 0 to 7, the bounds of the table. Flags 0x000A have the
  // positioning bit set and side code 2, which gives side 5.
  return kSides[flags & kSideCode];
}

bool NCArticulationDef::IsIdenticalTo(NCArticulationDef* other) const {
  if (!other) return false;
  if (other == this) return true;
  const uint16_t art = GetArticulationFlags(), otherArt = other->GetArticulationFlags();
  const uint16_t sym = GetSymbolFlags(), otherSym = other->GetSymbolFlags();
  auto words = [&](std::initializer_list<int> offsets) {
    for (int offset : offsets)
      if (_Word(offset) != other->_Word(offset)) return false;
    return true;
  };
  // A symbol that uses no font counts as character 0.
  auto character = [](const NCArticulationDef* d, uint16_t flags, uint16_t noFont, int symbol) {
    return (flags & noFont) ? 0 : d->_Byte(symbol);
  };

  if (!Agree(art, otherArt, 0x0100)) return false;
  if (!Agree(sym, otherSym, kMainNoFont) ||
      character(this, sym, kMainNoFont, kMainSymbol) != character(other, otherSym, kMainNoFont, kMainSymbol))
    return false;
  if (!Agree(sym, otherSym, kFlippedNoFont) ||
      character(this, sym, kFlippedNoFont, kFlippedSymbol) !=
          character(other, otherSym, kFlippedNoFont, kFlippedSymbol))
    return false;
  {
    std::unique_ptr<NCFontInfo> mine(CreateMainSymbolFontInfo());
    std::unique_ptr<NCFontInfo> theirs(other->CreateMainSymbolFontInfo());
    // The no-font flag empties only the name, so effects and size still count for a main symbol
    // that uses no font.
    if (!mine->IsIdenticalTo(theirs.get())) return false;
  }
  if (!Agree(art, otherArt, 0x2000 | 0x4000 | 0x0040 | 0x0020)) return false;
  if (!Agree(sym, otherSym, 0x0040 | 0x0010) || !words({36, 38})) return false;
  if (!Agree(sym, otherSym, 0x0020) || !words({40, 42})) return false;
  if (!Agree(sym, otherSym, 0x0008) || !words({44, 46})) return false;
  if (!Agree(sym, otherSym, 0x0001)) return false;
  if (!Agree(art, otherArt, 0x1000 | 0x0080 | 0x0010 | 0x0200)) return false;
  // Compares the resulting side and not the raw bits: with automatic positioning off, flags 0x0003
  // and 0x0000 both give 0 and count as alike.
  if (GetAutoPosSide() != other->GetAutoPosSide()) return false;
  // Words past the end of a short record read as 0, so it can match a longer record that holds
  // zeros there.
  return words({20, 16, 18, 28, 30});
}
