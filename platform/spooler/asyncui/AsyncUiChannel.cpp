// The asynchronous print UI channel and its host in the user's session: CreatePrintAsyncNotifyChannel,
// the channel and reply objects, and the host thread that loads the library a request names from
// the printer's driver folder, calls its entry point and answers through the callback.
#include <atomic>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/Boundary.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/internal/AsyncUiHost.h"

namespace platform::asyncui {

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::deque<RequestRecord> g_log;  // the latest requests served
size_t g_served = 0;               // requests served since the log was last cleared
std::deque<Script> g_scripts;
bool g_available = true;
size_t g_activeHosts = 0;  // host threads that have not ended their work yet

// Called before CreateThread, so WaitHostsIdle cannot see zero hosts between a send and the start
// of its thread.
void HostStarted() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_activeHosts;
}

// The notify wakes WaitHostsIdle, which re-checks g_activeHosts under g_mutex.
void HostEnded() {
  std::lock_guard<std::mutex> lock(g_mutex);
  --g_activeHosts;
  g_changed.notify_all();
}

// Zero bytes after a request's record, so that an entry point reading a fixed-size record past a
// short one reads zeros (and a page chain read past the sender's bytes ends there).
constexpr size_t kRecordPadding = 4096;
// Reply buffers of entry points are 520-byte blocks: at most 260 units are read.
constexpr size_t kReplyUnits = 260;

// The entry point gets the zero-padded record and returns LocalAlloc'd text, which CallEntryPoint
// frees with LocalFree.
typedef LPWSTR(WINAPI* PFN_AsyncUIEntryPoint)(LPVOID data);

// Trims the log to its newest kLoggedRequests entries, but g_served keeps counting, so
// WaitRequestLog still counts requests whose records were dropped.
void AddRecord(RequestRecord record) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.push_back(std::move(record));
  ++g_served;
  while (g_log.size() > kLoggedRequests) g_log.pop_front();
  g_changed.notify_all();
}

// Scripts are used first in, first out, one per SendNotification; with none queued the real entry
// point is called.
std::optional<Script> TakeScript() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_scripts.empty()) return std::nullopt;
  Script script = g_scripts.front();
  g_scripts.pop_front();
  return script;
}

