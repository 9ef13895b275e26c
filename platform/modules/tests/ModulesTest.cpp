// Tests of the module loader: machine folders and search order, reference counts and DllMain
// notifications, exports by name and ordinal, dependencies, resource-only loads, platform libraries.
#include <gtest/gtest.h>
#include <atomic>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/internal/Paths.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/SwapPoints.h"
#include "platform/testing/TempMachine.h"

namespace {

// ---- the event recorder the test modules call from DllMain ----

struct EventLog {
  std::mutex lock;
  std::vector<std::string> events;
};

EventLog& Log() {
  static EventLog* log = new EventLog;  // never destroyed: modules report at process exit too
  return *log;
}

std::vector<std::string> TakeEvents() {
  std::lock_guard<std::mutex> guard(Log().lock);
  std::vector<std::string> events;
  events.swap(Log().events);
  return events;
}

// Frees testmod.dll from another thread once the process has started to end, then calls into it:
// the module must still be mapped and must not be detached a second time.
HMODULE g_exitModule = nullptr;
std::string* g_exitReport = nullptr;

void FreeFromAThreadAtExit() {
  std::thread([] {
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(g_exitModule, "TestAdd"));
    BOOL freed = FreeLibrary(g_exitModule);
    std::string report = std::string(freed ? "freed" : "not freed") + " add " + std::to_string(add ? add(2, 3) : -1);
    for (auto& e : TakeEvents()) report += "; " + e;
    std::ofstream(*g_exitReport) << report;
  }).join();
}

}  // namespace

extern "C" PLATFORM_EXPORT void ModuleTestEvent(const char* module, DWORD reason, LPVOID reserved) {
  static const char* const kReasons[] = {"detach", "attach", "thread-attach", "thread-detach"};
  std::string event = std::string(module) + " " + (reason < 4 ? kReasons[reason] : "?");
  if (reason == DLL_PROCESS_DETACH && reserved) {
    event += " (exit)";
    if (const char* marker = std::getenv("QX_TEST_EXIT_MARKER")) std::ofstream(marker) << event;
  }
  std::lock_guard<std::mutex> guard(Log().lock);
  Log().events.push_back(event);
}

namespace {

using Strings = std::vector<std::string>;

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeEvents(); }
  void TearDown() override {
    platform::SetApplicationPath(u"");
    SetCurrentDirectoryW(u"C:\\");
  }

  static void Install(const char16_t* file, const char16_t* folder) {
    ASSERT_TRUE(platform::testing::InstallBuiltModule(file, folder)) << "error " << GetLastError();
  }

  static std::u16string FileName(HMODULE module) {
    WCHAR buffer[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
    return std::u16string(buffer, length);
  }

  platform::testing::TempMachine m_machine;
};

constexpr const char16_t* kAppFolder = u"C:\\Program Files\\QX\\bin";

TEST_F(ModulesTest, ModuleInAMachineFolderLoadsOnceAndUnloadsAtTheLastFree) {
  Install(u"testmod.dll", kAppFolder);
  platform::SetApplicationPath(u"C:\\Program Files\\QX\\bin\\host.exe");

  HMODULE first = LoadLibraryW(u"testmod");  // ".dll" is added, the application folder searched
  ASSERT_NE(first, nullptr) << GetLastError();
  HMODULE second = LoadLibraryW(u"c:\\PROGRAM FILES\\qx\\BIN\\TestMod.DLL");
  EXPECT_EQ(second, first);
  EXPECT_EQ(TakeEvents(), Strings{"testmod attach"});
  EXPECT_EQ(FileName(first), u"C:\\Program Files\\QX\\bin\\testmod.dll");
  EXPECT_EQ(GetModuleHandleW(u"TESTMOD.DLL"), first);

  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(first, "TestAdd"));
  auto multiply = reinterpret_cast<int (*)(int, int)>(GetProcAddress(first, MAKEINTRESOURCEA(2)));
  auto instance = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(first, "TestInstance"));
  ASSERT_TRUE(add && multiply && instance);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(multiply(4, 5), 20);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(first, MAKEINTRESOURCEA(1))), reinterpret_cast<void*>(add));
  EXPECT_EQ(instance(), first);  // DllMain received the module's own handle
  // A function left out of the export list, an unknown ordinal, and a platform function that the
  // module merely links against are not exports of the module.
  for (LPCSTR name : {LPCSTR("TestHidden"), LPCSTR(MAKEINTRESOURCEA(3)), LPCSTR("LoadLibraryW")}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(first, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }

  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), first);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(TakeEvents(), Strings{"testmod detach"});
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(FreeLibrary(first));
}

