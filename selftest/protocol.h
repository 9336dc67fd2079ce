// What the tools must do on the wire and in their words, written out here as
// the editor's documentation and our own documents give it: the editor's
// class and its four messages, the shared block's name, the waiting marker,
// the two messages byte for byte and the failure report's form. The self-test
// judges the tools by these alone and takes none of them from the tools' own
// sources, so a wrong constant there fails the tools' cases instead of moving
// the self-test along with it. The stand-in editor answers by them too.
#pragma once

#include <cstdint>
#include <string>

#include "win32.h"

/// The class of an editor main window.
extern const char kEditorClass[];

/// The editor's messages to its main window: WM_APP (0x8000) plus 0x192,
/// 0x195, 0x19A and 0x19B.
const UINT kEdmGetEditWindow = 0x8192;  // -> its editing window
const UINT kEdmQueryPutMode = 0x8195;   // -> a signed answer; negative asks for mode 0
const UINT kEdmGetText = 0x819A;        // wParam mode -> low byte non-zero: text delivered
const UINT kEdmPutText = 0x819B;        // wParam mode, lParam the block's size

/// The shared block's name for the main window `window`: "Norvale_Map_" and
/// the handle in unsigned decimal, no sign, no leading zeros.
std::string BlockName(uint32_t window);

/// "[待機中]" in code page 932: a title that begins with it takes a feed.
extern const std::string kWaitingMarker;

/// What a tool writes to standard error for a window that is no editor, and
/// for a console as nvfeed's input: the message and CR LF.
extern const std::string kWindowHandleError;
extern const std::string kInputTypeError;

/// A failure report: "<kind> in <program> at <where>." ended by LF alone,
/// then `text` ended by CR LF.
std::string FailureReport(const std::string &kind, const std::string &program,
                          const std::string &where, const std::string &text);

/// Empty when `report` has that form with this `kind` and `program`, any
/// `where`, and a second line that gives a system error ("System error N"
/// and the system's own text, in whatever language it has); else what is
/// wrong with it.
std::string CheckSystemErrorReport(const std::string &report, const std::string &kind,
                                   const std::string &program);

/// The second line of the report of a block name that stayed held.
std::string BusyBlockText(const std::string &blockName);

/// The second line of the report of exhausted memory.
extern const char kOutOfMemoryText[];
