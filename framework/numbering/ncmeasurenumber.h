// Measure numbers.
//
// The host numbers measures through measure-number regions. Each region
// covers a run of measures and says how their numbers look: the number of
// its first measure, the characters and base numbers are written in, whether
// counting starts at one, whether letters are doubled up instead of written
// positionally, a prefix and a suffix, and the fonts, enclosures, positions
// and places of the numbers, one set for the score and one for parts.
//
// The region record exists in two layouts: the current one (196 bytes) on
// hosts with HostFeature::kCurrentRecordLayouts, an earlier one (88 bytes,
// one set of formatting) on older hosts. Every operation looks at the host version
// word when it runs.
#ifndef NOTAVO_FRAMEWORK_NCMEASURENUMBER_H
#define NOTAVO_FRAMEWORK_NCMEASURENUMBER_H

#include <cstdint>

#include "ncbase.h"
#include "nccollection.h"
#include "ncstring.h"

// A view of a 12-byte enclosure description inside a region record; owns
// nothing. What the bytes mean is the host's.
class NCEnclosure : public __NCBase {
 public:
  static constexpr int kSize = 12;
  explicit NCEnclosure(uint8_t* description = nullptr) : description_(description) {}
  // The description's first byte, or null.
  uint8_t* GetDescription() const { return description_; }
  void _SetDescription(uint8_t* description) { description_ = description; }

 private:
  uint8_t* description_;
};

// One measure-number region (record "SOMN", item = region number from 1), in
// the layout of the host version word. A new region holds a zeroed record of
// the layout in force, so it can be filled and created with SaveNew at once.
class NCMeasureNumberRegion : public __NCNoInciOther {
 public:
  enum NUMBERINGSTYLE : int {
    NUMBERING_DIGITS = 0,  // decimal digits
  };

  static constexpr uint32_t kTag = 0x534F4D4Eu;  // S, O, M, N
  static constexpr uint32_t kCurrentVersion = 0x0F000200u;
  static constexpr uint32_t kEarlierVersion = 0x0A000000u;
  static constexpr int kCurrentSize = 196;
  static constexpr int kEarlierSize = 88;
  static constexpr int kTextField = 24;  // prefix and suffix, zero-terminated

  NCMeasureNumberRegion();
  const char* ClassName() const override { return "NCMeasureNumberRegion"; }
  uint32_t Tag() override { return kTag; }
  // 0x0F000200 in the current layout, 0x0A000000 in the earlier one.
  uint32_t VellixVersion() override;
  // 196 or 88.
  int32_t DataSizeLoad() override;
  // The record of the layout in force.
  uint8_t* Allocate() override;
  __NCBaseData* CreateObject() override { return new NCMeasureNumberRegion; }
  // Copies the record of the layout in force from the source; the region
  // then holds a full record of that layout, unless the source is a region
  // that did not hold it (never loaded in that layout): then neither does
  // the copy (loaded size 0).
  void CloneMemoryFrom(__NCBaseData* source) override;
  ~NCMeasureNumberRegion() override = default;

  // Loading and saving first make the record of the layout in force the data
  // block, so that a region made under one host version and used under
  // another exchanges the record that host expects. Each layout's record
  // counts as held only when it was loaded or set whole in that layout: a
  // new region holds both zeroed records; a load (successful or not) or a
  // clone holds at most the layout in force. A region loaded under one host
  // version and saved under another therefore holds nothing in the other
  // layout (loaded size 0): Save, SaveAs and SaveNew answer false without
  // calling the host, whatever fields were set since.
  bool Load(uint16_t item) override;
  bool LoadNext() override;
  bool Save() override;
  bool SaveNew() override;

  int16_t GetStartMeasure() const;
  void SetStartMeasure(int16_t measure);
  // The last measure of the region (stored as one past it).
  int16_t GetEndMeasure() const;
  void SetEndMeasure(int16_t measure);
  // The number of the first measure (stored as one below it).
  int16_t GetStartNumber() const;
  void SetStartNumber(int16_t number);
  // The character of the digit 0 ('0', 'a', ...).
  int16_t GetStartChar() const;
  void SetStartChar(int16_t character);
  int16_t GetBase() const;
  void SetBase(int16_t base);
  int16_t GetID() const;
  void SetID(int16_t id);
  bool GetCountFromOne() const;
  void SetCountFromOne(bool state);
  void SetNoZero(bool state);
  bool GetDoubleUp() const;
  void SetDoubleUp(bool state);
  // Always true in the earlier layout, which has one set of formatting.
  bool GetUseScoreInfoForParts() const;
  // Nothing in the earlier layout.
  void SetUseScoreInfoForParts(bool state);

