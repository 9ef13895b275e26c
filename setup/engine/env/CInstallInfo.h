// CInstallInfo: destination, port, address, OS definition and the shared state flags of one installation.
#pragma once

#include "CInstallProfile.h"
#include "CString.h"

class CInstallEnv;

class CInstallInfo {
 public:
  virtual ~CInstallInfo() {}

  bool Init(CInstallEnv& env);
  bool FindOSDefine();
  void SetDestDir(const char* folder);
  // Asks the utility library for the device's port; true when a device was found (with
  // `lptOnly` only on a parallel port). The port found is not stored.
  bool FindDevicePort(bool lptOnly);
  // DEFAULT_PORT when the spooler has such a port; else FILE: with USB_ONLY, else LPT1: when the
  // spooler has it, else FILE:.
  CString GetDefaultPort();
  void SetPrinterInstalled(bool installed);
  void SetIP(const char* address);
  void SetPort(const char* port);

  CString GetProgramDir() const { return m_cstrProgramDir; }
  CString GetDestDir() const { return m_cstrDestDir; }
  CString GetDefaultDestDir() const { return m_cstrDefaultDestDir; }
  CString GetDestInstDir() const { return m_cstrDestInstDir; }
  CString GetOSDir() const { return m_cstrOSDir; }
  CString GetOSName() const { return m_cstrOSName; }
  CString GetPort() const { return m_cstrPort; }
  CString GetIP() const { return m_cstrIP; }

  CString m_cstrProgramDir, m_cstrDestDir, m_cstrDefaultDestDir, m_cstrDestInstDir, m_cstrOSDir, m_cstrOSName,
      m_cstrPort, m_cstrIP;
  bool m_bNetworkPort = false;
  bool m_bPrinterInstalled = false;
  bool m_bDeviceConnected = false;
  bool m_bPageFlag1 = false;
  bool m_bPageFlag2 = false;
  bool m_bInstalled = false;
  CInstallProfile* m_pDataProfile = nullptr;
  char m_szMFG[260] = {};
  char m_szMDL[260] = {};
  char m_szVIDPID[260] = {};

 private:
  void CreateDirLevels(const CString& folder);
  void RemoveDirAndEmptyParents(const CString& folder);
  bool LookupOS(const CString& key);

  CInstallEnv* m_pEnv = nullptr;
};
