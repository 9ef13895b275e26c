// CAsyncUIData: the data object that carries one request on the asynchronous UI channel.
#pragma once

#include <atomic>

#include "platform/Platform.h"

class CAsyncUIData final : public IPrintAsyncNotifyDataObject {
 public:
  // Copies `size` bytes of `data` and the notification type; Status() tells whether both copies
  // were made (E_FAIL while building or when an allocation failed, S_OK when done).
  CAsyncUIData(const BYTE* data, DWORD size, const PrintAsyncNotificationType& type);

  HRESULT Status() const { return m_status; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // The status when it failed; E_INVALIDARG for a null out pointer; else the bytes, their size
  // and the type, with a reference that ReleaseData gives back.
  STDMETHODIMP AcquireData(BYTE** ppData, ULONG* pSize, PrintAsyncNotificationType** ppType) override;
  STDMETHODIMP ReleaseData() override;

 private:
  ~CAsyncUIData();

  HRESULT m_status = E_FAIL;
  BYTE* m_data = nullptr;
  DWORD m_size = 0;
  PrintAsyncNotificationType* m_type = nullptr;
  std::atomic<ULONG> m_refs{1};
};
