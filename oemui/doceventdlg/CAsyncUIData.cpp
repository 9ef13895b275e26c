// The data object of one request on the asynchronous UI channel.
#include "CAsyncUIData.h"

#include <cstring>

// m_size is set before the copies, so on a failed allocation Status stays E_FAIL and AcquireData
// refuses. With null data or a zero size no buffer is made, and the object can still succeed with
// m_data null.
CAsyncUIData::CAsyncUIData(const BYTE* data, DWORD size, const PrintAsyncNotificationType& type) : m_size(size) {
  if (data && size) {
    m_data = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
    if (!m_data) return;
    std::memcpy(m_data, data, size);
  }
  // The type is copied into a block of its own, so the pointer AcquireData hands out lives as long
  // as this object does.
  m_type = static_cast<PrintAsyncNotificationType*>(LocalAlloc(LMEM_FIXED, sizeof(PrintAsyncNotificationType)));
  if (!m_type) return;
  *m_type = type;
  m_status = S_OK;
}

CAsyncUIData::~CAsyncUIData() {
  if (m_data) LocalFree(m_data);
  if (m_type) LocalFree(m_type);
}

STDMETHODIMP CAsyncUIData::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IPrintAsyncNotifyDataObject) return E_NOINTERFACE;
  *ppv = static_cast<IPrintAsyncNotifyDataObject*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CAsyncUIData::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CAsyncUIData::Release() {
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

// A successful call takes a reference, so the bytes stay valid until the matching ReleaseData even
// after the sender has released its own reference.
STDMETHODIMP CAsyncUIData::AcquireData(BYTE** ppData, ULONG* pSize, PrintAsyncNotificationType** ppType) {
  if (FAILED(m_status)) return m_status;
  if (!ppData || !pSize || !ppType) return E_INVALIDARG;
  *ppData = m_data;
  *pSize = m_size;
  *ppType = m_type;
  AddRef();
  return m_status;
}

// The status is read before Release, because Release may delete this object.
STDMETHODIMP CAsyncUIData::ReleaseData() {
  HRESULT status = m_status;
  Release();
  return status;
}
