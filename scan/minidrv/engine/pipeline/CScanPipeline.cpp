// The engine's processing graph: owns the nodes of the chains and the pipeline switches.
#include "CScanPipeline.h"

#include "AttributeIds.h"

CScanPipeline::CScanPipeline(AttributeBus* bus) : CAttributeClient(bus) {
  RegisterAttribute(this, DV_ATTR_CURVE_SWITCH);
  RegisterAttribute(this, DV_ATTR_PIPELINE_FLAG);
  RegisterAttribute(this, DV_ATTR_THRESHOLD_STATS_SWITCH);
}

CScanPipeline::~CScanPipeline() {
  UnregisterAttribute(this, DV_ATTR_CURVE_SWITCH);
  UnregisterAttribute(this, DV_ATTR_PIPELINE_FLAG);
  UnregisterAttribute(this, DV_ATTR_THRESHOLD_STATS_SWITCH);
}

int64_t CScanPipeline::GetAttribute(int32_t id) {
  switch (id) {
    case DV_ATTR_CURVE_SWITCH: return m_curveSwitch;
    case DV_ATTR_PIPELINE_FLAG: return 1;
    case DV_ATTR_THRESHOLD_STATS_SWITCH: return m_thresholdStatsSwitch;
    default: return 0;
  }
}

void CScanPipeline::SetAttribute(int32_t id, int64_t value) {
  if (id == DV_ATTR_CURVE_SWITCH) m_curveSwitch = value;
  else if (id == DV_ATTR_THRESHOLD_STATS_SWITCH) m_thresholdStatsSwitch = value;
}
