/*
 * Packs and unpacks a staff's 16-bit transposition word, and writes and reads named staves in a
 * document's record store. A named staff is a chain of three records, staff to text block to raw
 * text, each holding the number of the next. PutStaff builds the chain from its far end, because a
 * number must exist before a record can hold it; StaffFullName follows it forward.
 */
#include "staves.h"

#include <algorithm>

#include "le.h"
#include "record_kinds.h"
#include "records.h"

namespace simhost::rec {

namespace {
// Expects value to have no bits set above the field: with 6 bits, 62 is at least 32 and becomes 62
// - 64 = -2.
int Signed(int value, int bits) { return value >= (1 << (bits - 1)) ? value - (1 << bits) : value; }
bool Fits(int value, int bits) { return value >= -(1 << (bits - 1)) && value < (1 << (bits - 1)); }
}  // namespace

bool EncodeNarrowTransposition(int interval, int alteration, uint16_t& word) {
  // Six signed bits hold -32 to 31; on failure word is left untouched.
  if (!Fits(interval, 6) || !Fits(alteration, 6)) return false;
  word = static_cast<uint16_t>(((interval & 0x3F) << 6) | (alteration & 0x3F));
  return true;
}

bool EncodeWideTransposition(int interval, int alteration, uint16_t& word) {
  if (!Fits(interval, 8) || !Fits(alteration, 4)) return false;
  // Interval -1 and alteration -2 give 0x2000 | 0x0E00 | 0xFF = 0x2EFF; the narrow form of that
  // pair is 0x0FFE.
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

uint16_t PutTextBlock(Document& doc, uint32_t rawTag, const std::string& text, uint16_t textKind) {
  uint16_t rawNumber = NextItem(doc.records, rawTag);
  doc.records.Put(rawTag, Ids{rawNumber}, rec::EncodeRawText(text));
  rec::TextBlock block;
  block.rawText = static_cast<int16_t>(rawNumber);
  block.field8 = 100;
  block.flags = 0x1A08;
  block.textKind = textKind;
  uint16_t blockNumber = NextItem(doc.records, rec::kTextBlockTag);
  doc.records.Put(rec::kTextBlockTag, Ids{blockNumber}, rec::Encode(block));
  return blockNumber;
}

std::string TextBlockText(const Document& doc, uint16_t blockNumber, uint32_t rawTag) {
  const Bytes* block = doc.records.Find(rec::kTextBlockTag, Ids{blockNumber});
  if (!block) return "";
  // The cast undoes the one in PutTextBlock: raw text 40000 is held as -25536 and comes back as
  // 40000.
  const Bytes* raw = doc.records.Find(rawTag, Ids{static_cast<uint16_t>(rec::DecodeTextBlock(*block).rawText)});
  return raw ? rec::DecodeRawText(*raw) : "";
}

void PutStaff(Document& doc, int16_t instrument, uint16_t transposition, const std::string& fullName) {
  rec::Staff staff;
  staff.transposition = transposition;
  if (!fullName.empty()) staff.fullNameBlock = PutTextBlock(doc, rec::kRawTextTag, fullName, 0);
  doc.records.Put(rec::kStaffTag, Ids{static_cast<uint16_t>(instrument)}, rec::Encode(staff));
}

std::string StaffFullName(const Document& doc, int16_t instrument) {
  const Bytes* staff = doc.records.Find(rec::kStaffTag, Ids{static_cast<uint16_t>(instrument)});
  // An unnamed staff holds block 0, a number NextItem never gives out.
  return staff ? TextBlockText(doc, rec::DecodeStaff(*staff).fullNameBlock, rec::kRawTextTag) : "";
}

}  // namespace simhost
