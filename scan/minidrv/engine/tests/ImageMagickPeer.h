// ImageMagick as the engine tests' independent peer: a command run on one thread (it would take
// every processor of a shared machine) with its standard output captured, and 16-bit raw pages
// passed through a list of operations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace magickpeer {

// Runs `command` (a convert or identify command line) on one thread; its standard output.
inline std::vector<uint8_t> Run(const std::string& command) {
  std::vector<uint8_t> out;
  FILE* pipe = popen(("MAGICK_THREAD_LIMIT=1 " + command).c_str(), "r");
  if (!pipe) return out;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  pclose(pipe);
  return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A page of 16-bit RGB samples (width x lines, red first) through `operations`, read back as
// 16-bit samples: three a pixel, or one with `gray`. The raw input is written to `scratch`, which
// is removed again. Empty when ImageMagick fails.
inline std::vector<uint16_t> Page16(const std::vector<uint16_t>& rgb, int32_t width, int32_t lines,
                                    const std::string& operations, bool gray, const std::filesystem::path& scratch) {
  std::vector<uint8_t> raw(rgb.size() * 2);
  for (size_t i = 0; i < rgb.size(); ++i) {
    raw[2 * i] = static_cast<uint8_t>(rgb[i] & 0xFF);
    raw[2 * i + 1] = static_cast<uint8_t>(rgb[i] >> 8);
  }
  WriteFile(scratch, raw);
  const std::vector<uint8_t> out = Run("convert -size " + std::to_string(width) + "x" + std::to_string(lines) +
                                       " -depth 16 -endian LSB 'rgb:" + scratch.string() + "' " + operations +
                                       " -depth 16 -endian LSB " + (gray ? "gray:-" : "rgb:-") + " 2>/dev/null");
  std::filesystem::remove(scratch);
  const size_t samples = static_cast<size_t>(width) * lines * (gray ? 1 : 3);
  if (out.size() != samples * 2) return {};
  std::vector<uint16_t> v(samples);
  for (size_t i = 0; i < samples; ++i) v[i] = static_cast<uint16_t>(out[2 * i] | out[2 * i + 1] << 8);
  return v;
}

}  // namespace magickpeer
