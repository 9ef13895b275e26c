// Nodes that reshape pixels without tone arithmetic: the gray channel, mirroring and inversion.
#pragma once

#include "CFilterNode.h"
#include "PaletteTable.h"

// Owns the scan's output data type (0, 1 line art, 2 gray, 3 colour, 4 colour with palette) and
// turns 16-bit RGB into 16-bit gray (the green sample) for the gray and line-art types.
class CGrayChannelNode : public CFilterNode {
 public:
  explicit CGrayChannelNode(AttributeBus* bus);
  ~CGrayChannelNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus QueryFormat(void* request) override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

  int32_t dataType = 3;
  int32_t target = 0;

 private:
  CLineBand m_band;
};

// Mirrors every line left to right while its flag is on.
class CMirrorNode : public CFilterNode {
 public:
  explicit CMirrorNode(AttributeBus* bus);
  ~CMirrorNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  PipelineStatus PreOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;

  bool mirror = false;
};

// Mirrors one line of `width` pixels in place (1-bit formats 24 and 26, 16-bit RGB, 16-bit gray).
void MirrorLine(uint8_t* line, const ImageFormat& format);

// Inverts samples, or the palette of indexed output, while the invert flag equals the polarity.
class CInvertNode : public CFilterNode {
 public:
  explicit CInvertNode(AttributeBus* bus);
  ~CInvertNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  void AttachAttributes() override;
  void DetachAttributes() override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;

  bool invert = false;
  bool polarity = true;
  PaletteTable palette{};
};
