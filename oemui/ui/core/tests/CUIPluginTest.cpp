// The plug-in as the core driver meets it: loading from the driver directory, the class factory and
// interface rules, unloading, GetInfo, the default private devmode byte for byte, colour profiles,
// document events and the module's self-reference.
#include <cstring>

#include "CUIPlugin.h"
#include "DrvpanelTestSupport.h"
#include "platform/testing/PrintDriver.h"

namespace {

const char16_t kDriverDir[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

class CUIPluginTest : public DrvpanelFixture {
 protected:
  // Loads drvpanel.dll by its full path under kDriverDir. A failed load is only a non-fatal
  // expectation that logs the last error and returns null, so a later GetProcAddress gets the null
  // handle. Each successful call adds one load reference that the caller drops with FreeLibrary.
  HMODULE LoadPanel() {
    std::u16string path = std::u16string(kDriverDir) + u"\\drvpanel.dll";
    HMODULE m = LoadLibraryW(path.c_str());
    EXPECT_NE(m, nullptr) << GetLastError();
    return m;
  }
};

// Building the core driver tree for the document page loads the plug-in. The module is then found
// by name, and its full path is compared with kDriverDir to show which copy was loaded.
TEST_F(CUIPluginTest, HostLoadsThePluginFromTheDriverDirectory) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree.Ok());
  ASSERT_NE(tree.Plugin(), nullptr);
  HMODULE m = GetModuleHandleW(u"drvpanel.dll");
  ASSERT_NE(m, nullptr);
  WCHAR path[MAX_PATH];
  GetModuleFileNameW(m, path, MAX_PATH);
  EXPECT_EQ(std::u16string(path), std::u16string(kDriverDir) + u"\\drvpanel.dll");
  EXPECT_EQ(tree.CallCommonUIProp(), S_OK);
  // The count is read only after CommonUIProp, which is the call that fills cOEMOptItems in the
  // shared parameter block.
  EXPECT_EQ(tree.Param()->cOEMOptItems, 3u) << "the document tree reserves the plug-in's three items";
}

