// The device query's appliers: placeholders that ask for the device's values, and the stored
// answers turned into the installable options of the Device Settings tree.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CDeviceQuery.h"

#include "DeviceOptionMatch.h"
#include "DevmodeFields.h"
#include "platform/Platform.h"

namespace {

// Every text the appliers keep from the device (models, names) fits a slot of this many characters
// with its terminator.
constexpr DWORD kDeviceTextSlot = 256;
// Option models kept for one paper-handling device.
constexpr DWORD kOptionModelSlots = 6;
// The number placeholder, and a count of option models as the device may report it.
constexpr DWORD kNumberPlaceholder = 6400;
// This is the type written for each paper-handling device while placeholders are stored.
constexpr DWORD kTypePlaceholder = 2;

// HideHelperFeatures hides these features. The output-bin and finisher matching below reads and
// selects several of them.
constexpr const char16_t* kHelperFeatureKeywords[] = {
    u"QXInstallableTrayFeatureName", u"QXInstallableTraySize", u"QXInstallableTrayName",
    u"QXInstallableHCO",             u"QXInstallableFinisher", u"QXMOutputBinHCOMap",
    u"QXMOutputBinHCOPMLMap",        u"QXOutputBinPMLRange",
};

// The tree the appliers work on: the core driver's items and its interface to report changes.
bool ApplierHasTree(POEMCUIPPARAM param) {
  // Every tree change goes through DrvUpdateUISetting, so an item list, a non-zero count and that
  // callback are all required.
  return param && param->pDrvOptItems && param->cDrvOptItems && param->poemuiobj && param->poemuiobj->pOemUIProcs &&
         param->poemuiobj->pOemUIProcs->DrvUpdateUISetting;
}

// This upper-cases a copy in place. An empty text is returned as is.
std::u16string ApplierUpper(std::u16string text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// An empty prefix never matches, so an empty keyword cannot select an option.
bool ApplierStartsWith(const std::u16string& text, const std::u16string& prefix) {
  return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// A model text that names a device: neither missing, empty nor the placeholder " ".
bool ApplierIsModel(const WCHAR* model) { return model && model[0] && lstrcmpW(model, u" ") != 0; }

// The option keywords of a feature (mode 2), freed with the object.
struct ApplierKeywords {
  // The list is freed with its count on every exit of the enclosing scope, including early
  // returns.
  ~ApplierKeywords() { CDriverHelper::FreeStringArray(list, count); }
  WCHAR** list = nullptr;
  DWORD count = 0;
};

}  // namespace

// In mode 0 the " " placeholder is written and the write's result returned. Otherwise the device's
// answer is required. The optional copy is a 256-character LocalAlloc buffer, cut to 255
// characters, for the caller to LocalFree. It stays null if allocation fails, yet TRUE is still
// returned.
BOOL CDeviceQuery::ApplyModelName(int mode, WCHAR** copy) {
  if (copy) *copy = nullptr;
  if (mode == 0) return WriteStoreText(u"MODEL_NAME", u" ");
  std::u16string name;
  if (!ReadAnsweredText(u"MODEL_NAME", &name)) return FALSE;
  if (copy) {
    *copy = static_cast<WCHAR*>(LocalAlloc(LPTR, kDeviceTextSlot * sizeof(WCHAR)));
    if (*copy) lstrcpynW(*copy, name.c_str(), kDeviceTextSlot);
  }
  return TRUE;
}

// Only the placeholder is written. No answer is applied.
void CDeviceQuery::ApplySerialNumber(int mode) {
  if (mode == 0) WriteStoreText(u"SERIAL_NUMBER", u" ");
}

void CDeviceQuery::ApplyMemory(int mode) {
  if (mode == 0) {
    WriteStoreNumber(u"hrMemorySize", kNumberPlaceholder);
    return;
  }
  DWORD kb = 0;
  if (ReadAnsweredNumber(u"hrMemorySize", &kb)) SelectMemoryOption(kb);
}

// Under the PostScript core driver (m_pdl 3) the feature is InstalledMemory and a trailing
// HelpIndex option is left out. Each option keyword is parsed into a range and its lower bound
// kept; an option that cannot be parsed keeps 0.
void CDeviceQuery::SelectMemoryOption(DWORD memoryKb) {
  if (!ApplierHasTree(m_param)) return;
  const bool ps = m_pdl == 3;
  LPCWSTR feature = ps ? u"InstalledMemory" : u"Memory";
  ApplierKeywords options;
  if (GetFeatureOptionKeywords(m_param, feature, &options.list, &options.count, OEMCUIP_PRNPROP) != HR_OK) return;
  DWORD count = options.count;
  if (ps && count && lstrcmpW(options.list[count - 1], u"HelpIndex") == 0) --count;
  if (!count) return;
  std::vector<int> lower(count, 0);
  for (DWORD i = 0; i < count; ++i) {
    CHAR* narrow = nullptr;
    int low = 0, high = 0;
    if (WideToNarrow(options.list[i], &narrow, CP_ACP) && ParseMemoryRange(static_cast<int>(m_pdl), narrow, &low, &high)) {
      lower[i] = low;
    }
    // The narrow copy is freed in every case, including when conversion failed and it stayed null.
    LocalFree(narrow);
  }
  // The answer is divided by 1024 before matching, e.g. 524288 becomes 512.
  const size_t index = deviceoption::PickMemoryOption(lower, static_cast<int>(memoryKb >> 10));
  SelectTreeOption(m_param, feature, static_cast<DWORD>(index), OEMCUIP_PRNPROP);
}

// In mode 0 the 6400 placeholder goes into the printer's DEFAULT-DUPLEX-MODE data as well as the
// store. In mode 1, whether the device answered decides. Without an answer, the printer data
// counts as installed once something replaced the placeholder: 6400 means not installed, any other
// value means installed.
void CDeviceQuery::ApplyDuplexUnit(int mode) {
  if (mode == 0) {
    DWORD placeholder = kNumberPlaceholder;
    if (m_hPrinter) {
      SetPrinterDataW(m_hPrinter, const_cast<LPWSTR>(u"DEFAULT-DUPLEX-MODE"), REG_DWORD,
                      reinterpret_cast<LPBYTE>(&placeholder), sizeof placeholder);
    }
    WriteStoreNumber(u"prtMediaPathType2", kNumberPlaceholder);
    WriteStoreNumber(u"prtConsoleLocalization", kNumberPlaceholder);
    return;
  }
  BYTE* data = nullptr;
  DWORD size = 0;
  // The stored value must exist before anything is applied. Its bytes are only freed.
  if (!ReadStoredValue(u"prtMediaPathType2", &data, &size)) return;
  LocalFree(data);
  BOOL installed = ReadAnsweredNumber(u"prtMediaPathType2", nullptr);
  DWORD duplexMode = 0;
  if (!installed && m_hPrinter && ::ReadPrinterDword(m_hPrinter, u"DEFAULT-DUPLEX-MODE", &duplexMode)) {
    installed = duplexMode != kNumberPlaceholder;
  }
  SetInstalledFlag(u"DuplexUnit", installed);
}

void CDeviceQuery::ApplyHardDisk(int mode) {
  // The unit counts as installed if any one of the three disks answers a matching media type.
  static constexpr const char16_t* kDisks[] = {u"hrDiskStorageMedia2", u"hrDiskStorageMedia3", u"hrDiskStorageMedia4"};
  if (mode == 0) {
    for (LPCWSTR disk : kDisks) WriteStoreNumber(disk, kNumberPlaceholder);
    return;
  }
  BOOL installed = FALSE;
  for (LPCWSTR disk : kDisks) {
    DWORD media = 0;
    // 3 a hard disk, 8 a RAM disk.
    if (ReadAnsweredNumber(disk, &media) && (media == 3 || media == 8)) installed = TRUE;
  }
  SetInstalledFlag(u"PrinterHardDisk", installed);
}

// In mode 0, each of the six devices gets a " " model, type 2 and a single zero memory byte. In
// mode 1, the models are reloaded into m_phdModels, replacing earlier ones. The " " placeholder
// (bytes 0x20, 0x00) passes the check below as a model, and ApplierIsModel rejects it later.
void CDeviceQuery::ApplyPaperHandlingDevices(int mode) {
  WCHAR name[64];
  if (mode == 0) {
    static const BYTE kNoMemory = 0;
    for (int n = 1; n <= 6; ++n) {
      wnsprintfW(name, std::size(name), u"PHD%d-MODEL", n);
      WriteStoreText(name, u" ");
      wnsprintfW(name, std::size(name), u"PHD%d-TYPE", n);
      WriteStoreNumber(name, kTypePlaceholder);
      wnsprintfW(name, std::size(name), u"PHD%d-DEVICE-MEMORY", n);
      WriteStoreBytes(name, &kNoMemory, 1);
    }
    return;
  }
  int mailboxMode = 0;
  for (int n = 1; n <= 6; ++n) {
    LocalFree(m_phdModels[n - 1]);
    m_phdModels[n - 1] = nullptr;
    wnsprintfW(name, std::size(name), u"PHD%d-MODEL", n);
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!ReadStoredValue(name, &data, &size)) continue;
    // A single byte is no text; a longer one is cut to its slot.
    if (size >= 2 && (data[0] || data[1])) {
      auto* model = static_cast<WCHAR*>(LocalAlloc(LPTR, kDeviceTextSlot * sizeof(WCHAR)));
      if (model) {
        // The model is cut to 255 units, e.g. 600 bytes give 300 units, then 255. The zeroed
        // allocation keeps the terminator.
        DWORD units = std::min<DWORD>(size / 2, kDeviceTextSlot - 1);
        std::memcpy(model, data, units * sizeof(WCHAR));
        m_phdModels[n - 1] = model;
      }
    }
    LocalFree(data);
    // The mailbox mode comes from the first device with a model whose memory record has first byte
    // 1 and second byte 1 to 4. The one-byte placeholder never qualifies.
    if (mailboxMode || !m_phdModels[n - 1]) continue;
    wnsprintfW(name, std::size(name), u"PHD%d-DEVICE-MEMORY", n);
    if (ReadStoredValue(name, &data, &size)) {
      if (size >= 2 && data[0] == 1 && data[1] >= 1 && data[1] <= 4) mailboxMode = data[1];
      LocalFree(data);
    }
  }
  // Output bins are reapplied on every mode-1 pass, even when no model was read. The mailbox mode
  // is set only when one was found.
  ApplyAccessoryOutputBins(m_phdModels);
  if (mailboxMode) ApplyMailboxMode(mailboxMode);
}

void CDeviceQuery::ApplyMailboxMode(int mode) {
  if (mode < 1 || mode > 4 || !ApplierHasTree(m_param)) return;
  SelectOptionByKeyword(m_param, u"MailboxModes", deviceoption::kMailboxModes[mode - 1], OEMCUIP_PRNPROP);
}

// The fallback is the first "none" option, or index 0 if there is none. The other options are
// tried in order until ApplyOutputAccessories matches one. Each try also resets and may reselect
// the helper features, so the last try's side effects remain.
void CDeviceQuery::ApplyAccessoryOutputBins(WCHAR** phdModels) {
  if (!ApplierHasTree(m_param)) return;
  ApplierKeywords options;
  if (GetFeatureOptionKeywords(m_param, u"AccessoryOutputBins", &options.list, &options.count, OEMCUIP_PRNPROP) !=
      HR_OK) {
    return;
  }
  DWORD fallback = 0;
  for (DWORD i = 0; i < options.count; ++i) {
    if (deviceoption::IsNoneOption(options.list[i])) {
      fallback = i;
      break;
    }
  }
  DWORD chosen = fallback;
  for (DWORD i = 0; i < options.count; ++i) {
    if (i != fallback && ApplyOutputAccessories(phdModels, options.list[i])) {
      chosen = i;
      break;
    }
  }
  SelectOptionByIndex(m_param, u"AccessoryOutputBins", static_cast<int>(chosen), OEMCUIP_PRNPROP);
}

// A match requires a QXInstallableHCO keyword that starts with the accessory and yields a model
// token matching one of the six device models. A null model array never matches.
BOOL CDeviceQuery::ApplyOutputAccessories(WCHAR** phdModels, LPCWSTR accessory) {
  if (!ApplierHasTree(m_param) || !accessory || !accessory[0]) return FALSE;
  const std::u16string wanted = accessory;
  BOOL matched = FALSE;
  {
    ApplierKeywords installable;
    if (GetFeatureOptionKeywords(m_param, u"QXInstallableHCO", &installable.list, &installable.count,
                                 OEMCUIP_PRNPROP) == HR_OK) {
      for (DWORD i = 0; i < installable.count && !matched; ++i) {
        std::u16string keyword = installable.list[i];
        if (!ApplierStartsWith(keyword, wanted)) continue;
        std::u16string token;
        if (!deviceoption::ModelToken(keyword.c_str(), &token)) continue;
        for (int n = 0; n < 6 && !matched && phdModels; ++n) {
          matched = ApplierIsModel(phdModels[n]) && deviceoption::AccessoryMatchesModel(phdModels[n], accessory, token.c_str());
        }
      }
    }
  }

  // Both helper features go back to option 0 on every call, before any matching.
  SelectOptionByIndex(m_param, u"QXOutputBinPMLRange", 0, OEMCUIP_PRNPROP);
  SelectOptionByIndex(m_param, u"QXMOutputBinHCOMap", 0, OEMCUIP_PRNPROP);
  WCHAR modelKeyword[kDeviceTextSlot] = {};
  const bool haveModel = GetModelKeyword(modelKeyword) != FALSE;
  // For example, model keyword "ModelA" and accessory "Stacker" give "ModelA-Stacker". Without a
  // model keyword only the accessory prefix is tried.
  const std::u16string withModel = haveModel ? std::u16string(modelKeyword) + u"-" + wanted : std::u16string();
  auto findOption = [&](const ApplierKeywords& options) -> int {
    for (DWORD i = 0; i < options.count; ++i) {
      std::u16string keyword = options.list[i];
      if (ApplierStartsWith(keyword, wanted) || (haveModel && ApplierStartsWith(keyword, withModel))) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };

  bool mapSelected = false;
  if (matched) {
    // The PML map is reset to 0 first. The display name of the map option found is then selected
    // by name in QXOutputBinPMLRange.
    SelectOptionByIndex(m_param, u"QXMOutputBinHCOPMLMap", 0, OEMCUIP_PRNPROP);
    ApplierKeywords pmlMap;
    if (GetFeatureOptionKeywords(m_param, u"QXMOutputBinHCOPMLMap", &pmlMap.list, &pmlMap.count, OEMCUIP_PRNPROP) ==
        HR_OK) {
      int found = findOption(pmlMap);
      if (found >= 0) {
        SelectOptionByIndex(m_param, u"QXMOutputBinHCOPMLMap", found, OEMCUIP_PRNPROP);
        WCHAR* range = nullptr;
        POPTITEM rangeItem = nullptr;
        if (OptionKeywordToName(m_param, u"QXMOutputBinHCOPMLMap", pmlMap.list[found], &range) == HR_OK &&
            FindOptItemByKeyword(m_param, u"QXOutputBinPMLRange", &rangeItem) == HR_OK) {
          SelectOptionByName(m_param, rangeItem, range, OEMCUIP_PRNPROP);
        }
        LocalFree(range);
      }
    }
    ApplierKeywords binMap;
    if (GetFeatureOptionKeywords(m_param, u"QXMOutputBinHCOMap", &binMap.list, &binMap.count, OEMCUIP_PRNPROP) ==
        HR_OK) {
      int found = findOption(binMap);
      // The bin map is written to the printer only when its selection succeeded. The value name is
      // the chosen keyword.
      if (found >= 0 && SelectOptionByIndex(m_param, u"QXMOutputBinHCOMap", found, OEMCUIP_PRNPROP) == HR_OK) {
        mapSelected = true;
        WriteOutputBinMap(binMap.list[found]);
      }
    }
  }
  // Without a matched map, the map is selected by the model keyword. It is written only when that
  // changed the item's selection, so an option that was already current writes nothing.
  if (!mapSelected && haveModel) {
    POPTITEM mapItem = nullptr;
    if (FindOptItemByKeyword(m_param, u"QXMOutputBinHCOMap", &mapItem) == HR_OK) {
      LONG before = mapItem->Sel;
      SelectOptionByKeyword(m_param, u"QXMOutputBinHCOMap", modelKeyword, OEMCUIP_PRNPROP);
      if (mapItem->Sel != before) WriteOutputBinMap(modelKeyword);
    }
  }
  return matched;
}

// The list is double-terminated. `units` counts every string with its terminator, and one more
// unit covers the final null. For "A-B": "A\0B\0\0" gives 4 units, so 10 bytes are written.
void CDeviceQuery::WriteOutputBinMap(LPCWSTR valueName) {
  WCHAR* list = SplitOptionList(u"QXMOutputBinHCOMap");
  if (!list) return;
  DWORD units = 0;
  while (list[units]) units += static_cast<DWORD>(lstrlenW(list + units)) + 1;
  if (m_hPrinter) {
    SetPrinterDataW(m_hPrinter, const_cast<LPWSTR>(valueName), REG_MULTI_SZ, reinterpret_cast<LPBYTE>(list),
                    (units + 1) * sizeof(WCHAR));
  }
  LocalFree(list);
}

// This takes the display name of the feature's current option and turns each '-' into a
// terminator. The zeroed allocation of length+2 supplies the closing pair. A leading or doubled
// '-' yields an empty string, which ends the list as WriteOutputBinMap reads it.
WCHAR* CDeviceQuery::SplitOptionList(LPCWSTR feature) {
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, feature, &option) != HR_OK) return nullptr;
  WCHAR* name = nullptr;
  int found = OptionKeywordToName(m_param, feature, option, &name);
  LocalFree(option);
  if (found != HR_OK || !name) return nullptr;
  int length = lstrlenW(name);
  auto* list = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(length + 2) * sizeof(WCHAR)));
  if (list) {
    for (int i = 0; i < length; ++i) list[i] = name[i] == u'-' ? u'\0' : name[i];
  }
  LocalFree(name);
  return list;
}

