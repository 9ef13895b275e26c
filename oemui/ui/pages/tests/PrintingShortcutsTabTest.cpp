// The Printing Shortcuts tab on real printing preferences of the inkjet (with the tab switched on in
// its feature file) and the large-format printer (whose model shows it), driven as a person does: the tasks of the helper
// XML, their rows, custom mode, what each row writes, the tray table, help and the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CDocCentricPage.h"
#include "CEffectsPage.h"
#include "CPagePreview.h"
#include "CPaperMediaPage.h"
#include "CQuickSetManager.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "PreviewCovers.h"
#include "PrinterFixture.h"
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

using namespace PrivateDevmode;
using namespace ShortcutFields;
namespace sid = ShortcutIds;
using qxtest::Press;
using qxtest::ShowPage;

const char16_t kTitle[] = u"Printing Shortcuts";

std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

std::vector<std::u16string> Entries(HWND list) {
  std::vector<std::u16string> out;
  int n = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

std::u16string Selected(HWND list) {
  int at = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
  WCHAR text[256] = {};
  if (at >= 0) SendMessageW(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
  return text;
}

bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }

// Chooses an entry of a drop-down list as a person does (the selection, then its notification).
void Choose(HWND page, int id, const std::u16string& text) {
  HWND list = GetDlgItem(page, id);
  LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_NE(at, CB_ERR) << "no entry " << std::string(text.begin(), text.end());
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Types into an edit and, when asked, leaves it (the notifications a person's typing gives).
void Type(HWND page, int id, const std::u16string& text, bool leave) {
  HWND edit = GetDlgItem(page, id);
  SetWindowTextW(edit, text.c_str());
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
  if (leave) SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
}

TabPageContext* ContextOf(HWND page) { return reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER)); }
CDocCentricPage* TabOf(HWND page) { return static_cast<CDocCentricPage*>(ContextOf(page)->tab); }
BYTE* WorkOf(HWND page) { return ContextOf(page)->featureModel->m_workingDevmode; }
BYTE* SheetDmOf(HWND page) {
  return static_cast<BYTE*>(static_cast<POEMUIPSPARAM>(TabOf(page)->m_sheetParams)->pOEMDM);
}
template <typename T>
T At(const BYTE* dm, size_t offset) {
  T v{};
  std::memcpy(&v, dm + offset, sizeof(T));
  return v;
}
std::u16string TextAt(const BYTE* dm, size_t offset) { return reinterpret_cast<const WCHAR*>(dm + offset); }

// The core driver's item of a public id on the sheet's tree.
POPTITEM PubItemOf(HWND page, BYTE pubId) {
  POPTITEM item = nullptr;
  CFeatureModel* model = ContextOf(page)->featureModel;
  model->FindOptItemByDMPubID(model->m_param, pubId, -1, &item);
  return item;
}
std::u16string OptionOf(HWND page, const char16_t* feature) {
  CFeatureModel* model = ContextOf(page)->featureModel;
  WCHAR* option = nullptr;
  model->GetFeatureOption(model->m_param, feature, &option);
  std::u16string out = option ? option : u"";
  LocalFree(option);
  return out;
}

// A rectangle of a control in the page's client coordinates.
RECT RectOf(HWND page, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(page, id), &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The dialogs (other than the sheet) shown while a sheet was open.
std::vector<HWND> g_dialogsOpened;

std::string Picture(const char* name) { return platform::testing::PictureFolder() + "/" + name; }

class PrintingShortcutsTab : public ::testing::Test {
 protected:
  // Installs a printer of the model; the inkjet, whose model does not show the tab, gets it in its
  // feature file.
  void Install(qxtest::PrinterModel model, const std::u16string& name = u"Inkjet", LANGID language = 0x0409) {
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    machine_.SetProfile(p);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(name, model, &why)) << why;
    name_ = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer_, &defaults));
    if (model == qxtest::PrinterModel::InkJet) {
      ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, "\n*Feature: QXDisplayDocUITab\n{\n    *DefaultOption: TRUE\n"
                                                        "    *Option: TRUE\n    {\n        *Name: \"On\"\n    }\n"
                                                        "    *Option: FALSE\n    {\n        *Name: \"Off\"\n    }\n}\n"));
    }
    SetDword(u"InstallationComplete", 0);
  }
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  void SetDword(const char16_t* name, DWORD value) {
    SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4);
  }
  // The driver's own print processor with the spooler's EMF features: manual two-sided printing is
  // offered.
  void UseDriverPrintProcessor() {
    ASSERT_TRUE(qxtest::UseDriverPrintProcessor(printer_));
  }
  void SetBinary(const char16_t* name, const std::string& bytes) {
    SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_BINARY,
                    reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())), static_cast<DWORD>(bytes.size()));
  }
  // Replaces the tasks of the installed inkjet's helper XML.
  void WriteTasks(const std::string& tasks) {
    const std::u16string path = qxtest::PrinterDriverFile(name_, u"qxinkjet.xml");
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    std::string text(GetFileSize(f, nullptr), '\0');
    DWORD moved = 0;
    ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &moved, nullptr);
    CloseHandle(f);
    size_t from = text.find("<DocUISettings>"), to = text.find("</DocUISettings>");
    ASSERT_NE(from, std::string::npos);
    text.replace(from, to - from, "<DocUISettings>" + tasks);
    f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &moved, nullptr);
    CloseHandle(f);
  }
  std::vector<BYTE> DefaultDevmode() {
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER);
    return dm;
  }
  BYTE* PrivateOf(std::vector<BYTE>& dm) {
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    return dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
  }
  // Opens printing preferences over `in` (the printer's devmode when empty; the sheet starts on the
  // driver's page so that the Printing Shortcuts page is made when the test shows it) and runs
  // `drive` on the Printing Shortcuts page. The quick sets of a fresh test printer never match its
  // settings, so the sheet's opening marks them custom unless the printer is being installed; with
  // `clearMark` the test takes that mark back first, as a matching quick set would.
  LONG Open(std::function<void(HWND sheet, HWND page)> drive, std::vector<BYTE>* out, std::vector<BYTE> in = {},
            bool clearMark = true) {
    platform::testing::SetModalHook([drive, clearMark](HWND sheet) {
      // A dialog the page opens (no tabs): noted and closed.
      if (qxtest::TabTitles(sheet).empty()) {
        g_dialogsOpened.push_back(sheet);
        PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      if (clearMark) {
        HWND paper = ShowPage(sheet, u"Paper/Quality");
        if (paper && ContextOf(paper)) {
          DWORD zero = 0;
          std::memcpy(ContextOf(paper)->featureModel->m_workingDevmode + kOffShortcutCustom, &zero, 4);
        }
      }
      HWND page = ShowPage(sheet, kTitle);
      EXPECT_TRUE(page) << "no Printing Shortcuts page";
      if (page) drive(sheet, page);
      if (IsWindow(sheet)) Press(sheet, IDCANCEL);
    });
    if (in.empty()) in = DefaultDevmode();
    DWORD one = 1, none = 0;
    std::memcpy(PrivateOf(in) + kOffStartPageChosen, &one, 4);
    std::memcpy(PrivateOf(in) + kOffStartPage, &none, 4);
    out->assign(in.size(), 0);
    return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                               reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
  std::u16string name_;
};

// ---- Tasks and their rows ----

TEST_F(PrintingShortcutsTab, FirstUseAppliesTheFirstTaskWithCopiesOnTheSixthRow) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> out;
  LONG result = Open(
      [&](HWND sheet, HWND page) {
        CDocCentricPage* tab = TabOf(page);
        EXPECT_EQ(Text(GetDlgItem(page, sid::kTaskList)), u"General Everyday Printing");
        EXPECT_EQ(Entries(GetDlgItem(page, sid::kTaskList)),
                  (std::vector<std::u16string>{u"General Everyday Printing", u"Photo Printing", u"Booklet and Posters",
                                               u"Every Paper Setting", u"Too Many Settings"}))
            << "names without a string (or with a missing one) are the name texts";
        ASSERT_EQ(tab->m_nFeatureCount, 6);
        EXPECT_EQ(tab->m_nTaskBitmapId, 7001);
        // Rows 0-4 are lists (label, then list), the sixth the Copies group.
        EXPECT_EQ(Text(GetDlgItem(page, 500)), u"Print &quality:");
        EXPECT_EQ(Selected(GetDlgItem(page, 501)), u"Normal");
        EXPECT_EQ(Entries(GetDlgItem(page, 501)),
                  (std::vector<std::u16string>{u"Draft", u"Normal", u"Best", u"Maximum dpi"}));
        EXPECT_EQ(Entries(GetDlgItem(page, 503)), (std::vector<std::u16string>{u"Letter", u"Legal", u"A4"}))
            << "an option nobody names is not offered";
        EXPECT_EQ(Selected(GetDlgItem(page, 509)), u"None") << "the mnemonic of \"&None\" is stripped";
        EXPECT_EQ(tab->Record(5)->nControlId, DWORD(sid::kCopiesEdit));
        EXPECT_EQ(Text(GetDlgItem(page, sid::kCopiesEdit)), u"1");
        RECT holder = RectOf(page, 699), label = RectOf(page, sid::kCopiesLabel);
        EXPECT_EQ(label.left, holder.left);
        EXPECT_EQ(label.top, holder.top);
        RECT pictureHolder = RectOf(page, 689), picture = RectOf(page, sid::kCopiesPicture);
        EXPECT_EQ(picture.left, pictureHolder.left);
        EXPECT_EQ(picture.top, pictureHolder.top);
        EXPECT_FALSE(Visible(GetDlgItem(page, 689)));
        EXPECT_TRUE(Visible(GetDlgItem(page, sid::kCopiesEdit)));
        EXPECT_FALSE(Visible(GetDlgItem(page, sid::kScalingEdit)));
        for (int id : {sid::kCustom1, sid::kCustom2, sid::kCustom3}) EXPECT_FALSE(Visible(GetDlgItem(page, id)));
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, Picture("shortcuts_tasks.png")));
        Press(sheet, IDOK);
      },
      &out);
  ASSERT_EQ(result, IDOK);
  BYTE* pdm = PrivateOf(out);
  EXPECT_EQ(TextAt(pdm, kOffShortcutName), u"General Everyday Printing");
  EXPECT_EQ(At<DWORD>(pdm, kOffShortcutCustom), 0u);
  const DWORD indexes[6] = {1, 0, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(At<DWORD>(pdm, kOffShortcutIndexes + 4 * i), indexes[i]) << i;
  EXPECT_EQ(At<DWORD>(pdm, kOffShortcutCopies), 1u);
}

