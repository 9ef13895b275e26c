// The scanner object through CoCreateInstance against the simulated scanner: capabilities, buffer
// information, the parameter download, whole scans over the network, USB and DOT4, the ends of a scan,
// feeder jobs with duplex, reservation, the stored profile, the DeviceData values and a network
// scanner found again at a new address.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DRIVERLib.h"
#include "GetNetworkPortID.h"
#include "NetworkTestSupport.h"
#include "ScannerErrors.h"
#include "ScannerTestSupport.h"
#include "SimScannerData.h"
#include "platform/Modules.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/Devices.h"
#include "scanlib.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Folder into which SetUp installs scanlib.dll and from which it loads it to register, so the COM
// class resolves to this copy.
constexpr const char16_t* kFolder = u"C:\\Program Files\\Scanner";
// USB path the simulator listens on and the session opens; the DeviceData test repeats the same
// text as a narrow string, so the two must stay equal for its lookup to match.
constexpr const char16_t* kUsbPath = u"\\\\?\\usb#vid_5a51&pid_2207#sim0#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
// The DOT4 fault helpers are keyed by this exact path, so StartDot4, PageTest and the feeder-stop
// test must all use it rather than a copy.
constexpr const char16_t* kDot4Path = u"\\\\?\\dot4#vid_5a51&pid_2207#sim0#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
// Written as NetworkDeviceID in the network capability rows; StartNetwork opens the same text,
// which is how those rows' DeviceData switches reach the session.
constexpr const char* kNetworkName = "name:127.0.0.1\\port:0";

// Every test builds its source image here; different seeds give different content, so a front and
// a back page can be told apart.
inline qxsim::Image Page(int width, int height, uint8_t seed) {
  return qxsim::FramedPage(width, height, seed);
}

// Scan parameters: window in 1/300 inch.
SCANNER_PARAMETERS Params(DWORD mode, WORD dpi, DWORD width, DWORD length, WORD method = 0, BYTE bits = 8) {
  // Zero-initialised, so left, top and scan options stay 0 unless a test sets them; both
  // resolutions take `dpi`, and a width of 240/300 inch at 150 dpi comes out as 120 pixels.
  SCANNER_PARAMETERS p{};
  p.dwWidth = width;
  p.dwLength = length;
  p.dwScanMode = mode;
  p.byBitsPerChannel = bits;
  p.wXResolution = p.wYResolution = dpi;
  p.wScanMethod = method;
  return p;
}

// Each test gets a fresh registration and COM apartment, plus one session handle `h` and one
// `error` that every helper writes; TearDown undoes whatever part of that a test reached.
class IScannerTest : public ::testing::Test {
 protected:
  // CoCreateInstance with CLSID_scanner only finds the class after DllRegisterServer has run, so
  // the DLL is loaded just to call that export and then freed; COM is initialised multithreaded
  // last.
  void SetUp() override {
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"scanlib.dll", kFolder));
    std::u16string path = std::u16string(kFolder) + u"\\scanlib.dll";
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, module);
    // The export takes no arguments and must answer S_OK, or every COM-created test would fail
    // later at CoCreateInstance.
    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_EQ(S_OK, reg());
    FreeLibrary(module);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  }
  // Unlock comes before close, and the object is released before the simulator stops, so the
  // session can still talk to the device while it shuts down; the model string table is reset so
  // one test's table never reaches the next.
  void TearDown() override {
    if (scanner) {
      unsigned long e = 0;
      // `h` stays 0 when no session was opened (the unknown_session row), and then neither unlock
      // nor close is sent.
      if (h) {
        scanner->UnlockScanner(h, &e);
        scanner->CloseScannerSession(h, &e);
      }
      scanner->Release();
    }
    // `sim` is null in tests that never start a device, such as the registry-only name tests.
    if (sim) sim->Stop();
    SetSclModelStrings(nullptr);
    CoUninitialize();
  }

  // The simulated scanner on loopback TCP (the network device), on a USB or on a DOT4 device path.
  void StartNetwork(qxsim::Identity id = {}) {
    // The simulator takes a free loopback port, and UseScanPort points the library at it; that is
    // why the device name can carry port index 0 instead of the real port number.
    sim = std::make_unique<qxsim::SimScanner>(id);
    int port = sim->ListenTcp();
    // A port of 0 means the listen failed; the ASSERT then leaves the test before anything is
    // opened.
    ASSERT_NE(0, port);
    scantest::UseScanPort(port);
    device = u"name:127.0.0.1\\port:0";
    ioType = DEVIO_NETWORK;
  }
  void StartUsb(qxsim::Identity id = {}) {
    sim = std::make_unique<qxsim::SimScanner>(id);
    // ListenUsb answers on the given device path; the same call serves DOT4 with another path, and
    // `ioType` is what selects the transport in the library.
    ASSERT_TRUE(sim->ListenUsb(kUsbPath));
    device = kUsbPath;
    ioType = DEVIO_USB;
  }
  void StartDot4(qxsim::Identity id = {}) {
    sim = std::make_unique<qxsim::SimScanner>(id);
    ASSERT_TRUE(sim->ListenUsb(kDot4Path));
    device = kDot4Path;
    ioType = DEVIO_DOT4;
    // The driver refuses the first channel, answers three bulk reads with nothing and loses the
    // first write: the transport retries, reads again and reconnects.
    platform::testing::SetDot4Faults(kDot4Path, {1, 3, 1});
  }
  // Creates the object, opens the device and takes the lock. Through COM from scanlib.dll, or
  // `linked`: the class linked into this test, whose sessions and members the test can inspect.
  void OpenLocked(bool linked = false) {
    // The linked object is needed wherever a test casts `scanner` to scanlib or calls
    // FindScannerSession; the COM path exercises the registered DLL instead.
    if (linked)
      ASSERT_EQ(S_OK, scanlib::Create(nullptr, IID_IScanner, reinterpret_cast<void**>(&scanner)));
    else
      ASSERT_EQ(S_OK, CoCreateInstance(CLSID_scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IScanner,
                                       reinterpret_cast<void**>(&scanner)));
    // OpenScannerSession writes the handle into `h`; `error` is streamed only when the ASSERT
    // fails.
    ASSERT_EQ(S_OK, scanner->OpenScannerSession(device.data(), ioType, &h, &error)) << error;
    Lock();
  }
  // Every helper that reads or scans needs this session lock; ReadScanFailureTest shows that an
  // unlocked session is refused.
  void Lock() { ASSERT_EQ(S_OK, scanner->LockScanner(h, THREAD, 5000, &error)) << error; }
  // Used between pages after a stop has given the device lock back, so the next page starts under
  // a freshly taken session lock.
  void Relock() {
    ASSERT_EQ(S_OK, scanner->UnlockScanner(h, &error));
    Lock();
  }
  template <class I>
  I* As(REFIID iid) {
    I* p = nullptr;
    EXPECT_EQ(S_OK, scanner->QueryInterface(iid, reinterpret_cast<void**>(&p)));
    p->Release();  // the object outlives the test's use through `scanner`
    return p;
  }
  // What the device received since the last call (after at least `expected` commands).
  Lines Sent(size_t expected = 0) {
    // Waits until the device has logged at least `expected` lines, then returns and clears them; a
    // call whose result is dropped is how tests discard earlier traffic before the step they
    // check.
    sim->WaitTranscript(expected);
    Lines t = sim->Transcript();
    sim->ClearTranscript();
    return t;
  }
  // Whether the device has received `command` since the transcript was last cleared (set commands
  // have no reply, so the device may still be reading them when a method returns).
  bool Received(const std::string& command) {
    // Polls up to 50 times, each time waiting for one more line, without clearing the transcript;
    // it returns false only after all tries find no exact match for `command`.
    for (int i = 0; i < 50; ++i) {
      Lines t = sim->Transcript();
      if (std::find(t.begin(), t.end(), command) != t.end()) return true;
      sim->WaitTranscript(t.size() + 1, 100);
    }
    return false;
  }
  // The first call on a session inquires the device, and later calls answer from the session
  // without traffic (see the test just after the capability rows).
  SCANNER_CAPABILITIES Caps() {
    SCANNER_CAPABILITIES caps{};
    EXPECT_EQ(S_OK, scanner->GetScannerCapabilities(h, &caps, &error)) << error;
    return caps;
  }

  // One page: parameters, start, whole-line reads until the end of the page, stop. The bytes read
  // and the buffer information; `stopError` takes StopScan's code.
  Bytes ScanPage(SCANNER_PARAMETERS p, BUFFER_INFO& info, bool feed = false, DWORD linesPerRead = 37) {
    // Buffer information is taken from the same parameters first, because its bytes per line sizes
    // the read buffer; the optional feeder feed must come between setting the parameters and the
    // start.
    EXPECT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error)) << error;
    EXPECT_EQ(S_OK, scanner->SetScannerParameters(h, &p, &error));
    if (feed) {
      EXPECT_EQ(S_OK, As<IADF>(IID_IADF)->ADFPaperFeed(h, &error));
    }
    startResult = scanner->StartScan(h, &error);
    EXPECT_EQ(S_OK, startResult) << error;
    Bytes page;
    // 37 lines per read by default, so reads rarely line up with the page end: a 165-line page
    // takes four full reads of 37 and a last one of 17.
    Bytes buffer(size_t(info.dwBytesPerLine) * linesPerRead);
    // Bounded at 100000 reads and skipped when bytes per line is 0, so a bad buffer information
    // cannot loop forever; only the `got` bytes are kept, and the loop ends on a failed read or
    // the end-of-page code.
    for (int i = 0; i < 100000 && info.dwBytesPerLine; ++i) {
      unsigned long got = 0;
      HRESULT hr = scanner->ReadScanEx(h, buffer.data(), buffer.size(), &got, &error);
      page.insert(page.end(), buffer.begin(), buffer.begin() + long(got));
      if (hr != S_OK || error == TERR_SCANNER_END_OF_PAGE) break;
    }
    // After the loop `error` must hold end-of-page, so a loop that left on a failed read shows up
    // here.
    EXPECT_EQ(TERR_SCANNER_END_OF_PAGE, error);
    // The stop's code goes to `stopError` so that `error` still shows how the reads ended.
    stopResult = scanner->StopScan(h, &stopError);
    return page;
  }
  // The lines the device rendered for the window of `info` at `dpi`.
  static Bytes Expected(const qxsim::Image& source, const BUFFER_INFO& info, int dpi, int bits = 24, int flip = 0) {
    // Renders the pixel window from origin 0,0 at the same resolution on both axes; `bits` is 24
    // for colour and 8 for grey, and `flip` defaults to none.
    return qxsim::RenderPage(source, {dpi, dpi, 0, 0, int(info.dwPixelWidth), int(info.dwPixelHeight), bits, flip});
  }
  // libjpeg-turbo's decoding of the stream the device sent for its last page.
  Bytes DecodedLastStream() {
    // JPEG pages are compared with the decoding of the stream the device actually sent, not with
    // the source, since the stream is lossy; the decoded width and height are not used.
    int w = 0, hgt = 0;
    return scantest::Decode(sim->LastPageData(), w, hgt);
  }
  // Sizes must match exactly; then the largest per-byte difference may be at most 8, so 200
  // against 207 passes and 200 against 209 fails.
  static void ExpectClose(const Bytes& oracle, const Bytes& got, const char* what) {
    ASSERT_EQ(oracle.size(), got.size()) << what;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(oracle[i])));
    EXPECT_LE(worst, 8) << what;
  }

  platform::testing::TempMachine machine;
  std::unique_ptr<qxsim::SimScanner> sim;
  // Name handed to OpenScannerSession; RediscoveryTest replaces it after StartNetwork so that the
  // open goes through the stored-address lookup.
  std::u16string device;
  unsigned long ioType = 0;
  IScanner* scanner = nullptr;
  // 0 means no session is open, and TearDown relies on that.
  unsigned long h = 0;
  unsigned long error = 0;
  // Set by ScanPage so that a test can check the start and the stop after the page bytes have been
  // returned.
  HRESULT startResult = S_OK, stopResult = S_OK;
  unsigned long stopError = 0;
};

