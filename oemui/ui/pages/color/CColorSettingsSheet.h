// CColorSettingsSheet: the Color Settings sub-sheet of the Color tab: the colour-matching settings
// as a tree of drop-down choices on a common property sheet page, edited on a copy of the model's
// list and copied back when the sheet is applied.
#pragma once

#include "CTabData.h"
#include "platform/PrintOemUI.h"

struct TabPageContext;
struct TintwiseNode;

class CColorSettingsSheet : public CTabData {
 public:
  CColorSettingsSheet();
  ~CColorSettingsSheet();
  CColorSettingsSheet(const CColorSettingsSheet&) = delete;
  CColorSettingsSheet& operator=(const CColorSettingsSheet&) = delete;

  // The one sheet object of the module.
  static CColorSettingsSheet& Instance();

  // Builds the items and the COMPROPSHEETUI of the page (`ui`); FALSE when an item array could not
  // be allocated (the page is then not offered).
  BOOL FillHeader(COMPROPSHEETUI* ui, HICON icon);
  // The OPTITEM, OPTTYPE and OPTPARAM arrays from the model's list; FALSE when one could not be
  // allocated.
  BOOL BuildItems();
  // The changed item's selection into the setting of the same name under the item's own group.
  void StoreSelection(const OPTITEM* changed);
  // The sheet's nodes into the model's list, and back.
  void CommitNodes();
  void CopyNodesFromModel();
  // One zeroed node per node of the model's list; FALSE when one could not be allocated.
  BOOL AllocateNodes();
  void AppendNode(TintwiseNode* node);
  void FreeNodes();
  void FreeItems();

  TabPageContext* m_context = nullptr;
  TintwiseNode* m_head = nullptr;
  TintwiseNode* m_tail = nullptr;
  WCHAR m_titleText[256] = {};
  WCHAR m_itemName[256] = {};
  OPTPARAM* m_optParams = nullptr;
  OPTTYPE* m_optTypes = nullptr;
  OPTITEM* m_optItems = nullptr;
  DWORD m_groups = 0;
  DWORD m_settings = 0;
  DWORD m_options = 0;
};

// The per-run record kept as the sheet's UserData.
struct ColorSettingsUserData {
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  HANDLE page;
  COMPROPSHEETUI ui;
  HICON icon;
};

// The sheet procedure (lParam of INIT: the Color tab's TabPageContext) and the items' callback.
LONG_PTR CALLBACK ColorSettingsSheetProc(PROPSHEETUI_INFO* info, LPARAM lParam);
LONG CALLBACK ColorSettingsItemCallback(PCPSUICBPARAM param);
