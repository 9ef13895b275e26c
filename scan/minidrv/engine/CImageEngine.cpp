// The scan image engine object: callbacks, owned ids, scan and page calls.
#include "CImageEngine.h"

#include <cstring>
#include <new>

#include "AttributeIds.h"
#include "CScanPipeline.h"

namespace {

// The ids the engine owns, in the order Init registers them.
constexpr int32_t kOwnedIds[] = {
    DV_ATTR_ERROR, DV_ATTR_SKIP_PREFILTER, DV_ATTR_IMAGE_SOURCE, DV_ATTR_OUTPUT_STREAM, DV_ATTR_FEEDER,
    DV_ATTR_BITS_PER_CHANNEL, DV_ATTR_SCAN_RECT, DV_ATTR_COLOR_MATRIX, DV_ATTR_SLIDE_MATRIX,
    DV_ATTR_SCANNER_GAMMA_FIXED, 20259, 20260, 20261, 20262, 20263, 20264, 20265, 20266, 20267,
    DV_ATTR_NEG_COEFF_9, DV_ATTR_FILM_PROFILE, DV_ATTR_FILM_MATRIX, 20268, 20269, 20270, 20271, 20272, 20273,
    20274, 20275, 20276, DV_ATTR_COEFF_GAMMA_R, DV_ATTR_COEFF_GAMMA_G, DV_ATTR_COEFF_GAMMA_B,
    DV_ATTR_COEFF_OFFSET_R, DV_ATTR_COEFF_OFFSET_G, DV_ATTR_COEFF_OFFSET_B, DV_ATTR_COEFF_GAIN_R,
    DV_ATTR_COEFF_GAIN_G, DV_ATTR_COEFF_GAIN_B, DV_ATTR_GRAY_OFFSET, DV_ATTR_GRAY_GAIN, DV_ATTR_GRAY_GAMMA,
    DV_ATTR_GRAY_WEIGHTS, DV_ATTR_SHARP_SMOOTH_5, DV_ATTR_SHARP_SMOOTH_6, 20324, 20325, 20326, 20327, 20328,
    DV_ATTR_SHARP_SMOOTH_7, DV_ATTR_SHARP_SMOOTH2_0, DV_ATTR_SHARP_SMOOTH2_13, 20131, 20132, 20133, 20134,
    20135, 20136, 20137, 20138, 20139, 20140, DV_ATTR_SHARP_SMOOTH2_12, DV_ATTR_SHARP_SMOOTH2_1,
    DV_ATTR_SHARP_SMOOTH2_14, DV_ATTR_SHARP_SMOOTH2_15, DV_ATTR_GRAY_CHANNEL, DV_ATTR_CANCELLED};

// Defaults applied by Init, in order; each reaches the id's owner when it has one.
constexpr struct {
  int32_t id;
  int64_t value;
} kDefaults[] = {{DV_ATTR_CURVE_SWITCH, 1},       {DV_ATTR_THRESHOLD_STATS_SWITCH, 1}, {DV_ATTR_LINEART_CHANNEL, 1},
                 {DV_ATTR_AUTO_THRESHOLD, 1},     {DV_ATTR_SHARPEN_USE_DEFAULT, 1},    {DV_ATTR_PIPELINE_FLAG, 1},
                 {DV_ATTR_INVERT, 0},             {DV_ATTR_SOURCE_SWITCH, 0},          {DV_ATTR_SMOOTHING, 1},
                 {DV_ATTR_SATURATION_BOOST, 0},   {DV_ATTR_STAGE_SWITCH_B, 0},         {DV_ATTR_STAGE_SWITCH_A, 0}};

// Reals cross the bus as RealToFixed's integers, and records cross it as the integer value of
// their address.
int64_t Real(double x) { return RealToFixed(x); }
int64_t Address(const void* p) { return reinterpret_cast<int64_t>(p); }

}  // namespace

// The engine starts without a bus; Init creates one of its own when none is attached.
CImageEngine::CImageEngine() : CAttributeClient(nullptr) {}

