// CFeatureModel: the steps of the document tree's callback reasons that keep the core driver's items,
// the sheet's private devmode (with the model's working copy) and the core driver's private devmode
// consistent; the recorded selection put back on revert; the small item rules.
#include "CFeatureModel.h"
#include "CCustomPaperDlg.h"
#include "CHelperXmlRules.h"
#include "DocumentTreeContext.h"
#include "FeatureModelUtil.h"

#include <cstring>
#include <string_view>
#include <utility>

using featuremodel::Get32;
using featuremodel::IsText;
using featuremodel::Put32;
using featuremodel::Get16;
using featuremodel::Put16;
using featuremodel::StartsWith;
using featuremodel::kDocumentMode;
using namespace PrivateDevmode;

namespace {



// True only when the item has an option type listing at least one option; a null pOptType or a
// zero Count gives false, so a caller never indexes an empty list.
bool HasOptions(const OPTITEM* item) { return item->pOptType && item->pOptType->Count > 0; }

// Duplex off in one private devmode: no duplex edge, no flipped pages, and no booklet (which also
// drops the fit-to-paper choice unless `keepFit`).
void TurnDuplexOff(BYTE* pdm, bool keepFit = false) {
  Put16(pdm, kOffDuplex, 1);
  Put32(pdm, kOffFlipUp, 0);
  // The fit-to-paper choice is cleared only when a booklet was on; with the booklet already off it
  // is left alone whatever `keepFit` says.
  if (Get32(pdm, kOffBooklet) != 0) {
    Put32(pdm, kOffBooklet, 0);
    if (!keepFit) Put32(pdm, kOffFitToOther, 0);
  }
}

}  // namespace

// ---- Item rules ----

void CFeatureModel::ApplyResolutionRule() {
  POPTITEM item = nullptr;
  // Acts on the item found for public ID 0 at position 3; if the lookup fails nothing changes.
  if (FindOptItemByDMPubID(m_param, 0, 3, &item) != HR_OK) return;
  // Only a selection of 2 is forced back to 0, and only while IsResolution300 holds. Any other
  // selection, or any other resolution, is left as the user chose it.
  if (!IsResolution300() || item->Sel != 2) return;
  LONG previous = item->Sel;
  item->Sel = 0;
  ReportChange(m_param, item, previous, kDocumentMode, 0);
}

int CFeatureModel::IsResolution300() {
  BYTE* pdm = m_privateDevmode;
  WCHAR* text = nullptr;
  // Returns 0 when there is no private devmode, when the word at kOffWatermarkOn is zero, or when
  // the print-quality item's current text cannot be read.
  if (!pdm || Get32(pdm, kOffWatermarkOn) == 0 || GetCurrentOptionTextByDMPubID(m_param, DMPUB_PRINTQUALITY, &text) != HR_OK) {
    return 0;
  }
  WCHAR* keyword = nullptr;
  int result = 0;
  if (OptionNameToKeyword(m_param, u"Resolution", text, &keyword) == HR_OK) {
    // `end` starts at the terminator and moves to each 'd' in turn, so it stops at the last 'd'.
    // LeadingNumber then reads only the text before it. With "300dpi", for example, that text is
    // "300", the number is 300 and the result is 1.
    LPCWSTR end = keyword + lstrlenW(keyword);
    for (LPCWSTR p = keyword; *p; ++p) {
      if (*p == u'd') end = p;
    }
    result = featuremodel::LeadingNumber(keyword, end) == 300 ? 1 : 0;
    // The keyword is freed only when the lookup allocated it; the option text is freed on every
    // path past the first check.
    LocalFree(keyword);
  }
  LocalFree(text);
  return result;
}

int CFeatureModel::HasWideWatermarkText() {
  const BYTE* pdm = m_privateDevmode;
  if (!pdm || Get32(pdm, kOffWatermarkOn) == 0) return 0;
  // Scans at most 256 UTF-16 units of the watermark text and stops at the first zero unit. The
  // first unit above 0x00FF, a character outside Latin-1, returns 1 at once.
  for (size_t i = 0; i < 256; ++i) {
    WORD unit = Get16(pdm, kOffWatermarkText + 2 * i);
    if (unit == 0) break;
    if (unit > 0x00FF) return 1;
  }
  return 0;
}

void CFeatureModel::SelectVectorGraphicsMode() {
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"GraphicsMode", &option) != HR_OK) return;
  // The comparison ignores case, and the option string is freed before the selection is made. Only
  // the raster mode is switched; any other graphics mode stays as it is.
  bool raster = _wcsicmp(option, u"RASTERMODE") == 0;
  LocalFree(option);
  if (raster) SelectOptionByKeyword(m_param, u"GraphicsMode", u"QXGL2MODE", kDocumentMode);
}

void CFeatureModel::ApplyPageOrderRule() {
  BYTE* pdm = m_privateDevmode;
  POPTITEM first = nullptr, order = nullptr;
  // Needs both private devmodes and the first item for public ID 0; if any is missing the rule
  // does nothing.
  if (!pdm || !OemDm() || FindOptItemByDMPubID(m_param, 0, 0, &first) != HR_OK) return;
  bool backToFront = FindOptItemByDMPubID(m_param, DMPUB_PAGEORDER, 0, &order) == HR_OK && order->Sel == 1;
  LONG previous = first->Sel;
  // Back-to-front order, more than one page per sheet, or a booklet each force the item to
  // selection 0 and disable it. OPTIF_CALLBACK is set so the tree calls back for the item.
  if (backToFront || Get32(pdm, kOffPagesPerSheet) != 1 || Get32(pdm, kOffBooklet) != 0) {
    first->Sel = 0;
    first->Flags |= OPTIF_CALLBACK | OPTIF_DISABLED;
    ReportChange(m_param, first, previous, kDocumentMode, 0);
  } else if (first->Flags & OPTIF_DISABLED) {
    first->Flags &= ~static_cast<DWORD>(OPTIF_DISABLED);
    first->Flags |= OPTIF_CALLBACK;
    first->Sel = 0;
    ReportChange(m_param, first, previous, kDocumentMode, 0);
  }
}