// At installation the sheet stores the first task when the settings follow it, else custom mode.
TEST_F(PrintingShortcutsTab, InstallationStoresTheFirstTaskOrCustomSettings) {
  Install(qxtest::PrinterModel::InkJet);
  SetDword(u"InstallationComplete", 1);
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet, HWND page) {
        const BYTE* pdm = SheetDmOf(page);
        EXPECT_EQ(TextAt(pdm, kOffShortcutName), u"General Everyday Printing");
        EXPECT_EQ(At<DWORD>(pdm, kOffShortcutCustom), 0u);
        EXPECT_EQ(At<DWORD>(pdm, kOffShortcutIndexes), 1u);
        EXPECT_EQ(At<DWORD>(pdm, kOffShortcutScaling), 100u);
        EXPECT_EQ(At<DWORD>(pdm, kOffShortcutCopies), 1u);
        EXPECT_EQ(TabOf(page)->m_bLiveControls, 1) << "the page reads its controls again";
        EXPECT_EQ(TextAt(WorkOf(page), kOffShortcutName), u"General Everyday Printing") << "kept for Apply";
        EXPECT_NE(GetDlgItem(page, 501), nullptr);
        // Landscape, kept with OK, differs from the task's portrait next time.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(sid::kPreviewPort, BN_CLICKED), 0);
        Press(sheet, IDOK);
      },
      &out, {}, false);
  std::vector<BYTE> landscape = out;
  ASSERT_EQ(reinterpret_cast<DEVMODEW*>(landscape.data())->dmOrientation, DMORIENT_LANDSCAPE);
  Open(
      [&](HWND sheet, HWND page) {
        const BYTE* pdm = SheetDmOf(page);
        EXPECT_EQ(At<DWORD>(pdm, kOffShortcutCustom), 1u);
        EXPECT_EQ(TextAt(pdm, kOffShortcutName), u"Custom Print Settings");
        EXPECT_EQ(Text(GetDlgItem(page, sid::kTaskList)), u"Custom Print Settings");
        EXPECT_EQ(GetDlgItem(page, 500), nullptr) << "no rows in custom mode";
        EXPECT_EQ(TabOf(page)->m_nFeatureCount, 0);
        for (int id : {sid::kCustom1, sid::kCustom2, sid::kCustom3}) EXPECT_TRUE(Visible(GetDlgItem(page, id)));
        for (int id = 684; id <= 703; ++id) EXPECT_FALSE(Visible(GetDlgItem(page, id))) << id;
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, Picture("shortcuts_custom.png")));
      },
      &out, landscape, false);
}

// A task printing on both sides through the unit agrees with two-sided settings that are not manual.
TEST_F(PrintingShortcutsTab, AutomaticTwoSidedTaskAgreesWithTheUnitOnly) {
  Install(qxtest::PrinterModel::InkJet);
  WriteTasks("<DocSetting><name>Both Sides</name><DocFeature><name>Duplex</name><select_option>Automatically"
             "</select_option><DocOption><name>None</name></DocOption><DocOption><name>Automatically</name>"
             "</DocOption></DocFeature></DocSetting>");
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        CDocCentricPage* tab = TabOf(page);
        ASSERT_EQ(tab->m_nFeatureCount, 1);
        ASSERT_EQ(tab->Record(0)->nCurrent, 1);
        const struct {
          const char* name;
          short duplex;
          DWORD manual;
          BOOL differs;
        } rows[] = {{"long edge by the unit", 2, 0, FALSE},
                    {"short edge by the unit", 3, 0, FALSE},
                    {"one-sided", 1, 0, TRUE},
                    {"long edge by hand", 2, 1, TRUE}};
        for (const auto& row : rows) {
          SCOPED_TRACE(row.name);
          std::memcpy(WorkOf(page) + kOffDuplex, &row.duplex, 2);
          std::memcpy(WorkOf(page) + kOffManualDuplex, &row.manual, 4);
          EXPECT_EQ(tab->DiffersFromTask(ContextOf(page)), row.differs);
        }
      },
      &out);
}

// The two-sided row chooses the auto-duplex unit by its option names (the model lists "TRUE" first):
// printing on both sides automatically uses the unit, by hand it does not.
TEST_F(PrintingShortcutsTab, TwoSidedRowChoosesTheAutoDuplexUnitByName) {
  Install(qxtest::PrinterModel::InkJet);
  // The unit's item shown in the core driver's tree (the model conceals it).
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Feature: QXUseAutoDuplexUnit\n{\n    *ConcealFromUI?: TRUE\n",
                                      "*Feature: QXUseAutoDuplexUnit\n{\n"));
  WriteTasks("<DocSetting><name>Both Sides</name><DocFeature><name>Duplex</name><select_option>None</select_option>"
             "<DocOption><name>None</name></DocOption><DocOption><name>Automatically</name></DocOption>"
             "<DocOption><name>Manually</name></DocOption></DocFeature></DocSetting>");
  UseDriverPrintProcessor();
  std::vector<BYTE> out;
  std::vector<std::u16string> unit;
  Open(
      [&](HWND, HWND page) {
        CDocCentricPage* tab = TabOf(page);
        ASSERT_EQ(tab->m_nFeatureCount, 1);
        DocFeatureRecord* row = tab->Record(0);
        for (int option : {2, 1, 2}) {  // Manually, Automatically, Manually
          row->nCurrent = option;
          tab->ApplyDuplex(ContextOf(page), 0, static_cast<int>(row->nControlId));
          unit.push_back(OptionOf(page, u"QXUseAutoDuplexUnit"));
        }
      },
      &out);
  EXPECT_EQ(unit, (std::vector<std::u16string>{u"FALSE", u"TRUE", u"FALSE"}));
}

