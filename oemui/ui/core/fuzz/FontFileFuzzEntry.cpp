// The font installer's scan and installed-file reading over arbitrary bytes (FontFileFuzzEntry.h).
#include "FontFileFuzzEntry.h"

#include <vector>

#include "CFontInstaller.h"
#include "platform/testing/TempMachine.h"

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
  }
  return 0;
}
