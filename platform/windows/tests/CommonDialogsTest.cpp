// The common dialogs as their callers meet them: scripted and default answers, the record of each
// call, buffer sizes and extended errors, the folder browser's callback and item-id lists, and
// the print dialog's printers from the spooler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/CommonDialogs.h"
#include "platform/Platform.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using platform::testing::ScriptAnswer;
using platform::testing::UiCalls;

// Converts each UTF-16 unit to one char, so only ASCII text compares faithfully.
std::string DialogNarrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

void WriteFile(const std::u16string& path) {
  // CREATE_ALWAYS leaves an empty file even if one already exists.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // An ASSERT here only returns from this helper; the calling test keeps running.
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
}

class CommonDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with no scripted answers and an empty call record.
    platform::testing::ResetUiScript();
    // The file dialogs' initial folder and the folder browser's first selection.
    CreateDirectoryW(u"C:\\Pages", nullptr);
  }
  void TearDown() override {
    // Cleared so a hook installed in one test never runs in the next.
    platform::testing::SetModalHook(nullptr);
    platform::testing::ResetUiScript();
  }
  platform::testing::TempMachine machine;
};

// ---- Open and save ----

struct FileCase {
  const char* name;
  bool save;
  // Passed as OFN flags and expected back unchanged in the call record.
  DWORD flags;
  const char16_t* initial;
  int script;  // 0: no script
  const char16_t* scriptPath;
  // Becomes nMaxFile, the buffer size the dialog may use, in characters.
  DWORD maxFile;
  const char16_t* existing;  // a file made first
  int overwriteAnswer;       // the message box's scripted answer, 0 for none
  BOOL result;
  // Expected from CommDlgExtendedError after the call; 0 means none.
  DWORD error;
  const char16_t* path;  // lpstrFile afterwards when the result is TRUE
  // Expected nFileOffset and nFileExtension: the index where the file name starts and the index
  // just past its dot.
  WORD offset, extension;
};

class FileDialogCases : public CommonDialogs, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileDialogCases, AnswerAndErrors) {
  const FileCase& c = GetParam();
  if (c.existing) WriteFile(c.existing);
  // A null scriptPath is passed as an empty answer text.
  if (c.script) ScriptAnswer(c.save ? "SaveFile" : "OpenFile", c.script, c.scriptPath ? c.scriptPath : u"");
  if (c.overwriteAnswer) ScriptAnswer("MessageBox", c.overwriteAnswer);
  // The vector is larger than any nMaxFile used, so a limit of 20 tests the dialog, not the
  // buffer.
  std::vector<WCHAR> file(600, u'\0');
  std::u16string initial = c.initial ? c.initial : u"";
  // Copies the initial name together with its terminator.
  std::memcpy(file.data(), initial.c_str(), (initial.size() + 1) * sizeof(WCHAR));
  // Room for 15 characters and a terminator, which is why the title check keeps only 15.
  WCHAR fileTitle[16] = {};
  // Description and pattern pairs separated by NUL and ended by a double NUL. The call record
  // shows them separated by "|".
  static const WCHAR kFilter[] = u"Image Files (*.bmp)\0*.bmp\0All Files\0*.*\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = c.maxFile;
  ofn.lpstrFileTitle = fileTitle;
  ofn.nMaxFileTitle = 16;
  ofn.lpstrInitialDir = u"C:\\Pages";
  ofn.lpstrDefExt = u"bmp";
  ofn.lpstrTitle = u"Save Page 1 to Bitmap (300 dpi)";
  ofn.Flags = c.flags;
  BOOL r = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(CommDlgExtendedError(), c.error);
  if (r) {
    EXPECT_EQ(DialogNarrow(file.data()), DialogNarrow(c.path));
    EXPECT_EQ(ofn.nFileOffset, c.offset);
    EXPECT_EQ(ofn.nFileExtension, c.extension);
    // The title is the name from nFileOffset on, cut to 15 characters. For example, "sheet1.bmp"
    // from offset 9.
    EXPECT_EQ(DialogNarrow(fileTitle), DialogNarrow(file.data() + c.offset).substr(0, 15));
    WCHAR cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    // With OFN_NOCHANGEDIR the current directory is not checked.
    if (!(c.flags & OFN_NOCHANGEDIR)) {
      EXPECT_EQ(DialogNarrow(cwd), "C:\\Pages");
    }
  }
  // On FNERR_BUFFERTOOSMALL the first WORD of the buffer holds the size needed in characters.
  // "C:\Pages\a-rather-long-name.bmp" has 31 characters, so the size is 32, more than nMaxFile 20.
  if (c.error == FNERR_BUFFERTOOSMALL) {
    WORD needed;
    // memcpy reads exactly the two bytes of the size word.
    std::memcpy(&needed, file.data(), 2);
    EXPECT_EQ(needed, std::char_traits<char16_t>::length(c.path) + 1);
  }
  auto calls = UiCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].kind, c.save ? "SaveFile" : "OpenFile");
  EXPECT_EQ(DialogNarrow(calls[0].title), "Save Page 1 to Bitmap (300 dpi)");
  EXPECT_EQ(DialogNarrow(calls[0].detail), "Image Files (*.bmp)|*.bmp|All Files|*.*");
  EXPECT_EQ(calls[0].flags, c.flags);
  // The overwrite prompt, if shown, is the second recorded call.
  bool asked = calls.size() > 1 && calls[1].kind == "MessageBox";
  EXPECT_EQ(asked, c.overwriteAnswer != 0);
}

