// Printing preferences and printer properties as a person uses them: the plug-in's pages in the
// sheet the core driver shows, the start page, a change on the driver's page, Apply, OK and
// Cancel, and what reaches the devmode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DrvpanelTestSupport.h"
#include "PrivateDevmode.h"
#include "ProcessMarks.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::ChooseOption;
using qxtest::CurrentTitle;
using qxtest::OptionText;
using qxtest::Press;
using qxtest::ShowPage;
using qxtest::TabTitles;

// Tests printing preferences and printer properties by opening each sheet through
// DocumentPropertiesW or PrinterPropertiesW with a modal hook installed beforehand, so a lambda
// runs on the open sheet to read tab titles, switch pages, take snapshots and press buttons.
// Afterwards each test checks the returned answer and the devmode bytes: public DEVMODEW fields
// directly, and the plug-in's private fields through Private, which copies a value out at
// kOemOffset plus a field offset. Registry switches, such as InstallationComplete, HideNativeUI
// and per-process marks, are set before opening to steer which pages appear and which page starts.
// A parameterised suite checks which registry values count as a process mark.
template <typename T>
T Private(const std::vector<BYTE>& dm, size_t offset) {
  T v;
  std::memcpy(&v, dm.data() + kOemOffset + offset, sizeof(T));
  return v;
}

class PrintingPreferences : public DrvpanelFixture {
 protected:
  // Clears the hook first, so no later sheet runs a lambda whose captured locals no longer exist.
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    DrvpanelFixture::TearDown();
  }
  // Opens printing preferences over `in` (the printer's devmode when empty); `drive` runs on the
  // open sheet.
  LONG Open(std::function<void(HWND)> drive, std::vector<BYTE>* out, std::vector<BYTE> in = {}) {
    // The hook must be set before the call, because the sheet runs modally inside
    // DocumentPropertiesW and only the hook can act on it.
    platform::testing::SetModalHook([drive](HWND sheet) { drive(sheet); });
    // Sized to the printer's full devmode and zeroed, so the output buffer has room for the
    // private part after the public one.
    out->assign(DefaultDevmode().size(), 0);
    // Without an input buffer DM_IN_BUFFER is left out, and the sheet starts from the printer's
    // own devmode.
    if (in.empty()) {
      return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()), nullptr,
                                 DM_IN_PROMPT | DM_OUT_BUFFER);
    }
    // `in` is taken by value, so passing its data as the input devmode leaves the caller's vector
    // untouched.
    return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                               reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  // The printer's devmode with A4 paper.
  std::vector<BYTE> A4Devmode() {
    std::vector<BYTE> dm = DefaultDevmode();
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmPaperSize = DMPAPER_A4;
    // Setting the DM_PAPERSIZE bit marks dmPaperSize as a field that carries a value.
    pub->dmFields |= DM_PAPERSIZE;
    return dm;
  }
};

TEST_F(PrintingPreferences, FirstOpeningShowsThePluginPagesAndOkCommitsThem) {
  // Zero here is what the test name calls the first opening.
  SetPrinterDword(u"InstallationComplete", 0);
  std::vector<std::u16string> titles;
  std::u16string start;
  std::vector<BYTE> out;
  LONG answer = Open(
      [&](HWND sheet) {
        titles = TabTitles(sheet);
        start = CurrentTitle(sheet);
        EXPECT_TRUE(platform::testing::SnapshotWindow(
            sheet, platform::testing::PictureFolder() + "/printing_preferences.png"));
        // Moving to Finishing before OK lets the stored start page be checked after the sheet
        // closes.
        ShowPage(sheet, u"Finishing");
        Press(sheet, IDOK);
      },
      &out, A4Devmode());
  EXPECT_EQ(answer, IDOK);
  // Paper/Quality takes its title from the status text module; the device model the plug-in read
  // offers job storage, colour and accounting.
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Paper/Quality", u"Finishing", u"Job Storage", u"Color",
                                                  u"Accounting", u"Advanced"}));
  EXPECT_EQ(start, u"Paper/Quality");
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  // The plug-in committed at OK: its paper fields follow the public ones as the paper table gives
  // them; the start page is the page last used.
  EXPECT_EQ(Private<short>(out, PrivateDevmode::kOffPaperSize), DMPAPER_A4);
  // A4 is 210 by 297 mm, so these values are 2100 and 2970 in tenths of a millimetre.
  EXPECT_EQ(Private<short>(out, PrivateDevmode::kOffPaperWidth), 2100);
  EXPECT_EQ(Private<short>(out, PrivateDevmode::kOffPaperLength), 2970);
  EXPECT_EQ(Private<DWORD>(out, PrivateDevmode::kOffStartPageChosen), 1u);
  EXPECT_EQ(Private<DWORD>(out, PrivateDevmode::kOffStartPage), 813u);
}

