// Printer, spooler, registry and path utilities: driver files and keys, spooler records,
// DeviceCapabilities lists, memory texts and small tests.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "CDriverHelper.h"
#include "CDriverIniFile.h"
#include "CQueryMemo.h"
#include "PrivateDevmode.h"

namespace {

// Reads a spooler record into a new LocalAlloc block (size query, allocation, read).
template <class Call>
BYTE* ReadRecord(Call call) {
  // The first call passes no buffer and only learns the size; a needed size of 0 means there is no
  // record to read, so nullptr is returned. On success the caller owns the block and frees it with
  // LocalFree.
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  if (!needed) return nullptr;
  auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!block) return nullptr;
  if (!call(block, needed, &needed)) {
    LocalFree(block);
    return nullptr;
  }
  return block;
}

}  // namespace

// A name taken from outside (the driver INI, printer data) that must name a file inside the
// driver directory: no folders, no drive, no climbing.
bool CDriverHelper::IsBareFileName(LPCWSTR name) {
  // A null name is rejected. Any backslash, slash or colon makes the name fail, as do the names
  // "." and "..", so the result can only be joined to a folder as a file directly inside it.
  if (!name) return false;
  for (const WCHAR* c = name; *c; ++c) {
    if (*c == u'\\' || *c == u'/' || *c == u':') return false;
  }
  return lstrcmpW(name, u"..") != 0 && lstrcmpW(name, u".") != 0;
}

// A record held by the current CQueryMemo, when there is one and it yields a record, is returned
// without asking the spooler. Otherwise the level-3 record is read and handed to the memo together
// with its LocalSize. The caller frees *info with LocalFree.
BOOL CDriverHelper::GetDriverInfo3(HANDLE hPrinter, DRIVER_INFO_3W** info) {
  CQueryMemo* memo = CQueryMemo::Current();
  if (memo && (*info = memo->CopyDriverRecord(hPrinter)) != nullptr) return TRUE;
  *info = reinterpret_cast<DRIVER_INFO_3W*>(ReadRecord([&](LPBYTE b, DWORD cb, LPDWORD needed) {
    return GetPrinterDriverW(hPrinter, nullptr, 3, b, cb, needed);
  }));
  if (memo && *info) memo->KeepDriverRecord(hPrinter, *info, LocalSize(*info));
  return *info != nullptr;
}

// With no handle, the printer is opened by name with PRINTER_ALL_ACCESS and the given devmode.
// Only a handle opened here is closed again; a handle passed in stays open. Returns 0 when there
// is neither a handle nor a name, or when the open or the read fails.
int CDriverHelper::GetPrinterInfo2(HANDLE hPrinter, LPCWSTR name, PDEVMODEW dm, PRINTER_INFO_2W** info) {
  *info = nullptr;
  HANDLE h = hPrinter;
  if (!h) {
    PRINTER_DEFAULTSW defaults{nullptr, dm, PRINTER_ALL_ACCESS};
    if (!name || !OpenPrinterW(const_cast<LPWSTR>(name), &h, &defaults)) return 0;
  }
  *info = reinterpret_cast<PRINTER_INFO_2W*>(
      ReadRecord([&](LPBYTE b, DWORD cb, LPDWORD needed) { return GetPrinterW(h, 2, b, cb, needed); }));
  if (!hPrinter) ClosePrinter(h);
  return *info ? 1 : 0;
}

// Follows the same open-read-close pattern as GetPrinterInfo2, but reads the level-3 driver record
// directly, without the memo that GetDriverInfo3 uses.
int CDriverHelper::GetDriverInfo3ByName(HANDLE hPrinter, LPCWSTR name, PDEVMODEW dm, DRIVER_INFO_3W** info) {
  *info = nullptr;
  HANDLE h = hPrinter;
  if (!h) {
    PRINTER_DEFAULTSW defaults{nullptr, dm, PRINTER_ALL_ACCESS};
    if (!name || !OpenPrinterW(const_cast<LPWSTR>(name), &h, &defaults)) return 0;
  }
  *info = reinterpret_cast<DRIVER_INFO_3W*>(ReadRecord(
      [&](LPBYTE b, DWORD cb, LPDWORD needed) { return GetPrinterDriverW(h, nullptr, 3, b, cb, needed); }));
  if (!hPrinter) ClosePrinter(h);
  return *info ? 1 : 0;
}

