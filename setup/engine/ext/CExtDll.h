// CExtDll: the helper libraries and programs of the installation's data folder, bound by name,
// with guarded wrappers around their exports.
#pragma once

#include <atomic>

#include "CString.h"
#include "platform/Types.h"

class CInstallProfile;

// Exports of the helper libraries, as the installer calls them.
extern "C" {
// Fills `port` (260 characters) with the device's port and *count with the number of ports found
// (-1: USB is not available); answers the count.
typedef int (*PFN_GETDEVICEPORT)(const char* mfg, const char* mdl, const char* vidpid, char* port, int* count);
// Reads the IEEE 1284 device ID at `port` into `deviceId` (16384 characters); 0 is a failure.
typedef int (*PFN_MYGETDEVICEIDFROMPORT)(const char* port, char* deviceId);
// Reads the description of the device at `address` into `buffer` (16384 characters); 0 means read.
typedef int (*PFN_MYGETPRINTERDESC)(const char* address, char* buffer, int publicOid);
typedef int (*PFN_MYGETPRINTERDESCADV)(const char* address, char* buffer, int publicOid, const char* community);
typedef int (*PFN_MODEL)(const char* model);
typedef int (*PFN_NOARGS)();
typedef int (*PFN_MODEL_VIDPID)(const char* model, const char* vidpid);
typedef int (*PFN_SAVEFILE)(const char* file, const char* key, int flags);
typedef int (*PFN_GETDISKFREESPACEVL)(const char* folder);
typedef int (*PFN_MYINSTALL)(int reserved, const char* installingKey, const char* itemKey, int number);
typedef int (*PFN_MYCREATESHORTCUT)(int reserved, const char* installingKey, const char* shortcutKey);
typedef int (*PFN_DIAGNOSIS)(const char* mfg, const char* printer, const char* mdl, const char* vidpid);
typedef int (*PFN_DIAGNOSISEX)(const char* mfg, const char* printer, const char* mdl, const char* vidpid, int number);
typedef int (*PFN_PRINTTESTPAGE)(const char* printer, const char* text, const char* address, const char* resourceDll,
                                 const char* picture);
typedef int (*PFN_PRINTER_FILE)(const char* printer, const char* file);
typedef int (*PFN_MYSETNETWORKPORTEX)(const char* port, const char* ip, const char* mac, const char* ipx,
                                      const char* monitor, const char* files, const char* mutex, int noMonitor);
typedef int (*PFN_MYSETNETWORKPORTADV)(const char* port, const char* ip, const char* mac, const char* ipx,
                                       const char* monitor, const char* files, const char* mutex, int noMonitor,
                                       const char* community);
typedef int (*PFN_MYDELNETWORKPORT)(const char* port, const char* mutex, int noMonitor);
// Reads the IPX address of the device at `address` into `buffer` (260 characters).
typedef int (*PFN_MYGETIPX)(const char* address, char* buffer);
typedef int (*PFN_MYGETIPXADV)(const char* address, char* buffer, const char* community);
// Called once per device that a discovery finds: name, device ID, MAC, IPv4 and IPv6 address.
typedef int (*PFN_DISCOVERYCALLBACK)(const char* name, const char* deviceId, const char* mac, const char* ipv4,
                                     const char* ipv6);
typedef int (*PFN_SNMPDISCOVERY)(PFN_DISCOVERYCALLBACK callback);
typedef int (*PFN_SNMPDISCOVERYADV)(PFN_DISCOVERYCALLBACK callback, const char* community);
typedef int (*PFN_PREINSTALL)(const char* commandLine, HWND owner);
typedef int (*PFN_SETIP)(const char* ip, const char* gateway, const char* mask, const char* mac);
// Fills `buffer` (`size` bytes) with 65-byte device entries and *count with their number; 0 is success.
typedef int (*PFN_GETNETPRINTER)(void* buffer, int size, int* count);
// Installs on one remote computer; nonzero is success. `info` is a 2048-byte record.
typedef int (*PFN_DOREMOTEINSTALL)(void* info);
}

// Answers of CheckDeviceModel.
enum { DEVICE_NO_ANSWER = 0, DEVICE_MATCHES = 1, DEVICE_OTHER_MODEL = 2 };

