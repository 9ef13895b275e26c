// The Output tab on real printing preferences of the inkjet (its accessory and punch unit chosen on
// Device Settings) and the PostScript laser, driven as a person does: which rows the accessory
// offers and where they stand, how the finishing choices reset and exclude one another, face-up
// or face-down delivery with its helper-XML macros, the write-back, the lock of the bin, context
// help and what reaches the devmode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "CDocCentricPage.h"
#include "CFinishingPage.h"
#include "COutputPage.h"
#include "CPagePreview.h"
#include "CUIPlugin.h"
#include "CPaperMediaPage.h"
#include "DialogIds.h"
#include "DrvpanelTestSupport.h"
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

using namespace OutputIds;
using qxtest::Press;
using qxtest::ShowPage;

// Collects every item's text in list order, so a test can compare a whole combo box with one
// expected vector; an empty list gives an empty vector. Each text is read into a 256-character
// buffer.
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

// Returns the text of the current selection. When nothing is selected, CB_GETCURSEL gives a
// negative index, the read is skipped and the zeroed buffer yields an empty string.
std::u16string Selected(HWND page, int id) {
  HWND list = GetDlgItem(page, id);
  int at = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
  WCHAR text[256] = {};
  if (at >= 0) SendMessageW(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
  return text;
}

// The window's caption, read into a 256-character buffer and so cut at 255 characters.
std::u16string Text(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
bool Checked(HWND page, int id) { return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
// Reads the control's own WS_VISIBLE style bit rather than IsWindowVisible, so a row counts as
// shown even while its page is not the current tab; a missing control reads as hidden.
bool Visible(HWND page, int id) {
  HWND w = GetDlgItem(page, id);
  return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE);
}
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != 0; }
// The control's top in the page's client pixels.
LONG Top(HWND page, int id) {
  // MapWindowPoints with a count of 2 converts both corners of the rectangle from screen
  // coordinates into the page's client coordinates.
  RECT r{};
  GetWindowRect(GetDlgItem(page, id), &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  return r.top;
}

// Picks an entry as a person would: it finds the exact text, selects it and then tells the page.
// The ASSERT ends the helper early when the entry is missing, so no notification is sent for a
// wrong row.
void Choose(HWND page, int id, const std::u16string& text) {
  HWND list = GetDlgItem(page, id);
  // A start index of -1 makes the search cover the whole list from the top.
  LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_NE(at, CB_ERR) << "no entry " << platform::Utf16ToUtf8(text);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE the page reacts to is sent here
  // by hand.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}
// BM_CLICK presses the button, so the page gets the same BN_CLICKED a mouse click would send.
void Push(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
// The Apply button's enabled state serves throughout as the sheet's "changed" mark.
bool ApplyEnabled(HWND sheet) { return IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0; }

// Chooses the option shown as `option` of the Device Settings item `label`; false without it.
bool ChooseByText(HWND page, const std::u16string& label, const std::u16string& option) {
  // Steps through option indexes 0 to 19 and stops at the first one whose shown text matches. A
  // failed choice ends the search with false, and an option past index 19 is never reached.
  for (int i = 0; i < 20; ++i) {
    if (!qxtest::ChooseOption(page, label, i)) return false;
    if (qxtest::OptionText(page, label) == option) return true;
  }
  return false;
}

// A model paired with the Device Settings texts of its accessory and punch unit.
struct PrinterSetup {
  qxtest::PrinterModel model;
  const char16_t* accessory;
  const char16_t* punchUnit;  // null: the model has none
};

// Adds helpers for Device Settings, stored device data and devmode fields to the sheet fixture.
// Its Install, Open and printer_ members come from PreferencesSheetFixture.
class OutputTab : public PreferencesSheetFixture {
 protected:
  // The accessory (and punch unit) chosen on Device Settings of the printer properties, with OK.
  void ChooseAccessory(const std::u16string& accessory, const std::u16string& punchUnit = u"") {
    // punch starts true when no punch unit is asked for, so only a requested unit can fail the
    // second check.
    bool chosen = false, punch = punchUnit.empty();
    // The hook runs on the modal properties sheet that PrinterPropertiesW shows. It makes the
    // choices and presses OK so they are stored before any preferences sheet opens.
    platform::testing::SetModalHook([&](HWND sheet) {
      HWND settings = ShowPage(sheet, u"Device Settings");
      chosen = settings && ChooseByText(settings, u"Accessory Output Bins", accessory);
      if (!punchUnit.empty()) punch = ChooseByText(settings, u"Hole Punch Unit", punchUnit);
      Press(sheet, IDOK);
    });
    EXPECT_TRUE(PrinterPropertiesW(nullptr, printer_));
    // The hook is removed before the asserts, so a failed assert cannot leave it in place to drive
    // a later sheet.
    platform::testing::SetModalHook(nullptr);
    ASSERT_TRUE(chosen) << platform::Utf16ToUtf8(accessory);
    ASSERT_TRUE(punch) << platform::Utf16ToUtf8(punchUnit);
  }
  // The bins the device reported for its standard output (the stored device values the sheet
  // offers OutputBin's options from).
  void OfferBins() {
    // A REG_MULTI_SZ block: each name ends in its own NUL, and the literal's terminator adds the
    // closing empty string. sizeof counts both, so Upper is the first bin the tests speak of.
    static const char16_t kBins[] = u"Upper\0Lower\0Rear_FaceUp\0";
    SetPrinterDataW(printer_, const_cast<LPWSTR>(u"Standard"), REG_MULTI_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(kBins)), sizeof(kBins));
  }
  template <typename T>
  T Field(const std::vector<BYTE>& dm, size_t offset) {
    if (dm.size() < sizeof(DEVMODEW)) return T{};
    auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    T v{};
    // memcpy keeps the read valid at any offset, whatever its alignment.
    std::memcpy(&v, dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + offset, sizeof(T));
    return v;
  }
  void SetText(const char16_t* key, const char16_t* name, const std::u16string& text) {
    // The size is in bytes and includes the terminating NUL; for "lock" that is (4 + 1) * 2 = 10.
    SetPrinterDataExW(printer_, key, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                      static_cast<DWORD>((text.size() + 1) * 2));
  }
};

// ---- Which rows the accessory offers, packed without gaps ----

struct RowCase {
  const char* name;
  const char16_t* accessory;
  const char16_t* punchUnit;
  // The rows expected to be visible for the accessory; binGroup covers both the group box and the
  // bin combo box.
  bool staple, punch, fold, binGroup;
};

// First checks that a printer with no accessory has no Output tab. Then, for each accessory, it
// checks which rows show and that the rows below a hidden one move up into its place.
TEST_F(OutputTab, RowsFollowTheAccessoryAndPunchUnitAndPackUpward) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  {
    // The first accessory has not been chosen yet, so this sheet must come up without an Output
    // tab.
    std::vector<BYTE> out;
    std::vector<std::u16string> titles;
    Open(
        [&](HWND sheet) {
          titles = qxtest::TabTitles(sheet);
          Press(sheet, IDCANCEL);
        },
        &out);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), u"Output"), 0) << "no accessory, no Output tab";
  }
  // The finisher must stay first: it shows every row, and the later rows compare their positions
  // with the places it records.
  const RowCase rows[] = {
      {"finisher, 3-hole unit", u"FinisherUnitA", u"3-Hole Punch", true, true, true, true},
      {"stapler", u"StaplerUnitA", u"Not Installed", true, false, false, true},
      {"mailbox (code 11), 2-hole unit", u"MailboxUnitD", u"2-Hole Punch", false, true, false, true},
      {"stapler without bin choice (code 8)", u"StaplerUnitB", u"Not Installed", true, false, false, false},
  };
  // The template's places, as the finisher (every row) shows them.
  LONG stapleLabelTop = 0, punchLabelTop = 0, punchTop = 0, foldLabelTop = 0;
  // Each pass replaces the previous accessory on Device Settings and opens a fresh sheet.
  for (const RowCase& row : rows) {
    SCOPED_TRACE(row.name);
    ChooseAccessory(row.accessory, row.punchUnit);
    std::vector<BYTE> out;
    bool shown = false, stapleReset = false;
    LONG labels[3] = {}, shift = 0, punchCombo = 0;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Output");
          shown = page != nullptr;
          // Without the page the sheet is cancelled at once, and the ASSERT on shown after Open
          // reports it.
          if (!page) return Press(sheet, IDCANCEL);
          EXPECT_EQ(Visible(page, kStaple), row.staple);
          EXPECT_EQ(Visible(page, kStapleLabel), row.staple);
          EXPECT_EQ(Visible(page, kPunch), row.punch);
          EXPECT_EQ(Visible(page, kFold), row.fold);
          EXPECT_EQ(Visible(page, kFoldLabel), row.fold);
          EXPECT_EQ(Visible(page, kBinGroup), row.binGroup);
          EXPECT_EQ(Visible(page, kBin), row.binGroup);
          EXPECT_TRUE(Visible(page, kImageShift));
          EXPECT_TRUE(Visible(page, kFeaturesGroup));
          // The tops are read even for hidden rows, because the packing checks below compare a row
          // with where another one stood.
          labels[0] = Top(page, kStapleLabel);
          labels[1] = Top(page, kPunchLabel);
          labels[2] = Top(page, kFoldLabel);
          punchCombo = Top(page, kPunch);
          shift = Top(page, kImageShift);
          stapleReset = !row.staple;
          // The accessory is a pointer, so it is turned into a string to compare the text rather
          // than the address.
          if (row.accessory == std::u16string(u"FinisherUnitA")) {
            EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() +
                                                                     "/output_finisher.png"));
          }
          Press(sheet, IDOK);
        },
        &out);
    ASSERT_TRUE(shown);
    // Only the finisher shows the fold row. Its positions become the reference, and the pass
    // checks that the rows run downward, with image shift at the bottom.
    if (row.fold) {
      stapleLabelTop = labels[0];
      punchLabelTop = labels[1];
      punchTop = punchCombo;
      foldLabelTop = labels[2];
      EXPECT_LT(stapleLabelTop, punchLabelTop);
      EXPECT_LT(punchLabelTop, foldLabelTop);
      EXPECT_LT(foldLabelTop, shift) << "image shift under the fold row";
      continue;
    }
    // A zero reference means the finisher pass did not record its places, and every comparison
    // below would be meaningless.
    ASSERT_NE(stapleLabelTop, 0) << "the finisher row comes first";
    // With the staple row but no punch row, the staple row keeps its place and image shift rises
    // by one row.
    if (row.staple) {
      EXPECT_EQ(labels[0], stapleLabelTop);
      EXPECT_EQ(shift, punchLabelTop) << "image shift moves up into the punch row's place";
    } else {
      // Without the staple row, the punch label and its combo box take the staple row's place; the
      // combo box keeps the same distance below its label as on the finisher.
      EXPECT_EQ(labels[1], stapleLabelTop) << "the punch row moves up into the staple row's place";
      EXPECT_EQ(punchCombo - labels[1], punchTop - punchLabelTop) << "its combo box follows the label";
      EXPECT_EQ(shift, punchLabelTop) << "then image shift, leaving no gap";
    }
    (void)stapleReset;
  }
}

