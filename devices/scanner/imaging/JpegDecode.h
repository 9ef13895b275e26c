// Instance record and internal routines of the JPEG decoding transform (ITU-T T.81 sequential Huffman).
#pragma once

// Private to the imaging library and its tests (they define QX_IMAGING_PRIVATE); the library's
// users see only ImagePipeline.h.
#if !defined(QX_IMAGING_PRIVATE)
#error "JpegDecode.h is private to the imaging library"
#endif

#include <cstddef>
#include <cstdint>

#include "ImagePipeline.h"

namespace jpegdecode {

constexpr int kMaxComponents = 4;
constexpr int kMaxTables = 4;
constexpr DWORD kHeaderBytes = 17000;   // bytes the pipeline gathers before the header is parsed
constexpr DWORD kMinInputBytes = 3648;  // smallest input chunk per conversion call
constexpr DWORD kMaxSkip = 15000;       // largest segment skipped at once
constexpr int kDcLookupBits = 9;
// 11 bits keep the two AC lookup tables of a colour scan (8 KB each) within the first-level data
// cache beside the blocks and rows; 12 bits take a few more codes at once but miss the cache more.
constexpr int kAcLookupBits = 11;
constexpr int kZigzagEntries = 64 + 128;  // room for the positions an end of block jumps to

// One Huffman table: a lookup on the next kDcLookupBits (DC) or kAcLookupBits (AC) bits for the short codes and the
// canonical per-length code ranges (T.81 Annex C, F.2.2.3) for the longer ones.
struct JpegHuffTable {
  uint16_t look[1 << kAcLookupBits];  // (code length << 8) | symbol; 0 when the code is longer
  // AC tables: the symbols whose codes and amplitudes fit in the bits looked at, one or two of
  // them, each a coefficient with its run (ZRL and EOB as zero coefficients 15 and 128 positions
  // on); 0 when the first does not fit (see kFast*).
  uint64_t fast[1 << kAcLookupBits];
  int32_t maxcode[18];                // largest code of each length, -1 when none
  int32_t valoffset[18];              // symbol index = code + valoffset[length]
  uint8_t vals[256];
  int32_t lookBits;
};

// Fields of a JpegHuffTable::fast entry. The bits of both symbols are the low 6 bits, so that the
// entry itself is the shift count of the bit reader; a second symbol is taken only while the
// first one leaves room in the block (it is not at the last position), else just the first one's
// bits. An absent second symbol has step 0 and value 0.
constexpr int kFastFirstRun = 8;      // 8 bits: zero coefficients before the first (128: EOB)
constexpr int kFastFirstBits = 16;    // 8 bits: code and amplitude bits of the first symbol
constexpr int kFastSecondStep = 24;   // 8 bits: positions from the first coefficient to the second
constexpr int kFastFirstValue = 32;   // 16 bits, signed
constexpr int kFastSecondValue = 48;  // 16 bits, signed

struct JpegComponent {
  int32_t h;   // horizontal sampling factor (1 to 4)
  int32_t v;   // vertical sampling factor (1 to 4)
  int32_t tq;  // quantisation-table selector
  int32_t td;  // DC Huffman-table selector
  int32_t ta;  // AC Huffman-table selector
  uint8_t* buf;    // 8 × v rows of stride bytes: one MCU row of this component
  int32_t stride;  // 8 × h × MCUs per row
};

// The bit reader over the entropy-coded bytes. The valid bits are the top bits of acc (the next bit
// is bit 63), which keeps the next code one shift away; the bits below them are zero.
// When the reader stops in front of a marker or at the end of the bytes it has, it appends zero
// bits and counts them in pad, so that a block can be decoded without a test per code; a block
// that used any of them (bits < pad) ran past the data.
struct JpegBitReader {
  uint64_t acc;
  int32_t bits;  // valid bits in acc, padding included
  int32_t pad;   // zero bits appended after the data ended
  const uint8_t* p;
  const uint8_t* end;
  int32_t stop;  // kStopNone, kStopMarker (p is at 0xFF of a marker) or kStopEnd (no more bytes)
};
constexpr int32_t kStopNone = 0;
constexpr int32_t kStopMarker = 1;
constexpr int32_t kStopEnd = 2;

// Everything that restarting an MCU must restore; the MCU loop takes a copy at every MCU boundary.
struct JpegDecodeState {
  uint64_t acc;  // bits of bytes already taken from the input (no padding), at the top
  int32_t bits;
  uint32_t pos;  // offset of the next unread byte in the instance's input buffer
  int32_t pred[kMaxComponents];
  uint32_t restartCount;  // MCUs since the last restart
  uint32_t nextRst;       // number of the next expected RST marker (0 to 7)
  uint32_t mcusInRow;     // MCUs decoded in the current MCU row
  int32_t rows;           // image rows, -1 while unknown
  bool eoi;
};

// A quantisation table in natural order, split for dequantising in the inverse DCT: an AC
// coefficient v (at most 10 bits) becomes v × hi + (v × lo >> kDequantShift), which is
// (v × q) >> kDequantShift for q = hi × 2^kDequantShift + lo, with products that fit in 32 bits and
// factors that fit in 15 bits (a 16-bit multiply-add). Position 0 is 0: the MCU loop dequantises
// the DC term itself.
struct JpegDequant {
  int32_t hi[64];
  int32_t lo[64];
};

// Dequantisation and inverse DCT of one block of quantised coefficients (natural order, position 0
// unused and zero) with its dequantised DC term (see InverseDctCoefs).
typedef void (*InverseDctFunc)(int16_t* coef, int32_t dc, const JpegDequant* q, uint8_t* out, ptrdiff_t stride);

struct JpegDecodeInst {
  DWORD tag;
  IP_IMAGE_FORMAT fmt;
  DWORD rawLayout;   // option 0
  DWORD strictEob;   // option 1: an end of block must follow 64 coefficients; variant luminance AC table

