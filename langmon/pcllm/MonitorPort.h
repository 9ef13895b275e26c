// The records portwatch keeps per open port: the port itself, its jobs and its status watch.
#pragma once

#include "DeviceStatus.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/Threads.h"

constexpr DWORD kMonitorPortSignature = 0x564E;  // "VN"
constexpr DWORD kPortFlagInDocument = 0x1;

struct MonitorPort;

// The status watch of a port: a thread that reads the device ID while a document is open.
struct StatusWatch {
  MonitorPort* pPort;
  HANDLE hThread;
  DWORD dwThreadId;
  HANDLE hStopEvent;  // unnamed: nothing outside the monitor can hold or set it
  HKEY hWatchKey;
  BOOL fActive;
  BOOL fTextsLoaded;
  WCHAR wszStatusModulePath[256];
  WCHAR wszPrinterName[260];
  WCHAR wszLowInkText[256];
  WCHAR wszNoInkText[256];
};

struct MonitorJob {
  MonitorJob* pNext;
  LPWSTR pszPrinterName;
  HANDLE hPrinter;
  DWORD dwJobId;
  WCHAR szPrinterName[256];
};

struct MonitorPort {
  DWORD dwSignature;
  MonitorPort* pNext;
  LPWSTR pszPortName;
  DWORD dwFlags;
  MonitorJob* pJobs;
  BOOL fFirstStart;
  HANDLE hPort;
  HANDLE hMonitorPort;
  DWORD dwPortStatus;
  HKEY hDriverDataKey;
  StatusWatch Watch;
  DWORD dwDeviceIdControl;
  BYTE* pPrevDeviceId;
  MONITOR2 PortMonitor;
  // Serialises the device-ID reads of the status thread and the spooler's calls, so that a status
  // string or a port status is written once per change, not once per reader.
  CRITICAL_SECTION csDeviceId;
};

// Process-wide state and helpers shared by the entry points, the watch and the bidi answers.
extern CRITICAL_SECTION g_csMonitor;
extern DWORD g_dwStatusPollInterval;  // ms between two device reads of a status watch
extern DWORD g_dwWatchStopTimeout;    // ms CloseStatusWatch waits for the thread

// A router function of spoolss.dll looked up by name (under the monitor's lock); null when missing.
FARPROC RouterProc(const char* pszName);

// Reads the device ID through the port monitor: the text without its length prefix, at most
// kDeviceIdBufferSize - 1 bytes, into pText (kDeviceIdBufferSize bytes, terminated). FALSE when the
// port monitor cannot read it; TRUE with *pcbText 0 when the device sent nothing.
BOOL QueryDeviceId(MonitorPort* pPort, LPWSTR pInBuffer, DWORD cbInBuffer, BYTE* pText, DWORD* pcbText);
BOOL ReadDeviceId(MonitorPort* pPort, LPWSTR pInBuffer, DWORD cbInBuffer, BYTE* pOut, DWORD cbOut, DWORD* pcbReturned);
void OpenPortDriverDataKey(MonitorPort* pPort);
void StartStatusWatch(StatusWatch* pWatch, MonitorPort* pPort, LPCWSTR pszPrinterName);
// Stops the watch's thread; FALSE when it did not end within g_dwWatchStopTimeout (the port record
// must then stay allocated, as the thread still uses it).
BOOL CloseStatusWatch(StatusWatch* pWatch);
void PollDeviceStatus(StatusWatch* pWatch);
void PublishPortStatus(StatusWatch* pWatch, MonitorPort* pPort, const DeviceStatusRecord& record);

DWORD LmSendRecvBidiDataFromPort(HANDLE hPort, DWORD dwAccessBit, LPCWSTR pAction, PBIDI_REQUEST_CONTAINER pReqData,
                                 PBIDI_RESPONSE_CONTAINER* ppResData);
