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

#include "platform/FileMapping.h"

namespace {

DWORD FontU32(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, 4);
  return v;
}

// The parts of a PFM found inside its bound (the smaller of its dfSize and the bytes readable).
struct PfmParts {
  size_t bound = 0;
  size_t driverInfo = 0;  // 0: none
  std::string escape;     // the selection escape (up to its NUL or the bound)
  std::string face;       // the ANSI face name (likewise)
};

// A NUL-terminated text at `offset` of `data`, cut at `bound`.
std::string BoundedText(const BYTE* data, size_t bound, size_t offset) {
  std::string text;
  for (size_t i = offset; i < bound && data[i]; ++i) text.push_back(static_cast<char>(data[i]));
  return text;
}

bool LocatePfm(const BYTE* pfm, size_t size, PfmParts* parts) {
  if (!pfm || size < kPfmHeaderSize) return false;
  DWORD dfSize = FontU32(pfm + 2);
  if (dfSize < kPfmHeaderSize) return false;
  parts->bound = std::min<size_t>(dfSize, size);
  size_t ext = kPfmHeaderSize;
  if (pfm[90] & 1) {
    if (pfm[96] < pfm[95]) return false;
    ext += 2 * (static_cast<size_t>(pfm[96] - pfm[95]) + 2);
  }
  if (ext + 26 > parts->bound) return false;
  DWORD driverInfo = FontU32(pfm + ext + 22);
  if (driverInfo == 0 || driverInfo >= parts->bound || parts->bound - driverInfo < 12) return false;
  parts->driverInfo = driverInfo;
  DWORD escape = FontU32(pfm + driverInfo + 8);
  if (escape != 0 && escape < parts->bound) parts->escape = BoundedText(pfm, parts->bound, escape);
  DWORD face = FontU32(pfm + 105);
  if (face != 0 && face < parts->bound) parts->face = BoundedText(pfm, parts->bound, face);
  return true;
}

// The part of the escape that selects the font for the PDL, or nothing when it has none.
bool UsableEscape(DWORD pdl, const std::string& escape, std::string* used) {
  auto startsRight = [&](const std::string& s) {
    return !s.empty() && ((pdl == 1 && s[0] == '\x1B') || (pdl == 2 && s[0] == '!'));
  };
  if (pdl != 1 && pdl != 2) return false;
  if (startsRight(escape)) {
    *used = escape;
    return true;
  }
  size_t marker = escape.find("~XL~");
  if (marker == std::string::npos) return false;
  std::string after = escape.substr(marker + 4);
  if (!startsRight(after)) return false;
  *used = after;
  return true;
}

void AppendBounded(CHAR* name, const char* text) {
  size_t n = std::strlen(name);
  for (size_t i = 0; text[i] && n < 79; ++i) name[n++] = text[i];
  name[n] = 0;
}

WCHAR* CopyFontText(LPCWSTR text) {
  if (!text) return nullptr;
  size_t bytes = (static_cast<size_t>(lstrlenW(text)) + 1) * 2;
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

// A UTF-16 name at `offset` of the font file, up to its NUL or the file's end.
std::u16string FontFileName(const BYTE* data, size_t size, size_t offset) {
  std::u16string name;
  for (size_t i = offset; i + 1 < size; i += 2) {
    char16_t ch = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (!ch) break;
    name.push_back(ch);
  }
  return name;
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
    double height = std::atof(e.substr(start, v - start).c_str());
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
    if (second != std::string::npos && e[second - 1] == '1') AppendBounded(name, "-It");
  }
  // Weight: the integer right before the first "b" (else "B").
  size_t b = e.find('b');
  if (b == std::string::npos) b = e.find('B');
  if (b != std::string::npos) {
    size_t start = b;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(e[start - 1])) || e[start - 1] == '-')) --start;
    int weight = std::atoi(e.substr(start, b - start).c_str());
    if (weight == -3) AppendBounded(name, "-Lt");
    if (weight == 3) AppendBounded(name, "-Bd");
  }
}

WCHAR* CFontInstaller::GetSoftFontName(const BYTE* pfm, size_t size) {
  PfmParts parts;
  if (!LocatePfm(pfm, size, &parts)) return nullptr;
  std::string escape;
  if (!UsableEscape(m_pdl, parts.escape, &escape)) return nullptr;
  CHAR name[80] = {};
  std::strncpy(name, parts.face.c_str(), 79);
  if (m_pdl == 1 && escape.find("#HEIGHT") == std::string::npos) AppendStyleSuffix(name, escape.c_str());
  WCHAR* wide = nullptr;
  NarrowToWide(&wide, name, CP_ACP);
  return wide;
}

