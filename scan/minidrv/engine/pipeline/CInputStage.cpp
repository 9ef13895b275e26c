// The input stage: source, input tone and input filters, the pass counters and the pull.
#include "CInputStage.h"

#include <new>

#include "AttributeIds.h"
#include "CAttributeCallbackPort.h"
#include "CCropNodes.h"
#include "CDestreakFilter.h"
#include "CImageSourceNode.h"
#include "CInputToneNode.h"
#include "LineAreaFilters.h"
#include "SmoothFilters.h"

namespace {

// Ids the stage owns, and the ids it follows.
constexpr int32_t kStageIds[] = {
    DV_ATTR_STAGE_RES_X,      DV_ATTR_STAGE_RES_BASE,   DV_ATTR_STAGE_RES_Y,     DV_ATTR_PERCENT_DONE,
    DV_ATTR_LINES_DELIVERED,  DV_ATTR_STAGE_SWITCH_A,   DV_ATTR_STAGE_SWITCH_B,  DV_ATTR_AUTO_EXPOSURE,
    DV_ATTR_STAGE_SWITCH_C,   DV_ATTR_AUTO_THRESHOLD,   DV_ATTR_AUTO_COLOR,      DV_ATTR_SATURATION_BOOST,
    DV_ATTR_AUTO_LEVELS,      DV_ATTR_HAS_INPUT_STAGE,  DV_ATTR_STAGE_SPARE_1,   DV_ATTR_COLOR_PROBE,
    DV_ATTR_COLOR_PROBE_MAPPED, DV_EVT_REQUEST_EXPOSURE, DV_EVT_REQUEST_COLOR,   DV_ATTR_STAGE_SPARE_2,
    DV_EVT_REQUEST_THRESHOLD, DV_EVT_REQUEST_PALETTE,   DV_ATTR_STAGE_SPARE_3};
// Events and settings the stage reacts to in OnAttributeChanged.
constexpr int32_t kFollowedIds[] = {DV_EVT_BEGIN_SCAN, DV_EVT_END_SCAN, DV_ATTR_DATA_TYPE, DV_ATTR_ERROR};

// Keeps resolutions within 12 to 999999: 5 becomes 12, 2000000 becomes 999999.
int32_t ClampResolution(int64_t v) { return static_cast<int32_t>(v < 12 ? 12 : v > 999999 ? 999999 : v); }

}  // namespace

CInputStage::CInputStage(AttributeBus* bus) : m_pBus(bus) {
  // Bus callbacks reach this stage through captureless thunks; the nodes below are made with
  // nothrow, so any may be null, which the chain builders check.
  port = new (std::nothrow) CAttributeCallbackPort(
      bus, this, [](void* s, int32_t id) { static_cast<CInputStage*>(s)->OnAttributeChanged(id); },
      [](void* s, int32_t id) { return static_cast<CInputStage*>(s)->GetAttribute(id); },
      [](void* s, int32_t id, int64_t v) { static_cast<CInputStage*>(s)->SetAttribute(id, v); });
  inputToneNode = new (std::nothrow) CInputToneNode(bus);
  noiseFilter = new (std::nothrow) CNoiseCoringFilter(bus);
  destreakFilter = new (std::nothrow) CDestreakFilter(bus);
  lineSharpenFilter = new (std::nothrow) CLineSharpenFilter(bus);
  areaFilter = new (std::nothrow) CAreaFilter(bus);
  blurFilter = new (std::nothrow) CBlurFilter(bus);
  cropNode = new (std::nothrow) CCropNode(bus);
  // Without a port the stage neither owns nor follows any id.
  if (port) {
    for (int32_t id : kStageIds) port->RegisterAttribute(id);
    for (int32_t id : kFollowedIds) port->Subscribe(id);
  }
}

