// CMyPrinter: the table of printers to finish and the spooler operations on them.
#include "CMyPrinter.h"

#include <cstring>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "SetupFiles.h"
#include "SetupSystem.h"
#include "SpoolerLists.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/SetupApi.h"
#include "platform/Text.h"
#include "platform/Windowing.h"

namespace {

// Callers' list buffers must hold this many bytes; every writer below stays under it.
constexpr size_t kListBuffer = 16384;


// Writes the names each with its terminator; -1 when the next name would reach the buffer's end.
int WriteNameList(const std::vector<std::string>& names, char* buffer) {
  size_t at = 0;
  int count = 0;
  for (const std::string& name : names) {
    // Keeps one byte for the list's closing terminator. Example: at 16370, a 13-character name
    // needs 14 bytes and reaches 16384, so the answer is -1, with earlier names already written.
    if (at + name.size() + 1 >= kListBuffer) return -1;
    std::memcpy(buffer + at, name.c_str(), name.size() + 1);
    at += name.size() + 1;
    ++count;
  }
  // A second terminator ends the list; an empty list is a single '\0' and count 0.
  buffer[at] = '\0';
  return count;
}

void LogSpoolerError(DWORD error, const char* what, const char* printer) {
  GetLog().WriteError(error, "%s (%s)", what, printer);
}

}  // namespace

bool ClearPrinterSetting(PRINTER_SETTING* setting) {
  if (!setting) return false;
  std::memset(setting, 0, sizeof *setting);
  // Index -1 marks an unused slot and no item; GetItemPort refuses -1, so cleared records never
  // match an item.
  setting->nIndex = -1;
  setting->nItemIndex = -1;
  return true;
}

CMyPrinter::CMyPrinter() : m_pSettings(new PRINTER_SETTING[kMaxPrinterSettings]) {
  ResetPrinterSettings();
  // The default printer is read once here, before any install step changes it.
  MyGetDefaultPrinter(szOrgDefaultPrinter, sizeof szOrgDefaultPrinter);
}

CMyPrinter::~CMyPrinter() { delete[] m_pSettings; }

bool CMyPrinter::ResetPrinterSettings() {
  for (int i = 0; i < kMaxPrinterSettings; ++i) ClearPrinterSetting(&m_pSettings[i]);
  m_nCount = 0;
  return true;
}

bool CMyPrinter::AddPrinterSetting(PRINTER_SETTING* setting) {
  if (!setting || m_nCount >= kMaxPrinterSettings) return false;
  // The slot number is written back into the caller's record as well, so a later SetPrinterSetting
  // with that record lands in the same slot.
  setting->nIndex = m_nCount;
  std::memcpy(&m_pSettings[m_nCount], setting, sizeof *setting);
  ++m_nCount;
  return true;
}

bool CMyPrinter::GetPrinterSetting(int n, PRINTER_SETTING* out) const {
  if (!out) return false;
  // The bound is the table size, not m_nCount; a slot past the count still answers true with
  // whatever it holds.
  if (n < 0 || n >= kMaxPrinterSettings) {
    std::memset(out, 0, sizeof *out);
    return false;
  }
  std::memcpy(out, &m_pSettings[n], sizeof *out);
  return true;
}

bool CMyPrinter::SetPrinterSetting(const PRINTER_SETTING* setting) {
  // The slot comes from the record itself: only a place of the table.
  if (!setting || setting->nIndex < 0 || setting->nIndex >= kMaxPrinterSettings) return false;
  std::memcpy(&m_pSettings[setting->nIndex], setting, sizeof *setting);
  return true;
}

// Every record in use gets the same port and flag; an empty port changes nothing.
bool CMyPrinter::SetAllPrinterPort(const char* port, bool setPort) {
  if (IsEmptyText(port)) return false;
  for (int i = 0; i < m_nCount; ++i) {
    CopyBounded(m_pSettings[i].szPortName, kPrinterText, port);
    m_pSettings[i].bSetPort = setPort ? 1 : 0;
  }
  GetLog().WriteLog("Set all printer port as %s , %d", port, setPort ? 1 : 0);
  return true;
}

