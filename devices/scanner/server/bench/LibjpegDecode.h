// libjpeg-turbo's decoding of a whole JPEG stream to RGB: the peer the scan benchmarks compare with.
#pragma once

#include <jpeglib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scanbench {

// Decodes `stream` (a baseline JPEG the benchmark made or the device sent) to packed RGB rows in
// `rgb`, which is resized to width x height x 3 when it differs.
inline void LibjpegDecodeRgb(const std::vector<uint8_t>& stream, std::vector<uint8_t>& rgb) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  const size_t stride = size_t(d.output_width) * 3;
  rgb.resize(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = rgb.data() + size_t(d.output_scanline) * stride;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

}  // namespace scanbench
