// The private devmode: GetInfo, size, default, convert and merge with their shared rules, the
// duplex fix and the resolution limit.
#include <algorithm>
#include <cstring>

#include "CAppIdentifier.h"
#include "CDriverHelper.h"
#include "PrivateDevmode.h"

using namespace PrivateDevmode;

namespace {

// memcpy reads and writes the word whatever the alignment of the offset.
DWORD U32(const BYTE* p, size_t off) {
  DWORD v;
  std::memcpy(&v, p + off, 4);
  return v;
}
void Put32(BYTE* p, size_t off, DWORD v) { std::memcpy(p + off, &v, 4); }
void Put16(BYTE* p, size_t off, short v) { std::memcpy(p + off, &v, 2); }
// A text into a field of `chars` units: what fits of it before the terminator (never half of a
// surrogate pair), the rest zero.
void PutText(BYTE* p, size_t off, size_t chars, LPCWSTR text) {
  std::memset(p + off, 0, chars * 2);
  // Keeping at most chars - 1 units leaves at least one zero unit as the terminator, so `chars`
  // must be at least 1.
  if (text) std::memcpy(p + off, text, CDriverHelper::KeptTextLength(text, chars - 1) * 2);
}
// Bytes [from, to) are copied to the same offsets in the output, so `to` must not be below `from`.
void Copy(BYTE* out, const BYTE* in, size_t from, size_t to) { std::memcpy(out + from, in + from, to - from); }
// A bounded copy of a text field: at most `limit` characters (never half of a surrogate pair),
// terminated, the rest zero.
void CopyText(BYTE* out, const BYTE* in, size_t off, size_t fieldChars, size_t limit) {
  WCHAR text[260] = {};
  // For example, the job name field of 17 units with limit 16 keeps 16 units. The 260-unit buffer
  // holds the largest use, 255 units of the 260-unit program path plus the terminator.
  const size_t kept = std::min(fieldChars - 1, limit);
  std::memcpy(text, in + off, kept * 2);
  text[CDriverHelper::KeptTextLength(text, kept)] = 0;
  PutText(out, off, fieldChars, text);
}

// What of an input block may be read: its own size, and whether it is of the current version.
struct InputBlock {
  const BYTE* p = nullptr;
  DWORD size = 0;
  bool current = false;
  // Reads are bounded by the size the block declares, not by kSize, so an older, shorter block is
  // never read past its end.
  bool Has(size_t off, size_t width) const { return p && off + width <= size; }
  DWORD Get32(size_t off, DWORD fallback = 0) const { return Has(off, 4) ? U32(p, off) : fallback; }
};

InputBlock ReadInput(const void* block) {
  InputBlock in;
  if (!block) return in;
  in.p = static_cast<const BYTE*>(block);
  // The size and version words are read before any bound exists, so a non-null block must have at
  // least its header.
  in.size = U32(in.p, kOffSize);
  if (in.size < 12) in.size = 12;  // the header is always there
  // Whole sections are copied only from a block of this version that claims at least kSize bytes,
  // so those copies stay inside the block.
  in.current = U32(in.p, kOffVersion) == kVersion && in.size >= kSize;
  return in;
}

const char16_t kNone[] = u" [none]";

void DefaultLayout(BYTE* out, const DEVMODEW* pub) {
  Put16(out, kOffOrientation, pub->dmOrientation);
  Put16(out, kOffDuplex, pub->dmDuplex);
  Put16(out, kOffLayoutWord, 100);
  Put32(out, kOffLayoutWord2, 0);
  Put16(out, kOffPaperSize, pub->dmPaperSize);
  Put16(out, kOffPaperLength, pub->dmPaperLength);
  Put16(out, kOffPaperWidth, pub->dmPaperWidth);
}

void DefaultColor(BYTE* out, const DEVMODEW* pub) {
  Put32(out, 128, 1);
  Put32(out, 132, 6);
  for (size_t off : {136u, 140u, 152u, 156u, 168u, 172u, 188u, 192u, 200u}) Put32(out, off, 0);
  // Offset 184 is 1 exactly when the public devmode is not set to colour.
  Put32(out, 184, pub->dmColor != DMCOLOR_COLOR ? 1 : 0);
  Put32(out, 196, 1);
  Put32(out, 204, 1);
  for (size_t off = 208; off <= 232; off += 4) Put32(out, off, 0);
}

void DefaultWatermark(BYTE* out, const DEVMODEW* pub) {
  PutText(out, kOffWatermarkName, 256, kNone);
  PutText(out, kOffWatermarkText, 256, kNone);
  Put32(out, 1772, 52);
  Put32(out, 1776, 80);
  Put32(out, 1780, 0);
  Put32(out, 1784, 1);
  Put32(out, 1788, 0);
  Put32(out, 1792, 0x00C0C0C0);
  Put32(out, 1796, 0);
  Put32(out, 1800, 0x00C0C0C0);
  Put32(out, 1808, 0);
  Put32(out, 1812, 0);
  Put32(out, kOffFitToOther, 0);
  // The public paper size is sign-extended to 32 bits, as the source is in DefaultPaper.
  Put32(out, kOffFitPaper, static_cast<DWORD>(static_cast<LONG>(pub->dmPaperSize)));
  Put32(out, kOffScaleChoice, 1);
  Put32(out, kOffScalePercent, 100);
  Put32(out, 1832, 0);
  Put32(out, 1836, 0);
  Put32(out, 1840, 0);
  float factor = 1.0f;
  // The factor is stored as the bit pattern of a 32-bit float, not as an integer.
  std::memcpy(out + kOffWatermarkFactor, &factor, 4);
  Put32(out, 1848, 0);
}

void DefaultSwitches(BYTE* out) {
  Put32(out, kOffSendAsBitmap, 0);
  Put32(out, kOffResolutionLimit, 0);
}

void DefaultFinishing(BYTE* out) {
  for (size_t off = 1852; off <= 1908; off += 4) Put32(out, off, 0);
  Put32(out, kOffPagesPerSheet, 1);
  // Offset 1900 lies inside the range the loop zeroed, so it must be set after the loop.
  Put32(out, 1900, 1);
  for (size_t i = 0; i < 25; ++i) Put32(out, kOffFinishingFlags + i * 4, 1);
}

void DefaultJobStorage(BYTE* out) {
  for (size_t off : {1916u, 1920u, 1924u, 2956u, 3036u, 3040u, 3048u, 3052u}) Put32(out, off, 0);
  WCHAR user[257] = {};
  DWORD n = 257;
  // When GetUserNameW fails, the user name field is written empty.
  if (!GetUserNameW(user, &n)) user[0] = 0;
  // The logon name is kept to 255 units, upper-cased, and written into a 257-unit field.
  user[CDriverHelper::KeptTextLength(user, 255)] = 0;
  CharUpperW(user);
  PutText(out, kOffJobUserName, 257, user);
  PutText(out, kOffJobName, 17, u"");
  Put32(out, 3044, 1);
  Put32(out, 3056, 1);
}

void DefaultPaper(BYTE* out, const DEVMODEW* pub) {
  DWORD source = static_cast<DWORD>(static_cast<LONG>(pub->dmDefaultSource));
  DWORD media = pub->dmMediaType;
  Put32(out, kOffPairSource, source);
  Put32(out, kOffPairMedia, media);
  Put32(out, 3068, 0);
  Put32(out, 3072, source);
  Put32(out, 3076, media);
  Put32(out, 3080, 0);
  Put32(out, kOffQualitySel, 0xFFFFFFFF);
  Put32(out, 3096, source);
  Put32(out, 3100, media);
  Put32(out, kOffTrackedSource, source);
  Put32(out, kOffTrackedMedia, media);
  for (size_t off : {3116u, 3120u, 3124u, 3136u, 3140u, 3656u, 3660u, 5656u, 5660u, 5664u, 5668u}) Put32(out, off, 0);
  Put32(out, 3128, 2100);
  Put32(out, 3132, 2100);
  PutText(out, kOffQualityText, 256, u"");
  for (size_t i = 0; i < 3; ++i) PutText(out, kOffPaperNames + i * 100, 50, u"");
  Put32(out, kOffA4Region, static_cast<DWORD>(CDriverHelper::IsA4Region()));
  // The eight words alternate, with even indexes taking the source and odd indexes the media type.
  for (size_t i = 0; i < 8; ++i) Put32(out, kOffSourcePairs + i * 4, i % 2 == 0 ? source : media);
}

void DefaultShortcuts(BYTE* out) {
  Put32(out, kOffShortcutShown, 0);
  std::memset(out + kOffShortcutName, 0, 512);
  Put32(out, kOffShortcutCustom, 0);
  for (size_t off = 4488; off <= 4524; off += 4) Put32(out, off, 0);
  Put32(out, 4528, 100);
  Put32(out, 4532, 1);
}

void DefaultTexts(BYTE* out) { std::memset(out + kOffAppDescription, 0, 3 * 64); }

// Runs every section's convert member: a copy from a current input, otherwise its default.
void ConvertSections(BYTE* out, const InputBlock& in, const DEVMODEW* pubIn, POEMDMPARAM p) {
  const BYTE* src = in.p;
  // Layout.
  if (in.current) {
    // Only these byte ranges of the layout section come from the input; the public fields below
    // always overwrite their own offsets.
    Copy(out, src, 48, 54);
    Copy(out, src, 104, 108);
  } else {
    DefaultLayout(out, pubIn);
  }
  Put16(out, kOffCopies, pubIn->dmCopies);
  Put16(out, kOffCollate, pubIn->dmCollate);
  Put16(out, kOffTTOption, pubIn->dmTTOption);
  Put16(out, kOffColor, pubIn->dmColor);
  Put32(out, kOffIcmMethod, pubIn->dmICMMethod);
  Put32(out, kOffIcmIntent, pubIn->dmICMIntent);
  std::memcpy(out + kOffFormName, pubIn->dmFormName, 32);
  // Paper size, length and width come from the input block whatever its version, within its size.
  if (in.Has(kOffPaperSize, 6)) Copy(out, src, kOffPaperSize, kOffPaperSize + 6);
  // Colour.
  if (in.current) {
    Copy(out, src, 128, 236);
  } else {
    DefaultColor(out, pubIn);
  }
  // Watermark and scaling (1804, 1832 and 1836 are not copied).
  if (in.current) {
    Copy(out, src, 236, 1804);
    Copy(out, src, 1808, 1832);
    Copy(out, src, 1840, 1852);
  } else {
    DefaultWatermark(out, pubIn);
  }
  // Settings switches.
  if (in.current) {
    Copy(out, src, kOffSendAsBitmap, kOffSendAsBitmap + 8);
  } else {
    DefaultSwitches(out);
  }
  // Finishing.
  if (in.current) {
    Copy(out, src, 1852, 1912);
    Copy(out, src, kOffFinishingFlags, kOffFinishingFlags + 100);
  } else {
    DefaultFinishing(out);
  }
  // Job storage: the names with at most 16 characters.
  if (in.current) {
    Copy(out, src, 1912, 1928);
    CopyText(out, src, kOffJobUserName, 257, 16);
    CopyText(out, src, kOffJobName, 17, 16);
    Copy(out, src, 2956, 2984);
    Copy(out, src, 2988, 3008);
    Copy(out, src, 3012, 3060);
  } else {
    DefaultJobStorage(out);
  }
  // Paper: the three names with at most 49 characters; the duplex word again.
  if (in.current) {
    Copy(out, src, 3060, 3656 + 8);
    for (size_t i = 0; i < 3; ++i) CopyText(out, src, kOffPaperNames + i * 100, 50, 49);
    Copy(out, src, kOffA4Region, kOffA4Region + 4);
    Copy(out, src, kOffSourcePairs, 5672);
    Copy(out, src, kOffDuplex, kOffDuplex + 2);
  } else {
    DefaultPaper(out, pubIn);
  }
  // Output extras.
  if (in.current) {
    CDriverHelper::CopyShortcutEntries(out, p, src);
  } else {
    CDriverHelper::ClearShortcutEntries(out, p);
  }
  // Printing Shortcuts.
  if (in.current) {
    Copy(out, src, kOffShortcutShown, kOffAppDescription);
  } else {
    DefaultShortcuts(out);
  }
  // Application and accounting texts.
  if (in.current) {
    Copy(out, src, kOffAppDescription, kOffHelpPath + 512);
  } else {
    DefaultTexts(out);
  }
}

// `exactCase` chooses between a byte-exact match and a case-insensitive one on the ANSI file name
// kept with its extension.
bool HostIsSpooler(CAppIdentifier* app, bool exactCase) {
  const CHAR* name = app ? app->GetAnsiFileName() : nullptr;
  if (!name) return false;
  return exactCase ? std::strcmp(name, "spoolsv.exe") == 0 : lstrcmpiA(name, "spoolsv.exe") == 0;
}

}  // namespace

