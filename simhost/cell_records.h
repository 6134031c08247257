// The host's encodings of the records it attaches to a cell (a staff in a
// measure), written from the host's description of each record. Cell records
// are named by the staff's instrument number (first identifier), the measure
// (second) and the inci, the running number from 0 of the cell's records of
// that kind (third).
#ifndef NOTAVO_SIMHOST_CELL_RECORDS_H
#define NOTAVO_SIMHOST_CELL_RECORDS_H

#include <cstdint>

#include "records.h"
#include "simhost.h"

namespace simhost::rec {

constexpr uint32_t kMidiExpressionTag = Tag("dtME");

// MIDI expression: 10 bytes; bytes 4 to 9 are the host's own.
#define NTV_MIDI_EXPRESSION_FIELDS(X) \
  X(Int, int32_t, position, 0, "position", 0, "position") /* inside the measure, in host units */
NTV_RECORD(MidiExpression, 10, NTV_MIDI_EXPRESSION_FIELDS);

// The identifiers of a cell record.
inline Ids CellIds(int16_t staff, int16_t measure, uint16_t inci) {
  return Ids{static_cast<uint16_t>(staff), static_cast<uint16_t>(measure), inci};
}

}  // namespace simhost::rec

#endif  // NOTAVO_SIMHOST_CELL_RECORDS_H
