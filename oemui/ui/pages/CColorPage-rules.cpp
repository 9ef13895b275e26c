// CColorPage: the rules that tie the tab's controls to the core driver's features: grayscale and
// its quality, sepia, colour space, rendering intent, cartridges, emulation, the large-format colour
// management and the write-back into the core driver and the standard devmode.
#include <cstdio>

#include "CColorPage.h"
#include "ColorPageUtil.h"

using namespace colorpage;

namespace {

// The option keywords of a feature (freed by the caller); empty when it has none.
struct Keywords {
  WCHAR** list = nullptr;
  DWORD count = 0;
  // On any result other than HR_OK the list and count are reset to null and zero, so Has finds
  // nothing and the destructor is handed a null list with a zero count.
  Keywords(TabPageContext* c, LPCWSTR feature) {
    if (Model(c)->GetFeatureOptionKeywords(Param(c), feature, &list, &count, kDocMode) != HR_OK) {
      list = nullptr;
      count = 0;
    }
  }
  ~Keywords() { CDriverHelper::FreeStringArray(list, count); }
  // Copying is deleted because two copies would both pass the same list and count to
  // FreeStringArray in their destructors.
  Keywords(const Keywords&) = delete;
  Keywords& operator=(const Keywords&) = delete;
  // Matching is exact and case-sensitive through lstrcmpW, and null entries in the list are
  // skipped rather than compared.
  bool Has(LPCWSTR keyword) const {
    for (DWORD i = 0; i < count; ++i) {
      if (list[i] && lstrcmpW(list[i], keyword) == 0) return true;
    }
    return false;
  }
};

// The combo-box binding always uses document mode, and every other argument is fixed here except
// the feature, the control and the action; callers compare the returned result with HR_OK to learn
// whether the feature could be bound.
int Bind(TabPageContext* c, LPCWSTR feature, HWND control, DWORD action) {
  return Model(c)->BindFeatureToComboBox(0, feature, control, nullptr, kDocMode, action, 0, 0, nullptr);
}

}  // namespace

// Every LONG from kOffColorAdvancedFirst to kOffColorAdvancedLast inclusive is set to zero,
// stepping four bytes; ComputeChanged walks the same range with the same stride, so the two loops
// must keep matching bounds.
void CColorPage::ClearAdvancedValues(TabPageContext* context) {
  for (size_t off = kOffColorAdvancedFirst; off <= kOffColorAdvancedLast; off += 4) Put<LONG>(Work(context), off, 0);
}

// The work-devmode flag and the QXPrintInSepia option are kept in step: option index 1 with flag 1
// for on, index 0 with flag 0 for off.
void CColorPage::SelectSepia(TabPageContext* context, bool on) {
  Put<DWORD>(Work(context), kOffColorSepia, on ? 1 : 0);
  Select(context, u"QXPrintInSepia", on ? 1 : 0);
}

// Grayscale and sepia exclude each other: checking grayscale unchecks sepia and turns it off in
// the model, disables Advanced and zeroes the advanced values, while unchecking only clears the
// flag and re-enables Advanced if it is visible.
void CColorPage::OnGrayscaleClicked(TabPageContext* context) {
  BYTE* work = Work(context);
  if (!Checked(Control(cid::kGrayscale))) {
    Put<DWORD>(work, kOffPrintColorAsGray, 0);
    EnableIfVisible(Control(cid::kAdvanced), true);
    return;
  }
  Put<DWORD>(work, kOffPrintColorAsGray, 1);
  Check(Control(cid::kSepia), false);
  EnableWindow(Control(cid::kSettings), TRUE);
  SelectSepia(context, false);
  EnableWindow(Control(cid::kAdvanced), FALSE);
  ClearAdvancedValues(context);
  // On large-format models the four brightness values are read from the work devmode at
  // kOffColorCyan plus four bytes per step and written as decimal keywords, e.g. i = 2 reads
  // kOffColorCyan + 8 into QXYellowBrightness.
  if (LargeFormat(context)) {
    static const LPCWSTR kBrightness[4] = {u"QXCyanBrightness", u"QXMagentaBrightness", u"QXYellowBrightness",
                                           u"QXBlackBrightness"};
    for (int i = 0; i < 4; ++i) {
      // Sixteen characters hold any signed 32-bit decimal, which needs at most eleven characters
      // plus the terminator.
      WCHAR text[16];
      wnsprintfW(text, std::size(text), u"%d", Get<LONG>(work, kOffColorCyan + 4 * i));
      SelectKeyword(context, kBrightness[i], text);
    }
  }
}

