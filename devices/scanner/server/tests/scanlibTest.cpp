// The scanner COM object through COM: registration, creation by class and ProgID, the interface
// table, aggregation, sessions shared by handle, the device lock and a close racing a call.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "DRIVERLib.h"
#include "ScannerErrors.h"
#include "ScannerTestSupport.h"
#include "platform/Modules.h"
#include "platform/testing/BuiltModules.h"

namespace {

// The module is installed here, and `path` below is built from this folder.
constexpr const char16_t* kScanlibFolder = u"C:\\Program Files\\Scanner";

// Loads the module, calls the named export with no arguments and frees the module. A failed load
// returns the Win32 error as an HRESULT, and a missing export returns ERROR_PROC_NOT_FOUND.
HRESULT CallExport(const std::u16string& path, const char* name) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, name));
  HRESULT hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  FreeLibrary(module);
  return hr;
}

// Every key path under HKCR (the machine's classes), for comparing the tree before and after.
void Keys(HKEY root, const std::u16string& path, std::set<std::u16string>& out) {
  HKEY key = nullptr;
  // An empty path opens `root` itself by passing a null subkey. A key that cannot be opened adds
  // nothing to `out`.
  if (RegOpenKeyExW(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  char16_t name[256];
  for (DWORD i = 0;; ++i) {
    // The size is reset on each round because RegEnumKeyExW overwrites it with the length of the
    // name. Any failure ends the walk, including the end of the subkeys and a name too long for
    // the 256-character buffer.
    DWORD size = 256;
    if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string child = path.empty() ? std::u16string(name) : path + u"\\" + name;
    out.insert(child);
    // The walk is depth first, and every key is stored as its full path below the root.
    Keys(root, child, out);
  }
  RegCloseKey(key);
}

class scanlibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: install the module, add unrelated keys, take the `before` snapshot, and
    // only then register. That way the baseline holds the unrelated keys but none of the
    // registration's keys.
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"scanlib.dll", kScanlibFolder));
    // A machine has other classes, interfaces and type libraries beside ours.
    for (const char16_t* other : {u"CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32",
                                  u"Interface\\{00000000-1111-2222-3333-555555555555}",
                                  u"TypeLib\\{00000000-1111-2222-3333-666666666666}\\1.0"}) {
      HKEY key = nullptr;
      ASSERT_EQ(ERROR_SUCCESS,
                RegCreateKeyExW(HKEY_CLASSES_ROOT, other, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
      RegCloseKey(key);
    }
    Keys(HKEY_CLASSES_ROOT, u"", before);
    ASSERT_EQ(S_OK, CallExport(path, "DllRegisterServer"));
    // The multithreaded apartment is matched by CoUninitialize in TearDown.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  }
  void TearDown() override {
    // `sim` exists only when the test called NetworkDevice.
    if (sim) sim->Stop();
    CoUninitialize();
  }
  // On failure the EXPECT records it and may return null, so tests that need the object ASSERT on
  // the result.
  IScanner* Create() {
    IScanner* scanner = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IScanner,
                                     reinterpret_cast<void**>(&scanner)));
    return scanner;
  }
  // A network scanner on a port of this test.
  std::u16string NetworkDevice() {
    // Each call replaces the simulator and points port index 0 at its listening port, which is why
    // the device string names port:0.
    sim = std::make_unique<qxsim::SimScanner>();
    scantest::UseScanPort(sim->ListenTcp());
    return u"name:127.0.0.1\\port:0";
  }

  platform::testing::TempMachine machine;
  std::unique_ptr<qxsim::SimScanner> sim;
  std::u16string path = std::u16string(kScanlibFolder) + u"\\scanlib.dll";
  std::set<std::u16string> before;
};

