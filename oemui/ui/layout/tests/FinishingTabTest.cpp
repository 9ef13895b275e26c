// The Finishing tab and its tile selection dialog on real printing preferences of the inkjet, the
// PostScript laser and the large-format printer, driven as a person does.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CFinishingPage.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "DrvpanelTestSupport.h"
#include "PageLayoutFaults.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::Press;
using qxtest::ShowPage;

// Drives the Finishing tab of real printing preferences through window messages and checks three
// things: the tab's controls, its working devmode read at PrivateDevmode offsets through the
// TabPageContext each page keeps in DWLP_USER, and the devmode committed when the sheet closes.
// Each test installs a printer, may set the UI kind and edit the installed feature file, then
// calls Open with a function that runs on the sheet; modal hooks set inside that function answer
// the tile selection and quick-set dialogs. The output of one Open is often passed as the input of
// the next, so settings carry across sheets. The last four tests call CTilingSelectionDlg and
// CFinishingPage members directly, with no sheet.
std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}
bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }
bool Enabled(HWND w) { return w && IsWindowEnabled(w); }
void Push(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
// Selects by row index rather than by text, then sends CBN_SELCHANGE by hand, since setting the
// selection by message does not notify the page.
void ChooseRow(HWND page, int id, int row) {
  HWND list = GetDlgItem(page, id);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}
int Count(HWND page, int id) { return static_cast<int>(SendMessageW(GetDlgItem(page, id), CB_GETCOUNT, 0, 0)); }
// Row is -1 when the combo box has no selection.
int Row(HWND page, int id) { return static_cast<int>(SendMessageW(GetDlgItem(page, id), CB_GETCURSEL, 0, 0)); }
// The Finishing page object behind the page window.
CFinishingPage* PageObject(HWND page) {
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
  // The tab object lives in context->tab; the cast holds only on the Finishing page.
  return context ? static_cast<CFinishingPage*>(context->tab) : nullptr;
}
CFeatureModel* ModelOf(HWND page) {
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
  return context ? context->featureModel : nullptr;
}
// The current option keyword of a feature through the page's model.
std::u16string Option(HWND page, const char16_t* feature) {
  CFeatureModel* model = ModelOf(page);
  WCHAR* option = nullptr;
  // An empty string stands for a missing model, a failed lookup or a null option.
  if (!model || model->GetFeatureOption(model->m_param, feature, &option) != 0 || !option) return u"";
  std::u16string out = option;
  // The option string belongs to the caller and is freed with LocalFree after the copy.
  LocalFree(option);
  return out;
}
template <typename T>
T Work(HWND page, size_t offset) {
  T v{};
  // The offset counts from the start of the model's working devmode buffer; the page must have a
  // model.
  std::memcpy(&v, ModelOf(page)->m_workingDevmode + offset, sizeof(T));
  return v;
}
// A control's top in the page's client coordinates.
LONG Top(HWND page, int id) {
  RECT r{};
  // GetWindowRect gives screen coordinates; mapping the rect as two points turns them into the
  // page's client coordinates, so tops of controls can be compared.
  GetWindowRect(GetDlgItem(page, id), &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  return r.top;
}
LONG Height(HWND page, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(page, id), &r);
  // The height needs no mapping, being a difference of two screen coordinates.
  return r.bottom - r.top;
}

// Builds on PreferencesSheetFixture's Install, Open, DefaultDevmode and printer_, adding devmode
// access by private offset, a choice of UI kind and edits of the feature file.
class FinishingTab : public PreferencesSheetFixture {
 protected:
  template <typename T>
  std::vector<BYTE> WithPrivate(size_t offset, T value) {
    std::vector<BYTE> dm = DefaultDevmode();
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    // The private block is the last PrivateDevmode::kSize bytes of the driver-extra area, which
    // follows the dmSize public bytes.
    std::memcpy(dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + offset, &value, sizeof(T));
    return dm;
  }
  template <typename T>
  T Field(const std::vector<BYTE>& dm, size_t offset) {
    auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    T v{};
    // Reads from the same place; dm must hold a whole devmode with its private block.
    std::memcpy(&v, dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + offset, sizeof(T));
    return v;
  }
  // The UI kind the sheet takes from the printer: 3 with the driver's own print processor and the
  // spooler's EMF features, 2 with the spooler's, 1 for a printer that takes raw data only.
  void SetUiKind(DWORD kind) {
    DWORD size = 0;
    // This first GetPrinterW call only reports the size that level 2 needs.
    GetPrinterW(printer_, 2, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), size, &size));
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    // The print processor name points at a literal that SetPrinterW reads during the call. Any
    // other kind writes the info back unchanged, and a RAW_ONLY attribute once set stays for later
    // kinds on this printer.
    if (kind == 3) p->pPrintProcessor = const_cast<LPWSTR>(u"jobproc");
    if (kind == 2) p->pPrintProcessor = const_cast<LPWSTR>(u"WinPrint");
    if (kind == 1) p->Attributes |= PRINTER_ATTRIBUTE_RAW_ONLY;
    ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
    // The same 16-byte PrintProcCaps_EMF value is written whatever the kind.
    BYTE caps[16] = {};
    caps[8] = 1;
    SetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY, caps, sizeof(caps));
  }
  // Edits the installed feature file of the open printer.
  void Edit(const std::string& from, const std::string& to) { ASSERT_TRUE(qxtest::EditFeatureFile(printer_, from, to)); }
};

// Groups the tile selection dialog tests under their own name, on the same fixture.
class FinishingTiles : public FinishingTab {};

// The pages-per-sheet list holds six N-up rows, 0 to 5, then four poster rows, 6 to 9; row
// kFirstPosterRow + code picks poster code 0 to 3.
constexpr int kPosterRows = 4;
constexpr int kFirstPosterRow = 6;

TEST_F(FinishingTab, ShowsOnTheThreePrintersInEnglishAndArabic) {
  const struct {
    qxtest::PrinterModel model;
    const char16_t* name;
    LANGID language;
    const char* picture;
  } cases[] = {{qxtest::PrinterModel::InkJet, u"Inkjet", 0x0409, "finishing_inkjet.png"},
               {qxtest::PrinterModel::Laser, u"Laser", 0x0409, "finishing_laser.png"},
               {qxtest::PrinterModel::LargeFormat, u"Large", 0x0409, "finishing_large.png"},
               {qxtest::PrinterModel::InkJet, u"InkjetAr", 0x0401, "finishing_inkjet_rtl.png"},
               {qxtest::PrinterModel::Laser, u"LaserAr", 0x0401, "finishing_laser_rtl.png"},
               {qxtest::PrinterModel::LargeFormat, u"LargeAr", 0x0401, "finishing_large_rtl.png"}};
  // Each case installs its own printer under its own name and UI language.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    Install(c.model, c.name, c.language);
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          std::vector<std::u16string> titles = qxtest::TabTitles(sheet);
          HWND page = nullptr;
          // The tab is found by its English or its Arabic title, whichever the language shows.
          for (const auto& t : titles) {
            if (t == u"Finishing" || t == u"إنهاء") page = ShowPage(sheet, t);
          }
          ASSERT_TRUE(page);
          // A right-to-left page carries WS_EX_LAYOUTRTL; the Arabic cases expect it along with
          // their own page template.
          bool rtl = (GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
          EXPECT_EQ(platform::PageTemplateId(page), c.language == 0x0401 ? 169 : 110);
          EXPECT_EQ(rtl, c.language == 0x0401);
          // Compares the whole sheet with the case's stored picture.
          EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/" + c.picture));
          Press(sheet, IDCANCEL);
        },
        &out);
  }
}