// `text` must hold kDeviceTextSlot characters. The model answer is cut to 255, trailing spaces are
// dropped and inner spaces become '_': "Model A  " becomes "Model_A". An all-space answer returns
// FALSE with `text` empty.
BOOL CDeviceQuery::GetModelKeyword(WCHAR* text) {
  if (!text) return FALSE;
  text[0] = 0;
  std::u16string name;
  if (!ReadAnsweredText(u"MODEL_NAME", &name)) return FALSE;
  if (name.size() >= kDeviceTextSlot) name.resize(kDeviceTextSlot - 1);
  while (!name.empty() && name.back() == u' ') name.pop_back();
  if (name.empty()) return FALSE;
  for (char16_t& c : name) {
    if (c == u' ') c = u'_';
  }
  lstrcpynW(text, name.c_str(), kDeviceTextSlot);
  return TRUE;
}

// In mode 0, each device's stored option count is clamped to 6 (and written back if it was
// larger), and a " " model is written for each option. In mode 1, each device's option models are
// loaded, applied and freed in turn.
void CDeviceQuery::ApplyFinisherOptions(int mode) {
  WCHAR name[64];
  // Each device's pass may find a unit; a later device without it does not undo that.
  if (mode == 1) m_finisherMatches = 0;
  for (int n = 1; n <= 6; ++n) {
    wnsprintfW(name, std::size(name), u"PHD%d-NUMBER-OF-OPTIONS", n);
    BYTE* data = nullptr;
    DWORD size = 0;
    DWORD count = 0;
    if (ReadStoredValue(name, &data, &size)) {
      // The count is the first byte of the stored value. A missing or empty value gives 0.
      count = size ? data[0] : 0;
      LocalFree(data);
    }
    if (mode == 0) {
      if (count > kOptionModelSlots) {
        count = kOptionModelSlots;
        WriteStoreNumber(name, count);
      }
      for (DWORD k = 1; k <= count; ++k) {
        wnsprintfW(name, std::size(name), u"PHD%d-OPTIONS-MODEL-%d", n, static_cast<int>(k));
        WriteStoreText(name, u" ");
      }
      continue;
    }
    count = std::min(count, kOptionModelSlots);
    if (!count) continue;
    for (DWORD k = 1; k <= count; ++k) {
      WCHAR*& model = m_optionModels[k - 1];
      LocalFree(model);
      model = static_cast<WCHAR*>(LocalAlloc(LPTR, kDeviceTextSlot * sizeof(WCHAR)));
      wnsprintfW(name, std::size(name), u"PHD%d-OPTIONS-MODEL-%d", n, static_cast<int>(k));
      if (model && ReadStoredValue(name, &data, &size)) {
        // A model that cannot be read, or is under two bytes, stays an empty zeroed text.
        if (size >= 2) std::memcpy(model, data, std::min<DWORD>(size / 2, kDeviceTextSlot - 1) * sizeof(WCHAR));
        LocalFree(data);
      }
    }
    ApplyPunchAndInserter(m_optionModels, count);
    for (WCHAR*& model : m_optionModels) {
      LocalFree(model);
      model = nullptr;
    }
  }
}

