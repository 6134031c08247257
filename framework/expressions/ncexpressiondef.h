// Text expression definitions and the expression categories they belong to.
//
// The host keeps each text expression (tempo markings, dynamics, rehearsal
// marks, ...) as a definition record; every placement of the expression in
// the music (NCExpression, ncexpression.h) names its definition by number.
// The definition names the text block that holds the expression's tagged
// text, carries the rehearsal-mark style and the values taken over from its
// category, and ends with a description.
#ifndef NOTAVO_FRAMEWORK_NCEXPRESSIONDEF_H
#define NOTAVO_FRAMEWORK_NCEXPRESSIONDEF_H

#include <cstdint>
#include <memory>
#include <vector>

#include "ncbase.h"
#include "ncstring.h"

// An expression category (record "SOCA", 98 bytes, item = category number).
// Used as the supplier of AssignToCategory: its number and the six values a
// definition takes over from it. The other bytes are the host's.
//
// Only the bytes the category holds are read: after a failed load (loaded
// size 0) or a load of a record shorter than 98 bytes, the fields past the
// loaded size read as absent (0), whatever an earlier load left there.
class NCCategoryDef : public __NCFixedRecord<__NCNoInciOther, 98> {
 public:
  static constexpr uint32_t kTag = 0x534F4341u;  // S, O, C, A

  const char* ClassName() const override { return "NCCategoryDef"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new NCCategoryDef; }

  // Offset 0: the category number; 0 or below means there is no category.
  int16_t GetCategoryNumber() const { return _Holds(kNumberOffset) ? le::Get16(_Record(), kNumberOffset) : 0; }
  // The value at a category offset (86 to 96, even), as a definition takes
  // it; 0 for an offset outside the record or past the loaded size.
  int16_t _GetValue(int offset) const { return _Holds(offset) ? le::Get16(_Record(), offset) : 0; }
  // Whether the category holds every field a definition takes over from it.
  bool _HoldsAllValues() const { return _Holds(kNumberOffset) && _Holds(kLastValueOffset); }

  static constexpr int kNumberOffset = 0;
  static constexpr int kLastValueOffset = 96;

 private:
  // Whether the 16-bit field at the offset lies inside the loaded bytes.
  bool _Holds(int offset) const {
    return GetDataBlock() != nullptr && offset >= 0 && offset + 2 <= GetLoadedSize() && offset + 2 <= kRecordSize;
  }
};

// A text expression definition (record "SODT", item = definition number),
// of dynamic size: the record lives in a buffer the definition owns, sized
// by asking the host before each load.
//
// A new definition holds 36 zero bytes (an empty description) and can be
// created in the host at once. A definition that holds no record (its load
// failed, or the host reported a size of 0 or below), or one whose record is
// too short for the field an operation needs, gives empty texts, answers
// false and creates nothing.
class NCTextExpressionDef : public __NCDynamicRecord<__NCNoInciOther> {
 public:
  static constexpr uint32_t kTag = 0x534F4454u;  // S, O, D, T

  NCTextExpressionDef();
  const char* ClassName() const override { return "NCTextExpressionDef"; }
  uint32_t Tag() override { return kTag; }
  uint32_t VellixVersion() override { return 0x0F000000u; }
  // A buffer of the size the host reports (none for 0 or below).
  uint8_t* Allocate() override;
  __NCBaseData* CreateObject() override { return new NCTextExpressionDef; }

  // The expression's tagged text, through its text block and that block's
  // raw text ("txxp"); empty when either does not load. Owned by the caller.
  NCString* CreateTextString();
  // Stores the text as a new raw text and a new text block (text kind "xp")
  // and, when both were created, links the definition to the block. A raw
  // text made before the block was refused stays in the document. The
  // definition itself is not saved.
  bool SaveNewTextBlock(const NCString* text);
  // Takes the category's number (its low 14 bits, keeping the host's two
  // flag bits) and its six values; false, and nothing changes, for a
  // category numbered 0 or below and for one that does not hold all of its
  // 98 bytes (its load failed, or the host's record is shorter).
  bool AssignToCategory(const NCCategoryDef* category);
  // Kept for plug-ins written against the host's kit: they change nothing.
  void SetCategoryFontUse(bool use);
  void SetCategoryPosUse(bool use);
  // Replaces the description: the record becomes its first 34 bytes, the
  // text's 8-bit form, a zero byte and one spare byte.
  void SetDescription(const NCString* text);
  // The description, up to its zero byte and never past the loaded size.
  void GetDescription(NCString* destination) const;
  // The text of rehearsal mark `number` in the definition's style:
  //   1 "A".."Z", "AA".."ZZ", ...  2 "A".."Z", "A1".."Z1", ...
  //   3 and 4 the same in small letters  5 the number  6 the displayed
  //   number of measure `number`.
  // False, with the destination unchanged, for style 0 or an unknown style,
  // for styles 1-4 with a number below 1, and for styles 1 and 3 (repeated
  // letters) with a number above 32767.
  bool MakeRehearsalMark(int32_t number, NCString* destination);

  // Record fields.
  uint16_t GetTextBlockNumber() const;
  int16_t GetRehearsalMarkStyle() const;
  void SetRehearsalMarkStyle(int16_t style);
  // Bits 0-13 of offset 26; 0 when the record is too short.
  int16_t GetCategoryNumber() const;

  // A zeroed buffer of `size` bytes becomes the data block and the loaded
  // size; a size of 0 or below leaves no data block (loaded size 0). The
  // block held before is not released here: it stays readable, as it was,
  // until Deallocate, the next load (which releases it through Allocate) or
  // the destructor.
  void _AllocateMemory(int32_t size);
  // Releases the data block and every block _AllocateMemory set aside;
  // loaded size 0.
  void Deallocate() override;

  static constexpr int kTextBlockOffset = 0;
  static constexpr int kRehearsalStyleOffset = 2;
  static constexpr int kCategoryOffset = 26;
  static constexpr int kDescriptionOffset = 34;
  static constexpr uint16_t kCategoryMask = 0x3FFF;
  static constexpr int32_t kNewRecordSize = 36;

 private:
  // Whether the loaded record holds the bytes [offset, offset + width).
  bool _Holds(int offset, int width) const;
  // Releases the blocks _AllocateMemory set aside.
  void _ReleaseSetAside();

  // Blocks replaced by _AllocateMemory and not yet released.
  std::vector<std::unique_ptr<uint8_t[]>> setAside_;
};

#endif  // NOTAVO_FRAMEWORK_NCEXPRESSIONDEF_H
