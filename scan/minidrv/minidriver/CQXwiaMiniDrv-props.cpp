// The root and top items' properties: drvInitItemProperties and its builders, the resolution and
// extents rules, the source predicates, the scanner-profile properties, and drvReadItemProperties.
#include <algorithm>
#include <cstring>
#include <vector>

#include "CQXwiaMiniDrv.h"
#include "CTraceLog.h"
#include "CTraceScope.h"
#include "CWiaItemProps.h"
#include "WiaItemPropertyIds.h"
#include "platform/Boundary.h"

namespace {

using wiatrace::kTraceLevel;
// Set to 256 KiB. It is the published minimum buffer size and the starting point that SetItemSize
// doubles from.
constexpr LONG kMinBufferSize = 0x40000;

// The resolutions of a list that is used up compare above every real one.
constexpr int32_t kListEnd = 123456789;

// Device units (1/300 inch) to pixels at `resolution`, in 32-bit arithmetic truncating toward zero.
int32_t ToPixels(DWORD value, LONG resolution) {
  // The value is scaled to thousandths of an inch, then to pixels, and each step truncates. For
  // example, 2550 units at 300 dpi give 8500, then 2550 pixels, while at 1000 the result is just
  // the thousandths, 8500.
  int32_t thousandths = int32_t(value) * 1000 / 300;
  return thousandths * resolution / 1000;
}

}  // namespace

HRESULT CQXwiaMiniDrv::GetExtents(bool useTMA, bool useADF, LONG xRes, LONG yRes, ScanExtents* out) {
  if (useTMA && useADF) return E_INVALIDARG;
  // The two sources cannot be combined, and zero or negative resolutions would make the pixel
  // results meaningless.
  if (xRes <= 0 || yRes <= 0) return E_INVALIDARG;
  if (!out) return E_POINTER;
  if (!m_pQXScan) return E_FAIL;
  DWORD minW = 0, maxW = 0, minH = 0, maxH = 0;
  // Getter results are ignored, so a failing getter leaves its bound at 0.
  m_pQXScan->getMinWidth(useTMA, 0, useADF, &minW);
  m_pQXScan->getMaxWidth(useTMA, 0, useADF, &maxW);
  m_pQXScan->getMinHeight(useTMA, 0, useADF, &minH);
  m_pQXScan->getMaxHeight(useTMA, 0, useADF, &maxH);
  // Each minimum is raised to at least a tenth of an inch at the given resolution. For example,
  // 300 dpi gives at least 30 pixels.
  out->minX = std::max(ToPixels(minW, xRes), int32_t(xRes * 0.1));
  out->maxX = ToPixels(maxW, xRes);
  out->minY = std::max(ToPixels(minH, yRes), int32_t(yRes * 0.1));
  out->maxY = ToPixels(maxH, yRes);
  Trace(kTraceLevel, "minX=%d maxX=%d resX=%d minY=%d maxY=%d resY=%d useADF=%d useTMA=%d", out->minX, out->maxX,
        int(xRes), out->minY, out->maxY, int(yRes), int(useADF), int(useTMA));
  return S_OK;
}

