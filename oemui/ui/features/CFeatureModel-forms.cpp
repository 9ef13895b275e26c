// CFeatureModel: forms, bins, custom ranges, duplex and manual-duplex availability.
#include <cstring>
#include <string_view>

#include "CFeatureModel.h"
#include "FeatureModelUtil.h"

using namespace featuremodel;

namespace {

// Reads a signed 16-bit value at any byte offset through memcpy, so the offset does not have to be
// aligned for SHORT.
SHORT GetSigned16(const BYTE* pdm, size_t offset) {
  SHORT v;
  std::memcpy(&v, pdm + offset, 2);
  return v;
}

// Returns a zero-filled LocalAlloc copy that includes the terminator, or null if the allocation
// fails; the caller frees it with LocalFree. For example, "A4" takes (2 + 1) * 2 = 6 bytes.
WCHAR* CopyText(LPCWSTR text) {
  SIZE_T bytes = (static_cast<SIZE_T>(lstrlenW(text)) + 1) * 2;
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

// The texts agree in their first `n` characters (up to the end of both), case-sensitive.
bool SamePrefix(const WCHAR* a, const WCHAR* b, int n) {
  // With n = 6, "Tray 1" and "Tray 1 Upper" agree. Texts that end together before n also agree,
  // because a shared terminator returns true.
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

// An entry of a spooler name list, terminated within its width.
void ListEntry(const WCHAR* list, DWORD index, DWORD width, WCHAR* out) {
  // Entries sit in fixed slots of `width` characters and need not be terminated, so `out` must
  // hold width + 1 characters; callers use 65 for width 64. With width 64, index 2 starts at
  // character 128.
  std::memcpy(out, list + static_cast<size_t>(index) * width, width * 2);
  out[width] = 0;
}

}  // namespace

// Writes nothing when either pointer is null or the feature cannot be read, so callers keep their
// zero defaults. Token 0 becomes the width and token 1 the length, each left at 0 if its token
// cannot be read.
void CFeatureModel::ParseActualCustomRange(DWORD* width, DWORD* length) {
  WCHAR* option = nullptr;
  if (!width || !length || GetFeatureOption(m_param, u"ActualCustomRange", &option) != HR_OK) return;
  LONG w = 0, l = 0;
  TokenNumber(option, 0, &w);
  TokenNumber(option, 1, &l);
  *width = static_cast<DWORD>(w);
  *length = static_cast<DWORD>(l);
  LocalFree(option);
}

// Uses the usual two-call pattern. The sizing call must fail with ERROR_INSUFFICIENT_BUFFER and
// report a non-zero size; a success or any other error gives null with *count at 0. The buffer is
// returned for the caller to LocalFree, and with level 1 it is an array of FORM_INFO_1W.
FORM_INFO_1W* CFeatureModel::EnumSpoolerForms(HANDLE hPrinter, DWORD level, DWORD* count) {
  if (!count) return nullptr;
  *count = 0;
  DWORD needed = 0, returned = 0;
  if (EnumFormsW(hPrinter, level, nullptr, 0, &needed, &returned) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed == 0) {
    return nullptr;
  }
  auto* forms = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!forms) return nullptr;
  if (!EnumFormsW(hPrinter, level, forms, needed, &needed, &returned)) {
    LocalFree(forms);
    return nullptr;
  }
  *count = returned;
  return reinterpret_cast<FORM_INFO_1W*>(forms);
}

// Acts only when the scale-from-large-paper option is installed. The spooler paper sizes and bin
// names must both load and be non-empty, yet only the forms and the custom range are used for
// filtering.
void CFeatureModel::HideOversizeTrayForms() {
  if (!m_param || !m_param->pDrvOptItems || !IsScaleFromLargePaperInstalled()) return;
  DWORD w = 0, l = 0;
  ParseActualCustomRange(&w, &l);
  DWORD sizeCount = 0, binCount = 0, formCount = 0;
  POINT* sizes = nullptr;
  WCHAR* bins = nullptr;
  FORM_INFO_1W* forms = nullptr;
  DWORD trays = 0;
  if (GetPaperSizes(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &sizeCount, &sizes) && sizeCount &&
      GetBinNames(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &binCount, &bins) && binCount &&
      (forms = EnumSpoolerForms(m_param->hPrinter, 1, &formCount)) != nullptr &&
      ReadPrinterDword(u"QXTrayCount", &trays)) {
    PFN_DrvUpdateUISetting update = UpdateProc(m_param);
    // Tray items begin at index 1 of the driver's item array, one per tray up to QXTrayCount and
    // below cDrvOptItems. The first item without a text name ends the walk.
    for (DWORD i = 1; i <= trays && i < m_param->cDrvOptItems; ++i) {
      OPTITEM& item = m_param->pDrvOptItems[i];
      if (!IsText(item.pName)) break;
      // An item whose name contains HelpIndex is hidden as a whole instead of having its forms
      // filtered, and the update callback receives its current selection.
      if (std::u16string_view(item.pName).find(u"HelpIndex") != std::u16string_view::npos) {
        item.Flags |= OPTIF_HIDE;
        if (update) update(m_param->poemuiobj, &item, static_cast<DWORD>(item.Sel), OEMCUIP_PRNPROP);
        continue;
      }
      HideOversizeForms(&item, forms, formCount, w, l);
    }
  }
  LocalFree(sizes);
  LocalFree(bins);
  LocalFree(forms);
}

// Each option that is visible, has no warning overlay and names a spooler form (compared
// case-insensitively) is hidden when that form's width exceeds `width` or its height exceeds
// `length`. Form sizes are compared directly with the numbers from ActualCustomRange, and only the
// first form with a matching name is checked.
void CFeatureModel::HideOversizeForms(POPTITEM item, const FORM_INFO_1W* forms, DWORD formCount, DWORD width,
                                      DWORD length) {
  if (!item->pOptType) return;
  PFN_DrvUpdateUISetting update = UpdateProc(m_param);
  for (WORD o = 0; o < item->pOptType->Count; ++o) {
    OPTPARAM& option = item->pOptType->pOptParam[o];
    if ((option.Flags & (OPTPF_OVERLAY_WARNING_ICON | OPTPF_HIDE)) || !IsText(option.pData)) continue;
    for (DWORD f = 0; f < formCount; ++f) {
      if (!forms[f].pName || _wcsicmp(forms[f].pName, option.pData) != 0) continue;
      if (static_cast<DWORD>(forms[f].Size.cx) > width || static_cast<DWORD>(forms[f].Size.cy) > length) {
        option.Flags |= OPTPF_HIDE;
        // The callback is called once for each option hidden, each time with the item's current
        // selection.
        if (update) update(m_param->poemuiobj, item, static_cast<DWORD>(item->Sel), OEMCUIP_PRNPROP);
      }
      break;
    }
  }
}

BOOL CFeatureModel::IsPaperOutsideCustomRange(const SheetSettings* settings) {
  POPTITEM item = nullptr;
  if (!m_param || !m_param->pPublicDM || !settings || !IsScaleFromLargePaperInstalled() ||
      FindOptItemByDMPubID(m_param, DMPUB_FORMNAME, -1, &item) != HR_OK) {
    return FALSE;
  }
  DWORD w = 0, l = 0;
  ParseActualCustomRange(&w, &l);
  // A selection beyond the spooler's list has no size to compare.
  if (!settings->paperSizes || item->Sel < 0 || static_cast<DWORD>(item->Sel) >= settings->paperCount) return FALSE;
  // paperSizes holds a width and a height for each spooler paper, indexed by the form item's
  // selection; for example, selection 3 reads elements 6 and 7.
  LONG width = settings->paperSizes[2 * item->Sel], height = settings->paperSizes[2 * item->Sel + 1];
  // Integer division by 100 turns a range value of 43180 into 431. A paper exactly at the limit
  // counts as inside.
  return width > static_cast<LONG>(w / 100) || height > static_cast<LONG>(l / 100);
}

// Maps the selected form option to its keyword, picks a target paper from that keyword, and
// returns a LocalAlloc copy of the feature's display name equal to the target. It returns null
// when the keyword is unknown or neither list loads. When no name matches, it returns the literal
// LETTER.
WCHAR* CFeatureModel::MatchPaperSizeName() {
  POPTITEM item = nullptr;
  if (FindOptItemByDMPubID(m_param, DMPUB_FORMNAME, -1, &item) != HR_OK || !item->pOptType) return nullptr;
  auto* ud = reinterpret_cast<const USERDATA*>(item->UserData);
  WCHAR* feature = nullptr;
  if (!ud || !IsText(ud) || !ud->pKeyWordName || !NarrowToWide(&feature, ud->pKeyWordName, CP_ACP)) return nullptr;
  WCHAR* current = nullptr;
  bool known = item->Sel >= 0 && item->Sel < item->pOptType->Count && IsText(item->pOptType->pOptParam[item->Sel].pData) &&
               OptionNameToKeyword(m_param, feature, item->pOptType->pOptParam[item->Sel].pData, &current) == HR_OK;
  WCHAR* result = nullptr;
  if (known) {
    WCHAR **keywords = nullptr, **names = nullptr;
    DWORD nk = 0, nn = 0;
    bool haveKeywords = GetFeatureOptionKeywords(m_param, feature, &keywords, &nk, OEMCUIP_DOCPROP) == HR_OK;
    bool haveNames = GetFeatureOptionNames(m_param, feature, &names, &nn) == HR_OK;
    if (haveKeywords || haveNames) {
      if (!haveKeywords) nk = 0;
      if (!haveNames) nn = 0;
      // The result search covers only the first `walk` names, the shorter of the two lists, while
      // `listed` checks every name.
      DWORD walk = nk < nn ? nk : nn;
      auto listed = [&](LPCWSTR text) {
        for (DWORD i = 0; i < nn; ++i) {
          if (_wcsicmp(names[i], text) == 0) return true;
        }
        return false;
      };
      // `out` holds 256 characters; when the resource string cannot be loaded, the English text is
      // used instead.
      auto load = [&](DWORD id, LPCWSTR english, WCHAR* out) {
        if (!LoadStringById(id, out)) lstrcpynW(out, english, 256);
      };
      WCHAR t[256] = {}, candidate[256] = {};
      // The mapping is: A3 and B4 go to A4; A2 goes to A3; CSHEET goes to the tabloid name if the
      // names list has it, else 11x17; 8K goes to the 16K-inch name if listed, else 16K; every
      // other keyword goes to Letter.
      if (_wcsicmp(current, u"A3") == 0 || _wcsicmp(current, u"B4") == 0) {
        load(3477, u"A4", t);
      } else if (_wcsicmp(current, u"A2") == 0) {
        load(3475, u"A3", t);
      } else if (_wcsicmp(current, u"CSHEET") == 0) {
        load(5057, u"TABLOID", candidate);
        if (listed(candidate)) lstrcpynW(t, candidate, 256); else load(3473, u"11x17", t);
      } else if (_wcsicmp(current, u"8K") == 0) {
        load(5079, u"16K 7.75x10.75in", candidate);
        if (listed(candidate)) lstrcpynW(t, candidate, 256); else load(10, u"16K", t);
      } else {
        load(3470, u"LETTER", t);
      }
      for (DWORD i = 0; i < walk && !result; ++i) {
        if (_wcsicmp(names[i], t) == 0) result = CopyText(names[i]);
      }
      if (!result) result = CopyText(u"LETTER");
    }
    FreeStringArray(keywords, nk);
    FreeStringArray(names, nn);
  }
  LocalFree(current);
  LocalFree(feature);
  return result;
}

// Papers and names are parallel driver lists. The matched position's paper id goes into the
// fit-paper field. When the form option at that position carries the warning overlay, the first
// paper id is stored instead.
void CFeatureModel::FindSpoolerFormForPaper() {
  POPTITEM item = nullptr;
  if (!m_param || !m_privateDevmode || FindOptItemByDMPubID(m_param, DMPUB_FORMNAME, -1, &item) != HR_OK) return;
  DWORD paperCount = 0, nameCount = 0;
  WORD* papers = nullptr;
  WCHAR* names = nullptr;
  WCHAR* substitute = nullptr;
  if (GetPapers(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &paperCount, &papers) && paperCount &&
      GetPaperNames(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &nameCount, &names) &&
      (substitute = MatchPaperSizeName()) != nullptr) {
    for (DWORD i = 0; i < nameCount && i < paperCount; ++i) {
      WCHAR name[65];
      ListEntry(names, i, 64, name);
      if (_wcsicmp(name, substitute) != 0) continue;
      bool constrained = i < item->pOptType->Count &&
                         (item->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON);
      Put32(m_privateDevmode, PrivateDevmode::kOffFitPaper, constrained ? papers[0] : papers[i]);
      break;
    }
  }
  LocalFree(substitute);
  LocalFree(papers);
  LocalFree(names);
}

// Copies ActualCustomRange into the CustomRange printer value only when InstallationComplete reads
// 1. The byte count includes the terminator: 9 characters give 20 bytes.
void CFeatureModel::PublishCustomRange() {
  DWORD installing = 0;
  WCHAR* option = nullptr;
  if (!ReadPrinterDword(u"InstallationComplete", &installing) || installing != 1 ||
      GetFeatureOption(m_param, u"ActualCustomRange", &option) != HR_OK) {
    return;
  }
  SetPrinterDataW(m_param->hPrinter, const_cast<LPWSTR>(u"CustomRange"), REG_SZ, reinterpret_cast<LPBYTE>(option),
                  static_cast<DWORD>(lstrlenW(option)) * 2 + 2);
  LocalFree(option);
}

// Reads the item's feature keyword from USERDATA, then loads its keywords and display names.
// `onMatch` is called with the name of the first keyword equal to `keyword`, ignoring case. The
// first `unnamed` keywords have no name, so keyword k pairs with name k - unnamed. The result is
// TRUE on a match even if onMatch finds nothing.
BOOL CFeatureModel::MatchItemOption(DWORD dmPubId, LPCWSTR keyword, DWORD unnamed,
                                    const std::function<void(LPCWSTR text)>& onMatch) {
  POPTITEM item = nullptr;
  if (FindOptItemByDMPubID(m_param, dmPubId, -1, &item) != HR_OK) return FALSE;
  auto* ud = reinterpret_cast<const USERDATA*>(item->UserData);
  WCHAR* feature = nullptr;
  WCHAR **keywords = nullptr, **texts = nullptr;
  DWORD nk = 0, nt = 0;
  BOOL found = FALSE;
  if (ud && IsText(ud) && ud->pKeyWordName && NarrowToWide(&feature, ud->pKeyWordName, CP_ACP) &&
      GetFeatureOptionKeywords(m_param, feature, &keywords, &nk, OEMCUIP_DOCPROP) == HR_OK &&
      GetFeatureOptionNames(m_param, feature, &texts, &nt) == HR_OK) {
    // With unnamed = 1, keyword 3 pairs with name 2; the walk stops once the names run out.
    for (DWORD k = unnamed; k < nk && k - unnamed < nt; ++k) {
      if (_wcsicmp(keywords[k], keyword) != 0) continue;
      found = TRUE;
      onMatch(texts[k - unnamed]);
      break;
    }
  }
  FreeStringArray(keywords, nk);
  FreeStringArray(texts, nt);
  LocalFree(feature);
  return found;
}

// Matches the display name against 64-character slots of the spooler's media names. Keywords of
// 256 or more characters are rejected. *id starts at the first id, which stays when nothing
// matches.
BOOL CFeatureModel::FindMediaTypeIndex(LPCWSTR keyword, const DWORD* ids, const WCHAR* names, DWORD count, DWORD* id) {
  if (!keyword || !id || lstrlenW(keyword) >= 256) return FALSE;
  DWORD first = ids && count ? ids[0] : 0;
  *id = first;
  BOOL found = MatchItemOption(DMPUB_MEDIATYPE, keyword, 0, [&](LPCWSTR text) {
    for (DWORD s = 0; names && ids && s < count; ++s) {
      WCHAR name[65];
      ListEntry(names, s, 64, name);
      if (_wcsicmp(name, text) == 0) {
        *id = ids[s];
        break;
      }
    }
  });
  // A matched id of 0 also falls back to the first id.
  if (*id == 0) *id = first;
  return found;
}

BOOL CFeatureModel::FindInputBinIndex(LPCWSTR keyword, const WORD* ids, const WCHAR* names, DWORD count, WORD* id) {
  if (!keyword || !id || lstrlenW(keyword) >= 256) return FALSE;
  WORD first = ids && count ? ids[0] : 0;
  *id = first;
  // The source item's first option is named by a resource id and has no entry in the names.
  BOOL found = MatchItemOption(DMPUB_DEFSOURCE, keyword, 1, [&](LPCWSTR text) {
    for (DWORD s = 0; names && ids && s < count; ++s) {
      // Bin names sit in 24-character slots, so slot 2 starts at character 48. Only their first 22
      // characters are compared, case-sensitively.
      if (SamePrefix(names + 24 * static_cast<size_t>(s), text, 22)) {
        *id = ids[s];
        break;
      }
    }
  });
  if (*id == 0) *id = first;
  return found;
}

// The first call computes availability and caches it; later calls reuse it until m_duplexComputed
// is cleared. An installed unit is available unless TalvDisableDuplex reads non-zero. Otherwise
// the unit is available only if that value reads as 0.
BOOL CFeatureModel::IsDuplexUnitAvailable(DWORD update) {
  if (!m_param) return FALSE;
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"DuplexUnit", &option) != HR_OK) return FALSE;
  POPTITEM duplex = nullptr;
  // A missing duplex item ends the call with FALSE only when `update` is 0; with `update`, the
  // cached value is still computed and pushed.
  if (FindOptItemByDMPubID(m_param, DMPUB_DUPLEX, -1, &duplex) != HR_OK && !update) {
    LocalFree(option);
    return FALSE;
  }
  if (!m_duplexComputed) {
    DWORD disabled = 0;
    bool read = ReadPrinterDword(u"TalvDisableDuplex", &disabled);
    if (_wcsicmp(option, u"INSTALLED") == 0 || _wcsicmp(option, u"TRUE") == 0) {
      m_duplexAvailable = read && disabled ? 0 : 1;
    } else {
      m_duplexAvailable = read && disabled == 0 ? 1 : 0;
    }
    m_duplexComputed = 1;
  }
  LocalFree(option);
  DWORD follow = 0;
  POPTITEM unit = nullptr;
  if (update && ReadPrinterDword(u"TalvUpdateDuplexSetting", &follow) && follow &&
      FindOptItemByKeyword(m_param, u"DuplexUnit", &unit) == HR_OK) {
    // The DuplexUnit item is set to the cached 0 or 1, and the callback receives the previous
    // selection.
    LONG previous = unit->Sel;
    unit->Sel = static_cast<LONG>(m_duplexAvailable);
    unit->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
    if (PFN_DrvUpdateUISetting report = UpdateProc(m_param)) {
      report(m_param->poemuiobj, unit, static_cast<DWORD>(previous), OEMCUIP_PRNPROP);
    }
  }
  return m_duplexAvailable;
}

