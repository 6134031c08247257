// The layout of every kind of record the simulated host knows, stated once
// (a kind held in a struct: in its field list, records.h and its siblings):
// its tag, its size, and each field's name, offset, width and sign (and,
// where the score file names the field, that name). The host's encoders and
// decoders (records.h, expression_records.h, cell_records.h, staves.h), the
// score sections and notavo-sim's --changes and trace all read their
// offsets from here; nothing else on the host side names one.
//
// The framework keeps its own offsets in its record classes: they are the
// module's side, written from the same description, and the tests hold the
// two against each other.
#ifndef NOTAVO_SIMHOST_RECORD_KINDS_H
#define NOTAVO_SIMHOST_RECORD_KINDS_H

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cell_records.h"
#include "expression_records.h"
#include "records.h"
#include "simhost.h"
#include "staves.h"

namespace simhost::rec {

// Every kind of record the host knows, each layout of a kind once, in the
// order of the field table (AllKinds); the layout a kind's tag names, when
// it has several, first. One entry a layout:
//   X(Codec, Type, FIELDS, "name", version, tags...)  held in the struct Type
//     with its field list FIELDS: the encoder Encode and decoder DecodeType
//   X(Struct, Type, FIELDS, "name", version, tags...)  the same, with a codec
//     of its own (the staff-list entry) or none (a layout kept only as bytes)
//   X(Text, -, -, "name", 0, tags...)  8-bit text of any length
//   X(Bytes, -, size, "name", 0, tags...)  bytes the host keeps as they are
// version: the record version of the layout, 0 for a kind's only one. The
// codecs, the field table and the tags KindOf accepts are all made from it.
#define NTV_RECORD_KINDS(X)                                                                                  \
  X(Codec, StaffSystem, NTV_STAFF_SYSTEM_FIELDS, "staff system", 0, kStaffSystemTag)                          \
  X(Codec, Page, NTV_PAGE_FIELDS, "page", 0, kPageTag)                                                        \
  X(Codec, Measure, NTV_MEASURE_FIELDS, "measure", 0, kMeasureTag)                                            \
  X(Codec, PageFormat, NTV_PAGE_FORMAT_FIELDS, "page format", 0, kPageFormatTag)                              \
  X(Codec, SystemStaff, NTV_SYSTEM_STAFF_FIELDS, "system staff", 0, kSystemStaffTag)                          \
  X(Codec, FreezeSystem, NTV_FREEZE_SYSTEM_FIELDS, "freeze system", 0, kFreezeSystemTag)                      \
  X(Codec, TextBlock, NTV_TEXT_BLOCK_FIELDS, "text block", 0, kTextBlockTag)                                  \
  X(Codec, Staff, NTV_STAFF_FIELDS, "staff", 0, kStaffTag)                                                    \
  X(Codec, TextExpressionDef, NTV_TEXT_EXPRESSION_DEF_FIELDS, "text expression definition", 0,               \
    kTextExpressionDefTag)                                                                                   \
  X(Codec, Category, NTV_CATEGORY_FIELDS, "expression category", 0, kCategoryTag)                             \
  X(Codec, Expression, NTV_EXPRESSION_FIELDS, "expression", 0, kExpressionTag)                                \
  X(Codec, MidiExpression, NTV_MIDI_EXPRESSION_FIELDS, "MIDI expression", 0, kMidiExpressionTag)              \
  X(Codec, ArticulationDef, NTV_ARTICULATION_DEF_FIELDS, "articulation definition", 0, kArticulationDefTag)   \
  X(Codec, OptionRecord, NTV_OPTION_RECORD_FIELDS, "option record", 0, kMultiMeasureRestOptionTag)            \
  X(Codec, MeasureNumberRegion, NTV_MEASURE_NUMBER_REGION_FIELDS, "measure-number region",                    \
    kRegionCurrentVersion, kMeasureNumberRegionTag)                                                          \
  X(Struct, EarlierRegion, NTV_EARLIER_REGION_FIELDS, "measure-number region (earlier layout)",               \
    kRegionEarlierVersion, kMeasureNumberRegionTag)                                                          \
  X(Text, -, -, "raw text", 0, kRawTextTag, kExpressionRawTextTag)                                            \
  X(Bytes, -, 24, "multimeasure-rest preferences", 0, kMultiMeasureRestTag)                                   \
  X(Struct, StaffListEntry, NTV_STAFF_LIST_ENTRY_FIELDS, "staff-list entry", 0, kStaffListTags[0],            \
    kStaffListTags[1], kStaffListTags[2], kStaffListTags[3])

// Every tag of the list, once for each layout.
#define NTV_KIND_TAGS(role, Type, fields, name, version, ...) __VA_ARGS__,
inline constexpr uint32_t kKindTags[] = {NTV_RECORD_KINDS(NTV_KIND_TAGS)};
#undef NTV_KIND_TAGS

// A tag the code names, held when it is compiled to be one of the list: a
// tag the list leaves out does not compile (the throw is no constant).
class KindTag {
 public:
  consteval KindTag(uint32_t tag) : tag_(tag) {
    if (std::find(std::begin(kKindTags), std::end(kKindTags), tag) == std::end(kKindTags))
      throw "the tag is no kind of NTV_RECORD_KINDS";
  }
  constexpr uint32_t tag() const { return tag_; }

