// The minidriver object over scanlib (registered in a temporary machine) and the simulated
// scanner, opened through the image-acquisition host with device keys the fixture writes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "CQXwiaMiniDrv.h"
#include "ScannerPeer.h"
#include "SimScanner.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/ImageAcquisition.h"
#include "platform/testing/TempMachine.h"

namespace minidrvtest {

inline constexpr const char16_t* kUsbPath =
    u"\\\\?\\usb#vid_5a51&pid_2207#sim0#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

using RegValue = std::variant<DWORD, std::string>;
using RegValues = std::map<std::string, RegValue>;

// One device key: its own values, its DeviceData values and its Events subkeys.
struct DeviceKey {
  std::u16string port = kUsbPath;
  RegValues values;
  RegValues data;
  std::map<std::string, RegValues> events;
};

inline std::string GuidText(REFGUID guid) {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(guid, text, CHARS_IN_GUID);
  return std::string(text, text + CHARS_IN_GUID - 1);
}

inline void SetValues(HKEY key, const RegValues& values) {
  for (const auto& [name, value] : values) {
    const char* n = name.empty() ? nullptr : name.c_str();
    if (const DWORD* d = std::get_if<DWORD>(&value))
      RegSetValueExA(key, n, 0, REG_DWORD, reinterpret_cast<const BYTE*>(d), sizeof *d);
    else {
      const std::string& s = std::get<std::string>(value);
      RegSetValueExA(key, n, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()), DWORD(s.size() + 1));
    }
  }
}

// Key paths below HKLM.
inline std::u16string DeviceKeyPath(const std::u16string& instance) {
  return std::u16string(platform::testing::kImagingClassKey) + u"\\" + instance;
}

inline void WriteDeviceKey(const std::u16string& instance, const DeviceKey& spec) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, DeviceKeyPath(instance).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string usd = [] {
    OLECHAR text[CHARS_IN_GUID];
    StringFromGUID2(CLSID_MiniDrv, text, CHARS_IN_GUID);
    return std::u16string(text);
  }();
  RegSetValueExW(key, u"UsdClass", 0, REG_SZ, reinterpret_cast<const BYTE*>(usd.c_str()),
                 DWORD((usd.size() + 1) * 2));
  RegSetValueExW(key, u"CreateFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(spec.port.c_str()),
                 DWORD((spec.port.size() + 1) * 2));
  SetValues(key, spec.values);
  HKEY data = nullptr;
  ASSERT_EQ(RegCreateKeyExA(key, "DeviceData", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &data, nullptr), ERROR_SUCCESS);
  SetValues(data, spec.data);
  RegCloseKey(data);
  for (const auto& [name, values] : spec.events) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExA(key, ("Events\\" + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    SetValues(sub, values);
    RegCloseKey(sub);
  }
  RegCloseKey(key);
}

// The DeviceData values of a USB device served by scanlib: the usual key of a flatbed.
inline DeviceKey UsbDevice() {
  DeviceKey key;
  key.values = {{"Vendor", std::string("Corvane")}, {"DeviceSubType", DWORD(1)}, {"Capabilities", DWORD(0x33)}};
  key.data = {{"ArdelCLSID", GuidText(CLSID_scanner)}, {"ArdelIOType", DWORD(1)}};
  return key;
}

inline std::map<std::string, RegValue> ReadValues(HKEY key) {
  std::map<std::string, RegValue> out;
  for (DWORD i = 0;; ++i) {
    char name[260];
    DWORD nameSize = sizeof name, type = 0;
    BYTE data[520];
    DWORD size = sizeof data;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    if (type == REG_DWORD)
      out[name] = *reinterpret_cast<DWORD*>(data);
    else
      out[name] = std::string(reinterpret_cast<char*>(data), size ? size - 1 : 0);
  }
  return out;
}

inline RegValues DeviceDataOf(const std::u16string& instance) {
  HKEY key = nullptr;
  RegValues out;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (DeviceKeyPath(instance) + u"\\DeviceData").c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return out;
  out = ReadValues(key);
  RegCloseKey(key);
  return out;
}

// The scanner peer over scanlib that the minidriver makes as its scanner object (through
// SetScannerFactoryHook) while a test holds it; the simulated bed reports its height as its least
// height too, which the peer puts right.
inline qxsim::ScannerPeer*& HookedPeer() {
  static qxsim::ScannerPeer* peer = nullptr;
  return peer;
}
inline HRESULT HookedPeerFactory(REFCLSID, IUnknown** scanner) {
  if (!HookedPeer()) return E_FAIL;
  HookedPeer()->AddRef();
  *scanner = static_cast<IScanner*>(HookedPeer());
  return S_OK;
}
inline qxsim::ScannerPeer* UseHookedPeer() {
  HookedPeer() = qxsim::ScannerPeer::Create();
  if (!HookedPeer()) return nullptr;
  HookedPeer()->editScannerCaps = [](SCANNER_CAPABILITIES& caps) { caps.dwMinimumHeight = 0; };
  CQXwiaMiniDrv::SetScannerFactoryHook(&HookedPeerFactory);
  return HookedPeer();
}
inline void DropHookedPeer() {
  CQXwiaMiniDrv::SetScannerFactoryHook(nullptr);
  if (HookedPeer()) HookedPeer()->Release();
  HookedPeer() = nullptr;
}

