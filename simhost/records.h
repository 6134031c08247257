// The host's own records of the layout model as values, written from the
// host's description of each record. Tests and the score loader build
// documents through these, so a wrong offset in the framework's record
// classes shows up as a wrong value here. Each kind's fields are declared
// once, in its field list below (and in its siblings'): the struct's members,
// the field table, Encode and the decoders (record_kinds.cpp) are all made
// from it.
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

// The fields of a kind held in a struct, stated once: a list macro
// NTV_<KIND>_FIELDS(X) whose entries give both the struct's member and the
// field table's entry (record_kinds.cpp), in the table's order:
//   X(Int, type, member, init, "name", offset[, "score name"[, bias]])
//   X(Bits, "name", offset, mask[, "score name"])  a part of a flag word, no member
//     (a flag word with parts is shown only through them)
//   X(Text, member, "name", offset, width[, "score name"])  8-bit text in its field
//   X(Tail, member, "name", offset, "score name")  8-bit text to the record's end
//   X(Raw, "name", offset, width)  bytes the struct keeps in `raw`, no member
//   X(Member, type, member)  a member bound through its parts, by the entries
//   X(Part, member.part, "name", offset[, "score name"])  such a part, no member
#define NTV_MEMBER(role, ...) NTV_MEMBER_##role(__VA_ARGS__)
#define NTV_MEMBER_Int(type, member, init, ...) type member = init;
#define NTV_MEMBER_Bits(...)
#define NTV_MEMBER_Text(member, ...) std::string member;
#define NTV_MEMBER_Tail(member, ...) std::string member;
#define NTV_MEMBER_Raw(...)
#define NTV_MEMBER_Member(type, member) type member{};
#define NTV_MEMBER_Part(...)
// The size of a kind held in a struct, stated once: the bytes a new record
// starts with, which the kind's table reads too (its `raw` keeps the bytes
// a record was decoded from).
#define NTV_RECORD_BYTES(n) \
  static constexpr int kSize = n; \
  Bytes raw = Bytes(kSize, 0);
// The encoder and decoder of a kind held in a struct.
#define NTV_CODEC(Type) \
  Bytes Encode(const Type& r); \
  Type Decode##Type(const Bytes& b)
// A kind held in a struct, declared whole: `struct Type` with the members
// of its field list and its size, and its encoder and decoder.
#define NTV_RECORD(Type, bytes, FIELDS) \
  struct Type {                          \
    FIELDS(NTV_MEMBER)                   \
    NTV_RECORD_BYTES(bytes)              \
  };                                     \
  NTV_CODEC(Type)

// Page: 22 bytes.
#define NTV_PAGE_FIELDS(X)                                                                         \
  X(Int, int32_t, height, 0, "height", 0)                                                          \
  X(Int, int16_t, firstSystem, 0, "first system", 8, "firstSystem") /* -1: the layout passes over it */ \
  X(Int, uint16_t, flags, 0, "flags", 10) /* 0x0002 scaled */                                      \
  X(Int, int16_t, topMargin, 0, "top margin", 12)                                                  \
  X(Int, int16_t, bottomMargin, 0, "bottom margin", 16)                                            \
  X(Int, int16_t, percent, 100, "percent", 20)
NTV_RECORD(Page, 22, NTV_PAGE_FIELDS);

// Staff system: 28 bytes.
#define NTV_STAFF_SYSTEM_FIELDS(X)                                                                 \
  X(Int, int16_t, topMargin, 0, "top margin", 0)                                                   \
  X(Int, int16_t, leftMargin, 0, "left margin", 2, "leftMargin")                                   \
  X(Int, int16_t, bottomMargin, 0, "bottom margin", 6)                                             \
  X(Int, int16_t, firstMeasure, 0, "first measure", 8, "firstMeasure") /* 0 = not laid out */      \
  X(Int, uint16_t, flags, 0, "flags", 10) /* 0x0002 scaled, 0x4000 own staff list */               \
  X(Int, int16_t, stopMeasure, 0, "stop measure", 12) /* one past the last measure */              \
  X(Int, int16_t, scaleA, 0, "scale", 18)                                                          \
  X(Int, int16_t, scaleB, 0, "scale (second)", 22)
NTV_RECORD(StaffSystem, 28, NTV_STAFF_SYSTEM_FIELDS);

