// The binary interface between Notavo and its plug-in modules.
//
// Everything here is plain C of fixed width. On 32-bit Windows every function
// uses the standard calling convention (NXAPI): each argument takes a 32-bit
// stack slot and the callee removes them; names are exported and looked up
// undecorated. Elsewhere the functions are plain C functions.
//
// Records that cross the interface (the region record, the identifier block,
// every data record) are byte layouts, not structs: read and write their
// fields with the helpers of pdk/le.h at the offsets given below.
#ifndef NOTAVO_PDK_ABI_H
#define NOTAVO_PDK_ABI_H

#include <cstdint>

#include "le.h"

#if defined(_WIN32)
#define NXAPI __stdcall
#else
#define NXAPI
#endif

// The host region record: a selection of measures crossed with staff slots.
// 32 bytes, packed on 2-byte boundaries (the 32-bit start position sits at
// offset 6). The plug-in reads offsets 0 to 19 only.
struct EREGION {
  uint8_t bytes[32];
};
static_assert(sizeof(EREGION) == 32, "EREGION is 32 bytes on every build");

namespace eregion {
constexpr int kStartInstList = 0;  // uint16: instrument list of the start slot
constexpr int kStartSlot = 2;      // int16: first staff slot, 1-based
constexpr int kStartMeasure = 4;   // int16: first measure, inclusive
constexpr int kStartPos = 6;       // int32: first position in the start measure
constexpr int kEndInstList = 10;   // uint16: instrument list of the end slot
constexpr int kEndSlot = 12;       // int16: last staff slot, inclusive
constexpr int kEndMeasure = 14;    // int16: last measure, inclusive
constexpr int kEndPos = 16;        // int32: last position; 0x7FFFFFFF = to the end
constexpr int kHost20 = 20;        // uint32: host field (clipboard calls: 1)
constexpr int kHost24 = 24;        // uint32: host field (clipboard calls: 1)
constexpr int kHost28 = 28;        // uint32: host field, never touched
constexpr int kRegionFieldBytes = 20;
constexpr int32_t kEndOfMeasure = 0x7FFFFFFF;

// Measures startMeasure to endMeasure, each whole, crossed with staff slots
// startSlot to endSlot; every other byte 0 (instrument lists, start
// position, host fields).
inline EREGION MakeRegion(int startMeasure, int endMeasure, int startSlot, int endSlot) {
  EREGION r{};
  le::Set16(r.bytes, kStartSlot, static_cast<uint16_t>(startSlot));
  le::Set16(r.bytes, kStartMeasure, static_cast<uint16_t>(startMeasure));
  le::Set16(r.bytes, kEndSlot, static_cast<uint16_t>(endSlot));
  le::Set16(r.bytes, kEndMeasure, static_cast<uint16_t>(endMeasure));
  le::Set32(r.bytes, kEndPos, static_cast<uint32_t>(kEndOfMeasure));
  return r;
}
}  // namespace eregion

// The identifier block that names one record to the host: three 16-bit
// identifiers and a spare word, 8 bytes. 0xFFFF in an identifier passed to
// NX_CreateEData lets the host choose it and write it back.
namespace idblock {
constexpr int kSize = 8;
constexpr int kId1 = 0;
constexpr int kId2 = 2;
constexpr int kId3 = 4;
constexpr int kSpare = 6;
}  // namespace idblock

// Version words.
constexpr uint32_t kPluginInterfaceVersion = 0x0E010000u;  // answered at the handshake
constexpr uint32_t kCallbackVersion = 0x0F000200u;         // passed to non-record callbacks

// ---------------------------------------------------------------------------
// Entry points exported by a plug-in module (its only exports).
// ---------------------------------------------------------------------------
extern "C" {
// The handshake: receives the host's version word, answers the plug-in
// interface version.
typedef uint32_t(NXAPI* NotavoExtensionVersionFn)(uint32_t hostVersion);
// Initialisation: the plug-in may set bits in the host's flags word. Answers 1.
typedef uint32_t(NXAPI* NotavoExtensionInitFn)(uint32_t reserved, uint32_t* initFlags);
// Fills the command registration record for one command index; 1 when it did,
// 0 for an index the plug-in does not describe.
typedef uint32_t(NXAPI* NotavoExtensionEnumerateFn)(uint32_t reserved, uint32_t commandIndex,
                                                    void* registration);
// Runs a command on the host's current selection. Answers 1.
typedef uint32_t(NXAPI* NotavoExtensionInvokeFn)(uint32_t reserved, uint32_t commandIndex,
                                                 EREGION* selection, uint32_t reserved2);
typedef void(NXAPI* NotavoExtensionTerminateFn)(uint32_t reserved);
typedef uint32_t(NXAPI* NotavoExtensionGetMenuStatusFn)(uint32_t reserved);
}

// The command registration record the host hands to NotavoExtensionEnumerate.
namespace registration {
constexpr int kTextField = 64;       // each text field: 64 bytes, zero-terminated
constexpr int kName = 0;             // command name
constexpr int kDescription = 64;     // command description
constexpr int kMenuPath = 128;       // "Group/Item"
constexpr int kField192 = 192;       // int16, written 1
constexpr int kField194 = 194;       // int16, written 0
constexpr int kWrittenBytes = 196;   // the plug-in writes nothing past this
}  // namespace registration