// ---------------------------------------------------------------------------------------------
// Capabilities.

struct CapsCase {
  // Each row gives a device identity, faults added before the open, optional DeviceData switches
  // and a check that receives all three capability structures.
  const char* name;
  qxsim::Identity identity;
  std::vector<qxsim::Fault> faults;
  std::vector<std::pair<const char*, DWORD>> deviceData;  // switches of the device's DeviceData
  std::function<void(const SCANNER_CAPABILITIES&, const ADF2_CAPABILITIES&, const ADF3_CAPABILITIES&)> check;
};
// gtest prints only the row name, not the structure's bytes, when a row fails.
void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }

// A feeder holding three pages; whether it is duplex is the only choice left to the caller.
qxsim::Identity WithFeeder(bool duplex) {
  qxsim::Identity id;
  id.hasFeeder = true;
  id.feederPages = 3;
  id.duplex = duplex;
  return id;
}

class CapabilitiesTest : public IScannerTest, public ::testing::WithParamInterface<CapsCase> {};

// Every row installs a plain network entry; rows with switches add a second entry carrying the
// open name as NetworkDeviceID, so the switches apply to the opened device.
TEST_P(CapabilitiesTest, FromTheDevice) {
  const CapsCase& c = GetParam();
  StartNetwork(c.identity);
  for (const auto& f : c.faults) sim->AddFault(f);
  scantest::InstallImagingDevice("0003", "unused", {{"ArdelIOType", 5}});
  if (!c.deviceData.empty()) {
    auto values = c.deviceData;
    // The I/O type 5 is appended to each row's switches, so a row never has to list it itself.
    values.push_back({"ArdelIOType", 5});
    // A network installation: the device's name, its address and port index (fixed: no GUID or MAC).
    scantest::InstallImagingDevice("0004", "unused", values,
                                   {{"NetworkDeviceID", kNetworkName}, {"PortID", "127.0.0.1"}, {"PortNumber", "0"}});
  }
  OpenLocked();
  SCANNER_CAPABILITIES caps = Caps();
  ADF2_CAPABILITIES adf2{};
  // Both feeder structures come from the same object through its other interfaces, using the same
  // session handle.
  EXPECT_EQ(S_OK, As<IADF2>(IID_IADF2)->GetADF2Capabilities(h, &adf2, &error));
  ADF3_CAPABILITIES adf3{};
  EXPECT_EQ(S_OK, As<IADF3>(IID_IADF3)->GetADF3Capabilities(h, &adf3, &error));
  c.check(caps, adf2, adf3);
}

// A null reply to one inquiry, given once; the fallback row uses it to make the session fall back
// to the series values and the 3508-row height.
const qxsim::Fault kNoFlatbedLimits{qxsim::FaultKind::NullReply, 11323, 1};

INSTANTIATE_TEST_SUITE_P(
    Rows, CapabilitiesTest,
    ::testing::Values(
        CapsCase{"flatbed_limits",
                 [] {
                   qxsim::Identity id;
                   id.maxXResolution = 1200;
                   id.maxYResolution = 2400;
                   id.bedHeight = 4200;
                   return id;
                 }(),
                 {},
                 {},
                 [](const SCANNER_CAPABILITIES& c, const ADF2_CAPABILITIES& a, const ADF3_CAPABILITIES&) {
                   EXPECT_STREQ("SIMSCAN 1000", reinterpret_cast<const char*>(c.byModelNumber));
                   EXPECT_EQ(1200, c.wMaximumXResolution);
                   EXPECT_EQ(2400, c.wMaximumYResolution);
                   // The optical resolution follows the larger of the two maxima: 2400 from Y, not
                   // 1200 from X.
                   EXPECT_EQ(2400, c.wOpticalResolution);
                   EXPECT_EQ(75, c.wMinimumResolution);
                   EXPECT_EQ(4200u, c.dwMaximumHeight);  // the flatbed inquiry, not the 3508-row rule
                   EXPECT_EQ(2550u, c.dwMaximumWidth);
                   // The default device reports 3 scan modes; adding 48-bit depth together with
                   // the DeviceBW switch raises this to 7.
                   EXPECT_EQ(3u, c.dwScanModesSupported);
                   EXPECT_EQ(0, c.wPaperPath);
                   EXPECT_EQ(256u, c.dwGammaEntriesPerChannel);
                   EXPECT_EQ(0, a.byHasADF);
                   EXPECT_EQ(0u, a.dwADFOptionsSupported);
                 }},
        CapsCase{"fallback_series_and_3508_rows",
                 [] {
                   // Only X is set here; with the flatbed inquiry answered by nothing, the height
                   // falls back to 3508 even though the bed is 4200 rows long.
                   qxsim::Identity id;
                   id.maxXResolution = 1200;
                   id.bedHeight = 4200;
                   return id;
                 }(),
                 {kNoFlatbedLimits},
                 {},
                 [](const SCANNER_CAPABILITIES& c, const ADF2_CAPABILITIES&, const ADF3_CAPABILITIES&) {
                   EXPECT_EQ(1200, c.wMaximumXResolution);  // from SL_X_RESOLUTION
                   EXPECT_EQ(3508u, c.dwMaximumHeight);     // the base model's page length
                 }},
        CapsCase{"bit_depth_48",
                 [] {
                   qxsim::Identity id;
                   // Depths above 24 add a per-channel entry after 8, the depth divided by three:
                   // 48 gives 16 and 30 gives 10, with the list ended by 0.
                   id.bitDepths = {1, 8, 24, 48};
                   return id;
                 }(),
                 {},
                 {{"DeviceBW", 1}},
                 [](const SCANNER_CAPABILITIES& c, const ADF2_CAPABILITIES&, const ADF3_CAPABILITIES&) {
                   EXPECT_EQ(Bytes({8, 16, 0}), Bytes(c.byColorBitsPerChannel, c.byColorBitsPerChannel + 3));
                   EXPECT_EQ(7u, c.dwScanModesSupported);
                 }},
        CapsCase{"bit_depth_30",
                 [] {
                   qxsim::Identity id;
                   id.bitDepths = {8, 24, 30};
                   return id;
                 }(),
                 {},
                 {},
                 [](const SCANNER_CAPABILITIES& c, const ADF2_CAPABILITIES&, const ADF3_CAPABILITIES&) {
                   EXPECT_EQ(Bytes({8, 10, 0}), Bytes(c.byColorBitsPerChannel, c.byColorBitsPerChannel + 3));
                 }},
        CapsCase{"bit_depth_24", {}, {}, {},
                 [](const SCANNER_CAPABILITIES& c, const ADF2_CAPABILITIES&, const ADF3_CAPABILITIES&) {
                   // With only 24-bit colour the list is just 8 and its terminating 0.
                   EXPECT_EQ(Bytes({8, 0}), Bytes(c.byColorBitsPerChannel, c.byColorBitsPerChannel + 2));
                 }},
        CapsCase{"feeder_with_duplex", WithFeeder(true), {}, {},
                 [](const SCANNER_CAPABILITIES&, const ADF2_CAPABILITIES& a, const ADF3_CAPABILITIES& a3) {
                   // A duplex feeder reports 0x15 options in both the ADF2 and ADF3 structures,
                   // and 3508 rows as its duplex height.
                   EXPECT_EQ(1, a.byHasADF);
                   EXPECT_EQ(0x15u, a.dwADFOptionsSupported);
                   EXPECT_EQ(0x15u, a3.dwADFOptionsSupported);
                   EXPECT_EQ(3508u, a.dwDuplexMaximumHeight);
                   EXPECT_EQ(1, a.byADFCanDetectEndOfPage);
                   EXPECT_EQ(2u, a.dwScanOptionsSupported);
                 }},
        CapsCase{"feeder_without_duplex", WithFeeder(false), {}, {},
                 [](const SCANNER_CAPABILITIES&, const ADF2_CAPABILITIES& a, const ADF3_CAPABILITIES&) {
                   EXPECT_EQ(1, a.byHasADF);
                   // Without duplex only the multipage flow option is left, and the duplex height
                   // drops to 0.
                   EXPECT_EQ(DWORD(T_ADF_MULTIPAGE_FLOW), a.dwADFOptionsSupported);
                   EXPECT_EQ(0u, a.dwDuplexMaximumHeight);
                 }},
        CapsCase{"feeder_masked", WithFeeder(true), {}, {{"MaskADF", 1}},
                 [](const SCANNER_CAPABILITIES&, const ADF2_CAPABILITIES& a, const ADF3_CAPABILITIES& a3) {
                   // MaskADF zeroes both feeder structures entirely, even though the device has a
                   // duplex feeder.
                   ADF2_CAPABILITIES zero2{};
                   ADF3_CAPABILITIES zero3{};
                   EXPECT_EQ(0, std::memcmp(&zero2, &a, sizeof a));
                   EXPECT_EQ(0, std::memcmp(&zero3, &a3, sizeof zero3));
                 }},
        CapsCase{"scroll_fed_reports_the_feeder",
                 [] {
                   qxsim::Identity id = WithFeeder(false);
                   id.numbers[11482] = 0;  // no flatbed length: a scroll-fed device
                   return id;
                 }(),
                 {},
                 {},
                 [](const SCANNER_CAPABILITIES& c, const ADF2_CAPABILITIES& a, const ADF3_CAPABILITIES&) {
                   // With no flatbed length the paper path becomes 1 and the maximum height is
                   // taken from the feeder's, 3508.
                   EXPECT_EQ(1, c.wPaperPath);
                   EXPECT_EQ(a.dwMaximumHeight, c.dwMaximumHeight);
                   EXPECT_EQ(3508u, c.dwMaximumHeight);
                 }},
        CapsCase{"scroll_fed_with_ScrollCap0",
                 [] {
                   qxsim::Identity id = WithFeeder(false);
                   id.numbers[11482] = 0;
                   return id;
                 }(),
                 {},
                 {{"ScrollCap0", 1}},
                 [](const SCANNER_CAPABILITIES& c, const ADF2_CAPABILITIES&, const ADF3_CAPABILITIES&) {
                   // ScrollCap0 zeroes the height and the X resolution of a scroll-fed device
                   // instead of copying the feeder's values.
                   EXPECT_EQ(1, c.wPaperPath);
                   EXPECT_EQ(0u, c.dwMaximumHeight);
                   EXPECT_EQ(0, c.wMaximumXResolution);
                 }}),
    [](const ::testing::TestParamInfo<CapsCase>& info) { return std::string(info.param.name); });

