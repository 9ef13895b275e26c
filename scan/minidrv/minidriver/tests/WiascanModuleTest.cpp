// wiascan.dll loads on its own: the engine and the profiles find every service they need inside it.
#include <gtest/gtest.h>

#include "platform/Base.h"
#include "platform/Modules.h"
#include "platform/Registry.h"

#include <memory>
#include <string>
#include "platform/testing/BuiltModules.h"
#include "platform/testing/ImageAcquisition.h"
#include "platform/testing/TempMachine.h"

// The built DLL is copied into the temporary machine's System32 before it is loaded. The test then
// checks that DllMain is exported and that the module unloads.
TEST(WiascanModule, LoadsAndUnloads) {
  platform::testing::TempMachine machine;
  constexpr const char16_t* kFolder = u"C:\\Windows\\System32";
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"wiascan.dll", kFolder));
  HMODULE module = LoadLibraryW(u"C:\\Windows\\System32\\wiascan.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_NE(GetProcAddress(module, "DllMain"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

namespace {

// This reads a text value under HKEY_CLASSES_ROOT; a null name reads the key's default value. A
// missing key and a missing value both give the marker "<missing>", so present and removed entries
// compare the same way.
std::u16string ReadText(const std::u16string& key, const char16_t* name = nullptr) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return u"<missing>";
  char16_t text[MAX_PATH] = {};
  // The size is MAX_PATH * 2 - 2 bytes. One character of the zeroed buffer is never written, so
  // the text always ends with a terminator.
  DWORD size = sizeof text - sizeof(char16_t);
  LSTATUS rc = RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::u16string(text) : u"<missing>";
}

}  // namespace

// Registration writes the class, its ProgIDs and the type library key, the service opens a device
// through the class it names, and unregistration takes every key away.
TEST(WiascanModule, RegistersTheMinidriverClass) {
  platform::testing::TempMachine machine;
  constexpr const char16_t* kPath = u"C:\\Windows\\System32\\wiascan.dll";
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"wiascan.dll", u"C:\\Windows\\System32"));
  HMODULE module = LoadLibraryW(kPath);
  ASSERT_NE(module, nullptr);
  using Entry = HRESULT(STDAPICALLTYPE*)();
  auto reg = reinterpret_cast<Entry>(GetProcAddress(module, "DllRegisterServer"));
  auto unreg = reinterpret_cast<Entry>(GetProcAddress(module, "DllUnregisterServer"));
  ASSERT_TRUE(reg && unreg);
  ASSERT_EQ(reg(), S_OK);
  const std::u16string clsid = u"{5D3A61C0-8E2F-4B17-A40C-3E9162D705B8}";
  const std::u16string libid = u"{5D3A61C2-8E2F-4B17-A40C-3E9162D705B8}";
  const std::u16string classKey = u"CLSID\\" + clsid;
  // Each row names a key, a value name (null for the default value) and the text registration must
  // leave there.
  const struct {
    std::u16string key;
    const char16_t* name;
    std::u16string value;
  } expected[] = {
      {u"wiascan.MiniDrv.1", nullptr, u"MiniDrv Class"},
      {u"wiascan.MiniDrv.1\\CLSID", nullptr, clsid},
      {u"wiascan.MiniDrv", nullptr, u"MiniDrv Class"},
      {u"wiascan.MiniDrv\\CLSID", nullptr, clsid},
      {u"wiascan.MiniDrv\\CurVer", nullptr, u"wiascan.MiniDrv.1"},
      {classKey, nullptr, u"MiniDrv Class"},
      {classKey + u"\\ProgID", nullptr, u"wiascan.MiniDrv.1"},
      {classKey + u"\\VersionIndependentProgID", nullptr, u"wiascan.MiniDrv"},
      {classKey + u"\\InprocServer32", nullptr, kPath},
      {classKey + u"\\InprocServer32", u"ThreadingModel", u"Both"},
      {classKey + u"\\TypeLib", nullptr, libid},
      {u"TypeLib\\" + libid + u"\\1.0", nullptr, u"wiascan 1.0 Type Library"},
  };
  for (const auto& e : expected) EXPECT_EQ(ReadText(e.key, e.name), e.value);

  // A device key that needs no scanner object: the service creates the class and initialises it.
  HKEY key = nullptr;
  // The device instance is "0000" under the imaging class key; Open below names it by that same
  // string.
  const std::u16string device = std::u16string(platform::testing::kImagingClassKey) + u"\\0000";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (device + u"\\DeviceData").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD two = 2;
  RegSetValueExW(key, u"LoadSettingsOnce", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, device.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const std::u16string port = u"usb";
  // The sizes are in bytes and include the terminator: a 38-character CLSID gives (38 + 1) * 2 =
  // 78.
  RegSetValueExW(key, u"UsdClass", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()), DWORD(clsid.size() + 1) * 2);
  RegSetValueExW(key, u"CreateFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()), DWORD(port.size() + 1) * 2);
  RegCloseKey(key);
  // The inner block destroys the opened device before CoUninitialize runs.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  {
    std::unique_ptr<platform::testing::AcquisitionDevice> opened;
    HRESULT init = E_FAIL;
    // Open returns its own result, while init receives the device's initialisation result
    // separately.
    EXPECT_EQ(platform::testing::AcquisitionDevice::Open(u"0000", &opened, &init), S_OK);
    EXPECT_EQ(init, S_OK);
  }
  CoUninitialize();

  ASSERT_EQ(unreg(), S_OK);
  // After unregistration every row must read "<missing>". The failure message narrows each UTF-16
  // unit to char, which prints these ASCII key names as written.
  for (const auto& e : expected) EXPECT_EQ(ReadText(e.key, e.name), u"<missing>") << std::string(e.key.begin(), e.key.end());
  EXPECT_TRUE(FreeLibrary(module));
}
