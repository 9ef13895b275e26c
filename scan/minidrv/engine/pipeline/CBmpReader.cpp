// Readers of a device-independent bitmap from the front end's stream or from a file.
#include "CBmpReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/Base.h"
#include "platform/Files.h"

const char kBadBmpText[] = "Bad BMP file (must be valid 24-bit BMP file).";

namespace {

// Bound for a page's byte count and any single read, so every size passed to the 32-bit counts of
// stream and file reads fits.
constexpr int64_t kMaxBytes = 0x7FFFFFFF;

// Swaps lines end for end in place through a one-line scratch buffer, turning a bottom-up block
// top first; the middle line of an odd count stays put.
void ReverseLines(uint8_t* memory, int32_t count, int64_t bytes) {
  std::vector<uint8_t> temp(static_cast<size_t>(bytes));
  for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
    std::memcpy(temp.data(), memory + i * bytes, bytes);
    std::memcpy(memory + i * bytes, memory + j * bytes, bytes);
    std::memcpy(memory + j * bytes, temp.data(), bytes);
  }
}

}  // namespace

// A stated colour count wins; otherwise depths up to 8 bits imply a full table (8 bits gives 1 <<
// 8 = 256 entries) and deeper images have none.
uint32_t CBmpReader::PaletteEntries() const {
  if (infoHeader.biClrUsed) return infoHeader.biClrUsed;
  if (infoHeader.biBitCount <= 8) return 1u << infoHeader.biBitCount;
  return 0;
}

// Rounds pels per metre to dots per inch with a small bias: 2835 gives 2840 * 254 / 10000 + 0.5 =
// 72.64, truncated to 72.
int32_t CBmpReader::Resolution(int32_t p) {
  if (p == 0) return 72;
  return static_cast<int32_t>((static_cast<double>(p) + 5) * 254 / 10000 + 0.5);
}

bool CBmpReader::HeadersUsable() const {
  const BITMAPINFOHEADER& h = infoHeader;
  // Only a 40-byte info header is taken, so larger header versions are refused along with a wrong
  // type word.
  if (fileHeader.bfType != 0x4D42 || h.biSize != 40) return false;
  // Height may be negative (top-down) but never zero; width must be positive.
  if (h.biWidth <= 0 || h.biWidth > kMaxBmpDimension) return false;
  if (h.biHeight == 0 || h.biHeight < -kMaxBmpDimension || h.biHeight > kMaxBmpDimension) return false;
  // Deep samples travel as 16-bit words (16 gray, 48 colour); other depths are not read.
  switch (h.biBitCount) {
    case 1: case 8: case 16: case 24: case 48: break;
    default: return false;
  }
  // The padded page must fit kMaxBytes: 65536 lines of 65536 48-bit pixels, 393216 bytes each, are
  // refused.
  return RowBytes() * LineCount() <= kMaxBytes;
}

CBmpStreamReader::CBmpStreamReader(IStream* stream) : m_pStream(stream) {
  auto readAll = [&](void* into, ULONG size) {
    ULONG got = 0;
    return stream && SUCCEEDED(stream->Read(into, size, &got)) && got == size;
  };
  // Both headers must arrive whole; a short read or a null stream gives the bad-bitmap error.
  if (!readAll(&fileHeader, sizeof fileHeader) || !readAll(&infoHeader, sizeof infoHeader) || !HeadersUsable())
    throw std::runtime_error(kBadBmpText);
  // Skip whatever lies between the headers and the pixels (the palette, of any size).
  if (fileHeader.bfOffBits < 54 || fileHeader.bfOffBits - 54 > 1024) throw std::runtime_error(kBadBmpText);
  // Sized to the largest gap allowed above; a 256-entry palette puts the pixels at exactly 54 +
  // 1024 = 1078.
  uint8_t skipped[1024];
  if (fileHeader.bfOffBits > 54 && !readAll(skipped, fileHeader.bfOffBits - 54)) throw std::runtime_error(kBadBmpText);
  m_pending.reserve(static_cast<size_t>(RowBytes()));  // a line begun never needs more
}