TEST_F(scanlibTest, CreatedByClassAndProgIdWithItsInterfaceTable) {
  CLSID clsid;
  ASSERT_EQ(S_OK, CLSIDFromProgID(kScannerProgId, &clsid));
  EXPECT_TRUE(clsid == CLSID_scanner);
  // The version-independent ProgID must also resolve; only the versioned one is compared with
  // CLSID_scanner.
  ASSERT_EQ(S_OK, CLSIDFromProgID(kScannerVersionIndependentProgId, &clsid));
  IScanner* scanner = Create();
  ASSERT_NE(nullptr, scanner);
  void* adf = nullptr;
  void* adf2 = nullptr;
  void* adf3 = nullptr;
  ASSERT_EQ(S_OK, scanner->QueryInterface(IID_IADF, &adf));
  ASSERT_EQ(S_OK, scanner->QueryInterface(IID_IADF2, &adf2));
  ASSERT_EQ(S_OK, scanner->QueryInterface(IID_IADF3, &adf3));
  // All three feeder interfaces return the same pointer, so one implementation answers IADF, IADF2
  // and IADF3.
  EXPECT_EQ(adf, adf2);
  EXPECT_EQ(adf, adf3);
  for (const GUID* iid : {&IID_IUnknown, &IID_IScanner, &IID_ICompression, &IID_IHWProperty, &IID_IControlPanel,
                          &IID_IReserve, &IID_ISPF}) {
    IUnknown* p = nullptr;
    EXPECT_EQ(S_OK, scanner->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
    if (p) p->Release();
  }
  // `none` starts non-null so the test can check that a refused QueryInterface clears the out
  // pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, scanner->QueryInterface(IID_IXPA, &none));
  EXPECT_EQ(nullptr, none);
  // Each successful QueryInterface added a reference, so each of the three pointers is released
  // once.
  static_cast<IUnknown*>(adf)->Release();
  static_cast<IUnknown*>(adf2)->Release();
  static_cast<IUnknown*>(adf3)->Release();
  scanner->Release();

  IClassFactory* factory = nullptr;
  void* special = nullptr;
  // The class object hands out plain IClassFactory but refuses IID_IScannerClassFactory.
  EXPECT_EQ(E_NOINTERFACE, CoGetClassObject(CLSID_scanner, CLSCTX_INPROC_SERVER, nullptr, IID_IScannerClassFactory,
                                            &special));
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_scanner, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)));
  // Aggregated: only IUnknown may be asked for, and the inner object answers the interfaces.
  void* refused = nullptr;
  IUnknown* fakeOuter = reinterpret_cast<IUnknown*>(factory);  // any object stands in for the outer one
  // With an outer object present, asking for anything but IUnknown fails with
  // CLASS_E_NOAGGREGATION.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(fakeOuter, IID_IScanner, &refused));
  IUnknown* inner = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(fakeOuter, IID_IUnknown, reinterpret_cast<void**>(&inner)));
  IScanner* innerScanner = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IScanner, reinterpret_cast<void**>(&innerScanner)));
  ASSERT_NE(nullptr, innerScanner);
  innerScanner->Release();  // counted by the outer object
  inner->Release();
  factory->Release();
}

// Relies on SetUp having registered. The tree must have grown, and after DllUnregisterServer it
// must equal the baseline exactly. So a leftover key fails the test, and so does a deleted
// unrelated key.
TEST_F(scanlibTest, UnregisterRemovesExactlyTheRegisteredKeys) {
  std::set<std::u16string> registered;
  Keys(HKEY_CLASSES_ROOT, u"", registered);
  EXPECT_GT(registered.size(), before.size());
  ASSERT_EQ(S_OK, CallExport(path, "DllUnregisterServer"));
  std::set<std::u16string> after;
  Keys(HKEY_CLASSES_ROOT, u"", after);
  EXPECT_EQ(before, after);
}

