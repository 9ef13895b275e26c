// The plug-in object's administrator-configuration export: at apply time the device or document
// settings are written back through the configuration library, one tree per session, gated by the
// host process and the printer data.
#include <atomic>
#include <cstring>

#include "CHelperXmlRules.h"
#include "CUIPlugin.h"
#include "DevmodeFields.h"
#include "DmcEntryPoints.h"
#include "DmcStoreNames.h"
#include "ProcessMarks.h"

namespace {

constexpr WCHAR kExportLibraryName[] = u"cfgbroker.DLL";
// Private-devmode fields the export reads.
constexpr size_t kExpTargetPaper = 1820, kExpManualDuplex = 1888, kExpBackBin = 3096, kExpBackMedia = 3100,
                 kExpRestBin = 3104, kExpRestMedia = 3108;
// The form-source bin: the printer chooses the tray.
constexpr DWORD kExpAutoSelectBin = 15;

// Counts the export sessions whose start call succeeded; ExportSessionsOpened reads it.
std::atomic<unsigned> g_exportSessionsOpened{0};

// Compares without regard to case; a null on either side counts as unequal.
bool ExpSameText(LPCWSTR a, LPCWSTR b) { return a && b && _wcsicmp(a, b) == 0; }

// A printer-data value that a 32-byte read gets.
bool ExpValueReadable(HANDLE hPrinter, LPCWSTR name) {
  BYTE data[32] = {};
  DWORD type = 0, needed = 0;
  // A value larger than 32 bytes fails the read and counts as not readable.
  return GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, data, sizeof(data), &needed) == ERROR_SUCCESS;
}

// The last piece of the host process's file name, split at backslashes and commas.
bool ExpHostIsShell() {
  WCHAR path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A zero length, or one reaching MAX_PATH (a truncated name), counts as not the shell.
  if (!length || length >= MAX_PATH) return false;
  LPCWSTR last = path;
  // For "C:\Windows\explorer.exe" the last piece is "explorer.exe".
  for (LPCWSTR at = path; *at; ++at) {
    if (*at == u'\\' || *at == u',') last = at + 1;
  }
  return ExpSameText(last, u"explorer.exe");
}

bool ExpIsAccessoryItem(LPCWSTR item) {
  for (LPCWSTR name : {u"AccessoryOutputBins", u"QXPunchUnitType", u"QXPostInsertionKit", u"OptionalPaperSources"}) {
    if (ExpSameText(item, name)) return true;
  }
  return false;
}

// One session's calls; texts go out from writable copies, as the library's table types them.
class CExportSession {
 public:
  explicit CExportSession(const DmcEntryPoints& dmc) : m_dmc(dmc) {}
  void SetContextPRV(LPCWSTR path) {
    WCHAR copy[kDmcTextChars];
    // Each text is truncated to kDmcTextChars before it goes out.
    lstrcpynW(copy, path, kDmcTextChars);
    m_dmc.pDMCSetContextPRV(copy);
  }
  void SetContext(LPCWSTR path) {
    WCHAR copy[kDmcTextChars];
    lstrcpynW(copy, path, kDmcTextChars);
    m_dmc.pDMCSetContext(copy);
  }
  void SetContextRelative(LPCWSTR name) {
    WCHAR copy[kDmcTextChars];
    lstrcpynW(copy, name, kDmcTextChars);
    m_dmc.pDMCSetContextRelative(copy);
  }
  // The feature list of `name` (empty: the current context); false unless the library wrote a
  // whole list.
  bool EnumFeatures(LPCWSTR name, WCHAR* list) {
    WCHAR copy[kDmcTextChars];
    lstrcpynW(copy, name, kDmcTextChars);
    // The list is zeroed first, so DmcTextFits can tell whether the library left a terminator
    // inside it.
    std::memset(list, 0, kDmcListChars * sizeof(WCHAR));
    return m_dmc.pDMCEnumFeatures(copy, list) == 1 && DmcTextFits(list, kDmcListChars);
  }
  // The next token of `list`; false at the end of the list. A token that fills its buffer is
  // skipped (left empty).
  bool NextToken(WCHAR* list, WCHAR* token) {
    std::memset(token, 0, kDmcTextChars * sizeof(WCHAR));
    if (m_dmc.pDMCEnumListToken(token, list) != 1) return false;
    if (!DmcTextFits(token, kDmcTextChars)) token[0] = 0;
    return true;
  }
  int SetExport(LPCWSTR name, LPCWSTR value) {
    WCHAR n[kDmcTextChars], v[kDmcTextChars];
    lstrcpynW(n, name, kDmcTextChars);
    lstrcpynW(v, value, kDmcTextChars);
    return m_dmc.pDMCSetExport(n, v);
  }

