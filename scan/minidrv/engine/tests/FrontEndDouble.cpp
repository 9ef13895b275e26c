// Test doubles of the minidriver front end.
#include "FrontEndDouble.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "CInputStage.h"
#include "platform/Files.h"

// Every supported interface id yields the same pointer, cast to CImageStreamCounters; nothing is
// counted, since AddRef and Release always answer 1.
HRESULT FakeImageStream::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid != IID_IUnknown && iid != IID_IStream && iid != IID_ISequentialStream && iid != IID_IImageStreamCounters)
    return E_NOINTERFACE;
  *ppv = static_cast<CImageStreamCounters*>(this);
  return S_OK;
}

HRESULT FakeImageStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  // A failing failReadsWith is returned before anything is consumed, so the stored bytes and
  // counters stay as they were.
  if (FAILED(failReadsWith)) return failReadsWith;
  // Takes at most what remains after m_front: with 10 bytes stored, m_front 4 and cb 8, n is 6,
  // and the buffer then empties.
  ULONG n = static_cast<ULONG>(std::min<size_t>(cb, m_bytes.size() - m_front));
  std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_front), n, static_cast<uint8_t*>(pv));
  m_front += n;
  if (m_front == m_bytes.size()) {
    m_bytes.clear();
    m_front = 0;
  } else if (m_front > (1u << 20) && m_front > m_bytes.size() / 2) {
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_front));
    m_front = 0;
  }
  m_bytesRead += n;
  if (pcbRead) *pcbRead = n;
  return S_OK;
}

HRESULT FakeImageStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  const auto* p = static_cast<const uint8_t*>(pv);
  const uint32_t before = m_bytesWritten;
  // Keeps the first 54 bytes written, across calls: with 50 already written and cb 10, only
  // p[0..3] land in m_headers[50..53].
  for (uint32_t i = before; i < 54 && i - before < cb; ++i) m_headers[i] = p[i - before];
  m_bytes.insert(m_bytes.end(), p, p + cb);
  m_bytesWritten += cb;
  if (pcbWritten) *pcbWritten = cb;
  // Uses the bytes written before this call, so the page starts on the first write after the
  // headers and palette were complete. For 256 colours that means at least 1078 bytes were already
  // stored.
  if (engine && !m_pageStarted && before >= 54) {
    uint32_t colours = 0;
    std::memcpy(&colours, m_headers + 46, 4);  // biClrUsed
    // A colour count above 256 never starts the page.
    if (colours <= 256 && before >= 54 + 4 * colours) {
      m_pageStarted = true;
      engine->SetImageSource(this);
      engine->BeginScan();
      engine->StartImage();
    }
  }
  return S_OK;
}

// m_headers is left alone because resetting m_bytesWritten makes the next page's first 54 bytes
// overwrite it.
void FakeImageStream::NewPage() {
  m_bytes.clear();
  m_front = 0;
  m_bytesWritten = 0;
  m_bytesRead = 0;
  m_pageStarted = false;
}

void FakeImageStream::Append(const std::vector<uint8_t>& bytes) {
  Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
}

int32_t RecordingCallback::ImageCallback(uint32_t message, uint32_t, uint32_t percent, uint32_t length, uint8_t* data) {
  CallbackMessage m{message, percent, length, {}};
  if (data) m.data.assign(data, data + length);
  messages.push_back(std::move(m));
  return message == cancelOn ? 1 : 0;
}

HRESULT FakeWiaItemProps::ReadLong(DWORD id, LONG* value) {
  if (!bound) return E_POINTER;
  if (!value) return E_INVALIDARG;
  // The id is recorded after the binding and pointer checks, even when the read then fails.
  reads.push_back(id);
  auto it = longs.find(id);
  if (it == longs.end() || failReads.count(id)) return E_FAIL;
  *value = it->second;
  return S_OK;
}

HRESULT FakeWiaItemProps::ReadString(DWORD, BSTR* value) {
  if (!bound) return E_POINTER;
  if (!value) return E_INVALIDARG;
  return E_FAIL;
}

HRESULT FakeWiaItemProps::ReadGuid(DWORD, GUID* value) {
  if (!bound) return E_POINTER;
  if (!value) return E_INVALIDARG;
  return E_FAIL;
}

HRESULT FakeWiaItemProps::ReadBinary(DWORD id, DWORD size, BYTE* destination) {
  if (!bound) return E_POINTER;
  if (!destination) return E_INVALIDARG;
  reads.push_back(id);
  auto it = binaries.find(id);
  if (it == binaries.end() || failReads.count(id)) return E_FAIL;
  if (it->second.size() < size) return S_OK;  // a shorter property leaves the destination as it was
  std::copy_n(it->second.begin(), size, destination);
  return S_OK;
}

HRESULT FakeWiaItemProps::WriteLong(DWORD id, LONG value) {
  if (!bound) return E_POINTER;
  writes.emplace_back(id, value);
  // Stored in longs, so a later ReadLong returns it unless the id is in failReads.
  longs[id] = value;
  return S_OK;
}

HRESULT FakeWiaItemProps::WriteString(DWORD, LPCWSTR) { return bound ? S_OK : E_POINTER; }

HRESULT FakeWiaItemProps::WriteGuid(DWORD, REFGUID) { return bound ? S_OK : E_POINTER; }

namespace {

class NoChainStage : public CInputStage {
 public:
  explicit NoChainStage(AttributeBus* bus) : CInputStage(bus) {}
  // No source node is made and BuildChain hands back its node unchanged, so the stage adds nothing
  // between the bus and the test's own nodes.
  CImageSourceNode* CreateSource() override { return nullptr; }
  CTransformNode* BuildChain(CTransformNode* node) override { return node; }
};

}  // namespace

CInputStage* BareEngine::CreatePipeline() { return new NoChainStage(Bus()); }
