// BMP files: pictures read through LoadImageW checked against ImageMagick, written ones read back,
// and bad files refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DrawingSupport.h"

namespace {

class Bmp : public ::testing::Test {
 protected:
  // Where the file lies on the host, under the temporary machine's C drive, so host tools such as
  // ImageMagick can write and read it.
  std::filesystem::path Host(const std::string& name) { return machine->DriveRoot('C') / name; }
  // The same file as the platform names it; each char becomes one UTF-16 unit, so names here are
  // plain ASCII.
  std::u16string Platform(const std::string& name) { return u"C:\\" + std::u16string(name.begin(), name.end()); }

  // The pixels ImageMagick reads from a file, as RGB bytes.
  std::vector<uint8_t> Oracle(const std::filesystem::path& file) {
    // The path is single-quoted for the shell; rgb:- sends raw 8-bit R, G, B triples to standard
    // output, top row first, and errors are discarded, so a failed conversion gives a short or
    // empty vector that cannot equal a real picture.
    std::string command = "convert '" + file.string() + "' -depth 8 rgb:- 2>/dev/null";
    std::vector<uint8_t> out;
    FILE* p = popen(command.c_str(), "r");
    // When popen fails the result is empty, which makes the comparison fail instead of the test
    // crashing.
    if (!p) return out;
    int c;
    while ((c = fgetc(p)) != EOF) out.push_back(uint8_t(c));
    pclose(p);
    return out;
  }

  // Every pixel is read with GetPixel, row by row from the top, as R, G, B bytes, which is the
  // layout Oracle returns, so the two vectors can be compared directly.
  std::vector<uint8_t> Pixels(HBITMAP b) {
    BITMAP bm;
    GetObjectW(b, sizeof bm, &bm);
    HDC dc = CreateCompatibleDC(nullptr);
    // GetPixel needs the bitmap selected into a context; the old object goes back before DeleteDC
    // so the bitmap is left unselected.
    HGDIOBJ old = SelectObject(dc, b);
    std::vector<uint8_t> out;
    for (int y = 0; y < bm.bmHeight; ++y)
      for (int x = 0; x < bm.bmWidth; ++x) {
        COLORREF c = GetPixel(dc, x, y);
        out.push_back(GetRValue(c)), out.push_back(GetGValue(c)), out.push_back(GetBValue(c));
      }
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
  }

  // Each test gets a fresh temporary machine; Host and Platform both point at its C drive.
  platform::testing::TempMachine machine;
};

TEST_F(Bmp, FilesOfEveryDepthReadAsImageMagickReadsThem) {
  // ImageMagick writes the files, at several depths, from one test picture.
  struct {
    const char* name;
    const char* options;
  } cases[] = {{"rgb24.bmp", "-type TrueColor BMP3:"},
               {"palette8.bmp", "-colors 200 -type Palette -compress None BMP3:"},
               {"palette4.bmp", "-colors 12 -type Palette -compress None BMP3:"},
               {"rle8.bmp", "-colors 200 -type Palette -compress RLE BMP3:"},
               {"mono.bmp", "-monochrome BMP3:"},
               {"v5.bmp", "-type TrueColor BMP:"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path file = Host(c.name);
    // A 23 x 9 gradient with a diagonal line; at 24 bits a 23-pixel row is 69 bytes and is padded
    // to 72, so row padding is exercised as well.
    std::string command = std::string("convert -size 23x9 gradient:red-blue -draw 'line 0,0 22,8' ") + c.options + "'" +
                          file.string() + "'";
    // A nonzero status means ImageMagick is missing or failed; ASSERT ends the test, since later
    // cases would fail for the same reason.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Width and height 0 keep the file's own size.
    HBITMAP b = static_cast<HBITMAP>(LoadImageW(nullptr, Platform(c.name).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(b, nullptr) << GetLastError();
    EXPECT_EQ(Pixels(b), Oracle(file));
    DeleteObject(b);
    // As a DIB section the bits are the file's own rows.
    b = static_cast<HBITMAP>(
        LoadImageW(nullptr, Platform(c.name).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Pixels(b), Oracle(file));
    DeleteObject(b);
  }
}

TEST_F(Bmp, WrittenFromGetDIBitsReadsBackTheSame) {
  drawtest::Surface s(13, 7);
  for (int i = 0; i < 13; ++i) SetPixel(s.dc(), i, i % 7, RGB(i * 19, 255 - i * 7, 3 * i));
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 13;
  bmi.bmiHeader.biHeight = 7;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  // Rows are padded to 4 bytes: (13 x 24 + 31) / 32 x 4 = 40 bytes a row, 280 bytes for 7 rows.
  std::vector<BYTE> bits(size_t(((13 * 24 + 31) / 32) * 4 * 7));
  // The return value counts the scan lines copied; 7 means all of them. Because biHeight is
  // positive, the bits come bottom-up, as a BMP file stores them.
  ASSERT_EQ(GetDIBits(s.dc(), s.bitmap(), 0, 7, bits.data(), &bmi, DIB_RGB_COLORS), 7);
  // The signature is "BM"; the file size is 14 + 40 + 280 = 334, and the bits start at 54 because
  // a 24-bit image has no palette.
  BITMAPFILEHEADER fh{0x4D42, DWORD(14 + 40 + bits.size()), 0, 0, 54};
  {
    std::ofstream out(Host("out.bmp"), std::ios::binary);
    // The two headers are written at their on-disk sizes, 14 and 40 bytes.
    out.write(reinterpret_cast<const char*>(&fh), 14);
    out.write(reinterpret_cast<const char*>(&bmi.bmiHeader), 40);
    out.write(reinterpret_cast<const char*>(bits.data()), std::streamsize(bits.size()));
  }
  HBITMAP b = static_cast<HBITMAP>(LoadImageW(nullptr, u"C:\\out.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(b, nullptr);
  // The read-back picture must match the drawn surface and also ImageMagick's reading of the same
  // file.
  EXPECT_EQ(Pixels(b), Pixels(s.bitmap()));
  EXPECT_EQ(Pixels(b), Oracle(Host("out.bmp")));
  DeleteObject(b);
}

TEST_F(Bmp, BadFilesAreRefused) {
  // The corpus holds one file per broken header field.
  std::filesystem::path corpus = std::filesystem::path(QX_SOURCE_DIR_FOR_TESTS) / "platform/drawing/fuzz/corpus";
  for (const char* name : {"bad_width.bmp", "bad_offset.bmp", "bad_palette.bmp", "huge_height.bmp", "cut_short.bmp",
                           "odd_header.bmp", "rle.bmp", "too_many_pixels.bmp"}) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(corpus / name, Host(name));
    // The last error is cleared first, so a stale ERROR_INVALID_DATA from an earlier call cannot
    // make the check pass.
    SetLastError(0);
    EXPECT_EQ(LoadImageW(nullptr, Platform(name).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  }
  // A missing file must fail with a different code than a bad one.
  EXPECT_EQ(LoadImageW(nullptr, u"C:\\missing.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

}  // namespace
