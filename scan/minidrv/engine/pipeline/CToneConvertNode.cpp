// Input-side converter: any source sample depth to 16 bits per sample.
#include "CToneConvertNode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "PixelConvert.h"

// m_band is built over inputFormat, so the lines pulled from upstream are laid out by the input
// format while outputFormat is moved to layout 2 from the start.
CToneConvertNode::CToneConvertNode(AttributeBus* bus) : CFilterNode(bus), m_band(&inputFormat) { outputFormat.SetLayout(2); }

CToneConvertNode::~CToneConvertNode() = default;

// Re-derives the layout 2 output from the new input before passing the change on, so nodes
// downstream see the widened line geometry.
PipelineStatus CToneConvertNode::FormatChanged() {
  if (upstream) {
    inputFormat = *upstream->GetOutputFormat();
    outputFormat = inputFormat;
    outputFormat.SetLayout(2);
  }
  return downstream ? downstream->FormatChanged() : kStatusOk;
}

PipelineStatus CToneConvertNode::PreOpen() {
  // The line counter counts the lines delivered in one pass and restarts at every open.
  m_lineCounter = 0;
  return kStatusOk;
}

PipelineStatus CToneConvertNode::OnOpen() {
  // Open has just copied the upstream format into inputFormat and outputFormat, so layout 2 must
  // be applied again here. For example, code 2 with layout 2 normalises to code 9, and code 12 to
  // code 19.
  outputFormat = inputFormat;
  outputFormat.SetLayout(2);
  // The table is built only once, for codes 5, 6, 21 and 28, and is kept across later opens.
  if (IsTableDriven(inputFormat.formatCode) && !m_pTable) {
    m_pTable.reset(new (std::nothrow) CToneMap(65536, 1));
    // A count other than 65536 means the table's own storage could not be had, which is treated
    // like a failed allocation.
    if (!m_pTable || m_pTable->Count() != 65536) {
      m_pTable.reset();
      return kStatusOutOfMemory;
    }
    // The curve is built once and then passed to Invert with itself as the argument. Convert reads
    // it at index byte * 256.
    m_pTable->SetGammaSlopeLimited(2.2, 4);
    m_pTable->Invert(*m_pTable);
  }
  return kStatusOk;
}

PipelineStatus CToneConvertNode::OnClose() {
  // Releases the band's lines between passes.
  m_band.Resize(0);
  return kStatusOk;
}

PipelineStatus CToneConvertNode::ReadLines(int32_t& count, CLineBand* band) {
  if (count < 0 || !band) return kStatusBadArgument;
  // A failed resize is an error only when lines are wanted, so a read of zero lines still goes
  // upstream.
  if (!m_band.Resize(count) && count > 0) return kStatusOutOfMemory;
  PipelineStatus status = upstream ? upstream->ReadLines(count, &m_band) : kStatusOk;
  if (status == kStatusOk) {
    // Conversion runs only on success, and then for the count the upstream node actually
    // delivered.
    Convert(count, m_band, band);
    m_lineCounter += count;
  }
  return status;
}

void CToneConvertNode::Convert(int32_t lines, const CLineBand& in, CLineBand* out) const {
  if (lines <= 0 || !in.data || !out->data) return;
  const int64_t inStride = inputFormat.bytesPerLine;
  const int64_t outStride = outputFormat.bytesPerLine;
  // A table-driven code with no table leaves the output lines as they were.
  const uint16_t* t = m_pTable ? m_pTable->Entries() : nullptr;
  const uint32_t code = inputFormat.formatCode;
  if (IsTableDriven(code) && !t) return;
  for (int32_t y = 0; y < lines; ++y) {
    const uint8_t* s = in.data + y * inStride;
    uint8_t* dLine = out->data + y * outStride;
    uint16_t* d = reinterpret_cast<uint16_t*>(dLine);
    const uint16_t* w = reinterpret_cast<const uint16_t*>(s);
    // Every loop walks the input line's bytes, so its length decides how many samples are written.
    const int64_t bytes = inStride;
    switch (code) {
      case 2:
        // Three bytes per pixel. For example, a 300-byte line converts 100 pixels.
        WidenReversed24To48(s, d, bytes / 3);
        break;
      case 6:
        for (int64_t i = 0; i + 2 < bytes; i += 3, d += 3) {
          // The bytes are read in reverse order through the table. For example, byte 0x80 reads
          // entry 32768.
          d[0] = t[s[i + 2] * 256];
          d[1] = t[s[i + 1] * 256];
          d[2] = t[s[i] * 256];
        }
        break;
      case 12:
        // 8-bit gray goes into the high byte. For example, 0xFF becomes 0xFF00.
        for (int64_t i = 0; i < bytes; ++i) d[i] = static_cast<uint16_t>(s[i] << 8);
        break;
      case 21:
        for (int64_t i = 0; i < bytes; ++i) d[i] = t[s[i] * 256];
        break;
      case 4:
      case 7: {
        // The two bytes of each word are swapped, then the value is shifted to fill 16 bits. For
        // example, a full 10-bit value 0x03FF (code 4, shift 6) becomes 0xFFC0.
        const int shift = code == 4 ? 6 : 4;
        for (int64_t i = 0; i < bytes / 2; ++i)
          d[i] = static_cast<uint16_t>(static_cast<uint16_t>((w[i] >> 8) | (w[i] << 8)) << shift);
        break;
      }
      case 16:
        // No byte swap here. A full 10-bit value 1023 * 64 gives 65472, and code 17 multiplies by
        // 16 for 12 bits.
        for (int64_t i = 0; i < bytes / 2; ++i) d[i] = static_cast<uint16_t>(w[i] * 64);
        break;
      case 17:
        for (int64_t i = 0; i < bytes / 2; ++i) d[i] = static_cast<uint16_t>(w[i] * 16);
        break;
      case 9:
      case 19:
      case 24:
        // These codes normalise to themselves under layout 2, so lines are copied as they are,
        // limited to the shorter of the two strides.
        std::memcpy(dLine, s, static_cast<size_t>(std::min(inStride, outStride)));
        break;
      default:
        break;
    }
  }
}
