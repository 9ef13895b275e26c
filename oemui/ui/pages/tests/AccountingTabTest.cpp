// The Accounting tab on real printing preferences of the inkjet, driven as a person does: the
// account-ID controls by the driver's QXAccountingTabDisplay, the character check of the edit,
// the change marks, focus after a preview click, a quick set on a printer connection, the ID in the
// devmode after OK and the tip.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CAccountingPage.h"
#include "CFinishingPage.h"
#include "CPagePreview.h"
#include "CQuickSetManager.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "DrvpanelTestSupport.h"
#include "PreviewCovers.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/CommonControls.h"
#include "platform/PropertySheets.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::Press;
using qxtest::ShowPage;

std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}
bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }
bool ApplyEnabled(HWND sheet) { return IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0; }
TabPageContext* ContextOf(HWND page) { return reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER)); }

// Types into the account-ID edit as a person does (the edit has the focus).
void Type(HWND page, const std::u16string& text) {
  HWND edit = GetDlgItem(page, IDC_TXT_ACCOUNTID);
  SetFocus(edit);
  platform::testing::TypeText(text, edit);
  platform::testing::PumpMessages(GetParent(page));
}
void ClearAndType(HWND page, const std::u16string& text) {
  HWND edit = GetDlgItem(page, IDC_TXT_ACCOUNTID);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  platform::testing::PressKey(VK_DELETE, edit);
  platform::testing::PumpMessages(GetParent(page));
  Type(page, text);
}
// Types a new name into the quick-set bar and presses Save, as a person saves the settings shown.
void SaveQuickSetAs(HWND page, const std::u16string& name) {
  HWND typedName = GetDlgItem(GetDlgItem(page, IDC_CBO_PRESET), 1001);
  SetFocus(typedName);
  SetWindowTextW(typedName, u"");
  platform::testing::TypeText(name, typedName);
  platform::testing::PumpMessages(page);
  SendMessageW(GetDlgItem(page, IDC_BTN_SAVE_PRESET), BM_CLICK, 0, 0);
}

class AccountingTabTest : public ::testing::Test {
 protected:
  void Install(const std::u16string& name, LANGID language = 0x0409) {
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    machine_.SetProfile(p);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(name, qxtest::PrinterModel::InkJet, &why)) << why;
    if (printer_) ClosePrinter(printer_);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer_, &defaults));
  }
  // The driver's own print processor with the spooler's EMF features: the sheet's advanced mode.
  void UseAdvancedMode() {
    ASSERT_TRUE(qxtest::UseDriverPrintProcessor(printer_));
  }
  void SetUp() override { platform::testing::ResetUiScript(); }
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  std::vector<BYTE> DefaultDevmode(HANDLE printer = nullptr) {
    printer = printer ? printer : printer_;
    LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER);
    return dm;
  }
  static size_t Private(const std::vector<BYTE>& dm) {
    auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    return pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
  }
  std::vector<BYTE> WithAccountId(const std::u16string& id, DWORD pagesPerSheet = 1) {
    std::vector<BYTE> dm = DefaultDevmode();
    std::memset(dm.data() + Private(dm) + PrivateDevmode::kOffAccountId, 0, 64);
    std::memcpy(dm.data() + Private(dm) + PrivateDevmode::kOffAccountId, id.c_str(), id.size() * 2);
    std::memcpy(dm.data() + Private(dm) + PrivateDevmode::kOffPagesPerSheet, &pagesPerSheet, 4);
    return dm;
  }
  static std::u16string AccountId(const std::vector<BYTE>& dm) {
    return reinterpret_cast<const char16_t*>(dm.data() + Private(dm) + PrivateDevmode::kOffAccountId);
  }
  // Opens printing preferences over `in` on the Accounting tab; `drive` gets the sheet and the page.
  LONG Open(std::function<void(HWND, HWND)> drive, std::vector<BYTE>* out, std::vector<BYTE> in = {},
            HANDLE printer = nullptr) {
    printer = printer ? printer : printer_;
    platform::testing::SetModalHook([drive](HWND sheet) {
      HWND page = ShowPage(sheet, u"Accounting");
      if (!page) page = ShowPage(sheet, u"المحاسبة");
      ASSERT_TRUE(page);
      drive(sheet, page);
    });
    std::vector<BYTE> base = DefaultDevmode(printer);
    out->assign(base.size(), 0);
    if (in.empty()) {
      return DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out->data()), nullptr,
                                 DM_IN_PROMPT | DM_OUT_BUFFER);
    }
    return DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                               reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

