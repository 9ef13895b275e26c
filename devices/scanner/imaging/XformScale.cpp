// Scaling transform: changes the pixels per row and the number of rows by independent factors.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ImagePipeline.h"
#include "XformCommon.h"

namespace {

const DWORD ONE = IP_FIXED_ONE;
const DWORD THREE_HALVES = 0x18000;
const DWORD TWO = 0x20000;
const DWORD SMOOTH_TWO_ROWS_MIN = 78643;  // about 1.2: above it two output rows differ
const int MAX_ROWS_PER_ROW = 7;
const int MAX_PASSES = 32;

enum { KIND_BILEVEL = 0, KIND_GREY = 1, KIND_COLOR = 2 };

// Vertical methods.
enum {
  VM_COPY,            // grey and colour, Y = 1.0
  VM_BLEND,           // grey and colour, Y above 1.0: blend of the two latest rows
  VM_DROP,            // grey and colour, Y below 1.0, simple: rows dropped by counting
  VM_AVERAGE,         // grey and colour, Y below 1.0: weighted average of the rows covered
  VM_BILEVEL_SIMPLE,  // bilevel replication: copies of the scaled row
  VM_BILEVEL_SMOOTH,  // bilevel smoothing over a window of three rows
};

// Sub-rows of a bilevel smoothing output row.
enum { PH_UPPER = 0, PH_MIDDLE = 1, PH_LOWER = 2 };

// Bit patterns of the bilevel methods, most significant bit first.
struct ScaleTables {
  WORD awDouble[256];       // 8 pixels → 16, every pixel doubled
  WORD awThreeHalves[256];  // 8 pixels → 12, each pair (a, b) → (a, b, b)
  WORD awRepl[5][256];      // k = 4 to 8 pixel pairs: 8 pixels → 2k
  BYTE abKeep[9][256];      // 0 to 8 pixels kept of 8 when dropping
  BYTE abSmooth[3][2][256];  // [sub-row][3 pixels wide][group and neighbours] → 2 or 3 pixels

  ScaleTables() {
    static const int aDoubledPos[5][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},  // k = 4: none
        {0, 0, 0, 1, 0, 0, 0, 1},  // k = 5: pixels 4 and 8
        {0, 1, 0, 1, 0, 1, 0, 1},  // k = 6: pixels 2, 4, 6, 8
        {0, 1, 1, 1, 0, 1, 1, 1},  // k = 7: all but 1 and 5
        {1, 1, 1, 1, 1, 1, 1, 1},  // k = 8: all
    };
    for (int b = 0; b < 256; b++) {
      int px[8];
      for (int i = 0; i < 8; i++) px[i] = (b >> (7 - i)) & 1;
      unsigned v = 0;
      for (int i = 0; i < 8; i++) v = (v << 2) | (unsigned)(px[i] * 3);
      awDouble[b] = (WORD)v;
      v = 0;
      for (int i = 0; i < 8; i += 2) v = (v << 3) | (unsigned)(px[i] << 2 | px[i + 1] << 1 | px[i + 1]);
      awThreeHalves[b] = (WORD)v;
      for (int k = 0; k < 5; k++) {
        v = 0;
        for (int i = 0; i < 8; i++) {
          v = (v << 1) | (unsigned)px[i];
          if (aDoubledPos[k][i]) v = (v << 1) | (unsigned)px[i];
        }
        awRepl[k][b] = (WORD)v;
      }
      for (int m = 0; m <= 8; m++) {
        v = 0;
        for (int i = 0; i < m; i++) v = (v << 1) | (unsigned)px[(2 * i + 1) * 4 / m];  // evenly spread
        abKeep[m][b] = (BYTE)v;
      }
    }
    for (int ph = 0; ph < 3; ph++)
      for (int idx = 0; idx < 256; idx++) {
        const int a0 = idx >> 7 & 1, a1 = idx >> 6 & 1, l = idx >> 5 & 1, c0 = idx >> 4 & 1;
        const int c1 = idx >> 3 & 1, r = idx >> 2 & 1, d0 = idx >> 1 & 1, d1 = idx & 1;
        // Two pixels wide: each pixel whole.
        abSmooth[ph][0][idx] = (BYTE)(Sub(1, ph, c0, a0, c1, l, d0) << 1 | Sub(1, ph, c1, a1, r, c0, d1));
        // Three pixels wide: left of c0, the boundary, right of c1.
        const int o0 = Sub(0, ph, c0, a0, c1, l, d0);
        const int e0 = Sub(2, ph, c0, a0, c1, l, d0);
        const int e1 = Sub(0, ph, c1, a1, r, c0, d1);
        const int o2 = Sub(2, ph, c1, a1, r, c0, d1);
        const int o1 = e0 == e1 ? e0 : c1;
        abSmooth[ph][1][idx] = (BYTE)(o0 << 2 | o1 << 1 | o2);
      }
  }

