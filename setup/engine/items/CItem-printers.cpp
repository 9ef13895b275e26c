// CItem: handing the printer items to the local printer manager.
#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CMyPrinter.h"

// Empties the printer table first, then fills one reused record per printer item. The record is
// cleared for each item so no field carries over. Every record gets the same port and network-port
// flag from the install info, and nItemIndex is the item's list index. An item the table refuses
// is logged and skipped, and the call still returns true.
bool CItem::SetPrinterInfo(CMyPrinter* printers, bool selectedOnly) {
  if (!printers) return false;
  try {
    printers->ResetPrinterSettings();
    CInstallInfo& info = GetInstallInfo();
    auto setting = std::make_unique<PRINTER_SETTING>();
    for (int i = 0; i < GetCount(); ++i) {
      CItemInfo& item = GetItem(i);
      if (!item.IsPrinter()) continue;
      int state = item.m_nInstallState;
      if (selectedOnly && state != INST_ALL && state != INST_CHK && state != INST_GRAYCHK) continue;
      ClearPrinterSetting(setting.get());
      CopyBounded(setting->szDriverName, kPrinterText, item.m_cstrDriverName.c_str());
      CopyBounded(setting->szPrinterName, kPrinterText, item.m_cstrPrinterName.c_str());
      CopyBounded(setting->szShareName, kPrinterText, item.m_cstrShareName.c_str());
      CopyBounded(setting->szInfPath, kPrinterText, item.m_cstrTargetInf.c_str());
      CopyBounded(setting->szPortName, kPrinterText, info.GetPort().c_str());
      setting->bDefault = item.m_bDefault ? 1 : 0;
      setting->bShare = item.m_bShare ? 1 : 0;
      setting->bSetPort = info.m_bNetworkPort ? 1 : 0;
      setting->nItemIndex = i;
      if (!printers->AddPrinterSetting(setting.get())) {
        GetLog().WriteLog("Printer item %s is not added: the printer table is full", item.m_cstrName.c_str());
      }
    }
    return true;
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::SetPrinterInfo!!!");
    return false;
  }
}
