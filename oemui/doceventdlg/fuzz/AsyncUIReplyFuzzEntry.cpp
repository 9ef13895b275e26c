// Fuzzing entry for the reply texts of the asynchronous UI channel.
#include "AsyncUIReplyFuzzEntry.h"

#include <cstdlib>
#include <vector>

#include "CAsyncUICallback.h"
#include "CAsyncUIData.h"

namespace {

// A channel that is only passed along.
class Channel final : public IPrintAsyncNotifyChannel {
 public:
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SendNotification(IPrintAsyncNotifyDataObject*) override { return E_NOTIMPL; }
  STDMETHODIMP CloseChannel(IPrintAsyncNotifyDataObject*) override { return E_NOTIMPL; }
};

}  // namespace

int AsyncUIReplyFuzzOne(const uint8_t* data, size_t size) {
  // Exactly `size` bytes, so that any read past the end is reported.
  std::vector<uint8_t> bytes(data, data + size);
  std::vector<WCHAR> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<WCHAR>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  DWORD expected = ParseAsyncUIReply(units.data(), units.size());
  if (expected != CAsyncUICallback::kPositive && expected != CAsyncUICallback::kNegative) std::abort();
  Channel channel;
  auto* reply = new CAsyncUIData(bytes.data(), static_cast<DWORD>(bytes.size()), NOTIFICATION_TYPE_ASYNC_UI);
  auto* callback = new CAsyncUICallback();
  if (FAILED(callback->OnEventNotify(&channel, reply)) && reply->Status() == S_OK) std::abort();
  callback->ChannelClosed(&channel, reply);
  callback->ChannelClosed(&channel, nullptr);
  if (reply->Status() == S_OK && callback->ReplyResult() != expected) std::abort();
  callback->Release();
  reply->Release();
  return 0;
}
