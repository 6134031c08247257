// Strings and the host's tagged text.
//
// NCString is the framework's string: a growable sequence of signed 16-bit
// units. 8-bit text is widened byte by byte as a signed byte (0x41 becomes
// 0x0041, 0xE9 becomes 0xFFE9) and narrowed by keeping the low byte, so 8-bit
// text comes back unchanged; no code page is involved. Every comparison of a
// unit with an 8-bit character widens the character the same way.
//
// The host's formatted text is 8-bit text with inline tags: "^" starts a tag
// that runs through the first ")" after it (to the end of the text when none
// follows), and "^^" stands for one literal "^". A tag's components are the
// runs between the separators ",", "(" and ")" after its "^"; the first is
// the tag's name. The font tags are "font", "fontMus", "fontTxt", "fontNum"
// (argument: a font name, or "Font" and the host's font number), "size" and
// "nfx" (the effects word). The framework writes a font as
//   ^font(name,4096)^size(size)^nfx(effects)
#ifndef NOTAVO_FRAMEWORK_NCSTRING_H
#define NOTAVO_FRAMEWORK_NCSTRING_H

#include <cstdint>

#include "ncbase.h"
#include "nccollection.h"
#include "ntvplatform.h"

class NCStrings;
class NCFontInfo;

// A growable string of signed 16-bit units that converts to and from 8-bit
// and 16-bit zero-terminated text.
//
// Storage grows in steps of ten units, to the multiple of ten above what the
// text needs, and never shrinks; it is released when the text is set to empty
// text through SetCString or SetUnicodeString.
class NCString : public __NCBase {
 public:
  NCString() = default;
  NCString(const NCString&) = delete;
  NCString& operator=(const NCString&) = delete;
  const char* ClassName() const override { return "NCString"; }
  // Releases both buffers.
  ~NCString() override;

  int32_t GetLength() const { return length_; }
  // Units the storage holds; above the length after every operation that sets
  // or grows the text, 0 when there is no storage.
  int32_t GetCapacity() const { return capacity_; }

  // Makes room for `required` units in all: when required is not below the
  // capacity, the capacity becomes 10 * ((required + 10) / 10) and the text
  // is kept.
  void _ExpandStorageIfNecessary(int32_t required);

  // Replaces the text by 8-bit text, widened. Empty text releases the storage.
  void SetCString(const char* text);
  // Replaces the text by 16-bit text, unit for unit. Empty text releases the
  // storage.
  void SetUnicodeString(const int16_t* text);
  // Writes the units and a 0 unit after them; the destination holds
  // GetLength() + 1 units.
  void GetUnicodeString(int16_t* destination) const;
  // The 8-bit form (the low byte of each unit), zero-terminated and owned by
  // the string. It stays valid until the next GetCString on this string or
  // the string's destruction. A unit whose low byte is 0 ends the 8-bit text
  // early for every reader that stops at the terminator.
  const char* GetCString() const;

  // Makes this string a unit-for-unit copy of the other.
  void SetString(const NCString* other);
  void Append(int16_t unit);
  // Appends all units of the other; a string appended to itself doubles.
  void Append(const NCString* other);
  // Appends 8-bit text, widened.
  void Append(const char* text);
  // Inserts 8-bit text before the unit at the position; a position outside
  // 0..length is taken as the nearer end.
  void Insert(const char* text, int32_t position);

  // The unit at the index; 0 outside 0..length-1.
  int16_t GetItemAt(int32_t index) const;
  // Whether the unit at the index (within 0..length-1) is the given one.
  bool IsCharacter(int32_t index, int16_t unit) const;
  // Whether the unit at the index (within 0..length-1) is any character of
  // the set; false for a null or empty set.
  bool IsCharacter(int32_t index, const char* set) const;
  // Whether the 8-bit form equals the text byte for byte (case-sensitive);
  // false for null.
  bool IsEqual(const char* text) const;
  // Whether the 8-bit forms of both strings are equal; false for null.
  bool IsEqual(const NCString* other) const;
  // Whether the 8-bit form begins with the prefix (case-sensitive); an empty
  // prefix gives true, a prefix longer than the string false.
  bool StartsWith(const char* prefix) const;
  // Whether the other string's units occur in this one, unit for unit; an
  // empty other is contained in every string.
  bool Contains(const NCString* other) const;

  // The decimal integer of the 8-bit form from the position on: leading white
  // space, an optional sign, digits up to the first other character. 0 when
  // there are no digits or the position is negative or beyond the text; a
  // value beyond 32 bits gives the nearest 32-bit value.
  int32_t GetInteger(int32_t position) const;
  // Replaces the text by the value in decimal ("-45", "0", "-2147483648").
  void SetInteger(int32_t value);
  // Appends the value in decimal.
  void AppendInteger(int32_t value);

