// Linked parts and open documents.
//
// A host document has a score and any number of linked parts, each with a
// 16-bit part id (0 is the score); one of them is the current part. The host
// can have several documents open, each with a 16-bit document id; every
// record operation of the framework works on the current one. NCPart names
// one part of one document, NCDocument one open document. NCParts and
// NCDocuments list them and visit them one at a time, making each current
// for the time of its visit, so that the same work can be applied to every
// part or every open document:
//
//   NCParts parts;
//   parts.LoadAll();
//   parts.ForEachWithScope(&handler);  // handler->Iterate(part) in each part
//
// A list describes the host as it was when LoadAll made it; a part removed
// or a document closed since then is passed over by a visit.
#ifndef NOTAVO_FRAMEWORK_NCDOCUMENT_H
#define NOTAVO_FRAMEWORK_NCDOCUMENT_H

#include <cstdint>

#include "ncbase.h"
#include "nccollection.h"
#include "ncstring.h"
#include "notavo_abi.h"

// One part (or the score) of the document that was current when the object
// was made.
class NCPart : public __NCBase {
 public:
  // partId -1: the host's current part.
  explicit NCPart(int16_t partId = -1);
  const char* ClassName() const override { return "NCPart"; }
  // Same part id and same document id; false for null and for an object
  // that is not a part.
  bool IsIdentical(const __NCBase* other) const override;
  ~NCPart() override = default;

  int16_t GetID() const { return partId_; }
  int16_t GetDocumentID() const { return documentId_; }
  bool IsScore() const { return partId_ == 0; }

  // The part's name, asked of the host afresh on every call and copied into
  // the part's own string (answered): on a host with HostFeature::kPartNames
  // the host's name (empty when the host gives none), on older hosts
  // "Not available (due to a bug)".
  NCString* GetName();

 private:
  NCString name_;
  int16_t partId_ = 0;
  int16_t documentId_ = 0;
};

// The score and the linked parts of the current document, the score first.
class NCParts : public __NCCollection {
 public:
  const char* ClassName() const override { return "NCParts"; }
  ~NCParts() override = default;

  NCPart* GetItemAt(int32_t index) const { return static_cast<NCPart*>(__NCCollection::GetItemAt(index)); }

  // Replaces the elements with one part per part id of the current document,
  // in the host's order. The list ends at the host's end marker or at an id
  // already listed, whichever comes first.
  void LoadAll();
  // Calls the handler's Iterate for each part, with that part made current
  // (parts of another document than the current one are handed over as they
  // are), and makes the part that was current before current again after
  // each call, also when the handler throws. A part the host does not make
  // current (removed since the list was made) is passed over: no call, not
  // counted. Stops when Iterate answers false; answers the number of parts
  // for which it answered true. The handler may reload the list.
  int32_t ForEachWithScope(NCIteratorHandler* handler);
  // The element that is the host's current part of the current document, or
  // null.
  NCPart* GetCurrent() const;
};

// One open document.
class NCDocument : public __NCBase {
 public:
  explicit NCDocument(int16_t documentId);
  const char* ClassName() const override { return "NCDocument"; }

  int16_t GetID() const { return documentId_; }
  // The document's file path, asked of the host afresh on every call, in the
  // document's own 260-byte buffer (answered), always zero-terminated: empty
  // when the host gives none, its first 259 characters when it fills the
  // whole buffer.
  const char* GetPath();

 private:
  int16_t documentId_ = 0;
  char path_[kDocumentPathBuffer] = {};
};

// The open documents, in the host's order.
class NCDocuments : public __NCCollection {
 public:
  const char* ClassName() const override { return "NCDocuments"; }
  ~NCDocuments() override = default;

  NCDocument* GetItemAt(int32_t index) const {
    return static_cast<NCDocument*>(__NCCollection::GetItemAt(index));
  }

  // Replaces the elements with one document per open document. The list
  // ends at the host's end marker or at an id already listed.
  void LoadAll();
  // Calls the handler's Iterate for each document, with that document made
  // current and the call wrapped in one host edit titled `title` ("Plug-in
  // Edit" when null). The edit is ended, never cancelled, whatever the
  // handler answers (an edit the host refused to open is not ended: that
  // end would close an edit of the caller's), and the document that was current before is made
  // current again, also when the handler throws. A document the host does
  // not make current (closed since the list was made) is passed over: no
  // edit, no call, not counted. Stops when Iterate answers false; answers the
  // number of documents for which it answered true. The handler may reload
  // the list.
  int32_t ForEachWithScope(NCIteratorHandler* handler, const char* title);
};

#endif  // NOTAVO_FRAMEWORK_NCDOCUMENT_H
