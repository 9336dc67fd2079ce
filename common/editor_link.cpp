#include "editor_link.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "failure.h"
#include "text_block.h"
#include "transfer_wait.h"

WORD BoxTypeFormat;
HWND EditorWindow;
HWND EditorOwnerWindow;

namespace {

// A put block is filled a window at a time, so that a large text is never
// held twice in the tool's memory (once as the text, once as a view of the
// block); so is a get block searched where one view of it finds no room, and
// so is a put block checked. A multiple of the 64 KiB allocation
// granularity, as view offsets must be.
const uint32_t kViewWindow = 4u << 20;

// How long a message that the editor may still be handling for a tool that
// died in its transfer is given to run out, before a block of ours is made.
const DWORD kSettleMs = kHeldForGoodMs;

// How often a get is tried for a text that may have been cut (it grew while it
// moved, or the editor's length and its text disagree).
const int kMaxGets = 3;

/// Whether an error code says the system ran short of memory, address space
/// or paging file.
bool IsMemoryShortage(DWORD code) {
  return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
         code == ERROR_COMMITMENT_LIMIT || code == ERROR_NO_SYSTEM_RESOURCES;
}

/// A step on a block of ours that failed with `code`: the transfer cannot end
/// whole. Exhausted memory ends the run as such; anything else as a failed
/// input/output step at `where`.
[[noreturn]] void RaiseBlockFailure(DWORD code, const char *where) {
  if (IsMemoryShortage(code)) throw std::bad_alloc();
  RaiseIoFailure(code, where);
}

[[noreturn]] void RaiseBusyBlock(const std::string &name, const char *where) {
  RaiseFailure("Busy block", where,
               "The editor's block " + name + " stayed busy for " +
                   std::to_string(kHeldForGoodMs / 1000) + " s; no text was moved.");
}

/// The turn of one transfer on a window: our tools queue for it on a mutex
/// named for the window's block. A holder holds it for one transfer, which
/// ends when the editor has answered; a holder that dies leaves it abandoned.
/// Where no such mutex can be had (its name taken by an object of another
/// kind), the transfer goes without it and only the block's name is waited for.
///
/// A mutex dies with its last handle, so a holder that dies with nobody
/// queued leaves no abandoned turn behind. While it holds the turn, a holder
/// therefore also keeps a sign on the window: a global atom, which outlives
/// the process that added it (a killed tool, one stopped by Ctrl+C) until it
/// is deleted, on every Windows the tools run on. The next holder that finds
/// the sign takes it over as its own.
struct TransferTurn {
  HANDLE mutex;
  std::string signName;
  ATOM sign = 0;
  bool owned = false;
  explicit TransferTurn(const std::string &blockName)
      : mutex(CreateMutexA(nullptr, FALSE, (blockName + "_Turn").c_str())),
        signName(blockName + "_Busy") {}
  ~TransferTurn() {
    if (sign != 0) GlobalDeleteAtom(sign);
    if (mutex == nullptr) return;
    if (owned) ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  TransferTurn(const TransferTurn &) = delete;
  TransferTurn &operator=(const TransferTurn &) = delete;
};

/// How the block's name looks from outside, without taking it. Looking costs
/// the editor nothing. Only making the block tells for sure, so a failure to
/// open that names no holder counts as free.
NameSight LookAtName(const std::string &name) {
  HANDLE held = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (held != nullptr) {
    CloseHandle(held);
    return NAME_HELD;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_INVALID_HANDLE) return NAME_HELD;  // an object of another kind
  return code == ERROR_ACCESS_DENIED ? NAME_DENIED : NAME_FREE;
}

/// Takes the block's name with a marker of ours, an event, until the block
/// itself takes its place: queued tools see the name held while we measure,
/// and an editor still inside a dead tool's message opens no block by it.
/// NAME_FREE with the marker in `marker` when the name was free. A failure
/// that names no holder counts as free, without a marker: making the block
/// decides.
NameSight ClaimName(const std::string &name, OwnedHandle &marker) {
  SetLastError(NO_ERROR);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  const DWORD code = GetLastError();
  if (event != nullptr && code == ERROR_ALREADY_EXISTS) {
    CloseHandle(event);
    return NAME_HELD;
  }
  marker.Close();
  marker.handle = event;
  if (event != nullptr) return NAME_FREE;
  if (code == ERROR_INVALID_HANDLE) return NAME_HELD;
  return code == ERROR_ACCESS_DENIED ? NAME_DENIED : NAME_FREE;
}

/// Creates a fresh block of `size` bytes named `name`. Null, with `*seen` set
/// to who holds the name, when it belongs to someone else after all: an
/// object of that name that exists already is not ours to trust or to
/// overwrite, so it is let go of again. A block that cannot be made for any
/// other reason fails the transfer (at `where`).
HANDLE MakeTextBlock(const std::string &name, uint32_t size, const char *where, NameSight *seen) {
  // ERROR_ALREADY_EXISTS must be this call's own answer, not one left over.
  SetLastError(NO_ERROR);
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
  const DWORD code = GetLastError();
  if (mapping != nullptr && code != ERROR_ALREADY_EXISTS) return mapping;
  if (mapping != nullptr) {
    CloseHandle(mapping);
    *seen = NAME_HELD;
    return nullptr;
  }
  if (code == ERROR_INVALID_HANDLE || code == ERROR_ACCESS_DENIED) {
    *seen = code == ERROR_INVALID_HANDLE ? NAME_HELD : NAME_DENIED;
    return nullptr;
  }
  RaiseBlockFailure(code, where);
}

/// The operations of a transfer's wait (transfer_wait.h), Windows' own: the
/// turn, the name and its marker, the block, made of the size that `measure`
/// gives once the name is ours (a fetch measures the text only then). A
/// window that has gone when the block is to be made ends the run as a wrong
/// window does.
template <typename Measure>
struct WindowsWait {
  TransferTurn &turn;
  HWND window;
  const std::string &name;
  const char *where;
  Measure &measure;
  uint32_t size = 0;
  HANDLE mapping = nullptr;
  OwnedHandle marker;

