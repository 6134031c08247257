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

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simhost.h"

namespace simhost::rec {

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

// Every kind the host knows, each layout of a kind once.
const std::vector<KindDef>& AllKinds();
// The kind of a tag in the layout of a record version; the layout the host
// keeps, the first listed, for another version (0 for instance); nullptr
// for a tag the host does not know.
const KindDef* KindOf(uint32_t tag, uint32_t version = 0);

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