TEST_F(FinishingTab, PosterRowsDuplexBookletAndTiles) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetUiKind(3);
  std::vector<BYTE> out;
  // Poster rows follow the six N-up rows; each gives its code and the driver's option.
  for (int code = 0; code < kPosterRows; ++code) {
    SCOPED_TRACE(code);
    // Open returns the sheet's answer, IDOK after the press inside.
    EXPECT_EQ(Open(
                  [&](HWND sheet) {
                    HWND page = ShowPage(sheet, u"Finishing");
                    ASSERT_EQ(Count(page, IDC_CBO_PAGES_PER_SHEET), kFirstPosterRow + kPosterRows);
                    ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, kFirstPosterRow + code);
                    EXPECT_EQ(PageObject(page)->m_nPosterOption, code);
                    EXPECT_TRUE(PageObject(page)->m_bPosterRowSelected);
                    EXPECT_TRUE(Enabled(GetDlgItem(page, IDC_BTN_SELECT_TILES)));
                    EXPECT_EQ(Option(page, u"QXPosterPrinting"), u"TRUE");
                    // The option keyword counts from 2: code 0 gives POSTER_2 and code 3 gives
                    // POSTER_5.
                    EXPECT_EQ(Option(page, u"QXPosterPrintingOption"), u"POSTER_" + std::u16string(1, u'2' + code));
                    Press(sheet, IDOK);
                  },
                  &out),
              IDOK);
    // A poster row commits one page per sheet, not a number taken from the row.
    EXPECT_EQ(Field<INT>(out, PrivateDevmode::kOffPagesPerSheet), 1);
  }
  // A poster while duplexing with a booklet: duplex, booklet and watermark go; an N-up row ends it.
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        Push(page, IDC_CHK_DUPLEX);
        ASSERT_TRUE(Checked(GetDlgItem(page, IDC_CHK_DUPLEX)));
        // Booklet row 1 needs two-sided printing, which was turned on just before.
        ChooseRow(page, IDC_CBO_BOOKLET_PRINTING, 1);
        EXPECT_EQ(Row(page, IDC_CBO_PAGES_PER_SHEET), 1) << "a booklet forces two pages per sheet";
        EXPECT_EQ(Work<INT>(page, PrivateDevmode::kOffPagesPerSheet), 2);
        // Sets the watermark flag in the working devmode directly to the little-endian DWORD 1, as
        // another tab would.
        std::memcpy(ModelOf(page)->m_workingDevmode + PrivateDevmode::kOffWatermarkOn, "\1\0\0\0", 4);
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, kFirstPosterRow + 1);
        EXPECT_FALSE(Checked(GetDlgItem(page, IDC_CHK_DUPLEX)));
        // The duplex field is a short; 1 is one-sided printing (DMDUP_SIMPLEX).
        EXPECT_EQ(Work<short>(page, PrivateDevmode::kOffDuplex), 1);
        EXPECT_EQ(Row(page, IDC_CBO_BOOKLET_PRINTING), 0);
        EXPECT_EQ(Work<INT>(page, PrivateDevmode::kOffBooklet), 0);
        EXPECT_EQ(Work<DWORD>(page, PrivateDevmode::kOffWatermarkOn), 0u) << "the poster drops the watermark";
        EXPECT_TRUE(Enabled(GetDlgItem(page, IDC_BTN_SELECT_TILES)));
        // Two-sided printing chosen again ends the poster.
        Push(page, IDC_CHK_DUPLEX);
        EXPECT_EQ(Row(page, IDC_CBO_PAGES_PER_SHEET), 0);
        EXPECT_FALSE(PageObject(page)->m_bPosterRowSelected);
        EXPECT_EQ(Option(page, u"QXPosterPrinting"), u"FALSE");
        EXPECT_FALSE(Enabled(GetDlgItem(page, IDC_BTN_SELECT_TILES)));
        Push(page, IDC_CHK_DUPLEX);
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, 2);
        EXPECT_EQ(Option(page, u"QXPosterPrinting"), u"FALSE");
        EXPECT_FALSE(Enabled(GetDlgItem(page, IDC_BTN_SELECT_TILES)));
        // Row 2 of the N-up rows stores three pages per sheet.
        EXPECT_EQ(Work<INT>(page, PrivateDevmode::kOffPagesPerSheet), 3);
        // Turning the poster off elsewhere (the Effects tab's watermark) disables Select Tiles.
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, kFirstPosterRow);
        ASSERT_TRUE(Enabled(GetDlgItem(page, IDC_BTN_SELECT_TILES)));
        // The poster is turned off through the model as another tab does it, and the Select Tiles
        // button follows without any click on this page.
        ModelOf(page)->SetPosterPrinting(FALSE, nullptr,
                                         reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER))->plugin);
        EXPECT_FALSE(Enabled(GetDlgItem(page, IDC_BTN_SELECT_TILES)));
        Press(sheet, IDCANCEL);
      },
      &out);
  // Leaving a booklet returns to one page per sheet only when a booklet was in effect.
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        Push(page, IDC_CHK_DUPLEX);
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, 2);
        ChooseRow(page, IDC_CBO_BOOKLET_PRINTING, 0);
        EXPECT_EQ(Row(page, IDC_CBO_PAGES_PER_SHEET), 2) << "no booklet was on: the row stays";
        // Booklet row 2 also forces row 1, two pages per sheet.
        ChooseRow(page, IDC_CBO_BOOKLET_PRINTING, 2);
        EXPECT_EQ(Row(page, IDC_CBO_PAGES_PER_SHEET), 1);
        ChooseRow(page, IDC_CBO_BOOKLET_PRINTING, 0);
        EXPECT_EQ(Row(page, IDC_CBO_PAGES_PER_SHEET), 0) << "leaving a booklet returns to one page";
        EXPECT_EQ(Work<INT>(page, PrivateDevmode::kOffPagesPerSheet), 1);
        Press(sheet, IDCANCEL);
      },
      &out);
}

TEST_F(FinishingTab, UiKindTwoHasNoPosterRowsAndNoRightBinding) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetUiKind(2);
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        EXPECT_EQ(Count(page, IDC_CBO_BOOKLET_PRINTING), 2) << "no right binding with UI kind 2";
        // Under UI kind 3 the last row would be a poster row; here it must not count as one,
        // neither in the field nor in IsPosterRowSelected.
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, Count(page, IDC_CBO_PAGES_PER_SHEET) - 1);
        EXPECT_FALSE(PageObject(page)->m_bPosterRowSelected);
        EXPECT_FALSE(PageObject(page)->IsPosterRowSelected());
        Press(sheet, IDCANCEL);
      },
      &out);
}

