// The parsed scanner profile: section parsers, built-in values and record getters.
#include "CScanAttrib.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

#include "CScannerProfile.h"
#include "CTraceLog.h"
#include "platform/Base.h"

namespace {

// Trace levels passed to CTraceLog: 2 for the constructor's entry message, 0x40 for parse details
// and the DumpDefaults lines.
constexpr uint32_t kAttribTraceEntry = 2;
constexpr uint32_t kAttribTraceDetail = 0x40;

// Truncates toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
int32_t I32(double v) { return static_cast<int32_t>(v); }
// Truncates to int32 first and then keeps the low eight bits, so 3.9 becomes 3 and 257 becomes 1.
uint8_t U8(double v) { return static_cast<uint8_t>(static_cast<int32_t>(v)); }

// Clears the whole record, then sets indices 0, 4 and 8, which are the diagonal of a 3x3 held in
// nine consecutive entries.
void Identity(SpfMatrix3x3& m) {
  std::memset(&m, 0, sizeof m);
  m.s[0] = m.s[4] = m.s[8] = 1;
}

// Built-in coefficients: entries 3 to 8 are 1, entries 0 to 2 and any past 8 are 0, and the record
// is marked present. Sections that replace only part of the array keep these values in the rest.
void UnitCoefficients(SpfCoefficients& c) {
  std::memset(&c, 0, sizeof c);
  c.present = 1;
  for (int i = 3; i < 9; ++i) c.c[i] = 1;
}

// Built-in sharpen/smooth record, used by SHARP_SMOOTH and SHARP_SMOOTH_MAXPIX when their section
// is missing or out of range; through the fallbacks it also seeds the slide and negative records.
void BuiltInSharpSmooth(SpfSharpSmooth& r) {
  std::memset(&r, 0, sizeof r);
  r.present = 1;
  const int32_t s[5] = {15, 25, 40, 45, 45};
  std::memcpy(r.s0to4, s, sizeof s);
  r.s5 = 0;
  r.s6 = 8;
  r.s7 = 1;
}

// Hands a list to the caller as a bytewise copy in a CoTaskMemAlloc block, which the caller then
// owns. Both outputs are zeroed first, so a null output pointer, an empty list or a failed
// allocation all leave the caller with 0 and null.
template <class Entry>
void CopyList(const std::vector<Entry>& list, uint32_t* count, Entry** entries) {
  if (count) *count = 0;
  if (entries) *entries = nullptr;
  if (!count || !entries || list.empty()) return;
  auto* copy = static_cast<Entry*>(CoTaskMemAlloc(list.size() * sizeof(Entry)));
  if (!copy) return;
  std::memcpy(copy, list.data(), list.size() * sizeof(Entry));
  *entries = copy;
  *count = static_cast<uint32_t>(list.size());
}

}  // namespace

// A count of 0 passes. The negated test also rejects NaN, which fails both comparisons.
bool CScanAttrib::InRange(const double* values, uint32_t count, double low, double high) {
  for (uint32_t i = 0; i < count; ++i)
    if (!(values[i] >= low && values[i] <= high)) return false;
  return true;
}

// values is reset to n zeros before the look-up, so it holds n entries even on failure; callers
// read it only after success. The key is keyword plus the CCD suffix, e.g. FB with SN becomes
// FB_SN.
bool CScanAttrib::Parse(const char* keyword, uint16_t n, double low, double high, std::vector<double>& values) const {
  values.assign(n, 0.0);
  return m_pProfile->GetValues(keyword, m_suffix.c_str(), values.data(), n) && InRange(values.data(), n, low, high);
}

CScanAttrib::CScanAttrib(const char* profileName, const char* ccdType, const char* deviceText, uint32_t deviceTextSize)
    : m_pTraceLog(new (std::nothrow) CTraceLog) {
  Trace(kAttribTraceEntry, "CScanAttrib::CScanAttrib Constructor entry");
  // Every profile name gets the "qx" prefix; a null name leaves just "qx".
  const std::string fullName = std::string("qx") + (profileName ? profileName : "");
  Trace(kAttribTraceDetail, "CScanAttrib::CScanAttrib spfName %s", fullName.c_str());
  std::unique_ptr<CScannerProfile> profile(new (std::nothrow) CScannerProfile(fullName.c_str(), deviceText, deviceTextSize));
  // Without a profile nothing is parsed: every record keeps its zero initialisation, including a
  // zero present flag, and every list stays empty.
  if (!profile) return;
  const std::string ccd = ccdType ? ccdType : "";
  // Any other or null CCD type leaves the suffix empty, so sections are looked up by keyword
  // alone.
  if (ccd == "Sony") m_suffix = "SN";
  else if (ccd == "NEC") m_suffix = "NC";
  else if (ccd == "Toshiba") m_suffix = "TS";
  // The profile is reachable only during parsing. It is reset to null and destroyed by the
  // unique_ptr when the constructor returns, so the getters serve only the parsed copies.
  m_pProfile = profile.get();
  ParseSections();
  m_pProfile = nullptr;
}