constexpr DWORD kSaveFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

// Offsets follow the path. In "C:\Pages\sheet1.bmp" the name starts at 9 and the dot is at 15, so
// the extension is 16. A relative scripted name is put in C:\Pages, and a missing extension
// becomes bmp unless the name already has one, such as .dib.
INSTANTIATE_TEST_SUITE_P(
    Files, FileDialogCases,
    ::testing::Values(
        FileCase{"SaveScriptedGetsFolderAndExtension", true, kSaveFlags, u"", IDOK, u"sheet1", 260, nullptr, 0, TRUE, 0,
                 u"C:\\Pages\\sheet1.bmp", 9, 16},
        FileCase{"SaveKeepsOwnExtension", true, kSaveFlags, u"", IDOK, u"C:\\Pages\\scan.dib", 260, nullptr, 0, TRUE, 0,
                 u"C:\\Pages\\scan.dib", 9, 14},
        FileCase{"SaveOverExistingAskedYes", true, kSaveFlags, u"", IDOK, u"old.bmp", 260, u"C:\\Pages\\old.bmp", IDYES,
                 TRUE, 0, u"C:\\Pages\\old.bmp", 9, 13},
        FileCase{"SaveOverExistingAskedNoCancels", true, kSaveFlags, u"", IDOK, u"old.bmp", 260, u"C:\\Pages\\old.bmp",
                 IDNO, FALSE, 0, nullptr, 0, 0},
        FileCase{"SaveCancelled", true, kSaveFlags, u"", IDCANCEL, nullptr, 260, nullptr, 0, FALSE, 0, nullptr, 0, 0},
        FileCase{"WithoutScriptEmptyNameIsCancel", true, kSaveFlags, u"", 0, nullptr, 260, nullptr, 0, FALSE, 0, nullptr,
                 0, 0},
        FileCase{"WithoutScriptInitialNameIsTaken", true, kSaveFlags | OFN_NOCHANGEDIR, u"page", 0, nullptr, 260, nullptr,
                 0, TRUE, 0, u"C:\\Pages\\page.bmp", 9, 14},
        FileCase{"BufferTooSmallGivesSizeNeeded", true, kSaveFlags, u"", IDOK, u"a-rather-long-name", 20, nullptr, 0,
                 FALSE, FNERR_BUFFERTOOSMALL, u"C:\\Pages\\a-rather-long-name.bmp", 0, 0},
        FileCase{"OpenMissingFileMustExist", false, OFN_FILEMUSTEXIST, u"", IDOK, u"none.bmp", 260, nullptr, 0, FALSE, 0,
                 nullptr, 0, 0},
        FileCase{"OpenExistingFile", false, OFN_FILEMUSTEXIST, u"", IDOK, u"C:\\Pages\\in.bmp", 260,
                 u"C:\\Pages\\in.bmp", 0, TRUE, 0, u"C:\\Pages\\in.bmp", 9, 12},
        FileCase{"OpenInMissingFolderPathMustExist", false, OFN_PATHMUSTEXIST, u"", IDOK, u"C:\\Nowhere\\in.bmp", 260,
                 nullptr, 0, FALSE, 0, nullptr, 0, 0}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(CommonDialogs, FileDialogRefusesBadArguments) {
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  // A size 4 bytes short is refused with CDERR_STRUCTSIZE.
  ofn.lStructSize = sizeof(ofn) - 4;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
  ofn.lStructSize = sizeof(ofn);
  // A null file buffer is refused with CDERR_INITIALIZATION.
  ofn.lpstrFile = nullptr;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
  // An initial name without a terminator inside nMaxFile is not read past the buffer.
  std::fill(std::begin(file), std::end(file), u'x');
  ofn.lpstrFile = file;
  // A buffer of MAX_PATH 'x' characters with no terminator fails with FNERR_INVALIDFILENAME.
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_INVALIDFILENAME));
  // None of the three refusals reaches the UI, so nothing is recorded.
  EXPECT_TRUE(UiCalls().empty());
}

