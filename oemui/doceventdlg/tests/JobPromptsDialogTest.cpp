// jobprompts' dialogs driven as a person does, through the exports the plug-in calls, on a fresh
// machine with the inkjet printer's text and picture modules installed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>

#include "DialogIds.h"
#include "DialogPlaces.h"
#include "DisplayDialogRequest.h"
#include "JobPromptsTestSupport.h"
#include "JobStorageRequest.h"
#include "PrinterFixture.h"
#include "WarningDialogRequest.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Windowing.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"
#include "resource_ids.h"

namespace {

using jobpromptstest::Picture;
using jobpromptstest::Put;
using jobpromptstest::Text;

typedef void(WINAPI* PFN_VJobStorageDialog)(JobStorageRequest);
typedef void(WINAPI* PFN_VDisplayDialog)(DisplayDialogRequest, DWORD, HMODULE);
typedef int(WINAPI* PFN_ShowWarning)(HANDLE, WarningDialogRequest, HMODULE);

// Folder the built module is installed into; the LoadLibraryW path and the paths put into the
// requests spell the same folder out literally, so a change here must be made there too.
constexpr char16_t kDriverFolder[] = u"C:\\qxdriver";

// Waits (at most 20 s) until a dialog thread has handed over its handle.
void WaitForStart(const std::atomic<HANDLE>& thread) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every millisecond and returns quietly at the deadline; callers check the handle
  // themselves, so a dialog that never started fails at their assertion.
  while (!thread.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Checks that the step picture in a panel stands the right way round as a person sees it: the
// step's bars at the top left, the arrow's head on the right. Pixels are read at visual places
// (a mirrored panel's x runs from its right edge).
void ExpectPictureUpright(HWND panel, bool mirrored) {
  // The client rectangle is needed to turn a visual x into a mirrored panel's pixel x.
  RECT client{};
  GetClientRect(panel, &client);
  HDC dc = GetDC(panel);
  // Mirrored reads count from the right edge: with a client 200 pixels wide, visual x 8 reads
  // pixel 191.
  auto at = [&](int x, int y) { return GetPixel(dc, mirrored ? client.right - 1 - x : x, y); };
  EXPECT_EQ(at(8, 10), RGB(0, 0, 0));          // first bar
  EXPECT_EQ(at(8, 30), RGB(255, 255, 255));    // below the bars
  EXPECT_NE(at(102, 20), RGB(255, 255, 255));  // the arrow's head
  EXPECT_EQ(at(30, 20), RGB(255, 255, 255));   // above the shaft
  // Releases the device context taken by GetDC above.
  ReleaseDC(panel, dc);
}

// Each test installs the inkjet printer, installs the freshly built module into the driver folder,
// loads it and resolves its three exports; TearDown clears the modal hook and unloads the module.
class JobPromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // The reason InstallPrinter writes into why is streamed into the failure message.
    ASSERT_TRUE(qxtest::InstallPrinter(u"Inkjet", qxtest::PrinterModel::InkJet, &why)) << why;
    // The real module is built beside the plug-in's peer of the same name, in a folder of its own.
    std::string modules = platform::testing::BuiltModuleDirectory().string();
    // QX_MODULE_DIR points at the module's own subfolder only for this install, so the same-named
    // peer in the shared folder is not picked; it is put back before the assertion, so it is
    // restored even when the install failed.
    std::string own = modules + "/jobprompts";
    setenv("QX_MODULE_DIR", own.c_str(), 1);
    bool installed = platform::testing::InstallBuiltModule(u"jobprompts.dll", kDriverFolder);
    setenv("QX_MODULE_DIR", modules.c_str(), 1);
    ASSERT_TRUE(installed);
    // Loads the installed copy, not the build output, so the dialogs find their texts and pictures
    // the way they would on the machine.
    module_ = LoadLibraryW(u"C:\\qxdriver\\jobprompts.dll");
    ASSERT_NE(module_, nullptr);
    jobStorage_ = reinterpret_cast<PFN_VJobStorageDialog>(GetProcAddress(module_, "VJobStorageDialog"));
    display_ = reinterpret_cast<PFN_VDisplayDialog>(GetProcAddress(module_, "VDisplayDialog"));
    warning_ = reinterpret_cast<PFN_ShowWarning>(GetProcAddress(module_, "IShowWarningDialog"));
    // A missing export stops the test here rather than at a call through a null pointer.
    ASSERT_TRUE(jobStorage_ && display_ && warning_);
  }
  void TearDown() override {
    // Hooks set by the tests capture test locals by reference, so the hook is cleared before those
    // locals are gone.
    platform::testing::SetModalHook(nullptr);
    if (module_) FreeLibrary(module_);
  }
  void SetLanguage(LANGID language) {
    // Read, change one field and write back, so the rest of the profile stays as it was; only
    // dialogs opened afterwards see the new language.
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    machine_.SetProfile(p);
  }
  void SetMajorVersion(DWORD major) {
    // Same read-modify-write as SetLanguage, for the major version the module is shown.
    platform::MachineProfile p = machine_->Profile();
    p.dwMajorVersion = major;
    machine_.SetProfile(p);
  }

