// CFeatureModel: the fix-up rules with effects: custom papers and the duplexable range, poster,
// banner and borderless papers, transverse printing of bitmap jobs, page order, the media-width
// sensor, the Change push buttons of the slider items, the PostScript tray items and the custom
// paper sizes published in printer data.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "CFeatureModel.h"
#include "CHelperXmlRules.h"
#include "CUIPlugin.h"
#include "DocumentTreeContext.h"
#include "FeatureModelUtil.h"

using featuremodel::Get32;
using featuremodel::IsText;
using featuremodel::Put32;
using featuremodel::TextToDouble;
using featuremodel::Get16;
using featuremodel::Put16;
using featuremodel::StartsWith;
using featuremodel::kDocumentMode;
using featuremodel::kPrinterMode;
using namespace PrivateDevmode;

namespace {

// Fields of the private devmode these rules use beyond the shared names.
// The plug-in's own page-order item.
constexpr BYTE kOwnPageOrderId = 104;

// Inches rounded to hundredths as "%2.2f" and read back.
double Hundredths(double inches) {
  // The "%2.2f" format rounds to two decimals, so 8.267 becomes "8.27" and reads back as 8.27.
  char text[64];
  std::snprintf(text, sizeof(text), "%2.2f", inches);
  return std::strtod(text, nullptr);
}

// The four numbers of a duplexable range "minWxminH_maxWxmaxH"; the number of tokens found.
int ParseRange(LPCWSTR keyword, double numbers[4]) {
  // Splits on lowercase 'x' and '_', skips empty tokens and ignores any after the fourth.
  // "4x6_13x19" gives 4, 6, 13, 19 and returns 4.
  int found = 0;
  std::u16string token;
  for (LPCWSTR p = keyword;; ++p) {
    if (!*p || *p == u'x' || *p == u'_') {
      if (!token.empty() && found < 4) numbers[found++] = TextToDouble(token.c_str());
      token.clear();
      if (!*p) break;
    } else {
      token.push_back(*p);
    }
  }
  return found;
}

// The slider items with their value features (Unidrv and PostScript keywords).
struct SliderFeature {
  // The item's selection 0 means automatic and 1 shows the Change button.
  LPCWSTR option;
  // The value feature used for every PDL except PostScript, which uses the next field.
  LPCWSTR value;
  LPCWSTR postScriptValue;
};
constexpr SliderFeature kSliders[] = {{u"QXDryTimeOption", u"QXDryTime", u"JCLQXDryTime"},
                                      {u"QXInkVolumeOption", u"QXInkVolume", u"JCLQXInkVolume"},
                                      {u"QXOverSprayOption", u"QXOverSpray", u"QXOverSpray"}};

}  // namespace

// ---- Queries ----

BOOL CFeatureModel::IsGrayscaleOnOff() {
  // TRUE when the feature has exactly two options (three allowed for PostScript) and the first two
  // keywords are each TRUE or FALSE.
  LPCWSTR feature = m_pdl == PDL_PS ? u"JCLQXPrintInGrayScale" : u"QXPrintInGrayScale";
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  if (GetFeatureOptionKeywords(m_param, feature, &keywords, &count, kDocumentMode) != HR_OK) return FALSE;
  auto onOff = [](LPCWSTR k) { return k && (_wcsicmp(k, u"FALSE") == 0 || _wcsicmp(k, u"TRUE") == 0); };
  BOOL result = (count == 2 || (count == 3 && m_pdl == PDL_PS)) && onOff(keywords[0]) && onOff(keywords[1]);
  FreeStringArray(keywords, count);
  return result;
}

BOOL CFeatureModel::HasTransverse() {
  WCHAR* option = nullptr;
  // Only the presence of the feature matters; its option is discarded.
  if (GetFeatureOption(m_param, u"QXTransverse", &option) != HR_OK) return FALSE;
  LocalFree(option);
  return TRUE;
}

BOOL CFeatureModel::HasMirrorPrint() {
  WCHAR* option = nullptr;
  if (!OemDm() || GetFeatureOption(m_param, u"QXMirrorPrint", &option) != HR_OK) return FALSE;
  LocalFree(option);
  return TRUE;
}

