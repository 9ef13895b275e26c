// CFeatureModel: construction, the device model read from the device description, item help, the
// colour-matching node list and the small rules on single features.
#include "CFeatureModel.h"
#include "CTreeViewSlider.h"

#include <cstring>

#include "../layout/effects/CWaterMarkManager.h"
#include "FeatureModelUtil.h"

// Module whose resources the constructor loads the warning icon from; when it is null the icon
// stays null.
extern HMODULE g_module;

namespace FeatureEnums {
// The row index is the value stored in the private devmode. ReadDeviceModel looks a field up only
// while it holds 0, so finding row 0 stores 0 again and the lookup repeats on the next read.
const LPCWSTR kPrinterCodes[7] = {u"MODEL_NOT_NEEDED", u"QXTAMRO", u"QXBELKA", u"QXDORNE",
                                  u"QXFIRLO",          u"QXGANTE", u"QXHOLMY"};
const LPCWSTR kColorModes[3] = {u"INVALID_COLOR_MODE", u"MONOCHROME_MODE", u"COLOR_MODE"};
const LPCWSTR kPdls[6] = {u"INVALID_PDL", u"PDL_PCL5", u"PDL_PCL6", u"PDL_PS", u"PDL_PCL3", u"PDL_QXGL2"};
const LPCWSTR kMaxResolutions[5] = {u"PDM_INVALID_RESOLUTION", u"PDM_150DPI", u"PDM_300DPI", u"PDM_600DPI",
                                    u"PDM_1200DPI"};
// ReadJobRetentionConstraints stores the row minus one: INVALID_JRCHD gives -1, JRCHDFull 0,
// JRCHDPartial 1 and JRCHDNone 2. Only the stored 1 leads to reading the allowed-option lists.
const LPCWSTR kJrDiskConstraints[4] = {u"INVALID_JRCHD", u"JRCHDFull", u"JRCHDPartial", u"JRCHDNone"};
// Only row 1, JRCJobRet, sets the constraint flag to 1; a match on either other row stores 0.
const LPCWSTR kJrConstraints[3] = {u"INVALID_JRCJR", u"JRCJobRet", u"JRCJobRetNo"};
// Used only for membership: a keyword matching any row, INVALID_JRCJROPT included, marks its slot.
// The row itself is not stored.
const LPCWSTR kJrOptions[6] = {u"INVALID_JRCJROPT", u"JRHDOff", u"JRHDQuickCopy", u"JRHDProof", u"JRHDPrivate",
                               u"JRHDStore"};
}  // namespace FeatureEnums

using namespace featuremodel;

namespace {

// Resource id of the icon the constructor loads into m_warningIcon.
constexpr DWORD kIconId = 225;
// String id of the text written as the initial watermark name; " [none]" is used when it cannot be
// loaded.
constexpr DWORD kNoneTextId = 874;

// Case-insensitive match of INSTALLED or TRUE; a null option counts as not installed.
bool IsInstalledText(LPCWSTR option) {
  return option && (_wcsicmp(option, u"INSTALLED") == 0 || _wcsicmp(option, u"TRUE") == 0);
}

// One Unidrv feature keyword and the keyword PdlKeyword returns for it when the PDL is PostScript.
struct TwinRow {
  LPCWSTR unidrv;
  LPCWSTR postScript;
};
// Searched in order with a case-sensitive compare; a keyword not listed passes through PdlKeyword
// unchanged.
constexpr TwinRow kTwins[] = {
    {u"PaperSize", u"PageSize"},
    {u"InputBin", u"InputSlot"},
    {u"Stapling", u"StapleLocation"},
    {u"Memory", u"InstalledMemory"},
    {u"Economode", u"JCLEconomode"},
    {u"QXPrintInGrayScale", u"JCLQXPrintInGrayScale"},
    {u"QXPrintOnBothSidesManually", u"JCLQXPrintOnBothSidesManually"},
    {u"QXDryTime", u"JCLQXDryTime"},
    {u"QXInkVolume", u"JCLQXInkVolume"},
    {u"QXTurboMode", u"JCLQXTurboMode"},
    {u"Crispel", u"JCLCrispel"},
};

}  // namespace