BOOL CDriverHelper::GetPrivateDevmodeVersion(const void* block, DWORD* version) {
  if (!block || !version) return FALSE;
  *version = U32(static_cast<const BYTE*>(block), kOffVersion);
  return TRUE;
}

BOOL CDriverHelper::GetInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD pcbNeeded) {
  if (!buffer || !pcbNeeded) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  DWORD value = 0;
  switch (mode) {
    case OEMGI_GETSIGNATURE: value = kSignature; break;
    case OEMGI_GETINTERFACEVERSION: value = PRINTER_OEMINTF_VERSION; break;
    case OEMGI_GETVERSION: value = kVersion; break;
    default: return FALSE;
  }
  *pcbNeeded = 4;
  if (size != 4) return FALSE;
  std::memcpy(buffer, &value, 4);
  return TRUE;
}

BOOL CDriverHelper::IsValidDevModeParam(DWORD mode, const OEMDMPARAM* p) {
  // With a nonzero buffer size there must be an output block, and a merge needs an input block.
  // The caller checks `p` for null before this.
  if (p->cbSize <= 35 || !p->hPrinter || !p->hModule) return FALSE;
  if (p->cbBufSize && !p->pOEMDMOut) return FALSE;
  if (mode == OEMDM_MERGE && !p->pOEMDMIn) return FALSE;
  return TRUE;
}