// ---- Choices, resets and exclusions ----

TEST_F(OutputTab, BinStaplePunchAndFoldResetAndExcludeOneAnother) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // The bins are stored before the accessory is chosen and the sheet is opened, because the bin
  // list is built from these stored values.
  OfferBins();
  ChooseAccessory(u"FinisherUnitA", u"2-Hole Punch");
  std::vector<BYTE> out, again;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        ASSERT_TRUE(page);
        // The bin entries come in the stored order, so the first entry is the first bin the reset
        // rules below fall back to.
        EXPECT_EQ(Entries(GetDlgItem(page, kBin)),
                  (std::vector<std::u16string>{u"Face-up Bin", u"Face-down Bin", u"Rear Bin (Face Up)"}));
        EXPECT_EQ(Entries(GetDlgItem(page, kStaple)), (std::vector<std::u16string>{u"None", u"2left", u"1left"}));
        // Each choice marks the sheet changed, and set back unchanged.
        for (const auto& [id, other, first] : {std::tuple{kBin, u"Face-down Bin", u"Face-up Bin"},
                                               std::tuple{kPunch, u"2Hole", u"None"}, std::tuple{kFold, u"Half", u"None"}}) {
          Choose(page, id, other);
          EXPECT_TRUE(ApplyEnabled(sheet)) << platform::Utf16ToUtf8(other);
          Choose(page, id, first);
          EXPECT_FALSE(ApplyEnabled(sheet)) << platform::Utf16ToUtf8(first);
        }
        // A bin other than the first resets the finishing choices.
        Choose(page, kStaple, u"2left");
        Choose(page, kBin, u"Face-down Bin");
        EXPECT_EQ(Selected(page, kStaple), u"None");
        // A punch pulls the bin back to the first one and disables folding; a non-first bin then
        // clears the punch and enables folding again.
        Choose(page, kPunch, u"2Hole");
        EXPECT_EQ(Selected(page, kBin), u"Face-up Bin") << "a punch takes the first bin";
        EXPECT_FALSE(Enabled(page, kFold)) << "punching excludes folding";
        Choose(page, kBin, u"Face-down Bin");
        EXPECT_EQ(Selected(page, kPunch), u"None");
        EXPECT_TRUE(Enabled(page, kFold));
        // A staple takes the first bin and excludes folding.
        Choose(page, kStaple, u"1left");
        EXPECT_EQ(Selected(page, kBin), u"Face-up Bin");
        EXPECT_FALSE(Enabled(page, kFold));
        EXPECT_FALSE(Enabled(page, kFoldLabel));
        Choose(page, kStaple, u"None");
        EXPECT_TRUE(Enabled(page, kFold));
        // A fold excludes stapling and punching until it is set back.
        Choose(page, kFold, u"Half");
        EXPECT_FALSE(Enabled(page, kStaple));
        EXPECT_FALSE(Enabled(page, kPunch));
        EXPECT_FALSE(Enabled(page, kStapleLabel));
        Choose(page, kFold, u"None");
        EXPECT_TRUE(Enabled(page, kStaple));
        EXPECT_TRUE(Enabled(page, kPunchLabel));
        Choose(page, kFold, u"Half");
        EXPECT_FALSE(Enabled(page, kPunch));
        Choose(page, kBin, u"Face-down Bin");
        EXPECT_EQ(Selected(page, kFold), u"None") << "the bin resets the fold";
        EXPECT_TRUE(Enabled(page, kStaple));
        EXPECT_TRUE(Enabled(page, kPunch));
        // What stays: a staple, a punch and image shift.
        Choose(page, kStaple, u"1left");
        Choose(page, kPunch, u"2Hole");
        Push(page, kImageShift);
        EXPECT_TRUE(ApplyEnabled(sheet));
        Press(sheet, IDOK);
      },
      &out);
  std::vector<std::u16string> shown;
  bool changed = true, shift = false;
  // The second sheet opens from the devmode the first one returned, to show that the choices
  // travel through it.
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        ASSERT_TRUE(page);
        shown = {Selected(page, kBin), Selected(page, kStaple), Selected(page, kPunch), Selected(page, kFold)};
        shift = Checked(page, kImageShift);
        // Read before Cancel: a sheet opened from the saved settings must not start out marked
        // changed.
        changed = ApplyEnabled(sheet);
        Press(sheet, IDCANCEL);
      },
      &again, out);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Face-up Bin", u"1left", u"2Hole", u"None"}))
      << "the choices came back from the devmode";
  EXPECT_TRUE(shift);
  EXPECT_FALSE(changed) << "reopened unchanged";
  // The start-page field is read from the devmode saved by OK, after the Output tab was the last
  // one shown.
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffStartPage), 4029u) << "the sheet reopens on Output";
}

