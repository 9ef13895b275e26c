// Validation of written item properties with the properties that follow them, the top item's
// update after a change of source, drvWriteItemProperties, and the scan set-up of one page.
#include <algorithm>

#include "CQXwiaMiniDrv.h"
#include "CTraceLog.h"
#include "CTraceScope.h"
#include "CTraceSettings.h"
#include "CWiaItemProps.h"
#include "WiaItemPropertyIds.h"
#include "platform/Boundary.h"

namespace {

using wiatrace::kTraceLevel;

// The one ICM profile the top item accepts.
constexpr char16_t kIcmProfile[] = u"sRGB Color Space Profile";

// Frees a property context on every way out.
struct ContextHolder {
  WIA_PROPERTY_CONTEXT context{};
  bool created = false;
  ~ContextHolder() {
    if (created) wiasFreePropContext(&context);
  }
};

// Writes the value and then marks it changed in the context, so a later step that asks
// wiasGetChangedValueLong about the same id sees bChanged set. For example, ValidateDataType only
// derives bits, channels and depth because ValidateIntent wrote the data type through here.
HRESULT WriteChanged(BYTE* item, WIA_PROPERTY_CONTEXT* context, PROPID id, LONG value) {
  HRESULT hr = wiasWritePropLong(item, id, value);
  if (SUCCEEDED(hr)) hr = wiasSetPropChanged(id, context, TRUE);
  return hr;
}

}  // namespace

STDMETHODIMP CQXwiaMiniDrv::drvValidateItemProperties(BYTE* pWiasContext, LONG, ULONG nPropSpec,
                                                      const PROPSPEC* pPropSpec, LONG* plDevErrVal) {
  CTraceScope scope("CQXwiaMiniDrv::drvValidateItemProperties", 0, nullptr, kTraceLevel);
  // A null pointer or an empty spec list is refused before any item is touched.
  if (!pWiasContext || !pPropSpec || !plDevErrVal || nPropSpec == 0) return scope.SetResult(E_INVALIDARG);
  return scope.SetResult(
      platform::GuardedHr([&] { return ValidateItemProperties(pWiasContext, nPropSpec, pPropSpec); }));
}