  // Frame and tables.
  bool haveFrame;
  bool compactHeader;
  bool headerDone;
  int32_t numComp;
  int32_t width;
  JpegComponent comp[kMaxComponents];
  int32_t maxH, maxV;
  int32_t mcusPerRow;
  int32_t rowsPerMcuRow;
  uint32_t restartInterval;
  bool qDefined[kMaxTables];
  int32_t quant[kMaxTables][kZigzagEntries];  // zigzag order, scaled for the inverse DCT; 0 past 63
  JpegDequant dequant[kMaxTables];             // the same split for the inverse DCT (PrepareOutput)
  JpegHuffTable* dcTable[kMaxTables];
  JpegHuffTable* acTable[kMaxTables];

  // Decoding state.
  JpegDecodeState st;
  int32_t mcuRowsDecoded;  // complete MCU rows decoded (or handed out short at the end)
  bool handingOut;         // an MCU row is complete and its rows are being handed out
  int32_t rowInMcuRow;     // next row of the MCU row to hand out
  int32_t rowsOut;         // image rows handed out
  DWORD outBytes;          // output bytes handed out
  DWORD inPos;             // bytes of the stream consumed
  bool failed;             // an error ended decoding; every later call fails too
  bool dataEnded;          // no more entropy-coded data (end of the bytes or a cut-off marker)
  bool truncated;          // the data ended inside an MCU

  // Entropy-coded bytes taken from the pipeline and not yet decoded.
  uint8_t* in;
  uint32_t inLen;
  uint32_t inCap;