// ---- Delivery ----

TEST_F(OutputTab, FaceRadiosMacrosAndTheSectionMediaRule) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // The stored bins give the Rear_FaceUp entry whose keyword names its delivery.
  OfferBins();
  ChooseAccessory(u"StaplerUnitA");
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        ASSERT_TRUE(page);
        EXPECT_EQ(Text(GetDlgItem(page, kFaceDown)), u"Face Down (Faster)");
        EXPECT_EQ(Text(GetDlgItem(page, kFaceUp)), u"Face Up (Straightest Path)");
        // With no bin choice yet, delivery starts face down.
        EXPECT_TRUE(Checked(page, kFaceDown));
        // A bin whose keyword names the delivery decides it and locks the radios.
        Choose(page, kBin, u"Rear Bin (Face Up)");
        EXPECT_TRUE(Checked(page, kFaceUp));
        EXPECT_FALSE(Checked(page, kFaceDown));
        EXPECT_FALSE(Enabled(page, kFaceUp));
        EXPECT_FALSE(Enabled(page, kFaceDown));
        // A bin whose keyword has no delivery part enables the radios again but keeps the face-up
        // check left by the rear bin.
        Choose(page, kBin, u"Face-up Bin");
        EXPECT_TRUE(Enabled(page, kFaceUp)) << "a bin without a delivery part leaves the choice to the user";
        EXPECT_TRUE(Checked(page, kFaceUp)) << "FaceControl kept what the bin chose";
        // Stapled output goes face down (macro_Stapling_to_FaceControl) ...
        Choose(page, kStaple, u"2left");
        EXPECT_TRUE(Checked(page, kFaceDown));
        // ... and face up takes the staple away at once (macro_FaceControl_to_Stapling).
        Push(page, kFaceUp);
        EXPECT_EQ(Selected(page, kStaple), u"None");
        // Leaving the tab: face up turns the document's plain paper into letterhead (macro_FaceControl).
        ShowPage(sheet, u"Finishing");
        Press(sheet, IDOK);
      },
      &out);
  // The private field at offset 3108 must hold the same media type as the public dmMediaType, and
  // that type must not be the standard one.
  auto* pub = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_NE(pub->dmMediaType, DWORD(DMMEDIA_STANDARD)) << "letterhead";
  EXPECT_EQ(Field<DWORD>(out, 3108), pub->dmMediaType) << "the document's section follows";
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffOutputFaceUp), 1u) << "the first bin, Upper, delivers face up";
  std::vector<BYTE> again;
  bool up = false;
  // ShowPage's result goes straight into Checked; a missing page reads as unchecked and fails the
  // expectation.
  Open(
      [&](HWND sheet) {
        up = Checked(ShowPage(sheet, u"Output"), kFaceUp);
        Press(sheet, IDCANCEL);
      },
      &again, out);
  EXPECT_TRUE(up);
}