// A resource module (no code of its own) is loaded by reading its resources, yet it is a loaded
// module as any other: found by name while loaded, gone after its last free, and loaded again from
// the file as it is then (rewritten in place or renamed over).
TEST_F(ModulesTest, ResourceModuleFreedIsGoneAndLoadsAgainFromItsCurrentFile) {
  Install(u"qxtexts_de.dll", u"C:\\Mods");
  Install(u"qxtexts_enfr.dll", u"C:\\Other");
  auto greeting = [](HMODULE module) {
    WCHAR text[64] = {};
    return LoadStringW(module, 1, text, 64) > 0 ? std::u16string(text) : std::u16string(u"(none)");
  };
  HMODULE first = LoadLibraryW(u"C:\\Mods\\qxtexts_de.dll");
  ASSERT_NE(first, nullptr) << GetLastError();
  EXPECT_EQ(greeting(first), u"Guten Tag");
  EXPECT_EQ(GetModuleHandleW(u"QXTEXTS_DE.DLL"), first);
  EXPECT_EQ(FileName(first), u"C:\\Mods\\qxtexts_de.dll");
  EXPECT_EQ(LoadLibraryExW(u"C:\\Mods\\qxtexts_de.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(u"qxtexts_de.dll"), first);  // one reference left
  EXPECT_TRUE(FreeLibrary(first));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"qxtexts_de.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetProcAddress(first, "DllMain"), nullptr);

  HMODULE again = LoadLibraryW(u"C:\\Mods\\qxtexts_de.dll");
  ASSERT_NE(again, nullptr) << GetLastError();
  EXPECT_EQ(greeting(again), u"Guten Tag");
  EXPECT_EQ(GetModuleHandleW(u"qxtexts_de.dll"), again);
  EXPECT_TRUE(FreeLibrary(again));

  ASSERT_TRUE(CopyFileW(u"C:\\Other\\qxtexts_enfr.dll", u"C:\\Mods\\qxtexts_de.dll", FALSE)) << GetLastError();
  HMODULE copied = LoadLibraryW(u"C:\\Mods\\qxtexts_de.dll");
  ASSERT_NE(copied, nullptr) << GetLastError();
  EXPECT_EQ(greeting(copied), u"Good day");
  EXPECT_TRUE(FreeLibrary(copied));

  Install(u"qxtexts_de.dll", u"C:\\Mods");  // written beside and renamed over
  HMODULE renamed = LoadLibraryW(u"C:\\Mods\\qxtexts_de.dll");
  ASSERT_NE(renamed, nullptr) << GetLastError();
  EXPECT_EQ(greeting(renamed), u"Guten Tag");
  EXPECT_TRUE(FreeLibrary(renamed));
}

// A child forked while another thread loads and frees modules can load modules itself: it does not
// inherit the loader's lock held by a thread it does not have.
TEST_F(ModulesTest, ChildForkedDuringALoadCanLoad) {
  Install(u"testmod.dll", kAppFolder);
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    while (!stop.load()) {
      HMODULE m = LoadLibraryW(u"C:\\Program Files\\QX\\bin\\testmod.dll");
      if (m) FreeLibrary(m);
    }
  });
  int hung = 0;
  for (int i = 0; i < 20; ++i) {
    int pid = platform::testing::StartChild([] {
      // Out of a hang, the alarm ends the child with SIGALRM.
      alarm(10);
      HMODULE m = LoadLibraryW(u"C:\\Program Files\\QX\\bin\\testmod.dll");
      return m ? 0 : 1;
    });
    int status = platform::testing::WaitChild(pid);
    if (status != 0) ++hung;
  }
  stop = true;
  loader.join();
  TakeEvents();
  EXPECT_EQ(hung, 0) << "children that could not load";
}

