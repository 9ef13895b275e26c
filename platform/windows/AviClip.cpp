// The animation control's clip reader: RIFF AVI chunks, the first video stream, its frames.
#include "AviClip.h"

#include <algorithm>
#include <cstring>

namespace platform::win {

namespace {

uint32_t Get16(const BYTE* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Get32(const BYTE* p) { return Get16(p) | (Get16(p + 2) << 16); }
bool Is(const BYTE* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

// One chunk inside a container: its id, its data and where the next one starts.
struct Chunk {
  const BYTE* id;
  const BYTE* data;
  size_t size;
};

// Walks the chunks of [p, p + n); false when a chunk reaches past the container. A pad byte after
// an odd-sized last chunk may be missing.
template <class Visit>
bool EachChunk(const BYTE* p, size_t n, Visit visit) {
  size_t at = 0;
  while (n - at >= 8) {
    size_t size = Get32(p + at + 4);
    if (size > n - at - 8) return false;
    if (!visit(Chunk{p + at, p + at + 8, size})) return false;
    at += 8 + size;
    if (at == n) return true;
    at += size & 1;
    if (at > n) return true;
  }
  return true;
}

struct Layout {
  uint32_t microSecPerFrame = 0;
  bool haveVideo = false;
  int videoStream = -1;
  uint32_t scale = 0, rate = 0, length = 0;
  const BYTE* format = nullptr;
  size_t formatSize = 0;
  std::vector<Chunk> frames;
};

bool ReadStreamList(const BYTE* p, size_t n, int index, Layout& layout) {
  const BYTE* header = nullptr;
  size_t headerSize = 0;
  const BYTE* format = nullptr;
  size_t formatSize = 0;
  if (!EachChunk(p, n, [&](const Chunk& c) {
        if (Is(c.id, "strh") && !header) header = c.data, headerSize = c.size;
        else if (Is(c.id, "strf") && !format) format = c.data, formatSize = c.size;
        return true;
      }))
    return false;
  if (layout.haveVideo || !header || headerSize < 36 || !Is(header, "vids")) return true;
  layout.haveVideo = true;
  layout.videoStream = index;
  layout.scale = Get32(header + 20);
  layout.rate = Get32(header + 24);
  layout.length = Get32(header + 32);
  layout.format = format;
  layout.formatSize = formatSize;
  return true;
}

bool ReadHeaderList(const BYTE* p, size_t n, Layout& layout) {
  int streams = 0;
  return EachChunk(p, n, [&](const Chunk& c) {
    if (Is(c.id, "avih")) {
      if (c.size >= 4) layout.microSecPerFrame = Get32(c.data);
      return true;
    }
    if (Is(c.id, "LIST") && c.size >= 4 && Is(c.data, "strl")) return ReadStreamList(c.data + 4, c.size - 4, streams++, layout);
    return true;
  });
}

// The frame chunks of the video stream ("NNdb" or "NNdc", NN its number), also inside "rec " lists.
bool ReadMovieList(const BYTE* p, size_t n, const char tag[2], Layout& layout, int depth) {
  return EachChunk(p, n, [&](const Chunk& c) {
    if (Is(c.id, "LIST") && c.size >= 4 && Is(c.data, "rec ") && depth == 0)
      return ReadMovieList(c.data + 4, c.size - 4, tag, layout, depth + 1);
    if (c.id[0] == tag[0] && c.id[1] == tag[1] && c.id[2] == 'd' && (c.id[3] == 'b' || c.id[3] == 'c')) {
      if (layout.frames.size() >= kAviMaxFrames) return false;
      layout.frames.push_back(c);
    }
    return true;
  });
}

}  // namespace

bool ReadAviClip(const BYTE* data, size_t size, AviClip& out) {
  out = AviClip{};
  if (!data || size < 12 || size > kAviMaxFileSize || !Is(data, "RIFF") || !Is(data + 8, "AVI ")) return false;
  size_t riff = Get32(data + 4);
  if (riff < 4 || riff > size - 8) return false;
  Layout layout;
  const BYTE* movie = nullptr;
  size_t movieSize = 0;
  if (!EachChunk(data + 12, riff - 4, [&](const Chunk& c) {
        if (!Is(c.id, "LIST") || c.size < 4) return true;
        if (Is(c.data, "hdrl")) return ReadHeaderList(c.data + 4, c.size - 4, layout);
        if (Is(c.data, "movi") && !movie) movie = c.data + 4, movieSize = c.size - 4;
        return true;
      }))
    return false;
  if (!layout.haveVideo || !movie || !layout.format || layout.formatSize < 40) return false;

  // The format: a BITMAPINFOHEADER and its colour table, all inside the stream's format chunk.
  const BYTE* f = layout.format;
  uint32_t headerSize = Get32(f);
  int32_t width = int32_t(Get32(f + 4)), height = int32_t(Get32(f + 8));
  uint32_t planes = Get16(f + 12), bpp = Get16(f + 14), compression = Get32(f + 16), used = Get32(f + 32);
  if (headerSize < 40 || headerSize > layout.formatSize || planes != 1) return false;
  bool rle = compression == 1;  // BI_RLE8
  if (!(compression == 0 && (bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) && !(rle && bpp == 8)) return false;
  bool topDown = height < 0;
  LONG rows = topDown ? -LONG(height) : LONG(height);
  if (width < 1 || width > kAviMaxSide || rows < 1 || rows > kAviMaxSide || (rle && topDown)) return false;
  size_t colors = bpp == 8 ? (used ? used : 256) : 0;
  if (colors > 256 || (layout.formatSize - headerSize) / 4 < colors) return false;

  char tag[2] = {char('0' + layout.videoStream / 10 % 10), char('0' + layout.videoStream % 10)};
  if (layout.videoStream > 99 || !ReadMovieList(movie, movieSize, tag, layout, 0)) return false;
  size_t count = layout.frames.size();
  if (count == 0 || layout.length > count) return false;
  if (layout.length) count = layout.length;
  size_t pixels = size_t(width) * size_t(rows);
  if (pixels > kAviMaxPixels / count) return false;

  // The uncompressed frames read through the DIB decoder with the format as their header; the
  // header given to it is the plain 40-byte one with the table right after it.
  std::vector<BYTE> header(40 + colors * 4);
  std::memcpy(header.data(), f, 40);
  uint32_t forty = 40;
  std::memcpy(header.data(), &forty, 4);
  if (colors) std::memcpy(header.data() + 40, f + headerSize, colors * 4);
  out.width = width;
  out.height = rows;
  out.frames.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const Chunk& c = layout.frames[i];
    BitmapObject frame;
    if (c.size == 0) {
      // A dropped frame: the one before shows again.
      if (out.frames.empty()) return false;
      out.frames.push_back(out.frames.back());
      continue;
    }
    if (rle) {
      if (!out.frames.empty()) frame = out.frames.back();
      if (!DecodeRle8Over(header.data() + 40, colors, c.data, c.size, width, rows, frame)) return false;
    } else {
      std::vector<BYTE> plain = header;
      uint32_t none = 0;
      std::memcpy(plain.data() + 16, &none, 4);
      if (!DecodeDibBits(plain.data(), plain.size(), c.data, c.size, frame)) return false;
    }
    if (frame.width != width || frame.height != rows || frame.pixels.size() != pixels) return false;
    out.frames.push_back(std::move(frame));
  }
  uint64_t ms = layout.microSecPerFrame ? layout.microSecPerFrame / 1000
                : layout.rate             ? uint64_t(layout.scale) * 1000 / layout.rate
                                          : 100;
  out.msPerFrame = DWORD(std::clamp<uint64_t>(ms, 1, 60000));
  return true;
}

}  // namespace platform::win
