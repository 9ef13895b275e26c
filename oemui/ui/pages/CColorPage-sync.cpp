// CColorPage: control handles and texts, the change check against the shown devmode, the help
// table, the preview state and the printer-data mark of a changed cartridge choice.
#include "CColorPage.h"
#include "ColorPageUtil.h"

using namespace colorpage;

namespace {

// These ids are the ones whose window handles are looked up from the dialog and cached in
// m_controls.
constexpr int kControlIds[] = {
    cid::kLogo,          cid::kColorOptions,   cid::kAutomatic,     cid::kManual,         cid::kSettings,
    cid::kHelp,          cid::kGrayscale,      cid::kSepia,         cid::kPreviewLand,    cid::kPreviewPort,
    cid::kThemes,        cid::kCmykInks,       cid::kColorManagement, cid::kQuickSetFrame, cid::kQuickSetCombo,
    cid::kQuickSetSave,  cid::kQuickSetDelete, cid::kQxRgb,         cid::kHighQuality,    cid::kBlackOnly,
    cid::kPhotoCopy,     cid::kRgbColor,       cid::kColorSpace,    cid::kBlackPoint,     cid::kAppManaged,
    cid::kInputProfiles, cid::kQxCmyk,         cid::kRgbLabel,      cid::kPantone,        cid::kCmykLabel,
    cid::kIntent,        cid::kCartridges,     cid::kIntentLabel,   cid::kCartridgeLabel, cid::kIcmLabel,
    cid::kProfileName,   cid::kAdvanced,       cid::kEmulationLabel, cid::kEmulation,     cid::kCmykColorLabel,
    cid::kRgbColorLabel, cid::kPreviewDimensions};

// The arranged controls whose rectangles are taken once.
constexpr int kArranged[] = {cid::kGrayscale,      cid::kAutomatic,     cid::kHighQuality,   cid::kBlackOnly,
                             cid::kPhotoCopy,      cid::kSepia,         cid::kCmykInks,      cid::kColorSpace,
                             cid::kIntent,         cid::kCartridges,    cid::kProfileName,   cid::kThemes,
                             cid::kIntentLabel,    cid::kCartridgeLabel, cid::kIcmLabel,      cid::kAdvanced,
                             cid::kColorOptions,   cid::kColorManagement, cid::kEmulation,    cid::kEmulationLabel};

}  // namespace

void CColorPage::GetControlHandles(HWND dialog) {
  // The help and preview buttons are kept in their own members as well, from the same cache.
  for (int id : kControlIds) m_controls[id] = GetDlgItem(dialog, id);
  m_helpButton = Control(cid::kHelp);
  m_portraitButton = Control(cid::kPreviewPort);
  m_landscapeButton = Control(cid::kPreviewLand);
}

void CColorPage::RecordControlRects() {
  // Each arranged control's rectangle, width and height are taken relative to m_dialog.
  for (int id : kArranged) {
    Rect& r = m_rects[id];
    GetControlRect(m_dialog, Control(id), &r.rect, &r.width, &r.height);
  }
  // The Automatic radio button lends its place only.
  m_rects[cid::kAutomatic].width = 0;
  m_rects[cid::kAutomatic].height = 0;
}

