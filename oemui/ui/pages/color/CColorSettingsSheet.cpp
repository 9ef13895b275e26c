// CColorSettingsSheet: the Color Settings sub-sheet: its sheet procedure, its items and their
// callback, and the copy of the colour-matching list it edits.
#include "CColorSettingsSheet.h"

#include "../../features/CFeatureModel.h"
#include "CUIPlugin.h"
#include "PrivateDevmode.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Resources.h"

namespace {

// Copies every field but the links: `next` and `prev` of `to` are left as they are, so one list
// can be copied node by node into another of the same length without relinking it. Each string
// copy is cut to its buffer size and ends in a terminator.
void CopyNode(TintwiseNode* to, const TintwiseNode* from) {
  to->kind = from->kind;
  to->value = from->value;
  lstrcpynW(to->name, from->name, 80);
  lstrcpynW(to->optionText, from->optionText, 256);
  to->firstNumber = from->firstNumber;
  to->secondNumber = from->secondNumber;
  lstrcpynW(to->tag, from->tag, 80);
}

// A null context gives a null model. Every caller then treats the model's list as empty.
CFeatureModel* ModelOf(TabPageContext* c) { return c ? c->featureModel : nullptr; }

}  // namespace

CColorSettingsSheet::CColorSettingsSheet() = default;

CColorSettingsSheet::~CColorSettingsSheet() {
  FreeNodes();
  FreeItems();
}

// A function-local static, so the sheet procedure and the item callback reach the same object. Its
// state lasts from INIT to DESTROY.
CColorSettingsSheet& CColorSettingsSheet::Instance() {
  static CColorSettingsSheet sheet;
  return sheet;
}

// Builds a list of zeroed nodes, one for each node of the model's list, so the copy and commit
// loops can walk both lists in step. If an allocation fails, the nodes appended so far stay on the
// list until FreeNodes.
BOOL CColorSettingsSheet::AllocateNodes() {
  FreeNodes();
  CFeatureModel* model = ModelOf(m_context);
  for (const TintwiseNode* n = model ? model->m_tintwiseHead : nullptr; n; n = n->next) {
    auto* node = static_cast<TintwiseNode*>(LocalAlloc(LPTR, sizeof(TintwiseNode)));
    if (!node) return FALSE;
    AppendNode(node);
  }
  return TRUE;
}

// Appends at the tail. The first node also becomes the head.
void CColorSettingsSheet::AppendNode(TintwiseNode* node) {
  node->next = nullptr;
  node->prev = m_tail;
  if (m_tail) m_tail->next = node; else m_head = node;
  m_tail = node;
}

void CColorSettingsSheet::FreeNodes() {
  CFeatureModel::FreeNodeList(&m_head, &m_tail);
}

// Clears the pointers after freeing, so BuildItems and the destructor can call this again.
void CColorSettingsSheet::FreeItems() {
  LocalFree(m_optParams);
  LocalFree(m_optTypes);
  LocalFree(m_optItems);
  m_optParams = nullptr;
  m_optTypes = nullptr;
  m_optItems = nullptr;
}

// Walks both lists in step and stops at the end of the shorter one.
void CColorSettingsSheet::CopyNodesFromModel() {
  CFeatureModel* model = ModelOf(m_context);
  TintwiseNode* mine = m_head;
  for (const TintwiseNode* n = model ? model->m_tintwiseHead : nullptr; n && mine; n = n->next, mine = mine->next) {
    CopyNode(mine, n);
  }
}

// The reverse of CopyNodesFromModel: the sheet's edited values, including the display texts,
// replace the model's, node by node.
void CColorSettingsSheet::CommitNodes() {
  CFeatureModel* model = ModelOf(m_context);
  const TintwiseNode* mine = m_head;
  for (TintwiseNode* n = model ? model->m_tintwiseHead : nullptr; n && mine; n = n->next, mine = mine->next) {
    CopyNode(n, mine);
  }
}

