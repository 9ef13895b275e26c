// CAboutPage: the About tab's dialog procedure, the driver title and file list, and the
// configuration-status list read from the printer's data.
#include "CAboutPage.h"

#include <cstring>

#include "CDriverIniFile.h"
#include "CProcScope.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

namespace {

TabPageContext* AboutBlockOf(HWND dialog) {
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!context || !context->tab || !context->tab->m_sheetParams) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return context;
}

CAboutPage* AboutPageOf(TabPageContext* context) { return static_cast<CAboutPage*>(context->tab); }

HANDLE AboutPrinterOf(const CTabData* tab) {
  auto* sheet = static_cast<POEMUIPSPARAM>(tab->m_sheetParams);
  return sheet ? sheet->hPrinter : nullptr;
}

// The name part of a path: after its last backslash, or the whole text.
LPCWSTR AboutFileName(LPCWSTR path) {
  // Walks the whole string and remembers the position after the last backslash, so "C:\dir\A.DLL"
  // gives "A.DLL", a name without a backslash comes back whole, and forward slashes are not
  // treated as separators.
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p) {
    if (*p == u'\\') name = p + 1;
  }
  return name;
}

// A printer-data value of at most `limit` bytes into a zeroed buffer; false when there is none.
bool AboutReadData(HANDLE printer, LPCWSTR name, BYTE* data, DWORD limit) {
  // The type and the needed size are read and dropped. A value longer than `limit` fails the call,
  // so it reads as absent rather than truncated. The caller's zeroed buffer keeps shorter text
  // terminated.
  DWORD type = 0, needed = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data, limit, &needed) == ERROR_SUCCESS;
}

void AboutOnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Sixteen DWORDs hold the seven {control, help id} pairs and the closing {0, 0} pair that
  // BuildHelpIds copies in.
  DWORD table[16] = {};
  CAboutPage::BuildHelpIds(table);
  // Without sheet settings the help is shown with an empty help path.
  CTabData::ShowPageHelp(dialog, msg, wParam, lParam, context->settings ? context->settings->helpPath : u"", table);
}

BOOL AboutOnInitDialog(HWND dialog, TabPageContext* context) {
  CAboutPage* page = AboutPageOf(context);
  auto* sheet = static_cast<POEMUIPSPARAM>(page->m_sheetParams);
  // 1. The bitmap module: the UI text module when the process has it loaded.
  WCHAR name[30];
  // Reads the text module's file name into a 30-character buffer. The bitmap is drawn from that
  // module only if it is already loaded in the process; otherwise the plugin's UI module is used.
  ReadComponentFileName(sheet->hPrinter, u"Component_R_A", u"uitexts.DLL", name);
  page->m_bitmapModule = GetModuleHandleW(name);
  if (!page->m_bitmapModule && context->plugin) page->m_bitmapModule = context->plugin->UiModule();
  // 2. The page's heap cell.
  page->m_heapCell = sheet->hOEMHeap ? HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4) : nullptr;
  if (!page->m_heapCell) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  page->m_pageWindow = dialog;
  // 3. and 4.
  page->GetControlHandles(dialog);
  page->SetControlTexts();
  // The driver info is fetched by printer handle. The title and file list are filled only when the
  // call succeeds and returns a block. LocalFree then runs on whatever pointer the call left,
  // which is nullptr if nothing was set.
  DRIVER_INFO_3W* info = nullptr;
  if (page->GetDriverInfo3ByName(sheet->hPrinter, nullptr, nullptr, &info) && info) {
    page->ShowDriverTitle(dialog, *info);
    page->FillDriverFileList(dialog, *info, context);
  }
  LocalFree(info);
  // 5.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  return TRUE;
}

}  // namespace

