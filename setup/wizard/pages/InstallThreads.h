// The threads of the install pages: the install thread that hands every selected item to the
// installer helper and reports each result to the page, and the end-of-installation thread.
#pragma once

#include <atomic>
#include <thread>

#include "platform/Types.h"

// Hands every selected item to MyInstall and reports to `page` with WM_USER_INSTALL_STATE (sent):
// (2, 0) once before the items when `perItem` is false, (2, i) before each item when true, then
// (1, i) or (0, i); finally (6, 0) posted.
void InstallThread(HWND page, bool perItem);
// Runs CT_DELETE_ALL (Setup_Type 2) or CT_INSTALL_UPDATE, with `installingCommand` also the start
// section's INSTALLING_CMD, then posts WM_USER_END_SYSTEM_UPDATE to `page`.
void EndOfInstallThread(HWND page, DWORD setupType, bool installingCommand);
// What an item's success changes: its installed flag (cleared for a removal, whose Installed
// record goes too) and, for a printer, the printer marked installed.
void ApplyItemResult(int index, DWORD setupType);
// Setup_Type of the Installing key, 1 when it cannot be read.
DWORD ReadSetupType();
// A worker thread of a page. Waiting for it takes the calling thread's messages meanwhile, since
// the worker may be waiting in SendMessage for this thread.
class PageThread {
 public:
  PageThread() = default;
  ~PageThread() { Wait(); }
  PageThread(const PageThread&) = delete;
  PageThread& operator=(const PageThread&) = delete;
  template <typename F>
  void Start(F function) {
    Wait();
    m_bDone = false;
    m_Thread = std::thread([this, function]() {
      function();
      m_bDone = true;
    });
  }
  bool Running() const { return m_Thread.joinable() && !m_bDone; }
  void Wait();

 private:
  std::thread m_Thread;
  std::atomic<bool> m_bDone{true};
};
