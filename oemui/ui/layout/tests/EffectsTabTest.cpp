// The Effects tab on real printing preferences of the inkjet, the PostScript laser and the
// large-format printer, driven as a person does: resizing, margins and Center On Page, the
// watermark choice, what reaches the devmode, context help and its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CEffectsPage.h"
#include "CFinishingPage.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "DrvpanelTestSupport.h"
#include "EffectsTestSupport.h"
#include "PageLayoutFaults.h"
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

class EffectsTab : public EffectsFixture {
 protected:
  // A model without manual two-sided printing; false when the feature file was not edited.
  bool NoManualTwoSided() {
    return qxtest::EditFeatureFile(printer_, "*Feature: ManualDuplex\n{", "*Feature: ManualDuplexGone\n{");
  }
  // The printer's devmode printing on both sides (long edge).
  std::vector<BYTE> TwoSided() {
    std::vector<BYTE> dm = DefaultDevmode();
    reinterpret_cast<DEVMODEW*>(dm.data())->dmDuplex = DMDUP_VERTICAL;
    SetPrivate<short>(dm, PrivateDevmode::kOffDuplex, 2);
    return dm;
  }
};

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

// The arrangement the tab leaves on the shared page size, for each printer, with the watermark
// controls and without them, and mirrored: nothing outside the page, no group boxes meeting, every
// other control inside a group box or clear of it, no two controls meeting. The large-format printer
// widens the percent edit towards its scroll bar.
TEST_F(EffectsTab, LayoutLeavesNoControlsOverlapping) {
  const struct {
    qxtest::PrinterModel model;
    const char16_t* name;
    LANGID language;
    bool watermarks;
  } rows[] = {{qxtest::PrinterModel::InkJet, u"Inkjet", 0x0409, true},
              {qxtest::PrinterModel::InkJet, u"InkjetPlain", 0x0409, false},
              {qxtest::PrinterModel::Laser, u"Laser", 0x0409, true},
              {qxtest::PrinterModel::LargeFormat, u"Large", 0x0409, true},
              {qxtest::PrinterModel::InkJet, u"InkjetAr", 0x0401, true},
              {qxtest::PrinterModel::LargeFormat, u"LargeAr", 0x0401, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(r.name));
    Install(r.model, r.name, r.language);
    if (!r.watermarks) {
      // The model's "no watermarks" switch on, its only option.
      ASSERT_TRUE(qxtest::EditFeatureFile(printer_,
                                          "*Feature: QXNWatermark\n{\n    *ConcealFromUI?: TRUE\n"
                                          "    *DefaultOption: NOT_INSTALLED\n    *Option: NOT_INSTALLED\n    {\n    }\n",
                                          "*Feature: QXNWatermark\n{\n    *ConcealFromUI?: TRUE\n"
                                          "    *DefaultOption: INSTALLED\n"));
    }
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Effects");
          if (!page) page = ShowPage(sheet, u"التأثيرات");
          ASSERT_TRUE(page);
          EXPECT_EQ(Visible(GetDlgItem(page, kWatermarks)), r.watermarks);
          EXPECT_EQ(qxtest::LayoutFaults(page), "");
          if (!r.watermarks) {
            EXPECT_TRUE(platform::testing::SnapshotWindow(
                sheet, platform::testing::PictureFolder() + "/effects_without_watermarks.png"));
          }
          Press(sheet, IDCANCEL);
        },
        &out);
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

// The Finishing page object behind the Finishing page window.
CFinishingPage* FinishingOf(HWND page) {
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
  return context ? static_cast<CFinishingPage*>(context->tab) : nullptr;
}
void ChooseRow(HWND page, int id, int row) {
  HWND list = GetDlgItem(page, id);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}
// The first poster row of the Finishing tab's pages-per-sheet list (after the six n-up rows).
constexpr int kFirstPosterRow = 6;
// Paper/Quality's "Use Different Paper/Covers".
constexpr int kDifferentPaper = 430;
// Watermark Details' list, New and message.
constexpr int kDetailsNames = 203, kDetailsNew = 205, kDetailsMessage = 214;