void CColorPage::SetControlTexts(TabPageContext* context) {
  static const struct {
    int id;
    DWORD text;
    LPCWSTR english;
    bool onlyVisible;
  } kTexts[] = {{cid::kAutomatic, 793, u"&Automatic", false},
                {cid::kManual, 794, u"&Manual", false},
                {cid::kSettings, 895, u"&Settings...", false},
                {cid::kGrayscale, 796, u"Print In &Grayscale", true},
                {cid::kSepia, 1085, u"Pri&nt In Sepia", true},
                {cid::kPreviewPort, 3072, u"Portrait", false},
                {cid::kPreviewLand, 3073, u"Landscape", false},
                {cid::kHelp, 797, u"&Help", false},
                {cid::kColorOptions, 792, u"Color Options", false},
                {cid::kThemes, 4840, u"Color Themes", false},
                {cid::kRgbColorLabel, 4841, u"RGB &Color", false},
                {cid::kCmykColorLabel, 4842, u"CM&YK Color", false},
                {cid::kColorManagement, 4286, u"Color Management", false},
                {cid::kIntentLabel, 4483, u"R&endering Intent", false},
                {cid::kCartridgeLabel, 4294, u"Installed Print &Cartridges:", false},
                {cid::kIcmLabel, 4301, u"ICM &Profile:", false},
                {cid::kAdvanced, 4302, u"Advanced Color &Settings...", false},
                {cid::kAppManaged, 4479, u"A&pplication Managed Colors", false},
                {cid::kInputProfiles, 4480, u"&Input Profiles", false},
                {cid::kCmykLabel, 4481, u"CMY&K", false},
                {cid::kRgbLabel, 4482, u"&RGB", false},
                {cid::kBlackPoint, 4484, u"B&lack Point Compensation", false},
                {cid::kPantone, 4485, u"QX Pr&ofessional PANTONE Emulation", true},
                {cid::kEmulationLabel, 5035, u"Emula&ted Printers", false}};
  for (const auto& t : kTexts) {
    HWND control = Control(t.id);
    // Missing controls are skipped, and entries flagged onlyVisible are skipped while their
    // control is hidden, so this depends on visibility already being set.
    if (!control || (t.onlyVisible && !IsShown(control))) continue;
    // The text is loaded by string id, with the English text given as the fallback.
    SetWindowTextById(t.text, control, t.english);
  }
  static const struct {
    LPCWSTR option;
    int id;
  } kRadios[] = {{u"HighQuality", cid::kHighQuality}, {u"BlackOnly", cid::kBlackOnly}, {u"PhotoCopy", cid::kPhotoCopy}};
  for (const auto& r : kRadios) {
    // name starts as null, so LocalFree receives null when the lookup gives nothing; a radio keeps
    // its text if its keyword has no display name.
    WCHAR* name = nullptr;
    if (Model(context)->OptionKeywordToName(Param(context), GrayscaleFeature(context), r.option, &name) == HR_OK &&
        name) {
      SetWindowTextW(Control(r.id), name);
    }
    LocalFree(name);
  }
}

void CColorPage::SyncPage(TabPageContext* context, int mode) {
  // Mode 0 reloads the page from the model and refills the quick-set combo, mode 2 writes the page
  // back into the settings, and any other mode does nothing.
  if (mode == 0) {
    RefreshFromModel(context);
    if (context->plugin) {
      context->plugin->QuickSets().FillComboBox(Control(cid::kQuickSetCombo), Control(cid::kQuickSetSave),
                                                Control(cid::kQuickSetDelete));
    }
  } else if (mode == 2) {
    WriteBackSettings(context);
  }
}

BOOL CColorPage::ComputeChanged(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  const BYTE* pdm = Pdm(context);
  const BYTE* work = Work(context);
  // Checks run in order and stop at the first difference: tintwise, five devmode flags, the
  // grayscale option index, the visible combos, orientation, then the advanced values.
  if (IsTintwiseChanged(context)) return TRUE;
  for (size_t off : {size_t(kOffPrintColorAsGray), kOffColorSepia, kOffColorPantone, kOffColorBlackPoint, kOffColorZrnMgmt}) {
    if (Get<DWORD>(pdm, off) != Get<DWORD>(work, off)) return TRUE;
  }
  WCHAR option[256];
  // The grayscale index is compared with its baseline only while the grayscale option can be read.
  if (ReadOption(context, GrayscaleFeature(context), option) &&
      m_grayscaleOptionIndex != model->m_selectionBaseline[kBaseGrayscale]) {
    return TRUE;
  }
  static const struct {
    LPCWSTR feature;
    int id;
    int baseline;
  } kCombos[] = {{u"RGBColor", cid::kRgbColor, kBaseRgbColor},
                 {u"CMYKInks", cid::kCmykInks, kBaseCmykInks},
                 {u"QXInputColorSpace", cid::kColorSpace, kBaseColorSpace},
                 {u"QXCMYK", cid::kQxCmyk, kBaseQxCmyk},
                 {u"QXRGB", cid::kQxRgb, kBaseQxRgb},
                 {u"QXIntent", cid::kIntent, kBaseIntent},
                 {u"QXInstalledPrintCartridges", cid::kCartridges, kBaseCartridges},
                 {u"QXEmulatedPrinters", cid::kEmulation, kBaseEmulated}};
  for (const auto& c : kCombos) {
    // A hidden list shows no selection.
    if (!IsShown(Control(c.id))) continue;
    DWORD changed = 0;
    // BIND_COMPARE sets changed when the combo's selection differs from the recorded baseline
    // entry.
    model->BindFeatureToComboBox(0, c.feature, Control(c.id), &changed, kDocMode, BIND_COMPARE, 0,
                                 model->m_selectionBaseline[c.baseline], nullptr);
    if (changed) return TRUE;
  }
  if (Get<short>(pdm, kOffOrientation) != Get<short>(work, kOffOrientation)) return TRUE;
  // The same four-byte-stepped range that ClearAdvancedValues zeroes.
  for (size_t off = kOffColorAdvancedFirst; off <= kOffColorAdvancedLast; off += 4) {
    if (Get<LONG>(pdm, off) != Get<LONG>(work, off)) return TRUE;
  }
  return FALSE;
}

