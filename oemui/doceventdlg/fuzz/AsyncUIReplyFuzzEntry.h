// Fuzzing entry for the reply texts of the asynchronous UI channel.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads `data` as a reply text (UTF-16 units) through the reply rules and through a callback that
// receives it as OnEventNotify and then as ChannelClosed data; 0 always (faults show as sanitizer
// reports or an abort when the callback and the rules disagree).
int AsyncUIReplyFuzzOne(const uint8_t* data, size_t size);
