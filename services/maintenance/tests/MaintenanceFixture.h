// A services object of the maintenance printer for the maintenance tests, made once per suite: the
// inkjet on the simulated printer (through portwatch on a device port) and on LPT1 sharing its
// driver (qxtest::InstallMaintenancePrinter); its maintenance dialogs driven one by one as a person
// does, each written to PNG once, and what the device received.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CServicesMaint.h"
#include "SrvChain.h"
#include "SimPrinter.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace maintfixture {

// What a person does in one dialog: press buttons (WM_COMMAND from the control, with a notification
// code other than BN_CLICKED when given), move the
// calibration spinners (UDN_DELTAPOS with the step, then WM_HSCROLL from the control), read a
// control's text (0: the dialog's title), which must be `text`, and see a radio button checked.
struct Act {
  enum Kind { Press, Spin, Read, Checked } kind = Press;
  int id = 0;
  int delta = 0;
  std::u16string text;
};
inline Act Press(int id, int code = BN_CLICKED) { return {Act::Press, id, code, {}}; }
inline Act Spin(int id, int delta) { return {Act::Spin, id, delta, {}}; }
inline Act Shows(int id, std::u16string text) { return {Act::Read, id, 0, std::move(text)}; }
inline Act Checked(int id) { return {Act::Checked, id, 0, {}}; }

// One expected dialog: its plain id and the acts, in order.
struct Step {
  int dialog;
  std::vector<Act> acts;
};

// A printer with its hand-made host (core driver tree, sheet record, driver interface).
struct Host {
  std::u16string printer;
  HANDLE handle = nullptr;
  std::unique_ptr<platform::testing::CoreDriverTree> tree;
  OEMUIPSPARAM sheet{};
  IPrintOemDriverUI* driverUI = nullptr;
  CServicesModule* module = nullptr;
};

class MaintenanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void TearDown() override;

  // A services object of the given class on the device printer (or the LPT1 printer), in the chain,
  // with its job module loaded. Deleted at the end of the test.
  template <class T>
  T* Make(bool onLpt = false);
  // Runs `procedure` while the hook drives the dialogs of `steps` in order; the dialogs seen.
  std::vector<int> Drive(CServicesBase* object, const std::vector<Step>& steps, const std::function<void()>& procedure);
  // The jobs the device received from job `first` on, each as "job12", "obj=value", "E", "UEL",
  // "malformed" or "bytes" parts joined by " "; jobs joined by " | ".
  static std::string DeviceJobs(size_t first);
  static size_t DeviceJobCount();
  // Waits until the device holds `count` jobs.
  static bool WaitDeviceJobs(size_t count);
  // The newest job of the LPT1 printer: id and document name.
  static DWORD LastLptJob(std::u16string* document = nullptr);
  // Sets the current option of a feature of the object's printer (the core driver's selection).
  static void SelectOption(const char* feature, const char* option, bool onLpt = false);
  // Changes the device's pen kinds in its status (pen status 5 for {2, 3}).
  static void SetPens(const std::vector<unsigned>& kinds);

  static constexpr char16_t kDevicePrinter[] = u"QX Maint Device";
  static constexpr char16_t kLptPrinter[] = u"QX Maint Spool";
  static platform::testing::TempMachine* machine_;
  static qxsim::SimPrinter* device_;
  static Host* device;
  static Host* lpt;
  std::vector<CServicesBase*> objects_;
  // Dialog ids written to PNG already (plain ids, twins as 10000 + id).
  static std::vector<int>* pictured_;
};

template <class T>
T* MaintenanceTest::Make(bool onLpt) {
  Host* host = onLpt ? lpt : device;
  auto* object = new T(host->module, &host->sheet, host->tree->Param(), host->driverUI, nullptr, 1, 0);
  EXPECT_TRUE(object->IsReady());
  EXPECT_GE(SrvChain::Add(object), 1);
  object->LoadJobModule(&host->sheet);
  objects_.push_back(object);
  return object;
}

}  // namespace maintfixture