TEST_F(CUIPluginTest, ClassFactoryAndInterfaceRules) {
  HMODULE m = LoadPanel();
  auto getClass = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(m, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m, "DllCanUnloadNow"));
  ASSERT_TRUE(getClass && canUnload);
  // The non-null value in p shows that a refused class id clears the out pointer rather than
  // leaving the caller's value in place.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClass(IID_IUnknown, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClass(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory pointer is reused only because the aggregation check needs a non-null outer
  // unknown. Any non-null value makes CreateInstance refuse with CLASS_E_NOAGGREGATION.
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  void* object = nullptr;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  IPrintOemUI* ui = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&ui)), S_OK);
  IPrintOemUI2* ui2 = nullptr;
  ASSERT_EQ(ui->QueryInterface(IID_IPrintOemUI2, reinterpret_cast<void**>(&ui2)), S_OK);
  // Casting ui2 to IPrintOemUI* before comparing checks that both interfaces resolve to one
  // object, not two separate ones.
  EXPECT_EQ(static_cast<IPrintOemUI*>(ui2), ui) << "both interfaces are the same object";
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(ui->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // DllCanUnloadNow returns S_FALSE while an object or a server lock exists. The factory is still
  // held at the S_OK check after both Release calls, so an unreleased factory alone does not block
  // unloading. LockServer(TRUE) does block it until LockServer(FALSE).
  EXPECT_EQ(canUnload(), S_FALSE) << "an object lives";
  ui2->Release();
  ui->Release();
  EXPECT_EQ(canUnload(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(canUnload(), S_FALSE) << "the server is locked";
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_EQ(canUnload(), S_OK);
  FreeLibrary(m);
}

TEST_F(CUIPluginTest, GetInfoAndTheDefaultBlockByteForByte) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  IPrintOemUI2* ui = tree.Plugin();
  ASSERT_NE(ui, nullptr);
  DWORD value = 0, needed = 0;
  ASSERT_EQ(ui->GetInfo(OEMGI_GETSIGNATURE, &value, 4, &needed), S_OK);
  EXPECT_EQ(value, DWORD('QXUI'));
  BYTE eight[8];
  needed = 0;
  // An 8-byte buffer fails even though it holds 4 bytes, so the size must be exactly 4. needed
  // reports the required 4.
  EXPECT_EQ(ui->GetInfo(OEMGI_GETSIGNATURE, eight, 8, &needed), E_FAIL);
  EXPECT_EQ(needed, 4u);
  ASSERT_EQ(ui->GetInfo(OEMGI_GETVERSION, &value, 4, &needed), S_OK);
  EXPECT_EQ(value, 0x00110010u);
  ASSERT_EQ(ui->GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES, &value, 4, &needed), S_OK);
  EXPECT_EQ(value, DWORD(OEMPUBLISH_IPRINTCOREHELPER));

  // Only the first sizeof(DEVMODEW) bytes of the default devmode, its public part, are copied into
  // pub.
  std::vector<BYTE> full = DefaultDevmode();
  DEVMODEW pub;
  std::memcpy(&pub, full.data(), sizeof(pub));
  OEMDMPARAM p{};
  p.cbSize = sizeof(p);
  p.hPrinter = printer_;
  p.hModule = reinterpret_cast<HANDLE>(1);
  std::vector<BYTE> block(6224, 0);
  p.pOEMDMOut = block.data();
  // The value 17 going in is arbitrary. OEMDM_SIZE replaces it with 6224 whatever it was.
  p.cbBufSize = 17;
  ASSERT_EQ(ui->DevMode(OEMDM_SIZE, &p), S_OK);
  EXPECT_EQ(p.cbBufSize, 6224u) << "whatever size came in";
  pub.dmDriverExtra = 0;
  p.pPublicDMIn = &pub;
  // 6223 is one byte short of the size OEMDM_SIZE reported, and DEFAULT refuses it with E_FAIL.
  // Exactly 6224 succeeds.
  p.cbBufSize = 6223;
  EXPECT_EQ(ui->DevMode(OEMDM_DEFAULT, &p), E_FAIL);
  p.cbBufSize = 6224;
  ASSERT_EQ(ui->DevMode(OEMDM_DEFAULT, &p), S_OK);

  // The default block of the inkjet model on a US machine for user "User": every byte not listed is 0.
  std::vector<BYTE> golden(6224, 0);
  // d32 and d16 copy values in native byte order. text copies the characters without the
  // terminator, so the bytes after each string stay 0 from the initial fill.
  auto d32 = [&](size_t off, DWORD v) { std::memcpy(&golden[off], &v, 4); };
  auto d16 = [&](size_t off, short v) { std::memcpy(&golden[off], &v, 2); };
  auto text = [&](size_t off, const char16_t* t) { std::memcpy(&golden[off], t, std::char_traits<char16_t>::length(t) * 2); };
  d32(0, 6224), d32(4, 'QXUI'), d32(8, 0x00110010), d32(24, 1);
  d16(48, 1), d16(50, 1), d16(52, 100), d16(108, 1), d16(110, 2794), d16(112, 2159);
  d32(116, 0xFFFFFFFF), d32(120, 0xFFFFFFFF), d32(124, 0xFFFFFFFF);
  d32(128, 1), d32(132, 6), d32(196, 1), d32(204, 1);
  text(236, u" [none]"), text(748, u" [none]");
  d32(1772, 52), d32(1776, 80), d32(1784, 1), d32(1792, 0xC0C0C0), d32(1800, 0xC0C0C0);
  d32(1820, 1), d32(1824, 1), d32(1828, 100), d32(1844, 0x3F800000);
  d32(1876, 1), d32(1900, 1);
  // The 25 DWORDs of 1 run from offset 5524 through 5620, ending just before 5624 where the next
  // loop starts.
  for (size_t i = 0; i < 25; ++i) d32(5524 + i * 4, 1);
  text(1928, u"USER");
  d32(3044, 1), d32(3056, 1);
  d32(3060, 7), d32(3064, 1), d32(3072, 7), d32(3076, 1), d32(3084, 0xFFFFFFFF), d32(3096, 7), d32(3100, 1);
  d32(3104, 7), d32(3108, 1), d32(3128, 2100), d32(3132, 2100);
  d32(4528, 100), d32(4532, 1), d32(5500, 2), d32(5504, 0xFFFFFFFF);
  // The eight DWORDs at 5624 through 5652 alternate, with 7 at even i and 1 at odd i, so the
  // sequence is 7, 1, 7, 1, 7, 1, 7, 1.
  for (size_t i = 0; i < 8; ++i) d32(5624 + i * 4, i % 2 ? 1 : 7);
  // ASSERT_EQ stops at the first differing byte and reports its offset, so one fault does not
  // flood the log.
  for (size_t i = 0; i < golden.size(); ++i) {
    ASSERT_EQ(block[i], golden[i]) << "at offset " << i;
  }
}