// Returns TRUE only when every check passes: ManualDuplex is installed; for PostScript, Windows NT
// 5.1 or later (a failed version query passes); advanced mode is 3; and for a non-local printer,
// the dialog model is not Modal.
BOOL CFeatureModel::IsManualDuplexAvailable() {
  BYTE* oem = OemDm();
  if (!m_param || !oem) return FALSE;
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"ManualDuplex", &option) != HR_OK) return FALSE;
  bool installed = _wcsicmp(option, u"INSTALLED") == 0 || _wcsicmp(option, u"TRUE") == 0;
  LocalFree(option);
  if (!installed) return FALSE;
  if (Get32(oem, PrivateDevmode::kOffPdl) == PrivateDevmode::PDL_PS) {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExW(&version)) {
      bool recent = version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                    (version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1));
      if (!recent) return FALSE;
    }
  }
  if (Get32(oem, PrivateDevmode::kOffAdvancedMode) != 3) return FALSE;
  if (!IsLocalPrinter(m_param->hPrinter)) {
    WCHAR* model = nullptr;
    bool modal = GetFeatureOption(m_param, u"QXManualDuplexDialogModel", &model) == HR_OK &&
                 _wcsicmp(model, u"Modal") == 0;
    LocalFree(model);
    if (modal) return FALSE;
  }
  return TRUE;
}