void CMyPrinter::ResetSettingFlag() {
  for (int i = 0; i < m_nCount; ++i) m_pSettings[i].bSetPort = 0;
}

// Only the first record whose driver name matches, ignoring case, is marked.
bool CMyPrinter::MarkPrinterInstalled(const char* driverName) {
  if (IsEmptyText(driverName)) return false;
  for (int i = 0; i < m_nCount; ++i) {
    if (EqualNoCaseAnsi(m_pSettings[i].szDriverName, driverName)) {
      m_pSettings[i].bInstalled = 1;
      return true;
    }
  }
  return false;
}

// The printer name of the first default record, or "" when there is none.
const char* CMyPrinter::GetMarkedSettingText() const {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_pSettings[i].bDefault) return m_pSettings[i].szPrinterName;
  }
  return "";
}

void CMyPrinter::GetDefaultPrinterName(char* buffer, size_t size) const {
  if (!buffer || size == 0) return;
  buffer[0] = '\0';
  for (int i = 0; i < m_nCount; ++i) {
    if (m_pSettings[i].bDefault) {
      CopyBounded(buffer, size, m_pSettings[i].szDriverName);
      break;
    }
  }
  // With no default record, or one whose driver name is empty, slot 0's printer name is used.
  if (!*buffer) CopyBounded(buffer, size, m_pSettings[0].szPrinterName);
}

// Only the first record whose non-empty printer name equals oldName, ignoring case, is renamed.
bool CMyPrinter::ComparePrinterName(const char* oldName, const char* newName) {
  if (IsEmptyText(oldName) || !newName) return false;
  for (int i = 0; i < m_nCount; ++i) {
    PRINTER_SETTING& s = m_pSettings[i];
    if (*s.szPrinterName && EqualNoCaseAnsi(s.szPrinterName, oldName)) {
      CopyBounded(s.szPrinterName, kPrinterText, newName);
      return true;
    }
  }
  return false;
}

bool CMyPrinter::GetItemPort(int itemIndex, char* buffer, size_t size) const {
  if (itemIndex == -1 || !buffer || size == 0) return false;
  for (int i = 0; i < m_nCount; ++i) {
    if (m_pSettings[i].nItemIndex == itemIndex) {
      CopyBounded(buffer, size, m_pSettings[i].szPortName);
      return true;
    }
  }
  return false;
}

// Lists installed records that have a driver name; the answer is the count, or -1 when the buffer
// would overflow.
int CMyPrinter::MyGetInstalledPrinter(char* buffer) const {
  if (!buffer) return -1;
  std::vector<std::string> names;
  for (int i = 0; i < m_nCount; ++i) {
    if (*m_pSettings[i].szDriverName && m_pSettings[i].bInstalled) names.push_back(m_pSettings[i].szPrinterName);
  }
  return WriteNameList(names, buffer);
}

bool CMyPrinter::SetDefaultPrinter(const char* name) {
  if (IsEmptyText(name)) return false;
  int id = 0, family = 0;
  GetOSVersion(&id, &family);
  bool ok = false;
  // For NT4 and as the NT5 fallback: reads the printer's value under the user's Devices key and
  // writes "name,value" as the Device entry of the Windows profile section.
  auto ntWay = [&]() {
    char device[1024] = {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices", 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
      return false;
    }
    // One byte less than the buffer, so the zeroed last byte ends a value stored without a
    // terminator.
    DWORD type = 0, size = sizeof device - 1;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(device), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ || !*device) return false;
    return WriteProfileStringA("Windows", "Device", FormatAnsi("%s,%s", name, device).c_str()) != FALSE;
  };
  // Families other than these three leave ok false.
  if (family == OS_FAMILY_9X) {
    DWORD error = ChangePrinter2(name, PRINTER_ALL_ACCESS, [](PRINTER_INFO_2W& info) {
      info.Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
    });
    if (error) LogSpoolerError(error, "SetPrinter", name);
    ok = error == 0;
  } else if (family == OS_FAMILY_NT4) {
    ok = ntWay();
  } else if (family == OS_FAMILY_NT5) {
    // SetDefaultPrinterA is looked up at run time, so a spooler without it falls back to the
    // profile way.
    HMODULE spool = LoadLibraryA("WinSpool.drv");
    auto setDefault = spool ? reinterpret_cast<BOOL (*)(const char*)>(GetProcAddress(spool, "SetDefaultPrinterA"))
                            : nullptr;
    ok = setDefault && setDefault(name);
    if (!ok) ok = ntWay();
    if (spool) FreeLibrary(spool);
  }
  if (ok) {
    // The broadcast lets running programs reread the changed default.
    SendNotifyMessageW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"Windows"));
    GetLog().WriteLog("Set Default Printer (%s) Success", name);
  } else {
    GetLog().WriteLog("Set Default Printer (%s) fail", name);
  }
  return ok;
}

