// The plug-in object's CommonUIProp handler: the item counts of the two trees, the resource modules,
// the sheet settings, the feature model's refresh from the devmodes and the core driver's items
// that the plug-in hides or changes.
#include <algorithm>
#include <cstring>

#include "../config/CDeviceQuery.h"
#include "../config/ProcessMarks.h"
#include "CDriverIniFile.h"
#include "CQueryMemo.h"
#include "CUIPlugin.h"
#include "DevmodeFields.h"
#include "EnhancedPcl5Models.h"
#include "PrivateDevmode.h"

using namespace PrivateDevmode;

namespace {

// InstallationComplete reads 1 (false when it cannot be read).
bool IsInstalling(HANDLE hPrinter) {
  DWORD value = 0;
  return ReadPrinterDword(hPrinter, u"InstallationComplete", &value) && value == 1;
}

// The feature's current option keyword is TRUE (without regard to case).
bool IsFeatureTrue(CDriverHelper& helper, POEMCUIPPARAM param, LPCWSTR feature) {
  WCHAR* option = nullptr;
  bool on = helper.GetFeatureOption(param, feature, &option) == HR_OK && _wcsicmp(option, u"TRUE") == 0;
  LocalFree(option);
  return on;
}

// The feature has a current option.
bool HasFeature(CDriverHelper& helper, POEMCUIPPARAM param, LPCWSTR feature) {
  WCHAR* option = nullptr;
  bool found = helper.GetFeatureOption(param, feature, &option) == HR_OK;
  LocalFree(option);
  return found;
}

// Hides the option of the item whose keyword is `keyword` (the first such, or the last option only
// when `lastOnly`), through its OPTPARAM flags.
void HideOptionByKeyword(CDriverHelper& helper, POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR keyword, bool lastOnly) {
  POPTITEM item = nullptr;
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  // The item, its OPTTYPE and the keyword list must all be there. Any failure leaves every
  // option's flags as they were.
  if (helper.FindOptItemByKeyword(param, feature, &item) != HR_OK || !item || !item->pOptType ||
      helper.GetFeatureOptionKeywords(param, feature, &keywords, &count, 1) != HR_OK) {
    CDriverHelper::FreeStringArray(keywords, count);
    return;
  }
  // Only indexes valid in both the keyword list and pOptParam are scanned, so a keyword list
  // longer than the OPTTYPE's Count cannot reach past pOptParam.
  DWORD options = std::min<DWORD>(count, item->pOptType->Count);
  // With lastOnly the scan starts at the last index, so only that option can match. For 5 options,
  // i starts at 4. With no options the start is 0 and the loop does not run.
  for (DWORD i = lastOnly && options ? options - 1 : 0; i < options; ++i) {
    if (_wcsicmp(keywords[i], keyword) == 0) {
      item->pOptType->pOptParam[i].Flags |= OPTPF_HIDE;
      break;
    }
  }
  CDriverHelper::FreeStringArray(keywords, count);
}

// The helper XML supplies the document-settings list of the Printing Shortcuts page.
bool HasDocumentSettings(CHelperXmlRules& rules) {
  LONG count = 0;
  // A failed get_length counts as no list, and so does an empty one.
  return rules.m_loaded && rules.m_taskList && SUCCEEDED(rules.m_taskList->get_length(&count)) && count > 0;
}

}  // namespace

// The plug-in adds 3 items to the document tree. The printer tree gets 0 here, but OnCommonUIProp
// asks for 10 when InstalledRolls exists.
DWORD CUIPlugin::GetDocumentItemCount() { return 3; }
DWORD CUIPlugin::GetPrinterItemCount() { return 0; }

