// The engine's output side: header, band and end-of-page events of the output sink become
// callback messages or a bitmap stream; a short page is repaired at its end.
#include <algorithm>
#include <cstring>
#include <vector>

#include "AttributeIds.h"
#include "CDibImage.h"
#include "CImageEngine.h"
#include "CLineBand.h"
#include "FrontEndServices.h"
#include "platform/Base.h"
#include "platform/Files.h"

namespace {

// Builds the 14-byte bitmap file header. The pixel data starts after the 14 + 40 header bytes and
// biClrUsed palette entries: 256 entries give 54 + 1024 = 1078. The file size is that offset plus
// biSizeImage.
BITMAPFILEHEADER FileHeaderFor(const BITMAPINFOHEADER& info) {
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = info.biClrUsed * 4 + 54;
  fh.bfSize = fh.bfOffBits + info.biSizeImage;
  return fh;
}

bool IsOpen(HANDLE file) { return file != nullptr && file != INVALID_HANDLE_VALUE; }

}  // namespace

// Each callback gets the message in cookie order. With keepAnswer, m_cancelled ends up reflecting
// whether the last callback answered 1, because each answer overwrites the one before.
void CImageEngine::SendToCallbacks(uint32_t message, uint32_t percent, uint32_t length, uint8_t* data, bool keepAnswer) {
  // A copy of the map: a callback may remove itself.
  const std::map<uint32_t, IImageCallback*> callbacks = m_callbacks;
  for (const auto& [cookie, callback] : callbacks) {
    int32_t answer = callback->ImageCallback(message, 0, percent, length, data);
    if (keepAnswer) m_cancelled = answer == 1;
  }
}

void CImageEngine::DumpWrite(const void* data, uint32_t length) {
  DWORD written = 0;
  // Neither the write result nor the written count is checked.
  WriteFile(m_hDumpFile, data, length, &written, nullptr);
}

void CImageEngine::CloseDump() {
  if (IsOpen(m_hDumpFile)) CloseHandle(m_hDumpFile);
  m_hDumpFile = nullptr;
}

// Acts only while the output-ready attribute is non-zero, and reads the header object back from
// the event id as an address. It records the absolute height, width and depth for padding. It then
// writes the file and DIB headers to the stream, or sends the DIB header to the callbacks, whose
// answers may cancel.
void CImageEngine::OnOutputHeader() {
  if (GetAttributeLong(this, DV_ATTR_OUTPUT_READY) == 0) return;
  auto* header = reinterpret_cast<CImageHeader*>(GetAttributeLong(this, DV_EVT_OUTPUT_HEADER));
  if (!header) return;
  BITMAPINFOHEADER* info = header->InfoHeader();
  BITMAPFILEHEADER fh = FileHeaderFor(*info);
  m_announcedLines = static_cast<uint32_t>(info->biHeight < 0 ? -static_cast<int64_t>(info->biHeight) : info->biHeight);
  m_pixelsPerLine = info->biWidth;
  m_bitsPerPixel = info->biBitCount;
  if (m_pOutputStream) {
    // The bands arrive top line first: the stream's bitmap is top-down.
    if (info->biHeight > 0) info->biHeight = -info->biHeight;
    // The negation changed the shared header object, so the dump copy and RewriteHeaders later see
    // the top-down height. The file header was built before the change.
    WriteOutput(&fh, sizeof fh, STREAM_SEEK_END);
    std::vector<uint8_t> dib = header->CopyDibHeader();
    WriteOutput(dib.data(), static_cast<uint32_t>(dib.size()), STREAM_SEEK_END);
  } else {
    std::vector<uint8_t> dib = header->CopyDibHeader();
    SendToCallbacks(DV_IMAGE_CALLBACK_DIB_HEADER, 0, static_cast<uint32_t>(dib.size()), dib.data(), true);
  }
  // The dump file is opened once and kept until CloseDump. If it fails to open, nothing is dumped.
  if (!IsOpen(m_hDumpFile)) m_hDumpFile = GetCookedDumpFile();
  if (IsOpen(m_hDumpFile)) {
    DumpWrite(&fh, sizeof fh);
    // In the stream case the height is already negative. In the callback case it turns top-down
    // only when padding is on.
    if (m_pad && info->biHeight > 0) info->biHeight = -info->biHeight;
    std::vector<uint8_t> dib = header->CopyDibHeader();
    DumpWrite(dib.data(), static_cast<uint32_t>(dib.size()));
  }
}

void CImageEngine::OnOutputBand() {
  if (GetAttributeLong(this, DV_ATTR_OUTPUT_READY) == 0) return;
  auto* band = reinterpret_cast<CLineBand*>(GetAttributeLong(this, DV_EVT_OUTPUT_BAND));
  // The band rectangle is read before the null check. m_bandRect.bottom therefore follows the
  // latest band even without data, and OnEndOfPage takes it as the delivered line count.
  GetAttributeRect(this, DV_ATTR_OUTPUT_BAND_RECT, &m_bandRect);
  if (!band) return;
  const int64_t length64 = static_cast<int64_t>(m_bandRect.bottom - m_bandRect.top) * band->stride;
  // Rows times stride, clamped to 0..capacity*stride. For example, 60 rows at stride 100 with
  // capacity 50 give 5000 bytes.
  const uint32_t length = static_cast<uint32_t>(std::clamp<int64_t>(length64, 0, static_cast<int64_t>(band->capacity) * band->stride));
  if (IsOpen(m_hDumpFile)) DumpWrite(band->data, length);
  if (m_pOutputStream) {
    WriteOutput(band->data, length, STREAM_SEEK_END);
  } else {
    uint32_t percent = static_cast<uint32_t>(GetAttributeLong(this, DV_ATTR_PERCENT_DONE));
    SendToCallbacks(DV_IMAGECALLBACK_DIB_BUFFER, percent, length, band->data, true);
  }
}