// The slider object is created here and owned until the destructor deletes it. LoadImageW with
// zero sizes takes the icon's own size. A failed load leaves m_warningIcon null, and the
// destructor then skips DestroyIcon.
CFeatureModel::CFeatureModel() : m_treeViewSlider(new CTreeViewSlider()) {
  if (g_module) {
    m_warningIcon = static_cast<HICON>(
        LoadImageW(g_module, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  }
}

// LocalFree ignores null, so buffers never allocated need no check. The baseline list holds its
// own copies of the nodes (CopyNodeList), so freeing both lists frees each node once.
CFeatureModel::~CFeatureModel() {
  LocalFree(m_textBuffer1);
  LocalFree(m_textBuffer2);
  LocalFree(m_workBlock);
  FreeNodeList(&m_tintwiseHead, &m_tintwiseTail);
  FreeNodeList(&m_baselineHead, &m_baselineTail);
  if (m_warningIcon) DestroyIcon(m_warningIcon);
  delete m_treeViewSlider;
}

BYTE* CFeatureModel::OemDm() const { return m_param ? static_cast<BYTE*>(m_param->pOEMDM) : nullptr; }

LPCWSTR CFeatureModel::PdlKeyword(LPCWSTR keyword) const {
  // Only the PostScript PDL maps keywords; every other PDL value, including 0 before
  // ReadDeviceModel ran, uses the keyword as given.
  if (m_pdl != PrivateDevmode::PDL_PS) return keyword;
  for (const TwinRow& row : kTwins) {
    if (lstrcmpW(row.unidrv, keyword) == 0) return row.postScript;
  }
  return keyword;
}

int CFeatureModel::IsInstalledOption(LPCWSTR feature) {
  WCHAR* option = nullptr;
  // -1 distinguishes an unreadable feature from one whose option is anything other than INSTALLED
  // or TRUE (0).
  if (GetFeatureOption(m_param, feature, &option) != HR_OK) return -1;
  int installed = IsInstalledText(option) ? 1 : 0;
  LocalFree(option);
  return installed;
}

BOOL CFeatureModel::ReadPrinterDword(LPCWSTR name, DWORD* value) {
  // The 4-byte buffer makes larger values fail the call; needed != 4 also rejects shorter values.
  // The data type is not checked, so any 4-byte value is accepted.
  if (!m_param || !m_param->hPrinter) return FALSE;
  DWORD type = 0, needed = 0, v = 0;
  if (GetPrinterDataW(m_param->hPrinter, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&v), 4,
                      &needed) != ERROR_SUCCESS ||
      needed != 4) {
    return FALSE;
  }
  *value = v;
  return TRUE;
}

BOOL CFeatureModel::FindEnumOption(LPCWSTR keyword, const LPCWSTR* table, DWORD rows, DWORD* value) {
  // *value is zeroed first, so every FALSE result leaves 0 behind once `value` is valid.
  if (!value) return FALSE;
  *value = 0;
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, keyword, &option) != HR_OK) return FALSE;
  BOOL found = FALSE;
  for (DWORD i = 0; i < rows; ++i) {
    if (lstrcmpW(option, table[i]) == 0) {
      *value = i;
      found = TRUE;
      break;
    }
  }
  LocalFree(option);
  return found;
}