void CFeatureModel::SyncLinkedItems(const OPTITEM* changed) {
  // Each pair joins a public driver item with the model's own item for the same setting. The page
  // order goes with own ID 104 and the orientation with own ID 103.
  for (auto [pubId, ownId] : {std::pair<BYTE, BYTE>{DMPUB_PAGEORDER, 104}, {DMPUB_ORIENTATION, 103}}) {
    POPTITEM driver = nullptr, own = nullptr;
    // A pair with either item missing is skipped, and pairs whose selections already agree are
    // left alone.
    if (FindOptItemByDMPubID(m_param, pubId, 0, &driver) != HR_OK || FindOemOptItemByDMPubID(m_param, ownId, &own) != HR_OK) {
      continue;
    }
    if (driver->Sel == own->Sel) continue;
    if (driver == changed) {
      // A selection made on the driver's item itself (the option probes select every option in
      // turn and read it back) stands: putting the copy's back would undo it.
      own->Sel = driver->Sel;
      own->Flags |= OPTIF_CHANGED;
      continue;
    }
    // Otherwise the model's own copy wins: the driver item takes the copy's selection, and the
    // change is reported with the old value and the new index.
    LONG previous = driver->Sel;
    driver->Sel = own->Sel;
    ReportChange(m_param, driver, previous, kDocumentMode, static_cast<int>(own->Sel));
  }
}

void CFeatureModel::ApplyPortColorRule(SheetSettings* settings) {
  if (!m_param || !settings) return;
  // Upper-cases the port name in place, so the caller's settings are changed as well.
  CharUpperW(settings->portName);
  POPTITEM colorMode = nullptr, target = nullptr;
  // The target position is 0 when the advanced item index is 5 and 1 otherwise, plus 1 when a
  // ColorMode item exists. Index 5 with ColorMode gives position 1; any other index with ColorMode
  // gives 2.
  int position = (GetAdvancedItemIndex(settings) == 5 ? 0 : 1) +
                 (FindOptItemByKeyword(m_param, u"ColorMode", &colorMode) == HR_OK ? 1 : 0);
  if (FindOptItemByDMPubID(m_param, 0, position, &target) != HR_OK) return;
  // Only a target at selection 0 or 1 that has options is changed. It is set to 1 and hidden, so
  // the user can no longer change it.
  if ((target->Sel != 0 && target->Sel != 1) || !HasOptions(target)) return;
  LONG previous = target->Sel;
  target->Sel = 1;
  target->Flags |= OPTIF_HIDE;
  ReportChange(m_param, target, previous, kDocumentMode, 1);
}

void CFeatureModel::ApplyTextAsBlackRule(SheetSettings* settings) {
  if (!m_param || !settings) return;
  POPTITEM textAsBlack = nullptr, colorMode = nullptr, target = nullptr;
  if (FindOptItemByKeyword(m_param, u"TextAsBlack", &textAsBlack) != HR_OK) return;
  CharUpperW(settings->portName);
  // Uses the same position rule as ApplyPortColorRule. The TextAsBlack item must exist before
  // anything, including the port name, is touched.
  int position = (GetAdvancedItemIndex(settings) == 5 ? 0 : 1) +
                 (FindOptItemByKeyword(m_param, u"ColorMode", &colorMode) == HR_OK ? 1 : 0);
  if (FindOptItemByDMPubID(m_param, 0, position, &target) != HR_OK) return;
  LONG previous = target->Sel;
  // TextAsBlack on (selection 1, with options) forces the target to 0 and disables it. TextAsBlack
  // off re-enables a disabled target at 0, and any other selection leaves the target unchanged.
  if (textAsBlack->Sel == 1 && HasOptions(textAsBlack)) {
    target->Sel = 0;
    target->Flags |= OPTIF_DISABLED;
    ReportChange(m_param, target, previous, kDocumentMode, 0);
  } else if (textAsBlack->Sel == 0 && (target->Flags & OPTIF_DISABLED)) {
    target->Flags &= ~static_cast<DWORD>(OPTIF_DISABLED);
    target->Flags |= OPTIF_CALLBACK;
    target->Sel = 0;
    ReportChange(m_param, target, previous, kDocumentMode, 0);
  }
}

// ---- Colour, grayscale and collation ----

void CFeatureModel::ApplyColorDisable() {
  DWORD value = 0;
  // `value` starts at 0, so a read that leaves it untouched takes neither branch. A non-zero low
  // word disables colour and a non-zero high word forces colour. The low word is tested first.
  if (ReadPrinterDword(u"TalvDisableColor", &value) && LOWORD(value) != 0) {
    // m_colorDisabled is only ever set here, never cleared, so later passes keep forcing
    // grayscale.
    m_colorDisabled = 1;
    for (BYTE* pdm : {m_workingDevmode, m_privateDevmode}) {
      if (!pdm) continue;
      Put32(pdm, kOffPrintColorAsGray, 1);
      Put16(pdm, kOffColor, DMCOLOR_MONOCHROME);
    }
  } else if (HIWORD(value) != 0) {
    for (BYTE* pdm : {m_workingDevmode, m_privateDevmode}) {
      if (!pdm) continue;
      Put32(pdm, kOffPrintColorAsGray, 0);
      Put16(pdm, kOffColor, DMCOLOR_COLOR);
    }
  }
  // Runs whether or not either branch changed the devmodes, so the tree items always follow the
  // private devmode's grayscale word.
  ApplyGrayscaleItems();
}

