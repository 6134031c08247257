// The host's own encodings of staff records, staff-list entries and
// measure-number regions, written from the host's description of each record
// and independent of the framework's classes; and the helpers that put a
// named staff into a document the way the host keeps it (staff record, text
// block, raw text).
#ifndef NOTAVO_SIMHOST_STAVES_H
#define NOTAVO_SIMHOST_STAVES_H

#include <cstdint>
#include <string>

#include "records.h"
#include "simhost.h"

namespace simhost::rec {

constexpr uint32_t kStaffTag = Tag("SOIS");
constexpr uint32_t kStaffVersion = 0x0F000000u;
constexpr int kStaffSize = 114;

// Staff (item = instrument number): 114 bytes.
#define NTV_STAFF_FIELDS(X)                                                                        \
  X(Int, uint16_t, transposition, 0, "transposition", 20, "transposition") /* transposition word */ \
  X(Int, uint16_t, fullNameBlock, 0, "full-name text block", 30) /* text block of the full name; 0 = none */
NTV_RECORD(Staff, kStaffSize, NTV_STAFF_FIELDS);

// The transposition word for an interval and an alteration, in the host's
// two forms: the narrow one (bit 13 clear; interval in bits 6-11, alteration
// in bits 0-5, each signed 6-bit) and the wide one (bit 13 set; interval in
// bits 0-7, signed 8-bit; alteration in bits 8-11, signed 4-bit). False when
// the values do not fit the form.
bool EncodeNarrowTransposition(int interval, int alteration, uint16_t& word);
bool EncodeWideTransposition(int interval, int alteration, uint16_t& word);
// The interval and alteration a word stands for (0 and 0 for the word 0).
void DecodeTransposition(uint16_t word, int& interval, int& alteration);


// Staff-list entry (item = list number, inci = place in the list): 2 bytes,
// the instrument number of a staff in the list. Four kinds of list, each
// under its own tag.
constexpr uint32_t kStaffListTags[4] = {Tag("otDC"), Tag("otdc"), Tag("otIO"), Tag("otio")};
#define NTV_STAFF_LIST_ENTRY_FIELDS(X) X(Int, int16_t, staff, 0, "staff", 0)
struct StaffListEntry {
  NTV_STAFF_LIST_ENTRY_FIELDS(NTV_MEMBER)
  NTV_RECORD_BYTES(2)
};
Bytes EncodeStaffListEntry(int16_t instrument);
// The instrument number; 0 for a record shorter than 2 bytes.
int16_t DecodeStaffListEntry(const Bytes& b);

// Measure-number region (item = region number from 1). The host keeps the
// current layout (196 bytes, record version 0x0F000200) and also exchanges
// the earlier one (88 bytes, record version 0x0A000000); a framework chooses
// between them by the host version word (HostFeature::kCurrentRecordLayouts).
constexpr uint32_t kMeasureNumberRegionTag = Tag("SOMN");
constexpr uint32_t kRegionCurrentVersion = 0x0F000200u;
constexpr uint32_t kRegionEarlierVersion = 0x0A000000u;
constexpr int kRegionCurrentSize = 196;
constexpr int kRegionEarlierSize = 88;
constexpr int kRegionTextField = 24;  // prefix and suffix, zero-terminated
// The flags word of either layout: their bits differ, and are converted
// through the bits both name.
inline constexpr const char* kRegionFlagsName = "region flags";

// Region flags (current layout).
enum : uint16_t {
  kRegionScoreInfoForParts = 0x0002,
  kRegionDoubleUp = 0x0020,
  kRegionNoZero = 0x0040,
  kRegionCountFromOne = 0x0080,
};
// Display flags of a formatting block.
enum : uint16_t {
  kNumberShowOnSystemStart = 0x0040,
  kNumberHideFirst = 0x0100,
  kNumberShowOnTopStaff = 0x2000,
  kNumberShowOnBottomStaff = 0x4000,
};

// A formatting block: 66 bytes, one for the score and one for the parts.
struct NumberFont {
  int16_t font = 0;
  int16_t size = 0;
  uint16_t effects = 0;
  auto operator<=>(const NumberFont&) const = default;
};
struct NumberFormatting {
  NumberFont start;
  NumberFont multiple;
  NumberFont multiMeasure;
  int16_t startVertical = 0;
  int16_t multipleVertical = 0;
  uint16_t displayFlags = 0;
  // Enclosures (12 bytes at 18 and 30) stay in the record's raw bytes.
};
// The fields of a formatting block: fonts, enclosures, positions and display
// flags, at `base` (0 score, 66 parts).
#define NTV_REGION_BLOCK(X, block, base)                                                                        \
  X(Member, NumberFormatting, block)                                                                            \
  X(Part, block.start.font, #block " start font", base + 0)                                                     \
  X(Part, block.start.size, #block " start size", base + 2)                                                     \
  X(Part, block.start.effects, #block " start effects", base + 4)                                               \
  X(Part, block.multiple.font, #block " multiple font", base + 6)                                               \
  X(Part, block.multiple.size, #block " multiple size", base + 8)                                               \
  X(Part, block.multiple.effects, #block " multiple effects", base + 10)                                        \
  X(Part, block.multiMeasure.font, #block " multimeasure font", base + 12)                                      \
  X(Part, block.multiMeasure.size, #block " multimeasure size", base + 14)                                      \
  X(Part, block.multiMeasure.effects, #block " multimeasure effects", base + 16)                                \
  X(Raw, #block " start enclosure", base + 18, 12)                                                              \
  X(Raw, #block " multiple enclosure", base + 30, 12)                                                           \
  X(Part, block.startVertical, #block " start vertical", base + 44)                                             \
  X(Part, block.multipleVertical, #block " multiple vertical", base + 48)                                       \
  X(Part, block.displayFlags, #block " display flags", base + 62)                                             \
  X(Bits, #block " show on system start", base + 62, kNumberShowOnSystemStart)                                  \
  X(Bits, #block " hide first", base + 62, kNumberHideFirst)                                                    \
  X(Bits, #block " show on top staff", base + 62, kNumberShowOnTopStaff)                                        \
  X(Bits, #block " show on bottom staff", base + 62, kNumberShowOnBottomStaff)                                  \
  X(Bits, #block " display flags (other bits)", base + 62, 0x9EBF)

#define NTV_MEASURE_NUMBER_REGION_FIELDS(X)                                                                     \
  NTV_REGION_BLOCK(X, score, 0)                                                                                 \
  NTV_REGION_BLOCK(X, parts, 66)                                                                                \
  X(Int, int16_t, startMeasure, 1, "start measure", 132, "firstMeasure")                                        \
  X(Int, int16_t, endMeasure, 1, "end measure", 134, "lastMeasure", 1) /* the record holds endMeasure + 1 */    \
  X(Int, int16_t, startChar, '0', "start character", 136, "startCharacter")                                     \
  X(Int, int16_t, base, 10, "base", 138, "base")                                                                \
  X(Int, int16_t, startNumber, 1, "start number", 140, "startNumber", -1) /* the record holds startNumber - 1 */ \
  X(Text, prefix, "prefix", 142, kRegionTextField, "prefix") /* 24 bytes with its zero byte */                  \
  X(Text, suffix, "suffix", 166, kRegionTextField, "suffix") /* 24 bytes with its zero byte */                  \
  X(Int, uint16_t, flags, 0, kRegionFlagsName, 190)                                                            \
  X(Bits, "score info for parts", 190, kRegionScoreInfoForParts, "useScoreInfoForParts")                        \
  X(Bits, "double up", 190, kRegionDoubleUp, "doubleUp")                                                        \
  X(Bits, "no zero", 190, kRegionNoZero, "noZero")                                                              \
  X(Bits, "count from one", 190, kRegionCountFromOne, "countFromOne")                                           \
  X(Bits, "region flags (other bits)", 190, 0xFF1D)                                                             \
  X(Int, int16_t, id, 0, "id", 192, "id")
// Prefix and suffix are cut to 23 bytes, so that their zero byte fits.
// Prefix and suffix are read up to their zero byte, never past their field.
NTV_RECORD(MeasureNumberRegion, kRegionCurrentSize, NTV_MEASURE_NUMBER_REGION_FIELDS);

}  // namespace simhost::rec

namespace simhost {

// Puts a text into the document the way the host keeps it: a raw text of the
// tag holding it and a text block naming that raw text, each under the next
// free number of its kind. Answers the text block's number.
uint16_t PutTextBlock(Document& doc, uint32_t rawTag, const std::string& text, uint16_t textKind);
// The text of a text block: its raw text of the tag; empty when either
// record is missing.
std::string TextBlockText(const Document& doc, uint16_t blockNumber, uint32_t rawTag);

// Puts the staff record of the instrument into the document; with a
// non-empty name, also a raw text holding it and a text block naming that
// raw text, each under the next free number of its kind, and the staff
// record names the block. Replaces the instrument's staff record.
void PutStaff(Document& doc, int16_t instrument, uint16_t transposition, const std::string& fullName);
// The full name of a staff as the host keeps it: the raw text of the staff's
// text block; empty when any of the three records is missing.
std::string StaffFullName(const Document& doc, int16_t instrument);

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_STAVES_H
