// JPEG decoding transform: row output from the MCU-row buffers, in pixel order or the raw layout.
#include <cstdlib>
#include <cstring>

#include "JpegDecode.h"
#include "PixelVector.h"

namespace jpegdecode {

namespace {

// The raw layout gives the frame's own rows when no component is subsampled.
bool AllFullSize(const JpegDecodeInst* inst) {
  for (int c = 0; c < inst->numComp; ++c) {
    if (inst->comp[c].h != 1 || inst->comp[c].v != 1) return false;
  }
  return true;
}

void WriteRaw(const JpegDecodeInst* inst, int32_t call, uint8_t* out) {
  const int n = inst->numComp;
  if (AllFullSize(inst)) {
    // One sample row per component, interleaved: the row as it is.
    const uint8_t* src[kMaxComponents];
    for (int c = 0; c < n; ++c) src[c] = inst->comp[c].buf + static_cast<ptrdiff_t>(call) * inst->comp[c].stride;
    for (int32_t x = 0; x < inst->width; ++x) {
      for (int c = 0; c < n; ++c) *out++ = src[c][x];
    }
    return;
  }
  // For each column of the smallest sampling over the MCU row's width and each component in turn,
  // its v × h samples row by row (for 2x2, 1x1, 1x1: four luminance samples, then Cb and Cr).
  const int32_t groups = inst->mcusPerRow * 8;
  for (int32_t g = 0; g < groups; ++g) {
    for (int c = 0; c < n; ++c) {
      const JpegComponent& comp = inst->comp[c];
      for (int32_t i = 0; i < comp.v; ++i) {
        const uint8_t* s = comp.buf + static_cast<ptrdiff_t>(call * comp.v + i) * comp.stride + g * comp.h;
        for (int32_t j = 0; j < comp.h; ++j) *out++ = s[j];
      }
    }
  }
}

}  // namespace

DWORD OutputChunkBytes(const JpegDecodeInst* inst) {
  if (!inst->rawLayout || AllFullSize(inst)) {
    return static_cast<DWORD>(inst->numComp) * static_cast<DWORD>(inst->width);
  }
  DWORD perGroup = 0;
  for (int c = 0; c < inst->numComp; ++c) perGroup += static_cast<DWORD>(inst->comp[c].h * inst->comp[c].v);
  return static_cast<DWORD>(inst->mcusPerRow) * 8 * perGroup;
}

bool PrepareOutput(JpegDecodeInst* inst) {
  inst->idct = PickInverseDct();
  for (int t = 0; t < kMaxTables; ++t) SplitQuantTable(inst->quant[t], &inst->dequant[t]);
#if defined(__SSE2__)
  inst->interleave3 = ipHaveAvx2() ? ipInterleave3Avx2 : ipInterleave3Sse2;
#else
  inst->interleave3 = nullptr;
#endif
  for (int c = 0; c < inst->numComp; ++c) {
    const JpegComponent& comp = inst->comp[c];
    int32_t* map = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(inst->width)));
    if (!map) return false;
    inst->colMap[c] = map;
    // Within each group of maxH pixels the first h take successive samples, the rest repeat the last.
    for (int32_t x = 0; x < inst->width; ++x) {
      int32_t k = x % inst->maxH;
      map[x] = (x / inst->maxH) * comp.h + (k < comp.h - 1 ? k : comp.h - 1);
    }
  }
  return true;
}

void FillMissingMcus(JpegDecodeInst* inst, uint32_t first) {
  for (int c = 0; c < inst->numComp; ++c) {
    JpegComponent& comp = inst->comp[c];
    const uint8_t white = (c == 1 || c == 2) ? 0x80 : 0xFF;
    const ptrdiff_t from = static_cast<ptrdiff_t>(first) * comp.h * 8;
    for (int32_t row = 0; row < comp.v * 8; ++row) {
      memset(comp.buf + row * static_cast<ptrdiff_t>(comp.stride) + from, white,
             static_cast<size_t>(comp.stride - from));
    }
  }
}

void WriteRow(const JpegDecodeInst* inst, int32_t r, uint8_t* out) {
  if (inst->rawLayout) {
    WriteRaw(inst, r, out);
    return;
  }
  const int n = inst->numComp;
  const int32_t w = inst->width;
  const JpegComponent* comp = inst->comp;
  if (n == 3 && comp[0].h == inst->maxH && comp[1].h == comp[2].h && comp[1].v == comp[2].v &&
      (comp[1].h == inst->maxH || (comp[1].h == 1 && inst->maxH == 2))) {
    // Full-width luminance with full or half-width chrominance: one pass over the row.
    const uint8_t* s[3];
    for (int c = 0; c < 3; ++c) {
      int32_t k = r % inst->maxV;
      int32_t srcRow = (k < comp[c].v - 1 ? k : comp[c].v - 1) + (r / inst->maxV) * comp[c].v;
      s[c] = comp[c].buf + static_cast<ptrdiff_t>(srcRow) * comp[c].stride;
    }
    const uint8_t *y = s[0], *cb = s[1], *cr = s[2];
    // One 32-bit store per pixel, each overlapping the next pixel's first byte; the last pixel
    // of the row is stored byte by byte so that nothing is written past the row.
    auto put = [](uint8_t* o, uint32_t v) { memcpy(o, &v, 4); };
    int32_t x = 0;
    if (inst->interleave3 != nullptr) {
      x = static_cast<int32_t>(inst->interleave3(y, cb, cr, comp[1].h != inst->maxH, out, static_cast<DWORD>(w)));
      out += 3 * static_cast<ptrdiff_t>(x);
    }
    if (comp[1].h == inst->maxH) {
      for (; x + 1 < w; ++x, out += 3) put(out, y[x] | (cb[x] << 8) | (static_cast<uint32_t>(cr[x]) << 16));
    } else {
      for (; x + 2 < w; x += 2, out += 6) {
        uint32_t c = (cb[x >> 1] << 8) | (static_cast<uint32_t>(cr[x >> 1]) << 16);
        put(out, y[x] | c);
        put(out + 3, y[x + 1] | c);
      }
    }
    for (; x < w; ++x, out += 3) {
      int32_t cx = comp[1].h == inst->maxH ? x : x >> 1;
      out[0] = y[x];
      out[1] = cb[cx];
      out[2] = cr[cx];
    }
    return;
  }
  for (int c = 0; c < n; ++c) {
    const JpegComponent& comp = inst->comp[c];
    // A component of v rows per maxV supplies its first v rows of each group, then repeats the last.
    int32_t k = r % inst->maxV;
    int32_t srcRow = (k < comp.v - 1 ? k : comp.v - 1) + (r / inst->maxV) * comp.v;
    const uint8_t* s = comp.buf + static_cast<ptrdiff_t>(srcRow) * comp.stride;
    uint8_t* o = out + c;
    if (n == 1) {
      memcpy(out, s, static_cast<size_t>(w));
    } else if (comp.h == inst->maxH) {
      for (int32_t x = 0; x < w; ++x) o[x * n] = s[x];
    } else if (comp.h == 1 && inst->maxH == 2) {
      for (int32_t x = 0; x < w; ++x) o[x * n] = s[x >> 1];
    } else {
      const int32_t* map = inst->colMap[c];
      for (int32_t x = 0; x < w; ++x) o[x * n] = s[map[x]];
    }
  }
}

}  // namespace jpegdecode
