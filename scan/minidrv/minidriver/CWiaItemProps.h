// The image engine's accessor of one item's properties over the service's driver helpers.
#pragma once

#include "FrontEndServices.h"
#include "platform/ImageAcquisition.h"

class CWiaItemProps final : public IWiaItemProps {
 public:
  // Binds the item context (not owned); E_INVALIDARG for none.
  HRESULT SetItem(BYTE* item);

  HRESULT ReadLong(DWORD id, LONG* value) override;
  HRESULT ReadString(DWORD id, BSTR* value) override;
  HRESULT ReadGuid(DWORD id, GUID* value) override;
  HRESULT ReadBinary(DWORD id, DWORD size, BYTE* destination) override;
  HRESULT WriteLong(DWORD id, LONG value) override;
  // Strings are not written: S_OK without a change.
  HRESULT WriteString(DWORD id, LPCWSTR value) override;
  HRESULT WriteGuid(DWORD id, REFGUID value) override;

 private:
  BYTE* m_item = nullptr;
};
