// The device-query peer (devquery.dll) that the device-query session is tested against: answers
// from its table, values kept on Set, unanswered and oddly sized rows, and the transcript of opens
// and batches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDeviceQuery.h"
#include "DeviceQueryPeerScript.h"
#include "StatusComponentIds.h"
#include "platform/Platform.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

using qxpeerscript::kPeerRoot;
using qxpeerscript::PeerCalls;
using qxpeerscript::PeerRow;

// One batch entry as the request reports it. Status and type start at -1, so a getter that fails
// to fill them shows up as a mismatch instead of a zero that looks like a real answer.
struct PeerAnswer {
  LONG status = -1;
  int type = -1;
  std::vector<BYTE> data;
};

// Reads the status through GetStatus, then the type code and bytes through GetResult. The buffer
// handed back is copied into the answer and freed with CoTaskMemFree, so the caller owns nothing.
// A null buffer leaves data empty.
PeerAnswer ResultOf(IDeviceQueryRequest* request, LONG index) {
  PeerAnswer a;
  EXPECT_EQ(S_OK, request->GetStatus(index, &a.status));
  BYTE type = 0;
  BYTE* data = nullptr;
  LONG length = 0;
  EXPECT_EQ(S_OK, request->GetResult(index, &type, &data, &length));
  a.type = type;
  if (data) a.data.assign(data, data + length);
  CoTaskMemFree(data);
  return a;
}

class DeviceQueryPeerTest : public ::testing::Test {
 protected:
  // The order is needed: COM is initialized before the peer module is installed and registered,
  // and both classes are created only once registration has succeeded. Any failing ASSERT stops
  // SetUp with the remaining pointers still null.
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"devquery.dll", u"C:\\peers"));
    ASSERT_TRUE(query_.RegisterDll(u"C:\\peers\\devquery.dll"));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DeviceQuerySession, nullptr, CLSCTX_ALL, IID_IDeviceQuerySession,
                                     reinterpret_cast<void**>(&session_)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DeviceQueryRequest, nullptr, CLSCTX_ALL, IID_IDeviceQueryRequest,
                                     reinterpret_cast<void**>(&request_)));
  }
  // Releases only what SetUp managed to create, in reverse order of creation. CoUninitialize pairs
  // with the CoInitializeEx above.
  void TearDown() override {
    if (request_) request_->Release();
    if (session_) session_->Release();
    CoUninitialize();
  }
  platform::testing::TempMachine machine_;
  CDeviceQuery query_;
  IDeviceQuerySession* session_ = nullptr;
  IDeviceQueryRequest* request_ = nullptr;
};

