// The system indent commands: give the staff systems that start inside the
// selection the first-system or the other-systems left margin of the page
// format, then save every staff system back to the host.
#ifndef NOTAVO_INDENTSYSTEM_INDENT_H
#define NOTAVO_INDENTSYSTEM_INDENT_H

#include <cstdint>

#include "nclayout.h"
#include "ncregion.h"
#include "notavo_abi.h"

// How a system that starts at a measure m > 1 is found to be indented (one
// starting at measure 1 always is).
enum NC_INDENTMODE : int {
  INDENTMODE_FINALBARLINES = 0,  // measure m - 1 ends with the final barline
  INDENTMODE_SHOWFULLNAMES = 1,  // measure m shows full staff and group names
};

// The body of NotavoExtensionInvoke: wraps the selection (null: an empty
// selection) and runs the command the index names (low 16 bits 0: after
// final barlines; anything else: for show full names).
void RunIndentCommand(uint32_t commandIndex, EREGION* selection);

// Gives every staff system that starts at a measure of the region its left
// margin, then saves all staff systems. Lays the document out first when a
// system is not laid out yet. Changes nothing when the page format of the
// current part (item 0 for the score, 1 for the parts) does not load.
void ApplyIndent(const NCMusicRegion& region, NC_INDENTMODE mode);

// The first staff system, in collection order, whose first measure is the
// given one; none when no system starts there. The collection keeps it.
NCStaffSystem* IsFirstSystemOnSystem(int32_t measure, const NCStaffSystems& systems);

#endif  // NOTAVO_INDENTSYSTEM_INDENT_H