  // The value of a part of pixel p with neighbours above a, right b, left c and below d: a corner
  // takes the colour of its two neighbours when they agree and continue an edge, which rounds off
  // the steps of diagonal edges. h: 0 left, 1 whole, 2 right; v: 0 upper, 1 middle, 2 lower.
  static int Sub(int h, int v, int p, int a, int b, int c, int d) {
    const int ul = (c == a && c != d && a != b) ? a : p;
    const int ur = (a == b && a != c && b != d) ? b : p;
    const int ll = (d == c && d != b && c != a) ? c : p;
    const int lr = (b == d && b != a && d != c) ? d : p;
    if (v == PH_MIDDLE) {
      if (h == 1) return p;
      return h == 0 ? (ul == ll ? ul : p) : (ur == lr ? ur : p);
    }
    if (h == 1) return v == PH_UPPER ? (ul == ur ? ul : p) : (ll == lr ? ll : p);
    if (v == PH_UPPER) return h == 0 ? ul : ur;
    return h == 0 ? ll : lr;
  }
};

const ScaleTables& Tables() {
  static const ScaleTables t;
  return t;
}

// Writes bits most significant first.
struct BitWriter {
  PBYTE pb;
  uint64_t qwAcc = 0;
  int nAcc = 0;
  DWORD dwBits = 0;
  explicit BitWriter(PBYTE p) : pb(p) {}
  void Put(unsigned v, int n) {
    qwAcc = (qwAcc << n) | v;
    nAcc += n;
    dwBits += (DWORD)n;
    while (nAcc >= 8) {
      nAcc -= 8;
      *pb++ = (BYTE)(qwAcc >> nAcc);
    }
  }
  void Finish() {
    if (nAcc > 0) *pb++ = (BYTE)(qwAcc << (8 - nAcc));
    nAcc = 0;
  }
};

inline int Bit(const BYTE* pbRow, int64_t x, int64_t nPixels) {
  if (x < 0 || x >= nPixels) return 0;
  return (pbRow[x >> 3] >> (7 - (x & 7))) & 1;
}

struct SCALE_INST;
typedef void (*HorizFunc)(const SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut);
typedef int (*VertFunc)(SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut);

struct SCALE_INST {
  int eKind;
  BOOL bSimple;
  DWORD dwX;  // 16.16
  DWORD dwY;
  uint64_t qwInvX;  // 16.16
  uint64_t qwInvY;
  IP_IMAGE_FORMAT inTraits;
  int nComp;
  DWORD dwInRowBytes;
  DWORD dwOutPixels;
  DWORD dwOutRowBytes;
  int eVert;
  HorizFunc pfHoriz;  // chosen once the formats and options are known
  VertFunc pfVert;
  DWORD dwVertFrac;  // 16.16 fraction left from the previous row
  int nMaxRows;
  PBYTE apbExtra[MAX_ROWS_PER_ROW - 1];  // output rows waiting to be handed out
  int nWaiting;
  int iNextWaiting;
  int nFlushOwed;

  // Grey and colour.
  PBYTE pbRowP;  // older row
  PBYTE pbRowQ;  // newer row
  BOOL bHaveRows;
  DWORD dwT;  // blend position, held within 0 to 1.0
  DWORD* pdwAccum;
  DWORD dwAccWeight;
  PBYTE pbHoriz;

  // Bilevel.
  DWORD adwPass[MAX_PASSES];
  int nPasses;
  PBYTE pbPassA;
  PBYTE pbPassB;
  PBYTE pbKs;
  DWORD dwPassCapBits;
  DWORD dwSmoothX;
  PBYTE pbWinPrev;
  PBYTE pbWinCur;
  PBYTE pbWinNext;
  int nCurRows;
  BOOL bHaveCur;
  PBYTE pbPhase;
};

void FreeBuffers(SCALE_INST* g) {
  for (PBYTE& pb : g->apbExtra) {
    free(pb);
    pb = nullptr;
  }
  PBYTE* apb[] = {&g->pbRowP, &g->pbRowQ, &g->pbHoriz, &g->pbPassA, &g->pbPassB,
                  &g->pbKs,   &g->pbWinPrev, &g->pbWinCur, &g->pbWinNext, &g->pbPhase};
  for (PBYTE* ppb : apb) {
    free(*ppb);
    *ppb = nullptr;
  }
  free(g->pdwAccum);
  g->pdwAccum = nullptr;
}