// The pipeline is deleted before the engine leaves the bus tree, and the owned bus is destroyed
// only after that. The callback pointers are dropped, not released.
CImageEngine::~CImageEngine() {
  delete m_pPipeline;
  m_pPipeline = nullptr;
  if (m_pBus) RemoveClientFromTree(m_pBus, this);
  m_pBus = nullptr;
  m_pOwnedBus.reset();
  m_callbacks.clear();
  CloseDump();
}

// Steps run in this order: ids registered, pipeline created on the bus, the three output events
// subscribed, then the defaults set and DV_EVT_DEFAULTS_APPLIED notified, but only if a pipeline
// exists. m_initialised is set even when E_FAIL is returned.
HRESULT CImageEngine::Init() {
  if (!m_pBus) {
    m_pOwnedBus.reset(new (std::nothrow) AttributeBus);
    AttachBus(m_pOwnedBus.get());
  }
  for (int32_t id : kOwnedIds) RegisterAttribute(this, id);
  if (!m_pPipeline) m_pPipeline = CreatePipeline();
  Subscribe(this, DV_EVT_OUTPUT_HEADER);
  Subscribe(this, DV_EVT_OUTPUT_BAND);
  Subscribe(this, DV_EVT_END_OF_PAGE);
  if (m_pPipeline) {
    for (const auto& d : kDefaults) SetAttributeLong(this, d.id, d.value);
    NotifyAttribute(this, DV_EVT_DEFAULTS_APPLIED);
  }
  m_initialised = true;
  return m_pPipeline ? S_OK : E_FAIL;
}

// new (std::nothrow) yields null if allocation fails, and Init reports that as E_FAIL.
CInputStage* CImageEngine::CreatePipeline() { return new (std::nothrow) CScanPipeline(m_pBus); }

HRESULT CImageEngine::AddCallback(IImageCallback* callback, uint32_t* cookie) {
  if (!callback || !cookie) return E_POINTER;
  *cookie = ++m_cookieCounter;
  m_callbacks[*cookie] = callback;
  return S_OK;
}

HRESULT CImageEngine::RemoveCallback(uint32_t cookie) {
  if (cookie == 0) return E_INVALIDARG;
  m_callbacks.erase(cookie);
  return S_OK;
}

// A second BeginScan before EndScan notifies nothing.
HRESULT CImageEngine::BeginScan() {
  if (m_initialised && !m_scanBegun) {
    m_scanBegun = true;
    NotifyAttribute(this, DV_EVT_BEGIN_SCAN);
  }
  return S_OK;
}

HRESULT CImageEngine::EndScan() {
  // Notifies even when no scan has begun.
  NotifyAttribute(this, DV_EVT_END_SCAN);
  m_scanBegun = false;
  return S_OK;
}

HRESULT CImageEngine::SetImageSource(IStream* stream) {
  if (!stream) return E_INVALIDARG;
  m_pImageSource = stream;
  return S_OK;
}

// Resets the byte count and clears any earlier write failure, so a new stream starts writable.
HRESULT CImageEngine::SetOutputStream(IStream* stream) {
  if (!stream) return E_INVALIDARG;
  m_pOutputStream = stream;
  m_bytesWritten = 0;
  m_outputStatus = S_OK;
  return S_OK;
}

HRESULT CImageEngine::GetBytesWritten(uint32_t* count) {
  if (!count) return E_INVALIDARG;
  *count = m_bytesWritten;
  return S_OK;
}

HRESULT CImageEngine::Abort() {
  m_cancelled = true;
  return S_OK;
}

HRESULT CImageEngine::WriteOutput(const void* data, uint32_t length, uint32_t origin) {
  if (!data) return E_INVALIDARG;
  // Once the status has failed, or after a cancel, nothing is written and the kept status is
  // returned; a cancel with a good status returns S_OK.
  if (FAILED(m_outputStatus) || m_cancelled) return m_outputStatus;
  if (!m_pOutputStream) return E_POINTER;  // nothing to write to; the output status stays as it is
  LARGE_INTEGER zero{};
  m_outputStatus = m_pOutputStream->Seek(zero, origin, nullptr);
  if (SUCCEEDED(m_outputStatus)) {
    ULONG written = 0;
    m_outputStatus = m_pOutputStream->Write(data, length, &written);
    // Bytes written are counted even when Write reports failure.
    m_bytesWritten += written;
  }
  return m_outputStatus;
}