  // Builds a complete job-storage request: the guid picks the registry key the check-box choice is
  // stored under, and the two flags pick the job name's suffix.
  static JobStorageRequest StorageRequest(const std::u16string& guid, DWORD rangeA, DWORD rangeB) {
    JobStorageRequest r{};
    Put(r.wszUserName, u"maria");
    Put(r.wszJobName, u"Quarterly report");  // 16 characters
    Put(r.wszStorageInfo1, u"Printer: Inkjet");
    Put(r.wszStorageInfo2, u"Folder: maria");
    Put(r.wszStorageInfo3, u"Menu: Retrieve Job");
    Put(r.wszUserStoreGuid, guid);
    // Only 1 and 1 together add "(1-99)", so the 16-character name becomes 22 characters; 1/0, 0/1
    // and 2/1 leave it bare, as the tests below check.
    r.dwNameRangeA = rangeA;
    r.dwNameRangeB = rangeB;
    Put(r.wszStatusModulePath, u"C:\\qxdriver\\statres.dll");
    Put(r.wszHelpPath, u"C:\\qxdriver\\help.chm");
    return r;
  }
  // Step 2's text is not in the module: the fallback shows.
  static DisplayDialogRequest DuplexRequest(DWORD modal, DWORD step3) {
    return jobpromptstest::DuplexRequest(modal, nullptr, 3999, step3);
  }
  static WarningDialogRequest Warning(const std::u16string& text, DWORD ok, DWORD cancel, DWORD third) {
    // Button string ids of 0 give a dialog with no visible buttons, as
    // WarningWithoutButtonsStillCloses checks.
    return jobpromptstest::WarningRequest(1, text, ok, cancel, third, 1);
  }

  // Runs the job-storage export; `drive` gets the dialog on its own thread. Returns once that
  // thread has ended.
  void RunJobStorage(const JobStorageRequest& request, const std::function<void(HWND)>& drive) {
    // Atomic because the dialog's thread writes it while the test thread polls it.
    std::atomic<HANDLE> thread{nullptr};
    platform::testing::SetModalHook([&](HWND dialog) {
      HANDLE self = nullptr;
      // GetCurrentThread gives a pseudo-handle that only means the calling thread, so it is
      // duplicated into a real handle; SYNCHRONIZE access is all the wait below needs.
      DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
      drive(dialog);
      // Published only after drive has returned, so once WaitForStart sees the handle, everything
      // drive read is already set.
      thread = self;
    });
    // The dialog runs on its own thread, so this call can return before the dialog has ended; the
    // handle is what the test waits on.
    jobStorage_(request);
    WaitForStart(thread);
    ASSERT_NE(thread.load(), nullptr) << "the dialog did not start";
    // Gives the dialog's thread 10 s to end after drive closed the dialog.
    EXPECT_EQ(WaitForSingleObject(thread.load(), 10000), WAIT_OBJECT_0);
    // Closes the duplicated handle, whether or not the wait succeeded.
    CloseHandle(thread.load());
  }

  static int StoredChoice(const std::u16string& path) {
    HKEY key = nullptr;
    // -1 stands for nothing stored: a missing key, a missing value, a value of another type, or a
    // size other than one byte.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    BYTE value = 0xFF;
    // The buffer holds one byte, so a longer value fails the query and also reads as -1.
    DWORD size = 1, type = 0;
    LSTATUS status = RegQueryValueExW(key, u"ShowJobStorageDlg", nullptr, &type, &value, &size);
    // The key is closed before the result is checked, so every path releases it.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_BINARY || size != 1) return -1;
    return value;
  }

  // The test's machine, whose profile SetLanguage and SetMajorVersion change.
  platform::testing::TempMachine machine_;
  // Null until SetUp has loaded the module and found its exports.
  HMODULE module_ = nullptr;
  PFN_VJobStorageDialog jobStorage_ = nullptr;
  PFN_VDisplayDialog display_ = nullptr;
  PFN_ShowWarning warning_ = nullptr;
};