BOOL CDriverHelper::DevMode(DWORD mode, POEMDMPARAM p) {
  if (!p) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!IsValidDevModeParam(mode, p)) return FALSE;
  // Only OEMDM_SIZE works without a buffer; it reports kSize and returns before the steps below.
  if (mode != OEMDM_SIZE && p->cbBufSize < kSize) return FALSE;
  BOOL result = FALSE;
  switch (mode) {
    case OEMDM_SIZE:
      p->cbBufSize = kSize;
      return TRUE;
    case OEMDM_DEFAULT: result = SetDefaultPrivateDevmode(p); break;
    case OEMDM_CONVERT:
      result = ConvertPrivateDevmode(p);
      if (result) FixDuplexForOrientation(p);
      break;
    case OEMDM_MERGE: result = MergePrivateDevmode(p); break;
    default: return FALSE;
  }
  if (!result) return FALSE;
  // The steps below run only after a successful convert or merge, while LimitResolutionForPageSize
  // at the end also runs after a default.
  if (mode == OEMDM_CONVERT || mode == OEMDM_MERGE) {
    SyncResolutionText(p);
    BYTE* out = static_cast<BYTE*>(p->pOEMDMOut);
    InputBlock in = ReadInput(p->pOEMDMIn);
    // Job user name: the logon name, upper case, 16 characters, unless the user kept another.
    if (U32(out, kOffUserNameKept) == 0) {
      WCHAR user[257] = {};
      // The buffer has room for 257 units but 256 are offered. The name is cut to 16 units; for
      // example, "jsmith" becomes "JSMITH".
      DWORD n = 256;
      if (GetUserNameW(user, &n)) {
        user[KeptTextLength(user, 16)] = 0;
        CharUpperW(user);
        PutText(out, kOffJobUserName, 257, user);
        // 34 bytes are the 17-unit field written into the input block, so this write stays inside
        // the size the input declares.
        if (in.Has(kOffJobUserName, 34)) PutText(static_cast<BYTE*>(p->pOEMDMIn), kOffJobUserName, 17, user);
      }
    }
    // Host application.
    if (CAppIdentifier* app = HostApplication()) {
      DWORD quirks = app->GetQuirkBits();
      Put32(out, kOffQuirkBits, quirks);
      if (!HostIsSpooler(app, true)) {
        // lstrcpynA keeps at most 14 characters and a terminator, so a longer file name is cut in
        // both the devmode field and the stored value.
        char ansi[15] = {};
        // The printer-wide value names the last host whose name the print processor must see, and
        // no other: every application clears it, and only such a host writes it again. A job
        // carries its own host's name in its devmode (the spooler side never takes it from here).
        WCHAR* printer = nullptr;
        HANDLE h = nullptr;
        // Nothing to clear and nothing to write: the printer's data is left untouched.
        DWORD storedType = 0, storedSize = 0;
        // The probe passes a null buffer of size 0, so any status other than ERROR_FILE_NOT_FOUND,
        // such as a more-data reply, counts as a stored value.
        bool stored = GetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"AppName"), &storedType, nullptr, 0,
                                      &storedSize) != ERROR_FILE_NOT_FOUND;
        if ((stored || (quirks & 0x40000000)) && GetPrinterName(p->hPrinter, &printer)) {
          // Only printer data is touched through this handle: it needs no devmode, and the
          // application's public part may not be followed by the private bytes it announces.
          PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
          if (!OpenPrinterW(printer, &h, &defaults)) h = nullptr;
          LocalFree(printer);
        }
        // The old value is removed first; the write below happens only when quirk bit 0x40000000
        // is set, so any other host leaves no value.
        if (h && stored) DeletePrinterDataW(h, const_cast<LPWSTR>(u"AppName"));
        bool copied = false;
        if (app->GetAnsiFileName()) {
          lstrcpynA(ansi, app->GetAnsiFileName(), 15);
          std::memcpy(out + kOffAppName, ansi, 15);
          copied = true;
        }
        if (copied && (quirks & 0x40000000) && h) {
          SetPrinterDataW(h, const_cast<LPWSTR>(u"AppName"), REG_BINARY, reinterpret_cast<LPBYTE>(ansi),
                          static_cast<DWORD>(std::strlen(ansi) + 1));
        }
        if (h) ClosePrinter(h);
        PutText(out, kOffProgramPath, 260, app->GetModulePath());
        std::memset(out + kOffAppDescription, 0, 64);
        // The 64 bytes are cleared first, then the description is cut to 31 units plus a
        // terminator within its 32-unit field.
        PutText(out, kOffAppDescription, 32, app->GetFileDescription());
      }
    }
    // Combined media source and type. A printer without the value has the feature off.
    DWORD combined = 0, type = 0, needed = 0;
    DWORD status = GetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"CombinedMediaStatus"), &type,
                                   reinterpret_cast<LPBYTE>(&combined), 4, &needed);
    // A read error other than a missing value fails the whole call, and the resolution limit below
    // is then skipped.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return FALSE;
    if (status != ERROR_SUCCESS) combined = 0;
    if (combined && p->pPublicDMIn) {
      DEVMODEW* pin = p->pPublicDMIn;
      if (pin->dmDefaultSource >= 1001) {
        // A source of 1001 or above names a combined entry: source 1003 gives media type 3. Source
        // 1000 is neither mapped here nor treated as a plain tray below.
        pin->dmMediaType = static_cast<DWORD>(pin->dmDefaultSource - 1000);
        if (p->pPublicDMOut) p->pPublicDMOut->dmMediaType = pin->dmMediaType;
      }
      // The test is true when the public media type no longer equals the paired media but does
      // equal the tracked one, and the public source is a plain tray.
      if (U32(out, kOffPairMedia) != pin->dmMediaType && pin->dmDefaultSource < 1000 &&
          U32(out, kOffTrackedMedia) == pin->dmMediaType) {
        // A changed tray is remembered. With the tray unchanged, the source below is set back to
        // the combined entry of the media, so media 5 gives source 1005.
        if (static_cast<DWORD>(static_cast<LONG>(pin->dmDefaultSource)) != U32(out, kOffTrackedSource)) {
          Put32(out, kOffRememberedSource, static_cast<DWORD>(static_cast<LONG>(pin->dmDefaultSource)));
        } else {
          DWORD count = 0;
          if (GetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"QXMediaCount"), &type, reinterpret_cast<LPBYTE>(&count),
                              4, &needed) == ERROR_SUCCESS &&
              !HostIsSpooler(HostApplication(), false)) {
            pin->dmDefaultSource = static_cast<short>(pin->dmMediaType + 1000);
            if (p->pPublicDMOut) p->pPublicDMOut->dmDefaultSource = pin->dmDefaultSource;
          }
        }
      }
    }
  }
  LimitResolutionForPageSize(p);
  return result;
}

