// CTabData: the per-user store and the value helpers of the pages.
#include "CTabData.h"

#include "PrivateDevmode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The 25 language ids LoadStringAllLanguages tries in order. The count 25 is repeated in the loops
// below and must stay equal to this array's size.
const WORD kLanguages[25] = {0x0409, 0x0401, 0x0405, 0x0804, 0x0404, 0x0406, 0x1C07, 0x0C0A, 0x040C,
                             0x040D, 0x0410, 0x0411, 0x0412, 0x040E, 0x0413, 0x0414, 0x0415, 0x0416,
                             0x0419, 0x040B, 0x041D, 0x041E, 0x041F, 0x0408, 0x041B};

}  // namespace

// g_uiLanguage is the language string lookups use; it starts as the user's UI language.
CTabData::CTabData() {
  m_stringModule = nullptr;
  g_uiLanguage = GetUserDefaultUILanguage();
}

// Data1 is printed without padding, so 0xabcd gives "abcd". Data4 is taken in byte pairs, low byte
// first, so bytes 0x12, 0x34 give "3412". The result has four dashes and ends in two unseparated
// groups, within 50 units.
void CTabData::FormatStoreGuid(const GUID& g, WCHAR* text) {
  wnsprintfW(text, 50, u"%lx-%04x-%04x-%04x-", g.Data1, g.Data2, g.Data3, g.Data4[0] | (g.Data4[1] << 8));
  for (int i = 2; i < 8; i += 2) {
    WCHAR part[8];
    wnsprintfW(part, std::size(part), u"%04x", g.Data4[i] | (g.Data4[i + 1] << 8));
    StrCatBuffW(text, part, 50);
  }
}

// Creates and stores a store GUID only when the printer has none. It returns 1 only when a new one
// was written; an existing GUID, a refused open or a failed creation or write all give 0.
int CTabData::EnsureUserStoreGuid(LPCWSTR printerName) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &h, &defaults)) return 0;
  WCHAR guid[260];
  int result = 0;
  if (!ReadStoreGuid(h, guid)) {
    GUID g;
    if (SUCCEEDED(CoCreateGuid(&g))) {
      WCHAR text[50];
      FormatStoreGuid(g, text);
      // The byte size counts two units beyond the text, one more than the terminator: a 35-unit
      // text gives 74.
      WORD size = static_cast<WORD>((lstrlenW(text) + 2) * 2);
      result = SetPrinterDataExW(h, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_SZ, reinterpret_cast<LPBYTE>(text),
                                 size) == ERROR_SUCCESS;
    }
  }
  ClosePrinter(h);
  return result;
}

// With `forUser` FALSE the value goes into the printer's data, keyed when `subKey` is given.
// Otherwise it goes into the current user's key named after the store GUID, with `subKey` created
// below it. Returns 1 only on success.
int CTabData::WriteUserSetting(HANDLE hPrinter, BOOL forUser, LPCWSTR subKey, LPCWSTR name, const BYTE* data,
                               DWORD size, DWORD type) {
  if (!hPrinter) return 0;
  if (!forUser) {
    DWORD r = subKey ? SetPrinterDataExW(hPrinter, subKey, name, type, const_cast<LPBYTE>(data), size)
                     : SetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), type, const_cast<LPBYTE>(data), size);
    return r == ERROR_SUCCESS;
  }
  WCHAR guid[260];
  if (!ReadStoreGuid(hPrinter, guid)) return 0;
  WCHAR path[261];
  // 17 is the length of the fixed key prefix; the check keeps prefix plus GUID within the 261-unit
  // path.
  if (lstrlenW(guid) + 17 > 260) return 0;
  wnsprintfW(path, std::size(path), u"Software\\Corvane\\%s", guid);
  HKEY root = nullptr, key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  int result = 0;
  key = root;
  // When the subkey cannot be created, nothing is written and 0 is returned; the root key is still
  // closed.
  if (subKey && RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    key = nullptr;
  }
  if (key) result = RegSetValueExW(key, name, 0, type, data, size) == ERROR_SUCCESS;
  if (key && key != root) RegCloseKey(key);
  RegCloseKey(root);
  return result;
}

