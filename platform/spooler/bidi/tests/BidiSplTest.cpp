// The spooler's bidirectional objects: "Get" requests bound to a printer reach portwatch and the
// simulated printer behind its port; requests that cannot be answered and misuse of the objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PrinterFixture.h"
#include "SimPrinter.h"
#include "platform/Bidi.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

// Name under which the fixture installs the simulated printer; every bound test passes it to
// BindDevice, and MisuseIsRefused pairs it with an access value of 7 that is refused.
const char16_t kPrinter[] = u"QX InkJet";

// Initializes COM as a single-threaded apartment for the test's lifetime, and uninitializes it
// only if that initialization succeeded.
struct ComScope {
  ComScope() { hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  HRESULT hr;
};

// The answers of one request: schema, type and the integer (or the text) of each entry.
struct Answer {
  // Both results start as E_FAIL, so an Answer returned early because the request object could not
  // be created fails any expectation of S_OK.
  HRESULT sent = E_FAIL;
  HRESULT result = E_FAIL;
  // Each output entry adds one item to schemas and one to types. Only matching entries add to ints
  // or texts, so indexes in those two need not line up with schemas.
  std::vector<std::u16string> schemas;
  std::vector<DWORD> types;
  std::vector<LONG> ints;
  std::vector<std::u16string> texts;
};

// Creates a fresh request, sets its schema only when one is given, sends it through spl, and
// copies the request's result and every output entry into an Answer. A null schema leaves the
// request without one, as the schema enumeration does. Each string and buffer from GetOutputData
// is freed with CoTaskMemFree, so the caller owns only the copies.
Answer Ask(IBidiSpl* spl, LPCWSTR action, LPCWSTR schema) {
  Answer a;
  IBidiRequest* request = nullptr;
  if (FAILED(CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiRequest,
                              reinterpret_cast<void**>(&request)))) {
    return a;
  }
  if (schema) {
    EXPECT_EQ(S_OK, request->SetSchema(schema));
  }
  a.sent = spl->SendRecv(action, request);
  EXPECT_EQ(S_OK, request->GetResult(&a.result));
  DWORD count = 0;
  EXPECT_EQ(S_OK, request->GetEnumCount(&count));
  for (DWORD i = 0; i < count; ++i) {
    LPWSTR s = nullptr;
    DWORD type = 0;
    BYTE* data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(S_OK, request->GetOutputData(i, &s, &type, &data, &size));
    a.schemas.push_back(s ? s : u"");
    a.types.push_back(type);
    // An integer is kept only for a BIDI_INT entry of exactly 4 bytes; any other size is still
    // counted in schemas and types but not in ints.
    if (type == BIDI_INT && size == 4) a.ints.push_back(*reinterpret_cast<LONG*>(data));
    // Text data is read as a null-terminated wide string; a text entry with null data is left out
    // of texts.
    if (type == BIDI_TEXT && data) a.texts.push_back(reinterpret_cast<LPWSTR>(data));
    CoTaskMemFree(s);
    CoTaskMemFree(data);
  }
  request->Release();
  return a;
}

// On failure the expectation is recorded and null is returned, so a caller that goes on needs its
// own check.
IBidiSpl* NewSpl() {
  IBidiSpl* spl = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl, reinterpret_cast<void**>(&spl));
  EXPECT_EQ(S_OK, hr);
  return spl;
}

class BidiSplTest : public ::testing::Test {
 protected:
  // Installs the simulated inkjet printer with a device ID that carries the given status value,
  // and attaches it to device so a test can count the ID requests it receives.
  void Install(const std::string& vstatus) {
    std::string why;
    qxtest::DeviceIdFields id;
    id.vstatus = vstatus;
    ASSERT_TRUE(qxtest::InstallPrinter(kPrinter, qxtest::PrinterModel::InkJet, &why, &device, qxtest::DeviceId(id), false))
        << why;
  }
  // Members are built in this order and destroyed in reverse, so COM is uninitialized before the
  // simulated device and the temporary machine go away.
  platform::testing::TempMachine machine;
  qxsim::SimPrinter device;
  ComScope com;
};

// Each schema row: the device's status value and the integer answered for it.
struct GetCase {
  // Used as the test name suffix by the lambda in INSTANTIATE_TEST_SUITE_P.
  const char* name;
  const char16_t* schema;
  std::string vstatus;
  LONG answer;
};

class BidiSplGetTest : public BidiSplTest, public ::testing::WithParamInterface<GetCase> {};

// One Get on a bound session must come back as exactly one BIDI_INT entry under the asked schema,
// holding the case's integer. The device's ID-request counter must also grow, which shows the
// value was read from the device during the call.
TEST_P(BidiSplGetTest, GetReachesTheDevice) {
  const GetCase& c = GetParam();
  Install(c.vstatus);
  IBidiSpl* spl = NewSpl();
  ASSERT_NE(nullptr, spl);
  ASSERT_EQ(S_OK, spl->BindDevice(kPrinter, BIDI_ACCESS_USER));
  int before = device.IdRequests();
  Answer a = Ask(spl, BIDI_ACTION_GET, c.schema);
  EXPECT_EQ(S_OK, a.sent);
  EXPECT_EQ(S_OK, a.result);
  ASSERT_EQ(1u, a.schemas.size());
  EXPECT_EQ(std::u16string(c.schema), a.schemas[0]);
  EXPECT_EQ(DWORD(BIDI_INT), a.types[0]);
  ASSERT_EQ(1u, a.ints.size());
  EXPECT_EQ(c.answer, a.ints[0]);
  EXPECT_GT(device.IdRequests(), before) << "the answer was not read from the device";
  EXPECT_EQ(S_OK, spl->UnbindDevice());
  spl->Release();
}

