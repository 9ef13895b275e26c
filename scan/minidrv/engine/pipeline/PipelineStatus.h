// Status codes of the pipeline's node operations (signed 16-bit; 0 is success).
#pragma once

#include <cstdint>

using PipelineStatus = int16_t;

constexpr PipelineStatus kStatusOk = 0;
constexpr PipelineStatus kStatusCancelled = 1;
constexpr PipelineStatus kStatusOutOfMemory = 2;
constexpr PipelineStatus kStatusPageStoreFailed = 11;
constexpr PipelineStatus kStatusNoSource = 14;
constexpr PipelineStatus kStatusSourceReadFailed = 16;
constexpr PipelineStatus kStatusBadArgument = 22;