BOOL CFeatureModel::ReadDeviceModel() {
  BYTE* pdm = OemDm();
  // A devmode field of 0 (or -1 for the quality selection) marks it as not yet filled, so values
  // already in the devmode are kept and only missing ones are read.
  if (!m_param || !pdm) return FALSE;
  using namespace PrivateDevmode;
  DWORD value = 0;
  if (Get32(pdm, kOffPrinterCode) == 0 && FindEnumOption(u"QXPrinterCode", FeatureEnums::kPrinterCodes, 7, &value)) {
    Put32(pdm, kOffPrinterCode, value);
  }
  if (Get32(pdm, kOffColorMode) == 0 && FindEnumOption(u"QXColorMode", FeatureEnums::kColorModes, 3, &value)) {
    Put32(pdm, kOffColorMode, value);
  }
  // The watermark defaults are written whenever the stored PDL is still 0. If QXPDLType matches no
  // row, they are written again on every read.
  if (Get32(pdm, kOffPdl) == 0) {
    if (FindEnumOption(u"QXPDLType", FeatureEnums::kPdls, 6, &value)) Put32(pdm, kOffPdl, value);
    // First read for this devmode: the watermark starts as none in the user's default font.
    CWaterMarkManager fonts;
    fonts.SetStringModule(StringModule());
    auto* font = reinterpret_cast<WCHAR*>(pdm + kOffWatermarkFont);
    fonts.GetDefaultFontName(font);
    auto* text = reinterpret_cast<WCHAR*>(pdm + kOffWatermarkName);
    if (!LoadStringById(kNoneTextId, text)) lstrcpynW(text, u" [none]", 256);
    // 512 bytes are 256 WCHARs: the name, as just written, is copied into the watermark text
    // field.
    std::memcpy(pdm + kOffWatermarkText, text, 512);
  }
  // Cached for PdlKeyword and LoadTintwiseOptions; read from the devmode so a PDL stored by an
  // earlier read is used.
  m_pdl = Get32(pdm, kOffPdl);
  WCHAR* option = nullptr;
  // Only whether JobRetention can be read matters; its option text is freed unread.
  if (GetFeatureOption(m_param, u"JobRetention", &option) == HR_OK) {
    LocalFree(option);
    Put32(pdm, kOffJobStorageOn, 1);
    // Constraints that cannot be read clear the retention mode and its companion field.
    if (!ReadJobRetentionConstraints()) {
      Put32(pdm, kOffJobRetentionMode, 0);
      Put32(pdm, kOffJobRetentionCompanion, 0);
    }
    WCHAR* name = nullptr;
    // When the feature cannot be read, `name` may stay null. The && short-circuits before
    // _wcsicmp, and LocalFree of null is harmless.
    bool readable = GetFeatureOption(m_param, u"QXDuplicateJobNameOverride", &name) == HR_OK;
    Put32(pdm, kOffDuplicateNameFeature, readable ? 1 : 0);
    Put32(pdm, kOffDuplicateNameVntq, readable && _wcsicmp(name, u"VNTQ") == 0 ? 1 : 0);
    LocalFree(name);
    // May clear the storage fields set above again, when retention is not installed or is disabled
    // by printer data.
    ReadStorageOptions();
  } else {
    Put32(pdm, kOffJobStorageOn, 0);
  }
  POPTITEM item = nullptr;
  Put32(pdm, kOffOutputBinItem, FindOptItemByKeyword(m_param, u"OutputBin", &item) == HR_OK ? 1 : 0);
  if (Get32(pdm, kOffMaxResolution) == 0 &&
      FindEnumOption(u"QXMaxResolution", FeatureEnums::kMaxResolutions, 5, &value)) {
    Put32(pdm, kOffMaxResolution, value);
  }
  // Sel is copied once, while the field still holds -1; later reads keep the stored selection.
  if (static_cast<LONG>(Get32(pdm, kOffQualitySel)) == -1 &&
      FindOptItemByKeyword(m_param, u"PrintQualityGroup", &item) == HR_OK) {
    Put32(pdm, kOffQualitySel, static_cast<DWORD>(item->Sel));
  }
  return TRUE;
}

BOOL CFeatureModel::ReadPdlType() {
  if (!m_param) return FALSE;
  DWORD value = 0;
  // Returns TRUE even when no row matches; m_pdl then keeps its value.
  if (FindEnumOption(u"QXPDLType", FeatureEnums::kPdls, 6, &value)) m_pdl = value;
  return TRUE;
}