// System staff (item = system number or 0, inci = place in the list): 24 bytes.
#define NTV_SYSTEM_STAFF_FIELDS(X)                                                                 \
  X(Int, int16_t, staff, 0, "staff", 0) /* instrument number */                                    \
  X(Int, int32_t, distance, 0, "distance", 8) /* from the top of the system, downward negative */
NTV_RECORD(SystemStaff, 24, NTV_SYSTEM_STAFF_FIELDS);

// Freeze system (item = first measure of its system): 12 bytes.
#define NTV_FREEZE_SYSTEM_FIELDS(X)                                                                \
  X(Int, int16_t, stopMeasure, 0, "stop measure", 0)                                               \
  X(Int, uint16_t, field2, 1, "field at 2", 2)
NTV_RECORD(FreezeSystem, 12, NTV_FREEZE_SYSTEM_FIELDS);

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
#define NTV_MEASURE_FIELDS(X)                                                                      \
  X(Int, uint16_t, auxFlags, 0, "auxiliary flags", 8)                                             \
  X(Bits, "positioning", 8, 0x0007)                                                                \
  X(Bits, "show full names", 8, kAuxShowFullNames, "showFullNames")                                \
  X(Bits, "auxiliary flags (other bits)", 8, 0xF7F8)                                               \
  X(Int, uint16_t, measureFlags, 0, "measure flags", 10)                                          \
  X(Bits, "right barline", 10, 0x00F0, "barline")                                                  \
  X(Bits, "has expressions", 10, kMeExpression)                                                    \
  X(Bits, "measure flags (other bits)", 10, 0xBF0F)                                                \
  X(Int, uint16_t, newFlags, 0, "new flags", 16)                                                  \
  X(Bits, "left barline", 16, 0x00F0)                                                              \
  X(Bits, "page break", 16, kNewPageBreak, "pageBreak")                                            \
  X(Bits, "new flags (other bits)", 16, 0xF70F)
struct Measure {
  NTV_MEASURE_FIELDS(NTV_MEMBER)
  NTV_RECORD_BYTES(26)

  int RightBarline() const { return (measureFlags >> 4) & 0xF; }
  void SetRightBarline(int style) {
    measureFlags = static_cast<uint16_t>((measureFlags & ~0x00F0) | ((style & 0xF) << 4));
  }
  bool ShowFullNames() const { return auxFlags & kAuxShowFullNames; }
  bool PageBreak() const { return newFlags & kNewPageBreak; }
};
constexpr int kBarlineFinal = 5;
NTV_CODEC(Measure);

// Page-format preferences (item 0 score, 1 parts): 48 bytes. In the order
// the score file lists them.
#define NTV_PAGE_FORMAT_FIELDS(X)                                                                  \
  X(Int, int16_t, firstSystemLeft, 0, "first-system left margin", 46, "firstSystemLeftMargin")     \
  X(Int, int16_t, otherSystemsLeft, 0, "other-systems left margin", 28, "otherSystemsLeftMargin")
NTV_RECORD(PageFormat, 48, NTV_PAGE_FORMAT_FIELDS);

// Multimeasure-rest preferences: 24 bytes; option record "ot83": 12 bytes,
// its flag word.
#define NTV_OPTION_RECORD_FIELDS(X) X(Int, uint16_t, flags, 0, "flags", 8)
NTV_RECORD(OptionRecord, 12, NTV_OPTION_RECORD_FIELDS);
Bytes EncodeOptionRecord(uint16_t flagWord, const Bytes& raw = Bytes(OptionRecord::kSize, 0));

// Raw text (item = raw text number, second identifier 0): the 8-bit
// characters followed by a zero byte, of any length.
Bytes EncodeRawText(const std::string& text);
// The characters up to the first zero byte; all bytes when there is none.
std::string DecodeRawText(const Bytes& b);

// Text block (item = text block number): 26 bytes.
#define NTV_TEXT_BLOCK_FIELDS(X)                                                                   \
  X(Int, int16_t, rawText, 0, "raw text", 0) /* the raw text holding the characters */             \
  X(Int, uint16_t, field8, 0, "field at 8", 8)                                                     \
  X(Int, uint16_t, flags, 0, "flags", 14)                                                          \
  X(Int, uint16_t, textKind, 0, "text kind", 24) /* 0x7870 for a text expression's block */
NTV_RECORD(TextBlock, 26, NTV_TEXT_BLOCK_FIELDS);

}  // namespace simhost::rec

#endif  // NOTAVO_SIMHOST_RECORDS_H
