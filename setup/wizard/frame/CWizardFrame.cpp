// CWizardFrame: the wizard window: creation, page factory and sequencing, and its messages.
#include "CWizardFrame.h"

#include <cstring>

#include "AnsiText.h"
#include "CBaseDlg.h"
#include "CCopyFileDlg.h"
#include "CCustomDlg.h"
#include "CDeviceConnnectDlg.h"
#include "CFinishDlg.h"
#include "CInitWindowDlg.h"
#include "CInstall1Dlg.h"
#include "CInstallDlg.h"
#include "CInstallEnv.h"
#include "CLicenseDlg.h"
#include "CLog.h"
#include "CMsgBoxDlg.h"
#include "CNormalDlg.h"
#include "CAddTcpIpPortDlg.h"
#include "CSelectNetPrinterDlg.h"
#include "CSetIPDlg.h"
#include "CSetPrinter1Dlg.h"
#include "CSetPrinterDlg.h"
#include "CSearchAviDlg.h"
#include "CSelectTypeDlg.h"
#include "CTestPageDlg.h"
#include "CSetupApp.h"
#include "PageRules.h"
#include "SetupResource.h"

BEGIN_MESSAGE_MAP(CWizardFrame, CFrameWnd)
ON_MESSAGE(WM_USER_ACTIVATE, OnActivateWizard)
ON_MESSAGE(WM_USER_COMMAND, OnUserCommand)
ON_MESSAGE(WM_USER_CANCEL, OnUserCancel)
ON_MESSAGE(WM_USER_END_WAIT, OnUserEndWait)
ON_MESSAGE(WM_USER_INIT_END, OnInitEnd)
ON_MESSAGE(WM_USER_OPEN_DLG, OnOpenDlg)
ON_WM_CLOSE()
ON_MESSAGE(WM_ACTIVATE, OnActivate)
END_MESSAGE_MAP()

CWizardFrame::CWizardFrame() { m_bAutoDelete = false; }

// Pages are destroyed before the frame window they belong to; with m_bAutoDelete off the frame
// never deletes itself.
CWizardFrame::~CWizardFrame() {
  for (auto& page : m_Pages) {
    if (page && page->IsWindow()) page->DestroyWindow();
  }
  m_Pages.clear();
  m_ChangeLangWindow.reset();
  if (CWnd::m_hWnd && ::IsWindow(CWnd::m_hWnd)) CFrameWnd::DestroyWindow();
}

void CWizardFrame::Install() {
  // Makes CWizard's factory build this frame class.
  CWizard::SetFactory([]() -> std::unique_ptr<CWizard> { return std::make_unique<CWizardFrame>(); });
}

int CWizardFrame::Create(const char* programName) {
  // The window class name carries the program name, so a second copy can find the first by class.
  m_strClassName = FormatAnsi("%s Installer Program", programName ? programName : "");
  m_wClassName = AfxWide(m_strClassName.c_str());
  // Another instance found: it is asked to come forward and 1 is returned; 0 means registration or
  // creation failed, 2 a new window.
  if (HWND running = FindWindowW(m_wClassName.c_str(), nullptr)) {
    SendMessageW(running, WM_USER_ACTIVATE, 0, 0);
    return 1;
  }
  HICON icon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  if (!AfxRegisterWndClass(m_strClassName.c_str(), CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS,
                           LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), icon)) {
    GetLog().WriteLog("Register class fail\n");
    return 0;
  }
  if (!CFrameWnd::Create(m_wClassName.c_str(), programName, WS_OVERLAPPEDWINDOW)) {
    GetLog().WriteLog("Create window fail [%s] [%s]\n", m_strClassName.c_str(), m_strClassName.c_str());
    return 0;
  }
  m_CmdOperator.GetCancelType();
  return 2;
}

BOOL CWizardFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  // The style is replaced outright: caption and system menu only, so no sizing border and no
  // minimise or maximise boxes.
  cs.style = WS_CAPTION | WS_SYSMENU;
  cs.dwExStyle = (cs.dwExStyle & ~static_cast<DWORD>(WS_EX_CLIENTEDGE)) | WS_EX_APPWINDOW;
  cs.hMenu = nullptr;
  // Uses the registered class name so FindWindowW in Create can find this window.
  if (!m_wClassName.empty()) cs.lpszClass = m_wClassName.c_str();
  return TRUE;
}

