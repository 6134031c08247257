// A simulated Notavo host with real semantics, for tests, benchmarks and the
// notavo-sim tool.
//
// It keeps open documents, each one value (simhost/session.h), and answers
// every host callback under its name.
// Every callback call is recorded in a trace (callback, arguments, record tag,
// identifiers before and after, sizes, result) that tests read.
//
// Only one simulated host is current at a time: the callbacks have no context
// argument, so they act on SimHost::Current(). Constructing a host makes it
// current and registers it with the platform layer under its module name
// ("NOTAVO.EXE", "NTVDEMO.EXE", or none at all when the name is empty).
//
// Record encodings live in simhost/records.h and are written from the host's
// own description of each record, independently of the framework classes.
#ifndef NOTAVO_SIMHOST_H
#define NOTAVO_SIMHOST_H

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clipboard.h"
#include "frames.h"
#include "notavo_abi.h"
#include "notavo_callbacks.h"
#include "ntvplatform.h"
#include "record_rules.h"
#include "session.h"
#include "store.h"

namespace simhost {

struct TraceEntry {
  NotavoCallback callback{};
  std::vector<int64_t> args;  // the numeric arguments before the version, in order
  uint32_t version = 0;
  uint32_t tag = 0;           // record callbacks
  Ids ids;                    // identifiers as passed
  Ids idsAfter;               // identifiers as the host left them
  bool nullData = false;      // record callbacks: no data pointer (always so for deletes)
  int32_t size = 0;           // size passed (by value, or *size before the call)
  int32_t sizeAfter = 0;      // *size after the call
  std::string text;           // text argument (edit title, font name)
  std::vector<uint8_t> bytes; // a region record passed by pointer: all 32 bytes as passed
  int64_t result = 0;
};

class SimHost {
 public:
  // moduleName: the name the host presents itself under; empty: none.
  // leaveOut: callbacks the host does not export.
  explicit SimHost(std::string moduleName = "NOTAVO.EXE", std::set<NotavoCallback> leaveOut = {});
  ~SimHost();
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  static SimHost* Current();

  plat::HMODULE Module() const { return module_; }
  // The address of a callback as the host exports it, null when left out.
  void* Symbol(const char* name) const;
  static std::vector<std::string> CallbackNames();

  // Documents. A host starts with document 1 open and current.
  Document& Doc() { return *FindDoc(currentDoc_); }
  Document* FindDoc(int16_t id);
  Document& OpenDocument(const std::string& path);  // gets the next free id
  void SetCurrentDocument(int16_t id) { currentDoc_ = id; }
  std::deque<Document>& Documents() { return docs_; }
  // Closes an open document; the first one left becomes current when it was.
  // False for an unknown id and for the last open document.
  bool CloseDocument(int16_t id);
  // Removes a linked part of the document; the score becomes current when it
  // was. False for the score and for an unknown id.
  static bool RemovePart(Document& doc, int16_t part);

  // Trace. With tracing off nothing is added to it (and nothing allocated for
  // it), but calls and callCounts still count every callback call: for
  // benchmarks. With traceOnly set, only the calls of those callbacks are
  // added (what a report reads of them), the others only counted: a module's
  // millions of calls then cost the trace nothing.
  std::vector<TraceEntry> trace;
  bool tracing = true;
  std::optional<std::set<NotavoCallback>> traceOnly;
  size_t calls = 0;
  std::array<size_t, kNotavoCallbackCount> callCounts{};  // by callback, in the order of NotavoCallback
  // Told of every call as it is made, traced or not: for a check that needs
  // each call's version without keeping the calls.
  std::function<void(NotavoCallback callback, uint32_t version)> onCall;
  void ClearTrace() { trace.clear(); }
  size_t CountCalls(NotavoCallback callback) const;
  std::vector<TraceEntry> CallsTo(NotavoCallback callback) const;

  // The host's own memory: a callback whose work fails to allocate
  // (std::bad_alloc) stops there, answers 0 (or null, or nothing) and never
  // lets the exception reach the module. The first such callback is
  // noted here, and onOutOfMemory, when a program sets it, is told at once:
  // notavo-sim ends the run there and reports it as the host's, not the
  // module's.
  std::optional<NotavoCallback> outOfMemoryIn;
  static void (*onOutOfMemory)(NotavoCallback callback);
  void OutOfMemory(NotavoCallback callback);

