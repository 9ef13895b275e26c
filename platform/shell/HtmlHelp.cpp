// HtmlHelpW and WinHelpW: the headless help viewers. They keep what was asked in the UI call record
// and show the pop-up topics in a real pop-up window; help files are not read.
#include <mutex>
#include <string>

#include "platform/Boundary.h"
#include "platform/Drawing.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/internal/UiScript.h"

namespace platform::shell {

namespace {

constexpr const char16_t* kPopupClass = u"QxHelpPopup";
// Id lists longer than this are not read further (a list without its 0, 0 ends somewhere).
constexpr size_t kMaxPairs = 4096;
constexpr int kPopupWidth = 320;
constexpr int kMargin = 8;

std::mutex g_lock;
HWND g_popup = nullptr;  // the pop-up shown now

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Guarded<LRESULT>(0, [&]() -> LRESULT {
    switch (msg) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH back = CreateSolidBrush(RGB(255, 255, 225));
        FillRect(dc, &r, back);
        DeleteObject(back);
        WCHAR text[1024] = {};
        GetWindowTextW(hwnd, text, 1024);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        InflateRect(&r, -kMargin, -kMargin);
        DrawTextW(dc, text, -1, &r, DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
      }
      // A click or a key closes a pop-up topic, as a person dismisses it.
      case WM_LBUTTONDOWN:
      case WM_KEYDOWN:
        DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY: {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_popup == hwnd) g_popup = nullptr;
        return 0;
      }
      default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
  });
}

void ClosePopup() {
  HWND popup;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    popup = g_popup;
    g_popup = nullptr;
  }
  if (popup && IsWindow(popup)) SendMessageW(popup, WM_CLOSE, 0, 0);
}

bool EnsureClass() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, []() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PopupProc;
    wc.lpszClassName = kPopupClass;
    registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  });
  return registered;
}

