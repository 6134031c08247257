/*
 * Builds the simulated host as a stack of instances and answers its record and font callbacks. A
 * module reaches an exported function through Symbol; that function forwards to the member of the
 * same name on the current host, which logs the call with Record or RecordCall, works on the
 * current document's record store and passes its result through Answer into the trace. Load, save,
 * create and walk convert between stored bytes and the layout named by the version. The fault
 * settings, such as failWhen and refuseWrites, are consulted inside the callbacks, so a refused
 * call still appears in the counts.
 */
#include "simhost.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

#include "le.h"
#include "record_kinds.h"
#include "ntvplatform_sim.h"

namespace simhost {

namespace {
// Top of a chain of hosts linked through previous_; null when none exists, and the exports then
// answer a zero value.
SimHost* g_current = nullptr;

// The callbacks as the host exports them: plain functions that act on the
// current simulated host.
namespace exports {
// The host's own allocation failures stay in the host: an exception never
// crosses into the module's frames.
#define SIMHOST_EXPORT(result, name, params, args)       \
  result NXAPI name params {                             \
    using R = result;                                    \
    SimHost* host = SimHost::Current();                  \
    if (!host) return R();                               \
    try {                                                \
      return host->name args;                            \
    } catch (const std::bad_alloc&) {                    \
      host->OutOfMemory(NotavoCallback::name);           \
      return R();                                        \
    }                                                    \
  }
NOTAVO_HOST_CALLBACKS(SIMHOST_EXPORT)
#undef SIMHOST_EXPORT
}  // namespace exports

// The exported addresses, in the order of NotavoCallback.
void* const kExports[] = {
#define SIMHOST_EXPORT_ENTRY(result, name, params, args) reinterpret_cast<void*>(&exports::name),
    NOTAVO_HOST_CALLBACKS(SIMHOST_EXPORT_ENTRY)
#undef SIMHOST_EXPORT_ENTRY
};
// Symbol indexes kExports by the numeric value of NotavoCallback, so the table must have one entry
// per callback in the same order. This checks the count only; the order comes from generating the
// entries with NOTAVO_HOST_CALLBACKS.
static_assert(sizeof kExports / sizeof kExports[0] == kNotavoCallbackCount, "one address per callback");
}  // namespace

// ---------------------------------------------------------------------------
// The host
// ---------------------------------------------------------------------------
SimHost::SimHost(std::string moduleName, std::set<NotavoCallback> leaveOut)
    : moduleName_(std::move(moduleName)), leaveOut_(std::move(leaveOut)) {
  // The first document must exist under id 1 before any callback runs, because currentDoc_ starts
  // at 1 and Doc() dereferences the lookup without a check.
  docs_.emplace_back();
  docs_.back().id = 1;
  previous_ = g_current;
  g_current = this;
  // The registered lookup captures this, so it must not outlive the host; the destructor
  // unregisters it first. With an empty name module_ stays null and there is nothing to
  // unregister.
  if (!moduleName_.empty())
    module_ = plat::sim::RegisterModule(moduleName_, [this](const char* name) { return Symbol(name); });
}

SimHost::~SimHost() {
  if (module_) plat::sim::UnregisterModule(module_);
  // The earlier host becomes current again only if this one still is. previous_ is a plain pointer
  // and is not owned.
  if (g_current == this) g_current = previous_;
}

SimHost* SimHost::Current() { return g_current; }

void (*SimHost::onOutOfMemory)(NotavoCallback callback) = nullptr;

void SimHost::OutOfMemory(NotavoCallback callback) {
  // Keeps the first failing callback, while the hook below is told of each failure.
  if (!outOfMemoryIn) outOfMemoryIn = callback;
  if (onOutOfMemory) onOutOfMemory(callback);
}

void* SimHost::Symbol(const char* name) const {
  if (!name) return nullptr;
  std::optional<NotavoCallback> callback = CallbackNamed(name);
  // A callback left out looks to the module just like a name the host does not know: both give
  // null.
  if (!callback || leaveOut_.count(*callback)) return nullptr;
  return kExports[static_cast<size_t>(*callback)];
}

std::vector<std::string> SimHost::CallbackNames() {
  std::vector<std::string> names;
  for (const char* name : kNotavoCallbackNames) names.push_back(name);
  return names;
}

// Null for an id that is not open. Doc() relies on this finding the current document, so
// currentDoc_ must name an open one.
Document* SimHost::FindDoc(int16_t id) {
  for (Document& d : docs_)
    if (d.id == id) return &d;
  return nullptr;
}

Document& SimHost::OpenDocument(const std::string& path) {
  int16_t id = 1;
  // One past the highest open id, so gaps are not filled: with 1 and 3 open the new document gets
  // 4. The current document does not change.
  for (const Document& d : docs_) id = std::max<int16_t>(id, static_cast<int16_t>(d.id + 1));
  docs_.emplace_back();
  docs_.back().id = id;
  docs_.back().path = path;
  return docs_.back();
}

// Counts trace entries, so calls made with tracing off, outside traceOnly or before ClearTrace are
// missing here; callCounts still has them.
size_t SimHost::CountCalls(NotavoCallback callback) const {
  size_t n = 0;
  for (const TraceEntry& e : trace) n += (e.callback == callback);
  return n;
}

std::vector<TraceEntry> SimHost::CallsTo(NotavoCallback callback) const {
  std::vector<TraceEntry> out;
  for (const TraceEntry& e : trace)
    if (e.callback == callback) out.push_back(e);
  return out;
}

// Counting and onCall come before the tracing test, so they cover untraced calls too. The
// reference returned may point into the trace vector, where a later entry can move it, so a
// callback must finish with its entry before another call is recorded.
TraceEntry& SimHost::Record(NotavoCallback callback, std::initializer_list<int64_t> args, uint32_t version) {
  ++calls;
  ++callCounts[static_cast<size_t>(callback)];
  if (onCall) onCall(callback, version);
  // A call not traced fills in a scratch entry that nobody reads.
  if (!tracing || (traceOnly && !traceOnly->count(callback))) return untraced_;
  TraceEntry& e = trace.emplace_back();
  e.callback = callback;
  e.args = args;
  e.version = version;
  return e;
}

// ---------------------------------------------------------------------------
// Record callbacks
// ---------------------------------------------------------------------------
TraceEntry& SimHost::RecordCall(NotavoCallback callback, std::initializer_list<int64_t> args, uint32_t tag,
                                const void* ids, const void* data, int32_t size, uint32_t version) {
  TraceEntry& e = Record(callback, args, version);
  e.tag = tag;
  // Identifiers are read once at entry. The callbacks then work from e.ids, which is filled even
  // for the scratch entry, and write to the caller's identifiers only on success.
  e.ids = e.idsAfter = ReadIds(ids);
  e.nullData = (data == nullptr);
  e.size = e.sizeAfter = size;
  return e;
}

bool SimHost::InLayoutOf(uint32_t tag, const Bytes& stored, uint32_t version, int32_t asked, Bytes& shown) const {
  shown.clear();
  if (!HasLayouts(tag)) return true;
  const rec::KindDef* layout = LayoutOf(tag, version);
  // A negative asked marks a size query, which has no buffer size to compare; otherwise the size
  // must equal the layout's exactly.
  if (!layout || (asked >= 0 && asked != layout->size)) return false;
  shown = ToLayout(stored, *layout);
  return true;
}

bool SimHost::FromLayoutOf(uint32_t tag, const Bytes& stored, Bytes written, uint32_t version, Bytes& result) const {
  if (!HasLayouts(tag)) {
    result = std::move(written);
    return true;
  }
  const rec::KindDef* layout = LayoutOf(tag, version);
  // On a mismatch result is left unwritten, and the callers then store nothing.
  if (!layout || static_cast<int32_t>(written.size()) != layout->size) return false;
  result = FromLayout(stored, written, *layout);
  return true;
}

namespace {
// Copies at most *size bytes of the record into data; *size becomes the
// number copied.
void CopyOut(const Bytes& record, void* data, int32_t* size) {
  // Takes the smaller of the buffer and the record, never below 0: a 10-byte buffer and a 6-byte
  // record copy 6, and a negative size copies nothing. Buffer bytes past the copied ones keep
  // their contents.
  int32_t n = std::max<int32_t>(0, std::min<int32_t>(*size, static_cast<int32_t>(record.size())));
  if (n > 0) std::memcpy(data, record.data(), static_cast<size_t>(n));
  *size = n;
}
}  // namespace

int16_t SimHost::NX_LoadEData(uint32_t tag, void* ids, void* data, int32_t* size, uint32_t version) {
  TraceEntry& e = RecordCall(NotavoCallback::NX_LoadEData, {tag}, tag, ids, data, size ? *size : 0, version);
  int16_t result = 0;
  if (ids && size && !Fails(e)) {
    const Bytes* rec = std::as_const(Doc().records).Find(tag, e.ids);
    Bytes shown;
    // A layout mismatch is treated as a missing record: the answer is 0 and *size keeps the
    // caller's value.
    if (rec && !InLayoutOf(tag, *rec, version, data ? *size : -1, shown)) rec = nullptr;
    if (rec && shown.size()) rec = &shown;
    if (rec) {
      if (!data) {
        // For a 10-byte record with sizeQueryExtra 4 and sizeQueryGrowth 2, successive queries
        // answer 14, 16 and 18. The sum is made in 64 bits and clamped so that extreme settings
        // cannot overflow the 32-bit size.
        int64_t answer = static_cast<int64_t>(rec->size()) + sizeQueryExtra + int64_t{sizeQueryGrowth} * sizeQueries;
        *size = static_cast<int32_t>(std::clamp<int64_t>(answer, INT32_MIN, INT32_MAX));
        ++sizeQueries;
      } else {
        // The copy stays within the caller's size; overreportBytes is added only to the number
        // reported afterwards.
        CopyOut(*rec, data, size);
        *size += overreportBytes;
      }
      result = 1;
    }
    e.sizeAfter = *size;
  }
  return Answer(e, result);
}

int16_t SimHost::NX_SaveEData(uint32_t tag, void* ids, const void* data, int32_t size, uint32_t version) {
  TraceEntry& e = RecordCall(NotavoCallback::NX_SaveEData, {tag, size}, tag, ids, data, size, version);
  int16_t result = 0;
  if (ids && data && size >= 0 && !refuseWrites.count(tag) && !Fails(e)) {
    // Save replaces an existing record only; for unknown identifiers it answers 0 and creates
    // nothing.
    if (const Bytes* rec = std::as_const(Doc().records).Find(tag, e.ids)) {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      Bytes stored;
      if (FromLayoutOf(tag, *rec, Bytes(p, p + size), version, stored)) {
        Doc().records.Put(tag, e.ids, std::move(stored));
        result = 1;
      }
    }
  }
  return Answer(e, result);
}

int16_t SimHost::NX_CreateEData(uint32_t tag, void* ids, const void* data, int32_t size, uint32_t version) {
  TraceEntry& e = RecordCall(NotavoCallback::NX_CreateEData, {tag, size}, tag, ids, data, size, version);
  int16_t result = 0;
  if (ids && data && size >= 0 && !refuseWrites.count(tag) && !Fails(e)) {
    RecordStore& store = Doc().records;
    // A new number where the caller asks for one (0xFFFF): one past the
    // highest of the tag's records that share the identifiers before it, an
    // item from 1 and an inci after the item's existing ones.
    auto next = [&](uint16_t Ids::*part, auto shares) {
      // Existing incis 0, 1 and 2 give 3, and no matching record gives 0. Records holding 0xFFFF
      // in this part are skipped, since adding one would wrap to 0.
      uint16_t n = 0;
      for (const Ids& i : store.AllOf(tag))
        if (shares(i) && i.*part != 0xFFFF) n = std::max<uint16_t>(n, static_cast<uint16_t>(i.*part + 1));
      return n;
    };
    Ids chosen = e.ids;
    // The item is settled first because the inci searches below compare against chosen.id1. Items
    // 1 and 4 give 5, and a tag without records gives 1. A new item has no incis yet, so a
    // requested id2 becomes 0 directly.
    if (chosen.id1 == 0xFFFF) {
      chosen.id1 = std::max<uint16_t>(1, next(&Ids::id1, [](const Ids&) { return true; }));
      if (chosen.id2 == 0xFFFF) chosen.id2 = 0;
    }
    if (chosen.id2 == 0xFFFF)
      chosen.id2 = next(&Ids::id2, [&](const Ids& i) { return i.id1 == chosen.id1 && i.id3 == chosen.id3; });
    if (chosen.id3 == 0xFFFF)
      chosen.id3 = next(&Ids::id3, [&](const Ids& i) { return i.id1 == chosen.id1 && i.id2 == chosen.id2; });
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Bytes stored;
    // Identifiers already in use make the create fail instead of overwriting. The caller's
    // identifiers are updated only after the record is stored.
    if (!store.Find(tag, chosen) && FromLayoutOf(tag, Bytes(), Bytes(p, p + size), version, stored)) {
      store.Put(tag, chosen, std::move(stored));
      WriteIds(ids, chosen);
      e.idsAfter = chosen;
      result = 1;
    }
  }
  return Answer(e, result);
}

int16_t SimHost::NX_DeleteEData(uint32_t tag, void* ids, uint32_t version) {
  TraceEntry& e = RecordCall(NotavoCallback::NX_DeleteEData, {tag}, tag, ids, nullptr, 0, version);
  // Erase stands last in the chain, so a refused or failed call removes nothing, and the
  // renumbering rules run only after a real removal.
  int16_t result = (ids && !refuseWrites.count(tag) && !Fails(e) && Doc().records.Erase(tag, e.ids)) ? 1 : 0;
  if (result) recordRules.AfterDelete(Doc().records, tag, e.ids);
  return Answer(e, result);
}

int16_t SimHost::NX_NextEData(uint32_t tag, void* ids, void* data, int32_t* size, uint32_t version) {
  TraceEntry& e = RecordCall(NotavoCallback::NX_NextEData, {tag}, tag, ids, data, 0, version);
  int16_t result = 0;
  if (ids && !Fails(e)) {
    // At the end of the walk the answer is 0 and the caller's identifiers stay as passed.
    if (auto next = Doc().records.Next(tag, e.ids)) {
      WriteIds(ids, *next);
      e.idsAfter = *next;
      result = 1;
      // A caller that passes a buffer and a size gets the record too.
      if (data && size) {
        const Bytes* rec = std::as_const(Doc().records).Find(tag, *next);
        Bytes shown;
        // A layout mismatch does not stop the walk: the identifiers have advanced and the answer
        // is still 1, with *size 0 to say no data was copied.
        if (!InLayoutOf(tag, *rec, version, *size, shown))
          *size = 0;
        else
          CopyOut(shown.size() ? shown : *rec, data, size);
      }
    }
  }
  return Answer(e, result);
}

// ---------------------------------------------------------------------------
// Fonts and layers
// ---------------------------------------------------------------------------
int16_t SimHost::NX_FontNameToNum(const char* name, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_FontNameToNum, {}, version);
  e.text = name ? name : "";
  int16_t result = 0;
  if (name) {
    // The loop runs on after a match, so of two fonts with the same name the higher number wins.
    // An unknown name answers 0, which is also a valid key in fonts.
    for (const auto& [num, fontName] : fonts)
      if (fontName == name) result = num;
  }
  return Answer(e, result);
}

int16_t SimHost::NX_FontNumToName(int16_t font, char* name256, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_FontNumToName, {font}, version);
  auto it = fonts.find(font);
  if (!name256) return 0;
  // An unknown number without a substitute name leaves the buffer untouched.
  if (it == fonts.end() && !unknownFont.name) return 0;
  const std::string& name = it != fonts.end() ? it->second : *unknownFont.name;
  const int16_t answer = it != fonts.end() ? int16_t{1} : unknownFont.result;
  // The name and its zero byte; a faulty host fills the whole buffer, the
  // name and then '#' characters, with no zero byte.
  std::string written = name.substr(0, kFontNameBuffer - (unterminatedFontNames ? 0 : 1));
  // "Arial" is followed by '#' up to kFontNameBuffer characters. In the normal case the name was
  // cut one short of that, leaving room for the zero byte copied below.
  if (unterminatedFontNames) written.resize(kFontNameBuffer, '#');
  std::memcpy(name256, written.c_str(), written.size() + (unterminatedFontNames ? 0 : 1));
  e.text = written;
  return Answer(e, answer);
}

}  // namespace simhost

std::ostream& operator<<(std::ostream& out, NotavoCallback callback) { return out << CallbackName(callback); }
