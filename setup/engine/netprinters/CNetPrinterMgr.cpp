// CNetPrinterMgr: the network section, device checks, TCP/IP ports and their records, addresses,
// shared printers and the firewall around searches.
#include "CNetPrinterMgr.h"

#include <cstring>
#include <string>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CMyPrinter.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupFiles.h"
#include "SetupSystem.h"
#include "SpoolerLists.h"
#include "platform/Modules.h"
#include "platform/Services.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/Winsock.h"

namespace {


CString PortRecordKey() { return GetInstallingKeyPath() + "\\Port"; }

// The file name after the last backslash.
std::string FileNamePart(const char* path) {
  std::string text = path ? path : "";
  size_t slash = text.rfind('\\');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The OS-specific variant of a key (KEY_<OS name>), else the key itself.
bool GetOsVariant(CInstallProfile& profile, const char* section, const char* key, CString& out) {
  CString os = GetInstallInfo().GetOSName();
  if (!os.IsEmpty() && profile.GetString(section, FormatAnsi("%s_%s", key, os.c_str()).c_str(), out)) return true;
  return profile.GetString(section, key, out);
}

}  // namespace

CNetPrinterMgr::CNetPrinterMgr() {
  std::memset(m_szNetId, 0, sizeof m_szNetId);
  for (char* text : {m_szMonitorName, m_szMonitorFile, m_szSnmpFile, m_szCopyFile, m_szNetMutexName, m_szUncError,
                     m_szIPError, m_szNotMatched, m_szMonitorError}) {
    text[0] = '\0';
  }
  CopyBounded(m_szCommunity, sizeof m_szCommunity, kDefaultCommunity);
  WSADATA data{};
  m_nWsaResult = WSAStartup(0x0202, &data);
}

CNetPrinterMgr::~CNetPrinterMgr() {
  if (m_nWsaResult == 0) WSACleanup();
}

std::vector<const char*> CNetPrinterMgr::DeviceStrings() const {
  std::vector<const char*> strings;
  for (int i = 0; i < m_nNetIdCount && i < kMaxNetIdStrings; ++i) strings.push_back(m_szNetId[i]);
  return strings;
}

bool CNetPrinterMgr::GetNetworkPrinterInfo(const char* section) {
  if (IsEmptyText(section)) return false;
  CInstallProfile& data = GetDataProfile();
  CInstallEnv& env = GetInstallEnv();
  CString value;
  m_nNetIdCount = 0;
  if (data.GetString(section, "NET_ID_STRING", value)) {
    std::string_view text = value.c_str();
    size_t at = 0;
    while (at <= text.size() && m_nNetIdCount < kMaxNetIdStrings) {
      size_t end = text.find(',', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view piece = TrimChars(text.substr(at, end - at), " \t\"'");
      CopyBounded(m_szNetId[m_nNetIdCount++], kNetInfoText, piece);
      at = end + 1;
    }
  }
  for (char* text : {m_szMonitorName, m_szMonitorFile, m_szSnmpFile, m_szCopyFile, m_szNetMutexName}) text[0] = '\0';
  m_bNoMonitor = 0;
  value = "";
  GetOsVariant(data, section, "MONITOR_FILE", value);
  CopyBounded(m_szMonitorFile, kNetInfoText, env.ConvertVariable(value.c_str()).c_str());
  if (!*m_szMonitorFile) {
    m_bNoMonitor = 1;
    return true;
  }
  if (GetOsVariant(data, section, "MONITOR_NAME", value)) CopyBounded(m_szMonitorName, kNetInfoText, value.c_str());
  if (GetOsVariant(data, section, "SNMP_FILE", value)) {
    CopyBounded(m_szSnmpFile, kNetInfoText, env.ConvertVariable(value.c_str()).c_str());
  }
  if (data.GetString(section, "COPY_FILE", value)) CopyBounded(m_szCopyFile, kNetInfoText, value.c_str());
  if (data.GetString(section, "NET_MUTEX_NAME", value)) CopyBounded(m_szNetMutexName, kNetInfoText, value.c_str());
  if (!*m_szNetMutexName) CopyBounded(m_szNetMutexName, kNetInfoText, "TolvaneMutex");
  return true;
}

void CNetPrinterMgr::LoadFixedMessages() {
  CInstallProfile& configure = GetConfigureProfile();
  struct {
    const char* key;
    char* text;
  } messages[] = {{"FIXED_UNC_ERROR", m_szUncError},
                  {"FIXED_IP_ERROR", m_szIPError},
                  {"FIXED_PRINT_NOT_MACHED", m_szNotMatched},
                  {"FIXED_MONITOR_ERROR", m_szMonitorError}};
  for (auto& m : messages) {
    CString value;
    if (configure.GetString("COMMON_MESSAGES", m.key, value)) {
      CopyBounded(m.text, kNetInfoText, value.c_str());
    } else {
      CopyBounded(m.text, kNetInfoText, FormatAnsi("[COMMON_MESSAGES]\r\n%s", m.key));
    }
  }
}

void CNetPrinterMgr::SetCommunityName(const char* text) {
  if (IsEmptyText(text)) return;
  CopyBounded(m_szCommunity, sizeof m_szCommunity, text);
}

namespace {

// A configured message with one "%s": the text goes in its place as it is (no other formatting
// reaches the text, which may come from the user or a device).
std::string FillIn(const char* format, const char* text) {
  std::string message = format ? format : "";
  size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, text ? text : "");
  return message;
}

// Asks a configured yes/no question about the text, No by default; true on Yes.
bool AskYes(const char* format, const char* text) {
  return SetupMessageBox(GetWizardWnd(), FillIn(format, text).c_str(), GetProgramInfo().m_cstrProgramName.c_str(),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace

void CNetPrinterMgr::Warn(const char* format, const char* text) {
  SetupMessageBox(GetWizardWnd(), FillIn(format, text).c_str(), GetProgramInfo().m_cstrProgramName.c_str(),
                  MB_OK | MB_ICONWARNING);
}

int CNetPrinterMgr::CheckIP(const char* ip, bool showError, bool quiet) {
  try {
    // The description comes from the device: read within its buffer only.
    std::vector<char> description(kNetInfoText, '\0');
    int result = GetExtDll().MyGetPrinterDescAdv(ip ? ip : "", description.data(), GetOptionInfo().m_bUsePublicOid,
                                                  m_szCommunity);
    if (result == 0) {
      description[kNetInfoText - 1] = '\0';
      GetLog().WriteLog("Check IP ==> %s", description.data());
      std::vector<const char*> strings = DeviceStrings();
      int missing = FindMissingDeviceString(description.data(), description.size(), strings.data(),
                                            static_cast<int>(strings.size()));
      if (missing >= 0) {
        GetLog().WriteLog("This IP is mismatched with %s", strings[missing]);
        return CHECK_IP_MISMATCHED;
      }
      return CHECK_IP_MATCHED;
    }
    if (showError) {
      if ((result == 1 || result == 2 || result == CHECK_IP_NO_ANSWER) && !quiet) {
        Warn(m_szIPError, ip);
        GetLog().WriteError(static_cast<DWORD>(result), "Check IP Error (%s)", ip ? ip : "");
      }
    } else {
      GetLog().WriteLog("Check IP ==> fail (%d)", result);
    }
    return result;
  } catch (...) {
    GetLog().WriteLog("GPF in CheckIP");
    return CHECK_IP_NO_ANSWER;
  }
}

bool CNetPrinterMgr::SetTcpIpPort(const char* ip, const char* portName, bool quiet) {
  if (IsEmptyText(ip)) {
    Warn(m_szIPError, "");
    GetLog().WriteLog("Set TCP/IP .. IP is empty!!");
    return false;
  }
  int result = CheckIP(ip, true, quiet);
  if (result == CHECK_IP_MATCHED) return CreateTcpIpPort(portName, ip, "");
  if (result != CHECK_IP_MISMATCHED) return false;
  GetLog().WriteLog("[%s] IP is not matched with this printer driver", ip);
  if (*m_szNotMatched && !AskYes(m_szNotMatched, ip)) return false;
  return CreateTcpIpPort(portName, ip, "");
}

bool CNetPrinterMgr::CreateTcpIpPort(const char* portName, const char* ip, const char* mac) {
  if (IsEmptyText(portName) || IsEmptyText(ip)) return false;
  CExtDll& helpers = GetExtDll();
  CopyNetworkFiles();
  // Three texts of 260 characters: monitor file, IPX address, SNMP file.
  char files[3][kNetText] = {};
  CopyBounded(files[0], kNetText, FileNamePart(m_szMonitorFile));
  CopyBounded(files[2], kNetText, FileNamePart(m_szSnmpFile));
  DeleteNetPorts();
  std::string macText, ipx;
  if (GetOptionInfo().m_bUseIpx) {
    macText = mac ? mac : "";
    char address[kNetText] = {};
    if (helpers.MyGetIPXAdv(ip, address, m_szCommunity) == 0) {
      address[kNetText - 1] = '\0';
      ipx = address;
    } else {
      GetLog().WriteLog("Get IPX address with IP(%s) fail!!!", ip);
    }
    CopyBounded(files[1], kNetText, ipx);
  }
  int created = helpers.MySetNetworkPortAdv(portName, ip, macText.c_str(), ipx.c_str(), m_szMonitorName, files[0],
                                            m_szNetMutexName, m_bNoMonitor, m_szCommunity);
  if (created != 0) {
    AddNetPortRecord(portName, ip);
    return true;
  }
  Warn(m_szMonitorError, portName);
  GetLog().WriteLog("Create TCP/IP Port Error (%s)", ip);
  return false;
}

bool CNetPrinterMgr::DeleteNetPorts() {
  CString key = PortRecordKey();
  DWORD count = 0;
  if (CRegistry::GetValue(key.c_str(), "NumOfNetPort", &count) != 0) return false;
  for (DWORD n = 0; n < count; ++n) {
    char port[4097] = {};
    if (CRegistry::GetValue(key.c_str(), FormatAnsi("NetPort_%u", n).c_str(), port) != 0) continue;
    GetExtDll().MyDelNetworkPort(port, m_szNetMutexName, m_bNoMonitor);
  }
  return true;
}

bool CNetPrinterMgr::AddNetPortRecord(const char* portName, const char* ip) {
  if (IsEmptyText(portName) || IsEmptyText(ip)) return false;
  CString key = PortRecordKey();
  DWORD count = 0;
  if (CRegistry::GetValue(key.c_str(), "NumOfNetPort", &count) != 0) count = 0;
  CRegistry::SetValue(key.c_str(), FormatAnsi("NetPort_%u", count).c_str(), portName);
  CRegistry::SetValue(key.c_str(), "NumOfNetPort", count + 1);
  return true;
}

bool CNetPrinterMgr::CopyNetworkFiles() {
  std::string_view list = m_szCopyFile;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string_view::npos) end = list.size();
    std::string entry(TrimChars(list.substr(at, end - at), " \t"));
    if (!entry.empty()) RunWizardCommand("CT_COPY_FILE", entry.c_str());
    at = end + 1;
  }
  std::string system = GetSystemDirInfo().GetSystemDir().c_str();
  if (!system.empty() && system.back() != '\\') system += '\\';
  for (const char* file : {m_szMonitorFile, m_szSnmpFile}) {
    if (*file) CopyOneFile(file, (system + FileNamePart(file)).c_str(), false);
  }
  return true;
}

bool CNetPrinterMgr::SetIP(const char* mac, const char* ip, const char* mask, const char* gateway) {
  if (IsEmptyText(mac) || IsEmptyText(ip) || IsEmptyText(mask) || IsEmptyText(gateway)) return false;
  int result = GetExtDll().SetIP(ip, gateway, mask, mac);
  if (result == 0) return true;
  GetLog().WriteError(static_cast<DWORD>(result), "SetIP");
  return false;
}

bool CNetPrinterMgr::GetPrinterDriverName(char* buffer, size_t size) {
  CMyPrinter* printers = GetMyPrinter();
  if (!buffer || size == 0 || !printers) return false;
  PRINTER_SETTING* first = new PRINTER_SETTING;
  bool ok = printers->GetPrinterSetting(0, first) && *first->szDriverName;
  if (ok) CopyBounded(buffer, size, first->szDriverName);
  delete first;
  return ok;
}

int CNetPrinterMgr::AddNetworkConnection(const char* unc) {
  std::string remote = unc ? unc : "";
  NETRESOURCEA resource{};
  resource.dwScope = RESOURCE_GLOBALNET;
  resource.dwType = RESOURCETYPE_PRINT;
  resource.lpRemoteName = remote.data();
  DWORD result = WNetAddConnection3A(GetWizardWnd(), &resource, nullptr, nullptr,
                                     CONNECT_INTERACTIVE | CONNECT_UPDATE_PROFILE);
  if (result == NO_ERROR) return 2;
  if (result == ERROR_ALREADY_ASSIGNED) return 1;
  GetLog().WriteError(result, "Add Network Connection");
  return 0;
}

bool CNetPrinterMgr::AddLocalPortXcv(const char* unc) {
  int connected = AddNetworkConnection(unc);
  if (connected == 0) return false;
  if (connected == 1) return true;
  std::u16string wide = platform::AnsiToUtf16(unc);
  char16_t server[] = u",XcvMonitor Local Port";
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE xcv = nullptr;
  if (!OpenPrinterW(server, &xcv, &defaults)) {
    GetLog().WriteError(GetLastError(), "OpenPrinter");
    return false;
  }
  bool ok = false;
  HMODULE spool = LoadLibraryA("Winspool.drv");
  using XcvData = BOOL (*)(HANDLE, PCWSTR, PBYTE, DWORD, PBYTE, DWORD, PDWORD, PDWORD);
  auto xcvData = spool ? reinterpret_cast<XcvData>(GetProcAddress(spool, "XcvDataW")) : nullptr;
  if (!spool) {
    GetLog().WriteError(GetLastError(), "LoadLibrary");
  } else if (!xcvData) {
    GetLog().WriteError(GetLastError(), "GetProcAddress");
  } else {
    DWORD needed = 0, status = 0;
    ok = xcvData(xcv, u"AddPort", reinterpret_cast<PBYTE>(wide.data()),
                 static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t)), nullptr, 0, &needed, &status) != FALSE;
    GetLog().WriteLog(ok ? "Add Local Port Success (%s) [%d] [%d]" : "Add Local Port fail (%s) [%d] [%d]", unc,
                      static_cast<int>(status), static_cast<int>(GetLastError()));
  }
  if (spool) FreeLibrary(spool);
  ClosePrinter(xcv);
  return ok;
}

