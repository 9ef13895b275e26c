// The default printer: win.ini's [windows] Device ("<printer>,winspool,<port>"), set and read by
// name, with the WM_WININICHANGE broadcast that tells every window of the change.
#include <string>

#include "SpoolerHandles.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Windowing.h"

using namespace platform::spooler;

namespace {

constexpr DWORD kDeviceRoom = 1024;

// The printer named by win.ini's Device entry, as the spooler stores it; empty when there is none
// or it no longer exists.
// The printer named by the Device entry as written.
std::u16string DeviceEntryName() {
  char16_t device[kDeviceRoom] = {};
  GetProfileStringW(u"windows", u"device", u"", device, kDeviceRoom);
  std::u16string name(device);
  size_t comma = name.find(u',');
  if (comma != std::u16string::npos) name.resize(comma);
  return name;
}

std::u16string DefaultPrinterName() {
  std::u16string name = DeviceEntryName();
  PrinterRecord r;
  if (name.empty() || !LoadPrinter(name, &r)) return u"";
  return r.name;
}

BOOL SetDefault(const std::u16string& name) {
  PrinterRecord r;
  if (name.empty() || !LoadPrinter(name, &r)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  std::u16string device = r.name + u",winspool," + r.portName;
  if (!WriteProfileStringW(u"windows", u"device", device.c_str())) return FALSE;
  SendNotifyMessageW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"windows"));
  return TRUE;
}

// The size protocol of GetDefaultPrinter (characters with the terminator), for either width.
template <typename Char>
BOOL Deliver(const std::basic_string<Char>& name, Char* buffer, LPDWORD size) {
  DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  name.copy(buffer, name.size());
  buffer[name.size()] = 0;
  *size = needed;
  return TRUE;
}

// GetDefaultPrinter in the width of Char.
template <typename Char, typename Convert>
BOOL GetDefault(Char* buffer, LPDWORD size, Convert convert) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = DefaultPrinterName();
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return Deliver(convert(name), buffer, size);
}

}  // namespace

namespace platform::spooler {

bool IsDefaultPrinter(std::u16string_view name) {
  std::u16string current = DeviceEntryName();
  return !current.empty() && platform::CompareNoCase(current, name) == 0;
}

bool MakeDefaultPrinter(std::u16string_view name) { return SetDefault(std::u16string(name)) != FALSE; }

void ForgetDefaultPrinter(std::u16string_view name) {
  if (!IsDefaultPrinter(name)) return;
  WriteProfileStringW(u"windows", u"device", nullptr);
  SendNotifyMessageW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"windows"));
}

}  // namespace platform::spooler

PLATFORM_API BOOL SetDefaultPrinterW(LPCWSTR pszPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // A null or empty name picks the first printer, as the platform does.
    if (!pszPrinter || !*pszPrinter) {
      std::vector<std::u16string> names = PrinterNames();
      if (names.empty()) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
      }
      return SetDefault(names.front());
    }
    return SetDefault(pszPrinter);
  });
}

PLATFORM_API BOOL SetDefaultPrinterA(LPCSTR pszPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pszPrinter) return SetDefaultPrinterW(nullptr);
    std::u16string name = platform::AnsiToUtf16(pszPrinter);
    return SetDefaultPrinterW(name.c_str());
  });
}

PLATFORM_API BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    return GetDefault(pszBuffer, pcchBuffer, [](const std::u16string& name) { return name; });
  });
}

PLATFORM_API BOOL GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    return GetDefault(pszBuffer, pcchBuffer, [](const std::u16string& name) { return platform::Utf16ToAnsi(name); });
  });
}
