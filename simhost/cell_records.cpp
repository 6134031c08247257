/*
 * Converts a MIDI expression to and from its 10-byte record, carrying the other bytes in raw so
 * re-encoding keeps them.
 */
#include "cell_records.h"

#include "le.h"

namespace simhost::rec {

Bytes Encode(const MidiExpression& m) {
  Bytes b = m.raw;
  b.resize(10, 0);
  le::Set32(b.data(), 0, static_cast<uint32_t>(m.position));
  return b;
}

MidiExpression DecodeMidiExpression(const Bytes& raw) {
  MidiExpression m;
  m.raw = raw;
  m.raw.resize(10, 0);
  m.position = le::Get32(m.raw.data(), 0);
  return m;
}

}  // namespace simhost::rec