BOOL CDriverHelper::GetJobInfo2(HANDLE hPrinter, DWORD jobId, JOB_INFO_2W** info) {
  *info = reinterpret_cast<JOB_INFO_2W*>(
      ReadRecord([&](LPBYTE b, DWORD cb, LPDWORD needed) { return GetJobW(hPrinter, jobId, 2, b, cb, needed); }));
  return *info != nullptr;
}

int CDriverHelper::IsRawOrTextJob(HANDLE hPrinter, DWORD jobId) {
  JOB_INFO_2W* job = nullptr;
  if (!GetJobInfo2(hPrinter, jobId, &job)) return 0;
  // The datatype counts when wcsstr16 finds "RAW" in it, or when it equals "TEXT" ignoring case. A
  // job with no datatype gives 0.
  int result = job->pDatatype && (wcsstr16(job->pDatatype, u"RAW") || _wcsicmp(job->pDatatype, u"TEXT") == 0);
  LocalFree(job);
  return result;
}

int CDriverHelper::GetPrinterName(HANDLE hPrinter, WCHAR** name) {
  *name = nullptr;
  PRINTER_INFO_2W* info = nullptr;
  if (!GetPrinterInfo2(hPrinter, nullptr, nullptr, &info)) return 0;
  int n = lstrlenW(info->pPrinterName);
  *name = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(n + 1) * 2));
  if (*name) std::memcpy(*name, info->pPrinterName, static_cast<size_t>(n) * 2);
  LocalFree(info);
  return *name ? 1 : 0;
}

int CDriverHelper::IsLocalPrinter(HANDLE hPrinter) {
  PRINTER_INFO_2W* info = nullptr;
  if (!GetPrinterInfo2(hPrinter, nullptr, nullptr, &info)) return 0;
  // The printer counts as local when the record has no server name or an empty one.
  int local = !info->pServerName || !info->pServerName[0];
  LocalFree(info);
  return local;
}

int CDriverHelper::GetDriverFilePath(HANDLE hPrinter, WCHAR** path, LPCWSTR fileName) {
  *path = nullptr;
  // A file name is optional, but a given one must be bare so the result stays inside the driver
  // directory.
  if (fileName && !IsBareFileName(fileName)) return 0;
  DRIVER_INFO_3W* info = nullptr;
  if (!GetDriverInfo3(hPrinter, &info)) return 0;
  const WCHAR* driver = info->pDriverPath ? info->pDriverPath : u"";
  const WCHAR* slash = wcsrchr16(driver, u'\\');
  // The directory is pDriverPath up to its last backslash. With "C:\d\x.dll" and "a.ini",
  // dirLength is 4 and the result is "C:\d\a.ini". The allocation of dirLength+nameLength+2
  // characters leaves room for the separator and the zero terminator.
  int dirLength = slash ? static_cast<int>(slash - driver) : 0;
  int result = 0;
  // A driver path without a backslash, or one whose directory is at most one character long,
  // produces no path and returns 0.
  if (dirLength > 1) {
    int nameLength = fileName ? lstrlenW(fileName) : 0;
    *path = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(dirLength + nameLength + 2) * 2));
    if (*path) {
      std::memcpy(*path, driver, static_cast<size_t>(dirLength) * 2);
      if (fileName) {
        (*path)[dirLength] = u'\\';
        std::memcpy(*path + dirLength + 1, fileName, static_cast<size_t>(nameLength) * 2);
      }
      result = 1;
    }
  }
  LocalFree(info);
  return result;
}

int CDriverHelper::IsDependentFile(HANDLE hPrinter, LPCWSTR fileName) {
  if (!hPrinter || !fileName) return 0;
  DRIVER_INFO_3W* info = nullptr;
  if (!GetDriverInfo3(hPrinter, &info)) return 0;
  WCHAR wanted[MAX_PATH];
  lstrcpynW(wanted, fileName, MAX_PATH);
  CharUpperW(wanted);
  int found = 0;
  // pDependentFiles is a list of strings each ended by a zero, with an empty string closing the
  // list. Both names are upper-cased and truncated to MAX_PATH-1 characters, and a match is a
  // substring match, so the wanted name may also be found inside a longer file name.
  for (const WCHAR* f = info->pDependentFiles; f && *f && !found; f += lstrlenW(f) + 1) {
    WCHAR copy[MAX_PATH];
    lstrcpynW(copy, f, MAX_PATH);
    CharUpperW(copy);
    found = wcsstr16(copy, wanted) != nullptr;
  }
  LocalFree(info);
  return found;
}

