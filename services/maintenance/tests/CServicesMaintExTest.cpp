// CServicesMaintEx: the three-level clean, the four-set and the automatic alignment and the colour
// calibration, driven dialog by dialog, with what the simulated printer received.
#include <gtest/gtest.h>

#include "MaintenanceFixture.h"
#include "PrinterFixture.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/UiScript.h"

namespace maintfixture {
namespace {

using CServicesMaintExTest = MaintenanceTest;

TEST_F(CServicesMaintExTest, CleanLevelsComeFromTheDriverAndCleanAgainRestarts) {
  auto* o = Make<CServicesMaintEx>();
  size_t before = DeviceJobCount();
  int result = 0;
  auto seen = Drive(o,
                    // Cancel taking the focus after the click on Clean is no click.
                    {{222, {Shows(0, u"Clean Print Cartridges"), Shows(2, u"&Cancel"), Press(216), Press(2, BN_SETFOCUS)}},
                     {220, {Shows(216, u"Intermediate C&lean"), Shows(225, u"&Done"), Press(216)}},
                     {221, {Shows(241, u"P&rime"), Press(241)}},
                     {219, {Shows(200, u"&Clean Again"), Press(200)}},
                     {222, {Press(216)}}, {220, {Press(225)}}},
                    [&] { result = o->RunCleanWizard(nullptr); });
  EXPECT_EQ(result, 225);
  EXPECT_EQ(seen, (std::vector<int>{222, 220, 221, 219, 222, 220}));
  // Level 1 names 1002 to 1005 (the fourth is not read), the test job is the last number of the
  // first text.
  ASSERT_TRUE(WaitDeviceJobs(before + 13));
  EXPECT_EQ(DeviceJobs(before),
            "job1002 | job1003 | job1004 | job1001 | job1011 | job1012 | job1001 | job1021 | job1001 | "
            "job1002 | job1003 | job1004 | job1001");
  EXPECT_EQ(o->m_nCleanTestJob, 1001);
  EXPECT_EQ(o->m_nCleanJobs[0][2], 1004);

  // Done after the intermediate clean ends the procedure there.
  before = DeviceJobCount();
  seen = Drive(o, {{222, {Press(216)}}, {220, {Press(216)}}, {221, {Press(225)}}},
               [&] { result = o->RunCleanWizard(nullptr); });
  EXPECT_EQ(result, 225);
  EXPECT_EQ(seen, (std::vector<int>{222, 220, 221}));
  ASSERT_TRUE(WaitDeviceJobs(before + 7));
  EXPECT_FALSE(device_->WaitJobs(before + 8, 300)) << DeviceJobs(before);

  // A first level the device does not take fails the procedure there.
  {
    platform::testing::CutPrinterWrites cut(kDevicePrinter, 3, ERROR_NOT_READY);
    seen = Drive(o, {{222, {Press(216)}}}, [&] { result = o->RunCleanWizard(nullptr); });
  }
  EXPECT_EQ(result, 106);

  // Cancel at the introduction sends nothing.
  before = DeviceJobCount();
  Drive(o, {{222, {Press(2)}}}, [&] { result = o->RunCleanWizard(nullptr); });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(DeviceJobCount(), before);
}

TEST_F(CServicesMaintExTest, ManualAlignmentReturnsToThePatternDialog) {
  SelectOption("QXConfigureCartridgeOption", "PhotoTriColorCartridge");
  auto* o = Make<CServicesMaintEx>();
  platform::testing::ResetUiScript();
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  size_t before = DeviceJobCount();
  int result = 0;
  auto seen = Drive(o,
                    {{227, {Shows(226, u"A&lign"), Press(226)}},
                     // Continue with set D missing, then with set C missing: the message, and the dialog
                     // stays.
                     {228, {Shows(0, u"*Align Print Cartridges"), Press(249), Press(265), Press(266), Press(200),
                            Press(277), Press(200)}},
                     {229, {Press(226)}},
                     {228, {Press(244), Press(260), Press(287), Press(200), Press(276), Press(200)}},
                     {229, {Press(225)}}},
                    [&] { result = o->RunAlignWizard(nullptr); });
  EXPECT_EQ(result, 225);
  EXPECT_EQ(seen, (std::vector<int>{227, 228, 229, 228, 229}));
  EXPECT_EQ(o->m_nCartridgeType, 5);
  ASSERT_TRUE(WaitDeviceJobs(before + 5));
  EXPECT_EQ(DeviceJobs(before),
            "job12 | 1.4.1.5.3.2.5=0 1.4.1.5.3.2.6=60 1.4.1.5.3.1.7=-60 1.4.1.5.3.2.7=-30 | job13 | "
            "1.4.1.5.3.2.5=-60 1.4.1.5.3.2.6=0 1.4.1.5.3.1.7=60 1.4.1.5.3.2.7=30 | job13");
  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].title, u"Device Services");
  EXPECT_EQ(calls[0].text, u"Select the best aligned pattern in each set.");
  EXPECT_EQ(calls[0].flags & MB_ICONWARNING, UINT(MB_ICONWARNING));
}