PBYTE Alloc(uint64_t qwBytes) {
  if (qwBytes > IP_MAX_BUFFER_BYTES) return nullptr;
  return static_cast<PBYTE>(calloc(1, (size_t)qwBytes + 8));
}

// Pixel replication passes for a factor: doublings while above 2.0, then the rest.
int BuildPasses(DWORD f, DWORD* adw) {
  int n = 0;
  if (f == ONE) return 0;
  if (f < ONE) {
    adw[n++] = f;
    return n;
  }
  while (f > TWO && n < MAX_PASSES - 1) {
    adw[n++] = TWO;
    f >>= 1;
  }
  if (f != ONE) adw[n++] = f;
  return n;
}

// One replication (or, below 1.0, dropping) pass over whole bytes; returns the bits written.
DWORD ReplicatePass(SCALE_INST* g, const BYTE* pbSrc, DWORD dwSrcBits, DWORD f, PBYTE pbDst) {
  const ScaleTables& t = Tables();
  const DWORD nBytes = (dwSrcBits + 7) / 8;
  BitWriter w(pbDst);
  if (f == TWO) {
    for (DWORD b = 0; b < nBytes; b++) w.Put(t.awDouble[pbSrc[b]], 16);
  } else if (f == THREE_HALVES) {
    for (DWORD b = 0; b < nBytes; b++) w.Put(t.awThreeHalves[pbSrc[b]], 12);
  } else if (f > ONE) {
    // The pair counts run from the right end of the row to the left.
    uint32_t d = 0;
    for (DWORD j = nBytes; j-- > 0;) {
      const uint32_t s = 8 * f + d;
      g->pbKs[j] = (BYTE)(s >> 17);
      d = s & 0x1FFFF;
    }
    for (DWORD b = 0; b < nBytes; b++) {
      const int k = g->pbKs[b];
      w.Put(t.awRepl[k - 4][pbSrc[b]], 2 * k);
    }
  } else {
    uint32_t d = 0;
    for (DWORD b = 0; b < nBytes; b++) {
      const uint32_t s = 8 * f + d;
      const int m = (int)(s >> 16);
      d = s & 0xFFFF;
      if (m > 0) w.Put(t.abKeep[m][pbSrc[b]], m);
    }
  }
  w.Finish();
  return w.dwBits;
}

// Copies the first output-pixels bits to an output row; a short source repeats its last pixel,
// and the padding bits of the last byte are cleared.
void FinishBilevelRow(const SCALE_INST* g, const BYTE* pbSrc, DWORD dwSrcBits, PBYTE pbDst) {
  const DWORD nOut = g->dwOutPixels;
  const DWORD nBytes = g->dwOutRowBytes;
  if (dwSrcBits >= nOut) {
    memcpy(pbDst, pbSrc, nBytes);
  } else {
    memcpy(pbDst, pbSrc, (dwSrcBits + 7) / 8);
    const int last = dwSrcBits > 0 ? Bit(pbSrc, dwSrcBits - 1, dwSrcBits) : 0;
    for (DWORD x = dwSrcBits; x < nOut; x++) {
      const BYTE mask = (BYTE)(0x80u >> (x & 7));
      if (last) pbDst[x >> 3] |= mask;
      else pbDst[x >> 3] &= (BYTE)~mask;
    }
  }
  if (nOut & 7) pbDst[nBytes - 1] &= (BYTE)(0xFF00u >> (nOut & 7));
}

// Runs the replication passes over a row of bits and writes the output row.
void PassesToRow(SCALE_INST* g, const BYTE* pbSrc, DWORD dwBits, PBYTE pbDst) {
  for (int p = 0; p < g->nPasses; p++) {
    PBYTE pbTo = (pbSrc == g->pbPassA) ? g->pbPassB : g->pbPassA;
    dwBits = ReplicatePass(g, pbSrc, dwBits, g->adwPass[p], pbTo);
    if (dwBits > g->dwPassCapBits) dwBits = g->dwPassCapBits;
    pbSrc = pbTo;
  }
  FinishBilevelRow(g, pbSrc, dwBits, pbDst);
}

// Vertical counting: the output rows of the next input row.
int CountRows(SCALE_INST* g) {
  const uint64_t s = (uint64_t)g->dwVertFrac + g->dwY;
  g->dwVertFrac = (DWORD)(s & 0xFFFF);
  return (int)(s >> 16);
}

