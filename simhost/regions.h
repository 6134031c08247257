// What the region callbacks of the simulated host read from a document.
#ifndef NOTAVO_SIMHOST_REGIONS_H
#define NOTAVO_SIMHOST_REGIONS_H

#include <cstdint>
#include <vector>

#include "simhost.h"

namespace simhost {

// The instrument numbers of an instrument list, in slot order: list 0 is the
// document's staff order, another list a staff system's own staves.
std::vector<int16_t> StaffList(const Document& doc, uint16_t instList);
// The highest measure of the document; 0 when it has none.
int16_t LastMeasure(const Document& doc);
// The staff's slot in the document's staff order; 0 when it is not there.
int16_t GlobalSlot(const Document& doc, int16_t staff);

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_REGIONS_H
