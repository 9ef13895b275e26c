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
  // The same, looking after each message: for a page that goes on by itself (the removal page
  // whose threads end it), which can come and go within one of RunUntil's passes over the queue.
  // The page stays until the loop runs again.
  bool CatchPage(const char* section, int seconds = 60);
  // Moves the mouse onto the control, lets the hover come and clicks its middle.
  bool PressControl(HWND control);
  // Presses the visible control of the current page whose text is `text`; false when none.
  bool Press(const std::u16string& text);
  // The first visible descendant of `parent` with that text, or null.
  static HWND FindByText(HWND parent, const std::u16string& text);

 private:
  // Takes one message from the queue and handles it; false when there was none or it was WM_QUIT.
  bool HandleOneMessage();

  CSetupWinApp& m_App;
  bool m_bQuit = false;
};