TEST_F(AccountingTabTest, TheDriversOptionShowsOrHidesTheIdControls) {
  Install(u"Inkjet");
  std::vector<BYTE> out;
  std::vector<bool> shown;
  std::u16string label, tipText;
  HWND tip = nullptr;
  Open(
      [&](HWND sheet, HWND page) {
        for (int id : {IDC_GB_INFORMATION, IDC_STA_ACCOUNTID, IDC_TXT_ACCOUNTID}) {
          shown.push_back(Visible(GetDlgItem(page, id)) && IsWindowEnabled(GetDlgItem(page, id)));
        }
        label = Text(GetDlgItem(page, IDC_STA_ACCOUNTID));
        tip = FindWindowExW(nullptr, nullptr, u"tooltips_class32", nullptr);
        if (tip) {
          EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
        }
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/accounting.png"));
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(label, u"&Account ID:");
  EXPECT_NE(tip, nullptr);
  EXPECT_FALSE(IsWindow(tip)) << "the tip goes with the page";

  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*DefaultOption: QXAccountID\n    *Option: QXAccountID\n    {\n    }",
                                      "*DefaultOption: Show"));
  shown.clear();
  Open(
      [&](HWND sheet, HWND page) {
        for (int id : {IDC_GB_INFORMATION, IDC_STA_ACCOUNTID, IDC_TXT_ACCOUNTID}) {
          shown.push_back(Visible(GetDlgItem(page, id)) || IsWindowEnabled(GetDlgItem(page, id)));
        }
        EXPECT_TRUE(Visible(GetDlgItem(page, IDC_CBO_PRESET)));
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(shown, (std::vector<bool>{false, false, false}));
}

TEST_F(AccountingTabTest, OnlyLettersAndDigitsAreTyped) {
  Install(u"Inkjet");
  std::vector<BYTE> out;
  std::vector<std::u16string> texts;
  DWORD caretStart = 0, caretEnd = 0;
  Open(
      [&](HWND sheet, HWND page) {
        HWND edit = GetDlgItem(page, IDC_TXT_ACCOUNTID);
        ClearAndType(page, u"AB");
        Type(page, u"-");
        texts.push_back(Text(edit));
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&caretStart), reinterpret_cast<LPARAM>(&caretEnd));
        // 32 characters offered: the 32nd is not taken.
        ClearAndType(page, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
        texts.push_back(Text(edit));
        // Everything deleted is allowed.
        ClearAndType(page, u"");
        texts.push_back(Text(edit));
        ClearAndType(page, u"Dept42");
        texts.push_back(Text(edit));
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"AB", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", u"", u"Dept42"}));
  EXPECT_EQ(caretStart, 2u);
  EXPECT_EQ(caretEnd, 2u);
  EXPECT_EQ(AccountId(out), u"Dept42") << "the ID at byte 4600 after OK";
}

TEST_F(AccountingTabTest, ARefusedKeystrokeKeepsTheShownIdsLettersAndDigits) {
  Install(u"Inkjet");
  std::vector<BYTE> out;
  std::u16string shown, afterKey;
  Open(
      [&](HWND sheet, HWND page) {
        HWND edit = GetDlgItem(page, IDC_TXT_ACCOUNTID);
        shown = Text(edit);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 4, 4);
        Type(page, u"x");
        afterKey = Text(edit);
        Press(sheet, IDOK);
      },
      &out, WithAccountId(u"AB-1"));
  EXPECT_EQ(shown, u"AB-1") << "showing the ID changes nothing";
  EXPECT_EQ(afterKey, u"AB1");
  EXPECT_EQ(AccountId(out), u"AB1");
}

TEST_F(AccountingTabTest, ALetterCaseDifferenceIsNoChange) {
  Install(u"Inkjet");
  const struct {
    const char16_t* typed;
    bool changed;
  } rows[] = {{u"ABC", false}, {u"abc", false}, {u"abd", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.typed));
    std::vector<BYTE> out;
    bool apply = false;
    Open(
        [&](HWND sheet, HWND page) {
          ClearAndType(page, row.typed);
          apply = ApplyEnabled(sheet);
          Press(sheet, IDCANCEL);
        },
        &out, WithAccountId(u"abc"));
    EXPECT_EQ(apply, row.changed);
  }
}

TEST_F(AccountingTabTest, APreviewClickTurnsThePageAndFocusFollowsThePagesPerSheet) {
  Install(u"Inkjet");
  const struct {
    DWORD pagesPerSheet;
    int focus;
  } rows[] = {{2, 442}, {1, 441}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pagesPerSheet);
    std::vector<BYTE> out;
    int focus = 0;
    Open(
        [&](HWND sheet, HWND page) {
          SendMessageW(GetDlgItem(page, 442), BM_CLICK, 0, 0);
          focus = GetDlgCtrlID(GetFocus());
          Press(sheet, IDOK);
        },
        &out, WithAccountId(u"", row.pagesPerSheet));
    EXPECT_EQ(focus, row.focus);
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmOrientation, DMORIENT_LANDSCAPE);
  }
}

