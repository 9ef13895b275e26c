// WizardPerson: drives the installer's wizard as a person does: the application's loop with its
// idle start, waiting for a page, moving the mouse onto a control and clicking it. The page tests
// and the wizard demo share it.
#pragma once

#include <functional>
#include <string>

#include "CSetupWinApp.h"
#include "platform/Windowing.h"

class WizardPerson {
 public:
  explicit WizardPerson(CSetupWinApp& app) : m_App(app) {}

  // Runs the message loop with its idle processing until `done` holds or `seconds` of real time
  // pass; a WM_QUIT ends the loop (Quit()). The answer is `done`'s last. The default leaves room
  // for a busy machine (a removal step under the sanitizers beside other test programs).
  bool RunUntil(const std::function<bool()>& done, int seconds = 60);
  bool Quit() const { return m_bQuit; }
  // The section of the page shown, empty before the first.
  std::string CurrentSection();
  // Runs the loop until the page of `section` (any case) is shown.
  bool WaitForPage(const char* section);
  // Moves the mouse onto the control, lets the hover come and clicks its middle.
  bool PressControl(HWND control);
  // Presses the visible control of the current page whose text is `text`; false when none.
  bool Press(const std::u16string& text);
  // The first visible descendant of `parent` with that text, or null.
  static HWND FindByText(HWND parent, const std::u16string& text);

 private:
  CSetupWinApp& m_App;
  bool m_bQuit = false;
};