SHORT CFeatureModel::IsCollationSupported(SHORT collate) {
  // The check runs once. The flag is set before the printer is read, so a failed read is not
  // retried. Without m_param or a printer handle the flag stays clear and a later call tries
  // again.
  if (!m_collationChecked && m_param && m_param->hPrinter) {
    m_collationChecked = 1;
    DWORD talvenor = 0;
    if (ReadPrinterDword(u"TalvenorPrinter", &talvenor) && talvenor) {
      DWORD support = 0;
      // Collation is unsupported when the support value cannot be read or equals 0xFFFFFFFF.
      m_noCollation = !ReadPrinterDword(u"COLLATE-ORIGINALS-SUPPORT", &support) || support == 0xFFFFFFFF;
      POPTITEM item = nullptr;
      if (FindOptItemByDMPubID(m_param, DMPUB_COPIES_COLLATE, 0, &item) == HR_OK) {
        DWORD before = item->Flags;
        // Hiding also unchecks the item, and showing it again checks it; a state that already
        // matches is left alone.
        if (m_noCollation && !(item->Flags & OPTIF_EXT_HIDE)) {
          item->Flags &= ~static_cast<DWORD>(OPTIF_ECB_CHECKED);
          item->Flags |= OPTIF_EXT_HIDE;
        } else if (!m_noCollation && (item->Flags & OPTIF_EXT_HIDE)) {
          item->Flags &= ~static_cast<DWORD>(OPTIF_EXT_HIDE);
          item->Flags |= OPTIF_ECB_CHECKED;
        }
        // Reports only an actual change of flags, passing the unchanged selection as the previous
        // value.
        if (item->Flags != before) ReportChange(m_param, item, item->Sel, kDocumentMode, -1, false);
      }
    }
  }
  // Returns 0 when collation is unsupported and otherwise the caller's value unchanged. When the
  // printer check did not run, the earlier m_noCollation decides.
  return m_noCollation ? 0 : collate;
}

void CFeatureModel::ApplyGrayscaleItems() {
  BYTE* pdm = m_privateDevmode;
  if (!pdm || !m_param) return;
  bool gray = Get32(pdm, kOffPrintColorAsGray) != 0;
  // In grayscale the public colour item takes index 0 and ColorMode takes 0, while QXColorasGray
  // takes 1; in colour each is the other way round.
  SelectOptionByDMPubID(m_param, DMPUB_COLOR, 0, gray ? 0 : 1);
  SelectOptionByIndex(m_param, u"ColorMode", gray ? 0 : 1, kDocumentMode);
  SelectOptionByIndex(m_param, u"QXColorasGray", gray ? 1 : 0, kDocumentMode);
  if (m_param->pPublicDM) m_param->pPublicDM->dmColor = gray ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  // The grayscale feature name depends on the model's PDL: PostScript uses the JCL-prefixed name.
  LPCWSTR grayscale = m_pdl == PDL_PS ? u"JCLQXPrintInGrayScale" : u"QXPrintInGrayScale";
  if (!gray) {
    SelectOptionByIndex(m_param, grayscale, 0, kDocumentMode);
    return;
  }
  WCHAR* option = nullptr;
  // In grayscale the grayscale feature is switched to index 1 only when its current option is
  // FALSE. Any other option it holds stays as it is.
  if (GetFeatureOption(m_param, grayscale, &option) != HR_OK) return;
  bool off = _wcsicmp(option, u"FALSE") == 0;
  LocalFree(option);
  if (off) SelectOptionByIndex(m_param, grayscale, 1, kDocumentMode);
}

void CFeatureModel::ReadColorSpace(DWORD* reset) {
  if (!reset) return;
  *reset = 0;
  BYTE* pdm = m_privateDevmode;
  POPTITEM item = nullptr;
  if (!pdm) return;
  // The ColorMode feature is looked up first and the public colour item second.
  if (FindOptItemByKeyword(m_param, u"ColorMode", &item) != HR_OK &&
      FindOptItemByDMPubID(m_param, DMPUB_COLOR, 0, &item) != HR_OK) {
    // Without a colour item a monochrome device keeps printing in grayscale.
    if (Get32(pdm, kOffColorMode) == 1) *reset = 1;
    return;
  }
  // A colour selection (any non-zero index) keeps the colour words unless colour is disabled for
  // the printer.
  if (item->Sel != 0 && !m_colorDisabled) return;
  WCHAR* option = nullptr;
  bool managed = false;
  if (GetFeatureOption(m_param, u"QXInputColorSpace", &option) == HR_OK) {
    // The comparison is case-sensitive, unlike the option checks elsewhere in this file that use
    // _wcsicmp.
    managed = lstrcmpW(option, u"MANAGEDBYAPPLN") == 0 || lstrcmpW(option, u"ICM") == 0;
    LocalFree(option);
  }
  if (managed && !m_colorDisabled) return;
  // Zeroes six consecutive 32-bit words, 24 bytes starting at kOffColorWords, and then reports the
  // reset.
  for (size_t i = 0; i < 6; ++i) Put32(pdm, kOffColorWords + 4 * i, 0);
  *reset = 1;
}

