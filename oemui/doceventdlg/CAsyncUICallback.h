// CAsyncUICallback: receives the reply to one request on the asynchronous UI channel.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/Platform.h"

// What a reply text says: 1 positive, 2 negative. "CustomUI" (or else "CustomData") followed
// somewhere by "OK" is positive, "messageBoxUI" followed by "<buttonID>1</buttonID>" too; anything
// else is negative. The text is read up to its first zero unit within `units`.
DWORD ParseAsyncUIReply(const WCHAR* text, size_t units);

class CAsyncUICallback final : public IPrintAsyncNotifyCallback {
 public:
  // Reply results; kNoReply until an answer or a close without data arrived.
  static constexpr DWORD kNoReply = 0, kPositive = 1, kNegative = 2;

  // The callback holds a reference to this module for as long as it lives: the channel's host may
  // still be inside it, or still hold it, after the sender's caller has freed its own reference.
  CAsyncUICallback();

  // The reply event (auto-reset, created unsignalled); the callback owns it, so a late answer on
  // the channel never reaches a closed handle. Null when it could not be created.
  HANDLE ReplyEvent() const { return m_event; }
  // The module handed over by the caller: freed by ReleaseModuleLater after a reply through
  // OnEventNotify.
  void SetCallerValue(HMODULE module) { m_callerValue = module; }
  DWORD ReplyResult() const { return m_result; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP OnEventNotify(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) override;
  // Without data the channel ended: a close before any reply is a negative reply; after a reply
  // it changes nothing.
  STDMETHODIMP ChannelClosed(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) override;

 private:
  ~CAsyncUICallback();
  HRESULT Deliver(IPrintAsyncNotifyDataObject* data, bool releaseModule);
  // The first answer decides; the event is set for it.
  void Decide(DWORD result);

  std::atomic<ULONG> m_refs{1};
  std::atomic<DWORD> m_result{kNoReply};
  std::atomic<HMODULE> m_callerValue{nullptr};
  HANDLE m_event = nullptr;
  HMODULE m_self = nullptr;
};