bool CMyPrinter::SharePrinter(const char* printer, const char* shareName) {
  if (IsEmptyText(printer) || IsEmptyText(shareName)) return false;
  // The wide name must live until ChangePrinter2 returns, because the record only points into it.
  std::u16string share = platform::AnsiToUtf16(shareName);
  DWORD error = ChangePrinter2(printer, PRINTER_ALL_ACCESS, [&](PRINTER_INFO_2W& info) {
    info.pShareName = share.data();
    info.Attributes |= PRINTER_ATTRIBUTE_SHARED;
  });
  if (error) {
    LogSpoolerError(error, "SharePrinter", printer);
    return false;
  }
  GetLog().WriteLog("Share %s Printer with %s share name successfully!", printer, shareName);
  return true;
}

bool CMyPrinter::SetPrinterPort(const char* printer, const char* port) {
  if (IsEmptyText(printer) || IsEmptyText(port)) return false;
  std::u16string wide = platform::AnsiToUtf16(port);
  DWORD error = ChangePrinter2(printer, PRINTER_ALL_ACCESS, [&](PRINTER_INFO_2W& info) {
    info.pPortName = wide.data();
    info.pSecurityDescriptor = nullptr;  // the printer's security stays as it is
  });
  if (error) {
    LogSpoolerError(error, "SetPrinterPort", printer);
    return false;
  }
  GetLog().WriteLog("Set %s Printer port as %s successfully!", printer, port);
  return true;
}

bool CMyPrinter::RenamePrinter(const char* oldName, const char* newName) {
  if (IsEmptyText(oldName) || IsEmptyText(newName)) return false;
  // Names equal apart from case count as done without touching the spooler.
  if (EqualNoCaseAnsi(oldName, newName)) return true;
  std::u16string wide = platform::AnsiToUtf16(newName);
  DWORD error = ChangePrinter2(oldName, PRINTER_ALL_ACCESS, [&](PRINTER_INFO_2W& info) {
    info.pPrinterName = wide.data();
  });
  if (error) {
    LogSpoolerError(error, "RenamePrinter", oldName);
    return false;
  }
  GetLog().WriteLog("Set %s Printer name as %s successfully!", oldName, newName);
  return true;
}