TEST_F(FinishingTab, TilesWithoutTilingSelectionZeltorPaperFocusAndCommit) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetUiKind(3);
  // Renaming the feature removes QXTilingSelection from the model and leaves the rest of the file
  // as it is.
  Edit("*Feature: QXTilingSelection", "*Feature: QXTilingSelectionGone");
  std::vector<BYTE> in = DefaultDevmode();
  {
    auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
    BYTE* oem = in.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
    // Zeroes the 25 four-byte tile flags of the input; the tab is expected to show all 25 as 1
    // once the sheet opens.
    for (int i = 0; i < 25; ++i) std::memset(oem + PrivateDevmode::kOffFinishingFlags + 4 * i, 0, 4);
  }
  std::vector<BYTE> out;
  HWND focus = nullptr, port = nullptr, land = nullptr;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        for (int i = 0; i < 25; ++i) EXPECT_EQ(Work<INT>(page, PrivateDevmode::kOffFinishingFlags + 4 * i), 1) << i;
        EXPECT_FALSE(Visible(GetDlgItem(page, IDC_BTN_SELECT_TILES))) << "no tile selection to offer";
        // As the comments on the pushes say, 442 is the portrait button and 441 the landscape one.
        port = GetDlgItem(page, 442);
        land = GetDlgItem(page, 441);
        Push(page, 442);  // portrait turns landscape
        // Focus is read right after the click: the tab moves it to the button that now shows the
        // orientation.
        focus = GetFocus();
        EXPECT_EQ(Work<short>(page, PrivateDevmode::kOffOrientation), 2);
        EXPECT_TRUE(Checked(GetDlgItem(page, IDC_RB_LANDSCAPE)));
        Press(sheet, IDOK);
      },
      &out, in);
  // Checked after the sheet closed, from values the driving function saved.
  EXPECT_EQ(focus, land);
  EXPECT_EQ(Field<short>(out, PrivateDevmode::kOffOrientation), 2) << "Finishing alone commits";
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffStartPage), 813u);
  // Two pages per sheet turn the sheet: the other button shows it.
  Open(
      [&](HWND sheet) {
        // This sheet starts from the previous sheet's output: Open's input is copied from out when
        // the call is made, before out is overwritten, so landscape carries over.
        HWND page = ShowPage(sheet, u"Finishing");
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, 1);
        // With landscape carried over and two pages per sheet, this push turns the document
        // portrait and focus goes to the landscape button.
        Push(page, 441);  // landscape turns portrait
        focus = GetFocus();
        land = GetDlgItem(page, 441);
        EXPECT_EQ(Work<short>(page, PrivateDevmode::kOffOrientation), 1);
        Press(sheet, IDCANCEL);
      },
      &out, out);
  EXPECT_EQ(focus, land) << "at two pages per sheet a portrait document lies on a landscape sheet";
  (void)port;
  // The media type "QX_CD_ZELTOR_PAPER" disables pages per sheet.
  Edit("*DefaultOption: PLAIN\n    *Option: PLAIN", "*DefaultOption: QX_CD_ZELTOR_PAPER\n    *Option: QX_CD_ZELTOR_PAPER");
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        // The edit made QX_CD_ZELTOR_PAPER the media type's default, so the sheet opens with it.
        ASSERT_EQ(Option(page, u"MediaType"), u"QX_CD_ZELTOR_PAPER");
        EXPECT_FALSE(Enabled(GetDlgItem(page, IDC_CBO_PAGES_PER_SHEET)));
        Press(sheet, IDCANCEL);
      },
      &out);
}

TEST_F(FinishingTab, HelpLocksAndQuickSetOnAConnection) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // Each lock value is "Lock" in UTF-16 with its terminator: five characters, 10 bytes.
  SetPrinterDataExW(printer_, u"DMCLockData\\Printing", u"Duplex", REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(u"Lock")), 10);
  SetPrinterDataExW(printer_, u"DMCLockData\\Printing", u"NUpBordersChoice", REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(u"Lock")), 10);
  DWORD one = 1;
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"DMCExist"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4);
  // Clears the recorded UI calls so that only this sheet's help call is found below.
  platform::testing::ResetUiScript();
  std::vector<BYTE> out;
  HWND borders = nullptr;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        borders = GetDlgItem(page, IDC_CHK_PAGE_BORDER);
        EXPECT_FALSE(Enabled(GetDlgItem(page, IDC_CHK_DUPLEX))) << "a locked Duplex is disabled";
        HELPINFO info{};
        info.cbSize = sizeof(info);
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = IDC_CHK_PAGE_BORDER;
        info.hItemHandle = borders;
        // Sends WM_HELP for the borders box, as F1 pressed on it would.
        SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        Press(sheet, IDCANCEL);
      },
      &out);
  std::u16string pairs;
  // When several HtmlHelp calls were recorded, the last one's detail is kept.
  for (const auto& c : platform::testing::UiCalls()) {
    if (c.kind == "HtmlHelp") pairs = c.detail;
  }
  // The detail holds id=id pairs each ended by ';'; the trailing ';' keeps a longer help id from
  // matching.
  EXPECT_NE(pairs.find(u"257=15147;"), std::u16string::npos) << std::string(pairs.begin(), pairs.end());
  EXPECT_NE(pairs.find(u"264=15147;"), std::u16string::npos);
  EXPECT_NE(pairs.find(u"261=14065;"), std::u16string::npos) << "page order is not locked";
  EXPECT_NE(pairs.find(u"519=15289;"), std::u16string::npos);

  // On a connection to a shared printer, a quick set switches the print preview off.
  std::string why;
  // The printer is shared and a connection to it made; connection receives the connection's name.
  ASSERT_TRUE(qxtest::SharePrinter(u"Inkjet", &why)) << why;
  std::u16string connection;
  ASSERT_TRUE(qxtest::ConnectToPrinter(u"Inkjet", &connection, &why)) << why;
  HANDLE remote = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  // The connection is opened with use access only.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(connection.c_str()), &remote, &defaults));
  // Open works on printer_, so the connection handle takes its place for one sheet and is swapped
  // back afterwards; remote then holds the connection and is closed.
  std::swap(remote, printer_);
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        // Selects option 1 of QXPrintPreview through the model before the quick set, so the check
        // below shows the quick set leaving it at FALSE.
        ModelOf(page)->SelectOptionByIndex(ModelOf(page)->m_param, u"QXPrintPreview", 1, 1);
        ChooseRow(page, IDC_CBO_PRESET, 0);
        EXPECT_EQ(Option(page, u"QXPrintPreview"), u"FALSE");
        EXPECT_FALSE(Visible(GetDlgItem(page, IDC_CHK_SHOW_PREVIEW_FIN))) << "no preview on a connection";
        Press(sheet, IDCANCEL);
      },
      &out);
  std::swap(remote, printer_);
  ClosePrinter(remote);
}

