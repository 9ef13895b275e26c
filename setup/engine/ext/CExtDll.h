// CExtDll: the helper libraries and programs of the installation's data folder, bound by name,
// with guarded wrappers around their exports.
#pragma once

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
  bool GetFunctions();

  CString GetUninstallerPath() const { return m_szUninstaller; }
  CString GetDrimblePath() const { return m_szDrimble; }
  CString GetResourceDllPath() const { return m_szResourceDll; }
  CString GetNetworkManDllPath() const { return m_szNetworkManDll; }

  // Guarded wrappers: a missing export answers its fixed value, a fault inside the helper too.
  int GetDevicePort(const char* mfg, const char* mdl, const char* vidpid, char* port, int* count);
  int MyGetDeviceIDFromPort(const char* port, char* deviceId);
  int MyGetPrinterDesc(const char* address, char* buffer, bool publicOid);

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
  PFN_GETDEVICEPORT m_pfnGetDevicePort = nullptr;
  PFN_MYGETDEVICEIDFROMPORT m_pfnMyGetDeviceIDFromPort = nullptr;
  PFN_MYGETPRINTERDESC m_pfnMyGetPrinterDesc = nullptr;
};
