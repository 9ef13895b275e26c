// jobprompts' exports called by the plug-in: the job-storage, manual-duplex and warning dialogs,
// shown in the calling process or, from major version 6, through the asynchronous UI channel.
#include <atomic>
#include <cstring>
#include <type_traits>

#include "AsyncUIRequest.h"
#include "AsyncUISender.h"
#include "CDlgResources.h"
#include "DialogThreads.h"
#include "DisplayDialog.h"
#include "DriverComponents.h"
#include "JobPromptsExports.h"
#include "JobStorageDialog.h"
#include "WarningDialog.h"
#include "platform/Boundary.h"

namespace {

// The handles of the last dialog threads started by VJobStorageDialog and VDisplayDialog; the
// next thread of the process that ends closes them. Each slot is taken by exchange, so a handle
// is closed once whichever threads detach together.
std::atomic<HANDLE> g_jobStorageThread{nullptr};
std::atomic<HANDLE> g_displayThread{nullptr};

void CloseSlot(std::atomic<HANDLE>& slot) {
  if (HANDLE handle = slot.exchange(nullptr)) CloseHandle(handle);
}

void KeepThread(std::atomic<HANDLE>& slot, HANDLE thread) {
  if (HANDLE previous = slot.exchange(thread)) CloseHandle(previous);
}

DWORD MajorVersion() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  return GetVersionExW(&version) ? version.dwMajorVersion : 0;
}

template <typename Record>
Record* CopyToLocal(const Record& record) {
  return static_cast<Record*>(CopyRecordToLocal(&record, sizeof(Record)));
}

// Sends `record` as a request of `kind` for the printer behind `hPrinter`, naming jobprompts by
// the driver's ComponentFiles name: TRUE for a positive reply. FALSE without sending when the
// printer's name is not available.
BOOL SendRecord(HANDLE hPrinter, AsyncUIRequestKind kind, const void* record, size_t size, HMODULE callerValue) {
  WCHAR* printer = GetPrinterNameLevel4(hPrinter);
  if (!printer) return FALSE;
  WCHAR library[kComponentNameChars];
  ReadPrinterComponentName(hPrinter, u"Component_F_E", kJobPromptsDefaultName, library);
  DWORD bytes = 0;
  BYTE* request = BuildAsyncUIRequest(kind, library, record, size, &bytes);
  BOOL positive = request && SendAsyncUIRequest(printer, request, bytes, callerValue);
  if (request) LocalFree(request);
  LocalFree(printer);
  return positive;
}

}  // namespace

void* CopyRecordToLocal(const void* record, size_t size) {
  void* copy = LocalAlloc(LMEM_FIXED, size);
  if (copy) std::memcpy(copy, record, size);
  return copy;
}

namespace {

// A dialog thread holds its own reference to this module: the caller that started it (the channel's
// host among them) may free the module while the dialog is still up.
struct DialogThreadStart {
  LPTHREAD_START_ROUTINE run;
  void* copy;
  HMODULE self;
};

DWORD WINAPI RunPinnedDialog(LPVOID parameter) {
  DialogThreadStart start = *static_cast<DialogThreadStart*>(parameter);
  LocalFree(parameter);
  DWORD result = start.run(start.copy);
  FreeLibraryAndExitThread(start.self, result);
}

BOOL StartDialogThread(LPTHREAD_START_ROUTINE run, void* copy, std::atomic<HANDLE>& slot) {
  auto* start = static_cast<DialogThreadStart*>(LocalAlloc(LMEM_FIXED, sizeof(DialogThreadStart)));
  if (!start) return FALSE;
  *start = {run, copy, nullptr};
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RunPinnedDialog),
                          &start->self)) {
    LocalFree(start);
    return FALSE;
  }
  HMODULE self = start->self;
  HANDLE thread = CreateThread(nullptr, 0, RunPinnedDialog, start, 0, nullptr);
  if (!thread) {
    LocalFree(start);
    FreeLibrary(self);
    return FALSE;
  }
  KeepThread(slot, thread);
  return TRUE;
}

}  // namespace

