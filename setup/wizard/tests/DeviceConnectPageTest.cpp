// The device connection page on the media: a USB arrival with the question open and the Plug and
// Play wait, the wait past its limit, the parallel-port poll, Next without a device, USB_ONLY, and a
// polling thread abandoned inside the utility library that outlives its page.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "CDeviceConnnectDlg.h"
#include "CMsgBoxDlg.h"
#include "PageRunFixture.h"
#include "SetupResource.h"
#include "platform/Registry.h"
#include "platform/Threads.h"
#include "platform/testing/Devices.h"
#include "platform/testing/Installer.h"

namespace {

const std::u16string kUsbPath = u"\\\\?\\usb#vid_1f3a&pid_0410#ZX410#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

class DeviceConnectPageTest : public PageRunFixture {
 protected:
  void SetUp() override {
    PageRunFixture::SetUp();
    // The page's waits run on the test clock: Sleep advances it instead of sleeping.
    SetSleepScale(100);
    platform::testing::ClearPnPInstalls();
    setuptest::SetHelperAnswer("Count", DWORD(0));
  }
  void TearDown() override {
    platform::testing::ClearPnPInstalls();
    PageRunFixture::TearDown();
  }
  void Connect(const char* port) {
    setuptest::SetHelperAnswer("Count", DWORD(1));
    setuptest::SetHelperAnswer("Port", port);
  }
  // Answers every question with the buttons of `answers` in turn (true the first button); `onBox`
  // runs first with the box and its number.
  void AnswerQuestions(std::vector<bool> answers, std::function<void(HWND, int)> onBox = nullptr) {
    auto shown = std::make_shared<int>(0);
    m_questions = shown;
    auto queue = std::make_shared<std::vector<bool>>(std::move(answers));
    platform::testing::SetModalHook([shown, queue, onBox](HWND box) {
      ++*shown;
      if (onBox) onBox(box, *shown);
      if (queue->empty()) return;
      int id = queue->front() ? IDC_MSGBOX_FIRST : IDC_MSGBOX_SECOND;
      queue->erase(queue->begin());
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    });
  }
  LRESULT SendArrival(CBaseDlg* page) {
    DEV_BROADCAST_DEVICEINTERFACE_A record{};
    record.dbcc_size = sizeof record;
    record.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    return SendMessageW(page->m_hWnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&record));
  }
  std::shared_ptr<int> m_questions;
};

TEST_F(DeviceConnectPageTest, UsbArrivalWithTheQuestionOpenWaitsForPlugAndPlayThenGoesOn) {
  StartWizard();
  auto* page = Open<CDeviceConnnectDlg>("DEVICE_CONNECT.USB");
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->m_hDevNotify, nullptr);
  EXPECT_TRUE(page->IsWorking(CDeviceConnnectDlg::POLLING));
  Snapshot(Wizard()->GetWindow(), "DEVICE_CONNECT.USB");
  // The system installs the device for three seconds after it arrives.
  platform::testing::QueuePnPInstall(3000);
  bool locked = false;
  int told = 0;
  AnswerQuestions({}, [&](HWND box, int) {
    Snapshot(box, "DEVICE_CONNECT.USB-QUESTION");
    Connect("USB001");
    told = platform::testing::PlugUsbDevice(kUsbPath);
    // The question can no longer be answered; it closes when the wait reports.
    locked = !IsWindowEnabled(GetDlgItem(box, IDC_MSGBOX_FIRST)) && !IsWindowEnabled(GetDlgItem(box, IDC_MSGBOX_SECOND));
  });
  ASSERT_TRUE(Person().Press(u"Next >"));
  // Gone on with force: the first parameter's page.
  ASSERT_TRUE(Person().WaitForPage("TEST_PAGE.PRINT"));
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(locked);
  EXPECT_EQ(*m_questions, 1);
  EXPECT_EQ(platform::testing::PendingPnPInstalls(), 0u);
  EXPECT_TRUE(Logged("Waiting PNP Process End !!"));
  EXPECT_FALSE(Logged("Waiting time is over then MAX_WAIT_TIME !!"));
  EXPECT_TRUE(Logged("Check Device Connection polling Thread ended!!!"));
  // After going on the page hears no arrival: it is no longer registered nor armed.
  EXPECT_EQ(page->m_hDevNotify, nullptr);
  EXPECT_EQ(platform::testing::PlugUsbDevice(kUsbPath), 0);
  EXPECT_EQ(SendArrival(page), 0);
  EXPECT_FALSE(page->IsWorking(CDeviceConnnectDlg::PNP_WAIT));

  // The wait's limit: an installation that ends within the 61st wait of a second is waited for;
  // one still pending after it is left, and the page goes on.
  struct {
    DWORD pendingMs;
    bool over;
  } limits[] = {{60500, false}, {61500, true}};
  for (const auto& limit : limits) {
    platform::testing::QueuePnPInstall(limit.pendingMs);
    page = Open<CDeviceConnnectDlg>("DEVICE_CONNECT.USB");
    EXPECT_EQ(SendArrival(page), 1);
    ASSERT_TRUE(Person().WaitForPage("TEST_PAGE.PRINT"));
    EXPECT_EQ(Logged("Waiting time is over then MAX_WAIT_TIME !!"), limit.over) << limit.pendingMs;
    EXPECT_EQ(platform::testing::PendingPnPInstalls(), limit.over ? 1u : 0u) << limit.pendingMs;
    platform::testing::ClearPnPInstalls();
  }
}

