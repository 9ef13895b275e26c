// Device initialisation of the minidriver object: IStiUSD::Initialize with the device's registry
// values, the IO type, the scanner server object, the stored capability values, the string table,
// the instant lamp warm-up and the button table.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "CQXwiaMiniDrv.h"
#include "CQXScanModel.h"
#include "CTraceLog.h"
#include "CTraceScope.h"
#include "ProfileFolders.h"
#include "ScannerErrors.h"
#include "platform/Boundary.h"
#include "platform/Modules.h"
#include "platform/Registry.h"

namespace {

using wiatrace::kTraceLevel;
using wiatrace::kErrorLevel;
constexpr size_t kModelChars = 15;  // the model string's 16 bytes hold a terminator

// A string value into `buffer` (always terminated); false when absent or not readable.
bool ReadString(HKEY key, const char* name, char* buffer, DWORD size) {
  // `bytes` starts at the buffer size, so the query fails rather than overruns when the stored
  // string is longer. A value that does not fit returns false with an empty buffer.
  DWORD type = 0, bytes = size;
  buffer[0] = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    // A failed query, or a value of another type, may already have written bytes into the buffer,
    // so it is emptied again before returning false.
    buffer[0] = 0;
    return false;
  }
  // Forces termination even when the stored string lacks its own terminator. Example: size 260 and
  // "abc" stored with its terminator gives bytes 4, so buffer[4] is zeroed. A value that fills all
  // 260 bytes without a terminator loses its last byte to the zero at index 259.
  buffer[std::min<DWORD>(bytes, size - 1)] = 0;
  return true;
}

// Accepts only a REG_DWORD of exactly four bytes. On any failure `*value` is left untouched, so
// callers that preset a default keep it.
bool ReadDword(HKEY key, const char* name, DWORD* value) {
  DWORD type = 0, bytes = sizeof(DWORD), v = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &bytes) != ERROR_SUCCESS ||
      type != REG_DWORD || bytes != sizeof(DWORD))
    return false;
  *value = v;
  return true;
}

// The write result is ignored, so a failed write is silent.
void WriteDword(HKEY key, const char* name, DWORD value) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// A model number of up to 16 bytes, zero-terminated when shorter, as at most 15 characters and a
// terminator.
void CopyModel(char (&model)[16], const unsigned char* source, size_t size) {
  // Copying stops at the first zero byte, at `size`, or at 15 bytes, whichever comes first.
  // Example: 16 non-zero bytes give 15 copied characters and model[15] = 0. A zero first byte
  // gives an empty model.
  size_t n = 0;
  while (n < size && n < kModelChars && source[n]) ++n;
  std::memcpy(model, source, n);
  model[n] = 0;
}

// Each byte is zero-extended into one UTF-16 unit with no code-page conversion, so only ASCII text
// keeps its meaning.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(char16_t(static_cast<unsigned char>(*p)));
  return out;
}

// Text that does not parse yields GUID_NULL rather than a partly filled value.
CLSID ClassFromText(const char* text) {
  CLSID clsid = GUID_NULL;
  if (FAILED(CLSIDFromString(Widen(text).c_str(), &clsid))) clsid = GUID_NULL;
  return clsid;
}

// Returns nullptr for a null object or a failed QueryInterface. A non-null result carries a
// reference the caller must release.
template <class I>
I* Query(IUnknown* object, REFIID iid) {
  I* p = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&p)))) return nullptr;
  return p;
}

// Releasing also nulls the pointer, so a second call, or a call on an interface that was never
// obtained, does nothing.
template <class I>
void ReleaseAll(I*& p) {
  if (p) p->Release();
  p = nullptr;
}

// When set, this factory replaces COM creation in CreateScannerInterface, both for the model probe
// and for the final scanner object.
std::atomic<CQXwiaMiniDrv::ScannerFactoryHook> g_scannerFactory{nullptr};

}  // namespace

void CQXwiaMiniDrv::SetScannerFactoryHook(ScannerFactoryHook hook) { g_scannerFactory = hook; }

