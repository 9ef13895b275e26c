// Saving preview sheets as bitmap files: the depth chosen for the sheet's colours, the files as
// ImageMagick reads them back, and the save dialogs of each sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "PreviewWindowFixture.h"
#include "PreviewModule.h"
#include "PreviewResources.h"
#include "PreviewSupport.h"
#include "PrinterFixture.h"
#include "SheetSaving.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

// Collects the command's standard output; stderr shows up only where the command redirects it with
// 2>&1, and a failed popen gives an empty string.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::vector<BYTE> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian 32-bit field, as bitmap headers store them.
DWORD Le32(const std::vector<BYTE>& b, size_t at) {
  return DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
}

// A sheet image: 24-bit bottom-up rows padded to 4 bytes, painted by `colour(x, y)` (0xRRGGBB).
struct SheetImage {
  // The colour callback counts y from the top, and the rows are stored bottom-up, so row y lands
  // at height - 1 - y.
  SheetImage(LONG width, LONG height, const std::function<DWORD(LONG, LONG)>& colour) {
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // Rows padded to 4 bytes: 33 pixels x 3 = 99 bytes become 100.
    stride = (size_t(width) * 3 + 3) & ~size_t(3);
    bits.assign(stride * size_t(height), 0);
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < width; ++x) {
        DWORD c = colour(x, y);
        BYTE* p = &bits[size_t(height - 1 - y) * stride + size_t(x) * 3];
        // Stored blue, green, red, the byte order of a 24-bit bitmap.
        p[0] = BYTE(c), p[1] = BYTE(c >> 8), p[2] = BYTE(c >> 16);
      }
  }
  BITMAPINFOHEADER header{};
  size_t stride;
  std::vector<BYTE> bits;
};

struct DepthCase {
  const char* name;
  std::function<DWORD(LONG, LONG)> colour;
  int depth;
  // Header plus colour table: 54 + 2 x 4 = 62 at 1 bit, 54 + 16 x 4 = 118 at 4, 54 + 1024 at 8,
  // and no table at 24.
  DWORD offset;
  std::string identified;  // identify's width, height, depth and class
};

class SavedSheet : public ::testing::TestWithParam<DepthCase> {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_P(SavedSheet, TakesTheSmallestDepthAndReadsBackAlike) {
  const DepthCase& c = GetParam();
  SheetImage image(33, 21, c.colour);
  std::u16string path = u"C:\\sheet.bmp";
  ASSERT_EQ(WriteSheetBitmap(path.c_str(), image.header, image.bits.data()), 0u);
  std::string host = (machine_->DriveRoot('C') / "sheet.bmp").string();
  std::vector<BYTE> file = ReadFileBytes(host);
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Le32(file, 10), c.offset);
  EXPECT_EQ(file[28], c.depth);
  // Rows padded to 32 bits: at 4 bits, (33 x 4 + 31) / 32 = 5 words, so 20 bytes a row and 420 in
  // all.
  size_t image_size = 21 * ((33 * size_t(c.depth) + 31) / 32) * 4;
  EXPECT_EQ(Le32(file, 2), c.offset + image_size);
  EXPECT_EQ(file.size(), c.offset + image_size);
  if (c.depth == 1) {
    EXPECT_EQ(Le32(file, 54), 0u);           // black
    EXPECT_EQ(Le32(file, 58), 0x00FFFFFFu);  // white
  }
  if (c.depth == 4) {
    // GreyFourBits uses three colours, so entries 3 to 15 of the 16-entry table must be zero.
    for (size_t entry = 3; entry < 16; ++entry) EXPECT_EQ(Le32(file, 54 + entry * 4), 0u) << entry;
  }
  // ImageMagick reads the same size, depth class and pixels.
  std::string info = RunCommand("identify -format '%w %h %z %r' '" + host + "' 2>&1");
  EXPECT_EQ(info, c.identified);
  // Raw 8-bit RGB, top row first, compared against the callback for every pixel.
  std::string rgb = RunCommand("convert '" + host + "' -depth 8 rgb:- 2>/dev/null");
  ASSERT_EQ(rgb.size(), size_t(33 * 21 * 3));
  for (LONG y = 0; y < 21; ++y)
    for (LONG x = 0; x < 33; ++x) {
      DWORD expected = c.colour(x, y);
      const BYTE* p = reinterpret_cast<const BYTE*>(rgb.data()) + (size_t(y) * 33 + size_t(x)) * 3;
      DWORD got = DWORD(p[0]) << 16 | DWORD(p[1]) << 8 | p[2];
      ASSERT_EQ(got, expected) << x << "," << y;
    }
}

