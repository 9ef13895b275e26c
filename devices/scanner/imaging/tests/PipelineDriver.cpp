// Test driver: runs an image pipeline through its public calls with any input chunking and output room.
#include "PipelineDriver.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace imaging_test {

// Zeroes the item, then stores the options in order as qwords in aXformInfo; any beyond
// IP_XFORM_OPTIONS are dropped.
IP_XFORM_ITEM Item(int32_t eXform, std::initializer_list<uint64_t> options) {
  IP_XFORM_ITEM item;
  memset(&item, 0, sizeof(item));
  item.eXform = eXform;
  int i = 0;
  for (uint64_t v : options) {
    if (i >= IP_XFORM_OPTIONS) break;
    item.aXformInfo[i++].qword = v;
  }
  return item;
}

// Sets the same dpi for both directions, one page and iPageNum -1.
IP_IMAGE_FORMAT Format(int32_t iPixels, int32_t iBits, int32_t iComponents, int32_t lRows, int32_t dpi) {
  IP_IMAGE_FORMAT f;
  f.iPixelsPerRow = iPixels;
  f.iBitsPerPixel = iBits;
  f.iComponentsPerPixel = iComponents;
  f.lHorizDPI = dpi;
  f.lVertDPI = dpi;
  f.lNumRows = lRows;
  f.iNumPages = 1;
  f.iPageNum = -1;
  return f;
}

// Calls ipConvert until IP_DONE, a fatal error or a failed protocol check, recording every call.
// After a successful ipCreate, each exit path destroys the handle and keeps the result in
// wDestroy.
DriveResult DrivePipeline(const std::vector<IP_XFORM_ITEM>& items, const IP_IMAGE_FORMAT& format,
                          const std::vector<BYTE>& input, const DriveOptions& options) {
  DriveResult res;
  std::vector<IP_XFORM_ITEM> list = items;
  IP_HANDLE h = nullptr;
  res.wCreate = ipCreate((WORD)list.size(), list.data(), 0, &h);
  if (res.wCreate != IP_DONE) {
    res.error = "ipCreate failed";
    if (h != nullptr) res.wDestroy = ipDestroy(h);
    return res;
  }
  IP_IMAGE_FORMAT fmt = format;
  res.wSetFormat = ipSetInputFormat(h, &fmt);
  if (res.wSetFormat != IP_DONE) {
    res.error = "ipSetInputFormat failed";
    res.wDestroy = ipDestroy(h);
    return res;
  }

  // Holds at least one byte so data() stays valid, though an outRoom of 0 passes a null output
  // pointer.
  std::vector<BYTE> outBuf(std::max<size_t>(options.outRoom, 1));
  // With no chunk list, each call offers all remaining input as one SIZE_MAX chunk. Listed sizes
  // cycle per call that offers input: {3,5} on 10 bytes offers 3, 5, then 2 when each chunk is
  // fully used.
  const std::vector<size_t> chunks = options.inChunks.empty() ? std::vector<size_t>{SIZE_MAX} : options.inChunks;
  size_t iChunk = 0;
  size_t pos = 0;
  int nIdle = 0;
  std::ostringstream err;
  for (;;) {
    PBYTE pbIn = nullptr;
    DWORD dwAvail = 0;
    // Once pos reaches the end, calls pass a null pointer and zero bytes.
    if (pos < input.size()) {
      const size_t want = chunks[iChunk++ % chunks.size()];
      dwAvail = (DWORD)std::min(want, input.size() - pos);
      pbIn = const_cast<PBYTE>(input.data()) + pos;
    }
    // Preset so that an output ipConvert leaves unwritten fails the checks below instead of
    // reading as zero.
    DWORD dwUsed = 0xDEADBEEF, dwNextPos = 0xDEADBEEF, dwProduced = 0xDEADBEEF, dwOutPos = 0xDEADBEEF;
    PBYTE pbOut = options.outRoom > 0 ? outBuf.data() : nullptr;
    const WORD r = ipConvert(h, dwAvail, pbIn, &dwUsed, &dwNextPos, (DWORD)options.outRoom, pbOut, &dwProduced,
                             &dwOutPos);
    res.nCalls++;
    res.wLast = r;
    // With no output buffer nothing can be produced, so the reported count is ignored.
    if (pbOut == nullptr) {
      dwProduced = 0;
    } else if (dwProduced > options.outRoom) {
      err << "call " << res.nCalls << ": produced " << dwProduced << " bytes into " << options.outRoom;
      break;
    } else if (dwProduced > 0 && dwOutPos != res.output.size()) {
      err << "call " << res.nCalls << ": output position " << dwOutPos << ", expected " << res.output.size();
      break;
    }
    if (dwUsed > dwAvail) {
      err << "call " << res.nCalls << ": used " << dwUsed << " of " << dwAvail << " bytes";
      break;
    }
    // Output from a fatal call is not appended.
    if (r & IP_FATAL_ERROR) {
      res.eFatalReason = ipLastFatalReason(h);
      break;
    }
    res.output.insert(res.output.end(), outBuf.begin(), outBuf.begin() + (pbOut ? dwProduced : 0));
    // pos follows the pipeline's reported next position; calls without input leave it unchanged.
    if (pbIn != nullptr) pos = dwNextPos;
    if (options.afterCall) options.afterCall(h, pos);
    if (r & IP_DONE) break;
    // With an output buffer, three consecutive calls that neither consume nor produce count as a
    // stall; any progress resets the count.
    if (dwUsed == 0 && dwProduced == 0 && pbOut != nullptr) {
      if (++nIdle >= 3) {
        err << "call " << res.nCalls << ": three calls in a row used and produced nothing (input at " << pos
            << " of " << input.size() << ")";
        break;
      }
    } else {
      nIdle = 0;
    }
    // Without an output buffer progress cannot be seen, so calls are capped at 4 × input + 1000,
    // e.g. 1400 for 100 bytes.
    if (pbOut == nullptr && res.nCalls > 4 * input.size() + 1000) {
      err << "no end after " << res.nCalls << " calls without an output buffer";
      break;
    }
  }
  res.error = err.str();
  res.wDestroy = ipDestroy(h);
  // An earlier error takes precedence over a failed ipDestroy.
  if (res.error.empty() && res.wDestroy != IP_DONE) res.error = "ipDestroy failed";
  return res;
}

