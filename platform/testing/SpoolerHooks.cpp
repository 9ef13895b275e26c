// Test hooks for the spooler (platform/testing/Spooler.h).
#include "platform/testing/Spooler.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/internal/Paths.h"
#include "platform/internal/SpoolerDataFaults.h"
#include "platform/internal/SpoolerPorts.h"
#include "platform/internal/SpoolerRemote.h"
#include "platform/internal/SystemScope.h"
#include "platform/testing/KillPoints.h"

namespace platform::testing {

// Writes the users as a REG_MULTI_SZ named Administrators under the printer's key, running as
// system. Each name ends in a NUL and one more NUL ends the list, so {a, b} becomes a\0b\0\0 and
// no users gives a single NUL. The size is in bytes, two per char16_t. An unopenable key or a
// failed write is silently ignored.
void SetPrinterAdministrators(std::u16string_view printer, const std::vector<std::u16string>& users) {
  SystemScope system;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + std::u16string(printer);
  std::u16string list;
  for (const auto& u : users) list += u + u'\0';
  list += u'\0';
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return;
  RegSetValueExW(h, u"Administrators", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                 static_cast<DWORD>(list.size() * 2));
  RegCloseKey(h);
}

// A fromWrite of 0 is raised to 1; the destructor clears the fault with an empty printer name and
// zeros.
FailPrinterDataWrites::FailPrinterDataWrites(std::u16string_view printer, unsigned fromWrite, DWORD error) {
  spooler::SetPrinterDataWriteFault(printer, fromWrite < 1 ? 1 : fromWrite, error);
}

FailPrinterDataWrites::~FailPrinterDataWrites() { spooler::SetPrinterDataWriteFault(u"", 0, 0); }

// Same clamping as for writes; the destructor clears the delete fault with an empty name and
// zeros.
FailPrinterDataDeletes::FailPrinterDataDeletes(std::u16string_view printer, unsigned fromDelete, DWORD error) {
  spooler::SetPrinterDataDeleteFault(printer, fromDelete < 1 ? 1 : fromDelete, error);
}

FailPrinterDataDeletes::~FailPrinterDataDeletes() { spooler::SetPrinterDataDeleteFault(u"", 0, 0); }

// The spooler keeps the kill point by printer, change number and value name; this only forwards
// them.
void KillAfterPrinterDataChange(std::u16string_view printer, unsigned change, std::u16string_view valueName) {
  spooler::SetPrinterDataKillPoint(printer, change, valueName);
}

void AfterPrinterDataChange(std::u16string_view printer, unsigned change, std::function<void()> action,
                            std::u16string_view valueName) {
  spooler::SetPrinterDataAction(printer, change, std::move(action), valueName);
}

// An error of 0 is replaced with ERROR_WRITE_FAULT, so a cut write always reports an error code.
// The destructor removes the cut.
CutPrinterWrites::CutPrinterWrites(std::u16string_view printer, DWORD bytes, DWORD error) {
  spooler::SetJobWriteCut(printer, bytes, error ? error : ERROR_WRITE_FAULT);
}

CutPrinterWrites::~CutPrinterWrites() { spooler::SetJobWriteCut(u"", 0, 0); }

// withDocument is passed unchanged to the spooler's handle count.
size_t OpenPrinterHandles(std::u16string_view printer, size_t* withDocument) {
  return spooler::OpenPrinterHandleCount(printer, withDocument);
}

// Pads the job id to at least five digits: job 42 gives FP00042.SPL, and ids above 99999 are
// printed in full. The 32-byte buffer fits any unsigned value.
std::u16string SpoolFilePath(DWORD jobId) {
  char name[32];
  std::snprintf(name, sizeof(name), "FP%05u.SPL", static_cast<unsigned>(jobId));
  return u"C:\\WINDOWS\\system32\\spool\\PRINTERS\\" + Utf8ToUtf16(name);
}

// Maps the platform spool path to a host path and reads the whole file as bytes. An unmappable
// path returns an empty string, and a file that cannot be opened also reads as empty.
std::string ReadSpoolFile(DWORD jobId) {
  std::filesystem::path host;
  DWORD error = 0;
  if (!HostPathFromPlatform(SpoolFilePath(jobId), host, &error)) return {};
  std::ifstream file(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace {

// Creates or opens the port's key under the device port monitor, running as system. Each number is
// written as a 4-byte REG_DWORD and each text as a REG_SZ. After the first failed write, `ok &&
// ...` skips the rest, and the key is closed either way.
bool WritePort(std::u16string_view portName, const std::vector<std::pair<std::u16string, DWORD>>& numbers,
               const std::vector<std::pair<std::u16string, std::u16string>>& texts) {
  SystemScope system;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Device Port Monitor\\Ports\\" +
                       std::u16string(portName);
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool ok = true;
  for (const auto& [name, value] : numbers) {
    ok = ok && RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == ERROR_SUCCESS;
  }
  for (const auto& [name, value] : texts) {
    // The byte count includes the terminating NUL: a 3-character value takes 4 chars, or 8 bytes.
    ok = ok && RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * 2)) == ERROR_SUCCESS;
  }
  RegCloseKey(h);
  return ok;
}

}  // namespace

// A TCP port gets only number values: the data port, the id port and the timeout, each converted
// to DWORD.
bool AddTcpDevicePort(std::u16string_view portName, int dataPort, int idPort, DWORD timeoutMs) {
  return WritePort(portName,
                   {{u"PortNumber", DWORD(dataPort)}, {u"IdPortNumber", DWORD(idPort)}, {u"TimeoutMs", timeoutMs}}, {});
}

// A USB port gets its timeout as a number and both device paths as text values.
bool AddUsbDevicePort(std::u16string_view portName, std::u16string_view dataPath, std::u16string_view idPath,
                      DWORD timeoutMs) {
  return WritePort(portName, {{u"TimeoutMs", timeoutMs}},
                   {{u"DevicePath", std::u16string(dataPath)}, {u"IdDevicePath", std::u16string(idPath)}});
}

// Copies the spooler's port status log into the test-facing type, field by field.
std::vector<PortStatusEvent> PortStatusEvents() {
  std::vector<PortStatusEvent> events;
  for (const auto& r : spooler::PortStatusLog()) events.push_back({r.portName, r.status, r.text, r.severity});
  return events;
}

void ClearPortStatusEvents() { spooler::ClearPortStatusLog(); }

bool AddRemoteSharedPrinter(std::u16string_view uncName, std::u16string_view driverName) {
  return spooler::AddRemotePrinter(uncName, driverName);
}

// Copies the recorded network connection calls, field by field.
std::vector<NetConnectionCall> NetConnectionCalls() {
  std::vector<NetConnectionCall> calls;
  for (const auto& r : spooler::NetConnectionLog()) {
    calls.push_back(NetConnectionCall{r.remoteName, r.type, r.flags, r.owner, r.result});
  }
  return calls;
}

void ClearNetConnectionCalls() { spooler::ClearNetConnectionLog(); }

bool WaitPortStatusEvents(size_t count, DWORD timeoutMs) { return spooler::WaitPortStatusLog(count, timeoutMs); }

}  // namespace platform::testing