// A poster chosen on the Finishing tab ends with every Effects choice that excludes it: the poster
// feature off, the Finishing tab's poster mark cleared and, where the choice says so, Select
// Tiles disabled.
TEST_F(EffectsTab, APosterChosenOnFinishingEndsWithTheChoicesThatExcludeIt) {
  const struct {
    const char* name;
    std::function<void(HWND page)> choose;
    std::function<void(HWND dialog)> details;  // in Watermark Details, which is then cancelled
    bool tilesOff;
  } rows[] = {
      {"Print Document On", [](HWND page) { Push(page, kPrintDocOn); }, {}, true},
      {"% of Normal Size", [](HWND page) { Push(page, kScaling); }, {}, true},
      {"a margin box", [](HWND page) { Push(page, kEmulateMargins); }, {}, false},
      {"Center On Page", [](HWND page) { Push(page, kCenterOnPage); }, {}, true},
      {"a watermark", [](HWND page) { Choose(page, kWatermarks, u"Draft"); }, {}, true},
      {"a watermark typed in Watermark Details", [](HWND page) { Push(page, kEditWatermark); },
       [](HWND dialog) { SetWindowTextW(GetDlgItem(dialog, kDetailsMessage), u"Typed"); }, true},
      {"New in Watermark Details", [](HWND page) { Push(page, kEditWatermark); },
       [](HWND dialog) { SendMessageW(GetDlgItem(dialog, kDetailsNew), BM_CLICK, 0, 0); }, true},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Install(qxtest::PrinterModel::InkJet, u"Inkjet " + std::u16string(1, char16_t(u'A' + n++)));
    std::vector<BYTE> out;
    int posterBefore = -1, posterAfter = -1;
    bool markAfter = true, tilesAfter = true;
    DWORD code = 0;
    Open(
        [&](HWND sheet) {
          HWND finishing = ShowPage(sheet, u"Finishing");
          ChooseRow(finishing, IDC_CBO_PAGES_PER_SHEET, kFirstPosterRow + 1);
          HWND page = ShowPage(sheet, u"Effects");
          posterBefore = ItemSel(page, u"QXPosterPrinting");
          r.choose(page);
          posterAfter = ItemSel(page, u"QXPosterPrinting");
          markAfter = FinishingOf(finishing)->m_bPosterRowSelected != 0;
          tilesAfter = IsWindowEnabled(GetDlgItem(finishing, IDC_BTN_SELECT_TILES)) != 0;
          code = WorkField<DWORD>(page, PrivateDevmode::kOffPagesPerSheet);
          Press(sheet, IDCANCEL);
        },
        &out, {},
        [&](HWND dialog) {
          if (!GetDlgItem(dialog, kDetailsNames)) return;
          if (r.details) r.details(dialog);
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    EXPECT_EQ(posterBefore, 1);
    EXPECT_EQ(posterAfter, 0);
    EXPECT_FALSE(markAfter);
    if (r.tilesOff) {
      EXPECT_FALSE(tilesAfter);
    }
    EXPECT_EQ(code, 1u);
  }
}

// The margin choices live on the feature model, so every tab sees the same record: a poster chosen
// on Finishing or a quick set picked on any tab ends an Effects choice, and a Preserve Layout
// choice made on Finishing comes back on Effects when its margin boxes are cleared.
TEST_F(EffectsTab, MarginChoicesAreSharedWithTheOtherTabs) {
  // Symmetrical Margins chosen on Effects, then a quick set without it picked in a tab's bar.
  auto quickSetPickedOn = [](const char16_t* tab) {
    return [tab](HWND sheet) {
      Push(ShowPage(sheet, u"Effects"), kSymmetricMargins);
      HWND page = ShowPage(sheet, tab);
      // The quick set's own settings turn Symmetrical Margins off.
      EXPECT_TRUE(SelectFeature(page, u"QXSymmetricMargins", 0));
      ChooseRow(page, IDC_CBO_PRESET, 0);
      ShowPage(sheet, u"Effects");
    };
  };
  const struct {
    const char* name;
    bool twoSided;
    std::function<void(HWND sheet)> steps;
    const char16_t* feature;
    int expected;
    bool stapler = false;  // a stapler installed, for the Output tab
  } rows[] = {
      {"a poster chosen on Finishing ends Symmetrical Margins", false,
       [](HWND sheet) {
         Push(ShowPage(sheet, u"Effects"), kSymmetricMargins);
         ChooseRow(ShowPage(sheet, u"Finishing"), IDC_CBO_PAGES_PER_SHEET, kFirstPosterRow);
         ShowPage(sheet, u"Effects");
       },
       u"QXSymmetricMargins", 0},
      {"a quick set picked on Paper/Quality ends Symmetrical Margins", false, quickSetPickedOn(u"Paper/Quality"),
       u"QXSymmetricMargins", 0},
      {"a quick set picked on Color ends Symmetrical Margins", false, quickSetPickedOn(u"Color"),
       u"QXSymmetricMargins", 0},
      {"a quick set picked on Output ends Symmetrical Margins", false, quickSetPickedOn(u"Output"),
       u"QXSymmetricMargins", 0, true},
      {"a quick set picked on Accounting ends Symmetrical Margins", false, quickSetPickedOn(u"Accounting"),
       u"QXSymmetricMargins", 0},
      {"a quick set picked on Job Storage ends Symmetrical Margins", false, quickSetPickedOn(u"Job Storage"),
       u"QXSymmetricMargins", 0},
      {"a quick set picked on Finishing ends Symmetrical Margins", false, quickSetPickedOn(u"Finishing"),
       u"QXSymmetricMargins", 0},
      {"a quick set picked on Effects ends Symmetrical Margins", false, quickSetPickedOn(u"Effects"),
       u"QXSymmetricMargins", 0},
      {"Preserve Layout cleared on Finishing comes back when Emulate is cleared", true,
       [](HWND sheet) {
         HWND finishing = ShowPage(sheet, u"Finishing");
         // Preserve Layout chosen off.
         if (!Checked(GetDlgItem(finishing, IDC_CHK_PRESERVE_LAYOUT))) Push(finishing, IDC_CHK_PRESERVE_LAYOUT);
         Push(finishing, IDC_CHK_PRESERVE_LAYOUT);
         EXPECT_EQ(ItemSel(finishing, u"QXAutoDuplexScaling"), 0);
         HWND page = ShowPage(sheet, u"Effects");
         Push(page, kEmulateMargins);  // two-sided Emulate turns Preserve Layout on
         EXPECT_EQ(ItemSel(page, u"QXAutoDuplexScaling"), 1);
         Push(page, kEmulateMargins);
       },
       u"QXAutoDuplexScaling", 0},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Install(qxtest::PrinterModel::InkJet, u"Inkjet " + std::u16string(1, char16_t(u'A' + n++)));
    // Without manual two-sided printing, whose rules choose Preserve Layout themselves.
    ASSERT_TRUE(NoManualTwoSided());
    if (r.stapler) {
      // The stapler the Output tab is shown for, chosen in the printer's Device Settings.
      bool chosen = false;
      platform::testing::SetModalHook([&](HWND sheet) {
        HWND settings = ShowPage(sheet, u"Device Settings");
        for (int i = 0; settings && !chosen && qxtest::ChooseOption(settings, u"Accessory Output Bins", i); ++i) {
          chosen = qxtest::OptionText(settings, u"Accessory Output Bins") == u"StaplerUnitA";
        }
        Press(sheet, IDOK);
      });
      EXPECT_TRUE(PrinterPropertiesW(nullptr, printer_));
      platform::testing::SetModalHook(nullptr);
      ASSERT_TRUE(chosen);
    }
    std::vector<BYTE> out;
    int selection = -1;
    Open(
        [&](HWND sheet) {
          r.steps(sheet);
          selection = ItemSel(ShowPage(sheet, u"Effects"), r.feature);
          Press(sheet, IDCANCEL);
        },
        &out, r.twoSided ? TwoSided() : DefaultDevmode());
    EXPECT_EQ(selection, r.expected);
  }
}

// Minimize Margin on a device without a duplexer, whose two-sided choice it cannot print with: with
// manual two-sided printing the job goes manual (the auto-duplex unit given up by its keyword) and
// keeps its booklet, with Preserve Layout on; without it two-sided printing ends, and with it the
// booklet, its fit to another paper and flip-pages-up.
TEST_F(EffectsTab, MinimizeMarginEndsTwoSidedPrintingItCannotPrintWith) {
  const struct {
    const char* name;
    bool manualOffered;
  } rows[] = {
      {"manual two-sided printing offered", true},
      {"no manual two-sided printing", false},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Install(qxtest::PrinterModel::InkJet, u"Inkjet " + std::u16string(1, char16_t(u'A' + n++)));
    SetDword(u"TalvDisableDuplex", 1);
    // The auto-duplex unit's item shown in the core driver's tree (the model conceals it).
    ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Feature: QXUseAutoDuplexUnit\n{\n    *ConcealFromUI?: TRUE\n",
                                        "*Feature: QXUseAutoDuplexUnit\n{\n"));
    if (!r.manualOffered) {
      ASSERT_TRUE(NoManualTwoSided());
    }
    std::vector<BYTE> in = TwoSided();
    platform::testing::ResetUiScript();
    platform::testing::ScriptAnswer("MessageBox", IDOK);
    std::vector<BYTE> out;
    short duplex = 0;
    int duplexItem = -1;
    DWORD manual = 9;
    std::u16string unit;
    std::vector<DWORD> booklet;  // booklet, fit to another paper, flip-pages-up
    std::vector<int> preserveLayout;  // QXAutoDuplexScaling, chosen on Finishing
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Effects");
          ASSERT_EQ(ItemSel(page, u"Duplex"), 1);
          // A landscape booklet printed on another paper, as the Finishing and Effects tabs make it.
          auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
          for (size_t field : {PrivateDevmode::kOffBooklet, PrivateDevmode::kOffFitToOther, PrivateDevmode::kOffFlipUp}) {
            std::memcpy(context->featureModel->m_workingDevmode + field, "\1\0\0\0", 4);
          }
          // Preserve Layout chosen off on Finishing.
          EXPECT_TRUE(SelectFeature(page, u"QXAutoDuplexScaling", 0));
          context->featureModel->m_bPreserveLayoutChosen = 1;
          Push(page, kMinimizeMargins);
          preserveLayout = {ItemSel(page, u"QXAutoDuplexScaling"), static_cast<int>(context->featureModel->m_bPreserveLayoutChosen)};
          ASSERT_TRUE(Checked(GetDlgItem(page, kMinimizeMargins)));
          duplex = WorkField<short>(page, PrivateDevmode::kOffDuplex);
          duplexItem = ItemSel(page, u"Duplex");
          manual = WorkField<DWORD>(page, PrivateDevmode::kOffManualDuplex);
          unit = Option(page, u"QXUseAutoDuplexUnit");
          for (size_t field : {PrivateDevmode::kOffBooklet, PrivateDevmode::kOffFitToOther, PrivateDevmode::kOffFlipUp}) {
            booklet.push_back(WorkField<DWORD>(page, field));
          }
          Press(sheet, IDCANCEL);
        },
        &out, in);
    EXPECT_EQ(duplex, 1);
    EXPECT_EQ(duplexItem, 0);
    if (r.manualOffered) {
      EXPECT_EQ(unit, u"FALSE");
      EXPECT_EQ(manual, 1u);
    }
    EXPECT_EQ(booklet, r.manualOffered ? (std::vector<DWORD>{1, 1, 1}) : (std::vector<DWORD>{0, 0, 0}));
    // A manual job prints with Preserve Layout, whatever was chosen on Finishing.
    EXPECT_EQ(preserveLayout, r.manualOffered ? (std::vector<int>{1, 0}) : (std::vector<int>{0, 1}));
  }
}

