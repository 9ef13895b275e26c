// The asynchronous print UI channel: requests sent on a channel reach the host, which calls the
// entry point of a library among the printer driver's files and answers through the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/testing/AsyncUI.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::AsyncUiScript;

// A callback that keeps what arrived and signals each close.
class RecordingCallback final : public IPrintAsyncNotifyCallback {
 public:
  // A manual-reset event, so WaitClosed still sees a close that happened before it began waiting.
  RecordingCallback() { m_closed = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~RecordingCallback() { CloseHandle(m_closed); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IPrintAsyncNotifyCallback) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  // Release never deletes; the count only lets tests check that every reference handed to the
  // channel came back, leaving the test's own 1.
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }  // lives on the test's stack
  // Copies the reply while acquired: size counts bytes including the terminator, so size / 2 - 1
  // units are kept; ReleaseData then balances AcquireData.
  STDMETHODIMP OnEventNotify(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject* data) override {
    BYTE* bytes = nullptr;
    ULONG size = 0;
    PrintAsyncNotificationType* type = nullptr;
    HRESULT hr = data->AcquireData(&bytes, &size, &type);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.emplace_back(reinterpret_cast<const char16_t*>(bytes), size / 2 - 1);
    // Only the type of the latest reply is remembered.
    m_typeOk = type && *type == NOTIFICATION_TYPE_ASYNC_UI;
    data->ReleaseData();
    return S_OK;
  }
  STDMETHODIMP ChannelClosed(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject* data) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closedWithData = data != nullptr;
    SetEvent(m_closed);
    return S_OK;
  }
  // Waits for the close and for the channel to give back its reference.
  bool WaitClosed() {
    // Waits up to 20 seconds for ChannelClosed, then polls about 20000 times at 1 ms for the count
    // to fall back to 1.
    if (WaitForSingleObject(m_closed, 20000) != WAIT_OBJECT_0) return false;
    for (int i = 0; i < 20000 && m_refs != 1; ++i) Sleep(1);
    return m_refs == 1;
  }
  // Returns a copy under the lock, since replies are added from the notification thread.
  std::vector<std::u16string> Replies() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_replies;
  }
  ULONG Refs() const { return m_refs; }
  bool TypeOk() const { return m_typeOk; }

 private:
  std::atomic<ULONG> m_refs{1};
  HANDLE m_closed;
  std::mutex m_mutex;
  std::vector<std::u16string> m_replies;
  bool m_closedWithData = false;
  bool m_typeOk = false;
};

