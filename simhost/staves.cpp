#include "staves.h"

#include <algorithm>

#include "le.h"
#include "records.h"

namespace simhost::rec {

namespace {
Bytes Sized(const Bytes& raw, size_t n) {
  Bytes b = raw;
  b.resize(n, 0);
  return b;
}

int Signed(int value, int bits) { return value >= (1 << (bits - 1)) ? value - (1 << bits) : value; }
bool Fits(int value, int bits) { return value >= -(1 << (bits - 1)) && value < (1 << (bits - 1)); }
}  // namespace

Bytes Encode(const Staff& s) {
  Bytes b = Sized(s.raw, kStaffSize);
  le::Set16(b.data(), 20, s.transposition);
  le::Set16(b.data(), 30, s.fullNameBlock);
  return b;
}

Staff DecodeStaff(const Bytes& raw) {
  Staff s;
  s.raw = Sized(raw, kStaffSize);
  s.transposition = le::GetU16(s.raw.data(), 20);
  s.fullNameBlock = le::GetU16(s.raw.data(), 30);
  return s;
}

bool EncodeNarrowTransposition(int interval, int alteration, uint16_t& word) {
  if (!Fits(interval, 6) || !Fits(alteration, 6)) return false;
  word = static_cast<uint16_t>(((interval & 0x3F) << 6) | (alteration & 0x3F));
  return true;
}

bool EncodeWideTransposition(int interval, int alteration, uint16_t& word) {
  if (!Fits(interval, 8) || !Fits(alteration, 4)) return false;
  word = static_cast<uint16_t>(0x2000 | ((alteration & 0x0F) << 8) | (interval & 0xFF));
  return true;
}

void DecodeTransposition(uint16_t word, int& interval, int& alteration) {
  if (word & 0x2000) {
    interval = Signed(word & 0xFF, 8);
    alteration = Signed((word >> 8) & 0x0F, 4);
  } else {
    interval = Signed((word >> 6) & 0x3F, 6);
    alteration = Signed(word & 0x3F, 6);
  }
}

}  // namespace simhost::rec

namespace simhost {

namespace {
// One past the highest item number of the tag, never 0.
uint16_t NextItem(const RecordStore& records, uint32_t tag) {
  uint16_t highest = 0;
  for (const Ids& ids : records.AllOf(tag)) highest = std::max(highest, ids.id1);
  return static_cast<uint16_t>(highest == 0xFFFF ? 1 : highest + 1);
}
}  // namespace

void PutStaff(Document& doc, int16_t instrument, uint16_t transposition, const std::string& fullName) {
  rec::Staff staff;
  staff.transposition = transposition;
  if (!fullName.empty()) {
    uint16_t rawNumber = NextItem(doc.records, rec::kRawTextTag);
    doc.records.Put(rec::kRawTextTag, Ids{rawNumber}, rec::EncodeRawText(fullName));
    rec::TextBlock block;
    block.rawText = static_cast<int16_t>(rawNumber);
    block.field8 = 100;
    block.flags = 0x1A08;
    uint16_t blockNumber = NextItem(doc.records, rec::kTextBlockTag);
    doc.records.Put(rec::kTextBlockTag, Ids{blockNumber}, rec::Encode(block));
    staff.fullNameBlock = blockNumber;
  }
  doc.records.Put(rec::kStaffTag, Ids{static_cast<uint16_t>(instrument)}, rec::Encode(staff));
}

std::string StaffFullName(const Document& doc, int16_t instrument) {
  const Bytes* staff = doc.records.Find(rec::kStaffTag, Ids{static_cast<uint16_t>(instrument)});
  if (!staff) return "";
  uint16_t blockNumber = rec::DecodeStaff(*staff).fullNameBlock;
  const Bytes* block = doc.records.Find(rec::kTextBlockTag, Ids{blockNumber});
  if (!block) return "";
  rec::TextBlock tb = rec::DecodeTextBlock(*block);
  const Bytes* raw = doc.records.Find(rec::kRawTextTag, Ids{static_cast<uint16_t>(tb.rawText)});
  return raw ? rec::DecodeRawText(*raw) : "";
}

}  // namespace simhost
