// Printer device contexts: a page surface, the printer's spooler handle, its jobs and pages, and
// the document events the printer's driver asked for.
#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "GdiState.h"
#include "PrinterDc.h"
#include "platform/Boundary.h"
#include "platform/PrintOemUI.h"
#include "platform/Spooler.h"
#include "platform/internal/RenderSide.h"

namespace platform::gdi {

namespace {

// The page a printer context draws on (pixels; nothing of it is rendered into the job).
constexpr LONG kPrinterPageWidth = 425;
// The page size is fixed, whatever the printer is.
constexpr LONG kPrinterPageHeight = 550;

// The state of one printer context, found by its HDC through Contexts and shared by the document
// and page calls.
struct PrinterContext {
  HANDLE printer = nullptr;
  std::u16string name;
  bool allEvents = true;       // the driver gave no filter: every event goes to it
  std::vector<DWORD> events;   // the events the driver's filter listed
  bool inJob = false;
};

// This mutex guards only the map; driver and spooler calls are made without holding it.
std::mutex& ContextsLock() {
  static std::mutex lock;
  return lock;
}

std::map<HDC, std::shared_ptr<PrinterContext>>& Contexts() {
  static std::map<HDC, std::shared_ptr<PrinterContext>> contexts;
  return contexts;
}

// A shared pointer is returned, so the context stays alive for a call in progress even if
// ReleasePrinterDc erases it meanwhile.
std::shared_ptr<PrinterContext> FindPrinterContext(HDC hdc) {
  std::lock_guard<std::mutex> guard(ContextsLock());
  auto it = Contexts().find(hdc);
  return it == Contexts().end() ? nullptr : it->second;
}

int SendDocumentEvent(const PrinterContext& c, HDC hdc, int event, ULONG cbIn, PVOID pvIn) {
  // An event the driver's filter left out is reported as a success without calling the driver.
  if (!c.allEvents && std::find(c.events.begin(), c.events.end(), DWORD(event)) == c.events.end()) {
    return DOCUMENTEVENT_SUCCESS;
  }
  return DrvDocumentEvent(c.printer, hdc, event, cbIn, pvIn, 0, nullptr);
}

// Asks the driver which events it wants (DOCUMENTEVENT_QUERYFILTER); a driver that does not
// answer with a list gets them all.
void QueryEventFilter(PrinterContext* c) {
  constexpr UINT kRoom = 16;
  // The buffer holds the filter's header up to its array plus room for 16 event codes.
  std::vector<BYTE> buffer(offsetof(DOCEVENT_FILTER, aDocEventCall) + kRoom * sizeof(DWORD), 0);
  auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buffer.data());
  filter->cElementsAllocated = kRoom;
  int answer = DrvDocumentEvent(c->printer, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr,
                                static_cast<ULONG>(buffer.size()), filter);
  // A list is taken only when it has 1 to 16 entries; any other answer leaves every event going to
  // the driver.
  if (answer == DOCUMENTEVENT_SUCCESS && filter->cElementsReturned > 0 && filter->cElementsReturned <= kRoom) {
    c->allEvents = false;
    c->events.assign(filter->aDocEventCall, filter->aDocEventCall + filter->cElementsReturned);
  }
}

}  // namespace

// Steps run in order: open the printer, query the filter, send CREATEDCPRE, make the surface
// context, register it and send CREATEDCPOST.
HDC CreatePrinterDc(LPCWSTR device) {
  if (!device || !*device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto c = std::make_shared<PrinterContext>();
  c->name = device;
  // Any error from the open is replaced by ERROR_INVALID_PRINTER_NAME.
  if (!OpenPrinterW(const_cast<LPWSTR>(device), &c->printer, nullptr)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  QueryEventFilter(c.get());
  SendDocumentEvent(*c, nullptr, DOCUMENTEVENT_CREATEDCPRE, 0, nullptr);
  HDC hdc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> drawing(DrawingLock());
    // The surface starts white, and its visible region is the whole page; making it needs the
    // drawing lock.
    auto surface = NewSurface(kPrinterPageWidth, kPrinterPageHeight, 0xFFFFFF);
    hdc = CreateSurfaceDC(surface, POINT{0, 0}, SIZE{kPrinterPageWidth, kPrinterPageHeight},
                          Region::FromRect(RECT{0, 0, kPrinterPageWidth, kPrinterPageHeight}), 0);
  }
  {
    std::lock_guard<std::mutex> guard(ContextsLock());
    // Once registered, the HDC is found by the document and page calls.
    Contexts()[hdc] = c;
  }
  SendDocumentEvent(*c, hdc, DOCUMENTEVENT_CREATEDCPOST, 0, nullptr);
  return hdc;
}

// An HDC that is not a printer context is ignored. The entry is removed under the lock, then an
// open job is aborted, DELETEDC is sent and the printer is closed.
void ReleasePrinterDc(HDC hdc) {
  std::shared_ptr<PrinterContext> c;
  {
    std::lock_guard<std::mutex> guard(ContextsLock());
    auto it = Contexts().find(hdc);
    if (it == Contexts().end()) return;
    c = it->second;
    Contexts().erase(it);
  }
  if (c->inJob) AbortPrinter(c->printer);
  SendDocumentEvent(*c, hdc, DOCUMENTEVENT_DELETEDC, 0, nullptr);
  ClosePrinter(c->printer);
}

}  // namespace platform::gdi

