// Fuzzing entry for the profile unpacker and tokeniser.
#include "SpfFuzzEntry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CScannerProfile.h"
#include "platform/Com.h"
#include "SpfUnpack.h"

namespace {

const char* const kKeywords[] = {"VERSION", "FB", "SLIDE", "NEG6X3", "NEGCOEFFS", "FBCOEFFS_2", "SHARP_SMOOTH_2",
                                 "DARK_VALUES_2", "DEFAULTS", "EXCLUSION_AREAS", "JPEG_QFACTOR_24", "fb"};

}  // namespace

int SpfFuzzOne(const uint8_t* data, size_t size) {
  std::vector<SpfNode> table(kSpfNodeTableSize);
  // Guard bytes after the area show a write past its end.
  std::vector<char> text(kProfileTextSize + 16, '\x5A');
  // A stream over the fuzz input, read from its start.
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return 0;
  if (FAILED(stream->Write(data, static_cast<ULONG>(size), nullptr)) ||
      FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr))) {
    stream->Release();
    return 0;
  }
  int32_t result = UnpackSPFStream(table.data(), stream, text.data(), kProfileTextSize);
  stream->Release();
  if (result < 0 || result > 4) std::abort();
  if (std::memchr(text.data(), 0, kProfileTextSize) == nullptr) std::abort();
  for (size_t i = kProfileTextSize; i < text.size(); ++i)
    if (text[i] != '\x5A') std::abort();

  // The same bytes as a profile text.
  std::vector<char> plain(data, data + std::min<size_t>(size, kProfileTextSize - 1));
  plain.push_back('\0');
  std::vector<double> values(64);
  for (const char* keyword : kKeywords)
    for (uint16_t count : {1, 9, 17, 64}) CScannerProfile::GetValues(keyword, "", values.data(), count, plain.data());
  CScannerProfile::GetValues("FB", "TS", values.data(), 9, plain.data());
  return 0;
}
