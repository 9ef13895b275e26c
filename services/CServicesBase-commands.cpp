// CServicesBase: the Services page's messages after its construction (commands, selection of the
// Internet services list, painting, context help) and the colour usage job log read from the device.
#include <cwchar>

#include "CDeviceQuery.h"
#include "CServicesBase.h"
#include "ServiceAddress.h"
#include "ServicesIds.h"
#include "StatusComponentIds.h"
#include "platform/Shell.h"

namespace {

// Every path, command and text buffer in this file holds 260 characters, terminator included.
constexpr int kTargetChars = 260;

// The fixed rows of the page's help map; the five web-page rows take the ids read from the keys.
struct HelpRow {
  int control;
  // Rows with webPage 0 to 4 take their help id from m_dwWebHelpIds; the rest use help as it
  // stands.
  int webPage;  // index into m_dwWebHelpIds, or -1
  DWORD help;
};
constexpr HelpRow kHelpRows[] = {
    {IDC_LIGHTS, -1, 15537},          {IDC_EWS, -1, 15494},          {IDC_CONFIG_PAGE, -1, 15496},
    {IDC_SUPPORT_SITE, -1, 15495},    {IDC_CALIBRATE, -1, 15285},    {IDC_CAL_COLOR, -1, 15492},
    {IDC_CLEAN, -1, 15286},           {IDC_EWS_STATUS, 0, 0},        {IDC_EWS_MEDIA, 1, 0},
    {IDC_EWS_QUEUE, 2, 0},            {IDC_EWS_DOCS, 3, 0},          {IDC_EWS_TROUBLE, 4, 0},
    {IDC_LIGHTS_TEXT, -1, 0xFFFFFFFF}, {IDC_EWS_TEXT, -1, 0xFFFFFFFF}, {IDC_CONFIG_PAGE_TEXT, -1, 0xFFFFFFFF},
    {IDC_SUPPORT_SITE_TEXT, -1, 0xFFFFFFFF}, {IDC_EWS_MEDIA_TEXT, -1, 0xFFFFFFFF},
    {IDC_EWS_QUEUE_TEXT, -1, 0xFFFFFFFF}, {IDC_EWS_DOCS_TEXT, -1, 0xFFFFFFFF},
    {IDC_CALIBRATE_TEXT, -1, 0xFFFFFFFF}, {IDC_CAL_COLOR_TEXT, -1, 0xFFFFFFFF}, {IDC_CLEAN_TEXT, -1, 0xFFFFFFFF},
    {IDC_EWS_TROUBLE_TEXT, -1, 0xFFFFFFFF}, {IDC_EWS_STATUS_TEXT, -1, 0xFFFFFFFF},
    {IDC_INET_GROUP, -1, 0xFFFFFFFF}, {IDC_SERVICES_GROUP, -1, 0xFFFFFFFF}, {IDC_HELP_BUTTON, -1, 15054},
    {IDC_LOGO, -1, 0xFFFFFFFF},       {IDC_SUPPLIES, -1, 15538},     {IDC_INET_LIST, -1, 15541},
    {IDC_INET_GO, -1, 15541},         {IDC_INET_DESCRIPTION, -1, 15541}, {IDC_INET_PICTURE, -1, 15541},
    {IDC_QXVD, -1, 15559},            {IDC_TOOLBOX, -1, 15560},      {IDC_COLOR_LOG_TEXT, -1, 0xFFFFFFFF},
    {IDC_COLOR_LOG, -1, 15561},       {IDC_TOOLBOX_TEXT, -1, 15560},
};
// BuildHelpMap writes two DWORDs per row plus a terminating pair, so a map needs 2 *
// (kHelpRowCount + 1) entries.
constexpr int kHelpRowCount = sizeof(kHelpRows) / sizeof(kHelpRows[0]);

// Frees a string array of the feature helpers at the end of a scope.
struct Strings {
  // The helpers' array is freed at scope exit, so each early exit from the conditions that fill it
  // still releases it.
  WCHAR** items = nullptr;
  DWORD count = 0;
  ~Strings() { CDriverHelper::FreeStringArray(items, count); }
};

// A stored program path as the platform reads a command line's program name: quotes around it (or
// around a part of it) group and are not part of the path, which no file name holds; ".exe" is
// appended when the path names neither ".exe" nor ".EXE".
std::u16string ProgramPath(LPCWSTR stored) {
  // Every quote is dropped wherever it appears. For example, C:\Tools\"My App" becomes C:\Tools\My
  // App.exe, while a path already holding ".exe" anywhere gets nothing appended. A mixed-case
  // ".Exe" matches neither test, so ".exe" is still added. stored must not be null.
  std::u16string path;
  for (const WCHAR* c = stored; *c; ++c) {
    if (*c != u'"') path += *c;
  }
  if (!path.empty() && path.find(u".exe") == std::u16string::npos && path.find(u".EXE") == std::u16string::npos) {
    path += u".exe";
  }
  return path;
}

// The command line of `program` in quotes (a path with blanks is one name, not tried piece by
// piece) followed by `arguments`, in the launchers' buffer of 260 characters. False when it does
// not fit: a cut command would start the program with other arguments than the ones it was given.
bool ProgramCommand(const std::u16string& program, const std::u16string& arguments, WCHAR* command) {
  std::u16string line(1, u'"');
  line.append(program).append(1, u'"').append(arguments);
  // The limit is 259 characters, leaving room for the terminator. A 250-character program with the
  // 5-character " \"-p\"" gives 1 + 250 + 1 + 5 = 257 and fits.
  if (line.size() >= size_t(kTargetChars)) return false;
  lstrcpynW(command, line.c_str(), kTargetChars);
  return true;
}

// A text value of a registry key (at most 260 characters); false when missing.
bool ReadRegistryText(HKEY root, LPCWSTR path, LPCWSTR name, REGSAM extra, WCHAR* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | extra, &key) != ERROR_SUCCESS) return false;
  // Capping the read at 259 characters' worth of bytes leaves a slot for a terminator the stored
  // string may lack.
  DWORD type = 0, size = (kTargetChars - 1) * 2;
  bool read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(out), &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
  // size is in bytes, so 10 bytes end the text at index 5. A failed read or a non-string type
  // empties out.
  out[read ? size / 2 : 0] = 0;
  out[kTargetChars - 1] = 0;
  RegCloseKey(key);
  return read;
}