namespace {
std::atomic<CQXwiaMiniDrv::ScanSessionHook> g_scanSessionHook{nullptr};
}  // namespace

void CQXwiaMiniDrv::SetScanSessionHook(ScanSessionHook hook) { g_scanSessionHook = hook; }

// The hook is loaded once into a local, so the null test and the call use the same value even if
// another thread changes it.
CQXScan* CQXwiaMiniDrv::MakeScanSession(IScanner* scanner) {
  const CQXwiaMiniDrv::ScanSessionHook hook = g_scanSessionHook;
  return hook ? hook(scanner) : QXScanClassFactory(scanner);
}

std::string CQXwiaMiniDrv::VendorName() { return ProfileVendorFolder(); }
std::string CQXwiaMiniDrv::CommonDataFolder() { return ProfileCommonDataFolder(); }

// The flags argument is ignored. A null device control is rejected before any state is touched.
STDMETHODIMP CQXwiaMiniDrv::Initialize(PSTIDEVICECONTROL pHelDcb, DWORD, HKEY hParametersKey) {
  CTraceScope scope("STI:CQXwiaMiniDrv::Initialize", 0, nullptr, kTraceLevel);
  if (!pHelDcb) return scope.SetResult(E_INVALIDARG);
  HRESULT hr = InitializeDevice(pHelDcb, hParametersKey);
  return scope.SetResult(hr);
}

