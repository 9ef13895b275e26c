// The bitmap source: formats by depth, line order, row padding, the end of the image, and the
// bitmaps it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "CBmpSourceNode.h"
#include "FrontEndDouble.h"
#include "TestBitmaps.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/testing/DebugOutput.h"
#include "platform/testing/TempMachine.h"
#include "platform/Windowing.h"

namespace {

// Owns the ids the source reads: the image stream and the profile's gamma-fixed switch.
class Host : public CAttributePort {
 public:
  // Registering both ids makes every read the source makes of them land in GetAttribute below.
  explicit Host(AttributeBus* bus) : CAttributePort(bus) {
    RegisterAttribute(DV_ATTR_IMAGE_SOURCE);
    RegisterAttribute(DV_ATTR_SCANNER_GAMMA_FIXED);
  }
  // Any id other than the image source gets the gamma-fixed switch.
  int64_t GetAttribute(int32_t id) override {
    if (id == DV_ATTR_IMAGE_SOURCE) return reinterpret_cast<int64_t>(stream);
    return gammaFixed;
  }
  IStream* stream = nullptr;
  int64_t gammaFixed = 0;
};

// Byte i of line y is y * 7 + i, truncated to eight bits, so lines differ and each carries its own
// position.
std::vector<std::vector<uint8_t>> Rows(int32_t lines, size_t bytes) {
  std::vector<std::vector<uint8_t>> rows(lines);
  for (int32_t y = 0; y < lines; ++y) {
    rows[y].resize(bytes);
    for (size_t i = 0; i < bytes; ++i) rows[y][i] = static_cast<uint8_t>(y * 7 + i);
  }
  return rows;
}

class SourceTest : public ::testing::Test {
 protected:
  AttributeBus bus;
  Host host{&bus};
  FakeImageStream stream;
  // The bitmap is appended to the stream that Host hands out, and the factory builds the source
  // from it. A null result means the bitmap was refused.
  std::unique_ptr<CBmpSourceNode> Open(const std::vector<uint8_t>& bmp) {
    stream.Append(bmp);
    host.stream = &stream;
    return std::unique_ptr<CBmpSourceNode>(CSourceNodeFactory(&bus).Create());
  }
};

struct DepthCase {
  const char* name;
  int32_t bitCount;
  int32_t width;
  bool gammaFixed;
  uint32_t code;
  int32_t bytesPerLine;
};
class Depths : public SourceTest, public ::testing::WithParamInterface<DepthCase> {};
// Band lines carry no row padding: 24-bit width 101 is 303 bytes, 1-bit width 10 is 2, 16-bit
// width 3 is 6, and 48-bit width 3 is 18. The gamma-fixed switch turns code 2 into 6 and code 12
// into 21.
TEST_P(Depths, FormatAndPackedLinesTopFirst) {
  const DepthCase& c = GetParam();
  host.gammaFixed = c.gammaFixed;
  auto rows = Rows(3, static_cast<size_t>(c.bytesPerLine));
  // Depths of eight bits or fewer get a full palette, 2 or 256 entries; deeper ones get none.
  auto source = Open(MakeBmp(c.width, c.bitCount, rows, true, c.bitCount <= 8 ? 1u << c.bitCount : 0));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->outputFormat.formatCode, c.code);
  EXPECT_EQ(source->outputFormat.bytesPerLine, c.bytesPerLine);
  EXPECT_EQ(source->outputFormat.xResolution, 300);
  EXPECT_EQ(source->GetAttribute(DV_ATTR_SOURCE_BITS_PER_PIXEL), c.bitCount);
  CLineBand band(&source->outputFormat);
  band.Resize(3);
  int32_t n = 3;
  ASSERT_EQ(source->ReadLines(n, &band), kStatusOk);
  for (int32_t y = 0; y < 3; ++y)
    EXPECT_EQ(std::vector<uint8_t>(band.data + y * c.bytesPerLine, band.data + (y + 1) * c.bytesPerLine), rows[y]) << y;
}
// 100 * 3 = 300 bytes is a multiple of four, while 303 is not, so a width-101 file pads each row
// to 304 bytes and the band holds 303.
INSTANTIATE_TEST_SUITE_P(Bitmaps, Depths,
                         ::testing::Values(DepthCase{"colour_100_direct", 24, 100, false, 2, 300},
                                           DepthCase{"colour_100_gamma_fixed", 24, 100, true, 6, 300},
                                           DepthCase{"colour_101_buffered", 24, 101, false, 2, 303},
                                           DepthCase{"bilevel_10", 1, 10, false, 24, 2},
                                           DepthCase{"gray_5", 8, 5, false, 12, 5},
                                           DepthCase{"gray_5_gamma_fixed", 8, 5, true, 21, 5},
                                           DepthCase{"deep_gray_3", 16, 3, false, 19, 6},
                                           DepthCase{"deep_colour_3", 48, 3, false, 9, 18}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bottom-up file read as one four-line band arrives top line first. A second source over the
// same bytes, asked for two lines at a time, fails with kStatusSourceReadFailed.
TEST_F(SourceTest, BottomUpImageReadAsOneBandArrivesTopFirstButNotInBands) {
  auto rows = Rows(4, 9);
  auto whole = Open(MakeBmp(3, 24, rows, false));
  ASSERT_NE(whole, nullptr);
  CLineBand band(&whole->outputFormat);
  band.Resize(4);
  int32_t n = 4;
  ASSERT_EQ(whole->ReadLines(n, &band), kStatusOk);
  EXPECT_EQ(std::vector<uint8_t>(band.data, band.data + 9), rows[0]);

  // Reusing the first band is possible because the second source has the same format.
  FakeImageStream second;
  second.Append(MakeBmp(3, 24, rows, false));
  host.stream = &second;
  std::unique_ptr<CBmpSourceNode> banded(CSourceNodeFactory(&bus).Create());
  n = 2;
  EXPECT_EQ(banded->ReadLines(n, &band), kStatusSourceReadFailed);
}

// Messages waiting for the calling thread's windows are handled while the source is made, at most
// twenty of them; the rest stay queued.
TEST_F(SourceTest, MakingTheSourceDispatchesUpToTwentyPendingMessages) {
  platform::testing::TempMachine machine;
  static int handled = 0;
  handled = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_APP) ++handled;
    return DefWindowProcW(w, m, wp, lp);
  };
  wc.lpszClassName = u"QxSourceMessages";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND window = CreateWindowExW(0, u"QxSourceMessages", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // 25 posted messages against the limit of 20 leave 5 queued.
  for (int i = 0; i < 25; ++i) PostMessageW(window, WM_APP, 0, 0);
  auto node = Open(MakeBmp(3, 24, Rows(2, 9), true));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(handled, 20);
  MSG message;
  int left = 0;
  while (PeekMessageW(&message, nullptr, WM_APP, WM_APP, PM_REMOVE)) ++left;
  EXPECT_EQ(left, 5);
  DestroyWindow(window);
  UnregisterClassW(u"QxSourceMessages", nullptr);
}

// Of 50 lines asked from a 20-line image, 20 come back. The next read gives 0 with kStatusOk, and
// a negative count is refused.
TEST_F(SourceTest, LinesPastTheEndComeBackAsNone) {
  auto source = Open(MakeBmp(2, 8, Rows(20, 2), true, 256));
  CLineBand band(&source->outputFormat);
  band.Resize(50);
  int32_t n = 50;
  ASSERT_EQ(source->ReadLines(n, &band), kStatusOk);
  EXPECT_EQ(n, 20);
  n = 50;
  ASSERT_EQ(source->ReadLines(n, &band), kStatusOk);
  EXPECT_EQ(n, 0);
  n = -1;
  EXPECT_EQ(source->ReadLines(n, &band), kStatusBadArgument);
}

// A page still arriving while the chain reads ahead: the first band holds 4 rows and half of the
// fifth. A read of the whole page hands over the 4 rows that came (none for a bottom-up page,
// which is turned over only when whole), the half row waits, and once the rest arrives the next
// read hands over the other rows in order; a read with nothing new gives none without ending the
// page.
struct ArrivingCase {
  const char* name;
  int32_t width;
  bool topDown;
  // The count is 4 for top-down pages and 0 for the bottom-up one.
  int32_t firstRead;  // lines the first read hands over
};
void PrintTo(const ArrivingCase& c, std::ostream* os) { *os << c.name; }
class ArrivingPage : public SourceTest, public ::testing::WithParamInterface<ArrivingCase> {};
TEST_P(ArrivingPage, OnlyLinesThatArrivedAreHandedOverInOrder) {
  const ArrivingCase& c = GetParam();
  const int32_t lines = 13;
  auto rows = Rows(lines, static_cast<size_t>(c.width) * 3);
  const auto bmp = MakeBmp(c.width, 24, rows, c.topDown);
  // File rows are padded to four bytes; for example, width 5 is 15 bytes padded to 16.
  const size_t r = (static_cast<size_t>(c.width) * 3 + 3) / 4 * 4;
  // 54 bytes are the 14-byte file header plus the 40-byte info header, since a 24-bit file has no
  // palette. Then come four rows and half of the fifth; for width 5 that is 54 + 64 + 8 = 126.
  const size_t firstBand = 54 + 4 * r + r / 2;
  auto source = Open(std::vector<uint8_t>(bmp.begin(), bmp.begin() + static_cast<long>(firstBand)));
  ASSERT_NE(source, nullptr);
  // p is the unpadded line size in the band, which differs from r when the width is 5.
  const size_t p = static_cast<size_t>(c.width) * 3;
  CLineBand band(&source->outputFormat);
  ASSERT_TRUE(band.Resize(lines));
  std::vector<std::vector<uint8_t>> got;
  // Each read asks for the whole page and keeps only the n lines it reports, so got collects the
  // lines in the order they were handed over.
  auto read = [&] {
    int32_t n = lines;
    EXPECT_EQ(source->ReadLines(n, &band), kStatusOk);
    for (int32_t y = 0; y < n; ++y) got.emplace_back(band.data + y * p, band.data + (y + 1) * p);
    return n;
  };
  EXPECT_EQ(read(), c.firstRead);
  EXPECT_EQ(read(), 0);
  // The rest of the file arrives only now, after a read that found nothing new.
  stream.Append(std::vector<uint8_t>(bmp.begin() + static_cast<long>(firstBand), bmp.end()));
  EXPECT_EQ(read(), lines - c.firstRead);
  EXPECT_EQ(got, rows);
  EXPECT_EQ(read(), 0);  // the page is complete
}
INSTANTIATE_TEST_SUITE_P(Bands, ArrivingPage,
                         ::testing::Values(ArrivingCase{"direct_width_4", 4, true, 4},
                                           ArrivingCase{"buffered_width_5", 5, true, 4},
                                           ArrivingCase{"bottom_up_whole_page", 5, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second line at band offset 4 matching rows[1] shows that the 16-entry palette was skipped
// and no padding was added to the 4-byte rows.
TEST_F(SourceTest, PaletteOfAnySizeIsSkippedToThePixels) {
  auto rows = Rows(2, 4);
  auto source = Open(MakeBmp(4, 8, rows, true, 16));
  ASSERT_NE(source, nullptr);
  CLineBand band(&source->outputFormat);
  band.Resize(2);
  int32_t n = 2;
  ASSERT_EQ(source->ReadLines(n, &band), kStatusOk);
  EXPECT_EQ(std::vector<uint8_t>(band.data + 4, band.data + 8), rows[1]);
}

// 11811 pixels per metre * 0.0254 is 299.99, giving 300, and 23622 gives 600. A value of 0 falls
// back to 72.
TEST(BmpResolution, PelsPerMetreToDotsPerInch) {
  EXPECT_EQ(CBmpReader::Resolution(11811), 300);
  EXPECT_EQ(CBmpReader::Resolution(0), 72);
  EXPECT_EQ(CBmpReader::Resolution(23622), 600);
}

// Bitmaps the source refuses: the factory logs the reason and gives none; nobody is asked.
struct RefusedCase {
  const char* name;
  int32_t width;
  int32_t height;
  int32_t bitCount;
  uint32_t offBits;
};
class Refused : public SourceTest, public ::testing::WithParamInterface<RefusedCase> {};
// The width, height, bit count and pixel offset are patched into the file and info headers of an
// otherwise valid 24-bit bitmap.
TEST_P(Refused, FactoryGivesNoneAndLogsTheReason) {
  const RefusedCase& c = GetParam();
  auto bmp = MakeBmp(3, 24, Rows(2, 9));
  BITMAPFILEHEADER fh;
  BITMAPINFOHEADER info;
  std::memcpy(&fh, bmp.data(), 14);
  std::memcpy(&info, bmp.data() + 14, 40);
  info.biWidth = c.width;
  info.biHeight = c.height;
  info.biBitCount = static_cast<uint16_t>(c.bitCount);
  fh.bfOffBits = c.offBits;
  std::memcpy(bmp.data(), &fh, 14);
  std::memcpy(bmp.data() + 14, &info, 40);
  platform::testing::ClearDebugOutput();
  // Refusals must be logged with the "Bad BMP file" text.
  EXPECT_EQ(Open(bmp), nullptr);
  EXPECT_NE(platform::testing::DebugOutput().find("Bad BMP file"), std::string::npos);
}
// A page of 65536 x 65536 at six bytes per pixel is 24 GiB. An offset of 20 lies inside the 54
// header bytes, and 100000 lies past the end of the file.
INSTANTIATE_TEST_SUITE_P(Headers, Refused,
                         ::testing::Values(RefusedCase{"zero_width", 0, -2, 24, 54},
                                           RefusedCase{"negative_width", -3, -2, 24, 54},
                                           RefusedCase{"zero_height", 3, 0, 24, 54},
                                           RefusedCase{"huge_height", 3, -2000000, 24, 54},
                                           RefusedCase{"page_over_2GiB", 65536, 65536, 48, 54},
                                           RefusedCase{"thirty_bit", 3, -2, 30, 54},
                                           RefusedCase{"thirty_two_bit", 3, -2, 32, 54},
                                           RefusedCase{"offset_inside_headers", 3, -2, 24, 20},
                                           RefusedCase{"offset_far_away", 3, -2, 24, 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream whose every read fails makes the factory give none and log the 24-bit message.
TEST_F(SourceTest, StreamWhoseReadsFailGivesNone) {
  stream.failReadsWith = E_FAIL;
  platform::testing::ClearDebugOutput();
  EXPECT_EQ(Open(MakeBmp(3, 24, Rows(2, 9))), nullptr);
  EXPECT_NE(platform::testing::DebugOutput().find("Bad BMP file (must be valid 24-bit BMP file)."), std::string::npos);
}

// With no Host on this bus, nobody answers the image source. The source can then come only from
// the file named in the registry values, and only in builds with QX_SCAN_FROM_FILE defined.
TEST(BmpSourceWithoutStream, RegistrySwitchIsNotHonouredByTheProduct) {
  platform::testing::TempMachine machine;
  auto bmp = MakeBmp(3, 24, Rows(2, 9), false);
  HANDLE file = CreateFileW(u"C:\\scan.bmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bmp.data(), static_cast<DWORD>(bmp.size()), &written, nullptr);
  CloseHandle(file);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\Stovemark", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  DWORD on = 1;
  RegSetValueExW(key, u"ScanFromFile", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  const char16_t path[] = u"C:\\scan.bmp";
  RegSetValueExW(key, u"ScanFilePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path);
  RegCloseKey(key);
  AttributeBus bus;
  std::unique_ptr<CBmpSourceNode> source(CSourceNodeFactory(&bus).Create());
#ifdef QX_SCAN_FROM_FILE
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->outputFormat.width, 3);
#else
  EXPECT_EQ(source, nullptr);
#endif
}

TEST(CBmpFileReader, ReadsLinesByNumberAndRefusesInconsistentFiles) {
  platform::testing::TempMachine machine;
  auto rows = Rows(5, 15);
  auto write = [](const char16_t* name, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  };
  write(u"C:\\good.bmp", MakeBmp(5, 24, rows, false));
  CBmpFileReader reader(u"C:\\good.bmp");
  std::vector<uint8_t> lines(2 * 15);
  int32_t count = 2;
  ASSERT_TRUE(reader.ReadLines(lines.data(), 2, count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::vector<uint8_t>(lines.begin(), lines.begin() + 15), rows[2]);
  EXPECT_EQ(std::vector<uint8_t>(lines.begin() + 15, lines.end()), rows[3]);
  EXPECT_FALSE(reader.ReadLines(lines.data(), 4, count));

  // A file one byte short of its rows, and a missing file, both throw from the constructor.
  auto shortFile = MakeBmp(5, 24, rows, false);
  shortFile.resize(shortFile.size() - 1);
  write(u"C:\\short.bmp", shortFile);
  EXPECT_THROW(CBmpFileReader(u"C:\\short.bmp"), std::runtime_error);
  EXPECT_THROW(CBmpFileReader(u"C:\\missing.bmp"), std::runtime_error);
}

}  // namespace
