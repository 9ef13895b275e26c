// The callback and data object of the asynchronous UI channel on their own: which answer decides,
// what the reply event sees, and the fuzzing corpus of reply texts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AsyncUIReplyFuzzEntry.h"
#include "CAsyncUICallback.h"
#include "CAsyncUIData.h"

namespace {

// A stack stub: AddRef and Release return 1 and never delete, so one instance serves every call in
// a test.
class Channel final : public IPrintAsyncNotifyChannel {
 public:
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SendNotification(IPrintAsyncNotifyDataObject*) override { return E_NOTIMPL; }
  STDMETHODIMP CloseChannel(IPrintAsyncNotifyDataObject*) override { return E_NOTIMPL; }
};

// A data object whose AcquireData fails.
class FailingData final : public IPrintAsyncNotifyDataObject {
 public:
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The test expects OnEventNotify to hand this error back unchanged.
  STDMETHODIMP AcquireData(BYTE**, ULONG*, PrintAsyncNotificationType**) override { return E_OUTOFMEMORY; }
  STDMETHODIMP ReleaseData() override { return S_OK; }
};

// The size includes the terminating NUL. For example, u"<CustomData>OK" has 14 units and gives 30
// bytes. The caller owns the reference and must Release it.
CAsyncUIData* Text(const std::u16string& text) {
  return new CAsyncUIData(reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * 2),
                          NOTIFICATION_TYPE_ASYNC_UI);
}

// Zero timeout, so the call never blocks. On an auto-reset event a successful wait also clears it,
// which the second check in the answer test relies on.
bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

struct Sequence {
  const char* name;
  // Each step: a reply text through OnEventNotify ('R'), the same through ChannelClosed ('C'), or
  // a close without data ('X').
  std::vector<std::pair<char, std::u16string>> steps;
  // The expected ReplyResult: 1 for the positive answer and 2 for the negative one, as the cases
  // use them.
  DWORD result;
};

class AnswerSequenceTest : public ::testing::TestWithParam<Sequence> {};

TEST_P(AnswerSequenceTest, TheFirstAnswerDecidesAndSetsTheEventOnce) {
  Channel channel;
  auto* callback = new CAsyncUICallback();
  for (const auto& [kind, text] : GetParam().steps) {
    if (kind == 'X') {
      EXPECT_EQ(callback->ChannelClosed(&channel, nullptr), S_OK);
      continue;
    }
    CAsyncUIData* data = Text(text);
    EXPECT_EQ(kind == 'R' ? callback->OnEventNotify(&channel, data) : callback->ChannelClosed(&channel, data), S_OK);
    // Each data object is released right after its call, so the callback sees it only for the
    // duration of that call.
    data->Release();
  }
  EXPECT_EQ(callback->ReplyResult(), GetParam().result);
  EXPECT_TRUE(Signalled(callback->ReplyEvent()));
  EXPECT_FALSE(Signalled(callback->ReplyEvent()));  // auto-reset, set for the deciding answer only
  callback->Release();
}