// The first call for a tree has no pOEMOptItems and only answers cOEMOptItems. The next call, with
// the items allocated, builds the tree through OnPrinterTree or OnDocumentTree. Both calls reload
// the hooks, the help and the resource files.
BOOL CUIPlugin::OnCommonUIProp(DWORD mode, POEMCUIPPARAM p) {
  if (!m_devmodeHelper) return FALSE;
  // The driver's record and its ComponentFiles names are asked for by many steps: once per call.
  CQueryMemo memo;
  if ((mode != OEMCUIP_DOCPROP && mode != OEMCUIP_PRNPROP) || !p) return FALSE;
  // The PDL is detected once. After m_pdl becomes nonzero it is not asked again, and a devmode
  // that is not PostScript leaves it 0 here.
  if (m_featureModel.m_pdl == 0 && m_localHelper.IsPostScriptDevmode(p->hPrinter)) m_featureModel.m_pdl = PDL_PS;
  const bool ps = m_featureModel.m_pdl == PDL_PS;
  // The extension hooks of the printer's driver; whether they exist holds for this call.
  WCHAR* driverName = nullptr;
  GetDriverName(p->hPrinter, &driverName);
  // The hook flag is set again on every call, from whether LoadHookLists found hooks for this
  // driver.
  m_commonUIHooks = LoadHookLists(p->hPrinter, driverName) ? 1 : 0;
  LocalFree(driverName);

  // The resource modules, once per plug-in object, for their resources only.
  auto loadResourceModule = [&](LPCWSTR key, LPCWSTR defaultName) -> HMODULE {
    WCHAR name[30];
    ReadComponentFileName(p->hPrinter, key, defaultName, name);
    WCHAR* path = nullptr;
    HMODULE module = nullptr;
    // The ComponentFiles name (or the default) is resolved in the driver's directory when
    // possible, else left to the loader's search. DONT_RESOLVE_DLL_REFERENCES loads it without
    // resolving imports or running its entry point, so only its resources are used.
    if (m_localHelper.GetDriverFilePath(p->hPrinter, &path, name) && path) {
      module = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    } else {
      module = LoadLibraryExW(name, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    }
    LocalFree(path);
    return module;
  };
  // Each module is loaded only while its member is null, so later calls reuse the first one.
  if (!m_statusModule) {
    m_statusModule = loadResourceModule(u"Component_R_B", u"statres.DLL");
    m_featureModel.SetStringModule(m_statusModule);
  }
  if (!m_uiModule) {
    m_uiModule = loadResourceModule(u"Component_R_A", u"uitexts.DLL");
    // The plug-in's own module is the fallback, so a missing UI text DLL still leaves a module to
    // load UI resources from.
    if (!m_uiModule) m_uiModule = g_module;
  }

  // The mode's per-model resource files (help files among them) into the user's temporary folder.
  m_devmodeHelper->ExtractPrimaryResourceFile(mode == OEMCUIP_DOCPROP ? 1 : 2, p);
  // Kind 1 is asked for the document tree and kind 2 for the printer tree, for both files.
  m_devmodeHelper->ExtractSecondaryResourceFile(mode == OEMCUIP_DOCPROP ? 1 : 2, p);

  GetStatusDllVersion(p->hPrinter);
  // The help of the items: the status text module and a copy of the help file's path.
  m_itemHelp = OIEXT{};
  m_itemHelp.cbSize = 28;
  m_itemHelp.hInstCaller = reinterpret_cast<HINSTANCE>(m_statusModule);
  WCHAR* help = nullptr;
  // The help path is copied into the OEM heap, terminator included (20 characters take 42 bytes).
  // The heap copy outlives the LocalAlloc string freed below. Without a heap, pHelpFile stays
  // null.
  if (m_localHelper.GetHelpFilePath(p->hPrinter, &help) && help && p->hOEMHeap) {
    size_t bytes = (static_cast<size_t>(lstrlenW(help)) + 1) * 2;
    m_itemHelp.pHelpFile = static_cast<LPWSTR>(HeapAlloc(p->hOEMHeap, 0, bytes));
    if (m_itemHelp.pHelpFile) std::memcpy(m_itemHelp.pHelpFile, help, bytes);
  }
  LocalFree(help);

  // The flag is set on every call that hands `p` to the model or to a tree builder. The document
  // tree's count call leaves it false, so the PostScript PageSize step below is skipped there.
  bool gaveParam = false;
  if (mode == OEMCUIP_PRNPROP) {
    // The tray form table is saved on both printer calls, the count request and the build.
    m_featureModel.SaveTrayFormTable(p->hPrinter);
    if (!p->pOEMOptItems) {
      m_featureModel.m_param = p;
      gaveParam = true;
      POPTITEM rolls = nullptr;
      // Ten items are asked for when InstalledRolls is an item or has a current option; otherwise
      // GetPrinterItemCount's 0.
      p->cOEMOptItems = m_localHelper.FindOptItemByKeyword(p, u"InstalledRolls", &rolls) == HR_OK || HasFeature(m_localHelper, p, u"InstalledRolls")
                            ? 10
                            : GetPrinterItemCount();
    } else {
      gaveParam = true;
      // A failing tree build returns FALSE at once, so the PostScript and installation steps below
      // are skipped.
      if (!OnPrinterTree(p)) return FALSE;
    }
  } else if (!p->pOEMOptItems) {
    p->cOEMOptItems = GetDocumentItemCount();
  } else {
    gaveParam = true;
    if (!OnDocumentTree(p)) return FALSE;
  }

  // PostScript: a trailing CustomPageSize option goes while the custom size is switched off.
  if (ps && gaveParam) {
    POPTITEM custom = nullptr;
    if (m_localHelper.FindOptItemByKeyword(p, u"PostScriptCustomPageSize", &custom) == HR_OK && custom &&
        custom->Sel == 0) {
      HideOptionByKeyword(m_localHelper, p, u"PageSize", u"CustomPageSize", true);
    }
  }

  // During installation the driver's ticket conversion finds drvpanel by this value.
  if (IsInstalling(p->hPrinter) && HasFeature(m_localHelper, p, u"CALVETSupported")) {
    WCHAR name[30];
    // ConvertTicketModule is written only when the DLL's path resolved, its size counting the
    // terminator's two bytes.
    ReadComponentFileName(p->hPrinter, u"Component_F_A", u"drvpanel.DLL", name);
    WCHAR* path = nullptr;
    if (m_localHelper.GetDriverFilePath(p->hPrinter, &path, name) && path) {
      SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"ConvertTicketModule"), REG_SZ, reinterpret_cast<LPBYTE>(path),
                      static_cast<DWORD>((lstrlenW(path) + 1) * 2));
    }
    LocalFree(path);
  }
  return TRUE;
}

