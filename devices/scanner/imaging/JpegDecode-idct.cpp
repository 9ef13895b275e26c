// JPEG decoding transform: the Arai-Agui-Nakajima scaled integer 8x8 inverse DCT.
#define JPEG_IDCT_KERNEL
#include "JpegDecode.h"
#include "PixelVector.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jpegdecode {

namespace {

// Product with a 13-bit constant, taken on the low 16 bits of x as the arithmetic prescribes.
inline int32_t M(int32_t x, int32_t c) {
  return (static_cast<int32_t>(static_cast<int16_t>(x)) * c + kConstHalf) >> kConstBits;
}

inline uint8_t Sample(int32_t v) {
  v = (v + kSampleBias) >> kDescaleBits;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One 1-D pass over x[0], x[s], ... x[7s], results in o[0] ... o[7].
struct Pass {
  int32_t o[8];
  inline void Run(int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t x4, int32_t x5, int32_t x6,
                  int32_t x7) {
    int32_t tmp10 = x0 + x4;
    int32_t tmp11 = x0 - x4;
    int32_t tmp13 = x2 + x6;
    int32_t tmp12 = M(x2 - x6, FIX_1_414213562) - tmp13;
    int32_t tmp0 = tmp10 + tmp13;
    int32_t tmp3 = tmp10 - tmp13;
    int32_t tmp1 = tmp11 + tmp12;
    int32_t tmp2 = tmp11 - tmp12;
    int32_t z13 = x5 + x3;
    int32_t z10 = x5 - x3;
    int32_t z11 = x1 + x7;
    int32_t z12 = x1 - x7;
    int32_t tmp7 = z11 + z13;
    int32_t m6270 = M(z10 - z12, FIX_0_765366865);
    int32_t tmp6 = M(z12, FIX_1_082392200) - m6270 - tmp7;
    int32_t tmp5 = M(z11 - z13, FIX_1_414213562) - tmp6;
    int32_t tmp4 = tmp5 + m6270 - M(z10, FIX_2_613125930);
    o[0] = tmp0 + tmp7;
    o[7] = tmp0 - tmp7;
    o[1] = tmp1 + tmp6;
    o[6] = tmp1 - tmp6;
    o[2] = tmp2 + tmp5;
    o[5] = tmp2 - tmp5;
    o[4] = tmp3 + tmp4;
    o[3] = tmp3 - tmp4;
  }
};

}  // namespace

void InverseDctScalar(int32_t* blk, uint8_t* out, ptrdiff_t stride) {
  // Columns first, in place. A column without AC terms keeps its DC term in every row (every
  // product of a zero is zero), which the full pass would also give.
  for (int c = 0; c < 8; ++c) {
    int32_t* x = blk + c;
    if ((x[8] | x[16] | x[24] | x[32] | x[40] | x[48] | x[56]) == 0) {
      x[8] = x[16] = x[24] = x[32] = x[40] = x[48] = x[56] = x[0];
      continue;
    }
    Pass p;
    p.Run(x[0], x[8], x[16], x[24], x[32], x[40], x[48], x[56]);
    for (int i = 0; i < 8; ++i) x[i * 8] = p.o[i];
  }
  // Then the rows, with no scaling between the passes.
  for (int r = 0; r < 8; ++r) {
    int32_t* x = blk + r * 8;
    uint8_t* o = out + r * stride;
    if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
      uint8_t s = Sample(x[0]);
      for (int i = 0; i < 8; ++i) o[i] = s;
      continue;
    }
    Pass p;
    p.Run(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
    for (int i = 0; i < 8; ++i) o[i] = Sample(p.o[i]);
  }
  for (int i = 0; i < 64; ++i) blk[i] = 0;
}

void SplitQuantTable(const int32_t zz[64], JpegDequant* out) {
  for (int k = 0; k < 64; ++k) {
    const int n = kZigzagToNatural[k];
    out->hi[n] = k == 0 ? 0 : zz[k] >> kDequantShift;
    out->lo[n] = k == 0 ? 0 : zz[k] & ((1 << kDequantShift) - 1);
  }
}

namespace {

// An AC coefficient of at most 10 bits, dequantised as the MCU loop did with a 64-bit product.
inline int32_t Dequant(int32_t v, int32_t hi, int32_t lo) { return v * hi + ((v * lo) >> kDequantShift); }

}  // namespace

void InverseDctCoefsScalar(int16_t* coef, int32_t dc, const JpegDequant* q, uint8_t* out, ptrdiff_t stride) {
  int32_t blk[64];
  blk[0] = dc;
  for (int i = 1; i < 64; ++i) {
    blk[i] = Dequant(coef[i], q->hi[i], q->lo[i]);
    coef[i] = 0;
  }
  InverseDctScalar(blk, out, stride);
}

void InverseDctDcOnly(int32_t dc, uint8_t* out, ptrdiff_t stride) {
  // Every product of a zero is zero: both passes keep the DC term in all places.
  const uint64_t eight = static_cast<uint64_t>(Sample(dc)) * 0x0101010101010101ull;
  for (int row = 0; row < 8; ++row) memcpy(out + row * stride, &eight, 8);
}

#if defined(__SSE2__)

// The same passes on four columns (or rows) at once, one lane each, in SSE2.
namespace {

struct Sse2 {
  using T = __m128i;
  static T Set32(int32_t v) { return _mm_set1_epi32(v); }
  static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
  static T Sub32(T a, T b) { return _mm_sub_epi32(a, b); }
  static T Sar32(T a, int n) { return _mm_srai_epi32(a, n); }
  static T Madd16(T a, T b) { return _mm_madd_epi16(a, b); }
};

inline void PassV(__m128i x[8]) { IdctPass<Sse2>(x); }

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
  __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t2);
  b = _mm_unpackhi_epi64(t0, t2);
  c = _mm_unpacklo_epi64(t1, t3);
  d = _mm_unpackhi_epi64(t1, t3);
}