// For example, a close without data before any reply gives 2, and the later OK reply changes
// nothing. A close carrying "<CustomUI>OK" is parsed like a reply and gives 1.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerSequenceTest,
    ::testing::Values(
        Sequence{"ReplyThenCloseWithoutDataStaysPositive", {{'R', u"<CustomData>OK"}, {'X', u""}}, 1},
        Sequence{"CloseWithoutDataBeforeAnyReplyIsNegative", {{'X', u""}, {'R', u"<CustomData>OK"}}, 2},
        Sequence{"CloseWithDataIsParsed", {{'C', u"<CustomUI>OK"}}, 1},
        Sequence{"NegativeReplyThenPositiveCloseStaysNegative", {{'R', u"<CustomData>Cancel"}, {'C', u"<CustomUI>OK"}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AsyncUICallbackTest, RefusalsAtTheBoundary) {
  Channel channel;
  auto* callback = new CAsyncUICallback();
  FailingData failing;
  // None of the three refusals counts as an answer: the event stays unsignalled and the result
  // stays kNoReply.
  EXPECT_EQ(callback->OnEventNotify(&channel, &failing), E_OUTOFMEMORY);
  EXPECT_EQ(callback->ChannelClosed(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(callback->OnEventNotify(nullptr, &failing), E_INVALIDARG);
  EXPECT_FALSE(Signalled(callback->ReplyEvent()));
  EXPECT_EQ(callback->ReplyResult(), CAsyncUICallback::kNoReply);
  void* out = nullptr;
  EXPECT_EQ(callback->QueryInterface(IID_IPrintAsyncNotifyCallback, &out), S_OK);
  EXPECT_EQ(out, static_cast<IPrintAsyncNotifyCallback*>(callback));
  // A failed QueryInterface must also null the out pointer.
  EXPECT_EQ(callback->QueryInterface(IID_IPrintAsyncNotifyDataObject, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(callback->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  callback->Release();
  // Two releases: one for the creation reference and one for the reference the successful
  // QueryInterface added.
  callback->Release();
}

TEST(AsyncUIDataTest, HandsOutItsCopiesAndRefusesNullOutPointers) {
  std::vector<BYTE> bytes{1, 2, 3, 4, 5};
  auto* data = new CAsyncUIData(bytes.data(), 5, NOTIFICATION_TYPE_ASYNC_UI);
  // Changing the source after construction proves the object copied the bytes.
  bytes[0] = 9;  // the object keeps its own copy
  BYTE* got = nullptr;
  ULONG size = 0;
  PrintAsyncNotificationType* type = nullptr;
  EXPECT_EQ(data->AcquireData(&got, &size, nullptr), E_INVALIDARG);
  ASSERT_EQ(data->AcquireData(&got, &size, &type), S_OK);
  EXPECT_EQ(std::vector<BYTE>(got, got + size), (std::vector<BYTE>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(*type == NOTIFICATION_TYPE_ASYNC_UI);
  EXPECT_EQ(data->ReleaseData(), S_OK);
  void* out = nullptr;
  EXPECT_EQ(data->QueryInterface(IID_IPrintAsyncNotifyCallback, &out), E_NOINTERFACE);
  EXPECT_EQ(data->QueryInterface(IID_IPrintAsyncNotifyDataObject, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  // Zero here means the QueryInterface reference was balanced and this was the last reference.
  EXPECT_EQ(data->Release(), 0u);
}

TEST(AsyncUIReplyFuzzCorpus, EveryInputAndItsPrefixes) {
  size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(QX_ASYNC_UI_REPLY_FUZZ_CORPUS)) {
    if (!file.is_regular_file()) continue;
    SCOPED_TRACE(file.path().filename().string());
    std::ifstream in(file.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0, AsyncUIReplyFuzzOne(data.data(), data.size()));
    // Truncated lengths 1, 6, 11 and so on must not abort. An odd length leaves its last byte
    // outside any UTF-16 unit.
    for (size_t n = 1; n < data.size(); n += 5) AsyncUIReplyFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

// The fuzzing entry runs thousands of inputs a second: the thread each callback's last release
// starts must not outlive its input by long (the release delay is 50 s unless set).
TEST(AsyncUIReplyFuzzCorpus, AnInputLeavesNoThreadWaiting) {
  auto threads = [] {
    // Counts the process's threads through the Linux /proc/self/task entries.
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
  };
  const uint8_t reply[] = {'O', 0, 'K', 0};
  AsyncUIReplyFuzzOne(reply, sizeof(reply));  // the first input sets the entry up
  // The first input sets up the machine and the short delay. The pause lets that input's release
  // thread end before the baseline is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto before = threads();
  AsyncUIReplyFuzzOne(reply, sizeof(reply));
  EXPECT_GT(threads(), before) << "the release runs on a thread of its own";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls every 20 ms for up to 5 s until the release thread has gone.
  while (threads() > before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LE(threads(), before);
}

}  // namespace