int CFeatureModel::SetDuplexItem(SHORT duplex) {
  if (!m_param) return HR_BAD_ARGUMENT;
  // Devmode duplex 2 selects option 1, 3 selects option 2, and any other value selects option 0.
  return SelectOptionByDMPubID(m_param, DMPUB_DUPLEX, -1, duplex == 2 ? 1 : duplex == 3 ? 2 : 0);
}

LPCWSTR CFeatureModel::ManualDuplexFeature() const {
  BYTE* oem = OemDm();
  // The PostScript PDL uses the JCL-prefixed feature; without an OEM devmode, the plain name is
  // used.
  return oem && Get32(oem, PrivateDevmode::kOffPdl) == PrivateDevmode::PDL_PS ? u"JCLQXPrintOnBothSidesManually"
                                                                             : u"QXPrintOnBothSidesManually";
}

void CFeatureModel::SelectManualDuplex(BOOL on) {
  POPTITEM item = nullptr;
  if (FindOptItemByKeyword(m_param, ManualDuplexFeature(), &item) != HR_OK) return;
  LONG wanted = on ? 1 : 0;
  // Does nothing when the wanted index does not exist or is already selected.
  if (wanted >= item->pOptType->Count || item->Sel == wanted) return;
  LONG previous = item->Sel;
  item->Sel = wanted;
  ReportChange(m_param, item, previous, OEMCUIP_DOCPROP, static_cast<int>(wanted));
}