// A staple stored as the printer's default must drop to the first option once the accessory no
// longer offers stapling.
TEST_F(OutputTab, AnAccessoryThatCannotStapleTakesTheStapleAway) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  ChooseAccessory(u"StaplerUnitA");
  std::vector<BYTE> stapled, out;
  Open(
      [&](HWND sheet) {
        // On the stapler, the staple choice saved with OK gives the devmode that later becomes the
        // printer default.
        Choose(ShowPage(sheet, u"Output"), kStaple, u"2left");
        Press(sheet, IDOK);
      },
      &stapled);
  // The staple becomes the printer's default; then the accessory changes to a mailbox (code 11).
  DWORD size = 0;
  // The first call with no buffer only reports the size PRINTER_INFO_2 needs; the second call
  // fills a buffer of that size.
  GetPrinterW(printer_, 2, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), size, &size));
  // Only the devmode pointer is replaced, so SetPrinterW at level 2 writes back the other settings
  // unchanged, with the stapled devmode as the default. stapled stays alive until the call
  // returns.
  reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode = reinterpret_cast<DEVMODEW*>(stapled.data());
  ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
  std::u16string before, after;
  std::vector<BYTE> first;
  // Opened without a devmode, the sheet shows the printer's default, which must now staple.
  Open(
      [&](HWND sheet) {
        before = Selected(ShowPage(sheet, u"Output"), kStaple);
        Press(sheet, IDCANCEL);
      },
      &first);
  ASSERT_EQ(before, u"2left") << "the printer's default staples";
  ChooseAccessory(u"MailboxUnitD", u"2-Hole Punch");
  bool hidden = false;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        // On the mailbox accessory the staple row is hidden and its selection has gone back to
        // None.
        hidden = !Visible(page, kStaple);
        after = Selected(page, kStaple);
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(after, u"None") << "the staple feature went back to its first option";
}

// A staple added by the face-down macro must not move the bin while the tab is open. Leaving the
// tab then sets the first bin, as a directly chosen staple does.
TEST_F(OutputTab, AStapleFromAMacroLeavesTheFirstBinAtWriteBack) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  OfferBins();
  ChooseAccessory(u"StaplerUnitA");
  std::vector<BYTE> out;
  std::u16string staple, binBefore, binAfter;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        // A non-first bin is chosen before the click, so a later move back to the first bin can be
        // seen.
        Choose(page, kBin, u"Face-down Bin");
        // Face down staples (macro_FaceControl_to_Stapling): the staple shows at once, the bin stays.
        Push(page, kFaceDown);
        staple = Selected(page, kStaple);
        binBefore = Selected(page, kBin);
        // Switching to Finishing and back runs the leave-tab handling and then reads the bin the
        // page now shows.
        ShowPage(sheet, u"Finishing");
        binAfter = Selected(ShowPage(sheet, u"Output"), kBin);
        // Cancel suffices because the checks read the page, not the devmode.
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(staple, u"2left");
  EXPECT_EQ(binBefore, u"Face-down Bin");
  EXPECT_EQ(binAfter, u"Face-up Bin") << "leaving the tab with a staple on a stapler takes the first bin";
}

TEST_F(OutputTab, FaceUpRunsTheMediaRuleOverEverySection) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  ChooseAccessory(u"StaplerUnitA");
  // The driver's print processor offers the page sections.
  ASSERT_TRUE(qxtest::UseDriverPrintProcessor(printer_));
  std::vector<BYTE> before, out;
  Open(
      [&](HWND sheet) {
        HWND paper = ShowPage(sheet, u"Paper/Quality");
        // Turning on different paper per section sets the private field at offset 3068 to 1, which
        // the check after this sheet relies on.
        Push(paper, PaperQualityIds::kDifferentPaper);
        Press(sheet, IDOK);
      },
      &before);
  ASSERT_EQ(Field<DWORD>(before, 3068), 1u);
  Open(
      [&](HWND sheet) {
        // Face up, then leaving the tab for Finishing, runs the media rule; OK saves it over the
        // devmode with sections.
        Push(ShowPage(sheet, u"Output"), kFaceUp);
        ShowPage(sheet, u"Finishing");
        Press(sheet, IDOK);
      },
      &out, before);
  // The letterhead code is taken from the result instead of a fixed number, so the test only needs
  // it to differ from the plain paper held before.
  DWORD plain = Field<DWORD>(before, 3108);
  DWORD letterhead = Field<DWORD>(out, 3108);
  EXPECT_NE(letterhead, plain);
  EXPECT_EQ(Field<DWORD>(out, 3076), letterhead) << "First Page";
  EXPECT_EQ(Field<DWORD>(out, 5628), letterhead) << "Last Page";
  // A section that is switched off must keep its old media type.
  EXPECT_EQ(Field<DWORD>(out, 3100), Field<DWORD>(before, 3100)) << "the back cover is off: left alone";
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmMediaType, letterhead) << "the document's media type";
}

