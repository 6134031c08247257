/*
 * Each service here turns its arguments into a form the host or the window system accepts, makes
 * the call, and reduces the answer to a plain value with a fallback. The alerts all go through
 * ShowBox, which copies the texts and supplies the default caption. The window questions each ask
 * the host for a new window record and read one or two fields of it, so an answer is as current as
 * the call. The undo block pairs an edit the host has opened with exactly one end or cancel,
 * whichever way the handler leaves.
 */
#include "ncui.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "ncstaff.h"
#include "ncstring.h"
#include "notavo_host.h"
#include "ntvplatform.h"

namespace {

constexpr int32_t kMenuItem0 = 12106;
constexpr uint32_t kSimpleBeep = 0xFFFFFFFFu;
constexpr const char* kDefaultEditTitle = "Plug-in Edit";
constexpr int32_t kLastStaffTried = 101;

// Text and caption are copied before the box is shown: the 8-bit text of a
// string lasts only until its next GetCString, so one string given as both
// would otherwise hand the box freed memory.
int ShowBox(const char* text, const char* caption, const char* defaultCaption, plat::UINT style) {
  std::string shownText = text ? text : "";
  std::string shownCaption = caption ? caption : defaultCaption;
  return plat::MessageBoxA(plat::GetActiveWindow(), shownText.c_str(), shownCaption.c_str(), style);
}

// Text is copied before the caption's GetCString runs, which keeps it valid when both are the same
// string. The default replaces only a null caption; an empty caption string stays empty.
int ShowBox(const NCString* text, const NCString* caption, const char* defaultCaption, plat::UINT style) {
  std::string shownText = text ? text->GetCString() : "";
  std::string shownCaption = caption ? caption->GetCString() : defaultCaption;
  return ShowBox(shownText.c_str(), shownCaption.c_str(), defaultCaption, style);
}

// The window information record, cleared in full, as the host filled it;
// false when the host did not describe the window.
bool WindowInfo(uint8_t (&record)[kWindowInfoBytes]) {
  // Clearing first makes a field the host does not write read as 0 instead of stack garbage.
  std::memset(record, 0, sizeof record);
  return NX_GetCurrentWindowInfo(record, kCallbackVersion) != 0;
}

// Guards the narrowing casts to the host's 16-bit numbers: 40000 would otherwise arrive as -25536.
bool Fits16(int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

}  // namespace

// ---------------------------------------------------------------------------
// Message boxes and beeps
// ---------------------------------------------------------------------------
void NCUI::AlertError(const char* text, const char* caption) { ShowBox(text, caption, "Error", plat::kMB_ICONERROR); }

void NCUI::AlertError(const NCString* text, const NCString* caption) {
  ShowBox(text, caption, "Error", plat::kMB_ICONERROR);
}

int32_t NCUI::AlertYesNo(const char* text, const char* caption) {
  switch (ShowBox(text, caption, "Error", plat::kMB_YESNO)) {
    case plat::kIDYES:
      return 0;
    case plat::kIDNO:
      return 1;
    default:
      return 2;
  }
}

void NCUI::AlertNeutral(const char* text, const char* caption) { ShowBox(text, caption, "", plat::kMB_OK); }

void NCUI::AlertNeutral(const NCString* text, const NCString* caption) { ShowBox(text, caption, "", plat::kMB_OK); }

void NCUI::AlertInfo(const char* text, const char* caption) {
  ShowBox(text, caption, "Information", plat::kMB_ICONINFORMATION);
}

void NCUI::AlertInfo(const NCString* text, const NCString* caption) {
  ShowBox(text, caption, "Information", plat::kMB_ICONINFORMATION);
}

void NCUI::Beep() {
  if (plat::MessageBeep(plat::kMB_ICONWARNING) == 0) plat::MessageBeep(kSimpleBeep);
}

// ---------------------------------------------------------------------------
// Host and window
// ---------------------------------------------------------------------------
bool NCUI::MenuCommand(MENU_COMMANDS command) {
  // An enum variable can hold a cast value outside its named members, so the value is checked
  // before the host is asked.
  if (command != MENUCOMMAND_0) return false;
  return NX_ExecuteMenuItem(kMenuItem0, kCallbackVersion) != 0;
}

void NCUI::RedrawDocument() {
  // Cleared records: what the host leaves unfilled reaches the redraw as 0.
  int32_t hostValue = 0;
  // The call fills both regions, but only the whole one goes on to the redraw.
  EREGION selection{};
  EREGION whole{};
  NX_GetCurERegions(&hostValue, &selection, &whole, kCallbackVersion);
  NX_RedrawMusic(&whole, kCallbackVersion);
}

bool NCUI::IsPageView() {
  uint8_t record[kWindowInfoBytes];
  // The field is read only after the host has described the window; the order of the two tests
  // matters.
  return WindowInfo(record) && le::GetU16(record, ncwindowinfo::kPageView) != 0;
}

int32_t NCUI::GetCurrentPage() {
  uint8_t record[kWindowInfoBytes];
  if (!WindowInfo(record) || le::GetU16(record, ncwindowinfo::kPageView) == 0) return 0;
  return le::Get16(record, ncwindowinfo::kPage);
}

int32_t NCUI::GetZoomLevel() {
  uint8_t record[kWindowInfoBytes];
  return WindowInfo(record) ? le::Get16(record, ncwindowinfo::kZoom) : 100;
}

uint32_t NCUI::GetDocumentWindow() {
  uint8_t record[kWindowInfoBytes];
  return WindowInfo(record) ? le::GetU32(record, ncwindowinfo::kHandle) : 0;
}

void NCUI::MoveToMeasure(int32_t measure, int32_t staff) {
  if (!Fits16(measure) || !Fits16(staff)) return;
  if (staff == 0) {
    // The first staff that exists: numbers 1 to 101 are tried.
    NCStaff probe;
    int32_t found = 0;
    // The loop stops at the first number that loads, so the lowest one wins: with 1 and 2 absent
    // and 3 present, found becomes 3.
    for (int32_t number = 1; number <= kLastStaffTried && found == 0; ++number)
      if (probe.Load(static_cast<uint16_t>(number))) found = number;
    if (found == 0) return;
    staff = found;
  }
  NX_ScrollTo(static_cast<int16_t>(measure), static_cast<int16_t>(staff), kCallbackVersion);
}

// ---------------------------------------------------------------------------
// Undo blocks
// ---------------------------------------------------------------------------
bool NCUndoBlock::Execute(__NCUndoBlockHandler* handler, const NCString* title) {
  if (!handler) return false;
  std::string text = title ? title->GetCString() : kDefaultEditTitle;
  // When the edit is refused there is nothing to close, so neither end nor cancel may follow;
  // either could act on an edit the caller has open.
  if (NX_StartNotavoEdit(text.c_str(), kCallbackVersion) == 0) return false;
  bool keep = false;
  try {
    keep = handler->Execute();
  } catch (...) {
    // Cancelled before the rethrow, since the code after the try block is skipped and the edit
    // would stay open.
    NX_CancelNotavoEdit(kCallbackVersion);
    throw;
  }
  if (keep)
    NX_EndNotavoEdit(kCallbackVersion);
  else
    NX_CancelNotavoEdit(kCallbackVersion);
  // This is the handler's answer; what the host returns for the end or cancel is not looked at.
  return keep;
}
