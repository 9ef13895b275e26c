// The device ID read through the port monitor, the device status string kept in printer data, and
// the status watch that polls the device and publishes the port status.
#include <algorithm>
#include <cstring>

#include "MonitorPort.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Modules.h"
#include "platform/Resources.h"

namespace {

constexpr size_t kMaxKeyPrinterName = 194;  // longer names make a key path over 260 characters

// HKLM ...\Printers\<printer>\PrinterDriverData, or null when the name is too long.
HKEY OpenDriverDataKey(LPCWSTR pszPrinterName) {
  if (!pszPrinterName || static_cast<size_t>(lstrlenW(pszPrinterName)) >= kMaxKeyPrinterName) return nullptr;
  WCHAR path[260];
  lstrcpynW(path, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\", 260);
  StrCatBuffW(path, pszPrinterName, std::size(path));
  StrCatBuffW(path, u"\\PrinterDriverData", std::size(path));
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

struct LanguagePick {
  WORD language = 0;
  bool found = false;
};

BOOL CALLBACK PickLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD wLanguage, LONG_PTR lParam) {
  auto* pick = reinterpret_cast<LanguagePick*>(lParam);
  if (PRIMARYLANGID(wLanguage) == 0) {
    pick->language = wLanguage;
    pick->found = true;
    return FALSE;
  }
  pick->language = 1033;
  return TRUE;
}

// String `id` of a module loaded as data, in the user's UI language, else a neutral language of the
// module, else English; false when the module has no such string.
bool LoadResString(HMODULE module, UINT id, LPWSTR buffer, int cch) {
  LPCWSTR block = MAKEINTRESOURCEW(id / 16 + 1);
  HRSRC found = FindResourceExW(module, RT_STRING, block, GetUserDefaultUILanguage());
  if (!found) {
    LanguagePick pick;
    EnumResourceLanguagesW(module, RT_STRING, block, PickLanguage, reinterpret_cast<LONG_PTR>(&pick));
    if (pick.language) found = FindResourceExW(module, RT_STRING, block, pick.language);
  }
  if (!found) return false;
  auto* data = static_cast<const WCHAR*>(LockResource(LoadResource(module, found)));
  DWORD size = SizeofResource(module, found) / sizeof(WCHAR);
  if (!data) return false;
  DWORD at = 0;
  for (UINT i = 0; i < id % 16; ++i) {
    if (at >= size) return false;
    at += 1 + data[at];
  }
  if (at >= size || data[at] == 0) return false;
  DWORD length = data[at];
  if (at + 1 + length > size) return false;
  int n = static_cast<int>(std::min<DWORD>(length, DWORD(cch - 1)));
  std::memcpy(buffer, data + at + 1, size_t(n) * sizeof(WCHAR));
  buffer[n] = 0;
  return true;
}

void LoadStatusTexts(StatusWatch* watch) {
  watch->fTextsLoaded = TRUE;
  if (!watch->wszStatusModulePath[0]) return;
  HMODULE module = LoadLibraryExW(watch->wszStatusModulePath, nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | DONT_RESOLVE_DLL_REFERENCES);
  if (!module) return;
  LoadResString(module, 3774, watch->wszLowInkText, 256);
  LoadResString(module, 3772, watch->wszNoInkText, 256);
  FreeLibrary(module);
}

DWORD WINAPI StatusThread(LPVOID parameter) {
  auto* watch = static_cast<StatusWatch*>(parameter);
  for (;;) {
    DWORD wait = WaitForSingleObject(watch->hStopEvent, g_dwStatusPollInterval);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_FAILED) return 0;
    if (wait == WAIT_TIMEOUT) platform::Guarded<int>(0, [&] { return PollDeviceStatus(watch), 0; });
  }
}

}  // namespace

