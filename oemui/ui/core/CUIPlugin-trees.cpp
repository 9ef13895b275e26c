// CUIPlugin: the plug-in's own items of the core driver's trees (the Layout Options group of the
// document tree, the roll items of the Device Settings tree), their context records and the hiding
// of the core driver's items when the plug-in's pages replace them.
#include "CUIPlugin.h"
#include "DocumentTreeContext.h"
#include "TreeCallbacks.h"

namespace {

// String IDs handed to LoadStringById for the plug-in's own item and option texts; each use passes
// an English fallback for when the ID cannot be loaded.
constexpr DWORD kLayoutOptionsText = 3004, kOrientationText = 3021, kPortraitText = 3072, kLandscapeText = 3073,
                kFrontToBackText = 3074, kBackToFrontText = 3075, kCustomText = 5088;
// DMPubIDs given to the plug-in's copies of the orientation and page order items, so they differ
// from the core driver's DMPUB_ORIENTATION and DMPUB_PAGEORDER items they are copied from.
constexpr BYTE kOrientationItem = 103, kPageOrderItem = 104;
constexpr DWORD kDocumentItems = 3, kRollItems = 10;  // what GetDocumentItemCount and CommonUIProp ask for
// Mode argument passed to DrvUpdateUISetting and HideOptItem: document-tree changes use
// kDocumentMode, and the InstalledRolls item of the device tree uses kPrinterMode.
constexpr DWORD kDocumentMode = 1, kPrinterMode = 2;

// A 512-byte block of the OEM heap holding string `id` (the fallback when it is missing).
LPWSTR HeapText(CDriverHelper& helper, HANDLE heap, DWORD id, LPCWSTR fallback) {
  // 512 bytes is 256 WCHARs, which matches the lstrcpynW limit below, so a fallback is cut to 255
  // characters plus terminator. The block is zeroed, so it is terminated even if nothing is
  // copied. A null heap or a failed allocation gives nullptr.
  auto* text = heap ? static_cast<LPWSTR>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 512)) : nullptr;
  if (text && !helper.LoadStringById(id, text)) lstrcpynW(text, fallback, 256);
  return text;
}

// The two option texts of a shared option type become strings of the plug-in.
void RelabelOptions(CDriverHelper& helper, HANDLE heap, POPTTYPE type, const DWORD (&ids)[2],
                    const LPCWSTR (&fallbacks)[2]) {
  // Needs at least two options. If the heap block cannot be made, that option keeps its current
  // pData.
  if (!type || !type->pOptParam || type->Count < 2) return;
  for (int i = 0; i < 2; ++i) {
    // The option type is the core item's own, not a copy, so the new texts also show on the core
    // driver's item.
    if (LPWSTR text = HeapText(helper, heap, ids[i], fallbacks[i])) type->pOptParam[i].pData = text;
  }
}

// Tells the core driver of an item's selection.
void Report(POEMCUIPPARAM param, POPTITEM item, DWORD mode) {
  // Every link from the UI object to DrvUpdateUISetting is checked; if any link is null, the
  // selection is not reported.
  if (param->poemuiobj && param->poemuiobj->pOemUIProcs && param->poemuiobj->pOemUIProcs->DrvUpdateUISetting) {
    param->poemuiobj->pOemUIProcs->DrvUpdateUISetting(param->poemuiobj, item, static_cast<DWORD>(item->Sel), mode);
  }
}

