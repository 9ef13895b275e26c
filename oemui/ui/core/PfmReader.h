// Reading a PCL soft font's metrics (PFM) inside its bound: the smaller of its dfSize and the bytes
// readable. Offsets of the file that point outside the bound count as absent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace pfmreader {

constexpr size_t kHeaderSize = 117;
constexpr size_t kEtmBytes = 52;

inline uint16_t PfmU16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t PfmI16(const BYTE* p) { return static_cast<int16_t>(PfmU16(p)); }
inline uint32_t PfmU32(const BYTE* p) { return PfmU16(p) | (static_cast<uint32_t>(PfmU16(p + 2)) << 16); }

// A NUL-terminated text at `offset`, cut at `bound`.
inline std::string PfmText(const BYTE* data, size_t bound, size_t offset) {
  std::string text;
  for (size_t i = offset; i < bound && data[i]; ++i) text.push_back(static_cast<char>(data[i]));
  return text;
}

// The parts of one PFM.
struct PfmView {
  const BYTE* pfm = nullptr;
  size_t bound = 0;
  size_t widths = 0;      // offset of the width table; 0 without one
  size_t widthCount = 0;  // its entries (dfLastChar - dfFirstChar + 2)
  size_t etm = 0;         // offset of the extended text metrics; 0 without them
  size_t kern = 0;        // offset of the pair-kern table; 0 without one
  size_t driverInfo = 0;  // offset of the driver information; 0 without it
  std::string escape;     // the selection escape of the driver information
  std::string face;       // the ANSI face name

  int16_t Etm(int field) const { return PfmI16(pfm + etm + 2 * static_cast<size_t>(field)); }
  // An offset of the extension, used only when it is non-zero and `need` bytes from it lie inside
  // the bound.
  size_t Offset(size_t at, size_t need) const {
    uint32_t offset = PfmU32(pfm + at);
    if (offset == 0 || offset >= bound || bound - offset < need) return 0;
    return offset;
  }
};

// False when `size` bytes cannot hold the header, its width table and the extension.
inline bool ReadPfm(const BYTE* pfm, size_t size, PfmView* v) {
  if (!pfm || size < kHeaderSize) return false;
  uint32_t dfSize = PfmU32(pfm + 2);
  if (dfSize < kHeaderSize) return false;
  v->pfm = pfm;
  v->bound = std::min<size_t>(dfSize, size);
  size_t ext = kHeaderSize;
  if (pfm[90] & 1) {
    if (pfm[96] < pfm[95]) return false;
    v->widthCount = static_cast<size_t>(pfm[96] - pfm[95]) + 2;
    v->widths = kHeaderSize;
    ext += 2 * v->widthCount;
  }
  if (ext + 26 > v->bound) return false;
  v->etm = v->Offset(ext + 2, kEtmBytes);
  v->kern = v->Offset(ext + 14, 1);
  v->driverInfo = v->Offset(ext + 22, 12);
  if (v->driverInfo) {
    uint32_t escape = PfmU32(pfm + v->driverInfo + 8);
    if (escape != 0 && escape < v->bound) v->escape = PfmText(pfm, v->bound, escape);
  }
  uint32_t face = PfmU32(pfm + 105);
  if (face != 0 && face < v->bound) v->face = PfmText(pfm, v->bound, face);
  return true;
}

// Calls `each(pfm, bytes)` for each PFM of a PCM cartridge file (magic 0x00000CAC, total size,
// title offset, first PFM offset; each PFM follows the one before by its dfSize) until it answers
// false. A PFM too short to hold a header ends the walk (a dfSize of 0 would never advance), and so
// does one that passes the total size. False when the data is no PCM.
template <typename Each>
bool WalkPcm(const BYTE* data, size_t size, Each&& each) {
  if (!data || size < 16 || PfmU32(data) != 0x00000CAC) return false;
  size_t bound = std::min<size_t>(PfmU32(data + 4), size);
  size_t at = PfmU32(data + 12);
  while (at < bound && bound - at >= 6) {
    uint32_t dfSize = PfmU32(data + at + 2);
    if (dfSize < kHeaderSize) break;
    if (!each(data + at, bound - at)) break;
    if (dfSize > bound - at) break;
    at += dfSize;
  }
  return true;
}

// The cartridge title of a PCM (ANSI), cut at its total size; false when its offset lies outside.
inline bool PcmTitle(const BYTE* data, size_t size, std::string* title) {
  if (!data || size < 16) return false;
  size_t bound = std::min<size_t>(PfmU32(data + 4), size);
  size_t at = PfmU32(data + 8);
  if (at >= bound) return false;
  *title = PfmText(data, bound, at);
  return true;
}

}  // namespace pfmreader