TEST_F(OutputTab, PostScriptFaceUpSelectsTheSecondPageOrder) {
  // The PostScript laser has its own staple option names and a Page Order option on the Advanced
  // tab.
  Install(qxtest::PrinterModel::Laser, u"Laser");
  ChooseAccessory(u"StaplerUnitA");
  std::vector<BYTE> out;
  std::vector<std::u16string> staples;
  std::u16string before, faceDown, faceUp;
  std::vector<bool> marks;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        ASSERT_TRUE(page) << "StapleLocation makes the tab on PostScript";
        staples = Entries(GetDlgItem(page, kStaple));
        Choose(page, kStaple, u"Two Staples");
        // marks records the Apply state after each staple pick. The false after One Staple shows
        // that the opened settings already held that staple.
        marks.push_back(ApplyEnabled(sheet));
        Choose(page, kStaple, u"One Staple");
        marks.push_back(ApplyEnabled(sheet));
        // Page Order is read before and after a round trip through Output with face down, and
        // again after face up. Each read shows the tab when Output is left.
        before = qxtest::OptionText(ShowPage(sheet, u"Advanced"), u"Page Order");
        ShowPage(sheet, u"Output");
        faceDown = qxtest::OptionText(ShowPage(sheet, u"Advanced"), u"Page Order");
        Push(ShowPage(sheet, u"Output"), kFaceUp);
        faceUp = qxtest::OptionText(ShowPage(sheet, u"Advanced"), u"Page Order");
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(staples, (std::vector<std::u16string>{u"None", u"Two Staples", u"One Staple"}));
  EXPECT_EQ(marks, (std::vector<bool>{true, false})) << "another staple than the one in force marks the sheet changed";
  EXPECT_EQ(before, u"Front to Back");
  EXPECT_EQ(faceDown, u"Front to Back") << "face down leaves the page order";
  EXPECT_EQ(faceUp, u"Back to Front") << "leaving the tab with face up prints back to front";
}

// ---- Change marks, lock, help, the checks of every message ----

TEST_F(OutputTab, ChangeMarksLockAndHelp) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  ChooseAccessory(u"StaplerUnitA");
  // The lock value is written under the lock key, but without DMCExist it must be ignored, as the
  // first sheet checks.
  SetText(u"DMCLockData\\Printing", u"OutputBin", u"lock");
  std::vector<BYTE> out;
  std::vector<bool> states;
  std::vector<std::u16string> picked;
  bool lockedWithoutExist = true;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        ASSERT_TRUE(page);
        lockedWithoutExist = !Enabled(page, kBin);
        // Each state is read right after one action, and the actions come in pairs that return to
        // the opened settings. Only the last, face up, is left changed.
        states.push_back(ApplyEnabled(sheet));
        Push(page, kPreviewPort);
        states.push_back(ApplyEnabled(sheet));
        Push(page, kPreviewLand);
        states.push_back(ApplyEnabled(sheet));
        Push(page, kImageShift);
        states.push_back(ApplyEnabled(sheet));
        Push(page, kImageShift);
        states.push_back(ApplyEnabled(sheet));
        Choose(page, kStaple, u"2left");
        states.push_back(ApplyEnabled(sheet));
        Choose(page, kStaple, u"None");
        states.push_back(ApplyEnabled(sheet));
        Push(page, kFaceUp);
        states.push_back(ApplyEnabled(sheet));

        // The preview click moves the focus to the button now showing the page; at two or six
        // pages per sheet (codes 2 and 4) the two buttons trade places.
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
        ASSERT_TRUE(context && context->featureModel);
        BYTE* work = context->featureModel->m_workingDevmode;
        DWORD perSheet = 0;
        std::memcpy(&perSheet, work + 1876, 4);
        const struct {
          DWORD code;
          int landscape, portrait;  // the focus after the turn to landscape and back
        } focusRows[] = {{1, kPreviewLand, kPreviewPort}, {2, kPreviewPort, kPreviewLand},
                         {3, kPreviewLand, kPreviewPort}, {4, kPreviewPort, kPreviewLand}};
        // Sends the portrait button's BN_CLICKED straight to the page and returns the ID of the
        // control that has the focus afterwards.
        auto click = [&] {
          SendMessageW(page, WM_COMMAND, MAKEWPARAM(kPreviewPort, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(page, kPreviewPort)));
          return GetDlgCtrlID(GetFocus());
        };
        // Each code gets two clicks, the turn to landscape and the turn back, with the focus
        // expected at each step.
        for (const auto& row : focusRows) {
          SCOPED_TRACE(row.code);
          std::memcpy(work + 1876, &row.code, 4);
          EXPECT_EQ(click(), row.landscape);
          EXPECT_EQ(click(), row.portrait);
        }
        std::memcpy(work + 1876, &perSheet, 4);

        // A quick set picked from the bar: the tab shows its settings and the sheet is marked
        // changed even when they are the settings already in force.
        Choose(page, kStaple, u"2left");
        // The quick-set combo box's child window is the edit field the name is typed into.
        HWND edit = GetWindow(GetDlgItem(page, kQuickSetCombo), GW_CHILD);
        ASSERT_NE(edit, nullptr);
        SetWindowTextW(edit, u"");
        platform::testing::TypeText(u"Stapled", edit);
        // Pumping messages lets the page process the typed text before Save is pressed.
        platform::testing::PumpMessages(page);
        Push(page, kQuickSetSave);
        Choose(page, kStaple, u"None");
        // Apply commits the current settings, so the Apply button is disabled right after.
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
        states.push_back(ApplyEnabled(sheet));
        Choose(page, kQuickSetCombo, u"Stapled");
        picked.push_back(Selected(page, kStaple));
        states.push_back(ApplyEnabled(sheet));
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
        states.push_back(ApplyEnabled(sheet));
        Choose(page, kQuickSetCombo, u"Stapled");
        picked.push_back(Selected(page, kStaple));
        states.push_back(ApplyEnabled(sheet));
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_FALSE(lockedWithoutExist) << "without DMCExist the lock is not read";
  EXPECT_EQ(states, (std::vector<bool>{false, true, false, true, false, true, false, true, false, true, false, true}));
  EXPECT_EQ(picked, (std::vector<std::u16string>{u"2left", u"2left"}));

  DWORD exist = 1;
  // With DMCExist set to 1, the lock value written earlier is read on the next sheet.
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"DMCExist"), REG_DWORD, reinterpret_cast<LPBYTE>(&exist), 4);
  // The UI call log is cleared so that only this sheet's help calls are counted below.
  platform::testing::ResetUiScript();
  bool bin = true, label = true, group = true;
  HWND binWindow = nullptr;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        bin = Enabled(page, kBin);
        label = Enabled(page, kBinLabel);
        group = Enabled(page, kBinGroup);
        binWindow = GetDlgItem(page, kBin);
        // Help is asked for twice: with WM_HELP for the bin combo box, and with WM_CONTEXTMENU for
        // the punch combo box, which StaplerUnitA hides.
        HELPINFO help{};
        help.cbSize = sizeof(help);
        help.hItemHandle = binWindow;
        SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(page, kPunch)), 0);
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_FALSE(bin || label || group) << "\"lock\" in any case locks the bin controls";
  std::vector<platform::testing::UiCall> calls;
  // Only the HtmlHelp calls are kept, so other recorded UI calls do not change the count.
  for (const auto& c : platform::testing::UiCalls()) {
    if (c.kind == "HtmlHelp") calls.push_back(c);
  }
  ASSERT_EQ(calls.size(), 1u) << "a hidden control (no punch unit) gets no help";
  EXPECT_EQ(calls[0].owner, binWindow);
  EXPECT_EQ(calls[0].flags, UINT(HH_TP_HELP_WM_HELP));
  // The expected detail is a semicolon-separated list of key=value pairs, and n shortens the value
  // that many of the pairs carry.
  const std::u16string n = u"4294967295";
  EXPECT_EQ(calls[0].detail, u"527=" + n + u";409=15054;442=14060;352=" + n + u";358=" + n + u";354=15147;485=15208;"
                             u"489=15209;490=15210;483=" + n + u";518=15312;532=" + n + u";544=15310;445=15311;534=" +
                             n + u";521=15313;530=" + n + u";816=15528;817=15529;111=" + n);
}

