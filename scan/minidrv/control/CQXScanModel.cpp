// The model subclass: default resolutions, the fixed resolution list, deep-scan snapping and the
// profile name by model; and the factory.
#include "CQXScanModel.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "CScanAttrib.h"
#include "CTraceLog.h"

// Writes detail lines at level 0x40 to the model's own log, and does nothing when the constructor
// could not allocate that log.
#define QX_MODEL_TRACE(...) \
  do {                      \
    if (m_pModelTrace) m_pModelTrace->Trace(0x40, __VA_ARGS__); \
  } while (0)

namespace {

// Model data: the devices of the family by model number.
const char* const kWideResolutionModels[] = {"QX8400", "QX8450", "QX8600", "QX9100", "QX-70"};
// Models that report high resolution from initGeom once the final scan X resolution is above 900
// dpi.
const char* const kHighResolutionModels[] = {"QX4850", "QX4890", "QX8400", "QX8450", "QX9100"};

// A row matched by exact model string in ProfileMapping; a null profileModel keeps the device's
// own model number as the profile name.
struct ProfileRow {
  const char* model;
  const char* profileModel;  // null: the model number itself
  bool forceSuffixT;
  int group;
};
// Eleven groups; each maps its models to the profile of one member.
const ProfileRow kProfileRows[] = {
    {"QX3970", "QX3970", false, 1},   {"QX3975", "QX3970", false, 1},   {"QX3990", "QX3970", false, 1},
    {"QX4010", "QX4010", true, 2},    {"QX4050", "QX4010", true, 2},    {"QX4070", "QX4010", true, 2},
    {"QX4370", "QX4370", false, 3},   {"QX4400", "QX4370", false, 3},
    {"QX4600", "QX4600", true, 4},    {"QX4670", "QX4600", true, 4},    {"QX4680", "QX4600", true, 4},
    {"QX4850", "QX4850", false, 5},   {"QX4890", "QX4850", false, 5},
    {"QX5530", nullptr, true, 6},     {"QX5550", nullptr, true, 6},     {"SIMSCAN 1000", nullptr, true, 6},
    {"QX7650", "QX7650", false, 7},   {"QX7670", "QX7650", false, 7},   {"QX7690", "QX7650", false, 7},
    {"QX8200", "QX8200", true, 8},    {"QX8250", "QX8200", true, 8},    {"QX8270", "QX8200", true, 8},
    {"QX8290", "QX8200", true, 8},    {"QX8300", "QX8300", false, 9},   {"QX8350", "QX8300", false, 9},
    {"QX8400", "QX8400", true, 10},   {"QX8450", "QX8400", true, 10},   {"QX8600", "QX8400", true, 10},
    {"QX9100", "QX9100", false, 11},  {"QX9200", "QX9100", false, 11},  {"QX-70", "QX9100", false, 11},
};

// Ascending, so getGeomControl can stop at the first entry above the limit; its nine entries fit
// within kGeomListMax.
const DWORD kResolutionList[] = {75, 100, 200, 300, 600, 1200, 2400, 4800, 9600};

// Case-sensitive exact match; callers reject a null model before calling.
bool InList(const char* model, const char* const* list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(model, list[i]) == 0) return true;
  return false;
}

// Rounds up to the next step from 300, capped at 1200, or at 4800 for wide models. For example,
// 150 gives 300, 700 gives 1200, 3000 gives 4800 when wide and 1200 when not.
int32_t SnapUp(int32_t resolution, bool wide) {
  const int32_t steps[] = {300, 600, 1200, 2400, 4800};
  const int32_t last = wide ? 4800 : 1200;
  for (int32_t s : steps) {
    if (s > last) break;
    if (resolution <= s) return s;
  }
  return last;
}

}  // namespace

bool CQXScanModel::IsWideResolutionModel(const char* model) {
  return model && InList(model, kWideResolutionModels, std::size(kWideResolutionModels));
}

bool CQXScanModel::IsHighResolutionModel(const char* model) {
  return model && InList(model, kHighResolutionModels, std::size(kHighResolutionModels));
}

// The outputs are written only on a match; a null or unlisted model returns false and leaves them
// untouched.
bool CQXScanModel::ProfileMapping(const char* model, const char** profileModel, bool* forceSuffixT, int* group) {
  if (!model) return false;
  for (const ProfileRow& r : kProfileRows)
    if (std::strcmp(model, r.model) == 0) {
      *profileModel = r.profileModel;
      *forceSuffixT = r.forceSuffixT;
      *group = r.group;
      return true;
    }
  return false;
}

