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

// What a stop (Ctrl+C, Ctrl+Break, a closed console) means while the editor
// handles a message of ours. A stopped tool leaves its sign on the window,
// as a killed one does, and the next tool lets the message run out.
const StopPoint kStopInPut = {
    "PutText",
    "The run was stopped while the editor handled the text; the editor may or may not have "
    "taken it. Look at the editor before you feed the text again."};
const StopPoint kStopInGet = {
    "GetText", "The run was stopped while the editor wrote its text; none of it was written out."};

/// Holds the run's stop point for the rest of the scope.
struct AtStopPoint {
  explicit AtStopPoint(const StopPoint *point) { SetStopPoint(point); }
  ~AtStopPoint() { SetStopPoint(nullptr); }
  AtStopPoint(const AtStopPoint &) = delete;
  AtStopPoint &operator=(const AtStopPoint &) = delete;
};

[[noreturn]] void RaiseBusyBlock(const std::string &name, const char *where) {
  RaiseFailure("Busy block", where,
               "The editor's block " + name + " stayed busy for " +
                   std::to_string(kHeldForGoodMs / 1000) + " s; no text was moved.");
}

/// The name of the proof that the atom `sign` of `signName` is a tool's sign.
std::string ProofName(const std::string &signName, ATOM sign) {
  return signName + "_" + std::to_string(sign);
}