// Maps the driver's punch-unit text to codes 0 to 3. It returns -1 when there is no callback, the
// call fails or the text is unknown. The buffer is passed one short and then terminated.
int CFeatureModel::GetPunchUnitCode() {
  PFN_DrvGetDriverSetting get = GetSettingProc(m_param);
  if (!get) return -1;
  CHAR text[256] = {};
  DWORD needed = 0, count = 0;
  if (!get(m_param->poemuiobj, "QXPunchUnitType", text, sizeof(text) - 1, &needed, &count)) return -1;
  text[sizeof(text) - 1] = 0;
  const std::pair<const char*, int> rows[] = {
      {"NotInstalled", 0}, {"QX2HolePunch", 1}, {"QX3HolePunch", 2}, {"QX4HolePunch", 3}};
  for (const auto& [name, code] : rows) {
    if (std::strcmp(text, name) == 0) return code;
  }
  return -1;
}

// Returns the first option whose name begins with the edit text, compared case-sensitively. An
// empty edit matches the first option with a text name.
int CFeatureModel::FindOptionByDisplayText(HWND edit, LPCWSTR feature) {
  POPTITEM item = nullptr;
  if (!edit || FindOptItemByKeyword(m_param, feature, &item) != HR_OK || !item->pOptType) return -1;
  WCHAR text[256] = {};
  GetWindowTextW(edit, text, 256);
  std::u16string_view wanted(text);
  for (WORD o = 0; o < item->pOptType->Count; ++o) {
    LPCWSTR name = item->pOptType->pOptParam[o].pData;
    if (IsText(name) && std::u16string_view(name).substr(0, wanted.size()) == wanted) return o;
  }
  return -1;
}

// ---- Custom papers and the duplexable range ----

int CFeatureModel::CheckCustomDuplexRange() {
  // Returns 0 unless the paper is a custom size. Dimensions are divided by 254 and rounded to
  // hundredths, so 2100 becomes 8.27, then checked against each range.
  if (!m_param || !m_param->pPublicDM) return 0;
  WCHAR* paper = nullptr;
  if (GetFeatureOption(m_param, PdlKeyword(u"PaperSize"), &paper) != HR_OK) return 0;
  bool custom = lstrcmpW(paper, u"CUSTOMSIZE") == 0 || lstrcmpW(paper, u"CustomPageSize") == 0;
  LocalFree(paper);
  if (!custom) return 0;
  auto* context = static_cast<DocumentTreeContext*>(m_param->pOEMUserData);
  LONG w = 0, h = 0;
  LookupPaperDimensions(static_cast<WORD>(m_param->pPublicDM->dmPaperSize), &w, &h,
                        context ? context->settings : nullptr);
  double width = Hundredths(w / 254.0), height = Hundredths(h / 254.0);
  // 1 inside, 2 outside, 0 for a range of fewer than four numbers.
  auto check = [&](LPCWSTR range) {
    double n[4] = {};
    if (ParseRange(range, n) < 4) return 0;
    return n[0] <= width && width <= n[2] && n[1] <= height && height <= n[3] ? 1 : 2;
  };
  POPTITEM item = nullptr;
  // When the range is an item, its keywords are checked in order. An unparsable range stops the
  // scan and keeps the result so far. The first range that excludes the paper gives 2, so 1 needs
  // every range checked to contain it.
  if (FindOptItemByKeyword(m_param, u"QXCustomDUplexableRange", &item) == HR_OK) {
    WCHAR** ranges = nullptr;
    DWORD count = 0;
    int result = 0;
    if (GetFeatureOptionKeywords(m_param, u"QXCustomDUplexableRange", &ranges, &count, kDocumentMode) == HR_OK) {
      for (DWORD i = 0; i < count; ++i) {
        int r = check(ranges[i]);
        if (r == 0) break;
        result = r;
        if (r == 2) break;
      }
    }
    FreeStringArray(ranges, count);
    return result;
  }
  WCHAR* range = nullptr;
  // Without an item, the feature's single current option is the range.
  if (GetFeatureOption(m_param, u"QXCustomDUplexableRange", &range) != HR_OK) return 0;
  int result = check(range);
  LocalFree(range);
  return result;
}

