// Allocation failures inside the platform's exports end as the export's documented failure.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/Base.h"
#include "platform/Registry.h"
#include "platform/Com.h"
#include "platform/ImageAcquisition.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/Windowing.h"
#include "platform/testing/BuiltModules.h"
#include "platform/Threads.h"
#include "platform/testing/AllocationFailure.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::FailAllocationsAfter;

// The loop in the test treats these three results differently: it returns on Succeeded, counts
// OutOfMemory and keeps going, and stops with a failed assertion on OtherFailure.
enum class Outcome { Succeeded, OutOfMemory, OtherFailure };

// Gives text for the assertion message. The default branch covers OtherFailure.
const char* OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::Succeeded: return "succeeded";
    case Outcome::OutOfMemory: return "out of memory";
    default: return "another failure";
  }
}

// The error of the last failure, for the test's message.
DWORD g_lastFailure = 0;

// Sorts a result of the BOOL/handle kind using the last error that the case captured. The error is
// recorded in g_lastFailure only on failure, so the message shows the error behind the latest
// failure. Example: ok false with ERROR_NOT_ENOUGH_MEMORY gives OutOfMemory, while ok false with
// ERROR_ACCESS_DENIED gives OtherFailure and ends the test.
Outcome FromBool(bool ok, DWORD error) {
  if (ok) return Outcome::Succeeded;
  g_lastFailure = error;
  return error == ERROR_NOT_ENOUGH_MEMORY ? Outcome::OutOfMemory : Outcome::OtherFailure;
}

// Does the same for COM results. SUCCEEDED also accepts S_FALSE. The HRESULT bits are stored as a
// DWORD so that the message prints them in hex, e.g. 8007000e for E_OUTOFMEMORY.
Outcome FromHr(HRESULT hr) {
  if (SUCCEEDED(hr)) return Outcome::Succeeded;
  g_lastFailure = DWORD(hr);
  return hr == E_OUTOFMEMORY ? Outcome::OutOfMemory : Outcome::OtherFailure;
}

// One export called with `allowed` allocations before they fail; cleans up after a success.
struct BoundaryCase {
  // Printed by PrintTo and used as the test's parameter name. gtest accepts only letters, digits
  // and underscores in such names, and it requires each one to be unique.
  const char* name;
  // Must capture GetLastError inside the failing scope, before any cleanup call can change it. It
  // must also undo whatever a success created, because the next allowance calls the export again.
  std::function<Outcome(size_t allowed)> call;
};

// gtest calls this to name the parameter in its output, so failures show the case name instead of
// the struct's bytes.
void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

class AllocationFailure : public ::testing::TestWithParam<BoundaryCase> {
 protected:
  // The fixture is built once per test, so every allowance of one case shares this machine. Files
  // and modules created on the first iteration (allowed == 0) are still there on later ones.
  platform::testing::TempMachine m_machine;
};

// Every allocation inside the call fails in turn: the call reports its documented failure each
// time until it has memory enough, and then succeeds; the sanitizers see no leak and no crash.
TEST_P(AllocationFailure, EndsAsTheDocumentedFailure) {
  // Counts the allowances that ended out of memory. If the first call already succeeds, the count
  // is 0 and the export made no allocation that could be tested.
  size_t failures = 0;
  // Each pass lets one more allocation through, so the failure point walks across every allocation
  // the export makes. A call that needs 20000 or more allocations ends at the FAIL below.
  for (size_t allowed = 0; allowed < 20000; ++allowed) {
    Outcome outcome = GetParam().call(allowed);
    if (outcome == Outcome::Succeeded) {
      // This is EXPECT rather than ASSERT because the test returns right after it either way.
      EXPECT_GT(failures, 0u) << "the call never allocated";
      return;
    }
    // The test stops at the first failure that is not out of memory. std::hex prints the error
    // code, and std::dec switches back so the allocation count prints in decimal.
    ASSERT_EQ(outcome, Outcome::OutOfMemory) << OutcomeName(outcome) << " (" << std::hex << g_lastFailure << std::dec << ") after " << allowed
                                           << " allocations";
    ++failures;
  }
  FAIL() << "the call never succeeded";
}

// Shared by several cases; its folder comes from MakeFolder.
constexpr WCHAR kFile[] = u"C:\\boundary\\data.txt";

