// Pictures of scans for tests and demo programs: a framed test page and an RGB PNG writer.
#include "ScanPictures.h"

#include <png.h>

#include <cstdio>

namespace qxsim {

Image FramedPage(int width, int height, uint8_t seed) {
  Image img;
  img.width = width;
  img.height = height;
  img.pixels.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = img.pixels.data() + (size_t(y) * width + x) * 3;
      bool frame = x < 4 || y < 4 || x >= width - 4 || y >= height - 4;
      p[0] = frame ? 0 : uint8_t(x * 255 / width);
      // From the seed at the top to 255 at the bottom: a gradient that wraps would repeat the top.
      p[1] = frame ? 0 : uint8_t(seed + (int64_t(y) * (255 - seed)) / height);
      p[2] = frame ? 0 : uint8_t(seed + ((x / 16 + y / 16) % 2) * 90);
    }
  return img;
}

bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  if (width <= 0 || height < 0 || rgb.size() < size_t(width) * size_t(height) * 3) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace qxsim
