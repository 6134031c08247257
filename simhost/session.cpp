// Documents and parts, undoable edits, menu commands, redraws, scrolls and
// the document window.
#include <algorithm>
#include <cstring>

#include "le.h"
#include "simhost.h"

namespace simhost {

const char* EditOutcomeText(EditOutcome outcome) {
  switch (outcome) {
    case EditOutcome::kOpen:
      return "open";
    case EditOutcome::kEnded:
      return "ended";
    case EditOutcome::kCancelled:
      return "cancelled";
    case EditOutcome::kRefused:
      return "refused";
  }
  // Reached only by a value that is none of the enumerators above.
  return "?";
}

bool SimHost::CloseDocument(int16_t id) {
  // The last document cannot be closed, so docs_.front() below has something to refer to.
  if (docs_.size() <= 1) return false;
  auto it = std::find_if(docs_.begin(), docs_.end(), [id](const Document& d) { return d.id == id; });
  if (it == docs_.end()) return false;
  docs_.erase(it);
  // Closing the current document makes the first remaining one current; closing another leaves the
  // choice alone. Edits still open on the closed document stay on the session's stack until
  // CloseInnermost takes them off.
  if (currentDoc_ == id) currentDoc_ = docs_.front().id;
  return true;
}

bool SimHost::RemovePart(Document& doc, int16_t part) {
  // Part 0 cannot be removed, as it is what the document falls back to when its current part goes.
  if (part == 0) return false;
  auto it = std::find_if(doc.parts.begin(), doc.parts.end(), [part](const Part& p) { return p.id == part; });
  if (it == doc.parts.end()) return false;
  doc.parts.erase(it);
  if (doc.currentPart == part) doc.currentPart = 0;
  return true;
}

// ---------------------------------------------------------------------------
// Documents and parts
// ---------------------------------------------------------------------------
namespace {
// Whether a faulty enumeration still answers wrongly; counts the answer.
bool FaultyAnswer(Session& s, Enumeration e) {
  // Every true answer uses up one of the allowed faulty answers, so callers must ask this last,
  // when a wrong answer would really be given. Once they are spent the enumeration ends properly,
  // and a caller's loop can finish.
  if (e == Enumeration::kSound || s.faultyAnswersLeft <= 0) return false;
  --s.faultyAnswersLeft;
  return true;
}
}  // namespace

int16_t SimHost::NX_GetCurrentVellixDocument(uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetCurrentVellixDocument, {}, version);
  return Answer(e, currentDoc_);
}

void SimHost::NX_SetCurrentVellixDocument(int16_t document, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_SetCurrentVellixDocument, {document}, version);
  // A misbehaving host makes another document current instead.
  if (auto forced = Scripted(e)) document = static_cast<int16_t>(*forced);
  // An identifier that no document has, scripted or not, leaves the current document as it was.
  if (FindDoc(document)) currentDoc_ = document;
}

int16_t SimHost::NX_GetNextVellixDocument(int16_t document, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetNextVellixDocument, {document}, version);
  const Enumeration mode = session.documentEnumeration;
  // 0 both starts and ends this enumeration: with documents 3 and 7 the answers run 3, 7, 0.
  int16_t next = 0;
  bool known = document == 0;
  if (document == 0) {
    if (!docs_.empty()) next = docs_.front().id;
  } else {
    for (size_t i = 0; i < docs_.size(); ++i) {
      if (docs_[i].id != document) continue;
      known = true;
      if (i + 1 < docs_.size())
        next = docs_[i + 1].id;
      else if (FaultyAnswer(session, mode))
        next = mode == Enumeration::kCycles ? docs_.front().id : -1;
    }
  }
  // A caller that takes -1 for a document asks for the one after it and gets -1 again while faulty
  // answers remain. With document 3 alone and two of them left, 3 gives -1, -1 gives -1, and the
  // next -1 gives 0.
  if (!known && mode == Enumeration::kOtherMarker && FaultyAnswer(session, mode)) next = -1;
  return Answer(e, next);
}