bool CWizardFrame::LoadDialogs(const char* startSection) {
  if (!CWizard::LoadDialogs(startSection)) return false;
  // Pages are created up front only with the precreate option; otherwise they appear on demand
  // through AddDialogSection.
  if (GetOptionInfo().m_bPrecreateDlg) {
    CString dialogs;
    if (!GetConfigureProfile().GetString(m_szStartSection, "DIALOGS", dialogs)) {
      GetLog().WriteLog("[%s] Get Dialogs fail !", m_szStartSection);
    } else {
      AddDialogs(dialogs.c_str());
    }
  }
  return true;
}

void CWizardFrame::AddDialogs(const char* name) {
  if (!name || !*name) {
    GetLog().WriteLog("Set Start Section Name Fail");
    return;
  }
  CString specific;
  if (!GetConfigureProfile().FindSpecificSection(name, specific)) {
    GetLog().WriteLog("Invalid Dialogs section!!! [%s]", name);
    return;
  }
  // AddDialog reads its lines from this member, so it must be set first.
  CopyBounded(m_szDialogsSection, sizeof m_szDialogsSection, specific.c_str());
  if (!AddDialog()) GetLog().WriteLog("Add Dialogs Fail");
}

void CWizardFrame::StepProgress(HWND progress) {
  if (!progress) return;
  SendMessageW(progress, WM_USER_PROGRESS, 0, 0);
  RedrawWindow(progress, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool CWizardFrame::AddDialog() {
  std::vector<CString> lines;
  if (!GetConfigureProfile().GetAllKey(m_szDialogsSection, lines)) {
    GetLog().WriteLog("[%s] Get Dialog Section fail!!", m_szDialogsSection);
    return false;
  }
  // The section's lines as a list of texts ended by an empty one, at most 16384 bytes.
  size_t bytes = 1, count = 0;
  for (const CString& line : lines) {
    if (line.IsEmpty()) break;
    bytes += line.GetLength() + 1;
    if (bytes > 16384) break;
    ++count;
  }
  // The progress window gets the step count, at least 1, and is stepped once per line, failed
  // inserts included.
  if (m_hProgressWnd) SendMessageW(m_hProgressWnd, WM_USER_PROGRESS, 60, count ? count : 1);
  for (size_t i = 0; i < count; ++i) {
    InsertDialog(lines[i].c_str());
    StepProgress(m_hProgressWnd);
  }
  return true;
}

std::unique_ptr<CBaseDlg> CWizardFrame::CreateDlg(const char* section) {
  PageKind kind = PageKindOf(section);
  switch (kind) {
    // PAGE_NONE gives no page; callers treat null as an invalid section.
    case PAGE_NONE: return nullptr;
    case PAGE_NORMAL: return std::make_unique<CNormalDlg>(this);
    case PAGE_CUSTOM: return std::make_unique<CCustomDlg>(this);
    case PAGE_COPYFILE: return std::make_unique<CCopyFileDlg>(this);
    case PAGE_INSTALL: return std::make_unique<CInstallDlg>(this);
    case PAGE_INSTALL1: return std::make_unique<CInstall1Dlg>(this);
    case PAGE_FINISH: return std::make_unique<CFinishDlg>(this);
    case PAGE_SELECT_NET_PRINTER1: return std::make_unique<CSelectNetPrinterDlg>(this);
    case PAGE_ADD_TCPIP_PORT: return std::make_unique<CAddTcpIpPortDlg>(this);
    case PAGE_SET_IP: return std::make_unique<CSetIPDlg>(this);
    case PAGE_SET_PRINTER: return std::make_unique<CSetPrinterDlg>(this);
    case PAGE_SET_PRINTER1: return std::make_unique<CSetPrinter1Dlg>(this);
    case PAGE_LICENSE: return std::make_unique<CLicenseDlg>(this);
    case PAGE_SEARCH_AVI: return std::make_unique<CSearchAviDlg>(this);
    case PAGE_SELECT_TYPE: return std::make_unique<CSelectTypeDlg>(this);
    case PAGE_TEST_PAGE: return std::make_unique<CTestPageDlg>(this);
    case PAGE_DEVICE_CONNECT: return std::make_unique<CDeviceConnnectDlg>(this);
    // The network pages show their skin on the base page until their own classes exist.
    default: return std::make_unique<CBaseDlg>(PageTemplateOf(kind), this);
  }
}

BOOL CWizardFrame::RunCommand(const COMMAND_INFO& command) {
  if (EqualNoCaseAnsi(command.szCmdType, "CT_DO_MODAL")) return DoModalPage(command.szParam1);
  return CWizard::RunCommand(command);
}

BOOL CWizardFrame::DoModalPage(const char* section) {
  std::unique_ptr<CBaseDlg> page = CreateDlg(section);
  // An unknown section runs no page but still reports success.
  if (!page) return TRUE;
  page->SetDlgInfo(section);
  HWND background = GetSetupApp() ? GetSetupApp()->m_hBackgroundWnd : nullptr;
  HWND wizard = CWnd::m_hWnd;
  // The wizard and background are disabled while the page runs modally and re-enabled afterwards
  // only if they still exist.
  if (wizard) ::EnableWindow(wizard, FALSE);
  if (background) ::EnableWindow(background, FALSE);
  page->DoModal();
  if (background && ::IsWindow(background)) ::EnableWindow(background, TRUE);
  if (wizard && ::IsWindow(wizard)) ::EnableWindow(wizard, TRUE);
  return TRUE;
}

int CWizardFrame::InsertDialog(const char* section) {
  std::unique_ptr<CBaseDlg> page = CreateDlg(section);
  if (!page) {
    GetLog().WriteLog("%s Section is invalid dialog section", section);
    return -1;
  }
  page->SetDlgInfo(section);
  if (!page->CreatePage()) {
    GetLog().WriteLog("Create Dialog Fail [%s]", section);
    return -1;
  }
  // New pages stay hidden and disabled until ShowDlg; the returned index is the page's place in
  // m_Pages, or -1 on failure.
  page->ShowWindow(SW_HIDE);
  page->EnableWindow(FALSE);
  m_Pages.push_back(std::move(page));
  return static_cast<int>(m_Pages.size()) - 1;
}

int CWizardFrame::AddDialogSection(const char* name) {
  if (!name || !*name) {
    GetLog().WriteLog("Dialog section is empty!!!");
    // An empty name means the current page, which is -1 before any page has been shown.
    return m_nCurrentIndex;
  }
  CString specific;
  if (!GetConfigureProfile().FindSpecificSection(name, specific)) return -1;
  for (size_t i = 0; i < m_Pages.size(); ++i) {
    // The name is resolved to its specific section and compared without case, so each section has
    // one page, reused on later opens.
    if (EqualNoCaseAnsi(specific.c_str(), m_Pages[i]->GetSectionName())) return static_cast<int>(i);
  }
  return InsertDialog(specific.c_str());
}

BOOL CWizardFrame::OpenDlg(const char* text) {
  std::string name, parameter;
  SplitPageText(text, name, parameter);
  int index = AddDialogSection(name.c_str());
  // A section that cannot be found or created shows nothing, yet the call still returns TRUE.
  if (index != -1) ShowDlg(index, parameter.c_str());
  return TRUE;
}

BOOL CWizardFrame::ShowDlg(int index, const char* parameter) {
  // -1 re-shows the current page; any other index out of range returns FALSE and changes nothing.
  if (index == -1) index = m_nCurrentIndex;
  if (index < 0 || index >= GetPageCount()) return FALSE;
  CBaseDlg* page = m_Pages[static_cast<size_t>(index)].get();
  // The outgoing page is told it is left, then hidden and disabled; re-showing the current page
  // leaves it and shows it again.
  if (m_nCurrentIndex >= 0 && m_nCurrentIndex < GetPageCount()) {
    CBaseDlg* current = m_Pages[static_cast<size_t>(m_nCurrentIndex)].get();
    current->OnLeaveDlg();
    current->ShowWindow(SW_HIDE);
    current->EnableWindow(FALSE);
  }
  HWND frame = CWnd::m_hWnd;
  CDlgSkin& skin = page->GetSkin();
  // The frame is resized on the first show and for each page whose skin gives a rectangle.
  // Example: a page 500 wide, with a window 516 wide over a client 500 wide, gives a frame 516
  // wide.
  if (skin.IsRectGiven() || m_bFirstShow) {
    m_bFirstShow = false;
    RECT dialog{};
    skin.GetDlgRect(&dialog);
    RECT window{}, client{};
    ::GetWindowRect(frame, &window);
    ::GetClientRect(frame, &client);
    int width = (dialog.right - dialog.left) + (window.right - window.left) - (client.right - client.left);
    int height = (dialog.bottom - dialog.top) + (window.bottom - window.top) - (client.bottom - client.top);
    RECT placed = PlaceFrame(skin.GetPosType(), width, height, POINT{window.left, window.top},
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ::SetWindowPos(frame, HWND_TOP, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                   SWP_SHOWWINDOW);
  }
  // A page that blocks cancel removes the system menu and with it the close box; OnClose checks
  // the same flag.
  m_bCancelBlocked = page->IsBlockCancel() != FALSE;
  if (m_bCancelBlocked) {
    CWnd::ModifyStyle(WS_SYSMENU, 0, SWP_FRAMECHANGED);
  } else {
    CWnd::ModifyStyle(0, WS_SYSMENU, SWP_FRAMECHANGED);
  }
  page->PrepareDlg();
  // The page sits at the frame's client origin at its own size.
  page->SetWindowPos(static_cast<const CWnd*>(nullptr), 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  page->EnableWindow(TRUE);
  page->ShowWindow(SW_SHOW);
  ::EnableWindow(frame, TRUE);
  ::SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  CWnd::SetWindowText(page->GetCaption());
  ::RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  page->SetFocus();
  // OnShowDlg runs before m_nCurrentIndex moves, so during it GetCurrentDlg still returns the
  // previous page.
  page->OnShowDlg(parameter ? parameter : "");
  m_nCurrentIndex = index;
  return TRUE;
}

CBaseDlg* CWizardFrame::GetCurrentDlg() {
  if (m_nCurrentIndex < 0 || m_nCurrentIndex >= GetPageCount()) return nullptr;
  return m_Pages[static_cast<size_t>(m_nCurrentIndex)].get();
}

void CWizardFrame::ReadUserCommand() {
  // Mirroring of the frame is set here, once initialisation has ended.
  if (GetOptionInfo().m_bRightAlign) CWnd::ModifyStyleEx(0, WS_EX_LAYOUTRTL);
  CInstallProfile& profile = GetConfigureProfile();
  CString type, p1, p2, p3;
  // Without a CMD_TYPE key the start command is CT_OPEN_DLG.
  if (!profile.GetString(m_szStartSection, "CMD_TYPE", type)) type = "CT_OPEN_DLG";
  profile.GetString(m_szStartSection, "CMD_PARAM1", p1);
  profile.GetString(m_szStartSection, "CMD_PARAM2", p2);
  profile.GetString(m_szStartSection, "CMD_PARAM3", p3);
  // The engine ignores an empty type; the first command of the start section must still run, so
  // an empty page text is a command of its own here.
  auto command = std::make_unique<COMMAND_INFO>();
  FillCommandInfo(*command, type.c_str(), p1.c_str(), p2.c_str(), p3.c_str());
  m_CmdOperator.CallCommand(command.get());
}

BOOL CWizardFrame::RefreshAllDialogs(HWND progress) {
  // The progress window gets the page count, at least 1, and is stepped once per refreshed page.
  if (progress) SendMessageW(progress, WM_USER_PROGRESS, 90, m_Pages.empty() ? 1 : m_Pages.size());
  for (auto& page : m_Pages) {
    page->RefreshDlg();
    StepProgress(progress);
  }
  return TRUE;
}

HWND CWizardFrame::CreateStartupWindow(const char* section) {
  m_ChangeLangWindow = std::make_unique<CInitWindowDlg>(nullptr);
  CSetupApp* app = GetSetupApp();
  CWnd* parent = app && app->m_hBackgroundWnd ? CWnd::FromHandle(app->m_hBackgroundWnd) : nullptr;
  // The startup window is owned here; if its setup fails it is dropped and null is returned.
  if (!m_ChangeLangWindow->SetInitInfo(section, parent)) {
    m_ChangeLangWindow.reset();
    return nullptr;
  }
  return m_ChangeLangWindow->m_hWnd;
}

INT_PTR CWizardFrame::AskUser(const char* text, UINT type) {
  CMsgBoxDlg box(this);
  // A null or empty text shows nothing and gives 0; otherwise the box's IDOK or IDCANCEL is
  // returned.
  if (!box.SetMessage(text, GetProgramInfo().m_cstrProgramName.c_str(), type)) return 0;
  return box.DoModal();
}

LRESULT CWizardFrame::OnActivateWizard(WPARAM, LPARAM) {
  BringWindowToTop(CWnd::m_hWnd);
  SetForegroundWindow(CWnd::m_hWnd);
  return 1;
}

LRESULT CWizardFrame::OnUserCommand(WPARAM, LPARAM lParam) {
  // A zero lParam carries no command and is ignored.
  if (!lParam) return 1;
  auto command = std::make_unique<COMMAND_INFO>();
  TakePostedCommand(lParam, *command);
  m_CmdOperator.CallCommand(command.get());
  return 1;
}

LRESULT CWizardFrame::OnUserCancel(WPARAM, LPARAM lParam) {
  // The posted record only carries the post; the cancel command is always the same.
  auto posted = std::make_unique<COMMAND_INFO>();
  TakePostedCommand(lParam, *posted);
  RunCommand("CT_DLG_CANCEL");
  return 1;
}

LRESULT CWizardFrame::OnUserEndWait(WPARAM wParam, LPARAM) {
  ::EnableWindow(CWnd::m_hWnd, TRUE);
  CSetupApp* app = GetSetupApp();
  if (app && app->m_hBackgroundWnd) ::EnableWindow(app->m_hBackgroundWnd, TRUE);
  // A nonzero wParam also brings the wizard to the foreground.
  if (wParam) SetForegroundWindow(CWnd::m_hWnd);
  return 1;
}

LRESULT CWizardFrame::OnInitEnd(WPARAM wParam, LPARAM) {
  // wParam tells whether initialisation succeeded: success runs the start section's command,
  // failure ends the application.
  if (wParam) {
    ReadUserCommand();
  } else {
    GetLog().WriteLog("Initializing fail");
    RunCommand("CT_APP_TERMINATE");
  }
  return 1;
}

LRESULT CWizardFrame::OnOpenDlg(WPARAM wParam, LPARAM lParam) {
  int how = static_cast<int>(static_cast<INT_PTR>(wParam));
  // wParam -2 shows the next page and -1 the previous one; past the last page nothing happens,
  // while from the first page the index -1 re-shows the current page. Otherwise lParam is a page
  // text, and with none the current page is shown again.
  if (how == -2) {
    ShowDlg(m_nCurrentIndex + 1, "");
  } else if (how == -1) {
    ShowDlg(m_nCurrentIndex - 1, "");
  } else if (lParam) {
    OpenDlg(reinterpret_cast<const char*>(lParam));
  } else {
    ShowDlg(-1, "");
  }
  return 1;
}

void CWizardFrame::OnClose() {
  // Closing never destroys the frame directly: it posts a cancel, and does nothing while the page
  // blocks cancel.
  if (!m_bCancelBlocked) PostCommandInfo(nullptr, WM_USER_CANCEL);
}

LRESULT CWizardFrame::OnActivate(WPARAM wParam, LPARAM lParam) {
  LRESULT result = CWnd::DefWindowProc(WM_ACTIVATE, wParam, lParam);
  CSetupApp* app = GetSetupApp();
  HWND background = app ? app->m_hBackgroundWnd : nullptr;
  // While the visible wizard is active, the background window is kept just below it in the
  // z-order.
  if (background && ::IsWindow(background) && ::IsWindowVisible(CWnd::m_hWnd) && LOWORD(wParam) != WA_INACTIVE) {
    ::SetWindowPos(background, CWnd::m_hWnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return result;
}
