// Property sheets and wizards driven as a person drives them, with every page's notifications in
// order: switching pages, Apply reaching each created page once, a page refusing to be left,
// Cancel, Back/Next/Finish, page callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowsTestIds.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

struct PageData {
  PROPSHEETPAGEW psp;  // the sheet hands this copy, extra bytes included, to WM_INITDIALOG
  int number;
  bool refuseLeave;
  bool refuseCancel;
  LONG_PTR nextResult;
};

std::vector<std::string>* g_sheetLog = nullptr;

void Log(const std::string& s) {
  if (g_sheetLog) g_sheetLog->push_back(s);
}

std::string Code(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_QUERYCANCEL: return "querycancel";
    case PSN_WIZNEXT: return "wiznext";
    case PSN_WIZBACK: return "wizback";
    case PSN_WIZFINISH: return "wizfinish";
  }
  return "";
}

INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  auto* data = reinterpret_cast<PageData*>(GetWindowLongPtrW(page, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      data = reinterpret_cast<PageData*>(lp);
      SetWindowLongPtrW(page, DWLP_USER, lp);
      Log("p" + std::to_string(data->number) + " init");
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wp) == EN_CHANGE || HIWORD(wp) == BN_CLICKED) PropSheet_Changed(GetParent(page), page);
      return TRUE;
    case PSM_QUERYSIBLINGS: SetWindowLongPtrW(page, DWLP_MSGRESULT, data->number == 2 ? 200 + LONG_PTR(wp) : 0); return TRUE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lp);
      std::string c = Code(n->code);
      if (c.empty()) return FALSE;
      if (n->code == PSN_APPLY) c += reinterpret_cast<PSHNOTIFY*>(lp)->lParam ? "(close)" : "";
      Log("p" + std::to_string(data->number) + " " + c);
      LONG_PTR result = 0;
      if (n->code == PSN_KILLACTIVE && data->refuseLeave) result = TRUE;
      if (n->code == PSN_QUERYCANCEL && data->refuseCancel) result = TRUE;
      if (n->code == PSN_SETACTIVE && GetWindowLongPtrW(GetParent(page), GWL_STYLE) && data->number >= 0) {
        // Wizards set their buttons for the page.
        PropSheet_SetWizButtons(GetParent(page), data->number == 1 ? PSWIZB_NEXT
                                                 : data->number == 3 ? (PSWIZB_BACK | PSWIZB_FINISH)
                                                                     : (PSWIZB_BACK | PSWIZB_NEXT));
      }
      if (n->code == PSN_WIZNEXT) result = data->nextResult;
      SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
  return FALSE;
}

UINT CALLBACK PageCallback(HWND, UINT msg, PROPSHEETPAGEW* psp) {
  auto* data = reinterpret_cast<PageData*>(psp);
  Log("p" + std::to_string(data->number) + (msg == PSPCB_CREATE ? " cb create" : msg == PSPCB_RELEASE ? " cb release" : " cb addref"));
  return 1;
}

class PropertySheets : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sheetLog = &log;
    for (int i = 0; i < 3; ++i) {
      PageData& d = pages[i];
      d = PageData{};
      d.psp.dwSize = sizeof(PageData);
      d.psp.dwFlags = PSP_USECALLBACK | PSP_USETITLE;
      d.psp.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE1 + i);
      d.psp.pszTitle = titles[i];
      d.psp.pfnDlgProc = &PageProc;
      d.psp.pfnCallback = &PageCallback;
      d.number = i + 1;
    }
  }
  void TearDown() override {
    g_sheetLog = nullptr;
    platform::testing::SetModalHook(nullptr);
  }
  PROPSHEETHEADERW Header(DWORD flags) {
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP | flags;
    h.pszCaption = u"Printer";
    h.nPages = 3;
    h.ppsp = &pages[0].psp;
    return h;
  }
  std::string Joined() {
    std::string s;
    for (auto& e : log) s += (s.empty() ? "" : "; ") + e;
    return s;
  }

  platform::testing::TempMachine machine;
  std::vector<std::string> log;
  PageData pages[3];
  const char16_t* titles[3] = {u"General", u"Paper", u"Services"};
};

