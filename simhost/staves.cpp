/*
 * Converts staff, staff-list and measure-number records between structs and bytes at fixed
 * offsets, and stores named staves in a document. The struct codecs carry the whole record in
 * `raw`: decoding keeps every byte, and encoding starts from those bytes and writes the named
 * fields over them, so content without a field survives a round trip. Two tables drive the
 * conversion between the region layouts in both directions. The document helpers chain three
 * records by number, staff to text block to raw text, so each target is stored before the record
 * that names it.
 */
#include "staves.h"

#include <algorithm>

#include "le.h"
#include "records.h"

namespace simhost::rec {

namespace {
// Sign-extends a two's-complement field. The value must already be masked to `bits`: for 6 bits,
// 61 is at least 32 and becomes 61 - 64 = -3, while 31 stays 31.
int Signed(int value, int bits) { return value >= (1 << (bits - 1)) ? value - (1 << bits) : value; }
// The signed range of a field: -32 to 31 for 6 bits, -128 to 127 for 8, -8 to 7 for 4.
bool Fits(int value, int bits) { return value >= -(1 << (bits - 1)) && value < (1 << (bits - 1)); }
}  // namespace

Bytes Encode(const Staff& s) {
  // The named fields win over `raw`: a change made directly to its bytes 20-21 or 30-31 is
  // overwritten below.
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
  // Checked before masking, which would otherwise turn 32 into -32 without notice. On failure
  // `word` keeps its old value.
  if (!Fits(interval, 6) || !Fits(alteration, 6)) return false;
  // Interval -3 with alteration 2 gives 0x3D << 6 | 2 = 0x0F42. The two fields fill bits 0 to 11,
  // so bit 13, which marks the wide form, stays clear.
  word = static_cast<uint16_t>(((interval & 0x3F) << 6) | (alteration & 0x3F));
  return true;
}

bool EncodeWideTransposition(int interval, int alteration, uint16_t& word) {
  if (!Fits(interval, 8) || !Fits(alteration, 4)) return false;
  // Interval -3 with alteration 2 gives 0x2000 | 0x0200 | 0xFD = 0x22FD. The interval sits in the
  // low bits here, the reverse of the narrow form.
  word = static_cast<uint16_t>(0x2000 | ((alteration & 0x0F) << 8) | (interval & 0xFF));
  return true;
}

void DecodeTransposition(uint16_t word, int& interval, int& alteration) {
  // Bit 13 alone selects the form; bits 12, 14 and 15 have no effect on the result.
  if (word & 0x2000) {
    interval = Signed(word & 0xFF, 8);
    alteration = Signed((word >> 8) & 0x0F, 4);
  } else {
    interval = Signed((word >> 6) & 0x3F, 6);
    alteration = Signed(word & 0x3F, 6);
  }
}


Bytes EncodeStaffListEntry(int16_t instrument) {
  Bytes b(2, 0);
  le::Set16(b.data(), 0, static_cast<uint16_t>(instrument));
  return b;
}

int16_t DecodeStaffListEntry(const Bytes& b) { return b.size() >= 2 ? le::Get16(b.data(), 0) : 0; }

int StaffListKind(uint32_t tag) {
  for (int i = 0; i < 4; ++i)
    if (kStaffListTags[i] == tag) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Measure-number regions
// ---------------------------------------------------------------------------
namespace {

void EncodeFont(uint8_t* p, int offset, const NumberFont& f) {
  le::Set16(p, offset, static_cast<uint16_t>(f.font));
  le::Set16(p, offset + 2, static_cast<uint16_t>(f.size));
  le::Set16(p, offset + 4, f.effects);
}

NumberFont DecodeFont(const uint8_t* p, int offset) {
  return NumberFont{le::Get16(p, offset), le::Get16(p, offset + 2), le::GetU16(p, offset + 4)};
}

// Writes only the words it has fields for. Bytes 18-43, 46-47, 50-61 and 64-65 of the block,
// enclosures among them, keep what the caller's buffer held.
void EncodeFormatting(uint8_t* p, int block, const NumberFormatting& f) {
  EncodeFont(p, block + 0, f.start);
  EncodeFont(p, block + 6, f.multiple);
  EncodeFont(p, block + 12, f.multiMeasure);
  le::Set16(p, block + 44, static_cast<uint16_t>(f.startVertical));
  le::Set16(p, block + 48, static_cast<uint16_t>(f.multipleVertical));
  le::Set16(p, block + 62, f.displayFlags);
}

NumberFormatting DecodeFormatting(const uint8_t* p, int block) {
  NumberFormatting f;
  f.start = DecodeFont(p, block + 0);
  f.multiple = DecodeFont(p, block + 6);
  f.multiMeasure = DecodeFont(p, block + 12);
  f.startVertical = le::Get16(p, block + 44);
  f.multipleVertical = le::Get16(p, block + 48);
  f.displayFlags = le::GetU16(p, block + 62);
  return f;
}

void EncodeText(uint8_t* p, int offset, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), kRegionTextField - 1);
  // Clearing the whole field first supplies the ending zero and removes the tail of a longer text
  // left from `raw`.
  std::fill(p + offset, p + offset + kRegionTextField, 0);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), p + offset);
}

