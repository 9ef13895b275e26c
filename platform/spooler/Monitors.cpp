// Monitors in the spooler: installing and loading language monitors, the chain of an open port,
// the port stages of a job, port status, and the bidirectional requests that reach the monitors.
#include "Monitors.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>

#include "SpoolerHandles.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Machine.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/internal/SpoolerPorts.h"
#include "platform/internal/SystemScope.h"

using platform::FailBool;

namespace platform::spooler {

namespace {

// ----- the monitor's registry access (MONITORREG), on the monitor's own key

HKEY MonitorKey(HKEYMONITOR h) { return reinterpret_cast<HKEY>(h); }

// Creates a subkey under the monitor's own key with the system scope held. The new handle goes
// back through phckResult only when that pointer is non-null, and out starts null. The trailing
// HANDLE is ignored, as in every MONITORREG entry here.
LONG MrCreateKey(HKEYMONITOR hcKey, LPCWSTR pszSubKey, DWORD dwOptions, REGSAM samDesired,
                 LPSECURITY_ATTRIBUTES pSecurityAttributes, HKEYMONITOR* phckResult, PDWORD pdwDisposition, HANDLE) {
  return platform::GuardedStatus([&]() -> LONG {
    SystemScope system;
    HKEY out = nullptr;
    LONG r = RegCreateKeyExW(MonitorKey(hcKey), pszSubKey, 0, nullptr, dwOptions, samDesired, pSecurityAttributes, &out,
                             pdwDisposition);
    if (phckResult) *phckResult = reinterpret_cast<HKEYMONITOR>(out);
    return r;
  });
}
// Open, close, enumerate and query calls go straight to the registry. Create, delete and set calls
// run inside GuardedStatus with a SystemScope.
LONG MrOpenKey(HKEYMONITOR hcKey, LPCWSTR pszSubKey, REGSAM samDesired, HKEYMONITOR* phkResult, HANDLE) {
  HKEY out = nullptr;
  LONG r = RegOpenKeyExW(MonitorKey(hcKey), pszSubKey, 0, samDesired, &out);
  if (phkResult) *phkResult = reinterpret_cast<HKEYMONITOR>(out);
  return r;
}
LONG MrCloseKey(HKEYMONITOR hcKey, HANDLE) { return RegCloseKey(MonitorKey(hcKey)); }
LONG MrDeleteKey(HKEYMONITOR hcKey, LPCWSTR pszSubKey, HANDLE) {
  return platform::GuardedStatus([&]() -> LONG {
    SystemScope system;
    return RegDeleteKeyW(MonitorKey(hcKey), pszSubKey);
  });
}
LONG MrEnumKey(HKEYMONITOR hcKey, DWORD dwIndex, LPWSTR pszName, PDWORD pcchName, LPFILETIME pftLastWriteTime,
               HANDLE) {
  return RegEnumKeyExW(MonitorKey(hcKey), dwIndex, pszName, pcchName, nullptr, nullptr, nullptr, pftLastWriteTime);
}
LONG MrQueryInfoKey(HKEYMONITOR hcKey, PDWORD pcSubKeys, PDWORD pcbKey, PDWORD pcValues, PDWORD pcbValue,
                    PDWORD pcbData, PDWORD pcbSecurityDescriptor, LPFILETIME pftLastWriteTime, HANDLE) {
  return RegQueryInfoKeyW(MonitorKey(hcKey), nullptr, nullptr, nullptr, pcSubKeys, pcbKey, nullptr, pcValues, pcbValue,
                          pcbData, pcbSecurityDescriptor, pftLastWriteTime);
}
LONG MrSetValue(HKEYMONITOR hcKey, LPCWSTR pszValue, DWORD dwType, const BYTE* pData, DWORD cbData, HANDLE) {
  return platform::GuardedStatus([&]() -> LONG {
    SystemScope system;
    return RegSetValueExW(MonitorKey(hcKey), pszValue, 0, dwType, pData, cbData);
  });
}
LONG MrDeleteValue(HKEYMONITOR hcKey, LPCWSTR pszValue, HANDLE) {
  return platform::GuardedStatus([&]() -> LONG {
    SystemScope system;
    return RegDeleteValueW(MonitorKey(hcKey), pszValue);
  });
}
LONG MrEnumValue(HKEYMONITOR hcKey, DWORD dwIndex, LPWSTR pszValue, PDWORD pcbValue, PDWORD pType, PBYTE pData,
                 PDWORD pcbData, HANDLE) {
  return RegEnumValueW(MonitorKey(hcKey), dwIndex, pszValue, pcbValue, nullptr, pType, pData, pcbData);
}
LONG MrQueryValue(HKEYMONITOR hcKey, LPCWSTR pszValue, PDWORD pType, PBYTE pData, PDWORD pcbData, HANDLE) {
  return RegQueryValueExW(MonitorKey(hcKey), pszValue, nullptr, pType, pData, pcbData);
}

// The entries follow the order of the MONITORREG fields, with cbSize first. The table is handed to
// each language monitor through MONITORINIT.pMonitorReg.
MONITORREG g_monitorReg = {sizeof(MONITORREG), MrCreateKey,  MrOpenKey,     MrCloseKey,  MrDeleteKey, MrEnumKey,
                           MrQueryInfoKey,     MrSetValue,   MrDeleteValue, MrEnumValue, MrQueryValue};

// ----- language monitors, loaded once per machine and kept

struct LoadedMonitor {
  // The HKLM key opened for the monitor. It is passed to the monitor as hckRegistryRoot, so its
  // MONITORREG calls work relative to this key.
  HMODULE module = nullptr;
  LPMONITOR2 table = nullptr;
  HANDLE hMonitor = nullptr;
  HKEY key = nullptr;
  MONITORINIT init{};
};

// Guards both the Monitors() and OpenPorts() maps; LoadLanguageMonitor expects it already held.
std::mutex g_lock;  // monitors, open ports

// Builds the lookup key for the monitor and open-port maps as the current machine's root path, a
// '|', and the name upper-cased to UTF-8. For a root R and the name "Lpt1" the key is "R|LPT1", so
// lookups ignore case. With no current machine the prefix is empty and the key is "|LPT1".
std::string MachineKey(std::u16string_view name) {
  auto machine = CurrentMachine();
  std::string key = machine ? machine->Root().string() : std::string();
  return key + "|" + Utf16ToUtf8(ToUpper(std::u16string(name)));
}

std::map<std::string, LoadedMonitor>& Monitors() {
  // Allocated once and never freed, so the map stays usable while static objects are being
  // destroyed.
  static auto* monitors = new std::map<std::string, LoadedMonitor>();
  return *monitors;
}

// The language monitor of that name (g_lock held); null with *error when it cannot be loaded.
LoadedMonitor* LoadLanguageMonitor(const std::u16string& name, DWORD* error) {
  std::string id = MachineKey(name);
  // A monitor is loaded once per machine and name. Nothing in this file removes an entry, so later
  // calls reuse the same module and hMonitor.
  auto found = Monitors().find(id);
  if (found != Monitors().end()) return &found->second;
  std::u16string keyPath = std::u16string(kMonitorsKey) + u"\\" + name;
  std::u16string driver = StoreString(keyPath, u"Driver");
  // A backslash in the name would reach into a nested key. An empty Driver value means the monitor
  // is not installed.
  if (name.find(u'\\') != std::u16string::npos || driver.empty()) {
    *error = ERROR_INVALID_PRINT_MONITOR;
    return nullptr;
  }
  LoadedMonitor m;
  {
    SystemScope system;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m.key,
                        nullptr) != ERROR_SUCCESS) {
      *error = ERROR_INVALID_PRINT_MONITOR;
      return nullptr;
    }
  }
  // The Driver value is passed as written; AddMonitorW stores it only without path separators.
  m.module = LoadLibraryW(driver.c_str());
  auto entry = m.module ? reinterpret_cast<PFN_InitializePrintMonitor2>(
                              GetProcAddress(m.module, "InitializePrintMonitor2"))
                        : nullptr;
  if (entry) {
    m.init.cbSize = sizeof(MONITORINIT);
    m.init.hSpooler = DevicePortMonitorHandle();
    m.init.hckRegistryRoot = reinterpret_cast<HKEYMONITOR>(m.key);
    m.init.pMonitorReg = &g_monitorReg;
    m.init.bLocal = TRUE;
    m.table = entry(&m.init, &m.hMonitor);
  }
  // A table is accepted only if it has pfnOpenPortEx and is at least the Win2K MONITOR2 size. If
  // loading the library failed, its last error is returned. If the module loaded but gave no
  // usable table, the module is freed, the key closed, and ERROR_INVALID_PRINT_MONITOR returned.
  if (!m.table || !m.table->pfnOpenPortEx || m.table->cbSize < MONITOR2_SIZE_WIN2K) {
    *error = m.module ? ERROR_INVALID_PRINT_MONITOR : GetLastError();
    if (m.module) FreeLibrary(m.module);
    RegCloseKey(m.key);
    return nullptr;
  }
  // Copies m into the map and returns the address of the stored element; std::map elements keep
  // their address across later inserts.
  return &(Monitors()[id] = m);
}

