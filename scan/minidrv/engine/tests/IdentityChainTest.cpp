// The identity chain source -> input tone -> format converter -> output sink for every source depth,
// several widths and band sizes, checked with ImageMagick as an independent bitmap reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CBmpSourceNode.h"
#include "CFormatConverter.h"
#include "CImageEngine.h"
#include "CInputToneNode.h"
#include "COutputSinkNode.h"
#include "FrontEndDouble.h"
#include "ImageMagickPeer.h"
#include "TestBitmaps.h"
#include "platform/Base.h"
#include "platform/Com.h"
#include "platform/testing/TempMachine.h"

namespace {

std::filesystem::path OutputFolder() {
  const char* tmp = std::getenv("QX_TEST_TMP");
  std::filesystem::path dir = tmp ? tmp : (std::string(std::getenv("QX_BUILD_DIR") ? std::getenv("QX_BUILD_DIR") : ".") + "/tmp");
  dir /= "scan-engine";
  std::filesystem::create_directories(dir);
  return dir;
}

using magickpeer::WriteFile;

// Pixels of a bitmap file as ImageMagick reads them: one byte per pixel (gray) or three (RGB).
std::vector<uint8_t> ImageMagickPixels(const std::filesystem::path& file, bool colour) {
  return magickpeer::Run("convert '" + file.string() + "' -depth 8 " + (colour ? "rgb:-" : "gray:-") + " 2>/dev/null");
}

std::string ImageMagickSize(const std::filesystem::path& file) {
  std::vector<uint8_t> out = magickpeer::Run("identify -format '%w %h' '" + file.string() + "' 2>/dev/null");
  return std::string(out.begin(), out.end());
}

// One page through the chain, delivered in bands of bandLines rows; only `deliver` rows arrive.
// Each pull asks for the rows that arrived, or with `readAhead` for every row still missing (as
// nodes with a line window do).
struct PageRun {
  std::vector<uint8_t> streamBytes;             // with an output stream
  std::vector<CallbackMessage> messages;        // without one
  std::vector<int32_t> pulled;                  // lines each pull delivered
};

PageRun RunChain(const std::vector<uint8_t>& bmp, int32_t lines, int32_t deliver, int32_t bandLines, bool toStream,
                 bool pad, bool readAhead = false) {
  PageRun run;
  BareEngine engine;
  engine.Init();
  engine.SetPadFlag(pad);
  RecordingCallback callback;
  uint32_t cookie = 0;
  engine.AddCallback(&callback, &cookie);
  IStream* output = nullptr;
  if (toStream) {
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &output), S_OK);
    engine.SetOutputStream(output);
  }
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, bmp.data(), 14);
  const size_t pixelStart = fh.bfOffBits;
  const size_t rowBytes = lines ? (bmp.size() - pixelStart) / lines : 0;

  FakeImageStream stream;
  stream.Append(std::vector<uint8_t>(bmp.begin(), bmp.begin() + static_cast<long>(pixelStart)));
  engine.SetImageSource(&stream);
  std::unique_ptr<CBmpSourceNode> source(CSourceNodeFactory(engine.Bus()).Create());
  EXPECT_NE(source, nullptr);
  if (!source) return run;
  CInputToneNode tone(engine.Bus());
  CFormatConverter converter(engine.Bus());
  COutputSinkNode sink(engine.Bus());
  tone.SetSource(source.get());
  converter.SetSource(&tone);
  sink.SetSource(&converter);
  converter.SetLayout(sink.GetRequestedLayout());
  engine.StartImage();
  EXPECT_EQ(sink.Open(), kStatusOk);
  CLineBand band(&sink.outputFormat);
  int32_t pulled = 0;
  for (int32_t written = 0; written < deliver;) {
    int32_t n = std::min(bandLines, deliver - written);
    stream.Append(std::vector<uint8_t>(bmp.begin() + static_cast<long>(pixelStart + written * rowBytes),
                                       bmp.begin() + static_cast<long>(pixelStart + (written + n) * rowBytes)));
    written += n;
    // As the pump does: every whole line that has arrived is pulled through the chain.
    int32_t available = readAhead ? lines - pulled : written - pulled;
    EXPECT_TRUE(band.Resize(available));
    EXPECT_EQ(sink.ReadLines(available, &band), kStatusOk);
    run.pulled.push_back(available);
    pulled += available;
  }
  sink.Close();
  NotifyAttribute(&engine, DV_EVT_END_OF_PAGE);
  if (output) {
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(output, &block);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    output->Seek(zero, STREAM_SEEK_END, &end);
    auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    run.streamBytes.assign(p, p + end.QuadPart);
    GlobalUnlock(block);
    output->Release();
  }
  run.messages = callback.messages;
  return run;
}

// Rows of packed input bytes and the pixels ImageMagick must read from the output.
struct Picture {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> expected;  // gray bytes or RGB triples, top row first
  bool colour;
};

