// CItem: the application's list of installable items.
#pragma once

#include <memory>
#include <vector>

#include "CItemInfo.h"

class CItem {
 public:
  CItem();
  virtual ~CItem();

  // Loads every item of the item-info section (ITEM_INFO when empty).
  bool Init(const char* section);
  bool AddItem(const char* section);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  // The item, or the list's empty item for an index outside the list.
  CItemInfo& GetItem(int index);
  CItemInfo& GetAt(int index) { return GetItem(index); }
  bool Refresh();
  void UncheckAll();
  bool IsthereInstalledItem();
  bool IsAnyItemInstalled();
  void FindAndSetDefaultPrinter();

  CString m_cstrItemSection;
  CString m_cstrOsUninstRegKey;
  std::vector<CString> m_shortcuts;

 private:
  std::vector<std::unique_ptr<CItemInfo>> m_items;
  CItemInfo m_empty;
};