CScanAttrib::~CScanAttrib() = default;

// Does nothing when the trace log could not be allocated.
void CScanAttrib::Trace(uint32_t level, const char* format, ...) const {
  if (!m_pTraceLog) return;
  va_list args;
  va_start(args, format);
  m_pTraceLog->VTrace(level, format, args);
  va_end(args);
}

// Nine values in [-5, 5] replace the record; otherwise it becomes the identity. Only a parsed
// maxPix section raises m_hasMaxPix; the identity fallback does not.
void CScanAttrib::ParseMatrix(const char* keyword, SpfMatrix3x3& record, bool maxPix) {
  std::vector<double> v;
  if (Parse(keyword, 9, -5, 5, v)) {
    std::memcpy(record.s, v.data(), sizeof record.s);
    if (maxPix) m_hasMaxPix = 1;
  } else {
    Identity(record);
  }
}

// The first value is the entry count, followed by count*k values, k per entry. Example:
// EXCLUSION_AREAS holding 2 and then ten numbers gives count 2 and a second read of 11 values, and
// entry 1 is built from v[6] to v[10].
template <class Entry>
void CScanAttrib::ParseList(const char* keyword, uint32_t k, double limit, std::vector<Entry>& list) {
  // The list is cleared first, so any failure leaves it empty rather than stale.
  list.clear();
  std::vector<double> v;
  // Reads just the count, which must lie in [0, 1000]; a fraction such as 2.9 is truncated to 2.
  if (!Parse(keyword, 1, 0, 1000, v)) return;
  const uint32_t count = static_cast<uint32_t>(v[0]);
  if (count == 0) return;
  // The second read starts again at the section's first value, so the count is read again and must
  // also lie within [0, limit]. At most 1000*5+1 values are requested, which fits uint16_t.
  if (!Parse(keyword, static_cast<uint16_t>(count * k + 1), 0, limit, v)) return;
  list.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Each entry is built as up to five truncated int32 fields and copied over the entry bytewise;
    // fields past k stay 0.
    int32_t fields[5] = {};
    for (uint32_t j = 0; j < k; ++j) fields[j] = I32(v[1 + k * i + j]);
    std::memcpy(&list[i], fields, sizeof(Entry));
  }
}

