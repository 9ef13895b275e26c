// Host-application identification and the host-application table.
#include "CAppIdentifier.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kAny = 0xFFFFFFFF;
constexpr LONG kNotLookedUp = -2;

// The copy has at most `maxChars` units. LPTR zero-fills the block, so the unit after the copy is
// the terminator. Null comes back when allocation fails.
WCHAR* Duplicate(LPCWSTR text, int maxChars) {
  int n = std::min(lstrlenW(text), maxChars);
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(n + 1) * 2));
  if (copy) std::memcpy(copy, text, static_cast<size_t>(n) * 2);
  return copy;
}

}  // namespace

// LookUp checks the rows in order and takes the first one whose name and bounds match. The row
// count given in the constructor must equal the number of rows here.
const CAppIdentifier::Row CAppIdentifier::s_table[] = {
    {u"QUARKXPRESS", kAny, kAny, 4, 0x00000020},
    {u"QUARKXPRESS PASSPORT", kAny, kAny, 4, 0x00000020},
    {u"EXCEL", kAny, kAny, 4, 0x80008000},
    {u"PHOTOPNT", kAny, kAny, 4, 0x00001000},
    {u"PHOTOSHP", kAny, kAny, 4, 0x200B0001},
    {u"PHOTOSHOP", kAny, kAny, 4, 0x200B0001},
    {u"POWERPNT", kAny, kAny, 4, 0x80001000},
    {u"ACRORD32", kAny, kAny, 4, 0x00000200},
    {u"ACROBAT", kAny, kAny, 4, 0x0E020000},
    {u"ACAD", kAny, kAny, 4, 0x00000100},
    {u"devcaps2", kAny, kAny, 4, 0x00010000},
    {u"NOTEPAD", 0x0003000A, kAny, 4, 0x0C000002},
    {u"NOTEPAD", 0x0003000B, 0x0000FFFF, 4, 0x0C000002},
    {u"CORELDRW", kAny, kAny, 4, 0x0C030090},
    {u"SPOOLSV", kAny, kAny, 4, 0x20004000},
    {u"WINWORD", kAny, kAny, 4, 0x9C000200},
    {u"MSPUB", kAny, kAny, 4, 0x80000000},
    {u"MSACCESS", kAny, kAny, 4, 0x10000200},
    {u"ADOBE_IL", 0x00040000, 0x00000000, 4, 0x0C210000},
    {u"FREEHAND 8", kAny, kAny, 4, 0x00010018},
    {u"FREEHAND 9", kAny, kAny, 4, 0x00010018},
    {u"ILLUSTRA", 0x0004000A, 0x00000000, 4, 0x0C210021},
    {u"ILLUSTRA", kAny, kAny, 4, 0x00010021},
    {u"ImageReady", kAny, kAny, 4, 0x00010000},
    {u"MAPINFOW", kAny, kAny, 4, 0x00010000},
    {u"VectorWorks Viewer", kAny, kAny, 4, 0x00010000},
    {u"InDesign", kAny, kAny, 4, 0x00010000},
    {u"OUTLOOK", kAny, kAny, 4, 0x40000000},
    {u"PRDEVICECAPABILITIES", kAny, kAny, 4, 0x00040000},
    {u"PRINTDRVSTRESS", kAny, kAny, 4, 0x00000002},
};

// The quirk cache starts at the not-looked-up mark, so the first GetQuirkBits runs LookUp.
CAppIdentifier::CAppIdentifier() : m_table(s_table), m_rowCount(30), m_quirkBits(kNotLookedUp) {}

CAppIdentifier::~CAppIdentifier() {
  // The strings come from LocalAlloc through Duplicate or SetModuleName, or are still null, which
  // LocalFree accepts.
  LocalFree(m_ansiFileName);
  LocalFree(m_modulePath);
  LocalFree(m_hostName);
  LocalFree(m_fileDescription);
  m_rowCount = 0;
  m_quirkBits = kNotLookedUp;
}

BOOL CAppIdentifier::Identify() {
  // Resetting the cache makes the next GetQuirkBits look up the name found by this call.
  m_quirkBits = kNotLookedUp;
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  // The three steps are separate statements, so each runs even when an earlier one fails; the
  // result is TRUE only when all succeed.
  BOOL names = SetModuleName(path);
  BOOL where = SetModulePath(path);
  BOOL description = ReadVersionString(path, 0);
  return names && where && description;
}

