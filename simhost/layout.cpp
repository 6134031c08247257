/*
 * Gives each staff system its run of measures, then groups the systems into pages. Run loads the
 * systems into systems_, settles their first and stop measures, adds systems for uncovered
 * measures and writes them back before looking at pages. prevStop_ carries the next measure to
 * cover from one step to the next, and systemsChanged_ tells the page step that systems were laid
 * out, added or deleted.
 */
#include "layout.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "records.h"
#include "regions.h"

namespace simhost {

namespace {

// Working copy of one system. wasLaidOut is taken at loading because LayOutSystems overwrites the
// zero first measure it is read from.
struct SystemEntry {
  uint16_t number = 0;
  rec::StaffSystem record;
  bool wasLaidOut = false;  // had a first measure before this layout
  bool deleted = false;
};

// Good for one Run: systems_ and systemsChanged_ are not reset.
class Layouter {
 public:
  explicit Layouter(Document& doc) : doc_(doc), store_(doc.records), last_(LastMeasure(doc)) {
    perSystem_ = std::max(1, doc.measuresPerSystem);
    perPage_ = std::max(1, doc.systemsPerPage);
  }

  void Run() {
    LoadSystems();
    LayOutSystems();
    AddSystems();
    WriteSystems();
    if (NeedPages()) LayOutPages();
  }

 private:
  bool PageBreakAt(int32_t measure) const {
    // Checked before the cast to 16 bits, which could turn an out-of-range measure into another
    // one's item.
    if (measure < 1 || measure > last_) return false;
    const Bytes* b = std::as_const(store_).Find(rec::kMeasureTag, Ids{static_cast<uint16_t>(measure)});
    return b && rec::DecodeMeasure(*b).PageBreak();
  }

  // The stop a system starting at `first` gets when laid out.
  int32_t NaturalStop(int32_t first) const {
    // With 4 measures per system and 10 measures, a system starting at 9 gets min(13, 11) = 11.
    // The search for a break begins at first + 1, since a break on the first measure itself must
    // not end the system there.
    int32_t stop = std::min<int32_t>(first + perSystem_, last_ + 1);
    for (int32_t m = first + 1; m < stop; ++m)
      if (PageBreakAt(m)) return m;
    // Keeps at least one measure even when `first` lies past the last one, so that AddSystems
    // moves on with each system.
    return std::max(stop, first + 1);
  }

  void LoadSystems() {
    for (const Ids& ids : store_.AllOf(rec::kStaffSystemTag)) {
      if (ids.id2 != 0 || ids.id3 != 0) continue;
      SystemEntry e;
      e.number = ids.id1;
      e.record = rec::DecodeStaffSystem(*std::as_const(store_).Find(rec::kStaffSystemTag, ids));
      e.wasLaidOut = e.record.firstMeasure != 0;
      systems_.push_back(std::move(e));
    }
  }

  void LayOutSystems() {
    prevStop_ = 1;
    for (size_t i = 0; i < systems_.size(); ++i) {
      SystemEntry& s = systems_[i];
      if (!s.wasLaidOut) {
        if (prevStop_ > last_) {
          // Only marked, so indexes stay valid; prevStop_ is left alone, and the next system not
          // laid out is judged by the same stop.
          s.deleted = true;
          systemsChanged_ = true;
          continue;
        }
        s.record.firstMeasure = static_cast<int16_t>(prevStop_);
        systemsChanged_ = true;
      }
      const int32_t first = s.record.firstMeasure;
      int32_t stop;
      const SystemEntry* next = i + 1 < systems_.size() ? &systems_[i + 1] : nullptr;
      // The next system's stored start wins over measures per system: a new system at 1 followed
      // by one laid out at 9 stops at 9, not 5.
      if (next && next->wasLaidOut && next->record.firstMeasure > first)
        stop = next->record.firstMeasure;
      else if (s.wasLaidOut && s.record.stopMeasure > first && s.record.stopMeasure <= last_ + 1)
        stop = s.record.stopMeasure;
      else
        stop = NaturalStop(first);
      s.record.stopMeasure = static_cast<int16_t>(stop);
      prevStop_ = stop;
    }
  }

  const SystemEntry* LastKept() const {
    for (auto it = systems_.rbegin(); it != systems_.rend(); ++it)
      if (!it->deleted) return &*it;
    return nullptr;
  }

