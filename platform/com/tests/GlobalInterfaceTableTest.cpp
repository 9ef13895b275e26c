// Tests of the global interface table: registration, fetching from other threads, revocation.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TestObject.h"
#include "platform/Com.h"
#include "platform/testing/TempMachine.h"

namespace {

// Each test starts on a thread initialised as a single-threaded apartment and holds its own table
// instance in m_table; TearDown releases that instance before CoUninitialize, so the table
// reference is dropped while COM is still initialised.
class GlobalInterfaceTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // A failed ASSERT here ends the test before its body runs, so no test body runs with a null
    // m_table.
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                               reinterpret_cast<void**>(&m_table)),
              S_OK);
  }
  void TearDown() override {
    if (m_table) m_table->Release();
    CoUninitialize();
  }

  platform::testing::TempMachine m_machine;
  IGlobalInterfaceTable* m_table = nullptr;
};

}  // namespace

TEST_F(GlobalInterfaceTableTest, OtherThreadsGetTheRegisteredObjectWithANewReference) {
  comtest::TestObject object(42);
  DWORD cookie = 0;
  // TestObject starts with one reference of its own, so registering should add exactly one: 1
  // becomes 2.
  ASSERT_EQ(m_table->RegisterInterfaceInGlobal(&object, comtest::IID_ITestValue, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(object.Refs(), 2u);  // the table holds one

  // Threads in either apartment model fetch the object itself: calls stay in the process.
  std::vector<std::thread> threads;
  // Atomic because all three worker threads increment it at the same time.
  std::atomic<int> good{0};
  // Three threads of 100 fetches each, so a full pass gives 3 × 100 = 300 good fetches.
  for (DWORD model : {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}) {
    // model is captured by value because the loop variable changes; object, cookie and good are
    // captured by reference and outlive the threads because all of them are joined below.
    threads.emplace_back([&, model] {
      CoInitializeEx(nullptr, model);
      IGlobalInterfaceTable* table = nullptr;
      // Each thread creates its own table instance, yet the cookie from the main thread's
      // registration must still resolve through it.
      CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                       reinterpret_cast<void**>(&table));
      for (int i = 0; i < 100; ++i) {
        comtest::ITestValue* value = nullptr;
        if (table->GetInterfaceFromGlobal(cookie, comtest::IID_ITestValue, reinterpret_cast<void**>(&value)) == S_OK &&
            value == &object && value->Value() == 42) {
          ++good;
        }
        // Every fetch that returns a pointer added a reference, so releasing here is what brings
        // the count back to 2 afterwards.
        if (value) value->Release();
      }
      table->Release();
      CoUninitialize();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good, 300);
  EXPECT_EQ(object.Refs(), 2u);

  void* other = nullptr;
  // TestObject::QueryInterface answers only IUnknown and ITestValue, so a fetch for IClassFactory
  // fails, and the cookie stays registered.
  EXPECT_EQ(m_table->GetInterfaceFromGlobal(cookie, IID_IClassFactory, &other), E_NOINTERFACE);
  EXPECT_EQ(m_table->RevokeInterfaceFromGlobal(cookie), S_OK);
  EXPECT_EQ(object.Refs(), 1u);
  // Revoking drops the table's reference (2 to 1) and retires the cookie, so a second revoke and
  // any later fetch both fail.
  EXPECT_EQ(m_table->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  EXPECT_EQ(m_table->GetInterfaceFromGlobal(cookie, IID_IUnknown, &other), E_INVALIDARG);
}

TEST_F(GlobalInterfaceTableTest, RegistrationNeedsTheInterface) {
  comtest::TestObject object;
  // Preset to 7 so the check below shows that a failed registration writes 0 into the cookie.
  DWORD cookie = 7;
  EXPECT_EQ(m_table->RegisterInterfaceInGlobal(&object, IID_IStream, &cookie), E_NOINTERFACE);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(object.Refs(), 1u);
  EXPECT_EQ(m_table->RegisterInterfaceInGlobal(nullptr, IID_IUnknown, &cookie), E_INVALIDARG);

  // Cookies differ, also for the same object registered twice.
  DWORD first = 0, second = 0;
  ASSERT_EQ(m_table->RegisterInterfaceInGlobal(&object, IID_IUnknown, &first), S_OK);
  ASSERT_EQ(m_table->RegisterInterfaceInGlobal(&object, IID_IUnknown, &second), S_OK);
  EXPECT_NE(first, second);
  m_table->RevokeInterfaceFromGlobal(first);
  m_table->RevokeInterfaceFromGlobal(second);
  // Two registrations raise the count to 3; revoking both returns it to the object's own 1.
  EXPECT_EQ(object.Refs(), 1u);
}

TEST_F(GlobalInterfaceTableTest, TheLastUninitialiseReleasesWhatIsLeft) {
  comtest::TestObject object;
  DWORD cookie = 0;
  ASSERT_EQ(m_table->RegisterInterfaceInGlobal(&object, IID_IUnknown, &cookie), S_OK);
  EXPECT_EQ(object.Refs(), 2u);
  // Nulled so TearDown does not release the table a second time.
  m_table->Release();
  m_table = nullptr;
  CoUninitialize();  // the process's only COM thread leaves
  EXPECT_EQ(object.Refs(), 1u);
  // Balances the CoUninitialize that TearDown still calls.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);  // for TearDown
}