// The sender's data object: bytes and the notification type.
class SendData final : public IPrintAsyncNotifyDataObject {
 public:
  SendData(std::vector<BYTE> bytes, const GUID& type) : m_bytes(std::move(bytes)), m_type(type) {}
  // Answers no interface at all, not even IUnknown.
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  // Hands out pointers into m_bytes, valid while this object lives; each AcquireData adds a
  // reference that ReleaseData drops.
  STDMETHODIMP AcquireData(BYTE** data, ULONG* size, PrintAsyncNotificationType** type) override {
    *data = m_bytes.data();
    *size = static_cast<ULONG>(m_bytes.size());
    *type = &m_type;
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
  GUID m_type;
};

// dll and entry are inserted without escaping, so tests pass plain names; ns defaults to the v1
// namespace.
std::u16string RequestText(const std::u16string& dll, const std::u16string& entry,
                           const std::u16string& ns = ASYNC_PRINT_UI_REQUEST_NAMESPACE_V1) {
  return u"<?xml version=\"1.0\" ?><asyncPrintUIRequest xmlns=\"" + ns + u"\"><v1><requestOpen><customData dll=\"" + dll +
         u"\" entrypoint=\"" + entry + u"\" bidi=\"true\"></customData></requestOpen></v1></asyncPrintUIRequest>";
}

// The text, its terminator and the record (a UTF-16 text for EchoEntry) and 20 zeros.
std::vector<BYTE> Request(const std::u16string& xml, const std::u16string& recordText) {
  // The text plus its terminator: xml.size() + 1 units of 2 bytes each, copied from c_str() so the
  // zero comes along.
  std::vector<BYTE> bytes((xml.size() + 1) * 2);
  std::memcpy(bytes.data(), xml.c_str(), bytes.size());
  size_t at = bytes.size();
  // Grows with zeros to hold the record text, its terminator and 20 more zero bytes; "OK" gives a
  // record of (2 + 1) * 2 + 20 = 26 bytes.
  bytes.resize(at + (recordText.size() + 1) * 2 + 20, 0);
  std::memcpy(bytes.data() + at, recordText.c_str(), (recordText.size() + 1) * 2);
  return bytes;
}

// Each suite installs its machine once (the driver with the peer library among its files, a file of
// the same name that is none of them, and the printer "Host"); a case changes only what TearDown
// sets back: the scripts, the channel's availability and the log.
class AsyncUiHostTest : public ::testing::Test {
 protected:
  // The machine is built once per suite; an ASSERT failing inside Install leaves installed_ false,
  // so every SetUp then fails.
  static void SetUpTestSuite() {
    machine_ = new platform::testing::TempMachine();
    Install();
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
    installed_ = false;
  }
  void SetUp() override {
    ASSERT_TRUE(installed_);
    platform::testing::ClearAsyncUiRequests();
  }
  static void Install() {
    CreateDirectoryW(u"C:\\src", nullptr);
    // Empty files that only need to exist to be named as the driver path and configuration file.
    for (const char16_t* f : {u"C:\\src\\core.dll", u"C:\\src\\ui.dll", u"C:\\src\\other.dll"}) {
      HANDLE h = CreateFileW(f, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      CloseHandle(h);
    }
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"asyncuipeer.dll", u"C:\\src"));
    // The dependent-file list is a multi-string: the path, then two zero units, with the string's
    // own terminator after them.
    std::u16string deps = std::u16string(u"C:\\src\\asyncuipeer.dll") + u'\0' + u'\0';
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(u"Host Driver");
    d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\core.dll");
    d.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\ui.dll");
    d.pDependentFiles = deps.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    // other.dll lies in the driver folder but is none of the driver's files.
    CopyFileW(u"C:\\src\\asyncuipeer.dll", u"C:\\src\\other.dll", FALSE);
    DWORD size = 0;
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &size);
    // The first call only reports the needed size in bytes; the string is later trimmed at its
    // first zero unit.
    std::u16string folder(size / 2, u'\0');
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder.data()), size, &size));
    folder.resize(std::char_traits<char16_t>::length(folder.c_str()));
    // A copy in the driver folder, so a file named other.dll exists there without being listed
    // among the driver's files.
    CopyFileW(u"C:\\src\\asyncuipeer.dll", (folder + u"\\other.dll").c_str(), FALSE);
    PRINTER_INFO_2W p{};
    p.pPrinterName = const_cast<LPWSTR>(u"Host");
    p.pDriverName = const_cast<LPWSTR>(u"Host Driver");
    p.pPortName = const_cast<LPWSTR>(u"LPT1:");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
    installed_ = true;
  }
  // Undoes what a case may change, since the installed machine persists for the whole suite.
  void TearDown() override {
    platform::testing::ClearAsyncUiScripts();
    platform::testing::SetAsyncUiChannelAvailable(true);
    platform::testing::ClearAsyncUiRequests();
  }

  // Sends one request on a new channel and waits for the channel to close.
  HRESULT Send(const std::vector<BYTE>& bytes, RecordingCallback& callback) {
    IPrintAsyncNotifyChannel* channel = nullptr;
    GUID type = NOTIFICATION_TYPE_ASYNC_UI;
    HRESULT hr = CreatePrintAsyncNotifyChannel(u"Host", &type, kPerUser, kBiDirectional, &callback, &channel);
    if (FAILED(hr)) return hr;
    SendData data(bytes, NOTIFICATION_TYPE_ASYNC_UI);
    hr = channel->SendNotification(&data);
    // Waits for the close only when the send succeeded; in every case the send's result is
    // returned.
    if (SUCCEEDED(hr)) {
      EXPECT_TRUE(callback.WaitClosed());
    }
    // Drops the test's channel reference; the callback's count was already checked to be back at
    // 1.
    channel->Release();
    return hr;
  }

  static inline platform::testing::TempMachine* machine_ = nullptr;
  static inline bool installed_ = false;
};

struct HostCase {
  const char* name;
  std::u16string dll;
  std::u16string entry;
  std::u16string ns;
  std::u16string recordText;
  // Records what the case expects, not what the host sends: a non-empty value is wrapped by
  // AsyncUiReplyText before comparison.
  std::u16string reply;  // the entry point's reply; empty: closed without data
};

class HostCaseTest : public AsyncUiHostTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostCaseTest, AnswersTheEntryPointsReplyOrClosesWithoutData) {
  const HostCase& c = GetParam();
  RecordingCallback callback;
  std::u16string xml = RequestText(c.dll, c.entry, c.ns);
  ASSERT_EQ(Send(Request(xml, c.recordText), callback), S_OK);
  auto log = platform::testing::AsyncUiRequests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].printer, u"Host");
  EXPECT_EQ(log[0].xml, xml);
  // The log holds the whole record: (recordText.size() + 1) * 2 + 20 bytes, 26 for "OK".
  EXPECT_EQ(log[0].record.size(), (c.recordText.size() + 1) * 2 + 20);
  if (c.reply.empty()) {
    EXPECT_TRUE(log[0].closedWithoutData);
    EXPECT_TRUE(callback.Replies().empty());
  } else {
    // The expected reply is the host's wrapped and escaped text, not the entry point's raw answer.
    std::u16string text = platform::testing::AsyncUiReplyText(c.reply);
    EXPECT_EQ(log[0].reply, text);
    EXPECT_EQ(log[0].dll, c.dll);
    EXPECT_EQ(log[0].entryPoint, c.entry);
    EXPECT_EQ(callback.Replies(), std::vector<std::u16string>{text});
    EXPECT_TRUE(callback.TypeOk());
  }
  // The library is freed again and the channel gave back its reference to the callback.
  EXPECT_EQ(GetModuleHandleW(u"asyncuipeer.dll"), nullptr);
  EXPECT_EQ(callback.Refs(), 1u);
}