// ----- open ports

struct OpenPort {
  std::shared_ptr<PortChain> chain;
  // Counts AcquirePort results not yet given to ReleasePort; the port is closed when this reaches
  // zero.
  int references = 0;
  // Serialises documents on one port. It is held by shared_ptr so a stage can keep the mutex after
  // the port's entry is erased.
  std::shared_ptr<std::mutex> documents = std::make_shared<std::mutex>();
};

std::map<std::string, OpenPort>& OpenPorts() {
  static auto* ports = new std::map<std::string, OpenPort>();
  return *ports;
}

// The language monitor the printer's driver names ("" for none).
std::u16string LanguageMonitorOf(const PrinterRecord& printer) {
  // Reads the "Monitor" value under the key of the printer's driver.
  return StoreString(DriverKey(printer.driverName), u"Monitor");
}

// ----- the port stages of a job

class MonitorStage : public JobStage {
 public:
  // A stage destroyed mid-job still ends its document and gives back the port.
  ~MonitorStage() override { Abort(); }
  DWORD Start(const JobTicket& ticket) override {
    SystemScope system;
    DWORD error = ERROR_SUCCESS;
    m_chain = AcquirePort(ticket.printerName, &error);
    // AcquirePort returns null with ERROR_SUCCESS for a port that is not a device port; that case
    // is reported as ERROR_UNKNOWN_PORT.
    if (!m_chain) return error == ERROR_SUCCESS ? ERROR_UNKNOWN_PORT : error;
    // Taken after the port is acquired and held until Release. A second job on the same port
    // blocks here until the first one ends.
    m_document = LockPortForDocument(m_chain);
    m_jobId = ticket.jobId;
    // Local copies are needed because DOC_INFO_1W and pfnStartDocPort take non-const pointers.
    std::u16string printer = ticket.printerName, document = ticket.documentName, datatype = ticket.datatype;
    DOC_INFO_1W info{document.data(), nullptr, datatype.data()};
    if (!m_chain->top->pfnStartDocPort(m_chain->hPort, printer.data(), ticket.jobId, 1,
                                       reinterpret_cast<LPBYTE>(&info))) {
      DWORD e = GetLastError();
      Release();
      // A failure with no last error is reported as ERROR_NOT_READY, so it never reads as success.
      return e ? e : ERROR_NOT_READY;
    }
    m_inDocument = true;
    return ERROR_SUCCESS;
  }
  DWORD Write(const BYTE* data, DWORD size, DWORD* written) override {
    *written = 0;
    if (!m_inDocument) return ERROR_SPL_NO_STARTDOC;
    SystemScope system;
    // A job deleted while it prints is not sent on; the monitors see it deleting at its end.
    if (JobDeleting(m_jobId)) return ERROR_PRINT_CANCELLED;
    // Repeats until the whole buffer is taken. For example, size 100 with a monitor that accepts
    // 60 and then 40 makes two calls. A call that accepts nothing ends with ERROR_WRITE_FAULT
    // instead of looping forever.
    while (*written < size) {
      DWORD done = 0;
      if (!m_chain->top->pfnWritePort(m_chain->hPort, const_cast<LPBYTE>(data) + *written, size - *written, &done)) {
        DWORD e = GetLastError();
        return e ? e : ERROR_WRITE_FAULT;
      }
      if (done == 0) return ERROR_WRITE_FAULT;
      *written += done;
    }
    return ERROR_SUCCESS;
  }
  DWORD End() override {
    if (!m_inDocument) return ERROR_SPL_NO_STARTDOC;
    SystemScope system;
    // The flag is cleared before pfnEndDocPort, so the destructor's later Abort does not end the
    // document a second time.
    m_inDocument = false;
    BOOL ok = m_chain->top->pfnEndDocPort(m_chain->hPort);
    DWORD e = ok ? ERROR_SUCCESS : GetLastError();
    Release();
    return ok ? ERROR_SUCCESS : (e ? e : ERROR_WRITE_FAULT);
  }
  // Ends an open document and releases the port. After End or an earlier Release, m_inDocument is
  // false and m_chain is null, so a call does nothing.
  void Abort() override {
    SystemScope system;
    if (m_inDocument) {
      m_inDocument = false;
      m_chain->top->pfnEndDocPort(m_chain->hPort);
    }
    Release();
  }

