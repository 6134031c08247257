// Articulation definitions.
//
// The host keeps each articulation (staccato dots, accents, fermatas, ...)
// as a definition record: the symbol drawn normally (the main symbol) and
// the symbol drawn when the articulation is flipped to the other side of the
// note, each a character of a font with its size and effects, and the
// settings that place it. Fonts are named to the host by number; the record
// keeps the low 8 bits of the number.
#ifndef NOTAVO_FRAMEWORK_NCARTICULATION_H
#define NOTAVO_FRAMEWORK_NCARTICULATION_H

#include <cstdint>

#include "ncbase.h"
#include "ncstring.h"

// An articulation definition (record "SOAD", at least 48 bytes, item =
// articulation number). Font names pass in and out as arrays of 256
// characters, zero-terminated. The setters change the object only; callers
// save the record.
//
// The record is the host's whatever its length: one of 48 bytes or fewer
// lives inside the object; a longer one is loaded whole into a buffer the
// object owns (the host is asked its size before each load), so that every
// byte goes back unchanged on a save. A record the host reports shorter than
// 48 bytes is saved at the size it was loaded with, and the fields past its
// end read as absent (0) and are not written; so do all fields after a load
// that failed. An object never loaded reads and writes its own zeroed
// 48-byte record.
class NCArticulationDef : public __NCFixedRecord<__NCNoInciOther, 48> {
 public:
  static constexpr uint32_t kTag = 0x534F4144u;  // S, O, A, D
  static constexpr int kFontNameSize = 256;

  const char* ClassName() const override { return "NCArticulationDef"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new NCArticulationDef; }
  // 48, or the host's size of the record the identifiers name when it is
  // longer.
  int32_t DataSizeLoad() override;
  // The record inside the object, or an owned buffer for a longer record.
  uint8_t* Allocate() override;
  void Deallocate() override { _FreeBuffer(); }
  // Every load sizes the block again.
  bool IsDynamicSize() override { return true; }
  // A loaded source is copied at its loaded size (a longer record into an
  // owned buffer); an unloaded one as a fixed-size record is (48 bytes).
  void CloneMemoryFrom(__NCBaseData* source) override;

  // The main symbol's font name as the host gives it for the stored number;
  // the empty name when the symbol uses no font or the host has no name.
  // The destination holds at most 255 characters and a zero byte.
  void GetMainSymbolFont(char* destination) const;
  // Whether GetMainSymbolFont gives this name, byte for byte; the name is
  // read to at most 256 bytes. False for null.
  bool IsMainSymbolFont(const char* name) const;
  // The main symbol's font: name, effects and size. Owned by the caller.
  NCFontInfo* CreateMainSymbolFontInfo() const;
  // Stores the low 8 bits of the host's number for the name (read to at most
  // 256 bytes); the size stays.
  void SetMainSymbolFont(const char* name);
  // Stores the low 8 bits of the size; the font stays.
  void SetMainSymbolSize(int16_t size);
  // Name, effects (low 8 bits) and size of the font; the character stays.
  void SetMainSymbolFontInfo(const NCFontInfo* font);
  void SetFlippedSymbolFont(const char* name);
  void SetFlippedSymbolSize(int16_t size);
  void SetFlippedSymbolFontInfo(const NCFontInfo* font);
  // The automatic positioning side: 0 when automatic positioning is off or
  // for side codes 5-7, otherwise 2, 3, 5, 4, 1 for side codes 0-4.
  int32_t GetAutoPosSide() const;
  // Whether both definitions draw and place the articulation alike: the
  // symbols, the main symbol's font and the positioning settings. The
  // flipped symbol's font, size and effects take no part. False for null.
  bool IsIdenticalTo(NCArticulationDef* other) const;

  // Record fields.
  uint8_t GetMainSymbolCharacter() const { return _Byte(kMainSymbol); }
  void SetMainSymbolCharacter(uint8_t c) { _SetByte(kMainSymbol, c); }
  uint8_t GetFlippedSymbolCharacter() const { return _Byte(kFlippedSymbol); }
  void SetFlippedSymbolCharacter(uint8_t c) { _SetByte(kFlippedSymbol, c); }
  uint16_t GetArticulationFlags() const { return _Word(kArticulationFlags); }
  void SetArticulationFlags(uint16_t flags) { _SetWord(kArticulationFlags, flags); }
  uint16_t GetSymbolFlags() const { return _Word(kSymbolFlags); }
  void SetSymbolFlags(uint16_t flags) { _SetWord(kSymbolFlags, flags); }

  // Record offsets. A symbol is four bytes: character, effects, font, size.
  static constexpr int kMainSymbol = 0;
  static constexpr int kArticulationFlags = 10;
  static constexpr int kFlippedSymbol = 12;
  static constexpr int kSymbolFlags = 22;
  static constexpr int kEffects = 1;
  static constexpr int kFont = 2;
  static constexpr int kSize = 3;
  static constexpr uint16_t kAutoPos = 0x0008;         // articulation flags
  static constexpr uint16_t kSideCode = 0x0007;
  static constexpr uint16_t kMainNoFont = 0x0002;      // symbol flags
  static constexpr uint16_t kFlippedNoFont = 0x0004;

 private:
  void _SetSymbolFont(int symbol, const char* name);
  void _SetSymbolSize(int symbol, int16_t size);
  void _SetSymbolFontInfo(int symbol, const NCFontInfo* font);
  // The bytes the fields are read from and written to: the data block, or
  // the object's own record before anything was loaded.
  const uint8_t* _Block() const { return GetDataBlock() ? GetDataBlock() : _Record(); }
  uint8_t* _Block() { return GetDataBlock() ? GetDataBlock() : _Record(); }
  // Whether the field lies in the bytes the object holds.
  bool _Has(int offset, int width) const {
    const int32_t held = GetDataBlock() ? GetLoadedSize() : kRecordSize;
    return offset >= 0 && offset + width <= held;
  }
  uint8_t _Byte(int offset) const { return _Has(offset, 1) ? le::Get8(_Block(), offset) : 0; }
  uint16_t _Word(int offset) const { return _Has(offset, 2) ? le::GetU16(_Block(), offset) : 0; }
  void _SetByte(int offset, uint8_t v) {
    if (_Has(offset, 1)) le::Set8(_Block(), offset, v);
  }
  void _SetWord(int offset, uint16_t v) {
    if (_Has(offset, 2)) le::Set16(_Block(), offset, v);
  }
};

#endif  // NOTAVO_FRAMEWORK_NCARTICULATION_H
