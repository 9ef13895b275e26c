// The administrator's preconfiguration of the document settings: the administrator's watermark
// written into the private devmode and kept as a pool watermark of the printer.
#include <cstring>

#include "CFeatureModel.h"
#include "CHelperXmlRules.h"
#include "CWaterMarkManager.h"
#include "DevmodeFields.h"
#include "DmcStoreNames.h"
#include "PrivateDevmode.h"

namespace {

// The administrator's watermark name per stored value, and the pool slot it takes.
struct PresetWatermarkRow {
  const char16_t* value;
  DWORD stringId;
  DWORD kind;
};
// Maps the stored watermark value, compared without regard to case, to a resource string id and a
// pool kind; "None" takes kind 0.
constexpr PresetWatermarkRow kPresetWatermarkRows[] = {
    {u"Draft", 878, 2}, {u"Confidential", 879, 1}, {u"SAMPLE", 880, 3}, {u"None", 874, 0}};
// Used, with kind 0, when the row's string cannot be loaded.
constexpr WCHAR kPresetNoneName[] = u" [none]";

// One text of the administrator's private-devmode items (256 characters); false when missing.
bool ReadPresetDevModeItem(HANDLE hPrinter, LPCWSTR name, WCHAR* out) {
  // Cleared first, so a failed read leaves an empty text.
  out[0] = 0;
  WCHAR data[257] = {};
  DWORD type = 0, needed = 0;
  // The size passed is one WCHAR short of the buffer, so data[256] stays zero even when the stored
  // value fills the read. Only REG_SZ values are accepted.
  if (!hPrinter || GetPrinterDataExW(hPrinter, kDmcDevModeItemsKey, name, &type, reinterpret_cast<LPBYTE>(data),
                                     sizeof(data) - sizeof(WCHAR), &needed) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  lstrcpynW(out, data, 256);
  return true;
}

// Zeroes the whole 256-WCHAR field before copying at most 255 characters, so the field always ends
// with a terminator and no old tail remains.
void PutPresetText(BYTE* pdm, size_t offset, LPCWSTR text) {
  std::memset(pdm + offset, 0, 256 * sizeof(WCHAR));
  std::memcpy(pdm + offset, text, static_cast<size_t>(std::min(lstrlenW(text), 255)) * sizeof(WCHAR));
}

}  // namespace

// Returns 1 for every font so that enumeration continues. It re-reads the WMFont preset for each
// TrueType font and writes it into the devmode only on an exact, case-sensitive match with an
// installed face name.
int CALLBACK CFeatureModel::EnumWatermarkFontProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD fontType,
                                                  LPARAM lParam) {
  auto* param = reinterpret_cast<POEMCUIPPARAM>(lParam);
  if (!font || !param || !param->pOEMDM || fontType != TRUETYPE_FONTTYPE) return 1;
  WCHAR wanted[256];
  if (ReadPresetDevModeItem(param->hPrinter, u"WMFont", wanted) && lstrcmpW(font->lfFaceName, wanted) == 0) {
    PutPresetText(static_cast<BYTE*>(param->pOEMDM), PrivateDevmode::kOffWatermarkFont, wanted);
  }
  return 1;
}

// A Watermarks value found in the table gives that row's kind and loaded name; any other value is
// used as its own name with kind 4. With no preset, kind stays 0 and the devmode text is
// untouched, but the font check and the store still run.
int CFeatureModel::ApplyWatermarkPreconfig() {
  if (!m_param || !m_param->pOEMDM) return 0;
  auto* pdm = static_cast<BYTE*>(m_param->pOEMDM);
  DWORD kind = 0;
  WCHAR value[256];
  if (ReadPresetDevModeItem(m_param->hPrinter, u"Watermarks", value)) {
    WCHAR name[256];
    lstrcpynW(name, value, 256);
    kind = 4;
    for (const PresetWatermarkRow& row : kPresetWatermarkRows) {
      if (_wcsicmp(value, row.value) != 0) continue;
      kind = row.kind;
      if (!LoadStringById(row.stringId, name)) {
        lstrcpynW(name, kPresetNoneName, 256);
        kind = 0;
      }
      break;
    }
    PutPresetText(pdm, PrivateDevmode::kOffWatermarkName, name);
    PutPresetText(pdm, PrivateDevmode::kOffWatermarkText, name);
  }
  // The screen DC serves only to enumerate installed fonts for EnumWatermarkFontProc.
  if (HDC screen = GetDC(nullptr)) {
    EnumFontsW(screen, nullptr, &CFeatureModel::EnumWatermarkFontProc, reinterpret_cast<LPARAM>(m_param));
    ReleaseDC(nullptr, screen);
  }
  StoreWatermarkPreconfig(kind);
  return 1;
}

