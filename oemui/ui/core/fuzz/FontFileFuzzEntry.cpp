// The font installer's scan, conversion and installed-file reading over arbitrary bytes
// (FontFileFuzzEntry.h).
#include "FontFileFuzzEntry.h"

#include <cstdlib>
#include <vector>

#include "CFontInstaller.h"
#include "PfmReader.h"
#include "platform/testing/TempMachine.h"

namespace {

// Converts one PFM of `size` readable bytes into exactly the room its estimate reserves; the
// conversion must fit that room.
void ConvertFuzzedPfm(CFontInstaller& installer, const BYTE* pfm, size_t size) {
  size_t room = CFontInstaller::EstimateUfmSize(pfm, size);
  std::vector<BYTE> out(room ? room : 1);
  SoftFontNode node{};
  node.displayName = const_cast<WCHAR*>(u"Fuzzed font name");
  DWORD written = installer.ConvertPfmToUfm(&node, out.data(), room, pfm, size);
  if (written > room || (room && !written)) std::abort();
}

}  // namespace

int FontFileFuzzOne(const uint8_t* data, size_t size) {
  static platform::testing::TempMachine machine;
  // An exact copy, so that a read past the end is seen by the sanitizer.
  std::vector<BYTE> bytes(data, data + size);
  const BYTE* p = bytes.empty() ? nullptr : bytes.data();
  for (DWORD pdl : {1u, 2u}) {
    CFontInstaller installer;
    installer.m_pdl = pdl;
    installer.ScanFontData(u"C:\\fonts", u"a.pfm", 1, p, size);
    installer.ScanFontData(u"C:\\fonts", u"a.pcm", 2, p, size);
    installer.AddInstalledFonts(p, size);
    ConvertFuzzedPfm(installer, p, size);
    pfmreader::WalkPcm(p, size, [&](const BYTE* pfm, size_t bytesLeft) {
      std::vector<BYTE> one(pfm, pfm + bytesLeft);
      ConvertFuzzedPfm(installer, one.data(), one.size());
      return true;
    });
  }
  // The bytes as the installed font file that a rewrite reads: every font it names is kept.
  HANDLE f = CreateFileW(u"C:\\fuzzed.uff", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (size) WriteFile(f, p, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(f);
    CFontInstaller rewriter;
    rewriter.AddInstalledFonts(p, size);
    rewriter.SetFontFilePath(u"C:\\fuzzed.uff");
    DWORD kept = 0;
    rewriter.RewriteFontFile(0, &kept);
  }
  return 0;
}