 private:
  const DmcEntryPoints& m_dmc;
};

}  // namespace

void CUIPlugin::ExportDriverConfiguration(LPCWSTR tree) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!tree || !p || !p->hPrinter) return;
  // Whatever the host: a conversion's leftovers go first, and settings go to no location that no
  // running conversion owns, also where the leftovers cannot be removed with this handle.
  if (!ExportMarksAreSound(p->hPrinter, p->pPrinterName)) return;
  // A shell host skips the permission check; any other host needs IsExportAllowed.
  if (!ExpHostIsShell() && !IsExportAllowed()) return;
  ExportTree(tree);
}

unsigned CUIPlugin::ExportSessionsOpened() { return g_exportSessionsOpened.load(); }

BOOL CUIPlugin::IsExportAllowed() {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p || !p->hPrinter) return FALSE;
  DWORD always = 0;
  // A non-zero AlwaysExport allows export in any process.
  if (ReadPrinterDword(p->hPrinter, u"AlwaysExport", &always) && always != 0) return TRUE;
  // A devmode conversion of this process exports through its own marks, also where it found an
  // administrator's AlwaysExport of 0 and left it so.
  return IsProcessingConvertDevmode() && ExportMarksOfThisProcess(p->hPrinter);
}

void CUIPlugin::ExportTree(LPCWSTR tree) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p || !p->hPrinter || !tree) return;
  HANDLE printer = p->hPrinter;
  // Without a DMCExist or DMCExportOnly value, nothing is exported.
  if (!ExpValueReadable(printer, u"DMCExist") && !ExpValueReadable(printer, u"DMCExportOnly")) return;
  WCHAR path[256] = {};
  DWORD exportOnly = 0;
  // An export-only listing still sets the library path, so the export goes ahead.
  if (!FindConfigLibrary(printer, path, kExportLibraryName, &exportOnly) && !exportOnly) return;
  // Unlike the import, the library is loaded with the default search order.
  HMODULE library = LoadLibraryW(path);
  if (!library) return;
  DmcEntryPoints dmc{};
  if (BindConfigLibrary(&dmc, library)) {
    dmc.pDllUnregisterServer();
    // The kind text goes out from a writable array.
    WCHAR kind[] = u"DMC_DRIVER";
    if (dmc.pDllRegisterServer() == S_OK && dmc.pDMCStartExport(p->pPrinterName, kind, 1) == 1) {
      ++g_exportSessionsOpened;
      // Tree names carry a trailing slash and compare without regard to case. Any other name opens
      // and closes a session that exports nothing but still writes Stale.
      if (ExpSameText(tree, u"Physical/")) {
        ExportPhysicalTree(&dmc);
      } else if (ExpSameText(tree, u"Printing/")) {
        ExportPrintingTree(&dmc);
      }
      // Stale "False" reopens ImportGateOpen for the next import; it is written before EndExport.
      const WCHAR stale[] = u"False";
      SetPrinterDataW(printer, const_cast<LPWSTR>(kDmcStaleValue), REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(stale)), sizeof(stale));
      dmc.pDMCEndExport();
    }
  }
  FreeLibrary(library);
}

void CUIPlugin::ExportPhysicalTree(const DmcEntryPoints* dmc) {
  CExportSession session(*dmc);
  WCHAR list[kDmcListChars];
  // Features are listed from the factory context, then the context moves to current before any
  // export. The move happens even when listing failed.
  session.SetContextPRV(u"factory/physical/");
  const bool listed = session.EnumFeatures(u"", list);
  session.SetContextPRV(u"current/physical/");
  if (!listed) return;
  CLocalHelper helper;
  WCHAR token[kDmcTextChars];
  while (session.NextToken(list, token)) {
    // Empty tokens are the ones NextToken blanked because they overflowed.
    if (!token[0]) continue;
    if (!ExpIsAccessoryItem(token)) {
      WCHAR value[kDmcTextChars] = {};
      ExportPhysicalValue(token, value);
      // An empty value is not exported.
      if (value[0]) session.SetExport(token, value);
      continue;
    }
    // The accessory table names one option by several sources: a refused source is retried with
    // the next row that names the same option. Each item searches from the table's first row.
    WCHAR* option = nullptr;
    if (helper.GetFeatureOption(m_featureModel.m_param, token, &option) == HR_OK && option &&
        option[0]) {
      WCHAR value[kDmcTextChars];
      lstrcpynW(value, option, kDmcTextChars);
      int row = -1;
      // FindNotInstalledSource rewrites value from the row it matched. Each retry restarts from
      // the option text at the row after the last match. The loop ends on an accepted export (1),
      // an emptied value or no further matching row.
      bool matched = CDriverHelper::FindNotInstalledSource(value, 0, &row);
      while (value[0] && session.SetExport(token, value) != 1 && matched) {
        lstrcpynW(value, option, kDmcTextChars);
        matched = CDriverHelper::FindNotInstalledSource(value, row + 1, &row);
        if (!matched) break;
      }
    }
    // The option is freed for each item, also when the read failed.
    LocalFree(option);
  }
}