// Reads from the user's GUID key first and, only when that key cannot be opened, from the
// printer's plain value of `name`; `subKey` is ignored there. When the user key opens but lacks
// the value, the result is 0 with no fallback. Data comes from LocalAlloc and is the caller's to
// free.
int CTabData::ReadUserSetting(HANDLE hPrinter, LPCWSTR subKey, LPCWSTR name, BYTE** data, DWORD* size) {
  if (!hPrinter) return 0;
  WCHAR guid[260];
  if (!ReadStoreGuid(hPrinter, guid)) return 0;
  WCHAR path[261];
  // The length counts the prefix, the GUID and, with a subkey, its separator and name. Anything
  // over 260 units gives 0 before any path is built.
  int length = 17 + lstrlenW(guid) + (subKey ? 1 + lstrlenW(subKey) : 0);
  if (length > 260) return 0;
  wnsprintfW(path, std::size(path), u"%s%s%s", u"Software\\Corvane\\", guid, u"");
  if (subKey) {
    StrCatBuffW(path, u"\\", std::size(path));
    StrCatBuffW(path, subKey, std::size(path));
  }
  HKEY key = nullptr;
  int result = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    *data = nullptr;
    DWORD type = 0;
    *size = 0;
    // The first query only sizes the value. An empty value leaves *data null and returns 0.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, size) == ERROR_SUCCESS && *size) {
      *data = static_cast<BYTE*>(LocalAlloc(LPTR, *size));
      result = *data && RegQueryValueExW(key, name, nullptr, &type, *data, size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return result;
  }
  // No values for this user yet: the printer's own value of that name.
  DWORD type = 0, needed = 0;
  // A zero-size probe answers ERROR_MORE_DATA with the needed size. A missing or empty value gives
  // anything else, and so 0.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed) != ERROR_MORE_DATA || !needed) {
    return 0;
  }
  *data = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!*data) return 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, *data, needed, &needed) != ERROR_SUCCESS) return 0;
  *size = needed;
  return 1;
}

// Each round reopens `path`. If the key has a child, the first child's subtree is deleted and the
// round repeats; a key with no children is deleted itself. The loop ends when the open fails, so a
// completed deletion returns that open error (normally ERROR_FILE_NOT_FOUND), not ERROR_SUCCESS.
LONG CTabData::DeleteUserKeyTree(LPCWSTR path) {
  HKEY key = nullptr;
  LONG r;
  // Bounded: a key that cannot be deleted ends the walk instead of being tried for ever.
  for (int rounds = 0; rounds < 10000 && (r = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key)) ==
                                            ERROR_SUCCESS;
       ++rounds) {
    WCHAR child[260];
    DWORD cch = 260;
    if (RegEnumKeyExW(key, 0, child, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      RegCloseKey(key);
      WCHAR sub[600];
      // A child name is at most 259 units. Path, separator, child and terminator must fit the
      // 600-unit buffer, or the walk stops with ERROR_INVALID_PARAMETER.
      if (lstrlenW(path) + lstrlenW(child) + 2 >= 600) return ERROR_INVALID_PARAMETER;
      wnsprintfW(sub, std::size(sub), u"%s\\%s", path, child);
      if (RegOpenKeyExW(HKEY_CURRENT_USER, sub, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
      RegCloseKey(key);
      // The child's result is ignored. A child that survives is found again next round, and the
      // 10000-round bound ends that.
      DeleteUserKeyTree(sub);
      continue;
    }
    LONG d = RegDeleteKeyW(HKEY_CURRENT_USER, path);
    RegCloseKey(key);
    if (d != ERROR_SUCCESS) return d;
  }
  return r;
}

// Only '0' to '9' count; an empty string gives 1.
int CTabData::IsAllDigits(LPCWSTR text) {
  for (const WCHAR* c = text; *c; ++c) {
    if (*c < u'0' || *c > u'9') return 0;
  }
  return 1;
}

// Letters and digits as IsCharAlphaNumericW judges them; an empty string gives 1.
int CTabData::IsAllAlphanumeric(LPCWSTR text) {
  for (const WCHAR* c = text; *c; ++c) {
    if (!IsCharAlphaNumericW(*c)) return 0;
  }
  return 1;
}

// Booklet is always horizontal. Codes 2 and 4 turn the page. Worked: orientation 1, code 1, flip 0
// gives vertical; code 2 gives horizontal; flip 1 reverses both. A flip other than 0 or 1, or an
// orientation other than 1 or 2, gives horizontal.
int CTabData::GetDuplexDirection(int code, int orientation, int flip, int booklet) {
  if (booklet) return DMDUP_HORIZONTAL;
  bool turned = code == 2 || code == 4;
  if (flip == 0 && ((orientation == 1 && !turned) || (orientation == 2 && turned))) return DMDUP_VERTICAL;
  if (flip == 1 && ((orientation == 1 && turned) || (orientation == 2 && !turned))) return DMDUP_VERTICAL;
  return DMDUP_HORIZONTAL;
}

// Prints two decimals, formats them in the user UI language's number format without user
// overrides, then strips trailing zeros and a trailing '.' or ','. Worked: 8.5 gives "8.50", then
// "8.5"; 11 gives "11.00", then "11". Returns 0 only when allocation fails, with *text null; the
// caller frees with LocalFree.
int CTabData::FormatLocaleNumber(double value, WCHAR** text) {
  char plain[64];
  std::snprintf(plain, sizeof(plain), "%1.2f", value);
  WCHAR number[64];
  MultiByteToWideChar(CP_ACP, 0, plain, -1, number, 64);
  LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  int n = GetNumberFormatW(locale, LOCALE_NOUSEROVERRIDE, number, nullptr, nullptr, 0);
  int chars = std::max(n, lstrlenW(number) + 1);
  *text = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(chars * 2 + 3) * 2));
  if (!*text) return 0;
  if (n <= 0 || GetNumberFormatW(locale, LOCALE_NOUSEROVERRIDE, number, nullptr, *text, chars * 2 + 3) <= 0) {
    lstrcpynW(*text, number, chars * 2 + 3);
  }
  int length = lstrlenW(*text);
  while (length > 1 && (*text)[length - 1] == u'0') (*text)[--length] = 0;
  if (length > 0 && ((*text)[length - 1] == u'.' || (*text)[length - 1] == u',')) (*text)[--length] = 0;
  return 1;
}