// Runs in this order: hooks, model parameter and PDL, item help, hidden items, XML load,
// device-settings XML, then the installation query. The device-settings XML is not applied while a
// ticket conversion is under way.
BOOL CUIPlugin::OnPrinterTree(POEMCUIPPARAM p) {
  const bool ps = m_featureModel.m_pdl == PDL_PS;
  if (m_commonUIHooks) RunCommonUIPropHooks(OEMCUIP_PRNPROP, p, 19);
  CDeviceQuery query(&m_helperXml, m_statusModule);
  m_featureModel.m_param = p;
  m_featureModel.ReadPdlType();
  m_featureModel.AttachItemHelp(&m_itemHelp, OEMCUIP_PRNPROP);
  m_featureModel.HideDeviceSettingsItems();
  LoadFeatureXmlFile();
  if (!IsProcessingCalvet()) m_featureModel.ApplyDeviceSettingsXml(&m_helperXml);

  // This copies the sheet's handle, name (at most 255 characters and the terminator) and driver UI
  // into the query. It runs again after the installation block, so the later steps get them even
  // when that block was skipped.
  auto giveQuery = [&]() {
    query.m_param = p;
    query.m_hPrinter = p->hPrinter;
    if (p->pPrinterName) lstrcpynW(query.m_printerName, p->pPrinterName, 256);
    query.m_driverUi = m_driverUI;
  };
  // During installation the device is queried. When COM classes are missing, the mini installer
  // from the driver's dependent files is initialised before the query session and killed and
  // unloaded after the roll media update.
  if (IsInstalling(p->hPrinter) && p->pPrinterName) {
    giveQuery();
    if (query.Open()) {
      BOOL found = query.FindStatusComponents(nullptr);
      if (found) {
        HMODULE miniInstaller = nullptr;
        WCHAR path[256] = {};
        if (!query.AreComClassesAvailable() && query.IsDependentFile(path, u"miniinst.dll")) {
          miniInstaller = LoadLibraryW(path);
          using MiniInstallerEntry = BOOL(WINAPI*)(HANDLE, DWORD, DWORD);
          if (auto init = miniInstaller ? reinterpret_cast<MiniInstallerEntry>(
                                              GetProcAddress(miniInstaller, "InitializeMiniInstaller"))
                                        : nullptr) {
            init(p->hPrinter, 0, 1);
          }
        }
        // Roll configuration is applied only when the session answers 0; UpdateRollMedia runs
        // either way.
        if (query.RunQuerySession(1) == 0) ApplyRollConfiguration();
        query.UpdateRollMedia();
        if (miniInstaller) {
          using MiniInstallerEntry = BOOL(WINAPI*)(HANDLE, DWORD, DWORD);
          if (auto kill = reinterpret_cast<MiniInstallerEntry>(GetProcAddress(miniInstaller, "KillMiniInstaller"))) {
            kill(p->hPrinter, 0, 1);
          }
          FreeLibrary(miniInstaller);
        }
      }
      // Whenever Open succeeded, the EAC status is 1 if the status components were found, else 0,
      // and the query is closed.
      query.WriteEacStatus(found ? 1 : 0, p->hPrinter);
      query.Close();
    }
  }
  m_featureModel.SetupAutoConfigurationItem();
  giveQuery();
  query.m_pdl = m_featureModel.m_pdl;
  query.HideHelperFeatures();
  query.ApplyQueryResults();
  if (IsInstalling(p->hPrinter)) {
    BYTE* value = nullptr;
    DWORD size = 0;
    // Auto-configuration from the device ID is tried only when the user's QXBIDIInfo DevSetUpdate
    // value cannot be read. Its success writes EAC status 3.
    if (!m_featureModel.ReadUserSetting(p->hPrinter, u"QXBIDIInfo", u"DevSetUpdate", &value, &size) &&
        m_featureModel.AutoConfigureFromDeviceId()) {
      query.WriteEacStatus(3, p->hPrinter);
    }
    LocalFree(value);
  }
  m_featureModel.PublishCombinedMediaStatus();
  // ReportPQToApplication is set to 1 when the feature is TRUE. Nothing here clears it when the
  // feature is FALSE.
  if (IsFeatureTrue(m_localHelper, p, u"QXReportPQToApplication")) {
    DWORD one = 1;
    SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"ReportPQToApplication"), REG_DWORD,
                    reinterpret_cast<LPBYTE>(&one), 4);
  }
  ApplyAutoConfigurationFeature();
  if (!ps) {
    m_featureModel.HideOversizeTrayForms();
    DWORD trays = 0;
    if (HasFeature(m_localHelper, p, u"QXHideManualFeed") && ReadPrinterDword(p->hPrinter, u"QXTrayCount", &trays)) {
      WCHAR manualFeed[256] = {};
      // The Manual Feed label comes from the string resource, with the English text when that is
      // missing or empty. Driver items 1 to QXTrayCount (bounded by cDrvOptItems) are compared to
      // it.
      if (!m_featureModel.LoadStringById(724, manualFeed) || !manualFeed[0]) lstrcpynW(manualFeed, u"Manual Feed", 256);
      PFN_DrvUpdateUISetting update =
          p->poemuiobj && p->poemuiobj->pOemUIProcs ? p->poemuiobj->pOemUIProcs->DrvUpdateUISetting : nullptr;
      for (DWORD i = 1; i <= trays && i < p->cDrvOptItems; ++i) {
        OPTITEM& item = p->pDrvOptItems[i];
        // A pName below 0x10000 is a resource ID rather than a string, so it cannot be compared.
        // The scan stops at the first such item.
        if (reinterpret_cast<uintptr_t>(item.pName) < 0x10000) break;
        if (item.pOptType && _wcsicmp(item.pName, manualFeed) == 0) {
          item.Flags |= OPTIF_HIDE;
          // Each hidden tray item is reported to the core driver through DrvUpdateUISetting when
          // the core supplies it.
          if (update) update(p->poemuiobj, &item, static_cast<DWORD>(item.Sel), OEMCUIP_PRNPROP);
        }
      }
    }
  } else {
    m_featureModel.SetupTrayItems();
  }
  POPTITEM cartridge = nullptr;
  if (m_localHelper.FindOptItemByKeyword(p, u"QXConfigureCartridge", &cartridge) == HR_OK) {
    int answer = m_featureModel.ConfigureCartridges(p->pPrinterName);
    // For these answers of ConfigureCartridges the configure item is disabled; any other answer
    // leaves it enabled.
    if (answer == -1 || answer == 0 || answer == 6 || answer == 7 || answer == 8) {
      m_featureModel.DisableOptItem(p, u"QXConfigureCartridge", 2);
    }
  }
  // A failure here returns FALSE, skipping the driver data and the install-date check.
  if (!BuildRollMediaItems()) return FALSE;
  BYTE* dmc = nullptr;
  // Administrator driver data is applied only when DMCExist can be read as printer data.
  if (m_localHelper.GetPrinterDataAlloc(p->hPrinter, u"DMCExist", &dmc)) ApplyDriverData(OEMCUIP_PRNPROP);
  LocalFree(dmc);
  m_featureModel.CheckInstallDate(p->hPrinter, 0);
  return TRUE;
}