// Runs on every iteration. Once the folder exists, CreateDirectoryW fails and that result is
// ignored.
void MakeFolder() { CreateDirectoryW(u"C:\\boundary", nullptr); }

// Makes one test per BoundaryCase, named by the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Boundary, AllocationFailure,
    ::testing::Values(
        // base
        BoundaryCase{"base_FormatMessageW",
                     [](size_t allowed) {
                       WCHAR text[256];
                       DWORD n, error;
                       {
                         // Allocations inside the export fail once `allowed` of them have been
                         // made, for as long as this scope lasts. The error is read inside the
                         // scope, before the scope ends.
                         FailAllocationsAfter fail(allowed);
                         // Returns the number of characters written, or 0 on failure, which is why
                         // the check below is n != 0.
                         n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, text,
                                            256, nullptr);
                         error = GetLastError();
                       }
                       return FromBool(n != 0, error);
                     }},
        BoundaryCase{"base_GetVersionExW",
                     [](size_t allowed) {
                       OSVERSIONINFOW info{};
                       // GetVersionExW requires the size field to be set before the call.
                       info.dwOSVersionInfoSize = sizeof(info);
                       BOOL ok;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         ok = GetVersionExW(&info);
                         error = GetLastError();
                       }
                       return FromBool(ok, error);
                     }},
        BoundaryCase{"base_MultiByteToWideChar",
                     [](size_t allowed) {
                       WCHAR text[16];
                       int n;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // A length of -1 makes the conversion include the terminating null in its
                         // count.
                         n = MultiByteToWideChar(CP_UTF8, 0, "caf\xC3\xA9 cr\xC3\xA8me", -1, text, 16);
                         error = GetLastError();
                       }
                       // The count of 11 includes that null. Any other value, or 0 on failure,
                       // counts as a failed call.
                       return FromBool(n == 11, error);
                     }},
        BoundaryCase{"base_GlobalAlloc_and_GlobalReAlloc",
                     [](size_t allowed) {
                       // Allocated before the failing scope, so it exists in every iteration and
                       // has to be freed in every outcome.
                       HGLOBAL block = GlobalAlloc(GMEM_FIXED, 16);
                       HGLOBAL moveable, grown, madeMoveable;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // Each step runs only if the one before it succeeded; a null result
                         // carries through the rest of the chain.
                         moveable = GlobalAlloc(GMEM_MOVEABLE, 64);
                         grown = moveable ? GlobalReAlloc(moveable, 4096, GMEM_MOVEABLE) : nullptr;
                         // GMEM_MODIFY changes the fixed block's flags rather than its size. On
                         // success the returned handle takes the place of `block`.
                         madeMoveable = grown ? GlobalReAlloc(block, 0, GMEM_MODIFY | GMEM_MOVEABLE) : nullptr;
                         error = GetLastError();
                       }
                       // Whatever failed, every block is still whole and is freed once.
                       if (moveable) {
                         EXPECT_EQ(GlobalFree(moveable), nullptr);
                       }
                       // Frees whichever handle now owns the first block's memory, so that memory
                       // is freed exactly once.
                       EXPECT_EQ(GlobalFree(madeMoveable ? madeMoveable : block), nullptr);
                       return FromBool(madeMoveable != nullptr, error);
                     }},
        BoundaryCase{"base_HeapReAlloc",
                     [](size_t allowed) {
                       // Allocated outside the failing scope so that the reallocation always has a
                       // block to grow.
                       void* small = HeapAlloc(GetProcessHeap(), 0, 8);
                       void *block, *grown;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         block = HeapAlloc(GetProcessHeap(), 0, 32);
                         // With flags 0, a failed HeapReAlloc returns null and leaves `small` in
                         // place. A successful one hands ownership to `grown`, which is why the
                         // free below chooses between the two.
                         grown = block ? HeapReAlloc(GetProcessHeap(), 0, small, 8192) : nullptr;
                         error = GetLastError();
                       }
                       if (block) {
                         EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
                       }
                       EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, grown ? grown : small));
                       return FromBool(grown != nullptr, error);
                     }},
        // files
        BoundaryCase{"files_CreateFileW",
                     [](size_t allowed) {
                       // Without the folder, CreateFileW would fail with a path error, which
                       // counts as OtherFailure.
                       MakeFolder();
                       HANDLE h;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // CREATE_ALWAYS overwrites the file left by the previous iteration, so
                         // every pass starts from the same state.
                         h = CreateFileW(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                         nullptr);
                         error = GetLastError();
                       }
                       // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null.
                       if (h == INVALID_HANDLE_VALUE) return FromBool(false, error);
                       CloseHandle(h);
                       return Outcome::Succeeded;
                     }},
        BoundaryCase{"files_FindFirstFileW",
                     [](size_t allowed) {
                       MakeFolder();
                       // Made with normal allocations so the pattern below has a match. With no
                       // matching file the search would end in a not-found error, which counts as
                       // OtherFailure.
                       HANDLE created = CreateFileW(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                       CloseHandle(created);
                       WIN32_FIND_DATAW data{};
                       HANDLE h;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         h = FindFirstFileW(u"C:\\boundary\\*.txt", &data);
                         error = GetLastError();
                       }
                       if (h == INVALID_HANDLE_VALUE) return FromBool(false, error);
                       FindClose(h);
                       return Outcome::Succeeded;
                     }},
        BoundaryCase{"files_WritePrivateProfileStringW",
                     [](size_t allowed) {
                       BOOL ok;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // The file sits at the root of C:, so it needs no folder.
                         ok = WritePrivateProfileStringW(u"Section", u"Key", u"Value", u"C:\\boundary.ini");
                         error = GetLastError();
                       }
                       return FromBool(ok, error);
                     }},
        BoundaryCase{"files_GetFullPathNameW",
                     [](size_t allowed) {
                       WCHAR path[MAX_PATH];
                       DWORD n, error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // The relative path is resolved against the current directory. A result
                         // of 0 is the only failure value; a larger return means the buffer was
                         // too small.
                         n = GetFullPathNameW(u"..\\a\\.\\b.txt", MAX_PATH, path, nullptr);
                         error = GetLastError();
                       }
                       return FromBool(n != 0, error);
                     }},
        // threads
        // A write that runs out of memory half-way is undone and leaves the store writable.
        BoundaryCase{"registry_RegSetValueExW",
                     [](size_t allowed) {
                       // The key is opened outside the failing scope. If that open fails, the case
                       // reports OtherFailure at once.
                       HKEY key = nullptr;
                       if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Boundary", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr) != ERROR_SUCCESS)
                         return Outcome::OtherFailure;
                       // The size passed below is in bytes and includes the terminator: (300 + 1)
                       // * 2 = 602.
                       const std::u16string data(300, u'v');
                       LONG err;
                       {
                         // Registry calls return their error directly, so no GetLastError is
                         // needed here.
                         FailAllocationsAfter fail(allowed);
                         err = RegSetValueExW(key, u"Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                              DWORD((data.size() + 1) * 2));
                       }
                       DWORD one = 1;
                       // A second write, made with normal allocations, must still succeed whatever
                       // happened to the first one; otherwise the case reports OtherFailure.
                       LONG next = RegSetValueExW(key, u"Next", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
                       RegCloseKey(key);
                       if (next != ERROR_SUCCESS) return Outcome::OtherFailure;
                       // Both out-of-memory codes are accepted, and this mapping lets FromBool
                       // class either one as OutOfMemory.
                       if (err == ERROR_OUTOFMEMORY) err = ERROR_NOT_ENOUGH_MEMORY;
                       return err == ERROR_SUCCESS ? Outcome::Succeeded : FromBool(false, DWORD(err));
                     }},
        BoundaryCase{"threads_CreateEventW_named",
                     [](size_t allowed) {
                       HANDLE h;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // Manual-reset and initially unsignaled. The handle is closed after a
                         // success so the next pass does not keep holding it.
                         h = CreateEventW(nullptr, TRUE, FALSE, u"BoundaryEvent");
                         error = GetLastError();
                       }
                       if (!h) return FromBool(false, error);
                       CloseHandle(h);
                       return Outcome::Succeeded;
                     }},
        BoundaryCase{"threads_CreateThread",
                     [](size_t allowed) {
                       HANDLE h;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // A lambda with no captures converts to the thread-procedure pointer. Its
                         // return value is not read.
                         h = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 7; }, nullptr, 0, nullptr);
                         error = GetLastError();
                       }
                       if (!h) return FromBool(false, error);
                       // Waiting lets the thread finish before the next allowance runs.
                       EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
                       CloseHandle(h);
                       return Outcome::Succeeded;
                     }},
        BoundaryCase{"threads_CreateMutexW_named",
                     [](size_t allowed) {
                       HANDLE h;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // With initial ownership TRUE, the calling thread owns the mutex, so it
                         // is released before the handle is closed.
                         h = CreateMutexW(nullptr, TRUE, u"BoundaryMutex");
                         error = GetLastError();
                       }
                       if (!h) return FromBool(false, error);
                       ReleaseMutex(h);
                       CloseHandle(h);
                       return Outcome::Succeeded;
                     }},
        // COM, the stand-in's own objects included
        BoundaryCase{"com_CoInitializeEx",
                     [](size_t allowed) {
                       HRESULT hr;
                       {
                         FailAllocationsAfter fail(allowed);
                         hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                       }
                       // S_FALSE also passes SUCCEEDED, and every successful initialization is
                       // balanced by one CoUninitialize.
                       if (SUCCEEDED(hr)) CoUninitialize();
                       return FromHr(hr);
                     }},
        BoundaryCase{"com_CreateStreamOnHGlobal",
                     [](size_t allowed) {
                       IStream* stream = nullptr;
                       HRESULT hr;
                       {
                         FailAllocationsAfter fail(allowed);
                         // A null HGLOBAL makes the call allocate its own memory. TRUE frees that
                         // memory when the stream is released.
                         hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
                       }
                       if (stream) stream->Release();
                       return FromHr(hr);
                     }},
        // shell
        BoundaryCase{"shell_CreateProcessW",
                     [](size_t allowed) {
                       // Installed only on the first pass; the shared machine keeps the module for
                       // later allowances.
                       if (allowed == 0) {
                         EXPECT_TRUE(platform::testing::InstallBuiltModule(u"qxshellpeer.exe", u"C:\\boundary"));
                       }
                       // This is a writable array because CreateProcessW may modify the
                       // command-line buffer it is given.
                       WCHAR line[] = u"C:\\boundary\\qxshellpeer.exe /x";
                       STARTUPINFOW si{};
                       si.cb = sizeof(si);
                       PROCESS_INFORMATION pi{};
                       BOOL ok;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         ok = CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
                         error = GetLastError();
                       }
                       if (!ok) return FromBool(false, error);
                       // Waiting up to 20 seconds lets the child exit before the next allowance
                       // starts it again. Both returned handles are then closed.
                       EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
                       CloseHandle(pi.hThread);
                       CloseHandle(pi.hProcess);
                       return Outcome::Succeeded;
                     }},
        BoundaryCase{"shell_HtmlHelpW",
                     [](size_t allowed) {
                       // An empty help file, created once and outside any failing scope.
                       if (allowed == 0) {
                         MakeFolder();
                         CloseHandle(CreateFileW(u"C:\\boundary\\help.chm", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                                 nullptr));
                       }
                       // Pairs of control id and topic id, ended by a pair of zeros.
                       const DWORD ids[] = {1001, 5001, 0, 0};
                       // Doing this first takes that one-time load out of the counted allocations,
                       // so every allowance sees the same sequence.
                       if (allowed == 0) {
                         // The pop-up's font is loaded once per process, beforehand.
                         HtmlHelpW(nullptr, u"C:\\boundary\\help.chm", HH_TP_HELP_WM_HELP, reinterpret_cast<DWORD_PTR>(ids));
                         HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
                       }
                       HWND popup;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // The part after "::" names a topic inside the help file. The call
                         // returns the pop-up window, or null on failure.
                         popup = HtmlHelpW(nullptr, u"C:\\boundary\\help.chm::/a.txt", HH_TP_HELP_WM_HELP,
                                           reinterpret_cast<DWORD_PTR>(ids));
                         error = GetLastError();
                       }
                       if (!popup) return FromBool(false, error);
                       // Closes the pop-up so each allowance opens a new one.
                       HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
                       return Outcome::Succeeded;
                     }},
        BoundaryCase{"shell_ShellExecuteW",
                     [](size_t allowed) {
                       if (allowed == 0) {
                         MakeFolder();
                         CloseHandle(CreateFileW(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
                       }
                       UINT_PTR result;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         // The returned handle is really a result code, and a value above 32 means
                         // success.
                         result = reinterpret_cast<UINT_PTR>(
                             ShellExecuteW(nullptr, u"open", kFile, u"/p", nullptr, SW_SHOWNORMAL));
                         error = GetLastError();
                       }
                       if (result <= 32) {
                         // Any failure here must be the out-of-memory code, not some other shell
                         // error.
                         EXPECT_EQ(result, UINT_PTR(SE_ERR_OOM));
                         return FromBool(false, error);
                       }
                       return Outcome::Succeeded;
                     }},
        BoundaryCase{"shell_ShellExecuteExW",
                     [](size_t allowed) {
                       if (allowed == 0) {
                         MakeFolder();
                         CloseHandle(CreateFileW(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
                       }
                       SHELLEXECUTEINFOW info{};
                       info.cbSize = sizeof info;
                       // This mask asks for a process handle in hProcess.
                       info.fMask = SEE_MASK_NOCLOSEPROCESS;
                       info.lpVerb = u"open";
                       info.lpFile = kFile;
                       info.nShow = SW_SHOWNORMAL;
                       BOOL ok;
                       DWORD error;
                       {
                         FailAllocationsAfter fail(allowed);
                         ok = ShellExecuteExW(&info);
                         error = GetLastError();
                       }
                       // Checked in every outcome: opening this file must not leave a process
                       // handle to close.
                       EXPECT_EQ(info.hProcess, nullptr);
                       return FromBool(ok != FALSE, error);
                     }},
        BoundaryCase{"com_IStream_Clone",
                     [](size_t allowed) {
                       IStream* stream = nullptr;
                       // The stream is made with normal allocations; only the Clone call runs
                       // under the failure limit.
                       EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
                       IStream* clone = nullptr;
                       HRESULT hr;
                       {
                         FailAllocationsAfter fail(allowed);
                         hr = stream->Clone(&clone);
                       }
                       // Both streams are released in every outcome, the clone only when one was
                       // produced.
                       if (clone) clone->Release();
                       stream->Release();
                       return FromHr(hr);
                     }},
        // image acquisition
        BoundaryCase{"imageacq_wiasCreateDrvItem",
                     [](size_t allowed) {
                       // The names are allocated before the failing scope, so only the export's
                       // own allocations can fail. They are freed on every path.
                       BSTR name = SysAllocString(u"\\Top"), full = SysAllocString(u"0000\\Root\\Top");
                       IWiaDrvItem* item = nullptr;
                       HRESULT hr;
                       {
                         FailAllocationsAfter fail(allowed);
                         // Called with no mini-driver and a 16-byte context size. The item is
                         // released below only when the call succeeds.
                         hr = wiasCreateDrvItem(WiaItemTypeImage, name, full, nullptr, 16, nullptr, &item);
                       }
                       if (SUCCEEDED(hr)) item->Release();
                       SysFreeString(name);
                       SysFreeString(full);
                       return FromHr(hr);
                     }},
        BoundaryCase{"imageacq_wiasSetItemPropNames",
                     [](size_t allowed) {
                       BSTR name = SysAllocString(u"Root"), full = SysAllocString(u"0000\\Root");
                       IWiaDrvItem* item = nullptr;
                       // The item is created with normal allocations, so this check does not
                       // depend on `allowed`.
                       EXPECT_EQ(wiasCreateDrvItem(WiaItemTypeRoot | WiaItemTypeFolder, name, full, nullptr, 0,
                                                   nullptr, &item), S_OK);
                       // Ids and names are paired by index, and their count matches the 3 passed
                       // below.
                       PROPID ids[] = {4098, 4099, 4100};
                       LPOLESTR names[] = {const_cast<LPOLESTR>(u"Item Name"), const_cast<LPOLESTR>(u"Full Item Name"),
                                           const_cast<LPOLESTR>(u"Item Flags")};
                       HRESULT hr;
                       {
                         FailAllocationsAfter fail(allowed);
                         // The export takes the item as a byte pointer, hence the cast.
                         hr = wiasSetItemPropNames(reinterpret_cast<BYTE*>(item), 3, ids, names);
                       }
                       item->Release();
                       SysFreeString(name);
                       SysFreeString(full);
                       return FromHr(hr);
                     }}),
    [](const ::testing::TestParamInfo<BoundaryCase>& info) { return std::string(info.param.name); });

}  // namespace
