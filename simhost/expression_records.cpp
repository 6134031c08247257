/*
 * Turns the bytes of the marking records into structs and back. Each decoder first puts the input,
 * brought to its field size, into raw and reads the fields from that copy; the matching Encode
 * starts from raw and writes the same fields over it. The offsets are spelled out on both sides,
 * so a change to one needs the same change in the other.
 */
#include "expression_records.h"

#include "le.h"
#include "records.h"

namespace simhost::rec {

namespace {
// An articulation's two symbols, at 0 and 12, take four bytes each, so bytes 4-9 and 16-21 stay as
// raw has them.
void PutSymbol(Bytes& b, int at, const ArticulationSymbol& s) {
  le::Set8(b.data(), at, s.character);
  le::Set8(b.data(), at + 1, s.effects);
  le::Set8(b.data(), at + 2, s.font);
  le::Set8(b.data(), at + 3, s.size);
}

ArticulationSymbol GetSymbol(const Bytes& b, int at) {
  return ArticulationSymbol{le::Get8(b.data(), at), le::Get8(b.data(), at + 1), le::Get8(b.data(), at + 2),
                            le::Get8(b.data(), at + 3)};
}
}  // namespace

// raw holds only the 34 field bytes, so the description is appended afresh: "ab" gives 34 + 2 + 1
// = 37 bytes, an empty one 35.
Bytes Encode(const TextExpressionDef& d) {
  Bytes b = Sized(d.raw, kTextExpressionDefFields);
  le::Set16(b.data(), 0, d.textBlock);
  le::Set16(b.data(), 2, static_cast<uint16_t>(d.rehearsalStyle));
  le::Set16(b.data(), 26, d.categoryWord);
  for (size_t i = 0; i < kDefCategoryValueOffsets.size(); ++i)
    le::Set16(b.data(), kDefCategoryValueOffsets[i], static_cast<uint16_t>(d.categoryValues[i]));
  b.insert(b.end(), d.description.begin(), d.description.end());
  b.push_back(0);
  return b;
}

TextExpressionDef DecodeTextExpressionDef(const Bytes& raw) {
  TextExpressionDef d;
  d.raw = Sized(raw, kTextExpressionDefFields);
  d.textBlock = le::GetU16(d.raw.data(), 0);
  d.rehearsalStyle = le::Get16(d.raw.data(), 2);
  d.categoryWord = le::GetU16(d.raw.data(), 26);
  for (size_t i = 0; i < kDefCategoryValueOffsets.size(); ++i)
    d.categoryValues[i] = le::Get16(d.raw.data(), kDefCategoryValueOffsets[i]);
  // Reads the input, since d.raw ends where the description begins. A missing zero byte is
  // accepted, and a record of 34 bytes or fewer gives an empty description.
  for (size_t i = kTextExpressionDefFields; i < raw.size() && raw[i] != 0; ++i)
    d.description += static_cast<char>(raw[i]);
  return d;
}

Bytes Encode(const Category& c) {
  Bytes b = Sized(c.raw, kCategorySize);
  le::Set16(b.data(), 0, static_cast<uint16_t>(c.number));
  // The index order differs from a definition's categoryValues: values[0], at 86, belongs to
  // definition offset 14, which is categoryValues[1]. kCategoryValueDefOffsets pairs them.
  for (size_t i = 0; i < kCategoryValueOffsets.size(); ++i)
    le::Set16(b.data(), kCategoryValueOffsets[i], static_cast<uint16_t>(c.values[i]));
  return b;
}

Category DecodeCategory(const Bytes& raw) {
  Category c;
  c.raw = Sized(raw, kCategorySize);
  c.number = le::Get16(c.raw.data(), 0);
  for (size_t i = 0; i < kCategoryValueOffsets.size(); ++i)
    c.values[i] = le::Get16(c.raw.data(), kCategoryValueOffsets[i]);
  return c;
}

Bytes Encode(const Expression& e) {
  Bytes b = Sized(e.raw, 24);
  le::Set16(b.data(), 0, e.definition);
  le::Set16(b.data(), 2, static_cast<uint16_t>(e.positionLow));
  le::Set16(b.data(), 8, static_cast<uint16_t>(e.staff));
  le::Set16(b.data(), 10, e.flags);
  le::Set16(b.data(), 14, e.staffList);
  le::Set16(b.data(), 16, static_cast<uint16_t>(e.positionHigh));
  return b;
}

Expression DecodeExpression(const Bytes& raw) {
  Expression e;
  e.raw = Sized(raw, 24);
  e.definition = le::GetU16(e.raw.data(), 0);
  // Both halves are read as signed, as Position() needs: 40000 is low -25536 and high 1, and 65536
  // - 25536 gives 40000 again.
  e.positionLow = le::Get16(e.raw.data(), 2);
  e.staff = le::Get16(e.raw.data(), 8);
  e.flags = le::GetU16(e.raw.data(), 10);
  e.staffList = le::GetU16(e.raw.data(), 14);
  e.positionHigh = le::Get16(e.raw.data(), 16);
  return e;
}

Bytes Encode(const ArticulationDef& a) {
  Bytes b = Sized(a.raw, kArticulationDefSize);
  PutSymbol(b, 0, a.main);
  le::Set16(b.data(), 10, a.flags);
  PutSymbol(b, 12, a.flipped);
  le::Set16(b.data(), 22, a.symbolFlags);
  return b;
}

ArticulationDef DecodeArticulationDef(const Bytes& raw) {
  ArticulationDef a;
  a.raw = Sized(raw, kArticulationDefSize);
  a.main = GetSymbol(a.raw, 0);
  a.flags = le::GetU16(a.raw.data(), 10);
  a.flipped = GetSymbol(a.raw, 12);
  a.symbolFlags = le::GetU16(a.raw.data(), 22);
  return a;
}

}  // namespace simhost::rec