BOOL CUIPlugin::OnDocumentTree(POEMCUIPPARAM p) {
  const bool ps = m_featureModel.m_pdl == PDL_PS;
  m_featureModel.m_param = p;
  // Tab objects come first; without them the call fails before anything is changed.
  if (!CreateTabObjects()) return FALSE;
  if (m_commonUIHooks) RunCommonUIPropHooks(OEMCUIP_DOCPROP, p, 19);
  // Both conversion flags are read once per call. They choose the administrator-settings branch
  // and whether the quick sets' first-run setup runs.
  m_ticketConversion = IsProcessingCalvet();
  m_devmodeConversion = IsProcessingConvertDevmode();
  auto* pdm = static_cast<BYTE*>(p->pOEMDM);
  BYTE* work = m_featureModel.m_workingDevmode;
  if (pdm) m_effects.m_watermarks.NormalizeNoneName(pdm);
  m_featureModel.m_privateDevmode = work;
  m_quickSets.SetSheet(p, m_statusModule);
  m_featureModel.SnapshotItemSelections(1, 0);

  HANDLE writable = p->hPrinter;
  int opened = 0;
  // perUser is 1 when writing to the printer is denied. `writable` may be a handle opened for this
  // call, and `opened` records that so it is closed at the end.
  DWORD perUser = m_localHelper.IsPrinterWriteDenied(p->hPrinter, p->pPrinterName, p->pPublicDM, &writable, &opened)
                      ? 1
                      : 0;

  POPTITEM source = nullptr;
  LPCWSTR sourceFeature = CFeatureModel::PickText(m_featureModel.m_pdl, u"InputSlot", u"InputBin");
  if (m_localHelper.FindOptItemByKeyword(p, sourceFeature, &source) == HR_OK && source) {
    m_featureModel.UpdateInstalledInputSlots(source);
    DWORD updateNow = 0;
    // A nonzero TalvUpdateNow resets the paper source to its first option (telling the core driver
    // the previous selection) and makes the sheet open on the standard page.
    if (ReadPrinterDword(p->hPrinter, u"TalvUpdateNow", &updateNow) && updateNow != 0) {
      m_featureModel.ApplyColorDisable();
      if (source->Sel != 0) {
        LONG previous = source->Sel;
        source->Sel = 0;
        source->Flags |= OPTIF_CHANGED;
        if (p->poemuiobj && p->poemuiobj->pOemUIProcs && p->poemuiobj->pOemUIProcs->DrvUpdateUISetting) {
          p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, source, static_cast<DWORD>(previous),
                                                         OEMCUIP_DOCPROP);
        }
      }
      m_featureModel.m_startOnStandardPage = 1;
      // -2 is the start value, so a missing C-O-S-Previous can never equal -1. The value is
      // deleted once read, so it acts only once.
      DWORD previousCollation = static_cast<DWORD>(-2);
      if (ReadPrinterDword(p->hPrinter, u"C-O-S-Previous", &previousCollation)) {
        DeletePrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"C-O-S-Previous"));
      }
      if (pdm) {
        SHORT collate = Field<SHORT>(pdm, kOffCollate);
        SHORT c = m_featureModel.IsCollationSupported(collate);
        // An unsupported collation (0) becomes 1 when the previous value was -1 and collation is
        // not barred. The result goes into the private, working and public devmodes so all three
        // agree.
        if (c == 0 && previousCollation == static_cast<DWORD>(-1) && !m_featureModel.m_noCollation) c = 1;
        if (c != collate) {
          SetField<SHORT>(pdm, kOffCollate, c);
          SetField<SHORT>(work, kOffCollate, c);
          if (p->pPublicDM) p->pPublicDM->dmCollate = c;
        }
      }
    }
  }

  for (BYTE pubId : {BYTE(DMPUB_ORIENTATION), BYTE(DMPUB_DUPLEX), BYTE(DMPUB_PAGEORDER), BYTE(DMPUB_FORMNAME)}) {
    m_localHelper.HideOptItemByDMPubID(p, pubId, -1);
  }
  m_featureModel.ReadDeviceModel();
  if (pdm && p->pPublicDM) {
    // The private devmode takes the public devmode's paper size, length and width before the media
    // steps that follow.
    SetField<short>(pdm, kOffPaperSize, p->pPublicDM->dmPaperSize);
    SetField<short>(pdm, kOffPaperLength, p->pPublicDM->dmPaperLength);
    SetField<short>(pdm, kOffPaperWidth, p->pPublicDM->dmPaperWidth);
  }
  m_featureModel.ApplyUserDefinedMediaNames();

  DWORD mapBytes = 0;
  WCHAR* binMap = m_featureModel.ReadMultiSzPrinterData(u"QXMOutputBinHCOMap", &mapBytes);
  POPTITEM outputBin = nullptr;
  if (m_localHelper.FindOptItemByKeyword(p, u"OutputBin", &outputBin) == HR_OK && outputBin) {
    m_featureModel.ProbeItemOptions(outputBin, binMap, mapBytes);
    WCHAR* accessory = nullptr;
    if (m_localHelper.GetFeatureOption(p, u"AccessoryOutputBins", &accessory) == HR_OK &&
        m_featureModel.IsMailboxAccessory(accessory)) {
      // The map's size is passed in WCHARs: 40 bytes give 20.
      m_featureModel.RelabelOutputBins(binMap, mapBytes / 2);
    }
    LocalFree(accessory);
  }
  LocalFree(binMap);

  for (LPCWSTR feature : {u"QXDryTimeOption", u"QXInkVolumeOption", u"QXOverSprayOption"}) {
    // All three features get a change button with the same ID.
    m_featureModel.AddChangeButton(feature, 4637);
  }
  m_quickSets.UpdateInstalledCartridges();
  LoadFeatureXmlFile();
  m_helperXml.m_helper.SetStringModule(m_statusModule);
  CheckPrintProcessor();

  if (pdm) ApplyEnhancedPcl5(p, pdm);

  m_featureModel.HideTabOwnedItems(&m_sheet);
  // The 90-degree rotation is cleared whenever the transverse rule applies.
  if (pdm && m_featureModel.ApplyBitmapTransverseRule()) SetField<DWORD>(pdm, kOffRotate90, 0);
  if (m_featureModel.m_pdl == PDL_PCL3) {
    m_featureModel.ApplyPortColorRule(&m_sheet);
    m_featureModel.SetColorDepthForQualityGroup();
  }
  m_featureModel.AttachItemHelp(&m_itemHelp, OEMCUIP_DOCPROP);
  // The Tintwise options are loaded only when the private devmode's colour-mode field is 2 and the
  // model has Tintwise.
  if (pdm && Field<DWORD>(pdm, kOffColorMode) == 2 && m_featureModel.HasTintwise()) m_featureModel.LoadTintwiseOptions();

  // Paper source and media tracking.
  DWORD combined = 0, mediaCount = 0;
  // Media tracking runs only when CombinedMediaStatus is nonzero and QXMediaCount can be read.
  if (pdm && p->pPublicDM && ReadPrinterDword(p->hPrinter, u"CombinedMediaStatus", &combined) && combined != 0 &&
      ReadPrinterDword(p->hPrinter, u"QXMediaCount", &mediaCount)) {
    const DEVMODEW* dm = p->pPublicDM;
    // The tracked source becomes the public source unless, on PostScript, the source is
    // DMBIN_FORMSOURCE with a media type other than the paired one. In that case a remembered
    // source whose media still matches moves into the tracked source once.
    if (!ps || dm->dmDefaultSource != DMBIN_FORMSOURCE ||
        static_cast<DWORD>(dm->dmMediaType) == Field<DWORD>(pdm, kOffPairMedia)) {
      SetField<DWORD>(pdm, kOffTrackedSource, dm->dmDefaultSource);
    } else if (Field<DWORD>(pdm, kOffTrackedMedia) == dm->dmMediaType && Field<DWORD>(pdm, kOffRememberedSource)) {
      SetField<DWORD>(pdm, kOffTrackedSource, Field<DWORD>(pdm, kOffRememberedSource));
      SetField<DWORD>(pdm, kOffRememberedSource, 0);
    }
    // The tracked media always becomes the public media type, so the next call compares against
    // it.
    SetField<DWORD>(pdm, kOffTrackedMedia, dm->dmMediaType);
  }

  // The capability lists are refreshed before the media and bin indexes below are looked up in
  // them.
  GatherCapabilities(p);
  if (pdm) {
    DWORD id = 0;
    const size_t mediaOffsets[] = {3656, 3660, 5668};
    const LPCWSTR mediaNames[] = {u"PREPRINTED", u"LETTERHEAD", u"PLAIN"};
    for (size_t i = 0; i < 3; ++i) {
      // id is reset before each lookup so one name's index cannot carry into the next field.
      id = 0;
      m_featureModel.FindMediaTypeIndex(mediaNames[i], m_sheet.mediaTypes, m_sheet.mediaTypeNames,
                                        m_sheet.mediaTypeCount, &id);
      SetField<DWORD>(pdm, mediaOffsets[i], id);
    }
    WORD bin = 0;
    m_featureModel.FindInputBinIndex(u"ManualFeed", m_sheet.bins, m_sheet.binNames, m_sheet.binCount, &bin);
    SetField<DWORD>(pdm, 1892, bin);
    // With QXHideManualFeed, the InputBin item's first ManualFeed option is hidden, after its
    // index was recorded.
    if (HasFeature(m_localHelper, p, u"QXHideManualFeed")) {
      HideOptionByKeyword(m_localHelper, p, u"InputBin", u"ManualFeed", false);
    }
    bin = 0;
    m_featureModel.FindInputBinIndex(u"Tray1", m_sheet.bins, m_sheet.binNames, m_sheet.binCount, &bin);
    SetField<DWORD>(pdm, 1896, bin);
  }

  // Read once and reused for the steps after the devmode refresh.
  const bool installing = IsInstalling(p->hPrinter);
  if (installing) {
    m_featureModel.WritePaperSizeDuplexConstraints();
    m_featureModel.WriteMediaTypeDuplexConstraints();
    m_featureModel.WritePaperSizeAlmConstraints();
    m_localHelper.PublishEwsAddress(p);
    m_localHelper.SyncToolPaths(p->hPrinter);
    if (pdm) {
      // An option position of 0, or a failed lookup, stores 0, and any other position stores 1.
      // position is reset so the front-cover lookup cannot reuse the back-cover value.
      int position = 0;
      SetField<DWORD>(pdm, 5648,
                      m_localHelper.GetFeatureOptionPosition(p, u"Back_Cover_from_Feeder_InputBin", &position) == HR_OK &&
                              position
                          ? 1
                          : 0);
      position = 0;
      SetField<DWORD>(pdm, 5640,
                      m_localHelper.GetFeatureOptionPosition(p, u"Front_Cover_from_Feeder_InputBin", &position) == HR_OK &&
                              position
                          ? 1
                          : 0);
    }
    POPTITEM range = nullptr;
    // Custom paper sizes are written when QXCustomDUplexableRange is an item or has a current
    // option.
    if (m_localHelper.FindOptItemByKeyword(p, u"QXCustomDUplexableRange", &range) == HR_OK ||
        HasFeature(m_localHelper, p, u"QXCustomDUplexableRange")) {
      m_featureModel.WriteCustomPaperSizes();
    }
  }
  if (pdm) SetField<DWORD>(pdm, 1908, m_featureModel.IsManualDuplexAvailable() ? 1 : 0);
  m_featureModel.LoadManualDuplexDialogItems();
  m_featureModel.GetManualFeedOrientation();

  const bool largeFormat = m_featureModel.IsLargeFormatPrinter();
  // Watermarks are built only for printers that are not large-format, with the per-user choice
  // from above.
  if (!largeFormat) {
    m_effects.SetStringModule(m_statusModule);
    m_effects.m_watermarks.SetStringModule(m_statusModule);
    m_effects.m_watermarks.BuildList(p, perUser);
    m_effects.InitWatermarks(pdm, p, perUser);
  }
  m_featureModel.SetStringModule(m_statusModule);
  // The warning icon is loaded once, from the UI module.
  if (!m_featureModel.m_warningIcon && m_uiModule) {
    m_featureModel.m_warningIcon = LoadIconW(reinterpret_cast<HINSTANCE>(m_uiModule), MAKEINTRESOURCEW(225));
  }
  BuildDocumentItems();

  // Administrator settings.
  if (m_ticketConversion && !m_devmodeConversion) {
    // A ticket manager of type 2 hears the start and the end of the ticket's application.
    const BOOL annotated = ReadProcessTicketSettings(0);
    // Phase 1 and phase 2 frame the ticket's application only when phase 0 reported a type-2
    // ticket manager.
    if (annotated) ReadProcessTicketSettings(1);
    ApplyCalvetDriverData(OEMCUIP_DOCPROP);
    if (annotated) ReadProcessTicketSettings(2);
  } else {
    BYTE* dmc = nullptr;
    // After the driver data the PDL is passed to the helper and the printing locks are read, all
    // only when DMCExist exists.
    if (m_localHelper.GetPrinterDataAlloc(p->hPrinter, u"DMCExist", &dmc)) {
      ApplyDriverData(OEMCUIP_DOCPROP);
      m_localHelper.SetDriverDataPdl(m_featureModel.m_pdl);
      m_localHelper.ReadPrintingLocks(p);
    }
    LocalFree(dmc);
  }

  m_finishing.m_posterPossible = m_featureModel.IsPosterPrintingOn() ? 1 : 0;
  // Without poster printing, m_posterOn and m_posterCode keep whatever they held.
  if (m_finishing.m_posterPossible) {
    m_finishing.m_posterOn = IsFeatureTrue(m_localHelper, p, u"QXPosterPrinting") ? 1 : 0;
    POPTITEM poster = nullptr;
    m_finishing.m_posterCode =
        m_localHelper.FindOptItemByKeyword(p, u"QXPosterPrintingOption", &poster) == HR_OK && poster
            ? static_cast<DWORD>(CDriverHelper::LimitCodeToThree(poster->Sel))
            : 0;
  }
  if (pdm) {
    SetField<DWORD>(pdm, 1868, static_cast<DWORD>(m_featureModel.ReadMirrorOutput(&m_sheet)));
    // The scaling mode is taken from the private devmode's fit-to-other and scale-percent fields
    // as they stand now.
    m_scalingMode = CFeatureModel::GetScalingMode(Field<DWORD>(pdm, kOffFitToOther), Field<DWORD>(pdm, kOffScalePercent));
  }
  m_featureModel.UpdateSendAsBitmapFlag();
  const bool reportQuality = IsFeatureTrue(m_localHelper, p, u"QXReportPQToApplication");
  if (pdm) SetField<DWORD>(pdm, kOffReportQuality, reportQuality ? 1 : 0);
  ApplyAutoConfigurationFeature();
  if (pdm) {
    // Shortcut shown is 1 only when QXDisplayDocUITab is TRUE and the helper XML has a
    // document-settings list.
    SetField<DWORD>(pdm, kOffShortcutShown,
                    IsFeatureTrue(m_localHelper, p, u"QXDisplayDocUITab") && HasDocumentSettings(m_helperXml) ? 1 : 0);
  }

  // This comes after every private-devmode write above, so the working copy starts from all of
  // them.
  RefreshModelsFromDevmode();
  m_featureModel.ApplyColorDisable();
  // With collation barred, collate is 0 in all three devmodes, overriding the earlier refresh.
  if (m_featureModel.m_noCollation && pdm) {
    SetField<SHORT>(pdm, kOffCollate, 0);
    SetField<SHORT>(work, kOffCollate, 0);
    if (p->pPublicDM) p->pPublicDM->dmCollate = 0;
  }
  if (!m_featureModel.IsManualDuplexAvailable()) {
    m_featureModel.ApplyManualDuplexRules();
    if (pdm) SetField<DWORD>(pdm, kOffManualDuplex, 0);
  }
  m_featureModel.ReadOutputBinOrientation();
  if (pdm && Field<DWORD>(pdm, kOffReportQuality)) {
    m_featureModel.CopyPrintQualityKeyword();
    // The quality text copied back from the working devmode is 256 WCHARs, with the last forced to
    // 0, so at most 255 characters remain.
    std::memcpy(pdm + kOffQualityText, work + kOffQualityText, 256 * 2);
    reinterpret_cast<WCHAR*>(pdm + kOffQualityText)[255] = 0;
  }
  if (installing) {
    short duplex = Field<short>(work, kOffDuplex);
    // During installation, any duplex value in the working devmode other than 2 or 3 becomes 1.
    if (duplex != 2 && duplex != 3) SetField<short>(work, kOffDuplex, 1);
    if (!largeFormat) {
      // The watermark list is rebuilt with the status module before legacy watermarks are removed.
      if (m_statusModule) m_effects.m_watermarks.SetStringModule(m_statusModule);
      m_effects.m_watermarks.BuildList(p, perUser);
      m_effects.m_watermarks.RemoveLegacyWatermarks(p);
    }
  }

  // The per-user "show the job-storage dialog" byte, written as 1 when the user has none yet.
  BYTE* show = nullptr;
  DWORD showSize = 0;
  if (m_localHelper.ReadUserByteSetting(p->hPrinter, nullptr, u"ShowJobStorageDlg", &show, &showSize) && show &&
      showSize >= 1 && pdm) {
    // The value's first byte goes into both devmodes. It must be at least one byte long and a
    // private devmode must exist.
    SetField<DWORD>(pdm, 3044, show[0]);
    SetField<DWORD>(work, 3044, show[0]);
  }
  LocalFree(show);

  // The job's user name: the logged-on user's, upper case, unless the user chose one.
  if (Field<DWORD>(work, kOffUserNameKept) == 0) {
    // 257 characters hold the longest user name and its terminator. The name is cut to 16
    // characters because the field holds 17 WCHARs. All 17 are zeroed first, so a shorter name
    // stays terminated.
    WCHAR user[257] = {};
    DWORD length = 257;
    if (GetUserNameW(user, &length)) {
      user[CDriverHelper::KeptTextLength(user, 16)] = 0;
      CharUpperW(user);
      std::memset(work + kOffJobUserName, 0, 17 * 2);
      std::memcpy(work + kOffJobUserName, user, static_cast<size_t>(lstrlenW(user)) * 2);
    }
  }

  // The quick sets get the working devmode before their first-run setup, which is skipped during a
  // ticket conversion.
  m_quickSets.SetWorkingDevmode(work);
  if (!m_ticketConversion) m_quickSets.FirstRunSetup(&m_helperXml, work);
  if (!largeFormat && perUser) m_quickSets.ApplyWatermark(&m_effects.m_watermarks, work);
  // Outside installation, with the shortcut tab shown, the form item takes the public form name
  // and the tracked source is reset. A modified quick set marks the shortcut as custom in both
  // devmodes.
  if (!installing && pdm && Field<DWORD>(pdm, kOffShortcutShown) && p->pPublicDM) {
    POPTITEM form = nullptr;
    if (m_localHelper.FindOptItemByDMPubID(p, DMPUB_FORMNAME, -1, &form) == HR_OK && form) {
      m_localHelper.SelectOptionByName(p, form, p->pPublicDM->dmFormName, OEMCUIP_DOCPROP);
    }
    SetField<DWORD>(pdm, kOffTrackedSource, p->pPublicDM->dmDefaultSource);
    if (m_quickSets.IsModified(work)) {
      SetField<DWORD>(pdm, kOffShortcutCustom, 1);
      SetField<DWORD>(work, kOffShortcutCustom, 1);
    }
  }
  // Only a handle opened by IsPrinterWriteDenied is closed; the sheet's own handle is left open.
  if (opened && writable) ClosePrinter(writable);
  // Raw spooling is decided last, after every devmode and item change.
  m_featureModel.DecideRawSpooling();
  return TRUE;
}

