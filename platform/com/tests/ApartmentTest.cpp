// Tests of CoInitializeEx/CoUninitialize counting, the implicit multithreaded apartment and
// CoInitializeSecurity.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/Com.h"
#include "platform/testing/TempMachine.h"

namespace {

// UnknownFlag passes the undefined flag 0x10 and Reserved passes a non-null reserved pointer; both
// must be refused.
enum class Call { Sta, Mta, StaNoDde, Initialize, Uninitialize, UnknownFlag, Reserved };

struct Step {
  Call call;
  HRESULT result;  // ignored for Uninitialize
};

// CoUninitialize returns nothing, so Uninitialize answers S_OK.
HRESULT Perform(Call call) {
  // Gives a valid, non-null address for the reserved parameter.
  static int reserved;
  switch (call) {
    case Call::Sta: return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    case Call::Mta: return CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    case Call::StaNoDde: return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    case Call::Initialize: return CoInitialize(nullptr);
    case Call::Uninitialize: CoUninitialize(); return S_OK;
    case Call::UnknownFlag: return CoInitializeEx(nullptr, 0x10);
    case Call::Reserved: return CoInitializeEx(&reserved, COINIT_MULTITHREADED);
  }
  return E_UNEXPECTED;
}

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// Each Sequence's name becomes its test's name through the lambda at the end of the instantiation.
class CoInitializeTest : public ::testing::TestWithParam<Sequence> {};

// Each sequence runs on a new thread, which ends with COM uninitialised.
TEST_P(CoInitializeTest, Results) {
  const Sequence& seq = GetParam();
  // The results come back in step order, one per step. Eight CoUninitialize calls outnumber the
  // successes of any sequence below, and extra ones are ignored.
  std::vector<HRESULT> results = std::async(std::launch::async, [&] {
                                   std::vector<HRESULT> r;
                                   for (const Step& s : seq.steps) r.push_back(Perform(s.call));
                                   // Drain whatever the sequence left counted.
                                   for (int i = 0; i < 8; ++i) CoUninitialize();
                                   return r;
                                 }).get();
  for (size_t i = 0; i < seq.steps.size(); ++i) {
    // CoUninitialize has no result, so these steps are not compared.
    if (seq.steps[i].call != Call::Uninitialize) {
      EXPECT_EQ(results[i], seq.steps[i].result) << "step " << i;
    }
  }
}

constexpr HRESULT kDone = S_OK;

// In EachSuccessIsCounted the count goes 1, 2, then 1 after the first CoUninitialize; Sta is
// refused while the thread is still multithreaded, the next CoUninitialize brings the count to 0,
// the one after is ignored, and Sta then succeeds.
INSTANTIATE_TEST_SUITE_P(
    Table, CoInitializeTest,
    ::testing::Values(
        Sequence{"FirstThenSameModel", {{Call::Sta, S_OK}, {Call::Sta, S_FALSE}, {Call::StaNoDde, S_FALSE}}},
        Sequence{"MultithreadedThenSingle", {{Call::Mta, S_OK}, {Call::Mta, S_FALSE}, {Call::Sta, RPC_E_CHANGED_MODE}}},
        Sequence{"SingleThenMultithreaded", {{Call::Initialize, S_OK}, {Call::Mta, RPC_E_CHANGED_MODE}}},
        // A refused call is not counted: one CoUninitialize undoes the thread's initialisation.
        Sequence{"ChangedModeIsNotCounted",
                 {{Call::Sta, S_OK}, {Call::Mta, RPC_E_CHANGED_MODE}, {Call::Uninitialize, kDone}, {Call::Mta, S_OK}}},
        // Every successful call, S_FALSE included, needs its own CoUninitialize.
        Sequence{"EachSuccessIsCounted",
                 {{Call::Mta, S_OK},
                  {Call::Mta, S_FALSE},
                  {Call::Uninitialize, kDone},
                  {Call::Sta, RPC_E_CHANGED_MODE},
                  {Call::Uninitialize, kDone},
                  {Call::Uninitialize, kDone},  // one too many: ignored
                  {Call::Sta, S_OK}}},
        Sequence{"BadArguments", {{Call::UnknownFlag, E_INVALIDARG}, {Call::Reserved, E_INVALIDARG}, {Call::Sta, S_OK}}}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// Succeeds only when the calling thread may use COM, directly or through the process's
// multithreaded apartment.
HRESULT CreateTable(IGlobalInterfaceTable** table) {
  return CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                          reinterpret_cast<void**>(table));
}

}  // namespace

TEST(ApartmentTest, ThreadWithoutComJoinsTheMultithreadedApartmentOnlyWhileOneExists) {
  platform::testing::TempMachine machine;
  // Set to a non-null value so the test can see a failed call clear it.
  IGlobalInterfaceTable* table = reinterpret_cast<IGlobalInterfaceTable*>(1);
  EXPECT_EQ(CreateTable(&table), CO_E_NOTINITIALIZED);
  EXPECT_EQ(table, nullptr);
  IClassFactory* factory = nullptr;
  EXPECT_EQ(CoGetClassObject(CLSID_StdGlobalInterfaceTable, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            CO_E_NOTINITIALIZED);

  // A single-threaded apartment elsewhere does not help this thread.
  std::promise<void> entered, leave;
  // The promises keep this thread initialised until the other thread has made its attempt.
  std::thread sta([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    entered.set_value();
    leave.get_future().wait();
    CoUninitialize();
  });
  entered.get_future().wait();
  EXPECT_EQ(CreateTable(&table), CO_E_NOTINITIALIZED);
  leave.set_value();
  sta.join();

  std::promise<void> enteredMta, leaveMta;
  std::thread mta([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    enteredMta.set_value();
    leaveMta.get_future().wait();
    CoUninitialize();
  });
  enteredMta.get_future().wait();
  // ASSERT, so Release is never called on a table that was not created.
  ASSERT_EQ(CreateTable(&table), S_OK);
  table->Release();
  leaveMta.set_value();
  mta.join();
  // Once the only multithreaded thread has uninitialised, no multithreaded apartment is left to
  // join.
  EXPECT_EQ(CreateTable(&table), CO_E_NOTINITIALIZED);
}

TEST(ApartmentTest, SecurityIsInitialisedOncePerProcess) {
  // A child process, so that this test sees a process whose security is not yet set.
  int rc = platform::testing::RunInChild([] {
    auto init = [] {
      return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY,
                                  nullptr, EOAC_NONE, nullptr);
    };
    // Before any CoInitializeEx in the process, security cannot be set yet.
    if (init() != CO_E_NOTINITIALIZED) return 1;
    if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) != S_OK) return 2;
    // -2 authentication services is invalid, since -1 means the default; a refused call does not
    // use up the process's one setting, as the next call succeeds.
    if (CoInitializeSecurity(nullptr, -2, nullptr, nullptr, 0, 0, nullptr, 0, nullptr) != E_INVALIDARG) return 3;
    if (init() != S_OK) return 4;
    // Security is set once per process; a second attempt is too late.
    if (init() != RPC_E_TOO_LATE) return 5;
    CoUninitialize();
    return 0;
  });
  // Each nonzero code names the first step of the child that gave a wrong result.
  EXPECT_EQ(rc, 0);
}
