// The font installer's reading side: PFM and PCM files from a folder the user picks and the
// installed external font file. Offsets, sizes, counts and strings in them are the files' own, so
// every read stays inside the bytes mapped (and inside a PFM's own dfSize).
#include "CFontInstaller.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PfmReader.h"
#include "platform/FileMapping.h"

namespace {

// The part of the escape that selects the font for the PDL, or nothing when it has none.
bool UsableEscape(DWORD pdl, const std::string& escape, std::string* used) {
  // A selection escape has to start with ESC for PDL 1 or with '!' for PDL 2. An empty string
  // never qualifies.
  auto startsRight = [&](const std::string& s) {
    return !s.empty() && ((pdl == 1 && s[0] == '\x1B') || (pdl == 2 && s[0] == '!'));
  };
  // Any other PDL gets no escape, so GetSoftFontName returns null for every PFM.
  if (pdl != 1 && pdl != 2) return false;
  if (startsRight(escape)) {
    *used = escape;
    return true;
  }
  // When the escape itself does not start right, only the text after the first "~XL~" is tried.
  // For example, with PDL 2, "abc~XL~!x" yields "!x".
  size_t marker = escape.find("~XL~");
  if (marker == std::string::npos) return false;
  std::string after = escape.substr(marker + 4);
  if (!startsRight(after)) return false;
  *used = after;
  return true;
}

// Appends into an 80-byte name buffer and stops at 79 characters, so the terminator at most lands
// at index 79. Text past that is silently dropped.
void AppendBounded(CHAR* name, const char* text) {
  size_t n = std::strlen(name);
  for (size_t i = 0; text[i] && n < 79; ++i) name[n++] = text[i];
  name[n] = 0;
}

}  // namespace

CFontInstaller::CFontInstaller() {
  for (HWND& w : m_windows) w = nullptr;
}

CFontInstaller::~CFontInstaller() { FreeFontList(); }

void CFontInstaller::AppendStyleSuffix(CHAR* name, const CHAR* escape) {
  if (!name || !escape) return;
  std::string e = escape;
  // Height: the number right before the first "v" (else "V").
  size_t v = e.find('v');
  if (v == std::string::npos) v = e.find('V');
  if (v != std::string::npos) {
    size_t start = v;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(e[start - 1])) || e[start - 1] == '.')) --start;
    // The backward scan from the 'v' takes digits and dots. For example, "\x1B(s12.5v" gives
    // "12.5", which rounds by +0.5 and truncation to 13 and appends " 13pt".
    double height = std::atof(e.substr(start, v - start).c_str());
    // With no digits before the 'v', atof gives 0 and no height is appended.
    if (height != 0) {
      char text[32];
      std::snprintf(text, sizeof(text), " %dpt", static_cast<int>(height + 0.5));
      AppendBounded(name, text);
    }
  }
  // Style: the second "s" (else "S") after the first one, preceded by "1", is italic.
  size_t s = e.find('s');
  if (s == std::string::npos) s = e.find('S');
  if (s != std::string::npos) {
    size_t second = e.find('s', s + 1);
    if (second == std::string::npos) second = e.find('S', s + 1);
    // `second` lies after `s`, so `second - 1` is always inside the string. For example,
    // "\x1B(s1s" has its second 's' after '1' and gets "-It".
    if (second != std::string::npos && e[second - 1] == '1') AppendBounded(name, "-It");
  }
  // Weight: the integer right before the first "b" (else "B").
  size_t b = e.find('b');
  if (b == std::string::npos) b = e.find('B');
  if (b != std::string::npos) {
    size_t start = b;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(e[start - 1])) || e[start - 1] == '-')) --start;
    // The minus sign is kept by the scan, so "-3b" appends "-Lt" and "3b" appends "-Bd". Any other
    // weight appends nothing.
    int weight = std::atoi(e.substr(start, b - start).c_str());
    if (weight == -3) AppendBounded(name, "-Lt");
    if (weight == 3) AppendBounded(name, "-Bd");
  }
}

WCHAR* CFontInstaller::GetSoftFontName(const BYTE* pfm, size_t size) {
  pfmreader::PfmView parts;
  // ReadPfm keeps its reads inside `size`. A PFM it rejects, or one without driver information,
  // gets no name.
  if (!pfmreader::ReadPfm(pfm, size, &parts) || !parts.driverInfo) return nullptr;
  std::string escape;
  if (!UsableEscape(m_pdl, parts.escape, &escape)) return nullptr;
  CHAR name[80] = {};
  // At most 79 bytes are copied into a zeroed 80-byte buffer, so the name stays terminated.
  std::strncpy(name, parts.face.c_str(), 79);
  // Suffixes are added only for PDL 1, and only when the escape has no "#HEIGHT" placeholder.
  if (m_pdl == 1 && escape.find("#HEIGHT") == std::string::npos) AppendStyleSuffix(name, escape.c_str());
  WCHAR* wide = nullptr;
  // The caller owns the returned wide string and frees it with LocalFree, as ScanFontData does.
  NarrowToWide(&wide, name, CP_ACP);
  return wide;
}

