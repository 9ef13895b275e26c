// The fuzzing entry of an application's private devmode through the Effects tab.
#include "EffectsDevmodeFuzzEntry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "CEffectsPage.h"
#include "CFinishingPage.h"
#include "CFeatureModel.h"
#include "CPagePreview.h"
#include "CUIPlugin.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace effectsfuzz {

// Writes the broken contract to stderr and aborts, so libFuzzer records the input as a crash.
[[noreturn]] void EffectsFail(const char* what) {
  fprintf(stderr, "effects devmode contract broken: %s\n", what);
  abort();
}

// State built once per process and shared by every input. The paper list ends with a 0 entry, and
// sizes holds one width and length pair per listed paper.
struct EffectsMachine {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  HMODULE strings = nullptr;
  std::unique_ptr<platform::testing::CoreDriverTree> tree;
  HWND window = nullptr, port = nullptr, land = nullptr;
  SheetSettings settings{};
  WORD papers[3] = {DMPAPER_LETTER, DMPAPER_A4, 0};
  LONG sizes[4] = {2159, 2794, 2100, 2970};
};

// Builds the machine on first use inside a static initialiser, so later calls reuse it. Any failed
// setup step aborts the run rather than fuzzing a half-made printer.
EffectsMachine& EffectsReady() {
  static EffectsMachine* m = [] {
    auto* p = new EffectsMachine();
    p->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"FuzzEffects", qxtest::PrinterModel::InkJet, &why)) EffectsFail(why.c_str());
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(u"FuzzEffects"), &p->printer, &all)) EffectsFail("the printer does not open");
    p->strings = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    p->tree = std::make_unique<platform::testing::CoreDriverTree>(p->printer, OEMCUIP_DOCPROP);
    if (!p->tree->Ok()) EffectsFail("no driver tree");
    p->settings.papers = p->papers;
    p->settings.paperSizes = p->sizes;
    // Two papers: the trailing 0 of papers is a terminator, not a paper.
    p->settings.paperCount = 2;
    p->window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 190, 180, nullptr, nullptr, nullptr,
                                nullptr);
    // The portrait and landscape buttons share one rectangle and only the portrait one is visible.
    // Their ids 442 and 441 are the ones the Finishing tab's preview constants use.
    p->port = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20, 20, 150, 140, p->window,
                              reinterpret_cast<HMENU>(intptr_t(442)), nullptr, nullptr);
    p->land = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_OWNERDRAW, 20, 20, 150, 140, p->window,
                              reinterpret_cast<HMENU>(intptr_t(441)), nullptr, nullptr);
    return p;
  }();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { m->machine.reset(); });
  return *m;
}

// Scans at most 256 UTF-16 units from offset and returns true at the first zero. memcpy reads each
// unit because the block's offsets need not be aligned for WCHAR.
bool FieldTerminated(const BYTE* block, size_t offset) {
  for (size_t i = 0; i < 256; ++i) {
    WCHAR c;
    std::memcpy(&c, block + offset + 2 * i, 2);
    if (!c) return true;
  }
  return false;
}

}  // namespace effectsfuzz

using namespace effectsfuzz;