void CFeatureModel::ApplyManualDuplexRangeRule() {
  BYTE* pdm = m_privateDevmode;
  WCHAR* range = nullptr;
  if (!m_param || !pdm || !OemDm() || GetFeatureOption(m_param, u"QXCustomDUplexableRange", &range) != HR_OK) return;
  LocalFree(range);
  // Applies only to a duplex request (value other than 1) with manual duplex still off and the
  // paper outside the range.
  if (Get16(pdm, kOffDuplex) == 1 || Get32(pdm, kOffManualDuplex) != 0) return;
  int where = CheckCustomDuplexRange();
  if (where != 2) return;
  bool manual = IsManualDuplexAvailable();
  if (!IsDuplexUnitAvailable(0)) return;
  // SetDuplexItem maps 1 to option 0, so the duplex item is turned off. The job then goes to
  // manual duplex, or the devmode duplex becomes 1 (simplex).
  SetDuplexItem(1);
  if (manual) {
    Put32(pdm, kOffManualDuplex, 1);
    SelectManualDuplex(TRUE);
  } else {
    Put16(pdm, kOffDuplex, 1);
  }
}

BOOL CFeatureModel::WriteCustomPaperSizes() {
  if (!m_param || !m_param->hPrinter) return FALSE;
  std::u16string joined;
  DWORD count = 0;
  POPTITEM item = nullptr;
  if (FindOptItemByKeyword(m_param, u"QXCustomDUplexableRange", &item) == HR_OK) {
    WCHAR** ranges = nullptr;
    if (GetFeatureOptionKeywords(m_param, u"QXCustomDUplexableRange", &ranges, &count, kDocumentMode) != HR_OK ||
        count == 0) {
      FreeStringArray(ranges, count);
      return FALSE;
    }
    // Ranges are joined with '^' into one string, so "a" and "b" become "a^b" with count 2.
    for (DWORD i = 0; i < count; ++i) {
      if (i) joined += u'^';
      joined += ranges[i];
    }
    FreeStringArray(ranges, count);
  } else {
    WCHAR* range = nullptr;
    if (GetFeatureOption(m_param, u"QXCustomDUplexableRange", &range) != HR_OK) return FALSE;
    joined = range;
    count = 1;
    LocalFree(range);
  }
  // The string, its terminator and the list's closing terminator.
  joined.push_back(0);
  joined.push_back(0);
  // The count is written before the dimensions. Neither SetPrinterDataW result is checked, and
  // TRUE is returned regardless.
  SetPrinterDataW(m_param->hPrinter, const_cast<LPWSTR>(u"QXCustomPaperSizeCount"), REG_DWORD,
                  reinterpret_cast<LPBYTE>(&count), 4);
  SetPrinterDataW(m_param->hPrinter, const_cast<LPWSTR>(u"QXCustomPaperSizeDimensions"), REG_MULTI_SZ,
                  reinterpret_cast<LPBYTE>(joined.data()), static_cast<DWORD>(joined.size() * 2));
  return TRUE;
}