// Lines come strictly in sequence from m_nextLine and the bytes kept in m_pending; count goes in
// as lines wanted and comes back as lines handed over, possibly 0.
bool CBmpStreamReader::ReadLines(uint8_t* memory, int32_t, int32_t& count) {
  const int32_t wanted = count;
  count = 0;
  if (wanted <= 0) return true;
  // A bottom-up stream can only be turned over as one whole page; read in bands it would come
  // out in the wrong order.
  if (BottomUp() && (m_nextLine != 0 || wanted != LineCount())) return false;
  // r is the stored line padded to 4 bytes, p the packed line the caller gets: 3 pixels at 24 bits
  // give r = 12, p = 9.
  const int64_t r = RowBytes();
  const int64_t p = PackedBytes();
  const int64_t total = r * wanted;
  if (total > kMaxBytes) return false;
  const size_t have = m_pending.size();  // below one line, or below the page when bottom-up
  // After every read m_pending stays below one line (top-down) or one page (bottom-up); at or
  // above that the read is refused.
  if (static_cast<int64_t>(have) >= (BottomUp() ? total : r)) return false;
  // The stream gives fewer bytes than asked while the page is still arriving: what came is
  // counted, and only whole lines are handed over.
  ULONG got = 0;
  if (BottomUp()) {
    try {
      // On failed growth the pending bytes go back to their old size, so nothing already received
      // is lost.
      m_pending.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
      m_pending.resize(have);
      return false;
    }
    HRESULT hr = m_pStream->Read(m_pending.data() + have, static_cast<ULONG>(total - have), &got);
    got = FAILED(hr) ? 0 : std::min<ULONG>(got, static_cast<ULONG>(total - have));
    m_pending.resize(have + got);
    if (FAILED(hr)) return false;
    // Page incomplete: the bytes stay pending and 0 lines are reported; three 12-byte lines
    // arriving as 20 then 16 bytes are handed over on the second call.
    if (static_cast<int64_t>(m_pending.size()) < total) return true;
    // Stored row wanted-1-i becomes output line i, and each copy drops the row padding.
    for (int32_t i = 0; i < wanted; ++i)
      std::memcpy(memory + i * p, m_pending.data() + (wanted - 1 - i) * r, static_cast<size_t>(p));
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_nextLine += wanted;
    count = wanted;
    return true;
  }
  std::unique_ptr<uint8_t[]> buffer;
  uint8_t* target = memory;
  // With padding the read lands in a staging buffer of whole padded lines, since memory holds only
  // packed lines; without padding it goes straight into memory.
  if (p != r) {
    buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
    if (!buffer) return false;
    target = buffer.get();
  }
  // The read leaves the first have bytes free for the partial line copied in below.
  if (FAILED(m_pStream->Read(target + have, static_cast<ULONG>(total - static_cast<int64_t>(have)), &got))) return false;
  got = std::min<ULONG>(got, static_cast<ULONG>(total - static_cast<int64_t>(have)));
  // The line begun by an earlier read goes in front of what this one gave.
  std::memcpy(target, m_pending.data(), have);
  const int64_t arrived = static_cast<int64_t>(have) + got;
  // With r = 12, 5 bytes pending and 30 read make 35 bytes: 2 whole lines, and 11 bytes kept for
  // the next read.
  const int32_t whole = static_cast<int32_t>(arrived / r);
  m_pending.assign(target + whole * r, target + arrived);
  if (buffer) {
    for (int32_t i = 0; i < whole; ++i) std::memcpy(memory + i * p, target + i * r, static_cast<size_t>(p));
  }
  m_nextLine += whole;
  count = whole;
  return true;
}

CBmpFileReader::CBmpFileReader(const char16_t* path) {
  m_hFile = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  bool ok = m_hFile != INVALID_HANDLE_VALUE;
  DWORD got = 0;
  ok = ok && SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN) == 0;
  ok = ok && ReadFile(m_hFile, &fileHeader, 14, &got, nullptr) && got == 14;
  ok = ok && ReadFile(m_hFile, &infoHeader, 40, &got, nullptr) && got == 40;
  if (ok) {
    DWORD high = 0;
    DWORD low = GetFileSize(m_hFile, &high);
    const int64_t size = (static_cast<int64_t>(high) << 32) | low;
    // Only 24-bit files; the file size must equal bfSize and cover headers, palette and pixels,
    // and the pixels must fit after bfOffBits.
    ok = HeadersUsable() && infoHeader.biBitCount == 24 &&
         size >= static_cast<int64_t>(PaletteEntries()) * 4 + LineCount() * RowBytes() + 54 &&
         size == fileHeader.bfSize && fileHeader.bfOffBits >= 54 &&
         fileHeader.bfOffBits + LineCount() * RowBytes() <= size;
  }
  // A throwing constructor runs no destructor, so the handle is closed here.
  if (!ok) {
    Close();
    throw std::runtime_error(kBadBmpText);
  }
}

CBmpFileReader::~CBmpFileReader() { Close(); }

void CBmpFileReader::Close() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  // Marking the handle invalid makes a second Close, as from the destructor, do nothing.
  m_hFile = INVALID_HANDLE_VALUE;
}

bool CBmpFileReader::ReadLines(uint8_t* memory, int32_t first, int32_t& count) {
  if (count <= 0) {
    count = 0;
    return true;
  }
  // Lines are read by number, so any range inside the page may be asked for; the sum is taken in
  // 64 bits so a large first cannot wrap.
  if (m_hFile == INVALID_HANDLE_VALUE || first < 0 || static_cast<int64_t>(first) + count > LineCount()) return false;
  const int64_t r = RowBytes();
  const int64_t p = static_cast<int64_t>(infoHeader.biWidth) * 3;
  std::unique_ptr<uint8_t[]> buffer;
  uint8_t* target = memory;
  if (p != r) {
    buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(count * r)]);
    if (!buffer) return false;
    target = buffer.get();
  }
  const int32_t k = BottomUp() ? count - 1 : 0;
  const int64_t index = BottomUp() ? LineCount() - (first + k) - 1 : first + k;
  const int64_t offset = fileHeader.bfOffBits + index * r;
  LONG high = static_cast<LONG>(offset >> 32);
  DWORD got = 0;
  // An all-ones return can also be a valid low offset, so it counts as failure only when
  // GetLastError reports an error.
  bool ok = SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) != 0xFFFFFFFFu ||
            GetLastError() == 0;
  ok = ok && ReadFile(m_hFile, target, static_cast<DWORD>(count * r), &got, nullptr) && got == count * r;
  if (!ok) return false;
  if (!buffer) {
    // Unpadded lines read in file order only need turning over for a bottom-up file.
    if (BottomUp()) ReverseLines(memory, count, r);
    return true;
  }
  for (int32_t i = 0; i < count; ++i) {
    // Padded lines are copied out one by one, taken in reverse for bottom-up and stripped of
    // padding.
    int32_t from = BottomUp() ? count - 1 - i : i;
    std::memcpy(memory + i * p, target + from * r, static_cast<size_t>(p));
  }
  return true;
}