// Sepia mirrors the grayscale handler: turning it on clears the grayscale flag and checkbox and
// disables the Settings button, and turning it off re-enables Settings and sets the sepia option
// back to 0.
void CColorPage::OnSepiaClicked(TabPageContext* context) {
  BYTE* work = Work(context);
  if (!Checked(Control(cid::kSepia))) {
    Put<DWORD>(work, kOffColorSepia, 0);
    EnableWindow(Control(cid::kSettings), TRUE);
    Select(context, u"QXPrintInSepia", 0);
    return;
  }
  Put<DWORD>(work, kOffColorSepia, 1);
  Put<DWORD>(work, kOffPrintColorAsGray, 0);
  Check(Control(cid::kGrayscale), false);
  EnableWindow(Control(cid::kSettings), FALSE);
  Select(context, u"QXPrintInSepia", 1);
  WCHAR space[256];
  // If the colour space is MANAGEDBYAPPLN or ADOBERGB, it is reset to option 0 and the combo
  // redrawn, matching ApplyColorSpaceToSepia, which switches sepia off under these spaces; an
  // unreadable space leaves it alone.
  if (ColorSpace(context, space) && (lstrcmpW(space, u"MANAGEDBYAPPLN") == 0 || lstrcmpW(space, u"ADOBERGB") == 0)) {
    Select(context, u"QXInputColorSpace", 0);
    Bind(context, u"QXInputColorSpace", Control(cid::kColorSpace), BIND_SHOW_CURRENT);
  }
}

void CColorPage::OnColorSpaceChosen(HWND, TabPageContext* context) {
  // The combo choice is stored first so that every ColorSpace read below, and the later Apply
  // calls, see the newly chosen space.
  Bind(context, u"QXInputColorSpace", Control(cid::kColorSpace), BIND_STORE);
  WCHAR space[256];
  if (RulesLoaded(context) && ColorSpace(context, space)) {
    context->rules->RunFeatureMacros(u"QXInputColorSpace", space, Param(context));
  }
  ShowColorSpaceControls(context);
  ApplyColorSpaceToGrayscale(context);
  ApplyColorSpaceToSepia(context);
  // The media-type adjustment applies only to PCL3 and only when the space can be read;
  // MANAGEDBYAPPLN or ICM turn an AUTOMATIC media type into PLAIN, and ADOBERGB zeroes the
  // advanced values.
  if (Get<DWORD>(Pdm(context), kOffPdl) != PDL_PCL3 || !ColorSpace(context, space)) return;
  if (lstrcmpW(space, u"MANAGEDBYAPPLN") == 0 || lstrcmpW(space, u"ICM") == 0) {
    if (ReadOptionExact(context, u"MediaType", u"AUTOMATIC")) {
      SelectKeyword(context, u"MediaType", u"PLAIN");
      POPTITEM media = PubItem(context, DMPUB_MEDIATYPE);
      const SheetSettings* settings = context->settings;
      // Media types are indexed by the media pub item's selection only when that selection is
      // non-negative and below mediaTypeCount; otherwise the tracked media value stays as it was.
      if (media && settings && media->Sel >= 0 && settings->mediaTypes &&
          static_cast<DWORD>(media->Sel) < settings->mediaTypeCount) {
        Put<DWORD>(Work(context), kOffTrackedMedia, settings->mediaTypes[media->Sel]);
      }
    }
  } else if (lstrcmpW(space, u"ADOBERGB") == 0) {
    ClearAdvancedValues(context);
  }
}

void CColorPage::SelectGrayscaleByRadio(TabPageContext* context, HWND radio) {
  // The index is stored even when no option matches and it is -1; ComputeChanged then compares
  // that -1 with the baseline, while the model selection is changed only for a found index.
  int index = Model(context)->FindOptionByDisplayText(radio, GrayscaleFeature(context));
  m_grayscaleOptionIndex = index;
  if (index >= 0) Select(context, GrayscaleFeature(context), index);
}

