// Names and ordinal tables of the platform libraries the stand-in provides.
#include "SystemLibraries.h"

#include <cstring>

#include "platform/Text.h"

namespace platform {

namespace {

const char16_t* const kNames[] = {
    u"kernel32.dll", u"advapi32.dll", u"user32.dll",   u"gdi32.dll",    u"msimg32.dll", u"ole32.dll",
    u"oleaut32.dll", u"shell32.dll",  u"shlwapi.dll",  u"version.dll",  u"winspool.drv", u"spoolss.dll",
    u"setupapi.dll", u"hhctrl.ocx",   u"comctl32.dll", u"comdlg32.dll", u"ws2_32.dll",  u"printui.dll",
    u"sti.dll",      u"mpr.dll",      u"wininet.dll",
};

struct Ordinal {
  const char16_t* library;
  WORD ordinal;
  const char* name;
};

// Exports that callers look up by ordinal.
const Ordinal kOrdinals[] = {
    {u"hhctrl.ocx", 14, "HtmlHelpA"},
    {u"hhctrl.ocx", 15, "HtmlHelpW"},
};

// Exports whose C++ functions keep their names out of the process's C namespace: looked up by name,
// they answer through a C entry of another name.
struct Alias {
  const char16_t* library;
  const char* name;
  const char* symbol;
};

const Alias kAliases[] = {
    {u"ws2_32.dll", "getaddrinfo", "QxWs2_getaddrinfo"},
    {u"ws2_32.dll", "freeaddrinfo", "QxWs2_freeaddrinfo"},
    {u"ws2_32.dll", "getnameinfo", "QxWs2_getnameinfo"},
};

}  // namespace

const char* SystemLibrarySymbol(std::u16string_view fileName, const char* name) {
  for (const Alias& a : kAliases) {
    if (std::strcmp(a.name, name) == 0 && CompareNoCase(fileName, a.library) == 0) return a.symbol;
  }
  return name;
}

const char16_t* const* SystemLibraryNames(size_t& count) {
  count = sizeof kNames / sizeof kNames[0];
  return kNames;
}

bool IsSystemLibrary(std::u16string_view fileName) {
  for (const char16_t* name : kNames) {
    if (CompareNoCase(fileName, name) == 0) return true;
  }
  return false;
}

const char* SystemLibraryOrdinal(std::u16string_view fileName, WORD ordinal) {
  for (const Ordinal& o : kOrdinals) {
    if (o.ordinal == ordinal && CompareNoCase(fileName, o.library) == 0) return o.name;
  }
  return nullptr;
}

}  // namespace platform
