// A small document builder over the simulated host: measures, staff systems,
// pages, page formats, staves, parts and a selection, written through the
// host's own record encodings (simhost/records.h), and readers for what the
// module saved.
#ifndef NOTAVO_TESTS_DOC_FIXTURE_H
#define NOTAVO_TESTS_DOC_FIXTURE_H

#include <cstring>
#include <initializer_list>
#include <vector>

#include "host_fixture.h"
#include "le.h"
#include "records.h"

namespace rec = simhost::rec;

// A host region record with positions and instrument lists of its own.
inline EREGION MakeRegion(int16_t startMeasure, int16_t endMeasure, int32_t startPos = 0,
                          int32_t endPos = eregion::kEndOfMeasure, int16_t startSlot = 1, int16_t endSlot = 1,
                          uint16_t instList = 0) {
  EREGION r = eregion::MakeRegion(startMeasure, endMeasure, startSlot, endSlot);
  le::Set16(r.bytes, eregion::kStartInstList, instList);
  le::Set32(r.bytes, eregion::kStartPos, static_cast<uint32_t>(startPos));
  le::Set16(r.bytes, eregion::kEndInstList, instList);
  le::Set32(r.bytes, eregion::kEndPos, static_cast<uint32_t>(endPos));
  return r;
}

class DocTest : public HostTest {
 public:
  static constexpr int16_t kFirstLeft = 120;  // page format item 0
  static constexpr int16_t kOtherLeft = 20;
  static constexpr int16_t kPartsFirstLeft = 90;  // page format item 1
  static constexpr int16_t kPartsOtherLeft = 10;
  static constexpr int16_t kOldLeft = 55;  // every system's margin before a command

 protected:

  // Handshake with the given host version word.
  void Handshake(uint32_t version) { NotavoExtensionVersion(version); }

  // Measures 1 to n, plain (barline style 0, no settings), with some of the
  // host's own bytes set so that a rewrite that loses them shows.
  void AddMeasures(int n) {
    for (int m = 1; m <= n; ++m) {
      rec::Measure r;
      r.raw[0] = static_cast<uint8_t>(m);
      r.raw[25] = 0xA5;
      PutMeasure(m, r);
    }
  }
  rec::Measure GetMeasure(int m) { return rec::DecodeMeasure(*Find(rec::kMeasureTag, m)); }
  void PutMeasure(int m, const rec::Measure& r) { Put(rec::kMeasureTag, m, rec::Encode(r)); }
  void SetBarline(int m, int style) {
    rec::Measure r = GetMeasure(m);
    r.SetRightBarline(style);
    PutMeasure(m, r);
  }
  void SetFullNames(int m) {
    rec::Measure r = GetMeasure(m);
    r.auxFlags |= rec::kAuxShowFullNames;
    PutMeasure(m, r);
  }
  void SetPageBreak(int m) {
    rec::Measure r = GetMeasure(m);
    r.newFlags |= rec::kNewPageBreak;
    PutMeasure(m, r);
  }

  // Staff systems 1, 2, ... starting at the given measures; each stops where
  // the next starts, the last at `lastMeasure` + 1 (0: the highest measure).
  void AddSystems(std::initializer_list<int16_t> firsts, int lastMeasure = 0) {
    std::vector<int16_t> f(firsts);
    if (lastMeasure == 0) lastMeasure = HighestMeasure();
    for (size_t i = 0; i < f.size(); ++i) {
      rec::StaffSystem s;
      s.leftMargin = kOldLeft;
      s.topMargin = -100;
      s.firstMeasure = f[i];
      s.stopMeasure = static_cast<int16_t>(i + 1 < f.size() ? f[i + 1] : lastMeasure + 1);
      s.raw[4] = 0x3C;  // a host byte
      s.raw[27] = static_cast<uint8_t>(i + 1);
      PutSystem(static_cast<int>(i + 1), s);
    }
  }
  rec::StaffSystem GetSystem(int n) { return rec::DecodeStaffSystem(*Find(rec::kStaffSystemTag, n)); }
  void PutSystem(int n, const rec::StaffSystem& s) { Put(rec::kStaffSystemTag, n, rec::Encode(s)); }
  int16_t LeftMargin(int n) { return GetSystem(n).leftMargin; }

  void AddPageFormats() {
    AddPageFormat(0, kFirstLeft, kOtherLeft);
    AddPageFormat(1, kPartsFirstLeft, kPartsOtherLeft);
  }
  void AddPageFormat(uint16_t item, int16_t firstLeft, int16_t otherLeft) {
    rec::PageFormat p;
    p.firstSystemLeft = firstLeft;
    p.otherSystemsLeft = otherLeft;
    p.raw[0] = 0x11;
    Put(rec::kPageFormatTag, item, rec::Encode(p));
  }

  void AddPage(int n, const rec::Page& p) { Put(rec::kPageTag, n, rec::Encode(p)); }
  rec::Page GetPage(int n) { return rec::DecodePage(*Find(rec::kPageTag, n)); }

  // The system-staff list `list` (0 = document-wide): instrument numbers with
  // their distances from the top of the system.
  void AddSystemStaves(uint16_t list, std::initializer_list<std::pair<int16_t, int32_t>> staves) {
    uint16_t inci = 0;
    for (auto [staff, distance] : staves) {
      rec::SystemStaff s;
      s.staff = staff;
      s.distance = distance;
      doc().records.Put(rec::kSystemStaffTag, simhost::Ids{list, inci++}, rec::Encode(s));
    }
  }

  void Select(int16_t start, int16_t end) {
    doc().selection = MakeRegion(start, end);
    doc().hasSelection = true;
  }

  // The records the module saved with a tag, in order, decoded by the caller.
  std::vector<simhost::TraceEntry> SavesOf(uint32_t tag) {
    std::vector<simhost::TraceEntry> out;
    for (const simhost::TraceEntry& e : host->trace)
      if (e.callback == NotavoCallback::NX_SaveEData && e.tag == tag) out.push_back(e);
    return out;
  }
  std::vector<int> ItemsLoaded(uint32_t tag) {
    std::vector<int> out;
    for (const simhost::TraceEntry& e : host->trace)
      if (e.callback == NotavoCallback::NX_LoadEData && e.tag == tag) out.push_back(e.ids.id1);
    return out;
  }

  const simhost::Bytes* Find(uint32_t tag, int item) {
    const simhost::Bytes* b = doc().records.Find(tag, simhost::Ids{static_cast<uint16_t>(item)});
    EXPECT_NE(b, nullptr) << simhost::TagText(tag) << " " << item;
    static const simhost::Bytes kNone;
    return b ? b : &kNone;
  }
  void Put(uint32_t tag, int item, simhost::Bytes bytes) {
    doc().records.Put(tag, simhost::Ids{static_cast<uint16_t>(item)}, std::move(bytes));
  }
  int HighestMeasure() {
    int last = 0;
    for (const simhost::Ids& ids : doc().records.AllOf(rec::kMeasureTag)) last = std::max<int>(last, ids.id1);
    return last;
  }
};

#endif  // NOTAVO_TESTS_DOC_FIXTURE_H
