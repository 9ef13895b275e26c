// Three-byte pixel routines in AVX2, 32 pixels at a time (two groups of 16, one per 128-bit half).
// Built with AVX2 enabled; called only when the processor has it (ipHaveAvx2).
#define IP_YCC_KERNEL
#include "PixelVector.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

// Byte-shuffle masks between 16 three-byte pixels (48 bytes in three vectors) and three planes of
// 16 samples, the same in both halves: kPlane[p][v] takes the bytes of plane p that vector v of the
// pixels holds to their places in the plane; kPixel[v][p] takes the bytes of vector v of the pixels
// from plane p. -128 (0x80) clears a byte.
struct ShuffleMasks {
  alignas(32) signed char plane[3][3][32];
  alignas(32) signed char pixel[3][3][32];
  constexpr ShuffleMasks() : plane(), pixel() {
    for (int p = 0; p < 3; p++)
      for (int v = 0; v < 3; v++)
        for (int i = 0; i < 16; i++) {
          const int at = 3 * i + p;  // stream position of sample i of plane p
          plane[p][v][i] = plane[p][v][i + 16] = at / 16 == v ? (signed char)(at % 16) : (signed char)-128;
          const int j = 16 * v + i;  // stream position of byte i of vector v
          pixel[v][p][i] = pixel[v][p][i + 16] = j % 3 == p ? (signed char)(j / 3) : (signed char)-128;
        }
  }
};
constexpr ShuffleMasks kMasks;

inline __m256i Mask(const signed char* m) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(m)); }

struct Avx2 {
  using T = __m256i;
  static constexpr bool kByteShuffle = true;
  static void ToPlanes(T& a, T& b, T& c) {
    T out[3];
    for (int p = 0; p < 3; p++)
      out[p] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, Mask(kMasks.plane[p][0])),
                                               _mm256_shuffle_epi8(b, Mask(kMasks.plane[p][1]))),
                               _mm256_shuffle_epi8(c, Mask(kMasks.plane[p][2])));
    a = out[0];
    b = out[1];
    c = out[2];
  }
  static void ToPixels(T& a, T& b, T& c) {
    T out[3];
    for (int v = 0; v < 3; v++)
      out[v] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, Mask(kMasks.pixel[v][0])),
                                               _mm256_shuffle_epi8(b, Mask(kMasks.pixel[v][1]))),
                               _mm256_shuffle_epi8(c, Mask(kMasks.pixel[v][2])));
    a = out[0];
    b = out[1];
    c = out[2];
  }
  static T Zero() { return _mm256_setzero_si256(); }
  static T Set16(int v) { return _mm256_set1_epi16((short)v); }
  static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
  static T Shl16(T a, int n) { return _mm256_slli_epi16(a, n); }
  static T Shr16(T a, int n) { return _mm256_srli_epi16(a, n); }
  static T Sar16(T a, int n) { return _mm256_srai_epi16(a, n); }
  static T MulHi16(T a, T b) { return _mm256_mulhi_epi16(a, b); }
  static T MulHiU16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
  static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
  static T CmpGt16(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static T PackUs16(T a, T b) { return _mm256_packus_epi16(a, b); }
  static T UnpackLo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
  static T UnpackHi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
  static T UnpackLo64(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
  static T UnpackHi64(T a, T b) { return _mm256_unpackhi_epi64(a, b); }
  static T ShiftRightBytes8(T a) { return _mm256_srli_si256(a, 8); }
  static T ShiftLeftBytes8(T a) { return _mm256_slli_si256(a, 8); }
};

// Two 16-byte pieces, one per half.
inline __m256i Load2(const BYTE* lo, const BYTE* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

inline void Store2(BYTE* lo, BYTE* hi, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), _mm256_extracti128_si256(v, 1));
}

}  // namespace

DWORD ipYccToRgbAvx2(const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  const DWORD nGroups = nPixels / 32;
  for (DWORD k = 0; k < nGroups; k++, pbIn += 96, pbOut += 96) {
    const __m256i a = Load2(pbIn, pbIn + 48);
    const __m256i b = Load2(pbIn + 16, pbIn + 64);
    const __m256i c = Load2(pbIn + 32, pbIn + 80);
    __m256i r, g, bl;
    YccKernel<Avx2>::Group(a, b, c, &r, &g, &bl);
    Store2(pbOut, pbOut + 48, r);
    Store2(pbOut + 16, pbOut + 64, g);
    Store2(pbOut + 32, pbOut + 80, bl);
  }
  return nGroups * 32;
}

DWORD ipInterleave3Avx2(const BYTE* pb0, const BYTE* pb1, const BYTE* pb2, bool bHalf, BYTE* pbOut, DWORD nPixels) {
  const DWORD nGroups = nPixels / 32;
  for (DWORD k = 0; k < nGroups; k++, pbOut += 96) {
    __m256i a = Load2(pb0 + 32 * k, pb0 + 32 * k + 16);
    __m256i b, c;
    if (bHalf) {
      const __m128i b16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb1 + 16 * k));
      const __m128i c16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb2 + 16 * k));
      b = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(b16, b16)), _mm_unpackhi_epi8(b16, b16), 1);
      c = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(c16, c16)), _mm_unpackhi_epi8(c16, c16), 1);
    } else {
      b = Load2(pb1 + 32 * k, pb1 + 32 * k + 16);
      c = Load2(pb2 + 32 * k, pb2 + 32 * k + 16);
    }
    YccKernel<Avx2>::Interleave(a, b, c);
    Store2(pbOut, pbOut + 48, a);
    Store2(pbOut + 16, pbOut + 64, b);
    Store2(pbOut + 32, pbOut + 80, c);
  }
  return nGroups * 32;
}

#else

DWORD ipYccToRgbAvx2(const BYTE*, BYTE*, DWORD) { return 0; }
DWORD ipInterleave3Avx2(const BYTE*, const BYTE*, const BYTE*, bool, BYTE*, DWORD) { return 0; }

#endif
