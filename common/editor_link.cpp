#include "editor_link.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "text_block.h"
#include "tool_common.h"

WORD BoxTypeFormat;
HWND EditorWindow;
HWND EditorOwnerWindow;

namespace {

// A put block is filled a window at a time, so that a large text is never
// held twice in the tool's memory (once as the text, once as a view of the
// block); so is a get block searched where one view of it finds no room. A
// multiple of the 64 KiB allocation granularity, as view offsets must be.
const uint32_t kViewWindow = 4u << 20;

// A block name that another holder keeps this long, while the transfer's
// turn is ours, is held for good: the transfer is given up.
const DWORD kHeldForGoodMs = 10000;
const DWORD kNamePollMs = 50;

/// The turn of one transfer on a window: our tools queue for it on a mutex
/// named for the window's block, a fair wait in the kernel that costs no
/// processor time and sends the editor nothing. A holder holds it for one
/// transfer, which ends when the editor has answered; a holder that dies
/// leaves it abandoned, and the next in line takes it over. Where no such
/// mutex can be had (its name taken by an object of another kind), the
/// transfer goes without it and only the block name is waited for.
struct TransferTurn {
  HANDLE mutex;
  explicit TransferTurn(const std::string &blockName)
      : mutex(CreateMutexA(nullptr, FALSE, (blockName + "_Turn").c_str())) {
    if (mutex == nullptr) return;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(mutex);
      mutex = nullptr;
    }
  }
  ~TransferTurn() {
    if (mutex == nullptr) return;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  TransferTurn(const TransferTurn &) = delete;
  TransferTurn &operator=(const TransferTurn &) = delete;
};

/// Whether an error code says the system ran short of memory, address space
/// or paging file.
bool IsMemoryShortage(DWORD code) {
  return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
         code == ERROR_COMMITMENT_LIMIT || code == ERROR_NO_SYSTEM_RESOURCES;
}

/// A view of a block of ours that cannot be had: the transfer cannot end
/// whole. Exhausted memory ends the run as such; anything else as a failed
/// input/output step at `where`.
[[noreturn]] void RaiseViewFailure(DWORD code, const char *where) {
  if (IsMemoryShortage(code)) throw std::bad_alloc();
  RaiseIoFailure(code, where);
}

/// Whether the block's name looks free: no block of that name opens, and
/// nothing says an object of another kind (ERROR_INVALID_HANDLE) or one we
/// may not open holds it. Looking costs the editor nothing. Only making the
/// block tells for sure, so any other failure to open counts as free: at
/// worst the transfer tries to make its block and finds the name taken.
bool IsBlockNameFree(const std::string &name) {
  HANDLE held = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (held != nullptr) {
    CloseHandle(held);
    return false;
  }
  const DWORD code = GetLastError();
  return code != ERROR_INVALID_HANDLE && code != ERROR_ACCESS_DENIED;
}

/// Creates a fresh block of `size` bytes named `name`. Null, with `*taken`
/// set, when the name belongs to someone else after all: an object of that
/// name that exists already is not ours to trust or to overwrite, so it is
/// let go of again. Null, `*taken` clear, when no block can be made. Memory
/// too short for the block is raised as exhausted memory.
HANDLE MakeTextBlock(const std::string &name, uint32_t size, bool *taken) {
  // ERROR_ALREADY_EXISTS must be this call's own answer, not one left over.
  SetLastError(NO_ERROR);
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
  const DWORD code = GetLastError();
  *taken = mapping != nullptr ? code == ERROR_ALREADY_EXISTS
                              : code == ERROR_INVALID_HANDLE || code == ERROR_ACCESS_DENIED;
  if (mapping == nullptr) {
    if (IsMemoryShortage(code)) throw std::bad_alloc();
    return nullptr;
  }
  if (!*taken) return mapping;
  CloseHandle(mapping);
  return nullptr;
}

/// Within the transfer's turn, waits until the block's name is free and then
/// makes the block, of the size that `measure` gives at that moment (a fetch
/// measures the text only once the name is free: a transfer that held it may
/// have changed the text). Null when `measure` finds no size a block can have
/// or no block can be made. A name that stays taken for kHeldForGoodMs ends
/// the run with the busy-block failure; seeing it free starts the count anew.
template <typename Measure>
HANDLE MakeBlockWhenFree(const std::string &name, const char *where, Measure measure,
                         uint32_t *size) {
  DWORD takenSince = GetTickCount();
  for (;;) {
    if (IsBlockNameFree(name)) {
      if (!measure(size)) return nullptr;
      bool taken = false;
      HANDLE mapping = MakeTextBlock(name, *size, &taken);
      if (!taken) return mapping;
      takenSince = GetTickCount();
    }
    if (GetTickCount() - takenSince >= kHeldForGoodMs)
      RaiseFailure("Busy block", where,
                   "The editor's block " + name + " stayed busy for " +
                       std::to_string(kHeldForGoodMs / 1000) + " s; no text was moved.");
    Sleep(kNamePollMs);
  }
}

/// Writes the first `length` bytes of `text` and a NUL into a block of
/// `length` + 1 bytes, straight from the text's pieces.
void FillTextBlock(HANDLE mapping, const PieceText &text, uint32_t length) {
  const uint32_t size = length + 1;
  for (uint32_t at = 0; at < size;) {
    const uint32_t n = std::min(kViewWindow, size - at);
    MappedView view(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, at, n));
    if (view.data == nullptr) RaiseViewFailure(GetLastError(), "PutText (map the block)");
    char *dest = static_cast<char *>(view.data);
    const uint32_t fromText = at < length ? std::min(n, length - at) : 0;
    CopyText(text, at, fromText, dest);
    if (fromText < n) dest[fromText] = '\0';  // the terminating NUL, in the last window
    at += n;
  }
}