// lo[i], hi[i]: row i, columns 0 to 3 and 4 to 7 of the dequantised block.
inline void InverseDctRows(__m128i lo[8], __m128i hi[8], uint8_t* out, ptrdiff_t stride) {
  // The column pass works on whole rows.
  PassV(lo);
  PassV(hi);
  // Transpose so that each vector holds one column over four rows, then the row pass.
  __m128i a[8], b[8];  // a[j]: column j of rows 0 to 3; b[j]: of rows 4 to 7
  Transpose4(lo[0], lo[1], lo[2], lo[3]);
  Transpose4(hi[0], hi[1], hi[2], hi[3]);
  Transpose4(lo[4], lo[5], lo[6], lo[7]);
  Transpose4(hi[4], hi[5], hi[6], hi[7]);
  for (int j = 0; j < 4; ++j) {
    a[j] = lo[j];
    a[j + 4] = hi[j];
    b[j] = lo[j + 4];
    b[j + 4] = hi[j + 4];
  }
  PassV(a);
  PassV(b);
  // Descale with the level shift, saturate to 0..255 (the same as the clamp) and transpose back.
  const __m128i bias = _mm_set1_epi32(kSampleBias);
  __m128i col[8];  // col[k]: 16-bit samples of column k, rows 0 to 7
  for (int k = 0; k < 8; ++k) {
    __m128i u = _mm_srai_epi32(_mm_add_epi32(a[k], bias), kDescaleBits);
    __m128i v = _mm_srai_epi32(_mm_add_epi32(b[k], bias), kDescaleBits);
    col[k] = _mm_packs_epi32(u, v);
  }
  __m128i t0 = _mm_unpacklo_epi16(col[0], col[1]), t1 = _mm_unpackhi_epi16(col[0], col[1]);
  __m128i t2 = _mm_unpacklo_epi16(col[2], col[3]), t3 = _mm_unpackhi_epi16(col[2], col[3]);
  __m128i t4 = _mm_unpacklo_epi16(col[4], col[5]), t5 = _mm_unpackhi_epi16(col[4], col[5]);
  __m128i t6 = _mm_unpacklo_epi16(col[6], col[7]), t7 = _mm_unpackhi_epi16(col[6], col[7]);
  __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
  __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
  __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
  __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
  __m128i r01 = _mm_packus_epi16(_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4));
  __m128i r23 = _mm_packus_epi16(_mm_unpacklo_epi64(u1, u5), _mm_unpackhi_epi64(u1, u5));
  __m128i r45 = _mm_packus_epi16(_mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6));
  __m128i r67 = _mm_packus_epi16(_mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), r01);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm_unpackhi_epi64(r01, r01));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * stride), r23);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * stride), _mm_unpackhi_epi64(r23, r23));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * stride), r45);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 5 * stride), _mm_unpackhi_epi64(r45, r45));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6 * stride), r67);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 7 * stride), _mm_unpackhi_epi64(r67, r67));
}

}  // namespace

void InverseDct(int32_t* blk, uint8_t* out, ptrdiff_t stride) {
  __m128i lo[8], hi[8];
  for (int i = 0; i < 8; ++i) {
    lo[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk + 8 * i));
    hi[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk + 8 * i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blk + 8 * i), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blk + 8 * i + 4), _mm_setzero_si128());
  }
  InverseDctRows(lo, hi, out, stride);
}

void InverseDctCoefs(int16_t* coef, int32_t dc, const JpegDequant* q, uint8_t* out, ptrdiff_t stride) {
  __m128i lo[8], hi[8];
  for (int i = 0; i < 8; ++i) {
    // Each coefficient in the low half of a 32-bit lane: the multiply-add with the factors' zero
    // high halves is its product with the factor.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coef + 8 * i), _mm_setzero_si128());
    const __m128i v0 = _mm_unpacklo_epi16(v, v), v1 = _mm_unpackhi_epi16(v, v);
    const __m128i* qh = reinterpret_cast<const __m128i*>(q->hi + 8 * i);
    const __m128i* ql = reinterpret_cast<const __m128i*>(q->lo + 8 * i);
    lo[i] = _mm_add_epi32(_mm_madd_epi16(v0, _mm_loadu_si128(qh)),
                          _mm_srai_epi32(_mm_madd_epi16(v0, _mm_loadu_si128(ql)), kDequantShift));
    hi[i] = _mm_add_epi32(_mm_madd_epi16(v1, _mm_loadu_si128(qh + 1)),
                          _mm_srai_epi32(_mm_madd_epi16(v1, _mm_loadu_si128(ql + 1)), kDequantShift));
  }
  lo[0] = _mm_add_epi32(lo[0], _mm_cvtsi32_si128(dc));
  InverseDctRows(lo, hi, out, stride);
}

#else

void InverseDct(int32_t* blk, uint8_t* out, ptrdiff_t stride) { InverseDctScalar(blk, out, stride); }
void InverseDctCoefs(int16_t* coef, int32_t dc, const JpegDequant* q, uint8_t* out, ptrdiff_t stride) {
  InverseDctCoefsScalar(coef, dc, q, out, stride);
}

#endif

InverseDctFunc PickInverseDct() { return ipHaveAvx2() ? InverseDctCoefsAvx2 : InverseDctCoefs; }

}  // namespace jpegdecode