PBYTE RowDest(SCALE_INST* g, PBYTE pbOut, int i) { return i == 0 ? pbOut : g->apbExtra[i - 1]; }

// ---- Grey and colour ----

template <int C>
void HorizInterpolate(const SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut) {
  const DWORD nIn = (DWORD)g->inTraits.iPixelsPerRow;
  const DWORD nOut = g->dwOutPixels;
  const uint64_t qwStep = g->qwInvX;
  uint64_t e = 0;
  DWORD j = 0;
  for (DWORD i = 0; i < nIn && j < nOut; i++) {
    const BYTE* L = pbIn + (size_t)i * C;
    const BYTE* R = i + 1 < nIn ? L + C : L;  // the last pixel is its own right neighbour
    while (e < ONE && j < nOut) {
      const unsigned w = (unsigned)(e >> 8);
      PBYTE q = pbOut + (size_t)j * C;
      for (int k = 0; k < C; k++) q[k] = (BYTE)(((256 - w) * L[k] + w * R[k]) >> 8);
      j++;
      e += qwStep;
    }
    e -= ONE;
  }
  for (; j < nOut; j++) memcpy(pbOut + (size_t)j * C, pbIn + (size_t)(nIn - 1) * C, C);
}

template <int C>
void HorizNearest(const SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut) {
  const DWORD nIn = (DWORD)g->inTraits.iPixelsPerRow;
  const DWORD nOut = g->dwOutPixels;
  uint64_t acc = 0, idx = 0;
  for (DWORD j = 0; j < nOut; j++) {
    const uint64_t src = idx < nIn ? idx : nIn - 1;
    memcpy(pbOut + (size_t)j * C, pbIn + src * C, C);
    acc += g->qwInvX;
    idx += acc >> 16;
    acc &= 0xFFFF;
  }
}

template <int C>
void HorizAverage(const SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut) {
  const DWORD nIn = (DWORD)g->inTraits.iPixelsPerRow;
  const DWORD nOut = g->dwOutPixels;
  const DWORD dwInner = g->dwX >> 8;  // weight of a wholly covered pixel, in 1/256
  DWORD acc[C] = {};
  DWORD dwWeight = 0, dwFrac = 0, j = 0;
  for (DWORD i = 0; i < nIn; i++) {
    const BYTE* p = pbIn + (size_t)i * C;
    const DWORD dwNext = dwFrac + g->dwX;
    if (dwNext < ONE) {
      for (int k = 0; k < C; k++) acc[k] += dwInner * p[k];
      dwWeight += dwInner;
      dwFrac = dwNext;
      continue;
    }
    const DWORD dwLast = 256 - dwWeight;
    if (j < nOut) {
      for (int k = 0; k < C; k++) pbOut[(size_t)j * C + k] = (BYTE)((acc[k] + dwLast * p[k]) >> 8);
      j++;
    }
    dwFrac = dwNext - ONE;
    const DWORD dwFirst = dwFrac >> 8;  // the part of this pixel that starts the next output pixel
    for (int k = 0; k < C; k++) acc[k] = dwFirst * p[k];
    dwWeight = dwFirst;
  }
  for (; j < nOut; j++) memcpy(pbOut + (size_t)j * C, pbIn + (size_t)(nIn - 1) * C, C);
}

void HScale(const SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut) { g->pfHoriz(g, pbIn, pbOut); }

void HorizCopy(const SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut) { memcpy(pbOut, pbIn, g->dwOutRowBytes); }

template <int C>
HorizFunc PickHoriz(const SCALE_INST* g) {
  if (g->dwX == ONE) return HorizCopy;
  if (g->dwX > ONE) return HorizInterpolate<C>;
  if (g->bSimple) return HorizNearest<C>;
  return HorizAverage<C>;
}

// Blend of the older row P and the newer row Q with P's weight in eighths.
void BlendRows(const BYTE* P, const BYTE* Q, PBYTE out, DWORD n, int c) {
  switch (c) {
    case 0: memcpy(out, Q, n); break;
    case 8: memcpy(out, P, n); break;
    case 1: for (DWORD k = 0; k < n; k++) out[k] = (BYTE)(P[k] / 8 + Q[k] - Q[k] / 8); break;
    case 2: for (DWORD k = 0; k < n; k++) out[k] = (BYTE)(P[k] / 4 + Q[k] - Q[k] / 4); break;
    case 3: for (DWORD k = 0; k < n; k++) out[k] = (BYTE)(P[k] / 4 + P[k] / 8 + Q[k] / 2 + Q[k] / 8); break;
    case 4: for (DWORD k = 0; k < n; k++) out[k] = (BYTE)(P[k] / 2 + Q[k] / 2); break;
    case 5: for (DWORD k = 0; k < n; k++) out[k] = (BYTE)(P[k] / 2 + P[k] / 8 + Q[k] / 4 + Q[k] / 8); break;
    case 6: for (DWORD k = 0; k < n; k++) out[k] = (BYTE)(P[k] + Q[k] / 4 - P[k] / 4); break;
    default: for (DWORD k = 0; k < n; k++) out[k] = (BYTE)(P[k] + Q[k] / 8 - P[k] / 8); break;
  }
}