void CFeatureModel::ApplyManualDuplexRules() {
  BYTE* pdm = m_privateDevmode;
  BYTE* oem = OemDm();
  if (!m_param || !pdm || !oem) return;
  using namespace PrivateDevmode;
  // The manual-duplex flag is rebuilt from zero on each call, then set where a duplex request
  // cannot go to the unit.
  Put32(pdm, kOffManualDuplex, 0);
  POPTITEM manual = nullptr;
  FindOptItemByKeyword(m_param, ManualDuplexFeature(), &manual);
  SHORT duplex = GetSigned16(pdm, kOffDuplex);
  if (IsManualDuplexAvailable()) {
    if (IsDuplexUnitAvailable(0)) {
      POPTITEM duplexItem = nullptr;
      FindOptItemByDMPubID(m_param, DMPUB_DUPLEX, -1, &duplexItem);
      int wanted = duplex == 2 ? 1 : duplex == 3 ? 2 : 0;
      POPTITEM form = nullptr;
      LONG remembered = -1;
      // For PCL3 with fit-to-other on, the form item temporarily selects the form of the fit
      // paper. The constraint check below therefore runs with that paper, and the earlier
      // selection is restored afterwards.
      if (Get32(oem, kOffPdl) == PDL_PCL3 && Get32(m_workingDevmode, kOffFitToOther) &&
          FindOptItemByDMPubID(m_param, DMPUB_FORMNAME, -1, &form) == HR_OK) {
        DWORD paperCount = 0, nameCount = 0;
        WORD* papers = nullptr;
        WCHAR* names = nullptr;
        if (GetPapers(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &paperCount, &papers) &&
            GetPaperNames(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &nameCount, &names)) {
          DWORD target = Get32(m_workingDevmode, kOffFitPaper);
          for (DWORD i = 0; i < paperCount && i < nameCount; ++i) {
            if (papers[i] != target) continue;
            WCHAR name[65];
            ListEntry(names, i, 64, name);
            for (WORD o = 0; o < form->pOptType->Count; ++o) {
              LPCWSTR text = form->pOptType->pOptParam[o].pData;
              if (IsText(text) && _wcsicmp(text, name) == 0) {
                remembered = form->Sel;
                form->Sel = o;
                ReportChange(m_param, form, remembered, OEMCUIP_DOCPROP, o);
                break;
              }
            }
            break;
          }
        }
        LocalFree(papers);
        LocalFree(names);
      }
      bool constrained = duplexItem && wanted < duplexItem->pOptType->Count &&
                         (duplexItem->pOptType->pOptParam[wanted].Flags & OPTPF_OVERLAY_WARNING_ICON);
      bool manualOpen = manual && manual->pOptType->Count > 1 &&
                        !(manual->pOptType->pOptParam[1].Flags & OPTPF_OVERLAY_WARNING_ICON);
      // Duplex turns manual when the wanted duplex option is constrained while manual option 1 is
      // not, when the straight paper path is on, or when the unit mode is 2. The duplex item is
      // then forced to option 0.
      if ((constrained && manualOpen) || Get32(pdm, kOffStraightPath) == 1 || GetAutoDuplexUnitMode() == 2) {
        if (duplex != 1) Put32(pdm, kOffManualDuplex, 1);
        SelectOptionByDMPubID(m_param, DMPUB_DUPLEX, -1, 0);
      } else {
        SetDuplexItem(duplex);
      }
      if (form && remembered >= 0) {
        LONG previous = form->Sel;
        form->Sel = remembered;
        ReportChange(m_param, form, previous, OEMCUIP_DOCPROP, static_cast<int>(remembered));
      }
    } else if (duplex != 1) {
      Put32(pdm, kOffManualDuplex, 1);
    }
    if (manual) {
      // The manual item follows the flag: option 0 when the flag is clear, option 1 when it is set
      // and that option exists.
      if (Get32(pdm, kOffManualDuplex) == 0) {
        SelectOptionByIndex(m_param, ManualDuplexFeature(), 0, OEMCUIP_DOCPROP);
      } else if (manual->pOptType->Count > 1) {
        LONG previous = manual->Sel;
        manual->Sel = 1;
        ReportChange(m_param, manual, previous, OEMCUIP_DOCPROP, 1);
      }
    }
  } else {
    // Without manual duplex, the flag stays 0 and the manual item goes to option 0.
    if (IsDuplexUnitAvailable(0)) SetDuplexItem(duplex);
    if (manual) SelectOptionByIndex(m_param, ManualDuplexFeature(), 0, OEMCUIP_DOCPROP);
  }
}

