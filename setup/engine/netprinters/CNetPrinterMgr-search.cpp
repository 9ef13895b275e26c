// CNetPrinterMgr: the searches — SNMP discovery with host names and merged duplicates, the set-IP
// search through the IP-setting helper, the locally connected devices — and reverse lookups.
#include <cstring>
#include <string>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CNetPrinterMgr.h"
#include "CSetupApp.h"
#include "platform/Modules.h"
#include "platform/Winsock.h"

namespace {

// Restarts the firewall when the search stopped it, on every way out.
class FirewallPause {
 public:
  explicit FirewallPause(CNetPrinterMgr& manager) : m_manager(manager), m_stopped(manager.ControlFirewall(true)) {}
  ~FirewallPause() {
    if (m_stopped) m_manager.ControlFirewall(false);
  }
  FirewallPause(const FirewallPause&) = delete;
  FirewallPause& operator=(const FirewallPause&) = delete;

 private:
  CNetPrinterMgr& m_manager;
  bool m_stopped;
};


}  // namespace

int DiscoveryCallback(const char* name, const char* deviceId, const char* mac, const char* ipv4, const char* ipv6) {
  try {
    // The texts come from devices: each is read only as far as its field.
    char id[kNetText], address[kNetText], address6[kNetText], macText[kNetText];
    CopyDeviceText(id, kNetText, deviceId);
    CopyDeviceText(address, kNetText, ipv4);
    CopyDeviceText(address6, kNetText, ipv6);
    CopyDeviceText(macText, kNetText, mac);
    if (!*address && !*address6) {
      GetLog().WriteLog("SNMP Discovery - No IP Address !! DeviceID:(%s), Mac:(%s)", id, macText);
      return 1;
    }
    if (CNetPrinterMgr* manager = GetNetPrinterMgr()) manager->AddSnmpPrinter(name, id, macText, address, address6);
    if (*address) {
      GetLog().WriteLog("SNMP Discovery(IPv4) - IP:(%s), DeviceID:(%s), Mac:(%s)", address, id, macText);
    } else {
      GetLog().WriteLog("SNMP Discovery(IPv6) - IP:(%s), DeviceID:(%s), Mac:(%s)", address6, id, macText);
    }
  } catch (...) {
    GetLog().WriteLog("SNMP Discovery Callback GPF !!!!!!");
  }
  return 1;
}

void CNetPrinterMgr::AddSnmpPrinter(const char* name, const char* deviceId, const char* mac, const char* ipv4,
                                    const char* ipv6) {
  NET_PRINTER_ITEM item;
  std::vector<const char*> strings = DeviceStrings();
  FillDiscoveryRecord(&item, name, deviceId, mac, ipv4, ipv6, strings.data(), static_cast<int>(strings.size()));
  m_FoundList.push_back(item);
}

void CNetPrinterMgr::CheckSameDevice() {
  try {
    for (size_t i = 0; i < m_FoundList.size(); ++i) {
      for (size_t j = i + 1; j < m_FoundList.size(); ++j) {
        NET_PRINTER_ITEM& a = m_FoundList[i];
        NET_PRINTER_ITEM& b = m_FoundList[j];
        if (!*a.szMacAddress || !*b.szMacAddress || !EqualNoCaseAnsi(a.szMacAddress, b.szMacAddress)) continue;
        GetLog().WriteLog("Same Device - i:(%d), j:(%d), Mac:(%s)", static_cast<int>(i), static_cast<int>(j),
                          a.szMacAddress);
        if (!*a.szIPAddress) {
          CopyBounded(a.szIPAddress, kNetText, b.szIPAddress);
          a.bMergedIP = 1;
        }
        if (!*a.szIPv6Address && *b.szIPv6Address) CopyBounded(a.szIPv6Address, kNetText, b.szIPv6Address);
        if (!*a.szHostName && *b.szHostName) CopyBounded(a.szHostName, kNetText, b.szHostName);
        a.bNetwork = 1;
        a.bMatched = a.bMatched || b.bMatched ? 1 : 0;
        ClearNetPrinterItem(&b);
      }
    }
  } catch (...) {
    GetLog().WriteLog("GPF in Check Same Device!!!");
  }
}

