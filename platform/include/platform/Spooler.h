// The print spooler (winspool.drv / spoolss.dll): printers, printer data, drivers, forms, ports,
// jobs and documents, and the core driver's DocumentProperties and DeviceCapabilities.
#pragma once

#include "platform/Devmode.h"
#include "platform/Types.h"

// ---------------------------------------------------------------------------------------------
// Access rights and opening

#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ALL_ACCESS 0x000F000C
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define PRINTER_READ 0x00020008

typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

// Opens a printer by name (a null name opens the local server, for forms). Without defaults, or
// with DesiredAccess 0, the handle may use the printer; PRINTER_ACCESS_ADMINISTER (and
// PRINTER_ALL_ACCESS) needs a user who may administer it, else ERROR_ACCESS_DENIED. An unknown
// name fails with ERROR_INVALID_PRINTER_NAME. pDevMode becomes the handle's devmode.
PLATFORM_API BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
PLATFORM_API BOOL ClosePrinter(HANDLE hPrinter);

// ---------------------------------------------------------------------------------------------
// Printers

#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000

#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008

#define PRINTER_CONTROL_PAUSE 1
#define PRINTER_CONTROL_RESUME 2
#define PRINTER_CONTROL_PURGE 3
#define PRINTER_STATUS_PAUSED 0x00000001

typedef struct _PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W;

typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W;

typedef struct _PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4W, *PPRINTER_INFO_4W;

// Level 8: the printer's global default devmode; level 9: the current user's default devmode.
typedef struct _PRINTER_INFO_8W {
  LPDEVMODEW pDevMode;
} PRINTER_INFO_8W, *PPRINTER_INFO_8W, PRINTER_INFO_9W, *PPRINTER_INFO_9W;

// Installs a printer (level 2). Needs an administrator; the driver and the port must exist.
// Returns a handle with all access, or null (ERROR_PRINTER_ALREADY_EXISTS,
// ERROR_UNKNOWN_PRINTER_DRIVER, ERROR_UNKNOWN_PORT, ERROR_ACCESS_DENIED, ERROR_INVALID_LEVEL).
PLATFORM_API HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
// Removes the printer with its data and jobs; the handle needs PRINTER_ACCESS_ADMINISTER.
PLATFORM_API BOOL DeletePrinter(HANDLE hPrinter);
// Levels 1, 2, 4, 8 and 9. A short buffer fails with ERROR_INSUFFICIENT_BUFFER and *pcbNeeded.
PLATFORM_API BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 2, 4 (attributes), 8 and 9 with Command 0; level 0 with a PRINTER_CONTROL_* command.
// Every level but 9 needs PRINTER_ACCESS_ADMINISTER.
PLATFORM_API BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Levels 1, 2 and 4 of the machine's printers, in name order; with PRINTER_ENUM_CONNECTIONS the
// user's printer connections follow, as the server reports them (pServerName set, network).
PLATFORM_API BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned);
// A printer connection of the current user to a shared printer of this machine, named
// \\<computer name>\<printer name or share name>; ERROR_INVALID_PRINTER_NAME for any other name. The
// printer's driver hears PRINTER_EVENT_ADD_CONNECTION; a connection made before answers TRUE again.
PLATFORM_API BOOL AddPrinterConnectionW(LPWSTR pName);
// Removes the current user's connection (the printer's driver hears PRINTER_EVENT_DELETE_CONNECTION
// first); ERROR_INVALID_PRINTER_NAME when the user has no such connection.
PLATFORM_API BOOL DeletePrinterConnectionW(LPWSTR pName);

// ---------------------------------------------------------------------------------------------
// Printer data: values kept in the registry under the printer's keys. The plain functions use the
// key "PrinterDriverData". Reads answer ERROR_MORE_DATA with *pcbNeeded when nSize is too small
// and ERROR_FILE_NOT_FOUND for a missing value or key; writes need PRINTER_ACCESS_ADMINISTER
// (ERROR_ACCESS_DENIED). Results are Win32 error codes.

typedef struct _PRINTER_ENUM_VALUESW {
  LPWSTR pValueName;
  DWORD cbValueName;
  DWORD dwType;
  LPBYTE pData;
  DWORD cbData;
} PRINTER_ENUM_VALUESW, *PPRINTER_ENUM_VALUESW;

