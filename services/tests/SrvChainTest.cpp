// SrvChain and CSharedMutex: the list of services objects and its named mutex, within one process
// and against a second process holding the mutex.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CSharedMutex.h"
#include "CServicesBase.h"
#include "SrvChain.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

// Objects are only compared by address: any distinct addresses serve.
CServicesBase* Fake(int n) { return reinterpret_cast<CServicesBase*>(0x1000 * n); }

class SrvChainTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int n = 1; n <= 4; ++n) SrvChain::Remove(Fake(n));
  }
  platform::testing::TempMachine machine_;
};

TEST_F(SrvChainTest, RemovingTheMiddleOfThreeKeepsNewestFirst) {
  EXPECT_EQ(SrvChain::Add(Fake(1)), 1);
  EXPECT_EQ(SrvChain::Add(Fake(2)), 2);
  EXPECT_EQ(SrvChain::Add(Fake(3)), 3);
  EXPECT_EQ(SrvChain::Remove(Fake(2)), 2);
  ASSERT_NE(SrvChain::Head(), nullptr);
  EXPECT_EQ(SrvChain::Head()->object, Fake(3));
  ASSERT_NE(SrvChain::Head()->next, nullptr);
  EXPECT_EQ(SrvChain::Head()->next->object, Fake(1));
  EXPECT_EQ(SrvChain::Head()->next->next, nullptr);
  // An object never added, and one removed already.
  EXPECT_EQ(SrvChain::Remove(Fake(4)), -1);
  EXPECT_EQ(SrvChain::Remove(Fake(2)), -1);
  EXPECT_EQ(SrvChain::Count(), 2);
  // Removing the head and then the last.
  EXPECT_EQ(SrvChain::Remove(Fake(3)), 1);
  EXPECT_EQ(SrvChain::Remove(Fake(1)), 0);
  EXPECT_EQ(SrvChain::Head(), nullptr);
}

TEST_F(SrvChainTest, WindowsAreFoundOnlyWhereBound) {
  ASSERT_EQ(SrvChain::Add(Fake(1)), 1);
  ASSERT_EQ(SrvChain::Add(Fake(2)), 2);
  HWND page = reinterpret_cast<HWND>(0x77);
  HWND dialog = reinterpret_cast<HWND>(0x78);
  EXPECT_EQ(SrvChain::FindByPage(page), nullptr);
  EXPECT_TRUE(SrvChain::BindPage(Fake(1), page));
  EXPECT_FALSE(SrvChain::BindPage(Fake(1), reinterpret_cast<HWND>(0x79))) << "a page is bound once";
  EXPECT_FALSE(SrvChain::BindPage(Fake(3), page)) << "no node";
  ASSERT_NE(SrvChain::FindByPage(page), nullptr);
  EXPECT_EQ(SrvChain::FindByPage(page)->object, Fake(1));
  EXPECT_TRUE(SrvChain::BindDialog(Fake(2), dialog));
  EXPECT_FALSE(SrvChain::BindDialog(Fake(2), page)) << "one maintenance dialog at a time";
  EXPECT_EQ(SrvChain::FindByDialog(dialog)->object, Fake(2));
  EXPECT_TRUE(SrvChain::ClearDialog(Fake(2)));
  EXPECT_EQ(SrvChain::FindByDialog(dialog), nullptr);
  EXPECT_TRUE(SrvChain::Contains(Fake(2)));
  EXPECT_FALSE(SrvChain::Contains(Fake(3)));
}

// A list whose links and count disagree (here a loop) is walked no further than the count.
TEST_F(SrvChainTest, WalksNoFurtherThanTheCount) {
  ASSERT_EQ(SrvChain::Add(Fake(1)), 1);
  ASSERT_EQ(SrvChain::Add(Fake(2)), 2);
  SrvChainNode* head = SrvChain::Head();
  SrvChainNode* last = head->next;
  last->next = head;
  EXPECT_EQ(SrvChain::FindByPage(reinterpret_cast<HWND>(0x99)), nullptr);
  EXPECT_FALSE(SrvChain::Contains(Fake(3)));
  EXPECT_EQ(SrvChain::Remove(Fake(3)), -1);
  last->next = nullptr;
}

