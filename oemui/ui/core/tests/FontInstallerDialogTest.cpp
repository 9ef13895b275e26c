// The font installer as a person meets it: printer properties, the Device Settings page's
// font-installer button, the dialog with the fonts of a folder beside the installed ones, Add,
// Remove and OK, and the printer's external font file afterwards; a user who may not change the
// printer, and a description without the installer.
#include <functional>

#include "DialogIds.h"
#include "FontInstallerTestSupport.h"
#include "SheetDriving.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr int kFontInstallerButton = 1513;  // the core driver's button on Device Settings
// The description's switch of the installer, up to its default option.
const std::string kOffered = "*Feature: QXFontInstaller\n{\n    *ConcealFromUI?: TRUE\n    *DefaultOption: TRUE";

// Reads a window's caption or control text into a zeroed 300-character buffer, so a failed read
// yields an empty string and longer texts are cut at 299 characters.
std::u16string WindowText(HWND w) {
  WCHAR text[300] = {};
  GetWindowTextW(w, text, 300);
  return text;
}

// Collects a list box's entries in display order: the count is asked once, then each text by
// index.
std::vector<std::u16string> ListTexts(HWND list) {
  std::vector<std::u16string> texts;
  // If LB_GETCOUNT fails it returns LB_ERR, which is negative, so the loop runs zero times and the
  // result is empty.
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // A fresh zeroed buffer per entry keeps a shorter entry from carrying the tail of the one
    // before.
    WCHAR text[300] = {};
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    texts.emplace_back(text);
  }
  return texts;
}

// Clicks the list's entry `index` as a person does (the list tells its dialog of the change).
void ClickEntry(HWND list, int index) {
  // The point is derived from the uniform item height: with a height of 16, entry 1 is hit at y =
  // 16 + 8 = 24, the middle of its row, 4 pixels from the left edge; this holds only while the
  // list is scrolled to its top.
  LRESULT height = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
  platform::testing::Click(list, 4, int(height) * index + int(height) / 2);
  // Pumping lets the list's selection-change notification reach the dialog before the caller reads
  // the state of its buttons.
  platform::testing::PumpMessages();
}

