// A stand-in for the Norvale editor, for tests and the demo: a main window of
// the editor's class with an editing child window, answering the editor
// messages the way the real editor does, plus switches to make it misbehave.
// It runs on a thread of its own, inside a test process or in its own program.
//
// Which class it registers, which messages it answers and which block name it
// opens are spelled by the program that links it (kStubProtocol): the
// self-test spells them itself, so that the editor it runs answers what it
// expects and not what the tools under judgement were built with; the test
// programs take the tools' own (editor/tools_protocol.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"

/// The editor's side of the protocol.
struct StubProtocol {
  const char *className;  // of the main window
  UINT getEditWindow;     // -> the editing window
  UINT queryPutMode;      // -> the put mode answer
  UINT getText;           // wParam mode -> the text written into the block
  UINT putText;           // wParam mode, lParam size -> the text taken from the block
  std::string (*blockName)(uint32_t mainWindow);  // the shared block's name
};

/// Defined by the program that links the editor.
extern const StubProtocol kStubProtocol;

/// What the editor does with one EDM_GETTEXT transfer mode.
enum StubDelivery {
  DELIVER_TEXT,     // the text for the mode (1: selection, 0: whole text) and a NUL
  DELIVER_RAW,      // `raw` as it stands, cut to the block, no NUL added
  DELIVER_NOTHING,  // writes nothing (the answer still says what `answer` says)
  DELIVER_FILL,     // fills all it sees of the block (to the end of its last page) with 'X'
};

struct StubGetReply {
  StubDelivery delivery = DELIVER_TEXT;
  std::string raw;
  uint32_t answer = 1;  // the EDM_GETTEXT result; only its low byte counts
};

struct StubEditorConfig {
  std::string text;           // the whole text
  size_t selStart = 0;        // selection [selStart, selEnd) within text
  size_t selEnd = 0;
  std::string title;          // main window title, as bytes
  int32_t putModeAnswer = 0;  // answer to EDM_QUERYPUTMODE
  StubGetReply get[2];        // per transfer mode 0 and 1
  bool editWindowOverride = false;  // answer EDM_GETEDITWINDOW with editWindowValue
  uint32_t editWindowValue = 0;
  bool lengthOverride = false;      // the editing window answers WM_GETTEXTLENGTH with
  uint32_t lengthValue = 0;         // lengthValue, and WM_GETTEXT with the text cut to it
                                    // (Wine measures a length from another process so)
  UINT destroyOnMessage = 0;     // destroy the main window while handling this message
  UINT destroyAfterMessage = 0;  // destroy it once this message is handled, before the answer
  UINT vanishOnMessage = 0;      // destroy it as this message arrives, and handle nothing more
                                 // (an editor closed, or ended, in the middle of a transfer)
  DWORD transferDelayMs = 0;  // take this long over each EDM_GETTEXT and EDM_PUTTEXT, as an
                              // editor busy with a large text does, answering other messages
                              // meanwhile; the tool holds its block all that time
  bool delayUntilAnother = false;  // end that time early once a transfer that arrived meanwhile
                                   // is done (a dead tool's message that lasts as long as it may)
  DWORD transferBusyMs = 0;   // then this long again without answering anything, before the
                              // block is opened
  std::string growOnGet;      // appended to the text as each EDM_GETTEXT of mode 0 arrives, after
  int growGets = 0;           // the tool has measured it (a user typing): for this many gets
  std::string insertOnGet;    // inserted at the text's start as each EDM_GETTEXT of mode 0
  size_t dropAfterGet = 0;    // arrives, after the tool has measured it, and this many bytes
  int changeGets = 0;         // taken from its start once the get is handled: for this many gets
  uint32_t blockPastLength = 0;  // DELIVER_TEXT: the block is the length last measured plus this
                                 // many bytes, and the text and its NUL are cut to it, as by an
                                 // editor that knows its block; 0: the text is cut to the view,
                                 // which is known only to the page
  bool cutWholeCharacters = false;  // DELIVER_TEXT: a cut never splits a double-byte character of
                                    // code page 932, stopping a byte short where it would
  std::string getMarkPath;    // a file made anew as each EDM_GETTEXT arrives: the benchmark's
                              // sign that the tool has measured the text and made its block
};

/// One editor message as the editor saw it.
struct StubRecord {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::string blockName;      // the name it opened the block by
  bool blockOpened = false;   // OpenFileMappingA found the block
  size_t viewSize = 0;        // the view's region size (page-rounded)
  std::string received;       // EDM_PUTTEXT: the text up to its NUL within lParam bytes
  std::string blockBytes;     // EDM_PUTTEXT: all lParam bytes of the block
  bool insideAnother = false; // EDM_GETTEXT, EDM_PUTTEXT: it arrived while the editor was still
                              // handling another of them (answering messages meanwhile)
};

struct StubEditor;

/// Starts an editor window on a new thread; returns once the window exists.
/// Null when the thread could not be started, or made no window within 30 s.
StubEditor *StartStubEditor(const StubEditorConfig &config);

/// Ends the editor's window and thread.
void StopStubEditor(StubEditor *editor);

HWND StubMainWindow(StubEditor *editor);
HWND StubEditWindow(StubEditor *editor);

/// Replaces the whole configuration (text, title, answers, switches). The
/// editor's own thread sets the window's title; false when it did not within
/// 10 s (held in a message it cannot finish, or its window gone), and the
/// title is then left for that thread to set if it ever comes back.
bool SetStubConfig(StubEditor *editor, const StubEditorConfig &config);

/// The current configuration, including the text after any put.
StubEditorConfig GetStubConfig(StubEditor *editor);

/// The editor messages seen since the last call, in order. A message is
/// recorded once the editor has handled it.
std::vector<StubRecord> TakeStubRecords(StubEditor *editor);

/// How many messages `message` have arrived so far, handled or not.
size_t StubArrivals(StubEditor *editor, UINT message);

/// Registers the window classes without making a window (idempotent).
void RegisterStubClasses();
