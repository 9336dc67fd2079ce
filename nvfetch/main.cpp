// nvfetch: prints the text of a running Norvale editor window on standard
// output, byte for byte.
//
//   nvfetch [/utf8] /w=<window handle in decimal>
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
//
// /utf8 writes the text as UTF-8 to a pipe or a file, converted from the
// ANSI code page (to_utf8.h); a console shows the editor's characters as they
// are, and a system whose ANSI code page is UTF-8 has nothing to convert.
#include <algorithm>
#include <string>

#include "code_page.h"
#include "editor_link.h"
#include "failure.h"
#include "messages.h"
#include "output.h"
#include "to_utf8.h"
#include "tool_common.h"
#include "tool_run.h"

namespace {

const StopPoint kStopWhileWriting = {
    "nvfetch (write standard output)",
    "The run was stopped while it wrote the text out; what was written may be only a part of "
    "it."};

// Standard output, once it is open for the text.
HANDLE Output = nullptr;
bool OutputIsConsole = false;

/// Opens standard output for the text: a text that cannot arrive whole (no
/// usable standard output) is an unhandled failure, never a success.
void OpenStandardOutput() {
  Output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsUsableHandle(Output))
    RaiseIoFailure(ERROR_INVALID_HANDLE, "nvfetch (open standard output)");
  const DWORD type = GetFileType(Output);
  if (type == FILE_TYPE_UNKNOWN) {
    const DWORD code = GetLastError();
    RaiseIoFailure(code != NO_ERROR ? code : ERROR_INVALID_HANDLE,
                   "nvfetch (open standard output)");
  }
  OutputIsConsole = type == FILE_TYPE_CHAR;
}

/// The console piece of the text at `at`: whole characters of the ANSI code
/// page, UTF-8 ones where that is the code page.
size_t ConsolePiece(const char *bytes, size_t count, size_t at, size_t limit) {
  static const bool utf8 = AnsiCodePageIsUtf8();
  return utf8 ? Utf8ConsolePieceLength(bytes, count, at, limit)
              : ConsolePieceLength(bytes, count, at, limit, IsAnsiLeadByte);
}

/// Writes the `count` bytes at `bytes` to standard output. Every write is
/// checked: a text that does not arrive whole (a reader that has gone, a full
/// disk) is an unhandled failure, never a success.
void WriteStandardOutput(const char *bytes, size_t count) {
  const size_t limit = OutputPieceSize(OutputIsConsole);
  for (size_t at = 0; at < count;) {
    const size_t piece = OutputIsConsole ? ConsolePiece(bytes, count, at, limit)
                                         : std::min(limit, count - at);
    DWORD written = 0;
    if (!WriteFile(Output, bytes + at, static_cast<DWORD>(piece), &written, nullptr))
      RaiseIoFailure(GetLastError(), "nvfetch (write standard output)");
    if (OutputIsConsole) {
      // A console of Windows 7 and earlier on code page 65001 reports the
      // characters it wrote, not the bytes; it always takes the whole piece.
      at += piece;
      continue;
    }
    if (written == 0) RaiseIoFailure(ERROR_WRITE_FAULT, "nvfetch (write standard output)");
    at += written;
  }
}

/// Writes the text out: as it is, or converted to UTF-8 where /utf8 asks for
/// it and there is something to convert (checked whole first, so that
/// nothing is written of a text that cannot be).
void WriteText(const char *bytes, size_t count, bool utf8) {
  OpenStandardOutput();
  const bool convert = utf8 && !OutputIsConsole && !AnsiCodePageIsUtf8();
  if (convert) CheckConvertsToUtf8(bytes, count);
  SetStopPoint(&kStopWhileWriting);
  if (convert)
    WriteAsUtf8(bytes, count, WriteStandardOutput);
  else
    WriteStandardOutput(bytes, count);
  SetStopPoint(nullptr);
}

void RunFetch() {
  EditorWindow = WindowFromValue(static_cast<uint32_t>(GetWindowOption("/w=")));
  if (!IsEditorWindow(EditorWindow)) {
    ReportError(MSG_WINDOW_HANDLE_ERROR);
    return;
  }
  const bool utf8 = GetSwitch("/utf8");

  DeliveredText text;
  if (GetTextMode1(EditorWindow, &text) == GET_NOTHING &&
      GetTextMode0(EditorWindow, &text) == GET_NOTHING)
    return;
  if (IsNtFamily()) {
    WriteText(text.Bytes(), text.length, utf8);
    return;
  }
  const std::string copy(text.Bytes(), text.length);
  text = DeliveredText();
  WriteText(copy.data(), copy.size(), utf8);
}

}  // namespace

int main() { return RunTool(RunFetch, FAILURE_AWAY_FROM_DATA); }