// The default user's store (the store every user of the printer starts from) is read by this page
// alone.
int CTabData::ReadDefaultUserSetting(HANDLE hPrinter, LPCWSTR subKey, LPCWSTR name, BYTE** data, DWORD* size) {
  // Null arguments return 0 before the outputs are touched. Past this point the outputs are
  // cleared, so every failure leaves *data null and *size 0.
  if (!hPrinter || !name || !data || !size) return 0;
  *data = nullptr;
  *size = 0;
  // Without a store name there is nothing to read.
  DWORD type = 0, needed = 0;
  // A size-only probe with no buffer: a present value answers ERROR_MORE_DATA, or success when it
  // is empty. Any other answer means there is no store name, and nothing is read, not even the
  // printer-data fallback.
  DWORD probe = GetPrinterDataExW(hPrinter, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, nullptr, 0, &needed);
  if (probe != ERROR_SUCCESS && probe != ERROR_MORE_DATA) return 0;
  // The stored name is bounded and must name one key: a value that would climb out of the store
  // reads nothing there.
  WCHAR guid[260];
  HKEY key = nullptr;
  if (ReadStoreGuid(hPrinter, guid)) {
    WCHAR path[261];
    // Seventeen is the length of the fixed key prefix. For a 38-character name and a 10-character
    // subKey the length is 17 + 38 + 1 + 10 = 66, well under the 260 that `path` (261) allows with
    // its terminator.
    int length = 17 + lstrlenW(guid) + (subKey ? 1 + lstrlenW(subKey) : 0);
    if (length <= 260) {
      wnsprintfW(path, std::size(path), u"%s%s%s", u"Software\\Corvane\\", guid, u"");
      if (subKey) {
        StrCatBuffW(path, u"\\", std::size(path));
        StrCatBuffW(path, subKey, std::size(path));
      }
      HKEY users = nullptr;
      if (RegOpenKeyExW(HKEY_USERS, u".DEFAULT", 0, KEY_READ, &users) == ERROR_SUCCESS) {
        if (RegOpenKeyExW(users, path, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
        RegCloseKey(users);
      }
    }
  }
  if (key) {
    int result = 0;
    DWORD valueType = 0;
    // Two calls: the first learns the size, the second reads into a zeroed buffer of that size. An
    // empty value counts as not found.
    if (RegQueryValueExW(key, name, nullptr, &valueType, nullptr, size) == ERROR_SUCCESS && *size) {
      *data = static_cast<BYTE*>(LocalAlloc(LPTR, *size));
      result = *data && RegQueryValueExW(key, name, nullptr, &valueType, *data, size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    // On any failure inside the key, the buffer is freed and the outputs are reset. An existing
    // key with no such value returns 0 and does not fall through to the printer's data.
    if (!result) {
      LocalFree(*data);
      *data = nullptr;
      *size = 0;
    }
    return result;
  }
  // The store has no such key: the printer's own value of that name.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed) != ERROR_MORE_DATA || !needed) {
    return 0;
  }
  *data = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!*data) return 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, *data, needed, &needed) != ERROR_SUCCESS) {
    LocalFree(*data);
    *data = nullptr;
    return 0;
  }
  *size = needed;
  return 1;
}

CAboutPage::CAboutPage() = default;

void CAboutPage::GetControlHandles(HWND dialog) {
  m_dialog = dialog;
  m_notice1 = GetDlgItem(dialog, IDC_STA_NOTICE1);
  m_notice2 = GetDlgItem(dialog, IDC_STA_NOTICE2);
  m_fileList = GetDlgItem(dialog, IDC_LB_FILELIST);
  m_statusList = GetDlgItem(dialog, IDC_LB_NOTIFICATION);
  m_fileLabel = GetDlgItem(dialog, IDC_STA_FILELIST);
  m_statusLabel = GetDlgItem(dialog, IDC_STA_NOTIFICATION);
}

void CAboutPage::SetControlTexts() {
  // Each label is set only when its control exists in the template.
  if (m_notice1) SetWindowTextById(883, m_notice1, u"Printer software for the QX printers");
  if (m_notice2) SetWindowTextById(884, m_notice2, u"All rights reserved.");
  if (m_fileLabel) SetWindowTextById(3433, m_fileLabel, u"D&river Files:");
  if (m_statusLabel) SetWindowTextById(3432, m_statusLabel, u"Con&figuration Status:");
}

