// Names of the administrator stores in the printer's data, as the configuration import writes them
// and the readers find them: the driver-data keys, the lock keys, the status values and the items
// routed to the private-devmode store.
#pragma once

#include "platform/Platform.h"

inline constexpr WCHAR kDmcPhysicalItemsKey[] = u"DMCDriverData\\Physical";
inline constexpr WCHAR kDmcDevModeItemsKey[] = u"DMCDriverData\\Printing\\DevModeItems";
inline constexpr WCHAR kDmcOptItemsKey[] = u"DMCDriverData\\Printing\\OptItems";
inline constexpr WCHAR kDmcPhysicalLocksKey[] = u"DMCLockData\\Physical";
inline constexpr WCHAR kDmcPrintingLocksKey[] = u"DMCLockData\\Printing";
// The text of a lock value (REG_SZ with its terminator).
inline constexpr WCHAR kDmcLockText[] = u"Lock";

// Root values: DMCStatus (REG_DWORD 0 to 3), DMCExist, DMCExportOnly and Stale (REG_SZ "True" or
// "False").
inline constexpr WCHAR kDmcStatusValue[] = u"DMCStatus";
inline constexpr WCHAR kDmcExistValue[] = u"DMCExist";
inline constexpr WCHAR kDmcExportOnlyValue[] = u"DMCExportOnly";
inline constexpr WCHAR kDmcStaleValue[] = u"Stale";

// The Printing items kept in the devmode-items store (compared without case); every other
// Printing item goes to the option-items store.
inline constexpr const WCHAR* kDmcDevModeItemNames[22] = {
    u"Watermarks",       u"WMColor",
    u"WMShadeLevel",     u"WMFontStyle",
    u"WMFontEscapement", u"WMCustomAngle",
    u"WMFont",           u"WMFontSize",
    u"Duplex",           u"DuplexEdge",
    u"NUpBordersChoice", u"NUpPageOrderChoice",
    u"JobRetentionModeChoice", u"FitToOtherSizeChoice",
    u"ScalePageChoice",  u"ScaleChoice",
    u"UseDiffFirstPageChoice", u"BackCoverChoice",
    u"BookletPrintingChoice", u"QXTintwise",
    u"WMFirstPageOnly",  u"PrintQuality",
};

inline bool IsDmcDevModeItemName(LPCWSTR name) {
  if (!name) return false;
  for (const WCHAR* item : kDmcDevModeItemNames) {
    if (lstrcmpiW(item, name) == 0) return true;
  }
  return false;
}
