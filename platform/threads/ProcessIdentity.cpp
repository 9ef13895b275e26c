// Ids of the calling process and thread, and liveness checks through /proc.
#include "ProcessIdentity.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

// Reads the state letter and start time of /proc/<path>/stat. False when it cannot be read.
bool ReadStat(const std::string& path, char& state, uint64_t& startTime) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return false;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name (field 2) may hold blanks and parentheses: fields resume after the last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) return false;
  ++p;
  // Field 3 is the state; field 22 the start time.
  int field = 2;
  while (*p && field < 22) {
    while (*p == ' ') ++p;
    ++field;
    if (field == 3) state = *p;
    if (field == 22) {
      startTime = std::strtoull(p, nullptr, 10);
      return true;
    }
    while (*p && *p != ' ') ++p;
  }
  return false;
}

// Filled at first use; two first callers store the same values.
std::atomic<int32_t> g_pid{0};
std::atomic<uint64_t> g_startTime{0};
thread_local DWORD t_threadId = 0;

// Without /proc (an unusual host) only the process id can be checked.
bool ProcAvailable() {
  static const bool available = ::access("/proc/self/stat", R_OK) == 0;
  return available;
}

}  // namespace

void ResetIdentityAfterFork() {
  g_pid.store(0);
  t_threadId = 0;  // the forking thread is the child's only thread, with a new id
}

ProcessIdentity CurrentProcessIdentity() {
  ProcessIdentity id;
  id.pid = g_pid.load();
  if (id.pid != 0) {
    id.startTime = g_startTime.load();
    return id;
  }
  id.pid = int32_t(::getpid());
  char state = 0;
  ReadStat("/proc/self/stat", state, id.startTime);
  g_startTime.store(id.startTime);
  g_pid.store(id.pid);
  return id;
}

DWORD CurrentThreadIdentity() {
  if (t_threadId == 0) t_threadId = DWORD(::syscall(SYS_gettid));
  return t_threadId;
}

bool ProcessIdentityOf(int32_t pid, ProcessIdentity& out) {
  char state = 0;
  uint64_t startTime = 0;
  if (pid <= 0 || !ReadStat("/proc/" + std::to_string(pid) + "/stat", state, startTime)) return false;
  out.pid = pid;
  out.startTime = startTime;
  return true;
}

bool ProcessAlive(const ProcessIdentity& process) {
  if (process.pid <= 0) return false;
  if (::kill(process.pid, 0) != 0 && errno == ESRCH) return false;
  if (!ProcAvailable()) return true;
  char state = 0;
  uint64_t startTime = 0;
  if (!ReadStat("/proc/" + std::to_string(process.pid) + "/stat", state, startTime)) return false;
  if (state == 'Z' || state == 'X') return false;
  return startTime == process.startTime;
}

bool ThreadAlive(int32_t pid, DWORD tid) {
  if (!ProcAvailable()) return true;  // thread ends are then known only from the thread itself
  char state = 0;
  uint64_t startTime = 0;
  if (!ReadStat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat", state, startTime))
    return false;
  return state != 'Z' && state != 'X';
}

}  // namespace platform