// Five rows: a four-byte integer, a text with two leading code bytes, an integer of three bytes
// and a row stored with status 5. A sixth row, the console localization, is used only by the Set
// further down.
TEST_F(DeviceQueryPeerTest, AnswersFromItsTableAndKeepsWhatIsSet) {
  PeerRow(u"1.3.6.1.2.1.25.2.2.0", 2, {0x00, 0x00, 0x00, 0x04});
  PeerRow(u"1.3.6.1.2.1.43.5.1.1.10.1", 2, {3, 0, 0, 0});
  PeerRow(u"1.3.6.1.2.1.43.8.2.1.13.1.1", 4, {0x01, 0x15, 'A', 'B', 'C'});
  PeerRow(u"1.3.6.1.2.1.43.8.2.1.9.1.1", 2, {1, 2, 3});  // an integer of the wrong length
  PeerRow(u"1.3.6.1.2.1.25.3.6.1.2.2", 2, {}, 5);        // known, not answered

  // A Get on an unopened session is refused and is not recorded; the transcript checked at the end
  // begins with OpenByName.
  EXPECT_EQ(E_UNEXPECTED, session_->Get(request_)) << "before any open";
  ASSERT_EQ(S_OK, session_->OpenByName(u"Printer"));
  ASSERT_EQ(S_OK, session_->SetOptions(0, 0, 1, -1, -1, -1, -1));
  const char16_t* oids[] = {u"1.3.6.1.2.1.25.2.2.0", u"1.3.6.1.2.1.43.8.2.1.13.1.1", u"1.3.6.1.2.1.43.8.2.1.9.1.1",
                            u"1.3.6.1.2.1.25.3.6.1.2.2", u"1.3.6.1.2.1.25.3.6.1.2.3"};
  // Entry i asks oids[i]. The fifth OID has no row in the peer's table, which is why its status
  // below is 2 rather than the stored 5.
  for (LONG i = 0; i < 5; ++i) ASSERT_EQ(S_OK, request_->AddOid(i, oids[i]));
  ASSERT_EQ(S_OK, session_->Get(request_));
  PeerAnswer memory = ResultOf(request_, 0), name = ResultOf(request_, 1), capacity = ResultOf(request_, 2),
         disk = ResultOf(request_, 3), missing = ResultOf(request_, 4);
  EXPECT_EQ(0, memory.status);
  EXPECT_EQ(2, memory.type);
  EXPECT_EQ((std::vector<BYTE>{0, 0, 0, 4}), memory.data);
  EXPECT_EQ((std::vector<BYTE>{0x01, 0x15, 'A', 'B', 'C'}), name.data);
  EXPECT_EQ(4, name.type);
  // The peer hands back the three-byte integer as stored, neither padded nor refused.
  EXPECT_EQ(3u, capacity.data.size());
  EXPECT_EQ(5, disk.status);
  // Status 2 is what the peer gives for an OID with no row at all, as distinct from the status
  // kept in a row.
  EXPECT_EQ(2, missing.status);
  EXPECT_TRUE(missing.data.empty());

  // The console localization set to 1 is what the next Get answers.
  ASSERT_EQ(S_OK, request_->Clear());
  ASSERT_EQ(S_OK, request_->AddOid(0, u"1.3.6.1.2.1.43.5.1.1.10.1"));
  DWORD one = 1;
  // Type 2 with the four bytes of DWORD 1. The peer writes these over the row's Data, so the
  // following Get reads {1,0,0,0} although the row was created holding 3.
  ASSERT_EQ(S_OK, request_->SetValue(0, 2, &one, 4));
  ASSERT_EQ(S_OK, session_->Set(request_));
  LONG status = -1;
  ASSERT_EQ(S_OK, request_->GetStatus(0, &status));
  EXPECT_EQ(0, status);
  ASSERT_EQ(S_OK, session_->Get(request_));
  EXPECT_EQ((std::vector<BYTE>{1, 0, 0, 0}), ResultOf(request_, 0).data);
  ASSERT_EQ(S_OK, session_->Close());
  // Close returns the session to its unopened state, so Get is refused again, as it was before the
  // first open.
  EXPECT_EQ(E_UNEXPECTED, session_->Get(request_));

  // An identifier longer than a request takes, and an index beyond the batch.
  EXPECT_EQ(E_INVALIDARG, request_->AddOid(1, std::u16string(256, u'1').c_str()));
  // After Clear, one AddOid at index 0 and a refused AddOid at index 1, the batch holds only index
  // 0.
  EXPECT_EQ(E_INVALIDARG, request_->GetStatus(1, &status));

  // Each call is one entry: its name and arguments separated by spaces. Get lists its OIDs joined
  // by commas, and Set gives oid=value in decimal. Refused session calls and calls made on the
  // request itself do not appear.
  EXPECT_EQ((std::vector<std::u16string>{
                u"OpenByName Printer", u"SetOptions 0 0 1 -1 -1 -1 -1",
                u"Get 1.3.6.1.2.1.25.2.2.0,1.3.6.1.2.1.43.8.2.1.13.1.1,1.3.6.1.2.1.43.8.2.1.9.1.1,"
                u"1.3.6.1.2.1.25.3.6.1.2.2,1.3.6.1.2.1.25.3.6.1.2.3",
                u"Set 1.3.6.1.2.1.43.5.1.1.10.1=1", u"Get 1.3.6.1.2.1.43.5.1.1.10.1", u"Close"}),
            PeerCalls());
}

// Opening by address is recorded with all four arguments. RefuseOpen=1 under the peer root then
// makes the next open return E_FAIL, and the refused open is still recorded.
TEST_F(DeviceQueryPeerTest, OpensByAddressAndRefusesWhenTold) {
  EXPECT_EQ(S_OK, session_->OpenByAddress(0, 1, u"192.0.2.7", 9100));
  HKEY key = nullptr;
  // Writes the same setting that PeerSettingNumber writes, creating the root key if it is absent.
  ASSERT_EQ(LSTATUS(ERROR_SUCCESS),
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPeerRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  DWORD refuse = 1;
  RegSetValueExW(key, u"RefuseOpen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&refuse), 4);
  RegCloseKey(key);
  EXPECT_EQ(E_FAIL, session_->OpenByName(u"Printer"));
  EXPECT_EQ((std::vector<std::u16string>{u"OpenByAddress 0 1 192.0.2.7 9100", u"OpenByName Printer"}), PeerCalls());
}

}  // namespace