/// The length of the text at the start of a block of `size` bytes, its NUL
/// looked for a window at a time: `size` when there is none.
uint32_t FindBlockText(HANDLE mapping, uint32_t size) {
  uint32_t length = 0;
  for (uint64_t at = 0; at < size; at += kViewWindow) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kViewWindow, size - at));
    MappedView window(MapViewOfFile(mapping, FILE_MAP_READ, 0, static_cast<DWORD>(at), n));
    if (window.data == nullptr) RaiseViewFailure(GetLastError(), "GetText (map the block)");
    const uint32_t found =
        static_cast<uint32_t>(MeasureBlockText(static_cast<const char *>(window.data), n));
    length += found;
    if (found < n) break;
  }
  return length;
}

/// The NUL-terminated text at the start of a delivered block of `size`
/// bytes, as one read view. A block without a NUL within its size holds no
/// trustworthy text (an editor that wrote past the length it reported would
/// otherwise come back cut short): no text then. Where the whole block finds
/// no room in the address space (a 32-bit tool, an editor that claims
/// gigabytes for a short text), the NUL is looked for a window at a time,
/// and only the text is mapped.
DeliveredText ReadTextBlock(HANDLE mapping, uint32_t size) {
  DeliveredText text;
  text.view = MappedView(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size));
  if (text.view.data != nullptr) {
    text.length = MeasureBlockText(text.Bytes(), size);
  } else {
    text.length = FindBlockText(mapping, size);
    if (text.length > 0 && text.length < size) {
      text.view = MappedView(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, text.length));
      if (text.view.data == nullptr) RaiseViewFailure(GetLastError(), "GetText (map the text)");
    }
  }
  if (text.length == 0 || text.length == size) return DeliveredText();
  return text;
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
  if (!IsEditorWindow(window)) return;
  uint32_t size;
  if (!GetBlockSize(MeasureText(text), &size)) return;

  const std::string name = FormatBlockName(WindowValue(window));
  TransferTurn turn(name);
  OwnedHandle mapping(MakeBlockWhenFree(name, "PutText", [](uint32_t *) { return true; }, &size));
  if (!mapping.Valid()) return;
  FillTextBlock(mapping.handle, text, size - 1);
  // Every view is unmapped by now; the open handle keeps the block alive
  // while the editor takes the text.
  SendMessageA(window, EDM_PUTTEXT, static_cast<WPARAM>(mode), static_cast<LPARAM>(size));
}

DeliveredText GetText(HWND window, int32_t mode) {
  if (!IsEditorWindow(window)) return DeliveredText();
  HWND edit = GetEditWindow(window);

  const std::string name = FormatBlockName(WindowValue(window));
  TransferTurn turn(name);
  uint32_t size = 0;
  // The length is a 32-bit count on every build: only the answer's low 32
  // bits count, and 0xFFFFFFFF leaves no room for the NUL.
  OwnedHandle mapping(MakeBlockWhenFree(name, "GetText", [edit](uint32_t *blockSize) {
    const LRESULT length = SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0);
    return GetBlockSize(static_cast<uint32_t>(length), blockSize);
  }, &size));
  if (!mapping.Valid()) return DeliveredText();

  // A block just created is zero-filled by the system, so an editor that
  // answers "delivered" but writes nothing yields the empty text.
  const LRESULT answer = SendMessageA(window, EDM_GETTEXT, static_cast<WPARAM>(mode), 0);
  if ((answer & 0xFF) == 0) return DeliveredText();  // only the low byte counts
  // The view keeps the text; the name goes with the handle, and the turn
  // with it, so other tools go on while this one writes the text out.
  return ReadTextBlock(mapping.handle, size);
}

void PutTextMode0(HWND window, const PieceText &text) { PutText(window, text, 0); }
void PutTextMode1(HWND window, const PieceText &text) { PutText(window, text, 1); }
DeliveredText GetTextMode0(HWND window) { return GetText(window, 0); }
DeliveredText GetTextMode1(HWND window) { return GetText(window, 1); }
