// Three-byte pixel routines in SSE2, 16 pixels at a time.
#define IP_YCC_KERNEL
#include "PixelVector.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Because kByteShuffle is false, YccKernel moves between pixels and planes with four passes of
// Shuffle or Unshuffle, built from unpacks and packs, since SSE2 has no byte shuffle; ToPixels and
// ToPlanes are never reached.
struct Sse2 {
  using T = __m128i;
  static constexpr bool kByteShuffle = false;
  static void ToPixels(T&, T&, T&) {}
  static void ToPlanes(T&, T&, T&) {}
  static T Zero() { return _mm_setzero_si128(); }
  static T Set16(int v) { return _mm_set1_epi16((short)v); }
  static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
  static T Shl16(T a, int n) { return _mm_slli_epi16(a, n); }
  static T Shr16(T a, int n) { return _mm_srli_epi16(a, n); }
  static T Sar16(T a, int n) { return _mm_srai_epi16(a, n); }
  static T MulHi16(T a, T b) { return _mm_mulhi_epi16(a, b); }
  static T MulHiU16(T a, T b) { return _mm_mulhi_epu16(a, b); }
  static T Max16(T a, T b) { return _mm_max_epi16(a, b); }
  static T CmpGt16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static T PackUs16(T a, T b) { return _mm_packus_epi16(a, b); }
  static T UnpackLo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
  static T UnpackHi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
  static T UnpackLo64(T a, T b) { return _mm_unpacklo_epi64(a, b); }
  static T UnpackHi64(T a, T b) { return _mm_unpackhi_epi64(a, b); }
  static T ShiftRightBytes8(T a) { return _mm_srli_si128(a, 8); }
  static T ShiftLeftBytes8(T a) { return _mm_slli_si128(a, 8); }
};

}  // namespace

// Converts only whole groups of 16 pixels (48 bytes in and 48 out) with unaligned loads and
// stores. For example, nPixels 50 gives 3 groups: 48 pixels are converted and 48 is returned, and
// the caller converts the last 2.
DWORD ipYccToRgbSse2(const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  const DWORD nGroups = nPixels / 16;
  for (DWORD k = 0; k < nGroups; k++, pbIn += 48, pbOut += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbIn));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbIn + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbIn + 32));
    __m128i r, g, bl;
    YccKernel<Sse2>::Group(a, b, c, &r, &g, &bl);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pbOut), r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pbOut + 16), g);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pbOut + 32), bl);
  }
  return nGroups * 16;
}

// Full rows are read 16 samples per group at offset 16k. Each group writes 48 bytes of pixels, and
// any pixels after the last whole group are left to the caller.
DWORD ipInterleave3Sse2(const BYTE* pb0, const BYTE* pb1, const BYTE* pb2, bool bHalf, BYTE* pbOut, DWORD nPixels) {
  const DWORD nGroups = nPixels / 16;
  for (DWORD k = 0; k < nGroups; k++, pbOut += 48) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb0 + 16 * k));
    __m128i b, c;
    if (bHalf) {
      // Only 8 bytes are read per half-width row. Unpacking each byte with itself doubles it, so
      // chroma sample i serves pixels 2i and 2i+1 of the group.
      const __m128i b8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb1 + 8 * k));
      const __m128i c8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb2 + 8 * k));
      b = _mm_unpacklo_epi8(b8, b8);
      c = _mm_unpacklo_epi8(c8, c8);
    } else {
      b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb1 + 16 * k));
      c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb2 + 16 * k));
    }
    YccKernel<Sse2>::Interleave(a, b, c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pbOut), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pbOut + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pbOut + 32), c);
  }
  return nGroups * 16;
}

#else

// Built without SSE2, these convert nothing and return 0, so every pixel falls to the caller's
// scalar path.
DWORD ipYccToRgbSse2(const BYTE*, BYTE*, DWORD) { return 0; }
DWORD ipInterleave3Sse2(const BYTE*, const BYTE*, const BYTE*, bool, BYTE*, DWORD) { return 0; }

#endif

// On x86-64 with GCC or Clang this asks the processor at run time. Elsewhere it answers false, so
// the AVX2 routines are never chosen.
bool ipHaveAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
