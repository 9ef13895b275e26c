// JPEG decoding transform: the Arai-Agui-Nakajima scaled integer 8x8 inverse DCT.
#include "JpegDecode.h"

namespace jpegdecode {

namespace {

// Product with a 13-bit constant, taken on the low 16 bits of x as the arithmetic prescribes.
inline int32_t M(int32_t x, int32_t c) {
  return (static_cast<int32_t>(static_cast<int16_t>(x)) * c + 4096) >> 13;
}

inline uint8_t Sample(int32_t v) {
  v = (v + 4112) >> 5;  // descale and add the level shift of 128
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
    int32_t tmp12 = M(x2 - x6, 11585) - tmp13;
    int32_t tmp0 = tmp10 + tmp13;
    int32_t tmp3 = tmp10 - tmp13;
    int32_t tmp1 = tmp11 + tmp12;
    int32_t tmp2 = tmp11 - tmp12;
    int32_t z13 = x5 + x3;
    int32_t z10 = x5 - x3;
    int32_t z11 = x1 + x7;
    int32_t z12 = x1 - x7;
    int32_t tmp7 = z11 + z13;
    int32_t m6270 = M(z10 - z12, 6270);
    int32_t tmp6 = M(z12, 8867) - m6270 - tmp7;
    int32_t tmp5 = M(z11 - z13, 11585) - tmp6;
    int32_t tmp4 = tmp5 + m6270 - M(z10, 21407);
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

void InverseDct(int32_t* blk, uint8_t* out, ptrdiff_t stride) {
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
}

}  // namespace jpegdecode
