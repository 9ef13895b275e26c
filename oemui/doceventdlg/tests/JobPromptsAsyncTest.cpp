// jobprompts through the spooler's asynchronous UI channel: the routes of the dialog exports, the
// request bytes, the reply rules, the entry points the channel's host calls (the print preview with
// the real pagepeek and, for what it was given and scripted answers, a test double) and the release
// of the caller's module.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AsyncUIRequest.h"
#include "DialogIds.h"
#include "DisplayDialogRequest.h"
#include "DriverComponents.h"
#include "JobPromptsTestSupport.h"
#include "JobStorageRequest.h"
#include "OutsideSender.h"
#include "PreviewFixture.h"
#include "PreviewRequest.h"
#include "PrinterFixture.h"
#include "WarningDialogRequest.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/AsyncUI.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/DebugOutput.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"
#include "resource_ids.h"

namespace {

using platform::testing::AsyncUiScript;
using jobpromptstest::Bytes;
using jobpromptstest::Picture;
using jobpromptstest::Put;
using jobpromptstest::Text;
using jobpromptstest::WaitUntil;

typedef void(WINAPI* PFN_VDisplayDialog)(DisplayDialogRequest, DWORD, HMODULE);
typedef int(WINAPI* PFN_ShowWarning)(HANDLE, WarningDialogRequest, HMODULE);
typedef LPWSTR(WINAPI* PFN_EntryPoint)(LPVOID);
typedef void (*PFN_PeerSetPreviewAnswer)(BOOL);
typedef int (*PFN_PeerPreviewCount)();
typedef int (*PFN_PeerGetPreview)(int, PreviewRequest*, DWORD*, int*);

constexpr char16_t kSource[] = u"C:\\qxdriver";
constexpr char16_t kPrinter[] = u"Async";

const std::u16string kRequestHead = qxtest::AsyncUiRequestHead();

// Waits until none of the modules the channel's callback may still hold is loaded from the driver
// folder: the callback frees jobprompts on a thread of its own (at least 200 ms after the host let
// go of it, 50 s when the thread finds no setting) and a reply frees the caller's module. Modules
// are found by their platform path, which every test machine shares, so a module a case left
// loaded is what the next case's GetModuleHandleW finds, and the same file loaded again keeps its
// state. False (with a note) when one stays loaded.
bool WaitDriverModulesUnloaded(const std::u16string& folder) {
  bool unloaded = true;
  for (const char16_t* file : {u"\\jobprompts.dll", u"\\pagepeek.dll", u"\\uitexts.dll"}) {
    std::u16string path = folder + file;
    if (!WaitUntil([&] { return GetModuleHandleW(path.c_str()) == nullptr; })) {
      ADD_FAILURE() << platform::Utf16ToUtf8(path) << " is still loaded";
      unloaded = false;
    }
  }
  return unloaded;
}
std::u16string RequestTail(const char16_t* entryPoint) { return qxtest::AsyncUiRequestTail(entryPoint); }

// Each suite installs its machine once: the inkjet (whose driver files hold the INI and the texts),
// jobprompts and the pagepeek peer in the driver source folder and the printer "Async" on a driver
// whose files include both modules, so that the channel's host loads them. A case changes only what
// SetUp sets again (the settings, the machine's version, the INI, which a case may edit) and leaves
// neither module loaded: TearDown waits until the releases the channel's callback started are done,
// so that no case sees a module, or the module's state, of the one before it.
class JobPromptsAsyncTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new platform::testing::TempMachine();
    std::string why;
    if (!qxtest::InstallPrinter(u"Inkjet", qxtest::PrinterModel::InkJet, &why)) {
      suiteFailure_ = "InstallPrinter: " + why;
      return;
    }
    std::string modules = platform::testing::BuiltModuleDirectory().string();
    bool installed = true;
    for (const char* folder : {"/jobprompts", "/pagepeekpeer"}) {
      std::string own = modules + folder;
      setenv("QX_MODULE_DIR", own.c_str(), 1);
      installed = installed && platform::testing::InstallBuiltModule(folder[1] == 'j' ? u"jobprompts.dll" : u"pagepeek.dll", kSource);
    }
    setenv("QX_MODULE_DIR", modules.c_str(), 1);
    if (!installed) {
      suiteFailure_ = "cannot install jobprompts.dll and the pagepeek peer";
      return;
    }
    std::u16string s = kSource;
    std::u16string deps;
    for (const char16_t* f : {u"qxdriver.ini", u"statres.dll", u"uitexts.dll", u"jobprompts.dll", u"pagepeek.dll"}) {
      deps += s + u"\\" + f + u'\0';
    }
    deps += u'\0';
    std::u16string driverPath = s + u"\\rastercore.dll", dataPath = s + u"\\qxinkjet.gpd", config = s + u"\\coreui.dll";
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(u"QX Async Driver");
    d.pDriverPath = driverPath.data();
    d.pDataFile = dataPath.data();
    d.pConfigFile = config.data();
    d.pDependentFiles = deps.data();
    // The printer stands for one installed earlier: the plug-in's installation events (seconds
    // under the sanitizers) are no part of these tests.
    platform::testing::SetPrinterInitializeOnInstall(false);
    BOOL added = AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d));
    HANDLE printer = nullptr;
    if (added) {
      PRINTER_INFO_2W p{};
      p.pPrinterName = const_cast<LPWSTR>(kPrinter);
      p.pDriverName = d.pName;
      p.pPortName = const_cast<LPWSTR>(u"LPT1:");
      printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    }
    platform::testing::SetPrinterInitializeOnInstall(true);
    if (!printer) {
      suiteFailure_ = "cannot add the driver and the printer: " + std::to_string(GetLastError());
      return;
    }
    WCHAR* folder = BuildDriverDirPath(printer, u"");
    ClosePrinter(printer);
    if (!folder) {
      suiteFailure_ = "no driver folder";
      return;
    }
    driverFolder_ = folder;
    driverFolder_.pop_back();  // the backslash
    LocalFree(folder);
    ini_ = ReadWhole(driverFolder_ + u"\\qxdriver.ini");
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
    driverFolder_.clear();
    ini_.clear();
    suiteFailure_.clear();
  }

  void SetUp() override {
    ASSERT_TRUE(suiteFailure_.empty()) << suiteFailure_;
    ASSERT_TRUE(WriteWhole(driverFolder_ + u"\\qxdriver.ini", ini_));
    // A module of the same path left by a test of another suite in this process would be the one
    // GetModuleHandleW finds.
    ASSERT_TRUE(WaitDriverModulesUnloaded(driverFolder_));
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, nullptr));
    // The test keeps its own references to the modules the host loads and frees.
    module_ = LoadLibraryW((driverFolder_ + u"\\jobprompts.dll").c_str());
    ASSERT_NE(module_, nullptr) << GetLastError() << " " << platform::Utf16ToUtf8(driverFolder_);
    pagepeek_ = LoadLibraryW((driverFolder_ + u"\\pagepeek.dll").c_str());
    ASSERT_NE(pagepeek_, nullptr);
    display_ = reinterpret_cast<PFN_VDisplayDialog>(GetProcAddress(module_, "VDisplayDialog"));
    warning_ = reinterpret_cast<PFN_ShowWarning>(GetProcAddress(module_, "IShowWarningDialog"));
    preview_ = reinterpret_cast<PFN_EntryPoint>(GetProcAddress(module_, "EvtDlgAsyncUIEntryPointPrintPreview"));
    ASSERT_TRUE(display_ && warning_ && preview_);
    // No pauses: the release delay and the pause after a reply come from this setting.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD zero = 0;
    for (const char16_t* value : {u"ReleaseDelayMs", u"ReplyPauseMs"}) {
      RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
    }
    RegCloseKey(key);
    SetMajorVersion(6);
    platform::testing::ClearAsyncUiRequests();
  }
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    platform::testing::ClearAsyncUiScripts();
    platform::testing::SetAsyncUiChannelAvailable(true);
    WaitDialogThread();
    // The host may still be returning from the callback, which lives in jobprompts.
    EXPECT_TRUE(platform::testing::WaitAsyncUiIdle());
    if (printer_) ClosePrinter(printer_);
    if (pagepeek_) FreeLibrary(pagepeek_);
    if (module_) FreeLibrary(module_);
    WaitDriverModulesUnloaded(driverFolder_);
  }

  static std::string ReadWhole(const std::u16string& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string text(GetFileSize(f, nullptr), '\0');
    DWORD moved = 0;
    if (!ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &moved, nullptr)) moved = 0;
    CloseHandle(f);
    text.resize(moved);
    return text;
  }
  static bool WriteWhole(const std::u16string& path, const std::string& text) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD moved = 0;
    BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &moved, nullptr);
    CloseHandle(f);
    return ok && moved == text.size();
  }

  void SetMajorVersion(DWORD major) {
    platform::MachineProfile p = (*machine_)->Profile();
    p.dwMajorVersion = major;
    machine_->SetProfile(p);
  }

  // Every dialog is closed by `press` from the modal hook; the hook records the thread it ran on,
  // the dialog's caption and keeps a handle of the thread to wait for.
  void CloseDialogsWith(int press, const char* picture = nullptr) {
    DWORD testThread = GetCurrentThreadId();
    platform::testing::SetModalHook([this, press, picture, testThread](HWND dialog) {
      HANDLE self = nullptr;
      if (GetCurrentThreadId() != testThread) {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
      }
      caption_ = Text(dialog);
      if (picture) {
        EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, Picture(picture)));
      }
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(press, 0), 0);
      dialogThreadId_ = GetCurrentThreadId();
      if (HANDLE previous = dialogThread_.exchange(self)) CloseHandle(previous);
    });
  }
  // Waits for the thread of the last dialog to end.
  void WaitDialogThread() {
    HANDLE thread = dialogThread_.exchange(nullptr);
    if (!thread) return;
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    CloseHandle(thread);
  }

  DisplayDialogRequest Duplex(DWORD modal) {
    return jobpromptstest::DuplexRequest(modal, printer_, 3999, IDS_JP_INSERT_STACK);
  }
  static WarningDialogRequest Warning(DWORD mode) {
    return jobpromptstest::WarningRequest(mode, u"The paper does not match the tray.", IDS_JP_WARNING_YES,
                                          IDS_JP_WARNING_NO, IDS_JP_WARNING_LATER, 0);
  }

  void SetComponent(const char16_t* key, const std::u16string& value) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"ComponentFiles", key, value.c_str(),
                                           (driverFolder_ + u"\\qxdriver.ini").c_str()));
  }

  // An outside sender's request: the text naming jobprompts' entry point, the record, 20 zeros.
  static std::u16string SendFromOutside(const char16_t* entryPoint, const std::vector<BYTE>& record) {
    bool ok = false;
    std::u16string reply = qxtest::SendFromOutside(kPrinter, u"jobprompts.dll", entryPoint, record, &ok);
    EXPECT_TRUE(ok);
    return reply;
  }

  static constexpr char16_t kSettingsKey[] = u"SOFTWARE\\Corvane\\jobprompts";
  static inline platform::testing::TempMachine* machine_ = nullptr;
  static inline std::u16string driverFolder_;
  static inline std::string ini_;
  static inline std::string suiteFailure_;
  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
  HMODULE pagepeek_ = nullptr;
  PFN_VDisplayDialog display_ = nullptr;
  PFN_ShowWarning warning_ = nullptr;
  PFN_EntryPoint preview_ = nullptr;
  std::atomic<HANDLE> dialogThread_{nullptr};
  std::atomic<DWORD> dialogThreadId_{0};
  std::u16string caption_;
};