void CAboutPage::SplitFilePath(LPCWSTR path, WCHAR* outPath, WCHAR* outName) {
  // The path is truncated to 255 characters plus the terminator. The name is then taken from that
  // copy, not from the original.
  lstrcpynW(outPath, path, 256);
  GetUpperFileName(outPath, outName);
}

void CAboutPage::GetUpperFileName(LPCWSTR path, WCHAR* name) {
  lstrcpynW(name, AboutFileName(path), 256);
  CharUpperW(name);
}

BOOL CAboutPage::GetFileVersionText(LPCWSTR path, WCHAR* text, int* kind) {
  text[0] = 0;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size) {
    *kind = 1;
    BYTE* data = static_cast<BYTE*>(LocalAlloc(LPTR, size));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (data && GetFileVersionInfoW(path, 0, size, data) &&
        VerQueryValueW(data, u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) && fixed &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
      wnsprintfW(text, 256, u"%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    }
    LocalFree(data);
    return text[0] != 0;
  }
  *kind = 0;
  // No version resource: the file is opened only to read its last-write time. A file that cannot
  // be opened gives FALSE with kind 0 and empty text.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  FILETIME written{};
  SYSTEMTIME date{};
  // The date in UTC, as the file system keeps it.
  if (GetFileTime(file, nullptr, nullptr, &written) && FileTimeToSystemTime(&written, &date)) {
    // The date has no zero padding: month, day and year joined by dots, e.g. month 3, day 5 gives
    // "3.5." followed by the year.
    wnsprintfW(text, 256, u"%d.%d.%d", date.wMonth, date.wDay, date.wYear);
  }
  CloseHandle(file);
  return text[0] != 0;
}

void CAboutPage::AddDriverFileLine(HWND dialog, LPCWSTR path, LPCWSTR name) {
  WCHAR version[256];
  int kind = 0;
  GetFileVersionText(path, version, &kind);
  WCHAR line[600];
  // The name is left-aligned in at least 12 columns, then two tabs and the version. A file with
  // neither version nor date leaves the line ending in the tabs.
  wnsprintfW(line, std::size(line), u"%-12s\t\t%s", name, version);
  SendDlgItemMessageW(dialog, IDC_LB_FILELIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
}

void CAboutPage::ShowDriverTitle(HWND dialog, DRIVER_INFO_3W info) {
  WCHAR statusName[30];
  ReadComponentFileName(AboutPrinterOf(this), u"Component_R_B", u"statres.DLL", statusName);
  LPCWSTR chosen = nullptr;
  // pDependentFiles is a list of zero-terminated names ended by an empty one. The loop stops at
  // the name whose file part matches the status module case-insensitively. If none matches,
  // `chosen` is the last entry, e.g. "X.DLL\0Y.DLL\0\0" with no match picks Y.DLL.
  for (LPCWSTR entry = info.pDependentFiles; entry && *entry; entry += lstrlenW(entry) + 1) {
    chosen = entry;
    if (_wcsicmp(AboutFileName(entry), statusName) == 0) break;
  }
  WCHAR version[256] = {};
  int kind = 0;
  if (chosen) {
    WCHAR path[256];
    lstrcpynW(path, chosen, 256);
    GetFileVersionText(path, version, &kind);
  }
  WCHAR title[600];
  // The driver name, two spaces, and the version in parentheses. With no version or date this
  // becomes "Name  ()".
  wnsprintfW(title, std::size(title), u"%s  (%s)", info.pName ? info.pName : u"", version);
  SetDlgItemTextW(dialog, IDS_PRINTER_NAME, title);
}

void CAboutPage::FillDriverFileList(HWND dialog, DRIVER_INFO_3W info, TabPageContext* context) {
  WCHAR path[256], name[256];
  // The lines come in a fixed order: the four single files, then the dependent files, then the
  // print processor. Null or empty entries are skipped.
  for (LPCWSTR file : {info.pDataFile, info.pDriverPath, info.pConfigFile, info.pHelpFile}) {
    if (!file || !file[0]) continue;  // a driver without a help file may report it empty
    SplitFilePath(file, path, name);
    AddDriverFileLine(dialog, path, name);
  }
  for (LPCWSTR entry = info.pDependentFiles; entry && *entry; entry += lstrlenW(entry) + 1) {
    SplitFilePath(entry, path, name);
    AddDriverFileLine(dialog, path, name);
  }
  // The print processor, when its file is in the server's print-processor folder.
  SheetSettings* settings = context ? context->settings : nullptr;
  PRINTER_INFO_2W* printer = nullptr;
  if (settings && settings->printProcessor[0] && GetPrinterInfo2(AboutPrinterOf(this), nullptr, nullptr, &printer) &&
      printer) {
    WCHAR folder[MAX_PATH] = {};
    DWORD needed = 0;
    // The buffer size leaves one WCHAR free so the zero from initialization always ends the
    // folder. The length check keeps folder, backslash, name and terminator within MAX_PATH.
    if (GetPrintProcessorDirectoryW(printer->pServerName, nullptr, 1, reinterpret_cast<LPBYTE>(folder),
                                    sizeof(folder) - sizeof(WCHAR), &needed) &&
        lstrlenW(folder) + 1 + lstrlenW(settings->printProcessor) < MAX_PATH) {
      WCHAR file[MAX_PATH];
      wnsprintfW(file, std::size(file), u"%s\\%s", folder, settings->printProcessor);
      // The open only proves that the file exists and can be read. The handle is closed at once.
      HANDLE handle = CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        // This upper-cases the name inside the shared sheet settings themselves, not a copy.
        // Anything that reads printProcessor afterwards sees it upper-cased.
        CharUpperW(settings->printProcessor);
        AddDriverFileLine(dialog, file, settings->printProcessor);
      }
    }
  }
  // Runs even when no printer info was obtained, in which case `printer` is still nullptr.
  LocalFree(printer);
  // Selects the first line, index 0.
  SendDlgItemMessageW(dialog, IDC_LB_FILELIST, LB_SETCURSEL, 0, 0);
}

void CAboutPage::AddStatusLine(DWORD stringId, LPCWSTR date) {
  static const struct {
    DWORD id;
    const char16_t* english;
    bool takesDate;
  } kLines[] = {{3044, u"Last configured", true},
                {3045, u"Default Configuration", true},
                {3046, u"Auto-Configured", true},
                {3047, u"Not Auto-Configured", false},
                {3048, u"Auto-Configuration Not Attempted", false},
                {3049, u"Administrator Preferences", true},
                {3050, u"Administrator Preferences Not Applied", false},
                {3051, u"No Administrator Preferences", false},
                {3076, u"User-Configured", false},
                {3077, u"Administrator-Configured", false}};
  WCHAR text[256] = {};
  bool takesDate = false;
  // The localized string for the id is tried first. An empty result is treated as missing, and the
  // English text from the table below fills it.
  if (!LoadStringById(stringId, text) || !text[0]) text[0] = 0;
  // Only ids in the table get an English fallback or a date. An unknown id with no string adds an
  // empty line.
  for (const auto& l : kLines) {
    if (l.id != stringId) continue;
    if (!text[0]) lstrcpynW(text, l.english, 256);
    takesDate = l.takesDate;
  }
  WCHAR line[520];
  // Only lines marked takesDate get the date appended after a space. With a date D, id 3044 gives
  // "Last configured D". Other lines ignore the date argument.
  if (takesDate && date && date[0]) {
    wnsprintfW(line, std::size(line), u"%s %s", text, date);
  } else {
    lstrcpynW(line, text, 256);
  }
  if (m_statusList) SendMessageW(m_statusList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
}

void CAboutPage::FormatStoredDate(LPCWSTR stored, WCHAR* out) {
  WCHAR copy[256] = {};
  // Text of 255 characters or more is not copied. That leaves every part zero, and the output
  // falls back to the stored text truncated to 255.
  if (lstrlenW(stored) < 255) lstrcpynW(copy, stored, 256);
  // Up to six numbers between "/" and ":": month, day, year, hour, minute, second.
  WORD parts[6] = {};
  int count = 0;
  // Separators are skipped, the digits are read, and then everything up to the next separator is
  // skipped. So "1/2/3:4:5:6" gives {1,2,3,4,5,6}, and "12a/7" gives {12,7} with the rest zero.
  for (const WCHAR* p = copy; *p && count < 6;) {
    while (*p == u'/' || *p == u':') ++p;
    if (!*p) break;
    DWORD value = 0;
    // Accumulation stops growing once the value reaches 100000, and the result is clamped to
    // 0xFFFF. Very long digit runs cannot overflow the WORD.
    for (; *p >= u'0' && *p <= u'9'; ++p) value = value < 100000 ? value * 10 + static_cast<DWORD>(*p - u'0') : value;
    parts[count++] = static_cast<WORD>(value > 0xFFFF ? 0xFFFF : value);
    while (*p && *p != u'/' && *p != u':') ++p;
  }
  SYSTEMTIME utc{};
  utc.wMonth = parts[0];
  utc.wDay = parts[1];
  utc.wYear = parts[2];
  utc.wHour = parts[3];
  utc.wMinute = parts[4];
  utc.wSecond = parts[5];
  SYSTEMTIME local{};
  // The parts are taken as UTC and converted with the current time zone. If conversion fails, only
  // month, day and year are kept, with a zero time.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    local = SYSTEMTIME{};
    local.wMonth = utc.wMonth;
    local.wDay = utc.wDay;
    local.wYear = utc.wYear;
  }
  WCHAR* text = nullptr;
  // When formatting fails, the raw stored text is shown instead.
  if (FormatDate(&local, &text) && text) {
    lstrcpynW(out, text, 256);
  } else {
    lstrcpynW(out, copy[0] ? copy : stored, 256);
  }
  LocalFree(text);
}

void CAboutPage::FillConfigurationStatus() {
  HANDLE printer = AboutPrinterOf(this);
  if (!printer || !m_statusList) return;
  auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, 512));
  if (!buffer) return;
  // The list is cleared first because this runs on every PSN_SETACTIVE. Without clearing, repeated
  // visits would stack duplicate lines.
  SendMessageW(m_statusList, LB_RESETCONTENT, 0, 0);
  // 2. The install date.
  WCHAR installDate[256] = {};
  // At most 256 bytes are read. Copying them into 129 WCHARs (258 bytes) leaves the last character
  // zero, so the text is always terminated.
  if (AboutReadData(printer, u"InstallDate", buffer, 256)) {
    WCHAR stored[129] = {};
    std::memcpy(stored, buffer, 256);
    FormatStoredDate(stored, installDate);
  }
  // 3. Automatic configuration, the user's answer first.
  bool autoConfigured = false, adminConfigured = false;
  BYTE* eac = nullptr;
  DWORD eacSize = 0;
  // The current user's answer wins. Only when it is missing is the default user's store tried.
  // Each failed read frees any partial buffer and resets the pair.
  if (!ReadUserSetting(printer, u"QXBIDIInfo", u"EACStatus", &eac, &eacSize)) {
    LocalFree(eac);
    eac = nullptr;
    eacSize = 0;
    if (!ReadDefaultUserSetting(printer, u"QXBIDIInfo", u"EACStatus", &eac, &eacSize)) {
      LocalFree(eac);
      eac = nullptr;
      eacSize = 0;
    }
  }
  // Only a value of at least 4 bytes is read as a status. Status 3 is the only one that carries
  // the install date and marks the printer as auto-configured; other values add no line.
  if (eac && eacSize >= 4) {
    DWORD status = 0;
    std::memcpy(&status, eac, 4);
    if (status == 1) AddStatusLine(3048, nullptr);
    if (status == 2) AddStatusLine(3047, nullptr);
    if (status == 3) {
      AddStatusLine(3046, installDate);
      autoConfigured = true;
    }
  }
  LocalFree(eac);
  // 4. Administrator preferences.
  std::memset(buffer, 0, 512);
  // The buffer is zeroed again before this read so nothing from the install-date read remains. The
  // status must fit in exactly 4 bytes.
  if (AboutReadData(printer, u"DMCStatus", buffer, 4)) {
    DWORD status = 0;
    std::memcpy(&status, buffer, 4);
    if (status == 1) AddStatusLine(3051, nullptr);
    if (status == 2) AddStatusLine(3050, nullptr);
    if (status == 3) {
      DWORD applied = 0;
      // Admin-configured is set only when PrnPropChng reads as exactly 1. The preferences line is
      // added in either case.
      if (AboutReadData(printer, u"PrnPropChng", reinterpret_cast<BYTE*>(&applied), 4) && applied == 1) {
        adminConfigured = true;
      }
      AddStatusLine(3049, installDate);
    }
  }
  // 5. The last change.
  std::memset(buffer, 0, 512);
  // A notify date means the last change was the user's: that date plus the user-configured line.
  // Otherwise the install date is used, with auto-configuration taking precedence over the
  // administrator, and the default line when neither applies.
  if (AboutReadData(printer, u"NotifyDate", buffer, 256)) {
    WCHAR stored[129] = {};
    std::memcpy(stored, buffer, 256);
    WCHAR notifyDate[256] = {};
    FormatStoredDate(stored, notifyDate);
    AddStatusLine(3044, notifyDate);
    AddStatusLine(3076, nullptr);
  } else {
    AddStatusLine(3044, installDate);
    AddStatusLine(autoConfigured ? 3046 : adminConfigured ? 3077 : 3045, nullptr);
  }
  LocalFree(buffer);
}