Picture MakePicture(int32_t depth, int32_t width, int32_t lines) {
  Picture pic;
  pic.colour = depth >= 24;
  const size_t packed = (static_cast<size_t>(depth) * width + 7) / 8;
  uint32_t seed = 12345u + depth * 7u + width;
  for (int32_t y = 0; y < lines; ++y) {
    std::vector<uint8_t> row(packed);
    for (auto& b : row) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    if (depth == 1 && width % 8) row.back() &= static_cast<uint8_t>(0xFF << (8 - width % 8));  // unused bits clear
    pic.rows.push_back(row);
    for (int32_t x = 0; x < width; ++x) {
      switch (depth) {
        case 1: pic.expected.push_back((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0); break;
        case 8: pic.expected.push_back(row[x]); break;
        case 16: pic.expected.push_back(row[2 * x + 1]); break;  // high byte of the little-endian word
        case 24:  // stored blue, green, red
          pic.expected.insert(pic.expected.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
          break;
        case 48:  // 16-bit samples red, green, blue (the engine's deep layout)
          pic.expected.insert(pic.expected.end(), {row[6 * x + 1], row[6 * x + 3], row[6 * x + 5]});
          break;
      }
    }
  }
  return pic;
}

uint32_t InputPalette(int32_t depth) { return depth == 1 ? 2 : depth == 8 ? 256 : 0; }

struct ChainCase {
  int32_t depth;
  int32_t width;
};

class IdentityChain : public ::testing::TestWithParam<ChainCase> {
 protected:
  platform::testing::TempMachine machine;
};

// Every band size gives the same bitmap stream, with the header and palette the output side builds;
// ImageMagick reads it back as the input picture.
TEST_P(IdentityChain, DeliveredImageEqualsTheInputForEveryBandSize) {
  const ChainCase& c = GetParam();
  const int32_t lines = 13;
  Picture pic = MakePicture(c.depth, c.width, lines);
  auto bmp = MakeBmp(c.width, c.depth, pic.rows, true, InputPalette(c.depth));
  std::vector<uint8_t> first;
  for (int32_t bandLines : {1, 3, 4, 40}) {
    SCOPED_TRACE("band of " + std::to_string(bandLines));
    PageRun run = RunChain(bmp, lines, lines, bandLines, true, false);
    ASSERT_GT(run.streamBytes.size(), 54u);
    if (first.empty()) first = run.streamBytes;
    EXPECT_EQ(run.streamBytes, first);
  }

  BITMAPFILEHEADER fh;
  BITMAPINFOHEADER info;
  std::memcpy(&fh, first.data(), 14);
  std::memcpy(&info, first.data() + 14, 40);
  const uint32_t outBits = c.depth == 1 ? 1 : pic.colour ? 24 : 8;
  const uint32_t paletteEntries = outBits == 1 ? 2 : outBits == 8 ? 256 : 0;
  EXPECT_EQ(+info.biBitCount, outBits);
  EXPECT_EQ(+info.biHeight, -lines);  // top-down in a stream
  EXPECT_EQ(+info.biClrUsed, paletteEntries);
  EXPECT_EQ(+fh.bfOffBits, 54 + 4 * paletteEntries);
  const uint32_t stride = (outBits * c.width + 31) / 32 * 4;
  EXPECT_EQ(+info.biSizeImage, stride * lines);
  EXPECT_EQ(+fh.bfSize, fh.bfOffBits + stride * lines);
  EXPECT_EQ(first.size(), +fh.bfSize);
  if (paletteEntries == 256) {
    EXPECT_EQ(first[54 + 4 * 200], 200);  // gray ramp
  }
  if (paletteEntries == 2) {
    EXPECT_EQ(first[54 + 4], 255);  // entry 1 white
  }

  const std::string name = "identity_" + std::to_string(c.depth) + "_" + std::to_string(c.width) + ".bmp";
  const std::filesystem::path file = OutputFolder() / name;
  WriteFile(file, first);
  EXPECT_EQ(ImageMagickSize(file), std::to_string(c.width) + " " + std::to_string(lines));
  EXPECT_EQ(ImageMagickPixels(file, pic.colour), pic.expected);
}

std::vector<ChainCase> AllCases() {
  std::vector<ChainCase> cases;
  for (int32_t depth : {1, 8, 16, 24, 48})
    for (int32_t width : {1, 3, 101}) cases.push_back({depth, width});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Bitmaps, IdentityChain, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return "depth" + std::to_string(info.param.depth) + "_width" + std::to_string(info.param.width);
});

TEST(IdentityChainShortPage, StreamHeadersAreRewrittenToTheDeliveredLines) {
  platform::testing::TempMachine machine;
  Picture pic = MakePicture(24, 101, 13);
  auto bmp = MakeBmp(101, 24, pic.rows);
  PageRun run = RunChain(bmp, 13, 9, 4, true, false);
  const std::filesystem::path file = OutputFolder() / "short_stream.bmp";
  WriteFile(file, run.streamBytes);
  EXPECT_EQ(ImageMagickSize(file), "101 9");
  EXPECT_EQ(ImageMagickPixels(file, true), std::vector<uint8_t>(pic.expected.begin(), pic.expected.begin() + 9 * 101 * 3));
}

TEST(IdentityChainShortPage, CallbackPageIsPaddedWithWhiteToTheAnnouncedLines) {
  platform::testing::TempMachine machine;
  Picture pic = MakePicture(8, 3, 13);
  auto bmp = MakeBmp(3, 8, pic.rows, true, 256);
  PageRun run = RunChain(bmp, 13, 9, 4, false, true);
  ASSERT_GE(run.messages.size(), 3u);
  ASSERT_EQ(run.messages.front().message, 1u);
  ASSERT_EQ(run.messages.back().message, 3u);
  // The file a callback transfer assembles: the header with its height negated, then the bands.
  std::vector<uint8_t> dib = run.messages.front().data;
  BITMAPINFOHEADER info;
  std::memcpy(&info, dib.data(), 40);
  info.biHeight = -info.biHeight;
  std::memcpy(dib.data(), &info, 40);
  BITMAPFILEHEADER fh{0x4D42, 0, 0, 0, static_cast<uint32_t>(14 + dib.size())};
  std::vector<uint8_t> file(14);
  file.insert(file.end(), dib.begin(), dib.end());
  for (size_t i = 1; i + 1 < run.messages.size(); ++i)
    file.insert(file.end(), run.messages[i].data.begin(), run.messages[i].data.end());
  fh.bfSize = static_cast<uint32_t>(file.size());
  std::memcpy(file.data(), &fh, 14);
  const std::filesystem::path path = OutputFolder() / "short_callback.bmp";
  WriteFile(path, file);
  EXPECT_EQ(ImageMagickSize(path), "3 13");
  std::vector<uint8_t> expected(pic.expected.begin(), pic.expected.begin() + 9 * 3);
  expected.resize(13 * 3, 255);
  EXPECT_EQ(ImageMagickPixels(path, false), expected);
}

// A header of 100 lines with 10 lines sent, the chain reading ahead for the whole page: the pull
// delivers the 10 lines, and the 90 never sent are padded with white at the end of the page (a
// callback transfer) or left out of the rewritten headers (a stream).
TEST(IdentityChainReadAhead, LinesNeverSentArePaddedOnlyAtTheEndOfThePage) {
  platform::testing::TempMachine machine;
  const int32_t width = 4, stride = 12;
  Picture pic = MakePicture(24, width, 100);
  auto bmp = MakeBmp(width, 24, pic.rows);
  const std::vector<uint8_t> sent(bmp.begin() + 54, bmp.begin() + 54 + 10 * stride);

  PageRun run = RunChain(bmp, 100, 10, 10, false, true, true);
  EXPECT_EQ(run.pulled, std::vector<int32_t>{10});
  std::vector<uint32_t> lengths;
  for (const CallbackMessage& m : run.messages)
    if (m.message == DV_IMAGECALLBACK_DIB_BUFFER) lengths.push_back(m.length);
  ASSERT_EQ(lengths, (std::vector<uint32_t>{10 * stride, 50 * stride, 40 * stride}));
  EXPECT_EQ(run.messages[1].data, sent);
  EXPECT_EQ(run.messages[2].data, std::vector<uint8_t>(50 * stride, 0xFF));
  EXPECT_EQ(run.messages.back().message, DV_IMAGECALLBACK_TERM);

  run = RunChain(bmp, 100, 10, 10, true, false, true);
  ASSERT_EQ(run.streamBytes.size(), 54u + 10 * stride);
  BITMAPINFOHEADER info;
  std::memcpy(&info, run.streamBytes.data() + 14, 40);
  EXPECT_EQ(info.biHeight, -10);
  EXPECT_EQ(std::vector<uint8_t>(run.streamBytes.begin() + 54, run.streamBytes.end()), sent);
}

// A picture a person can look at: a colour ramp through the whole chain, written as PNG.
TEST(IdentityChainPicture, ColourRampSurvivesTheChain) {
  platform::testing::TempMachine machine;
  const int32_t width = 256, lines = 96;
  std::vector<std::vector<uint8_t>> rows(lines, std::vector<uint8_t>(3 * width));
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x) {
      rows[y][3 * x] = static_cast<uint8_t>(y * 255 / (lines - 1));  // blue down
      rows[y][3 * x + 1] = static_cast<uint8_t>(255 - x);             // green left
      rows[y][3 * x + 2] = static_cast<uint8_t>(x);                   // red right
    }
  PageRun run = RunChain(MakeBmp(width, 24, rows), lines, lines, 64, true, false);
  const std::filesystem::path bmpFile = OutputFolder() / "colour_ramp.bmp";
  const std::filesystem::path pngFile = OutputFolder() / "colour_ramp.png";
  WriteFile(bmpFile, run.streamBytes);
  magickpeer::Run("convert '" + bmpFile.string() + "' '" + pngFile.string() + "'");
  ASSERT_TRUE(std::filesystem::exists(pngFile));
  std::vector<uint8_t> pixels = ImageMagickPixels(pngFile, true);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width * lines * 3));
  // Top-left is green, top-right red, bottom-right red and blue.
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 3), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 3 * 255, pixels.begin() + 3 * 256), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 3, pixels.end()), (std::vector<uint8_t>{255, 0, 255}));
}

}  // namespace
