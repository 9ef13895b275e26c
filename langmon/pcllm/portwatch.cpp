// portwatch's entries: the module, InitializePrintMonitor2 and the MONITOR2 functions of a port
// (open, documents, data, device-ID requests), with the port list and the router look-ups.
#include <algorithm>
#include <cstring>
#include <memory>

#include "MonitorPort.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Text.h"

// Held around every change to g_pPorts and to a port's pJobs list, and around the RouterProc
// look-ups of the document entries. It is released before any call into the port monitor or the
// router, so those calls never run under it.
CRITICAL_SECTION g_csMonitor;
// Milliseconds between the status watch's polls (the tests set 2 for a 2 ms period). ReadSettings
// replaces it only with a positive REG_DWORD value from the monitor's key.
DWORD g_dwStatusPollInterval = 5000;
// Upper bound on waiting for a status watch to stop, replaced in the same way as the poll
// interval. LmClosePort keeps a port record alive when the stop does not finish.
DWORD g_dwWatchStopTimeout = 60000;

namespace {

// Loaded in DllMain's attach and released at detach; RouterProc returns null whenever it is null.
HMODULE g_hRouter = nullptr;
// Head of the singly linked list of open ports, newest first. LmOpenPortEx refuses a second entry
// whose non-empty name matches an existing one case-insensitively.
MonitorPort* g_pPorts = nullptr;
// Static so the pointer handed to the spooler stays valid for the module's lifetime.
// InitializePrintMonitor2 zeroes and refills it on each call.
MONITOR2 g_Monitor2;

// Lets error paths write `return Fail(code)`, with the last error set before FALSE goes back to
// the spooler.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Version classes of the system, from GetVersionExW.
DWORD GetOsClass() {
  // Maps the reported version to a class. A failed call or an unknown platform gives 7. Platform
  // ids 0 and 1 give 0 and 1, and for id 2: major 3 gives 2, major 4 gives 3, 5.0 gives 4, 5.1
  // gives 5, and 5.2 or any 6.x gives 6. For example 6.1 gives 6 and 10.0 gives 7. LmOpenPortEx
  // picks its device-ID control code from the class, and InitializePrintMonitor2 shortens the
  // table for class 4.
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return 7;
  if (v.dwPlatformId == 0) return 0;
  if (v.dwPlatformId == 1) return 1;
  if (v.dwPlatformId != 2) return 7;
  if (v.dwMajorVersion == 3) return 2;
  if (v.dwMajorVersion == 4) return 3;
  if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) return 4;
  if (v.dwMajorVersion == 5 && v.dwMinorVersion == 1) return 5;
  if ((v.dwMajorVersion == 5 && v.dwMinorVersion == 2) || v.dwMajorVersion == 6) return 6;
  return 7;
}

// A handle is taken only if it is non-null and carries the signature. LmClosePort zeroes the
// signature, so a record kept after a failed watch stop is refused too.
MonitorPort* PortOf(HANDLE hPort) {
  auto* p = static_cast<MonitorPort*>(hPort);
  return p && p->dwSignature == kMonitorPortSignature ? p : nullptr;
}

// The printer handle was opened through the router's OpenPrinterW, so it is closed through the
// router's ClosePrinter when that entry can be found. Callers run this outside g_csMonitor.
void FreeJob(MonitorJob* job) {
  if (job->hPrinter) {
    auto closePrinter = reinterpret_cast<BOOL (*)(HANDLE)>(RouterProc("ClosePrinter"));
    if (closePrinter) closePrinter(job->hPrinter);
  }
  delete job;
}