PLATFORM_API DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                   LPDWORD pcbNeeded);
PLATFORM_API DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                     LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
PLATFORM_API DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
PLATFORM_API DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                     LPBYTE pData, DWORD cbData);
PLATFORM_API DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);
PLATFORM_API DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);
// Removes a key with its values and sub keys.
PLATFORM_API DWORD DeletePrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName);
// Value dwIndex of PrinterDriverData. With cbValueName and cbData both 0 it reports the largest
// name and data sizes (ERROR_SUCCESS); past the end ERROR_NO_MORE_ITEMS; a short buffer
// ERROR_MORE_DATA with the sizes needed.
PLATFORM_API DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                    LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                    LPDWORD pcbData);
// Every value of a key as PRINTER_ENUM_VALUESW records with their names and data after them.
PLATFORM_API DWORD EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                                      LPDWORD pcbEnumValues, LPDWORD pnEnumValues);
// The sub keys of a key ("" for the printer's top keys) as a double-zero-terminated list.
PLATFORM_API DWORD EnumPrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName, LPWSTR pSubkey, DWORD cbSubkey,
                                   LPDWORD pcbSubkey);

// ---------------------------------------------------------------------------------------------
// Drivers

typedef struct _DRIVER_INFO_1W {
  LPWSTR pName;
} DRIVER_INFO_1W, *PDRIVER_INFO_1W;

typedef struct _DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W;

typedef struct _DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // zero-terminated names ended by an empty one
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W;

// Installs a driver (levels 2 and 3) for the machine's environment. A file named with a folder is
// copied into the driver directory; a bare name must already be there (ERROR_FILE_NOT_FOUND).
// Needs an administrator.
PLATFORM_API BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
// The printer's driver (levels 1 to 3); file names are full paths in the driver directory.
PLATFORM_API BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                    DWORD cbBuf, LPDWORD pcbNeeded);
// The installed drivers (levels 1 to 3, as GetPrinterDriverW). A null or empty environment, "all"
// or the machine's own lists the machine's drivers; any other environment has none. A short buffer
// fails with ERROR_INSUFFICIENT_BUFFER, *pcbNeeded the size of all records and *pcReturned 0.
PLATFORM_API BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                      LPDWORD pcbNeeded, LPDWORD pcReturned);
// The driver directory of the environment (level 1), without the version folder.
PLATFORM_API BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                             DWORD cbBuf, LPDWORD pcbNeeded);
// The print-processor directory of this machine (level 1); WinPrint's file "winprint.dll" lies in it.
PLATFORM_API BOOL GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                              LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded);

// ---------------------------------------------------------------------------------------------
// Forms (sizes in thousandths of a millimetre)

#define FORM_USER 0x00000000
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002

typedef struct _FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  struct {
    LONG cx;
    LONG cy;
  } Size;
  struct {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
  } ImageableArea;
} FORM_INFO_1W, *PFORM_INFO_1W;

// The built-in forms in the order of their DMPAPER numbers (Letter first), then the user's forms.
PLATFORM_API BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned);
PLATFORM_API BOOL GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                           LPDWORD pcbNeeded);
// User forms: adding an existing name gives ERROR_FILE_EXISTS; built-in forms cannot be changed or
// deleted (ERROR_INVALID_PARAMETER); an unknown name gives ERROR_INVALID_FORM_NAME. Needs an
// administrator.
PLATFORM_API BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
PLATFORM_API BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);
PLATFORM_API BOOL SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm);

// ---------------------------------------------------------------------------------------------
// Ports and print processors

#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

typedef struct _PORT_INFO_1W {
  LPWSTR pName;
} PORT_INFO_1W, *PPORT_INFO_1W;

typedef struct _PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2W, *PPORT_INFO_2W;

typedef struct _DATATYPES_INFO_1W {
  LPWSTR pName;
} DATATYPES_INFO_1W, *PDATATYPES_INFO_1W;

// The local ports (LPT1:-LPT3:, COM1:-COM4:, FILE:) and every port that a monitor keeps under
// HKLM SYSTEM\CurrentControlSet\Control\Print\Monitors\<monitor>\Ports.
PLATFORM_API BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned);
// The data types of a print processor ("WinPrint" and the ones registered for the environment).
PLATFORM_API BOOL EnumPrintProcessorDatatypesW(LPWSTR pName, LPWSTR pPrintProcessorName, DWORD Level,
                                               LPBYTE pDatatypes, DWORD cbBuf, LPDWORD pcbNeeded,
                                               LPDWORD pcReturned);