// Scales one grey or colour input row; returns the output rows written (first to pbOut).
int GreyRow(SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut) {
  const DWORD n = g->dwOutRowBytes;
  switch (g->eVert) {
    case VM_COPY:
      HScale(g, pbIn, pbOut);
      return 1;
    case VM_DROP:
      if (CountRows(g) == 0) return 0;  // only rows that yield an output row are scaled
      HScale(g, pbIn, pbOut);
      return 1;
    case VM_AVERAGE: {
      HScale(g, pbIn, g->pbHoriz);
      const BYTE* h = g->pbHoriz;
      const DWORD dwNext = g->dwVertFrac + g->dwY;
      if (dwNext < ONE) {
        const DWORD dwInner = g->dwY >> 8;
        for (DWORD k = 0; k < n; k++) g->pdwAccum[k] += dwInner * h[k];
        g->dwAccWeight += dwInner;
        g->dwVertFrac = dwNext;
        return 0;
      }
      const DWORD dwLast = 256 - g->dwAccWeight;
      for (DWORD k = 0; k < n; k++) pbOut[k] = (BYTE)((g->pdwAccum[k] + dwLast * h[k]) >> 8);
      g->dwVertFrac = dwNext - ONE;
      const DWORD dwFirst = g->dwVertFrac >> 8;
      for (DWORD k = 0; k < n; k++) g->pdwAccum[k] = dwFirst * h[k];
      g->dwAccWeight = dwFirst;
      return 1;
    }
    default: {  // VM_BLEND
      const int nRows = CountRows(g);
      if (nRows > g->nMaxRows) return -1;
      PBYTE pbSwap = g->pbRowP;  // the newer row becomes the older
      g->pbRowP = g->pbRowQ;
      g->pbRowQ = pbSwap;
      HScale(g, pbIn, g->pbRowQ);
      if (!g->bHaveRows) {
        memcpy(g->pbRowP, g->pbRowQ, n);
        g->bHaveRows = TRUE;
      }
      for (int i = 0; i < nRows; i++) {
        const DWORD w = ONE - g->dwT;  // weight of the older row
        BlendRows(g->pbRowP, g->pbRowQ, RowDest(g, pbOut, i), n, (int)((w + 4096) >> 13));
        const uint64_t t = (uint64_t)g->dwT + g->qwInvY;
        g->dwT = t > ONE ? ONE : (DWORD)t;
      }
      g->dwT = g->dwT > ONE ? g->dwT - ONE : 0;
      return nRows;
    }
  }
}

// ---- Bilevel ----

int BilevelSimpleRow(SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut) {
  const int nRows = CountRows(g);
  if (nRows > g->nMaxRows) return -1;
  if (nRows == 0) return 0;
  PassesToRow(g, pbIn, (DWORD)g->inTraits.iPixelsPerRow, pbOut);
  for (int i = 1; i < nRows; i++) memcpy(g->apbExtra[i - 1], pbOut, g->dwOutRowBytes);
  return nRows;
}

