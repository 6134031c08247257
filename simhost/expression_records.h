// The host's own encodings of the marking records: text expression
// definitions and their categories, expression assignments and articulation
// definitions (MIDI expressions are in cell_records.h). Written from the
// host's description of each record, field by field, independently of the
// framework's classes.
//
// As in records.h, each record keeps the bytes it was decoded from (`raw`);
// fields not listed are the host's and are carried unchanged by Encode.
#ifndef NOTAVO_SIMHOST_EXPRESSION_RECORDS_H
#define NOTAVO_SIMHOST_EXPRESSION_RECORDS_H

#include <array>
#include <cstdint>
#include <string>

#include "simhost.h"

namespace simhost::rec {

constexpr uint32_t kTextExpressionDefTag = Tag("SODT");
constexpr uint32_t kCategoryTag = Tag("SOCA");
constexpr uint32_t kExpressionTag = Tag("SODY");
constexpr uint32_t kArticulationDefTag = Tag("SOAD");
// The text kind of a text block that holds an expression's text ("xp").
constexpr uint16_t kExpressionTextKind = 0x7870;

// Text expression definition (item = definition number), of any size: 34
// bytes of fields, then the description as 8-bit text with a zero byte,
// running to the end of the record.
constexpr int kTextExpressionDefFields = 34;
struct TextExpressionDef {
  uint16_t textBlock = 0;  // the text block holding the text
  int16_t rehearsalStyle = 0;  // 0 none, 1-6 the rehearsal-mark styles
  uint16_t categoryWord = 0;  // bits 0-13 category, 14-15 host flags
  // The values a definition takes over from its category, at offsets 12, 14,
  // 16, 24, 30 and 32.
  std::array<int16_t, 6> categoryValues{};
  std::string description;
  Bytes raw = Bytes(kTextExpressionDefFields, 0);

  int Category() const { return categoryWord & 0x3FFF; }
};
constexpr std::array<int, 6> kDefCategoryValueOffsets{12, 14, 16, 24, 30, 32};
Bytes Encode(const TextExpressionDef& d);
TextExpressionDef DecodeTextExpressionDef(const Bytes& b);

// Expression category (item = category number): 98 bytes. Its number at
// offset 0 and the six values a definition takes over, at offsets 86 to 96.
constexpr int kCategorySize = 98;
struct Category {
  int16_t number = 0;
  // Offsets 86, 88, 90, 92, 94, 96: copied to definition offsets 14, 12, 16,
  // 24, 32 and 30.
  std::array<int16_t, 6> values{};
  Bytes raw = Bytes(kCategorySize, 0);
};
constexpr std::array<int, 6> kCategoryValueOffsets{86, 88, 90, 92, 94, 96};
constexpr std::array<int, 6> kCategoryValueDefOffsets{14, 12, 16, 24, 32, 30};
Bytes Encode(const Category& c);
Category DecodeCategory(const Bytes& b);

// Expression assignment (item = measure, inci = its number in the measure):
// 24 bytes.
constexpr uint16_t kExpressionNotText = 0x2000;
struct Expression {
  uint16_t definition = 0;
  int16_t positionLow = 0;
  int16_t staff = 0;  // instrument number
  uint16_t flags = 0;  // 0x2000 not a text expression
  uint16_t staffList = 0;  // 0 = none
  int16_t positionHigh = 0;
  Bytes raw = Bytes(24, 0);

  // High part times 65536 plus low part, wrapped to 32 bits.
  int32_t Position() const {
    return static_cast<int32_t>(static_cast<uint32_t>(int64_t{positionHigh} * 65536 + positionLow));
  }
  void SetPosition(int32_t position) {
    positionLow = static_cast<int16_t>(position & 0xFFFF);
    positionHigh = static_cast<int16_t>((int64_t{position} - positionLow) / 65536);
  }
};
Bytes Encode(const Expression& e);
Expression DecodeExpression(const Bytes& b);

// Articulation definition (item = articulation number): 48 bytes.
constexpr int kArticulationDefSize = 48;
constexpr uint16_t kArticulationAutoPos = 0x0008;  // articulation flags
constexpr uint16_t kMainSymbolNoFont = 0x0002;     // symbol flags
constexpr uint16_t kFlippedSymbolNoFont = 0x0004;
struct ArticulationSymbol {
  uint8_t character = 0;
  uint8_t effects = 0;
  uint8_t font = 0;
  uint8_t size = 0;
};
struct ArticulationDef {
  ArticulationSymbol main;
  uint16_t flags = 0;  // articulation flags
  ArticulationSymbol flipped;
  uint16_t symbolFlags = 0;
  Bytes raw = Bytes(kArticulationDefSize, 0);
};
Bytes Encode(const ArticulationDef& a);
ArticulationDef DecodeArticulationDef(const Bytes& b);

}  // namespace simhost::rec

#endif  // NOTAVO_SIMHOST_EXPRESSION_RECORDS_H