// A data object over bytes the host owns (the reply texts).
class HostData final : public IPrintAsyncNotifyDataObject {
 public:
  // Starts with one reference, owned by its creator; the reported type is always
  // NOTIFICATION_TYPE_ASYNC_UI.
  explicit HostData(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)), m_type(NOTIFICATION_TYPE_ASYNC_UI) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IPrintAsyncNotifyDataObject) return E_NOINTERFACE;
    *ppv = static_cast<IPrintAsyncNotifyDataObject*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }
  // Each AcquireData adds a reference that ReleaseData drops, so the bytes and the type pointer
  // stay valid until ReleaseData even after the creator's Release.
  STDMETHODIMP AcquireData(BYTE** data, ULONG* size, PrintAsyncNotificationType** type) override {
    if (!data || !size) return E_INVALIDARG;
    *data = m_bytes.data();
    *size = static_cast<ULONG>(m_bytes.size());
    if (type) *type = &m_type;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP ReleaseData() override {
    Release();
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_refs{1};
  std::vector<BYTE> m_bytes;
  PrintAsyncNotificationType m_type;
};

class Channel;

// The host thread owns the job through a unique_ptr; SendNotification deletes it only when the
// thread cannot be created.
struct HostJob {
  Channel* channel;  // one reference, released by the host thread
  std::vector<BYTE> bytes;
  std::optional<Script> script;
};

DWORD WINAPI HostThread(LPVOID parameter);

class Channel final : public IPrintAsyncNotifyChannel {
 public:
  // The channel holds one reference to the callback, dropped by whichever of Answer or the
  // destructor swaps m_callback to null first.
  Channel(std::u16string printer, IPrintAsyncNotifyCallback* callback)
      : m_printer(std::move(printer)), m_callback(callback) {
    callback->AddRef();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IPrintAsyncNotifyChannel) return E_NOINTERFACE;
    *ppv = static_cast<IPrintAsyncNotifyChannel*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }

  // Takes a copy of the notification's bytes and hands them to a host thread.
  STDMETHODIMP SendNotification(IPrintAsyncNotifyDataObject* data) override {
    return GuardedHr([&]() -> HRESULT {
      if (!data) return E_INVALIDARG;
      if (m_closed) return E_FAIL;
      BYTE* bytes = nullptr;
      ULONG size = 0;
      PrintAsyncNotificationType* type = nullptr;
      HRESULT hr = data->AcquireData(&bytes, &size, &type);
      if (FAILED(hr)) return hr;
      // The bytes are copied before ReleaseData, since the sender's buffer need only last until
      // then; the release also comes before the type check, so every acquire is paired.
      bool asyncUi = type && *type == NOTIFICATION_TYPE_ASYNC_UI;
      std::vector<BYTE> copy;
      if (asyncUi && bytes) copy.assign(bytes, bytes + size);
      data->ReleaseData();
      if (!asyncUi) return E_INVALIDARG;
      // Taking the script here ties scripts to sends in order; FailSend logs a failed send and
      // starts no thread.
      std::optional<Script> script = TakeScript();
      if (script && script->kind == ScriptKind::FailSend) {
        RequestRecord record;
        record.printer = m_printer;
        record.sendFailed = true;
        AddRecord(std::move(record));
        return HRESULT_FROM_WIN32(ERROR_NOT_READY);
      }
      // The job carries an added channel reference, so the channel lives until the host thread has
      // answered even if the caller releases it at once.
      auto* job = new HostJob{this, std::move(copy), std::move(script)};
      AddRef();
      HostStarted();
      // The thread is never joined; its handle is closed at once and completion is tracked only
      // through g_activeHosts.
      HANDLE thread = CreateThread(nullptr, 0, HostThread, job, 0, nullptr);
      // Undoes the steps above in reverse: host count, channel reference, job.
      if (!thread) {
        DWORD error = GetLastError();
        HostEnded();
        Release();
        delete job;
        return HRESULT_FROM_WIN32(error);
      }
      CloseHandle(thread);
      return S_OK;
    });
  }
  // Once closed, later sends fail with E_FAIL and a host thread still running sends nothing
  // through Answer.
  STDMETHODIMP CloseChannel(IPrintAsyncNotifyDataObject*) override {
    m_closed = true;
    return S_OK;
  }

  const std::u16string& Printer() const { return m_printer; }

  // Sends the reply text (none: the channel closes without data), then closes the channel.
  void Answer(const std::u16string* reply) {
    // The exchange makes Answer act at most once, and not at all after CloseChannel.
    if (m_closed.exchange(true)) return;
    IPrintAsyncNotifyCallback* callback = m_callback.load();
    if (!callback) return;
    if (reply) {
      // Includes the terminating null: a reply of 3 units gives 8 bytes.
      std::vector<BYTE> bytes((reply->size() + 1) * 2);
      std::memcpy(bytes.data(), reply->c_str(), bytes.size());
      // The callback must AddRef the data object to keep it past OnEventNotify, because the host
      // releases its own reference right after.
      auto* data = new HostData(std::move(bytes));
      callback->OnEventNotify(this, data);
      data->Release();
    }
    callback->ChannelClosed(this, nullptr);
    // Closed: the channel has nothing more to tell the callback.
    if (IPrintAsyncNotifyCallback* callback = m_callback.exchange(nullptr)) callback->Release();
  }

 private:
  // Private, so only Release deletes the channel.
  ~Channel() {
    if (IPrintAsyncNotifyCallback* callback = m_callback.exchange(nullptr)) callback->Release();
  }

  std::atomic<ULONG> m_refs{1};
  std::atomic<bool> m_closed{false};
  std::u16string m_printer;
  std::atomic<IPrintAsyncNotifyCallback*> m_callback;
};