// Fills 25 slots of 256 units with string `id` from `module`, one per kLanguages entry, by
// switching g_uiLanguage for each lookup. It returns 1 only when every language resolves. On
// allocation failure, *out is null. Otherwise the array stays for the caller to free, even when
// incomplete.
int CTabData::LoadStringAllLanguages(HMODULE module, DWORD id, WCHAR*** out) {
  *out = static_cast<WCHAR**>(LocalAlloc(LPTR, 25 * sizeof(WCHAR*)));
  if (!*out) return 0;
  for (int i = 0; i < 25; ++i) {
    (*out)[i] = static_cast<WCHAR*>(LocalAlloc(LPTR, 256 * 2));
    if (!(*out)[i]) {
      FreeStringArray(*out, 25);
      *out = nullptr;
      return 0;
    }
  }
  int all = 1;
  for (int i = 0; i < 25; ++i) {
    g_uiLanguage = kLanguages[i];
    // An empty string is found; only a missing or unloadable block makes the set incomplete.
    if (FindStringResource(module, id, (*out)[i], 256) < 0) all = 0;
  }
  // The global is restored to the user's default language, not to the value it held before the
  // call.
  g_uiLanguage = GetUserDefaultUILanguage();
  return all;
}

// Returns 1 when `text` equals, ignoring case, string 874 in any of the 25 languages. If any
// language's string is missing, the result is 0 even when `text` matches another.
int CTabData::IsNoneText(LPCWSTR text, HMODULE module) {
  WCHAR** all = nullptr;
  int result = 0;
  if (LoadStringAllLanguages(module, 874, &all)) {
    for (int i = 0; i < 25 && !result; ++i) result = _wcsicmp(text, all[i]) == 0;
  }
  FreeStringArray(all, all ? 25 : 0);
  return result;
}

// Full access is tried first and use access second. The result tells whether m_stringModule is set
// afterwards, which may reflect an earlier load.
int CTabData::LoadStatusResourceDll(LPCWSTR printerName) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &h, &defaults)) {
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &h, &use)) return 0;
  }
  LoadStatusResourceModule(h);
  ClosePrinter(h);
  return m_stringModule != nullptr;
}

