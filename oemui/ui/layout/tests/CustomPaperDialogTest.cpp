// The custom paper size and margins dialogs, opened from the Paper/Quality tab of real printing
// preferences and driven as a person does: the size fields against the helper XML's limits, the
// units, the spooler forms and borderless marks a save or delete leaves, and the margin sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CCustomPaperDlg.h"
#include "CFeatureModel.h"
#include "CUIPlugin.h"
#include "CMarginsDlg.h"
#include "CPaperMediaPage.h"
#include "DrvpanelTestSupport.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/PrintOemUI.h"
#include "platform/PropertySheets.h"
#include "platform/Registry.h"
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

// HKLM key that Marked reads and the large-format test writes. A form counts as marked when a
// value with exactly its name exists under this key, whatever that value's type or data.
constexpr LPCWSTR kMarks = u"Software\\Corvane\\QX Unidrv\\Borderless Forms";
// Feature text that Install appends to the inkjet's feature file. It declares a feature hidden
// from the UI, with one option ON that is also the default. The leading newline starts the block
// on a fresh line, whatever the file ended with.
constexpr char kConsumerCustomPaper[] =
    "\n*Feature: QXConsumerCustomPaper\n{\n    *ConcealFromUI?: TRUE\n    *DefaultOption: ON\n    *Option: ON\n"
    "    {\n    }\n}\n";

