// Error texts of the device errors, the error mapping, the debug dump switch and file positions.
#include "DebugDumps.h"
#include "MiniDrvTestSupport.h"
#include "platform/Files.h"

namespace minidrvtest {
namespace {

// One parameter set per instantiation: `name` becomes the test-name suffix, and `present` and
// `text` are what ErrorText is expected to report for `error`.
struct TextCase {
  const char* name;
  HRESULT error;
  bool present;
  std::u16string text;
};

class ErrorTexts : public MiniDrvTest, public ::testing::WithParamInterface<TextCase> {};

// Opens a USB device with Capabilities 0 and LoadSettingsOnce 2 before asking for the text.
// `present` starts as true, so the cases expecting false show that ErrorText itself cleared the
// flag.
TEST_P(ErrorTexts, DeviceErrorsHaveTheirUserTexts) {
  DeviceKey key;
  key.port = u"usb";
  key.values = {{"Capabilities", DWORD(0)}};
  key.data = {{"LoadSettingsOnce", DWORD(2)}};
  ASSERT_EQ(Open(u"0000", key), S_OK);
  std::u16string text;
  bool present = true;
  EXPECT_EQ(device->ErrorText(GetParam().error, &text, &present), S_OK);
  EXPECT_EQ(present, GetParam().present);
  EXPECT_EQ(text, GetParam().text);
}

// The two cases 0x80040001 and 0x80040015 bound the family that has texts. Both 0x80040016, just
// past that range, and the unrelated failure 0x80004001 report no text and leave it empty.
INSTANTIATE_TEST_SUITE_P(
    MiniDrv, ErrorTexts,
    ::testing::Values(
        TextCase{"FeederEmpty", HRESULT(0x8004000F), true, u"Error: scanner device automatic document feeder is empty"},
        TextCase{"OutOfMemory", E_OUTOFMEMORY, true, u"Error: failed to allocate memory"},
        TextCase{"FirstOfTheFamily", HRESULT(0x80040001), true, u"Error: programmer error invalid value"},
        TextCase{"LastOfTheFamily", HRESULT(0x80040015), true,
                 u"Error: scanner device automatic document feeder failed to load paper"},
        TextCase{"NextAfterTheFamilyHasNone", HRESULT(0x80040016), false, u""},
        TextCase{"OtherFailureHasNone", HRESULT(0x80004001), false, u""}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the driver directly with no outer object, then reaches its IWiaMiniDrv interface through
// QueryInterface on IUnknown.
TEST_F(MiniDrvTest, SuccessLeavesTheTextAndMapsToNoError) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CQXwiaMiniDrv::Create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IWiaMiniDrv* wia = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IWiaMiniDrv, reinterpret_cast<void**>(&wia)), S_OK);
  char16_t mine[] = u"mine";
  LPOLESTR text = mine;
  LONG error = 5;
  // A success code leaves the caller's text pointer untouched, so it still points at `mine`, and
  // sets the error out-value from 5 to 0.
  EXPECT_EQ(wia->drvGetDeviceErrorStr(0, S_OK, &text, &error), S_OK);
  EXPECT_EQ(text, mine);
  EXPECT_EQ(error, 0);
  // The interface is cast back to the class to reach MapErrorStr. S_FALSE also maps to 0, while a
  // failure code is returned unchanged and copied into `error` as a LONG.
  CQXwiaMiniDrv* object = static_cast<CQXwiaMiniDrv*>(wia);
  error = 5;
  EXPECT_EQ(object->MapErrorStr(S_FALSE, &error), S_OK);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(object->MapErrorStr(HRESULT(0x80040009), &error), HRESULT(0x80040009));
  EXPECT_EQ(error, LONG(0x80040009));
  wia->Release();
  // Releasing both pointers ends at a count of zero, so QueryInterface's reference and the
  // creation's reference were the only two.
  EXPECT_EQ(unknown->Release(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Debug dumps.

void SetSwitch(const RegValues& values) {
  HKEY key = nullptr;
  // Creates or opens the dump-switch key under HKLM and writes the given values. On failure the
  // ASSERT returns from this void helper before SetValues runs.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDebugDumpKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SetValues(key, values);
  RegCloseKey(key);
}

// With no key, both dump files are null. Enabled 0 keeps the raw file null and the settings'
// rawFile empty, even though RawFile is set.
TEST_F(MiniDrvTest, DumpsNeedTheSwitchOn) {
  EXPECT_EQ(GetRawDumpFile(), nullptr);
  EXPECT_EQ(GetCookedDumpFile(), nullptr);
  SetSwitch({{"Enabled", DWORD(0)}, {"RawFile", std::string("C:\\raw.bmp")}});
  EXPECT_EQ(GetRawDumpFile(), nullptr);
  EXPECT_EQ(ReadDebugDumpSettings().rawFile, u"");
}

TEST_F(MiniDrvTest, ACookedDumpWithoutANameReplacesTheOneInTheTemporaryFolder) {
  SetSwitch({{"Enabled", DWORD(1)}, {"RawFile", std::string("C:\\Dumps\\raw.bmp")}});
  // The cooked dump has no configured name, so its path ends with a separator and scancooked.bmp.
  // That suffix is 16 characters: two backslashes plus 14 letters.
  const std::u16string path = GetDumpFilePath(kDumpCooked);
  EXPECT_EQ(path.substr(path.size() - 16), u"\\\\scancooked.bmp");
  // Each GetCookedDumpFile call replaces the earlier file. Writing the longer text first and "new"
  // second must leave exactly 3 bytes, not the tail of the older dump.
  for (const char* content : {"an older dump, longer", "new"}) {
    HANDLE file = GetCookedDumpFile();
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, content, DWORD(std::strlen(content)), &written, nullptr));
    CloseHandle(file);
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 3u);
  CloseHandle(file);
  EXPECT_EQ(ReadDebugDumpSettings().rawFile, u"C:\\Dumps\\raw.bmp");
}

// The offset 2^32 + 14 splits into a low half of 14 and a high half of 1. Querying FILE_CURRENT
// with a zero move reads both halves back, showing the high half reached the seek.
TEST_F(MiniDrvTest, SeekFilePassesTheHighHalfOfTheOffset) {
  HANDLE file = CreateFileW(u"C:\\seek.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const uint64_t offset = (uint64_t(1) << 32) + 14;
  ASSERT_EQ(SeekFile(file, offset), 0u);
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_CURRENT), 14u);
  EXPECT_EQ(high, 1);
  CloseHandle(file);
}

}  // namespace
}  // namespace minidrvtest

