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

#include "records.h"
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
// running to the end of the record. The values a definition takes over from
// its category are at offsets 12, 14, 16, 24, 30 and 32.
constexpr int kTextExpressionDefFields = 34;
constexpr std::array<int, 6> kDefCategoryValueOffsets{12, 14, 16, 24, 30, 32};
using CategoryValues = std::array<int16_t, 6>;
#define NTV_TEXT_EXPRESSION_DEF_FIELDS(X)                                                                      \
  X(Int, uint16_t, textBlock, 0, "text block", 0) /* the text block holding the text */                        \
  X(Int, int16_t, rehearsalStyle, 0, "rehearsal-mark style", 2, "rehearsalMarkStyle") /* 0 none, 1-6 */        \
  X(Member, CategoryValues, categoryValues)                                                                     \
  X(Part, categoryValues[0], "category value 1", kDefCategoryValueOffsets[0], "categoryValues/0")              \
  X(Part, categoryValues[1], "category value 2", kDefCategoryValueOffsets[1], "categoryValues/1")              \
  X(Part, categoryValues[2], "category value 3", kDefCategoryValueOffsets[2], "categoryValues/2")              \
  X(Part, categoryValues[3], "category value 4", kDefCategoryValueOffsets[3], "categoryValues/3")              \
  X(Int, uint16_t, categoryWord, 0, "category word", 26) /* bits 0-13 category, 14-15 host flags */           \
  X(Bits, "category", 26, 0x3FFF, "category")                                                                  \
  X(Bits, "category word (host bits)", 26, 0xC000)                                                             \
  X(Part, categoryValues[4], "category value 5", kDefCategoryValueOffsets[4], "categoryValues/4")              \
  X(Part, categoryValues[5], "category value 6", kDefCategoryValueOffsets[5], "categoryValues/5")              \
  X(Tail, description, "description", kTextExpressionDefFields, "description")
struct TextExpressionDef {
  NTV_TEXT_EXPRESSION_DEF_FIELDS(NTV_MEMBER)
  NTV_RECORD_BYTES(kTextExpressionDefFields)

  int Category() const { return categoryWord & 0x3FFF; }
};
NTV_CODEC(TextExpressionDef);

// Expression category (item = category number): 98 bytes. Its number at
// offset 0 and the six values a definition takes over, at offsets 86 to 96:
// copied to definition offsets 14, 12, 16, 24, 32 and 30.
constexpr int kCategorySize = 98;
constexpr std::array<int, 6> kCategoryValueOffsets{86, 88, 90, 92, 94, 96};
constexpr std::array<int, 6> kCategoryValueDefOffsets{14, 12, 16, 24, 32, 30};
#define NTV_CATEGORY_FIELDS(X)                                                                                 \
  X(Int, int16_t, number, 0, "number", 0, "number")                                                            \
  X(Member, CategoryValues, values)                                                                            \
  X(Part, values[0], "value 1", kCategoryValueOffsets[0], "values/0")                                          \
  X(Part, values[1], "value 2", kCategoryValueOffsets[1], "values/1")                                          \
  X(Part, values[2], "value 3", kCategoryValueOffsets[2], "values/2")                                          \
  X(Part, values[3], "value 4", kCategoryValueOffsets[3], "values/3")                                          \
  X(Part, values[4], "value 5", kCategoryValueOffsets[4], "values/4")                                          \
  X(Part, values[5], "value 6", kCategoryValueOffsets[5], "values/5")
NTV_RECORD(Category, kCategorySize, NTV_CATEGORY_FIELDS);

// Expression assignment (item = measure, inci = its number in the measure):
// 24 bytes.
constexpr uint16_t kExpressionNotText = 0x2000;
#define NTV_EXPRESSION_FIELDS(X)                                                                               \
  X(Int, uint16_t, definition, 0, "definition", 0, "definition")                                               \
  X(Int, int16_t, positionLow, 0, "position (low part)", 2)                                                    \
  X(Int, int16_t, staff, 0, "staff", 8, "staff") /* instrument number */                                       \
  X(Int, uint16_t, flags, 0, "flags", 10) /* 0x2000 not a text expression */                                   \
  X(Int, uint16_t, staffList, 0, "staff list", 14, "staffList") /* 0 = none */                                 \
  X(Int, int16_t, positionHigh, 0, "position (high part)", 16)
struct Expression {
  NTV_EXPRESSION_FIELDS(NTV_MEMBER)
  NTV_RECORD_BYTES(24)

  // High part times 65536 plus low part, wrapped to 32 bits.
  int32_t Position() const {
    return static_cast<int32_t>(static_cast<uint32_t>(int64_t{positionHigh} * 65536 + positionLow));
  }
  void SetPosition(int32_t position) {
    positionLow = static_cast<int16_t>(position & 0xFFFF);
    positionHigh = static_cast<int16_t>((int64_t{position} - positionLow) / 65536);
  }
};
NTV_CODEC(Expression);

// Articulation definition (item = articulation number): 48 bytes. The
// symbols' fields in the order the score file lists them.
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
// A symbol of an articulation at `base`: main (0) or flipped (12).
#define NTV_ARTICULATION_SYMBOL(X, symbol, base)                                                               \
  X(Member, ArticulationSymbol, symbol)                                                                        \
  X(Part, symbol.character, #symbol " character", base + 0, #symbol "/character")                              \
  X(Part, symbol.font, #symbol " font", base + 2, #symbol "/font")                                             \
  X(Part, symbol.size, #symbol " size", base + 3, #symbol "/size")                                             \
  X(Part, symbol.effects, #symbol " effects", base + 1, #symbol "/effects")
#define NTV_ARTICULATION_DEF_FIELDS(X)                                                                         \
  NTV_ARTICULATION_SYMBOL(X, main, 0)                                                                          \
  X(Int, uint16_t, flags, 0, "flags", 10, "flags") /* articulation flags */                                   \
  NTV_ARTICULATION_SYMBOL(X, flipped, 12)                                                                      \
  X(Int, uint16_t, symbolFlags, 0, "symbol flags", 22, "symbolFlags")
NTV_RECORD(ArticulationDef, kArticulationDefSize, NTV_ARTICULATION_DEF_FIELDS);

}  // namespace simhost::rec

#endif  // NOTAVO_SIMHOST_EXPRESSION_RECORDS_H
