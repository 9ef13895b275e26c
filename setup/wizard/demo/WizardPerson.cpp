// WizardPerson: the wizard driven as a person drives it.
#include "WizardPerson.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "CBaseDlg.h"
#include "CWizardFrame.h"
#include "CWnd.h"
#include "platform/testing/WindowTesting.h"

namespace {
std::string Lower(std::string text) {
  // The cast to unsigned char keeps tolower defined for bytes above 127; only ASCII letters are
  // folded.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}
}  // namespace

bool WizardPerson::HandleOneMessage() {
  MSG msg;
  // Once WM_QUIT has been seen, no further messages are pumped.
  if (m_bQuit || !PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    m_bQuit = true;
    return false;
  }
  // Messages the application handles in pre-translation are not dispatched again.
  if (!AfxPreTranslateMessage(&msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

bool WizardPerson::RunUntil(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each round drains the whole queue, then makes one idle call.
    while (HandleOneMessage()) {
    }
    if (!m_bQuit) m_App.OnIdle(0);
    // Returns the condition's own value, so after a quit the caller learns whether the goal was
    // reached, not merely that waiting stopped.
    if (done() || m_bQuit) return done();
    std::this_thread::yield();
  }
  return done();
}

bool WizardPerson::CatchPage(const char* section, int seconds) {
  std::string wanted = Lower(section);
  // Unlike WaitForPage, this checks after every single message, so a page that shows only briefly
  // between messages is still caught.
  auto shown = [&]() { return Lower(CurrentSection()) == wanted; };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!shown() && !m_bQuit && std::chrono::steady_clock::now() < deadline) {
    if (HandleOneMessage()) continue;
    if (m_bQuit) break;
    m_App.OnIdle(0);
    std::this_thread::yield();
  }
  return shown();
}

std::string WizardPerson::CurrentSection() {
  CWizardFrame* wizard = m_App.GetWizard();
  CBaseDlg* page = wizard ? wizard->GetCurrentDlg() : nullptr;
  // A hidden page counts as none and gives an empty string.
  return page && page->IsWindowVisible() ? page->GetSectionName() : "";
}

bool WizardPerson::WaitForPage(const char* section) {
  std::string wanted = Lower(section);
  return RunUntil([&]() { return Lower(CurrentSection()) == wanted; });
}

bool WizardPerson::PressControl(HWND control) {
  if (!control) return false;
  RECT r{};
  GetClientRect(control, &r);
  platform::testing::MoveMouse(control, r.right / 2, r.bottom / 2);
  // Moving the mouse, then advancing the test clock 600 ms and pumping, lets anything timed on
  // hovering run before the click.
  platform::testing::AdvanceTestClock(600);
  // An always-true condition pumps exactly one round.
  RunUntil([]() { return true; });
  platform::testing::Click(control, r.right / 2, r.bottom / 2);
  // True whenever a control was found, whatever the click itself did.
  return true;
}

bool WizardPerson::Press(const std::u16string& text) {
  CWizardFrame* wizard = m_App.GetWizard();
  CBaseDlg* page = wizard ? wizard->GetCurrentDlg() : nullptr;
  // False when there is no wizard, no page or no visible child with that text.
  return page && PressControl(FindByText(page->m_hWnd, text));
}

HWND WizardPerson::FindByText(HWND parent, const std::u16string& text) {
  struct Search {
    std::u16string text;
    HWND found = nullptr;
  } search{text};
  // EnumChildWindows also visits grandchildren, and the first match ends the search.
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        WCHAR buffer[256] = {};
        // Texts longer than 255 characters are cut off, so they never equal a longer wanted text.
        GetWindowTextW(child, buffer, 256);
        // The match is exact and case-sensitive, and hidden windows are passed over.
        if (s->text == reinterpret_cast<const char16_t*>(buffer) && IsWindowVisible(child)) {
          s->found = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}
