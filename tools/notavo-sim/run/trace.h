// What a subcommand shows of the host calls a module made (--trace) and of
// the records those calls changed (--changes). Both read only the simulated
// host's trace and record store, so they work for any module.
#ifndef NOTAVO_SIM_TRACE_H
#define NOTAVO_SIM_TRACE_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "changes.h"
#include "module_loader.h"
#include "simhost.h"

struct TraceOptions {
  bool text = false;              // --trace: one line per call in the report
  std::vector<std::string> only;  // --trace-only: callback names to keep
  std::string jsonPath;           // --trace-json: JSON lines, '-' for standard output
};
void AddTraceOptions(CLI::App* cmd, TraceOptions& options);
using CallbackSet = std::set<NotavoCallback>;
// The callbacks the filter keeps, the names given mapped to the host's
// callbacks; throws UsageError for a name that is none of them, suggesting
// the nearest.
CallbackSet TraceFilter(const TraceOptions& options);

// One call as a line: "NX_LoadEData(SOSS, ids 3/0/0/0, buffer 28 bytes; v 0x0F000200) -> 1, 28 bytes".
std::string FormatCall(const simhost::TraceEntry& e);
// The trace, entry points interleaved, as text (each line ending in "\n")
// or as JSON lines.
std::string FormatTrace(const std::vector<simhost::TraceEntry>& trace, const std::vector<EntryCall>& entries,
                        const CallbackSet& keep);
std::string FormatTraceJson(const std::vector<simhost::TraceEntry>& trace, const std::vector<EntryCall>& entries,
                            const CallbackSet& keep);

#endif  // NOTAVO_SIM_TRACE_H