void CUIPlugin::ExportPrintingTree(const DmcEntryPoints* dmc) {
  CExportSession session(*dmc);
  WCHAR list[kDmcListChars];
  session.SetContextPRV(u"factory/Printing/");
  const bool listed = session.EnumFeatures(u"", list);
  session.SetContextPRV(u"current/Printing/");
  if (!listed) return;
  auto exportOne = [&](LPCWSTR name) {
    WCHAR value[kDmcTextChars] = {};
    ExportPrintingValue(name, value);
    if (value[0]) session.SetExport(name, value);
  };
  WCHAR token[kDmcTextChars];
  while (session.NextToken(list, token)) {
    if (!token[0]) continue;
    exportOne(token);
    WCHAR subList[kDmcListChars];
    // A list reading "]@[" is treated like a failed listing: the item has no children.
    if (!session.EnumFeatures(token, subList) || ExpSameText(subList, u"]@[")) continue;
    session.SetContextRelative(token);
    WCHAR subToken[kDmcTextChars];
    while (session.NextToken(subList, subToken)) {
      if (!subToken[0]) continue;
      exportOne(subToken);
      WCHAR subSubList[kDmcListChars];
      // At the third level an empty list is skipped as well.
      if (!session.EnumFeatures(subToken, subSubList) || !subSubList[0] || ExpSameText(subSubList, u"]@[")) continue;
      session.SetContextRelative(subToken);
      WCHAR leaf[kDmcTextChars];
      while (session.NextToken(subSubList, leaf)) {
        if (leaf[0]) exportOne(leaf);
      }
      WCHAR back[kDmcTextChars];
      // wnsprintfW returns the number of characters written, and 9 is the length of "Printing/".
      // For the token "Duplex" a full write returns 15; anything less means truncation.
      if (wnsprintfW(back, kDmcTextChars, u"Printing/%s", token) == 9 + lstrlenW(token)) {
        session.SetContext(back);
      } else {
        // A path longer than the library's text: back to the tree, then down to the item by name.
        session.SetContext(u"Printing/");
        session.SetContextRelative(token);
      }
    }
    // Each top-level item ends back at the tree root.
    session.SetContext(u"Printing/");
  }
}

void CUIPlugin::ExportPhysicalValue(LPCWSTR item, WCHAR* value) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p || !item || !value) return;
  CLocalHelper helper;
  helper.SetDriverDataPdl(m_featureModel.m_pdl);
  WCHAR keyword[kDmcTextChars];
  // The alias keyword is used when one exists, otherwise the item name.
  if (!CDriverHelper::AliasItemKeyword(item, keyword)) lstrcpynW(keyword, item, kDmcTextChars);
  WCHAR* option = nullptr;
  if (ExpSameText(item, u"Memory")) {
    // Memory falls back to the InstalledMemory feature. Its option text, narrowed to the ANSI code
    // page, is exported as a decimal number.
    if (helper.GetFeatureOption(p, keyword, &option) != HR_OK || !option) {
      LocalFree(option);
      option = nullptr;
      helper.GetFeatureOption(p, u"InstalledMemory", &option);
    }
    CHAR* narrow = nullptr;
    if (option && CDriverHelper::WideToNarrow(option, &narrow, CP_ACP)) {
      wnsprintfW(value, kDmcTextChars, u"%d", CDriverHelper::ParseMemoryOption(narrow));
    }
    LocalFree(narrow);
  } else if (helper.GetFeatureOption(p, keyword, &option) == HR_OK && option) {
    // Other items leave the value empty when no option is read.
    CDriverHelper::ExportDeviceValue(keyword, option, value);
  }
  LocalFree(option);
}