// ---------------------------------------------------------------------------------------------
// Default printer, local ports and connections to shared printers of other computers

// The default printer is win.ini's [windows] Device entry ("<printer>,winspool,<port>"). Setting it
// (by name, without regard to case; null or empty: the first printer) broadcasts WM_WININICHANGE
// with "windows"; an unknown name fails with ERROR_INVALID_PRINTER_NAME. Getting it answers the
// stored name in characters with the terminator (ERROR_INSUFFICIENT_BUFFER with the size needed,
// ERROR_FILE_NOT_FOUND without a default printer).
PLATFORM_API BOOL SetDefaultPrinterW(LPCWSTR pszPrinter);
PLATFORM_API BOOL SetDefaultPrinterA(LPCSTR pszPrinter);
PLATFORM_API BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
PLATFORM_API BOOL GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer);

// Adds a port of the "Local Port" monitor (level 1; administrators); ERROR_ALREADY_EXISTS for a
// port the spooler has.
PLATFORM_API BOOL AddPortExW(LPWSTR pName, DWORD Level, LPBYTE lpBuffer, LPWSTR lpMonitorName);
// The Xcv interface of a handle opened as ",XcvMonitor Local Port" (SERVER_ACCESS_ADMINISTER):
// "AddPort" with the port name (UTF-16 with terminator) adds it; the outcome is *pdwStatus.
PLATFORM_API BOOL XcvDataW(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                           DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus);

#define RESOURCE_GLOBALNET 0x00000002
#define RESOURCETYPE_PRINT 0x00000002
#define CONNECT_UPDATE_PROFILE 0x00000001
#define CONNECT_INTERACTIVE 0x00000008

typedef struct _NETRESOURCEW {
  DWORD dwScope;
  DWORD dwType;
  DWORD dwDisplayType;
  DWORD dwUsage;
  LPWSTR lpLocalName;
  LPWSTR lpRemoteName;
  LPWSTR lpComment;
  LPWSTR lpProvider;
} NETRESOURCEW, *LPNETRESOURCEW;

typedef struct _NETRESOURCEA {
  DWORD dwScope;
  DWORD dwType;
  DWORD dwDisplayType;
  DWORD dwUsage;
  LPSTR lpLocalName;
  LPSTR lpRemoteName;
  LPSTR lpComment;
  LPSTR lpProvider;
} NETRESOURCEA, *LPNETRESOURCEA;

// mpr.dll: connects the user to a shared printer of another computer (\\host\share, known to the
// machine); ERROR_ALREADY_ASSIGNED when the user is connected already, ERROR_BAD_NET_NAME for an
// unknown one. Every call is recorded (platform/testing/Spooler.h).
PLATFORM_API DWORD WNetAddConnection3W(HWND hwndOwner, LPNETRESOURCEW lpNetResource, LPCWSTR lpPassword,
                                       LPCWSTR lpUserName, DWORD dwFlags);
PLATFORM_API DWORD WNetAddConnection3A(HWND hwndOwner, LPNETRESOURCEA lpNetResource, LPCSTR lpPassword,
                                       LPCSTR lpUserName, DWORD dwFlags);

// ---------------------------------------------------------------------------------------------
// Jobs and documents

#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_CONTROL_SENT_TO_PRINTER 6
#define JOB_CONTROL_LAST_PAGE_EJECTED 7

#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_COMPLETE 0x00001000

typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W;

typedef struct _JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W;

typedef struct _JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  PVOID pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
} JOB_INFO_2W, *PJOB_INFO_2W;

// Starts a document (level 1) and returns its job id, or 0: the data type must be one of the
// print processor's (ERROR_INVALID_DATATYPE). The data goes to the job's spool file
// C:\WINDOWS\system32\spool\PRINTERS\FP<job id, five digits>.SPL, which stays for inspection, and
// when pOutputFile is given also to that file.
PLATFORM_API DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
PLATFORM_API BOOL StartPagePrinter(HANDLE hPrinter);
PLATFORM_API BOOL EndPagePrinter(HANDLE hPrinter);
// Appends to the handle's document (ERROR_SPL_NO_STARTDOC without one).
PLATFORM_API BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
PLATFORM_API BOOL EndDocPrinter(HANDLE hPrinter);
PLATFORM_API BOOL AbortPrinter(HANDLE hPrinter);
// Levels 1 and 2 of one job; EnumJobsW lists the printer's jobs from position FirstJob on.
PLATFORM_API BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
PLATFORM_API BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                            LPDWORD pcbNeeded, LPDWORD pcReturned);
// Level 0 with a JOB_CONTROL_* command, or levels 1 and 2 changing the document name, priority
// and position. Changing another user's job needs PRINTER_ACCESS_ADMINISTER.
PLATFORM_API BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);