TEST_F(PrintingShortcutsTab, CustomModeAfterAnotherTabIsLeftByChoosingATask) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet, HWND page) {
        ASSERT_EQ(At<DWORD>(WorkOf(page), kOffShortcutCustom), 0u);
        HWND paper = ShowPage(sheet, u"Paper/Quality");
        ASSERT_TRUE(paper);
        // Another tab found the settings changed against the task.
        Choose(paper, 439, u"Legal");
        if (!At<DWORD>(WorkOf(page), kOffShortcutCustom)) {
          DWORD one = 1;
          std::memcpy(WorkOf(page) + kOffShortcutCustom, &one, 4);
        }
        ASSERT_EQ(ShowPage(sheet, kTitle), page);
        EXPECT_EQ(Text(GetDlgItem(page, sid::kTaskList)), u"Custom Print Settings");
        EXPECT_EQ(TextAt(WorkOf(page), kOffShortcutName), u"Custom Print Settings");
        EXPECT_TRUE(Visible(GetDlgItem(page, sid::kCustom1)));
        EXPECT_EQ(GetDlgItem(page, 500), nullptr);
        // A Minimize Margin choice made on another tab does not outlive the task's reset.
        CFeatureModel* model = ContextOf(page)->featureModel;
        model->m_bMinimizeMarginsChosen = 1;
        model->m_nMinimizeMarginsValue = 1;
        Choose(page, sid::kTaskList, u"Photo Printing");
        EXPECT_EQ(model->m_bMinimizeMarginsChosen, 0u);
        EXPECT_EQ(model->m_nMinimizeMarginsValue, 0);
        EXPECT_EQ(Text(GetDlgItem(page, sid::kTaskList)), u"Photo Printing");
        EXPECT_EQ(At<DWORD>(WorkOf(page), kOffShortcutCustom), 0u);
        EXPECT_EQ(TextAt(WorkOf(page), kOffShortcutName), u"Photo Printing");
        EXPECT_FALSE(Visible(GetDlgItem(page, sid::kCustom1)));
        EXPECT_NE(GetDlgItem(page, 500), nullptr);
        EXPECT_TRUE(Visible(GetDlgItem(page, sid::kScalingEdit)));
        EXPECT_EQ(Text(GetDlgItem(page, sid::kScalingEdit)), u"100");
        EXPECT_EQ(TabOf(page)->m_nTaskBitmapId, 7002);
        EXPECT_EQ(Entries(GetDlgItem(page, 501)), (std::vector<std::u16string>{u"A4", u"Letter"}))
            << "the paper row of a task whose choice comes from its switch";
        // The task's image enhancement button opens the image enhancement options dialog (its
        // answer changes nothing here).
        DocFeatureRecord* photo = TabOf(page)->Record(3);
        ASSERT_EQ(std::u16string(photo->szFeature), u"DigitalPhotography");
        HWND button = GetDlgItem(page, static_cast<int>(photo->nControlId));
        EXPECT_EQ(Text(button), u"&Image Enhancement...");
        EXPECT_TRUE(IsWindowEnabled(button)) << "the quality group is not PQGroup_3 or PQGroup_4";
        g_dialogsOpened.clear();
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(photo->nControlId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        EXPECT_EQ(g_dialogsOpened.size(), 1u) << "the image enhancement options dialog";
        EXPECT_EQ(At<DWORD>(WorkOf(page), kOffShortcutCustom), 0u);
      },
      &out);
}

TEST_F(PrintingShortcutsTab, TypingIntoTheTaskListIsUndone) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        HWND list = GetDlgItem(page, sid::kTaskList);
        SetWindowTextW(list, u"My own task");
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(sid::kTaskList, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(list));
        EXPECT_EQ(Text(list), u"General Everyday Printing");
      },
      &out);
}

TEST_F(PrintingShortcutsTab, PreviewClickTurnsThePaperAndTheOrientationRow) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet, HWND page) {
        CDocCentricPage* tab = TabOf(page);
        TabPageContext* context = ContextOf(page);
        DocFeatureRecord* paper = tab->Record(1);
        DocFeatureRecord* orientation = tab->Record(3);
        ASSERT_EQ(std::u16string(orientation->szFeature), u"Orientation");
        EXPECT_EQ(tab->RowBitmap(context, paper), 158);
        EXPECT_EQ(Selected(GetDlgItem(page, orientation->nControlId)), u"Portrait");
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(sid::kPreviewPort, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, sid::kPreviewPort)));
        EXPECT_EQ(At<short>(WorkOf(page), kOffOrientation), 2);
        EXPECT_EQ(OptionOf(page, u"Orientation"), u"LANDSCAPE_CC90");
        EXPECT_EQ(GetFocus(), GetDlgItem(page, sid::kPreviewLand));
        EXPECT_EQ(tab->RowBitmap(context, paper), 159);
        EXPECT_EQ(orientation->nCurrent, 1);
        EXPECT_EQ(Selected(GetDlgItem(page, orientation->nControlId)), u"Landscape");
        EXPECT_EQ(tab->RowBitmap(context, orientation), 7015);
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, Picture("shortcuts_landscape.png")));
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(sid::kPreviewLand, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, sid::kPreviewLand)));
        EXPECT_EQ(At<short>(WorkOf(page), kOffOrientation), 1);
        EXPECT_EQ(GetFocus(), GetDlgItem(page, sid::kPreviewPort));
        EXPECT_EQ(tab->RowBitmap(context, paper), 158);
        EXPECT_EQ(orientation->nCurrent, 0);
      },
      &out);
}

TEST(PrintingShortcutsNames, MnemonicsAreStripped) {
  const struct {
    const char16_t* text;
    const char16_t* shown;
  } rows[] = {
      {u"&None", u"None"},
      {u"No marks", u"No marks"},
      {u"Save & Print", u"Save & Print"},
      {u"Trailing&", u"Trailing"},
      {u"Manually (&M)", u"Manually "},
      {u"(&A)front", u"front"},
      {u"Two && one", u"Two & one"},
      {u"Paper si&zes:", u"Paper sizes:"},
  };
  for (const auto& row : rows) {
    WCHAR* copy = nullptr;
    ASSERT_TRUE(CDocCentricPage::StripMnemonics(row.text, &copy));
    EXPECT_EQ(std::u16string(copy), row.shown) << std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text));
    LocalFree(copy);
  }
  WCHAR* copy = reinterpret_cast<WCHAR*>(1);
  EXPECT_FALSE(CDocCentricPage::StripMnemonics(u"", &copy));
  EXPECT_EQ(copy, nullptr) << "an empty text gives no name";
}

TEST_F(PrintingShortcutsTab, RowsHoldersAndTabOrder) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        Choose(page, sid::kTaskList, u"Booklet and Posters");
        EXPECT_EQ(TabOf(page)->m_nFeatureCount, 3);
        for (int id = 684; id <= 686; ++id) EXPECT_TRUE(Visible(GetDlgItem(page, id))) << id;
        for (int id = 687; id <= 693; ++id) EXPECT_FALSE(Visible(GetDlgItem(page, id))) << id;

        Choose(page, sid::kTaskList, u"Every Paper Setting");
        ASSERT_EQ(TabOf(page)->m_nFeatureCount, 8);
        std::vector<int> order;
        for (HWND w = GetWindow(GetDlgItem(page, sid::kTaskList), GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
          if (Visible(w) && (GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP)) order.push_back(GetDlgCtrlID(w));
        }
        auto position = [&](int id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
        for (int row = 0; row < 8; ++row) {
          EXPECT_EQ(TabOf(page)->Record(row)->nControlId, DWORD(501 + 2 * row)) << row;
        }
        ASSERT_GE(order.size(), 8u);
        for (int row = 0; row < 7; ++row) EXPECT_EQ(order[row], 501 + 2 * row) << "rows 0-6 follow the task list";
        EXPECT_LT(position(513), position(sid::kPreviewLand));
        EXPECT_EQ(position(515), position(sid::kPreviewLand) + 1) << "row 7 follows the preview";

        // A task of eleven settings is not loaded.
        Choose(page, sid::kTaskList, u"Too Many Settings");
        EXPECT_EQ(TabOf(page)->m_nFeatureCount, 0);
        EXPECT_EQ(GetDlgItem(page, 500), nullptr);
      },
      &out);
}

TEST_F(PrintingShortcutsTab, ListsLeaveOutWhatTheDeviceCannotDo) {
  Install(qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Name: \"Duplex Unit\"\n    *FeatureType: PRINTER_PROPERTY\n    *DefaultOption: INSTALLED",
                                      "*Name: \"Duplex Unit\"\n    *FeatureType: PRINTER_PROPERTY\n    *DefaultOption: NOT_INSTALLED"));
  WriteTasks("<DocSetting><name>Both Sides</name><DocFeature><name>Duplex</name><resource_id>5914</resource_id>"
             "<select_option>Automatically</select_option><DocOption><name>None</name><resource_id>5930</resource_id>"
             "</DocOption><DocOption><name>Automatically</name><resource_id>5931</resource_id></DocOption>"
             "<DocOption><name>Manually</name><resource_id>5932</resource_id></DocOption></DocFeature>"
             "<DocFeature><name>InputBin</name><select_option>TRAY2</select_option><DocOption><name>AUTO</name>"
             "</DocOption><DocOption><name>TRAY1</name></DocOption><DocOption><name>TRAY2</name></DocOption>"
             "</DocFeature></DocSetting>");
  UseDriverPrintProcessor();
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        ASSERT_EQ(TabOf(page)->m_nFeatureCount, 2);
        ASSERT_TRUE(ContextOf(page)->featureModel->IsManualDuplexAvailable());
        ASSERT_FALSE(ContextOf(page)->featureModel->IsDuplexUnitAvailable(0));
        HWND duplex = GetDlgItem(page, 501);
        EXPECT_EQ(Entries(duplex), (std::vector<std::u16string>{u"None", u"Manually "}));
        EXPECT_EQ(Selected(duplex), u"Manually ") << "Automatically without a unit shows Manually";
        EXPECT_EQ(TabOf(page)->Record(0)->nCurrent, 2) << "the row applied what its list shows";
        std::vector<std::u16string> trays = Entries(GetDlgItem(page, 503));
        ASSERT_NE(std::find(trays.begin(), trays.end(), u"Tray 2"), trays.end());
        // A tray the core driver disables is left out when the row is filled (a hidden one, such as
        // the tray not installed, is not the core driver's to offer and stays).
        POPTITEM source = PubItemOf(page, DMPUB_DEFSOURCE);
        ASSERT_TRUE(source);
        for (LONG i = 0; i < source->pOptType->Count; ++i) {
          LPCWSTR text = source->pOptType->pOptParam[i].pData;
          if (text && reinterpret_cast<ULONG_PTR>(text) > 0xFFFF && std::u16string(text) == u"Tray 1") {
            source->pOptType->pOptParam[i].Flags |= OPTPF_DISABLED;
          }
        }
        DocFeatureRecord* bin = TabOf(page)->Record(1);
        TabOf(page)->FillInputBinRow(ContextOf(page), bin, static_cast<int>(bin->nControlId));
        trays = Entries(GetDlgItem(page, 503));
        EXPECT_EQ(std::find(trays.begin(), trays.end(), u"Tray 1"), trays.end());
        EXPECT_NE(std::find(trays.begin(), trays.end(), u"Tray 2"), trays.end());
        EXPECT_EQ(Selected(GetDlgItem(page, 503)), u"Tray 2");
      },
      &out);
}

