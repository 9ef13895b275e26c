// jobprompts' entry points for the asynchronous UI host in the user's session: each takes the
// record that followed the request text and answers "OK" or "Cancel" in a new 520-byte block (null
// when an allocation fails).
#include <cstdint>
#include <cstring>

#include "CDlgResources.h"
#include "DialogThreads.h"
#include "DisplayDialog.h"
#include "DriverComponents.h"
#include "JobStorageDialog.h"
#include "PreviewRequest.h"
#include "WarningDialog.h"
#include "platform/Boundary.h"

namespace {

constexpr size_t kReplyBytes = 520;

LPWSTR Reply(bool ok) {
  auto* reply = static_cast<LPWSTR>(LocalAlloc(LPTR, kReplyBytes));
  if (reply) std::memcpy(reply, ok ? u"OK" : u"Cancel", ok ? sizeof(u"OK") : sizeof(u"Cancel"));
  return reply;
}

// The page entries that follow the request, copied one at a time into a block of `count` entries
// and linked in order: the copy stops after the first entry whose pNext is null, and after the
// count-th, whose pNext becomes null. Null when the block cannot be allocated (the size is
// computed in 64 bits, so no count wraps it).
PreviewPageInfo* CopyPages(const BYTE* pages, DWORD count) {
  uint64_t bytes = static_cast<uint64_t>(count) * sizeof(PreviewPageInfo);
  if (bytes > SIZE_MAX) return nullptr;
  auto* copy = static_cast<PreviewPageInfo*>(LocalAlloc(LPTR, static_cast<size_t>(bytes)));
  if (!copy) return nullptr;
  for (DWORD i = 0; i < count; ++i) {
    std::memcpy(&copy[i], pages + static_cast<size_t>(i) * sizeof(PreviewPageInfo), sizeof(PreviewPageInfo));
    bool last = copy[i].pNext == nullptr || i + 1 == count;
    copy[i].pNext = last ? nullptr : &copy[i + 1];
    if (last) break;
  }
  return copy;
}

// Loads pagepeek from the printer's driver folder and shows the preview: the export's answer, 0
// when the printer, the library or the export is missing.
BOOL ShowPreview(const PreviewRequest& request) {
  WCHAR printerName[257] = {};
  std::memcpy(printerName, request.wszPrinterName, FieldLength(request.wszPrinterName, 256) * sizeof(WCHAR));
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, nullptr)) return FALSE;
  WCHAR name[kComponentNameChars];
  ReadPrinterComponentName(printer, u"Component_F_D", u"pagepeek.DLL", name);
  WCHAR* path = BuildDriverDirPath(printer, name);
  HMODULE pagepeek = path ? LoadLibraryW(path) : nullptr;
  ClosePrinter(printer);
  if (path) LocalFree(path);
  if (!pagepeek) return FALSE;
  BOOL shown = FALSE;
  auto display = reinterpret_cast<PFN_BDisplayQXPrintPreview>(GetProcAddress(pagepeek, "BDisplayQXPrintPreview"));
  if (display) {
    PreviewRequest passed = request;
    shown = display(&passed);
  }
  FreeLibrary(pagepeek);
  return shown;
}

}  // namespace

extern "C" PLATFORM_EXPORT LPWSTR WINAPI EvtDlgAsyncUIEntryPointJobStorage(LPVOID data) {
  return platform::Guarded<LPWSTR>(nullptr, [&]() -> LPWSTR {
    if (!data) return nullptr;
    auto* copy = static_cast<JobStorageRequest*>(CopyRecordToLocal(data, sizeof(JobStorageRequest)));
    if (!copy) return nullptr;
    if (!StartJobStorageThread(copy)) LocalFree(copy);
    return Reply(false);
  });
}

extern "C" PLATFORM_EXPORT LPWSTR WINAPI EvtDlgAsyncUIEntryPointManualDuplexModal(LPVOID data) {
  return platform::Guarded<LPWSTR>(nullptr, [&]() -> LPWSTR {
    if (!data) return nullptr;
    void* copy = CopyRecordToLocal(data, sizeof(DisplayDialogRequest));
    if (!copy) return nullptr;
    RunDisplayDialog(copy);
    return Reply(true);
  });
}

extern "C" PLATFORM_EXPORT LPWSTR WINAPI EvtDlgAsyncUIEntryPointManualDuplexModeless(LPVOID data) {
  return platform::Guarded<LPWSTR>(nullptr, [&]() -> LPWSTR {
    if (!data) return nullptr;
    auto* copy = static_cast<DisplayDialogRequest*>(CopyRecordToLocal(data, sizeof(DisplayDialogRequest)));
    if (!copy) return nullptr;
    if (!StartDisplayThread(copy)) LocalFree(copy);
    return Reply(false);
  });
}

extern "C" PLATFORM_EXPORT LPWSTR WINAPI EvtDlgAsyncUIEntryPointPrintPreview(LPVOID data) {
  return platform::Guarded<LPWSTR>(nullptr, [&]() -> LPWSTR {
    if (!data) return nullptr;
    PreviewRequest request;
    std::memcpy(&request, data, sizeof(PreviewRequest));
    PreviewPageInfo* pages = CopyPages(static_cast<const BYTE*>(data) + sizeof(PreviewRequest), request.dwPageCount);
    if (!pages && request.dwPageCount != 0) return Reply(false);
    request.pFirstPage = request.dwPageCount != 0 ? pages : nullptr;
    BOOL shown = ShowPreview(request);
    if (pages) LocalFree(pages);
    return Reply(shown != FALSE);
  });
}

extern "C" PLATFORM_EXPORT LPWSTR WINAPI EvtDlgAsyncUIEntryPointJobUI(LPVOID data) {
  return platform::Guarded<LPWSTR>(nullptr, [&]() -> LPWSTR {
    OutputDebugStringW(u"##########  Come to EvtDlgAsyncUIEntryPointJobUI: !!!!!!!!!!\n");
    if (!data) return nullptr;
    INT_PTR ended = ShowWarningDialog(static_cast<const WarningDialogRequest*>(data));
    return Reply(ended == IDOK);
  });
}