// For the punch unit (bit 0) and post-inserter (bit 1), the first non-"none" option matching a
// model is chosen. The fallback is the last "none" option seen before that, or index 0. Once an
// earlier device matched a feature, a later non-matching device leaves that selection alone.
void CDeviceQuery::ApplyPunchAndInserter(WCHAR** optionModels, DWORD count) {
  if (!ApplierHasTree(m_param)) return;
  const LPCWSTR features[2] = {u"QXPunchUnitType", u"QXPostInsertionKit"};
  for (DWORD f = 0; f < 2; ++f) {
    LPCWSTR feature = features[f];
    ApplierKeywords options;
    if (GetFeatureOptionKeywords(m_param, feature, &options.list, &options.count, OEMCUIP_PRNPROP) != HR_OK) continue;
    DWORD fallback = 0;
    int chosen = -1;
    for (DWORD i = 0; i < options.count; ++i) {
      if (deviceoption::IsNoneOption(options.list[i])) {
        fallback = i;
      } else if (ApplyFinisher(optionModels, options.list[i], count)) {
        chosen = static_cast<int>(i);
        break;
      }
    }
    if (chosen >= 0) {
      m_finisherMatches |= 1u << f;
    } else if (m_finisherMatches & (1u << f)) {
      continue;
    }
    SelectOptionByIndex(m_param, feature, chosen >= 0 ? chosen : static_cast<int>(fallback), OEMCUIP_PRNPROP);
  }
}