// ---- Devmode synchronisation ----

void CFeatureModel::CopySettingsToDevmode() {
  BYTE* sheet = m_privateDevmode;
  BYTE* driver = OemDm();
  if (!sheet || !driver) return;
  // Runs before any copy, so the copy picks up the paper settings it leaves in the sheet's
  // devmode.
  ResetConstrainedPaper();
  // The unlisted-item selection is copied only when the core driver's own devmode names
  // PostScript.
  if (Get32(driver, kOffPdl) == PDL_PS) Put32(driver, kOffUnlistedSel, Get32(sheet, kOffUnlistedSel));
  Put16(driver, kOffOrientation, Get16(sheet, kOffOrientation));
  Put16(driver, kOffDuplex, Get16(sheet, kOffDuplex));
  for (size_t offset : {kOffLayoutWord2, kOffBooklet, kOffPagesPerSheet, kOffManualDuplex, kOffFitPaper, kOffFitToOther,
                        kOffScaleChoice}) {
    Put32(driver, offset, Get32(sheet, offset));
  }
  // The grayscale word is forced in the sheet before it is copied, so the core driver also sees
  // grayscale when colour is disabled.
  if (m_colorDisabled) Put32(sheet, kOffPrintColorAsGray, 1);
  // The collate word is normalised only in the sheet's devmode and is not copied to the core
  // driver's devmode.
  Put16(sheet, kOffCollate, static_cast<WORD>(IsCollationSupported(static_cast<SHORT>(Get16(sheet, kOffCollate)))));
  Put32(driver, kOffPrintColorAsGray, Get32(sheet, kOffPrintColorAsGray));
  for (size_t offset : {kOffPaperSize, kOffPaperLength, kOffPaperWidth}) Put16(driver, offset, Get16(sheet, offset));
}

void CFeatureModel::ApplyPdlAndColorRules(BYTE* sheet, const BYTE* driver) {
  // The PDL comes from the core driver's devmode, not from m_pdl.
  DWORD pdl = Get32(driver, kOffPdl);
  if (pdl == PDL_PS) ApplyResolutionRule();
  if (pdl == PDL_PCL5 && HasWideWatermarkText()) SelectVectorGraphicsMode();
  // Runs after the PDL rules and before the grayscale and collate words are normalised in the
  // sheet.
  ApplyPageOrderRule();
  if (m_colorDisabled) Put32(sheet, kOffPrintColorAsGray, 1);
  Put16(sheet, kOffCollate, static_cast<WORD>(IsCollationSupported(static_cast<SHORT>(Get16(sheet, kOffCollate)))));
}

int CFeatureModel::StoreTreeValues(PCPSUICBPARAM callback, const SheetSettings* settings) {
  BYTE* sheet = m_privateDevmode;
  BYTE* driver = OemDm();
  // Returns 0 on every path, including the case where an input is missing.
  if (!callback || !m_param || !sheet || !driver) return 0;
  // 1 and 2. The item rules of the PDL, colour, collation and the grayscale items.
  ApplyPdlAndColorRules(sheet, driver);
  ApplyGrayscaleItems();
  // 3. Duplex edge from the duplex item.
  POPTITEM item = nullptr;
  if (FindOptItemByDMPubID(m_param, DMPUB_DUPLEX, 0, &item) == HR_OK) {
    // Selection 1 stores duplex value 2 and selection 2 stores 3. Any other non-zero selection
    // stores 1, the single-sided value TurnDuplexOff also writes.
    if (item->Sel == 1) {
      Put16(sheet, kOffDuplex, 2);
    } else if (item->Sel == 2) {
      Put16(sheet, kOffDuplex, 3);
    } else if (item->Sel != 0) {
      Put16(sheet, kOffDuplex, 1);
    } else if (!IsManualDuplexAvailable()) {
      TurnDuplexOff(sheet);
    }
  }
  // 4. Manual duplex that its feature no longer selects.
  if (IsManualDuplexAvailable() && Get32(sheet, kOffManualDuplex) == 1 &&
      FindOptItemByKeyword(m_param, ManualDuplexFeature(), &item) == HR_OK && item->Sel == 0) {
    Put32(sheet, kOffManualDuplex, 0);
    TurnDuplexOff(sheet);
  }
  // 5. Straight paper path.
  if (FindOptItemByKeyword(m_param, u"QXStraightPaperPath", &item) == HR_OK && item->Sel == 0) {
    Put32(sheet, kOffStraightPath, 0);
  }
  // 6. The media type of the other pages; a selection beyond the sheet's media-type list names none.
  if (settings && settings->mediaTypes && FindOptItemByDMPubID(m_param, DMPUB_MEDIATYPE, 0, &item) == HR_OK &&
      item->Sel >= 0 && static_cast<DWORD>(item->Sel) < settings->mediaTypeCount) {
    DWORD id = settings->mediaTypes[item->Sel];
    Put32(sheet, kOffTrackedMedia, id);
    Put32(driver, kOffTrackedMedia, id);
  }
  // 7. Paper size from the paper table; a paper it does not list keeps its sizes.
  DEVMODEW* dm = m_param->pPublicDM;
  LONG width = 0, height = 0;
  // Width and height are narrowed to short for the public devmode and then to 16-bit words for
  // both private devmodes.
  if (dm && settings && LookupPaperDimensions(static_cast<WORD>(dm->dmPaperSize), &width, &height, settings)) {
    dm->dmPaperWidth = static_cast<short>(width);
    dm->dmPaperLength = static_cast<short>(height);
    for (BYTE* pdm : {sheet, driver}) {
      Put16(pdm, kOffPaperSize, static_cast<WORD>(dm->dmPaperSize));
      Put16(pdm, kOffPaperLength, static_cast<WORD>(dm->dmPaperLength));
      Put16(pdm, kOffPaperWidth, static_cast<WORD>(dm->dmPaperWidth));
    }
  }
  // 8. The resolution limit for 16-bit applications.
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"QX16BitAppCompatibility", &option) == HR_OK) {
    // Any option other than Disabled (case ignored) sets the limit to 1.
    DWORD limit = _wcsicmp(option, u"Disabled") == 0 ? 0 : 1;
    LocalFree(option);
    Put32(sheet, kOffResolutionLimit, limit);
    Put32(driver, kOffResolutionLimit, limit);
  }
  // 9. Pages per sheet, then the sheet's settings into the core driver's devmode.
  ApplyPagesPerSheetRule(settings);
  CopySettingsToDevmode();
  return 0;
}