TEST_F(IScannerTest, CapabilitiesAreInquiredOncePerSessionAndZeroedForUnknownHandles) {
  StartUsb();
  OpenLocked();
  Caps();
  // Clears the first inquiry's traffic, so the empty transcript after the second call shows that
  // nothing new was sent.
  Sent();
  SCANNER_CAPABILITIES again = Caps();
  EXPECT_EQ(Lines{}, Sent());
  EXPECT_EQ(8, again.byColorBitsPerChannel[0]);
  SCANNER_CAPABILITIES other;
  // Filled with 0xAB so that zeroing by the failing call is visible byte for byte.
  std::memset(&other, 0xAB, sizeof other);
  // A handle that was never opened fails with TERR_INVALID_SESSION and still zeroes the caller's
  // structure.
  EXPECT_EQ(E_FAIL, scanner->GetScannerCapabilities(h + 1000, &other, &error));
  EXPECT_EQ(TERR_INVALID_SESSION, error);
  SCANNER_CAPABILITIES zero{};
  EXPECT_EQ(0, std::memcmp(&zero, &other, sizeof zero));
}

// ---------------------------------------------------------------------------------------------
// Buffer information and the parameter download.

TEST_F(IScannerTest, GetBufferInfoSendsTheWindowOnly) {
  // Option 0x2 gives the window in pixels: a left of 600 and a width of 600 at 600 dpi are each
  // 300/300 inch, and a length of 300 pixels is 150/300 inch, the values seen in the list.
  StartNetwork();
  OpenLocked();
  Caps();
  Sent();
  SCANNER_PARAMETERS p = Params(SCAN_MODE_COLOR, 600, 600, 300);
  p.dwLeft = 600;
  p.dwScanOptions = 0x2;  // window in pixels of the scan resolution
  BUFFER_INFO info{};
  ASSERT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error));
  // (the top of 0 is the value the device has already: the session does not send it again)
  EXPECT_EQ(Lines({"*s2100E", "*m3U", "*s505E", "*a5T", "*a24G", "*a600R", "*a600S", "*f300X", "*f300P",
                   "*f150Q", "*s1024E", "*s1026E", "*s1025E"}),
            Sent());
  EXPECT_EQ(600u, info.dwPixelWidth);  // 300/300 inch at 600 dpi
  EXPECT_EQ(300u, info.dwPixelHeight);
  // 600 pixels times 3 bytes of 24-bit colour is 1800.
  EXPECT_EQ(1800u, info.dwBytesPerLine);
}

// One scan mode with its options and width, the bytes per line expected at 300 dpi, and the data
// type command expected first.
struct BytesPerLineCase {
  const char* name;
  DWORD mode;
  DWORD options;
  DWORD width;  // 1/300 inch at 300 dpi
  DWORD expected;
  const char* dataType;
};
void PrintTo(const BytesPerLineCase& c, std::ostream* os) { *os << c.name; }
class BytesPerLineTest : public IScannerTest, public ::testing::WithParamInterface<BytesPerLineCase> {};

// At 300 dpi a width in 1/300 inch is also the pixel count, so each row's expected value follows
// from the mode alone.
TEST_P(BytesPerLineTest, FollowTheModeAndTheDevicesPixels) {
  const BytesPerLineCase& c = GetParam();
  StartUsb();
  OpenLocked();
  Caps();
  Sent();
  SCANNER_PARAMETERS p = Params(c.mode, 300, c.width, 30);
  p.dwScanOptions = c.options;
  BUFFER_INFO info{};
  ASSERT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error));
  EXPECT_EQ(c.expected, info.dwBytesPerLine);
  EXPECT_EQ(c.dataType, Sent()[0]);
}

// Colour at 2550 pixels is 7650 bytes and grey 2550; black and white packs 8 pixels a byte rounded
// up, so both 2549 and 2550 pixels give 319, and option 0x8 changes only the data type.
INSTANTIATE_TEST_SUITE_P(Rows, BytesPerLineTest,
                         ::testing::Values(BytesPerLineCase{"colour", SCAN_MODE_COLOR, 0, 2550, 7650, "*a5T"},
                                           BytesPerLineCase{"grey", SCAN_MODE_GREY, 0, 2550, 2550, "*a4T"},
                                           BytesPerLineCase{"bw_2550", SCAN_MODE_BW, 0, 2549, 319, "*a0T"},
                                           BytesPerLineCase{"bw_type3", SCAN_MODE_BW, 0x8, 2550, 319, "*a3T"}),
                         [](const ::testing::TestParamInfo<BytesPerLineCase>& info) {
                           return std::string(info.param.name);
                         });

struct QCase {
  const char* name;
  WORD dpi;
  DWORD options;
  DWORD q;
};
void PrintTo(const QCase& c, std::ostream* os) { *os << c.name; }
// No device or fixture is needed here: DefaultJpegQFactor works from the parameters alone.
class JpegQFactorTest : public ::testing::TestWithParam<QCase> {};

TEST_P(JpegQFactorTest, ByResolution) {
  SCANNER_PARAMETERS p = Params(SCAN_MODE_COLOR, GetParam().dpi, 100, 100);
  p.dwScanOptions = GetParam().options;
  EXPECT_EQ(GetParam().q, DefaultJpegQFactor(p));
}

// Preview option 1 gives 1 at 75 dpi, 100 to 600 dpi gives 2, 601 to 2399 gives 3 and 2400 gives
// 5; the rows sit on each side of those edges.
INSTANTIATE_TEST_SUITE_P(Rows, JpegQFactorTest,
                         ::testing::Values(QCase{"final_75", 75, 0, 0}, QCase{"preview_75", 75, 1, 1},
                                           QCase{"at_100", 100, 0, 2}, QCase{"at_600", 600, 0, 2},
                                           QCase{"at_601", 601, 0, 3}, QCase{"at_1200", 1200, 0, 3},
                                           QCase{"at_2399", 2399, 0, 3}, QCase{"at_2400", 2400, 0, 5}),
                         [](const ::testing::TestParamInfo<QCase>& info) { return std::string(info.param.name); });

// The first argument is scaled by 300 over the second: 600 at 600 dpi is 300, at 300 dpi 600, a
// resolution of 0 leaves it as 600, and 100 at 225 dpi is 133.33, kept as 133.
TEST(ConvertTo300DpiTest, Units) {
  EXPECT_EQ(300u, ConvertTo300Dpi(600, 600));
  EXPECT_EQ(600u, ConvertTo300Dpi(600, 300));
  EXPECT_EQ(600u, ConvertTo300Dpi(600, 0));
  EXPECT_EQ(133u, ConvertTo300Dpi(100, 225));
}