HRESULT CQXwiaMiniDrv::ValidateItemProperties(BYTE* item, ULONG count, const PROPSPEC* specs) {
  TracePropSpecs(item, count, specs);
  LONG type = 0;
  HRESULT hr = wiasGetItemType(item, &type);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "wiasGetItemType failed");
    return hr;
  }
  // wiasCreatePropContext takes a non-const PROPSPEC array, although the specs are only read.
  PROPSPEC* written = const_cast<PROPSPEC*>(specs);
  ContextHolder holder;
  if (type & WiaItemTypeRoot) {
    // The two source selections are added to the context so that wiasIsPropChanged can be asked
    // about them.
    PROPID extra[] = {WIA_DPS_DOCUMENT_HANDLING_SELECT, WIA_IPS_PRIV_TMA_SELECT};
    hr = wiasCreatePropContext(count, written, 2, extra, &holder.context);
    if (FAILED(hr)) {
      Trace(kTraceLevel, "wiasCreatePropContext failed");
      return hr;
    }
    holder.created = true;
    bool sourceChanged = false;
    // The loop stops at the first failure and looks only at PROPID specs; specs named by string
    // are skipped.
    for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i) {
      if (specs[i].ulKind != PRSPEC_PROPID) continue;
      BOOL changed = FALSE;
      // A source counts as changed only when it is among the written specs and the context marks
      // it changed.
      if (specs[i].propid == WIA_DPS_DOCUMENT_HANDLING_SELECT &&
          SUCCEEDED(wiasIsPropChanged(WIA_DPS_DOCUMENT_HANDLING_SELECT, &holder.context, &changed)) && changed) {
        hr = UpdatePreviewControl(item, &holder.context);
        sourceChanged = true;
      } else if (specs[i].propid == WIA_IPS_PRIV_TMA_SELECT &&
                 SUCCEEDED(wiasIsPropChanged(WIA_IPS_PRIV_TMA_SELECT, &holder.context, &changed)) && changed) {
        hr = ValidateTMA(item, &holder.context);
        sourceChanged = true;
      }
    }
    // The top item is rescaled once after the loop, even when both sources changed.
    if (SUCCEEDED(hr) && sourceChanged) hr = UpdateTopItemProperties(item, &holder.context);
  } else {
    hr = wiasCreatePropContext(count, written, 0, nullptr, &holder.context);
    if (FAILED(hr)) {
      Trace(kTraceLevel, "wiasCreatePropContext failed");
      return hr;
    }
    holder.created = true;
    // The order matters. ValidateIntent may write the data type and the resolutions and mark them
    // changed. ValidateDataType then derives bits, channels and depth from that data type, and
    // UpdateScanRect rescales for those resolutions before the format and the item size are
    // updated.
    hr = ValidateIntent(item, &holder.context);
    if (SUCCEEDED(hr)) hr = ValidateDataType(item, &holder.context);
    if (SUCCEEDED(hr)) hr = UpdateScanRect(item, &holder.context);
    if (SUCCEEDED(hr)) hr = wiasUpdateValidFormat(item, &holder.context, static_cast<IWiaMiniDrv*>(this));
    if (SUCCEEDED(hr)) hr = SetItemSize(item);
    for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i) {
      // Only a written profile name is checked. A null name, or any text other than kIcmProfile,
      // gives E_INVALIDARG, and a failed read keeps its own HRESULT.
      if (specs[i].ulKind != PRSPEC_PROPID || specs[i].propid != WIA_IPA_ICM_PROFILE_NAME) continue;
      BSTR name = nullptr;
      hr = wiasReadPropStr(item, WIA_IPA_ICM_PROFILE_NAME, &name, nullptr, TRUE);
      if (FAILED(hr)) {
        Trace(kTraceLevel, "drvValidateItemProperties: WIA_IPA_ICM_PROFILE_NAME failed");
      } else if (!name || std::u16string(name) != kIcmProfile) {
        hr = E_INVALIDARG;
      }
      // Runs on every branch; a null BSTR is a no-op for SysFreeString.
      SysFreeString(name);
    }
  }
  // The context is freed before the service's own check, and created is cleared so the holder's
  // destructor does not free it a second time.
  if (holder.created) {
    wiasFreePropContext(&holder.context);
    holder.created = false;
  }
  if (SUCCEEDED(hr)) {
    // The service-wide check runs only when every driver step succeeded, and it checks the
    // caller's original specs.
    hr = wiasValidateItemProperties(item, count, specs);
    if (FAILED(hr)) Trace(kTraceLevel, "wiasValidateItemProperties failed");
  }
  return hr;
}

HRESULT CQXwiaMiniDrv::ValidateIntent(BYTE* item, WIA_PROPERTY_CONTEXT* context) {
  WIAS_CHANGED_VALUE_INFO info{};
  // Passing FALSE asks the service to validate the new intent against its valid values. An
  // unchanged intent returns at once with nothing written.
  HRESULT hr = wiasGetChangedValueLong(item, context, FALSE, WIA_IPS_CUR_INTENT, &info);
  if (FAILED(hr) || !info.bChanged) return hr;
  // The low four bits choose the data type and bits 16 to 19 choose the resolution rule. For
  // example, 0x10001 gives imageType 1 (data type 3) and sizePart 0x10000, which caps both
  // resolutions at the default resolution.
  const LONG imageType = info.Current.lVal & 0xF;
  const LONG sizePart = info.Current.lVal & 0xF0000;
  switch (imageType) {
    case 0:
      break;
    case 1:
      hr = WriteChanged(item, context, WIA_IPA_DATATYPE, 3);
      break;
    case 2:
      hr = WriteChanged(item, context, WIA_IPA_DATATYPE, 2);
      break;
    case 4:
      hr = WriteChanged(item, context, WIA_IPA_DATATYPE, 0);
      break;
    // Only image values 0, 1, 2 and 4 are accepted; a value such as 3 or 8 is rejected. Value 0
    // leaves the data type as it was.
    default:
      return E_INVALIDARG;
  }
  if (FAILED(hr)) return hr;
  LONG xRes = 0, yRes = 0, limit = 0;
  // Any other size part, 0 included, leaves the resolutions alone.
  if (sizePart == 0x10000 || sizePart == 0x20000) {
    const PROPID limitId = sizePart == 0x10000 ? WIA_IPS_PRIV_DEFAULT_RESOLUTION : WIA_IPS_PRIV_QUALITY_RESOLUTION;
    if (FAILED(hr = wiasReadPropLong(item, WIA_IPS_XRES, &xRes, nullptr, TRUE)) ||
        FAILED(hr = wiasReadPropLong(item, WIA_IPS_YRES, &yRes, nullptr, TRUE)) ||
        FAILED(hr = wiasReadPropLong(item, limitId, &limit, nullptr, TRUE)))
      return hr;
    const bool minimise = sizePart == 0x10000;
    // Minimising lowers a resolution to the limit, and the other rule raises it. For example, with
    // a limit of 300, an xRes of 600 becomes 300 when minimising, and an xRes of 150 becomes 300
    // under the quality rule.
    if (minimise ? xRes > limit : xRes < limit) hr = WriteChanged(item, context, WIA_IPS_XRES, limit);
    if (SUCCEEDED(hr) && (minimise ? yRes > limit : yRes < limit))
      hr = WriteChanged(item, context, WIA_IPS_YRES, limit);
  }
  return hr;
}