// ---- Routes of the direct exports ----

enum class Route { CallerThread, OwnThread, AsyncModal, AsyncModeless };

struct RouteCase {
  const char* name;
  DWORD major;
  DWORD allowAsync;
  DWORD modal;
  Route route;
};

class DuplexRouteTest : public JobPromptsAsyncTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(DuplexRouteTest, ChoosesItsRouteByVersionFlagAndModality) {
  const RouteCase& c = GetParam();
  SetMajorVersion(c.major);
  CloseDialogsWith(IDOK);
  display_(Duplex(c.modal), c.allowAsync, nullptr);
  if (c.route != Route::CallerThread) {
    ASSERT_TRUE(WaitUntil([&] { return dialogThreadId_ != 0; }));
  }
  WaitDialogThread();
  EXPECT_EQ(caption_, u"Print on Both Sides Instructions");
  EXPECT_EQ(dialogThreadId_ == GetCurrentThreadId(), c.route == Route::CallerThread);
  auto log = platform::testing::AsyncUiRequests();
  bool async = c.route == Route::AsyncModal || c.route == Route::AsyncModeless;
  ASSERT_EQ(log.size(), async ? 1u : 0u);
  if (!async) return;
  EXPECT_EQ(log[0].printer, kPrinter);
  EXPECT_EQ(log[0].dll, u"jobprompts.dll");
  EXPECT_EQ(log[0].entryPoint, c.route == Route::AsyncModal ? u"EvtDlgAsyncUIEntryPointManualDuplexModal"
                                                            : u"EvtDlgAsyncUIEntryPointManualDuplexModeless");
  // The modal entry point answers after its dialog, the modeless one at once.
  EXPECT_EQ(log[0].reply, platform::testing::AsyncUiReplyText(c.route == Route::AsyncModal ? u"OK" : u"Cancel"));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, DuplexRouteTest,
    ::testing::Values(RouteCase{"Version5ModalAllowed", 5, 1, 1, Route::CallerThread},
                      RouteCase{"Version5ModelessAllowed", 5, 1, 0, Route::OwnThread},
                      RouteCase{"Version6ModalNotAllowed", 6, 0, 1, Route::CallerThread},
                      RouteCase{"Version6ModelessNotAllowed", 6, 0, 0, Route::OwnThread},
                      RouteCase{"Version6ModalAllowed", 6, 1, 1, Route::AsyncModal},
                      RouteCase{"Version6ModelessAllowed", 6, 1, 0, Route::AsyncModeless}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobPromptsAsyncTest, WarningRoutes) {
  platform::testing::ClearDebugOutput();
  // Before major version 6 the dialog's end code, on the calling thread.
  SetMajorVersion(5);
  CloseDialogsWith(IDC_WD_THIRD);
  EXPECT_EQ(warning_(printer_, Warning(1), nullptr), IDC_WD_THIRD);
  EXPECT_EQ(dialogThreadId_.load(), GetCurrentThreadId());
  EXPECT_TRUE(platform::testing::AsyncUiRequests().empty());
  // From 6 through the channel to this module's JobUI entry point: 1 for OK, else 0.
  SetMajorVersion(6);
  struct Press {
    int button;
    int result;
    const char* picture;
  };
  for (const Press& p : {Press{IDOK, 1, "jobprompts_async_warning"}, Press{IDCANCEL, 0, nullptr},
                         Press{IDC_WD_THIRD, 0, nullptr}}) {
    dialogThreadId_ = 0;
    CloseDialogsWith(p.button, p.picture);
    EXPECT_EQ(warning_(printer_, Warning(1), nullptr), p.result) << p.button;
    WaitDialogThread();
    EXPECT_NE(dialogThreadId_.load(), GetCurrentThreadId());
    EXPECT_EQ(caption_, u"Paper check");
  }
  auto log = platform::testing::AsyncUiRequests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].entryPoint, u"EvtDlgAsyncUIEntryPointJobUI");
  EXPECT_EQ(log[0].dll, u"jobprompts.dll");
  EXPECT_NE(platform::testing::DebugOutput().find("##########  Come to EvtDlgAsyncUIEntryPointJobUI: !!!!!!!!!!\n"),
            std::string::npos);
  // Only mode 1 is shown, on either route.
  for (DWORD major : {5u, 6u}) {
    SetMajorVersion(major);
    EXPECT_EQ(warning_(printer_, Warning(2), nullptr), 0);
  }
  EXPECT_EQ(platform::testing::AsyncUiRequests().size(), 3u);
}

