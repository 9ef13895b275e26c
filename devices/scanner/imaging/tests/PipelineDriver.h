// Test driver: runs an image pipeline through its public calls with any input chunking and output room.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ImagePipeline.h"
#include "XformCommon.h"

namespace imaging_test {

// An item for built-in transform eXform with numeric options 0, 1, ... (each stored zero-extended).
IP_XFORM_ITEM Item(int32_t eXform, std::initializer_list<uint64_t> options = {});

// An image format; resolution in whole dots per inch for both directions.
IP_IMAGE_FORMAT Format(int32_t iPixels, int32_t iBits, int32_t iComponents, int32_t lRows = 0, int32_t dpi = 300);

struct DriveOptions {
  // Sizes of the successive input chunks, used in turn; SIZE_MAX hands over all that remains.
  std::vector<size_t> inChunks{SIZE_MAX};
  // Output room per call; 0 passes no output buffer (the pipeline discards its output).
  size_t outRoom = 1 << 20;
  // Called after every ipConvert with the pipeline and the input stream position it asked for next.
  std::function<void(IP_HANDLE, size_t)> afterCall;
};

struct DriveResult {
  WORD wCreate = 0;     // ipCreate
  WORD wSetFormat = 0;  // ipSetInputFormat
  WORD wLast = 0;       // the last ipConvert
  WORD wDestroy = 0;    // ipDestroy
  std::vector<BYTE> output;
  size_t nCalls = 0;  // ipConvert calls
  IpFatalReason eFatalReason = IP_FAIL_NONE;  // why the last ipConvert failed
  // Empty when the run followed the calling contract; otherwise what went wrong (a failed set-up
  // call, a count out of range, an output position that jumped, calls that made no progress).
  std::string error;

  bool Done() const { return error.empty() && (wLast & IP_DONE) && !(wLast & IP_FATAL_ERROR); }
  bool Fatal() const { return error.empty() && (wLast & IP_FATAL_ERROR); }
};

// Creates the pipeline, sets the format, feeds the input in chunks (then calls without input until
// the pipeline reports done or failure) and destroys it. Stops with an error after a few calls in a
// row that used and produced nothing.
DriveResult DrivePipeline(const std::vector<IP_XFORM_ITEM>& items, const IP_IMAGE_FORMAT& format,
                          const std::vector<BYTE>& input, const DriveOptions& options = {});

// Every input chunk size from 1 to the whole input (or the sizes given) with each output room.
std::vector<size_t> AllChunkSizes(size_t nInput);

// Runs the pipeline on the whole input with ample output room, then once per chunk size and output
// room: every run must end with IP_DONE and give the same bytes. The reference output is stored in
// *pWhole when given.
::testing::AssertionResult OutputIndependentOfChunking(const std::vector<IP_XFORM_ITEM>& items,
                                                       const IP_IMAGE_FORMAT& format, const std::vector<BYTE>& input,
                                                       const std::vector<size_t>& outRooms,
                                                       std::vector<BYTE>* pWhole = nullptr,
                                                       std::vector<size_t> chunkSizes = {});

}  // namespace imaging_test