// ---- What the rows write ----

TEST_F(PrintingShortcutsTab, ScalingAndCopiesStayWithinTheirLimits) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        // Copies on the first task.
        const struct {
          const char16_t* typed;
          const char16_t* shown;
        } copies[] = {{u"0", u"1"}, {u"7", u"7"}, {u"x", u"1"}, {u"12", u"12"}};
        for (const auto& row : copies) {
          Type(page, sid::kCopiesEdit, row.typed, true);
          EXPECT_EQ(Text(GetDlgItem(page, sid::kCopiesEdit)), row.shown);
        }
        POPTITEM item = PubItemOf(page, DMPUB_COPIES_COLLATE);
        Type(page, sid::kCopiesEdit, u"7", true);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Sel, 7);

        // Scaling: clamped to 25-400 at once, the text rewritten when the edit is left; a pasted
        // non-number becomes 100 at once.
        Choose(page, sid::kTaskList, u"Photo Printing");
        const struct {
          const char16_t* typed;
          bool leave;
          const char16_t* shown;
          DWORD percent;
        } scales[] = {{u"500", false, u"500", 400}, {u"500", true, u"400", 400}, {u"401", true, u"400", 400},
                      {u"400", true, u"400", 400},  {u"24", true, u"25", 25},    {u"10", true, u"25", 25},
                      {u"25", true, u"25", 25},     {u"1x", false, u"100", 100}};
        for (const auto& row : scales) {
          SCOPED_TRACE(platform::Utf16ToUtf8(row.typed) + (row.leave ? ", left" : ", typing"));
          Type(page, sid::kScalingEdit, row.typed, row.leave);
          EXPECT_EQ(Text(GetDlgItem(page, sid::kScalingEdit)), row.shown);
          EXPECT_EQ(At<DWORD>(WorkOf(page), kOffScalePercent), row.percent);
        }
      },
      &out);
}

TEST_F(PrintingShortcutsTab, BookletPostersGrayscaleAndQuality) {
  Install(qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Option: Group3\n    {\n        *Name: \"Best\"",
                                      "*Option: Group3\n    {\n        *Name: \"Maximum dpi\""));
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        // Maximum dpi shows its warning once.
        platform::testing::ResetUiScript();
        platform::testing::ScriptAnswer("MessageBox", IDOK);
        Choose(page, 501, u"Maximum dpi");
        int warnings = 0;
        for (const auto& c : platform::testing::UiCalls()) warnings += c.kind == "MessageBox";
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(OptionOf(page, u"PrintQualityGroup"), u"Group3");
        EXPECT_EQ(At<DWORD>(WorkOf(page), kOffQualitySel), 2u);
        platform::testing::ResetUiScript();
        Choose(page, 501, u"Best");
        for (const auto& c : platform::testing::UiCalls()) EXPECT_NE(c.kind, "MessageBox");

        // Left edge binding: a booklet of two pages per sheet, short-edge two-sided, scale 100.
        Choose(page, sid::kTaskList, u"Booklet and Posters");
        const BYTE* work = WorkOf(page);
        EXPECT_EQ(At<DWORD>(work, kOffBooklet), 1u);
        EXPECT_EQ(At<DWORD>(work, kOffPagesPerSheet), 2u);
        EXPECT_EQ(At<short>(work, kOffDuplex), 3);
        EXPECT_EQ(At<DWORD>(work, kOffScalePercent), 100u);

        // A poster: no watermark, one page per sheet, every tile, no margin emulation.
        Choose(page, 503, u"2 x 2 Poster");
        EXPECT_EQ(OptionOf(page, u"QXPosterPrinting"), u"TRUE");
        EXPECT_EQ(OptionOf(page, u"QXPosterPrintingOption"), u"POSTER_2");
        EXPECT_EQ(At<DWORD>(work, kOffPagesPerSheet), 1u);
        EXPECT_EQ(At<DWORD>(work, kOffWatermarkOn), 0u);
        EXPECT_EQ(TextAt(work, kOffWatermarkName), u" [none]");
        EXPECT_EQ(At<short>(work, kOffDuplex), 1);
        for (int i = 0; i < 25; ++i) EXPECT_EQ(At<DWORD>(work, kOffFinishingFlags + 4 * i), 1u) << i;
        // The 3 x 3 row names the driver's poster option by its keyword (not the default one).
        Choose(page, 503, u"3 x 3 Poster");
        EXPECT_EQ(OptionOf(page, u"QXPosterPrintingOption"), u"POSTER_3");
        ASSERT_TRUE(ContextOf(page)->plugin);
        EXPECT_EQ(ContextOf(page)->plugin->QuickSets().m_posterSize, 3);

        // Grayscale FALSE prints in colour.
        Choose(page, sid::kTaskList, u"Photo Printing");
        POPTITEM color = PubItemOf(page, DMPUB_COLOR);
        EXPECT_EQ(At<DWORD>(work, kOffPrintColorAsGray), 0u);
        EXPECT_EQ(OptionOf(page, u"ColorMode"), u"Color");
        if (color) {
          EXPECT_EQ(color->Sel, 1);
        }
        Choose(page, 503, u"On");
        EXPECT_EQ(At<DWORD>(work, kOffPrintColorAsGray), 1u);
        EXPECT_EQ(OptionOf(page, u"ColorMode"), u"Mono");
        EXPECT_EQ(OptionOf(page, u"QXPrintInGrayScale"), u"TRUE");
        if (color) {
          EXPECT_EQ(color->Sel, 0);
        }
      },
      &out);
}

std::string TrayRecord(const std::u16string& name, DWORD id) {
  std::string out(reinterpret_cast<const char*>(name.c_str()), (name.size() + 1) * 2);
  out.append(reinterpret_cast<const char*>(&id), 4);
  return out;
}

// A new paper refills the tray row and applies its tray; the tray id comes from the published
// table, and any table that does not hold the record gives the default tray.
TEST_F(PrintingShortcutsTab, ThePaperBringsItsTrayFromThePublishedTable) {
  Install(qxtest::PrinterModel::InkJet);
  const std::string good = TrayRecord(u"Automatically Select", 901) + TrayRecord(u"Tray 1", 902) +
                           TrayRecord(u"Tray 2", 903) + TrayRecord(u"Manual Feed", 904);
  DWORD defaultTray = 0;
  const struct {
    const char* name;
    DWORD count;
    std::string table;
    bool fromTable;
  } rows[] = {
      {"no table", 0, "", false},
      {"the table", 4, good, true},
      {"a count beyond the table", 100000, good.substr(0, 30), false},
      {"a name without its end", 4, good.substr(0, 20), false},
      {"a count that wraps the size, the record within the bytes", 0x4EC4EC4F, good, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.table.empty()) {
      DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"QXTrayCount"));
      DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"QXTRAYINFOREGDATA"));
    } else {
      SetDword(u"QXTrayCount", row.count);
      SetBinary(u"QXTRAYINFOREGDATA", row.table);
    }
    std::vector<BYTE> out;
    Open(
        [&](HWND, HWND page) {
          Choose(page, sid::kTaskList, u"Every Paper Setting");
          DocFeatureRecord* bin = TabOf(page)->Record(2);
          ASSERT_EQ(std::u16string(bin->szFeature), u"InputBin");
          Choose(page, 505, u"Tray 1");
          POPTITEM source = PubItemOf(page, DMPUB_DEFSOURCE);
          ASSERT_TRUE(source);
          const DWORD tray = At<DWORD>(WorkOf(page), kOffTrackedSource);
          if (!row.fromTable) {
            if (!defaultTray) defaultTray = tray;
            EXPECT_EQ(tray, defaultTray);
          } else {
            ASSERT_GE(source->Sel, 1);
            EXPECT_EQ(tray, 901u + static_cast<DWORD>(source->Sel));
            // A new paper refills the tray list and applies the tray again.
            DWORD zero = 0;
            std::memcpy(WorkOf(page) + kOffTrackedSource, &zero, 4);
            Choose(page, 501, u"Legal");
            EXPECT_EQ(OptionOf(page, u"PaperSize"), u"LEGAL");
            EXPECT_EQ(At<DWORD>(WorkOf(page), kOffTrackedSource), 901u + static_cast<DWORD>(source->Sel));
            EXPECT_EQ(Selected(GetDlgItem(page, 505)), u"Tray 1");
          }
        },
        &out);
  }
}