HRESULT CQXwiaMiniDrv::ValidateDataType(BYTE* item, WIA_PROPERTY_CONTEXT* context) {
  WIAS_CHANGED_VALUE_INFO info{};
  HRESULT hr = wiasGetChangedValueLong(item, context, FALSE, WIA_IPA_DATATYPE, &info);
  if (FAILED(hr) || !info.bChanged) return hr;
  LONG bits = 0, channels = 0, depth = 0;
  // Data type 3 gives 8 bits, 3 channels and depth 24; 0 and 1 both give 1, 1, 1. These writes are
  // not marked changed in the context.
  switch (info.Current.lVal) {
    case 0:
    case 1:
      bits = channels = depth = 1;
      break;
    case 2:
      bits = 8, channels = 1, depth = 8;
      break;
    case 3:
      bits = 8, channels = 3, depth = 24;
      break;
    default:
      return E_INVALIDARG;
  }
  hr = wiasWritePropLong(item, WIA_IPA_BITS_PER_CHANNEL, bits);
  if (SUCCEEDED(hr)) hr = wiasWritePropLong(item, WIA_IPA_CHANNELS_PER_PIXEL, channels);
  if (SUCCEEDED(hr)) hr = wiasWritePropLong(item, WIA_IPA_DEPTH, depth);
  return hr;
}

