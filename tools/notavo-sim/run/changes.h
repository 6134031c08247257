// --changes: the records a command created, changed and deleted, each field
// named as the simulated host's field table names it (simhost/record_kinds.h),
// in the layout the module exchanged the record in. Reads only the host's
// record stores and trace, so it works for any module.
#ifndef NOTAVO_SIM_CHANGES_H
#define NOTAVO_SIM_CHANGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "simhost.h"

// A tag as its four characters, or as hex when they are not all printable.
std::string RecordTagName(uint32_t tag);

// The records a command created, changed and deleted, by kind, tag and
// identifiers: the fields that changed for the kinds the host knows, a byte
// range for the others.
struct RecordChange {
  std::string what;  // "created", "changed", "deleted"
  uint32_t tag = 0;
  simhost::Ids ids;
  std::string kind;                 // "staff system", or "" for an unknown kind
  std::vector<std::string> fields;  // "left margin 0 -> 216", "bytes 4-5: 00 00 -> 01 00"
};
// Each record in the layout the host keeps.
std::vector<RecordChange> CompareRecords(const simhost::RecordStore& before, const simhost::RecordStore& after);
// Each record of a kind the host exchanges in several layouts in the layout
// of the last call of the trace that wrote it (created or saved it).
std::vector<RecordChange> CompareRecords(const simhost::RecordStore& before, const simhost::RecordStore& after,
                                         const std::vector<simhost::TraceEntry>& trace);
std::string FormatChanges(const std::vector<RecordChange>& changes);

#endif  // NOTAVO_SIM_CHANGES_H
