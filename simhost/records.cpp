/*
 * Turns record structs into fixed-size little-endian byte blocks and back. Each decoder first
 * brings the bytes to the record's full size in `raw` and then picks fields out of it; each
 * matching encoder starts from a copy of `raw` and writes the fields over it. A decode, a change
 * to one field and an encode therefore leave the bytes between the fields as they were. Raw text
 * is the exception: it has no fixed size and ends at a zero byte.
 */
#include "records.h"

#include "le.h"

namespace simhost::rec {

// Gives the encoders and decoders below a buffer in which their fixed offsets are in bounds, even
// when the input is empty or short.
Bytes Sized(const Bytes& raw, size_t n) {
  Bytes b = raw;
  b.resize(n, 0);
  return b;
}

Bytes Encode(const Page& p) {
  Bytes b = Sized(p.raw, 22);
  // The casts to unsigned keep the bit pattern, so a negative margin survives: -144 is stored as
  // 0xFF70 and Get16 reads it back as -144.
  le::Set32(b.data(), 0, static_cast<uint32_t>(p.height));
  le::Set16(b.data(), 8, static_cast<uint16_t>(p.firstSystem));
  le::Set16(b.data(), 10, p.flags);
  le::Set16(b.data(), 12, static_cast<uint16_t>(p.topMargin));
  le::Set16(b.data(), 16, static_cast<uint16_t>(p.bottomMargin));
  le::Set16(b.data(), 20, static_cast<uint16_t>(p.percent));
  return b;
}

Page DecodePage(const Bytes& raw) {
  Page p;
  // A record cut short reads as zeros past its end: from 12 bytes, height, firstSystem and flags
  // are real, while both margins and the percent come out as 0, not as the struct's default of
  // 100.
  p.raw = Sized(raw, 22);
  p.height = le::Get32(p.raw.data(), 0);
  p.firstSystem = le::Get16(p.raw.data(), 8);
  p.flags = le::GetU16(p.raw.data(), 10);
  p.topMargin = le::Get16(p.raw.data(), 12);
  p.bottomMargin = le::Get16(p.raw.data(), 16);
  p.percent = le::Get16(p.raw.data(), 20);
  return p;
}

Bytes Encode(const StaffSystem& s) {
  Bytes b = Sized(s.raw, 28);
  le::Set16(b.data(), 0, static_cast<uint16_t>(s.topMargin));
  le::Set16(b.data(), 2, static_cast<uint16_t>(s.leftMargin));
  le::Set16(b.data(), 6, static_cast<uint16_t>(s.bottomMargin));
  le::Set16(b.data(), 8, static_cast<uint16_t>(s.firstMeasure));
  le::Set16(b.data(), 10, s.flags);
  le::Set16(b.data(), 12, static_cast<uint16_t>(s.stopMeasure));
  le::Set16(b.data(), 18, static_cast<uint16_t>(s.scaleA));
  le::Set16(b.data(), 22, static_cast<uint16_t>(s.scaleB));
  return b;
}

StaffSystem DecodeStaffSystem(const Bytes& raw) {
  StaffSystem s;
  s.raw = Sized(raw, 28);
  s.topMargin = le::Get16(s.raw.data(), 0);
  s.leftMargin = le::Get16(s.raw.data(), 2);
  s.bottomMargin = le::Get16(s.raw.data(), 6);
  s.firstMeasure = le::Get16(s.raw.data(), 8);
  s.flags = le::GetU16(s.raw.data(), 10);
  s.stopMeasure = le::Get16(s.raw.data(), 12);
  s.scaleA = le::Get16(s.raw.data(), 18);
  s.scaleB = le::Get16(s.raw.data(), 22);
  return s;
}

Bytes Encode(const SystemStaff& s) {
  Bytes b = Sized(s.raw, 24);
  le::Set16(b.data(), 0, static_cast<uint16_t>(s.staff));
  le::Set32(b.data(), 8, static_cast<uint32_t>(s.distance));
  return b;
}

SystemStaff DecodeSystemStaff(const Bytes& raw) {
  SystemStaff s;
  s.raw = Sized(raw, 24);
  s.staff = le::Get16(s.raw.data(), 0);
  s.distance = le::Get32(s.raw.data(), 8);
  return s;
}

Bytes Encode(const FreezeSystem& f) {
  Bytes b = Sized(f.raw, 12);
  le::Set16(b.data(), 0, static_cast<uint16_t>(f.stopMeasure));
  le::Set16(b.data(), 2, f.field2);
  return b;
}

FreezeSystem DecodeFreezeSystem(const Bytes& raw) {
  FreezeSystem f;
  f.raw = Sized(raw, 12);
  f.stopMeasure = le::Get16(f.raw.data(), 0);
  f.field2 = le::GetU16(f.raw.data(), 2);
  return f;
}

Bytes Encode(const Measure& m) {
  Bytes b = Sized(m.raw, 26);
  // Three flag words are all that is written here. Measure's helpers change bits inside these
  // words, so a change shows in the bytes only after Encode.
  le::Set16(b.data(), 8, m.auxFlags);
  le::Set16(b.data(), 10, m.measureFlags);
  le::Set16(b.data(), 16, m.newFlags);
  return b;
}

Measure DecodeMeasure(const Bytes& raw) {
  Measure m;
  m.raw = Sized(raw, 26);
  m.auxFlags = le::GetU16(m.raw.data(), 8);
  m.measureFlags = le::GetU16(m.raw.data(), 10);
  m.newFlags = le::GetU16(m.raw.data(), 16);
  return m;
}

Bytes Encode(const PageFormat& p) {
  Bytes b = Sized(p.raw, 48);
  le::Set16(b.data(), 28, static_cast<uint16_t>(p.otherSystemsLeft));
  le::Set16(b.data(), 46, static_cast<uint16_t>(p.firstSystemLeft));
  return b;
}

PageFormat DecodePageFormat(const Bytes& raw) {
  PageFormat p;
  p.raw = Sized(raw, 48);
  p.otherSystemsLeft = le::Get16(p.raw.data(), 28);
  p.firstSystemLeft = le::Get16(p.raw.data(), 46);
  return p;
}

Bytes EncodeOptionRecord(uint16_t flagWord, const Bytes& raw) {
  Bytes b = Sized(raw, 12);
  // Set after the copy, so the flag word given replaces whatever `raw` holds in bytes 8 and 9.
  le::Set16(b.data(), 8, flagWord);
  return b;
}

Bytes EncodeRawText(const std::string& text) {
  Bytes b(text.begin(), text.end());
  // The end mark is added even for an empty text, which becomes a single zero byte. A zero inside
  // the text would end it early in DecodeRawText.
  b.push_back(0);
  return b;
}

std::string DecodeRawText(const Bytes& b) {
  std::string s;
  for (uint8_t c : b) {
    if (c == 0) break;
    s += static_cast<char>(c);
  }
  return s;
}

Bytes Encode(const TextBlock& t) {
  Bytes b = Sized(t.raw, 26);
  le::Set16(b.data(), 0, static_cast<uint16_t>(t.rawText));
  le::Set16(b.data(), 8, t.field8);
  le::Set16(b.data(), 14, t.flags);
  le::Set16(b.data(), 24, t.textKind);
  return b;
}

TextBlock DecodeTextBlock(const Bytes& raw) {
  TextBlock t;
  t.raw = Sized(raw, 26);
  t.rawText = le::Get16(t.raw.data(), 0);
  t.field8 = le::GetU16(t.raw.data(), 8);
  t.flags = le::GetU16(t.raw.data(), 14);
  t.textKind = le::GetU16(t.raw.data(), 24);
  return t;
}

}  // namespace simhost::rec