// ---------------------------------------------------------------------------------------------
// Port status, monitors and the monitor chain (inside the spooler)

#define PORT_STATUS_TYPE_ERROR 1
#define PORT_STATUS_TYPE_WARNING 2
#define PORT_STATUS_TYPE_INFO 3

#define PORT_STATUS_OFFLINE 1
#define PORT_STATUS_PAPER_JAM 2
#define PORT_STATUS_PAPER_OUT 3
#define PORT_STATUS_OUTPUT_BIN_FULL 4
#define PORT_STATUS_PAPER_PROBLEM 5
#define PORT_STATUS_NO_TONER 6
#define PORT_STATUS_DOOR_OPEN 7
#define PORT_STATUS_USER_INTERVENTION 8
#define PORT_STATUS_OUT_OF_MEMORY 9
#define PORT_STATUS_TONER_LOW 10

typedef struct _PORT_INFO_3W {
  DWORD dwStatus;
  LPWSTR pszStatus;
  DWORD dwSeverity;
} PORT_INFO_3W, *PPORT_INFO_3W;

// Sets the status the spooler shows for a port (level 3): a PORT_STATUS_* code, or 0 with a text
// of the monitor's own, and a severity. Status 0 without text clears it. Called by monitors.
PLATFORM_API BOOL SetPortW(LPWSTR pName, LPWSTR pPortName, DWORD dwLevel, LPBYTE pPortInfo);

typedef struct _MONITOR_INFO_2W {
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDLLName;
} MONITOR_INFO_2W, *PMONITOR_INFO_2W;

// Installs a monitor (level 2): its module (a bare file name in the system folder) is kept under
// HKLM ...\Print\Monitors\<name>, value "Driver". A printer driver names its language monitor in
// DRIVER_INFO_3W.pMonitorName. Needs an administrator; an existing name fails with
// ERROR_PRINT_MONITOR_ALREADY_INSTALLED.
PLATFORM_API BOOL AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors);

// Records of the bidirectional communication between clients, the spooler and monitors.
#define BIDI_ACTION_ENUM_SCHEMA u"EnumSchema"
#define BIDI_ACTION_GET u"Get"
#define BIDI_ACTION_SET u"Set"
#define BIDI_ACTION_GET_ALL u"GetAll"

typedef enum {
  BIDI_NULL = 0,
  BIDI_INT = 1,
  BIDI_FLOAT = 2,
  BIDI_BOOL = 3,
  BIDI_STRING = 4,
  BIDI_TEXT = 5,
  BIDI_ENUM = 6,
  BIDI_BLOB = 7
} BIDI_TYPE;

typedef struct _BINARY_CONTAINER {
  DWORD cbBuf;
  LPBYTE pData;
} BINARY_CONTAINER, *PBINARY_CONTAINER;

typedef struct _BIDI_DATA {
  DWORD dwBidiType;
  union {
    BOOL bData;
    LONG iData;
    LPWSTR sData;
    FLOAT fData;
    BINARY_CONTAINER biData;
  } u;
} BIDI_DATA, *PBIDI_DATA, *LPBIDI_DATA;

typedef struct _BIDI_REQUEST_DATA {
  DWORD dwReqNumber;
  LPWSTR pSchema;
  BIDI_DATA data;
} BIDI_REQUEST_DATA, *PBIDI_REQUEST_DATA;

typedef struct _BIDI_REQUEST_CONTAINER {
  DWORD Version;
  DWORD Flags;
  DWORD Count;
  BIDI_REQUEST_DATA aData[1];
} BIDI_REQUEST_CONTAINER, *PBIDI_REQUEST_CONTAINER;

