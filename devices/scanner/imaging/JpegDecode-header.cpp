// JPEG decoding transform: header parsing, the compact frame header and table building.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "JpegDecode.h"

namespace jpegdecode {

const uint8_t kZigzagToNatural[kZigzagEntries] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    // Positions past the end (a run past 63, or an end of block) land on the last coefficient,
    // and their quantisation values are 0.
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

namespace {

// ITU-T T.81 Annex K.1 and K.2 quantisation tables, natural order.
const uint8_t kStdLumQuant[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint8_t kStdChromQuant[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Annex K.3 to K.6 Huffman tables: code counts per length 1 to 16, then the symbols.
const uint8_t kDcLumCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChromCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLumCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
// The luminance AC variant of the strict option: the 15-bit code becomes a 16-bit one.
const uint8_t kAcLumCountsStrict[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 0, 0x7e};
const uint8_t kAcLumSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa};
const uint8_t kAcChromCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChromSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
    0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
    0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
    0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa};

// Reads the header bytes with bounds; every failure to find a byte is a header error because the
// pipeline hands the parser the whole header (or the whole stream when it is shorter).
struct Cursor {
  const uint8_t* p;
  const uint8_t* end;
  bool Has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
  bool U8(uint32_t* v) {
    if (!Has(1)) return false;
    *v = *p++;
    return true;
  }
  bool U16(uint32_t* v) {
    if (!Has(2)) return false;
    *v = (static_cast<uint32_t>(p[0]) << 8) | p[1];
    p += 2;
    return true;
  }
  bool Skip(uint32_t n) {
    if (n > kMaxSkip || !Has(n)) return false;
    p += n;
    return true;
  }
};

// Reads a marker: one or more 0xFF bytes and a code other than 0.
bool ReadMarker(Cursor* c, uint32_t* code) {
  uint32_t b = 0;
  if (!c->U8(&b) || b != 0xFF) return false;
  do {
    if (!c->U8(&b)) return false;
  } while (b == 0xFF);
  if (b == 0) return false;
  *code = b;
  return true;
}

JpegHuffTable* TableSlot(JpegDecodeInst* inst, bool ac, uint32_t id) {
  JpegHuffTable** slot = ac ? &inst->acTable[id] : &inst->dcTable[id];
  if (!*slot) *slot = static_cast<JpegHuffTable*>(calloc(1, sizeof(JpegHuffTable)));
  return *slot;
}

enum class Parse { Ok, Error, NoMemory };

Parse ReadFrame(JpegDecodeInst* inst, Cursor* c, uint32_t marker) {
  uint32_t len = 0, precision = 0, height = 0, width = 0, n = 0;
  if (!c->U16(&len) || !c->U8(&precision) || !c->U16(&height) || !c->U16(&width) || !c->U8(&n)) {
    return Parse::Error;
  }
  if (n == 0 || len != 8 + 3 * n || !c->Has(3 * n)) return Parse::Error;
  // Only baseline and extended sequential Huffman frames of 8-bit samples are decoded.
  if (marker != 0xC0 && marker != 0xC1) return Parse::Error;
  if (precision != 8 || n > kMaxComponents) return Parse::Error;
  // A width cannot be given later; a height of 0 is completed by a DNL marker.
  if (width == 0) return Parse::Error;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0, sampling = 0, tq = 0;
    c->U8(&id);
    c->U8(&sampling);
    c->U8(&tq);
    JpegComponent& comp = inst->comp[i];
    comp.h = static_cast<int32_t>(sampling >> 4);
    comp.v = static_cast<int32_t>(sampling & 15);
    if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4 || tq >= kMaxTables) return Parse::Error;
    comp.tq = static_cast<int32_t>(tq);
  }
  inst->numComp = static_cast<int32_t>(n);
  inst->width = static_cast<int32_t>(width);
  inst->st.rows = height == 0 ? -1 : static_cast<int32_t>(height);
  inst->haveFrame = true;
  return Parse::Ok;
}

