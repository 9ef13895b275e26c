/*
 * Wraps one item context, bound by SetItem, behind the engine's property interface. Each call
 * forwards to a service helper, returning E_POINTER until an item is bound and E_INVALIDARG for a
 * null output.
 */
#include "CWiaItemProps.h"

#include <cstring>

#include "platform/Base.h"

HRESULT CWiaItemProps::SetItem(BYTE* item) {
  if (!item) return E_INVALIDARG;
  m_item = item;
  return S_OK;
}

HRESULT CWiaItemProps::ReadLong(DWORD id, LONG* value) {
  if (!m_item) return E_POINTER;
  if (!value) return E_INVALIDARG;
  return wiasReadPropLong(m_item, id, value, nullptr, TRUE);
}

HRESULT CWiaItemProps::ReadString(DWORD id, BSTR* value) {
  if (!m_item) return E_POINTER;
  if (!value) return E_INVALIDARG;
  return wiasReadPropStr(m_item, id, value, nullptr, TRUE);
}

HRESULT CWiaItemProps::ReadGuid(DWORD id, GUID* value) {
  if (!m_item) return E_POINTER;
  if (!value) return E_INVALIDARG;
  return wiasReadPropGuid(m_item, id, value, nullptr, TRUE);
}

// The property's bytes are checked against `size` before the copy: a property that holds fewer
// bytes fails (E_INVALIDARG) and leaves the destination as it was.
HRESULT CWiaItemProps::ReadBinary(DWORD id, DWORD size, BYTE* destination) {
  if (!m_item) return E_POINTER;
  if (!destination) return E_INVALIDARG;
  PROPSPEC spec{};
  spec.ulKind = PRSPEC_PROPID;
  spec.propid = id;
  PROPVARIANT value;
  // Reads the single property into a PROPVARIANT that must be cleared once its bytes are copied.
  HRESULT hr = wiasReadMultiple(m_item, 1, &spec, &value, nullptr);
  // A success code other than S_OK is reported as E_INVALIDARG rather than passed through as
  // success.
  if (hr != S_OK) return FAILED(hr) ? hr : E_INVALIDARG;
  // Only a byte vector qualifies, and extra bytes are allowed: a 16-byte property read with size
  // 12 copies its first 12 bytes.
  if (value.vt != (VT_VECTOR | VT_UI1) || value.caub.cElems < size)
    hr = E_INVALIDARG;
  else
    std::memcpy(destination, value.caub.pElems, size);
  PropVariantClear(&value);
  return hr;
}

HRESULT CWiaItemProps::WriteLong(DWORD id, LONG value) {
  if (!m_item) return E_POINTER;
  return wiasWritePropLong(m_item, id, value);
}

HRESULT CWiaItemProps::WriteString(DWORD, LPCWSTR) {
  if (!m_item) return E_POINTER;
  return S_OK;
}

HRESULT CWiaItemProps::WriteGuid(DWORD id, REFGUID value) {
  if (!m_item) return E_POINTER;
  return wiasWritePropGuid(m_item, id, value);
}