TEST_F(ModulesTest, BareNamesFollowTheSearchOrder) {
  struct Row {
    const char* what;
    std::vector<const char16_t*> installedIn;
    const char16_t* expected;  // the module's path, or null when the load fails
  };
  const std::u16string app = kAppFolder;
  const Row rows[] = {
      {"application folder first", {kAppFolder, u"C:\\WINDOWS\\system32"}, u"C:\\Program Files\\QX\\bin\\testmod.dll"},
      {"then the system folder", {u"C:\\WINDOWS\\system32", u"C:\\WINDOWS"}, u"C:\\WINDOWS\\system32\\testmod.dll"},
      {"then the Windows folder", {u"C:\\WINDOWS", u"C:\\Work"}, u"C:\\WINDOWS\\testmod.dll"},
      {"then the current folder", {u"C:\\Work"}, u"C:\\Work\\testmod.dll"},
      {"other folders are not searched", {u"C:\\Elsewhere"}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    platform::testing::TempMachine machine;
    platform::SetApplicationPath(app + u"\\host.exe");
    for (const char16_t* folder : row.installedIn) Install(u"testmod.dll", folder);
    std::filesystem::create_directories(machine->DriveRoot('C') / "Work");
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work"));
    SetLastError(0);
    HMODULE module = LoadLibraryW(u"testmod.dll");
    if (!row.expected) {
      EXPECT_EQ(module, nullptr);
      EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
      continue;
    }
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(FileName(module), row.expected);
    EXPECT_TRUE(FreeLibrary(module));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"C:\\Missing\\testmod.dll"), nullptr);  // a path is not searched
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
}

TEST_F(ModulesTest, MissingDependencyFailsTheLoadButNotAResourceOnlyLoad) {
  const std::u16string folder = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
  const std::u16string user = folder + u"\\testuser.dll";
  Install(u"testuser.dll", folder.c_str());

  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(user.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  for (DWORD flags : {DWORD(DONT_RESOLVE_DLL_REFERENCES), DWORD(LOAD_LIBRARY_AS_DATAFILE)}) {
    HMODULE data = LoadLibraryExW(user.c_str(), nullptr, flags);
    ASSERT_NE(data, nullptr) << GetLastError();
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(data, "UserValue"), nullptr);  // nothing of its code is reachable
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(data));
  }
  EXPECT_TRUE(TakeEvents().empty());

  // With the dependency beside it, the module's own folder is searched only when asked to.
  Install(u"testdep.dll", folder.c_str());
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(user.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  HMODULE module = LoadLibraryExW(user.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(module, nullptr) << GetLastError();
  auto value = reinterpret_cast<int (*)()>(GetProcAddress(module, "UserValue"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value(), 42);
  EXPECT_EQ(GetProcAddress(module, "DepValue"), nullptr);  // the dependency's export is not this module's
  EXPECT_EQ(FileName(GetModuleHandleW(u"testdep.dll")), folder + u"\\testdep.dll");
  EXPECT_EQ(TakeEvents(), (Strings{"testdep attach", "testuser attach"}));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(TakeEvents(), (Strings{"testuser detach", "testdep detach"}));
  EXPECT_EQ(GetModuleHandleW(u"testdep.dll"), nullptr);
}

TEST_F(ModulesTest, DllMainRefusingTheAttachFailsTheLoad) {
  Install(u"testfail.dll", u"C:\\WINDOWS\\system32");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"testfail.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(TakeEvents(), (Strings{"testfail attach", "testfail detach"}));
  EXPECT_EQ(GetModuleHandleW(u"testfail.dll"), nullptr);
}

TEST_F(ModulesTest, DllMainMayLoadItsOwnModuleAgain) {
  Install(u"testself.dll", u"C:\\WINDOWS\\system32");
  HMODULE module = LoadLibraryA("testself.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_EQ(TakeEvents(), Strings{"testself attach"});
  auto dropSelf = reinterpret_cast<BOOL (*)()>(GetProcAddress(module, "DropSelf"));
  ASSERT_NE(dropSelf, nullptr);
  EXPECT_TRUE(dropSelf());  // the reference DllMain took
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(TakeEvents(), Strings{"testself detach"});
}

DWORD WINAPI QuietThread(LPVOID) { return 7; }

TEST_F(ModulesTest, ThreadsNotifyModulesUnlessTheyOptedOut) {
  Install(u"testmod.dll", u"C:\\WINDOWS\\system32");
  Install(u"testquiet.dll", u"C:\\WINDOWS\\system32");
  HMODULE mod = LoadLibraryW(u"testmod.dll");
  HMODULE quiet = LoadLibraryW(u"testquiet.dll");
  ASSERT_TRUE(mod && quiet);
  TakeEvents();
  HANDLE thread = CreateThread(nullptr, 0, &QuietThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(TakeEvents(), (Strings{"testmod thread-attach", "testmod thread-detach"}));
  EXPECT_TRUE(FreeLibrary(quiet));
  EXPECT_TRUE(FreeLibrary(mod));
}

TEST_F(ModulesTest, GetModuleHandleExAddsReferencesAndFindsModulesByAddress) {
  Install(u"testmod.dll", u"C:\\WINDOWS\\system32");
  HMODULE module = LoadLibraryW(u"testmod.dll");
  ASSERT_NE(module, nullptr);
  auto add = GetProcAddress(module, "TestAdd");
  HMODULE found = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(add), &found));
  EXPECT_EQ(found, module);
  ASSERT_TRUE(GetModuleHandleExA(0, "testmod.dll", &found));  // a second reference
  EXPECT_EQ(found, module);
  TakeEvents();
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(TakeEvents(), Strings{"testmod detach"});

  // The platform's own functions belong to kernel32.dll; unknown addresses to no module.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&LoadLibraryW), &found));
  EXPECT_EQ(found, GetModuleHandleW(u"kernel32.dll"));
  int local = 0;
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&local), &found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModulesTest, PlatformLibrariesAreTheStandIn) {
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");  // loaded without asking
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(LoadLibraryA("KERNEL32"), kernel);
  EXPECT_EQ(LoadLibraryW(u"C:\\WINDOWS\\system32\\kernel32.dll"), kernel);
  EXPECT_EQ(FileName(kernel), u"C:\\WINDOWS\\system32\\kernel32.dll");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetModuleHandleExA")),
            reinterpret_cast<void*>(&GetModuleHandleExA));
  for (const char* library : {"advapi32.dll", "user32.dll", "winspool.drv", "spoolss.dll", "Setupapi.dll",
                              "hhctrl.ocx", "Msimg32.dll", "Ws2_32.dll"}) {
    SCOPED_TRACE(library);
    HMODULE module = LoadLibraryA(library);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module, kernel);
    EXPECT_EQ(GetModuleHandleA(library), module);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "FreeLibrary")), reinterpret_cast<void*>(&FreeLibrary));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA(library), module);  // never unloaded
  }
  // Host functions are not the platform's exports (their records differ); the platform's own
  // name resolution answers by its names.
  HMODULE sockets = LoadLibraryA("Ws2_32.dll");
  EXPECT_NE(GetProcAddress(sockets, "getaddrinfo"), nullptr);
  for (const char* hostOnly : {"inet_pton", "gai_strerror", "malloc", "dlopen"}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(sockets, hostOnly), nullptr) << hostOnly;
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_EQ(GetProcAddress(LoadLibraryA("hhctrl.ocx"), MAKEINTRESOURCEA(99)), nullptr);
}

