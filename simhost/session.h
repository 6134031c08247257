// Documents, and what the simulated host keeps of a working session.
//
// A document is one value, declared here: `Document` is its content
// (`DocumentContent`: records, staff order, selection, measure durations,
// signatures, layout settings, entry frames) and its session state
// (`DocumentSession`: id, path, parts, current part, edit log), copied,
// compared (==) and assigned whole. The host keeps its open documents as such
// values: the score notavo-sim runs on and each --document are several of
// them. Edits are real: a start opens a level of the record journal and
// keeps a copy of the rest of the content, an end keeps what was done since,
// a cancel puts the whole content back. The session
// state is not undone: the log records the cancel, and the current part
// stays where the module put it. Nor are the clipboard files and frame
// handles the host has handed out, which are the host's (simhost.h): a token
// is good in every document, and after a cut is undone the clipboard still
// holds what was cut. Edits nest, across documents too: an end or cancel
// closes the edit opened last, in the document it was opened in.
//
// The host-wide session: the document window, menu commands, scrolls and
// redraws, and the ways the document and part enumerations can go wrong.
#ifndef NOTAVO_SIMHOST_SESSION_H
#define NOTAVO_SIMHOST_SESSION_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frames.h"
#include "notavo_abi.h"
#include "signatures.h"
#include "store.h"

namespace simhost {

// The window information record, as the host fills it.
namespace windowinfo {
constexpr int kText = 0;       // 260 bytes: the window's title, zero-terminated
constexpr int kTextBytes = 260;
constexpr int kHandle = 260;   // uint32: the document window
constexpr int kPageView = 268; // uint16: nonzero in page view
constexpr int kZoom = 270;     // int16: percent
constexpr int kPage = 272;     // int16: the page shown
constexpr int kFilledBytes = 274;  // the host writes nothing past its fields
}  // namespace windowinfo

struct WindowInfo {
  // false: the host has no document window and the query answers 0.
  bool open = true;
  uint32_t handle = 0x00020000u;
  bool pageView = true;
  int16_t zoom = 100;
  int16_t page = 1;
  std::string title = "Untitled";
  // How many bytes of the record the host writes (kFilledBytes for a sound
  // host); an older host writes fewer and leaves the rest as it was given.
  int bytesWritten = windowinfo::kFilledBytes;
};

enum class EditOutcome { kOpen, kEnded, kCancelled, kRefused };
const char* EditOutcomeText(EditOutcome outcome);  // "open", "ended", ...

struct Edit {
  std::string title;
  EditOutcome outcome = EditOutcome::kOpen;
  bool operator==(const Edit&) const = default;
};

struct Part {
  int16_t id = 0;
  std::string name;
  bool nameIsNull = false;  // NX_GetPartName answers null for this part
  bool operator==(const Part&) const = default;
};

inline bool operator==(const EREGION& a, const EREGION& b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

// What an edit changes and a cancel puts back, beside the records: small
// next to them, so an edit keeps a copy (the entry frames shared until they
// change).
struct ContentBesideRecords {
  // Staff order: the instrument numbers of the document-wide list (list 0),
  // in slot order. A staff system's own list is read from its system-staff
  // records (tag SOIu, item = system number).
  std::vector<int16_t> staffOrder;

  // The user's selection; the whole document is computed from the records.
  EREGION selection{};
  bool hasSelection = false;

  // Measure durations in host units (4096 to a whole note); absent = 4096.
  // A staff's own time signature, when newer, gives that staff its own.
  std::map<int16_t, int32_t> measureDurations;

  // Key and time signatures (simhost/signatures.h).
  Signatures signatures;

  // Layout: how many measures NX_UpdateLayout puts on a system (0: keep the
  // systems as they are and only fill in missing first measures).
  int measuresPerSystem = 4;
  int systemsPerPage = 4;

  // Entry frames (simhost/frames.h), and the tags of the detail records a
  // score file gave, written back with the records of those tags.
  EntryFrames entryFrames;
  std::set<uint32_t> detailTags;

  bool operator==(const ContentBesideRecords&) const = default;
};

// What an edit changes and a cancel puts back: the records, whose journal
// (store.h) notes what each open edit changed, and the rest.
struct DocumentContent : ContentBesideRecords {
  RecordStore records;

  bool operator==(const DocumentContent&) const = default;
};

// What a document keeps beside its content, whatever an edit does.
struct DocumentSession {
  int16_t id = 1;
  std::string path;
  // Parts: id 0 is the score. NX_GetNextPartID walks them in this order.
  std::vector<Part> parts{Part{0, "Score"}};
  int16_t currentPart = 0;
  // The undoable edits made in the document, in the order they were started.
  std::vector<Edit> edits;
  int layoutUpdates = 0;  // NX_UpdateLayout calls

  bool operator==(const DocumentSession&) const = default;
};

struct Document : DocumentContent, DocumentSession {
  bool operator==(const Document&) const = default;
};

// How the host answers the next-id query of its parts or documents.
enum class Enumeration {
  kSound,
  // After the last one the walk starts again: the first part after the
  // score, or the first document.
  kCycles,
  // The walk ends with the other enumeration's marker: parts with 0 (which
  // is the score), documents with -1, and an id the host does not know gets
  // -1 too.
  kOtherMarker,
};

struct Scroll {
  int16_t measure = 0;
  int16_t staff = 0;
};

// Host-wide state of the session (one per SimHost).
struct Session {
  WindowInfo window;
  // NX_ExecuteMenuItem's answer.
  int16_t menuAnswer = 1;
  std::vector<Scroll> scrolls;
  // Every region record NX_RedrawMusic was given, all 32 bytes.
  std::vector<EREGION> redrawn;
  // A faulty host: NX_GetCurERegions writes only the region fields (offsets
  // 0 to 19) of the whole-document record and leaves its own fields as they
  // were given.
  bool regionFieldsOnly = false;

  // Edits: a start is refused (answer 0, logged as refused) when this
  // answers true for the current document and the title.
  std::function<bool(int16_t document, const std::string& title)> refuseEditWhen;

  Enumeration partEnumeration = Enumeration::kSound;
  Enumeration documentEnumeration = Enumeration::kSound;
  // A faulty enumeration gives this many wrong answers, then ends as it
  // should: a caller that does not guard against it makes a long list rather
  // than hanging the test.
  int faultyAnswersLeft = 1000;

  // NX_GetPartName answers this buffer; the next call overwrites it.
  char partName[256] = {};

  // Open edits, innermost last. Each holds a level of its document's
  // record journal, opened with it.
  struct OpenEdit {
    int16_t document = 0;
    size_t logIndex = 0;          // in that document's edit log
    ContentBesideRecords before;  // the document's content beside the records, at the start
  };
  std::vector<OpenEdit> openEdits;
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_SESSION_H