CInputStage::~CInputStage() {
  delete port;
  port = nullptr;
  // The source is closed before it is deleted; the chain nodes follow.
  if (sourceNode) {
    sourceNode->Close();
    delete sourceNode;
    sourceNode = nullptr;
  }
  delete inputToneNode;
  delete noiseFilter;
  delete destreakFilter;
  delete lineSharpenFilter;
  delete areaFilter;
  delete blurFilter;
  delete cropNode;
  pullBand.Release();
}

// Links source, input tone, line sharpen, noise, destreak, blur and area filter in that order and
// returns the last; null if any of them is missing.
CTransformNode* CInputStage::BuildInputChain() {
  if (!sourceNode || !inputToneNode || !lineSharpenFilter || !noiseFilter || !destreakFilter || !blurFilter ||
      !areaFilter)
    return nullptr;
  inputToneNode->SetSource(sourceNode);
  lineSharpenFilter->SetSource(inputToneNode);
  noiseFilter->SetSource(lineSharpenFilter);
  destreakFilter->SetSource(noiseFilter);
  blurFilter->SetSource(destreakFilter);
  areaFilter->SetSource(blurFilter);
  return areaFilter;
}

// The same chain with the crop node appended as the new tail.
CTransformNode* CInputStage::BuildInputChainWithCrop() {
  CTransformNode* n = BuildInputChain();
  if (!n || !cropNode) return nullptr;
  cropNode->SetSource(n);
  return cropNode;
}

void CInputStage::OnBeginScan() {
  // A source made for an earlier begin-scan is kept; if none can be made, tail stays as it was.
  if (!sourceNode) sourceNode = CreateSource();
  if (!sourceNode) return;
  if (port && port->GetAttributeLong(DV_ATTR_SHARP_SMOOTH2_0) != 0) {
    const int64_t smoothing = port->GetAttributeLong(DV_ATTR_SMOOTHING);
    // The old filter goes first: leaving the bus it gives up the smoothing id the new one takes.
    // Without memory for the new one there is no noise filter and no input chain.
    delete noiseFilter;
    noiseFilter = new (std::nothrow) CSmoothFilter(m_pBus);
    // The carried-over smoothing value is reduced to 0 or 1 for the new filter.
    port->SetAttributeLong(DV_ATTR_SMOOTHING, smoothing != 0 ? 1 : 0);
  }
  // tail is rebuilt from the current nodes on every begin-scan.
  tail = FinishChain(BuildChain(BuildInputChain()));
}

void CInputStage::OnEndScan() {
  // The next begin-scan then creates a fresh source.
  delete sourceNode;
  sourceNode = nullptr;
}

void CInputStage::OnDataTypeChanged() {
  if (!port) return;
  const int64_t d = port->GetAttributeLong(DV_ATTR_DATA_TYPE);
  int64_t mode = 0;
  int32_t format = 0;
  // Data type picks the channel mode and the format asked of the source: 0 takes the lineart
  // channel with 24, 1 and 2 the gray channel (0 becomes 1) with 26 or 12, 3 and 4 clear both;
  // other values change nothing.
  switch (d) {
    case 0:
      mode = port->GetAttributeLong(DV_ATTR_LINEART_CHANNEL);
      format = 24;
      break;
    case 1:
    case 2:
      mode = port->GetAttributeLong(DV_ATTR_GRAY_CHANNEL);
      if (mode == 0) mode = 1;
      format = d == 1 ? 26 : 12;
      break;
    case 3:
    case 4:
      mode = 0;
      format = 0;
      break;
    default: return;
  }
  port->SetAttributeLong(DV_ATTR_MATRIX_MODE, mode);
  if (sourceNode) sourceNode->SetRequestedFormat(format);
}

void CInputStage::OnAttributeChanged(int32_t id) {
  switch (id) {
    case DV_EVT_BEGIN_SCAN: OnBeginScan(); break;
    case DV_EVT_END_SCAN: OnEndScan(); break;
    case DV_ATTR_DATA_TYPE: OnDataTypeChanged(); break;
    case DV_ATTR_ERROR:
      // Only a non-zero error ends the pass.
      if (port && port->GetAttributeLong(DV_ATTR_ERROR) != 0) ClosePass();
      break;
    default: break;
  }
}