// The 200-colour case gives 200 distinct values, within an 8-bit table; the last case's (x * 21 +
// y) gives 693 distinct values, more than 256, so it needs 24 bits.
INSTANTIATE_TEST_SUITE_P(
    Colours, SavedSheet,
    ::testing::Values(
        DepthCase{"WhiteSheetOneBit", [](LONG, LONG) { return DWORD(0xFFFFFF); }, 1, 62, "33 21 1 PseudoClass Gray "},
        DepthCase{"BlackAndWhiteOneBit", [](LONG x, LONG) { return DWORD(x % 3 ? 0xFFFFFF : 0); }, 1, 62, "33 21 1 PseudoClass Gray "},
        DepthCase{"GreyFourBits", [](LONG x, LONG y) { return DWORD(x < 10 ? 0 : y < 7 ? 0x808080 : 0xFFFFFF); }, 4, 118, "33 21 4 PseudoClass Gray "},
        DepthCase{"TwoHundredColoursEightBits", [](LONG x, LONG y) { return DWORD((x * 21 + y) % 200 * 0x010203 + 1); },
                  8, 54 + 1024, "33 21 8 PseudoClass sRGB "},
        DepthCase{"ThreeHundredColoursTwentyFourBits", [](LONG x, LONG y) { return DWORD((x * 21 + y) * 0x0101 + 7); }, 24,
                  54, "33 21 8 DirectClass sRGB "}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

// Black and white take entries 0 and 1 though no pixel is black, then green and blue follow in
// scan order; four colours are more than a 1-bit table holds, so the depth is 4.
TEST(SheetDepth, TableHoldsColoursInTheOrderFound) {
  SheetImage image(4, 1, [](LONG x, LONG) { return DWORD(x == 0 ? 0x00FF00 : x == 1 ? 0xFFFFFF : x == 2 ? 0x0000FF : 0x00FF00); });
  std::vector<DWORD> table;
  EXPECT_EQ(ChooseSheetDepth(image.header, image.bits.data(), table), 4);
  // Entries as red | green << 8 | blue << 16.
  EXPECT_EQ(table, (std::vector<DWORD>{0, 0xFFFFFF, 0x00FF00, 0xFF0000}));
  BITMAPINFOHEADER empty = image.header;
  empty.biHeight = 0;
  // Zero rows give depth 1.
  EXPECT_EQ(ChooseSheetDepth(empty, image.bits.data(), table), 1);
}

class PreviewSaveTest : public pptest::PreviewWindowTest {
 protected:
  void SetUp() override {
    PreviewWindowTest::SetUp();
    // The folder the scripted answers name must exist for the writes to succeed.
    CreateDirectoryW(u"C:\\Preview", nullptr);
  }
};

TEST_F(PreviewSaveTest, EverySheetOfEveryCopyGetsItsDialog) {
  ASSERT_TRUE(qxtest::WriteLetterPages(7, 6, 30));
  qxtest::PreviewJob job = qxtest::MakePreviewJob(3);
  job.request.dwCopies = 2;
  job.request.dwForwardNumbering = 1;
  // Three pages times two copies give six sheets, so six scripted answers are queued before the
  // save starts.
  Open(job);
  for (int i = 1; i <= 6; ++i)
    platform::testing::ScriptAnswer("SaveFile", IDOK, u"C:\\Preview\\sheet" + std::u16string(1, char16_t(u'0' + i)) + u".bmp");
  SendMessageW(window_, WM_COMMAND, IDC_SAVE_AS, 0);
  auto dialogs = Calls("SaveFile");
  ASSERT_EQ(dialogs.size(), 6u);
  // The title numbers sheets across copies and carries the canvas resolution.
  EXPECT_EQ(dialogs[0].title, u"Save Page 1 to Bitmap (" + platform::Utf8ToUtf16(std::to_string(frame_->canvas.nResolution)) + u" dpi)");
  EXPECT_EQ(dialogs[5].title.substr(0, 11), u"Save Page 6");
  EXPECT_NE(dialogs[0].detail.find(u"Image Files (*.bmp)"), std::u16string::npos);
  for (int i = 1; i <= 6; ++i) {
    std::string host = (machine_->DriveRoot('C') / "Preview" / ("sheet" + std::to_string(i) + ".bmp")).string();
    std::string info = RunCommand("identify -format '%w %h' '" + host + "' 2>&1");
    int w = 0, h = 0;
    ASSERT_EQ(sscanf(info.c_str(), "%d %d", &w, &h), 2) << info;
    // The saved size scales the 5100 x 6600 page from 600 dpi to the canvas resolution: at 96 dpi
    // it would be 816 x 1056.
    EXPECT_EQ(w, int(5100LL * frame_->canvas.nResolution / 600));
    EXPECT_EQ(h, int(6600LL * frame_->canvas.nResolution / 600));
  }
  // The first sheet shows file 1: its blue page and the arrow's black, and nothing else drawn around.
  std::string first = (machine_->DriveRoot('C') / "Preview" / "sheet1.bmp").string();
  // One pixel, 5 in from the left and 5 up from the bottom edge of the saved sheet.
  std::string centre = RunCommand("convert '" + first + "' -crop 1x1+5+" + std::to_string(6600 * frame_->canvas.nResolution / 600 - 5) +
                           " -depth 8 txt:- 2>/dev/null");
  EXPECT_NE(centre.find("#C8DCFF"), std::string::npos) << centre;
}

TEST_F(PreviewSaveTest, CancelEndsTheSaveAndKeepsTheSheetsWritten) {
  ASSERT_TRUE(qxtest::WriteLetterPages(7, 3, 30));
  qxtest::PreviewJob job = qxtest::MakePreviewJob(3);
  Open(job);
  platform::testing::ScriptAnswer("SaveFile", IDOK, u"C:\\Preview\\one.bmp");
  platform::testing::ScriptAnswer("SaveFile", IDCANCEL);
  // A cancel on the second dialog ends the save: no third dialog opens for the third page, and the
  // first file stays written.
  SendMessageW(window_, WM_COMMAND, IDC_SAVE_AS_2, 0);
  EXPECT_EQ(Calls("SaveFile").size(), 2u);
  EXPECT_NE(GetFileAttributesW(u"C:\\Preview\\one.bmp"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PreviewSaveTest, HalfZoomTitlesTheFirstDialogWithHalfTheDisplayResolution) {
  qxtest::PreviewJob job = qxtest::MakePreviewJob(1);
  Open(job);
  SendMessageW(window_, WM_COMMAND, IDC_ZOOM_50, 0);
  platform::testing::ScriptAnswer("SaveFile", IDCANCEL);
  SendMessageW(window_, WM_COMMAND, IDC_SAVE_AS, 0);
  auto dialogs = Calls("SaveFile");
  ASSERT_EQ(dialogs.size(), 1u);
  // At 50 percent the title shows half the display resolution.
  EXPECT_EQ(dialogs[0].title, u"Save Page 1 to Bitmap (48 dpi)");
}

TEST_F(PreviewSaveTest, FileThatCannotBeWrittenShowsTheErrorAndTheSaveGoesOn) {
  qxtest::PreviewJob job = qxtest::MakePreviewJob(2);
  Open(job);
  SendMessageW(window_, WM_COMMAND, IDC_ZOOM_10, 0);
  // The first path's folder does not exist, so that write fails; the second path is valid.
  platform::testing::ScriptAnswer("SaveFile", IDOK, u"C:\\Missing\\Folder\\a.bmp");
  platform::testing::ScriptAnswer("SaveFile", IDOK, u"C:\\Preview\\b.bmp");
  SendMessageW(window_, WM_COMMAND, IDC_SAVE_AS, 0);
  EXPECT_EQ(Calls("SaveFile").size(), 2u);
  // The failed write yields one error box, and the save still goes on to the second sheet.
  auto boxes = Calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"qx preview");
  EXPECT_EQ(boxes[0].flags & MB_ICONERROR, UINT(MB_ICONERROR));
  EXPECT_FALSE(boxes[0].text.empty());
  EXPECT_NE(GetFileAttributesW(u"C:\\Preview\\b.bmp"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