BOOL CAppIdentifier::SetModuleName(LPCWSTR path) {
  const WCHAR* slash = wcsrchr16(path, u'\\');
  // A path with no backslash leaves both names as they were.
  if (!slash) return FALSE;
  WCHAR file[MAX_PATH];
  lstrcpynW(file, slash + 1, MAX_PATH - 1);
  // The first call sizes the UTF-8 buffer, terminator included. For a file name of "Name.exe", the
  // ANSI field keeps "Name.exe" with its extension, while the host name below becomes "NAME".
  int bytes = WideCharToMultiByte(65001 /*CP_UTF8*/, 0, file, -1, nullptr, 0, nullptr, nullptr);
  if (bytes > 0) {
    LocalFree(m_ansiFileName);
    m_ansiFileName = static_cast<CHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(bytes)));
    if (m_ansiFileName) WideCharToMultiByte(65001, 0, file, -1, m_ansiFileName, bytes, nullptr, nullptr);
  }
  WCHAR* dot = wcsrchr16(file, u'.');
  // With no dot, the ANSI name has already been replaced but the host name is left as it was, and
  // the result is FALSE.
  if (!dot) return FALSE;
  *dot = 0;
  CharUpperW(file);
  LocalFree(m_hostName);
  m_hostName = Duplicate(file, MAX_PATH - 1);
  return m_hostName != nullptr;
}

BOOL CAppIdentifier::SetModulePath(LPCWSTR path) {
  // The same path keeps the existing copy rather than allocating again.
  if (m_modulePath && lstrcmpW(m_modulePath, path) == 0) return TRUE;
  LocalFree(m_modulePath);
  m_modulePath = Duplicate(path, MAX_PATH - 1);
  return m_modulePath != nullptr;
}

BOOL CAppIdentifier::ReadVersionString(LPCWSTR path, int /*index*/) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (!size) return FALSE;
  auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, size));
  if (!block) return FALSE;
  BOOL ok = FALSE;
  void* value = nullptr;
  UINT length = 0;
  if (GetFileVersionInfoW(path, 0, size, block) && VerQueryValueW(block, u"\\", &value, &length)) {
    // These defaults apply when the block has no Translation entry. They format to the key
    // \StringFileInfo\040904e4\FileDescription.
    WORD language = 1033, codePage = 1252;
    // The entry is a list of 4-byte language and code-page pairs, and only the first pair is used.
    if (VerQueryValueW(block, u"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
      std::memcpy(&language, value, 2);
      std::memcpy(&codePage, static_cast<BYTE*>(value) + 2, 2);
    }
    WCHAR key[64];
    wnsprintfW(key, std::size(key), u"\\StringFileInfo\\%04x%04x\\FileDescription", language, codePage);
    if (VerQueryValueW(block, key, &value, &length) && value) {
      LocalFree(m_fileDescription);
      m_fileDescription = Duplicate(static_cast<const WCHAR*>(value), MAX_PATH - 1);
      ok = m_fileDescription != nullptr;
    }
  }
  LocalFree(block);
  return ok;
}

BOOL CAppIdentifier::MatchesRow(LPCWSTR hostName, DWORD ver1, DWORD ver2, int row) const {
  if (row < 0 || row >= m_rowCount) return FALSE;
  const Row& r = m_table[row];
  if (!(r.matchFlags & 4) || _wcsicmp(r.name, hostName) != 0) return FALSE;
  // Versions of kAny on both sides match any row of the name. A row whose bound2 is kAny compares
  // only bound1; otherwise both versions must equal both bounds.
  if (ver1 == kAny && ver2 == kAny) return TRUE;
  if (r.bound1 == kAny && r.bound2 == kAny) return TRUE;
  if (ver1 == r.bound1 && r.bound2 == kAny) return TRUE;
  return ver1 == r.bound1 && ver2 == r.bound2;
}

DWORD CAppIdentifier::LookUp(LPCWSTR hostName) const {
  if (!hostName) return 0;
  for (int row = 0; row < m_rowCount; ++row) {
    // The versions passed are 0 and 0, so a row with both bounds kAny matches, while a bounded row
    // matches only when its bound1 is 0. Of two rows sharing a name, with the first bounded to a
    // nonzero version, the second row's bits are the result.
    if (_wcsicmp(m_table[row].name, hostName) == 0 && MatchesRow(hostName, 0, 0, row)) return m_table[row].quirks;
  }
  return 0;
}

DWORD CAppIdentifier::GetQuirkBits() {
  // The cached value holds until Identify resets it, so a later change of m_hostName alone is not
  // seen.
  if (m_quirkBits != kNotLookedUp) return static_cast<DWORD>(m_quirkBits);
  m_quirkBits = static_cast<LONG>(LookUp(m_hostName));
  return static_cast<DWORD>(m_quirkBits);
}

DWORD CAppIdentifier::GetQuirkBitsForName(LPCSTR ansiFileName) {
  if (!ansiFileName) return 0;
  WCHAR name[MAX_PATH] = {};
  if (MultiByteToWideChar(CP_ACP, 0, ansiFileName, -1, name, MAX_PATH) <= 0) return 0;
  name[MAX_PATH - 1] = 0;
  // Only the last dot is cut, so "report.v2.exe" is looked up as "REPORT.V2".
  WCHAR* dot = wcsrchr16(name, u'.');
  if (dot) *dot = 0;
  CharUpperW(name);
  return LookUp(name);
}
