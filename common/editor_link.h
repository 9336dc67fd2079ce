// The link to a running Norvale editor: recognising its main window, the
// editor messages, and moving a whole text to or from it through the shared
// text block. A step that fails before anything is moved ends the call with
// the empty text or 0. A transfer that was under way and cannot end whole
// raises a failure instead: a block name that stays busy, a block that
// cannot be had or mapped for want of memory. Then the run ends with a
// report, never as if no text had been there.
//
// Our tools on one window take turns: each transfer waits in the kernel on a
// mutex named for the window's block, so a waiting tool costs no processor
// time and sends the editor nothing until its turn has come.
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

/// The text the editor delivers for transfer `mode`; empty when the window
/// is no editor, the editor delivered nothing, or its block held no text.
DeliveredText GetText(HWND window, int32_t mode);

void PutTextMode0(HWND window, const PieceText &text);
void PutTextMode1(HWND window, const PieceText &text);
DeliveredText GetTextMode0(HWND window);
DeliveredText GetTextMode1(HWND window);