TEST_F(ModulesTest, ModuleFileNameFollowsTheBufferProtocol) {
  platform::SetApplicationPath(u"C:\\Program Files\\QX\\setup.exe");
  const std::u16string path = u"C:\\Program Files\\QX\\setup.exe";  // 29 characters
  struct Row {
    DWORD size;
    DWORD result;
    std::u16string text;
    DWORD error;
  };
  const Row rows[] = {
      {30, 29, path, 0},
      {29, 29, path.substr(0, 28), ERROR_INSUFFICIENT_BUFFER},
      {5, 5, u"C:\\P", ERROR_INSUFFICIENT_BUFFER},
      {0, 0, u"", ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    WCHAR wide[64];
    char narrow[64];
    std::fill(std::begin(wide), std::end(wide), u'#');
    std::fill(std::begin(narrow), std::end(narrow), '#');
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, wide, row.size), row.result);
    EXPECT_EQ(GetLastError(), row.error);
    if (row.size > 0) {
      EXPECT_EQ(std::u16string(wide), row.text);
    }
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, narrow, row.size), row.result);
    EXPECT_EQ(GetLastError(), row.error);
    if (row.size > 0) {
      EXPECT_EQ(std::string(narrow), platform::Utf16ToUtf8(row.text));
    }
  }
}

