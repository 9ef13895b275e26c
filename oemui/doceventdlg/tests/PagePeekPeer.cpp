// pagepeek.dll test double: BDisplayQXPrintPreview keeps each request and the page chain it was
// given (the dwPaperValue of each page up to the null pNext, at most 64) and answers a scripted
// value.
#include <cstring>
#include <vector>

#include "PreviewRequest.h"
#include "platform/Platform.h"

namespace {

struct Call {
  PreviewRequest request;
  std::vector<DWORD> pages;
};

std::vector<Call> g_calls;
BOOL g_answer = TRUE;

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI BDisplayQXPrintPreview(const PreviewRequest* request) {
  Call call{*request, {}};
  for (const PreviewPageInfo* page = request->pFirstPage; page && call.pages.size() < 64; page = page->pNext) {
    call.pages.push_back(page->dwPaperValue);
  }
  g_calls.push_back(call);
  return g_answer;
}

extern "C" PLATFORM_EXPORT void PeerSetPreviewAnswer(BOOL answer) { g_answer = answer; }

extern "C" PLATFORM_EXPORT int PeerPreviewCount() { return static_cast<int>(g_calls.size()); }

// Request and page values of call `index`; 0 when there is no such call.
extern "C" PLATFORM_EXPORT int PeerGetPreview(int index, PreviewRequest* request, DWORD* pages, int* pageCount) {
  if (index < 0 || static_cast<size_t>(index) >= g_calls.size()) return 0;
  const Call& call = g_calls[static_cast<size_t>(index)];
  *request = call.request;
  *pageCount = static_cast<int>(call.pages.size());
  std::memcpy(pages, call.pages.data(), call.pages.size() * sizeof(DWORD));
  return 1;
}
