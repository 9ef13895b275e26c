// CFeatureModel: services of the sheet as a whole: whether the Output and Accounting tabs are built,
// the selection baselines the pages compare with, the date stamp of changed installable options, the
// administrator lock test, the version in the sheet's title, the vendor logo, the automatic
// power-off job, the options selected after installation, the closing of an unattended sheet and the
// margin choices a quick set resets.
#include <cstring>
#include <string>
#include <string_view>

#include "CFeatureModel.h"
#include "FeatureModelUtil.h"
#include "ProcessMarks.h"

// The module whose resources hold the power-off jobs.
extern HMODULE g_module;

using featuremodel::Get32;
using featuremodel::Put32;
using featuremodel::kDocumentMode;
using featuremodel::kPrinterMode;
using namespace PrivateDevmode;

namespace {

// The bitmap ids of the vendor logo in the core driver's private devmode.
// The data resources of the automatic power-off jobs.
constexpr WORD kAutoOffResourceType = 275, kAutoOffDisabled = 397, kAutoOffEnabled = 403;

}  // namespace

// ---- Tabs ----

BOOL CFeatureModel::IsOutputTabNeeded(POEMCUIPPARAM param) {
  if (!param) return FALSE;
  POPTITEM item = nullptr;
  // Any one of these features being present is enough.
  bool any = FindOptItemByKeyword(param, u"Punching", &item) == HR_OK ||
             FindOptItemByKeyword(param, u"Folding", &item) == HR_OK ||
             FindOptItemByKeyword(param, u"OutputBin", &item) == HR_OK;
  auto* pdm = static_cast<BYTE*>(param->pOEMDM);
  if (pdm) {
    // The stapling feature's name depends on the PDL stored in the private devmode.
    LPCWSTR stapling = Get32(pdm, kOffPdl) == PDL_PS ? u"StapleLocation" : u"Stapling";
    any = any || FindOptItemByKeyword(param, stapling, &item) == HR_OK;
  }
  WCHAR* accessory = nullptr;
  // Without an AccessoryOutputBins option the tab is not built.
  if (GetFeatureOption(param, u"AccessoryOutputBins", &accessory) != HR_OK) return FALSE;
  bool excluded = false;
  // A case-insensitive match against the accessory values that rule the tab out.
  for (LPCWSTR none : {u"StackerUnitC", u"SeparatorUnitA", u"NONE"}) excluded = excluded || _wcsicmp(accessory, none) == 0;
  LocalFree(accessory);
  return !excluded && any;
}

BOOL CFeatureModel::IsAccountingTabNeeded(POEMCUIPPARAM param) {
  WCHAR* option = nullptr;
  // Only the feature's presence matters; its value is discarded.
  if (!param || GetFeatureOption(param, u"QXAccountingTabDisplay", &option) != HR_OK) return FALSE;
  LocalFree(option);
  return TRUE;
}

// ---- Baselines ----

void CFeatureModel::SnapshotAllSelections() {
  bool postScript = m_pdl == PDL_PS;
  // Each name's position is its slot in m_selectionBaseline; the null entry stands for the form
  // item, found by DMPUB_FORMNAME.
  const LPCWSTR features[kBaselineFeatures] = {
      u"PrintQualityGroup", u"PrintFinish", postScript ? u"JCLEconomode" : u"Economode", u"OutputBin",
      postScript ? u"StapleLocation" : u"Stapling", u"QXEmulateBrevistoMargins", u"QXSymmetricMargins",
      u"QXMinimizeMargins", u"QXPrintPreview", u"QXCenterOnPage", u"QXMirrorPrint", u"QXBorderLessPhoto",
      u"QXQuietPrinting", u"QXBorderLessAutoFit", u"QXAutoDuplexScaling", u"Punching", u"Folding",
      u"QXRedEyeReduction", u"QXKeenedge", u"QXSharpness", u"QXSmoothing", u"QXBrightfill", u"QXContrast",
      u"QXInputColorSpace", u"QXImageShift", u"QXIntent", u"QXInstalledPrintCartridges", u"QXEmulatedPrinters",
      u"QXCMYK", u"QXRGB", postScript ? u"JCLQXDryTime" : u"QXDryTime", postScript ? u"JCLQXInkVolume" : u"QXInkVolume",
      u"QXOverSpray", u"FaceControl", u"RGBColor", u"QXAccountingTabDisplay", u"QXMarginType", u"CMYKInks",
      postScript ? u"JCLQXPrintInGrayScale" : u"QXPrintInGrayScale", u"QXMaximumDetail", u"QXOptimizeFor",
      u"QXSaveRollPaper", u"QXDisableAutoCutter", u"QXAutorotate", u"QXPosterPrinting", u"QXPosterPrintingOption",
      nullptr /* the form item */, u"QXUseAutoDuplexUnit"};
  for (size_t i = 0; i < kBaselineFeatures; ++i) {
    POPTITEM item = nullptr;
    int found = features[i] ? FindOptItemByKeyword(m_param, features[i], &item)
                            : FindOptItemByDMPubID(m_param, DMPUB_FORMNAME, 0, &item);
    // A feature that is not found keeps its earlier baseline.
    if (found == HR_OK) m_selectionBaseline[i] = static_cast<int>(item->Sel);
  }
  SnapshotTintwiseValues();
  CopySettingsToDevmode();
}

