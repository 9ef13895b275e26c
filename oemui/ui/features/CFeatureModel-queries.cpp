// CFeatureModel: feature-state queries, finishing and accessory codes, output-bin orientation,
// duplex field reset and the constraint tables written to printer data.
#include <cstring>
#include <string_view>

#include "CFeatureModel.h"
#include "FeatureModelUtil.h"

using namespace featuremodel;

namespace {

struct CodeRow {
  LPCWSTR option;
  int code;
};

constexpr CodeRow kStapleCodes[] = {
    {u"Default", 0},    {u"None", 0},     {u"1parallel", 1},  {u"2parallel", 2},  {u"2left", 2},
    {u"3parallel", 3},  {u"6parallel", 6}, {u"Custom", 7},    {u"1diagonal", 8},  {u"1left", 8},
    {u"Stitching", 9},  {u"1right", 10},  {u"2Right", 11},    {u"2top", 12},
};

constexpr CodeRow kAccessoryCodes[] = {
    {u"None", 1},          {u"MailboxUnitA", 3}, {u"MailboxUnitC", 4},  {u"MailboxUnitB", 5},
    {u"StaplerUnitA", 6},  {u"StackerUnitA", 7}, {u"StaplerUnitB", 8},  {u"StackerUnitB", 9},
    {u"FinisherUnitA", 10}, {u"MailboxUnitD", 11}, {u"StaplerUnitC", 12},
};

}  // namespace

// Looks up the Stapling option (keyword built by PdlKeyword) and maps it through kStapleCodes,
// ignoring case, so "2LEFT" gives 2. An option that can't be read, or one the table doesn't list,
// gives 0, the same code as Default and None.
int CFeatureModel::GetStapleLocationCode() {
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, PdlKeyword(u"Stapling"), &option) != HR_OK) return 0;
  int code = 0;
  for (const CodeRow& row : kStapleCodes) {
    if (_wcsicmp(option, row.option) == 0) {
      code = row.code;
      break;
    }
  }
  // The option text is freed whether or not a row matched; the early return above happens before
  // any text is allocated.
  LocalFree(option);
  return code;
}

// Asks the driver's get-setting callback for AccessoryOutputBins as narrow text, widens it with
// the ANSI code page and maps it through kAccessoryCodes. The result is -1 when there is no
// callback, the read fails or is empty, the conversion fails, or the keyword is not in the table.
int CFeatureModel::GetAccessoryCode() {
  PFN_DrvGetDriverSetting get = GetSettingProc(m_param);
  if (!get) return -1;
  CHAR buffer[256] = {};
  DWORD needed = 0, count = 0;
  // Only sizeof(buffer) - 1 bytes are offered to the callback, so the zeroed last byte stays a
  // terminator even when the callback fills everything it was given.
  if (!get(m_param->poemuiobj, "AccessoryOutputBins", buffer, sizeof(buffer) - 1, &needed, &count) || !buffer[0]) {
    return -1;
  }
  WCHAR* option = nullptr;
  if (!NarrowToWide(&option, buffer, CP_ACP)) return -1;
  int code = -1;
  for (const CodeRow& row : kAccessoryCodes) {
    if (_wcsicmp(option, row.option) == 0) {
      code = row.code;
      break;
    }
  }
  LocalFree(option);
  return code;
}

// Makes the MailboxModes item enabled exactly when the accessory code is a mailbox unit (3, 4, 5
// or 11), then pushes the item through the update callback. Returns TRUE only when the item's
// state was actually changed; it returns FALSE when the callback or item is missing, or when the
// state already agrees.
BOOL CFeatureModel::ApplyMailboxModesRule() {
  POPTITEM item = nullptr;
  if (!UpdateProc(m_param) || FindOptItemByKeyword(m_param, u"MailboxModes", &item) != HR_OK) return FALSE;
  int code = GetAccessoryCode();
  bool mailbox = code == 3 || code == 4 || code == 5 || code == 11;
  bool disabled = (item->Flags & OPTIF_DISABLED) != 0;
  // Nothing to do when the state already agrees: a mailbox accessory with the item enabled, or a
  // non-mailbox one with it disabled. For example, code 4 with the item enabled returns FALSE
  // here.
  if (mailbox == !disabled) return FALSE;
  if (mailbox) {
    item->Flags &= ~static_cast<DWORD>(OPTIF_DISABLED);
    item->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
  } else {
    // Disabling also moves the selection back to the first option, so a disabled item never keeps
    // a mailbox mode; OPTIF_CHANGED makes the property sheet redraw the item.
    item->Flags |= OPTIF_DISABLED | OPTIF_CALLBACK | OPTIF_CHANGED;
    item->Sel = 0;
  }
  UpdateProc(m_param)(m_param->poemuiobj, item, static_cast<DWORD>(item->Sel), OEMCUIP_PRNPROP);
  return TRUE;
}

