// The spooler's monitors: the port monitor of device ports, language monitors loaded from their
// modules, and the chain of one open port (language monitor stacked on the port monitor).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/Spooler.h"

namespace platform::spooler {

// The built-in port monitor that serves the ports under Monitors\<kDevicePortMonitor>\Ports:
// raw TCP to a loopback port, or a device file, with the device-ID request on a second channel.
extern const char16_t kDevicePortMonitor[];
// Its MONITOR2 table and monitor handle (the table lives as long as the process).
LPMONITOR2 DevicePortMonitorTable();
HANDLE DevicePortMonitorHandle();
// True when the port belongs to the device port monitor of the current machine.
bool IsDevicePort(std::u16string_view portName);

// One open port: the table that the spooler calls (the language monitor's when the printer's
// driver names one, else the port monitor's) and the port handle it gave.
struct PortChain {
  std::u16string portName;
  LPMONITOR2 top = nullptr;
  HANDLE hPort = nullptr;
};

// Opens the printer's port through its monitors, or takes another reference to it when it is open
// already. Null with *error set when the port cannot be opened; null with ERROR_SUCCESS when no
// monitor serves the port (the local ports: jobs then stay in the queue).
std::shared_ptr<PortChain> AcquirePort(const std::u16string& printerName, DWORD* error);
// Drops a reference; the last one closes the port through the chain.
void ReleasePort(const std::shared_ptr<PortChain>& chain);
// Serialises the documents of one port: held by a job from StartDocPort to EndDocPort.
std::unique_lock<std::mutex> LockPortForDocument(const std::shared_ptr<PortChain>& chain);

// Asks the printer's port monitors for a printer-data value the printer does not store
// (GetPrinterDataFromPort with the value name). Returns ERROR_FILE_NOT_FOUND when no monitor
// answers it, ERROR_MORE_DATA with *pcbNeeded for a short buffer.
DWORD PrinterDataFromPort(const std::u16string& printerName, LPCWSTR valueName, LPBYTE data, DWORD size,
                          LPDWORD needed);

}  // namespace platform::spooler
