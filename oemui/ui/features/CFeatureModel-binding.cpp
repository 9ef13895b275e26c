// CFeatureModel: the binding of core-driver features to dialog controls, hiding the items the
// pages own, and the one-feature readers that go with them.
#include <cstring>

#include "CFeatureModel.h"
#include "FeatureModelUtil.h"

using namespace featuremodel;

namespace {

// The option of the item the control's current choice stands for; -1 when none.
int ControlValue(HWND control, DWORD checkBox, POPTITEM item) {
  // A check box maps to option 1 when checked and 0 otherwise; a combo entry is mapped back
  // through FindComboItemOption, because the fill below skips options, so entry and option indices
  // can differ.
  if (checkBox) return SendMessageW(control, BM_GETCHECK, 0, 0) ? 1 : 0;
  LRESULT entry = SendMessageW(control, CB_GETCURSEL, 0, 0);
  return CDriverHelper::FindComboItemOption(static_cast<int>(entry), control, item);
}

}  // namespace

// Looks up the tree item by DMPUB ID when pubId is nonzero, else by feature keyword, then performs
// one action on it: hide it, fill the combo with its option texts, show its current selection in
// the control, store the control's choice into it, compare that choice with compareIndex, or
// report its help index. A failed lookup returns HR_NOT_FOUND before any action, so even hiding
// needs the item to exist.
int CFeatureModel::BindFeatureToComboBox(BYTE pubId, LPCWSTR feature, HWND control, DWORD* changed, DWORD mode,
                                         DWORD action, DWORD checkBox, int compareIndex, int* helpIndex) {
  // helpIndex is cleared first so that every early return leaves -1 in it; only BIND_PROBE writes
  // a real value.
  if (helpIndex) *helpIndex = -1;
  if (!m_param) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int found = pubId ? FindOptItemByDMPubID(m_param, pubId, -1, &item) : FindOptItemByKeyword(m_param, feature, &item);
  if (found != HR_OK || !item || !item->pOptType) return HR_NOT_FOUND;
  OPTPARAM* options = item->pOptType->pOptParam;
  WORD count = item->pOptType->Count;
  switch (action) {
    case BIND_HIDE:
      return pubId ? HideOptItemByDMPubID(m_param, pubId, -1) : HideOptItem(m_param, feature, mode);
    case BIND_FILL:
    case BIND_FILL_ALLOWED: {
      if (checkBox) return HR_OK;
      bool allowedOnly = action == BIND_FILL_ALLOWED;
      // The default-source combo is not emptied, so its options are appended after whatever
      // entries it already holds; every other combo is emptied before it is filled.
      if (item->DMPubID != DMPUB_DEFSOURCE) SendMessageW(control, CB_RESETCONTENT, 0, 0);
      WCHAR* owned = nullptr;
      LPCWSTR keyword = feature;
      int result = HR_OK;
      // A lookup by DMPUB ID gives no keyword, so it is taken from the item's USERDATA and widened
      // into a buffer released with LocalFree below; when that fails the result is
      // HR_BAD_ARGUMENT, yet the combo is still filled and that result is returned.
      if (pubId) {
        auto* ud = reinterpret_cast<const USERDATA*>(item->UserData);
        if (!ud || !IsText(ud) || !ud->pKeyWordName || !NarrowToWide(&owned, ud->pKeyWordName, CP_ACP)) {
          result = HR_BAD_ARGUMENT;
        }
        keyword = owned;
      }
      bool helpOption = false;
      if (result == HR_OK) {
        WCHAR** keywords = nullptr;
        DWORD n = 0;
        result = GetFeatureOptionKeywords(m_param, keyword, &keywords, &n, mode);
        // A feature whose last option keyword is HelpIndex has that option left out of the list;
        // e.g. with count 2 the options are one real choice plus HelpIndex, so the control is
        // disabled and hidden and HR_NO_MATCH is returned.
        if (result == HR_OK && n > 0) helpOption = lstrcmpW(keywords[n - 1], u"HelpIndex") == 0;
        FreeStringArray(keywords, n);
      }
      LocalFree(owned);
      if (!allowedOnly && helpOption && count <= 2) {
        EnableWindow(control, FALSE);
        ShowWindow(control, SW_HIDE);
        return HR_NO_MATCH;
      }
      if (!allowedOnly) ShowWindow(control, SW_SHOW);
      // BIND_FILL skips hidden options only; BIND_FILL_ALLOWED also skips options flagged with the
      // warning overlay, and it never hides the control or shows it again.
      BYTE skip = OPTPF_HIDE | (allowedOnly ? OPTPF_OVERLAY_WARNING_ICON : 0);
      // With a help option the loop stops one short: e.g. count 5 lists at most options 0 to 3.
      WORD last = helpOption ? static_cast<WORD>(count - 1) : count;
      for (WORD o = 0; o < last; ++o) {
        if (!IsText(options[o].pData) || (options[o].Flags & skip)) continue;
        // Media-type options whose text is a single space are left out; ApplyUserDefinedMediaNames
        // replaces such texts with names the device reports.
        if (item->DMPubID == DMPUB_MEDIATYPE && _wcsicmp(options[o].pData, u" ") == 0) continue;
        SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(options[o].pData));
      }
      return result;
    }
    case BIND_SHOW_CURRENT: {
      if (checkBox) {
        SendMessageW(control, BM_SETCHECK, item->Sel ? BST_CHECKED : BST_UNCHECKED, 0);
        return HR_OK;
      }
      int result = HR_OK;
      int entry = 0;
      // entry stays 0 when Sel is out of range or has no text, so only a failed text search (-1)
      // leads to the fallback below.
      if (item->Sel >= 0 && item->Sel < count && IsText(options[item->Sel].pData)) {
        entry = FindComboItemByText(options[item->Sel].pData, control);
      }
      // The fallback returns HR_READ_BACK and selects, as the combo entry, the index of the first
      // text option that is neither hidden nor warning-flagged, or entry 0 when there is none.
      if (entry == -1) {
        result = HR_READ_BACK;
        entry = 0;
        for (WORD o = 0; o < count; ++o) {
          if (IsText(options[o].pData) && !(options[o].Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON))) {
            entry = o;
            break;
          }
        }
      }
      SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
      return result;
    }
    case BIND_STORE: {
      // A choice that maps to no option returns 3 and leaves the item unchanged.
      int value = ControlValue(control, checkBox, item);
      if (value < 0) return 3;
      if (pubId) {
        // The choice is written back through the same kind of lookup that found the item: by DMPUB
        // ID with index -1, or by keyword in the given mode.
        SelectOptionByDMPubID(m_param, pubId, -1, value);
      } else {
        SelectOptionByIndex(m_param, feature, value, mode);
      }
      return HR_OK;
    }
    case BIND_COMPARE: {
      int value = ControlValue(control, checkBox, item);
      if (value < 0) {
        if (changed) *changed = 0;
        return 3;
      }
      // changed becomes 1 only when the control's option differs from compareIndex; e.g. a checked
      // box (1) against compareIndex 0 gives 1.
      if (changed) *changed = value != compareIndex ? 1 : 0;
      return HR_OK;
    }
    case BIND_PROBE:
      if (helpIndex) *helpIndex = static_cast<int>(item->HelpIndex);
      return HR_OK;
    default:
      return HR_OK;
  }
}