// The program registered under HKLM SOFTWARE\Corvane\QX Printers\<display text of `key`>.
bool RegisteredProgram(CDriverHelper& helper, POEMCUIPPARAM param, LPCWSTR optionKey, WCHAR* program) {
  WCHAR* text = nullptr;
  bool found = false;
  if (helper.OptionKeywordToName(param, u"PSServicesOption", optionKey, &text) == HR_OK && text) {
    WCHAR path[kTargetChars];
    lstrcpynW(path, u"SOFTWARE\\Corvane\\QX Printers\\", kTargetChars);
    int used = lstrlenW(path);
    lstrcpynW(path + used, text, kTargetChars - used);
    found = ReadRegistryText(HKEY_LOCAL_MACHINE, path, u"Executable", 0, program);
  }
  LocalFree(text);
  return found;
}

}  // namespace

// The module string is used only when a module exists, the id is positive and the string is
// non-empty; otherwise the fallback is copied, with null treated as empty. The buffer is returned
// so callers can pass the result straight on, and an empty literal is returned when there is no
// usable buffer.
LPCWSTR CServicesBase::ServiceText(int id, LPCWSTR fallback, WCHAR* buffer, int capacity) {
  if (!buffer || capacity <= 0) return u"";
  if (m_pModule && id > 0 && m_pModule->GetString(id, buffer, capacity) > 0) return buffer;
  lstrcpynW(buffer, fallback ? fallback : u"", capacity);
  return buffer;
}