// Kinds 1, 2 and 3 are groups, settings and the options of a setting; other kinds are skipped. For
// example, group, setting, option, option, setting, option gives 1 group, 2 settings and 3
// options. That makes 3 items: the first setting has Count 2 at params[0], the second has Count 1
// at params[2].
BOOL CColorSettingsSheet::BuildItems() {
  FreeItems();
  m_groups = m_settings = m_options = 0;
  CFeatureModel* model = ModelOf(m_context);
  if (!model) return FALSE;
  for (const TintwiseNode* n = model->m_tintwiseHead; n; n = n->next) {
    if (n->kind == 1) ++m_groups;
    if (n->kind == 2) ++m_settings;
    if (n->kind == 3) ++m_options;
  }
  // LocalAlloc of zero bytes still answers a block: an empty list gives an empty page.
  m_optItems = static_cast<OPTITEM*>(LocalAlloc(LPTR, (m_groups + m_settings) * sizeof(OPTITEM) + 1));
  // Each array is allocated only if the one before it was. One check below then covers all three.
  m_optTypes = m_optItems ? static_cast<OPTTYPE*>(LocalAlloc(LPTR, m_settings * sizeof(OPTTYPE) + 1)) : nullptr;
  m_optParams = m_optTypes ? static_cast<OPTPARAM*>(LocalAlloc(LPTR, m_options * sizeof(OPTPARAM) + 1)) : nullptr;
  if (!m_optItems || !m_optTypes || !m_optParams) {
    // The header would count items that do not exist: no page is offered.
    FreeItems();
    return FALSE;
  }
  DWORD param = 0;
  // First pass: each option's text goes into the next parameter, in list order. The second pass
  // relies on that order.
  for (TintwiseNode* n = model->m_tintwiseHead; n; n = n->next) {
    if (n->kind != 3) continue;
    OPTPARAM& p = m_optParams[param++];
    p.cbSize = sizeof(OPTPARAM);
    p.pData = n->optionText;
  }
  DWORD type = 0, item = 0;
  param = 0;
  // Second pass: `param` counts the options already passed. So when a setting is reached,
  // m_optParams[param] is its first option.
  for (TintwiseNode* n = model->m_tintwiseHead; n; n = n->next) {
    if (n->kind == 3) {
      ++param;
      continue;
    }
    if (n->kind != 1 && n->kind != 2) continue;
    // The display text: the string of the node's id, else its name.
    if (!LoadStringById(static_cast<DWORD>(n->firstNumber), n->optionText) || !n->optionText[0]) {
      lstrcpynW(n->optionText, n->name, 80);
    }
    OPTITEM& o = m_optItems[item++];
    o.cbSize = sizeof(OPTITEM);
    o.pName = n->optionText;
    o.HelpIndex = static_cast<DWORD>(n->secondNumber);
    // Groups are level-1 tree headers with no choice. Settings are level-2 combo boxes under the
    // group before them.
    if (n->kind == 1) {
      o.Level = 1;
      o.DMPubID = 101;
      continue;
    }
    OPTTYPE& t = m_optTypes[type++];
    t.cbSize = sizeof(OPTTYPE);
    t.Type = TVOT_COMBOBOX;
    WORD count = 0;
    // Only the options right after the setting count. The run ends at the first node of any other
    // kind.
    for (const TintwiseNode* k = n->next; k && k->kind == 3; k = k->next) ++count;
    t.Count = count;
    t.pOptParam = &m_optParams[param];
    o.Level = 2;
    o.Flags = OPTIF_CALLBACK;
    o.Sel = n->value;
    o.pOptType = &t;
    // The callback acts only on items with this DMPubID, so group headers are never stored.
    o.DMPubID = 102;
  }
  return TRUE;
}