 private:
  void Release() {
    // The document lock is dropped before the reference, which may close the port.
    if (m_document.owns_lock()) m_document.unlock();
    if (m_chain) ReleasePort(m_chain);
    m_chain.reset();
  }
  std::shared_ptr<PortChain> m_chain;
  std::unique_lock<std::mutex> m_document;
  DWORD m_jobId = 0;
  bool m_inDocument = false;
};

std::vector<std::unique_ptr<JobStage>> MonitorStages(const JobTicket& ticket) {
  std::vector<std::unique_ptr<JobStage>> stages;
  // Only device ports get a monitor stage; any other port gets an empty list.
  if (IsDevicePort(ticket.portName)) stages.push_back(std::make_unique<MonitorStage>());
  return stages;
}

// Registers the factory during static initialisation; the bool exists only so that the call runs.
const bool g_stagesInstalled = (SetPortStageFactory(&MonitorStages), true);

// ----- port status

struct StatusLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<PortStatusRecord> records;
};

StatusLog& Log() {
  static auto* log = new StatusLog();
  return *log;
}

}  // namespace

// Gives a port chain shared by every caller for the same machine and port name. Each non-null
// result must be matched by one ReleasePort. It returns null with *error left at ERROR_SUCCESS
// when the printer's port is not a device port.
std::shared_ptr<PortChain> AcquirePort(const std::u16string& printerName, DWORD* error) {
  *error = ERROR_SUCCESS;
  PrinterRecord printer;
  if (!LoadPrinter(printerName, &printer)) {
    *error = ERROR_INVALID_PRINTER_NAME;
    return nullptr;
  }
  if (!IsDevicePort(printer.portName)) return nullptr;
  SystemScope system;  // monitors run with the spooler's rights, not the caller's
  std::lock_guard<std::mutex> guard(g_lock);
  std::string id = MachineKey(printer.portName);
  auto found = OpenPorts().find(id);
  if (found != OpenPorts().end()) {
    // An already open port is shared as it is. The language monitor of this printer is not
    // consulted, so the chain opened first serves every printer on that port.
    found->second.references++;
    return found->second.chain;
  }
  auto chain = std::make_shared<PortChain>();
  chain->portName = printer.portName;
  LPMONITOR2 portMonitor = DevicePortMonitorTable();
  std::u16string languageMonitor = LanguageMonitorOf(printer);
  std::u16string port = printer.portName, name = printer.name;
  if (!languageMonitor.empty()) {
    // With a language monitor, the port monitor's table is passed to pfnOpenPortEx so the language
    // monitor sits above it. The language monitor becomes the top of the chain that every later
    // call goes through.
    LoadedMonitor* lm = LoadLanguageMonitor(languageMonitor, error);
    if (!lm) return nullptr;
    if (!lm->table->pfnOpenPortEx(lm->hMonitor, DevicePortMonitorHandle(), port.data(), name.data(), &chain->hPort,
                                  portMonitor)) {
      *error = GetLastError() ? GetLastError() : ERROR_NOT_READY;
      return nullptr;
    }
    chain->top = lm->table;
  } else {
    // Without a language monitor, the port monitor opens the port and is itself the top.
    if (!portMonitor->pfnOpenPort(DevicePortMonitorHandle(), port.data(), &chain->hPort)) {
      *error = GetLastError() ? GetLastError() : ERROR_NOT_READY;
      return nullptr;
    }
    chain->top = portMonitor;
  }
  // The entry is added only after the open succeeded, so a failed open leaves nothing behind.
  OpenPort& open = OpenPorts()[id];
  open.chain = chain;
  open.references = 1;
  return chain;
}

