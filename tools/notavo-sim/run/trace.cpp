// --trace and --changes: the host calls a module made, and what became of
// the document's records.
#include "trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "commands.h"
#include "le.h"

using simhost::Ids;
using simhost::TraceEntry;

namespace {

// Every host callback with whether it answers anything and the names of the
// plain parameters before the version, read from the callback list itself.
struct CallbackShape {
  std::string name;
  // False for callbacks returning void; FormatCall then leaves out the arrow and FormatTraceJson
  // the "result" key.
  bool answers = true;
  std::vector<std::string> params;
};

std::vector<std::string> PlainParams(const std::string& declared) {
  // "(int16_t slot, uint16_t instList, uint32_t version)": the names of the
  // parameters that are not pointers, the version left out.
  std::vector<std::string> names;
  // Drops the enclosing parentheses, which the stringized parameter list always carries.
  std::string inner = declared.substr(1, declared.size() - 2);
  size_t start = 0;
  while (start <= inner.size()) {
    size_t comma = inner.find(',', start);
    std::string p = inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t end = p.find_last_not_of(' ');
    // The name is what follows the last space or star. In " uint16_t instList" the last space is
    // at 9 and the name ends at 17, so 8 characters from 10 are taken. With no separator, npos + 1
    // wraps to 0 and the whole piece is the name.
    size_t begin = p.find_last_of(" *", end == std::string::npos ? 0 : end);
    std::string name = end == std::string::npos ? "" : p.substr(begin + 1, end - begin);
    // Pointers have no plain value to show, and the version is printed separately from its own
    // trace field.
    if (p.find('*') == std::string::npos && name != "version" && !name.empty()) names.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

// Built once, on first use, by expanding the callback list with a macro that stringizes each name
// and parameter list. The entries stand in list order.
const std::vector<CallbackShape>& Shapes() {
  static const std::vector<CallbackShape> shapes = [] {
    std::vector<CallbackShape> out;
#define NTV_SIM_SHAPE(result, name, params, args) \
  out.push_back(CallbackShape{#name, !std::is_void_v<result>, PlainParams(#params)});
    NOTAVO_HOST_CALLBACKS(NTV_SIM_SHAPE)
#undef NTV_SIM_SHAPE
    return out;
  }();
  return shapes;
}

// Indexes without a check, so the values of NotavoCallback must run from 0 in the same order as
// NOTAVO_HOST_CALLBACKS.
const CallbackShape& ShapeOf(NotavoCallback callback) { return Shapes()[static_cast<size_t>(callback)]; }

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

std::string IdsText(const Ids& ids) {
  return std::to_string(ids.id1) + "/" + std::to_string(ids.id2) + "/" + std::to_string(ids.id3) + "/" +
         std::to_string(ids.spare);
}

// JSON escaping turns a line break inside the text into \n, which keeps each call on one line of
// the trace.
std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

nlohmann::ordered_json IdsJson(const Ids& ids) { return {ids.id1, ids.id2, ids.id3, ids.spare}; }

}  // namespace

// CLI11 stores into `options` during parsing, so the object must outlive the command's parse.
void AddTraceOptions(CLI::App* cmd, TraceOptions& options) {
  cmd->add_flag("--trace", options.text,
                "Show every host callback the module made, in order: its arguments, version and answer");
  const std::string example = CallbackName(NotavoCallback::NX_LoadEData);  // and without its "NX_"
  cmd->add_option("--trace-only", options.only,
                  "Show only these callbacks in the trace (" + example + " or " + example.substr(3) +
                      "; comma-separated or repeated)")
      ->delimiter(',')
      ->type_name("NAME");
  AddOutputOption(cmd, "--trace-json", options.jsonPath, "Write the trace as JSON lines, one call to a line");
}

// An empty set means no filter: the formatters keep every call when `keep` is empty. A repeated
// name is held once.
CallbackSet TraceFilter(const TraceOptions& options) {
  CallbackSet keep;
  std::vector<std::string> known;
  for (const CallbackShape& s : Shapes()) known.push_back(s.name);
  for (const std::string& given : options.only) {
    // The prefix may be left out: "LoadEData" is looked up as "NX_LoadEData".
    std::string name = given.rfind("NX_", 0) == 0 ? given : "NX_" + given;
    std::optional<NotavoCallback> callback = CallbackNamed(name);
    if (!callback) {
      std::string nearest = Nearest(name, known);
      throw UsageError("--trace-only " + given + ": the host has no such callback" +
                       (nearest.empty() ? std::string(" (see share/doc/NotavoPDK/writing-a-module.md of the SDK for the list)")
                                        : "; did you mean '" + nearest + "'?"));
    }
    keep.insert(*callback);
  }
  return keep;
}

// Record callbacks show tag, ids and sizes; the others show their plain arguments, with names
// taken from the callback list. The version closes the argument list in both.
std::string FormatCall(const TraceEntry& e) {
  std::string args;
  auto add = [&args](const std::string& a) { args += (args.empty() ? "" : ", ") + a; };
  std::string answer;
  if (IsRecordCallback(e.callback)) {
    add(RecordTagName(e.tag));
    add("ids " + IdsText(e.ids));
    if (e.callback == NotavoCallback::NX_LoadEData)
      add(e.nullData ? "size query" : "buffer " + Plural(e.size, "byte", "bytes"));
    else if (e.callback == NotavoCallback::NX_SaveEData || e.callback == NotavoCallback::NX_CreateEData)
      add(Plural(e.size, "byte", "bytes"));
    answer = std::to_string(e.result);
    // The size is shown only for a nonzero result; a zero answer prints as plain "0".
    if (e.callback == NotavoCallback::NX_LoadEData && e.result) answer += ", " + Plural(e.sizeAfter, "byte", "bytes");
    if ((e.callback == NotavoCallback::NX_NextEData || e.callback == NotavoCallback::NX_CreateEData) && e.result)
      answer += ", ids " + IdsText(e.idsAfter);
  } else {
    const CallbackShape& shape = ShapeOf(e.callback);
    // Names are used only when their number matches the recorded arguments; otherwise the values
    // are printed bare rather than under wrong names.
    bool named = shape.params.size() == e.args.size();
    for (size_t i = 0; i < e.args.size(); ++i)
      add((named ? shape.params[i] + " " : std::string()) + std::to_string(e.args[i]));
    if (!e.text.empty()) add("text " + Quoted(e.text));
    if (shape.answers) answer = std::to_string(e.result);
  }
  std::string line = CallbackName(e.callback) + std::string("(") + args + (args.empty() ? "" : "; ") + "version " +
                     Hex(e.version) + ")";
  if (!answer.empty()) line += " -> " + answer;
  return line;
}

// Interleaves by traceIndex: an entry point's line comes before the call with that index.
// `entries` must be in ascending traceIndex, since `next` only moves forward.
std::string FormatTrace(const std::vector<TraceEntry>& trace, const std::vector<EntryCall>& entries,
                        const CallbackSet& keep) {
  std::string out;
  size_t next = 0;
  auto entryLines = [&](size_t upTo) {
    for (; next < entries.size() && entries[next].traceIndex <= upTo; ++next)
      out += "  " + entries[next].call + (entries[next].answer.empty() ? "" : " -> " + entries[next].answer) + "\n";
  };
  for (size_t i = 0; i < trace.size(); ++i) {
    // Runs before the filter, so entry points appear even when their calls are filtered out.
    entryLines(i);
    if (!keep.empty() && !keep.count(trace[i].callback)) continue;
    std::string number = std::to_string(i + 1);
    // Right-aligns the number to end in column 8: "7" gets 7 spaces, "123456" gets 2, and longer
    // numbers keep 2 and push the line right.
    out += std::string(number.size() < 6 ? 8 - number.size() : 2, ' ') + number + "  " + FormatCall(trace[i]) + "\n";
  }
  // The largest size_t flushes the entry points that come after the last call, or all of them when
  // the trace is empty.
  entryLines(static_cast<size_t>(-1));
  return out;
}

std::string FormatTraceJson(const std::vector<TraceEntry>& trace, const std::vector<EntryCall>& entries,
                            const CallbackSet& keep) {
  std::string out;
  // Index of the entry point the current call belongs to, the last one with traceIndex not above
  // i. With entries at 0 and 5, calls 0 to 4 belong to the first and call 5 to the second. It
  // advances before the filter is applied, so skipped calls still count.
  size_t entry = 0;
  for (size_t i = 0; i < trace.size(); ++i) {
    while (entry + 1 < entries.size() && entries[entry + 1].traceIndex <= i) ++entry;
    const TraceEntry& e = trace[i];
    if (!keep.empty() && !keep.count(e.callback)) continue;
    nlohmann::ordered_json line;
    // Numbered over the whole trace, so a filter leaves gaps and the numbers agree with those of
    // FormatTrace.
    line["seq"] = i + 1;
    // Keeps the name before the parenthesis; without one, find gives npos and the whole text
    // stays.
    if (!entries.empty()) line["entryPoint"] = entries[entry].call.substr(0, entries[entry].call.find('('));
    line["callback"] = CallbackName(e.callback);
    if (IsRecordCallback(e.callback)) {
      line["tag"] = RecordTagName(e.tag);
      line["ids"] = IdsJson(e.ids);
      line["nullData"] = e.nullData;
      line["size"] = e.size;
      line["sizeAfter"] = e.sizeAfter;
      line["idsAfter"] = IdsJson(e.idsAfter);
    } else {
      line["args"] = e.args;
      if (!e.text.empty()) line["text"] = e.text;
    }
    line["version"] = Hex(e.version);
    if (ShapeOf(e.callback).answers) line["result"] = e.result;
    out += line.dump() + "\n";
  }
  return out;
}
