// Resource-script statements: BITMAP, ICON and CURSOR files.
#include "RcParser.h"

#include <algorithm>

namespace qxrc {

namespace {

// Resource type numbers for single images and for the group directories that list them.
constexpr uint16_t kRtCursor = 1, kRtBitmap = 2, kRtIcon = 3, kRtGroupCursor = 12, kRtGroupIcon = 14;

// Little-endian reads of a 16- or 32-bit value at a byte offset.
uint32_t Get16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

bool IsPng(const uint8_t* p, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::equal(kSignature, kSignature + 8, p);
}

}  // namespace

void RcParser::Bitmap(const RcResourceId& name, const RcLocation& where) {
  SkipMemoryOptions();
  RcLocation fileAt = Peek().where;
  std::u16string file = StringLiteral("bitmap file name");
  std::vector<uint8_t> bytes = ReadDataFile(file, fileAt);
  // A bitmap resource is the file without its 14-byte file header.
  if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') throw RcError(fileAt, "not a bitmap file");
  uint32_t headerSize = Get32(bytes, 14);
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    throw RcError(fileAt, "unknown bitmap header size " + std::to_string(headerSize));
  if (bytes.size() < 14 + headerSize) throw RcError(fileAt, "truncated bitmap file");
  std::vector<uint8_t> dib(bytes.begin() + 14, bytes.end());
  AddResource(RcResourceId::Number(kRtBitmap), name, m_language, std::move(dib), where);
}

void RcParser::IconOrCursor(const RcResourceId& name, bool cursor, const RcLocation& where) {
  SkipMemoryOptions();
  RcLocation fileAt = Peek().where;
  std::u16string file = StringLiteral(cursor ? "cursor file name" : "icon file name");
  std::vector<uint8_t> bytes = ReadDataFile(file, fileAt);
  const char* what = cursor ? "cursor" : "icon";
  // An icon or cursor file begins with a 6-byte header holding zero, the type (1 for icon, 2 for
  // cursor) and the image count. Each directory entry that follows is 16 bytes.
  if (bytes.size() < 6 || Get16(bytes, 0) != 0 || Get16(bytes, 2) != (cursor ? 2u : 1u))
    throw RcError(fileAt, cursor ? "not a cursor file" : "not an icon file");
  uint32_t count = Get16(bytes, 4);
  if (count == 0) throw RcError(fileAt, std::string("the ") + what + " file holds no image");
  if (bytes.size() < 6 + 16 * size_t(count)) throw RcError(fileAt, std::string("truncated ") + what + " directory");

  // Group directory: the file's directory with each image's offset replaced by its resource id.
  RcByteWriter group;
  group.U16(0);
  group.U16(cursor ? 2 : 1);
  group.U16(count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = 6 + 16 * size_t(i);
    uint32_t width = bytes[e], height = bytes[e + 1], colors = bytes[e + 2];
    uint32_t planes = Get16(bytes, e + 4), bitCount = Get16(bytes, e + 6);
    uint32_t size = Get32(bytes, e + 8), offset = Get32(bytes, e + 12);
    // Comparing size with bytes.size() - offset avoids computing offset + size, and the || tests
    // offset first so the subtraction cannot wrap.
    if (size < 12 || offset > bytes.size() || size > bytes.size() - offset)
      throw RcError(fileAt, std::string(what) + " image " + std::to_string(i + 1) + " lies outside the file");
    const uint8_t* image = bytes.data() + offset;
    // Planes and bit count of the image itself (the directory of a cursor holds its hot spot there).
    uint32_t imagePlanes = 1, imageBits = 32;
    // A PNG image has no DIB header to read, so 1 plane and 32 bits are assumed. Otherwise planes
    // and bit count come from offsets 12 and 14 of the image's info header.
    if (!IsPng(image, size)) {
      std::vector<uint8_t> head(image, image + 16);
      imagePlanes = Get16(head, 12);
      imageBits = Get16(head, 14);
    }
    // Each image becomes its own resource under a fresh numeric id, and the group entry refers to
    // it by that id.
    uint16_t id = m_output.NextImageId();
    RcByteWriter data;
    if (cursor) {
      data.U16(planes);    // hot spot x
      data.U16(bitCount);  // hot spot y
    }
    // A cursor image resource is the 4-byte hot spot followed by the image, which is why its group
    // entry records size + 4.
    data.Bytes(image, size);
    AddResource(RcResourceId::Number(cursor ? kRtCursor : kRtIcon), RcResourceId::Number(id), m_language, data.Take(),
                where);
    if (cursor) {
      // Cursor entries store width and height in 16 bits, with 0 meaning 256 and the height
      // doubled. A 32x32 cursor gives 32 and 64.
      group.U16(width == 0 ? 256 : width);
      group.U16((height == 0 ? 256 : height) * 2);
      group.U16(imagePlanes);
      group.U16(imageBits);
      group.U32(size + 4);
    } else {
      // Icon entries keep the file's byte-sized width, height and color count, followed by a zero
      // reserved byte. A zero plane or bit count in the directory falls back to the image header's
      // value.
      group.U8(width);
      group.U8(height);
      group.U8(colors);
      group.U8(0);
      group.U16(planes != 0 ? planes : imagePlanes);
      group.U16(bitCount != 0 ? bitCount : imageBits);
      group.U32(size);
    }
    group.U16(id);
  }
  // Both entry forms are 14 bytes, so an icon group with 2 images is 6 + 2 × 14 = 34 bytes.
  AddResource(RcResourceId::Number(cursor ? kRtGroupCursor : kRtGroupIcon), name, m_language, group.Take(), where);
}

}  // namespace qxrc