bool CMyPrinter::CopyOEMInf(const char* infPath) {
  if (IsEmptyText(infPath)) return false;
  int id = 0, family = 0;
  GetOSVersion(&id, &family);
  std::string path = infPath;
  // NT5 copies the INF through SetupCopyOEMInfA; other families copy it into the Windows INF
  // folder.
  if (family == OS_FAMILY_NT5) {
    // From the media to the installed copy.
    CInstallEnv* env = GetInstallEnvPtr();
    if (env) {
      // Trailing backslashes are cut so the media prefix matches: program dir "D:\Setup\" and path
      // "D:\Setup\drv\a.inf" become the installed dir followed by "\drv\a.inf".
      std::string program = env->m_InstallInfo.GetProgramDir().c_str();
      while (!program.empty() && program.back() == '\\') program.pop_back();
      if (!program.empty()) ReplaceAll(path, program, env->m_InstallInfo.GetDestInstDir().c_str());
    }
    HMODULE setupapi = LoadLibraryA("setupapi.dll");
    using CopyOem = BOOL (*)(PCSTR, PCSTR, DWORD, DWORD, PSTR, DWORD, PDWORD, PSTR*);
    auto copy = setupapi ? reinterpret_cast<CopyOem>(GetProcAddress(setupapi, "SetupCopyOEMInfA")) : nullptr;
    bool ok = false;
    if (copy) {
      char destination[MAX_PATH] = {};
      // SP_COPY_NOOVERWRITE makes an INF already in the store fail with ERROR_FILE_EXISTS, which
      // is taken as success.
      ok = copy(path.c_str(), nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, destination, MAX_PATH, nullptr, nullptr) ||
           GetLastError() == ERROR_FILE_EXISTS;
      GetLog().WriteLog("SetupCopyOEMInf (%s) => %s [%s]", path.c_str(), ok ? "Success" : "fail", destination);
    }
    if (setupapi) FreeLibrary(setupapi);
    return ok;
  }
  size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return false;
  std::string target = GetSystemDirInfo().GetWindowsDir().c_str();
  if (!target.empty() && target.back() != '\\') target += '\\';
  // Example: Windows dir "C:\WINDOWS" and path "X:\drv\a.inf" give "C:\WINDOWS\INF\a.inf".
  target += "INF\\" + path.substr(slash + 1);
  return CopyOneFile(path.c_str(), target.c_str(), false);
}

bool CMyPrinter::EnumPortNames(char* buffer, int* count) {
  if (!buffer || !count) return false;
  *count = 0;
  std::vector<std::string> ports;
  if (!EnumPortList(1, &ports)) return false;
  size_t at = 0;
  for (const std::string& port : ports) {
    std::string upper = ToUpperAnsi(port);
    // Any port whose name contains "COM" anywhere is skipped; the kept names are stored
    // upper-cased.
    if (upper.find("COM") != std::string::npos) continue;
    // A name that would not fit is left out; the list stays within the buffer.
    if (at + upper.size() + 1 >= kListBuffer) continue;
    std::memcpy(buffer + at, upper.c_str(), upper.size() + 1);
    at += upper.size() + 1;
    ++*count;
  }
  buffer[at] = '\0';
  return true;
}

// Unnamed printers are left out; -1 when enumeration fails or the names overflow the buffer.
int CMyPrinter::MyGetPrinterInPC(char* buffer) {
  if (!buffer) return -1;
  std::vector<SpoolerPrinter> printers;
  if (!EnumLocalPrinters(&printers)) return -1;
  std::vector<std::string> names;
  for (const SpoolerPrinter& p : printers) {
    if (!p.name.empty()) names.push_back(p.name);
  }
  return WriteNameList(names, buffer);
}

bool CMyPrinter::MyGetDefaultPrinter(char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  std::string found;
  // GetDefaultPrinterA is looked up at run time; without it, or when it answers nothing, the local
  // printers are enumerated instead.
  HMODULE spool = LoadLibraryA("Winspool.drv");
  auto getDefault =
      spool ? reinterpret_cast<BOOL (*)(char*, DWORD*)>(GetProcAddress(spool, "GetDefaultPrinterA")) : nullptr;
  char name[260] = {};
  DWORD length = sizeof name;
  if (getDefault && getDefault(name, &length)) found = name;
  if (spool) FreeLibrary(spool);
  if (found.empty()) {
    std::vector<SpoolerPrinter> printers;
    if (!EnumLocalPrinters(&printers)) return false;
    for (const SpoolerPrinter& p : printers) {
      if (p.attributes == PRINTER_ATTRIBUTE_DEFAULT) {
        found = p.name;
        break;
      }
    }
  }
  if (found.empty()) return false;
  CopyBounded(buffer, size, found);
  return true;
}

