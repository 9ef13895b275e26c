// The five-line sliding window of the spatial filters; edges repeat the first and last lines.
#include "CKernelFilterNode.h"

#include <cstring>
#include <utility>

CKernelFilterNode::CKernelFilterNode(AttributeBus* bus) : CFilterNode(bus) {
  for (auto& line : window) line = std::make_unique<CLineBand>(&inputFormat);
}

CKernelFilterNode::~CKernelFilterNode() = default;

PipelineStatus CKernelFilterNode::OnOpen() {
  outputLines = inputLines = advance = edgeRepeats = primed = 0;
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
  if (outputLines == 0 && primed == 0)
    for (auto& line : window)
      if (!line->Resize(1)) return kStatusOutOfMemory;
  const size_t lineBytes = static_cast<size_t>(inputFormat.bytesPerLine);
  const int32_t wanted = count;
  count = 0;
  while (count < wanted && outputLines < outputFormat.lines) {
    // Fill lines 2, 3 and 4 with the first three input lines; an image shorter than three lines
    // repeats its last line. Lines 0 and 1 repeat the first line.
    while (primed < 3) {
      CLineBand* target = window[2 + primed].get();
      if (inputLines < inputFormat.lines) {
        int32_t read = 0;
        PipelineStatus status = ReadOneInto(target, read);
        if (status != kStatusOk) return status;
        if (read == 0) return kStatusOk;  // nothing delivered yet: the next read carries on
        inputLines += 1;
      } else {
        std::memcpy(target->data, window[1 + primed]->data, lineBytes);
        edgeRepeats += 1;
      }
      primed += 1;
      if (primed == 3) {
        std::memcpy(window[0]->data, window[2]->data, lineBytes);
        std::memcpy(window[1]->data, window[2]->data, lineBytes);
      }
    }
    // Advances owed by the last output line: the line entering at the bottom is read into the band
    // of the line leaving at the top before the window moves, so a source with nothing to give
    // leaves the window as it is.
    while (advance > 0) {
      CLineBand* entering = window[0].get();
      if (inputLines < inputFormat.lines) {
        int32_t read = 0;
        PipelineStatus status = ReadOneInto(entering, read);
        if (status != kStatusOk) return status;
        if (read == 0) return kStatusOk;
        inputLines += 1;
      } else {
        std::memcpy(entering->data, window[4]->data, lineBytes);
        edgeRepeats += 1;
      }
      std::unique_ptr<CLineBand> oldTop = std::move(window[0]);
      for (int k = 0; k < 4; ++k) window[k] = std::move(window[k + 1]);
      window[4] = std::move(oldTop);
      advance -= 1;
    }
    advance = FilterLine(band->SampleAt(0, count), window[0]->data, window[1]->data, window[2]->data, window[3]->data,
                         window[4]->data);
    outputLines += 1;
    count += 1;
    if (outputLines == outputFormat.lines) advance = 0;
  }
  return kStatusOk;
}