HRESULT CQXwiaMiniDrv::UpdateScanRect(BYTE* item, WIA_PROPERTY_CONTEXT* context) {
  Trace(kTraceLevel, "Values Before:");
  TraceScanRect(item);
  WIAS_CHANGED_VALUE_INFO xr{}, yr{}, xp{}, yp{}, xe{}, ye{};
  HRESULT hr = wiasGetChangedValueLong(item, context, FALSE, WIA_IPS_XRES, &xr);
  if (SUCCEEDED(hr)) hr = wiasGetChangedValueLong(item, context, FALSE, WIA_IPS_YRES, &yr);
  // For position, bNoValidation is set when the resolution changed. The stored position is still
  // in the old resolution's units and could fail the old valid range. The same applies to each
  // extent when its resolution or position changed.
  if (SUCCEEDED(hr)) hr = wiasGetChangedValueLong(item, context, xr.bChanged, WIA_IPS_XPOS, &xp);
  if (SUCCEEDED(hr)) hr = wiasGetChangedValueLong(item, context, yr.bChanged, WIA_IPS_YPOS, &yp);
  if (SUCCEEDED(hr)) hr = wiasGetChangedValueLong(item, context, xr.bChanged || xp.bChanged, WIA_IPS_XEXTENT, &xe);
  if (SUCCEEDED(hr)) hr = wiasGetChangedValueLong(item, context, yr.bChanged || yp.bChanged, WIA_IPS_YEXTENT, &ye);
  if (FAILED(hr)) return hr;
  // When nothing in the rectangle changed, the extents are never fetched.
  if (!xr.bChanged && !yr.bChanged && !xp.bChanged && !yp.bChanged && !xe.bChanged && !ye.bChanged) return S_OK;

  // The feeder's extents are used only when the feeder is not flagged as shorter. The film
  // adapter's extents are used only when the feeder is not in use.
  const bool feeder = IsFeederSelected(item) && !m_bFeederShorter;
  const bool adapter = !feeder && IsTMASelected(item);
  ScanExtents e{};
  hr = GetExtents(adapter, feeder, xr.Current.lVal, yr.Current.lVal, &e);
  if (FAILED(hr)) return hr;
  // This is the span a position may take. For example, minX 0 and maxX 2550 give a range of 2550.
  const int32_t rangeX = e.maxX - e.minX, rangeY = e.maxY - e.minY;
  int32_t x = xp.Current.lVal, y = yp.Current.lVal, w = xe.Current.lVal, h = ye.Current.lVal;
  bool xPosChanged = xp.bChanged, yPosChanged = yp.bChanged, xExtChanged = xe.bChanged, yExtChanged = ye.bChanged;

  // One axis: a resolution change rescales position and extent, a position bounds the extent.
  auto axis = [&](const WIAS_CHANGED_VALUE_INFO& res, PROPID posId, PROPID extId, PROPID countId, int32_t range,
                  int32_t minExt, int32_t maxExt, int32_t& pos, int32_t& ext, bool& posChanged,
                  bool& extChanged) -> HRESULT {
    HRESULT r = S_OK;
    if (res.bChanged) {
      // The position's valid range is reset to 0..range, with a nominal 0, before any rescaled
      // position is written.
      if (FAILED(r = wiasSetValidRangeLong(item, posId, 0, 0, range, 1))) return r;
      // This ratio is the new resolution over the old one, and an old value of 0 gives 1.0. For
      // example, going from 300 to 600 gives 2, so a position of 100 becomes 200, capped at the
      // range. The int32_t cast truncates.
      const double ratio = res.Old.lVal ? double(res.Current.lVal) / double(res.Old.lVal) : 1.0;
      if (!posChanged) {
        pos = std::min(int32_t(pos * ratio), range);
        if (FAILED(r = WriteChanged(item, context, posId, pos))) return r;
        posChanged = true;
      }
      // The rescaled extent is not written here. It is written at the branch below, because a
      // resolution change makes posChanged true.
      if (!extChanged) ext = std::max(int32_t(ext * ratio), minExt);
    }
    int32_t limit = maxExt;
    if (posChanged) {
      if (pos < 0 || pos > range) return E_INVALIDARG;
      // An extent may reach only the edge of the scan area. For example, a maxExt of 2550 and a
      // position of 200 give an extent range from minExt to 2350, with a nominal 2350.
      limit = maxExt - pos;
      if (FAILED(r = wiasSetValidRangeLong(item, extId, minExt, limit, limit, 1))) return r;
      // An extent the caller did not write is clamped to the limit and written. This happens when
      // the resolution changed, or when a moved position leaves the old extent too large.
      if (!extChanged && (res.bChanged || ext > limit)) {
        ext = std::min(ext, limit);
        if (FAILED(r = WriteChanged(item, context, extId, ext))) return r;
        extChanged = true;
      }
    }
    if (extChanged) {
      // When the position did not change, the limit stays maxExt. A valid extent is copied as the
      // pixels per line or the number of lines; for example, a width of 2350 gives 2350 pixels per
      // line.
      if (ext < minExt || ext > limit) return E_INVALIDARG;
      r = wiasWritePropLong(item, countId, ext);
    }
    return r;
  };
  // The X axis runs first, and the Y axis is skipped when X failed. The after-values are traced
  // either way.
  hr = axis(xr, WIA_IPS_XPOS, WIA_IPS_XEXTENT, WIA_IPA_PIXELS_PER_LINE, rangeX, e.minX, e.maxX, x, w, xPosChanged,
            xExtChanged);
  if (SUCCEEDED(hr))
    hr = axis(yr, WIA_IPS_YPOS, WIA_IPS_YEXTENT, WIA_IPA_NUMBER_OF_LINES, rangeY, e.minY, e.maxY, y, h, yPosChanged,
              yExtChanged);
  Trace(kTraceLevel, "Values After:");
  TraceScanRect(item);
  return hr;
}