void CUIPlugin::ApplyEnhancedPcl5(POEMCUIPPARAM p, BYTE* pdm) {
  POPTITEM item = nullptr;
  // Without the EnhancedPCL5Enable item, both fields are 0. With it, they start at 1 and 2, and
  // the tab value is refined from the model name unless colour is disabled.
  if (m_localHelper.FindOptItemByKeyword(p, u"EnhancedPCL5Enable", &item) != HR_OK || !item) {
    SetField<DWORD>(pdm, kOffEnhancedPcl5, 0);
    SetField<DWORD>(pdm, kOffEnhancedPcl5Tab, 0);
    return;
  }
  SetField<DWORD>(pdm, kOffEnhancedPcl5, 1);
  SetField<DWORD>(pdm, kOffEnhancedPcl5Tab, 2);
  if (m_featureModel.m_colorDisabled) return;
  // The device's model name: the printer-data value named after the port, else the device's answer.
  WCHAR model[257] = {};
  DWORD type = 0, needed = 0;
  // The port's name is used as a printer-data value name, first asked for its size. Without a port
  // name the error sends the lookup to the user store.
  DWORD error = m_sheet.portName[0] ? GetPrinterDataW(p->hPrinter, m_sheet.portName, &type, nullptr, 0, &needed)
                                    : ERROR_FILE_NOT_FOUND;
  if ((error == ERROR_MORE_DATA || (error == ERROR_SUCCESS && needed)) && needed) {
    // The read is capped at 512 bytes, which keeps model[256] free for the terminator set below.
    GetPrinterDataW(p->hPrinter, m_sheet.portName, &type, reinterpret_cast<LPBYTE>(model),
                    std::min<DWORD>(needed, sizeof(model) - 2), &needed);
  } else {
    BYTE* value = nullptr;
    DWORD size = 0;
    if (m_featureModel.ReadUserSetting(p->hPrinter, u"QXBIDIInfo", u"MODEL_NAME", &value, &size) && value) {
      std::memcpy(model, value, std::min<size_t>(size, sizeof(model) - 2));
    }
    LocalFree(value);
  }
  model[256] = 0;
  // The name is upper-cased before EnhancedPcl5TabValue compares it.
  CharUpperW(model);
  SetField<DWORD>(pdm, kOffEnhancedPcl5Tab, EnhancedPcl5TabValue(model));
}

