// The head of every chain: the page's bitmap from the front end's image stream.
#include "CBmpSourceNode.h"

#include <algorithm>
#include <new>
#include <string>

#include "AttributeIds.h"
#include "platform/Base.h"
#include "platform/Windowing.h"
#ifdef QX_SCAN_FROM_FILE
#include "platform/Registry.h"
#endif

namespace {

#ifdef QX_SCAN_FROM_FILE
// Test builds only: a per-user switch makes the engine read a bitmap file as the scan.
CBmpReader* OpenTestBitmap() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\Stovemark", 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  CBmpReader* reader = nullptr;
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, u"ScanFromFile", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && value != 0) {
    char16_t path[130] = {};
    size = sizeof path - sizeof(char16_t);
    if (RegQueryValueExW(key, u"ScanFilePath", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
      reader = new CBmpFileReader(path);
  }
  RegCloseKey(key);
  return reader;
}
#endif

}  // namespace

int32_t CBmpSourceNode::FormatCodeForDepth(int32_t bitCount, bool g) {
  switch (bitCount) {
    case 1: return 24;
    case 8: return g ? 21 : 12;
    case 16: return 19;
    case 24: return g ? 6 : 2;
    case 48: return 9;
    default: return -1;
  }
}

CBmpSourceNode::CBmpSourceNode(AttributeBus* bus) : CImageSourceNode(bus) {
  if (IStream* stream = reinterpret_cast<IStream*>(GetAttributeLong(this, DV_ATTR_IMAGE_SOURCE)))
    m_pReader.reset(new CBmpStreamReader(stream));
#ifdef QX_SCAN_FROM_FILE
  else
    m_pReader.reset(OpenTestBitmap());
#endif
  if (!m_pReader) throw std::runtime_error("");
  m_ready = true;
  RegisterAttribute(this, DV_ATTR_SOURCE_READY);
  const bool g = GetAttributeLong(this, DV_ATTR_SCANNER_GAMMA_FIXED) != 0;
  const BITMAPINFOHEADER& info = m_pReader->infoHeader;
  m_bitsPerPixel = info.biBitCount;
  RegisterAttribute(this, DV_ATTR_SOURCE_BITS_PER_PIXEL);
  const int32_t code = FormatCodeForDepth(info.biBitCount, g);
  if (code < 0) throw std::runtime_error(kBadBmpText);
  outputFormat.SetFormat(static_cast<uint32_t>(code));
  outputFormat.SetLayout(1);
  outputFormat.SetWidth(info.biWidth);
  outputFormat.SetLines(m_pReader->LineCount());
  outputFormat.xResolution = CBmpReader::Resolution(info.biXPelsPerMeter);
  outputFormat.yResolution = CBmpReader::Resolution(info.biYPelsPerMeter);
  outputFormat.xScale = outputFormat.yScale = 100;
  outputFormat.rescaleFactor = 2.0;
  RegisterAttribute(this, DV_ATTR_SOURCE_PRESENT);
  RegisterAttribute(this, DV_ATTR_SOURCE_SWITCH);
  // Making the source can take a while on the calling thread: let its windows answer meanwhile
  // (a bounded number of messages, never a wait).
  MSG message;
  for (int i = 0; i < 20 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

CBmpSourceNode::~CBmpSourceNode() {
  UnregisterAttribute(this, DV_ATTR_SOURCE_READY);
  UnregisterAttribute(this, DV_ATTR_SOURCE_BITS_PER_PIXEL);
  UnregisterAttribute(this, DV_ATTR_SOURCE_PRESENT);
  UnregisterAttribute(this, DV_ATTR_SOURCE_SWITCH);
}

int64_t CBmpSourceNode::GetAttribute(int32_t id) {
  switch (id) {
    case DV_ATTR_SOURCE_BITS_PER_PIXEL: return m_bitsPerPixel;
    case DV_ATTR_SOURCE_PRESENT: return 1;
    case DV_ATTR_SOURCE_SWITCH: return m_sourceSwitch ? 1 : 0;
    case DV_ATTR_SOURCE_READY: return m_ready ? 1 : 0;
    default: return 0;
  }
}

void CBmpSourceNode::SetAttribute(int32_t id, int64_t value) {
  if (id == DV_ATTR_SOURCE_SWITCH) m_sourceSwitch = value != 0;
}

PipelineStatus CBmpSourceNode::ReadLines(int32_t& count, CLineBand* band) {
  PipelineStatus status = CTransformNode::ReadLines(count, band);
  if (status != kStatusOk) return status;
  int32_t n = std::min(count, outputFormat.lines - m_linesRead);
  count = 0;
  if (n <= 0) return kStatusOk;
  if (!band || !band->data || band->capacity < n || !m_pReader->ReadLines(band->data, m_linesRead, n))
    return kStatusSourceReadFailed;
  // The reader hands over the lines that have arrived, which may be fewer or none while the page
  // is still coming; the lines never sent are the engine's to pad at the end of the page.
  count = n;
  m_linesRead += n;
  return kStatusOk;
}

PipelineStatus CBmpSourceNode::Close() {
  m_linesRead = 0;
  return CTransformNode::Close();
}

CBmpSourceNode* CSourceNodeFactory::Create() {
  try {
    return new CBmpSourceNode(m_pBus);
  } catch (const std::runtime_error& e) {
    // Inside the image-acquisition service nobody can answer a dialog: the reason goes to the
    // debug log and the caller records the failure.
    if (e.what()[0] != '\0') OutputDebugStringA((std::string("CSourceNodeFactory: ") + e.what() + "\n").c_str());
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