  WindowsWait(TransferTurn &turnOf, HWND windowOf, const std::string &nameOf,
              const char *whereOf, Measure &measureOf)
      : turn(turnOf), window(windowOf), name(nameOf), where(whereOf), measure(measureOf) {}

  uint32_t Now() { return GetTickCount(); }

  TurnSight WaitForTurn(uint32_t ms) {
    if (turn.mutex == nullptr) return TURN_NONE;
    if (turn.owned) return TURN_OURS;
    const DWORD waited = WaitForSingleObject(turn.mutex, ms);
    if (waited == WAIT_TIMEOUT) return TURN_NOT_YET;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return TURN_NONE;
    turn.owned = true;
    return waited == WAIT_ABANDONED ? TURN_ABANDONED : TURN_OURS;
  }

  bool FindDeadTool() {
    if (turn.sign != 0) return false;  // ours already, from an earlier get of this transfer
    turn.sign = GlobalFindAtomA(turn.signName.c_str());
    if (turn.sign != 0) return true;   // left by a tool that died holding the turn
    // No atom to be had (the table full) leaves us without a sign: the next
    // tool then sees our death only through an abandoned turn.
    turn.sign = GlobalAddAtomA(turn.signName.c_str());
    return false;
  }

  NameSight LookAtName() { return ::LookAtName(name); }
  NameSight ClaimName() { return ::ClaimName(name, marker); }

  /// The editor answers a message of ours first, so that the dead tool's
  /// message, sent before it, has been taken up; then kSettleMs pass, our
  /// marker holding the name all the while. Nothing tells from outside when
  /// the editor is done with a message, so this is a bound, not a proof: a
  /// put block is checked after the editor has taken it as well.
  void Settle() {
    if (!IsEditorWindow(window)) RaiseWindowGone();
    SendMessageA(window, WM_NULL, 0, 0);
    Sleep(kSettleMs);
  }

