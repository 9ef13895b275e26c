// IStream over movable global memory.
#include "HGlobalStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Base.h"
#include "platform/Boundary.h"

namespace platform::com {

namespace {

// Answered only by HGlobalStream, so that GetHGlobalFromStream can recognise its streams.
DEFINE_GUID(IID_HGlobalStreamSelf, 0x6d1a3b52, 0x0c4e, 0x4f7a, 0x9b, 0x31, 0x58, 0x2e, 0xd4, 0x07, 0xc6, 0x9f);

// Size of the buffer CopyTo moves data through in each round.
constexpr ULONG kCopyChunk = 64 * 1024;

}  // namespace

// Runs when the last stream or clone sharing the block lets go of it. The memory is freed only
// when the creator asked for that.
HGlobalStream::Block::~Block() {
  if (deleteOnRelease && handle) GlobalFree(handle);
}

HRESULT HGlobalStream::Create(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  auto block = std::make_shared<Block>();
  if (hGlobal) {
    SIZE_T size = GlobalSize(hGlobal);
    // Sizes and positions are ULONG, so a block larger than 0xFFFFFFFF bytes is refused.
    if (size > 0xFFFFFFFFu) return E_INVALIDARG;
    block->handle = hGlobal;
    block->size = static_cast<ULONG>(size);
  } else {
    // A null handle gets a new zero-byte movable block. That block is also freed on release only
    // when fDeleteOnRelease is set.
    block->handle = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block->handle) return E_OUTOFMEMORY;
  }
  block->deleteOnRelease = fDeleteOnRelease != FALSE;
  *ppstm = new HGlobalStream(std::move(block), 0);
  return S_OK;
}

HRESULT HGlobalStream::BlockOf(IStream* stream, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  void* self = nullptr;
  // The private interface is answered only by HGlobalStream, so any other stream fails here and
  // the cast below only ever applies to this class. The reference the query adds is given back
  // once the handle is read.
  if (!stream || FAILED(stream->QueryInterface(IID_HGlobalStreamSelf, &self))) return E_INVALIDARG;
  auto* hs = static_cast<HGlobalStream*>(self);
  {
    // The handle is read under the lock because Resize may replace it.
    std::lock_guard<std::mutex> guard(hs->m_block->lock);
    *phglobal = hs->m_block->handle;
  }
  hs->Release();
  return S_OK;
}

HRESULT HGlobalStream::Resize(ULONG size) {
  Block& b = *m_block;
  if (size == b.size) return S_OK;
  // GlobalReAlloc may move the block, so the handle it returns replaces the old one.
  HGLOBAL handle = GlobalReAlloc(b.handle, size, GMEM_MOVEABLE);
  if (!handle) return E_OUTOFMEMORY;
  // Growth is zero-filled. For example, going from 10 to 16 bytes sets bytes 10 to 15 to 0, so a
  // write past the end leaves zeros in the gap.
  if (size > b.size) {
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(handle));
    if (!bytes) return E_OUTOFMEMORY;
    std::memset(bytes + b.size, 0, size - b.size);
    GlobalUnlock(handle);
  }
  b.handle = handle;
  b.size = size;
  return S_OK;
}

STDMETHODIMP HGlobalStream::QueryInterface(REFIID riid, void** ppvObject) try {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream || riid == IID_HGlobalStreamSelf) {
    *ppvObject = static_cast<IStream*>(this);
    // Every successful query hands out a new reference.
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP_(ULONG) HGlobalStream::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) HGlobalStream::Release() {
  ULONG refs = --m_refs;
  // Deleting a stream drops only its share of the block; clones keep the block alive.
  if (refs == 0) delete this;
  return refs;
}