// Skipped when TalvenorPrinter reads non-zero. Unlike HideOversizeTrayForms, this needs no scale
// option and needs at least one form. A missing tray count leaves 0 trays. A HelpIndex item is
// hidden only when its name is not a bin name, and its forms are filtered either way.
void CFeatureModel::SetupTrayItems() {
  if (!m_param || !m_param->pDrvOptItems) return;
  DWORD talvenor = 0;
  if (ReadPrinterDword(u"TalvenorPrinter", &talvenor) && talvenor) return;
  DWORD w = 0, l = 0;
  ParseActualCustomRange(&w, &l);
  DWORD sizeCount = 0, binCount = 0, formCount = 0, trays = 0;
  POINT* sizes = nullptr;
  WCHAR* bins = nullptr;
  FORM_INFO_1W* forms = nullptr;
  if (GetPaperSizes(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &sizeCount, &sizes) && sizeCount &&
      GetBinNames(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &binCount, &bins) && binCount &&
      (forms = EnumSpoolerForms(m_param->hPrinter, 1, &formCount)) != nullptr && formCount) {
    ReadPrinterDword(u"QXTrayCount", &trays);
    PFN_DrvUpdateUISetting update = UpdateProc(m_param);
    for (DWORD i = 1; i <= trays && i < m_param->cDrvOptItems; ++i) {
      OPTITEM& item = m_param->pDrvOptItems[i];
      if (!IsText(item.pName)) break;
      if (!IsBinName(bins, binCount, item.pName) && featuremodel::Contains(item.pName, u"HelpIndex")) {
        item.Flags |= OPTIF_HIDE;
        if (update) update(m_param->poemuiobj, &item, static_cast<DWORD>(item.Sel), kPrinterMode);
      }
      HideOversizeForms(&item, forms, formCount, w, l);
    }
  }
  LocalFree(sizes);
  LocalFree(bins);
  LocalFree(forms);
}

// ---- Poster, banner and borderless papers ----

void CFeatureModel::ApplyHagakiPosterRule(BYTE* pdm, const SheetSettings* settings) {
  if (!m_param || !pdm) return;
  // For an oversize paper: when fit-to-other is off in the working devmode, a substitute fit paper
  // is chosen and fit-to-other and scale choice are set in `pdm`. Pages per sheet becomes 1 unless
  // booklet is on, and poster goes to option 0.
  if (IsPaperOutsideCustomRange(settings)) {
    if (Get32(m_workingDevmode, kOffFitToOther) == 0) {
      FindSpoolerFormForPaper();
      Put32(pdm, kOffFitToOther, 1);
      Put32(pdm, kOffScaleChoice, 1);
    }
    if (Get32(pdm, kOffBooklet) == 0) Put32(pdm, kOffPagesPerSheet, 1);
    SelectOptionByIndex(m_param, u"QXPosterPrinting", 0, kDocumentMode);
  }
  if (IsBannerPaper() || IsBorderlessPaper()) {
    WCHAR* paper = nullptr;
    if (GetFeatureOption(m_param, u"PaperSize", &paper) == HR_OK) {
      // A HAGAKI banner or borderless paper also forces one page per sheet.
      if (_wcsicmp(paper, u"HAGAKI") == 0) Put32(pdm, kOffPagesPerSheet, 1);
      LocalFree(paper);
    }
    SelectOptionByIndex(m_param, u"QXPosterPrinting", 0, kDocumentMode);
  }
  POPTITEM orientation = nullptr;
  if (FindOptItemByDMPubID(m_param, DMPUB_ORIENTATION, 0, &orientation) == HR_OK) {
    // Orientation selection 1 is stored as 2; any other selection is stored as 1.
    Put16(pdm, kOffOrientation, orientation->Sel == 1 ? 2 : 1);
  }
}

void CFeatureModel::ApplyBorderlessAutoFit(CUIPlugin* plugin, CHelperXmlRules* rules) {
  WCHAR** names = nullptr;
  DWORD count = 0;
  // The initial paper keyword exists only while InstallationComplete reads 0. When it maps to a
  // display name, the form option at the same position is selected. Borderless photo and auto-fit
  // then go to option 0, and the paper's macros run.
  if (!m_param || GetOptionNamesByDMPubID(m_param, DMPUB_FORMNAME, 0, &names, &count) != HR_OK) return;
  WCHAR paper[256] = {};
  GetInitialOptionText(plugin, u"PaperSize", paper);
  WCHAR* display = nullptr;
  if (paper[0] && OptionKeywordToName(m_param, PdlKeyword(u"PaperSize"), paper, &display) == HR_OK) {
    for (DWORD i = 0; i < count; ++i) {
      if (!names[i] || lstrcmpW(names[i], display) != 0) continue;
      SelectOptionByDMPubID(m_param, DMPUB_FORMNAME, 0, static_cast<int>(i));
      SelectOptionByIndex(m_param, u"QXBorderLessPhoto", 0, kDocumentMode);
      SelectOptionByIndex(m_param, u"QXBorderLessAutoFit", 0, kDocumentMode);
      if (rules) rules->RunFeatureMacros(u"PaperSize", paper, m_param);
      break;
    }
  }
  LocalFree(display);
  FreeStringArray(names, count);
}

