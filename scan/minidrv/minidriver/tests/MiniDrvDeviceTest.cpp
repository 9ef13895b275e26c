// The minidriver object: its interfaces, IStiUSD::Initialize per device key over scanlib and the
// simulated scanner, the capability values it stores, and drvInitializeWia's objects.
#include <cstring>

#include "MiniDrvTestSupport.h"
#include "ProfileFolders.h"

namespace minidrvtest {
namespace {

// ---------------------------------------------------------------------------------------------
// Initialize per device key, without a device: the settings are stored and no session is kept,
// so no scanner object is made; what the key says decides the IO type and the port name.

struct KeyCase {
  // The name becomes the suffix of each generated test name through the lambda passed to
  // INSTANTIATE_TEST_SUITE_P.
  const char* name;
  std::u16string port;
  RegValues data;  // beside LoadSettingsOnce 2
  HRESULT expected;
  // The IO type the driver must report after Open. A port that names no known type, such as
  // "USB001", is expected to give 0.
  DWORD ioType;
  // The port name expected after Open. It is compared only when the case expects success.
  std::u16string portAfter;
};

// Runs IoTypeAndPortNameFollowTheKey once for each KeyCase listed below.
class InitializeKey : public MiniDrvTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(InitializeKey, IoTypeAndPortNameFollowTheKey) {
  const KeyCase& c = GetParam();
  DeviceKey key;
  key.port = c.port;
  key.values = {{"Capabilities", DWORD(0)}};
  key.data = c.data;
  // Set after the case's own data is copied in, so LoadSettingsOnce 2 always replaces any value a
  // case supplies under that name.
  key.data["LoadSettingsOnce"] = DWORD(2);
  // This is EXPECT, not ASSERT, so a case expecting a refused Open still goes on to check the
  // driver and its IO type.
  EXPECT_EQ(Open(u"0000", key), c.expected);
  // The driver object exists even when Open returns E_INVALIDARG, as the refused network case
  // requires.
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->IoType(), c.ioType);
  // In the refused network case the port is left unchecked, although its portAfter is empty.
  if (SUCCEEDED(c.expected)) {
    EXPECT_EQ(driver->PortName(), c.portAfter);
  }
  // Every case stores Capabilities 0 and LoadSettingsOnce 2, so no case keeps a scanner.
  EXPECT_EQ(driver->HeldScanner(), nullptr);
}

// The cases show that "uSb" matches USB regardless of case. "Lpt" clears the port name. An
// ArdelIOType of 4 in the key gives kIoPar even on a "usb" port. Type 5 takes its port name from
// NetworkDeviceID and is refused when that value is absent.
INSTANTIATE_TEST_SUITE_P(
    MiniDrv, InitializeKey,
    ::testing::Values(
        KeyCase{"UsbInAnyCase", u"uSb", {}, S_OK, kIoUsb, u"uSb"},
        KeyCase{"UsbWithDigitsIsNoType", u"USB001", {}, S_OK, 0, u"USB001"},
        KeyCase{"Scsi", u"scsi", {}, S_OK, kIoScsi, u"scsi"},
        KeyCase{"LptEmptiesThePort", u"Lpt", {}, S_OK, kIoLpt, u""},
        KeyCase{"Par", u"PAR", {}, S_OK, kIoPar, u"PAR"},
        KeyCase{"TypeFromTheKeyWins", u"usb", {{"ArdelIOType", DWORD(4)}}, S_OK, kIoPar, u"usb"},
        KeyCase{"NetworkTakesItsDeviceId",
                u"\\\\.\\Net0",
                {{"ArdelIOType", DWORD(5)}, {"NetworkDeviceID", std::string("name:scanner7\\port:0")}},
                S_OK,
                kIoNetwork,
                u"name:scanner7\\port:0"},
        KeyCase{"NetworkWithoutDeviceIdIsRefused", u"\\\\.\\Net0", {{"ArdelIOType", DWORD(5)}}, E_INVALIDARG,
                kIoNetwork, u""}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that values in the device key and its device data reach the driver's accessors.
TEST_F(MiniDrvTest, DeviceDataSettingsAreRead) {
  DeviceKey key;
  key.port = u"usb";
  // DeviceSubType 3 is expected back as ButtonMode 3. VLCDmask 0x80 below gives both LcdMaskFlag 1
  // and LcdMask 0x80.
  key.values = {{"Capabilities", DWORD(0)}, {"DeviceSubType", DWORD(3)}, {"Vendor", std::string("Quillon")}};
  key.data = {{"LoadSettingsOnce", DWORD(2)},     {"VLCDmask", DWORD(0x80)},
              {"InterruptBlockSize", DWORD(64)},  {"CommonDataFolder", std::string("Fennick")},
              {"ArdelCLSID", GuidText(CLSID_scanner)}};
  // Each event subkey carries a default value for the name, plus Index and Mask. Copy has no GUID
  // value, so its GUID is expected to read as GUID_NULL.
  key.events = {{"Scan", {{"", std::string("Scan button")}, {"Index", DWORD(1)}, {"Mask", DWORD(2)},
                          {"GUID", std::string("{A6C5A715-8C6E-11D2-977A-0000F87A926F}")}}},
                {"Copy", {{"", std::string("Copy button")}, {"Index", DWORD(0)}, {"Mask", DWORD(1)}}}};
  ASSERT_EQ(Open(u"0000", key), S_OK);
  EXPECT_EQ(driver->ButtonMode(), 3u);
  EXPECT_EQ(driver->LcdMaskFlag(), 1u);
  EXPECT_EQ(driver->LcdMask(), 0x80u);
  EXPECT_EQ(driver->InterruptBlockSize(), 64u);
  // VendorName and CommonDataFolder are reached through static members, so the values read from
  // this key outlast this driver. The two Set calls at the end put back Corvane and Lumivex for
  // the tests that follow.
  EXPECT_EQ(CQXwiaMiniDrv::VendorName(), "Quillon");
  EXPECT_EQ(CQXwiaMiniDrv::CommonDataFolder(), "Fennick");
  // The install path is built from the vendor read from the key: "Quillon" gives
  // "Software\Quillon\Imagivo".
  EXPECT_EQ(driver->InstallRegPath(), "Software\\Quillon\\Imagivo");
  ASSERT_EQ(driver->ButtonEvents().size(), 2u);
  EXPECT_STREQ(driver->ButtonEvents()[0].name, "Copy button");
  EXPECT_TRUE(IsEqualGUID(driver->ButtonEvents()[0].guid, GUID_NULL));
  EXPECT_STREQ(driver->ButtonEvents()[1].name, "Scan button");
  EXPECT_EQ(GuidText(driver->ButtonEvents()[1].guid), "{A6C5A715-8C6E-11D2-977A-0000F87A926F}");
  // The masks come out in the same order as the button entries, so Copy's 1 comes before Scan's 2.
  EXPECT_EQ(driver->ButtonMasks(), (std::vector<DWORD>{1, 2}));
  SetProfileVendorFolder("Corvane");
  SetProfileCommonDataFolder("Lumivex");
}

// The stored model string holds at most 15 characters and its terminator, whatever the key holds.
TEST_F(MiniDrvTest, ALongStoredModelIsCutToFifteenCharacters) {
  DeviceKey key;
  key.port = u"usb";
  key.values = {{"Capabilities", DWORD(0)}};
  // The stored model string has 25 characters. Only the first 15, "QX-SCANJET-7400", are expected
  // back.
  key.data = {{"LoadSettingsOnce", DWORD(2)}, {"ModelString", std::string("QX-SCANJET-7400C-EXTENDED")}};
  ASSERT_EQ(Open(u"0000", key), S_OK);
  EXPECT_STREQ(driver->ModelString(), "QX-SCANJET-7400");
}

// ---------------------------------------------------------------------------------------------
// Initialize over scanlib and the simulated scanner.

TEST_F(MiniDrvTest, FirstInitializationStoresTheCapabilityValues) {
  // The simulator is started before Open so that Initialize can reach a scanner and read its
  // capabilities.
  StartSim();
  DeviceKey key = UsbDevice();
  ASSERT_EQ(Open(u"0000", key), S_OK);
  // The values are read back from the device data of key "0000" after Initialize has written them.
  const RegValues stored = DeviceDataOf(u"0000");
  const RegValues expected = {
      {"ArdelCLSID", GuidText(CLSID_scanner)},
      {"ArdelIOType", DWORD(1)},
      {"ModelString", std::string("SIMSCAN 1000")},
      {"HWCompressionTypesSupported", DWORD(5)},
      {"HWCompressionTypeDefault", DWORD(4)},
      {"HWMaxPixelDepth", DWORD(8)},
      {"HWLegalConfigSupported", DWORD(0)},
      {"HWExtendedLampSupported", DWORD(0)},
      {"ADFSupported", DWORD(0)},
      {"TMASupported", DWORD(0)},
      {"ADFDuplexSupported", DWORD(0)},
      {"HasADFDuplexSwitch", DWORD(0)},
      {"HasScanButton", DWORD(1)},
      {"LoadSettingsOnce", DWORD(2)},
  };
  // Only the listed names are checked, so extra stored values do not fail the test.
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(stored.count(name)) << name;
    EXPECT_EQ(stored.at(name), value) << name;
  }
  EXPECT_STREQ(driver->ModelString(), "SIMSCAN 1000");
  // Capabilities 0x33 (notifications and polling) keep the session for the buttons.
  EXPECT_NE(driver->HeldScanner(), nullptr);
}

// The device key names the scanner class by ArdelCLSID, here the scanner peer's: a first object
// of the class reports the model, the class object's IScannerClassFactory makes the scanner object
// for that model, which the minidriver keeps; a string table the device asks to have loaded is
// loaded, and the stored instant warm-up preference is sent to the lamp once and remembered in the
// device key.
TEST_F(MiniDrvTest, TheKeysScannerClassMakesTheScannerObjectForTheModel) {
  StartSim();
  // stringTableState 1 makes the driver load the string table. instantWarmup starts at 0, so the
  // later value of 1 can only have come from the stored preference.
  ASSERT_NO_FATAL_FAILURE(UsePeerClass([](qxsim::ScannerPeer& made) {
    made.stringTableState = 1;
    made.instantWarmup = 0;
  }));
  DeviceKey key = PeerDevice();
  key.values["DriverDesc"] = std::string("Sim Scanner");
  // The preference path includes the DriverDesc "Sim Scanner" and is opened in the 32-bit registry
  // view.
  HKEY preferences = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "Software\\Corvane\\Imagivo\\Quov Settings\\Defaults\\Sim Scanner\\ScanPreferencesDefaults",
                            0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &preferences, nullptr),
            ERROR_SUCCESS);
  // The preference is stored as the string "1". The device key is later expected to hold DWORD 1.
  SetValues(preferences, {{"InstantLampWarmUp", std::string("1")}});
  RegCloseKey(preferences);