// The two-sided group by device (a duplexer unless TalvDisableDuplex says otherwise; manual
// two-sided printing with UI kind 3): label, boxes and dmManualDuplex.
TEST_F(FinishingTab, TwoSidedPrintingByDevice) {
  const struct {
    const char* name;
    DWORD uiKind, disableDuplexer, blockedByDestPaper;
    bool shown;
    const char16_t* label;
    DWORD manualDuplex;
  } cases[] = {
      {"duplexer", 2, 0, 0, true, u"&Print On Both Sides", 0},
      {"manual", 3, 1, 0, true, u"&Print On Both Sides (Manually)", 1},
      {"both", 3, 0, 0, true, u"&Print On Both Sides", 0},
      {"both, the destination paper blocks the duplexer", 3, 0, 1, true, u"&Print On Both Sides (Manually)", 1},
      {"neither", 2, 1, 0, false, u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new printer named from its index: Inkjet A, Inkjet B and so on.
    Install(qxtest::PrinterModel::InkJet, u"Inkjet " + std::u16string(1, char16_t(u'A' + (&c - cases))));
    SetUiKind(c.uiKind);
    DWORD disable = c.disableDuplexer;
    // TalvDisableDuplex is written for every case, 0 as well as 1.
    SetPrinterDataW(printer_, const_cast<LPWSTR>(u"TalvDisableDuplex"), REG_DWORD, reinterpret_cast<LPBYTE>(&disable), 4);
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Finishing");
          HWND duplex = GetDlgItem(page, IDC_CHK_DUPLEX);
          EXPECT_EQ(Visible(duplex), c.shown);
          EXPECT_EQ(Visible(GetDlgItem(page, IDC_CHK_FLIP_PAGES_UP)), c.shown);
          // Without the group there is nothing more to drive; the sheet is cancelled and the
          // committed duplex is not checked after it.
          if (!c.shown) {
            Press(sheet, IDCANCEL);
            return;
          }
          EXPECT_FALSE(Enabled(GetDlgItem(page, IDC_CHK_STRAIGHT_PAPER_PATH)))
              << "PCL3 while manual two-sided printing is not chosen";
          // The case's destination-paper flag goes into the working devmode before two-sided
          // printing is chosen, so that choice sees it.
          std::memcpy(ModelOf(page)->m_workingDevmode + PrivateDevmode::kOffFitCompanion, &c.blockedByDestPaper, 4);
          // Center On Page, a staple and Preserve Layout off, then two-sided printing: Center On
          // Page ends, a manual job ends the staple, and a duplexer printing without Preserve
          // Layout reports symmetric margins and offers the box.
          CFeatureModel* model = ModelOf(page);
          model->SelectOptionByKeyword(model->m_param, u"QXCenterOnPage", u"TRUE", OEMCUIP_DOCPROP);
          model->SelectOptionByKeyword(model->m_param, u"Stapling", u"2left", OEMCUIP_DOCPROP);
          model->SelectOptionByKeyword(model->m_param, u"QXAutoDuplexScaling", u"FALSE", OEMCUIP_DOCPROP);
          Push(page, IDC_CHK_DUPLEX);
          EXPECT_EQ(Option(page, u"QXCenterOnPage"), u"FALSE");
          if (c.disableDuplexer) {
            EXPECT_EQ(Option(page, u"Stapling"), u"None") << "a manual job ends the staple";
          }
          // The expected answer follows TalvDisableDuplex alone: TRUE when it is 0, even in the
          // case where the destination paper makes the job manual.
          EXPECT_EQ(Option(page, u"QXReportSymmetricMargins"), c.disableDuplexer ? u"FALSE" : u"TRUE");
          EXPECT_EQ(Enabled(GetDlgItem(page, IDC_CHK_PRESERVE_LAYOUT)), !c.disableDuplexer);
          EXPECT_TRUE(Checked(duplex));
          EXPECT_TRUE(Enabled(GetDlgItem(page, IDC_CHK_FLIP_PAGES_UP)));
          EXPECT_EQ(Text(duplex), c.label);
          EXPECT_FALSE(Visible(GetDlgItem(page, IDC_CHK_USE_AUTO_DUPLEX_UNIT))) << "the unit item is concealed";
          EXPECT_EQ(Work<DWORD>(page, PrivateDevmode::kOffManualDuplex), c.manualDuplex);
          // Preserve Layout shows only under UI kind 3 with the duplexer allowed.
          EXPECT_EQ(Visible(GetDlgItem(page, IDC_CHK_PRESERVE_LAYOUT)), c.uiKind == 3 && !c.disableDuplexer);
          // Turning two-sided printing off ends a booklet printed on another paper.
          ChooseRow(page, IDC_CBO_BOOKLET_PRINTING, 1);
          ASSERT_EQ(Work<INT>(page, PrivateDevmode::kOffBooklet), 1);
          // Both fit fields are set to 1 in the working devmode before two-sided printing is
          // turned off.
          for (size_t field : {PrivateDevmode::kOffFitToOther, PrivateDevmode::kOffScaleChoice}) {
            std::memcpy(ModelOf(page)->m_workingDevmode + field, "\1\0\0\0", 4);
          }
          Push(page, IDC_CHK_DUPLEX);
          EXPECT_FALSE(Enabled(GetDlgItem(page, IDC_CHK_FLIP_PAGES_UP)));
          EXPECT_EQ(Work<short>(page, PrivateDevmode::kOffDuplex), 1);
          EXPECT_EQ(Work<INT>(page, PrivateDevmode::kOffBooklet), 0);
          EXPECT_EQ(Row(page, IDC_CBO_BOOKLET_PRINTING), 0);
          EXPECT_EQ(Work<INT>(page, PrivateDevmode::kOffPagesPerSheet), 1);
          EXPECT_EQ(Row(page, IDC_CBO_PAGES_PER_SHEET), 0);
          EXPECT_EQ(Work<DWORD>(page, PrivateDevmode::kOffFitToOther), 0u);
          EXPECT_EQ(Work<DWORD>(page, PrivateDevmode::kOffScaleChoice), 0u);
          // Two-sided printing is turned on again so the committed devmode carries it: 2 is
          // DMDUP_VERTICAL.
          Push(page, IDC_CHK_DUPLEX);
          Press(sheet, IDOK);
        },
        &out);
    if (c.shown) {
      EXPECT_EQ(Field<short>(out, PrivateDevmode::kOffDuplex), 2);
    }
  }
}

TEST_F(FinishingTab, FlipUnderABookletAndTheFitTargetForm) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        Push(page, IDC_CHK_DUPLEX);
        ChooseRow(page, IDC_CBO_BOOKLET_PRINTING, 1);
        HWND flip = GetDlgItem(page, IDC_CHK_FLIP_PAGES_UP);
        EXPECT_FALSE(Checked(flip)) << "portrait booklet";
        EXPECT_FALSE(Enabled(flip));
        EXPECT_FALSE(Enabled(GetDlgItem(page, IDC_CBO_PAGE_ORDER)));
        // Landscape under a booklet checks flip, and the duplex short becomes 3, DMDUP_HORIZONTAL.
        Push(page, IDC_RB_LANDSCAPE);
        EXPECT_TRUE(Checked(flip)) << "landscape booklet";
        EXPECT_FALSE(Enabled(flip));
        EXPECT_EQ(Work<short>(page, PrivateDevmode::kOffDuplex), 3);
        Press(sheet, IDCANCEL);
      },
      &out);
  // PCL3 fitting to an envelope, which cannot be printed on both sides: the check is made against
  // the target form, and the form item comes back.
  std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffFitToOther, 1);
  {
    auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
    // Writes the fit target paper into the private block of the same input devmode that has the
    // fit flag set.
    DWORD target = 20;
    std::memcpy(in.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + PrivateDevmode::kOffFitPaper,
                &target, 4);
  }
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        // The form item's option is read before two-sided printing is chosen and compared after
        // it.
        std::u16string form = Option(page, u"PaperSize");
        Push(page, IDC_CHK_DUPLEX);
        EXPECT_EQ(Option(page, u"PaperSize"), form) << "the form item is restored";
        Press(sheet, IDCANCEL);
      },
      &out, in);
}