// Every exception thrown below is turned into E_FAIL, so none crosses the COM boundary.
HRESULT CQXwiaMiniDrv::InitializeDevice(PSTIDEVICECONTROL control, HKEY deviceKey) try {
  // Any control kept from an earlier Initialize is released before the new one is stored. The
  // AddRef gives the driver its own reference.
  if (m_pDeviceControl) m_pDeviceControl->Release();
  m_pDeviceControl = control;
  m_pDeviceControl->AddRef();
  char16_t port[MAX_PATH] = {};
  HRESULT hr = control->GetMyDevicePortName(port, MAX_PATH);
  // Terminated by hand in case the port name filled the whole buffer.
  port[MAX_PATH - 1] = 0;
  // On failure, or on an empty port name, `hr` is returned as it stands and nothing further is
  // initialised.
  if (FAILED(hr) || !port[0]) return hr;
  m_portName = port;

  DWORD value = 0;
  // The button mode changes only when DeviceSubType is present. LoadButtonMappings depends on it.
  if (ReadDword(deviceKey, "DeviceSubType", &value)) m_dwButtonMode = value;
  DWORD caps = 0;
  // `caps` stays 0 when the value is missing, which counts as "no notifications" and clears
  // m_bKeepSession.
  ReadDword(deviceKey, "Capabilities", &caps);
  if (!(caps & STI_GENCAP_NOTIFICATIONS)) m_bKeepSession = 0;
  // When the low two capability bits equal exactly the notifications flag, button modes 1, 3 and 4
  // also clear m_bKeepSession.
  if ((caps & 3) == STI_GENCAP_NOTIFICATIONS &&
      (m_dwButtonMode == 1 || m_dwButtonMode == 3 || m_dwButtonMode == 4))
    m_bKeepSession = 0;

  // These calls must run in this order. GetInstallPath sets the install path, and GatherDeviceData
  // sets the install class, server file, IO type, model and class ID. InitInstantLampWarmup and
  // the scanner creation below read those values. With flag 1, InitInstantLampWarmup returns 1
  // only when a warm-up setting exists that the device key does not yet record as sent.
  GetInstallPath(deviceKey);
  GatherDeviceData(deviceKey);
  LoadButtonMappings(deviceKey);
  RegisterScannerDriver();
  int lamp = InitInstantLampWarmup(deviceKey, 1);

  // An IO type of 0 means ArdelIOType was absent, so the type is taken from the whole port name,
  // compared without regard to case. Example: "usb" becomes "USB" and gives kIoUsb. Any other name
  // leaves the type at 0.
  if (m_dwIOType == 0) {
    std::u16string upper = m_portName;
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (upper == u"USB") m_dwIOType = kIoUsb;
    else if (upper == u"SCSI") m_dwIOType = kIoScsi;
    else if (upper == u"LPT") m_dwIOType = kIoLpt;
    else if (upper == u"PAR") m_dwIOType = kIoPar;
  }
  // A parallel (LPT) device opens with an empty name. A network device opens with its
  // NetworkDeviceID instead of the port and fails without one.
  if (m_dwIOType == kIoLpt) {
    m_portName.clear();
  } else if (m_dwIOType == kIoNetwork) {
    if (!m_szNetworkDeviceId[0]) {
      Trace(kErrorLevel, "Error:  No NetworkDeviceID found in registry for network device");
      return E_INVALIDARG;
    }
    m_portName = Widen(m_szNetworkDeviceId);
  }
  const std::string portText = Narrow(m_portName);
  Trace(kTraceLevel, "Device Name:  %s", portText.c_str());

  // The scanner is not loaded at all when settings were already stored (2), no session is to be
  // kept, and no lamp setting is pending. `hr` is still the port-name result here.
  if (m_dwLoadSettingsOnce == 2 && !m_bKeepSession && !lamp) {
    Trace(kTraceLevel, "Device:  %s, settings done,ardel not loaded", portText.c_str());
    return hr;
  }

  ReleaseScanner();
  IUnknown* object = nullptr;
  hr = CreateScannerInterface(&object);
  if (FAILED(hr)) return hr;
  // The IScanner reference from Query is what keeps the scanner alive, so the creation reference
  // is released straight away.
  m_pScanner = Query<IScanner>(object, IID_IScanner);
  object->Release();
  if (!m_pScanner) return E_NOINTERFACE;
  unsigned long error = 0;
  // Copied because OpenScannerSession takes a writable pointer.
  std::u16string name = m_portName;
  hr = m_pScanner->OpenScannerSession(name.data(), m_dwIOType, &m_hSession, &error);
  // A failed open leaves neither a scanner nor a stale session id behind.
  if (FAILED(hr)) {
    m_pScanner->Release();
    m_pScanner = nullptr;
    m_hSession = 0;
    return hr;
  }

  // Capabilities and the string table are refreshed unless settings are already stored.
  // StoreScannerCaps turns 1 into 2, so later loads take the first branch. A stored 0 never
  // changes, so those loads refresh every time.
  if (m_dwLoadSettingsOnce == 2) {
    Trace(kTraceLevel, "Device: %s, settings done", portText.c_str());
  } else {
    StoreScannerCaps(deviceKey);
    InitStringTable();
  }
  // The second, flag-0 call runs with an open session and actually sends the pending warm-up
  // setting.
  if (lamp) InitInstantLampWarmup(deviceKey, 0);
  Trace(kTraceLevel, "Initialize:  Session ID is 0x%lx  ", m_hSession);

  // Unless the session is kept, it is closed and the scanner dropped. The close result becomes the
  // return value. A kept session leaves m_pScanner and m_hSession open for later calls.
  if (!m_bKeepSession) {
    hr = m_pScanner->CloseScannerSession(m_hSession, &error);
    m_pScanner->Release();
    m_pScanner = nullptr;
  }
  return hr;
} catch (...) {
  return E_FAIL;
}

// The new scanner is AddRef'd before the old one is released, so attaching the same pointer again
// cannot free it. The previous session id is overwritten without being closed.
void CQXwiaMiniDrv::AttachScanner(IScanner* scanner, unsigned long session) {
  if (scanner) scanner->AddRef();
  if (m_pScanner) m_pScanner->Release();
  m_pScanner = scanner;
  m_hSession = session;
}