TEST_F(OutputTab, RightToLeftTwinAndMissingPageBlock) {
  // The language passed to Install makes the sheet load its right-to-left twin of the page
  // template.
  Install(qxtest::PrinterModel::InkJet, u"Hebrew", 0x040D);
  ChooseAccessory(u"StaplerUnitA");
  std::vector<BYTE> out;
  int templateId = 0;
  bool mirrored = false, staple = false;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        ASSERT_TRUE(page);
        templateId = platform::PageTemplateId(page);
        // WS_EX_LAYOUTRTL shows that the page is laid out from the right.
        mirrored = (GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
        staple = Visible(page, kStaple);
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(templateId, 385);
  EXPECT_TRUE(mirrored);
  EXPECT_TRUE(staple);

  // A page window without its page block: every checked message fails with ERROR_INVALID_DATA.
  HWND window = CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  for (UINT msg : {UINT(WM_NOTIFY), UINT(WM_COMMAND), UINT(WM_PAINT), UINT(WM_HELP), UINT(WM_ERASEBKGND)}) {
    // The error is cleared before each call, so the ERROR_INVALID_DATA seen afterwards can only
    // come from that message.
    SetLastError(0);
    EXPECT_EQ(OutputPageDlgProc(window, msg, 0, 0), FALSE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << msg;
  }
  SetLastError(0);
  // A zeroed PROPSHEETPAGEW carries no page data in its lParam, so WM_INITDIALOG must fail in the
  // same way.
  PROPSHEETPAGEW empty{};
  EXPECT_EQ(OutputPageDlgProc(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&empty)), FALSE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  DestroyWindow(window);
}

// A bin other than the first, a staple, a punch or a fold turns the straight paper path off (the
// first bin and "None" leave it on); leaving the tab remembers the bin and finishing choices for the
// rules that restore them.
TEST_F(OutputTab, FinishingChoicesLeaveTheStraightPathAndAreRemembered) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  OfferBins();
  ChooseAccessory(u"FinisherUnitA", u"2-Hole Punch");
  // One choice on the page, with whether it turns the straight paper path off.
  struct Row {
    const char* name;
    int id;
    const char16_t* entry;
    bool turnsOff;
  };
  // The rows alternate between a choice and its undo, so each row starts from settings close to
  // the first bin with no finishing.
  const Row rows[] = {{"FirstBin", kBin, u"Face-up Bin", false},  {"OtherBin", kBin, u"Face-down Bin", true},
                      {"Staple", kStaple, u"1left", true},        {"NoStaple", kStaple, u"None", false},
                      {"Punch", kPunch, u"2Hole", true},          {"NoPunch", kPunch, u"None", false},
                      {"Fold", kFold, u"Half", true},             {"NoFold", kFold, u"None", false}};
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        ASSERT_TRUE(page);
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
        ASSERT_TRUE(context && context->featureModel);
        CFeatureModel* model = context->featureModel;
        // Reads a feature's current option as text. The string GetFeatureOption returns is freed
        // with LocalFree, and a failed read gives an empty string.
        auto option = [&](const char16_t* feature) {
          WCHAR* value = nullptr;
          std::u16string text;
          if (model->GetFeatureOption(model->m_param, feature, &value) == 0 && value) text = value;
          LocalFree(value);
          return text;
        };
        // The straight-path DWORD of the working devmode: 1 when the path is on, 0 when it is off.
        auto straight = [&] {
          DWORD v = 0;
          std::memcpy(&v, model->m_workingDevmode + PrivateDevmode::kOffStraightPath, 4);
          return v;
        };
        for (const Row& row : rows) {
          SCOPED_TRACE(row.name);
          // The path is turned back on before each row, so the feature option and the devmode
          // field show only that row's effect.
          model->SetStraightPaperPath(TRUE);
          ASSERT_EQ(option(u"QXStraightPaperPath"), u"TRUE");
          Choose(page, row.id, row.entry);
          EXPECT_EQ(option(u"QXStraightPaperPath"), row.turnsOff ? u"FALSE" : u"TRUE");
          EXPECT_EQ(straight(), row.turnsOff ? 0u : 1u);
        }
        // Opening the tab remembered the first bin and no finishing; the choices below are
        // remembered when the tab is left.
        Choose(page, kStaple, u"1left");
        Choose(page, kPunch, u"2Hole");
        ASSERT_TRUE(ShowPage(sheet, u"Color"));
        auto selection = [&](const char16_t* feature) {
          POPTITEM item = nullptr;
          // -2 marks a feature whose option item was not found, a value distinct from any real
          // selection.
          return model->FindOptItemByKeyword(model->m_param, feature, &item) == 0 && item ? int(item->Sel) : -2;
        };
        EXPECT_EQ(model->m_recorded.outputBin, selection(u"OutputBin"));
        EXPECT_EQ(model->m_recorded.stapling, selection(u"Stapling"));
        EXPECT_EQ(model->m_recorded.punching, selection(u"Punching"));
        EXPECT_EQ(model->m_recorded.folding, selection(u"Folding"));
        // A value above 0 shows that a non-first option, not None, was recorded.
        EXPECT_GT(model->m_recorded.stapling, 0);
        EXPECT_GT(model->m_recorded.punching, 0);
        Press(sheet, IDCANCEL);
      },
      &out);
}

