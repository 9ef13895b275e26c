// The core driver's entries reached through the spooler: DocumentProperties, DeviceCapabilities,
// document and printer events, and what the spooler asks of the driver host.
#include <atomic>
#include <cstring>

#include "platform/SpoolerDrivers.h"
#include "../spooler/SpoolerHandles.h"
#include "FeatureFile.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/internal/PrintDriverHost.h"

using namespace platform::printdriver;

namespace {

// A printer handle for the call: the caller's, or one opened by name and closed at the end.
struct PrinterFor {
  // Holds the caller's handle or the one opened by name, and stays null when neither is available.
  // Callers test only this field.
  HANDLE h = nullptr;
  // True only when this object opened the handle itself, so the destructor never closes a handle
  // the caller passed in.
  bool owned = false;
  // A non-null given handle always wins, and the name is then ignored. With both null, h stays
  // null.
  PrinterFor(HANDLE given, LPCWSTR name) {
    if (given) {
      h = given;
    } else if (name) {
      owned = OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr) != FALSE;
      // If the open fails, h is reset so that a failed open looks the same as having no name.
      if (!owned) h = nullptr;
    }
  }
  // Each function below declares its session after its PrinterFor, so the session is destroyed
  // before an owned handle is closed.
  ~PrinterFor() {
    if (owned) ClosePrinter(h);
  }
};

std::vector<BYTE> DefaultDevmodeForSpooler(const std::u16string& printerName) {
  // The printer is opened by name for the length of this call. An unknown name or a failed session
  // gives an empty vector rather than an error.
  PrinterFor p(nullptr, printerName.c_str());
  DWORD error = 0;
  auto session = p.h ? DriverSession::Open(p.h, &error) : nullptr;
  return session ? session->DefaultDevmode() : std::vector<BYTE>();
}

// Starts true. It gates install-time initialization, DRIVER_EVENT_INITIALIZE and the
// driver-replaced upgrade. It is atomic so that SetInitializeOnInstall and the spooler callbacks
// can touch it from different threads.
std::atomic<bool> g_initializeOnInstall{true};

void PrinterInstalledEvent(HANDLE printer, const std::u16string&) {
  // When the switch is off, a newly installed printer gets no initialize event at all.
  if (!g_initializeOnInstall) return;
  DWORD error = 0;
  auto session = DriverSession::Open(printer, &error);
  // The initialize event carries PRINTER_EVENT_FLAG_NO_UI. A failed session open is silently
  // ignored.
  if (session) session->PrinterEvent(PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0);
}

void PrinterDeletingEvent(HANDLE printer) {
  DWORD error = 0;
  // Unlike installation, the delete event is sent whatever g_initializeOnInstall holds.
  auto session = DriverSession::Open(printer, &error);
  if (session) session->PrinterEvent(PRINTER_EVENT_DELETE, 0, 0);
}

void DriverEventOfDriver(DWORD event, const std::u16string& driverName) {
  // Only the initialize event follows the switch. Every other driver event is always passed on.
  if (event == DRIVER_EVENT_INITIALIZE && !g_initializeOnInstall) return;
  std::vector<BYTE> info;
  auto session = DriverSession::OpenDriver(driverName, &info);
  // OpenDriver fills info with the driver's data, which is handed to the driver at level 3.
  if (session) session->DriverEvent(event, 3, info.data(), 0);
}

