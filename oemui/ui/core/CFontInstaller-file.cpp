// The font installer's external font file (UFF): reading the installed fonts, creating the file
// under the spool folder, writing it again without the removed fonts and appending the fonts to
// install. File header (48 bytes), one 36-byte directory entry per font, then per font its name and
// its font data block (a 16-byte data header and the UFM).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CFontInstaller.h"
#include "PfmReader.h"
#include "platform/Com.h"
#include "platform/FileMapping.h"

using pfmreader::PfmU32;

namespace {

// String ids loaded by ShowMessage: the write-failure text and the caption.
constexpr DWORD kCannotWriteText = 3149, kCaptionText = 1106;

// Rounds up to a multiple of 8: 13 gives 16, 16 stays 16, 0 stays 0.
size_t UffRound8(size_t n) { return (n + 7) & ~size_t(7); }

// Little-endian, low byte first.
void UffPut16(BYTE* p, uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void UffPut32(BYTE* p, uint32_t v) {
  UffPut16(p, v & 0xFFFF);
  UffPut16(p + 2, v >> 16);
}

// The header for `fonts` entries: the directory right behind it and sorted, none without fonts.
void PutUffHeader(BYTE* p, DWORD fonts) {
  // Only these fields are written. The other bytes of `p` keep what they held, so a copied header
  // keeps its remaining fields.
  std::memcpy(p, "UFF1", 4);
  UffPut32(p + 4, 0x00010001);
  UffPut32(p + 8, static_cast<uint32_t>(kUffHeaderSize));
  UffPut32(p + 12, fonts);
  UffPut32(p + 24, fonts ? static_cast<uint32_t>(kUffHeaderSize) : 0);
  UffPut32(p + 28, fonts ? 1 : 0);
}

// A UTF-16 name at `offset` of the font file, up to its NUL or the file's end.
std::u16string UffName(const BYTE* data, size_t size, size_t offset) {
  std::u16string name;
  // Reads little-endian pairs and stops at a NUL or when fewer than two bytes remain. An offset
  // past the end gives an empty name.
  for (size_t i = offset; i + 1 < size; i += 2) {
    char16_t ch = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (!ch) break;
    name.push_back(ch);
  }
  return name;
}

bool WriteWholeFile(LPCWSTR path, const std::vector<BYTE>& bytes) {
  // CREATE_ALWAYS truncates any existing file. Success means every byte was written.
  HANDLE f = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(f);
  return ok;
}

// One installed font kept by a rewrite: its entry, its names (whole) and its data blocks (header
// and data), each as read.
struct KeptFont {
  // A copy of the directory entry. The rewrite patches its index and offsets before storing it.
  BYTE entry[kUffEntrySize];
  std::u16string name;
  bool hasCartridge = false;
  std::u16string cartridge;
  std::vector<BYTE> blocks[3];  // font data, glyph data, variable data (empty: none)
};

// The data block at `offset` (its header and the data size it gives) when all of it lies in the file.
bool ReadDataBlock(const BYTE* data, size_t size, size_t offset, std::vector<BYTE>* block) {
  // Offset 0 means the font has no such block. That counts as success, and `block` stays empty.
  if (offset == 0) return true;
  if (offset > size || size - offset < kUffDataHeaderSize) return false;
  size_t bytes = PfmU32(data + offset + 8);
  // Example: offset 100 in a 200-byte file leaves 84 bytes after the 16-byte data header, so the
  // size may be at most 84.
  if (bytes > size - offset - kUffDataHeaderSize) return false;
  block->assign(data + offset, data + offset + kUffDataHeaderSize + bytes);
  return true;
}

}  // namespace

FontFileView::FontFileView(LPCWSTR path, DWORD disposition) {
  if (!path) return;
  // Opened with no sharing, so no one else can open the file while this view lives.
  m_file = CreateFileW(path, GENERIC_READ, 0, nullptr, disposition, 0, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) return;
  m_size = GetFileSize(m_file, nullptr);
  // Mapping a zero-length file fails, so an empty file yields a null Data().
  m_mapping = CreateFileMappingW(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (m_mapping) m_view = static_cast<const BYTE*>(MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0));
}

FontFileView::~FontFileView() {
  if (m_view) UnmapViewOfFile(m_view);
  if (m_mapping) CloseHandle(m_mapping);
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

int CFontInstaller::AddInstalledFonts(const BYTE* data, size_t size) {
  // Entry i lies at directory + 36 × i. With the directory at 48, entry 2 starts at 120, so the
  // file needs at least 156 bytes. Reading stops at the first entry that does not fit.
  if (!data || size < 48 || std::memcmp(data, "UFF1", 4) != 0) return 0;
  DWORD count = PfmU32(data + 12);
  size_t directory = PfmU32(data + 24);
  int added = 0;
  for (DWORD i = 0; i < count; ++i) {
    size_t entry = directory + static_cast<size_t>(i) * 36;
    if (directory > size || entry > size - 36 || size < 36) break;
    size_t nameAt = PfmU32(data + entry + 16);
    size_t cartridgeAt = PfmU32(data + entry + 20);
    std::u16string name = nameAt ? UffName(data, size, nameAt) : u"";
    std::u16string cartridge = cartridgeAt ? UffName(data, size, cartridgeAt) : u"";
    // Entries without a name are skipped. Those that are kept become nodes with no folder or file,
    // which marks them as installed fonts.
    if (name.empty()) continue;
    if (AddFontNode(nullptr, nullptr, name.c_str(), cartridgeAt ? cartridge.c_str() : nullptr)) ++added;
  }
  return added;
}

BOOL CFontInstaller::LoadInstalledFonts(HANDLE hPrinter) {
  LocalFree(m_fontFile);
  m_fontFile = nullptr;
  // 512 bytes are offered into a 257-character buffer, so index 256 stays free for the NUL. For
  // example, needed = 40 bytes puts the NUL at index 20.
  WCHAR value[257] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"ExternalFontFile"), &type, reinterpret_cast<LPBYTE>(value), 512,
                      &needed) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return FALSE;
  }
  value[std::min<DWORD>(needed / 2, 256)] = 0;
  SetFontFilePath(value);
  // OPEN_ALWAYS creates a missing file. An empty file maps to no data, so FALSE is returned, but
  // the path is kept.
  FontFileView file(m_fontFile, OPEN_ALWAYS);
  // Without a path, InstallFonts creates a new file later.
  if (!file.Opened()) {
    LocalFree(m_fontFile);
    m_fontFile = nullptr;
    return FALSE;
  }
  if (!file.Data()) return FALSE;
  AddInstalledFonts(file.Data(), file.Size());
  return TRUE;
}

