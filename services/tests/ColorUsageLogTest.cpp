// The colour usage job log through the device-query peer: the read, the value stored as printer
// data, the log object set to 2, each of the peer's calls failing in turn; and the rules by which a
// device value is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CServicesBase.h"
#include "DevToolsTestSupport.h"
#include "DeviceQueryPeerScript.h"
#include "ServicesIds.h"
#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

// The row's name as given to the peer script, the device query and PeerRowData; it is also the
// text the expected "Get" and "Set" calls carry.
constexpr char16_t kLog[] = u"1.1.6.5.28.32";

// Each test gets a devtools printer on a temporary machine, a registered devquery peer and a COM
// apartment on the test thread.
class ColorUsageLog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    qxtest::DevToolsPrinterSetup setup;
    // The printer offers one service, the colour usage log, and no internet services, so the page
    // has the log button to show.
    setup.services = {{"QXColorUsageLogFile", "log"}};
    setup.internetServices = {};
    ASSERT_TRUE(qxtest::InstallDevToolsPrinter(devtoolstest::kPrinter, setup, &printer_, &why)) << why;
    // devquery.dll is copied to C:\status and its DllRegisterServer is run once, so the peer is
    // registered before any test asks for it; the module is unloaded again at once.
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"devquery.dll", u"C:\\status"));
    HMODULE peer = LoadLibraryW(u"C:\\status\\devquery.dll");
    ASSERT_NE(peer, nullptr);
    auto registerServer = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(peer, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    FreeLibrary(peer);
    // Apartment-threaded COM for the test thread, balanced by CoUninitialize in TearDown.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void TearDown() override {
    CoUninitialize();
    if (printer_) ClosePrinter(printer_);
  }
  // The stored log: its type and bytes (type REG_NONE when there is none).
  std::pair<DWORD, std::vector<BYTE>> Stored(LPCWSTR name = u"hrColorUsageLog") {
    // type starts as REG_NONE so a failed read reports REG_NONE, whatever GetPrinterDataW leaves
    // behind.
    DWORD type = REG_NONE, needed = 0;
    std::vector<BYTE> data(512);
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, data.data(), DWORD(data.size()), &needed) !=
        ERROR_SUCCESS) {
      return {REG_NONE, {}};
    }
    // The 512-byte buffer is cut to the size the value really has, so a comparison with Text()
    // sees only the stored bytes.
    data.resize(needed);
    return {type, data};
  }
  // Declared before printer_, so the printer handle is closed in TearDown while the temporary
  // machine still exists.
  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

// Builds the bytes of a REG_SZ value: each UTF-16 unit low byte first, then a two-byte terminator.
// For example, u"AB" gives {'A',0,'B',0,0,0} and u"" gives {0,0}.
std::vector<BYTE> Text(const std::u16string& s) {
  std::vector<BYTE> bytes;
  for (char16_t c : s) {
    bytes.push_back(BYTE(c & 0xFF));
    bytes.push_back(BYTE(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

TEST_F(ColorUsageLog, ButtonReadsStoresAndSetsTheLogObject) {
  // The device holds the bytes {0x01,0x15,'A','B'} under the log row; the expected stored text
  // "AB" in this test is just these bytes without their first two.
  qxpeerscript::PeerRow(kLog, 4, {0x01, 0x15, 'A', 'B'});
  // Calls logged by earlier setup are dropped, so PeerCalls below holds only what the button press
  // causes.
  qxpeerscript::ClearPeerCalls();
  devtoolstest::WithServicesPage(printer_, [&](HWND, HWND page) {
    ASSERT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_COLOR_LOG)));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_COLOR_LOG, 0), 0);
  });
  // The order is part of the check: the value is read before the log object is set, and the
  // session is closed last.
  EXPECT_EQ(qxpeerscript::PeerCalls(),
            (std::vector<std::u16string>{u"OpenByName Services Printer", u"SetOptions 0 0 1 -1 -1 -1 -1",
                                         u"Get 1.1.6.5.28.32", u"Set 1.1.6.5.28.32=2", u"Close"}));
  auto [type, data] = Stored();
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(data, Text(u"AB"));
  // After the button, the device row holds 2 as four little-endian bytes.
  EXPECT_EQ(qxpeerscript::PeerRowData(kLog), (std::vector<BYTE>{2, 0, 0, 0}));
}

