// Fuzzing entry for the asynchronous UI host's reading of requests.
#include "AsyncUiRequestFuzzEntry.h"

#include <cstdlib>
#include <vector>

#include "platform/internal/AsyncUiHost.h"

int AsyncUiRequestFuzzOne(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that any read past the end is reported.
  std::vector<BYTE> bytes(data, data + size);
  platform::asyncui::ParsedRequest request;
  if (platform::asyncui::ReadRequest(bytes.data(), bytes.size(), &request)) {
    if (request.record < bytes.data() || request.record + request.recordSize > bytes.data() + bytes.size()) std::abort();
    platform::asyncui::IsBareFileName(request.dll);
    std::u16string reply(request.dll);
    reply += request.entryPoint;
    if (platform::asyncui::ReplyText(reply).find(u"<CustomData>") == std::u16string::npos) std::abort();
  }
  return 0;
}
