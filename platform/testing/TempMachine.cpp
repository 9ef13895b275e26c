// Temporary machines and forked child processes for tests.
#include "platform/testing/TempMachine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace platform::testing {

namespace fs = std::filesystem;

namespace {

// Creates a unique qxmachine-XXXXXX directory under QX_TEST_TMP, or under the system temp
// directory when that variable is unset or empty. mkdtemp fills in the Xs inside the string, so
// the returned path is the created one. Throws std::runtime_error on failure.
fs::path NewTempRoot() {
  const char* base = std::getenv("QX_TEST_TMP");
  fs::path dir = base && *base ? fs::path(base) : fs::temp_directory_path();
  std::string pattern = (dir / "qxmachine-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  return pattern;
}

}  // namespace

// Opens the machine on a fresh root and makes it current at once.
TempMachine::TempMachine() : m_machine(Machine::Open(NewTempRoot())) { SetCurrentMachine(m_machine); }

TempMachine::TempMachine(const MachineProfile& profile) : TempMachine() { m_machine->SetProfile(profile); }

// Clears the current machine only if it is still this one, so a machine set later stays current.
// The root is removed unless QX_KEEP_MACHINES is set, and removal errors are ignored.
TempMachine::~TempMachine() {
  if (CurrentMachine() == m_machine) SetCurrentMachine(nullptr);
  if (!std::getenv("QX_KEEP_MACHINES")) {
    std::error_code ec;
    fs::remove_all(m_machine->Root(), ec);
  }
}

// The child runs body and leaves through _exit with its result, so no destructors or atexit
// handlers run there; an exception becomes exit code 99. The parent gets the child's pid.
int StartChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int rc = 1;
    try {
      rc = body();
    } catch (...) {
      rc = 99;
    }
    ::_exit(rc);
  }
  return pid;
}

// Retries waitpid while it is interrupted by a signal. A normal exit returns its code, death by a
// signal returns 128 plus the signal number (signal 9 gives 137), and anything else returns -1.
int WaitChild(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Forks, then blocks until that child ends, and returns its status as WaitChild reports it.
int RunInChild(const std::function<int()>& body) { return WaitChild(StartChild(body)); }

}  // namespace platform::testing