void CFeatureModel::SnapshotTintwiseValues() {
  TintwiseNode* baseline = m_baselineHead;
  // Both lists are walked in step, and the walk stops at the shorter.
  for (const TintwiseNode* node = m_tintwiseHead; node && baseline; node = node->next, baseline = baseline->next) {
    baseline->value = node->value;
  }
}

int CFeatureModel::SnapshotItemSelections(DWORD tree, DWORD traysOnly) {
  if (!m_param || !m_param->pDrvOptItems) return 0;
  // Tree 2 selects the device record; any other value selects the document record.
  std::vector<LONG>& record = tree == 2 ? m_deviceItemSelections : m_documentItemSelections;
  // Sized once at first use; a later change in the item count does not resize it.
  if (record.empty()) record.assign(m_param->cDrvOptItems, 0);
  DWORD count = m_param->cDrvOptItems;
  if (tree == 2 && traysOnly) {
    DWORD trays = 0;
    if (!ReadPrinterDword(u"QXTrayCount", &trays)) trays = 0;
    // With traysOnly only the first QXTrayCount + 1 items are recorded. Example: 3 trays and 20
    // items give 4; an unreadable count gives 1.
    count = trays + 1 < count ? trays + 1 : count;
  }
  if (count > record.size()) count = static_cast<DWORD>(record.size());
  for (DWORD i = 0; i < count; ++i) record[i] = m_param->pDrvOptItems[i].Sel;
  (tree == 2 ? m_deviceItemsRecorded : m_documentItemsRecorded) = 1;
  return static_cast<int>(count);
}

int CFeatureModel::DetectDeviceItemChanges() {
  if (!m_param || !m_param->hPrinter) return 0;
  DWORD trays = 0;
  // An unreadable tray count returns 1 with no change flagged; nothing recorded yet returns 0.
  if (!ReadPrinterDword(u"QXTrayCount", &trays)) {
    m_deviceItemsChanged = 0;
    return 1;
  }
  if (!m_deviceItemsRecorded) {
    m_deviceItemsChanged = 0;
    return 0;
  }
  bool changed = false;
  // The record was sized at its first use: items beyond it have nothing to compare with.
  for (DWORD i = 0; i < m_param->cDrvOptItems && i < m_deviceItemSelections.size(); ++i) {
    LONG sel = m_param->pDrvOptItems[i].Sel;
    if (m_deviceItemSelections[i] != sel) {
      // The record takes the new selection, so the next call compares against it.
      m_deviceItemSelections[i] = sel;
      changed = true;
    }
  }
  m_deviceItemsChanged = changed ? 1 : 0;
  return 1;
}

BOOL CFeatureModel::StampNotifyDate(HANDLE hPrinter) {
  if (!hPrinter) return FALSE;
  // Nothing changed counts as success and writes nothing.
  if (DetectDeviceItemChanges() != 1 || !m_deviceItemsChanged) return TRUE;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  WCHAR text[64];
  // UTC time as month/day/year:hh:mm:ss; the byte count below includes the terminator.
  int length = wnsprintfW(text, std::size(text), u"%02d/%02d/%04d:%02d:%02d:%02d", now.wMonth, now.wDay, now.wYear,
                          now.wHour, now.wMinute, now.wSecond);
  return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"NotifyDate"), REG_SZ, reinterpret_cast<LPBYTE>(text),
                         static_cast<DWORD>(length) * 2 + 2) == ERROR_SUCCESS;
}

int CFeatureModel::CheckInstallDate(HANDLE hPrinter, DWORD traysOnly) {
  BYTE date[256];
  DWORD size = sizeof(date);
  // Only the read's success matters; the date's content is not used.
  DWORD error = ReadPrinterData(hPrinter, u"InstallDate", date, &size);
  if (error != ERROR_SUCCESS) return static_cast<int>(error);
  // On success the result is the number of device items recorded; otherwise it is the spooler
  // error.
  return SnapshotItemSelections(2, traysOnly);
}

// ---- Stored values ----

