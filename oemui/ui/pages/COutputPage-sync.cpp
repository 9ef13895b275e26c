// COutputPage: control handles, texts and recorded places, the refresh and write-back switch, the
// change check, the help-id table and the administrator's lock of the output bin.
#include "COutputPage.h"

#include "PaperMediaUtil.h"

using namespace pq;
namespace out = OutputIds;

namespace {

// Positions of the feature model's selection baseline.
enum OutputBaseline : int {
  // Indices into the model's m_selectionBaseline that CheckChanged compares each control against.
  kBaseOutputBin = 3,
  kBaseStaple = 4,
  kBasePunching = 15,
  kBaseFolding = 16,
  kBaseImageShift = 24,
  kBaseFaceControl = 33,
};

// This uses the same PostScript rule as the rules file, so CheckChanged compares the feature the
// page actually binds.
LPCWSTR OutputStapleFeature(TabPageContext* c) { return PostScript(c) ? u"StapleLocation" : u"Stapling"; }

// Whether a control differs from a baseline index; a feature the driver lacks does not count.
bool OutputDiffers(TabPageContext* c, LPCWSTR feature, HWND control, DWORD checkBox, int baseline) {
  DWORD changed = 0;
  // A control counts as changed only when the compare answers HR_OK and sets `changed`. A failing
  // compare, such as for a feature the driver lacks, counts as unchanged.
  return Model(c)->BindFeatureToComboBox(0, feature, control, &changed, kDocMode, BIND_COMPARE, checkBox, baseline,
                                         nullptr) == HR_OK &&
         changed;
}

}  // namespace

void COutputPage::GetControlHandles(HWND dialog) {
  m_binGroup = GetDlgItem(dialog, out::kBinGroup);
  m_binLabel = GetDlgItem(dialog, out::kBinLabel);
  m_bin = GetDlgItem(dialog, out::kBin);
  m_quickSetFrame = GetDlgItem(dialog, out::kQuickSetFrame);
  m_quickSetCombo = GetDlgItem(dialog, out::kQuickSetCombo);
  m_quickSetSave = GetDlgItem(dialog, out::kQuickSetSave);
  m_quickSetDelete = GetDlgItem(dialog, out::kQuickSetDelete);
  m_staple = GetDlgItem(dialog, out::kStaple);
  m_featuresGroup = GetDlgItem(dialog, out::kFeaturesGroup);
  m_stapleLabel = GetDlgItem(dialog, out::kStapleLabel);
  m_punch = GetDlgItem(dialog, out::kPunch);
  m_punchLabel = GetDlgItem(dialog, out::kPunchLabel);
  m_fold = GetDlgItem(dialog, out::kFold);
  m_foldLabel = GetDlgItem(dialog, out::kFoldLabel);
  m_printedOn = GetDlgItem(dialog, out::kPreviewDimensions);
  m_imageShift = GetDlgItem(dialog, out::kImageShift);
  m_faceDown = GetDlgItem(dialog, out::kFaceDown);
  m_faceUp = GetDlgItem(dialog, out::kFaceUp);
  m_helpButton = GetDlgItem(dialog, out::kHelp);
  m_portraitButton = GetDlgItem(dialog, out::kPreviewPort);
  m_landscapeButton = GetDlgItem(dialog, out::kPreviewLand);
}

void COutputPage::SetControlTexts() {
  struct Row {
    HWND window;
    DWORD string;
    LPCWSTR english;
  };
  const Row rows[] = {
      {m_dialog, 4029, u"Output"},
      {m_featuresGroup, 4005, u"Output Features"},
      {m_stapleLabel, 4006, u"&Staple:"},
      {m_punchLabel, 4007, u"&Punch:"},
      {m_foldLabel, 4009, u"&Fold / Stitch:"},
      {m_imageShift, 4044, u"&Image Shift"},
      {m_binGroup, 802, u"Output Bin Options"},
      {m_binLabel, 803, u"Bin:"},
      {m_portraitButton, 3072, u"Portrait"},
      {m_landscapeButton, 3073, u"Landscape"},
      {m_helpButton, 797, u"&Help"},
      {m_faceDown, 4654, u"Face Down (Faster)"},
      {m_faceUp, 4655, u"Face Up (Straightest Path)"},
  };
  // Each control gets the text of its string id through SetWindowTextById, which is also passed
  // the English text of the row.
  for (const Row& row : rows) SetWindowTextById(row.string, row.window, row.english);
}

void COutputPage::RecordControlRects() {
  // The position in this array decides which kRect index each recorded rectangle gets.
  // ArrangeFinishingControls reads m_rects by those indices, so the order must match them. Null
  // handles are skipped and keep their earlier rectangle.
  const HWND controls[kRectCount] = {m_binGroup, m_binLabel, m_bin,  m_stapleLabel, m_staple,
                                     m_punchLabel, m_punch, m_foldLabel, m_fold, m_imageShift};
  for (int i = 0; i < kRectCount; ++i) {
    if (!controls[i]) continue;
    RECT r{};
    int width = 0, height = 0;
    GetControlRect(m_dialog, controls[i], &r, &width, &height);
    // A mirrored dialog maps the rectangle with its sides swapped; the moves count from the
    // smaller side as well.
    if (r.left > r.right) std::swap(r.left, r.right);
    // The width is computed after the swap, so it is never negative.
    m_rects[i] = ControlRect{r.left, r.top, r.right, r.bottom, r.right - r.left, height};
  }
}