int CFeatureModel::RefreshConstraints(PCPSUICBPARAM callback) {
  BYTE* driver = OemDm();
  // Returns 0 when an input is missing and 1 once the rules have run.
  if (!callback || !m_param || !driver) return 0;
  DWORD pdl = Get32(driver, kOffPdl);
  if (pdl == PDL_PS) ApplyResolutionRule();
  if (pdl == PDL_PCL5 && HasWideWatermarkText()) SelectVectorGraphicsMode();
  // Passes the item the callback is for, so a selection the user just made on a driver item is
  // kept rather than overwritten by the copy.
  SyncLinkedItems(callback->pCurItem);
  // Runs after the linked page-order items are synced, because it reads the page-order selection.
  ApplyPageOrderRule();
  return 1;
}

int CFeatureModel::ApplyGrayscaleOnActivate(PCPSUICBPARAM callback) {
  BYTE* sheet = m_privateDevmode;
  BYTE* driver = OemDm();
  if (!callback || !m_param || !sheet || !driver) return 0;
  // Leaves out the public devmode's colour field and the grayscale feature that
  // ApplyGrayscaleItems also sets.
  ApplyPdlAndColorRules(sheet, driver);
  bool gray = Get32(sheet, kOffPrintColorAsGray) != 0;
  SelectOptionByDMPubID(m_param, DMPUB_COLOR, 0, gray ? 0 : 1);
  SelectOptionByIndex(m_param, u"ColorMode", gray ? 0 : 1, kDocumentMode);
  SelectOptionByIndex(m_param, u"QXColorasGray", gray ? 1 : 0, kDocumentMode);
  // Records the colour index the items now hold, so RestoreSelections puts this choice back.
  m_recorded.color = gray ? 0 : 1;
  return 0;
}

// ---- The recorded selection ----

void CFeatureModel::SnapshotSelections() {
  if (!m_param) return;
  bool ps = m_pdl == PDL_PS;
  auto record = [this](LPCWSTR feature, int* member) {
    POPTITEM item = nullptr;
    // Writes only when the feature is found, so members for missing features keep their earlier
    // values.
    if (FindOptItemByKeyword(m_param, feature, &item) == HR_OK) *member = static_cast<int>(item->Sel);
  };
  RecordedSelection& r = m_recorded;
  record(ps ? u"JCLEconomode" : u"Economode", &r.economode);
  record(u"PrintFinish", &r.printFinish);
  record(u"QXEmulateBrevistoMargins", &r.emulateMargins);
  record(u"QXSymmetricMargins", &r.symmetricMargins);
  record(u"QXBorderLessAutoFit", &r.borderlessAutoFit);
  record(u"QXBorderLessPhoto", &r.borderlessPhoto);
  record(u"CMYKInks", &r.cmykInks);
  // In PostScript the colour selection comes from the public colour item, and otherwise from the
  // ColorMode feature.
  if (ps) {
    POPTITEM item = nullptr;
    if (FindOptItemByDMPubID(m_param, DMPUB_COLOR, 0, &item) == HR_OK) r.color = static_cast<int>(item->Sel);
  } else {
    record(u"ColorMode", &r.color);
  }
  record(u"OutputBin", &r.outputBin);
  record(ps ? u"StapleLocation" : u"Stapling", &r.stapling);
  record(u"QXRedEyeReduction", &r.redEye);
  record(u"QXKeenedge", &r.focus);
  record(u"QXMaximumDetail", &r.maximumDetail);
  record(u"QXOptimizeFor", &r.optimizeFor);
  record(u"QXMinimizeMargins", &r.minimizeMargins);
  // Latches: once a positive minimize-margins selection is seen, the flag stays set even if a
  // later snapshot reads 0.
  if (r.minimizeMargins > 0) r.minimizeMarginsUsed = 1;
}

int CFeatureModel::RestoreSelection(LPCWSTR feature, int index) {
  // Code 5 means no model parameters, 2 a missing feature or option type, and 3 an index out of
  // range or already selected. Otherwise the selection call's own result is returned.
  if (!m_param) return 5;
  POPTITEM item = nullptr;
  if (FindOptItemByKeyword(m_param, feature, &item) != HR_OK || !item->pOptType) return 2;
  if (index < 0 || index >= item->pOptType->Count || index == item->Sel) return 3;
  return SelectOptionByIndex(m_param, feature, index, kDocumentMode);
}