STDMETHODIMP HGlobalStream::Read(void* pv, ULONG cb, ULONG* pcbRead) try {
  if (pcbRead) *pcbRead = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  Block& b = *m_block;
  std::lock_guard<std::mutex> guard(b.lock);
  // Reading at or past the end yields 0 bytes and S_OK. For example, with size 100, position 90
  // and cb 20, 10 bytes are copied.
  ULONG count = m_position < b.size ? std::min(cb, b.size - m_position) : 0;
  if (count > 0) {
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(b.handle));
    if (!bytes) return E_OUTOFMEMORY;
    std::memcpy(pv, bytes + m_position, count);
    GlobalUnlock(b.handle);
    m_position += count;
  }
  if (pcbRead) *pcbRead = count;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP HGlobalStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) try {
  if (pcbWritten) *pcbWritten = 0;
  if (cb == 0) return S_OK;
  if (!pv) return STG_E_INVALIDPOINTER;
  Block& b = *m_block;
  std::lock_guard<std::mutex> guard(b.lock);
  // Makes sure position plus cb fits in 32 bits before the sum is formed.
  if (cb > 0xFFFFFFFFu - m_position) return STG_E_MEDIUMFULL;
  ULONG end = m_position + cb;
  // Writing past the end grows the block to exactly the new end. For example, size 10, position 20
  // and cb 5 resize to 25, zeroing bytes 10 to 24 before bytes 20 to 24 are written.
  if (end > b.size && FAILED(Resize(end))) return STG_E_MEDIUMFULL;
  BYTE* bytes = static_cast<BYTE*>(GlobalLock(b.handle));
  if (!bytes) return STG_E_MEDIUMFULL;
  std::memcpy(bytes + m_position, pv, cb);
  GlobalUnlock(b.handle);
  m_position = end;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP HGlobalStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) try {
  Block& b = *m_block;
  std::lock_guard<std::mutex> guard(b.lock);
  HRESULT hr = S_OK;
  LONGLONG base = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = m_position; break;
    case STREAM_SEEK_END: base = b.size; break;
    default: hr = STG_E_SEEKERROR; break;
  }
  if (SUCCEEDED(hr)) {
    // base is below 2^32, so the sum cannot overflow unless the move is near the 64-bit limit.
    LONGLONG move = dlibMove.QuadPart;
    // A forward move beyond 32 bits is forced to -1 so that it fails the range test below instead
    // of being added.
    bool overflow = move > 0 && move > 0xFFFFFFFFLL;
    LONGLONG target = overflow ? -1 : base + move;
    // For example, STREAM_SEEK_END on 100 bytes with a move of -150 gives -50 and fails. The
    // position then stays unchanged but is still reported.
    if (target < 0 || target > 0xFFFFFFFFLL) {
      hr = STG_E_SEEKERROR;
    } else {
      m_position = static_cast<ULONG>(target);
    }
  }
  if (plibNewPosition) plibNewPosition->QuadPart = m_position;
  return hr;
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP HGlobalStream::SetSize(ULARGE_INTEGER libNewSize) try {
  if (libNewSize.QuadPart > 0xFFFFFFFFu) return STG_E_INVALIDFUNCTION;
  std::lock_guard<std::mutex> guard(m_block->lock);
  // Shrinking leaves seek positions as they are; a later read beyond the new end returns 0 bytes.
  return Resize(static_cast<ULONG>(libNewSize.QuadPart));
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP HGlobalStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) try {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!pstm) return STG_E_INVALIDPOINTER;
  std::vector<BYTE> buffer;
  ULONGLONG totalRead = 0, totalWritten = 0;
  HRESULT hr = S_OK;
  while (totalRead < cb.QuadPart) {
    ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(kCopyChunk, cb.QuadPart - totalRead));
    buffer.resize(want);
    ULONG got = 0;
    // Read takes and drops the lock on its own and advances this stream's position. Copying stops
    // at the end of the stream (got == 0) or after a short or failed write.
    hr = Read(buffer.data(), want, &got);
    if (FAILED(hr) || got == 0) break;
    totalRead += got;
    // The target is written without this stream's lock: it may be a clone of this stream.
    ULONG written = 0;
    hr = pstm->Write(buffer.data(), got, &written);
    totalWritten += written;
    if (FAILED(hr) || written < got) break;
  }
  if (pcbRead) pcbRead->QuadPart = totalRead;
  if (pcbWritten) pcbWritten->QuadPart = totalWritten;
  return hr;
} catch (...) {
  return platform::FailedHr();
}

// Writes go straight into the block, so there is nothing to commit or revert.
STDMETHODIMP HGlobalStream::Commit(DWORD) { return S_OK; }

STDMETHODIMP HGlobalStream::Revert() { return S_OK; }

// Region locking is not supported in either direction.
STDMETHODIMP HGlobalStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP HGlobalStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP HGlobalStream::Stat(STATSTG* pstatstg, DWORD) try {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  std::memset(pstatstg, 0, sizeof *pstatstg);
  pstatstg->type = STGTY_STREAM;  // a stream over memory has no name
  pstatstg->grfMode = STGM_READWRITE;
  std::lock_guard<std::mutex> guard(m_block->lock);
  pstatstg->cbSize.QuadPart = m_block->size;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP HGlobalStream::Clone(IStream** ppstm) try {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  ULONG position;
  {
    std::lock_guard<std::mutex> guard(m_block->lock);
    position = m_position;
  }
  *ppstm = new HGlobalStream(m_block, position);
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

}  // namespace platform::com

PLATFORM_API HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) try {
  return platform::com::HGlobalStream::Create(hGlobal, fDeleteOnRelease, ppstm);
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) try {
  return platform::com::HGlobalStream::BlockOf(pstm, phglobal);
} catch (...) {
  return platform::FailedHr();
}
