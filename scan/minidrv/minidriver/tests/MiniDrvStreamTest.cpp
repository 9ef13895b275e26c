// The image stream that carries a page to the engine, the page's bitmap header and the line helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CImageEngine.h"
#include "CImageStream.h"
#include "CQXwiaMiniDrv.h"

namespace {

// An engine that records when the stream starts it.
class RecordingEngine : public CImageEngine {
 public:
  // The stream is kept so the test can check that the engine reads from the same object it writes
  // to.
  HRESULT SetImageSource(IStream* stream) override {
    source = stream;
    return S_OK;
  }
  HRESULT BeginScan() override {
    // The stream's byte count is recorded at each start, or 0 when no counters are attached.
    starts.push_back(counters ? counters->BytesWritten() : 0);
    return S_OK;
  }
  IStream* source = nullptr;
  CImageStreamCounters* counters = nullptr;
  std::vector<uint32_t> starts;
};

// The buffer of 1078 bytes is the 54-byte headers plus a 256-entry palette of 4 bytes each. It is
// trimmed to the length InitBMPHeader reports; all pages are 300 dpi.
std::vector<BYTE> Header(LONG depth, LONG width, LONG lines) {
  MINIDRV_TRANSFER_CONTEXT context{};
  context.lWidth = width;
  context.lLines = lines;
  context.lXRes = context.lYRes = 300;
  std::vector<BYTE> header(1078);
  LONG length = 0;
  EXPECT_EQ(CQXwiaMiniDrv::InitBMPHeader(&context, depth, header.data(), LONG(header.size()), &length), S_OK);
  header.resize(size_t(length));
  return header;
}

// The engine starts with the first block after the header and the palette, never before.
TEST(MiniDrvStream, StartsTheEngineOnceHeaderAndPaletteAreIn) {
  RecordingEngine engine;
  // The stream is created with no reference. This AddRef is its only one, so the final Release
  // must return 0.
  CImageStream* stream = new CImageStream();
  stream->AddRef();
  engine.counters = stream;
  stream->Reset(&engine);
  const std::vector<BYTE> header = Header(8, 4, 2);
  ASSERT_EQ(header.size(), 54u + 1024u);
  ULONG written = 0;
  // The header goes in as 30 bytes and then the rest. A split header must not start the engine.
  ASSERT_EQ(stream->Write(header.data(), 30, &written), S_OK);
  ASSERT_EQ(stream->Write(header.data() + 30, ULONG(header.size() - 30), &written), S_OK);
  EXPECT_TRUE(engine.starts.empty());
  const BYTE line[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(stream->Write(line, 4, &written), S_OK);
  // The engine is started with 1078 bytes counted, which means before the 4 bytes of the first
  // image write are added.
  EXPECT_EQ(engine.starts, std::vector<uint32_t>{1078});
  EXPECT_EQ(engine.source, static_cast<IStream*>(stream));
  ASSERT_EQ(stream->Write(line + 4, 4, &written), S_OK);
  EXPECT_EQ(engine.starts.size(), 1u);
  EXPECT_EQ(stream->BytesWritten(), 1086u);
  std::vector<BYTE> all(2000);
  ULONG read = 0;
  // One large read returns everything written so far. The next read returns 0 because nothing new
  // has arrived.
  ASSERT_EQ(stream->Read(all.data(), ULONG(all.size()), &read), S_OK);
  EXPECT_EQ(read, 1086u);
  EXPECT_EQ(std::memcmp(all.data() + 1078, line, 8), 0);
  ASSERT_EQ(stream->Read(all.data(), 10, &read), S_OK);
  EXPECT_EQ(read, 0u);
  // A new page starts the engine again.
  stream->Reset(&engine);
  EXPECT_EQ(stream->BytesRead(), 0u);
  IStream* asked = nullptr;
  EXPECT_EQ(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&asked)), S_OK);
  asked->Release();
  EXPECT_EQ(stream->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&asked)), E_NOINTERFACE);
  // The stream can only be read forward; Seek is not implemented.
  EXPECT_EQ(stream->Seek({}, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(stream->Release(), 0u);
}

TEST(MiniDrvStream, HeaderDescribesATopDownPageWithItsPalette) {
  const std::vector<BYTE> one = Header(1, 10, 3);
  // 54 header bytes plus 2 palette entries of 4 bytes give 62. Ten pixels at 1 bit are 2 bytes,
  // padded to 4 per line; 3 lines make 12, and 62 + 12 = 74. At 300 dpi, 300 / 0.0254 = 11811
  // pixels per metre, and offset 46 holds the 2 palette colours used.
  ASSERT_EQ(one.size(), 62u);
  auto u32 = [](const std::vector<BYTE>& h, size_t at) {
    uint32_t v;
    std::memcpy(&v, h.data() + at, 4);
    return v;
  };
  EXPECT_EQ(one[0], 'B');
  EXPECT_EQ(u32(one, 10), 62u);              // bfOffBits
  EXPECT_EQ(int32_t(u32(one, 22)), -3);      // top-down
  EXPECT_EQ(u32(one, 34), 12u);              // 4 bytes a line, 3 lines
  EXPECT_EQ(u32(one, 2), 74u);               // bfSize
  EXPECT_EQ(u32(one, 38), 11811u);           // 300 dpi in pixels per metre
  EXPECT_EQ(u32(one, 46), 2u);
  EXPECT_EQ(u32(one, 54), 0u);               // black
  EXPECT_EQ(u32(one, 58), 0x00FFFFFFu);      // white
  const std::vector<BYTE> colour = Header(24, 10, 3);
  EXPECT_EQ(colour.size(), 54u);
  // At 24 bits: 10 × 3 = 30 bytes, padded to 32 per line, × 3 lines = 96. There is no palette, so
  // the header is 54 bytes.
  EXPECT_EQ(u32(colour, 34), 96u);
  MINIDRV_TRANSFER_CONTEXT context{};
  BYTE small[60];
  LONG length = 0;
  EXPECT_EQ(CQXwiaMiniDrv::InitBMPHeader(&context, 0, small, sizeof small, &length), E_INVALIDARG);
  // An 8-bit header needs 1078 bytes, far more than these 60.
  EXPECT_EQ(CQXwiaMiniDrv::InitBMPHeader(&context, 8, small, sizeof small, &length), E_INVALIDARG);
  EXPECT_EQ(CQXwiaMiniDrv::InitBMPHeader(nullptr, 24, small, sizeof small, &length), E_INVALIDARG);
}

struct FitCase {
  const char* name;
  std::vector<BYTE> in;
  LONG outputLine, inputLine;
  std::vector<BYTE> out;
};

class FitLineWidth : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitLineWidth, LinesAreWidenedWithWhiteOrCut) {
  const FitCase& c = GetParam();
  std::vector<BYTE> buffer = c.in;
  // The buffer is padded to 32 bytes with 0xEE. Widening then has room, and any byte FitLineWidth
  // does not write would show up as 0xEE.
  buffer.resize(32, 0xEE);
  // The input is cut into lines of inputLine bytes. Each line is padded or cut to outputLine
  // bytes, and the new total length is returned.
  LONG length = CQXwiaMiniDrv::FitLineWidth(buffer.data(), LONG(c.in.size()), c.outputLine, c.inputLine);
  ASSERT_EQ(size_t(length), c.out.size());
  buffer.resize(size_t(length));
  EXPECT_EQ(buffer, c.out);
}

