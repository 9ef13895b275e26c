// CDeviceConnnectDlg: the device connection page and its polling and Plug and Play threads.
#include "CDeviceConnnectDlg.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "AnsiText.h"
#include "CAPIFunction.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CSetupApp.h"
#include "CWaitCursor.h"
#include "SetupSystem.h"
#include "platform/Base.h"
#include "platform/DeviceNotifications.h"
#include "platform/Threads.h"

struct DeviceWorker {
  // A manual-reset event that starts unsignalled. Once Stop sets it, every later wait returns at
  // once.
  DeviceWorker() : stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  // The handles are closed only when the last holder, page or thread, lets go.
  ~DeviceWorker() {
    if (thread) CloseHandle(thread);
    if (stopEvent) CloseHandle(stopEvent);
  }
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;

  void Stop() {
    // The flag is set before the event, so a wait woken by the event already sees the thread as
    // stopped.
    stop.store(true);
    if (stopEvent) SetEvent(stopEvent);
  }
  bool Stopped() const { return stop.load(); }
  // The page's window is gone (or no longer hears this thread).
  void Detach() {
    // This takes the same lock as Report, so a report cannot post after Detach has returned.
    std::lock_guard<std::mutex> guard(lock);
    page = nullptr;
  }
  // Brings the wizard to the front and posts `message` to the page, unless the thread was stopped
  // or the page's window is gone.
  void Report(UINT message) {
    std::lock_guard<std::mutex> guard(lock);
    // The checks and the post happen together under the lock. A stop or Detach from the page
    // cannot slip between them.
    if (Stopped() || !page || !IsWindow(page)) return;
    if (HWND wizard = GetWizardWnd()) SetForegroundWindow(wizard);
    PostMessageW(page, message, 0, 0);
  }
  // Waits `milliseconds` of the engine's timing on the tick clock (the test clock in tests); true
  // when the thread was stopped meanwhile.
  bool Wait(DWORD milliseconds) {
    // The event is checked in 5 ms slices until the span passes. For example, 2000 ms is about 400
    // checks. The unsigned subtraction also holds across a tick-count wrap.
    DWORD span = ScaledSleepTime(milliseconds), start = GetTickCount();
    do {
      if (WaitForSingleObject(stopEvent, 5) == WAIT_OBJECT_0) return true;
    } while (GetTickCount() - start < span);
    return Stopped();
  }

  std::atomic<bool> stop{false};
  std::mutex lock;
  HWND page = nullptr;
  HANDLE thread = nullptr;
  HANDLE stopEvent = nullptr;
};

namespace {

// The Plug and Play wait runs in 1000 ms steps up to 60000 ms. Polling runs every 2000 ms.
// Stopping waits up to 700 steps of 100 ms, that is 70 s before scaling.
constexpr DWORD kPnPStep = 1000, kPnPMaxWait = 60000, kPollInterval = 2000, kStopStep = 100, kStopSteps = 700;

DWORD WINAPI CheckDevicePollingThread(LPVOID parameter) {
  // The thread owns the heap copy of the shared pointer and frees it on exit. This keeps the
  // record alive even after the page has dropped its own.
  std::unique_ptr<std::shared_ptr<DeviceWorker>> held(static_cast<std::shared_ptr<DeviceWorker>*>(parameter));
  DeviceWorker& worker = **held;
  GetLog().WriteLog("Check Device Connection polling Thread started!!!");
  while (!worker.Stopped()) {
    if (GetInstallInfo().FindDevicePort(true)) {
      GetLog().WriteLog("A printer was detected on LPT");
      break;
    }
    if (worker.Wait(kPollInterval)) break;
  }
  // The thread reports on every exit. Report drops it when the thread was stopped or the page is
  // gone.
  worker.Report(WM_USER_LPT_FOUND);
  GetLog().WriteLog("Check Device Connection polling Thread ended!!!");
  return 1;
}

DWORD WINAPI ProcessWaitPnPProc(LPVOID parameter) {
  std::unique_ptr<std::shared_ptr<DeviceWorker>> held(static_cast<std::shared_ptr<DeviceWorker>*>(parameter));
  DeviceWorker& worker = **held;
  GetLog().WriteLog("Waiting PNP Process started !!");
  DWORD waited = 0;
  // WAIT_TIMEOUT means installations are still pending. The counter passes 60000 on the 61st
  // timeout, which ends the wait.
  while (GetAPIFunction().CMP_WaitNoPendingInstallEvents(kPnPStep) == WAIT_TIMEOUT) {
    if (worker.Stopped()) break;
    waited += kPnPStep;
    if (waited > kPnPMaxWait) {
      GetLog().WriteLog("Waiting time is over then MAX_WAIT_TIME !!");
      break;
    }
  }
  worker.Report(WM_USER_PNP_END);
  GetLog().WriteLog("Waiting PNP Process End !!");
  return 1;
}


}  // namespace