BOOL CDriverHelper::SetDefaultPrivateDevmode(POEMDMPARAM p) {
  BYTE* out = static_cast<BYTE*>(p->pOEMDMOut);
  const DEVMODEW* pub = p->pPublicDMIn;
  if (!out || !pub) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Every section is written from defaults, so the output does not depend on what the buffer held
  // before.
  Put32(out, kOffSize, kSize);
  Put32(out, kOffSignature, kSignature);
  Put32(out, kOffVersion, kVersion);
  Put32(out, kOffPrintProcessorKind, 1);
  Put32(out, 28, 0);
  Put32(out, 32, 0);
  Put32(out, kOffStartPageChosen, 0);
  Put32(out, kOffTrueTypeRule, 2);
  Put32(out, kOffStartPage, 0xFFFFFFFF);
  std::memset(out + kOffAppName, 0, 15);
  PutText(out, kOffQuickSetName, 82, u"");
  for (size_t off : {kOffQuirkBits, kOffRawSpooling, kOffEnhancedPcl5, kOffEnhancedPcl5Tab}) Put32(out, off, 0);
  DefaultLayout(out, pub);
  DefaultColor(out, pub);
  DefaultWatermark(out, pub);
  DefaultSwitches(out);
  DefaultFinishing(out);
  DefaultJobStorage(out);
  DefaultPaper(out, pub);
  // The shortcut entries are cleared before the Printing Shortcuts defaults, in the same order as
  // in ConvertSections.
  ClearShortcutEntries(out, p);
  DefaultShortcuts(out);
  DefaultTexts(out);
  for (size_t i = 0; i < 3; ++i) Put32(out, kOffExtras + i * 4, 0xFFFFFFFF);
  return TRUE;
}

