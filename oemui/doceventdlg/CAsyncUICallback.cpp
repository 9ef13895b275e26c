// The callback of the asynchronous UI channel: the reply rules, the reply event and the release
// of the caller's module.
#include "CAsyncUICallback.h"

#include <string_view>

#include "AsyncUISender.h"

DWORD ParseAsyncUIReply(const WCHAR* text, size_t units) {
  if (!text) return CAsyncUICallback::kNegative;
  std::u16string_view reply(text, units);
  reply = reply.substr(0, reply.find(u'\0'));
  size_t at = reply.find(u"CustomUI");
  if (at == std::u16string_view::npos) at = reply.find(u"CustomData");
  if (at != std::u16string_view::npos) {
    return reply.find(u"OK", at) != std::u16string_view::npos ? CAsyncUICallback::kPositive
                                                              : CAsyncUICallback::kNegative;
  }
  at = reply.find(u"messageBoxUI");
  if (at != std::u16string_view::npos && reply.find(u"<buttonID>1</buttonID>", at) != std::u16string_view::npos) {
    return CAsyncUICallback::kPositive;
  }
  return CAsyncUICallback::kNegative;
}

CAsyncUICallback::CAsyncUICallback() {
  m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ParseAsyncUIReply),
                          &m_self)) {
    m_self = nullptr;
  }
}

CAsyncUICallback::~CAsyncUICallback() {
  if (m_event) CloseHandle(m_event);
}

STDMETHODIMP CAsyncUICallback::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IPrintAsyncNotifyCallback) return E_NOINTERFACE;
  *ppv = static_cast<IPrintAsyncNotifyCallback*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CAsyncUICallback::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CAsyncUICallback::Release() {
  ULONG refs = --m_refs;
  if (refs == 0) {
    HMODULE self = m_self;
    delete this;
    // The module's reference goes on a thread of its own, once this call has returned; without the
    // thread the module stays loaded.
    if (self) {
      if (HANDLE thread = CreateThread(nullptr, 0, ReleaseSelfLater, self, 0, nullptr)) CloseHandle(thread);
    }
  }
  return refs;
}

void CAsyncUICallback::Decide(DWORD result) {
  DWORD none = kNoReply;
  if (!m_result.compare_exchange_strong(none, result)) return;
  if (!m_event || !SetEvent(m_event)) OutputDebugStringW(u"OnEventNotify: SetEvent failed !!!\n");
}

HRESULT CAsyncUICallback::Deliver(IPrintAsyncNotifyDataObject* data, bool releaseModule) {
  BYTE* bytes = nullptr;
  ULONG size = 0;
  PrintAsyncNotificationType* type = nullptr;
  HRESULT hr = data->AcquireData(&bytes, &size, &type);
  if (FAILED(hr)) return hr;
  DWORD result = ParseAsyncUIReply(reinterpret_cast<const WCHAR*>(bytes), size / sizeof(WCHAR));
  data->ReleaseData();
  Decide(result);
  if (releaseModule) {
    // The module is handed to one release only, however many replies arrive.
    if (HMODULE module = m_callerValue.exchange(nullptr)) {
      HANDLE thread = CreateThread(nullptr, 0, ReleaseModuleLater, module, 0, nullptr);
      // Without the thread the module stays loaded: its code may still be running.
      if (thread) CloseHandle(thread);
    }
  }
  return hr;
}

STDMETHODIMP CAsyncUICallback::OnEventNotify(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) {
  return platform::GuardedHr([&]() -> HRESULT {
    if (!pChannel || !pData) return E_INVALIDARG;
    return Deliver(pData, true);
  });
}

STDMETHODIMP CAsyncUICallback::ChannelClosed(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) {
  return platform::GuardedHr([&]() -> HRESULT {
    if (!pChannel) return E_FAIL;
    if (!pData) {
      Decide(kNegative);
      return S_OK;
    }
    return Deliver(pData, false);
  });
}