// ---- Folder browser ----

struct Browse {
  std::vector<std::string> events;
  bool endOwnWay = false;
};

// `data` is the caller's Browse. At initialization the callback selects C:\Pages, which raises the
// first BFFM_SELCHANGED.
int CALLBACK BrowseCallback(HWND dlg, UINT msg, LPARAM lp, LPARAM data) {
  auto* b = reinterpret_cast<Browse*>(data);
  if (msg == BFFM_INITIALIZED) {
    b->events.push_back("initialized");
    EXPECT_NE(GetDlgItem(dlg, IDC_BROWSE_TREE), nullptr);
    EXPECT_NE(GetDlgItem(dlg, IDC_BROWSE_STATUS), nullptr);
    SendMessageW(dlg, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(u"C:\\Pages"));
  } else if (msg == BFFM_SELCHANGED) {
    WCHAR path[MAX_PATH];
    // lp is the item-id list of the new selection.
    BOOL ok = SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp), path);
    b->events.push_back("selchanged " + DialogNarrow(ok ? path : u"?"));
    // Only drive paths are valid; the OK button follows.
    bool valid = ok && path[1] == u':';
    SendMessageW(dlg, BFFM_ENABLEOK, 0, valid);
    // An invalid selection clears the status text.
    SendMessageW(dlg, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(valid ? path : u""));
  }
  return 0;
}

// `display` receives the chosen folder's last name and needs MAX_PATH characters. The flags come
// back unchanged in the call record.
BROWSEINFOW BrowseInfo(Browse& b, WCHAR* display) {
  BROWSEINFOW bi{};
  bi.pszDisplayName = display;
  bi.lpszTitle = u"Choose a Folder:";
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_BROWSEFORCOMPUTER;
  bi.lpfn = &BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&b);
  return bi;
}

