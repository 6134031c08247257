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
// looked at.
#ifndef NOTAVO_SIMHOST_CLIPBOARD_H
#define NOTAVO_SIMHOST_CLIPBOARD_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace simhost {

// One record of a clipboard file.
struct ClipRecord {
  uint32_t tag = 0;
  int32_t row = 0;            // the staff: 0 = the region's start slot
  int32_t measureOffset = 0;  // 0 = the region's start measure
  uint16_t inci = 0;          // cell-attached records: the inci in the cell
  std::vector<uint8_t> bytes;
};

// One entry frame of a clipboard file.
struct ClipFrame {
  int32_t row = 0;
  int32_t measureOffset = 0;
  int16_t layer = 0;
  int32_t duration = 0;
};

struct ClipFile {
  int32_t rows = 0;      // staves
  int32_t measures = 0;  // measures
  std::vector<ClipRecord> cellRecords;
  std::vector<ClipRecord> measureRecords;
  std::vector<ClipFrame> frames;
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
  size_t made = 0;      // files made in all
  size_t refused = 0;   // copies, cuts, pastes and disposals refused
  size_t LiveTokens() const { return files.size(); }
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_CLIPBOARD_H