TEST_F(PrintingPreferences, CancelKeepsWhatWasLastApplied) {
  SetPrinterDword(u"InstallationComplete", 0);
  // The printer's default devmode, compared byte for byte with what a cancelled sheet returns.
  std::vector<BYTE> before = DefaultDevmode();
  std::vector<BYTE> out;
  // Nothing applied: the devmode the sheet started from.
  EXPECT_EQ(Open(
                [](HWND sheet) {
                  ShowPage(sheet, u"Finishing");
                  Press(sheet, IDCANCEL);
                },
                &out),
            IDCANCEL);
  // The whole buffer is compared, private part included, so nothing may change when nothing was
  // applied.
  EXPECT_EQ(out, before);
  // Applied, then cancelled: what was applied stands.
  EXPECT_EQ(Open(
                [](HWND sheet) {
                  // Both the Apply button and PSM_APPLY are used before Cancel; the call then
                  // answers IDOK even though the sheet closed with Cancel.
                  Press(sheet, ID_APPLY_NOW);
                  SendMessageW(sheet, PSM_APPLY, 0, 0);
                  Press(sheet, IDCANCEL);
                },
                &out, A4Devmode()),
            IDOK);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(Private<short>(out, PrivateDevmode::kOffPaperSize), DMPAPER_A4);
}

TEST_F(PrintingPreferences, OkWithoutAChangeKeepsColourAndPaperSource) {
  std::vector<BYTE> in = DefaultDevmode();
  auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
  // Both bits are set so the driver sees colour and paper source as given values.
  pub->dmFields |= DM_COLOR | DM_DEFAULTSOURCE;
  pub->dmColor = DMCOLOR_COLOR;
  pub->dmDefaultSource = DMBIN_AUTO;
  std::vector<BYTE> out;
  EXPECT_EQ(Open([](HWND sheet) { Press(sheet, IDOK); }, &out, in), IDOK);
  ASSERT_EQ(out.size(), in.size());
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(dm->dmColor, DMCOLOR_COLOR);
  EXPECT_EQ(dm->dmDefaultSource, DMBIN_AUTO);
  // Only the public DEVMODEW part is compared; bytes after it are not checked here.
  EXPECT_EQ(std::memcmp(dm, pub, sizeof(DEVMODEW)), 0) << "the public part comes back as it was given";
}