HRESULT CQXwiaMiniDrv::GetResolutions(bool useTMA, bool useADF, LONG* defaultRes, LONG* quality,
                                      std::vector<LONG>* xList, std::vector<LONG>* yList) {
  if (!m_pQXScan) return E_FAIL;
  ScanProps props{};
  props.useXPA = useTMA;
  props.useADF = useADF;
  // The device is initialised for the chosen source before its geometry is read, so the lists come
  // from that source's geometry.
  HRESULT hr = m_pQXScan->firstScanInit(props);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "GetResolutions: firstScanInit failed hr %x", unsigned(hr));
    return hr;
  }
  ScanGeomControl geom{};
  hr = m_pQXScan->getGeomControl(&geom);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "GetResolutions: getGeomControl failed hr %x", unsigned(hr));
    return hr;
  }
  const int32_t* e = geom.entries;
  // The counts are clamped to the list capacity before they are used as indexes, and an empty list
  // on either axis is rejected.
  const int xCount = std::clamp<int>(e[kGeomXListCount], 0, kGeomListMax);
  const int yCount = std::clamp<int>(e[kGeomYListCount], 0, kGeomListMax);
  if (xCount == 0 || yCount == 0) {
    Trace(kTraceLevel, "GetResolutions: getGeomControl returned empty resolution list.");
    return E_INVALIDARG;
  }
  DWORD def = 0;
  // This result is what the method finally returns. The lists are still built when it fails, with
  // a default of 0.
  hr = m_pQXScan->getDefaultResolution(useTMA, useADF, &def);
  LONG q = 0;
  // The accepted band runs from the smaller of the two lower geometry entries to the larger of the
  // two upper ones.
  const int32_t low = std::min(e[18], e[20]);
  const int32_t high = std::max(e[19], e[21]);
  xList->clear();
  yList->clear();
  // Merges the two ascending lists, taking the smaller head each time and advancing both on a tie.
  // Every in-band value goes into both lists, so they end up identical. With x {75,150,300,600}, y
  // {150,300,600,1200}, band 75 to 600 and default 300, the lists become 75 to 600 and quality
  // becomes 600.
  for (int ix = 0, iy = 0; ix < xCount || iy < yCount;) {
    const int32_t x = ix < xCount ? e[kGeomXList + ix] : kListEnd;
    const int32_t y = iy < yCount ? e[kGeomYList + iy] : kListEnd;
    const int32_t v = std::min(x, y);
    if (x == v) ++ix;
    if (y == v) ++iy;
    if (low <= v && v <= high) {
      xList->push_back(v);
      yList->push_back(v);
    }
    if (q == 0 && v > LONG(def)) q = v;
  }
  // When no listed value exceeds the default, the quality resolution falls back to the default
  // itself.
  if (q == 0) q = LONG(def);
  *defaultRes = LONG(def);
  *quality = q;
  return hr;
}

// ---------------------------------------------------------------------------------------------
// Source predicates: they read the root's selection; any failure on the way is false.

namespace {

// Only an exact S_OK counts, so S_FALSE and errors both give false and leave `*value` unused.
bool ReadRootLong(BYTE* item, PROPID id, LONG* value) {
  BYTE* root = nullptr;
  return item && SUCCEEDED(wiasGetRootItem(item, &root)) && root &&
         wiasReadPropLong(root, id, value, nullptr, TRUE) == S_OK;
}

}  // namespace

bool CQXwiaMiniDrv::IsFeederSelected(BYTE* item) {
  bool feeder = false;
  LONG select = 0;
  // The feeder counts as selected for both the feeder and the duplex handling bits, and only when
  // the device reports a feeder.
  return m_pQXScan && SUCCEEDED(m_pQXScan->adfAvailable(&feeder)) && feeder &&
         ReadRootLong(item, WIA_DPS_DOCUMENT_HANDLING_SELECT, &select) && (select & (FEEDER | DUPLEX));
}

bool CQXwiaMiniDrv::IsDuplexSelected(BYTE* item) {
  bool feeder = false;
  LONG select = 0;
  return m_pQXScan && SUCCEEDED(m_pQXScan->adfAvailable(&feeder)) && feeder &&
         ReadRootLong(item, WIA_DPS_DOCUMENT_HANDLING_SELECT, &select) && (select & DUPLEX);
}

bool CQXwiaMiniDrv::IsTMASelected(BYTE* item) {
  bool tma = false;
  LONG select = 0;
  // The transparency adapter counts as selected only when the root's private select equals 1,
  // which is one of the two values published for it.
  return m_pQXScan && SUCCEEDED(m_pQXScan->tmaAvailable(&tma)) && tma &&
         ReadRootLong(item, WIA_IPS_PRIV_TMA_SELECT, &select) && select == 1;
}

bool CQXwiaMiniDrv::IsNegativeFilm(BYTE* item) {
  LONG method = 0;
  // Unlike the other predicates, this reads the item's own property, not the root's.
  return item && wiasReadPropLong(item, WIA_IPS_PRIV_TMA_METHOD, &method, nullptr, TRUE) == S_OK && method == 1;
}