TEST_F(CUIPluginTest, ColorProfileKeywordAndBufferProtocol) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  IPrintOemUI2* ui = tree.Plugin();
  ASSERT_NE(ui, nullptr);
  OEMCUIPPARAM* param = tree.Param();
  BYTE oem[6224] = {};
  ULONG size = 0;
  FLONG flags = 0;
  WCHAR name[64];
  // The colour space is not ICM: nothing is answered and the caller's values stay.
  size = 77;
  EXPECT_EQ(ui->QueryColorProfile(printer_, param->poemuiobj, param->pPublicDM, oem, QCP_DEVICEPROFILE, name, &size,
                                  &flags),
            E_FAIL);
  EXPECT_EQ(size, 77u);
  ASSERT_EQ(tree.Setting("QXInputColorSpace"), "sRGB");
  // Select ICM (a feature the trees do not show) and read the decoded name with the size protocol.
  ASSERT_TRUE(tree.Select("QXInputColorSpace", "ICM"));
  // A 4-byte size is too small. The call fails, sets size to the bytes needed including the
  // terminator, and sets ERROR_INSUFFICIENT_BUFFER. For "sRGB Color.icm" that is 14 characters
  // plus the terminator, times 2, which is 30 bytes.
  size = 4;
  EXPECT_EQ(ui->QueryColorProfile(printer_, param->poemuiobj, param->pPublicDM, oem, QCP_DEVICEPROFILE, name, &size,
                                  &flags),
            E_FAIL);
  EXPECT_EQ(size, sizeof(u"sRGB Color.icm"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // sizeof(name) is 64 WCHARs, or 128 bytes, which is enough for the 30 needed.
  size = sizeof(name);
  ASSERT_EQ(ui->QueryColorProfile(printer_, param->poemuiobj, param->pPublicDM, oem, QCP_DEVICEPROFILE, name, &size,
                                  &flags),
            S_OK);
  EXPECT_EQ(std::u16string(name), u"sRGB Color.icm");
  EXPECT_EQ(flags, FLONG(QCP_PROFILEDISK));
  // With ICM selected, only QCP_DEVICEPROFILE is answered. A source profile query still fails.
  EXPECT_EQ(ui->QueryColorProfile(printer_, param->poemuiobj, param->pPublicDM, oem, QCP_SOURCEPROFILE, name, &size,
                                  &flags),
            E_FAIL);
}

TEST_F(CUIPluginTest, OptionTreeIsForgottenWhenTheSheetCloses) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  IPrintOemUI2* ui = tree.Plugin();
  ASSERT_NE(ui, nullptr);
  OEMCUIPPARAM* param = tree.Param();
  ASSERT_TRUE(tree.Select("QXInputColorSpace", "ICM"));
  // The sheet's tree, which the host frees once the sheet is destroyed.
  auto* sheetTree = new OEMCUIPPARAM(*param);
  sheetTree->pOEMOptItems = nullptr;
  sheetTree->cOEMOptItems = 0;
  ASSERT_EQ(ui->CommonUIProp(OEMCUIP_DOCPROP, sheetTree), S_OK);
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  ui->DocumentPropertySheets(&info, 1);
  // Zeroing before delete means a pointer the plug-in kept to this tree would no longer find the
  // old values in place.
  std::memset(sheetTree, 0, sizeof(*sheetTree));
  delete sheetTree;
  // A later call answers from its own arguments, never through the freed tree.
  BYTE oem[6224] = {};
  WCHAR name[64] = {};
  ULONG size = sizeof(name);
  FLONG flags = 0;
  ASSERT_EQ(ui->QueryColorProfile(printer_, param->poemuiobj, param->pPublicDM, oem, QCP_DEVICEPROFILE, name, &size,
                                  &flags),
            S_OK);
  EXPECT_EQ(std::u16string(name), u"sRGB Color.icm");
}

struct ProfileName {
  const char16_t* keyword;
  const char16_t* name;
};

class ProfileKeywordTest : public ::testing::TestWithParam<ProfileName> {};

TEST_P(ProfileKeywordTest, Decodes) {
  WCHAR name[64];
  // The capacity passed is 64 characters, matching the size of name.
  CUIPlugin::DecodeProfileKeyword(GetParam().keyword, name, 64);
  EXPECT_EQ(std::u16string(name), GetParam().name);
}

