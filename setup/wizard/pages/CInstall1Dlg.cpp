// CInstall1Dlg: the install page with a result list and an adaptive progress bar.
#include "CInstall1Dlg.h"

#include <string>

#include "AnsiText.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CSetupApp.h"
#include "CWizardFrame.h"
#include "SetupSystem.h"

BEGIN_MESSAGE_MAP(CInstall1Dlg, CBaseDlg)
ON_MESSAGE(WM_USER_INSTALL_STATE, OnInstallState)
ON_MESSAGE(WM_USER_END_SYSTEM_UPDATE, OnUserEndSystemUpdate)
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {
// ID 102 drives the one-second progress tick. ID 1584 drives the 300 ms row animation, which is
// forwarded to the result list.
constexpr UINT_PTR kProgressTimer = 102;
constexpr UINT_PTR kRowTimer = 1584;
}  // namespace

CInstall1Dlg::~CInstall1Dlg() {
  // Both threads post to this page's handle, so each is joined before the page object goes away.
  m_InstallThread.Wait();
  m_EndThread.Wait();
}

void CInstall1Dlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_STATIC_STATE, m_StateLabel);
  DDX_Control(pDX, IDC_LIST_RESULT, m_ResultList);
  DDX_Control(pDX, IDC_INSTALL_PROGRESS, m_Progress);
}

BOOL CInstall1Dlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  m_ResultList.Init();
  return TRUE;
}

BOOL CInstall1Dlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  SetFixedControlInfo("FIXED_STATIC_STATE", &m_StateLabel, FIXED_KIND_LABEL);
  SetFixedControlInfo("FIXED_LIST_RESULT", &m_ResultList, FIXED_KIND_LIST);
  // The "%s" fallbacks show just the item name. The system update and error strings fall back to
  // their own key names.
  if (!GetPageString("STR_INSTALLING", m_cstrInstalling)) m_cstrInstalling = "%s";
  if (!GetPageString("STR_COMPLETED", m_cstrCompleted)) m_cstrCompleted = "%s";
  if (!GetPageString("STR_FAIL", m_cstrFail)) m_cstrFail = "%s";
  if (!GetPageString("STR_SYSTEMUPDATE", m_cstrSystemUpdate)) m_cstrSystemUpdate = "STR_SYSTEMUPDATE";
  if (!GetPageString("STR_INST_ERROR", m_cstrInstError)) m_cstrInstError = "STR_INST_ERROR";
  SetFixedControlInfo("PROGRESS_BAR", &m_Progress, FIXED_KIND_OTHER);
  return TRUE;
}

BOOL CInstall1Dlg::OnShowDlg(const char* parameter) {
  if (auto* wizard = dynamic_cast<CWizardFrame*>(m_pParentWnd)) wizard->BlockCancel();
  m_dwSetupType = ReadSetupType();
  m_ResultList.DeleteAllItems();
  CItem* items = GetItemList();
  int selected = 0;
  // A missing item list counts as zero selected.
  for (int i = 0; items && i < items->GetCount(); ++i) selected += items->GetItem(i).m_bSelected ? 1 : 0;
  // One period per selected item plus one for the system update step. It adds to the earlier
  // value, so each repeated show makes the count larger: with 3 selected, the first show gives 4
  // and the second gives 8.
  m_nPeriodCount += selected + 1;
  CSetupApp* app = GetSetupApp();
  if (app && GetOptionInfo().m_bDeviceInstall) {
    app->StopCompressPnPThread();
    app->StartActivePnPThread();
  }
  m_Pace.Init(m_nPeriodCount);
  m_Progress.SetRange32(0, InstallProgress::kRange);
  m_Progress.SetPos(0);
  HWND page = m_hWnd;
  // The worker gets only the window handle and reports back through WM_USER_INSTALL_STATE
  // messages.
  m_InstallThread.Start([page]() { InstallThread(page, true); });
  CBaseDlg::OnShowDlg(parameter);
  m_nTimer = SetTimer(kProgressTimer, 1000);
  m_nAnimationTimer = SetTimer(kRowTimer, 300);
  return TRUE;
}

