// CInitWindowDlg: the start-up window and its initialisation thread.
#include "CInitWindowDlg.h"

#include "AfxGdi.h"
#include "AnsiText.h"
#include "platform/Base.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CSetupApp.h"
#include "SkinBitmaps.h"

// Routes painting and system commands, plus the two private messages: progress steps and the end
// of initialisation.
BEGIN_MESSAGE_MAP(CInitWindowDlg, CDialog)
ON_WM_PAINT()
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_USER_PROGRESS, OnProgress)
ON_MESSAGE(WM_USER_INIT_DLG_END, OnInitDlgEnd)
END_MESSAGE_MAP()

CInitWindowDlg::CInitWindowDlg(CWnd* parent) : CDialog(IDD_INIT_WINDOW, parent) {}

CInitWindowDlg::~CInitWindowDlg() {
  // Waits for the thread first because it holds a pointer to m_Info and posts to this window's
  // handle.
  m_Thread.Wait();
  if (IsWindow()) DestroyWindow();
}

void CInitWindowDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_Progress);
}

bool CInitWindowDlg::SetInitInfo(const char* section, CWnd* parent) {
  // A null or empty section fails before any skin or window work.
  if (!section || !*section) return false;
  if (!m_Skin.SetConfig(this, section, true)) {
    OutputDebugStringA(FormatAnsi("[%s] Get Init Dialog information fail!\n", section).c_str());
    return false;
  }
  return Create(IDD_INIT_WINDOW, parent) != FALSE;
}

INT_PTR CInitWindowDlg::RunModal(const INIT_THREAD_INFO& record) {
  // All three of item list, query window and printer are required. pInitWnd is cleared on the copy
  // because OnInitDialog fills it once the window exists.
  if (!record.pItem || !record.hQueryWnd || !record.pPrinter) return 0;
  m_Info = record;
  m_Info.pInitWnd = nullptr;
  if (!m_Skin.SetConfig(this, "INIT_WINDOW", true)) {
    OutputDebugStringA("[INIT_WINDOW] Get Init Dialog information fail!\n");
    return 0;
  }
  // Tells OnInitDialog to start the initialisation thread. Windows created through SetInitInfo
  // leave this false and run no thread.
  m_bRun = true;
  INT_PTR result = DoModal();
  // The thread may still be finishing after it posted the end code, so it is joined before the
  // result is returned.
  m_Thread.Wait();
  return result;
}

BOOL CInitWindowDlg::OnInitDialog() {
  if (GetOptionInfo().m_bRightAlign) ModifyStyleEx(0, WS_EX_LAYOUTRTL);
  CDialog::OnInitDialog();
  m_Skin.CreateWindows(true, false);
  SetWindowText(m_Skin.GetCaption().c_str());
  SetupProgressBar();
  // Set before the thread starts so InitThread can find the window handle through the record it
  // receives.
  m_Info.pInitWnd = this;
  if (m_bRun) {
    // Raised before Start so that Enter, Escape and the end message are all ruled by it from the
    // outset. The thread clears it when it returns.
    m_bThreadRunning = true;
    INIT_THREAD_INFO* info = &m_Info;
    m_Thread.Start([this, info]() {
      InitThread(info);
      m_bThreadRunning = false;
    });
  }
  return TRUE;
}

void CInitWindowDlg::SetupProgressBar() {
  CString object;
  CInstallProfile& profile = GetConfigureProfile();
  // PROGRESS_BAR is looked up in the skin section first, then in the base section if one is named.
  // A missing or empty object name hides the bar.
  bool found = profile.GetString(m_Skin.GetSectionName().c_str(), "PROGRESS_BAR", object) ||
               (!m_Skin.GetBaseSection().IsEmpty() &&
                profile.GetString(m_Skin.GetBaseSection().c_str(), "PROGRESS_BAR", object));
  if (!found || object.IsEmpty()) {
    m_Progress.ShowWindow(SW_HIDE);
  } else {
    POINT at{};
    SIZE size{};
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // A missing POSITION or SIZE adds SWP_NOMOVE or SWP_NOSIZE, so that dimension keeps its
    // template value.
    if (!profile.GetPoint(object.c_str(), "POSITION", &at)) flags |= SWP_NOMOVE;
    if (!profile.GetSize(object.c_str(), "SIZE", &size)) flags |= SWP_NOSIZE;
    bool rtl = GetOptionInfo().m_bRightAlign;
    // Mirrors the bar only when the right-align option is set, and clears the mirroring otherwise.
    m_Progress.ModifyStyleEx(rtl ? 0 : WS_EX_LAYOUTRTL, rtl ? WS_EX_LAYOUTRTL : 0);
    m_Progress.SetWindowPos(static_cast<const CWnd*>(nullptr), at.x, at.y, size.cx, size.cy, flags);
  }
  // The range is reset to 0..100 whether or not the bar is shown.
  m_Progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  m_Progress.SendMessage(PBM_SETPOS, 0);
}