TEST_F(JobPromptsAsyncTest, JobStorageThroughTheChannelFromAnOutsideSender) {
  JobStorageRequest r{};
  Put(r.wszUserName, u"maria");
  Put(r.wszJobName, u"Quarterly report");
  Put(r.wszStatusModulePath, u"C:\\qxdriver\\statres.dll");
  Put(r.wszHelpPath, u"C:\\qxdriver\\help.chm");
  std::u16string job;
  platform::testing::SetModalHook([&](HWND dialog) {
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
    caption_ = Text(dialog);
    job = Text(GetDlgItem(dialog, IDC_JS_JOB));
    EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, Picture("jobprompts_async_job_storage")));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    dialogThread_ = self;
  });
  // The entry point answers "Cancel" at once and shows the dialog on a thread of its own.
  EXPECT_EQ(SendFromOutside(u"EvtDlgAsyncUIEntryPointJobStorage", Bytes(r)),
            platform::testing::AsyncUiReplyText(u"Cancel"));
  ASSERT_TRUE(WaitUntil([&] { return dialogThread_.load() != nullptr; }));
  WaitDialogThread();
  EXPECT_EQ(caption_, u"Job Storage Identification");
  EXPECT_EQ(job, u"Quarterly report");
}

TEST_F(JobPromptsAsyncTest, ModalDuplexThroughTheChannelAsAPersonSeesIt) {
  CloseDialogsWith(IDOK, "jobprompts_async_manual_duplex");
  display_(Duplex(1), 1, nullptr);
  WaitDialogThread();
  EXPECT_EQ(caption_, u"Print on Both Sides Instructions");
}