BOOL CFeatureModel::ReadJobRetentionConstraints() {
  BYTE* pdm = OemDm();
  if (!pdm) return FALSE;
  using namespace PrivateDevmode;
  WCHAR** entries = nullptr;
  DWORD count = 0;
  // entries[0] is the disk constraint, entries[1] the job constraint and entries[2] a number. The
  // count checks skip the entries the feature does not provide.
  if (GetFeatureOptionKeywords(m_param, u"JRConstraints", &entries, &count, OEMCUIP_DOCPROP) != HR_OK) return FALSE;
  for (DWORD row = 0; count > 0 && row < 4; ++row) {
    if (lstrcmpW(entries[0], FeatureEnums::kJrDiskConstraints[row]) == 0) {
      // Example: entries[0] "JRCHDPartial" is row 2 and stores 1. "INVALID_JRCHD" stores
      // 0xFFFFFFFF (-1). No match leaves the earlier value.
      Put32(pdm, kOffJrDiskConstraint, static_cast<DWORD>(static_cast<LONG>(row) - 1));
      break;
    }
  }
  for (DWORD row = 0; count > 1 && row < 3; ++row) {
    if (lstrcmpW(entries[1], FeatureEnums::kJrConstraints[row]) == 0) {
      Put32(pdm, kOffJrConstraintFlag, row == 1 ? 1 : 0);
      break;
    }
  }
  if (count > 2) Put32(pdm, kOffJrConstraintNumber, static_cast<DWORD>(LeadingNumber(entries[2])));
  FreeStringArray(entries, count);
  // Each list is five DWORD slots (20 bytes), cleared on every call before refilling; the keyword
  // loop below is capped at five to match.
  std::memset(pdm + kOffJrAllowedWithDisk, 0, 20);
  std::memset(pdm + kOffJrAllowedWithoutDisk, 0, 20);
  if (Get32(pdm, kOffJrDiskConstraint) != 1) return TRUE;
  struct {
    LPCWSTR feature;
    size_t offset;
  } lists[] = {{u"JRHDInstalled", kOffJrAllowedWithDisk}, {u"JRHDNotInstalled", kOffJrAllowedWithoutDisk}};
  for (const auto& list : lists) {
    WCHAR** keywords = nullptr;
    DWORD n = 0;
    if (GetFeatureOptionKeywords(m_param, list.feature, &keywords, &n, OEMCUIP_DOCPROP) != HR_OK) continue;
    for (DWORD b = 0; b < n && b < 5; ++b) {
      for (const LPCWSTR row : FeatureEnums::kJrOptions) {
        if (lstrcmpW(keywords[b], row) == 0) {
          // The slot is the keyword's position in the feature's list, not its row in kJrOptions;
          // e.g. a match at b = 2 writes offset +8.
          Put32(pdm, list.offset + 4 * b, 1);
          break;
        }
      }
    }
    FreeStringArray(keywords, n);
  }
  return TRUE;
}

void CFeatureModel::ReadStorageOptions() {
  BYTE* pdm = OemDm();
  if (!m_param || !pdm) return;
  using namespace PrivateDevmode;
  // The printer-data switch is read once per object; later calls reuse m_jobRetentionAllowed.
  if (!m_jobRetentionRead) {
    DWORD disabled = 0;
    // Allowed unless the value is read and nonzero, so a missing TalvDisableJobRetention allows
    // retention.
    m_jobRetentionAllowed = ReadPrinterDword(u"TalvDisableJobRetention", &disabled) && disabled ? 0 : 1;
    m_jobRetentionRead = 1;
  }
  int disk = IsInstalledOption(u"PrinterHardDisk");
  // An unreadable disk feature (-1) leaves the stored field as it was.
  if (disk >= 0) Put32(pdm, kOffHardDiskUsable, disk == 1 && m_jobRetentionAllowed ? 1 : 0);
  int retention = IsInstalledOption(u"JobRetention");
  if (retention >= 0) {
    if (retention == 0 || !m_jobRetentionAllowed) {
      // Both the core driver's private devmode and the plug-in's working copy are cleared so they
      // agree.
      for (BYTE* block : {pdm, m_workingDevmode}) {
        Put32(block, kOffJobStorageOn, 0);
        Put32(block, kOffJobRetentionMode, 0);
        Put32(block, kOffJobRetentionInstalled, 0);
      }
    } else {
      Put32(pdm, kOffJobRetentionInstalled, 1);
    }
  }
  WCHAR* memory = nullptr;
  // Under the PostScript PDL this reads InstalledMemory instead of Memory.
  if (GetFeatureOption(m_param, PdlKeyword(u"Memory"), &memory) == HR_OK) {
    CHAR* narrow = nullptr;
    // The option is converted to the ANSI code page because ParseMemoryOption takes a narrow
    // string. A failed conversion leaves the memory field unchanged.
    if (WideToNarrow(memory, &narrow, CP_ACP)) {
      Put32(pdm, kOffInstalledMemory, static_cast<DWORD>(ParseMemoryOption(narrow)));
      LocalFree(narrow);
    }
    LocalFree(memory);
  }
}