class CExtDll {
 public:
  CExtDll();
  virtual ~CExtDll();
  CExtDll(const CExtDll&) = delete;
  CExtDll& operator=(const CExtDll&) = delete;

  // Load(section), then GetFunctions(). Always true.
  bool Init(const char* section);
  // Resolves each role's path (the most specific section, INSTALLER_FILE_INFO, the default) and
  // loads the libraries. Always true.
  bool Load(const char* section);
  // Looks up every export of the loaded libraries by name; a missing one stays null. Always true.
  bool GetFunctions();

  CString GetUninstallerPath() const { return m_szUninstaller; }
  CString GetDrimblePath() const { return m_szDrimble; }
  CString GetResourceDllPath() const { return m_szResourceDll; }
  CString GetNetworkManDllPath() const { return m_szNetworkManDll; }

  // Guarded wrappers: each logs its call, and a missing export or a fault inside the helper answers
  // the export's fixed value (the Adv exports fall back to the older export when missing).
  int GetDevicePort(const char* mfg, const char* mdl, const char* vidpid, char* port, int* count);
  int StartPreventPnP(const char* model);
  int EndPreventPnP(const char* model);
  // The Plug and Play threads call these two every few seconds: a missing export or a fault is
  // logged when it begins, not again while it lasts.
  int RemoveHardwareWizardDialog();
  int MySetForegroundNHWdDialog();
  int SystemRefresh(const char* model, const char* vidpid);
  int RemoveUnknownDev(const char* model, const char* vidpid);
  int SaveFile(const char* file, const char* key, int flags);
  int GetDiskFreeSpaceVL(const char* folder);
  int MyGetDeviceIDFromPort(const char* port, char* deviceId);
  int MyInstall(int reserved, const char* installingKey, const char* itemKey, int number);
  int MyCreateShortCut(int reserved, const char* installingKey, const char* shortcutKey);
  int Diagnosis(const char* mfg, const char* printer, const char* mdl, const char* vidpid);
  int DiagnosisEx(const char* mfg, const char* printer, const char* mdl, const char* vidpid, int number);
  int PrintTestPage(const char* printer, const char* text, const char* address, const char* resourceDll,
                    const char* picture);
  int MetaTestPage(const char* printer, const char* metafile);
  int PrintPrnFile(const char* printer, const char* file);
  int MySetNetworkPortEx(const char* port, const char* ip, const char* mac, const char* ipx, const char* monitor,
                         const char* files, const char* mutex, int noMonitor);
  int MyDelNetworkPort(const char* port, const char* mutex, int noMonitor);
  int MyGetPrinterDesc(const char* address, char* buffer, bool publicOid);
  int MyGetIPX(const char* address, char* buffer);
  int SnmpDiscovery(PFN_DISCOVERYCALLBACK callback);
  int SnmpDiscoveryAdv(PFN_DISCOVERYCALLBACK callback, const char* community);
  int MyGetPrinterDescAdv(const char* address, char* buffer, bool publicOid, const char* community);
  int MyGetIPXAdv(const char* address, char* buffer, const char* community);
  int MySetNetworkPortAdv(const char* port, const char* ip, const char* mac, const char* ipx, const char* monitor,
                          const char* files, const char* mutex, int noMonitor, const char* community);
  int Preinstall(const char* commandLine, HWND owner);
  int SetIP(const char* ip, const char* gateway, const char* mask, const char* mac);
  int GetNetPrinter(void* buffer, int size, int* count);
  // The remote-install thread's entry of the remote-install library; null when missing.
  PFN_DOREMOTEINSTALL GetDoRemoteInstall() const { return m_fn.m_pfnDoRemoteInstall; }

  // Whether the device at a port (network clear) or address (network set) is the model being
  // installed: DEVICE_MATCHES when its text holds MFG, MDL and `expected`.
  int CheckDeviceModel(const char* portOrAddress, const char* expected, bool network);

  // One module handle per helper library, null when it did not load.
  HMODULE m_hInstaller = nullptr, m_hUtility = nullptr, m_hRemote = nullptr, m_hDiagnosis = nullptr,
          m_hTestPage = nullptr, m_hNetworkMan = nullptr, m_hResource = nullptr, m_hPreInstaller = nullptr,
          m_hCaldrow = nullptr;

