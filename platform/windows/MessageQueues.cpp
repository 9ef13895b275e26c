// Per-thread message queues: sending across threads, posting, getting and peeking, timers on the
// area's clock, the message-wait hook, focus, activation, capture and input state.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "WindowState.h"
#include "platform/Boundary.h"
#include "platform/Threads.h"
#include "platform/internal/MessageWait.h"
#include "platform/internal/UiScript.h"
#include "platform/internal/WindowHooks.h"

namespace platform::win {

namespace {

// Registry of every thread's queue, keyed by thread id and guarded by `lock`. CurrentQueue adds a
// thread's entry on first use, QueueOwner's destructor removes it when that thread ends, and
// QueueOf looks entries up for senders and posters on other threads.
struct Queues {
  std::mutex lock;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> byThread;
};

Queues& AllQueues() {
  static Queues* q = new Queues;  // never destroyed: threads may end at exit
  return *q;
}

// When `manual` is set, Now returns `manualNow` instead of the real tick count, and only
// AdvanceClock moves it forward; every thread reads the same clock.
struct Clock {
  std::atomic<bool> manual{false};
  std::atomic<ULONGLONG> manualNow{0};
};

Clock& TheClock() {
  static Clock c;
  return c;
}

// Removes the thread's queue when the thread ends.
struct QueueOwner {
  // The thread's own strong reference. Erasing the registry entry drops only the registry's
  // reference, so a shared_ptr another thread got from QueueOf keeps the queue object alive until
  // that thread lets go.
  std::shared_ptr<ThreadQueue> queue;
  ~QueueOwner() {
    if (!queue) return;
    std::lock_guard<std::mutex> guard(AllQueues().lock);
    AllQueues().byThread.erase(queue->threadId);
  }
};
// Empty until CurrentQueue runs on this thread, so a thread that never touches messaging never
// appears in the registry.
thread_local QueueOwner t_queue;

// Tells the message-wait hook whether the calling thread has something the wake mask asks for; the
// second argument is not used. Hover deadlines count as timer input here.
bool HasInput(DWORD wakeMask, DWORD) {
  ThreadQueue& q = CurrentQueue();
  std::unique_lock<std::mutex> guard(q.lock);
  if ((wakeMask & QS_SENDMESSAGE) && !q.sent.empty()) return true;
  // Posted window messages, thread messages and retargeted input all sit in the one `posted` list,
  // so any of these mask bits accepts any of them.
  if ((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_INPUT)) && !q.posted.empty()) return true;
  // A pending quit is a flag, not a queued message, so it is checked apart from `posted`.
  if ((wakeMask & QS_POSTMESSAGE) && q.quit) return true;
  if (wakeMask & QS_TIMER) {
    ULONGLONG now = Now();
    for (auto& t : q.timers)
      if (t.due <= now) return true;
    if (q.tracked && (q.trackFlags & TME_HOVER) && q.hoverDue <= now) return true;
  }
  // Released before NeedsPaint takes the window lock, so the queue lock is never held while
  // waiting for it.
  guard.unlock();
  HWND which;
  if ((wakeMask & QS_PAINT) && NeedsPaint(q.threadId, nullptr, which)) return true;
  return false;
}

const MessageQueueHooks kHooks{&HasInput};

struct HookInstaller {
  HookInstaller() { SetMessageQueueHooks(&kHooks); }
};
// Its constructor runs during static initialization of this file's globals, so the hooks are
// installed before any function here is called.
HookInstaller g_installer;

}  // namespace
void SetKeyDown(int vk, bool down);
namespace {
std::mutex g_cursorLock;
// One cursor position for all threads, read and written under g_cursorLock by CursorPos,
// SetCursorPos and MouseMovedTo.
POINT g_cursorPos{0, 0};
POINT CursorPos() {
  std::lock_guard<std::mutex> guard(g_cursorLock);
  return g_cursorPos;
}
// Each coordinate is cut to a signed 16-bit value: x = -5, y = 300 gives low word 0xFFFB and high
// word 0x012C, so 0x012CFFFB.
DWORD PackPoint(POINT p) { return DWORD(MAKELONG(WORD(SHORT(p.x)), WORD(SHORT(p.y)))); }
}  // namespace
namespace {

// A null filter accepts any window, the filter -1 accepts only thread messages (null hwnd), and
// any other filter accepts that window or one of its descendants. lo = hi = 0 means every message
// number.
bool Matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
  if (filter && filter != reinterpret_cast<HWND>(-1) && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  if (filter == reinterpret_cast<HWND>(-1) && m.hwnd) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Finds the next message for Get/Peek. Handles sent messages first. True with `out` filled.
bool NextMessage(ThreadQueue& q, MSG& out, HWND filter, UINT lo, UINT hi, bool remove) {
  // Sent messages run before anything posted is looked at, even when only peeking. They run
  // outside the queue lock because their window procedures may send or post in turn.
  HandleSent(q);
  std::unique_lock<std::mutex> guard(q.lock);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (it->hwnd == InputTarget()) {
      // Typed input reaches the window that has the focus now.
      if (filter) continue;
      // The entry is rewritten in place, so its target is fixed at the first unfiltered look, even
      // when the message is only peeked and removed later.
      it->hwnd = q.focus ? q.focus : q.active;
    }
    if (!Matches(*it, filter, lo, hi)) continue;
    out = *it;
    // Key state changes only when a key message is removed, so peeking never changes what
    // GetKeyState reports.
    if (remove) {
      q.posted.erase(it);
      if (out.message == WM_KEYDOWN || out.message == WM_SYSKEYDOWN) SetKeyDown(int(out.wParam), true);
      if (out.message == WM_KEYUP || out.message == WM_SYSKEYUP) SetKeyDown(int(out.wParam), false);
    }
    // Updated on a peek as well as on a removal.
    q.lastTime = out.time;
    q.lastPos = PackPoint(out.pt);
    return true;
  }
  // The quit is reported only once no matching posted message is left, and only when the range is
  // open or contains WM_QUIT; its code travels in wParam.
  if (q.quit && (lo == 0 && hi == 0 ? true : (WM_QUIT >= lo && WM_QUIT <= hi))) {
    out = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, DWORD(Now()), {0, 0}};
    if (remove) q.quit = false;
    return true;
  }
  guard.unlock();
  HWND which = nullptr;
  // WM_PAINT is made up on demand and never removed here. It keeps coming until the window's
  // update region is validated, which DispatchMessageW does after the window procedure returns.
  if ((lo == 0 && hi == 0) || (WM_PAINT >= lo && WM_PAINT <= hi)) {
    if (NeedsPaint(q.threadId, filter, which)) {
      out = MSG{which, WM_PAINT, 0, 0, DWORD(Now()), {0, 0}};
      return true;
    }
  }
  if ((lo == 0 && hi == 0) || (WM_TIMER >= lo && WM_TIMER <= hi)) {
    // Retaken because NeedsPaint above ran unlocked.
    guard.lock();
    ULONGLONG now = Now();
    for (auto& t : q.timers) {
      if (t.due > now) continue;
      // A timer matches the filter only by exact window, not by descendant as posted messages do.
      if (filter && t.hwnd != filter) continue;
      out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), DWORD(now), {0, 0}};
      // A peek leaves the timer due, so the same WM_TIMER is seen again on the next call.
      if (remove) {
        t.due += t.period;
        // A late thread does not get a burst of missed ticks. With period 100, due 1000 and now
        // 1350, due becomes 1100, which is still past, so it is moved to 1450.
        if (t.due <= now) t.due = now + t.period;
      }
      return true;
    }
    // A tracked window whose hover time passed with the cursor still on it hears of it once.
    if (q.tracked && (q.trackFlags & TME_HOVER) && q.hoverDue <= now && (!filter || filter == q.tracked)) {
      // The flag is cleared whether or not the message is removed.
      q.trackFlags &= ~DWORD(TME_HOVER);
      POINT p = CursorPos();
      HWND tracked = q.tracked;
      // Unlocked before ScreenToClient, which works on window state rather than on the queue.
      guard.unlock();
      ScreenToClient(tracked, &p);
      // lParam carries the cursor in the tracked window's client coordinates, and pt carries it in
      // screen coordinates.
      out = MSG{tracked, WM_MOUSEHOVER, 0, MAKELPARAM(p.x, p.y), DWORD(now), CursorPos()};
      return true;
    }
  }
  return false;
}

