// --trace and --changes: the host calls a module made, and what became of
// the document's records.
#include "trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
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
  bool answers = true;
  std::vector<std::string> params;
};

// The text must keep its outer brackets, since the first and last characters are cut off unseen.
std::vector<std::string> PlainParams(const std::string& declared) {
  // "(int16_t slot, uint16_t instList, uint32_t version)": the names of the
  // parameters that are not pointers, the version left out.
  std::vector<std::string> names;
  std::string inner = declared.substr(1, declared.size() - 2);
  size_t start = 0;
  while (start <= inner.size()) {
    size_t comma = inner.find(',', start);
    std::string p = inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t end = p.find_last_not_of(' ');
    // The name is what follows the last space or star: in " uint16_t instList" the space at 9 and
    // the end at 17 give the 8 characters from 10. For a single word, begin is npos, and the
    // unsigned arithmetic wraps so that the whole word is taken.
    size_t begin = p.find_last_of(" *", end == std::string::npos ? 0 : end);
    std::string name = end == std::string::npos ? "" : p.substr(begin + 1, end - begin);
    if (p.find('*') == std::string::npos && name != "version" && !name.empty()) names.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

// The list is built on the first call and then kept for the life of the program, so pointers into
// it stay valid.
const std::vector<CallbackShape>& Shapes() {
  static const std::vector<CallbackShape> shapes = [] {
    std::vector<CallbackShape> out;
// Stringizing `params` yields the bracketed text that PlainParams takes apart, and a void result
// type marks a callback that answers nothing.
#define NTV_SIM_SHAPE(result, name, params, args) \
  out.push_back(CallbackShape{#name, !std::is_void_v<result>, PlainParams(#params)});
    NOTAVO_HOST_CALLBACKS(NTV_SIM_SHAPE)
#undef NTV_SIM_SHAPE
    return out;
  }();
  return shapes;
}

// Null means that the callback list has no such name, which callers use both to reject input and
// to fall back to unnamed arguments.
const CallbackShape* ShapeOf(const std::string& name) {
  for (const CallbackShape& s : Shapes())
    if (s.name == name) return &s;
  return nullptr;
}

// These calls are described by their tag, ids and sizes, the others by their args and text. The
// text and JSON forms both branch on this, so a new record callback has to be added here.
bool IsRecordCall(const std::string& name) {
  return name == "NX_LoadEData" || name == "NX_SaveEData" || name == "NX_CreateEData" || name == "NX_DeleteEData" ||
         name == "NX_NextEData";
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

std::string IdsText(const Ids& ids) {
  return std::to_string(ids.id1) + "/" + std::to_string(ids.id2) + "/" + std::to_string(ids.id3) + "/" +
         std::to_string(ids.spare);
}

// A tag as its four characters, or as hex when they are not all printable.
std::string TagName(uint32_t tag) {
  std::string text;
  // The highest byte comes first, so 0x534F5353 reads "SOSS".
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((tag >> shift) & 0xFF);
    // One unprintable byte turns the whole tag into hex. Bytes from 0x80 up end here too, whether
    // char is signed or not.
    if (c < 0x20 || c > 0x7E) return Hex(tag);
    text += c;
  }
  return text;
}

// JSON escaping keeps a text with quotes or line breaks on a single output line.
std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

nlohmann::ordered_json IdsJson(const Ids& ids) { return {ids.id1, ids.id2, ids.id3, ids.spare}; }

}  // namespace

void AddTraceOptions(CLI::App* cmd, TraceOptions& options) {
  cmd->add_flag("--trace", options.text,
                "Show every host callback the module made, in order: its arguments, version and answer");
  cmd->add_option("--trace-only", options.only,
                  "Show only these callbacks in the trace (NX_LoadEData or LoadEData; comma-separated or repeated)")
      ->delimiter(',')
      ->type_name("NAME");
  AddOutputOption(cmd, "--trace-json", options.jsonPath, "Write the trace as JSON lines, one call to a line");
}

// An empty result means that no filter was asked for, and the formatters then keep every call.
std::set<std::string> TraceFilter(const TraceOptions& options) {
  std::set<std::string> keep;
  std::vector<std::string> known;
  for (const CallbackShape& s : Shapes()) known.push_back(s.name);
  for (const std::string& given : options.only) {
    // The prefix is optional: LoadEData and NX_LoadEData select the same callback.
    std::string name = given.rfind("NX_", 0) == 0 ? given : "NX_" + given;
    if (!ShapeOf(name)) {
      std::string nearest = Nearest(name, known);
      throw UsageError("--trace-only " + given + ": the host has no such callback" +
                       (nearest.empty() ? std::string(" (see docs/writing-a-module.md for the list)")
                                        : "; did you mean '" + nearest + "'?"));
    }
    keep.insert(name);
  }
  return keep;
}

std::string FormatCall(const TraceEntry& e) {
  std::string args;
  auto add = [&args](const std::string& a) { args += (args.empty() ? "" : ", ") + a; };
  std::string answer;
  if (IsRecordCall(e.callback)) {
    add(TagName(e.tag));
    add("ids " + IdsText(e.ids));
    if (e.callback == "NX_LoadEData")
      add(e.nullData ? "size query" : "buffer " + Plural(e.size, "byte", "bytes"));
    else if (e.callback == "NX_SaveEData" || e.callback == "NX_CreateEData")
      add(Plural(e.size, "byte", "bytes"));
    answer = std::to_string(e.result);
    // The size and the ids after the call are added only when the call answered something other
    // than 0.
    if (e.callback == "NX_LoadEData" && e.result) answer += ", " + Plural(e.sizeAfter, "byte", "bytes");
    if ((e.callback == "NX_NextEData" || e.callback == "NX_CreateEData") && e.result)
      answer += ", ids " + IdsText(e.idsAfter);
  } else {
    const CallbackShape* shape = ShapeOf(e.callback);
    // Parameter names are used only when their count matches the recorded arguments. Otherwise the
    // bare numbers are shown, so that none gets a wrong label.
    bool named = shape && shape->params.size() == e.args.size();
    for (size_t i = 0; i < e.args.size(); ++i)
      add((named ? shape->params[i] + " " : std::string()) + std::to_string(e.args[i]));
    if (!e.text.empty()) add("text " + Quoted(e.text));
    // A callback that returns void gets no arrow, while one that is not in the list still shows
    // its result.
    if (!shape || shape->answers) answer = std::to_string(e.result);
  }
  // The semicolon appears only after arguments; without any, the brackets hold just the version.
  std::string line = e.callback + "(" + args + (args.empty() ? "" : "; ") + "version " + Hex(e.version) + ")";
  if (!answer.empty()) line += " -> " + answer;
  return line;
}

// Weaves the module's entry calls into the host calls. The entries must be in rising order of
// traceIndex, the index of the first host call that follows them: an entry with 3 is printed just
// above the call numbered 4.
std::string FormatTrace(const std::vector<TraceEntry>& trace, const std::vector<EntryCall>& entries,
                        const std::set<std::string>& keep) {
  std::string out;
  size_t next = 0;
  // `next` lives outside the lambda and only moves forward, so an entry is printed once however
  // often this runs.
  auto entryLines = [&](size_t upTo) {
    for (; next < entries.size() && entries[next].traceIndex <= upTo; ++next)
      out += "  " + entries[next].call + (entries[next].answer.empty() ? "" : " -> " + entries[next].answer) + "\n";
  };
  for (size_t i = 0; i < trace.size(); ++i) {
    // This comes before the filter, so entry lines appear even when all their host calls are
    // filtered out.
    entryLines(i);
    if (!keep.empty() && !keep.count(trace[i].callback)) continue;
    std::string number = std::to_string(i + 1);
    // Numbers are right-aligned to 8 columns: "12" gets 6 spaces. From six digits on the padding
    // stays at 2, which also keeps the unsigned subtraction from wrapping.
    out += std::string(number.size() < 6 ? 8 - number.size() : 2, ' ') + number + "  " + FormatCall(trace[i]) + "\n";
  }
  // The largest index flushes the entries that came after the last host call.
  entryLines(static_cast<size_t>(-1));
  return out;
}

std::string FormatTraceJson(const std::vector<TraceEntry>& trace, const std::vector<EntryCall>& entries,
                            const std::set<std::string>& keep) {
  std::string out;
  size_t entry = 0;
  // Moves on to the last entry that started at or before this call. With start indexes 0, 3 and 3,
  // calls 0 to 2 belong to the first entry and call 3 to the third, since the second made none.
  // This has to happen before the filter skips a call.
  for (size_t i = 0; i < trace.size(); ++i) {
    while (entry + 1 < entries.size() && entries[entry + 1].traceIndex <= i) ++entry;
    const TraceEntry& e = trace[i];
    if (!keep.empty() && !keep.count(e.callback)) continue;
    nlohmann::ordered_json line;
    // The number is the position in the whole trace, counted from 1, so a filtered trace keeps the
    // numbers of the full one.
    line["seq"] = i + 1;
    // Only the name before the bracket is kept; a call text without a bracket is kept whole.
    if (!entries.empty()) line["entryPoint"] = entries[entry].call.substr(0, entries[entry].call.find('('));
    line["callback"] = e.callback;
    if (IsRecordCall(e.callback)) {
      line["tag"] = TagName(e.tag);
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
    const CallbackShape* shape = ShapeOf(e.callback);
    if (!shape || shape->answers) line["result"] = e.result;
    out += line.dump() + "\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Changes
// ---------------------------------------------------------------------------
namespace {

// A field of a record the host knows: its name, byte offset and width, and
// bits within it when it is a part of a flag word.
struct Field {
  const char* name;
  int offset;
  int width;  // 1, 2 or 4 bytes
  bool isSigned;
  uint32_t mask = 0;  // 0: the whole value
  int shift = 0;
};

struct Kind {
  uint32_t tag;
  const char* name;
  std::vector<Field> fields;
};

// Offsets count from the start of the record. The measure kind splits its flag words into parts
// that together fill all 16 bits, as 0x0007, 0x0800 and 0xF7F8 do. That matters because ByteRanges
// skips any byte a field covers, so a bit outside every mask would go unreported. The "other bits"
// parts have shift 0 and show their value unshifted.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {simhost::Tag("SOSS"), "staff system",
       {{"top margin", 0, 2, true},
        {"left margin", 2, 2, true},
        {"bottom margin", 6, 2, true},
        {"first measure", 8, 2, true},
        {"flags", 10, 2, false},
        {"stop measure", 12, 2, true},
        {"scale", 18, 2, true},
        {"scale (second)", 22, 2, true}}},
      {simhost::Tag("SOPS"), "page",
       {{"height", 0, 4, true},
        {"first system", 8, 2, true},
        {"flags", 10, 2, false},
        {"top margin", 12, 2, true},
        {"bottom margin", 16, 2, true},
        {"percent", 20, 2, true}}},
      {simhost::Tag("SOMS"), "measure",
       {{"positioning", 8, 2, false, 0x0007, 0},
        {"show full names", 8, 2, false, 0x0800, 11},
        {"auxiliary flags (other bits)", 8, 2, false, 0xF7F8, 0},
        {"right barline", 10, 2, false, 0x00F0, 4},
        {"has expressions", 10, 2, false, 0x4000, 14},
        {"measure flags (other bits)", 10, 2, false, 0xBF0F, 0},
        {"left barline", 16, 2, false, 0x00F0, 4},
        {"page break", 16, 2, false, 0x0800, 11},
        {"new flags (other bits)", 16, 2, false, 0xF70F, 0}}},
      {simhost::Tag("pfPF"), "page format",
       {{"other-systems left margin", 28, 2, true}, {"first-system left margin", 46, 2, true}}},
      {simhost::Tag("SOIu"), "system staff", {{"staff", 0, 2, true}, {"distance", 8, 4, true}}},
      {simhost::Tag("otFM"), "freeze system", {{"stop measure", 0, 2, true}, {"field at 2", 2, 2, false}}},
      {simhost::Tag("SOTX"), "text block",
       {{"raw text", 0, 2, true}, {"field at 8", 8, 2, false}, {"flags", 14, 2, false}, {"text kind", 24, 2, false}}},
      {simhost::Tag("SOIS"), "staff", {{"transposition", 20, 2, false}, {"full-name text block", 30, 2, false}}},
      {simhost::Tag("otDC"), "staff-list entry", {{"staff", 0, 2, true}}},
      {simhost::Tag("otdc"), "staff-list entry", {{"staff", 0, 2, true}}},
      {simhost::Tag("otIO"), "staff-list entry", {{"staff", 0, 2, true}}},
      {simhost::Tag("otio"), "staff-list entry", {{"staff", 0, 2, true}}},
      {simhost::Tag("SODT"), "text expression definition",
       {{"text block", 0, 2, false}, {"rehearsal-mark style", 2, 2, true}, {"category", 26, 2, false, 0x3FFF, 0}}},
      {simhost::Tag("SOCA"), "expression category", {{"number", 0, 2, true}}},
      {simhost::Tag("SODY"), "expression",
       {{"definition", 0, 2, false},
        {"position (low part)", 2, 2, true},
        {"staff", 8, 2, true},
        {"flags", 10, 2, false},
        {"staff list", 14, 2, false},
        {"position (high part)", 16, 2, true}}},
      {simhost::Tag("dtME"), "MIDI expression", {{"position", 0, 4, true}}},
      {simhost::Tag("SOAD"), "articulation definition",
       {{"main character", 0, 1, false}, {"flags", 10, 2, false}, {"flipped character", 12, 1, false},
        {"symbol flags", 22, 2, false}}},
  };
  return kinds;
}

// Null means a kind without named fields, which is then shown by its bytes.
const Kind* KindOf(uint32_t tag) {
  for (const Kind& k : Kinds())
    if (k.tag == tag) return &k;
  return nullptr;
}

// Records with these tags are shown as quoted text instead of fields or byte ranges.
bool IsText(uint32_t tag) { return tag == simhost::Tag("txbl") || tag == simhost::Tag("txxp"); }

// The value of a field, or nothing when the record is too short for it.
std::optional<int64_t> Read(const simhost::Bytes& b, const Field& f) {
  // No value is different from 0: when a record grows to take in a field, the change reads "(none)
  // -> 5".
  if (f.offset + f.width > static_cast<int>(b.size())) return std::nullopt;
  uint32_t raw = f.width == 1 ? le::Get8(b.data(), f.offset)
                 : f.width == 2 ? le::Get16(b.data(), f.offset)
                                : le::Get32(b.data(), f.offset);
  // A masked part is unsigned: 0x0050 with mask 0x00F0 and shift 4 gives 5.
  if (f.mask) return (raw & f.mask) >> f.shift;
  if (!f.isSigned) return raw;
  // The narrowing cast restores the sign: a two-byte 0xFFFE becomes -2.
  if (f.width == 1) return static_cast<int8_t>(raw);
  if (f.width == 2) return static_cast<int16_t>(raw);
  return static_cast<int32_t>(raw);
}

std::string HexBytes(const simhost::Bytes& b, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    char hex[4];
    // Positions past the end of the record print as "--", so both sides of a range have the same
    // length.
    if (i < b.size())
      std::snprintf(hex, sizeof hex, "%02X", b[i]);
    else
      std::snprintf(hex, sizeof hex, "--");
    out += (i > from ? " " : "") + std::string(hex);
  }
  return out;
}

// The byte ranges that differ, beyond the bytes the named fields cover; at
// most a few ranges, each shown old -> new.
std::vector<std::string> ByteRanges(const simhost::Bytes& a, const simhost::Bytes& b, const Kind* kind) {
  // Sized to the longer record, so that bytes only one side has are looked at too.
  std::vector<bool> covered(std::max(a.size(), b.size()), false);
  if (kind) {
    for (const Field& f : kind->fields)
        for (int i = f.offset; i < f.offset + f.width && i < static_cast<int>(covered.size()); ++i)
          covered[static_cast<size_t>(i)] = true;
  }
  std::vector<std::string> out;
  size_t n = covered.size(), i = 0;
  // A byte that exists on one side only counts as different.
  auto differs = [&](size_t k) { return k >= a.size() || k >= b.size() || a[k] != b[k]; };
  while (i < n) {
    if (covered[i] || !differs(i)) {
      ++i;
      continue;
    }
    // j ends one past the range, so i = 4 and j = 7 are written as "bytes 4-6". A covered byte
    // ends a range even if it differs, because its field reports it.
    size_t j = i;
    while (j < n && !covered[j] && differs(j)) ++j;
    // Eight ranges are listed; a ninth is replaced by a note and ends the search.
    if (out.size() == 8) {
      out.push_back("and more bytes");
      break;
    }
    std::string range = j - i == 1 ? "byte " + std::to_string(i) : "bytes " + std::to_string(i) + "-" + std::to_string(j - 1);
    out.push_back(range + ": " + HexBytes(a, i, j) + " -> " + HexBytes(b, i, j));
    i = j;
  }
  // The size is added outside that limit, so a change of length shows even when every added byte
  // belongs to a named field.
  if (a.size() != b.size())
    out.push_back("size " + std::to_string(a.size()) + " -> " + std::to_string(b.size()) + " bytes");
  return out;
}

std::string Describe(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : "(none)"; }

std::string TextOf(const simhost::Bytes& b) {
  // The text ends at the first zero byte or at the end of the record, so it needs no terminator.
  size_t n = 0;
  while (n < b.size() && b[n]) ++n;
  return Quoted(std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)));
}

}  // namespace