  // Formatting of the score (parts false) or of parts (parts true); the
  // earlier layout has one set, used for both. Fonts are stored by the
  // host's font number (GetNameByID); a null font changes nothing.
  void SetStartFontInfo(const NCFontInfo* font, bool parts);
  // Nothing in the earlier layout (it has no multiple or multimeasure font).
  void SetMultipleFontInfo(const NCFontInfo* font, bool parts);
  void SetMultiMeasureFontInfo(const NCFontInfo* font, bool parts);
  // Both write the one vertical position of the earlier layout.
  void SetStartVerticalPosition(int16_t position, bool parts);
  void SetMultipleVerticalPosition(int16_t position, bool parts);
  void SetShowOnTopStaff(bool show, bool parts);
  void SetShowOnSystemStart(bool show, bool parts);
  void SetHideFirstNumber(bool hide, bool parts);
  bool GetShowOnTopStaff(bool parts) const;
  bool GetShowOnBottomStaff(bool parts) const;
  // The enclosures of the score's or the parts' numbers; in the earlier
  // layout all four views show its one enclosure. Owned by the region.
  NCEnclosure* GetStartEnclosure(bool parts);
  NCEnclosure* GetMultipleEnclosure(bool parts);

  // The prefix and suffix: the field's bytes up to their zero byte, never
  // past the 24-byte field. A null string is left alone.
  void GetPrefix(NCString* string) const;
  void GetSuffix(NCString* string) const;
  // The string's 8-bit form (up to a unit whose low byte is 0) becomes the
  // field: at most 23 characters, then zero bytes to the field's end. A null
  // string changes nothing. The record is not saved.
  void SetPrefix(const NCString* string);
  void SetSuffix(const NCString* string);
  // NUMBERING_DIGITS: base 10, start character '0', count from one, no-zero
  // and double-up off. Any other value changes nothing.
  void SetNumberingStyle(NUMBERINGSTYLE style);

  // start measure <= measure <= end measure.
  bool ContainsMeasure(int16_t measure) const;
  // The number shown for the measure, without prefix or suffix, replaces the
  // string's text. False, and the string is left as it was, when the region
  // does not contain the measure. A base below 2 writes the value in plain
  // decimal. With a null string, answers whether the region contains it.
  bool GetDisplayedNumber(int16_t measure, NCString* string) const;
  // Prefix, number and suffix; null when the region does not contain the
  // measure. Owned by the caller.
  NCString* CreateDisplayedString(int16_t measure) const;
  // Current layout only: the score's formatting block (score true) and the
  // parts' block (parts true: the source's parts block, or its score block
  // when the source uses score info for parts) become the source's.
  // Measures, numbering, prefix, suffix, flags and ID stay, and so does this
  // region's use-score-info-for-parts flag. Under the earlier layout (host
  // version below 0x0F000000), and for a null source, it changes nothing:
  // the earlier record's one set of formatting is not copied either.
  void CloneFormattingFrom(const NCMeasureNumberRegion* source, bool score, bool parts);