Parse ReadHuffmanTables(JpegDecodeInst* inst, Cursor* c) {
  uint32_t len = 0;
  if (!c->U16(&len) || len < 2 || !c->Has(len - 2)) return Parse::Error;
  uint32_t left = len - 2;
  while (left > 17) {
    uint32_t classId = c->p[0];
    const uint8_t* counts = c->p + 1;
    uint32_t total = 0;
    for (int i = 0; i < 16; ++i) total += counts[i];
    if (total > left - 17) return Parse::Error;
    uint32_t id = classId & 15;
    if (id >= kMaxTables) return Parse::Error;
    bool ac = (classId >> 4) != 0;
    JpegHuffTable* t = TableSlot(inst, ac, id);
    if (!t) return Parse::NoMemory;
    if (!BuildHuffTable(t, counts, c->p + 17, ac ? kAcLookupBits : kDcLookupBits)) return Parse::Error;
    c->p += 17 + total;
    left -= 17 + total;
  }
  return left == 0 ? Parse::Ok : Parse::Error;
}

Parse ReadQuantTables(JpegDecodeInst* inst, Cursor* c) {
  uint32_t len = 0;
  if (!c->U16(&len) || len < 2 || !c->Has(len - 2)) return Parse::Error;
  uint32_t left = len - 2;
  while (left > 64) {
    uint32_t pqTq = c->p[0];
    if (pqTq & 0xFC) return Parse::Error;  // 16-bit precision or identifier above 3
    uint16_t zz[64];
    for (int i = 0; i < 64; ++i) zz[i] = c->p[1 + i];
    ScaleQuantTable(zz, inst->quant[pqTq]);
    inst->qDefined[pqTq] = true;
    c->p += 65;
    left -= 65;
  }
  return left == 0 ? Parse::Ok : Parse::Error;
}

Parse ReadScan(JpegDecodeInst* inst, Cursor* c) {
  uint32_t len = 0, ns = 0;
  if (!inst->haveFrame) return Parse::Error;
  if (!c->U16(&len) || len != 6 + 2 * static_cast<uint32_t>(inst->numComp) || !c->Has(len - 2)) {
    return Parse::Error;
  }
  c->U8(&ns);
  if (ns != static_cast<uint32_t>(inst->numComp)) return Parse::Error;
  for (int i = 0; i < inst->numComp; ++i) {
    uint32_t id = 0, tables = 0;
    c->U8(&id);
    c->U8(&tables);
    if ((tables >> 4) >= kMaxTables || (tables & 15) >= kMaxTables) return Parse::Error;
    inst->comp[i].td = static_cast<int32_t>(tables >> 4);
    inst->comp[i].ta = static_cast<int32_t>(tables & 15);
  }
  c->p += 3;  // spectral selection and successive approximation
  return Parse::Ok;
}

void SetResolution(JpegDecodeInst* inst, uint32_t x, uint32_t y) {
  inst->fmt.lHorizDPI = static_cast<int32_t>(x << 16);
  inst->fmt.lVertDPI = static_cast<int32_t>(y << 16);
}

// APP0 JFIF: only the 16-byte form (no thumbnail) carries a density that is read.
void ReadJfif(JpegDecodeInst* inst, const uint8_t* seg, uint32_t len) {
  if (len != 16 || (seg[0] != 'J' && seg[0] != 'j')) return;
  const uint8_t* d = seg + 7;  // "JFIF", 0, version (2)
  if (d[0] == 1) SetResolution(inst, (d[1] << 8) | d[2], (d[3] << 8) | d[4]);
}

