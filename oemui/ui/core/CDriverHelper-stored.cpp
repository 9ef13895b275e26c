// The byte stream of stored records, printer data helpers, the write-access test, the published
// network address and the printer's network address from its port.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CDriverHelper.h"
#include "CDriverIniFile.h"
#include "platform/Devices.h"

// ---------------------------------------------------------------------------------------------
// Byte stream (little-endian)

BYTE CDriverHelper::ReadByte(BYTE** pos) { return *(*pos)++; }

DWORD CDriverHelper::ReadDword(BYTE** pos) {
  DWORD v;
  std::memcpy(&v, *pos, 4);
  *pos += 4;
  return v;
}

// Reads text in the format WriteWideString produces: UTF-16 units, then three zero bytes. On
// success it copies the text, advances *pos past the text and all three trailing bytes, and
// returns 1. On any failure it returns 0 and leaves *pos unchanged, and clears out when the
// arguments were valid. Example: for "AB", 4 text bytes plus 3 trailing bytes are consumed, so
// *pos moves by 7 and capacity must be at least 3.
int CDriverHelper::ReadWideString(BYTE** pos, const BYTE* end, WCHAR* out, size_t capacity) {
  if (!pos || !*pos || !end || !out || capacity == 0 || *pos > end) return 0;
  // Counts whole 16-bit units only, so an odd trailing byte is never read as part of a character.
  size_t available = static_cast<size_t>(end - *pos) / 2;
  size_t length = 0;
  // The terminator must lie within the input left and within the output's room.
  while (true) {
    // A terminator at index capacity would not fit, so text of exactly capacity units is rejected
    // rather than cut.
    if (length >= available || length >= capacity) {
      out[0] = 0;
      return 0;
    }
    WCHAR c;
    std::memcpy(&c, *pos + length * 2, 2);
    if (c == 0) break;
    ++length;
  }
  // The third trailing zero byte after the two-byte terminator must also lie before end.
  if (*pos + length * 2 + 3 > end) {
    out[0] = 0;
    return 0;
  }
  std::memcpy(out, *pos, length * 2);
  out[length] = 0;
  *pos += length * 2 + 3;
  return 1;
}

void CDriverHelper::WriteByte(BYTE** pos, BYTE value) { *(*pos)++ = value; }

// Stores the low 16 bits in a 4-byte slot. For example, 0x12345 is written as bytes 45 23 00 00,
// and *pos advances by 4.
void CDriverHelper::WriteWord(BYTE** pos, DWORD value) {
  WORD low = static_cast<WORD>(value);
  std::memcpy(*pos, &low, 2);
  // The slot's two padding bytes are written too, so stored values never depend on old memory.
  (*pos)[2] = 0;
  (*pos)[3] = 0;
  *pos += 4;
}

// Copies the four bytes in native order. There is no bounds check, so the caller must know four
// bytes of room remain.
void CDriverHelper::WriteDword(BYTE** pos, DWORD value) {
  std::memcpy(*pos, &value, 4);
  *pos += 4;
}

// Writes at most 256 units of text, then three zero bytes, so one string takes up to 515 bytes. A
// matching ReadWideString call needs a capacity of at least 257.
void CDriverHelper::WriteWideString(BYTE** pos, LPCWSTR text) {
  size_t length = static_cast<size_t>(lstrlenW(text));
  if (length > 256) length = 256;
  std::memcpy(*pos, text, length * 2);
  *pos += length * 2;
  (*pos)[0] = 0;
  (*pos)[1] = 0;
  (*pos)[2] = 0;
  *pos += 3;
}

// ---------------------------------------------------------------------------------------------
// Printer data

DWORD CDriverHelper::ReadPrinterDataEx(HANDLE hPrinter, BOOL flag, POEMDMPARAM p, LPCWSTR key, LPCWSTR name,
                                       DWORD size, BYTE* data) {
  // Both the OEM parameter block and the flag are required. The result is a Win32 status, where
  // zero means success, not a boolean.
  if (!p || !flag) {
    SetLastError(ERROR_INVALID_DATA);
    return ERROR_INVALID_HANDLE;
  }
  DWORD type = 0, needed = 0;
  // The value type and the needed size are discarded, so a buffer that is too small only shows up
  // as the returned status.
  return GetPrinterDataExW(hPrinter, key, name, &type, data, size, &needed);
}

