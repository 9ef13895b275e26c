// The network check's surroundings for tests: the two discovery peers installed in the machine,
// trace lines sent to the debugger output, and the keys of an installed network scanner.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetDiscoverySettings.h"
#include "ScannerTestSupport.h"
#include "platform/Base.h"
#include "platform/Modules.h"
#include "platform/SetupApi.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/DebugOutput.h"

namespace nettest {

constexpr const char* kSettingsPath = "Software\\Corvane\\Imagivo\\Quov Settings";

// Netprobe.dll in the system folder, where a bare name finds it.
inline void InstallNetprobe() {
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"Netprobe.dll", u"C:\\WINDOWS\\system32"));
}

// The rediscovery service, installed and registered as an in-process server.
inline void InstallNetRed() {
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"netred.dll", u"C:\\Program Files\\NetRed"));
  HMODULE module = LoadLibraryW(u"C:\\Program Files\\NetRed\\netred.dll");
  ASSERT_NE(nullptr, module);
  auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, "DllRegisterServer"));
  ASSERT_NE(nullptr, reg);
  EXPECT_EQ(S_OK, reg());
  FreeLibrary(module);
}

// Every trace line of the scanner side (any class identifier's settings) goes to the debugger
// output, which the test reads; call before the first traced object of the test is made.
inline void TraceToDebugOutput() {
  for (const char* clsid : {"{00000000-0000-0000-0000-000000000000}", "{7C3E5A11-4B2D-4E8F-9A61-2D53C87F1001}"}) {
    std::string path = std::string("Software\\Corvane\\Lumivex\\Ardel\\") + clsid;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    for (auto [name, value] : {std::pair{"LogEnabled", 1u}, {"LogDestination", 2u}, {"LogLevel", 0xFFFFFFFFu}})
      RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  platform::testing::ClearDebugOutput();
}

// The trace lines written since TraceToDebugOutput, without their indentation by nesting (five
// blanks a level; the lines' own leading blanks stay).
inline std::vector<std::string> TraceLines() {
  std::vector<std::string> lines;
  std::string all = platform::testing::DebugOutput();
  for (size_t start = 0, end; start < all.size(); start = end + 1) {
    end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    while (line.compare(0, 5, "     ") == 0) line.erase(0, 5);
    lines.push_back(line);
  }
  return lines;
}

// Whether `expected` appear in the trace in this order (other lines between them).
inline ::testing::AssertionResult TracedInOrder(const std::vector<std::string>& expected) {
  std::vector<std::string> lines = TraceLines();
  size_t at = 0;
  for (const std::string& want : expected) {
    while (at < lines.size() && lines[at] != want) ++at;
    if (at == lines.size()) {
      std::string all;
      for (const std::string& l : lines) all += l + "\n";
      return ::testing::AssertionFailure() << "missing or out of order: \"" << want << "\" in\n" << all;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

inline bool Traced(const std::string& line) {
  for (const std::string& l : TraceLines())
    if (l == line) return true;
  return false;
}

// A value of the per-user settings key of device 0000 with model MODEL ("" when missing).
inline std::string SettingsValue(const char* name, const char* subkey = "0000_MODEL") {
  std::string path = std::string(kSettingsPath) + "\\" + subkey;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char value[300] = {};
  DWORD size = sizeof value - 1;
  RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return value;
}

inline void SetSettingsValue(const char* name, const char* text, const char* subkey = "0000_MODEL") {
  std::string path = std::string(kSettingsPath) + "\\" + subkey;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
  RegCloseKey(key);
}

}  // namespace nettest