TEST_F(DeviceConnectPageTest, NextPollAndUsbOnlyWithoutAnArrival) {
  StartWizard();
  // Next without a device: Yes asks again, No goes on without force (the second parameter's page).
  auto* page = Open<CDeviceConnnectDlg>("DEVICE_CONNECT.USB");
  ASSERT_NE(page, nullptr);
  AnswerQuestions({true, false});
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  EXPECT_EQ(*m_questions, 2);
  EXPECT_FALSE(page->IsWorking(CDeviceConnnectDlg::POLLING));

  // A printer on the parallel port is found by the next poll, two seconds on.
  page = Open<CDeviceConnnectDlg>("DEVICE_CONNECT.USB");
  EXPECT_TRUE(page->IsWorking(CDeviceConnnectDlg::POLLING));
  Connect("LPT1:");
  platform::testing::AdvanceTestClock(2000);
  ASSERT_TRUE(Person().WaitForPage("TEST_PAGE.PRINT"));
  EXPECT_TRUE(Logged("A printer was detected on LPT"));
  EXPECT_FALSE(page->IsWorking(CDeviceConnnectDlg::POLLING));

  // USB_ONLY: no polling; Next with the device connected goes on with force, without asking.
  GetOptionInfo().m_bUsbOnly = true;
  page = Open<CDeviceConnnectDlg>("DEVICE_CONNECT.USB");
  EXPECT_FALSE(page->IsWorking(CDeviceConnnectDlg::POLLING));
  Connect("USB001");
  AnswerQuestions({});
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("TEST_PAGE.PRINT"));
  EXPECT_EQ(*m_questions, 0);
}

bool HoldTaken() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\QxTest\\Helpers", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool present = RegQueryValueExA(key, "GetDevicePortHold", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return !present;
}

TEST_F(DeviceConnectPageTest, PollingThreadAbandonedInTheUtilityLibraryOutlivesItsPage) {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "QxDevicePageHold");
  ASSERT_NE(release, nullptr);
  StartWizard();
  Connect("LPT1:");
  // The next call of the utility library waits for the event.
  setuptest::SetHelperAnswer("GetDevicePortHold", "QxDevicePageHold");
  auto* page = Open<CDeviceConnnectDlg>("DEVICE_CONNECT.USB");
  ASSERT_NE(page, nullptr);
  // The polling thread is inside the utility library and stays there.
  ASSERT_TRUE(Person().RunUntil(HoldTaken));
  DWORD before = GetTickCount();
  ASSERT_TRUE(Person().Press(u"Next >"));
  // The stop gave up after 70 s of the test clock and the page went on with force.
  ASSERT_TRUE(Person().WaitForPage("TEST_PAGE.PRINT"));
  EXPECT_GE(GetTickCount() - before, 70000u);
  EXPECT_TRUE(Logged("Thread Waiting time is over than MAX Waiting Time"));
  EXPECT_FALSE(Logged("Check Device Connection polling Thread ended!!!"));
  // The wizard ends: its frame and pages are freed while the thread still waits.
  HWND pageWindow = page->m_hWnd;
  m_setup->m_pWizard = nullptr;
  m_setup->m_Wizard.reset();
  EXPECT_FALSE(IsWindow(pageWindow));
  // Released, the thread finds the printer, reads its stop flag and posts nothing.
  SetEvent(release);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Logged("Check Device Connection polling Thread ended!!!") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(Logged("A printer was detected on LPT"));
  EXPECT_TRUE(Logged("Check Device Connection polling Thread ended!!!"));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER_LPT_FOUND, WM_USER_LPT_FOUND, PM_REMOVE));
  CloseHandle(release);
}

}  // namespace
