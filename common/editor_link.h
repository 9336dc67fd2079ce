// The link to a running Norvale editor: recognising its main window, the
// editor messages, and moving a whole text to or from it through the shared
// text block. A transfer ends with the whole text moved, or with "nothing"
// where the editor said so; every other end raises a failure (a block name
// that stays busy, a block that cannot be had, a text that no block holds or
// whose length and text keep disagreeing, a put block that someone else
// changed, a window that closed while the editor had a put), and the run ends
// with a report, never as if no text had been there. A window that is no
// editor window any more when a transfer comes to it ends the run as a wrong
// "/w=" window does.
//
// Our tools on one window take turns: each transfer waits in the kernel on a
// mutex named for the window's block, so a waiting tool costs no processor
// time and sends the editor nothing until its turn has come. The rule of the
// wait is in transfer_wait.h.
#pragma once

#include <cstdint>
#include <string>

#include "piece_text.h"
#include "win32.h"

/// The editor messages, sent to the editor main window.
enum : UINT {
  EDM_GETEDITWINDOW = WM_APP + 0x192,  // -> handle of the window holding the text
  EDM_QUERYPUTMODE = WM_APP + 0x195,   // -> signed answer; its sign picks the put mode
  EDM_GETTEXT = WM_APP + 0x19A,        // wParam mode -> low byte non-zero: text delivered
  EDM_PUTTEXT = WM_APP + 0x19B,        // wParam mode, lParam block size
};

/// Class name of an editor main window.
#define EDITOR_CLASS_NAME "TNorvaleMainForm"

extern WORD BoxTypeFormat;       // clipboard format "TEditor Box Type"
extern HWND EditorWindow;        // the editor main window the tool works on
extern HWND EditorOwnerWindow;   // owner of the editor that was in front at start-up

/// Start-up step: registers the clipboard format and presets EditorWindow
/// from the foreground window. The drivers replace that preset from "/w=".
void StartEditorLink();

/// True when `window` is an editor main window (its class name is exactly
/// "TNorvaleMainForm").
bool IsEditorWindow(HWND window);

/// The editor's editing window, or 0 when `window` is no editor.
HWND GetEditWindow(HWND window);

/// The editor's answer to EDM_QUERYPUTMODE, or 0 when `window` is no editor.
int32_t QueryPutMode(HWND window);

/// Hands `text` (up to its first NUL) to the editor with transfer `mode`.
/// Returns once the editor has taken it; raises a failure when it cannot.
void PutText(HWND window, const PieceText &text, int32_t mode);

/// A text the editor delivered: `length` bytes at `view.data`, a read view
/// of the block the editor wrote it into. The block's name is free again by
/// then; the view alone keeps the pages, until it goes. No view when the
/// text is empty.
struct DeliveredText {
  MappedView view;
  size_t length = 0;
  const char *Bytes() const { return static_cast<const char *>(view.data); }
};

/// How a get ended, short of a failure.
enum GetOutcome {
  GET_TEXT,     // the editor delivered a text, whole and not empty
  GET_NOTHING,  // the editor answered that it delivered nothing, or an empty text
};

/// Asks the editor for its text for transfer `mode` into `*text`. A text
/// that may have been cut to its block (it reaches the spare byte, and the
/// length asked again is not what arrived) is measured and asked for again,
/// a few times; after that, and on every other way the get can fail, a
/// failure is raised.
GetOutcome GetText(HWND window, int32_t mode, DeliveredText *text);

void PutTextMode0(HWND window, const PieceText &text);
void PutTextMode1(HWND window, const PieceText &text);
GetOutcome GetTextMode0(HWND window, DeliveredText *text);
GetOutcome GetTextMode1(HWND window, DeliveredText *text);