// Finds the chain by pointer identity. The last release closes the port through the top monitor
// and erases the entry. A chain that is not found is ignored.
void ReleasePort(const std::shared_ptr<PortChain>& chain) {
  SystemScope system;
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto it = OpenPorts().begin(); it != OpenPorts().end(); ++it) {
    if (it->second.chain != chain) continue;
    if (--it->second.references > 0) return;
    chain->top->pfnClosePort(chain->hPort);
    OpenPorts().erase(it);
    return;
  }
}

// The port's mutex is looked up under g_lock but locked after g_lock is dropped. A job waiting on
// a busy port therefore does not block ReleasePort, which the job holding the port needs in order
// to finish. An empty lock is returned when the chain is not open.
std::unique_lock<std::mutex> LockPortForDocument(const std::shared_ptr<PortChain>& chain) {
  std::shared_ptr<std::mutex> documents;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto& [id, open] : OpenPorts()) {
      if (open.chain == chain) documents = open.documents;
    }
  }
  if (!documents) return {};
  // The mutex outlives the port's entry: the stage holding the lock keeps the chain referenced.
  return std::unique_lock<std::mutex>(*documents);
}

DWORD PrinterDataFromPort(const std::u16string& printerName, LPCWSTR valueName, LPBYTE data, DWORD size,
                          LPDWORD needed) {
  DWORD error = ERROR_SUCCESS;
  auto chain = AcquirePort(printerName, &error);
  // Every failure here, including a non-device port or a missing pfnGetPrinterDataFromPort, is
  // reported as ERROR_FILE_NOT_FOUND.
  if (!chain) return ERROR_FILE_NOT_FOUND;
  DWORD result = ERROR_FILE_NOT_FOUND;
  if (chain->top->pfnGetPrinterDataFromPort) {
    SystemScope system;
    std::u16string name = valueName;
    BYTE probe = 0;
    DWORD returned = 0;
    // A null buffer would ask nothing of the monitor: a size query goes with an empty one.
    LPBYTE out = data ? data : &probe;
    DWORD room = data ? size : 0;
    // The request carries no input data. The returned byte count becomes *needed on success, or
    // when the monitor asks for more room than was given. For example, a size query with a null
    // buffer has room 0; a monitor answering 40 with ERROR_INSUFFICIENT_BUFFER yields *needed 40
    // and ERROR_MORE_DATA.
    if (chain->top->pfnGetPrinterDataFromPort(chain->hPort, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(out),
                                              room, &returned)) {
      *needed = returned;
      result = ERROR_SUCCESS;
    } else if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && returned > room) {
      *needed = returned;
      result = ERROR_MORE_DATA;
    }
  }
  ReleasePort(chain);
  return result;
}

