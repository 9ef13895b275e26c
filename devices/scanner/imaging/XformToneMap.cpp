// Tone-map transform: passes every sample of a row through a lookup table chosen by the options.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ImagePipeline.h"
#include "XformCommon.h"

namespace {

// Maps every sample of a row through a lookup table built from the options, keeping the row size
// unchanged. SetOptions fills one or three 8-bit tables, or one or three 16-bit tables, and
// records the mode. Pick then chooses one row routine from that mode, the sample width and the
// table width, so it needs SetInputFormat and SetOptions to have run first. Step runs the chosen
// routine once for each input row and produces exactly one output row for it. When three tables
// are in use, the place of a sample within its pixel picks its table.
const int TABLE8_ENTRIES = 256;
const int TABLE16_STEPS = 4096;                    // a 16-bit table maps the top 12 bits of a sample
const int TABLE16_ENTRIES = TABLE16_STEPS + 1;     // and a copy of the last entry for interpolation
const int TABLE16_FRACTION_BITS = 4;               // the low bits of a 16-bit sample interpolate between entries
const int TABLES_MAX = 3;

// Mirrors the eight low bits of v: bit 0 becomes bit 7 and so on, e.g. 0x01 gives 0x80 and 0x06
// gives 0x60.
BYTE ReverseBits(unsigned v) {
  BYTE r = 0;
  for (int b = 0; b < 8; b++)
    if (v & (1u << b)) r |= (BYTE)(0x80u >> b);
  return r;
}

class ToneMap {
 public:
  static constexpr DWORD kTag = IP_TAG_ROW_XFORM;

  ToneMap() = default;
  ToneMap(const ToneMap&) = delete;
  ToneMap& operator=(const ToneMap&) = delete;
  ~ToneMap() {
    for (WORD* pw : m_apwTable16) free(pw);
  }

  bool SetInputFormat(const IP_IMAGE_FORMAT& in) {
    if (!ipRowBytes(in.iPixelsPerRow, in.iBitsPerPixel, &m_dwBytesPerRow)) return false;
    m_iBits = in.iBitsPerPixel;
    return true;
  }

  bool SetOptions(const DWORD_OR_PVOID* aXformInfo);

  bool Prepare(const IP_IMAGE_FORMAT&, IP_IMAGE_FORMAT*) { return true; }

  void Pick() {
    // Only 16 and 48 bits per pixel are handled as 16-bit samples; every other depth is mapped
    // byte by byte.
    const bool bWide = m_iBits == 16 || m_iBits == 48;
    // Identity is checked first, so it copies rows even if 16-bit tables are still allocated from
    // earlier options.
    if (m_dwMode == IP_TONEMAP_IDENTITY) m_pfRow = &ToneMap::CopyRow;
    else if (bWide && m_b16BitTables) m_pfRow = &ToneMap::WideRow16;
    else if (bWide) m_pfRow = &ToneMap::WideRow8;
    else if (m_b16BitTables) m_pfRow = &ToneMap::NarrowRow16;
    else if (m_nTables == 3) m_pfRow = &ToneMap::NarrowRow3;
    else m_pfRow = &ToneMap::NarrowRow;
  }

  DWORD InRowBytes() const { return m_dwBytesPerRow; }
  DWORD OutRowBytes() const { return m_dwBytesPerRow; }

  WORD Step(const BYTE* pbRow, bool bEnded, BYTE* pbOut) {
    if (bEnded) return IP_DONE;
    if (pbRow == nullptr) return IP_READY_FOR_DATA;
    if (pbOut == nullptr) return IP_FATAL_ERROR;
    (this->*m_pfRow)(pbRow, pbOut);
    return IP_READY_FOR_DATA | IP_CONSUMED_ROW | IP_PRODUCED_ROW;
  }

 private:
  bool Ensure16BitTable(int i) {
    // A table is allocated once and kept across later SetOptions calls, which overwrite its
    // entries.
    if (m_apwTable16[i] == nullptr) m_apwTable16[i] = static_cast<WORD*>(malloc(sizeof(WORD) * TABLE16_ENTRIES));
    return m_apwTable16[i] != nullptr;
  }

  // Samples of one pixel: the table of a sample cycles with its place in the pixel.
  int SamplesPerPixel(int iSampleBits) const {
    // E.g. 24-bit pixels with 8-bit samples give 3 and 48-bit pixels with 16-bit samples give 3; a
    // depth below the sample width, such as 1 bit, still counts as one sample.
    const int n = m_iBits / iSampleBits;
    return n < 1 ? 1 : n;
  }

  void CopyRow(const BYTE* pbIn, BYTE* pbOut) const { memcpy(pbOut, pbIn, m_dwBytesPerRow); }