CQXScanModel::CQXScanModel(IScanner* scanner) : CQXScan(scanner) {
  // With nothrow, a failed allocation leaves the pointer null and every trace line is skipped.
  m_pModelTrace = new (std::nothrow) CTraceLog();
  if (m_pModelTrace) m_pModelTrace->Trace(2, "CQXScan::CQXScan Constructor entry");
}

CQXScanModel::~CQXScanModel() { delete m_pModelTrace; }

// Adapter 600, feeder 300, flatbed 200 dpi; asking for adapter and feeder together is rejected
// before the pointer is checked.
HRESULT CQXScanModel::getDefaultResolution(bool xpa, bool adf, DWORD* out) {
  if (xpa && adf) return E_INVALIDARG;
  if (!out) return E_POINTER;
  *out = xpa ? 600 : adf ? 300 : 200;
  return S_OK;
}

HRESULT CQXScanModel::hasModelGeometry(bool* out) {
  if (!out) return E_POINTER;
  *out = true;
  return S_OK;
}

// m_bitDepth starts at 8, so this stays false until a 1-bit depth is recorded.
HRESULT CQXScanModel::isGammaTableSupported(bool* out) {
  if (!out) return E_POINTER;
  *out = m_bitDepth == 1;
  return S_OK;
}

HRESULT CQXScanModel::getGeomControl(ScanGeomControl* k) {
  // The base fills the record first and its result is ignored; the checks below decide the
  // outcome.
  CQXScan::getGeomControl(k);
  if (!m_bInitialized || !m_scanProps.m_bInitialized) {
    QX_MODEL_TRACE("getGeomControl problem m_bInitialized %d m_scanProps.m_bInitialized %d", int(m_bInitialized),
                   int(m_scanProps.m_bInitialized));
    return E_FAIL;
  }
  if (!k) return E_POINTER;
  const bool xpa = m_scanProps.props.useXPA, adf = m_scanProps.props.useADF;
  DWORD minRes = 0, maxX = 0, maxY = 0;
  HRESULT hr = getMinResolution(xpa, adf, &minRes);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = getMaxXResolution(xpa, adf, &maxX))) return hr;
  if (FAILED(hr = getMaxYResolution(xpa, adf, &maxY))) return hr;
  int32_t* e = k->entries;
  // Positions 18 and 20 take the minimum X and Y resolutions, 19 the maximum X and 21 the maximum
  // Y.
  e[18] = e[20] = int32_t(minRes);
  e[19] = int32_t(maxX);
  e[21] = int32_t(maxY);
  // For example, max X 1200 and max Y 2400 give a limit of 2400, so the loop copies 75 through
  // 2400, seven entries, into both lists.
  const DWORD limit = std::max(maxX, maxY);
  QX_MODEL_TRACE("getGeomControl minResY hr %d: maxResX %d maxResY %d lMaxOpt %d useXPA %d useADF %d", int(hr),
                 int(maxX), int(maxY), int(limit), int(xpa), int(adf));
  int n = 0;
  for (DWORD r : kResolutionList) {
    if (r > limit) break;
    QX_MODEL_TRACE("getGeomControl Item %d  Resolution %ld", n, long(r));
    e[kGeomXList + n] = e[kGeomYList + n] = int32_t(r);
    ++n;
  }
  e[kGeomXListCount] = e[kGeomYListCount] = n;
  QX_MODEL_TRACE("getGeomControl List Size %d: i %d", n, n);
  return S_OK;
}

