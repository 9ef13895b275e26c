// CModuleRef: drvpanel keeps a second reference to its own file while it is busy; a watch thread
// drops it after one idle interval, or at once when the thread that loaded the module has ended.
#pragma once

#include <atomic>

#include "platform/Platform.h"

class CModuleRef {
 public:
  explicit CModuleRef(DWORD intervalMs);
  ~CModuleRef();
  CModuleRef(const CModuleRef&) = delete;
  CModuleRef& operator=(const CModuleRef&) = delete;

  // From the process attach: takes the second reference and starts the watch.
  void Attach(HMODULE module);
  void StartWatch();
  // Marks activity; TRUE when the mark was set.
  BOOL Touch();
  void SetInterval(DWORD intervalMs) { m_interval = intervalMs ? intervalMs : 500; }
  // True while a watch runs (tests).
  bool Watching();
  // From the process detach of an ending process: the watch thread then ends without unloading the
  // module, which the process's own exit is tearing down.
  void ProcessEnding() { m_processEnding.store(true); }

 private:
  static DWORD WINAPI WatchThreadProc(LPVOID self);

  CHAR m_modulePath[MAX_PATH] = {};
  HMODULE m_secondReference = nullptr;
  HANDLE m_guard = nullptr;
  LONG m_activity = 0;
  HANDLE m_loadingThread = nullptr;
  DWORD m_watchThreadId = 0;
  HANDLE m_watchThread = nullptr;
  DWORD m_interval;
  std::atomic<bool> m_processEnding{false};
};

extern CModuleRef g_moduleRef;