namespace {

// The TrueType rule and the header words of a current input.
void CopyHeader(BYTE* out, const InputBlock& in, POEMDMPARAM p) {
  // The PDL is 0 when the input is null or too short, and 0 matches none of the three PDLs.
  DWORD pdl = in.Get32(kOffPdl);
  // The TrueType rule read here is the one the output already holds, because CopyCurrentHeader
  // runs after this and may replace it from the input.
  if (p->pPublicDMOut && U32(out, kOffTrueTypeRule) == 2 && (pdl == PDL_PCL5 || pdl == PDL_QXGL2 || pdl == PDL_PCL6) &&
      p->pPublicDMOut->dmTTOption == DMTT_BITMAP) {
    p->pPublicDMOut->dmTTOption = DMTT_DOWNLOAD;
  }
}

void CopyCurrentHeader(BYTE* out, const InputBlock& in) {
  if (!in.current) return;
  Copy(out, in.p, 12, 48);
  Copy(out, in.p, kOffTrueTypeRule, kOffTrueTypeRule + 4);
  // The quick-set name keeps at most 81 units and the program path at most 255, each terminated
  // within its field.
  CopyText(out, in.p, kOffQuickSetName, 82, 81);
  Copy(out, in.p, kOffStartPage, kOffStartPage + 4);
  char ansi[15] = {};
  // Only 14 bytes are taken from the input, so the name written is at most 14 characters followed
  // by zero bytes.
  std::memcpy(ansi, in.p + kOffAppName, 14);
  std::memset(out + kOffAppName, 0, 15);
  std::memcpy(out + kOffAppName, ansi, std::strlen(ansi));
  CopyText(out, in.p, kOffProgramPath, 260, 255);
  Copy(out, in.p, kOffQuirkBits, kOffQuirkBits + 4);
  Copy(out, in.p, kOffExtras, kOffExtras + 12);
  Copy(out, in.p, kOffRawSpooling, kOffRawSpooling + 4);
  Copy(out, in.p, kOffEnhancedPcl5, kOffEnhancedPcl5 + 8);
}

}  // namespace

