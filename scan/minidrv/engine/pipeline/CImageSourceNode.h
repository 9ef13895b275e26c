// Heads of a chain: a node without upstream node, and the image source that delivers a bitmap.
#pragma once

#include "CTransformNode.h"

class CSourceNode : public CTransformNode {
 public:
  explicit CSourceNode(AttributeBus* bus) : CTransformNode(bus) {}
  virtual int32_t SourceQuery1() { return 0; }
};

class CImageSourceNode : public CSourceNode {
 public:
  explicit CImageSourceNode(AttributeBus* bus) : CSourceNode(bus) {}
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override = 0;
  virtual int32_t SourceQuery2() { return 0; }
  // The format the data type asks for; the source delivers its own format regardless.
  virtual void SetRequestedFormat(int32_t code) { requestedFormat = code; }
  virtual bool SourceQuery3() { return true; }
  virtual bool SourceQuery4() { return true; }

 protected:
  int32_t requestedFormat = 0;
};