// The margin rules by paper and two-sided printing: banner paper switches all three margin options
// off at every refresh and borderless paper Minimize Margin; an automatic duplexer printing on both
// sides disables Symmetrical Margins and Minimize Margin and reports symmetric margins while
// Preserve Layout is off.
TEST_F(EffectsTab, MarginRulesFollowBannerBorderlessAndTwoSidedPrinting) {
  enum Paper { kPlain, kBanner, kBorderless };
  const struct {
    const char* name;
    Paper paper;
    bool twoSided;
    const char16_t* on;  // a margin feature switched on as another tab does, before a refresh
    int preserveLayout;     // QXAutoDuplexScaling set so before the refresh (-1 left alone)
    int emulate, minimize;  // their selections after the refresh
    bool symmetricEnabled, minimizeEnabled;
    int reportSymmetric;  // after the tab is left
  } rows[] = {
      {"plain paper, Minimize on", kPlain, false, u"QXMinimizeMargins", -1, 0, 1, false, true, 0},
      {"banner paper, Emulate on", kBanner, false, u"QXEmulateBrevistoMargins", -1, 0, 0, true, true, 0},
      {"borderless paper, Emulate on", kBorderless, false, u"QXEmulateBrevistoMargins", -1, 1, 0, false, false, 0},
      {"borderless paper, Minimize on", kBorderless, false, u"QXMinimizeMargins", -1, 0, 0, true, true, 0},
      {"one-sided, no margin option", kPlain, false, nullptr, 0, 0, 0, true, true, 0},
      {"two-sided without Preserve Layout", kPlain, true, nullptr, 0, 0, 0, false, false, 1},
      {"two-sided with Preserve Layout", kPlain, true, nullptr, 1, 0, 0, false, false, 0},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Install(qxtest::PrinterModel::InkJet, u"Inkjet " + std::u16string(1, char16_t(u'A' + n++)));
    // Without manual two-sided printing, whose rules turn Preserve Layout on.
    ASSERT_TRUE(NoManualTwoSided());
    if (r.paper == kBorderless) {
      // The photo paper renamed as the models name their borderless papers.
      ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Option: PHOTO_4X6", "*Option: QX_BORDERLESS_4X6"));
    }
    if (r.paper == kBanner) {
      // The photo paper made one of the models' banner papers.
      ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Option: PHOTO_4X6\n    {\n        *Name: \"4x6 in. Photo\"",
                                          "*Option: QX_BANNER_LETTER\n    {\n        *Name: \"Banner Letter\""));
    }
    std::vector<BYTE> in = r.twoSided ? TwoSided() : DefaultDevmode();
    if (r.paper != kPlain) reinterpret_cast<DEVMODEW*>(in.data())->dmPaperSize = 262;
    std::vector<BYTE> out;
    int emulate = -1, minimize = -1, report = -1;
    bool symmetricEnabled = false, minimizeEnabled = false;
    Open(
        [&](HWND sheet) {
          HWND paper = ShowPage(sheet, u"Paper/Quality");
          if (r.on) {
            EXPECT_TRUE(SelectFeature(paper, r.on, 1));
          }
          if (r.preserveLayout >= 0) {
            EXPECT_TRUE(SelectFeature(paper, u"QXAutoDuplexScaling", r.preserveLayout));
          }
          HWND page = ShowPage(sheet, u"Effects");
          emulate = ItemSel(page, u"QXEmulateBrevistoMargins");
          minimize = ItemSel(page, u"QXMinimizeMargins");
          symmetricEnabled = IsWindowEnabled(GetDlgItem(page, kSymmetricMargins)) != 0;
          minimizeEnabled = IsWindowEnabled(GetDlgItem(page, kMinimizeMargins)) != 0;
          EXPECT_EQ(Checked(GetDlgItem(page, kEmulateMargins)), emulate == 1);
          EXPECT_EQ(Checked(GetDlgItem(page, kMinimizeMargins)), minimize == 1);
          ShowPage(sheet, u"Paper/Quality");
          report = ItemSel(page, u"QXReportSymmetricMargins");
          Press(sheet, IDCANCEL);
        },
        &out, in);
    EXPECT_EQ(emulate, r.emulate);
    EXPECT_EQ(minimize, r.minimize);
    EXPECT_EQ(symmetricEnabled, r.symmetricEnabled);
    EXPECT_EQ(minimizeEnabled, r.minimizeEnabled);
    EXPECT_EQ(report, r.reportSymmetric);
  }
}

