// The configuration library's entry-point table, bound by name from a loaded module, and the
// calls' types (all strings UTF-16, the platform's calling convention of exports).
#pragma once

#include "platform/Platform.h"

using DmcStartConfigProc = int(WINAPI*)(LPWSTR name, int mode, LPWSTR buffer, int reserved);
using DmcRegisterProc = HRESULT(WINAPI*)();
using DmcPathProc = int(WINAPI*)(LPWSTR path);
using DmcTwoTextProc = int(WINAPI*)(LPWSTR first, LPWSTR second);
using DmcAttributeProc = int(WINAPI*)(LPWSTR name, LPWSTR attribute, LPWSTR value);
using DmcStartExportProc = int(WINAPI*)(LPWSTR printerName, LPWSTR kind, int flag);
using DmcPlainProc = int(WINAPI*)();

// The 18 entry points in the library's table order.
struct DmcEntryPoints {
  DmcStartConfigProc pDMCStartConfig;            // 0
  DmcRegisterProc pDllRegisterServer;            // 1
  DmcRegisterProc pDllUnregisterServer;          // 2
  DmcPathProc pDMCSetContext;                    // 3
  DmcTwoTextProc pDMCEnumListToken;              // 4 (token out, list)
  DmcTwoTextProc pDMCGet;                        // 5 (name, value out)
  DmcTwoTextProc pDMCEnumFeatures;               // 6 (name, list out)
  DmcPathProc pDMCGetContext;                    // 7
  DmcAttributeProc pDMCGetNamedFeatureAttribute;  // 8
  DmcStartExportProc pDMCStartExport;            // 9
  DmcTwoTextProc pDMCSet;                        // 10
  DmcTwoTextProc pDMCSetExport;                  // 11
  DmcPlainProc pDMCEndExport;                    // 12
  DmcPlainProc pDMCGetLastCOMError;              // 13
  DmcPathProc pDMCGetContextPRV;                 // 14
  DmcPathProc pDMCSetContextPRV;                 // 15
  DmcPathProc pDMCSetContextRelative;            // 16
  DmcPlainProc pDMCEndConfig;                    // 17
};

// Looks up all 18 entry points in `module`. TRUE when every one was found; otherwise every slot is
// null and the result FALSE.
BOOL BindConfigLibrary(DmcEntryPoints* table, HMODULE module);

// Sizes of the texts the library fills: values and tokens, feature lists.
inline constexpr int kDmcTextChars = 256;
inline constexpr int kDmcListChars = 1024;

// A text the library wrote into a buffer of `chars` units that was zeroed before the call: TRUE
// when it ends within the buffer. A text that fills the buffer without its terminator is cut at the
// buffer's end and answers FALSE, so that the caller skips it.
BOOL DmcTextFits(LPWSTR buffer, int chars);
