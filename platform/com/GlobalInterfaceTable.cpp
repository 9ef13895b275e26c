// The process's global interface table.
#include "GlobalInterfaceTable.h"
#include "platform/Boundary.h"

namespace platform::com {

GlobalInterfaceTable& GlobalInterfaceTable::Instance() {
  // Allocated and never deleted, so no destructor runs at process exit and the same table serves
  // every caller until then.
  static GlobalInterfaceTable* table = new GlobalInterfaceTable;  // lives as long as the process
  return *table;
}

HRESULT GlobalInterfaceTable::Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The table cannot be aggregated. Every creation hands out the single process-wide instance.
  if (outer) return CLASS_E_NOAGGREGATION;
  return Instance().QueryInterface(riid, ppv);
}

void GlobalInterfaceTable::RevokeAll() {
  std::map<DWORD, IUnknown*> entries;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Swapping empties the table in one step under the lock. Registrations made after this point
    // land in the fresh map and are not released here.
    entries.swap(m_entries);
  }
  // Released outside the lock: an object's destructor may use the table.
  for (auto& entry : entries) entry.second->Release();
}

STDMETHODIMP GlobalInterfaceTable::QueryInterface(REFIID riid, void** ppvObject) try {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IGlobalInterfaceTable) {
    *ppvObject = static_cast<IGlobalInterfaceTable*>(this);
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP_(ULONG) GlobalInterfaceTable::AddRef() { return 1; }

STDMETHODIMP_(ULONG) GlobalInterfaceTable::Release() { return 1; }

STDMETHODIMP GlobalInterfaceTable::RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) try {
  if (!pUnk || !pdwCookie) return E_INVALIDARG;
  *pdwCookie = 0;
  void* stored = nullptr;
  // The reference this QueryInterface adds is the one the entry keeps until it is revoked. On
  // failure nothing is stored and the cookie stays 0.
  HRESULT hr = pUnk->QueryInterface(riid, &stored);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> guard(m_lock);
  DWORD cookie = m_nextCookie++;
  while (cookie == 0 || m_entries.count(cookie)) cookie = m_nextCookie++;
  m_entries.emplace(cookie, static_cast<IUnknown*>(stored));
  *pdwCookie = cookie;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP GlobalInterfaceTable::RevokeInterfaceFromGlobal(DWORD dwCookie) try {
  IUnknown* entry = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(dwCookie);
    if (it == m_entries.end()) return E_INVALIDARG;
    entry = it->second;
    m_entries.erase(it);
  }
  // The entry's reference is dropped after the lock is released, for the same reason as in
  // RevokeAll.
  entry->Release();
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP GlobalInterfaceTable::GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) try {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  IUnknown* entry = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(dwCookie);
    if (it == m_entries.end()) return E_INVALIDARG;
    entry = it->second;
    entry->AddRef();  // keeps the object alive should another thread revoke it meanwhile
  }
  // The caller's reference comes from this QueryInterface; the temporary AddRef taken under the
  // lock is then given back.
  HRESULT hr = entry->QueryInterface(riid, ppv);
  entry->Release();
  return hr;
} catch (...) {
  return platform::FailedHr();
}

}  // namespace platform::com
