// The in-memory image stream through which a page's raw scan reaches the image engine as a BMP:
// bytes written are queued until the engine reads them; once the headers and the palette of a page
// are in, the stream starts the engine on itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "FrontEndServices.h"

class CImageEngine;

class CImageStream final : public CImageStreamCounters {
 public:
  CImageStream() = default;
  CImageStream(const CImageStream&) = delete;
  CImageStream& operator=(const CImageStream&) = delete;

  // Live streams of the module.
  static LONG LiveCount();
  // Starts a page for `engine`: counters, queue and header emptied, the engine to be started.
  void Reset(CImageEngine* engine);

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHOD(Seek)(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHOD(SetSize)(ULARGE_INTEGER) override { return S_OK; }
  STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHOD(Commit)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Revert)() override { return E_NOTIMPL; }
  STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Stat)(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Clone)(IStream**) override { return E_NOTIMPL; }

 private:
  ~CImageStream();

  CImageEngine* m_pEngine = nullptr;
  std::atomic<ULONG> m_refs{0};
  std::deque<uint8_t> m_data;
  std::vector<uint8_t> m_header;
  uint8_t m_headerPending = 1;
};