  // Row output: per component, the source column of every output pixel.
  int32_t* colMap[kMaxComponents];
  InverseDctFunc idct;  // chosen once per frame
  // Interleaves whole groups of pixels of three full or half-width rows; chosen once per frame.
  DWORD (*interleave3)(const BYTE* pb0, const BYTE* pb1, const BYTE* pb2, bool bHalf, BYTE* pbOut, DWORD nPixels);
};

// Results of the MCU loop.
enum class DecodeStatus {
  NeedMore,  // every MCU within the bytes is decoded; more bytes are needed
  RowDone,   // an MCU row is complete (or ended short) and is to be handed out
  Finished,  // end of image or end of data; nothing more to decode
  Error,     // bad data
};

// Header parse over the first bytes of the stream. On success stores the frame, tables and format,
// sets *used to the offset of the first entropy-coded byte and returns 0; returns IP_INPUT_ERROR |
// IP_FATAL_ERROR on a header error and IP_FATAL_ERROR without memory.
WORD ParseHeader(JpegDecodeInst* inst, const uint8_t* data, DWORD len, DWORD* used);

// Builds a Huffman table (T.81 Annex C) from 16 code counts and the symbols; false when the counts
// hold more than 256 codes or over-fill the code space.
bool BuildHuffTable(JpegHuffTable* t, const uint8_t counts[16], const uint8_t* syms, int lookBits);

// The scaled quantisation tables carry 16 fraction bits; a dequantised coefficient keeps 5 of them
// through the inverse DCT, which descales them with the level shift.
constexpr int kQuantFractionBits = 16;
constexpr int kDequantShift = 11;

// Scales 64 quantisation values (zigzag order) for the inverse DCT.
void ScaleQuantTable(const uint16_t zz[64], int32_t out[64]);

// Splits a scaled table (zigzag order, values below 2^26) for InverseDctCoefs.
void SplitQuantTable(const int32_t zz[64], JpegDequant* out);

// Decodes MCUs from the instance's input buffer from st.pos. final: no more bytes will come.
DecodeStatus DecodeMcus(JpegDecodeInst* inst, bool final);

// The rotations of the Arai-Agui-Nakajima flow graph (Y. Arai, T. Agui, M. Nakajima, "A fast DCT-SQ
// scheme for images", Trans. IEICE E-71(11), 1988; W. Pennebaker, J. Mitchell, "JPEG Still Image
// Data Compression Standard", 4.3.5) in 13-bit fixed point: round(c × 2^13).
inline constexpr int kConstBits = 13;
inline constexpr int32_t kConstHalf = 1 << (kConstBits - 1);
inline constexpr int32_t FIX_1_414213562 = 11585;  // sqrt(2)
inline constexpr int32_t FIX_0_765366865 = 6270;   // 2 cos(3π/8)
inline constexpr int32_t FIX_1_082392200 = 8867;   // 2 (cos(π/8) - cos(3π/8))
inline constexpr int32_t FIX_2_613125930 = 21407;  // 2 (cos(π/8) + cos(3π/8))

// The results of the two passes carry 5 fraction bits (the scaled quantisation tables' 2 and the 8x8
// transform's 3); descaling rounds and adds the level shift of 128 (T.81 A.3.1).
inline constexpr int kDescaleBits = 5;
inline constexpr int32_t kSampleBias = (128 << kDescaleBits) + (1 << (kDescaleBits - 1));

// Inverse DCT of one block (natural order, left all zero) into 8 rows of 8 samples: with SSE2 where
// the processor has it, else InverseDctScalar; InverseDctAvx2 only where the processor has AVX2
// (PickInverseDct chooses). All give the same samples.
void InverseDct(int32_t* blk, uint8_t* out, ptrdiff_t stride);
void InverseDctScalar(int32_t* blk, uint8_t* out, ptrdiff_t stride);
void InverseDctAvx2(int32_t* blk, uint8_t* out, ptrdiff_t stride);

// The same from quantised coefficients: dequantises coef (positions 1 to 63) with q, takes dc as
// the dequantised position 0, and leaves coef all zero. The vector ones dequantise in their
// registers; all give the samples of InverseDctScalar on the dequantised block.
void InverseDctCoefs(int16_t* coef, int32_t dc, const JpegDequant* q, uint8_t* out, ptrdiff_t stride);
void InverseDctCoefsScalar(int16_t* coef, int32_t dc, const JpegDequant* q, uint8_t* out, ptrdiff_t stride);
void InverseDctCoefsAvx2(int16_t* coef, int32_t dc, const JpegDequant* q, uint8_t* out, ptrdiff_t stride);
InverseDctFunc PickInverseDct();

// The inverse DCT of a block whose only term is dc: the one sample both of the above give, in all
// 64 places.
void InverseDctDcOnly(int32_t dc, uint8_t* out, ptrdiff_t stride);

// What an end of block adds to the zigzag position while decoding a block's coefficients: more
// than any run can reach, so that the position tells an end of block from a full block.
constexpr int kEobStep = 129;

// Fills the MCUs of the current MCU row from first on with white (Y and K 0xFF, Cb and Cr 0x80).
void FillMissingMcus(JpegDecodeInst* inst, uint32_t first);

// Bytes that one output call writes: a row, or in the raw layout V rows' worth of samples.
DWORD OutputChunkBytes(const JpegDecodeInst* inst);

// Prepares the column maps for row output; false without memory.
bool PrepareOutput(JpegDecodeInst* inst);

// Writes row r of the current MCU row, or (raw layout) the samples of call r, to out.
void WriteRow(const JpegDecodeInst* inst, int32_t r, uint8_t* out);

// Natural position of each zigzag position; the positions past 63 map to 63.
extern const uint8_t kZigzagToNatural[kZigzagEntries];

}  // namespace jpegdecode