// The zero-filled buffer gives an empty string when the read fails. Texts longer than 511
// characters come back cut short.
std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}
// Only BST_CHECKED counts, so an indeterminate button reads as unchecked.
bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Enabled(HWND w) { return IsWindowEnabled(w) != 0; }
// Tests the control's own WS_VISIBLE style bit rather than IsWindowVisible, so a control on a page
// not yet shown still counts. A null handle reads false.
bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }
// BM_CLICK goes through the button's normal click handling, so the dialog sees the same
// notification as a mouse click.
void Push(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Types `text` over the whole field as a person does (the field has the focus and keeps it).
void TypeInto(HWND dialog, int id, const std::u16string& text) {
  // Selecting from 0 to -1 selects all, so the typed text replaces the old content instead of
  // being inserted into it.
  HWND field = GetDlgItem(dialog, id);
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
  platform::testing::TypeText(text, field);
  // Pumping lets the dialog handle the change notifications from the typing before the caller
  // reads any field or label.
  platform::testing::PumpMessages(dialog);
}
// Types, then leaves the field for the name field.
void TypeAndLeave(HWND dialog, int id, const std::u16string& text) {
  // Moving the focus away runs the dialog's leave-field check. When the typed field is the name
  // field, the focus goes to width instead, because focusing the same field would not leave it.
  TypeInto(dialog, id, text);
  SetFocus(GetDlgItem(dialog, id == IDC_TXT_PAPER_NAME ? IDC_TXT_WIDTH : IDC_TXT_PAPER_NAME));
  platform::testing::PumpMessages(dialog);
}

// Copy of the FORM_INFO_1W parts the tests compare. Sizes and areas are in the spooler's
// thousandths of a millimetre, so 8.5 inches reads as 215900.
struct FormRecord {
  std::u16string name;
  DWORD flags = 0;
  decltype(FORM_INFO_1W::Size) size{};
  decltype(FORM_INFO_1W::ImageableArea) area{};
};

// Holds one open printer handle with full access and its name. machine_ supplies the profile
// (language, rights) that tests change before opening the sheet.
class LayoutDialogTest : public ::testing::Test {
 protected:
  void Install(qxtest::PrinterModel model, const std::u16string& name) {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(name, model, &why)) << why;
    name_ = name;
    // Reinstalling within one test, as the Arabic margins case does, closes the earlier handle
    // before the new one is opened.
    if (printer_) ClosePrinter(printer_);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer_, &defaults));
    // The inkjet offers the custom paper button when its driver has consumer custom paper.
    if (model == qxtest::PrinterModel::InkJet) {
      ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, kConsumerCustomPaper));
    }
  }
  // Resetting the script at both ends keeps scripted message-box answers from carrying into
  // another test.
  void SetUp() override { platform::testing::ResetUiScript(); }
  void TearDown() override {
    platform::testing::ResetUiScript();
    // Clearing the hook keeps a later modal window from running a closure that refers to this
    // test's locals.
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  std::vector<BYTE> DefaultDevmode() {
    // With no output buffer and mode 0, the call returns the size needed. A failing call returns a
    // negative value, which gives an empty buffer.
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER);
    return dm;
  }
  template <typename T>
  std::vector<BYTE> WithPrivate(size_t offset, T value) {
    std::vector<BYTE> dm = DefaultDevmode();
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    // The private section fills the last PrivateDevmode::kSize bytes after the public dmSize bytes
    // and dmDriverExtra. For example, with dmSize 220, dmDriverExtra 1000 and kSize 400, offset 8
    // writes at byte 828. The value's raw bytes are copied, so T fixes the width written.
    std::memcpy(dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + offset, &value, sizeof(T));
    return dm;
  }
  // Opens printing preferences; `dialog` runs on the dialog opened from the Paper/Quality tab's
  // button `button`, `after` on the sheet once it closed (before OK or Cancel of the sheet).
  LONG OpenDialog(int button, std::function<void(HWND)> dialog, std::function<void(HWND, HWND)> after = nullptr,
                  std::vector<BYTE> in = {}, std::vector<BYTE>* out = nullptr, int sheetButton = IDOK,
                  std::function<void(HWND)> before = nullptr) {
    int opened = 0;
    // Runs for each modal window. A window with a width field or a margins radio is the dialog
    // under test: it is counted and handed to `dialog`.
    platform::testing::SetModalHook([&](HWND window) {
      if (GetDlgItem(window, IDC_TXT_WIDTH) || GetDlgItem(window, IDC_RB_MARGINS)) {
        ++opened;
        dialog(window);
        return;
      }
      // The sheet is the only window with an Apply button. `before` runs before the page is shown,
      // which is where StartOn sets the margin selection.
      if (!GetDlgItem(window, ID_APPLY_NOW)) return;  // a message box: answered by the script
      if (before) before(window);
      HWND page = ShowPage(window, u"Paper/Quality");
      ASSERT_TRUE(page);
      EXPECT_TRUE(Visible(GetDlgItem(page, button))) << "button " << button;
      // BM_CLICK returns only after the nested modal dialog has closed, so the hook runs again for
      // that dialog and `after` then sees its result.
      SendMessageW(GetDlgItem(page, button), BM_CLICK, 0, 0);
      if (after) after(window, page);
      // Closing the sheet here ends the DocumentPropertiesW call below.
      Press(window, sheetButton);
    });
    std::vector<BYTE> local;
    std::vector<BYTE>* result = out ? out : &local;
    std::vector<BYTE> base = DefaultDevmode();
    // The output buffer has the default devmode's size, zeroed. An empty `in` starts the sheet
    // from the driver's own settings; otherwise DM_IN_BUFFER merges `in` first.
    result->assign(base.size(), 0);
    LONG answer = in.empty() ? DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(result->data()),
                                                   nullptr, DM_IN_PROMPT | DM_OUT_BUFFER)
                             : DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(result->data()),
                                                   reinterpret_cast<DEVMODEW*>(in.data()),
                                                   DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    // Exactly one dialog per call. A hidden button, a click that opened nothing, or a dialog
    // opened twice fails here.
    EXPECT_EQ(opened, 1);
    platform::testing::SetModalHook(nullptr);
    return answer;
  }
  // Rewrites the printer's helper XML (`from` replaced by `to`, every occurrence).
  void EditXml(const std::u16string& file, const std::string& from, const std::string& to) {
    ASSERT_TRUE(qxtest::ReplaceInFile(qxtest::PrinterDriverFile(name_, file), from, to, true)) << from;
  }
  // The same limits (thousandths of a millimetre) for both sizes of the model's CustomSize macro.
  void SetLimits(const std::u16string& file, long minimum, long maximum) {
    // The patterns match only these default values, so they apply to a file not already changed by
    // SetLimits. For example, SetLimits(file, 76200, 330200) leaves the width limits as they were
    // (3 and 13 inches) and changes only the length limits.
    const std::string lo = std::to_string(minimum), hi = std::to_string(maximum);
    EditXml(file, "<option_name>min_width.76200</option_name>", "<option_name>min_width." + lo + "</option_name>");
    EditXml(file, "<option_name>max_width.330200</option_name>", "<option_name>max_width." + hi + "</option_name>");
    EditXml(file, "<option_name>min_length.127000</option_name>", "<option_name>min_length." + lo + "</option_name>");
    EditXml(file, "<option_name>max_length.904240</option_name>", "<option_name>max_length." + hi + "</option_name>");
  }
  std::vector<FormRecord> UserForms() {
    std::vector<FormRecord> out;
    DWORD needed = 0, count = 0;
    // The first call only asks for the buffer size and the form count. The second fills the
    // buffer, and a failing second call gives an empty list.
    EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (!EnumFormsW(printer_, 1, buffer.data(), needed, &needed, &count)) return out;
    auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
      // Keeps only entries whose flags are exactly FORM_USER, so built-in and printer forms such
      // as Letter are left out.
      if (forms[i].Flags != FORM_USER) continue;
      out.push_back({forms[i].pName, forms[i].Flags, forms[i].Size, forms[i].ImageableArea});
    }
    return out;
  }
  // The user form of that name (`found` false when there is none).
  struct Found : FormRecord {
    bool found = false;
    const Found* operator->() const { return this; }
    bool operator==(std::nullptr_t) const { return !found; }
    explicit operator bool() const { return found; }
  };
  Found FindUserForm(const std::vector<FormRecord>& forms, const std::u16string& name) {
    Found out;
    // There is no break, so when a name appears twice the last record wins.
    for (const auto& f : forms) {
      if (f.name == name) {
        static_cast<FormRecord&>(out) = f;
        out.found = true;
      }
    }
    return out;
  }
  void AddUserForm(const std::u16string& name, LONG cx, LONG cy) {
    // The imageable area covers the whole sheet. The ASSERT streams the error code when the
    // spooler refuses the form, for example a name already in use.
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(name.c_str()), {cx, cy}, {0, 0, cx, cy}};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
  }
  bool Marked(const std::u16string& name) {
    HKEY key = nullptr;
    // A missing key reads as unmarked.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMarks, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    BYTE data[512];
    DWORD size = sizeof(data), type = 0;
    bool found = RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
  }
  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
  std::u16string name_;
};

class CustomPaperDialog : public LayoutDialogTest {};
class MarginsDialog : public LayoutDialogTest {};