// ---- Request bytes ----

struct BytesCase {
  const char* name;
  char kind;  // 'm' modal duplex, 'n' modeless duplex, 'w' warning
  const char16_t* entryPoint;
  size_t tailLength;
};

class RequestBytesTest : public JobPromptsAsyncTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(RequestBytesTest, TextRecordAndTrailerAreGolden) {
  const BytesCase& c = GetParam();
  platform::testing::ScriptAsyncUiAnswers({{AsyncUiScript::Reply, u"<CustomData>OK"}});
  std::vector<BYTE> record;
  if (c.kind == 'w') {
    WarningDialogRequest w = Warning(1);
    record = Bytes(w);
    EXPECT_EQ(warning_(printer_, w, nullptr), 1);
  } else {
    DisplayDialogRequest d = Duplex(c.kind == 'm');
    record = Bytes(d);
    display_(d, 1, nullptr);
  }
  auto log = platform::testing::AsyncUiRequests();
  ASSERT_EQ(log.size(), 1u);
  std::u16string tail = RequestTail(c.entryPoint);
  EXPECT_EQ(kRequestHead.size(), 144u);
  EXPECT_EQ(tail.size(), c.tailLength);
  EXPECT_EQ(log[0].xml, kRequestHead + u"jobprompts.dll" + tail);
  record.resize(record.size() + 20, 0);
  EXPECT_EQ(log[0].record, record);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestBytesTest,
    ::testing::Values(BytesCase{"ManualDuplexModal", 'm', u"EvtDlgAsyncUIEntryPointManualDuplexModal", 122},
                      BytesCase{"ManualDuplexModeless", 'n', u"EvtDlgAsyncUIEntryPointManualDuplexModeless", 125},
                      BytesCase{"Warning", 'w', u"EvtDlgAsyncUIEntryPointJobUI", 110}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
  const char* name;
  std::u16string iniValue;
  std::u16string named;
};

class LibraryNameTest : public JobPromptsAsyncTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(LibraryNameTest, OnlyAPlainFileNameOfTheIniEntersTheText) {
  SetComponent(u"Component_F_E", GetParam().iniValue);
  platform::testing::ScriptAsyncUiAnswers({{AsyncUiScript::Reply, u"<CustomData>OK"}});
  display_(Duplex(0), 1, nullptr);
  auto log = platform::testing::AsyncUiRequests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].xml, kRequestHead + GetParam().named + RequestTail(u"EvtDlgAsyncUIEntryPointManualDuplexModeless"));
  EXPECT_EQ(log[0].dll, GetParam().named);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LibraryNameTest,
    ::testing::Values(NameCase{"TwentyEightCharacters", u"prompts-of-the-driver-28.dll", u"prompts-of-the-driver-28.dll"},
                      NameCase{"TwentyNineCharacters", u"prompts-of-the-driver-29x.dll", u"jobprompts.DLL"},
                      NameCase{"FolderInTheName", u"..\\other\\prompts.dll", u"jobprompts.DLL"},
                      NameCase{"QuoteInTheName", u"a\" entrypoint=\"X.dll", u"jobprompts.DLL"},
                      NameCase{"AmpersandInTheName", u"a&b.dll", u"jobprompts.DLL"},
                      NameCase{"AngleInTheName", u"a<b.dll", u"jobprompts.DLL"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reply rules, through the warning export ----

struct ReplyCase {
  const char* name;
  AsyncUiScript::Kind kind;
  std::u16string text;
  int result;
};

class ReplyRuleTest : public JobPromptsAsyncTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyRuleTest, TheReplyDecidesTheAnswer) {
  const ReplyCase& c = GetParam();
  platform::testing::ScriptAsyncUiAnswers({{c.kind, c.text}});
  platform::testing::ClearDebugOutput();
  EXPECT_EQ(warning_(printer_, Warning(1), nullptr), c.result);
  EXPECT_EQ(platform::testing::DebugOutput().find("SndNotification failed") != std::string::npos,
            c.kind == AsyncUiScript::FailSend);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyRuleTest,
    ::testing::Values(ReplyCase{"CustomDataThenCancel", AsyncUiScript::Reply, u"<CustomData>Cancel</CustomData>", 0},
                      ReplyCase{"CustomDataThenOK", AsyncUiScript::Reply, u"<CustomData>OK</CustomData>", 1},
                      ReplyCase{"CustomUIThenOK", AsyncUiScript::Reply, u"<CustomUI><result>OK</result>", 1},
                      ReplyCase{"OKBeforeCustomData", AsyncUiScript::Reply, u"OK<CustomData>Cancel", 0},
                      ReplyCase{"MessageBoxButton1", AsyncUiScript::Reply, u"<messageBoxUI><buttonID>1</buttonID>", 1},
                      ReplyCase{"MessageBoxButton2", AsyncUiScript::Reply, u"<messageBoxUI><buttonID>2</buttonID>", 0},
                      ReplyCase{"NothingKnown", AsyncUiScript::Reply, u"<reply>OK</reply>", 0},
                      // A close without data ends the wait as a negative reply.
                      ReplyCase{"ClosedWithoutData", AsyncUiScript::CloseWithoutData, u"", 0},
                      // A failed send is not waited for.
                      ReplyCase{"SendFails", AsyncUiScript::FailSend, u"", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobPromptsAsyncTest, WithoutAChannelNothingIsShown) {
  platform::testing::SetAsyncUiChannelAvailable(false);
  bool shown = false;
  platform::testing::SetModalHook([&](HWND dialog) {
    shown = true;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(warning_(printer_, Warning(1), nullptr), 0);
  display_(Duplex(1), 1, nullptr);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(platform::testing::AsyncUiRequests().empty());
}

TEST_F(JobPromptsAsyncTest, PrinterWithoutANameSendsNothing) {
  EXPECT_EQ(warning_(nullptr, Warning(1), nullptr), 0);
  EXPECT_TRUE(platform::testing::AsyncUiRequests().empty());
}

// ---- The caller's module ----

struct ReleaseCase {
  const char* name;
  AsyncUiScript::Kind kind;
  bool released;
};

class ReleaseModuleTest : public JobPromptsAsyncTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseModuleTest, TheCallersModuleIsFreedAfterAReplyOnly) {
  const std::u16string path = u"C:\\qxdriver\\uitexts.dll";
  HMODULE caller = LoadLibraryW(path.c_str());
  ASSERT_NE(caller, nullptr);
  platform::testing::ScriptAsyncUiAnswers({{GetParam().kind, u"<CustomData>Cancel"}});
  display_(Duplex(0), 1, caller);
  if (GetParam().released) {
    EXPECT_TRUE(WaitUntil([&] { return GetModuleHandleW(path.c_str()) == nullptr; }));
  } else {
    EXPECT_EQ(GetModuleHandleW(path.c_str()), caller);
    FreeLibrary(caller);
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, ReleaseModuleTest,
                         ::testing::Values(ReleaseCase{"AfterAReply", AsyncUiScript::Reply, true},
                                           ReleaseCase{"NotAfterACloseWithoutData", AsyncUiScript::CloseWithoutData, false},
                                           ReleaseCase{"NotAfterAFailedSend", AsyncUiScript::FailSend, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller that frees its reference as soon as the warning returned (as the plug-in's pop-ups do)
// while the channel's host is still inside, or still holds, the callback: the callback keeps this
// module loaded until the host released it, and no longer.
// The case depends on no other jobprompts being loaded under the same path, which the fixture
// makes sure of (WaitDriverModulesUnloaded): run after another case it once found that case's
// module, still held by its callback's delayed release, where it looked for its own.
class JobPromptsSelfReferenceTest : public JobPromptsAsyncTest {};

TEST_F(JobPromptsSelfReferenceTest, TheCallbackKeepsThisModuleUntilTheHostReleasedIt) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD delay = 1000;
  RegSetValueExW(key, u"ReleaseDelayMs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&delay), sizeof(delay));
  RegCloseKey(key);
  const std::u16string path = driverFolder_ + u"\\jobprompts.dll";
  HMODULE caller = LoadLibraryW(path.c_str());
  ASSERT_NE(caller, nullptr);
  auto warning = reinterpret_cast<PFN_ShowWarning>(GetProcAddress(caller, "IShowWarningDialog"));
  FreeLibrary(module_);
  module_ = nullptr;
  platform::testing::ScriptAsyncUiAnswers({{AsyncUiScript::Reply, u"<CustomData>OK"}});
  EXPECT_EQ(warning(printer_, Warning(1), nullptr), 1);
  FreeLibrary(caller);
  EXPECT_EQ(GetModuleHandleW(path.c_str()), caller) << "unloaded under the host";
  EXPECT_TRUE(platform::testing::WaitAsyncUiIdle());
  EXPECT_TRUE(WaitUntil([&] { return GetModuleHandleW(path.c_str()) == nullptr; }));
}

// ---- The print preview entry point ----

std::vector<BYTE> PreviewBytes(const std::u16string& printer, DWORD pageCount, const std::vector<PreviewPageInfo>& pages) {
  PreviewRequest r{};
  Put(r.wszPrinterName, printer);
  r.dwPageCount = pageCount;
  r.dwCopies = 1;
  r.pFirstPage = reinterpret_cast<PreviewPageInfo*>(0x7ff012345678);  // the sender's address
  return qxtest::PreviewRecordBytes(r, pages);
}

// Pages with paper values 1, 2 ... and the sender's stale addresses in pNext (null where `ends`).
std::vector<PreviewPageInfo> Pages(size_t count, size_t endsAt = SIZE_MAX) {
  std::vector<PreviewPageInfo> pages(count);
  for (size_t i = 0; i < count; ++i) {
    pages[i].dwPaperValue = static_cast<DWORD>(i + 1);
    pages[i].dwOrientation = 1;
    pages[i].pNext = i == endsAt ? nullptr : reinterpret_cast<PreviewPageInfo*>(0x7ff0deadbe00 + 48 * i);
  }
  return pages;
}

struct PreviewCase {
  const char* name;
  DWORD pageCount;
  std::vector<PreviewPageInfo> pages;
  std::vector<DWORD> chain;  // the paper values pagepeek walks
};

class PreviewChainTest : public JobPromptsAsyncTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewChainTest, PagesAreRelinkedUpToTheSendersEnd) {
  const PreviewCase& c = GetParam();
  std::vector<BYTE> bytes = PreviewBytes(kPrinter, c.pageCount, c.pages);
  LPWSTR reply = preview_(bytes.data());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(std::u16string(reply), u"OK");
  EXPECT_EQ(LocalSize(reply), 520u);
  LocalFree(reply);
  auto count = reinterpret_cast<PFN_PeerPreviewCount>(GetProcAddress(pagepeek_, "PeerPreviewCount"));
  auto get = reinterpret_cast<PFN_PeerGetPreview>(GetProcAddress(pagepeek_, "PeerGetPreview"));
  ASSERT_EQ(count(), 1);
  PreviewRequest seen{};
  DWORD values[64] = {};
  int n = 0;
  ASSERT_EQ(get(0, &seen, values, &n), 1);
  EXPECT_EQ(std::vector<DWORD>(values, values + n), c.chain);
  EXPECT_EQ(std::u16string(seen.wszPrinterName), kPrinter);
  EXPECT_EQ(seen.dwPageCount, c.pageCount);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, PreviewChainTest,
    ::testing::Values(PreviewCase{"StalePointersRelinked", 3, Pages(3), {1, 2, 3}},
                      PreviewCase{"EndsAtTheFirstNullNext", 5, Pages(5, 1), {1, 2}},
                      PreviewCase{"NoFurtherThanTheCount", 2, Pages(4), {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobPromptsAsyncTest, PreviewAnswersCancel) {
  struct Case {
    const char* name;
    std::u16string printer;
    DWORD pageCount;
    bool pagepeekAnswer;
  };
  std::u16string unterminated(256, u'A');
  for (const Case& c : {Case{"UserClosedWithoutPrinting", kPrinter, 3, false},
                        Case{"CopyCannotBeAllocated", kPrinter, 0xFFFFFFFF, true},
                        Case{"NoSuchPrinter", u"Nobody", 3, true},
                        Case{"PrinterNameFillsItsField", unterminated, 3, true}}) {
    SCOPED_TRACE(c.name);
    reinterpret_cast<PFN_PeerSetPreviewAnswer>(GetProcAddress(pagepeek_, "PeerSetPreviewAnswer"))(c.pagepeekAnswer);
    std::vector<BYTE> bytes = PreviewBytes(c.printer, c.pageCount, Pages(3));
    PreviewRequest r{};
    std::memcpy(&r, bytes.data(), sizeof(r));
    if (c.printer.size() == 256) std::memcpy(r.wszPrinterName, c.printer.data(), 512);  // no terminator in the field
    std::memcpy(bytes.data(), &r, sizeof(r));
    LPWSTR reply = preview_(bytes.data());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::u16string(reply), u"Cancel");
    LocalFree(reply);
  }
  // pagepeek was reached only for the first case.
  EXPECT_EQ(reinterpret_cast<PFN_PeerPreviewCount>(GetProcAddress(pagepeek_, "PeerPreviewCount"))(), 1);
  // A pagepeek the INI names but the driver folder lacks.
  SetComponent(u"Component_F_D", u"missing.dll");
  std::vector<BYTE> bytes = PreviewBytes(kPrinter, 3, Pages(3));
  LPWSTR reply = preview_(bytes.data());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(std::u16string(reply), u"Cancel");
  LocalFree(reply);
}

// An outside caller of the channel and an installed inkjet printer whose driver files hold the real
// jobprompts and pagepeek; the test keeps no reference of its own to either module.
class OutsideCallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Inkjet", qxtest::PrinterModel::InkJet, &why)) << why;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\jobprompts", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    DWORD zero = 0;
    for (const char16_t* value : {u"ReleaseDelayMs", u"ReplyPauseMs"}) {
      RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
    }
    RegCloseKey(key);
    platform::testing::ClearAsyncUiRequests();
    std::u16string prompts = qxtest::PrinterDriverFile(u"Inkjet", u"jobprompts.dll");
    driverFolder_ = prompts.substr(0, prompts.rfind(u'\\'));
    ASSERT_TRUE(WaitDriverModulesUnloaded(driverFolder_));
  }
  void TearDown() override {
    EXPECT_TRUE(platform::testing::WaitAsyncUiIdle());
    WaitDriverModulesUnloaded(driverFolder_);
  }

  // Sends the job's preview from a thread of its own and hands the preview window, once it shows
  // the job, to `person`; the reply the caller received.
  std::u16string Preview(qxtest::PreviewJob& job, const std::function<void(HWND)>& person) {
    std::vector<PreviewPageInfo> pages = job.pages;
    for (size_t i = 0; i < pages.size(); ++i) {  // the caller's addresses, meaningless to the receiver
      pages[i].pNext = i + 1 < pages.size() ? reinterpret_cast<PreviewPageInfo*>(0x7ff0deadbe00 + 48 * i) : nullptr;
    }
    job.request.pFirstPage = reinterpret_cast<PreviewPageInfo*>(0x7ff012345678);
    std::vector<BYTE> record = qxtest::PreviewRecordBytes(job.request, pages);
    std::u16string reply;
    bool ok = false;
    std::thread caller([&] {
      reply = qxtest::SendFromOutside(u"Inkjet", u"jobprompts.dll", u"EvtDlgAsyncUIEntryPointPrintPreview", record, &ok);
    });
    HWND window = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
      HWND w = GetForegroundWindow();
      WCHAR name[64] = {};
      if (w && GetClassNameW(w, name, 64) && std::u16string(name).rfind(u"Preview_", 0) == 0) window = w;
      return window && Text(window) == u"Inkjet - Quarterly report" && MenuCommand(GetMenu(window), u"&Print to Inkjet");
    }));
    // The document thread lays the pages out once more right after relabelling the menu.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (window) person(window);
    caller.join();
    EXPECT_TRUE(ok);
    return reply;
  }
  // The command of the window's menu item whose text starts with `text`; 0 when there is none.
  static UINT MenuCommand(HMENU menu, const std::u16string& text) {
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
      if (HMENU sub = GetSubMenu(menu, i)) {
        if (UINT found = MenuCommand(sub, text)) return found;
        continue;
      }
      WCHAR buffer[300] = {};
      GetMenuStringW(menu, UINT(i), buffer, 300, MF_BYPOSITION);
      if (std::u16string(buffer).rfind(text, 0) == 0) return GetMenuItemID(menu, i);
    }
    return 0;
  }
  static void Choose(HWND window, const std::u16string& item) {
    UINT command = MenuCommand(GetMenu(window), item);
    EXPECT_NE(command, 0u) << platform::Utf16ToUtf8(item);
    PostMessageW(window, WM_COMMAND, command, 0);
  }

  platform::testing::TempMachine machine_;
  std::u16string driverFolder_;
};

TEST_F(OutsideCallerTest, OkAfterPrintAndCancelAfterExit) {
  struct Case {
    const char* name;
    const char16_t* item;
    const char16_t* reply;
  };
  for (const Case& c : {Case{"print", u"&Print to Inkjet", u"OK"}, Case{"exit", u"&Exit", u"Cancel"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qxtest::WriteLetterPages(7, 3, 30));
    qxtest::PreviewJob job = qxtest::MakePreviewJob(3);
    std::u16string reply = Preview(job, [&](HWND window) {
      EXPECT_TRUE(platform::testing::SnapshotWindow(window, Picture(std::string("channel-preview-") + c.name)));
      Choose(window, c.item);
    });
    EXPECT_EQ(reply, platform::testing::AsyncUiReplyText(c.reply));
    // pagepeek took the job's page files away.
    for (DWORD n = 1; n <= 3; ++n)
      EXPECT_EQ(GetFileAttributesW(qxtest::PageFilePath(7, n).c_str()), INVALID_FILE_ATTRIBUTES) << n;
  }
  auto log = platform::testing::AsyncUiRequests();
  ASSERT_EQ(log.size(), 2u);
  // The request, three entries, the trailer of the page list and the sender's 20 zeros.
  EXPECT_EQ(log[0].record.size(), sizeof(PreviewRequest) + 3 * sizeof(PreviewPageInfo) + 20 + 20);
}

// The job storage entry point answers at once and leaves its dialog up on a thread of its own; the
// host frees jobprompts after the reply, and the dialog still closes normally.
TEST_F(OutsideCallerTest, JobStorageDialogOutlivesTheHostsReference) {
  JobStorageRequest r{};
  Put(r.wszUserName, u"maria");
  Put(r.wszJobName, u"Quarterly report");
  Put(r.wszStatusModulePath, u"C:\\qxdriver\\statres.dll");
  std::atomic<bool> hostDone{false}, closed{false};
  std::atomic<HANDLE> dialogThread{nullptr};
  platform::testing::SetModalHook([&](HWND dialog) {
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
    dialogThread = self;
    EXPECT_TRUE(WaitUntil([&] { return hostDone.load(); }));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    closed = true;
  });
  EXPECT_EQ(qxtest::SendFromOutside(u"Inkjet", u"jobprompts.dll", u"EvtDlgAsyncUIEntryPointJobStorage", Bytes(r)),
            platform::testing::AsyncUiReplyText(u"Cancel"));
  EXPECT_TRUE(platform::testing::WaitAsyncUiIdle());
  hostDone = true;
  ASSERT_TRUE(WaitUntil([&] { return dialogThread.load() != nullptr; }));
  EXPECT_EQ(WaitForSingleObject(dialogThread.load(), 20000), WAIT_OBJECT_0);
  CloseHandle(dialogThread.load());
  EXPECT_TRUE(closed);
  platform::testing::SetModalHook(nullptr);
}

}  // namespace

namespace {

DWORD WINAPI EndAtOnce(LPVOID) { return 0; }

// The dialog threads' handles sit in two slots that whichever thread ends next closes. With
// dialogs starting and threads ending on many threads at once, each handle is closed once: a
// handle closed twice would close whatever object got its value meanwhile (the events kept here).
TEST_F(JobPromptsAsyncTest, DialogThreadSlotsCloseEachHandleOnce) {
  SetMajorVersion(5);
  std::atomic<int> shown{0};
  std::mutex lock;
  std::vector<HANDLE> dialogThreads;
  platform::testing::SetModalHook([&](HWND dialog) {
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
    {
      std::lock_guard<std::mutex> guard(lock);
      dialogThreads.push_back(self);
    }
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    ++shown;
  });
  constexpr int kThreads = 4, kRounds = 4;
  std::vector<std::vector<HANDLE>> kept(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        display_(Duplex(0), 0, nullptr);
        HANDLE ended = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
        if (ended) {
          WaitForSingleObject(ended, 20000);
          CloseHandle(ended);
        }
        kept[t].push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_TRUE(WaitUntil([&] { return shown == kThreads * kRounds; })) << shown;
  std::lock_guard<std::mutex> guard(lock);
  for (HANDLE thread : dialogThreads) {
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    CloseHandle(thread);
  }
  for (const auto& events : kept) {
    for (HANDLE event : events) {
      EXPECT_TRUE(SetEvent(event));
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
      CloseHandle(event);
    }
  }
  platform::testing::SetModalHook(nullptr);
}

}  // namespace