int CQXwiaMiniDrv::GetInstallPath(HKEY deviceKey) try {
  HKEY data = nullptr;
  // Without a DeviceData subkey, neither the vendor folder nor the install path is set.
  if (RegOpenKeyExA(deviceKey, "DeviceData", 0, KEY_READ, &data) != ERROR_SUCCESS) return 0;
  char text[MAX_PATH];
  // Vendor is read from the device key itself, not from DeviceData, and defaults to "Corvane". It
  // is set first because the fallback install path is built from VendorName().
  SetProfileVendorFolder(ReadString(deviceKey, "Vendor", text, sizeof text) ? text : "Corvane");
  if (ReadString(data, "InstallRegPath", text, sizeof text))
    m_installRegPath = text;
  else
    m_installRegPath = "Software\\" + VendorName() + "\\Imagivo";
  RegCloseKey(data);
  return 1;
} catch (...) {
  return 0;
}

// Missing values leave most members as they were. The exceptions are ArdelIOType, which falls back
// to 0, and LoadSettingsOnce, which falls back to 1. The fixed string buffers are emptied when
// their value is absent, which is what the NetworkDeviceID check in InitializeDevice relies on.
void CQXwiaMiniDrv::GatherDeviceData(HKEY deviceKey) try {
  HKEY data = nullptr;
  if (RegOpenKeyExA(deviceKey, "DeviceData", 0, KEY_READ, &data) != ERROR_SUCCESS) return;
  char text[MAX_PATH];
  if (ReadString(data, "ArdelCLSID", text, sizeof text)) {
    m_scannerClass = ClassFromText(text);
    Trace(kTraceLevel, "CLSID of Ardel driver is %s", text);
  } else {
    Trace(kTraceLevel, "GatherDeviceData:  Unable to obtain ArdelCLSID in the registry!!");
  }
  if (ReadString(data, "InstallCLSID", m_szInstallClass, sizeof m_szInstallClass))
    Trace(kTraceLevel, "InstallCLSID is %s", m_szInstallClass);
  else
    Trace(kTraceLevel, "GatherDeviceData:  Unable to obtain InstallCLSID in the registry!!");
  // The stored model may be longer than the 15 characters the model string holds: it is cut.
  if (ReadString(data, "ModelString", text, sizeof text))
    CopyModel(m_szModel, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
  else
    Trace(kTraceLevel, "GatherDeviceData: No ModelString found in registry (may be 1st time driver load)");
  // An absent ArdelDriver leaves an empty file name for RegisterScannerDriver.
  ReadString(data, "ArdelDriver", m_szScannerServerFile, sizeof m_szScannerServerFile);
  DWORD value = 0;
  if (ReadDword(data, "ArdelIOType", &value)) {
    m_dwIOType = value;
  } else {
    m_dwIOType = 0;
    Trace(kTraceLevel, "GatherDeviceData:  ArdelIOType not set by .INF");
  }
  if (!ReadString(data, "NetworkDeviceID", m_szNetworkDeviceId, sizeof m_szNetworkDeviceId))
    Trace(kTraceLevel, "GatherDeviceData: No Net Device ID specified (may not be a network device)");
  // A default of 1 means "store once": the first StoreScannerCaps persists 2.
  if (ReadDword(data, "LoadSettingsOnce", &value)) {
    m_dwLoadSettingsOnce = value;
    Trace(kTraceLevel, "GatherDeviceData: LoadSettingsOnce in registry %d", int(value));
  } else {
    m_dwLoadSettingsOnce = 1;
    Trace(kTraceLevel, "GatherDeviceData: LoadSettingsOnce not registry (do only once) %d", 1);
  }
  SetProfileCommonDataFolder(ReadString(data, "CommonDataFolder", text, sizeof text) ? text : "Lumivex");
  // The mask flag is only ever set here, never cleared, so it stays on across reloads once seen.
  if (ReadDword(data, "VLCDmask", &value)) {
    m_bLcdMask = 1;
    m_dwLcdMask = value;
    Trace(kTraceLevel, "VLCD mask specified, value = %lx", value);
  }
  if (ReadDword(data, "InterruptBlockSize", &value)) {
    m_dwInterruptBlockSize = value;
    Trace(kTraceLevel, "Interrupt Block Size specified, value = %d", int(value));
  }
  RegCloseKey(data);
} catch (...) {
}

// Only on the VER_PLATFORM_WIN32_WINDOWS platform is the server DLL loaded and its
// DllRegisterServer called, with the result ignored. The method always returns 1, including when
// GetVersionExA fails.
int CQXwiaMiniDrv::RegisterScannerDriver() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) return 1;
  if (HMODULE module = LoadLibraryA(m_szScannerServerFile)) {
    if (auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, "DllRegisterServer"))) reg();
    FreeLibrary(module);
  }
  return 1;
}