// The button id 492 is what OpenDialog expects on the Paper/Quality page for the custom paper
// dialog in every test of this fixture.
TEST_F(CustomPaperDialog, RangesAndCorrectionsFollowTheLimitsAndTheUnit) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // Without CustomSize macros there are no limits: every size becomes 0.00 when its field is left.
  EditXml(u"qxinkjet.xml", "<name>CustomSize</name>", "<name>NoCustomSize</name>");
  std::u16string widthRange, lengthRange, width, length;
  OpenDialog(
      492,
      [&](HWND d) {
        widthRange = Text(GetDlgItem(d, IDC_STA_WIDTH2));
        lengthRange = Text(GetDlgItem(d, IDC_STA_LENGTH2));
        TypeAndLeave(d, IDC_TXT_WIDTH, u"5");
        TypeAndLeave(d, IDC_TXT_LENGTH, u"7");
        width = Text(GetDlgItem(d, IDC_TXT_WIDTH));
        length = Text(GetDlgItem(d, IDC_TXT_LENGTH));
        Push(d, IDCANCEL);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_EQ(widthRange, u"(0.00 - 0.00)");
  EXPECT_EQ(lengthRange, u"(0.00 - 0.00)");
  EXPECT_EQ(width, u"0.00");
  EXPECT_EQ(length, u"0.00");

  // Limits of 3 and 13 inches for both sizes.
  EditXml(u"qxinkjet.xml", "<name>NoCustomSize</name>", "<name>CustomSize</name>");
  SetLimits(u"qxinkjet.xml", 76200, 330200);
  std::vector<std::u16string> seen;
  OpenDialog(
      492,
      [&](HWND d) {
        seen.push_back(Text(GetDlgItem(d, IDC_STA_WIDTH2)));
        seen.push_back(Text(GetDlgItem(d, IDC_STA_LENGTH2)));
        // Text that is no number is corrected to the minimum (3.00). Text above the range, such as
        // 20, is corrected to the maximum (13.00).
        TypeAndLeave(d, IDC_TXT_WIDTH, u"abc");
        seen.push_back(Text(GetDlgItem(d, IDC_TXT_WIDTH)));
        TypeAndLeave(d, IDC_TXT_WIDTH, u"20");
        seen.push_back(Text(GetDlgItem(d, IDC_TXT_WIDTH)));
        // The unit change rewrites both ranges: 76200 / 1000 = 76.20 mm and 330200 / 1000 = 330.20
        // mm.
        Push(d, IDC_RB_MILLIMETERS);
        seen.push_back(Text(GetDlgItem(d, IDC_STA_WIDTH2)));
        seen.push_back(Text(GetDlgItem(d, IDC_STA_LENGTH2)));
        EXPECT_TRUE(platform::testing::SnapshotWindow(d, platform::testing::PictureFolder() +
                                                             "/custom_paper_millimetres.png"));
        Push(d, IDC_RB_INCHES);
        EXPECT_TRUE(
            platform::testing::SnapshotWindow(d, platform::testing::PictureFolder() + "/custom_paper_inches.png"));
        Push(d, IDCANCEL);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"(3.00 - 13.00)", u"(3.00 - 13.00)", u"3.00", u"13.00",
                                               u"(76.20 - 330.20)", u"(76.20 - 330.20)"}));
}

// Checking Borderless runs the model's QXCustomBorderless macros, which set the limits of a
// borderless size (4 to 8.5 inches wide, 6 to 14 inches long); the next unit change shows them.
TEST_F(CustomPaperDialog, BorderlessTakesTheLimitsOfItsMacros) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetLimits(u"qxinkjet.xml", 76200, 330200);
  std::vector<std::u16string> seen;
  OpenDialog(
      492,
      [&](HWND d) {
        // Checking Borderless before the unit change lets the next range text show the borderless
        // limits.
        SendMessageW(GetDlgItem(d, IDC_CHK_BORDERLESS), BM_CLICK, 0, 0);
        Push(d, IDC_RB_MILLIMETERS);
        seen.push_back(Text(GetDlgItem(d, IDC_STA_WIDTH2)));
        seen.push_back(Text(GetDlgItem(d, IDC_STA_LENGTH2)));
        // 300 mm is above the borderless maximum of 8.5 inches (215.90 mm), so the field is
        // corrected to that maximum.
        TypeAndLeave(d, IDC_TXT_WIDTH, u"300");
        seen.push_back(Text(GetDlgItem(d, IDC_TXT_WIDTH)));
        Push(d, IDCANCEL);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"(101.60 - 215.90)", u"(152.40 - 355.60)", u"215.90"}));
}

TEST_F(CustomPaperDialog, SizeTextsBecomeTheirLeadingNumber) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // Limits that admit every value of the table: 0 to 78 inches.
  SetLimits(u"qxinkjet.xml", 0, 2000000);
  const struct {
    const char16_t* typed;
    const char16_t* shown;
  } rows[] = {{u"12abc", u"12.00"}, {u"12.", u"12.00"}, {u"1.2.3", u"1.20"}, {u".5", u".5"},
              {u"3.25", u"3.25"},   {u"-4", u"0.00"},   {u"abc", u"0.00"},   {u"4 ", u"4.00"}};
  std::vector<std::u16string> shown;
  OpenDialog(
      492,
      [&](HWND d) {
        for (const auto& row : rows) {
          // Each row replaces the previous text, since TypeInto selects everything first, and
          // leaving the field runs the check.
          TypeAndLeave(d, IDC_TXT_LENGTH, row.typed);
          shown.push_back(Text(GetDlgItem(d, IDC_TXT_LENGTH)));
        }
        Push(d, IDCANCEL);
      },
      nullptr, {}, nullptr, IDCANCEL);
  ASSERT_EQ(shown.size(), std::size(rows));
  for (size_t i = 0; i < shown.size(); ++i) {
    // Compared as UTF-8 so gtest prints readable texts on a mismatch.
    EXPECT_EQ(platform::Utf16ToUtf8(shown[i]), platform::Utf16ToUtf8(rows[i].shown))
        << "typed " << platform::Utf16ToUtf8(rows[i].typed);
  }
}