TEST_F(CServicesMaintExTest, ManualAlignmentWithoutAKnownCartridgePrintsNothing) {
  SelectOption("QXConfigureCartridgeOption", "PhotoBlack");
  auto* o = Make<CServicesMaintEx>();
  size_t before = DeviceJobCount();
  int result = 0;
  Drive(o, {{227, {Press(226)}}}, [&] { result = o->RunAlignWizard(nullptr); });
  EXPECT_EQ(result, 106);
  EXPECT_EQ(DeviceJobCount(), before);
  // The first of the known combinations prints the page.
  SelectOption("QXConfigureCartridgeOption", "TriColorCartridge");
  Drive(o, {{227, {Press(226)}}, {228, {Press(2)}}}, [&] { result = o->RunAlignWizard(nullptr); });
  EXPECT_EQ(result, 2);
  ASSERT_TRUE(WaitDeviceJobs(before + 1));
  EXPECT_EQ(DeviceJobs(before), "job12");
  SelectOption("QXConfigureCartridgeOption", "BlackTriColorCartridge");
}

TEST_F(CServicesMaintExTest, AutomaticAlignmentStartsAgainWithTheIntroduction) {
  auto* o = Make<CServicesMaintEx>();
  lstrcpynW(o->m_szAlignKey, u"automaticalign", 16);
  size_t before = DeviceJobCount();
  int result = 0;
  auto seen = Drive(o,
                    {{227, {Shows(226, u"C&alibrate"), Press(226)}},
                     {456, {Shows(0, u"Calibrate the Device"), Shows(226, u"A&lign"), Press(226)}},
                     {227, {Press(226)}},
                     {456, {Press(225)}}},
                    [&] { result = o->RunAlignWizard(nullptr); });
  EXPECT_EQ(result, 225);
  EXPECT_EQ(seen, (std::vector<int>{227, 456, 227, 456}));
  ASSERT_TRUE(WaitDeviceJobs(before + 2));
  EXPECT_EQ(DeviceJobs(before), "job14 | job14");
}

struct CalCase {
  const char* name;
  std::vector<Act> acts;
  std::string calibration;  // the value job 16's set request carries, as two bytes
  std::u16string boxA, boxB;  // what the value boxes show then
};

class CServicesMaintExCalTest : public MaintenanceTest, public ::testing::WithParamInterface<CalCase> {};

