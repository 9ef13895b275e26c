// The process-wide trace settings, read once from the registry key of a class identifier.
#pragma once

#include <atomic>

#include "IPutLog.h"
#include "platform/Com.h"

// Destination bits.
#define TRACE_DEST_FILE 0x1
#define TRACE_DEST_DEBUGGER 0x2
#define TRACE_DEST_LOGSERVER 0x4

class CTraceSettings {
 public:
  explicit CTraceSettings(REFCLSID clsid);
  virtual ~CTraceSettings();
  CTraceSettings(const CTraceSettings&) = delete;
  CTraceSettings& operator=(const CTraceSettings&) = delete;

  // Reads HKLM Software\Corvane\Lumivex\Ardel\{clsid}: LogEnabled, LogLevel, LogDestination,
  // LogFile and LogWaitTimeout; a missing value keeps its default.
  void Load();
  DWORD GetDestination() const { return m_dwLogDestination; }
  // Copies LogFile (at most `size` characters with the terminator); false when it is empty.
  bool GetLogFile(char* buffer, DWORD size) const;
  bool IsEnabled() const { return m_dwLogEnabled != 0 && m_dwLogDestination != 0; }
  bool IsLevelEnabled(DWORD level) const;
  // The log server for the calling thread, or null.
  IPutLog* GetLogServer();
  // Milliseconds a line waits for the log file's semaphore before it is dropped.
  DWORD GetFileWaitTimeout() const { return m_dwWaitTimeout; }

 private:
  IGlobalInterfaceTable* m_pGIT = nullptr;
  DWORD m_dwLogEnabled = 0;
  DWORD m_dwLogLevel = 0x80000040;
  DWORD m_dwLogDestination = 0;
  DWORD m_dwServerThread = 0;
  char m_szLogFile[260] = {};
  DWORD m_dwCookie = 0;
  CLSID m_clsid;
  IPutLog* m_pLogServer = nullptr;
  DWORD m_dwWaitTimeout = 2000;
};

// The process's settings, created from `clsid` by the first caller; counts one user.
CTraceSettings* AcquireTraceSettings(REFCLSID clsid);
// Drops one user; the last one deletes the settings.
void ReleaseTraceSettings();
// Lines dropped in this process because the log file's semaphore stayed held.
LONG TraceDroppedLines();