// The status module beside the printer's driver: the driver INI's Component_R_B, else statres.DLL.
void SetStatusModulePath(MonitorPort* port, HANDLE hPrinter) {
  DWORD needed = 0;
  // The first call passes no buffer only to learn the size; a needed size of 0 means the query
  // failed, and the port's module path is left as it was.
  GetPrinterDriverW(hPrinter, nullptr, 3, nullptr, 0, &needed);
  if (!needed) return;
  std::unique_ptr<BYTE[]> buffer(new BYTE[needed]);
  if (!GetPrinterDriverW(hPrinter, nullptr, 3, buffer.get(), needed, &needed)) return;
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.get());
  if (!info->pDriverPath) return;
  std::u16string path = info->pDriverPath;
  size_t slash = path.rfind(u'\\');
  if (slash == std::u16string::npos) return;
  // Keeps the trailing backslash, so for example "C:\drv\x.dll" becomes "C:\drv\" and the module
  // name can be appended directly.
  path.resize(slash + 1);
  std::u16string module = u"statres.DLL";
  // pDependentFiles is a list of zero-terminated names ending with an empty one. Only the first
  // name containing ".INI" (compared in upper case) is consulted, because the loop breaks after it
  // whether or not its value was accepted.
  for (LPWSTR file = info->pDependentFiles; file && *file; file += lstrlenW(file) + 1) {
    if (platform::ToUpper(file).find(u".INI") == std::u16string::npos) continue;
    WCHAR value[64] = {};
    // The returned count is in characters and excludes the terminator. A missing key or file gives
    // the empty default and n == 0, which keeps statres.DLL.
    DWORD n = GetPrivateProfileStringW(u"ComponentFiles", u"Component_R_B", u"", value, 64, file);
    // Longer names are not taken, and a file name must not lead out of the driver's folder.
    std::u16string_view name(value);
    if (n > 0 && n < 29 && name.find(u'\\') == name.npos && name.find(u'/') == name.npos) {
      module = value;
    }
    break;
  }
  path += module;
  // A path longer than 255 characters does not fit the 256-character field together with its
  // terminator, so the earlier path is kept instead of a truncated one.
  if (path.size() > 255) return;
  lstrcpynW(port->Watch.wszStatusModulePath, path.c_str(), 256);
}

// The port monitor's table must supply open, start-document, write, read and close; end-document
// and GetPrinterDataFromPort are not checked here. The record is linked into g_pPorts before the
// port monitor opens the port, so a concurrent open of the same name already sees ERROR_BUSY.
BOOL LmOpenPortEx(HANDLE /*hMonitor*/, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR /*pPrinterName*/,
                  PHANDLE pHandle, LPMONITOR2 pMonitor) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pMonitor || !pMonitor->pfnOpenPort || !pMonitor->pfnStartDocPort || !pMonitor->pfnWritePort ||
        !pMonitor->pfnReadPort || !pMonitor->pfnClosePort) {
      return Fail(ERROR_INVALID_PRINT_MONITOR);
    }
    if (!pHandle || !pPortName) return Fail(ERROR_INVALID_PARAMETER);
    auto* port = new MonitorPort{};
    port->dwSignature = kMonitorPortSignature;
    size_t length = static_cast<size_t>(lstrlenW(pPortName));
    port->pszPortName = new WCHAR[length + 1];
    std::memcpy(port->pszPortName, pPortName, (length + 1) * sizeof(WCHAR));
    EnterCriticalSection(&g_csMonitor);
    // An empty port name skips the duplicate check. The comparison ignores case, so "usb001" and
    // "USB001" collide, as the tests show.
    for (MonitorPort* p = g_pPorts; *pPortName && p; p = p->pNext) {
      if (lstrcmpiW(p->pszPortName, pPortName) == 0) {
        LeaveCriticalSection(&g_csMonitor);
        delete[] port->pszPortName;
        delete port;
        return Fail(ERROR_BUSY);
      }
    }
    port->pNext = g_pPorts;
    g_pPorts = port;
    LeaveCriticalSection(&g_csMonitor);
    if (!pMonitor->pfnOpenPort(hMonitorPort, pPortName, &port->hPort)) {
      // Taken at once, before the lock and the frees can overwrite it, so the caller gets the port
      // monitor's own error (ERROR_NOT_READY in the tests).
      DWORD error = GetLastError();
      EnterCriticalSection(&g_csMonitor);
      for (MonitorPort** link = &g_pPorts; *link; link = &(*link)->pNext) {
        if (*link == port) {
          *link = port->pNext;
          break;
        }
      }
      LeaveCriticalSection(&g_csMonitor);
      delete[] port->pszPortName;
      delete port;
      return Fail(error);
    }
    // Copies no more than the caller's cbSize, so a smaller table leaves the remaining entries at
    // the zeros of the value-initialised record.
    std::memcpy(&port->PortMonitor, pMonitor, std::min<size_t>(sizeof(MONITOR2), pMonitor->cbSize));
    port->hMonitorPort = hMonitorPort;
    DWORD osClass = GetOsClass();
    // The control code later used for device-ID reads depends on the OS class. Classes 0, 2 and 7
    // leave it at its initial zero.
    if (osClass == 1) {
      port->dwDeviceIdControl = std::u16string_view(pPortName).find(u"USB") != std::u16string_view::npos ? 0x182000 : 17;
    } else if (osClass >= 3 && osClass <= 6) {
      port->dwDeviceIdControl = IOCTL_PAR_QUERY_DEVICE_ID;
    }
    port->fFirstStart = TRUE;
    // A zero-filled kDeviceIdBufferSize-byte buffer, freed only when LmClosePort completes.
    port->pPrevDeviceId = new BYTE[kDeviceIdBufferSize]();
    // Initialised only after every failure path above, and deleted only by LmClosePort after the
    // watch has stopped.
    InitializeCriticalSection(&port->csDeviceId);
    *pHandle = port;
    return TRUE;
  });
}

