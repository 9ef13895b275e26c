// Row-reversal transform: keeps a page and hands its rows out from the last to the first, optionally mirrored.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ImagePipeline.h"
#include "XformCommon.h"

namespace {

const DWORD ROWS_UNLIMITED = 0x7FFFFFFF;

struct BitReverseTable {
  BYTE ab[256];
  BitReverseTable() {
    for (int i = 0; i < 256; i++) {
      BYTE r = 0;
      for (int b = 0; b < 8; b++)
        if (i & (1 << b)) r |= (BYTE)(0x80u >> b);
      ab[i] = r;
    }
  }
};
const BitReverseTable& BitReverse() {
  static const BitReverseTable t;
  return t;
}

class RowReverse {
 public:
  static constexpr DWORD kTag = IP_TAG_ROW_XFORM;

  RowReverse() = default;
  RowReverse(const RowReverse&) = delete;
  RowReverse& operator=(const RowReverse&) = delete;
  ~RowReverse() { free(m_pbBuf); }

  bool SetInputFormat(const IP_IMAGE_FORMAT& in) { return in.iPixelsPerRow > 0 && in.iBitsPerPixel > 0; }

  bool SetOptions(const DWORD_OR_PVOID* aXformInfo) {
    const bool bMirror = aXformInfo[0].dword != 0;
    const bool bBuffer = aXformInfo[1].dword != 0;
    const DWORD dwRows = aXformInfo[2].dword;
    if (bBuffer && dwRows == 0) return false;
    // The buffers are sized by the options in force when the formats were reported.
    if (m_bAllocated && bBuffer != m_bBuffer) return false;

    DWORD dwRowCount = dwRows == 0 || dwRows > ROWS_UNLIMITED ? ROWS_UNLIMITED : dwRows;
    // A row count given during the page cannot exceed the rows the page buffer holds.
    if (m_bAllocated && bBuffer && dwRowCount > m_dwAllocRows) dwRowCount = m_dwAllocRows;

    m_bMirror = bMirror;
    m_bBuffer = bBuffer;
    m_dwRowCount = dwRowCount;
    m_bUnlimited = dwRows == 0;
    m_bOptionsChanged = true;
    return true;
  }

  bool Prepare(const IP_IMAGE_FORMAT& in, IP_IMAGE_FORMAT* pOut) {
    if (in.lNumRows > 0 && (DWORD)in.lNumRows > m_dwRowCount) pOut->lNumRows = (int32_t)m_dwRowCount;
    if (!ipRowBytes(in.iPixelsPerRow, in.iBitsPerPixel, &m_dwRowBytes)) return false;
    m_nPixels = (DWORD)in.iPixelsPerRow;
    m_iBits = in.iBitsPerPixel;

    free(m_pbBuf);
    m_pbBuf = nullptr;
    if (m_bBuffer) {
      const uint64_t qwPage = (uint64_t)m_dwRowCount * m_dwRowBytes;
      if (qwPage > IP_MAX_PAGE_BYTES) return false;
      m_pbBuf = static_cast<PBYTE>(malloc((size_t)qwPage));
      m_dwAllocRows = m_dwRowCount;
    } else {
      m_pbBuf = static_cast<PBYTE>(malloc(m_dwRowBytes));
      if (m_pbBuf != nullptr) memset(m_pbBuf, 0xFF, m_dwRowBytes);
      m_dwAllocRows = 0;
    }
    if (m_pbBuf == nullptr) return false;
    m_bAllocated = true;
    m_dwNextRow = m_dwRowCount;
    return true;
  }

  // Mirroring: bilevel rows bit by bit, 1, 2, 3 or 6 bytes per pixel by pixel, other sizes refused.
  void Pick() {
    const DWORD bpp = m_iBits / 8 < 1 ? 1 : (DWORD)m_iBits / 8;
    if (!m_bMirror) m_pfRow = &RowReverse::CopyRow;
    else if (m_iBits == 1) m_pfRow = &RowReverse::MirrorBits;
    else if (m_iBits % 8 != 0) m_pfRow = nullptr;
    else if (bpp == 1) m_pfRow = &RowReverse::MirrorPixels<1>;
    else if (bpp == 2) m_pfRow = &RowReverse::MirrorPixels<2>;
    else if (bpp == 3) m_pfRow = &RowReverse::MirrorPixels<3>;
    else if (bpp == 6) m_pfRow = &RowReverse::MirrorPixels<6>;
    else m_pfRow = nullptr;
  }

  DWORD InRowBytes() const { return m_dwRowBytes; }
  DWORD OutRowBytes() const { return m_dwRowBytes; }

  WORD Step(const BYTE* pbRow, bool bEnded, BYTE* pbOut);

