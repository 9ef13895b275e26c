// Test hooks: writing small AVI clips.
#include "platform/testing/AviClips.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform::testing {

namespace {

// Writes the low 16 bits of v in little-endian order, low byte first, so 0x12345 becomes the bytes
// 0x45, 0x23.
void AviPut16(std::vector<BYTE>& out, uint32_t v) {
  out.push_back(BYTE(v));
  out.push_back(BYTE(v >> 8));
}
void AviPut32(std::vector<BYTE>& out, uint32_t v) {
  AviPut16(out, v & 0xFFFF);
  AviPut16(out, v >> 16);
}
// Copies exactly four characters and no terminator, so id must point at four or more characters,
// as in "RIFF".
void AviPutId(std::vector<BYTE>& out, const char* id) { out.insert(out.end(), id, id + 4); }
// Overwrites four bytes already in out, little-endian, starting at offset at. It patches sizes
// that are known only once the rest is written, so at + 4 must not exceed out.size().
void AviSet32(std::vector<BYTE>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = BYTE(v >> (8 * i));
}

// Appends a chunk (id, size, data, pad byte); returns where its data starts.
size_t AviChunk(std::vector<BYTE>& out, const char* id, const std::vector<BYTE>& data) {
  // The size field counts only the data, not the pad byte. Five data bytes write a size of 5 and
  // take 4 + 4 + 5 + 1 = 14 bytes in out.
  AviPutId(out, id);
  AviPut32(out, uint32_t(data.size()));
  size_t at = out.size();
  out.insert(out.end(), data.begin(), data.end());
  // RIFF chunks start on even offsets, so data of odd length gets one zero pad byte.
  if (data.size() & 1) out.push_back(0);
  return at;
}
// Builds only the body of a LIST: the four-character kind followed by the body. The caller wraps
// it with AviChunk(out, "LIST", ...).
std::vector<BYTE> AviList(const char* kind, const std::vector<BYTE>& body) {
  std::vector<BYTE> out;
  AviPutId(out, kind);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// One frame's bits: bottom-up rows, each padded to four bytes (uncompressed) or run-length rows.
std::vector<BYTE> AviFrameBits(const AviClipSpec& spec, const std::vector<BYTE>& frame) {
  std::vector<BYTE> bits;
  // A frame whose byte count is not width * height gives empty bits. MakeAviClip still writes it
  // as a zero-size chunk with its own index entry.
  if (frame.size() != size_t(spec.width) * size_t(spec.height)) return bits;  // an empty chunk
  size_t w = size_t(spec.width);
  // Rows go out from the bottom row up to row 0, the top row of the frame as given.
  for (LONG row = spec.height - 1; row >= 0; --row) {
    const BYTE* line = frame.data() + size_t(row) * w;
    if (spec.format == AviClipSpec::Rle8) {
      for (size_t x = 0; x < w;) {
        size_t run = 1;
        while (x + run < w && run < 255 && line[x + run] == line[x]) ++run;
        bits.push_back(BYTE(run));
        bits.push_back(line[x]);
        x += run;
      }
      bits.push_back(0);
      // Every row ends with the escape 0, 0, except the last one written (row 0), which ends with
      // 0, 1.
      bits.push_back(row == 0 ? 1 : 0);  // end of line, end of picture after the top row
      continue;
    }
    size_t start = bits.size();
    for (size_t x = 0; x < w; ++x) {
      if (spec.format == AviClipSpec::Rgb8) {
        bits.push_back(line[x]);
      } else {
        // An index outside the palette gives colour 0. The three bytes go out low byte first, so
        // 0x10346E is written as 0x6E, 0x34, 0x10.
        uint32_t c = line[x] < spec.palette.size() ? spec.palette[line[x]] : 0;
        bits.push_back(BYTE(c));
        bits.push_back(BYTE(c >> 8));
        bits.push_back(BYTE(c >> 16));
      }
    }
    while ((bits.size() - start) % 4) bits.push_back(0);
  }
  return bits;
}

}  // namespace

std::vector<BYTE> MakeAviClip(const AviClipSpec& spec) {
  // Rgb8 and Rle8 both count as indexed: 8 bits per pixel with the palette stored in strf. Only
  // Rgb24 uses 24 bits and no palette.
  bool indexed = spec.format != AviClipSpec::Rgb24;
  uint32_t bpp = indexed ? 8 : 24;
  std::vector<std::vector<BYTE>> bits;
  size_t largest = 0;
  for (const auto& frame : spec.frames) {
    bits.push_back(AviFrameBits(spec, frame));
    // The largest frame's byte count is used as the buffer size in avih, as the buffer size in
    // strh and as the image size in strf.
    largest = std::max(largest, bits.back().size());
  }
  uint32_t frames = uint32_t(spec.frames.size());

  std::vector<BYTE> avih;
  AviPut32(avih, spec.microSecPerFrame);
  AviPut32(avih, 0);  // max bytes per second
  AviPut32(avih, 0);  // padding granularity
  AviPut32(avih, 0x10);  // AVIF_HASINDEX
  AviPut32(avih, frames);
  AviPut32(avih, 0);  // initial frames
  AviPut32(avih, 1);  // streams
  AviPut32(avih, uint32_t(largest));
  AviPut32(avih, uint32_t(spec.width));
  AviPut32(avih, uint32_t(spec.height));
  for (int i = 0; i < 4; ++i) AviPut32(avih, 0);

  std::vector<BYTE> strh;
  AviPutId(strh, "vids");
  AviPutId(strh, spec.format == AviClipSpec::Rle8 ? "RLE " : "DIB ");
  AviPut32(strh, 0);  // flags
  AviPut16(strh, 0);  // priority
  AviPut16(strh, 0);  // language
  AviPut32(strh, 0);  // initial frames
  // Scale is microSecPerFrame and rate is 1000000, so frames per second equal rate / scale. A
  // value of 100000 gives 10 frames per second.
  AviPut32(strh, spec.microSecPerFrame);  // scale / rate = seconds a frame
  AviPut32(strh, 1000000);
  AviPut32(strh, 0);  // start
  AviPut32(strh, frames);
  AviPut32(strh, uint32_t(largest));
  AviPut32(strh, 0xFFFFFFFF);  // quality
  AviPut32(strh, 0);  // sample size
  for (int i = 0; i < 2; ++i) AviPut16(strh, 0);
  AviPut16(strh, uint32_t(spec.width));
  AviPut16(strh, uint32_t(spec.height));

  std::vector<BYTE> strf;
  // The format chunk is a 40-byte bitmap header. Its compression field is 1 for Rle8 and 0 for the
  // other formats, and its image size is the largest frame.
  AviPut32(strf, 40);
  AviPut32(strf, uint32_t(spec.width));
  AviPut32(strf, uint32_t(spec.height));
  AviPut16(strf, 1);
  AviPut16(strf, bpp);
  AviPut32(strf, spec.format == AviClipSpec::Rle8 ? 1 : 0);
  AviPut32(strf, uint32_t(largest));
  AviPut32(strf, 0);
  AviPut32(strf, 0);
  // The colour count equals the palette size. Each entry is written with its top byte cleared.
  AviPut32(strf, indexed ? uint32_t(spec.palette.size()) : 0);
  AviPut32(strf, 0);
  if (indexed)
    for (uint32_t c : spec.palette) AviPut32(strf, c & 0xFFFFFF);

  std::vector<BYTE> strl;
  AviChunk(strl, "strh", strh);
  AviChunk(strl, "strf", strf);
  std::vector<BYTE> hdrl;
  AviChunk(hdrl, "avih", avih);
  AviChunk(hdrl, "LIST", AviList("strl", strl));

  std::vector<BYTE> movi;
  std::vector<BYTE> idx1;
  const char* id = spec.format == AviClipSpec::Rle8 ? "00dc" : "00db";
  for (const auto& b : bits) {
    // Index offsets count from the "movi" kind that AviList puts before the chunks, hence the +4.
    // The first frame's offset is therefore 4.
    size_t offset = movi.size() + 4;  // from the "movi" kind
    AviChunk(movi, id, b);
    AviPutId(idx1, id);
    AviPut32(idx1, 0x10);  // AVIIF_KEYFRAME
    AviPut32(idx1, uint32_t(offset));
    AviPut32(idx1, uint32_t(b.size()));
  }

  std::vector<BYTE> out;
  AviPutId(out, "RIFF");
  // This is a placeholder for the RIFF size. AviSet32 at the end fills it with the total size
  // minus 8, the bytes of "RIFF" and the size field itself.
  AviPut32(out, 0);
  AviPutId(out, "AVI ");
  AviChunk(out, "LIST", AviList("hdrl", hdrl));
  AviChunk(out, "LIST", AviList("movi", movi));
  AviChunk(out, "idx1", idx1);
  AviSet32(out, 4, uint32_t(out.size() - 8));
  return out;
}

AviClipSpec SearchClipSpec() {
  AviClipSpec spec;
  spec.width = 64;
  spec.height = 40;
  spec.microSecPerFrame = 100000;
  spec.format = AviClipSpec::Rle8;
  // 0 background (left out when transparent), 1 body, 2 dark edge, 3 sheet, 4 light, 5 slot.
  spec.palette = {0x008080, 0xA0A0A0, 0x404040, 0xFFFFFF, 0x10346E, 0x202020};
  // Fills the half-open rectangle [x0, x1) × [y0, y1). y counts from the top of the frame, and
  // AviFrameBits later writes the rows bottom-up.
  auto fill = [&](std::vector<BYTE>& f, int x0, int y0, int x1, int y1, BYTE c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) f[size_t(y) * size_t(spec.width) + size_t(x)] = c;
  };
  for (int i = 0; i < 8; ++i) {
    std::vector<BYTE> f(size_t(spec.width) * size_t(spec.height), 0);
    // top runs from 9 at frame 0 down to 2 at frame 7, so the sheet's upper edge climbs seven
    // rows.
    int top = 2 + (7 - i);  // the sheet rises out of the printer
    fill(f, 19, top - 1, 45, 16, 2);
    fill(f, 20, top, 44, 16, 3);
    // Later fills overwrite earlier ones, so the body drawn from row 14 down covers the lower end
    // of the sheet.
    fill(f, 8, 14, 56, 36, 2);
    fill(f, 9, 15, 55, 35, 1);
    fill(f, 16, 18, 48, 20, 5);
    // The light moves 5 pixels right each frame: x 12..15 at frame 0 and x 47..50 at frame 7.
    fill(f, 12 + 5 * i, 28, 16 + 5 * i, 32, 4);  // the light runs along the front
    spec.frames.push_back(std::move(f));
  }
  return spec;
}

}  // namespace platform::testing
