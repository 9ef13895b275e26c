// The Effects tab on real printing preferences of the inkjet, the PostScript laser and the
// large-format printer, driven as a person does: resizing, margins and Center On Page, the
// watermark choice, what reaches the devmode, context help and its pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CEffectsPage.h"
#include "CUIPlugin.h"
#include "DrvpanelTestSupport.h"
#include "EffectsTestSupport.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/Shell.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using namespace EffectsIds;
using namespace fxtest;
using qxtest::Press;
using qxtest::ShowPage;

class EffectsTab : public EffectsFixture {};

TEST_F(EffectsTab, ShowsOnTheThreeModelsInEnglishAndArabic) {
  const struct {
    qxtest::PrinterModel model;
    const char16_t* name;
    LANGID language;
    const char* picture;
  } rows[] = {{qxtest::PrinterModel::InkJet, u"Inkjet", 0x0409, "effects_inkjet.png"},
              {qxtest::PrinterModel::Laser, u"Laser", 0x0409, "effects_laser.png"},
              {qxtest::PrinterModel::LargeFormat, u"Large", 0x0409, "effects_large.png"},
              {qxtest::PrinterModel::InkJet, u"InkjetAr", 0x0401, "effects_inkjet_arabic.png"},
              {qxtest::PrinterModel::Laser, u"LaserAr", 0x0401, "effects_laser_arabic.png"},
              {qxtest::PrinterModel::LargeFormat, u"LargeAr", 0x0401, "effects_large_arabic.png"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.picture);
    Install(r.model, r.name, r.language);
    std::vector<BYTE> out;
    int templateId = 0;
    std::u16string resizing, scaleToFit, title;
    bool marginsShown = false, centerShown = false;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Effects");
          if (!page) page = ShowPage(sheet, u"التأثيرات");
          ASSERT_TRUE(page) << qxtest::TabTitles(sheet).size();
          templateId = platform::PageTemplateId(page);
          resizing = Text(GetDlgItem(page, kResizeGroup));
          scaleToFit = Text(GetDlgItem(page, kScaleToFit));
          marginsShown = Visible(GetDlgItem(page, kMinimizeMargins));
          centerShown = Visible(GetDlgItem(page, kCenterOnPage));
          EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/" + r.picture));
          Press(sheet, IDCANCEL);
        },
        &out);
    EXPECT_EQ(templateId, r.language == 0x0401 ? 171 : 106);
    EXPECT_EQ(resizing, r.language == 0x0401 ? u"خيارات تغيير الحجم" : u"Resizing Options");
    EXPECT_EQ(scaleToFit, u"&Scale to Fit") << "a text the module lacks shows its English text";
    // The margin boxes come with the core driver's features (only the inkjet has them).
    EXPECT_EQ(marginsShown, r.model == qxtest::PrinterModel::InkJet);
    EXPECT_EQ(centerShown, r.model == qxtest::PrinterModel::InkJet);
  }
}

// The percent edit and its scroll bar: the typed text, the limits and leaving the edit.
TEST_F(EffectsTab, PercentEditKeepsItsLimits) {
  struct Row {
    qxtest::PrinterModel model;
    std::vector<std::pair<std::u16string, bool>> typed;  // text, then whether the edit is left
    std::vector<int> expected;
    int limit;
    int scrollEnd;
  };
  const Row rows[] = {
      {qxtest::PrinterModel::InkJet, {{u"2", false}, {u"2", true}, {u"abc", false}, {u"999", false}, {u"", true}},
       {2, 25, 100, 400, 100}, 3, 400},
      {qxtest::PrinterModel::LargeFormat, {{u"9999", false}, {u"12", true}, {u"1000", false}}, {1000, 25, 1000}, 4,
       1000},
  };
  int n = 0;
  for (const Row& r : rows) {
    Install(r.model, u"Printer" + std::u16string(1, u'A' + n++));
    std::vector<int> shown;
    std::vector<BYTE> out;
    int limit = 0, end = 0, leftEnd = 0;
    DWORD stored = 0;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Effects");
          Push(page, kScaling);
          HWND edit = GetDlgItem(page, kPercent);
          EXPECT_TRUE(IsWindowEnabled(edit));
          limit = static_cast<int>(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0));
          for (const auto& [text, leave] : r.typed) {
            SetWindowTextW(edit, text.c_str());
            if (leave) SendMessageW(page, WM_COMMAND, MAKEWPARAM(kPercent, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
            shown.push_back(Number(edit));
          }
          HWND bar = GetDlgItem(page, kScroll);
          SendMessageW(page, WM_HSCROLL, SB_RIGHT, reinterpret_cast<LPARAM>(bar));
          end = Number(edit);
          SendMessageW(page, WM_HSCROLL, SB_LEFT, reinterpret_cast<LPARAM>(bar));
          leftEnd = Number(edit);
          SendMessageW(page, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 150), reinterpret_cast<LPARAM>(bar));
          stored = WorkField<DWORD>(page, PrivateDevmode::kOffScalePercent);
          Press(sheet, IDOK);
        },
        &out);
    EXPECT_EQ(shown, r.expected);
    EXPECT_EQ(limit, r.limit);
    EXPECT_EQ(end, r.scrollEnd) << "the bar's end (maximum + 9) is cut to the maximum";
    EXPECT_EQ(leftEnd, 25);
    EXPECT_EQ(stored, 150u);
    EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffScalePercent), 150u);
    EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffStartPage), 812u) << "leaving the tab stores its title";
  }
}