std::string DecodeText(const uint8_t* p, int offset) {
  std::string text;
  // The bound is tested before the byte is read, so a field without a zero byte yields all 24
  // characters and reading stops there.
  for (int i = 0; i < kRegionTextField && p[offset + i]; ++i) text += static_cast<char>(p[offset + i]);
  return text;
}

// The fields both layouts have: offset in the current layout, offset in the
// earlier one, width in bytes.
struct SharedField {
  int current;
  int earlier;
  int width;
};
// Fields are copied as stored bytes, so both layouts must hold the same form of a value, such as
// end measure + 1. Each range must lie inside both record sizes. Offsets below 66 belong to the
// score's formatting block; the parts' block has no entry.
constexpr SharedField kSharedFields[] = {
    {0, 0, 6},     // the score's start font: number, size, effects
    {132, 6, 2},   // start measure
    {134, 8, 2},   // end measure + 1
    {136, 12, 2},  // start character
    {138, 14, 2},  // base
    {140, 16, 2},  // start number - 1
    {44, 20, 2},   // the score's start vertical position; the earlier layout's only one
    {142, 22, 24}, // prefix
    {166, 46, 24}, // suffix
    {18, 70, 12},  // the score's start enclosure; the earlier layout's only one
    {192, 86, 2},  // ID
};
// Flag bits both layouts have: the word holding the bit in the current
// layout, the bit there, and the bit in the earlier layout's flags (offset 82).
struct SharedFlag {
  int currentWord;
  uint16_t currentBit;
  uint16_t earlierBit;
};
constexpr int kEarlierFlags = 82;
// The same flag can be a different bit on each side: display flags 0x0140 (hide first, show on
// system start) become 0x1000 | 0x8000 = 0x9000 in the earlier layout.
constexpr SharedFlag kSharedFlags[] = {
    {190, kRegionDoubleUp, 0x0020},
    {190, kRegionNoZero, 0x0040},
    {190, kRegionCountFromOne, 0x0080},
    {62, kNumberShowOnBottomStaff, 0x0004},
    {62, kNumberShowOnTopStaff, 0x0008},
    {62, kNumberHideFirst, 0x1000},
    {62, kNumberShowOnSystemStart, 0x8000},
};

}  // namespace

Bytes Encode(const MeasureNumberRegion& r) {
  Bytes b = Sized(r.raw, kRegionCurrentSize);
  uint8_t* p = b.data();
  EncodeFormatting(p, 0, r.score);
  EncodeFormatting(p, 66, r.parts);
  le::Set16(p, 132, static_cast<uint16_t>(r.startMeasure));
  // Stored one higher, so a region ending at measure 8 holds 9. The decoder subtracts it again,
  // and the casts to 16 bits let even 32767 survive the round trip.
  le::Set16(p, 134, static_cast<uint16_t>(r.endMeasure + 1));
  le::Set16(p, 136, static_cast<uint16_t>(r.startChar));
  le::Set16(p, 138, static_cast<uint16_t>(r.base));
  le::Set16(p, 140, static_cast<uint16_t>(r.startNumber - 1));
  EncodeText(p, 142, r.prefix);
  EncodeText(p, 166, r.suffix);
  le::Set16(p, 190, r.flags);
  le::Set16(p, 192, static_cast<uint16_t>(r.id));
  return b;
}

