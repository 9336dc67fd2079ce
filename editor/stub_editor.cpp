#include "stub_editor.h"

#include <algorithm>
#include <cstring>

// Built with either thread model of MinGW (the self-test is built like the
// tools, without the posix thread runtime), so the editor's thread and lock
// are Windows' own.
struct StubEditor {
  CRITICAL_SECTION lock;
  StubEditorConfig config;
  std::vector<StubRecord> records;
  std::vector<UINT> arrivals;
  int transfersUnderWay = 0;  // EDM_GETTEXT and EDM_PUTTEXT being handled (the editor's thread's own)
  int transfersDone = 0;      // and handled to their end, ever (the editor's thread's own)
  HWND main = nullptr;
  HWND edit = nullptr;
  HANDLE thread = nullptr;
  HANDLE ready = nullptr;  // set once the windows exist
  size_t lastLength = 0;   // the length the editing window last gave
};

namespace {

/// Holds the editor's lock for the rest of the scope.
struct Hold {
  CRITICAL_SECTION *section;
  explicit Hold(CRITICAL_SECTION &cs) : section(&cs) { EnterCriticalSection(section); }
  ~Hold() { LeaveCriticalSection(section); }
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;
};

const char kEditClass[] = "NorvaleStubEdit";

// Asks the editor's thread to set its main window's title from its
// configuration (none of the editor messages). It is sent, not posted, so
// that an editor busy with a transfer, answering sent messages meanwhile,
// takes it at once too.
const UINT kSetTitleMessage = WM_USER + 1;

StubEditor *EditorOf(HWND window) {
  return reinterpret_cast<StubEditor *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

/// The editing window answers WM_GETTEXTLENGTH and WM_GETTEXT alike from the
/// editor's text; Wine measures a cross-process length through WM_GETTEXT.
LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  StubEditor *editor = EditorOf(window);
  if (editor != nullptr && message == WM_GETTEXTLENGTH) {
    Hold hold(editor->lock);
    editor->lastLength =
        editor->config.lengthOverride ? editor->config.lengthValue : editor->config.text.size();
    return static_cast<LRESULT>(editor->lastLength);
  }
  if (editor != nullptr && message == WM_GETTEXT) {
    Hold hold(editor->lock);
    if (wParam == 0) return 0;
    const std::string &text = editor->config.text;
    size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
    if (editor->config.lengthOverride) n = std::min<size_t>(n, editor->config.lengthValue);
    memcpy(reinterpret_cast<char *>(lParam), text.data(), n);
    reinterpret_cast<char *>(lParam)[n] = '\0';
    editor->lastLength = n;
    return static_cast<LRESULT>(n);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

/// Opens the block named for `main`; null when there is none.
HANDLE OpenBlock(HWND main, StubRecord &record) {
  record.blockName = kStubProtocol.blockName(WindowValue(main));
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, record.blockName.c_str());
  record.blockOpened = mapping != nullptr;
  return mapping;
}

size_t ViewSize(const void *view) {
  MEMORY_BASIC_INFORMATION info = {};
  VirtualQuery(view, &info, sizeof info);
  return info.RegionSize;
}

/// Whether `byte` leads a double-byte character of code page 932, whatever
/// the system's own code page.
bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

/// How much of `text` an editor that never splits a double-byte character
/// writes where it has room for `room` bytes.
size_t WholeCharactersIn(const std::string &text, size_t room) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t next = at + (IsCp932LeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1);
    if (next > room) break;
    at = next;
  }
  return std::min(at, text.size());
}

LRESULT HandleGetText(StubEditor *editor, HWND main, WPARAM mode, StubRecord &record) {
  StubGetReply reply;
  std::string text;
  size_t cutTo = 0;
  bool wholeCharacters = false;
  {
    Hold hold(editor->lock);
    const StubEditorConfig &config = editor->config;
    if (config.blockPastLength > 0) cutTo = editor->lastLength + config.blockPastLength;
    wholeCharacters = config.cutWholeCharacters;
    reply = config.get[mode == 1 ? 1 : 0];
    if (mode == 1) {
      const size_t start = std::min(config.selStart, config.text.size());
      const size_t end = std::min(std::max(config.selEnd, start), config.text.size());
      text = config.text.substr(start, end - start);
    } else {
      text = config.text;
    }
  }
  OwnedHandle mapping(OpenBlock(main, record));
  if (!mapping.Valid()) return reply.answer;
  MappedView view(MapViewOfFile(mapping.handle, FILE_MAP_WRITE, 0, 0, 0));
  if (view.data == nullptr) return reply.answer;
  record.viewSize = ViewSize(view.data);
  char *block = static_cast<char *>(view.data);
  // The block holds the whole text and its NUL; the view is only known to the
  // page, so the text is cut to the view (or to the block, where the editor
  // is told its size) and nothing is written past it.
  switch (reply.delivery) {
    case DELIVER_TEXT: {
      size_t room = record.viewSize - 1;
      if (cutTo > 0) room = std::min(room, cutTo - 1);
      const size_t n = wholeCharacters ? WholeCharactersIn(text, room) : std::min(text.size(), room);
      memcpy(block, text.data(), n);
      block[n] = '\0';
      break;
    }
    case DELIVER_RAW:
      memcpy(block, reply.raw.data(), std::min(reply.raw.size(), record.viewSize));
      break;
    case DELIVER_FILL:
      memset(block, 'X', record.viewSize);
      break;
    case DELIVER_NOTHING:
      break;
  }
  return reply.answer;
}