// Clears the per-page state before the input-start event, so cancel answers and pipeline failures
// of an earlier page do not carry over. The output status and byte count are reset only by
// SetOutputStream.
HRESULT CImageEngine::StartImage() {
  m_bandRect = {};
  m_announcedLines = 0;
  m_pixelsPerLine = 0;
  m_bitsPerPixel = 0;
  m_cancelled = false;
  m_pipelineStatus = 0;
  NotifyAttribute(this, DV_EVT_INPUT_START);
  return S_OK;
}

// A failed output status takes precedence. Pipeline status 2 maps to E_OUTOFMEMORY and any other
// non-zero status to E_FAIL; otherwise the given result is returned.
HRESULT CImageEngine::PageResult(HRESULT ok) const {
  if (FAILED(m_outputStatus)) return m_outputStatus;
  if (m_pipelineStatus == 2) return E_OUTOFMEMORY;
  if (m_pipelineStatus != 0) return E_FAIL;
  return ok;
}

HRESULT CImageEngine::DataAvailable() {
  // The scan rectangle is zeroed and announced before the data event.
  m_scanRect = {};
  NotifyAttribute(this, DV_ATTR_SCAN_RECT);
  NotifyAttribute(this, DV_EVT_INPUT_DATA);
  return PageResult(m_outputStatus);
}

HRESULT CImageEngine::EndOfData() {
  NotifyAttribute(this, DV_EVT_INPUT_END);
  return PageResult(S_OK);
}

int64_t CImageEngine::GetAttribute(int32_t id) {
  // Reflective coefficients come from the ADF record while the feeder flag is set, otherwise from
  // the flatbed record. Offsets are c[0..2], gains c[3..5] and gammas c[6..8].
  const SpfCoefficients& reflective = m_feeder ? m_adfCoeffs : m_fbCoeffs;
  if (id >= 20259 && id <= 20267) return Real(m_negCoeffs.c[id - 20259]);
  if (id >= 20268 && id <= 20276) return Real(m_slideCoeffs.c[id - 20268]);
  if (id >= DV_ATTR_COEFF_OFFSET_R && id <= DV_ATTR_COEFF_OFFSET_B) return Real(reflective.c[id - DV_ATTR_COEFF_OFFSET_R]);
  if (id >= DV_ATTR_COEFF_GAIN_R && id <= DV_ATTR_COEFF_GAIN_B) return Real(reflective.c[3 + id - DV_ATTR_COEFF_GAIN_R]);
  if (id >= DV_ATTR_COEFF_GAMMA_R && id <= DV_ATTR_COEFF_GAMMA_B) return Real(reflective.c[6 + id - DV_ATTR_COEFF_GAMMA_R]);
  // These five sharpness values leave as plain integers, not fixed point.
  if (id >= 20324 && id <= 20328) return m_sharpSmooth.s0to4[id - 20324];
  if (id >= 20131 && id <= 20140) return Real(m_sharpSmooth2.s2to15[id - 20131]);
  switch (id) {
    case DV_ATTR_SKIP_PREFILTER: return m_skipPrefilter ? 1 : 0;
    case DV_ATTR_IMAGE_SOURCE: return Address(m_pImageSource);
    case DV_ATTR_OUTPUT_STREAM: return Address(m_pOutputStream);
    case DV_ATTR_FEEDER: return m_feeder ? 1 : 0;
    // This id always reads 8, and the error and cancelled ids always read 0.
    case DV_ATTR_BITS_PER_CHANNEL: return 8;
    case DV_ATTR_ERROR: return 0;
    case DV_ATTR_CANCELLED: return 0;
    case DV_ATTR_SCAN_RECT: return Address(&m_scanRect);
    case DV_ATTR_COLOR_MATRIX: return Address(m_feeder ? m_adfMatrix.s : m_fbMatrix.s);
    case DV_ATTR_SLIDE_MATRIX: return Address(m_slideMatrix.s);
    case DV_ATTR_FILM_PROFILE: return Address(&m_neg6x3);
    case DV_ATTR_FILM_MATRIX: return Address(&m_post);
    case DV_ATTR_GRAY_CHANNEL: return m_defaults.grayChannel;
    case DV_ATTR_SCANNER_GAMMA_FIXED: return m_defaults.scannerGammaFixed;
    case DV_ATTR_NEG_COEFF_9: return Real(m_negCoeffs.c[9]);
    case DV_ATTR_GRAY_WEIGHTS: return Address(m_gray.g);
    case DV_ATTR_GRAY_OFFSET: return Real(m_gray.g[3]);
    case DV_ATTR_GRAY_GAIN: return Real(m_gray.g[4]);
    case DV_ATTR_GRAY_GAMMA: return Real(m_gray.g[5]);
    case DV_ATTR_SHARP_SMOOTH_5: return m_sharpSmooth.s5;
    case DV_ATTR_SHARP_SMOOTH_6: return m_sharpSmooth.s6;
    case DV_ATTR_SHARP_SMOOTH_7:
      // The second record supplies the value when either of its first two fields is non-zero.
      return m_sharpSmooth2.s0 != 0 || m_sharpSmooth2.s1 != 0 ? m_sharpSmooth2.s16 : m_sharpSmooth.s7;
    case DV_ATTR_SHARP_SMOOTH2_0: return Real(m_sharpSmooth2.s0);
    case DV_ATTR_SHARP_SMOOTH2_1: return Real(m_sharpSmooth2.s1);
    case DV_ATTR_SHARP_SMOOTH2_12: return Real(m_sharpSmooth2.s2to15[10]);
    case DV_ATTR_SHARP_SMOOTH2_13: return Real(m_sharpSmooth2.s2to15[11]);
    case DV_ATTR_SHARP_SMOOTH2_14: return Real(m_sharpSmooth2.s2to15[12]);
    case DV_ATTR_SHARP_SMOOTH2_15: return Real(m_sharpSmooth2.s2to15[13]);
    default: return 0;
  }
}

