// The address check of a network scanner: the rediscovery service's path and the choice of path.
#include "GetNetworkPortID.h"

#include <string>

#include "platform/Text.h"

namespace {

// A COM string that frees itself.
struct Bstr {
  BSTR p = nullptr;
  Bstr() = default;
  // A null text becomes an empty string, and a failed allocation throws rather than leaving p
  // null.
  explicit Bstr(const char* text) : p(SysAllocString(platform::AnsiToUtf16(text ? text : "").c_str())) {
    if (!p) throw std::bad_alloc();
  }
  ~Bstr() { SysFreeString(p); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // A null BSTR and a zero-length one both count as empty, because COM treats the two alike.
  bool Empty() const { return !p || !p[0]; }
};

// An interface pointer that releases itself.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  ~Ref() {
    if (p) p->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  // Hands the pointer out without releasing it; the receiver then owns that reference.
  T* Detach() {
    T* t = p;
    p = nullptr;
    return t;
  }
};

// The 8-bit form of a COM string in `buffer` (cut to its size).
void FromBstr(BSTR text, char* buffer, DWORD size) {
  // A null BSTR gives an empty text. Otherwise the UTF-16 text is converted to 8-bit and then cut
  // to size.
  std::string ansi = text ? platform::Utf16ToAnsi(std::u16string_view(text)) : std::string();
  CopyBounded(buffer, size, ansi.c_str());
}

HRESULT CreateService(INetRed** service) {
  return CoCreateInstance(CLSID_NetRed, nullptr, CLSCTX_ALL, IID_INetRed, reinterpret_cast<void**>(service));
}

}  // namespace

// Creates the service and releases it immediately, only to learn whether it can be created.
bool IsNRSAvailable(CTraceLog* log) {
  log->Trace(0x40, "Entry:   IsNRSAvailable");
  INetRed* service = nullptr;
  HRESULT hr = CreateService(&service);
  log->Trace(0x40, "    pINetRed=0x%08X, hr=0x%08X", DWORD(reinterpret_cast<uintptr_t>(service)), DWORD(hr));
  if (service) service->Release();
  LogRediscoveryResult(hr, log);
  log->Trace(0x40, "Exit:    IsNRSAvailable");
  return SUCCEEDED(hr);
}

// Gets the service's id for the device, looking it up by GUID, else by MAC, else by PortID. If the
// lookup fails and a PortID is known, the device is added under the name "Legacy". deviceId stays
// empty on any failure.
HRESULT FindOrCreateNRSDevID(INetRed* service, const char* guid, const char* mac, const char* portId, char* deviceId,
                             DWORD size, CTraceLog* log) {
  log->Trace(0x40, "Enter:   FindOrCreateNRSDevID");
  CopyBounded(deviceId, size, "");
  HRESULT hr = E_FAIL;
  if (guid[0] || mac[0] || portId[0]) {
    const char* key = guid[0] ? guid : mac[0] ? mac : portId;
    Ref<IDispatch> device;
    // The Bstr temporaries live until the end of the full expression, so their pointers stay valid
    // for the whole call.
    hr = service->Lookup(nullptr, Bstr(key).p, &device.p);
    if (FAILED(hr)) {
      // Any pointer the failed lookup left behind is released before AddDevice writes to the same
      // slot.
      if (device.p) device.p->Release();
      device.p = nullptr;
      hr = portId[0] ? service->AddDevice(Bstr("Legacy").p, Bstr(guid).p, Bstr(mac).p, Bstr(portId).p, 0, &device.p)
                     : E_FAIL;
    }
    if (SUCCEEDED(hr)) {
      Ref<INetDevice> netDevice;
      Bstr id;
      if (!device.p)
        hr = E_FAIL;
      else if (SUCCEEDED(hr = device.p->QueryInterface(IID_INetDevice, reinterpret_cast<void**>(&netDevice.p))) &&
               SUCCEEDED(hr = netDevice.p->get_DeviceID(&id.p)))
        FromBstr(id.p, deviceId, size);
    }
  }
  log->Trace(0x40, "Exit:    FindOrCreateNRSDevID");
  LogRediscoveryResult(hr, log);
  return hr;
}

