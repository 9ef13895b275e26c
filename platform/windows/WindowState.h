// Window objects, classes, per-thread message queues and the window area's clock.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Windowing.h"
#include "platform/internal/DrawingSurface.h"

namespace platform::win {

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0, wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr, iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::vector<BYTE> extra;
  int windows = 0;
  bool system = false;
  // WS_VSCROLL/WS_HSCROLL of its windows belong to a list it drops, not to the window itself.
  bool scrollBarsInList = false;
};

struct Subclass {
  SUBCLASSPROC proc;
  UINT_PTR id;
  DWORD_PTR refData;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0, exStyle = 0;
  std::u16string text;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // top-level windows
  std::vector<HWND> children;  // top of the z-order first
  RECT rect{0, 0, 0, 0};  // children: in the parent's client coordinates (mirrored for RTL parents)
  DWORD threadId = 0;
  UINT_PTR id = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  std::map<std::u16string, HANDLE> props;
  std::vector<Subclass> subclasses;
  std::shared_ptr<BitmapObject> surface;  // top-level windows
  Region update;                          // client coordinates
  bool erase = false;
  bool paintPending = false;
  bool destroying = false;
  bool created = false;
  HICON icons[2] = {nullptr, nullptr};
};

// The window table, under WindowLock(). Procedures are always called without the lock.
std::recursive_mutex& WindowLock();
std::shared_ptr<Window> FindWindowObject(HWND hwnd);
std::vector<std::shared_ptr<Window>> AllWindows();
void AddWindowObject(std::shared_ptr<Window> w);
void RemoveWindowObject(HWND hwnd);
std::shared_ptr<WindowClass> FindClass(LPCWSTR name);
void EnsureSystemClasses();

// Geometry (under the lock).
RECT NonClientInsets(const Window& w);
RECT ClientRectOf(const Window& w);  // (0, 0, cx, cy)
// Screen position of the client origin; `mirrored` when x runs leftwards (RTL windows).
POINT ClientOriginOnScreen(const Window& w, bool& mirrored);
RECT ScreenRect(const Window& w);
// The top-level window that owns the surface a window draws into, and the window's client area
// in that surface.
std::shared_ptr<Window> TopLevelOf(const std::shared_ptr<Window>& w);
RECT ClientInSurface(const std::shared_ptr<Window>& w);
RECT WindowInSurface(const std::shared_ptr<Window>& w);
bool IsRtl(const Window& w);
bool ReallyVisible(const std::shared_ptr<Window>& w);

// A message on its way to a procedure: subclasses first, then the window procedure.
LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Queues.
struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  LRESULT result = 0;
  bool done = false;
  struct ThreadQueue* sender = nullptr;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  ULONGLONG due;
  TIMERPROC proc;
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  int inSend = 0;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  DWORD lastTime = 0;
  DWORD lastPos = 0;  // cursor position of the last message taken (GetMessagePos)
  // Mouse tracking (TrackMouseEvent): the window, the events still asked for, when hover is due.
  HWND tracked = nullptr;
  DWORD trackFlags = 0;
  ULONGLONG hoverDue = 0;
};

ThreadQueue& CurrentQueue();
// The mouse moved onto `target` at screen point `p` (test input): the cursor follows, the message
// position is the point, and a window tracked for leaving that is not `target` gets WM_MOUSELEAVE.
void MouseMovedTo(HWND target, POINT p);
std::shared_ptr<ThreadQueue> QueueOf(DWORD threadId);
// Wakes a queue's waits (its own condition and a message wait of its thread).
void Notify(ThreadQueue& q);
// Handles the messages other threads sent to this thread. True when there were any.
bool HandleSent(ThreadQueue& q);

// The clock of timers and message times, in milliseconds.
ULONGLONG Now();
void SetManualClock(bool manual);
void AdvanceClock(DWORD ms);

// Painting helpers.
bool NeedsPaint(DWORD threadId, HWND filter, HWND& which);
void PaintNow(HWND hwnd);
void DrawNonClient(HWND hwnd);
void InvalidateTree(HWND hwnd);
// A window's children in the order they paint: bottom of the z-order first, WS_EX_TRANSPARENT
// children after their other siblings.
std::vector<HWND> PaintOrder(const Window& parent);
// The region of the surface a window's client may draw in.
Region VisibleRegion(const std::shared_ptr<Window>& w, bool client);

// Controls register their classes through this (the area's own window classes).
std::shared_ptr<WindowClass> RegisterSystemClass(const char16_t* name, WNDPROC proc, int wndExtra, UINT style,
                                                 HBRUSH background, HCURSOR cursor = nullptr);

uint32_t ToPixelColor(COLORREF c);
std::vector<HWND>& TopLevelRef();  // top-level windows, top of the z-order first (under the lock)
std::vector<HWND> TopLevelList();
void PushTopLevel(HWND h);
void PutClass(const std::u16string& key, std::shared_ptr<WindowClass> c);
void DropClass(const std::shared_ptr<WindowClass>& c);

}  // namespace platform::win