// ---------------------------------------------------------------------------
// Host callbacks, exported by the host executable and looked up by name.
// The last argument of every callback is a version word: the record's version
// for record callbacks, kCallbackVersion for all others. Status results are
// nonzero for success. Every buffer is the caller's and holds at least the
// size given; a text the host answers is the host's. Each callback's own
// contract is the comment before it.
//
// X(result, name, (parameters), (arguments)): this one list declares the
// callbacks, binds them by name in the module and gives the simulated host
// its members.
// ---------------------------------------------------------------------------
#define NOTAVO_HOST_PLAIN_CALLBACKS(X)                                                               \
  /* Records. */                                                                                     \
  /* Load: data null asks the size (written to *size); else copies at most *size bytes and sets */   \
  /* *size to the number copied. 0: no such record.                                             */   \
  X(int16_t, NX_LoadEData, (uint32_t tag, void* ids, void* data, int32_t* size, uint32_t version),   \
    (tag, ids, data, size, version))                                                                 \
  /* Save: replaces an existing record with size bytes of data (the caller's). 0: no such       */   \
  /* record, or refused.                                                                        */   \
  X(int16_t, NX_SaveEData,                                                                           \
    (uint32_t tag, void* ids, const void* data, int32_t size, uint32_t version),                     \
    (tag, ids, data, size, version))                                                                 \
  /* Create: identifiers given as 0xFFFF are chosen and written back into ids. 0: refused, or   */   \
  /* the record exists.                                                                         */   \
  X(int16_t, NX_CreateEData,                                                                         \
    (uint32_t tag, void* ids, const void* data, int32_t size, uint32_t version),                     \
    (tag, ids, data, size, version))                                                                 \
  /* Delete: 0 when there is no such record or the host refuses.                                */   \
  X(int16_t, NX_DeleteEData, (uint32_t tag, void* ids, uint32_t version),                            \
    (tag, ids, version))                                                                             \
  /* Next: moves ids to the next record of the tag (the module passes null, null). 0: none      */   \
  /* after it, ids untouched.                                                                   */   \
  X(int16_t, NX_NextEData, (uint32_t tag, void* ids, void* data, int32_t* size, uint32_t version),   \
    (tag, ids, data, size, version))                                                                 \
  /* Regions. */                                                                                     \
  /* The staff (instrument number) at a 1-based slot of a list (0: the document's order); <= 0  */   \
  /* if none.                                                                                   */   \
  X(int16_t, NX_SlotToInst, (int16_t slot, uint16_t instList, uint32_t version),                     \
    (slot, instList, version))                                                                       \
  /* The slot of a staff in a list; <= 0 if it is not in the list.                              */   \
  X(int16_t, NX_InstToSlot, (int16_t inst, uint16_t instList, uint32_t version),                     \
    (inst, instList, version))                                                                       \
  /* Fills the caller's records: the user's selection and the whole document (each may be       */   \
  /* null). 0: failed.                                                                          */   \
  X(int16_t, NX_GetCurERegions,                                                                      \
    (int32_t * hostValue, EREGION * selection, EREGION * wholeDocument, uint32_t version),           \
    (hostValue, selection, wholeDocument, version))                                                  \
  /* Makes the region the user's selection; the host copies it. 0: refused.                     */   \
  X(int16_t, NX_SetCurERegion, (const EREGION* region, uint32_t version),                            \
    (region, version))                                                                               \
  /* The measure's duration on the staff, 4096 to a whole note; 0 if there is none.             */   \
  X(int32_t, NX_GetMeasureDuration, (int16_t inst, int16_t measure, uint32_t version),               \
    (inst, measure, version))                                                                        \
  /* Mode 1 copies, 2 cuts the region to a clip the host keeps: a token, 0 on failure.          */   \
  X(uint32_t, NX_CopyCutMusic, (EREGION * region, int16_t mode, uint32_t version),                   \
    (region, mode, version))                                                                         \
  /* Pastes the clip of a token at the region (flag 1). 0: failed.                              */   \
  X(int16_t, NX_InsertMergeMusic, (uint32_t token, EREGION * region, int16_t flag, uint32_t version),\
    (token, region, flag, version))                                                                  \
  /* Frees the clip of a token; the token is dead after it. 0: no such token.                   */   \
  X(int16_t, NX_DisposeNtvClipFileToken, (uint32_t token, uint32_t version),                         \
    (token, version))                                                                                \
  /* Documents and parts. */                                                                         \
  /* The current document's id; 0 if none is open.                                              */   \
  X(int16_t, NX_GetCurrentVellixDocument, (uint32_t version),                                        \
    (version))                                                                                       \
  /* Makes an open document current; an unknown id changes nothing.                             */   \
  X(void, NX_SetCurrentVellixDocument, (int16_t document, uint32_t version),                         \
    (document, version))                                                                             \
  /* The open document after the given one (0: the first); 0 at the end.                        */   \
  X(int16_t, NX_GetNextVellixDocument, (int16_t document, uint32_t version),                         \
    (document, version))                                                                             \
  /* Writes the document's path, zero-terminated, into the caller's 260-byte buffer. 0: no such */   \
  /* document.                                                                                  */   \
  X(int16_t, NX_GetDocumentPath, (int16_t document, char* path260, uint32_t version),                \
    (document, path260, version))                                                                    \
  /* The current part's id; 0 for the score.                                                    */   \
  X(int16_t, NX_GetCurrentPartID, (uint32_t version),                                                \
    (version))                                                                                       \
  /* Makes a part current (0: the score); an unknown id changes nothing.                        */   \
  X(void, NX_SetCurrentPartID, (int16_t part, uint32_t version),                                     \
    (part, version))                                                                                 \
  /* The part after the given one (-1: the first, which is the score); -1 at the end.           */   \
  X(int16_t, NX_GetNextPartID, (int16_t part, uint32_t version),                                     \
    (part, version))                                                                                 \
  /* The part's name: a host-owned text, valid until the next host call; null if none. Copy it. */   \
  X(const char*, NX_GetPartName, (int16_t part, uint32_t version),                                   \
    (part, version))                                                                                 \
  /* Layout, fonts, layers, entries, view. */                                                        \
  /* Lays out the document again from the given page: systems, their measures and pages.        */   \
  X(void, NX_UpdateLayout, (int16_t page, int16_t flag, uint32_t version),                           \
    (page, flag, version))                                                                           \
  /* The number of a font by name (the caller's text); 0 when unknown, which is also font 0.    */   \
  X(int16_t, NX_FontNameToNum, (const char* name, uint32_t version),                                 \
    (name, version))                                                                                 \
  /* Writes the font's name into the caller's 256-byte buffer; a faulty host may leave it       */   \
  /* unterminated. 0: no such font.                                                             */   \
  X(int16_t, NX_FontNumToName, (int16_t font, char* name256, uint32_t version),                      \
    (font, name256, version))                                                                        \
  /* How many layers a staff has (4 on every host so far).                                      */   \
  X(int16_t, NX_GetMaxLayers, (uint32_t version),                                                    \
    (version))                                                                                       \
  /* Nonzero when the layer (counted from 0, as NX_LoadTGF counts it) is shown.                 */   \
  X(int16_t, NX_GetShowLayer, (int16_t layer, uint32_t version),                                     \
    (layer, version))                                                                                \
  /* The entries of one cell and layer (selector 0, flag 1): a host-owned frame the caller      */   \
  /* frees with NX_FreeTGF; null if none.                                                       */   \
  X(void*, NX_LoadTGF,                                                                               \
    (int16_t selector, int16_t slot, int16_t measure, int16_t layer, int16_t flag, uint32_t version),\
    (selector, slot, measure, layer, flag, version))                                                 \
  /* The duration of a frame's entries, 4096 to a whole note; 0 for null.                       */   \
  X(int32_t, NX_GetTGFDuration, (void* frame, uint32_t version),                                     \
    (frame, version))                                                                                \
  /* Frees a frame from NX_LoadTGF; null does nothing.                                          */   \
  X(void, NX_FreeTGF, (void* frame, uint32_t version),                                               \
    (frame, version))                                                                                \
  /* Runs one of the host's own menu commands. 0: refused.                                      */   \
  X(int16_t, NX_ExecuteMenuItem, (int32_t menuItem, uint32_t version),                               \
    (menuItem, version))                                                                             \
  /* Redraws the region (the host reads the caller's record).                                   */   \
  X(void, NX_RedrawMusic, (const EREGION* region, uint32_t version),                                 \
    (region, version))                                                                               \
  /* Scrolls the document's window to a measure and staff.                                      */   \
  X(void, NX_ScrollTo, (int16_t measure, int16_t staff, uint32_t version),                           \
    (measure, staff, version))                                                                       \
  /* Fills the caller's 288-byte window information record. 0: no window.                       */   \
  X(int16_t, NX_GetCurrentWindowInfo, (void* windowInfo288, uint32_t version),                       \
    (windowInfo288, version))

// Undoable edits, with the nesting depth the module keeps.
#define NOTAVO_HOST_EDIT_CALLBACKS(X)                                                                \
  /* Opens an undoable edit named by the caller's title in the host's undo list. 0: refused.    */   \
  X(int32_t, NX_StartNotavoEdit, (const char* title, uint32_t version), (title, version))            \
  /* Closes the open edit and keeps its changes. 0: none open.                                  */   \
  X(int16_t, NX_EndNotavoEdit, (uint32_t version), (version))                                        \
  /* Closes the open edit and undoes its changes. 0: none open.                                 */   \
  X(int16_t, NX_CancelNotavoEdit, (uint32_t version), (version))

#define NOTAVO_HOST_CALLBACKS(X) NOTAVO_HOST_PLAIN_CALLBACKS(X) NOTAVO_HOST_EDIT_CALLBACKS(X)

constexpr int kFontNameBuffer = 256;
constexpr int kDocumentPathBuffer = 260;
constexpr int kWindowInfoBytes = 288;

#endif  // NOTAVO_PDK_ABI_H