BOOL CDriverHelper::ConvertPrivateDevmode(POEMDMPARAM p) {
  BYTE* out = static_cast<BYTE*>(p->pOEMDMOut);
  if (!out || !p->pPublicDMIn) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  InputBlock in = ReadInput(p->pOEMDMIn);
  CopyHeader(out, in, p);
  // The identity words are written even for an old or missing input, so the output always claims
  // the current version and size.
  Put32(out, kOffSize, kSize);
  Put32(out, kOffSignature, kSignature);
  Put32(out, kOffVersion, kVersion);
  CopyCurrentHeader(out, in);
  // Without an input block there is nothing to convert: every section stays as the output holds it.
  if (p->pOEMDMIn) ConvertSections(out, in, p->pPublicDMIn, p);
  return TRUE;
}

BOOL CDriverHelper::MergePrivateDevmode(POEMDMPARAM p) {
  BYTE* out = static_cast<BYTE*>(p->pOEMDMOut);
  DWORD version = 0;
  // GetPrivateDevmodeVersion fails on a null input, so a merge never runs without an input block.
  if (!out || !p->pPublicDMIn || !GetPrivateDevmodeVersion(p->pOEMDMIn, &version)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  InputBlock in = ReadInput(p->pOEMDMIn);
  CopyHeader(out, in, p);
  CopyCurrentHeader(out, in);
  ConvertSections(out, in, p->pPublicDMIn, p);
  return TRUE;
}

BOOL CDriverHelper::FixDuplexForOrientation(POEMDMPARAM p) {
  const BYTE* out = static_cast<const BYTE*>(p->pOEMDMOut);
  DEVMODEW* pin = p->pPublicDMIn;
  // The fix applies only in advanced mode 1. A simplex setting is left unchanged but is still
  // copied to the output devmode.
  if (!out || !pin || U32(out, kOffAdvancedMode) != 1) return FALSE;
  if (pin->dmDuplex != DMDUP_SIMPLEX) {
    DWORD booklet = U32(out, kOffBooklet), pages = U32(out, kOffPagesPerSheet), flip = U32(out, kOffFlipUp);
    pin->dmDuplex = DMDUP_HORIZONTAL;
    // For example, portrait with flip 0, one page per sheet and no booklet gives vertical; with 2
    // pages per sheet the result is horizontal.
    if (booklet == 0 && pages != 2 && pages != 4 &&
        ((flip == 0 && pin->dmOrientation == DMORIENT_PORTRAIT) || (flip == 1 && pin->dmOrientation == DMORIENT_LANDSCAPE))) {
      pin->dmDuplex = DMDUP_VERTICAL;
    }
  }
  if (p->pPublicDMOut) p->pPublicDMOut->dmDuplex = pin->dmDuplex;
  return TRUE;
}

BOOL CDriverHelper::SyncResolutionText(POEMDMPARAM p) {
  const BYTE* out = static_cast<const BYTE*>(p->pOEMDMOut);
  // The step is skipped when quality reporting is off, that is, when the word is 0.
  if (!out || !p->pPublicDMIn || U32(out, kOffReportQuality) == 0) return FALSE;
  CAppIdentifier* app = HostApplication();
  if (app && app->GetAnsiFileName() && lstrcmpiA(app->GetAnsiFileName(), "QPW.EXE") == 0) return FALSE;
  WCHAR text[256];
  std::memcpy(text, out + kOffQualityText, sizeof(text));
  text[255] = 0;
  short value = 0;
  if (_wcsicmp(text, u"1200dpi") == 0) value = 1200;
  if (_wcsicmp(text, u"600dpi") == 0) value = 600;
  if (_wcsicmp(text, u"300dpi") == 0) value = 300;
  if (_wcsicmp(text, u"150dpi") == 0) value = 150;
  // Only the four exact texts are used, and case is ignored. For example, "600dpi" with a public
  // quality of 300 sets 600 as both the quality and the Y resolution.
  if (!value || value == p->pPublicDMIn->dmPrintQuality) return FALSE;
  for (DEVMODEW* dm : {p->pPublicDMIn, p->pPublicDMOut}) {
    if (!dm) continue;
    dm->dmPrintQuality = value;
    dm->dmYResolution = value;
  }
  return TRUE;
}

BOOL CDriverHelper::GetFormSize(HANDLE hPrinter, const DEVMODEW* dm, short paperSize, LONG* width, LONG* height) {
  *width = dm->dmPaperWidth;
  *height = dm->dmPaperLength;
  // The public paper width and length are the result unless a form is found.
  if (paperSize <= 0) return TRUE;
  DWORD needed = 0, count = 0;
  EnumFormsW(hPrinter, 1, nullptr, 0, &needed, &count);
  if (!needed) return TRUE;
  auto* forms = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!forms) return TRUE;
  // The form is number `paperSize` in the enumeration, counting from 1. FORM_INFO_1 sizes are in
  // thousandths of a millimetre, so dividing by 100 gives the devmode's tenths; for example,
  // 210000 becomes 2100.
  if (EnumFormsW(hPrinter, 1, forms, needed, &needed, &count) && static_cast<DWORD>(paperSize) <= count) {
    const FORM_INFO_1W& f = reinterpret_cast<const FORM_INFO_1W*>(forms)[paperSize - 1];
    *width = f.Size.cx / 100;
    *height = f.Size.cy / 100;
  }
  LocalFree(forms);
  return TRUE;
}