// Grayscale off always forces option 0 and index 0; otherwise an unreadable option leaves
// everything untouched, an on/off feature uses option 1, and for the rest the radio matching the
// keyword is checked.
void CColorPage::SyncGrayscaleRadios(TabPageContext* context) {
  LPCWSTR feature = GrayscaleFeature(context);
  if (Get<DWORD>(Work(context), kOffPrintColorAsGray) == 0) {
    Select(context, feature, 0);
    m_grayscaleOptionIndex = 0;
    return;
  }
  WCHAR option[256];
  if (!ReadOption(context, feature, option)) return;
  POPTITEM item = Item(context, feature);
  if (Model(context)->IsGrayscaleOnOff()) {
    Select(context, feature, 1);
    // The page compares this index with the baseline: it is the option now in force.
    m_grayscaleOptionIndex = 1;
    return;
  }
  HWND high = Control(cid::kHighQuality), black = Control(cid::kBlackOnly), photo = Control(cid::kPhotoCopy);
  // FALSE matches in any case but HighQuality only exactly; either leads to the high-quality
  // radio, and its index is then found by the radio's display text rather than by the item
  // selection.
  if (_wcsicmp(option, u"FALSE") == 0 || lstrcmpW(option, u"HighQuality") == 0) {
    Check(high, true);
    Check(black, false);
    Check(photo, false);
    SelectGrayscaleByRadio(context, high);
    return;
  }
  if (lstrcmpW(option, u"BlackOnly") == 0) {
    Check(high, false);
    Check(black, true);
    Check(photo, false);
  } else if (lstrcmpW(option, u"PhotoCopy") == 0) {
    Check(high, false);
    Check(black, false);
    Check(photo, true);
  }
  // BlackOnly, PhotoCopy and any other keyword take the index from the item selection; an option
  // matching none of the three leaves the radios as they were, and a missing item leaves the index
  // unchanged.
  if (item) m_grayscaleOptionIndex = static_cast<int>(item->Sel);
}

void CColorPage::ShowGrayscaleRadios(TabPageContext* context) {
  HWND high = Control(cid::kHighQuality), black = Control(cid::kBlackOnly), photo = Control(cid::kPhotoCopy);
  Keywords keywords(context, GrayscaleFeature(context));
  // All three radios are hidden when the feature reports no keywords or is a plain on/off switch;
  // otherwise each one is shown only if its own keyword exists.
  if (!keywords.list || Model(context)->IsGrayscaleOnOff()) {
    for (HWND r : {high, black, photo}) Show(r, false);
    return;
  }
  const bool gray = Get<DWORD>(Work(context), kOffPrintColorAsGray) != 0;
  // Any nonzero m_colorDisabled keeps an otherwise eligible radio disabled, though its check mark
  // is left as it is.
  const bool locked = m_colorDisabled != 0;
  const bool oneSided = Get<short>(Work(context), kOffDuplex) == 1;
  if (!keywords.Has(u"HighQuality")) {
    Show(high, false);
  } else if (gray) {
    ShowWindow(high, SW_SHOW);
    EnableWindow(high, !locked);
  } else {
    ShowWindow(high, SW_SHOW);
    Check(high, true);
    EnableWindow(high, FALSE);
  }
  if (!keywords.Has(u"BlackOnly")) {
    Show(black, false);
  } else {
    ShowWindow(black, SW_SHOW);
    WCHAR media[256];
    // Black-only is refused only when QXBlackOnlyWithPlain is TRUE and the media type cannot be
    // read as PLAIN, e.g. TRUE with media PHOTO gives false and the radio is unchecked and
    // disabled.
    bool allowed = !(OptionIs(context, u"QXBlackOnlyWithPlain", u"TRUE") &&
                     !(ReadOption(context, u"MediaType", media) && lstrcmpW(media, u"PLAIN") == 0));
    WCHAR borderless[256];
    // Black-only and photo-copy also require grayscale and a short at kOffDuplex equal to 1; a
    // borderless-photo value of TRUE, compared in any case, still unchecks and disables
    // black-only, while an unreadable value counts as not borderless.
    if (gray && oneSided && allowed) {
      if (!ReadOption(context, u"QXBorderLessPhoto", borderless)) {
        EnableWindow(black, !locked);
      } else if (_wcsicmp(borderless, u"TRUE") == 0) {
        Check(black, false);
        EnableWindow(black, FALSE);
      } else {
        EnableWindow(black, !locked);
      }
    } else {
      Check(black, false);
      EnableWindow(black, FALSE);
    }
  }
  if (!keywords.Has(u"PhotoCopy")) {
    Show(photo, false);
  } else {
    ShowWindow(photo, SW_SHOW);
    if (gray && oneSided) {
      EnableWindow(photo, !locked);
    } else {
      Check(photo, false);
      EnableWindow(photo, FALSE);
    }
  }
}