// Stored option indexes come back when the sheet opens on the stored task, but only indexes the
// task's options have.
TEST_F(PrintingShortcutsTab, StoredIndexesOutsideTheOptionsAreNotTaken) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> in = DefaultDevmode();
  BYTE* pdm = PrivateOf(in);
  const std::u16string name = u"General Everyday Printing";
  std::memcpy(pdm + kOffShortcutName, name.c_str(), (name.size() + 1) * 2);
  const int stored[3] = {200, -1, 1};
  for (int i = 0; i < 3; ++i) std::memcpy(pdm + kOffShortcutIndexes + 4 * i, &stored[i], 4);
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        CDocCentricPage* tab = TabOf(page);
        ASSERT_EQ(tab->m_nFeatureCount, 6);
        EXPECT_EQ(tab->Record(0)->nCurrent, 1) << "200 keeps the task's Normal";
        EXPECT_EQ(tab->Record(1)->nCurrent, 0) << "-1 keeps the task's Letter";
        EXPECT_EQ(tab->Record(2)->nCurrent, 1) << "a stored index within the options is taken";
        EXPECT_EQ(Selected(GetDlgItem(page, 505)), Entries(GetDlgItem(page, 505)).at(1));
      },
      &out, in);
}

// ---- Help ----

TEST_F(PrintingShortcutsTab, HelpMapsHoldEveryRowWithinFortyFourPairs) {
  Install(qxtest::PrinterModel::InkJet);
  std::string tenRows = "<DocSetting><name>Ten</name>";
  for (const char* f : {"PaperSize", "MediaType", "InputBin", "Orientation", "PrintQuality", "QXPrintInGrayScale",
                        "PagesPerSheet", "Duplex"}) {
    tenRows += std::string("<DocFeature><name>") + f + "</name><resource_id>5910</resource_id><help_id>16000</help_id>"
               "<DocOption><name>A</name><resource_id>5935</resource_id></DocOption></DocFeature>";
  }
  tenRows += "<DocFeature><name>Scaling</name><help_id>16001</help_id><DocOption><name>100</name></DocOption>"
             "</DocFeature><DocFeature><name>Copies</name><help_id>16002</help_id><DocOption><name>1</name>"
             "</DocOption></DocFeature></DocSetting>";
  WriteTasks(tenRows);
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        CDocCentricPage* tab = TabOf(page);
        ASSERT_EQ(tab->m_nFeatureCount, 10);
        DWORD map[98];
        std::fill(std::begin(map), std::end(map), 0xAAAAAAAAu);
        // 43 pairs and the closing {0, 0}: 44.
        int pairs = tab->BuildHelpIdMap(ContextOf(page), map, 49);
        EXPECT_EQ(pairs, 43);
        EXPECT_EQ(map[2 * 42], DWORD(sid::kLogo));
        EXPECT_EQ(map[2 * 43], 0u);
        EXPECT_EQ(map[2 * 43 + 1], 0u);
        EXPECT_EQ(map[2 * 44], 0xAAAAAAAAu);
        auto helpOf = [&](DWORD control) -> DWORD {
          for (int i = 0; map[2 * i]; ++i) {
            if (map[2 * i] == control) return map[2 * i + 1];
          }
          return 0;
        };
        EXPECT_EQ(helpOf(501), 16000u);
        EXPECT_EQ(helpOf(500), 16000u) << "the label has the row's help";
        EXPECT_EQ(helpOf(684), DWORD(-1)) << "picture holders have none";
        EXPECT_EQ(helpOf(sid::kScalingSpin), 16001u);
        EXPECT_EQ(helpOf(sid::kCopiesEdit), 16002u);
        EXPECT_EQ(helpOf(sid::kTaskList), 15491u);

        // F1 on a row's list goes to the help file with that map.
        platform::testing::ResetUiScript();
        HELPINFO info{};
        info.cbSize = sizeof(info);
        info.iCtrlId = 501;
        info.hItemHandle = GetDlgItem(page, 501);
        SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        bool found = false;
        for (const auto& c : platform::testing::UiCalls()) {
          if (c.kind != "HtmlHelp") continue;
          found = true;
          EXPECT_EQ(c.owner, GetDlgItem(page, 501));
          EXPECT_NE(c.detail.find(u"501=16000"), std::u16string::npos);
        }
        EXPECT_TRUE(found);
      },
      &out);
}

// ---- Pictures of the other layouts ----

TEST_F(PrintingShortcutsTab, ShowsUnderArabicAndOnTheRollPrinter) {
  Install(qxtest::PrinterModel::InkJet, u"Arabic", 0x0401);
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet, HWND page) {
        EXPECT_EQ(platform::PageTemplateId(page), 394);
        EXPECT_NE(GetDlgItem(page, 501), nullptr);
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, Picture("shortcuts_arabic.png")));
      },
      &out);
  ClosePrinter(printer_);
  printer_ = nullptr;
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  Open(
      [&](HWND sheet, HWND page) {
        EXPECT_EQ(platform::PageTemplateId(page), 393);
        HWND printedOn = GetDlgItem(page, sid::kPreviewDimensions);
        EXPECT_TRUE(Visible(printedOn));
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(sid::kPreviewDimensions, BN_CLICKED), 0);
        EXPECT_FALSE(Text(printedOn).empty());
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, Picture("shortcuts_large.png")));
      },
      &out);
}

// ---- Rules of the rows on a task of their own ----

// A task whose rows reach the sepia, collate, pages-per-sheet and booklet rules, with the Scaling
// row (100) after its four pages per sheet; and a portrait booklet.
const char kRuleTasks[] =
    "<DocSetting><name>Layout Rules</name>"
    "<DocFeature><name>Orientation</name><resource_id>5913</resource_id><select_option>LANDSCAPE_CC90</select_option>"
    "<DocOption><name>PORTRAIT</name><resource_id>3072</resource_id></DocOption>"
    "<DocOption><name>LANDSCAPE_CC90</name><resource_id>3073</resource_id></DocOption></DocFeature>"
    "<DocFeature><name>PagesPerSheet</name><resource_id>5916</resource_id><select_option>FOUR</select_option>"
    "<DocOption><name>ONE</name></DocOption><DocOption><name>TWO</name></DocOption><DocOption><name>FOUR</name>"
    "</DocOption><DocOption><name>SIX</name></DocOption><DocOption><name>NINE</name></DocOption>"
    "<DocOption><name>SIXTEEN</name></DocOption></DocFeature>"
    "<DocFeature><name>Duplex</name><resource_id>5914</resource_id><select_option>None</select_option>"
    "<DocOption><name>None</name><resource_id>5930</resource_id></DocOption>"
    "<DocOption><name>LeftEdgeBinding</name><resource_id>5933</resource_id></DocOption></DocFeature>"
    "<DocFeature><name>QXPrintInGrayScale</name><resource_id>5915</resource_id>"
    "<select_option>QXPrintInSepia</select_option><DocOption><name>FALSE</name><resource_id>5935</resource_id>"
    "</DocOption><DocOption><name>TRUE</name><resource_id>5936</resource_id></DocOption>"
    "<DocOption><name>QXPrintInSepia</name><resource_id>5941</resource_id></DocOption></DocFeature>"
    "<DocFeature><name>Collate</name><resource_id>5921</resource_id><select_option>Enabled</select_option>"
    "<DocOption><name>Enabled</name></DocOption><DocOption><name>Disabled</name></DocOption></DocFeature>"
    "<DocFeature><name>Scaling</name><help_id>15517</help_id><DocOption><name>100</name></DocOption></DocFeature>"
    "</DocSetting>"
    "<DocSetting><name>Portrait Booklet</name>"
    "<DocFeature><name>Orientation</name><resource_id>5913</resource_id><select_option>PORTRAIT</select_option>"
    "<DocOption><name>PORTRAIT</name><resource_id>3072</resource_id></DocOption>"
    "<DocOption><name>LANDSCAPE_CC90</name><resource_id>3073</resource_id></DocOption></DocFeature>"
    "<DocFeature><name>Duplex</name><resource_id>5914</resource_id><select_option>LeftEdgeBinding</select_option>"
    "<DocOption><name>None</name><resource_id>5930</resource_id></DocOption>"
    "<DocOption><name>LeftEdgeBinding</name><resource_id>5933</resource_id></DocOption></DocFeature>"
    "</DocSetting>";