// The keys registration writes: the class and its ProgIDs, the type library, and each of the nine
// interfaces marshalled through the type library.
TEST_F(scanlibTest, RegistersTheClassTypeLibraryAndInterfaces) {
  const std::u16string clsid = u"{7C3E5A11-4B2D-4E8F-9A61-2D53C87F1001}";
  const std::u16string libid = u"{7C3E5A10-4B2D-4E8F-9A61-2D53C87F1001}";
  const std::u16string classKey = u"CLSID\\" + clsid, progId = u"QXAiO_scanlib.scanner.1";
  struct Value {
    std::u16string key;
    const char16_t* name;
    std::u16string text;
  };
  // Each entry is a key under HKCR, a value name (null for the default value) and the text it must
  // hold.
  std::vector<Value> expected = {
      {progId, nullptr, u"scanner Class"},
      {progId + u"\\CLSID", nullptr, clsid},
      {u"QXAiO_scanlib.scanner\\CurVer", nullptr, progId},
      {u"QXAiO_scanlib.scanner\\CLSID", nullptr, clsid},
      {classKey, nullptr, u"scanner Class"},
      {classKey + u"\\ProgID", nullptr, progId},
      {classKey + u"\\VersionIndependentProgID", nullptr, u"QXAiO_scanlib.scanner"},
      {classKey + u"\\InprocServer32", nullptr, path},
      {classKey + u"\\InprocServer32", u"ThreadingModel", u"Both"},
      {classKey + u"\\TypeLib", nullptr, libid},
      {u"TypeLib\\" + libid + u"\\1.0", nullptr, u"scanlib 1.0 Type Library"},
      {u"TypeLib\\" + libid + u"\\1.0\\0\\win64", nullptr, path},
      {u"TypeLib\\" + libid + u"\\1.0\\FLAGS", nullptr, u"0"},
  };
  const std::pair<const char16_t*, const char16_t*> interfaces[] = {
      {u"20", u"IScanner"},     {u"21", u"IADF"},          {u"22", u"IADF2"},
      {u"23", u"IADF3"},        {u"24", u"ICompression"},  {u"25", u"IHWProperty"},
      {u"26", u"IControlPanel"}, {u"27", u"IReserve"},     {u"28", u"ISPF"}};
  for (const auto& [slot, name] : interfaces) {
    // Each interface GUID is the shared pattern with its two-character slot inserted. For example,
    // slot 20 gives {7C3E5A20-4B2D-4E8F-9A61-2D53C87F1001}.
    const std::u16string key = u"Interface\\{7C3E5A" + std::u16string(slot) + u"-4B2D-4E8F-9A61-2D53C87F1001}";
    expected.push_back({key, nullptr, name});
    // Four values are checked per interface, which is 36 for the nine.
    expected.push_back({key + u"\\ProxyStubClsid32", nullptr, u"{00020424-0000-0000-C000-000000000046}"});
    expected.push_back({key + u"\\TypeLib", nullptr, libid});
    expected.push_back({key + u"\\TypeLib", u"Version", u"1.0"});
  }
  for (const Value& e : expected) {
    char16_t text[MAX_PATH] = {};
    // The size is in bytes, so sizeof gives RegGetValueW the whole buffer. RRF_RT_REG_SZ makes a
    // value of any other type fail the first check.
    DWORD size = sizeof text;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, e.key.c_str(), e.name, RRF_RT_REG_SZ, nullptr, text, &size))
        << std::string(e.key.begin(), e.key.end());
    EXPECT_EQ(e.text, std::u16string(text)) << std::string(e.key.begin(), e.key.end());
  }
}

