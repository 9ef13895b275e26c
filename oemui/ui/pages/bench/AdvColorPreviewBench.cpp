// The Advanced Color Settings dialog (opened from the Color tab's page block on printing
// preferences of the inkjet with all seven rows) repainted per slider move with all seven
// adjustments set: the move's edit and engine update, then the dialog's repaint with the swatches,
// the Before picture and the After picture (bitmap 192, every pixel through the engine). Against the
// same repaint with all values 0 in the same run; the time per move and the ratio are printed after
// the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "CAdvColorSettingDlg.h"
#include "CColorPage.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
};

Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Panel", qxtest::PrinterModel::InkJet, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    OpenPrinterW(const_cast<LPWSTR>(u"Panel"), &b->printer, nullptr);
    std::string rows = "\n*Feature: QXAdvancedColorSetting\n{\n    *Name: \"Advanced Color\"\n    *DefaultOption: Brightness\n";
    for (const char* option : {"Brightness", "Saturation", "ColorTone"}) {
      rows += std::string("    *Option: ") + option + "\n    {\n        *Name: \"" + option + "\"\n    }\n";
    }
    for (const char* option : {"CyanRange", "MagentaRange", "YellowRange", "BlackRange"}) {
      rows += std::string("    *Option: ") + option + "\n    {\n        *Name: \"-50_50\"\n    }\n";
    }
    // A QXAdvancedColorSetting of the model gives way to the one with all seven rows.
    qxtest::EditFeatureFile(b->printer, "*Feature: QXAdvancedColorSetting", "*Feature: QXAdvancedColorSettingOfTheModel");
    if (!qxtest::AppendToFeatureFile(b->printer, rows + "}\n")) std::abort();
    return b;
  }();
  return *bench;
}

// Runs `inDialog` in the Advanced Color Settings dialog opened as the Color tab's button opens it.
void InDialog(const std::function<void(HWND)>& inDialog) {
  Bench& b = Setup();
  platform::testing::SetModalHook([&](HWND window) {
    if (GetDlgItem(window, IDC_PREVIEW)) {
      inDialog(window);
      EndDialog(window, IDCANCEL);
      return;
    }
    HWND page = qxtest::ShowPage(window, u"Color");
    auto* context = page ? reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
    if (context) {
      auto* color = static_cast<CColorPage*>(context->tab);
      color->m_advancedDlg.SetStringModule(color->StringModule());
      color->m_advancedDlg.m_heapCell = color->m_heapCell;
      color->m_advancedDlg.m_sheetParams = color->m_sheetParams;
      DialogBoxParamW(GetModuleHandleW(u"drvpanel.dll"), MAKEINTRESOURCEW(IDD_DLG_ADV_COLOR_SETTING), page,
                      &AdvColorSettingDlgProc, reinterpret_cast<LPARAM>(context));
    }
    qxtest::Press(window, IDCANCEL);
  });
  LONG size = DocumentPropertiesW(nullptr, b.printer, nullptr, nullptr, nullptr, 0);
  std::vector<BYTE> out(static_cast<size_t>(size));
  DocumentPropertiesW(nullptr, b.printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                      DM_IN_PROMPT | DM_OUT_BUFFER);
  platform::testing::SetModalHook(nullptr);
}

HWND Trackbar(HWND dialog, int id) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR cls[64] = {};
    GetClassNameW(child, cls, 64);
    if (GetDlgCtrlID(child) == id && std::u16string(cls) == u"msctls_trackbar32") return child;
  }
  return nullptr;
}

void Type(HWND dialog, int id, const char16_t* text) { SetWindowTextW(GetDlgItem(dialog, id), text); }

void BM_SliderMoveAllSevenValues(benchmark::State& state) {
  bool valid = false;
  InDialog([&](HWND dialog) {
    const std::pair<int, const char16_t*> values[] = {{IDC_EDIT_BRIGHTNESS, u"12"}, {IDC_EDIT_SATURATION, u"-20"},
                                                      {IDC_EDIT_COLORTONE, u"25"},  {IDC_EDIT_CYAN, u"30"},
                                                      {IDC_EDIT_MAGENTA, u"-15"},   {IDC_EDIT_YELLOW, u"10"},
                                                      {IDC_EDIT_BLACK, u"40"}};
    for (const auto& [id, text] : values) Type(dialog, id, text);
    HWND slider = Trackbar(dialog, static_cast<int>(state.range(0)));
    int move = 0;
    for (auto _ : state) {
      // The slider moves one step back or forth, as a key press moves it.
      platform::testing::PressKey((move++ & 1) ? VK_LEFT : VK_RIGHT, slider);
      platform::testing::PumpMessages(dialog);
      UpdateWindow(dialog);
    }
    valid = static_cast<CColorPage*>(
                reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER))->tab)
                ->m_advancedDlg.engine.bValid != 0;
  });
  if (!valid) state.SkipWithError("the engine refused the values");
}

void BM_RepaintAllValuesZero(benchmark::State& state) {
  InDialog([&](HWND dialog) {
    for (auto _ : state) {
      InvalidateRect(dialog, nullptr, FALSE);
      UpdateWindow(dialog);
    }
  });
}

// Brightness (every engine step done again), colour tone (tone and saturation), saturation (the last
// step only).
BENCHMARK(BM_SliderMoveAllSevenValues)
    ->Arg(IDC_SLIDER_BRIGHTNESS)
    ->Arg(IDC_SLIDER_COLORTONE)
    ->Arg(IDC_SLIDER_SATURATION)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAllValuesZero)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qxbench::TimeKeeper keeper(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kReal);
  if (!qxbench::RunBenchmarks(argc, argv, keeper)) return 1;
  const double zero = keeper.Time("BM_RepaintAllValuesZero");
  const struct {
    int slider;
    const char* name;
  } sliders[] = {{IDC_SLIDER_BRIGHTNESS, "brightness"}, {IDC_SLIDER_COLORTONE, "colour tone"},
                 {IDC_SLIDER_SATURATION, "saturation"}};
  for (const auto& s : sliders) {
    double moved = keeper.Time("BM_SliderMoveAllSevenValues", std::to_string(s.slider));
    std::printf("%s slider move with the repaint, all seven values: %.3f ms (goal: under 16 ms), %.2fx the repaint "
                "with all values 0 (goal: within 10x)\n",
                s.name, moved, qxbench::Ratio(moved, zero));
  }
  return 0;
}