// The smoothed current row for one sub-row; returns its bits.
DWORD SmoothPhase(SCALE_INST* g, int ph, PBYTE pbDst) {
  const int64_t nPix = g->inTraits.iPixelsPerRow;
  const BYTE* p = g->pbWinPrev;
  const BYTE* c = g->pbWinCur;
  const BYTE* n = g->pbWinNext;
  BitWriter w(pbDst);
  if (g->dwSmoothX < ONE) {
    // Reduction: each output pixel is set when any pixel it covers is set.
    DWORD dwFrac = 0;
    unsigned v = 0;
    for (int64_t x = 0; x < nPix; x++) {
      v |= (unsigned)Bit(c, x, nPix);
      dwFrac += g->dwSmoothX;
      if (dwFrac >= ONE) {
        w.Put(v, 1);
        v = 0;
        dwFrac -= ONE;
      }
    }
    w.Finish();
    return w.dwBits;
  }
  const ScaleTables& t = Tables();
  const DWORD dwTwoX = 2 * g->dwSmoothX;
  DWORD d = 0;
  for (int64_t x = 0; x < nPix; x += 2) {
    const unsigned idx = (unsigned)(Bit(p, x, nPix) << 7 | Bit(p, x + 1, nPix) << 6 | Bit(c, x - 1, nPix) << 5 |
                                    Bit(c, x, nPix) << 4 | Bit(c, x + 1, nPix) << 3 | Bit(c, x + 2, nPix) << 2 |
                                    Bit(n, x, nPix) << 1 | Bit(n, x + 1, nPix));
    const DWORD s = dwTwoX + d;
    const int wide = (int)(s >> 16);  // 2 or 3 output pixels for the pair
    d = s & 0xFFFF;
    w.Put(t.abSmooth[ph][wide == 3][idx], wide);
  }
  w.Finish();
  return w.dwBits;
}

int PhaseOf(const SCALE_INST* g, int i, int n) {
  if (n == 1) return PH_MIDDLE;
  if (n == 2) return g->dwY > SMOOTH_TWO_ROWS_MIN ? (i == 0 ? PH_UPPER : PH_LOWER) : PH_MIDDLE;
  if (n == 3) return i;
  if (n == 4) return i < 3 ? i : PH_LOWER;
  return 3 * i / n;  // more rows: the three sub-rows in even shares
}

// Loads a bilevel row with its padding bits cleared (white).
void LoadBilevelRow(const SCALE_INST* g, const BYTE* pbIn, PBYTE pbDst) {
  const DWORD n = g->dwInRowBytes;
  if (pbIn == nullptr) {
    memset(pbDst, 0, n);
    return;
  }
  memcpy(pbDst, pbIn, n);
  const DWORD nPix = (DWORD)g->inTraits.iPixelsPerRow;
  if (nPix & 7) pbDst[n - 1] &= (BYTE)(0xFF00u >> (nPix & 7));
}

// Takes the next input row (none at the end) and writes the output rows of the current one.
int BilevelSmoothRow(SCALE_INST* g, const BYTE* pbIn, PBYTE pbOut) {
  LoadBilevelRow(g, pbIn, g->pbWinNext);
  const int nNew = pbIn != nullptr ? CountRows(g) : 0;
  if (!g->bHaveCur) {
    if (pbIn == nullptr) return 0;
    PBYTE pbSwap = g->pbWinCur;
    g->pbWinCur = g->pbWinNext;
    g->pbWinNext = pbSwap;
    memset(g->pbWinPrev, 0, g->dwInRowBytes);
    g->nCurRows = nNew;
    g->bHaveCur = TRUE;
    return 0;
  }
  if (g->nCurRows == 0) {
    // A row that yields no output row is merged into the following row.
    if (pbIn == nullptr) {
      g->bHaveCur = FALSE;
      return 0;
    }
    for (DWORD k = 0; k < g->dwInRowBytes; k++) g->pbWinNext[k] |= g->pbWinCur[k];
    PBYTE pbSwap = g->pbWinCur;
    g->pbWinCur = g->pbWinNext;
    g->pbWinNext = pbSwap;
    g->nCurRows = nNew;
    return 0;
  }
  const int nRows = g->nCurRows;
  if (nRows > g->nMaxRows) return -1;
  int phDone = -1;
  for (int i = 0; i < nRows; i++) {
    const int ph = PhaseOf(g, i, nRows);
    PBYTE pbDst = RowDest(g, pbOut, i);
    if (ph == phDone) {
      memcpy(pbDst, RowDest(g, pbOut, i - 1), g->dwOutRowBytes);
      continue;
    }
    const DWORD dwBits = SmoothPhase(g, ph, g->pbPhase);
    PassesToRow(g, g->pbPhase, dwBits, pbDst);
    phDone = ph;
  }
  PBYTE pbOld = g->pbWinPrev;
  g->pbWinPrev = g->pbWinCur;
  g->pbWinCur = g->pbWinNext;
  g->pbWinNext = pbOld;
  g->nCurRows = nNew;
  if (pbIn == nullptr) g->bHaveCur = FALSE;
  return nRows;
}

