// CCopyFileDlg: the copy page and its copy thread.
#include "CCopyFileDlg.h"

#include <string>

#include "AnsiText.h"
#include "CCmdOperator.h"
#include "CCopyFile.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CMsgBoxDlg.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CUninstInfo.h"
#include "CWizardFrame.h"
#include "SetupSystem.h"

// Button clicks and the messages that the copy thread sends or posts to the page's window.
BEGIN_MESSAGE_MAP(CCopyFileDlg, CBaseDlg)
ON_BN_CLICKED(IDC_COPY_CANCEL, OnCancelCopy)
ON_MESSAGE(WM_USER_PROGRESS, OnProgress)
ON_MESSAGE(WM_USER_COPY_END, OnCopyEnd)
ON_MESSAGE(WM_USER_COPY_FILE, OnCopyFile)
ON_MESSAGE(WM_USER_ENABLE_CANCEL, OnEnableCancel)
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// The label starts at a 10 by 10 rectangle with id 65535. It returns null when creation fails, so
// every user of the labels checks for null first.
std::unique_ptr<CMyStatic> MakeLabel(CWnd* parent) {
  auto label = std::make_unique<CMyStatic>();
  if (!label->Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, parent, 65535)) return nullptr;
  return label;
}

}  // namespace

// The thread holds `this` and the window handle, so the page must not go away while the thread
// runs.
CCopyFileDlg::~CCopyFileDlg() { WaitForThread(); }

void CCopyFileDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_Progress);
  DDX_Control(pDX, IDC_COPY_CANCEL, m_CancelButton);
}

BOOL CCopyFileDlg::OnInitDialog() {
  // Either label may be null after this. SetFixedControl, OnCopyFile and OnCancelCopy all skip a
  // missing label.
  m_pFileLabel = MakeLabel(this);
  m_pDescLabel2 = MakeLabel(this);
  return CBaseDlg::OnInitDialog();
}

BOOL CCopyFileDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  if (m_pFileLabel) SetFixedControlInfo("COPY_FILE_NAME", m_pFileLabel.get(), FIXED_KIND_LABEL);
  if (m_pDescLabel2) SetFixedControlInfo("COPY_FILE_DESC", m_pDescLabel2.get(), FIXED_KIND_LABEL);
  SetFixedControlInfo("FIXED_CANCEL", &m_CancelButton, FIXED_KIND_OTHER);
  // Without STR_FILE_DESC, the description is shown exactly as the thread sends it.
  if (!GetPageString("STR_FILE_DESC", m_cstrFileDesc)) m_cstrFileDesc = "%s";
  if (!GetPageString("STR_DELETE_FILE", m_cstrDeleteFile)) m_cstrDeleteFile = "";
  SetFixedControlInfo("PROGRESS_BAR", &m_Progress, FIXED_KIND_OTHER);
  // This is only the initial range. The thread's first progress message replaces it with 0..count.
  m_Progress.SetRange32(0, 100);
  m_Progress.SetPos(0);
  return TRUE;
}

BOOL CCopyFileDlg::OnShowDlg(const char* parameter) {
  // The wizard's own cancel is blocked during the copy. Only the page's Cancel button can stop it.
  if (auto* wizard = dynamic_cast<CWizardFrame*>(m_pParentWnd)) wizard->BlockCancel();
  DWORD type = 0;
  // Cancel is disabled only when the read returns 0 and Setup_Type is other than 1. A failed read
  // leaves Cancel enabled.
  if (CRegistry::GetValue(GetInstallingKeyPath().c_str(), "Setup_Type", &type) == 0 && type != 1) {
    m_CancelButton.EnableWindow(FALSE);
  }
  CBaseDlg::OnShowDlg(parameter);
  // A thread from an earlier showing is cancelled and joined first. Setting COPY_RUNNING before
  // this wait would let that old thread carry on copying.
  WaitForThread();
  m_nCancelState = COPY_RUNNING;
  HWND window = m_hWnd;
  m_Thread.Start([this, window]() { CopyFileThread(this, window); });
  return TRUE;
}

void CCopyFileDlg::WaitForThread() {
  if (m_Thread.Running()) m_nCancelState = COPY_CANCELLED;
  m_Thread.Wait();
}

