// CDeviceConnnectDlg: the device connection page: asks to connect the printer and goes on by
// itself when it shows up: a USB arrival followed by the wait for the system's Plug and Play
// installation, or a parallel-port printer found by polling. Next checks the connection and asks
// whether to check again.
#pragma once

#include <memory>

#include "CBaseDlg.h"
#include "CMsgBoxDlg.h"
#include "SetupResource.h"

typedef PVOID HDEVNOTIFY;

// What a worker thread of the page shares with it: the stop flag, the page's window for reports and
// the thread's handle. Both sides hold it, so that a thread abandoned after its stop wait still
// reads a live flag after the page has gone, and posts nothing to a window that no longer exists.
struct DeviceWorker;

class CDeviceConnnectDlg : public CBaseDlg {
 public:
  explicit CDeviceConnnectDlg(CWnd* parent);
  ~CDeviceConnnectDlg() override;

  BOOL OnInitDialog() override;
  BOOL SetFixedControl() override;
  BOOL OnShowDlg(const char* parameter) override;
  void OnLeaveDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;

  enum WorkerKind { POLLING = 0, PNP_WAIT = 1 };
  // Stops a worker thread: sets its stop flag, forgets it and waits for it in steps of 100 ms on the
  // tick clock (scaled by the engine's timing setting), dispatching one message of the process a
  // step; abandons it after 700 steps. False when the thread still runs.
  bool StopThread(WorkerKind which);
  bool IsWorking(WorkerKind which) const { return m_Workers[which] != nullptr; }

  CMsgBoxDlg m_MsgBox;
  CString m_cstrConnectWarning;
  HDEVNOTIFY m_hDevNotify = nullptr;

 protected:
  void OnNext();
  LRESULT OnDeviceChange(WPARAM event, LPARAM data);
  LRESULT OnPnPEnd(WPARAM, LPARAM);
  LRESULT OnLptFound(WPARAM, LPARAM);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  bool StartWorker(WorkerKind which);
  void Leave(BOOL force);
  bool IsMsgBoxOpen() const;
  // Stops every worker without waiting and keeps their reports from this window.
  void ReleaseWorkers();

  std::shared_ptr<DeviceWorker> m_Workers[2];
};