void CInstall1Dlg::OnTimer(UINT_PTR id) {
  if (id == kProgressTimer) {
    int position = m_Progress.GetPos();
    // The pace object chooses how far the bar moves on each one-second tick, based on where it
    // stands now.
    m_Progress.SetPos(position + m_Pace.TimerStep(position));
  } else if (id == kRowTimer) {
    m_ResultList.SendMessage(WM_TIMER, kRowTimer);
  } else {
    Default();
  }
}

// Hands the bar position at the moment an item finishes to the pace object, so later ticks can
// follow how long items take.
void CInstall1Dlg::SetProgressData() { m_Pace.ItemDone(m_Progress.GetPos()); }

LRESULT CInstall1Dlg::OnInstallState(WPARAM wParam, LPARAM lParam) {
  int index = static_cast<int>(lParam);
  CItem* items = GetItemList();
  CString name;
  // An index outside the item list leaves the name empty, so the formatted text shows the bare
  // format.
  if (items && index >= 0 && index < items->GetCount()) name = items->GetItem(index).m_cstrDisplayName;
  // Codes used: 2 item started (state line and a new row), 1 succeeded, 0 failed, 6 system update
  // begins. Both 1 and 0 feed the pace. Only success applies the item result, and only failure
  // records the item in the fail list.
  switch (wParam) {
    case 2: {
      std::string text = FormatAnsi(m_cstrInstalling.c_str(), name.c_str());
      m_StateLabel.SetText(text.c_str());
      m_ResultList.AddRow(text.c_str());
      break;
    }
    case 1: {
      std::string text = FormatAnsi(m_cstrCompleted.c_str(), name.c_str());
      ApplyItemResult(index, m_dwSetupType);
      SetProgressData();
      m_ResultList.SetRowResult(text.c_str(), TRUE, -1);
      UpdateData(FALSE);
      break;
    }
    case 0: {
      std::string text = FormatAnsi(m_cstrFail.c_str(), name.c_str());
      SetProgressData();
      m_ResultList.SetRowResult(text.c_str(), FALSE, -1);
      if (items) items->WriteFailItem(index);
      break;
    }
    case 6: {
      m_StateLabel.SetText(m_cstrSystemUpdate.c_str());
      m_ResultList.AddRow(m_cstrSystemUpdate.c_str());
      HWND page = m_hWnd;
      DWORD type = m_dwSetupType;
      // Completion of this thread comes back as WM_USER_END_SYSTEM_UPDATE, handled below.
      m_EndThread.Start([page, type]() { EndOfInstallThread(page, type, true); });
      break;
    }
    default:
      break;
  }
  return 1;
}

LRESULT CInstall1Dlg::OnUserEndSystemUpdate(WPARAM, LPARAM) {
  if (m_pParentWnd) SetForegroundWindow(m_pParentWnd->m_hWnd);
  // The bar is forced to full, whatever the pace reached.
  m_Progress.SetPos(InstallProgress::kRange);
  m_ResultList.SetRowResult(m_cstrSystemUpdate.c_str(), TRUE, -1);
  KillTimer(kProgressTimer);
  KillTimer(kRowTimer);
  // The UI thread pauses for about one scaled second before any error box or page change.
  Sleep(ScaledSleepTime(1000));
  CItem* items = GetItemList();
  // The fail list is shown only when there are failures and the show-install-error option is on.
  if (items && items->GetFailItemCount() != 0 && GetOptionInfo().m_bShowInstError) {
    // Text layout: the error string, a blank line, then one failed item name per line.
    std::string text = std::string(m_cstrInstError.c_str()) + "\r\n\r\n";
    for (int i = 0; i < items->GetFailItemCount(); ++i) text += std::string(items->GetFailItemName(i).c_str()) + "\r\n";
    SetupMessageBox(m_hWnd, text.c_str(), GetProgramInfo().m_cstrProgramName.c_str(), MB_OK);
  }
  GoNext(TRUE);
  return 1;
}