int CFontInstaller::ScanFontData(LPCWSTR folder, LPCWSTR file, int kind, const BYTE* data, size_t size) {
  if (!data) return 0;
  int added = 0;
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
  if (kind != 2 || size < 16 || FontU32(data) != kPcmMagic) return 0;
  size_t bound = std::min<size_t>(FontU32(data + 4), size);
  WCHAR* title = nullptr;
  DWORD titleAt = FontU32(data + 8);
  if (titleAt < bound) NarrowToWide(&title, BoundedText(data, bound, titleAt).c_str(), CP_ACP);
  // Each PFM of the cartridge follows the one before by its dfSize; one too short to hold a
  // header ends the walk (a dfSize of 0 would never advance).
  size_t at = FontU32(data + 12);
  while (at < bound && bound - at >= 6) {
    DWORD dfSize = FontU32(data + at + 2);
    if (dfSize < kPfmHeaderSize) break;
    WCHAR* name = GetSoftFontName(data + at, bound - at);
    if (name) {
      if (SoftFontNode* node = AddFontNode(folder, file, name, title)) {
        node->flags |= kFontFromPcm;
        ++added;
      }
      LocalFree(name);
    }
    if (dfSize > bound - at) break;
    at += dfSize;
  }
  LocalFree(title);
  return added;
}

int CFontInstaller::ScanFontFile(LPCWSTR file, int kind) {
  if (!m_currentFolder || !file) return 0;
  WCHAR path[257];
  if (lstrlenW(m_currentFolder) + 1 + lstrlenW(file) > 256) return 0;
  wsprintfW(path, u"%s\\%s", m_currentFolder, file);
  HANDLE f = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD size = GetFileSize(f, nullptr);
  int added = 0;
  HANDLE mapping = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping) {
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
      added = ScanFontData(m_currentFolder, file, kind, static_cast<const BYTE*>(view), size);
      UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
  }
  CloseHandle(f);
  return added;
}

int CFontInstaller::AddInstalledFonts(const BYTE* data, size_t size) {
  if (!data || size < 48 || std::memcmp(data, "UFF1", 4) != 0) return 0;
  DWORD count = FontU32(data + 12);
  size_t directory = FontU32(data + 24);
  int added = 0;
  for (DWORD i = 0; i < count; ++i) {
    size_t entry = directory + static_cast<size_t>(i) * 36;
    if (directory > size || entry > size - 36 || size < 36) break;
    size_t nameAt = FontU32(data + entry + 16);
    size_t cartridgeAt = FontU32(data + entry + 20);
    std::u16string name = nameAt ? FontFileName(data, size, nameAt) : u"";
    std::u16string cartridge = cartridgeAt ? FontFileName(data, size, cartridgeAt) : u"";
    if (name.empty()) continue;
    if (AddFontNode(nullptr, nullptr, name.c_str(), cartridgeAt ? cartridge.c_str() : nullptr)) ++added;
  }
  return added;
}

SoftFontNode* CFontInstaller::AddFontNode(LPCWSTR folder, LPCWSTR file, LPCWSTR displayName, LPCWSTR cartridge) {
  if (!displayName) return nullptr;
  SoftFontNode** tail = &m_fonts;
  for (; *tail; tail = &(*tail)->next) {
    if (_wcsicmp((*tail)->displayName, displayName) == 0) return nullptr;
  }
  auto* node = static_cast<SoftFontNode*>(LocalAlloc(LPTR, sizeof(SoftFontNode)));
  if (!node) return nullptr;
  node->displayName = CopyFontText(displayName);
  node->cartridge = CopyFontText(cartridge);
  if (folder && file) {
    node->folder = CopyFontText(folder);
    node->file = CopyFontText(file);
    node->flags = kFontInAddList | kFontInFolder;
  } else {
    node->flags = kFontInInstalledList | kFontInstalled;
  }
  *tail = node;
  return node;
}

void CFontInstaller::DeleteFontNode(LPCWSTR displayName) {
  for (SoftFontNode** p = &m_fonts; *p; p = &(*p)->next) {
    if (lstrcmpW((*p)->displayName, displayName) != 0) continue;
    SoftFontNode* node = *p;
    *p = node->next;
    LocalFree(node->folder);
    LocalFree(node->file);
    LocalFree(node->displayName);
    LocalFree(node->cartridge);
    LocalFree(node);
    return;
  }
}

void CFontInstaller::FreeFontList() {
  while (m_fonts) DeleteFontNode(m_fonts->displayName);
  LocalFree(m_currentFolder);
  m_currentFolder = nullptr;
}

void CFontInstaller::SetCurrentFolderText(LPCWSTR folder) {
  LocalFree(m_currentFolder);
  m_currentFolder = CopyFontText(folder);
}
