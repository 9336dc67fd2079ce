// nvfeed: hands everything that arrives on standard input to a Norvale editor
// window that is waiting for it.
//
//   some-command | nvfeed [/nt] [/utf8] /w=<window handle in decimal>
//
// Standard input must be a pipe or a disk file; it is read to its end before
// the editor is looked at again. The text goes to the editor only when the
// window's title begins with the waiting marker and the text is not empty.
// /utf8 reads the input as UTF-8 and hands the editor the same characters in
// its ANSI code page (from_utf8.h).
#include <cstring>
#include <string>

#include "capture_input.h"
#include "code_page.h"
#include "editor_link.h"
#include "failure.h"
#include "from_utf8.h"
#include "messages.h"
#include "text_block.h"
#include "tool_common.h"
#include "tool_run.h"

namespace {

// The editor's title, read once after the input has ended: at most 259 bytes
// and a NUL. Zero-filled at start, so a failed read leaves an empty title.
char TitleBuffer[261];

void RunFeed() {
  EditorWindow = WindowFromValue(static_cast<uint32_t>(GetWindowOption("/w=")));
  if (!IsEditorWindow(EditorWindow)) {
    ReportError(MSG_WINDOW_HANDLE_ERROR);
    return;
  }
  const DWORD inputType = GetFileType(GetStdHandle(STD_INPUT_HANDLE));
  if (inputType != FILE_TYPE_PIPE && inputType != FILE_TYPE_DISK) {
    ReportError(MSG_INPUT_TYPE_ERROR);
    return;
  }

  // Released on every way out, a failure included: the handle first, then
  // the line list.
  Capture lines;
  OwnedHandle input(GetStdHandle(STD_INPUT_HANDLE));

  // Input whose reads fail before its end (a disk file's, a pipe's cut off
  // part way) has not given its text: that is reported like input of the
  // wrong kind, and nothing of it reaches the editor, never a part of it as
  // if it were all.
  if (!CaptureInput(input.handle, inputType == FILE_TYPE_DISK, lines)) {
    ReportError(MSG_INPUT_TYPE_ERROR);
    return;
  }
  // /utf8: the input is UTF-8, and the editor gets the same characters in
  // its code page, or nothing and a report that says why.
  const bool convert = GetSwitch("/utf8") && !AnsiCodePageIsUtf8();
  PieceText converted;
  if (convert) ConvertUtf8Input(lines.text, &converted);
  const PieceText &text = convert ? converted : lines.text;

  // A text that no block can hold cannot be moved: that is a failure, said
  // as one, before the editor is asked anything.
  uint32_t blockSize = 0;
  if (!GetBlockSize(text.length, &blockSize)) RaiseTextTooLarge("run");

  // The window may have closed while the input was read: that is said, as
  // for a wrong window, never taken for an editor that was not waiting.
  GetWindowTextA(EditorWindow, TitleBuffer, 260);
  if (!IsEditorWindow(EditorWindow)) RaiseWindowGone();
  if (memcmp(TitleBuffer, WAITING_MARKER, sizeof WAITING_MARKER - 1) != 0) return;
  if (text.length == 0) return;

  if (QueryPutMode(EditorWindow) < 0)
    PutTextMode0(EditorWindow, text);
  else
    PutTextMode1(EditorWindow, text);
}

}  // namespace

int main() { return RunTool(RunFeed, FAILURE_ON_STANDARD_OUTPUT); }
