// CServicesMaint and the maintenance steps of CServicesBase: the alignment with the print-cartridge
// dialog and PML pattern frames, the base clean wizard with PML commands, the configuration page,
// the mirrored twins, and the raw jobs as the spooler keeps them.
#include <gtest/gtest.h>

#include <functional>

#include "MaintenanceFixture.h"
#include "PclJobReader.h"
#include "PrinterFixture.h"
#include "platform/Text.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/UiScript.h"

namespace maintfixture {
namespace {

using CServicesMaintTest = MaintenanceTest;

TEST_F(CServicesMaintTest, AlignmentAsksForTheCartridgesAndSendsSetsAAndB) {
  SelectOption("QXConfigureCartridgeOption", "BlackTriColorCartridge");
  auto* o = Make<CServicesMaint>();
  platform::testing::ResetUiScript();
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  size_t before = DeviceJobCount();
  int result = 0;
  auto seen = Drive(o,
                    {{227, {Press(226)}},
                     {289, {Shows(0, u"Align Print Cartridges"), Shows(200, u"Con&tinue"), Press(200)}},
                     // Continue with set A alone: the message 155/86, and the dialog stays.
                     {228, {Press(254), Checked(254), Press(200), Press(249), Checked(249), Press(260), Checked(260),
                            Press(200)}}},
                    [&] { result = o->RunAlignWizard(nullptr); });
  EXPECT_EQ(result, 225);
  EXPECT_EQ(seen, (std::vector<int>{227, 289, 228}));
  EXPECT_EQ(o->m_nCartridgeType, 4);
  ASSERT_EQ(platform::testing::UiCalls().size(), 1u);
  EXPECT_EQ(platform::testing::UiCalls()[0].flags, UINT(MB_ICONWARNING));
  // No alignment page: the selections (both 0, so no value byte) and the check page.
  ASSERT_TRUE(WaitDeviceJobs(before + 2));
  EXPECT_EQ(DeviceJobs(before), "1.4.1.5.3.2.5=0 1.4.1.5.3.2.6=0 | job13");
  auto items = qxsim::ReadPclJob(device_->Jobs()[before]);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].valueBytes, 0);
  EXPECT_EQ(items[1].valueBytes, 0);

  // Pattern labels 1 of both sets: A -60, B +60.
  before = DeviceJobCount();
  Drive(o, {{227, {Press(226)}}, {289, {Press(200)}}, {228, {Press(244), Press(265), Press(200)}}},
        [&] { result = o->RunAlignWizard(nullptr); });
  ASSERT_TRUE(WaitDeviceJobs(before + 2));
  EXPECT_EQ(DeviceJobs(before), "1.4.1.5.3.2.5=-60 1.4.1.5.3.2.6=60 | job13");
  // Pattern labels 11 of A and 1 of B: A +60, B -60; B alone does not continue either.
  before = DeviceJobCount();
  platform::testing::ResetUiScript();
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  Drive(o, {{227, {Press(226)}}, {289, {Press(200)}}, {228, {Press(255), Press(200), Press(254), Press(200)}}},
        [&] { result = o->RunAlignWizard(nullptr); });
  EXPECT_EQ(platform::testing::UiCalls().size(), 1u);
  ASSERT_TRUE(WaitDeviceJobs(before + 2));
  EXPECT_EQ(DeviceJobs(before), "1.4.1.5.3.2.5=60 1.4.1.5.3.2.6=-60 | job13");
  // Selections the device does not take: the procedure fails.
  {
    platform::testing::CutPrinterWrites cut(kDevicePrinter, 3, ERROR_NOT_READY);
    Drive(o, {{227, {Press(226)}}, {289, {Press(200)}}, {228, {Press(249), Press(260), Press(200)}}},
          [&] { result = o->RunAlignWizard(nullptr); });
  }
  EXPECT_EQ(result, 106);
}