// Owner-draws one combo entry: it fills the background in highlight or window colours, draws the
// entry text centred vertically at a fixed indent, then draws m_warningIcon for an option carrying
// the warning-overlay flag. TRUE comes only when the text was fetched, the item is not the default
// source and the entry maps to an option, so FALSE does not mean nothing was painted.
BOOL CFeatureModel::DrawOptionComboItem(LPCWSTR feature, BYTE pubId, const DRAWITEMSTRUCT* draw, HWND combo) {
  if (!m_param || !draw) return FALSE;
  POPTITEM item = nullptr;
  int found = pubId ? FindOptItemByDMPubID(m_param, pubId, -1, &item) : FindOptItemByKeyword(m_param, feature, &item);
  if (found != HR_OK || !item || !item->pOptType) return FALSE;
  // Windows sends itemID -1 when the list has no entries, so there is nothing to draw.
  if (draw->itemID == static_cast<UINT>(-1) || draw->itemID > item->pOptType->Count) return FALSE;
  HDC dc = draw->hDC;
  RECT rc = draw->rcItem;
  if (draw->itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);
  COLORREF oldText, oldBack;
  HBRUSH brush;
  if (draw->itemState & ODS_SELECTED) {
    oldText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    oldBack = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
  } else {
    oldText = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    oldBack = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    // When the entry is not selected, the brush takes the background colour just set, which is
    // COLOR_WINDOW.
    brush = CreateSolidBrush(GetBkColor(dc));
  }
  FillRect(dc, &rc, brush);
  LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, draw->itemID, 0);
  // CB_GETLBTEXTLEN gives the length in characters without the terminator, and CB_ERR is negative;
  // one more two-byte character is allocated, and LPTR zero-fills the buffer.
  WCHAR* text = length >= 0 ? static_cast<WCHAR*>(LocalAlloc(LPTR, (static_cast<SIZE_T>(length) + 1) * 2)) : nullptr;
  if (text && SendMessageW(combo, CB_GETLBTEXT, draw->itemID, reinterpret_cast<LPARAM>(text)) >= 0) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The text starts past the icon area: the dialog base width divided by four, doubled, plus 27
    // pixels; e.g. a base width of 8 gives 2*2+27 = 31, and one pixel less in a right-to-left
    // layout.
    int x = 2 * (LOWORD(GetDialogBaseUnits()) / 4) + 27;
    if (GetLayout(dc) & LAYOUT_RTL) x -= 1;
    // e.g. an entry from 0 to 20 with a font height of 16 puts the text at y = 2.
    int y = (rc.top + rc.bottom - metrics.tmHeight) / 2;
    ExtTextOutW(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &rc, text, static_cast<UINT>(lstrlenW(text)), nullptr);
  }
  // Colours and the brush are restored or deleted before any later FALSE return, so the DC leaves
  // this method as it came in.
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  DeleteObject(brush);
  if (!text) return FALSE;
  LocalFree(text);
  // Default-source entries never get the icon.
  if (item->DMPubID == DMPUB_DEFSOURCE) return FALSE;
  int option = FindComboItemOption(static_cast<int>(draw->itemID), combo, item);
  if (option < 0) return FALSE;
  if ((item->pOptType->pOptParam[option].Flags & OPTPF_OVERLAY_WARNING_ICON) && m_warningIcon) {
    DrawIconEx(dc, rc.left, rc.top, m_warningIcon, 32, 32, 0, nullptr, DI_NORMAL);
  }
  return TRUE;
}

