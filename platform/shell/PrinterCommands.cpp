// printui.dll's PrintUIEntryW and shell32.dll's SHInvokePrinterCommandA: the printer test page, a
// RAW job that goes into the printer's queue through the spooler's own functions.
#include <string>

#include "platform/Boundary.h"
#include "platform/Shell.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

// The test page's bytes: a text page the device prints as it stands, closed by a form feed.
std::string TestPageBytes(const std::u16string& printer) {
  return "Printer test page\r\n\r\nPrinter: " + platform::Utf16ToUtf8(printer) +
         "\r\n\r\nIf you can read this page, the printer is installed correctly.\r\n\f";
}

// Puts the test page into the printer's queue; ERROR_SUCCESS or the spooler's error.
DWORD PrintTestPage(const std::u16string& printer) {
  if (printer.empty()) return ERROR_INVALID_PRINTER_NAME;
  std::u16string name = printer, document = u"Test Page", datatype = u"RAW";
  HANDLE handle = nullptr;
  if (!OpenPrinterW(name.data(), &handle, nullptr)) return GetLastError();
  DOC_INFO_1W doc{document.data(), nullptr, datatype.data()};
  std::string bytes = TestPageBytes(printer);
  DWORD written = 0, error = ERROR_SUCCESS;
  if (!StartDocPrinterW(handle, 1, reinterpret_cast<LPBYTE>(&doc))) {
    error = GetLastError();
  } else {
    if (!WritePrinter(handle, bytes.data(), DWORD(bytes.size()), &written)) error = GetLastError();
    if (error) {
      AbortPrinter(handle);
    } else if (!EndDocPrinter(handle)) {
      error = GetLastError();
    }
  }
  ClosePrinter(handle);
  return error;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The value of a switch "/n" that starts at `at`: a quoted text, or the text up to the next blank;
// `at` moves past it.
std::u16string SwitchValue(std::u16string_view line, size_t& at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at < line.size() && line[at] == u'"') {
    size_t close = line.find(u'"', at + 1);
    if (close == std::u16string_view::npos) close = line.size();
    std::u16string value(line.substr(at + 1, close - at - 1));
    at = close;
    return value;
  }
  size_t end = at;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  std::u16string value(line.substr(at, end - at));
  at = end;
  return value;
}

}  // namespace

PLATFORM_API DWORD PrintUIEntryW(HWND, HINSTANCE, LPCWSTR pszCmdLine, int) try {
  if (!pszCmdLine) return ERROR_INVALID_PARAMETER;
  std::u16string_view line(pszCmdLine);
  bool testPage = false, named = false, other = false;
  std::u16string printer;
  for (size_t at = line.find(u'/'); at != std::u16string_view::npos; at = line.find(u'/', at + 1)) {
    if (at + 1 >= line.size()) break;
    char16_t sw = line[at + 1];
    if (sw == u'k') {
      testPage = true;
    } else if (sw == u'n') {
      named = true;
      // A "/" inside the name belongs to it.
      at += 2;
      printer = SwitchValue(line, at);
    } else {
      other = true;
    }
  }
  if (!named) return ERROR_INVALID_PARAMETER;
  if (!testPage || other) return ERROR_NOT_SUPPORTED;
  return PrintTestPage(printer);
} catch (...) {
  return DWORD(platform::FailedStatus());
}

PLATFORM_API BOOL SHInvokePrinterCommandA(HWND, UINT uAction, LPCSTR lpBuf1, LPCSTR, BOOL) try {
  DWORD error = uAction != PRINTACTION_TESTPAGE ? ERROR_NOT_SUPPORTED
                : !lpBuf1                       ? ERROR_INVALID_PARAMETER
                                                : PrintTestPage(platform::AnsiToUtf16(lpBuf1));
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
} catch (...) {
  return platform::FailedWith(FALSE);
}