void CAboutPage::BuildHelpIds(DWORD* table) {
  // Sixteen values in {control, help id} order, copied whole. The caller's table must hold all 16,
  // including the closing {0, 0}.
  static const DWORD kPairs[] = {168, DWORD(-1), 174, DWORD(-1), 176, DWORD(-1), 166,  DWORD(-1),
                                 170, 15212,     182, DWORD(-1), 184, DWORD(-1), 0,    0};
  std::memcpy(table, kPairs, sizeof(kPairs));
}

INT_PTR CALLBACK AboutPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        // On WM_INITDIALOG a property-sheet page receives its PROPSHEETPAGEW, whose lParam carries
        // the TabPageContext that the sheet was built with.
        auto* sheetPage = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        auto* context = sheetPage ? reinterpret_cast<TabPageContext*>(sheetPage->lParam) : nullptr;
        if (!context || !context->tab || !context->tab->m_sheetParams) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        return AboutOnInitDialog(dialog, context);
      }
      case WM_NOTIFY: {
        TabPageContext* context = AboutBlockOf(dialog);
        if (!context || !lParam) return FALSE;
        // The configuration status is rebuilt each time the page becomes active, so it reflects
        // the printer's data at that moment. A template without the status list skips the rebuild.
        if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE && AboutPageOf(context)->m_statusList) {
          AboutPageOf(context)->FillConfigurationStatus();
        }
        return FALSE;
      }
      case WM_PAINT: {
        TabPageContext* context = AboutBlockOf(dialog);
        if (!context) return FALSE;
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(dialog, &ps);
        if (dc) {
          // The bitmap is drawn from the module chosen at initialization on every paint. EndPaint
          // runs even when BeginPaint returns no DC.
          CTabData::DrawMaskedBitmap(dialog, dc, 105, 106, IDC_BITMAP_HOLDER,
                                     static_cast<HINSTANCE>(AboutPageOf(context)->m_bitmapModule));
        }
        EndPaint(dialog, &ps);
        return FALSE;
      }
      case WM_HELP:
      case WM_CONTEXTMENU: {
        TabPageContext* context = AboutBlockOf(dialog);
        if (!context) return FALSE;
        AboutOnHelp(dialog, context, msg, wParam, lParam);
        return FALSE;
      }
      default: return FALSE;
    }
  });
}