void CDriverHelper::SetDriverEnvironment(LPCWSTR environment) {
  // Any earlier copy is freed first, so a null argument clears the cached environment.
  if (m_driverEnvironment) LocalFree(m_driverEnvironment);
  m_driverEnvironment = nullptr;
  if (!environment) return;
  int n = lstrlenW(environment);
  m_driverEnvironment = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(n + 1) * 2));
  if (m_driverEnvironment) std::memcpy(m_driverEnvironment, environment, static_cast<size_t>(n) * 2);
}

int CDriverHelper::GetDriverRegistryPath(HANDLE hPrinter, LPCWSTR name, WCHAR** path) {
  if (!name || !path) return 0;
  // The environment is cached on the object: it is read from the level-2 driver record only the
  // first time and only when a handle is available. The first read must fail with
  // ERROR_INSUFFICIENT_BUFFER to give a size.
  if (!m_driverEnvironment && hPrinter) {
    DWORD needed = 0;
    if (GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      return 0;
    }
    auto* info = static_cast<DRIVER_INFO_2W*>(LocalAlloc(LPTR, needed));
    if (info && GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)) {
      SetDriverEnvironment(info->pEnvironment);
    }
    LocalFree(info);
  }
  if (!m_driverEnvironment) return 0;
  *path = static_cast<WCHAR*>(LocalAlloc(LPTR, 256 * 2));
  if (!*path) return 0;
  const WCHAR* parts[] = {u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\", m_driverEnvironment,
                          u"\\Drivers\\version-3\\", name};
  int length = 0;
  for (const WCHAR* part : parts) length += lstrlenW(part);
  // The four parts must fit in 256 characters including the terminator. On overflow the buffer is
  // freed and *path is reset, so the caller never receives a truncated key.
  if (length >= 256) {
    LocalFree(*path);
    *path = nullptr;
    return 0;
  }
  for (const WCHAR* part : parts) StrCatBuffW(*path, part, 256);
  return 1;
}

int CDriverHelper::GetTempFilePath(WCHAR** path, LPCWSTR fileName) {
  *path = static_cast<WCHAR*>(LocalAlloc(LPTR, MAX_PATH * 2));
  if (!*path) return 0;
  // GetTempPathW returns the folder with its trailing separator, so the file name is appended
  // directly. The sum must stay below MAX_PATH to leave room for the terminator.
  DWORD n = GetTempPathW(MAX_PATH, *path);
  if (!n || n + lstrlenW(fileName) >= MAX_PATH) return 0;
  StrCatBuffW(*path, fileName, MAX_PATH);
  return 1;
}

// code must hold at least 3 WCHARs. "EN" is the default for any primary language not in the table.
void CDriverHelper::LanguageToHelpCode(LANGID language, WCHAR* code) {
  struct Row {
    WORD primary;
    const WCHAR* code;
  };
  static const Row rows[] = {{1, u"AR"},  {3, u"CA"},  {5, u"CS"},  {6, u"DA"},  {7, u"DE"},  {8, u"EL"},
                             {9, u"EN"},  {10, u"ES"}, {11, u"FI"}, {12, u"FR"}, {13, u"HE"}, {14, u"HU"},
                             {16, u"IT"}, {17, u"JA"}, {18, u"KO"}, {19, u"NL"}, {20, u"NO"}, {21, u"PL"},
                             {22, u"PT"}, {25, u"RU"}, {27, u"SK"}, {29, u"SV"}, {30, u"TH"}, {31, u"TR"}};
  WORD primary = PRIMARYLANGID(language);
  lstrcpynW(code, u"EN", 3);
  // For primary language 4 the choice depends on the sublanguage: 1 gives "HT" and anything else
  // gives "HC".
  if (primary == 4) {
    lstrcpynW(code, SUBLANGID(language) == 1 ? u"HT" : u"HC", 3);
    return;
  }
  for (const auto& r : rows) {
    if (r.primary == primary) lstrcpynW(code, r.code, 3);
  }
}

