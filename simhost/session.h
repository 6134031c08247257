// What the simulated host shows the user and keeps of a working session: the
// document window, menu commands, scrolls and redraws, the undoable edits of
// each document, and the ways its document and part enumerations can go
// wrong.
//
// Edits are real: each start takes a copy of the current document's records,
// an end keeps what was done since, a cancel puts every record back as it
// was at the start. Edits nest, across documents too: an end or cancel
// closes the edit opened last, in the document it was opened in.
#ifndef NOTAVO_SIMHOST_SESSION_H
#define NOTAVO_SIMHOST_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notavo_abi.h"

namespace simhost {

class RecordStore;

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

  // Open edits, innermost last.
  struct OpenEdit {
    int16_t document = 0;
    size_t logIndex = 0;                  // in that document's edit log
    std::shared_ptr<RecordStore> before;  // the document's records at the start
  };
  std::vector<OpenEdit> openEdits;
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_SESSION_H
