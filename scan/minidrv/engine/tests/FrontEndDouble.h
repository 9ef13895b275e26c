// Test doubles of the minidriver front end: its first-in first-out image stream, an image callback
// that records the messages, and the switch of the processed-image dump file.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CImageEngine.h"
#include "FrontEndServices.h"
#include "IImageCallback.h"
#include "platform/Com.h"

// The front end's in-memory stream: Write appends, Read takes from the front (fewer bytes when
// fewer are stored, never an error). Counts bytes written and read. Not reference counted: the
// test owns it. With an engine attached it starts the engine's page as the front end's stream
// does: the first write that finds the headers and the palette complete calls SetImageSource,
// BeginScan and StartImage, once per page (NewPage starts the next one).
class FakeImageStream : public CImageStreamCounters {
 public:
  STDMETHOD(QueryInterface)(REFIID, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHOD(Seek)(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHOD(SetSize)(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHOD(Commit)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Revert)() override { return E_NOTIMPL; }
  STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Stat)(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Clone)(IStream**) override { return E_NOTIMPL; }

  void Append(const std::vector<uint8_t>& bytes);
  // Forgets the stored bytes and the counters: the next writes are a new page.
  void NewPage();
  uint32_t bytesWritten() const { return m_bytesWritten; }
  uint32_t bytesRead() const { return m_bytesRead; }
  HRESULT failReadsWith = S_OK;  // a failing HRESULT makes every Read fail
  CImageEngine* engine = nullptr;

 private:
  std::vector<uint8_t> m_bytes;  // stored bytes; those before m_front were read
  size_t m_front = 0;
  uint8_t m_headers[54] = {};
  bool m_pageStarted = false;
};

struct CallbackMessage {
  uint32_t message;
  uint32_t percent;
  uint32_t length;
  std::vector<uint8_t> data;
};

// Records every message; answers `answer` (1 cancels) to the message numbers in cancelOn.
class RecordingCallback : public IImageCallback {
 public:
  int32_t ImageCallback(uint32_t message, uint32_t reserved, uint32_t percent, uint32_t length, uint8_t* data) override;
  std::vector<CallbackMessage> messages;
  uint32_t cancelOn = 0;  // message number answered with 1, 0 for none
};

// While set, GetCookedDumpFile creates this file anew and returns its handle.
void SetCookedDumpPath(const std::u16string& path);

// An in-memory WIA item: 32-bit and byte-vector properties by id. Reads of a property that does not
// exist, or whose id is in failReads, fail with E_FAIL; writes are recorded in order and stored.
// Unbound (bound = false) every operation answers E_POINTER, as the front end's accessor does.
class FakeWiaItemProps : public IWiaItemProps {
 public:
  HRESULT ReadLong(DWORD id, LONG* value) override;
  HRESULT ReadString(DWORD id, BSTR* value) override;
  HRESULT ReadGuid(DWORD id, GUID* value) override;
  HRESULT ReadBinary(DWORD id, DWORD size, BYTE* destination) override;
  HRESULT WriteLong(DWORD id, LONG value) override;
  HRESULT WriteString(DWORD id, LPCWSTR value) override;
  HRESULT WriteGuid(DWORD id, REFGUID value) override;

  bool bound = true;
  std::map<DWORD, LONG> longs;
  std::map<DWORD, std::vector<uint8_t>> binaries;
  std::set<DWORD> failReads;
  std::vector<std::pair<DWORD, LONG>> writes;
  std::vector<DWORD> reads;  // every id asked for, in order
};

// An engine whose processing graph makes no source and builds no chain: the input stage's ids and
// switches exist, but pages go through the nodes (or the pump) the test puts on the bus itself.
class BareEngine : public CImageEngine {
 protected:
  CInputStage* CreatePipeline() override;
};