// Uses the two-call pattern: a size probe, then the read. The buffer is zero-filled with twice the
// needed bytes plus 2, so text stored without a terminator still ends in zeros. The caller frees
// *data with LocalFree; on failure *data stays null.
int CDriverHelper::GetPrinterDataAlloc(HANDLE hPrinter, LPCWSTR name, BYTE** data) {
  *data = nullptr;
  DWORD type = 0, needed = 0;
  DWORD status = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
  // A probe that already succeeds, as with an empty value, is accepted as well as ERROR_MORE_DATA.
  if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) return 0;
  *data = static_cast<BYTE*>(LocalAlloc(LPTR, static_cast<SIZE_T>(needed) * 2 + 2));
  if (!*data) return 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, *data, needed, &needed) != ERROR_SUCCESS) {
    LocalFree(*data);
    *data = nullptr;
    return 0;
  }
  return 1;
}

// Unlike GetPrinterDataAlloc, only ERROR_MORE_DATA from the probe continues, so an empty value
// returns 0. *text is zero-filled and freed by the caller with LocalFree.
int CDriverHelper::GetPrinterDataExAlloc(HANDLE hPrinter, LPCWSTR key, LPCWSTR name, WCHAR** text) {
  *text = nullptr;
  DWORD type = 0, needed = 0;
  if (GetPrinterDataExW(hPrinter, key, name, &type, nullptr, 0, &needed) != ERROR_MORE_DATA) return 0;
  *text = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(needed) * 2 + 2));
  if (!*text) return 0;
  if (GetPrinterDataExW(hPrinter, key, name, &type, reinterpret_cast<LPBYTE>(*text), needed, &needed) !=
      ERROR_SUCCESS) {
    LocalFree(*text);
    *text = nullptr;
    return 0;
  }
  return 1;
}

// Returns 0 when a test value can be written and 1 when it cannot. The given handle is tried
// first; after that, the named printer is reopened with full access and tried again. *out holds
// the handle that was last tried. When *opened becomes 1, the caller must close *out. The test
// value stays in the printer's data.
int CDriverHelper::IsPrinterWriteDenied(HANDLE hPrinter, LPCWSTR name, PDEVMODEW dm, HANDLE* out, int* opened) {
  *out = hPrinter;
  DWORD zero = 0;
  if (SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"QXDUMMY"), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), 4) ==
      ERROR_SUCCESS) {
    return 0;
  }
  PRINTER_DEFAULTSW defaults{nullptr, dm, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  // With no name, or when the open fails, the result is denied. *out is still the original handle,
  // and *opened keeps the caller's value.
  if (!name || !OpenPrinterW(const_cast<LPWSTR>(name), &h, &defaults)) return 1;
  *opened = 1;
  *out = h;
  return SetPrinterDataW(h, const_cast<LPWSTR>(u"QXDUMMY"), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), 4) ==
                 ERROR_SUCCESS
             ? 0
             : 1;
}

// When the printer is writable and local, stores the port's network address with ",0" appended as
// a printer value. When the port has no network address, the value is deleted instead. Returns 1
// only when the value was written. A handle opened for the write test is closed at the end.
int CDriverHelper::PublishEwsAddress(POEMCUIPPARAM param) {
  if (!param) return 0;
  HANDLE h = nullptr;
  int opened = 0;
  int result = 0;
  if (IsPrinterWriteDenied(param->hPrinter, param->pPrinterName, param->pPublicDM, &h, &opened) == 0 &&
      IsLocalPrinter(h)) {
    PRINTER_INFO_2W* info = nullptr;
    if (GetPrinterInfo2(h, nullptr, nullptr, &info)) {
      WCHAR address[256] = {};
      int found = GetPrinterNetworkAddress(info->pPortName, address);
      // The limit of 250 leaves room for ",0" and the terminator in 256 units. A status of 7 from
      // the 1394 path neither writes nor deletes, so any earlier stored value remains.
      if (found == 1 && lstrlenW(address) < 250) {
        StrCatBuffW(address, u",0", std::size(address));
        result = SetPrinterDataW(h, const_cast<LPWSTR>(u"QXEWSIPAddress"), REG_SZ, reinterpret_cast<LPBYTE>(address),
                                 static_cast<DWORD>((lstrlenW(address) + 1) * 2)) == ERROR_SUCCESS;
      } else if (found == 0) {
        DeletePrinterDataW(h, const_cast<LPWSTR>(u"QXEWSIPAddress"));
      }
      LocalFree(info);
    }
  }
  if (opened) ClosePrinter(h);
  return result;
}

