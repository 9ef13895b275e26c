// The sender of jobprompts' asynchronous UI requests.
#include "AsyncUISender.h"

#include "CAsyncUICallback.h"
#include "CAsyncUIData.h"

namespace {

// Signature of winspool's CreatePrintAsyncNotifyChannel, which is looked up at run time instead of
// being linked.
typedef HRESULT(WINAPI* PFN_CreatePrintAsyncNotifyChannel)(PCWSTR, PrintAsyncNotificationType*,
                                                           PrintAsyncNotifyUserFilter,
                                                           PrintAsyncNotifyConversationStyle,
                                                           IPrintAsyncNotifyCallback*, IPrintAsyncNotifyChannel**);

// Returns the fallback unless the value exists, is REG_DWORD and is exactly four bytes, so a value
// of the wrong type or size is never used.
DWORD SettingMs(const WCHAR* name, DWORD fallback) {
  DWORD value = 0, size = sizeof(value), type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAsyncUISettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) ? value : fallback;
}

// Scope guard that calls Release once at scope exit on a non-null object. This drops the
// callback's constructor reference on every return path, early ones included.
template <typename T>
struct Released {
  T* object;
  ~Released() {
    if (object) object->Release();
  }
};

}  // namespace

DWORD WINAPI ReleaseModuleLater(LPVOID module) {
  // FreeLibraryAndExitThread frees the module and ends the thread in one call, so this thread
  // never returns into code that may have been unloaded; the return statement is never reached.
  Sleep(SettingMs(kReleaseDelayValue, 50000));
  FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
  return 0;
}

DWORD WINAPI ReleaseSelfLater(LPVOID module) {
  constexpr DWORD kLeaveCodeMs = 200;
  DWORD delay = SettingMs(kReleaseDelayValue, 50000);
  // Short delays are raised to 200 ms: a configured 0 or 150 waits 200, while 50000 stays 50000.
  Sleep(delay < kLeaveCodeMs ? kLeaveCodeMs : delay);
  FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
  return 0;
}

BOOL SendAsyncUIRequest(const WCHAR* printerName, const BYTE* request, DWORD size, HMODULE callerValue) {
  Released<CAsyncUICallback> callback{new CAsyncUICallback()};
  HMODULE winspool = LoadLibraryW(u"winspool.drv");
  if (!winspool) return FALSE;
  auto create = reinterpret_cast<PFN_CreatePrintAsyncNotifyChannel>(
      GetProcAddress(winspool, "CreatePrintAsyncNotifyChannel"));
  // Without a reply event the wait below would have nothing to wait on, so this fails before any
  // channel is opened.
  if (!create || !callback.object->ReplyEvent()) {
    FreeLibrary(winspool);
    return FALSE;
  }
  PrintAsyncNotificationType type = NOTIFICATION_TYPE_ASYNC_UI;
  IPrintAsyncNotifyChannel* channel = nullptr;
  HRESULT hr = create(printerName, &type, kPerUser, kBiDirectional, callback.object, &channel);
  // The caller's module goes to the callback whether or not the channel was created; only a reply
  // through OnEventNotify passes it on to ReleaseModuleLater.
  callback.object->SetCallerValue(callerValue);
  if (SUCCEEDED(hr) && channel) {
    Released<IPrintAsyncNotifyChannel> held{channel};
    auto* data = new CAsyncUIData(request, size, type);
    HRESULT sent = SUCCEEDED(data->Status()) ? channel->SendNotification(data) : data->Status();
    data->Release();
    if (FAILED(sent)) {
      // Nothing was sent, so no reply will come: no wait.
      OutputDebugStringW(u"##########  SndNotification failed !!!!!! \n");
    } else {
      // The wait has no limit and ends only when the callback's Decide sets the event, on a reply
      // or on a close without data.
      WaitForSingleObject(callback.object->ReplyEvent(), INFINITE);
      Sleep(SettingMs(kReplyPauseValue, 50));
    }
  }
  FreeLibrary(winspool);
  // When no channel was created or the send failed, nothing was decided, so ReplyResult is
  // kNoReply and the call returns FALSE.
  return callback.object->ReplyResult() == CAsyncUICallback::kPositive;
}