// Milliseconds until the next timer of the queue is due (INFINITE when none or on the test clock).
DWORD UntilNextTimer(ThreadQueue& q) {
  // On the test clock, time moves only through AdvanceClock, which wakes every queue itself, so no
  // timed wait is needed.
  if (TheClock().manual) return INFINITE;
  ULONGLONG now = Now(), next = ~0ull;
  for (auto& t : q.timers) next = std::min(next, t.due);
  if (q.tracked && (q.trackFlags & TME_HOVER)) next = std::min(next, q.hoverDue);
  if (next == ~0ull) return INFINITE;
  // A deadline already past gives 0; far deadlines are capped at 0x7FFFFFFF milliseconds.
  return next <= now ? 0 : DWORD(std::min<ULONGLONG>(next - now, 0x7FFFFFFF));
}

// Blocks for at most 200 ms per call, or less when a timer is due sooner. Callers loop around
// NextMessage, so the cap bounds how long a change that sends no notification can go unseen.
void WaitForInput(ThreadQueue& q) {
  std::unique_lock<std::mutex> guard(q.lock);
  // Checked under the lock so that a Notify after this check still wakes the wait below.
  if (!q.sent.empty() || !q.posted.empty() || q.quit) return;
  DWORD wait = UntilNextTimer(q);
  if (wait == 0) return;
  if (wait == INFINITE) q.changed.wait_for(guard, std::chrono::milliseconds(200));
  else q.changed.wait_for(guard, std::chrono::milliseconds(std::min<DWORD>(wait, 200)));
}

}  // namespace