// The texts of the last node of a roll list of the helper XML (LocalAlloc array of `count`).
WCHAR** ReadRollList(CFeatureModel& model, CHelperXmlRules& rules, IXMLDOMNodeList* nodes, DWORD* count) {
  *count = 0;
  WCHAR** texts = nullptr;
  LONG length = 0;
  // If the helper XML is not loaded, the list is null or its length cannot be read, the caller
  // gets nullptr with a count of 0.
  if (!rules.m_loaded || !nodes || FAILED(nodes->get_length(&length))) return nullptr;
  for (LONG n = 0; n < length; ++n) {
    IXMLDOMNode* node = nullptr;
    // get_item returns S_FALSE past the end, so any result other than S_OK ends the walk.
    if (nodes->get_item(n, &node) != S_OK || !node) break;
    DWORD** ids = nullptr;
    float** values = nullptr;
    DWORD read = 0;
    rules.ReadRollSheetOptions(node, &ids, &values, &read);
    node->Release();
    // The previous node's strings are freed before each load, so only the last node's list
    // survives. The free uses *count, which must still match that array.
    CDriverHelper::FreeStringArray(texts, *count);
    texts = nullptr;
    model.LoadStringList(ids, read, &texts);
    *count = texts ? read : 0;
    // ReadRollSheetOptions returns `read` LocalAlloc blocks in each of ids and values. They are
    // freed once the strings have been loaded from the ids.
    for (DWORD i = 0; i < read; ++i) {
      if (ids) LocalFree(ids[i]);
      if (values) LocalFree(values[i]);
    }
    LocalFree(ids);
    LocalFree(values);
  }
  return texts;
}

}  // namespace

DWORD CUIPlugin::BuildDocumentItems() {
  POEMCUIPPARAM param = m_featureModel.m_param;
  // Without a parameter block, nothing is built and no callback is installed, yet 1 is still
  // returned.
  if (!param) return 1;
  HANDLE heap = param->hOEMHeap;
  POPTITEM items = param->pOEMOptItems;
  // Zeroing all slots first means an item whose core counterpart is not found stays empty.
  if (items && param->cOEMOptItems) std::memset(items, 0, sizeof(OPTITEM) * param->cOEMOptItems);
  // Three slots are needed: the group at 0, orientation at 1 and page order at 2.
  if (items && param->cOEMOptItems >= kDocumentItems) {
    BOOL nativeHidden = IsNativeUIHidden(param->pPrinterName, param->hPrinter);
    OPTITEM& group = items[0];
    group.cbSize = sizeof(OPTITEM);
    group.Level = 1;
    group.DMPubID = 0;
    group.Flags &= ~static_cast<DWORD>(OPTIF_COLLAPSE);
    group.pName = HeapText(m_featureModel, heap, kLayoutOptionsText, u"Layout Options");
    group.Sel = 0;
    group.pOptType = nullptr;
    group.HelpIndex = 15251;
    group.pOIExt = &m_itemHelp;
    group.Flags |= OPTIF_HAS_POIEXT;
    // The group is hidden when the native UI is hidden or the printer lacks the EMF feature.
    if (nativeHidden || !m_localHelper.SupportsEmfFeature(param->hPrinter)) group.Flags |= OPTIF_HIDE;

    POPTITEM core = nullptr;
    if (m_localHelper.FindOptItemByDMPubID(param, DMPUB_ORIENTATION, -1, &core) == HR_OK) {
      OPTITEM& item = items[1];
      item.cbSize = sizeof(OPTITEM);
      item.Level = 2;
      // Starting from the core item's flags carries over its enabled and hidden state.
      item.Flags = core->Flags | OPTIF_HAS_POIEXT;
      item.DMPubID = kOrientationItem;
      item.HelpIndex = 15200;
      item.pOIExt = &m_itemHelp;
      item.pName = HeapText(m_featureModel, heap, kOrientationText, u"Orientation");
      // A dmOrientation of 1 selects option 0, and any other value (e.g. 2) selects option 1. With
      // no public devmode the selection is 0.
      item.Sel = param->pPublicDM && param->pPublicDM->dmOrientation != 1 ? 1 : 0;
      // The option type is shared with the core item, so relabelling and clearing icons change the
      // core item too.
      item.pOptType = core->pOptType;
      RelabelOptions(m_featureModel, heap, item.pOptType, {kPortraitText, kLandscapeText}, {u"Portrait", u"Landscape"});
      if (item.pOptType && item.pOptType->pOptParam && item.pOptType->Count >= 2) {
        item.pOptType->pOptParam[0].IconID = item.pOptType->pOptParam[1].IconID = 0;
      }
    }
    core = nullptr;
    if (m_localHelper.FindOptItemByDMPubID(param, DMPUB_PAGEORDER, -1, &core) == HR_OK) {
      OPTITEM& item = items[2];
      item.cbSize = sizeof(OPTITEM);
      item.Level = 2;
      item.Flags = core->Flags | OPTIF_HAS_POIEXT;
      // Page order visibility follows only the native-UI setting, overriding whatever OPTIF_HIDE
      // the core item had.
      if (nativeHidden) {
        item.Flags |= OPTIF_HIDE;
      } else {
        item.Flags &= ~static_cast<DWORD>(OPTIF_HIDE);
      }
      item.DMPubID = kPageOrderItem;
      item.HelpIndex = 15201;
      item.pOIExt = &m_itemHelp;
      // The name is the core item's pointer, not a new string, unlike the orientation item.
      item.pName = core->pName;
      item.Sel = core->Sel;
      item.pOptType = core->pOptType;
      // The option icons stay those of the core item's options: the option type is the same.
      RelabelOptions(m_featureModel, heap, item.pOptType, {kFrontToBackText, kBackToFrontText},
                     {u"Front to Back", u"Back to Front"});
    }
  }
  // The callback and context are installed even when fewer than three slots were available.
  param->OEMCUIPCallback = &DocumentTreeCallback;
  // The context holds pointers to members of this plug-in rather than copies. If the heap is
  // missing or the allocation fails, pOEMUserData becomes null.
  auto* context = heap ? static_cast<DocumentTreeContext*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(DocumentTreeContext)))
                       : nullptr;
  if (context) {
    context->model = &m_featureModel;
    context->settings = &m_sheet;
    context->rules = &m_helperXml;
    context->workingDevmode = m_featureModel.m_workingDevmode;
    context->plugin = this;
  }
  param->pOEMUserData = context;
  return 1;
}