// Two objects opening the same device get the same nonzero handle. The session lasts until both
// have closed it, and a third close then fails with TERR_INVALID_SESSION.
TEST_F(scanlibTest, SessionsAreSharedByHandleAndEndWithTheLastClose) {
  std::u16string device = NetworkDevice();
  IScanner* a = Create();
  IScanner* b = Create();
  unsigned long ha = 0, hb = 0, error = 99;
  ASSERT_EQ(S_OK, a->OpenScannerSession(device.data(), DEVIO_NETWORK, &ha, &error));
  EXPECT_EQ(0u, error);
  ASSERT_EQ(S_OK, b->OpenScannerSession(device.data(), DEVIO_NETWORK, &hb, &error));
  EXPECT_EQ(ha, hb);
  EXPECT_NE(0u, ha);
  unsigned char lamp = 0;
  // Calls on an open but unlocked session fail with TERR_SCANNER_NOT_LOCKED.
  EXPECT_EQ(E_FAIL, a->GetLampStatus(ha, &lamp, &error));
  EXPECT_EQ(TERR_SCANNER_NOT_LOCKED, error);
  ASSERT_EQ(S_OK, a->LockScanner(ha, PROCESS, 5000, &error));
  // The lock taken through `a` lets a call through `b` on the same handle succeed, and `b` can
  // release it. A second unlock then fails.
  EXPECT_EQ(S_OK, b->GetLampStatus(ha, &lamp, &error));
  EXPECT_EQ(1, lamp);
  EXPECT_EQ(S_OK, b->UnlockScanner(ha, &error));
  EXPECT_EQ(E_FAIL, b->UnlockScanner(ha, &error));
  EXPECT_EQ(TERR_SCANNER_NOT_LOCKED, error);
  EXPECT_EQ(S_OK, a->CloseScannerSession(ha, &error));
  EXPECT_EQ(S_OK, b->CloseScannerSession(hb, &error));
  EXPECT_EQ(E_FAIL, a->CloseScannerSession(ha, &error));
  EXPECT_EQ(TERR_INVALID_SESSION, error);
  // A null handle pointer gives E_POINTER, and device type 7 gives E_FAIL with
  // TERR_INVALID_PARAMETER.
  EXPECT_EQ(E_POINTER, a->OpenScannerSession(device.data(), DEVIO_NETWORK, nullptr, &error));
  EXPECT_EQ(E_FAIL, a->OpenScannerSession(device.data(), 7, &ha, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);
  a->Release();
  b->Release();
}

TEST_F(scanlibTest, BusyNetworkDeviceAndMissingUsbDevice) {
  std::u16string device = NetworkDevice();
  sim->SetGreetings({qxsim::Greeting::Refuse});
  IScanner* s = Create();
  unsigned long h = 0, error = 0;
  // With the greeting refused, the open still returns S_OK; the refusal shows up at LockScanner as
  // TERR_DEVICE_BUSY.
  ASSERT_EQ(S_OK, s->OpenScannerSession(device.data(), DEVIO_NETWORK, &h, &error));
  EXPECT_EQ(E_FAIL, s->LockScanner(h, THREAD, 1000, &error));
  EXPECT_EQ(TERR_DEVICE_BUSY, error);
  EXPECT_EQ(S_OK, s->CloseScannerSession(h, &error));
  std::u16string usb = u"\\\\?\\usb#vid_5a51&pid_9999#nothing";
  // A USB path that matches no device fails at open with TERR_SCANNER_NOT_FOUND. `h` is not reset
  // between the two opens.
  EXPECT_EQ(E_FAIL, s->OpenScannerSession(usb.data(), DEVIO_USB, &h, &error));
  EXPECT_EQ(TERR_SCANNER_NOT_FOUND, error);
  EXPECT_EQ(E_FAIL, s->CloseScannerSession(h, &error));  // the failed open gave its reference back
  s->Release();
}

TEST_F(scanlibTest, CloseRacingACallOnAnotherThread) {
  std::u16string device = NetworkDevice();
  IScanner* s = Create();
  unsigned long h = 0, error = 0;
  ASSERT_EQ(S_OK, s->OpenScannerSession(device.data(), DEVIO_NETWORK, &h, &error));
  std::atomic<bool> stop{false};
  // The caller thread locks and unlocks up to 200 times while the main thread closes the session.
  // The test requires only three things: the close succeeds, the thread finishes, and the handle
  // is invalid afterwards.
  std::thread caller([&] {
    unsigned long e = 0;
    for (int i = 0; i < 200 && !stop; ++i) {
      if (s->LockScanner(h, THREAD, 1000, &e) == S_OK) s->UnlockScanner(h, &e);
    }
  });
  // The yield gives the caller a chance to start before the close; it does not guarantee that the
  // two overlap.
  std::this_thread::yield();
  EXPECT_EQ(S_OK, s->CloseScannerSession(h, &error));
  stop = true;
  caller.join();
  EXPECT_EQ(E_FAIL, s->LockScanner(h, THREAD, 10, &error));
  EXPECT_EQ(TERR_INVALID_SESSION, error);
  s->Release();
}

// Both TERR_DEVICE_BUSY and 0xFFFF get the fallback text, 0 gives "none", and 320 carries a suffix
// after its name.
TEST(TerrNamesTest, NamesOfCodes) {
  EXPECT_STREQ("none", TerrName(0));
  EXPECT_STREQ("error string not defined", TerrName(TERR_DEVICE_BUSY));
  EXPECT_STREQ("TERR_BACKING_NOT_REMOVED (TMA)", TerrName(320));
  EXPECT_STREQ("TERR_ADF_EMPTY", TerrName(101));
  EXPECT_STREQ("error string not defined", TerrName(0xFFFF));
}

}  // namespace
