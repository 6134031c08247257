/*
 * Finds the key or time signature that holds in a measure: the last setting at or before it,
 * looked up in maps ordered by measure.
 */
#include "signatures.h"

namespace simhost {

namespace {
// The entry of the latest setting at or before the measure, or end().
template <typename Map>
typename Map::const_iterator InEffect(const Map& settings, int16_t measure) {
  // upper_bound gives the first later setting: with settings at 1 and 5, measure 4 finds 5 and
  // steps back to 1.
  auto it = settings.upper_bound(measure);
  if (it == settings.begin()) return settings.end();
  return std::prev(it);
}
}  // namespace

uint16_t Signatures::KeyAt(int16_t measure) const {
  auto it = InEffect(keys, measure);
  return it == keys.end() ? 0 : it->second;
}

std::optional<std::pair<int16_t, TimeSignature>> Signatures::MeasureTimeAt(int16_t measure) const {
  auto it = InEffect(times, measure);
  if (it == times.end()) return std::nullopt;
  return *it;
}

std::optional<TimeSignature> Signatures::StaffTimeAt(int16_t staff, int16_t measure) const {
  auto own = staffTimes.find(staff);
  if (own == staffTimes.end()) return std::nullopt;
  auto it = InEffect(own->second, measure);
  if (it == own->second.end()) return std::nullopt;
  auto common = MeasureTimeAt(measure);
  // A tie keeps the staff's own: set at 3, it beats a measure-wide one at 3 but not one at 4.
  if (common && common->first > it->first) return std::nullopt;
  return it->second;
}

TimeSignature Signatures::TimeAt(int16_t staff, int16_t measure) const {
  if (auto own = StaffTimeAt(staff, measure)) return *own;
  if (auto common = MeasureTimeAt(measure)) return common->second;
  return TimeSignature{};
}

}  // namespace simhost
