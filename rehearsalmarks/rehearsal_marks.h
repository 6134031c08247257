// Rehearsal marks at section starts: a rehearsal mark on the top staff at the
// start of every section of the selection, in one undoable edit.
//
// A section starts at measure 1 and at every measure that follows a final
// barline. The host letters rehearsal marks by their place among the score's
// marks (A, B, ... Z, AA, BB, ...), so a new mark continues from the marks
// before it; a section start that already has a mark keeps it.
#ifndef NOTAVO_REHEARSALMARKS_REHEARSAL_MARKS_H
#define NOTAVO_REHEARSALMARKS_REHEARSAL_MARKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "module_shell.h"
#include "ncregion.h"
#include "notavo_abi.h"

// The edit's title, and the caption of the command's message boxes.
inline constexpr const char* kRehearsalMarksTitle = "Rehearsal Marks";
// The description a definition made for the marks gets.
inline constexpr const char* kRehearsalMarkDescription = "Rehearsal Mark";
// Past this many marks in the score the user is asked first: the letters run
// out at Z.
inline constexpr int kLettersInAlphabet = 26;

// What the command would do on a selection, read from the document before
// anything changes.
struct RehearsalPlan {
  // The top staff of the score (instrument number); 0 when there is none.
  int16_t topStaff = 0;
  // The measures of the selection that start a section, in order.
  std::vector<int16_t> sectionStarts;
  // Of them, those that have no rehearsal mark yet: they get one.
  std::vector<int16_t> newMarks;
  // Rehearsal marks of the score before the selection's first measure, and
  // after its last.
  int32_t marksBefore = 0;
  int32_t marksAfter = 0;
  // Rehearsal marks inside the selection, and of them those after its first
  // new mark: the new marks letter them anew.
  int32_t marksInside = 0;
  int32_t marksInsideAfterNew = 0;
  // The first definition of rehearsal-mark style 1 (letters) that a mark of
  // the score uses; 0 for none: the new marks get a definition of their own.
  uint16_t letterDefinition = 0;

  // The marks of the score once the new ones are placed.
  int64_t MarksInScore() const {
    return int64_t{marksBefore} + marksInside + marksAfter + static_cast<int64_t>(newMarks.size());
  }
  // Marks already in the score that the new marks letter anew.
  int64_t MarksLetteredAnew() const { return int64_t{marksInsideAfterNew} + marksAfter; }
  // Whether the user has to be asked before the marks are placed: when marks
  // already in the score (inside the selection or after it) would be
  // lettered anew, or when the score's marks would run past Z.
  bool NeedsQuestion() const {
    return !newMarks.empty() && (MarksInScore() > kLettersInAlphabet || MarksLetteredAnew() > 0);
  }
};

// Reads the document: the section starts of the region, the marks already
// there and the top staff. An empty region plans nothing.
RehearsalPlan PlanRehearsalMarks(const NCMusicRegion& region);

// The text of the yes/no question the plan needs (empty when none).
std::string RehearsalQuestion(const RehearsalPlan& plan);

// Places the plan's new marks in one undoable edit titled "Rehearsal Marks",
// through the plan's letters definition or a new one made for them. True when every mark was placed;
// false, with the edit cancelled and nothing left changed, when the host
// refused a record or the edit. A plan without new marks opens no edit.
bool PlaceRehearsalMarks(const RehearsalPlan& plan);

// The command: plans, asks the user when the plan needs it ("no" changes
// nothing), places the marks and tells the user when they could not be
// placed. A null selection is an empty one.
void RunRehearsalMarks(uint32_t commandIndex, EREGION* selection);

// The module's one command, "Rehearsal Marks at Section Starts" (menu path
// "Rehearsal Marks/Section Starts"), always offered.
const ntvshell::CommandTable& RehearsalMarksCommands();

#endif  // NOTAVO_REHEARSALMARKS_REHEARSAL_MARKS_H