int16_t SimHost::NX_GetDocumentPath(int16_t document, char* path260, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetDocumentPath, {document}, version);
  Document* d = FindDoc(document);
  if (!d || !path260) return 0;
  // A path of 260 characters or more fills the buffer, with no room left for
  // a terminator.
  size_t n = std::min<size_t>(d->path.size(), kDocumentPathBuffer);
  std::memcpy(path260, d->path.data(), n);
  if (n < kDocumentPathBuffer) path260[n] = 0;
  // The trace keeps the path as cut to the buffer, not the full one.
  e.text = d->path.substr(0, n);
  return Answer(e, 1);
}

int16_t SimHost::NX_GetCurrentPartID(uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetCurrentPartID, {}, version);
  return Answer(e, Doc().currentPart);
}

void SimHost::NX_SetCurrentPartID(int16_t part, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_SetCurrentPartID, {part}, version);
  // A misbehaving host makes another part current instead.
  if (auto forced = Scripted(e)) part = static_cast<int16_t>(*forced);
  // A part the current document does not have changes nothing.
  for (const Part& p : Doc().parts)
    if (p.id == part) Doc().currentPart = part;
}

int16_t SimHost::NX_GetNextPartID(int16_t part, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetNextPartID, {part}, version);
  const std::vector<Part>& parts = Doc().parts;
  const Enumeration mode = session.partEnumeration;
  // -1 starts and ends this enumeration, unlike that of documents, because 0 is itself a part.
  int16_t next = -1;
  if (part == -1) {
    if (!parts.empty()) next = parts.front().id;
  } else {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].id != part) continue;
      if (i + 1 < parts.size())
        next = parts[i + 1].id;
      else if (FaultyAnswer(session, mode))
        next = mode == Enumeration::kOtherMarker ? 0 : parts[parts.size() > 1 ? 1 : 0].id;
    }
  }
  return Answer(e, next);
}

const char* SimHost::NX_GetPartName(int16_t part, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetPartName, {part}, version);
  for (const Part& p : Doc().parts) {
    if (p.id != part) continue;
    e.text = p.name;
    // The name is in the trace even when the caller gets a null pointer.
    if (p.nameIsNull) return nullptr;
    // One buffer for every answer, as the host keeps it: the next call
    // writes over it.
    size_t n = std::min(p.name.size(), sizeof session.partName - 1);
    // Clearing the whole buffer removes what a longer earlier name left behind and supplies the
    // closing zero, for which the copy length leaves room.
    std::memset(session.partName, 0, sizeof session.partName);
    std::memcpy(session.partName, p.name.data(), n);
    return session.partName;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------
int32_t SimHost::NX_StartNotavoEdit(const char* title, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_StartNotavoEdit, {}, version);
  e.text = title ? title : "";
  Document& doc = Doc();
  if (session.refuseEditWhen && session.refuseEditWhen(doc.id, e.text)) {
    // A refused edit is logged but opens no level and goes on no stack, so it must not be ended or
    // cancelled: that would close whichever edit is open around it.
    doc.edits.push_back({e.text, EditOutcome::kRefused});
    return Answer(e, 0);
  }
  doc.edits.push_back({e.text, EditOutcome::kOpen});
  // The log entry, the stack entry and the record level are opened together and closed together in
  // CloseInnermost. The entry is kept by index, as later edits lengthen the log. Only the content
  // beside the records is copied here; the records rely on their own level.
  session.openEdits.push_back({doc.id, doc.edits.size() - 1, static_cast<const ContentBesideRecords&>(doc)});
  doc.records.OpenLevel();
  return Answer(e, 1);
}

namespace {
// The edit opened last, taken off the stack; false when none is open.
bool CloseInnermost(Session& s, SimHost& host, EditOutcome outcome, bool restore) {
  if (s.openEdits.empty()) return false;
  // The stack is shared by all documents, so the edit closed is the last one opened anywhere. If
  // one is open in document 1 and a later one in document 2, the first call closes that of
  // document 2, whichever is current.
  Session::OpenEdit edit = std::move(s.openEdits.back());
  s.openEdits.pop_back();
  // A document closed while its edit was open keeps nothing to restore.
  if (Document* doc = host.FindDoc(edit.document)) {
    if (edit.logIndex < doc->edits.size()) doc->edits[edit.logIndex].outcome = outcome;
    // Each part of the document has its own way back: the record level is closed with or without
    // restoring, and on a cancel the rest is taken from the copy made at the start.
    doc->records.CloseLevel(restore);
    if (restore) static_cast<ContentBesideRecords&>(*doc) = std::move(edit.before);
  }
  return true;
}
}  // namespace

