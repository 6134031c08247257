// The typed little-endian field: width and sign come from the type.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "le.h"

namespace {

struct FieldCase {
  const char* name;
  int width;             // bytes
  uint32_t bits;         // the field's bits
  int64_t asSigned;      // what the signed type of the width reads
  uint32_t asUnsigned;   // what the unsigned type of the width reads
};

// Printed field by field, so that no padding byte is read.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// The field is read at offset 3 of a block filled with 0xA5 around it, so
// that a read of the wrong width or byte order shows.
template <typename T>
std::array<uint8_t, 12> Block(uint32_t bits) {
  std::array<uint8_t, 12> block;
  block.fill(0xA5);
  for (size_t i = 0; i < sizeof(T); ++i) block[3 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return block;
}

template <typename S, typename U>
void Check(const FieldCase& c) {
  const auto block = Block<S>(c.bits);
  EXPECT_EQ(le::Get<S>(block.data(), 3), c.asSigned);
  EXPECT_EQ(le::Get<U>(block.data(), 3), c.asUnsigned);
  // Writing either reading back gives the same bytes, and nothing else.
  auto written = Block<S>(0);
  for (size_t i = 0; i < sizeof(S); ++i) written[3 + i] = 0;
  le::Set<S>(written.data(), 3, static_cast<S>(c.asSigned));
  EXPECT_EQ(written, block);
  le::Set<U>(written.data(), 3, static_cast<U>(c.asUnsigned));
  EXPECT_EQ(written, block);
}

class LittleEndianFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(LittleEndianFieldTest, GetTakesWidthAndSignFromItsType) {
  const FieldCase& c = GetParam();
  if (c.width == 1) Check<int8_t, uint8_t>(c);
  if (c.width == 2) Check<int16_t, uint16_t>(c);
  if (c.width == 4) Check<int32_t, uint32_t>(c);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, LittleEndianFieldTest,
    ::testing::Values(FieldCase{"Bits8Top0x7F", 1, 0x7Fu, 127, 0x7Fu},
                      FieldCase{"Bits8Top0x80", 1, 0x80u, -128, 0x80u},
                      FieldCase{"Bits8All0xFF", 1, 0xFFu, -1, 0xFFu},
                      FieldCase{"Bits16Top0x7FFF", 2, 0x7FFFu, 32767, 0x7FFFu},
                      FieldCase{"Bits16Top0x8000", 2, 0x8000u, -32768, 0x8000u},
                      FieldCase{"Bits16All0xFFFF", 2, 0xFFFFu, -1, 0xFFFFu},
                      FieldCase{"Bits16Bytes0x1234", 2, 0x1234u, 0x1234, 0x1234u},
                      FieldCase{"Bits32Top0x7FFFFFFF", 4, 0x7FFFFFFFu, 2147483647, 0x7FFFFFFFu},
                      FieldCase{"Bits32Top0x80000000", 4, 0x80000000u, -2147483648LL, 0x80000000u},
                      FieldCase{"Bits32All0xFFFFFFFF", 4, 0xFFFFFFFFu, -1, 0xFFFFFFFFu},
                      FieldCase{"Bits32Bytes0x12345678", 4, 0x12345678u, 0x12345678, 0x12345678u}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// The helpers by width read as the typed field does.
TEST(LittleEndianHelpersTest, WidthHelpersAgreeWithTheTypedField) {
  const uint8_t block[] = {0x00, 0x80, 0xFF, 0xFF, 0x00, 0x80};
  EXPECT_EQ(le::Get16(block, 0), le::Get<int16_t>(block, 0));
  EXPECT_EQ(le::GetU16(block, 0), le::Get<uint16_t>(block, 0));
  EXPECT_EQ(le::Get32(block, 2), le::Get<int32_t>(block, 2));
  EXPECT_EQ(le::GetU32(block, 2), le::Get<uint32_t>(block, 2));
  EXPECT_EQ(le::Get8(block, 1), le::Get<uint8_t>(block, 1));
}

}  // namespace