// Reads the stored device id and PortID, creates the service, and either confirms the id with Find
// or gets a new one. The service is returned with its reference, which the caller must release.
// portId receives the stored PortID whatever the result.
HRESULT SetupForRediscoveryCheck(const NetworkKeys& keys, char* portId, BOOL* foundInSettings, INetRed** service,
                                 char* deviceId, CTraceLog* log) {
  log->Trace(0x40, "Entry:   SetupForRediscoveryCheck");
  portId[0] = 0;
  *service = nullptr;
  char port[kNetValueSize] = {};
  BOOL idInSettings = FALSE, portInSettings = FALSE;
  GetRegistryDataWithFallback(keys, "NRSDevID", deviceId, kNetValueSize, &idInSettings, log);
  GetRegistryDataWithFallback(keys, "PortID", port, kNetValueSize, &portInSettings, log);
  *foundInSettings = idInSettings || portInSettings;
  Ref<INetRed> netRed;
  HRESULT hr = CreateService(&netRed.p);
  if (SUCCEEDED(hr)) {
    char guid[kNetValueSize] = {}, mac[kNetValueSize] = {};
    GetRegistryText(keys.classKey, keys.devicePath, "GUID", guid, sizeof guid, log);
    GetRegistryText(keys.classKey, keys.devicePath, "MAC", mac, sizeof mac, log);
    if (deviceId[0]) {
      log->Trace(0x40, "Calling: pINetRed->Find");
      Ref<IDispatch> device;
      hr = netRed.p->Find(Bstr(deviceId).p, &device.p);
      // An id the service no longer knows is cleared, so the block below gets a new one.
      if (FAILED(hr)) deviceId[0] = 0;
      if (device.p) {
        log->Trace(0x40, "Calling: pINetDevice = pdispNetDevice");
        Ref<INetDevice> netDevice;
        if (SUCCEEDED(device.p->QueryInterface(IID_INetDevice, reinterpret_cast<void**>(&netDevice.p))) &&
            netDevice.p) {
          log->Trace(0x40, "pINetDevice != NULL (OK)");
          // The service learns the identity it lacks from the registry.
          if (mac[0]) {
            log->Trace(0x40, "Calling: pINetDevice->get_MAC");
            Bstr known;
            if (SUCCEEDED(netDevice.p->get_MAC(&known.p)) && known.Empty()) netDevice.p->put_MAC(Bstr(mac).p);
          }
          if (guid[0]) {
            log->Trace(0x40, "Calling: pINetDevice->get_GUID");
            Bstr known;
            if (SUCCEEDED(netDevice.p->get_GUID(&known.p)) && known.Empty()) netDevice.p->put_GUID(Bstr(guid).p);
          }
        }
      }
    }
    if (!deviceId[0]) {
      log->Trace(0x40, "Fall back to legacy");
      hr = FindOrCreateNRSDevID(netRed.p, guid, mac, port, deviceId, kNetValueSize, log);
      if (SUCCEEDED(hr)) {
        // The new id goes to the key the stored values were read from; the result of the write is
        // not checked.
        if (*foundInSettings)
          SetRegistryString(keys.settingsKey, keys.settingsSubkey, "NRSDevID", deviceId);
        else
          SetRegistryString(keys.classKey, keys.devicePath, "NRSDevID", deviceId);
      }
    }
  }
  *service = netRed.Detach();
  CopyBounded(portId, kNetValueSize, port);
  log->Trace(0x40, "Exit:    SetupForRediscoveryCheck");
  return hr;
}

// Writes PortID to the device key. It writes to the settings key instead when the values were read
// there or when the device-key write fails. REDISCOVERY_NOT_SAVED means the settings write failed
// too. An empty portId writes nothing.
HRESULT UpdateParameters(const NetworkKeys& keys, const char* portId, BOOL foundInSettings, CTraceLog* log) {
  log->Trace(0x40, "Entry:   UpdateParameters");
  HRESULT hr = S_OK;
  if (!portId || !portId[0]) {
    hr = E_INVALIDARG;
  } else {
    bool toSettings = foundInSettings != FALSE;
    if (!toSettings && FAILED(SetRegistryString(keys.classKey, keys.devicePath, "PortID", portId))) toSettings = true;
    if (toSettings && FAILED(SetRegistryString(keys.settingsKey, keys.settingsSubkey, "PortID", portId)))
      hr = REDISCOVERY_NOT_SAVED;
  }
  log->Trace(0x40, "Exit:    UpdateParameters");
  return hr;
}

// Returns in `address` the address to connect to. When the rediscovery service can be created, the
// stored PortID is used and is checked with the service only when resolve is set; otherwise the
// legacy check runs.
HRESULT GetNetworkPortID(HKEY classKey, const char* devicePath, HKEY settingsKey, const char* settingsSubkey,
                         char* address, DWORD length, BOOL resolve, BOOL notify, CTraceLog* log) {
  log->Trace(0x40, "Entry:   GetNetworkPortID");
  NetworkKeys keys{classKey, devicePath, settingsKey, settingsSubkey};
  HRESULT result;
  if (IsNRSAvailable(log)) {
    OutputDebugStringA("Calling: ");
    char portId[kNetValueSize] = {};
    char deviceId[kNetValueSize] = {};
    BOOL foundInSettings = FALSE;
    Ref<INetRed> service;
    result = SetupForRediscoveryCheck(keys, portId, &foundInSettings, &service.p, deviceId, log);
    bool changed = false;
    if (SUCCEEDED(result) && service.p && resolve) {
      Bstr resolved;
      HRESULT hr = service.p->Resolve(Bstr(deviceId).p, 4000, &resolved.p);
      if (SUCCEEDED(hr)) {
        char now[kNetValueSize] = {};
        FromBstr(resolved.p, now, sizeof now);
        // An answer without an address keeps the stored one: there is nothing better to connect to.
        if (now[0] && lstrcmpiA(now, portId) != 0) {
          result = REDISCOVERY_REDISCOVERED;
          CopyBounded(portId, sizeof portId, now);
          changed = true;
        }
      } else {
        if (hr != NETRED_E_UNRESOLVABLE && notify) service.p->NotifyUnresolved(Bstr(deviceId).p);
        // The stored address stays the one to try, and the failure is the result.
        result = hr;
      }
    }
    CopyBounded(address, length, portId);
    // The UpdateParameters result is not checked, so a failed save does not change what is
    // returned.
    if (result == REDISCOVERY_REDISCOVERED || changed) UpdateParameters(keys, portId, foundInSettings, log);
  } else {
    result = CheckNetworkPortIDExLegacy(keys, address, length, log);
  }
  log->Trace(0x40, "Exit:    GetNetworkPortID");
  return result;
}