// Shows `text` in a new pop-up below the caller's window (or at the screen's top left).
HWND ShowPopup(HWND caller, const std::u16string& text) {
  if (!EnsureClass()) return nullptr;
  ClosePopup();
  HWND owner = caller ? GetAncestor(caller, GA_ROOT) : nullptr;
  RECT measure{0, 0, kPopupWidth - 2 * kMargin - 2, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DrawTextW(dc, text.c_str(), -1, &measure, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteDC(dc);
  int height = measure.bottom - measure.top + 2 * kMargin + 2;
  RECT at{16, 16, 16, 16};
  if (caller) GetWindowRect(caller, &at);
  HWND popup = CreateWindowExW(0, kPopupClass, text.c_str(), WS_POPUP | WS_BORDER | WS_VISIBLE, at.left,
                               at.bottom + 4, kPopupWidth, height, owner, nullptr, nullptr, nullptr);
  if (popup) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_popup = popup;
  }
  return popup;
}

std::u16string FileName(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Reads the {control id, help id} pairs up to their 0, 0 into the call's detail; `found` says whether
// the closing pair was met within kMaxPairs. `context` is the help id of `control`, if it is listed.
void ReadIdPairs(const DWORD* ids, DWORD control, UiCall& call, DWORD& context, bool& matched, bool& found) {
  matched = false;
  found = false;
  for (size_t i = 0; ids && i < kMaxPairs; ++i) {
    DWORD id = ids[2 * i], topic = ids[2 * i + 1];
    if (id == 0 && topic == 0) {
      found = true;
      break;
    }
    // Appended piece by piece: g++ 12 at -O3 takes `literal + temporary` for an overlapping copy.
    if (!call.detail.empty()) call.detail += u';';
    call.detail += platform::Utf8ToUtf16(std::to_string(id));
    call.detail += u'=';
    call.detail += platform::Utf8ToUtf16(std::to_string(topic));
    if (!matched && id == control) {
      context = topic;
      matched = true;
    }
  }
}

bool HelpFileExists(const std::u16string& helpFile) {
  DWORD attributes = helpFile.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(helpFile.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Shows the pop-up for `call` (already filled but for its error) and records the call; a call that
// cannot be recorded fails whole and leaves no pop-up behind.
HWND ShowAndRecord(HWND caller, const std::u16string& text, UiCall& call) {
  HWND popup = ShowPopup(caller, text);
  if (!popup) call.error = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
  try {
    RecordUiCall(call);
  } catch (...) {
    if (popup) DestroyWindow(popup);
    throw;
  }
  if (!popup) SetLastError(call.error);
  return popup;
}

std::u16string TopicText(const std::u16string& helpFile, bool matched, DWORD context, DWORD control) {
  std::u16string text = FileName(helpFile) + u"\n";
  text += matched ? u"Help topic " + platform::Utf8ToUtf16(std::to_string(context)) + u" for control " +
                        platform::Utf8ToUtf16(std::to_string(control))
                  : u"No help topic is associated with this item.";
  return text;
}

HWND Help(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
  UiCall call;
  call.kind = "HtmlHelp";
  call.owner = caller;
  call.flags = command;
  std::u16string path = file ? std::u16string(file) : std::u16string();
  call.text = path;
  // The help file is the part before a topic ("x.chm::/topic.htm").
  std::u16string helpFile = path.substr(0, path.find(u"::"));
  call.title = helpFile;

  if (command == HH_CLOSE_ALL) {
    ClosePopup();
    RecordUiCall(call);
    return nullptr;
  }
  if (command != HH_TP_HELP_WM_HELP && command != HH_TP_HELP_CONTEXTMENU) {
    call.error = ERROR_NOT_SUPPORTED;
    RecordUiCall(call);
    SetLastError(call.error);
    return nullptr;
  }
  const DWORD* ids = reinterpret_cast<const DWORD*>(data);
  DWORD control = caller ? static_cast<DWORD>(GetDlgCtrlID(caller)) : 0;
  DWORD context = 0;
  bool matched = false, found = false;
  ReadIdPairs(ids, control, call, context, matched, found);
  if (!ids) call.error = ERROR_INVALID_PARAMETER;
  if (!call.error && !HelpFileExists(helpFile)) call.error = ERROR_FILE_NOT_FOUND;
  if (call.error) {
    RecordUiCall(call);
    SetLastError(call.error);
    return nullptr;
  }
  return ShowAndRecord(caller, TopicText(helpFile, matched, context, control), call);
}

// WinHelpW: the same pop-up for the older help calls. HELP_WM_HELP and HELP_CONTEXTMENU take the
// control's window and its id list, HELP_CONTEXT a topic number, HELP_QUIT closes the pop-up.
BOOL WinHelp(HWND caller, LPCWSTR file, UINT command, ULONG_PTR data) {
  UiCall call;
  call.kind = "WinHelp";
  call.owner = caller;
  call.flags = command;
  std::u16string path = file ? std::u16string(file) : std::u16string();
  call.text = path;
  // The help file is the part before a secondary window's name ("x.hlp>popup").
  std::u16string helpFile = path.substr(0, path.find(u'>'));
  call.title = helpFile;
  auto fail = [&](DWORD error) {
    call.error = error;
    RecordUiCall(call);
    SetLastError(error);
    return FALSE;
  };

  if (command == HELP_QUIT) {
    ClosePopup();
    RecordUiCall(call);
    return TRUE;
  }
  if (!file) return fail(ERROR_INVALID_PARAMETER);
  std::u16string text;
  if (command == HELP_WM_HELP || command == HELP_CONTEXTMENU) {
    const DWORD* ids = reinterpret_cast<const DWORD*>(data);
    DWORD control = caller ? static_cast<DWORD>(GetDlgCtrlID(caller)) : 0;
    DWORD context = 0;
    bool matched = false, found = false;
    ReadIdPairs(ids, control, call, context, matched, found);
    if (!ids || !found) return fail(ERROR_INVALID_PARAMETER);
    text = TopicText(helpFile, matched, context, control);
  } else if (command == HELP_CONTEXT) {
    call.detail = platform::Utf8ToUtf16(std::to_string(static_cast<DWORD>(data)));
    text = FileName(helpFile) + u"\nHelp topic " + call.detail;
  } else {
    return fail(ERROR_NOT_SUPPORTED);
  }
  if (!HelpFileExists(helpFile)) return fail(ERROR_FILE_NOT_FOUND);
  // The UI script may answer for the help engine: 0 is a help engine that could not start.
  UiAnswer answer;
  if (NextUiAnswer("WinHelp", answer) && answer.result == 0) return fail(ERROR_GEN_FAILURE);
  HWND popup = ShowAndRecord(caller, text, call);
  return popup ? TRUE : FALSE;
}

}  // namespace

}  // namespace platform::shell

PLATFORM_API HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) try {
  return platform::shell::Help(hwndCaller, pszFile, uCommand, dwData);
} catch (...) {
  return platform::FailedWith<HWND>(nullptr);
}

PLATFORM_API BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) try {
  return platform::shell::WinHelp(hWndMain, lpszHelp, uCommand, dwData);
} catch (...) {
  return platform::FailedWith<BOOL>(FALSE);
}