// BuildItems must come before CopyNodesFromModel, because it writes the display texts into the
// model's nodes that are then copied. Fails without a page when BuildItems fails.
BOOL CColorSettingsSheet::FillHeader(COMPROPSHEETUI* ui, HICON icon) {
  std::memset(ui, 0, sizeof(*ui));
  if (!BuildItems()) return FALSE;
  CopyNodesFromModel();
  // The title falls back to the built-in text when the string is missing or empty.
  if (!LoadStringById(882, m_titleText) || !m_titleText[0]) lstrcpynW(m_titleText, u"Color Settings", 256);
  m_itemName[0] = 0;
  ui->cbSize = sizeof(COMPROPSHEETUI);
  ui->Flags = CPSUIF_UPDATE_PERMISSION | CPSUIF_ICONID_AS_HICON;
  auto* sheet = m_context && m_context->tab ? static_cast<POEMUIPSPARAM>(m_context->tab->m_sheetParams) : nullptr;
  ui->hInstCaller = sheet ? static_cast<HINSTANCE>(sheet->hModule) : nullptr;
  ui->pCallerName = m_titleText;
  ui->UserData = reinterpret_cast<ULONG_PTR>(this);
  if (sheet && sheet->pOEMDM) {
    // The help file path is read from a fixed offset inside the private devmode.
    ui->pHelpFile = reinterpret_cast<LPWSTR>(static_cast<BYTE*>(sheet->pOEMDM) + PrivateDevmode::kOffHelpPath);
  }
  ui->pfnCallBack = &ColorSettingsItemCallback;
  ui->pOptItem = m_optItems;
  ui->pDlgPage = CPSUI_PDLGPAGE_TREEVIEWONLY;
  ui->cOptItem = static_cast<WORD>(m_groups + m_settings);
  ui->IconID = reinterpret_cast<ULONG_PTR>(icon);
  ui->pOptItemName = m_itemName;
  return TRUE;
}

// Walks back from the changed item to the nearest level-1 item above it, its group. If none is
// found, nothing is stored.
void CColorSettingsSheet::StoreSelection(const OPTITEM* changed) {
  if (!changed || !m_optItems || changed < m_optItems) return;
  const OPTITEM* header = changed;
  while (header > m_optItems && header->Level == 2) --header;
  if (header->Level == 2) return;
  bool inGroup = false;
  // `inGroup` is recomputed at every group node, so only settings under a group whose text matches
  // the header can match. Within that group, the first setting with the changed item's text takes
  // the selection.
  for (TintwiseNode* n = m_head; n; n = n->next) {
    if (n->kind == 1) inGroup = lstrcmpW(n->optionText, header->pName) == 0;
    if (inGroup && n->kind == 2 && lstrcmpW(n->optionText, changed->pName) == 0) {
      n->value = changed->Sel;
      return;
    }
  }
}

