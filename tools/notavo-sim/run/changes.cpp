/*
 * Works out what a command did to the host's records by setting the store from before it beside
 * the store from after it. Both CompareRecords overloads end in Compare, which walks the union of
 * tags and identifiers of the two stores in sorted order; a trace, when given, serves to pick the
 * layout a record is decoded in. Within a changed record the named fields come first, then
 * ByteRanges reports differences they leave uncovered. Every entry gets its finished wording
 * during the comparison, so FormatChanges just joins texts and ChangesJson copies them next to the
 * raw values.
 */
#include "changes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "record_kinds.h"
#include "record_rules.h"

using simhost::Bytes;
using simhost::Ids;
using simhost::rec::FieldDef;
using simhost::rec::FieldType;
using simhost::rec::KindDef;

namespace {

std::string IdsText(const Ids& ids) {
  return std::to_string(ids.id1) + "/" + std::to_string(ids.id2) + "/" + std::to_string(ids.id3) + "/" +
         std::to_string(ids.spare);
}

std::string Bytes_(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Covers the half-open range from..to. The range may run past the end of the record, where each
// missing byte prints as "--": a 3-byte record ending in 07, asked for 2 to 4, gives "07 --".
std::string HexBytes(const Bytes& b, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    char hex[4];
    if (i < b.size())
      std::snprintf(hex, sizeof hex, "%02X", b[i]);
    else
      std::snprintf(hex, sizeof hex, "--");
    out += (i > from ? " " : "") + std::string(hex);
  }
  return out;
}

bool IsNamed(const FieldDef& f) { return f.shown && f.type != FieldType::kBytes; }

// A flag word (or bits of one) or a tag: the headers give these in
// hexadecimal, and so does --changes.
bool IsHex(const FieldDef& f) {
  // The words match anywhere in the name, so naming an integer field with one of them also changes
  // its printed form and adds beforeHex and afterHex to its JSON.
  std::string name = f.name;
  return f.type == FieldType::kInt &&
         (name.find("flags") != std::string::npos || name.find("bits") != std::string::npos ||
          name.find("kind") != std::string::npos || name.find("tag") != std::string::npos);
}

// A field's value: a number, a text, or null when the record is too short
// for it.
nlohmann::ordered_json Value(const Bytes& b, const FieldDef& f) {
  if (f.type == FieldType::kInt) {
    std::optional<int64_t> v = simhost::rec::ReadField(b, f);
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
  }
  // A text starting at or past the end of the record is null, but one at offset 0 is read even
  // from an empty record.
  if (static_cast<size_t>(f.offset) >= b.size() && f.offset > 0) return nullptr;
  return simhost::rec::ReadText(b, f);
}

// A value as --changes shows it: a number (a flag word in hexadecimal), a
// text in quotes, or "(none)".
std::string Shown(const nlohmann::ordered_json& v, bool hex, int width) {
  if (v.is_null()) return "(none)";
  if (v.is_number()) return hex ? HexValue(v, width) : v.dump();
  // For a text, dump() supplies the quotes and escapes what is inside them.
  return v.dump();
}

// The text starts as the field's name. With a value on one side it gets that value alone, as in
// "left margin 216"; otherwise both, as in "left margin 0 -> 216".
FieldChange Named(const FieldDef& f, const nlohmann::ordered_json& before, const nlohmann::ordered_json& after) {
  FieldChange c{f.name, before, after, IsHex(f), f.width, f.name};
  if (before.is_null() && !after.is_null()) c.text += " " + Shown(after, c.hex, c.width);
  else if (after.is_null() && !before.is_null()) c.text += " " + Shown(before, c.hex, c.width);
  else c.text += " " + Shown(before, c.hex, c.width) + " -> " + Shown(after, c.hex, c.width);
  return c;
}

FieldChange Plain(std::string field, nlohmann::ordered_json before, nlohmann::ordered_json after, std::string text) {
  return FieldChange{std::move(field), std::move(before), std::move(after), false, 0, std::move(text)};
}

// The byte ranges that differ, beyond the bytes the named fields cover; at
// most a few ranges, each shown old -> new.
std::vector<FieldChange> ByteRanges(const Bytes& a, const Bytes& b, const KindDef* kind) {
  size_t n = std::max(a.size(), b.size());
  std::vector<bool> covered(n, false);
  if (kind) {
    // Byte-array fields are taken out of the covered set again, because IsNamed refuses them and
    // Compare gives them no entry of their own. Left covered, a change inside one would go
    // unreported.
    std::vector<bool> named = simhost::rec::Covered(*kind, n, false);
    for (const FieldDef& f : kind->fields) {
      if (f.type != FieldType::kBytes) continue;
      for (int i = f.offset; i < f.offset + f.width && i < static_cast<int>(n); ++i) named[static_cast<size_t>(i)] = false;
    }
    covered = named;
  }
  std::vector<FieldChange> out;
  size_t i = 0;
  // A position past the end of either record counts as different, so bytes gained or lost at the
  // end form a range too. The two length tests must come first, as they keep the indexing within
  // both records.
  auto differs = [&](size_t k) { return k >= a.size() || k >= b.size() || a[k] != b[k]; };
  while (i < n) {
    if (covered[i] || !differs(i)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && !covered[j] && differs(j)) ++j;
    // Checked before a range is added: eight ranges are listed, and a ninth becomes one closing
    // entry without values. The size entry below can still follow it.
    if (out.size() == 8) {
      out.push_back(Plain("more bytes", nullptr, nullptr, "and more bytes"));
      break;
    }
    // j is one past the last differing byte, so i = 4 and j = 6 give "bytes 4-5".
    std::string range = j - i == 1 ? "byte " + std::to_string(i) : "bytes " + std::to_string(i) + "-" + std::to_string(j - 1);
    out.push_back(Plain(range, HexBytes(a, i, j), HexBytes(b, i, j),
                        range + ": " + HexBytes(a, i, j) + " -> " + HexBytes(b, i, j)));
    i = j;
  }
  if (a.size() != b.size() && !(kind && kind->HasTail() && kind->size == 0))
    out.push_back(Plain("size", a.size(), b.size(),
                        "size " + std::to_string(a.size()) + " -> " + std::to_string(b.size()) + " bytes"));
  return out;
}

// The record version each record was last written with, by the trace.
using Versions = std::map<std::pair<uint32_t, Ids>, uint32_t>;

// Later entries overwrite earlier ones, so the last successful write wins; calls without a result
// are skipped. A create is keyed by idsAfter, the identifiers after the call, since Compare looks
// versions up by the identifiers found in the stores.
Versions WrittenVersions(const std::vector<simhost::TraceEntry>& trace) {
  Versions out;
  for (const simhost::TraceEntry& e : trace) {
    if (!e.result) continue;
    if (e.callback == NotavoCallback::NX_SaveEData) out[{e.tag, e.ids}] = e.version;
    if (e.callback == NotavoCallback::NX_CreateEData) out[{e.tag, e.idsAfter}] = e.version;
  }
  return out;
}

std::vector<RecordChange> Compare(const simhost::RecordStore& before, const simhost::RecordStore& after,
                                  const Versions& versions) {
  std::vector<RecordChange> out;
  std::vector<uint32_t> tags = before.Tags();
  for (uint32_t t : after.Tags()) tags.push_back(t);
  // std::unique drops adjacent duplicates only, so the sort has to come first. It also fixes the
  // order of the report; the identifiers below are treated the same way.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  for (uint32_t tag : tags) {
    std::vector<Ids> ids = before.AllOf(tag);
    for (const Ids& i : after.AllOf(tag)) ids.push_back(i);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const Ids& id : ids) {
      const Bytes* storedA = before.Find(tag, id);
      const Bytes* storedB = after.Find(tag, id);
      // Compares the bytes as stored, before any layout conversion.
      if (storedA && storedB && *storedA == *storedB) continue;
      // In the layout the module wrote it in, when the host has several.
      const KindDef* kind = simhost::rec::FindKind(tag);
      std::optional<Bytes> inA, inB;
      auto written = versions.find({tag, id});
      // Stays null when the trace has no write of this record, when the tag has no layouts, or
      // when LayoutOf finds none. The stored bytes are then read with the kind from FindKind.
      // Otherwise both sides are converted to the same layout, so one set of field offsets fits
      // both.
      const KindDef* layout = written != versions.end() && simhost::HasLayouts(tag)
                                  ? simhost::LayoutOf(tag, written->second)
                                  : nullptr;
      if (layout) {
        kind = layout;
        if (storedA) inA = simhost::ToLayout(*storedA, *layout);
        if (storedB) inB = simhost::ToLayout(*storedB, *layout);
      } else {
        if (storedA) inA = *storedA;
        if (storedB) inB = *storedB;
      }
      RecordChange c;
      c.tag = tag;
      c.ids = id;
      c.kind = kind ? kind->name : "";
      // The identifiers came from one of the two stores, so at least one side is present. The
      // branch for a single side below relies on this too.
      c.what = !inA ? "created" : !inB ? "deleted" : "changed";
      if (inA && inB) {
        if (kind)
          for (const FieldDef& f : kind->fields) {
            if (!IsNamed(f)) continue;
            nlohmann::ordered_json va = Value(*inA, f), vb = Value(*inB, f);
            if (va != vb) c.fields.push_back(Named(f, va, vb));
          }
        for (FieldChange& r : ByteRanges(*inA, *inB, kind)) c.fields.push_back(std::move(r));
      } else {
        // A record created (its values after) or deleted (its values before).
        const Bytes& only = inA ? *inA : *inB;
        // Places a value in the after slot for a created record and in the before slot for a
        // deleted one, with null opposite.
        auto side = [&](nlohmann::ordered_json v) {
          return inA ? std::pair{std::move(v), nlohmann::ordered_json()} : std::pair{nlohmann::ordered_json(), std::move(v)};
        };
        auto [sizeBefore, sizeAfter] = side(only.size());
        c.fields.push_back(Plain("size", sizeBefore, sizeAfter, Bytes_(only.size())));
        if (kind) {
          // A kind the host knows: the value of each of its fields.
          for (const FieldDef& f : kind->fields) {
            if (!IsNamed(f)) continue;
            auto [before, after] = side(Value(only, f));
            FieldChange one = Named(f, before, after);
            // A field the record is too short for has no value on either side.
            if (before.is_null() && after.is_null()) one.text = std::string(f.name) + " (none)";
            c.fields.push_back(std::move(one));
          }
        } else if (!only.empty()) {
          // A kind the host's tools do not know: its first bytes.
          size_t shown = std::min<size_t>(only.size(), 16);
          std::string range = shown == 1 ? "byte 0" : "bytes 0-" + std::to_string(shown - 1);
          auto [before, after] = side(HexBytes(only, 0, shown));
          c.fields.push_back(Plain(range, before, after,
                                   range + ": " + HexBytes(only, 0, shown) + (shown < only.size() ? " ..." : "")));
        }
      }
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string RecordTagName(uint32_t tag) {
  std::string text;
  // Goes from the highest byte down, so 0x41424344 reads "ABCD". A single byte outside 0x20 to
  // 0x7E discards the text and gives the whole tag in hexadecimal. Where char is signed, bytes
  // from 0x80 up are negative and fail the first test.
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((tag >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", tag);
      return hex;
    }
    text += c;
  }
  return text;
}

std::vector<RecordChange> CompareRecords(const simhost::RecordStore& before, const simhost::RecordStore& after) {
  // With no versions the lookup in Compare finds nothing, so each record keeps its stored layout.
  return Compare(before, after, {});
}

std::vector<RecordChange> CompareRecords(const simhost::RecordStore& before, const simhost::RecordStore& after,
                                         const std::vector<simhost::TraceEntry>& trace) {
  return Compare(before, after, WrittenVersions(trace));
}

std::string HexValue(const nlohmann::ordered_json& value, int width) {
  if (!value.is_number_integer()) return value.dump();
  // Two digits per byte. The clamp holds the mask's shift to 32 bits at most, well inside its
  // 64-bit type. The mask cuts off the sign extension of negative values: -1 with width 2 prints
  // as 0xFFFF, not as sixteen digits.
  int digits = std::clamp(width, 1, 4) * 2;
  char text[24];
  unsigned long long mask = (1ull << (4 * digits)) - 1;
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value.get<int64_t>()) & mask);
  return text;
}