int CNetPrinterMgr::SearchSnmpPrinter() {
  FirewallPause firewall(*this);
  m_bMatchedFound = 0;
  m_FoundList.clear();
  m_nSnmpCount = 0;
  try {
    GetLog().WriteLog("Start SNMP Discovery ................");
    int result = GetExtDll().SnmpDiscoveryAdv(DiscoveryCallback, m_szCommunity);
    GetLog().WriteLog("Result of SNMP Discovery : (%d) ", result);
    m_nSnmpCount = static_cast<int>(m_FoundList.size());
    GetLog().WriteLog("SNMP Discovery : (%d) printers", m_nSnmpCount);
    if (m_nSnmpCount == 0) {
      GetLog().WriteLog("There is no printer via SNMP Discovery... !!!!");
    } else {
      for (NET_PRINTER_ITEM& item : m_FoundList) {
        if (!item.bMatched) continue;
        m_bMatchedFound = 1;
        for (const char* address : {item.szIPAddress, item.szIPv6Address}) {
          if (!*address) continue;
          if (MyGetHostName(address, item.szHostName) == 0) {
            GetLog().WriteLog("HostName[%s] = %s", address, item.szHostName);
            break;
          }
          item.szHostName[0] = '\0';
        }
      }
      CheckSameDevice();
    }
    int local = 0;
    if (!GetOptionInfo().m_bRemoteInstall) {
      local = SearchLocalPrinters(&m_FoundList, m_nSnmpCount, 2 * m_nSnmpCount + 256);
    }
    m_nFoundCount = m_nSnmpCount + local;
    return m_nSnmpCount;
  } catch (...) {
    GetLog().WriteLog("GPF occurred in SearchSnmpPrinter");
    return 0;
  }
}

int CNetPrinterMgr::SearchLocalPrinters(std::vector<NET_PRINTER_ITEM>* list, int count, int limit) {
  if (!list || count < 0 || count >= limit) return 0;
  try {
    const CProgramInfo& program = GetProgramInfo();
    // Up to 16384 bytes of port names, each with its terminator.
    std::vector<char> ports(16384 + 1, '\0');
    int found = 0;
    GetExtDll().GetDevicePort(program.m_cstrMFG.c_str(), program.m_cstrMDL.c_str(), program.m_cstrVIDPID.c_str(),
                              ports.data(), &found);
    ports[16384] = '\0';
    GetLog().WriteLog("Num Of Local Printer = %d", found);
    if (found < 1 || found > 255) return 0;
    int added = 0;
    size_t at = 0;
    for (int n = 0; n < found && at < 16384 && ports[at]; ++n) {
      const char* port = ports.data() + at;
      size_t length = strnlen(port, 16384 - at);
      NET_PRINTER_ITEM item;
      ClearNetPrinterItem(&item);
      CopyBounded(item.szName, kNetText,
                  FormatAnsi("%s %s", program.m_cstrMFG.c_str(), program.m_cstrMDL.c_str()));
      CopyDeviceText(item.szIPAddress, kNetText, port);
      item.bMatched = 1;
      list->push_back(item);
      GetLog().WriteLog("Local Printer Port[%d] = %s", n, item.szIPAddress);
      ++added;
      at += length + 1;
    }
    return added;
  } catch (...) {
    GetLog().WriteLog("\r\n GPF occurred in Search Local Printer \r\n");
    return 0;
  }
}

int CNetPrinterMgr::SearchPrinter() {
  FirewallPause firewall(*this);
  m_IPSetList.clear();
  m_nIPSetCount = 0;
  try {
    int waiting = GetIPSetPrinters(nullptr, 0);
    if (waiting != 0) {
      m_nIPSetCount = GetIPSetPrinters(&m_IPSetList, 2 * waiting + 256);
      GetLog().WriteLog("Search Set IP Printer : (%d)", m_nIPSetCount);
    }
    return m_nIPSetCount;
  } catch (...) {
    GetLog().WriteLog("GPF occurred in SearchPrinter");
    return 0;
  }
}