// A PCL3 device with a duplexer and manual two-sided printing (UI kind 3) that fits the document to
// another paper labels the two-sided box by that paper: an envelope cannot be printed on both sides
// by the duplexer, so the box reads manual; Letter can, and the label stays automatic, as it does
// without a target. The form item is back on its own paper afterwards.
TEST_F(FinishingTab, TheFitTargetPaperDecidesTheTwoSidedLabelOnPcl3) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetUiKind(3);
  const struct {
    const char* name;
    DWORD fit, target;
    const char16_t* label;
    DWORD manualDuplex;
  } cases[] = {
      {"no target", 0, 20, u"&Print On Both Sides", 0},
      {"an envelope", 1, 20, u"&Print On Both Sides (Manually)", 1},
      {"Letter", 1, 1, u"&Print On Both Sides", 0},
  };
  // The document's own paper, as the form item and the feature show it without a target.
  LONG paperSel = -1;
  // paperSel and paper are filled by the first case only and used by all three, so the no-target
  // case must stay first.
  std::u16string paper;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The no-target case keeps fit at 0, so its target of 20 is written but does not decide the
    // label.
    std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffFitToOther, c.fit);
    auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
    std::memcpy(in.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + PrivateDevmode::kOffFitPaper,
                &c.target, 4);
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Finishing");
          CFeatureModel* model = ModelOf(page);
          // Every case needs both the duplexer and manual two-sided printing on this device.
          ASSERT_TRUE(model->IsDuplexUnitAvailable(0) && model->IsManualDuplexAvailable());
          POPTITEM formItem = nullptr;
          // A zero return means the form item was found.
          ASSERT_EQ(model->FindOptItemByDMPubID(model->m_param, DMPUB_FORMNAME, 0, &formItem), 0);
          if (!c.fit) {
            paperSel = formItem->Sel;
            paper = Option(page, u"PaperSize");
          }
          HWND duplex = GetDlgItem(page, IDC_CHK_DUPLEX);
          Push(page, IDC_CHK_DUPLEX);
          EXPECT_TRUE(Checked(duplex));
          EXPECT_EQ(Text(duplex), c.label);
          EXPECT_EQ(Work<DWORD>(page, PrivateDevmode::kOffManualDuplex), c.manualDuplex);
          // The form item must end on the selection recorded by the no-target run.
          EXPECT_EQ(formItem->Sel, paperSel) << "the form item is back on the document's paper";
          EXPECT_EQ(Option(page, u"PaperSize"), paper);
          Press(sheet, IDCANCEL);
        },
        &out, in);
  }
}

// The Document Options stack: what shows, and every shown control 4 pixels below the one above.
TEST_F(FinishingTab, ArrangementByUiKindDeviceAndLanguage) {
  const struct {
    const char* name;
    DWORD uiKind;
    // shown lists controls in top-to-bottom order, which the spacing loop below relies on.
    std::vector<int> shown;
    std::vector<int> hidden;
  } cases[] = {
      {"UI kind 1", 1, {IDC_CHK_DUPLEX, IDC_CHK_FLIP_PAGES_UP},
       {IDC_CHK_STRAIGHT_PAPER_PATH, IDC_CBO_PAGES_PER_SHEET, IDC_CBO_BOOKLET_PRINTING, IDC_CHK_PAGE_BORDER,
        IDC_CHK_PRESERVE_LAYOUT}},
      {"UI kind 2", 2,
       {IDC_CHK_STRAIGHT_PAPER_PATH, IDC_CHK_DUPLEX, IDC_CHK_FLIP_PAGES_UP, IDC_STA_PAGES_PER_SHEET,
        IDC_CBO_PAGES_PER_SHEET},
       {IDC_CHK_PAGE_BORDER, IDC_CBO_PAGE_ORDER, IDC_CHK_PRESERVE_LAYOUT, IDC_BTN_SELECT_TILES,
        IDC_CHK_USE_AUTO_DUPLEX_UNIT, IDC_CBO_BOOKLET_PRINTING}},
      {"UI kind 3", 3,
       {IDC_CHK_STRAIGHT_PAPER_PATH, IDC_CHK_DUPLEX, IDC_CHK_PRESERVE_LAYOUT, IDC_CHK_FLIP_PAGES_UP,
        IDC_STA_PAGES_PER_SHEET, IDC_CBO_PAGES_PER_SHEET, IDC_BTN_SELECT_TILES, IDC_CHK_PAGE_BORDER,
        IDC_STA_PAGE_ORDER, IDC_CBO_PAGE_ORDER},
       {IDC_CHK_USE_AUTO_DUPLEX_UNIT}},
      {"no duplexer", 3,
       {IDC_CHK_STRAIGHT_PAPER_PATH, IDC_CHK_DUPLEX, IDC_CHK_FLIP_PAGES_UP, IDC_STA_PAGES_PER_SHEET,
        IDC_CBO_PAGES_PER_SHEET, IDC_BTN_SELECT_TILES, IDC_CHK_PAGE_BORDER, IDC_STA_PAGE_ORDER, IDC_CBO_PAGE_ORDER},
       {IDC_CHK_USE_AUTO_DUPLEX_UNIT, IDC_CHK_PRESERVE_LAYOUT}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install(qxtest::PrinterModel::InkJet, u"Inkjet " + std::u16string(1, char16_t(u'A' + (&c - cases))));
    SetUiKind(c.uiKind);
    // The no-duplexer case is picked out by its name.
    if (std::string(c.name) == "no duplexer") {
      DWORD disable = 1;
      SetPrinterDataW(printer_, const_cast<LPWSTR>(u"TalvDisableDuplex"), REG_DWORD, reinterpret_cast<LPBYTE>(&disable),
                      4);
    }
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Finishing");
          for (int id : c.shown) EXPECT_TRUE(Visible(GetDlgItem(page, id))) << id;
          for (int id : c.hidden) EXPECT_FALSE(Visible(GetDlgItem(page, id))) << id;
          // Each shown control of the stack sits 4 pixels below the one above it.
          for (size_t i = 1; i < c.shown.size(); ++i) {
            // A control with top 100 and height 10 must be followed by one with top 114.
            EXPECT_EQ(Top(page, c.shown[i]), Top(page, c.shown[i - 1]) + Height(page, c.shown[i - 1]) + 4)
                << c.shown[i - 1] << " then " << c.shown[i];
          }
          // The picture name carries the case index: finishing_arrangement_0.png for UI kind 1.
          std::string picture = std::string("finishing_arrangement_") + std::to_string(&c - cases) + ".png";
          platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/" + picture);
          Press(sheet, IDCANCEL);
        },
        &out);
  }
}