// APP1 G3FAX: "G3FAX", 0, version 0x07CA and a resolution of 200, 300 or 400 dpi.
bool ReadG3Fax(JpegDecodeInst* inst, const uint8_t* seg, uint32_t len) {
  if (len != 12) return true;
  static const uint8_t kId[8] = {'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA};
  if (memcmp(seg, kId, 8) != 0) return false;
  uint32_t res = (seg[8] << 8) | seg[9];
  if (res == 200 || res == 300 || res == 400) SetResolution(inst, res, res);
  return true;
}

void StdQuantTable(const uint8_t natural[64], uint32_t acFactor, uint32_t dcFactor, int32_t out[64]) {
  uint16_t zz[64];
  for (int k = 0; k < 64; ++k) {
    uint32_t factor = k == 0 ? dcFactor : acFactor;
    uint32_t v = (factor * natural[kZigzagToNatural[k]] + 25) / 50;
    zz[k] = static_cast<uint16_t>(v < 1 ? 1 : v > 255 ? 255 : v);
  }
  ScaleQuantTable(zz, out);
}

// The compact frame header: frame, tables and scan in one 18-byte APP1 segment.
Parse ReadCompactHeader(JpegDecodeInst* inst, const uint8_t* seg) {
  uint32_t rows = (seg[0] << 8) | seg[1];
  uint32_t width = (seg[2] << 8) | seg[3];
  uint32_t xres = (seg[4] << 8) | seg[5];
  uint32_t yres = (seg[6] << 8) | seg[7];
  uint32_t acFactor = seg[8];
  uint32_t n = seg[9];
  uint32_t hs = (seg[10] << 8) | seg[11];
  uint32_t vs = (seg[12] << 8) | seg[13];
  uint32_t dcFactor = seg[14] ? seg[14] : acFactor;
  // Component 0 uses tables 0, components 1 and 2 tables 1; a fourth component has no tables.
  if (n < 1 || n > 3 || width == 0) return Parse::Error;
  for (uint32_t i = 0; i < n; ++i) {
    JpegComponent& comp = inst->comp[i];
    comp.h = static_cast<int32_t>((hs >> (12 - 4 * i)) & 15);
    comp.v = static_cast<int32_t>((vs >> (12 - 4 * i)) & 15);
    if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) return Parse::Error;
    int32_t t = i == 0 ? 0 : 1;
    comp.tq = comp.td = comp.ta = t;
  }
  inst->numComp = static_cast<int32_t>(n);
  inst->width = static_cast<int32_t>(width);
  inst->st.rows = rows == 0 ? -1 : static_cast<int32_t>(rows);
  SetResolution(inst, xres, yres);
  inst->restartInterval = 0;
  StdQuantTable(kStdLumQuant, acFactor, dcFactor, inst->quant[0]);
  StdQuantTable(kStdChromQuant, acFactor, dcFactor, inst->quant[1]);
  inst->qDefined[0] = inst->qDefined[1] = true;
  JpegHuffTable* t[4] = {TableSlot(inst, false, 0), TableSlot(inst, false, 1), TableSlot(inst, true, 0),
                         TableSlot(inst, true, 1)};
  if (!t[0] || !t[1] || !t[2] || !t[3]) return Parse::NoMemory;
  BuildHuffTable(t[0], kDcLumCounts, kDcSymbols, kDcLookupBits);
  BuildHuffTable(t[1], kDcChromCounts, kDcSymbols, kDcLookupBits);
  BuildHuffTable(t[2], inst->strictEob ? kAcLumCountsStrict : kAcLumCounts, kAcLumSymbols, kAcLookupBits);
  BuildHuffTable(t[3], kAcChromCounts, kAcChromSymbols, kAcLookupBits);
  inst->haveFrame = true;
  inst->compactHeader = true;
  return Parse::Ok;
}

Parse ReadApp(JpegDecodeInst* inst, Cursor* c, uint32_t marker, bool* compact) {
  uint32_t len = 0;
  if (!c->U16(&len) || len < 2) return Parse::Error;
  uint32_t payload = len - 2;
  if (len <= 5) return c->Skip(payload) ? Parse::Ok : Parse::Error;
  if (payload > kMaxSkip || !c->Has(payload)) return Parse::Error;
  const uint8_t* seg = c->p;
  if (marker == 0xE1 && seg[0] == 'G' && seg[1] == '3' && seg[2] == 'F') {
    if (!ReadG3Fax(inst, seg, len)) return Parse::Error;
  } else if (marker == 0xE0 && (seg[0] | 0x20) == 'j' && (seg[1] | 0x20) == 'f' && (seg[2] | 0x20) == 'i') {
    ReadJfif(inst, seg, len);
  } else if (marker == 0xE1 && len == 18) {
    Parse r = ReadCompactHeader(inst, seg);
    if (r != Parse::Ok) return r;
    *compact = true;
  }
  c->p += payload;
  return Parse::Ok;
}

