// The indent module's two commands, for the module shell.
#include "entry.h"
#include "indent.h"

namespace {

bool HostHasShowFullNames() { return supports_show_full_names_setting; }

const ntvshell::Command kCommands[2] = {
    {"Quarvo Indent System (after Final Barlines)", "Indents/unindents systems after final barlines.",
     "Indent System/Final Barlines", nullptr, RunIndentCommand},
    {"Quarvo Indent System (for Show Full Names)",
     "Indents/unindents systems with the 'Show Full Staff & Group Names' setting.",
     "Indent System/Show Full Names", HostHasShowFullNames, RunIndentCommand},
};

// Any other index runs the show-full-names command, as index 1 does: the
// indent command reads only whether the index's low 16 bits are 0.
const ntvshell::CommandTable kTable{kCommands, 2, RunIndentCommand};

}  // namespace

const ntvshell::CommandTable& ntvshell::ModuleCommands() { return kTable; }