  NameSight MakeBlock() {
    if (!IsEditorWindow(window)) RaiseWindowGone();
    size = measure();
    marker.Close();
    NameSight seen = NAME_FREE;
    mapping = MakeTextBlock(name, size, where, &seen);
    return mapping != nullptr ? NAME_FREE : seen;
  }

  void Pause(uint32_t ms) { Sleep(ms); }
};

/// The whole wait of one transfer (transfer_wait.h), and its block: made, or
/// the transfer given up with the busy-block failure.
template <typename Measure>
HANDLE MakeBlockInTurn(TransferTurn &turn, HWND window, const std::string &name,
                       const char *where, Measure measure, uint32_t *size) {
  WindowsWait<Measure> ops(turn, window, name, where, measure);
  if (RunTransferWait(ops) == WAIT_BUSY) RaiseBusyBlock(name, where);
  *size = ops.size;
  return ops.mapping;
}

/// How a walk through a put block ended.
enum PutBlockWalk {
  WALK_DONE,      // every window visited
  WALK_STOPPED,   // the visit said stop
  WALK_UNMAPPED,  // a window could not be mapped; the error code is in `*code`
};

/// Goes through a put block of `length` + 1 bytes a window at a time, each
/// mapped with `access`: `visit(bytes, at, fromText, n)` gets the window's
/// `n` bytes from block offset `at`, of which the first `fromText` belong to
/// the text, and the NUL follows in the last window. Stops where `visit` says
/// so, or where a window cannot be mapped.
template <typename Visit>
PutBlockWalk WalkPutBlock(HANDLE mapping, uint32_t length, DWORD access, DWORD *code,
                          Visit visit) {
  const uint32_t size = length + 1;
  for (uint32_t at = 0; at < size;) {
    const uint32_t n = std::min(kViewWindow, size - at);
    MappedView view(MapViewOfFile(mapping, access, 0, at, n));
    if (view.data == nullptr) {
      *code = GetLastError();
      return WALK_UNMAPPED;
    }
    const uint32_t fromText = at < length ? std::min(n, length - at) : 0;
    if (!visit(static_cast<char *>(view.data), at, fromText, n)) return WALK_STOPPED;
    at += n;
  }
  return WALK_DONE;
}

/// Writes the first `length` bytes of `text` and a NUL into a block of
/// `length` + 1 bytes, straight from the text's pieces.
void FillTextBlock(HANDLE mapping, const PieceText &text, uint32_t length) {
  DWORD code = 0;
  const PutBlockWalk walk = WalkPutBlock(
      mapping, length, FILE_MAP_WRITE, &code,
      [&text](char *bytes, uint32_t at, uint32_t fromText, uint32_t n) {
        CopyText(text, at, fromText, bytes);
        if (fromText < n) bytes[fromText] = '\0';  // the NUL, in the last window
        return true;
      });
  if (walk == WALK_UNMAPPED) RaiseBlockFailure(code, "PutText (map the block)");
}

/// Whether a put block of `length` + 1 bytes still holds exactly the text
/// and its NUL, once the editor has taken it: nobody else wrote into it while
/// the editor had it (an editor still inside a dead tool's get would). The
/// editor has the text by then, so a block that cannot be read back is no
/// failure of the transfer as such: the report says the text may be there.
void CheckPutBlock(HANDLE mapping, const PieceText &text, uint32_t length,
                   const std::string &name) {
  DWORD code = 0;
  const PutBlockWalk walk = WalkPutBlock(
      mapping, length, FILE_MAP_READ, &code,
      [&text](const char *bytes, uint32_t at, uint32_t fromText, uint32_t n) {
        return TextEquals(text, at, bytes, fromText) && (fromText == n || bytes[fromText] == '\0');
      });
  if (walk == WALK_STOPPED)
    RaiseFailure("Changed block", "PutText",
                 "Something else wrote into the editor's block " + name +
                     " while the editor took the text: the editor may have taken the text, or "
                     "other bytes in its place. Look at the editor before you feed the text "
                     "again.");
  if (walk == WALK_UNMAPPED)
    RaiseFailure("Unchecked block", "PutText",
                 "The editor has had the text, but its block " + name + " could not be read " +
                     "back (error " + std::to_string(code) +
                     ") to check that nothing else wrote into it: the editor may have taken the "
                     "text, or other bytes in its place. Look at the editor before you feed the "
                     "text again.");
}

/// The length of the text at the start of a block of `size` bytes, its NUL
/// looked for a window at a time: `size` when there is none.
uint32_t FindBlockText(HANDLE mapping, uint32_t size) {
  uint32_t length = 0;
  for (uint64_t at = 0; at < size; at += kViewWindow) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kViewWindow, size - at));
    MappedView window(MapViewOfFile(mapping, FILE_MAP_READ, 0, static_cast<DWORD>(at), n));
    if (window.data == nullptr) RaiseBlockFailure(GetLastError(), "GetText (map the block)");
    const uint32_t found =
        static_cast<uint32_t>(MeasureBlockText(static_cast<const char *>(window.data), n));
    length += found;
    if (found < n) break;
  }
  return length;
}

