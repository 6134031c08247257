// Key and time signatures of a simulated document.
//
// A signature holds from the measure where it is set until the next one. Key
// signatures are measure-wide: the host's 16-bit key word (low byte a signed
// count of accidentals, above 0 sharps; high byte the mode, 0 major, 1
// minor), C major before the first. Time signatures are measure-wide (every
// staff) or a staff's own; the later setting wins, a staff's own at the same
// measure. Measure durations follow: beats x beat duration, 4096 units to a
// whole note, 4/4 before the first signature.
#ifndef NOTAVO_SIMHOST_SIGNATURES_H
#define NOTAVO_SIMHOST_SIGNATURES_H

#include <compare>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>

namespace simhost {

struct TimeSignature {
  int16_t beats = 4;
  int16_t beatDuration = 1024;  // 1024 a quarter, 1536 a dotted quarter
  int32_t Duration() const { return int32_t{beats} * beatDuration; }
  auto operator<=>(const TimeSignature&) const = default;
};

struct Signatures {
  std::map<int16_t, uint16_t> keys;         // measure -> key word
  std::map<int16_t, TimeSignature> times;   // measure-wide: measure -> signature
  std::map<int16_t, std::map<int16_t, TimeSignature>> staffTimes;  // instrument -> measure -> signature

  uint16_t KeyAt(int16_t measure) const;
  // The measure-wide signature in effect and the measure it was set in (none
  // before the first).
  std::optional<std::pair<int16_t, TimeSignature>> MeasureTimeAt(int16_t measure) const;
  // The staff's own signature in effect, when it is newer than the
  // measure-wide one (or there is no measure-wide one).
  std::optional<TimeSignature> StaffTimeAt(int16_t staff, int16_t measure) const;
  // The signature a staff reads in a measure.
  TimeSignature TimeAt(int16_t staff, int16_t measure) const;
  bool operator==(const Signatures&) const = default;
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_SIGNATURES_H