void DriverReplacedEvent(const std::u16string& printerName, const std::u16string& driverName,
                         const std::u16string& oldDirectory) {
  // The upgrade is skipped entirely when initialization on install is off.
  if (!g_initializeOnInstall) return;
  PrinterFor p(nullptr, printerName.c_str());
  DWORD error = 0, needed = 0;
  auto session = p.h ? DriverSession::Open(p.h, &error) : nullptr;
  if (!session) return;
  // This first call passes no buffer and serves only to learn the size needed, so its failure is
  // expected and ignored.
  GetPrinterDriverW(p.h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> d3(needed + 16);
  // This second call does the real read; if it fails, the upgrade is silently dropped.
  if (!GetPrinterDriverW(p.h, nullptr, 3, d3.data(), static_cast<DWORD>(d3.size()), &needed)) return;
  const auto* driver = reinterpret_cast<const DRIVER_INFO_3W*>(d3.data());
  // Every pointer in upgrade points into these locals or into d3, so all of them must outlive the
  // UpgradePrinter call below.
  std::u16string printer = printerName, oldDir = oldDirectory, name = driverName;
  DRIVER_UPGRADE_INFO_2W upgrade{};
  upgrade.pPrinterName = printer.data();
  upgrade.pOldDriverDirectory = oldDir.data();
  upgrade.cVersion = driver->cVersion;
  upgrade.pName = name.data();
  upgrade.pEnvironment = driver->pEnvironment;
  upgrade.pDriverPath = driver->pDriverPath;
  upgrade.pDataFile = driver->pDataFile;
  upgrade.pConfigFile = driver->pConfigFile;
  upgrade.pHelpFile = driver->pHelpFile;
  upgrade.pDependentFiles = driver->pDependentFiles;
  upgrade.pMonitorName = driver->pMonitorName;
  upgrade.pDefaultDataType = driver->pDefaultDataType;
  // The new names and the old directory are combined with the file list of the currently installed
  // driver and passed at upgrade level 2.
  session->UpgradePrinter(2, reinterpret_cast<LPBYTE>(&upgrade));
}

// A user's printer connection made or going: the event reaches the driver under the connection's
// name (its handle reports the printer as the server's).
void ConnectionEventOfPrinter(int event, const std::u16string& connectionName) {
  // The printer is opened under the connection name rather than through a handle obtained
  // elsewhere.
  PrinterFor p(nullptr, connectionName.c_str());
  DWORD error = 0;
  auto session = p.h ? DriverSession::Open(p.h, &error) : nullptr;
  if (session) session->PrinterEvent(event, 0, 0);
}

// The spooler asks the driver host for default devmodes and tells it of new printers, of printers
// going, of drivers added or removed, of printers whose driver was replaced and of the user's
// connections.
struct RegisterHooks {
  // This runs when the global g_registerHooks is constructed during static initialization, so the
  // hooks are set before any later spooler callback.
  RegisterHooks() {
    platform::spooler::DriverHostHooks hooks;
    hooks.defaultDevmode = DefaultDevmodeForSpooler;
    hooks.printerInstalled = PrinterInstalledEvent;
    hooks.printerDeleting = PrinterDeletingEvent;
    hooks.driverEvent = DriverEventOfDriver;
    hooks.driverReplaced = DriverReplacedEvent;
    hooks.connectionEvent = ConnectionEventOfPrinter;
    platform::spooler::SetDriverHostHooks(hooks);
  }
} g_registerHooks;

// The devmode a DocumentProperties call starts from: the handle's or the printer's stored one,
// else the driver's default.
std::vector<BYTE> StartingDevmode(HANDLE h, DriverSession& session) {
  // The driver default is built first and the stored devmode is merged over it. Fields the stored
  // one lacks therefore keep their defaults, and an empty stored devmode leaves the plain default.
  std::vector<BYTE> stored = platform::spooler::StoredDevmodeFor(h);
  std::vector<BYTE> dm = session.DefaultDevmode();
  if (!stored.empty()) dm = session.MergeDevmode(std::move(dm), stored.data(), stored.size());
  return dm;
}

}  // namespace

void platform::printdriver::SetInitializeOnInstall(bool on) { g_initializeOnInstall = on; }
bool platform::printdriver::InitializeOnInstall() { return g_initializeOnInstall; }

PLATFORM_API LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                      PDEVMODEW pDevModeInput, DWORD fMode) {
  // -1 is handed to Guarded and is also what every failure path below returns.
  return platform::Guarded<LONG>(-1, [&]() -> LONG {
    // An explicit handle wins; otherwise pDeviceName is opened for this call only.
    PrinterFor p(hPrinter, pDeviceName);
    if (!p.h) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return -1;
    }
    DWORD error = 0;
    auto session = DriverSession::Open(p.h, &error);
    if (!session) {
      SetLastError(error);
      return -1;
    }
    // fMode 0 is the size query: it answers DevmodeSize without building any devmode.
    if (fMode == 0) return static_cast<LONG>(session->DevmodeSize());
    // Asking for output without a buffer is refused before any devmode work is done.
    if ((fMode & DM_OUT_BUFFER) && !pDevModeOutput) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    std::vector<BYTE> dm = StartingDevmode(p.h, *session);
    if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
      // The caller's sizes say how far its devmode may be read.
      size_t available = size_t(pDevModeInput->dmSize) + pDevModeInput->dmDriverExtra;
      // Caller input is merged only when DM_IN_BUFFER is set and the pointer is non-null. A set
      // flag with a null pointer falls back to the starting devmode.
      dm = session->MergeDevmode(std::move(dm), reinterpret_cast<const BYTE*>(pDevModeInput), available);
    }
    LONG answer = IDOK;
    // Without DM_IN_PROMPT the answer stays IDOK, so plain merge-and-copy calls return IDOK.
    if (fMode & DM_IN_PROMPT) {
      // Printing preferences; a cancelled sheet hands back the devmode it started from.
      answer = session->RunPropertySheet(hWnd, DriverSession::kDocumentSheet, &dm);
      // Only a negative answer is a failure. Any other answer, such as a cancel, still reaches the
      // copy below and is returned to the caller.
      if (answer < 0) return -1;
    }
    if (fMode & DM_OUT_BUFFER) std::memcpy(pDevModeOutput, dm.data(), dm.size());
    return answer;
  });
}