BOOL CColorPage::CheckChanged(HWND dialog, TabPageContext* context) {
  // A missing shown devmode sets ERROR_INVALID_DATA and returns FALSE without touching the
  // property sheet.
  if (!Pdm(context)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  BOOL changed = ComputeChanged(context);
  // The sheet is marked changed when the page differs or the quick-set manager's flag is exactly
  // 1, but the return value reports only the page's own difference.
  bool mark = changed || (quickSets && quickSets->m_settingsChanged == 1);
  SendMessageW(GetParent(dialog), mark ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
  if (quickSets) {
    BYTE copy[PrivateDevmode::kSize];
    // SyncSelection works on a copy of the work devmode, so whatever it writes stays out of the
    // work devmode; IsModifiedOnSubPage then reads that copy.
    std::memcpy(copy, Work(context), sizeof(copy));
    quickSets->SyncSelection(copy, Control(cid::kQuickSetCombo), Control(cid::kQuickSetSave),
                             Control(cid::kQuickSetDelete), QSPAGE_COLOR);
    // The custom-shortcut flag is set only while the shortcut flag in the shown devmode is
    // nonzero, and it is never cleared here.
    if (Get<DWORD>(Pdm(context), kOffShortcutShown) != 0 && quickSets->IsModifiedOnSubPage(copy, QSPAGE_COLOR)) {
      Put<DWORD>(Work(context), kOffShortcutCustom, 1);
    }
  }
  return changed;
}

// Writes 47 control/help pairs as 94 consecutive DWORDs ending in the pair {0, 0}, so the table
// must hold at least 94 entries; -1 entries are stored cast to DWORD.
void CColorPage::BuildHelpIds(DWORD* table, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  auto lockedOr = [&](int help, LPCWSTR name) { return static_cast<int>(LockedOr(context, help, name)); };
  auto itemHelp = [&](LPCWSTR feature, int fallback) {
    int help = -1;
    // A failed probe yields the fallback, so a feature the model lacks still gets a fixed help id
    // or -1.
    if (model->BindFeatureToComboBox(0, feature, nullptr, nullptr, kDocMode, BIND_PROBE, 0, 0, &help) != HR_OK) {
      return fallback;
    }
    return help;
  };
  int code = Get<int>(Work(context), kOffPagesPerSheet);
  // The preview help goes to whichever preview button matches: portrait when the orientation short
  // is not 2, flipped for pages-per-sheet codes 2 and 4, e.g. orientation 2 with code 2 gives
  // kPreviewPort.
  bool portrait = Get<short>(Work(context), kOffOrientation) != 2;
  if (code == 2 || code == 4) portrait = !portrait;
  const int pairs[47][2] = {
      {cid::kColorOptions, HasFeature(context, u"QXTintwise") ? 15135 : -1},
      {112, -1},
      {cid::kAutomatic, lockedOr(14012, u"Automatic")},
      {cid::kManual, lockedOr(13002, u"Manual")},
      {123, -1},
      {132, -1},
      {128, -1},
      {cid::kSettings, 15119},
      {101, -1},
      {cid::kHelp, 15054},
      {portrait ? cid::kPreviewPort : cid::kPreviewLand, 14060},
      {cid::kGrayscale, lockedOr(14013, u"PrintColorAsGray")},
      {cid::kThemes, -1},
      {cid::kCmykInks, itemHelp(u"CMYKInks", -1)},
      {cid::kQuickSetCombo, 15208},
      {cid::kQuickSetSave, 15209},
      {cid::kQuickSetDelete, 15210},
      {cid::kQuickSetFrame, -1},
      {cid::kHighQuality, 15279},
      {cid::kBlackOnly, 15280},
      {cid::kPhotoCopy, 15281},
      {cid::kColorManagement, -1},
      {cid::kColorSpace, itemHelp(u"QXInputColorSpace", 15454)},
      {cid::kIntentLabel, 15453},
      {cid::kIntent, 15453},
      {cid::kCartridgeLabel, 15452},
      {cid::kCartridges, 15452},
      {cid::kIcmLabel, 15451},
      {cid::kProfileName, 15451},
      {cid::kSepia, 15497},
      {cid::kAdvanced, itemHelp(u"QXAdvancedColorSetting", 15498)},
      {cid::kAppManaged, 15508},
      {cid::kInputProfiles, 15509},
      {cid::kCmykLabel, 15510},
      {cid::kQxCmyk, 15510},
      {cid::kRgbLabel, 15511},
      {cid::kQxRgb, 15511},
      {cid::kBlackPoint, 15512},
      {cid::kPantone, 15513},
      {cid::kRgbColor, itemHelp(u"RGBColor", -1)},
      {cid::kRgbColorLabel, -1},
      {cid::kCmykColorLabel, -1},
      {cid::kLogo, -1},
      {cid::kPreviewDimensions, -1},
      {cid::kEmulationLabel, -1},
      {cid::kEmulation, itemHelp(u"QXEmulatedPrinters", -1)},
      {0, 0}};
  for (int i = 0; i < 47; ++i) {
    table[2 * i] = static_cast<DWORD>(pairs[i][0]);
    table[2 * i + 1] = static_cast<DWORD>(pairs[i][1]);
  }
}

BOOL CColorPage::MarkPrinterDataFlag(LPCWSTR name, DWORD value, HANDLE hPrinter) {
  // A null handle or name, or a name of 255 or more characters, returns FALSE.
  if (!hPrinter || !name || lstrlenW(name) >= 255) return FALSE;
  DWORD current = 0, size = sizeof(current), type = 0;
  // A value that already reads as 1 is left alone and FALSE is returned; a failed read, such as a
  // missing value, falls through to the write, which returns TRUE only on success.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&current), size, &size) ==
          ERROR_SUCCESS &&
      current == 1) {
    return FALSE;
  }
  return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                         sizeof(value)) == ERROR_SUCCESS;
}

void CColorPage::UpdatePreviewState(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  PreviewState& s = m_previewState;
  s.hwndPreviewPort = Control(cid::kPreviewPort);
  s.hwndPreviewLand = Control(cid::kPreviewLand);
  // The watermark comes back by value and its name is passed to FillPreviewDocument, so the
  // watermark must be filled first.
  FillPreviewSheetLayout(context, s, m_devmode);
  DevmodeWatermark watermark = FillPreviewWatermark(&s, context->settings, work);
  // Grayscale and sepia are taken from the checkboxes, so the preview follows the page's current
  // state rather than the work-devmode flags.
  s.bGrayscale = Checked(Control(cid::kGrayscale)) ? 1 : 0;
  s.bSepia = Checked(Control(cid::kSepia)) ? 1 : 0;
  s.nEconoMode = model->IsEconoModeOn();
  FillPreviewCovers(work, s);
  FillPreviewDocument(this, context, s, watermark.szName);
  FillPreviewPrinterTraits(context, s);
}