ULONGLONG Now() {
  if (TheClock().manual) return TheClock().manualNow.load();
  return GetTickCount64();
}

// Switching the test clock on starts it from the real tick count, so Now does not jump back.
void SetManualClock(bool manual) {
  TheClock().manualNow = GetTickCount64();
  TheClock().manual = manual;
}

// Queues are copied out under the registry lock and notified after it is released, so no queue
// lock is taken while the registry lock is held.
void AdvanceClock(DWORD ms) {
  TheClock().manualNow += ms;
  std::vector<std::shared_ptr<ThreadQueue>> all;
  {
    std::lock_guard<std::mutex> guard(AllQueues().lock);
    for (auto& [id, q] : AllQueues().byThread) all.push_back(q);
  }
  for (auto& q : all) Notify(*q);
}

// Creates and registers the calling thread's queue on first use. The returned reference stays
// valid for the life of the thread because t_queue owns the queue.
ThreadQueue& CurrentQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = GetCurrentThreadId();
    std::lock_guard<std::mutex> guard(AllQueues().lock);
    AllQueues().byThread[q->threadId] = q;
    t_queue.queue = q;
  }
  return *t_queue.queue;
}

// Null for a thread that has never called CurrentQueue or has ended, which is why posting, sending
// and timers for such a thread fail.
std::shared_ptr<ThreadQueue> QueueOf(DWORD threadId) {
  std::lock_guard<std::mutex> guard(AllQueues().lock);
  auto it = AllQueues().byThread.find(threadId);
  return it == AllQueues().byThread.end() ? nullptr : it->second;
}

// Taking and dropping the lock before notifying means a waiter that checked its state under the
// lock is already waiting when notify_all runs. WakeMessageWait covers a thread that is blocked in
// the message-wait hook instead of on `changed`.
void Notify(ThreadQueue& q) {
  {
    std::lock_guard<std::mutex> guard(q.lock);
  }
  q.changed.notify_all();
  WakeMessageWait(q.threadId);
}

// Pops one message at a time under the lock and dispatches it unlocked, looping until the list is
// empty, so messages sent during a dispatch are handled in the same call. Returns whether any ran.
bool HandleSent(ThreadQueue& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> m;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.sent.empty()) return any;
      m = q.sent.front();
      q.sent.pop_front();
    }
    any = true;
    // inSend is the count that InSendMessage reports.
    ++q.inSend;
    LRESULT r = Dispatch(m->hwnd, m->msg, m->wp, m->lp);
    --q.inSend;
    // Notifications have no sender and get no reply. A waiting sender gets the result under its
    // own queue lock, the same lock it holds when it reads `done`.
    if (m->sender) {
      {
        std::lock_guard<std::mutex> guard(m->sender->lock);
        m->result = r;
        m->done = true;
      }
      m->sender->changed.notify_all();
    }
  }
}

}  // namespace platform::win