namespace {

template <class T>
int CapabilityList(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, WORD capability, size_t entry, DWORD* count,
                   T** out, bool minusOneIsNone) {
  *out = nullptr;
  // A first call without an output buffer gives the entry count. One extra zeroed entry is
  // allocated, so a list is never empty and string lists stay terminated.
  int n = DeviceCapabilitiesW(device, port, capability, nullptr, dm);
  // For the media-type capabilities, -1 on the first call means the list does not exist and
  // nothing is allocated. For the other capabilities, -1 is treated as zero entries.
  if (minusOneIsNone && n == -1) return 0;
  if (n < 0) n = 0;
  *count = static_cast<DWORD>(n);
  *out = static_cast<T*>(LocalAlloc(LPTR, (static_cast<size_t>(n) + 1) * entry));
  if (!*out) return 0;
  int again = DeviceCapabilitiesW(device, port, capability, reinterpret_cast<LPWSTR>(*out), dm);
  *count = static_cast<DWORD>(again < 0 ? 0 : std::min(again, n));
  return again == -1 ? 0 : 1;
}

}  // namespace

int CDriverHelper::GetPaperNames(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WCHAR** names) {
  return CapabilityList(device, port, dm, DC_PAPERNAMES, 64 * 2, count, names, false);
}
int CDriverHelper::GetPapers(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WORD** papers) {
  return CapabilityList(device, port, dm, DC_PAPERS, 2, count, papers, false);
}
int CDriverHelper::GetPaperSizes(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, POINT** sizes) {
  return CapabilityList(device, port, dm, DC_PAPERSIZE, sizeof(POINT), count, sizes, false);
}
int CDriverHelper::GetBinNames(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WCHAR** names) {
  int r = CapabilityList(device, port, dm, DC_BINNAMES, 24 * 2, count, names, false);
  // One leading blank of each name is removed.
  for (DWORD i = 0; r && i < *count; ++i) {
    // Bin names are fixed 24-character slots. Shifting 23 characters left and zeroing the last
    // keeps each slot terminated.
    WCHAR* name = *names + i * 24;
    if (name[0] == u' ') std::memmove(name, name + 1, 23 * 2), name[23] = 0;
  }
  return r;
}
int CDriverHelper::GetBins(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WORD** bins) {
  return CapabilityList(device, port, dm, DC_BINS, 2, count, bins, false);
}
int CDriverHelper::GetMediaTypeNames(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WCHAR** names) {
  return CapabilityList(device, port, dm, DC_MEDIATYPENAMES, 64 * 2, count, names, true);
}
int CDriverHelper::GetMediaTypes(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, DWORD** types) {
  return CapabilityList(device, port, dm, DC_MEDIATYPES, 4, count, types, true);
}

int CDriverHelper::ParseMemoryRange(int pdl, LPCSTR text, int* low, int* high) {
  if (!text) return 0;
  // For pdl 3 the text is a range: "16-64" gives 16 and 64, and a text without a dash gives the
  // same value for both. For any other pdl, a text starting with a letter is read from its third
  // character, so "M=8" gives 8 for both.
  if (pdl == 3) {
    *low = static_cast<int>(std::atof(text));
    const CHAR* dash = std::strchr(text, '-');
    *high = dash ? static_cast<int>(std::atof(dash + 1)) : *low;
  } else {
    bool letter = (text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z');
    *low = *high = static_cast<int>(std::atof(letter && text[1] ? text + 2 : text));
  }
  return 1;
}

int CDriverHelper::ParseMemoryOption(LPCSTR text) {
  if (!text) return 0;
  bool letter = (text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z');
  // A leading letter with nothing after it gives 0. Otherwise the value after the first dash wins,
  // so "16-64" gives 64, and a plain number is read as is.
  if (letter) return text[1] ? static_cast<int>(std::atof(text + 2)) : 0;
  const CHAR* dash = std::strchr(text, '-');
  return static_cast<int>(std::atof(dash ? dash + 1 : text));
}

int CDriverHelper::IsA4Region() {
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0);
  if (n <= 0) return 0;
  auto* text = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(n) * 2));
  if (!text) return 0;
  int code = 1;
  // If the country code cannot be read, it stays 1, which lands in the first range and so gives 0.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, n) > 0) code = _wtoi(text);
  LocalFree(text);
  // Country codes 0–2, 50–59 and 500–599 give 0; every other code gives 1.
  bool letter = (code >= 0 && code <= 2) || (code >= 50 && code <= 59) || (code >= 500 && code <= 599);
  return letter ? 0 : 1;
}