BOOL CFeatureModel::IsItemLocked(HANDLE hPrinter, LPCWSTR key, LPCWSTR valueName, WCHAR** text) {
  if (text) *text = nullptr;
  if (!hPrinter || !key || !valueName) return FALSE;
  DWORD type = 0, size = 0;
  if (GetPrinterDataExW(hPrinter, key, valueName, &type, nullptr, 0, &size) != ERROR_MORE_DATA) return FALSE;
  // Values over 1 MiB are refused.
  if (size > (1u << 20)) return FALSE;
  // Twice the reported size plus one unit, zeroed, so the value reads as terminated text.
  auto* value = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(size) * 2 + 2));
  if (!value) return FALSE;
  DWORD read = 0;
  if (GetPrinterDataExW(hPrinter, key, valueName, &type, reinterpret_cast<LPBYTE>(value), size, &read) !=
      ERROR_SUCCESS) {
    LocalFree(value);
    return FALSE;
  }
  // A case-insensitive match with "Lock".
  BOOL locked = _wcsicmp(value, u"Lock") == 0;
  if (text) {
    *text = value;
  } else {
    LocalFree(value);
  }
  return locked;
}

DWORD CFeatureModel::ReadPrinterData(HANDLE hPrinter, LPCWSTR valueName, BYTE* buffer, DWORD* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  DWORD type = 0;
  // *size goes in as the buffer's capacity and comes back as the size the spooler reports.
  return GetPrinterDataW(hPrinter, const_cast<LPWSTR>(valueName), &type, buffer, *size, size);
}

// ---- Title and logo ----

BOOL CFeatureModel::AppendVersionToTitle(HWND page) {
  WCHAR** names = nullptr;
  DWORD count = 0;
  if (GetFeatureOptionNames(m_param, u"QXVersionString", &names, &count) != HR_OK || count == 0) {
    FreeStringArray(names, count);
    return FALSE;
  }
  // Only the first name is used.
  std::u16string version = names[0] ? names[0] : u"";
  FreeStringArray(names, count);
  HWND sheet = page ? GetParent(page) : nullptr;
  if (version.empty() || !sheet) return FALSE;
  WCHAR title[256] = {};
  GetWindowTextW(sheet, title, 256);
  std::u16string marked = u"(" + version + u")";
  // A title that already holds the marked version is left alone, so repeated calls add it once.
  if (featuremodel::Contains(title, marked.c_str())) return FALSE;
  std::u16string full = std::u16string(title) + u" " + marked;
  // Cut to 255 units, the same bound the title was read with.
  if (full.size() > 255) full.resize(255);
  return SetWindowTextW(sheet, full.c_str());
}

BOOL CFeatureModel::GetVendorLogoIds() {
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"VendorLogo", &option) != HR_OK) return FALSE;
  // Without the OEM devmode the ids are not stored, yet TRUE is returned.
  if (BYTE* oem = OemDm()) {
    LONG first = 0, second = 0;
    featuremodel::TokenNumber(option, 1, &first);
    featuremodel::TokenNumber(option, 2, &second);
    Put32(oem, kOffLogoFirst, static_cast<DWORD>(first));
    Put32(oem, kOffLogoSecond, static_cast<DWORD>(second));
  }
  LocalFree(option);
  return TRUE;
}

// ---- Automatic power-off ----

