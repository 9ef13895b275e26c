// The five-line sliding window of the spatial filters; edges repeat the first and last lines.
#include "CKernelFilterNode.h"

#include <cstring>
#include <utility>

CKernelFilterNode::CKernelFilterNode(AttributeBus* bus) : CFilterNode(bus) {
  for (auto& line : window) line = std::make_unique<CLineBand>(&inputFormat);
}

CKernelFilterNode::~CKernelFilterNode() = default;

PipelineStatus CKernelFilterNode::OnOpen() {
  outputLines = inputLines = advance = edgeRepeats = 0;
  return kStatusOk;
}

PipelineStatus CKernelFilterNode::OnClose() {
  for (auto& line : window) line->Resize(0);
  return kStatusOk;
}

PipelineStatus CKernelFilterNode::ReadOneInto(CLineBand* band, int32_t& read) {
  read = 1;
  return CTransformNode::ReadLines(read, band);
}

PipelineStatus CKernelFilterNode::ReadLines(int32_t& count, CLineBand* band) {
  if (windowOff) return CTransformNode::ReadLines(count, band);
  if (count < 0) return kStatusBadArgument;
  if (outputLines == 0)
    for (auto& line : window)
      if (!line->Resize(1)) return kStatusOutOfMemory;
  if (edgeRepeats > 2) count = 0;
  const size_t lineBytes = static_cast<size_t>(inputFormat.bytesPerLine);
  int32_t i = 0;
  while (i < count) {
    if (outputLines == outputFormat.lines) {
      count = i;
      break;
    }
    if (outputLines == 0) {
      for (int k = 2; k <= 4; ++k) {
        int32_t read = 0;
        PipelineStatus status = ReadOneInto(window[k].get(), read);
        if (status != kStatusOk) return status;
        inputLines += 1;
      }
      std::memcpy(window[0]->data, window[2]->data, lineBytes);
      std::memcpy(window[1]->data, window[2]->data, lineBytes);
    }
    advance = FilterLine(band->SampleAt(0, i), window[0]->data, window[1]->data, window[2]->data, window[3]->data,
                         window[4]->data);
    outputLines += 1;
    i += 1;
    while (advance > 0) {
      advance -= 1;
      std::unique_ptr<CLineBand> oldTop = std::move(window[0]);
      for (int k = 0; k < 4; ++k) window[k] = std::move(window[k + 1]);
      window[4] = std::move(oldTop);
      int32_t read = 0;
      if (inputLines < outputFormat.lines) {
        PipelineStatus status = ReadOneInto(window[4].get(), read);
        if (status != kStatusOk) return status;
        inputLines += read;
      }
      if (read == 0) {
        if (inputLines == inputFormat.lines) {
          std::memcpy(window[4]->data, window[3]->data, lineBytes);
          edgeRepeats += 1;
          advance = 0;
        } else {
          count = i;
          edgeRepeats += 1;
        }
      }
    }
  }
  return kStatusOk;
}