void CUIPlugin::ExportPrintingValue(LPCWSTR item, WCHAR* value) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p || !p->pOEMDM || !item || !value) return;
  CLocalHelper helper;
  helper.SetStringModule(m_statusModule);
  helper.SetDriverDataPdl(m_featureModel.m_pdl);
  if (CDriverHelper::IsSpecialItem(item)) {
    ExportSpecialValue(item, value);
    return;
  }
  if (CDriverHelper::IsDevModeItem(item)) {
    helper.ReadDevModeItemValue(p, item, value);
    if (ExpSameText(item, u"Watermarks")) {
      WCHAR none[kDmcTextChars];
      // String 874 from the string module names the no-watermark option, or " [none]" when it
      // cannot be loaded. That text exports as "None".
      if (!helper.LoadStringById(874, none)) lstrcpynW(none, u" [none]", kDmcTextChars);
      if (ExpSameText(value, none)) lstrcpynW(value, u"None", kDmcTextChars);
    }
    return;
  }
  WCHAR keyword[kDmcTextChars] = {};
  BYTE pubId = 0;
  // Only TRUE counts as mapped; a keyword written by a failed mapping is still used below.
  if (helper.MapItemToKeyword(p, item, keyword, &pubId) == TRUE) {
    POPTITEM option = nullptr;
    if (helper.FindOptItemByDMPubID(p, pubId, -1, &option) != HR_OK || !option) return;
    // The backward translation of an option text, or the text itself.
    auto unmapped = [&](LPCWSTR text) {
      if (!CDriverHelper::UnmapDriverDataValue(item, text, value)) lstrcpynW(value, text, kDmcTextChars);
    };
    WCHAR* text = nullptr;
    switch (pubId) {
      case DMPUB_DUPLEX:
        // Duplex and page order export from the selection alone: non-zero gives TRUE or
        // BackToFront.
        lstrcpynW(value, option->Sel ? u"TRUE" : u"FALSE", kDmcTextChars);
        break;
      case DMPUB_PAGEORDER:
        lstrcpynW(value, option->Sel ? u"BackToFront" : u"FrontToBack", kDmcTextChars);
        break;
      case DMPUB_COPIES_COLLATE:
        // Copies export the selection as a number.
        wnsprintfW(value, kDmcTextChars, u"%d", static_cast<int>(option->Sel));
        break;
      case DMPUB_FORMNAME:
        // The form's keyword is looked up under PaperSize, then under PageSize. Text from a tilde
        // on is dropped before the backward translation.
        if (helper.GetCurrentOptionTextByDMPubID(p, pubId, &text) == HR_OK && text) {
          WCHAR* paper = nullptr;
          if (helper.OptionNameToKeyword(p, u"PaperSize", text, &paper) != HR_OK) {
            LocalFree(paper);
            paper = nullptr;
            if (helper.OptionNameToKeyword(p, u"PageSize", text, &paper) != HR_OK) {
              LocalFree(paper);
              paper = nullptr;
            }
          }
          if (paper) {
            if (WCHAR* tilde = wcschr16(paper, u'~')) *tilde = 0;
            unmapped(paper);
          }
          LocalFree(paper);
        }
        break;
      default:
        if (helper.GetCurrentOptionTextByDMPubID(p, pubId, &text) == HR_OK && text) unmapped(text);
        break;
    }
    LocalFree(text);
    // When the item is Duplex but not a selected duplex option, the manual-duplex field decides: 1
    // gives TRUE, anything else FALSE.
    if (ExpSameText(item, u"Duplex") && !(pubId == DMPUB_DUPLEX && option->Sel)) {
      lstrcpynW(value, Field<DWORD>(static_cast<const BYTE*>(p->pOEMDM), kExpManualDuplex) == 1 ? u"TRUE" : u"FALSE",
                kDmcTextChars);
    }
    return;
  }
  if (!keyword[0]) lstrcpynW(keyword, item, kDmcTextChars);
  WCHAR* option = nullptr;
  if (helper.GetFeatureOption(p, keyword, &option) == HR_OK && option) {
    if (!CDriverHelper::UnmapDriverDataValue(item, option, value)) lstrcpynW(value, option, kDmcTextChars);
    // StaplerChoice becomes TRUE unless the translated value is None.
    if (ExpSameText(item, u"StaplerChoice")) {
      lstrcpynW(value, ExpSameText(value, u"None") ? u"FALSE" : u"TRUE", kDmcTextChars);
    }
  }
  LocalFree(option);
}