BOOL CFontInstaller::CreateFontFile(HANDLE hPrinter) {
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) return FALSE;
  WCHAR name[60];
  FormatStoreGuid(guid, name);
  StrCatBuffW(name, u".UFF", std::size(name));
  WCHAR* driver = nullptr;
  if (!GetDriverFilePath(hPrinter, &driver, nullptr) || !driver) return FALSE;
  CharLowerW(driver);
  std::u16string folder = driver;
  LocalFree(driver);
  size_t drivers = folder.find(u"drivers");
  size_t slash = drivers == std::u16string::npos ? drivers : folder.find(u'\\', drivers);
  if (slash == std::u16string::npos) return FALSE;
  folder.resize(slash + 1);
  folder += u"unifont";
  if (!RunInDirectory(folder.c_str())) CreateDirectoryW(folder.c_str(), nullptr);
  std::u16string path = folder + u"\\" + name;
  // The size is in bytes and includes the NUL. The path is stored as printer data before being
  // kept in m_fontFile.
  if (SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"ExternalFontFile"), REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<char16_t*>(path.c_str())),
                      static_cast<DWORD>((path.size() + 1) * 2)) != ERROR_SUCCESS) {
    return FALSE;
  }
  SetFontFilePath(path.c_str());
  return m_fontFile != nullptr;
}

void CFontInstaller::SetFontFilePath(LPCWSTR path) {
  LocalFree(m_fontFile);
  m_fontFile = CopyText(path);
}

