// The host's own records of the layout model as values, written from the
// host's description of each record. Tests and the score loader build
// documents through these, so a wrong offset in the framework's record
// classes shows up as a wrong value here. The offset, width and sign of
// every field are in the field table (record_kinds.cpp); Encode and the
// decoders read it.
//
// Each record keeps the bytes it was decoded from (`raw`); fields not listed
// are the host's and are carried unchanged by Encode.
#ifndef NOTAVO_SIMHOST_RECORDS_H
#define NOTAVO_SIMHOST_RECORDS_H

#include <cstdint>
#include <string>

#include "simhost.h"

namespace simhost::rec {

constexpr uint32_t kPageTag = Tag("SOPS");
constexpr uint32_t kStaffSystemTag = Tag("SOSS");
constexpr uint32_t kSystemStaffTag = Tag("SOIu");
constexpr uint32_t kFreezeSystemTag = Tag("otFM");
constexpr uint32_t kMeasureTag = Tag("SOMS");
constexpr uint32_t kPageFormatTag = Tag("pfPF");
constexpr uint32_t kMultiMeasureRestTag = Tag("pfMM");
constexpr uint32_t kMultiMeasureRestOptionTag = 0x6F743833u;  // "ot83"
constexpr uint16_t kOptionRecordItem = 0xFFFE;
constexpr uint32_t kRawTextTag = Tag("txbl");            // text of a text block
constexpr uint32_t kExpressionRawTextTag = Tag("txxp");  // text of a text expression
constexpr uint32_t kTextBlockTag = Tag("SOTX");

// The bytes of a record as n bytes: cut, or filled with zeros.
Bytes Sized(const Bytes& raw, size_t n);

// Page: 22 bytes.
struct Page {
  int32_t height = 0;
  int16_t firstSystem = 0;  // -1 on a page the layout passes over
  uint16_t flags = 0;  // 0x0002 scaled
  int16_t topMargin = 0;
  int16_t bottomMargin = 0;
  int16_t percent = 100;
  Bytes raw = Bytes(22, 0);
};
Bytes Encode(const Page& p);
Page DecodePage(const Bytes& b);

// Staff system: 28 bytes.
struct StaffSystem {
  int16_t topMargin = 0;
  int16_t leftMargin = 0;
  int16_t bottomMargin = 0;
  int16_t firstMeasure = 0;  // 0 = not laid out
  uint16_t flags = 0;  // 0x0002 scaled, 0x4000 own staff list
  int16_t stopMeasure = 0;  // one past the last measure
  int16_t scaleA = 0;
  int16_t scaleB = 0;
  Bytes raw = Bytes(28, 0);
};
Bytes Encode(const StaffSystem& s);
StaffSystem DecodeStaffSystem(const Bytes& b);

// System staff (item = system number or 0, inci = place in the list): 24 bytes.
struct SystemStaff {
  int16_t staff = 0;  // instrument number
  int32_t distance = 0;  // from the top of the system, downward negative
  Bytes raw = Bytes(24, 0);
};
Bytes Encode(const SystemStaff& s);
SystemStaff DecodeSystemStaff(const Bytes& b);

// Freeze system (item = first measure of its system): 12 bytes.
struct FreezeSystem {
  int16_t stopMeasure = 0;
  uint16_t field2 = 1;
  Bytes raw = Bytes(12, 0);
};
Bytes Encode(const FreezeSystem& f);
FreezeSystem DecodeFreezeSystem(const Bytes& b);

// Measure: 26 bytes.
enum : uint16_t {
  kAuxShowFullNames = 0x0800,  // auxiliary flags
  kAuxTimeSig2 = 0x0010,
  kAuxKeySig2 = 0x0020,
  kMeTimeSig1 = 0x0400,        // measure flags
  kMeKeySig1 = 0x0800,
  kMeExpression = 0x4000,
  kNewPageBreak = 0x0800,      // new flags
};
struct Measure {
  uint16_t auxFlags = 0;  // bits 0-2 positioning
  uint16_t measureFlags = 0;  // bits 4-7 right barline
  uint16_t newFlags = 0;  // bits 4-7 left barline
  Bytes raw = Bytes(26, 0);

  int RightBarline() const { return (measureFlags >> 4) & 0xF; }
  void SetRightBarline(int style) {
    measureFlags = static_cast<uint16_t>((measureFlags & ~0x00F0) | ((style & 0xF) << 4));
  }
  bool ShowFullNames() const { return auxFlags & kAuxShowFullNames; }
  bool PageBreak() const { return newFlags & kNewPageBreak; }
};
constexpr int kBarlineFinal = 5;
Bytes Encode(const Measure& m);
Measure DecodeMeasure(const Bytes& b);

// Page-format preferences (item 0 score, 1 parts): 48 bytes.
struct PageFormat {
  int16_t otherSystemsLeft = 0;
  int16_t firstSystemLeft = 0;
  Bytes raw = Bytes(48, 0);
};
Bytes Encode(const PageFormat& p);
PageFormat DecodePageFormat(const Bytes& b);

// Multimeasure-rest preferences: 24 bytes; option record "ot83": 12 bytes,
// its flag word.
struct OptionRecord {
  uint16_t flags = 0;
  Bytes raw = Bytes(12, 0);
};
Bytes EncodeOptionRecord(uint16_t flagWord, const Bytes& raw = Bytes(12, 0));

// Raw text (item = raw text number, second identifier 0): the 8-bit
// characters followed by a zero byte, of any length.
Bytes EncodeRawText(const std::string& text);
// The characters up to the first zero byte; all bytes when there is none.
std::string DecodeRawText(const Bytes& b);

// Text block (item = text block number): 26 bytes.
struct TextBlock {
  int16_t rawText = 0;  // the raw text holding the characters
  uint16_t field8 = 0;
  uint16_t flags = 0;
  uint16_t textKind = 0;  // 0x7870 for a text expression's block
  Bytes raw = Bytes(26, 0);
};
Bytes Encode(const TextBlock& t);
TextBlock DecodeTextBlock(const Bytes& b);

}  // namespace simhost::rec

#endif  // NOTAVO_SIMHOST_RECORDS_H