// For the record ids the value is a source address, and a null address leaves the record
// unchanged. The colour matrix lands in the ADF or flatbed slot according to the current feeder
// flag, so DV_ATTR_FEEDER must be set first.
void CImageEngine::SetAttribute(int32_t id, int64_t value) {
  const void* from = reinterpret_cast<const void*>(value);
  switch (id) {
    case DV_ATTR_FEEDER: m_feeder = value != 0; break;
    case DV_ATTR_SCAN_RECT:
      if (from) std::memcpy(&m_scanRect, from, sizeof m_scanRect);
      break;
    case DV_ATTR_FILM_PROFILE:
      if (from) std::memcpy(&m_neg6x3, from, sizeof m_neg6x3);
      break;
    case DV_ATTR_FILM_MATRIX:
      if (from) std::memcpy(&m_post, from, sizeof m_post);
      break;
    case DV_ATTR_SLIDE_MATRIX:
      if (from) std::memcpy(&m_slideMatrix, from, sizeof m_slideMatrix);
      break;
    case DV_ATTR_COLOR_MATRIX:
      if (from) std::memcpy(m_feeder ? &m_adfMatrix : &m_fbMatrix, from, sizeof m_fbMatrix);
      break;
    case DV_ATTR_ERROR:
      // The id reads 0 for everyone; the engine keeps the page's first failure to report it.
      if (m_pipelineStatus == 0) m_pipelineStatus = static_cast<int16_t>(value);
      break;
    default: break;
  }
}

// Only the three output events subscribed in Init are acted on; any other id is ignored.
void CImageEngine::OnAttributeChanged(int32_t id) {
  if (id == DV_EVT_OUTPUT_HEADER) OnOutputHeader();
  else if (id == DV_EVT_OUTPUT_BAND) OnOutputBand();
  else if (id == DV_EVT_END_OF_PAGE) OnEndOfPage();
}