void HandlePutText(StubEditor *editor, HWND main, WPARAM mode, LPARAM size, StubRecord &record) {
  OwnedHandle mapping(OpenBlock(main, record));
  if (!mapping.Valid()) return;
  MappedView view(MapViewOfFile(mapping.handle, FILE_MAP_READ, 0, 0, 0));
  if (view.data == nullptr) return;
  record.viewSize = ViewSize(view.data);
  const char *block = static_cast<const char *>(view.data);
  const size_t n = std::min(static_cast<size_t>(static_cast<uint32_t>(size)), record.viewSize);
  record.blockBytes.assign(block, n);
  const void *nul = memchr(block, '\0', n);
  record.received.assign(block, nul ? static_cast<size_t>(static_cast<const char *>(nul) - block) : n);

  Hold hold(editor->lock);
  StubEditorConfig &config = editor->config;
  if (mode == 1) {  // replace the selection
    const size_t start = std::min(config.selStart, config.text.size());
    const size_t end = std::min(std::max(config.selEnd, start), config.text.size());
    config.text.replace(start, end - start, record.received);
    config.selStart = config.selEnd = start + record.received.size();
  } else {  // replace the whole text
    config.text = record.received;
    config.selStart = config.selEnd = config.text.size();
  }
}

/// Lets `ms` pass while still answering messages sent from elsewhere (another
/// tool's questions), which PeekMessage handles as it looks; with
/// `untilAnother`, only until a transfer that arrived meanwhile is done.
void TakeYourTime(StubEditor *editor, DWORD ms, bool untilAnother) {
  const DWORD start = GetTickCount();
  const int done = editor->transfersDone;
  while (GetTickCount() - start < ms && !(untilAnother && editor->transfersDone != done)) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    Sleep(10);
  }
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  StubEditor *editor = EditorOf(window);
  const StubProtocol &p = kStubProtocol;
  if (editor != nullptr && message == kSetTitleMessage) {
    std::string title;
    {
      Hold hold(editor->lock);
      title = editor->config.title;
    }
    SetWindowTextA(window, title.c_str());
    return 1;
  }
  const bool editorMessage = message == p.getEditWindow || message == p.queryPutMode ||
                             message == p.getText || message == p.putText;
  if (editor == nullptr || !editorMessage) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
  }

  StubRecord record;
  record.message = message;
  record.wParam = wParam;
  record.lParam = lParam;
  UINT destroyOn, destroyAfter, vanishOn;
  DWORD delay, busy;
  bool untilAnother;
  std::string getMark;
  {
    Hold hold(editor->lock);
    editor->arrivals.push_back(message);
    destroyOn = editor->config.destroyOnMessage;
    destroyAfter = editor->config.destroyAfterMessage;
    vanishOn = editor->config.vanishOnMessage;
    delay = editor->config.transferDelayMs;
    busy = editor->config.transferBusyMs;
    untilAnother = editor->config.delayUntilAnother;
    getMark = editor->config.getMarkPath;
    StubEditorConfig &config = editor->config;
    if (message == p.getText && wParam == 0 && config.growGets > 0) {
      --config.growGets;
      config.text += config.growOnGet;
    }
    if (message == p.getText && wParam == 0 && config.changeGets > 0)
      config.text.insert(0, config.insertOnGet);
  }
  if (message == p.getText && !getMark.empty())
    OwnedHandle(CreateFileA(getMark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (vanishOn == message) {
    DestroyWindow(window);
    return 0;
  }
  if (destroyOn == message) DestroyWindow(window);
  const bool transfer = message == p.getText || message == p.putText;
  if (transfer) {
    record.insideAnother = editor->transfersUnderWay > 0;
    ++editor->transfersUnderWay;
    if (delay > 0) TakeYourTime(editor, delay, untilAnother);
    if (busy > 0) Sleep(busy);
  }

  LRESULT answer = 0;
  if (message == p.getEditWindow) {
    Hold hold(editor->lock);
    answer = editor->config.editWindowOverride ? static_cast<LRESULT>(editor->config.editWindowValue)
                                               : reinterpret_cast<LRESULT>(editor->edit);
  } else if (message == p.queryPutMode) {
    Hold hold(editor->lock);
    answer = editor->config.putModeAnswer;
  } else if (message == p.getText) {
    answer = HandleGetText(editor, window, wParam, record);
  } else {
    HandlePutText(editor, window, wParam, lParam, record);
  }
  if (transfer) {
    --editor->transfersUnderWay;
    ++editor->transfersDone;
  }
  {
    Hold hold(editor->lock);
    editor->records.push_back(record);
    StubEditorConfig &config = editor->config;
    if (message == p.getText && wParam == 0 && config.changeGets > 0) {
      --config.changeGets;
      config.text.erase(0, std::min(config.dropAfterGet, config.text.size()));
    }
  }
  if (destroyAfter == message) DestroyWindow(window);
  return answer;
}

DWORD WINAPI RunEditorThread(void *parameter) {
  StubEditor *editor = static_cast<StubEditor *>(parameter);
  RegisterStubClasses();
  std::string title;
  {
    Hold hold(editor->lock);
    title = editor->config.title;
  }
  HWND main = CreateWindowExA(0, kStubProtocol.className, title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 400,
                              300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  HWND edit = CreateWindowExA(0, kEditClass, "", WS_CHILD, 0, 0, 400, 300, main, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
  SetWindowLongPtrA(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
  {
    Hold hold(editor->lock);
    editor->main = main;
    editor->edit = edit;
  }
  SetEvent(editor->ready);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

}  // namespace

void RegisterStubClasses() {
  // A second registration fails as "already exists", which is as good.
  WNDCLASSA main = {};
  main.lpfnWndProc = MainProc;
  main.hInstance = GetModuleHandleA(nullptr);
  main.lpszClassName = kStubProtocol.className;
  RegisterClassA(&main);
  WNDCLASSA edit = {};
  edit.lpfnWndProc = EditProc;
  edit.hInstance = GetModuleHandleA(nullptr);
  edit.lpszClassName = kEditClass;
  RegisterClassA(&edit);
}

StubEditor *StartStubEditor(const StubEditorConfig &config) {
  StubEditor *editor = new StubEditor;
  InitializeCriticalSection(&editor->lock);
  editor->config = config;
  editor->ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  editor->thread = CreateThread(nullptr, 0, RunEditorThread, editor, 0, &id);
  if (editor->thread == nullptr) return nullptr;
  // Making two windows takes the thread no time; a thread that ended, or
  // that has not made them by then, gives no editor (and is left to itself).
  const HANDLE both[] = {editor->ready, editor->thread};
  if (WaitForMultipleObjects(2, both, FALSE, 30000) != WAIT_OBJECT_0) return nullptr;
  return editor;
}

void StopStubEditor(StubEditor *editor) {
  if (IsWindow(editor->main)) PostMessageA(editor->main, WM_CLOSE, 0, 0);
  WaitForSingleObject(editor->thread, INFINITE);
  CloseHandle(editor->thread);
  CloseHandle(editor->ready);
  DeleteCriticalSection(&editor->lock);
  delete editor;
}

HWND StubMainWindow(StubEditor *editor) { return editor->main; }
HWND StubEditWindow(StubEditor *editor) { return editor->edit; }

bool SetStubConfig(StubEditor *editor, const StubEditorConfig &config) {
  {
    Hold hold(editor->lock);
    editor->config = config;
  }
  // Not SetWindowTextA from here: it would wait, without an end, for a
  // thread that may be held in a message it never finishes. The message
  // carries nothing that could be gone by the time a late thread takes it.
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(editor->main, kSetTitleMessage, 0, 0, SMTO_NORMAL, 10000, &answer) != 0 &&
         answer == 1;
}

StubEditorConfig GetStubConfig(StubEditor *editor) {
  Hold hold(editor->lock);
  return editor->config;
}

std::vector<StubRecord> TakeStubRecords(StubEditor *editor) {
  Hold hold(editor->lock);
  std::vector<StubRecord> records;
  records.swap(editor->records);
  return records;
}

size_t StubArrivals(StubEditor *editor, UINT message) {
  Hold hold(editor->lock);
  return static_cast<size_t>(std::count(editor->arrivals.begin(), editor->arrivals.end(), message));
}