using namespace platform;
using namespace platform::win;

namespace {

// Queues the message on the window's thread, then keeps handling messages sent to this thread
// while it waits, so two threads sending to each other both make progress. ok is false and the
// result is 0 when the target has no queue, the window is destroyed or the timeout passes.
LRESULT SendAcross(const std::shared_ptr<Window>& w, UINT msg, WPARAM wp, LPARAM lp, DWORD timeout, bool& ok) {
  ok = true;
  auto target = QueueOf(w->threadId);
  if (!target) {
    ok = false;
    return 0;
  }
  ThreadQueue& self = CurrentQueue();
  auto m = std::make_shared<SentMessage>();
  m->hwnd = w->handle, m->msg = msg, m->wp = wp, m->lp = lp, m->sender = &self;
  {
    std::lock_guard<std::mutex> guard(target->lock);
    target->sent.push_back(m);
  }
  Notify(*target);
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    HandleSent(self);  // messages sent to this thread meanwhile
    std::unique_lock<std::mutex> guard(self.lock);
    if (m->done) return m->result;
    if (!IsWindow(w->handle)) {
      ok = false;
      return 0;
    }
    if (timeout != INFINITE && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout)) {
      // The message stays queued; its answer is dropped.
      m->sender = nullptr;
      ok = false;
      return 0;
    }
    // Sleeps at most 20 ms between checks, or until this thread's `changed` is notified by a reply
    // or by a new sent message.
    if (self.sent.empty()) self.changed.wait_for(guard, std::chrono::milliseconds(20));
  }
}

}  // namespace

// A broadcast goes to a snapshot of top-level handles taken first, each sent synchronously in
// turn, and returns 0. A window of the calling thread is dispatched directly without queueing.
PLATFORM_API LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : std::vector<HWND>([] {
           std::vector<HWND> v;
           for (auto& w : AllWindows())
             if (!(w->style & WS_CHILD)) v.push_back(w->handle);
           return v;
         }()))
      SendMessageW(h, msg, wp, lp);
    return 0;
  }
  auto w = FindWindowObject(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->threadId == GetCurrentThreadId()) return Dispatch(hWnd, msg, wp, lp);
  bool ok;
  return SendAcross(w, msg, wp, lp, INFINITE, ok);
}

// The flags argument is ignored and timeout is in milliseconds. Any failed cross-thread send,
// whether timed out, destroyed or without a queue, sets ERROR_TIMEOUT and returns 0. On success
// `result` gets the window procedure's value and the return is 1.
PLATFORM_API LRESULT SendMessageTimeoutW(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp, UINT, UINT timeout,
                                         PDWORD_PTR result) {
  auto w = FindWindowObject(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT r;
  bool ok = true;
  if (w->threadId == GetCurrentThreadId()) r = Dispatch(hWnd, msg, wp, lp);
  else r = SendAcross(w, msg, wp, lp, timeout, ok);
  if (!ok) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  if (result) *result = DWORD_PTR(r);
  return 1;
}

// Never waits for the receiver: the queued message has no sender, so HandleSent sends no reply.
PLATFORM_API BOOL SendNotifyMessageW(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hWnd == HWND_BROADCAST) {
    // Every top-level window, each as a notification of its own (no wait for the others).
    std::vector<HWND> targets;
    for (auto& w : AllWindows())
      if (!(w->style & WS_CHILD)) targets.push_back(w->handle);
    for (HWND h : targets) SendNotifyMessageW(h, msg, wp, lp);
    return TRUE;
  }
  auto w = FindWindowObject(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->threadId == GetCurrentThreadId()) {
    Dispatch(hWnd, msg, wp, lp);
    return TRUE;
  }
  auto target = QueueOf(w->threadId);
  // Fails without setting a last error when the window's thread has no queue.
  if (!target) return FALSE;
  auto m = std::make_shared<SentMessage>();
  m->hwnd = hWnd, m->msg = msg, m->wp = wp, m->lp = lp;
  {
    std::lock_guard<std::mutex> guard(target->lock);
    target->sent.push_back(m);
  }
  Notify(*target);
  return TRUE;
}