// Fills node from a tree item that has at least four options, depending on kind. Kind 1 sets value
// -1 and takes HelpIndex as its second number. Kind 2 sets value to Sel minus 3 (e.g. Sel 5 gives
// 2), parses its second number from keyword 1 and its tag from keyword 2. Both kinds parse their
// first number from keyword 0 by TokenNumber, with the kind as its second argument. Kind 3 sets
// value -1 and copies the text of option optionIndex. Other kinds set only kind and name.
void CFeatureModel::FillTintwiseNode(POPTITEM item, LPCWSTR name, WCHAR** keywords, DWORD keywordCount,
                                     TintwiseNode* node, DWORD kind, int optionIndex) {
  if (!node || !item || !item->pOptType || item->pOptType->Count < 4) return;
  node->kind = kind;
  // lstrcpynW counts the terminator, so at most 79 characters of the name are kept.
  lstrcpynW(node->name, name ? name : u"", 80);
  LPCWSTR keyword0 = keywordCount > 0 ? keywords[0] : nullptr;
  if (kind == 1) {
    node->value = -1;
    node->secondNumber = static_cast<LONG>(item->HelpIndex);
  }
  if (kind == 2) {
    node->value = item->Sel - 3;
    LPCWSTR keyword1 = keywordCount > 1 ? keywords[1] : nullptr;
    // A second keyword of 256 or more characters ends the fill here, so the first number and the
    // tag are never set.
    if (keyword1 && lstrlenW(keyword1) >= 256) return;
    TokenNumber(keyword1, 1, &node->secondNumber);
  }
  if (kind == 1 || kind == 2) TokenNumber(keyword0, static_cast<int>(kind), &node->firstNumber);
  if (kind == 3) {
    node->value = -1;
    if (optionIndex >= 0 && optionIndex < item->pOptType->Count && IsText(item->pOptType->pOptParam[optionIndex].pData)) {
      lstrcpynW(node->optionText, item->pOptType->pOptParam[optionIndex].pData, 256);
    }
  }
  if (kind == 2 && keywordCount > 2) Token(keywords[2], 1, node->tag, 80);
}