int CFeatureModel::RestoreSelections() {
  if (!m_param) return 0;
  const RecordedSelection& r = m_recorded;
  bool ps = m_pdl == PDL_PS;
  bool changed = false;
  // Only a restore that returns HR_OK and is marked as counting sets `changed`.
  auto put = [&](LPCWSTR feature, int index, bool counts) {
    if (RestoreSelection(feature, index) == HR_OK && counts) changed = true;
  };
  put(ps ? u"JCLEconomode" : u"Economode", r.economode, true);
  put(u"PrintFinish", r.printFinish, true);
  put(u"QXEmulateBrevistoMargins", r.emulateMargins, true);
  put(u"QXBorderLessPhoto", r.borderlessPhoto, true);
  put(u"QXBorderLessAutoFit", r.borderlessAutoFit, true);
  put(u"QXSymmetricMargins", r.symmetricMargins, true);
  put(u"CMYKInks", r.cmykInks, true);
  POPTITEM color = nullptr;
  // The public colour item is restored directly, without counting as a change. ColorMode is then
  // restored from the same recorded index.
  if (FindOptItemByDMPubID(m_param, DMPUB_COLOR, 0, &color) == HR_OK && color->pOptType && r.color >= 0 &&
      r.color < color->pOptType->Count && r.color != color->Sel) {
    SelectOptionByDMPubID(m_param, DMPUB_COLOR, 0, r.color);
  }
  put(u"ColorMode", r.color, true);
  put(u"OutputBin", r.outputBin, true);
  // Runs right after the output bin is restored.
  ReadOutputBinOrientation();
  // Punching and Folding follow the recorded stapling index.
  put(ps ? u"StapleLocation" : u"Stapling", r.stapling, false);
  put(u"Punching", r.stapling, true);
  put(u"Folding", r.stapling, true);
  put(u"QXRedEyeReduction", r.redEye, true);
  put(u"QXKeenedge", r.focus, true);
  put(u"QXMaximumDetail", r.maximumDetail, true);
  put(u"QXOptimizeFor", r.optimizeFor, true);
  return changed ? 1 : 0;
}

// ---- Banner and borderless papers ----


BOOL CFeatureModel::IsUnlistedBannerName(LPCWSTR keyword, LPCWSTR text) {
  // A keyword without the banner prefix, or a null text, is never called unlisted.
  if (!StartsWith(keyword, u"QX_BANNER") || !text) return FALSE;
  for (DWORD id : {1026u, 1027u, 3319u, 3320u, 1028u, 1029u}) {
    WCHAR name[256] = {};
    // A string that fails to load, or one that matches the text, ends the check with FALSE. Only
    // text that matches none of the six loaded names gives TRUE.
    if (!LoadStringById(id, name)) return FALSE;
    if (lstrcmpW(name, text) == 0) return FALSE;
  }
  return TRUE;
}

BOOL CFeatureModel::IsBannerPaper() {
  WCHAR* keyword = nullptr;
  if (GetFeatureOption(m_param, u"PaperSize", &keyword) != HR_OK) return FALSE;
  BOOL banner = FALSE;
  WCHAR* text = nullptr;
  // A banner keyword counts as banner paper only when its form name matches one of the loaded
  // names, or when one of those strings cannot be loaded.
  if (StartsWith(keyword, u"QX_BANNER") && GetCurrentOptionTextByDMPubID(m_param, DMPUB_FORMNAME, &text) == HR_OK) {
    banner = !IsUnlistedBannerName(keyword, text);
    LocalFree(text);
  }
  LocalFree(keyword);
  return banner;
}

BOOL CFeatureModel::IsBorderlessPaper() {
  WCHAR* text = nullptr;
  if (GetCurrentOptionTextByDMPubID(m_param, DMPUB_FORMNAME, &text) != HR_OK) return FALSE;
  WCHAR* keyword = nullptr;
  BOOL borderless = FALSE;
  // The form's name is turned back into a keyword of the PDL's paper-size feature, and a
  // borderless prefix on that keyword is enough.
  if (OptionNameToKeyword(m_param, PdlKeyword(u"PaperSize"), text, &keyword) == HR_OK) {
    borderless = StartsWith(keyword, u"QX_BORDERLESS");
    LocalFree(keyword);
  }
  // A form whose keyword lacks the prefix can still be borderless by its name.
  if (!borderless) borderless = IsBorderlessForm(text);
  LocalFree(text);
  return borderless;
}

// ---- Leaving a page ----