// Token 1 of the keyword is the slot and stays 1 if it cannot be read. Token 2 is the orientation,
// up to 64 characters. Returns 0 only for null arguments.
int CFeatureModel::ParseManualDuplexItemKeyword(WCHAR** keywords, DWORD index, WCHAR* orientation) {
  if (!keywords || !orientation) return 0;
  LONG slot = 1;
  TokenNumber(keywords[index], 1, &slot);
  orientation[0] = 0;
  Token(keywords[index], 2, orientation, 64);
  return static_cast<int>(slot);
}

void CFeatureModel::StoreManualDuplexItemNumbers(WCHAR** names, BYTE* pdm, DWORD index, int slot,
                                                 LPCWSTR orientation) {
  // Only slots 1 to 3 are stored. The table uses 32 bytes per slot and 8 per orientation code,
  // holding name tokens 1 and 3. For slot 2 with FACEUP-NOROTATE (code 2), the pair goes at table
  // + 32 + 16.
  if (!names || !pdm || !orientation || slot < 1 || slot > 3) return;
  static const LPCWSTR kCodes[] = {u"FACEDOWN-NOROTATE", u"FACEDOWN-ROTATE", u"FACEUP-NOROTATE", u"FACEUP-ROTATE"};
  for (size_t c = 0; c < 4; ++c) {
    if (_wcsicmp(orientation, kCodes[c]) != 0) continue;
    LONG first = 0, second = 0;
    TokenNumber(names[index], 1, &first);
    TokenNumber(names[index], 3, &second);
    size_t at = PrivateDevmode::kOffManualDuplexTable + 32 * static_cast<size_t>(slot - 1) + 8 * c;
    Put32(pdm, at, static_cast<DWORD>(first));
    Put32(pdm, at + 4, static_cast<DWORD>(second));
    return;
  }
}