/// The turn of one transfer on a window: our tools queue for it on a mutex
/// named for the window's block. A holder holds it for one transfer, which
/// ends when the editor has answered; a holder that dies leaves it abandoned.
/// Where no such mutex can be had (its name taken by an object of another
/// kind), the transfer goes without it: only the block's name is waited for,
/// and a dead tool's message is let run out first, as nothing else can say
/// there is none.
///
/// A mutex dies with its last handle, so a holder that dies with nobody
/// queued leaves no abandoned turn behind. While it holds the turn, a holder
/// therefore also keeps a sign on the window: a global atom, which outlives
/// the process that added it (a killed tool, one stopped by Ctrl+C) until it
/// is deleted, on every Windows the tools run on. Anyone may add an atom of
/// that name, so the sign comes with its proof: a second atom named for the
/// sign's own value, which a tool adds with it and deletes with it. The next
/// holder that finds both takes them over; they are its own once the dead
/// tool's message has run out, and until then they stay for the tool after
/// it. An atom of the sign's name without its proof is a stranger's: it is
/// neither heeded nor deleted (our own sign adds to its count, and takes its
/// share off again).
struct TransferTurn {
  HANDLE mutex;
  std::string signName;
  ATOM sign = 0;          // the sign's atom on the window: ours, or a dead tool's
  ATOM proof = 0;         // and its proof
  bool signOurs = false;  // ours to delete when the transfer ends
  bool owned = false;
  explicit TransferTurn(const std::string &blockName)
      : mutex(CreateMutexA(nullptr, FALSE, (blockName + "_Turn").c_str())),
        signName(blockName + "_Busy") {}
  ~TransferTurn() {
    if (signOurs) {
      GlobalDeleteAtom(proof);
      GlobalDeleteAtom(sign);
    }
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
    const ATOM found = GlobalFindAtomA(turn.signName.c_str());
    const ATOM proof = found != 0 ? GlobalFindAtomA(ProofName(turn.signName, found).c_str()) : 0;
    if (proof != 0) {  // left by a tool that died holding the turn
      turn.sign = found;
      turn.proof = proof;
      return true;
    }
    // Where no sign can be left (the atom table full), a tool before us may
    // not have been able to leave one either: its message is let run out.
    turn.sign = GlobalAddAtomA(turn.signName.c_str());
    if (turn.sign == 0) return true;
    turn.proof = GlobalAddAtomA(ProofName(turn.signName, turn.sign).c_str());
    if (turn.proof == 0) {
      GlobalDeleteAtom(turn.sign);
      turn.sign = 0;
      return true;
    }
    turn.signOurs = true;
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
    // The dead tool's sign has done its work; it is ours now, to go when our
    // transfer ends.
    turn.signOurs = turn.sign != 0;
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
HANDLE MakeBlockInTurn(TransferTurn &turn, bool first, HWND window, const std::string &name,
                       const char *where, Measure measure) {
  WindowsWait<Measure> ops(turn, window, name, where, measure);
  if (RunTransferWait(ops, first) == WAIT_BUSY) RaiseBusyBlock(name, where);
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

/// A delivered get block, read as ReadDelivery (text_block.h) says: the
/// text's view, and windows of the block looked through for its NUL.
struct BlockReader {
  HANDLE mapping;
  MappedView view;
  explicit BlockReader(HANDLE mappingOf) : mapping(mappingOf) {}
  bool MapText(uint32_t n) {
    view = MappedView(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, n));
    return view.data != nullptr;
  }
  const char *TextBytes() { return static_cast<const char *>(view.data); }
  uint32_t MeasureWindow(uint32_t at, uint32_t n) {
    MappedView window(MapViewOfFile(mapping, FILE_MAP_READ, 0, at, n));
    if (window.data == nullptr) RaiseBlockFailure(GetLastError(), "GetText (map the block)");
    return static_cast<uint32_t>(MeasureBlockText(static_cast<const char *>(window.data), n));
  }
  [[noreturn]] void TextRefused() { RaiseBlockFailure(GetLastError(), "GetText (map the text)"); }
};

/// The editor's text length, as its editing window answers it, and the size
/// of the block that holds it (with its spare byte). The editing window is
/// asked for each time: the editor may have changed it (another document)
/// since the last look. A length that no block can take ends the run as a
/// text too large, as nvfeed says it of its input.
uint32_t MeasureEditorText(HWND window, uint32_t *length) {
  if (!IsEditorWindow(window)) RaiseWindowGone();
  const HWND edit = GetEditWindow(window);
  const LRESULT answer = SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0);
  if (!TextLengthFromAnswer(static_cast<int64_t>(answer), length)) RaiseTextTooLarge("GetText");
  uint32_t size = 0;
  if (!GetReadBlockSize(*length, &size)) {
    const uint32_t largest = UINT32_MAX - 1 - kGetSpareBytes;
    RaiseFailure("Text too large", "GetText",
                 "No block the editor can take holds a text of 4 GiB - " +
                     std::to_string(UINT32_MAX - largest) + " bytes (" +
                     std::to_string(largest + 1) +
                     ") or more with room to show that it came whole.");
  }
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
  OwnedHandle mapping(MakeBlockInTurn(turn, true, window, name, "PutText", [size] { return size; }));
  FillTextBlock(mapping.handle, text, size - 1);
  // Every view is unmapped by now; the open handle keeps the block alive
  // while the editor takes the text.
  AtStopPoint stopPoint(&kStopInPut);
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
    uint32_t measured = 0;
    OwnedHandle mapping(MakeBlockInTurn(turn, tries == 1, window, name, "GetText",
                                        [window, &measured] {
                                          return MeasureEditorText(window, &measured);
                                        }));

    // A block just created is zero-filled by the system, so an editor that
    // answers "delivered" but writes nothing yields the empty text.
    AtStopPoint stopPoint(&kStopInGet);
    const LRESULT answer = SendMessageA(window, EDM_GETTEXT, static_cast<WPARAM>(mode), 0);
    if ((answer & 0xFF) == 0) {  // only the low byte counts
      if (!IsEditorWindow(window)) RaiseWindowGone();
      return GET_NOTHING;
    }
    // Whole only where it ends within the length measured for this block: a
    // longer text, or one without its NUL, may have been cut to the block,
    // and is measured and asked for again.
    BlockReader reader(mapping.handle);
    uint32_t length = 0;
    switch (ReadDelivery(reader, measured, &length)) {
      case DELIVERY_NOTHING:
        return GET_NOTHING;
      case DELIVERY_WHOLE:
        // The view keeps the text; the name goes with the handle, and the
        // turn with it, so other tools go on while this one writes it out.
        text->view = std::move(reader.view);
        text->length = length;
        return GET_TEXT;
      case DELIVERY_ASK_AGAIN:
        break;
    }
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