void PushButton(HWND dialog, int id) {
  // Sends the WM_COMMAND a click produces, with BN_CLICKED and the control's handle; SendMessageW
  // returns only after the dialog has handled it, so results can be read right after.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Types a folder into the folder box and presses Enter there.
void EnterFolder(HWND dialog, const std::u16string& folder) {
  HWND box = GetDlgItem(dialog, IDC_EDIT1);
  // Focus goes to the box first so the Return key is delivered to the folder box and not to the
  // default button.
  SetFocus(box);
  SetWindowTextW(box, folder.c_str());
  platform::testing::PressKey(VK_RETURN, box);
  // Pumping the dialog's messages lets the scan started by Enter finish and fill the lists before
  // the caller reads them.
  platform::testing::PumpMessages(dialog);
}

// Fixture with a printer whose description offers the font installer and defaults to PCL5, plus
// C:\fonts holding two PFM files and a cartridge with a third font; each test starts with no
// recorded installer runs.
class FontInstallerDialog : public DrvpanelFixture {
 protected:
  void SetUp() override {
    DrvpanelFixture::SetUp();
    // Appends the installer feature with TRUE and FALSE options; kOffered makes TRUE its default,
    // and the description test later flips it by editing that same text.
    ASSERT_TRUE(qxtest::AppendToFeatureFile(
        printer_, "\n" + kOffered + "\n    *Option: TRUE\n    {\n    }\n    *Option: FALSE\n    {\n    }\n}\n"));
    // The default PDL becomes PCL5, and the next line inserts a PCL5 option before PCL6 so the new
    // default is one of the listed options.
    ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*DefaultOption: PDL_PCL3", "*DefaultOption: PDL_PCL5"));
    ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Option: PDL_PCL6", "*Option: PDL_PCL5\n    {\n    }\n    *Option: PDL_PCL6"));
    // CreateDirectoryW fails when the folder already exists, which stops setup here.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\fonts", nullptr));
    ASSERT_TRUE(fonttest::WriteMachineFile(u"C:\\fonts\\alpha.pfm", qxtest::BuildPfm(fonttest::AlphaFont())));
    ASSERT_TRUE(fonttest::WriteMachineFile(u"C:\\fonts\\gamma.pfm", qxtest::BuildPfm(fonttest::GammaFont())));
    // The cartridge holds Beta, so scanning the folder yields three fonts from three files: Alpha,
    // Gamma and Beta.
    ASSERT_TRUE(fonttest::WriteMachineFile(
        u"C:\\fonts\\office.pcm", qxtest::BuildPcm("Office", {qxtest::BuildPfm(fonttest::BetaFont())})));
    // Clearing the record makes the later counts of runs cover only this test.
    platform::testing::ClearFontInstallerRuns();
  }
  void TearDown() override {
    // The hook captures the finished test's locals by reference; removing it before teardown keeps
    // a later modal window from calling into them.
    platform::testing::SetModalHook(nullptr);
    DrvpanelFixture::TearDown();
  }
  // Printer properties on `printer`: Device Settings, its font-installer button, `drive` on the
  // font installer's dialog when one opens, then `sheetButton` on the sheet. Whether the dialog
  // opened.
  bool RunThroughPrinterProperties(HANDLE printer, std::function<void(HWND)> drive, int sheetButton = IDOK) {
    // opened tells the caller the installer dialog appeared; sheetSeen drives the sheet only once,
    // since the hook also fires for dialogs opened from inside the installer.
    bool opened = false, sheetSeen = false;
    // The hook runs for each modal window in turn: first the property sheet, then, from inside the
    // button press, the installer dialog and anything it opens.
    platform::testing::SetModalHook([&](HWND window) {
      // The installer dialog is told apart by its caption; it is handed to the caller's function
      // and nothing else is done with it.
      if (WindowText(window) == u"DIMM Font Installer") {
        opened = true;
        drive(window);
        return;
      }
      if (sheetSeen) return;  // a dialog the font installer opens (the folder browser)
      sheetSeen = true;
      // Showing the Device Settings page creates its controls, which the button lookup below
      // needs.
      HWND settings = qxtest::ShowPage(window, u"Device Settings");
      EXPECT_NE(settings, nullptr);
      HWND button = GetDlgItem(settings, kFontInstallerButton);
      EXPECT_TRUE(button && IsWindowVisible(button));
      PushButton(settings, kFontInstallerButton);
      // The button press ran the installer's modal dialog to its end inside PushButton, so the
      // drive function has finished before the sheet button is pressed.
      qxtest::Press(window, sheetButton);
    });
    // PrinterPropertiesW blocks until the sheet closes; all driving happens in the hook during
    // this call.
    EXPECT_TRUE(PrinterPropertiesW(nullptr, printer));
    return opened;
  }
};

// Scans the folder, adds Alpha then Beta, checks both lists and the written file, then opens again
// and removes Beta, expecting the same file rewritten with Alpha only.
TEST_F(FontInstallerDialog, InstallThroughPrinterPropertiesEndToEnd) {
  std::vector<std::u16string> found, installed, foundAfterAdd, installedAfterAdd;
  bool addEnabled = false;
  ASSERT_TRUE(RunThroughPrinterProperties(printer_, [&](HWND dialog) {
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_STA_ADD_FONT)), u"Font(s) to be Added:");
    // Before a folder is scanned and an entry picked, Add stays disabled.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_BUTTON_ADD)));
    EnterFolder(dialog, u"C:\\fonts");
    EXPECT_TRUE(IsWindow(dialog)) << "Enter in the folder box scans, it does not close the dialog";
    HWND list = GetDlgItem(dialog, IDC_LIST1);
    found = ListTexts(list);
    installed = ListTexts(GetDlgItem(dialog, IDC_LIST2));
    ClickEntry(list, 0);  // Alpha
    addEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_BUTTON_ADD));
    PushButton(dialog, IDC_BUTTON_ADD);
    // Add takes the selected font out of the add list, so after Alpha leaves, Beta moves up to
    // index 0 and the second click also uses index 0.
    ClickEntry(list, 0);  // Beta, now first
    PushButton(dialog, IDC_BUTTON_ADD);
    foundAfterAdd = ListTexts(list);
    installedAfterAdd = ListTexts(GetDlgItem(dialog, IDC_LIST2));
    // The picture is taken with Gamma still in the add list and two fonts installed.
    EXPECT_TRUE(platform::testing::SnapshotWindow(dialog,
                                                  platform::testing::PictureFolder() + "/font_installer.png"));
    PushButton(dialog, IDOK);
  }));
  // The list shows display names, not file names; Beta comes from the cartridge yet lists beside
  // the two PFM fonts.
  EXPECT_EQ(found, (std::vector<std::u16string>{u"Alpha 12pt-It-Bd", u"Beta 10pt", u"Gamma 8pt-Lt"}));
  EXPECT_TRUE(installed.empty());
  EXPECT_TRUE(addEnabled);
  EXPECT_EQ(foundAfterAdd, (std::vector<std::u16string>{u"Gamma 8pt-Lt"}));
  EXPECT_EQ(installedAfterAdd, (std::vector<std::u16string>{u"Alpha 12pt-It-Bd", u"Beta 10pt"}));

  // The core driver gave the change right and heard both answers.
  std::vector<platform::testing::FontInstallerRun> runs = platform::testing::FontInstallerRuns();
  // The installer was asked once, with FG_CANCHANGE, and both the dialog call and the update of
  // external fonts returned S_OK.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].flags, DWORD(FG_CANCHANGE));
  EXPECT_EQ(runs[0].dialog, S_OK);
  EXPECT_EQ(runs[0].update, S_OK);
  // The printer's external font file holds the two fonts.
  std::u16string path = fonttest::ExternalFontFile(printer_);
  // OK stored a file path in the printer's data; an empty path would mean nothing was installed.
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fonttest::InstalledNames(fonttest::ReadMachineFile(path)),
            (std::vector<std::u16string>{u"Alpha 12pt-It-Bd", u"Beta 10pt"}));

  // Opened again: the installed fonts are listed; Remove takes one back to the folder's list and OK
  // writes the file without it, under the same name.
  std::vector<std::u16string> listedAgain;
  // The second opening loads the installed fonts from that file; Beta sits at index 1 of the
  // installed list.
  ASSERT_TRUE(RunThroughPrinterProperties(printer_, [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_LIST2);
    listedAgain = ListTexts(list);
    ClickEntry(list, 1);  // Beta
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_BUTTON_REMOVE)));
    PushButton(dialog, IDC_BUTTON_REMOVE);
    // Removal puts Beta in the add list although no folder was entered in this run.
    EXPECT_EQ(ListTexts(GetDlgItem(dialog, IDC_LIST1)), (std::vector<std::u16string>{u"Beta 10pt"}));
    PushButton(dialog, IDOK);
  }));
  EXPECT_EQ(listedAgain, (std::vector<std::u16string>{u"Alpha 12pt-It-Bd", u"Beta 10pt"}));
  // The rewrite reuses the path stored by the first install instead of creating another file.
  EXPECT_EQ(fonttest::ExternalFontFile(printer_), path);
  EXPECT_EQ(fonttest::InstalledNames(fonttest::ReadMachineFile(path)), (std::vector<std::u16string>{u"Alpha 12pt-It-Bd"}));
}