namespace minidrvtest {
namespace {

TEST(MiniDrvTraceNames, StandardIdsHaveTheirPublishedNames) {
  const std::pair<PROPID, std::string> cases[] = {
      {2, "WIA_DIP_DEV_ID"},          {15, "WIA_DIP_DRIVER_VERSION"},     {1028, "WIA_DPA_DEVICE_TIME"},
      {2065, "WIA_DPC_BATTERY_STATUS"}, {2070, "WIA_DPC_DIMENSION"},      {3088, "WIA_DPS_DOCUMENT_HANDLING_SELECT"},
      {3105, "WIA_DPS_MIN_VERTICAL_SHEET_FEED_SIZE"}, {4124, "WIA_IPA_SUPPRESS_PROPERTY_PAGE"},
      {6161, "WIA_IPS_WARM_UP_TIME"},  {1, "UNDEFINED DEFAULT:"},          {2066, "UNDEFINED DEFAULT:"},
      {71683, "UNDEFINED DEFAULT:"}};
  // Names are looked up by numeric ID. IDs 1, 2066 and 71683 have no entry and give "UNDEFINED
  // DEFAULT:".
  for (const auto& [id, name] : cases) EXPECT_EQ(CQXwiaMiniDrv::WiaPropertyName(id), name) << id;
}

}  // namespace
}  // namespace minidrvtest

namespace minidrvtest {
namespace {

// With the trace log on, reading properties writes one line per property with its name.
TEST_F(MiniDrvTest, TheTraceLogNamesTheReadProperties) {
  HKEY key = nullptr;
  const std::string path = "Software\\Corvane\\Lumivex\\Ardel\\" + GuidText(CLSID_MiniDrv);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // LogLevel 0xFFFFFFFF sets every level bit, and LogDestination 1 together with LogFile points
  // the trace at C:\wiascan.log.
  SetValues(key, {{"LogEnabled", DWORD(1)}, {"LogLevel", DWORD(0xFFFFFFFF)}, {"LogDestination", DWORD(1)},
                  {"LogFile", std::string("C:\\wiascan.log")}});
  RegCloseKey(key);
  StartSim();
  ASSERT_EQ(Open(u"0000", UsbDevice()), S_OK);
  ASSERT_EQ(device->InitializeWia(), S_OK);
  LONG value = 0;
  ASSERT_EQ(device->ReadLong(device->Item(u"\\Top"), 6147, &value), S_OK);
  // The device and driver are released before the log is opened, so the file is read only after
  // the driver is gone.
  device.reset();
  driver->Release();
  driver = nullptr;
  HANDLE file = CreateFileW(u"C:\\wiascan.log", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string text(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr);
  CloseHandle(file);
  // Property 6147 read on \Top must appear with its value 200 and the name WIA_IPS_XRES.
  EXPECT_NE(text.find("PROPSPEC: 0:  6147  Val     200 \t WIA_IPS_XRES"), std::string::npos);
}

}  // namespace
}  // namespace minidrvtest