// The field check itself, for limits a helper XML may give: crossed, negative, and texts that are
// no plain number.
TEST(CustomPaperSizeText, TheCheckCorrectsToTheLimitsMinimumFirst) {
  // metric 0 reads the text in inches and 1 in millimetres; the limits are in thousandths of a
  // millimetre. `corrected` is what CheckSizeText returns, and `shown` is the text it leaves.
  const struct {
    const char16_t* typed;
    int metric;
    LONG minimum, maximum;
    const char16_t* shown;
    int corrected;
  } rows[] = {
      {u"5", 0, 330200, 76200, u"3.00", 1},         // crossed limits: the maximum wins
      {u"20", 0, 76200, 330200, u"13.00", 1},       // above the maximum
      {u"1e300", 0, 76200, 330200, u"13.00", 1},    // far above: no conversion overflows
      {u"-1e300", 1, -5000, 5000, u"-5.00", 1},     // far below a negative minimum
      {u"nan", 1, 0, 5000, u"0.00", 0},             // no number at all reads as 0
      {u"-4", 1, -5000, 5000, u"-4.00", 0},         // in range, not a plain number
      {u"76.2", 1, 76200, 330200, u"76.2", 0},      // millimetres at the minimum
      {u"76.1", 1, 76200, 330200, u"76.20", 1},     // millimetres just below
      {u"2.999", 0, 76200, 330200, u"3.00", 1},     // truncated below the minimum
      {u"12", 0, 76200, 330200, u"12", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.typed));
    WCHAR text[256] = {};
    // The check rewrites the text in place, so it needs a writable copy with room for the
    // corrected text.
    lstrcpynW(text, row.typed, 256);
    EXPECT_EQ(CCustomPaperDlg::CheckSizeText(text, row.metric, row.minimum, row.maximum), row.corrected);
    EXPECT_EQ(platform::Utf16ToUtf8(text), platform::Utf16ToUtf8(row.shown));
  }
  // A form's size from any text stays within a size's range.
  EXPECT_EQ(CCustomPaperDlg::FormDimension(u"1e300", 0), LONG(2147483647));
  EXPECT_EQ(CCustomPaperDlg::FormDimension(u"-1e300", 1), LONG(-2147483647 - 1));
  EXPECT_EQ(CCustomPaperDlg::FormDimension(u"nan", 1), 0);
  EXPECT_EQ(CCustomPaperDlg::FormDimension(u"8.5", 0), 215900);
}

TEST_F(CustomPaperDialog, LetterKeepsItsTextsAcrossUnitChangesAndSavesAsAUserForm) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // A maximum of 2000000 (2000 mm) admits Letter's 279.4 mm length, which the 13-inch default
  // would not.
  SetLimits(u"qxinkjet.xml", 76200, 2000000);
  std::vector<std::u16string> texts;
  auto record = [&](HWND d) {
    texts.push_back(Text(GetDlgItem(d, IDC_TXT_WIDTH)) + u" x " + Text(GetDlgItem(d, IDC_TXT_LENGTH)));
  };
  OpenDialog(
      492,
      [&](HWND d) {
        EXPECT_TRUE(Checked(GetDlgItem(d, IDC_RB_INCHES)));
        record(d);
        // Switching units twice in each direction shows that the texts come back unchanged,
        // without rounding drift.
        Push(d, IDC_RB_MILLIMETERS);
        record(d);
        Push(d, IDC_RB_INCHES);
        record(d);
        Push(d, IDC_RB_MILLIMETERS);
        record(d);
        Push(d, IDC_RB_INCHES);
        TypeAndLeave(d, IDC_TXT_PAPER_NAME, u"Letter Mine");
        EXPECT_TRUE(Enabled(GetDlgItem(d, IDC_BTN_SAVE)));
        EXPECT_EQ(Text(GetDlgItem(d, IDC_BTN_SAVE)), u"&Save");
        // Checking Borderless before Save is what makes the save write the mark checked below.
        SendMessageW(GetDlgItem(d, IDC_CHK_BORDERLESS), BM_CLICK, 0, 0);
        Push(d, IDC_BTN_SAVE);
        EXPECT_FALSE(Enabled(GetDlgItem(d, IDC_BTN_SAVE))) << "a saved form disables the button";
        Push(d, IDOK);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"8.50 x 11.00", u"215.90 x 279.40", u"8.50 x 11.00",
                                                u"215.90 x 279.40"}));
  std::vector<FormRecord> forms = UserForms();
  const Found mine = FindUserForm(forms, u"Letter Mine");
  ASSERT_NE(mine, nullptr);
  // 8.5 in × 25400 = 215900 and 11 in × 25400 = 279400. The area is the whole sheet.
  EXPECT_EQ(mine->size.cx, 215900);
  EXPECT_EQ(mine->size.cy, 279400);
  EXPECT_EQ(mine->area.left, 0);
  EXPECT_EQ(mine->area.top, 0);
  EXPECT_EQ(mine->area.right, 215900);
  EXPECT_EQ(mine->area.bottom, 279400);
  EXPECT_TRUE(Marked(u"Letter Mine"));
  // IsBorderlessForm agrees with the registry mark: true for the saved name, false for a built-in
  // form that has none.
  EXPECT_TRUE(IsBorderlessForm(u"Letter Mine"));
  EXPECT_FALSE(IsBorderlessForm(u"Letter"));

  // The working copy's millimetre flag opens the dialog in millimetres.
  texts.clear();
  OpenDialog(
      492,
      [&](HWND d) {
        EXPECT_TRUE(Checked(GetDlgItem(d, IDC_RB_MILLIMETERS)));
        record(d);
        Push(d, IDCANCEL);
      },
      nullptr, WithPrivate<DWORD>(PrivateDevmode::kOffA4Region, 1), nullptr, IDCANCEL);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"215.90 x 279.40"}));
}

