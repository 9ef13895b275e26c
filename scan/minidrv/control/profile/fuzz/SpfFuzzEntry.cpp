// Fuzzing entry for the profile unpacker and tokeniser.
#include "SpfFuzzEntry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CScannerProfile.h"
#include "SpfUnpack.h"

namespace {

// A read-only stream over the fuzz input.
class MemoryStream : public IStream {
 public:
  MemoryStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  STDMETHOD(QueryInterface)(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override {
    size_t n = std::min<size_t>(cb, m_size - m_pos);
    if (n) std::memcpy(pv, m_data + m_pos, n);
    m_pos += n;
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return S_OK;
  }
  STDMETHOD(Write)(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHOD(Seek)(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHOD(SetSize)(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHOD(Commit)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Revert)() override { return E_NOTIMPL; }
  STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Stat)(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Clone)(IStream**) override { return E_NOTIMPL; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

const char* const kKeywords[] = {"VERSION", "FB", "SLIDE", "NEG6X3", "NEGCOEFFS", "FBCOEFFS_2", "SHARP_SMOOTH_2",
                                 "DARK_VALUES_2", "DEFAULTS", "EXCLUSION_AREAS", "JPEG_QFACTOR_24", "fb"};

}  // namespace

int SpfFuzzOne(const uint8_t* data, size_t size) {
  std::vector<SpfNode> table(kSpfNodeTableSize);
  // Guard bytes after the area show a write past its end.
  std::vector<char> text(kProfileTextSize + 16, '\x5A');
  MemoryStream stream(data, size);
  int32_t result = UnpackSPFStream(table.data(), &stream, text.data(), kProfileTextSize);
  if (result < 0 || result > 4) std::abort();
  if (std::memchr(text.data(), 0, kProfileTextSize) == nullptr) std::abort();
  for (size_t i = kProfileTextSize; i < text.size(); ++i)
    if (text[i] != '\x5A') std::abort();

  // The same bytes as a profile text.
  std::vector<char> plain(data, data + std::min<size_t>(size, kProfileTextSize - 1));
  plain.push_back('\0');
  std::vector<double> values(64);
  for (const char* keyword : kKeywords)
    for (uint16_t count : {1, 9, 17, 64}) CScannerProfile::GetValues(keyword, "", values.data(), count, plain.data());
  CScannerProfile::GetValues("FB", "TS", values.data(), 9, plain.data());
  return 0;
}