Parse ParseMarkers(JpegDecodeInst* inst, Cursor* c) {
  uint32_t marker;
  if (!ReadMarker(c, &marker) || marker != 0xD8) return Parse::Error;
  for (;;) {
    if (!ReadMarker(c, &marker)) return Parse::Error;
    if (marker < 0xC0) return Parse::Error;
    Parse r = Parse::Ok;
    uint32_t len = 0;
    switch (marker) {
      case 0xC4: r = ReadHuffmanTables(inst, c); break;
      case 0xCC:  // arithmetic-coding conditioning: not supported
      case 0xDE:  // hierarchical progression
      case 0xDF:  // expand reference components
        return Parse::Error;
      case 0xDB: r = ReadQuantTables(inst, c); break;
      case 0xDD:
        if (!c->U16(&len) || len != 4 || !c->U16(&len)) return Parse::Error;
        inst->restartInterval = len;
        break;
      case 0xDC:
        if (!c->U16(&len) || len != 4 || !c->U16(&len) || len == 0) return Parse::Error;
        inst->st.rows = static_cast<int32_t>(len);
        break;
      case 0xDA: return ReadScan(inst, c);
      case 0xD9: return Parse::Error;  // end of image before the scan
      case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
      case 0xD8:
        break;
      default:
        if (marker <= 0xCF) {
          r = ReadFrame(inst, c, marker);
        } else if (marker >= 0xE0 && marker <= 0xEF) {
          bool compact = false;
          r = ReadApp(inst, c, marker, &compact);
          if (r == Parse::Ok && compact) return Parse::Ok;
        } else {  // JPG0 to JPG13 and COM
          if (!c->U16(&len) || len < 2 || !c->Skip(len - 2)) return Parse::Error;
        }
        break;
    }
    if (r != Parse::Ok) return r;
  }
}

}  // namespace

namespace {

// An AC symbol read from the top bits of a lookup window, complete within its first avail bits:
// bits 0 when it is not (or is no symbol a block can have).
struct FastSymbol {
  int32_t bits;   // code and amplitude bits
  int32_t run;    // zero coefficients before it: 15 for ZRL, 128 for EOB
  int32_t value;  // the extended amplitude; 0 for ZRL and EOB
};

FastSymbol FastSymbolAt(const JpegHuffTable* t, uint32_t window, int avail) {
  const uint32_t e = t->look[window];
  const int32_t len = static_cast<int32_t>(e >> 8);
  const int32_t run = static_cast<int32_t>((e >> 4) & 15);
  const int32_t size = static_cast<int32_t>(e & 15);
  if (!e || len + size > avail) return {0, 0, 0};
  if (size == 0) {
    // End of block: on to past the last position; ZRL: fifteen zeros and a sixteenth.
    if (run == 0) return {len, 128, 0};
    if (run == 15) return {len, 15, 0};
    return {0, 0, 0};
  }
  if (size > 10) return {0, 0, 0};
  const int32_t r = static_cast<int32_t>((window >> (kAcLookupBits - len - size)) & ((1u << size) - 1));
  return {len + size, run, r < (1 << (size - 1)) ? r - (1 << size) + 1 : r};
}

}  // namespace

