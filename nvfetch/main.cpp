// nvfetch: prints the text of a running Norvale editor window on standard
// output, byte for byte.
//
//   nvfetch /w=<window handle in decimal>
//
// The selection (transfer mode 1) is asked for first; when the editor says it
// has none, the whole text (mode 0). A get that fails any other way ends the
// run with a report: the whole text is never printed where the selection was
// asked for. The text is fetched whole before any of it is written, so the
// editor never waits on whoever reads our output, and the block's name is
// free again before the first byte goes out: a slow reader keeps no other
// tool waiting. On the NT family the text is written straight from the block
// the editor filled; the 95 family may keep a block's name for as long as a
// view of it is mapped, so there the text is copied out first.
#include <algorithm>
#include <string>

#include "editor_link.h"
#include "failure.h"
#include "messages.h"
#include "output.h"
#include "tool_common.h"
#include "tool_run.h"

namespace {

const StopPoint kStopWhileWriting = {
    "nvfetch (write standard output)",
    "The run was stopped while it wrote the text out; what was written may be only a part of "
    "it."};

/// Writes the `count` bytes at `bytes` to standard output. Every write is
/// checked: a text that does not arrive whole (no usable standard output, a
/// reader that has gone, a full disk) is an unhandled failure, never a
/// success.
void WriteStandardOutput(const char *bytes, size_t count) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsUsableHandle(out))
    RaiseIoFailure(ERROR_INVALID_HANDLE, "nvfetch (open standard output)");
  const DWORD type = GetFileType(out);
  if (type == FILE_TYPE_UNKNOWN) {
    const DWORD code = GetLastError();
    RaiseIoFailure(code != NO_ERROR ? code : ERROR_INVALID_HANDLE,
                   "nvfetch (open standard output)");
  }

  SetStopPoint(&kStopWhileWriting);
  const bool console = type == FILE_TYPE_CHAR;
  const size_t limit = OutputPieceSize(console);
  for (size_t at = 0; at < count;) {
    const size_t piece = console ? ConsolePieceLength(bytes, count, at, limit, IsAnsiLeadByte)
                                 : std::min(limit, count - at);
    DWORD written = 0;
    if (!WriteFile(out, bytes + at, static_cast<DWORD>(piece), &written, nullptr))
      RaiseIoFailure(GetLastError(), "nvfetch (write standard output)");
    if (console) {
      // A console of Windows 7 and earlier on code page 65001 reports the
      // characters it wrote, not the bytes; it always takes the whole piece.
      at += piece;
      continue;
    }
    if (written == 0) RaiseIoFailure(ERROR_WRITE_FAULT, "nvfetch (write standard output)");
    at += written;
  }
  SetStopPoint(nullptr);
}

void RunFetch() {
  EditorWindow = WindowFromValue(static_cast<uint32_t>(GetWindowOption("/w=")));
  if (!IsEditorWindow(EditorWindow)) {
    ReportError(MSG_WINDOW_HANDLE_ERROR);
    return;
  }

  DeliveredText text;
  if (GetTextMode1(EditorWindow, &text) == GET_NOTHING &&
      GetTextMode0(EditorWindow, &text) == GET_NOTHING)
    return;
  if (IsNtFamily()) {
    WriteStandardOutput(text.Bytes(), text.length);
    return;
  }
  const std::string copy(text.Bytes(), text.length);
  text = DeliveredText();
  WriteStandardOutput(copy.data(), copy.size());
}

}  // namespace

int main() { return RunTool(RunFetch, FAILURE_AWAY_FROM_DATA); }