LONG CQXwiaMiniDrv::GetPagesToScan(BYTE* item) {
  bool feeder = false;
  LONG pages = 1;
  if (!m_pQXScan || FAILED(m_pQXScan->adfAvailable(&feeder)) || !feeder) return 1;
  // Without a feeder, or without a readable value, one page is scanned. Otherwise the root's page
  // count is returned as stored.
  return ReadRootLong(item, WIA_DPS_PAGES, &pages) ? pages : 1;
}

// ---------------------------------------------------------------------------------------------
// drvInitItemProperties and the builders.

STDMETHODIMP CQXwiaMiniDrv::drvInitItemProperties(BYTE* pWiasContext, LONG, LONG* plDevErrVal) {
  CTraceScope scope("CQXwiaMiniDrv::drvInitItemProperties", 0, nullptr, kTraceLevel);
  if (!pWiasContext || !plDevErrVal) return scope.SetResult(E_INVALIDARG);
  *plDevErrVal = 0;
  // The root builds and commits its own set. Any other item goes through BuildTopItemProperties,
  // which clears the shared set, then has the private properties appended, and the combined set is
  // committed once at the end.
  return scope.SetResult(platform::GuardedHr([&]() -> HRESULT {
    IWiaDrvItem* drvItem = nullptr;
    HRESULT hr = wiasGetDrvItem(pWiasContext, &drvItem);
    if (FAILED(hr)) return hr;
    LONG flags = 0;
    hr = drvItem->GetItemFlags(&flags);
    if (FAILED(hr)) return hr;
    if (flags & WiaItemTypeRoot) return BuildRootItemProperties(pWiasContext);
    hr = BuildTopItemProperties(pWiasContext);
    if (SUCCEEDED(hr)) hr = InitializePrivateProperties(pWiasContext);
    if (SUCCEEDED(hr)) hr = m_wiaProp.Commit(pWiasContext);
    return hr;
  }));
}