PLATFORM_API BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  // A null window turns the post into a thread message for the calling thread.
  if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wp, lp);
  // Input for InputTarget always goes to the calling thread's queue; NextMessage picks the real
  // window when the message is taken.
  if (hWnd == InputTarget()) {
    ThreadQueue& q = CurrentQueue();
    {
      std::lock_guard<std::mutex> guard(q.lock);
      // Each posted message is stamped with the clock's time and the shared cursor position.
      q.posted.push_back(MSG{hWnd, msg, wp, lp, DWORD(Now()), CursorPos()});
    }
    Notify(q);
    return TRUE;
  }
  auto w = FindWindowObject(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto q = QueueOf(w->threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(q->lock);
    q->posted.push_back(MSG{hWnd, msg, wp, lp, DWORD(Now()), CursorPos()});
  }
  Notify(*q);
  return TRUE;
}

PLATFORM_API BOOL PostThreadMessageW(DWORD idThread, UINT msg, WPARAM wp, LPARAM lp) {
  // Makes sure the calling thread's own queue exists; another thread must already have a queue, or
  // the post fails.
  if (idThread == GetCurrentThreadId()) CurrentQueue();
  auto q = QueueOf(idThread);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(q->lock);
    q->posted.push_back(MSG{nullptr, msg, wp, lp, DWORD(Now()), {0, 0}});
  }
  Notify(*q);
  return TRUE;
}

// Sets a flag rather than queueing, so several calls before the next retrieval yield one WM_QUIT
// carrying the last code.
PLATFORM_API void PostQuitMessage(int code) {
  ThreadQueue& q = CurrentQueue();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.quit = true;
    q.quitCode = code;
  }
  Notify(q);
}

// Returns -1 for a null message or an invalid filter window, FALSE when WM_QUIT is taken and TRUE
// otherwise. Between attempts it blocks in WaitForInput.
PLATFORM_API BOOL GetMessageW(LPMSG m, HWND hWnd, UINT lo, UINT hi) {
  if (!m) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  ThreadQueue& q = CurrentQueue();
  for (;;) {
    if (NextMessage(q, *m, hWnd, lo, hi, true)) return m->message == WM_QUIT ? FALSE : TRUE;
    WaitForInput(q);
  }
}

// Never waits. Only the PM_REMOVE bit of `remove` is used, and a WM_PAINT is returned but never
// taken off.
PLATFORM_API BOOL PeekMessageW(LPMSG m, HWND hWnd, UINT lo, UINT hi, UINT remove) {
  if (!m) return FALSE;
  return NextMessage(CurrentQueue(), *m, hWnd, lo, hi, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Peeks without removing, so a message that is already there makes it return at once and stays
// queued for the next Get or Peek.
PLATFORM_API BOOL WaitMessage(void) {
  ThreadQueue& q = CurrentQueue();
  MSG m;
  while (!NextMessage(q, m, nullptr, 0, 0, false)) WaitForInput(q);
  return TRUE;
}

// Only letters, digits and five keys produce characters: vk 'A' without Shift gives 'a' (65 + 32 =
// 97), and with Shift gives 'A'. The character is posted, so it comes after messages already
// queued.
PLATFORM_API BOOL TranslateMessage(const MSG* m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  WPARAM vk = m->wParam;
  char16_t ch = 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  if (vk >= 'A' && vk <= 'Z') ch = shift ? char16_t(vk) : char16_t(vk + 32);
  else if (vk >= '0' && vk <= '9') ch = char16_t(vk);
  else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB || vk == VK_BACK) ch = char16_t(vk);
  if (!ch) return FALSE;
  PostMessageW(m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, m->lParam);
  return TRUE;
}

// A WM_TIMER with a callback in lParam calls that callback directly with the current clock time
// instead of the window procedure. Thread messages with no window are not dispatched and give 0.
PLATFORM_API LRESULT DispatchMessageW(const MSG* m) {
  if (!m) return 0;
  if (m->message == WM_TIMER && m->lParam) {
    reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, UINT(m->wParam), DWORD(Now()));
    return 0;
  }
  if (!m->hwnd) return 0;
  // Goes through SendMessageW, so a window of another thread is handled on that thread.
  LRESULT r = SendMessageW(m->hwnd, m->message, m->wParam, m->lParam);
  if (m->message == WM_PAINT) {
    // A window that did not paint is validated so that WM_PAINT does not come back at once.
    ValidateRect(m->hwnd, nullptr);
  }
  return r;
}

