// The front end's image callback: header, band and end messages of a processed page.
#pragma once

#include <cstdint>

class IImageCallback {
 public:
  virtual ~IImageCallback() = default;
  // message 1 header (the receiver may change the bytes, they are the engine's copy), 2 band,
  // 3 end; reserved is 0; data is valid during the call only. An answer of 1 asks the engine to
  // cancel; any other answer lets it go on.
  virtual int32_t ImageCallback(uint32_t message, uint32_t reserved, uint32_t percent, uint32_t length, uint8_t* data) = 0;
};