// Shrinks the announced page to the delivered lines: height -delivered (top-down), and biSizeImage
// as the padded stride times it (1 bit, width 100: 16 bytes * 300 lines = 4800). The stream gets
// both headers at its start and is then sought back to its end. The dump gets the file header at 0
// and the info header at 14, and is cut after the pixel data.
void CImageEngine::RewriteHeaders(uint32_t delivered) {
  auto* header = reinterpret_cast<CImageHeader*>(GetAttributeLong(this, DV_EVT_OUTPUT_HEADER));
  if (!header) return;
  BITMAPINFOHEADER* info = header->InfoHeader();
  info->biHeight = -static_cast<int32_t>(delivered);
  info->biSizeImage = static_cast<uint32_t>(((info->biBitCount * info->biWidth + 31) / 32 * 4) * static_cast<int64_t>(delivered));
  BITMAPFILEHEADER fh = FileHeaderFor(*info);
  if (m_pOutputStream) {
    WriteOutput(&fh, sizeof fh, STREAM_SEEK_SET);
    std::vector<uint8_t> dib = header->CopyDibHeader();
    // STREAM_SEEK_CUR with offset 0 places the DIB header right after the file header.
    WriteOutput(dib.data(), static_cast<uint32_t>(dib.size()), STREAM_SEEK_CUR);
    if (SUCCEEDED(m_outputStatus)) {
      LARGE_INTEGER zero{};
      m_outputStatus = m_pOutputStream->Seek(zero, STREAM_SEEK_END, nullptr);
    }
  }
  if (IsOpen(m_hDumpFile)) {
    SeekFile(m_hDumpFile, 0);
    DumpWrite(&fh, sizeof fh);
    SeekFile(m_hDumpFile, 14);
    DumpWrite(info, 40);
    SeekFile(m_hDumpFile, fh.bfOffBits + info->biSizeImage);
    SetEndOfFile(m_hDumpFile);
  }
}

// Sends the missing lines to the callbacks as 0xFF bytes, at most 50 lines per message, all from
// one buffer. A cancel answer stops the loop. With 120 lines announced and 20 delivered, two
// chunks of 50 go out, at percent (20*100)/120 = 16 and (70*100)/120 = 58.
void CImageEngine::PadWithWhite(uint32_t delivered) {
  uint32_t missing = m_announcedLines - delivered;
  const int64_t stride = (static_cast<int64_t>(m_bitsPerPixel) * m_pixelsPerLine + 31) / 32 * 4;
  const int64_t bytes = std::min<uint32_t>(50, missing) * stride;
  // Nothing is sent when no line is missing, when the width is zero, or when a chunk would exceed
  // 32 bits.
  if (bytes <= 0 || bytes > INT32_MAX) return;
  auto* white = static_cast<uint8_t*>(CoTaskMemAlloc(static_cast<SIZE_T>(bytes)));
  if (!white) return;
  std::memset(white, 0xFF, static_cast<size_t>(bytes));
  while (missing > 0 && !m_cancelled) {
    uint32_t n = std::min<uint32_t>(50, missing);
    uint32_t percent = static_cast<uint32_t>((static_cast<uint64_t>(m_announcedLines - missing) * 100) / m_announcedLines);
    SendToCallbacks(DV_IMAGECALLBACK_DIB_BUFFER, percent, static_cast<uint32_t>(n * stride), white, true);
    missing -= n;
  }
  CoTaskMemFree(white);
}

void CImageEngine::OnEndOfPage() {
  // A page whose pipeline failed is neither repaired nor ended as good: the failure is what
  // DataAvailable and EndOfData report.
  if (m_pipelineStatus != 0) {
    CloseDump();
    return;
  }
  // The bottom of the last band rectangle is taken as the number of delivered lines; a negative
  // bottom counts as 0.
  const uint32_t delivered = static_cast<uint32_t>(std::max(0, m_bandRect.bottom));
  // Only a short page is repaired, and only when it is not cancelled and its stream writes have
  // not failed.
  if (!m_cancelled && !FAILED(m_outputStatus) && m_announcedLines > delivered) {
    if (m_pOutputStream || IsOpen(m_hDumpFile)) RewriteHeaders(delivered);
    // Padding goes to the callbacks only; a stream gets shrunk headers instead.
    if (m_pad && !m_pOutputStream) PadWithWhite(delivered);
  }
  // The final message keeps no answers, so it cannot change m_cancelled.
  if (!m_pOutputStream && !m_cancelled) SendToCallbacks(DV_IMAGECALLBACK_TERM, 100, 0, nullptr, false);
  CloseDump();
}