// Returns a copy taken under the log lock, so callers can read it while monitors keep appending.
std::vector<PortStatusRecord> PortStatusLog() {
  std::lock_guard<std::mutex> guard(Log().lock);
  return Log().records;
}

void ClearPortStatusLog() {
  std::lock_guard<std::mutex> guard(Log().lock);
  Log().records.clear();
}

// Returns true once at least count records exist, or false when timeoutMs runs out first. For
// example, count 2 with one record waits for the next SetPortW.
bool WaitPortStatusLog(size_t count, DWORD timeoutMs) {
  std::unique_lock<std::mutex> guard(Log().lock);
  return Log().changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [&] { return Log().records.size() >= count; });
}

}  // namespace platform::spooler

using namespace platform::spooler;

// Accepts only level 3 and records the status in the log; the server name is ignored. A severity
// above PORT_STATUS_TYPE_INFO is rejected.
PLATFORM_API BOOL SetPortW(LPWSTR /*pName*/, LPWSTR pPortName, DWORD dwLevel, LPBYTE pPortInfo) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (dwLevel != 3) return FailBool(ERROR_INVALID_LEVEL);
    if (!pPortName || !*pPortName || !pPortInfo) return FailBool(ERROR_INVALID_PARAMETER);
    auto* info = reinterpret_cast<PORT_INFO_3W*>(pPortInfo);
    if (info->dwSeverity > PORT_STATUS_TYPE_INFO) return FailBool(ERROR_INVALID_PARAMETER);
    PortStatusRecord r;
    r.portName = pPortName;
    r.status = info->dwStatus;
    r.severity = info->dwSeverity;
    // The spooler keeps at most 512 characters of a monitor's own text.
    if (info->pszStatus) {
      size_t n = 0;
      while (n < 512 && info->pszStatus[n]) ++n;
      r.text.assign(info->pszStatus, n);
    }
    std::lock_guard<std::mutex> guard(Log().lock);
    Log().records.push_back(std::move(r));
    Log().changed.notify_all();
    return TRUE;
  });
}

