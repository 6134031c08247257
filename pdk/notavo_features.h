// What a host offers, by its version word.
//
// Each feature a host gained at some version is named here once, with the
// first version word that has it; everything that asks whether the running
// host has a feature asks HostHas, and tools that try a module just below and
// at each threshold read the thresholds from kHostFeatures.
#ifndef NOTAVO_PDK_FEATURES_H
#define NOTAVO_PDK_FEATURES_H

#include <cstddef>
#include <cstdint>

enum class HostFeature : int {
  // Records in their current layouts: the measure-number region record is
  // exchanged in its current layout rather than the earlier one.
  kCurrentRecordLayouts,
  // The measure's "Show Full Staff & Group Names" setting; on such hosts
  // every staff system also counts as optimised (has its own staff list).
  kShowFullNamesSetting,
  // NX_GetPartName gives the names of linked parts.
  kPartNames,
};

struct HostFeatureEntry {
  HostFeature feature;
  uint32_t firstVersion;  // the lowest version word that has the feature
  const char* what;
};

// In the order of HostFeature, and so of rising versions.
constexpr HostFeatureEntry kHostFeatures[] = {
    {HostFeature::kCurrentRecordLayouts, 0x0F000000u, "current record layouts"},
    {HostFeature::kShowFullNamesSetting, 0x10000000u, "the show-full-names setting"},
    {HostFeature::kPartNames, 0x11000000u, "part names"},
};
constexpr size_t kHostFeatureCount = sizeof kHostFeatures / sizeof kHostFeatures[0];

constexpr uint32_t FirstVersionWith(HostFeature feature) {
  return kHostFeatures[static_cast<size_t>(feature)].firstVersion;
}

// Whether a host of this version word has the feature (unsigned comparison).
constexpr bool HostHas(HostFeature feature, uint32_t version) { return version >= FirstVersionWith(feature); }

// The lowest version word that has every feature.
constexpr uint32_t kVersionWithEveryFeature = kHostFeatures[kHostFeatureCount - 1].firstVersion;

namespace features_detail {
constexpr bool InOrder() {
  for (size_t i = 0; i < kHostFeatureCount; ++i) {
    if (static_cast<size_t>(kHostFeatures[i].feature) != i) return false;
    if (i > 0 && kHostFeatures[i].firstVersion <= kHostFeatures[i - 1].firstVersion) return false;
    if (kHostFeatures[i].firstVersion == 0) return false;
  }
  return true;
}
static_assert(InOrder(), "kHostFeatures lists each feature once, in enum order and rising versions");
}  // namespace features_detail

#endif  // NOTAVO_PDK_FEATURES_H
