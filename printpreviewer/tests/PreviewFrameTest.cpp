// The preview window driven as a person does: the export with its message loop, the frame's menu,
// toolbar, zoom box, rulers, navigation and dropped files, and pictures of each layout and zoom.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PreviewWindowFixture.h"
#include "PreviewModule.h"
#include "PreviewResources.h"
#include "PreviewSupport.h"
#include "PrinterFixture.h"
#include "platform/CommonControls.h"
#include "platform/Platform.h"
#include "platform/testing/DebugOutput.h"
#include "platform/testing/DragDrop.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::PreviewJob;
using qxtest::PreviewLayout;

// Reads at most 599 characters of the window's title; the buffer starts zeroed, so a window whose
// text cannot be read yields an empty string.
std::u16string Text(HWND window) {
  WCHAR buffer[600] = {};
  GetWindowTextW(window, buffer, 600);
  return buffer;
}

// Looks the item up by command ID unless `flags` says MF_BYPOSITION, which the tests use to read a
// top-level popup's label such as the File menu at position 0; a lookup that writes nothing leaves
// the zeroed buffer and so an empty string.
std::u16string MenuText(HMENU menu, UINT item, UINT flags = MF_BYCOMMAND) {
  WCHAR buffer[300] = {};
  GetMenuStringW(menu, item, buffer, 300, flags);
  return buffer;
}