// Browse fills the folder box from the scripted chooser and scans it; a missing folder shows a
// message and restores the box; F1 and the context menu both reach HtmlHelp; Cancel writes
// nothing.
TEST_F(FontInstallerDialog, BrowseAFolderThatDoesNotExistAndContextHelp) {
  std::u16string boxAfterBrowse, boxAfterMissing;
  HWND addList = nullptr, browseButton = nullptr;
  size_t listedAfterBrowse = 0, listedAfterMissing = 0;
  platform::testing::ResetUiScript();
  // The scripted answer makes the folder chooser return OK with C:\fonts, so Browse completes
  // without a person.
  platform::testing::ScriptAnswer("Folder", IDOK, u"C:\\fonts");
  ASSERT_TRUE(RunThroughPrinterProperties(printer_, [&](HWND dialog) {
    PushButton(dialog, IDC_BUTTON_BROWSE);
    boxAfterBrowse = WindowText(GetDlgItem(dialog, IDC_EDIT1));
    listedAfterBrowse = ListTexts(GetDlgItem(dialog, IDC_LIST1)).size();
    // The missing folder leaves the three fonts of C:\fonts listed, as checked below.
    EnterFolder(dialog, u"C:\\nowhere");
    boxAfterMissing = WindowText(GetDlgItem(dialog, IDC_EDIT1));
    listedAfterMissing = ListTexts(GetDlgItem(dialog, IDC_LIST1)).size();
    // F1 on the list of fonts to add; the context menu over Browse.
    HELPINFO info{};
    // A HELPINFO as sent for F1 on a control; the dialog is expected to pass hItemHandle on to
    // HtmlHelp as the owner.
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = IDC_LIST1;
    info.hItemHandle = GetDlgItem(dialog, IDC_LIST1);
    SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    addList = static_cast<HWND>(info.hItemHandle);
    browseButton = GetDlgItem(dialog, IDC_BUTTON_BROWSE);
    RECT browse;
    GetWindowRect(browseButton, &browse);
    // WM_CONTEXTMENU carries screen coordinates; the centre of Browse's window rectangle is
    // already in screen coordinates, and wParam names the dialog itself, so the dialog must find
    // the child under the point.
    SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dialog),
                 MAKELPARAM((browse.left + browse.right) / 2, (browse.top + browse.bottom) / 2));
    PushButton(dialog, IDCANCEL);
  }));
  EXPECT_EQ(boxAfterBrowse, u"C:\\fonts");
  EXPECT_EQ(listedAfterBrowse, 3u);
  EXPECT_EQ(boxAfterMissing, u"C:\\fonts") << "the box gets the current folder back";
  EXPECT_EQ(listedAfterMissing, 3u);
  std::vector<platform::testing::UiCall> calls = platform::testing::UiCalls();
  std::vector<std::u16string> messages;
  std::vector<std::pair<HWND, UINT>> help;
  // Each recorded UI call is sorted by kind: HtmlHelp calls keep owner and command, MessageBox
  // calls are joined as title and text.
  for (const auto& call : calls) {
    if (call.kind == "HtmlHelp") {
      help.emplace_back(call.owner, call.flags);
      // Both help calls, F1 and context menu, must carry this same detail text.
      EXPECT_EQ(call.detail, u"473=4294967295;457=15109;455=15110;465=15111;466=15112;449=15113;459=15114;"
                             u"474=4294967295;475=4294967295");
    }
    if (call.kind == "Folder") {
      EXPECT_EQ(call.title, u"Choose a Folder:");
    }
    if (call.kind == "MessageBox") messages.push_back(call.title + u": " + call.text);
  }
  EXPECT_EQ(messages, (std::vector<std::u16string>{u"DIMM Font Installer: The folder C:\\nowhere does not exist."}));
  // Exactly two help calls: first F1 with the add list as owner, then the context menu with the
  // button under the point.
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[0].first, addList);
  EXPECT_EQ(help[0].second, UINT(HH_TP_HELP_WM_HELP));
  EXPECT_EQ(help[1].first, browseButton) << "the child under the point";
  EXPECT_EQ(help[1].second, UINT(HH_TP_HELP_CONTEXTMENU));
  EXPECT_TRUE(fonttest::ExternalFontFile(printer_).empty()) << "Cancel writes nothing";
}