TEST_F(CServicesMaintTest, CartridgeDialogSkippedOrAppliedEvenOnCancel) {
  SelectOption("QXConfigureCartridgeOption", "PhotoBlack");
  auto* o = Make<CServicesMaint>();
  int result = 0;
  auto seen = Drive(o, {{227, {Press(226)}}, {228, {Press(2)}}}, [&] { result = o->RunAlignWizard(nullptr); });
  EXPECT_EQ(seen, (std::vector<int>{227, 228})) << "no combination devtools knows: no cartridge dialog";
  EXPECT_EQ(result, 2);

  // Another combination chosen, then Cancel: the choice is applied and its code kept.
  SelectOption("QXConfigureCartridgeOption", "TriColorCartridge");
  size_t before = DeviceJobCount();
  platform::testing::SetModalHook(nullptr);
  std::vector<int> shown;
  bool filled = false;
  platform::testing::SetModalHook([&](HWND dialog) {
    shown.push_back(static_cast<int>(o->m_nDialogId));
    if (o->m_nDialogId == 289) {
      HWND combo = GetDlgItem(dialog, 356);
      filled = SendMessageW(combo, CB_GETCOUNT, 0, 0) == 5 && SendMessageW(combo, CB_GETCURSEL, 0, 0) != CB_ERR;
      SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Photo and Tri-colour"));
      SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    } else {
      SendMessageW(dialog, WM_COMMAND, 226, 0);
    }
  });
  result = o->RunAlignWizard(nullptr);
  platform::testing::SetModalHook(nullptr);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(shown, (std::vector<int>{227, 289}));
  EXPECT_TRUE(filled) << "the five options, the current one selected";
  EXPECT_EQ(o->m_nCartridgeType, 5);
  EXPECT_EQ(device->tree->Setting("QXConfigureCartridgeOption"), "PhotoTriColorCartridge");
  EXPECT_EQ(DeviceJobCount(), before);

  // No combination chosen: the driver's selection stays, the object knows none.
  platform::testing::SetModalHook([&](HWND dialog) {
    if (o->m_nDialogId == 289) {
      SendDlgItemMessageW(dialog, 356, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    } else {
      SendMessageW(dialog, WM_COMMAND, 226, 0);
    }
  });
  result = o->RunAlignWizard(nullptr);
  platform::testing::SetModalHook(nullptr);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(o->m_nCartridgeType, 0);
  EXPECT_EQ(device->tree->Setting("QXConfigureCartridgeOption"), "PhotoTriColorCartridge");
  SelectOption("QXConfigureCartridgeOption", "BlackTriColorCartridge");
}

// The print-cartridge combination the driver has selected, as the alignment knows it.
TEST_F(CServicesMaintTest, CartridgeCombinationsGiveTheirCodes) {
  auto* o = Make<CServicesMaint>();
  const struct {
    const char* option;
    int code;
  } rows[] = {{"TriColorCartridge", 1}, {"BlackColorCartridge", 2}, {"BlackTriColorCartridge", 4},
              {"PhotoTriColorCartridge", 5}, {"PhotoBlack", 0}};
  for (const auto& row : rows) {
    SelectOption("QXConfigureCartridgeOption", row.option);
    EXPECT_EQ(o->GetCartridgeType(), row.code) << row.option;
  }
  SelectOption("QXConfigureCartridgeOption", "BlackTriColorCartridge");
}

TEST_F(CServicesMaintTest, CleanAndPrimeArePmlCommands) {
  auto* o = Make<CServicesMaint>();
  size_t before = DeviceJobCount();
  int result = 0;
  auto seen = Drive(o, {{230, {Press(216)}}, {236, {Press(241)}}}, [&] { result = o->RunCleanWizard(nullptr); });
  EXPECT_EQ(result, 241);
  EXPECT_EQ(seen, (std::vector<int>{230, 236}));
  ASSERT_TRUE(WaitDeviceJobs(before + 2));
  EXPECT_EQ(DeviceJobs(before), "1.4.1.5.1.1=100 | 1.4.1.5.1.1=200");
  EXPECT_EQ(device_->PmlObject("1.4.1.5.1.1").type, 1);
}

TEST_F(CServicesMaintTest, ConfigurationPageOnlyAfterPrintPage) {
  auto* o = Make<CServicesMaintEx>(true);
  DWORD last = LastLptJob();
  int result = 0;
  Drive(o, {{440, {Press(2)}}}, [&] { result = o->PrintConfigurationPage(nullptr); });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(LastLptJob(), last);
  Drive(o, {{440, {Shows(0, u"Print Configuration Page"), Shows(381, u"&Print Page"), Press(381)}}},
        [&] { result = o->PrintConfigurationPage(nullptr); });
  EXPECT_EQ(result, 381);
  std::u16string name;
  DWORD job = LastLptJob(&name);
  EXPECT_NE(job, last);
  EXPECT_EQ(name, u"&Print Configuration Page");
  DWORD size = 0;
  const BYTE* bytes = o->LoadJobResource(17, &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(platform::testing::ReadSpoolFile(job), std::string(reinterpret_cast<const char*>(bytes), size));

  // The job's failure does not change the answer.
  {
    platform::testing::CutPrinterWrites cut(kLptPrinter, 3, ERROR_NOT_READY);
    Drive(o, {{440, {Press(381)}}}, [&] { result = o->PrintConfigurationPage(nullptr); });
  }
  EXPECT_EQ(result, 381);
}

TEST_F(CServicesMaintTest, RawJobsOnLpt1) {
  auto* o = Make<CServicesMaintEx>(true);
  struct Row {
    int job, nameId;
    std::u16string name;
  } rows[] = {{12, 149, u"Alignment page"}, {13, 90, u"Printer maintenance"}, {1002, 61, u"Clean print cartridges"},
              {242, 91, u"Prime print cartridges"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.job);
    ASSERT_TRUE(o->SendJobResource(r.job, r.nameId));
    std::u16string name;
    DWORD job = LastLptJob(&name);
    EXPECT_EQ(name, r.name);
    DWORD size = 0;
    const BYTE* bytes = o->LoadJobResource(r.job, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(platform::testing::ReadSpoolFile(job), std::string(reinterpret_cast<const char*>(bytes), size));
  }
  // The base class's own steps send their jobs.
  const struct {
    const char* step;
    std::function<BOOL()> send;
    int job;
    std::u16string name;
  } steps[] = {{"alignment_page", [&] { return o->CServicesBase::PrintAlignmentPage(); }, 12, u"Alignment page"},
               {"check_page", [&] { return o->CServicesBase::PrintAlignCheckPage(); }, 13, u"Printer maintenance"},
               {"clean", [&] { return o->CServicesBase::StartClean(); }, 234, u"Clean print cartridges"},
               {"prime", [&] { return o->CServicesBase::StartPrime(); }, 242, u"Prime print cartridges"},
               // The PML frames of the pattern dialog's class.
               {"selections", [&] { return o->CServicesMaint::SendAlignSelections(); }, 0, u"Alignment selections"},
               {"pml_clean", [&] { return o->CServicesMaint::StartClean(); }, 0, u"Clean print cartridges"},
               {"pml_prime", [&] { return o->CServicesMaint::StartPrime(); }, 0, u"Prime print cartridges"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    ASSERT_TRUE(s.send());
    std::u16string name;
    DWORD job = LastLptJob(&name);
    EXPECT_EQ(name, s.name);
    if (!s.job) continue;
    DWORD size = 0;
    const BYTE* bytes = o->LoadJobResource(s.job, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(platform::testing::ReadSpoolFile(job), std::string(reinterpret_cast<const char*>(bytes), size));
  }
  // Clean levels 1 and 2 are named as cleaning, level 3 as priming; the test job comes last. There
  // is no level past them.
  ASSERT_TRUE(o->ReadCleaningJobs());
  DWORD sent = LastLptJob();
  EXPECT_FALSE(o->RunCleanLevel(3));
  EXPECT_FALSE(o->RunCleanLevel(-1));
  EXPECT_EQ(LastLptJob(), sent);
  DWORD testSize = 0;
  const BYTE* testJob = o->LoadJobResource(1001, &testSize);
  ASSERT_NE(testJob, nullptr);
  for (auto [level, name] : {std::pair{1, u"Clean print cartridges"}, std::pair{2, u"Prime print cartridges"}}) {
    ASSERT_TRUE(o->RunCleanLevel(level));
    std::u16string document;
    DWORD test = LastLptJob(&document);
    EXPECT_EQ(document, name);
    EXPECT_EQ(platform::testing::ReadSpoolFile(test), std::string(reinterpret_cast<const char*>(testJob), testSize));
  }
  // A text module without either name: "Maintenance".
  {
    auto* bare = Make<CServicesMaintEx>(true);
    WCHAR probe[8];
    bare->m_pModule->GetString(1, probe, 8);  // loads the modules
    std::u16string other = qxtest::InstallBuiltModuleAs(u"svcjobs15.dll", u"svcjobs15.dll");
    HMODULE texts = bare->m_pModule->m_textModule;
    bare->m_pModule->m_textModule = LoadLibraryExW(other.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_TRUE(bare->SendJobResource(13, 90));
    std::u16string name;
    LastLptJob(&name);
    EXPECT_EQ(name, u"Maintenance");
    FreeLibrary(bare->m_pModule->m_textModule);
    bare->m_pModule->m_textModule = texts;
  }
  // An empty job is one empty document.
  DWORD last = LastLptJob();
  EXPECT_TRUE(o->SendJobResource(1099, 149));
  DWORD empty = LastLptJob();
  EXPECT_NE(empty, last);
  EXPECT_EQ(platform::testing::ReadSpoolFile(empty), "");
  // A job the module lacks opens no printer.
  EXPECT_FALSE(o->SendJobResource(9999, 149));
  EXPECT_EQ(LastLptJob(), empty);
  // A job cut short answers FALSE with the spooler's handles closed (the host keeps its own).
  size_t open = platform::testing::OpenPrinterHandles(kLptPrinter);
  {
    platform::testing::CutPrinterWrites cut(kLptPrinter, 5, ERROR_NOT_READY);
    EXPECT_FALSE(o->SendJobResource(12, 149));
  }
  size_t withDocument = 99;
  EXPECT_EQ(platform::testing::OpenPrinterHandles(kLptPrinter, &withDocument), open);
  EXPECT_EQ(withDocument, 0u);
  EXPECT_EQ(platform::testing::ReadSpoolFile(LastLptJob()).size(), 5u);
}

TEST_F(CServicesMaintTest, MirroredInterfacesRunTheTwins) {
  auto* leaf = Make<CServicesMaintEx>();
  leaf->m_bMirrored = 1;
  int result = 0;
  auto seen = Drive(leaf, {{222, {Press(216)}}, {220, {Press(216)}}, {221, {Press(241)}}, {219, {Press(225)}}},
                    [&] { result = leaf->RunCleanWizard(nullptr); });
  EXPECT_EQ(seen, (std::vector<int>{10222, 10220, 10221, 10219}));
  seen = Drive(leaf, {{227, {Press(226)}}, {228, {Press(249), Press(260), Press(271), Press(282), Press(200)}},
                      {229, {Press(225)}}},
               [&] { result = leaf->RunAlignWizard(nullptr); });
  EXPECT_EQ(seen, (std::vector<int>{10227, 10228, 229})) << "the check dialog runs without its twin";
  seen = Drive(leaf, {{227, {Press(226)}}, {228, {Press(249), Press(260), Press(271), Press(282), Press(200)}},
                      {229, {Press(225)}}},
               [&] { result = leaf->CServicesBase::RunAlignWizard(nullptr); });
  EXPECT_EQ(seen, (std::vector<int>{10227, 10228, 10229}));
  seen = Drive(leaf, {{459, {Press(399)}}, {476, {Shows(402, u"*A page of color patches is printing."), Press(2)}}},
               [&] { result = leaf->CalibrateColor(nullptr); });
  EXPECT_EQ(seen, (std::vector<int>{10459, 10476}));
  seen = Drive(leaf, {{440, {Press(2)}}}, [&] { result = leaf->PrintConfigurationPage(nullptr); });
  EXPECT_EQ(seen, (std::vector<int>{10440}));
  EXPECT_EQ(leaf->m_nDialogId, 440u) << "the plain id, never the twin's";

  auto* mid = Make<CServicesMaint>();
  mid->m_bMirrored = 1;
  seen = Drive(mid, {{227, {Press(226)}}, {289, {Press(2)}}}, [&] { result = mid->RunAlignWizard(nullptr); });
  EXPECT_EQ(seen, (std::vector<int>{10227, 10289}));
  seen = Drive(mid,
               {{230, {Press(216)}},
                {236, {Shows(240, u"This takes about two minutes and uses one sheet of paper."), Press(225)}}},
               [&] { result = mid->RunCleanWizard(nullptr); });
  EXPECT_EQ(seen, (std::vector<int>{10230, 10236}));
  EXPECT_EQ(result, 225);
}

// The base class's wizards: Align in the check dialog returns to the patterns; Clean Again ends the
// clean wizard when the object lets it offer priming (initial value 1) and repeats it otherwise.
TEST_F(CServicesMaintTest, BaseWizardsAlignAgainAndCleanAgain) {
  auto* o = Make<CServicesMaint>();
  int result = 0;
  size_t before = DeviceJobCount();
  auto seen = Drive(o,
                    {{227, {Press(226)}},
                     {228, {Press(249), Press(260), Press(200)}},
                     {229, {Shows(0, u"Align Print Cartridges"), Press(226)}},
                     {228, {Press(244), Press(265), Press(200)}},
                     {229, {Press(225)}}},
                    [&] { result = o->CServicesBase::RunAlignWizard(nullptr); });
  EXPECT_EQ(result, 225);
  EXPECT_EQ(seen, (std::vector<int>{227, 228, 229, 228, 229}));
  ASSERT_TRUE(WaitDeviceJobs(before + 4));
  EXPECT_EQ(DeviceJobs(before),
            "1.4.1.5.3.2.5=0 1.4.1.5.3.2.6=0 | job13 | 1.4.1.5.3.2.5=-60 1.4.1.5.3.2.6=60 | job13");

  ASSERT_EQ(o->m_dwInitFlags, 1u);
  seen = Drive(o, {{230, {Press(216)}}, {236, {Press(200)}}}, [&] { result = o->RunCleanWizard(nullptr); });
  EXPECT_EQ(result, 200);
  EXPECT_EQ(seen, (std::vector<int>{230, 236}));
  o->m_dwInitFlags = 0;
  seen = Drive(o, {{230, {Press(216)}}, {236, {Press(200)}}, {230, {Press(216)}}, {236, {Press(225)}}},
               [&] { result = o->RunCleanWizard(nullptr); });
  EXPECT_EQ(result, 225);
  EXPECT_EQ(seen, (std::vector<int>{230, 236, 230, 236}));
}

// With the warning first, every procedure shows message 155/85 before anything else: Cancel there
// ends it at once, OK goes on to its first dialog.
TEST_F(CServicesMaintTest, WarningFirstComesBeforeEveryProcedure) {
  auto* mid = Make<CServicesMaint>();
  auto* leaf = Make<CServicesMaintEx>();
  mid->m_bWarnFirst = leaf->m_bWarnFirst = 1;
  struct Row {
    const char* name;
    CServicesBase* object;
    std::function<int()> run;
    int firstDialog;
  };
  const Row rows[] = {
      {"base_align", mid, [&] { return mid->CServicesBase::RunAlignWizard(nullptr); }, 227},
      {"mid_align", mid, [&] { return mid->RunAlignWizard(nullptr); }, 227},
      {"base_clean", mid, [&] { return mid->RunCleanWizard(nullptr); }, 230},
      {"leaf_align", leaf, [&] { return leaf->RunAlignWizard(nullptr); }, 227},
      {"leaf_clean", leaf, [&] { return leaf->RunCleanWizard(nullptr); }, 222},
      {"calibrate_color", leaf, [&] { return leaf->CalibrateColor(nullptr); }, 459},
      {"configuration_page", leaf, [&] { return leaf->PrintConfigurationPage(nullptr); }, 440},
  };
  size_t before = DeviceJobCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int answer : {IDCANCEL, IDOK}) {
      platform::testing::ResetUiScript();
      platform::testing::ScriptAnswer("MessageBox", answer);
      int result = 0;
      std::vector<Step> steps;
      if (answer == IDOK) steps.push_back({row.firstDialog, {Press(IDCANCEL)}});
      auto seen = Drive(row.object, steps, [&] { result = row.run(); });
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_EQ(seen.size(), steps.size());
      auto calls = platform::testing::UiCalls();
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls[0].kind, "MessageBox");
      EXPECT_EQ(calls[0].text, u"Close every other program before you continue.");
      EXPECT_EQ(calls[0].title, u"Device Services");
      EXPECT_EQ(calls[0].flags, UINT(MB_ICONWARNING));
    }
  }
  EXPECT_EQ(DeviceJobCount(), before);

  // A warning that cannot be shown (its text is missing) fails the procedure before its first dialog.
  WCHAR probe[8];
  leaf->m_pModule->GetString(1, probe, 8);  // loads the modules
  std::u16string other = qxtest::InstallBuiltModuleAs(u"svcjobs15.dll", u"svcjobs15.dll");
  HMODULE texts = leaf->m_pModule->m_textModule;
  leaf->m_pModule->m_textModule = LoadLibraryExW(other.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  int result = 0;
  Drive(leaf, {}, [&] { result = leaf->RunCleanWizard(nullptr); });
  EXPECT_EQ(result, 106);
  FreeLibrary(leaf->m_pModule->m_textModule);
  leaf->m_pModule->m_textModule = texts;
}

// A maintenance dialog that cannot run (here: its owner is gone) is as if cancelled: the procedure
// stops there and sends nothing.
TEST_F(CServicesMaintTest, DialogThatCannotRunEndsTheProcedure) {
  SelectOption("QXConfigureCartridgeOption", "BlackTriColorCartridge");
  auto* mid = Make<CServicesMaint>();
  auto* leaf = Make<CServicesMaintEx>();
  HWND gone = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(gone, nullptr);
  DestroyWindow(gone);
  platform::testing::SetModalHook(nullptr);
  size_t before = DeviceJobCount();
  EXPECT_EQ(leaf->RunDialog(gone, 227, MaintDialogProcedure(11)), IDCANCEL);
  EXPECT_EQ(leaf->RunAlignWizard(gone), IDCANCEL);
  EXPECT_EQ(leaf->RunCleanWizard(gone), IDCANCEL);
  EXPECT_EQ(mid->CServicesBase::RunAlignWizard(gone), IDCANCEL);
  EXPECT_EQ(mid->RunCleanWizard(gone), IDCANCEL);
  EXPECT_EQ(leaf->PrintConfigurationPage(gone), IDCANCEL);
  Sleep(200);
  EXPECT_EQ(DeviceJobCount(), before);
}

// The INI file names the job module; only a file among the driver's own files is loaded, never
// another file of the driver's folder.
TEST_F(CServicesMaintTest, JobModuleOnlyFromTheDriversOwnFiles) {
  DWORD needed = 0;
  GetPrinterDriverW(device->handle, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterDriverW(device->handle, nullptr, 3, info.data(), needed, &needed));
  const auto* driver = reinterpret_cast<DRIVER_INFO_3W*>(info.data());
  std::u16string ini, folder = driver->pDriverPath;
  folder.resize(folder.rfind(u'\\'));
  for (const WCHAR* f = driver->pDependentFiles; f && *f; f += lstrlenW(f) + 1) {
    std::u16string name = f;
    if (name.size() > 4 && name.substr(name.size() - 4) == u".ini") ini = name;
  }
  ASSERT_FALSE(ini.empty());
  // A module with jobs in the driver's folder that the driver does not name.
  std::u16string stray = qxtest::InstallBuiltModuleAs(u"svcjobs15.dll", u"svcjobs15.dll");
  ASSERT_TRUE(CopyFileW(stray.c_str(), (folder + u"\\svcstray.dll").c_str(), FALSE));
  struct Restore {
    std::u16string ini;
    ~Restore() { WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_E", nullptr, ini.c_str()); }
  } restore{ini};
  const struct {
    const char16_t* name;
    bool loaded;
  } rows[] = {{u"svcstray.dll", false}, {u"svctexts.dll", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.name));
    ASSERT_TRUE(WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_E", row.name, ini.c_str()));
    auto* o = Make<CServicesMaintEx>();
    EXPECT_EQ(o->m_hJobModule != nullptr, row.loaded);
    DWORD size = 0;
    EXPECT_EQ(o->LoadJobResource(15, &size), nullptr);
    if (!row.loaded) continue;
    // A module once loaded is kept when the INI file names another later.
    ASSERT_TRUE(WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_E", u"svcjobs.dll", ini.c_str()));
    HMODULE kept = o->m_hJobModule;
    o->LoadJobModule(&device->sheet);
    EXPECT_EQ(o->m_hJobModule, kept);
    EXPECT_EQ(o->LoadJobResource(15, &size), nullptr);
  }
}

TEST_F(CServicesMaintTest, NotReadyObjectsRunNothing) {
  auto* o = Make<CServicesMaintEx>();
  CServicesModule* module = o->m_pModule;
  o->m_pModule = nullptr;  // not ready
  EXPECT_EQ(o->RunDialog(nullptr, 227, MaintDialogProcedure(11)), 106);
  EXPECT_EQ(o->ShowMessage(155, 85, MB_OK, nullptr), 106);
  EXPECT_FALSE(o->SendJobResource(12, 149));
  EXPECT_FALSE(o->CServicesMaint::SendAlignSelections());
  EXPECT_FALSE(o->StartClean());
  EXPECT_FALSE(o->StartPrime());
  o->m_pModule = module;
  // A template devtools lacks: as if cancelled.
  EXPECT_EQ(o->RunDialog(nullptr, 9999, MaintDialogProcedure(11)), 2);
  Drive(o, {}, [&] { EXPECT_EQ(o->RunDialog(nullptr, 227, MaintDialogProcedure(12)), 2) << "no procedure of slot 12"; });
  // A message whose text is missing shows nothing.
  platform::testing::ResetUiScript();
  EXPECT_EQ(o->ShowMessage(155, 9999, MB_OK, nullptr), 106);
  EXPECT_EQ(o->ShowMessage(9999, 85, MB_OK, nullptr), 106);
  EXPECT_TRUE(platform::testing::UiCalls().empty());
  // An object outside the chain has no node for its dialogs: it fails as one not ready, and no
  // dialog opens.
  ASSERT_GE(SrvChain::Remove(o), 0);
  int result = 0;
  Drive(o, {}, [&] { result = o->RunDialog(nullptr, 227, MaintDialogProcedure(11)); });
  EXPECT_EQ(result, 106);
  Drive(o, {}, [&] { result = o->RunCleanWizard(nullptr); });
  EXPECT_EQ(result, 106);
}

}  // namespace
}  // namespace maintfixture
