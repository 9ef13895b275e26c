// The engine's global text helpers: numbers, lists and command-line pieces.
#include "SetupGlobals.h"

#include <cstring>
#include <string>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Threads.h"

DWORD StringToNumber(const char* text) { return ParseNumberText(text, false); }

bool IsInList(const char* list, const char* item, const char* separators) {
  if (!list || !*list || !item || !*item || !separators || !*separators) return false;
  std::string text(list);
  size_t start = 0;
  // Using `<=` lets a trailing empty entry be compared too; "A; b ;C" split at ";" matches "B"
  // after trimming.
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string::npos) end = text.size();
    if (EqualNoCaseAnsi(TrimChars(std::string_view(text).substr(start, end - start), " \t"), item)) return true;
    start = end + 1;
  }
  return false;
}

bool TokenizeCommandLine(const char* text, const char* separators, int index, char* out, size_t size) {
  if (!text || !*text || !separators || !*separators || !out || size == 0 || index < 0) return false;
  std::string line(text);
  int piece = 0;
  // Leading separators are skipped and runs of them count as one, so "a  b" with " " gives "b" for
  // index 1.
  size_t at = line.find_first_not_of(separators);
  while (at != std::string::npos) {
    size_t end = line.find_first_of(separators, at);
    if (end == std::string::npos) end = line.size();
    if (piece == index) {
      CopyBounded(out, size, line.substr(at, end - at).c_str());
      return true;
    }
    ++piece;
    at = line.find_first_not_of(separators, end);
  }
  return false;
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  // A null argv gives an empty line.
  for (int i = 1; i < argc && argv; ++i) {
    std::string argument;
    for (const char* c = argv[i] ? argv[i] : ""; *c; ++c) {
      if (*c != '"') argument += *c;
    }
    size_t head = 0;
    // The two-character head stays outside the quotes: "/AC:\My Dir" becomes `/A"C:\My Dir"`,
    // while "/S" stays "/S" since its value is empty.
    if (argument.size() >= 2 && (argument[0] == '/' || argument[0] == '-')) head = 2;
    std::string_view value = std::string_view(argument).substr(head);
    // A value holding "/" or "-" is quoted because SplitOptions would otherwise split it there; an
    // empty plain argument becomes `""`.
    bool quote = (head == 0 && value.empty()) || value.find_first_of(" \t/-") != std::string_view::npos;
    if (i > 1) line += ' ';
    line += argument.substr(0, head);
    if (quote) {
      line += '"';
      line += value;
      line += '"';
    } else {
      line += value;
    }
  }
  return line;
}

bool IsWow64() {
  BOOL wow64 = FALSE;
  // A failing IsWow64Process also answers false.
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

int GetMediaType(const char* path) {
  std::string root = path ? path : GetInstallEnv().m_cstrSrcDir.c_str();
  size_t slash = root.find('\\');
  if (slash == std::string::npos) return 0;
  // The root keeps its backslash, e.g. "D:\setup" asks about "D:\".
  switch (GetDriveTypeA(root.substr(0, slash + 1).c_str())) {
    case DRIVE_REMOVABLE: return 1;
    case DRIVE_FIXED: return 2;
    case DRIVE_CDROM: return 3;
    case DRIVE_RAMDISK: return 4;
    case DRIVE_REMOTE: return 5;
    default: return 0;
  }
}
