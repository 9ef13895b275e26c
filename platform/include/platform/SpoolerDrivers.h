// The spooler's driver events on the platform: what UpgradePrinter receives when a printer's driver
// is replaced, the removal of a driver, and the print-rate capabilities.
#pragma once

#include "platform/Spooler.h"

// UpgradePrinter's records (levels 1 and 2).
typedef struct _DRIVER_UPGRADE_INFO_1W {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1W;
typedef struct _DRIVER_UPGRADE_INFO_2W {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
  LPWSTR pszzPreviousNames;
} DRIVER_UPGRADE_INFO_2W;

// A driver that a printer still uses cannot be removed.
constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;

// DeviceCapabilities: the print rate in the driver's unit and in pages per minute.
#define DC_PRINTRATE 26
#define DC_PRINTRATEPPM 31

// Removes a driver no printer uses (its files stay): ERROR_PRINTER_DRIVER_IN_USE while one does,
// ERROR_UNKNOWN_PRINTER_DRIVER for an unknown name, ERROR_INVALID_ENVIRONMENT for another
// environment; the driver's plug-in hears DRIVER_EVENT_DELETE first.
PLATFORM_API BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName);
// DeletePrinterDriverExW: as DeletePrinterDriverW; DPD_DELETE_UNUSED_FILES also removes the driver's
// files from the driver directory but those another driver lists, DPD_DELETE_ALL_FILES removes
// them all and fails (ERROR_PRINTER_DRIVER_IN_USE, nothing removed) when another driver lists one.
// The driver directory holds one version (3), so DPD_DELETE_SPECIFIC_VERSION and the version
// change nothing; other flags are ERROR_INVALID_PARAMETER.
#define DPD_DELETE_UNUSED_FILES 0x00000001
#define DPD_DELETE_SPECIFIC_VERSION 0x00000002
#define DPD_DELETE_ALL_FILES 0x00000004
PLATFORM_API BOOL DeletePrinterDriverExW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName, DWORD dwDeleteFlag,
                                         DWORD dwVersionFlag);