void CColorPage::ApplyGrayscaleLocks(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  HANDLE printer = Printer(context);
  // The lock is sticky: once m_colorDisabled is 1 it stays 1 here, and the show and apply methods
  // read it to keep grayscale-related controls disabled.
  if (m_colorDisabled == 1 || model->IsItemLocked(printer, u"DMCLockData\\Printing", u"PrintColorAsGray", nullptr) ||
      model->IsItemLocked(printer, u"DMCLockData\\Printing", u"ColorMode", nullptr)) {
    for (int id : {cid::kGrayscale, cid::kHighQuality, cid::kBlackOnly, cid::kPhotoCopy}) {
      EnableWindow(Control(id), FALSE);
    }
    m_colorDisabled = 1;
  }
}

void CColorPage::ShowFeatureControls(TabPageContext* context) {
  // A combo whose fill fails is hidden together with its label; the themes group disappears only
  // when both the RGB and the CMYK fill fail, and a failed colour-space fill hides the
  // colour-management frame too.
  bool rgb = Bind(context, u"RGBColor", Control(cid::kRgbColor), BIND_FILL) == HR_OK;
  if (!rgb) {
    Show(Control(cid::kRgbColor), false);
    Show(Control(cid::kRgbColorLabel), false);
  }
  bool cmyk = Bind(context, u"CMYKInks", Control(cid::kCmykInks), BIND_FILL) == HR_OK;
  if (!cmyk) {
    Show(Control(cid::kCmykInks), false);
    Show(Control(cid::kCmykColorLabel), false);
  }
  if (!rgb && !cmyk) Show(Control(cid::kThemes), false);
  if (Bind(context, u"QXInputColorSpace", Control(cid::kColorSpace), BIND_FILL) != HR_OK) {
    Show(Control(cid::kColorSpace), false);
    Show(Control(cid::kColorManagement), false);
  }
  Bind(context, u"QXIntent", Control(cid::kIntent), BIND_FILL);
  Bind(context, u"QXCMYK", Control(cid::kQxCmyk), BIND_FILL);
  Bind(context, u"QXRGB", Control(cid::kQxRgb), BIND_FILL);
  POPTITEM advanced = Item(context, u"QXAdvancedColorSetting");
  // Advanced is shown only when the QXAdvancedColorSetting item exists and its selection is 0.
  Show(Control(cid::kAdvanced), advanced && advanced->Sel == 0);
  // The advanced dialog gets the same string module, heap cell and sheet parameters that this page
  // holds.
  m_advancedDlg.SetStringModule(StringModule());
  m_advancedDlg.m_heapCell = m_heapCell;
  m_advancedDlg.m_sheetParams = m_sheetParams;
}

void CColorPage::RefreshFromModel(TabPageContext* context) {
  BYTE* work = Work(context);
  const bool tintwise = HasFeature(context, u"QXTintwise");
  // The Automatic, Manual and Settings controls are shown only for models with QXTintwise, and
  // Automatic is checked only when the stored value is exactly 1.
  for (int id : {cid::kAutomatic, cid::kManual, cid::kSettings}) Show(Control(id), tintwise);
  if (tintwise) {
    bool automatic = Get<DWORD>(work, kOffTintwise) == 1;
    Check(Control(cid::kAutomatic), automatic);
    Check(Control(cid::kManual), !automatic);
  }
  const bool space = HasFeature(context, u"QXInputColorSpace");
  Show(Control(cid::kColorSpace), space);
  Show(Control(cid::kColorManagement), space);
  // The radios are shown and enabled before SyncGrayscaleRadios sets their checks, because
  // ShowGrayscaleRadios can also force checks on disabled radios.
  ShowGrayscaleRadios(context);
  RefreshZrnControls(context);
  const bool gray = Get<DWORD>(work, kOffPrintColorAsGray) != 0;
  Check(Control(cid::kGrayscale), gray);
  EnableIfVisible(Control(cid::kAdvanced), !gray);
  SyncGrayscaleRadios(context);
  // A paper size outside the custom range switches off the plugin's poster finishing option.
  if (Model(context)->IsPaperOutsideCustomRange(context->settings) && context->plugin) {
    context->plugin->Finishing().m_posterOn = 0;
  }
  HWND sepia = Control(cid::kSepia);
  if (!HasFeature(context, u"QXPrintInSepia")) {
    Show(sepia, false);
  } else {
    ShowWindow(sepia, SW_SHOW);
    // Sepia is disabled only when grayscale is on and colour is locked at the same time.
    EnableWindow(sepia, !(gray && m_colorDisabled));
    Check(sepia, Get<DWORD>(work, kOffColorSepia) != 0);
  }
  static const struct {
    LPCWSTR feature;
    int id;
  } kCombos[] = {{u"RGBColor", cid::kRgbColor},         {u"CMYKInks", cid::kCmykInks}, {u"QXInputColorSpace", cid::kColorSpace},
                 {u"QXIntent", cid::kIntent},          {u"QXInstalledPrintCartridges", cid::kCartridges},
                 {u"QXCMYK", cid::kQxCmyk},            {u"QXRGB", cid::kQxRgb}};
  for (const auto& c : kCombos) Bind(context, c.feature, Control(c.id), BIND_SHOW_CURRENT);
  Show(Control(cid::kPreviewDimensions), LargeFormat(context));
  // Recording runs last so that the recorded ink choice reads the combo after the rebinding above.
  RememberColorSelections(context);
}