// Chooses the methods and allocates their buffers.
bool SetUpMethods(SCALE_INST* g) {
  const uint64_t qwInPix = (uint64_t)g->inTraits.iPixelsPerRow;
  const uint64_t qwOutRow = g->dwOutRowBytes;
  for (int i = 0; i < g->nMaxRows - 1; i++)
    if ((g->apbExtra[i] = Alloc(qwOutRow)) == nullptr) return false;

  if (g->eKind != KIND_BILEVEL) {
    if (g->dwY > ONE) {
      g->eVert = VM_BLEND;
      g->dwT = g->qwInvY > ONE ? ONE : (DWORD)g->qwInvY;
      return (g->pbRowP = Alloc(qwOutRow)) != nullptr && (g->pbRowQ = Alloc(qwOutRow)) != nullptr;
    }
    if (g->dwY == ONE) {
      g->eVert = VM_COPY;
      return true;
    }
    if (g->bSimple) {
      g->eVert = VM_DROP;
      return true;
    }
    g->eVert = VM_AVERAGE;
    g->pdwAccum = static_cast<DWORD*>(calloc(qwOutRow + 1, sizeof(DWORD)));
    return g->pdwAccum != nullptr && (g->pbHoriz = Alloc(qwOutRow)) != nullptr;
  }

  uint64_t qwFirstBits;  // bits of the row the replication passes start from
  if (g->bSimple) {
    g->eVert = VM_BILEVEL_SIMPLE;
    g->nPasses = BuildPasses(g->dwX, g->adwPass);
    qwFirstBits = (qwInPix + 7) / 8 * 8;
  } else {
    g->eVert = VM_BILEVEL_SMOOTH;
    g->nFlushOwed = 1;
    g->dwSmoothX = g->dwX > THREE_HALVES ? THREE_HALVES : g->dwX;
    // Beyond 1.5 the rest of the factor is replication.
    g->nPasses = g->dwX > THREE_HALVES
                     ? BuildPasses((DWORD)(((uint64_t)g->dwX << 16) / THREE_HALVES), g->adwPass)
                     : 0;
    qwFirstBits = (qwInPix + 1) / 2 * 3 + 8;
    if ((g->pbWinPrev = Alloc(g->dwInRowBytes)) == nullptr || (g->pbWinCur = Alloc(g->dwInRowBytes)) == nullptr ||
        (g->pbWinNext = Alloc(g->dwInRowBytes)) == nullptr || (g->pbPhase = Alloc(qwFirstBits / 8 + 8)) == nullptr)
      return false;
  }
  // No pass needs more than the output pixels (and a little): longer results are cut there.
  const uint64_t qwCap = (uint64_t)g->dwOutPixels + 64;
  g->dwPassCapBits = (DWORD)qwCap;
  const uint64_t qwMaxIn = qwFirstBits > qwCap ? qwFirstBits : qwCap;
  const uint64_t qwPassBytes = 2 * ((qwMaxIn + 7) / 8) + 16;
  return (g->pbPassA = Alloc(qwPassBytes)) != nullptr && (g->pbPassB = Alloc(qwPassBytes)) != nullptr &&
         (g->pbKs = Alloc((qwMaxIn + 7) / 8 + 8)) != nullptr;
}

class Scale {
 public:
  static constexpr DWORD kTag = IP_TAG_DECODE_SCALE;

  Scale() {
    Tables();
    m.dwX = ONE;
    m.dwY = ONE;
  }
  Scale(const Scale&) = delete;
  Scale& operator=(const Scale&) = delete;
  ~Scale() { FreeBuffers(&m); }

  bool SetInputFormat(const IP_IMAGE_FORMAT& in) {
    if (in.iPixelsPerRow <= 0) return false;
    if (in.iBitsPerPixel == 24 && in.iComponentsPerPixel == 3) {
      m.eKind = KIND_COLOR;
      m.nComp = 3;
    } else if (in.iBitsPerPixel == 8 && in.iComponentsPerPixel == 1) {
      m.eKind = KIND_GREY;
      m.nComp = 1;
    } else if (in.iBitsPerPixel == 1 && in.iComponentsPerPixel == 1) {
      m.eKind = KIND_BILEVEL;
      m.nComp = 0;
    } else {
      return false;
    }
    if (!ipRowBytes(in.iPixelsPerRow, in.iBitsPerPixel, &m.dwInRowBytes)) return false;
    m.inTraits = in;
    return true;
  }

  bool SetOptions(const DWORD_OR_PVOID* aXformInfo) {
    // The factors arrive in 8.24 and are used in 16.16.
    const DWORD dwX = (DWORD)(((uint64_t)aXformInfo[0].dword + 128) >> 8);
    const DWORD dwY = (DWORD)(((uint64_t)aXformInfo[1].dword + 128) >> 8);
    if (dwX == 0 || dwY == 0) return false;
    m.dwX = dwX;
    m.dwY = dwY;
    m.bSimple = aXformInfo[2].dword != 0;
    return true;
  }

