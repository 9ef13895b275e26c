// Print preview fixtures: preview requests per layout with their page chains, and page files as the
// outside renderer leaves them in the user's local application-data folder.
#pragma once

#include <string>
#include <vector>

#include "PreviewRequest.h"

namespace qxtest {

// A preview request with its own chain of page infos (Letter portrait unless changed).
struct PreviewJob {
  PreviewRequest request{};
  std::vector<PreviewPageInfo> pages;
  // Links the page infos in order (the last one ends the chain) and points the request at them.
  PreviewRequest* Link();
};

enum class PreviewLayout : DWORD { Normal = 0, PagesPerSheet = 1, Poster = 2, Booklet = 3 };

// A request of `pages` pages (one page info each) for printer "Inkjet", job `jobId`, text module
// C:\qxdriver\statres.dll, 300 dpi, one copy, one-sided.
PreviewJob MakePreviewJob(DWORD pages, PreviewLayout layout = PreviewLayout::Normal, DWORD jobId = 7);

// Writes page file `number` of job `jobId` ("[j%04d]-[p%02d].bmp" in the local application-data
// folder): `width` x `height` pixels at 24 or 32 bits, bottom-up or top-down, in `colour` with
// the number in large digits at the top left and an arrow pointing right below it.
bool WritePageFile(DWORD jobId, DWORD number, LONG width, LONG height, int bitsPerPixel = 24, bool topDown = false,
                   COLORREF colour = RGB(200, 220, 255));
// The full path of a page file.
std::u16string PageFilePath(DWORD jobId, DWORD number);
// Writes the files 1 to `count` of a job at `dpi` for Letter portrait pages.
bool WriteLetterPages(DWORD jobId, DWORD count, int dpi, int bitsPerPixel = 24);

}  // namespace qxtest