// The model records the CMYK-ink option behind the combo's current entry and a colour flag, 1 for
// colour and 0 for grayscale; nothing is recorded when the CMYKInks item is absent.
void CColorPage::RememberColorSelections(TabPageContext* context) {
  POPTITEM inks = Item(context, u"CMYKInks");
  if (!inks) return;
  CFeatureModel* model = Model(context);
  int entry = Selection(Control(cid::kCmykInks));
  model->m_recorded.cmykInks = CDriverHelper::FindComboItemOption(entry, Control(cid::kCmykInks), inks);
  model->m_recorded.color = Get<DWORD>(Work(context), kOffPrintColorAsGray) ? 0 : 1;
}

void CColorPage::WriteBackSettings(TabPageContext* context) {
  BYTE* work = Work(context);
  CFeatureModel* model = Model(context);
  // The grayscale checkbox drives three settings at once: the DMPUB_COLOR item, ColorMode (0 for
  // grayscale, 1 for colour) and QXColorasGray (1 for grayscale).
  const bool gray = Checked(Control(cid::kGrayscale));
  model->SelectOptionByDMPubID(Param(context), DMPUB_COLOR, -1, gray ? 0 : 1);
  Select(context, u"ColorMode", gray ? 0 : 1);
  Select(context, u"QXColorasGray", gray ? 1 : 0);
  Bind(context, u"RGBColor", Control(cid::kRgbColor), BIND_STORE);
  Bind(context, u"CMYKInks", Control(cid::kCmykInks), BIND_STORE);
  WCHAR space[256];
  // The emulated-printer choice is stored only under the PRINTEREMULATION space; any other space,
  // or an unreadable one, selects the dummy keyword instead.
  if (ColorSpace(context, space) && lstrcmpW(space, u"PRINTEREMULATION") == 0) {
    Bind(context, u"QXEmulatedPrinters", Control(cid::kEmulation), BIND_STORE);
  } else {
    SelectKeyword(context, u"QXEmulatedPrinters", u"EmulatedPrinters_dummy_option");
  }
  // Tintwise is stored as 1 when the tintwise list is at its defaults and as 0 otherwise.
  Put<DWORD>(work, kOffTintwise, IsTintwiseAtDefaults(model->m_tintwiseHead) ? 1 : 0);
  Select(context, u"QXPantone", Get<DWORD>(work, kOffColorPantone) ? 1 : 0);
  Select(context, u"QXBlackPoint", Get<DWORD>(work, kOffColorBlackPoint) ? 1 : 0);
  WCHAR intent[256];
  // Black point is first written from the work flag and then forced off unless the intent is
  // RELCOLORIMETRIC, e.g. PERCEPTUAL clears both the option and the flag even when the flag was 1;
  // an unreadable intent leaves both as written.
  if (ReadOption(context, u"QXIntent", intent) && lstrcmpW(intent, u"RELCOLORIMETRIC") != 0) {
    Select(context, u"QXBlackPoint", 0);
    Put<DWORD>(work, kOffColorBlackPoint, 0);
  }
  Select(context, u"QXZRNColorMgmt", static_cast<int>(Get<DWORD>(work, kOffColorZrnMgmt)));
  WriteTintwiseItems(context);
  RememberColorSelections(context);
  Put<DWORD>(Pdm(context), kOffStartPage, 798);
}

