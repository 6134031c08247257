#include "command.h"

#include "nclayout.h"
#include "ncprefs.h"
#include "ncregion.h"
#include "ncstring.h"
#include "ncui.h"

namespace {

// The work done inside the edit: true keeps the edit, false cancels it, and
// the host then puts back every record it changed.
class ResetMargins : public __NCUndoBlockHandler {
 public:
  explicit ResetMargins(const NCMusicRegion& region) : region_(region) {}
  const char* ClassName() const override { return "ResetMargins"; }

  bool Execute() override {
    NCPageFormatPrefs format;
    if (!format.Load(0)) return false;  // item 0: the score's page format (1: the parts')
    NCStaffSystems systems;
    systems.LoadAll();
    if (systems.NeedUpdateLayout()) {  // a system the host has not laid out has no first measure yet
      systems.UpdateFullLayout();
      systems.LoadAll();
    }
    for (int32_t i = 0; i < systems.GetCount(); ++i) {
      NCStaffSystem* system = systems.GetItemAt(i);
      int16_t first = system->GetFirstMeasure();
      if (first < region_.GetStartMeasure() || first > region_.GetEndMeasure()) continue;
      int16_t margin = first == 1 ? format.GetFirstSystemLeftMargin() : format.GetOtherSystemsLeftMargin();
      if (system->GetLeftMargin() == margin) continue;
      system->SetLeftMargin(margin);
      if (!system->Save()) return false;  // refused: the edit is cancelled
    }
    return true;
  }

 private:
  const NCMusicRegion& region_;
};

}  // namespace

void ResetLeftMargins(uint32_t /*commandIndex*/, EREGION* selection) {
  NCMusicRegion region(selection);
  if (region.IsEmpty()) return;
  ResetMargins work(region);
  NCString title;
  title.SetCString(k@MODULE_NAME@Title);
  if (!NCUndoBlock::Execute(&work, &title))
    NCUI::AlertError("The left margins could not be reset; the score is unchanged.", k@MODULE_NAME@Title);
}

const ntvshell::CommandTable& @MODULE_NAME@Commands() {
  // Each text at most 62 characters: the host's fields hold 63 and a zero
  // byte, and notavo-sim warns about a text that fills a field.
  static const ntvshell::Command kCommands[] = {
      {"@MODULE_NAME@: Reset Left Margins",                          // name
       "Gives the selected systems the page format's left margins.",  // description
       "@MODULE_NAME@/Reset Left Margins",                           // menu path: "Group/Item"
       nullptr,                                                      // offered: always
       ResetLeftMargins},                                            // what runs
  };
  static const ntvshell::CommandTable kTable{kCommands, 1, nullptr};
  return kTable;
}