// The item's flags are replaced by OPTIF_HIDE alone, not added to; when the lookup fails its code
// is returned and nothing changes.
int CFeatureModel::HidePagesPerSheetItem() {
  POPTITEM item = nullptr;
  int result = FindOptItemByDMPubID(m_param, DMPUB_NUP, -1, &item);
  if (result != HR_OK) return result;
  item->Flags = OPTIF_HIDE;
  return HR_OK;
}

// Hides, on the core driver's document-property tree, the items that the plug-in's own pages
// present. PostScript or non-PostScript keyword variants are chosen by the PDL stored in the OEM
// private devmode. result is overwritten by every call, so the return value is only that of the
// last hide.
int CFeatureModel::HideTabOwnedItems(const SheetSettings* settings) {
  BYTE* oem = OemDm();
  if (!m_param || !oem) return HR_BAD_ARGUMENT;
  // Some 150 look-ups by keyword follow, in every tree callback.
  KeywordRun run(*this, m_param);
  bool ps = Get32(oem, PrivateDevmode::kOffPdl) == PrivateDevmode::PDL_PS;
  int result = HR_OK;
  // hide calls HideOptItem for each keyword in turn, with document properties as the default mode.
  auto hide = [&](std::initializer_list<LPCWSTR> features, DWORD mode = OEMCUIP_DOCPROP) {
    for (LPCWSTR f : features) result = HideOptItem(m_param, f, mode);
  };
  result = HidePagesPerSheetItem();
  result = HideOptItemByDMPubID(m_param, DMPUB_PRINTQUALITY, -1);
  hide({u"PrintQualityGroup", u"PrintQuality", u"PrintFinish", u"QXXMLFileUsed", u"QXPrintPreview", u"QXMarginType",
        u"QXCenterOnPage", ps ? u"JCLEconomode" : u"Economode", u"OutputBin", ps ? u"StapleLocation" : u"Stapling",
        u"QXEmulateBrevistoMargins", u"QXSymmetricMargins", u"QXAutoDuplexScaling", u"ColorMode", u"QXOrientRotate180",
        u"QXDriverData", u"QXTransverse", u"DeviceResolution", u"QXMirrorPrint"});
  // With PostScript, the advanced item is found by the index from GetAdvancedItemIndex(settings),
  // with DMPUB ID 0.
  if (ps) result = HideOptItemByDMPubID(m_param, 0, GetAdvancedItemIndex(settings));
  hide({u"QXCMYK", u"QXRGB", u"QXBlackPoint", u"QXZRNColorMgmt", u"QXPantone", u"QXCyanBrightness",
        u"QXMagentaBrightness", u"QXYellowBrightness", u"QXBlackBrightness", u"QXDriverData"});
  if (ps) {
    hide({u"JCLQXDryTime", u"JCLQXInkVolume", u"FaceControl"});
  } else {
    hide({u"QXDryTime", u"QXInkVolume", u"QXOverSpray", u"FaceControl"});
  }
  WCHAR** spaces = nullptr;
  DWORD spaceCount = 0;
  // When any option keyword of QXInputColorSpace equals ICM, ignoring case, the core ICM intent
  // and method items are hidden; the array is freed whether or not the query succeeded.
  if (GetFeatureOptionKeywords(m_param, u"QXInputColorSpace", &spaces, &spaceCount, OEMCUIP_DOCPROP) == HR_OK) {
    for (DWORD i = 0; i < spaceCount; ++i) {
      if (_wcsicmp(spaces[i], u"ICM") == 0) {
        result = HideOptItemByDMPubID(m_param, DMPUB_ICMINTENT, -1);
        result = HideOptItemByDMPubID(m_param, DMPUB_ICMMETHOD, -1);
        break;
      }
    }
  }
  FreeStringArray(spaces, spaceCount);
  hide({u"QXMinimizeMargins", u"QXPaperSizeALMConstraints", u"QXImageShift", u"QXCustomDUplexableRange"});
  if (ps) {
    result = HideOptItemByDMPubID(m_param, DMPUB_SCALE, -1);
    // For the orientation item, only option 2 is hidden, not the whole item.
    result = HideOptionByDMPubID(m_param, DMPUB_ORIENTATION, -1, 2);
    hide({u"CMYKInks", u"JCLCrispel", u"QXColorasGray"});
  }
  hide({u"Crispel", u"QXLpiSelection", u"QXStaplingOpposed", u"QXStraightPaperPath", u"QXVersionString",
        u"QXTilingSelection", u"QXPrintInSepia", ps ? u"JCLQXPrintInGrayScale" : u"QXPrintInGrayScale"});
  result = HideOptItemByDMPubID(m_param, DMPUB_DEFSOURCE, -1);
  result = HideOptItemByDMPubID(m_param, DMPUB_MEDIATYPE, -1);
  // The flag is set only when hiding the media-type item succeeded, and nothing here clears it.
  if (result == HR_OK) m_mediaTypeOwnedByPage = 1;
  result = HideOptItemByDMPubID(m_param, DMPUB_QUALITY, -1);
  result = HideOptItemByDMPubID(m_param, DMPUB_OUTPUTBIN, -1);
  result = HideOptItemByDMPubID(m_param, DMPUB_COLOR, -1);
  hide({u"JRConstraints", u"JRHDInstalled", u"JRHDNotInstalled", u"QXTintwise", u"QXPrintQuality",
        u"QXManualDuplexDialogItems", u"QXManualFeedOrientation", u"QXOutputBinOrientation", u"Punching", u"Folding",
        u"QXPaperSizeDuplexConstraints", u"QXMediaTypeDuplexConstraints", u"QXBorderLessAutoFit",
        u"QXBorderLessPhoto", u"QXCovers", u"Front_Cover_from_Feeder_InputBin", u"Front_Cover_InputBin",
        u"Back_Cover_from_Feeder_InputBin", u"Back_Cover_InputBin", u"First_Page_State", u"Other_Pages_State",
        u"Last_Page_State", u"Front_Cover_from_Feeder_ChkBox", u"Front_Cover_ChkBox", u"Back_Cover_ChkBox",
        u"Back_Cover_from_Feeder_ChkBox"});
  if (ps) {
    hide({u"JCLQXPrintOnBothSidesManually"});
  } else {
    hide({u"QXPrintOnBothSidesManually", u"EnhancedPCL5Enable"});
  }
  hide({u"QXPosterPrinting", u"QXPosterPrintingOption", u"QXMediaTypeTreeviewPopup", u"QXBXMargins",
        u"QXSendPJLUsageCmd", u"PQDPI", u"QXDuplicateJobNameOverride", u"QXRedEyeReduction", u"QXKeenedge",
        u"QXSharpness", u"QXBrightfill", u"QXContrast", u"QXSmoothing", u"QXImagivo", u"QXInputColorSpace",
        u"QXIntent", u"QXInstalledPrintCartridges", u"QXAdvancedColorSetting", u"QXICCProfileName"});
  // AlternateLetterHead stays visible only when a duplex unit is available and the OEM devmode's
  // advanced-mode field is 3.
  if (!(IsDuplexUnitAvailable(0) && Get32(oem, PrivateDevmode::kOffAdvancedMode) == 3)) hide({u"AlternateLetterHead"});
  hide({u"PostScriptCustomPageSize", u"QXDisplayPrintingHelp"});
  // These two are hidden on the printer-property tree instead.
  hide({u"QXCleaningFilesData", u"PSServicesOption"}, OEMCUIP_PRNPROP);
  hide({u"QXMaximumDetail", u"QXOptimizeFor", u"QXDisableAutoCutter", u"QXSaveRollPaper", u"QXPSAutoScaling",
        u"QXPSDocumentOptions", u"QXReportSymmetricMargins", u"QXDocPropResourceData", u"RGBColor", u"QXLumbrook"});
  // ColorMode is hidden a second time here only when both the colour-mode and enhanced-PCL5-tab
  // fields equal 2.
  if (Get32(oem, PrivateDevmode::kOffColorMode) == 2 && Get32(oem, PrivateDevmode::kOffEnhancedPcl5Tab) == 2) {
    hide({u"ColorMode"});
  }
  hide({u"QXUseAutoDuplexUnit", u"QXAutorotate", u"QXAccountingTabDisplay", u"QXQuietPrinting",
        u"QXEmulatedPrinters", u"QXPaperSizeTreeviewPopup"});
  return result;
}