DWORD CFontInstaller::CreateEmptyFontFile(DWORD fonts) {
  // Example: fonts = 1 gives 84 bytes used, written as 88. The unpadded 84 is returned, and
  // AppendFonts starts writing there.
  const size_t used = kUffHeaderSize + kUffEntrySize * fonts;
  std::vector<BYTE> bytes(UffRound8(used), 0);
  PutUffHeader(bytes.data(), fonts);
  return m_fontFile && WriteWholeFile(m_fontFile, bytes) ? static_cast<DWORD>(used) : 0;
}

DWORD CFontInstaller::RewriteFontFile(DWORD add, DWORD* kept) {
  std::vector<KeptFont> fonts;
  BYTE header[kUffHeaderSize];
  {
    FontFileView file(m_fontFile);
    const BYTE* data = file.Data();
    const size_t size = file.Size();
    if (!data || size < kUffHeaderSize) return 0;
    std::memcpy(header, data, kUffHeaderSize);
    const DWORD count = PfmU32(data + 12);
    const size_t directory = PfmU32(data + 24);
    for (DWORD i = 0; i < count; ++i) {
      const size_t at = directory + size_t(i) * kUffEntrySize;
      if (directory > size || at > size - kUffEntrySize || size < kUffEntrySize) break;
      const BYTE* entry = data + at;
      KeptFont font;
      size_t nameAt = PfmU32(entry + 16), cartridgeAt = PfmU32(entry + 20);
      if (nameAt) font.name = UffName(data, size, nameAt);
      // Only fonts the list still holds stay; removed ones are dropped.
      bool listed = false;
      for (SoftFontNode* n = m_fonts; n && !listed; n = n->next) listed = lstrcmpW(n->displayName, font.name.c_str()) == 0;
      if (!listed || font.name.empty()) continue;
      std::memcpy(font.entry, entry, kUffEntrySize);
      font.hasCartridge = cartridgeAt != 0;
      if (font.hasCartridge) font.cartridge = UffName(data, size, cartridgeAt);
      bool whole = true;
      // A font whose blocks do not lie wholly inside the file is not kept.
      for (int b = 0; b < 3; ++b) whole = whole && ReadDataBlock(data, size, PfmU32(entry + 24 + 4 * b), &font.blocks[b]);
      if (whole) fonts.push_back(std::move(font));
    }
  }
  // What stays listed now is only what is to be installed.
  for (SoftFontNode** p = &m_fonts; *p;) {
    // Installed fonts still shown on the right are now stored in `fonts`. Their nodes are freed so
    // that AppendFonts sees only the fonts to install.
    if (((*p)->flags & kFontInstalled) && ((*p)->flags & kFontInInstalledList)) {
      SoftFontNode* gone = *p;
      *p = gone->next;
      FreeNode(gone);
    } else {
      p = &(*p)->next;
    }
  }

  const DWORD total = add + static_cast<DWORD>(fonts.size());
  // The directory has room for kept + added entries. Entries for added fonts stay zero until
  // AppendFonts fills them.
  std::vector<BYTE> out(kUffHeaderSize + kUffEntrySize * total, 0);
  std::memcpy(out.data(), header, kUffHeaderSize);
  PutUffHeader(out.data(), total);
  // Appends the bytes and returns the offset where they start.
  auto append = [&out](const void* bytes, size_t n) {
    size_t at = out.size();
    out.insert(out.end(), static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + n);
    return static_cast<uint32_t>(at);
  };
  auto appendName = [&](const std::u16string& name) {
    uint32_t at = static_cast<uint32_t>(out.size());
    for (char16_t c : name) {
      const BYTE two[2] = {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8)};
      append(two, 2);
    }
    const BYTE nul[2] = {0, 0};
    append(nul, 2);
    return at;
  };
  for (size_t i = 0; i < fonts.size(); ++i) {
    KeptFont& font = fonts[i];
    BYTE* entry = font.entry;
    // Kept fonts are renumbered 0 to n−1 in the entry and in the font data header, so appended
    // fonts continue from n.
    UffPut16(entry + 6, static_cast<uint32_t>(i));
    UffPut32(entry + 16, appendName(font.name));
    UffPut32(entry + 20, font.hasCartridge ? appendName(font.cartridge) : 0);
    if (!font.blocks[0].empty()) UffPut16(font.blocks[0].data() + 6, static_cast<uint32_t>(i));
    for (int b = 0; b < 3; ++b) {
      UffPut32(entry + 24 + 4 * b, font.blocks[b].empty() ? 0 : append(font.blocks[b].data(), font.blocks[b].size()));
    }
    const BYTE zero = 0;
    append(&zero, 1);
    std::memcpy(out.data() + kUffHeaderSize + i * kUffEntrySize, entry, kUffEntrySize);
  }
  // The returned size is where AppendFonts continues, and `kept` is the index of its first entry.
  if (kept) *kept = static_cast<DWORD>(fonts.size());
  return WriteWholeFile(m_fontFile, out) ? static_cast<DWORD>(out.size()) : 0;
}