// Walks every tag and id found in either store, sorted and without duplicates, so that the output
// order does not depend on which store held a record. Records that are equal byte for byte are
// left out.
std::vector<RecordChange> CompareRecords(const simhost::RecordStore& before, const simhost::RecordStore& after) {
  std::vector<RecordChange> out;
  std::vector<uint32_t> tags = before.Tags();
  for (uint32_t t : after.Tags()) tags.push_back(t);
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  for (uint32_t tag : tags) {
    const Kind* kind = KindOf(tag);
    std::vector<Ids> ids = before.AllOf(tag);
    for (const Ids& i : after.AllOf(tag)) ids.push_back(i);
    // unique removes only neighbours that are equal, so the ids must be sorted first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const Ids& id : ids) {
      const simhost::Bytes* a = before.Find(tag, id);
      const simhost::Bytes* b = after.Find(tag, id);
      if (a && b && *a == *b) continue;
      RecordChange c;
      c.tag = tag;
      c.ids = id;
      c.kind = kind ? kind->name : IsText(tag) ? "raw text" : "";
      // The id came from one of the two stores, so at most one pointer is null. The branch for a
      // single record below relies on this.
      c.what = !a ? "created" : !b ? "deleted" : "changed";
      if (a && b) {
        if (kind) {
          for (const Field& f : kind->fields) {
            auto va = Read(*a, f), vb = Read(*b, f);
            // Two missing values compare equal, so a field beyond the end of both records is not
            // listed.
            if (va != vb) c.fields.push_back(std::string(f.name) + " " + Describe(va) + " -> " + Describe(vb));
          }
        }
        if (IsText(tag)) {
          c.fields.push_back("text " + TextOf(*a) + " -> " + TextOf(*b));
        } else {
          // The named fields come first, then the differing bytes that no field covers.
          for (std::string& r : ByteRanges(*a, *b, kind)) c.fields.push_back(r);
        }
      } else {
        const simhost::Bytes& only = a ? *a : *b;
        c.fields.push_back(Plural(static_cast<long long>(only.size()), "byte", "bytes"));
        if (IsText(tag)) {
          c.fields.push_back("text " + TextOf(only));
        } else if (kind) {
          // A kind the host knows: the value of each of its fields.
          for (const Field& f : kind->fields) c.fields.push_back(std::string(f.name) + " " + Describe(Read(only, f)));
        } else if (!only.empty()) {
          // A kind the host's tools do not know: its first bytes.
          size_t shown = std::min<size_t>(only.size(), 16);
          // At most 16 bytes are shown: a record of 40 bytes gives "bytes 0-15" and a closing "
          // ...".
          c.fields.push_back((shown == 1 ? "byte 0" : "bytes 0-" + std::to_string(shown - 1)) + ": " +
                             HexBytes(only, 0, shown) + (shown < only.size() ? " ..." : ""));
        }
      }
      out.push_back(c);
    }
  }
  return out;
}

// Writes one line per record, such as "changed staff system SOSS 3/0/0/0: left margin 0 -> 72"
// after an indent. An unknown kind is called "record".
std::string FormatChanges(const std::vector<RecordChange>& changes) {
  std::string out;
  for (const RecordChange& c : changes) {
    out += "  " + c.what + " " + (c.kind.empty() ? "record" : c.kind) + " " + TagName(c.tag) + " " +
           IdsText(c.ids) + ": ";
    for (size_t i = 0; i < c.fields.size(); ++i) out += (i ? ", " : "") + c.fields[i];
    out += "\n";
  }
  return out;
}