void CUIPlugin::ExportSpecialValue(LPCWSTR item, WCHAR* value) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p || !p->pOEMDM || !item || !value) return;
  const auto* pdm = static_cast<const BYTE*>(p->pOEMDM);
  if (ExpSameText(item, u"InputBin")) {
    const DWORD bin = Field<DWORD>(pdm, kExpRestBin);
    // Only InputBin special-cases the automatic bin; InputBinRest reads the same field without it.
    if (bin == kExpAutoSelectBin) {
      lstrcpynW(value, u"AutomaticallySelect", kDmcTextChars);
    } else {
      ExportBinOrMediaValue(bin, value, 0);
    }
  } else if (ExpSameText(item, u"InputBinRest")) {
    ExportBinOrMediaValue(Field<DWORD>(pdm, kExpRestBin), value, 0);
  } else if (ExpSameText(item, u"BackCoverTrayChoice")) {
    ExportBinOrMediaValue(Field<DWORD>(pdm, kExpBackBin), value, 0);
  } else if (ExpSameText(item, u"MediaType") || ExpSameText(item, u"MediaTypeRest")) {
    ExportBinOrMediaValue(Field<DWORD>(pdm, kExpRestMedia), value, 1);
  } else if (ExpSameText(item, u"BackCoverMediaTypeSetting")) {
    ExportBinOrMediaValue(Field<DWORD>(pdm, kExpBackMedia), value, 1);
  } else if (ExpSameText(item, u"TargetSizeChoice") || ExpSameText(item, u"BookletTargetSize")) {
    // The keyword is translated back only when one was found; otherwise the untranslated value
    // stays.
    if (ExportTargetPaperValue(value)) {
      WCHAR back[kDmcTextChars];
      if (CDriverHelper::UnmapDriverDataValue(item, value, back)) lstrcpynW(value, back, kDmcTextChars);
    }
  } else if (ExpSameText(item, u"MirrorPrint") || ExpSameText(item, u"NegativePrint") ||
             ExpSameText(item, u"LanguageLevel")) {
    ExportOemItemValue(item, value);
  } else if (ExpSameText(item, u"PrintQuality") && m_helperXml.m_loaded) {
    // The rules turn the current quality group back into the administrator's quality text.
    CLocalHelper helper;
    WCHAR* group = nullptr;
    if (helper.GetFeatureOption(p, u"PrintQualityGroup", &group) == HR_OK && group) {
      // When the group cannot be read, the rules keep their earlier group value.
      lstrcpynW(m_helperXml.m_qualityGroupValue, group, kXmlValueChars);
    }
    LocalFree(group);
    m_helperXml.RunEvent(m_helperXml.m_eventsList, u"DMCUpgradeTime");
    // The value takes whatever quality text the event left in the rules.
    lstrcpynW(value, m_helperXml.m_qualityImportValue, kDmcTextChars);
  }
}

