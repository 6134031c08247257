// Key and time signatures.
//
// NCKeySignature reads the host's 16-bit key word: the low byte is a signed
// count of accidentals (above 0 sharps, below 0 flats), the high byte the
// mode (0 major, 1 minor, anything else a key that is not a standard major or
// minor key). It answers the key's accidentals, root and altered notes and
// names it as a musician writes it ("B flat major", "f sharp minor").
// NCTimeSignature writes a time signature given as beats and the duration of
// one beat (4096 units to a whole note) as text ("6/8"). Neither calls the
// host: they work on values a module already holds. No host callback reads a
// measure's key or time signature, so a module cannot take them from the
// document (notavo-sim show prints them from the simulated host's own score).
#ifndef NOTAVO_FRAMEWORK_NCSIGNATURE_H
#define NOTAVO_FRAMEWORK_NCSIGNATURE_H

#include <cstdint>

#include "ncbase.h"

class NCString;

// A key word. Letters are numbered 0 to 6 for A to G (the letter index).
// Every calculation answers -1 for a key that is not standard.
class NCKeySignature : public __NCBase {
 public:
  explicit NCKeySignature(uint16_t key = 0) : key_(key) {}
  const char* ClassName() const override { return "NCKeySignature"; }

  uint16_t GetKey() const { return key_; }
  void SetKey(uint16_t key) { key_ = key; }
  // 0 major, 1 minor; other values are not standard.
  int GetMode() const { return key_ >> 8; }
  // A major or a minor key: the key word is below 0x0200.
  bool IsStandard() const { return key_ < 0x0200; }

  int32_t CalcSharps() const;
  int32_t CalcFlats() const;
  // The letter index of the key's root note.
  int32_t CalcScaleRootIndex() const;
  // Diatonic steps (0 to 7) from C up to the root of the major key with these
  // accidentals; a minor key answers for its relative major.
  int32_t CalcRootRelationIndex() const;
  // Diatonic steps from C up to this key's own root.
  int32_t CalcRootRelationAbsoluteIndex() const;
  // Whether the key sharpens (flattens) notes of the letter; false for a
  // letter index outside 0 to 6.
  bool IsSharpNote(int32_t letter) const;
  bool IsFlatNote(int32_t letter) const;
  // Both mean the same key: the same mode and accidentals for standard keys;
  // any two keys that are not standard are identical to each other.
  using __NCBase::IsIdentical;
  bool IsIdentical(const NCKeySignature* other) const;
  // Replaces the string's content with the key's name, or with nothing for a
  // key that is not standard.
  void MakeString(NCString* text) const;

 private:
  int32_t _Accidentals() const { return static_cast<int8_t>(key_ & 0xFF); }
  uint16_t key_;
};

// Beats per measure and the duration of one beat (1024 a quarter, 1536 a
// dotted quarter).
class NCTimeSignature : public __NCBase {
 public:
  NCTimeSignature(int16_t beats = 4, int16_t beatDuration = 1024) : beats_(beats), beatDuration_(beatDuration) {}
  const char* ClassName() const override { return "NCTimeSignature"; }

  int16_t GetBeats() const { return beats_; }
  int16_t GetBeatDuration() const { return beatDuration_; }
  void SetBeats(int16_t beats) { beats_ = beats; }
  void SetBeatDuration(int16_t duration) { beatDuration_ = duration; }

  // Replaces the string's content with the signature as text: a dotted beat
  // counts as three of a third of its length, so 2 beats of 1536 read "6/8".
  // "???" when there are no beats or the beat is zero, negative or longer
  // than a whole note; any other beat is written as the whole note divided
  // by it, truncated (3 beats of 341 read "3/12").
  void MakeString(NCString* text) const;

 private:
  int16_t beats_;
  int16_t beatDuration_;
};

#endif  // NOTAVO_FRAMEWORK_NCSIGNATURE_H