TEST_F(IScannerTest, StartScanDownloadsEverySettingAndTakesTheDeviceLock) {
  StartNetwork();
  OpenLocked();
  Caps();
  BYTE table[256];
  // An inverted table (255 − i) is used so that it cannot be taken for a default identity table.
  for (int i = 0; i < 256; ++i) table[i] = BYTE(255 - i);
  ASSERT_EQ(S_OK, scanner->SetGammaTable(h, 256, table, table, table, &error));
  SCANNER_PARAMETERS p = Params(SCAN_MODE_COLOR, 1200, 60, 30);
  ASSERT_EQ(S_OK, scanner->SetScannerParameters(h, &p, &error));
  // Clears the gamma and parameter traffic, so the list below holds only what StartScan sends, the
  // 256-byte table shown as one entry.
  Sent();
  ASSERT_EQ(S_OK, scanner->StartScan(h, &error)) << error;
  EXPECT_EQ(Lines({"*oE", "*s257E", "*f1H", "*s505E", "*f0I", "*s257E", "*a5T", "*a24G", "*a600R", "*a1200S", "*f0X",
                   "*f0Y", "*f60P", "*f30Q", "*s1024E", "*s1026E", "*s1025E", "*m0B", "*m2S", "*a2C", "*m3Q", "*a1D",
                   "*a256W", "<256 bytes>", "*u-1K", "*s257E"}),
            Sent());
  EXPECT_TRUE(sim->LockHeld());
  BUFFER_INFO info{};
  // While a scan runs the call returns S_OK, but `error` carries the cancel code.
  EXPECT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error));  // refused while scanning
  EXPECT_EQ(TERR_CANCEL_PRESSED, error);
  EXPECT_EQ(S_OK, scanner->StopScan(h, &error));  // no line read: reset and the device lock given back
  // After the stop the same call is clean again, so the scanning state ends with StopScan.
  EXPECT_TRUE(Received("*f0H"));
  EXPECT_FALSE(sim->LockHeld());
  EXPECT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error));
  EXPECT_EQ(0u, error);
}