// The in-document flag is set before any other check, and the local `fail` clears it again, so
// every failure leaves the port free for the next StartDocPort. The job's printer handle is opened
// through the router and kept for GetJob, SetJob and ClosePrinter in LmEndDocPort.
BOOL LmStartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The handle is checked before anything in it is touched.
    MonitorPort* port = PortOf(hPort);
    if (!port) return Fail(ERROR_INVALID_PARAMETER);
    // A second start without an end fails with ERROR_BUSY and leaves the first document untouched.
    if (port->dwFlags & kPortFlagInDocument) return Fail(ERROR_BUSY);
    port->dwFlags |= kPortFlagInDocument;
    auto fail = [&](DWORD error) {
      port->dwFlags &= ~kPortFlagInDocument;
      return Fail(error);
    };
    if (!pDocInfo || !pPrinterName || !*pPrinterName) return fail(ERROR_INVALID_PARAMETER);
    if (Level != 1 && Level != 2) return fail(ERROR_INVALID_LEVEL);
    auto* job = new MonitorJob{};
    // Names longer than 255 characters are truncated into the job's fixed buffer, and the job then
    // uses its own copy.
    lstrcpynW(job->szPrinterName, pPrinterName, 256);
    job->pszPrinterName = job->szPrinterName;
    EnterCriticalSection(&g_csMonitor);
    // Only the look-up runs under the lock; the open itself runs outside it.
    auto openPrinter = reinterpret_cast<BOOL (*)(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW)>(RouterProc("OpenPrinterW"));
    LeaveCriticalSection(&g_csMonitor);
    if (!openPrinter || !openPrinter(job->pszPrinterName, &job->hPrinter, nullptr)) {
      DWORD error = GetLastError();
      delete job;
      // The job is deleted directly because no printer handle was obtained. A zero last error is
      // replaced so that the caller never sees a failure without an error code.
      return fail(error ? error : ERROR_INVALID_PRINTER_NAME);
    }
    // Set before the port monitor starts the document, so the path is in place for the status
    // watch started below.
    SetStatusModulePath(port, job->hPrinter);
    if (!port->PortMonitor.pfnStartDocPort(port->hPort, pPrinterName, JobId, Level, pDocInfo)) {
      DWORD error = GetLastError();
      FreeJob(job);
      return fail(error);
    }
    job->dwJobId = JobId;
    EnterCriticalSection(&g_csMonitor);
    // The newest job goes to the head of the list; NewestJobIsDeleting and LmEndDocPort read the
    // head's id.
    job->pNext = port->pJobs;
    port->pJobs = job;
    LeaveCriticalSection(&g_csMonitor);
    port->dwFlags |= kPortFlagInDocument;
    if (!port->hDriverDataKey) OpenPortDriverDataKey(port);
    // On the first document after the open, the previous ID is cleared and the device ID is read
    // once with no output buffer, before the watch starts. Later documents restart the watch only
    // if its thread is gone, which is the case after LmEndDocPort closed it.
    if (port->fFirstStart) {
      std::memset(port->pPrevDeviceId, 0, kDeviceIdBufferSize);
      DWORD returned = 0;
      ReadDeviceId(port, nullptr, 0, nullptr, 0, &returned);
      StartStatusWatch(&port->Watch, port, pPrinterName);
    } else if (!port->Watch.hThread) {
      StartStatusWatch(&port->Watch, port, pPrinterName);
    }
    // One immediate poll, so a status is published at the document's start without waiting for the
    // first period.
    PollDeviceStatus(&port->Watch);
    port->fFirstStart = FALSE;
    return TRUE;
  });
}