static_assert(sizeof(PageData) % alignof(PROPSHEETPAGEW) == 0, "pages are laid out one after another");

TEST_F(PropertySheets, SwitchApplyRefuseAndOk) {
  pages[1].refuseLeave = true;
  platform::testing::SetModalHook([this](HWND sheet) {
    Log("shown");
    HWND p1 = PropSheet_GetCurrentPageHwnd(sheet);
    EXPECT_NE(p1, nullptr);
    SetDlgItemTextW(p1, IDC_PAGE_EDIT, u"Office");  // PSM_CHANGED through EN_CHANGE
    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
    EXPECT_TRUE(IsWindowEnabled(apply));
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    EXPECT_EQ(PropSheet_QuerySiblings(sheet, 5, 0), 205);
    // Page 2 refuses to be left: neither another page nor OK gets past it.
    EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 2));
    pages[1].refuseLeave = false;  // the copy the page reads is the sheet's: change it there
    auto* copy = reinterpret_cast<PageData*>(GetWindowLongPtrW(PropSheet_GetCurrentPageHwnd(sheet), DWLP_USER));
    copy->refuseLeave = true;
    SendMessageW(GetDlgItem(sheet, IDOK), BM_CLICK, 0, 0);
    copy->refuseLeave = false;
    SendMessageW(apply, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(apply));
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/property_sheet.png"));
    SendMessageW(GetDlgItem(sheet, IDOK), BM_CLICK, 0, 0);
  });
  PROPSHEETHEADERW h = Header(0);
  EXPECT_EQ(PropertySheetW(&h), 1);
  EXPECT_EQ(Joined(),
            "p1 cb addref; p2 cb addref; p3 cb addref; p1 cb create; p1 init; p1 setactive; shown; "
            "p1 killactive; p2 cb create; p2 init; p2 setactive; "  // switched to page 2
            "p2 killactive; "                                       // refused to leave for page 3
            "p2 killactive; "                                       // refused OK
            "p2 killactive; p1 apply; p2 apply; "                   // Apply: each created page once
            "p2 killactive; p1 apply(close); p2 apply(close); "     // OK
            "p1 cb release; p2 cb release; p3 cb release");
}

TEST_F(PropertySheets, CancelResetsEveryCreatedPage) {
  platform::testing::SetModalHook([](HWND sheet) {
    PropSheet_SetCurSel(sheet, nullptr, 2);
    platform::testing::PressKey(VK_ESCAPE);
  });
  PROPSHEETHEADERW h = Header(0);
  h.nStartPage = 1;
  EXPECT_EQ(PropertySheetW(&h), 0);
  std::string s = Joined();
  EXPECT_NE(s.find("p2 setactive; p2 killactive; p3 cb create; p3 init; p3 setactive; p3 querycancel; p2 reset; p3 reset"),
            std::string::npos)
      << s;
  EXPECT_EQ(s.find("p1 init"), std::string::npos);
}

// Without a modal hook (a headless run) the sheet is cancelled once its queue is empty; a page
// that refuses Cancel does not keep it open for ever.
TEST_F(PropertySheets, HeadlessSheetEndsAsCancelled) {
  PROPSHEETHEADERW h = Header(0);
  EXPECT_EQ(PropertySheetW(&h), 0);
  std::string s = Joined();
  EXPECT_NE(s.find("p1 init; p1 setactive; p1 querycancel; p1 reset; p1 cb release"), std::string::npos) << s;

  log.clear();
  pages[0].refuseCancel = true;
  EXPECT_EQ(PropertySheetW(&h), 0);
  s = Joined();
  EXPECT_NE(s.find("p1 setactive; p1 querycancel; p1 cb release"), std::string::npos) << s;
}

// A sheet ended from inside without OK (an unattended sheet applies, then posts WM_QUIT or sends
// WM_CLOSE) answers what its pages applied: 1 after Apply, 0 without it.
struct EndRow {
  const char* name;
  bool quit;
  bool apply;
  INT_PTR answer;
};

class SheetEndedFromInside : public PropertySheets, public ::testing::WithParamInterface<EndRow> {};