void CUIPlugin::GatherCapabilities(POEMCUIPPARAM p) {
  // Without a printer name the lists from an earlier call are kept as they were.
  if (!p->pPrinterName) return;
  // All six lists are freed and nulled and the counts zeroed, so a failed query leaves no list
  // from an earlier call.
  for (void** list : {reinterpret_cast<void**>(&m_sheet.papers), reinterpret_cast<void**>(&m_sheet.paperSizes),
                      reinterpret_cast<void**>(&m_sheet.bins), reinterpret_cast<void**>(&m_sheet.binNames),
                      reinterpret_cast<void**>(&m_sheet.mediaTypes), reinterpret_cast<void**>(&m_sheet.mediaTypeNames)}) {
    LocalFree(*list);
    *list = nullptr;
  }
  m_sheet.paperCount = m_sheet.binCount = m_sheet.mediaTypeCount = 0;
  LPCWSTR port = m_sheet.portName;
  const DEVMODEW* dm = p->pPublicDM;
  DWORD papers = 0, sizes = 0;
  POINT* dimensions = nullptr;
  if (m_localHelper.GetPapers(p->pPrinterName, port, dm, &papers, &m_sheet.papers) &&
      m_localHelper.GetPaperSizes(p->pPrinterName, port, dm, &sizes, &dimensions)) {
    // The POINT array is kept as LONG pairs, width then height for each paper. The count is the
    // smaller answer, so a shorter size list bounds the lookups.
    m_sheet.paperSizes = reinterpret_cast<LONG*>(dimensions);
    m_sheet.paperCount = std::min(papers, sizes);
  } else {
    // When the sizes fail, the dimensions are freed but the paper list stays allocated with a
    // count of 0.
    LocalFree(dimensions);
  }
  DWORD bins = 0, binNames = 0;
  if (m_localHelper.GetBins(p->pPrinterName, port, dm, &bins, &m_sheet.bins) &&
      m_localHelper.GetBinNames(p->pPrinterName, port, dm, &binNames, &m_sheet.binNames)) {
    m_sheet.binCount = std::min(bins, binNames);
  }
  DWORD media = 0;
  m_localHelper.GetMediaTypes(p->pPrinterName, port, dm, &media, &m_sheet.mediaTypes);
  m_featureModel.SnapshotSelections();
  DWORD mediaNames = 0;
  // Media names are asked for only when the media types came back, and the count is the smaller of
  // the two.
  if (m_sheet.mediaTypes &&
      m_localHelper.GetMediaTypeNames(p->pPrinterName, port, dm, &mediaNames, &m_sheet.mediaTypeNames)) {
    m_sheet.mediaTypeCount = std::min(media, mediaNames);
  }
}