TEST_F(IScannerTest, GammaTableNeedsTheWholeTable) {
  StartUsb();
  OpenLocked();
  BYTE table[256] = {};
  // Before the capabilities are read the entry count is 0: a size of 0 must not copy 256 bytes.
  EXPECT_EQ(E_FAIL, scanner->SetGammaTable(h, 0, table, table, table, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);
  Caps();
  // 255 entries is one short of the 256 the capabilities report, so it is refused like 0.
  EXPECT_EQ(E_FAIL, scanner->SetGammaTable(h, 255, table, table, table, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);
  EXPECT_EQ(S_OK, scanner->SetGammaTable(h, 256, table, table, table, &error));
}

// ---------------------------------------------------------------------------------------------
// Scans.

struct PageCase {
  // Transport, scan mode, and whether the page comes as JPEG or raw.
  const char* name;
  unsigned long io;
  DWORD mode;
  bool jpeg;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
class PageTest : public IScannerTest, public ::testing::WithParamInterface<PageCase> {};

// A 240×330/300-inch window at 150 dpi gives 120×165 pixels on every transport; raw pages must
// match the rendering exactly, and JPEG pages must stay within 8 of the decoded stream.
TEST_P(PageTest, MatchesTheDevicesSource) {
  const PageCase& c = GetParam();
  if (c.io == DEVIO_USB)
    StartUsb();
  else if (c.io == DEVIO_DOT4)
    StartDot4();
  else
    StartNetwork();
  qxsim::Image source = Page(240, 330, 40);
  sim->SetPage(source);
  OpenLocked();
  Caps();
  // Compression type 1 turns JPEG off; the panel test shows m_bEnableJPEG at 0 after it.
  if (!c.jpeg) As<ICompression>(IID_ICompression)->SetCompressionType(h, 1, &error);
  BUFFER_INFO info{};
  Bytes got = ScanPage(Params(c.mode, 150, 240, 330), info);
  EXPECT_EQ(S_OK, stopResult);
  EXPECT_TRUE(Received("*f0H"));
  EXPECT_FALSE(sim->LockHeld());
  EXPECT_EQ(120u, info.dwPixelWidth);
  EXPECT_EQ(165u, info.dwPixelHeight);
  if (c.jpeg) {
    ExpectClose(DecodedLastStream(), got, c.name);
  } else {
    // Grey pages are 8 bits per pixel, colour pages 24.
    EXPECT_EQ(Expected(source, info, 150, c.mode == SCAN_MODE_COLOR ? 24 : 8), got);
  }
  if (c.io == DEVIO_DOT4) {
    platform::testing::Dot4Faults left = platform::testing::Dot4FaultsLeft(kDot4Path);
    EXPECT_EQ(0, left.refusedOpens + left.emptyReads + left.lostWrites);
  }
  // A second page under the same session lock: the device lock was given back with the transport.
  Relock();
  Bytes again = ScanPage(Params(c.mode, 150, 240, 330), info);
  EXPECT_EQ(got.size(), again.size());
}

INSTANTIATE_TEST_SUITE_P(Rows, PageTest,
                         ::testing::Values(PageCase{"network_raw_colour", DEVIO_NETWORK, SCAN_MODE_COLOR, false},
                                           PageCase{"network_jpeg_colour", DEVIO_NETWORK, SCAN_MODE_COLOR, true},
                                           PageCase{"usb_raw_grey", DEVIO_USB, SCAN_MODE_GREY, false},
                                           PageCase{"usb_jpeg_colour", DEVIO_USB, SCAN_MODE_COLOR, true},
                                           PageCase{"dot4_raw_colour", DEVIO_DOT4, SCAN_MODE_COLOR, false},
                                           PageCase{"dot4_jpeg_colour", DEVIO_DOT4, SCAN_MODE_COLOR, true}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Both refusals leave `got` at 77, so a caller cannot read a length from a refused call.
TEST_F(IScannerTest, ReadsAreWholeLinesAndNeedADownload) {
  StartUsb();
  OpenLocked();
  Caps();
  Bytes buffer(10000);
  unsigned long got = 77;
  // Before any download there is no line size: refused, not divided by.
  EXPECT_EQ(E_FAIL, scanner->ReadScanEx(h, buffer.data(), 3000, &got, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);
  EXPECT_EQ(77u, got);
  SCANNER_PARAMETERS p = Params(SCAN_MODE_COLOR, 75, 300, 300);
  BUFFER_INFO info{};
  ASSERT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error));
  ASSERT_EQ(S_OK, scanner->SetScannerParameters(h, &p, &error));
  ASSERT_EQ(S_OK, scanner->StartScan(h, &error));
  // One byte more than a line is not a whole number of lines, and is refused even during a scan.
  EXPECT_EQ(E_FAIL, scanner->ReadScanEx(h, buffer.data(), info.dwBytesPerLine + 1, &got, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);
  EXPECT_EQ(77u, got);
  EXPECT_EQ(S_OK, scanner->StopScan(h, &error));
}

// 60 lines are on the page and 100 are asked for; ReadScan fills the 40 missing lines with 0xFF.
TEST_F(IScannerTest, ReadScanPadsTheEndOfThePageWithWhite) {
  StartUsb();
  qxsim::Image source = Page(120, 60, 9);
  sim->SetPage(source);
  OpenLocked();
  Caps();
  As<ICompression>(IID_ICompression)->SetCompressionType(h, 1, &error);
  SCANNER_PARAMETERS p = Params(SCAN_MODE_COLOR, 300, 120, 60);
  BUFFER_INFO info{};
  ASSERT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error));
  ASSERT_EQ(S_OK, scanner->SetScannerParameters(h, &p, &error));
  ASSERT_EQ(S_OK, scanner->StartScan(h, &error));
  // The 0x11 fill shows any byte the read did not write.
  Bytes buffer(size_t(info.dwBytesPerLine) * 100, 0x11);  // 100 lines asked, 60 on the page
  EXPECT_EQ(S_OK, scanner->ReadScan(h, buffer.data(), buffer.size(), &error));
  EXPECT_EQ(TERR_SCANNER_END_OF_PAGE, error);
  Bytes expected = Expected(source, info, 300);
  // The expected rendering is padded with 0xFF to the buffer's length, which is the white the read
  // must supply.
  expected.resize(buffer.size(), 0xFF);
  EXPECT_EQ(expected, buffer);
  EXPECT_EQ(S_OK, scanner->StopScan(h, &error));
}

// How many lines short the device counts, and how many lines the last read should report.
struct CorrectionCase {
  const char* name;
  int fewer;         // lines the device counts fewer than it sent
  DWORD reported;    // lines the last read reports
};
void PrintTo(const CorrectionCase& c, std::ostream* os) { *os << c.name; }
class EndOfPageTest : public IScannerTest, public ::testing::WithParamInterface<CorrectionCase> {};

// The model table puts "QX-N69" at index 1 and the device reports that model, which turns the
// correction on for this device.
TEST_P(EndOfPageTest, CorrectsUpToSixteenLines) {
  const char* models[6] = {"", "QX-N69", "", "", "", ""};
  SetSclModelStrings(models);
  qxsim::Identity id;
  id.model21 = "QX-N69";
  StartUsb(id);
  sim->SetPage(Page(60, 50, 3));
  // A short row count of `fewer` lines, given once, on the stream the device sends.
  sim->AddFault({qxsim::FaultKind::ShortRowCount, -1, 1, 0, 0, GetParam().fewer});
  // SetSclModelStrings configures the protocol code linked into this test, so the COM copy would
  // not see the table.
  OpenLocked(true);  // the model strings are configured in this test's copy of the protocol code
  Caps();
  As<ICompression>(IID_ICompression)->SetCompressionType(h, 1, &error);
  SCANNER_PARAMETERS p = Params(SCAN_MODE_GREY, 300, 60, 50);
  BUFFER_INFO info{};
  ASSERT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error));
  ASSERT_EQ(S_OK, scanner->SetScannerParameters(h, &p, &error));
  ASSERT_EQ(S_OK, scanner->StartScan(h, &error));
  Bytes buffer(size_t(info.dwBytesPerLine) * 30);
  unsigned long got = 0;
  ASSERT_EQ(S_OK, scanner->ReadScanEx(h, buffer.data(), buffer.size(), &got, &error));  // 30 lines
  ASSERT_EQ(S_OK, scanner->ReadScanEx(h, buffer.data(), buffer.size(), &got, &error));  // the last 20
  EXPECT_EQ(TERR_SCANNER_END_OF_PAGE, error);
  // The second read reports 20 − fewer lines while the shortfall is at most 16: 6 gives 14 and 16
  // gives 4, while 17 is left at 20; with 60 grey bytes a line, six_fewer expects 840 bytes.
  EXPECT_EQ(GetParam().reported * info.dwBytesPerLine, got);
  EXPECT_EQ(S_OK, scanner->StopScan(h, &error));
}

INSTANTIATE_TEST_SUITE_P(Rows, EndOfPageTest,
                         ::testing::Values(CorrectionCase{"six_fewer", 6, 14}, CorrectionCase{"sixteen_fewer", 16, 4},
                                           CorrectionCase{"seventeen_fewer_not_corrected", 17, 20},
                                           CorrectionCase{"exact", 0, 20}),
                         [](const ::testing::TestParamInfo<CorrectionCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(IScannerTest, StopScanEndings) {
  StartUsb();
  sim->SetPage(Page(120, 900, 5));
  OpenLocked();
  Caps();
  As<ICompression>(IID_ICompression)->SetCompressionType(h, 1, &error);
  Sent();
  // No start at all: nothing to give back.
  EXPECT_EQ(S_OK, scanner->StopScan(h, &error));
  EXPECT_EQ(Lines{}, Sent());

  // Stopped after a part of the page: no end-of-page record, so the rest is flushed and the device reset.
  SCANNER_PARAMETERS p = Params(SCAN_MODE_COLOR, 300, 120, 900);
  BUFFER_INFO info{};
  ASSERT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error));
  ASSERT_EQ(S_OK, scanner->SetScannerParameters(h, &p, &error));
  ASSERT_EQ(S_OK, scanner->StartScan(h, &error));
  // 20 of 900 lines leaves no end-of-page record, so the stop must flush, reset and give the
  // device lock back.
  Bytes buffer(size_t(info.dwBytesPerLine) * 20);
  unsigned long got = 0;
  ASSERT_EQ(S_OK, scanner->ReadScanEx(h, buffer.data(), buffer.size(), &got, &error));
  EXPECT_EQ(0u, error);
  Sent();
  EXPECT_EQ(S_OK, scanner->StopScan(h, &error));
  EXPECT_TRUE(Received("E")) << "device reset";
  EXPECT_TRUE(Received("*f0H"));
  EXPECT_FALSE(sim->LockHeld());
  Sent();

  // The device aborts the page without an error: the cancel is reported, the stop succeeds.
  Relock();
  sim->AddFault({qxsim::FaultKind::AbortStream});
  ASSERT_EQ(S_OK, scanner->StartScan(h, &error));
  Bytes page(size_t(info.dwBytesPerLine) * 900);
  // The result of this read is not checked; only the stop that follows matters.
  scanner->ReadScanEx(h, page.data(), page.size(), &got, &error);
  EXPECT_EQ(S_OK, scanner->StopScan(h, &error));
  // The stop succeeds, but `error` reports the cancel from the aborted page.
  EXPECT_EQ(TERR_CANCEL_PRESSED, error);
  EXPECT_TRUE(Received("*f0H"));
  EXPECT_FALSE(sim->LockHeld());
}

// A feeder page whose stop fails still leaves the feeder and gives the device back: after a reset
// lost on the way (no end-of-page record), after a device abort whose feed-out fails, which keeps
// the cancel as the code, and after a reset lost before any line was read.
TEST_F(IScannerTest, FailedFeederStopsEjectThePageAndGiveTheDeviceBack) {
  StartDot4(WithFeeder(false));
  sim->SetPage(Page(120, 400, 7));
  OpenLocked();
  Caps();
  As<ICompression>(IID_ICompression)->SetCompressionType(h, 1, &error);
  // Scan method 1 is used with ADFPaperFeed for feeder pages throughout this file.
  SCANNER_PARAMETERS p = Params(SCAN_MODE_COLOR, 300, 120, 400, 1);
  BUFFER_INFO info{};
  ASSERT_EQ(S_OK, scanner->GetBufferInfo(h, &p, &info, &error));
  ASSERT_EQ(S_OK, scanner->SetScannerParameters(h, &p, &error));
  ASSERT_EQ(S_OK, As<IADF>(IID_IADF)->ADFPaperFeed(h, &error));
  ASSERT_EQ(S_OK, scanner->StartScan(h, &error)) << error;
  Bytes buffer(size_t(info.dwBytesPerLine) * 20);
  unsigned long got = 0;
  ASSERT_EQ(S_OK, scanner->ReadScanEx(h, buffer.data(), buffer.size(), &got, &error));
  // The stop fails with `code`, and still the page leaves the feeder and the device is given back.
  auto failsButGivesBack = [&](unsigned long code) {
    EXPECT_EQ(E_FAIL, scanner->StopScan(h, &error));
    EXPECT_EQ(code, error);
    EXPECT_TRUE(Received("*u0U")) << "page ejected";
    EXPECT_TRUE(Received("*f0H")) << "device lock given back";
    EXPECT_FALSE(sim->LockHeld());
  };
  ASSERT_TRUE(sim->LockHeld());
  Sent();
  // Every write is tried three times (two reconnections): the error clearing and the reset are lost.
  platform::testing::SetDot4Faults(kDot4Path, {0, 0, 6});
  failsButGivesBack(TERR_SCANNER_COMMUNICATION_FAILED);
  EXPECT_EQ(0, platform::testing::Dot4FaultsLeft(kDot4Path).lostWrites);
  Lines sent = Sent();
  // The reset never reached the device, yet the page was ejected and the lock given back.
  EXPECT_EQ(sent.end(), std::find(sent.begin(), sent.end(), "E")) << "the reset was lost";

  Relock();
  ASSERT_EQ(S_OK, As<IADF>(IID_IADF)->ADFPaperFeed(h, &error));
  sim->AddFault({qxsim::FaultKind::AbortStream});
  ASSERT_EQ(S_OK, scanner->StartScan(h, &error)) << error;
  // The device answers nothing to its feeder status once, after the feed-out; the stop then fails
  // but keeps the cancel as its code.
  sim->AddFault({qxsim::FaultKind::NullReply, 23});  // the feeder status after the feed-out
  Bytes page(size_t(info.dwBytesPerLine) * 400);
  scanner->ReadScanEx(h, page.data(), page.size(), &got, &error);
  Sent();
  failsButGivesBack(TERR_CANCEL_PRESSED);

  Relock();
  ASSERT_EQ(S_OK, As<IADF>(IID_IADF)->ADFPaperFeed(h, &error));
  // No line is read before this stop, so the lost writes hit the reset sent with no page data
  // pending.
  ASSERT_EQ(S_OK, scanner->StartScan(h, &error)) << error;
  ASSERT_TRUE(sim->LockHeld());
  Sent();
  platform::testing::SetDot4Faults(kDot4Path, {0, 0, 6});  // the clearing and the reset are lost
  failsButGivesBack(TERR_SCANNER_COMMUNICATION_FAILED);
  EXPECT_EQ(0, platform::testing::Dot4FaultsLeft(kDot4Path).lostWrites);
}

// ReadScan answers a communication failure for every code but the end of the page and a cancel.
struct ReadScanCase {
  // Whether the session is opened, whether it is locked, and whether a buffer is passed.
  const char* name;
  bool open, lock, buffer;
};
void PrintTo(const ReadScanCase& c, std::ostream* os) { *os << c.name; }
class ReadScanFailureTest : public IScannerTest, public ::testing::WithParamInterface<ReadScanCase> {};

// ReadScan reports communication failure for a null buffer, an unknown session and an unlocked
// session alike.
TEST_P(ReadScanFailureTest, IsACommunicationFailure) {
  const ReadScanCase& c = GetParam();
  StartUsb();
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IScanner,
                                   reinterpret_cast<void**>(&scanner)));
  if (c.open) {
    ASSERT_EQ(S_OK, scanner->OpenScannerSession(device.data(), ioType, &h, &error)) << error;
  }
  if (c.lock) Lock();
  Bytes buffer(300);
  // End-of-page is preset to show that a code left over from an earlier call neither pads the
  // buffer nor survives the call.
  error = TERR_SCANNER_END_OF_PAGE;  // a code left over from an earlier call pads nothing
  // 0x51 stands for a handle that no session was ever given; `h` stays 0 in that row, so TearDown
  // closes nothing.
  EXPECT_EQ(E_FAIL, scanner->ReadScan(c.open ? h : 0x51, c.buffer ? buffer.data() : nullptr, 300, &error));
  EXPECT_EQ(TERR_SCANNER_COMMUNICATION_FAILED, error);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadScanFailureTest,
                         ::testing::Values(ReadScanCase{"null_buffer", true, true, false},
                                           ReadScanCase{"unknown_session", false, false, true},
                                           ReadScanCase{"session_not_locked", true, false, true}),
                         [](const ::testing::TestParamInfo<ReadScanCase>& info) { return std::string(info.param.name); });

// The scroll-fed identity has no flatbed length; a flatbed request (method 0) is accepted by
// SetScannerParameters but refused at the start with TERR_ADF_EMPTY.
TEST_F(IScannerTest, FlatbedScanOnAScrollFedDeviceIsRefused) {
  qxsim::Identity id = WithFeeder(false);
  id.numbers[11482] = 0;
  StartUsb(id);
  OpenLocked();
  ASSERT_EQ(1, Caps().wPaperPath);
  SCANNER_PARAMETERS p = Params(SCAN_MODE_COLOR, 75, 300, 300, 0);
  ASSERT_EQ(S_OK, scanner->SetScannerParameters(h, &p, &error));
  EXPECT_EQ(E_FAIL, scanner->StartScan(h, &error));
  EXPECT_EQ(TERR_ADF_EMPTY, error);
}