/// The text at the start of a delivered block of `size` bytes, as one read
/// view; `length` is `size` when the block holds no NUL. Where the whole
/// block finds no room in the address space (a 32-bit tool, an editor that
/// claims gigabytes for a short text), the NUL is looked for a window at a
/// time, and only the text is mapped.
DeliveredText ReadTextBlock(HANDLE mapping, uint32_t size) {
  DeliveredText text;
  text.view = MappedView(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size));
  if (text.view.data != nullptr) {
    text.length = MeasureBlockText(text.Bytes(), size);
    return text;
  }
  text.length = FindBlockText(mapping, size);
  if (text.length > 0 && text.length < size) {
    text.view = MappedView(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, text.length));
    if (text.view.data == nullptr) RaiseBlockFailure(GetLastError(), "GetText (map the text)");
  }
  return text;
}

/// The editor's text length, as its editing window answers it, and the size
/// of the block that holds it (with its spare byte). The editing window is
/// asked for each time: the editor may have changed it (another document)
/// since the last look. A length that no block can take ends the run as a
/// text too large, as nvfeed says it of its input.
uint32_t MeasureEditorText(HWND window, uint32_t *length) {
  if (!IsEditorWindow(window)) RaiseWindowGone();
  const HWND edit = GetEditWindow(window);
  const LRESULT answer = SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0);
  uint32_t size = 0;
  if (!TextLengthFromAnswer(static_cast<int64_t>(answer), length) ||
      !GetReadBlockSize(*length, &size))
    RaiseTextTooLarge("GetText");
  return size;
}

}  // namespace

void StartEditorLink() {
  BoxTypeFormat = LOWORD(RegisterClipboardFormatA("TEditor Box Type"));
  EditorOwnerWindow = nullptr;
  EditorWindow = GetForegroundWindow();
  if (IsEditorWindow(EditorWindow))
    EditorOwnerWindow = GetWindow(EditorWindow, GW_OWNER);
  else
    EditorWindow = nullptr;
}

bool IsEditorWindow(HWND window) {
  if (window == nullptr) return false;
  char name[256];
  int n = GetClassNameA(window, name, 255);
  if (n == 0) return false;
  name[std::min(n, 255)] = '\0';
  return strcmp(name, EDITOR_CLASS_NAME) == 0;
}

HWND GetEditWindow(HWND window) {
  if (!IsEditorWindow(window)) return nullptr;
  LRESULT answer = SendMessageA(window, EDM_GETEDITWINDOW, 0, 0);
  return WindowFromValue(static_cast<uint32_t>(answer));
}