void CFeatureModel::SyncSettingsOnKillActive() {
  BYTE* sheet = m_privateDevmode;
  if (!m_param || !sheet) return;
  // 1. Colour space and grayscale.
  DWORD reset = 0;
  ReadColorSpace(&reset);
  // Grayscale holds when the colour-space check reset the colour words or colour is disabled for
  // the printer. The word and all three colour items are then set to match.
  bool gray = reset || m_colorDisabled;
  Put32(sheet, kOffPrintColorAsGray, gray ? 1 : 0);
  SelectOptionByDMPubID(m_param, DMPUB_COLOR, 0, gray ? 0 : 1);
  SelectOptionByIndex(m_param, u"ColorMode", gray ? 0 : 1, kDocumentMode);
  SelectOptionByIndex(m_param, u"QXColorasGray", gray ? 1 : 0, kDocumentMode);
  // 2. Collation.
  Put16(sheet, kOffCollate, static_cast<WORD>(IsCollationSupported(static_cast<SHORT>(Get16(sheet, kOffCollate)))));
  // 3. The paper to fit to follows the paper while fitting is off.
  if (Get32(sheet, kOffFitToOther) == 0 && !IsBorderlessPaper() && m_param->pPublicDM) {
    Put32(sheet, kOffFitPaper, static_cast<DWORD>(m_param->pPublicDM->dmPaperSize));
  }
  // 4. Constrained paper, the unlisted item, linked items.
  ResetConstrainedPaper();
  if (m_pdl == PDL_PS) StoreUnlistedItemSelection();
  SyncLinkedItems();
  // 5. Orientation and page order.
  POPTITEM item = nullptr;
  if (FindOptItemByDMPubID(m_param, DMPUB_ORIENTATION, 0, &item) == HR_OK) {
    // Orientation selection 1 stores 2; any other selection stores 1. AlignBookletFlipUp runs only
    // after the new value is in place.
    Put16(sheet, kOffOrientation, item->Sel == 1 ? 2 : 1);
    AlignBookletFlipUp(sheet);
  }
  if (FindOptItemByDMPubID(m_param, DMPUB_PAGEORDER, 0, &item) == HR_OK) {
    // Back-to-front page order (selection 1) stores 1; any other order stores 0.
    Put32(sheet, kOffLayoutWord2, item->Sel == 1 ? 1 : 0);
  }
  // 6. A banner paper prints single-sided, one page per sheet, unscaled.
  if (IsBannerPaper()) {
    Put16(sheet, kOffDuplex, 1);
    Put32(sheet, kOffPagesPerSheet, 1);
    Put32(sheet, kOffFitToOther, 0);
    Put32(sheet, kOffScaleChoice, 0);
    Put32(sheet, kOffScalePercent, 100);
    SelectOptionByIndex(m_param, u"QXPosterPrinting", 0, kDocumentMode);
  }
}

// ---- Duplex, paper, source and media-type conflicts ----