TEST_F(CommonDialogs, FolderBrowserCallbackScriptAndItemIdList) {
  CreateDirectoryW(u"C:\\Pages\\Fonts", nullptr);
  // The script moves the selection to Fonts after the callback has chosen C:\Pages, which gives
  // two selchanged events.
  ScriptAnswer("Folder", IDOK, u"C:\\Pages\\Fonts");
  // Static, so the hook lambda can reach it without capturing anything.
  static std::string status;
  platform::testing::SetModalHook([](HWND dlg) {
    WCHAR text[MAX_PATH];
    GetDlgItemTextW(dlg, IDC_BROWSE_STATUS, text, MAX_PATH);
    // Read while the dialog is open, before the script's choice; the test expects the callback's
    // "C:\Pages".
    status = DialogNarrow(text);
    platform::testing::SnapshotWindow(dlg, platform::testing::PictureFolder() + "/folder_browser.png");
  });
  Browse b;
  WCHAR display[MAX_PATH] = {};
  BROWSEINFOW bi = BrowseInfo(b, display);
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  ASSERT_NE(pidl, nullptr);
  EXPECT_EQ(status, "C:\\Pages");
  EXPECT_EQ(b.events, (std::vector<std::string>{"initialized", "selchanged C:\\Pages", "selchanged C:\\Pages\\Fonts"}));
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(DialogNarrow(path), "C:\\Pages\\Fonts");
  // The display name is only the last component of the chosen path.
  EXPECT_EQ(DialogNarrow(display), "Fonts");
  IMalloc* malloc = nullptr;
  // The list is freed with the shell's allocator.
  ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
  malloc->Free(pidl);
  malloc->Release();
  auto calls = UiCalls();
  // One browse call was recorded, with its title and flags.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "Folder");
  EXPECT_EQ(DialogNarrow(calls[0].title), "Choose a Folder:");
  EXPECT_EQ(calls[0].flags, UINT(BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_BROWSEFORCOMPUTER));
}

// A caller that subclasses the dialog and ends it with its own OK handler gets no item-id list;
// without a script a dialog that cannot be accepted is cancelled, not left open.
TEST_F(CommonDialogs, FolderBrowserEndedByOthersOrCancelledGivesNull) {
  // Ends the dialog with 1 on OK itself, so the browser's own OK handling never runs.
  struct Sub {
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
      if (m == WM_COMMAND && LOWORD(wp) == IDOK) {
        EndDialog(h, 1);
        return 0;
      }
      return DefSubclassProc(h, m, wp, lp);
    }
  };
  // The hook runs with the open dialog and installs the subclass.
  platform::testing::SetModalHook([](HWND dlg) { SetWindowSubclass(dlg, &Sub::Proc, 1, 0); });
  Browse b;
  WCHAR display[MAX_PATH] = {};
  BROWSEINFOW bi = BrowseInfo(b, display);
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
  // Only "initialized" and the callback's own selchanged occurred.
  EXPECT_EQ(b.events.size(), 2u);

  platform::testing::SetModalHook(nullptr);
  // A scripted Cancel also gives null.
  ScriptAnswer("Folder", IDCANCEL);
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
  // No script: the selection is accepted as the default button would (here moved by an ANSI
  // caller after the callback's).
  CreateDirectoryW(u"C:\\Pages\\Ansi", nullptr);
  // The ANSI selection message sent by the hook replaces the selection the callback made earlier.
  platform::testing::SetModalHook([](HWND dlg) { SendMessageW(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>("C:\\Pages\\Ansi")); });
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  ASSERT_NE(pidl, nullptr);
  WCHAR path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(DialogNarrow(path), "C:\\Pages\\Ansi");
  ILFree(pidl);
  platform::testing::SetModalHook(nullptr);
  // Without a callback nothing is selected and OK cannot accept: the dialog ends as Cancel.
  bi.lpfn = nullptr;
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
  // Four browse calls: the subclassed one, the cancelled one, the ANSI one and the one without a
  // callback.
  EXPECT_EQ(UiCalls().size(), 4u);
}

