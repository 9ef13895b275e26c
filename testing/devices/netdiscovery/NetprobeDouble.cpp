// Netprobe.dll as a test peer: answers the discovery calls from the device table in the registry
// and records each call with the time-out in effect.
#include <new>
#include <string>

#include "IPDiscoveryDLL.h"
#include "NetDiscoverySettings.h"
#include "platform/Base.h"
#include "platform/Boundary.h"

namespace {

using netpeers::kNetprobeKey;

// The device whose `field` equals `value` (letters without case); false when none.
bool FindDevice(const char* field, const char* value, std::string& path) {
  if (!value || !value[0]) return false;
  for (const std::string& name : netpeers::DeviceNames(kNetprobeKey)) {
    path = netpeers::DevicePath(kNetprobeKey, name);
    if (lstrcmpiA(netpeers::GetText(path, field).c_str(), value) == 0) return true;
  }
  return false;
}

// Copies a found value into the caller's buffer of `size` bytes, cut to fit.
BOOL Answer(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || size == 0) return FALSE;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  text.copy(buffer, n);
  buffer[n] = 0;
  return TRUE;
}

class CNetprobeDiscovery final : public INetprobeDiscovery {
 public:
  CNetprobeDiscovery() : m_timeout(netpeers::GetNumber(kNetprobeKey, "Timeout", 7000)) {}

  void Destroy() override {
    Record("Destroy");
    delete this;
  }
  DWORD GetTimeout() override {
    Record("GetTimeout");
    return m_timeout;
  }
  void SetTimeout(DWORD milliseconds) override {
    Record("SetTimeout " + std::to_string(milliseconds));
    m_timeout = milliseconds;
  }
  BOOL GetGuidFromIP(const char* address, char* guid, DWORD size) override {
    return platform::Guarded(FALSE, [&] {
      Record(std::string("GetGuidFromIP ") + address + " " + std::to_string(m_timeout));
      std::string path;
      return FindDevice("Address", address, path) && Answer(netpeers::GetText(path, "GUID"), guid, size);
    });
  }
  BOOL GetIPFromGuid(const char* guid, char* address, DWORD size) override {
    return platform::Guarded(FALSE, [&] {
      Record(std::string("GetIPFromGuid ") + guid + " " + std::to_string(m_timeout));
      std::string path;
      return FindDevice("GUID", guid, path) && Answer(netpeers::GetText(path, "Address"), address, size);
    });
  }
  BOOL GetIPFromMac(const char* mac, char* address, DWORD size) override {
    return platform::Guarded(FALSE, [&] {
      Record(std::string("GetIPFromMac ") + mac + " " + std::to_string(m_timeout));
      std::string path;
      return FindDevice("MAC", mac, path) && Answer(netpeers::GetText(path, "Address"), address, size);
    });
  }
  BOOL VerifyIPMatchesMac(const char* address, const char* mac) override {
    return platform::Guarded(FALSE, [&] {
      Record(std::string("VerifyIPMatchesMac ") + address + " " + mac + " " + std::to_string(m_timeout));
      std::string path;
      return FindDevice("Address", address, path) && lstrcmpiA(netpeers::GetText(path, "MAC").c_str(), mac) == 0;
    });
  }

 private:
  ~CNetprobeDiscovery() = default;
  static void Record(const std::string& call) {
    try {
      netpeers::RecordCall(kNetprobeKey, call);
    } catch (...) {
    }
  }
  DWORD m_timeout;
};

}  // namespace

// A new discovery object; none while the setting Broken is 1 (a library that fails to start).
extern "C" PLATFORM_EXPORT INetprobeDiscovery* WINAPI NetprobeCreate() {
  return platform::Guarded(static_cast<INetprobeDiscovery*>(nullptr), []() -> INetprobeDiscovery* {
    if (netpeers::GetNumber(kNetprobeKey, "Broken", 0)) return nullptr;
    return new CNetprobeDiscovery;
  });
}