void CQXwiaMiniDrv::TraceScanRect(BYTE* item) {
  // Without trace settings, or with tracing disabled, nothing is read.
  if (!m_pTraceSettings || !m_pTraceSettings->IsEnabled()) return;
  LONG v[6] = {};
  const PROPID ids[6] = {WIA_IPS_XPOS, WIA_IPS_YPOS, WIA_IPS_XEXTENT, WIA_IPS_YEXTENT, WIA_IPS_XRES, WIA_IPS_YRES};
  // Results are ignored, and FALSE lets a property be missing. An unread value stays 0 in the
  // trace line.
  for (int i = 0; i < 6; ++i) wiasReadPropLong(item, ids[i], &v[i], nullptr, FALSE);
  Trace(kTraceLevel, "xPos = %d, yPos = %d, xExt = %d, yExt = %d, xRes = %d, yRes = %d", int(v[0]), int(v[1]),
        int(v[2]), int(v[3]), int(v[4]), int(v[5]));
}

HRESULT CQXwiaMiniDrv::UpdatePreviewControl(BYTE* root, WIA_PROPERTY_CONTEXT*) {
  if (!m_pQXScan) return E_FAIL;
  bool feeder = false;
  HRESULT hr = m_pQXScan->adfAvailable(&feeder);
  // A session failure is mapped to its HRESULT, with no device-error slot.
  if (FAILED(hr)) return MapErrorStr(hr, static_cast<LONG*>(nullptr));
  // Without a feeder, the preview-control property is left as it was.
  if (!feeder) return S_OK;
  return wiasWritePropLong(root, WIA_DPS_SHOW_PREVIEW_CONTROL, IsFeederSelected(root) ? 1 : 0);
}

HRESULT CQXwiaMiniDrv::ValidateTMA(BYTE* root, WIA_PROPERTY_CONTEXT*) {
  if (!m_pQXScan) return E_FAIL;
  bool tma = false;
  HRESULT hr = m_pQXScan->tmaAvailable(&tma);
  if (FAILED(hr)) return MapErrorStr(hr, static_cast<LONG*>(nullptr));
  if (!tma) return S_OK;
  LONG select = 0;
  if (FAILED(hr = wiasReadPropLong(root, WIA_IPS_PRIV_TMA_SELECT, &select, nullptr, TRUE))) return hr;
  // Any nonzero low byte asks the session to select the adapter.
  m_pQXScan->putTMASelect((select & 0xFF) != 0);
  bool accepted = false;
  // The value written back is the one the session reports, so a refused selection reads back as 0.
  // If getTMASelect fails, accepted stays false.
  m_pQXScan->getTMASelect(&accepted);
  return wiasWritePropLong(root, WIA_IPS_PRIV_TMA_SELECT, accepted ? 1 : 0);
}