// The moves of the Document Options stack and of the orientation boxes land in free space on the
// shared page size, for each printer and UI kind, without a duplexer, without the rotations (the
// later boxes move up), under GL/2 and mirrored: nothing outside the page, no group boxes meeting,
// every other control inside a group box or clear of it, no two controls meeting.
TEST_F(FinishingTab, LayoutLeavesNoControlsOverlapping) {
  enum Change { kNone, kBooklet, kNoDuplexer, kNoRotate180, kNoRotations, kGl2 };
  const struct {
    const char* name;
    qxtest::PrinterModel model;
    DWORD uiKind;
    Change change;
    LANGID language;
  } cases[] = {
      {"inkjet, UI kind 1", qxtest::PrinterModel::InkJet, 1, kNone, 0x0409},
      {"inkjet, UI kind 2", qxtest::PrinterModel::InkJet, 2, kNone, 0x0409},
      {"inkjet, UI kind 3", qxtest::PrinterModel::InkJet, 3, kNone, 0x0409},
      {"inkjet with the booklet", qxtest::PrinterModel::InkJet, 3, kBooklet, 0x0409},
      {"inkjet without a duplexer", qxtest::PrinterModel::InkJet, 3, kNoDuplexer, 0x0409},
      {"inkjet without rotate 180", qxtest::PrinterModel::InkJet, 3, kNoRotate180, 0x0409},
      {"inkjet without rotations", qxtest::PrinterModel::InkJet, 3, kNoRotations, 0x0409},
      {"inkjet under GL/2", qxtest::PrinterModel::InkJet, 3, kGl2, 0x0409},
      {"laser", qxtest::PrinterModel::Laser, 3, kNone, 0x0409},
      {"large format", qxtest::PrinterModel::LargeFormat, 3, kNone, 0x0409},
      {"inkjet in Arabic", qxtest::PrinterModel::InkJet, 3, kNone, 0x0401},
      {"large format in Arabic", qxtest::PrinterModel::LargeFormat, 3, kNone, 0x0401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own printer, named Printer A, Printer B and so on.
    Install(c.model, u"Printer " + std::u16string(1, char16_t(u'A' + (&c - cases))), c.language);
    SetUiKind(c.uiKind);
    if (c.change == kNoDuplexer) {
      DWORD disable = 1;
      SetPrinterDataW(printer_, const_cast<LPWSTR>(u"TalvDisableDuplex"), REG_DWORD, reinterpret_cast<LPBYTE>(&disable),
                      4);
    }
    // Rotate 180 is removed for both rotation cases; kNoRotations also removes QXTransverse below.
    if (c.change == kNoRotate180 || c.change == kNoRotations) {
      Edit("*Feature: QXOrientRotate180", "*Feature: QXOrientRotate180Gone");
    }
    if (c.change == kNoRotations) Edit("*Feature: QXTransverse", "*Feature: QXTransverseGone");
    if (c.change == kBooklet) {
      // The model's "no booklet" switch off, its only option: the booklet rows join the stack.
      Edit("*Feature: QXNBooklet\n{\n    *ConcealFromUI?: TRUE\n    *DefaultOption: INSTALLED\n"
           "    *Option: NOT_INSTALLED\n    {\n    }\n    *Option: INSTALLED\n    {\n    }\n",
           "*Feature: QXNBooklet\n{\n    *ConcealFromUI?: TRUE\n    *DefaultOption: NOT_INSTALLED\n"
           "    *Option: NOT_INSTALLED\n    {\n    }\n");
    }
    std::vector<BYTE> in;
    // GL/2 is chosen through the input devmode's PDL field; every other case starts from the
    // printer's own devmode.
    if (c.change == kGl2) in = WithPrivate<DWORD>(PrivateDevmode::kOffPdl, PrivateDevmode::PDL_QXGL2);
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = nullptr;
          for (const auto& t : qxtest::TabTitles(sheet)) {
            if (t == u"Finishing" || t == u"إنهاء") page = ShowPage(sheet, t);
          }
          ASSERT_TRUE(page);
          // LayoutFaults returns an empty string when it finds no fault; any text describes what
          // it found.
          EXPECT_EQ(qxtest::LayoutFaults(page), "");
          if (c.change == kBooklet) {
            EXPECT_TRUE(Visible(GetDlgItem(page, IDC_CBO_BOOKLET_PRINTING)));
            EXPECT_TRUE(platform::testing::SnapshotWindow(
                sheet, platform::testing::PictureFolder() + "/finishing_layout_booklet.png"));
          }
          if (c.change == kNoRotations) {
            EXPECT_FALSE(Visible(GetDlgItem(page, IDC_CHK_ROTATE90)));
            EXPECT_TRUE(Visible(GetDlgItem(page, IDC_CHK_MIRROR)));
          }
          Press(sheet, IDCANCEL);
        },
        &out, in);
  }
}

TEST_F(FinishingTab, RotateNinetyAndMirrorMoveUpAndGl2HidesPagesPerSheet) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  LONG rotatedTop = 0;
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        // The Rotate 180 box's top with every feature present: the place the later boxes move up
        // to.
        rotatedTop = Top(page, IDC_CHK_ROTATED);
        EXPECT_TRUE(Visible(GetDlgItem(page, IDC_CHK_ROTATE90)));
        EXPECT_TRUE(Visible(GetDlgItem(page, IDC_CHK_MIRROR)));
        Press(sheet, IDCANCEL);
      },
      &out);
  // Edits accumulate on the installed file, so the third sheet lacks both QXOrientRotate180 and
  // QXTransverse, and so does the GL/2 sheet.
  Edit("*Feature: QXOrientRotate180", "*Feature: QXOrientRotate180Gone");
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        EXPECT_FALSE(Visible(GetDlgItem(page, IDC_CHK_ROTATED)));
        EXPECT_EQ(Top(page, IDC_CHK_ROTATE90), rotatedTop) << "rotate 90 takes rotate 180's place";
        Press(sheet, IDCANCEL);
      },
      &out);
  Edit("*Feature: QXTransverse", "*Feature: QXTransverseGone");
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        EXPECT_FALSE(Visible(GetDlgItem(page, IDC_CHK_ROTATE90)));
        EXPECT_EQ(Top(page, IDC_CHK_MIRROR), rotatedTop) << "the mirror takes rotate 180's place";
        Press(sheet, IDCANCEL);
      },
      &out);
  // The GL/2 language hides pages per sheet, borders and page order whatever the UI kind.
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        for (int id : {IDC_CBO_PAGES_PER_SHEET, IDC_STA_PAGES_PER_SHEET, IDC_CHK_PAGE_BORDER, IDC_CBO_PAGE_ORDER}) {
          EXPECT_FALSE(Visible(GetDlgItem(page, id))) << id;
        }
        Press(sheet, IDCANCEL);
      },
      &out, WithPrivate<DWORD>(PrivateDevmode::kOffPdl, PrivateDevmode::PDL_QXGL2));
}

TEST_F(FinishingTab, AQuickSetWithAPosterChosenOnAnotherTabRefreshesTheTab) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetUiKind(3);
  std::vector<BYTE> out;
  LRESULT savedAt = CB_ERR, pickedAt = CB_ERR;
  int rowAfter = -1;
  bool tilesBefore = true, tilesAfter = false;
  std::u16string shown;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        // Poster row 7, the 3 x 3 poster, is chosen before the quick set is saved, so the set
        // holds it.
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, kFirstPosterRow + 1);
        HWND combo = GetDlgItem(page, IDC_CBO_PRESET);
        // Replaces Open's own hook for the save dialog: it types the name into the dialog's name
        // box when there is one and presses OK.
        platform::testing::SetModalHook([&](HWND dialog) {
          HWND edit = GetDlgItem(dialog, IDC_TXT_PRESET_NAME);
          if (edit) {
            SetWindowTextW(edit, u"");
            platform::testing::TypeText(u"Poster set", edit);
            platform::testing::PumpMessages(dialog);
          }
          SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        });
        // The name is typed into the preset combo's edit child, id 1001.
        HWND typed = GetDlgItem(combo, 1001);
        SetFocus(typed);
        SetWindowTextW(typed, u"");
        platform::testing::TypeText(u"Poster set", typed);
        platform::testing::PumpMessages(page);
        Push(page, IDC_BTN_SAVE_PRESET);
        // Clearing the hook also ends Open's hook for the rest of this sheet.
        platform::testing::SetModalHook(nullptr);
        shown = Text(combo);
        savedAt = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Poster set"));
        // Back to one page per sheet, so the refresh below has something to undo.
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, 0);
        tilesBefore = Enabled(GetDlgItem(page, IDC_BTN_SELECT_TILES));
        HWND paper = ShowPage(sheet, u"Paper/Quality");
        HWND paperCombo = GetDlgItem(paper, IDC_CBO_PRESET);
        pickedAt = SendMessageW(paperCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(u"Poster set"));
        // When the set is missing nothing is chosen, and the ASSERT after the sheet reports it.
        if (pickedAt != CB_ERR) {
          SendMessageW(paperCombo, CB_SETCURSEL, static_cast<WPARAM>(pickedAt), 0);
          SendMessageW(paper, WM_COMMAND, MAKEWPARAM(IDC_CBO_PRESET, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(paperCombo));
        }
        // The Finishing page, not shown, was refreshed by the Paper/Quality tab.
        rowAfter = Row(page, IDC_CBO_PAGES_PER_SHEET);
        tilesAfter = Enabled(GetDlgItem(page, IDC_BTN_SELECT_TILES));
        Press(sheet, IDCANCEL);
      },
      &out);
  // Checked after the sheet closed; shown carries the combo's text into the message.
  EXPECT_NE(savedAt, CB_ERR) << "saved: " << std::string(shown.begin(), shown.end());
  ASSERT_NE(pickedAt, CB_ERR) << "the Paper/Quality tab lists the quick set";
  EXPECT_FALSE(tilesBefore);
  EXPECT_EQ(rowAfter, kFirstPosterRow + 1);
  EXPECT_TRUE(tilesAfter);
}