int CFontInstaller::ScanFontData(LPCWSTR folder, LPCWSTR file, int kind, const BYTE* data, size_t size) {
  if (!data) return 0;
  int added = 0;
  // A PFM file adds at most one font. A name already in the list (compared without case) adds
  // nothing.
  if (kind == 1) {
    WCHAR* name = GetSoftFontName(data, size);
    if (name) {
      if (SoftFontNode* node = AddFontNode(folder, file, name, nullptr)) {
        node->flags |= kFontFromPfm;
        ++added;
      }
      LocalFree(name);
    }
    return added;
  }
  // A PCM needs at least 16 bytes and must start with this 32-bit value; otherwise it contributes
  // nothing.
  if (kind != 2 || size < 16 || pfmreader::PfmU32(data) != 0x00000CAC) return 0;
  WCHAR* title = nullptr;
  std::string titleText;
  // The title is optional. Without one, the nodes get no cartridge name.
  if (pfmreader::PcmTitle(data, size, &titleText)) NarrowToWide(&title, titleText.c_str(), CP_ACP);
  // WalkPcm hands each bundled PFM to the callback. Returning true keeps the walk going, so every
  // PFM with a new name is counted.
  pfmreader::WalkPcm(data, size, [&](const BYTE* pfm, size_t bytes) {
    WCHAR* name = GetSoftFontName(pfm, bytes);
    if (name) {
      if (SoftFontNode* node = AddFontNode(folder, file, name, title)) {
        node->flags |= kFontFromPcm;
        ++added;
      }
      LocalFree(name);
    }
    return true;
  });
  // The title can be freed here because AddFontNode stores its own copy.
  LocalFree(title);
  return added;
}

int CFontInstaller::ScanFontFile(LPCWSTR file, int kind) {
  // The current folder must have been set first, through SetCurrentFolderText.
  if (!m_currentFolder || !file) return 0;
  WCHAR path[257];
  // The folder, the backslash and the file must fit in 256 characters plus the terminator. For
  // example, 200 + 1 + 56 = 257 is refused.
  if (lstrlenW(m_currentFolder) + 1 + lstrlenW(file) > 256) return 0;
  wnsprintfW(path, std::size(path), u"%s\\%s", m_currentFolder, file);
  // Share mode 0 means the open fails while another handle holds the file.
  HANDLE f = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD size = GetFileSize(f, nullptr);
  int added = 0;
  HANDLE mapping = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping) {
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
      // The view is unmapped and both handles are closed before returning, on every path.
      added = ScanFontData(m_currentFolder, file, kind, static_cast<const BYTE*>(view), size);
      UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
  }
  CloseHandle(f);
  return added;
}

SoftFontNode* CFontInstaller::AddFontNode(LPCWSTR folder, LPCWSTR file, LPCWSTR displayName, LPCWSTR cartridge) {
  if (!displayName) return nullptr;
  // The walk to the tail also rejects duplicates without case, so the first font with a given name
  // wins and later ones return null.
  SoftFontNode** tail = &m_fonts;
  for (; *tail; tail = &(*tail)->next) {
    if (_wcsicmp((*tail)->displayName, displayName) == 0) return nullptr;
  }
  // LPTR zeroes the node, so `next` and any field left unset start null.
  auto* node = static_cast<SoftFontNode*>(LocalAlloc(LPTR, sizeof(SoftFontNode)));
  if (!node) return nullptr;
  node->displayName = CopyText(displayName);
  node->cartridge = CopyText(cartridge);
  // A font with both folder and file is a candidate to add. Otherwise it is an installed font.
  if (folder && file) {
    node->folder = CopyText(folder);
    node->file = CopyText(file);
    node->flags = kFontInAddList | kFontInFolder;
  } else {
    node->flags = kFontInInstalledList | kFontInstalled;
  }
  *tail = node;
  return node;
}

void CFontInstaller::DeleteFontNode(LPCWSTR displayName) {
  // Unlike AddFontNode, the match here is case-sensitive. Only the first matching node is removed,
  // and with no match nothing changes.
  for (SoftFontNode** p = &m_fonts; *p; p = &(*p)->next) {
    if (lstrcmpW((*p)->displayName, displayName) != 0) continue;
    SoftFontNode* node = *p;
    *p = node->next;
    FreeNode(node);
    return;
  }
}

WCHAR* CFontInstaller::CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  // The byte count includes the terminator. For example, "abc" takes (3 + 1) * 2 = 8 bytes.
  size_t bytes = (static_cast<size_t>(lstrlenW(text)) + 1) * 2;
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

void CFontInstaller::FreeNode(SoftFontNode* node) {
  LocalFree(node->folder);
  LocalFree(node->file);
  LocalFree(node->displayName);
  LocalFree(node->cartridge);
  LocalFree(node);
}

void CFontInstaller::FreeFontList() {
  while (m_fonts) {
    SoftFontNode* node = m_fonts;
    m_fonts = node->next;
    FreeNode(node);
  }
  // Besides the list, the folder and font-file strings are freed and reset, so the object can be
  // reused.
  LocalFree(m_currentFolder);
  m_currentFolder = nullptr;
  LocalFree(m_fontFile);
  m_fontFile = nullptr;
}

void CFontInstaller::SetCurrentFolderText(LPCWSTR folder) {
  // The old folder text is freed first. A null folder leaves no current folder.
  LocalFree(m_currentFolder);
  m_currentFolder = CopyText(folder);
}