// Returns TRUE whenever both lists load, even if no entry was stored.
BOOL CFeatureModel::LoadManualDuplexDialogItems() {
  BYTE* oem = OemDm();
  if (!oem) return FALSE;
  WCHAR **keywords = nullptr, **names = nullptr;
  DWORD nk = 0, nn = 0;
  BOOL result = FALSE;
  if (GetFeatureOptionKeywords(m_param, u"QXManualDuplexDialogItems", &keywords, &nk, OEMCUIP_DOCPROP) == HR_OK &&
      GetFeatureOptionNames(m_param, u"QXManualDuplexDialogItems", &names, &nn) == HR_OK) {
    for (DWORD i = 0; i < nk && i < nn; ++i) {
      WCHAR orientation[64];
      int slot = ParseManualDuplexItemKeyword(keywords, i, orientation);
      if (slot != 0) StoreManualDuplexItemNumbers(names, oem, i, slot, orientation);
    }
    result = TRUE;
  }
  FreeStringArray(keywords, nk);
  FreeStringArray(names, nn);
  return result;
}

BOOL CFeatureModel::GetManualFeedOrientation() {
  BYTE* oem = OemDm();
  if (!m_param || !oem) return FALSE;
  using namespace PrivateDevmode;
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  if (GetFeatureOptionKeywords(m_param, u"QXManualFeedOrientation", &keywords, &count, OEMCUIP_DOCPROP) != HR_OK) {
    // Without the feature, manual feed counts as face-down and the result is still TRUE.
    Put32(oem, kOffManualFeedFaceUp, 0);
    return TRUE;
  }
  bool straight = Get32(oem, kOffStraightPath) != 0;
  // A later FACEUP or FACEDOWN overrides an earlier one. With the straight path on, the first SPP_
  // keyword decides and ends the scan.
  for (DWORD i = 0; i < count; ++i) {
    if (_wcsicmp(keywords[i], u"FACEUP") == 0) Put32(oem, kOffManualFeedFaceUp, 1);
    if (_wcsicmp(keywords[i], u"FACEDOWN") == 0) Put32(oem, kOffManualFeedFaceUp, 0);
    if (straight && _wcsicmp(keywords[i], u"SPP_FACEUP") == 0) {
      Put32(oem, kOffManualFeedFaceUp, 1);
      break;
    }
    if (straight && _wcsicmp(keywords[i], u"SPP_FACEDOWN") == 0) {
      Put32(oem, kOffManualFeedFaceUp, 0);
      break;
    }
  }
  FreeStringArray(keywords, count);
  return TRUE;
}