// Builds a pool entry from the devmode, whose name, text and font were written above. The name
// doubles as the entry's text, and the other fields are read at fixed devmode offsets.
void CFeatureModel::StoreWatermarkPreconfig(DWORD kind) {
  if (!m_param || !m_param->pOEMDM || !m_param->hPrinter) return;
  const auto* pdm = static_cast<const BYTE*>(m_param->pOEMDM);
  WatermarkEntry entry{};
  lstrcpynW(entry.szName, reinterpret_cast<const WCHAR*>(pdm + PrivateDevmode::kOffWatermarkName), 256);
  lstrcpynW(entry.szText, entry.szName, 256);
  lstrcpynW(entry.szFontName, reinterpret_cast<const WCHAR*>(pdm + PrivateDevmode::kOffWatermarkFont), 256);
  entry.nAngle = Field<DWORD>(pdm, 1772);
  entry.nSize = Field<DWORD>(pdm, 1776);
  entry.nAngleKind = Field<BYTE>(pdm, 1780);
  entry.nShade = Field<BYTE>(pdm, 1784);
  entry.nStyle = Field<BYTE>(pdm, 1788);
  entry.nColor = Field<DWORD>(pdm, 1796);
  CWaterMarkManager pool;
  pool.StoreEntry(&entry, FALSE, m_param->hPrinter, static_cast<int>(kind));
}

namespace {

// Takes `flag` into the item's flags when `set`, out of them otherwise.
void SetPresetItemFlag(POPTITEM item, DWORD flag, bool set) {
  // OR-ing sets the flag, and AND-ing with its complement clears it, leaving every other flag bit
  // unchanged.
  if (set) {
    item->Flags |= flag;
  } else {
    item->Flags &= ~flag;
  }
}

}  // namespace

// Only the first six quality groups can be hidden by the rules; any later option is always shown.
// Each change is reported with an unchanged selection. The PostScript PDL uses the JCL-prefixed
// turbo keyword.
void CFeatureModel::ApplyQualityGroupPreconfig(CHelperXmlRules* rules) {
  if (!rules || !m_param || !m_param->poemuiobj || !m_param->pOEMDM) return;
  POPTITEM item = nullptr;
  if (FindOptItemByKeyword(m_param, u"PrintQualityGroup", &item) == HR_OK && item && item->pOptType) {
    for (WORD i = 0; i < item->pOptType->Count; ++i) {
      const bool hidden = i < 6 && rules->m_qualityGroupHidden[i] == 1;
      if (hidden) {
        item->pOptType->pOptParam[i].Flags |= OPTPF_HIDE;
      } else {
        item->pOptType->pOptParam[i].Flags &= ~OPTPF_HIDE;
      }
    }
    ReportChange(m_param, item, item->Sel, OEMCUIP_DOCPROP, item->Sel);
  }
  item = nullptr;
  if (FindOptItemByKeyword(m_param, m_pdl == PrivateDevmode::PDL_PS ? u"JCLQXTurboMode" : u"QXTurboMode", &item) == HR_OK && item) {
    // State 2 disables the item; any other state enables it again.
    SetPresetItemFlag(item, OPTIF_DISABLED, rules->m_turboModeState == 2);
    ReportChange(m_param, item, item->Sel, OEMCUIP_DOCPROP, item->Sel);
  }
  item = nullptr;
  if (FindOptItemByKeyword(m_param, u"QXPhotoPaperPrinting", &item) == HR_OK && item) {
    SetPresetItemFlag(item, OPTIF_DISABLED, rules->m_photoPaperState == 2);
    ReportChange(m_param, item, item->Sel, OEMCUIP_DOCPROP, item->Sel);
  }
}