int32_t CInputStage::PercentDone() const {
  if (linesTotal == 0) return 0;
  // The product is taken in 64 bits so large line counts cannot overflow: 150 of 600 lines gives
  // 25.
  return static_cast<int32_t>(int64_t{linesDelivered} * 100 / linesTotal);
}

int64_t CInputStage::GetAttribute(int32_t id) {
  switch (id) {
    case DV_ATTR_STAGE_RES_X: return resX;
    case DV_ATTR_STAGE_RES_BASE: return resBase;
    case DV_ATTR_STAGE_RES_Y: return resY;
    case DV_ATTR_PERCENT_DONE: return PercentDone();
    case DV_ATTR_LINES_DELIVERED: return linesDelivered;
    case DV_ATTR_STAGE_SWITCH_A: return switchA;
    case DV_ATTR_STAGE_SWITCH_B: return switchB;
    case DV_ATTR_AUTO_EXPOSURE: return autoExposure;
    case DV_ATTR_STAGE_SWITCH_C: return switchC;
    case DV_ATTR_AUTO_THRESHOLD: return autoThreshold;
    case DV_ATTR_AUTO_COLOR: return autoColor;
    case DV_ATTR_SATURATION_BOOST: return saturationBoost;
    case DV_ATTR_AUTO_LEVELS: return autoLevels;
    case DV_ATTR_HAS_INPUT_STAGE: return 1;
    default: return 0;
  }
}

void CInputStage::SetAttribute(int32_t id, int64_t value) {
  // Switches read only the low byte: 0x100 gives false, 0x101 true.
  const bool low = (value & 0xFF) != 0;
  switch (id) {
    case DV_ATTR_STAGE_RES_X: resX = ClampResolution(value); break;
    case DV_ATTR_STAGE_RES_BASE: resBase = ClampResolution(value); break;
    case DV_ATTR_STAGE_RES_Y: resY = ClampResolution(value); break;
    case DV_ATTR_STAGE_SWITCH_A: switchA = low; break;
    case DV_ATTR_STAGE_SWITCH_B: switchB = low; break;
    case DV_ATTR_AUTO_EXPOSURE: autoExposure = low; break;
    case DV_ATTR_STAGE_SWITCH_C: switchC = low; break;
    case DV_ATTR_AUTO_THRESHOLD: autoThreshold = low; break;
    case DV_ATTR_AUTO_COLOR: autoColor = low; break;
    case DV_ATTR_SATURATION_BOOST: saturationBoost = low; break;
    case DV_ATTR_AUTO_LEVELS:
      autoLevels = low;
      if (port) {
        // Changing auto levels asks the saturation, colour and exposure settings to reset.
        port->NotifyAttribute(DV_EVT_RESET_SATURATION);
        port->NotifyAttribute(DV_EVT_RESET_COLOR);
        port->NotifyAttribute(DV_EVT_RESET_EXPOSURE);
      }
      break;
    default: break;
  }
}

PipelineStatus CInputStage::PullLines(int32_t& count) {
  int32_t n = count;
  while (n >= 1 && !pullBand.Resize(n)) --n;
  PipelineStatus status = 0;
  // Status 2 means no band, 1 cancelled, 14 no chain; in each of these cases no lines are
  // delivered.
  if (n < 1) {
    n = 0;
    status = 2;
  } else if (port && port->GetAttributeLong(DV_ATTR_CANCELLED) != 0) {
    n = 0;
    status = 1;
  } else if (!tail) {
    n = 0;
    status = 14;
  } else {
    status = tail->ReadLines(n, &pullBand);
  }
  // The counter adds whatever the chain handed over, also when ReadLines returned an error.
  linesDelivered += n;
  count = n;
  return status;
}

PipelineStatus CInputStage::ClosePass() {
  // Resets the counter and frees the band before closing the chain; with no chain the result is 0.
  linesDelivered = 0;
  pullBand.Resize(0);
  return tail ? tail->Close() : 0;
}