DWORD CUIPlugin::BuildRollMediaItems() {
  POEMCUIPPARAM param = m_featureModel.m_param;
  if (!param) return 1;
  HANDLE heap = param->hOEMHeap;
  if (param->pOEMOptItems && param->cOEMOptItems) {
    std::memset(param->pOEMOptItems, 0, sizeof(OPTITEM) * param->cOEMOptItems);
  }
  // Starting from 1 means a missing value, a read error or a non-REG_DWORD type all count as still
  // installing, and no roll items are built.
  DWORD installing = 1, type = 0, size = sizeof(installing);
  if (GetPrinterDataW(param->hPrinter, const_cast<LPWSTR>(u"InstallationComplete"), &type,
                      reinterpret_cast<LPBYTE>(&installing), sizeof(installing), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    installing = 1;
  }
  // Ten slots: 0 to 4 are roll 1 (group, name, type, width, custom width) and 5 to 9 are the same
  // for roll 2.
  if (installing == 0 && param->pOEMOptItems && param->cOEMOptItems >= kRollItems) {
    CFeatureModel& model = m_featureModel;
    POIEXT help = &m_itemHelp;
    model.AddRollGroupItem(0, 4922, 0, help);
    model.AddRollGroupItem(5, 4923, 0, help);
    model.AddRollEditItems(1, 4924, 0, help, CFeatureModel::GetRollItemId(1, u"Name"), u"Roll1Name", FALSE);
    model.AddRollEditItems(6, 4924, 0, help, CFeatureModel::GetRollItemId(2, u"Name"), u"Roll2Name", FALSE);
    DWORD count = 0;
    // Both rolls share one type list and later one width list. Each list is freed only after both
    // combo items have been built from it.
    WCHAR** texts = ReadRollList(model, m_helperXml, m_helperXml.m_rollTypeList, &count);
    model.AddRollComboItems(2, 4925, 0, help, texts, count, CFeatureModel::GetRollItemId(1, u"Type"), u"Roll1Type");
    model.AddRollComboItems(7, 4925, 0, help, texts, count, CFeatureModel::GetRollItemId(2, u"Type"), u"Roll2Type");
    CDriverHelper::FreeStringArray(texts, count);
    texts = ReadRollList(model, m_helperXml, m_helperXml.m_rollWidthList, &count);
    model.AddRollComboItems(3, 4926, 0, help, texts, count, CFeatureModel::GetRollItemId(1, u"Width"), u"Roll1Width");
    model.AddRollComboItems(8, 4926, 0, help, texts, count, CFeatureModel::GetRollItemId(2, u"Width"), u"Roll2Width");
    CDriverHelper::FreeStringArray(texts, count);
    // A roll's custom width can be typed only while its stored width is the custom one (or none is
    // stored yet).
    WCHAR custom[256] = {};
    if (!model.LoadStringById(kCustomText, custom)) lstrcpynW(custom, u"Custom", 256);
    for (int roll = 1; roll <= 2; ++roll) {
      WCHAR name[32];
      wnsprintfW(name, std::size(name), u"Roll%dWidth", roll);
      BYTE* data = nullptr;
      DWORD bytes = 0;
      BOOL disabled = FALSE;
      // A roll's custom-width edit is disabled only when a stored width exists and differs
      // case-insensitively from the custom text. For example, stored "Custom" leaves it enabled,
      // stored "24 in" disables it, and no stored value leaves it enabled.
      if (model.ReadUserSetting(param->hPrinter, u"QXBIDIInfo", name, &data, &bytes) && data) {
        std::u16string stored;
        auto* text = reinterpret_cast<const WCHAR*>(data);
        // At most 255 characters are copied, stopping at bytes/2 or the first NUL, so the stored
        // data need not be terminated.
        for (DWORD i = 0; i < bytes / 2 && i < 255 && text[i]; ++i) stored.push_back(text[i]);
        disabled = _wcsicmp(stored.c_str(), custom) != 0;
      }
      LocalFree(data);
      wnsprintfW(name, std::size(name), u"Roll%dCustomWidth", roll);
      model.AddRollEditItems(roll == 1 ? 4 : 9, 4983, 0, help, CFeatureModel::GetRollItemId(roll, u"CustomWidth"), name,
                             disabled);
    }
    POPTITEM rolls = nullptr;
    if (model.FindOptItemByKeyword(param, u"InstalledRolls", &rolls) == HR_OK) {
      // The core driver's InstalledRolls item gets HelpIndex -1 and is reported in printer mode.
      rolls->HelpIndex = static_cast<DWORD>(-1);
      Report(param, rolls, kPrinterMode);
    }
  }
  param->OEMCUIPCallback = &DeviceSettingsTreeCallback;
  auto* context =
      heap ? static_cast<DeviceTreeContext*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(DeviceTreeContext))) : nullptr;
  if (context) {
    // The path and printer name are copied into the context's 256-character buffers and truncated
    // to fit. The model and plug-in are kept only as pointers.
    context->stringModule = m_featureModel.StringModule();
    lstrcpynW(context->helpPath, m_sheet.helpPath, 256);
    if (param->pPrinterName) lstrcpynW(context->printerName, param->pPrinterName, 256);
    context->model = &m_featureModel;
    context->plugin = this;
  }
  param->pOEMUserData = context;
  return 1;
}

void CUIPlugin::HideNativeItems() {
  POEMCUIPPARAM param = m_featureModel.m_param;
  if (!param) return;
  // The core driver's document items with these keywords are hidden in document mode.
  for (LPCWSTR keyword : {u"TextAsBlack", u"TTAsBitmapsSetting", u"Smoothing", u"TransparencyInterleave"}) {
    m_localHelper.HideOptItem(param, keyword, kDocumentMode);
  }
  // Five core items are hidden by DMPubID, with the same -1 index argument used when the document
  // items are looked up.
  for (BYTE pubId : {BYTE(10), BYTE(11), BYTE(8), BYTE(17), BYTE(3)}) m_localHelper.HideOptItemByDMPubID(param, pubId, -1);
  // The index n walks through each item whose DMPubID is 0, hiding and reporting it, until the
  // lookup first fails or returns null.
  for (int n = 0;; ++n) {
    POPTITEM item = nullptr;
    if (m_localHelper.FindOptItemByDMPubID(param, 0, n, &item) != HR_OK || !item) break;
    item->Flags |= OPTIF_HIDE;
    Report(param, item, kDocumentMode);
  }
}