// Ways to open a printer whose user may not change it. A printer connection is one more such way.
struct NoChangeRow {
  const char* name;
  // Returns a printer handle opened without the right to change the printer, or nullptr on
  // failure; it may set the fixture's profile first.
  std::function<HANDLE(DrvpanelFixture*)> open;
};

// Parameterised over NoChangeRow; the inherited setup makes the description offer the installer.
class FontInstallerWithoutChangeRight : public FontInstallerDialog,
                                        public ::testing::WithParamInterface<NoChangeRow> {
 public:
  // Public for the rows.
  void UseProfile(bool administrator) { SetProfile(administrator); }
};

// The core driver still runs the installer once, with flags 0, and gets S_OK for both calls, yet
// no dialog opens and no external font file is written.
TEST_P(FontInstallerWithoutChangeRight, NoDialogAndNothingWritten) {
  HANDLE printer = GetParam().open(this);
  ASSERT_NE(printer, nullptr);
  // The sheet is cancelled: such a user cannot store device settings either.
  EXPECT_FALSE(RunThroughPrinterProperties(printer, [](HWND dialog) { PushButton(dialog, IDCANCEL); }, IDCANCEL));
  std::vector<platform::testing::FontInstallerRun> runs = platform::testing::FontInstallerRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].flags, 0u) << "no FG_CANCHANGE";
  EXPECT_EQ(runs[0].dialog, S_OK);
  EXPECT_EQ(runs[0].update, S_OK);
  // The fixture's own handle, printer_, is asked, so the check reads the stored data however the
  // tested handle was opened.
  EXPECT_TRUE(fonttest::ExternalFontFile(printer_).empty());
  ClosePrinter(printer);
}

