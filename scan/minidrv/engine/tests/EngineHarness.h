// The front end's side of a scan, in its calling order, around a complete engine: the document
// source and the item's properties, then the page written into the image stream in bands with
// DataAvailable after each, one more DataAvailable and EndOfData (or Abort), and EndScan. The
// callback's messages are assembled into the delivered bitmap. Also a scanner profile as the front
// end publishes it, with plain values that tests can reproduce.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CImageEngine.h"
#include "DibRecords.h"
#include "FrontEndDouble.h"
#include "SpfRecords.h"
#include "WiaPropertyIds.h"

template <class Record>
std::vector<uint8_t> RecordBytes(const Record& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return {p, p + sizeof r};
}

// A profile with a reflective colour matrix (identity unless given), identity film matrices,
// channel coefficients (offset, gain, gamma per channel), equal gray weights, the scanner's
// gamma-encoded flag, the sharpen strengths and the sharpen and smoothing switches of the second record.
struct FixtureProfile {
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // flatbed and feeder, row by row
  bool scannerGammaFixed = false;
  int32_t sharpenStrength[5] = {};  // of the user's sharpen levels 0 to 4
  double offset[3] = {0.02, 0.01, 0.0};
  double gain[3] = {1.05, 1.0, 0.95};
  double gamma[3] = {1.0, 1.1, 0.9};
  bool sharpSmooth2 = false;   // the sharpen node stands early (as a sharpen-and-smooth filter)
  bool smoothing2 = false;     // the smoothing filter replaces noise coring
  int32_t grayChannel = 0;

  void Publish(FakeWiaItemProps& p) const {
    SpfDefaults defaults{};
    defaults.present = 1;
    defaults.grayChannel = grayChannel;
    defaults.scannerGammaFixed = scannerGammaFixed ? 1 : 0;
    p.binaries[WIA_IPS_PRIV_SPF_DEFAULTS] = RecordBytes(defaults);
    const SpfMatrix3x3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    SpfMatrix3x3 reflective{};
    std::copy(matrix, matrix + 9, reflective.s);
    for (DWORD id : {WIA_IPS_PRIV_SPF_FB_MATRIX, WIA_IPS_PRIV_SPF_ADF_MATRIX}) p.binaries[id] = RecordBytes(reflective);
    for (DWORD id : {WIA_IPS_PRIV_SPF_SLIDE_MATRIX, WIA_IPS_PRIV_SPF_POST}) p.binaries[id] = RecordBytes(identity);
    SpfNegMatrix6x3 neg{};
    for (int i = 0; i < 3; ++i) neg.s[i * 6 + i] = 1;
    p.binaries[WIA_IPS_PRIV_SPF_NEG6X3] = RecordBytes(neg);
    SpfCoefficients c{};
    c.present = 1;
    for (int i = 0; i < 3; ++i) {
      c.c[i] = offset[i];
      c.c[3 + i] = gain[i];
      c.c[6 + i] = gamma[i];
    }
    for (DWORD id : {WIA_IPS_PRIV_SPF_FB_COEFFS, WIA_IPS_PRIV_SPF_ADF_COEFFS, WIA_IPS_PRIV_SPF_SLIDE_COEFFS,
                     WIA_IPS_PRIV_SPF_NEG_COEFFS})
      p.binaries[id] = RecordBytes(c);
    SpfGrayWeights gray{};
    gray.present = 1;
    gray.g[0] = gray.g[1] = gray.g[2] = 1.0 / 3;
    gray.g[4] = gray.g[5] = 1.0;
    p.binaries[WIA_IPS_PRIV_SPF_GRAY] = RecordBytes(gray);
    SpfSharpSmooth ss{};
    std::copy(sharpenStrength, sharpenStrength + 5, ss.s0to4);
    p.binaries[WIA_IPS_PRIV_SPF_SHARP_SMOOTH] = RecordBytes(ss);
    SpfSharpSmooth2 ss2{};
    ss2.s0 = smoothing2 ? 1 : 0;
    ss2.s1 = sharpSmooth2 ? 1 : 0;
    p.binaries[WIA_IPS_PRIV_SPF_SHARP_SMOOTH_2] = RecordBytes(ss2);
  }
};

// A bitmap as the callback delivered it: the info header of message 1 and the rows of the band
// messages, turned top row first.
struct DeliveredImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
  std::vector<uint8_t> palette;  // 4 bytes an entry
  std::vector<uint8_t> rows;     // stride-padded rows, top first
  int32_t Stride() const { return (width * bitCount + 31) / 32 * 4; }
  const uint8_t* Row(int32_t y) const { return rows.data() + static_cast<size_t>(y) * Stride(); }
  // 8-bit RGB rows for a picture (palette entries looked up, bilevel bits spread).
  std::vector<uint8_t> Rgb() const {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = Row(y);
      for (int32_t x = 0; x < width; ++x) {
        uint8_t r = 0, g = 0, b = 0;
        if (bitCount == 24) {
          b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
        } else {
          const int32_t index = bitCount == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
          const size_t at = static_cast<size_t>(index) * 4;
          if (at + 2 < palette.size()) b = palette[at], g = palette[at + 1], r = palette[at + 2];
        }
        rgb.insert(rgb.end(), {r, g, b});
      }
    }
    return rgb;
  }
};

