// IStream over a block of movable global memory (CreateStreamOnHGlobal).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/Com.h"

namespace platform::com {

// A stream whose bytes are the global memory block itself: the block grows and shrinks with the
// stream, and GetHGlobalFromStream hands it out. Clones share the block and its size, each with
// its own seek position. Sizes and positions are limited to 32 bits, as for the platform's.
class HGlobalStream final : public IStream {
 public:
  // A stream over hGlobal (a new block when null) at position 0, with one reference.
  static HRESULT Create(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);
  // The block under `stream` when it is an HGlobalStream; E_INVALIDARG otherwise.
  static HRESULT BlockOf(IStream* stream, HGLOBAL* phglobal);

  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) override;
  STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  STDMETHOD(Commit)(DWORD grfCommitFlags) override;
  STDMETHOD(Revert)() override;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) override;
  STDMETHOD(Clone)(IStream** ppstm) override;

 private:
  // The memory shared by a stream and its clones.
  struct Block {
    std::mutex lock;
    HGLOBAL handle = nullptr;
    ULONG size = 0;
    bool deleteOnRelease = false;
    ~Block();
  };

  HGlobalStream(std::shared_ptr<Block> block, ULONG position) : m_block(std::move(block)), m_position(position) {}
  ~HGlobalStream() = default;
  // Resizes the block to `size` bytes (zeroing what grows). Called with the block's lock held.
  HRESULT Resize(ULONG size);

  std::atomic<ULONG> m_refs{1};
  std::shared_ptr<Block> m_block;
  ULONG m_position;  // guarded by the block's lock
};

}  // namespace platform::com
