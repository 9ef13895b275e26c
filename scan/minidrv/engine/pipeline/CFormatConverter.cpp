// Output-side converter: 16-bit results to the layout the sink asks for (8-bit, BGR, aligned lines).
#include "CFormatConverter.h"

#include <algorithm>
#include <cstring>

#include "PixelConvert.h"

CFormatConverter::CFormatConverter(AttributeBus* bus) : CFilterNode(bus), m_band(&inputFormat) {}

CFormatConverter::~CFormatConverter() = default;

void CFormatConverter::SetLayout(uint32_t layout) {
  m_layout = layout;
  outputFormat.SetLayout(layout);
}

// Takes upstream's output as the input format, keeps this node's layout on the output, then passes
// the change downstream.
PipelineStatus CFormatConverter::FormatChanged() {
  if (upstream) {
    inputFormat = *upstream->GetOutputFormat();
    outputFormat = inputFormat;
    outputFormat.SetLayout(m_layout);
  }
  return downstream ? downstream->FormatChanged() : kStatusOk;
}

PipelineStatus CFormatConverter::OnOpen() {
  outputFormat = inputFormat;
  outputFormat.SetLayout(m_layout);
  linesDone = 0;
  // Refreshes both formats from upstream when there is one, after the counter is reset.
  FormatChanged();
  return kStatusOk;
}

PipelineStatus CFormatConverter::OnClose() {
  m_band.Resize(0);
  return kStatusOk;
}

PipelineStatus CFormatConverter::ReadLines(int32_t& count, CLineBand* band) {
  if (count < 0 || !band) return kStatusBadArgument;
  // A zero count needs no band, so a failed resize to 0 is not an error.
  if (!m_band.Resize(count) && count > 0) return kStatusOutOfMemory;
  PipelineStatus status = upstream ? upstream->ReadLines(count, &m_band) : kStatusOk;
  if (status != kStatusOk) return status;
  // Upstream may deliver fewer lines than asked; count now holds that number and only those lines
  // are converted.
  Convert(count, m_band, band);
  linesDone += count;
  return status;
}

void CFormatConverter::Convert(int32_t lines, const CLineBand& in, CLineBand* out) const {
  if (lines <= 0 || !in.data || !out->data) return;
  const int64_t inStride = inputFormat.bytesPerLine;
  const int64_t outStride = outputFormat.bytesPerLine;
  const int32_t width = inputFormat.width;
  const uint8_t* src = in.data;
  uint8_t* dst = out->data;
  // Only the listed input format codes are converted; any other code leaves the output band
  // untouched.
  switch (inputFormat.formatCode) {
    case 9:
      for (int32_t y = 0; y < lines; ++y)
        NarrowReversed48To24(reinterpret_cast<const uint16_t*>(src + y * inStride), dst + y * outStride, width);
      break;
    case 19:
      for (int32_t y = 0; y < lines; ++y) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src + y * inStride);
        uint8_t* d = dst + y * outStride;
        // The high byte of each 16-bit sample is kept: 0xABCD becomes 0xAB.
        for (int32_t x = 0; x < width; ++x) d[x] = static_cast<uint8_t>(s[x] >> 8);
      }
      break;
    case 14:
      // Two pixels share a byte, so a 5-pixel line copies (5 + 1) / 2 = 3 bytes.
      for (int32_t y = 0; y < lines; ++y) std::memcpy(dst + y * outStride, src + y * inStride, (width + 1) / 2);
      break;
    case 22:
      for (int32_t y = 0; y < lines; ++y) std::memcpy(dst + y * outStride, src + y * inStride, width);
      break;
    case 24:
    case 26:
      for (int32_t y = 0; y < lines; ++y)
        std::memcpy(dst + y * outStride, src + y * inStride, static_cast<size_t>(std::min(inStride, outStride)));
      break;
    case 15:
    case 23:
    case 27:
      std::memcpy(dst, src, static_cast<size_t>(lines * std::min(inStride, outStride)));
      break;
    default:
      break;
  }
}

PipelineStatus CFormatConverter::TransformColor(ColorRecord* record) {
  PipelineStatus answer = upstream ? upstream->TransformColor(record) : 0;
  // A non-zero upstream answer gives 0 here unless the input layout is 2.
  if (answer != 0 && inputFormat.layout != 2) return 0;
  // Only layouts 3 to 10 get the colour pair narrowed from 16 to 8 bits, e.g. 0xFF00 to 0xFF.
  if (m_layout < 3 || m_layout > 10) return 0;
  for (int i = 0; i < 3; ++i) {
    record->first[i] = static_cast<uint16_t>(record->first[i] >> 8);
    record->second[i] = static_cast<uint16_t>(record->second[i] >> 8);
  }
  return answer;
}
