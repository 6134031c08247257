// User-interface services and undoable edits.
//
// NCUI gathers what a plug-in needs of the user interface while the host
// runs it: message boxes, a warning beep, one of the host's menu commands, a
// redraw of the document, questions about the document window and a scroll
// to a measure. NCUndoBlock wraps a piece of work in one undoable host edit
// that is kept or cancelled by the work's outcome. Neither keeps any state.
#ifndef NOTAVO_FRAMEWORK_NCUI_H
#define NOTAVO_FRAMEWORK_NCUI_H

#include <cstdint>

#include "ncbase.h"

class NCString;

// The window information record the host fills for NX_GetCurrentWindowInfo:
// 288 bytes reserved, of which the framework reads four fields.
namespace ncwindowinfo {
constexpr int kHandle = 260;    // 32-bit: the document window
constexpr int kPageView = 268;  // 16-bit: nonzero in page view
constexpr int kZoom = 270;      // signed 16-bit: zoom in percent
constexpr int kPage = 272;      // signed 16-bit: the page shown, in page view
}  // namespace ncwindowinfo

class NCUI : public __NCBase {
 public:
  enum MENU_COMMANDS {
    MENUCOMMAND_0 = 0,  // host menu item 12106
  };

  const char* ClassName() const override { return "NCUI"; }

  // Message boxes, modal, owned by the window active at the call. A null
  // text shows as empty text; a null caption is the default caption of the
  // kind: "Error" for errors and yes/no questions, "" for neutral boxes,
  // "Information" for information. The NCString forms read the strings'
  // 8-bit text; text and caption may be the same string.
  static void AlertError(const char* text, const char* caption);
  static void AlertError(const NCString* text, const NCString* caption);
  // 0 when the user answers yes, 1 for no, 2 for anything else (the box
  // closed, or not shown at all).
  static int32_t AlertYesNo(const char* text, const char* caption);
  static void AlertNeutral(const char* text, const char* caption);
  static void AlertNeutral(const NCString* text, const NCString* caption);
  static void AlertInfo(const char* text, const char* caption);
  static void AlertInfo(const NCString* text, const NCString* caption);
  // The warning beep, or the simple beep when the system cannot give it.
  static void Beep();

  // Runs the host's menu command; false, without asking the host, for a
  // value that is not a MENU_COMMANDS member.
  static bool MenuCommand(MENU_COMMANDS command);
  // Redraws the whole document.
  static void RedrawDocument();

  // The document window, as the host describes it. When the host cannot
  // describe it: not in page view, page 0, zoom 100, window handle 0.
  static bool IsPageView();
  // The page shown in page view; 0 in a scroll view.
  static int32_t GetCurrentPage();
  static int32_t GetZoomLevel();
  static uint32_t GetDocumentWindow();

  // Scrolls the document window to the measure on the staff (an instrument
  // number; 0 = the first staff that exists among numbers 1 to 101). Does
  // nothing when no staff is found, or when the measure or the staff does
  // not fit the host's 16-bit numbers.
  static void MoveToMeasure(int32_t measure, int32_t staff);
};

// The work of an undo block, supplied and owned by the caller.
class __NCUndoBlockHandler : public __NCBase {
 public:
  const char* ClassName() const override { return "__NCUndoBlockHandler"; }
  // Does the work: true keeps the edit, false cancels it.
  virtual bool Execute() = 0;
};

class NCUndoBlock : public __NCBase {
 public:
  const char* ClassName() const override { return "NCUndoBlock"; }
  // Opens a host edit under the title, runs the handler's Execute and ends
  // the edit when it answers true, cancels it otherwise; answers what the
  // handler answered. False, without running the handler, when the host
  // does not open the edit, and for a null handler. A null title is
  // "Plug-in Edit". A handler that throws has its edit cancelled before the
  // exception goes on.
  static bool Execute(__NCUndoBlockHandler* handler, const NCString* title);
};

#endif  // NOTAVO_FRAMEWORK_NCUI_H
