// CNetPrinterMgr: the installer's network printers — devices found by SNMP discovery, by the
// IP-setting helper and connected locally; device checks, addresses, TCP/IP ports and their
// records, and connections to shared printers.
#pragma once

#include <vector>

#include "NetDeviceReaders.h"
#include "platform/Types.h"

constexpr size_t kNetInfoText = 16384;
constexpr int kMaxNetIdStrings = 10;
// The SNMP community until the user names another (the network printer page).
inline constexpr const char kDefaultCommunity[] = "mivesk";

// Answers of CheckIP beyond the helper's own codes.
enum { CHECK_IP_MATCHED = 0, CHECK_IP_MISMATCHED = 3, CHECK_IP_NO_ANSWER = 4096 };

class CNetPrinterMgr {
 public:
  // Counts 0, the community kDefaultCommunity, Winsock 2.2 started.
  CNetPrinterMgr();
  virtual ~CNetPrinterMgr();
  CNetPrinterMgr(const CNetPrinterMgr&) = delete;
  CNetPrinterMgr& operator=(const CNetPrinterMgr&) = delete;

  bool GetNetworkPrinterInfo(const char* section);
  void LoadFixedMessages();
  void SetCommunityName(const char* text);
  const char* GetCommunityName() const { return m_szCommunity; }

  int SearchSnmpPrinter();
  int SearchPrinter();
  int GetIPSetPrinters(std::vector<NET_PRINTER_ITEM>* list, int capacity);
  int SearchLocalPrinters(std::vector<NET_PRINTER_ITEM>* list, int count, int limit);
  void AddSnmpPrinter(const char* name, const char* deviceId, const char* mac, const char* ipv4, const char* ipv6);
  void CheckSameDevice();
  int MyGetHostName(const char* address, char* hostName);

  int CheckIP(const char* ip, bool showError, bool quiet);
  bool SetTcpIpPort(const char* ip, const char* portName, bool quiet);
  bool CreateTcpIpPort(const char* portName, const char* ip, const char* mac);
  bool DeleteNetPorts();
  bool AddNetPortRecord(const char* portName, const char* ip);
  bool CopyNetworkFiles();
  bool SetIP(const char* mac, const char* ip, const char* mask, const char* gateway);

  bool ConnectUNC(const char* unc);
  int AddSharedPrinterPort(const char* unc);
  int AddNetworkConnection(const char* unc);
  bool AddLocalPortXcv(const char* unc);
  bool AddLocalPortEx(const char* unc);
  int CheckUNCPort(const char* unc);
  bool GetPrinterDriverName(char* buffer, size_t size);
  bool ControlFirewall(bool stop);

  char m_szNetId[kMaxNetIdStrings][kNetInfoText];
  int m_nNetIdCount = 0;
  char m_szMonitorName[kNetInfoText];
  char m_szMonitorFile[kNetInfoText];
  char m_szSnmpFile[kNetInfoText];
  char m_szCopyFile[kNetInfoText];
  char m_szNetMutexName[kNetInfoText];
  char m_szUncError[kNetInfoText];
  char m_szIPError[kNetInfoText];
  char m_szNotMatched[kNetInfoText];
  char m_szMonitorError[kNetInfoText];
  char m_szCommunity[260];
  BYTE m_bNoMonitor = 0;
  BYTE m_bMatchedFound = 0;
  int m_nFoundCount = 0;
  int m_nIPSetCount = 0;
  int m_nSnmpCount = 0;
  std::vector<NET_PRINTER_ITEM> m_IPSetList;
  std::vector<NET_PRINTER_ITEM> m_FoundList;
  int m_nWsaResult = -1;

 private:
  // The device strings as a list of pointers for the readers.
  std::vector<const char*> DeviceStrings() const;
  void Warn(const char* format, const char* text);
};

// Called by the network helper once per answering device during a discovery. Answers 1.
int DiscoveryCallback(const char* name, const char* deviceId, const char* mac, const char* ipv4, const char* ipv6);
