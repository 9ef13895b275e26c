// Reaching Netprobe.dll at its first use, as a delay-loaded import is reached.
#include "IPDiscoveryDLL.h"

#include "platform/Base.h"
#include "platform/Modules.h"

namespace {

// Makes sure an answer of the library ends within its buffer.
void Terminate(char* text) { text[IPDiscoveryDLL::kTextSize - 1] = 0; }

}  // namespace

// The library is loaded by its bare file name, so the system's search order picks the file. When
// it is missing, the constructor throws with LoadLibraryA's last error still set for the catcher.
IPDiscoveryDLL::IPDiscoveryDLL() {
  m_hModule = LoadLibraryA(NETPROBE_FILE_NAME);
  if (!m_hModule) throw CNetprobeUnavailable();
  auto create = reinterpret_cast<PFN_NETPROBE_CREATE>(GetProcAddress(m_hModule, NETPROBE_CREATE_EXPORT));
  if (create) m_pDiscovery = create();
  if (!m_pDiscovery) {
    // The reason is taken before FreeLibrary can change the last error, and set again afterwards.
    // With the export present but no object handed out, the reason is ERROR_DLL_INIT_FAILED. With
    // the export missing, it is GetProcAddress's own error.
    DWORD error = create ? DWORD(ERROR_DLL_INIT_FAILED) : GetLastError();
    FreeLibrary(m_hModule);
    SetLastError(error);
    throw CNetprobeUnavailable();
  }
}

// The discovery object is destroyed while its library is still loaded, because its code lives
// there.
IPDiscoveryDLL::~IPDiscoveryDLL() {
  m_pDiscovery->Destroy();
  FreeLibrary(m_hModule);
}

DWORD IPDiscoveryDLL::GetTimeout() { return m_pDiscovery->GetTimeout(); }

void IPDiscoveryDLL::SetTimeout(DWORD milliseconds) { m_pDiscovery->SetTimeout(milliseconds); }

bool IPDiscoveryDLL::GetGuidFromIP(const char* address, char* guid) {
  bool found = m_pDiscovery->GetGuidFromIP(address, guid, kTextSize) != FALSE;
  // This puts a NUL at byte 79 even when the library filled all 80 bytes without one, and whatever
  // the call returned.
  Terminate(guid);
  return found;
}

bool IPDiscoveryDLL::GetIPFromGuid(const char* guid, char* address) {
  bool found = m_pDiscovery->GetIPFromGuid(guid, address, kTextSize) != FALSE;
  Terminate(address);
  return found;
}

bool IPDiscoveryDLL::GetIPFromMac(const char* mac, char* address) {
  bool found = m_pDiscovery->GetIPFromMac(mac, address, kTextSize) != FALSE;
  Terminate(address);
  return found;
}

bool IPDiscoveryDLL::VerifyIPMatchesMac(const char* address, const char* mac) {
  return m_pDiscovery->VerifyIPMatchesMac(address, mac) != FALSE;
}
