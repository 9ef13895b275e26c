// Tests of CoCreateInstance/CoGetClassObject through the registry: class entries, ProgIDs, error
// results, and the test server module registered by its own exports and unloaded when it allows.
#include <gtest/gtest.h>

#include <string>

#include "ComServerIds.h"
#include "platform/Base.h"
#include "platform/Com.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

DEFINE_GUID(CLSID_Unregistered, 0x0d3c4a19, 0x5e55, 0x4c0f, 0x92, 0x8a, 0x61, 0x7b, 0x3e, 0x20, 0xc4, 0x58);

std::u16string GuidText(REFGUID g) {
  OLECHAR buffer[CHARS_IN_GUID];
  StringFromGUID2(g, buffer, CHARS_IN_GUID);
  return buffer;
}

void SetClassesRootDefault(const std::u16string& subKey, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::u16string ReadClassesRootDefault(const std::u16string& subKey) {
  char16_t buffer[MAX_PATH] = {};
  DWORD bytes = sizeof buffer;
  if (RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer, &bytes) !=
      ERROR_SUCCESS) {
    return u"(missing)";
  }
  return buffer;
}

// Calls a registration export the way a registration tool does: load, find, call, free.
HRESULT CallExport(const std::u16string& path, const char* name) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, name));
  HRESULT hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  FreeLibrary(module);
  return hr;
}

bool IsLoaded(const char16_t* fileName) { return GetModuleHandleW(fileName) != nullptr; }

class ClassObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }

  HRESULT Create(REFCLSID clsid, DWORD context = CLSCTX_INPROC_SERVER) {
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    HRESULT hr = CoCreateInstance(clsid, nullptr, context, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (SUCCEEDED(hr)) {
      object->Release();
    } else {
      EXPECT_EQ(object, nullptr);
    }
    return hr;
  }

  platform::testing::TempMachine m_machine;
};

// With the test server module placed into the machine and registered by its DllRegisterServer.
class ServerModuleTest : public ClassObjectsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::testing::InstallBuiltModule(comserver::kFileName, kFolder));
    ASSERT_TRUE(platform::testing::InstallBuiltModule(comserver::kEmptyFileName, kFolder));
    ASSERT_EQ(CallExport(m_serverPath, "DllRegisterServer"), S_OK);
    ClassObjectsTest::SetUp();
  }

  HRESULT CreateCounter(comserver::ITestCounter** counter) {
    return CoCreateInstance(comserver::CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, comserver::IID_ITestCounter,
                            reinterpret_cast<void**>(counter));
  }

  static constexpr const char16_t* kFolder = u"C:\\Program Files\\QX Test";
  const std::u16string m_serverPath = std::u16string(kFolder) + u"\\" + comserver::kFileName;
  const std::u16string m_emptyPath = std::u16string(kFolder) + u"\\" + comserver::kEmptyFileName;
};

}  // namespace