// Two sheets of two sides make four feeder pages; the device lock must stay held after each stop
// except the last one.
TEST_F(IScannerTest, DuplexFeederJobKeepsTheDeviceLockUntilTheLastPage) {
  qxsim::Identity id = WithFeeder(true);
  id.feederPages = 2;
  StartNetwork(id);
  qxsim::Image front = Page(200, 280, 10), back = Page(200, 280, 150);
  // Side 0 of each sheet is the front image and side 1 the back image.
  sim->SetPage(front, back);
  OpenLocked();
  Caps();
  As<ICompression>(IID_ICompression)->SetCompressionType(h, 1, &error);
  IADF2* adf = As<IADF2>(IID_IADF2);
  ASSERT_EQ(S_OK, adf->SetADFOptions(h, T_ADF_DUPLEX | T_ADF_MULTIPAGE_FLOW, &error));
  SCANNER_PARAMETERS p = Params(SCAN_MODE_COLOR, 100, 200, 280, 1);
  BUFFER_INFO info{};
  for (int sheet = 0; sheet < 2; ++sheet) {
    for (int side = 0; side < 2; ++side) {
      // Each page starts with an empty transcript, so Received on the last page sees only that
      // page's commands.
      Sent();
      Bytes got = ScanPage(p, info, true);
      EXPECT_EQ(S_OK, stopResult) << sheet << side;
      EXPECT_EQ(Expected(side ? back : front, info, 100), got) << "sheet " << sheet << " side " << side;
      bool last = sheet == 1 && side == 1;
      if (last) {
        EXPECT_TRUE(Received("*f0H"));
      }
      EXPECT_EQ(!last, sim->LockHeld()) << "sheet " << sheet << " side " << side;
    }
  }
  unsigned char ready = 1;
  // The last stop gave the device back, so the session lock is taken again before the feeder is
  // asked.
  Relock();
  EXPECT_EQ(S_OK, adf->ADFIsReady(h, &ready, &error));
  // With both sheets used up, the feeder reports not ready and the code is TERR_ADF_EMPTY.
  EXPECT_EQ(0, ready);
  EXPECT_EQ(TERR_ADF_EMPTY, error);
}