// The same bits are returned in both the high and the low word, masked by `flags`: a non-empty
// posted list with flags QS_POSTMESSAGE gives 0x00080008. Hover deadlines are not counted here,
// unlike in HasInput.
PLATFORM_API DWORD GetQueueStatus(UINT flags) {
  ThreadQueue& q = CurrentQueue();
  DWORD status = 0;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    if (!q.posted.empty()) status |= QS_POSTMESSAGE;
    if (!q.sent.empty()) status |= QS_SENDMESSAGE;
    ULONGLONG now = Now();
    for (auto& t : q.timers)
      if (t.due <= now) status |= QS_TIMER;
  }
  HWND which;
  if (NeedsPaint(q.threadId, nullptr, which)) status |= QS_PAINT;
  status &= flags;
  return (status << 16) | status;
}

PLATFORM_API BOOL InSendMessage(void) { return CurrentQueue().inSend > 0; }
PLATFORM_API DWORD GetMessageTime(void) { return CurrentQueue().lastTime; }

// Matching ignores case for ASCII letters only, by upper-casing a to z. Ids are handed out in
// order of first registration: the first name gets 0xC000 and the next gets 0xC001. A null or
// empty name gives 0.
PLATFORM_API UINT RegisterWindowMessageW(LPCWSTR s) {
  if (!s || !*s) return 0;
  static std::mutex lock;
  static std::map<std::u16string, UINT>* names = new std::map<std::u16string, UINT>;
  std::lock_guard<std::mutex> guard(lock);
  std::u16string key;
  for (; *s; ++s) key += (*s >= u'a' && *s <= u'z') ? char16_t(*s - 32) : *s;
  auto it = names->find(key);
  if (it != names->end()) return it->second;
  UINT id = 0xC000 + UINT(names->size());
  (*names)[key] = id;
  return id;
}

PLATFORM_API int TranslateAcceleratorW(HWND, HACCEL, LPMSG) { return 0; }

// A window timer lives on the queue of the window's thread and a thread timer on the calling
// thread's. elapse is clamped to 10 through 0x7FFFFFFF, so 0 becomes 10. A thread timer with id 0
// takes the next id from a counter shared by all threads. An existing (window, id) pair is reset
// with a new period, due time and callback instead of being duplicated; that returns 1 for a
// window timer and the id for a thread timer.
PLATFORM_API UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::shared_ptr<ThreadQueue> q;
  if (hWnd) {
    auto w = FindWindowObject(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q = QueueOf(w->threadId);
  } else {
    CurrentQueue();
    q = QueueOf(GetCurrentThreadId());
  }
  if (!q) return 0;
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
  {
    std::lock_guard<std::mutex> guard(q->lock);
    if (!hWnd) {
      static std::atomic<UINT_PTR> next{0x7F00};
      if (!id) id = next++;
    }
    for (auto& t : q->timers)
      if (t.hwnd == hWnd && t.id == id) {
        t.period = elapse, t.due = Now() + elapse, t.proc = proc;
        return hWnd ? 1 : id;
      }
    q->timers.push_back(Timer{hWnd, id, elapse, Now() + elapse, proc});
  }
  Notify(*q);
  return hWnd ? (id ? id : 1) : id;
}

// A thread timer is looked up only on the calling thread's queue; a missing timer gives FALSE with
// no last error.
PLATFORM_API BOOL KillTimer(HWND hWnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> q;
  if (hWnd) {
    auto w = FindWindowObject(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = QueueOf(w->threadId);
  } else {
    q = QueueOf(GetCurrentThreadId());
  }
  if (!q) return FALSE;
  std::lock_guard<std::mutex> guard(q->lock);
  auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; });
  if (it == q->timers.end()) return FALSE;
  q->timers.erase(it);
  // A WM_TIMER already taken is not taken back; none is pending in this design.
  return TRUE;
}

