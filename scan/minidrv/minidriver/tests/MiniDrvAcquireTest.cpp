// Acquisition through the host from the simulated scanner: file and callback transfers, the
// feeder's page loop, rescaling, early ends, cancels, the repair of the transfer file, and the
// file's pixels beside the engine alone and beside the page.
#include <cstdio>
#include <cstring>

#include "DebugDumps.h"
#include "ScanErrors.h"
#include "EngineHarness.h"
#include "ImageMagickPeer.h"
#include "MiniDrvTestSupport.h"
#include "ScanPictures.h"
#include "TestBitmaps.h"
#include "WiaItemPropertyIds.h"
#include "WiaPropertyIds.h"
#include "platform/Files.h"
#include "platform/testing/Snapshot.h"

namespace minidrvtest {
namespace {

using Writes = std::vector<std::pair<PROPID, LONG>>;
using platform::testing::AcquireOptions;
using platform::testing::AcquireResult;

uint32_t U32(const std::vector<BYTE>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A BMP file's parts.
struct BmpFile {
  int32_t width = 0, height = 0, bits = 0;
  uint32_t offBits = 0, fileSize = 0, imageSize = 0;
  size_t stride = 0;
  std::vector<BYTE> pixels;  // as stored
  static BmpFile Parse(const std::vector<BYTE>& f) {
    BmpFile b;
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return b;
    b.fileSize = U32(f, 2);
    b.offBits = U32(f, 10);
    b.width = int32_t(U32(f, 18));
    b.height = int32_t(U32(f, 22));
    b.bits = int(f[28]) | int(f[29]) << 8;
    b.imageSize = U32(f, 34);
    b.stride = size_t((int64_t(b.bits) * b.width + 31) / 32 * 4);
    if (b.offBits <= f.size()) b.pixels.assign(f.begin() + b.offBits, f.end());
    return b;
  }
  // Rows top first.
  std::vector<BYTE> TopDown() const {
    std::vector<BYTE> out;
    const int32_t rows = height < 0 ? -height : height;
    for (int32_t y = 0; y < rows; ++y) {
      const int32_t stored = height > 0 ? rows - 1 - y : y;
      out.insert(out.end(), pixels.begin() + long(stored * stride), pixels.begin() + long((stored + 1) * stride));
    }
    return out;
  }
};

class Acquire : public MiniDrvTest {
 protected:
  void SetUp() override {
    MiniDrvTest::SetUp();
    CreateDirectoryA("C:\\Scans", nullptr);
  }
  // The simulated scanner with `id` and the device whose key names the scanner peer's class; the
  // minidriver makes its scanner object through COM. `editCaps` changes the capabilities the
  // peers report (by default the simulated bed's least height, its full height, is put right).
  void Start(qxsim::Identity id = {}, std::function<void(SCANNER_CAPABILITIES&)> editCaps = nullptr) {
    StartSim(id);
    sim->SetPage(qxsim::FramedPage(2550, 3508, 7));
    if (!editCaps) editCaps = [](SCANNER_CAPABILITIES& caps) { caps.dwMinimumHeight = 0; };
    ASSERT_NO_FATAL_FAILURE(UsePeerClass([this, editCaps](qxsim::ScannerPeer& made) {
      made.editScannerCaps = editCaps;
      if (!deviceProfile.empty()) made.spfText = deviceProfile;
    }));
    ASSERT_EQ(Open(u"0000", PeerDevice()), S_OK);
    ASSERT_EQ(device->InitializeWia(), S_OK);
    // The scan session's scanner object, made last.
    ASSERT_FALSE(peerClass->made.empty());
    peer = peerClass->made.back();
    top = device->Item(u"\\Top");
    ASSERT_NE(top, nullptr);
  }
  // A window of the page at the item's resolutions.
  void Window(LONG dataType, LONG res, LONG x, LONG y, LONG width, LONG height) {
    ASSERT_EQ(device->Write(top, {{WIA_IPA_DATATYPE, dataType}}), S_OK);
    ASSERT_EQ(device->Write(top, {{WIA_IPS_XRES, res}, {WIA_IPS_YRES, res}}), S_OK);
    ASSERT_EQ(device->Write(top, {{WIA_IPS_XPOS, x}, {WIA_IPS_YPOS, y}, {WIA_IPS_XEXTENT, width},
                                  {WIA_IPS_YEXTENT, height}}),
              S_OK);
  }
  HRESULT ToFile(AcquireResult* result, const char16_t* path = u"C:\\Scans\\page.bmp") {
    AcquireOptions options;
    options.tymed = TYMED_FILE;
    options.file = path;
    return device->Acquire(top, options, result);
  }
  HRESULT ByCallback(AcquireResult* result, LONG bufferSize = 65536, int cancelAtData = -1) {
    AcquireOptions options;
    options.tymed = TYMED_CALLBACK;
    options.bufferSize = bufferSize;
    options.cancelAtData = cancelAtData;
    return device->Acquire(top, options, result);
  }
  BYTE* top = nullptr;
  qxsim::ScannerPeer* peer = nullptr;  // the scanner object of the minidriver's scan session
  std::string deviceProfile;           // the scanner profile the device answers ("" none)
};

// A page whose upper half is red and lower half blue, with a black left edge.
qxsim::Image RedOverBlue(int width, int height) {
  qxsim::Image page;
  page.width = width;
  page.height = height;
  page.pixels.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = page.pixels.data() + (size_t(y) * width + x) * 3;
      if (x < 40) continue;
      if (y < height / 2) p[0] = 230, p[1] = 20, p[2] = 20;
      else p[0] = 20, p[1] = 20, p[2] = 230;
    }
  return page;
}

struct KindCase {
  const char* name;
  LONG dataType;
  int32_t bits;
  uint32_t offBits;
  LONG lines;
};

class AcquireKinds : public Acquire, public ::testing::WithParamInterface<KindCase> {};

// The file is a bottom-up bitmap of the window with its palette, cut to nothing and padded with
// nothing; the callback delivers the same rows top-down behind a top-down header.
TEST_P(AcquireKinds, FileAndCallbackCarryTheSameRows) {
  const KindCase& c = GetParam();
  Start();
  sim->SetPage(RedOverBlue(600, int(c.lines)));
  Window(c.dataType, 300, 0, 0, 240, c.lines);
  AcquireResult file;
  ASSERT_EQ(ToFile(&file), S_OK);
  const BmpFile bmp = BmpFile::Parse(file.file);
  EXPECT_EQ(bmp.width, 240);
  EXPECT_EQ(bmp.height, c.lines);
  EXPECT_EQ(bmp.bits, c.bits);
  EXPECT_EQ(bmp.offBits, c.offBits);
  EXPECT_EQ(bmp.fileSize, file.file.size());
  EXPECT_EQ(bmp.imageSize, bmp.stride * size_t(c.lines));
  ASSERT_EQ(bmp.pixels.size(), bmp.stride * size_t(c.lines));
  if (c.bits == 24) {
    // Stored bottom row first, blue-green-red: the page's top is red, its bottom blue.
    const BYTE* topRow = bmp.pixels.data() + (c.lines - 1) * bmp.stride + 3 * 100;
    const BYTE* bottomRow = bmp.pixels.data() + 3 * 100;
    EXPECT_GT(topRow[2], topRow[0] + 100);
    EXPECT_GT(bottomRow[0], bottomRow[2] + 100);
  }

  AcquireResult callback;
  ASSERT_EQ(ByCallback(&callback), S_OK);
  ASSERT_EQ(callback.pages.size(), 1u);
  const std::vector<BYTE>& page = callback.pages[0];
  const size_t header = c.offBits - 14;
  ASSERT_EQ(page.size(), header + bmp.pixels.size());
  EXPECT_EQ(int32_t(U32(page, 8)), -c.lines);
  EXPECT_EQ(std::vector<BYTE>(page.begin() + 40, page.begin() + long(header)),
            std::vector<BYTE>(file.file.begin() + 54, file.file.begin() + c.offBits));
  EXPECT_TRUE(std::vector<BYTE>(page.begin() + long(header), page.end()) == bmp.TopDown());
}

INSTANTIATE_TEST_SUITE_P(MiniDrv, AcquireKinds,
                         ::testing::Values(KindCase{"Colour", 3, 24, 54, 120},
                                           // The last chunk of the default buffer is one line.
                                           KindCase{"ColourLastBandOneLine", 3, 24, 54, 365},
                                           KindCase{"Grey", 2, 8, 1078, 90},
                                           KindCase{"LineArt", 0, 1, 62, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Acquire, BandsLargerThanTheServiceBufferArriveInWholeLines) {
  Start();
  Window(3, 300, 0, 0, 240, 60);
  AcquireResult result;
  ASSERT_EQ(ByCallback(&result, 720 * 3 + 100), S_OK);
  int data = 0;
  for (const auto& m : result.messages)
    if (m.reason == IT_MSG_DATA && m.offset > 0) {
      ++data;
      EXPECT_EQ((m.offset - 40) % 720, 0);
      EXPECT_LE(m.length, 720 * 3);
      EXPECT_EQ(m.length % 720, 0);
    }
  EXPECT_GE(data, 20);
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].size(), 40u + 60u * 720u);
}

// A transfer buffer without room for one line is refused before the device scans; the scanner's
// lock is given back.
TEST_F(Acquire, ABufferWithoutAWholeLineIsRefused) {
  Start();
  Window(3, 300, 0, 0, 240, 60);
  AcquireResult result;
  EXPECT_EQ(ByCallback(&result, 700), E_INVALIDARG);
  EXPECT_TRUE(result.pages.empty());
  EXPECT_EQ(peer->Calls("StartScan"), 0);
  EXPECT_TRUE(peer->LocksBalanced());
}

TEST_F(Acquire, AnApplicationCancelEndsWithSFalse) {
  Start();
  Window(3, 300, 0, 0, 240, 200);
  AcquireResult result;
  EXPECT_EQ(ByCallback(&result, 720 * 4, 2), S_FALSE);
  int data = 0;
  for (const auto& m : result.messages) data += m.reason == IT_MSG_DATA;
  EXPECT_LT(data, 40);
  EXPECT_TRUE(peer->LocksBalanced());
}

// The device ends the page early: the file's header counts the lines that came and the file ends
// after them.
TEST_F(Acquire, AnEarlyEndCutsTheFile) {
  Start();
  Window(3, 300, 0, 0, 240, 400);
  peer->ScriptRead(720 * 50, 15, S_OK, 0);
  AcquireResult result;
  ASSERT_EQ(ToFile(&result), S_OK);
  const BmpFile bmp = BmpFile::Parse(result.file);
  EXPECT_EQ(bmp.height, 50);
  EXPECT_EQ(bmp.imageSize, 50u * 720u);
  EXPECT_EQ(result.file.size(), 54u + 50u * 720u);
  EXPECT_EQ(bmp.fileSize, result.file.size());
}

// A page that fails or is cancelled at the device gives everything back (the device's scan is
// stopped, every lock it took is released), and the next page comes through whole.
struct StopCase {
  const char* name;
  const char* method;  // the call that fails once
  unsigned long code;  // its toolkit code
  int after;           // calls of it that pass first
  HRESULT expected;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class AcquireStops : public Acquire, public ::testing::WithParamInterface<StopCase> {};

TEST_P(AcquireStops, GiveTheDeviceBackAndTheNextPageComesThrough) {
  const StopCase& c = GetParam();
  Start();
  Window(3, 300, 0, 0, 240, 400);
  peer->Fail(c.method, c.code, E_FAIL, c.after, 1);
  AcquireResult failed;
  EXPECT_EQ(ToFile(&failed), c.expected);
  EXPECT_EQ(peer->Calls("StopScan"), 1);
  EXPECT_TRUE(peer->LocksBalanced());
  AcquireResult result;
  ASSERT_EQ(ToFile(&result), S_OK);
  EXPECT_EQ(BmpFile::Parse(result.file).height, 400);
  EXPECT_EQ(peer->Calls("StopScan"), 2);
  EXPECT_TRUE(peer->LocksBalanced());
}

INSTANTIATE_TEST_SUITE_P(
    MiniDrv, AcquireStops,
    ::testing::Values(StopCase{"ParameterDownloadFails", "SetScannerParameters", 12, 0, KESTA_E_SCANNER_COMMUNICATION_FAILED},
                      StopCase{"DeviceCancel", "ReadScanEx", 16, 1, S_FALSE},
                      StopCase{"ReadFails", "ReadScanEx", 12, 1, KESTA_E_SCANNER_COMMUNICATION_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

struct RescaleCase {
  const char* name;
  int minResolution;
  LONG requested;
  LONG deviceLines;
  LONG deviceWidth = 0;  // pixels a line at the device's resolution (0: two thirds of an inch)
};

void PrintTo(const RescaleCase& c, std::ostream* os) { *os << c.name; }

class AcquireRescaled : public Acquire, public ::testing::WithParamInterface<RescaleCase> {};

// The device scans at its least resolution and the lines are rescaled to the one asked for, the
// carried fraction keeping the count within a line of the exact one.
TEST_P(AcquireRescaled, LineCountsFollowTheRatio) {
  const RescaleCase& c = GetParam();
  qxsim::Identity id;
  id.minResolution = c.minResolution;
  Start(id);
  const LONG deviceWidth = c.deviceWidth > 0 ? c.deviceWidth : 2 * c.minResolution / 3;
  Window(3, c.minResolution, 0, 0, deviceWidth, c.deviceLines);
  const LONG width = deviceWidth * c.requested / c.minResolution;
  const LONG lines = LONG(int64_t(c.deviceLines) * c.requested / c.minResolution);
  for (auto [prop, value] : Writes{{WIA_IPS_XRES, c.requested}, {WIA_IPS_YRES, c.requested},
                                   {WIA_IPS_XEXTENT, width}, {WIA_IPS_YEXTENT, lines},
                                   {WIA_IPA_PIXELS_PER_LINE, width}, {WIA_IPA_NUMBER_OF_LINES, lines}})
    ASSERT_EQ(wiasWritePropLong(top, prop, value), S_OK);
  AcquireResult result;
  ASSERT_EQ(ToFile(&result), S_OK);
  const BmpFile bmp = BmpFile::Parse(result.file);
  EXPECT_EQ(bmp.width, width);
  EXPECT_LE(std::abs(bmp.height - lines), 1) << bmp.height;
  EXPECT_EQ(result.file.size(), 54u + bmp.stride * size_t(bmp.height));
}

INSTANTIATE_TEST_SUITE_P(MiniDrv, AcquireRescaled,
                         ::testing::Values(RescaleCase{"From600To300", 600, 300, 480},
                                           RescaleCase{"From200To150", 200, 150, 400},
                                           // Lines of 4032 bytes come 65 to a 256 KiB chunk, which
                                           // gives 48.75 lines: the quarters carry to later chunks.
                                           RescaleCase{"From200To150CarriesTheFraction", 200, 150, 400, 1344}),
                         [](const auto& info) { return std::string(info.param.name); });

// The feeder's page loop: a callback transfer takes the pages asked for (all with 0), a file
// transfer one page whatever the count says.
struct FeederCase {
  const char* name;
  int sheets;
  LONG pages;
  LONG tymed;
  HRESULT expected;
  size_t scanned;
};

class AcquireFeeder : public Acquire, public ::testing::WithParamInterface<FeederCase> {};

TEST_P(AcquireFeeder, PagesFollowTheSheets) {
  const FeederCase& c = GetParam();
  qxsim::Identity id;
  id.hasFeeder = true;
  id.feederPages = c.sheets;
  Start(id);
  ASSERT_EQ(device->Write(device->Root(), {{WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER}}), S_OK);
  ASSERT_EQ(device->Write(device->Root(), {{WIA_DPS_PAGES, c.pages}}), S_OK);
  // The whole sheet, small.
  ASSERT_EQ(device->Write(top, {{WIA_IPA_DATATYPE, 2}}), S_OK);
  ASSERT_EQ(device->Write(top, {{WIA_IPS_XRES, 75}, {WIA_IPS_YRES, 75}}), S_OK);
  LONG lines = 0;
  ASSERT_EQ(wiasReadPropLong(top, WIA_IPS_YEXTENT, &lines, nullptr, TRUE), S_OK);
  AcquireResult result;
  AcquireOptions options;
  options.tymed = c.tymed;
  options.file = u"C:\\Scans\\feeder.bmp";
  EXPECT_EQ(device->Acquire(top, options, &result), c.expected);
  std::vector<LONG> counts;
  if (c.tymed == TYMED_CALLBACK) {
    EXPECT_EQ(result.pages.size(), c.scanned);
    for (size_t i = 1; i <= c.scanned; ++i) counts.push_back(LONG(i));
  } else {
    EXPECT_EQ(BmpFile::Parse(result.file).height, lines);
  }
  EXPECT_EQ(result.endOfPage, counts);
  EXPECT_EQ(peer->Calls("StartScan"), int(c.scanned));
}

INSTANTIATE_TEST_SUITE_P(
    MiniDrv, AcquireFeeder,
    ::testing::Values(FeederCase{"AllPagesOfThreeSheets", 3, 0, TYMED_CALLBACK, S_OK, 3},
                      FeederCase{"FivePagesOfTwoSheets", 2, 5, TYMED_CALLBACK, WIA_STATUS_END_OF_MEDIA, 2},
                      FeederCase{"OnePageToAFile", 3, 0, TYMED_FILE, S_OK, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Acquire, AnEmptyScrollDeviceIsAskedEightTimes) {
  qxsim::Identity id;
  id.hasFeeder = true;
  id.feederPages = 0;
  Start(id, [](SCANNER_CAPABILITIES& caps) {
    caps.dwMinimumHeight = 0;
    caps.wPaperPath = 1;
  });
  const int before = peer->Calls("ADFIsReady");
  AcquireResult result;
  EXPECT_EQ(ByCallback(&result), WIA_ERROR_PAPER_EMPTY);
  EXPECT_EQ(peer->Calls("ADFIsReady") - before, 8);
}

}  // namespace
}  // namespace minidrvtest

namespace minidrvtest {
namespace {

// A 24-bit BMP file of `rows` rows, each row's bytes its row number, `stored` rows actually present.
HANDLE RowFile(const char* path, int32_t rows, int32_t stored) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  std::vector<BYTE> bytes(54 + size_t(stored) * 12, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  const uint32_t size = 54 + uint32_t(rows) * 12, off = 54, info = 40, width = 4, image = uint32_t(rows) * 12;
  std::memcpy(&bytes[2], &size, 4);
  std::memcpy(&bytes[10], &off, 4);
  std::memcpy(&bytes[14], &info, 4);
  std::memcpy(&bytes[18], &width, 4);
  std::memcpy(&bytes[22], &rows, 4);
  bytes[26] = 1;
  bytes[28] = 24;
  std::memcpy(&bytes[34], &image, 4);
  for (int32_t r = 0; r < stored; ++r) std::memset(&bytes[54 + size_t(r) * 12], r + 1, 12);
  DWORD put = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &put, nullptr);
  return file;
}

std::vector<BYTE> RowsOf(HANDLE file, int32_t rows) {
  std::vector<BYTE> out;
  SetFilePointer(file, 54, nullptr, FILE_BEGIN);
  for (int32_t r = 0; r < rows; ++r) {
    BYTE row[12] = {};
    DWORD got = 0;
    ReadFile(file, row, 12, &got, nullptr);
    out.push_back(row[0]);
    EXPECT_EQ(std::count(row, row + 12, row[0]), 12);
  }
  return out;
}

struct FlipCase {
  const char* name;
  int32_t rows, stored;
  LONG buffer;
  HRESULT expected;
};

class FlipBitmap : public ::testing::TestWithParam<FlipCase> {
 protected:
  platform::testing::TempMachine machine;
};

// Rows change places in pairs whatever the work buffer holds; a file shorter than its header says
// is reported, not passed as flipped.
TEST_P(FlipBitmap, ReversesTheRowsOrSaysWhy) {
  const FlipCase& c = GetParam();
  HANDLE file = RowFile("C:\\flip.bmp", c.rows, c.stored);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::vector<BYTE> work(size_t(c.buffer));
  EXPECT_EQ(CQXwiaMiniDrv::FlipBitmap(file, work.data(), c.buffer), c.expected);
  if (c.expected == S_OK) {
    std::vector<BYTE> expected;
    for (int32_t r = c.rows; r >= 1; --r) expected.push_back(BYTE(r));
    EXPECT_EQ(RowsOf(file, c.rows), expected);
  }
  CloseHandle(file);
}

INSTANTIATE_TEST_SUITE_P(MiniDrv, FlipBitmap,
                         ::testing::Values(FlipCase{"OddHeightKeepsTheMiddleRow", 7, 7, 1024, S_OK},
                                           FlipCase{"EvenHeightInSeveralSteps", 10, 10, 48, S_OK},
                                           FlipCase{"BufferBelowALinePair", 5, 5, 16, S_OK},
                                           FlipCase{"FileShorterThanItsHeader", 8, 3, 1024, E_FAIL}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rescaled lines from a one-line, two-pixel source: neighbours past the source's edge are the
// edge itself (the buffers are exactly their size, so a read beyond them shows).
TEST(MiniDrvRescale, OneLineSourcesStayWithinTheirBuffer) {
  const std::vector<BYTE> source = {0, 100};
  std::vector<BYTE> destination(8, 0xEE);
  EXPECT_EQ(CQXwiaMiniDrv::BilinearInterp(source.data(), destination.data(), 2, 4, 2, 1, 4, 2, 8), S_OK);
  EXPECT_EQ(destination, (std::vector<BYTE>{0, 50, 100, 100, 0, 0, 100, 100}));
  const std::vector<BYTE> colour = {10, 20, 30};
  std::vector<BYTE> wide(12, 0xEE);
  EXPECT_EQ(CQXwiaMiniDrv::BilinearInterp(colour.data(), wide.data(), 3, 6, 1, 1, 2, 2, 24), S_OK);
  EXPECT_EQ(wide, (std::vector<BYTE>{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));
  std::vector<BYTE> untouched(8, 0xEE);
  EXPECT_EQ(CQXwiaMiniDrv::BilinearInterp(source.data(), untouched.data(), 2, 4, 8, 1, 16, 2, 1), E_NOTIMPL);
  EXPECT_EQ(untouched, std::vector<BYTE>(8, 0xEE));
}

}  // namespace
}  // namespace minidrvtest

namespace minidrvtest {
namespace {

// ImageMagick reads the transfer file as the same picture the rows hold (bottom-up rows, blue
// first); the page is also written as a PNG to look at.
TEST_F(Acquire, ImageMagickReadsTheFileAsItsRows) {
  Start();
  Window(3, 300, 0, 0, 320, 240);
  AcquireResult result;
  ASSERT_EQ(ToFile(&result), S_OK);
  const BmpFile bmp = BmpFile::Parse(result.file);
  const std::vector<BYTE> rows = bmp.TopDown();
  std::vector<BYTE> rgb;
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      const BYTE* p = rows.data() + size_t(y) * bmp.stride + size_t(x) * 3;
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  const std::string folder = platform::testing::PictureFolder();
  const std::string path = folder + "/wia-acquired-page.bmp";
  magickpeer::WriteFile(path, result.file);
  EXPECT_EQ(magickpeer::Run("identify -format '%w %h' '" + path + "'"),
            (std::vector<uint8_t>{'3', '2', '0', ' ', '2', '4', '0'}));
  EXPECT_TRUE(magickpeer::Run("convert '" + path + "' -depth 8 rgb:-") == rgb);
  EXPECT_TRUE(qxsim::WriteRgbPng(folder + "/wia-acquired-page.png", rgb, 320, 240));
}

// With the dump switch on, the raw scan (its header and the lines as they went into the stream)
// and the processed image are written to the temporary folder.
TEST_F(Acquire, DumpsTheRawAndTheProcessedScanWhenSwitchedOn) {
  Start();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDebugDumpKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD on = 1;
  RegSetValueExA(key, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  Window(2, 300, 0, 0, 120, 30);
  AcquireResult result;
  ASSERT_EQ(ToFile(&result), S_OK);
  for (int type : {kDumpRaw, kDumpCooked}) {
    std::string name;
    for (char16_t ch : GetDumpFilePath(type)) name.push_back(char(ch));
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    std::vector<BYTE> bytes(2 * 1078 + 120 * 30);
    DWORD got = 0;
    ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    const BmpFile dump = BmpFile::Parse(bytes);
    EXPECT_EQ(dump.width, 120) << name;
    EXPECT_EQ(std::abs(dump.height), 30) << name;
    EXPECT_EQ(bytes.size(), 1078u + 120u * 30u) << name;
  }
}

}  // namespace
}  // namespace minidrvtest

// The transfer file beside the image engine alone: the same page run through the engine's
// front-end harness with the item's property values gives the same pixels.
namespace minidrvtest {
namespace {

// A page that shows what processing does: gradients across and down, a dark frame and a bright
// block, in colour or in grey (a grey page makes the device's grey lines the page's own bytes);
// `bilevel` keeps black and white only.
qxsim::Image GradientPage(int width, int height, int channels, bool bilevel = false) {
  qxsim::Image page;
  page.width = width;
  page.height = height;
  page.channels = channels;
  page.pixels.resize(size_t(width) * height * size_t(channels));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t rgb[3] = {uint8_t(x * 255 / width), uint8_t(y * 255 / height), uint8_t(255 - (x + y) * 255 / (width + height))};
      if (x < 6 || y < 6) rgb[0] = rgb[1] = rgb[2] = 12;
      if (x > width / 2 && x < width / 2 + 30 && y > height / 3 && y < height / 3 + 20) rgb[0] = rgb[1] = rgb[2] = 240;
      uint8_t* p = page.pixels.data() + (size_t(y) * width + x) * size_t(channels);
      if (channels == 3)
        std::memcpy(p, rgb, 3);
      else
        p[0] = uint8_t((rgb[0] + rgb[1] + rgb[2]) / 3);
      if (bilevel) p[0] = p[0] >= 128 ? 255 : 0;
    }
  return page;
}

// The lines the device sends for a window of the page at its own resolution, as the bitmap the
// front end writes into its image stream: top-down, blue first, a grey palette for grey lines.
std::vector<uint8_t> DeviceBitmap(const qxsim::Image& page, int x0, int y0, int width, int lines) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < lines; ++y) {
    const uint8_t* src = page.Row(y0 + y) + size_t(x0) * size_t(page.channels);
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x, src += page.channels) {
      if (page.channels == 3)
        row.insert(row.end(), {src[2], src[1], src[0]});
      else
        row.push_back(src[0]);
    }
    rows.push_back(row);
  }
  return MakeBmp(width, page.channels * 8, rows, true, page.channels == 1 ? 256 : 0);
}

// The item's values as the engine reads them: its 32-bit and byte-vector properties.
void TakeItemValues(const std::vector<platform::testing::AcquisitionProperty>& properties, FakeWiaItemProps& item) {
  item.longs.clear();
  item.binaries.clear();
  for (const auto& p : properties) {
    if (p.vt == VT_I4) item.longs[p.id] = p.value;
    if (p.vt == (VT_VECTOR | VT_UI1)) item.binaries[p.id] = p.bytes;
  }
}

// A transfer file's pixels as ImageMagick reads them (RGB, top row first), and its size; the
// pixels are also written as a PNG to look at.
std::vector<uint8_t> MagickRgb(const std::vector<BYTE>& file, const std::string& name, std::string* size) {
  const std::string path = platform::testing::PictureFolder() + "/" + name;
  magickpeer::WriteFile(path + ".bmp", file);
  const std::vector<uint8_t> wh = magickpeer::Run("identify -format '%w %h' '" + path + ".bmp' 2>/dev/null");
  *size = std::string(wh.begin(), wh.end());
  std::vector<uint8_t> rgb = magickpeer::Run("convert '" + path + ".bmp' -depth 8 rgb:- 2>/dev/null");
  int width = 0, height = 0;
  if (std::sscanf(size->c_str(), "%d %d", &width, &height) == 2 && rgb.size() == size_t(width) * height * 3)
    qxsim::WriteRgbPng(path + ".png", rgb, width, height);
  return rgb;
}

// A window of a small page acquired to a file, and the same window through the engine alone.
class PixelWindow : public Acquire {
 protected:
  static constexpr int kX = 24, kY = 10, kWidth = 183, kLines = 70;
  void StartWithPage(LONG type, int channels, bool bilevel = false) {
    dataType = type;
    Start();
    page = GradientPage(300, 120, channels, bilevel);
    sim->SetPage(page);
    Window(dataType, 300, kX, kY, kWidth, kLines);
  }
  // The engine alone over the device's lines with `values` as the item.
  DeliveredImage EngineAlone(const FakeWiaItemProps& values) {
    EngineHarness harness(dataType);
    harness.item.longs = values.longs;
    harness.item.binaries = values.binaries;
    harness.Run(DeviceBitmap(page, kX, kY, kWidth, kLines));
    EXPECT_EQ(harness.endResult, S_OK);
    return harness.Image();
  }
  FakeWiaItemProps ItemValues() {
    FakeWiaItemProps values;
    TakeItemValues(device->Properties(top), values);
    return values;
  }
  std::vector<uint8_t> AcquiredRgb(const std::string& name) {
    AcquireResult result;
    EXPECT_EQ(ToFile(&result), S_OK);
    std::string size;
    std::vector<uint8_t> rgb = MagickRgb(result.file, name, &size);
    EXPECT_EQ(size, std::to_string(kWidth) + " " + std::to_string(kLines));
    return rgb;
  }
  LONG dataType = 3;
  qxsim::Image page;
};

struct PixelCase {
  const char* name;
  LONG dataType;
  int channels;
};

class AcquirePixels : public PixelWindow, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(AcquirePixels, FileEqualsTheEngineAloneWithTheItemsValues) {
  StartWithPage(GetParam().dataType, GetParam().channels);
  const std::vector<uint8_t> file = AcquiredRgb(std::string("wia-vs-engine-") + GetParam().name);
  const DeliveredImage alone = EngineAlone(ItemValues());
  ASSERT_EQ(alone.width, kWidth);
  ASSERT_EQ(alone.height, kLines);
  EXPECT_TRUE(file == alone.Rgb());
}

// A device profile whose records change nothing: unit matrices and channel coefficients, equal gray
// weights without offset, no sharpening or smoothing, gamma-encoded lines.
constexpr const char* kIdentityProfile =
    "VERSION\n3\n"
    "FB\n1 0 0 0 1 0 0 0 1\nADF\n1 0 0 0 1 0 0 0 1\nPOST\n1 0 0 0 1 0 0 0 1\n"
    "FBCOEFFS_2\n0 0 0 1 1 1 1 1 1\nADFCOEFFS\n0 0 0 1 1 1 1 1 1\n"
    "SHARP_SMOOTH\n0 0 0 0 0 0 0 0\nSHARP_SMOOTH_2\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "DEFAULTS\n300 300 0 0 1 1200 1000 1 0 235 235\n"
    "GRAY\n0.3333333 0.3333333 0.3333334 0 1 1\n";

// Where every node passes lines through (levels by hand at 0, no sharpening or smoothing, the
// profile above), the file holds the page itself (for line art a black-and-white page).
TEST_P(AcquirePixels, FileIsThePageWhenEveryNodePassesLinesThrough) {
  deviceProfile = kIdentityProfile;
  StartWithPage(GetParam().dataType, GetParam().channels, GetParam().dataType == 0);
  ASSERT_EQ(device->Write(top, {{WIA_IPS_PRIV_EXPOSURE_METHOD, 1}, {WIA_IPS_PRIV_HIGHLIGHT, 0},
                                {WIA_IPS_PRIV_SHADOW, 0}, {WIA_IPS_PRIV_MIDTONE, 0}, {WIA_IPS_PRIV_SHARPEN, 0},
                                {WIA_IPS_PRIV_SMOOTHING, 0}}),
            S_OK);
  const std::vector<uint8_t> file = AcquiredRgb(std::string("wia-identity-") + GetParam().name);
  std::vector<uint8_t> expected;
  for (int y = 0; y < kLines; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = page.Row(kY + y) + size_t(kX + x) * size_t(page.channels);
      if (page.channels == 3) expected.insert(expected.end(), {p[0], p[1], p[2]});
      else expected.insert(expected.end(), {p[0], p[0], p[0]});
    }
  EXPECT_TRUE(file == expected);
}

INSTANTIATE_TEST_SUITE_P(MiniDrv, AcquirePixels,
                         ::testing::Values(PixelCase{"Colour", 3, 3}, PixelCase{"Grey", 2, 1},
                                           PixelCase{"LineArt", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SettingCase {
  const char* name;
  LONG dataType;
  int channels;
  PROPID property;
  LONG value;
};

class AcquireSetting : public PixelWindow, public ::testing::WithParamInterface<SettingCase> {};

// A setting written through the host before acquiring changes the file exactly as the same
// setting, and nothing else, changes the engine's output alone.
TEST_P(AcquireSetting, ChangesTheFileAsItChangesTheEngineAlone) {
  const SettingCase& c = GetParam();
  StartWithPage(c.dataType, c.channels);
  const FakeWiaItemProps before = ItemValues();
  const std::vector<uint8_t> plain = AcquiredRgb(std::string("wia-setting-") + c.name + "-before");
  ASSERT_EQ(device->Write(top, {{c.property, c.value}}), S_OK);
  const std::vector<uint8_t> changed = AcquiredRgb(std::string("wia-setting-") + c.name + "-after");
  FakeWiaItemProps after = before;
  after.longs[c.property] = c.value;
  EXPECT_TRUE(plain == EngineAlone(before).Rgb());
  EXPECT_TRUE(changed == EngineAlone(after).Rgb());
  EXPECT_FALSE(changed == plain);
}

INSTANTIATE_TEST_SUITE_P(MiniDrv, AcquireSetting,
                         ::testing::Values(SettingCase{"ColourBrightness", 3, 3, WIA_IPS_BRIGHTNESS, 400},
                                           SettingCase{"GreyBrightness", 2, 1, WIA_IPS_BRIGHTNESS, -300},
                                           SettingCase{"LineArtBrightness", 0, 1, WIA_IPS_BRIGHTNESS, 250},
                                           SettingCase{"LineArtThreshold", 0, 1, WIA_IPS_THRESHOLD, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace minidrvtest