HRESULT CQXwiaMiniDrv::BuildRootItemProperties(BYTE* root) {
  // The shared set is cleared first so entries from a previous item are not committed to the root.
  m_wiaProp.Clear();
  if (!m_pQXScan) return E_FAIL;
  bool feeder = false, tma = false;
  HRESULT hr = m_pQXScan->adfAvailable(&feeder);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "BuildRootItemProperties: m_pQXScan->adfAvailable FAILED hr %d", int(hr));
    feeder = false;
  }
  hr = m_pQXScan->tmaAvailable(&tma);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "BuildRootItemProperties: m_pQXScan->tmaAvailable FAILED hr %d", int(hr));
    tma = false;
  }
  ScanExtents bed{};
  // At resolution 1000, ToPixels yields thousandths of an inch, so the bed size is published in
  // those units.
  GetExtents(false, false, 1000, 1000, &bed);
  CWiaPropertySet& p = m_wiaProp;
  p.AddLong(WIA_DPS_HORIZONTAL_BED_SIZE, u"Horizontal Bed Size", kAccessRead, bed.maxX);
  p.AddLong(WIA_DPS_VERTICAL_BED_SIZE, u"Vertical Bed Size", kAccessRead, bed.maxY);
  p.AddLong(WIA_DPS_HORIZONTAL_BED_REGISTRATION, u"Horizontal Bed Registration", kAccessRead, 0);
  p.AddLong(WIA_DPS_VERTICAL_BED_REGISTRATION, u"Vertical Bed Registration", kAccessRead, 0);
  p.AddLong(WIA_IPA_ACCESS_RIGHTS, u"Access Rights", kAccessRead, 3);
  DWORD optical = 0;
  hr = m_pQXScan->maxOpticalResolution(&optical);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "BuildRootItemProperties: m_pQXScan->maxOpticalResolution FAILED hr %d", int(hr));
    // Without a reading from the device, both optical resolutions are published as 100.
    optical = 100;
  }
  p.AddLong(WIA_DPS_OPTICAL_XRES, u"Horizontal Optical Resolution", kAccessRead, LONG(optical));
  p.AddLong(WIA_DPS_OPTICAL_YRES, u"Vertical Optical Resolution", kAccessRead, LONG(optical));
  LPWSTR firmware = nullptr;
  hr = m_pQXScan->getFirmwareVersion(&firmware);
  if (FAILED(hr)) Trace(kTraceLevel, "BuildRootItemProperties: m_pQXScan->getFirmwareVersion FAILED hr %d", int(hr));
  // Without a string from the device the version is left empty.
  p.AddString(WIA_DPA_FIRMWARE_VERSION, u"Firmware Version", kAccessRead, SUCCEEDED(hr) && firmware ? firmware : u"");
  // The device string is freed with the COM allocator after AddString has been given it.
  if (firmware) CoTaskMemFree(firmware);
  p.AddLong(WIA_DPS_MAX_SCAN_TIME, u"Max Scan Time", kAccessRead, 500000);
  if (feeder) {
    ScanExtents sheet{};
    GetExtents(false, true, 1000, 1000, &sheet);
    // The flag records whether the feeder's maximum sheet height is below the flatbed's height.
    m_bFeederShorter = sheet.maxY < bed.maxY ? 1 : 0;
    p.AddLong(WIA_DPS_MIN_HORIZONTAL_SHEET_FEED_SIZE, u"Minimum Horizontal Sheet Feed Size", kAccessRead, sheet.minX);
    p.AddLong(WIA_DPS_MIN_VERTICAL_SHEET_FEED_SIZE, u"Minimum Vertical Sheet Feed Size", kAccessRead, sheet.minY);
    p.AddLong(WIA_DPS_HORIZONTAL_SHEET_FEED_SIZE, u"Horizontal Sheet Feed Size", kAccessRead, sheet.maxX);
    p.AddLong(WIA_DPS_VERTICAL_SHEET_FEED_SIZE, u"Vertical Sheet Feed Size", kAccessRead, sheet.maxY);
    p.AddLong(WIA_DPS_SHEET_FEEDER_REGISTRATION, u"Sheet Feeder Registration", kAccessRead, 1);
    DWORD path = 0;
    if (FAILED(hr = m_pQXScan->getScannerType(&path))) {
      Trace(kTraceLevel, "BuildRootItemProperties: m_pQXScan->getScannerType FAILED hr %d", int(hr));
      path = 0;
    }
    bool duplex = false;
    if (FAILED(m_pQXScan->getDuplexSWControlAvailable(&duplex))) duplex = false;
    LONG caps = 0, valid = 0, select = 0;
    // Path 0 offers feeder and flatbed with flatbed selected, and path 1 offers the feeder only.
    // Any other path leaves capabilities, valid flags and selection at 0. Duplex is added only
    // when the device reports software duplex control.
    if (path == 0) {
      caps = FEED | FLAT | DETECT_FEED | (duplex ? DUP : 0);
      valid = FEEDER | FLATBED | (duplex ? DUPLEX : 0);
      select = FLATBED;
    } else if (path == 1) {
      caps = FEED | DETECT_FEED | (duplex ? DUP : 0);
      valid = FEEDER | (duplex ? DUPLEX : 0);
      select = FEEDER;
    }
    p.AddLong(WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES, u"Document Handling Capabilities", kAccessRead, caps);
    p.AddFlag(WIA_DPS_DOCUMENT_HANDLING_SELECT, u"Document Handling Select", kAccessFlag, select, valid);
    p.AddLong(WIA_DPS_DOCUMENT_HANDLING_STATUS, u"Document Handling Status", kAccessRead, 0);
    DWORD capacity = 0;
    // The result is ignored, so a failed read leaves capacity 0, and that becomes the pages
    // range's upper bound.
    m_pQXScan->getADFCapacity(&capacity);
    m_dwFeederCapacity = capacity;
    p.AddLong(WIA_DPS_SHOW_PREVIEW_CONTROL, u"Show preview control", kAccessRead, select == FEEDER ? 1 : 0);
    p.AddRange(WIA_DPS_PAGES, u"Pages", kAccessRange, 1, 1, 0, LONG(capacity), 1);
  }
  if (tma) p.AddList(WIA_IPS_PRIV_TMA_SELECT, u"Private TMA Select", kAccessList, 0, 0, {0, 1});
  hr = p.GetHResult();
  if (FAILED(hr)) return hr;
  Trace(kTraceLevel, "BuildRootItemProperties: m_wiaProp.GetHResult suceeded hr %d", int(hr));
  // The built flag is set before the commit, so BuildTopItemProperties will not rebuild the root
  // even if the commit fails.
  m_bRootBuilt = 1;
  return p.Commit(root);
}