// Print Document On with Scale to Fit: the fit scale of the document's paper on the destination.
TEST_F(EffectsTab, ScaleToFitComputesTheFitScale) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  const struct {
    short documentPaper;
    const char16_t* destination;
    int expected;
  } rows[] = {{DMPAPER_LETTER, u"A4", 97}, {DMPAPER_A4, u"Letter", 94}, {DMPAPER_LETTER, u"Letter", 100},
              {DMPAPER_LEGAL, u"Legal", 100}};
  for (const auto& r : rows) {
    std::vector<BYTE> in = DefaultDevmode();
    reinterpret_cast<DEVMODEW*>(in.data())->dmPaperSize = r.documentPaper;
    std::vector<BYTE> out;
    int shown = 0;
    bool fitEnabled = false;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Effects");
          Push(page, kPrintDocOn);
          Choose(page, kDestPaper, r.destination);
          if (!Checked(GetDlgItem(page, kScaleToFit))) Push(page, kScaleToFit);
          fitEnabled = IsWindowEnabled(GetDlgItem(page, kScaleToFit));
          shown = Number(GetDlgItem(page, kPercent));
          Press(sheet, IDOK);
        },
        &out, in);
    EXPECT_EQ(shown, r.expected) << r.documentPaper;
    EXPECT_TRUE(fitEnabled);
    EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffFitToOther), 1u);
    EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffScaleChoice), 1u);
  }
}

// Print Document On leaves two pages per sheet; with a booklet Scale to Fit is forced on.
TEST_F(EffectsTab, PrintDocumentOnEndsNUpAndFollowsTheBooklet) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffPagesPerSheet, 2);
  SetPrivate<DWORD>(in, 1856, 3);
  std::vector<BYTE> out;
  DWORD code = 0, order = 9;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        EXPECT_TRUE(Checked(GetDlgItem(page, kActualSize))) << "n-up shows Actual Size";
        Push(page, kPrintDocOn);
        code = WorkField<DWORD>(page, PrivateDevmode::kOffPagesPerSheet);
        order = WorkField<DWORD>(page, 1856);
        Press(sheet, IDCANCEL);
      },
      &out, in);
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(order, 0u);

  in = WithPrivate<DWORD>(PrivateDevmode::kOffBooklet, 1);
  SetPrivate<DWORD>(in, PrivateDevmode::kOffScaleChoice, 0);
  bool checked = false, enabled = true;
  DWORD fit = 0;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        Push(page, kPrintDocOn);
        checked = Checked(GetDlgItem(page, kScaleToFit));
        enabled = IsWindowEnabled(GetDlgItem(page, kScaleToFit));
        fit = WorkField<DWORD>(page, PrivateDevmode::kOffScaleChoice);
        Press(sheet, IDCANCEL);
      },
      &out, in);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(fit, 1u);
}