  bool Prepare(const IP_IMAGE_FORMAT& in, IP_IMAGE_FORMAT* pOut);

  void Pick() {
    SCALE_INST* g = &m;
    g->pfHoriz = g->nComp == 3 ? PickHoriz<3>(g) : PickHoriz<1>(g);
    g->pfVert = g->eVert == VM_BILEVEL_SIMPLE ? BilevelSimpleRow
                : g->eVert == VM_BILEVEL_SMOOTH ? BilevelSmoothRow
                                                : GreyRow;
  }

  DWORD InRowBytes() const { return m.dwInRowBytes; }
  DWORD OutRowBytes() const { return m.dwOutRowBytes; }

  WORD Step(const BYTE* pbRow, bool bEnded, BYTE* pbOut);

 private:
  SCALE_INST m{};
};

bool Scale::Prepare(const IP_IMAGE_FORMAT& in, IP_IMAGE_FORMAT* pOut) {
  SCALE_INST* g = &m;
  FreeBuffers(g);

  if (g->eKind == KIND_BILEVEL ? g->dwY < ONE : g->dwY > ONE) g->bSimple = FALSE;
  g->nMaxRows = (int)(((uint64_t)g->dwY + 0xFFFF) >> 16);
  if (g->nMaxRows > MAX_ROWS_PER_ROW) return false;
  // Reciprocals of the factors in 16.16, rounded up.
  g->qwInvX = 2 * (0x80000000ull / g->dwX) + 1;
  g->qwInvY = 2 * (0x80000000ull / g->dwY) + 1;

  const uint64_t qwOutPix = ((uint64_t)in.iPixelsPerRow * g->dwX) >> 16;
  if (qwOutPix == 0 || qwOutPix > 0x7FFFFFFF) return false;
  const uint64_t qwOutRow = g->eKind == KIND_BILEVEL ? (qwOutPix + 7) / 8 : qwOutPix * (uint64_t)g->nComp;
  if (qwOutRow > IP_MAX_BUFFER_BYTES) return false;
  g->dwOutPixels = (DWORD)qwOutPix;
  g->dwOutRowBytes = (DWORD)qwOutRow;
  g->dwVertFrac = 0;
  g->nWaiting = 0;
  g->nFlushOwed = 0;
  if (!SetUpMethods(g)) {
    FreeBuffers(g);
    g->dwOutRowBytes = 0;
    return false;
  }

  pOut->iPixelsPerRow = (int32_t)qwOutPix;
  if (in.lNumRows >= 0) {
    const double dRows = (double)in.lNumRows * g->dwY / 65536.0;
    pOut->lNumRows = dRows >= 2147483647.0 ? 0x7FFFFFFF : (int32_t)dRows;
  }
  return true;
}

WORD Scale::Step(const BYTE* pbRow, bool bEnded, BYTE* pbOut) {
  SCALE_INST* g = &m;
  const DWORD dwOutRow = g->dwOutRowBytes;

  // Rows still waiting from the last input row come first.
  if (g->nWaiting > 0) {
    if (pbOut == nullptr) return IP_FATAL_ERROR;
    memcpy(pbOut, g->apbExtra[g->iNextWaiting], dwOutRow);
    g->iNextWaiting++;
    g->nWaiting--;
    return IP_PRODUCED_ROW | (g->nWaiting == 0 ? IP_READY_FOR_DATA : 0);
  }

  int nRows;
  WORD wRet = 0;
  if (!bEnded) {
    if (pbRow == nullptr) return IP_READY_FOR_DATA;
    if (pbOut == nullptr) return IP_FATAL_ERROR;
    nRows = g->pfVert(g, pbRow, pbOut);
    if (nRows < 0) return IP_FATAL_ERROR;
    wRet |= IP_CONSUMED_ROW;
  } else if (g->nFlushOwed > 0) {
    if (pbOut == nullptr) return IP_FATAL_ERROR;
    g->nFlushOwed--;
    nRows = g->pfVert(g, nullptr, pbOut);
    if (nRows < 0) return IP_FATAL_ERROR;
  } else {
    return IP_DONE;
  }

  if (nRows > 0) {
    wRet |= IP_PRODUCED_ROW;
    g->nWaiting = nRows - 1;
    g->iNextWaiting = 0;
  }
  if (g->nWaiting == 0) wRet |= IP_READY_FOR_DATA;
  return wRet;
}

}  // namespace

IP_XFORM_FUNCS ipXformScale = RowXform<Scale>::Table();