TEST_F(CommonDialogs, ItemIdListsThatAreNotPathsAreRefused) {
  WCHAR path[MAX_PATH] = u"unchanged";
  // A null list fails and empties the output string.
  EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
  EXPECT_EQ(path[0], 0);
  // Odd sizes, a missing terminator, no end mark, too long.
  std::vector<std::vector<BYTE>> bad = {
      {5, 0, 'C', 0, ':', 0, 0},
      {8, 0, 'C', 0, ':', 0, '\\', 0, 0, 0},
      {10, 0, 'C', 0, ':', 0, '\\', 0, 0, 0, 1, 0},
      {6, 0, 'x', 0, 0, 0, 0, 0},
  };
  for (auto& b : bad) {
    EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(b.data()), path));
  }
  // The trailing backslash is dropped from the path read back.
  PIDLIST_ABSOLUTE made = ILCreateFromPathW(u"C:\\Pages\\");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(SHGetPathFromIDListW(made, path));
  EXPECT_EQ(DialogNarrow(path), "C:\\Pages");
  ILFree(made);
}

// ---- Colour ----

TEST_F(CommonDialogs, ChooseColorAnswersAndErrors) {
  // The dialog needs the 16 custom colours; a null pointer fails with CDERR_INITIALIZATION.
  COLORREF custom[16] = {};
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof(cc);
  cc.lpCustColors = custom;
  cc.rgbResult = RGB(10, 20, 30);
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  EXPECT_TRUE(ChooseColorW(&cc));  // no script: OK with the initial colour
  EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
  // The script gives RRGGBB hex: FF8000 is RGB(255, 128, 0).
  ScriptAnswer("Color", IDOK, u"FF8000");
  EXPECT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(255, 128, 0));
  ScriptAnswer("Color", IDCANCEL);
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Cancel leaves the last chosen colour in rgbResult.
  EXPECT_EQ(cc.rgbResult, RGB(255, 128, 0));
  cc.lpCustColors = nullptr;
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
  auto calls = UiCalls();
  // The refused call with null custom colours is not recorded, so only 3 calls appear.
  ASSERT_EQ(calls.size(), 3u);
  // RGB(10, 20, 30) is written as 0A 14 1E.
  EXPECT_EQ(DialogNarrow(calls[0].text), "0A141E");  // the initial colour as RRGGBB
  EXPECT_EQ(DialogNarrow(calls[2].text), "FF8000");
  EXPECT_EQ(calls[2].flags, DWORD(CC_RGBINIT | CC_FULLOPEN));
}

// ---- Print ----

class PrintDialog : public CommonDialogs {
 protected:
  // Adds a level-2 printer on LPT1: with the test driver. PRINTER_ATTRIBUTE_DEFAULT makes it the
  // default.
  void AddPrinter(const char16_t* name, bool makeDefault) {
    PRINTER_INFO_2W p{};
    p.pPrinterName = const_cast<LPWSTR>(name);
    p.pDriverName = const_cast<LPWSTR>(u"Test Driver");
    p.pPortName = const_cast<LPWSTR>(u"LPT1:");
    if (makeDefault) p.Attributes = PRINTER_ATTRIBUTE_DEFAULT;
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    // On failure the message includes GetLastError; the ASSERT returns only from this helper.
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
  }
  // The driver files must exist before the driver is added, and the driver before the printers
  // that name it. Office is added last and is the default.
  void AddPrinters() {
    CreateDirectoryW(u"C:\\src", nullptr);
    for (const char16_t* f : {u"C:\\src\\core.dll", u"C:\\src\\coreui.dll", u"C:\\src\\model.gpd"}) WriteFile(f);
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(u"Test Driver");
    d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\core.dll");
    d.pDataFile = const_cast<LPWSTR>(u"C:\\src\\model.gpd");
    d.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\coreui.dll");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
    AddPrinter(u"Hall", false);
    AddPrinter(u"Office", true);
  }
  // DEVNAMES offsets count characters from the start of the block, so they are added to a WCHAR
  // pointer. The answer is "device/driver/output".
  static std::string Device(HGLOBAL names, WORD* isDefault = nullptr) {
    auto* d = static_cast<DEVNAMES*>(GlobalLock(names));
    // The block is locked only while its strings are copied out.
    std::string out = DialogNarrow(reinterpret_cast<const WCHAR*>(d) + d->wDeviceOffset) + "/" +
                      DialogNarrow(reinterpret_cast<const WCHAR*>(d) + d->wDriverOffset) + "/" +
                      DialogNarrow(reinterpret_cast<const WCHAR*>(d) + d->wOutputOffset);
    if (isDefault) *isDefault = d->wDefault;
    GlobalUnlock(names);
    return out;
  }
};