// Case-insensitive; installed table records are checked by driver name first, then spooler
// printers by name. exceptName is excluded in both, so a name equal to it is never found.
bool CMyPrinter::FindPrinterInPC(const char* name, const char* exceptName) {
  std::string wanted = ToUpperAnsi(name ? name : ""), except = ToUpperAnsi(exceptName ? exceptName : "");
  for (int i = 0; i < m_nCount; ++i) {
    std::string driver = ToUpperAnsi(m_pSettings[i].szDriverName);
    if (m_pSettings[i].bInstalled && driver != except && driver == wanted) return true;
  }
  std::vector<SpoolerPrinter> printers;
  if (!EnumLocalPrinters(&printers)) return false;
  for (const SpoolerPrinter& p : printers) {
    std::string upper = ToUpperAnsi(p.name);
    if (upper != except && upper == wanted) return true;
  }
  return false;
}

bool CMyPrinter::ApplyDefaultPrinter(bool useFinalName) {
  const PRINTER_SETTING* chosen = nullptr;
  for (int i = 0; i < m_nCount; ++i) {
    // The loop does not stop, so the last installed default record wins.
    if (m_pSettings[i].bDefault && m_pSettings[i].bInstalled) chosen = &m_pSettings[i];
  }
  if (!chosen) return false;
  // The final name is the printer name given by RenamePrinters; otherwise the driver name, the
  // printer's name before renaming, is used and the expanded INF is copied. The answer is true
  // once a record is chosen, whatever SetDefaultPrinter answers.
  if (useFinalName) {
    SetDefaultPrinter(chosen->szPrinterName);
    return true;
  }
  SetDefaultPrinter(chosen->szDriverName);
  CInstallEnv* env = GetInstallEnvPtr();
  CString inf = env ? env->ConvertVariable(chosen->szInfPath) : CString(chosen->szInfPath);
  CopyOEMInf(inf.c_str());
  return true;
}

bool CMyPrinter::SharePrinters() {
  for (int i = 0; i < m_nCount; ++i) {
    const PRINTER_SETTING& s = m_pSettings[i];
    // SharePrinters and SetPrinterPorts address each printer by driver name, the name
    // RenamePrinters replaces, so they must run before renaming unless both names are equal.
    if (s.bShare && s.bInstalled && *s.szShareName) SharePrinter(s.szDriverName, s.szShareName);
  }
  return true;
}

bool CMyPrinter::SetPrinterPorts() {
  for (int i = 0; i < m_nCount; ++i) {
    const PRINTER_SETTING& s = m_pSettings[i];
    // A failed port change is logged and the loop goes on; the answer stays true.
    if (s.bSetPort && !SetPrinterPort(s.szDriverName, s.szPortName)) {
      GetLog().WriteLog("Set %s printer port to %s => fail", s.szDriverName, s.szPortName);
    }
  }
  return true;
}

bool CMyPrinter::RenamePrinters() {
  for (int i = 0; i < m_nCount; ++i) {
    const PRINTER_SETTING& s = m_pSettings[i];
    // Renames from the driver name to the chosen printer name; results are ignored.
    if (s.bInstalled && *s.szPrinterName) RenamePrinter(s.szDriverName, s.szPrinterName);
  }
  return true;
}

bool CMyPrinter::DiagnosePrinters() {
  CInstallEnv* env = GetInstallEnvPtr();
  // Without an install environment nothing is diagnosed, and the answer is still true.
  if (!env) return true;
  const CProgramInfo& program = env->m_ProgramInfo;
  for (int i = 0; i < m_nCount; ++i) {
    const PRINTER_SETTING& s = m_pSettings[i];
    if (s.bInstalled) {
      // Each installed record is passed with the program's MFG, MDL and VIDPID texts;
      // DiagnosisEx's answers are not used.
      env->m_ExtDll.DiagnosisEx(program.m_cstrMFG.c_str(), s.szPrinterName, program.m_cstrMDL.c_str(),
                                program.m_cstrVIDPID.c_str(), 0);
    }
  }
  return true;
}