using namespace platform::gdi;

PLATFORM_API int StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  return platform::Guarded<int>(SP_ERROR, [&]() -> int {
    auto c = FindPrinterContext(hdc);
    // A missing context or missing document info gives ERROR_INVALID_HANDLE;
    // ERROR_INVALID_PARAMETER is set only when a job is already open.
    if (!c || !lpdi || c->inJob) {
      SetLastError(c && lpdi ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
      return SP_ERROR;
    }
    // Only an explicit DOCUMENTEVENT_FAILURE from the driver cancels the document.
    if (SendDocumentEvent(*c, hdc, DOCUMENTEVENT_STARTDOC, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
      SetLastError(ERROR_CANCELLED);
      return SP_ERROR;
    }
    DOC_INFO_1W doc{const_cast<LPWSTR>(lpdi->lpszDocName), const_cast<LPWSTR>(lpdi->lpszOutput),
                    const_cast<LPWSTR>(lpdi->lpszDatatype)};
    DWORD job = StartDocPrinterW(c->printer, 1, reinterpret_cast<LPBYTE>(&doc));
    if (!job) return SP_ERROR;
    c->inJob = true;
    SendDocumentEvent(*c, hdc, DOCUMENTEVENT_STARTDOCPOST, sizeof(job), &job);
    // The spooler's job id is returned as the result, and it is also passed to the driver with
    // STARTDOCPOST.
    return static_cast<int>(job);
  });
}

PLATFORM_API int StartPage(HDC hdc) {
  return platform::Guarded<int>(SP_ERROR, [&]() -> int {
    auto c = FindPrinterContext(hdc);
    if (!c || !c->inJob) {
      SetLastError(c ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
      return SP_ERROR;
    }
    // The driver's answer to STARTPAGE is ignored; only the spooler's result decides between 1 and
    // SP_ERROR.
    SendDocumentEvent(*c, hdc, DOCUMENTEVENT_STARTPAGE, 0, nullptr);
    return StartPagePrinter(c->printer) ? 1 : SP_ERROR;
  });
}

PLATFORM_API int EndPage(HDC hdc) {
  return platform::Guarded<int>(SP_ERROR, [&]() -> int {
    auto c = FindPrinterContext(hdc);
    if (!c || !c->inJob) {
      SetLastError(c ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
      return SP_ERROR;
    }
    SendDocumentEvent(*c, hdc, DOCUMENTEVENT_ENDPAGE, 0, nullptr);
    return EndPagePrinter(c->printer) ? 1 : SP_ERROR;
  });
}

PLATFORM_API int EndDoc(HDC hdc) {
  return platform::Guarded<int>(SP_ERROR, [&]() -> int {
    auto c = FindPrinterContext(hdc);
    if (!c || !c->inJob) {
      SetLastError(c ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
      return SP_ERROR;
    }
    SendDocumentEvent(*c, hdc, DOCUMENTEVENT_ENDDOC, 0, nullptr);
    // The job is marked closed before EndDocPrinter, so a failure there still ends the job for
    // this context.
    c->inJob = false;
    return EndDocPrinter(c->printer) ? 1 : SP_ERROR;
  });
}

PLATFORM_API int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  return platform::Guarded<int>(-1, [&]() -> int {
    auto c = FindPrinterContext(hdc);
    // A context that is not a printer returns 0, and negative sizes return -1.
    if (!c) return 0;
    if (cjInput < 0 || cjOutput < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    return platform::printdriver::RenderEscape(c->name, iEscape, static_cast<ULONG>(cjInput), lpInData,
                                               static_cast<ULONG>(cjOutput), lpOutData);
  });
}