BOOL LmWritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Zeroed before any check, so the caller reads 0 written bytes on every failure path.
    if (pcbWritten) *pcbWritten = 0;
    MonitorPort* port = PortOf(hPort);
    if (!port || !pcbWritten) return Fail(ERROR_INVALID_PARAMETER);
    return port->PortMonitor.pfnWritePort(port->hPort, pBuffer, cbBuf, pcbWritten);
  });
}

BOOL LmReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    MonitorPort* port = PortOf(hPort);
    if (!port) return Fail(ERROR_INVALID_PARAMETER);
    // The port can be closed while the record lives on, for example after LmClosePort; this path
    // returns FALSE without setting an error.
    if (!port->hPort) return FALSE;
    return port->PortMonitor.pfnReadPort(port->hPort, pBuffer, cbBuffer, pcbRead);
  });
}

// A job being deleted leaves the device mid-page: five blocks of zeros end any raster data it
// waits for, and the Universal Exit Language sequence returns it to its job language.
void FlushDeletedJob(MonitorPort* port) {
  // Static, so the 4096 zero bytes are not rebuilt on each flush. The loop gives up at the first
  // failed write, so fewer than five blocks may go out.
  static const BYTE kZeros[4096] = {};
  for (int i = 0; i < 5; ++i) {
    DWORD written = 0;
    if (!port->PortMonitor.pfnWritePort(port->hPort, const_cast<BYTE*>(kZeros), sizeof kZeros, &written)) break;
  }
  static const char kExit[] = "\x1b%-12345X";
  DWORD written = 0;
  // Sends 9 bytes, the sequence without the array's terminating zero. The result is ignored
  // because the document ends next in any case.
  port->PortMonitor.pfnWritePort(port->hPort, reinterpret_cast<LPBYTE>(const_cast<char*>(kExit)), 9, &written);
}

// Looks only at the head of the list, which is the newest job. The job pointer and the router
// entry are taken under the lock and used after it is released.
bool NewestJobIsDeleting(MonitorPort* port) {
  EnterCriticalSection(&g_csMonitor);
  MonitorJob* job = port->pJobs;
  auto getJob = reinterpret_cast<BOOL (*)(HANDLE, DWORD, DWORD, LPBYTE, DWORD, LPDWORD)>(RouterProc("GetJobW"));
  LeaveCriticalSection(&g_csMonitor);
  if (!job || !getJob) return false;
  DWORD needed = 0;
  // A sizing call; a needed size smaller than JOB_INFO_1W, including 0 after a failure, is read as
  // "not deleting".
  getJob(job->hPrinter, job->dwJobId, 1, nullptr, 0, &needed);
  if (needed < sizeof(JOB_INFO_1W)) return false;
  std::unique_ptr<BYTE[]> buffer(new BYTE[needed]);
  if (!getJob(job->hPrinter, job->dwJobId, 1, buffer.get(), needed, &needed)) return false;
  return (reinterpret_cast<JOB_INFO_1W*>(buffer.get())->Status & JOB_STATUS_DELETING) != 0;
}

// Any flush comes before the port monitor's EndDocPort, so the bytes still belong to the open
// document. Level-3 port information with status 0 then clears the published port status, which is
// the (0, 0) event the tests expect at every document's end.
BOOL LmEndDocPort(HANDLE hPort) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    MonitorPort* port = PortOf(hPort);
    if (!port) return Fail(ERROR_INVALID_PARAMETER);
    if (NewestJobIsDeleting(port)) FlushDeletedJob(port);
    EnterCriticalSection(&g_csMonitor);
    auto setPort = reinterpret_cast<BOOL (*)(LPWSTR, LPWSTR, DWORD, LPBYTE)>(RouterProc("SetPortW"));
    LeaveCriticalSection(&g_csMonitor);
    if (setPort) {
      PORT_INFO_3W clear{0, nullptr, 0};
      setPort(nullptr, port->pszPortName, 3, reinterpret_cast<LPBYTE>(&clear));
    }
    port->PortMonitor.pfnEndDocPort(port->hPort);
    EnterCriticalSection(&g_csMonitor);
    MonitorJob* dropped = nullptr;
    if (port->pJobs) {
      DWORD id = port->pJobs->dwJobId;
      // A head id of 0xFFFFFFFF drops the whole list.
      if (id == 0xFFFFFFFF) {
        dropped = port->pJobs;
        port->pJobs = nullptr;
      } else {
        // The oldest entry with that id and every older one are dropped.
        MonitorJob** cut = nullptr;
        // The loop keeps the last match, the one farthest from the head. For example, ids 7,5,7,3
        // (newest first) with head id 7 cut at the third entry: 7 and 3 are dropped and 7,5 stay.
        for (MonitorJob** link = &port->pJobs; *link; link = &(*link)->pNext) {
          if ((*link)->dwJobId == id) cut = link;
        }
        dropped = *cut;
        *cut = nullptr;
      }
    }
    auto setJob = reinterpret_cast<BOOL (*)(HANDLE, DWORD, DWORD, LPBYTE, DWORD)>(RouterProc("SetJobW"));
    LeaveCriticalSection(&g_csMonitor);
    while (dropped) {
      MonitorJob* next = dropped->pNext;
      // Each dropped job is marked last page ejected and its handle closed, outside the lock. The
      // tests then see the job as complete and printed.
      if (setJob) setJob(dropped->hPrinter, dropped->dwJobId, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED);
      FreeJob(dropped);
      dropped = next;
    }
    port->dwFlags &= ~kPortFlagInDocument;
    // Runs after the flag is cleared. The next StartDocPort sees the watch thread gone and starts
    // a new watch.
    CloseStatusWatch(&port->Watch);
    return TRUE;
  });
}