// The driver folder of a printer, when `dll` is one of its driver's files.
std::optional<std::u16string> DriverFolderHolding(const std::u16string& printer, const std::u16string& dll) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) return std::nullopt;
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  // One structure is added, so the cast below always lies within the buffer.
  std::vector<BYTE> buffer(needed + sizeof(DRIVER_INFO_3W));
  // A needed of zero means the first call reported no size, and the printer counts as having no
  // driver.
  bool read = needed && GetPrinterDriverW(h, nullptr, 3, buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
  ClosePrinter(h);
  if (!read) return std::nullopt;
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
  if (!info->pDriverPath) return std::nullopt;
  std::u16string driver = info->pDriverPath;
  size_t slash = driver.rfind(u'\\');
  if (slash == std::u16string::npos) return std::nullopt;
  auto nameOf = [](std::u16string_view path) {
    size_t at = path.rfind(u'\\');
    return at == std::u16string_view::npos ? path : path.substr(at + 1);
  };
  std::vector<std::u16string_view> files;
  for (LPWSTR f : {info->pDriverPath, info->pDataFile, info->pConfigFile, info->pHelpFile}) {
    if (f) files.push_back(f);
  }
  // pDependentFiles is a list of null-terminated names ended by an empty name; each step skips one
  // name and its null.
  for (LPWSTR f = info->pDependentFiles; f && *f; f += std::char_traits<char16_t>::length(f) + 1) files.push_back(f);
  for (std::u16string_view f : files) {
    if (CompareNoCase(nameOf(f), dll) == 0) return driver.substr(0, slash);
  }
  return std::nullopt;
}

// Accepts 1 to 128 ASCII letters, digits or underscores, so the UTF-8 form handed to
// GetProcAddress has the same characters.
bool IsExportName(std::u16string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char16_t c : name) {
    bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (!plain) return false;
  }
  return true;
}

// Loads the request's library from the driver folder and calls its entry point: the reply text,
// none when the library or entry point is not there or the entry point answered nothing.
std::optional<std::u16string> CallEntryPoint(const std::u16string& printer, const ParsedRequest& request) {
  // Both names are checked before any printer is opened or library loaded.
  if (!IsBareFileName(request.dll) || !IsExportName(request.entryPoint)) return std::nullopt;
  std::optional<std::u16string> folder = DriverFolderHolding(printer, request.dll);
  if (!folder) return std::nullopt;
  std::u16string path = *folder + u"\\" + request.dll;
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return std::nullopt;
  std::optional<std::u16string> reply;
  auto entry = reinterpret_cast<PFN_AsyncUIEntryPoint>(GetProcAddress(module, Utf16ToUtf8(request.entryPoint).c_str()));
  if (entry) {
    // Eight-byte aligned, with the padding of zeros.
    std::vector<unsigned long long> record((request.recordSize + kRecordPadding + 7) / 8, 0);
    if (request.recordSize) std::memcpy(record.data(), request.record, request.recordSize);
    LPWSTR answer = entry(record.data());
    if (answer) {
      // Reading stops at the first null, at 260 units, or at the end of the allocation; a 600-byte
      // answer with no null yields 260 units.
      size_t units = std::min(kReplyUnits, static_cast<size_t>(LocalSize(answer)) / 2);
      size_t length = 0;
      while (length < units && answer[length]) ++length;
      reply = std::u16string(answer, length);
      LocalFree(answer);
    }
  }
  // The library is freed only after the reply has been copied out and the answer freed.
  FreeLibrary(module);
  return reply;
}