// The tab reports a change exactly while one of its settings differs from the sheet's: the Apply
// button follows each choice and its undoing.
TEST_F(EffectsTab, ReportsAChangeOnlyWhileASettingDiffers) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  std::vector<std::pair<std::string, bool>> seen;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        auto note = [&](const std::string& what) {
          seen.emplace_back(what, IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0);
        };
        Choose(page, kWatermarks, u"Draft");
        note("a watermark chosen");
        Choose(page, kWatermarks, u" [none]");
        note("no watermark again");
        Push(page, kScaling);
        SetWindowTextW(GetDlgItem(page, kPercent), u"150");
        note("150 percent");
        SetWindowTextW(GetDlgItem(page, kPercent), u"100");
        note("100 percent again");
        Push(page, kEmulateMargins);
        note("Emulate checked");
        Push(page, kEmulateMargins);
        note("Emulate cleared");
        Push(page, kPreviewPort);
        note("landscape");
        Push(page, kPreviewLand);
        note("portrait again");
        Press(sheet, IDCANCEL);
      },
      &out);
  const std::vector<std::pair<std::string, bool>> expected = {
      {"a watermark chosen", true}, {"no watermark again", false}, {"150 percent", true},
      {"100 percent again", false}, {"Emulate checked", true},     {"Emulate cleared", false},
      {"landscape", true},          {"portrait again", false}};
  EXPECT_EQ(seen, expected);
}

