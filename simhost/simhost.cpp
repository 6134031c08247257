/*
 * Answers host callbacks from memory. Exported plain functions, generated from the shared callback
 * list, forward to the current host object, and its record callbacks work on the store of the
 * current document. A callback here first takes a trace entry, then tests its arguments and the
 * scripted failures, and only then touches records. Each tag has its own table sorted by packed
 * identifiers, so that exact lookup and the walk in order share one search. Hosts nest through a
 * plain pointer to the one before, so they must be destroyed in the reverse order of their
 * construction.
 */
#include "simhost.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "le.h"
#include "ntvplatform_sim.h"

namespace simhost {

namespace {
SimHost* g_current = nullptr;

// The callbacks as the host exports them: plain functions that act on the
// current simulated host.
namespace exports {
// The alias R is needed because a pointer type cannot be written directly as result(). With no
// host current, R() gives zero or null, which callers see as a failed call.
#define SIMHOST_EXPORT(result, name, params, args) \
  result NXAPI name params {                       \
    using R = result;                              \
    SimHost* host = SimHost::Current();            \
    if (!host) return R();                         \
    return host->name args;                        \
  }
NOTAVO_HOST_CALLBACKS(SIMHOST_EXPORT)
#undef SIMHOST_EXPORT
}  // namespace exports

struct ExportEntry {
  const char* name;
  void* address;
};
// Built from the same list as the functions, so a callback added there gets its name and address
// here without a second edit.
const ExportEntry kExports[] = {
#define SIMHOST_EXPORT_ENTRY(result, name, params, args) {#name, reinterpret_cast<void*>(&exports::name)},
    NOTAVO_HOST_CALLBACKS(SIMHOST_EXPORT_ENTRY)
#undef SIMHOST_EXPORT_ENTRY
};
}  // namespace

// A null block reads as all zeros, which lets RecordCall trace a call made without identifiers.
Ids ReadIds(const void* block) {
  Ids ids;
  if (!block) return ids;
  ids.id1 = le::GetU16(block, idblock::kId1);
  ids.id2 = le::GetU16(block, idblock::kId2);
  ids.id3 = le::GetU16(block, idblock::kId3);
  ids.spare = le::GetU16(block, idblock::kSpare);
  return ids;
}

// Has no null check of its own: the callbacks test ids before they come here.
void WriteIds(void* block, const Ids& ids) {
  le::Set16(block, idblock::kId1, ids.id1);
  le::Set16(block, idblock::kId2, ids.id2);
  le::Set16(block, idblock::kId3, ids.id3);
  le::Set16(block, idblock::kSpare, ids.spare);
}

// Unprintable bytes become '?', so the text always has four characters but cannot be turned back
// into a tag: 0x41420043 gives "AB?C".
std::string TagText(uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((tag >> shift) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

// ---------------------------------------------------------------------------
// Record store
// ---------------------------------------------------------------------------
uint64_t RecordStore::Pack(const Ids& ids) {
  // id1 takes the top bits, so plain integer order equals the member order of Ids: {1, 2, 0, 0}
  // packs to 0x0001000200000000 and sorts after {1, 1, 9, 9}.
  return (uint64_t(ids.id1) << 48) | (uint64_t(ids.id2) << 32) | (uint64_t(ids.id3) << 16) | uint64_t(ids.spare);
}

Ids RecordStore::Unpack(uint64_t key) {
  return Ids{static_cast<uint16_t>(key >> 48), static_cast<uint16_t>(key >> 32), static_cast<uint16_t>(key >> 16),
             static_cast<uint16_t>(key)};
}

// Even lookups through a const store write the hint, so threads that share a store need a lock
// around reads too.
size_t RecordStore::Locate(const Table& t, uint64_t key) {
  const size_t n = t.keys.size();
  size_t lo = 0, hi = n;
  // Inserts and erases do not adjust the hint. It is tested against the size and the key, and a
  // hint that fails leaves the whole table as the range, so it affects speed but not the result.
  if (t.hint < n && t.keys[t.hint] <= key) {
    // Gallop forward from the last place: a walk in order finds its next
    // record in a step or two.
    lo = t.hint;
    size_t step = 1;
    // Keeps keys[lo] <= key while the step doubles. From hint 4 to the key at 7: index 5 is below,
    // so lo is 5 and step 2; index 7 is not below, and the search runs over 5 to 7.
    while (lo + step < n && t.keys[lo + step] < key) {
      lo += step;
      step *= 2;
    }
    hi = std::min(n, lo + step + 1);
  }
  size_t at = static_cast<size_t>(std::lower_bound(t.keys.begin() + static_cast<std::ptrdiff_t>(lo),
                                                   t.keys.begin() + static_cast<std::ptrdiff_t>(hi), key) -
                                  t.keys.begin());
  // A search that ends past the last key keeps the old hint, since there is no record there to
  // start from.
  if (at < n) t.hint = at;
  return at;
}

const RecordStore::Table* RecordStore::FindTable(uint32_t tag) const {
  for (const Table& t : tables_)
    if (t.tag == tag) return &t;
  return nullptr;
}

// Replaces the bytes of an existing record or inserts a new one in order. An insert shifts the
// records behind it and may reallocate, so a pointer from Find for the same tag must not be kept
// across it.
void RecordStore::Put(uint32_t tag, const Ids& ids, Bytes bytes) {
  Table* t = FindTable(tag);
  if (!t) {
    tables_.push_back(Table{tag, {}, {}});
    t = &tables_.back();
  }
  uint64_t key = Pack(ids);
  size_t at = Locate(*t, key);
  if (at < t->keys.size() && t->keys[at] == key) {
    t->records[at] = std::move(bytes);
    return;
  }
  // keys and records are parallel arrays: both change at the same index, here and in Erase, or
  // lookups would return another record's bytes.
  t->keys.insert(t->keys.begin() + static_cast<std::ptrdiff_t>(at), key);
  t->records.insert(t->records.begin() + static_cast<std::ptrdiff_t>(at), std::move(bytes));
}

const Bytes* RecordStore::Find(uint32_t tag, const Ids& ids) const {
  const Table* t = FindTable(tag);
  if (!t) return nullptr;
  uint64_t key = Pack(ids);
  size_t at = Locate(*t, key);
  if (at == t->keys.size() || t->keys[at] != key) return nullptr;
  return &t->records[at];
}

Bytes* RecordStore::Find(uint32_t tag, const Ids& ids) {
  // The cast only takes off the const added here for the call; the store itself is not const.
  return const_cast<Bytes*>(static_cast<const RecordStore*>(this)->Find(tag, ids));
}

bool RecordStore::Erase(uint32_t tag, const Ids& ids) {
  Table* t = FindTable(tag);
  if (!t) return false;
  uint64_t key = Pack(ids);
  size_t at = Locate(*t, key);
  if (at == t->keys.size() || t->keys[at] != key) return false;
  t->keys.erase(t->keys.begin() + static_cast<std::ptrdiff_t>(at));
  t->records.erase(t->records.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

std::optional<Ids> RecordStore::Next(uint32_t tag, const Ids& after) const {
  const Table* t = FindTable(tag);
  if (!t) return std::nullopt;
  const uint64_t key = Pack(after);
  size_t at = Locate(*t, key);
  // When `after` is not stored, Locate already stands on the following record. A walk can
  // therefore go on from a record that has just been deleted.
  if (at < t->keys.size() && t->keys[at] == key) ++at;
  if (at >= t->keys.size()) return std::nullopt;
  // Moves the hint onto the record returned, which is where the next call of an ordered walk
  // begins.
  t->hint = at;
  return Unpack(t->keys[at]);
}

std::vector<Ids> RecordStore::AllOf(uint32_t tag) const {
  std::vector<Ids> out;
  if (const Table* t = FindTable(tag)) {
    out.reserve(t->keys.size());
    for (uint64_t key : t->keys) out.push_back(Unpack(key));
  }
  return out;
}

size_t RecordStore::Count(uint32_t tag) const {
  const Table* t = FindTable(tag);
  return t ? t->keys.size() : 0;
}

std::vector<uint32_t> RecordStore::Tags() const {
  std::vector<uint32_t> tags;
  // Erase leaves an emptied table in place, so a table alone does not mean that the tag has
  // records.
  for (const Table& t : tables_)
    if (!t.keys.empty()) tags.push_back(t.tag);
  std::sort(tags.begin(), tags.end());
  return tags;
}

size_t RecordStore::Size() const {
  size_t n = 0;
  for (const Table& t : tables_) n += t.keys.size();
  return n;
}

// ---------------------------------------------------------------------------
// The host
// ---------------------------------------------------------------------------
SimHost::SimHost(std::string moduleName, std::set<std::string> leaveOut)
    : moduleName_(std::move(moduleName)), leaveOut_(std::move(leaveOut)) {
  docs_.emplace_back();
  docs_.back().id = 1;
  previous_ = g_current;
  g_current = this;
  // With an empty name nothing is registered and module_ stays null, which the destructor checks.
  if (!moduleName_.empty())
    module_ = plat::sim::RegisterModule(moduleName_, [this](const char* name) { return Symbol(name); });
}

SimHost::~SimHost() {
  // The registered lookup captures this, so it has to be withdrawn before the object is gone.
  if (module_) plat::sim::UnregisterModule(module_);
  if (g_current == this) g_current = previous_;
}

SimHost* SimHost::Current() { return g_current; }

// A left-out callback answers null just like an unknown name, so a caller cannot tell the two
// apart.
void* SimHost::Symbol(const char* name) const {
  if (!name || leaveOut_.count(name)) return nullptr;
  for (const ExportEntry& e : kExports)
    if (std::strcmp(e.name, name) == 0) return e.address;
  return nullptr;
}

// Lists the whole export table, including names that a particular host leaves out.
std::vector<std::string> SimHost::CallbackNames() {
  std::vector<std::string> names;
  for (const ExportEntry& e : kExports) names.push_back(e.name);
  return names;
}

Document* SimHost::FindDoc(int16_t id) {
  for (Document& d : docs_)
    if (d.id == id) return &d;
  return nullptr;
}

Document& SimHost::OpenDocument(const std::string& path) {
  int16_t id = 1;
  // One past the highest open id, so gaps are not filled: with 1 and 3 open, the new document gets
  // 4. The current document does not change.
  for (const Document& d : docs_) id = std::max<int16_t>(id, static_cast<int16_t>(d.id + 1));
  // Appending to a deque leaves references to the other documents valid, so callers may hold on to
  // them.
  docs_.emplace_back();
  docs_.back().id = id;
  docs_.back().path = path;
  return docs_.back();
}

size_t SimHost::CountCalls(const std::string& callback) const {
  size_t n = 0;
  for (const TraceEntry& e : trace) n += (e.callback == callback);
  return n;
}

std::vector<TraceEntry> SimHost::CallsTo(const std::string& callback) const {
  std::vector<TraceEntry> out;
  for (const TraceEntry& e : trace)
    if (e.callback == callback) out.push_back(e);
  return out;
}

// With tracing off the callbacks fill in a scratch entry that nobody reads.
TraceEntry& SimHost::Untraced(const char*, uint32_t) {
  ++calls;
  return untraced_;
}

TraceEntry& SimHost::Record(const char* callback, std::initializer_list<int64_t> args, uint32_t version) {
  // Tested before the vector is built, so an untraced call allocates nothing. The call is not
  // counted here because both paths below do it.
  if (!tracing) return Untraced(callback, version);
  return Record(callback, std::vector<int64_t>(args), version);
}

// The reference points into the trace vector when tracing is on. Another recorded call or
// ClearTrace can invalidate it, so a callback must be done with its entry before either happens.
TraceEntry& SimHost::Record(const char* callback, std::vector<int64_t> args, uint32_t version) {
  if (!tracing) return Untraced(callback, version);
  ++calls;
  trace.emplace_back();
  TraceEntry& e = trace.back();
  e.callback = callback;
  e.args = std::move(args);
  e.version = version;
  return e;
}

// ---------------------------------------------------------------------------
// Record callbacks
// ---------------------------------------------------------------------------
TraceEntry& SimHost::RecordCall(const char* callback, std::initializer_list<int64_t> args, uint32_t tag,
                                const void* ids, const void* data, int32_t size, uint32_t version) {
  // The after values start equal to the passed ones, so a failed call reads as having changed
  // nothing. All of this must be set before Fails hands the entry to failWhen.
  TraceEntry& e = Record(callback, args, version);
  e.tag = tag;
  e.ids = e.idsAfter = ReadIds(ids);
  e.nullData = (data == nullptr);
  e.size = e.sizeAfter = size;
  return e;
}

bool SimHost::InLayoutOf(uint32_t tag, const Bytes& stored, uint32_t version, int32_t asked, Bytes& shown) const {
  shown.clear();
  const RecordLayouts* layouts = recordRules.LayoutsOf(tag);
  if (!layouts) return true;
  int32_t size = layouts->sizeFor(version);
  // Size 0 means that the version names no layout. A negative `asked` skips the comparison, since
  // a size query has no size to match.
  if (size == 0 || (asked >= 0 && asked != size)) return false;
  shown = layouts->toLayout(stored, version);
  return true;
}

bool SimHost::FromLayoutOf(uint32_t tag, const Bytes& stored, Bytes written, uint32_t version, Bytes& result) const {
  const RecordLayouts* layouts = recordRules.LayoutsOf(tag);
  // A kind with a single layout is stored as written, whatever its size.
  if (!layouts) {
    result = std::move(written);
    return true;
  }
  int32_t size = layouts->sizeFor(version);
  if (size == 0 || static_cast<int32_t>(written.size()) != size) return false;
  result = layouts->fromLayout(stored, written, version);
  return true;
}

namespace {
// Copies at most *size bytes of the record into data; *size becomes the
// number copied.
void CopyOut(const Bytes& record, void* data, int32_t* size) {
  // A 10-byte record gives 4 bytes for a size of 4, 10 for a size of 16, and none for a negative
  // size.
  int32_t n = std::max<int32_t>(0, std::min<int32_t>(*size, static_cast<int32_t>(record.size())));
  if (n > 0) std::memcpy(data, record.data(), static_cast<size_t>(n));
  *size = n;
}
}  // namespace

int16_t SimHost::NX_LoadEData(uint32_t tag, void* ids, void* data, int32_t* size, uint32_t version) {
  TraceEntry& e = RecordCall("NX_LoadEData", {tag}, tag, ids, data, size ? *size : 0, version);
  int16_t result = 0;
  if (ids && size && !Fails(e)) {
    const Bytes* rec = Doc().records.Find(tag, e.ids);
    Bytes shown;
    // A version without a layout, or a buffer of the wrong size for it, is answered as if the
    // record did not exist.
    if (rec && !InLayoutOf(tag, *rec, version, data ? *size : -1, shown)) rec = nullptr;
    if (rec && shown.size()) rec = &shown;
    if (rec) {
      if (!data) {
        // A 30-byte record with extra 2 and growth 3 answers 32, 35, 38 to successive queries. The
        // sum is made in 64 bits and clamped, so large settings cannot wrap. One counter serves
        // all tags.
        int64_t answer = static_cast<int64_t>(rec->size()) + sizeQueryExtra + int64_t{sizeQueryGrowth} * sizeQueries;
        *size = static_cast<int32_t>(std::clamp<int64_t>(answer, INT32_MIN, INT32_MAX));
        ++sizeQueries;
      } else {
        // Over-reporting changes the number alone: with 4 extra, a fully copied 10-byte record
        // reports 14 while 10 bytes are written.
        CopyOut(*rec, data, size);
        *size += overreportBytes;
      }
      result = 1;
    }
    e.sizeAfter = *size;
  }
  e.result = result;
  return result;
}

int16_t SimHost::NX_SaveEData(uint32_t tag, void* ids, const void* data, int32_t size, uint32_t version) {
  TraceEntry& e = RecordCall("NX_SaveEData", {tag, size}, tag, ids, data, size, version);
  int16_t result = 0;
  if (ids && data && size >= 0 && !refuseWrites.count(tag) && !Fails(e)) {
    // A save only replaces: without an existing record it fails, and NX_CreateEData has to be
    // used.
    if (Bytes* rec = Doc().records.Find(tag, e.ids)) {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      Bytes stored;
      if (FromLayoutOf(tag, *rec, Bytes(p, p + size), version, stored)) {
        *rec = std::move(stored);
        result = 1;
      }
    }
  }
  e.result = result;
  return result;
}

int16_t SimHost::NX_CreateEData(uint32_t tag, void* ids, const void* data, int32_t size, uint32_t version) {
  TraceEntry& e = RecordCall("NX_CreateEData", {tag, size}, tag, ids, data, size, version);
  int16_t result = 0;
  if (ids && data && size >= 0 && !refuseWrites.count(tag) && !Fails(e)) {
    RecordStore& store = Doc().records;
    Ids chosen = e.ids;
    // 0xFFFF in an identifier asks the host to choose it. id1 is settled first, then id2, then
    // id3, because each later scan compares with the identifiers already chosen.
    if (chosen.id1 == 0xFFFF) {
      // A new item number: one past the highest of the tag.
      uint16_t highest = 0;
      for (const Ids& i : store.AllOf(tag))
        if (i.id1 != 0xFFFF) highest = std::max(highest, i.id1);
      // Items 1, 2 and 7 give 8; a tag without records gives 1, as the scan starts from 0.
      chosen.id1 = static_cast<uint16_t>(highest + 1);
      if (chosen.id2 == 0xFFFF) chosen.id2 = 0;
    }
    // Incis 0, 1 and 3 give 4: a gap is not refilled, and the first inci is 0.
    if (chosen.id2 == 0xFFFF) {
      // A new inci: appended after the item's existing ones.
      uint16_t n = 0;
      for (const Ids& i : store.AllOf(tag))
        if (i.id1 == chosen.id1 && i.id3 == chosen.id3 && i.id2 != 0xFFFF) n = std::max<uint16_t>(n, i.id2 + 1);
      chosen.id2 = n;
    }
    if (chosen.id3 == 0xFFFF) {
      uint16_t n = 0;
      for (const Ids& i : store.AllOf(tag))
        if (i.id1 == chosen.id1 && i.id2 == chosen.id2 && i.id3 != 0xFFFF) n = std::max<uint16_t>(n, i.id3 + 1);
      chosen.id3 = n;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Bytes stored;
    // Creating never overwrites. The caller's block is written only after the layout has accepted
    // the bytes, so a failed create leaves the identifiers as passed.
    if (!store.Find(tag, chosen) && FromLayoutOf(tag, Bytes(), Bytes(p, p + size), version, stored)) {
      store.Put(tag, chosen, std::move(stored));
      WriteIds(ids, chosen);
      e.idsAfter = chosen;
      result = 1;
    }
  }
  e.result = result;
  return result;
}

int16_t SimHost::NX_DeleteEData(uint32_t tag, void* ids, uint32_t version) {
  TraceEntry& e = RecordCall("NX_DeleteEData", {tag}, tag, ids, nullptr, 0, version);
  // Erase stands last in the chain, so a refused or failing delete does not reach the store.
  int16_t result = (ids && !refuseWrites.count(tag) && !Fails(e) && Doc().records.Erase(tag, e.ids)) ? 1 : 0;
  // Runs only after a successful erase, so the rules work on a store that no longer holds the
  // record.
  if (result) recordRules.AfterDelete(Doc().records, tag, e.ids);
  e.result = result;
  return result;
}

int16_t SimHost::NX_NextEData(uint32_t tag, void* ids, void* data, int32_t* size, uint32_t version) {
  TraceEntry& e = RecordCall("NX_NextEData", {tag}, tag, ids, data, 0, version);
  int16_t result = 0;
  if (ids && !Fails(e)) {
    if (auto next = Doc().records.Next(tag, e.ids)) {
      // Moves the caller's block to the record found, so passing it back continues the walk. At
      // the end the result is 0 and the block stays as it was.
      WriteIds(ids, *next);
      e.idsAfter = *next;
      result = 1;
      // A caller that passes a buffer and a size gets the record too.
      if (data && size) {
        const Bytes* rec = Doc().records.Find(tag, *next);
        Bytes shown;
        // A layout mismatch empties only the data: the call still succeeds with the new
        // identifiers, so the walk is not cut short.
        if (!InLayoutOf(tag, *rec, version, *size, shown))
          *size = 0;
        else
          CopyOut(shown.size() ? shown : *rec, data, size);
      }
    }
  }
  e.result = result;
  return result;
}

// ---------------------------------------------------------------------------
// Fonts and layers
// ---------------------------------------------------------------------------
int16_t SimHost::NX_FontNameToNum(const char* name, uint32_t version) {
  TraceEntry& e = Record("NX_FontNameToNum", {}, version);
  e.text = name ? name : "";
  int16_t result = 0;
  if (name) {
    // The loop does not stop at a match, so of two fonts with the same name the higher number
    // wins. An unknown name gives 0, which can also be a real font number.
    for (const auto& [num, fontName] : fonts)
      if (fontName == name) result = num;
  }
  e.result = result;
  return result;
}

int16_t SimHost::NX_FontNumToName(int16_t font, char* name256, uint32_t version) {
  TraceEntry& e = Record("NX_FontNumToName", {font}, version);
  auto it = fonts.find(font);
  if (!name256) return 0;
  // Without a substitute name, an unknown number leaves the buffer untouched.
  if (it == fonts.end() && !unknownFont.name) return 0;
  const std::string& name = it != fonts.end() ? it->second : *unknownFont.name;
  const int16_t answer = it != fonts.end() ? int16_t{1} : unknownFont.result;
  if (unterminatedFontNames) {
    std::string filled = name.substr(0, kFontNameBuffer);
    filled.resize(kFontNameBuffer, '#');
    std::memcpy(name256, filled.data(), kFontNameBuffer);
    e.text = filled;
    e.result = answer;
    return answer;
  }
  // Keeps one byte for the terminator. A longer name is cut, and the trace holds the cut text that
  // the caller received.
  size_t n = std::min<size_t>(name.size(), kFontNameBuffer - 1);
  std::memcpy(name256, name.data(), n);
  name256[n] = 0;
  e.text = name.substr(0, n);
  e.result = answer;
  return answer;
}

}  // namespace simhost
