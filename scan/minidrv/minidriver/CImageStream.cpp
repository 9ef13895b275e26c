// The front end's image stream.
#include "CImageStream.h"

#include <algorithm>
#include <cstring>

#include "CImageEngine.h"

namespace {
// Raised in AddRef when a stream's count goes from 0 to 1 and lowered in the destructor, so it
// counts the streams in use.
std::atomic<LONG> g_liveStreams{0};
// The 14 bytes of BITMAPFILEHEADER plus the 40 of BITMAPINFOHEADER. Offset 46 = 14 + 32 is the
// info header's biClrUsed.
constexpr uint32_t kHeaderBytes = 54;
constexpr uint32_t kClrUsedOffset = 46;
}  // namespace

LONG CImageStream::LiveCount() { return g_liveStreams.load(); }

CImageStream::~CImageStream() { --g_liveStreams; }

// The reference count is left alone, so a stream can be reset between pages while it is held.
void CImageStream::Reset(CImageEngine* engine) {
  m_pEngine = engine;
  m_headerPending = 1;
  m_bytesWritten = m_bytesRead = 0;
  m_data.clear();
  m_header.clear();
}

STDMETHODIMP CImageStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream))
    *ppv = static_cast<IStream*>(this);
  else if (IsEqualIID(riid, IID_IImageStreamCounters))
    *ppv = static_cast<CImageStreamCounters*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CImageStream::AddRef() {
  ULONG refs = ++m_refs;
  if (refs == 1) ++g_liveStreams;
  return refs;
}

STDMETHODIMP_(ULONG) CImageStream::Release() {
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

STDMETHODIMP CImageStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (!pv && cb) return E_POINTER;
  // The count is bounded by both the counters and the queue, so a read never returns more than was
  // written and not yet read. An empty queue gives 0 bytes with S_OK.
  uint32_t available = m_bytesWritten - m_bytesRead;
  uint32_t n = std::min<uint32_t>(cb, std::min<uint32_t>(available, uint32_t(m_data.size())));
  std::copy_n(m_data.begin(), n, static_cast<uint8_t*>(pv));
  m_data.erase(m_data.begin(), m_data.begin() + n);
  m_bytesRead += n;
  if (pcbRead) *pcbRead = n;
  return S_OK;
}

STDMETHODIMP CImageStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (!pv && cb) return E_POINTER;
  const uint8_t* bytes = static_cast<const uint8_t*>(pv);
  m_data.insert(m_data.end(), bytes, bytes + cb);
  // The first 54 bytes are copied aside as they arrive, across any number of writes. The engine is
  // started only by a later write, once the bytes written before that write cover the header and
  // the palette. A lone 54-byte header with no palette therefore starts the engine on the next
  // write, whose bytes are already queued. A 256-entry palette needs 54 + 1024 = 1078 bytes first.
  if (m_bytesWritten < kHeaderBytes) {
    uint32_t take = std::min<uint32_t>(kHeaderBytes - m_bytesWritten, cb);
    m_header.insert(m_header.end(), bytes, bytes + take);
  } else if (m_headerPending && m_header.size() == kHeaderBytes) {
    uint32_t clrUsed = 0;
    std::memcpy(&clrUsed, m_header.data() + kClrUsedOffset, sizeof clrUsed);
    // A palette count beyond 256 entries cannot belong to a header this front end wrote.
    if (clrUsed <= 256 && m_bytesWritten >= kHeaderBytes + 4 * clrUsed && m_pEngine) {
      m_pEngine->SetImageSource(this);
      m_pEngine->BeginScan();
      m_pEngine->StartImage();
      m_headerPending = 0;
    }
  }
  m_bytesWritten += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}
