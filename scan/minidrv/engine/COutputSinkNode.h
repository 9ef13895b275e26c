// The output sink of a page: builds the bitmap header and announces each band to the engine.
#pragma once

#include "CSinkNodeBase.h"

class COutputSinkNode : public CImageSinkNode {
 public:
  // Registers DV_EVT_OUTPUT_HEADER, DV_EVT_OUTPUT_BAND, DV_ATTR_OUTPUT_READY, DV_ATTR_OUTPUT_BAND_RECT.
  explicit COutputSinkNode(AttributeBus* bus);
  ~COutputSinkNode() override;

  int64_t GetAttribute(int32_t id) override;
  CDibImage* GetImageHeader() override { return &m_header; }
  PipelineStatus OnOpen() override;
  // Announces the band; the receiver reads the lines from it during the notification.
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;

 private:
  CImageHeader m_header;
  bool m_ready = false;
  ScanRect m_bandRect{};
  CLineBand* m_pCurrentBand = nullptr;
};
