// CreateProcessW and GetCommandLineW: programs of the machine started as host processes.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Modules.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/internal/HostDescriptor.h"
#include "platform/internal/Paths.h"
#include "platform/internal/Processes.h"

using platform::FailBool;

extern char** environ;

namespace platform::shell {

namespace {

namespace fs = std::filesystem;

// The variables through which a started program learns what the platform gives every process:
// its machine, its platform path and its command line.
constexpr const char* kMachineVariable = "QX_MACHINE_ROOT";
constexpr const char* kApplicationVariable = "QX_APPLICATION_PATH";
constexpr const char* kCommandLineVariable = "QX_COMMAND_LINE";

constexpr size_t kMaxCommandLine = 32767;

constexpr DWORD kIgnoredFlags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | IDLE_PRIORITY_CLASS |
                                HIGH_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                                BELOW_NORMAL_PRIORITY_CLASS | ABOVE_NORMAL_PRIORITY_CLASS | CREATE_NO_WINDOW |
                                DETACHED_PROCESS;

struct Program {
  std::u16string platformPath;
  HostDescriptor file;  // the program's file, opened where the name was resolved
};

// The test's action for the next program start (platform/testing/SwapPoints.h).
std::mutex g_startPointLock;
std::function<void()> g_beforeStart;

void ProgramStartPoint() {
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> guard(g_startPointLock);
    action.swap(g_beforeStart);
  }
  if (action) action();
}

// Looks for one program name: a name with a folder as it stands, a bare name in the platform's
// search folders. ERROR_SUCCESS when it names a file, which is then open in `out`.
DWORD FindProgram(const std::u16string& name, Program& out) {
  std::vector<std::u16string> paths;
  if (name.find_first_of(u"\\/:") != std::u16string::npos) {
    paths.push_back(name);
  } else {
    std::u16string application = ApplicationPath();
    size_t slash = application.rfind(u'\\');
    if (slash != std::u16string::npos) paths.push_back(application.substr(0, slash) + u"\\" + name);
    WCHAR folder[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
    if (n && n < MAX_PATH) {
      std::u16string current(folder, n);
      if (current.back() != u'\\') current += u'\\';
      paths.push_back(current + name);
    }
    auto machine = CurrentMachine();
    if (machine) {
      paths.push_back(machine->SystemDirectory() + u"\\" + name);
      paths.push_back(machine->WindowsDirectory() + u"\\" + name);
    }
  }
  DWORD error = ERROR_FILE_NOT_FOUND;
  for (const auto& path : paths) {
    DWORD e = 0;
    std::u16string full = FullPlatformPath(path, &e);
    fs::path host;
    HostDescriptor file;
    if (!full.empty()) file = HostDescriptor(OpenPlatformFile(full, O_RDONLY, &host, &e));
    if (!file.Valid()) {
      error = e ? e : ERROR_PATH_NOT_FOUND;
      continue;
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
      // The program's path as the machine spells it (what GetModuleFileNameW reports).
      std::u16string stored = PlatformPathFromHost(host);
      out.platformPath = stored.empty() ? full : stored;
      out.file = std::move(file);
      return ERROR_SUCCESS;
    }
    error = ERROR_FILE_NOT_FOUND;  // a folder of that name
  }
  return error;
}

// True when the open file is a program the host can run: an ELF executable of the host's class
// and machine (a shared object without interpreter, such as a module, is not one).
bool IsHostExecutable(int fd) {
  Elf64_Ehdr header{};
  if (::pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
#if defined(__x86_64__)
  if (header.e_machine != EM_X86_64) return false;
#elif defined(__aarch64__)
  if (header.e_machine != EM_AARCH64) return false;
#endif
  if (header.e_type == ET_EXEC) return true;
  if (header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > 512) return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr ph{};
    if (::pread(fd, &ph, sizeof ph, off_t(header.e_phoff + uint64_t(i) * sizeof ph)) != ssize_t(sizeof ph))
      return false;
    if (ph.p_type == PT_INTERP) return true;
  }
  return false;
}

DWORD ErrorFromSpawn(int error) {
  switch (error) {
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;
  }
}

// The started program's environment: the caller's, with the machine, the program's platform path
// and its command line.
std::vector<std::string> ChildEnvironment(const Machine& machine, const std::u16string& program,
                                          const std::u16string& commandLine) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool ours = false;
    for (const char* name : {kMachineVariable, kApplicationVariable, kCommandLineVariable}) {
      size_t n = std::strlen(name);
      ours = ours || (entry.size() > n && entry.compare(0, n, name) == 0 && entry[n] == '=');
    }
    if (!ours) env.emplace_back(entry);
  }
  env.push_back(std::string(kMachineVariable) + "=" + machine.Root().string());
  env.push_back(std::string(kApplicationVariable) + "=" + Utf16ToUtf8(program));
  env.push_back(std::string(kCommandLineVariable) + "=" + Utf16ToUtf8(commandLine));
  return env;
}