// The group is selected only when the chosen group is not hidden and its probed position lies
// within the option count; otherwise the current selection stays. The PrintQuality preset is
// applied only when the group item exists.
void CFeatureModel::ApplyQualityPreconfig(CHelperXmlRules* rules) {
  if (!rules || !m_param) return;
  POPTITEM item = nullptr;
  if (FindOptItemByKeyword(m_param, u"PrintQualityGroup", &item) == HR_OK && item && item->pOptType) {
    item->Flags |= OPTIF_CHANGED;
    const DWORD group = rules->m_selectedQualityGroup;
    if (!(group < 6 && rules->m_qualityGroupHidden[group] == 1)) {
      const int position = ProbeOptionPosition(m_param, rules->m_qualityGroupValue, u"PrintQualityGroup", item);
      if (position >= 0 && position < item->pOptType->Count) {
        const LONG previous = item->Sel;
        item->Sel = position;
        ReportChange(m_param, item, previous, OEMCUIP_DOCPROP, position);
      }
    }
    if (rules->m_printQualityOption[0]) {
      SelectOptionByKeyword(m_param, u"PrintQuality", rules->m_printQualityOption, OEMCUIP_DOCPROP);
    }
  }
  // Turbo mode and photo-paper printing take the preset's choice unless the preset disabled them.
  auto presetChoice = [&](LPCWSTR feature, DWORD state, DWORD choice) {
    POPTITEM own = nullptr;
    if (FindOptItemByKeyword(m_param, feature, &own) != HR_OK || !own || !own->pOptType) return;
    own->Flags |= OPTIF_CHANGED;
    // Disabled features are forced to their first option; otherwise the preset choice must index
    // an existing option, or nothing changes.
    const LONG selection = state == 2 ? 0 : static_cast<LONG>(choice);
    if (selection >= own->pOptType->Count) return;
    const LONG previous = own->Sel;
    own->Sel = selection;
    ReportChange(m_param, own, previous, OEMCUIP_DOCPROP, selection);
  };
  presetChoice(m_pdl == PrivateDevmode::PDL_PS ? u"JCLQXTurboMode" : u"QXTurboMode", rules->m_turboModeState, rules->m_turboModeOff);
  presetChoice(u"QXPhotoPaperPrinting", rules->m_photoPaperState, rules->m_photoPaperChoice);
  // The resolution, its enhancement and the screen frequency the preset names.
  if (rules->m_resolutionOption[0]) {
    SelectOptionByKeyword(m_param, u"Resolution", rules->m_resolutionOption, OEMCUIP_DOCPROP);
  }
  if (rules->m_enhancementOption[0]) {
    SelectOptionByKeyword(m_param, m_pdl == PrivateDevmode::PDL_PS ? u"JCLCrispel" : u"Crispel", rules->m_enhancementOption,
                          OEMCUIP_DOCPROP);
  }
  if (rules->m_lpiOption[0]) SelectOptionByKeyword(m_param, u"QXLpiSelection", rules->m_lpiOption, OEMCUIP_DOCPROP);
}

// Fails unless the media item, its selection and that option's data are all valid. The keyword
// from OptionNameToKeyword is copied into a 256-WCHAR buffer, and the allocation is freed in every
// case.
BOOL CFeatureModel::CurrentMediaTypeKeyword(WCHAR* keyword) {
  POPTITEM media = nullptr;
  if (!m_param || FindOptItemByDMPubID(m_param, DMPUB_MEDIATYPE, -1, &media) != HR_OK || !media ||
      !media->pOptType || media->Sel < 0 || media->Sel >= media->pOptType->Count ||
      !media->pOptType->pOptParam[media->Sel].pData) {
    return FALSE;
  }
  WCHAR* found = nullptr;
  const BOOL known =
      OptionNameToKeyword(m_param, u"MediaType", media->pOptType->pOptParam[media->Sel].pData, &found) == HR_OK && found;
  if (known) lstrcpynW(keyword, found, 256);
  LocalFree(found);
  return known;
}

// Each name in the rules changes only when its lookup succeeds; otherwise the previous value
// stays.
void CFeatureModel::StoreMediaAndQualityNames(CHelperXmlRules* rules) {
  if (!rules || !m_param) return;
  WCHAR keyword[256];
  if (CurrentMediaTypeKeyword(keyword)) lstrcpynW(rules->m_mediaTypeValue, keyword, kXmlValueChars);
  WCHAR* group = nullptr;
  if (GetFeatureOption(m_param, u"PrintQualityGroup", &group) == HR_OK && group) {
    lstrcpynW(rules->m_qualityGroupValue, group, kXmlValueChars);
  }
  LocalFree(group);
}