// Each pair of cases asks the same schema with two status values. For example, the duplex schema
// answers 1 for the first status string and 0 for the second.
INSTANTIATE_TEST_SUITE_P(
    Schemas, BidiSplGetTest,
    ::testing::Values(
        GetCase{"DuplexUnitInstalled", u"/Printer/Installableoption/Duplexunit", "0A00800100000", 1},
        GetCase{"DuplexUnitMissing", u"/Printer/Installableoption/Duplexunit", "0A00700100000", 0},
        GetCase{"SecondTray", u"/Printer/InputBin", "0A00800100000", 1},
        GetCase{"OneTray", u"/Printer/InputBin", "0A00800000000", 0},
        GetCase{"PenStatusBlackAndColour", u"/Printer/PenStatus", qxtest::HexStatus("", 0, {1, 2}), 4},
        GetCase{"PenStatusColourOnly", u"/Printer/PenStatus", qxtest::HexStatus("", 0, {2}), 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BidiSplTest, SchemaListAndUnknownSchema) {
  Install("0A00800100000");
  IBidiSpl* spl = NewSpl();
  ASSERT_EQ(S_OK, spl->BindDevice(kPrinter, BIDI_ACCESS_USER));
  // A null schema with the enumeration action yields text entries, one of which must be the pen
  // status schema.
  Answer list = Ask(spl, BIDI_ACTION_ENUM_SCHEMA, nullptr);
  EXPECT_EQ(S_OK, list.sent);
  EXPECT_NE(list.texts.end(), std::find(list.texts.begin(), list.texts.end(), u"/Printer/PenStatus"));
  // A schema the monitor does not know: sent, but the request failed and carries no answer.
  Answer unknown = Ask(spl, BIDI_ACTION_GET, u"/Printer/NoSuchThing");
  // SendRecv itself succeeds, and the failure shows only in the request's own result.
  EXPECT_EQ(S_OK, unknown.sent);
  EXPECT_TRUE(FAILED(unknown.result));
  EXPECT_TRUE(unknown.schemas.empty());
  spl->Release();  // still bound: the release unbinds
}

// The printer sits on LPT1: with no simulated device behind it. Binding still succeeds, but
// sending is refused with ERROR_NOT_SUPPORTED, both as the call's return and as the request's
// result.
TEST_F(BidiSplTest, PrinterWithoutBidiMonitor) {
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Plain", qxtest::PrinterModel::InkJet, &why, u"LPT1:", false)) << why;
  IBidiSpl* spl = NewSpl();
  ASSERT_EQ(S_OK, spl->BindDevice(u"Plain", BIDI_ACCESS_USER));
  Answer a = Ask(spl, BIDI_ACTION_GET, u"/Printer/PenStatus");
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), a.sent);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), a.result);
  EXPECT_TRUE(a.schemas.empty());
  spl->Release();
}

TEST_F(BidiSplTest, MisuseIsRefused) {
  IBidiSpl* spl = NewSpl();
  ASSERT_NE(nullptr, spl);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME), spl->BindDevice(u"No Such Printer", BIDI_ACCESS_USER));
  EXPECT_EQ(E_POINTER, spl->BindDevice(nullptr, BIDI_ACCESS_USER));
  EXPECT_EQ(E_INVALIDARG, spl->BindDevice(kPrinter, 7));
  EXPECT_EQ(E_HANDLE, spl->UnbindDevice());
  Answer unbound = Ask(spl, BIDI_ACTION_GET, u"/Printer/PenStatus");
  EXPECT_EQ(E_HANDLE, unbound.sent);
  // A null request gives E_POINTER even though the session is unbound, so the pointer check comes
  // before the binding check.
  EXPECT_EQ(E_POINTER, spl->SendRecv(BIDI_ACTION_GET, nullptr));
  EXPECT_EQ(E_NOTIMPL, spl->MultiSendRecv(BIDI_ACTION_GET, nullptr));

  IBidiRequest* request = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiRequest,
                                   reinterpret_cast<void**>(&request)));
  EXPECT_EQ(E_POINTER, request->SetSchema(nullptr));
  LONG value = 3;
  // A BIDI_INT input must be exactly 4 bytes, so 2 is refused. An unknown type is refused as well,
  // while the 4-byte form is accepted.
  EXPECT_EQ(E_INVALIDARG, request->SetInputData(BIDI_INT, reinterpret_cast<BYTE*>(&value), 2));
  EXPECT_EQ(E_INVALIDARG, request->SetInputData(99, nullptr, 0));
  EXPECT_EQ(S_OK, request->SetInputData(BIDI_INT, reinterpret_cast<BYTE*>(&value), 4));
  LPWSTR schema = nullptr;
  DWORD type = 0;
  BYTE* data = nullptr;
  ULONG size = 0;
  // The request was never sent and has no output, so index 0 is out of range. The schema
  // out-pointer stays null.
  EXPECT_EQ(E_INVALIDARG, request->GetOutputData(0, &schema, &type, &data, &size));
  EXPECT_EQ(nullptr, schema);
  EXPECT_EQ(E_POINTER, request->GetOutputData(0, nullptr, &type, &data, &size));
  request->Release();
  spl->Release();

  // Not created without COM on the thread.
  CoUninitialize();
  // After the test's own CoUninitialize, hr is set to E_FAIL. ComScope's destructor then skips its
  // CoUninitialize, keeping the initialize and uninitialize calls balanced.
  com.hr = E_FAIL;
  IBidiSpl* none = nullptr;
  EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl,
                                                  reinterpret_cast<void**>(&none)));
}

}  // namespace