// The controls of the first task's rows.
constexpr int kOrientationList = 501, kPagesList = 503, kDuplexList = 505, kGrayList = 507, kCollateBox = 508;
const char16_t kBookletName[] = u"Booklet, left & edge binding";

TEST_F(PrintingShortcutsTab, SepiaAndCollateRowsWriteTheirRules) {
  Install(qxtest::PrinterModel::InkJet);
  WriteTasks(kRuleTasks);
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        CDocCentricPage* tab = TabOf(page);
        ASSERT_EQ(Text(GetDlgItem(page, sid::kTaskList)), u"Layout Rules");
        ASSERT_EQ(tab->m_nFeatureCount, 6);
        const BYTE* work = WorkOf(page);
        POPTITEM color = PubItemOf(page, DMPUB_COLOR);
        // The task's sepia choice, then grayscale, then sepia again.
        const struct {
          const char16_t* choice;
          DWORD sepia, gray;
          const char16_t *sepiaOption, *grayOption, *colorMode;
          LONG colorItem;
        } colours[] = {{nullptr, 1, 0, u"On", u"FALSE", u"Color", 1},
                       {u"On", 0, 1, u"Off", u"TRUE", u"Mono", 0},
                       {u"Sepia", 1, 0, u"On", u"FALSE", u"Color", 1}};
        for (const auto& row : colours) {
          SCOPED_TRACE(row.choice ? platform::Utf16ToUtf8(row.choice) : "the task's choice");
          if (row.choice) Choose(page, kGrayList, row.choice);
          EXPECT_EQ(At<DWORD>(work, kOffSepia), row.sepia);
          EXPECT_EQ(At<DWORD>(work, kOffPrintColorAsGray), row.gray);
          EXPECT_EQ(OptionOf(page, u"QXPrintInSepia"), row.sepiaOption);
          EXPECT_EQ(OptionOf(page, u"QXPrintInGrayScale"), row.grayOption);
          EXPECT_EQ(OptionOf(page, u"ColorMode"), row.colorMode);
          if (color) {
            EXPECT_EQ(color->Sel, row.colorItem);
          }
          tab->UpdatePreviewState(ContextOf(page));
          EXPECT_EQ(tab->m_PreviewState.bSepia, static_cast<int>(row.sepia)) << "the preview shows sepia";
        }

        // Collate: the task's Enabled checks the box and the copies item's box; the box clears both.
        POPTITEM copies = PubItemOf(page, DMPUB_COPIES_COLLATE);
        ASSERT_TRUE(copies);
        HWND box = GetDlgItem(page, kCollateBox);
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_TRUE(copies->Flags & OPTIF_ECB_CHECKED);
        SendMessageW(box, BM_CLICK, 0, 0);
        EXPECT_FALSE(copies->Flags & OPTIF_ECB_CHECKED);
        EXPECT_EQ(std::u16string(tab->Record(4)->ppszOptionNames[tab->Record(4)->nCurrent]), u"Disabled");
        SendMessageW(box, BM_CLICK, 0, 0);
        EXPECT_TRUE(copies->Flags & OPTIF_ECB_CHECKED);
      },
      &out);
}

// Each list position of the pages-per-sheet row, chosen over a booklet fitted to another paper,
// without and with manual two-sided printing offered.
TEST_F(PrintingShortcutsTab, PagesPerSheetRowsWriteTheirRules) {
  Install(qxtest::PrinterModel::InkJet);
  WriteTasks(kRuleTasks);
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual two-sided printing offered" : "no manual two-sided printing");
    if (manual) UseDriverPrintProcessor();
    std::vector<BYTE> out;
    Open(
        [&](HWND, HWND page) {
          CDocCentricPage* tab = TabOf(page);
          const BYTE* work = WorkOf(page);
          ASSERT_EQ(ContextOf(page)->featureModel->IsManualDuplexAvailable() != 0, manual);
          // Each list position gives its pages-per-sheet code, in the row's record and the core
          // driver's pages-per-sheet item. Chosen over a booklet fitted to another paper: two pages per
          // sheet keep the booklet and any other choice ends it; several pages per sheet end the fit
          // and the scale; two-sided printing turns with the pages (landscape, pages flipped up).
          POPTITEM nup = PubItemOf(page, DMPUB_NUP), duplexItem = PubItemOf(page, DMPUB_DUPLEX);
          ASSERT_TRUE(nup && duplexItem);
          const struct {
            const char16_t* name;
            DWORD code;
            short duplex;
          } pages[] = {{u"TWO", 2, 3},  {u"FOUR", 3, 2},    {u"SIX", 4, 3},
                       {u"NINE", 5, 2}, {u"SIXTEEN", 6, 2}, {u"ONE", 1, 2}};
          for (const auto& row : pages) {
            SCOPED_TRACE(platform::Utf16ToUtf8(row.name));
            Choose(page, kDuplexList, kBookletName);
            const DWORD on = 1, scale = 150;
            std::memcpy(WorkOf(page) + kOffFitToOther, &on, 4);
            std::memcpy(WorkOf(page) + kOffScaleChoice, &on, 4);
            std::memcpy(WorkOf(page) + kOffScalePercent, &scale, 4);
            Choose(page, kPagesList, row.name);
            const bool booklet = row.code == 2, several = row.code != 1;
            EXPECT_EQ(At<DWORD>(work, kOffPagesPerSheet), row.code);
            EXPECT_EQ(tab->Record(1)->nCurrent, static_cast<int>(row.code) - 1);
            EXPECT_EQ(nup->Sel, booklet ? 6 : static_cast<LONG>(row.code) - 1);
            EXPECT_EQ(At<DWORD>(work, kOffBooklet), booklet ? 1u : 0u);
            EXPECT_EQ(At<DWORD>(work, kOffFitToOther), several ? 0u : 1u);
            EXPECT_EQ(At<DWORD>(work, kOffScaleChoice), several ? 0u : 1u);
            EXPECT_EQ(At<DWORD>(work, kOffScalePercent), several ? 100u : 150u);
            EXPECT_EQ(At<short>(work, kOffDuplex), row.duplex);
            EXPECT_EQ(duplexItem->Sel, row.duplex == 2 ? 1 : 2);
          }
        },
        &out);
  }
}

// A booklet binds at the top of landscape pages only: the flip-up flag with the orientation the
// task set before it, also a portrait booklet chosen after a landscape one, up to the devmode the
// sheet returns.
TEST_F(PrintingShortcutsTab, ABookletFlipsLandscapePagesUp) {
  Install(qxtest::PrinterModel::InkJet);
  const std::string rules = kRuleTasks;
  const std::string portrait = rules.substr(rules.find("<DocSetting><name>Portrait Booklet"));
  std::string landscape = portrait;
  landscape.replace(landscape.find("Portrait Booklet"), 16, "Landscape Booklet");
  landscape.replace(landscape.find("<select_option>PORTRAIT"), 23, "<select_option>LANDSCAPE_CC90");
  WriteTasks(portrait + landscape);
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet, HWND page) {
        const BYTE* work = WorkOf(page);
        // The first task was applied as the sheet opened.
        const struct {
          const char16_t* task;
          short orientation;
          DWORD flipUp;
        } rows[] = {{u"Portrait Booklet", 1, 0}, {u"Landscape Booklet", 2, 1}, {u"Portrait Booklet", 1, 0}};
        for (const auto& row : rows) {
          SCOPED_TRACE(platform::Utf16ToUtf8(row.task));
          if (Text(GetDlgItem(page, sid::kTaskList)) != row.task) Choose(page, sid::kTaskList, row.task);
          EXPECT_EQ(At<short>(work, kOffOrientation), row.orientation);
          EXPECT_EQ(At<DWORD>(work, kOffBooklet), 1u);
          EXPECT_EQ(At<short>(work, kOffDuplex), 3);
          EXPECT_EQ(At<DWORD>(work, kOffFlipUp), row.flipUp);
          TabOf(page)->UpdatePreviewState(ContextOf(page));
          EXPECT_EQ(TabOf(page)->m_PreviewState.bFlipPagesUp, static_cast<int>(row.flipUp));
        }
        Press(sheet, IDOK);
      },
      &out);
  BYTE* pdm = PrivateOf(out);
  EXPECT_EQ(At<DWORD>(pdm, kOffBooklet), 1u);
  EXPECT_EQ(At<DWORD>(pdm, kOffFlipUp), 0u) << "a portrait booklet returns without flip-up";
}

