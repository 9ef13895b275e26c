// Fuzzing entry for the reply texts of the asynchronous UI channel.
#include "AsyncUIReplyFuzzEntry.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "AsyncUISender.h"
#include "CAsyncUICallback.h"
#include "CAsyncUIData.h"
#include "platform/testing/TempMachine.h"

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

// The last release of a callback frees its module on a thread after the release delay, 50 s
// unless the machine sets it: one such thread an input would pile up. The delay is set to its
// least (the thread then waits only long enough to leave the module's code), on a machine of the
// entry's own when the process has none; that machine is removed when the process ends.
void SetShortestReleaseDelay() {
  static const bool done = [] {
    // Asked first, so that the platform's state outlives the machine made here.
    const bool none = !platform::CurrentMachine();
    static std::unique_ptr<platform::testing::TempMachine> own;
    if (none) own = std::make_unique<platform::testing::TempMachine>();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAsyncUISettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      std::abort();
    }
    const DWORD zero = 0;
    RegSetValueExW(key, kReleaseDelayValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
    RegCloseKey(key);
    return true;
  }();
  (void)done;
}

}  // namespace

int AsyncUIReplyFuzzOne(const uint8_t* data, size_t size) {
  SetShortestReleaseDelay();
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