// Adjusts the printer-property tree from DWORD printer values: a nonzero value of the first one
// hides a set of installable options, a nonzero value of the second sets m_updateNow, and a tray
// count of 2 or less hides the leading entries of the driver's own items.
void CFeatureModel::HideDeviceSettingsItems() {
  // The tree object and the driver's item array are both used directly below, so nothing is done
  // without them.
  if (!m_param || !m_param->poemuiobj || !m_param->pDrvOptItems) return;
  HideOptItem(m_param, u"ScaleFromLargePaper", OEMCUIP_PRNPROP);
  DWORD value = 0;
  if (ReadPrinterDword(u"TalvenorPrinter", &value) && value) {
    for (LPCWSTR f : {u"PrinterHardDisk", u"JobRetention", u"InstalledMemory", u"Memory", u"DuplexUnit",
                      u"AutoConfiguration", u"DeviceIsMopier", u"AccessoryOutputBins"}) {
      HideOptItem(m_param, f, OEMCUIP_PRNPROP);
    }
  }
  // m_updateNow is only ever set to 1 here, never cleared.
  if (ReadPrinterDword(u"TalvUpdateNow", &value) && value) m_updateNow = 1;
  DWORD trays = 0;
  if (ReadPrinterDword(u"QXTrayCount", &trays) && trays <= 2) {
    PFN_DrvUpdateUISetting update = UpdateProc(m_param);
    // The first trays+1 driver items are hidden, bounded by cDrvOptItems; e.g. a count of 2 hides
    // items 0, 1 and 2. Each change is passed to the update callback with the item's current
    // selection when the core driver supplies one.
    for (DWORD i = 0; i <= trays && i < m_param->cDrvOptItems; ++i) {
      OPTITEM& item = m_param->pDrvOptItems[i];
      item.Flags |= OPTIF_HIDE;
      if (update) update(m_param->poemuiobj, &item, static_cast<DWORD>(item.Sel), OEMCUIP_PRNPROP);
    }
  }
  for (LPCWSTR f : {u"QXCleaningFilesData", u"PSServicesOption", u"QXDisplayDocUITab", u"QXPrnPropResourceData"}) {
    HideOptItem(m_param, f, OEMCUIP_PRNPROP);
  }
  POPTITEM rolls = nullptr;
  // The last InstalledRolls option is hidden when its keyword is NONE, ignoring case; keyword is
  // freed even when the conversion left it null.
  if (FindOptItemByKeyword(m_param, u"InstalledRolls", &rolls) == HR_OK && rolls->pOptType->Count > 0) {
    OPTPARAM& last = rolls->pOptType->pOptParam[rolls->pOptType->Count - 1];
    WCHAR* keyword = nullptr;
    if (IsText(last.pData) && OptionNameToKeyword(m_param, u"InstalledRolls", last.pData, &keyword) == HR_OK &&
        _wcsicmp(keyword, u"NONE") == 0) {
      last.Flags |= OPTPF_HIDE;
    }
    LocalFree(keyword);
  }
}

