// The simulated host's clipboard: files of music copied or cut from a
// rectangle of measures and staves, named by the token the host hands out.
//
// A file holds what the region's cells carry: the records named by a staff
// and a measure (cell-attached records such as MIDI expressions, identifiers
// staff, measure, inci), the measure-attached records that name their staff
// inside the record (expression assignments, identifiers measure, inci, the
// staff at offset 8), and the cells' entry frames. Everything is kept
// relative to the region's first measure and first staff, so that a paste
// writes it at the target's start measure and start slot. Copy and paste
// work on whole cells: positions inside the first and last measure are not
// looked at. A region's cells are each staff once: a staff its instrument
// list names again has its cells at the first slot naming it, and the later
// slot holds none (a copy takes nothing from it, a cut removes nothing more,
// a paste writes nothing there).
#ifndef NOTAVO_SIMHOST_CLIPBOARD_H
#define NOTAVO_SIMHOST_CLIPBOARD_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "frames.h"
#include "store.h"

namespace simhost {

// One record of a clipboard file.
struct ClipRecord {
  uint32_t tag = 0;
  int32_t row = 0;            // the staff: 0 = the region's start slot
  int32_t measureOffset = 0;  // 0 = the region's start measure
  // The identifiers the document kept it under; a paste names the target's
  // staff and measure in them (cell records) or numbers the measure's
  // records anew (measure records).
  Ids ids;
  std::vector<uint8_t> bytes;
};

struct ClipFile {
  int32_t rows = 0;      // staves
  int32_t measures = 0;  // measures
  std::vector<ClipRecord> cellRecords;
  std::vector<ClipRecord> measureRecords;
  // The entry frames, keyed by the file's own rows and measures, each from 1.
  EntryFrames frames;
};

struct Clipboard {
  // Record kinds named (staff, measure, inci).
  std::set<uint32_t> cellTags{0x64744D45u};  // "dtME": MIDI expressions
  // Record kinds named (measure, inci) with the staff at offset 8.
  std::set<uint32_t> measureTags{0x534F4459u};  // "SODY": expression assignments
  static constexpr int kStaffOffset = 8;

  // Files made and not disposed of, by token.
  std::map<uint32_t, ClipFile> files;
  uint32_t nextToken = 1;
  size_t LiveTokens() const { return files.size(); }
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_CLIPBOARD_H
