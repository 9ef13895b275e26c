// The engine's processing graph: owns the nodes of the chains and the pipeline switches.
#pragma once

#include "CAttributeClient.h"

class CScanPipeline : public CAttributeClient {
 public:
  explicit CScanPipeline(AttributeBus* bus);
  ~CScanPipeline() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;

 private:
  int64_t m_curveSwitch = 0;
  int64_t m_thresholdStatsSwitch = 0;
};