// Always returns 0. The array has `count` slots (at least one allocated). A slot stays null when
// its id pointer is null, points to 0, or the string fails to load. The caller frees the entries
// and the array.
int CFeatureModel::LoadStringList(const DWORD* const* ids, DWORD count, WCHAR*** texts) {
  if (!texts) return 0;
  *texts = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * (count ? count : 1)));
  if (!*texts) return 0;
  for (DWORD i = 0; ids && i < count; ++i) {
    WCHAR text[256] = {};
    if (ids[i] && *ids[i] && LoadStringById(*ids[i], text)) (*texts)[i] = CopyText(text);
  }
  return 0;
}

// Returns 0 both for a match at index 0 and for no match at all.
int CFeatureModel::FindNameInList(LPCWSTR text, WCHAR** texts, DWORD count) {
  for (DWORD i = 0; text && texts && i < count; ++i) {
    if (texts[i] && _wcsicmp(texts[i], text) == 0) return static_cast<int>(i);
  }
  return 0;
}

// Accepts only digits with at most one point, so "12.5" is TRUE while "1.2.3" and "-1" are FALSE.
// Null or empty text is TRUE.
BOOL CFeatureModel::IsDecimalText(LPCWSTR text) {
  int points = 0;
  for (; text && *text; ++text) {
    if (*text == u'.') {
      if (++points > 1) return FALSE;
    } else if (*text < u'0' || *text > u'9') {
      return FALSE;
    }
  }
  return TRUE;
}
