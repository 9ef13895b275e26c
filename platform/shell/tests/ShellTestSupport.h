// Shared by the shell tests: the test program installed in a machine and what it recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"

namespace shelltest {

// Copies the built test program to the platform path `path` (its folder is created).
inline bool InstallPeer(const std::u16string& path) {
  size_t slash = path.rfind(u'\\');
  std::u16string folder = path.substr(0, slash);
  if (!platform::testing::InstallBuiltModule(u"qxshellpeer.exe", folder)) return false;
  std::u16string built = folder + u"\\qxshellpeer.exe";
  if (built == path) return true;
  return MoveFileExW(built.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// The text of a file of the machine (empty when it cannot be read).
inline std::string ReadMachineFile(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
  CloseHandle(f);
  return text;
}

// The lines a started test program recorded beside itself, without their "key=" part for `key`.
inline std::vector<std::string> Recorded(const std::u16string& folder, const std::string& key) {
  std::string text = ReadMachineFile(folder + u"\\started.txt");
  std::vector<std::string> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.compare(0, key.size() + 1, key + "=") == 0) values.push_back(line.substr(key.size() + 1));
    start = end + 1;
  }
  return values;
}

// Runs a command line to its end; the exit code, or -1 when it did not start (last error kept).
inline long RunToEnd(const std::u16string& commandLine) {
  std::u16string line = commandLine;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return long(code);
}

}  // namespace shelltest