  void NarrowRow(const BYTE* pbIn, BYTE* pbOut) const {
    const BYTE* pt = m_abTable[0];
    for (DWORD k = 0; k < m_dwBytesPerRow; k++) pbOut[k] = pt[pbIn[k]];
  }

  void NarrowRow3(const BYTE* pbIn, BYTE* pbOut) const {
    const int nSpp = SamplesPerPixel(8);
    int s = 0;
    for (DWORD k = 0; k < m_dwBytesPerRow; k++) {
      // With one sample per pixel, s stays 0, so only the first table is used; with 24-bit pixels
      // s cycles 0, 1, 2.
      pbOut[k] = m_abTable[s % 3][pbIn[k]];
      if (++s == nSpp) s = 0;
    }
  }

  // 8-bit samples through 16-bit tables: the entry of the sample's top bits, its high byte.
  void NarrowRow16(const BYTE* pbIn, BYTE* pbOut) const {
    const int nSpp = SamplesPerPixel(8);
    int s = 0;
    for (DWORD k = 0; k < m_dwBytesPerRow; k++) {
      const int t = m_nTables == 1 ? 0 : s % m_nTables;
      if (++s == nSpp) s = 0;
      // The 8-bit sample becomes the top bits of the 12-bit index, e.g. 0x80 reads entry 2048, and
      // the entry's high byte is the result.
      pbOut[k] = (BYTE)(m_apwTable16[t][pbIn[k] << TABLE16_FRACTION_BITS] >> 8);
    }
  }

  // 16-bit samples (little-endian) through 16-bit tables, interpolating between two entries.
  void WideRow16(const BYTE* pbIn, BYTE* pbOut) const {
    WideRow(pbIn, pbOut, [this](int t, unsigned d) {
      const WORD* pw = m_apwTable16[t];
      // E.g. d = 0x1238 gives i = 0x123 and f = 8, halfway between entries 0x123 and 0x124; the
      // extra last entry keeps i + 1 in range up to d = 0xFFFF.
      const unsigned i = d >> TABLE16_FRACTION_BITS;
      const int e = pw[i];
      const int f = (int)(d & ((1u << TABLE16_FRACTION_BITS) - 1));
      return (unsigned)(e + (((int)pw[i + 1] - e) * f >> TABLE16_FRACTION_BITS));
    });
  }

  // 16-bit samples through 8-bit tables, interpolating between two entries.
  void WideRow8(const BYTE* pbIn, BYTE* pbOut) const {
    WideRow(pbIn, pbOut, [this](int t, unsigned d) {
      const BYTE* pt = m_abTable[t];
      const int lo = pt[d >> 8];
      // From 0xFF00 up there is no next entry, so the last one is used. The result is scaled to 16
      // bits: e.g. d = 0x8080 with entries 100 and 102 gives 2 × 128 + 25600 = 25856.
      const int hi = d >= 0xFF00u ? pt[TABLE8_ENTRIES - 1] : pt[(d >> 8) + 1];
      return (unsigned)((hi - lo) * (int)(d & 0xFF) + lo * 256);
    });
  }

  template <class Map>
  void WideRow(const BYTE* pbIn, BYTE* pbOut, Map map) const {
    const DWORD n = m_dwBytesPerRow;
    const int nSpp = SamplesPerPixel(16);
    int s = 0;
    for (DWORD k = 0; k < n / 2; k++) {
      const int t = m_nTables == 1 ? 0 : s % m_nTables;
      if (++s == nSpp) s = 0;
      const unsigned v = map(t, (unsigned)pbIn[2 * k] | ((unsigned)pbIn[2 * k + 1] << 8));
      pbOut[2 * k] = (BYTE)v;
      pbOut[2 * k + 1] = (BYTE)(v >> 8);
    }
    // An odd trailing byte holds no whole sample and is copied unchanged.
    if (n & 1) pbOut[n - 1] = pbIn[n - 1];
  }