TEST_P(SheetEndedFromInside, AnswersWhatWasApplied) {
  const EndRow& row = GetParam();
  platform::testing::SetModalHook([&row](HWND sheet) {
    if (row.apply) SendMessageW(sheet, PSM_APPLY, 0, 0);
    if (row.quit) {
      PostQuitMessage(0);
    } else {
      SendMessageW(sheet, WM_CLOSE, 0, 0);
    }
  });
  PROPSHEETHEADERW h = Header(0);
  EXPECT_EQ(PropertySheetW(&h), row.answer);
  // The quit message that ended the sheet's loop is left for the caller's own loop.
  MSG m;
  if (row.quit) {
    EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SheetEndedFromInside,
                         ::testing::Values(EndRow{"quit_after_apply", true, true, 1},
                                           EndRow{"quit_without_apply", true, false, 0},
                                           EndRow{"close_after_apply", false, true, 1},
                                           EndRow{"close_without_apply", false, false, 0}),
                         [](const ::testing::TestParamInfo<EndRow>& info) { return std::string(info.param.name); });

TEST_F(PropertySheets, WizardBackNextFinish) {
  pages[1].nextResult = -1;  // page 2 keeps the wizard on it once
  // After the queued presses, page 2 lets go and the wizard finishes from page 3.
  struct Driver {
    static LRESULT CALLBACK Sub(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
      if (m == WM_APP) {
        auto* copy = reinterpret_cast<PageData*>(GetWindowLongPtrW(PropSheet_GetCurrentPageHwnd(h), DWLP_USER));
        copy->nextResult = 0;
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, ID_PSFINISH)) && IsWindowVisible(GetDlgItem(h, ID_PSFINISH)));
        PropSheet_PressButton(h, PSBTN_NEXT);
        PostMessageW(h, WM_APP + 1, 0, 0);
        return 0;
      }
      if (m == WM_APP + 1) {
        // The page's PropSheet_SetWizButtons is posted too: look after it has been handled.
        PostMessageW(h, WM_APP + 2, 0, 0);
        return 0;
      }
      if (m == WM_APP + 2) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, ID_PSFINISH)));
        EXPECT_TRUE(platform::testing::SnapshotWindow(h, platform::testing::PictureFolder() + "/wizard.png"));
        PropSheet_PressButton(h, PSBTN_FINISH);
        return 0;
      }
      return DefSubclassProc(h, m, wp, lp);
    }
  };
  platform::testing::SetModalHook([](HWND sheet) {
    SetWindowSubclass(sheet, &Driver::Sub, 1, 0);
    PropSheet_PressButton(sheet, PSBTN_NEXT);
    PropSheet_PressButton(sheet, PSBTN_NEXT);
    PropSheet_PressButton(sheet, PSBTN_BACK);
    PropSheet_PressButton(sheet, PSBTN_NEXT);
    PostMessageW(sheet, WM_APP, 0, 0);
  });
  PROPSHEETHEADERW h = Header(PSH_WIZARD);
  EXPECT_EQ(PropertySheetW(&h), 1);
  std::string s = Joined();
  EXPECT_NE(s.find("p1 setactive; p1 wiznext; p2 cb create; p2 init; p2 setactive; p2 wiznext; p2 wizback; p1 setactive; "
                   "p1 wiznext; p2 setactive; p2 wiznext; p3 cb create; p3 init; p3 setactive; p3 wizfinish"),
            std::string::npos)
      << s;
}

TEST_F(PropertySheets, ModelessSheetAndBadPages) {
  PROPSHEETHEADERW h = Header(PSH_MODELESS);
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
  ASSERT_TRUE(IsWindow(sheet));
  SendMessageW(GetDlgItem(sheet, IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), nullptr);
  DestroyWindow(sheet);
  EXPECT_NE(Joined().find("p3 cb release"), std::string::npos);
  // A page without a template, and a page structure of an impossible size.
  pages[0].psp.pszTemplate = MAKEINTRESOURCEW(999);
  PROPSHEETHEADERW bad = Header(0);
  EXPECT_EQ(PropertySheetW(&bad), -1);
  PROPSHEETPAGEW tiny{};
  tiny.dwSize = 8;
  EXPECT_EQ(CreatePropertySheetPageW(&tiny), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