HRESULT CQXwiaMiniDrv::UpdateTopItemProperties(BYTE* item, WIA_PROPERTY_CONTEXT* context) {
  // The source is read from the item given, which is the root when called from
  // ValidateItemProperties.
  const bool feeder = IsFeederSelected(item);
  const bool tma = !feeder && IsTMASelected(item);
  LONG type = 0;
  HRESULT hr = wiasGetItemType(item, &type);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "wiasGetItemType failed");
    return hr;
  }
  BYTE* top = item;
  ContextHolder topContext;
  if (type & WiaItemTypeRoot) {
    IWiaDrvItem* drvItem = nullptr;
    IWiaDrvItem* child = nullptr;
    BSTR childName = nullptr;
    if (FAILED(hr = wiasGetDrvItem(item, &drvItem))) return hr;
    // A root without a child item gives E_FAIL.
    if (FAILED(hr = drvItem->GetFirstChildItem(&child)) || !child) return FAILED(hr) ? hr : E_FAIL;
    if (FAILED(hr = child->GetFullItemName(&childName))) return hr;
    hr = wiasGetContextFromName(item, 0, childName, &top);
    if (FAILED(hr)) {
      std::u16string name = childName ? childName : u"";
      Trace(kTraceLevel, "wiasGetContextFromName failed %s", Narrow(name).c_str());
      SysFreeString(childName);
      return hr;
    }
    SysFreeString(childName);
    // The top item's own context for the rescaling: its resolutions count as changed.
    PROPID ids[] = {WIA_IPS_XRES, WIA_IPS_YRES, WIA_IPS_XPOS, WIA_IPS_YPOS, WIA_IPS_XEXTENT, WIA_IPS_YEXTENT};
    if (FAILED(hr = wiasCreatePropContext(0, nullptr, 6, ids, &topContext.context))) return hr;
    topContext.created = true;
    // From here on, changes are marked in the top item's own context, not in the root's.
    context = &topContext.context;
  }
  LONG def = 0, quality = 0;
  std::vector<LONG> xList, yList;
  hr = GetResolutions(tma, feeder, &def, &quality, &xList, &yList);
  // The top item stores the source's default and quality resolutions, which ValidateIntent reads
  // later as its limits.
  if (SUCCEEDED(hr)) hr = wiasWritePropLong(top, WIA_IPS_PRIV_DEFAULT_RESOLUTION, def);
  if (SUCCEEDED(hr)) hr = wiasWritePropLong(top, WIA_IPS_PRIV_QUALITY_RESOLUTION, quality);
  // Marking both resolutions changed makes UpdateScanRect re-limit positions and extents against
  // the newly selected source's extents, even though no resolution was written.
  if (SUCCEEDED(hr)) hr = wiasSetPropChanged(WIA_IPS_XRES, context, TRUE);
  if (SUCCEEDED(hr)) hr = wiasSetPropChanged(WIA_IPS_YRES, context, TRUE);
  if (SUCCEEDED(hr)) hr = UpdateScanRect(top, context);
  return hr;
}

STDMETHODIMP CQXwiaMiniDrv::drvWriteItemProperties(BYTE* pWiasContext, LONG, PMINIDRV_TRANSFER_CONTEXT,
                                                   LONG* plDevErrVal) {
  CTraceScope scope("CQXwiaMiniDrv::drvWriteItemProperties", 0, nullptr, kTraceLevel);
  // The device error is cleared before any work.
  if (plDevErrVal) *plDevErrVal = 0;
  return scope.SetResult(platform::GuardedHr([&]() -> HRESULT {
    LONG type = 0;
    HRESULT hr = wiasGetItemType(pWiasContext, &type);
    // Root items are accepted and do nothing.
    if (FAILED(hr) || (type & WiaItemTypeRoot)) return hr;
    const bool feeder = IsFeederSelected(pWiasContext);
    const bool adapter = !feeder && IsTMASelected(pWiasContext);
    // The engine exists only from InitializeWia up to the last drvUnInitializeWia, so without it
    // only the item type is checked.
    if (m_pImageEngine) {
      m_pImageEngine->SetDocumentSource(feeder, adapter);
      CWiaItemProps props;
      // A failed SetItem only skips the engine's read; the method still returns hr.
      if (SUCCEEDED(props.SetItem(pWiasContext))) m_pImageEngine->ReadWiaProperties(&props);
    }
    return hr;
  }));
}

HRESULT CQXwiaMiniDrv::SetImageType(BYTE* item) {
  LONG dataType = 0, bits = 0, channels = 0;
  HRESULT hr;
  // All three properties must exist; the first failed read is returned.
  if (FAILED(hr = wiasReadPropLong(item, WIA_IPA_DATATYPE, &dataType, nullptr, TRUE)) ||
      FAILED(hr = wiasReadPropLong(item, WIA_IPA_BITS_PER_CHANNEL, &bits, nullptr, TRUE)) ||
      FAILED(hr = wiasReadPropLong(item, WIA_IPA_CHANNELS_PER_PIXEL, &channels, nullptr, TRUE)))
    return hr;
  ImageTypeRecord record{};
  switch (dataType) {
    case 0:
      record = {1, 8, 0};
      break;
    case 1: {
      bool flag = false;
      DWORD value = 0;
      // The session's tonemap value is fetched only when its flag is set; otherwise 0 goes into
      // the record.
      m_pQXScan->getTonemapFlag(&flag);
      if (flag) m_pQXScan->getTonemapValue(&value);
      record = {1, 8, flag ? value : 0};
      break;
    }
    case 2:
      // Data types 2 and 3 take the item's bits per channel, while 0 and 1 use a fixed 8.
      record = {1, DWORD(bits), 0};
      break;
    case 3:
      record = {0, DWORD(bits), 0};
      break;
    default:
      return E_INVALIDARG;
  }
  hr = m_pQXScan->initImtyp(&record);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "initImtyp failed hr %d", int(hr));
    return hr;
  }
  // A record whose dataType field is 0 forces three channels, whatever the item held. The source
  // depth is channels times the record's bitDepth.
  if (record.dataType == 0) channels = 3;
  return wiasWritePropLong(item, WIA_IPS_PRIV_SOURCE_DEPTH, LONG(channels * LONG(record.bitDepth)));
}