// Installs a monitor by writing only its Driver value; the module is loaded later, by
// LoadLanguageMonitor, when a port first needs it. Path separators in the DLL name and backslashes
// in the monitor name are refused. Names are limited to 255 characters, and only a machine
// administrator may install.
PLATFORM_API BOOL AddMonitorW(LPWSTR /*pName*/, DWORD Level, LPBYTE pMonitors) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (Level != 2) return FailBool(ERROR_INVALID_LEVEL);
    auto* info = reinterpret_cast<MONITOR_INFO_2W*>(pMonitors);
    if (!info || !info->pName || !*info->pName || !info->pDLLName || !*info->pDLLName) {
      return FailBool(ERROR_INVALID_PARAMETER);
    }
    std::u16string name = info->pName, dll = info->pDLLName;
    if (name.size() > 255 || name.find(u'\\') != std::u16string::npos || dll.find(u'\\') != std::u16string::npos ||
        dll.find(u'/') != std::u16string::npos) {
      return FailBool(ERROR_INVALID_PARAMETER);
    }
    if (!IsMachineAdministrator()) return FailBool(ERROR_ACCESS_DENIED);
    std::u16string key = std::u16string(kMonitorsKey) + u"\\" + name;
    // A non-empty Driver value means the name is taken; it is never overwritten.
    if (!StoreString(key, u"Driver").empty()) return FailBool(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
    LONG r = StoreWriteString(key, u"Driver", dll);
    return r == ERROR_SUCCESS ? TRUE : FailBool(static_cast<DWORD>(r));
  });
}