// A finisher keyword qualifies when it contains the option text anywhere. Its model token,
// upper-cased, must appear within an upper-cased option model, so the comparison ignores case.
BOOL CDeviceQuery::ApplyFinisher(WCHAR** optionModels, LPCWSTR option, DWORD count) {
  if (!ApplierHasTree(m_param) || !optionModels || !option || !option[0]) return FALSE;
  count = std::min(count, kOptionModelSlots);
  ApplierKeywords finishers;
  if (GetFeatureOptionKeywords(m_param, u"QXInstallableFinisher", &finishers.list, &finishers.count, OEMCUIP_PRNPROP) !=
      HR_OK) {
    return FALSE;
  }
  for (DWORD i = 0; i < finishers.count; ++i) {
    std::u16string keyword = finishers.list[i];
    if (keyword.find(option) == std::u16string::npos) continue;
    std::u16string token;
    if (!deviceoption::ModelToken(keyword.c_str(), &token)) continue;
    token = ApplierUpper(token);
    for (DWORD k = 0; k < count; ++k) {
      if (optionModels[k] && optionModels[k][0] &&
          ApplierUpper(optionModels[k]).find(token) != std::u16string::npos) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

// This runs in mode 0 only. A readable current value is saved under C-O-S-Previous before
// 0xFFFFFFFF overwrites it.
void CDeviceQuery::ApplyCollation(int mode) {
  if (mode != 0 || !m_hPrinter) return;
  DWORD previous = 0;
  if (::ReadPrinterDword(m_hPrinter, u"COLLATE-ORIGINALS-SUPPORT", &previous)) {
    SetPrinterDataW(m_hPrinter, const_cast<LPWSTR>(u"C-O-S-Previous"), REG_DWORD, reinterpret_cast<LPBYTE>(&previous),
                    sizeof previous);
  }
  DWORD unknown = 0xFFFFFFFF;
  SetPrinterDataW(m_hPrinter, const_cast<LPWSTR>(u"COLLATE-ORIGINALS-SUPPORT"), REG_DWORD,
                  reinterpret_cast<LPBYTE>(&unknown), sizeof unknown);
}

// Answers are applied when both Talv printer values are non-zero, or when the store's DevSetUpdate
// is 1. A DevSetUpdate shorter than a DWORD counts as 0. The model lists are freed only after
// every applier ran. DevSetUpdate is then cleared, so the next call applies again only when
// forced.
void CDeviceQuery::ApplyQueryResults() {
  DWORD updateNow = 0, newInstall = 0;
  bool forced = m_hPrinter && ::ReadPrinterDword(m_hPrinter, u"TalvUpdateNow", &updateNow) && updateNow &&
                ::ReadPrinterDword(m_hPrinter, u"TalvNewInstall", &newInstall) && newInstall;
  if (!forced) {
    BYTE* data = nullptr;
    DWORD size = 0;
    DWORD pending = 0;
    if (ReadStoredValue(u"DevSetUpdate", &data, &size)) {
      if (size >= sizeof pending) std::memcpy(&pending, data, sizeof pending);
      LocalFree(data);
    }
    if (pending != 1) return;
  }
  ApplyMemory(1);
  ApplyDuplexUnit(1);
  ApplyHardDisk(1);
  ApplyPaperHandlingDevices(1);
  ApplyFinisherOptions(1);
  ApplyInputModels(1);
  ApplyTrayCapacities(1);
  ApplyMediaNames(1);
  ApplyOutputBinNames(1);
  FreeDeviceLists();
  WriteStoreNumber(u"DevSetUpdate", 0);
}

// The current option counts as installed when it is "TRUE" or "INSTALLED", ignoring case. A change
// selects index 1 for installed and 0 otherwise; an unchanged state selects nothing.
void CDeviceQuery::SetInstalledFlag(LPCWSTR feature, BOOL installed) {
  if (!ApplierHasTree(m_param)) return;
  WCHAR* option = nullptr;
  bool current = false;
  if (GetFeatureOption(m_param, feature, &option) == HR_OK && option) {
    current = _wcsicmp(option, u"TRUE") == 0 || _wcsicmp(option, u"INSTALLED") == 0;
  }
  LocalFree(option);
  if (current != (installed != FALSE)) SelectTreeOption(m_param, feature, installed ? 1 : 0, OEMCUIP_PRNPROP);
}

// An index past the item's options returns HR_BAD_ARGUMENT. A disabled target option is enabled
// only for the selection and disabled again afterwards. The core driver is told only when the
// selection changes, and receives the previous index.
int CDeviceQuery::SelectTreeOption(POEMCUIPPARAM param, LPCWSTR feature, DWORD index, DWORD mode) {
  if (!ApplierHasTree(param) || !feature) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int result = FindOptItemByKeyword(param, feature, &item);
  if (result != HR_OK) return result;
  if (index >= item->pOptType->Count) return HR_BAD_ARGUMENT;
  BYTE& flags = item->pOptType->pOptParam[index].Flags;
  const bool disabled = (flags & OPTPF_DISABLED) != 0;
  if (disabled) flags &= static_cast<BYTE>(~OPTPF_DISABLED);
  if (static_cast<LONG>(index) != item->Sel) {
    LONG previous = item->Sel;
    item->Sel = static_cast<LONG>(index);
    item->Flags |= OPTIF_CHANGED;
    param->poemuiobj->pOemUIProcs->DrvUpdateUISetting(param->poemuiobj, item, static_cast<DWORD>(previous), mode);
  }
  if (disabled) flags |= OPTPF_DISABLED;
  return HR_OK;
}

// LocalFree on null entries does nothing, so this can follow partial fills.
void CDeviceQuery::FreeDeviceLists() {
  for (WCHAR*& text : m_phdModels) {
    LocalFree(text);
    text = nullptr;
  }
  for (WCHAR*& text : m_optionModels) {
    LocalFree(text);
    text = nullptr;
  }
  for (WCHAR*& text : m_inputModels) {
    LocalFree(text);
    text = nullptr;
  }
}

void CDeviceQuery::ApplyJobRetention() {
  if (!ApplierHasTree(m_param)) return;
  for (LPCWSTR feature : {u"JobRetention", u"DeviceIsMopier"}) {
    POPTITEM item = nullptr;
    if (FindOptItemByKeyword(m_param, feature, &item) == HR_OK) CycleEnabledOptions(item);
  }
}

// Each enabled option is selected in turn, with a notification each time, so the last enabled
// option in range stays selected. Example: three options with option 1 disabled select 0 then 2.
// Under PostScript the count drops to 2, so only 0 is selected.
void CDeviceQuery::CycleEnabledOptions(POPTITEM item) {
  if (!ApplierHasTree(m_param) || !item || !item->pOptType) return;
  WORD count = item->pOptType->Count;
  // Under the PostScript core driver the item's last option is left out.
  if (m_pdl == 3 && count) --count;
  for (WORD i = 0; i < count; ++i) {
    if (item->pOptType->pOptParam[i].Flags & OPTPF_DISABLED) continue;
    LONG previous = item->Sel;
    item->Sel = i;
    item->Flags |= OPTIF_CHANGED;
    m_param->poemuiobj->pOemUIProcs->DrvUpdateUISetting(m_param->poemuiobj, item, static_cast<DWORD>(previous),
                                                        OEMCUIP_PRNPROP);
  }
}

// Each helper feature is hidden from the printer property sheet.
void CDeviceQuery::HideHelperFeatures() {
  if (!ApplierHasTree(m_param)) return;
  for (LPCWSTR feature : kHelperFeatureKeywords) HideOptItem(m_param, feature, OEMCUIP_PRNPROP);
}
