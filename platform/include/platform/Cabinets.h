// Cabinets (the setup area): walking a cabinet's files with a handler that extracts them. Included
// on its own by the callers, beside platform/Platform.h.
#pragma once

#include "platform/SetupApi.h"
#include "platform/Types.h"

#define SPFILENOTIFY_CABINETINFO 0x00000010
#define SPFILENOTIFY_FILEINCABINET 0x00000011
#define SPFILENOTIFY_NEEDNEWCABINET 0x00000012
#define SPFILENOTIFY_FILEEXTRACTED 0x00000013
#define FILEOP_ABORT 0
#define FILEOP_DOIT 1
#define FILEOP_SKIP 2

typedef UINT(CALLBACK* PSP_FILE_CALLBACK_W)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);

typedef struct _CABINET_INFO_W {
  PCWSTR CabinetPath;  // the folder of the cabinet, with its trailing "\"
  PCWSTR CabinetFile;  // the cabinet's file name
  PCWSTR DiskName;
  USHORT SetId;
  USHORT CabinetNumber;
} CABINET_INFO_W, *PCABINET_INFO_W;

typedef struct _FILE_IN_CABINET_INFO_W {
  PCWSTR NameInCabinet;
  DWORD FileSize;
  DWORD Win32Error;
  WORD DosDate;
  WORD DosTime;
  WORD DosAttribs;
  WCHAR FullTargetName[MAX_PATH];  // the callback writes where FILEOP_DOIT extracts the file
} FILE_IN_CABINET_INFO_W, *PFILE_IN_CABINET_INFO_W;

typedef struct _FILEPATHS_W {
  PCWSTR Target;
  PCWSTR Source;
  UINT Win32Error;
  DWORD Flags;
} FILEPATHS_W, *PFILEPATHS_W;

// Walks the files of a cabinet (stored and MSZIP folders; no cabinet sets) and calls MsgHandler:
// SPFILENOTIFY_CABINETINFO once (Param1 a CABINET_INFO_W; the answer is not used), then for each
// file SPFILENOTIFY_FILEINCABINET (Param1 a FILE_IN_CABINET_INFO_W, Param2 the cabinet's path):
// FILEOP_DOIT extracts it to FullTargetName and then reports SPFILENOTIFY_FILEEXTRACTED (Param1 a
// FILEPATHS_W with the extraction's error; a nonzero answer ends the walk with that error),
// FILEOP_SKIP passes it, FILEOP_ABORT ends the walk (FALSE, the last error as the handler left
// it, else ERROR_CANCELLED). FALSE with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND for a missing
// cabinet and ERROR_INVALID_DATA for a file that is not a cabinet.
PLATFORM_API BOOL SetupIterateCabinetW(PCWSTR CabinetFile, DWORD Reserved, PSP_FILE_CALLBACK_W MsgHandler,
                                       PVOID Context);