HRESULT CQXScanModel::initGeom(ScanGeometry* g, DWORD raise, bool* raised, bool* highResolution) {
  HRESULT hr = CQXScan::initGeom(g, raise, raised, highResolution);
  if (FAILED(hr)) return hr;
  // A nonzero raise scales both resolutions by 1.5 and truncates, for example 300 to 450, before
  // the clamp below.
  if (raise) {
    g->scanXResolution = int32_t(g->scanXResolution * 1.5);
    g->scanYResolution = int32_t(g->scanYResolution * 1.5);
    if (raised) *raised = true;
  }
  // Clamped to the source's limits after the raise, so a raised value never leaves the allowed
  // range.
  g->scanXResolution = std::min(std::max(g->scanXResolution, g->minXResolution), g->maxXResolution);
  g->scanYResolution = std::min(std::max(g->scanYResolution, g->minYResolution), g->maxYResolution);
  const ScanProps& p = m_scanProps.props;
  QX_MODEL_TRACE("initGeom minRdeepPixel %d: useXPA%d", int(p.deepPixel), int(p.useXPA));
  // The model field is 16 bytes that need not end in a zero, so it is copied into a zeroed 17-byte
  // buffer.
  char model[17] = {};
  std::memcpy(model, m_scannerCaps.byModelNumber, 16);
  DWORD bits = 0;
  // The feeder flag is cleared when the adapter is in use, so both are never passed together. On a
  // 16-bit deep scan of a model that is not wide, 450 snaps up to 1200.
  if ((p.deepPixel || p.useXPA) && SUCCEEDED(getMaxBitsPerChannel(p.useXPA, p.useADF && !p.useXPA, &bits)) && bits > 8) {
    const bool wide = IsWideResolutionModel(model);
    g->scanXResolution = SnapUp(g->scanXResolution, wide);
    g->scanYResolution = SnapUp(g->scanYResolution, wide);
  }
  // Only ever set to true here, never cleared; the caller's initial value stands otherwise.
  if (g->scanXResolution > 900 && IsHighResolutionModel(model) && highResolution) *highResolution = true;
  // The final record is kept with its valid flag, after all the adjustments above.
  m_geometry.record = *g;
  m_geometry.valid = 1;
  return S_OK;
}

HRESULT CQXScanModel::loadScanAttrib(const char* data, DWORD size) {
  // The suffix is the device's sensor type when it names one ("t" without the property).
  char suffix[64] = "t";
  // Without the property interface the suffix stays "t". With it, the suffix is cleared first, so
  // a failed or empty lookup gives no suffix.
  if (m_pHWPropertyIntf) {
    std::u16string tag = u"CCD Type";
    LPWSTR text = nullptr;
    unsigned long error = 0;
    suffix[0] = 0;
    // The conversion is limited to 63 bytes, and the next line terminates the buffer in case it
    // was truncated.
    if (SUCCEEDED(m_pHWPropertyIntf->GetHWPropString(m_hSession, tag.data(), &text, &error)) && text)
      WideCharToMultiByte(CP_ACP, 0, text, -1, suffix, int(sizeof suffix - 1), nullptr, nullptr);
    suffix[sizeof suffix - 1] = 0;
    CoTaskMemFree(text);
  }
  char model[17] = {};
  std::memcpy(model, m_scannerCaps.byModelNumber, 16);
  const char* name = model;
  QX_MODEL_TRACE("loadScanAttrib  original bstrSPFname %s", name);
  const char* profileModel = nullptr;
  bool forceT = false;
  int group = 0;
  // For example, QX4050 maps to QX4010 with a forced "t", giving "QX4010t", and QX5530 keeps its
  // own number with "t". An unlisted model uses its own number plus the sensor suffix.
  if (ProfileMapping(model, &profileModel, &forceT, &group)) {
    if (profileModel) name = profileModel;
    if (forceT) std::snprintf(suffix, sizeof suffix, "t");
    QX_MODEL_TRACE("loadScanAttrib switched to %s%s (group %d)", name, suffix, group);
  }
  char profileName[96];
  std::snprintf(profileName, sizeof profileName, "%s%s", name, suffix);
  // The previous profile is freed before it is replaced; if allocation fails the pointer stays
  // null and E_OUTOFMEMORY is returned.
  delete m_pScanAttrib;
  m_pScanAttrib = new (std::nothrow) CScanAttrib(profileName, "", data, size);
  return m_pScanAttrib ? S_OK : E_OUTOFMEMORY;
}

// The base profile name is "lv" followed by the model number, with no sensor suffix.
HRESULT CQXScan::loadScanAttrib(const char* data, DWORD size) {
  char model[17] = {};
  std::memcpy(model, m_scannerCaps.byModelNumber, 16);
  char profileName[32];
  std::snprintf(profileName, sizeof profileName, "lv%s", model);
  delete m_pScanAttrib;
  m_pScanAttrib = new (std::nothrow) CScanAttrib(profileName, "", data, size);
  return m_pScanAttrib ? S_OK : E_OUTOFMEMORY;
}

// The nothrow allocation returns null when memory is short; the caller owns the object.
CQXScan* QXScanClassFactory(IScanner* scanner) { return new (std::nothrow) CQXScanModel(scanner); }