HRESULT CQXwiaMiniDrv::BuildTopItemProperties(BYTE* top) {
  // The root's properties must exist before any child's are built. That build uses the shared set,
  // which is cleared again just below.
  if (!m_bRootBuilt) {
    BYTE* root = nullptr;
    HRESULT hr = wiasGetRootItem(top, &root);
    if (FAILED(hr)) return hr;
    hr = BuildRootItemProperties(root);
    if (FAILED(hr)) return hr;
    m_bRootBuilt = 1;
  }
  m_wiaProp.Clear();
  if (!m_pQXScan) return E_FAIL;
  DWORD path = 0;
  // Path 1 makes the feeder the source for the resolutions and extents.
  const bool scroll = SUCCEEDED(m_pQXScan->getScannerType(&path)) && path == 1;
  LONG def = 0, quality = 0;
  std::vector<LONG> xList, yList;
  HRESULT hr = GetResolutions(false, scroll, &def, &quality, &xList, &yList);
  if (FAILED(hr)) return hr;
  ScanExtents e{};
  // Extents are computed at the default resolution, so these pixel ranges match the default X and
  // Y values.
  GetExtents(false, scroll, def, def, &e);
  CWiaPropertySet& p = m_wiaProp;
  p.AddList(WIA_IPS_XRES, u"Horizontal Resolution", kAccessList, def, def, xList);
  p.AddList(WIA_IPS_YRES, u"Vertical Resolution", kAccessList, def, def, yList);
  p.AddLong(WIA_IPS_PRIV_DEFAULT_RESOLUTION, u"Private Default Resolution", kAccessRead, def);
  p.AddLong(WIA_IPS_PRIV_QUALITY_RESOLUTION, u"Private Quality Resolution", kAccessRead, quality);
  // Start positions run up to max minus min, so a position plus the smallest extent stays on the
  // bed. For example, max 2550 and min 30 give 0 to 2520.
  p.AddRange(WIA_IPS_XPOS, u"Horizontal Start Position", kAccessRange, 0, 0, 0, e.maxX - e.minX, 1);
  p.AddRange(WIA_IPS_YPOS, u"Vertical Start Position", kAccessRange, 0, 0, 0, e.maxY - e.minY, 1);
  p.AddRange(WIA_IPS_XEXTENT, u"Horizontal Extent", kAccessRange, e.maxX, e.maxX, e.minX, e.maxX, 1);
  p.AddRange(WIA_IPS_YEXTENT, u"Vertical Extent", kAccessRange, e.maxY, e.maxY, e.minY, e.maxY, 1);
  p.AddLong(WIA_IPA_PIXELS_PER_LINE, u"Pixels Per Line", kAccessRead, e.maxX);
  // Bytes per line and item size start at 0 and are filled in by SetItemSize when they are read.
  p.AddLong(WIA_IPA_BYTES_PER_LINE, u"Bytes Per Line", kAccessRead, 0);
  p.AddLong(WIA_IPA_NUMBER_OF_LINES, u"Number of Lines", kAccessRead, e.maxY);
  p.AddLong(WIA_IPA_ITEM_SIZE, u"Item Size", kAccessRead, 0);
  p.AddLong(WIA_IPA_MIN_BUFFER_SIZE, u"Minimum Buffer Size", kAccessRead, kMinBufferSize);
  p.AddFlag(WIA_IPS_CUR_INTENT, u"Current Intent", kAccessFlag, 0, 0x30007);
  p.AddList(WIA_IPA_DATATYPE, u"Data Type", kAccessList, 3, 3, {0, 2, 3});
  p.AddLong(WIA_IPA_DEPTH, u"Bits Per Pixel", kAccessRead, 24);
  p.AddLong(WIA_IPA_BITS_PER_CHANNEL, u"Bits Per Channel", kAccessRead, 8);
  p.AddLong(WIA_IPA_CHANNELS_PER_PIXEL, u"Channels Per Pixel", kAccessRead, 3);
  p.AddLong(WIA_IPA_PLANAR, u"Planar", kAccessRead, 0);
  p.AddRange(WIA_IPS_BRIGHTNESS, u"Brightness", kAccessRange, 0, 0, -1000, 1000, 1);
  p.AddRange(WIA_IPS_CONTRAST, u"Contrast", kAccessRange, 0, 0, -1000, 1000, 1);
  p.AddRange(WIA_IPS_THRESHOLD, u"Threshold", kAccessRange, 55, 55, 0, 128, 1);
  p.AddLong(WIA_IPA_COMPRESSION, u"Compression", kAccessRead, 0);
  p.AddList(WIA_IPA_TYMED, u"Media Type", kAccessList, TYMED_CALLBACK, TYMED_CALLBACK, {TYMED_CALLBACK, TYMED_FILE});
  p.AddGuidList(WIA_IPA_FORMAT, u"Format", kAccessList, WiaImgFmt_MEMORYBMP, WiaImgFmt_MEMORYBMP,
                {WiaImgFmt_MEMORYBMP, WiaImgFmt_BMP});
  p.AddGuid(WIA_IPA_PREFERRED_FORMAT, u"Preferred Format", kAccessRead, WiaImgFmt_MEMORYBMP);
  p.AddString(WIA_IPA_FILENAME_EXTENSION, u"Filename extension", kAccessRead, u"BMP");
  p.AddString(WIA_IPA_ICM_PROFILE_NAME, u"Color Profile Name", kAccessListNone, u"sRGB Color Space Profile");
  p.AddLong(WIA_IPA_ACCESS_RIGHTS, u"Access Rights", kAccessRead, 3);
  p.AddLong(WIA_IPS_PHOTOMETRIC_INTERP, u"Photometric Interpretation", kAccessRead, 0);
  return p.GetHResult();
}