std::string FormatChanges(const std::vector<RecordChange>& changes) {
  std::string out;
  for (const RecordChange& c : changes) {
    out += "  " + c.what + " " + (c.kind.empty() ? "record" : c.kind) + " " + RecordTagName(c.tag) + " " +
           IdsText(c.ids) + ": ";
    for (size_t i = 0; i < c.fields.size(); ++i) out += (i ? ", " : "") + c.fields[i].text;
    out += "\n";
  }
  return out;
}

// The list is flat: a record's change, kind, tag and identifiers are repeated in the object of
// each of its fields, and a record without field entries adds nothing.
nlohmann::ordered_json ChangesJson(const std::vector<RecordChange>& changes) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const RecordChange& c : changes) {
    char tagHex[16];
    std::snprintf(tagHex, sizeof tagHex, "0x%08X", c.tag);
    for (const FieldChange& f : c.fields) {
      // An unknown kind becomes null instead of an empty string. The identifiers are four plain
      // numbers, so their braces build a JSON array.
      nlohmann::ordered_json j{{"change", c.what},
                               {"kind", c.kind.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(c.kind)},
                               {"tag", RecordTagName(c.tag)},
                               {"tagHex", tagHex},
                               {"ids", {c.ids.id1, c.ids.id2, c.ids.id3, c.ids.spare}},
                               {"field", f.field},
                               {"before", f.before},
                               {"after", f.after}};
      // Both keys are present for every such field, with null on a side that has no number, as in
      // a created or deleted record.
      if (f.hex) {
        j["beforeHex"] = f.before.is_number() ? nlohmann::ordered_json(HexValue(f.before, f.width)) : nullptr;
        j["afterHex"] = f.after.is_number() ? nlohmann::ordered_json(HexValue(f.after, f.width)) : nullptr;
      }
      j["text"] = f.text;
      list.push_back(std::move(j));
    }
  }
  return list;
}