 private:
  uint32_t tag_;
};

enum class FieldType : uint8_t {
  kInt,    // a whole number of 1, 2 or 4 bytes
  kText,   // 8-bit text ending in a zero byte, inside `width` bytes
  kTail,   // 8-bit text ending in a zero byte, from the offset to the end of the record
  kBytes,  // `width` bytes the host keeps as they are
};

struct FieldDef {
  const char* name;               // as --changes shows it: "left margin"
  int offset = 0;
  int width = 2;                  // bytes
  bool isSigned = false;
  const char* scoreName = nullptr;  // the score file's name for it, when it names it
  FieldType type = FieldType::kInt;
  uint32_t mask = 0;  // a part of a flag word: these bits, shown shifted down
  int bias = 0;       // the record holds value + bias
  bool shown = true;  // false: a word shown only through its parts
};

struct KindDef {
  uint32_t tag = 0;
  const char* name = "";  // "staff system"
  int size = 0;           // bytes; for a kind with a tail, the bytes before it
  uint32_t version = 0;   // the record version of this layout; 0: the kind's only one
  std::vector<FieldDef> fields;

  bool HasTail() const;
  const FieldDef* Field(const std::string& name) const;
};

// Every kind the host knows, each layout of a kind once: a table entry for
// each layout and tag of NTV_RECORD_KINDS, in its order.
const std::vector<KindDef>& AllKinds();
// The kind of a tag the code names, in the layout of a record version; the
// layout the host keeps, the first listed, for another version (0 for
// instance).
const KindDef& KindOf(KindTag tag, uint32_t version = 0);
// The same for a tag from outside (a stored record, a file); nullptr for a
// tag the host does not know.
const KindDef* FindKind(uint32_t tag, uint32_t version = 0);
// The layout the host keeps of the kind of a table entry.
const KindDef& KeptLayout(const KindDef& kind);

// A whole-number field as the record holds it, read unsigned or signed as
// the field says (a part of a flag word: its bits, shifted down); nothing
// when the record is too short for it.
std::optional<int64_t> ReadField(const Bytes& b, const FieldDef& f);
// Writes a whole-number field (a part of a flag word: its bits only) into a
// record at least as long as the field's end.
void WriteField(Bytes& b, const FieldDef& f, int64_t value);
// A text field: up to its zero byte, never past its width (a tail: the
// record's end).
std::string ReadText(const Bytes& b, const FieldDef& f);

// Which bytes of a record of the kind its fields cover; `scoreOnly`: only
// the fields the score file names.
std::vector<bool> Covered(const KindDef& k, size_t recordSize, bool scoreOnly);

}  // namespace simhost::rec

#endif  // NOTAVO_SIMHOST_RECORD_KINDS_H