int CDriverHelper::IsJobStorageActive(const BYTE* pdm) {
  // pdm is read as unaligned DWORDs at fixed byte offsets, so the buffer must reach at least
  // offset 3032.
  auto at = [&](size_t off) {
    DWORD v;
    std::memcpy(&v, pdm + off, 4);
    return v;
  };
  // A zero at offset 1912 ends the test at once.
  if (at(1912) == 0) return 0;
  // The combined condition holds when the value at 3012 equals the value at 3024 or is zero, and
  // the value at 3016 does not exceed the value at 3028.
  bool storage = (at(3012) == at(3024) || at(3012) == 0) && at(3016) <= at(3028);
  DWORD constraint = at(2960);
  // For a constraint other than 1, the combined condition must hold together with either
  // constraint 2, or constraint 0 and a nonzero value at 3020. For example, constraint 0 with 3020
  // equal to 0 gives 0.
  if (constraint != 1) return storage && ((constraint == 0 && at(3020)) || constraint == 2) ? 1 : 0;
  if (!storage) return 0;
  int withDisk = 0, withoutDisk = 0;
  // Counts the nonzero DWORDs in two groups of four, one starting at 2964 and the other at 2988.
  for (size_t i = 0; i < 4; ++i) {
    withDisk += at(2964 + i * 4) != 0;
    withoutDisk += at(2988 + i * 4) != 0;
  }
  bool disk = at(3020) != 0;
  if ((disk && withDisk >= 2) || (!disk && withoutDisk >= 2)) return 1;
  // The value at 3020 picks the group. Two or more nonzero entries give 1; otherwise the group's
  // first entry decides, with zero giving 1 and nonzero giving 0.
  return at(disk ? 2964 : 2988) ? 0 : 1;
}

int CDriverHelper::GetPrintProcCaps(HANDLE hPrinter, BYTE* caps) {
  if (!hPrinter || !caps) return 0;
  DWORD type = 0, needed = 0;
  // Read straight into a buffer that holds the usual value; only a longer one is read again.
  BYTE local[64];
  DWORD status =
      GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), &type, local, sizeof(local), &needed);
  // Anything shorter than 16 bytes is rejected. Only the first 16 bytes are copied out, and caps
  // must hold 16.
  if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) || needed < 16) return 0;
  if (status == ERROR_SUCCESS) {
    std::memcpy(caps, local, 16);
    return 1;
  }
  auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!buffer) return 0;
  int ok = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), &type, buffer, needed, &needed) ==
           ERROR_SUCCESS;
  if (ok) std::memcpy(caps, buffer, 16);
  LocalFree(buffer);
  return ok;
}

int CDriverHelper::SupportsEmfFeature(HANDLE hPrinter) {
  BYTE caps[16];
  if (!GetPrintProcCaps(hPrinter, caps)) return 0;
  DWORD pageOrder;
  // Bit 0 of the third DWORD of the 16 capability bytes is returned.
  std::memcpy(&pageOrder, caps + 8, 4);
  return pageOrder & 1;
}