// A devmode naming a watermark the list no longer holds gets the none watermark with its values;
// a listed name stays.
TEST(EffectsWatermarkSelection, AGoneWatermarkBecomesNone) {
  for (const char16_t* name : {u"Vanished", u"Draft"}) {
    CEffectsPage page;
    CFeatureModel model;
    TabPageContext context;
    context.tab = &page;
    context.featureModel = &model;
    CWaterMarkManager& list = page.m_watermarks;
    list.LoadNoneText();
    list.EnsureNoneEntry();
    WatermarkEntry* draft = list.AppendEntry(&list.m_pHead, &list.m_pTail);
    ASSERT_TRUE(draft);
    std::memcpy(draft->szName, u"Draft", 12);
    BYTE* work = model.m_workingDevmode;
    std::memset(work + PrivateDevmode::kOffWatermarkName, 0, 1536);
    std::memcpy(work + PrivateDevmode::kOffWatermarkName, name, std::char_traits<char16_t>::length(name) * 2);
    std::memcpy(work + PrivateDevmode::kOffWatermarkText, u"Text", 8);
    const DWORD values[] = {300, 3, 2, 4, 5, 1, 1};  // size, kind, shade, style, colour, on, first page
    const size_t offsets[] = {1776, 1780, 1784, 1788, 1796, 1812, 1840};
    for (int i = 0; i < 7; ++i) std::memcpy(work + offsets[i], &values[i], 4);
    page.CheckWatermarkSelection(&context);
    auto text = [&](size_t offset) { return std::u16string(reinterpret_cast<const char16_t*>(work + offset)); };
    auto dword = [&](size_t offset) {
      DWORD v = 0;
      std::memcpy(&v, work + offset, 4);
      return v;
    };
    if (std::u16string(name) == u"Draft") {
      EXPECT_EQ(text(PrivateDevmode::kOffWatermarkName), u"Draft");
      EXPECT_EQ(dword(1776), 300u);
      continue;
    }
    EXPECT_EQ(text(PrivateDevmode::kOffWatermarkName), u" [none]");
    EXPECT_EQ(text(PrivateDevmode::kOffWatermarkText), u" [none]");
    EXPECT_EQ(text(PrivateDevmode::kOffWatermarkFont), u"Arial");
    EXPECT_EQ(dword(1772), 52u) << "the diagonal of a paper not known";
    const DWORD expected[] = {80, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(dword(offsets[i]), expected[i]) << offsets[i];
  }
}

// The diagonal angle follows the paper: on A4 54 degrees upright, 35 lying; the chosen diagonal
// watermark takes it.
TEST_F(EffectsTab, TheDiagonalFollowsThePaper) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> in, out;
  in = DefaultDevmode();
  reinterpret_cast<DEVMODEW*>(in.data())->dmPaperSize = DMPAPER_A4;
  DWORD upright = 0, lying = 0;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        Choose(page, kWatermarks, u"Draft");
        upright = WorkField<DWORD>(page, PrivateDevmode::kOffWatermarkAngle);
        Push(page, kPreviewPort);
        // The diagonal follows the paper after each choice; the next choice takes it.
        Choose(page, kWatermarks, u"SAMPLE");
        Choose(page, kWatermarks, u"Draft");
        lying = WorkField<DWORD>(page, PrivateDevmode::kOffWatermarkAngle);
        Press(sheet, IDOK);
      },
      &out, in);
  EXPECT_EQ(upright, 54u);
  EXPECT_EQ(lying, 35u);
  EXPECT_EQ(Field<short>(out, PrivateDevmode::kOffOrientation), 2);
  EXPECT_EQ(FieldText(out, PrivateDevmode::kOffWatermarkName), u"Draft");
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffWatermarkOn), 1u);
}

// A paper the printer's table does not hold has no fit scale: 100.
TEST(EffectsFitScale, APaperMissingFromTheTableGives100) {
  CEffectsPage page;
  CFeatureModel model;
  SheetSettings settings{};
  WORD papers[] = {DMPAPER_LETTER, 0};
  LONG sizes[] = {2159, 2794};
  settings.papers = papers;
  settings.paperSizes = sizes;
  settings.paperCount = 1;
  DEVMODEW dm{};
  page.m_devmode = &dm;
  TabPageContext context;
  context.tab = &page;
  context.featureModel = &model;
  context.settings = &settings;
  page.nResizeMode = 1;
  for (short paper : {short(DMPAPER_A4), short(DMPAPER_LETTER)}) {
    dm.dmPaperSize = paper;
    EXPECT_EQ(page.ComputeFitScale(&context), 100) << paper;  // no destination chosen either
  }
  page.nResizeMode = 2;
  std::memcpy(model.m_workingDevmode + PrivateDevmode::kOffScalePercent, "\x96\0\0\0", 4);
  EXPECT_EQ(page.ComputeFitScale(&context), 150) << "% of Normal Size answers its own percent";
}

// Administrator locks give the locked controls help id 15147 and leave them enabled.
TEST_F(EffectsTab, LocksChangeHelpIdsNotStates) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetPrinterText(u"DMCLockData\\Printing", u"Watermarks", u"Lock");
  SetPrinterText(u"DMCLockData\\Printing", u"ScalePageChoice", u"LOCK");
  SetPrinterText(u"DMCLockData\\Printing", u"WMFirstPageOnly", u"Unlocked");
  platform::testing::ResetUiScript();
  std::vector<BYTE> out;
  bool comboEnabled = false;
  HWND combo = nullptr;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        combo = GetDlgItem(page, kWatermarks);
        comboEnabled = IsWindowEnabled(combo);
        SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(combo), 0);
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_TRUE(comboEnabled);
  std::vector<HelpCall> calls = HelpCalls("HtmlHelp");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].owner, combo);
  EXPECT_EQ(calls[0].command, UINT(HH_TP_HELP_CONTEXTMENU));
  const std::u16string n = u"4294967295";
  EXPECT_EQ(calls[0].pairs, u"190=" + n + u";499=14063;197=14080;199=15147;181=14053;501=15052;194=15053;183=" + n +
                                u";186=15147;187=14024;188=14091;442=14060;409=15054;485=15208;489=15209;490=15210;"
                                u"483=" + n + u";483=" + n + u";500=15282;456=0;458=0;463=0;827=" + n +
                                u";828=0;111=" + n + u";889=" + n);
}

}  // namespace
