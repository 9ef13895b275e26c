// Trace settings in the registry and reading the log back, for the trace library's tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "DRIVERLib.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Registry.h"

namespace tracetest {

// Writes the trace settings the library reads for `clsid` into a key named by the CLSID's braced
// text. LogEnabled and LogDestination are always written; LogLevel is written only for a non-null
// level, LogFile for a non-null file and LogWaitTimeout for a non-zero timeout, so a test can
// leave any of them unset.
inline void WriteSettings(REFCLSID clsid, DWORD enabled, DWORD destination, const DWORD* level, const char* file,
                          DWORD waitTimeout = 0) {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(clsid, text, CHARS_IN_GUID);
  std::u16string path = u"Software\\Corvane\\Lumivex\\Ardel\\";
  path += text;
  HKEY key = nullptr;
  // ASSERT_EQ returns from this void function on failure, so no value is written through a key
  // that was never opened.
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  auto dword = [&](const char* name, DWORD v) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  };
  dword("LogEnabled", enabled);
  dword("LogDestination", destination);
  if (level) dword("LogLevel", *level);
  if (waitTimeout) dword("LogWaitTimeout", waitTimeout);
  // The byte count includes the terminating zero, e.g. "C:\\banner.log" is 13 characters plus 1.
  if (file) RegSetValueExA(key, "LogFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), DWORD(strlen(file) + 1));
  RegCloseKey(key);
}

// The log file's text as stored (CR LF line ends).
inline std::string ReadLog(const char* platformPath) {
  // The write share lets the log be read while the trace library may still hold it open.
  HANDLE h = CreateFileA(platformPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  // A log that was never created reads as empty text, which a filtered level expects.
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) text.append(buf, n);
  CloseHandle(h);
  return text;
}

// Replaces the parts that change from run to run: ids, the program path and elapsed times.
inline std::string ReplaceAfter(std::string text, const std::string& marker, const std::string& stopChars,
                                const std::string& with) {
  // Each text after `marker`, up to the first of `stopChars`, becomes `with`: "PID=1234, x" gives
  // "PID=<pid>, x". A marker with no stop character after it ends the scan.
  size_t pos = 0;
  while ((pos = text.find(marker, pos)) != std::string::npos) {
    size_t start = pos + marker.size();
    size_t end = text.find_first_of(stopChars, start);
    if (end == std::string::npos) break;
    text.replace(start, end - start, with);
    // Scanning resumes after the replacement, so a `with` holding the marker is not replaced
    // again.
    pos = start + with.size();
  }
  return text;
}

inline std::string Normalise(const std::string& text) {
  std::string t = ReplaceAfter(text, "PID=", ",* ", "<pid>");
  t = ReplaceAfter(t, "TID=", " ", "<tid>");
  return ReplaceAfter(t, "Elapsed Time = ", " ", "<ms>");
}

}  // namespace tracetest