void CServicesBase::ShowErrorMessage() {
  WCHAR text[260], caption[260];
  // Only the message has a fixed English fallback; the caption falls back to empty.
  ServiceText(235, u"Unable to perform the operation", text, 260);
  ServiceText(170, u"", caption, 260);
  MessageBoxW(nullptr, text, caption, MB_ICONERROR);
}

void CServicesBase::ShowProgramErrorMessage() {
  WCHAR text[260], caption[260];
  // Both strings fall back to empty, so without the module the box shows no text.
  ServiceText(274, u"", text, 260);
  ServiceText(273, u"", caption, 260);
  MessageBoxW(nullptr, text, caption, MB_ICONERROR);
}

INT_PTR CServicesBase::PageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  // No exception leaves the dialog procedure. Any throw, including the CExceptSetLastErr raised by
  // OnPageCommand, clears the busy count and ends the dialog with IDCANCEL.
  try {
    switch (msg) {
      case WM_INITDIALOG: return OnInitPage(page, lParam);
      case WM_COMMAND: return OnPageCommand(page, wParam, lParam);
      case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(page, &paint);
        HMODULE ui = m_helper.StringModule();
        DrawLogoBitmap(page, dc, 257, 258, IDC_LOGO, ui);
        // m_nInetSel is unsigned, so a stored "no selection" of -1 is far above m_nInetCount, and
        // the picture is skipped.
        if (m_fShown[SF_INET_LIST] && m_pInetServices && m_nInetSel < m_nInetCount) {
          UINT bitmap = LOWORD(m_pInetServices[m_nInetSel].bitmapId);
          DrawMaskedBitmap(page, dc, bitmap, bitmap, IDC_INET_PICTURE, ui);
        }
        EndPaint(page, &paint);
        return FALSE;
      }
      case WM_DESTROY:
        // Each handle is reset after deletion, so no bitmap is deleted twice.
        for (HBITMAP& bitmap : m_hButtonBitmaps) {
          if (bitmap) DeleteObject(bitmap);
          bitmap = nullptr;
        }
        return TRUE;
      case WM_NOTIFY: return TRUE;
      case WM_HELP:
      case WM_CONTEXTMENU: return ShowHelpForPoint(page, msg, wParam, lParam);
      default: return FALSE;
    }
  } catch (...) {
    m_lBusy = 0;
    EndDialog(page, IDCANCEL);
    return FALSE;
  }
}