TEST_F(JobPromptsTest, JobStorageShowsTheRequestAndItsTexts) {
  std::u16string job, user, caption, jobLabel, userLabel, info1;
  // Both range flags are 1, so the job name gets its suffix; the guid names the key checked at the
  // end.
  RunJobStorage(StorageRequest(u"{guid-1}", 1, 1), [&](HWND dialog) {
    caption = Text(dialog);
    job = Text(GetDlgItem(dialog, IDC_JS_JOB));
    user = Text(GetDlgItem(dialog, IDC_JS_USER));
    jobLabel = Text(GetDlgItem(dialog, IDC_JS_JOB_LABEL));
    userLabel = Text(GetDlgItem(dialog, IDC_JS_USER_LABEL));
    info1 = Text(GetDlgItem(dialog, IDC_JS_INFO1));
    EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, Picture("jobprompts_job_storage")));
    // WM_CLOSE acts like the close box: the dialog ends without OK.
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(caption, u"Job Storage Identification");
  // The suffix follows the name with no space: 16 characters plus 6 give the 22 checked next.
  EXPECT_EQ(job, u"Quarterly report(1-99)");
  EXPECT_EQ(job.size(), 22u);
  EXPECT_EQ(user, u"maria");
  EXPECT_EQ(userLabel, u"User Name:");
  EXPECT_EQ(jobLabel, u"Job Name:");  // missing in English: the fallback
  EXPECT_EQ(info1, u"Printer: Inkjet");
  // Closed with the close box: nothing stored.
  EXPECT_EQ(StoredChoice(u"Software\\Corvane\\{guid-1}"), -1);
}