void CFeatureModel::ApplyPagesPerSheetRule(const SheetSettings* settings) {
  // Pages per sheet and booklet come from the plug-in's private devmode; the PDL comes from the
  // core driver's copy.
  BYTE* pdm = m_privateDevmode;
  BYTE* oem = OemDm();
  if (!m_param || !GetSettingProc(m_param) || !m_param->pPublicDM || !oem || !pdm) return;
  using namespace PrivateDevmode;
  int a = ShiftCodeDown(static_cast<int>(Get32(pdm, kOffPagesPerSheet)));
  bool booklet = Get32(pdm, kOffBooklet) != 0;
  // A paper outside the custom range, without a booklet, resets the stored pages-per-sheet field
  // to 1 and selects option 0.
  if (IsPaperOutsideCustomRange(settings) && !booklet && a != 0) {
    Put32(pdm, kOffPagesPerSheet, 1);
    a = 0;
  }
  // A booklet overrides the computed option: 0 for PostScript with manual duplex 1, else 6. Only
  // option 6 runs the manual-duplex rules.
  if (booklet) a = Get32(oem, kOffPdl) == PDL_PS && Get32(pdm, kOffManualDuplex) == 1 ? 0 : 6;
  SelectOptionByDMPubID(m_param, DMPUB_NUP, -1, a);
  if (a == 6) ApplyManualDuplexRules();
  HidePagesPerSheetItem();
}

void CFeatureModel::FreeNodeList(TintwiseNode** head, TintwiseNode** tail) {
  for (TintwiseNode* node = *head; node;) {
    // The next link is read before the node is freed.
    TintwiseNode* next = node->next;
    LocalFree(node);
    node = next;
  }
  *head = *tail = nullptr;
}

// Appends to the target without clearing it. On an allocation failure the nodes copied so far stay
// linked, so the target list remains consistent.
BOOL CFeatureModel::CopyNodeList(const TintwiseNode* from, TintwiseNode** head, TintwiseNode** tail) {
  for (; from; from = from->next) {
    auto* copy = static_cast<TintwiseNode*>(LocalAlloc(LPTR, sizeof(TintwiseNode)));
    if (!copy) return FALSE;
    *copy = *from;
    copy->next = nullptr;
    copy->prev = *tail;
    if (*tail) (*tail)->next = copy; else *head = copy;
    *tail = copy;
  }
  return TRUE;
}

void CFeatureModel::AppendTintwiseNode(TintwiseNode* node) {
  if (!node) return;
  // Any links the node had are overwritten, so it must not still be linked into another list.
  node->next = nullptr;
  node->prev = m_tintwiseTail;
  if (m_tintwiseTail) m_tintwiseTail->next = node; else m_tintwiseHead = node;
  m_tintwiseTail = node;
}