  void AddSystems() {
    if (prevStop_ > last_) return;
    uint16_t number = 0;
    // Deleted systems count too, so a new system doesn't take a number that WriteSystems is about
    // to erase.
    for (const SystemEntry& s : systems_) number = std::max(number, s.number);
    const Bytes* format = std::as_const(store_).Find(rec::kPageFormatTag, Ids{static_cast<uint16_t>(doc_.currentPart == 0 ? 0 : 1)});
    std::optional<rec::PageFormat> pageFormat;
    if (format) pageFormat = rec::DecodePageFormat(*format);

    while (prevStop_ <= last_ && number < 0x7FFF) {
      const SystemEntry* before = LastKept();
      SystemEntry e;
      e.number = ++number;
      if (before) e.record = before->record;
      // The stop of the system that ends at measure 32767 is 32768, which the
      // 16-bit record field holds as -32768: go on from the 32-bit value.
      const int32_t stop = NaturalStop(prevStop_);
      e.record.firstMeasure = static_cast<int16_t>(prevStop_);
      e.record.stopMeasure = static_cast<int16_t>(stop);
      if (pageFormat)
        e.record.leftMargin = e.number == 1 ? pageFormat->firstSystemLeft : pageFormat->otherSystemsLeft;
      if (before) CopyStaffList(before->number, e.number);
      prevStop_ = stop;
      // Comes after the last use of `before`, which points into systems_ and may dangle once the
      // vector grows.
      systems_.push_back(std::move(e));
      systemsChanged_ = true;
    }
  }

  void CopyStaffList(uint16_t from, uint16_t to) {
    for (uint16_t inci = 0;; ++inci) {
      const Bytes* b = std::as_const(store_).Find(rec::kSystemStaffTag, Ids{from, inci});
      if (!b) break;
      store_.Put(rec::kSystemStaffTag, Ids{to, inci}, *b);
      // Leaves before the 16-bit inci can wrap to 0 and keep the loop from ending.
      if (inci == 0xFFFE) break;
    }
  }

  void WriteSystems() {
    for (const SystemEntry& s : systems_) {
      Ids ids{s.number};
      if (s.deleted)
        store_.Erase(rec::kStaffSystemTag, ids);
      else
        store_.Put(rec::kStaffSystemTag, ids, rec::Encode(s.record));
    }
  }

  std::vector<Ids> PageIds() const {
    std::vector<Ids> pages;
    for (const Ids& ids : store_.AllOf(rec::kPageTag))
      if (ids.id2 == 0 && ids.id3 == 0) pages.push_back(ids);
    return pages;
  }

  bool NeedPages() const {
    // A changed stop measure alone doesn't count, as pages depend on where systems start and how
    // many there are.
    if (systemsChanged_) return true;
    std::vector<Ids> pages = PageIds();
    if (pages.empty()) return true;
    for (const Ids& ids : pages)
      if (rec::DecodePage(*std::as_const(store_).Find(rec::kPageTag, ids)).firstSystem == 0) return true;
    return false;
  }

  void LayOutPages() {
    std::vector<int16_t> firsts;
    int onPage = 0;
    for (const SystemEntry& s : systems_) {
      if (s.deleted) continue;
      // With 2 systems per page, five systems and a page break at the fourth's first measure,
      // pages start at systems 1, 3 and 4: the third by count, the fourth by the break, which also
      // restarts the count.
      if (firsts.empty() || PageBreakAt(s.record.firstMeasure) || onPage >= perPage_) {
        firsts.push_back(static_cast<int16_t>(s.number));
        onPage = 0;
      }
      ++onPage;
    }
    if (firsts.empty()) return;

    // Listed before the loop writes pages; those numbered above the new page count are erased at
    // the end.
    std::vector<Ids> existing = PageIds();
    rec::Page before;  // zeros at 100 percent
    for (size_t p = 0; p < firsts.size() && p < 0x7FFF; ++p) {
      Ids ids{static_cast<uint16_t>(p + 1)};
      rec::Page page = before;
      if (const Bytes* b = std::as_const(store_).Find(rec::kPageTag, ids)) page = rec::DecodePage(*b);
      page.firstSystem = firsts[p];
      store_.Put(rec::kPageTag, ids, rec::Encode(page));
      before = page;
    }
    for (const Ids& ids : existing)
      if (ids.id1 > firsts.size()) store_.Erase(rec::kPageTag, ids);
  }

  Document& doc_;
  RecordStore& store_;
  int32_t last_ = 0;
  int perSystem_ = 4;
  int perPage_ = 4;
  std::vector<SystemEntry> systems_;
  int32_t prevStop_ = 1;
  bool systemsChanged_ = false;
};

}  // namespace

void LayOut(Document& doc) { Layouter(doc).Run(); }

}  // namespace simhost