MeasureNumberRegion DecodeMeasureNumberRegion(const Bytes& raw) {
  MeasureNumberRegion r;
  r.raw = Sized(raw, kRegionCurrentSize);
  const uint8_t* p = r.raw.data();
  r.score = DecodeFormatting(p, 0);
  r.parts = DecodeFormatting(p, 66);
  r.startMeasure = le::Get16(p, 132);
  r.endMeasure = static_cast<int16_t>(le::Get16(p, 134) - 1);
  r.startChar = le::Get16(p, 136);
  r.base = le::Get16(p, 138);
  r.startNumber = static_cast<int16_t>(le::Get16(p, 140) + 1);
  r.prefix = DecodeText(p, 142);
  r.suffix = DecodeText(p, 166);
  r.flags = le::GetU16(p, 190);
  r.id = le::Get16(p, 192);
  return r;
}

Bytes ToEarlierLayout(const Bytes& storedRaw) {
  Bytes stored = Sized(storedRaw, kRegionCurrentSize);
  // Starts from zeros, so bytes that neither table nor the flags word covers (10-11, 18-19 and
  // 84-85) are zero in the result.
  Bytes earlier(kRegionEarlierSize, 0);
  for (const SharedField& f : kSharedFields)
    std::copy_n(stored.begin() + f.current, f.width, earlier.begin() + f.earlier);
  uint16_t flags = 0;
  for (const SharedFlag& f : kSharedFlags)
    if (le::GetU16(stored.data(), f.currentWord) & f.currentBit) flags |= f.earlierBit;
  le::Set16(earlier.data(), kEarlierFlags, flags);
  return earlier;
}

Bytes FromEarlierLayout(const Bytes& storedRaw, const Bytes& earlierRaw) {
  Bytes stored = Sized(storedRaw, kRegionCurrentSize);
  Bytes earlier = Sized(earlierRaw, kRegionEarlierSize);
  for (const SharedField& f : kSharedFields)
    std::copy_n(earlier.begin() + f.earlier, f.width, stored.begin() + f.current);
  uint16_t flags = le::GetU16(earlier.data(), kEarlierFlags);
  for (const SharedFlag& f : kSharedFlags) {
    // Several flags share a word, so it is read afresh and written back for each one. A flag
    // absent from the earlier record is cleared, and other bits stay: 0x0022 with earlier flags
    // 0x0040 goes to 0x0002, then 0x0042.
    uint16_t word = le::GetU16(stored.data(), f.currentWord);
    word = (flags & f.earlierBit) ? static_cast<uint16_t>(word | f.currentBit)
                                  : static_cast<uint16_t>(word & ~f.currentBit);
    le::Set16(stored.data(), f.currentWord, word);
  }
  return stored;
}

}  // namespace simhost::rec

namespace simhost {

namespace {
// One past the highest item number of the tag, never 0.
uint16_t NextItem(const RecordStore& records, uint32_t tag) {
  uint16_t highest = 0;
  for (const Ids& ids : records.AllOf(tag)) highest = std::max(highest, ids.id1);
  // An empty store gives 1 and items 1 and 5 give 6, as gaps are not filled. After 0xFFFF the
  // number goes to 1, because 0 means "no text block" in a staff record.
  return static_cast<uint16_t>(highest == 0xFFFF ? 1 : highest + 1);
}
}  // namespace

void PutStaff(Document& doc, int16_t instrument, uint16_t transposition, const std::string& fullName) {
  // Built from a blank record, so no bytes of a staff record already stored for this instrument
  // carry over.
  rec::Staff staff;
  staff.transposition = transposition;
  if (!fullName.empty()) {
    uint16_t rawNumber = NextItem(doc.records, rec::kRawTextTag);
    doc.records.Put(rec::kRawTextTag, Ids{rawNumber}, rec::EncodeRawText(fullName));
    rec::TextBlock block;
    // The field is signed, so raw text 40000 is held as -25536; the cast back to unsigned in
    // StaffFullName restores 40000.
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
  // For a staff without a name this looks for block 0, a number NextItem does not give out.
  const Bytes* block = doc.records.Find(rec::kTextBlockTag, Ids{blockNumber});
  if (!block) return "";
  rec::TextBlock tb = rec::DecodeTextBlock(*block);
  const Bytes* raw = doc.records.Find(rec::kRawTextTag, Ids{static_cast<uint16_t>(tb.rawText)});
  return raw ? rec::DecodeRawText(*raw) : "";
}

}  // namespace simhost
