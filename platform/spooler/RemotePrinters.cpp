// Names OpenPrinterW reaches besides the local printers: the Xcv interface of the local port
// monitor (",XcvMonitor Local Port", whose "AddPort" adds a port), shared printers of this machine
// under its server name (\\<this machine>\<printer or share>) and the user's printer connections to
// them (AddPrinterConnectionW), shared printers of other computers (\\host\share, which tests put
// there) and the connections to them (WNetAddConnection3), and AddPortExW for the local port monitor.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "SpoolerHandles.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/internal/SpoolerRemote.h"
#include "platform/internal/SystemScope.h"

using namespace platform::spooler;

namespace {

constexpr char16_t kLocalMonitor[] = u"Local Port";
constexpr char16_t kXcvMonitorPrefix[] = u",XcvMonitor ";
// Shared printers of other computers, one key each ("<host>!<share>"), value "Printer Driver".
constexpr char16_t kRemoteKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\QxRemotePrinters";
// The user's printer connections (",,host,share"), kept as the platform keeps them.
constexpr char16_t kConnectionsKey[] = u"Printers\\Connections";

std::mutex g_callsLock;
std::vector<platform::spooler::NetConnectionRecord> g_calls;

std::u16string LocalPortsKey() { return std::u16string(kMonitorsKey) + u"\\" + kLocalMonitor + u"\\Ports"; }

bool PortKnown(std::u16string_view name) {
  for (const char16_t* p : {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:", u"FILE:"}) {
    if (platform::CompareNoCase(name, p) == 0) return true;
  }
  StoredValue value;
  if (StoreRead(LocalPortsKey(), name, &value) == ERROR_SUCCESS) return true;
  std::vector<std::u16string> monitors;
  StoreSubkeys(kMonitorsKey, &monitors);
  for (const auto& m : monitors) {
    if (name.find(u'\\') == std::u16string_view::npos &&
        StoreKeyExists(std::u16string(kMonitorsKey) + u"\\" + m + u"\\Ports\\" + std::u16string(name))) {
      return true;
    }
  }
  return false;
}

// Adds a port of the local port monitor: ERROR_SUCCESS, ERROR_ALREADY_EXISTS or another error. The
// local monitor's ports are values of its Ports key (their names, such as UNC names, may hold
// backslashes).
DWORD AddLocalPort(std::u16string_view name) {
  if (name.empty() || name.size() > 259) return ERROR_INVALID_PARAMETER;
  if (PortKnown(name)) return ERROR_ALREADY_EXISTS;
  return static_cast<DWORD>(StoreWriteString(LocalPortsKey(), name, u""));
}

// "\\host\share" split into host and share; false for another form.
bool SplitUnc(std::u16string_view name, std::u16string* host, std::u16string* share) {
  if (name.size() < 5 || name.substr(0, 2) != u"\\\\") return false;
  std::u16string_view rest = name.substr(2);
  size_t slash = rest.find(u'\\');
  if (slash == 0 || slash == std::u16string_view::npos || slash + 1 >= rest.size()) return false;
  std::u16string_view shareName = rest.substr(slash + 1);
  if (shareName.find(u'\\') != std::u16string_view::npos || shareName.size() > 200 || slash > 200) return false;
  *host = std::u16string(rest.substr(0, slash));
  *share = std::u16string(shareName);
  return true;
}

std::u16string RemoteEntry(const std::u16string& host, const std::u16string& share) {
  return std::u16string(kRemoteKey) + u"\\" + host + u"!" + share;
}

// The connection's key under the user's Connections key: ",,host,printer".
std::u16string ConnectionKey(const std::u16string& host, const std::u16string& printer) {
  return std::u16string(kConnectionsKey) + u"\\,," + host + u"," + printer;
}

// The spooler's event codes for a user's connections (the driver interface's PRINTER_EVENT_*).
constexpr int kConnectionAddedEvent = 1;
constexpr int kConnectionRemovingEvent = 2;

std::u16string ThisMachineName() {
  auto machine = platform::CurrentMachine();
  return machine ? machine->Profile().computerName : std::u16string();
}

bool IsThisMachine(std::u16string_view host) {
  std::u16string own = ThisMachineName();
  return !own.empty() && platform::CompareNoCase(host, own) == 0;
}

// A shared printer of this machine by its name or its share name.
bool FindSharedPrinter(std::u16string_view name, PrinterRecord* record) {
  if (LoadPrinter(name, record)) return (record->attributes & PRINTER_ATTRIBUTE_SHARED) != 0;
  for (const auto& n : PrinterNames()) {
    PrinterRecord r;
    if (LoadPrinter(n, &r) && (r.attributes & PRINTER_ATTRIBUTE_SHARED) && !r.shareName.empty() &&
        platform::CompareNoCase(r.shareName, name) == 0) {
      *record = std::move(r);
      return true;
    }
  }
  return false;
}

// What another computer reports of its shared printer; false when there is none.
bool RemoteRecord(const std::u16string& host, const std::u16string& share, PrinterRecord* r) {
  std::u16string entry = RemoteEntry(host, share);
  if (!StoreKeyExists(entry)) return false;
  r->name = u"\\\\" + host + u"\\" + share;
  r->serverName = u"\\\\" + host;
  r->shareName = share;
  r->driverName = StoreString(entry, u"Printer Driver");
  r->portName = share;
  r->printProcessor = u"WinPrint";
  r->datatype = u"RAW";
  r->attributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
  return true;
}

}  // namespace

namespace platform::spooler {

bool OpenSpecialPrinter(std::u16string_view name, ACCESS_MASK access, PrinterHandle* handle, bool* handled) {
  *handled = false;
  std::u16string_view prefix = kXcvMonitorPrefix;
  if (name.substr(0, prefix.size()) == prefix) {
    *handled = true;
    std::u16string_view monitor = name.substr(prefix.size());
    if (platform::CompareNoCase(monitor, kLocalMonitor) != 0) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return false;
    }
    if (!IsMachineAdministrator()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    handle->server = true;
    handle->xcvMonitor = kLocalMonitor;
    // Only an administrator opens it; the handle may administer the monitor.
    handle->access = SERVER_ACCESS_ADMINISTER | PRINTER_ACCESS_ADMINISTER;
    return true;
  }
  std::u16string host, share;
  if (!SplitUnc(name, &host, &share)) return true;
  *handled = true;
  if (IsThisMachine(host)) {
    // A shared printer of this machine reached as the server's: the user's rights on it are those
    // of a connection, use only. The spooler's own work (its connection events) may administer it.
    PrinterRecord r;
    if (!FindSharedPrinter(share, &r)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return false;
    }
    if ((access & PRINTER_ACCESS_ADMINISTER) && !platform::SystemScope::Active()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    handle->access = access;
    handle->printerName = r.name;
    handle->connectionName = u"\\\\" + ThisMachineName() + u"\\" + r.name;
    return true;
  }
  PrinterRecord r;
  if (!RemoteRecord(host, share, &r)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  if (access & PRINTER_ACCESS_ADMINISTER) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  handle->server = true;
  handle->remote = true;
  handle->access = access;
  handle->printerName = std::u16string(name);
  r.name = std::u16string(name);
  handle->remoteRecord = std::move(r);
  return true;
}

PrinterRecord ConnectionView(PrinterRecord printer, const std::u16string& connectionName) {
  size_t serverEnd = connectionName.find(u'\\', 2);
  printer.serverName = connectionName.substr(0, serverEnd);
  printer.name = connectionName;
  printer.attributes = (printer.attributes & ~DWORD(PRINTER_ATTRIBUTE_LOCAL)) | PRINTER_ATTRIBUTE_NETWORK;
  return printer;
}

std::vector<PrinterRecord> ConnectionPrinters(bool devmodes) {
  std::vector<std::u16string> keys;
  StoreSubkeys(kConnectionsKey, &keys, HKEY_CURRENT_USER);
  std::vector<PrinterRecord> out;
  for (const auto& key : keys) {
    // ",,host,printer"
    if (key.size() < 5 || key.substr(0, 2) != u",,") continue;
    size_t comma = key.find(u',', 2);
    if (comma == std::u16string::npos || comma == 2 || comma + 1 >= key.size()) continue;
    std::u16string host = key.substr(2, comma - 2), printer = key.substr(comma + 1);
    PrinterRecord r;
    if (IsThisMachine(host)) {
      if (!FindSharedPrinter(printer, &r)) continue;
      if (devmodes) r.devmode = PrinterDefaultDevmode(r, true);
      std::u16string connection = u"\\\\" + ThisMachineName() + u"\\" + r.name;
      out.push_back(ConnectionView(std::move(r), connection));
    } else if (RemoteRecord(host, printer, &r)) {
      out.push_back(std::move(r));  // another computer keeps its devmodes
    }
  }
  return out;
}

}  // namespace platform::spooler

PLATFORM_API BOOL XcvDataW(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE /*pOutputData*/,
                           DWORD /*cbOutputData*/, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hXcv);
    if (!h) return FALSE;
    if (h->xcvMonitor.empty() || !pszDataName || !pdwStatus || !pcbOutputNeeded) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *pcbOutputNeeded = 0;
    if (std::u16string_view(pszDataName) != u"AddPort") {
      *pdwStatus = ERROR_INVALID_FUNCTION;
      return TRUE;
    }
    if (!(h->access & SERVER_ACCESS_ADMINISTER) && !(h->access & PRINTER_ACCESS_ADMINISTER)) {
      *pdwStatus = ERROR_ACCESS_DENIED;
      return TRUE;
    }
    // The input is the port name in UTF-16 with its terminator; bounded by the size given.
    if (!pInputData || cbInputData < 4 || cbInputData % 2 != 0) {
      *pdwStatus = ERROR_INVALID_PARAMETER;
      return TRUE;
    }
    std::u16string input(cbInputData / 2, u'\0');
    std::memcpy(input.data(), pInputData, cbInputData);
    size_t end = input.find(u'\0');
    if (end == std::u16string::npos) {
      *pdwStatus = ERROR_INVALID_PARAMETER;
      return TRUE;
    }
    input.resize(end);
    *pdwStatus = AddLocalPort(input);
    return TRUE;
  });
}