  // Current-layout offsets.
  static constexpr int kPartsBlock = 66;      // the score's block is at 0
  static constexpr int kBlockSize = 66;
  static constexpr int kBlockStartFont = 0;
  static constexpr int kBlockMultipleFont = 6;
  static constexpr int kBlockMultiMeasureFont = 12;
  static constexpr int kBlockStartEnclosure = 18;
  static constexpr int kBlockMultipleEnclosure = 30;
  static constexpr int kBlockStartVertical = 44;
  static constexpr int kBlockMultipleVertical = 48;
  static constexpr int kBlockDisplayFlags = 62;
  static constexpr uint16_t kDisplaySystemStart = 0x0040;
  static constexpr uint16_t kDisplayHideFirst = 0x0100;
  static constexpr uint16_t kDisplayTopStaff = 0x2000;
  static constexpr uint16_t kDisplayBottomStaff = 0x4000;
  static constexpr int kStartMeasure = 132;
  static constexpr int kEndMeasure = 134;
  static constexpr int kStartChar = 136;
  static constexpr int kBase = 138;
  static constexpr int kStartNumber = 140;
  static constexpr int kPrefix = 142;
  static constexpr int kSuffix = 166;
  static constexpr int kFlags = 190;
  static constexpr int kID = 192;
  static constexpr uint16_t kFlagScoreInfoForParts = 0x0002;
  static constexpr uint16_t kFlagDoubleUp = 0x0020;
  static constexpr uint16_t kFlagNoZero = 0x0040;
  static constexpr uint16_t kFlagCountFromOne = 0x0080;
  // Earlier-layout offsets.
  static constexpr int kOldStartFont = 0;
  static constexpr int kOldStartMeasure = 6;
  static constexpr int kOldEndMeasure = 8;
  static constexpr int kOldStartChar = 12;
  static constexpr int kOldBase = 14;
  static constexpr int kOldStartNumber = 16;
  static constexpr int kOldVertical = 20;
  static constexpr int kOldPrefix = 22;
  static constexpr int kOldSuffix = 46;
  static constexpr int kOldEnclosure = 70;
  static constexpr int kOldFlags = 82;
  static constexpr int kOldID = 86;
  static constexpr uint16_t kOldFlagBottomStaff = 0x0004;
  static constexpr uint16_t kOldFlagTopStaff = 0x0008;
  static constexpr uint16_t kOldFlagHideFirst = 0x1000;
  static constexpr uint16_t kOldFlagSystemStart = 0x8000;

  // Whether the current layout is in force (HostFeature::kCurrentRecordLayouts).
  static bool _IsCurrentLayout();

 private:
  // Makes the record of the layout in force the data block and points the
  // enclosure views into it.
  void _SelectLayout();
  uint8_t* _Rec() { return _IsCurrentLayout() ? current_ : earlier_; }
  const uint8_t* _Rec() const { return _IsCurrentLayout() ? current_ : earlier_; }
  // The offset of a field: its current-layout offset, or its earlier one.
  static int _At(int current, int earlier) { return _IsCurrentLayout() ? current : earlier; }
  // A field of a formatting block in the current layout.
  static int _Block(bool parts, int field) { return (parts ? kPartsBlock : 0) + field; }
  void _SetFlag(int offset, uint16_t mask, bool state);
  bool _GetFlag(int offset, uint16_t mask) const;
  // A display flag: of the block in the current layout, of the record's
  // flags in the earlier one.
  void _SetDisplayFlag(bool parts, uint16_t currentMask, uint16_t earlierMask, bool state);
  bool _GetDisplayFlag(bool parts, uint16_t currentMask, uint16_t earlierMask) const;
  void _SetFont(int offset, const NCFontInfo* font);
  void _SetText(int current, int earlier, const NCString* string);
  // Whether the record of the layout in force was loaded or set whole in it.
  bool& _Held() { return _IsCurrentLayout() ? heldCurrent_ : heldEarlier_; }
  bool _HeldInForce() const { return (_IsCurrentLayout() ? heldCurrent_ : heldEarlier_) && GetLoadedSize() > 0; }
  // The record of the layout in force is held or not; the other one is not.
  void _HoldOnly(bool held);

  uint8_t current_[kCurrentSize] = {};
  uint8_t earlier_[kEarlierSize] = {};
  bool heldCurrent_ = false;
  bool heldEarlier_ = false;
  NCEnclosure startScore_;
  NCEnclosure startParts_;
  NCEnclosure multipleScore_;
  NCEnclosure multipleParts_;
};

// Every measure-number region of the document, in host order (LoadAll).
// LoadAll starts at region 1: with it gone it finds none, not regions 2 and 3 (Load(0), then LoadNext, finds them).
class NCMeasureNumberRegions : public __NCCollectionData {
 public:
  const char* ClassName() const override { return "NCMeasureNumberRegions"; }
  __NCBaseData* CreateElement() override { return new NCMeasureNumberRegion; }
  ~NCMeasureNumberRegions() override = default;

  // The region at the index, or null (also for an element of another class).
  NCMeasureNumberRegion* GetItemAt(int32_t index) const;
  // The first region in collection order that contains the measure writes
  // its displayed number (no prefix or suffix) into the string; its index is
  // answered. When none does, or the measure does not fit in 16 bits, the
  // string is the measure in plain decimal and the answer is -1. Asks the
  // host nothing.
  int32_t CalcMeasureNumber(int32_t measure, NCString* string) const;
};

#endif  // NOTAVO_FRAMEWORK_NCMEASURENUMBER_H
