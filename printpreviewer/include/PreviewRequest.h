// PreviewRequest and PreviewPageInfo: the print preview request and its chain of page records, as
// the rendering component writes them and as the preview and the job prompts' entry point read them
// (64-bit layout, little-endian).
#pragma once

#include <cstddef>

#include "platform/Platform.h"

// One page of the job (48 bytes). Sizes in 1/600 inch, margins in 1/10000 inch.
struct PreviewPageInfo {
  DWORD dwPaperValue;
  float fWidth;
  float fHeight;
  float fMarginA;
  float fMarginB;
  DWORD dwOrientation;  // 1 portrait, 2 landscape
  PreviewPageInfo* pNext;  // null: later pages reuse this one
  BYTE reserved[16];
};

// The request (2176 bytes); text fields are UTF-16 and end inside their field.
struct PreviewRequest {
  WCHAR wszTextModule[512];
  DWORD dwJobId;
  WCHAR wszPrinterName[256];
  WCHAR wszTitleText[256];
  DWORD dwPageCount;
  DWORD dwLayoutFlagA;
  DWORD dwLayout;  // 0 normal, 1 pages per sheet, 2 poster, 3 booklet
  DWORD dwUnused2064;
  DWORD dwReverseOrder;
  DWORD dwCopies;
  DWORD dwCollate;
  DWORD dwDuplex;  // DMDUP_SIMPLEX, DMDUP_VERTICAL, DMDUP_HORIZONTAL
  DWORD dwLayoutFlagB;
  DWORD dwUnused2088;
  DWORD dwPagesPerSheet;
  DWORD dwLayoutFlagC;
  DWORD dwLayoutFlagD;
  DWORD dwScale;
  DWORD dwBookletOrder;
  BYTE reserved2112[16];
  DWORD dwTileFiles;
  BYTE reserved2132[8];
  DWORD dwResolutionX;
  DWORD dwResolutionY;
  DWORD dwUnused2148;
  DWORD dwForwardNumbering;
  DWORD dwUnused2156;
  DWORD dwLayoutFlagE;
  DWORD dwPadding2164;
  PreviewPageInfo* pFirstPage;
};

static_assert(sizeof(PreviewPageInfo) == 48);
static_assert(offsetof(PreviewPageInfo, dwOrientation) == 20);
static_assert(offsetof(PreviewPageInfo, pNext) == 24);
static_assert(sizeof(PreviewRequest) == 2176);
static_assert(offsetof(PreviewRequest, dwJobId) == 1024);
static_assert(offsetof(PreviewRequest, wszPrinterName) == 1028);
static_assert(offsetof(PreviewRequest, wszTitleText) == 1540);
static_assert(offsetof(PreviewRequest, dwPageCount) == 2052);
static_assert(offsetof(PreviewRequest, dwLayout) == 2060);
static_assert(offsetof(PreviewRequest, dwCopies) == 2072);
static_assert(offsetof(PreviewRequest, dwDuplex) == 2080);
static_assert(offsetof(PreviewRequest, dwPagesPerSheet) == 2092);
static_assert(offsetof(PreviewRequest, dwBookletOrder) == 2108);
static_assert(offsetof(PreviewRequest, dwTileFiles) == 2128);
static_assert(offsetof(PreviewRequest, dwResolutionX) == 2140);
static_assert(offsetof(PreviewRequest, dwForwardNumbering) == 2152);
static_assert(offsetof(PreviewRequest, dwLayoutFlagE) == 2160);
static_assert(offsetof(PreviewRequest, pFirstPage) == 2168);

// The preview's export: shows the request's pages and returns 1 when the user chose to print.
using PFN_BDisplayQXPrintPreview = BOOL(WINAPI*)(const PreviewRequest*);