// SB_GETTEXTW carries no buffer size, so the 300-character buffer must hold the longest text the
// status part can have; `part` 0 is the page count and part 1 the resolution.
std::u16string StatusText(HWND status, int part) {
  WCHAR buffer[300] = {};
  SendMessageW(status, SB_GETTEXTW, WPARAM(part), reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

class PreviewFrameTest : public pptest::PreviewWindowTest {};

// Open with false leaves the frame without a document, so the title and menu are the built-in ones
// and the printer item keeps its "%s" unformatted.
TEST_F(PreviewFrameTest, EmptyWindowShowsTheBuiltInMenuUntilADocumentArrives) {
  PreviewJob job = qxtest::MakePreviewJob(3);
  Open(job, false);
  EXPECT_EQ(Text(window_), u"QX Print Preview");
  EXPECT_EQ(MenuText(GetMenu(window_), IDC_PRINT_TO), u"&Print to %s");
  EXPECT_EQ(MenuText(GetMenu(window_), 0, MF_BYPOSITION), u"&File");
  // Navigation and saving do nothing without a document.
  Command(IDC_NEXT_PAGE);
  // Neither command may reach a dialog or shell call: the UI call log must stay empty.
  Command(IDC_SAVE_AS);
  EXPECT_TRUE(platform::testing::UiCalls().empty());
  Snapshot("preview-empty");
}

// Job 7 has three Letter page files at 30 dpi; Open with its default attaches the built document,
// which relabels the menu from the text module.
TEST_F(PreviewFrameTest, AttachRelabelsTheMenuAndTitlesTheWindow) {
  ASSERT_TRUE(qxtest::WriteLetterPages(7, 3, 30));
  PreviewJob job = qxtest::MakePreviewJob(3);
  Open(job);
  HMENU menu = GetMenu(window_);
  EXPECT_EQ(Text(window_), u"Inkjet - Quarterly report");
  EXPECT_EQ(MenuText(menu, IDC_PRINT_TO), u"&Print to Inkjet");
  EXPECT_EQ(MenuText(menu, IDC_SAVE_AS), u"Save &As...");
  EXPECT_EQ(MenuText(menu, IDC_EXIT), u"&Exit");  // missing in the text module: the built-in text
  EXPECT_EQ(MenuText(menu, IDC_ZOOM_TWO_PAGES), u"&Two Pages");
  EXPECT_EQ(MenuText(menu, 1, MF_BYPOSITION), u"&View");
  EXPECT_NE(GetSubMenu(menu, 1), nullptr);  // the popups keep their submenus
  // The Zoom submenu is the first popup under View, and its eleventh item (position 10) is Two
  // Pages, the same index the zoom box opens on.
  EXPECT_EQ(GetMenuItemID(GetSubMenu(GetSubMenu(menu, 1), 0), 10), UINT(IDC_ZOOM_TWO_PAGES));
  // The zoom box lists the text module's entries and opens on Two Pages.
  WCHAR entry[64] = {};
  // Entry 0 of the zoom box is the largest zoom, so the list runs from 1000 % down and ends on the
  // fitted views.
  SendMessageW(frame_->hZoomBox, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(entry));
  EXPECT_EQ(std::u16string(entry), u"1000 %");
  EXPECT_EQ(SendMessageW(frame_->hZoomBox, CB_GETCURSEL, 0, 0), 10);
  // Zoom mode 4 goes with Two Pages; the tests below pair mode 2 with Page Width and mode 3 with
  // Whole Page.
  EXPECT_EQ(frame_->canvas.nZoomMode, 4);
  Snapshot("preview-normal");
  EXPECT_EQ(StatusText(frame_->hStatus, 0), u"Page 1 of 3 page(s)");
}

TEST_F(PreviewFrameTest, GermanTextsAndTheirFallbacks) {
  // 0x0407 is the German (Germany) language ID, which makes the text module supply German strings
  // where it has them.
  SetLanguage(0x0407);
  ASSERT_TRUE(qxtest::WriteLetterPages(7, 2, 30));
  PreviewJob job = qxtest::MakePreviewJob(2);
  Open(job, false);
  EXPECT_EQ(Text(window_), u"qx preview");  // no German title
  EXPECT_EQ(frame_->bInches, 0);           // centimetres until the document arrives
  Snapshot("preview-german-empty");
  // The document is built and attached by hand after the window opened empty, and messages are
  // pumped so work posted by the attach runs before the checks.
  document_ = pptest::Build(job);
  frame_->AttachDocument(document_.get(), u"Inkjet", module_);
  platform::testing::PumpMessages();
  EXPECT_EQ(frame_->bInches, 1);
  HMENU menu = GetMenu(window_);
  EXPECT_EQ(MenuText(menu, 0, MF_BYPOSITION), u"&Datei");
  EXPECT_EQ(MenuText(menu, IDC_PRINT_TO), u"&Drucken auf Inkjet");
  EXPECT_EQ(MenuText(menu, IDC_EXIT), u"&Beenden");
  // The German texts have no entry for this item, so the built-in English label stays.
  EXPECT_EQ(MenuText(menu, IDC_ZOOM_50), u"50%");  // built-in
  Snapshot("preview-german");
}

TEST_F(PreviewFrameTest, PercentSignsInThePrinterNamePrintAsThemselves) {
  PreviewJob job = qxtest::MakePreviewJob(1);
  Open(job, false);
  document_ = pptest::Build(job);
  // Printf-style sequences in the name must reach the menu literally, which only holds if the name
  // is inserted as data and never used as a format string.
  const WCHAR* name = u"50% Office %s %d %n %%";
  frame_->AttachDocument(document_.get(), name, module_);
  EXPECT_EQ(MenuText(GetMenu(window_), IDC_PRINT_TO), u"&Print to 50% Office %s %d %n %%");
}

TEST_F(PreviewFrameTest, HundredPercentDrawsAtTheDisplayResolution) {
  ASSERT_TRUE(qxtest::WriteLetterPages(7, 1, 30));
  PreviewJob job = qxtest::MakePreviewJob(1);
  Open(job);
  Command(IDC_ZOOM_100);
  // 100 % maps to the display's 96 dpi and zoom box entry 4; 50 % halves it to the 48 dpi shown in
  // status part 1.
  EXPECT_EQ(frame_->canvas.nResolution, 96);
  EXPECT_EQ(SendMessageW(frame_->hZoomBox, CB_GETCURSEL, 0, 0), 4);
  Snapshot("preview-zoom-100");
  EXPECT_EQ(StatusText(frame_->hStatus, 1), u"96 dpi");
  Command(IDC_ZOOM_50);
  Snapshot("preview-zoom-50");
  EXPECT_EQ(StatusText(frame_->hStatus, 1), u"48 dpi");
  // The zoom box chooses through the Zoom menu's items.
  SendMessageW(frame_->hZoomBox, CB_SETCURSEL, 8, 0);
  SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IDC_ZOOM_BOX, CBN_SELENDOK), reinterpret_cast<LPARAM>(frame_->hZoomBox));
  EXPECT_EQ(frame_->canvas.nZoomMode, 2);
  EXPECT_EQ(frame_->uZoomCommand, UINT(IDC_ZOOM_PAGE_WIDTH));
  Snapshot("preview-zoom-page-width");
  Command(IDC_ZOOM_WHOLE_PAGE);
  EXPECT_EQ(frame_->canvas.nZoomMode, 3);
  Snapshot("preview-zoom-whole-page");
  // The menu loop checks the current zoom command only.
  SendMessageW(window_, WM_ENTERMENULOOP, 0, 0);
  HMENU zoom = GetSubMenu(GetSubMenu(GetMenu(window_), 1), 0);
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ((GetMenuState(zoom, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0, i == 9) << i;
}

TEST_F(PreviewFrameTest, NavigationFollowsTheButtonsAndKeys) {
  ASSERT_TRUE(qxtest::WriteLetterPages(7, 3, 30));
  PreviewJob job = qxtest::MakePreviewJob(3);
  Open(job);
  Command(IDC_ZOOM_WHOLE_PAGE);
  EXPECT_FALSE(ButtonEnabled(IDC_FIRST_PAGE));
  EXPECT_FALSE(ButtonEnabled(IDC_PREVIOUS_PAGE));
  EXPECT_TRUE(ButtonEnabled(IDC_NEXT_PAGE));
  // The key goes to the canvas window, and pumping delivers it before the page index is read.
  platform::testing::PressKey(VK_HOME, frame_->canvas.m_hwnd);
  platform::testing::PumpMessages();
  EXPECT_EQ(frame_->canvas.ullCurrentPage, 0u);
  EXPECT_FALSE(ButtonEnabled(IDC_FIRST_PAGE));
  Command(IDC_NEXT_PAGE);
  EXPECT_EQ(frame_->canvas.ullCurrentPage, 1u);
  EXPECT_EQ(StatusText(frame_->hStatus, 0), u"Page 2 of 3 page(s)");
  EXPECT_TRUE(ButtonEnabled(IDC_PREVIOUS_PAGE));
  platform::testing::PressKey(VK_END, frame_->canvas.m_hwnd);
  platform::testing::PumpMessages();
  // With three pages End moves to index 2, where Last Page and Next Page are both disabled.
  EXPECT_EQ(frame_->canvas.ullCurrentPage, 2u);
  EXPECT_FALSE(ButtonEnabled(IDC_LAST_PAGE));
  EXPECT_FALSE(ButtonEnabled(IDC_NEXT_PAGE));
  Command(IDC_FIRST_PAGE);
  EXPECT_EQ(frame_->canvas.ullCurrentPage, 0u);
}

TEST_F(PreviewFrameTest, FrameKeepsItsSmallestSize) {
  PreviewJob job = qxtest::MakePreviewJob(1);
  Open(job, false);
  MINMAXINFO info{};
  SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The frame reports 320 x 240 as its smallest tracking size.
  EXPECT_EQ(info.ptMinTrackSize.x, 320);
  EXPECT_EQ(info.ptMinTrackSize.y, 240);
}

TEST_F(PreviewFrameTest, RulersInInchesAndCentimetres) {
  ASSERT_TRUE(qxtest::WriteLetterPages(7, 1, 30));
  PreviewJob job = qxtest::MakePreviewJob(1);
  Open(job);
  Command(IDC_ZOOM_100);
  Snapshot("preview-rulers-inches");
  frame_->bInches = 0;
  Snapshot("preview-rulers-centimetres");
  // A unit of no pixels shows no numbers and ends.
  frame_->canvas.nResolution = 0;
  // Each send returns only after the frame has handled it, so resolution 0 and then 1 are each
  // processed in turn; the test has no expectations beyond both calls returning.
  SendMessageW(window_, WM_USER + 19, 0, 0);
  frame_->canvas.nResolution = 1;
  SendMessageW(window_, WM_USER + 19, 0, 0);
}

TEST_F(PreviewFrameTest, DroppedFilesPrintTheFirst) {
  PreviewJob job = qxtest::MakePreviewJob(1);
  Open(job, false);
  // The three files are created empty so the dropped names point at existing paths.
  for (const char16_t* name : {u"C:\\a.txt", u"C:\\b.txt", u"C:\\c.txt"}) {
    HANDLE f = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
  }
  // Clearing first means the search below only sees what the drop wrote.
  platform::testing::ClearDebugOutput();
  ASSERT_TRUE(platform::testing::DropFiles(window_, {u"C:\\a.txt", u"C:\\b.txt", u"C:\\c.txt"}));
  platform::testing::PumpMessages();
  auto calls = platform::testing::UiCalls();
  // Only the first of the three dropped files is handed to the shell, with the "print" verb and a
  // hidden window, and its path is logged followed by a newline.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "ShellExecute");
  EXPECT_EQ(calls[0].title, u"print");
  EXPECT_EQ(calls[0].text, u"C:\\a.txt");
  EXPECT_EQ(calls[0].flags, UINT(SW_HIDE));
  EXPECT_NE(platform::testing::DebugOutput().find("C:\\a.txt\n"), std::string::npos);
}

// `change` edits the request after the job is made and forward numbering set; a `zoom` of 0 keeps
// the zoom the window opened with.
struct PictureCase {
  const char* name;
  DWORD pages;
  PreviewLayout layout;
  std::function<void(PreviewRequest&)> change;
  UINT zoom;
};

class PreviewPicture : public PreviewFrameTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PreviewPicture, ShowsTheSheets) {
  const PictureCase& c = GetParam();
  PreviewJob job = qxtest::MakePreviewJob(c.pages, c.layout);
  job.request.dwForwardNumbering = 1;
  if (c.change) c.change(job.request);
  // Sixteen page files cover the most any case asks for, the eight-page booklet included.
  ASSERT_TRUE(qxtest::WriteLetterPages(7, 16, 30));
  Open(job);
  // Two-sided jobs switch to Two Pages once, with the zoom box on its eleventh entry.
  EXPECT_EQ(frame_->fTwoPagesSwitched, job.request.dwDuplex != 1);
  EXPECT_EQ(SendMessageW(frame_->hZoomBox, CB_GETCURSEL, 0, 0), 10);
  if (c.zoom) Command(c.zoom);
  Snapshot(std::string("preview-") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PreviewPicture,
    ::testing::Values(
        PictureCase{"two-sided-rings", 4, PreviewLayout::Normal, [](PreviewRequest& r) { r.dwDuplex = 2; }, IDC_ZOOM_25},
        PictureCase{"tablet-rings", 4, PreviewLayout::Normal, [](PreviewRequest& r) { r.dwDuplex = 3; }, IDC_ZOOM_25},
        PictureCase{"booklet", 8, PreviewLayout::Booklet, nullptr, IDC_ZOOM_25},
        PictureCase{"poster", 2, PreviewLayout::Poster, nullptr, IDC_ZOOM_10},
        PictureCase{"pages-per-sheet", 4, PreviewLayout::PagesPerSheet, nullptr, 0},
        PictureCase{"copies", 2, PreviewLayout::Normal, [](PreviewRequest& r) { r.dwCopies = 2; }, IDC_ZOOM_25}),
    [](const ::testing::TestParamInfo<PictureCase>& info) {
      // Test names may not contain hyphens, so they become underscores, as in "two_sided_rings".
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

// The export on a thread of its own, as the job prompts' entry point calls it.
class PreviewExportTest : public PreviewFrameTest {
 protected:
  // The export runs on its own thread because it does not return until its window closes; this
  // thread polls the foreground window every 2 ms for up to 30 s for a class name starting with
  // "Preview_", hands it to `user`, then joins. `result` starts at 2, neither TRUE nor FALSE, so
  // an export that never assigned it cannot pass the callers' checks.
  BOOL Run(const PreviewRequest* request, const std::function<void(HWND)>& user) {
    auto preview = reinterpret_cast<PFN_BDisplayQXPrintPreview>(GetProcAddress(module_, "BDisplayQXPrintPreview"));
    EXPECT_NE(preview, nullptr);
    BOOL result = 2;
    std::thread caller([&] { result = preview(request); });
    HWND window = nullptr;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!window && std::chrono::steady_clock::now() < deadline) {
      HWND w = GetForegroundWindow();
      WCHAR name[64] = {};
      if (w && GetClassNameW(w, name, 64) && std::u16string(name).rfind(u"Preview_", 0) == 0) window = w;
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NE(window, nullptr);
    if (window) user(window);
    caller.join();
    return result;
  }
  // The title changes only once the document is attached on the export's thread, so the test polls
  // for up to 30 s before checking it.
  static void WaitForTitle(HWND window, const std::u16string& title) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Text(window) != title && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(Text(window), title);
  }
};

// With no pages, and with a null request, the export returns FALSE at once and no window takes the
// foreground.
TEST_F(PreviewExportTest, NoPagesGiveZeroAndNoWindow) {
  auto preview = reinterpret_cast<PFN_BDisplayQXPrintPreview>(GetProcAddress(module_, "BDisplayQXPrintPreview"));
  PreviewJob job = qxtest::MakePreviewJob(0);
  EXPECT_EQ(preview(job.Link()), FALSE);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(preview(nullptr), FALSE);
}

struct CloseCase {
  const char* name;
  UINT message;
  WPARAM command;
  BOOL result;
};

class PreviewClose : public PreviewExportTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(PreviewClose, AnswersWhetherTheUserChosePrint) {
  ASSERT_TRUE(qxtest::WriteLetterPages(7, 3, 30));
  PreviewJob job = qxtest::MakePreviewJob(3);
  const CloseCase& c = GetParam();
  BOOL result = Run(job.Link(), [&](HWND window) {
    WaitForTitle(window, u"Inkjet - Quarterly report");
    // The window belongs to the export's thread, so the command is posted for its message loop to
    // handle.
    PostMessageW(window, c.message, c.command, 0);
  });
  EXPECT_EQ(result, c.result);
  // The page files are gone, also when the user cancels.
  for (DWORD n = 1; n <= 3; ++n)
    EXPECT_EQ(GetFileAttributesW(qxtest::PageFilePath(7, n).c_str()), INVALID_FILE_ATTRIBUTES) << n;
  // The export leaves the caller's page chain pointer as it was linked.
  EXPECT_EQ(job.request.pFirstPage, &job.pages[0]);
}

INSTANTIATE_TEST_SUITE_P(Commands, PreviewClose,
                         ::testing::Values(CloseCase{"Print", WM_COMMAND, IDC_PRINT_TO, TRUE},
                                           CloseCase{"CancelPrinting", WM_COMMAND, IDC_CANCEL_PRINTING, FALSE},
                                           CloseCase{"Exit", WM_COMMAND, IDC_EXIT, FALSE},
                                           CloseCase{"CloseBox", WM_CLOSE, 0, FALSE}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(PreviewExportTest, NoPageListShowsAnEmptyWindow) {
  PreviewJob job = qxtest::MakePreviewJob(3);
  // The job is linked as usual and then its page list is cut off, so the export gets a page count
  // but no page records.
  job.Link();
  job.request.pFirstPage = nullptr;
  BOOL result = Run(&job.request, [&](HWND window) {
    EXPECT_EQ(Text(window), u"QX Print Preview");
    PostMessageW(window, WM_COMMAND, IDC_PRINT_TO, 0);  // nothing to print, but the command stands
  });
  // Print still returns TRUE although the window never held a document.
  EXPECT_EQ(result, TRUE);
}

TEST_F(PreviewExportTest, DocumentThatCannotBeAllocatedLeavesTheWindowEmpty) {
  // Four thousand million pages cannot be held: the window stays empty and closes normally.
  PreviewJob job = qxtest::MakePreviewJob(1);
  job.Link();
  job.request.dwPageCount = 0xFFFFFFFF;
  BOOL result = Run(&job.request, [&](HWND window) {
    // The pause lets the document build run before the title is read; the title still being the
    // built-in one shows nothing was attached.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Text(window), u"QX Print Preview");
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(result, FALSE);
}

}  // namespace
