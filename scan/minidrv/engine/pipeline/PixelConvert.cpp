// The two conversions of 24-bit lines that every colour page passes, with a byte-shuffle version
// for processors that have one (chosen once at run time).
#include "PixelConvert.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
// Defined only on x86 builds. Even there, the processor check at run time still chooses between
// vector and scalar code.
#define QX_HAVE_SHUFFLE 1
#endif

namespace {

void WidenScalar(const uint8_t* in, uint16_t* out, int64_t pixels) {
  // Reverses each pixel's bytes and puts each byte in the high half of a word. For example, bytes
  // 10 20 30 become words 0x3000 0x2000 0x1000.
  for (int64_t x = 0; x < pixels; ++x, in += 3, out += 3) {
    out[0] = static_cast<uint16_t>(in[2] << 8);
    out[1] = static_cast<uint16_t>(in[1] << 8);
    out[2] = static_cast<uint16_t>(in[0] << 8);
  }
}

void NarrowScalar(const uint16_t* in, uint8_t* out, int64_t pixels) {
  // Keeps only the high byte of each word, again in reversed order, so the low byte is lost.
  for (int64_t x = 0; x < pixels; ++x, in += 3, out += 3) {
    out[0] = static_cast<uint8_t>(in[2] >> 8);
    out[1] = static_cast<uint8_t>(in[1] >> 8);
    out[2] = static_cast<uint8_t>(in[0] >> 8);
  }
}

#ifdef QX_HAVE_SHUFFLE

using Mask = std::array<uint8_t, 16>;

// Source byte of output byte k (0..47) when 8 pixels widen: -1 for the zero low bytes.
constexpr int WidenSource(int k) {
  // Output byte k falls in pixel k / 6 at byte r of its 6 bytes. The odd bytes are the high halves
  // of the little-endian words. For example, k = 7 gives pixel 1, r = 1, and source byte 5.
  const int i = k / 6, r = k % 6;
  return r == 1 ? 3 * i + 2 : r == 3 ? 3 * i + 1 : r == 5 ? 3 * i : -1;
}
// Source byte of output byte j (0..23) when 8 pixels narrow: the high byte of the reversed word.
constexpr int NarrowSource(int j) {
  const int i = j / 3, r = j % 3;
  // For example, j = 4 gives pixel 1, r = 1, and source byte 9, which is the high byte of that
  // pixel's middle word.
  return 6 * i + (r == 0 ? 5 : r == 1 ? 3 : 1);
}

// A shuffle mask for output bytes [first, first + 16) taking source bytes [base, base + 16).
template <int (*Source)(int)>
constexpr Mask MakeMask(int first, int base) {
  Mask m{};
  for (int k = 0; k < 16; ++k) {
    const int s = Source(first + k);
    // The 0x80 entries make the shuffle write zero. This covers the zero low bytes, and also the
    // source bytes that lie outside this 16-byte window.
    m[k] = s >= base && s < base + 16 ? static_cast<uint8_t>(s - base) : 0x80;
  }
  return m;
}

// The three widen loads start at input bytes 0, 4 and 8. Each 16-byte window holds every source
// byte of its 16 output bytes: output 16..31 needs bytes 6..17, and output 32..47 needs bytes
// 15..23.
constexpr Mask kWiden0 = MakeMask<WidenSource>(0, 0);
constexpr Mask kWiden1 = MakeMask<WidenSource>(16, 4);
constexpr Mask kWiden2 = MakeMask<WidenSource>(32, 8);
// Each output half ORs three shuffles, one per 16-byte input vector, and every mask keeps only the
// bytes of its own vector.
constexpr Mask kNarrow0[3] = {MakeMask<NarrowSource>(0, 0), MakeMask<NarrowSource>(0, 16), MakeMask<NarrowSource>(0, 32)};
constexpr Mask kNarrow1[3] = {MakeMask<NarrowSource>(16, 0), MakeMask<NarrowSource>(16, 16), MakeMask<NarrowSource>(16, 32)};

__m128i Load(const Mask& m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data())); }

__attribute__((target("ssse3"))) void WidenShuffle(const uint8_t* in, uint16_t* out, int64_t pixels) {
  const __m128i m0 = Load(kWiden0), m1 = Load(kWiden1), m2 = Load(kWiden2);
  int64_t x = 0;
  // Each step takes 8 pixels: 24 input bytes, the last load ending exactly at byte 24, and 24
  // output words. The remaining fewer than 8 pixels go to the scalar loop.
  for (; x + 8 <= pixels; x += 8, in += 24, out += 24) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(a, m0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_shuffle_epi8(c, m1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(b, m2));
  }
  WidenScalar(in, out, pixels - x);
}

__attribute__((target("ssse3"))) void NarrowShuffle(const uint16_t* in, uint8_t* out, int64_t pixels) {
  const __m128i a0 = Load(kNarrow0[0]), a1 = Load(kNarrow0[1]), a2 = Load(kNarrow0[2]);
  const __m128i b0 = Load(kNarrow1[0]), b1 = Load(kNarrow1[1]), b2 = Load(kNarrow1[2]);
  int64_t x = 0;
  for (; x + 8 <= pixels; x += 8, in += 24, out += 24) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i lo = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, a0), _mm_shuffle_epi8(v1, a1)), _mm_shuffle_epi8(v2, a2));
    const __m128i hi = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, b0), _mm_shuffle_epi8(v1, b1)), _mm_shuffle_epi8(v2, b2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lo);
    // Only the low 8 bytes of the second half are stored, which gives 24 output bytes per 8
    // pixels.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), hi);
  }
  NarrowScalar(in, out, pixels - x);
}

bool HaveShuffle() {
  // The check runs once, on the first call, as a function-local static.
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

#endif

}  // namespace

void WidenReversed24To48(const uint8_t* in, uint16_t* out, int64_t pixels) {
#ifdef QX_HAVE_SHUFFLE
  if (HaveShuffle()) return WidenShuffle(in, out, pixels);
#endif
  WidenScalar(in, out, pixels);
}

void NarrowReversed48To24(const uint16_t* in, uint8_t* out, int64_t pixels) {
#ifdef QX_HAVE_SHUFFLE
  if (HaveShuffle()) return NarrowShuffle(in, out, pixels);
#endif
  NarrowScalar(in, out, pixels);
}
