// JPEG decoding transform: bit reader, markers inside the entropy-coded data and the MCU loop.
#include <cstring>

#include "JpegDecode.h"

namespace jpegdecode {

namespace {

// Tops the reader up to more than 56 bits. A stuffed 0xFF 0x00 is a data byte 0xFF (T.81 F.1.2.3);
// in front of a marker or at the end of the bytes the reader stops and appends zero bits instead.
inline __attribute__((always_inline)) void Fill(JpegBitReader& br) {
  // Fast path: eight bytes at hand and none of them 0xFF.
  if (br.stop == kStopNone && br.bits <= 55 && br.end - br.p >= 8) {
    uint64_t w;
    memcpy(&w, br.p, 8);
    // Any 0xFF byte in w?  (~w has a zero byte there.)
    uint64_t nw = ~w;
    if (((nw - 0x0101010101010101ull) & ~nw & 0x8080808080808080ull) == 0) {
      int n = (63 - br.bits) >> 3;  // whole bytes that fit: 1 to 7
      w = __builtin_bswap64(w) >> (64 - n * 8) << (64 - n * 8);  // the first n bytes, at the top
      br.acc |= w >> br.bits;
      br.bits += n * 8;
      br.p += n;
      return;
    }
  }
  while (br.bits <= 56) {
    if (br.stop == kStopNone) {
      if (br.p < br.end) {
        uint32_t b = *br.p;
        if (b != 0xFF) {
          br.p++;
          br.acc |= static_cast<uint64_t>(b) << (56 - br.bits);
          br.bits += 8;
          continue;
        }
        if (br.end - br.p >= 2) {
          if (br.p[1] == 0) {
            br.p += 2;
            br.acc |= static_cast<uint64_t>(0xFF) << (56 - br.bits);
            br.bits += 8;
            continue;
          }
          br.stop = kStopMarker;
        } else {
          br.stop = kStopEnd;  // a last 0xFF: a stuffed byte or a marker, the next bytes tell
        }
      } else {
        br.stop = kStopEnd;
      }
    }
    br.bits += 8;  // zero bits: the part of acc below the valid bits is always zero
    br.pad += 8;
  }
}

// The next n bits (1 to 32), without taking them.
inline uint32_t Peek(const JpegBitReader& br, int n) { return static_cast<uint32_t>(br.acc >> (64 - n)); }

// Takes n bits (0 to 63).
inline void Consume(JpegBitReader& br, int n) {
  br.acc <<= n;
  br.bits -= n;
}

// Sign extension of an amplitude of s bits (T.81 F.2.2.1).
inline int32_t Extend(uint32_t r, int s) {
  int32_t v = static_cast<int32_t>(r);
  int32_t negative = (v - (1 << (s - 1))) >> 31;
  return v + (negative & (1 - (1 << s)));
}

// Decodes one Huffman symbol; -1 for a code the table does not have. Needs 16 bits in the reader.
inline int DecodeSymbol(JpegBitReader& br, const JpegHuffTable* t, int lookBits) {
  uint32_t e = t->look[Peek(br, lookBits)];
  if (e) {
    Consume(br, static_cast<int>(e >> 8));
    return static_cast<int>(e & 0xFF);
  }
  uint32_t code16 = Peek(br, 16);
  for (int len = lookBits + 1; len <= 16; ++len) {
    int32_t code = static_cast<int32_t>(code16 >> (16 - len));
    if (code <= t->maxcode[len]) {
      Consume(br, len);
      return t->vals[code + t->valoffset[len]];
    }
  }
  return -1;
}

enum McuResult { kMcuOk, kMcuError, kMcuOverrun };

// Decodes and transforms one block into dst. The coefficient block (quantised values, natural
// order) is all zero on entry and exit; q0 is the scaled quantisation value of the DC term.
inline int DecodeBlock(JpegBitReader& br, const JpegHuffTable* dc, const JpegHuffTable* ac, int32_t q0,
                       const JpegDequant* dq, int32_t* pred, int16_t* blk, bool strict, uint8_t* dst,
                       ptrdiff_t stride, InverseDctFunc idct) {
  if (br.bits < 32) Fill(br);
  int s = DecodeSymbol(br, dc, kDcLookupBits);
  // An 8-bit frame has DC differences of at most 11 bits (T.81 F.1.2.1).
  if (s < 0 || s > 11) return kMcuError;
  int32_t diff = 0;
  if (s) {
    diff = Extend(Peek(br, s), s);
    Consume(br, s);
  }
  // The predictor is kept modulo 2^16 so that no data can overflow it.
  int32_t p = static_cast<int16_t>(static_cast<uint16_t>(*pred + diff));
  *pred = p;
  const int32_t dcLevel = static_cast<int32_t>((static_cast<int64_t>(p) * q0) >> kDequantShift);
  // k counts positions in zigzag order. An end of block adds kEobStep, so that after the loop k is
  // 64 for a full block, 65 to 128 when a run passed position 63, and 130 or more after an EOB
  // (exactly 130 when the EOB follows the DC term: a block of one level).
  int k = 1;
  for (;;) {
    if (br.bits < 32) Fill(br);
    // Most symbols: a coefficient, ZRL or EOB whose code and amplitude fit in the bits looked
    // at, often with the next one, in one table entry. Their writes past the current position
    // store zeros; an absent second symbol writes a zero where the first then lands.
    const uint64_t fe = ac->fast[Peek(br, kAcLookupBits)];
    if (fe) {
      const int p1 = k + static_cast<int>((fe >> kFastFirstRun) & 0xFF);
      if (p1 < 63) {
        // The block has room after the first coefficient: the second symbol is this block's.
        // The entry's low 6 bits are both symbols' bits, what the shift takes of the entry anyway.
        Consume(br, static_cast<int>(fe & 63));
        const int step = static_cast<int>((fe >> kFastSecondStep) & 0xFF);
        blk[kZigzagToNatural[p1 + step]] = static_cast<int16_t>(fe >> kFastSecondValue);
        blk[kZigzagToNatural[p1]] = static_cast<int16_t>(fe >> kFastFirstValue);
        k = p1 + step + 1;
        if (k >= 64) break;
        continue;
      }
      // The last position, an end of block or a run past the end: the first symbol alone.
      Consume(br, static_cast<int>((fe >> kFastFirstBits) & 0xFF));
      blk[kZigzagToNatural[p1]] = static_cast<int16_t>(fe >> kFastFirstValue);
      k = p1 + 1;
      break;
    }
    int rs = DecodeSymbol(br, ac, kAcLookupBits);
    if (rs < 0) return kMcuError;
    int r = rs >> 4;
    int size = rs & 15;
    if (size) {
      k += r;
      // 8-bit frames have AC coefficients of at most 10 bits (T.81 F.1.2.2).
      if (k > 63 || size > 10) return kMcuError;
      int32_t v = Extend(Peek(br, size), size);
      Consume(br, size);
      blk[kZigzagToNatural[k]] = static_cast<int16_t>(v);
      if (++k >= 64) break;
    } else if (r == 15) {
      k += 16;
      if (k >= 64) break;
    } else if (r == 0) {
      k += kEobStep;
      break;
    } else {
      return kMcuError;
    }
  }
  if (k > 64 && k <= kEobStep) return kMcuError;
  if (k == 64 && strict) {
    if (br.bits < 32) Fill(br);
    if (DecodeSymbol(br, ac, kAcLookupBits) != 0) return kMcuError;
  }
  if (k == 1 + kEobStep) {
    // Only a DC term: every sample of the block is the same.
    InverseDctDcOnly(dcLevel, dst, stride);
  } else {
    idct(blk, dcLevel, dq, dst, stride);
  }
  return kMcuOk;
}

int DecodeMcu(JpegDecodeInst* inst, JpegBitReader& br, int16_t* coef) {
  const uint32_t mcuX = inst->st.mcusInRow;
  const bool strict = inst->strictEob != 0;
  for (int ci = 0; ci < inst->numComp; ++ci) {
    JpegComponent& c = inst->comp[ci];
    const JpegHuffTable* dc = inst->dcTable[c.td];
    const JpegHuffTable* ac = inst->acTable[c.ta];
    const int32_t q0 = inst->quant[c.tq][0];
    const JpegDequant* dq = &inst->dequant[c.tq];
    for (int by = 0; by < c.v; ++by) {
      uint8_t* row = c.buf + static_cast<ptrdiff_t>(by) * 8 * c.stride;
      for (int bx = 0; bx < c.h; ++bx) {
        uint8_t* dst = row + (static_cast<ptrdiff_t>(mcuX) * c.h + bx) * 8;
        int r = DecodeBlock(br, dc, ac, q0, dq, &inst->st.pred[ci], coef, strict, dst, c.stride, inst->idct);
        if (r != kMcuOk) {
          memset(coef, 0, 64 * sizeof(int16_t));
          // A code read from the zero bits after the data is a lack of data, not bad data.
          return br.bits - 16 < br.pad ? kMcuOverrun : kMcuError;
        }
      }
    }
  }
  return br.bits < br.pad ? kMcuOverrun : kMcuOk;
}

// Drops the zero bits appended after the data so that the reader can be saved or re-filled.
inline void DropPadding(JpegBitReader& br) {
  br.bits -= br.pad;  // the padding bits are zero: below the valid bits as the rest
  br.pad = 0;
}

void Save(JpegDecodeInst* inst, JpegBitReader& br) {
  DropPadding(br);
  inst->st.acc = br.bits <= 0 ? 0 : br.bits >= 64 ? br.acc : br.acc & ~(~0ull >> br.bits);
  inst->st.bits = br.bits;
  inst->st.pos = static_cast<uint32_t>(br.p - inst->in);
}

void Load(JpegDecodeInst* inst, JpegBitReader& br) {
  br.acc = inst->st.acc;
  br.bits = inst->st.bits;
  br.pad = 0;
  br.p = inst->in + inst->st.pos;
  br.end = inst->in + inst->inLen;
  br.stop = kStopNone;
}

enum class Boundary {
  Data,          // entropy-coded data follows
  Undetermined,  // only fill bits are left and the bytes end: a marker may or may not follow
  Eoi,           // the end-of-image marker was read
  EndOfData,     // no more bytes will come and only fill bits are left
  NeedMore,      // a marker is cut off by the end of the bytes
  Error,
};

// At an MCU boundary: reads the markers that follow the fill bits (T.81 F.1.2.3, B.2.4).
Boundary AtBoundary(JpegDecodeInst* inst, JpegBitReader& br, bool final) {
  JpegDecodeState& st = inst->st;
  for (;;) {
    DropPadding(br);
    Fill(br);
    int32_t real = br.bits - br.pad;
    if (br.stop == kStopNone || real >= 8) return Boundary::Data;
    uint32_t ones = (1u << real) - 1;
    if (real > 0 && (static_cast<uint32_t>(br.acc >> (64 - real)) & ones) != ones) return Boundary::Data;
    if (br.stop == kStopEnd) return final ? Boundary::EndOfData : Boundary::Undetermined;
    const uint8_t* m = br.p;
    while (m < br.end && *m == 0xFF) ++m;
    if (m == br.end) return final ? Boundary::EndOfData : Boundary::NeedMore;
    uint32_t code = *m++;
    if (code >= 0xD0 && code <= 0xD7) {
      if (!inst->restartInterval || st.restartCount != inst->restartInterval || (code & 7) != st.nextRst) {
        return Boundary::Error;
      }
      st.nextRst = (st.nextRst + 1) & 7;
      st.restartCount = 0;
      memset(st.pred, 0, sizeof(st.pred));
    } else if (code == 0xD9) {
      st.eoi = true;
    } else if (code == 0xDC) {
      if (br.end - m < 4) return final ? Boundary::EndOfData : Boundary::NeedMore;
      uint32_t len = (static_cast<uint32_t>(m[0]) << 8) | m[1];
      uint32_t lines = (static_cast<uint32_t>(m[2]) << 8) | m[3];
      if (len != 4 || lines == 0) return Boundary::Error;
      st.rows = static_cast<int32_t>(lines);
      m += 4;
    } else {
      return Boundary::Error;
    }
    br.p = m;
    br.acc = 0;
    br.bits = 0;
    br.pad = 0;
    br.stop = kStopNone;
    if (st.eoi) return Boundary::Eoi;
  }
}

// The data ended (end of image or end of the bytes): a started MCU row is handed out with its
// missing MCUs white.
DecodeStatus EndRow(JpegDecodeInst* inst) {
  if (inst->st.mcusInRow == 0) return DecodeStatus::Finished;
  FillMissingMcus(inst, inst->st.mcusInRow);
  inst->st.mcusInRow = static_cast<uint32_t>(inst->mcusPerRow);
  inst->mcuRowsDecoded++;
  inst->handingOut = true;
  return DecodeStatus::RowDone;
}

}  // namespace

DecodeStatus DecodeMcus(JpegDecodeInst* inst, bool final) {
  // The coefficient block lives on the stack: addressed from the stack pointer it needs no register.
  alignas(32) int16_t coef[64] = {};
  JpegBitReader br;
  Load(inst, br);
  JpegDecodeState& st = inst->st;
  for (;;) {
    DropPadding(br);
    Save(inst, br);
    const JpegDecodeState snap = st;
    switch (AtBoundary(inst, br, final)) {
      case Boundary::Error:
        return DecodeStatus::Error;
      case Boundary::NeedMore:
        st = snap;
        return DecodeStatus::NeedMore;
      case Boundary::Eoi:
        Save(inst, br);
        return EndRow(inst);
      case Boundary::EndOfData:
        Save(inst, br);
        inst->dataEnded = true;
        return EndRow(inst);
      case Boundary::Undetermined:
        if (inst->restartInterval && st.restartCount == inst->restartInterval) {
          st = snap;
          return DecodeStatus::NeedMore;
        }
        break;
      case Boundary::Data:
        // A restart marker was due here (T.81 F.1.2.3).
        if (inst->restartInterval && st.restartCount == inst->restartInterval) return DecodeStatus::Error;
        break;
    }

    int r = DecodeMcu(inst, br, coef);
    if (r == kMcuError) return DecodeStatus::Error;
    if (r == kMcuOverrun) {
      if (br.stop == kStopMarker) {
        // A marker inside an MCU: the end of image cuts the image short, anything else is bad data.
        const uint8_t* m = br.p;
        while (m < br.end && *m == 0xFF) ++m;
        if (m == br.end) {
          if (!final) {
            st = snap;
            return DecodeStatus::NeedMore;
          }
        } else if (*m != 0xD9) {
          return DecodeStatus::Error;
        }
        st = snap;
        st.eoi = m != br.end;
        st.acc = 0;
        st.bits = 0;
        st.pos = static_cast<uint32_t>(m == br.end ? m - inst->in : m + 1 - inst->in);
        if (!st.eoi) {
          inst->dataEnded = true;
          inst->truncated = true;
        }
        return EndRow(inst);
      }
      st = snap;
      if (!final) return DecodeStatus::NeedMore;
      // The bytes ended inside this MCU: a truncated stream.
      st.acc = 0;
      st.bits = 0;
      st.pos = inst->inLen;
      inst->dataEnded = true;
      inst->truncated = true;
      return EndRow(inst);
    }

    if (inst->restartInterval) st.restartCount++;
    if (++st.mcusInRow < static_cast<uint32_t>(inst->mcusPerRow)) continue;

    // The MCU row is complete. While the row count is unknown, a DNL marker after it may still cut
    // it short, so the rows are handed out only once what follows is known.
    if (st.rows < 0) {
      Boundary b = AtBoundary(inst, br, final);
      if (b == Boundary::Error) return DecodeStatus::Error;
      if (b == Boundary::NeedMore || b == Boundary::Undetermined) {
        st = snap;
        return DecodeStatus::NeedMore;
      }
      if (b == Boundary::EndOfData) inst->dataEnded = true;
    }
    Save(inst, br);
    inst->mcuRowsDecoded++;
    inst->handingOut = true;
    return DecodeStatus::RowDone;
  }
}

}  // namespace jpegdecode