TEST_F(JobPromptsTest, JobStorageNameRangeNeedsBothFlags) {
  // Each pair misses the 1-and-1 case once; 2 with 1 shows that a flag counts only when it is
  // exactly 1.
  for (auto [a, b] : {std::pair<DWORD, DWORD>{1, 0}, {0, 1}, {2, 1}}) {
    std::u16string job;
    RunJobStorage(StorageRequest(u"", a, b), [&](HWND dialog) {
      job = Text(GetDlgItem(dialog, IDC_JS_JOB));
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    // The pair is streamed so a failure names the case.
    EXPECT_EQ(job, u"Quarterly report") << a << "," << b;
  }
}

TEST_F(JobPromptsTest, JobStorageGermanTextsAndMirroredTemplate) {
  // German, as the expected texts below show.
  SetLanguage(0x0407);
  std::u16string caption, jobLabel;
  RunJobStorage(StorageRequest(u"", 0, 0), [&](HWND dialog) {
    caption = Text(dialog);
    jobLabel = Text(GetDlgItem(dialog, IDC_JS_JOB_LABEL));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(caption, u"Auftragsspeicherung");
  EXPECT_EQ(jobLabel, u"Auftragsname:");
  SetLanguage(0x040D);  // Hebrew: no Hebrew texts, the English ones in the mirrored template
  LONG_PTR exStyle = 0;
  RunJobStorage(StorageRequest(u"", 0, 0), [&](HWND dialog) {
    exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    caption = Text(dialog);
    EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, Picture("jobprompts_job_storage_rtl")));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  // The Hebrew run gets the mirrored template: its extended style carries WS_EX_LAYOUTRTL.
  EXPECT_NE(exStyle & WS_EX_LAYOUTRTL, 0);
  EXPECT_EQ(caption, u"Job Storage Identification");
}

TEST_F(JobPromptsTest, JobStorageCentresOnTheForegroundWindowWithinTheScreen) {
  struct Case {
    RECT foreground;
    bool clampedRight, clampedBottom;
  };
  // Three foreground windows: well inside the screen, running past the bottom right, and wholly
  // above and left of the origin.
  for (const Case& c : {Case{{100, 100, 700, 500}, false, false}, Case{{800, 600, 1200, 900}, true, true},
                        Case{{-300, -200, -100, -100}, false, false}}) {
    // A visible popup at the case's rectangle, made foreground so the dialog has something to
    // centre on.
    HWND window = CreateWindowExW(0, u"Static", u"Application", WS_POPUP | WS_VISIBLE, c.foreground.left,
                                  c.foreground.top, c.foreground.right - c.foreground.left,
                                  c.foreground.bottom - c.foreground.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    RECT placed{};
    RunJobStorage(StorageRequest(u"", 0, 0), [&](HWND dialog) {
      GetWindowRect(dialog, &placed);
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    DestroyWindow(window);
    // The size is taken from the placed dialog itself, so only its position is checked.
    int width = placed.right - placed.left, height = placed.bottom - placed.top;
    // Centre on the foreground window: for the first case, 100 + 600 / 2 = 400, minus half the
    // dialog's width.
    int x = c.foreground.left + (c.foreground.right - c.foreground.left) / 2 - width / 2;
    int y = c.foreground.top + (c.foreground.bottom - c.foreground.top) / 2 - height / 2;
    // The off-screen case centres at x = -300 + 200 / 2 = -200 and y = -200 + 100 / 2 = -150; both
    // are clamped to 0.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // The second case centres at (1000, 750), so the expectation puts the dialog flush with the
    // right and bottom edges of a screen 1024 wide and 768 high, whatever the centred place was.
    if (c.clampedRight) x = 1024 - width;
    if (c.clampedBottom) y = 768 - height;
    EXPECT_EQ(placed.left, x) << c.foreground.left;
    EXPECT_EQ(placed.top, y) << c.foreground.top;
  }
}

TEST_F(JobPromptsTest, HelpButtonsShowTheirContexts) {
  // Clears the recorded calls, so only this test's help calls are counted below.
  platform::testing::ResetUiScript();
  RunJobStorage(StorageRequest(u"", 0, 0), [&](HWND dialog) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_JS_HELP, 0), 0);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  // The duplex dialog is modal with a second argument of 0, so it runs on this thread and display_
  // returns only when it has ended; no thread handle is needed.
  platform::testing::SetModalHook([&](HWND dialog) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_MD_HELP, 0), 0);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  display_(DuplexRequest(1, 3140), 0, nullptr);
  std::vector<std::u16string> details;
  // Only help calls are looked at; each must open the request's help file with flags 17.
  for (const auto& call : platform::testing::UiCalls()) {
    if (call.kind != "HtmlHelp") continue;
    EXPECT_EQ(call.text, u"C:\\qxdriver\\help.chm");
    EXPECT_EQ(call.flags, 17u);
    details.push_back(call.detail);
  }
  // Compared as an exact sequence: one call per dialog, job storage first.
  EXPECT_EQ(details, (std::vector<std::u16string>{u"1020=15220", u"1027=15275"}));
}

TEST_F(JobPromptsTest, WithoutTheTextModuleEveryTextFallsBack) {
  JobStorageRequest request = StorageRequest(u"", 0, 0);
  // A text module that cannot be found, so every text must come from the module's own fallbacks.
  Put(request.wszStatusModulePath, u"C:\\qxdriver\\missing.dll");
  std::u16string caption, userLabel, check;
  RunJobStorage(request, [&](HWND dialog) {
    caption = Text(dialog);
    userLabel = Text(GetDlgItem(dialog, IDC_JS_USER_LABEL));
    check = Text(GetDlgItem(dialog, IDC_JS_DONT_SHOW));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(caption, u"Job Storage Identification");
  EXPECT_EQ(userLabel, u"User Name:");
  EXPECT_EQ(check, u"In the future, do not show this information.");

  // The warning's own texts have no fallback: caption and buttons stay empty.
  WarningDialogRequest warning = Warning(u"Check the paper.", IDS_JP_WARNING_YES, IDS_JP_WARNING_NO, 0);
  // The warning gets the same missing module.
  Put(warning.statusModulePath, u"C:\\qxdriver\\missing.dll");
  std::u16string ok;
  platform::testing::SetModalHook([&](HWND dialog) {
    caption = Text(dialog);
    ok = Text(GetDlgItem(dialog, IDOK));
    check = Text(GetDlgItem(dialog, IDC_WD_CHECK));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
  });
  // The hook presses OK, so the export returns IDOK.
  EXPECT_EQ(warning_(nullptr, warning, nullptr), IDOK);
  EXPECT_EQ(caption, u"");
  EXPECT_EQ(ok, u"");
  // The check box keeps its fallback text even though the caption and buttons are empty.
  EXPECT_EQ(check, u"In the future, do not show this information.");
}

// One case of storing the check-box choice on OK.
struct StoreCase {
  const char* name;
  std::u16string guid;
  bool check;
  std::u16string key;  // where the value lands; empty: nowhere
  // The byte expected under key: 0 when the box was checked, 1 when not, as the instances below
  // give.
  int stored;
};

// The fixture's setup plus a StoreCase parameter per instance.
class JobStorageStoreTest : public JobPromptsTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(JobStorageStoreTest, OkStoresTheChoice) {
  const StoreCase& c = GetParam();
  RunJobStorage(StorageRequest(c.guid, 0, 0), [&](HWND dialog) {
    // The box is ticked before OK, so the stored byte reflects it.
    if (c.check) CheckDlgButton(dialog, IDC_JS_DONT_SHOW, BST_CHECKED);
    // OK is sent with the button's window as lParam, as a click would send it.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  });
  // An empty key means the choice must land on none of the three keys on the path.
  if (c.key.empty()) {
    EXPECT_EQ(StoredChoice(u"Software\\Corvane\\" + c.guid), -1);
    EXPECT_EQ(StoredChoice(u"Software\\Corvane"), -1);
    EXPECT_EQ(StoredChoice(u"Software"), -1);
  } else {
    EXPECT_EQ(StoredChoice(c.key), c.stored);
  }
}

// Checked stores 0 and unchecked stores 1 under the guid's key; an empty guid stores on the parent
// key itself; a guid containing a backslash stores nowhere. The last lambda names each instance
// after its name field.
INSTANTIATE_TEST_SUITE_P(
    Choices, JobStorageStoreTest,
    ::testing::Values(StoreCase{"Checked", u"{0F1E2D3C}", true, u"Software\\Corvane\\{0F1E2D3C}", 0},
                      StoreCase{"Unchecked", u"{0F1E2D3C}", false, u"Software\\Corvane\\{0F1E2D3C}", 1},
                      StoreCase{"EmptyGuid", u"", true, u"Software\\Corvane", 0},
                      StoreCase{"GuidWithSeparator", u"{0F1E2D3C}\\Sub", true, u"", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobPromptsTest, ManualDuplexModelessTextsAndPictures) {
  std::u16string caption, heading, step1, step2, step3, ok, help;
  std::atomic<HANDLE> thread{nullptr};
  // Same thread hand-over as RunJobStorage, written out because this goes through the display
  // export.
  platform::testing::SetModalHook([&](HWND dialog) {
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
    caption = Text(dialog);
    heading = Text(GetDlgItem(dialog, IDC_MD_HEADING));
    step1 = Text(GetDlgItem(dialog, IDC_MD_STEP1_TEXT));
    step2 = Text(GetDlgItem(dialog, IDC_MD_STEP2_TEXT));
    step3 = Text(GetDlgItem(dialog, IDC_MD_STEP3_TEXT));
    ok = Text(GetDlgItem(dialog, IDOK));
    help = Text(GetDlgItem(dialog, IDC_MD_HELP));
    EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, Picture("jobprompts_manual_duplex")));
    // Step 1's panel is read unmirrored; the mirrored case is checked in
    // ManualDuplexMirroredKeepsThePicturesTurned.
    ExpectPictureUpright(GetDlgItem(dialog, IDC_MD_STEP1_PANEL), false);
    // OK ends the modeless dialog, and with it its thread.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    thread = self;
  });
  // The second argument 1 puts the dialog on its own thread, so the call returns at once and the
  // test waits on the handed-over thread.
  display_(DuplexRequest(0, IDS_JP_INSERT_STACK), 1, nullptr);  // modeless: a thread of its own
  WaitForStart(thread);
  ASSERT_NE(thread.load(), nullptr);
  EXPECT_EQ(WaitForSingleObject(thread.load(), 10000), WAIT_OBJECT_0);
  CloseHandle(thread.load());
  EXPECT_EQ(caption, u"Print on Both Sides Instructions");
  EXPECT_EQ(heading, u"The odd-numbered pages are printing. Follow the steps below for the second sides.");
  EXPECT_EQ(step1, u"Take the printed stack out of the output bin.");
  EXPECT_EQ(step2, u"Maintaining the same orientation, insert the paper stack into Tray 1");
  // Not modal and step text 3140: that text, a line feed and string 3066 (missing: its fallback).
  EXPECT_EQ(step3, u"Insert the stack into the IN tray, top edge first.\nPress the Go or Select button to continue printing.");
  // Not the second pass, so the button says OK and not Continue.
  EXPECT_EQ(ok, u"&OK");
  EXPECT_EQ(help, u"&Help");
}

TEST_F(JobPromptsTest, ManualDuplexModalRunsOnTheCallerAndSaysContinue) {
  std::u16string step3, ok, heading;
  DWORD hookThread = 0;
  platform::testing::SetModalHook([&](HWND dialog) {
    // Recorded so the test can show the modal dialog ran on the caller's thread.
    hookThread = GetCurrentThreadId();
    step3 = Text(GetDlgItem(dialog, IDC_MD_STEP3_TEXT));
    ok = Text(GetDlgItem(dialog, IDOK));
    heading = Text(GetDlgItem(dialog, IDC_MD_HEADING));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  DisplayDialogRequest request = DuplexRequest(1, IDS_JP_INSERT_STACK);
  // The second pass changes the heading to the even-numbered pages and OK to Continue.
  request.dwSecondPass = 1;
  display_(request, 0, nullptr);
  EXPECT_EQ(hookThread, GetCurrentThreadId());
  EXPECT_EQ(step3, u"Insert the stack into the IN tray, top edge first.");  // alone when modal
  EXPECT_EQ(ok, u"C&ontinue");
  EXPECT_EQ(heading, u"The even-numbered pages are printing. Follow the steps below for the odd-numbered pages.");

  // A step-3 text the module does not have: the fallback.
  display_(DuplexRequest(1, 64999), 0, nullptr);
  EXPECT_EQ(step3, u"If printing does not automatically continue, press the Go or Check button.");

  // From major version 6 a caller that does not allow the asynchronous route still gets the
  // dialog here.
  SetMajorVersion(6);
  // Cleared so a value left from the calls above cannot pass the check.
  step3.clear();
  display_(DuplexRequest(1, IDS_JP_INSERT_STACK), 0, nullptr);
  EXPECT_EQ(step3, u"Insert the stack into the IN tray, top edge first.");
}

TEST_F(JobPromptsTest, ManualDuplexMirroredKeepsThePicturesTurned) {
  SetLanguage(0x040D);
  LONG_PTR exStyle = 0;
  RECT client{};
  platform::testing::SetModalHook([&](HWND dialog) {
    exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    GetClientRect(dialog, &client);
    EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, Picture("jobprompts_manual_duplex_rtl")));
    // The step-3 panel is read at mirrored places, yet its picture must still look upright to a
    // person.
    ExpectPictureUpright(GetDlgItem(dialog, IDC_MD_STEP3_PANEL), true);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  display_(DuplexRequest(1, 3140), 0, nullptr);
  // Hebrew selects the mirrored template.
  EXPECT_NE(exStyle & WS_EX_LAYOUTRTL, 0);
  // Template 104 is 5 dialog units lower than 101.
  EXPECT_GT(client.bottom, 300);
}

TEST_F(JobPromptsTest, WarningButtonsAndEndCodes) {
  std::u16string caption, ok, cancel, third, text;
  // Captured by reference: changing it between calls changes the button the hook presses.
  int pressed = IDOK;
  platform::testing::SetModalHook([&](HWND dialog) {
    caption = Text(dialog);
    ok = Text(GetDlgItem(dialog, IDOK));
    cancel = Text(GetDlgItem(dialog, IDCANCEL));
    third = Text(GetDlgItem(dialog, IDC_WD_THIRD));
    text = Text(GetDlgItem(dialog, IDC_WD_TEXT));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(pressed, 0), 0);
  });
  WarningDialogRequest request =
      Warning(u"The paper does not match the tray.", IDS_JP_WARNING_YES, IDS_JP_WARNING_NO, IDS_JP_WARNING_LATER);
  EXPECT_EQ(warning_(nullptr, request, nullptr), IDOK);
  EXPECT_EQ(caption, u"Paper check");
  EXPECT_EQ(ok, u"&Yes");
  EXPECT_EQ(cancel, u"&No");
  EXPECT_EQ(third, u"&Later");
  EXPECT_EQ(text, u"The paper does not match the tray.");
  pressed = IDCANCEL;
  // Each button's end code comes back from the export unchanged.
  EXPECT_EQ(warning_(nullptr, request, nullptr), IDCANCEL);
  pressed = IDC_WD_THIRD;
  EXPECT_EQ(warning_(nullptr, request, nullptr), IDC_WD_THIRD);
  // Only mode 1 shows the dialog.
  request.mode = 2;
  EXPECT_EQ(warning_(nullptr, request, nullptr), 0);
}

TEST_F(JobPromptsTest, WarningWithoutButtonsStillCloses) {
  // Every flag starts opposite to what is expected, so a hook that never ran fails the checks.
  bool okVisible = true, cancelVisible = true, thirdVisible = true, checkVisible = false;
  platform::testing::SetModalHook([&](HWND dialog) {
    okVisible = IsWindowVisible(GetDlgItem(dialog, IDOK));
    cancelVisible = IsWindowVisible(GetDlgItem(dialog, IDCANCEL));
    thirdVisible = IsWindowVisible(GetDlgItem(dialog, IDC_WD_THIRD));
    checkVisible = IsWindowVisible(GetDlgItem(dialog, IDC_WD_CHECK));
    EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, Picture("jobprompts_warning_no_buttons")));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  // With no button shown, closing the window still ends the dialog, and the export returns
  // IDCANCEL.
  EXPECT_EQ(warning_(nullptr, Warning(u"Nothing to choose.", 0, 0, 0), nullptr), IDCANCEL);
  EXPECT_FALSE(okVisible);
  EXPECT_FALSE(cancelVisible);
  EXPECT_FALSE(thirdVisible);
  // The check box stays visible when all three buttons are hidden.
  EXPECT_TRUE(checkVisible);
}

TEST_F(JobPromptsTest, WarningEnlargesForTextsOver150Characters) {
  // Opens a warning whose text has the given length and returns the placed rectangles of the
  // dialog, the message, OK and the check box.
  auto measure = [&](size_t length, const char* picture) {
    RECT dialogRect{}, textRect{}, okRect{}, checkRect{};
    platform::testing::SetModalHook([&](HWND dialog) {
      GetWindowRect(dialog, &dialogRect);
      GetWindowRect(GetDlgItem(dialog, IDC_WD_TEXT), &textRect);
      GetWindowRect(GetDlgItem(dialog, IDOK), &okRect);
      GetWindowRect(GetDlgItem(dialog, IDC_WD_CHECK), &checkRect);
      if (picture) {
        EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, Picture(picture)));
      }
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    std::u16string text;
    // Letters with a space at every tenth place: i = 0..8 give a..i, i = 9 a space, i = 10 k.
    for (size_t i = 0; i < length; ++i) text += static_cast<char16_t>(i % 10 == 9 ? u' ' : u'a' + i % 26);
    warning_(nullptr, Warning(text, IDS_JP_WARNING_YES, IDS_JP_WARNING_NO, IDS_JP_WARNING_LATER), nullptr);
    return std::tuple{dialogRect, textRect, okRect, checkRect};
  };
  // 150 characters keep the normal size; 151 is the first length that enlarges.
  auto [d150, t150, o150, c150] = measure(150, "jobprompts_warning");
  auto [d151, t151, o151, c151] = measure(151, "jobprompts_warning_long");
  // The dialog and the message each grow by exactly 100 pixels.
  EXPECT_EQ((d151.bottom - d151.top) - (d150.bottom - d150.top), 100);
  EXPECT_EQ((t151.bottom - t151.top) - (t150.bottom - t150.top), 100);
  // Measured from the dialog's top, the check box moves to the old message bottom plus 100.
  EXPECT_EQ(c151.top - d151.top, t150.bottom - d150.top + 100);  // below the old message bottom + 100
  EXPECT_EQ(o151.top - c151.top, c151.bottom - c151.top);        // buttons below the check box
  // The buttons move only down; their left offset in the dialog stays the same.
  EXPECT_EQ(o151.left - d151.left, o150.left - d150.left);
}

TEST_F(JobPromptsTest, WarningMirroredUnderHebrew) {
  // Hebrew selects the mirrored warning template.
  SetLanguage(0x040D);
  LONG_PTR exStyle = 0;
  platform::testing::SetModalHook([&](HWND dialog) {
    exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, Picture("jobprompts_warning_rtl")));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  warning_(nullptr, Warning(u"Mirrored.", IDS_JP_WARNING_YES, IDS_JP_WARNING_NO, 0), nullptr);
  EXPECT_NE(exStyle & WS_EX_LAYOUTRTL, 0);
}

// Each template and its mirrored twin carry their size and their controls' places, classes and
// styles (the code moves nothing here: the dialogs are made with a procedure that does nothing).
TEST_F(JobPromptsTest, TemplatesCarryTheirPlaces) {
  using qxtest::TemplateControl;
  constexpr DWORD kType = 0xF;  // a button's kind, or a static's alignment
  // The check box's row also covers WS_DISABLED, which its expected style leaves out.
  constexpr DWORD kCheck = kType | WS_DISABLED;
  // The two job-storage templates differ only in the info lines' alignment: centred in the
  // mirrored one, left in the plain one.
  auto storage = [&](bool mirrored) {
    DWORD info = mirrored ? SS_CENTER : SS_LEFT;
    return std::vector<TemplateControl>{
        {IDC_JS_STORED_AT, 5, 9, 190, 12, u"Edit", ES_READONLY, ES_READONLY},
        {IDC_JS_INFO1, 23, 22, 162, 8, u"Static", kType, info},
        {IDC_JS_INFO2, 23, 33, 162, 8, u"Static", kType, info},
        {IDC_JS_INFO3, 23, 42, 162, 8, u"Static", kType, info},
        {IDC_JS_USER_LABEL, 16, 64, 56, 8, u"Static"},
        {IDC_JS_USER, 75, 64, 100, 12, u"Edit", ES_READONLY, ES_READONLY},
        {IDC_JS_JOB_LABEL, 16, 78, 56, 8, u"Static"},
        {IDC_JS_JOB, 75, 78, 100, 12, u"Edit", ES_READONLY, ES_READONLY},
        {IDC_JS_DONT_SHOW, 6, 99, 188, 8, u"Button", kType, BS_AUTOCHECKBOX},
        {IDOK, 87, 111, 50, 14, u"Button", kType, BS_DEFPUSHBUTTON},
        {IDC_JS_HELP, 143, 111, 50, 14, u"Button", kType, BS_PUSHBUTTON},
    };
  };
  std::vector<TemplateControl> duplex = {{IDC_MD_HEADING, 14, 20, 345, 28, u"Static", kType, SS_CENTER}};
  for (int id : {IDC_MD_STEP1_GROUP, IDC_MD_STEP2_GROUP, IDC_MD_STEP3_GROUP})
    duplex.push_back({id, -1, -1, -1, -1, u"Button", kType, BS_GROUPBOX});
  for (int id : {IDC_MD_STEP1_NUMBER, IDC_MD_STEP2_NUMBER, IDC_MD_STEP3_NUMBER, IDC_MD_STEP1_TEXT, IDC_MD_STEP2_TEXT,
                 IDC_MD_STEP3_TEXT})
    duplex.push_back({id, -1, -1, -1, -1, u"Static"});
  for (int id : {IDC_MD_STEP1_PANEL, IDC_MD_STEP2_PANEL, IDC_MD_STEP3_PANEL})
    duplex.push_back({id, -1, -1, 105, 62, u"Static", WS_DISABLED, WS_DISABLED});
  duplex.push_back({IDOK, -1, -1, -1, -1, u"Button", kType, BS_DEFPUSHBUTTON});
  duplex.push_back({IDC_MD_HELP, -1, -1, -1, -1, u"Button", kType, BS_PUSHBUTTON});
  const std::vector<TemplateControl> warning = {
      {IDC_WD_THIRD, 244, 62, 50, 14, u"Button", kType, BS_PUSHBUTTON},
      {IDC_WD_CHECK, 34, 49, 238, 9, u"Button", kCheck, BS_AUTOCHECKBOX},
      {IDC_WD_ICON, 15, 9, 33, 26, u"Static"},
      {IDC_WD_TEXT, 14, 11, 280, 30, u"Static"},
      {IDCANCEL, 162, 62, 61, 14, u"Button"},
      {IDOK, 93, 62, 50, 14, u"Button"},
  };
  struct Row {
    int id, cx, cy;
    bool mirrored;
    std::vector<TemplateControl> controls;
  };
  // Each template with its mirrored twin; the mirrored duplex template is 5 units shorter than the
  // plain one, 236 against 241.
  const Row rows[] = {
      {IDD_JOB_STORAGE, 200, 130, false, storage(false)}, {IDD_JOB_STORAGE_RTL, 200, 130, true, storage(true)},
      {IDD_MANUAL_DUPLEX, 377, 241, false, duplex},      {IDD_MANUAL_DUPLEX_RTL, 377, 236, true, duplex},
      {IDD_WARNING, 306, 86, false, warning},            {IDD_WARNING_RTL, 306, 86, true, warning},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    qxtest::TemplateWindow w(module_, row.id);
    ASSERT_NE(w.Dialog(), nullptr);
    // An empty string means size and controls all match; otherwise the failure prints what
    // differs.
    EXPECT_EQ(w.Differences(row.cx, row.cy, row.controls), "");
    // Only the twins carry WS_EX_LAYOUTRTL.
    EXPECT_EQ((GetWindowLongW(w.Dialog(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, row.mirrored);
    if (row.id == IDD_JOB_STORAGE || row.id == IDD_JOB_STORAGE_RTL) {
      // The two frames around the stored place and around the user and job names.
      std::vector<HWND> groups = w.ControlsOf(u"Button", kType, BS_GROUPBOX);
      ASSERT_EQ(groups.size(), 2u);
      EXPECT_EQ(w.Differences(groups[0], {0, 3, 1, 194, 53}), "");
      EXPECT_EQ(w.Differences(groups[1], {0, 3, 55, 194, 40}), "");
    }
    if (row.id == IDD_MANUAL_DUPLEX || row.id == IDD_MANUAL_DUPLEX_RTL) {
      // Each step's number, text and panel stand inside its group box.
      const int steps[3][4] = {{IDC_MD_STEP1_GROUP, IDC_MD_STEP1_NUMBER, IDC_MD_STEP1_TEXT, IDC_MD_STEP1_PANEL},
                               {IDC_MD_STEP2_GROUP, IDC_MD_STEP2_NUMBER, IDC_MD_STEP2_TEXT, IDC_MD_STEP2_PANEL},
                               {IDC_MD_STEP3_GROUP, IDC_MD_STEP3_NUMBER, IDC_MD_STEP3_TEXT, IDC_MD_STEP3_PANEL}};
      // Both rectangles are in screen coordinates, so the check holds for mirrored templates too:
      // the union equals the group box only when the inner control lies wholly inside it.
      for (const auto& step : steps) {
        RECT group{};
        GetWindowRect(GetDlgItem(w.Dialog(), step[0]), &group);
        for (int i = 1; i < 4; ++i) {
          RECT inner{}, both{};
          GetWindowRect(GetDlgItem(w.Dialog(), step[i]), &inner);
          UnionRect(&both, &group, &inner);
          EXPECT_TRUE(EqualRect(&both, &group)) << step[i] << " outside " << step[0];
        }
      }
    }
  }
}

}  // namespace