 private:
  void Free();

  char m_szResourceDll[260] = {};
  char m_szNetworkManDll[260] = {};
  char m_szUninstaller[260] = {};
  char m_szDrimble[260] = {};

  // The exports, null when missing; cleared together when the libraries are freed.
  struct Exports {
  // Utility library.
  PFN_GETDEVICEPORT m_pfnGetDevicePort = nullptr;
  PFN_MODEL m_pfnStartPreventPnP = nullptr;
  PFN_MODEL m_pfnEndPreventPnP = nullptr;
  PFN_NOARGS m_pfnRemoveHardwareWizardDialog = nullptr;
  PFN_NOARGS m_pfnMySetForegroundNHWdDialog = nullptr;
  PFN_MODEL_VIDPID m_pfnSystemRefresh = nullptr;
  PFN_MODEL_VIDPID m_pfnSystemRefreshOnly = nullptr;
  PFN_MODEL_VIDPID m_pfnRemoveUnknownDev = nullptr;
  PFN_SAVEFILE m_pfnSaveFile = nullptr;
  PFN_GETDISKFREESPACEVL m_pfnGetDiskFreeSpaceVL = nullptr;
  PFN_MYGETDEVICEIDFROMPORT m_pfnMyGetDeviceIDFromPort = nullptr;
  // Installer library.
  PFN_MYINSTALL m_pfnMyInstall = nullptr;
  PFN_MYCREATESHORTCUT m_pfnMyCreateShortCut = nullptr;
  // Diagnosis and test-page libraries.
  PFN_DIAGNOSIS m_pfnDiagnosis = nullptr;
  PFN_DIAGNOSISEX m_pfnDiagnosisEx = nullptr;
  PFN_PRINTTESTPAGE m_pfnPrintTestPage = nullptr;
  PFN_PRINTER_FILE m_pfnMetaTestPage = nullptr;
  PFN_PRINTER_FILE m_pfnPrintPrnFile = nullptr;
  // Network-manager library.
  PFN_MYSETNETWORKPORTEX m_pfnMySetNetworkPortEx = nullptr;
  PFN_MYDELNETWORKPORT m_pfnMyDelNetworkPort = nullptr;
  PFN_MYGETPRINTERDESC m_pfnMyGetPrinterDesc = nullptr;
  PFN_MYGETIPX m_pfnMyGetIPX = nullptr;
  PFN_SNMPDISCOVERY m_pfnSnmpDiscovery = nullptr;
  PFN_SNMPDISCOVERYADV m_pfnSnmpDiscoveryAdv = nullptr;
  PFN_MYGETPRINTERDESCADV m_pfnMyGetPrinterDescAdv = nullptr;
  PFN_MYGETIPXADV m_pfnMyGetIPXAdv = nullptr;
  PFN_MYSETNETWORKPORTADV m_pfnMySetNetworkPortAdv = nullptr;
  void* m_pfnGetNetworkPrinter = nullptr;
  void* m_pfnMySetNetworkPort = nullptr;
  void* m_pfnMyDelNetworkMonitor = nullptr;
  void* m_pfnMyVerifyPrinter = nullptr;
  void* m_pfnGetNetworkPrinterAdv = nullptr;
  void* m_pfnMyVerifyPrinterAdv = nullptr;
  // Remote-install library.
  PFN_DOREMOTEINSTALL m_pfnDoRemoteInstall = nullptr;
  void* m_pfnCheckRemoteAdmin = nullptr;
  void* m_pfnCheckLogonUser = nullptr;
  // Pre-installer and IP-setting libraries.
  PFN_PREINSTALL m_pfnPreinstall = nullptr;
  PFN_SETIP m_pfnSetIP = nullptr;
  PFN_GETNETPRINTER m_pfnGetNetPrinter = nullptr;
  void* m_pfnVerifyNetworkPrinter = nullptr;
  };
  Exports m_fn;
  // How the last call of each polled export went (0 none yet, then missing, fault or answered).
  std::atomic<int> m_nRemoveHardwareState{0};
  std::atomic<int> m_nSetForegroundState{0};
};