bool CFeatureModel::IsConstrained(const OPTITEM* item) {
  // False for a null item, a missing option type or an out-of-range selection. This lets callers
  // pass items whose lookup failed.
  return item && item->pOptType && item->Sel >= 0 && item->Sel < item->pOptType->Count &&
         (item->pOptType->pOptParam[item->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON);
}

void CFeatureModel::RefreshItem(POPTITEM item) {
  // Reports the item with its current selection as both the old and the new value, which refreshes
  // it without changing it.
  if (item) ReportChange(m_param, item, item->Sel, kDocumentMode, static_cast<int>(item->Sel), false);
}

void CFeatureModel::RerunMediaMacros(CHelperXmlRules* rules) {
  POPTITEM group = nullptr;
  if (!rules || FindOptItemByKeyword(m_param, u"PrintQualityGroup", &group) != HR_OK) return;
  // The print-quality group selection is remembered before the media-type macros run and is put
  // back after them. Its own macros then run for the restored option.
  int remembered = static_cast<int>(group->Sel);
  WCHAR* option = nullptr;
  // If the media-type option cannot be read, no macros run.
  if (GetFeatureOption(m_param, u"MediaType", &option) != HR_OK) return;
  rules->RunFeatureMacros(u"MediaType", option, m_param);
  LocalFree(option);
  SelectOptionByIndex(m_param, u"PrintQualityGroup", remembered, kDocumentMode);
  if (GetFeatureOption(m_param, u"PrintQualityGroup", &option) == HR_OK) {
    rules->RunFeatureMacros(u"PrintQualityGroup", option, m_param);
    LocalFree(option);
  }
}

void CFeatureModel::SelectUnconstrainedMediaType(POPTITEM media, int from, const SheetSettings* settings,
                                                 CHelperXmlRules* rules) {
  // `media` must not be null; the callers pass it only after IsConstrained has succeeded.
  if (!media->pOptType) return;
  // A negative start is treated as 0. The first option without the warning overlay is selected and
  // the loop ends.
  for (int i = from < 0 ? 0 : from; i < media->pOptType->Count; ++i) {
    if (media->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) continue;
    SelectOptionByDMPubID(m_param, DMPUB_MEDIATYPE, 0, i);
    // A position beyond the sheet's media-type list names no media type.
    if (settings && settings->mediaTypes && static_cast<DWORD>(i) < settings->mediaTypeCount) {
      Put32(m_workingDevmode, kOffTrackedMedia, settings->mediaTypes[i]);
    }
    break;
  }
  // Runs even when every option is constrained and none was selected.
  RerunMediaMacros(rules);
}

void CFeatureModel::ApplyDuplexPathRules() {
  if (!m_param) return;
  BYTE* pdm = m_workingDevmode;
  // Without a tree context both the settings and the rules are null, and the steps that need them
  // skip that part.
  auto* context = static_cast<DocumentTreeContext*>(m_param->pOEMUserData);
  const SheetSettings* settings = context ? context->settings : nullptr;
  CHelperXmlRules* rules = context ? context->rules : nullptr;
  POPTITEM duplex = nullptr, form = nullptr, source = nullptr, media = nullptr, manual = nullptr, straight = nullptr;
  // Lookup results are ignored; a failed lookup leaves its pointer null, and IsConstrained then
  // treats that item as unconstrained.
  FindOptItemByDMPubID(m_param, DMPUB_DUPLEX, 0, &duplex);
  FindOptItemByDMPubID(m_param, DMPUB_FORMNAME, 0, &form);
  FindOptItemByDMPubID(m_param, DMPUB_DEFSOURCE, 0, &source);
  FindOptItemByDMPubID(m_param, DMPUB_MEDIATYPE, 0, &media);
  FindOptItemByKeyword(m_param, ManualDuplexFeature(), &manual);
  FindOptItemByKeyword(m_param, u"QXStraightPaperPath", &straight);
  auto firstBinToSource = [&] {
    // Needs settings and a source item. The first bin ID is written only when the bin list is not
    // empty, but index 0 is then always selected.
    if (!settings || !source) return;
    if (settings->bins && settings->binCount > 0) Put32(pdm, kOffTrackedSource, settings->bins[0]);
    SelectOptionByDMPubID(m_param, DMPUB_DEFSOURCE, 0, 0);
  };
  auto manualOff = [&] {
    RefreshItem(manual);
    Put32(pdm, kOffManualDuplex, 0);
    SelectOptionByIndex(m_param, ManualDuplexFeature(), 0, kDocumentMode);
    TurnDuplexOff(pdm);
  };
  auto duplexOff = [&] {
    RefreshItem(duplex);
    SelectOptionByDMPubID(m_param, DMPUB_DUPLEX, 0, 0);
    TurnDuplexOff(pdm);
  };
  auto step5and6 = [&] {
    if (IsConstrained(manual)) manualOff();
    if (IsConstrained(duplex)) duplexOff();
  };
  // 1. Duplex against the paper: a paper outside the custom range keeps its fit-to-paper choice.
  if (IsConstrained(duplex) && IsConstrained(form)) {
    RefreshItem(form);
    SelectOptionByDMPubID(m_param, DMPUB_DUPLEX, 0, 0);
    // `keepFit` is true without a context or when the paper lies outside the custom range. With a
    // context and a paper inside it, a booklet's fit-to-paper choice is cleared.
    TurnDuplexOff(pdm, !(context && !IsPaperOutsideCustomRange(settings)));
  }
  // 2. Paper against the source.
  if (IsConstrained(form) && IsConstrained(source)) {
    RefreshItem(form);
    firstBinToSource();
  }
  // 3. Manual duplex against the paper.
  if (IsConstrained(manual) && IsConstrained(form)) {
    RefreshItem(form);
    Put32(pdm, kOffManualDuplex, 0);
    SelectOptionByIndex(m_param, ManualDuplexFeature(), 0, kDocumentMode);
    TurnDuplexOff(pdm);
  }
  // 4. Straight paper path.
  if (IsConstrained(straight)) {
    RefreshItem(straight);
    Put32(pdm, kOffStraightPath, 0);
    SelectOptionByIndex(m_param, u"QXStraightPaperPath", 0, kDocumentMode);
  }
  // 5 and 6. Manual duplex, then duplex.
  step5and6();
  // 7. Source.
  if (IsConstrained(source)) {
    RefreshItem(source);
    firstBinToSource();
  }
  // 8 to 10. Media type against the paper, alone, and against duplex.
  if (IsConstrained(media) && IsConstrained(form)) {
    RefreshItem(form);
    // Both this step and the next search from option 0. The next step runs again only if the media
    // type is still constrained.
    SelectUnconstrainedMediaType(media, 0, settings, rules);
  }
  if (IsConstrained(media)) {
    RefreshItem(media);
    SelectUnconstrainedMediaType(media, 0, settings, rules);
  }
  if (IsConstrained(duplex) && IsConstrained(media)) {
    RefreshItem(media);
    // The first listed media ID is written only when the list is not empty. Option 0 is then
    // selected and the macros rerun.
    if (settings && settings->mediaTypes && settings->mediaTypeCount > 0) {
      Put32(pdm, kOffTrackedMedia, settings->mediaTypes[0]);
    }
    SelectOptionByDMPubID(m_param, DMPUB_MEDIATYPE, 0, 0);
    RerunMediaMacros(rules);
  }
  // 11. A different first page (and back cover) must not conflict either.
  if (Get32(pdm, kOffDiffFirstPage) == 1 && source && media) {
    // The current source and media selections are saved, because trying each page's pair changes
    // them.
    LONG sourceSel = source->Sel, mediaSel = media->Sel;
    auto tryPair = [&](size_t binOffset, size_t mediaOffset) {
      int position = 0;
      // Each stored bin or media ID is selected only when a matching option position is found. The
      // duplex conflicts are then resolved against that pair.
      if (FindSourceOptionForBin(static_cast<WORD>(Get32(pdm, binOffset)), settings, &position)) {
        SelectPublicItemOption(DMPUB_DEFSOURCE, position);
      }
      if (FindMediaTypeIdIndex(Get32(pdm, mediaOffset), settings, &position)) {
        SelectPublicItemOption(DMPUB_MEDIATYPE, position);
      }
      step5and6();
    };
    tryPair(kOffFirstPageSource, kOffFirstPageMedia);
    if (Get32(pdm, kOffBackCover) == 1) tryPair(kOffBackCoverSource, kOffBackCoverMedia);
    // The media type is put back before the source, so the public items return to their selections
    // from before step 11.
    SelectPublicItemOption(DMPUB_MEDIATYPE, static_cast<int>(mediaSel));
    SelectPublicItemOption(DMPUB_DEFSOURCE, static_cast<int>(sourceSel));
  }
  // 12 and 13.
  ApplyPagesPerSheetRule(settings);
  // Duplex value 1, the single-sided value, clears the duplex scaling choice.
  if (Get16(pdm, kOffDuplex) == 1) m_duplexScaling = 0;
}