BOOL CFeatureModel::ApplyMediaWidthSensor(int mode, LPCWSTR paperKeyword) {
  WCHAR* sensor = nullptr;
  if (!m_param || GetFeatureOption(m_param, u"MediaWidthSensor", &sensor) != HR_OK) return FALSE;
  // Acts only when the sensor is NOTINSTALLED; a wide paper then selects sensor option 1. Returns
  // TRUE only when that selection succeeds.
  bool missing = _wcsicmp(sensor, u"NOTINSTALLED") == 0;
  LocalFree(sensor);
  if (!missing) return FALSE;
  bool wide = false;
  // Mode 1 tests the keyword prefix. Mode 2 tests fit-paper ids 3, 8 or 12, or else a spooler form
  // named "Super B" at that 1-based position.
  if (mode == 1) {
    for (LPCWSTR prefix : {u"11X17", u"SUPER_B", u"A3", u"B4"}) wide = wide || StartsWith(paperKeyword, prefix);
  } else if (mode == 2 && m_privateDevmode) {
    DWORD target = Get32(m_privateDevmode, kOffFitPaper);
    wide = target == 3 || target == 8 || target == 12;
    DWORD count = 0;
    FORM_INFO_1W* forms = wide ? nullptr : EnumSpoolerForms(m_param->hPrinter, 1, &count);
    // The spooler's forms counted from 1: a position beyond the list names no form.
    if (forms && target >= 1 && target <= count) {
      wide = forms[target - 1].pName && lstrcmpW(forms[target - 1].pName, u"Super B") == 0;
    }
    LocalFree(forms);
  }
  if (!wide) return FALSE;
  return SelectOptionByIndex(m_param, u"MediaWidthSensor", 1, kDocumentMode) == HR_OK;
}

void CFeatureModel::SetPosterPrinting(BOOL on, LPCWSTR watermarkName, CUIPlugin* plugin) {
  // With a plug-in, the working devmode of the plug-in's own feature model is written.
  BYTE* working = plugin ? plugin->FeatureModel().m_workingDevmode : m_workingDevmode;
  if (on) {
    Put32(working, kOffWatermarkOn, 0);
    Put32(working, kOffPosterCompanion, 0);
    if (watermarkName) {
      // The watermark name goes into both fields, each cut to 255 characters plus terminator.
      for (size_t offset : {kOffWatermarkName, kOffWatermarkText}) {
        auto* field = reinterpret_cast<WCHAR*>(working + offset);
        lstrcpynW(field, watermarkName, 256);
      }
    }
    return;
  }
  if (m_param) SelectOptionByIndex(m_param, u"QXPosterPrinting", 0, kDocumentMode);
  Put32(working, kOffPagesPerSheet, 1);
  // Without a poster there are no tiles to choose (the button exists once the Finishing page does).
  if (plugin && plugin->Finishing().m_posterControl) EnableWindow(plugin->Finishing().m_posterControl, FALSE);
}

// ---- Print quality, colour depth and page order ----

void CFeatureModel::SelectHighQualityOption(LPCWSTR feature) {
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  if (!m_param) return;
  // If the keywords cannot be read, option 0 is selected. When no HighQuality keyword exists,
  // nothing changes.
  if (GetFeatureOptionKeywords(m_param, feature, &keywords, &count, kDocumentMode) != HR_OK) {
    FreeStringArray(keywords, count);
    SelectOptionByIndex(m_param, feature, 0, kDocumentMode);
    return;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (keywords[i] && _wcsicmp(keywords[i], u"HighQuality") == 0) {
      SelectOptionByIndex(m_param, feature, static_cast<int>(i), kDocumentMode);
      break;
    }
  }
  FreeStringArray(keywords, count);
}