// One row for each peer call made to fail, with what ShowColorUsageLog should then answer and
// leave behind.
struct FailRow {
  const char* call;
  bool answer;   // what ShowColorUsageLog answers
  bool stored;   // the log stored
  bool set;      // the log object set to 2
};

// gtest prints a failing row as its call name instead of its raw bytes.
void PrintTo(const FailRow& row, std::ostream* os) { *os << row.call; }

class ColorUsageLogFailures : public ColorUsageLog, public ::testing::WithParamInterface<FailRow> {};

TEST_P(ColorUsageLogFailures, EachCallFailingInTurn) {
  const FailRow& row = GetParam();
  // "Status": every call answers, the device's status for the log object is not 0.
  qxpeerscript::PeerRow(kLog, 4, {'L', 'O', 'G'}, std::string(row.call) == "Status" ? 1 : 0);
  // Opening is refused through the RefuseOpen setting; every other call except "Status" is failed
  // by naming it in FailCall.
  if (std::string(row.call) == "OpenByName") {
    qxpeerscript::PeerSettingNumber(u"RefuseOpen", 1);
  } else if (std::string(row.call) != "Status") {
    qxpeerscript::PeerSettingText(u"FailCall", platform::Utf8ToUtf16(row.call));
  }
  // The page is built through the hand-made host rather than the preferences sheet, so
  // ShowColorUsageLog can be called directly and its answer read.
  devtoolstest::HandMadeHost host(printer_);
  ASSERT_TRUE(host.Ok());
  PROPSHEETPAGEW page{};
  LPCWSTR dialog = nullptr;
  ASSERT_TRUE(host.Init(&page, &dialog));
  // The test takes the page's lParam as the CServicesBase object that Init created.
  auto* object = reinterpret_cast<CServicesBase*>(page.lParam);
  EXPECT_EQ(object->ShowColorUsageLog(), row.answer ? TRUE : FALSE);
  // deInit releases the object before the printer data and the peer row are read.
  EXPECT_TRUE(host.Calls().deInit(page.lParam));
  EXPECT_EQ(Stored().first, row.stored ? DWORD(REG_SZ) : DWORD(REG_NONE));
  // The log object counts as set only if the row now holds exactly {2,0,0,0}.
  bool set = qxpeerscript::PeerRowData(kLog) == std::vector<BYTE>{2, 0, 0, 0};
  EXPECT_EQ(set, row.set);
}

// Read down the rows: a failure before the request exists (CreateSession, OpenByName,
// CreateRequest) answers FALSE and changes nothing. A failure while the read is prepared or done
// answers TRUE but stores nothing. Clear and AddOid also leave the object unset. A failing
// SetValue or Set still stores the log. A failing Close changes nothing that was done. The last
// argument names each test after its call.
INSTANTIATE_TEST_SUITE_P(Rows, ColorUsageLogFailures,
                         ::testing::Values(FailRow{"CreateSession", false, false, false},
                                           FailRow{"OpenByName", false, false, false},
                                           FailRow{"SetOptions", true, true, true},
                                           FailRow{"CreateRequest", false, false, false},
                                           FailRow{"Clear", true, false, false},
                                           FailRow{"AddOid", true, false, false},
                                           FailRow{"Get", true, false, true},
                                           FailRow{"GetStatus", true, false, true},
                                           FailRow{"Status", true, false, true},
                                           FailRow{"GetResult", true, false, true},
                                           FailRow{"SetValue", true, true, false},
                                           FailRow{"Set", true, true, false},
                                           FailRow{"Close", true, true, true}),
                         [](const ::testing::TestParamInfo<FailRow>& info) { return std::string(info.param.call); });

// name names the test; value is the printer data name; type and data are passed to
// StoreDeviceValue; current tells whether a REG_SZ value exists beforehand; storedType and stored
// are the expected result.
struct StoreRow {
  const char* name;
  const char16_t* value;
  BYTE type;
  std::vector<BYTE> data;
  DWORD current;  // REG_NONE: no value yet
  DWORD storedType;
  std::vector<BYTE> stored;
};

void PrintTo(const StoreRow& row, std::ostream* os) { *os << row.name; }

class DeviceValueStore : public ColorUsageLog, public ::testing::WithParamInterface<StoreRow> {};