TEST_F(SrvChainTest, MutexCountsItsHoldsAndStaysOpenWhenDestroyedHeld) {
  int report = 99;
  {
    CSharedMutex mutex(u"SrvChainTest");
    EXPECT_EQ(mutex.CreateResult(), 0);
    EXPECT_EQ(mutex.Lock(), 0);
    EXPECT_EQ(mutex.Lock(), 0);
    EXPECT_EQ(mutex.Unlock(), SHRMUT_STILL_HELD);
    EXPECT_EQ(mutex.Unlock(), 0);
    EXPECT_EQ(mutex.Unlock(), SHRMUT_FAILED) << "not held";
    EXPECT_EQ(mutex.Lock(), 0);
    mutex.m_destroyReport = &report;
  }
  EXPECT_EQ(report, SHRMUT_DESTROYED_HELD);
  {
    CSharedMutex mutex(u"SrvChainTest2");
    mutex.m_destroyReport = &report;
  }
  EXPECT_EQ(report, 0);
}

// A second process holding the chain's mutex makes an Add wait until it lets go.
TEST_F(SrvChainTest, WaitsForAnotherProcessHoldingTheChain) {
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"qxchainholder.exe", u"C:\\tools"));
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"QxChainHeld");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"QxChainRelease");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  WCHAR command[] = u"C:\\tools\\qxchainholder.exe";
  ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0);
  std::atomic<LONG> added{-100};
  std::thread adder([&] { added = SrvChain::Add(Fake(1)); });
  Sleep(300);
  EXPECT_EQ(added.load(), -100) << "the add waits for the other process";
  SetEvent(release);
  adder.join();
  EXPECT_EQ(added.load(), 1);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(held);
  CloseHandle(release);
}

// A process killed while it holds the chain's mutex leaves it abandoned to the one waiting for it,
// which takes it as its own and lets go of it again: no other process waits for ever.
TEST_F(SrvChainTest, MutexOfAKilledHolderIsTakenAndLetGo) {
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"qxchainholder.exe", u"C:\\tools"));
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"QxChainHeld");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"QxChainRelease");
  // Other processes showing a Services page keep the mutex open meanwhile.
  HANDLE others = CreateMutexW(nullptr, FALSE, u"SHRMUT_SrvChain");
  auto startHolder = [&](PROCESS_INFORMATION* process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    WCHAR command[] = u"C:\\tools\\qxchainholder.exe";
    ResetEvent(held);
    return CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, process) &&
           WaitForSingleObject(held, 20000) == WAIT_OBJECT_0;
  };
  PROCESS_INFORMATION killed{};
  ASSERT_TRUE(startHolder(&killed));
  // This process waits for the chain (its thread lives on after the add) while the holder is killed.
  std::atomic<LONG> added{-100};
  std::atomic<bool> done{false};
  std::thread adder([&] {
    added = SrvChain::Add(Fake(1));
    while (!done) Sleep(10);
  });
  Sleep(300);
  ::kill(static_cast<pid_t>(killed.dwProcessId), SIGKILL);
  EXPECT_EQ(WaitForSingleObject(killed.hProcess, 20000), WAIT_OBJECT_0);
  for (int i = 0; i < 2000 && added == -100; ++i) Sleep(10);
  EXPECT_EQ(added.load(), 1) << "the chain is usable after its holder died";
  // Another process gets the mutex at once.
  PROCESS_INFORMATION next{};
  bool nextHeld = startHolder(&next);
  EXPECT_TRUE(nextHeld) << "the mutex stayed with this process";
  done = true;
  adder.join();
  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(next.hProcess, 20000), WAIT_OBJECT_0);
  for (PROCESS_INFORMATION* p : {&killed, &next}) {
    CloseHandle(p->hProcess);
    CloseHandle(p->hThread);
  }
  CloseHandle(others);
  CloseHandle(held);
  CloseHandle(release);
}

}  // namespace