// Landed rules the tab is the first to call: the page order of a PCL3 device follows two-sided
// printing, and a fit-to-paper target that the driver marks as conflicting is given up when the
// tab is left.
TEST_F(FinishingTab, PageOrderFollowsTwoSidedAndAConflictingTargetIsDropped) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffFitToOther, 1);
  {
    auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
    DWORD target = 20;
    std::memcpy(in.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + PrivateDevmode::kOffFitPaper,
                &target, 4);
  }
  std::vector<BYTE> out;
  LONG afterOn = -1, afterOff = -1;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        CFeatureModel* model = ModelOf(page);
        POPTITEM order = nullptr;
        // Page order is a core driver item found by its DMPUB id; its Sel is read after each
        // click.
        ASSERT_EQ(model->FindOptItemByDMPubID(model->m_param, DMPUB_PAGEORDER, 0, &order), 0);
        Push(page, IDC_CHK_DUPLEX);
        afterOn = order->Sel;
        Push(page, IDC_CHK_DUPLEX);
        afterOff = order->Sel;
        // Two-sided printing is left on when OK is pressed; the committed fit target is checked
        // below.
        Push(page, IDC_CHK_DUPLEX);
        Press(sheet, IDOK);
      },
      &out, in);
  EXPECT_EQ(afterOn, 1) << "reversed order while two-sided";
  EXPECT_EQ(afterOff, 0);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffFitPaper), 1u) << "the envelope cannot be printed on both sides";
}

// The tab reports a change exactly while a setting differs from the sheet's (pages per sheet among
// them), and the mirror image reaches QXMirrorPrint, whose first option is "on".
// Each cover section's own flag shows its own cover in the preview, and no other.
TEST_F(FinishingTab, ThePreviewShowsEachCoverSectionFromItsOwnFlag) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // This local Row hides the file's Row() helper inside this test.
  struct Row {
    const char* name;
    size_t flag;  // the section's flag in the working devmode
    int frontFromFeeder, front, back, backFromFeeder;
  };
  const Row rows[] = {{"front_cover", 5660, 0, 1, 0, 0},
                      {"front_cover_from_feeder", 5664, 1, 0, 0, 0},
                      {"back_cover_from_feeder", 5656, 0, 0, 0, 1},
                      {"back_cover", size_t(PrivateDevmode::kOffBackCover), 0, 0, 1, 0}};
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        ASSERT_TRUE(page);
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
        BYTE* work = context->featureModel->m_workingDevmode;
        for (const Row& row : rows) {
          SCOPED_TRACE(row.name);
          const DWORD zero = 0, one = 1;
          // All four cover flags are cleared before each row, so only that row's flag is 1.
          for (size_t at : {size_t(PrivateDevmode::kOffBackCover), size_t(5656), size_t(5660), size_t(5664)}) {
            std::memcpy(work + at, &zero, 4);
          }
          std::memcpy(work + row.flag, &one, 4);
          // UpdateWindow paints at once, so the preview state below is read after the page has
          // painted.
          InvalidateRect(page, nullptr, TRUE);
          UpdateWindow(page);
          const PreviewState& state = static_cast<CFinishingPage*>(context->tab)->m_PreviewState;
          EXPECT_EQ(state.bFrontCoverFromFeeder, row.frontFromFeeder);
          EXPECT_EQ(state.bFrontCover, row.front);
          EXPECT_EQ(state.bBackCover, row.back);
          EXPECT_EQ(state.bBackCoverFromFeeder, row.backFromFeeder);
        }
        Press(sheet, IDCANCEL);
      },
      &out);
}

TEST_F(FinishingTab, ReportsChangesAndWritesTheMirrorImage) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetUiKind(3);
  std::vector<BYTE> out;
  std::vector<std::pair<std::string, bool>> seen;
  std::vector<std::u16string> mirror;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        // Records after each step whether the sheet's Apply Now button is enabled, the sign that
        // the tab reports a change.
        auto note = [&](const std::string& what) { seen.emplace_back(what, Enabled(GetDlgItem(sheet, ID_APPLY_NOW))); };
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, 1);
        note("two pages per sheet");
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, 0);
        note("one page per sheet again");
        Push(page, IDC_CHK_MIRROR);
        note("mirror image");
        Push(page, IDC_CHK_MIRROR);
        note("no mirror image again");
        Push(page, IDC_CHK_DUPLEX);
        note("two-sided printing");
        Push(page, IDC_CHK_DUPLEX);
        note("one-sided again");
        // Leaving the tab writes the box into the feature.
        Push(page, IDC_CHK_MIRROR);
        // Showing another tab leaves Finishing, which writes the mirror box into QXMirrorPrint;
        // Option still reads through the Finishing page's handle.
        ShowPage(sheet, u"Effects");
        mirror.push_back(Option(page, u"QXMirrorPrint"));
        // ShowPage returns the Finishing page again for the second push.
        page = ShowPage(sheet, u"Finishing");
        Push(page, IDC_CHK_MIRROR);
        ShowPage(sheet, u"Effects");
        mirror.push_back(Option(page, u"QXMirrorPrint"));
        Press(sheet, IDCANCEL);
      },
      &out);
  const std::vector<std::pair<std::string, bool>> expected = {{"two pages per sheet", true},
                                                              {"one page per sheet again", false},
                                                              {"mirror image", true},
                                                              {"no mirror image again", false},
                                                              {"two-sided printing", true},
                                                              {"one-sided again", false}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(mirror, (std::vector<std::u16string>{u"TRUE", u"FALSE"}));
}

// ---- The tile selection dialog ----

struct TileRun {
  std::vector<std::u16string> captions;
  std::u16string count;
  int answer = 0;
};

