// Vector routines on three-byte pixels (SSE2, and AVX2 chosen at run time): YCbCr to RGB with the
// colour-space tables' results, and three sample rows interleaved into pixels.
#pragma once

// Private to the imaging library and its tests (they define QX_IMAGING_PRIVATE).
#if !defined(QX_IMAGING_PRIVATE)
#error "PixelVector.h is private to the imaging library"
#endif

#include "platform/Types.h"

// Each routine converts nPixels pixels of interleaved Y, Cb, Cr bytes into interleaved R, G, B
// bytes, exactly as the table-driven scalar routine does. The vector routines convert groups of 16
// (SSE2) or 32 (AVX2) pixels; the pixels after the last whole group are left to the caller.
// They return the pixels they converted.
void ipYccToRgbScalar(const BYTE* pbIn, BYTE* pbOut, DWORD nPixels);
DWORD ipYccToRgbSse2(const BYTE* pbIn, BYTE* pbOut, DWORD nPixels);
DWORD ipYccToRgbAvx2(const BYTE* pbIn, BYTE* pbOut, DWORD nPixels);

// Interleave three sample rows into nPixels three-byte pixels; with bHalf the second and third rows
// hold one sample per two pixels (each used twice). Groups of 16 (SSE2) or 32 (AVX2) pixels; they
// return the pixels they wrote and leave the rest to the caller.
DWORD ipInterleave3Sse2(const BYTE* pb0, const BYTE* pb1, const BYTE* pb2, bool bHalf, BYTE* pbOut, DWORD nPixels);
DWORD ipInterleave3Avx2(const BYTE* pb0, const BYTE* pb1, const BYTE* pb2, bool bHalf, BYTE* pbOut, DWORD nPixels);

// True when the processor runs the AVX2 routines (AVX2 routines built without AVX2 convert nothing).
bool ipHaveAvx2();

// The kernel, included by the files that build the vector routines (each with its instruction set).
// V supplies the vector type and its operations on 8-bit and 16-bit lanes; every operation works
// within 128-bit halves, so an AVX2 vector holds two independent groups of 16 pixels.
#if defined(IP_YCC_KERNEL)
namespace {

// The tables' offsets as products on 16-bit lanes, c = Cr - 128 and e = Cb - 128:
//   CrR[c] = floor(1.39946 c + 0.5)          = mulhi(8 c + 3, 11464)
//   CbB[e] = floor(1.77243 e + 0.5)          = mulhi(32 e + 9, 3630)
//   CrG[c] = trunc(-0.717202 × 16 c)         = -sign(c) mulhi_u(32 |c|, 23501)
//   CbG[e] = trunc(-0.344228 × 16 e)         = -sign(e) mulhi_u(16 |e|, 22559)
// (mulhi: the high 16 bits of the 32-bit product). Each pair was chosen so that the product gives
// the table's entry for every one of the 256 chroma values; the tests compare every one of the
// 2^24 pixel values with the tables.
constexpr int kCrRShift = 3, kCrRBias = 3, kCrRFactor = 11464;
constexpr int kCbBShift = 5, kCbBBias = 9, kCbBFactor = 3630;
constexpr int kCrGShift = 5, kCrGFactor = 23501;
constexpr int kCbGShift = 4, kCbGFactor = 22559;

template <class V>
struct YccKernel {
  using T = typename V::T;

  // The deinterleaving and interleaving of 16 three-byte pixels held in three vectors as one
  // 48-byte stream. A perfect shuffle of the stream (its two halves interleaved byte by byte)
  // moves the byte at p to 2p mod 47; four of them move 3i + k to 16k + i, which turns pixels
  // into planes. Four perfect unshuffles (even bytes first, then odd) turn planes into pixels.
  static inline void Shuffle(T& a, T& b, T& c) {
    const T n0 = V::UnpackLo8(a, V::ShiftRightBytes8(b));
    const T n1 = V::UnpackHi8(a, V::ShiftLeftBytes8(c));
    const T n2 = V::UnpackLo8(b, V::ShiftRightBytes8(c));
    a = n0;
    b = n1;
    c = n2;
  }