  // Record loads report at most this many more bytes than asked (a faulty
  // host); 0 for a correct host.
  int32_t overreportBytes = 0;
  // Size queries (a load with no buffer) of a faulty host: the first answers
  // sizeQueryExtra bytes more than the record holds (a negative value, fewer;
  // enough fewer, a negative size), and each later one sizeQueryGrowth more
  // than the one before. sizeQueries counts the queries answered; set it to 0
  // to start again. All 0 for a correct host.
  int32_t sizeQueryExtra = 0;
  int32_t sizeQueryGrowth = 0;
  int32_t sizeQueries = 0;
  // Saves, creates and deletes of these tags fail.
  std::set<uint32_t> refuseWrites;
  // A record callback (load, save, create, delete, next) fails, changing
  // nothing, when this answers true for the call as passed (callback name,
  // tag, identifiers, size, nullData): a damaged record, a refused delete.
  std::function<bool(const TraceEntry&)> failWhen;
  // Kinds whose incis are renumbered after a delete (record_rules.h).
  RecordRules recordRules;

  // The window, menu answers, scrolls, redraws, edits and enumerations.
  Session session;

  // Edits: how many are open, and how many were ended and cancelled.
  int EditDepth() const { return static_cast<int>(session.openEdits.size()); }
  int editsCommitted = 0;
  int editsCancelled = 0;

  // Fonts: number to name.
  std::map<int16_t, std::string> fonts{{0, "Times New Roman"}, {1, "Arial"}, {2, "Courier New"}};
  // A faulty host: NX_FontNumToName fills all 256 bytes of the buffer, the
  // name and then '#' characters, with no terminator.
  bool unterminatedFontNames = false;
  // What NX_FontNumToName does for a number it has no font of: by default it
  // writes nothing and answers 0; with a name it writes that name (as it
  // writes the names it knows) and answers `result`.
  struct UnknownFont {
    std::optional<std::string> name;
    int16_t result = 0;
  };
  UnknownFont unknownFont;

  // Layers and the entry frames handed out (simhost/frames.h).
  FrameHandles frames;

  // Clipboard files by token (simhost/clipboard.h).
  Clipboard clipboard;

  // A host that misbehaves: when this gives a value for a call as passed
  // (callback name and arguments), the callback answers that value instead
  // of its own. The region callbacks consult it, and so do the setters of
  // the current document and part (the value is the one made current).
  std::function<std::optional<int64_t>(const TraceEntry&)> answerWhen;

  // Menu items run, redraws, scrolls.
  std::vector<int32_t> menuItemsRun;
  int redraws = 0;

  // Host callbacks: the same names and parameters as the exported callbacks.
#define SIMHOST_MEMBER(result, name, params, args) result name params;
  NOTAVO_HOST_CALLBACKS(SIMHOST_MEMBER)
#undef SIMHOST_MEMBER

 private:
  TraceEntry& Record(NotavoCallback callback, std::initializer_list<int64_t> args, uint32_t version);
  // The trace entry of a record callback: tag, identifiers, data and size.
  TraceEntry& RecordCall(NotavoCallback callback, std::initializer_list<int64_t> args, uint32_t tag,
                         const void* ids, const void* data, int32_t size, uint32_t version);
  // Puts a callback's answer into its trace entry and gives it back.
  template <class T>
  static T Answer(TraceEntry& e, T answer) {
    e.result = static_cast<int64_t>(answer);
    return answer;
  }
  bool Fails(const TraceEntry& e) const { return failWhen && failWhen(e); }
  std::optional<int64_t> Scripted(const TraceEntry& e) const {
    return answerWhen ? answerWhen(e) : std::nullopt;
  }
  // A stored record in the layout the version names, for a caller asking
  // `asked` bytes (-1: a size query): false when the kind has layouts and the
  // version names none or another size; `shown` stays empty when the kind
  // has a single layout (the stored bytes are shown as they are).
  bool InLayoutOf(uint32_t tag, const Bytes& stored, uint32_t version, int32_t asked, Bytes& shown) const;
  // The bytes to store when `written` is saved over `stored` (empty for a
  // new record); false when the kind has layouts and the size does not match
  // the layout of the version.
  bool FromLayoutOf(uint32_t tag, const Bytes& stored, Bytes written, uint32_t version, Bytes& result) const;
  void Layout(Document& doc, int16_t fromPage);

  std::string moduleName_;
  std::set<NotavoCallback> leaveOut_;
  plat::HMODULE module_ = nullptr;
  std::deque<Document> docs_;
  int16_t currentDoc_ = 1;
  SimHost* previous_ = nullptr;
  TraceEntry untraced_;
};

}  // namespace simhost

// A callback by its exported name, for test messages and traces.
std::ostream& operator<<(std::ostream& out, NotavoCallback callback);

#endif  // NOTAVO_SIMHOST_H