// One pass of the inverse DCT on vectors of 32-bit lanes, one column (or row) per lane: the
// arithmetic of InverseDctScalar, included by the files that build the vector inverse DCTs (each
// with its instruction set). V supplies the vector type T and Set32, Add32, Sub32, Sar32 and
// Madd16 (pmaddwd: the low 16 bits of each lane, taken as signed, times the constant's low 16 bits;
// the constants' high halves are 0, which makes it the 16-bit product the arithmetic asks for).
#if defined(JPEG_IDCT_KERNEL)
namespace jpegdecode {
namespace {

template <class V>
inline typename V::T IdctProduct(typename V::T x, typename V::T c) {
  return V::Sar32(V::Add32(V::Madd16(x, c), V::Set32(kConstHalf)), kConstBits);
}

template <class V>
inline void IdctPass(typename V::T x[8]) {
  using T = typename V::T;
  const T c11585 = V::Set32(FIX_1_414213562), c6270 = V::Set32(FIX_0_765366865);
  const T c8867 = V::Set32(FIX_1_082392200), c21407 = V::Set32(FIX_2_613125930);
  const T tmp10 = V::Add32(x[0], x[4]);
  const T tmp11 = V::Sub32(x[0], x[4]);
  const T tmp13 = V::Add32(x[2], x[6]);
  const T tmp12 = V::Sub32(IdctProduct<V>(V::Sub32(x[2], x[6]), c11585), tmp13);
  const T tmp0 = V::Add32(tmp10, tmp13);
  const T tmp3 = V::Sub32(tmp10, tmp13);
  const T tmp1 = V::Add32(tmp11, tmp12);
  const T tmp2 = V::Sub32(tmp11, tmp12);
  const T z13 = V::Add32(x[5], x[3]);
  const T z10 = V::Sub32(x[5], x[3]);
  const T z11 = V::Add32(x[1], x[7]);
  const T z12 = V::Sub32(x[1], x[7]);
  const T tmp7 = V::Add32(z11, z13);
  const T m6270 = IdctProduct<V>(V::Sub32(z10, z12), c6270);
  const T tmp6 = V::Sub32(V::Sub32(IdctProduct<V>(z12, c8867), m6270), tmp7);
  const T tmp5 = V::Sub32(IdctProduct<V>(V::Sub32(z11, z13), c11585), tmp6);
  const T tmp4 = V::Sub32(V::Add32(tmp5, m6270), IdctProduct<V>(z10, c21407));
  x[0] = V::Add32(tmp0, tmp7);
  x[7] = V::Sub32(tmp0, tmp7);
  x[1] = V::Add32(tmp1, tmp6);
  x[6] = V::Sub32(tmp1, tmp6);
  x[2] = V::Add32(tmp2, tmp5);
  x[5] = V::Sub32(tmp2, tmp5);
  x[4] = V::Add32(tmp3, tmp4);
  x[3] = V::Sub32(tmp3, tmp4);
}

}  // namespace
}  // namespace jpegdecode
#endif
