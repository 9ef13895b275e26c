// Test hooks for the spooler: who may administer a printer, and where a job's data lies.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform::testing {

// Names the users who may administer the printer besides the machine's administrators.
void SetPrinterAdministrators(std::u16string_view printer, const std::vector<std::u16string>& users);

// From the `fromWrite`-th write (1 = the next) of printer data of `printer` in this process on,
// SetPrinterDataW and SetPrinterDataExW fail with `error` and write nothing, until the guard ends.
class FailPrinterDataWrites {
 public:
  FailPrinterDataWrites(std::u16string_view printer, unsigned fromWrite, DWORD error);
  ~FailPrinterDataWrites();
  FailPrinterDataWrites(const FailPrinterDataWrites&) = delete;
  FailPrinterDataWrites& operator=(const FailPrinterDataWrites&) = delete;
};

// The same for deletions of values of `printer`'s data (DeletePrinterDataW, DeletePrinterDataExW):
// from the `fromDelete`-th on they fail with `error` and delete nothing, until the guard ends.
class FailPrinterDataDeletes {
 public:
  FailPrinterDataDeletes(std::u16string_view printer, unsigned fromDelete, DWORD error);
  ~FailPrinterDataDeletes();
  FailPrinterDataDeletes(const FailPrinterDataDeletes&) = delete;
  FailPrinterDataDeletes& operator=(const FailPrinterDataDeletes&) = delete;
};

// Runs `action` once the `change`-th change (1 = the next) of `printer`'s printer data in this
// process is complete, counted as KillAfterPrinterDataChange counts them, before the call that
// made the change returns and outside the spooler's lock, so that another process may change the
// printer meanwhile. When a kill point falls on the same change, the action runs first.
void AfterPrinterDataChange(std::u16string_view printer, unsigned change, std::function<void()> action,
                            std::u16string_view valueName = {});

// WritePrinter of `printer` in this process writes `bytes` bytes in all until the guard ends: the
// write that would pass them writes the rest of them, reports that count and fails with `error`;
// later writes write nothing and fail with `error` too.
class CutPrinterWrites {
 public:
  CutPrinterWrites(std::u16string_view printer, DWORD bytes, DWORD error);
  ~CutPrinterWrites();
  CutPrinterWrites(const CutPrinterWrites&) = delete;
  CutPrinterWrites& operator=(const CutPrinterWrites&) = delete;
};

// The handles of `printer` open in this process (OpenPrinterW without ClosePrinter), and how many
// of them hold a started document.
size_t OpenPrinterHandles(std::u16string_view printer, size_t* withDocument = nullptr);

// The platform path of a job's spool file, and its bytes (empty when it cannot be read).
std::u16string SpoolFilePath(DWORD jobId);
std::string ReadSpoolFile(DWORD jobId);

// Adds a port of the spooler's device port monitor ("Device Port Monitor"): job data goes to
// loopback TCP `dataPort` and the device ID is read from `idPort`, or both go to device paths.
// `timeoutMs` bounds the port's reads and the wait for the device at a document's end.
bool AddTcpDevicePort(std::u16string_view portName, int dataPort, int idPort, DWORD timeoutMs = 10000);
bool AddUsbDevicePort(std::u16string_view portName, std::u16string_view dataPath, std::u16string_view idPath,
                      DWORD timeoutMs = 10000);

// What monitors told the spooler about its ports (SetPortW), in order, for this process.
struct PortStatusEvent {
  std::u16string portName;
  DWORD status = 0;
  std::u16string text;
  DWORD severity = 0;
};
std::vector<PortStatusEvent> PortStatusEvents();
void ClearPortStatusEvents();
// Waits until at least `count` events were recorded; false after timeoutMs.
bool WaitPortStatusEvents(size_t count, DWORD timeoutMs = 5000);

// A shared printer of another computer that OpenPrinterW ("\\host\share", use access only,
// level 2 reports the driver name) and WNetAddConnection3 reach. False for a name of another form.
bool AddRemoteSharedPrinter(std::u16string_view uncName, std::u16string_view driverName);
// The calls of WNetAddConnection3 in this process, in order.
struct NetConnectionCall {
  std::u16string remoteName;
  DWORD type = 0;
  DWORD flags = 0;
  HWND owner = nullptr;
  DWORD result = 0;
};
std::vector<NetConnectionCall> NetConnectionCalls();
void ClearNetConnectionCalls();

}  // namespace platform::testing
