// The print preview's request and page records as jobprompts passes them to pagepeek's
// BDisplayQXPrintPreview (64-bit layout, little-endian, UTF-16 texts terminated inside their fields).
#pragma once

#include <cstddef>

#include "platform/Types.h"

struct PreviewPageInfo {
  DWORD dwPaperValue;
  float fWidth;   // 1/600 inch
  float fHeight;
  float fMarginA;  // 1/10000 inch
  float fMarginB;
  DWORD dwOrientation;  // 1 portrait, 2 landscape
  PreviewPageInfo* pNext;  // null: every later page reuses this one
  BYTE reserved[16];
};
static_assert(sizeof(PreviewPageInfo) == 48);
static_assert(offsetof(PreviewPageInfo, pNext) == 24);

struct PreviewRequest {
  WCHAR wszTextModule[512];
  DWORD dwJobId;
  WCHAR wszPrinterName[256];
  WCHAR wszTitleText[256];
  DWORD dwPageCount;
  DWORD dwLayoutFlagA;
  DWORD dwLayout;
  DWORD dwReserved1;
  DWORD dwReverseOrder;
  DWORD dwCopies;
  DWORD dwCollate;
  DWORD dwDuplex;
  DWORD dwLayoutFlagB;
  DWORD dwReserved2;
  DWORD dwPagesPerSheet;
  DWORD dwLayoutFlagC;
  DWORD dwLayoutFlagD;
  DWORD dwScale;
  DWORD dwBookletOrder;
  BYTE reserved3[16];
  DWORD dwTileFiles;
  BYTE reserved4[8];
  DWORD dwResolutionX;
  DWORD dwResolutionY;
  DWORD dwReserved5;
  DWORD dwForwardNumbering;
  DWORD dwReserved6;
  DWORD dwLayoutFlagE;
  DWORD dwPadding;
  PreviewPageInfo* pFirstPage;
};
static_assert(offsetof(PreviewRequest, dwJobId) == 1024);
static_assert(offsetof(PreviewRequest, wszPrinterName) == 1028);
static_assert(offsetof(PreviewRequest, dwPageCount) == 2052);
static_assert(offsetof(PreviewRequest, dwTileFiles) == 2128);
static_assert(offsetof(PreviewRequest, dwResolutionX) == 2140);
static_assert(offsetof(PreviewRequest, dwLayoutFlagE) == 2160);
static_assert(offsetof(PreviewRequest, pFirstPage) == 2168);
static_assert(sizeof(PreviewRequest) == 2176);