BOOL QueryDeviceId(MonitorPort* pPort, LPWSTR pInBuffer, DWORD cbInBuffer, BYTE* pText, DWORD* pcbText) {
  *pcbText = 0;
  std::memset(pText, 0, kDeviceIdBufferSize);
  if (!pPort->hPort || !pPort->PortMonitor.pfnGetPrinterDataFromPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BYTE raw[kDeviceIdBufferSize] = {};
  DWORD n = 0;
  // One byte short of the buffer, so the text always ends inside it.
  if (!pPort->PortMonitor.pfnGetPrinterDataFromPort(pPort->hPort, pPort->dwDeviceIdControl, nullptr, pInBuffer,
                                                    cbInBuffer, reinterpret_cast<LPWSTR>(raw),
                                                    kDeviceIdBufferSize - 1, &n)) {
    return FALSE;
  }
  if (n > kDeviceIdBufferSize - 1) n = kDeviceIdBufferSize - 1;
  DWORD length = 0;
  const BYTE* text = DeviceIdText(raw, n, &length);
  std::memcpy(pText, text, length);
  *pcbText = length;
  return TRUE;
}

namespace {

// Reads the device ID into `text` (kDeviceIdBufferSize bytes, terminated) and keeps it as the
// port's last one; the status string is written once for each new device ID, as the ID followed by
// one zero byte: its readers end what they read by zeroing its last byte, which keeps the whole ID.
BOOL ReadDeviceIdText(MonitorPort* pPort, LPWSTR pInBuffer, DWORD cbInBuffer, BYTE* text, DWORD* pcbText) {
  if (!pPort->hPort) return FALSE;
  EnterCriticalSection(&pPort->csDeviceId);
  BOOL ok = QueryDeviceId(pPort, pInBuffer, cbInBuffer, text, pcbText);
  if (ok && *pcbText) {
    bool changed = std::strcmp(reinterpret_cast<char*>(text), reinterpret_cast<char*>(pPort->pPrevDeviceId)) != 0;
    // A status string deleted since (the driver asks for a fresh one that way) is written again.
    DWORD size = 0;
    bool missing = pPort->hDriverDataKey &&
                   RegQueryValueExW(pPort->hDriverDataKey, u"QXSTSSTR", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS;
    if (changed || missing) {
      if (pPort->hDriverDataKey) RegSetValueExW(pPort->hDriverDataKey, u"QXSTSSTR", 0, REG_BINARY, text, *pcbText + 1);
      std::memcpy(pPort->pPrevDeviceId, text, kDeviceIdBufferSize);
    }
  }
  DWORD error = GetLastError();
  LeaveCriticalSection(&pPort->csDeviceId);
  SetLastError(error);
  return ok;
}

}  // namespace

BOOL ReadDeviceId(MonitorPort* pPort, LPWSTR pInBuffer, DWORD cbInBuffer, BYTE* pOut, DWORD cbOut, DWORD* pcbReturned) {
  BYTE text[kDeviceIdBufferSize];
  DWORD n = 0;
  if (!ReadDeviceIdText(pPort, pInBuffer, cbInBuffer, text, &n)) return FALSE;
  if (n == 0 || !pOut) return TRUE;
  if (cbOut == 0) {
    *pcbReturned = n;
    return FALSE;
  }
  // A short output keeps the head of the ID, where the manufacturer and model are.
  DWORD copy = cbOut >= n ? n - 1 : cbOut - 1;
  std::memcpy(pOut, text, copy);
  pOut[copy] = 0;
  *pcbReturned = cbOut >= n ? n : cbOut;
  return TRUE;
}

void OpenPortDriverDataKey(MonitorPort* pPort) {
  if (!pPort->pJobs) return;
  pPort->hDriverDataKey = OpenDriverDataKey(pPort->pJobs->pszPrinterName);
}

void StartStatusWatch(StatusWatch* pWatch, MonitorPort* pPort, LPCWSTR pszPrinterName) {
  pWatch->pPort = pPort;
  pWatch->fActive = TRUE;
  if (pWatch->hWatchKey) RegCloseKey(pWatch->hWatchKey);
  pWatch->hWatchKey = nullptr;
  if (pszPrinterName && lstrlenW(pszPrinterName) < 260) lstrcpynW(pWatch->wszPrinterName, pszPrinterName, 260);
  if (!pszPrinterName || static_cast<size_t>(lstrlenW(pszPrinterName)) >= kMaxKeyPrinterName) return;
  pWatch->hWatchKey = OpenDriverDataKey(pszPrinterName);
  // The ink texts are needed by the first publication, which the document's start makes at once.
  if (!pWatch->fTextsLoaded) LoadStatusTexts(pWatch);
  if (pWatch->hThread) return;
  pWatch->hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!pWatch->hStopEvent) return;
  pWatch->hThread = CreateThread(nullptr, 0, StatusThread, pWatch, 0, &pWatch->dwThreadId);
  if (!pWatch->hThread) {
    CloseHandle(pWatch->hStopEvent);
    pWatch->hStopEvent = nullptr;
  }
}

BOOL CloseStatusWatch(StatusWatch* pWatch) {
  BOOL stopped = TRUE;
  if (pWatch->hThread) {
    SetEvent(pWatch->hStopEvent);
    if (WaitForSingleObject(pWatch->hThread, g_dwWatchStopTimeout) != WAIT_OBJECT_0) {
      // The thread is inside a device read that does not end: it keeps its event and the port.
      stopped = FALSE;
      CloseHandle(pWatch->hThread);
    } else {
      CloseHandle(pWatch->hThread);
      CloseHandle(pWatch->hStopEvent);
    }
    pWatch->hThread = nullptr;
    pWatch->hStopEvent = nullptr;
  }
  if (pWatch->hWatchKey && stopped) RegCloseKey(pWatch->hWatchKey);
  if (stopped) pWatch->hWatchKey = nullptr;
  pWatch->fActive = FALSE;
  return stopped;
}

void PollDeviceStatus(StatusWatch* pWatch) {
  if (!pWatch->fActive || !pWatch->pPort) return;
  MonitorPort* port = pWatch->pPort;
  BYTE text[kDeviceIdBufferSize] = {};
  DWORD n = 0;
  EnterCriticalSection(&port->csDeviceId);
  if (ReadDeviceIdText(port, nullptr, 0, text, &n) && n) {
    DeviceStatusRecord record{};
    char* status = ParseDeviceId(reinterpret_cast<char*>(text));
    if (status) DecodeStatus(status, &record);
    PublishPortStatus(pWatch, port, record);
  }
  LeaveCriticalSection(&port->csDeviceId);
}

void PublishPortStatus(StatusWatch* pWatch, MonitorPort* pPort, const DeviceStatusRecord& record) {
  PortStatusCode code = PortStatusOf(record);
  if (code.dwCode == pPort->dwPortStatus) return;
  DWORD previous = pPort->dwPortStatus;
  pPort->dwPortStatus = code.dwCode;
  PORT_INFO_3W info{code.dwCode, nullptr, code.dwSeverity};
  if (code.dwCode == PORT_STATUS_TONER_LOW) {
    info.dwStatus = 0;
    info.pszStatus = pWatch->wszLowInkText;
  } else if (code.dwCode == PORT_STATUS_NO_TONER) {
    info.dwStatus = 0;
    info.pszStatus = pWatch->wszNoInkText;
  }
  EnterCriticalSection(&g_csMonitor);
  auto setPort = reinterpret_cast<BOOL (*)(LPWSTR, LPWSTR, DWORD, LPBYTE)>(RouterProc("SetPortW"));
  LeaveCriticalSection(&g_csMonitor);
  if (!setPort || !setPort(nullptr, pPort->pszPortName, 3, reinterpret_cast<LPBYTE>(&info))) {
    pPort->dwPortStatus = previous;
  }
}