// Turning the page moves the focus to the preview button that shows it; two and six pages per
// sheet turn the sheet, and the other button shows it.
TEST_F(EffectsTab, TurningThePageFocusesTheVisiblePreviewButton) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  for (DWORD code : {1u, 2u}) {
    SCOPED_TRACE(code);
    std::vector<BYTE> out;
    int landscapeFocus = 0, portraitFocus = 0;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Effects");
          Push(page, code == 1 ? kPreviewPort : kPreviewLand);  // the visible button of a portrait page
          landscapeFocus = GetDlgCtrlID(GetFocus());
          Push(page, landscapeFocus);
          portraitFocus = GetDlgCtrlID(GetFocus());
          Press(sheet, IDCANCEL);
        },
        &out, WithPrivate<DWORD>(PrivateDevmode::kOffPagesPerSheet, code));
    EXPECT_EQ(landscapeFocus, code == 1 ? kPreviewLand : kPreviewPort);
    EXPECT_EQ(portraitFocus, code == 1 ? kPreviewPort : kPreviewLand);
  }
}

// A destination paper chosen with Scale to Fit is checked against two-sided printing: an envelope
// the duplexer cannot take makes two-sided printing manual, Letter gives it back; one-sided
// printing is not checked. Actual Size ends a booklet.
TEST_F(EffectsTab, TheDestinationPaperDecidesTwoSidedPrintingAndActualSizeEndsABooklet) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  const struct {
    const char* name;
    bool twoSided;
    std::vector<DWORD> blocked;  // after Envelope #10, then Letter
    DWORD manual;                // after Envelope #10
  } rows[] = {
      {"two-sided", true, {1, 0}, 1},
      {"one-sided", false, {0, 0}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<DWORD> blocked, manual;
    // Printing by hand through the straight paper path: the duplexer's item is off, so every paper
    // is offered.
    std::vector<BYTE> in = r.twoSided ? TwoSided() : DefaultDevmode();
    SetPrivate<DWORD>(in, PrivateDevmode::kOffStraightPath, 1);
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Effects");
          ASSERT_EQ(ItemSel(page, u"Duplex"), 0);
          Push(page, kPrintDocOn);
          if (!Checked(GetDlgItem(page, kScaleToFit))) Push(page, kScaleToFit);
          for (const char16_t* paper : {u"Envelope #10", u"Letter"}) {
            Choose(page, kDestPaper, paper);
            blocked.push_back(WorkField<DWORD>(page, PrivateDevmode::kOffFitCompanion));
            manual.push_back(WorkField<DWORD>(page, PrivateDevmode::kOffManualDuplex));
          }
          Press(sheet, IDCANCEL);
        },
        &out, in);
    EXPECT_EQ(blocked, r.blocked);
    EXPECT_EQ(manual[0], r.manual);
  }

  std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffBooklet, 1);
  SetPrivate<DWORD>(in, PrivateDevmode::kOffPagesPerSheet, 2);
  SetPrivate<DWORD>(in, PrivateDevmode::kOffFitToOther, 1);
  DWORD booklet = 9;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        ASSERT_TRUE(Checked(GetDlgItem(page, kPrintDocOn)));
        Push(page, kActualSize);
        booklet = WorkField<DWORD>(page, PrivateDevmode::kOffBooklet);
        Press(sheet, IDCANCEL);
      },
      &out, in);
  EXPECT_EQ(booklet, 0u);
}