TEST_F(IScannerTest, FeederOptionsAndPageMoves) {
  StartUsb(WithFeeder(false));
  OpenLocked(true);
  Caps();
  IADF3* adf = As<IADF3>(IID_IADF3);
  // Each row gives the options, the call's result and the duplexer setting expected in the session
  // state.
  struct Row {
    unsigned long options;
    HRESULT hr;
    DWORD duplexer;
  } rows[] = {{0x11, S_OK, 1}, {2, E_FAIL, 0}, {T_ADF_MULTIPAGE_FLOW, S_OK, 0}};
  for (const Row& r : rows) {
    // 99 is preset so that the 0 written even on the refused option 2 is visible.
    error = 99;
    EXPECT_EQ(r.hr, adf->SetADFOptions(h, r.options, &error)) << r.options;
    EXPECT_EQ(0u, error);
    EXPECT_EQ(r.duplexer, FindScannerSession(DWORD(h))->m_SessionState.setDuplexer) << r.options;
  }
  unsigned long length = 9;
  // ADF2PaperFeed writes 0 into the length.
  EXPECT_EQ(S_OK, adf->ADF2PaperFeed(h, &length, &error));
  EXPECT_EQ(0u, length);
  unsigned char state = 7;
  EXPECT_EQ(E_FAIL, adf->GetHWDuplexToggleState(h, &state, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);
  // The refused duplex toggle query leaves the caller's 7 unchanged.
  EXPECT_EQ(7, state);
  // A page moved with the feeder empty: the device's feeder status names it.
  scanlib* object = static_cast<scanlib*>(scanner);
  EXPECT_EQ(S_OK, object->ADFMovePaper(h, SL_ADF_LOAD, &error));
  EXPECT_EQ(S_OK, object->ADFMovePaper(h, SL_ADF_LOAD, &error));
  EXPECT_EQ(S_OK, object->ADFMovePaper(h, SL_ADF_LOAD, &error));
  // Three loads succeed and empty the three-page feeder; the fourth fails with the code the
  // device's feeder status gives.
  EXPECT_EQ(E_FAIL, object->ADFMovePaper(h, SL_ADF_LOAD, &error));
  EXPECT_EQ(TERR_ADF_EMPTY, error);
}

// ---------------------------------------------------------------------------------------------
// Reservation and the stored profile.

TEST_F(IScannerTest, ReservationOfADirectDeviceTouchesNothing) {
  StartUsb();
  OpenLocked();
  Caps();
  Sent();
  IReserve* reserve = As<IReserve>(IID_IReserve);
  URS_STATE state = T_URS_CANCEL;
  ASSERT_EQ(S_OK, reserve->JobReserveHW(h, 0, &error));
  ASSERT_EQ(S_OK, reserve->GetUserReadyToScanState(h, &state, &error));
  EXPECT_EQ(T_URS_START, state);
  ASSERT_EQ(S_OK, reserve->JobReleaseHW(h, &error));
  ASSERT_EQ(S_OK, reserve->GetUserReadyToScanState(h, &state, &error));
  EXPECT_EQ(T_URS_DEFAULT, state);
  EXPECT_EQ(Lines{}, Sent());
  error = 5;
  // Setting the device time-out state fails, but leaves `error` at 0.
  EXPECT_EQ(E_FAIL, reserve->SetUserReadyToScanState(h, T_URS_DEVTIMEOUT, &error));
  EXPECT_EQ(0u, error);
}

// The value the device holds for its ready-state setting, the state expected after reserving, and
// whether the lock time-out stays set.
struct ReserveCase {
  const char* name;
  int ursVariable;
  URS_STATE after;
  bool waitTimeout;  // the device lock's time-out of 600 stays set
};
void PrintTo(const ReserveCase& c, std::ostream* os) { *os << c.name; }
class NetworkReserveTest : public IScannerTest, public ::testing::WithParamInterface<ReserveCase> {};

// The simulator's value 2100 must equal the state returned, and its value 10474 must be 600 only
// for the waiting row.
TEST_P(NetworkReserveTest, MovesTheDeviceOnFromDefault) {
  qxsim::Identity id;
  id.numbers[2101] = GetParam().ursVariable;
  StartNetwork(id);
  OpenLocked();
  Caps();
  IReserve* reserve = As<IReserve>(IID_IReserve);
  ASSERT_EQ(S_OK, reserve->JobReserveHW(h, 0, &error)) << error;
  URS_STATE state = T_URS_DEFAULT;
  ASSERT_EQ(S_OK, reserve->GetUserReadyToScanState(h, &state, &error));  // a reply: the device has read all before
  EXPECT_EQ(GetParam().after, state);
  EXPECT_EQ(int(GetParam().after), sim->Value(2100));
  EXPECT_TRUE(sim->LockHeld());
  EXPECT_EQ(GetParam().waitTimeout ? 600 : 0, sim->Value(10474));
  ASSERT_EQ(S_OK, reserve->JobReleaseHW(h, &error));
  EXPECT_TRUE(Received("*f0H"));
  EXPECT_FALSE(sim->LockHeld());
}

INSTANTIATE_TEST_SUITE_P(Rows, NetworkReserveTest,
                         ::testing::Values(ReserveCase{"waits_for_the_user", 1, T_URS_WAIT, true},
                                           ReserveCase{"starts_at_once", 0, T_URS_START, false}),
                         [](const ::testing::TestParamInfo<ReserveCase>& info) {
                           return std::string(info.param.name);
                         });

// The simulator never grants its lock here, so reserving fails as busy, and the session must not
// believe it holds the device lock.
TEST_F(IScannerTest, NetworkDeviceReservedByAnotherHostIsBusy) {
  qxsim::Identity id;
  id.grantLock = false;
  StartNetwork(id);
  OpenLocked(true);
  Caps();
  EXPECT_EQ(E_FAIL, As<IReserve>(IID_IReserve)->JobReserveHW(h, 0, &error));
  EXPECT_EQ(TERR_RESERVE_BUSY, error);
  EXPECT_FALSE(FindScannerSession(DWORD(h))->m_SessionState.m_pSCL->DeviceLockHeld());
}

// Model table index 0 names "QX-70" and the device reports it; the stored text is 9000 'p'
// followed by "END", 9003 bytes in all.
TEST_F(IScannerTest, StoredProfileIsReadWholeWithItsTerminator) {
  const char* models[6] = {"QX-70", "", "", "", "", ""};
  SetSclModelStrings(models);  // model 70 keeps its profile in the device
  qxsim::Identity id;
  id.model21 = "QX-70";
  id.spf = std::string(9000, 'p') + "END";
  StartUsb(id);
  OpenLocked(true);
  Caps();
  ISPF* spf = As<ISPF>(IID_ISPF);
  SPF_CAPABILITIES caps;
  // Filled with 0x5A so the call must write the size and the encryption flag itself.
  std::memset(&caps, 0x5A, sizeof caps);
  ASSERT_EQ(S_OK, spf->GetSPFCapabilities(h, &caps, &error)) << error;
  EXPECT_EQ(9003u, caps.dwSPFsize);
  EXPECT_EQ(0, caps.byEncrypted);
  // A size of 0 is refused as not supported; the structure is only a placeholder buffer for the
  // refused call.
  EXPECT_EQ(E_FAIL, spf->GetSPFData(h, 0, reinterpret_cast<unsigned char*>(&caps), &error));
  EXPECT_EQ(TERR_SPF_NOT_SUPPORTED, error);
  // The client's buffer holds the size and a terminator: the whole text, its last bytes included,
  // and nothing written behind the terminator.
  Bytes buffer(9003 + 16, 0xEE);
  ASSERT_EQ(S_OK, spf->GetSPFData(h, 9003, buffer.data(), &error));
  EXPECT_EQ(std::string(9000, 'p') + "END", std::string(reinterpret_cast<char*>(buffer.data())));
  EXPECT_EQ(Bytes(15, 0xEE), Bytes(buffer.begin() + 9004, buffer.end()));
  // A smaller size: that many bytes with the terminator, and the session still reads.
  Bytes small(102, 0xEE);
  // A size of 100 gives 100 characters and a terminator at index 100; index 101 keeps 0xEE.
  ASSERT_EQ(S_OK, spf->GetSPFData(h, 100, small.data(), &error));
  EXPECT_EQ(100u, std::strlen(reinterpret_cast<char*>(small.data())));
  EXPECT_EQ(0xEE, small[101]);
  // The capabilities still read after the partial copy, so it left the session usable.
  EXPECT_EQ(S_OK, spf->GetSPFCapabilities(h, &caps, &error)) << error;
}

// ---------------------------------------------------------------------------------------------
// Panel, hardware properties and compression.

TEST_F(IScannerTest, PanelPropertiesAndCompression) {
  qxsim::Identity id;
  id.numbers[503] = 3;
  StartUsb(id);
  OpenLocked(true);
  IControlPanel* panel = As<IControlPanel>(IID_IControlPanel);
  IHWProperty* hw = As<IHWProperty>(IID_IHWProperty);
  ICompression* comp = As<ICompression>(IID_ICompression);
  // Before the capabilities are read the option call returns S_OK but stores nothing; level 5 is
  // only stored further down.
  EXPECT_EQ(S_OK, comp->SetCompressionOption(h, 1, 9, &error));  // no capabilities yet: nothing stored
  CONTROL_PANEL_CAPABILITIES cp{};
  ASSERT_EQ(S_OK, panel->GetControlPanelCapabilities(h, &cp, &error));
  EXPECT_EQ(1, cp.byHasControlPanel);
  EXPECT_EQ(1252u, cp.dwSupportedCodePages[0]);
  unsigned long value = 0;
  EXPECT_EQ(E_FAIL, panel->GetControlPanelValue(h, 8, &value, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);
  error = 77;
  EXPECT_EQ(S_OK, panel->SetCodePage(h, 1252, &error));
  // An accepted code page leaves `error` as it was (77), while 850 is refused.
  EXPECT_EQ(77u, error);
  EXPECT_EQ(E_FAIL, panel->SetCodePage(h, 850, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);

  LPWSTR text = nullptr;
  std::u16string ccd = u"CCD Type", lower = u"ccd type", adf = u"ADF";
  ASSERT_EQ(S_OK, hw->GetHWPropString(h, ccd.data(), &text, &error));
  EXPECT_EQ(std::u16string(u"s"), std::u16string(text));
  // The caller owns the returned string and frees it with CoTaskMemFree.
  CoTaskMemFree(text);
  // Property names are matched case-sensitively: "ccd type" fails and the output is set to null.
  EXPECT_EQ(E_FAIL, hw->GetHWPropString(h, lower.data(), &text, &error));
  EXPECT_EQ(TERR_INVALID_PROPERTY, error);
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(S_OK, hw->GetHWPropValue(h, adf.data(), &value, &error));
  EXPECT_EQ(0u, value);

  COMPRESSION_CAPABILITIES cc{};
  ASSERT_EQ(S_OK, comp->GetCompressionCapabilities(h, &cc, &error));
  EXPECT_EQ(5u, cc.dwTypesOfCompression);
  // Option 1 takes levels up to 5, so 6 is refused, and option 2 is refused outright.
  EXPECT_EQ(E_FAIL, comp->SetCompressionOption(h, 1, 6, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);
  EXPECT_EQ(E_FAIL, comp->SetCompressionOption(h, 2, 1, &error));
  EXPECT_EQ(TERR_INVALID_PARAMETER, error);
  EXPECT_EQ(S_OK, comp->SetCompressionOption(h, 1, 5, &error));
  SessionState& st = FindScannerSession(DWORD(h))->m_SessionState;
  EXPECT_EQ(5u, st.m_JPEGCompressionLevel);
  EXPECT_EQ(S_OK, comp->SetCompressionType(h, 1, &error));
  EXPECT_EQ(0u, st.m_bEnableJPEG);

  // The device's oldest error as a toolkit code.
  scanlib* object = static_cast<scanlib*>(scanner);
  // Each row plants one device error; 503 fails with code 0, and no error at all gives S_OK.
  struct Row {
    int deviceError;
    HRESULT hr;
    unsigned long code;
  } rows[] = {{1024, E_FAIL, TERR_ADF_JAMMED}, {1026, E_FAIL, TERR_ADF_EMPTY}, {502, E_FAIL, TERR_CANCEL_PRESSED},
              {503, E_FAIL, 0}, {0, S_OK, 0}};
  for (const Row& r : rows) {
    Sent();
    if (r.deviceError) sim->PushError(r.deviceError);
    error = 99;
    EXPECT_EQ(r.hr, object->CheckErrors(h, st, &error)) << r.deviceError;
    if (r.hr != S_OK) {
      EXPECT_EQ(r.code, error) << r.deviceError;
      // The clearing command must have reached the device before the next row plants its error.
      EXPECT_TRUE(Received("*oE"));  // the error read is cleared before the next one is planted
    }
  }
}

// ---------------------------------------------------------------------------------------------
// DeviceData.

TEST_F(IScannerTest, DeviceDataIsFoundByTheWholeNameAndCapabilitiesAreStoredOnce) {
  // The entry named as our path with an extra "0" must not match; the upper-case copy of our path
  // must, and only it receives the stored capabilities.
  StartUsb();
  std::string usb = "\\\\?\\usb#vid_5a51&pid_2207#sim0#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
  // A device whose name merely starts like ours, then ours in other letter case.
  scantest::InstallImagingDevice("0001", (usb + "0").c_str(), {{"ArdelIOType", 1}, {"MaskADF", 1}});
  std::string upper = usb;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(c)); });
  scantest::InstallImagingDevice("0012", upper.c_str(), {{"ArdelIOType", 1}, {"LoadSettingsOnce", 1}});
  OpenLocked();
  Caps();
  // The near-miss entry reads −1 where the matching entry has 0 written.
  EXPECT_EQ(-1, scantest::DeviceDataNumber("0001", "ADFSupported"));
  EXPECT_EQ("SIMSCAN 1000", scantest::DeviceDataString("0012", "ModelString"));
  EXPECT_EQ(5, scantest::DeviceDataNumber("0012", "HWCompressionTypesSupported"));
  EXPECT_EQ(8, scantest::DeviceDataNumber("0012", "HWMaxPixelDepth"));
  EXPECT_EQ(0, scantest::DeviceDataNumber("0012", "HWLegalConfigSupported"));
  EXPECT_EQ(0, scantest::DeviceDataNumber("0012", "ADFSupported"));
  EXPECT_EQ(0, scantest::DeviceDataNumber("0012", "HasScanButton"));  // the device lists no destinations
  // LoadSettingsOnce goes from 1 to 2 once the capabilities have been stored.
  EXPECT_EQ(2, scantest::DeviceDataNumber("0012", "LoadSettingsOnce"));
}

TEST_F(IScannerTest, ExactMatchAndNoLookupForAnEmptyName) {
  StartUsb();
  ASSERT_EQ(S_OK, scanlib::Create(nullptr, IID_IScanner, reinterpret_cast<void**>(&scanner)));
  scanlib* object = static_cast<scanlib*>(scanner);
  scantest::InstallImagingDevice("0000", "\\\\.\\scan\\10", {{"ArdelIOType", 1}});
  scantest::InstallImagingDevice("0001", "\\\\.\\scan\\1", {{"ArdelIOType", 1}});
  char io[272] = "x";
  // An empty name returns 0 with no lookup, leaving the buffer's "x" as it was.
  EXPECT_EQ(0, object->GetDIScannerDeviceSettings("", io, sizeof io));
  EXPECT_STREQ("x", io);
  // Upper case matches the "1" entry and not the "10" entry; the name is copied as given.
  EXPECT_EQ(1, object->GetDIScannerDeviceSettings("\\\\.\\SCAN\\1", io, sizeof io));
  EXPECT_STREQ("\\\\.\\SCAN\\1", io);
  // A name that is a prefix of both entries matches neither.
  EXPECT_EQ(0, object->GetDIScannerDeviceSettings("\\\\.\\scan\\", io, sizeof io));
}

// ---------------------------------------------------------------------------------------------
// A network scanner that moved: found again at its first open, then scanned at its new address.

constexpr const char* kMovedGuid = "{5F1B2C3D-0000-4000-8000-00AA00BB00CC}";
// The stored name carries the GUID behind the port index, while the device itself answers on
// loopback.
constexpr const char16_t* kMovedName = u"name:192.0.2.7\\port:0\\guid:{5F1B2C3D-0000-4000-8000-00AA00BB00CC}";

class RediscoveryTest : public IScannerTest {
 protected:
  // The scanner installed at 192.0.2.7 with its GUID; it now answers at 127.0.0.1.
  void InstallMovedScanner(std::vector<std::pair<const char*, const char*>> more = {}) {
    // StartNetwork sets the loopback name, which is then replaced by the stored one, so the open
    // must find the device again.
    StartNetwork();
    device = kMovedName;
    std::vector<std::pair<const char*, const char*>> strings = {
        {"NetworkDeviceID", "name:192.0.2.7\\port:0\\guid:{5F1B2C3D-0000-4000-8000-00AA00BB00CC}"},
        {"PortID", "192.0.2.7"},
        {"PortNumber", "0"},
        {"GUID", kMovedGuid},
        {"ModelString", "SIMSCAN 1000"}};
    strings.insert(strings.end(), more.begin(), more.end());
    // The entry's device name is "unused"; the session finds it by NetworkDeviceID instead.
    scantest::InstallImagingDevice("0000", "unused", {{"ArdelIOType", 5}}, strings);
    nettest::TraceToDebugOutput();
  }
  // Opens, locks and scans a page at the address the check found; the picture goes to `png`.
  void ScanAtTheNewAddress(const char* png) {
    qxsim::Image source = Page(240, 330, 90);
    sim->SetPage(source);
    OpenLocked();
    Caps();
    As<ICompression>(IID_ICompression)->SetCompressionType(h, 1, &error);
    BUFFER_INFO info{};
    Bytes got = ScanPage(Params(SCAN_MODE_COLOR, 150, 240, 330), info);
    EXPECT_EQ(Expected(source, info, 150), got);
    // The PNG is written only when the size is exactly width × height × 3, so a wrong-sized page
    // never yields an image file.
    if (got.size() == size_t(info.dwPixelWidth) * info.dwPixelHeight * 3)
      scantest::WritePng(scantest::TestOutputFolder() + "/" + png, got, int(info.dwPixelWidth),
                         int(info.dwPixelHeight));
    // The trace must show port index 0 and then the loopback name the transport opened.
    EXPECT_TRUE(nettest::TracedInOrder({" PortNumber is 0", " pszCreateFileName2: \\name:127.0.0.1\\port:0"}));
  }
};

TEST_F(RediscoveryTest, ServiceResolvesTheStoredIdToTheNewAddress) {
  InstallMovedScanner({{"NRSDevID", "DEV-1"}});
  nettest::InstallNetRed();
  netpeers::AddServiceDevice("DEV-1", kMovedGuid, "", "127.0.0.1");
  ScanAtTheNewAddress("rediscovered_by_service.png");
  EXPECT_EQ("127.0.0.1", scantest::DeviceDataString("0000", "PortID"));
  // The service is asked to find the stored id and then to resolve it, and the resolved address
  // replaces PortID.
  EXPECT_EQ((Lines{"Find DEV-1", "Resolve DEV-1 4000"}), netpeers::Calls(netpeers::kNetRedKey));
}

TEST_F(RediscoveryTest, LegacyCheckFindsTheGuidElsewhere) {
  InstallMovedScanner();
  nettest::InstallNetprobe();
  // The first peer sits at the old address with another GUID, so the address check fails and the
  // GUID search finds the second peer.
  netpeers::AddProbeDevice("other", "192.0.2.7", "{00000000-1111-4000-8000-00AA00BB00CC}", "");
  netpeers::AddProbeDevice("moved", "127.0.0.1", kMovedGuid, "");
  ScanAtTheNewAddress("rediscovered_by_guid.png");
  EXPECT_TRUE(nettest::TracedInOrder({"  Rediscovery.GetGuidFromIP FAIL", "  (OK) Device Rediscovered"}));
  // This path keeps the stored PortID unchanged, unlike the service path.
  EXPECT_EQ("192.0.2.7", scantest::DeviceDataString("0000", "PortID"));
}

// Stored strings and numbers, an optional Vendor for the class key, and the expected result, name
// and trace line.
struct IoNameCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> strings;
  std::vector<std::pair<const char*, DWORD>> numbers;
  const char* vendor;  // Vendor of the device key, or null
  int result;
  const char* ioName;
  const char* trace;
};
void PrintTo(const IoNameCase& c, std::ostream* os) { *os << c.name; }

