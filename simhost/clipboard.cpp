// The clipboard callbacks: copy and cut take a file of the region's cells,
// paste writes it at another region's start, disposal forgets it.
#include "clipboard.h"

#include <map>
#include <set>
#include <utility>

#include "le.h"
#include "regions.h"
#include "simhost.h"

namespace simhost {

namespace {

constexpr int32_t kLastNumber = 32767;

// The cells a region record names: its measures and the staves of its slots,
// counted in its start instrument list. Empty when the record is refused: an
// empty region, or measures or slots outside the document.
struct Cells {
  int32_t firstMeasure = 0, lastMeasure = 0;
  std::vector<int16_t> staves;  // instrument numbers, row by row; 0 for a staff named again
  std::map<int16_t, int32_t> rows;  // instrument number -> row
  bool Empty() const { return staves.empty(); }
  bool HasMeasure(int32_t m) const { return firstMeasure <= m && m <= lastMeasure; }
  // The staff's slot in the document's order for a row; 0 for a staff named
  // again.
  int16_t Slot(const Document& doc, size_t row) const { return staves[row] > 0 ? GlobalSlot(doc, staves[row]) : 0; }
  // The row of the staff; -1 when it is not in the region.
  int32_t Row(int16_t staff) const {
    auto it = rows.find(staff);
    return it == rows.end() ? -1 : it->second;
  }
};

// The cells of `rows` staves and `measures` measures from the record's start;
// with rows and measures 0, the record's own extent.
Cells CellsOf(const Document& doc, const EREGION& region, int32_t rows = 0, int32_t measures = 0) {
  Cells cells;
  const uint8_t* r = region.bytes;
  int32_t m1 = le::Get16(r, eregion::kStartMeasure), m2 = le::Get16(r, eregion::kEndMeasure);
  int32_t s1 = le::Get16(r, eregion::kStartSlot), s2 = le::Get16(r, eregion::kEndSlot);
  if (rows > 0) {
    s2 = s1 + rows - 1;
    m2 = m1 + measures - 1;
  }
  std::vector<int16_t> list = StaffList(doc, le::GetU16(r, eregion::kStartInstList));
  const int32_t last = LastMeasure(doc);
  if (m1 < 1 || m1 > m2 || m2 > last) return cells;
  if (s1 < 1 || s1 > s2 || s2 > static_cast<int32_t>(list.size()) || s2 > kLastNumber) return cells;
  cells.firstMeasure = m1;
  cells.lastMeasure = m2;
  cells.staves.assign(list.begin() + (s1 - 1), list.begin() + s2);
  for (size_t row = 0; row < cells.staves.size(); ++row) {
    if (cells.staves[row] <= 0) return Cells{};  // an empty slot inside the region
    if (!cells.rows.emplace(cells.staves[row], static_cast<int32_t>(row)).second) cells.staves[row] = 0;
  }
  return cells;
}

int16_t StaffOfRecord(const Bytes& b) {
  if (b.size() < static_cast<size_t>(Clipboard::kStaffOffset + 2)) return 0;
  return le::Get16(b.data(), Clipboard::kStaffOffset);
}

// Rewrites the records of a measure-attached kind in the region's measures:
// keeps those `keep` answers true for, appends `added` (by measure), and
// numbers each changed measure's records from inci 0 in that order, as a host
// keeps them.
template <typename Keep>
void RewriteMeasures(RecordStore& store, uint32_t tag, const Cells& cells, Keep keep,
                     std::map<int32_t, std::vector<Bytes>> added) {
  std::map<int32_t, std::vector<std::pair<Ids, bool>>> lists;  // measure -> (identifiers, kept)
  std::set<int32_t> changed;
  for (const auto& entry : added) changed.insert(entry.first);
  for (const Ids& ids : store.AllOf(tag)) {
    if (!cells.HasMeasure(ids.id1) || ids.id3 != 0 || ids.spare != 0) continue;
    bool kept = keep(*std::as_const(store).Find(tag, ids));
    lists[ids.id1].push_back({ids, kept});
    if (!kept) changed.insert(ids.id1);
  }
  for (int32_t m : changed) {
    std::vector<Bytes> records;
    for (const auto& [ids, kept] : lists[m]) {
      if (kept) records.push_back(*std::as_const(store).Find(tag, ids));
      store.Erase(tag, ids);
    }
    for (Bytes& b : added[m]) records.push_back(std::move(b));
    for (size_t i = 0; i < records.size(); ++i)
      store.Put(tag, Ids{static_cast<uint16_t>(m), static_cast<uint16_t>(i)}, std::move(records[i]));
  }
}

// The frames of one staff (by its slot in the document's order) in the
// region's measures.
FrameRange FramesOf(const Cells& cells, int16_t slot) {
  return FrameRange{slot, slot, static_cast<int16_t>(cells.firstMeasure), static_cast<int16_t>(cells.lastMeasure)};
}

// Removes the entry frames and every record of the clipboard's kinds from
// the cells.
void EraseCells(Document& doc, const Clipboard& clip, const Cells& cells) {
  for (size_t row = 0; row < cells.staves.size(); ++row)
    if (int16_t slot = cells.Slot(doc, row); slot > 0) doc.entryFrames.EraseRange(FramesOf(cells, slot));
  for (uint32_t tag : clip.cellTags)
    for (const Ids& ids : doc.records.AllOf(tag))
      if (cells.Row(static_cast<int16_t>(ids.id1)) >= 0 && cells.HasMeasure(ids.id2)) doc.records.Erase(tag, ids);
  for (uint32_t tag : clip.measureTags)
    RewriteMeasures(doc.records, tag, cells, [&](const Bytes& b) { return cells.Row(StaffOfRecord(b)) < 0; }, {});
}

ClipFile Snapshot(const Document& doc, const Clipboard& clip, const Cells& cells) {
  ClipFile file;
  file.rows = static_cast<int32_t>(cells.staves.size());
  file.measures = cells.lastMeasure - cells.firstMeasure + 1;
  for (uint32_t tag : clip.cellTags)
    for (const Ids& ids : doc.records.AllOf(tag)) {
      int32_t row = cells.Row(static_cast<int16_t>(ids.id1));
      if (row < 0 || !cells.HasMeasure(ids.id2)) continue;
      file.cellRecords.push_back(ClipRecord{tag, row, ids.id2 - cells.firstMeasure, ids, *doc.records.Find(tag, ids)});
    }
  for (uint32_t tag : clip.measureTags)
    for (const Ids& ids : doc.records.AllOf(tag)) {
      // Only the measure's numbered records, those a cut removes.
      if (!cells.HasMeasure(ids.id1) || ids.id3 != 0 || ids.spare != 0) continue;
      const Bytes& b = *doc.records.Find(tag, ids);
      int32_t row = cells.Row(StaffOfRecord(b));
      if (row >= 0) file.measureRecords.push_back(ClipRecord{tag, row, ids.id1 - cells.firstMeasure, ids, b});
    }
  for (size_t row = 0; row < cells.staves.size(); ++row)
    if (int16_t slot = cells.Slot(doc, row); slot > 0)
      file.frames.Insert(doc.entryFrames.CopyRange(FramesOf(cells, slot)), static_cast<int32_t>(row) + 1 - slot,
                         1 - cells.firstMeasure);
  return file;
}

void Paste(Document& doc, const Clipboard& clip, const ClipFile& file, const Cells& cells) {
  EraseCells(doc, clip, cells);
  // The target staff of a row; 0 when the row's staff is named again.
  auto staffOf = [&](int32_t row) { return cells.staves[static_cast<size_t>(row)]; };
  for (size_t row = 0; row < cells.staves.size(); ++row)
    if (int16_t slot = cells.Slot(doc, row); slot > 0) {
      const auto fileRow = static_cast<int16_t>(row + 1);
      FrameRange range{fileRow, fileRow, 1, static_cast<int16_t>(file.measures)};
      doc.entryFrames.Insert(file.frames.CopyRange(range), slot - fileRow, cells.firstMeasure - 1);
    }
  for (const ClipRecord& r : file.cellRecords) {
    if (staffOf(r.row) <= 0) continue;
    Ids at = r.ids;
    at.id1 = static_cast<uint16_t>(staffOf(r.row));
    at.id2 = static_cast<uint16_t>(cells.firstMeasure + r.measureOffset);
    doc.records.Put(r.tag, at, r.bytes);
  }
  // Measure records go after those of the other staves, the staff rewritten.
  std::map<uint32_t, std::map<int32_t, std::vector<Bytes>>> added;
  for (const ClipRecord& r : file.measureRecords) {
    if (staffOf(r.row) <= 0) continue;
    Bytes b = r.bytes;
    le::Set16(b.data(), Clipboard::kStaffOffset, static_cast<uint16_t>(staffOf(r.row)));
    added[r.tag][cells.firstMeasure + r.measureOffset].push_back(std::move(b));
  }
  for (auto& [tag, byMeasure] : added)
    RewriteMeasures(doc.records, tag, cells, [](const Bytes&) { return true; }, std::move(byMeasure));
}

}  // namespace

uint32_t SimHost::NX_CopyCutMusic(EREGION* region, int16_t mode, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_CopyCutMusic, {mode}, version);
  if (region && tracing) e.bytes.assign(region->bytes, region->bytes + sizeof region->bytes);
  Cells cells;
  if (region && (mode == 1 || mode == 2)) cells = CellsOf(Doc(), *region);
  if (cells.Empty()) return 0;
  ClipFile file = Snapshot(Doc(), clipboard, cells);
  if (mode == 2) EraseCells(Doc(), clipboard, cells);
  uint32_t token = clipboard.nextToken++;
  if (clipboard.nextToken == 0) clipboard.nextToken = 1;  // 0 names no file
  clipboard.files[token] = std::move(file);
  return Answer(e, token);
}

int16_t SimHost::NX_InsertMergeMusic(uint32_t token, EREGION* region, int16_t flag, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_InsertMergeMusic, {token, flag}, version);
  if (region && tracing) e.bytes.assign(region->bytes, region->bytes + sizeof region->bytes);
  auto file = clipboard.files.find(token);
  Cells cells;
  if (region && file != clipboard.files.end())
    cells = CellsOf(Doc(), *region, file->second.rows, file->second.measures);
  if (cells.Empty()) return 0;
  Paste(Doc(), clipboard, file->second, cells);
  return Answer(e, 1);
}

int16_t SimHost::NX_DisposeNtvClipFileToken(uint32_t token, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_DisposeNtvClipFileToken, {token}, version);
  e.result = clipboard.files.erase(token) ? 1 : 0;
  return static_cast<int16_t>(e.result);
}

}  // namespace simhost