// Reads the stored "address,flag" text. A flag of "0" returns 1. A flag of "1" returns 1 for a
// printer that is not local; for a local printer it also requires an NT platform of version 5.1 or
// later. A missing value, missing comma or other flag returns 0.
int CDriverHelper::CanOfferEwsAddress(HANDLE hPrinter) {
  WCHAR text[131] = {};
  DWORD type = 0, needed = 0;
  // 260 bytes is 130 units, which leaves text[130] free for the terminator set next.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"QXEWSIPAddress"), &type, reinterpret_cast<LPBYTE>(text), 260,
                      &needed) != ERROR_SUCCESS) {
    return 0;
  }
  text[130] = 0;
  const WCHAR* comma = wcschr16(text, u',');
  if (!comma) return 0;
  if (lstrcmpW(comma + 1, u"0") == 0) return 1;
  if (lstrcmpW(comma + 1, u"1") != 0) return 0;
  if (!IsLocalPrinter(hPrinter)) return 1;
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  if (!GetVersionExW(&v) || v.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  // For example, version 5.0 gives 0, while 5.1 and 6.0 give 1.
  return (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1) || v.dwMajorVersion > 5;
}

// ---------------------------------------------------------------------------------------------
// The printer's network address

int CDriverHelper::ReadRegistryValue(HKEY parent, LPCWSTR subKey, LPCWSTR name, LPDWORD reserved, LPDWORD type,
                                     LPBYTE data, LPDWORD size) {
  HKEY key = nullptr;
  // A failed open returns 5 instead of a query status. Callers only compare the result with
  // ERROR_SUCCESS, so any nonzero value counts as failure.
  if (RegOpenKeyExW(parent, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 5;
  LONG r = RegQueryValueExW(key, name, reserved, type, data, size);
  RegCloseKey(key);
  return static_cast<int>(r);
}

// Returns 1 with address filled in, or 0 for local, USB or unknown ports. For 1394 ports it
// returns QuerySbp2Address's result, which is 7 on failure. address must hold 256 units.
int CDriverHelper::GetPrinterNetworkAddress(LPCWSTR port, WCHAR* address) {
  if (!port || !address) return 0;
  static const WCHAR* const local[] = {u"FILE:", u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:"};
  for (const WCHAR* l : local) {
    if (lstrcmpW(port, l) == 0) return 0;
  }
  // Ports beginning with "USB", such as "USB001", have no network address.
  if (_wcsnicmp(port, u"USB", 3) == 0 && port[0] == u'U') return 0;
  // Any port that does not begin exactly with "1394_" is looked up among the print monitors'
  // ports.
  if (wcsncmp16(port, u"1394_", 5) != 0) return FindTcpMonitorPortAddress(port, address);
  WCHAR link[MAX_PATH] = {};
  Find1394DeviceLink(port, link);
  if (!link[0]) return 0;
  return QuerySbp2Address(link, address);
}

// Walks each print monitor's Ports subkey, up to 1000 of each, looking for a subkey whose name
// equals the port exactly. After the first matching port name, that monitor's port list is left.
// Monitors keep being searched only until an address is found.
int CDriverHelper::FindTcpMonitorPortAddress(LPCWSTR port, WCHAR* address) {
  const WCHAR* monitorsPath = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
  HKEY monitors = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, monitorsPath, 0, KEY_READ, &monitors) != ERROR_SUCCESS) return 0;
  int result = 0;
  for (DWORD m = 0; m < 1000 && !result; ++m) {
    WCHAR monitor[256];
    DWORD cch = 256;
    if (RegEnumKeyExW(monitors, m, monitor, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    WCHAR portsPath[600];
    wnsprintfW(portsPath, std::size(portsPath), u"%s\\Ports", monitor);
    HKEY ports = nullptr;
    // Monitors that have no Ports subkey are skipped.
    if (RegOpenKeyExW(monitors, portsPath, 0, KEY_READ, &ports) != ERROR_SUCCESS) continue;
    for (DWORD p = 0; p < 1000; ++p) {
      WCHAR name[256];
      cch = 256;
      if (RegEnumKeyExW(ports, p, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (lstrcmpW(name, port) != 0) continue;
      // The values are tried in this order, and the first non-empty one wins. A value that cannot
      // be read ends the search for this port, so later names are not tried; an empty value moves
      // on to the next name.
      for (const WCHAR* value : {u"IPAddress", u"HostName", u"QXNetworkPrinterID"}) {
        WCHAR text[260] = {};
        // 520 bytes is 260 units; text[259] is then forced to end the text.
        DWORD type = 0, size = 520;
        if (ReadRegistryValue(ports, name, value, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) !=
            ERROR_SUCCESS) {
          break;
        }
        text[259] = 0;
        if (text[0]) {
          // Copies at most 255 units plus the terminator into address.
          lstrcpynW(address, text, 256);
          result = 1;
          break;
        }
      }
      break;
    }
    RegCloseKey(ports);
  }
  RegCloseKey(monitors);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Driver data for the maker's tools and the user's byte values

int CDriverHelper::GetFileVersionString(LPCWSTR fileName, CHAR* out, int* hasVersion) {
  *hasVersion = 0;
  // Formats the fixed file version as "a.b.c.d" in ANSI. out must hold 24 characters: the widest
  // result, "65535.65535.65535.65535", has 23 characters plus the terminator. Returns 0 when the
  // file has no version resource.
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(fileName, &handle);
  if (!size) return 0;
  auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, size));
  if (!block) return 0;
  int result = 0;
  void* value = nullptr;
  UINT length = 0;
  // The length check ensures the whole fixed-info record is present before its fields are read.
  if (GetFileVersionInfoW(fileName, 0, size, block) && VerQueryValueW(block, u"\\", &value, &length) &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    *hasVersion = 1;
    wnsprintfA(out, 24, "%u.%u.%u.%u", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
              HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    result = 1;
  }
  LocalFree(block);
  return result;
}

// Creates a per-printer key under HKEY_LOCAL_MACHINE and writes DriverName first, whatever happens
// later. DriverVersion is taken from the version of the dependent driver file whose base name
// matches the status-resource file name. Returns 1 only when DriverVersion was written.
int CDriverHelper::PublishDriverVersion(POEMCUIPPARAM param) {
  if (!param || !param->pPrinterName) return 0;
  WCHAR key[300];
  // The limit of 250 keeps the formatted key within its 300 units.
  if (lstrlenW(param->pPrinterName) > 250) return 0;
  wnsprintfW(key, std::size(key), u"SOFTWARE\\Corvane\\QXPX Printing System Config\\%s", param->pPrinterName);
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  RegSetValueExW(h, u"DriverName", 0, REG_SZ, reinterpret_cast<const BYTE*>(param->pPrinterName),
                 static_cast<DWORD>((lstrlenW(param->pPrinterName) + 1) * 2));
  int result = 0;
  WCHAR status[30];
  ReadComponentFileName(param->hPrinter, u"Component_R_B", u"statres.DLL", status);
  DRIVER_INFO_3W* info = nullptr;
  if (GetDriverInfo3(param->hPrinter, &info)) {
    WCHAR chosen[MAX_PATH] = {};
    // The dependent files form a sequence of terminated strings ending with an empty one. Each
    // path is reduced to its base name, uppercased, and compared case-insensitively.
    for (const WCHAR* f = info->pDependentFiles; f && *f; f += lstrlenW(f) + 1) {
      const WCHAR* slash = wcsrchr16(f, u'\\');
      lstrcpynW(chosen, slash ? slash + 1 : f, MAX_PATH);
      CharUpperW(chosen);
      if (_wcsicmp(chosen, status) == 0) break;
    }
    WCHAR* path = nullptr;
    CHAR version[256] = {};
    int hasVersion = 0;
    if (chosen[0] && GetDriverFilePath(param->hPrinter, &path, chosen) && GetFileVersionString(path, version, &hasVersion)) {
      WCHAR wide[256];
      MultiByteToWideChar(CP_ACP, 0, version, -1, wide, 256);
      result = RegSetValueExW(h, u"DriverVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide),
                              static_cast<DWORD>((lstrlenW(wide) + 1) * 2)) == ERROR_SUCCESS;
    }
    LocalFree(path);
    LocalFree(info);
  }
  RegCloseKey(h);
  return result;
}

// Needs write access. A handle opened only for that test is closed at once, so the rest works on
// param->hPrinter. The QXDriverData options choose the actions. On ports containing "LPT" or
// "USB", an empty RAW job is started and ended. DriverData calls PublishDriverVersion, but its
// result is not returned.
int CDriverHelper::PublishDriverData(POEMCUIPPARAM param) {
  if (!param) return 0;
  HANDLE h = nullptr;
  int opened = 0;
  if (IsPrinterWriteDenied(param->hPrinter, param->pPrinterName, param->pPublicDM, &h, &opened)) {
    if (opened) ClosePrinter(h);
    return 0;
  }
  if (opened) ClosePrinter(h);
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  // When the option keywords cannot be read, the function returns 0 before any job is sent.
  if (GetFeatureOptionKeywords(param, u"QXDriverData", &keywords, &count, OEMCUIP_DOCPROP) != HR_OK) return 0;
  bool serial = false, driverData = false;
  for (DWORD i = 0; i < count; ++i) {
    serial = serial || _wcsicmp(keywords[i], u"SerialNumber") == 0;
    driverData = driverData || _wcsicmp(keywords[i], u"DriverData") == 0;
  }
  FreeStringArray(keywords, count);
  PRINTER_INFO_2W* info = nullptr;
  if (!GetPrinterInfo2(param->hPrinter, nullptr, nullptr, &info)) return 0;
  int result = 1;
  // This is a substring match, so "LPT1:" and "USB001" both qualify. Other ports skip the job, and
  // result stays 1.
  if (info->pPortName && (wcsstr16(info->pPortName, u"LPT") || wcsstr16(info->pPortName, u"USB"))) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"SerialNumberJob"), const_cast<LPWSTR>(u""), const_cast<LPWSTR>(u"RAW")};
    if (StartDocPrinterW(param->hPrinter, 1, reinterpret_cast<LPBYTE>(&doc)) && EndDocPrinter(param->hPrinter)) {
      if (serial) {
        const WCHAR unavailable[] = u"<unavailable>";
        // sizeof includes the terminator: 14 units, which is 28 bytes.
        SetPrinterDataW(param->hPrinter, const_cast<LPWSTR>(u"SerialNumber"), REG_SZ,
                        reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(unavailable)), sizeof(unavailable));
      }
    } else {
      result = 0;
    }
  }
  LocalFree(info);
  if (result && driverData) PublishDriverVersion(param);
  return result;
}

// Writes a binary value under the per-user base key. subKey is appended with no separator, and
// only when the combined length is at most 260; otherwise the value is written to the base key
// itself. Returns 1 on success.
int CDriverHelper::WriteMakerSetting(LPCWSTR subKey, LPCWSTR name, const BYTE* data, DWORD size) {
  WCHAR key[300] = u"Software\\Corvane\\";
  if (subKey && lstrlenW(key) + lstrlenW(subKey) <= 260) StrCatBuffW(key, subKey, std::size(key));
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  int ok = RegSetValueExW(h, name, 0, REG_BINARY, data, size) == ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

// The key is built from the store GUID plus an optional subKey. When the key is new or the value
// is missing, it is seeded with the single byte 1, so a first call returns data {1} with size 1.
// On success the caller frees *data with LocalFree.
int CDriverHelper::ReadUserByteSetting(HANDLE hPrinter, LPCWSTR subKey, LPCWSTR name, BYTE** data, DWORD* size) {
  *data = nullptr;
  WCHAR guid[260];
  if (!ReadStoreGuid(hPrinter, guid)) return 0;
  WCHAR key[600];
  // A bound of 500, plus the prefix and separator, keeps the key within its 600 units.
  if (lstrlenW(guid) + (subKey ? lstrlenW(subKey) : 0) > 500) return 0;
  wnsprintfW(key, std::size(key), u"Software\\Corvane\\%s", guid);
  if (subKey) {
    StrCatBuffW(key, u"\\", std::size(key));
    StrCatBuffW(key, subKey, std::size(key));
  }
  HKEY h = nullptr;
  DWORD disposition = 0, type = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disposition) !=
      ERROR_SUCCESS) {
    return 0;
  }
  DWORD valueSize = 0;
  if (disposition == REG_CREATED_NEW_KEY || RegQueryValueExW(h, name, nullptr, &type, nullptr, &valueSize) != ERROR_SUCCESS) {
    BYTE one = 1;
    RegSetValueExW(h, name, 0, REG_BINARY, &one, 1);
  }
  int result = 0;
  valueSize = 0;
  if (RegQueryValueExW(h, name, nullptr, &type, nullptr, &valueSize) == ERROR_SUCCESS && valueSize) {
    *data = static_cast<BYTE*>(LocalAlloc(LPTR, valueSize));
    if (*data && RegQueryValueExW(h, name, nullptr, &type, *data, &valueSize) == ERROR_SUCCESS) {
      *size = valueSize;
      result = 1;
    }
  }
  RegCloseKey(h);
  return result;
}