void CScanAttrib::ParseSections() {
  std::vector<double> v;
  ParseMatrix("SLIDE", m_slide, false);
  ParseMatrix("FB", m_fb, false);
  ParseMatrix("ADF", m_adf, false);
  ParseMatrix("POST", m_post, false);

  static const double kNeg6x3[18] = {0.315, -0.1, 0.112, -0.086, 0, 0, -0.078, -0.289, -0.136,
                                     -0.245, 0, 0, -0.066, -0.227, 0.043, 0.005, 0, 0};
  // NEG6X3 needs 18 values in [-5, 5]; otherwise the built-in table above is copied.
  std::memcpy(m_neg6x3.s, Parse("NEG6X3", 18, -5, 5, v) ? v.data() : kNeg6x3, sizeof m_neg6x3.s);

  UnitCoefficients(m_negCoeffs);
  // Ten values in [-100, 100] replace the whole array. The fallback keeps the unit coefficients
  // but sets entry 9 to 0.065.
  if (Parse("NEGCOEFFS", 10, -100, 100, v)) std::memcpy(m_negCoeffs.c, v.data(), sizeof m_negCoeffs.c);
  else m_negCoeffs.c[9] = 0.065;

  UnitCoefficients(m_slideCoeffs);
  // Only nine values are copied, so entry 9 keeps its unit value of 0.
  if (Parse("SLIDECOEFFS", 9, -5, 5, v)) std::memcpy(m_slideCoeffs.c, v.data(), 9 * sizeof(double));

  UnitCoefficients(m_fbCoeffs);
  std::vector<double> six;
  // FBCOEFFS_2 (nine values) wins over FBCOEFFS. The six-value form fills entries 0 to 2 and 6 to
  // 8 and leaves 3 to 5 at 1.
  if (Parse("FBCOEFFS_2", 9, -100, 100, v)) {
    std::memcpy(m_fbCoeffs.c, v.data(), 9 * sizeof(double));
  } else if (Parse("FBCOEFFS", 6, -100, 100, six)) {
    for (int i = 0; i < 3; ++i) {
      m_fbCoeffs.c[i] = six[i];
      m_fbCoeffs.c[6 + i] = six[3 + i];
    }
  }

  UnitCoefficients(m_adfCoeffs);
  if (Parse("ADFCOEFFS", 9, -100, 100, v)) std::memcpy(m_adfCoeffs.c, v.data(), 9 * sizeof(double));

  BuiltInSharpSmooth(m_sharpSmooth);
  if (Parse("SHARP_SMOOTH", 8, -100, 100, v)) {
    // Values 0 to 6 are truncated to integers, and value 7 is narrowed to a byte through U8.
    for (int i = 0; i < 5; ++i) m_sharpSmooth.s0to4[i] = I32(v[i]);
    m_sharpSmooth.s5 = I32(v[5]);
    m_sharpSmooth.s6 = I32(v[6]);
    m_sharpSmooth.s7 = U8(v[7]);
  }

  std::memset(&m_sharpSmooth2, 0, sizeof m_sharpSmooth2);
  m_sharpSmooth2.present = 1;
  // SHARP_SMOOTH_2 has 17 values: two bytes, fourteen values copied without conversion, and a
  // final byte. The upper limit of 65535 applies to all of them.
  if (Parse("SHARP_SMOOTH_2", 17, -100, 65535, v)) {
    m_sharpSmooth2.s0 = U8(v[0]);
    m_sharpSmooth2.s1 = U8(v[1]);
    std::memcpy(m_sharpSmooth2.s2to15, v.data() + 2, 14 * sizeof(double));
    m_sharpSmooth2.s16 = U8(v[16]);
  } else {
    // Built-in values for the fourteen middle entries; s0 and s1 stay 0 and s16 becomes 1.
    static const double kBuiltIn[14] = {0.5, 1, 1.5, 2, 2.5, 4, 4, 5, 5, 5, 5, 1, 0, 70};
    std::memcpy(m_sharpSmooth2.s2to15, kBuiltIn, sizeof kBuiltIn);
    m_sharpSmooth2.s16 = 1;
  }

  // The slide sections fall back to the reflective ones, the negative sections to the slide ones.
  auto sharpSmooth7 = [&](const char* keyword, const SpfSharpSmooth& fallback, SpfSharpSmooth& r) {
    // The fallback record is copied whole, then s7 (s16 in the second lambda) is forced to 0
    // whether or not the section parses. A parsed section supplies only the first seven (or
    // sixteen) values.
    r = fallback;
    r.present = 1;
    r.s7 = 0;
    if (Parse(keyword, 7, -100, 100, v)) {
      for (int i = 0; i < 5; ++i) r.s0to4[i] = I32(v[i]);
      r.s5 = I32(v[5]);
      r.s6 = I32(v[6]);
    }
  };
  auto sharpSmooth16 = [&](const char* keyword, const SpfSharpSmooth2& fallback, SpfSharpSmooth2& r) {
    r = fallback;
    r.present = 1;
    r.s16 = 0;
    if (Parse(keyword, 16, -100, 65535, v)) {
      r.s0 = U8(v[0]);
      r.s1 = U8(v[1]);
      std::memcpy(r.s2to15, v.data() + 2, 14 * sizeof(double));
    }
  };
  // Order matters: the slide records are resolved before the negative ones, which copy them as
  // their fallback, and both rely on the reflective records parsed above.
  sharpSmooth7("SLIDE_SHARP_SMOOTH", m_sharpSmooth, m_slideSharpSmooth);
  sharpSmooth16("SLIDE_SHARP_SMOOTH_2", m_sharpSmooth2, m_slideSharpSmooth2);
  sharpSmooth7("NEG_SHARP_SMOOTH", m_slideSharpSmooth, m_negSharpSmooth);
  sharpSmooth16("NEG_SHARP_SMOOTH_2", m_slideSharpSmooth2, m_negSharpSmooth2);

  std::memset(&m_dark, 0, sizeof m_dark);
  m_dark.present = 1;
  std::vector<double> nine;
  // DARK_VALUES_2 (13 values: eight d, four e, then level) wins over DARK_VALUES (nine values:
  // eight d and level, with e left at 0). With neither, every value is 0 and level is 100.
  if (Parse("DARK_VALUES_2", 13, 0, 1000, v)) {
    for (int i = 0; i < 8; ++i) m_dark.d[i] = I32(v[i]);
    for (int i = 0; i < 4; ++i) m_dark.e[i] = I32(v[8 + i]);
    m_dark.level = I32(v[12]);
  } else if (Parse("DARK_VALUES", 9, 0, 1000, nine)) {
    for (int i = 0; i < 8; ++i) m_dark.d[i] = I32(nine[i]);
    m_dark.level = I32(nine[8]);
  } else {
    m_dark.level = 100;
  }

  LoadDefaults();

  static const double kGray[6] = {0.3, 0.59, 0.11, 0, 1, 1};
  m_gray.present = 1;
  // GRAY needs six values in [-5, 5]; otherwise the built-in weights are copied.
  std::memcpy(m_gray.g, Parse("GRAY", 6, -5, 5, v) ? v.data() : kGray, sizeof m_gray.g);

  // Four values in [0, 5000], or all zeros when the section is missing or out of range.
  auto selection = [&](const char* keyword, SpfDefaultSelection& r) {
    std::memset(&r, 0, sizeof r);
    if (Parse(keyword, 4, 0, 5000, v))
      for (int i = 0; i < 4; ++i) r.s[i] = static_cast<uint32_t>(I32(v[i]));
  };
  selection("SLIDE_DEFAULT_SELECTION", m_slideSelection);
  selection("NEG_DEFAULT_SELECTION", m_negSelection);

  ParseList("EXCLUSION_AREAS", 5, 5000, m_exclusionAreas);
  ParseList("JPEG_QFACTOR_24", 3, 10000, m_jpeg24);
  ParseList("JPEG_QFACTOR_8", 3, 10000, m_jpeg8);
  ParseList("JPEG_QFACTOR_1", 3, 10000, m_jpeg1);

  // m_hasMaxPix starts at 0 and is raised by any of the four MAXPIX sections that parses; nothing
  // lowers it again.
  ParseMatrix("FB_MAXPIX", m_fbMaxPix, true);
  ParseMatrix("ADF_MAXPIX", m_adfMaxPix, true);
  UnitCoefficients(m_fbCoeffsMaxPix);
  // Like FBCOEFFS, six values fill entries 0 to 2 and 6 to 8, leaving 3 to 5 at 1.
  if (Parse("FBCOEFFS_MAXPIX", 6, -100, 100, v)) {
    for (int i = 0; i < 3; ++i) {
      m_fbCoeffsMaxPix.c[i] = v[i];
      m_fbCoeffsMaxPix.c[6 + i] = v[3 + i];
    }
    m_hasMaxPix = 1;
  }
  BuiltInSharpSmooth(m_sharpSmoothMaxPix);
  if (Parse("SHARP_SMOOTH_MAXPIX", 8, -100, 100, v)) {
    for (int i = 0; i < 5; ++i) m_sharpSmoothMaxPix.s0to4[i] = I32(v[i]);
    m_sharpSmoothMaxPix.s5 = I32(v[5]);
    m_sharpSmoothMaxPix.s6 = I32(v[6]);
    m_sharpSmoothMaxPix.s7 = U8(v[7]);
    m_hasMaxPix = 1;
  }

  std::memset(&m_softenCenter, 0, sizeof m_softenCenter);
  m_softenCenter.present = 1;
  // Five values in [-100, 3000], truncated; otherwise all five stay 0, with present still set.
  if (Parse("SOFTEN_CENTER", 5, -100, 3000, v))
    for (int i = 0; i < 5; ++i) m_softenCenter.s[i] = I32(v[i]);

  // Destreak entries take five fields and dust-and-scratch entries four, all limited to 50000.
  ParseList("FB_DESTREAK", 5, 50000, m_fbDestreak);
  ParseList("SLIDE_DESTREAK", 5, 50000, m_slideDestreak);
  ParseList("NEG_DESTREAK", 5, 50000, m_negDestreak);
  ParseList("FB_DUSTNSCRATCH", 4, 50000, m_fbDust);
  ParseList("SLIDE_DUSTNSCRATCH", 4, 50000, m_slideDust);
  ParseList("NEG_DUSTNSCRATCH", 4, 50000, m_negDust);
  ParseList("LARGEFORMAT_DUSTNSCRATCH", 4, 50000, m_largeFormatDust);
}