// The cases trace the escapes: _0 becomes a space, _1 a dot, _2 through _5 become -, (, ) and +,
// and a doubled underscore becomes one underscore. _9 ends the name, as "a_9b" decodes to "a". A
// trailing lone underscore is dropped, as "end_" decodes to "end".
INSTANTIATE_TEST_SUITE_P(Keywords, ProfileKeywordTest,
                         ::testing::Values(ProfileName{u"sRGB_0Color_1icm", u"sRGB Color.icm"},
                                           ProfileName{u"a_9b", u"a"}, ProfileName{u"x_2y_3z_4_5__", u"x-y(z)+_"},
                                           ProfileName{u"end_", u"end"}));

TEST_F(CUIPluginTest, DocumentEventsOnlyAfterInstallationAndTheFilterList) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  IPrintOemUI2* ui = tree.Plugin();
  ASSERT_NE(ui, nullptr);
  // The buffer holds the DOCEVENT_FILTER header plus 16 DWORDs, which matches the 16 set in
  // cElementsAllocated.
  BYTE buffer[sizeof(DOCEVENT_FILTER) + 16 * sizeof(DWORD)] = {};
  auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buffer);
  filter->cbSize = sizeof(buffer);
  filter->cElementsAllocated = 16;
  // -7 is seeded so the test can tell whether the plug-in wrote a result.
  INT result = -7;
  // InstallationComplete absent, then 1: nothing is done.
  EXPECT_EQ(ui->DocumentEvent(printer_, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, sizeof(buffer), filter, &result),
            S_OK);
  EXPECT_EQ(filter->cElementsReturned, 0u);
  SetPrinterDword(u"InstallationComplete", 1);
  EXPECT_EQ(ui->DocumentEvent(printer_, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, sizeof(buffer), filter, &result),
            S_OK);
  EXPECT_EQ(result, -7);
  SetPrinterDword(u"InstallationComplete", 0);
  ASSERT_EQ(ui->DocumentEvent(printer_, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, sizeof(buffer), filter, &result),
            S_OK);
  EXPECT_EQ(result, DOCUMENTEVENT_SUCCESS);
  ASSERT_EQ(filter->cElementsReturned, 8u);
  // The events must come back in this order, starting with 13 and 5 before 1 through 7 without 5.
  const DWORD expected[] = {13, 5, 1, 2, 3, 4, 6, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(filter->aDocEventCall[i], expected[i]) << i;
  // Through the host's document event entry as the platform calls it.
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
}

TEST_F(CUIPluginTest, SelfReferenceEndsOneIdleIntervalAfterTheLastTouch) {
  // The idle interval is 200 ms. Every wait below is derived from it, including the half-interval
  // touches and the 3-interval limit.
  DWORD interval = 200;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\drvpanel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"IdleIntervalMs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&interval), 4);
  RegCloseKey(key);
  // Let an earlier load's watch end first.
  for (int i = 0; i < 100 && GetModuleHandleW(u"drvpanel.dll"); ++i) Sleep(50);
  ASSERT_EQ(GetModuleHandleW(u"drvpanel.dll"), nullptr);

  HMODULE m = LoadPanel();
  auto getClass = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(m, "DllGetClassObject"));
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClass(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IPrintOemUI2* ui = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, reinterpret_cast<void**>(&ui)), S_OK);
  factory->Release();
  FreeLibrary(m);  // only the self-reference keeps it now
  // A touching call every half interval keeps the module loaded.
  DWORD value = 0, needed = 0;
  // Six touches 100 ms apart span 600 ms, three full intervals. The module must stay loaded after
  // each one.
  for (int i = 0; i < 6; ++i) {
    ui->GetInfo(OEMGI_GETVERSION, &value, 4, &needed);
    Sleep(interval / 2);
    ASSERT_NE(GetModuleHandleW(u"drvpanel.dll"), nullptr) << "after " << i;
  }
  ui->Release();
  // No more touches: the watch drops the reference within two intervals.
  DWORD start = GetTickCount();
  while (GetModuleHandleW(u"drvpanel.dll") && GetTickCount() - start < 10 * interval) Sleep(20);
  EXPECT_EQ(GetModuleHandleW(u"drvpanel.dll"), nullptr);
  EXPECT_LE(GetTickCount() - start, 3 * interval);
}

}  // namespace
