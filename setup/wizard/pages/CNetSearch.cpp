// CNetSearch: the network pages' device search and address helpers.
#include "CNetSearch.h"

#include <cstdio>

#include "AnsiText.h"
#include "CNetPrinterMgr.h"
#include "CSearchAviDlg.h"
#include "CSetupApp.h"
#include "CWaitCursor.h"
#include "SetupResource.h"
#include "SetupSystem.h"
#include "platform/Threads.h"

namespace {

// What the search thread needs, passed to it on the heap. The thread takes ownership and frees it,
// so Start deletes the job itself only when CreateThread fails.
struct NetSearchJob {
  HWND page;
  CNetSearch::Kind kind;
};

// Runs the chosen search on the calling thread and returns the manager's count of devices found.
// It returns 0 when there is no network printer manager, which callers report as wParam 0.
int RunNetSearch(CNetSearch::Kind kind) {
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  if (!manager) return 0;
  return kind == CNetSearch::SNMP_SEARCH ? manager->SearchSnmpPrinter() : manager->SearchPrinter();
}

// The unique_ptr frees the job on every exit. The end message is posted, not sent, so the page
// handles it on its own thread; only the page's window handle is used here.
DWORD WINAPI NetSearchThread(LPVOID parameter) {
  std::unique_ptr<NetSearchJob> job(static_cast<NetSearchJob*>(parameter));
  int found = RunNetSearch(job->kind);
  PostMessageW(job->page, WM_USER_NET_SEARCH_END, found > 0 ? 1 : 0, 0);
  SetForegroundWindow(job->page);
  return 0;
}

}  // namespace

// Joins a running search before the search window is destroyed.
CNetSearch::~CNetSearch() {
  Wait();
  if (m_pWindow && m_pWindow->IsWindow()) m_pWindow->DestroyWindow();
}

// Blocks the caller until the thread ends. Clearing the handle makes a second call, or a call with
// no search started, return at once.
void CNetSearch::Wait() {
  if (!m_hThread) return;
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
}

void CNetSearch::Start(CBaseDlg* page, const char* searchSection, Kind kind) {
  if (!page) return;
  // Waiting first keeps at most one search thread, so an open handle in m_hThread is never
  // overwritten.
  Wait();
  bool configured = false;
  if (searchSection && *searchSection) {
    // A window left from an earlier search is reconfigured in place, its skin cleared before the
    // section is read again; otherwise a new window is created for the page.
    if (m_pWindow && m_pWindow->IsWindow()) {
      m_pWindow->GetSkin().Clear();
      configured = m_pWindow->SetDlgInfo(searchSection) && m_pWindow->RefreshDlg();
    } else {
      m_pWindow = std::make_unique<CSearchAviDlg>(page);
      configured = m_pWindow->SetDlgInfo(searchSection) && m_pWindow->CreatePage();
    }
  }
  // Here the search blocks the page's thread under the wait cursor. Posting the result keeps the
  // same order as the threaded path: the page sees the end message only after Start returns.
  if (!configured) {
    CWaitCursor wait;
    int found = RunNetSearch(kind);
    wait.Restore();
    page->PostMessage(WM_USER_NET_SEARCH_END, found > 0 ? 1 : 0, 0);
    return;
  }
  // The window stands centred on the page unless its section places it.
  RECT pageRect{}, own{};
  page->GetClientRect(&pageRect);
  m_pWindow->GetWindowRect(&own);
  if (!m_pWindow->GetSkin().IsRectGiven()) {
    // Example: a client area 600 wide and a window 200 wide give x = (600 - 200) / 2 = 200.
    // SWP_NOSIZE keeps the window's size.
    int width = own.right - own.left, height = own.bottom - own.top;
    m_pWindow->SetWindowPos(static_cast<const CWnd*>(nullptr), (pageRect.right - width) / 2,
                            (pageRect.bottom - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  m_pWindow->ShowWindow(SW_SHOW);
  m_pWindow->OnShowDlg("");
  m_pWindow->UpdateWindow();
  // The page stays disabled while the thread runs, until End enables it again.
  page->EnableWindow(FALSE);
  auto* job = new NetSearchJob{page->m_hWnd, kind};
  m_hThread = CreateThread(nullptr, 0, NetSearchThread, job, 0, nullptr);
  // No thread: the page is enabled again, the window hidden, and the search runs here as in the
  // fallback path.
  if (!m_hThread) {
    delete job;
    page->EnableWindow(TRUE);
    m_pWindow->ShowWindow(SW_HIDE);
    page->PostMessage(WM_USER_NET_SEARCH_END, RunNetSearch(kind) > 0 ? 1 : 0, 0);
  }
}

void CNetSearch::End(CBaseDlg* page) {
  Wait();
  if (m_pWindow && m_pWindow->IsWindow()) m_pWindow->ShowWindow(SW_HIDE);
  if (page) page->EnableWindow(TRUE);
}

// True only for the two Vista identifiers from GetOSVersion, and false when the version cannot be
// read.
bool NetPageIsVista() {
  int id = 0, family = 0;
  return GetOSVersion(&id, &family) && (id == OS_VISTA || id == OS_VISTA_SERVER);
}

bool NetPageIsWin9x() {
  int id = 0, family = 0;
  return GetOSVersion(&id, &family) && family == OS_FAMILY_9X;
}

bool GetAddressText(HWND control, CString& out) {
  DWORD address = 0;
  bool given = control && SendMessageW(control, IPM_ISBLANK, 0, 0) == 0;
  if (given) SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  out = FormatAnsi("%d.%d.%d.%d", int((address >> 24) & 0xFF), int((address >> 16) & 0xFF),
                   int((address >> 8) & 0xFF), int(address & 0xFF));
  return given;
}

void SetAddressControl(HWND control, const char* text) {
  if (!control) return;
  SendMessageW(control, IPM_CLEARADDRESS, 0, 0);
  if (!text || !*text) return;
  unsigned parts[4] = {};
  // sscanf returns how many numbers it read, and unread parts stay 0, so "10.1" sets 10.1.0.0.
  // Each part is masked to a byte: 300 becomes 44.
  int fields = std::sscanf(text, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
  if (fields <= 0) return;
  SendMessageW(control, IPM_SETADDRESS, 0,
               LPARAM(MAKEIPADDRESS(parts[0] & 0xFF, parts[1] & 0xFF, parts[2] & 0xFF, parts[3] & 0xFF)));
}
