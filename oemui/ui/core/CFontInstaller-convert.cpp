// The font installer's conversion of a PCL soft font's metrics (PFM) into the core driver's font
// metrics (UFM: header, driver information with the selection command, IFIMETRICS, extended text
// metrics, width table, kerning pairs). Every field is read inside the PFM's bound (the smaller of
// its dfSize and the bytes readable); what lies outside counts as absent.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CFontInstaller.h"
#include "PfmReader.h"

using namespace pfmreader;

namespace {

// The selection command the core driver sends for the font (empty: none).
std::string SelectionString(DWORD pdl, const std::string& escape) {
  // The escape can carry two commands split by "~XL~". For pdl 1 this gives the ESC-led part:
  // "\x1B(s1X~XL~!1!ABC!" gives "\x1B(s1X". For pdl 2 it gives the text between the second and
  // third '!', counted from the start or from the character after the marker's one skipped
  // follower: "!1!ABC!" gives "ABC". Any other pdl gives none.
  const size_t marker = escape.find("~XL~");
  if (pdl == 1) {
    if (!escape.empty() && escape[0] == '\x1B') return marker == std::string::npos ? escape : escape.substr(0, marker);
    if (marker != std::string::npos && marker + 4 < escape.size() && escape[marker + 4] == '\x1B') {
      return escape.substr(marker + 4);
    }
    return {};
  }
  if (pdl == 2) {
    size_t start;
    if (!escape.empty() && escape[0] == '!') {
      start = 1;
    } else if (marker != std::string::npos && marker + 5 <= escape.size()) {
      start = marker + 5;
    } else {
      return {};
    }
    size_t bang = escape.find('!', start);
    if (bang == std::string::npos) return {};
    size_t end = escape.find('!', bang + 1);
    return escape.substr(bang + 1, end == std::string::npos ? std::string::npos : end - bang - 1);
  }
  return {};
}

// Maps one byte through the ANSI code page; if the conversion fails, the byte's own value is used
// as the character.
WCHAR AnsiChar(BYTE c) {
  CHAR in = static_cast<CHAR>(c);
  WCHAR out = 0;
  if (MultiByteToWideChar(CP_ACP, 0, &in, 1, &out, 1) != 1) return c;
  return out;
}

// ---- Writing the UFM ----

size_t RoundUp8(size_t n) { return (n + 7) & ~size_t(7); }

// Fields are addressed by offset rather than pointer, so growing the vector never invalidates
// them. Reserve zero-fills, so fields and terminators left unwritten read as zero. Put16 and Put32
// store little-endian on any host.
struct UfmWriter {
  std::vector<BYTE> b;
  void Align() { b.resize(RoundUp8(b.size()), 0); }
  size_t Reserve(size_t n) {
    size_t at = b.size();
    b.resize(at + n, 0);
    return at;
  }
  void Put16(size_t at, uint32_t v) {
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
};

// IFIMETRICS field offsets (the file's fixed 184-byte layout).
enum IfiField : size_t {
  kIfiThis = 0, kIfiExtra = 4, kIfiFamilyName = 8, kIfiFaceName = 16, kIfiItalicAngle = 32, kIfiWinCharSet = 44,
  kIfiWinPitchAndFamily = 45, kIfiWinWeight = 46, kIfiInfo = 48, kIfiSelection = 52, kIfiType = 54,
  kIfiUnitsPerEm = 56, kIfiLowestPPEm = 58, kIfiWinAscender = 60, kIfiWinDescender = 62, kIfiMacAscender = 64,
  kIfiMacDescender = 66, kIfiMacLineGap = 68, kIfiTypoAscender = 70, kIfiTypoDescender = 72, kIfiTypoLineGap = 74,
  kIfiAveCharWidth = 76, kIfiMaxCharInc = 78, kIfiCapHeight = 80, kIfiXHeight = 82, kIfiSubscriptXSize = 84,
  kIfiSubscriptYSize = 86, kIfiSubscriptXOffset = 88, kIfiSubscriptYOffset = 90, kIfiSuperscriptXSize = 92,
  kIfiSuperscriptYSize = 94, kIfiSuperscriptXOffset = 96, kIfiSuperscriptYOffset = 98, kIfiUnderscoreSize = 100,
  kIfiUnderscorePosition = 102, kIfiStrikeoutSize = 104, kIfiStrikeoutPosition = 106, kIfiFirstChar = 108,
  kIfiWcFirstChar = 112, kIfiBaseline = 120, kIfiAspect = 128, kIfiCaret = 136, kIfiFontBox = 144, kIfiVendId = 160,
  kIfiKerningPairs = 164, kIfiPanose = 172, kIfiSize = 184,
};
// The IFIEXTRA block follows the 184-byte IFIMETRICS; only its glyph count, at offset 8, is
// filled.
constexpr size_t kIfiExtraSize = 24;

// ETM fields (i16 index).
enum EtmField : int {
  kEtmMinScale = 4, kEtmMaxScale = 5, kEtmMasterUnits = 6, kEtmCapHeight = 7, kEtmXHeight = 8, kEtmSlant = 11,
  kEtmSuperScript = 12, kEtmSubScript = 13, kEtmSuperScriptSize = 14, kEtmSubScriptSize = 15,
  kEtmUnderlineOffset = 16, kEtmUnderlineWidth = 17, kEtmStrikeOutOffset = 22, kEtmStrikeOutWidth = 23,
  kEtmKernPairs = 24,
};

// Appends IFIMETRICS, IFIEXTRA and two copies of `name` (face, then family) at the writer's end,
// reading the PFM header at fixed offsets. The return counts the padding up to 8.
size_t WriteIfiMetrics(UfmWriter& w, const std::u16string& name, const PfmView& v) {
  const BYTE* p = v.pfm;
  const size_t at = w.Reserve(kIfiSize + kIfiExtraSize);
  // Includes the terminator, which Reserve's zero fill supplies.
  const size_t nameBytes = (name.size() + 1) * 2;
  auto field16 = [&](size_t f, int32_t value) { w.Put16(at + f, static_cast<uint32_t>(value) & 0xFFFF); };
  auto field32 = [&](size_t f, int64_t value) { w.Put32(at + f, static_cast<uint32_t>(value)); };
  const bool etm = v.etm != 0;

  const int16_t ascent = PfmI16(p + 74), internalLeading = PfmI16(p + 76), externalLeading = PfmI16(p + 78);
  const BYTE underline = p[81], strikeOut = p[82], charSet = p[85], pitchAndFamily = p[90];
  const uint16_t dfWeight = PfmU16(p + 83), pixWidth = PfmU16(p + 86);
  const int16_t pixHeight = PfmI16(p + 88), avgWidth = PfmI16(p + 91), maxWidth = PfmI16(p + 93);
  const BYTE first = p[95], last = p[96], defaultChar = p[97], breakChar = p[98];

  // The total size covers both names: "Abc" gives 184 + 24 + 2 * 8 = 224.
  field32(kIfiThis, static_cast<int64_t>(kIfiSize + kIfiExtraSize + 2 * nameBytes));
  field32(kIfiExtra, kIfiExtraSize);
  // The count is last minus first: first 32, last 126 gives 94; it is 0 when last < first.
  field32(kIfiSize + 8, last >= first ? last - first : 0);  // IFIEXTRA: the glyph count
  field32(kIfiFaceName, static_cast<int64_t>(kIfiSize + kIfiExtraSize));
  field32(kIfiFamilyName, static_cast<int64_t>(kIfiSize + kIfiExtraSize + nameBytes));
  for (int copy = 0; copy < 2; ++copy) {
    size_t to = w.Reserve(nameBytes);
    for (size_t i = 0; i < name.size(); ++i) w.Put16(to + 2 * i, name[i]);
  }

  const int32_t italic = etm ? v.Etm(kEtmSlant) : 0;
  field32(kIfiItalicAngle, italic);
  // A charset with any bit of 0xCA set becomes 0: 0x02 becomes 0, 0x01 is kept.
  w.b[at + kIfiWinCharSet] = (charSet & 0xCA) ? 0 : charSet;
  const BYTE winPitch = pitchAndFamily ? 1 : 2;
  w.b[at + kIfiWinPitchAndFamily] = winPitch;
  // Weights of 0 or above 1000 fall back to 400.
  const uint16_t weight = (dfWeight == 0 || dfWeight > 1000) ? 400 : dfWeight;
  field16(kIfiWinWeight, weight);
  uint32_t info = 0x00082822;
  if (pixWidth != 0 || winPitch == 1) info |= 0x00401000;
  if (winPitch == 2 || (etm && v.Etm(kEtmMinScale) != v.Etm(kEtmMaxScale))) info |= 0x01000000;
  field32(kIfiInfo, info);
  field16(kIfiSelection, (underline ? 0x02 : 0) | (strikeOut ? 0x10 : 0));
  field16(kIfiType, 2);

  // Without ETM this is pixel height minus internal leading: 50 - 10 = 40. The value is cut to 16
  // bits and never left 0, since it is a divisor scale.
  int32_t unitsPerEm = etm ? v.Etm(kEtmMasterUnits) : pixHeight - internalLeading;
  if (static_cast<int16_t>(unitsPerEm) == 0) unitsPerEm = 1;
  unitsPerEm = static_cast<int16_t>(unitsPerEm);
  field16(kIfiUnitsPerEm, unitsPerEm);
  field16(kIfiLowestPPEm, etm ? v.Etm(kEtmMinScale) : 0);
  // ascent 40, internal leading 10, units 40 gives descender 10. The same ascender and descender
  // go to the Win, Mac and Typo fields.
  const int16_t descender = static_cast<int16_t>(std::abs(ascent + internalLeading - unitsPerEm));
  for (size_t f : {kIfiWinAscender, kIfiMacAscender, kIfiTypoAscender}) field16(f, ascent);
  for (size_t f : {kIfiWinDescender, kIfiMacDescender, kIfiTypoDescender}) field16(f, descender);
  // A negative external leading counts as no gap.
  const int16_t lineGap = externalLeading < 0 ? 0 : externalLeading;
  field16(kIfiMacLineGap, lineGap);
  field16(kIfiTypoLineGap, lineGap);
  field16(kIfiAveCharWidth, avgWidth);
  const int16_t maxInc = std::max(maxWidth, avgWidth);
  field16(kIfiMaxCharInc, maxInc);
  // The sub- and superscript x metrics come from the average width alone: a width of 20 gives size
  // 5 and offset 15.
  field16(kIfiSubscriptXSize, avgWidth / 4);
  field16(kIfiSuperscriptXSize, avgWidth / 4);
  field16(kIfiSubscriptXOffset, avgWidth * 3 / 4);
  field16(kIfiSuperscriptXOffset, avgWidth * 3 / 4);
  // Without ETM these metrics keep the zeros from Reserve.
  if (etm) {
    field16(kIfiCapHeight, v.Etm(kEtmCapHeight));
    field16(kIfiXHeight, v.Etm(kEtmXHeight));
    field16(kIfiSubscriptYSize, v.Etm(kEtmSubScriptSize));
    field16(kIfiSubscriptYOffset, v.Etm(kEtmSubScript));
    field16(kIfiSuperscriptYSize, v.Etm(kEtmSuperScriptSize));
    field16(kIfiSuperscriptYOffset, v.Etm(kEtmSuperScript));
    field16(kIfiUnderscoreSize, v.Etm(kEtmUnderlineWidth));
    // The PFM offset is negated, as for the ETM copy in ConvertPfmToUfm.
    field16(kIfiUnderscorePosition, -v.Etm(kEtmUnderlineOffset));
    field16(kIfiStrikeoutSize, v.Etm(kEtmStrikeOutWidth));
    field16(kIfiStrikeoutPosition, v.Etm(kEtmStrikeOutOffset));
  }
  w.b[at + kIfiFirstChar] = first;
  w.b[at + kIfiFirstChar + 1] = last;
  // The PFM stores the default and break characters relative to the first character: first 32 plus
  // default 31 gives 63, wrapping within a byte.
  w.b[at + kIfiFirstChar + 2] = static_cast<BYTE>(defaultChar + first);
  w.b[at + kIfiFirstChar + 3] = static_cast<BYTE>(breakChar + first);
  // The code-page mapping need not be ordered, so the lowest and highest wide characters are found
  // by scanning the whole range. When last < first the loop never runs and both are set to 0.
  WCHAR low = 0xFFFF, high = 0;
  for (int c = first; c <= last; ++c) {
    WCHAR wc = AnsiChar(static_cast<BYTE>(c));
    low = std::min(low, wc);
    high = std::max(high, wc);
  }
  if (last < first) low = high = 0;
  field16(kIfiWcFirstChar, low);
  field16(kIfiWcFirstChar + 2, high);
  field16(kIfiWcFirstChar + 4, AnsiChar(static_cast<BYTE>(first + defaultChar)));
  field16(kIfiWcFirstChar + 6, AnsiChar(static_cast<BYTE>(first + breakChar)));
  field32(kIfiBaseline, 1);
  // The PFM words at 72 and 70 also go into the driver information at 712 and 714.
  field32(kIfiAspect, PfmU16(p + 72));
  field32(kIfiAspect + 4, PfmU16(p + 70));
  // Any nonzero italic angle gets the fixed caret 3153 over 10000; upright fonts get 0 over 1.
  field32(kIfiCaret, italic ? 3153 : 0);
  field32(kIfiCaret + 4, italic ? 10000 : 1);
  // The box's left edge stays 0 and its bottom is the negated descender.
  field32(kIfiFontBox + 4, ascent);
  field32(kIfiFontBox + 8, maxInc);
  field32(kIfiFontBox + 12, -descender);
  std::memcpy(&w.b[at + kIfiVendId], "Unkn", 4);
  // Pairs are counted only when both ETM and a kerning table exist; the count is read as unsigned
  // 16 bits.
  field32(kIfiKerningPairs, etm && v.kern ? static_cast<uint16_t>(v.Etm(kEtmKernPairs)) : 0);
  // weight 400 gives 5.
  w.b[at + kIfiPanose + 2] = static_cast<BYTE>(weight / 100 + 1);
  w.b[at + kIfiPanose + 3] = (winPitch & 1) ? 9 : 0;
  w.Align();
  return w.b.size() - at;
}

struct KernPair {
  WCHAR first, second;
  int16_t amount;
};

// Reads 4-byte records (two ANSI characters and a signed amount) while a whole record fits below
// the bound. It stops at the first record with a zero character. The stable sort orders by second,
// then first character, and keeps duplicates in file order.
std::vector<KernPair> ReadKernPairs(const PfmView& v) {
  std::vector<KernPair> pairs;
  for (size_t at = v.kern; at != 0 && v.bound - at >= 4; at += 4) {
    const BYTE* p = v.pfm + at;
    if (p[0] == 0 || p[1] == 0) break;
    pairs.push_back({AnsiChar(p[0]), AnsiChar(p[1]), PfmI16(p + 2)});
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const KernPair& a, const KernPair& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return pairs;
}

}  // namespace

// The bound callers size the target by. It is 0 under the same conditions ConvertPfmToUfm refuses,
// and counts at most one 6-byte pair per 4 PFM bytes.
size_t CFontInstaller::EstimateUfmSize(const BYTE* pfm, size_t size) {
  PfmView v;
  if (!ReadPfm(pfm, size, &v) || !v.driverInfo) return 0;
  // Each part of the UFM at its largest, rounded up to 8: the display name is at most 256
  // characters, the escape and the pairs lie inside the PFM.
  const size_t name = RoundUp8(2 * 257);
  const size_t header = RoundUp8(44), driverInfo = RoundUp8(48 + v.escape.size() + 1);
  const size_t ifi = RoundUp8(kIfiSize + kIfiExtraSize + 2 * name);
  const size_t etm = RoundUp8(kEtmBytes), widths = RoundUp8(16 + 2 * v.widthCount + 2);
  const size_t kern = RoundUp8(16 + 6 * (v.bound / 4 + 1));
  // The name and the data header in the font file, each after up to 7 bytes of alignment, and
  // the zero byte that ends the record.
  return 8 + name + 8 + 16 + header + driverInfo + ifi + etm + widths + kern + 1;
}

// Only the IFIMETRICS part, so driver information is not required. `out` is optional and the size
// returned includes padding.
DWORD CFontInstaller::BuildIfiMetrics(const SoftFontNode* node, const BYTE* pfm, size_t size, std::vector<BYTE>* out) {
  PfmView v;
  if (!node || !node->displayName || !ReadPfm(pfm, size, &v)) return 0;
  UfmWriter w;
  DWORD result = static_cast<DWORD>(WriteIfiMetrics(w, node->displayName, v));
  if (out) *out = std::move(w.b);
  return result;
}

// Builds the whole UFM in memory behind a 44-byte header. Each part starts on an 8-byte boundary,
// with its offset stored in a header field: 16 driver info, 20 IFI, 24 ETM, 28 widths, 32 kerning.
// A part left out keeps offset 0. `target` is written only when the result fits `room`.
DWORD CFontInstaller::ConvertPfmToUfm(const SoftFontNode* node, BYTE* target, size_t room, const BYTE* pfm,
                                      size_t size) {
  PfmView v;
  if (!node || !node->displayName || !target || !ReadPfm(pfm, size, &v) || !v.driverInfo) return 0;
  UfmWriter w;
  w.Reserve(44);
  w.Put32(4, 0x00010000);
  w.Put32(8, 1252);
  auto part = [&](size_t headerField) {
    w.Align();
    w.Put32(headerField, static_cast<uint32_t>(w.b.size()));
    return w.b.size();
  };

  // Driver information and the selection command.
  const size_t info = part(16);
  w.Reserve(48);
  const std::string select = SelectionString(m_pdl, v.escape);
  // The size counts the command and its zero byte, placed right after the 48-byte block.
  w.Put32(info, static_cast<uint32_t>(48 + (select.empty() ? 0 : select.size() + 1)));
  // Bit 4 is added when the PFM pixel width is 0.
  w.Put32(info + 4, 2 | (PfmU16(pfm + 86) == 0 ? 4 : 0));
  w.Put16(info + 8, 1);
  w.Put16(info + 12, PfmU16(pfm + 72));
  w.Put16(info + 14, PfmU16(pfm + 70));
  if (!select.empty()) {
    w.Put32(info + 24, static_cast<uint32_t>(select.size()));
    w.Put32(info + 28, 48);
    size_t at = w.Reserve(select.size() + 1);
    std::memcpy(&w.b[at], select.data(), select.size());
  }

  part(20);
  WriteIfiMetrics(w, node->displayName, v);

  if (v.etm) {
    const size_t etm = part(24);
    w.Reserve(kEtmBytes);
    // The ETM is copied unchanged except for the negated underline offset.
    std::memcpy(&w.b[etm], pfm + v.etm, kEtmBytes);
    w.Put16(etm + 2 * kEtmUnderlineOffset, static_cast<uint16_t>(-v.Etm(kEtmUnderlineOffset)));
  }

  const size_t widths = part(28);
  const size_t count = v.widths ? v.widthCount : 0;
  // The table takes a 16-byte header, one word per width, then one trailing zero word; it is empty
  // without a width table.
  w.Reserve(16 + 2 * count + 2);
  w.Put32(widths, 16);
  w.Put32(widths + 4, 1);
  w.Put16(widths + 8, 1);
  w.Put16(widths + 10, static_cast<uint32_t>(count));
  w.Put32(widths + 12, 16);
  if (count) std::memcpy(&w.b[widths + 16], pfm + v.widths, 2 * count);

  if (v.kern) {
    const std::vector<KernPair> pairs = ReadKernPairs(v);
    const size_t kern = part(32);
    // The pairs start 8 bytes into the part, 6 bytes each.
    const size_t bytes = pairs.size() * 6 + 16;
    w.Reserve(bytes);  // the pairs, then zeros up to the size the data gives itself
    w.Put32(kern, static_cast<uint32_t>(bytes));
    w.Put32(kern + 4, static_cast<uint32_t>(pairs.size()));
    for (size_t i = 0; i < pairs.size(); ++i) {
      w.Put16(kern + 8 + 6 * i, pairs[i].first);
      w.Put16(kern + 10 + 6 * i, pairs[i].second);
      w.Put16(kern + 12 + 6 * i, static_cast<uint16_t>(pairs[i].amount));
    }
  }
  w.Align();
  // The total size goes in last, after the final padding, and is the figure compared with `room`.
  w.Put32(0, static_cast<uint32_t>(w.b.size()));
  if (w.b.size() > room) return 0;
  std::memcpy(target, w.b.data(), w.b.size());
  return static_cast<DWORD>(w.b.size());
}
