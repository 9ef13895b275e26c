// Test support for the JPEG decoder: synthetic pictures, libjpeg-turbo as encoder and oracle, stream
// surgery and a driver that runs the decoding transform through its slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImagePipeline.h"

namespace jpegtest {

using Bytes = std::vector<uint8_t>;

struct Picture {
  int width = 0;
  int height = 0;
  int comps = 0;  // 1 grey, 3 RGB (or YCbCr when decoded)
  Bytes px;       // rows of width × comps bytes
};

// A picture with smooth gradients, hard edges, fine lines and a little noise, from a seed.
Picture MakePicture(int width, int height, int comps, uint32_t seed);

struct EncodeOptions {
  int quality = 75;
  int h0 = 1, v0 = 1;      // luminance sampling factors (chrominance 1 × 1)
  int restartMcus = 0;     // restart interval in MCUs (0 none)
  bool progressive = false;
  bool grey16Factors = false;  // a grey frame whose one component claims 2 × 2 sampling
  // Replaces the quantisation tables (natural order, used as they are) when not empty.
  std::vector<unsigned> lumQuant, chromQuant;
  // Replaces the luminance AC table (counts per length, symbols) when not empty.
  std::vector<uint8_t> lumAcCounts, lumAcSymbols;
};

// Encodes with libjpeg-turbo (baseline Huffman tables of T.81 Annex K unless replaced).
Bytes Encode(const Picture& pic, const EncodeOptions& opt);

// Decodes with libjpeg-turbo to grey or YCbCr without smoothing upsampling, with its fast integer
// IDCT (fastIdct) or its accurate one; returns false (and the message) when libjpeg-turbo refuses.
bool ReferenceDecode(const Bytes& jpeg, Picture* out, bool fastIdct, std::string* error = nullptr);

// Decodes to RGB with libjpeg-turbo, fast integer IDCT, no smoothing upsampling.
bool ReferenceDecodeRgb(const Bytes& jpeg, Picture* out);

// Offset of the first byte after the segment of marker code (0xFF code), or npos; and of the segment.
size_t FindMarker(const Bytes& jpeg, uint8_t code, size_t from = 0);

// A segment as bytes: marker, 16-bit length, payload.
Bytes Segment(uint8_t code, const Bytes& payload);

// Replaces or inserts bytes.
Bytes Splice(const Bytes& s, size_t at, size_t remove, const Bytes& insert);

// The resolution of the input format that RunSlots gives the transform (123 dpi).
constexpr int32_t kGivenResolution = 123 << 16;

struct SlotRun {
  WORD headerResult = 0;
  WORD lastResult = 0;     // the last conversion result
  bool inputError = false;  // some conversion result carried IP_INPUT_ERROR
  bool newPage = false;     // some conversion result carried IP_NEW_OUTPUT_PAGE
  bool hung = false;        // the call budget ran out
  IP_IMAGE_FORMAT format{};
  Bytes out;
  size_t calls = 0;
};

// Runs ipXformJpegDecode through its slots the way the pipeline drives a first transform: the
// header from the first 17000 bytes, then input offered in chunks of chunk bytes (bytes left
// unused are offered again, none while the transform is not ready), then calls without input until
// it reports done. outRoom is the output room per call (0: the minimum output size).
SlotRun RunSlots(const Bytes& jpeg, size_t chunk, DWORD opt0 = 0, DWORD opt1 = 0, DWORD outRoom = 0);

}  // namespace jpegtest
