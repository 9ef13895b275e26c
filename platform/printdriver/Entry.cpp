// The core driver's entries reached through the spooler: DocumentProperties, DeviceCapabilities,
// document and printer events, and what the spooler asks of the driver host.
#include <cstring>

#include "../spooler/SpoolerHandles.h"
#include "FeatureFile.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/internal/PrintDriverHost.h"

using namespace platform::printdriver;

namespace {

// A printer handle for the call: the caller's, or one opened by name and closed at the end.
struct PrinterFor {
  HANDLE h = nullptr;
  bool owned = false;
  PrinterFor(HANDLE given, LPCWSTR name) {
    if (given) {
      h = given;
    } else if (name) {
      owned = OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr) != FALSE;
      if (!owned) h = nullptr;
    }
  }
  ~PrinterFor() {
    if (owned) ClosePrinter(h);
  }
};

std::vector<BYTE> DefaultDevmodeForSpooler(const std::u16string& printerName) {
  PrinterFor p(nullptr, printerName.c_str());
  DWORD error = 0;
  auto session = p.h ? DriverSession::Open(p.h, &error) : nullptr;
  return session ? session->DefaultDevmode() : std::vector<BYTE>();
}

void PrinterInstalledEvent(HANDLE printer, const std::u16string&) {
  DWORD error = 0;
  auto session = DriverSession::Open(printer, &error);
  if (session) session->PrinterEvent(PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0);
}

// The spooler asks the driver host for default devmodes and tells it of new printers.
struct RegisterHooks {
  RegisterHooks() {
    platform::spooler::DriverHostHooks hooks;
    hooks.defaultDevmode = DefaultDevmodeForSpooler;
    hooks.printerInstalled = PrinterInstalledEvent;
    platform::spooler::SetDriverHostHooks(hooks);
  }
} g_registerHooks;

// The devmode a DocumentProperties call starts from: the handle's or the printer's stored one,
// else the driver's default.
std::vector<BYTE> StartingDevmode(HANDLE h, DriverSession& session) {
  std::vector<BYTE> stored = platform::spooler::StoredDevmodeFor(h);
  std::vector<BYTE> dm = session.DefaultDevmode();
  if (!stored.empty()) dm = session.MergeDevmode(std::move(dm), stored.data(), stored.size());
  return dm;
}

}  // namespace

PLATFORM_API LONG DocumentPropertiesW(HWND /*hWnd*/, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                      PDEVMODEW pDevModeInput, DWORD fMode) {
  return platform::Guarded<LONG>(-1, [&]() -> LONG {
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
    if (fMode == 0) return static_cast<LONG>(session->DevmodeSize());
    if (fMode & DM_IN_PROMPT) {
      // The property sheet needs the windows of the stand-in.
      SetLastError(ERROR_NOT_SUPPORTED);
      return -1;
    }
    std::vector<BYTE> dm = StartingDevmode(p.h, *session);
    if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
      // The caller's sizes say how far its devmode may be read.
      size_t available = size_t(pDevModeInput->dmSize) + pDevModeInput->dmDriverExtra;
      dm = session->MergeDevmode(std::move(dm), reinterpret_cast<const BYTE*>(pDevModeInput), available);
    }
    if (fMode & DM_OUT_BUFFER) {
      if (!pDevModeOutput) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
      }
      std::memcpy(pDevModeOutput, dm.data(), dm.size());
    }
    return IDOK;
  });
}

PLATFORM_API LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                              PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput) {
  LONG r = DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput,
                               DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT);
  return r == IDOK ? 1 : 0;
}

PLATFORM_API BOOL PrinterPropertiesW(HWND /*hWnd*/, HANDLE /*hPrinter*/) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

PLATFORM_API int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR /*pPort*/, WORD fwCapability, LPWSTR pOutput,
                                     const DEVMODEW* pDevMode) {
  return platform::Guarded<int>(-1, [&]() -> int {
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
