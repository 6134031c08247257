// Preference records: document-wide settings that the host keeps under a tag
// and a small item number, and the small secondary option records that some
// preferences keep beside their main record.
#ifndef NOTAVO_FRAMEWORK_NCPREFS_H
#define NOTAVO_FRAMEWORK_NCPREFS_H

#include <cstdint>

#include "ncbase.h"

// Base of the preference records: named by item number alone (the second
// identifier is left as it is, 0 unless a caller changed it).
class __NCPrefsBase : public __NCBaseData {
 public:
  static constexpr int kOptionRecordSize = 12;
  static constexpr uint16_t kOptionRecordItem = 0xFFFE;

  ~__NCPrefsBase() override;
  // Loads item 1.
  bool LoadFirst() override { return Load(1); }
  // Sets the item number and loads the record; true when the host delivered it.
  virtual bool Load(int16_t item);

  // The tag of the secondary option record named by two characters: "ot" in
  // the upper half, c1 and c2 in the lower.
  static uint32_t _OptionRecordTag(char c1, char c2);
  // Reads or writes the 12-byte secondary option record of the characters
  // c1, c2 into or from buffer (12 bytes). True when the host agreed.
  bool _LoadPrefsInci(char c1, char c2, uint16_t* buffer);
  bool _SavePrefsInci(char c1, char c2, uint16_t* buffer);
};

// The page format (record "pfPF", 48 bytes): item 0 for the score, 1 for the
// parts. The indent commands read its two left margins.
class NCPageFormatPrefs : public __NCFixedRecord<__NCPrefsBase, 48> {
 public:
  static constexpr uint32_t kTag = 0x70665046u;  // "pfPF"
  static constexpr int16_t kScoreItem = 0;
  static constexpr int16_t kPartsItem = 1;

  const char* ClassName() const override { return "NCPageFormatPrefs"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new NCPageFormatPrefs; }
  ~NCPageFormatPrefs() override;

  // Left margin of the first system and of every system the indent commands indent.
  int16_t GetFirstSystemLeftMargin() const { return le::Get16(_Record(), 46); }
  void SetFirstSystemLeftMargin(int16_t margin) { le::Set16(_Record(), 46, static_cast<uint16_t>(margin)); }
  // Left margin of every other system.
  int16_t GetOtherSystemsLeftMargin() const { return le::Get16(_Record(), 28); }
  void SetOtherSystemsLeftMargin(int16_t margin) { le::Set16(_Record(), 28, static_cast<uint16_t>(margin)); }
};

// The multimeasure-rest preferences (record "pfMM", 24 bytes) with one
// setting kept in the secondary option record "ot83" (word at offset 8).
class NCMultiMeasureRestPrefs : public __NCFixedRecord<__NCPrefsBase, 24> {
 public:
  static constexpr uint32_t kTag = 0x70664D4Du;  // "pfMM"
  static constexpr char kOptionC1 = 0x38;
  static constexpr char kOptionC2 = 0x33;
  static constexpr int kOptionFlagOffset = 8;

  const char* ClassName() const override { return "NCMultiMeasureRestPrefs"; }
  uint32_t Tag() override { return kTag; }
  // A new object: record zeroed, secondary option off.
  __NCBaseData* CreateObject() override { return new NCMultiMeasureRestPrefs; }
  // Copies the record and the secondary option flag.
  void CloneMemoryFrom(__NCBaseData* source) override;
  ~NCMultiMeasureRestPrefs() override;
  // Saves the main record, then writes the flag into the option record
  // (its other bytes go back as the host had them).
  bool Save() override;
  // Loads the main record, then the flag from the option record; false when
  // either fails (the flag keeps its value when the option record fails).
  bool Load(int16_t item) override;

  bool GetSecondaryOptionFlag() const { return secondaryOption_; }
  void SetSecondaryOptionFlag(bool on) { secondaryOption_ = on; }

 private:
  bool secondaryOption_ = false;
};

#endif  // NOTAVO_FRAMEWORK_NCPREFS_H