void CColorPage::ShowColorSpaceControls(TabPageContext* context) {
  WCHAR space[256];
  const bool readable = ColorSpace(context, space);
  // On models that are not large format, the intent and ICM-profile rows appear only under ICM,
  // and the cartridge row also needs the cartridge feature; an unreadable space hides all of these
  // rows.
  if (!LargeFormat(context)) {
    const bool icm = readable && lstrcmpW(space, u"ICM") == 0;
    for (int id : {cid::kIntentLabel, cid::kIntent, cid::kIcmLabel, cid::kProfileName}) Show(Control(id), icm);
    const bool cartridges = icm && HasFeature(context, u"QXInstalledPrintCartridges");
    Show(Control(cid::kCartridges), cartridges);
    Show(Control(cid::kCartridgeLabel), cartridges);
  }
  // For QXGL2 the emulation row appears only under PRINTEREMULATION with the feature present; an
  // unreadable space leaves it as it was.
  if (Get<DWORD>(Pdm(context), kOffPdl) == PDL_QXGL2 && readable) {
    bool emulation = lstrcmpW(space, u"PRINTEREMULATION") == 0 && HasFeature(context, u"QXEmulatedPrinters");
    Show(Control(cid::kEmulationLabel), emulation);
    Show(Control(cid::kEmulation), emulation);
  }
}

void CColorPage::ApplySepiaToAdvanced(TabPageContext* context) {
  // Sepia On disables Advanced and zeroes its values; otherwise Advanced is re-enabled only while
  // grayscale is unchecked.
  if (OptionIs(context, u"QXPrintInSepia", u"On")) {
    EnableWindow(Control(cid::kAdvanced), FALSE);
    ClearAdvancedValues(context);
  } else if (!Checked(Control(cid::kGrayscale))) {
    EnableIfVisible(Control(cid::kAdvanced), true);
  }
}

void CColorPage::ApplyColorSpaceToGrayscale(TabPageContext* context) {
  WCHAR space[256];
  if (!ColorSpace(context, space)) return;
  // MANAGEDBYAPPLN and ICM exclude grayscale; any other space re-enables the grayscale checkbox
  // unless colour is locked and then applies the sepia rule to Advanced.
  const bool handedOver = lstrcmpW(space, u"MANAGEDBYAPPLN") == 0 || lstrcmpW(space, u"ICM") == 0;
  const bool gray = Checked(Control(cid::kGrayscale));
  if (!handedOver) {
    EnableWindow(Control(cid::kGrayscale), !m_colorDisabled);
    EnableIfVisible(Control(cid::kAdvanced), !gray);
    ApplySepiaToAdvanced(context);
    return;
  }
  // With grayscale on and colour locked, the space is rolled back to option 0 in both the combo
  // and the model instead, so grayscale is kept.
  if (gray && m_colorDisabled) {
    SendMessageW(Control(cid::kColorSpace), CB_SETCURSEL, 0, 0);
    Select(context, u"QXInputColorSpace", 0);
    return;
  }
  Check(Control(cid::kGrayscale), false);
  EnableIfVisible(Control(cid::kAdvanced), true);
  // The option and the flag are cleared before SyncGrayscaleRadios so that it takes its
  // grayscale-off branch and resets the index to 0.
  Select(context, GrayscaleFeature(context), 0);
  Put<DWORD>(Work(context), kOffPrintColorAsGray, 0);
  SyncGrayscaleRadios(context);
  for (int id : {cid::kGrayscale, cid::kHighQuality, cid::kBlackOnly, cid::kPhotoCopy}) EnableWindow(Control(id), FALSE);
  ClearAdvancedValues(context);
}

void CColorPage::ApplyColorSpaceToSepia(TabPageContext* context) {
  WCHAR space[256];
  if (!ColorSpace(context, space)) return;
  const bool gray = Checked(Control(cid::kGrayscale));
  // Only MANAGEDBYAPPLN, ADOBERGB and ICM switch sepia off and disable it; for other spaces sepia
  // is enabled when the feature exists, unless grayscale is on and colour is locked.
  if (lstrcmpW(space, u"MANAGEDBYAPPLN") != 0 && lstrcmpW(space, u"ADOBERGB") != 0 && lstrcmpW(space, u"ICM") != 0) {
    if (gray && m_colorDisabled) {
      EnableWindow(Control(cid::kSepia), FALSE);
    } else if (HasFeature(context, u"QXPrintInSepia")) {
      EnableWindow(Control(cid::kSepia), TRUE);
    }
    return;
  }
  SelectSepia(context, false);
  Check(Control(cid::kSepia), false);
  EnableWindow(Control(cid::kSepia), FALSE);
  // ADOBERGB with colour printing also re-enables Advanced if it is visible.
  if (lstrcmpW(space, u"ADOBERGB") == 0 && !gray) EnableIfVisible(Control(cid::kAdvanced), true);
}

