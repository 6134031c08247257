#include "rehearsal_marks.h"

#include <algorithm>
#include <map>
#include <memory>

#include "nccell.h"
#include "ncexpression.h"
#include "nclayout.h"
#include "ncstring.h"
#include "ncui.h"
#include "notavo_host.h"

namespace {

// Incis of one measure looked at in all: one pass over the host's 16-bit
// numbers, whatever the host answers.
constexpr int32_t kMaxIncis = 0x10000;
// The letters style of a rehearsal-mark definition: A .. Z, AA .. ZZ, ...
constexpr int16_t kLetterStyle = 1;

// The rehearsal-mark definitions the score's expressions name, each loaded
// once, and the first of them in the letters style.
class MarkDefinitions {
 public:
  bool IsRehearsalMark(NCExpression& expression) {
    if (!expression.IsTextExpression()) return false;
    const uint16_t number = expression.GetDefinitionNumber();
    auto it = known_.find(number);
    if (it != known_.end()) return it->second;
    std::unique_ptr<NCTextExpressionDef> definition(expression.CreateTextExpressionDef());
    const int16_t style = definition ? definition->GetRehearsalMarkStyle() : 0;
    const bool mark = style >= 1 && style <= 6;
    known_.emplace(number, mark);
    if (style == kLetterStyle && firstLetters_ == 0) firstLetters_ = number;
    return mark;
  }
  uint16_t FirstLetterDefinition() const { return firstLetters_; }

 private:
  std::map<uint16_t, bool> known_;
  uint16_t firstLetters_ = 0;
};

// The number of rehearsal marks placed in the measure, on any staff.
int32_t CountMarksInMeasure(int32_t measure, MarkDefinitions& definitions) {
  NCExpression expression;
  int32_t marks = 0;
  for (int32_t inci = 0; inci < kMaxIncis; ++inci) {
    if (!expression.Load(static_cast<uint16_t>(measure), static_cast<int16_t>(inci))) break;
    if (definitions.IsRehearsalMark(expression)) ++marks;
  }
  return marks;
}

// Whether measure m starts a section: measure 1 does, and a measure whose
// predecessor ends with the final barline. A measure the score does not have
// starts none: the final barline that ends the score is followed by nothing,
// also when the selection reaches past it.
bool StartsSection(int32_t measure) {
  NCMeasure here;
  if (!here.Load(static_cast<uint16_t>(measure))) return false;
  if (measure == 1) return true;
  NCMeasure before;
  return before.Load(static_cast<uint16_t>(measure - 1)) && before.GetBarline() == NCMeasure::BARLINE_FINAL;
}

// A new definition of the letters style, created in the document; null when
// the host refused it. Owned by the caller.
NCTextExpressionDef* CreateNewLetterDefinition() {
  auto definition = std::make_unique<NCTextExpressionDef>();
  NCString description;
  description.SetCString(kRehearsalMarkDescription);
  definition->SetDescription(&description);
  definition->SetRehearsalMarkStyle(kLetterStyle);
  if (!definition->SaveNew()) return nullptr;
  return definition.release();
}

// The work of the edit: one definition, then one expression per new mark.
// Any refusal stops it and cancels the edit.
class PlaceMarks : public __NCUndoBlockHandler {
 public:
  explicit PlaceMarks(const RehearsalPlan& plan) : plan_(plan) {}
  bool Execute() override {
    std::unique_ptr<NCTextExpressionDef> definition;
    if (plan_.letterDefinition != 0) {
      definition = std::make_unique<NCTextExpressionDef>();
      if (!definition->Load(plan_.letterDefinition)) return false;
    } else {
      definition.reset(CreateNewLetterDefinition());
      if (!definition) return false;
    }
    for (int16_t measure : plan_.newMarks) {
      NCExpression mark;  // zeroed: at the measure's start, on no staff list
      if (!mark.AssignTextExpressionDef(definition.get())) return false;
      NCCell cell(measure, plan_.topStaff);
      if (!mark.SaveNewToCell(&cell)) return false;
    }
    return true;
  }