BOOL CServicesBase::OnPageCommand(HWND page, WPARAM wParam, LPARAM lParam) {
  // This throw reaches PageDlgProc's handler, which ends the dialog.
  if (!IsReady()) throw CExceptSetLastErr(ERROR_INVALID_PARAMETER);
  int id = LOWORD(wParam);
  int code = HIWORD(wParam);
  if (code == CBN_SELCHANGE && id == IDC_INET_LIST) {
    // CB_GETCURSEL gives -1 when nothing is selected. inTable tests the signed value; the unsigned
    // copy fails every later bounds check.
    LRESULT selection = SendMessageW(ControlWindow(IDC_INET_LIST), CB_GETCURSEL, 0, 0);
    m_nInetSel = static_cast<DWORD>(selection);
    bool inTable = selection >= 0 && static_cast<DWORD>(selection) < m_nInetCount && m_pInetServices;
    SetWindowTextW(ControlWindow(IDC_INET_DESCRIPTION), inTable ? m_pInetServices[selection].description : u"");
    // "Go!" needs an entry past the first one of the table.
    EnableWindow(ControlWindow(IDC_INET_GO), inTable && selection != 0 ? TRUE : FALSE);
    InvalidateRect(page, nullptr, FALSE);
    return FALSE;
  }
  // Only notification code 0 reaches the command switch.
  if (code != 0) return FALSE;
  // A command that arrives while another still runs is dropped. The count is lowered on both the
  // normal and the exceptional exit below.
  if (m_lBusy != 0) return FALSE;
  InterlockedIncrement(&m_lBusy);
  BOOL answer = FALSE;
  int result = 0;
  try {
    switch (id) {
      case IDC_CALIBRATE: result = RunAlignWizard(page); break;
      case IDC_CLEAN: result = RunCleanWizard(page); break;
      case IDC_CONFIG_PAGE: result = PrintConfigurationPage(page); break;
      case IDC_CAL_COLOR: result = CalibrateColor(page); break;
      case IDC_COLOR_LOG: ShowColorUsageLog(); break;
      case IDC_EWS:
      case IDC_EWS_STATUS:
      case IDC_EWS_MEDIA:
      case IDC_EWS_QUEUE:
      case IDC_EWS_DOCS:
      case IDC_EWS_TROUBLE:
        // All six page buttons launch the same address; only the id passed along differs.
        m_helper.PublishEwsAddress(m_pDriverParam);
        LaunchService(id, m_szEwsAddress);
        break;
      case IDC_SUPPORT_SITE: {
        Strings keys, names;
        WCHAR* text = nullptr;
        // The index is checked against keys.count before keys.items is indexed. text is freed even
        // when a step fails.
        if (m_helper.GetFeatureOptionKeywords(m_pDriverParam, u"PSServicesOption", &keys.items, &keys.count, 1) ==
                HR_OK &&
            m_nSupportSiteIndex < keys.count &&
            m_helper.GetFeatureOptionNames(m_pDriverParam, u"PSServicesOption", &names.items, &names.count) == HR_OK &&
            ServiceDisplayText(names.items, names.count, keys.count, m_nSupportSiteIndex,
                               keys.items[m_nSupportSiteIndex], &text)) {
          WCHAR target[kTargetChars];
          // A display text longer than 259 characters is cut to fit the buffer.
          lstrcpynW(target, text, kTargetChars);
          LaunchService(id, target);
        }
        LocalFree(text);
        break;
      }
      case IDC_LIGHTS:
      case IDC_SUPPLIES: LaunchHelpTarget(id); break;
      case IDC_TOOLBOX: LaunchToolbox(); break;
      case IDC_QXVD: {
        WCHAR program[kTargetChars], command[kTargetChars];
        // With no registered program nothing happens. A command too long for the buffer shows the
        // program error instead of launching.
        if (HasQXVD() && RegisteredProgram(m_helper, m_pDriverParam, u"LaunchQXVD", program)) {
          if (ProgramCommand(ProgramPath(program), u" \"-p\"", command)) {
            LaunchService(id, command);
          } else {
            ShowProgramErrorMessage();
          }
        }
        break;
      }
      case IDC_INET_GO:
        // A selection outside the table (none, or past its end) launches nothing.
        if (m_pInetServices && m_nInetSel < m_nInetCount) {
          WCHAR target[kTargetChars];
          lstrcpynW(target, m_pInetServices[m_nInetSel].target, kTargetChars);
          LaunchService(id, target);
        }
        break;
      case IDC_HELP_BUTTON: CDriverHelper::ShowContextHelp(ControlWindow(IDC_HELP_BUTTON), 102, 15243, m_szHelpFile); break;
      // Unhandled ids go to DialogHook, and its answer is returned.
      default: answer = static_cast<BOOL>(DialogHook(page, WM_COMMAND, wParam, lParam)); break;
    }
  } catch (...) {
    InterlockedDecrement(&m_lBusy);
    throw;
  }
  InterlockedDecrement(&m_lBusy);
  // The failure becomes an exception only after the busy count is released, so the dialog handler
  // can end the page cleanly.
  if (result == kMaintFailed) throw CExceptSetLastErr(ERROR_INVALID_PARAMETER);
  return answer;
}