 private:
  void CopyRow(const BYTE* pbSrc, BYTE* pbDst) const { memcpy(pbDst, pbSrc, m_dwRowBytes); }

  // Bilevel rows are reversed bit by bit and stay aligned at the first pixel.
  void MirrorBits(const BYTE* pbSrc, BYTE* pbDst) const {
    const DWORD n = m_dwRowBytes;
    const BYTE* rev = BitReverse().ab;
    for (DWORD k = 0; k < n; k++) pbDst[k] = rev[pbSrc[n - 1 - k]];
    // The padding bits of the last byte came out in front: move the pixels back to the start.
    const unsigned uPad = (unsigned)(n * 8 - m_nPixels);
    if (uPad > 0) {
      for (DWORD k = 0; k + 1 < n; k++) pbDst[k] = (BYTE)((pbDst[k] << uPad) | (pbDst[k + 1] >> (8 - uPad)));
      pbDst[n - 1] = (BYTE)(pbDst[n - 1] << uPad);
    }
  }

  template <DWORD BPP>
  void MirrorPixels(const BYTE* pbSrc, BYTE* pbDst) const {
    const BYTE* pbFrom = pbSrc + (size_t)(m_nPixels - 1) * BPP;
    for (DWORD p = 0; p < m_nPixels; p++, pbDst += BPP, pbFrom -= BPP) memcpy(pbDst, pbFrom, BPP);
  }

  bool m_bMirror = false;          // option 0
  bool m_bBuffer = false;          // option 1: keep the page and reverse its rows
  DWORD m_dwRowCount = ROWS_UNLIMITED;  // option 2; 0 is held as ROWS_UNLIMITED
  bool m_bUnlimited = true;        // option 2 was 0
  bool m_bOptionsChanged = false;  // since the last row
  int m_iBits = 0;
  DWORD m_nPixels = 0;
  DWORD m_dwRowBytes = 0;
  PBYTE m_pbBuf = nullptr;  // the page (buffering) or one blank row
  bool m_bAllocated = false;
  DWORD m_dwAllocRows = 0;  // rows the page buffer holds
  DWORD m_dwRowsStored = 0;
  DWORD m_dwRowsOut = 0;
  DWORD m_dwNextRow = 0;  // rows before this one are still to be handed out
  void (RowReverse::*m_pfRow)(const BYTE*, BYTE*) const = &RowReverse::CopyRow;
};

WORD RowReverse::Step(const BYTE* pbRow, bool bEnded, BYTE* pbOut) {
  if (m_bOptionsChanged) {
    m_dwNextRow = m_dwRowCount;
    m_bOptionsChanged = false;
  }
  if (bEnded) {
    if (m_dwRowsOut >= m_dwRowCount) return IP_DONE;
    // Without a page and without a row count the end of the data ends the output.
    if (!m_bBuffer && m_bUnlimited) return IP_DONE;
  }
  const DWORD dwRow = m_dwRowBytes;

  if (!m_bBuffer || m_dwRowsStored >= m_dwRowCount) {
    // Hand-out phase.
    WORD wRet = IP_READY_FOR_DATA;
    if (m_dwRowsOut < m_dwRowCount) {
      const BYTE* pbSrc = nullptr;
      if (m_bBuffer) {
        if (m_dwNextRow == 0 || m_dwNextRow > m_dwRowsStored) return IP_FATAL_ERROR;
        m_dwNextRow--;
        pbSrc = m_pbBuf + (size_t)m_dwNextRow * dwRow;
      } else if (pbRow != nullptr) {
        pbSrc = pbRow;
      } else if (bEnded) {
        pbSrc = m_pbBuf;  // the blank row
      }
      if (pbSrc != nullptr) {
        if (pbOut == nullptr || m_pfRow == nullptr) return IP_FATAL_ERROR;
        (this->*m_pfRow)(pbSrc, pbOut);
        m_dwRowsOut++;
        wRet |= IP_PRODUCED_ROW;
      }
    }
    if (pbRow != nullptr) wRet |= IP_CONSUMED_ROW;
    return wRet;
  }

  // Store phase.
  if (!bEnded && pbRow == nullptr) return IP_READY_FOR_DATA;
  PBYTE pbDst = m_pbBuf + (size_t)m_dwRowsStored * dwRow;
  if (pbRow != nullptr) {
    memcpy(pbDst, pbRow, dwRow);
  } else {
    memset(pbDst, 0xFF, dwRow);  // a page that ends early is completed with white rows
  }
  m_dwRowsStored++;
  return IP_CONSUMED_ROW | (m_dwRowsStored < m_dwRowCount ? IP_READY_FOR_DATA : 0);
}

}  // namespace

IP_XFORM_FUNCS ipXformRowReverse = RowXform<RowReverse>::Table();