void CFeatureModel::SetColorDepthForQualityGroup() {
  WCHAR *bpp = nullptr, *group = nullptr;
  // Only acts when QXSetBPPForSelectedPQGroup exists. PQGroup_1 selects Mono and any other group
  // 24bpp; ColorMode is then hidden.
  if (!m_param || GetFeatureOption(m_param, u"QXSetBPPForSelectedPQGroup", &bpp) != HR_OK) return;
  LocalFree(bpp);
  if (GetFeatureOption(m_param, u"PrintQualityGroup", &group) != HR_OK) return;
  bool mono = _wcsicmp(group, u"PQGroup_1") == 0;
  LocalFree(group);
  SelectOptionByKeyword(m_param, u"ColorMode", mono ? u"Mono" : u"24bpp", kDocumentMode);
  HideOptItem(m_param, u"ColorMode", kDocumentMode);
}

void CFeatureModel::CopyPrintQualityKeyword() {
  POPTITEM item = nullptr;
  if (!m_param || FindOptItemByDMPubID(m_param, DMPUB_PRINTQUALITY, 0, &item) != HR_OK) return;
  auto* ud = reinterpret_cast<const USERDATA*>(item->UserData);
  WCHAR* feature = nullptr;
  WCHAR* option = nullptr;
  if (ud && ud->pKeyWordName && NarrowToWide(&feature, ud->pKeyWordName, CP_ACP) &&
      GetFeatureOption(m_param, feature, &option) == HR_OK) {
    // Copies the print-quality feature's current keyword into the working devmode text field, at
    // most 255 characters.
    lstrcpynW(reinterpret_cast<WCHAR*>(m_workingDevmode + kOffQualityText), option, 256);
  }
  LocalFree(option);
  LocalFree(feature);
}

void CFeatureModel::SelectPageOrder(int order) {
  POPTITEM driver = nullptr, own = nullptr;
  if (!m_param || FindOptItemByDMPubID(m_param, DMPUB_PAGEORDER, 0, &driver) != HR_OK ||
      FindOemOptItemByDMPubID(m_param, kOwnPageOrderId, &own) != HR_OK) {
    return;
  }
  // Order 1 selects option 1 on both items; any other order selects 0. Only the driver item is
  // reported, while the own item is just flagged changed.
  LONG wanted = order == 1 ? 1 : 0, previous = driver->Sel;
  driver->Sel = wanted;
  own->Sel = wanted;
  own->Flags |= OPTIF_CHANGED;
  ReportChange(m_param, driver, previous, kDocumentMode, static_cast<int>(wanted));
  ApplyPageOrderRule();
}

int CFeatureModel::ApplyFaceUpPageOrderRule() {
  POPTITEM driver = nullptr, own = nullptr;
  WCHAR* face = nullptr;
  if (!m_param || FindOptItemByDMPubID(m_param, DMPUB_PAGEORDER, 0, &driver) != HR_OK ||
      FindOemOptItemByDMPubID(m_param, kOwnPageOrderId, &own) != HR_OK ||
      GetFeatureOption(m_param, u"FaceControl", &face) != HR_OK) {
    return CPSUICB_ACTION_NONE;
  }
  // FaceUp disables both page-order items and anything else enables them. The result asks for the
  // items to be reinitialised, or none when a lookup fails.
  bool faceUp = _wcsicmp(face, u"FaceUp") == 0;
  LocalFree(face);
  for (POPTITEM item : {driver, own}) {
    if (faceUp) {
      item->Flags |= OPTIF_DISABLED;
    } else {
      item->Flags &= ~static_cast<DWORD>(OPTIF_DISABLED);
    }
    item->Flags |= OPTIF_CHANGED;
  }
  return CPSUICB_ACTION_REINIT_ITEMS;
}

void CFeatureModel::SetStraightPaperPath(BOOL on) {
  if (!m_param || SelectOptionByIndex(m_param, u"QXStraightPaperPath", on ? 1 : 0, kDocumentMode) != HR_OK) return;
  // The devmode field changes only when the selection succeeds; the manual-duplex rules, which
  // consult the straight-path field, run afterwards.
  Put32(m_workingDevmode, kOffStraightPath, on ? 1 : 0);
  ApplyManualDuplexRules();
}