// The steps run in a fixed order: stop the watch, close the driver-data key and the device port,
// unlink the record, free its jobs, then clear the signature so that PortOf refuses this handle.
BOOL LmClosePort(HANDLE hPort) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    MonitorPort* port = PortOf(hPort);
    if (!port) return Fail(ERROR_INVALID_PARAMETER);
    BOOL stopped = CloseStatusWatch(&port->Watch);
    if (port->hDriverDataKey) RegCloseKey(port->hDriverDataKey);
    port->hDriverDataKey = nullptr;
    port->PortMonitor.pfnClosePort(port->hPort);
    port->hPort = nullptr;
    EnterCriticalSection(&g_csMonitor);
    for (MonitorPort** link = &g_pPorts; *link; link = &(*link)->pNext) {
      if (*link == port) {
        *link = port->pNext;
        break;
      }
    }
    MonitorJob* jobs = port->pJobs;
    port->pJobs = nullptr;
    LeaveCriticalSection(&g_csMonitor);
    while (jobs) {
      MonitorJob* next = jobs->pNext;
      FreeJob(jobs);
      jobs = next;
    }
    port->dwSignature = 0;
    // A status thread that did not end still reads the record: it is left to it.
    if (!stopped) {
      OutputDebugStringW(u"portwatch: status thread did not stop; its port record is kept\n");
      return TRUE;
    }
    // Reached only when the watch stopped, so no other thread still uses the section or the
    // buffers.
    DeleteCriticalSection(&port->csDeviceId);
    delete[] port->pPrevDeviceId;
    delete[] port->pszPortName;
    delete port;
    return TRUE;
  });
}

// A value name selects the monitor's own answer, and only QXSTSSTR or QXSTATUS match, with exact
// case. A closed port is opened just for the read and closed again. Without a name, the call goes
// to the port monitor with the caller's control code.
BOOL LmGetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer, DWORD cbInBuffer,
                              LPWSTR lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    MonitorPort* port = PortOf(hPort);
    if (!port) return Fail(ERROR_INVALID_PARAMETER);
    if (pValueName) {
      std::u16string_view name(pValueName);
      if (name != u"QXSTSSTR" && name != u"QXSTATUS") return Fail(ERROR_INVALID_PARAMETER);
      bool opened = false;
      if (!port->hPort) {
        if (!port->PortMonitor.pfnOpenPort(port->hMonitorPort, port->pszPortName, &port->hPort)) {
          port->hPort = nullptr;
          return Fail(ERROR_INVALID_PARAMETER);
        }
        opened = true;
      }
      DWORD returned = 0;
      BOOL ok = ReadDeviceId(port, lpInBuffer, cbInBuffer, reinterpret_cast<BYTE*>(lpOutBuffer), cbOutBuffer,
                             &returned);
      // Taken before the temporary close, which could change the last error.
      DWORD error = GetLastError();
      if (opened) {
        port->PortMonitor.pfnClosePort(port->hPort);
        port->hPort = nullptr;
      }
      // The count is written only when an output buffer was given; the tests pass a null buffer
      // and see their 99 unchanged.
      if (lpcbReturned && lpOutBuffer) *lpcbReturned = returned;
      // A buffer smaller than the ID reports ERROR_INSUFFICIENT_BUFFER with the needed size
      // already in *lpcbReturned (24 bytes in the tests for a 0-byte buffer).
      if (!ok) return Fail(cbOutBuffer < returned ? ERROR_INSUFFICIENT_BUFFER : error);
      return TRUE;
    }
    if (!port->PortMonitor.pfnGetPrinterDataFromPort || !port->hPort) return Fail(ERROR_INVALID_PARAMETER);
    if (!port->PortMonitor.pfnGetPrinterDataFromPort(port->hPort, ControlID, pValueName, lpInBuffer, cbInBuffer,
                                                     lpOutBuffer, cbOutBuffer, lpcbReturned)) {
      // Any failure of the port monitor is reported as ERROR_INVALID_PARAMETER, not as its own
      // error.
      return Fail(ERROR_INVALID_PARAMETER);
    }
    return TRUE;
  });
}