DWORD CFontInstaller::AppendFonts(DWORD used, DWORD index) {
  HANDLE f = CreateFileW(m_fontFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  size_t end = used;
  for (SoftFontNode* node = m_fonts; node; node = node->next) {
    // Only nodes marked to install that came from a folder are written. Paths that are too long
    // for the buffer are skipped.
    if (!(node->flags & kFontToInstall) || !node->file || !node->folder) continue;
    if (lstrlenW(node->folder) + 1 + lstrlenW(node->file) >= 260) continue;
    WCHAR path[260];
    wnsprintfW(path, std::size(path), u"%s\\%s", node->folder, node->file);
    FontFileView source(path);
    const BYTE* pfm = source.Data();
    size_t pfmSize = source.Size();
    if (pfm && (node->flags & kFontFromPcm)) {
      // The cartridge's first PFM that is listed under the node's name.
      const BYTE* found = nullptr;
      size_t foundSize = 0;
      // The walk stops at the first PFM whose soft font name equals the node's display name. A
      // missing match leaves `pfm` null, and the font is skipped.
      pfmreader::WalkPcm(pfm, pfmSize, [&](const BYTE* one, size_t bytes) {
        WCHAR* name = GetSoftFontName(one, bytes);
        if (name && lstrcmpW(name, node->displayName) == 0) found = one, foundSize = bytes;
        LocalFree(name);
        return found == nullptr;
      });
      pfm = found;
      pfmSize = foundSize;
    }
    if (!pfm) continue;
    size_t reserve = EstimateUfmSize(pfm, pfmSize);
    if (reserve == 0) continue;
    if (node->cartridge) reserve += static_cast<size_t>(lstrlenW(node->cartridge));
    const size_t mapped = end + reserve;
    // Mapping a size past the file's end grows the file to that size. The new bytes read as zero,
    // which also supplies the name's NUL below.
    HANDLE mapping = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(mapped), nullptr);
    BYTE* view = mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, mapped)) : nullptr;
    if (!view) {
      if (mapping) CloseHandle(mapping);
      continue;
    }
    const size_t before = end;
    BYTE* entry = view + kUffHeaderSize + size_t(index) * kUffEntrySize;
    std::memcpy(entry, "FREC", 4);
    UffPut16(entry + 4, static_cast<uint32_t>(kUffEntrySize));
    UffPut16(entry + 6, index);
    UffPut16(entry + 8, 0);
    UffPut16(entry + 10, 1);
    std::memcpy(entry + 12, "QXFI", 4);
    // Example: with used = 84, the name "Ab" goes at 88 and ends at 94, which rounds to 96. The
    // data header is at 96 and the UFM at 112. A 1000-byte UFM then brings `end` to 1112, and the
    // trailing zero makes it 1113.
    end = UffRound8(end);
    UffPut32(entry + 16, static_cast<uint32_t>(end));
    const int nameLength = std::min(lstrlenW(node->displayName), 256);
    for (int i = 0; i < nameLength; ++i) UffPut16(view + end + 2 * size_t(i), node->displayName[i]);
    end += 2 * size_t(nameLength) + 2;
    end = UffRound8(end);
    BYTE* dataHeader = view + end;
    UffPut32(entry + 24, static_cast<uint32_t>(end));
    end += kUffDataHeaderSize;
    const DWORD size = ConvertPfmToUfm(node, view + end, mapped - end, pfm, pfmSize);
    if (size) {
      std::memcpy(dataHeader, "DUFM", 4);
      UffPut16(dataHeader + 4, static_cast<uint32_t>(kUffDataHeaderSize));
      UffPut16(dataHeader + 6, index);
      UffPut32(dataHeader + 8, size);
      end += size;
      view[end++] = 0;
      ++index;
    } else {
      // On failure the entry and the bytes written are cleared and `end` is rewound. Because
      // `index` does not advance, the next font takes the same slot.
      std::memset(entry, 0, kUffEntrySize);
      std::memset(view + before, 0, end - before);
      end = before;
    }
    UnmapViewOfFile(view);
    CloseHandle(mapping);
  }
  // The header counts the entries written: a font skipped above leaves no entry behind.
  HANDLE mapping = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(std::max(end, kUffHeaderSize)),
                                      nullptr);
  BYTE* view = mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kUffHeaderSize)) : nullptr;
  const bool counted = view != nullptr;
  if (view) {
    // `index` now counts the kept fonts plus those appended.
    PutUffHeader(view, index);
    UffPut32(view + 16, 0);
    UffPut32(view + 20, 0);
    UnmapViewOfFile(view);
  }
  if (mapping) CloseHandle(mapping);
  // Nothing of the room reserved for a font stays behind the last record but the padding to 8.
  SetFilePointer(f, static_cast<LONG>(UffRound8(end)), nullptr, FILE_BEGIN);
  SetEndOfFile(f);
  CloseHandle(f);
  return counted ? static_cast<DWORD>(end) : 0;
}

