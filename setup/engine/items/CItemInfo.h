// CItemInfo: one installable item read from its section of the data profile, with its files,
// validity, install state and the commands that install, remove and repair it.
#pragma once

#include "CInfInfo.h"
#include "CString.h"

// Install states of an item.
enum { INST_NO = 0, INST_ALL = 1, INST_CHK = 2, INST_UNCHK = 3, INST_GRAYCHK = 4 };

class CItemInfo {
 public:
  CItemInfo();
  virtual ~CItemInfo();

  bool Load(const char* section);
  bool GetItemInfo(const char* section);
  bool GetItemLan(const char* section);
  bool GetItemCommand(const char* section);
  bool GetItemPrinter(const char* section);
  // Text (OS rule: key.<OS name> then key, then the fallback key likewise); an absent key leaves `out`.
  bool GetData(const char* section, const char* key, CString& out, bool expand, const char* fallback = nullptr);
  bool GetData(const char* section, const char* key, bool& flag);
  bool GetData(const char* section, const char* key, int& number);
  bool GetParameters(const char* section);
  bool SetItemLang(WORD langId);
  int GetInstallType(const char* word);
  int GetItemState(bool keep);
  bool CheckItemCmd();
  bool CheckCommand(int type, bool allowInf);
  bool CheckInstallation(bool printerTest);
  bool GetItemInfoFromInf();
  bool GetCommandFromItemType(const char* cls);
  void SetProgramCommand(const char* program);
  bool CheckPrinterInformation();
  bool GetOSString(const char* key, CString& osName);
  void SetSharName();
  void ModifyDisplayNameAndDescription();
  void ConvertToDestination(const CString& source, CString& out);
  // The text with $VAR$ in the item's language (and $INF$, $SRC_INF$, $DEST_INF$ with `withInf`);
  // the result lives in the item until the next call.
  const CString& GetRealData(const char* text, bool withInf);
  bool ModifyPrinterParameters(CString& params, size_t capacity, int driverIndex, const char* driverName);
  bool ModifyScanUninstParam(CString& params, size_t capacity, const char* name);
  bool IsPrinter() const;
  CString GetPrinterName() const { return m_cstrPrinterName; }
  void ShowItemInfo();

  // The item's record Installing\Items\<name> (values as the installer library reads them).
  bool WriteItemInfo();
  // Replaces the "/P" switch of `params` by the port the local printer manager holds for this
  // item; false (text unchanged) when it holds none.
  bool ModifyPrinterPortCommand(CString& params);
  // The item's copy records (component folder, folders of a printer item's platform INFs) when it
  // is copied always, or when selected and copied when selected.
  bool WriteCopyFileInfo();
  // One copy record Installing\CopyFiles\<name> (number -1) or <name>_<number>; nothing when
  // source or destination is empty.
  bool SetRegCopyFileInfo(const char* source, const char* destination, int number);
  // Deletes Installed\Items\<name>.
  bool DeleteInstallKey();

  CString m_cstrName;
  bool m_bSelected = false;
  bool m_bInstalled = false;
  CString m_cstrDisplayName, m_cstrInstDesc, m_cstrRemoveDesc, m_cstrRepairDesc, m_cstrTooltip, m_cstrCompDir;
  bool m_bCopyAlways = false;
  bool m_bCopySelected = false;
  CString m_cstrUnsupportedOS;
  int m_nInstallState = INST_NO;
  CString m_cstrDeviceString, m_cstrClass, m_cstrConfigCompDir;
  CString m_cstrInstCmd, m_cstrInstParam, m_cstrUninstCmd, m_cstrUninstParam, m_cstrReinstCmd, m_cstrReinstParam;
  CString m_cstrUninstKey, m_cstrReinstKey, m_cstrInfFile, m_cstrTargetInf;
  int m_nSuccessRet = -1;
  CString m_cstrPrinterName, m_cstrDriverName, m_cstrShareName;
  CString m_cstrInf9x, m_cstrInfNT, m_cstrInf32, m_cstrInf64;
  int m_nDriverIndex = 0;
  bool m_bShare = false;
  bool m_bDefault = false;
  bool m_bUniDrv = false;
  WORD m_wLangID = 9;
  CString m_cstrLangAbbr, m_cstrLangDir, m_cstrLangSection;
  CInfInfo m_InfInfo;
  bool m_bCmdFromType = false;
  CString m_cstrDeviceDisplayName;
  CString m_cstrExpand;
  bool m_bInstValid = false;
  bool m_bUninstValid = false;
  bool m_bReinstValid = false;
  int m_nPosition = -1;
};