LONG_PTR CALLBACK ColorSettingsSheetProc(PROPSHEETUI_INFO* info, LPARAM lParam) {
  return platform::Guarded<LONG_PTR>(-1, [&]() -> LONG_PTR {
    if (!info) return 0;
    CColorSettingsSheet& sheet = CColorSettingsSheet::Instance();
    auto* data = reinterpret_cast<ColorSettingsUserData*>(info->UserData);
    switch (info->Reason) {
      case PROPSHEETUI_REASON_INIT: {
        auto* context = reinterpret_cast<TabPageContext*>(lParam);
        // INIT needs the tab and the feature model. Without them the page fails with
        // ERROR_INVALID_DATA.
        if (!context || !context->tab || !context->featureModel) {
          SetLastError(ERROR_INVALID_DATA);
          return -1;
        }
        sheet.m_context = context;
        if (!sheet.AllocateNodes()) return -1;
        sheet.SetStringModule(context->tab->StringModule());
        // The record is zero-filled. It is set as UserData before any later step can fail, so
        // DESTROY frees it either way.
        data = static_cast<ColorSettingsUserData*>(LocalAlloc(LPTR, sizeof(ColorSettingsUserData)));
        if (!data) return -1;
        info->UserData = reinterpret_cast<ULONG_PTR>(data);
        data->hComPropSheet = info->hComPropSheet;
        data->pfnComPropSheet = info->pfnComPropSheet;
        HMODULE ui = context->plugin ? context->plugin->UiModule() : nullptr;
        data->icon = ui ? LoadIconW(static_cast<HINSTANCE>(ui), MAKEINTRESOURCEW(224)) : nullptr;
        if (!sheet.FillHeader(&data->ui, data->icon)) return -1;
        INSERTPSUIPAGE_INFO insert{};
        insert.cbSize = sizeof(insert);
        insert.Type = PSUIPAGEINSERT_PCOMPROPSHEETUI;
        insert.Mode = INSPSUIPAGE_MODE_INDEX;
        insert.dwData1 = reinterpret_cast<ULONG_PTR>(&data->ui);
        // Inserts the page built by FillHeader. The returned handle is kept so SET_RESULT can
        // recognise it, and a zero handle fails INIT.
        LONG_PTR page = data->pfnComPropSheet ? data->pfnComPropSheet(data->hComPropSheet, CPSFUNC_INSERT_PSUIPAGEW, 0,
                                                                      reinterpret_cast<LPARAM>(&insert))
                                              : 0;
        data->page = reinterpret_cast<HANDLE>(page);
        return page ? 1 : -1;
      }
      case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
        if (!header) return -1;
        header->pTitle = sheet.m_titleText;
        header->Flags = PSUIHDRF_EXACT_PTITLE | PSUIHDRF_USEHICON | PSUIHDRF_NOAPPLYNOW;
        // The parent window is the owning tab's page window.
        header->hWndParent = sheet.m_context && sheet.m_context->tab ? sheet.m_context->tab->m_pageWindow : nullptr;
        header->hInst = data ? data->ui.hInstCaller : nullptr;
        if (data) header->IconID = reinterpret_cast<ULONG_PTR>(data->icon);
        return 1;
      }
      case PROPSHEETUI_REASON_DESTROY:
        if (data) {
          if (data->icon) DestroyIcon(data->icon);
          LocalFree(data);
          info->UserData = 0;
        }
        // The sheet object outlives the run, so its lists and arrays are freed here. The next INIT
        // starts empty.
        sheet.FreeNodes();
        sheet.FreeItems();
        return 1;
      case PROPSHEETUI_REASON_SET_RESULT: {
        auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
        // Only results for the page this run inserted are accepted.
        if (!data || !result || result->hSetResult != data->page) return -1;
        info->Result = static_cast<ULONG_PTR>(result->Result);
        return 1;
      }
      default: return -1;
    }
  });
}

LONG CALLBACK ColorSettingsItemCallback(PCPSUICBPARAM param) {
  return platform::Guarded<LONG>(CPSUICB_ACTION_NONE, [&]() -> LONG {
    if (!param) return CPSUICB_ACTION_NONE;
    CColorSettingsSheet& sheet = CColorSettingsSheet::Instance();
    // A combo-box change is stored in the sheet's copy at once. Returning OPTIF_CHANGED makes the
    // page show the item as changed.
    if (param->Reason == CPSUICB_REASON_SEL_CHANGED) {
      if (!param->pCurItem || param->pCurItem->DMPubID != 102) return CPSUICB_ACTION_NONE;
      sheet.StoreSelection(param->pCurItem);
      param->pCurItem->Flags |= OPTIF_CHANGED;
      return CPSUICB_ACTION_OPTIF_CHANGED;
    }
    // The model is updated only on Apply. Until then, edits live only in the sheet's nodes.
    if (param->Reason == CPSUICB_REASON_APPLYNOW) sheet.CommitNodes();
    return CPSUICB_ACTION_NONE;
  });
}