BOOL CFeatureModel::SendHardwareAutoOffJob(HANDLE hPrinter, DWORD send) {
  POPTITEM item = nullptr;
  if (FindOptItemByKeyword(m_param, u"QXHardwareAutoOff", &item) != HR_OK) return FALSE;
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"QXHardwareAutoOff", &option) != HR_OK) return FALSE;
  // FALSE and TRUE pick a job resource; any other value gives 0 and nothing is sent.
  WORD name = lstrcmpW(option, u"FALSE") == 0 ? kAutoOffDisabled : lstrcmpW(option, u"TRUE") == 0 ? kAutoOffEnabled : 0;
  LocalFree(option);
  if (!name || !send || !hPrinter) return FALSE;
  HRSRC found = FindResourceW(g_module, MAKEINTRESOURCEW(name), MAKEINTRESOURCEW(kAutoOffResourceType));
  HGLOBAL loaded = found ? LoadResource(g_module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  DWORD size = found ? SizeofResource(g_module, found) : 0;
  if (!bytes || !size) return FALSE;
  // Each spooler call is judged by its own result; a document that was started is ended.
  DOC_INFO_1W info{const_cast<LPWSTR>(u"HardwareOff"), const_cast<LPWSTR>(u""), const_cast<LPWSTR>(u"RAW")};
  if (StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return FALSE;
  bool ok = StartPagePrinter(hPrinter) != FALSE;
  DWORD written = 0;
  ok = ok && WritePrinter(hPrinter, const_cast<void*>(bytes), size, &written) && written == size;
  // The end calls run even after an earlier failure, and the result reflects every step.
  ok = EndPagePrinter(hPrinter) && ok;
  ok = EndDocPrinter(hPrinter) && ok;
  return ok ? TRUE : FALSE;
}

// ---- Options after installation ----

BOOL CFeatureModel::SelectTopUnconstrainedOption(POPTITEM item, CFeatureModel* plugin) {
  if (!item || !item->pOptType || !m_param) return FALSE;
  int last = item->pOptType->Count - 1;
  // Under PostScript the last option is left out; option 0 is never tried.
  if (plugin && plugin->m_pdl == PDL_PS) --last;
  BOOL selected = FALSE;
  // Every option without a warning icon is selected in turn, so the highest such one ends
  // selected. Example: Count 4 under PostScript with a warning on option 2: only option 1 is
  // tried, and Sel ends at 1.
  for (int i = 1; i <= last; ++i) {
    if (item->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) continue;
    LONG previous = item->Sel;
    item->Sel = i;
    item->Flags |= OPTIF_CHANGED;
    if (PFN_DrvUpdateUISetting update = UpdateProc(m_param)) {
      update(m_param->poemuiobj, item, static_cast<DWORD>(previous), kPrinterMode);
    }
    selected = TRUE;
  }
  return selected;
}

BOOL CFeatureModel::CheckInstallationGates(CFeatureModel* plugin, DWORD afterInstallation) {
  DWORD installing = 0;
  bool one = ReadPrinterDword(u"InstallationComplete", &installing) && installing == 1;
  // Runs only when InstallationComplete reading 1 matches afterInstallation being nonzero;
  // afterInstallation 0 with the value at 1 returns FALSE.
  if (one != (afterInstallation != 0)) return FALSE;
  BOOL selected = FALSE;
  for (LPCWSTR feature : {u"JobRetention", u"DeviceIsMopier"}) {
    POPTITEM item = nullptr;
    if (FindOptItemByKeyword(m_param, feature, &item) == HR_OK && SelectTopUnconstrainedOption(item, plugin)) {
      selected = TRUE;
    }
  }
  return selected;
}

BOOL CFeatureModel::IsDiskOrMemoryItem(PCPSUICBPARAM callback, CFeatureModel* plugin) {
  if (!callback || !callback->pCurItem) return FALSE;
  auto* ud = reinterpret_cast<const USERDATA*>(callback->pCurItem->UserData);
  if (!ud || !ud->pKeyWordName) return FALSE;
  // The memory feature's keyword depends on the PDL.
  const char* memory = plugin && plugin->m_pdl == PDL_PS ? "InstalledMemory" : "Memory";
  return lstrcmpiA(ud->pKeyWordName, "PrinterHardDisk") == 0 || lstrcmpiA(ud->pKeyWordName, memory) == 0;
}

// ---- Unattended sheets ----

BOOL CFeatureModel::AutoCloseSheet(HWND page, HANDLE hPrinter, DWORD commit) {
  HWND sheet = page ? GetParent(page) : nullptr;
  if (!page || !hPrinter || !sheet) return FALSE;
  DWORD installing = 0, type = 0, needed = 0;
  bool installer = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"InstallationComplete"), &type,
                                   reinterpret_cast<LPBYTE>(&installing), 4, &needed) == ERROR_SUCCESS &&
                   installing == 1;
  // Acts only for the installer, while IsProcessingCalvet is true, or with m_updateNow set.
  if (!installer && !IsProcessingCalvet() && !m_updateNow) return FALSE;
  auto hide = [&] { SetWindowPos(sheet, HWND_BOTTOM, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE); };
  // Without commit the sheet is only hidden.
  if (!commit) {
    hide();
    return TRUE;
  }
  // The page gets the kill-active and then the apply notification, so its checks and saving run
  // before the sheet goes.
  for (UINT code : {static_cast<UINT>(PSN_KILLACTIVE), static_cast<UINT>(PSN_APPLY)}) {
    NMHDR header{nullptr, 0, code};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  hide();
  // For the installer the message loop is ended; otherwise the sheet is sent WM_CLOSE.
  if (installer) {
    PostQuitMessage(0);
  } else {
    SendMessageW(sheet, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

void CFeatureModel::ResetMarginChoices() {
  m_bSymmetricMarginsChosen = 0;
  m_bMinimizeMarginsChosen = 0;
  m_bPreserveLayoutChosen = 0;
  POPTITEM minimize = nullptr;
  if (!m_param || FindOptItemByKeyword(m_param, u"QXMinimizeMargins", &minimize) != HR_OK || !minimize) return;
  // The minimize choice is marked as made whenever its current selection is nonzero.
  m_nMinimizeMarginsValue = static_cast<int>(minimize->Sel);
  if (m_nMinimizeMarginsValue != 0) m_bMinimizeMarginsChosen = 1;
}