const std::u16string kNs = ASYNC_PRINT_UI_REQUEST_NAMESPACE_V1;

// Only a bare name of a listed driver file, matched without regard to case, with an existing entry
// point that answers, in the v1 namespace, gets a reply; every other case must close without data.
INSTANTIATE_TEST_SUITE_P(
    Requests, HostCaseTest,
    ::testing::Values(HostCase{"Echo", u"asyncuipeer.dll", u"EchoEntry", kNs, u"OK", u"OK"},
                      HostCase{"NameWithoutRegardToCase", u"ASYNCUIPEER.DLL", u"EchoEntry", kNs, u"Cancel", u"Cancel"},
                      HostCase{"ReplyEscaped", u"asyncuipeer.dll", u"EchoEntry", kNs, u"<a&b>", u"<a&b>"},
                      HostCase{"NotADriverFile", u"other.dll", u"EchoEntry", kNs, u"OK", u""},
                      HostCase{"PathOutOfTheFolder", u"..\\src\\asyncuipeer.dll", u"EchoEntry", kNs, u"OK", u""},
                      HostCase{"FullPath", u"C:\\src\\asyncuipeer.dll", u"EchoEntry", kNs, u"OK", u""},
                      HostCase{"NoSuchEntryPoint", u"asyncuipeer.dll", u"Missing", kNs, u"OK", u""},
                      HostCase{"EntryPointAnswersNothing", u"asyncuipeer.dll", u"NullEntry", kNs, u"OK", u""},
                      HostCase{"OtherNamespace", u"asyncuipeer.dll", u"EchoEntry", u"urn:other", u"OK", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// Three inputs that cannot be read: text with no terminator, text with a document type
// declaration, and an unclosed tag.
TEST_F(AsyncUiHostTest, UnreadableRequestsCloseWithoutData) {
  std::u16string xml = RequestText(u"asyncuipeer.dll", u"EchoEntry");
  // Exactly the text's bytes with no zero unit, so ReadRequest finds no terminator.
  std::vector<BYTE> noTerminator((xml.size()) * 2);
  std::memcpy(noTerminator.data(), xml.data(), noTerminator.size());
  std::u16string declared = u"<!DOCTYPE a [<!ENTITY e \"x\">]>" + xml;
  for (const auto& bytes : {noTerminator, Request(declared, u"OK"), Request(u"<asyncPrintUIRequest", u"OK")}) {
    platform::testing::ClearAsyncUiRequests();
    RecordingCallback callback;
    ASSERT_EQ(Send(bytes, callback), S_OK);
    auto log = platform::testing::AsyncUiRequests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].closedWithoutData);
    EXPECT_TRUE(callback.Replies().empty());
  }
}

TEST_F(AsyncUiHostTest, ScriptsAnswerInTheEntryPointsPlace) {
  // Scripts are used in order, one per request: the first answers its text as the reply, the
  // second closes without data, the third makes the send fail.
  platform::testing::ScriptAsyncUiAnswers({{AsyncUiScript::Reply, u"<messageBoxUI><buttonID>2</buttonID>"},
                                           {AsyncUiScript::CloseWithoutData, u""},
                                           {AsyncUiScript::FailSend, u""}});
  std::vector<BYTE> request = Request(RequestText(u"asyncuipeer.dll", u"EchoEntry"), u"OK");
  RecordingCallback first, second, third;
  EXPECT_EQ(Send(request, first), S_OK);
  EXPECT_EQ(first.Replies(), std::vector<std::u16string>{u"<messageBoxUI><buttonID>2</buttonID>"});
  EXPECT_EQ(Send(request, second), S_OK);
  EXPECT_TRUE(second.Replies().empty());
  // The scripted failure reaches the sender as a failed SendNotification, so Send does not wait
  // for a close.
  EXPECT_TRUE(FAILED(Send(request, third)));
  auto log = platform::testing::AsyncUiRequests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(log[1].closedWithoutData);
  EXPECT_TRUE(log[2].sendFailed);
  // The scripts are used up: the entry point answers again.
  RecordingCallback fourth;
  EXPECT_EQ(Send(request, fourth), S_OK);
  EXPECT_EQ(fourth.Replies(), std::vector<std::u16string>{platform::testing::AsyncUiReplyText(u"OK")});
}

// The host frees what it served: a large request leaves only the start of its record in the log,
// and the log keeps the latest requests while counting them all.
TEST_F(AsyncUiHostTest, ServedRequestsAreNotKept) {
  // A record text of kLarge / 2 units, giving a record of kLarge bytes plus a 2-byte terminator
  // and 20 zeros.
  const size_t kLarge = 8u << 20;
  std::vector<BYTE> large = Request(RequestText(u"asyncuipeer.dll", u"EchoEntry"), std::u16string(kLarge / 2, u'x'));
  platform::testing::ScriptAsyncUiAnswers({{AsyncUiScript::CloseWithoutData, u""}});
  RecordingCallback first;
  ASSERT_EQ(Send(large, first), S_OK);
  auto log = platform::testing::AsyncUiRequests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].recordSize, kLarge + 2 + 20);
  // Of the 8 MiB record only the first 64 KiB stay in the log.
  EXPECT_EQ(log[0].record.size(), 64u * 1024);

  std::vector<BYTE> small = Request(RequestText(u"asyncuipeer.dll", u"EchoEntry"), u"OK");
  const size_t kMore = 300;
  platform::testing::ScriptAsyncUiAnswers(
      std::vector<AsyncUiScript>(kMore, AsyncUiScript{AsyncUiScript::CloseWithoutData, u""}));
  for (size_t i = 0; i < kMore; ++i) {
    RecordingCallback callback;
    ASSERT_EQ(Send(small, callback), S_OK);
  }
  // Waits up to 1000 ms until 301 requests, the large one and the 300 small ones, have been
  // counted.
  EXPECT_TRUE(platform::testing::WaitAsyncUiRequests(kMore + 1, 1000));
  log = platform::testing::AsyncUiRequests();
  // Although 301 requests were counted, the log holds only the latest 256.
  EXPECT_EQ(log.size(), 256u);
  // The latest entry's record size is the request's size minus its text and terminator bytes, 26
  // for "OK".
  EXPECT_EQ(log.back().recordSize, small.size() - (RequestText(u"asyncuipeer.dll", u"EchoEntry").size() + 1) * 2);
}

