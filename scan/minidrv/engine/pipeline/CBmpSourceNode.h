// The head of every chain: delivers the page's bitmap lines, top first, in the bitmap's own format.
#pragma once

#include <memory>

#include "CBmpReader.h"
#include "CImageSourceNode.h"

class CBmpSourceNode : public CImageSourceNode {
 public:
  // Opens the image from DV_ATTR_IMAGE_SOURCE; throws std::runtime_error when there is no usable
  // bitmap (the bad-bitmap text, or an empty text when there is no image at all).
  explicit CBmpSourceNode(AttributeBus* bus);
  ~CBmpSourceNode() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus Close() override;

  // The bitmap depth's format code; -1 for a depth the engine does not read.
  static int32_t FormatCodeForDepth(int32_t bitCount, bool gammaFixed);

 private:
  std::unique_ptr<CBmpReader> m_pReader;
  int32_t m_linesRead = 0;
  bool m_sourceSwitch = false;
  bool m_ready = false;
  int32_t m_bitsPerPixel = 0;
};

// Creates the source node; a bitmap that cannot be used is logged and gives none.
class CSourceNodeFactory {
 public:
  explicit CSourceNodeFactory(AttributeBus* bus) : m_pBus(bus) {}
  virtual ~CSourceNodeFactory() = default;
  virtual CBmpSourceNode* Create();

 private:
  AttributeBus* m_pBus;
};
