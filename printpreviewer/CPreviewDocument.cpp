// CPreviewDocument: building the document from the request, page file names, deletion and the
// page-turn rules.
#include "CPreviewDocument.h"

#include <vector>

#include <cmath>
#include <new>
#include <stdexcept>

#include "PreviewThread.h"

namespace {

// Page sizes come from another process's floats: anything not a finite size counts as 0 and
// sizes stop at 10^6 (1/600 inch).
int SizeFromFloat(float value) {
  // The negated comparison also sends NaN, for which every comparison is false, to 0, while
  // +infinity passes it and is capped on the next line. Example: 5100.7 gives 5100 and -3 gives 0.
  if (!(value >= 0.0f)) return 0;
  if (value > 1.0e6f) return 1000000;
  return static_cast<int>(value);
}

// NaN and infinities become a margin of 0; finite values, negative ones included, pass unchanged.
double MarginFromFloat(float value) { return std::isfinite(value) ? double(value) : 0.0; }

// Writes one page's orientation, paper value, size and margins into the paper record that every
// page of the document shares, so after Build the record holds the last page info applied.
void ApplyPageInfo(PreviewPaperRecord& paper, const PreviewPageInfo& info) {
  paper.dwOrientation = info.dwOrientation;
  paper.dwPaperValue = info.dwPaperValue;
  paper.dWidth = info.fWidth;
  paper.dHeight = info.fHeight;
  paper.dMarginA = MarginFromFloat(info.fMarginA);
  paper.dMarginB = MarginFromFloat(info.fMarginB);
}

}  // namespace

// Every field is copied before the page count is checked, and each failure path deletes the
// half-built document, whose destructor frees the pages already pushed.
CPreviewDocument* CPreviewDocument::Build(PreviewThreadContext* context) {
  if (!context || !context->pRequest) return nullptr;
  PreviewRequest& request = *context->pRequest;
  auto* document = new (std::nothrow) CPreviewDocument;
  if (!document) return nullptr;
  document->hModule = context->hModule;
  PreviewJobRecord& job = JobRecord();
  CopyField(request.wszPrinterName, 256, job.wszPrinterName, 256);
  CopyField(request.wszTitleText, 256, job.wszTitleText, 256);
  job.dwResolutionX = request.dwResolutionX;
  job.dwResolutionY = request.dwResolutionY;
  job.dwPageCount = request.dwPageCount;
  document->pJob = &job;
  PreviewPaperRecord& paper = PaperRecord();
  // Defaults for the shared paper record; they stay only when the request has no page info,
  // because each loop pass overwrites the fields ApplyPageInfo sets.
  paper = PreviewPaperRecord{56, 1, 1, 1, 1, 8.5, 11.0, 0.12, 0.5};
  document->pPaper = &paper;
  document->dwLayout = request.dwLayout;
  document->dwPageCount = request.dwPageCount;
  document->dwPagesPerSheet = request.dwPagesPerSheet;
  document->dwLayoutFlagA = request.dwLayoutFlagA;
  document->dwLayoutFlagB = request.dwLayoutFlagB;
  document->dwLayoutFlagC = request.dwLayoutFlagC;
  document->dwLayoutFlagD = request.dwLayoutFlagD;
  document->dwLayoutFlagE = request.dwLayoutFlagE;
  document->dwReverseOrder = request.dwReverseOrder;
  document->dwCopies = request.dwCopies;
  document->dwCollate = request.dwCollate;
  document->dwDuplex = request.dwDuplex;
  document->dwScale = request.dwScale;
  document->dwBookletOrder = request.dwBookletOrder;
  document->dwTileFiles = request.dwTileFiles;
  document->dwForwardNumbering = request.dwForwardNumbering;
  document->dwResolutionX = request.dwResolutionX;
  document->dwResolutionY = request.dwResolutionY;
  document->dwJobId = request.dwJobId;
  document->dwWord2064 = request.dwUnused2064;
  document->dwWord2088 = request.dwUnused2088;
  document->pFirstInfo = request.pFirstPage;
  // Checked before reserve, so a count taken from the request can never ask for a vector of more
  // than kMaxDocumentPages pointers.
  if (request.dwPageCount > kMaxDocumentPages) {
    delete document;
    return nullptr;
  }
  try {
    document->pages.reserve(request.dwPageCount);
    // Makes one page per requested page only while a first page info exists; with no page info the
    // document has no pages even when dwPageCount is not 0.
    for (DWORD i = 0; i < request.dwPageCount && request.pFirstPage; ++i) {
      const PreviewPageInfo& info = *request.pFirstPage;
      auto* page = new CPreviewPage;
      page->nWidth = SizeFromFloat(info.fWidth);
      page->nHeight = SizeFromFloat(info.fHeight);
      page->dwResolutionX = request.dwResolutionX;
      page->dwResolutionY = request.dwResolutionY;
      page->pJob = &job;
      page->pPaper = &paper;
      ApplyPageInfo(paper, info);
      document->pages.push_back(page);
      // The chain is walked by moving the context's pFirstPage; when an info has no pNext the same
      // info serves every remaining page, so 2 infos for 5 pages give pages 3 to 5 the second
      // info's size.
      if (info.pNext) request.pFirstPage = info.pNext;
    }
  } catch (const std::bad_alloc&) {
    delete document;
    return nullptr;
  } catch (const std::length_error&) {
    delete document;
    return nullptr;
  }
  return document;
}

// The document owns its pages; the job and paper records they point to are not freed here.
CPreviewDocument::~CPreviewDocument() {
  for (CPreviewPage* page : pages) delete page;
}

