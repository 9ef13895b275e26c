// The helper's printer short name, the first argument of the configuration library's start call.
#include <algorithm>

#include "CDriverHelper.h"

BOOL CDriverHelper::GetPrinterShortName(LPCWSTR fullName, WCHAR** shortName) {
  if (!shortName) return FALSE;
  *shortName = nullptr;
  if (!fullName) return FALSE;
  const int room = lstrlenW(fullName) + 1;
  auto* out = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<size_t>(room) * sizeof(WCHAR)));
  if (!out) return FALSE;
  WCHAR name[256];
  lstrcpynW(name, fullName, 256);
  for (WCHAR* c = name; *c; ++c) {
    if (*c == u',') {
      *c = 0;
      break;
    }
  }
  const int length = lstrlenW(name);
  // A connection behind the machine part: a second pair of backslashes after the leading pair.
  const int from = length >= 2 && name[0] == u'\\' && name[1] == u'\\' ? 2 : 0;
  for (int i = from; i + 1 < length; ++i) {
    if (name[i] == u'\\' && name[i + 1] == u'\\') {
      lstrcpynW(out, name + i + 1, room);
      *shortName = out;
      return TRUE;
    }
  }
  // The second piece between backslashes; a name without a machine part is its own short name.
  const WCHAR* pieces[2] = {nullptr, nullptr};
  int found = 0;
  for (int i = 0; i < length && found < 2;) {
    while (i < length && name[i] == u'\\') ++i;
    if (i >= length) break;
    pieces[found++] = name + i;
    while (i < length && name[i] != u'\\') ++i;
  }
  if (found == 2) {
    int n = 0;
    while (pieces[1][n] && pieces[1][n] != u'\\') ++n;
    lstrcpynW(out, pieces[1], std::min(n + 1, room));
  } else {
    lstrcpynW(out, name, room);
  }
  *shortName = out;
  return TRUE;
}