// The first keyword that matches wins, compared case-insensitively. "SuppInfo" matches for either
// button, while "HLPWithLights" matches only for IDC_LIGHTS, so the order of the option list
// decides between them.
void CServicesBase::LaunchHelpTarget(int id) {
  Strings keys, names;
  WCHAR text[kTargetChars] = {};
  bool found = false;
  if (m_helper.GetFeatureOptionKeywords(m_pDriverParam, u"PSServicesOption", &keys.items, &keys.count, 1) == HR_OK &&
      m_helper.GetFeatureOptionNames(m_pDriverParam, u"PSServicesOption", &names.items, &names.count) == HR_OK) {
    for (DWORD i = 0; i < keys.count && !found; ++i) {
      bool match = _wcsicmp(keys.items[i], u"SuppInfo") == 0 ||
                   (id == IDC_LIGHTS && _wcsicmp(keys.items[i], u"HLPWithLights") == 0);
      WCHAR* display = nullptr;
      if (match && ServiceDisplayText(names.items, names.count, keys.count, i, keys.items[i], &display)) {
        lstrcpynW(text, display, kTargetChars);
        found = true;
      }
      LocalFree(display);
    }
  }
  if (!found) {
    ShowErrorMessage();
    return;
  }
  WCHAR base[kTargetChars] = {};
  DWORD needed = 0;
  // The buffer is 520 bytes, minus 8 gives 512 bytes or 256 characters. That leaves room for the
  // 3-character "\3\" and the terminator within 260.
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(base), sizeof(base) - 8, &needed)) {
    ShowErrorMessage();
    return;
  }
  int baseLength = lstrlenW(base);
  lstrcpynW(base + baseLength, u"\\3\\", kTargetChars - baseLength);
  WCHAR target[kTargetChars] = {};
  // ResolveHelpTarget gets its file test and cabinet extraction as callbacks; a nonzero extraction
  // result counts as success.
  auto exists = [](LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; };
  auto extract = [this](LPCWSTR cabinet, LPCWSTR file, WCHAR* out) {
    return m_helper.ExtractResourceData(PrinterHandle(), cabinet, file, out) != 0;
  };
  if (!ResolveHelpTarget(text, base, id == IDC_LIGHTS, exists, extract, target)) {
    ShowErrorMessage();
    return;
  }
  LaunchService(id, target);
}

void CServicesBase::LaunchToolbox() {
  WCHAR stored[kTargetChars] = {}, command[kTargetChars] = {};
  // With this flag set, the registered program starts with no arguments and the driver's registry
  // key is not consulted.
  if (m_bTindleToolbox) {
    if (!RegisteredProgram(m_helper, m_pDriverParam, u"LaunchTindleToolBox", stored)) return;
    if (ProgramCommand(ProgramPath(stored), u"", command)) {
      LaunchService(IDC_TOOLBOX, command);
    } else {
      ShowProgramErrorMessage();
    }
    return;
  }
  WCHAR* printerName = nullptr;
  DRIVER_INFO_3W* driver = nullptr;
  m_helper.GetPrinterName(PrinterHandle(), &printerName);
  m_helper.GetDriverInfo3(PrinterHandle(), &driver);
  bool found = false;
  if (driver && driver->pName) {
    WCHAR key[kTargetChars];
    lstrcpynW(key, u"SOFTWARE\\Corvane\\QXPX Printing System Config\\", kTargetChars);
    int used = lstrlenW(key);
    lstrcpynW(key + used, driver->pName, kTargetChars - used);
    // The native registry view is tried first, then the 32-bit view.
    found = ReadRegistryText(HKEY_LOCAL_MACHINE, key, u"ToolboxPath", 0, stored) ||
            ReadRegistryText(HKEY_LOCAL_MACHINE, key, u"ToolboxPath", KEY_WOW64_32KEY, stored);
  }
  std::u16string program = found ? ProgramPath(stored) : std::u16string();
  // The program, the printer's name and the target are one argument each, whatever they hold. A
  // command that does not fit whole is not started: a cut name could be another printer's.
  bool launched = false;
  if (!program.empty()) {
    // A path without a colon is taken as relative to the driver directory's "\3\" subfolder, so
    // "tool.exe" becomes "<driver dir>\3\tool.exe".
    if (program.find(u':') == std::u16string::npos) {
      WCHAR directory[kTargetChars] = {};
      DWORD needed = 0;
      GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof(directory) - 8,
                                 &needed);
      std::u16string full(directory);
      full.append(u"\\3\\").append(program);
      program.swap(full);
    }
    std::u16string arguments(1, u' ');
    arguments.append(QuotedArgument(printerName));
    // The target argument is added only when it is non-empty.
    if (m_pszToolboxTarget && m_pszToolboxTarget[0]) arguments.append(1, u' ').append(QuotedArgument(m_pszToolboxTarget));
    if (ProgramCommand(program, arguments, command)) {
      LaunchService(IDC_TOOLBOX, command);
      launched = true;
    }
  }
  // Without a toolbox program the command would start with the printer's name: nothing starts, as
  // nothing does for a command too long.
  if (!launched) ShowProgramErrorMessage();
  // Both buffers from the helper are freed whichever path was taken.
  LocalFree(printerName);
  LocalFree(driver);
}

