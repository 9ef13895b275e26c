// A ticket manager's calls of drvpanel's conversion exports.
#include "TicketManager.h"

#include "platform/Resources.h"
#include "platform/Text.h"

namespace qxtest {

std::vector<BYTE> CurrentDevmode(const std::u16string& printer) {
  HANDLE handle = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &handle, nullptr)) return {};
  LPWSTR name = const_cast<LPWSTR>(printer.c_str());
  // The first call, with no buffers and mode 0, only reports the size the DEVMODE needs. The
  // second fills a buffer of that size.
  const LONG size = DocumentPropertiesW(nullptr, handle, name, nullptr, nullptr, 0);
  std::vector<BYTE> devmode(size > 0 ? static_cast<size_t>(size) : 0);
  if (size <= 0 || DocumentPropertiesW(nullptr, handle, name, reinterpret_cast<DEVMODEW*>(devmode.data()), nullptr,
                                       DM_OUT_BUFFER) != IDOK) {
    devmode.clear();
  }
  // The printer handle is closed on every path once OpenPrinterW succeeded. Any failure afterwards
  // leaves an empty buffer.
  ClosePrinter(handle);
  return devmode;
}

bool CallTicketExport(int ordinal, const std::u16string& printer, const std::u16string& ticket, DEVMODEW* devmode,
                      const std::u16string& libraryPath, DWORD ticketType, BOOL* result, std::string* why) {
  using ConvertEntry = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DEVMODEW*, LPCWSTR, DWORD);
  const std::u16string path = PrinterDriverFile(printer, u"drvpanel.dll");
  // An empty driver path skips loading, and the reason reported is the same as for a failed load.
  HMODULE module = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  if (!module) {
    *why = "drvpanel.dll not loaded from the driver directory of " + platform::Utf16ToUtf8(printer);
    return false;
  }
  // MAKEINTRESOURCEA makes GetProcAddress look the export up by ordinal, not by name.
  auto convert = reinterpret_cast<ConvertEntry>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
  if (!convert) {
    FreeLibrary(module);
    *why = "drvpanel.dll has no export of ordinal " + std::to_string(ordinal);
    return false;
  }
  *result = convert(printer.c_str(), ticket.c_str(), devmode, libraryPath.c_str(), ticketType);
  // The module is freed right after the export returns. `*result` is written only when the export
  // was called.
  FreeLibrary(module);
  return true;
}

}  // namespace qxtest