PLATFORM_API LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                              PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput) {
  // Failures here return 0, not the -1 of DocumentPropertiesW.
  return platform::Guarded<LONG>(0, [&]() -> LONG {
    PrinterFor p(hPrinter, pDeviceName);
    if (!p.h) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return 0;
    }
    DWORD error = 0;
    auto session = DriverSession::Open(p.h, &error);
    if (!session) {
      SetLastError(error);
      return 0;
    }
    // A null output buffer turns the call into a size query.
    if (!pDevModeOutput) return static_cast<LONG>(session->DevmodeSize());
    std::vector<BYTE> dm = StartingDevmode(p.h, *session);
    if (pDevModeInput) {
      dm = session->MergeDevmode(std::move(dm), reinterpret_cast<const BYTE*>(pDevModeInput),
                                 size_t(pDevModeInput->dmSize) + pDevModeInput->dmDriverExtra);
    }
    LONG answer = session->RunPropertySheet(hWnd, DriverSession::kAdvancedOnly, &dm);
    if (answer < 0) return 0;
    std::memcpy(pDevModeOutput, dm.data(), dm.size());
    // Any non-negative answer copies dm out, but only IDOK is reported as 1.
    return answer == IDOK ? 1 : 0;
  });
}

PLATFORM_API BOOL PrinterPropertiesW(HWND hWnd, HANDLE hPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    DWORD error = 0;
    // There is no name fallback here; a null handle fails with ERROR_INVALID_HANDLE.
    auto session = hPrinter ? DriverSession::Open(hPrinter, &error) : nullptr;
    if (!session) {
      SetLastError(hPrinter ? error : DWORD(ERROR_INVALID_HANDLE));
      return FALSE;
    }
    std::vector<BYTE> dm = StartingDevmode(hPrinter, *session);
    LONG answer = session->RunPropertySheet(hWnd, DriverSession::kDeviceSheet, &dm);
    if (answer < 0) return FALSE;
    // Only an accepted sheet is persisted. A cancelled sheet still returns TRUE without writing
    // anything.
    if (answer == IDOK) {
      // Device settings live in the printer's own devmode.
      PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(dm.data())};
      // Level 8 replaces the printer's global devmode; if that write fails, the call fails even
      // though the sheet was accepted.
      if (!SetPrinterW(hPrinter, 8, reinterpret_cast<LPBYTE>(&info), 0)) return FALSE;
    }
    return TRUE;
  });
}

PLATFORM_API int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR /*pPort*/, WORD fwCapability, LPWSTR pOutput,
                                     const DEVMODEW* pDevMode) {
  return platform::Guarded<int>(-1, [&]() -> int {
    // The port argument is ignored, so the printer is always opened by device name.
    PrinterFor p(nullptr, pDevice);
    if (!p.h) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return -1;
    }
    DWORD error = 0;
    auto session = DriverSession::Open(p.h, &error);
    if (!session) {
      SetLastError(error);
      return -1;
    }
    // The driver default is used as the base, unlike StartingDevmode, so the handle's stored
    // devmode plays no part in capability answers.
    std::vector<BYTE> dm = session->DefaultDevmode();
    if (pDevMode) {
      dm = session->MergeDevmode(std::move(dm), reinterpret_cast<const BYTE*>(pDevMode),
                                 size_t(pDevMode->dmSize) + pDevMode->dmDriverExtra);
    }
    return session->DeviceCapabilities(fwCapability, pOutput, dm);
  });
}

PLATFORM_API int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                  PVOID pvOut) {
  return platform::Guarded<int>(DOCUMENTEVENT_FAILURE, [&]() -> int {
    DWORD error = 0;
    // A bad or null handle fails with whatever error Open reports.
    auto session = DriverSession::Open(hPrinter, &error);
    if (!session) {
      SetLastError(error);
      return DOCUMENTEVENT_FAILURE;
    }
    return session->DocumentEvent(hdc, iEsc, cbIn, pvIn, cbOut, pvOut);
  });
}

PLATFORM_API BOOL DrvPrinterEvent(LPWSTR pPrinterName, int DriverEvent, DWORD Flags, LPARAM lParam) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Printer events are addressed by name, so the printer is opened for this call only.
    PrinterFor p(nullptr, pPrinterName);
    if (!p.h) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    DWORD error = 0;
    auto session = DriverSession::Open(p.h, &error);
    if (!session) {
      SetLastError(error);
      return FALSE;
    }
    return session->PrinterEvent(DriverEvent, Flags, lParam);
  });
}
