// The hand-made host of the Services page and the page in printing preferences.
#include "DevToolsTestSupport.h"

#include <gtest/gtest.h>

#include "platform/Machine.h"
#include "platform/testing/WindowTesting.h"

namespace devtoolstest {

void WithServicesPage(HANDLE printer, std::function<void(HWND sheet, HWND page)> drive) {
  // With no output buffer and mode 0, DocumentPropertiesW answers only the size its DEVMODE needs.
  LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  ASSERT_GT(size, 0);
  std::vector<BYTE> in(static_cast<size_t>(size)), out(static_cast<size_t>(size));
  // in is filled with the printer's current settings, so the sheet opens on them.
  DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(in.data()), nullptr, DM_OUT_BUFFER);
  bool shown = false;
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Services");
    shown = page != nullptr;
    if (page) drive(sheet, page);
    qxtest::Press(sheet, IDCANCEL);
  });
  // DM_IN_PROMPT shows the sheet; this call returns only after the hook has pressed Cancel.
  DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                      reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  // The hook is removed so no later modal window on the machine is driven by this test's lambda.
  platform::testing::SetModalHook(nullptr);
  EXPECT_TRUE(shown) << "no Services page";
}

std::u16string ItemText(HWND page, int id) {
  WCHAR text[512] = {};
  GetDlgItemTextW(page, id, text, 512);
  return text;
}

// The WS_VISIBLE style bit of the control itself is tested, so a control counts as visible even
// while its page or sheet is hidden.
bool Visible(HWND page, int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

void SetUiLanguage(LANGID language) {
  auto machine = platform::CurrentMachine();
  platform::MachineProfile p = machine->Profile();
  p.uiLanguage = language;
  machine->SetProfile(p);
}

}  // namespace devtoolstest