// Builds a name of at most 8 units. It is "QX" plus the last three base-32 digits of two hashes,
// each over the computer name followed by five GUID texts. `out` needs 9 units, and a hash with
// fewer than three digits gives a shorter name.
int CTabData::MakeExportName(WCHAR* out) {
  WCHAR computer[17] = {};
  DWORD n = 17;
  if (!GetComputerNameW(computer, &n)) lstrcpynW(computer, u"TARVO", 17);
  WCHAR a[277], b[277];
  lstrcpynW(a, computer, 277);
  lstrcpynW(b, computer, 277);
  for (int i = 0; i < 5; ++i) {
    GUID g;
    WCHAR text[40];
    // A GUID text is 38 units plus the terminator. With a computer name of at most 16 units, all
    // five fit in the 277-unit buffer.
    if (SUCCEEDED(CoCreateGuid(&g)) && StringFromGUID2(g, text, 40) && lstrlenW(a) + 39 < 277) {
      StrCatBuffW(a, text, 277);
    }
    if (SUCCEEDED(CoCreateGuid(&g)) && StringFromGUID2(g, text, 40) && lstrlenW(b) + 39 < 277) {
      StrCatBuffW(b, text, 277);
    }
  }
  auto fold = [](const WCHAR* t, DWORD modulus) {
    DWORD h = 0;
    // Hashes from the last character to the first in base 256. Worked: "AB" gives 66, then 66 *
    // 256 + 65 = 16961, each step reduced by `modulus`.
    for (int i = lstrlenW(t) - 1; i >= 0; --i) h = static_cast<DWORD>((h * 256u + t[i]) % modulus);
    return h;
  };
  WCHAR na[34], nb[34];
  _ltow(static_cast<LONG>(fold(a, 65536043u)), na, 32);
  _ltow(static_cast<LONG>(fold(b, 66576049u)), nb, 32);
  auto last3 = [](const WCHAR* t) { return t + std::max(0, lstrlenW(t) - 3); };
  // The count 9 includes the terminator, leaving 2 + 3 + 3 units.
  wnsprintfW(out, 9, u"QX%s%s", last3(na), last3(nb));  // "QX" and two groups of up to three
  return 1;
}

// Creates or opens the key, sets the value and flushes it before closing. Only the set's result
// decides the return value.
int CTabData::WriteRegistryValue(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return 0;
  int ok = RegSetValueExW(key, name, 0, type, data, size) == ERROR_SUCCESS;
  RegFlushKey(key);
  RegCloseKey(key);
  return ok;
}

// Only the first entry with this paper id is used. Its sides are written out even when one is 0,
// but then the result is 0.
int CTabData::LookupPaperDimensions(WORD paperId, LONG* width, LONG* height, const SheetSettings* settings) {
  if (!settings || !settings->papers || !settings->paperSizes || !width || !height) return 0;
  for (DWORD i = 0; i < settings->paperCount; ++i) {
    if (settings->papers[i] != paperId) continue;
    *width = settings->paperSizes[2 * i];
    *height = settings->paperSizes[2 * i + 1];
    return *width != 0 && *height != 0;
  }
  return 0;
}

// Returns the paper diagonal's angle in whole degrees, truncated: atan2(h, w) for orientation 1,
// else atan2(w, h). Worked: 2100 × 2970 gives 54 in orientation 1 and 35 otherwise. It returns 52
// without sheet data or when the paper is absent; a paper with a zero side still gets an angle (0
// × h gives 90).
int CTabData::GetPaperDiagonalAngle(const SheetSettings* settings) {
  auto* params = static_cast<const OEMUIPSPARAM*>(m_sheetParams);
  if (!params || !params->pPublicDM || !params->pOEMDM) return 52;
  const auto* pdm = static_cast<const BYTE*>(params->pOEMDM);
  DWORD fit = 0, target = 0;
  short orientation = 0;
  std::memcpy(&fit, pdm + PrivateDevmode::kOffFitToOther, 4);
  std::memcpy(&target, pdm + PrivateDevmode::kOffFitPaper, 4);
  std::memcpy(&orientation, pdm + PrivateDevmode::kOffOrientation, 2);
  WORD paper = fit == 1 ? static_cast<WORD>(target) : static_cast<WORD>(params->pPublicDM->dmPaperSize);
  LONG w = 0, h = 0;
  if (!LookupPaperDimensions(paper, &w, &h, settings)) {
    // A paper of the list with one side 0 still has its sides; only an absent paper gives 52.
    bool present = false;
    for (DWORD i = 0; settings && settings->papers && settings->paperSizes && i < settings->paperCount; ++i) {
      if (settings->papers[i] == paper) {
        w = settings->paperSizes[2 * i], h = settings->paperSizes[2 * i + 1], present = true;
        break;
      }
    }
    if (!present) return 52;
  }
  float radians = orientation == 1 ? std::atan2(float(h), float(w)) : std::atan2(float(w), float(h));
  float degrees = radians * 180.0f / 3.14159265358979f;
  return static_cast<int>(degrees);
}

