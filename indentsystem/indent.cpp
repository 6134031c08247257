#include "indent.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ncprefs.h"
#include "notavo_host.h"

namespace {

// The staff systems of a loaded collection by first measure: for each first
// measure that some system has, the first system in collection order that
// has it, ascending by measure. Built once per load of the collection, it
// answers for every measure what IsFirstSystemOnSystem answers, without a
// scan of the collection per measure.
class SystemStarts {
 public:
  explicit SystemStarts(const NCStaffSystems& systems) {
    starts_.reserve(static_cast<size_t>(std::max<int32_t>(systems.GetCount(), 0)));
    for (int32_t i = 0; i < systems.GetCount(); ++i)
      if (NCStaffSystem* system = systems.GetItemAt(i)) starts_.push_back({system->GetFirstMeasure(), system});
    // Stable: among systems with the same first measure the first in
    // collection order comes first and is the one kept. A laid-out document
    // is in order already.
    auto byMeasure = [](const Start& a, const Start& b) { return a.first < b.first; };
    if (!std::is_sorted(starts_.begin(), starts_.end(), byMeasure))
      std::stable_sort(starts_.begin(), starts_.end(), byMeasure);
    starts_.erase(std::unique(starts_.begin(), starts_.end(),
                              [](const Start& a, const Start& b) { return a.first == b.first; }),
                  starts_.end());
  }

  // Calls visit(measure, system) for every measure from start to end
  // inclusive, ascending, at which a system starts. Nothing for start > end.
  template <class Visit>
  void ForEachStartBetween(int32_t start, int32_t end, Visit visit) const {
    auto it = std::lower_bound(starts_.begin(), starts_.end(), start,
                               [](const Start& s, int32_t m) { return s.first < m; });
    for (; it != starts_.end() && it->first <= end; ++it) visit(static_cast<int32_t>(it->first), it->system);
  }

 private:
  struct Start {
    int16_t first;
    NCStaffSystem* system;
  };
  std::vector<Start> starts_;
};

// Whether the system starting at measure m is indented in the mode. A measure
// that the test needs and that does not load fails the test: the working
// measure would otherwise still hold the bytes of the measure loaded before.
bool IsIndented(int32_t m, NC_INDENTMODE mode, NCMeasure& measure) {
  bool indent = (m == 1);
  if (mode == INDENTMODE_SHOWFULLNAMES) {
    if (measure.Load(static_cast<uint16_t>(m)) && measure.GetShowFullNames()) indent = true;
  } else if (m > 1) {
    if (measure.Load(static_cast<uint16_t>(m - 1)) && measure.GetBarline() == NCMeasure::BARLINE_FINAL)
      indent = true;
  }
  return indent;
}

}  // namespace

NCStaffSystem* IsFirstSystemOnSystem(int32_t measure, const NCStaffSystems& systems) {
  for (int32_t i = 0; i < systems.GetCount(); ++i) {
    NCStaffSystem* system = systems.GetItemAt(i);
    if (system && static_cast<int32_t>(system->GetFirstMeasure()) == measure) return system;
  }
  return nullptr;
}

void ApplyIndent(const NCMusicRegion& region, NC_INDENTMODE mode) {
  NCStaffSystems systems;
  systems.LoadAll();
  if (systems.NeedUpdateLayout()) {
    systems.UpdateFullLayout();
    systems.LoadAll();
  }

  const int16_t part = NX_GetCurrentPartID(kCallbackVersion);
  NCPageFormatPrefs pageFormat;
  // Without a page format there are no margins to give: nothing is saved.
  if (!pageFormat.Load(part == 0 ? NCPageFormatPrefs::kScoreItem : NCPageFormatPrefs::kPartsItem)) return;
  const int16_t indented = pageFormat.GetFirstSystemLeftMargin();
  const int16_t unindented = pageFormat.GetOtherSystemsLeftMargin();

  // Measures counted in 32 bits: a selection ending at 32767 ends, and a
  // start after the end visits nothing.
  NCMeasure measure;
  const SystemStarts starts(systems);
  starts.ForEachStartBetween(region.GetStartMeasure(), region.GetEndMeasure(), [&](int32_t m, NCStaffSystem* system) {
    system->SetLeftMargin(IsIndented(m, mode, measure) ? indented : unindented);
  });

  for (int32_t i = 0; i < systems.GetCount(); ++i) {
    __NCBaseData* system = static_cast<const __NCCollectionData&>(systems).GetItemAt(i);
    if (!system) continue;
    system->SetCustomTag(systems.GetCustomTag());
    system->Save();
  }
}

void RunIndentCommand(uint32_t commandIndex, EREGION* selection) {
  // No selection is an empty one: measure 0 alone.
  const EREGION empty{};
  NCMusicRegion region(selection ? selection : &empty);
  const NC_INDENTMODE mode = (commandIndex & 0xFFFFu) != 0 ? INDENTMODE_SHOWFULLNAMES : INDENTMODE_FINALBARLINES;
  ApplyIndent(region, mode);
}