TEST_F(CustomPaperDialog, AStoredFormComparesRoundedDownInInchesAndOffersDelete) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetLimits(u"qxinkjet.xml", 76200, 2000000);
  // 210 × 297 mm is 8.2677 × 11.6929 inches. Rounded down to hundredths that is 8.26 × 11.69, so
  // typing those values matches the stored form.
  AddUserForm(u"Almost A4", 210000, 297000);
  std::u16string before, after;
  OpenDialog(
      492,
      [&](HWND d) {
        // Only the name is typed. The fields still hold Letter's 8.50 × 11.00, which differs from
        // the stored size, so the button still reads Save.
        TypeAndLeave(d, IDC_TXT_PAPER_NAME, u"Almost A4");
        before = Text(GetDlgItem(d, IDC_BTN_SAVE));
        // TypeInto does not leave the field, so the label follows the typed text without a field
        // check.
        TypeInto(d, IDC_TXT_WIDTH, u"8.26");
        TypeInto(d, IDC_TXT_LENGTH, u"11.69");
        after = Text(GetDlgItem(d, IDC_BTN_SAVE));
        EXPECT_TRUE(Enabled(GetDlgItem(d, IDC_BTN_SAVE)));
        // Delete asks first: Cancel keeps the form, OK deletes it.
        platform::testing::ScriptAnswer("MessageBox", IDCANCEL);
        Push(d, IDC_BTN_SAVE);
        EXPECT_NE(FindUserForm(UserForms(), u"Almost A4"), nullptr);
        platform::testing::ScriptAnswer("MessageBox", IDOK);
        Push(d, IDC_BTN_SAVE);
        Push(d, IDCANCEL);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_EQ(before, u"&Save") << "8.50 x 11.00 typed by nobody: the stored form differs";
  EXPECT_EQ(after, u"&Delete");
  EXPECT_EQ(FindUserForm(UserForms(), u"Almost A4"), nullptr);

  // In millimetres the stored size is rounded up: 210.001 compares as 210.01.
  AddUserForm(u"Odd", 210001, 297001);
  std::vector<std::u16string> labels;
  OpenDialog(
      492,
      [&](HWND d) {
        Push(d, IDC_RB_MILLIMETERS);
        TypeAndLeave(d, IDC_TXT_PAPER_NAME, u"Odd");
        TypeInto(d, IDC_TXT_WIDTH, u"210.00");
        TypeInto(d, IDC_TXT_LENGTH, u"297.00");
        labels.push_back(Text(GetDlgItem(d, IDC_BTN_SAVE)));
        TypeInto(d, IDC_TXT_WIDTH, u"210.01");
        TypeInto(d, IDC_TXT_LENGTH, u"297.01");
        labels.push_back(Text(GetDlgItem(d, IDC_BTN_SAVE)));
        Push(d, IDCANCEL);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_EQ(labels, (std::vector<std::u16string>{u"&Save", u"&Delete"}));
}

TEST_F(CustomPaperDialog, ABuiltInNameOrARestrictedUserWritesNothing) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // Counting all user forms, not looking up one name, shows that saving under the built-in name
  // Letter added no form under any name.
  const size_t before = UserForms().size();
  OpenDialog(
      492,
      [&](HWND d) {
        TypeAndLeave(d, IDC_TXT_PAPER_NAME, u"Letter");
        TypeInto(d, IDC_TXT_WIDTH, u"9");
        SendMessageW(GetDlgItem(d, IDC_CHK_BORDERLESS), BM_CLICK, 0, 0);
        Push(d, IDOK);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_EQ(UserForms().size(), before);
  EXPECT_FALSE(Marked(u"Letter"));

  // A restricted user may write neither the spooler's forms nor HKLM.
  platform::MachineProfile p = machine_->Profile();
  p.isAdministrator = false;
  p.isRestricted = true;
  machine_.SetProfile(p);
  OpenDialog(
      492,
      [&](HWND d) {
        TypeAndLeave(d, IDC_TXT_PAPER_NAME, u"Users Own");
        SendMessageW(GetDlgItem(d, IDC_CHK_BORDERLESS), BM_CLICK, 0, 0);
        Push(d, IDC_BTN_SAVE);
        // A refused save leaves Save enabled, unlike a successful one, which disables it.
        EXPECT_TRUE(Enabled(GetDlgItem(d, IDC_BTN_SAVE))) << "a refused save leaves the button";
        Push(d, IDOK);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_EQ(FindUserForm(UserForms(), u"Users Own"), nullptr);
  EXPECT_FALSE(Marked(u"Users Own"));
}

TEST_F(CustomPaperDialog, ARefusedSizeKeepsTheStoredFormAndEnterChecksTheFields) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // "Plot -" is a plain form here: its name does not end with the twin suffix.
  AddUserForm(u"Kept", 100000, 150000);
  AddUserForm(u"Plot -", 120000, 120000);
  // No limits: the sizes are corrected to 0.00, a form of that size is refused.
  EditXml(u"qxinkjet.xml", "<name>CustomSize</name>", "<name>NoCustomSize</name>");
  OpenDialog(
      492,
      [&](HWND d) {
        TypeAndLeave(d, IDC_TXT_PAPER_NAME, u"Kept");
        // Without limits, the 5 is corrected to 0.00, and the spooler refuses a form of size zero.
        TypeAndLeave(d, IDC_TXT_WIDTH, u"5");
        EXPECT_EQ(Text(GetDlgItem(d, IDC_TXT_WIDTH)), u"0.00");
        ASSERT_EQ(Text(GetDlgItem(d, IDC_BTN_SAVE)), u"&Save");
        Push(d, IDC_BTN_SAVE);
        Push(d, IDOK);
      },
      nullptr, {}, nullptr, IDCANCEL);
  const Found kept = FindUserForm(UserForms(), u"Kept");
  // The failed write must not have removed or changed the stored form of that name.
  ASSERT_NE(kept, nullptr) << "the failed write took the stored form";
  EXPECT_EQ(kept->size.cx, 100000);

  // With limits of 3 to 13 inches, Enter on a field that was never left saves within them, and an
  // existing form is replaced in place.
  EditXml(u"qxinkjet.xml", "<name>NoCustomSize</name>", "<name>CustomSize</name>");
  SetLimits(u"qxinkjet.xml", 76200, 330200);
  const struct {
    const char16_t* name;
    const char16_t* width;
    LONG cx;
  } rows[] = {{u"Kept", u"99999", 330200}, {u"Huge", u"1e300", 330200}, {u"Tiny", u"0.001", 76200},
              {u"Plot - oversize A", u"4", 101600}};
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.name));
    OpenDialog(
        492,
        [&](HWND d) {
          TypeAndLeave(d, IDC_TXT_PAPER_NAME, row.name);
          TypeInto(d, IDC_TXT_WIDTH, row.width);
          // A WM_COMMAND for IDOK is what Enter sends to the default button. The width field still
          // has the focus and was never left, so no leave-field check has run.
          SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, IDOK)));
        },
        nullptr, {}, nullptr, IDCANCEL);
    const Found form = FindUserForm(UserForms(), row.name);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->size.cx, row.cx);
  }
  // Only a name that ends with the suffix is a twin: "Plot -" was left alone.
  const Found other = FindUserForm(UserForms(), u"Plot -");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->size.cx, 120000);
}