// On an ANSI page the stand-in cannot convert (a double-byte page) the A functions read and write
// names as 1252, as every other area's do, so a name keeps its bytes instead of becoming empty.
TEST_F(ModulesTest, AnsiNamesKeepTheirBytesOnAnUnconvertiblePage) {
  platform::MachineProfile profile = m_machine->Profile();
  profile.ansiCodePage = 932;
  m_machine.SetProfile(profile);
  Install(u"testmod.dll", u"C:\\Programme\\Q\u00fc");
  HMODULE module = LoadLibraryA("C:\\Programme\\Q\xFC\\testmod.dll");
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  EXPECT_EQ(GetModuleHandleA("testmod.dll"), module);
  char narrow[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, narrow, MAX_PATH);
  EXPECT_EQ(std::string(narrow, length), "C:\\Programme\\Q\xFC\\testmod.dll");
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModulesTest, ReinstallingALoadedModuleKeepsTheLoadedCopyWorking) {
  Install(u"testmod.dll", u"C:\\WINDOWS\\system32");
  HMODULE module = LoadLibraryW(u"testmod.dll");
  ASSERT_NE(module, nullptr);
  Install(u"testmod.dll", u"C:\\WINDOWS\\system32");
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "TestAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(1, 1), 2);
  EXPECT_TRUE(FreeLibrary(module));

  SetLastError(0);
  EXPECT_FALSE(platform::testing::InstallBuiltModule(u"nosuch.dll", u"C:\\WINDOWS\\system32"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(platform::testing::InstallBuiltModule(u"..\\testmod.dll", u"C:\\WINDOWS\\system32"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ModulesTest, ProcessExitSendsDetachWithTheExitFlag) {
  Install(u"testmod.dll", u"C:\\WINDOWS\\system32");
  std::string marker = (m_machine->Root() / "exit-marker").string();
  int status = platform::testing::RunInChild([&]() {
    ::setenv("QX_TEST_EXIT_MARKER", marker.c_str(), 1);
    if (!LoadLibraryW(u"testmod.dll")) return 1;
    std::exit(0);  // the process ends with the module loaded
  });
  EXPECT_EQ(status, 0);
  std::ifstream in(marker);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "testmod detach (exit)");
}

TEST_F(ModulesTest, FreeLibraryDuringProcessExitLeavesTheModuleMapped) {
  Install(u"testmod.dll", u"C:\\WINDOWS\\system32");
  Install(u"testdep.dll", u"C:\\WINDOWS\\system32");
  std::string report = (m_machine->Root() / "exit-report").string();
  int status = platform::testing::RunInChild([&]() {
    g_exitReport = new std::string(report);
    g_exitModule = LoadLibraryW(u"testmod.dll");
    if (!g_exitModule) return 1;
    // Exit handlers run last registered first: the loader's handler of the second load marks the
    // process as ending before this one frees the first module.
    std::atexit(&FreeFromAThreadAtExit);
    if (!LoadLibraryW(u"testdep.dll")) return 2;
    TakeEvents();
    std::exit(0);
  });
  EXPECT_EQ(status, 0);
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "freed add 5; testdep detach (exit); testmod detach (exit)");
}

// A module file replaced by a link to a host library between its lookup and its loading: the
// loader reads and maps the file it found, never what the link names.
class ModuleSwapTest : public ModulesTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(ModuleSwapTest, LoadsTheFileItFoundWhenALinkIsSwappedIn) {
  Install(u"testmod.dll", u"C:\\Mods");
  std::filesystem::path host;
  ASSERT_TRUE(platform::HostPathFromPlatform(u"C:\\Mods\\testmod.dll", host, nullptr));
  const char* built = std::getenv("QX_MODULE_DIR");
  ASSERT_NE(built, nullptr);
  std::filesystem::path outside = std::filesystem::path(built) / "testdep.dll";
  bool swapped = false;
  platform::testing::BeforeNextModuleRead([&] {
    std::filesystem::remove(host);
    std::filesystem::create_symlink(outside, host);
    swapped = true;
  });
  HMODULE module = LoadLibraryExW(u"C:\\Mods\\testmod.dll", nullptr, GetParam());
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_TRUE(swapped);
  WCHAR text[64] = {};
  EXPECT_EQ(LoadStringW(module, 1, text, 64), 14);
  EXPECT_EQ(std::u16string(text), u"testmod string");
  if (GetParam() == 0) {
    EXPECT_NE(GetProcAddress(module, "TestAdd"), nullptr);
    EXPECT_EQ(TakeEvents(), Strings{"testmod attach"});
    // What the host loader holds open for the module does not reach started programs.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(entry.path(), ec).filename() != "testmod.dll") continue;
      int fd = std::stoi(entry.path().filename().string());
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
    }
  }
  EXPECT_TRUE(FreeLibrary(module));
}

INSTANTIATE_TEST_SUITE_P(Loads, ModuleSwapTest, ::testing::Values(DWORD(0), DWORD(LOAD_LIBRARY_AS_DATAFILE)),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                           return std::string(info.param ? "ResourcesOnly" : "Image");
                         });