namespace {

// The help file name of a base name: its first 3 characters, the language code, the 3 characters
// from position 5, then the suffix; 0 when the base is not one of the driver's files.
int HelpPath(CDriverHelper& helper, HANDLE hPrinter, LPCWSTR suffix, WCHAR** path) {
  *path = nullptr;
  WCHAR base[30];
  ReadComponentFileName(hPrinter, u"Component_R_D", u"statres.DLL", base);
  // The base name must be one of the driver's dependent files and be at least 8 characters long.
  if (!helper.IsDependentFile(hPrinter, base) || lstrlenW(base) < 8) return 0;
  WCHAR code[3];
  CDriverHelper::LanguageToHelpCode(GetUserDefaultUILanguage(), code);
  WCHAR name[30] = {};
  lstrcpynW(name, base, 4);
  StrCatBuffW(name, code, std::size(name));
  WCHAR middle[4] = {};
  // For base "abcdefgh.dll" with code "EN", the name built is "abc" + "EN" + "fgh", followed by
  // the suffix.
  lstrcpynW(middle, base + 5, 4);
  StrCatBuffW(name, middle, std::size(name));
  // The suffix is added only when the whole name fits the 30-character buffer.
  if (lstrlenW(name) + lstrlenW(suffix) >= 30) return 0;
  StrCatBuffW(name, suffix, std::size(name));
  return CDriverHelper::GetTempFilePath(path, name);
}

}  // namespace

int CDriverHelper::GetHtmlHelpPath(HANDLE hPrinter, WCHAR** path) {
  if (!HelpPath(*this, hPrinter, u".CHM::/qxhelp.txt", path)) return 0;
  // The long form is written over the same buffer, which GetTempFilePath sized to MAX_PATH. Its
  // result is ignored, so the path is kept either way.
  GetLongPathNameW(*path, *path, MAX_PATH);
  return 1;
}

int CDriverHelper::GetHelpFilePath(HANDLE hPrinter, WCHAR** path) {
  if (!HelpPath(*this, hPrinter, u".HLP", path)) return 0;
  OutputDebugStringW(*path);
  return 1;
}

int CDriverHelper::ShowContextHelp(HWND window, DWORD controlId, DWORD contextId, LPCWSTR helpFile) {
  // The HTML Help context array pairs a control ID with a context ID and ends with a zero pair.
  DWORD ids[4] = {controlId, contextId, 0, 0};
  return HtmlHelpW(window, helpFile, HH_TP_HELP_WM_HELP, reinterpret_cast<DWORD_PTR>(ids)) != nullptr ? 1 : 0;
}

int CDriverHelper::FormatDate(const SYSTEMTIME* date, WCHAR** text) {
  *text = nullptr;
  // The first call returns the length n including the terminator. The output buffer gets n+2
  // characters so that two padded parts still fit.
  int n = GetDateFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE | DATE_SHORTDATE, date, nullptr, nullptr, 0);
  if (n <= 0) return 0;
  *text = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(n) * 2 + 4));
  if (!*text) return 0;
  WCHAR formatted[128] = {};
  // A formatted date longer than the 128-character local buffer is refused, and the output is
  // freed.
  if (n > 128 || GetDateFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE | DATE_SHORTDATE, date, nullptr,
                                formatted, 128) <= 0) {
    LocalFree(*text);
    *text = nullptr;
    return 0;
  }
  // Each part at least two digits, joined by "/" (room: n characters and the padding of two parts).
  int parts = 0;
  const WCHAR* p = formatted;
  // At most three parts are taken, split at '/', '-' or '.'. A one-character part gets a leading
  // '0', and the parts are rejoined with '/'.
  while (*p && parts < 3) {
    const WCHAR* start = p;
    while (*p && *p != u'/' && *p != u'-' && *p != u'.') ++p;
    int length = static_cast<int>(p - start);
    if (length < 2) StrCatBuffW(*text, u"0", n + 2);
    WCHAR part[16] = {};
    lstrcpynW(part, start, std::min(length + 1, 16));
    StrCatBuffW(*text, part, n + 2);
    if (++parts < 3) StrCatBuffW(*text, u"/", n + 2);
    if (*p) ++p;
  }
  return 1;
}

namespace {

// Each registry key is a fixed base path followed by the driver name.
std::u16string ToolKey(const WCHAR* base, const WCHAR* driver) { return std::u16string(base) + driver; }

}  // namespace

