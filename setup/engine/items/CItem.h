// CItem: the application's list of installable items.
#pragma once

#include <memory>
#include <vector>

#include "CItemInfo.h"

class CItem {
 public:
  CItem();
  virtual ~CItem();

  // Loads every item of the item-info section (ITEM_INFO when empty); a start-up window is told
  // the number of entries and each step.
  bool Init(const char* section, HWND startupWnd = nullptr);
  bool AddItem(const char* section);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  // The item, or the list's empty item for an index outside the list.
  CItemInfo& GetItem(int index);
  CItemInfo& GetAt(int index) { return GetItem(index); }
  bool Refresh(HWND startupWnd = nullptr);
  void UncheckAll();
  bool IsthereInstalledItem();
  bool IsAnyItemInstalled();
  void FindAndSetDefaultPrinter();

  // Shortcut records Installing\Shortcut\<section> of every SHORTCUT_INFO entry; false when
  // SHORTCUT_INFO is missing.
  bool GetItemIndex();
  // One shortcut record from a shortcut section of the command profile; false without NAME.
  bool WriteAShortcutInfo(const char* section);
  int GetShortcutCount() const { return static_cast<int>(m_shortcuts.size()); }
  // The shortcut section name, or null when n is outside the list.
  const char* GetShortcut(int n) const;
  // Selects every installed item and switches the run to removal.
  void SelectInstalledForRemoval();
  // Empties the printer table and adds one record per printer item, in list order (with
  // selectedOnly only items whose install state is 1, 2 or 4).
  bool SetPrinterInfo(class CMyPrinter* printers, bool selectedOnly);

  CString m_cstrItemSection;
  CString m_cstrOsUninstRegKey;
  std::vector<CString> m_shortcuts;

 private:
  std::vector<std::unique_ptr<CItemInfo>> m_items;
  CItemInfo m_empty;
};