// The key name holds the current process id, so a mark applies to this process only; the path
// buffer holds 64 WCHARs.
void SetProcessMark(LPCWSTR name, DWORD type, const void* data, DWORD size) {
  WCHAR path[64];
  wsprintfW(path, u"Software\\Corvane\\QXProcID%lu", static_cast<unsigned long>(GetCurrentProcessId()));
  HKEY key = nullptr;
  // ASSERT_EQ needs a void function and returns early on failure, leaving the value unwritten.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

// `type` selects what is written, and REG_NONE writes nothing; `calvet` is the result expected
// from IsProcessingCalvet.
struct MarkRow {
  const char* name;
  DWORD type;
  std::u16string text;
  BOOL calvet;
};

// Prints only the row name, so a failing parameter is shown readably.
void PrintTo(const MarkRow& row, std::ostream* os) { *os << row.name; }

class ProcessMarks : public ::testing::TestWithParam<MarkRow> {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_P(ProcessMarks, OnlyTheExactTextMarksTheProcess) {
  const MarkRow& row = GetParam();
  if (row.type == REG_SZ) {
    // The byte count includes the terminating null at two bytes per character: for "TRUE", (4 + 1)
    // * 2 = 10.
    SetProcessMark(u"ProcessingCalvet", REG_SZ, row.text.c_str(), DWORD((row.text.size() + 1) * 2));
  } else if (row.type == REG_DWORD) {
    DWORD one = 1;
    // A DWORD of 1 is not the text "TRUE", and the row expects FALSE.
    SetProcessMark(u"ProcessingCalvet", REG_DWORD, &one, 4);
  }
  EXPECT_EQ(IsProcessingCalvet(), row.calvet);
  // Writing ProcessingCalvet must not set the second mark.
  EXPECT_FALSE(IsProcessingConvertDevmode()) << "the other mark is its own value";
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcessMarks,
                         ::testing::Values(MarkRow{"no_key", REG_NONE, u"", FALSE},
                                           MarkRow{"exact", REG_SZ, u"TRUE", TRUE},
                                           MarkRow{"lower_case", REG_SZ, u"true", FALSE},
                                           MarkRow{"trailing_blank", REG_SZ, u"TRUE ", FALSE},
                                           MarkRow{"long_text", REG_SZ, u"TRUE TRUE TRUE TRUE", FALSE},
                                           MarkRow{"number", REG_DWORD, u"", FALSE}),
                         [](const ::testing::TestParamInfo<MarkRow>& info) { return std::string(info.param.name); });

TEST_F(PrintingPreferences, HideNativeUiLeavesOnlyTheDriversPage) {
  DWORD needed = 0;
  // First call only reports the size needed; the second fills a buffer of that size.
  GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, info.data(), needed, &needed));
  HKEY key = nullptr;
  // The driver's key is built from the environment the spooler reports and the inkjet model's
  // driver name.
  std::u16string path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\" +
                        std::u16string(reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pEnvironment) +
                        u"\\Drivers\\version-3\\" + qxtest::DriverName(qxtest::PrinterModel::InkJet);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  // HideNativeUI = 1 under the driver's key is the switch this test covers.
  RegSetValueExW(key, u"HideNativeUI", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
  RegCloseKey(key);
  std::vector<std::u16string> titles;
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        titles = TabTitles(sheet);
        Press(sheet, IDCANCEL);
      },
      &out);
  // With the switch set, only the driver's page remains in preferences.
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Advanced"}));
  // The device sheet likewise: no About, only the driver's page.
  platform::testing::SetModalHook([&](HWND sheet) {
    titles = TabTitles(sheet);
    EXPECT_TRUE(platform::testing::SnapshotWindow(
        sheet, platform::testing::PictureFolder() + "/printer_properties_native_ui_hidden.png"));
    Press(sheet, IDCANCEL);
  });
  EXPECT_TRUE(PrinterPropertiesW(nullptr, printer_));
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Device Settings"}));
  // While a ticket conversion runs in the process the switch does not count, and the sheet starts
  // on the driver's page even at the first opening.
  const char16_t mark[] = u"TRUE";
  // sizeof(mark) is five characters of two bytes, so 10 bytes including the null.
  SetProcessMark(u"ProcessingCalvet", REG_SZ, mark, sizeof(mark));
  SetPrinterDword(u"InstallationComplete", 0);
  std::u16string start;
  Open(
      [&](HWND sheet) {
        titles = TabTitles(sheet);
        start = CurrentTitle(sheet);
        Press(sheet, IDCANCEL);
      },
      &out);
  // With the mark set, every plug-in page is back although HideNativeUI is still 1.
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Paper/Quality", u"Finishing", u"Job Storage", u"Color",
                                                  u"Accounting", u"Advanced"}));
  // Even at a first opening, the mark makes the sheet start on Advanced rather than Paper/Quality.
  EXPECT_EQ(start, u"Advanced");
}

TEST_F(PrintingPreferences, PrinterPropertiesShowAboutAndStoreDeviceSettings) {
  std::vector<std::u16string> titles;
  platform::testing::SetModalHook([&](HWND sheet) {
    titles = TabTitles(sheet);
    HWND settings = ShowPage(sheet, u"Device Settings");
    ASSERT_NE(settings, nullptr);
    // ChooseOption picks entry 1 of the option's list on the Device Settings page.
    EXPECT_TRUE(ChooseOption(settings, u"Optional Tray 2", 1));  // Installed
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet,
                                                  platform::testing::PictureFolder() + "/printer_properties.png"));
    Press(sheet, IDOK);
  });
  EXPECT_TRUE(PrinterPropertiesW(nullptr, printer_));
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"About", u"Device Settings"}));
  // The next opening shows the stored setting.
  std::u16string shown;
  // A second, cancelled opening reads back the option's text to show that OK stored the setting.
  platform::testing::SetModalHook([&](HWND sheet) {
    shown = OptionText(ShowPage(sheet, u"Device Settings"), u"Optional Tray 2");
    Press(sheet, IDCANCEL);
  });
  EXPECT_TRUE(PrinterPropertiesW(nullptr, printer_));
  EXPECT_EQ(shown, u"Installed");
}

}  // namespace