// Each activation of the tab, and each quick set picked on it, brings Paper/Quality's "Use
// Different Paper/Covers" in line with the settings, which another choice (a quick set without
// covers) may have changed meanwhile.
TEST_F(EffectsTab, ActivationBringsPaperQualitysDifferentPaperInLine) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  const struct {
    const char* name;
    std::function<void(HWND sheet, HWND page)> resync;
  } rows[] = {
      {"activation",
       [](HWND sheet, HWND page) {
         NMHDR active{sheet, 0, static_cast<UINT>(PSN_SETACTIVE)};
         SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active));
       }},
      {"a quick set picked", [](HWND, HWND page) { ChooseRow(page, IDC_CBO_PRESET, 0); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<BYTE> out;
    bool before = false, after = true;
    Open(
        [&](HWND sheet) {
          HWND paper = ShowPage(sheet, u"Paper/Quality");
          Push(paper, kDifferentPaper);
          before = Checked(GetDlgItem(paper, kDifferentPaper));
          HWND page = ShowPage(sheet, u"Effects");
          auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
          std::memset(context->featureModel->m_workingDevmode + PrivateDevmode::kOffDiffFirstPage, 0, 4);
          r.resync(sheet, page);
          after = Checked(GetDlgItem(paper, kDifferentPaper));
          Press(sheet, IDCANCEL);
        },
        &out);
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
  }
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

// Scale to Fit onto a destination the paper table does not give (no entry chosen in the list)
// prints at the document's size: the render side's scale factor is 1, whatever it was before.
TEST(EffectsFitScale, NoDestinationGivesTheFactorOne) {
  CEffectsPage page;
  CFeatureModel model;
  SheetSettings settings{};
  WORD papers[] = {DMPAPER_LETTER};
  LONG sizes[] = {2159, 2794};
  settings.papers = papers;
  settings.paperSizes = sizes;
  settings.paperCount = 1;
  DEVMODEW dm{};
  dm.dmPaperSize = DMPAPER_LETTER;
  page.m_devmode = &dm;
  page.pPaperNames = static_cast<WCHAR*>(LocalAlloc(LPTR, 2 * 64 * sizeof(WCHAR)));
  ASSERT_TRUE(page.pPaperNames);
  std::memcpy(page.pPaperNames, u"Letter", 14);
  page.nPaperNameCount = 1;
  TabPageContext context;
  context.tab = &page;
  context.featureModel = &model;
  context.settings = &settings;
  page.nResizeMode = 1;
  BYTE* work = model.m_workingDevmode;
  const DWORD fit = 1, scaleToFit = 1, percent = 100;
  std::memcpy(work + PrivateDevmode::kOffFitToOther, &fit, 4);
  std::memcpy(work + PrivateDevmode::kOffScaleChoice, &scaleToFit, 4);
  std::memcpy(work + PrivateDevmode::kOffScalePercent, &percent, 4);
  constexpr size_t kOffScaleFactor = 1844;  // the render side's scale, a float
  const float stale = 0.5f;
  std::memcpy(work + kOffScaleFactor, &stale, 4);
  page.UpdateScaleFactor(&context);
  float factor = 0;
  std::memcpy(&factor, work + kOffScaleFactor, 4);
  EXPECT_EQ(factor, 1.0f);
}

// The margin options exclude each other; Minimize Margin asks first, and an answer other than OK
// leaves it off.
TEST_F(EffectsTab, MarginOptionsExcludeEachOtherAndMinimizeAsks) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  platform::testing::ResetUiScript();
  platform::testing::ScriptAnswer("MessageBox", IDCANCEL);
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  std::vector<BYTE> out;
  struct State {
    bool emulate, symmetric, minimize, emulateOn, symmetricOn, minimizeOn;
  };
  std::vector<State> states;
  int minimizeSel = -1, emulateSel = -1;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        auto note = [&]() {
          states.push_back({Checked(GetDlgItem(page, kEmulateMargins)), Checked(GetDlgItem(page, kSymmetricMargins)),
                            Checked(GetDlgItem(page, kMinimizeMargins)),
                            IsWindowEnabled(GetDlgItem(page, kEmulateMargins)) != 0,
                            IsWindowEnabled(GetDlgItem(page, kSymmetricMargins)) != 0,
                            IsWindowEnabled(GetDlgItem(page, kMinimizeMargins)) != 0});
        };
        Push(page, kEmulateMargins);
        note();
        Push(page, kEmulateMargins);
        note();
        Push(page, kSymmetricMargins);
        note();
        Push(page, kSymmetricMargins);
        Push(page, kMinimizeMargins);  // answered Cancel
        note();
        Push(page, kMinimizeMargins);  // answered OK
        note();
        ShowPage(sheet, u"Finishing");  // leaving the tab reads the boxes into their features
        minimizeSel = ItemSel(page, u"QXMinimizeMargins");
        emulateSel = ItemSel(page, u"QXEmulateBrevistoMargins");
        Press(sheet, IDOK);
      },
      &out);
  ASSERT_EQ(states.size(), 5u);
  const State expected[] = {{true, false, false, true, false, false},
                            {false, false, false, true, true, true},
                            {false, true, false, false, true, false},
                            {false, false, false, true, true, true},
                            {false, false, true, false, false, true}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(states[i].emulate, expected[i].emulate);
    EXPECT_EQ(states[i].symmetric, expected[i].symmetric);
    EXPECT_EQ(states[i].minimize, expected[i].minimize);
    EXPECT_EQ(states[i].emulateOn, expected[i].emulateOn);
    EXPECT_EQ(states[i].symmetricOn, expected[i].symmetricOn);
    EXPECT_EQ(states[i].minimizeOn, expected[i].minimizeOn);
  }
  int asked = 0;
  for (const auto& c : platform::testing::UiCalls()) {
    if (c.kind == "MessageBox" && c.text.find(u"Minimize Margin may clip") == 0) ++asked;
  }
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(minimizeSel, 1) << "the feature follows the box";
  EXPECT_EQ(emulateSel, 0);
}