TEST_F(FinishingTiles, CaptionsClicksRemoveAllSelectAllAndCancel) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetUiKind(3);
  std::vector<BYTE> out;
  // 3 x 3: nine tiles numbered 1 to 9; the middle one switches flag 4; Remove All and OK store 25
  // zeros and the tab reports a change.
  std::function<void(HWND)> onDialog;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, kFirstPosterRow + 1);
        // Apply clears the sheet's changed state first, so Apply Now being enabled later can come
        // only from the tile dialog.
        Press(sheet, ID_APPLY_NOW);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
        CFinishingPage* object = PageObject(page);
        int step = 0;
        // step picks the hook's script: 0 for the first Select Tiles press, 1 for the second.
        platform::testing::SetModalHook([&](HWND dialog) {
          if (step == 0) {
            int tiles = 0;
            // Counts which of the 25 tile ids exist as controls: 9 for the 3 x 3 poster.
            for (int i = 0; i < 25; ++i) tiles += GetDlgItem(dialog, IDC_TILE_BASE + i) ? 1 : 0;
            EXPECT_EQ(tiles, 9);
            EXPECT_EQ(object->m_TileSelection.nTilesPerSide, 3);
            // Tile 4 is the middle of a 3 x 3 grid, row 1 and column 1; the click clears its flag
            // and leaves 8 of 9 selected.
            SendMessageW(GetDlgItem(dialog, IDC_TILE_BASE + 4), BM_CLICK, 0, 0);
            EXPECT_EQ(object->m_TileSelection.abTileSelected[4], 0);
            EXPECT_EQ(object->m_TileSelection.CountSelected(), 8);
            SetFocus(GetDlgItem(dialog, IDC_TILE_BASE + 2));
            EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() +
                                                                       "/finishing_tiles_3x3.png"));
            EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_TILE_SELECTED)), u"Number of tiles selected: 8")
                << "drawing a tile refreshes the count";
            // Remove All and then OK store zero in all 25 flags.
            SendMessageW(GetDlgItem(dialog, IDC_BTN_REMOVEALL), BM_CLICK, 0, 0);
            SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
          } else {
            // The second run clicks the first tile and cancels, so the stored flags must not
            // change.
            SendMessageW(GetDlgItem(dialog, IDC_TILE_BASE), BM_CLICK, 0, 0);
            SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
          }
        });
        Push(page, IDC_BTN_SELECT_TILES);
        for (int i = 0; i < 25; ++i) EXPECT_EQ(Work<INT>(page, PrivateDevmode::kOffFinishingFlags + 4 * i), 0) << i;
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW))) << "the tab reports a change";
        step = 1;
        Push(page, IDC_BTN_SELECT_TILES);
        EXPECT_EQ(Work<INT>(page, PrivateDevmode::kOffFinishingFlags), 0) << "Cancel keeps the stored flags";
        platform::testing::SetModalHook(nullptr);
        Press(sheet, IDOK);
      },
      &out);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(Field<INT>(out, PrivateDevmode::kOffFinishingFlags + 4 * i), 0) << i;
  // 2 x 2: Select All sets flags 4 to 24 as well.
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Finishing");
        // Row kFirstPosterRow is the 2 x 2 poster; Select All sets all 25 flags, even those beyond
        // its four tiles.
        ChooseRow(page, IDC_CBO_PAGES_PER_SHEET, kFirstPosterRow);
        platform::testing::SetModalHook([&](HWND dialog) {
          SendMessageW(GetDlgItem(dialog, IDC_BTN_SELECTALL), BM_CLICK, 0, 0);
          SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        });
        Push(page, IDC_BTN_SELECT_TILES);
        platform::testing::SetModalHook(nullptr);
        Press(sheet, IDOK);
      },
      &out, out);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(Field<INT>(out, PrivateDevmode::kOffFinishingFlags + 4 * i), 1) << i;
}

TEST(TileCaption, FormatsOneNumberOnly) {
  const struct {
    const char16_t* format;
    const char16_t* expected;
  } rows[] = {{u"Page %d", u"Page 7"},
              {u"%d. Seite", u"7. Seite"},
              {u"Page %s %d", u"Page %s 7"},
              {u"%d of %d", u"7 of %d"},
              {u"100%% %d", u"100% 7"},
              {u"%n%x", u"%n%x"},
              {u"", u""}};
  // Only the first %d is replaced by the number; %% becomes %, other conversions stay as text, and
  // an empty format gives empty text.
  for (const auto& r : rows) {
    WCHAR out[256];
    CTilingSelectionDlg::FormatOneNumber(r.format, 7, out);
    EXPECT_EQ(std::u16string(out), r.expected);
  }
  std::u16string longFormat(400, u'x');
  longFormat += u"%d";
  WCHAR out[256];
  // 400 characters do not fit the 256-character buffer: the output is cut to 255 characters plus
  // its terminator.
  CTilingSelectionDlg::FormatOneNumber(longFormat.c_str(), 7, out);
  EXPECT_EQ(std::u16string(out).size(), 255u) << "the longest text that fits";
}

TEST(TileCaption, SmallerFontForLongCaptionsOnLargeGrids) {
  const struct {
    const char16_t* format;
    int n, height;
  } rows[] = {{u"Page %d", 4, 13}, {u"Seite Nr. %d", 3, 14}, {u"Seite Nr. %d", 4, 9}, {u"Seite Nr. %d", 5, 8},
              {u"Page %d", 5, 12}, {u"123456789", 5, 12}};
  for (const auto& r : rows) {
    // The failure message shows the first five characters of the format and the grid size.
    EXPECT_EQ(CTilingSelectionDlg::CaptionFontHeight(r.format, r.n), r.height)
        << std::string(r.format, r.format + 5) << " " << r.n;
  }
}

// The tab's preview-state fill over an application's private devmode, outside a sheet (no page, no
// driver items): whatever the bytes, the fill stays within the record.
TEST(FinishingPreviewState, AnyWorkingDevmodeFillsTheRecord) {
  CFeatureModel model;
  CFinishingPage page;
  // A bare context with no page window and no driver items behind the model.
  TabPageContext context{};
  context.tab = &page;
  context.featureModel = &model;
  const BYTE patterns[] = {0x00, 0xFF, 0x7F, 0x80, 0x41};
  for (BYTE pattern : patterns) {
    // Every byte of the working devmode gets the same pattern: zero, all ones, and the values
    // either side of the sign edge.
    std::memset(model.m_workingDevmode, pattern, sizeof(model.m_workingDevmode));
    // Codes -1 and 4 lie outside the four poster codes; code & 1 alternates the row flag, so -1
    // and 3 give 1 while 0 and 2 give 0.
    for (int code = -1; code <= 4; ++code) {
      page.m_nPosterOption = code;
      page.m_bPosterRowSelected = code & 1;
      page.UpdatePreviewState(&context);
      EXPECT_GE(page.m_PreviewState.nTilesPerSide, 0);
      EXPECT_LE(page.m_PreviewState.nTilesPerSide, 5);
      // The watermark text must end within its 256 characters.
      EXPECT_LT(std::char_traits<char16_t>::length(page.m_PreviewState.szWatermarkText), 256u);
    }
  }
}

TEST(TileSelection, CountAndChangeFlag) {
  CTilingSelectionDlg dlg;
  // A new dialog starts at one tile per side and unchanged.
  EXPECT_EQ(dlg.nTilesPerSide, 1);
  EXPECT_EQ(dlg.bChanged, 0);
  dlg.nTilesPerSide = 2;
  for (int i = 0; i < 25; ++i) dlg.abTileSelected[i] = 1;
  dlg.abTileSelected[3] = 0;
  EXPECT_EQ(dlg.CountSelected(), 3) << "only the first n x n count";
  std::vector<BYTE> pdm(PrivateDevmode::kSize, 0);
  INT ones[25];
  for (INT& v : ones) v = 1;
  ones[3] = 0;
  std::memcpy(pdm.data() + PrivateDevmode::kOffFinishingFlags, ones, sizeof(ones));
  // Changed after the copy, so pdm keeps index 10 at 1; index 10 also lies beyond the first four
  // flags.
  ones[10] = 0;
  // pdm is a bare private block with the flags at kOffFinishingFlags; CheckChanged compares only
  // the first n x n of them, here indices 0 to 3.
  dlg.CheckChanged(pdm.data());
  EXPECT_EQ(dlg.bChanged, 0) << "the same first n x n flags";
  dlg.abTileSelected[0] = 0;
  dlg.CheckChanged(pdm.data());
  EXPECT_EQ(dlg.bChanged, 1);
  dlg.abTileSelected[0] = 1;
  dlg.CheckChanged(pdm.data());
  EXPECT_EQ(dlg.bChanged, 1) << "never cleared by the check";
}

}  // namespace