BOOL CFontInstaller::InstallFonts(HANDLE hPrinter) {
  DWORD add = 0, keep = 0, remove = 0;
  // Nodes marked to install are counted as `add`, and nodes still on the right as `keep`. All
  // others are freed, and the ones marked for removal are counted. Example: two installed fonts,
  // one removed, plus one new font give add 1, keep 1, remove 1.
  for (SoftFontNode** p = &m_fonts; *p;) {
    SoftFontNode* node = *p;
    if (node->flags & kFontToInstall) {
      ++add;
    } else if (node->flags & kFontInInstalledList) {
      ++keep;
    } else {
      if (node->flags & kFontToRemove) ++remove;
      *p = node->next;
      FreeNode(node);
      continue;
    }
    p = &node->next;
  }
  // With nothing to add or remove, the file is left untouched.
  if (add + remove == 0) return TRUE;
  if (!m_fontFile && !CreateFontFile(hPrinter)) return FALSE;
  DWORD kept = 0;
  // With no installed font kept, a fresh file with room for `add` entries replaces the old one. If
  // every font was removed, that file has zero entries.
  DWORD used = keep > 0 ? RewriteFontFile(add, &kept) : CreateEmptyFontFile(add);
  if (used && add > 0) used = AppendFonts(used, kept);
  if (!used) {
    ShowMessage(kCannotWriteText, nullptr, MB_ICONERROR);
    return FALSE;
  }
  return TRUE;
}

void CFontInstaller::ShowMessage(DWORD textId, LPCWSTR folder, UINT icon) {
  WCHAR text[256] = {}, caption[256] = {};
  LoadStringById(textId, text);
  if (!LoadStringById(kCaptionText, caption)) lstrcpynW(caption, u"DIMM Font Installer", 256);
  WCHAR message[600] = {};
  if (folder) {
    // The text's one "%s" takes the folder.
    std::u16string t = text;
    // Only the first %s is replaced. The result is cut to 599 characters plus the NUL.
    size_t at = t.find(u"%s");
    if (at != std::u16string::npos) t.replace(at, 2, folder);
    lstrcpynW(message, t.c_str(), 600);
  } else {
    lstrcpynW(message, text, 600);
  }
  MessageBoxW(nullptr, message, caption, icon);
}