  static inline void Unshuffle(T& a, T& b, T& c) {
    const T mask = V::Set16(0x00FF);
    const T e0 = V::PackUs16(V::And(a, mask), V::And(b, mask));  // evens of a, b
    const T e1 = V::PackUs16(V::And(c, mask), V::And(c, mask));  // evens of c, twice
    const T o0 = V::PackUs16(V::Shr16(a, 8), V::Shr16(b, 8));     // odds of a, b
    const T o1 = V::PackUs16(V::Shr16(c, 8), V::Shr16(c, 8));     // odds of c, twice
    a = e0;
    b = V::UnpackLo64(e1, o0);
    c = V::UnpackHi64(o0, o1);
  }

  // R, G, B of 8 pixels in 16-bit lanes from Y, Cb, Cr in 16-bit lanes.
  static inline void Convert(T y, T cb, T cr, T* r, T* g, T* b) {
    const T zero = V::Zero();
    const T c = V::Sub16(cr, V::Set16(128));
    const T e = V::Sub16(cb, V::Set16(128));
    const T crR = V::MulHi16(V::Add16(V::Shl16(c, kCrRShift), V::Set16(kCrRBias)), V::Set16(kCrRFactor));
    const T cbB = V::MulHi16(V::Add16(V::Shl16(e, kCbBShift), V::Set16(kCbBBias)), V::Set16(kCbBFactor));
    const T absC = V::Max16(c, V::Sub16(zero, c));
    const T absE = V::Max16(e, V::Sub16(zero, e));
    const T posC = V::CmpGt16(c, zero);
    const T posE = V::CmpGt16(e, zero);
    const T magC = V::MulHiU16(V::Shl16(absC, kCrGShift), V::Set16(kCrGFactor));
    const T magE = V::MulHiU16(V::Shl16(absE, kCbGShift), V::Set16(kCbGFactor));
    const T crG = V::Sub16(V::Xor(magC, posC), posC);  // negated where c > 0
    const T cbG = V::Sub16(V::Xor(magE, posE), posE);
    const T green = V::Sar16(V::Add16(V::Add16(crG, cbG), V::Set16(8)), 4);
    *r = V::Add16(y, crR);
    *g = V::Add16(y, green);
    *b = V::Add16(y, cbB);
  }

  // Three planes of 16 samples per 128-bit half into 48 bytes of pixels, and back; with a byte
  // shuffle instruction (V::kByteShuffle) in three shuffles per vector instead.
  static inline void Interleave(T& a, T& b, T& c) {
    if constexpr (V::kByteShuffle) {
      V::ToPixels(a, b, c);
    } else {
      for (int k = 0; k < 4; k++) Unshuffle(a, b, c);
    }
  }

  static inline void Deinterleave(T& a, T& b, T& c) {
    if constexpr (V::kByteShuffle) {
      V::ToPlanes(a, b, c);
    } else {
      for (int k = 0; k < 4; k++) Shuffle(a, b, c);
    }
  }

  // 16 pixels per 128-bit half: 48 bytes in, 48 bytes out.
  static inline void Group(T a, T b, T c, T* pr, T* pg, T* pb) {
    Deinterleave(a, b, c);  // a: Y, b: Cb, c: Cr
    const T zero = V::Zero();
    T rl, gl, bl, rh, gh, bh;
    Convert(V::UnpackLo8(a, zero), V::UnpackLo8(b, zero), V::UnpackLo8(c, zero), &rl, &gl, &bl);
    Convert(V::UnpackHi8(a, zero), V::UnpackHi8(b, zero), V::UnpackHi8(c, zero), &rh, &gh, &bh);
    T r = V::PackUs16(rl, rh), g = V::PackUs16(gl, gh), bb = V::PackUs16(bl, bh);  // clamps to 0..255
    Interleave(r, g, bb);
    *pr = r;
    *pg = g;
    *pb = bb;
  }
};

}  // namespace
#endif