DWORD WINAPI HostThread(LPVOID parameter) {
  std::unique_ptr<HostJob> job(static_cast<HostJob*>(parameter));
  Channel* channel = job->channel;
  RequestRecord record;
  record.printer = channel->Printer();
  ParsedRequest request;
  // Even an unreadable request is logged with whatever ReadRequest filled in, and its channel
  // closes without data.
  bool readable = ReadRequest(job->bytes.data(), job->bytes.size(), &request);
  record.xml = request.xml;
  record.dll = request.dll;
  record.entryPoint = request.entryPoint;
  if (request.record) {
    record.recordSize = request.recordSize;
    // Only the first kLoggedRecordBytes of the record are kept, while recordSize keeps the full
    // size.
    record.record.assign(request.record, request.record + std::min(request.recordSize, kLoggedRecordBytes));
  }
  std::optional<std::u16string> reply;
  // A script replaces the entry point call: Text replies with its text, and any other kind closes
  // without data.
  if (job->script) {
    if (job->script->kind == ScriptKind::Text) reply = job->script->text;
  } else if (readable) {
    std::optional<std::u16string> answer = CallEntryPoint(record.printer, request);
    if (answer) reply = ReplyText(*answer);
  }
  // closedWithoutData tells an empty reply apart from no reply.
  record.reply = reply.value_or(u"");
  record.closedWithoutData = !reply;
  // The record is logged before the callback hears the answer.
  AddRecord(std::move(record));
  channel->Answer(reply ? &*reply : nullptr);
  // Drops the reference SendNotification added. HostEnded comes last, so WaitHostsIdle returns
  // only after the answer is given and that reference is released.
  channel->Release();
  HostEnded();
  return 0;
}

}  // namespace

// Returns a copy taken under the lock, oldest record first.
std::vector<RequestRecord> RequestLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::vector<RequestRecord>(g_log.begin(), g_log.end());
}

// g_served is reset too, so WaitRequestLog counts from this clear.
void ClearRequestLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.clear();
  g_served = 0;
}

// Counts requests served since the last clear, failed sends included; returns false on timeout.
bool WaitRequestLog(size_t count, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(g_mutex);
  return g_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return g_served >= count; });
}

bool WaitHostsIdle(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(g_mutex);
  return g_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_activeHosts == 0; });
}

void PushScript(const Script& script) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_scripts.push_back(script);
}

void ClearScripts() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_scripts.clear();
}

// Checked only when a channel is created; channels already made keep working.
void SetChannelAvailable(bool available) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_available = available;
}

}  // namespace platform::asyncui

PLATFORM_API HRESULT WINAPI CreatePrintAsyncNotifyChannel(PCWSTR pszName, PrintAsyncNotificationType* pNotificationType,
                                                          PrintAsyncNotifyUserFilter eUserFilter,
                                                          PrintAsyncNotifyConversationStyle eConversationStyle,
                                                          IPrintAsyncNotifyCallback* pCallback,
                                                          IPrintAsyncNotifyChannel** ppIAsynchNotification) {
  if (!ppIAsynchNotification) return E_POINTER;
  *ppIAsynchNotification = nullptr;
  if (!pszName || !pNotificationType || !pCallback) return E_INVALIDARG;
  // The filter and style are only range-checked; beyond that they change nothing here.
  if (eUserFilter != kPerUser && eUserFilter != kAllUsers) return E_INVALIDARG;
  if (eConversationStyle != kBiDirectional && eConversationStyle != kUniDirectional) return E_INVALIDARG;
  return platform::GuardedHr([&]() -> HRESULT {
    {
      std::lock_guard<std::mutex> lock(platform::asyncui::g_mutex);
      // The lock is dropped before the printer check, so availability can change while a channel
      // is being made.
      if (!platform::asyncui::g_available) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    // Only the asynchronous UI type has a host; the printer must exist.
    if (*pNotificationType != NOTIFICATION_TYPE_ASYNC_UI) return E_INVALIDARG;
    HANDLE h = nullptr;
    // The printer is opened only to prove it exists; the channel keeps the name, and
    // DriverFolderHolding opens it again by that name.
    if (!OpenPrinterW(const_cast<LPWSTR>(pszName), &h, nullptr)) return HRESULT_FROM_WIN32(GetLastError());
    ClosePrinter(h);
    *ppIAsynchNotification = new platform::asyncui::Channel(pszName, pCallback);
    return S_OK;
  });
}