HRESULT CQXwiaMiniDrv::GetScanWidthHeight(BYTE* item, ScanGeometry* geometry, DWORD* width, DWORD* height,
                                          DWORD* bytesPerLine) {
  // Only the session and the geometry are checked; width, height and bytesPerLine go to
  // secondScanInit unchecked.
  if (!m_pQXScan || !geometry) return E_FAIL;
  const bool feeder = IsFeederSelected(item);
  const bool adapter = !feeder && IsTMASelected(item);
  // Duplex counts only with the feeder, and negative film only with the adapter.
  const bool duplex = feeder && IsDuplexSelected(item);
  const bool negative = adapter && IsNegativeFilm(item);
  ScanProps props{0, uint8_t(adapter), uint8_t(feeder), uint8_t(negative), 0, uint8_t(duplex)};
  // The session is told the source first, then the geometry is read back, the page set up, the
  // image type set, and finally secondScanInit gives the sizes.
  HRESULT hr = m_pQXScan->firstScanInit(props);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "GetScanWidthHeight: firstScanInit failed hr %x", unsigned(hr));
    return hr;
  }
  ScanGeomControl control{};
  hr = m_pQXScan->getGeomControl(&control);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "GetScanWidthHeight: getGeomControl failed hr %x", unsigned(hr));
    return hr;
  }
  // The page's rectangle; a value that cannot be read fails the page rather than being stored.
  LONG v[6] = {};
  const PROPID ids[6] = {WIA_IPS_XPOS, WIA_IPS_YPOS, WIA_IPS_XEXTENT, WIA_IPS_YEXTENT, WIA_IPS_XRES, WIA_IPS_YRES};
  for (int i = 0; i < 6; ++i) {
    hr = wiasReadPropLong(item, ids[i], &v[i], nullptr, TRUE);
    if (FAILED(hr)) {
      Trace(kTraceLevel, "GetScanWidthHeight: reading property %d failed hr %x", int(ids[i]), unsigned(hr));
      return hr;
    }
  }
  *geometry = ScanGeometry{};
  geometry->x = v[0];
  geometry->y = v[1];
  // Both width fields, and both height fields, get the page's extent.
  geometry->width = geometry->width2 = v[2];
  geometry->height = geometry->height2 = v[3];
  geometry->xResolution = v[4];
  geometry->yResolution = v[5];
  // Entries 16 to 21 of the session's geometry control are copied in as the size and resolution
  // limits.
  const int32_t* e = control.entries;
  geometry->maxWidth = e[16];
  geometry->maxHeight = e[17];
  geometry->minXResolution = e[18];
  geometry->maxXResolution = e[19];
  geometry->minYResolution = e[20];
  geometry->maxYResolution = e[21];
  bool flag = false;
  DWORD kind = 0;
  // The kind that initGeom2 returns is stored as the SPF flag once the image type is set.
  hr = m_pQXScan->initGeom2(geometry, 0, &flag, &kind);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "GetScanWidthHeight: initGeom2 failed hr %d", int(hr));
    return hr;
  }
  hr = SetImageType(item);
  if (FAILED(hr)) {
    Trace(kTraceLevel, "GetScanWidthHeight: SetImageType failed hr %d", int(hr));
    return hr;
  }
  hr = wiasWritePropLong(item, WIA_IPS_PRIV_SPF_FLAG, LONG(kind));
  if (SUCCEEDED(hr)) {
    hr = m_pQXScan->secondScanInit(width, height, bytesPerLine);
    if (FAILED(hr)) Trace(kTraceLevel, "GetScanWidthHeight: secondScanInit failed hr %d", int(hr));
  }
  return hr;
}
