// JPEG decoding transform: the inverse DCT in AVX2, all eight columns (then rows) of a block at once,
// with the arithmetic of InverseDctScalar. Built with AVX2 enabled; used only when the processor
// has it (PickInverseDct).
#define JPEG_IDCT_KERNEL
#include "JpegDecode.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace jpegdecode {

namespace {

struct Avx2 {
  using T = __m256i;
  static T Set32(int32_t v) { return _mm256_set1_epi32(v); }
  static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
  static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
  static T Sar32(T a, int n) { return _mm256_srai_epi32(a, n); }
  static T Madd16(T a, T b) { return _mm256_madd_epi16(a, b); }
};

inline void Pass(__m256i x[8]) { IdctPass<Avx2>(x); }

// Rows of eight 32-bit values into columns.
inline void Transpose8(__m256i x[8]) {
  __m256i t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_epi32(x[2 * i], x[2 * i + 1]);
    t[2 * i + 1] = _mm256_unpackhi_epi32(x[2 * i], x[2 * i + 1]);
  }
  for (int h = 0; h < 2; ++h) {  // rows 0 to 3, then 4 to 7
    u[4 * h + 0] = _mm256_unpacklo_epi64(t[4 * h], t[4 * h + 2]);
    u[4 * h + 1] = _mm256_unpackhi_epi64(t[4 * h], t[4 * h + 2]);
    u[4 * h + 2] = _mm256_unpacklo_epi64(t[4 * h + 1], t[4 * h + 3]);
    u[4 * h + 3] = _mm256_unpackhi_epi64(t[4 * h + 1], t[4 * h + 3]);
  }
  for (int j = 0; j < 4; ++j) {
    x[j] = _mm256_permute2x128_si256(u[j], u[4 + j], 0x20);
    x[j + 4] = _mm256_permute2x128_si256(u[j], u[4 + j], 0x31);
  }
}

// x[i]: row i of the dequantised block, all columns.
inline void InverseDctRows(__m256i x[8], uint8_t* out, ptrdiff_t stride) {
  Pass(x);        // columns
  Transpose8(x);  // x[j]: column j, all rows
  Pass(x);        // rows: x[k] is now sample column k of every row
  Transpose8(x);  // x[i]: samples of row i
  // Descale with the level shift and saturate to 0..255 (the same as the clamp).
  const __m256i bias = _mm256_set1_epi32(kSampleBias);
  for (int i = 0; i < 8; ++i) x[i] = _mm256_srai_epi32(_mm256_add_epi32(x[i], bias), kDescaleBits);
  for (int i = 0; i < 8; i += 4) {
    // packs works within 128-bit halves: put each row's eight words together again.
    const __m256i w01 = _mm256_permute4x64_epi64(_mm256_packs_epi32(x[i], x[i + 1]), 0xD8);
    const __m256i w23 = _mm256_permute4x64_epi64(_mm256_packs_epi32(x[i + 2], x[i + 3]), 0xD8);
    const __m256i b = _mm256_packus_epi16(w01, w23);  // half 0: rows i, i + 2; half 1: rows i + 1, i + 3
    const __m128i lo = _mm256_castsi256_si128(b), hi = _mm256_extracti128_si256(b, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (i + 1) * stride), hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (i + 2) * stride), _mm_unpackhi_epi64(lo, lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (i + 3) * stride), _mm_unpackhi_epi64(hi, hi));
  }
}

}  // namespace

void InverseDctAvx2(int32_t* blk, uint8_t* out, ptrdiff_t stride) {
  __m256i x[8];
  for (int i = 0; i < 8; ++i) {
    x[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk + 8 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(blk + 8 * i), _mm256_setzero_si256());
  }
  InverseDctRows(x, out, stride);
}

void InverseDctCoefsAvx2(int16_t* coef, int32_t dc, const JpegDequant* q, uint8_t* out, ptrdiff_t stride) {
  __m256i x[8];
  for (int i = 0; i < 8; ++i) {
    // Each coefficient sign-extended to its 32-bit lane: the multiply-add with the factors' zero
    // high halves is its product with the factor.
    const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * i)));
    const __m256i qh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q->hi + 8 * i));
    const __m256i ql = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q->lo + 8 * i));
    x[i] = _mm256_add_epi32(_mm256_madd_epi16(v, qh), _mm256_srai_epi32(_mm256_madd_epi16(v, ql), kDequantShift));
  }
  for (int i = 0; i < 4; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(coef + 16 * i), _mm256_setzero_si256());
  x[0] = _mm256_add_epi32(x[0], _mm256_setr_epi32(dc, 0, 0, 0, 0, 0, 0, 0));
  InverseDctRows(x, out, stride);
}

}  // namespace jpegdecode

#else

namespace jpegdecode {

void InverseDctAvx2(int32_t* blk, uint8_t* out, ptrdiff_t stride) { InverseDctScalar(blk, out, stride); }
void InverseDctCoefsAvx2(int16_t* coef, int32_t dc, const JpegDequant* q, uint8_t* out, ptrdiff_t stride) {
  InverseDctCoefsScalar(coef, dc, q, out, stride);
}

}  // namespace jpegdecode

#endif