// Each row's name becomes the test's name through the generator at the end.
INSTANTIATE_TEST_SUITE_P(
    Users, FontInstallerWithoutChangeRight,
    ::testing::Values(NoChangeRow{"UserOfThePrinter",
                                  [](DrvpanelFixture* f) {
                                    // A non-administrator profile, opened with PRINTER_ACCESS_USE
                                    // only; a failed open yields nullptr, which the test's
                                    // assertion reports.
                                    static_cast<FontInstallerWithoutChangeRight*>(f)->UseProfile(false);
                                    HANDLE h = nullptr;
                                    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
                                    return OpenPrinterW(const_cast<LPWSTR>(u"Inkjet"), &h, &use) ? h : nullptr;
                                  }},
                      // A connection to the printer, even for an administrator of this machine.
                      NoChangeRow{"ConnectionOfAnAdministrator",
                                  [](DrvpanelFixture* f) -> HANDLE {
                                    // Even with an administrator profile, the handle comes from a
                                    // printer connection; a failed connection returns nullptr and
                                    // the reason in why is dropped.
                                    static_cast<FontInstallerWithoutChangeRight*>(f)->UseProfile(true);
                                    std::u16string connection;
                                    std::string why;
                                    if (!qxtest::ConnectToPrinter(u"Inkjet", &connection, &why)) return nullptr;
                                    HANDLE h = nullptr;
                                    return OpenPrinterW(connection.data(), &h, nullptr) ? h : nullptr;
                                  }}),
    [](const ::testing::TestParamInfo<NoChangeRow>& info) { return std::string(info.param.name); });