PLATFORM_API BOOL AddPortExW(LPWSTR /*pName*/, DWORD Level, LPBYTE lpBuffer, LPWSTR lpMonitorName) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (Level != 1) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    if (!lpBuffer || !lpMonitorName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (platform::CompareNoCase(lpMonitorName, kLocalMonitor) != 0) {
      SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
    if (!IsMachineAdministrator()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    auto* info = reinterpret_cast<PORT_INFO_1W*>(lpBuffer);
    if (!info->pName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    DWORD status = AddLocalPort(info->pName);
    if (status != ERROR_SUCCESS) {
      SetLastError(status);
      return FALSE;
    }
    return TRUE;
  });
}

namespace {

DWORD AddConnection(const NETRESOURCEW* resource, DWORD flags, HWND owner) {
  platform::spooler::NetConnectionRecord call;
  call.remoteName = resource && resource->lpRemoteName ? resource->lpRemoteName : u"";
  call.type = resource ? resource->dwType : 0;
  call.flags = flags;
  call.owner = owner;
  DWORD result = NO_ERROR;
  std::u16string host, share;
  if (!resource || !resource->lpRemoteName) {
    result = ERROR_INVALID_PARAMETER;
  } else if (resource->dwType != RESOURCETYPE_PRINT || resource->lpLocalName) {
    result = ERROR_BAD_DEV_TYPE;
  } else if (!SplitUnc(resource->lpRemoteName, &host, &share) || !StoreKeyExists(RemoteEntry(host, share))) {
    result = ERROR_BAD_NET_NAME;
  } else {
    std::u16string key = ConnectionKey(host, share);
    if (StoreKeyExists(key, HKEY_CURRENT_USER)) {
      result = ERROR_ALREADY_ASSIGNED;
    } else {
      // The connection is the user's.
      DWORD one = 1;
      result = static_cast<DWORD>(StoreWrite(key, u"Connected", REG_DWORD, &one, sizeof one, HKEY_CURRENT_USER));
    }
  }
  call.result = result;
  std::lock_guard<std::mutex> lock(g_callsLock);
  g_calls.push_back(call);
  return result;
}

}  // namespace

PLATFORM_API DWORD WNetAddConnection3W(HWND hwndOwner, LPNETRESOURCEW lpNetResource, LPCWSTR /*lpPassword*/,
                                       LPCWSTR /*lpUserName*/, DWORD dwFlags) {
  return platform::Guarded<DWORD>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
    DWORD result = AddConnection(lpNetResource, dwFlags, hwndOwner);
    SetLastError(result);
    return result;
  });
}