TEST_F(AsyncUiHostTest, ChannelRefusals) {
  RecordingCallback callback;
  // A non-null starting value shows that a refused creation sets the channel pointer to null.
  IPrintAsyncNotifyChannel* channel = reinterpret_cast<IPrintAsyncNotifyChannel*>(1);
  GUID type = NOTIFICATION_TYPE_ASYNC_UI;
  EXPECT_EQ(CreatePrintAsyncNotifyChannel(u"Nobody", &type, kPerUser, kBiDirectional, &callback, &channel),
            HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(channel, nullptr);
  GUID other = IID_IUnknown;
  // A notification type other than NOTIFICATION_TYPE_ASYNC_UI is refused with E_INVALIDARG.
  EXPECT_EQ(CreatePrintAsyncNotifyChannel(u"Host", &other, kPerUser, kBiDirectional, &callback, &channel), E_INVALIDARG);
  platform::testing::SetAsyncUiChannelAvailable(false);
  EXPECT_TRUE(FAILED(CreatePrintAsyncNotifyChannel(u"Host", &type, kPerUser, kBiDirectional, &callback, &channel)));
  EXPECT_EQ(channel, nullptr);
  platform::testing::SetAsyncUiChannelAvailable(true);
  // Data of another type is not sent.
  ASSERT_EQ(CreatePrintAsyncNotifyChannel(u"Host", &type, kPerUser, kBiDirectional, &callback, &channel), S_OK);
  // Data whose type is IID_IUnknown on a channel of the asynchronous UI type is refused, and
  // nothing is logged.
  SendData data(Request(RequestText(u"asyncuipeer.dll", u"EchoEntry"), u"OK"), IID_IUnknown);
  EXPECT_EQ(channel->SendNotification(&data), E_INVALIDARG);
  channel->Release();
  // The refused send and the release leave no reference to the callback behind.
  EXPECT_EQ(callback.Refs(), 1u);
  EXPECT_TRUE(platform::testing::AsyncUiRequests().empty());
}

TEST_F(AsyncUiHostTest, CreatePrintAsyncNotifyChannelThroughWinspool) {
  // The channel creator must be reachable by name from winspool.drv.
  HMODULE winspool = LoadLibraryW(u"winspool.drv");
  ASSERT_NE(winspool, nullptr);
  EXPECT_NE(GetProcAddress(winspool, "CreatePrintAsyncNotifyChannel"), nullptr);
  FreeLibrary(winspool);
}

}  // namespace