// A device key whose scanner class is the scanner peer's.
inline DeviceKey PeerDevice() {
  DeviceKey key = UsbDevice();
  key.data["ArdelCLSID"] = GuidText(CLSID_ScannerPeer);
  return key;
}

// The scanner peer a test hands the driver through the scanner factory hook (null: creation fails).
inline qxsim::ScannerPeer* g_peer = nullptr;

inline HRESULT PeerFactory(REFCLSID, IUnknown** scanner) {
  if (!g_peer) return E_FAIL;
  g_peer->AddRef();
  *scanner = static_cast<IScanner*>(g_peer);
  return S_OK;
}

class MiniDrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char16_t* folder = u"C:\\Program Files\\Scanner";
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"scanlib.dll", folder));
    HMODULE module = LoadLibraryW(u"C:\\Program Files\\Scanner\\scanlib.dll");
    ASSERT_NE(nullptr, module);
    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_EQ(S_OK, reg());
    FreeLibrary(module);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  }
  void TearDown() override {
    device.reset();
    if (driver) driver->Release();
    driver = nullptr;
    if (g_peer) {
      CQXwiaMiniDrv::SetScannerFactoryHook(nullptr);
      g_peer->Release();
      g_peer = nullptr;
    }
    if (peerClass) peerClass->Clear();
    peerClass = nullptr;
    if (peerModule) FreeLibrary(peerModule);
    peerModule = nullptr;
    if (sim) sim->Stop();
    CoUninitialize();
  }

  // Registers the scanner peer's class (scannerpeer.dll) in the temporary machine; the peers the
  // minidriver makes from a device key naming it (PeerDevice) are prepared by `script` and found
  // in peerClass->made, the scanner object last.
  void UsePeerClass(std::function<void(qxsim::ScannerPeer&)> script) {
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"scannerpeer.dll", u"C:\\Program Files\\Scanner"));
    peerModule = LoadLibraryW(u"C:\\Program Files\\Scanner\\scannerpeer.dll");
    ASSERT_NE(peerModule, nullptr);
    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(peerModule, "DllRegisterServer"));
    auto state =
        reinterpret_cast<qxsim::ScannerPeerClassStateFunction>(GetProcAddress(peerModule, "ScannerPeerClassState"));
    ASSERT_TRUE(reg && state);
    ASSERT_EQ(reg(), S_OK);
    peerClass = state();
    peerClass->script = std::move(script);
  }

  void StartSim(qxsim::Identity id = {}) {
    sim = std::make_unique<qxsim::SimScanner>(id);
    ASSERT_TRUE(sim->ListenUsb(kUsbPath));
  }

  // The simulated scanner with `id` behind a scanner peer (g_peer, made through the factory hook)
  // that `edit` prepares; the device opened and initialised. The bed's least height is its full
  // height in the simulated records: it is put right for the flatbed and the feeder first.
  void OpenOverPeer(qxsim::Identity id, const std::function<void(qxsim::ScannerPeer&)>& edit) {
    StartSim(id);
    g_peer = qxsim::ScannerPeer::Create();
    ASSERT_NE(g_peer, nullptr);
    g_peer->editScannerCaps = [](SCANNER_CAPABILITIES& caps) { caps.dwMinimumHeight = 0; };
    g_peer->editAdf2Caps = [](ADF2_CAPABILITIES& caps) { caps.dwMinimumHeight = 0; };
    edit(*g_peer);
    CQXwiaMiniDrv::SetScannerFactoryHook(&PeerFactory);
    ASSERT_EQ(Open(u"0000", UsbDevice()), S_OK);
    ASSERT_EQ(device->InitializeWia(), S_OK);
  }

  // A new minidriver object and the device opened over it with the key `instance`.
  HRESULT Open(const std::u16string& instance, const DeviceKey& spec) {
    WriteDeviceKey(instance, spec);
    IUnknown* unknown = nullptr;
    HRESULT hr = CQXwiaMiniDrv::Create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return hr;
    IMiniDrv* own = nullptr;
    hr = unknown->QueryInterface(IID_IMiniDrv, reinterpret_cast<void**>(&own));
    unknown->Release();
    if (FAILED(hr)) return hr;
    driver = static_cast<CQXwiaMiniDrv*>(own);
    HRESULT init = E_FAIL;
    hr = platform::testing::AcquisitionDevice::OpenWith(own, instance, &device, &init);
    return FAILED(hr) ? hr : init;
  }

  platform::testing::TempMachine machine;
  std::unique_ptr<qxsim::SimScanner> sim;
  HMODULE peerModule = nullptr;
  qxsim::ScannerPeerClass* peerClass = nullptr;
  CQXwiaMiniDrv* driver = nullptr;
  std::unique_ptr<platform::testing::AcquisitionDevice> device;
};

}  // namespace minidrvtest