// An option counts as installed unless IsInstalledOption returns exactly 1; without m_param these
// three checks report it as installed.
BOOL CFeatureModel::IsWatermarkInstalled() {
  return m_param ? IsInstalledOption(u"QXNWatermark") != 1 : TRUE;
}
BOOL CFeatureModel::IsBookletInstalled() { return m_param ? IsInstalledOption(u"QXNBooklet") != 1 : TRUE; }
BOOL CFeatureModel::IsDifferentFirstPageInstalled() {
  return m_param ? IsInstalledOption(u"QXNUseDiffFirstPageChoice") != 1 : TRUE;
}
// The IsInstalledOption result is read differently from helper to helper: the media-type popup
// needs exactly 1, while the paper-size popup and Rotate180 accept any non-negative value.
BOOL CFeatureModel::IsMediaTypeTreeViewPopup() { return IsInstalledOption(u"QXMediaTypeTreeviewPopup") == 1; }
BOOL CFeatureModel::IsPaperSizeTreeViewPopup() { return IsInstalledOption(u"QXPaperSizeTreeviewPopup") >= 0; }
BOOL CFeatureModel::HasRotate180() { return IsInstalledOption(u"QXOrientRotate180") >= 0; }

BOOL CFeatureModel::IsEnvelopePaper() {
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, PdlKeyword(u"PaperSize"), &option) != HR_OK) return FALSE;
  // Any PaperSize keyword that contains "ENV" counts as envelope paper.
  BOOL envelope = Contains(option, u"ENV");
  LocalFree(option);
  return envelope;
}

// Poster printing is on only when both poster features exist and the private devmode's
// advanced-mode field holds 3; without a private devmode the answer is FALSE.
BOOL CFeatureModel::IsPosterPrintingOn() {
  BYTE* oem = OemDm();
  if (!oem || IsInstalledOption(u"QXPosterPrinting") < 0 || IsInstalledOption(u"QXPosterPrintingOption") < 0) {
    return FALSE;
  }
  return Get32(oem, PrivateDevmode::kOffAdvancedMode) == 3;
}

// When QXPosterPrinting is "TRUE" (case ignored), writes the poster option item's selection,
// passed through LimitCodeToThree, into *code. On every FALSE path *code is left untouched.
BOOL CFeatureModel::IsPosterPrintingSelected(int* code) {
  WCHAR* option = nullptr;
  if (!code || GetFeatureOption(m_param, u"QXPosterPrinting", &option) != HR_OK) return FALSE;
  bool on = _wcsicmp(option, u"TRUE") == 0;
  LocalFree(option);
  POPTITEM item = nullptr;
  if (!on || FindOptItemByKeyword(m_param, u"QXPosterPrintingOption", &item) != HR_OK) return FALSE;
  *code = LimitCodeToThree(static_cast<int>(item->Sel));
  return TRUE;
}

BOOL CFeatureModel::HasManyPaperSources() {
  POPTITEM item = nullptr;
  if (FindOptItemByDMPubID(m_param, DMPUB_DEFSOURCE, -1, &item) != HR_OK || !item->pOptType) return FALSE;
  // "Many" means more than two entries in the default-source list.
  return item->pOptType->Count > 2;
}

// Linear search that returns the first index holding the id. It returns FALSE when the id is
// absent or any input is null, including m_param even though the loop doesn't use it.
BOOL CFeatureModel::FindMediaTypeIdIndex(DWORD id, const SheetSettings* settings, int* position) {
  if (!m_param || !settings || !position || !settings->mediaTypes) return FALSE;
  for (DWORD i = 0; i < settings->mediaTypeCount; ++i) {
    if (settings->mediaTypes[i] == id) {
      *position = static_cast<int>(i);
      return TRUE;
    }
  }
  return FALSE;
}

