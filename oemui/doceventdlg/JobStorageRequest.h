// JobStorageRequest: the job-storage record the plug-in hands to jobprompts' VJobStorageDialog.
#pragma once

#include <cstddef>

#include "platform/Types.h"

// UTF-16 texts, each terminated inside its field; 2720 bytes in the 64-bit build (2716 in the
// 32-bit build, whose last field is 4 bytes).
struct JobStorageRequest {
  WCHAR wszUserName[17];           // read-only field 1025
  WCHAR wszJobName[17];            // read-only field 1026
  WCHAR wszStorageInfo1[256];      // text 1014
  WCHAR wszStorageInfo2[256];      // text 1015
  WCHAR wszStorageInfo3[256];      // text 1016
  WCHAR wszUserStoreGuid[38];      // per-user key of ShowJobStorageDlg (QXRestrictedUserGuid)
  DWORD dwNameRangeA;              // both 1: the job name is shown with "(1-99)"
  DWORD dwNameRangeB;
  WCHAR wszStatusModulePath[256];  // text module of the dialog
  WCHAR wszHelpPath[256];          // help file of the Help button
  ULONG_PTR CallerValue;           // copied, not read
};
static_assert(offsetof(JobStorageRequest, wszJobName) == 34);
static_assert(offsetof(JobStorageRequest, wszStorageInfo1) == 68);
static_assert(offsetof(JobStorageRequest, wszStorageInfo2) == 580);
static_assert(offsetof(JobStorageRequest, wszStorageInfo3) == 1092);
static_assert(offsetof(JobStorageRequest, wszUserStoreGuid) == 1604);
static_assert(offsetof(JobStorageRequest, dwNameRangeA) == 1680);
static_assert(offsetof(JobStorageRequest, dwNameRangeB) == 1684);
static_assert(offsetof(JobStorageRequest, wszStatusModulePath) == 1688);
static_assert(offsetof(JobStorageRequest, wszHelpPath) == 2200);
static_assert(offsetof(JobStorageRequest, CallerValue) == 2712);
static_assert(sizeof(JobStorageRequest) == 2712 + sizeof(ULONG_PTR), "JobStorageRequest is 2720 bytes (64-bit)");