// Returns sizes 1 through nInput, or none for nInput 0.
std::vector<size_t> AllChunkSizes(size_t nInput) {
  std::vector<size_t> sizes;
  for (size_t n = 1; n <= nInput; n++) sizes.push_back(n);
  return sizes;
}

::testing::AssertionResult OutputIndependentOfChunking(const std::vector<IP_XFORM_ITEM>& items,
                                                       const IP_IMAGE_FORMAT& format, const std::vector<BYTE>& input,
                                                       const std::vector<size_t>& outRooms, std::vector<BYTE>* pWhole,
                                                       std::vector<size_t> chunkSizes) {
  // The one-chunk run with default options is the reference; every pairing of output room and
  // chunk size must finish and match it byte for byte.
  const DriveResult whole = DrivePipeline(items, format, input);
  if (!whole.Done())
    return ::testing::AssertionFailure() << "the whole input did not convert: result 0x" << std::hex << whole.wLast
                                         << std::dec << " " << whole.error;
  if (pWhole != nullptr) *pWhole = whole.output;
  // For empty input AllChunkSizes gives no sizes, so only the reference run is checked.
  if (chunkSizes.empty()) chunkSizes = AllChunkSizes(input.size());
  for (size_t room : outRooms) {
    for (size_t chunk : chunkSizes) {
      DriveOptions opt;
      opt.inChunks = {chunk};
      opt.outRoom = room;
      const DriveResult run = DrivePipeline(items, format, input, opt);
      if (!run.Done())
        return ::testing::AssertionFailure() << "chunks of " << chunk << " bytes, output room " << room
                                             << ": result 0x" << std::hex << run.wLast << std::dec << " "
                                             << run.error;
      if (run.output != whole.output) {
        // k ends at the first differing byte, or at the shorter length when one output is a prefix
        // of the other.
        size_t k = 0;
        while (k < run.output.size() && k < whole.output.size() && run.output[k] == whole.output[k]) k++;
        return ::testing::AssertionFailure() << "chunks of " << chunk << " bytes, output room " << room << ": "
                                             << run.output.size() << " bytes against " << whole.output.size()
                                             << ", first difference at byte " << k;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace imaging_test