void CUIPlugin::RefreshModelsFromDevmode() {
  POEMCUIPPARAM p = m_featureModel.m_param;
  // This needs the parameter block and its private devmode; without them the working copy is left
  // as it was.
  if (!p || !p->pOEMDM) return;
  CheckPrintProcessor();
  auto* pdm = static_cast<BYTE*>(p->pOEMDM);
  BYTE* work = m_featureModel.m_workingDevmode;
  // The first 44 bytes and everything from offset 48 are copied. Bytes 44 to 47 are not among the
  // copied ranges, so the working copy keeps its own value there.
  std::memcpy(work, pdm, 11 * 4);
  // The working copy takes every section of the private devmode as it stands.
  std::memcpy(work + 48, pdm + 48, kSize - 48);
  // The baseline list is freed and replaced by a copy of the Tintwise list, so its old nodes do
  // not remain.
  CFeatureModel::FreeNodeList(&m_featureModel.m_baselineHead, &m_featureModel.m_baselineTail);
  CFeatureModel::CopyNodeList(m_featureModel.m_tintwiseHead, &m_featureModel.m_baselineHead,
                              &m_featureModel.m_baselineTail);
  if (reinterpret_cast<const WCHAR*>(pdm + kOffJobName)[0] == 0) {
    WCHAR automatic[256] = {};
    // An empty job name gets the string resource or "<Automatic>", cut to 16 characters. The
    // zeroed buffer means the 17 WCHARs copied into both devmodes include a terminator.
    if (!m_featureModel.LoadStringById(3058, automatic) || !automatic[0]) lstrcpynW(automatic, u"<Automatic>", 256);
    automatic[CDriverHelper::KeptTextLength(automatic, 16)] = 0;
    std::memcpy(pdm + kOffJobName, automatic, 17 * 2);
    std::memcpy(work + kOffJobName, automatic, 17 * 2);
  }
  m_featureModel.SnapshotAllSelections();
  m_featureModel.ResetDuplexFields(work, p->pPublicDM, pdm);
  m_featureModel.ApplyHagakiPosterRule(work, &m_sheet);
  // These three DWORDs are copied again after the duplex and Hagaki rules. Any change those rules
  // made there in the working copy is replaced by the private devmode's values.
  std::memcpy(work + kOffExtras, pdm + kOffExtras, 3 * 4);
}