void CCopyFileDlg::CopyFileThread(CCopyFileDlg* page, HWND window) {
  std::string key = FormatAnsi("%s\\CopyFiles", GetInstallingKeyPath().c_str());
  CCopyFile copy;
  if (!copy.Init(key.c_str())) {
    PostMessageW(window, WM_USER_COPY_END, 0, 0);
    return;
  }
  int n = copy.GetCount();
  PostMessageW(window, WM_USER_PROGRESS, static_cast<WPARAM>(n), n);
  std::string shown;
  int copied = 0;
  bool cancelled = false;
  for (int i = 0; i < n; ++i) {
    while (page->m_nCancelState == COPY_ASKING) Sleep(ScaledSleepTime(500));
    // Cancellation is checked only between files, so the file in progress is always finished.
    if (page->m_nCancelState == COPY_CANCELLED) {
      cancelled = true;
      break;
    }
    const COPY_ENTRY* entry = copy.GetEntry(i);
    // The description is sent only when it differs from the previous entry's (ignoring case).
    // Sending, rather than posting, blocks until the page has read the entry's string, so the
    // pointer stays valid.
    if (!EqualNoCaseAnsi(entry->szDescription, shown.c_str())) {
      shown = entry->szDescription;
      SendMessageW(window, WM_USER_COPY_FILE, 1, reinterpret_cast<LPARAM>(entry->szDescription));
    }
    SendMessageW(window, WM_USER_COPY_FILE, 0, reinterpret_cast<LPARAM>(entry->szDest));
    // The result of CopyEntry is not checked. `copied` counts every entry attempted.
    copy.CopyEntry(i);
    ++copied;
    SendMessageW(window, WM_USER_PROGRESS, 0, 0);
  }
  if (cancelled) {
    CItem* items = GetItemList();
    // When items were already installed, nothing is deleted and the bar only steps back. For
    // example, after 3 copies it makes 3 backward steps.
    bool earlier = items && items->IsthereInstalledItem();
    // Files are deleted in the reverse of their copy order.
    for (int i = copied - 1; i >= 0; --i) {
      if (!earlier) {
        SendMessageW(window, WM_USER_COPY_FILE, 0, reinterpret_cast<LPARAM>(copy.GetEntry(i)->szDest));
        copy.DeleteEntry(i);
      }
      SendMessageW(window, WM_USER_PROGRESS, 0, 0);
    }
    if (!earlier) {
      CUninstInfo history;
      history.Uninstall(GetRegRootInfo().m_cstrInstallingHistory.c_str(), false);
    }
  }
  // COPY_END is posted on every path, including a failed Init at the top of the thread.
  PostMessageW(window, WM_USER_COPY_END, 0, 0);
}

LRESULT CCopyFileDlg::OnProgress(WPARAM wParam, LPARAM lParam) {
  int span = static_cast<int>(wParam), count = static_cast<int>(lParam);
  if (span && count) {
    // Integer division. The thread sends span equal to count, so the step is 1 and the range
    // becomes 0..n.
    m_nStep = span / count;
    m_Progress.SetRange32(0, span);
    m_Progress.SetPos(0);
  } else {
    // During a rollback each message moves the bar back by one step.
    m_Progress.SetPos(m_Progress.GetPos() + (m_bRollingBack ? -m_nStep : m_nStep));
  }
  return 1;
}

LRESULT CCopyFileDlg::OnCopyFile(WPARAM wParam, LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  if (!text) return 1;
  // wParam 1 carries a description and 0 carries a destination path.
  if (wParam == 1) {
    if (m_pDescLabel2) m_pDescLabel2->SetText(FormatAnsi(m_cstrFileDesc.c_str(), text).c_str());
  } else if (m_pFileLabel) {
    // Only the file name is kept. For example, "C:\\A\\b\\x.dll" is shown as "<dest
    // dir>\\...\\x.dll".
    const char* name = std::strrchr(text, '\\');
    name = name ? name + 1 : text;
    m_pFileLabel->SetText(FormatAnsi("%s\\...\\%s", GetInstallInfo().GetDestDir().c_str(), name).c_str());
  }
  return 1;
}

LRESULT CCopyFileDlg::OnEnableCancel(WPARAM wParam, LPARAM) {
  m_CancelButton.EnableWindow(wParam != 0);
  return 1;
}

void CCopyFileDlg::OnCancelCopy() {
  if (!IsWindowVisible()) return;
  // COPY_ASKING makes the thread sleep before its next file while the question is open.
  m_nCancelState = COPY_ASKING;
  CString message;
  if (!GetConfigureProfile().GetString("CANCEL_DLG", "CANCEL_MSG", message)) message = kCancelQuestion;
  CMsgBoxDlg box(this);
  box.SetMessage(message.c_str(), GetProgramInfo().m_cstrProgramName.c_str(), kCancelAskResumeExit);
  // A result of 2 cancels the copy. Any other result resumes it.
  if (box.DoModal() == 2) {
    m_nCancelState = COPY_CANCELLED;
    // This flag turns later progress steps backward and makes OnCopyEnd terminate the application
    // instead of going to the next page.
    m_bRollingBack = true;
    if (m_pDescLabel2) m_pDescLabel2->SetText(m_cstrDeleteFile.c_str());
    m_CancelButton.EnableWindow(FALSE);
  } else {
    m_nCancelState = COPY_RUNNING;
  }
}

LRESULT CCopyFileDlg::OnCopyEnd(WPARAM, LPARAM) {
  if (m_bRollingBack) {
    PostUserCommand("CT_APP_TERMINATE");
  } else {
    GoNext(TRUE);
  }
  return 1;
}

void CCopyFileDlg::OnDestroy() {
  // The thread is joined before the window is torn down. The labels are released after the default
  // handling.
  WaitForThread();
  Default();
  m_pFileLabel.reset();
  m_pDescLabel2.reset();
}