TEST_F(ModulesTest, ModulesLoadedOneAfterTheOtherAreEachThemselves) {
  // The host loader knows each module by the name of the descriptor it was mapped through; a
  // module unloaded before the next is loaded must not give the next one its name.
  Install(u"testmod.dll", u"C:\\Mods");
  Install(u"testquiet.dll", u"C:\\Mods");
  Install(u"testdep.dll", u"C:\\Mods");
  for (int round = 0; round < 2; ++round) {
    for (const char16_t* name : {u"testmod.dll", u"testquiet.dll", u"testdep.dll"}) {
      HMODULE module = LoadLibraryW((std::u16string(u"C:\\Mods\\") + name).c_str());
      ASSERT_NE(module, nullptr) << GetLastError();
      std::string file = platform::Utf16ToUtf8(name);
      std::vector<std::string> events = TakeEvents();
      ASSERT_FALSE(events.empty()) << file;
      EXPECT_EQ(events.front(), file.substr(0, file.find('.')) + " attach");
      EXPECT_EQ(FileName(module), std::u16string(u"C:\\Mods\\") + name);
      EXPECT_TRUE(FreeLibrary(module));
      TakeEvents();
    }
  }
}

}  // namespace

namespace {

struct ContextRow {
  const char* name;
  const char16_t* file;  // null: no source
  WORD resource;
  HANDLE expected;  // INVALID_HANDLE_VALUE for a failure, else any live handle
  DWORD error;
};

class ActivationContexts : public ModulesTest, public ::testing::WithParamInterface<ContextRow> {};

TEST_P(ActivationContexts, ComeFromAnAssemblyManifestOfTheModule) {
  const ContextRow& row = GetParam();
  Install(u"testmod.dll", kAppFolder);
  Install(u"testdep.dll", kAppFolder);
  std::u16string path = row.file ? std::u16string(kAppFolder) + u"\\" + row.file : u"";
  ACTCTXW context{};
  context.cbSize = sizeof(context);
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = row.file ? path.c_str() : nullptr;
  context.lpResourceName = MAKEINTRESOURCEW(row.resource);
  size_t live = platform::LiveActivationContexts();
  HANDLE handle = CreateActCtxW(&context);
  if (row.expected == INVALID_HANDLE_VALUE) {
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_EQ(platform::LiveActivationContexts(), live);
    return;
  }
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::ActivationContextSource(handle), path);
  // Two references: the context lives until the second release.
  EXPECT_TRUE(AddRefActCtx(handle));
  ReleaseActCtx(handle);
  EXPECT_EQ(platform::ActivationContextSource(handle), path);
  ReleaseActCtx(handle);
  EXPECT_EQ(platform::ActivationContextSource(handle), u"");
  EXPECT_EQ(platform::LiveActivationContexts(), live);
  EXPECT_FALSE(AddRefActCtx(handle));
  // The module was only read for its manifest.
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ActivationContexts,
    ::testing::Values(ContextRow{"assembly_manifest", u"testmod.dll", 2, nullptr, 0},
                      ContextRow{"not_an_assembly", u"testmod.dll", 3, INVALID_HANDLE_VALUE, ERROR_SXS_CANT_GEN_ACTCTX},
                      ContextRow{"no_such_manifest", u"testmod.dll", 7, INVALID_HANDLE_VALUE,
                                 ERROR_RESOURCE_NAME_NOT_FOUND},
                      ContextRow{"module_without_manifests", u"testdep.dll", 2, INVALID_HANDLE_VALUE,
                                 ERROR_RESOURCE_NAME_NOT_FOUND},
                      ContextRow{"missing_module", u"absent.dll", 2, INVALID_HANDLE_VALUE, ERROR_FILE_NOT_FOUND},
                      ContextRow{"no_source", nullptr, 2, INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER}),
    [](const ::testing::TestParamInfo<ContextRow>& info) { return std::string(info.param.name); });

}  // namespace
