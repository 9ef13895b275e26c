// Names and ordinal tables of the platform libraries the stand-in provides.
#include "SystemLibraries.h"

#include "platform/Text.h"

namespace platform {

namespace {

const char16_t* const kNames[] = {
    u"kernel32.dll", u"advapi32.dll", u"user32.dll",   u"gdi32.dll",    u"msimg32.dll", u"ole32.dll",
    u"oleaut32.dll", u"shell32.dll",  u"shlwapi.dll",  u"version.dll",  u"winspool.drv", u"spoolss.dll",
    u"setupapi.dll", u"hhctrl.ocx",   u"comctl32.dll", u"comdlg32.dll", u"ws2_32.dll",  u"printui.dll",
    u"sti.dll",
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

}  // namespace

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
