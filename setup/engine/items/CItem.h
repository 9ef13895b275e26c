// CItem: the application's list of installable items.
#pragma once

#include <memory>
#include <vector>

#include "CItemInfo.h"

// The local printer manager's port for the printer item at list position `position`: the manager
// registers how it answers (without one, an item has no port).
using ItemPortLookup = bool (*)(int position, CString& port);
void SetItemPortLookup(ItemPortLookup lookup);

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
  // Selects every installed item, rewrites its record and switches the run to removal.
  void SelectInstalledForRemoval();
  // Empties the printer table and adds one record per printer item, in list order (with
  // selectedOnly only items whose install state is 1, 2 or 4).
  bool SetPrinterInfo(class CMyPrinter* printers, bool selectedOnly);

  // Every record the installer library and the copy step read: item records, item copy records,
  // the COPY_FILE_INFO copy records, the shortcut records. True.
  bool WriteAllInfo();
  bool WriteAllItemInfo();
  bool WriteAllCopyFileInfo();
  // Copy records of every COPY_FILE_INFO entry of the command profile; false without the section.
  bool WriteDefaultCopyFileInfo();
  // One copy record from a copy-file section (the section "<name>.<OS name>" when it exists).
  bool WriteCopyFileInfo(const char* section);
  // The install-fail record Installing\InstallFail: Count and the failed items' names.
  bool WriteFailItem(int index);
  int GetFailItemCount();
  // The display name of the item recorded as failure n, or an empty text.
  CString GetFailItemName(int n);
  // Deletes Installed\Items\<item>; false for an index outside the list.
  bool DeleteItemInstallKey(int index);
  // The OS uninstall entry: the item list's uninstall registry section as CT_ADDREG or CT_DELREG
  // through the wizard. True.
  bool AddUninstallRegistry();
  bool DeleteUninstallRegistry();
  // Installs (removes, repairs) a selected item through the installer library's MyInstall with
  // its record, and notes the outcome (installed flag, failure record). False when it failed.
  bool InstallItem(int index);

  CString m_cstrItemSection;
  CString m_cstrOsUninstRegKey;
  std::vector<CString> m_shortcuts;

 private:
  std::vector<std::unique_ptr<CItemInfo>> m_items;
  CItemInfo m_empty;
};