void COutputPage::SyncPage(TabPageContext* context, int mode) {
  // Mode 0 refreshes the controls and the quick-set combo, and mode 2 writes the controls back.
  // Any other mode does nothing.
  if (mode == 0) {
    RefreshFromModel(context);
    if (context->plugin) context->plugin->QuickSets().FillComboBox(m_quickSetCombo, m_quickSetSave, m_quickSetDelete);
  } else if (mode == 2) {
    WriteBackSettings(context);
  }
}

BOOL COutputPage::CheckChanged(HWND page, TabPageContext* context) {
  if (!Pdm(context)) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const int* base = Model(context)->m_selectionBaseline;
  bool changed = OutputDiffers(context, u"OutputBin", m_bin, 0, base[kBaseOutputBin]);
  changed |= OutputDiffers(context, OutputStapleFeature(context), m_staple, 0, base[kBaseStaple]);
  changed |= OutputDiffers(context, u"Punching", m_punch, 0, base[kBasePunching]);
  changed |= OutputDiffers(context, u"Folding", m_fold, 0, base[kBaseFolding]);
  changed |= OutputDiffers(context, u"QXImageShift", m_imageShift, 1, base[kBaseImageShift]);
  // Orientation counts as changed when the private devmode and the working copy differ.
  changed |= Get<short>(Pdm(context), kOffOrientation) != Get<short>(Work(context), kOffOrientation);
  changed |= OutputDiffers(context, u"FaceControl", m_faceUp, 1, base[kBaseFaceControl]);
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  // A pending quick-set change marks the sheet as changed, but it does not count in the return
  // value, which reports only the page's own controls.
  bool send = changed || (quickSets && quickSets->m_settingsChanged == 1);
  SendMessageW(GetParent(page), send ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0);
  if (quickSets) {
    // SyncSelection and IsModifiedOnSubPage work on a kSize-byte copy of the working devmode, not
    // on the working devmode itself.
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    quickSets->SyncSelection(copy, m_quickSetCombo, m_quickSetSave, m_quickSetDelete, 4);
    // When the shortcut is shown and the copy differs on sub-page 2, the working copy is marked as
    // custom.
    if (Get<DWORD>(Pdm(context), kOffShortcutShown) != 0 && quickSets->IsModifiedOnSubPage(copy, 2)) {
      Put<DWORD>(Work(context), kOffShortcutCustom, 1);
    }
  }
  return changed ? 1 : 0;
}

void COutputPage::BuildHelpIds(DWORD* table, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  short orientation = Get<short>(Work(context), kOffOrientation);
  int code = Get<int>(Work(context), kOffPagesPerSheet);
  // The preview's help id goes to the landscape control for orientation 2. Pages-per-sheet codes 2
  // and 4 swap this. For example, orientation 2 with code 4 puts help id 14060 on the portrait
  // control.
  bool turned = orientation == 2;
  if (code == 2 || code == 4) turned = !turned;
  // If the probe sets nothing the bin keeps -1, which becomes 0xFFFFFFFF in the table. A locked
  // bin gets kLockedHelpId instead of the probe's id.
  int binHelp = -1;
  if (PrintingLocked(context, u"OutputBin")) {
    binHelp = kLockedHelpId;
  } else {
    model->BindFeatureToComboBox(0, u"OutputBin", nullptr, nullptr, kDocMode, BIND_PROBE, 0, 0, &binHelp);
  }
  const int pairs[21][2] = {
      {out::kFeaturesGroup, -1},
      {out::kHelp, 15054},
      {turned ? out::kPreviewLand : out::kPreviewPort, 14060},
      {out::kBinGroup, -1},
      {out::kBinLabel, -1},
      {out::kBin, binHelp},
      {out::kQuickSetCombo, 15208},
      {out::kQuickSetSave, 15209},
      {out::kQuickSetDelete, 15210},
      {out::kQuickSetFrame, -1},
      {out::kPunch, 15312},
      {out::kPunchLabel, -1},
      {out::kImageShift, 15310},
      {out::kStaple, 15311},
      {out::kStapleLabel, -1},
      {out::kFold, 15313},
      {out::kFoldLabel, -1},
      {out::kFaceDown, 15528},
      {out::kFaceUp, 15529},
      {out::kLogo, -1},
      {0, 0},
  };
  // All 21 pairs are copied, including the closing {0, 0}, so `table` must hold at least 42
  // DWORDs.
  for (int i = 0; i < 21; ++i) {
    table[2 * i] = static_cast<DWORD>(pairs[i][0]);
    table[2 * i + 1] = static_cast<DWORD>(pairs[i][1]);
  }
}

void COutputPage::ApplyOutputBinLock(TabPageContext* context) {
  WCHAR* text = nullptr;
  // Only the value "Lock" (in any case) under DMCLockData\Printing disables the bin controls, and
  // nothing here re-enables them. The buffer is freed on every path.
  if (GetPrinterDataExAlloc(Printer(context), u"DMCLockData\\Printing", u"OutputBin", &text) && text &&
      _wcsicmp(text, u"Lock") == 0) {
    EnableWindow(m_binLabel, FALSE);
    EnableWindow(m_bin, FALSE);
    EnableWindow(m_binGroup, FALSE);
  }
  LocalFree(text);
}