typedef struct _BIDI_RESPONSE_DATA {
  DWORD dwResult;
  DWORD dwReqNumber;
  LPWSTR pSchema;
  BIDI_DATA data;
} BIDI_RESPONSE_DATA, *PBIDI_RESPONSE_DATA;

typedef struct _BIDI_RESPONSE_CONTAINER {
  DWORD Version;
  DWORD Flags;
  DWORD Count;
  BIDI_RESPONSE_DATA aData[1];
} BIDI_RESPONSE_CONTAINER, *PBIDI_RESPONSE_CONTAINER;

// Sends a bidirectional request to the language monitor of the printer's port (the port is opened
// through the monitor chain for the call when no job holds it). The response container belongs to
// the caller (RouterFreeBidiResponseContainer). ERROR_NOT_SUPPORTED when the port's monitors
// answer no bidirectional requests.
PLATFORM_API DWORD SendRecvBidiData(HANDLE hPrinter, LPCWSTR pAction, PBIDI_REQUEST_CONTAINER pReqData,
                                    PBIDI_RESPONSE_CONTAINER* ppResData);

// The router's allocators for bidirectional answers (spoolss.dll): a zero-filled container of Count
// entries, and memory for the texts and blobs in it. Freeing a container frees the texts (TEXT,
// STRING, ENUM) and blobs of its entries and their pSchema too.
PLATFORM_API PBIDI_RESPONSE_CONTAINER RouterAllocBidiResponseContainer(DWORD Count);
PLATFORM_API LPVOID RouterAllocBidiMem(size_t NumBytes);
PLATFORM_API DWORD RouterFreeBidiResponseContainer(PBIDI_RESPONSE_CONTAINER pData);
PLATFORM_API VOID RouterFreeBidiMem(LPVOID pMemPointer);

// The monitor interface (InitializePrintMonitor2 and MONITOR2). Registry access of a monitor goes
// through MONITORREG on the handle hckRegistryRoot, which is the monitor's own key
// HKLM ...\Print\Monitors\<name>.
DECLARE_PLATFORM_HANDLE(HKEYMONITOR);

typedef struct _MONITORREG {
  DWORD cbSize;
  LONG (*fpCreateKey)(HKEYMONITOR hcKey, LPCWSTR pszSubKey, DWORD dwOptions, REGSAM samDesired,
                      LPSECURITY_ATTRIBUTES pSecurityAttributes, HKEYMONITOR* phckResult, PDWORD pdwDisposition,
                      HANDLE hSpooler);
  LONG (*fpOpenKey)(HKEYMONITOR hcKey, LPCWSTR pszSubKey, REGSAM samDesired, HKEYMONITOR* phkResult, HANDLE hSpooler);
  LONG (*fpCloseKey)(HKEYMONITOR hcKey, HANDLE hSpooler);
  LONG (*fpDeleteKey)(HKEYMONITOR hcKey, LPCWSTR pszSubKey, HANDLE hSpooler);
  LONG (*fpEnumKey)(HKEYMONITOR hcKey, DWORD dwIndex, LPWSTR pszName, PDWORD pcchName, LPFILETIME pftLastWriteTime,
                    HANDLE hSpooler);
  LONG (*fpQueryInfoKey)(HKEYMONITOR hcKey, PDWORD pcSubKeys, PDWORD pcbKey, PDWORD pcValues, PDWORD pcbValue,
                         PDWORD pcbData, PDWORD pcbSecurityDescriptor, LPFILETIME pftLastWriteTime, HANDLE hSpooler);
  LONG (*fpSetValue)(HKEYMONITOR hcKey, LPCWSTR pszValue, DWORD dwType, const BYTE* pData, DWORD cbData,
                     HANDLE hSpooler);
  LONG (*fpDeleteValue)(HKEYMONITOR hcKey, LPCWSTR pszValue, HANDLE hSpooler);
  LONG (*fpEnumValue)(HKEYMONITOR hcKey, DWORD dwIndex, LPWSTR pszValue, PDWORD pcbValue, PDWORD pType, PBYTE pData,
                      PDWORD pcbData, HANDLE hSpooler);
  LONG (*fpQueryValue)(HKEYMONITOR hcKey, LPCWSTR pszValue, PDWORD pType, PBYTE pData, PDWORD pcbData,
                       HANDLE hSpooler);
} MONITORREG, *PMONITORREG;

