// CPreviewDocument: the model of one preview (the request's layout words, its pages, the shared
// paper and job records), the page files of the job and the drawing of one page into its cell.
#pragma once

#include <string>
#include <vector>

#include "CPreviewPage.h"
#include "PreviewRequest.h"
#include "platform/Drawing.h"

struct PreviewThreadContext;

// Pages larger than this many pixels are not read (a file's own header cannot make the preview
// allocate more).
constexpr unsigned long long kMaxPagePixels = 128ull * 1024 * 1024;
// The most pages a document holds: a request for more is one whose document cannot be allocated.
constexpr DWORD kMaxDocumentPages = 1u << 20;
// The longest side of a page file in pixels.
constexpr LONG kMaxPageSide = 65535;

class CPreviewDocument {
 public:
  // Builds the document from the context's working copy (advancing its pFirstPage along the
  // chain); null when it cannot be allocated.
  static CPreviewDocument* Build(PreviewThreadContext* context);
  ~CPreviewDocument();

  // The full path of page file `fileNumber` of the job in the user's local application-data
  // folder; empty when the folder is unknown or the path does not fit 260 units.
  std::u16string PageFilePath(DWORD fileNumber) const;
  // Draws the page file at `path` for `page` into the cell (device units of `dc`), turned by the
  // page-turn rules for side number `side`; a missing or malformed file draws nothing.
  void DrawPage(const CPreviewPage& page, HDC dc, const RECT& cell, DWORD side, const std::u16string& path) const;
  // Deletes the job's page files (numbers 1 to pages × copies, × tile files for posters).
  void DeletePageFiles() const;
  // The turn for orientation `orientation` at side `side`: 0 none, 1 anticlockwise quarter,
  // -1 clockwise quarter, 2 half.
  int TurnFor(DWORD orientation, DWORD side) const;
  // The page count of the files to delete, in 64 bits.
  unsigned long long PageFileCount() const;

  PreviewJobRecord* pJob = nullptr;
  PreviewPaperRecord* pPaper = nullptr;
  DWORD dwLayout = 0;
  DWORD dwPageCount = 0;
  DWORD dwPagesPerSheet = 0;
  DWORD dwLayoutFlagA = 0, dwLayoutFlagB = 0, dwLayoutFlagC = 0, dwLayoutFlagD = 0, dwLayoutFlagE = 0;
  DWORD dwReverseOrder = 0;
  DWORD dwCopies = 1;
  DWORD dwCollate = 0;
  DWORD dwDuplex = 1;
  DWORD dwScale = 100;
  DWORD dwBookletOrder = 0;
  DWORD dwTileFiles = 0;
  DWORD dwForwardNumbering = 0;
  DWORD dwResolutionX = 300;
  DWORD dwResolutionY = 300;
  DWORD dwJobId = 0;
  DWORD dwWord2064 = 0, dwWord2088 = 0;
  std::vector<CPreviewPage*> pages;
  const PreviewPageInfo* pFirstInfo = nullptr;
  // Middle-out file counters, largest visible sheet area of the last paint and its slot.
  DWORD dwLowCounter = 0, dwHighCounter = 0;
  unsigned long long ullLargestArea = 0;
  DWORD dwLargestSlot = 0;
  HMODULE hModule = nullptr;
  // Page files of more pixels are not drawn.
  unsigned long long ullMaxPagePixels = kMaxPagePixels;
};

// Reads a page file into a new bitmap section compatible with `dc` and selected into a new memory
// context. False (nothing to free) when the file is missing or fails a header check. `maxPixels`
// bounds width × height.
struct PageBitmap {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  BYTE* bits = nullptr;
  LONG width = 0, height = 0;
  int bytesPerPixel = 0;
  size_t stride = 0;
  void Release();
};
bool ReadPageFile(const std::u16string& path, HDC dc, PageBitmap& out,
                  unsigned long long maxPixels = kMaxPagePixels);
