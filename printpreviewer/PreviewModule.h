// PreviewModule: pagepeek's module-wide state (its own handle, the text module, the language of
// the last string lookup, the shared paper and job records) and the string loader.
#pragma once

#include "platform/Platform.h"

// pagepeek's own module (set when the process attaches).
extern HMODULE g_hPagePeekModule;
// The text module (loaded as data when the first preview starts; kept while pagepeek is loaded).
extern HMODULE g_hTextModule;
// Language of the last string lookup (1033 until the first).
extern LANGID g_wLookupLanguage;

// Paper record shared by every page of the loaded library (56 bytes).
struct PreviewPaperRecord {
  DWORD cbSize;
  DWORD dwOrientation;
  DWORD dwPaperValue;
  DWORD dwOne1;
  DWORD dwOne2;
  double dWidth;
  double dHeight;
  double dMarginA;
  double dMarginB;
};
static_assert(sizeof(PreviewPaperRecord) == 56);

// Job record shared by the loaded library: names from the request, resolutions and page count.
struct PreviewJobRecord {
  WCHAR wszPrinterName[256];
  WCHAR wszTitleText[256];
  DWORD dwResolutionX;
  DWORD dwResolutionY;
  DWORD dwPageCount;
};

PreviewPaperRecord& PaperRecord();
PreviewJobRecord& JobRecord();

// String `id` of the text module into `buffer` of `count` units: at most min(count - 1, 255)
// characters, stopping at an embedded NUL, terminated. Returns the string's length; 0 (buffer
// unchanged) when the module, block or entry is missing or empty.
int LoadResString(UINT id, WCHAR* buffer, int count);

// Copies a text field of `units` units (up to its terminator) into `out` of `outUnits` units,
// cut to fit and terminated.
void CopyField(const WCHAR* field, size_t units, WCHAR* out, size_t outUnits);
