// Writes one input as streak.ini into a machine folder and reads the destreak settings from it.
#include "StreakFuzzEntry.h"

#include <cstdlib>
#include <memory>

#include "CDestreakFilter.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

constexpr const char16_t* kFolder = u"C:\\streakfuzz";
constexpr const char16_t* kFile = u"C:\\streakfuzz\\streak.ini";

void EnsureMachine() {
  // Built once, on the first input, and kept for the whole fuzzing process, so every input uses
  // the same machine and folder.
  static std::unique_ptr<platform::testing::TempMachine> machine = [] {
    auto m = std::make_unique<platform::testing::TempMachine>();
    CreateDirectoryW(kFolder, nullptr);
    return m;
  }();
}

}  // namespace

int StreakFuzzOne(const uint8_t* data, size_t size) {
  EnsureMachine();
  // CREATE_ALWAYS truncates the previous input's file; an empty input skips WriteFile and leaves
  // an empty file.
  HANDLE file = CreateFileW(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  if (size > 0 && !WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr)) std::abort();
  CloseHandle(file);
  const DestreakSettings settings = ReadDestreakSettings(kFile);
  // Aborting turns an out-of-range setting into a crash that the fuzzer records.
  if (settings.restrictionRule < 0 || settings.restrictionRule > 5) std::abort();
  if (settings.meanSize != 3 && settings.meanSize != 5) std::abort();
  return 0;
}