HRESULT CQXwiaMiniDrv::InitializePrivateProperties(BYTE* top) {
  // Appends to the set that BuildTopItemProperties left, without clearing it.
  CWiaPropertySet& p = m_wiaProp;
  p.AddLong(WIA_IPS_PRIV_SOURCE_DEPTH, u"Private Source Depth", kAccessRead, 0);
  p.AddList(WIA_IPS_PRIV_EXPOSURE_METHOD, u"Private Exposure Method", kAccessList, 0, 0, {0, 1});
  p.AddRange(WIA_IPS_PRIV_HIGHLIGHT, u"Highlight Level", kAccessRange, 0, 0, -100, 100, 1);
  p.AddRange(WIA_IPS_PRIV_MIDTONE, u"Midtone Level", kAccessRange, 0, 0, -100, 100, 1);
  p.AddRange(WIA_IPS_PRIV_SHADOW, u"Shadow Level", kAccessRange, 0, 0, -100, 100, 1);
  p.AddRange(WIA_IPS_PRIV_GAMMA, u"Gamma", kAccessRange, 2200, 2200, 0, 4000, 1);
  p.AddRange(WIA_IPS_PRIV_HUE_X, u"Hue X", kAccessRange, 0, 0, -100, 100, 1);
  p.AddRange(WIA_IPS_PRIV_HUE_Y, u"Hue Y", kAccessRange, 0, 0, -100, 100, 1);
  p.AddRange(WIA_IPS_PRIV_SHARPEN, u"Sharpen Level", kAccessRange, 3, 3, 0, 5, 1);
  p.AddRange(WIA_IPS_PRIV_SATURATION, u"Saturation", kAccessRange, 1000, 1000, 0, 1500, 1);
  p.AddList(WIA_IPS_PRIV_SMOOTHING, u"Private Smoothing", kAccessList, 1, 1, {0, 1});
  p.AddList(WIA_IPS_PRIV_TMA_METHOD, u"Private TMA Method", kAccessList, 0, 0, {0, 1});
  SetScannerSPFParameters();
  if (m_pImageEngine) {
    CWiaItemProps props;
    // The image engine writes its own properties straight to the item, and its result is not
    // checked.
    if (SUCCEEDED(props.SetItem(top))) m_pImageEngine->WriteWiaProperties(&props);
  }
  return p.GetHResult();
}