PLATFORM_API PBIDI_RESPONSE_CONTAINER RouterAllocBidiResponseContainer(DWORD Count) {
  // Count is capped at 0x100000. The size always allows at least one element: Count 3 gives the
  // header plus three BIDI_RESPONSE_DATA entries, and Count 0 gives room for one. The memory is
  // zeroed, so its pointers are null and its Count is 0 until the caller fills them in.
  if (Count > 0x100000) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  size_t size = offsetof(BIDI_RESPONSE_CONTAINER, aData) + sizeof(BIDI_RESPONSE_DATA) * (Count ? Count : 1);
  auto* c = static_cast<PBIDI_RESPONSE_CONTAINER>(std::calloc(1, size));
  if (!c) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return c;
}

PLATFORM_API LPVOID RouterAllocBidiMem(size_t NumBytes) {
  // A zero-byte request becomes one byte, so success always yields a distinct non-null pointer.
  void* p = std::calloc(1, NumBytes ? NumBytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

PLATFORM_API VOID RouterFreeBidiMem(LPVOID pMemPointer) { std::free(pMemPointer); }

// Frees the schema of each of the first Count entries, plus its string or blob by type; other
// types own no memory. Every pointer must come from RouterAllocBidiMem or another calloc-family
// allocation, since std::free releases them.
PLATFORM_API DWORD RouterFreeBidiResponseContainer(PBIDI_RESPONSE_CONTAINER pData) {
  if (!pData) return ERROR_INVALID_PARAMETER;
  for (DWORD i = 0; i < pData->Count; ++i) {
    BIDI_RESPONSE_DATA& d = pData->aData[i];
    std::free(d.pSchema);
    switch (d.data.dwBidiType) {
      case BIDI_STRING:
      case BIDI_TEXT:
      case BIDI_ENUM: std::free(d.data.u.sData); break;
      case BIDI_BLOB: std::free(d.data.u.biData.pData); break;
      default: break;
    }
  }
  std::free(pData);
  return ERROR_SUCCESS;
}

// Server handles are rejected. The port is acquired for this call only and released afterwards.
// Without a full-size MONITOR2 that has pfnSendRecvBidiDataFromPort, or for a port that is not a
// device port, the result is ERROR_NOT_SUPPORTED.
PLATFORM_API DWORD SendRecvBidiData(HANDLE hPrinter, LPCWSTR pAction, PBIDI_REQUEST_CONTAINER pReqData,
                                    PBIDI_RESPONSE_CONTAINER* ppResData) {
  return static_cast<DWORD>(platform::GuardedStatus([&]() -> LONG {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h || h->server) return LONG(ERROR_INVALID_HANDLE);
    if (!pAction || !ppResData) return LONG(ERROR_INVALID_PARAMETER);
    DWORD error = ERROR_SUCCESS;
    *ppResData = nullptr;
    auto chain = AcquirePort(h->printerName, &error);
    if (!chain) return static_cast<LONG>(error == ERROR_SUCCESS ? DWORD(ERROR_NOT_SUPPORTED) : error);
    DWORD result = ERROR_NOT_SUPPORTED;
    if (chain->top->cbSize >= sizeof(MONITOR2) && chain->top->pfnSendRecvBidiDataFromPort) {
      platform::SystemScope system;
      // The monitor allocates *ppResData, which the caller frees with
      // RouterFreeBidiResponseContainer.
      result = chain->top->pfnSendRecvBidiDataFromPort(chain->hPort, PRINTER_ACCESS_USE, pAction, pReqData, ppResData);
    }
    ReleasePort(chain);
    return static_cast<LONG>(result);
  }));
}