// Center On Page ends duplex, booklet, n-up, Print Document On and the watermark; a watermark
// chosen afterwards ends Center On Page and the poster.
TEST_F(EffectsTab, CenterOnPageAndAWatermarkEndEachOther) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffFitToOther, 1);
  SetPrivate<short>(in, PrivateDevmode::kOffDuplex, 2);
  std::vector<BYTE> out;
  short duplex = 0;
  int centerSel = -1, posterSel = -1;
  DWORD fit = 1, percent = 0;
  bool actual = false, destEnabled = true, firstEnabled = true;
  std::u16string watermark;
  bool centerChecked = true;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        Choose(page, kWatermarks, u"Draft");
        Push(page, kCenterOnPage);
        duplex = WorkField<short>(page, PrivateDevmode::kOffDuplex);
        fit = WorkField<DWORD>(page, PrivateDevmode::kOffFitToOther);
        percent = WorkField<DWORD>(page, PrivateDevmode::kOffScalePercent);
        actual = Checked(GetDlgItem(page, kActualSize));
        destEnabled = IsWindowEnabled(GetDlgItem(page, kDestPaper));
        watermark = Selected(GetDlgItem(page, kWatermarks));
        firstEnabled = IsWindowEnabled(GetDlgItem(page, kFirstPageOnly));
        // A poster chosen as the Finishing tab chooses it, then a watermark on the tab.
        EXPECT_TRUE(SelectFeature(page, u"QXPosterPrinting", 1));
        EXPECT_EQ(ItemSel(page, u"QXCenterOnPage"), 1);
        Choose(page, kWatermarks, u"SAMPLE");
        centerChecked = Checked(GetDlgItem(page, kCenterOnPage));
        centerSel = ItemSel(page, u"QXCenterOnPage");
        posterSel = ItemSel(page, u"QXPosterPrinting");
        Press(sheet, IDOK);
      },
      &out, in);
  EXPECT_EQ(duplex, 1);
  EXPECT_EQ(fit, 0u);
  EXPECT_EQ(percent, 100u);
  EXPECT_TRUE(actual);
  EXPECT_FALSE(destEnabled);
  EXPECT_EQ(watermark, u" [none]");
  EXPECT_FALSE(firstEnabled);
  EXPECT_FALSE(centerChecked);
  EXPECT_EQ(centerSel, 0);
  EXPECT_EQ(posterSel, 0);
  EXPECT_EQ(FieldText(out, PrivateDevmode::kOffWatermarkName), u"SAMPLE");
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffPagesPerSheet), 1u);
}

// Borderless photo printing forces Actual Size at every activation.
TEST_F(EffectsTab, BorderlessPhotoForcesActualSize) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffFitToOther, 1);
  std::vector<BYTE> out;
  bool before = false, actual = false, destEnabled = true;
  DWORD fit = 1;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        before = Checked(GetDlgItem(page, kPrintDocOn));
        EXPECT_TRUE(SelectFeature(page, u"QXBorderLessPhoto", 1));
        ShowPage(sheet, u"Finishing");
        page = ShowPage(sheet, u"Effects");
        actual = Checked(GetDlgItem(page, kActualSize));
        destEnabled = IsWindowEnabled(GetDlgItem(page, kDestPaper));
        fit = WorkField<DWORD>(page, PrivateDevmode::kOffFitToOther);
        Press(sheet, IDOK);
      },
      &out, in);
  EXPECT_TRUE(before);
  EXPECT_TRUE(actual);
  EXPECT_FALSE(destEnabled);
  EXPECT_EQ(fit, 0u);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffFitToOther), 0u);
}

