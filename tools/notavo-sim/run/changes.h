// --changes: the records a command created, changed and deleted, each field
// named as the simulated host's field table names it (simhost/record_kinds.h),
// in the layout the module exchanged the record in. Reads only the host's
// record stores and trace, so it works for any module.
#ifndef NOTAVO_SIM_CHANGES_H
#define NOTAVO_SIM_CHANGES_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "simhost.h"

// A tag as its four characters, or as hex when they are not all printable.
std::string RecordTagName(uint32_t tag);

// One field of a record that changed, or of one created or deleted: a
// field the host's table names ("left margin"), a range of bytes no field
// names ("bytes 4-5", values in hexadecimal text such as "00 01"), or the
// record's "size" in bytes. The value before is null for a created record,
// the one after null for a deleted one; both are null where the record is
// too short for the field.
struct FieldChange {
  std::string field;
  nlohmann::ordered_json before, after;  // a number, a text, or hexadecimal bytes
  // A flag word or a tag (a text kind): shown in hexadecimal, the width of
  // the field, as the headers give them ("0x1A08").
  bool hex = false;
  int width = 2;
  std::string text;  // as --changes prints it: "left margin 0 -> 216"
};

// A number of a field as its hexadecimal text, `width` bytes: "0x1A08".
std::string HexValue(const nlohmann::ordered_json& value, int width);

// The records a command created, changed and deleted, by kind, tag and
// identifiers: the fields that changed for the kinds the host knows, a byte
// range for the others.
struct RecordChange {
  std::string what;  // "created", "changed", "deleted"
  uint32_t tag = 0;
  simhost::Ids ids;
  std::string kind;                 // "staff system", or "" for an unknown kind
  std::vector<FieldChange> fields;
};
// Each record in the layout the host keeps.
std::vector<RecordChange> CompareRecords(const simhost::RecordStore& before, const simhost::RecordStore& after);
// Each record of a kind the host exchanges in several layouts in the layout
// of the last call of the trace that wrote it (created or saved it).
std::vector<RecordChange> CompareRecords(const simhost::RecordStore& before, const simhost::RecordStore& after,
                                         const std::vector<simhost::TraceEntry>& trace);
std::string FormatChanges(const std::vector<RecordChange>& changes);
// Each field of each record as one object, for run's JSON report: the
// change, the record's kind, tag and identifiers, the field, before and
// after (with beforeHex and afterHex for a flag word or a tag).
nlohmann::ordered_json ChangesJson(const std::vector<RecordChange>& changes);

#endif  // NOTAVO_SIM_CHANGES_H
