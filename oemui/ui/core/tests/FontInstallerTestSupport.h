// Shared pieces of the font installer's tests: font files on the test machine, the printer's
// external font file, and the PFM fixtures the tests install.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "CFontInstaller.h"
#include "DrvpanelTestSupport.h"
#include "SoftFontFiles.h"

namespace fonttest {

inline bool WriteMachineFile(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(f);
  return ok;
}

inline std::vector<uint8_t> ReadMachineFile(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::vector<uint8_t> bytes(GetFileSize(f, nullptr));
  DWORD read = 0;
  if (!bytes.empty() && !ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) bytes.clear();
  CloseHandle(f);
  return bytes;
}

// Printer data ExternalFontFile (empty when the printer has none).
inline std::u16string ExternalFontFile(HANDLE printer) {
  WCHAR value[300] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"ExternalFontFile"), &type, reinterpret_cast<LPBYTE>(value),
                      sizeof(value) - 2, &needed) != ERROR_SUCCESS) {
    return {};
  }
  return value;
}

inline uint32_t At32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline uint16_t At16(const std::vector<uint8_t>& b, size_t at) {
  uint16_t v = 0;
  if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
  return v;
}

// A UTF-16 name at `at` of a font file.
inline std::u16string NameAt(const std::vector<uint8_t>& b, size_t at) {
  std::u16string name;
  for (; at + 1 < b.size() && (b[at] || b[at + 1]); at += 2) name.push_back(char16_t(b[at] | (b[at + 1] << 8)));
  return name;
}

// The installed fonts a font file lists, as the installer reads them.
inline std::vector<std::u16string> InstalledNames(const std::vector<uint8_t>& uff) {
  CFontInstaller reader;
  reader.AddInstalledFonts(uff.data(), uff.size());
  std::vector<std::u16string> names;
  for (SoftFontNode* n = reader.Fonts(); n; n = n->next) names.push_back(n->displayName);
  return names;
}

// Three PCL 5 fonts: "Alpha 12pt-It-Bd" (a width table and kerning pairs), "Beta 10pt" and
// "Gamma 8pt-Lt".
inline qxtest::PfmFields AlphaFont() {
  qxtest::PfmFields f;
  f.face = "Alpha";
  f.escape = "\x1B(s1p12v1s3b4148T";
  f.firstChar = 'A';
  f.lastChar = 'F';
  f.pitchAndFamily = 0x21;
  f.widths = {30, 31, 32, 33, 34, 35, 20};
  f.weight = 700;
  f.etm = {52, 120, 0, 0, 8, 72, 1000, 700, 500, 0, 0, -120, 300, -80, 600, 600, 100, 50, 0, 0, 0, 0, 250, 50, 2, 0};
  f.kerning = {{'A', 'V', -50}, {'T', 'A', -30}};
  return f;
}
inline qxtest::PfmFields BetaFont() {
  qxtest::PfmFields f;
  f.face = "Beta";
  f.escape = "\x1B(s0p10v0s0b3T";
  f.firstChar = 'a';
  f.lastChar = 'c';
  f.pixWidth = 24;
  f.withEtm = false;
  return f;
}
inline qxtest::PfmFields GammaFont() {
  qxtest::PfmFields f;
  f.face = "Gamma";
  f.escape = "\x1B(s0p8v0s-3b3T";
  f.firstChar = '0';
  f.lastChar = '9';
  return f;
}

}  // namespace fonttest