// ---- Focus and activation ----

PLATFORM_API HWND SetFocus(HWND hWnd) {
  // Focus is kept per thread. A window of another thread or a disabled one gives null with no
  // error. Its root is activated first, so the activation messages come before the focus messages.
  ThreadQueue& q = CurrentQueue();
  HWND old = q.focus;
  if (hWnd) {
    auto w = FindWindowObject(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (w->threadId != GetCurrentThreadId() || (w->style & WS_DISABLED)) return nullptr;
    // Focusing a window activates its top-level window.
    HWND top = GetAncestor(hWnd, GA_ROOT);
    if (top != q.active) SetActiveWindow(top);
  }
  if (old == hWnd) return old;
  q.focus = hWnd;
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // Checked again because the WM_KILLFOCUS handler may have moved the focus elsewhere; a null hWnd
  // only takes the focus away.
  if (hWnd && q.focus == hWnd) SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

PLATFORM_API HWND GetFocus(void) { return CurrentQueue().focus; }

namespace {
// The foreground window, cursor, show count and key table are shared by every thread. A key counts
// as down when bit 0x80 of its entry is set.
std::atomic<HWND> g_foreground{nullptr};
std::atomic<HCURSOR> g_cursor{nullptr};
std::atomic<int> g_cursorCount{0};
std::mutex g_keyLock;
BYTE g_keys[256] = {};
}  // namespace

// Activation is kept per thread, and the window is not checked against the calling thread.
// `active` changes before any message is sent, so handlers already see the new window; the old
// window hears first and the new one second, each told of the other.
PLATFORM_API HWND SetActiveWindow(HWND hWnd) {
  ThreadQueue& q = CurrentQueue();
  HWND old = q.active;
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (old == hWnd) return old;
  q.active = hWnd;
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hWnd));
  }
  if (hWnd) {
    g_foreground = hWnd;
    SendMessageW(hWnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(hWnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  }
  return old;
}

PLATFORM_API HWND GetActiveWindow(void) { return CurrentQueue().active; }

// Only a window of the calling thread gets its root activated; for another thread's window the
// foreground is only recorded.
PLATFORM_API BOOL SetForegroundWindow(HWND hWnd) {
  if (!IsWindow(hWnd)) return FALSE;
  auto w = FindWindowObject(hWnd);
  if (w->threadId == GetCurrentThreadId()) SetActiveWindow(GetAncestor(hWnd, GA_ROOT));
  g_foreground = hWnd;
  return TRUE;
}

PLATFORM_API HWND GetForegroundWindow(void) {
  HWND h = g_foreground;
  // A foreground window that has been destroyed since gives null.
  return IsWindow(h) ? h : nullptr;
}

// Capture is kept per thread and the new handle is not checked. The old window, if still alive and
// different, gets WM_CAPTURECHANGED naming the new one.
PLATFORM_API HWND SetCapture(HWND hWnd) {
  ThreadQueue& q = CurrentQueue();
  HWND old = q.capture;
  q.capture = hWnd;
  if (old && old != hWnd && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}

PLATFORM_API BOOL ReleaseCapture(void) {
  ThreadQueue& q = CurrentQueue();
  HWND old = q.capture;
  q.capture = nullptr;
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

PLATFORM_API HWND GetCapture(void) { return CurrentQueue().capture; }

PLATFORM_API SHORT GetKeyState(int vk) {
  std::lock_guard<std::mutex> guard(g_keyLock);
  // Only the down state is reported. vk is cut to its low byte, so 0x141 reads the entry of 0x41.
  return (g_keys[vk & 0xFF] & 0x80) ? SHORT(0x8000) : 0;
}

PLATFORM_API SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

namespace platform::win {
// Called from NextMessage when a key message is removed.
void SetKeyDown(int vk, bool down) {
  std::lock_guard<std::mutex> guard(g_keyLock);
  g_keys[vk & 0xFF] = down ? 0x80 : 0;
}
}  // namespace platform::win

PLATFORM_API BOOL GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  *p = CursorPos();
  return TRUE;
}

// The position is not clamped to the screen, and no mouse messages are sent.
PLATFORM_API BOOL SetCursorPos(int X, int Y) {
  std::lock_guard<std::mutex> guard(g_cursorLock);
  g_cursorPos = POINT{X, Y};
  return TRUE;
}

// Position of the last message taken by NextMessage, or of the last MouseMovedTo on this thread,
// packed by PackPoint.
PLATFORM_API DWORD GetMessagePos(void) { return CurrentQueue().lastPos; }

PLATFORM_API HCURSOR SetCursor(HCURSOR c) { return g_cursor.exchange(c); }
PLATFORM_API HCURSOR GetCursor(void) { return g_cursor.load(); }
// Returns the count after the change: starting from 0, hiding gives -1 and showing again gives 0.
PLATFORM_API int ShowCursor(BOOL show) { return show ? ++g_cursorCount : --g_cursorCount; }
PLATFORM_API BOOL MessageBeep(UINT uType) {
  // Recorded for tests (UiCalls, kind "Beep"); nothing sounds.
  platform::RecordUiCall(platform::UiCall{"Beep", nullptr, u"", u"", uType, u"", 0});
  return TRUE;
}
namespace {
bool CursorOn(HWND hwnd) {
  RECT r;
  POINT p = CursorPos();
  // Uses the whole window rectangle in screen coordinates, frame included; false when the
  // rectangle can't be read.
  return GetWindowRect(hwnd, &r) && PtInRect(&r, p);
}
}  // namespace

// One window per thread is tracked (the one under the mouse). Hover comes once, after the hover
// time on the area's clock; leave comes when the mouse moves onto another window, or at once when
// the cursor is not on the window when tracking starts.
PLATFORM_API BOOL TrackMouseEvent(LPTRACKMOUSEEVENT e) {
  if (!e || e->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadQueue& q = CurrentQueue();
  DWORD asked = e->dwFlags & (TME_HOVER | TME_LEAVE);
  // Cancel clears only the asked flags and only for the window being tracked; tracking ends when
  // no flag is left.
  if (e->dwFlags & TME_CANCEL) {
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.tracked == e->hwndTrack) q.trackFlags &= ~asked;
    if (!q.trackFlags) q.tracked = nullptr;
    return TRUE;
  }
  if (!IsWindow(e->hwndTrack)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // When the cursor is already off the window, the leave message is posted now and not tracked.
  if ((asked & TME_LEAVE) && !CursorOn(e->hwndTrack)) {
    PostMessageW(e->hwndTrack, WM_MOUSELEAVE, 0, 0);
    asked &= ~DWORD(TME_LEAVE);
  }
  {
    std::lock_guard<std::mutex> guard(q.lock);
    // Tracking a different window drops the old window's flags without a WM_MOUSELEAVE.
    if (q.tracked != e->hwndTrack) q.trackFlags = 0;
    q.tracked = e->hwndTrack;
    q.trackFlags |= asked;
    // HOVER_DEFAULT means 400 ms on the area's clock.
    if (asked & TME_HOVER) q.hoverDue = Now() + (e->dwHoverTime == HOVER_DEFAULT ? 400 : e->dwHoverTime);
    if (!q.trackFlags) q.tracked = nullptr;
  }
  // Wakes the thread so WaitForInput recomputes its wait against the new hover deadline.
  Notify(q);
  return TRUE;
}

namespace platform::win {
// Records the cursor for all threads and as this thread's message position. Moving onto a
// different window ends tracking of the old one.
void MouseMovedTo(HWND target, POINT p) {
  SetCursorPos(p.x, p.y);
  ThreadQueue& q = CurrentQueue();
  HWND leave = nullptr;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.lastPos = PackPoint(p);
    if (q.tracked && q.tracked != target) {
      if (q.trackFlags & TME_LEAVE) leave = q.tracked;
      q.tracked = nullptr;
      q.trackFlags = 0;
    }
  }
  // Posted after the guard is released because PostMessageW takes the lock of the window's queue,
  // which can be this same queue.
  if (leave && IsWindow(leave)) PostMessageW(leave, WM_MOUSELEAVE, 0, 0);
}
}  // namespace platform::win
