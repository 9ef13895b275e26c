// Fuzzing entry for picture 192, range names and picture-number names.
#include "AdvColorFuzzEntry.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CAdvColorSettingDlg.h"
#include "CImageEnhancementDlg.h"

namespace {

// Builds little-endian UTF-16 from byte pairs. An odd last byte is dropped, and the extra element
// keeps the text terminated: 5 bytes give 2 characters and a zero.
std::vector<WCHAR> WideText(const uint8_t* data, size_t size) {
  std::vector<WCHAR> text(size / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size; i += 2) text[i / 2] = static_cast<WCHAR>(data[i] | (data[i + 1] << 8));
  return text;
}

}  // namespace

void AdvColorFuzzOne(const uint8_t* data, size_t size) {
  if (size < 1) return;
  // The first byte picks one of three readers.
  const uint8_t kind = data[0] % 3;
  ++data;
  --size;
  if (kind == 0) {
    // Seven signed adjustment bytes come first; the rest is the picture.
    if (size < 7) return;
    CColorAdjustEngine engine;
    int8_t v[7];
    std::memcpy(v, data, 7);
    engine.SetAdjustments(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    // An exact-size copy: a read or write past the picture's bytes is caught.
    std::vector<uint8_t> dib(data + 7, data + size);
    uint8_t* bytes = dib.empty() ? nullptr : dib.data();
    bool adjusted = CAdvColorSettingDlg::AdjustPackedDib(&engine, bytes, static_cast<DWORD>(dib.size()));
    // A DIB shorter than its 40-byte header must never be reported as adjusted.
    if (adjusted && dib.size() < 40) std::abort();
    return;
  }
  std::vector<WCHAR> text = WideText(data, size);
  if (kind == 1) {
    WCHAR low[64], high[64];
    int minimum = 0, maximum = 0;
    if (CAdvColorSettingDlg::ParseRangeName(text.data(), low, high, &minimum, &maximum)) {
      // Each 64-character buffer can hold at most 63 characters and a terminator.
      if (std::char_traits<char16_t>::length(low) > 63 || std::char_traits<char16_t>::length(high) > 63) std::abort();
    }
    CAdvColorSettingDlg::ReadLeadingNumber(text.data());
    CAdvColorSettingDlg::IsSignedInteger(text.data());
    return;
  }
  int numbers[4] = {0, 0, 0, 0};
  int read = CImageEnhancementDlg::ReadPictureNumbers(text.data(), numbers, 4);
  // The count read can never be negative or exceed the count asked for.
  if (read < 0 || read > 4) std::abort();
  int pair[2] = {0, 0};
  if (CImageEnhancementDlg::ReadPictureNumbers(text.data(), pair, 2) > 2) std::abort();
}