// A quick set picked turns print preview off, except on a local printer in advanced mode; it marks
// the settings changed and asks for the preview to be drawn again.
TEST_F(AccountingTabTest, AQuickSetTurnsPrintPreviewOffUnlessLocalInAdvancedMode) {
  // The inkjet's QXPrintPreview lists FALSE, then TRUE; the preview is switched on first.
  const struct {
    const char16_t* name;
    bool connection;
    bool advanced;
    LONG after;
  } rows[] = {{u"Connected", true, false, 0},
              {u"Connected advanced", true, true, 0},
              {u"Local advanced", false, true, 1},
              {u"Local", false, false, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.name));
    Install(row.name);
    if (row.advanced) UseAdvancedMode();
    HANDLE printer = nullptr;
    if (row.connection) {
      std::u16string connection;
      std::string why;
      ASSERT_TRUE(qxtest::ConnectToPrinter(row.name, &connection, &why)) << why;
      ASSERT_TRUE(OpenPrinterW(connection.data(), &printer, nullptr));
    }
    std::vector<BYTE> out;
    LONG before = -1, after = -1;
    DWORD uiKind = 0;
    bool applyBefore = true, applyAfter = false;
    RECT preview{}, asked{};
    Open(
        [&](HWND sheet, HWND page) {
          HWND advanced = ShowPage(sheet, u"Advanced");
          POPTITEM item = advanced ? platform::testing::CoreDriverTree::PageItem(advanced, "QXPrintPreview") : nullptr;
          ASSERT_NE(item, nullptr);
          item->Sel = 1;
          before = item->Sel;
          page = ShowPage(sheet, u"Accounting");
          std::memcpy(&uiKind, ContextOf(page)->featureModel->m_workingDevmode + PrivateDevmode::kOffAdvancedMode, 4);
          HWND combo = GetDlgItem(page, IDC_CBO_PRESET);
          // The connection's pool may be empty; the pick is the combo's notification either way.
          UpdateWindow(page);
          applyBefore = ApplyEnabled(sheet);
          SendMessageW(combo, CB_SETCURSEL, 0, 0);
          SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CBO_PRESET, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
          after = item->Sel;
          applyAfter = ApplyEnabled(sheet);
          CPagePreview::GetUpdateRect(page, 442, 441, &preview);
          GetUpdateRect(page, &asked, FALSE);
          Press(sheet, IDCANCEL);
        },
        &out, {}, printer);
    if (printer) ClosePrinter(printer);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(uiKind == 3, row.advanced) << "UI kind " << uiKind;
    EXPECT_EQ(after, row.after) << "QXPrintPreview";
    EXPECT_FALSE(applyBefore);
    EXPECT_TRUE(applyAfter) << "the pick marks the settings changed";
    RECT both{};
    UnionRect(&both, &asked, &preview);
    EXPECT_FALSE(IsRectEmpty(&preview));
    EXPECT_TRUE(EqualRect(&both, &asked)) << "the preview is drawn again";
  }
}