PLATFORM_API DWORD WNetAddConnection3A(HWND hwndOwner, LPNETRESOURCEA lpNetResource, LPCSTR /*lpPassword*/,
                                       LPCSTR /*lpUserName*/, DWORD dwFlags) {
  return platform::Guarded<DWORD>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
    if (!lpNetResource) return WNetAddConnection3W(hwndOwner, nullptr, nullptr, nullptr, dwFlags);
    std::u16string remote = lpNetResource->lpRemoteName ? platform::AnsiToUtf16(lpNetResource->lpRemoteName) : u"";
    std::u16string local = lpNetResource->lpLocalName ? platform::AnsiToUtf16(lpNetResource->lpLocalName) : u"";
    NETRESOURCEW wide{};
    wide.dwScope = lpNetResource->dwScope;
    wide.dwType = lpNetResource->dwType;
    wide.lpRemoteName = lpNetResource->lpRemoteName ? remote.data() : nullptr;
    wide.lpLocalName = lpNetResource->lpLocalName ? local.data() : nullptr;
    return WNetAddConnection3W(hwndOwner, &wide, nullptr, nullptr, dwFlags);
  });
}

namespace {

// The connection a name gives: this machine's shared printer it reaches (its own name) and the
// connection's key. False for a name that reaches no shared printer of this machine.
bool ConnectionTarget(LPCWSTR name, std::u16string* printer, std::u16string* key) {
  std::u16string host, share;
  PrinterRecord r;
  if (!name || !SplitUnc(name, &host, &share) || !IsThisMachine(host) || !FindSharedPrinter(share, &r)) return false;
  *printer = r.name;
  *key = ConnectionKey(ThisMachineName(), r.name);
  return true;
}

}  // namespace