std::u16string CPreviewDocument::PageFilePath(DWORD fileNumber) const {
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder))) return {};
  WCHAR name[64];
  // Example: job 7, file 3 gives [j0007]-[p03].bmp; wider numbers print in full, such as file 123
  // as [p123].
  wnsprintfW(name, std::size(name), u"[j%04d]-[p%02d].bmp", int(dwJobId), int(fileNumber));
  std::u16string path = folder;
  path += u'\\';
  path += name;
  // MAX_PATH counts the terminator, so at most 259 units are accepted.
  if (path.size() >= MAX_PATH) return {};
  return path;
}

unsigned long long CPreviewDocument::PageFileCount() const {
  // No copies count as one, as the preview shows them.
  unsigned long long count = (unsigned long long)dwPageCount * (dwCopies ? dwCopies : 1);
  // Layout 2 also multiplies by the tile file count, and a tile count of 0 there gives 0 files.
  // Example: 3 pages, 0 copies and 4 tiles give 3 × 1 × 4 = 12.
  if (dwLayout == 2) {
    // pages × copies × tiles may exceed 64 bits: it then counts as the largest number.
    if (dwTileFiles != 0 && count > ~0ull / dwTileFiles) return ~0ull;
    count *= dwTileFiles;
  }
  return count;
}

void CPreviewDocument::DeletePageFiles() const {
  // The count comes from the sender and may be astronomically large: the folder is searched for
  // this job's page files instead, and each one numbered within the count is deleted once.
  const unsigned long long count = PageFileCount();
  if (count == 0) return;
  const std::u16string first = PageFilePath(1);
  const size_t slash = first.rfind(u'\\');
  // The folder searched is page 1's path up to and including its last backslash.
  if (first.empty() || slash == std::u16string::npos) return;
  WCHAR prefix[32];
  wnsprintfW(prefix, std::size(prefix), u"[j%04d]-[p", int(dwJobId));
  // For job 7 the pattern ends in [j0007]-[p*].bmp; brackets are plain characters to
  // FindFirstFileW and only the asterisk matches freely.
  const std::u16string pattern = first.substr(0, slash + 1) + prefix + u"*].bmp";
  const size_t prefixLength = static_cast<size_t>(lstrlenW(prefix));
  std::vector<DWORD> numbers;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::u16string name = found.cFileName;
    if (name.size() <= prefixLength || name.compare(0, prefixLength, prefix) != 0) continue;
    unsigned long long number = 0;
    size_t at = prefixLength;
    // Reads at most 10 digits after the prefix, which cannot overflow 64 bits.
    while (at < name.size() && at - prefixLength < 10 && name[at] >= u'0' && name[at] <= u'9') {
      number = number * 10 + static_cast<unsigned>(name[at++] - u'0');
    }
    // The number must lie in 1..count and fit the DWORD that PageFilePath takes.
    if (number == 0 || number > count || number > 0xFFFFFFFFull) continue;
    // Only the exact name this document gives that number (no other spelling of it).
    const std::u16string path = PageFilePath(static_cast<DWORD>(number));
    // Example: [p003].bmp parses as 3, but PageFilePath(3) ends in [p03].bmp, so that file stays.
    if (path.size() <= slash + 1 || path.compare(slash + 1, std::u16string::npos, name) != 0) continue;
    numbers.push_back(static_cast<DWORD>(number));
  } while (FindNextFileW(search, &found));
  // Deletion waits until the search handle is closed, so the folder is not changed while it is
  // enumerated.
  FindClose(search);
  for (DWORD number : numbers) DeleteFileW(PageFilePath(number).c_str());
}

// Rules are tried in order and the first match decides. Example: orientation 2, one page per
// sheet, C and D both 0 fails the first test (N is not 2 or 6) and returns 1 from the second.
int CPreviewDocument::TurnFor(DWORD orientation, DWORD side) const {
  const DWORD N = dwPagesPerSheet, A = dwLayoutFlagA, B = dwLayoutFlagB, C = dwLayoutFlagC, D = dwLayoutFlagD,
              E = dwLayoutFlagE, X = dwDuplex;
  const bool twoOrSix = N == 2 || N == 6;
  // For sheet counts other than 2 or 6, A counts as 1 in the rules that use A1.
  const DWORD A1 = twoOrSix ? A : 1;
  const bool even = side % 2 == 0;
  const bool cOrD = C != 0 || D != 0;
  if (orientation == 2) {
    if (twoOrSix && A == 0 && E == 0 && ((C == 0 && D == 0) || (B == 1 && cOrD))) return -1;
    if (C == 0 && D == 0) return 1;
    if (B == 1 && twoOrSix && E != 0) return 1;
    if (B == 1 && A1 == 1) return 1;
    if (X != 1 && B == 0 && A1 == 1 && D != 0 && (N == 1 || N == 4)) return 1;
    // Example: X 2, B 0, A 1, C 1 gives 1 on side 2 and -1 on side 3; with A 0 the next rule gives
    // the opposite.
    if (X != 1 && B == 0 && A == 1 && cOrD) return even ? 1 : -1;
    if (X != 1 && B == 0 && A == 0 && cOrD) return even ? -1 : 1;
    return 0;
  }
  if (orientation == 1) {
    // Example: X 2, B 0, N 4, A 0, C 0 gives a half turn on side 2, while side 3 falls through all
    // four rules to 0.
    if (X != 1 && B == 0 && even && N > 1 && A == 0 && (C == 0 || D == 0)) return 2;
    if (B == 1 && N > 1 && even && A == 0 && C == 0 && D == 0) return 2;
    if (X != 1 && B == 0 && even && N == 1 && A == 0 && D != 0) return 2;
    if (X != 1 && B == 0 && N == 2 && A == 1 && C != 0 && !even) return 2;
  }
  // Orientations other than 1 and 2 always give 0.
  return 0;
}