// Nothing to release here; the lock and the router module are freed in DllMain's detach.
VOID LmShutdown(HANDLE /*hMonitor*/) {}

// The status period and the bound of a watch's stop come from the monitor's key.
void ReadSettings(PMONITORINIT init) {
  // Without the registry callbacks both settings keep their defaults. A value is taken only if the
  // query succeeds, the type is REG_DWORD, the size is exactly 4 bytes and the value is above
  // zero.
  if (!init->pMonitorReg || !init->pMonitorReg->fpQueryValue) return;
  auto read = [&](LPCWSTR name, DWORD* target) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (init->pMonitorReg->fpQueryValue(init->hckRegistryRoot, name, &type, reinterpret_cast<PBYTE>(&value), &size,
                                        init->hSpooler) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value && value > 0) {
      *target = value;
    }
  };
  read(u"StatusPollInterval", &g_dwStatusPollInterval);
  read(u"StatusStopTimeout", &g_dwWatchStopTimeout);
}

}  // namespace

// Null before DllMain loads the router and after it is unloaded, so callers must check the result.
FARPROC RouterProc(const char* pszName) { return g_hRouter ? GetProcAddress(g_hRouter, pszName) : nullptr; }

// The lock is initialised first because every entry uses it. If the router fails to load, the lock
// is deleted again and FALSE makes the loader refuse the DLL. Thread notifications are switched
// off since nothing uses them.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*lpReserved*/) noexcept {
  if (dwReason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&g_csMonitor);
    DisableThreadLibraryCalls(hInstance);
    g_hRouter = LoadLibraryW(u"spoolss.dll");
    if (!g_hRouter) {
      DeleteCriticalSection(&g_csMonitor);
      return FALSE;
    }
  } else if (dwReason == DLL_PROCESS_DETACH) {
    DeleteCriticalSection(&g_csMonitor);
    if (g_hRouter) FreeLibrary(g_hRouter);
    g_hRouter = nullptr;
  }
  return TRUE;
}

// Returns the same static table on every call and sets *phMonitor to null. A missing init block or
// registry root fails with ERROR_INVALID_PARAMETER.
extern "C" PLATFORM_EXPORT LPMONITOR2 InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor) {
  return platform::Guarded<LPMONITOR2>(nullptr, [&]() -> LPMONITOR2 {
    if (!pMonitorInit || !pMonitorInit->hckRegistryRoot) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    ReadSettings(pMonitorInit);
    std::memset(&g_Monitor2, 0, sizeof g_Monitor2);
    g_Monitor2.pfnOpenPortEx = LmOpenPortEx;
    g_Monitor2.pfnStartDocPort = LmStartDocPort;
    g_Monitor2.pfnWritePort = LmWritePort;
    g_Monitor2.pfnReadPort = LmReadPort;
    g_Monitor2.pfnEndDocPort = LmEndDocPort;
    g_Monitor2.pfnClosePort = LmClosePort;
    g_Monitor2.pfnGetPrinterDataFromPort = LmGetPrinterDataFromPort;
    g_Monitor2.pfnShutdown = LmShutdown;
    // Class 4 (version 5.0) gets the shorter MONITOR2_SIZE_WIN2K table (148 bytes in the tests)
    // with no bidi entry; every other class gets the full table.
    if (GetOsClass() == 4) {
      g_Monitor2.cbSize = MONITOR2_SIZE_WIN2K;
    } else {
      g_Monitor2.cbSize = sizeof(MONITOR2);
      g_Monitor2.pfnSendRecvBidiDataFromPort = LmSendRecvBidiDataFromPort;
    }
    if (phMonitor) *phMonitor = nullptr;
    return &g_Monitor2;
  });
}
