// jobprompts' exports called by the plug-in: the job-storage, manual-duplex and warning dialogs,
// shown in the calling process.
#include <atomic>
#include <cstring>

#include "CDlgResources.h"
#include "DisplayDialog.h"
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
  auto* copy = static_cast<Record*>(LocalAlloc(LMEM_FIXED, sizeof(Record)));
  if (copy) std::memcpy(copy, &record, sizeof(Record));
  return copy;
}

}  // namespace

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
    if (!copy) return 0;
    HANDLE thread = CreateThread(nullptr, 0, RunJobStorageDialog, copy, 0, nullptr);
    if (!thread) {
      LocalFree(copy);
      return 0;
    }
    KeepThread(g_jobStorageThread, thread);
    return 0;
  });
}

// Shows the manual-duplex dialog: a modal request on the calling thread, a modeless one on a
// thread of its own. The asynchronous route (major version 6 and later, `allowAsync` set) goes
// through the spooler's asynchronous UI channel, which this build does not send on yet: such a
// request shows nothing here.
extern "C" PLATFORM_EXPORT void WINAPI VDisplayDialog(DisplayDialogRequest request, DWORD allowAsync,
                                                      HMODULE callerValue) {
  (void)callerValue;  // belongs to the asynchronous route only
  platform::Guarded(0, [&]() {
    DisplayDialogRequest* copy = CopyToLocal(request);
    if (!copy) return 0;
    bool direct = MajorVersion() < 6 || allowAsync == 0;
    if (!direct) {
      LocalFree(copy);
      return 0;
    }
    if (copy->dwModal != 0) {
      RunDisplayDialog(copy);
      return 0;
    }
    HANDLE thread = CreateThread(nullptr, 0, RunDisplayDialog, copy, 0, nullptr);
    if (!thread) {
      LocalFree(copy);
      return 0;
    }
    KeepThread(g_displayThread, thread);
    return 0;
  });
}

// Shows the warning dialog of a modal request (mode 1) and answers its end code: 1 OK, 2 Cancel,
// 285 the third button; 0 for any other mode. From major version 6 the request goes through the
// asynchronous UI channel, which this build does not send on yet: the answer is then 0 (negative).
extern "C" PLATFORM_EXPORT int WINAPI IShowWarningDialog(HANDLE hPrinter, WarningDialogRequest request,
                                                         HMODULE callerValue) {
  (void)hPrinter;
  (void)callerValue;
  return platform::Guarded(0, [&]() -> int {
    if (request.mode != 1) return 0;
    if (MajorVersion() >= 6) return 0;
    WarningDialogRequest* copy = CopyToLocal(request);
    if (!copy) return 0;
    return static_cast<int>(RunWarningDialog(copy));
  });
}
