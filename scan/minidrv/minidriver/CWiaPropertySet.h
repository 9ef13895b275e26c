// The builder of one item's WIA properties: entries are collected with their valid values and
// written to the item in one commit. The first failed add is kept and blocks the commit.
#pragma once

#include <vector>

#include "platform/ImageAcquisition.h"

class CWiaPropertySet {
 public:
  CWiaPropertySet() = default;
  ~CWiaPropertySet();
  CWiaPropertySet(const CWiaPropertySet&) = delete;
  CWiaPropertySet& operator=(const CWiaPropertySet&) = delete;

  // Every add replaces an entry of the same id (the new one goes to the end). Names are not copied:
  // they are constants of the program.
  void AddLong(PROPID id, LPCWSTR name, ULONG access, LONG value);
  void AddFlag(PROPID id, LPCWSTR name, ULONG access, LONG value, LONG validBits);
  // Added only when min < max, min <= nominal <= max, min <= value <= max, step > 0 and the name is
  // given; otherwise nothing is added and no error is recorded.
  void AddRange(PROPID id, LPCWSTR name, ULONG access, LONG value, LONG nominal, LONG min, LONG max, LONG step);
  void AddList(PROPID id, LPCWSTR name, ULONG access, LONG value, LONG nominal, const std::vector<LONG>& list);
  void AddString(PROPID id, LPCWSTR name, ULONG access, LPCWSTR value);
  void AddGuid(PROPID id, LPCWSTR name, ULONG access, REFGUID value);
  void AddGuidList(PROPID id, LPCWSTR name, ULONG access, REFGUID value, REFGUID nominal,
                   const std::vector<GUID>& list);
  void AddBinary(PROPID id, LPCWSTR name, ULONG access, ULONG size, const BYTE* bytes);

  // Frees every entry and starts clean: a failure of an earlier build does not carry over (it
  // still blocked that build's own commit).
  void Clear();
  HRESULT GetHResult() const { return m_hr; }
  // Writes every entry to the item: names, values, then attributes. The recorded error when there
  // is one; E_INVALIDARG without an item; S_OK for an empty set.
  HRESULT Commit(BYTE* item);
  size_t Count() const { return m_entries.size(); }

 private:
  struct Entry {
    LPCWSTR name = nullptr;
    PROPID id = 0;
    PROPVARIANT value{};
    PROPSPEC spec{};
    WIA_PROPERTY_INFO info{};
    bool ownsList = false;      // info's LONG list
    bool ownsGuidList = false;  // info's GUID list
    ~Entry();
  };
  Entry* NewEntry(PROPID id, LPCWSTR name, ULONG access, VARTYPE type);
  void Fail(HRESULT hr) {
    if (SUCCEEDED(m_hr)) m_hr = hr;
  }

  std::vector<Entry*> m_entries;
  HRESULT m_hr = S_OK;
};