// A connection of the current user to a shared printer of this machine, by \\<machine>\<printer> or
// \\<machine>\<share>. The driver hears PRINTER_EVENT_ADD_CONNECTION once the connection exists.
PLATFORM_API BOOL AddPrinterConnectionW(LPWSTR pName) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string printer, key;
    if (!ConnectionTarget(pName, &printer, &key)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    if (StoreKeyExists(key, HKEY_CURRENT_USER)) return TRUE;
    std::u16string server = u"\\\\" + ThisMachineName();
    LONG err = StoreWrite(key, u"Server", REG_SZ, server.c_str(), (server.size() + 1) * sizeof(char16_t),
                          HKEY_CURRENT_USER);
    if (err != ERROR_SUCCESS) {
      SetLastError(static_cast<DWORD>(err));
      return FALSE;
    }
    // The spooler runs the connection's driver events with its own rights, not the user's.
    platform::SystemScope system;
    ConnectionEvent(kConnectionAddedEvent, server + u"\\" + printer);
    return TRUE;
  });
}

// Removes a connection of the current user; the driver hears PRINTER_EVENT_DELETE_CONNECTION while
// it still exists. A connection to a printer of another computer (WNetAddConnection3) goes without
// an event.
PLATFORM_API BOOL DeletePrinterConnectionW(LPWSTR pName) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string printer, key, host, share;
    bool local = ConnectionTarget(pName, &printer, &key);
    if (!local && pName && SplitUnc(pName, &host, &share)) key = ConnectionKey(host, share);
    if (key.empty() || !StoreKeyExists(key, HKEY_CURRENT_USER)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    if (local) {
      platform::SystemScope system;
      ConnectionEvent(kConnectionRemovingEvent, u"\\\\" + ThisMachineName() + u"\\" + printer);
    }
    LONG err = StoreDeleteTree(key, HKEY_CURRENT_USER);
    if (err != ERROR_SUCCESS) {
      SetLastError(static_cast<DWORD>(err));
      return FALSE;
    }
    return TRUE;
  });
}

namespace platform::spooler {

bool AddRemotePrinter(std::u16string_view uncName, std::u16string_view driverName) {
  std::u16string host, share;
  if (!SplitUnc(uncName, &host, &share)) return false;
  return StoreWriteString(RemoteEntry(host, share), u"Printer Driver", driverName) == ERROR_SUCCESS;
}

std::vector<NetConnectionRecord> NetConnectionLog() {
  std::lock_guard<std::mutex> lock(g_callsLock);
  return g_calls;
}

void ClearNetConnectionLog() {
  std::lock_guard<std::mutex> lock(g_callsLock);
  g_calls.clear();
}

}  // namespace platform::spooler