int16_t SimHost::NX_EndNotavoEdit(uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_EndNotavoEdit, {}, version);
  // With no edit open the answer is 0 and the count of committed edits stays as it is.
  if (!CloseInnermost(session, *this, EditOutcome::kEnded, false)) return 0;
  ++editsCommitted;
  return Answer(e, 1);
}

int16_t SimHost::NX_CancelNotavoEdit(uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_CancelNotavoEdit, {}, version);
  if (!CloseInnermost(session, *this, EditOutcome::kCancelled, true)) return 0;
  ++editsCancelled;
  return Answer(e, 1);
}

// ---------------------------------------------------------------------------
// Menu, view
// ---------------------------------------------------------------------------
int16_t SimHost::NX_ExecuteMenuItem(int32_t menuItem, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_ExecuteMenuItem, {menuItem}, version);
  // The item is only noted, not carried out; the answer is whatever the session has been set to
  // give.
  menuItemsRun.push_back(menuItem);
  return Answer(e, session.menuAnswer);
}

void SimHost::NX_RedrawMusic(const EREGION* region, uint32_t version) {
  // A null region is traced as measures -1 to -1. It counts as a redraw below but adds nothing to
  // the list of redrawn regions.
  Record(NotavoCallback::NX_RedrawMusic,
         {region ? le::Get16(region->bytes, eregion::kStartMeasure) : -1,
          region ? le::Get16(region->bytes, eregion::kEndMeasure) : -1},
         version);
  if (region) session.redrawn.push_back(*region);
  ++redraws;
}

void SimHost::NX_ScrollTo(int16_t measure, int16_t staff, uint32_t version) {
  Record(NotavoCallback::NX_ScrollTo, {measure, staff}, version);
  session.scrolls.push_back({measure, staff});
}

// The trace's one argument: how many bytes of the record the host was given
// were not zero.
int16_t SimHost::NX_GetCurrentWindowInfo(void* windowInfo288, uint32_t version) {
  uint8_t* record = static_cast<uint8_t*>(windowInfo288);
  int64_t dirty = 0;
  // Counted before anything is written, since the copy below would cover what the caller passed
  // in. The caller's record must therefore be readable over its full length.
  if (record) dirty = kWindowInfoBytes - std::count(record, record + kWindowInfoBytes, uint8_t{0});
  TraceEntry& e = Record(NotavoCallback::NX_GetCurrentWindowInfo, {dirty}, version);
  const WindowInfo& w = session.window;
  // With no window open the caller's record is left untouched.
  if (!record || !w.open) return 0;
  uint8_t image[kWindowInfoBytes] = {};
  // A long title is cut one byte short of its field, so a zero of the cleared image still ends it.
  std::memcpy(image + windowinfo::kText, w.title.data(),
              std::min<size_t>(w.title.size(), windowinfo::kTextBytes - 1));
  le::Set32(image, windowinfo::kHandle, w.handle);
  le::Set16(image, windowinfo::kPageView, w.pageView ? 1 : 0);
  le::Set16(image, windowinfo::kZoom, static_cast<uint16_t>(w.zoom));
  le::Set16(image, windowinfo::kPage, static_cast<uint16_t>(w.page));
  // The image is complete before any of it is copied, so a smaller bytesWritten gives the caller a
  // true beginning and leaves the rest of the record as it was. The clamp turns a negative size
  // into no copy and keeps a large one within the record.
  std::memcpy(record, image, static_cast<size_t>(std::clamp(w.bytesWritten, 0, kWindowInfoBytes)));
  return Answer(e, 1);
}

}  // namespace simhost