void CColorPage::UpdateIcmMethodAndProfile(TabPageContext* context) {
  WCHAR space[256];
  if (!ColorSpace(context, space) || !m_devmode) return;
  m_devmode->dmFields |= DM_ICMMETHOD;
  // Large-format QXGL2 uses system ICM for every space except ADOBERGB; all other models use
  // system ICM only under ICM. The DM_ICMMETHOD bit is set before either branch assigns the
  // method.
  if (LargeFormat(context) && Get<DWORD>(Pdm(context), kOffPdl) == PDL_QXGL2) {
    m_devmode->dmICMMethod = lstrcmpW(space, u"ADOBERGB") == 0 ? DMICMMETHOD_NONE : DMICMMETHOD_SYSTEM;
  } else {
    m_devmode->dmICMMethod = lstrcmpW(space, u"ICM") == 0 ? DMICMMETHOD_SYSTEM : DMICMMETHOD_NONE;
  }
  if (context->plugin) m_cartridgesState = static_cast<DWORD>(context->plugin->QuickSets().UpdateInstalledCartridges());
  // Without a plugin the cartridge state and the profile text are left as they were.
  if (!context->plugin) return;
  BYTE profile[520] = {};
  ULONG size = sizeof(profile);
  FLONG flags = 0;
  auto* sheet = Sheet(context);
  context->plugin->QueryColorProfile(Printer(context), sheet->poemuiobj, m_devmode, sheet->pOEMDM, 0, profile, &size,
                                     &flags);
  // The 520-byte buffer holds 260 WCHARs, and index 259 is forced to zero so the text is always
  // terminated before it is shown.
  reinterpret_cast<WCHAR*>(profile)[259] = 0;
  SetWindowTextW(Control(cid::kProfileName), reinterpret_cast<WCHAR*>(profile));
}

void CColorPage::UpdateIcmIntent(TabPageContext* context) {
  WCHAR intent[256];
  if (!ReadOption(context, u"QXIntent", intent) || !m_devmode) return;
  // DM_ICMINTENT is set for any readable intent, but a keyword other than the four listed leaves
  // dmICMIntent unchanged.
  m_devmode->dmFields |= DM_ICMINTENT;
  if (lstrcmpW(intent, u"PERCEPTUAL") == 0) m_devmode->dmICMIntent = DMICM_CONTRAST;
  if (lstrcmpW(intent, u"SATURATION") == 0) m_devmode->dmICMIntent = DMICM_SATURATE;
  if (lstrcmpW(intent, u"RELCOLORIMETRIC") == 0) m_devmode->dmICMIntent = DMICM_COLORIMETRIC;
  if (lstrcmpW(intent, u"ABSCOLORIMETRIC") == 0) m_devmode->dmICMIntent = DMICM_ABS_COLORIMETRIC;
}

void CColorPage::RefreshZrnControls(TabPageContext* context) {
  // Only large-format PostScript models have these controls; Application Managed is checked when
  // the stored mode is 0, and Input Profiles when it is nonzero.
  if (!(LargeFormat(context) && PostScript(context))) return;
  BYTE* work = Work(context);
  const bool mgmt = HasFeature(context, u"QXZRNColorMgmt");
  for (int id : {cid::kAppManaged, cid::kInputProfiles, cid::kColorManagement}) Show(Control(id), mgmt);
  Check(Control(cid::kAppManaged), Get<DWORD>(work, kOffColorZrnMgmt) == 0);
  Check(Control(cid::kInputProfiles), Get<DWORD>(work, kOffColorZrnMgmt) != 0);
  static const struct {
    LPCWSTR feature;
    int label, control;
  } kRows[] = {{u"QXCMYK", cid::kCmykLabel, cid::kQxCmyk},
               {u"QXRGB", cid::kRgbLabel, cid::kQxRgb},
               {u"QXIntent", cid::kIntentLabel, cid::kIntent},
               {u"QXBlackPoint", 0, cid::kBlackPoint},
               {u"QXPantone", 0, cid::kPantone}};
  for (const auto& r : kRows) {
    bool has = HasFeature(context, r.feature);
    // Rows whose label is 0 have no separate label, so only the control itself is shown or hidden.
    if (r.label) Show(Control(r.label), has);
    Show(Control(r.control), has);
  }
  Check(Control(cid::kBlackPoint), Get<DWORD>(work, kOffColorBlackPoint) != 0);
  Check(Control(cid::kPantone), Get<DWORD>(work, kOffColorPantone) != 0);
}