TEST_P(DeviceValueStore, FollowsTheStoringRules) {
  const StoreRow& row = GetParam();
  if (row.current == REG_SZ) {
    // Eight bytes are "old" as UTF-16: three characters and the terminator, two bytes each.
    SetPrinterDataW(printer_, const_cast<LPWSTR>(row.value), REG_SZ, Text(u"old").data(), 8);
  }
  // StoreDeviceValue is static, so it is called without a page object and writes straight to the
  // printer handle.
  BOOL answer = CServicesBase::StoreDeviceValue(row.value, printer_, row.data.data(), DWORD(row.data.size()), row.type);
  // An integer of another length is not stored and answers FALSE; other types are ignored.
  EXPECT_EQ(answer, row.storedType != REG_NONE || row.type == 9 ? TRUE : FALSE);
  auto [type, data] = Stored(row.value);
  EXPECT_EQ(type, row.storedType);
  EXPECT_EQ(data, row.stored);
}

// Expected data for rows that leave nothing stored; Stored returns an empty vector when there is
// no value.
const std::vector<BYTE> kNone;

// In "not_printable_over_text_is_text", an existing REG_SZ value makes the same bytes that are
// otherwise stored as REG_BINARY be stored as text, each byte widened to one UTF-16 unit. The
// string literal is split before "B" so that B is not read as another hex digit of \x07. Only the
// "MEDIA-NAMES-AVAILABLE" rows show a name that changes the outcome: there, plain letters without
// the two leading bytes stay binary.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceValueStore,
    ::testing::Values(
        StoreRow{"symbol_set_8u", u"hrColorUsageLog", 4, {0x01, 0x15, 'A', 'B'}, REG_NONE, REG_SZ, Text(u"AB")},
        StoreRow{"symbol_set_8k_ending_in_nul", u"hrColorUsageLog", 5, {0x01, 0x0B, 'A', 0}, REG_NONE, REG_SZ,
                 Text(u"A")},
        StoreRow{"not_printable_is_binary", u"hrColorUsageLog", 4, {0x01, 0x15, 0x07, 'B'}, REG_NONE, REG_BINARY,
                 {0x01, 0x15, 0x07, 'B'}},
        StoreRow{"not_printable_over_text_is_text", u"hrColorUsageLog", 4, {0x01, 0x15, 0x07, 'B'}, REG_SZ, REG_SZ,
                 Text(u"\x01\x15\x07" u"B")},
        StoreRow{"symbol_set_18n", u"hrColorUsageLog", 0, {0x02, 0x4E, 'A', 0, 'B', 0}, REG_NONE, REG_SZ, Text(u"AB")},
        StoreRow{"media_names_stay_binary", u"MEDIA-NAMES-AVAILABLE", 4, {'P', 'l', 'a', 'i', 'n'}, REG_NONE,
                 REG_BINARY, {'P', 'l', 'a', 'i', 'n'}},
        StoreRow{"media_names_with_a_prefix", u"MEDIA-NAMES-AVAILABLE", 4, {0x01, 0x15, 'A'}, REG_NONE, REG_SZ,
                 Text(u"A")},
        StoreRow{"plain_text", u"hrColorUsageLog", 4, {'L', 'o', 'g'}, REG_NONE, REG_SZ, Text(u"Log")},
        StoreRow{"empty", u"hrColorUsageLog", 4, {}, REG_NONE, REG_SZ, Text(u"")},
        // A device's UTF-8 marker means nothing here: the bytes are kept as they are.
        StoreRow{"no_utf8_marker", u"hrColorUsageLog", 4, {0xFD, 0xE8, 'a'}, REG_NONE, REG_BINARY, {0xFD, 0xE8, 'a'}},
        StoreRow{"integer", u"hrColorUsageLog", 2, {7, 0, 0, 0}, REG_NONE, REG_DWORD, {7, 0, 0, 0}},
        StoreRow{"integer_of_three_bytes", u"hrColorUsageLog", 1, {7, 0, 0}, REG_NONE, REG_NONE, kNone},
        StoreRow{"other_type", u"hrColorUsageLog", 9, {1, 2}, REG_NONE, REG_NONE, kNone}),
    [](const ::testing::TestParamInfo<StoreRow>& info) { return std::string(info.param.name); });

}  // namespace