int CNetPrinterMgr::GetIPSetPrinters(std::vector<NET_PRINTER_ITEM>* list, int capacity) {
  try {
    CExtDll& helpers = GetExtDll();
    int count = 0;
    if (!list) {
      int result = helpers.GetNetPrinter(nullptr, 0, &count);
      return result == 1 ? 0 : count;
    }
    if (capacity <= 0 || capacity > 65536) return 0;
    size_t size = static_cast<size_t>(capacity) * kNetDeviceEntrySize;
    std::vector<BYTE> buffer(size, 0);
    int result = helpers.GetNetPrinter(buffer.data(), static_cast<int>(size), &count);
    if (result != 0) return 0;
    // The helper's count is believed only as far as the buffer holds entries.
    count = BoundedDeviceCount(count, size);
    GetLog().WriteLog("Get Set IP Printer list success [%d]", count);
    for (int i = 0; i < count; ++i) {
      NET_PRINTER_ITEM item;
      std::string line;
      if (!ReadNetDeviceEntry(buffer.data(), size, i, &item, &line)) break;
      GetLog().WriteLine(line.c_str());
      list->push_back(item);
    }
    return count;
  } catch (...) {
    GetLog().WriteLog("\r\n GPF occurred in Search Network Printer \r\n");
    if (list) list->clear();
    return 0;
  }
}

int CNetPrinterMgr::MyGetHostName(const char* address, char* hostName) {
  if (m_nWsaResult != 0) {
    GetLog().WriteLog("WSAStartup fail!!!");
    return CHECK_IP_NO_ANSWER;
  }
  if (IsEmptyText(address) || !hostName) return CHECK_IP_NO_ANSWER;
  try {
    HMODULE ws2 = LoadLibraryA("Ws2_32.dll");
    if (!ws2) GetLog().WriteLog("Fail LoadLibrary : Ws2_32.dll   !!!!");
    using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    using FreeAddrInfo = void (*)(addrinfo*);
    using GetNameInfo = int (*)(const sockaddr*, int, char*, DWORD, char*, DWORD, int);
    auto getAddr = ws2 ? reinterpret_cast<GetAddrInfo>(GetProcAddress(ws2, "getaddrinfo")) : nullptr;
    auto freeAddr = ws2 ? reinterpret_cast<FreeAddrInfo>(GetProcAddress(ws2, "freeaddrinfo")) : nullptr;
    auto getName = ws2 ? reinterpret_cast<GetNameInfo>(GetProcAddress(ws2, "getnameinfo")) : nullptr;
    int answer = CHECK_IP_NO_ANSWER;
    if (getAddr && getName && freeAddr) {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_protocol = IPPROTO_TCP;
      addrinfo* found = nullptr;
      bool v6 = false;
      int error = getAddr(address, nullptr, &hints, &found);
      if (error != 0) {
        hints.ai_family = AF_INET6;
        v6 = true;
        error = getAddr(address, nullptr, &hints, &found);
      }
      if (error != 0) {
        GetLog().WriteError(static_cast<DWORD>(error), "MyGetHostName");
        GetLog().WriteLog("Warning in MyGetHostName !!!");
        answer = error;
      } else {
        char name[NI_MAXHOST] = {};
        if (getName(found->ai_addr, static_cast<int>(found->ai_addrlen), name, sizeof name, nullptr, 0, NI_NAMEREQD) ==
            0) {
          name[sizeof name - 1] = '\0';
          // The name counts only when it resolves forward again.
          addrinfo* back = nullptr;
          if (getAddr(name, nullptr, nullptr, &back) == 0) {
            freeAddr(back);
            CopyDeviceText(hostName, kNetText, name);
            GetLog().WriteLog(v6 ? "Success Get Host Name(IPv6) - IP:(%s) , HostName:(%s) "
                                 : "Success Get Host Name(IPv4) - IP:(%s) , HostName:(%s) ",
                              address, hostName);
            answer = 0;
          }
        }
        freeAddr(found);
      }
    } else {
      unsigned long ip = inet_addr(address);
      hostent* entry = gethostbyaddr(reinterpret_cast<const char*>(&ip), 4, AF_INET);
      if (entry && entry->h_name) {
        CopyDeviceText(hostName, kNetText, entry->h_name);
        GetLog().WriteLog("Success Get Host Name : (%s)", hostName);
        answer = 0;
      }
    }
    if (ws2) FreeLibrary(ws2);
    return answer;
  } catch (...) {
    GetLog().WriteLog("GPF in MyGetHostName !!!");
    return CHECK_IP_NO_ANSWER;
  }
}