// On the PostScript laser a custom form as the destination selects "QXCustomPaperSize" and keeps
// the form's size.
TEST_F(EffectsTab, PostScriptCustomFormKeepsItsSize) {
  Install(qxtest::PrinterModel::Laser, u"Laser");
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = const_cast<LPWSTR>(u"Photo 5x7");
  form.Size = {127000, 177800};
  form.ImageableArea = {0, 0, 127000, 177800};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
  std::vector<BYTE> out;
  std::vector<std::u16string> destinations;
  DWORD width = 0, height = 0;
  int scalingSel = -1, optionsSel = -1;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        ASSERT_TRUE(page);
        Push(page, kPrintDocOn);
        destinations = Entries(GetDlgItem(page, kDestPaper));
        Choose(page, kDestPaper, u"Photo 5x7");
        scalingSel = ItemSel(page, u"QXPSAutoScaling");
        ShowPage(sheet, u"Finishing");  // leaving the tab stores the form's size
        width = WorkField<DWORD>(page, 1832);
        height = WorkField<DWORD>(page, 1836);
        optionsSel = ItemSel(page, u"QXPSDocumentOptions");
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(destinations, (std::vector<std::u16string>{u"A4", u"Legal", u"Letter", u"Photo 5x7"}));
  EXPECT_EQ(width, 127000u);
  EXPECT_EQ(height, 177800u);
  EXPECT_EQ(scalingSel, 4) << "QXCustomPaperSize";
  EXPECT_EQ(optionsSel, 1) << "Print Document On";
}

// The PostScript laser's destination list offers the user forms whose size lies inside the custom
// range of its helper XML (3 to 13 inches wide, 5 to 35.6 inches long, both in thousandths of a
// millimetre, as the forms are), both ends included.
TEST_F(EffectsTab, PostScriptDestinationsOfferUserFormsInsideTheCustomRange) {
  Install(qxtest::PrinterModel::Laser, u"Laser");
  const struct {
    const char16_t* name;
    LONG cx, cy;
    bool offered;
  } forms[] = {
      {u"Smallest", 76200, 127000, true},  {u"Largest", 330200, 904240, true},
      {u"Too narrow", 76199, 200000, false}, {u"Too wide", 330201, 200000, false},
      {u"Too short", 100000, 126999, false}, {u"Too long", 100000, 904241, false},
  };
  for (const auto& f : forms) {
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(f.name), {f.cx, f.cy}, {0, 0, f.cx, f.cy}};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
  }
  std::vector<BYTE> out;
  std::vector<std::u16string> destinations;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        ASSERT_TRUE(page);
        Push(page, kPrintDocOn);
        destinations = Entries(GetDlgItem(page, kDestPaper));
        Press(sheet, IDCANCEL);
      },
      &out);
  for (const auto& f : forms) {
    EXPECT_EQ(std::count(destinations.begin(), destinations.end(), f.name), f.offered ? 1 : 0)
        << platform::Utf16ToUtf8(f.name);
  }
}

// A large-format GL/2 printer printing directly with jobs sent as 24-bit bitmaps keeps Actual Size
// only.
TEST_F(EffectsTab, DirectGl2BitmapJobsKeepActualSizeOnly) {
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  DWORD size = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), size, &size));
  reinterpret_cast<PRINTER_INFO_2W*>(info.data())->Attributes |= PRINTER_ATTRIBUTE_DIRECT;
  ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
  std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffFitToOther, 1);
  std::vector<BYTE> out;
  struct Radios {
    bool printOn, scaling, actual;
  } before{}, after{};
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Effects");
        ASSERT_TRUE(page);
        before = {IsWindowEnabled(GetDlgItem(page, kPrintDocOn)) != 0, IsWindowEnabled(GetDlgItem(page, kScaling)) != 0,
                  Checked(GetDlgItem(page, kActualSize))};
        EXPECT_TRUE(SelectFeature(page, u"QXSendJobAsBitmap", 1));
        ShowPage(sheet, u"Finishing");
        page = ShowPage(sheet, u"Effects");
        after = {IsWindowEnabled(GetDlgItem(page, kPrintDocOn)) != 0, IsWindowEnabled(GetDlgItem(page, kScaling)) != 0,
                 Checked(GetDlgItem(page, kActualSize))};
        Press(sheet, IDOK);
      },
      &out, in);
  EXPECT_TRUE(before.printOn);
  EXPECT_TRUE(before.scaling);
  EXPECT_FALSE(before.actual);
  EXPECT_FALSE(after.printOn);
  EXPECT_FALSE(after.scaling);
  EXPECT_TRUE(after.actual);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffFitToOther), 0u);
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