  // Loads string resource `id` (at most 499 characters). A module name
  // present is looked up among the loaded modules and remembered in
  // _ResInstance, even when it names none; null uses the remembered module.
  // False, with the text "Resource String Error", when the module has no such
  // string.
  bool LoadResource(int32_t id, const char* moduleName);
  // The module LoadResource reads from when no name is given: one for the
  // whole plug-in, null until a name was first given.
  static plat::HMODULE _ResInstance;

  // --- Tagged text ---------------------------------------------------------
  // Removes every tag and turns each "^^" into one "^", in place (the storage
  // is kept); true when at least one tag was removed.
  bool TrimVellixTags();
  // Removes the closed font, size and effects tags (those beginning "^font",
  // "^Font", "^nfx" or "^size"), keeps other tags as they are, turns "^^"
  // into "^" and drops a tag left open at the end; true when at least one
  // closed font tag was removed.
  bool TrimVellixFontTags();
  // One new string per tag, from its "^" through its ")", in order; a tag
  // open at the end is given as far as it goes. Never null; owned by the
  // caller.
  NCStrings* CreateVellixStrings() const;
  // The components of a string that holds one tag (from its "^"); null when
  // the string does not begin with "^" or is no longer than 1. Owned by the
  // caller.
  NCStrings* CreateVellixComponents() const;
  // The font in force at the end of the text: the defaults
  // ("Times New Roman", 12, 0) changed by each font tag in order. Never null;
  // owned by the caller.
  NCFontInfo* CreateLastFontInfo() const;

  // Replaces the text by at most maxCount 8-bit characters of the text, up to
  // its first zero byte; for text whose end is bounded by a buffer.
  void _SetCharacters(const char* text, int32_t maxCount);

 private:
  // Makes the string n units long, ready to be filled, for a text that
  // replaces the current one: grows as needed; an empty text releases the
  // buffer.
  void _ReplaceWithRoomFor(int32_t n);
  // The low byte of the unit at the index, as the 8-bit form holds it.
  char _LowByte(int32_t index) const { return static_cast<char>(units_[index] & 0xFF); }
  // Length of the 8-bit form as a reader that stops at the terminator sees it.
  int32_t _CLength() const;

  int32_t length_ = 0;
  int32_t capacity_ = 0;
  int16_t* units_ = nullptr;
  mutable char* cstring_ = nullptr;
};

// An owning collection of strings, as the tag-splitting operations give them.
class NCStrings : public __NCCollection {
 public:
  const char* ClassName() const override { return "NCStrings"; }
  ~NCStrings() override = default;
  // The string at the index, or null outside 0..count-1.
  NCString* GetItemAt(int32_t index) const {
    return static_cast<NCString*>(__NCCollection::GetItemAt(index));
  }
};

// A font as the framework describes it: name, size and the host's effect
// bits. Defaults: "Times New Roman", 12, 0.
class NCFontInfo : public __NCBase {
 public:
  static constexpr int kNameBuffer = 256;  // 255 characters and a terminator
  // The host's version word for the font callbacks.
  static constexpr uint32_t kFontCallbackVersion = 0x0F000200u;

  NCFontInfo();

  const char* GetName() const { return name_; }
  // Copies the name, cut to 255 characters; null gives the empty name.
  void SetName(const char* name);
  int16_t GetSize() const { return size_; }
  void SetSize(int16_t size) { size_ = size; }
  uint16_t GetEffects() const { return effects_; }
  void SetEffects(uint16_t effects) { effects_ = effects; }

  // Replaces the destination's text by "^font(name,4096)^size(size)^nfx(fx)".
  // The name is written as it is, without escaping.
  void MakeVellixString(NCString* destination) const;
  // The host's font number for the name (NX_FontNameToNum).
  int16_t GetNameByID() const;
  // The name the host gives the font number (NX_FontNumToName), at most 255
  // characters; "Times New Roman" when the host knows no such font.
  void SetNameByID(int16_t font);
  // Same size, same name (byte for byte) and the same effect bits 0x0001,
  // 0x0002, 0x0004, 0x0020, 0x0040 and 0x0080; other effect bits are not
  // compared. False for null.
  bool IsIdenticalTo(const NCFontInfo* other) const;

 private:
  char name_[kNameBuffer] = {};
  int16_t size_ = 12;
  uint16_t effects_ = 0;
};

#endif  // NOTAVO_FRAMEWORK_NCSTRING_H
