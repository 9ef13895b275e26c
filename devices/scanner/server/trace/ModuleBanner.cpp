// The module banner: path and file version of the module that holds this code.
#include "ModuleBanner.h"

#include <cstdio>
#include <cstring>

#include "platform/Modules.h"
#include "platform/Resources.h"

namespace {

constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

// Adds five blanks per open scope. The banner is built only after BeginLine has let the level
// through, so a filtered level costs no module lookups.
void WriteIndentedLine(CTraceLog* log, DWORD level, const char* text, bool banner) {
  if (!log) return;
  LONG depth = TraceNesting();
  CTraceLog::Line* line = log->BeginLine(level);
  if (!line) return;
  for (LONG i = 0; i < depth; ++i) line->text += "     ";
  if (banner) {
    std::string built;
    FormatModuleBanner(log, &built);
    line->text += built;
  } else {
    line->text += text;
  }
  line->text += "\n";
  log->WriteLine(line);
}

// The file version of the fixed block found in the version resource, or false.
bool ModuleFileVersion(HMODULE module, char* out, size_t size) {
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  // The length is only used once the locked bytes exist; when locking fails the function returns
  // false just below.
  DWORD length = SizeofResource(module, info);
  if (!bytes) return false;
  // The signature starts the fixed block: signature, structure version, then the two file
  // version words.
  for (DWORD at = 0; at + 16 <= length; at += 4) {
    // Steps four bytes at a time while 16 bytes remain from `at`; memcpy reads each word without
    // any alignment needs.
    DWORD word = 0;
    std::memcpy(&word, bytes + at, 4);
    if (word != kFixedFileInfoSignature) continue;
    DWORD ms = 0, ls = 0;
    std::memcpy(&ms, bytes + at + 8, 4);
    std::memcpy(&ls, bytes + at + 12, 4);
    std::snprintf(out, size, "%d.%d.%d.%d", int(ms >> 16), int(ms & 0xFFFF), int(ls >> 16), int(ls & 0xFFFF));
    return true;
  }
  return false;
}

}  // namespace

// Null text is written as an empty indented line.
void TraceLine(CTraceLog* log, const char* text) { WriteIndentedLine(log, TRACE_LEVEL_TEXT, text ? text : "", false); }

void TraceModuleBanner(CTraceLog* log, DWORD level) { WriteIndentedLine(log, level, nullptr, true); }

void FormatModuleBanner(CTraceLog*, std::string* text) {
  if (!text) return;
  *text = "Module: ";
  // GetModuleHandleExA is looked up at run time; when it is not found, the whole text is replaced
  // rather than appended to.
  HMODULE kernel = LoadLibraryA("kernel32.dll");
  FARPROC lookup = kernel ? GetProcAddress(kernel, "GetModuleHandleExA") : nullptr;
  if (!lookup) {
    if (kernel) FreeLibrary(kernel);
    *text = "Module information not available";
    return;
  }
  auto getHandle = reinterpret_cast<BOOL(WINAPI*)(DWORD, LPCSTR, HMODULE*)>(lookup);
  HMODULE self = nullptr;
  // Passing this function's own address finds the module holding this code, and the
  // unchanged-refcount flag means that handle needs no FreeLibrary.
  if (!getHandle(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                 reinterpret_cast<LPCSTR>(&FormatModuleBanner), &self)) {
    FreeLibrary(kernel);
    *text = "Cannot load module";
    return;
  }
  FreeLibrary(kernel);
  char path[261] = {};
  DWORD n = GetModuleFileNameA(self, path, 260);
  // The returned count is clamped to 260, and path has 261 slots, so the terminator always fits.
  path[n < 260 ? n : 260] = 0;
  *text += path;
  *text += ", Version: ";
  char version[64];
  // Without a version the text ends in ", Version: ".
  if (ModuleFileVersion(self, version, sizeof version)) *text += version;
}