// map must hold 2 * (kHelpRowCount + 1) DWORDs. It ends with a zero pair, as WinHelp's
// control-to-topic map requires.
void CServicesBase::BuildHelpMap(DWORD* map) {
  for (int i = 0; i < kHelpRowCount; ++i) {
    map[2 * i] = static_cast<DWORD>(kHelpRows[i].control);
    map[2 * i + 1] = kHelpRows[i].webPage >= 0 ? m_dwWebHelpIds[kHelpRows[i].webPage] : kHelpRows[i].help;
  }
  map[2 * kHelpRowCount] = 0;
  map[2 * kHelpRowCount + 1] = 0;
}

BOOL CServicesBase::ShowHelpForPoint(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The map is rebuilt for every message, so it always carries the current web-page help ids.
  DWORD map[2 * (kHelpRowCount + 1)];
  BuildHelpMap(map);
  if (msg == WM_HELP) {
    auto* info = reinterpret_cast<HELPINFO*>(lParam);
    // Help on the page itself, or from anything other than a window, is ignored. Only controls
    // listed in the map get help.
    if (!info || info->hItemHandle == window || info->iContextType != HELPINFO_WINDOW) return FALSE;
    for (int i = 0; i < kHelpRowCount; ++i) {
      if (static_cast<int>(map[2 * i]) == info->iCtrlId) {
        return CallWinHelp(HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(map), static_cast<HWND>(info->hItemHandle));
      }
    }
    return FALSE;
  }
  if (msg == WM_CONTEXTMENU) {
    HWND clicked = reinterpret_cast<HWND>(wParam);
    // A right-click on a control asks for help on that control directly. A click on the page
    // itself is matched against each mapped control's screen rectangle, and help is then asked for
    // the page window.
    if (clicked != window) return CallWinHelp(HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(map), clicked);
    POINT point{static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
    for (int i = 0; i < kHelpRowCount; ++i) {
      RECT r{};
      HWND control = GetDlgItem(window, static_cast<int>(map[2 * i]));
      if (control && GetWindowRect(control, &r) && PtInRect(&r, point)) {
        return CallWinHelp(HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(map), clicked);
      }
    }
  }
  return FALSE;
}

BOOL CServicesBase::CallWinHelp(UINT command, ULONG_PTR data, HWND window) {
  try {
    // Only the two context-help commands are passed on, and any exception becomes FALSE.
    if (command != HELP_WM_HELP && command != HELP_CONTEXTMENU) return FALSE;
    return WinHelpW(window, m_szHelpFile, command, data);
  } catch (...) {
    return FALSE;
  }
}

DecodedDeviceAnswer CServicesBase::DecodeDeviceValue(LPCWSTR name, const BYTE* data, DWORD length, BYTE type,
                                                     bool currentIsText) {
  // The device-query reader's decoding, without its UTF-8 prefix.
  return CDeviceQuery::DecodeAnswer(name, data, length, type, currentIsText, false);
}

// The zero-size query fetches only the existing value's type; current stays 0 when there is no
// value, which decodes as non-text. When the decoder declines to store, its own result is
// returned. Otherwise the result is TRUE only if SetPrinterDataW succeeds.
BOOL CServicesBase::StoreDeviceValue(LPCWSTR name, HANDLE printer, const BYTE* data, DWORD length, BYTE type) {
  if (!name || !printer) return FALSE;
  DWORD current = 0, needed = 0;
  GetPrinterDataW(printer, const_cast<LPWSTR>(name), &current, nullptr, 0, &needed);
  DecodedDeviceAnswer answer = DecodeDeviceValue(name, data, length, type, current == REG_SZ);
  if (!answer.store) return answer.result;
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), answer.type, answer.bytes.data(),
                         static_cast<DWORD>(answer.bytes.size())) == ERROR_SUCCESS;
}

