// JPEG decoding transform: the inverse DCT in AVX2, all eight columns (then rows) of a block at once,
// with the arithmetic of InverseDctScalar. Built with AVX2 enabled; used only when the processor
// has it (PickInverseDct).
#define JPEG_IDCT_KERNEL
#include "JpegDecode.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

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
  Pass(x);        // rows: x[k] is now sample column k of every row (rows 0 to 3 in the low half)
  // Descale with the level shift and saturate to 0..255 (the same as the clamp), then transpose
  // the bytes: packing columns 0 to 3 (4 to 7) gives in each half a 4 × 4 block of bytes column by
  // column, which one byte shuffle turns row by row.
  const __m256i bias = _mm256_set1_epi32(kSampleBias);
  for (int k = 0; k < 8; ++k) x[k] = _mm256_srai_epi32(_mm256_add_epi32(x[k], bias), kDescaleBits);
  const __m256i byRow = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                         0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i left = _mm256_shuffle_epi8(
      _mm256_packus_epi16(_mm256_packs_epi32(x[0], x[1]), _mm256_packs_epi32(x[2], x[3])), byRow);
  const __m256i right = _mm256_shuffle_epi8(
      _mm256_packus_epi16(_mm256_packs_epi32(x[4], x[5]), _mm256_packs_epi32(x[6], x[7])), byRow);
  // Rows 0 and 1 (low half), 4 and 5 (high half); then rows 2 and 3, 6 and 7.
  const __m256i r0145 = _mm256_unpacklo_epi32(left, right);
  const __m256i r2367 = _mm256_unpackhi_epi32(left, right);
  auto put2 = [&](__m128i rows, int i) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), rows);
    const int64_t second = _mm_extract_epi64(rows, 1);
    memcpy(out + (i + 1) * stride, &second, 8);
  };
  put2(_mm256_castsi256_si128(r0145), 0);
  put2(_mm256_castsi256_si128(r2367), 2);
  put2(_mm256_extracti128_si256(r0145, 1), 4);
  put2(_mm256_extracti128_si256(r2367, 1), 6);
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