// The preview draws the poster size the Finishing tab shows now, not the one the sheet opened with;
// a sheet reopened on that poster draws it before the Finishing tab has been shown.
TEST_F(OutputTab, ThePreviewTakesTheFinishingTabsPosterSize) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // Advanced mode: the Finishing tab offers its poster rows.
  ASSERT_TRUE(qxtest::UseDriverPrintProcessor(printer_));
  ChooseAccessory(u"StaplerUnitA");
  std::vector<BYTE> out;
  int live = -1, shown = -2;
  DWORD opened = 99;
  Open(
      [&](HWND sheet) {
        HWND finishing = ShowPage(sheet, u"Finishing");
        ASSERT_TRUE(finishing);
        // The last row of the pages-per-sheet list is the largest poster.
        HWND list = GetDlgItem(finishing, IDC_CBO_PAGES_PER_SHEET);
        // Selecting the last row and sending CBN_SELCHANGE by hand chooses the largest poster the
        // way a user would.
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(SendMessageW(list, CB_GETCOUNT, 0, 0) - 1), 0);
        SendMessageW(finishing, WM_COMMAND, MAKEWPARAM(IDC_CBO_PAGES_PER_SHEET, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        HWND page = ShowPage(sheet, u"Output");
        ASSERT_TRUE(page);
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
        // The Finishing tab is reached through the plugin, so its live poster option can be
        // compared with the code it held when the sheet opened.
        CFinishingPage* tab = context->plugin->FinishingTab();
        live = tab->m_nPosterOption;
        opened = tab->m_posterCode;
        // Invalidating and then updating forces a paint now, and the paint is what refreshes the
        // preview state read below.
        InvalidateRect(page, nullptr, TRUE);
        UpdateWindow(page);
        shown = static_cast<COutputPage*>(context->tab)->m_previewState.nPosterOption;
        Press(sheet, IDOK);
      },
      &out);
  // The option is cast to DWORD to compare it with the opening code, showing that the choice made
  // on this sheet is a new one.
  EXPECT_NE(static_cast<DWORD>(live), opened) << "the poster size changed after the sheet opened";
  EXPECT_EQ(shown, live);

  // Reopened on the largest poster (on Output, the page it was closed on).
  ASSERT_EQ(live, 3);
  ASSERT_EQ(Field<DWORD>(out, PrivateDevmode::kOffStartPage), 4029u);
  std::vector<BYTE> again;
  PreviewState reopened{};
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Output");
        ASSERT_TRUE(page);
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
        // A null page window shows the Finishing tab has not been created, so the preview must
        // take the poster from the settings alone.
        EXPECT_EQ(context->plugin->FinishingTab()->m_pageWindow, nullptr) << "the Finishing tab not shown yet";
        InvalidateRect(page, nullptr, TRUE);
        UpdateWindow(page);
        reopened = static_cast<COutputPage*>(context->tab)->m_previewState;
        EXPECT_TRUE(
            platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/output_poster_reopened.png"));
        Press(sheet, IDCANCEL);
      },
      &again, out);
  EXPECT_TRUE(reopened.bPoster);
  EXPECT_EQ(reopened.nPosterOption, 3) << "5 x 5 tiles";
}