BOOL CDriverHelper::LimitResolutionForPageSize(POEMDMPARAM p) {
  InputBlock in = ReadInput(p->pOEMDMIn);
  if (!in.p || !p->pPublicDMIn) return FALSE;
  // The switch defaults to 2 when the input is too short, which leaves the limit off. A 0 turns it
  // on only when quirk bit 0x10000 is set.
  DWORD sw = in.Get32(kOffResolutionLimit, 2), quirks = in.Get32(kOffQuirkBits);
  bool on = sw == 1 || (sw == 0 && (quirks & 0x10000));
  if (!on) return FALSE;
  DEVMODEW* pin = p->pPublicDMIn;
  LONG width = 0, height = 0;
  GetFormSize(p->hPrinter, pin, pin->dmPaperSize, &width, &height);
  if (width <= 0 || height <= 0) return FALSE;
  LONG r = pin->dmPrintQuality;
  // Tenths of a millimetre over 254 give inches, so width and height times the resolution are dot
  // counts.
  double w = width / 254.0, h = height / 254.0;
  LONG larger = 0;
  do {
    larger = static_cast<LONG>(std::max(r * h, r * w));
    // For example, a 36-inch length (9144 tenths) at 1200 dpi gives 43200 dots, so the resolution
    // becomes 600 and the count 21600, and the loop ends. A starting resolution of 150 or less can
    // still be halved once.
    if (larger > 32767) r /= 2;
  } while (r > 150 && larger > 32767);
  for (DEVMODEW* dm : {p->pPublicDMIn, p->pPublicDMOut}) {
    if (!dm) continue;
    // Both devmodes are written even when the resolution did not change.
    dm->dmPrintQuality = static_cast<short>(r);
    dm->dmYResolution = static_cast<short>(r);
  }
  return TRUE;
}

BOOL CDriverHelper::IsPostScriptPrivateDevmode(const PRINTER_INFO_2W* info) {
  // The word checked lies right after the public part, so at least 4 private bytes must follow
  // dmSize. The result is TRUE only when that word equals the fixed marker.
  if (!info || !info->pDevMode || !info->pDevMode->dmDriverExtra || info->pDevMode->dmDriverExtra < 4) return FALSE;
  DWORD word = U32(reinterpret_cast<const BYTE*>(info->pDevMode), info->pDevMode->dmSize);
  return word == 0x56495250;
}