void CUIPlugin::CheckPrintProcessor() {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!m_devmodeHelper || !p || !p->pOEMDM) return;
  auto* pdm = static_cast<BYTE*>(p->pOEMDM);
  WCHAR own[30];
  ReadComponentFileName(p->hPrinter, u"Component_F_B", u"jobproc.DLL", own);
  // Kind 1 is the plug-in's own processor (from ComponentFiles), 2 is WINPRINT.DLL and 3 is any
  // other, compared without regard to case.
  DWORD kind = _wcsicmp(m_sheet.printProcessor, own) == 0              ? 1
               : _wcsicmp(m_sheet.printProcessor, u"WINPRINT.DLL") == 0 ? 2
                                                                        : 3;
  SetField<DWORD>(pdm, kOffPrintProcessorKind, kind);
  DWORD datatypes = 0;
  // The datatype count is asked for only with a server name: first the size, then the list. A
  // failed second call makes the count 0.
  if (m_sheet.serverName[0]) {
    DWORD needed = 0;
    EnumPrintProcessorDatatypesW(m_sheet.serverName, m_sheet.printProcessorName, 1, nullptr, 0, &needed, &datatypes);
    if (needed) {
      BYTE* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
      if (buffer && !EnumPrintProcessorDatatypesW(m_sheet.serverName, m_sheet.printProcessorName, 1, buffer, needed,
                                                  &needed, &datatypes)) {
        datatypes = 0;
      }
      LocalFree(buffer);
    }
  }
  // The port name is upper-cased in place, so the "FILE:" match ignores case. Later users of
  // m_sheet.portName see it upper-cased.
  CharUpperW(m_sheet.portName);
  const bool noEmf = wcsstr16(m_sheet.portName, u"FILE:") || (Field<DWORD>(pdm, kOffQuirkBits) & 0x20) ||
                     (m_sheet.attributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) || kind == 3 ||
                     datatypes == 1 || !m_localHelper.SupportsEmfFeature(p->hPrinter);
  // Any of the conditions above gives 1. Otherwise WINPRINT gives 2 and the plug-in's processor
  // gives 3. Kind 3 always gives 1.
  SetField<DWORD>(pdm, kOffAdvancedMode, noEmf ? 1 : (kind == 2 ? 2 : 3));
}