// With flag 1, the method only checks whether a setting is pending. With flag 0, it sends the
// setting. It returns 0 when DriverDesc or both settings keys are missing.
int CQXwiaMiniDrv::InitInstantLampWarmup(HKEY deviceKey, int flag) try {
  char desc[MAX_PATH];
  if (!ReadString(deviceKey, "DriverDesc", desc, sizeof desc)) return 0;
  const std::string keyA = m_installRegPath + "\\Quov Settings\\Defaults\\" + desc + "\\ScanPreferencesDefaults";
  const std::string keyB = "Software\\" + VendorName() + "\\Lumivex\\" + m_szInstallClass;
  HKEY settings = nullptr;
  // The per-model defaults key is tried first and the install-class key second, both in the 32-bit
  // registry view.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyA.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &settings) != ERROR_SUCCESS) {
    Trace(kTraceLevel, "InstantLampWarmup not found at HKLM\\%s", keyA.c_str());
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyB.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &settings) != ERROR_SUCCESS) {
      Trace(kTraceLevel, "InstantLampWarmup not found at HKLM\\%s, exiting", keyB.c_str());
      return 0;
    }
  }
  char text[MAX_PATH];
  bool present = ReadString(settings, "InstantLampWarmUp", text, sizeof text);
  RegCloseKey(settings);
  if (!present) {
    Trace(kErrorLevel, "Failed to open Quov settings regkey for instant lamp warmup");
    return 0;
  }
  // Only a leading '1' means on. Any other text, including an empty string, means off.
  const BYTE warm = text[0] == '1' ? 1 : 0;
  Trace(kTraceLevel, "Registry setting for Instant Lamp Warmup is %d", int(warm));
  DWORD sent = 0;
  // A value in the device key records a setting already sent. The probe (flag 1) then reports
  // nothing pending, and the send call (flag 0) returns 1 without sending again.
  if (ReadDword(deviceKey, "InstantLampWarmUp", &sent)) return flag == 0 ? 1 : 0;
  if (flag == 1) return 1;
  Trace(kTraceLevel, "First time setting the instant lamp warmup state");
  ILampInstantWarmup* lampIntf = Query<ILampInstantWarmup>(m_pScanner, IID_ILampInstantWarmup);
  {
    // The lock is scoped so it is released before the interface is.
    CArdelLock lock(m_pScanner, m_hSession);
    if (!lock.IsLocked()) {
      Trace(kErrorLevel, "Failed to lock scanner");
      ReleaseAll(lampIntf);
      return 0;
    }
    if (lampIntf) {
      Trace(kTraceLevel, "Device has a Lamp Warmup interface");
      unsigned long error = 0;
      // The device key is written only after a successful send, so a failed send is retried on the
      // next Initialize. A scanner without the interface returns 1 and writes nothing.
      if (SUCCEEDED(lampIntf->SetInstantWarmup(m_hSession, warm, &error))) {
        WriteDword(deviceKey, "InstantLampWarmUp", warm);
        Trace(kTraceLevel, "Lamp Warmup state set to %d", int(warm));
      }
    }
  }
  ReleaseAll(lampIntf);
  return 1;
} catch (...) {
  return 0;
}