class NetworkIoNameTest : public IScannerTest, public ::testing::WithParamInterface<IoNameCase> {};

// The linked class finds the network device by its NetworkDeviceID and builds the name its
// transport connects to from the checked address and the port index.
TEST_P(NetworkIoNameTest, FromTheCheckedAddressAndThePortIndex) {
  const IoNameCase& c = GetParam();
  nettest::TraceToDebugOutput();
  std::vector<std::pair<const char*, const char*>> strings = c.strings;
  strings.push_back({"NetworkDeviceID", "name:192.0.2.7\\port:1"});
  strings.push_back({"ModelString", "SIMSCAN 1000"});
  std::vector<std::pair<const char*, DWORD>> numbers = c.numbers;
  numbers.push_back({"ArdelIOType", 5});
  scantest::InstallImagingDevice("0000", "unused", numbers, strings);
  if (c.vendor) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000", 0,
                            KEY_ALL_ACCESS, &key));
    // The length includes the terminator.
    RegSetValueExA(key, "Vendor", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.vendor), DWORD(strlen(c.vendor) + 1));
    RegCloseKey(key);
  }
  ASSERT_EQ(S_OK, scanlib::Create(nullptr, IID_IScanner, reinterpret_cast<void**>(&scanner)));
  scanlib* object = static_cast<scanlib*>(scanner);
  // Prefilled with the requested name, so the expected value shows the call rewrites it.
  char io[272] = "name:192.0.2.7\\port:1";
  EXPECT_EQ(c.result, object->GetDIScannerDeviceSettings("name:192.0.2.7\\port:1", io, sizeof io));
  EXPECT_STREQ(c.ioName, io);
  EXPECT_TRUE(nettest::Traced(c.trace));
  // The settings key is named after the Vendor when one is set, or after the default vendor
  // segment, and must exist after the call.
  std::string settings = std::string("Software\\") + (c.vendor ? c.vendor : "Corvane") + "\\Imagivo\\Quov Settings";
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, settings.c_str(), 0, KEY_READ, &key));
  RegCloseKey(key);
}

// A fixed address and a host name both return 1; no stored address gives an empty host, no probe
// component gives the DLL error with the stored address, and no port number gives 0 with an empty
// port.
INSTANTIATE_TEST_SUITE_P(
    Rows, NetworkIoNameTest,
    ::testing::Values(
        IoNameCase{"FixedAddress", {{"PortID", "192.0.2.7"}, {"PortNumber", "1"}}, {{"StaticIP", 1}}, nullptr, 1,
                   "\\name:192.0.2.7\\port:1", " PortNumber is 1"},
        IoNameCase{"HostName", {{"PortID", "scan3.example"}, {"MAC", "00:1B:78:AA:BB:CC"}, {"PortNumber", "2"}}, {},
                   "Lumivex", 1, "\\name:scan3.example\\port:2",
                   "OpenSettingsKey: Created key HKCU\\Software\\Lumivex\\Imagivo\\Quov Settings"},
        IoNameCase{"NothingStored", {{"PortNumber", "1"}}, {}, nullptr, int(REDISCOVERY_E_NO_DATA), "\\name:\\port:1",
                   "  (FAIL) No network data found in registry"},
        IoNameCase{"NetprobeMissing", {{"PortID", "192.0.2.7"}, {"GUID", kMovedGuid}, {"PortNumber", "1"}}, {},
                   nullptr, int(REDISCOVERY_E_DLL), "\\name:192.0.2.7\\port:1",
                   "  (FAIL) Exception: Unable to load rediscovery DLL"},
        IoNameCase{"NoPortNumber", {{"PortID", "192.0.2.7"}}, {}, nullptr, 0, "\\name:192.0.2.7\\port:",
                   " PortNumber not found"}),
    [](const ::testing::TestParamInfo<IoNameCase>& info) { return info.param.name; });

TEST_F(IScannerTest, MachineWithoutImagingClassKeyTracesTheError) {
  nettest::TraceToDebugOutput();
  ASSERT_EQ(S_OK, scanlib::Create(nullptr, IID_IScanner, reinterpret_cast<void**>(&scanner)));
  char io[272] = "name:192.0.2.7\\port:1";
  // Without the imaging class key the call returns 0, leaves the buffer as it was and traces the
  // open error 2.
  EXPECT_EQ(0, static_cast<scanlib*>(scanner)->GetDIScannerDeviceSettings("name:192.0.2.7\\port:1", io, sizeof io));
  EXPECT_STREQ("name:192.0.2.7\\port:1", io);
  EXPECT_TRUE(nettest::Traced("GetDIScannerDeviceSettings -  SetupDiOpenClassRegKey  KEY_READ problem 2 0x2"));
}

TEST_F(IScannerTest, UnknownFailureOfTheCheckIsTracedWithTheAddress) {
  nettest::TraceToDebugOutput();
  nettest::InstallNetRed();
  // The service fails resolving with 0x80004005 (E_FAIL's value), which the call passes back as
  // its result.
  netpeers::AddServiceDevice("DEV-1", kMovedGuid, "", "", 0x80004005);
  scantest::InstallImagingDevice("0000", "unused", {{"ArdelIOType", 5}},
                                 {{"NetworkDeviceID", "name:192.0.2.7\\port:1"},
                                  {"PortID", "192.0.2.7"},
                                  {"NRSDevID", "DEV-1"},
                                  {"PortNumber", "1"}});
  ASSERT_EQ(S_OK, scanlib::Create(nullptr, IID_IScanner, reinterpret_cast<void**>(&scanner)));
  char io[272] = {};
  scanlib* object = static_cast<scanlib*>(scanner);
  EXPECT_EQ(int(0x80004005), object->GetDIScannerDeviceSettings("name:192.0.2.7\\port:1", io, sizeof io));
  // The name is still built from the stored address, and the service is told the id stayed
  // unresolved.
  EXPECT_STREQ("\\name:192.0.2.7\\port:1", io);
  EXPECT_TRUE(nettest::Traced(" Unknown error - PortID: 192.0.2.7"));
  EXPECT_EQ((Lines{"Find DEV-1", "Resolve DEV-1 4000", "NotifyUnresolved DEV-1"}),
            netpeers::Calls(netpeers::kNetRedKey));
}

}  // namespace
