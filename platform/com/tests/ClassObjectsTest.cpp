// Tests of CoCreateInstance/CoGetClassObject through the registry: class entries, ProgIDs and
// error results.
#include <gtest/gtest.h>

#include <string>

#include "platform/Base.h"
#include "platform/Com.h"
#include "platform/Registry.h"
#include "platform/testing/TempMachine.h"

namespace {

DEFINE_GUID(CLSID_Unregistered, 0x0d3c4a19, 0x5e55, 0x4c0f, 0x92, 0x8a, 0x61, 0x7b, 0x3e, 0x20, 0xc4, 0x58);

std::u16string Text(REFGUID g) {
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

}  // namespace

TEST_F(ClassObjectsTest, ProgIdsMapToClassesBothWays) {
  GUID clsid;
  ASSERT_EQ(CoCreateGuid(&clsid), S_OK);
  SetClassesRootDefault(u"QxTest.Mapped.1\\CLSID", Text(clsid));
  SetClassesRootDefault(u"CLSID\\" + Text(clsid) + u"\\ProgID", u"QxTest.Mapped.1");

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
  SetClassesRootDefault(u"CLSID\\" + Text(CLSID_Unregistered) + u"\\LocalServer32", u"C:\\server.exe");
  EXPECT_EQ(Create(CLSID_Unregistered, CLSCTX_ALL), REGDB_E_CLASSNOTREG);

  // The platform's own classes are in-process too: not found in another context.
  EXPECT_EQ(Create(CLSID_StdGlobalInterfaceTable, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(Create(CLSID_StdGlobalInterfaceTable, CLSCTX_ALL), S_OK);

  // A server path that names no module.
  SetClassesRootDefault(u"CLSID\\" + Text(CLSID_Unregistered) + u"\\InprocServer32",
                        u"C:\\WINDOWS\\system32\\missing.dll");
  EXPECT_EQ(Create(CLSID_Unregistered), CO_E_DLLNOTFOUND);
  EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}
