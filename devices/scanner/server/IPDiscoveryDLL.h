// The IP-discovery library Netprobe.dll, an outside component reached at its first use: its
// discovery object and the class through which the network check calls it.
#pragma once

#include <stdexcept>

#include "platform/Types.h"

// The object that Netprobe.dll's export `NetprobeCreate` hands out. Texts are 8-bit and
// NUL-terminated; out buffers come with their size in bytes.
struct INetprobeDiscovery {
  virtual void Destroy() = 0;
  virtual DWORD GetTimeout() = 0;
  virtual void SetTimeout(DWORD milliseconds) = 0;
  // TRUE when a device answered at `address`; its GUID text is written to `guid`.
  virtual BOOL GetGuidFromIP(const char* address, char* guid, DWORD size) = 0;
  // TRUE when the device was found; its address is written to `address`.
  virtual BOOL GetIPFromGuid(const char* guid, char* address, DWORD size) = 0;
  virtual BOOL GetIPFromMac(const char* mac, char* address, DWORD size) = 0;
  // TRUE when the device at `address` has the MAC address `mac`.
  virtual BOOL VerifyIPMatchesMac(const char* address, const char* mac) = 0;

 protected:
  ~INetprobeDiscovery() = default;
};

typedef INetprobeDiscovery*(WINAPI* PFN_NETPROBE_CREATE)();
#define NETPROBE_FILE_NAME "Netprobe.dll"
#define NETPROBE_CREATE_EXPORT "NetprobeCreate"

// Thrown when Netprobe.dll cannot be reached: the file, its export or its object is missing. The
// thread's last error tells why.
class CNetprobeUnavailable : public std::runtime_error {
 public:
  CNetprobeUnavailable() : std::runtime_error("Netprobe.dll unavailable") {}
};

// One discovery object of Netprobe.dll. The library is loaded when the object is made (the first
// call into it) and released when the object goes; a missing library throws CNetprobeUnavailable.
// Buffers given to the methods hold 80 characters.
class IPDiscoveryDLL {
 public:
  static constexpr DWORD kTextSize = 80;

  IPDiscoveryDLL();
  virtual ~IPDiscoveryDLL();
  IPDiscoveryDLL(const IPDiscoveryDLL&) = delete;
  IPDiscoveryDLL& operator=(const IPDiscoveryDLL&) = delete;

  DWORD GetTimeout();
  void SetTimeout(DWORD milliseconds);
  bool GetGuidFromIP(const char* address, char* guid);
  bool GetIPFromGuid(const char* guid, char* address);
  bool GetIPFromMac(const char* mac, char* address);
  bool VerifyIPMatchesMac(const char* address, const char* mac);

 private:
  HMODULE m_hModule = nullptr;
  INetprobeDiscovery* m_pDiscovery = nullptr;
};