 private:
  const RehearsalPlan& plan_;
};

const ntvshell::Command kCommands[1] = {
    {"Rehearsal Marks at Section Starts",
     "Rehearsal marks at measure 1 and after every final barline.",
     "Rehearsal Marks/Section Starts", nullptr, RunRehearsalMarks},
};

const ntvshell::CommandTable kTable{kCommands, 1, nullptr};

}  // namespace

RehearsalPlan PlanRehearsalMarks(const NCMusicRegion& region) {
  RehearsalPlan plan;
  if (region.IsEmpty()) return plan;
  const int32_t first = region.GetStartMeasure();
  const int32_t last = region.GetEndMeasure();
  // The host numbers measures from 1: a selection from measure 0 or below
  // is none the command can work on.
  if (first < 1) return plan;

  plan.topStaff = NX_SlotToInst(1, 0, kCallbackVersion);
  if (plan.topStaff <= 0) {
    plan.topStaff = 0;
    return plan;
  }

  NCMusicRegion document;
  document.SetFullDocument();
  const int32_t lastMeasure = std::max<int32_t>(document.GetEndMeasure(), last);

  MarkDefinitions definitions;
  for (int32_t m = 1; m <= lastMeasure; ++m) {
    const int32_t marks = CountMarksInMeasure(m, definitions);
    if (m < first) {
      plan.marksBefore += marks;
    } else if (m > last) {
      plan.marksAfter += marks;
    } else {
      // Marks after a new one in the selection are lettered anew by it.
      plan.marksInside += marks;
      if (!plan.newMarks.empty()) plan.marksInsideAfterNew += marks;
      if (StartsSection(m)) {
        plan.sectionStarts.push_back(static_cast<int16_t>(m));
        if (marks == 0) plan.newMarks.push_back(static_cast<int16_t>(m));
      }
    }
  }
  plan.letterDefinition = definitions.FirstLetterDefinition();
  return plan;
}

std::string RehearsalQuestion(const RehearsalPlan& plan) {
  if (!plan.NeedsQuestion()) return {};
  auto marks = [](int64_t n) { return std::to_string(n) + " rehearsal mark" + (n == 1 ? "" : "s"); };
  std::string text;
  if (plan.MarksInScore() > kLettersInAlphabet)
    text += "The score gets " + marks(plan.MarksInScore()) +
            ", more than the letters A to Z: the marks after Z are lettered AA, BB and so on. ";
  if (plan.marksInsideAfterNew > 0)
    text += "The selection has " + marks(plan.marksInsideAfterNew) +
            " after its first new one, which will be lettered anew. ";
  if (plan.marksAfter > 0)
    text += "The score has " + std::to_string(plan.marksAfter) + " rehearsal mark" +
            (plan.marksAfter == 1 ? "" : "s") + " after the selection, which will be lettered anew. ";
  return text + "Place the rehearsal marks?";
}

bool PlaceRehearsalMarks(const RehearsalPlan& plan) {
  if (plan.newMarks.empty()) return true;
  PlaceMarks work(plan);
  NCString title;
  title.SetCString(kRehearsalMarksTitle);
  return NCUndoBlock::Execute(&work, &title);
}

void RunRehearsalMarks(uint32_t, EREGION* selection) {
  // No selection is an empty one: measure 0 alone.
  const EREGION empty{};
  NCMusicRegion region(selection ? selection : &empty);
  const RehearsalPlan plan = PlanRehearsalMarks(region);
  if (plan.newMarks.empty()) return;
  if (plan.NeedsQuestion() && NCUI::AlertYesNo(RehearsalQuestion(plan).c_str(), kRehearsalMarksTitle) != 0) return;
  if (!PlaceRehearsalMarks(plan))
    NCUI::AlertError("The rehearsal marks could not be placed; the score is unchanged.", kRehearsalMarksTitle);
}

const ntvshell::CommandTable& RehearsalMarksCommands() { return kTable; }