void CInitWindowDlg::OnOK() {
  if (!m_bThreadRunning) CDialog::OnOK();
}

void CInitWindowDlg::OnCancel() {
  if (!m_bThreadRunning) CDialog::OnCancel();
}

void CInitWindowDlg::OnPaint() {
  CPaintDC dc(this);
  RECT client{};
  GetClientRect(&client);
  const CString& name = m_Skin.GetBackBitmap();
  CBitmap bitmap;
  if (!name.IsEmpty() && LoadSkinBitmap(bitmap, name.c_str(), GetExtDll().m_hResource)) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, static_cast<HBITMAP>(bitmap));
    // Copies the bitmap 1:1 from the top-left corner, clipped to the client size. The skin
    // elements are then drawn over it.
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // The old bitmap is restored into the memory DC before the DC is deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  m_Skin.Draw(dc);
}

void CInitWindowDlg::OnSysCommand(UINT id, LPARAM) {
  // Close from the system menu is swallowed, so only the end message or OK/Cancel can close the
  // window.
  if (id == SC_CLOSE) return;
  Default();
}

LRESULT CInitWindowDlg::OnProgress(WPARAM wParam, LPARAM lParam) {
  SetForegroundWindow(m_hWnd);
  int span = static_cast<int>(wParam), count = static_cast<int>(lParam);
  // Two forms of the message. With a nonzero span and count, it sets the step: span 100 and count
  // 8 give 12, since integer division truncates. With either value zero, it advances the bar by
  // that step.
  if (span && count) {
    m_nStep = span / count;
  } else {
    int position = static_cast<int>(m_Progress.SendMessage(PBM_GETPOS));
    m_Progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(position + m_nStep));
  }
  return 1;
}

LRESULT CInitWindowDlg::OnInitDlgEnd(WPARAM wParam, LPARAM) {
  m_bThreadRunning = false;
  // wParam becomes the DoModal result, so InitThread's 0 or 1 reaches RunModal's caller.
  EndDialog(static_cast<int>(wParam));
  return 1;
}

int CInitWindowDlg::InitThread(INIT_THREAD_INFO* record) {
  // The window handle is null when no init window was recorded, so the progress and end posts then
  // have no window to reach.
  HWND window = record->pInitWnd ? record->pInitWnd->m_hWnd : nullptr;
  if (!record->pItem->Init("ITEM_INFO", window)) {
    GetLog().WriteLog("Initialize installed item information fail");
    PostMessageW(window, WM_USER_INIT_DLG_END, 0, 0);
    return 0;
  }
  record->pItem->SetPrinterInfo(record->pPrinter, false);
  CSetupApp* app = GetSetupApp();
  // With no app object the query gets mode 0.
  int mode = app ? app->SetStartSection(static_cast<int>(record->nMode)) : 0;
  // SendMessageW blocks until the query window has handled the request. A zero reply counts as
  // failure.
  if (SendMessageW(record->hQueryWnd, WM_USER_QUERY_PREINSTALL, static_cast<WPARAM>(mode),
                   reinterpret_cast<LPARAM>(window)) == 0) {
    GetLog().WriteLog("Init Wizard fail!!");
    PostMessageW(window, WM_USER_INIT_DLG_END, 0, 0);
    return 0;
  }
  PreInstallerThread(window);
  // End code 1 is posted only after the pre-installer step has returned.
  PostMessageW(window, WM_USER_INIT_DLG_END, 1, 0);
  return 1;
}
