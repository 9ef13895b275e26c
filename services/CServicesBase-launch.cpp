// CServicesBase: the service launchers (browser, help, programs), the support address rewrite, the
// two optional programs' registration and the numbers of a service entry.
#include <cwchar>

#include "CServicesBase.h"
#include "ServiceAddress.h"
#include "ServicesIds.h"
#include "platform/Shell.h"

namespace {

constexpr int kLaunchChars = 260;

// The default suffixes of the web-server pages 208, 209, 210, 213, 214.
constexpr const char16_t* kDefaultSuffixes[5] = {u"/?type=supplies", u"/?type=supplies_paper", u"",
                                                 u"/qx/device/webAccess/help.htm",
                                                 u"/qx/device/webAccess/printernet.htm"};

// `a` followed by `b`, cut to 259 characters; false when cut.
bool Join(WCHAR* out, LPCWSTR a, LPCWSTR b) {
  if (!a) a = u"";
  if (!b) b = u"";
  lstrcpynW(out, a, kLaunchChars);
  int used = lstrlenW(out);
  if (used < kLaunchChars - 1) lstrcpynW(out + used, b, kLaunchChars - used);
  return lstrlenW(a) + lstrlenW(b) < kLaunchChars;
}

// The default value of a key under HKEY_CLASSES_ROOT (at most 260 characters); false when the key
// or its value cannot be read.
bool ReadClassesValue(LPCWSTR subKey, WCHAR* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = (kLaunchChars - 1) * 2;
  out[0] = 0;
  bool read = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(out), &size) == ERROR_SUCCESS;
  out[read ? size / 2 : 0] = 0;
  out[kLaunchChars - 1] = 0;
  RegCloseKey(key);
  return read;
}