namespace {

// One profile section as a byte vector of the size the item publishes; a failing getter leaves it
// zeroed.
template <class Record>
HRESULT AddSection(CWiaPropertySet& set, PROPID id, LPCWSTR name, CQXScan* scan,
                   HRESULT (CQXScan::*getter)(Record*), size_t size = sizeof(Record)) {
  // The buffer holds the larger of the published size and the record, so the copy always fits.
  // Only `size` bytes are published. With a size of 128, a smaller record fills the start and the
  // rest stays zero.
  std::vector<BYTE> bytes(std::max(size, sizeof(Record)), 0);
  Record record{};
  HRESULT hr = (scan->*getter)(&record);
  if (SUCCEEDED(hr)) std::memcpy(bytes.data(), &record, sizeof record);
  set.AddBinary(id, name, kAccessRead, ULONG(size), bytes.data());
  return hr;
}

}  // namespace

HRESULT CQXwiaMiniDrv::SetScannerSPFParameters() {
  if (!m_pQXScan) return E_FAIL;
  CWiaPropertySet& p = m_wiaProp;
  CQXScan* s = m_pQXScan;
  const char16_t* other = u"Private Property";
  // Each section is added even when its getter fails. Only the last getter's result is returned,
  // and errors from adding to the set surface through GetHResult in the caller.
  HRESULT hr = AddSection(p, WIA_IPS_PRIV_SPF_DEFAULTS, u"Private Defaults", s, &CQXScan::getDefaultsAttrib);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_FB_MATRIX, other, s, &CQXScan::getFBMatrixAttrib);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_SLIDE_MATRIX, other, s, &CQXScan::getSlideAttrib);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_ADF_MATRIX, other, s, &CQXScan::getADFMatrixAttrib);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_NEG6X3, other, s, &CQXScan::getNeg6x3Attrib);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_POST, other, s, &CQXScan::getPostAttrib);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_FB_COEFFS, other, s, &CQXScan::getFBCoeffsAttrib);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_ADF_COEFFS, other, s, &CQXScan::getADFCoeffsAttrib);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_SLIDE_COEFFS, other, s, &CQXScan::getSlideCoeffsAttrib);
  hr = AddSection(p, 71707, other, s, &CQXScan::getSlideCoeffsAttrib2);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_NEG_COEFFS, other, s, &CQXScan::getNegCoeffsAttrib);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_GRAY, other, s, &CQXScan::getGrayAttrib);
  p.AddLong(WIA_IPS_PRIV_SPF_FLAG, other, kAccessRead, 0);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_SHARP_SMOOTH, other, s, &CQXScan::getSharpSmoothAttrib);
  // The film and slide sharpening sections are published in the 128-byte layout of the second
  // sharpening record; the session object's record fills their start.
  hr = AddSection(p, 71713, other, s, &CQXScan::getNegSharpSmoothAttrib, 128);
  hr = AddSection(p, 71714, other, s, &CQXScan::getSlideSharpSmoothAttrib, 128);
  hr = AddSection(p, WIA_IPS_PRIV_SPF_SHARP_SMOOTH_2, other, s, &CQXScan::getSharpSmooth2Attrib);
  hr = AddSection(p, 71716, other, s, &CQXScan::getNegSharpSmooth2Attrib);
  hr = AddSection(p, 71717, other, s, &CQXScan::getSlideSharpSmooth2Attrib);
  hr = AddSection(p, 71718, other, s, &CQXScan::getSlideDefaultSelectionAttrib);
  hr = AddSection(p, 71719, other, s, &CQXScan::getNegDefaultSelectionAttrib);
  return hr;
}

// ---------------------------------------------------------------------------------------------
// drvReadItemProperties and the values it refreshes.