// When no model is known, a temporary scanner is created first to read the model number. The real
// scanner is then created for that model: by the hook, by the class factory, or by plain
// CoCreateInstance as the last resort.
HRESULT CQXwiaMiniDrv::CreateScannerInterface(IUnknown** scanner) {
  if (!scanner) return E_POINTER;
  *scanner = nullptr;
  const ScannerFactoryHook hook = g_scannerFactory;
  if (!m_szModel[0]) {
    IScanner* probe = nullptr;
    HRESULT made = E_FAIL;
    if (hook) {
      IUnknown* object = nullptr;
      if (SUCCEEDED(made = hook(m_scannerClass, &object)) && object) {
        probe = Query<IScanner>(object, IID_IScanner);
        object->Release();
      }
    } else {
      made = CoCreateInstance(m_scannerClass, nullptr, CLSCTX_ALL, IID_IScanner, reinterpret_cast<void**>(&probe));
    }
    if (SUCCEEDED(made) && probe) {
      unsigned long session = 0, error = 0;
      std::u16string name = m_portName;
      // The probe session is closed whether or not the lock or the capability read succeeded.
      // m_szModel changes only when the read succeeded.
      if (SUCCEEDED(probe->OpenScannerSession(name.data(), m_dwIOType, &session, &error))) {
        SCANNER_CAPABILITIES caps{};
        bool read = false;
        {
          CArdelLock lock(probe, session);
          if (lock.IsLocked()) read = SUCCEEDED(probe->GetScannerCapabilities(session, &caps, &error));
        }
        probe->CloseScannerSession(session, &error);
        if (read) CopyModel(m_szModel, caps.byModelNumber, sizeof caps.byModelNumber);
      }
      probe->Release();
    }
  }
  // The hook's object is returned directly, so the model string is not passed to it.
  if (hook) return hook(m_scannerClass, scanner);
  IScannerClassFactory* factory = nullptr;
  if (SUCCEEDED(CoGetClassObject(m_scannerClass, CLSCTX_INPROC_SERVER, nullptr, IID_IScannerClassFactory,
                                 reinterpret_cast<void**>(&factory))) &&
      factory) {
    // The model string, possibly empty if the probe failed, is passed as a BSTR that is freed once
    // the factory returns.
    BSTR model = SysAllocString(Widen(m_szModel).c_str());
    HRESULT hr = factory->CreateScannerForModel(model, scanner);
    SysFreeString(model);
    factory->Release();
    return hr;
  }
  return CoCreateInstance(m_scannerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(scanner));
}