void CColorPage::EnableZrnControls(TabPageContext* context) {
  if (!(LargeFormat(context) && PostScript(context)) || !HasFeature(context, u"QXZRNColorMgmt")) return;
  // The CMYK, RGB and intent rows are enabled only in input-profile mode (nonzero); black point
  // also needs the RELCOLORIMETRIC intent, and without it the box is disabled and unchecked.
  const bool profiles = Get<DWORD>(Work(context), kOffColorZrnMgmt) != 0;
  for (int id : {cid::kCmykLabel, cid::kQxCmyk, cid::kRgbLabel, cid::kQxRgb, cid::kIntentLabel, cid::kIntent}) {
    EnableWindow(Control(id), profiles);
  }
  if (ReadOptionExact(context, u"QXIntent", u"RELCOLORIMETRIC")) {
    EnableWindow(Control(cid::kBlackPoint), profiles);
  } else {
    EnableWindow(Control(cid::kBlackPoint), FALSE);
    Check(Control(cid::kBlackPoint), false);
  }
}

// The mode is 0 for application-managed colour, 1 for input profiles, and also 0 when neither
// radio is checked; on other models it returns 0 without writing the work devmode.
int CColorPage::ReadZrnColorMgmt(TabPageContext* context) {
  int mode = 0;
  if (!(LargeFormat(context) && PostScript(context))) return 0;
  if (Checked(Control(cid::kAppManaged))) {
    static const struct {
      LPCWSTR feature;
      int control;
    } kRows[] = {{u"QXCMYK", cid::kQxCmyk}, {u"QXRGB", cid::kQxRgb}, {u"QXIntent", cid::kIntent}};
    for (const auto& r : kRows) {
      // The current option is read into a zeroed buffer before GetInitialOptionText receives it,
      // and a row whose buffer ends up empty keeps its current selection.
      WCHAR initial[256] = {};
      ReadOption(context, r.feature, initial);
      Model(context)->GetInitialOptionText(context->plugin, r.feature, initial);
      if (!initial[0]) continue;
      SelectKeyword(context, r.feature, initial);
      Bind(context, r.feature, Control(r.control), BIND_SHOW_CURRENT);
    }
    WCHAR intent[256];
    // Unlike EnableZrnControls, this intent check ignores case.
    if (ReadOption(context, u"QXIntent", intent) && _wcsicmp(intent, u"RELCOLORIMETRIC") != 0) {
      EnableWindow(Control(cid::kBlackPoint), FALSE);
      Check(Control(cid::kBlackPoint), false);
    }
  } else if (Checked(Control(cid::kInputProfiles))) {
    mode = 1;
  }
  Put<DWORD>(Work(context), kOffColorZrnMgmt, static_cast<DWORD>(mode));
  return mode;
}

void CColorPage::FillCartridgeList(TabPageContext* context) {
  POPTITEM item = Item(context, u"QXInstalledPrintCartridges");
  if (!item) return;
  HWND list = Control(cid::kCartridges);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // All options are added in order and those without text are skipped, so a combo index equals the
  // option index only while no option lacks text.
  for (WORD o = 0; o < item->pOptType->Count; ++o) {
    if (LPCWSTR text = OptionText(item, o)) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
}

void CColorPage::FillEmulatedPrinterList(TabPageContext* context) {
  POPTITEM item = Item(context, u"QXEmulatedPrinters");
  if (!item) return;
  HWND list = Control(cid::kEmulation);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // Option 0 is never listed, so combo entry n stands for option n + 1 when no text is missing,
  // and the first listed entry is selected.
  for (WORD o = 1; o < item->pOptType->Count; ++o) {
    if (LPCWSTR text = OptionText(item, o)) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageW(list, CB_SETCURSEL, 0, 0);
}

void CColorPage::SyncPrintQualityGroup(TabPageContext* context) {
  POPTITEM group = Item(context, u"PrintQualityGroup");
  POPTITEM gray = Item(context, GrayscaleFeature(context));
  if (!group || !gray) return;
  const bool ps = PostScript(context);
  // PostScript models leave out the last grayscale option. For each shared index whose group
  // option carries the warning icon, and the grayscale option carries it too unless the model is
  // PostScript, that group option is selected; when several indexes match, the last one selected
  // stays, e.g. matches at 0 and 2 leave 2 selected.
  int count = gray->pOptType->Count - (ps ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    if (i >= group->pOptType->Count) break;
    bool groupFlag = (group->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
    bool grayFlag = (gray->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
    if (groupFlag && (ps || grayFlag)) Select(context, u"PrintQualityGroup", i);
  }
}