HRESULT CQXwiaMiniDrv::SetItemSize(BYTE* item) {
  MINIDRV_TRANSFER_CONTEXT context{};
  context.lSize = sizeof context;
  // The WIA service derives the transfer context from the item's current properties.
  HRESULT hr = wiasGetImageInformation(item, WIAS_INIT_CONTEXT, &context);
  if (FAILED(hr)) return hr;
  // Item size is reported only for callback transfers; file transfers get 0.
  hr = wiasWritePropLong(item, WIA_IPA_ITEM_SIZE, context.tymed == TYMED_CALLBACK ? context.lItemSize : 0);
  if (SUCCEEDED(hr)) hr = wiasWritePropLong(item, WIA_IPA_BYTES_PER_LINE, context.cbWidthInBytes);
  if (FAILED(hr)) return hr;
  LONG size = kMinBufferSize;
  if (context.cbWidthInBytes > 0)
    while (size / context.cbWidthInBytes < 16 && size <= (0x7FFFFFFF / 2)) size *= 2;
  return wiasWritePropLong(item, WIA_IPA_MIN_BUFFER_SIZE, size);
}

HRESULT CQXwiaMiniDrv::UpdateDocumentHandlingStatus(BYTE* item) {
  if (!m_pQXScan) return E_FAIL;
  bool feeder = false;
  HRESULT hr = m_pQXScan->adfAvailable(&feeder);
  if (FAILED(hr)) return MapErrorStr(hr, static_cast<LONG*>(nullptr));
  // Without a feeder nothing is written and the call succeeds.
  if (!feeder) return S_OK;
  bool ready = false;
  hr = m_pQXScan->adfReady(&ready);
  if (FAILED(hr)) return MapErrorStr(hr, static_cast<LONG*>(nullptr));
  Trace(kTraceLevel, "DocSelect FEEDER adfReady %d", int(ready));
  BYTE* root = nullptr;
  hr = wiasGetRootItem(item, &root);
  if (FAILED(hr)) return hr;
  // The status lives on the root, so it is written there even when the read came from a child
  // item.
  return wiasWritePropLong(root, WIA_DPS_DOCUMENT_HANDLING_STATUS, ready ? FEED_READY : 0);
}

STDMETHODIMP CQXwiaMiniDrv::drvReadItemProperties(BYTE* pWiasContext, LONG, ULONG nPropSpec,
                                                  const PROPSPEC* pPropSpec, LONG* plDevErrVal) {
  CTraceScope scope("CQXwiaMiniDrv::drvReadItemProperties", 0, nullptr, kTraceLevel);
  if (!pWiasContext || (nPropSpec && !pPropSpec)) return scope.SetResult(E_INVALIDARG);
  if (plDevErrVal) *plDevErrVal = 0;
  return scope.SetResult(platform::GuardedHr([&]() -> HRESULT {
    HRESULT hr = S_OK;
    bool sized = false;
    for (ULONG i = 0; i < nPropSpec; ++i) {
      // Specs given by name are skipped; only numeric IDs are refreshed.
      if (pPropSpec[i].ulKind != PRSPEC_PROPID) continue;
      switch (pPropSpec[i].propid) {
        case WIA_DPA_CONNECT_STATUS:
          hr = wiasWritePropLong(pWiasContext, WIA_DPA_CONNECT_STATUS, 1);
          break;
        case WIA_DPS_DOCUMENT_HANDLING_STATUS:
          hr = UpdateDocumentHandlingStatus(pWiasContext);
          break;
        case WIA_IPA_BYTES_PER_LINE:
        case WIA_IPA_ITEM_SIZE:
        case WIA_IPA_MIN_BUFFER_SIZE:
          // The three size values come from one computation, so it runs at most once per call
          // however many of them are requested.
          if (!sized) hr = SetItemSize(pWiasContext);
          sized = true;
          break;
        default:
          break;
      }
    }
    TracePropSpecs(pWiasContext, nPropSpec, pPropSpec);
    // Only the last handled property's result is returned, so an earlier failure can be replaced
    // by a later success.
    return hr;
  }));
}