  int m_iBits = 0;
  DWORD m_dwBytesPerRow = 0;
  DWORD m_dwMode = 0;
  BYTE m_abTable[TABLES_MAX][TABLE8_ENTRIES] = {};
  WORD* m_apwTable16[TABLES_MAX] = {};
  bool m_b16BitTables = false;
  int m_nTables = 1;
  // Rows are copied until Pick chooses a routine.
  void (ToneMap::*m_pfRow)(const BYTE*, BYTE*) const = &ToneMap::CopyRow;
};

bool ToneMap::SetOptions(const DWORD_OR_PVOID* aXformInfo) {
  // Reset so that options from an earlier call do not carry over.
  m_nTables = 1;
  m_b16BitTables = false;
  const DWORD dwMode = aXformInfo[0].dword;
  const DWORD dwParam = aXformInfo[1].dword;

  switch (dwMode) {
    case IP_TONEMAP_TABLE: {
      // The table arrives by address: read the option's full width.
      const BYTE* pb = static_cast<const BYTE*>(aXformInfo[1].pvoid);
      if (pb == nullptr) return false;
      memcpy(m_abTable[0], pb, TABLE8_ENTRIES);
      break;
    }
    case IP_TONEMAP_IDENTITY:
      for (int i = 0; i < TABLE8_ENTRIES; i++) m_abTable[0][i] = (BYTE)i;
      break;
    case IP_TONEMAP_GAMMA: {
      // The parameter is a signed 16.16 value, e.g. 0x00020000 is gamma 2.0, giving the exponent
      // 0.5; zero, negative and 10 or more are rejected.
      const float fGamma = (float)(int32_t)dwParam / 65536.0f;
      if (!(fGamma > 0.0f) || fGamma >= 10.0f) return false;
      const float fExp = 1.0f / fGamma;
      if (m_iBits == 16 || m_iBits == 48) {
        if (!Ensure16BitTable(0)) return false;
        WORD* pw = m_apwTable16[0];
        for (int i = 0; i < TABLE16_STEPS; i++)
          pw[i] = (WORD)(std::pow((float)i / (float)(TABLE16_STEPS - 1), fExp) * 65535.0f + 0.5f);
        // The duplicated last entry gives interpolation at the top index a valid neighbour.
        pw[TABLE16_STEPS] = pw[TABLE16_STEPS - 1];
        m_b16BitTables = true;
      } else {
        for (int i = 0; i < TABLE8_ENTRIES; i++)
          m_abTable[0][i] = (BYTE)(std::pow((float)i / 255.0f, fExp) * 255.0f + 0.5f);
      }
      break;
    }
    case IP_TONEMAP_THRESHOLD:
      if (dwParam == 0 || dwParam > 255) return false;
      // E.g. a parameter of 128 maps 0 to 127 to 0 and 128 to 255 to 255.
      for (DWORD i = 0; i < TABLE8_ENTRIES; i++) m_abTable[0][i] = i < dwParam ? 0 : 255;
      break;
    case IP_TONEMAP_BIT_REVERSE:
      for (int i = 0; i < TABLE8_ENTRIES; i++) m_abTable[0][i] = ReverseBits((unsigned)i);
      break;
    case IP_TONEMAP_TABLES3:
      for (int t = 0; t < 3; t++)
        if (aXformInfo[1 + t].pvoid == nullptr) return false;
      for (int t = 0; t < 3; t++) memcpy(m_abTable[t], aXformInfo[1 + t].pvoid, TABLE8_ENTRIES);
      m_nTables = 3;
      break;
    case IP_TONEMAP_STRETCH: {
      // Entries below the low count are 0, the top high-count entries 255, and the rest rise
      // evenly in 16.16 steps between them.
      const DWORD dwLow = dwParam >> 16;
      const DWORD dwHigh = dwParam & 0xFFFF;
      // A larger sum would leave fewer than zero entries to rise between the two ends.
      if (dwLow + dwHigh > 256) return false;
      // The divisor is the number of rising entries plus one, and each rising entry advances the
      // accumulator by one step.
      const DWORD dwStep = 0xFF0000u / (257 - dwLow - dwHigh);
      DWORD dwAcc = 0x8000;  // one half, to round
      for (DWORD i = 0; i < TABLE8_ENTRIES; i++) {
        if (i < dwLow) {
          m_abTable[0][i] = 0;
        } else if (i >= 256 - dwHigh) {
          m_abTable[0][i] = 255;
        } else {
          dwAcc += dwStep;
          m_abTable[0][i] = (BYTE)(dwAcc >> 16);
        }
      }
      break;
    }
    case IP_TONEMAP_TABLE16:
    case IP_TONEMAP_TABLES16_3: {
      const int nTables = dwMode == IP_TONEMAP_TABLE16 ? 1 : 3;
      for (int t = 0; t < nTables; t++)
        if (aXformInfo[1 + t].pvoid == nullptr) return false;
      for (int t = 0; t < nTables; t++) {
        if (!Ensure16BitTable(t)) return false;
        // The caller supplies 4096 entries; the 4097th is then written as a copy of the last.
        memcpy(m_apwTable16[t], aXformInfo[1 + t].pvoid, sizeof(WORD) * TABLE16_STEPS);
        m_apwTable16[t][TABLE16_STEPS] = m_apwTable16[t][TABLE16_STEPS - 1];
      }
      m_nTables = nTables;
      m_b16BitTables = true;
      break;
    }
    default:
      return false;
  }
  // The mode is stored only when the options are accepted, and Pick reads it.
  m_dwMode = dwMode;
  return true;
}

}  // namespace

IP_XFORM_FUNCS ipXformToneMap = RowXform<ToneMap>::Table();