  ASSERT_EQ(Open(u"0000", key), S_OK);
  // Two objects are made: the first reports the model, the second becomes the held scanner.
  ASSERT_EQ(peerClass->made.size(), 2u);
  EXPECT_EQ(peerClass->models, std::vector<std::u16string>{u"SIMSCAN 1000"});
  qxsim::ScannerPeer* scanner = peerClass->made.back();
  EXPECT_EQ(driver->HeldScanner(), static_cast<IScanner*>(scanner));
  EXPECT_EQ(scanner->Calls("GetStringTableState"), 1);
  EXPECT_EQ(scanner->Calls("LoadStringTable"), 1);
  EXPECT_EQ(scanner->instantWarmup, std::optional<unsigned char>(1));
  HKEY device = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, DeviceKeyPath(u"0000").c_str(), 0, KEY_READ, &device), ERROR_SUCCESS);
  const RegValues values = ReadValues(device);
  RegCloseKey(device);
  ASSERT_TRUE(values.count("InstantLampWarmUp"));
  EXPECT_EQ(values.at("InstantLampWarmUp"), RegValue(DWORD(1)));
  // Both objects must end with balanced locks, including the one that only reported the model.
  EXPECT_TRUE(scanner->LocksBalanced());
  EXPECT_TRUE(peerClass->made.front()->LocksBalanced());
}

