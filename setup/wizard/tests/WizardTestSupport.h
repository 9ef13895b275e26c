// Test support of the wizard: a machine with the installation media, the skin fixture appended to
// its configure and string files, Jembrin.dll in place, the environment of an application object,
// and a host dialog that draws its skin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CAPIFunction.h"
#include "CDialog.h"
#include "CDlgSkin.h"
#include "CLog.h"
#include "CSetupApp.h"
#include "SetupTestSupport.h"
#include "platform/Machine.h"
#include "platform/testing/TempMachine.h"

namespace wizardtest {

using setuptest::Machine;

// A dialog (test template 910) with a skin: it paints the skin's background picture and shapes and
// records the descriptions its controls report (WM_USER_SET_DESC).
class CSkinHost : public CDialog {
 public:
  CSkinHost();
  ~CSkinHost() override;
  // Creates the dialog, configures the skin from `section` and creates its windows, shown.
  bool Open(const char* section);

  CDlgSkin m_Skin;
  std::vector<std::string> m_Descriptions;

 protected:
  void OnPaint();
  LRESULT OnSetDesc(WPARAM, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

class WizardFixture {
 public:
  explicit WizardFixture(platform::MachineProfile profile = Machine(5, 1, false));
  ~WizardFixture();

  // The commands posted to the wizard's window (type and first parameter).
  std::vector<std::string> PostedCommands();
  std::string LogText();
  // Where the tests' pictures go.
  static std::string Picture(const std::string& name);

  platform::testing::TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CAPIFunction> m_api;
  std::unique_ptr<CSetupApp> m_app;
  std::vector<setuptest::RecordedMessage> m_posted;
  HWND m_hWizard = nullptr;
};

}  // namespace wizardtest