// The front end's writes and calls for one page: headers and palette, then `rows` rows of the
// bitmap in bands of bandRows (the last may be short) with DataAvailable after each; then one more
// DataAvailable and EndOfData, or (`end` false) Abort; EndScan in every case.
inline void WritePageInBands(CImageEngine& engine, FakeImageStream& stream, const std::vector<uint8_t>& bmp, int32_t rows,
                             int32_t bandRows, bool end, std::vector<HRESULT>& dataResults, HRESULT& endResult) {
  dataResults.clear();
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, bmp.data(), 14);
  const size_t start = fh.bfOffBits;
  const size_t rowBytes = rows ? (bmp.size() - start) / rows : 0;
  stream.Append({bmp.begin(), bmp.begin() + static_cast<long>(start)});
  if (rows == 0) stream.Append({});  // the page starts with its first write after the headers
  for (int32_t y = 0; y < rows; y += bandRows) {
    const int32_t n = std::min(bandRows, rows - y);
    stream.Append({bmp.begin() + static_cast<long>(start + y * rowBytes),
                   bmp.begin() + static_cast<long>(start + (y + n) * rowBytes)});
    dataResults.push_back(engine.DataAvailable());
  }
  if (end) {
    dataResults.push_back(engine.DataAvailable());
    endResult = engine.EndOfData();
  } else {
    engine.Abort();
  }
  engine.EndScan();
}

struct EngineHarness {
  CImageEngine engine;
  RecordingCallback callback;
  FakeImageStream stream;
  FakeWiaItemProps item;
  std::vector<HRESULT> dataResults;
  HRESULT endResult = S_OK;
  bool feeder = false;
  bool transparency = false;

  // `dataType` is the item's (0 line art, 2 gray, 3 colour); TMA method 1 is negative film.
  explicit EngineHarness(LONG dataType = 3, const FixtureProfile& profile = FixtureProfile()) {
    engine.Init();
    uint32_t cookie = 0;
    engine.AddCallback(&callback, &cookie);
    stream.engine = &engine;
    item.longs = {{WIA_IPA_DATATYPE, dataType},   {WIA_IPS_PRIV_EXPOSURE_METHOD, 0}, {WIA_IPS_BRIGHTNESS, 0},
                  {WIA_IPS_CONTRAST, 0},          {WIA_IPS_PRIV_GAMMA, 2200},        {WIA_IPS_PRIV_SATURATION, 1000},
                  {WIA_IPS_PRIV_SHARPEN, 3},      {WIA_IPS_PRIV_SMOOTHING, 0},       {WIA_IPS_THRESHOLD, 64},
                  {WIA_IPS_PRIV_TMA_METHOD, 0},   {WIA_IPA_TYMED, kTymedCallback}};
    profile.Publish(item);
  }

  // The settings of the next scan, as the front end's property write hands them over.
  void Settings() {
    engine.SetDocumentSource(feeder ? TRUE : FALSE, transparency ? TRUE : FALSE);
    engine.ReadWiaProperties(&item);
  }

  // Writes the page (headers and palette, then its rows in bands) and ends it; `end` false aborts
  // after the bands. Settings() must have run.
  void Page(const std::vector<uint8_t>& bmp, int32_t bandRows, bool end = true) {
    callback.messages.clear();
    stream.NewPage();
    BITMAPINFOHEADER info;
    std::memcpy(&info, bmp.data() + 14, 40);
    const int32_t rows = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    WritePageInBands(engine, stream, bmp, rows, bandRows, end, dataResults, endResult);
  }

  void Run(const std::vector<uint8_t>& bmp, int32_t bandRows = 16) {
    Settings();
    Page(bmp, bandRows);
  }

  // The delivered image (bottom-up rows of the callback's bitmap turned top first).
  DeliveredImage Image() const {
    DeliveredImage out;
    std::vector<uint8_t> bottomUp;
    for (const auto& m : callback.messages) {
      if (m.message == 1 && m.data.size() >= 40) {
        BITMAPINFOHEADER info;
        std::memcpy(&info, m.data.data(), 40);
        out.width = info.biWidth;
        out.height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
        out.bitCount = info.biBitCount;
        out.palette.assign(m.data.begin() + 40, m.data.end());
      } else if (m.message == 2) {
        bottomUp.insert(bottomUp.end(), m.data.begin(), m.data.end());
      }
    }
    const size_t stride = static_cast<size_t>(out.Stride());
    if (stride == 0) return out;
    const size_t have = std::min<size_t>(bottomUp.size() / stride, static_cast<size_t>(out.height));
    out.rows.assign(stride * out.height, 0xFF);
    // Band messages arrive top row first; the header describes a bottom-up bitmap only as stored.
    std::memcpy(out.rows.data(), bottomUp.data(), have * stride);
    return out;
  }
};