// Starts a command line (no application name, nothing inherited); closes the process's handles.
bool StartCommand(LPCWSTR command) {
  WCHAR line[kLaunchChars];
  lstrcpynW(line, command, kLaunchChars);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

int CServicesBase::LaunchService(int id, LPCWSTR target) {
  if (!target) target = u"";
  // The default browser must be one whose DDE application is known.
  WCHAR value[kLaunchChars];
  if (ReadClassesValue(u"http\\shell\\open\\ddeexec\\Application", value) && lstrcmpW(value, u"Opera") != 0 &&
      lstrcmpW(value, u"NSShell") != 0 && lstrcmpW(value, u"IExplore") != 0) {
    ShowErrorMessage();
    return 0;
  }
  WCHAR prefix[kLaunchChars] = {};
  bool havePrefix = false;
  if (ReadClassesValue(u"http\\shell\\open\\command", value)) {
    if (!value[0]) {
      ShowErrorMessage();
      return 0;
    }
    WCHAR* state = nullptr;
    WCHAR* first = wcstok16(value, u"-", &state);
    if (first) {
      lstrcpynW(prefix, first, kLaunchChars);
      havePrefix = true;
    }
  }
  // The browser's command with `address` as one argument: display texts and paths hold blanks and
  // quotes, and none of them may add an option of the browser's. A command that does not fit the
  // launcher's buffer whole starts nothing: cut, it would open another address.
  auto startBrowser = [&](LPCWSTR address) {
    WCHAR command[kLaunchChars];
    if (!havePrefix || !Join(command, prefix, QuotedArgument(address).c_str()) || !StartCommand(command)) {
      ShowErrorMessage();
    }
  };
  // Opens an address: the first time through the browser's command, then through the shell.
  auto open = [&](LPCWSTR address, bool failOnShellZero) {
    if (!m_bBrowserStarted) {
      startBrowser(address);
      m_bBrowserStarted = TRUE;
    } else {
      HINSTANCE answer = ShellExecuteW(nullptr, u"open", address, nullptr, nullptr, SW_SHOWNORMAL);
      if (failOnShellZero && answer == nullptr) ShowErrorMessage();
    }
  };
  WCHAR address[kLaunchChars];
  switch (id) {
    case IDC_SUPPORT_SITE:
      if (InternetAttemptConnect(0) != ERROR_SUCCESS) {
        ShowErrorMessage();
      } else {
        open(target, false);
      }
      break;
    case IDC_EWS_STATUS:
    case IDC_EWS_MEDIA:
    case IDC_EWS_QUEUE:
    case IDC_EWS_DOCS:
    case IDC_EWS_TROUBLE:
    case IDC_EWS: {
      // The address comes from printer data: only a plain host reaches a command line.
      if (!IsPlainHostAddress(target)) {
        ShowErrorMessage();
        break;
      }
      if (id == IDC_EWS) {
        open(target, false);
        break;
      }
      int page = id == IDC_EWS_STATUS ? 0 : id == IDC_EWS_MEDIA ? 1 : id == IDC_EWS_QUEUE ? 2 : id == IDC_EWS_DOCS ? 3 : 4;
      LPCWSTR suffix = m_pszWebTargets[page] ? m_pszWebTargets[page] : kDefaultSuffixes[page];
      if (id == IDC_EWS_QUEUE && lstrcmpW(suffix, u" ") == 0) suffix = u"";
      // An address too long for its buffer is not opened cut.
      WCHAR host[kLaunchChars];
      if (!Join(host, u"http://", target) || !Join(address, host, suffix)) {
        ShowErrorMessage();
        break;
      }
      open(address, false);
      break;
    }
    case IDC_LIGHTS:
    case IDC_SUPPLIES:
      if (wcsstr16(target, u".chm")) {
        HtmlHelpW(nullptr, target, HH_HELP_CONTEXT, id == IDC_LIGHTS ? 3000 : 5000);
      } else {
        open(target, id == IDC_LIGHTS);
      }
      break;
    case IDC_QXVD:
      if (!m_bBrowserStarted) {
        if (!StartCommand(target)) ShowProgramErrorMessage();
        m_bBrowserStarted = TRUE;
      } else {
        ShellExecuteW(nullptr, u"open", target, nullptr, nullptr, SW_SHOWNORMAL);
      }
      break;
    case IDC_TOOLBOX:
      if (!StartCommand(target)) ShowProgramErrorMessage();
      break;
    case IDC_INET_GO: {
      lstrcpynW(address, target, kLaunchChars);
      BuildSupportUrl(address);
      startBrowser(address);
      break;
    }
    default:
      if (!StartCommand(target)) ShowErrorMessage();
      break;
  }
  return 0;
}

void CServicesBase::BuildSupportUrl(WCHAR* target) {
  if (!target) return;
  WCHAR language[8] = u"en";
  CDriverHelper::LanguageToHelpCode(GetUserDefaultUILanguage(), language);
  CharLowerW(language);
  WCHAR country[16] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, country, 16);
  CharLowerW(country);
  if (ReplaceParameterLetters(target, kLaunchChars, u"h_lang=", language)) {
    ReplaceParameterLetters(target, kLaunchChars, u"h_cc=", country);
  }
  DWORD flag = 0, type = 0, needed = 0;
  WCHAR model[261] = {};
  HANDLE printer = PrinterHandle();
  if (printer &&
      GetPrinterDataW(printer, const_cast<LPWSTR>(u"TalvenorPrinter"), &type, reinterpret_cast<LPBYTE>(&flag), 4,
                      &needed) == ERROR_SUCCESS &&
      GetPrinterDataW(printer, const_cast<LPWSTR>(u"MODEL_NAME"), &type, reinterpret_cast<LPBYTE>(model), 520,
                      &needed) == ERROR_SUCCESS) {
    model[260] = 0;
    // The model name is printer data: it enters the address percent-encoded.
    WCHAR encoded[kLaunchChars];
    PercentEncode(model, encoded, kLaunchChars);
    ReplaceToken(target, kLaunchChars, u"PRODUCT_NAME", encoded);
  }
}

BOOL CServicesBase::HasTindleToolbox() {
  BOOL registered = FALSE;
  WCHAR* text = nullptr;
  if (m_helper.OptionKeywordToName(m_pDriverParam, u"PSServicesOption", u"LaunchTindleToolBox", &text) == HR_OK &&
      text) {
    WCHAR path[kLaunchChars];
    Join(path, u"SOFTWARE\\Corvane\\QX Printers\\", text);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      m_bTindleToolbox = TRUE;
      registered = TRUE;
      RegCloseKey(key);
    }
  }
  LocalFree(text);
  return registered;
}

BOOL CServicesBase::HasQXVD() {
  BOOL registered = FALSE;
  WCHAR* text = nullptr;
  if (m_helper.OptionKeywordToName(m_pDriverParam, u"PSServicesOption", u"LaunchQXVD", &text) == HR_OK && text) {
    WCHAR path[kLaunchChars];
    Join(path, u"SOFTWARE\\Corvane\\QX Printers\\", text);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      registered = TRUE;
      RegCloseKey(key);
    }
  }
  LocalFree(text);
  return registered;
}

void CServicesBase::ParseServiceEntry(LPCWSTR text, int* first, int* second, int* third) {
  ParseServiceEntryText(text, first, second, third);
}