int CDriverHelper::SyncToolPaths(HANDLE hPrinter) {
  HANDLE h = nullptr;
  int opened = 0;
  int denied = IsPrinterWriteDenied(hPrinter, nullptr, nullptr, &h, &opened);
  int local = IsLocalPrinter(hPrinter);
  DRIVER_INFO_3W* info = nullptr;
  if (!GetDriverInfo3(hPrinter, &info)) return 0;
  std::u16string imagivo = ToolKey(u"SOFTWARE\\Corvane\\Imagivo\\", info->pName);
  std::u16string system = ToolKey(u"SOFTWARE\\Corvane\\QXPX Printing System Config\\", info->pName);
  LocalFree(info);
  int result = 0;
  // Writes go through h when IsPrinterWriteDenied handed one back, and through the caller's handle
  // otherwise. Only when opened is set is h closed at the end.
  HANDLE writer = h ? h : hPrinter;
  // On a local printer that may be written, the machine registry values are copied into the
  // printer data. Success depends only on DefaultIniFile; ToolboxPath is copied on a best-effort
  // basis.
  if (local && !denied) {
    WCHAR value[MAX_PATH] = {};
    // Keeping one WCHAR out of the read size leaves the zeroed last character in place as a
    // terminator.
    DWORD type = 0, size = sizeof(value) - 2;
    if (ReadRegistryValue(HKEY_LOCAL_MACHINE, imagivo.c_str(), u"DefaultIniFile", nullptr, &type,
                          reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS &&
        SetPrinterDataW(writer, const_cast<LPWSTR>(u"DefaultIniFile"), REG_SZ, reinterpret_cast<LPBYTE>(value),
                        static_cast<DWORD>((lstrlenW(value) + 1) * 2)) == ERROR_SUCCESS) {
      result = 1;
      size = sizeof(value) - 2;
      std::memset(value, 0, sizeof(value));
      if (ReadRegistryValue(HKEY_LOCAL_MACHINE, system.c_str(), u"ToolboxPath", nullptr, &type,
                            reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS) {
        SetPrinterDataW(writer, const_cast<LPWSTR>(u"ToolboxPath"), REG_SZ, reinterpret_cast<LPBYTE>(value),
                        static_cast<DWORD>((lstrlenW(value) + 1) * 2));
      }
    }
  } else if (!local) {
    // A connection: the print server's values go into this machine's registry, each text bounded
    // to 259 characters and terminated whatever the server stored.
    auto copy = [&](LPCWSTR name, const std::u16string& key) {
      DWORD type = 0, needed = 0;
      // A size probe with no buffer must report ERROR_MORE_DATA. Any other answer, including a
      // missing value, ends the copy.
      if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed) != ERROR_MORE_DATA) {
        return false;
      }
      WCHAR value[MAX_PATH] = {};
      std::vector<BYTE> data(needed);
      if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, data.data(), needed, &needed) != ERROR_SUCCESS) {
        return false;
      }
      // At most 259 characters are kept, and the byte count is rounded down to an even number, so
      // a partial WCHAR is never copied and the zeroed rest still ends the text.
      std::memcpy(value, data.data(), std::min<size_t>(needed, (MAX_PATH - 1) * sizeof(WCHAR)) & ~size_t(1));
      HKEY k = nullptr;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
          ERROR_SUCCESS) {
        return false;
      }
      bool stored = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                   static_cast<DWORD>((lstrlenW(value) + 1) * 2)) == ERROR_SUCCESS;
      RegCloseKey(k);
      return stored;
    };
    // The toolbox path is copied only after the ini file copy succeeds, and both must succeed for
    // 1.
    if (copy(u"DefaultIniFile", imagivo) && copy(u"ToolboxPath", system)) result = 1;
  }
  if (opened) ClosePrinter(h);
  return result;
}

int CDriverHelper::HasToolboxPath(HANDLE hPrinter) {
  DRIVER_INFO_3W* info = nullptr;
  if (!GetDriverInfo3(hPrinter, &info)) return 0;
  std::u16string key = ToolKey(u"SOFTWARE\\Corvane\\QXPX Printing System Config\\", info->pName);
  LocalFree(info);
  WCHAR value[MAX_PATH];
  DWORD type = 0, size = sizeof(value);
  // Only the success of the read matters; the value itself is not checked.
  return ReadRegistryValue(HKEY_LOCAL_MACHINE, key.c_str(), u"ToolboxPath", nullptr, &type,
                           reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS;
}
