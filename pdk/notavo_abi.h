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
// nonzero for success.
//
// X(result, name, (parameters), (arguments))
// ---------------------------------------------------------------------------
#define NOTAVO_HOST_PLAIN_CALLBACKS(X)                                                                 \
  /* Records. Load: a null data buffer asks the record's size, written to *size; otherwise at   */ \
  /* most *size bytes are copied and *size becomes the number copied. Next: the identifier      */ \
  /* block moves to the next record of the tag (the module passes null, null).                  */ \
  X(int16_t, NX_LoadEData, (uint32_t tag, void* ids, void* data, int32_t* size, uint32_t version), \
    (tag, ids, data, size, version))                                                               \
  X(int16_t, NX_SaveEData,                                                                         \
    (uint32_t tag, void* ids, const void* data, int32_t size, uint32_t version),                   \
    (tag, ids, data, size, version))                                                               \
  X(int16_t, NX_CreateEData,                                                                       \
    (uint32_t tag, void* ids, const void* data, int32_t size, uint32_t version),                   \
    (tag, ids, data, size, version))                                                               \
  X(int16_t, NX_DeleteEData, (uint32_t tag, void* ids, uint32_t version), (tag, ids, version))     \
  X(int16_t, NX_NextEData, (uint32_t tag, void* ids, void* data, int32_t* size, uint32_t version), \
    (tag, ids, data, size, version))                                                               \
  /* Regions. SlotToInst: the staff at a slot, <= 0 if none; InstToSlot: the slot of a staff,    */ \
  /* <= 0 if not in the list. GetCurERegions fills the selection and the whole document.       */ \
  X(int16_t, NX_SlotToInst, (int16_t slot, uint16_t instList, uint32_t version),                   \
    (slot, instList, version))                                                                     \
  X(int16_t, NX_InstToSlot, (int16_t inst, uint16_t instList, uint32_t version),                   \
    (inst, instList, version))                                                                     \
  X(int16_t, NX_GetCurERegions,                                                                    \
    (int32_t * hostValue, EREGION * selection, EREGION * wholeDocument, uint32_t version),         \
    (hostValue, selection, wholeDocument, version))                                                \
  X(int16_t, NX_SetCurERegion, (const EREGION* region, uint32_t version), (region, version))       \
  X(int32_t, NX_GetMeasureDuration, (int16_t inst, int16_t measure, uint32_t version),             \
    (inst, measure, version))                                                                      \
  /* Clipboard: CopyCutMusic answers a token (0 on failure); mode 1 copies, 2 cuts.             */ \
  X(uint32_t, NX_CopyCutMusic, (EREGION * region, int16_t mode, uint32_t version),                 \
    (region, mode, version))                                                                       \
  X(int16_t, NX_InsertMergeMusic, (uint32_t token, EREGION * region, int16_t flag, uint32_t version), \
    (token, region, flag, version))                                                                \
  X(int16_t, NX_DisposeNtvClipFileToken, (uint32_t token, uint32_t version), (token, version))     \
  /* Documents and parts. GetNextVellixDocument: 0 at the end; GetNextPartID: -1 at the end;     */ \
  /* GetCurrentPartID: 0 for the score. GetDocumentPath writes into a 260-byte buffer.          */ \
  /* GetPartName answers a host-owned text, possibly null.                                      */ \
  X(int16_t, NX_GetCurrentVellixDocument, (uint32_t version), (version))                           \
  X(void, NX_SetCurrentVellixDocument, (int16_t document, uint32_t version), (document, version))  \
  X(int16_t, NX_GetNextVellixDocument, (int16_t document, uint32_t version), (document, version))  \
  X(int16_t, NX_GetDocumentPath, (int16_t document, char* path260, uint32_t version),              \
    (document, path260, version))                                                                  \
  X(int16_t, NX_GetCurrentPartID, (uint32_t version), (version))                                   \
  X(void, NX_SetCurrentPartID, (int16_t part, uint32_t version), (part, version))                  \
  X(int16_t, NX_GetNextPartID, (int16_t part, uint32_t version), (part, version))                  \
  X(const char*, NX_GetPartName, (int16_t part, uint32_t version), (part, version))                \
  /* Other. UpdateLayout lays out from the given page. FontNumToName writes into 256 bytes.     */ \
  /* LoadTGF answers an entry frame or null; the caller frees it with FreeTGF.                  */ \
  /* GetCurrentWindowInfo fills a 288-byte window information record.                           */ \
  X(void, NX_UpdateLayout, (int16_t page, int16_t flag, uint32_t version), (page, flag, version))  \
  X(int16_t, NX_FontNameToNum, (const char* name, uint32_t version), (name, version))              \
  X(int16_t, NX_FontNumToName, (int16_t font, char* name256, uint32_t version),                    \
    (font, name256, version))                                                                      \
  X(int16_t, NX_GetMaxLayers, (uint32_t version), (version))                                       \
  X(int16_t, NX_GetShowLayer, (int16_t layer, uint32_t version), (layer, version))                 \
  X(void*, NX_LoadTGF,                                                                             \
    (int16_t selector, int16_t slot, int16_t measure, int16_t layer, int16_t flag,                 \
     uint32_t version),                                                                            \
    (selector, slot, measure, layer, flag, version))                                               \
  X(int32_t, NX_GetTGFDuration, (void* frame, uint32_t version), (frame, version))                 \
  X(void, NX_FreeTGF, (void* frame, uint32_t version), (frame, version))                           \
  X(int16_t, NX_ExecuteMenuItem, (int32_t menuItem, uint32_t version), (menuItem, version))        \
  X(void, NX_RedrawMusic, (const EREGION* region, uint32_t version), (region, version))            \
  X(void, NX_ScrollTo, (int16_t measure, int16_t staff, uint32_t version),                         \
    (measure, staff, version))                                                                     \
  X(int16_t, NX_GetCurrentWindowInfo, (void* windowInfo288, uint32_t version),                     \
    (windowInfo288, version))

// Undoable edits: the title names the edit in the host's undo list.
#define NOTAVO_HOST_EDIT_CALLBACKS(X)                                                  \
  X(int32_t, NX_StartNotavoEdit, (const char* title, uint32_t version), (title, version)) \
  X(int16_t, NX_EndNotavoEdit, (uint32_t version), (version))                         \
  X(int16_t, NX_CancelNotavoEdit, (uint32_t version), (version))

#define NOTAVO_HOST_CALLBACKS(X) NOTAVO_HOST_PLAIN_CALLBACKS(X) NOTAVO_HOST_EDIT_CALLBACKS(X)

constexpr int kFontNameBuffer = 256;
constexpr int kDocumentPathBuffer = 260;
constexpr int kWindowInfoBytes = 288;

#endif  // NOTAVO_PDK_ABI_H