BOOL StartJobStorageThread(JobStorageRequest* copy) {
  return StartDialogThread(RunJobStorageDialog, copy, g_jobStorageThread);
}

BOOL StartDisplayThread(DisplayDialogRequest* copy) { return StartDialogThread(RunDisplayDialog, copy, g_displayThread); }

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    g_hJobPromptsModule = hinstDLL;
  } else if (fdwReason == DLL_THREAD_DETACH || fdwReason == DLL_PROCESS_DETACH) {
    CloseSlot(g_jobStorageThread);
    CloseSlot(g_displayThread);
  }
  return TRUE;
}

// Shows the job-storage dialog on a thread of its own and returns at once.
extern "C" PLATFORM_EXPORT void WINAPI VJobStorageDialog(JobStorageRequest request) {
  platform::Guarded(0, [&]() {
    JobStorageRequest* copy = CopyToLocal(request);
    if (copy && !StartJobStorageThread(copy)) LocalFree(copy);
    return 0;
  });
}

// Shows the manual-duplex dialog: a modal request on the calling thread, a modeless one on a
// thread of its own. From major version 6, when `allowAsync` is set, the request goes through the
// asynchronous UI channel instead (the modal or the modeless entry point) and `callerValue`, the
// caller's handle of this module, is released after the reply.
extern "C" PLATFORM_EXPORT void WINAPI VDisplayDialog(DisplayDialogRequest request, DWORD allowAsync,
                                                      HMODULE callerValue) {
  platform::Guarded(0, [&]() {
    DisplayDialogRequest* copy = CopyToLocal(request);
    if (!copy) return 0;
    if (MajorVersion() >= 6 && allowAsync != 0) {
      AsyncUIRequestKind kind =
          copy->dwModal != 0 ? AsyncUIRequestKind::ManualDuplexModal : AsyncUIRequestKind::ManualDuplexModeless;
      SendRecord(copy->hPrinter, kind, copy, sizeof(DisplayDialogRequest), callerValue);
      LocalFree(copy);
      return 0;
    }
    if (copy->dwModal != 0) {
      RunDisplayDialog(copy);
      return 0;
    }
    if (!StartDisplayThread(copy)) LocalFree(copy);
    return 0;
  });
}

// Shows the warning dialog of a modal request (mode 1) and answers its end code: 1 OK, 2 Cancel,
// 285 the third button; 0 for any other mode. From major version 6 the request goes through the
// asynchronous UI channel to this module's EvtDlgAsyncUIEntryPointJobUI: 1 for a positive reply,
// else 0. `callerValue` (0 from the plug-in) is released after an asynchronous reply.
extern "C" PLATFORM_EXPORT int WINAPI IShowWarningDialog(HANDLE hPrinter, WarningDialogRequest request,
                                                         HMODULE callerValue) {
  return platform::Guarded(0, [&]() -> int {
    WarningDialogRequest* copy = CopyToLocal(request);
    if (!copy) return 0;
    if (copy->mode != 1) {
      LocalFree(copy);
      return 0;
    }
    if (MajorVersion() < 6) return static_cast<int>(RunWarningDialog(copy));
    BOOL positive = SendRecord(hPrinter, AsyncUIRequestKind::Warning, copy, sizeof(WarningDialogRequest), callerValue);
    LocalFree(copy);
    return positive ? 1 : 0;
  });
}

// The definitions are the declarations the callers load.
static_assert(std::is_same_v<decltype(&VJobStorageDialog), PFN_VJobStorageDialog>);
static_assert(std::is_same_v<decltype(&VDisplayDialog), PFN_VDisplayDialog>);
static_assert(std::is_same_v<decltype(&IShowWarningDialog), PFN_IShowWarningDialog>);