// Widen pads each 2-byte line to 3 with white (0xFF). Cut keeps the first 2 of every 3 bytes.
// PartLineDropped treats 5 bytes as 2 whole lines and drops the stray fifth byte. NoLineSize
// returns 0 when the input line size is 0.
INSTANTIATE_TEST_SUITE_P(
    MiniDrv, FitLineWidth,
    ::testing::Values(FitCase{"Widen", {1, 2, 3, 4}, 3, 2, {1, 2, 0xFF, 3, 4, 0xFF}},
                      FitCase{"Cut", {1, 2, 3, 4, 5, 6}, 2, 3, {1, 2, 4, 5}},
                      FitCase{"Same", {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
                      FitCase{"PartLineDropped", {1, 2, 3, 4, 5}, 3, 2, {1, 2, 0xFF, 3, 4, 0xFF}},
                      FitCase{"NoLineSize", {1, 2}, 2, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MiniDrvStream, RedAndBlueChangePlaces) {
  BYTE pixels[7] = {1, 2, 3, 4, 5, 6, 7};
  // The first and third bytes of each whole 3-byte pixel are exchanged. The seventh byte is no
  // full pixel and stays as it is.
  CQXwiaMiniDrv::SwapRedBlue(pixels, 7);
  const BYTE expected[7] = {3, 2, 1, 6, 5, 4, 7};
  EXPECT_EQ(std::memcmp(pixels, expected, 7), 0);
}

}  // namespace

namespace {

struct ContextCase {
  const char* name;
  LONG sizeDelta;
  LONG tymed;
  BOOL classBuffer;
  bool buffer;
  LONG bufferSize;
  HRESULT expected;
};

class TransferContext : public ::testing::TestWithParam<ContextCase> {};

TEST_P(TransferContext, IsCheckedBeforeAcquiring) {
  const ContextCase& c = GetParam();
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CQXwiaMiniDrv::Create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IMiniDrv* own = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IMiniDrv, reinterpret_cast<void**>(&own)), S_OK);
  BYTE data[16];
  MINIDRV_TRANSFER_CONTEXT context{};
  // lSize must equal the size of the structure; a size 8 bytes short is refused.
  context.lSize = LONG(sizeof context) + c.sizeDelta;
  context.tymed = c.tymed;
  context.bClassDrvAllocBuf = c.classBuffer;
  context.pTransferBuffer = c.buffer ? data : nullptr;
  context.lBufferSize = c.bufferSize;
  EXPECT_EQ(static_cast<CQXwiaMiniDrv*>(own)->ValidateDataTransferContext(&context), c.expected);
  own->Release();
  // Once both references are released, the object's count reaches 0.
  EXPECT_EQ(unknown->Release(), 0u);
}

// File transfers must not ask the service for a buffer and must give no buffer size. Callback
// transfers using the service's buffer need a non-null buffer with a non-zero size. A callback
// with the driver's own buffer passes with neither.
INSTANTIATE_TEST_SUITE_P(
    MiniDrv, TransferContext,
    ::testing::Values(ContextCase{"FileWithoutBuffer", 0, TYMED_FILE, FALSE, false, 0, S_OK},
                      ContextCase{"AnotherSizeIsRefused", -8, TYMED_FILE,
                                  FALSE, false, 0, E_INVALIDARG},
                      ContextCase{"FileWithAServiceBuffer", 0, TYMED_FILE, TRUE, true, 16, E_INVALIDARG},
                      ContextCase{"FileWithABufferSize", 0, TYMED_FILE, FALSE, false, 16, E_INVALIDARG},
                      ContextCase{"CallbackWithItsBuffer", 0, TYMED_CALLBACK, TRUE, true, 16, S_OK},
                      ContextCase{"CallbackWithoutTheBuffer", 0, TYMED_CALLBACK, TRUE, false, 16, E_INVALIDARG},
                      ContextCase{"CallbackWithAnEmptyBuffer", 0, TYMED_CALLBACK, TRUE, true, 0, E_INVALIDARG},
                      ContextCase{"CallbackBufferOfTheDriver", 0, TYMED_CALLBACK, FALSE, false, 0, S_OK}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