TEST_P(CServicesMaintExCalTest, PatchValuesBecomeTheCalibrationBytes) {
  auto* o = Make<CServicesMaintEx>();
  size_t before = DeviceJobCount();
  int result = 0;
  std::vector<Act> acts = GetParam().acts;
  acts.push_back(Shows(414, GetParam().boxA));
  acts.push_back(Shows(415, GetParam().boxB));
  acts.push_back(Press(200));
  Drive(o, {{459, {Shows(2, u"*&Cancel"), Press(399)}}, {476, acts}}, [&] { result = o->CalibrateColor(nullptr); });
  EXPECT_EQ(result, 200);
  EXPECT_EQ(o->m_nCalColor[1], 11);
  EXPECT_EQ(o->m_nCalColor[2], 11);
  ASSERT_TRUE(WaitDeviceJobs(before + 2));
  EXPECT_EQ(DeviceJobs(before), "job15 | job16 1.4.1.5.1.2=" + GetParam().calibration + " E UEL");
}

std::vector<Act> Repeat(Act act, int times) { return std::vector<Act>(static_cast<size_t>(times), act); }
std::vector<Act> Join(std::vector<Act> a, const std::vector<Act>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Row a of the tables (value A), column b (value B): 102/98 for the start (odd column 11 of row
// 11); 119/86 for A = 14; 100/100 for A = B = 10;
// 98/102 at row 10, column 9; the ends 167/71 (A = 20) and 71/167 (A = 0).
INSTANTIATE_TEST_SUITE_P(
    Steps, CServicesMaintExCalTest,
    ::testing::Values(CalCase{"StartValuesAreAnOddColumn", {}, std::to_string((102 << 8) | 98), u"*A11", u"*B11"},
                      CalCase{"ThreeStepsDownRaiseATo14", Repeat(Spin(404, -1), 3), std::to_string((119 << 8) | 86),
                              u"*A14", u"*B11"},
                      CalCase{"TenAndTen", {Spin(404, 1), Spin(405, 1)}, std::to_string((100 << 8) | 100), u"*A10",
                              u"*B10"},
                      CalCase{"OddColumnOfRow10", Join({Spin(404, 1)}, Repeat(Spin(405, 1), 2)),
                              std::to_string((98 << 8) | 102), u"*A10", u"*B9"},
                      CalCase{"TopLimit", Join(Repeat(Spin(404, -1), 12), Repeat(Spin(405, 1), 12)),
                              std::to_string(int16_t((167 << 8) | 71)), u"*A20", u"*B0"},
                      CalCase{"BottomLimitAndNoStep", Join(Repeat(Spin(404, 1), 12), {Spin(405, 0)}),
                              std::to_string(int16_t((71 << 8) | 167)), u"*A0", u"*B11"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two bytes of a pair of values at the edges of the odd columns' rows, and values out of range.
TEST(CalibrationBytes, OddColumnsAndLimits) {
  const struct {
    int a, b;
    BYTE first, second;
  } rows[] = {{5, 1, 85, 122},  {15, 19, 122, 85}, {10, 11, 102, 98}, {4, 1, 77, 143},
              {16, 21, 132, 81}, {25, 11, 167, 71}, {-3, 11, 71, 167}};
  for (const auto& row : rows) {
    BYTE first = 0, second = 0;
    CServicesMaintEx::CalibrationBytes(row.a, row.b, &first, &second);
    EXPECT_EQ(first, row.first) << row.a << "/" << row.b;
    EXPECT_EQ(second, row.second) << row.a << "/" << row.b;
  }
}

TEST_F(CServicesMaintExTest, CalibrationNeedsThePhotoCartridge) {
  auto* o = Make<CServicesMaintEx>();
  SetPens({1, 2});
  platform::testing::ResetUiScript();
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  size_t before = DeviceJobCount();
  int result = -1;
  // The message has no owner, whatever window the procedure was started from.
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  Drive(o, {}, [&] { result = o->CalibrateColor(window); });
  DestroyWindow(window);
  SetPens({2, 3});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(DeviceJobCount(), before);
  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, u"Calibrate Color");
  EXPECT_EQ(calls[0].text, u"Color calibration needs the photo print cartridge.");
  EXPECT_EQ(calls[0].owner, nullptr);
  EXPECT_EQ(calls[0].flags, UINT(MB_ICONWARNING));

  // Cancel at the patches: no calibration job.
  before = DeviceJobCount();
  Drive(o, {{459, {Press(399)}}, {476, {Spin(404, -1), Press(2)}}}, [&] { result = o->CalibrateColor(nullptr); });
  EXPECT_EQ(result, 2);
  ASSERT_TRUE(WaitDeviceJobs(before + 1));
  EXPECT_EQ(DeviceJobs(before), "job15");
  EXPECT_EQ(o->m_nCalColor[1], 12) << "the choice stays until the introduction closes again";
  Drive(o, {{459, {Press(2)}}}, [&] { result = o->CalibrateColor(nullptr); });
  EXPECT_EQ(o->m_nCalColor[1], 11);

  // A patch page the device does not take fails the procedure before the patches.
  {
    platform::testing::CutPrinterWrites cut(kDevicePrinter, 3, ERROR_NOT_READY);
    Drive(o, {{459, {Press(399)}}}, [&] { result = o->CalibrateColor(nullptr); });
  }
  EXPECT_EQ(result, 106);
}

TEST_F(CServicesMaintExTest, WithoutJob16NothingIsSent) {
  // Job 16 alone ends in a set request whose value bytes are missing: the device finds it malformed.
  auto* whole = Make<CServicesMaintEx>();
  size_t first = DeviceJobCount();
  int malformed = device_->MalformedPmlFrames();
  ASSERT_TRUE(whole->SendJobResource(16, 149));
  ASSERT_TRUE(WaitDeviceJobs(first + 1));
  EXPECT_EQ(DeviceJobs(first), "job16 malformed");
  EXPECT_EQ(device_->MalformedPmlFrames(), malformed + 1);

  auto* o = Make<CServicesMaintEx>();
  // A job module with the patches' job 15 and without job 16.
  std::u16string path = qxtest::InstallBuiltModuleAs(u"svcjobs15.dll", u"svcjobs15.dll");
  ASSERT_FALSE(path.empty());
  FreeLibrary(o->m_hJobModule);
  o->m_hJobModule = LoadLibraryW(path.c_str());
  ASSERT_NE(o->m_hJobModule, nullptr);
  size_t before = DeviceJobCount();
  size_t open = platform::testing::OpenPrinterHandles(kDevicePrinter);
  int result = 0;
  Drive(o, {{459, {Press(399)}}, {476, {Spin(404, -1), Press(200)}}}, [&] { result = o->CalibrateColor(nullptr); });
  EXPECT_EQ(result, 200);
  EXPECT_EQ(o->m_nCalColor[1], 11) << "the values return to 11 all the same";
  ASSERT_TRUE(WaitDeviceJobs(before + 1));
  EXPECT_FALSE(device_->WaitJobs(before + 2, 1000)) << DeviceJobs(before);
  EXPECT_EQ(DeviceJobs(before), "job15");
  EXPECT_EQ(platform::testing::OpenPrinterHandles(kDevicePrinter), open) << "no printer opened";
}

TEST_F(CServicesMaintExTest, Windows2000ReadsTheStatusString) {
  auto* o = Make<CServicesMaintEx>();
  platform::MachineProfile profile = (*machine_)->Profile();
  platform::MachineProfile w2k = profile;
  w2k.dwMajorVersion = 5;
  w2k.dwMinorVersion = 0;
  machine_->SetProfile(w2k);
  // The status string is the device ID portwatch stored at the last job.
  SetPens({1, 2});
  ASSERT_TRUE(o->SendJobResource(17, 227));
  platform::testing::ResetUiScript();
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  int result = -1;
  Drive(o, {}, [&] { result = o->CalibrateColor(nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(platform::testing::UiCalls().size(), 1u);
  SetPens({2, 3});
  ASSERT_TRUE(o->SendJobResource(17, 227));
  Drive(o, {{459, {Press(2)}}}, [&] { result = o->CalibrateColor(nullptr); });
  EXPECT_EQ(result, 2);
  machine_->SetProfile(profile);
}

}  // namespace
}  // namespace maintfixture
