// pagepeek's entry: the print preview export, one preview's start-up and shut-down, and the
// document thread.
#include <cstring>
#include <new>

#include "CPreviewFrame.h"
#include "PreviewModule.h"
#include "PreviewResources.h"
#include "PreviewThread.h"
#include "platform/Boundary.h"

namespace {

// Runs one preview to its end on the calling thread, and a zero page count fails at once. The
// request is copied into zeroed local memory, and the document thread reads it through the
// stack-held context. So this function must wait for that thread before it returns.
BOOL RunPreview(const PreviewRequest& request) {
  if (request.dwPageCount == 0) return FALSE;
  auto* copy = static_cast<PreviewRequest*>(LocalAlloc(LPTR, sizeof(PreviewRequest)));
  if (!copy) return FALSE;
  std::memcpy(copy, &request, sizeof(PreviewRequest));
  if (!g_hTextModule) {
    WCHAR path[512];
    // CopyField keeps at most 511 characters and terminates them. The text module is loaded once
    // and kept for later previews.
    CopyField(copy->wszTextModule, 512, path, 512);
    g_hTextModule = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | DONT_RESOLVE_DLL_REFERENCES);
  }
  PreviewThreadContext context;
  context.hModule = g_hPagePeekModule;
  context.pRequest = copy;
  if (!LoadResString(4339, context.wszTitle, 256)) std::memcpy(context.wszTitle, u"qx preview", sizeof(u"qx preview"));
  auto* frame = new (std::nothrow) CPreviewFrame(g_hPagePeekModule);
  if (!frame) {
    LocalFree(copy);
    return FALSE;
  }
  context.pFrame = frame;
  // The window owns the menu once it is created, so the menu is destroyed here only when creation
  // fails.
  HMENU menu = LoadMenuW(g_hPagePeekModule, MAKEINTRESOURCEW(IDM_PREVIEW_MENU));
  HWND owner = GetForegroundWindow();
  HWND window = frame->Create(0, u"Preview", context.wszTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, menu, g_hPagePeekModule);
  if (window) {
    SetForegroundWindow(window);
    SetForegroundWindow(window);
  } else if (menu) {
    DestroyMenu(menu);
  }
  // The document thread is started whether or not the window exists.
  HANDLE thread = CreateThread(nullptr, 0, PreviewThreadProc, &context, 0, nullptr);
  if (window) {
    ShowWindow(window, SW_SHOW);
    MSG message;
    // The loop runs until GetMessageW returns 0 for WM_QUIT or -1 for an error, and either one
    // ends it.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (thread) {
    // The thread writes context.pDocument and reads the working copy, so both are touched only
    // after the thread has ended.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  if (context.pDocument) {
    context.pDocument->DeletePageFiles();
    delete context.pDocument;
  }
  LocalFree(copy);
  // Without a window, the frame's result is ignored and the preview reports FALSE.
  BOOL result = window ? frame->bPrintResult : FALSE;
  delete frame;
  return result;
}

}  // namespace

// Returns 0 on every path. The built document is stored in the context before it is attached, so
// RunPreview deletes it; a different document returned by AttachDocument is deleted here.
DWORD WINAPI PreviewThreadProc(LPVOID parameter) {
  return platform::Guarded<DWORD>(0, [&]() -> DWORD {
    auto* context = static_cast<PreviewThreadContext*>(parameter);
    if (!context || !context->pRequest || !context->pRequest->pFirstPage) return 0;
    // The wait cursor is shown only while Build runs.
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    CPreviewDocument* document = CPreviewDocument::Build(context);
    SetCursor(old);
    if (!document) return 0;
    context->pDocument = document;
    if (context->pFrame) {
      CPreviewDocument* previous =
          context->pFrame->AttachDocument(document, document->pJob->wszPrinterName, context->hModule);
      if (previous && previous != document) delete previous;
    }
    return 0;
  });
}

// Records the module handle on process attach, and every call succeeds.
extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) g_hPagePeekModule = hinstDLL;
  return TRUE;
}

// Shows the print preview of `request` on the calling thread and returns 1 when the user chose to
// print, 0 when the preview was closed otherwise or there was nothing to show.
extern "C" PLATFORM_EXPORT BOOL WINAPI BDisplayQXPrintPreview(const PreviewRequest* request) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL { return request ? RunPreview(*request) : FALSE; });
}