TEST_F(ClassObjectsTest, ProgIdsMapToClassesBothWays) {
  GUID clsid;
  ASSERT_EQ(CoCreateGuid(&clsid), S_OK);
  SetClassesRootDefault(u"QxTest.Mapped.1\\CLSID", GuidText(clsid));
  SetClassesRootDefault(u"CLSID\\" + GuidText(clsid) + u"\\ProgID", u"QxTest.Mapped.1");

  CLSID found;
  ASSERT_EQ(CLSIDFromProgID(u"qxtest.mapped.1", &found), S_OK);  // names compare without case
  EXPECT_TRUE(found == clsid);
  found = GUID_NULL;
  ASSERT_EQ(CLSIDFromString(u"QxTest.Mapped.1", &found), S_OK);  // text that is no GUID is a ProgID
  EXPECT_TRUE(found == clsid);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"QxTest.Mapped.1");
  CoTaskMemFree(progId);

  // Unknown names, and a ProgID whose class entry is not a GUID, are invalid class strings.
  SetClassesRootDefault(u"QxTest.Broken\\CLSID", u"not a guid");
  for (const char16_t* name : {u"QxTest.Missing", u"QxTest.Broken", u""}) {
    found = clsid;
    EXPECT_EQ(CLSIDFromProgID(name, &found), CO_E_CLASSSTRING);
    EXPECT_TRUE(found == GUID_NULL);
  }
  EXPECT_EQ(ProgIDFromCLSID(CLSID_Unregistered, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
}

TEST_F(ClassObjectsTest, ClassesWithoutAnInProcessServerAreNotRegistered) {
  EXPECT_EQ(Create(CLSID_Unregistered), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(Create(CLSID_Unregistered, CLSCTX_ALL), REGDB_E_CLASSNOTREG);

  // A class key with a local server only.
  SetClassesRootDefault(u"CLSID\\" + GuidText(CLSID_Unregistered) + u"\\LocalServer32", u"C:\\server.exe");
  EXPECT_EQ(Create(CLSID_Unregistered, CLSCTX_ALL), REGDB_E_CLASSNOTREG);

  // The platform's own classes are in-process too: not found in another context.
  EXPECT_EQ(Create(CLSID_StdGlobalInterfaceTable, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(Create(CLSID_StdGlobalInterfaceTable, CLSCTX_ALL), S_OK);

  // A server path that names no module.
  SetClassesRootDefault(u"CLSID\\" + GuidText(CLSID_Unregistered) + u"\\InprocServer32",
                        u"C:\\WINDOWS\\system32\\missing.dll");
  EXPECT_EQ(Create(CLSID_Unregistered), CO_E_DLLNOTFOUND);
  EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ServerModuleTest, RegisteredServerCreatesObjectsUntilUnregistered) {
  const std::u16string classKey = u"CLSID\\" + GuidText(comserver::CLSID_TestCounter);
  EXPECT_EQ(ReadClassesRootDefault(classKey + u"\\InprocServer32"), m_serverPath);
  EXPECT_FALSE(IsLoaded(comserver::kFileName));  // registration loaded and freed it

  comserver::ITestCounter* first = nullptr;
  ASSERT_EQ(CreateCounter(&first), S_OK);
  EXPECT_EQ(first->Increment(), 1);
  EXPECT_EQ(first->Increment(), 2);

  // Found by its ProgID: a second, separate object of the same loaded module.
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(comserver::kProgId, &clsid), S_OK);
  EXPECT_TRUE(clsid == comserver::CLSID_TestCounter);
  comserver::ITestCounter* second = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, comserver::IID_ITestCounter, reinterpret_cast<void**>(&second)),
            S_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->Increment(), 1);
  EXPECT_EQ(first->LiveObjects(), 2);

  // The server's own answers come through: an interface it lacks, an outer object it refuses.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(CoCreateInstance(clsid, first, CLSCTX_INPROC_SERVER, IID_IUnknown, &other), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(first->LiveObjects(), 2);
  first->Release();
  second->Release();

  ASSERT_EQ(CallExport(m_serverPath, "DllUnregisterServer"), S_OK);
  EXPECT_EQ(ReadClassesRootDefault(classKey), u"(missing)");
  EXPECT_EQ(CreateCounter(&first), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(CLSIDFromProgID(comserver::kProgId, &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CallExport(m_serverPath, "DllUnregisterServer"), S_OK);  // nothing left to remove
}

TEST_F(ServerModuleTest, DllCanUnloadNowDecidesUnloading) {
  comserver::ITestCounter* counter = nullptr;
  ASSERT_EQ(CreateCounter(&counter), S_OK);
  EXPECT_TRUE(IsLoaded(comserver::kFileName));
  CoFreeUnusedLibraries();
  ASSERT_TRUE(IsLoaded(comserver::kFileName));  // an object is alive
  counter->Release();

  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(comserver::CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  CoFreeUnusedLibraries();
  ASSERT_TRUE(IsLoaded(comserver::kFileName));  // locked
  factory->LockServer(FALSE);
  factory->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(comserver::kFileName));

  // Loaded again on demand; the process's last CoUninitialize unloads it too.
  ASSERT_EQ(CreateCounter(&counter), S_OK);
  EXPECT_EQ(counter->Increment(), 1);
  counter->Release();
  EXPECT_TRUE(IsLoaded(comserver::kFileName));
  CoUninitialize();
  EXPECT_FALSE(IsLoaded(comserver::kFileName));
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);

  // A module that an application holds itself stays loaded, though COM gave its reference back.
  HMODULE held = LoadLibraryW(m_serverPath.c_str());
  ASSERT_EQ(CreateCounter(&counter), S_OK);
  counter->Release();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(comserver::kFileName));
  FreeLibrary(held);
  EXPECT_FALSE(IsLoaded(comserver::kFileName));
}

TEST_F(ServerModuleTest, BrokenServerEntries) {
  GUID clsid;
  ASSERT_EQ(CoCreateGuid(&clsid), S_OK);
  const std::u16string serverKey = u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32";

  // A module without DllGetClassObject is an error in the DLL, and is not kept loaded.
  SetClassesRootDefault(serverKey, m_emptyPath);
  EXPECT_EQ(Create(clsid), CO_E_ERRORINDLL);
  EXPECT_FALSE(IsLoaded(comserver::kEmptyFileName));

  // The real server asked for a class it does not have answers for itself.
  SetClassesRootDefault(serverKey, m_serverPath);
  EXPECT_EQ(Create(clsid), CLASS_E_CLASSNOTAVAILABLE);
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(comserver::kFileName));
}