// The watermark is taken by value, so terminating its arrays leaves the caller's copy alone. Size
// is clamped to 0..999 and angle to 0..360 (400 gives 360). Angle kind 0 then replaces the angle
// with the paper diagonal.
void CTabData::FillPreviewState(PreviewState* state, const SheetSettings* settings, DevmodeWatermark watermark) {
  if (!state) return;
  watermark.szText[255] = 0;
  watermark.szFontName[255] = 0;
  lstrcpynW(state->szWatermarkText, watermark.szText, 256);
  lstrcpynW(state->szWatermarkFont, watermark.szFontName, 256);
  state->nWatermarkShade = watermark.nShade;
  state->nWatermarkColor = watermark.nColor;
  state->nWatermarkStyle = watermark.nStyle;
  state->nWatermarkSize = watermark.nSize;
  state->nWatermarkAngle = watermark.nAngle;
  state->nWatermarkAngleKind = watermark.nAngleKind;
  state->nWatermarkTextLength = lstrlenW(state->szWatermarkText);
  // The devmode may come from an application: the picture gets the Watermark Details ranges.
  state->nWatermarkSize = std::clamp(state->nWatermarkSize, 0, 999);
  state->nWatermarkAngle = std::clamp(state->nWatermarkAngle, 0, 360);
  if (watermark.nAngleKind == 0) state->nWatermarkAngle = GetPaperDiagonalAngle(settings);
}

// Copies the three strings from their offsets, then everything from nAngle on as one block right
// after the font. This requires DevmodeWatermark to begin with its three 256-unit strings and to
// keep the remaining fields in devmode order.
DevmodeWatermark CTabData::FillPreviewWatermark(PreviewState* state, const SheetSettings* settings, const BYTE* work) {
  using namespace PrivateDevmode;
  DevmodeWatermark watermark{};
  std::memcpy(watermark.szName, work + kOffWatermarkName, sizeof(watermark.szName));
  std::memcpy(watermark.szText, work + kOffWatermarkText, sizeof(watermark.szText));
  std::memcpy(watermark.szFontName, work + kOffWatermarkFont, sizeof(watermark.szFontName));
  std::memcpy(&watermark.nAngle, work + kOffWatermarkFont + 512, sizeof(DevmodeWatermark) - 3 * 512);
  watermark.szName[255] = watermark.szText[255] = watermark.szFontName[255] = 0;
  FillPreviewState(state, settings, watermark);
  return watermark;
}

// The document size uses m_devmode's paper. The destination size is set only when fit-to-paper is
// 1. State fields change only when their lookup succeeds. Without `work` the fit paper is looked
// up as id 0.
void CTabData::FillPreviewPapers(PreviewState* state, const SheetSettings* settings, const BYTE* work) {
  LONG w = 0, h = 0;
  if (m_devmode && LookupPaperDimensions(static_cast<WORD>(m_devmode->dmPaperSize), &w, &h, settings)) {
    state->nDocPaperWidth = w;
    state->nDocPaperHeight = h;
  }
  DWORD fitPaper = 0;
  if (work) std::memcpy(&fitPaper, work + PrivateDevmode::kOffFitPaper, sizeof(fitPaper));
  if (state->bFitToPaper == 1 && LookupPaperDimensions(static_cast<WORD>(fitPaper), &w, &h, settings)) {
    state->nDestPaperWidth = w;
    state->nDestPaperHeight = h;
  }
}

// Changes the process's current directory to `path` and straight back, returning 1 when the
// current directory was read and `path` could be entered. The result of changing back is not
// checked.
int CTabData::RunInDirectory(LPCWSTR path) {
  WCHAR current[260] = {};
  if (!path || !GetCurrentDirectoryW(260, current)) return 0;
  if (!SetCurrentDirectoryW(path)) return 0;
  SetCurrentDirectoryW(current);
  return 1;
}