// Reads the port number from the name, for example "1394_12" gives 12. It then looks for a device
// entry of the fixed class whose "#\Device Parameters" has Base Name "1394_" and a matching Port
// Number, and whose SymbolicLink contains "SBP2". link must hold MAX_PATH units; it is cleared
// unless such an entry is found. Returns 1 when found.
int CDriverHelper::Find1394DeviceLink(LPCWSTR port, WCHAR* link) {
  link[0] = 0;
  const WCHAR* digits = port + 5;
  if (*digits < u'0' || *digits > u'9') return 0;
  // _wtoi stops at the first non-digit, so "1394_3x" gives 3.
  DWORD number = static_cast<DWORD>(_wtoi(digits));
  const WCHAR* classPath =
      u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  HKEY devices = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classPath, 0, KEY_READ, &devices) != ERROR_SUCCESS) return 0;
  for (DWORD i = 0; i < 1000; ++i) {
    WCHAR name[256];
    DWORD cch = 256;
    if (RegEnumKeyExW(devices, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    WCHAR params[300];
    wnsprintfW(params, std::size(params), u"%s\\#\\Device Parameters", name);
    WCHAR base[64] = {};
    DWORD type = 0, size = sizeof(base) - 2;
    DWORD portNumber = 0, portType = 0, portSize = 4;
    if (ReadRegistryValue(devices, params, u"Base Name", nullptr, &type, reinterpret_cast<LPBYTE>(base), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ || lstrcmpW(base, u"1394_") != 0) {
      continue;
    }
    if (ReadRegistryValue(devices, params, u"Port Number", nullptr, &portType, reinterpret_cast<LPBYTE>(&portNumber),
                          &portSize) != ERROR_SUCCESS ||
        portType != REG_DWORD || portNumber != number) {
      continue;
    }
    WCHAR hash[300];
    wnsprintfW(hash, std::size(hash), u"%s\\#", name);
    // The size is one unit short of the buffer, so the terminator set at link[MAX_PATH - 1] never
    // overwrites read data.
    DWORD linkSize = (MAX_PATH - 1) * 2;
    if (ReadRegistryValue(devices, hash, u"SymbolicLink", nullptr, &type, reinterpret_cast<LPBYTE>(link), &linkSize) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      link[MAX_PATH - 1] = 0;
      if (wcsstr16(link, u"SBP2")) break;
    }
    // An entry whose link is unreadable or not SBP2 is cleared, so only a match survives the loop.
    link[0] = 0;
  }
  RegCloseKey(devices);
  return link[0] != 0;
}

// Returns 1 with an open handle, or 7 with INVALID_HANDLE_VALUE stored in *handle.
int CDriverHelper::OpenDevice(LPCWSTR devicePath, HANDLE* handle) {
  *handle = CreateFileW(devicePath, 0x80000000u | 0x40000000u, FILE_SHARE_READ | 0x00000002u, nullptr, 3,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  return *handle == INVALID_HANDLE_VALUE ? 7 : 1;
}

// Resetting the handle makes a repeated call, or a call on a handle that never opened, do nothing.
void CDriverHelper::CloseDevice(HANDLE* handle) {
  if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
}


int CDriverHelper::QuerySbp2Address(LPCWSTR devicePath, WCHAR* address) {
  HANDLE device = INVALID_HANDLE_VALUE;
  if (OpenDevice(devicePath, &device) != 1) return 7;
  // One block for the request and the answer: the record, 4 bytes of padding, the sense bytes.
  constexpr size_t kSenseOffset = sizeof(SCSI_PASS_THROUGH_DIRECT) + 4;
  // The request is copied to the start of this block, and the same block serves as input and
  // output. The 24 sense bytes land at kSenseOffset, inside the 32 bytes reserved there.
  BYTE block[kSenseOffset + 32] = {};
  // The reply buffer is zero-filled by LPTR, so any bytes the device does not write read as zero.
  auto* data = static_cast<BYTE*>(LocalAlloc(LPTR, 512));
  int result = 7;
  if (data) {
    SCSI_PASS_THROUGH_DIRECT request{};
    request.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    request.PathId = 0;
    request.TargetId = 1;
    request.Lun = 0;
    request.CdbLength = 6;
    request.SenseInfoLength = 24;
    request.DataIn = SCSI_IOCTL_DATA_IN;
    request.DataTransferLength = 512;
    request.TimeOutValue = 2;
    request.DataBuffer = data;
    request.SenseInfoOffset = kSenseOffset;
    const BYTE inquiry[6] = {0x12, 0, 0, 0, 0x20, 0};  // INQUIRY, allocation length 32
    std::memcpy(request.Cdb, inquiry, sizeof(inquiry));
    std::memcpy(block, &request, sizeof(request));
    DWORD returned = 0;
    if (DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, block, sizeof(block), block, sizeof(block), &returned,
                        nullptr) &&
        (data[36] | data[37] | data[38] | data[39]) != 0) {
      wnsprintfW(address, 256, u"%u.%u.%u.%u", unsigned(data[36]), unsigned(data[37]), unsigned(data[38]),
                unsigned(data[39]));
      result = 1;
    }
    LocalFree(data);
  }
  CloseDevice(&device);
  return result;
}

namespace {

// The product help command line: read from at most this many bytes of the value, and at most
// this many characters with its terminator once the topic is appended.
constexpr size_t kProductHelpBytes = 520;
// Also the size of the copied display name and of the command buffer.
constexpr size_t kProductHelpChars = 260;

// The product help topics and their option keywords.
LPCWSTR HelpTopicKeyword(int topic) {
  // Only topics 9 and 7 have keywords. Any other topic returns null, which makes
  // OpenProductHelpKey return null.
  if (topic == 9) return u"DocUIHelp";
  if (topic == 7) return u"PaperQualityHelp";
  return nullptr;
}

}  // namespace

// Builds the registry path from the display name of the first option whose keyword is RegPath.
// path must hold 256 units. Returns 1 when the path fits, otherwise 0.
int CDriverHelper::GetProductHelpRegPath(POEMCUIPPARAM param, WCHAR* path) {
  if (!param || !path || !param->pPrinterName) return 0;
  WCHAR** keywords = nullptr;
  WCHAR** names = nullptr;
  DWORD nk = 0, nn = 0;
  int result = 0;
  if (GetFeatureOptionKeywords(param, u"QXDisplayPrintingHelp", &keywords, &nk, 1) == HR_OK &&
      GetFeatureOptionNames(param, u"QXDisplayPrintingHelp", &names, &nn) == HR_OK) {
    for (DWORD i = 0; i < nk && i < nn; ++i) {
      // Keywords and display names are paired by index, so only the shorter of the two counts is
      // walked.
      if (!keywords[i] || _wcsicmp(keywords[i], u"RegPath") != 0 || !names[i]) continue;
      // "SOFTWARE\Corvane\", each part of the display name's path with a backslash, the printer.
      std::u16string built = u"SOFTWARE\\Corvane\\";
      std::u16string_view rest(names[i]);
      // For example, the name "Tools\\Help\" splits into "Tools" and "Help". Empty parts from
      // doubled or trailing backslashes are dropped, so the result is the base path plus
      // "Tools\Help\" and the printer name.
      while (!rest.empty()) {
        size_t cut = rest.find(u'\\');
        std::u16string_view part = rest.substr(0, cut);
        if (!part.empty()) {
          built.append(part);
          built.push_back(u'\\');
        }
        rest = cut == std::u16string_view::npos ? std::u16string_view() : rest.substr(cut + 1);
      }
      built.append(param->pPrinterName);
      // Below 256 so that the text and its terminator fit in path. When the text is too long, the
      // function returns 0 without trying later options.
      if (built.size() < 256) {
        std::memcpy(path, built.c_str(), (built.size() + 1) * sizeof(WCHAR));
        result = 1;
      }
      break;
    }
  }
  FreeStringArray(keywords, nk);
  FreeStringArray(names, nn);
  return result;
}

// A topic counts as offered when its keyword is among the QXDisplayPrintingHelp options. When name
// is given, the option's display name is copied into it, up to 259 units plus the terminator;
// display names are fetched only in that case. Returns an open key, which the caller closes, or
// null.
HKEY CDriverHelper::OpenProductHelpKey(POEMCUIPPARAM param, int topic, WCHAR* name) {
  LPCWSTR wanted = HelpTopicKeyword(topic);
  if (!wanted || !param) return nullptr;
  WCHAR** keywords = nullptr;
  WCHAR** names = nullptr;
  DWORD nk = 0, nn = 0;
  bool offered = false;
  if (GetFeatureOptionKeywords(param, u"QXDisplayPrintingHelp", &keywords, &nk, 1) == HR_OK &&
      (!name || GetFeatureOptionNames(param, u"QXDisplayPrintingHelp", &names, &nn) == HR_OK)) {
    // The first matching keyword ends the loop.
    for (DWORD i = 0; i < nk && !offered; ++i) {
      if (!keywords[i] || _wcsicmp(keywords[i], wanted) != 0) continue;
      offered = true;
      if (name && i < nn && names[i]) lstrcpynW(name, names[i], kProductHelpChars);
    }
  }
  FreeStringArray(keywords, nk);
  FreeStringArray(names, nn);
  WCHAR path[256];
  // An offered topic still needs a usable RegPath option to produce a key.
  if (!offered || !GetProductHelpRegPath(param, path)) return nullptr;
  HKEY key = nullptr;
  // Read access is all a value needs: asking for full access would hide the program from every
  // user who may not change the machine's settings.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// Only checks that the ProductHelp value exists; its type and contents are not read.
int CDriverHelper::IsProductHelpAvailable(POEMCUIPPARAM param, int topic) {
  HKEY key = OpenProductHelpKey(param, topic, nullptr);
  if (!key) return 0;
  int available = RegQueryValueExW(key, u"ProductHelp", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return available;
}

// Returns 1 once the process has started. Both handles are closed immediately and nothing waits
// for the process.
int CDriverHelper::LaunchProductHelp(POEMCUIPPARAM param, int topic) {
  // The topic's option completes the command with its display name.
  WCHAR suffix[kProductHelpChars] = {};
  HKEY key = OpenProductHelpKey(param, topic, suffix);
  if (!key) return 0;
  // The command line: the registered value (at most 520 bytes of it, whether or not it ends
  // there), then the topic's display name, all within 260 characters with the terminator.
  WCHAR command[kProductHelpChars] = {};
  DWORD type = 0, size = 0;
  bool read = false;
  // Only string types holding at least one unit are used. A REG_EXPAND_SZ value is used without
  // expanding it.
  if (RegQueryValueExW(key, u"ProductHelp", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(WCHAR)) {
    // A longer value is read whole and cut, so nothing depends on a partly filled buffer.
    std::vector<BYTE> value(size + sizeof(WCHAR), 0);
    // If the value grew between the two queries, this query fails and the launch returns 0.
    if (RegQueryValueExW(key, u"ProductHelp", nullptr, &type, value.data(), &size) == ERROR_SUCCESS) {
      // For example, a 600-byte value gives min(600, 520) / 2 = 260 units, then min(260, 259) =
      // 259 units at most.
      size_t units = std::min<size_t>(std::min<size_t>(size, kProductHelpBytes) / sizeof(WCHAR), kProductHelpChars - 1);
      size_t length = 0;
      // Copying stops at the first zero unit, so an embedded terminator ends the command.
      while (length < units) {
        WCHAR c;
        std::memcpy(&c, value.data() + length * sizeof(WCHAR), sizeof(WCHAR));
        if (c == 0) break;
        command[length++] = c;
      }
      command[length] = 0;
      read = length > 0;
    }
  }
  RegCloseKey(key);
  if (!read) return 0;
  // For example, "helper.exe /topic " is 18 units; with suffix "Paper", lstrcpynW gets room for
  // 242 units and the command becomes "helper.exe /topic Paper". A full command is cut at 259
  // units.
  size_t used = static_cast<size_t>(lstrlenW(command));
  lstrcpynW(command + used, suffix, static_cast<int>(kProductHelpChars - used));
  // An administrator registered this command for the printer: it runs as written.
  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof(startup));
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // command is a writable local array, as CreateProcessW with no application name requires. Its
  // first token names the program.
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}

// Reads QXRestrictedUserGuid under QXPresetRoot into guid, which must hold 260 units. Returns 0
// when the read fails, the text is empty, or it contains a slash.
int CDriverHelper::ReadStoreGuid(HANDLE hPrinter, WCHAR* guid) {
  BYTE buffer[520] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataExW(hPrinter, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, buffer, sizeof(buffer), &needed) !=
      ERROR_SUCCESS) {
    return 0;
  }
  // The stored text is bounded before it is used, whatever its size or terminator.
  std::memcpy(guid, buffer, 259 * 2);
  guid[259] = 0;
  for (const WCHAR* c = guid; *c; ++c) {
    if (*c == u'\\' || *c == u'/') return 0;  // a GUID text names one key, never a path
  }
  return guid[0] != 0;
}
