// Root of every processing node: chain links, formats and the pull protocol (Open, ReadLines, Close).
#pragma once

#include <cstdint>

#include "CAttributeClient.h"
#include "CLineBand.h"
#include "ColorRecord.h"
#include "ImageFormat.h"
#include "PipelineStatus.h"

struct SampleTable;

class CTransformNode : public CAttributeClient {
 public:
  explicit CTransformNode(AttributeBus* bus);
  ~CTransformNode() override;

  // Links the upstream node; the upstream node's downstream becomes this node.
  virtual PipelineStatus SetSource(CTransformNode* node);
  virtual PipelineStatus Open();
  // count: lines wanted on entry, lines delivered on return. band holds at least count lines laid
  // out by outputFormat. 22 for a negative count.
  virtual PipelineStatus ReadLines(int32_t& count, CLineBand* band);
  virtual PipelineStatus Close();
  virtual const ImageFormat* GetOutputFormat();
  virtual PipelineStatus QueryFormat(void* request);
  virtual PipelineStatus ComposeToneMap(void* request);
  // The upstream node's output format changed: copy it and pass the change on.
  virtual PipelineStatus FormatChanged();
  virtual PipelineStatus UpstreamRequest1();
  virtual PipelineStatus UpstreamRequest2();
  // Non-zero when the record holds a valid mapped colour.
  virtual PipelineStatus TransformColor(ColorRecord* record);
  virtual PipelineStatus UnmapSampleTable(SampleTable** table);
  virtual PipelineStatus MapSampleTable(SampleTable* table);
  virtual void AttachAttributes();
  virtual void DetachAttributes();
  virtual PipelineStatus PreOpen();
  virtual PipelineStatus OnOpen();
  virtual PipelineStatus PreRead(int32_t& count, CLineBand* band);
  virtual PipelineStatus ProcessLines(int32_t& count, CLineBand* band);
  virtual PipelineStatus PreClose();
  virtual PipelineStatus OnClose();

  CTransformNode* Upstream() const { return upstream; }
  CTransformNode* Downstream() const { return downstream; }

  ImageFormat inputFormat;
  ImageFormat outputFormat;

 protected:
  CTransformNode* upstream = nullptr;
  CTransformNode* downstream = nullptr;
  bool active = false;
};
