// The host's own encodings of staff records, staff-list entries and
// measure-number regions, written from the host's description of each record
// and independent of the framework's classes; and the helpers that put a
// named staff into a document the way the host keeps it (staff record, text
// block, raw text).
#ifndef NOTAVO_SIMHOST_STAVES_H
#define NOTAVO_SIMHOST_STAVES_H

#include <cstdint>
#include <string>

#include "simhost.h"

namespace simhost::rec {

constexpr uint32_t kStaffTag = Tag("SOIS");
constexpr uint32_t kStaffVersion = 0x0F000000u;
constexpr int kStaffSize = 114;

// Staff (item = instrument number): 114 bytes.
struct Staff {
  uint16_t transposition = 0;  // offset 20: transposition word
  uint16_t fullNameBlock = 0;  // offset 30: text block of the full name; 0 = none
  Bytes raw = Bytes(kStaffSize, 0);
};
Bytes Encode(const Staff& s);
Staff DecodeStaff(const Bytes& b);

// The transposition word for an interval and an alteration, in the host's
// two forms: the narrow one (bit 13 clear; interval in bits 6-11, alteration
// in bits 0-5, each signed 6-bit) and the wide one (bit 13 set; interval in
// bits 0-7, signed 8-bit; alteration in bits 8-11, signed 4-bit). False when
// the values do not fit the form.
bool EncodeNarrowTransposition(int interval, int alteration, uint16_t& word);
bool EncodeWideTransposition(int interval, int alteration, uint16_t& word);
// The interval and alteration a word stands for (0 and 0 for the word 0).
void DecodeTransposition(uint16_t word, int& interval, int& alteration);

}  // namespace simhost::rec

namespace simhost {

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