BEGIN_MESSAGE_MAP(CDeviceConnnectDlg, CBaseDlg)
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
ON_MESSAGE(WM_DEVICECHANGE, OnDeviceChange)
ON_MESSAGE(WM_USER_PNP_END, OnPnPEnd)
ON_MESSAGE(WM_USER_LPT_FOUND, OnLptFound)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDeviceConnnectDlg::CDeviceConnnectDlg(CWnd* parent) : CBaseDlg(IDD_DEVICE_CONNECT, parent), m_MsgBox(this) {}

CDeviceConnnectDlg::~CDeviceConnnectDlg() {
  // The base class destroys the window without this class's handlers: the workers let go here.
  ReleaseWorkers();
  // The notification is unregistered unless Leave already did it.
  if (m_hDevNotify) GetAPIFunction().UnregisterDeviceNotification(m_hDevNotify);
  m_hDevNotify = nullptr;
}

void CDeviceConnnectDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
}

BOOL CDeviceConnnectDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // Workers from an earlier window are let go before USB device-interface arrivals are routed to
  // this window.
  ReleaseWorkers();
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
  m_hDevNotify = GetAPIFunction().RegisterDeviceNotification(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  return TRUE;
}

BOOL CDeviceConnnectDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
  if (!GetPageString("CONNECT_WARNNING_MSG", m_cstrConnectWarning)) m_cstrConnectWarning = "";
  return TRUE;
}

BOOL CDeviceConnnectDlg::OnShowDlg(const char*) {
  // A USB-only setup never polls the parallel port.
  if (!GetOptionInfo().m_bUsbOnly) StartWorker(POLLING);
  BOOL shown = CBaseDlg::OnShowDlg("");
  int id = 0, family = 0;
  // On the 9x family, two files in the INF folder are deleted on every showing.
  if (GetOSVersion(&id, &family) && family == OS_FAMILY_9X) {
    CString inf = GetSystemDirInfo().GetInfDir();
    for (const char* name : {"\\Drvidx.bin", "\\Drvdata.bin"}) DeleteFileAndFolders((inf + name).c_str(), true);
  }
  return shown;
}

void CDeviceConnnectDlg::OnLeaveDlg() {
  if (IsWorking(POLLING)) StopThread(POLLING);
  if (IsWorking(PNP_WAIT)) StopThread(PNP_WAIT);
}

void CDeviceConnnectDlg::OnDestroy() {
  // Polling is stopped with a wait. Anything left, such as a running PnP wait, is released without
  // waiting.
  Default();
  if (IsWorking(POLLING)) StopThread(POLLING);
  ReleaseWorkers();
}

bool CDeviceConnnectDlg::StartWorker(WorkerKind which) {
  // An earlier worker of the same kind is stopped and detached without waiting. Its thread ends on
  // its own.
  if (auto earlier = std::move(m_Workers[which])) {
    earlier->Stop();
    earlier->Detach();
  }
  auto worker = std::make_shared<DeviceWorker>();
  worker->page = m_hWnd;
  // The thread frees this copy, or it is freed here when CreateThread fails.
  auto* shared = new std::shared_ptr<DeviceWorker>(worker);
  LPTHREAD_START_ROUTINE proc = which == POLLING ? CheckDevicePollingThread : ProcessWaitPnPProc;
  DWORD id = 0;
  // The thread's record is the one it is handed; the page fills in the handle it gets back.
  std::lock_guard<std::mutex> guard(worker->lock);
  HANDLE thread = CreateThread(nullptr, 0, proc, shared, 0, &id);
  if (!thread) {
    delete shared;
    return false;
  }
  worker->thread = thread;
  m_Workers[which] = worker;
  return true;
}

void CDeviceConnnectDlg::ReleaseWorkers() {
  for (auto& worker : m_Workers) {
    if (!worker) continue;
    worker->Stop();
    worker->Detach();
    worker.reset();
  }
}