void CScanAttrib::LoadDefaults() {
  std::vector<double> v;
  SpfDefaults& d = m_defaults;
  std::memset(&d, 0, sizeof d);
  d.present = 1;
  // Eleven values, each in [0, 2000]. The byte fields go through U8 and the rest are truncated to
  // int32.
  if (Parse("DEFAULTS", 11, 0, 2000, v)) {
    d.defaultPhotoResolution = I32(v[0]);
    d.defaultXPAResolution = I32(v[1]);
    d.negativeCapable = U8(v[2]);
    d.XPAneedsAutoMirror = U8(v[3]);
    d.grayChannel = I32(v[4]);
    d.defaultHighlight = I32(v[5]);
    d.defaultShadowADF = I32(v[6]);
    d.scannerGammaFixed = U8(v[7]);
    d.enhancedColorByDefault = U8(v[8]);
    d.lidColor = I32(v[9]);
    d.adfLidColor = I32(v[10]);
    Trace(kAttribTraceDetail, "CQXScan::LoadDefaults: bParseSucceeded ");
  } else {
    // In the fallback, the listed fields take built-in values. The four byte flags
    // (negativeCapable, XPAneedsAutoMirror, scannerGammaFixed, enhancedColorByDefault) stay 0 from
    // the memset.
    d.defaultPhotoResolution = 200;
    d.defaultXPAResolution = 200;
    d.grayChannel = 1;
    d.defaultHighlight = 1200;
    d.defaultShadowADF = 1000;
    d.lidColor = 235;
    d.adfLidColor = 235;
    Trace(kAttribTraceDetail, "CQXScan::LoadDefaults: !bParseSucceeded ");
  }
  // Runs on both paths, so the trace always shows the values actually in effect.
  DumpDefaults();
}

