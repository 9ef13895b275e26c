// Test hooks for the spooler (platform/testing/Spooler.h).
#include "platform/testing/Spooler.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/internal/Paths.h"
#include "platform/internal/SystemScope.h"

namespace platform::testing {

void SetPrinterAdministrators(std::u16string_view printer, const std::vector<std::u16string>& users) {
  SystemScope system;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + std::u16string(printer);
  std::u16string list;
  for (const auto& u : users) list += u + u'\0';
  list += u'\0';
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return;
  RegSetValueExW(h, u"Administrators", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                 static_cast<DWORD>(list.size() * 2));
  RegCloseKey(h);
}

std::u16string SpoolFilePath(DWORD jobId) {
  char name[32];
  std::snprintf(name, sizeof(name), "FP%05u.SPL", static_cast<unsigned>(jobId));
  return u"C:\\WINDOWS\\system32\\spool\\PRINTERS\\" + Utf8ToUtf16(name);
}

std::string ReadSpoolFile(DWORD jobId) {
  std::filesystem::path host;
  DWORD error = 0;
  if (!HostPathFromPlatform(SpoolFilePath(jobId), host, &error)) return {};
  std::ifstream file(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace platform::testing