// Every optional interface is queried up front, and the presence of the lamp-timer, ADF and XPA
// interfaces seeds the matching values. The registry is written only when the lock is taken and
// the capability read succeeds; the return is 1 only when writing happened.
int CQXwiaMiniDrv::StoreScannerCaps(HKEY deviceKey) {
  IADF* adf = Query<IADF>(m_pScanner, IID_IADF);
  IADF2* adf2 = Query<IADF2>(m_pScanner, IID_IADF2);
  IADF3* adf3 = Query<IADF3>(m_pScanner, IID_IADF3);
  ICompression* compression = Query<ICompression>(m_pScanner, IID_ICompression);
  IControlPanel* panel = Query<IControlPanel>(m_pScanner, IID_IControlPanel);
  IButton* button = Query<IButton>(m_pScanner, IID_IButton);
  ILampTimer* lampTimer = Query<ILampTimer>(m_pScanner, IID_ILampTimer);
  IXPA* xpa = Query<IXPA>(m_pScanner, IID_IXPA);
  IHWProperty* property = Query<IHWProperty>(m_pScanner, IID_IHWProperty);
  int stored = 0;
  {
    DWORD maxPixelDepth = 0, legal = 0, extendedLamp = lampTimer ? 1 : 0, adfSupported = adf ? 1 : 0,
          tmaSupported = xpa ? 1 : 0, duplex = 0, duplexSwitch = 0, compressionTypes = 0, compressionDefault = 0,
          scanButton = 1;
    CArdelLock lock(m_pScanner, m_hSession);
    unsigned long error = 0;
    SCANNER_CAPABILITIES caps{};
    if (lock.IsLocked() && SUCCEEDED(m_pScanner->GetScannerCapabilities(m_hSession, &caps, &error))) {
      // A zero warm-up time sets m_bLampAtButton, which is never cleared here.
      if (caps.wLampWarmupTime == 0) m_bLampAtButton = 1;
      // The per-channel bit list ends at its first zero. Example: {8, 16, 0, ...} gives a maximum
      // depth of 16.
      for (unsigned char bits : caps.byColorBitsPerChannel) {
        if (!bits) break;
        maxPixelDepth = std::max<DWORD>(maxPixelDepth, bits);
      }
      // Legal is reported when either the flatbed height or the ADF height reaches 4200.
      legal = caps.dwMaximumHeight >= 4200 ? 1 : 0;
      ADF_CAPABILITIES adfCaps{};
      if (adf && SUCCEEDED(adf->GetADFCapabilities(m_hSession, &adfCaps, &error)) && adfCaps.dwMaximumHeight >= 4200)
        legal = 1;
      if (property) {
        unsigned long v = 0;
        char16_t adfTag[] = u"ADF", xpaTag[] = u"XPA";
        // A hardware property overrides ADF or XPA support only when the interface exists and the
        // property is not reported invalid.
        if (adfSupported == 1 && SUCCEEDED(property->GetHWPropValue(m_hSession, adfTag, &v, &error)) &&
            error != TERR_INVALID_PROPERTY)
          adfSupported = v;
        // The error is cleared so the ADF query's result cannot affect the XPA check.
        error = 0;
        if (tmaSupported == 1 && SUCCEEDED(property->GetHWPropValue(m_hSession, xpaTag, &v, &error)) &&
            error != TERR_INVALID_PROPERTY)
          tmaSupported = v;
      }
      // ADF3 takes precedence when both interfaces exist, and only ADF3 can report a hardware
      // duplex toggle.
      if (adf2 && !adf3) {
        ADF2_CAPABILITIES adf2Caps{};
        if (SUCCEEDED(adf2->GetADF2Capabilities(m_hSession, &adf2Caps, &error)) &&
            (adf2Caps.dwADFOptionsSupported & T_ADF_DUPLEX))
          duplex = 1;
      } else if (adf3) {
        ADF3_CAPABILITIES adf3Caps{};
        if (SUCCEEDED(adf3->GetADF3Capabilities(m_hSession, &adf3Caps, &error))) {
          if (adf3Caps.dwADFOptionsSupported & T_ADF_DUPLEX) duplex = 1;
          if (adf3Caps.byHasHWDuplexToggle) duplexSwitch = 1;
        }
      }
      COMPRESSION_CAPABILITIES compressionCaps{};
      if (compression && SUCCEEDED(compression->GetCompressionCapabilities(m_hSession, &compressionCaps, &error))) {
        compressionTypes = compressionCaps.dwTypesOfCompression;
        compressionDefault = compressionCaps.dwDefaultCompressionType;
      }
      CONTROL_PANEL_CAPABILITIES panelCaps{};
      // More than one destination-list entry reports 2 for HasScanButton; otherwise it stays 1.
      if (panel && SUCCEEDED(panel->GetControlPanelCapabilities(m_hSession, &panelCaps, &error)) &&
          panelCaps.dwDestinationListEntries > 1)
        scanButton = 2;
      HKEY data = nullptr;
      // Write access is needed here, unlike the read-only opens elsewhere. The model is stored cut
      // to 15 characters, and its length + 1 includes the terminator.
      if (RegOpenKeyExA(deviceKey, "DeviceData", 0, KEY_ALL_ACCESS, &data) == ERROR_SUCCESS) {
        char model[16] = {};
        CopyModel(model, caps.byModelNumber, sizeof caps.byModelNumber);
        RegSetValueExA(data, "ModelString", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                       DWORD(std::strlen(model) + 1));
        WriteDword(data, "HWCompressionTypesSupported", compressionTypes);
        WriteDword(data, "HWCompressionTypeDefault", compressionDefault);
        WriteDword(data, "HWMaxPixelDepth", maxPixelDepth);
        WriteDword(data, "HWLegalConfigSupported", legal);
        WriteDword(data, "HWExtendedLampSupported", extendedLamp);
        WriteDword(data, "ADFSupported", adfSupported);
        WriteDword(data, "TMASupported", tmaSupported);
        WriteDword(data, "ADFDuplexSupported", duplex);
        WriteDword(data, "HasADFDuplexSwitch", duplexSwitch);
        WriteDword(data, "HasScanButton", scanButton);
        // Persisting 2 makes later Initialize calls skip this refresh.
        if (m_dwLoadSettingsOnce == 1) {
          m_dwLoadSettingsOnce = 2;
          WriteDword(data, "LoadSettingsOnce", 2);
        }
        RegCloseKey(data);
        stored = 1;
      }
    }
  }
  // Each reference taken by Query is released. ReleaseAll skips the ones never obtained.
  ReleaseAll(adf);
  ReleaseAll(adf2);
  ReleaseAll(adf3);
  ReleaseAll(compression);
  ReleaseAll(panel);
  ReleaseAll(button);
  ReleaseAll(lampTimer);
  ReleaseAll(xpa);
  ReleaseAll(property);
  return stored;
}