BOOL CFeatureModel::LoadTintwiseOptions() {
  if (!m_param || !m_param->pDrvOptItems) return FALSE;
  // The lists describe the tree being built: a second build starts them again.
  FreeNodeList(&m_tintwiseHead, &m_tintwiseTail);
  FreeNodeList(&m_baselineHead, &m_baselineTail);
  // The container item is hidden; each QXTintwise_ item found below is hidden too.
  HideOptItem(m_param, u"QXTintwise", OEMCUIP_DOCPROP);
  for (DWORD i = 0; i < m_param->cDrvOptItems; ++i) {
    OPTITEM& item = m_param->pDrvOptItems[i];
    auto* ud = reinterpret_cast<const USERDATA*>(item.UserData);
    if (!ud || !IsText(ud) || !ud->pKeyWordName || !std::strstr(ud->pKeyWordName, "QXTintwise_")) continue;
    if (!IsText(item.pName)) continue;
    // 257 units hold a 256-character name and its terminator; longer names are truncated before
    // the lookup.
    WCHAR text[257] = {};
    lstrcpynW(text, item.pName, 257);
    POPTITEM sub = nullptr;
    if (FindOptItemByKeyword(m_param, text, &sub) != HR_OK) continue;
    HideOptItem(m_param, text, OEMCUIP_DOCPROP);
    WCHAR** keywords = nullptr;
    DWORD count = 0;
    if (GetFeatureOptionKeywords(m_param, text, &keywords, &count, OEMCUIP_DOCPROP) != HR_OK) continue;
    // Token 0 is the feature word; every further token names a node of its position's kind.
    DWORD kind = 0;
    // The name splits at each '_' in place. Example: "QXTintwise_A_B_C" gives the feature word
    // (kind 0, no node), then A as kind 1, B as kind 2 and C as kind 3.
    for (WCHAR* token = text; token;) {
      WCHAR* end = token;
      while (*end && *end != u'_') ++end;
      WCHAR saved = *end;
      *end = 0;
      if (kind > 0) {
        bool duplicate = false;
        // Duplicates are checked only for kind-1 names, across every node loaded so far. Nodes of
        // kinds 2 and 3 are appended every time.
        for (TintwiseNode* n = m_tintwiseHead; kind == 1 && n; n = n->next) {
          if (n->kind == 1 && lstrcmpW(n->name, token) == 0) duplicate = true;
        }
        if (!duplicate) {
          auto* node = static_cast<TintwiseNode*>(LocalAlloc(LPTR, sizeof(TintwiseNode)));
          // The node is appended before it is filled. A failed allocation skips the remaining
          // tokens of this item.
          if (!node) break;
          AppendTintwiseNode(node);
          FillTintwiseNode(sub, token, keywords, count, node, kind, 0);
        }
      }
      ++kind;
      token = saved ? end + 1 : nullptr;
    }
    // Keywords from index 3 each get a kind-3 node, and PostScript drops the last keyword.
    // Example: six keywords give nodes for keywords 3 to 5, or 3 to 4 under PostScript.
    int n = static_cast<int>(count) - (m_pdl == PrivateDevmode::PDL_PS ? 1 : 0);
    for (int k = 0; k < n - 3; ++k) {
      auto* node = static_cast<TintwiseNode*>(LocalAlloc(LPTR, sizeof(TintwiseNode)));
      if (!node) break;
      AppendTintwiseNode(node);
      FillTintwiseNode(sub, keywords[k + 3], keywords, count, node, 3, k + 3);
    }
    FreeStringArray(keywords, count);
  }
  // The baseline is copied after every item has been read. The result of the copy is not checked,
  // so TRUE is returned even if it stopped early.
  CopyNodeList(m_tintwiseHead, &m_baselineHead, &m_baselineTail);
  return TRUE;
}

void CFeatureModel::HideAdvancedDialogButtons(PCPSUICBPARAM param) {
  if (!param || !param->hDlg) return;
  // These two controls are destroyed. OK and Cancel below are only disabled and hidden, so they
  // still exist for GetDlgItem.
  for (int id : {1504, 1503}) {
    if (HWND control = GetDlgItem(param->hDlg, id)) {
      ShowWindow(control, SW_HIDE);
      DestroyWindow(control);
    }
  }
  for (int id : {IDOK, IDCANCEL}) {
    if (HWND button = GetDlgItem(param->hDlg, id)) {
      EnableWindow(button, FALSE);
      ShowWindow(button, SW_HIDE);
    }
  }
}

void CFeatureModel::StoreUnlistedItemSelection() {
  POPTITEM item = nullptr;
  if (!m_privateDevmode || FindOptItemByDMPubID(m_param, 0, 2, &item) != HR_OK) return;
  // Only selections 0 to 3 are stored; any other selection leaves the field unchanged.
  if (item->Sel >= 0 && item->Sel <= 3) Put32(m_privateDevmode, PrivateDevmode::kOffUnlistedSel, DWORD(item->Sel));
}