// The Output and Accounting previews draw the poster size the settings hold, whichever tab changed
// it after the Finishing tab's page chose 5 x 5: the Printing Shortcuts poster row, a task, a quick
// set picked on Output or Job Storage, the Finishing tab itself; and the tiles the settings print.
TEST_F(OutputTab, ThePreviewsDrawThePosterSizeTheSettingsHold) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // Advanced mode: the Finishing tab offers its poster rows.
  ASSERT_TRUE(qxtest::UseDriverPrintProcessor(printer_));
  // The Printing Shortcuts tab, with a task whose only row is the smallest poster.
  ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, "\n*Feature: QXDisplayDocUITab\n{\n    *DefaultOption: TRUE\n"
                                                    "    *Option: TRUE\n    {\n        *Name: \"On\"\n    }\n"
                                                    "    *Option: FALSE\n    {\n        *Name: \"Off\"\n    }\n}\n"));
  // The inserted DocSetting gives a "Small Poster" task whose only feature is PosterPrinting, set
  // to POSTER_2.
  ASSERT_TRUE(qxtest::ReplaceInFile(
      qxtest::PrinterDriverFile(u"Inkjet", u"qxinkjet.xml"), "</DocUISettings>",
      "<DocSetting><name>Small Poster</name><DocFeature><name>PosterPrinting</name><resource_id>5917</resource_id>"
      "<select_option>POSTER_2</select_option><DocOption><name>NONE</name><resource_id>5938</resource_id></DocOption>"
      "<DocOption><name>POSTER_2</name><resource_id>5939</resource_id></DocOption></DocFeature></DocSetting>"
      "</DocUISettings>"));
  ChooseAccessory(u"StaplerUnitA");
  // The poster rows follow the six pages-per-sheet rows of the Finishing tab: 2 x 2 first, 5 x 5 last.
  auto finishingPoster = [](HWND sheet, bool largest) {
    HWND finishing = ShowPage(sheet, u"Finishing");
    ASSERT_TRUE(finishing);
    HWND list = GetDlgItem(finishing, IDC_CBO_PAGES_PER_SHEET);
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    ASSERT_EQ(count, 10);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(largest ? count - 1 : 6), 0);
    SendMessageW(finishing, WM_COMMAND, MAKEWPARAM(IDC_CBO_PAGES_PER_SHEET, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  };
  // A quick set holding the 2 x 2 poster, saved from Output's bar.
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        // The inner lambda lets a failed ASSERT return from it alone, so the Cancel below still
        // closes the sheet.
        [&] {
          finishingPoster(sheet, false);
          HWND page = ShowPage(sheet, u"Output");
          ASSERT_TRUE(page);
          // The child control 1001 of the quick-set combo box is where the set's name is typed.
          HWND typed = GetDlgItem(GetDlgItem(page, kQuickSetCombo), 1001);
          SetFocus(typed);
          SetWindowTextW(typed, u"");
          platform::testing::TypeText(u"Small Poster", typed);
          platform::testing::PumpMessages(page);
          // The later rows pick "Small Poster" from the quick-set lists, so the saved set must
          // outlast this cancelled sheet.
          Push(page, kQuickSetSave);
        }();
        Press(sheet, IDCANCEL);
      },
      &out);
  // The task list of Printing Shortcuts, and the poster row's list of its task "Booklet and Posters".
  constexpr int kTaskList = ShortcutIds::kTaskList, kPosterRow = 503;
  // Picks the saved quick set from the preset combo box of the given tab.
  auto pickQuickSet = [](HWND sheet, const char16_t* tab) {
    HWND page = ShowPage(sheet, tab);
    ASSERT_TRUE(page) << platform::Utf16ToUtf8(tab);
    Choose(page, IDC_CBO_PRESET, u"Small Poster");
  };
  // Each row changes the poster in its own way after the Finishing tab has already chosen 5 x 5.
  const struct {
    const char* name;
    std::function<void(HWND sheet)> change;
  } rows[] = {
      {"the Printing Shortcuts poster row",
       [](HWND sheet) {
         HWND page = ShowPage(sheet, u"Printing Shortcuts");
         ASSERT_TRUE(page);
         Choose(page, kTaskList, u"Booklet and Posters");
         Choose(page, kPosterRow, u"2 x 2 Poster");
       }},
      {"a task", [](HWND sheet) {
         HWND page = ShowPage(sheet, u"Printing Shortcuts");
         ASSERT_TRUE(page);
         Choose(page, kTaskList, u"Small Poster");
       }},
      {"a quick set picked on Output", [&](HWND sheet) { pickQuickSet(sheet, u"Output"); }},
      {"a quick set picked on Job Storage", [&](HWND sheet) { pickQuickSet(sheet, u"Job Storage"); }},
      {"the Finishing tab", [&](HWND sheet) { finishingPoster(sheet, false); }},
  };
  // Every row opens a fresh sheet, so no row's change carries over into the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Open(
        [&](HWND sheet) {
          finishingPoster(sheet, true);
          row.change(sheet);
          // The tiles the settings print: of the 2 x 2, all but the second.
          const INT tiles[4] = {1, 0, 1, 1};
          for (const char16_t* tab : {u"Output", u"Accounting"}) {
            SCOPED_TRACE(platform::Utf16ToUtf8(tab));
            // The inner lambda keeps a failed ASSERT to one tab, so the other tab and the Cancel
            // still run.
            [&] {
              HWND page = ShowPage(sheet, tab);
              ASSERT_TRUE(page);
              auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
              int held = -1;
              // Option 0 is the 2 x 2 poster, whichever way the row set it.
              ASSERT_TRUE(context->featureModel->IsPosterPrintingSelected(&held));
              ASSERT_EQ(held, 0) << "the settings hold the 2 x 2 poster";
              // sizeof tiles copies all four INTs, 16 bytes, into the devmode.
              std::memcpy(context->featureModel->m_workingDevmode + PrivateDevmode::kOffFinishingFlags, tiles,
                          sizeof tiles);
              // The forced paint makes the preview read the poster and the tiles from the settings
              // before the checks.
              InvalidateRect(page, nullptr, TRUE);
              UpdateWindow(page);
              ASSERT_TRUE(context->preview);
              EXPECT_TRUE(context->preview->bPoster);
              EXPECT_EQ(context->preview->nPosterOption, 0) << "2 x 2 tiles drawn";
              // A 2 x 2 poster has 2 tiles per side, 4 in all, matching the four flags written
              // above.
              EXPECT_EQ(context->preview->nTilesPerSide, 2);
              for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(context->preview->abTileSelected[i], tiles[i]) << "tile " << i;
              }
            }();
          }
          Press(sheet, IDCANCEL);
        },
        &out);
  }
}

}  // namespace