bool CNetPrinterMgr::AddLocalPortEx(const char* unc) {
  if (AddNetworkConnection(unc) == 0) return false;
  std::u16string wide = platform::AnsiToUtf16(unc);
  char16_t monitor[] = u"Local Port";
  PORT_INFO_1W info{wide.data()};
  HMODULE spool = LoadLibraryA("Winspool.drv");
  auto addPort = spool ? reinterpret_cast<BOOL (*)(LPWSTR, DWORD, LPBYTE, LPWSTR)>(GetProcAddress(spool, "AddPortExW"))
                       : nullptr;
  bool ok = addPort && addPort(nullptr, 1, reinterpret_cast<LPBYTE>(&info), monitor);
  DWORD error = GetLastError();
  if (spool) FreeLibrary(spool);
  if (ok) {
    GetLog().WriteLog("Add Local Port Success (%s)", unc);
    return true;
  }
  if (ComparePortName(unc)) {
    GetLog().WriteLog("(%s) is valid port", unc);
    return true;
  }
  GetLog().WriteError(error, "Add Local Port");
  return false;
}

int CNetPrinterMgr::AddSharedPrinterPort(const char* unc) {
  int id = 0, family = 0;
  GetOSVersion(&id, &family);
  int result = 0;
  if (family == OS_FAMILY_9X) result = AddNetworkConnection(unc);
  else if (family == OS_FAMILY_NT4) result = AddLocalPortEx(unc) ? 1 : 0;
  else if (family == OS_FAMILY_NT5) result = AddLocalPortXcv(unc) ? 1 : 0;
  if (result == 0) Warn(m_szUncError, unc);
  return result;
}