int CQXwiaMiniDrv::InitStringTable() {
  if (!m_pScanner) return 0;
  unsigned long error = 0;
  // Waits without limit for the thread lock. The string table is loaded only when its state is 1,
  // and the scanner is unlocked whatever the table did. The return value is always 0.
  if (FAILED(m_pScanner->LockScanner(m_hSession, THREAD, INFINITE, &error))) return 0;
  if (IStringTable* table = Query<IStringTable>(m_pScanner, IID_IStringTable)) {
    unsigned long state = 0;
    if (SUCCEEDED(table->GetStringTableState(m_hSession, &state, &error)) && state == 1)
      table->LoadStringTable(m_hSession, &error);
    table->Release();
  }
  m_pScanner->UnlockScanner(m_hSession, &error);
  return 0;
}

// Rebuilds both tables from the Events subkeys, replacing any earlier mappings. Masks are kept
// only in button modes 3 and 4.
void CQXwiaMiniDrv::LoadButtonMappings(HKEY deviceKey) try {
  HKEY events = nullptr;
  if (RegOpenKeyExA(deviceKey, "Events", 0, KEY_READ, &events) != ERROR_SUCCESS) return;
  // A failed count query counts as 0 subkeys.
  auto subkeyCount = [&] {
    DWORD count = 0;
    if (RegQueryInfoKeyA(events, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
      count = 0;
    return count;
  };
  const DWORD count = subkeyCount();
  const bool masks = m_dwButtonMode == 3 || m_dwButtonMode == 4;
  m_buttonEvents.assign(count, ButtonEvent{});
  m_buttonMasks.assign(masks ? count : 0, 0);
  DWORD known = count;
  // The loop ends only when enumeration fails, normally when there are no more subkeys.
  for (DWORD index = 0;; ++index) {
    DWORD now = subkeyCount();
    // A subkey deleted meanwhile moves the later ones down by one: step back so none is skipped.
    if (now < known && index > 0) --index;
    known = now;
    char name[MAX_PATH];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(events, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    if (RegOpenKeyExA(events, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    DWORD slot = 0;
    // A missing or out-of-range Index falls back to slot 0. Example: with three subkeys, an Index
    // of 7 overwrites slot 0.
    if (!ReadDword(sub, "Index", &slot) || slot >= count) slot = 0;
    // When no subkeys were counted, the tables are empty, so subkeys added later are skipped.
    if (slot < m_buttonEvents.size()) {
      ButtonEvent& record = m_buttonEvents[slot];
      // A null value name reads the subkey's default value as the button name.
      ReadString(sub, nullptr, record.name, sizeof record.name);
      char guid[MAX_PATH];
      if (ReadString(sub, "GUID", guid, sizeof guid)) {
        Trace(kTraceLevel, "Button %s index %d mapped to CLSID %s", record.name, int(slot), guid);
        record.guid = ClassFromText(guid);
      }
      if (masks) {
        DWORD mask = 0;
        // A missing Mask leaves 0 in that slot.
        ReadDword(sub, "Mask", &mask);
        m_buttonMasks[slot] = mask;
      }
    }
    RegCloseKey(sub);
  }
  RegCloseKey(events);
} catch (...) {
}
