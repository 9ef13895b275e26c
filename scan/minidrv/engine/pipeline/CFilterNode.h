// Base of every node that reads from an upstream node: bypass flag and line counter.
#pragma once

#include "CTransformNode.h"

class CFilterNode : public CTransformNode {
 public:
  explicit CFilterNode(AttributeBus* bus) : CTransformNode(bus) {}

  // 22 for a negative count or a missing band, else 0.
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override {
    return count < 0 || !band ? kStatusBadArgument : kStatusOk;
  }

 protected:
  bool bypass = false;
  int32_t linesDone = 0;
};