// A quick set picked runs the macros of its own media type, not of the one before, between its two
// selections: transparency film asks for the best quality and the quick set's own quality stands
// after it; plain paper's macro (which would show the two-sided item the sheet hides) does not run.
TEST_F(AccountingTabTest, AQuickSetRunsItsOwnMediaTypesMacrosBetweenItsTwoSelections) {
  Install(u"Inkjet");
  std::vector<BYTE> out;
  std::u16string quality;
  DWORD duplexFlags = 0, flagsBefore = 0;
  Open(
      [&](HWND sheet, HWND page) {
        CFeatureModel* model = ContextOf(page)->featureModel;
        auto select = [&](const char16_t* feature, const char16_t* option) {
          return model->SelectOptionByKeyword(model->m_param, feature, option, OEMCUIP_DOCPROP);
        };
        ASSERT_EQ(select(u"MediaType", u"TRANSPARENCY"), 0);
        ASSERT_EQ(select(u"PrintQuality", u"NORMAL"), 0);
        HWND combo = GetDlgItem(page, IDC_CBO_PRESET);
        SaveQuickSetAs(page, u"Film");
        ASSERT_EQ(select(u"MediaType", u"PLAIN"), 0);
        POPTITEM duplex = nullptr;
        ASSERT_EQ(model->FindOptItemByDMPubID(model->m_param, DMPUB_DUPLEX, -1, &duplex), 0);
        flagsBefore = duplex->Flags;
        const LRESULT film = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(u"Film"));
        ASSERT_NE(film, CB_ERR);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(film), 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CBO_PRESET, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        duplexFlags = duplex->Flags;
        WCHAR* option = nullptr;
        model->GetFeatureOption(model->m_param, u"PrintQuality", &option);
        quality = option ? option : u"";
        LocalFree(option);
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_TRUE(flagsBefore & OPTIF_HIDE);
  EXPECT_EQ(duplexFlags, flagsBefore) << "plain paper's macro ran";
  EXPECT_EQ(quality, u"NORMAL") << "the quick set's quality after the film's macro";
}

// Saving a quick set stores the account ID the edit shows, also when the page wrote it there
// (at opening, or from a quick set picked after an ID was typed).
TEST_F(AccountingTabTest, ASavedQuickSetHoldsTheIdOnScreen) {
  Install(u"Inkjet");
  const struct {
    const char* name;
    const char16_t* opened;
    const char16_t* typed;
    bool pick;
  } rows[] = {{"the ID shown at opening", u"Dept7", nullptr, false},
              {"an ID typed, then a quick set picked", u"", u"Typed1", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> out;
    std::u16string onScreen, working, stored = u"?";
    Open(
        [&](HWND sheet, HWND page) {
          if (row.typed) ClearAndType(page, row.typed);
          HWND combo = GetDlgItem(page, IDC_CBO_PRESET);
          if (row.pick) {
            ASSERT_GT(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CBO_PRESET, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
          }
          onScreen = Text(GetDlgItem(page, IDC_TXT_ACCOUNTID));
          if (row.typed) {
            ASSERT_NE(onScreen, row.typed) << "the quick set brought another ID";
          }
          // A new quick-set name typed, then Save.
          SaveQuickSetAs(page, u"Mine");
          CQuickSetManager& quickSets = ContextOf(page)->plugin->QuickSets();
          for (const QuickSetEntry* e = quickSets.Entries(); e; e = e->next) {
            if (std::u16string(e->header.name) == u"Mine") {
              stored = reinterpret_cast<const char16_t*>(e->header.settings.bytes + QuickSetFormat::kRecAccountId);
            }
          }
          working = reinterpret_cast<const char16_t*>(ContextOf(page)->featureModel->m_workingDevmode +
                                                      PrivateDevmode::kOffAccountId);
          Press(sheet, IDCANCEL);
        },
        &out, WithAccountId(row.opened));
    EXPECT_EQ(stored, onScreen);
    EXPECT_EQ(working, onScreen);
  }
}

// The preview: the Finishing tab's poster size as it is now, and on a sheet reopened on it before
// the Finishing tab is shown; each cover section from its own flag; and a picture drawn asks for
// the preview and the dimensions text to be painted again.
TEST_F(AccountingTabTest, ThePreviewFollowsTheFinishingTabAndTheCovers) {
  Install(u"Inkjet");
  UseAdvancedMode();
  std::vector<BYTE> out;
  int posterOption = -1, live = -1;
  DWORD opened = 99;
  PreviewState state{};
  RECT preview{}, dimensions{}, asked{};
  Open(
      [&](HWND sheet, HWND page) {
        HWND finishing = ShowPage(sheet, u"Finishing");
        ASSERT_TRUE(finishing);
        // The last rows of the pages-per-sheet list are the posters: the largest one.
        HWND list = GetDlgItem(finishing, IDC_CBO_PAGES_PER_SHEET);
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(SendMessageW(list, CB_GETCOUNT, 0, 0) - 1), 0);
        SendMessageW(finishing, WM_COMMAND, MAKEWPARAM(IDC_CBO_PAGES_PER_SHEET, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        CFinishingPage* tab = ContextOf(page)->plugin->FinishingTab();
        live = tab->m_nPosterOption;
        opened = tab->m_posterCode;
        page = ShowPage(sheet, u"Accounting");
        InvalidateRect(page, nullptr, TRUE);
        UpdateWindow(page);
        state = static_cast<CAccountingPage*>(ContextOf(page)->tab)->m_PreviewState;
        posterOption = state.nPosterOption;

        for (const qxtest::CoverRow& row : qxtest::kCoverRows) {
          SCOPED_TRACE(row.name);
          qxtest::WriteCoverRow(ContextOf(page)->featureModel->m_workingDevmode, row);
          InvalidateRect(page, nullptr, TRUE);
          UpdateWindow(page);
          qxtest::ExpectCovers(static_cast<CAccountingPage*>(ContextOf(page)->tab)->m_PreviewState, row);
        }

        // An owner-drawn button drawn: the preview's area and the dimensions text are invalid again.
        CPagePreview::GetUpdateRect(page, 442, 441, &preview);
        CPagePreview::GetUpdateRect(page, 889, 889, &dimensions);
        ValidateRect(page, nullptr);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = 442;
        item.hwndItem = GetDlgItem(page, 442);
        SendMessageW(page, WM_DRAWITEM, 442, reinterpret_cast<LPARAM>(&item));
        GetUpdateRect(page, &asked, FALSE);
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_NE(static_cast<DWORD>(live), opened) << "the poster size changed after the sheet opened";
  EXPECT_EQ(posterOption, live);
  EXPECT_TRUE(state.bPoster);
  RECT both{};
  UnionRect(&both, &preview, &dimensions);
  EXPECT_FALSE(IsRectEmpty(&asked));
  EXPECT_TRUE(EqualRect(&asked, &both)) << asked.left << "," << asked.top << "," << asked.right << "," << asked.bottom;

  // Reopened on the largest poster: the preview draws it before the Finishing tab has been shown.
  ASSERT_EQ(live, 3);
  // The sheet starts on the driver's page, so that only the Accounting tab is made.
  const DWORD chosen = 1, driversPage = 0;
  std::memcpy(out.data() + Private(out) + PrivateDevmode::kOffStartPageChosen, &chosen, 4);
  std::memcpy(out.data() + Private(out) + PrivateDevmode::kOffStartPage, &driversPage, 4);
  std::vector<BYTE> again;
  state = PreviewState{};
  Open(
      [&](HWND sheet, HWND page) {
        EXPECT_EQ(ContextOf(page)->plugin->FinishingTab()->m_pageWindow, nullptr) << "the Finishing tab not shown yet";
        InvalidateRect(page, nullptr, TRUE);
        UpdateWindow(page);
        state = static_cast<CAccountingPage*>(ContextOf(page)->tab)->m_PreviewState;

        // A quick set picked here brings the Finishing tab in line: one saved landscape with two pages
        // per sheet, picked on a portrait poster, turns the Finishing tab's orientation and ends its
        // poster row and Select Tiles.
        BYTE* work = ContextOf(page)->featureModel->m_workingDevmode;
        const DWORD two = 2, one = 1;
        SendMessageW(GetDlgItem(page, 442), BM_CLICK, 0, 0);
        std::memcpy(work + PrivateDevmode::kOffPagesPerSheet, &two, 4);
        HWND combo = GetDlgItem(page, IDC_CBO_PRESET);
        SaveQuickSetAs(page, u"Turned");
        SendMessageW(GetDlgItem(page, 441), BM_CLICK, 0, 0);
        std::memcpy(work + PrivateDevmode::kOffPagesPerSheet, &one, 4);
        HWND shown = ShowPage(sheet, u"Finishing");
        ASSERT_TRUE(shown);
        CFinishingPage* finishing = ContextOf(page)->plugin->FinishingTab();
        HWND list = GetDlgItem(shown, IDC_CBO_PAGES_PER_SHEET), tiles = GetDlgItem(shown, IDC_BTN_SELECT_TILES);
        ASSERT_EQ(SendMessageW(finishing->m_hwndPortrait, BM_GETCHECK, 0, 0), BST_CHECKED);
        ASSERT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), SendMessageW(list, CB_GETCOUNT, 0, 0) - 1) << "the poster";
        ASSERT_TRUE(IsWindowEnabled(tiles));
        ASSERT_EQ(ShowPage(sheet, u"Accounting"), page);
        const LRESULT turned = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(u"Turned"));
        ASSERT_NE(turned, CB_ERR);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(turned), 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CBO_PRESET, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        EXPECT_EQ(SendMessageW(finishing->m_hwndLandscape, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1) << "two pages per sheet";
        EXPECT_FALSE(IsWindowEnabled(tiles));
        Press(sheet, IDCANCEL);
      },
      &again, out);
  EXPECT_TRUE(state.bPoster);
  EXPECT_EQ(state.nPosterOption, 3) << "5 x 5 tiles";
}

TEST_F(AccountingTabTest, ShowsUnderArabicWithTheMirroredTemplate) {
  Install(u"Inkjet", 0x0401);
  std::vector<BYTE> out;
  LONG exStyle = 0;
  Open(
      [&](HWND sheet, HWND page) {
        exStyle = GetWindowLongW(page, GWL_EXSTYLE);
        EXPECT_TRUE(
            platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/accounting_arabic.png"));
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
}

}  // namespace