// Returns 1 when the state cannot be read (no parameters, no OEM devmode, or no item), 2 when the
// item's selection is 0 and 3 for any other selection; PostScript reads JCLEconomode.
int CFeatureModel::IsEconoModeOn() {
  BYTE* oem = OemDm();
  POPTITEM item = nullptr;
  if (!m_param || !oem) return 1;
  bool ps = Get32(oem, PrivateDevmode::kOffPdl) == PrivateDevmode::PDL_PS;
  if (FindOptItemByKeyword(m_param, ps ? u"JCLEconomode" : u"Economode", &item) != HR_OK) return 1;
  return item->Sel == 0 ? 2 : 3;
}

void CFeatureModel::PublishCombinedMediaStatus() {
  if (!m_param) return;
  // Writes a 4-byte REG_DWORD printer value that is 1 only when IsInstalledOption returns exactly
  // 1, and 0 otherwise.
  DWORD status = IsInstalledOption(u"CombineMediaTypesAndInputBins") == 1 ? 1 : 0;
  SetPrinterDataW(m_param->hPrinter, const_cast<LPWSTR>(u"CombinedMediaStatus"), REG_DWORD,
                  reinterpret_cast<LPBYTE>(&status), 4);
}

BOOL CFeatureModel::IsScaleFromLargePaperInstalled() { return IsInstalledOption(u"ScaleFromLargePaper") == 1; }

BOOL CFeatureModel::HasTintwise() {
  POPTITEM item = nullptr;
  // TRUE whenever the QXTintwise item exists on the tree, whatever its selection.
  return FindOptItemByKeyword(m_param, u"QXTintwise", &item) == HR_OK;
}