// One input runs the watermark check, scaling and preview fill of the Effects tab, then the
// Finishing tab's preview fill over the same model. Each stage's output is checked against the
// limits the picture relies on.
void EffectsDevmodeFuzzOne(const uint8_t* data, size_t size) {
  EffectsMachine& machine = EffectsReady();
  POEMCUIPPARAM param = machine.tree->Param();
  // The application's block: the sheet's private devmode and the working copy read from it.
  std::unique_ptr<BYTE[]> sheetBlock(new BYTE[PrivateDevmode::kSize]());
  // The block was value-initialised to zero, so a short input is zero-padded and a long one is cut
  // at kSize.
  std::memcpy(sheetBlock.get(), data, std::min<size_t>(size, PrivateDevmode::kSize));
  CFeatureModel model;
  model.m_param = param;
  // The model's working copy starts byte-for-byte equal to the sheet's block. Later reads of work
  // therefore see whatever the check changed.
  std::memcpy(model.m_workingDevmode, sheetBlock.get(), PrivateDevmode::kSize);
  OEMUIPSPARAM sheet{};
  sheet.hPrinter = machine.printer;
  sheet.pPrinterName = const_cast<LPWSTR>(u"FuzzEffects");
  sheet.pPublicDM = param->pPublicDM;
  sheet.pOEMDM = sheetBlock.get();
  auto page = std::make_unique<CEffectsPage>();
  page->SetStringModule(machine.strings);
  page->m_sheetParams = &sheet;
  page->m_devmode = param->pPublicDM;
  page->m_portraitButton = machine.port;
  page->m_landscapeButton = machine.land;
  CWaterMarkManager& list = page->m_watermarks;
  // The list loads its none text and entry before the check compares the devmode's name against
  // it.
  list.SetStringModule(machine.strings);
  list.LoadNoneText();
  list.EnsureNoneEntry();
  CPagePreview preview;
  TabPageContext context;
  context.tab = page.get();
  context.featureModel = &model;
  context.preview = &preview;
  context.settings = &machine.settings;
  page->CheckWatermarkSelection(&context);
  BYTE* work = model.m_workingDevmode;
  WCHAR name[256];
  // The name field is a fixed 256 units, so this copy never reads past it, whether or not the
  // block terminated the name.
  std::memcpy(name, work + PrivateDevmode::kOffWatermarkName, sizeof(name));
  if (!FieldTerminated(work, PrivateDevmode::kOffWatermarkName)) EffectsFail("an unterminated name passed the check");
  if (!list.FindWatermark(name)) EffectsFail("the check left a name the list does not hold");
  DWORD fit = 0, percent = 0;
  std::memcpy(&fit, work + PrivateDevmode::kOffFitToOther, 4);
  std::memcpy(&percent, work + PrivateDevmode::kOffScalePercent, 4);
  // The resize mode is derived from the raw fit and percent fields exactly as stored, so
  // out-of-range values reach the scale code.
  page->nResizeMode = CFeatureModel::GetScalingMode(fit, percent);
  page->UpdateScaleFactor(&context);
  // The result is unused; the call runs so the sanitizers see its arithmetic on the fuzzed block.
  int scale = page->ComputeFitScale(&context);
  (void)scale;
  page->UpdatePreviewState(&context);
  const PreviewState& s = page->previewState;
  if (s.nWatermarkTextLength < 0 || s.nWatermarkTextLength > 255) EffectsFail("a watermark text past its field");
  if (s.nWatermarkSize < 0 || s.nWatermarkSize > 999) EffectsFail("a watermark size out of range reached the picture");
  if (s.nScalePercent < 0 || s.nScalePercent > 1000) EffectsFail("a scale out of range reached the picture");
  preview.SetPreviewState(&page->previewState);
  PAINTSTRUCT ps;
  // An empty BeginPaint/EndPaint pair validates the window before the preview paints directly
  // outside WM_PAINT.
  BeginPaint(machine.window, &ps);
  EndPaint(machine.window, &ps);
  preview.Paint();
  // The Finishing tab's fill over the same block (its controls not made: what the block says alone).
  auto finishing = std::make_unique<CFinishingPage>();
  finishing->SetStringModule(machine.strings);
  finishing->m_sheetParams = &sheet;
  finishing->m_devmode = param->pPublicDM;
  finishing->m_portraitButton = machine.port;
  finishing->m_landscapeButton = machine.land;
  // The copied context keeps the same model, preview and settings; only the tab differs.
  TabPageContext finishingContext = context;
  finishingContext.tab = finishing.get();
  finishing->UpdatePreviewState(&finishingContext);
  const PreviewState& f = finishing->m_PreviewState;
  if (f.nWatermarkTextLength < 0 || f.nWatermarkTextLength > 255) EffectsFail("a watermark text past its field (Finishing)");
  if (f.nWatermarkSize < 0 || f.nWatermarkSize > 999) EffectsFail("a watermark size out of range (Finishing)");
  preview.SetPreviewState(&finishing->m_PreviewState);
  preview.Paint();
}