int CFeatureModel::ReadMirrorOutput(const SheetSettings* settings) {
  // Only PostScript and PCL3 are read. Selection 0 of the mirror item, or else of the advanced
  // item, gives 1.
  if (!m_param || (m_pdl != PDL_PS && m_pdl != PDL_PCL3)) return 0;
  POPTITEM item = nullptr;
  WCHAR* mirror = nullptr;
  if (GetFeatureOption(m_param, u"QXMirrorPrint", &mirror) == HR_OK) {
    LocalFree(mirror);
    if (FindOptItemByKeyword(m_param, u"QXMirrorPrint", &item) != HR_OK) return 0;
  } else if (FindOptItemByDMPubID(m_param, 0, GetAdvancedItemIndex(settings), &item) != HR_OK) {
    return 0;
  }
  return item->Sel == 0 ? 1 : 0;
}

// ---- Bitmap jobs and transverse printing ----

void CFeatureModel::UpdateSendAsBitmapFlag() {
  WCHAR* option = nullptr;
  BYTE* oem = OemDm();
  if (!oem || GetFeatureOption(m_param, u"QXSendJobAsBitmap", &option) != HR_OK) return;
  // The flag is 1 only for GlidorMode24bpp.
  Put32(oem, kOffSendAsBitmap, _wcsicmp(option, u"GlidorMode24bpp") == 0 ? 1 : 0);
  LocalFree(option);
}

int CFeatureModel::ApplyBitmapTransverseRule() {
  BYTE* oem = OemDm();
  POPTITEM transverse = nullptr;
  WCHAR* option = nullptr;
  if (!oem || FindOptItemByKeyword(m_param, u"QXTransverse", &transverse) != HR_OK ||
      GetFeatureOption(m_param, u"QXSendJobAsBitmap", &option) != HR_OK) {
    return 0;
  }
  bool bitmap = _wcsicmp(option, u"GlidorMode24bpp") == 0;
  LocalFree(option);
  // A bitmap job outside advanced mode 3 loses transverse and the rotate flag, and the result is
  // 1. The flag goes to the private devmode when present, else the working one.
  if (!bitmap || Get32(oem, kOffAdvancedMode) == 3) return 0;
  SelectOptionByIndex(m_param, u"QXTransverse", 0, kDocumentMode);
  Put32(m_privateDevmode ? m_privateDevmode : m_workingDevmode, kOffRotate90, 0);
  return 1;
}

// ---- Slider items and their Change buttons ----