BOOL CUIPlugin::ExportBinOrMediaValue(DWORD id, WCHAR* value, int kind) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p || !value) return FALSE;
  CLocalHelper helper;
  BOOL found = FALSE;
  DWORD nameCount = 0, idCount = 0;
  WCHAR* names = nullptr;
  if (kind == 0) {
    // Bins use InputSlot when m_pdl is 3, and InputBin otherwise.
    LPCWSTR feature = m_featureModel.m_pdl == 3 ? u"InputSlot" : u"InputBin";
    WORD* bins = nullptr;
    WCHAR name[25] = {};
    bool named = false;
    // Bin names come in 24-character slots with no terminator when a slot is full, so copying into
    // 25 characters adds one. Names and ids pair by position, so their counts must match.
    if (helper.GetBinNames(p->pPrinterName, u"LPT1:", p->pPublicDM, &nameCount, &names) && names &&
        helper.GetBins(p->pPrinterName, u"LPT1:", p->pPublicDM, &idCount, &bins) && bins && nameCount == idCount) {
      for (DWORD i = 0; i < idCount && !named; ++i) {
        if (bins[i] != id) continue;
        lstrcpynW(name, names + i * 24, 25);
        named = true;
      }
    }
    LocalFree(bins);
    // Display text n names option keyword n + 1: the first option carries a resource id as its name.
    WCHAR** optionNames = nullptr;
    WCHAR** keywords = nullptr;
    DWORD optionCount = 0, keywordCount = 0;
    if (named && helper.GetFeatureOptionNames(p, feature, &optionNames, &optionCount) == HR_OK &&
        helper.GetFeatureOptionKeywords(p, feature, &keywords, &keywordCount, OEMCUIP_DOCPROP) == HR_OK) {
      // For a bin name equal to optionNames[2] the value is keywords[3]. The first equal name ends
      // the search, even when it has no keyword.
      for (DWORD n = 0; n < optionCount && !found; ++n) {
        if (!optionNames[n] || lstrcmpW(optionNames[n], name) != 0) continue;
        if (n + 1 < keywordCount && keywords[n + 1]) {
          lstrcpynW(value, keywords[n + 1], kDmcTextChars);
          found = TRUE;
        }
        break;
      }
    }
    CDriverHelper::FreeStringArray(optionNames, optionCount);
    CDriverHelper::FreeStringArray(keywords, keywordCount);
  } else {
    DWORD* types = nullptr;
    // Media names come in 64-character slots, paired by position with the media ids.
    if (helper.GetMediaTypeNames(p->pPrinterName, u"LPT1:", p->pPublicDM, &nameCount, &names) && names &&
        helper.GetMediaTypes(p->pPrinterName, u"LPT1:", p->pPublicDM, &idCount, &types) && types &&
        nameCount == idCount) {
      for (DWORD i = 0; i < idCount && !found; ++i) {
        if (types[i] != id) continue;
        WCHAR name[65] = {};
        lstrcpynW(name, names + i * 64, 65);
        WCHAR* keyword = nullptr;
        if (helper.OptionNameToKeyword(p, u"MediaType", name, &keyword) == HR_OK && keyword) {
          lstrcpynW(value, keyword, kDmcTextChars);
          found = TRUE;
        }
        LocalFree(keyword);
        break;
      }
    }
    LocalFree(types);
  }
  LocalFree(names);
  return found;
}

void CUIPlugin::ExportOemItemValue(LPCWSTR item, WCHAR* value) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p || !item || !value) return;
  CLocalHelper helper;
  const bool level = ExpSameText(item, u"LanguageLevel");
  const int position = level ? 4 : ExpSameText(item, u"MirrorPrint") ? 6 : 7;
  POPTITEM target = nullptr;
  if (helper.FindOptItemByDMPubID(p, 0, position, &target) != HR_OK || !target) return;
  if (level) {
    // LanguageLevel exports the selection number. The other two items export True for selection 0
    // and False otherwise.
    wnsprintfW(value, kDmcTextChars, u"%d", static_cast<int>(target->Sel));
  } else {
    lstrcpynW(value, target->Sel == 0 ? u"True" : u"False", kDmcTextChars);
  }
}

BOOL CUIPlugin::ExportTargetPaperValue(WCHAR* value) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p || !p->pOEMDM || !value) return FALSE;
  CLocalHelper helper;
  WCHAR** keywords = nullptr;
  DWORD keywordCount = 0, paperCount = 0;
  // PaperSize keywords are tried first and PageSize second; the result is FALSE when neither can
  // be read.
  if (helper.GetFeatureOptionKeywords(p, u"PaperSize", &keywords, &keywordCount, OEMCUIP_DOCPROP) !=
      HR_OK) {
    CDriverHelper::FreeStringArray(keywords, keywordCount);
    keywords = nullptr;
    keywordCount = 0;
    if (helper.GetFeatureOptionKeywords(p, u"PageSize", &keywords, &keywordCount, OEMCUIP_DOCPROP) !=
        HR_OK) {
      CDriverHelper::FreeStringArray(keywords, keywordCount);
      return FALSE;
    }
  }
  WORD* papers = nullptr;
  BOOL found = FALSE;
  const DWORD paper = Field<DWORD>(static_cast<const BYTE*>(p->pOEMDM), kExpTargetPaper);
  if (helper.GetPapers(p->pPrinterName, u"LPT1:", p->pPublicDM, &paperCount, &papers) && papers) {
    for (DWORD i = 0; i < paperCount && !found; ++i) {
      // The paper's position in the driver's paper list picks the keyword at the same position,
      // without the offset that bin names use.
      if (papers[i] != paper) continue;
      // A position the keyword list does not reach names no paper.
      if (i < keywordCount && keywords[i]) {
        lstrcpynW(value, keywords[i], kDmcTextChars);
        // Text from a tilde on is dropped.
        if (WCHAR* tilde = wcschr16(value, u'~')) *tilde = 0;
        found = TRUE;
      }
      break;
    }
  }
  LocalFree(papers);
  CDriverHelper::FreeStringArray(keywords, keywordCount);
  return found;
}