TEST_F(CustomPaperDialog, GlidorLargeFormatWritesTheOversizeTwinAndDeletesBoth) {
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  SetLimits(u"qxlarge.xml", 76200, 2000000);
  std::u16string longName;
  OpenDialog(
      492,
      [&](HWND d) {
        // The field takes only 17 of the 26 typed letters.
        TypeInto(d, IDC_TXT_PAPER_NAME, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        longName = Text(GetDlgItem(d, IDC_TXT_PAPER_NAME));
        TypeAndLeave(d, IDC_TXT_PAPER_NAME, u"Banner");
        // Save writes two forms of the same size: the name itself, with its imageable area inset
        // by 10 on each side, and its " - oversize" twin covering the whole sheet.
        Push(d, IDC_BTN_SAVE);
        Push(d, IDOK);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_EQ(longName, u"ABCDEFGHIJKLMNOPQ") << "17 characters on a GL/2 printer";
  std::vector<FormRecord> forms = UserForms();
  const Found named = FindUserForm(forms, u"Banner");
  const Found twin = FindUserForm(forms, u"Banner - oversize");
  ASSERT_TRUE(named && twin);
  EXPECT_EQ(named->size.cx, twin->size.cx);
  EXPECT_EQ(named->area.left, 10);
  EXPECT_EQ(named->area.top, 10);
  EXPECT_EQ(named->area.right, named->size.cx - 10);
  EXPECT_EQ(named->area.bottom, named->size.cy - 10);
  EXPECT_EQ(twin->area.left, 0);
  EXPECT_EQ(twin->area.right, twin->size.cx);
  EXPECT_EQ(twin->area.bottom, twin->size.cy);

  // Either name deletes the pair; a mark under the name stays.
  for (const char16_t* typed : {u"Banner", u"Banner - oversize"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(typed));
    // The first pass still finds the pair saved above. The second pass saves it again, because the
    // first pass deleted it.
    if (!FindUserForm(UserForms(), u"Banner")) {
      OpenDialog(
          492,
          [&](HWND d) {
            TypeAndLeave(d, IDC_TXT_PAPER_NAME, u"Banner");
            Push(d, IDC_BTN_SAVE);
            Push(d, IDOK);
          },
          nullptr, {}, nullptr, IDCANCEL);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMarks, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              LONG(ERROR_SUCCESS));
    // 22 bytes is "Borderless": 10 UTF-16 characters plus the terminator, times 2. The mark is
    // written before the delete to show that deleting leaves it.
    RegSetValueExW(key, u"Banner", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"Borderless"), 22);
    RegCloseKey(key);
    std::u16string label;
    OpenDialog(
        492,
        [&](HWND d) {
          TypeAndLeave(d, IDC_TXT_PAPER_NAME, typed);
          label = Text(GetDlgItem(d, IDC_BTN_SAVE));
          platform::testing::ScriptAnswer("MessageBox", IDOK);
          Push(d, IDC_BTN_SAVE);
          Push(d, IDCANCEL);
        },
        nullptr, {}, nullptr, IDCANCEL);
    EXPECT_EQ(label, u"&Delete");
    forms = UserForms();
    EXPECT_EQ(FindUserForm(forms, u"Banner"), nullptr);
    EXPECT_EQ(FindUserForm(forms, u"Banner - oversize"), nullptr);
    EXPECT_TRUE(Marked(u"Banner"));
  }
}

TEST_F(CustomPaperDialog, OpensUnderArabicWithTheRightToLeftTemplate) {
  platform::MachineProfile p = machine_->Profile();
  // The profile changes before Install, so the printer and its dialogs come up under that
  // language.
  p.uiLanguage = 0x0401;
  machine_.SetProfile(p);
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::u16string title;
  LONG exStyle = 0;
  OpenDialog(
      492,
      [&](HWND d) {
        title = Text(d);
        exStyle = GetWindowLongW(d, GWL_EXSTYLE);
        EXPECT_TRUE(platform::testing::SnapshotWindow(d, platform::testing::PictureFolder() +
                                                             "/custom_paper_arabic.png"));
        Push(d, IDCANCEL);
      },
      nullptr, {}, nullptr, IDCANCEL);
  EXPECT_FALSE(title.empty());
  // WS_EX_LAYOUTRTL shows that the dialog is laid out right to left.
  EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
}

// ---- Margins ----

// The QXMarginType selection the sheet's Advanced page shows.
LONG MarginSelection(HWND sheet) {
  HWND advanced = ShowPage(sheet, u"Advanced");
  // Returns -1 when the Advanced page or its QXMarginType item is missing.
  POPTITEM item = advanced ? platform::testing::CoreDriverTree::PageItem(advanced, "QXMarginType") : nullptr;
  return item ? item->Sel : -1;
}

// Gives the core driver's QXMarginType item of the open sheet the selection `index`, as a document
// whose settings chose that margin set does.
std::function<void(HWND)> StartOn(LONG index) {
  // Captures `index` by value, since the closure runs inside OpenDialog after StartOn has
  // returned. It runs as `before`, before Paper/Quality is shown, so the margins dialog opens on
  // this selection.
  return [index](HWND sheet) {
    HWND advanced = ShowPage(sheet, u"Advanced");
    POPTITEM item = advanced ? platform::testing::CoreDriverTree::PageItem(advanced, "QXMarginType") : nullptr;
    ASSERT_NE(item, nullptr);
    item->Sel = index;
  };
}

TEST_F(MarginsDialog, OpensOnTheDriversMarginSetAndOkSelectsTheChoice) {
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  // Usage texts for the Normal, Extended and Small margin sets. Oversize shows an empty usage
  // text.
  const std::u16string normal = u"Use this margin set for common plots",
                       extended = u"Use this margin set to ensure the best possible quality at the borders of the "
                                  u"printed area",
                       small = u"Warning: This setting might result in some image quality defects. Refer to your "
                               u"printer's User Guide for specific details";
  const struct {
    const char* name;
    LONG start;
    std::vector<int> clicks;
    int closeWith;
    LONG selection;
    std::u16string usage;  // after the clicks
    bool setsEnabled;      // after the clicks
  } rows[] = {
      {"oversize, OK", 3, {}, IDOK, 3, u"", false},
      {"normal, OK", 0, {}, IDOK, 0, normal, true},
      {"small, oversize, margins, OK", 2, {IDC_RB_OVERSIZE_MARGINS, IDC_RB_MARGINS}, IDOK, 2, small, true},
      {"extended, oversize, margins, OK", 1, {IDC_RB_OVERSIZE_MARGINS, IDC_RB_MARGINS}, IDOK, 1, extended, true},
      {"extended, OK", 1, {}, IDOK, 1, extended, true},
      {"normal to small, OK", 0, {IDC_RB_SMALL_MARGINS}, IDOK, 2, small, true},
      {"extended to oversize, OK", 1, {IDC_RB_OVERSIZE_MARGINS}, IDOK, 3, u"", false},
      {"oversize to margins, OK", 3, {IDC_RB_MARGINS}, IDOK, 0, normal, true},
      {"normal to small, Cancel", 0, {IDC_RB_SMALL_MARGINS}, IDCANCEL, 0, small, true},
      {"oversize to margins, title-bar close", 3, {IDC_RB_MARGINS, IDC_RB_EXTENDED_MARGINS}, 0, 3, extended, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<bool> states;
    std::u16string usage;
    LONG selection = -1;
    int stored = -1;
    OpenDialog(
        675,
        [&](HWND d) {
          // `states` holds the checked states of Oversize, Margins, Normal, Extended and Small,
          // then the enabled states of Normal, Extended and Small. Opening on 3 gives Oversize and
          // Normal checked, with all three sets disabled.
          for (int id : {IDC_RB_OVERSIZE_MARGINS, IDC_RB_MARGINS, IDC_RB_NORMAL_MARGIN, IDC_RB_EXTENDED_MARGINS,
                         IDC_RB_SMALL_MARGINS}) {
            states.push_back(Checked(GetDlgItem(d, id)));
          }
          for (int id : {IDC_RB_NORMAL_MARGIN, IDC_RB_EXTENDED_MARGINS, IDC_RB_SMALL_MARGINS}) {
            states.push_back(Enabled(GetDlgItem(d, id)));
          }
          for (int id : row.clicks) Push(d, id);
          usage = Text(GetDlgItem(d, IDC_STA_USAGE_TEXT));
          for (int id : {IDC_RB_NORMAL_MARGIN, IDC_RB_EXTENDED_MARGINS, IDC_RB_SMALL_MARGINS}) {
            EXPECT_EQ(Enabled(GetDlgItem(d, id)), row.setsEnabled) << id;
          }
          if (row.closeWith) {
            Push(d, row.closeWith);
          } else {
            SendMessageW(d, WM_CLOSE, 0, 0);
          }
        },
        [&](HWND sheet, HWND page) {
          // The page keeps its TabPageContext at DWLP_USER. The feature model's margin type must
          // equal the sheet's selection.
          stored = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER))->featureModel->m_marginType;
          selection = MarginSelection(sheet);
        },
        {}, nullptr, IDCANCEL, StartOn(row.start));
    EXPECT_EQ(selection, row.selection);
    EXPECT_EQ(stored, static_cast<int>(row.selection)) << "the feature model keeps the margin type";
    EXPECT_EQ(usage, row.usage);
    // Only rows without clicks, and the start on Small, check the opening states. Clicks would
    // change them.
    if (row.start == 3 && row.clicks.empty()) {
      EXPECT_EQ(states, (std::vector<bool>{true, false, true, false, false, false, false, false}));
    }
    if (row.start == 0 && row.clicks.empty()) {
      EXPECT_EQ(states, (std::vector<bool>{false, true, true, false, false, true, true, true}));
    }
    if (row.start == 2) {
      EXPECT_EQ(states, (std::vector<bool>{false, true, false, false, true, true, true, true}));
    }
  }
}

// A dialog whose buttons a program cleared: no margin set checked gives Normal, no layout radio
// checked gives Oversize.
TEST_F(MarginsDialog, NoMarginSetCheckedGivesNormal) {
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  const struct {
    const char* name;
    LONG start;
    std::vector<int> cleared;
    LONG selection;
  } rows[] = {
      {"no margin set", 1, {IDC_RB_NORMAL_MARGIN, IDC_RB_EXTENDED_MARGINS, IDC_RB_SMALL_MARGINS}, 0},
      {"no layout radio, small", 2, {IDC_RB_MARGINS, IDC_RB_OVERSIZE_MARGINS}, 3},
      {"no layout radio, extended", 1, {IDC_RB_MARGINS, IDC_RB_OVERSIZE_MARGINS}, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LONG selection = -1;
    OpenDialog(
        675,
        [&](HWND d) {
          // BM_SETCHECK changes the check without a click notification, so the dialog's handlers
          // never see the buttons cleared.
          for (int id : row.cleared) SendMessageW(GetDlgItem(d, id), BM_SETCHECK, BST_UNCHECKED, 0);
          Push(d, IDOK);
        },
        [&](HWND sheet, HWND) { selection = MarginSelection(sheet); }, {}, nullptr, IDCANCEL, StartOn(row.start));
    EXPECT_EQ(selection, row.selection);
  }
}

TEST_F(MarginsDialog, UsageTextsFallBackToEnglishAndOpenUnderArabic) {
  // Without the status text module: the two English texts of the small margins.
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  {
    const std::u16string path = qxtest::PrinterDriverFile(u"Large", u"statres.dll");
    // CREATE_ALWAYS leaves an empty statres.dll, so the status text module cannot provide the
    // texts and the English ones are used.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
  }
  std::vector<std::u16string> texts;
  OpenDialog(
      675,
      [&](HWND d) {
        // Opening on Small shows the `table` text, and so does returning from Oversize to Margins.
        // Clicking Small itself shows the other English text, `clicked`.
        texts.push_back(Text(GetDlgItem(d, IDC_STA_USAGE_TEXT)));
        Push(d, IDC_RB_NORMAL_MARGIN);
        texts.push_back(Text(GetDlgItem(d, IDC_STA_USAGE_TEXT)));
        Push(d, IDC_RB_SMALL_MARGINS);
        texts.push_back(Text(GetDlgItem(d, IDC_STA_USAGE_TEXT)));
        Push(d, IDC_RB_OVERSIZE_MARGINS);
        Push(d, IDC_RB_MARGINS);
        texts.push_back(Text(GetDlgItem(d, IDC_STA_USAGE_TEXT)));
        texts.push_back(Text(d));
        EXPECT_TRUE(platform::testing::SnapshotWindow(d, platform::testing::PictureFolder() + "/margins.png"));
        Push(d, IDCANCEL);
      },
      nullptr, {}, nullptr, IDCANCEL, StartOn(2));
  const std::u16string table = u"Warning: This setting might result in some image quality defects. Refer to your "
                               u"printer's User Guide for specific details";
  const std::u16string clicked = u"Warning: this setting might cause some IQ defects in some cases. Refer to user "
                                 u"manual to see the specific cases";
  EXPECT_EQ(texts, (std::vector<std::u16string>{table, u"Use this margin set for common plots", clicked, table,
                                                u"Margins"}));

  // Arabic: template 324 opens, mirrored, with the Arabic texts.
  platform::MachineProfile p = machine_->Profile();
  p.uiLanguage = 0x0401;
  machine_.SetProfile(p);
  // A new printer name, installed after the profile change. Install closes the earlier printer's
  // handle.
  Install(qxtest::PrinterModel::LargeFormat, u"Large Arabic");
  std::u16string title;
  LONG exStyle = 0, selection = -1;
  OpenDialog(
      675,
      [&](HWND d) {
        title = Text(d);
        exStyle = GetWindowLongW(d, GWL_EXSTYLE);
        EXPECT_TRUE(platform::testing::SnapshotWindow(d, platform::testing::PictureFolder() + "/margins_arabic.png"));
        Push(d, IDOK);
      },
      [&](HWND sheet, HWND) { selection = MarginSelection(sheet); }, {}, nullptr, IDCANCEL, StartOn(2));
  // OK keeps Small (2), the set the sheet started on.
  EXPECT_EQ(selection, 2) << "OK under Arabic selects the margin set";
  EXPECT_FALSE(title.empty());
  EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
}

}  // namespace