void CFeatureModel::AddChangeButton(LPCWSTR feature, DWORD stringId) {
  POPTITEM item = nullptr;
  if (!m_param || !m_param->hOEMHeap || FindOptItemByKeyword(m_param, feature, &item) != HR_OK) return;
  // Both the button and its title live on the OEM heap. If the title allocation fails, the button
  // is freed and the item is left unchanged.
  auto* push = static_cast<EXTPUSH*>(HeapAlloc(m_param->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(EXTPUSH)));
  if (!push) return;
  push->cbSize = sizeof(EXTPUSH);
  WCHAR title[256] = {};
  if (!LoadStringById(stringId, title) || !title[0]) lstrcpynW(title, u"Change", 256);
  // "Change" takes (6 + 1) * 2 = 14 bytes.
  SIZE_T bytes = (static_cast<SIZE_T>(lstrlenW(title)) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(HeapAlloc(m_param->hOEMHeap, HEAP_ZERO_MEMORY, bytes));
  if (!copy) {
    HeapFree(m_param->hOEMHeap, 0, push);
    return;
  }
  std::memcpy(copy, title, bytes);
  push->pTitle = copy;
  item->pExtChkBox = push;
  item->Flags |= OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK;
  // Here the button shows for any selection other than 0; UpdateChangeButtons shows it only for
  // selection 1.
  if (item->Sel == 0) {
    item->Flags |= OPTIF_EXT_HIDE;
  } else {
    item->Flags &= ~static_cast<DWORD>(OPTIF_EXT_HIDE);
  }
}

void CFeatureModel::UpdateChangeButtons() {
  for (const SliderFeature& slider : kSliders) {
    POPTITEM item = nullptr;
    if (FindOptItemByKeyword(m_param, slider.option, &item) != HR_OK) continue;
    item->Flags |= OPTIF_CHANGED;
    if (item->Sel == 1) {
      item->Flags &= ~static_cast<DWORD>(OPTIF_EXT_HIDE);
    } else {
      item->Flags |= OPTIF_EXT_HIDE;
    }
  }
}

void CFeatureModel::ResetSliderValues(CUIPlugin* plugin) {
  for (const SliderFeature& slider : kSliders) {
    POPTITEM item = nullptr;
    // Only items on automatic (selection 0) get their value feature reset to the automatic text.
    if (FindOptItemByKeyword(m_param, slider.option, &item) != HR_OK || item->Sel != 0) continue;
    LPCWSTR value = m_pdl == PDL_PS ? slider.postScriptValue : slider.value;
    WCHAR automatic[256] = {};
    GetAutomaticOptionText(plugin, value, automatic);
    if (automatic[0]) SelectOptionByKeyword(m_param, value, automatic, kDocumentMode);
  }
}

// Returns 1 when the item went back to automatic. The buttons are refreshed in every case.
int CFeatureModel::ResetSliderOption(CUIPlugin* plugin, LPCWSTR optionFeature, LPCWSTR valueFeature) {
  int result = 0;
  POPTITEM item = nullptr;
  WCHAR* current = nullptr;
  if (FindOptItemByKeyword(m_param, optionFeature, &item) == HR_OK && item->Sel == 1 &&
      GetFeatureOption(m_param, valueFeature, &current) == HR_OK) {
    // A manual value equal to the automatic one is no manual choice: the item shows Automatic again.
    WCHAR automatic[256] = {};
    GetAutomaticOptionText(plugin, valueFeature, automatic);
    if (lstrcmpW(current, automatic) == 0 && SelectOptionByIndex(m_param, optionFeature, 0, kDocumentMode) == HR_OK) {
      result = 1;
    }
  }
  LocalFree(current);
  UpdateChangeButtons();
  return result;
}

void CFeatureModel::GetInitialOptionText(CUIPlugin* plugin, LPCWSTR keyword, WCHAR* text) {
  DWORD installing = 1;
  // Works only while InstallationComplete reads 0. A predefined quick set wins over the current
  // option. Otherwise `text`, which holds 256 characters, is left unchanged.
  if (!m_param || !text || !ReadPrinterDword(u"InstallationComplete", &installing) || installing != 0) return;
  if (plugin) {
    if (const QuickSetEntry* preset = plugin->QuickSets().FindPredefinedQuickSet()) {
      plugin->QuickSets().FindFeatureOption(preset, keyword, text);
      return;
    }
  }
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, keyword, &option) != HR_OK) return;
  lstrcpynW(text, option, 256);
  LocalFree(option);
}

void CFeatureModel::GetAutomaticOptionText(CUIPlugin* plugin, LPCWSTR keyword, WCHAR* text) {
  DWORD installing = 1;
  if (!m_param || !plugin || !text || !ReadPrinterDword(u"InstallationComplete", &installing) || installing != 0) {
    return;
  }
  if (const QuickSetEntry* preset = plugin->QuickSets().FindPredefinedQuickSet()) {
    plugin->QuickSets().FindFeatureOption(preset, keyword, text);
    return;
  }
  // The current option is no answer: right after the slider's OK it is the option just chosen.
  IPrintCoreHelper* helper = plugin->CoreHelper();
  CHAR* narrow = nullptr;
  // The option is asked of the core helper with no devmode, using the narrow form of the keyword.
  if (!helper || !WideToNarrow(keyword, &narrow, CP_ACP)) return;
  PCSTR option = nullptr;
  WCHAR* wide = nullptr;
  if (SUCCEEDED(helper->GetOption(nullptr, 0, narrow, &option)) && option && option[0] &&
      NarrowToWide(&wide, option, CP_ACP)) {
    lstrcpynW(text, wide, 256);
  }
  LocalFree(wide);
  LocalFree(narrow);
}