BOOL StartProcess(LPCWSTR applicationName, LPWSTR commandLine, BOOL inheritHandles, DWORD flags, LPVOID environment,
                  LPCWSTR currentDirectory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
  if (!startup || !info || (!applicationName && !commandLine)) return FailBool(ERROR_INVALID_PARAMETER);
  // Handles of this stand-in live in the process that opened them, and a started program gets
  // the machine's own start folder and environment: what cannot be given is refused, not ignored.
  if (inheritHandles || environment || currentDirectory || (flags & ~kIgnoredFlags))
    return FailBool(ERROR_INVALID_PARAMETER);
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) return FailBool(ERROR_NOT_READY);

  std::u16string line = commandLine ? std::u16string(commandLine) : std::u16string();
  // The platform's limit of a command line (its terminator not counted).
  if (line.size() > kMaxCommandLine) return FailBool(ERROR_INVALID_PARAMETER);
  Program program;
  DWORD error = ERROR_FILE_NOT_FOUND;
  if (applicationName) {
    // Named outright: that file, relative to the current folder, with no extension added.
    std::u16string name(applicationName);
    error = name.find_first_of(u"\\/:") == std::u16string::npos ? FindProgram(u".\\" + name, program)
                                                                 : FindProgram(name, program);
    if (line.empty()) line = u"\"" + name + u"\"";
  } else {
    auto candidates = ProgramCandidates(line);
    if (candidates.empty()) return FailBool(ERROR_PATH_NOT_FOUND);
    bool reported = false;
    for (const auto& candidate : candidates) {
      DWORD e = FindProgram(candidate.name, program);
      if (e == ERROR_SUCCESS) {
        error = e;
        break;
      }
      // A longer name that takes in arguments with characters no file name has does not hide
      // why the program itself was not found.
      if (e != ERROR_INVALID_NAME || !reported) error = e;
      reported = true;
    }
  }
  if (error != ERROR_SUCCESS) return FailBool(error);

  const HostDescriptor& fd = program.file;
  if (!IsHostExecutable(fd.Get())) return FailBool(ERROR_BAD_EXE_FORMAT);
  // The machine's files carry no execute permission of their own: a program file is runnable.
  struct stat st {};
  if (::fstat(fd.Get(), &st) == 0 && (st.st_mode & S_IXUSR) == 0)
    (void)::fchmod(fd.Get(), (st.st_mode & 07777) | S_IXUSR | S_IXGRP | S_IXOTH);

  std::vector<std::string> args;
  for (const auto& a : SplitArguments(line)) args.push_back(Utf16ToUtf8(a));
  if (args.empty()) args.push_back(Utf16ToUtf8(program.platformPath));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(*machine, program.platformPath, line);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string image = fd.ProcPath();  // made before the spawn records, which nothing frees on a throw
  ProgramStartPoint();

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return FailBool(ERROR_NOT_ENOUGH_MEMORY);
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return FailBool(ERROR_NOT_ENOUGH_MEMORY);
  }
  // Nothing of the caller's but the standard streams reaches the program; it starts with no
  // signal blocked and default dispositions.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawn runs no fork handlers and the child runs nothing of ours before it executes the
  // program, so no lock of the stand-in can be inherited held. The program is the file checked
  // above, reached through this process's descriptor (the caller waits in posix_spawn until the
  // program is executed, so the descriptor is open then), never by its path again: a file
  // renamed or a link planted meanwhile changes nothing.
  int spawned = posix_spawn(&pid, image.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return FailBool(ErrorFromSpawn(spawned));

  ChildHandles handles;
  try {
    handles = AdoptChildProcess(pid);
  } catch (...) {
    // Without a process object nobody would reap it.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw;
  }
  info->hProcess = handles.process;
  info->hThread = handles.thread;
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The process's command line, read once.
std::u16string* g_commandLine = nullptr;
std::once_flag g_commandLineOnce;

std::u16string HostCommandLine() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::u16string line;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    std::u16string arg = Utf8ToUtf16(std::string_view(bytes).substr(start, end - start));
    if (!line.empty()) line += u' ';
    bool blank = arg.empty() || arg.find_first_of(u" \t") != std::u16string::npos;
    line += blank ? u"\"" + arg + u"\"" : arg;
    start = end + 1;
  }
  return line;
}

}  // namespace

}  // namespace platform::shell

namespace platform::testing {
void BeforeNextProgramStart(std::function<void()> action) {
  std::lock_guard<std::mutex> guard(shell::g_startPointLock);
  shell::g_beforeStart = std::move(action);
}
}  // namespace platform::testing

PLATFORM_API BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                                 LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags,
                                 LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                 LPPROCESS_INFORMATION lpProcessInformation) try {
  return platform::shell::StartProcess(lpApplicationName, lpCommandLine, bInheritHandles, dwCreationFlags,
                                       lpEnvironment, lpCurrentDirectory, lpStartupInfo, lpProcessInformation);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API LPWSTR GetCommandLineW() try {
  using namespace platform::shell;
  std::call_once(g_commandLineOnce, []() {
    const char* given = std::getenv(kCommandLineVariable);
    g_commandLine = new std::u16string(given ? platform::Utf8ToUtf16(given) : HostCommandLine());
  });
  return g_commandLine->data();
} catch (...) {
  static char16_t empty[1] = {0};
  return empty;
}