// kept is the expected result both for holding a scanner and for KeepSession.
struct SessionCase {
  const char* name;
  DWORD capabilities, subType;
  bool kept;
};
class InitializeSession : public MiniDrvTest, public ::testing::WithParamInterface<SessionCase> {};

// Capabilities bit 1 is notifications and bit 2 is polling. DeviceSubType selects the button mode.
TEST_P(InitializeSession, NotificationsWithoutPollingCloseTheSessionInIndexModes) {
  StartSim();
  DeviceKey key = UsbDevice();
  key.values["Capabilities"] = GetParam().capabilities;
  key.values["DeviceSubType"] = GetParam().subType;
  ASSERT_EQ(Open(u"0000", key), S_OK);
  EXPECT_EQ(driver->HeldScanner() != nullptr, GetParam().kept);
  EXPECT_EQ(driver->KeepSession(), GetParam().kept);
}

// With notifications alone, subtype 2 keeps the session while subtypes 1 and 3 close it. Adding
// polling (3) keeps it even with subtype 1. No notifications (0) closes it.
INSTANTIATE_TEST_SUITE_P(MiniDrv, InitializeSession,
                         ::testing::Values(SessionCase{"SignalModeKeeps", 1, 2, true},
                                           SessionCase{"IndexModeCloses", 1, 1, false},
                                           SessionCase{"MaskModeCloses", 1, 3, false},
                                           SessionCase{"PollingKeeps", 3, 1, true},
                                           SessionCase{"NoNotificationsClose", 0, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With settings already stored and no session needed, Initialize must not touch the simulated
// scanner at all.
TEST_F(MiniDrvTest, StoredSettingsAndNoSessionMakeNoScannerObject) {
  StartSim();
  DeviceKey key = UsbDevice();
  key.values["Capabilities"] = DWORD(0);
  key.data["LoadSettingsOnce"] = DWORD(2);
  ASSERT_EQ(Open(u"0000", key), S_OK);
  EXPECT_EQ(driver->HeldScanner(), nullptr);
  // An empty transcript means no command reached the simulator during Open.
  EXPECT_TRUE(sim->Transcript().empty());
}

// ---------------------------------------------------------------------------------------------
// The stored capability values over the scanner peer.

class StoreCaps : public MiniDrvTest {
 protected:
  // The driver is opened with no session, Capabilities 0 and LoadSettingsOnce 2. A separate peer
  // then opens its own session, which Store attaches later, so each test can shape the peer first.
  void SetUp() override {
    MiniDrvTest::SetUp();
    StartSim();
    DeviceKey key;
    key.port = kUsbPath;
    key.values = {{"Capabilities", DWORD(0)}};
    key.data = {{"LoadSettingsOnce", DWORD(2)}, {"ArdelIOType", DWORD(1)}};
    ASSERT_EQ(Open(u"0000", key), S_OK);
    peer = qxsim::ScannerPeer::Create();
    ASSERT_NE(peer, nullptr);
    unsigned long error = 0;
    std::u16string port = kUsbPath;
    ASSERT_EQ(peer->OpenScannerSession(port.data(), 1, &session, &error), S_OK);
  }
  // The driver is detached before the peer's session is closed and the peer released. Lock balance
  // is checked only after the session is closed.
  void TearDown() override {
    if (peer) {
      driver->AttachScanner(nullptr, 0);
      unsigned long error = 0;
      peer->CloseScannerSession(session, &error);
      EXPECT_TRUE(peer->LocksBalanced());
      peer->Release();
    }
    MiniDrvTest::TearDown();
  }
  // Attaches the prepared peer, runs StoreScannerCaps on the opened device key, and returns
  // everything then stored under "0000". A result of 1 is the expected success value.
  RegValues Store() {
    driver->AttachScanner(peer, session);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, DeviceKeyPath(u"0000").c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(driver->StoreScannerCaps(key), 1);
    RegCloseKey(key);
    return DeviceDataOf(u"0000");
  }
  // Created in SetUp and released in TearDown. TearDown skips its cleanup when it is null.
  qxsim::ScannerPeer* peer = nullptr;
  unsigned long session = 0;
};

TEST_F(StoreCaps, FeederWithoutThirdRecordTakesDuplexFromTheSecond) {
  // With the third feeder interface hidden, duplex support has to come from the ADF2 record.
  // T_ADF_DUPLEX there is expected to give ADFDuplexSupported 1 and HasADFDuplexSwitch 0.
  peer->Hide(IID_IADF3);
  ADF2_CAPABILITIES adf2{};
  adf2.dwADFOptionsSupported = T_ADF_DUPLEX;
  peer->adf2Caps = adf2;
  peer->editScannerCaps = [](SCANNER_CAPABILITIES& caps) {
    // HWMaxPixelDepth is still expected to be 8, although one of these per-channel entries is 16.
    const unsigned char bits[8] = {8, 8, 8, 0, 16, 0, 0, 0};
    std::memcpy(caps.byColorBitsPerChannel, bits, 8);
  };
  // A device without an answer for "ADF" keeps the presence of the feeder interface.
  peer->Fail("GetHWPropValue", 14, S_OK);
  // A lamp timer on the peer is expected to be stored as HWExtendedLampSupported 1.
  peer->lampTimer = true;
  const RegValues stored = Store();
  EXPECT_EQ(stored.at("ADFDuplexSupported"), RegValue(DWORD(1)));
  EXPECT_EQ(stored.at("HasADFDuplexSwitch"), RegValue(DWORD(0)));
  EXPECT_EQ(stored.at("HWMaxPixelDepth"), RegValue(DWORD(8)));
  EXPECT_EQ(stored.at("ADFSupported"), RegValue(DWORD(1)));
  EXPECT_EQ(stored.at("HWExtendedLampSupported"), RegValue(DWORD(1)));
}

// A model number that fills all 16 bytes is stored as 15 characters and a terminator.
TEST_F(StoreCaps, AFullModelNumberIsStoredCut) {
  // The 16 bytes are copied without a terminator, so the stored value must be cut to 15.
  peer->editScannerCaps = [](SCANNER_CAPABILITIES& caps) { std::memcpy(caps.byModelNumber, "ABCDEFGHIJKLMNOP", 16); };
  const RegValues stored = Store();
  EXPECT_EQ(stored.at("ModelString"), RegValue(std::string("ABCDEFGHIJKLMNO")));
}

// ---------------------------------------------------------------------------------------------
// drvInitializeWia and drvUnInitializeWia.

TEST_F(MiniDrvTest, TwoInitialisationsShareOneScannerObjectAndEngine) {
  StartSim();
  ASSERT_EQ(Open(u"0000", UsbDevice()), S_OK);
  // The live count is taken as a baseline so streams left by earlier tests do not affect the sums.
  const LONG streamsBefore = CImageStream::LiveCount();
  ASSERT_EQ(device->InitializeWia(), S_OK);
  CQXScan* scan = driver->Scan();
  CImageEngine* engine = driver->Engine();
  CImageStream* stream = driver->Stream();
  ASSERT_NE(scan, nullptr);
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(CImageStream::LiveCount(), streamsBefore + 1);
  // The first stream is held here so that the second initialisation cannot be handed the same
  // memory: it makes a stream of its own and lets go of the first.
  stream->AddRef();
  ASSERT_EQ(device->InitializeWia(), S_OK);
  EXPECT_EQ(driver->Scan(), scan);
  EXPECT_EQ(driver->Engine(), engine);
  // The scanner object and engine are shared across initialisations, but each initialisation makes
  // its own stream.
  EXPECT_NE(driver->Stream(), stream);
  EXPECT_EQ(CImageStream::LiveCount(), streamsBefore + 2);
  // Release returning 0 shows that the driver had already dropped its own reference to the first
  // stream.
  EXPECT_EQ(stream->Release(), 0u);
  EXPECT_EQ(CImageStream::LiveCount(), streamsBefore + 1);
  // Each successful InitializeWia adds one to the count, and each drvUnInitializeWia takes one
  // off.
  EXPECT_EQ(driver->InitializationCount(), 2);
  IWiaMiniDrv* wia = device->MiniDriver();
  EXPECT_EQ(wia->drvUnInitializeWia(device->Root()), S_OK);
  // One initialisation is still counted, so the shared objects stay.
  EXPECT_EQ(driver->Scan(), scan);
  EXPECT_EQ(wia->drvUnInitializeWia(device->Root()), S_OK);
  // The last matching uninitialisation frees the scanner object, the engine and the stream.
  EXPECT_EQ(driver->Scan(), nullptr);
  EXPECT_EQ(driver->Engine(), nullptr);
  EXPECT_EQ(CImageStream::LiveCount(), streamsBefore);
  // A third call frees nothing more.
  EXPECT_EQ(wia->drvUnInitializeWia(device->Root()), S_OK);
  // The extra call leaves the count at 0 rather than going below it.
  EXPECT_EQ(driver->InitializationCount(), 0);
}

TEST_F(MiniDrvTest, InitializeWiaRefusesMissingContextOrErrorPointer) {
  DeviceKey key;
  key.port = u"usb";
  key.values = {{"Capabilities", DWORD(0)}};
  key.data = {{"LoadSettingsOnce", DWORD(2)}};
  ASSERT_EQ(Open(u"0000", key), S_OK);
  IWiaMiniDrv* wia = device->MiniDriver();
  IWiaDrvItem* root = nullptr;
  IUnknown* inner = nullptr;
  LONG error = 0;
  BYTE context = 0;
  // A null context is refused even though an error pointer is given. The next call refuses a null
  // error pointer even with a context.
  EXPECT_EQ(wia->drvInitializeWia(nullptr, 0, nullptr, nullptr, nullptr, nullptr, &root, &inner, &error), E_INVALIDARG);
  EXPECT_EQ(wia->drvInitializeWia(&context, 0, nullptr, nullptr, nullptr, nullptr, &root, &inner, nullptr),
            E_INVALIDARG);
}

// ---------------------------------------------------------------------------------------------
// The object's interfaces and small methods.

TEST_F(MiniDrvTest, AnswersItsInterfacesAndRefusesTheCallback) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CQXwiaMiniDrv::Create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // For each interface, QueryInterface for IUnknown must return the same pointer as the original
  // unknown, which is COM's identity rule.
  for (const GUID* iid : {&IID_IUnknown, &IID_IMiniDrv, &IID_IStiUSD, &IID_IWiaMiniDrv}) {
    IUnknown* p = nullptr;
    EXPECT_EQ(unknown->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK) << GuidText(*iid);
    IUnknown* identity = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, unknown);
    identity->Release();
    p->Release();
  }
  IUnknown* none = nullptr;
  // A refused interface also leaves the out pointer null.
  EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // A result of 0 shows that every reference taken in the loop was given back.
  EXPECT_EQ(unknown->Release(), 0u);
}

// An outer object gets the inner unknown, and every interface delegates its references to it.
TEST_F(MiniDrvTest, AggregatesOnlyThroughItsInnerUnknown) {
  // A minimal controlling unknown. It answers IUnknown itself, forwards every other request to the
  // inner object, and counts its own references.
  struct Outer : IUnknown {
    IUnknown* inner = nullptr;
    ULONG refs = 1;
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
      if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = this;
        AddRef();
        return S_OK;
      }
      return inner->QueryInterface(riid, ppv);
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
  } outer;
  void* p = nullptr;
  // Aggregation asking for anything but IUnknown is refused, as COM requires, and the out pointer
  // is cleared.
  EXPECT_EQ(CQXwiaMiniDrv::Create(&outer, IID_IStiUSD, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(CQXwiaMiniDrv::Create(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  IStiUSD* usd = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IStiUSD, reinterpret_cast<void**>(&usd)), S_OK);
  // The reference taken for the IStiUSD pointer lands on the outer object, raising its count from
  // 1 to 2.
  EXPECT_EQ(outer.refs, 2u);
  IUnknown* identity = nullptr;
  ASSERT_EQ(usd->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // IUnknown asked through the inner interface returns the outer object, not the inner one.
  EXPECT_EQ(identity, &outer);
  identity->Release();
  usd->Release();
  EXPECT_EQ(outer.refs, 1u);
  // The inner unknown holds the only reference to the inner object, so releasing it brings the
  // count to 0.
  EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST_F(MiniDrvTest, SmallMethodsAnswerAsFixed) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CQXwiaMiniDrv::Create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IStiUSD* usd = nullptr;
  IWiaMiniDrv* wia = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IStiUSD, reinterpret_cast<void**>(&usd)), S_OK);
  ASSERT_EQ(unknown->QueryInterface(IID_IWiaMiniDrv, reinterpret_cast<void**>(&wia)), S_OK);
  // Both fields are seeded with 7, so the expected 2 and 0 show that GetCapabilities overwrote
  // them.
  STI_USD_CAPS caps{7, 7};
  EXPECT_EQ(usd->GetCapabilities(&caps), S_OK);
  EXPECT_EQ(caps.dwVersion, 2u);
  EXPECT_EQ(caps.dwGenericCaps, 0u);
  STI_DIAG diag;
  // Filling the struct with 0xAB shows that the zero at index 254 was written by Diagnostic.
  std::memset(&diag, 0xAB, sizeof diag);
  EXPECT_EQ(usd->Diagnostic(&diag), S_OK);
  EXPECT_EQ(diag.sErrorInfo.szExtendedErrorText[254], 0);
  EXPECT_EQ(usd->Diagnostic(nullptr), E_INVALIDARG);
  EXPECT_EQ(usd->Escape(0, nullptr, 0, nullptr, 0, nullptr), E_NOTIMPL);
  // Seeded with 5 so the expected 0 shows that GetLastError wrote it.
  DWORD last = 5;
  EXPECT_EQ(usd->GetLastError(&last), S_OK);
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(usd->GetLastError(nullptr), E_INVALIDARG);
  EXPECT_EQ(usd->RawReadCommand(nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(usd->RawWriteData(nullptr, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(usd->LockDevice(), S_OK);
  EXPECT_EQ(usd->DeviceReset(), S_OK);
  // Seeded with 9. drvUnLockWiaDevice leaves it unchanged, while drvDeleteItem sets it to 0.
  LONG error = 9;
  BYTE context = 0;
  // A null context is refused here, while unlocking with a context succeeds.
  EXPECT_EQ(wia->drvLockWiaDevice(nullptr, 0, &error), E_INVALIDARG);
  EXPECT_EQ(wia->drvUnLockWiaDevice(&context, 0, &error), S_OK);
  EXPECT_EQ(error, 9);
  EXPECT_EQ(wia->drvDeleteItem(&context, 0, &error), HRESULT(0x80030005));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(wia->drvAnalyzeItem(&context, 0, &error), E_NOTIMPL);
  EXPECT_EQ(wia->drvNotifyPnPEvent(&GUID_NULL, nullptr, 0), S_OK);
  wia->Release();
  usd->Release();
  EXPECT_EQ(unknown->Release(), 0u);
}

}  // namespace
}  // namespace minidrvtest
