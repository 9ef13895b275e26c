// The spooler's lists and level-2 printer changes, for the installer's printer code.
#include "SpoolerLists.h"

#include <memory>

#include "platform/Base.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace {

// A null text becomes an empty string rather than a conversion of nothing.
std::string Ansi(const WCHAR* text) { return text ? platform::Utf16ToAnsi(text) : std::string(); }

// Runs an enumeration twice: once for the size, once into a buffer of that size.
template <typename Enumerate>
bool Enumerate2(Enumerate call, std::vector<BYTE>* buffer, DWORD* count) {
  DWORD needed = 0;
  *count = 0;
  // The sizing call passes no buffer; it may fail with ERROR_INSUFFICIENT_BUFFER, which is
  // expected, or succeed outright when there is nothing to list, and either case goes on to the
  // second call.
  if (!call(nullptr, 0, &needed, count)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  }
  // At least one byte is allocated so data() names real room even when the sizing call reported a
  // need of 0.
  buffer->assign(needed ? needed : 1, 0);
  // The count comes only from this second call; on failure it may hold whatever the call left, and
  // the caller gets false.
  return call(buffer->data(), needed, &needed, count) != FALSE;
}

// Opens, reads level 2 and hands the record over; closes on every path.
DWORD WithPrinter2(const char* printer, ACCESS_MASK access, bool write,
                   const std::function<void(PRINTER_INFO_2W&)>& use) {
  std::u16string name = platform::AnsiToUtf16(printer ? printer : "");
  // The datatype text is a local array because the defaults record takes a writable pointer.
  char16_t datatype[] = u"RAW";
  PRINTER_DEFAULTSW defaults{datatype, nullptr, access};
  HANDLE handle = nullptr;
  // When opening fails there is no handle to close, so the error is returned at once.
  if (!OpenPrinterW(name.data(), &handle, &defaults)) return GetLastError();
  DWORD result = 0, needed = 0;
  // This first read only learns the needed size; its failure is expected, so its result is not
  // checked.
  GetPrinterW(handle, 2, nullptr, 0, &needed);
  // A need of 0 means the sizing read failed for another reason, and that reason is returned.
  if (needed == 0) {
    result = GetLastError();
  } else {
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(handle, 2, buffer.data(), needed, &needed)) {
      result = GetLastError();
    } else {
      auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
      use(*info);
      // The record's string pointers point into this same buffer, so passing the buffer back keeps
      // them valid for SetPrinterW.
      if (write && !SetPrinterW(handle, 2, buffer.data(), 0)) result = GetLastError();
    }
  }
  // Reached after every successful open, whether the read, the callback or the write failed.
  ClosePrinter(handle);
  return result;
}

}  // namespace

bool EnumLocalPrinters(std::vector<SpoolerPrinter>* printers) {
  printers->clear();
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!Enumerate2([](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD n) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, size, needed, n);
      }, &buffer, &count)) {
    return false;
  }
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // The records lie as an array at the start of the buffer, with their strings stored after them.
  for (DWORD i = 0; i < count; ++i) printers->push_back(SpoolerPrinter{Ansi(info[i].pPrinterName), info[i].Attributes});
  return true;
}

bool EnumPortList(DWORD level, std::vector<std::string>* ports) {
  ports->clear();
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!Enumerate2([level](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD n) {
        return EnumPortsW(nullptr, level, b, size, needed, n);
      }, &buffer, &count)) {
    return false;
  }
  for (DWORD i = 0; i < count; ++i) {
    // Any level other than 2 is read with the level-1 layout.
    ports->push_back(level == 2 ? Ansi(reinterpret_cast<PORT_INFO_2W*>(buffer.data())[i].pPortName)
                                : Ansi(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName));
  }
  return true;
}

bool EnumDriverNames(std::vector<std::string>* drivers) {
  drivers->clear();
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!Enumerate2([](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD n) {
        return EnumPrinterDriversW(nullptr, nullptr, 3, b, size, needed, n);
      }, &buffer, &count)) {
    return false;
  }
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) drivers->push_back(Ansi(info[i].pName));
  return true;
}

DWORD ChangePrinter2(const char* printer, ACCESS_MASK access, const std::function<void(PRINTER_INFO_2W&)>& change) {
  return WithPrinter2(printer, access, true, change);
}

DWORD ReadPrinter2(const char* printer, ACCESS_MASK access, const std::function<void(const PRINTER_INFO_2W&)>& read) {
  // The const callback is wrapped so the shared helper can serve it, and write=false keeps
  // SetPrinterW from being called.
  return WithPrinter2(printer, access, false, [&](PRINTER_INFO_2W& info) { read(info); });
}