int CNetPrinterMgr::CheckUNCPort(const char* unc) {
  try {
    char expected[kNetInfoText] = {};
    if (!GetPrinterDriverName(expected, sizeof expected)) return 0;
    std::string shared;
    DWORD error = ReadPrinter2(unc, PRINTER_ACCESS_USE, [&](const PRINTER_INFO_2W& info) {
      if (info.pDriverName) shared = platform::Utf16ToAnsi(info.pDriverName);
    });
    if (error) {
      GetLog().WriteError(error, "Open Printer(%s)", unc ? unc : "");
      return 0;
    }
    shared = ToUpperAnsi(shared);
    for (const char* suffix : {" PCL 6", " PCL6", " PS"}) ReplaceAll(shared, suffix, "");
    shared = std::string(TrimChars(shared, " "));
    return ToUpperAnsi(expected).find(shared) != std::string::npos ? 1 : 2;
  } catch (...) {
    GetLog().WriteLog("\r\n !!!! GPF in CheckUNCPort !!!! \r\n");
    return 0;
  }
}

bool CNetPrinterMgr::ConnectUNC(const char* unc) {
  try {
    if (!AddSharedPrinterPort(unc)) return false;
    int check = CheckUNCPort(unc);
    if (check == 0) {
      Warn(m_szUncError, unc);
      return false;
    }
    if (check == 2 && *m_szNotMatched && !AskYes(m_szNotMatched, unc)) return false;
    DeleteNetPorts();
    return true;
  } catch (...) {
    GetLog().WriteLog("\r\n GPF occurred in ConnectUNC \r\n");
    return false;
  }
}

bool CNetPrinterMgr::ControlFirewall(bool stop) {
  int id = 0, family = 0;
  GetOSVersion(&id, &family);
  const char* service = id == OS_WINXP || id == OS_WIN2003 ? "SharedAccess"
                        : id == OS_VISTA || id == OS_VISTA_SERVER ? "mpssvc"
                                                                   : nullptr;
  DWORD state = 0;
  if (stop) {
    if (!service || !GetOptionInfo().m_bStopFirewall) return false;
    if (QueryServiceState(service, &state) != 0 || state != SERVICE_RUNNING) return false;
    return StopServiceAndWait(service, &state) == 0;
  }
  if (service) StartServiceAndWait(service, &state);
  return true;
}