bool BuildHuffTable(JpegHuffTable* t, const uint8_t counts[16], const uint8_t* syms, int lookBits) {
  uint32_t total = 0;
  for (int i = 0; i < 16; ++i) total += counts[i];
  if (total > 256) return false;
  memset(t->look, 0, sizeof(t->look));
  memcpy(t->vals, syms, total);
  t->lookBits = lookBits;
  uint32_t code = 0;
  uint32_t k = 0;
  for (int len = 1; len <= 16; ++len) {
    uint32_t n = counts[len - 1];
    // The codes must fit in len bits, and the all-ones code of each length stays unused.
    if (code + n >= (1u << len)) return false;
    t->valoffset[len] = static_cast<int32_t>(k) - static_cast<int32_t>(code);
    t->maxcode[len] = n ? static_cast<int32_t>(code + n - 1) : -1;
    for (uint32_t i = 0; i < n; ++i, ++code, ++k) {
      if (len <= lookBits) {
        uint32_t shift = static_cast<uint32_t>(lookBits - len);
        uint16_t entry = static_cast<uint16_t>((len << 8) | syms[k]);
        for (uint32_t j = 0; j < (1u << shift); ++j) t->look[(code << shift) | j] = entry;
      }
    }
    code <<= 1;
  }
  t->maxcode[0] = -1;
  t->maxcode[17] = -1;
  memset(t->fast, 0, sizeof(t->fast));
  if (lookBits == kAcLookupBits) {
    for (uint32_t look = 0; look < (1u << kAcLookupBits); ++look) {
      FastSymbol first = FastSymbolAt(t, look, kAcLookupBits);
      if (first.bits == 0) continue;
      uint64_t e = static_cast<uint64_t>(first.bits) | (static_cast<uint64_t>(first.run) << kFastFirstRun) |
                   (static_cast<uint64_t>(first.bits) << kFastFirstBits) |
                   (static_cast<uint64_t>(static_cast<uint16_t>(first.value)) << kFastFirstValue);
      if (first.run != 128) {
        // The bits after the first symbol that the lookup has seen, at the top of the window.
        const uint32_t next = (look << first.bits) & ((1u << kAcLookupBits) - 1);
        FastSymbol second = FastSymbolAt(t, next, kAcLookupBits - first.bits);
        if (second.bits != 0) {
          e = (e & ~static_cast<uint64_t>(63)) | static_cast<uint64_t>(first.bits + second.bits);
          e |= static_cast<uint64_t>(second.run + 1) << kFastSecondStep;
          e |= static_cast<uint64_t>(static_cast<uint16_t>(second.value)) << kFastSecondValue;
        }
      }
      t->fast[look] = e;
    }
  }
  return true;
}

void ScaleQuantTable(const uint16_t zz[64], int32_t out[64]) {
  // The Arai-Agui-Nakajima scale factors s(0) = 1, s(k) = sqrt(2) cos(k pi / 16).
  double s[8];
  s[0] = 1.0;
  for (int k = 1; k < 8; ++k) s[k] = std::sqrt(2.0) * std::cos(k * std::numbers::pi / 16.0);
  for (int k = 0; k < 64; ++k) {
    int n = kZigzagToNatural[k];
    double v = zz[k] * s[n >> 3] * s[n & 7] / 8.0 * (1 << kQuantFractionBits) + 0.5;
    out[k] = static_cast<int32_t>(v);
  }
}

WORD ParseHeader(JpegDecodeInst* inst, const uint8_t* data, DWORD len, DWORD* used) {
  Cursor c{data, data + len};
  Parse r = ParseMarkers(inst, &c);
  if (r == Parse::NoMemory) return IP_FATAL_ERROR;
  if (r != Parse::Ok) return IP_INPUT_ERROR | IP_FATAL_ERROR;
  // Every table a component uses must have been given.
  for (int i = 0; i < inst->numComp; ++i) {
    const JpegComponent& comp = inst->comp[i];
    if (!inst->qDefined[comp.tq] || !inst->dcTable[comp.td] || !inst->acTable[comp.ta]) {
      return IP_INPUT_ERROR | IP_FATAL_ERROR;
    }
  }
  // A frame of one component is coded block by block whatever its sampling factors (T.81 A.2.2).
  if (inst->numComp == 1) inst->comp[0].h = inst->comp[0].v = 1;
  *used = static_cast<DWORD>(c.p - data);
  return 0;
}

}  // namespace jpegdecode