// Asked with FG_CANCHANGE on a printer that is not local, the dialog shows the fonts but never
// enables Add or Remove.
TEST_F(FontInstallerDialog, AConnectionShowsTheFontsReadOnly) {
  // Calls the plugin directly with FG_CANCHANGE on a connection handle; the dialog lists fonts,
  // yet a selection leaves Add disabled.
  std::u16string connection;
  std::string why;
  ASSERT_TRUE(qxtest::ConnectToPrinter(u"Inkjet", &connection, &why)) << why;
  HANDLE remote = nullptr;
  ASSERT_TRUE(OpenPrinterW(connection.data(), &remote, nullptr));
  {
    // The tree's scope ends before ClosePrinter, so the remote handle outlives everything built on
    // it.
    platform::testing::CoreDriverTree tree(remote, OEMCUIP_PRNPROP);
    ASSERT_TRUE(tree.Ok());
    // Fields in OEMFONTINSTPARAM's order: size, printer handle, module, heap, flags and installer
    // name.
    OEMFONTINSTPARAM param{sizeof(OEMFONTINSTPARAM), remote, nullptr, nullptr, FG_CANCHANGE, nullptr};
    bool opened = false;
    // Starts true so only an observed disabled Add passes the check.
    bool addEnabled = true;
    size_t listed = 0;
    platform::testing::SetModalHook([&](HWND dialog) {
      opened = true;
      EnterFolder(dialog, u"C:\\fonts");
      HWND list = GetDlgItem(dialog, IDC_LIST1);
      listed = ListTexts(list).size();
      ClickEntry(list, 0);
      addEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_BUTTON_ADD));
      PushButton(dialog, IDCANCEL);
    });
    // A throwaway popup serves as the owner of the installer's modal dialog.
    HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The call returns only after the modal hook has cancelled the dialog.
    EXPECT_EQ(tree.Plugin()->FontInstallerDlgProc(owner, 0, 0, reinterpret_cast<LPARAM>(&param)), S_OK);
    EXPECT_TRUE(opened);
    EXPECT_GT(listed, 0u) << "the folder's fonts are listed";
    EXPECT_FALSE(addEnabled) << "a selection does not enable Add on a connection";
    DestroyWindow(owner);
  }
  ClosePrinter(remote);
  // The connection wrote nothing to the local printer's data.
  EXPECT_TRUE(fonttest::ExternalFontFile(printer_).empty());
}

// Flags with an extra bit make the plugin answer S_OK without a dialog; with the description's
// installer default set to FALSE, both calls answer E_NOTIMPL.
TEST_F(FontInstallerDialog, OnlyADescriptionThatOffersTheInstallerAnswers) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
  ASSERT_TRUE(tree.Ok());
  OEMFONTINSTPARAM param{sizeof(OEMFONTINSTPARAM), printer_, nullptr, nullptr, FG_CANCHANGE | 1, nullptr};
  bool opened = false;
  platform::testing::SetModalHook([&](HWND dialog) {
    opened = true;
    PushButton(dialog, IDCANCEL);
  });
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(tree.Plugin()->FontInstallerDlgProc(owner, 0, 0, reinterpret_cast<LPARAM>(&param)), S_OK)
      << "flags other than exactly FG_CANCHANGE: no dialog";
  // With the installer offered, UpdateExternalFonts with null arguments still returns S_OK.
  EXPECT_EQ(tree.Plugin()->UpdateExternalFonts(printer_, nullptr, nullptr), S_OK);
  EXPECT_FALSE(opened);

  // Replaces the last four characters of kOffered, TRUE, with FALSE, so the same feature now
  // defaults to FALSE.
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, kOffered, kOffered.substr(0, kOffered.size() - 4) + "FALSE"));
  // A new tree is built so the edited description is read.
  platform::testing::CoreDriverTree without(printer_, OEMCUIP_PRNPROP);
  ASSERT_TRUE(without.Ok());
  // Flags are set back to exactly FG_CANCHANGE so E_NOTIMPL comes from the description alone.
  param.dwFlags = FG_CANCHANGE;
  EXPECT_EQ(without.Plugin()->FontInstallerDlgProc(owner, 0, 0, reinterpret_cast<LPARAM>(&param)), E_NOTIMPL);
  EXPECT_EQ(without.Plugin()->UpdateExternalFonts(printer_, nullptr, nullptr), E_NOTIMPL);
  EXPECT_FALSE(opened);
  DestroyWindow(owner);
}

}  // namespace