void CFeatureModel::AttachItemHelp(POIEXT oiExt, DWORD mode) {
  if (!m_param || !m_param->pDrvOptItems) return;
  DWORD installing = 1;
  // Runs only when InstallationComplete reads as exactly 4 bytes holding 0; an unreadable value
  // skips all help.
  if (!ReadPrinterDword(u"InstallationComplete", &installing) || installing != 0) return;
  // PostScript items take their help index from a hidden last option. Other items get a copy of
  // the printer's help file path on the OEM heap.
  bool postScript = IsPostScriptDevmode(m_param->hPrinter) != 0;
  PFN_DrvUpdateUISetting update = UpdateProc(m_param);
  for (DWORD i = 0; i < m_param->cDrvOptItems; ++i) {
    OPTITEM& item = m_param->pDrvOptItems[i];
    if (!IsText(item.pName)) continue;
    if (postScript) {
      auto* ud = reinterpret_cast<const USERDATA*>(item.UserData);
      if (!ud || !IsText(ud) || !ud->pKeyWordName || !item.pOptType || item.pOptType->Count == 0) continue;
      WCHAR* feature = nullptr;
      if (!NarrowToWide(&feature, ud->pKeyWordName, CP_ACP)) continue;
      WCHAR** keywords = nullptr;
      DWORD count = 0;
      // Help applies only when the feature's last option keyword is exactly "HelpIndex".
      bool help = GetFeatureOptionKeywords(m_param, feature, &keywords, &count, mode) == HR_OK && count > 0 &&
                  lstrcmpW(keywords[count - 1], u"HelpIndex") == 0;
      FreeStringArray(keywords, count);
      LocalFree(feature);
      if (!help) continue;
      OPTPARAM& last = item.pOptType->pOptParam[item.pOptType->Count - 1];
      // "HelpIndex", one separator, then the number; a shorter text carries no number.
      if (!IsText(last.pData) || lstrlenW(last.pData) <= 10) continue;
      item.pOIExt = oiExt;
      // Example: the text "HelpIndex_1234" has 14 characters, and the number is read from position
      // 10, giving 1234.
      item.HelpIndex = static_cast<DWORD>(LeadingNumber(last.pData + 10));
      item.Flags |= OPTIF_HAS_POLICY | OPTIF_HAS_POIEXT;
      // The HelpIndex option carries data, not a choice, so it is hidden from the list.
      last.Flags |= OPTPF_HIDE;
      if (update) update(m_param->poemuiobj, &item, static_cast<DWORD>(item.Sel), mode);
    } else if (item.pOIExt && static_cast<POIEXT>(item.pOIExt)->pHelpFile && m_param->hOEMHeap) {
      WCHAR* path = nullptr;
      if (!GetHelpFilePath(m_param->hPrinter, &path) || !path) continue;
      // Bytes include the terminator, so the copy made below is a complete string.
      SIZE_T bytes = (static_cast<SIZE_T>(lstrlenW(path)) + 1) * sizeof(WCHAR);
      auto* copy = static_cast<WCHAR*>(HeapAlloc(m_param->hOEMHeap, HEAP_ZERO_MEMORY, bytes));
      if (copy) {
        std::memcpy(copy, path, bytes);
        static_cast<POIEXT>(item.pOIExt)->pHelpFile = copy;
        if (update) update(m_param->poemuiobj, &item, static_cast<DWORD>(item.Sel), mode);
      }
      LocalFree(path);
    }
  }
}

void CFeatureModel::ResetConstrainedPaper() {
  BYTE* pdm = m_privateDevmode;
  if (!m_param || !pdm || !m_param->pPublicDM) return;
  DWORD paperCount = 0, nameCount = 0;
  WORD* papers = nullptr;
  WCHAR* names = nullptr;
  POPTITEM item = nullptr;
  // All three lookups must succeed; "LPT1:" is passed as the port for both paper queries.
  if (GetPapers(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &paperCount, &papers) &&
      GetPaperNames(m_param->pPrinterName, u"LPT1:", m_param->pPublicDM, &nameCount, &names) &&
      FindOptItemByDMPubID(m_param, DMPUB_FORMNAME, -1, &item) == HR_OK && item->pOptType) {
    DWORD target = Get32(pdm, PrivateDevmode::kOffFitPaper);
    // Only the first paper whose id equals the stored fit paper is examined; the break below ends
    // the search either way.
    for (DWORD i = 0; i < paperCount && i < nameCount; ++i) {
      if (papers[i] != target) continue;
      WCHAR name[65] = {};
      // Names come in 64-WCHAR slots that need not be terminated; the 65-unit buffer always ends
      // in a terminator.
      lstrcpynW(name, names + 64 * i, 65);
      for (WORD o = 0; o < item->pOptType->Count; ++o) {
        const OPTPARAM& p = item->pOptType->pOptParam[o];
        if (!IsText(p.pData) || lstrcmpW(p.pData, name) != 0) continue;
        // A fit paper whose form option shows the warning overlay is replaced by the public
        // devmode's paper size, and its companion field is cleared.
        if (p.Flags & OPTPF_OVERLAY_WARNING_ICON) {
          Put32(pdm, PrivateDevmode::kOffFitPaper, static_cast<DWORD>(m_param->pPublicDM->dmPaperSize));
          Put32(pdm, PrivateDevmode::kOffFitCompanion, 0);
        }
        break;
      }
      break;
    }
  }
  // Freed on every path, including failed lookups, since LocalFree ignores null.
  LocalFree(papers);
  LocalFree(names);
}
