// Pages through firstScanInit ... scan ... scanTerm against scanlib and the simulated scanner:
// the bytes the device sent, the ring's buffer size, the ends of a page, failures of the reader,
// feeder jobs, the network reservation, waits that dispatch messages and the lamp warm-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "ControlTestSupport.h"
#include "ScannerTestSupport.h"
#include "platform/Windowing.h"
#include "platform/testing/WindowTesting.h"

namespace controltest {
namespace {

class ScanTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    front = Page(2550, 3508, 17);
  }
  qxsim::Image front;
};

// Writes the page as PNG into the test output folder (grey and line art expanded to RGB).
void WritePicture(const std::string& name, const Bytes& page, const BUFFER_INFO& info) {
  const int w = int(info.dwPixelWidth), h = int(page.size() / info.dwBytesPerLine);
  const int bits = info.dwBytesPerLine >= DWORD(w) * 3 ? 24 : info.dwBytesPerLine >= DWORD(w) ? 8 : 1;
  Bytes rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* line = page.data() + size_t(y) * info.dwBytesPerLine;
      uint8_t* p = rgb.data() + (size_t(y) * w + x) * 3;
      if (bits == 24) {
        std::copy(line + x * 3, line + x * 3 + 3, p);
      } else if (bits == 8) {
        p[0] = p[1] = p[2] = line[x];
      } else {
        p[0] = p[1] = p[2] = (line[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
    }
  std::string folder = scantest::TestOutputFolder() + "/scan-control";
  std::filesystem::create_directories(folder);
  scantest::WritePng(folder + "/" + name + ".png", rgb, w, h);
}

struct PageCase {
  const char* name;
  DWORD dataType;
  DWORD bits;
  int dpi;
  int width;
  int height;
  DWORD request;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageTest : public ScanTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageTest, EqualsWhatTheDeviceSent) {
  const PageCase& c = GetParam();
  StartUsb();
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  HRESULT hr = E_FAIL;
  BUFFER_INFO info{};
  Bytes page = ScanPage(Props(), c.dataType, c.bits, c.dpi, c.width, c.height, c.request, &hr, &info);
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ(size_t(info.dwBytesPerLine) * info.dwPixelHeight, page.size());
  EXPECT_TRUE(page == sim->LastPageData()) << "the page differs from the device's lines";
  if (c.request == 4096 && info.dwBytesPerLine == 10200) {
    EXPECT_EQ(255000u, session->ScanThread().BufferSize());
  }
  if (std::string(c.name) == "colour_a4") WritePicture("control_colour", page, info);
  if (std::string(c.name) == "grey") WritePicture("control_grey", page, info);
  if (std::string(c.name) == "one_bit_request") WritePicture("control_one_bit_request", page, info);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageTest,
    ::testing::Values(PageCase{"colour_a4", 0, 8, 300, 2480, 3508, 65536},
                      PageCase{"colour_odd_request", 0, 8, 150, 1000, 700, 10000},
                      PageCase{"grey", 1, 8, 200, 1600, 1200, 30000},
                      PageCase{"one_bit_request", 1, 1, 300, 2400, 1000, 4096},
                      PageCase{"wide_lines_small_request", 0, 8, 600, 3400, 120, 4096}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, JpegPageIsWhatLibjpegDecodes) {
  StartUsb();
  sim->SetPage(front);
  // A profile that compresses colour pages up to 600 dpi.
  peer->spfText = "VERSION\n3\nJPEG_QFACTOR_24\n1\n600 1 80\n";
  ASSERT_EQ(S_OK, Init());
  ASSERT_EQ(S_OK, session->setCompressionType(4));
  HRESULT hr = E_FAIL;
  BUFFER_INFO info{};
  Bytes page = ScanPage(Props(), 0, 8, 300, 1200, 900, 65536, &hr, &info);
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ(5u, session->JpegQFactor());  // the profile's 80, held to the device's levels 1 to 5
  int w = 0, h = 0;
  Bytes oracle = scantest::Decode(sim->LastPageData(), w, h);
  ASSERT_EQ(oracle.size(), page.size());
  int worst = 0;
  for (size_t i = 0; i < page.size(); ++i) worst = std::max(worst, std::abs(int(page[i]) - int(oracle[i])));
  EXPECT_LE(worst, 8);
}

// Ends of a page and failures of the reader, through the peer.
struct EndCase {
  const char* name;
  std::function<void(qxsim::ScannerPeer&, qxsim::SimScanner&)> arrange;  // once the device is ready
  HRESULT expected;
  bool shortPage;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class PageEndTest : public ScanTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PageEndTest, Ends) {
  const EndCase& c = GetParam();
  StartUsb();
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  beforeScan = [&] { c.arrange(*peer, *sim); };
  HRESULT hr = E_FAIL;
  BUFFER_INFO info{};
  Bytes page = ScanPage(Props(), 0, 8, 300, 2400, 1500, 70000, &hr, &info);
  EXPECT_EQ(c.expected, hr);
  if (c.shortPage) {
    EXPECT_LT(page.size(), size_t(info.dwBytesPerLine) * info.dwPixelHeight);
  }
  EXPECT_EQ(1, peer->Calls("StopScan"));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PageEndTest,
    ::testing::Values(
        EndCase{"end_of_page_15", [](auto& p, auto&) { p.ScriptRead(7200 * 10, 15, S_OK, 2); }, S_OK, true},
        EndCase{"feeder_end_of_page_102", [](auto& p, auto&) { p.ScriptRead(0, 102, S_OK, 1); }, S_OK, true},
        EndCase{"device_cancel", [](auto& p, auto&) { p.Fail("ReadScanEx", 16, E_FAIL, 2); }, KESTA_E_CANCEL_PRESSED,
                true},
        EndCase{"read_fails_without_code", [](auto& p, auto&) { p.Fail("ReadScanEx", 0, E_FAIL, 1); },
                KESTA_E_UNKNOWN, true},
        EndCase{"start_fails_without_code", [](auto& p, auto&) { p.Fail("StartScan", 0); }, KESTA_E_UNKNOWN, true},
        EndCase{"no_whole_line", [](auto& p, auto&) { p.ScriptRead(100, 0, S_OK, 1); },
                KESTA_E_SCANNER_COMMUNICATION_FAILED, true},
        EndCase{"count_above_request", [](auto& p, auto&) { p.ScriptRead(1u << 30, 0, S_OK, 1); },
                KESTA_E_SCANNER_COMMUNICATION_FAILED, true},
        EndCase{"disconnect_mid_page",
                [](auto&, auto& s) { s.AddFault({qxsim::FaultKind::DisconnectInScan, -1, 1, 0, 500000, 0}); },
                KESTA_E_SCANNER_COMMUNICATION_FAILED, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, ZeroBytesPerLineIsRefused) {
  StartUsb();
  ASSERT_EQ(S_OK, Init());
  DWORD bpl = 0;
  ASSERT_EQ(S_OK, Prepare(Props(), 0, 8, 300, 300, 300, &bpl));
  Bytes buffer(4096);
  DWORD count = 1;
  EXPECT_EQ(KESTA_E_PROGRAMMER, session->scan(2, buffer.data(), 4096, &count, 0));
  count = 1;
  EXPECT_EQ(KESTA_E_PROGRAMMER, session->scan(2, buffer.data(), 4096, &count, 0xFFFFFFFF));
  EXPECT_EQ(S_OK, session->scanTerm(false));
}

TEST_F(ScanTest, FeederJobOfThreeSheetsHoldsOneJobLock) {
  StartUsb(Feeder(false, 3));
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  std::vector<HRESULT> terms;
  for (int sheet = 0; sheet < 3; ++sheet) {
    HRESULT hr = E_FAIL, term = E_FAIL;
    BUFFER_INFO info{};
    Bytes page = ScanPage(Props(false, true), 0, 8, 150, 1200, 1600, 65536, &hr, &info, false, &term);
    ASSERT_EQ(S_OK, hr) << "sheet " << sheet;
    EXPECT_EQ(size_t(info.dwBytesPerLine) * info.dwPixelHeight, page.size());
    EXPECT_TRUE(page == sim->LastPageData());
    terms.push_back(term);
  }
  EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK, S_FALSE}), terms);  // the empty feeder ends the job
  EXPECT_EQ(1, peer->Calls("ADFStartJob"));
  EXPECT_EQ(1, peer->Calls("ADFEndJob"));
  EXPECT_EQ(3, peer->Calls("ADF2PaperFeed"));
  // With the job over, the feeder is empty.
  HRESULT hr = E_FAIL;
  ScanPage(Props(false, true), 0, 8, 150, 1200, 1600, 65536, &hr);
  EXPECT_EQ(KESTA_E_ADF_EMPTY, hr);
}

TEST_F(ScanTest, DuplexPreviewLeavesTheSheetFedAndForceEndsTheJob) {
  StartUsb(Feeder(true, 3));
  sim->SetPage(front, Page(2550, 3508, 99));
  ASSERT_EQ(S_OK, Init());
  HRESULT hr = E_FAIL, term = E_FAIL;
  ScanPage(Props(true, true, true), 0, 8, 75, 600, 800, 65536, &hr, nullptr, false, &term);
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ(S_OK, term);
  EXPECT_EQ(1, peer->Calls("ADF2PaperFeed"));
  bool duplex = false;
  // The scan after the preview takes the sheet already fed.
  Bytes page = ScanPage(Props(false, true, true), 0, 8, 150, 1200, 1600, 65536, &hr, nullptr, true, &term);
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ(1, peer->Calls("ADF2PaperFeed"));
  EXPECT_EQ(S_FALSE, term);  // forced: the job ends with paper left
  EXPECT_EQ(1, peer->Calls("ADFStartJob"));
  EXPECT_EQ(1, peer->Calls("ADFEndJob"));
  EXPECT_EQ(S_OK, session->getDuplexEnabled(&duplex));
}

TEST_F(ScanTest, FedPageLengthLimitsTheFeederHeight) {
  StartUsb(Feeder(false, 2));
  peer->paperLength = 110;  // tenths of an inch
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  HRESULT hr = E_FAIL;
  ScanPage(Props(true, true), 0, 8, 75, 600, 800, 65536, &hr);  // a preview keeps the sheet and its length
  ASSERT_EQ(S_OK, hr);
  DWORD height = 0;
  EXPECT_EQ(S_OK, session->getMaxHeight(false, 0, true, &height));
  EXPECT_EQ(3300u, height);
  ScanPage(Props(false, true), 0, 8, 75, 600, 800, 65536, &hr, nullptr, true);
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ(S_OK, session->getMaxHeight(false, 0, true, &height));
  EXPECT_NE(3300u, height);  // consumed by the scan
}

TEST_F(ScanTest, SimplexFeederScanOnSinglePageFlowDevice) {
  StartUsb(Feeder(false, 2));
  peer->editAdf2Caps = [](ADF2_CAPABILITIES& c) { c.dwADFOptionsSupported |= 2; };
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  HRESULT hr = E_FAIL;
  Bytes page = ScanPage(Props(false, true), 0, 8, 100, 800, 1000, 65536, &hr, nullptr, true);
  EXPECT_EQ(S_OK, hr);
  EXPECT_FALSE(page.empty());
  EXPECT_EQ(1, peer->Calls("SetADFOptions"));
}

TEST_F(ScanTest, EmptyScrollFeederNeedsPaper) {
  StartUsb(Feeder(false, 0));
  peer->editScannerCaps = [](SCANNER_CAPABILITIES& c) { c.wPaperPath = 1; };
  peer->editAdf2Caps = [](ADF2_CAPABILITIES& c) { c.wADFType = 1; };
  ASSERT_EQ(S_OK, Init());
  EXPECT_EQ(E_INVALIDARG, session->firstScanInit(Props()));
  HRESULT hr = E_FAIL;
  ScanPage(Props(false, true), 0, 8, 100, 800, 1000, 65536, &hr);
  EXPECT_EQ(KESTA_E_NEEDS_PAPER, hr);
  bool allowed = true;
  session->isPreviewAllowed(&allowed, true);
  EXPECT_FALSE(allowed);
}

// firstScanInit's refusals, each row holding exactly one (the others pass on its device), and the
// scans those devices do take.
struct FirstInitCase {
  const char* name;
  bool feeder, duplexDevice, adapter, duplexInHardware;
  bool useXPA, useADF, duplex;
  HRESULT expected;
};
void PrintTo(const FirstInitCase& c, std::ostream* os) { *os << c.name; }

class FirstScanInitTest : public ScanTest, public ::testing::WithParamInterface<FirstInitCase> {};

TEST_P(FirstScanInitTest, RefusesWhatTheDeviceCannotScan) {
  const FirstInitCase& c = GetParam();
  if (c.feeder) StartUsb(Feeder(c.duplexDevice));
  else StartUsb();
  if (c.adapter) {
    XPA_CAPABILITIES xpa{};
    xpa.byHasXPA = 1;
    peer->xpaCaps = xpa;
  }
  if (c.duplexInHardware)
    peer->editAdf3Caps = [](ADF3_CAPABILITIES& a) {
      a.byHasHWDuplexToggle = 1;
      a.wHWDuplexToggleType = 0;
    };
  ASSERT_EQ(S_OK, Init());
  ScanProps p = Props(false, c.useADF, c.duplex);
  p.useXPA = c.useXPA;
  EXPECT_EQ(c.expected, session->firstScanInit(p));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, FirstScanInitTest,
    ::testing::Values(
        FirstInitCase{"adapter_scan_without_adapter", false, false, false, false, true, false, false, E_INVALIDARG},
        FirstInitCase{"adapter_scan", false, false, true, false, true, false, false, S_OK},
        FirstInitCase{"adapter_and_feeder", true, false, true, false, true, true, false, E_INVALIDARG},
        FirstInitCase{"duplex_without_feeder", true, true, false, false, false, false, true, E_INVALIDARG},
        FirstInitCase{"duplex_from_the_feeder", true, true, false, false, false, true, true, S_OK},
        FirstInitCase{"duplex_switched_in_hardware", true, true, false, true, false, true, true, E_INVALIDARG}),
    [](const auto& info) { return std::string(info.param.name); });

struct NetworkCase {
  const char* name;
  URS_STATE urs;
  DWORD state;
};
void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.name; }

class NetworkStateTest : public ScanTest, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(NetworkStateTest, States) {
  const NetworkCase& c = GetParam();
  StartNetwork();
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  peer->userReadyState = c.urs;
  DWORD state = 0;
  EXPECT_EQ(S_OK, session->getNetworkState(&state));
  EXPECT_EQ(c.state, state);
  EXPECT_EQ(c.state == NETWORK_SCAN_RELEASED ? 1 : 0, peer->Calls("JobReleaseHW"));
  // A failed state keeps the reservation until the front end gives it back.
  if (c.state == NETWORK_SCAN_FAILED) {
    EXPECT_EQ(S_OK, session->putNetworkState(NETWORK_SCAN_RELEASED));
    EXPECT_EQ(1, peer->Calls("JobReleaseHW"));
  }
  // A scan needs a ready or waiting device; the reservation outlives the scan on the network.
  HRESULT hr = E_FAIL;
  Bytes page = ScanPage(Props(), 0, 8, 75, 300, 300, 65536, &hr);
  if (c.state == NETWORK_SCAN_READY || c.state == NETWORK_SCAN_WAITING) {
    EXPECT_EQ(S_OK, hr);
    EXPECT_TRUE(page == sim->LastPageData());
    EXPECT_EQ(S_OK, session->putNetworkState(NETWORK_SCAN_RELEASED));
    EXPECT_EQ(1, peer->Calls("SetUserReadyToScanState"));
    EXPECT_EQ(1, peer->Calls("JobReleaseHW"));
  } else {
    EXPECT_EQ(KESTA_E_SCANNER_COMMUNICATION_FAILED, hr);
  }
}

INSTANTIATE_TEST_SUITE_P(States, NetworkStateTest,
                         ::testing::Values(NetworkCase{"ready", T_URS_START, NETWORK_SCAN_READY},
                                           NetworkCase{"waiting", T_URS_WAIT, NETWORK_SCAN_WAITING},
                                           NetworkCase{"released", T_URS_DEFAULT, NETWORK_SCAN_RELEASED},
                                           NetworkCase{"failed", T_URS_CANCEL, NETWORK_SCAN_FAILED}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader stops between counting the page's last buffer and publishing the end while the
// consumer empties the buffer before it: the consumer must not end the page there, and a request
// that reaches into the last buffer gets it.
HANDLE g_readerAtEnd = nullptr;
HANDLE g_consumerDone = nullptr;
void PauseReaderAtEnd() {
  SetEvent(g_readerAtEnd);
  WaitForSingleObject(g_consumerDone, 500);  // a consumer that waits for the buffer lets it go on
}

TEST_F(ScanTest, ConsumerThatEmptiesABufferWhileTheReaderEndsThePageGetsTheLastBuffer) {
  StartUsb();
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  DWORD bpl = 0, lines = 0;
  // 300 bytes a line: a ring buffer of 218 lines and a page of 300, so the page ends in its
  // second buffer.
  ASSERT_EQ(S_OK, Prepare(Props(), 0, 8, 300, 100, 300, &bpl, &lines));
  ASSERT_EQ(300u, bpl);
  ASSERT_EQ(300u, lines);
  g_readerAtEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_consumerDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CScanThread::SetEndOfPageHook(&PauseReaderAtEnd);
  Bytes page(size_t(bpl) * lines);
  DWORD count = 1;
  EXPECT_EQ(S_OK, session->scan(2, page.data(), 4096, &count, bpl));
  EXPECT_EQ(4096u, count);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_readerAtEnd, 10000));
  DWORD rest = DWORD(page.size()) - 4096, more = 1;
  EXPECT_EQ(S_OK, session->scan(0, page.data() + 4096, rest, &more, bpl));
  SetEvent(g_consumerDone);
  CScanThread::SetEndOfPageHook(nullptr);
  EXPECT_EQ(rest, more) << "the page ended without its last buffer";
  EXPECT_EQ(S_OK, session->scanTerm(false));
  EXPECT_TRUE(page == sim->LastPageData());
  CloseHandle(g_readerAtEnd);
  CloseHandle(g_consumerDone);
}

// The consumer wakes for the page's first buffer and, between its first look at the reader and
// its look at the done event, the reader fails its next read with the device's cancel code: the
// code must reach the caller, not an unnamed failure.
HANDLE g_consumerLooked = nullptr;
void PauseConsumerAfterFirstLook() {
  static std::atomic<bool> once{false};
  if (once.exchange(true)) return;
  SetEvent(g_consumerLooked);
  Sleep(300);  // the reader's failing read and its end happen here
}

TEST_F(ScanTest, ReaderFailingWhileTheConsumerWakesKeepsTheDevicesCode) {
  StartUsb();
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  g_consumerLooked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> reads{0};
  peer->onCall = [&](const std::string& method) {
    if (method == "ReadScanEx" && ++reads == 2) WaitForSingleObject(g_consumerLooked, 5000);
  };
  beforeScan = [&] { peer->Fail("ReadScanEx", 16, E_FAIL, 1); };
  CScanThread::SetWakeHook(&PauseConsumerAfterFirstLook);
  HRESULT hr = E_FAIL;
  BUFFER_INFO info{};
  Bytes page = ScanPage(Props(), 0, 8, 300, 2400, 1500, 70000, &hr, &info);
  CScanThread::SetWakeHook(nullptr);
  peer->onCall = nullptr;
  CloseHandle(g_consumerLooked);
  EXPECT_EQ(KESTA_E_CANCEL_PRESSED, hr);
  EXPECT_EQ(1, peer->Calls("StopScan"));
}

TEST_F(ScanTest, WaitDispatchesMessagesAndAQuitEndsIt) {
  StartUsb();
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  peer->readDelayMs = 300;  // the first buffer comes late: the consumer waits
  DWORD bpl = 0;
  ASSERT_EQ(S_OK, Prepare(Props(), 0, 8, 100, 800, 800, &bpl));
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 5, 0, 0);
  PostQuitMessage(7);
  Bytes buffer(65536);
  DWORD count = 1;
  EXPECT_EQ(KESTA_E_UNKNOWN, session->scan(2, buffer.data(), 65536, &count, bpl));
  // The message before the quit was taken and dispatched; the quit is in the queue again.
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(UINT(WM_QUIT), msg.message);
  EXPECT_EQ(WPARAM(7), msg.wParam);
  EXPECT_EQ(S_OK, session->scanTerm(false));
}

TEST_F(ScanTest, LampWarmUpFollowsTheTestClock) {
  StartUsb();
  peer->lampStatus = 0;  // the lamp reports off: every scan switches it on and warms it up
  peer->editScannerCaps = [](SCANNER_CAPABILITIES& c) { c.wLampWarmupTime = 3; };
  sim->SetPage(front);
  ASSERT_EQ(S_OK, Init());
  platform::testing::UseTestClock();
  DWORD bpl = 0;
  ASSERT_EQ(S_OK, Prepare(Props(), 0, 8, 75, 300, 300, &bpl, nullptr, false));
  DWORD before = GetTickCount();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(S_OK, session->finalScanInit());
  DWORD waited = GetTickCount() - before;
  platform::testing::UseRealClock();
  EXPECT_GE(waited, 3000u);
  EXPECT_LE(waited, 4000u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(S_OK, session->scanTerm(false));
}

}  // namespace
}  // namespace controltest
