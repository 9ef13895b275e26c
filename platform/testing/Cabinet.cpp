// Test fixtures: cabinets of one stored or MSZIP folder (platform/testing/Cabinet.h).
#include "platform/testing/Cabinet.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "platform/Platform.h"

namespace platform::testing {

namespace {

constexpr size_t kCabBlock = 32768;  // uncompressed bytes per data block

// Only the low 16 bits are written, low byte first. Callers pass size_t counts, so values above
// 65535 keep only their low half.
void Put16(std::vector<BYTE>& out, size_t value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}
void Put32(std::vector<BYTE>& out, size_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, (value >> 16) & 0xFFFF);
}
void Set32(std::vector<BYTE>& out, size_t at, size_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
}

// One MSZIP block: "CK" and a raw deflate stream of the block's bytes, ended.
std::vector<BYTE> MsZipBlock(const BYTE* data, size_t size) {
  z_stream z{};
  // Window bits of -15 select raw deflate with no zlib header or checksum, which is what follows
  // the "CK" signature.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The buffer is sized from deflateBound plus slack, so one Z_FINISH call can finish the block.
  // Any result other than Z_STREAM_END throws.
  std::vector<BYTE> out(2 + deflateBound(&z, static_cast<uLong>(size)) + 16);
  out[0] = 'C';
  out[1] = 'K';
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data() + 2;
  z.avail_out = static_cast<uInt>(out.size() - 2);
  int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  // Trims the buffer to the two signature bytes plus the bytes deflate produced.
  out.resize(2 + z.total_out);
  return out;
}

}  // namespace

std::vector<BYTE> BuildCabinet(const std::vector<CabinetEntry>& entries, CabinetCompression compression) {
  std::vector<BYTE> all;
  // All entries' data is joined, in entry order, into a single folder. Each file records its
  // offset into this stream below.
  for (const auto& e : entries) all.insert(all.end(), e.data.begin(), e.data.end());
  // Rounds up: 70000 bytes give 3 blocks of 32768, 32768 and 4464 bytes. With no data at all there
  // are 0 blocks.
  size_t blocks = (all.size() + kCabBlock - 1) / kCabBlock;

  std::vector<BYTE> cab{'M', 'S', 'C', 'F'};
  Put32(cab, 0);
  Put32(cab, 0);  // cbCabinet, set at the end
  Put32(cab, 0);
  Put32(cab, 0);  // coffFiles, set below
  Put32(cab, 0);
  cab.push_back(3);
  cab.push_back(1);
  Put16(cab, 1);               // one folder
  Put16(cab, entries.size());  // files
  Put16(cab, 0);               // flags
  Put16(cab, 0x5158);          // set id
  Put16(cab, 0);               // cabinet 0 of the set
  // Remembers where the folder's first-data-block field sits, so it can be patched once the file
  // entries are written.
  size_t folderAt = cab.size();
  Put32(cab, 0);  // first data block, set below
  Put16(cab, blocks);
  Put16(cab, compression == CabinetCompression::MsZip ? 1 : 0);
  // Offset 16 of the header gets the current size, which is where the file entries begin, right
  // after the single folder entry.
  Set32(cab, 16, cab.size());
  size_t offset = 0;
  for (const auto& e : entries) {
    Put32(cab, e.data.size());
    // offset is where this file starts in the joined folder data, i.e. the sum of the sizes of the
    // entries before it.
    Put32(cab, offset);
    Put16(cab, 0);       // folder 0
    Put16(cab, 0x5D8D);  // 2026-12-13
    Put16(cab, 0x7873);  // 15:51:38
    Put16(cab, 0x20);    // archive
    // The name's bytes are copied as they are, followed by one zero terminator.
    cab.insert(cab.end(), e.name.begin(), e.name.end());
    cab.push_back(0);
    offset += e.data.size();
  }
  Set32(cab, folderAt, cab.size());
  for (size_t b = 0; b < blocks; ++b) {
    size_t start = b * kCabBlock;
    // Every block holds 32768 bytes except the last, which holds the remainder.
    size_t n = std::min(kCabBlock, all.size() - start);
    std::vector<BYTE> block = compression == CabinetCompression::MsZip
                                  ? MsZipBlock(all.data() + start, n)
                                  : std::vector<BYTE>(all.begin() + static_cast<long>(start),
                                                      all.begin() + static_cast<long>(start + n));
    Put32(cab, 0);  // no checksum
    // The block's stored size goes first, then its uncompressed size n.
    Put16(cab, block.size());
    Put16(cab, n);
    cab.insert(cab.end(), block.begin(), block.end());
  }
  // The total cabinet size is patched at offset 8 once everything has been appended.
  Set32(cab, 8, cab.size());
  return cab;
}

bool WriteCabinet(const std::u16string& path, const std::vector<CabinetEntry>& entries,
                  CabinetCompression compression) {
  std::vector<BYTE> bytes = BuildCabinet(entries, compression);
  // CREATE_ALWAYS replaces any existing file. The share mode of 0 keeps others from opening the
  // file while it is written.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  // Returns true only if the whole buffer was written. On a short write the partial file stays on
  // disk.
  return ok && written == bytes.size();
}

}  // namespace platform::testing