// Clicks the preview of another tab of the sheet (its portrait button, 442 on every tab, turns the
// page over to the other orientation); the page whose preview shows the result.
HWND ClickPreviewOn(HWND sheet, const char16_t* title) {
  HWND page = ShowPage(sheet, title);
  EXPECT_TRUE(page) << "no tab " << platform::Utf16ToUtf8(title);
  if (page) SendMessageW(GetDlgItem(page, sid::kPreviewPort), BM_CLICK, 0, 0);
  return page;
}

// Flip pages up of a booklet follows the orientation the sheet ends with, whichever way it changed
// after the booklet was chosen: the orientation row of a task (chosen by hand, or a row after the
// booklet's), the preview of any tab, the picture of Watermark Details. The sheet returns the booklet,
// its orientation and its flip-up, and the preview draws them.
TEST_F(PrintingShortcutsTab, ABookletsFlipUpFollowsTheOrientationItEndsWith) {
  Install(qxtest::PrinterModel::InkJet);
  // Advanced mode: the Effects tab with its Watermark Details dialog is offered; a stapler unit: the
  // Output tab is.
  UseDriverPrintProcessor();
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Name: \"Accessory Output Bins\"\n    *FeatureType: PRINTER_PROPERTY\n"
                                                "    *DefaultOption: None",
                                      "*Name: \"Accessory Output Bins\"\n    *FeatureType: PRINTER_PROPERTY\n"
                                      "    *DefaultOption: StaplerUnitA"));
  // Booklets whose binding row comes before their orientation row.
  auto bindingFirst = [](const std::string& name, const std::string& orientation) {
    return "<DocSetting><name>" + name + "</name>"
           "<DocFeature><name>Duplex</name><resource_id>5914</resource_id><select_option>LeftEdgeBinding"
           "</select_option><DocOption><name>None</name><resource_id>5930</resource_id></DocOption>"
           "<DocOption><name>LeftEdgeBinding</name><resource_id>5933</resource_id></DocOption></DocFeature>"
           "<DocFeature><name>Orientation</name><resource_id>5913</resource_id><select_option>" + orientation +
           "</select_option><DocOption><name>PORTRAIT</name><resource_id>3072</resource_id></DocOption>"
           "<DocOption><name>LANDSCAPE_CC90</name><resource_id>3073</resource_id></DocOption></DocFeature>"
           "</DocSetting>";
  };
  WriteTasks(kRuleTasks + bindingFirst("Landscape Binding First", "LANDSCAPE_CC90") +
             bindingFirst("Portrait Binding First", "PORTRAIT"));
  const struct {
    const char* name;
    const char16_t* task;  // chosen first; "Layout Rules" is landscape, "Portrait Booklet" portrait
    // The change after the task; the page whose preview shows the result.
    std::function<HWND(HWND sheet, HWND page)> change;
    short orientation;  // what the sheet ends with
  } rows[] = {
      {"the orientation row chosen after the booklet", u"Layout Rules",
       [](HWND, HWND page) {
         Choose(page, kDuplexList, kBookletName);
         Choose(page, kOrientationList, u"Portrait");
         return page;
       },
       1},
      {"a landscape task whose booklet row comes before its orientation row, after a portrait one",
       u"Portrait Booklet",
       [](HWND, HWND page) {
         Choose(page, sid::kTaskList, u"Landscape Binding First");
         return page;
       },
       2},
      {"a portrait task whose booklet row comes before its orientation row, after a landscape one",
       u"Layout Rules",
       [](HWND, HWND page) {
         Choose(page, sid::kTaskList, u"Portrait Binding First");
         return page;
       },
       1},
      {"the preview of Printing Shortcuts", u"Portrait Booklet",
       [](HWND, HWND page) {
         SendMessageW(page, WM_COMMAND, MAKEWPARAM(sid::kPreviewPort, BN_CLICKED), 0);
         return page;
       },
       2},
      {"the preview of Paper/Quality", u"Portrait Booklet",
       [](HWND sheet, HWND) { return ClickPreviewOn(sheet, u"Paper/Quality"); }, 2},
      {"the preview of Color", u"Portrait Booklet", [](HWND sheet, HWND) { return ClickPreviewOn(sheet, u"Color"); },
       2},
      {"the preview of Accounting", u"Portrait Booklet",
       [](HWND sheet, HWND) { return ClickPreviewOn(sheet, u"Accounting"); }, 2},
      {"the preview of Output", u"Portrait Booklet", [](HWND sheet, HWND) { return ClickPreviewOn(sheet, u"Output"); },
       2},
      {"the preview of Effects", u"Portrait Booklet", [](HWND sheet, HWND) { return ClickPreviewOn(sheet, u"Effects"); },
       2},
      {"the picture of Watermark Details, then OK", u"Portrait Booklet",
       [](HWND sheet, HWND) {
         HWND effects = ShowPage(sheet, u"Effects");
         EXPECT_TRUE(effects);
         bool turned = false;
         platform::testing::SetModalHook([&turned](HWND dialog) {
           SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(sid::kPreviewPort, BN_CLICKED), 0);
           SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
           turned = true;
         });
         if (effects) SendMessageW(GetDlgItem(effects, EffectsIds::kEditWatermark), BM_CLICK, 0, 0);
         platform::testing::SetModalHook(nullptr);
         EXPECT_TRUE(turned) << "Watermark Details opened";
         return effects;
       },
       2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> out;
    struct {
      short orientation = 0;
      INT booklet = 0, flipUp = -1;
    } drawn;
    Open(
        [&](HWND sheet, HWND page) {
          if (Text(GetDlgItem(page, sid::kTaskList)) != row.task) Choose(page, sid::kTaskList, row.task);
          HWND shown = row.change(sheet, page);
          ASSERT_TRUE(shown);
          ASSERT_EQ(At<DWORD>(WorkOf(page), kOffBooklet), 1u);
          InvalidateRect(shown, nullptr, TRUE);
          UpdateWindow(shown);
          const CPagePreview* preview = ContextOf(shown)->preview;
          ASSERT_TRUE(preview);
          drawn = {preview->nOrientation, preview->nBooklet, preview->bFlipPagesUp};
          Press(sheet, IDOK);
        },
        &out);
    const DWORD flipUp = row.orientation == 2 ? 1 : 0;
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.data())->dmOrientation, row.orientation);
    EXPECT_EQ(At<DWORD>(PrivateOf(out), kOffBooklet), 1u);
    EXPECT_EQ(At<DWORD>(PrivateOf(out), kOffFlipUp), flipUp);
    EXPECT_EQ(drawn.orientation, row.orientation);
    EXPECT_EQ(drawn.booklet, 1);
    EXPECT_EQ(drawn.flipUp, static_cast<INT>(flipUp)) << "the preview draws the flip-up the sheet returns";
  }
}

// A landscape task chosen while the sheet is landscape keeps it: the orientation row names its two
// options apart, and the sheet returns a landscape devmode.
TEST_F(PrintingShortcutsTab, ALandscapeTaskChosenOnALandscapeSheetStaysLandscape) {
  Install(qxtest::PrinterModel::InkJet);
  const std::string rules = kRuleTasks;
  const size_t booklet = rules.find("<DocSetting><name>Portrait Booklet");
  std::string landscape = rules.substr(booklet);
  landscape.replace(landscape.find("Portrait Booklet"), 16, "Landscape Booklet");
  landscape.replace(landscape.find("<select_option>PORTRAIT"), 23, "<select_option>LANDSCAPE_CC90");
  // The landscape booklet first, applied as the sheet opens; then the landscape task of the rules.
  WriteTasks(landscape + rules);
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet, HWND page) {
        const BYTE* work = WorkOf(page);
        ASSERT_EQ(Text(GetDlgItem(page, sid::kTaskList)), u"Landscape Booklet");
        const char16_t* tasks[] = {u"Layout Rules", u"Portrait Booklet", u"Landscape Booklet", u"Layout Rules"};
        const short orientations[] = {2, 1, 2, 2};
        for (size_t i = 0; i < std::size(tasks); ++i) {
          SCOPED_TRACE(platform::Utf16ToUtf8(tasks[i]));
          Choose(page, sid::kTaskList, tasks[i]);
          EXPECT_EQ(At<short>(work, kOffOrientation), orientations[i]);
          EXPECT_EQ(OptionOf(page, u"Orientation"), orientations[i] == 2 ? u"LANDSCAPE_CC90" : u"PORTRAIT");
          EXPECT_EQ(Entries(GetDlgItem(page, kOrientationList)), (std::vector<std::u16string>{u"Portrait", u"Landscape"}));
        }
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmOrientation, DMORIENT_LANDSCAPE);
}