int32_t QueryPutMode(HWND window) {
  if (!IsEditorWindow(window)) return 0;
  return static_cast<int32_t>(SendMessageA(window, EDM_QUERYPUTMODE, 0, 0));
}

void PutText(HWND window, const PieceText &text, int32_t mode) {
  if (!IsEditorWindow(window)) RaiseWindowGone();
  uint32_t size;
  if (!GetBlockSize(MeasureText(text), &size)) RaiseTextTooLarge("PutText");

  const std::string name = FormatBlockName(WindowValue(window));
  TransferTurn turn(name);
  OwnedHandle mapping(
      MakeBlockInTurn(turn, window, name, "PutText", [size] { return size; }, &size));
  FillTextBlock(mapping.handle, text, size - 1);
  // Every view is unmapped by now; the open handle keeps the block alive
  // while the editor takes the text.
  SendMessageA(window, EDM_PUTTEXT, static_cast<WPARAM>(mode), static_cast<LPARAM>(size));
  // A window that went while the editor had the text (closed, or its program
  // ended) says nothing of whether the text was taken first.
  if (!IsEditorWindow(window))
    RaiseFailure("Window closed", "PutText",
                 "The editor window " + std::to_string(WindowValue(window)) +
                     " closed while it handled the text; the editor may or may not have taken "
                     "it.");
  CheckPutBlock(mapping.handle, text, size - 1, name);
}

GetOutcome GetText(HWND window, int32_t mode, DeliveredText *text) {
  *text = DeliveredText();
  if (!IsEditorWindow(window)) RaiseWindowGone();

  const std::string name = FormatBlockName(WindowValue(window));
  TransferTurn turn(name);
  for (int tries = 1;; ++tries) {
    uint32_t size = 0;
    OwnedHandle mapping(MakeBlockInTurn(
        turn, window, name, "GetText",
        [window] {
          uint32_t length = 0;
          return MeasureEditorText(window, &length);
        },
        &size));

    // A block just created is zero-filled by the system, so an editor that
    // answers "delivered" but writes nothing yields the empty text.
    const LRESULT answer = SendMessageA(window, EDM_GETTEXT, static_cast<WPARAM>(mode), 0);
    if ((answer & 0xFF) == 0) {  // only the low byte counts
      if (!IsEditorWindow(window)) RaiseWindowGone();
      return GET_NOTHING;
    }
    *text = ReadTextBlock(mapping.handle, size);
    // A text that reaches the block's spare byte may have been cut to the
    // block: it is whole only if the editor's length, asked again, is what
    // arrived.
    uint32_t lengthAgain = 0;
    if (DeliveryNeedsLength(text->length, size)) MeasureEditorText(window, &lengthAgain);
    switch (JudgeDelivery(text->length, size, lengthAgain)) {
      case DELIVERY_NOTHING:
        *text = DeliveredText();
        return GET_NOTHING;
      case DELIVERY_WHOLE:
        // The view keeps the text; the name goes with the handle, and the
        // turn with it, so other tools go on while this one writes it out.
        return GET_TEXT;
      case DELIVERY_ASK_AGAIN:
        break;
    }
    *text = DeliveredText();
    if (tries == kMaxGets)
      RaiseFailure("Text not whole", "GetText",
                   "The editor's text and its length did not agree in " +
                       std::to_string(kMaxGets) + " gets through block " + name +
                       "; no text was written.");
  }
}

void PutTextMode0(HWND window, const PieceText &text) { PutText(window, text, 0); }
void PutTextMode1(HWND window, const PieceText &text) { PutText(window, text, 1); }
GetOutcome GetTextMode0(HWND window, DeliveredText *text) { return GetText(window, 0, text); }
GetOutcome GetTextMode1(HWND window, DeliveredText *text) { return GetText(window, 1, text); }