// The session must be opened by the printer's name before any request runs. The log object is read
// and stored as hrColorUsageLog, then the same object is written whether or not the read
// succeeded. TRUE is returned whenever both COM objects were created, whatever the queries return.
BOOL CServicesBase::ShowColorUsageLog() {
  IDeviceQuerySession* session = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DeviceQuerySession, nullptr, CLSCTX_ALL, IID_IDeviceQuerySession,
                              reinterpret_cast<void**>(&session))) ||
      !session) {
    return FALSE;
  }
  PRINTER_INFO_2W* info = nullptr;
  if (!m_helper.GetPrinterInfo2(PrinterHandle(), nullptr, nullptr, &info) || !info || !info->pPrinterName ||
      FAILED(session->OpenByName(info->pPrinterName))) {
    LocalFree(info);
    session->Release();
    return FALSE;
  }
  LocalFree(info);
  session->SetOptions(0, 0, 1, -1, -1, -1, -1);
  IDeviceQueryRequest* request = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DeviceQueryRequest, nullptr, CLSCTX_ALL, IID_IDeviceQueryRequest,
                              reinterpret_cast<void**>(&request))) ||
      !request) {
    session->Close();
    session->Release();
    return FALSE;
  }
  constexpr char16_t kLogObject[] = u"1.1.6.5.28.32";
  LONG status = -1;
  if (SUCCEEDED(request->Clear()) && SUCCEEDED(request->AddOid(0, kLogObject)) && SUCCEEDED(session->Get(request)) &&
      SUCCEEDED(request->GetStatus(0, &status)) && status == 0) {
    BYTE type = 0;
    BYTE* data = nullptr;
    LONG length = 0;
    if (SUCCEEDED(request->GetResult(0, &type, &data, &length))) {
      // A negative length is passed on as zero bytes.
      StoreDeviceValue(u"hrColorUsageLog", PrinterHandle(), data, length > 0 ? static_cast<DWORD>(length) : 0, type);
    }
    // data is freed even when GetResult failed and left it null.
    CoTaskMemFree(data);
  }
  DWORD two = 2;
  if (SUCCEEDED(request->Clear()) && SUCCEEDED(request->AddOid(0, kLogObject)) &&
      SUCCEEDED(request->SetValue(0, 2, &two, sizeof(two))) && SUCCEEDED(session->Set(request))) {
    request->GetStatus(0, &status);
  }
  // Cleanup closes the session and clears the request before releasing both objects.
  session->Close();
  request->Clear();
  request->Release();
  session->Release();
  return TRUE;
}