bool CDeviceConnnectDlg::StopThread(WorkerKind which) {
  CWaitCursor cursor;
  const char* name = which == POLLING ? "Polling Thread" : "Pnp Wait Thread";
  GetLog().WriteLog("Terminate Thread (%s)", name);
  // Moving the record out makes IsWorking false at once. A handler run by the message pump below
  // therefore does not stop the same thread again.
  std::shared_ptr<DeviceWorker> worker = std::move(m_Workers[which]);
  bool ended = true;
  if (worker) {
    worker->Stop();
    HANDLE thread = nullptr;
    {
      std::lock_guard<std::mutex> guard(worker->lock);
      thread = worker->thread;
    }
    DWORD step = 0;
    for (; thread && step < kStopSteps; ++step) {
      if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) break;
      MSG msg;
      // One message is dispatched per step, so the UI keeps running during the wait of up to 70 s.
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      Sleep(ScaledSleepTime(kStopStep));
    }
    if (step >= kStopSteps) GetLog().WriteLog("Thread Waiting time is over than MAX Waiting Time");
    DWORD code = 0;
    // The thread counts as ended when there is no handle or its exit code is no longer
    // STILL_ACTIVE.
    ended = !(thread && GetExitCodeThread(thread, &code) && code == STILL_ACTIVE);
    // An abandoned thread keeps its record; it no longer reports to this page.
    if (!ended) worker->Detach();
  }
  GetLog().WriteLog("Terminate Thread (%s) End", name);
  return ended;
}

bool CDeviceConnnectDlg::IsMsgBoxOpen() const { return m_MsgBox.m_hWnd && ::IsWindow(m_MsgBox.m_hWnd); }

LRESULT CDeviceConnnectDlg::OnDeviceChange(WPARAM event, LPARAM) {
  // Arrivals are ignored, returning 0, while m_bNextArmed is false.
  if (!m_bNextArmed) return 0;
  // Only an arrival after which a device port is found starts the PnP wait.
  if (event != DBT_DEVICEARRIVAL || !GetInstallInfo().FindDevicePort(false)) return 1;
  if (IsMsgBoxOpen()) m_MsgBox.SendMessage(WM_USER_LOCK_MSGBOX, 0, 0);
  // If the PnP thread cannot start, polling keeps running.
  if (!StartWorker(PNP_WAIT)) return 0;
  if (IsWorking(POLLING)) StopThread(POLLING);
  return 1;
}

LRESULT CDeviceConnnectDlg::OnPnPEnd(WPARAM, LPARAM) {
  // The PnP thread has finished, so its record is simply dropped.
  m_Workers[PNP_WAIT].reset();
  if (IsMsgBoxOpen()) m_MsgBox.EndDialog(IDCANCEL);
  EnableWindow(TRUE);
  // If no port is found after the installation, the page stays, with the window enabled again.
  if (!GetInstallInfo().FindDevicePort(false)) return 0;
  if (IsWorking(POLLING)) StopThread(POLLING);
  // A hidden page does not advance.
  if (IsWindowVisible()) GoNext(TRUE);
  return 0;
}

LRESULT CDeviceConnnectDlg::OnLptFound(WPARAM, LPARAM) {
  m_Workers[POLLING].reset();
  if (IsWorking(PNP_WAIT)) StopThread(PNP_WAIT);
  if (IsMsgBoxOpen()) m_MsgBox.EndDialog(IDCANCEL);
  // The polling thread found a port, so the PnP wait is stopped and the page moves on.
  GoNext(TRUE);
  return 0;
}

void CDeviceConnnectDlg::OnNext() {
  CWaitCursor cursor;
  if (!IsWindowVisible()) return;
  m_NextButton.EnableWindow(FALSE);
  // Each OK on the warning checks again. Any other answer leaves without forcing.
  for (;;) {
    if (GetInstallInfo().FindDevicePort(false)) {
      Leave(TRUE);
      return;
    }
    m_MsgBox.SetMessage(m_cstrConnectWarning.c_str(), GetProgramInfo().m_cstrProgramName.c_str(), 4);
    if (m_MsgBox.DoModal() != IDOK) {
      Leave(FALSE);
      return;
    }
  }
}

// Both workers are stopped with waiting and the notification is unregistered before the page moves
// on. Next is re-enabled for a later return to the page.
void CDeviceConnnectDlg::Leave(BOOL force) {
  if (IsWorking(POLLING)) StopThread(POLLING);
  if (IsWorking(PNP_WAIT)) StopThread(PNP_WAIT);
  if (m_hDevNotify) GetAPIFunction().UnregisterDeviceNotification(m_hDevNotify);
  m_hDevNotify = nullptr;
  m_NextButton.EnableWindow(TRUE);
  GoNext(force);
}