// A scale other than 100 typed into the Scaling row is the Effects tab's resize: it ends a booklet
// and several pages per sheet (page order back to the first), and the rows applied later keep that.
// At 100 the layout stands, also the task's own four pages per sheet that its Scaling row follows.
TEST_F(PrintingShortcutsTab, AScaleOtherThanFullSizeEndsBookletsAndSeveralPagesPerSheet) {
  Install(qxtest::PrinterModel::InkJet);
  WriteTasks(kRuleTasks);
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        BYTE* work = WorkOf(page);
        const struct {
          const char* name;
          int list;  // 0: the task as chosen
          const char16_t* choice;
          bool fitted;  // fitting to another paper when the scale is typed
          const char16_t* typed;
          DWORD scale, pages, booklet, order;
        } rows[] = {{"the task's four pages per sheet", 0, nullptr, false, u"100", 100, 3, 0, 2},
                    {"fitted to another paper", 0, nullptr, true, u"100", 100, 3, 0, 2},
                    {"four pages per sheet", kPagesList, u"FOUR", false, u"150", 150, 1, 0, 0},
                    {"a booklet", kDuplexList, kBookletName, false, u"150", 150, 1, 0, 0},
                    {"a booklet at 100", kDuplexList, kBookletName, false, u"100", 100, 2, 1, 2}};
        for (const auto& row : rows) {
          SCOPED_TRACE(row.name);
          Choose(page, sid::kTaskList, u"Layout Rules");
          if (row.list) {
            Choose(page, row.list, row.choice);
          } else {
            EXPECT_EQ(Selected(GetDlgItem(page, kPagesList)), u"FOUR");
            EXPECT_EQ(At<DWORD>(work, kOffPagesPerSheet), 3u) << "the task's Scaling row kept its pages per sheet";
          }
          const DWORD order = 2, fitted = row.fitted ? 1 : 0, otherPaper = 9999;
          std::memcpy(work + kOffNUpOrder, &order, 4);
          std::memcpy(work + kOffFitToOther, &fitted, 4);
          std::memcpy(work + kOffFitPaper, &otherPaper, 4);
          ASSERT_NE(At<DWORD>(work, kOffPagesPerSheet), 1u);
          Type(page, sid::kScalingEdit, row.typed, true);
          EXPECT_EQ(At<DWORD>(work, kOffScalePercent), row.scale);
          EXPECT_EQ(At<DWORD>(work, kOffFitToOther), 0u) << "a scale ends fitting to another paper";
          EXPECT_EQ(At<DWORD>(work, kOffFitPaper), static_cast<DWORD>(TabOf(page)->m_devmode->dmPaperSize));
          EXPECT_EQ(At<DWORD>(work, kOffBooklet), row.booklet);
          EXPECT_EQ(At<DWORD>(work, kOffPagesPerSheet), row.pages);
          EXPECT_EQ(At<DWORD>(work, kOffNUpOrder), row.order);
          Choose(page, kPagesList, u"TWO");
          EXPECT_EQ(At<DWORD>(work, kOffBooklet), row.booklet) << "a later row brings no booklet back";
        }
      },
      &out);
}

// Reopened on a stored task that is not the first, the list shows it and its rows take the stored
// option indexes.
TEST_F(PrintingShortcutsTab, ReopensOnAStoredTaskOtherThanTheFirst) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> in = DefaultDevmode();
  BYTE* pdm = PrivateOf(in);
  const std::u16string name = u"Booklet and Posters";
  std::memcpy(pdm + kOffShortcutName, name.c_str(), (name.size() + 1) * 2);
  const DWORD stored[3] = {2, 1, 0};
  std::memcpy(pdm + kOffShortcutIndexes, stored, sizeof(stored));
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        CDocCentricPage* tab = TabOf(page);
        EXPECT_EQ(Text(GetDlgItem(page, sid::kTaskList)), name);
        EXPECT_EQ(std::u16string(tab->m_szTaskName), name);
        EXPECT_EQ(At<DWORD>(WorkOf(page), kOffShortcutCustom), 0u);
        ASSERT_EQ(tab->m_nFeatureCount, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tab->Record(i)->nCurrent, static_cast<int>(stored[i])) << i;
        EXPECT_EQ(Selected(GetDlgItem(page, 501)), u"FOUR");
        EXPECT_EQ(Selected(GetDlgItem(page, 503)), u"2 x 2 Poster");
      },
      &out, in);
}

// The tab commits the sheet when it is the last page shown; its change check drives the Apply
// button, counts what the image enhancement options changed, and names the settings unsaved for
// the quick-set bars of the other tabs.
TEST_F(PrintingShortcutsTab, CommitsTheSheetAndTellsApplyAndTheQuickSetBars) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet, HWND page) {
        auto applyOn = [&] { return IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0; };
        TabPageContext* context = ContextOf(page);
        CQuickSetManager& quickSets = context->plugin->QuickSets();
        ASSERT_EQ(context->position, context->featureModel->m_pagePosition) << "the last page shown";
        // Custom settings as the sheet opened (the test printer's quick sets never match): a task.
        Choose(page, sid::kTaskList, u"Photo Printing");
        EXPECT_TRUE(applyOn());
        Press(sheet, ID_APPLY_NOW);
        EXPECT_FALSE(applyOn());
        EXPECT_EQ(TextAt(SheetDmOf(page), kOffShortcutName), u"Photo Printing") << "committed by this page";
        EXPECT_EQ(At<DWORD>(SheetDmOf(page), kOffShortcutIndexes + 4 * 1), 0u);

        // A row away from the stored choice and back.
        Choose(page, 503, u"On");
        EXPECT_TRUE(applyOn());
        Choose(page, 503, u"Off");
        EXPECT_FALSE(applyOn());

        // Image enhancement options changed from the task's button.
        DocFeatureRecord* photo = TabOf(page)->Record(3);
        ASSERT_EQ(std::u16string(photo->szFeature), u"DigitalPhotography");
        platform::testing::SetModalHook([](HWND dialog) {
          SendMessageW(GetDlgItem(dialog, IDC_ONREDEYE), BM_CLICK, 0, 0);
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        });
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(photo->nControlId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, static_cast<int>(photo->nControlId))));
        platform::testing::SetModalHook(nullptr);
        EXPECT_TRUE(applyOn()) << "the options the dialog changed";
        EXPECT_EQ(context->plugin->PaperMediaTab()->m_imageDlg.bChanged, 0) << "read once";
        Press(sheet, ID_APPLY_NOW);

        // A quick set saved on Paper/Quality (the bar shows it), then a change here: the bars show
        // unsaved settings.
        HWND paper = ShowPage(sheet, u"Paper/Quality");
        ASSERT_TRUE(paper);
        HWND combo = GetDlgItem(paper, IDC_CBO_PRESET);
        HWND typed = GetDlgItem(combo, 1001);
        SetFocus(typed);
        SetWindowTextW(typed, u"");
        platform::testing::TypeText(u"Photos", typed);
        platform::testing::PumpMessages(paper);
        SendMessageW(GetDlgItem(paper, IDC_BTN_SAVE_PRESET), BM_CLICK, 0, 0);
        const std::u16string picked = Text(combo);
        ASSERT_EQ(picked, u"Photos");
        ASSERT_EQ(quickSets.m_selected, 1u);
        DWORD zero = 0;
        std::memcpy(WorkOf(page) + kOffShortcutCustom, &zero, 4);
        ASSERT_EQ(ShowPage(sheet, kTitle), page);
        Choose(page, sid::kTaskList, u"General Everyday Printing");
        EXPECT_EQ(quickSets.m_selected, 0u);
        EXPECT_EQ(std::u16string(quickSets.ShownName()), std::u16string(quickSets.PlaceholderText()));
        ASSERT_EQ(ShowPage(sheet, u"Paper/Quality"), paper);
        EXPECT_EQ(Text(combo), std::u16string(quickSets.PlaceholderText())) << "not " << platform::Utf16ToUtf8(picked);
      },
      &out, {}, false);
}

// Each cover section's own flag shows its own cover in the preview, and only with the sections on.
TEST_F(PrintingShortcutsTab, ThePreviewShowsTheCoverSections) {
  Install(qxtest::PrinterModel::InkJet);
  std::vector<BYTE> out;
  Open(
      [&](HWND, HWND page) {
        for (const qxtest::CoverRow& row : qxtest::kCoverRows) {
          SCOPED_TRACE(row.name);
          qxtest::WriteCoverRow(WorkOf(page), row);
          InvalidateRect(page, nullptr, TRUE);
          UpdateWindow(page);
          qxtest::ExpectCovers(TabOf(page)->m_PreviewState, row);
        }
      },
      &out);
}

}  // namespace