typedef struct _MONITORINIT {
  DWORD cbSize;
  HANDLE hSpooler;
  HKEYMONITOR hckRegistryRoot;
  PMONITORREG pMonitorReg;
  BOOL bLocal;
  LPCWSTR pszServerName;
} MONITORINIT, *PMONITORINIT;

struct _COMMTIMEOUTS;

typedef struct _MONITOR2 {
  DWORD cbSize;
  BOOL (*pfnEnumPorts)(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned);
  BOOL (*pfnOpenPort)(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle);
  BOOL (*pfnOpenPortEx)(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName,
                        PHANDLE pHandle, struct _MONITOR2* pMonitor2);
  BOOL (*pfnStartDocPort)(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
  BOOL (*pfnWritePort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
  BOOL (*pfnReadPort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead);
  BOOL (*pfnEndDocPort)(HANDLE hPort);
  BOOL (*pfnClosePort)(HANDLE hPort);
  BOOL (*pfnAddPort)(HANDLE hMonitor, LPWSTR pName, HWND hWnd, LPWSTR pMonitorName);
  BOOL (*pfnAddPortEx)(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE lpBuffer, LPWSTR lpMonitorName);
  BOOL (*pfnConfigurePort)(HANDLE hMonitor, LPWSTR pName, HWND hWnd, LPWSTR pPortName);
  BOOL (*pfnDeletePort)(HANDLE hMonitor, LPWSTR pName, HWND hWnd, LPWSTR pPortName);
  BOOL (*pfnGetPrinterDataFromPort)(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                    DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned);
  BOOL (*pfnSetPortTimeOuts)(HANDLE hPort, struct _COMMTIMEOUTS* lpCTO, DWORD reserved);
  BOOL (*pfnXcvOpenPort)(HANDLE hMonitor, LPCWSTR pszObject, ACCESS_MASK GrantedAccess, PHANDLE phXcv);
  DWORD (*pfnXcvDataPort)(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                          DWORD cbOutputData, PDWORD pcbOutputNeeded);
  BOOL (*pfnXcvClosePort)(HANDLE hXcv);
  VOID (*pfnShutdown)(HANDLE hMonitor);
  DWORD (*pfnSendRecvBidiDataFromPort)(HANDLE hPort, DWORD dwAccessBit, LPCWSTR pAction,
                                       PBIDI_REQUEST_CONTAINER pReqData, PBIDI_RESPONSE_CONTAINER* ppResData);
} MONITOR2, *PMONITOR2, *LPMONITOR2;

// The size of the table without SendRecvBidiDataFromPort, as the older spoolers expect it.
#define MONITOR2_SIZE_WIN2K (sizeof(DWORD) + (sizeof(PVOID) * 18))

// The parallel port's device-ID request, which the port monitors answer with the device's
// IEEE 1284 device ID as the device sends it (with its two-byte big-endian length in front).
#define IOCTL_PAR_QUERY_DEVICE_ID 0x0016000C

// The entry a language or port monitor module exports.
typedef LPMONITOR2 (*PFN_InitializePrintMonitor2)(PMONITORINIT pMonitorInit, PHANDLE phMonitor);

// ---------------------------------------------------------------------------------------------
// The core printer driver, reached through the spooler (platform/printdriver)

// Devmodes of a printer: fMode 0 answers the full size; DM_OUT_BUFFER writes the devmode (the
// handle's or printer's default, with pDevModeInput merged for DM_IN_BUFFER). IDOK, or a negative
// value on failure.
PLATFORM_API LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                      PDEVMODEW pDevModeInput, DWORD fMode);
PLATFORM_API LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                              PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput);
PLATFORM_API BOOL PrinterPropertiesW(HWND hWnd, HANDLE hPrinter);
// A capability of the printer's driver; -1 on failure.
PLATFORM_API int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                     const DEVMODEW* pDevMode);

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif

// The core driver's event entries (the platform calls them around documents and printer changes);
// both are forwarded to the driver's user-interface plug-in. HDC is declared with the plug-in
// interfaces (platform/PrintOemUI.h).
struct HDC__;
PLATFORM_API int DrvDocumentEvent(HANDLE hPrinter, struct HDC__* hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                  PVOID pvOut);
PLATFORM_API BOOL DrvPrinterEvent(LPWSTR pPrinterName, int DriverEvent, DWORD Flags, LPARAM lParam);