TEST_F(PrintDialog, NoPrinterIsAnError) {
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  // With no printer installed, PrintDlgW fails with PDERR_NODEFAULTPRN.
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_NODEFAULTPRN));
  // A size of 12 is refused with CDERR_STRUCTSIZE.
  pd.lStructSize = 12;
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST_F(PrintDialog, PrintersComeFromTheSpooler) {
  AddPrinters();
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  // PD_RETURNDEFAULT fills hDevNames and hDevMode for the default printer without showing
  // anything.
  pd.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgW(&pd)) << CommDlgExtendedError();
  WORD isDefault = 0;
  EXPECT_EQ(Device(pd.hDevNames, &isDefault), "Office/Test Driver/LPT1:");
  EXPECT_EQ(isDefault, DN_DEFAULTPRN);
  ASSERT_NE(pd.hDevMode, nullptr);
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(pd.hDevMode));
  EXPECT_EQ(DialogNarrow(dm->dmDeviceName), "Office");
  GlobalUnlock(pd.hDevMode);
  EXPECT_TRUE(UiCalls().empty());  // nothing shown

  // Returning the default again with handles in place is refused.
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_RETDEFFAILURE));

  // The dialog offers the printer of hDevNames; the script picks another one.
  pd.Flags = PD_PAGENUMS | PD_NOSELECTION;
  // Pages 2 to 3 lie inside 1..9, with 2 copies.
  pd.nMinPage = 1, pd.nMaxPage = 9, pd.nFromPage = 2, pd.nToPage = 3, pd.nCopies = 2;
  ScriptAnswer("Print", IDOK, u"Hall");
  ASSERT_TRUE(PrintDlgW(&pd)) << CommDlgExtendedError();
  // Both handles now describe the scripted printer, Hall.
  EXPECT_EQ(Device(pd.hDevNames), "Hall/Test Driver/LPT1:");
  dm = static_cast<DEVMODEW*>(GlobalLock(pd.hDevMode));
  EXPECT_EQ(DialogNarrow(dm->dmDeviceName), "Hall");
  GlobalUnlock(pd.hDevMode);
  EXPECT_EQ(pd.nFromPage, 2);
  EXPECT_EQ(pd.nCopies, 2);
  auto calls = UiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "Print");
  // The call record's text is the printer offered, Office, the one from hDevNames before the call.
  EXPECT_EQ(DialogNarrow(calls[0].text), "Office");

  // Errors leave the caller's handles alone.
  HGLOBAL names = pd.hDevNames;
  // Cellar names no installed printer.
  ScriptAnswer("Print", IDOK, u"Cellar");
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_PRINTERNOTFOUND));
  // A last page of 10 exceeds nMaxPage 9.
  pd.nToPage = 10;
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_INITFAILURE));
  pd.nToPage = 3;
  // Asking for a device context fails here with PDERR_CREATEICFAILURE.
  pd.Flags |= PD_RETURNDC;
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_CREATEICFAILURE));
  pd.Flags &= ~DWORD(PD_RETURNDC);
  ScriptAnswer("Print", IDCANCEL);
  // A cancel returns FALSE with extended error 0.
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(pd.hDevNames, names);
  // The handles belong to the caller, who must free both.
  GlobalFree(pd.hDevNames);
  GlobalFree(pd.hDevMode);
}

}  // namespace
