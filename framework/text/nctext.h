// Raw texts and text blocks: the two host records that keep a piece of
// formatted text.
//
// The raw text record holds the characters (8-bit tagged text followed by a
// zero byte, of any length); the text block record describes a block of text
// and names its raw text by number. Staff names and the texts of text
// expression definitions are read and written through these classes.
#ifndef NOTAVO_FRAMEWORK_NCTEXT_H
#define NOTAVO_FRAMEWORK_NCTEXT_H

#include <cstdint>

#include "ncbase.h"
#include "ncstring.h"

// A raw text record: the text as 8-bit characters and a terminator, named by
// its raw text number (first identifier; the second stays 0). A record of
// dynamic size: loading asks the host for the size and allocates that many
// bytes. Ordinary text blocks keep their text under tag 0x7478626C ("txbl");
// text expression definitions under 0x74787870 ("txxp"), selected by setting
// the custom tag.
class NCRawText : public __NCDynamicRecord<__NCBaseData> {
 public:
  static constexpr uint32_t kTag = 0x7478626Cu;            // t, x, b, l
  static constexpr uint32_t kExpressionTag = 0x74787870u;  // t, x, x, p

  const char* ClassName() const override { return "NCRawText"; }
  // The custom tag when it is set, otherwise 0x7478626C.
  uint32_t Tag() override { return GetCustomTag() != 0 ? GetCustomTag() : kTag; }
  uint32_t VellixVersion() override { return 0x0F000200u; }
  // Raw texts are not made through the generic creation path: null.
  __NCBaseData* CreateObject() override { return nullptr; }
  // Sets the first identifier to 0, then loads the next raw text.
  bool LoadFirst() override;

  // Loads raw text number `number`.
  bool Load(int16_t number);
  // Writes the data block as raw text number `number`.
  bool SaveAs(int16_t number);
  // Creates a new raw text record from the data block; on success the first
  // identifier holds its number. False when nothing is set or loaded.
  bool SaveNew();
  // The data block becomes the 8-bit form of the text with its terminator
  // (made by the text's GetCString, which ends the validity of the text's
  // earlier 8-bit form); null gives the empty text.
  void SetText(const NCString* text);
  // The text held: the bytes up to the first zero byte and never beyond the
  // loaded size; empty when nothing is loaded. Owned by the caller.
  NCString* CreateString();
};

// A text block record (26 bytes, tag 0x534F5458 "SOTX"), numbered by its
// text block number. It names the raw text (tag 0x7478626C) that holds its
// characters. A new text block holds a record at once (flags 0x1A08, 100 at
// offset 8, the rest 0), so it can be created in the host as it is.
class NCTextBlock : public __NCFixedRecord<__NCNoInciOther, 26> {
 public:
  static constexpr uint32_t kTag = 0x534F5458u;  // S, O, T, X
  // The text kind of a block made for a text expression definition (x, p).
  static constexpr uint16_t kExpressionTextKind = 0x7870;

  NCTextBlock();
  const char* ClassName() const override { return "NCTextBlock"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new NCTextBlock; }

  // Offset 0: the number of the raw text that holds the block's characters.
  int16_t GetRawTextNumber() const;
  void SetRawTextNumber(int16_t number);
  // Offset 14: the host's text block flags.
  uint16_t GetTextBlockFlags() const;
  void SetTextBlockFlags(uint16_t flags);
  // Offset 24: the text kind; 0 for an ordinary block.
  uint16_t GetTextKind() const;
  void SetTextKind(uint16_t kind);

  // The text of the block's raw text (tag 0x7478626C); an empty string when
  // it cannot be loaded, and, with no raw text loaded, when the block holds
  // no record (its own load failed). Never null; owned by the caller.
  NCString* CreateRawTextString();

  // Record offsets.
  static constexpr int kRawTextOffset = 0;
  static constexpr int kField8Offset = 8;
  static constexpr int kFlagsOffset = 14;
  static constexpr int kTextKindOffset = 24;
};

#endif  // NOTAVO_FRAMEWORK_NCTEXT_H
