// The services the engine asks of the front end, as the engine's tests provide them: a dump file
// they choose and plain file positioning. (The minidriver's tests link the front end's own.)
#include <string>

#include "FrontEndServices.h"
#include "platform/Files.h"

namespace {
std::u16string g_dumpPath;
}

// Declared with the doubles (FrontEndDouble.h).
void SetCookedDumpPath(const std::u16string& path) { g_dumpPath = path; }

HANDLE GetCookedDumpFile() {
  if (g_dumpPath.empty()) return nullptr;
  HANDLE h = CreateFileW(g_dumpPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

DWORD SeekFile(HANDLE file, uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  if (SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) == 0xFFFFFFFFu &&
      GetLastError() != 0)
    return GetLastError();
  return 0;
}