void CScanAttrib::DumpDefaults() {
  const SpfDefaults& d = m_defaults;
  // Each field is widened to long to match the %ld in the format.
  const struct {
    const char* name;
    long value;
  } fields[] = {
      {"defaultPhotoResolution", d.defaultPhotoResolution},
      {"defaultXPAResolution", d.defaultXPAResolution},
      {"negativeCapable", d.negativeCapable},
      {"XPAneedsAutoMirror", d.XPAneedsAutoMirror},
      {"grayChannel", d.grayChannel},
      {"defaultHighlight", d.defaultHighlight},
      {"defaultShadowADF", d.defaultShadowADF},
      {"scannerGammaFixed", d.scannerGammaFixed},
      {"enhancedColorByDefault", d.enhancedColorByDefault},
      {"lidColor", d.lidColor},
      {"adfLidColor", d.adfLidColor},
  };
  for (const auto& f : fields) Trace(kAttribTraceDetail, "CQXScan::DumpDefaults %-23s\t= %ld", f.name, f.value);
}

void CScanAttrib::GetNegCoeffs(SpfCoefficients* out) { *out = m_negCoeffs; }
void CScanAttrib::GetSlideCoeffs(SpfCoefficients* out) { *out = m_slideCoeffs; }
// Returns the same record as GetSlideCoeffs.
void CScanAttrib::GetSlideCoeffs2(SpfCoefficients* out) { GetSlideCoeffs(out); }
void CScanAttrib::GetSlideMatrix(SpfMatrix3x3* out) { *out = m_slide; }
void CScanAttrib::GetFBMatrix(SpfMatrix3x3* out) { *out = m_fb; }
void CScanAttrib::GetADFMatrix(SpfMatrix3x3* out) { *out = m_adf; }
void CScanAttrib::GetPostMatrix(SpfMatrix3x3* out) { *out = m_post; }
void CScanAttrib::GetNeg6x3(SpfNegMatrix6x3* out) { *out = m_neg6x3; }
void CScanAttrib::GetSharpSmooth(SpfSharpSmooth* out) { *out = m_sharpSmooth; }
void CScanAttrib::GetSharpSmooth2(SpfSharpSmooth2* out) { *out = m_sharpSmooth2; }
void CScanAttrib::GetSlideSharpSmooth(SpfSharpSmooth* out) { *out = m_slideSharpSmooth; }
void CScanAttrib::GetSlideSharpSmooth2(SpfSharpSmooth2* out) { *out = m_slideSharpSmooth2; }
void CScanAttrib::GetNegSharpSmooth(SpfSharpSmooth* out) { *out = m_negSharpSmooth; }
void CScanAttrib::GetNegSharpSmooth2(SpfSharpSmooth2* out) { *out = m_negSharpSmooth2; }
// Copies only sizeof(SpfDarkValues) bytes, taken from the start of the stored record.
void CScanAttrib::GetDarkValues(SpfDarkValues* out) { std::memcpy(out, &m_dark, sizeof *out); }
void CScanAttrib::GetDarkValues2(SpfDarkValues2* out) { *out = m_dark; }
void CScanAttrib::GetDefaults(SpfDefaults* out) { *out = m_defaults; }
void CScanAttrib::GetFBCoeffs(SpfCoefficients* out) { *out = m_fbCoeffs; }
void CScanAttrib::GetADFCoeffs(SpfCoefficients* out) { *out = m_adfCoeffs; }
void CScanAttrib::GetExclusionAreas(uint32_t* count, SpfExclusionArea** entries) { CopyList(m_exclusionAreas, count, entries); }
// 1 when any MAXPIX section was found, else 0.
void CScanAttrib::hasMaxPixSections(uint8_t* out) { *out = m_hasMaxPix; }
void CScanAttrib::GetFBMaxPix(SpfMatrix3x3* out) { *out = m_fbMaxPix; }
void CScanAttrib::GetADFMaxPix(SpfMatrix3x3* out) { *out = m_adfMaxPix; }
void CScanAttrib::GetFBCoeffsMaxPix(SpfCoefficients* out) { *out = m_fbCoeffsMaxPix; }
void CScanAttrib::GetSharpSmoothMaxPix(SpfSharpSmooth* out) { *out = m_sharpSmoothMaxPix; }
void CScanAttrib::GetJpegQFactor24(uint32_t* count, SpfJpegQFactorEntry** entries) { CopyList(m_jpeg24, count, entries); }
void CScanAttrib::GetJpegQFactor8(uint32_t* count, SpfJpegQFactorEntry** entries) { CopyList(m_jpeg8, count, entries); }
void CScanAttrib::GetJpegQFactor1(uint32_t* count, SpfJpegQFactorEntry** entries) { CopyList(m_jpeg1, count, entries); }
void CScanAttrib::GetGray(SpfGrayWeights* out) { *out = m_gray; }
void CScanAttrib::GetSlideDefaultSelection(SpfDefaultSelection* out) { *out = m_slideSelection; }
void CScanAttrib::GetNegDefaultSelection(SpfDefaultSelection* out) { *out = m_negSelection; }
void CScanAttrib::GetSoftenCenter(SpfSoftenCenter* out) { *out = m_softenCenter; }
void CScanAttrib::GetFBDestreak(uint32_t* count, SpfDestreakEntry** entries) { CopyList(m_fbDestreak, count, entries); }
void CScanAttrib::GetSlideDestreak(uint32_t* count, SpfDestreakEntry** entries) { CopyList(m_slideDestreak, count, entries); }
void CScanAttrib::GetNegDestreak(uint32_t* count, SpfDestreakEntry** entries) { CopyList(m_negDestreak, count, entries); }
void CScanAttrib::GetFBDustNScratch(uint32_t* count, SpfDustScratchEntry** entries) { CopyList(m_fbDust, count, entries); }
void CScanAttrib::GetSlideDustNScratch(uint32_t* count, SpfDustScratchEntry** entries) { CopyList(m_slideDust, count, entries); }
void CScanAttrib::GetNegDustNScratch(uint32_t* count, SpfDustScratchEntry** entries) { CopyList(m_negDust, count, entries); }
void CScanAttrib::GetLargeFormatDustNScratch(uint32_t* count, SpfDustScratchEntry** entries) {
  CopyList(m_largeFormatDust, count, entries);
}