// Finds the default-source option whose display text equals the name of the bin with binId. Every
// path returns TRUE, and *position stays 0 when inputs are missing or nothing matches, so 0 can't
// be told apart from a real match on the first option.
BOOL CFeatureModel::FindSourceOptionForBin(WORD binId, const SheetSettings* settings, int* position) {
  if (!position) return TRUE;
  *position = 0;
  POPTITEM item = nullptr;
  if (!settings || !settings->bins || !settings->binNames ||
      FindOptItemByDMPubID(m_param, DMPUB_DEFSOURCE, -1, &item) != HR_OK || !item->pOptType) {
    return TRUE;
  }
  for (DWORD b = 0; b < settings->binCount; ++b) {
    if (settings->bins[b] != binId) continue;
    WCHAR name[25] = {};
    // Bin names are packed in fixed 24-character slots that may lack a terminator; copying into a
    // 25-unit buffer terminates them. Bin 2 starts at binNames + 48.
    lstrcpynW(name, settings->binNames + 24 * b, 25);
    for (WORD o = 0; o < item->pOptType->Count; ++o) {
      LPCWSTR text = item->pOptType->pOptParam[o].pData;
      if (IsText(text) && lstrcmpW(text, name) == 0) {
        *position = o;
        break;
      }
    }
    // Only the first bin carrying binId is examined, whether or not its name matched an option.
    break;
  }
  return TRUE;
}

// Returns the lookup error unchanged, or HR_BAD_ARGUMENT when the option index is outside the
// item's list. Otherwise it sets Sel and reports the change along with the previous selection.
int CFeatureModel::SelectPublicItemOption(BYTE pubId, int option) {
  POPTITEM item = nullptr;
  int result = FindOptItemByDMPubID(m_param, pubId, -1, &item);
  if (result != HR_OK) return result;
  if (!item->pOptType || option < 0 || option >= item->pOptType->Count) return HR_BAD_ARGUMENT;
  LONG previous = item->Sel;
  item->Sel = option;
  ReportChange(m_param, item, previous, OEMCUIP_DOCPROP, option);
  return HR_OK;
}

