// The dependent-file scan of the configuration import.
#include "DependentFileScan.h"

void ScanDependentFiles(LPCWSTR list, size_t units, LPCWSTR fileName, DependentFileScan* scan) {
  *scan = DependentFileScan{};
  // Null input leaves the reset scan: flags FALSE, paths empty.
  if (!list || !fileName) return;
  size_t at = 0;
  while (at < units && list[at]) {
    size_t end = at;
    while (end < units && list[end]) ++end;
    if (end == units) break;  // an entry without its terminator within the list is no entry
    const WCHAR* entry = list + at;
    const size_t length = end - at;
    const WCHAR* name = entry;
    const WCHAR* dot = nullptr;
    // The name follows the last backslash, and the extension starts at the last dot anywhere in
    // the entry, so C:\d\x.cfg gives x.cfg and .cfg.
    for (const WCHAR* c = entry; *c; ++c) {
      if (*c == u'\\') name = c + 1;
      if (*c == u'.') dot = c;
    }
    // A length under 256 leaves room for the terminator in path, and only the first match is kept.
    if (lstrcmpiW(name, fileName) == 0 && length < 256 && !scan->found) {
      scan->found = TRUE;
      lstrcpynW(scan->path, entry, 256);
    }
    if (dot && lstrcmpiW(dot, u".cfg") == 0) scan->configFile = TRUE;
    if (dot && lstrcmpiW(dot, u".exp") == 0) {
      scan->exportFile = TRUE;
      if (!scan->exportPath[0] && length < 260) lstrcpynW(scan->exportPath, entry, 260);
    }
    // Steps past the terminator, so an empty string there ends the list at the loop test.
    at = end + 1;
  }
}
