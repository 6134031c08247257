#include "ncdocument.h"

#include <cstring>
#include <vector>

#include "notavo_features.h"
#include "notavo_host.h"

namespace {

constexpr const char* kNoPartName = "Not available (due to a bug)";
constexpr const char* kDefaultEditTitle = "Plug-in Edit";

// The 16-bit ids already met in an enumeration: a host whose enumeration
// cycles, or ends with a marker the caller does not expect, comes back to
// one of them.
class SeenIds {
 public:
  SeenIds() : seen_(0x10000, false) {}
  // True the first time an id is offered.
  bool First(int16_t id) {
    auto slot = static_cast<uint16_t>(id);
    if (seen_[slot]) return false;
    seen_[slot] = true;
    return true;
  }

 private:
  std::vector<bool> seen_;
};

// The handler's Iterate for the element; `finish` runs after it, also when
// it throws.
template <class Finish>
bool IterateThen(NCIteratorHandler* handler, __NCBase* element, Finish finish) {
  bool goOn = false;
  try {
    goOn = handler->Iterate(element);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return goOn;
}

}  // namespace

// ---------------------------------------------------------------------------
// NCPart
// ---------------------------------------------------------------------------
NCPart::NCPart(int16_t partId) {
  partId_ = partId == -1 ? NX_GetCurrentPartID(kCallbackVersion) : partId;
  documentId_ = NX_GetCurrentVellixDocument(kCallbackVersion);
}

bool NCPart::IsIdentical(const __NCBase* other) const {
  auto* part = dynamic_cast<const NCPart*>(other);
  return part && part->partId_ == partId_ && part->documentId_ == documentId_;
}

NCString* NCPart::GetName() {
  if (HostHas(HostFeature::kPartNames, RunningNotavoVersion))
    name_.SetCString(NX_GetPartName(partId_, kCallbackVersion));  // copied at once; null is empty
  else
    name_.SetCString(kNoPartName);
  return &name_;
}

// ---------------------------------------------------------------------------
// NCParts
// ---------------------------------------------------------------------------
void NCParts::LoadAll() {
  _FreeElements();
  _SetCount(0);
  SeenIds seen;
  for (int16_t id = 0; id != -1 && seen.First(id); id = NX_GetNextPartID(id, kCallbackVersion)) Add(new NCPart(id));
}

int32_t NCParts::ForEachWithScope(NCIteratorHandler* handler) {
  if (!handler) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    NCPart* part = GetItemAt(i);
    if (!part) continue;
    // What the visit restores lives here, not in the element: the handler
    // may reload the list, which destroys the element.
    const int16_t partId = part->GetID();
    const int16_t documentId = part->GetDocumentID();
    const bool inCurrentDocument = documentId == NX_GetCurrentVellixDocument(kCallbackVersion);
    int16_t saved = -1;
    // Puts back the part current before the visit; also when the part is
    // passed over, since a host may fall back to another part.
    auto restore = [&] {
      if (saved != -1 && documentId == NX_GetCurrentVellixDocument(kCallbackVersion))
        NX_SetCurrentPartID(saved, kCallbackVersion);
    };
    if (inCurrentDocument) {
      saved = NX_GetCurrentPartID(kCallbackVersion);
      NX_SetCurrentPartID(partId, kCallbackVersion);
      // A host without part callbacks answers -1 and cannot say; any other
      // answer than the part means the part is gone.
      int16_t now = NX_GetCurrentPartID(kCallbackVersion);
      if (now != partId && now != -1) {
        restore();
        continue;
      }
    }
    bool goOn = IterateThen(handler, part, restore);
    if (!goOn) break;
    ++n;
  }
  return n;
}

NCPart* NCParts::GetCurrent() const {
  const int16_t part = NX_GetCurrentPartID(kCallbackVersion);
  const int16_t document = NX_GetCurrentVellixDocument(kCallbackVersion);
  for (int32_t i = 0; i < GetCount(); ++i) {
    NCPart* p = GetItemAt(i);
    if (p && p->GetID() == part && p->GetDocumentID() == document) return p;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// NCDocument
// ---------------------------------------------------------------------------
NCDocument::NCDocument(int16_t documentId) : documentId_(documentId) {}

const char* NCDocument::GetPath() {
  std::memset(path_, 0, sizeof path_);
  NX_GetDocumentPath(documentId_, path_, kCallbackVersion);
  path_[sizeof path_ - 1] = 0;
  return path_;
}

// ---------------------------------------------------------------------------
// NCDocuments
// ---------------------------------------------------------------------------
void NCDocuments::LoadAll() {
  _FreeElements();
  _SetCount(0);
  SeenIds seen;
  for (int16_t id = NX_GetNextVellixDocument(0, kCallbackVersion); id != 0 && seen.First(id);
       id = NX_GetNextVellixDocument(id, kCallbackVersion))
    Add(new NCDocument(id));
}

int32_t NCDocuments::ForEachWithScope(NCIteratorHandler* handler, const char* title) {
  if (!handler) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    NCDocument* document = GetItemAt(i);
    if (!document) continue;
    const int16_t documentId = document->GetID();
    const int16_t saved = NX_GetCurrentVellixDocument(kCallbackVersion);
    bool opened = false;
    // Ends the visit's edit and puts back the document current before it;
    // also when the document is passed over, since a host may fall back to
    // another document.
    auto restore = [&] {
      if (opened) NX_EndNotavoEdit(kCallbackVersion);
      NX_SetCurrentVellixDocument(saved, kCallbackVersion);
    };
    NX_SetCurrentVellixDocument(documentId, kCallbackVersion);
    // A document closed since the list was made is not made current.
    if (NX_GetCurrentVellixDocument(kCallbackVersion) != documentId) {
      restore();
      continue;
    }
    // Only an edit the host opened is ended: inside an edit of the caller's,
    // an end after a refused start would end the caller's edit.
    opened = NX_StartNotavoEdit(title ? title : kDefaultEditTitle, kCallbackVersion) != 0;
    bool goOn = IterateThen(handler, document, restore);
    if (!goOn) break;
    ++n;
  }
  return n;
}