// When the input color space selection carries a warning overlay icon, re-applies the media type
// selection, or failing that the print quality selection, through the update callback. It returns
// the callback's result, or 0 when nothing was re-applied.
int CFeatureModel::ApplyColorSpaceRule() {
  POPTITEM space = nullptr, media = nullptr, quality = nullptr;
  if (FindOptItemByKeyword(m_param, u"QXInputColorSpace", &space) != HR_OK ||
      FindOptItemByKeyword(m_param, u"MediaType", &media) != HR_OK ||
      FindOptItemByKeyword(m_param, u"PrintQuality", &quality) != HR_OK) {
    return 0;
  }
  auto marked = [](POPTITEM item) {
    return item->Sel >= 0 && item->Sel < item->pOptType->Count &&
           (item->pOptType->pOptParam[item->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON);
  };
  PFN_DrvUpdateUISetting update = UpdateProc(m_param);
  if (!update || !marked(space)) return 0;
  if (marked(media)) return update(m_param->poemuiobj, media, static_cast<DWORD>(media->Sel), OEMCUIP_DOCPROP);
  if (marked(quality)) return update(m_param->poemuiobj, quality, static_cast<DWORD>(quality->Sel), OEMCUIP_DOCPROP);
  return 0;
}

// Works out whether output lands face up and writes that flag to both the OEM private devmode and
// the working devmode. The flag is 0 when the orientation feature is missing or empty.
void CFeatureModel::ReadOutputBinOrientation() {
  BYTE* oem = OemDm();
  if (!oem) return;
  WCHAR** entries = nullptr;
  DWORD count = 0;
  DWORD faceUp = 0;
  if (GetFeatureOptionKeywords(m_param, u"QXOutputBinOrientation", &entries, &count, OEMCUIP_DOCPROP) == HR_OK &&
      count > 0) {
    // With the devmode's output-bin item set, each "bin-orientation" entry's part before the first
    // dash is compared with the OutputBin option; otherwise only the first entry as a whole is
    // checked for FACEUP.
    if (Get32(oem, PrivateDevmode::kOffOutputBinItem)) {
      WCHAR* bin = nullptr;
      if (GetFeatureOption(m_param, u"OutputBin", &bin) == HR_OK) {
        for (DWORD i = 0; i < count; ++i) {
          size_t at = std::u16string_view(entries[i]).find(u'-');
          if (at == std::u16string_view::npos) continue;
          WCHAR* dash = entries[i] + at;
          *dash = 0;
          bool same = _wcsicmp(entries[i], bin) == 0;
          *dash = u'-';
          if (same) {
            faceUp = _wcsicmp(dash + 1, u"FACEUP") == 0 ? 1 : 0;
            break;
          }
        }
        LocalFree(bin);
      }
    } else {
      faceUp = _wcsicmp(entries[0], u"FACEUP") == 0 ? 1 : 0;
    }
  }
  // Runs on every path; when the keyword lookup failed, count is 0.
  FreeStringArray(entries, count);
  Put32(oem, PrivateDevmode::kOffOutputFaceUp, faceUp);
  Put32(m_workingDevmode, PrivateDevmode::kOffOutputFaceUp, faceUp);
}

// When neither an automatic nor a manual duplex unit is available, forces both private devmodes to
// simplex with no flip-up or straight path. If booklet was set, it also turns booklet and
// fit-to-other off and fits to the public devmode's paper size.
void CFeatureModel::ResetDuplexFields(BYTE* first, DEVMODEW* publicDm, BYTE* second) {
  if (!first || !second || !publicDm) return;
  if (IsDuplexUnitAvailable(0) || IsManualDuplexAvailable()) return;
  using namespace PrivateDevmode;
  // Read once, before the loop, because the loop clears kOffBooklet in first; the second devmode
  // follows the first's booklet state.
  bool booklet = Get32(first, kOffBooklet) != 0;
  for (BYTE* pdm : {first, second}) {
    SHORT simplex = 1;
    // The duplex field is 16 bits wide; 1 is the DEVMODE simplex value.
    std::memcpy(pdm + kOffDuplex, &simplex, 2);
    Put32(pdm, kOffFlipUp, 0);
    Put32(pdm, kOffStraightPath, 0);
    if (booklet) {
      Put32(pdm, kOffBooklet, 0);
      Put32(pdm, kOffFitToOther, 0);
      Put32(pdm, kOffFitPaper, static_cast<DWORD>(publicDm->dmPaperSize));
    }
  }
}

bool CFeatureModel::BookletFlipsPagesUp(const BYTE* pdm) {
  // Any orientation value other than 1 counts as flipping pages up.
  return Get16(pdm, PrivateDevmode::kOffOrientation) != 1;
}

void CFeatureModel::AlignBookletFlipUp(BYTE* pdm) {
  if (pdm && Get32(pdm, PrivateDevmode::kOffBooklet) != 0) {
    Put32(pdm, PrivateDevmode::kOffFlipUp, BookletFlipsPagesUp(pdm) ? 1 : 0);
  }
}

// Builds one 4-byte slot per constrained keyword, holding the low 16 bits of the spooler id whose
// name equals that option's display name, and writes the count and table as printer data. Returns
// TRUE once the id/name lists and the item are found, even if the table is never written.
BOOL CFeatureModel::WriteConstraintTable(LPCWSTR source, BYTE pubId, LPCWSTR countName, LPCWSTR tableName) {
  if (!m_param || !m_param->pPublicDM) return FALSE;
  WCHAR** constrained = nullptr;
  DWORD n = 0;
  if (GetFeatureOptionKeywords(m_param, source, &constrained, &n, OEMCUIP_DOCPROP) != HR_OK || n == 0) {
    FreeStringArray(constrained, n);
    return FALSE;
  }
  bool forms = pubId == DMPUB_FORMNAME;
  DWORD idCount = 0, nameCount = 0;
  void* ids = nullptr;
  WCHAR* names = nullptr;
  BOOL result = FALSE;
  POPTITEM item = nullptr;
  // Forms use WORD paper ids and media types use DWORD ids. Both come with a name list in
  // 64-character slots, and the two counts must match before any table is built.
  bool listed = forms ? GetPapers(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &idCount,
                                  reinterpret_cast<WORD**>(&ids)) &&
                            GetPaperNames(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &nameCount, &names)
                      : GetMediaTypes(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &idCount,
                                      reinterpret_cast<DWORD**>(&ids)) &&
                            GetMediaTypeNames(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &nameCount, &names);
  if (listed && idCount > 0 && idCount == nameCount && FindOptItemByDMPubID(m_param, pubId, -1, &item) == HR_OK) {
    result = TRUE;
    WCHAR* feature = nullptr;
    auto* ud = reinterpret_cast<const USERDATA*>(item->UserData);
    WCHAR **keywords = nullptr, **texts = nullptr;
    DWORD nk = 0, nt = 0;
    if (ud && IsText(ud) && ud->pKeyWordName && NarrowToWide(&feature, ud->pKeyWordName, CP_ACP) &&
        GetFeatureOptionKeywords(m_param, feature, &keywords, &nk, OEMCUIP_DOCPROP) == HR_OK &&
        GetFeatureOptionNames(m_param, feature, &texts, &nt) == HR_OK && nk == nt) {
      // LPTR zeroes the block. A slot advances only on a keyword match, so filled slots are packed
      // at the front and unmatched keywords leave zero slots at the end.
      auto* table = static_cast<BYTE*>(LocalAlloc(LPTR, 4 * static_cast<SIZE_T>(n)));
      if (table) {
        DWORD slot = 0;
        for (DWORD c = 0; c < n; ++c) {
          for (DWORD k = 0; k < nk; ++k) {
            if (_wcsicmp(constrained[c], keywords[k]) != 0) continue;
            DWORD id = 0;
            for (DWORD s = 0; s < nameCount; ++s) {
              WCHAR name[65] = {};
              lstrcpynW(name, names + 64 * s, 65);
              if (lstrcmpW(name, texts[k]) == 0) {
                id = forms ? static_cast<const WORD*>(ids)[s] : static_cast<const DWORD*>(ids)[s];
                break;
              }
            }
            // Truncated to 16 bits and stored in the low two bytes of the slot; the upper two stay
            // zero. The id is 0 when no name matched.
            WORD value = static_cast<WORD>(id);
            std::memcpy(table + 4 * slot++, &value, 2);
            break;
          }
        }
        // The count written is n, every constrained keyword, not the number of slots that were
        // filled.
        SetPrinterDataW(m_param->hPrinter, const_cast<LPWSTR>(countName), REG_DWORD, reinterpret_cast<LPBYTE>(&n),
                        4);
        SetPrinterDataW(m_param->hPrinter, const_cast<LPWSTR>(tableName), REG_BINARY, table, 4 * n);
        LocalFree(table);
      }
    }
    FreeStringArray(keywords, nk);
    FreeStringArray(texts, nt);
    LocalFree(feature);
  }
  LocalFree(ids);
  LocalFree(names);
  FreeStringArray(constrained, n);
  return result;
}

// The three writers differ only in the source feature, the public item (form or media type) and
// the printer-data value names.
BOOL CFeatureModel::WritePaperSizeAlmConstraints() {
  return WriteConstraintTable(u"QXPaperSizeALMConstraints", DMPUB_FORMNAME, u"QXConstraintFormCount",
                              u"QXCONSTRAINTFORMINFOREGDATA");
}
BOOL CFeatureModel::WritePaperSizeDuplexConstraints() {
  return WriteConstraintTable(u"QXPaperSizeDuplexConstraints", DMPUB_FORMNAME, u"QXFormCount",
                              u"QXFORMINFOREGDATA");
}
BOOL CFeatureModel::WriteMediaTypeDuplexConstraints() {
  return WriteConstraintTable(u"QXMediaTypeDuplexConstraints", DMPUB_MEDIATYPE, u"QXMediaTypeCountRegKey",
                              u"QXMediaTypeInfoRegKey");
}

// Returns 6 only when the port is not FILE:, the printer is neither direct nor raw-only, and it
// supports the EMF feature; every other case, including null settings, gives 5.
int CFeatureModel::GetAdvancedItemIndex(const SheetSettings* settings) {
  if (!settings) return 5;
  WCHAR port[256] = {};
  lstrcpynW(port, settings->portName, 256);
  // Upper-cased copy, truncated to 255 characters, so "file:" also matches.
  CharUpperW(port);
  if (Contains(port, u"FILE:")) return 5;
  if (settings->attributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) return 5;
  if (!m_param || !SupportsEmfFeature(m_param->hPrinter)) return 5;
  return 6;
}

int CFeatureModel::GetAutoDuplexUnitMode() {
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"QXUseAutoDuplexUnit", &option) != HR_OK) return 0;
  // 0 when the feature can't be read, 1 for "TRUE" (case ignored), 2 for anything else.
  int mode = _wcsicmp(option, u"TRUE") == 0 ? 1 : 2;
  LocalFree(option);
  return mode;
}

BOOL CFeatureModel::IsLargeFormatPrinter() {
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"QXPrinterClass", &option) != HR_OK) return FALSE;
  // Exact, case-sensitive match on the printer class.
  BOOL large = lstrcmpW(option, u"QXKarbelon") == 0;
  LocalFree(option);
  return large;
}
