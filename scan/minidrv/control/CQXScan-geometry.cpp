// Image type, scan geometry, resolution lists and the scanner tone map of the session object.
#include <algorithm>
#include <cstring>
#include <new>

#include "CQXScan.h"
#include "CQXScanTrace.h"

namespace {

// log2 of a power of two from 1 to 65536; -1 for anything else.
int PowerOfTwo(uint64_t n) {
  // n & (n - 1) is zero only for powers of two. For example, 256 gives shift 8 and 65536 gives 16,
  // while 0, 3 and 131072 give -1.
  if (n == 0 || n > 65536 || (n & (n - 1))) return -1;
  int shift = 0;
  while ((uint64_t(1) << shift) < n) ++shift;
  return shift;
}

}  // namespace

// Bends the requested image type to what the selected source supports, then stores depth, data
// type and dither in the session for later use by the gamma code. The bit lists come from the
// adapter, the feeder or the flatbed capabilities, but the mode, option and channel masks always
// come from the flatbed capabilities.
HRESULT CQXScan::initImtyp(ImageTypeRecord* r) {
  if (!r) return E_POINTER;
  const unsigned char* colour = m_scannerCaps.byColorBitsPerChannel;
  const unsigned char* grey = m_scannerCaps.byGreyBitsPerChannel;
  if (m_scanProps.props.useXPA) {
    colour = m_xpaCaps.byColorBitsPerChannel;
    grey = m_xpaCaps.byGreyBitsPerChannel;
  } else if (m_scanProps.props.useADF) {
    colour = m_adf2Caps.byColorBitsPerChannel;
    grey = m_adf2Caps.byGreyBitsPerChannel;
  }
  const DWORD modes = m_scannerCaps.dwScanModesSupported, options = m_scannerCaps.dwScanOptionsSupported;
  const WORD channels = m_scannerCaps.wGreyChannelsSupported;

  if (m_scanProps.props.useXPA) {
    // With the adapter selected, the request is replaced by the adapter's largest colour depth
    // before any other rule applies.
    DWORD bits = 0;
    if (SUCCEEDED(getMaxBitsPerChannel(true, false, &bits))) r->bitDepth = bits;
  }
  // 1-bit output needs mode bit 4, and dithered 1-bit output also needs option bit 8. Otherwise
  // the depth becomes the first grey entry.
  if (r->bitDepth == 1 && !(modes & 4)) r->bitDepth = grey[0];
  if (r->bitDepth == 1 && r->dither && !(options & 8)) r->bitDepth = grey[0];
  // Multi-bit grey needs mode bit 2. Without it the request falls back to colour (data type 0) at
  // the first colour depth.
  if (r->bitDepth > 1 && r->dataType != 0 && !(modes & 2)) {
    r->bitDepth = colour[0];
    r->dataType = 0;
  }
  // Each grey data type needs its channel bit or falls back to colour. Type 1 becomes type 5 when
  // channel bit 16 is set and both scan resolutions fit the grey CCD limit, where a limit of 0
  // means no limit. Otherwise type 1 stays only when channel bit 8 is set. The depth is fixed
  // afterwards.
  switch (r->dataType) {
    case 1: {
      const WORD maxGreyCCD = m_scannerCaps.wMaxGreyCCDResolution;
      bool sensorFits = maxGreyCCD == 0 || (m_geometry.record.scanXResolution <= maxGreyCCD &&
                                            m_geometry.record.scanYResolution <= maxGreyCCD);
      if ((channels & 16) && sensorFits) r->dataType = 5;
      else if (!(channels & 8)) r->dataType = 0;
      break;
    }
    case 2: if (!(channels & 1)) r->dataType = 0; break;
    case 3: if (!(channels & 2)) r->dataType = 0; break;
    case 4: if (!(channels & 4)) r->dataType = 0; break;
    default: break;
  }
  // A depth below the first list entry is raised to it. For colour, this happens even when the
  // request was 1-bit.
  if (r->dataType == 0 && r->bitDepth < colour[0]) r->bitDepth = colour[0];
  else if (r->bitDepth > 1 && r->bitDepth < grey[0]) r->bitDepth = grey[0];

  // The maximum is taken over all eight entries, zeros included.
  DWORD maxGrey = *std::max_element(grey, grey + 8), maxColour = *std::max_element(colour, colour + 8);
  const bool deep = m_scanProps.props.deepPixel != 0;
  if (r->dataType != 0 && r->bitDepth > 1) {
    // Deep pixel, or a request deeper than any grey entry, takes the largest grey depth. If the
    // colour list goes deeper, it switches to colour instead. Otherwise the first entry at least
    // as deep as the request is used. For example, a grey list of {8, 16, 0, ...} with a request
    // of 12 gives 16.
    if (deep || r->bitDepth > maxGrey) {
      if (maxColour > maxGrey) {
        r->bitDepth = maxColour;
        r->dataType = 0;
      } else {
        r->bitDepth = maxGrey;
      }
    } else {
      for (int i = 0; i < 8; ++i)
        if (grey[i] >= r->bitDepth) {
          r->bitDepth = grey[i];
          break;
        }
    }
  } else if (r->dataType == 0) {
    if (deep || r->bitDepth > maxColour) {
      r->bitDepth = maxColour;
    } else {
      for (int i = 0; i < 8; ++i)
        if (colour[i] >= r->bitDepth) {
          r->bitDepth = colour[i];
          break;
        }
    }
  }
  // Dither is kept only for 1-bit output.
  if (r->bitDepth != 1) r->dither = 0;
  m_bitDepth = r->bitDepth;
  m_dataType = r->dataType;
  m_bDither = r->dither;
  return S_OK;
}

// Converts the requested window from the caller's resolution into 300-dpi units, clamps it to the
// maximum area, and stores the record. Both flags are always reported false. It fails before the
// session is initialized.
HRESULT CQXScan::initGeom(ScanGeometry* g, DWORD, bool* a, bool* b) {
  if (!m_bInitialized) return E_FAIL;
  if (!g) return E_POINTER;
  if (a) *a = false;
  if (b) *b = false;
  // Rounds toward zero after adding 0.5 to the numerator. For example, x = 600 at 600 dpi gives
  // (180000 + 0.5) / 600 = 300.0008, so 300. A resolution of 0 or less gives 0, and results
  // saturate at the int32 limits.
  auto to300 = [](int32_t v, int32_t resolution) {
    if (resolution <= 0) return int32_t(0);
    double d = (double(v) * 300.0 + 0.5) / double(resolution);
    return d >= 2147483647.0 ? INT32_MAX : d <= -2147483648.0 ? INT32_MIN : int32_t(d);
  };
  g->left = to300(g->x, g->xResolution);
  g->top = to300(g->y, g->yResolution);
  g->windowWidth = to300(g->width, g->xResolution);
  g->windowLength = to300(g->height, g->yResolution);
  // The sums are formed in 64 bits so that a large offset plus width cannot wrap before the
  // comparison. The extent is trimmed so the window ends at the maximum.
  if (int64_t(g->left) + g->windowWidth > g->maxWidth) g->windowWidth = g->maxWidth - g->left;
  if (int64_t(g->top) + g->windowLength > g->maxHeight) g->windowLength = g->maxHeight - g->top;
  // A nonzero feeder page length limits the length further.
  if (m_adfPageLength && int64_t(g->top) + g->windowLength > int64_t(m_adfPageLength))
    g->windowLength = int32_t(m_adfPageLength) - g->top;
  // Each resolution is clamped to the source's range. If the minimum exceeds the maximum, the
  // maximum wins because std::min is applied last.
  g->scanXResolution = std::min(std::max(g->xResolution, g->minXResolution), g->maxXResolution);
  g->scanYResolution = std::min(std::max(g->yResolution, g->minYResolution), g->maxYResolution);
  // getGeometry returns this copy, and initGeom2 and setJpegQFactor read its scan resolutions.
  m_geometry.record = *g;
  m_geometry.valid = 1;
  return S_OK;
}

unsigned CQXScan::ResCCDRowCount(int source) const {
  // Caps the device-reported row count so loops never index past the table's fixed row array. The
  // source index is 0 for flatbed, 1 for feeder and 2 for adapter.
  return std::min<unsigned>(m_resCCD[source].wRows, kResCCDMaxRows);
}

HRESULT CQXScan::initGeom2(ScanGeometry* g, DWORD c, bool* a, DWORD* kind) {
  bool first = false, second = false;
  // The qualified call runs this class's initGeom even if a derived class overrides it. `a`
  // receives initGeom's second flag.
  HRESULT hr = CQXScan::initGeom(g, c, &first, &second);
  if (a) *a = second;
  if (kind) *kind = 0;
  // The first table row whose x and y resolutions both reach the scan resolutions decides the
  // kind: row kind 2 gives 1, row kind 4 gives 2, and anything else gives 0. Without the table
  // interface, or when no row fits, kind stays 0.
  if (SUCCEEDED(hr) && m_pResCCDIntf && kind) {
    const RESCCD_TABLE& t = m_resCCD[SelectedSource()];
    for (unsigned i = 0; i < ResCCDRowCount(SelectedSource()); ++i)
      if (t.rows[i].wXResolution >= g->scanXResolution && t.rows[i].wYResolution >= g->scanYResolution) {
        if (t.rows[i].byKind == 2) *kind = 1;
        else if (t.rows[i].byKind == 4) *kind = 2;
        break;
      }
  }
  return hr;
}

// Fills the geometry control slots from the selected source. Slots 10 and 16 get the maximum
// width, 11 and 17 the maximum height, 14 and 15 the value 100, 18 and 20 the minimum resolution,
// 19 the maximum X and 21 the maximum Y resolution. A failing query returns at once and leaves the
// slots filled so far.
HRESULT CQXScan::getGeomControl(ScanGeomControl* k) {
  if (!m_bInitialized || !m_scanProps.m_bInitialized) return E_FAIL;
  if (!k) return E_POINTER;
  int32_t* e = k->entries;
  e[8] = e[9] = 0;
  const bool xpa = m_scanProps.props.useXPA, adf = m_scanProps.props.useADF;
  QX_TRACE("CQXScan::getGeomControl  useXPA %d useADF %d", int(xpa), int(adf));
  DWORD v = 0;
  HRESULT hr = getMaxWidth(xpa, 0, adf, &v);
  if (FAILED(hr)) return hr;
  e[16] = e[10] = int32_t(v);
  if (FAILED(hr = getMaxHeight(xpa, 0, adf, &v))) return hr;
  e[17] = e[11] = int32_t(v);
  e[14] = e[15] = 100;
  if (FAILED(hr = getMinResolution(xpa, adf, &v))) return hr;
  e[18] = e[20] = int32_t(v);
  if (FAILED(hr = getMaxXResolution(xpa, adf, &v))) return hr;
  e[19] = int32_t(v);
  if (FAILED(hr = getMaxYResolution(xpa, adf, &v))) return hr;
  e[21] = int32_t(v);
  e[kGeomXListCount] = e[kGeomYListCount] = 0;
  if (m_pResCCDIntf) {
    const int source = SelectedSource();
    const RESCCD_TABLE& t = m_resCCD[source];
    int nx = 0, ny = 0;
    for (unsigned i = 0; i < ResCCDRowCount(source); ++i) {
      // A value is added only if it is larger than the last one kept, so duplicates and falling
      // values are skipped. For example, rows with x = 300, 300, 600, 1200, 600 give 300, 600,
      // 1200. Each list stops at kGeomListMax entries.
      if (nx < kGeomListMax && (nx == 0 || t.rows[i].wXResolution > e[kGeomXList + nx - 1]))
        e[kGeomXList + nx++] = t.rows[i].wXResolution;
      if (ny < kGeomListMax && (ny == 0 || t.rows[i].wYResolution > e[kGeomYList + ny - 1]))
        e[kGeomYList + ny++] = t.rows[i].wYResolution;
    }
    e[kGeomXListCount] = nx;
    e[kGeomYListCount] = ny;
  }
  return S_OK;
}

HRESULT CQXScan::getGeometry(ScanGeometry* out) {
  if (!m_bInitialized) return E_FAIL;
  if (!out) return E_POINTER;
  *out = m_geometry.record;
  return S_OK;
}

HRESULT CQXScan::hasModelGeometry(bool* out) {
  if (!out) return E_POINTER;
  *out = false;
  return S_OK;
}

HRESULT CQXScan::getGammaEntriesPerChannel(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_scannerCaps.dwGammaEntriesPerChannel;
  return S_OK;
}

HRESULT CQXScan::getGammaMaxEntryValue(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_scannerCaps.dwGammaMaxEntryValue;
  return S_OK;
}

HRESULT CQXScan::getGammaBytesPerEntry(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_scannerCaps.dwGammaBytesPerEntry;
  return S_OK;
}

HRESULT CQXScan::isGammaTableSupported(bool* out) {
  if (!out) return E_POINTER;
  *out = m_bitDepth == 1 || m_bitDepth == 8;
  return S_OK;
}

HRESULT CQXScan::setGammaTable(DWORD size, BYTE* red, BYTE* green, BYTE* blue) {
  // The product is computed in 64 bits so that it cannot wrap. For example, 256 entries of 2 bytes
  // require a size of 512.
  if (uint64_t(size) != uint64_t(m_scannerCaps.dwGammaEntriesPerChannel) * m_scannerCaps.dwGammaBytesPerEntry)
    return E_INVALIDARG;
  bool supported = false;
  isGammaTableSupported(&supported);
  if (!supported) return KESTA_E_PROGRAMMER;
  HRESULT hr = LockDevice();
  if (FAILED(hr)) return hr;
  // A failed device call is turned into the HRESULT by Mapped, which works from m_dwErrorCode. The
  // device is unlocked on both paths.
  if (FAILED(m_pScanIntf->SetGammaTable(m_hSession, size, red, green, blue, &m_dwErrorCode))) hr = Mapped();
  UnlockDevice();
  return hr;
}

// Builds the three per-channel device gamma tables from the 16-bit tone maps. It returns S_OK even
// when it builds nothing, leaving the flag at 0 and, on the first call, the size at 0, which
// setScannerTonemap then reports.
HRESULT CQXScan::createScannerTonemap() {
  m_bTonemapFlag = 0;
  const DWORD n = m_scannerCaps.dwGammaEntriesPerChannel, maxValue = m_scannerCaps.dwGammaMaxEntryValue;
  const DWORD w = m_scannerCaps.dwGammaBytesPerEntry;
  // Only power-of-two entry counts and value ranges up to 65536 map the 16-bit tone maps onto
  // the device table; anything else gets no table.
  const int entryShift = PowerOfTwo(n), rangeShift = PowerOfTwo(uint64_t(maxValue) + 1);
  if (!m_gammaTable.tables[0]) {
    // Tables are allocated once, zero-filled, and reused by later calls. An allocation failure
    // frees all three, so either all exist or none do.
    if ((w != 1 && w != 2) || entryShift < 0 || rangeShift < 0) return S_OK;
    for (auto& t : m_gammaTable.tables) {
      t.reset(new (std::nothrow) BYTE[size_t(n) * w]());
      if (!t) {
        for (auto& u : m_gammaTable.tables) u.reset();
        return S_OK;
      }
    }
    m_gammaTable.size = n * w;
  }
  // If the capabilities now call for a different size than the stored tables, nothing is rebuilt.
  if (m_gammaTable.size != n * w) return S_OK;
  // Each tone map must cover all 65536 16-bit inputs before it can be sampled.
  for (CToneMap* m : m_toneMaps.maps)
    if (!m || m->Count() != 65536) return S_OK;

  // 1-bit output from grey types 1 or 5 always uses the tone table.
  if (m_bitDepth == 1 && (m_dataType == 5 || m_dataType == 1)) m_toneTable.valid = 1;
  bool threshold = false;
  if (m_toneTable.valid) {
    // The flag is set when any of the first 64 table bytes is nonzero.
    m_bTonemapFlag = std::any_of(m_toneTable.table, m_toneTable.table + 64, [](uint8_t b) { return b != 0; });
    threshold = m_bitDepth == 1 && m_bTonemapFlag;
    if (threshold) {
      // Threshold mode: entries 0 to last become 0 and the rest get the low byte of the maximum
      // value, written into every byte of 2-byte entries. For example, n = 256 with table[0] = 128
      // gives last = 128, so entries 0 to 128 are 0.
      const DWORD last = std::min<DWORD>(n - 1, DWORD(uint64_t(n) * m_toneTable.table[0] / 256));
      for (auto& t : m_gammaTable.tables) {
        std::memset(t.get(), int(maxValue & 0xFF), size_t(n) * w);
        for (DWORD i = 0; i <= last; ++i) {
          if (w == 1) t[i] = 0;
          else t[2 * i] = t[2 * i + 1] = 0;
        }
      }
    } else {
      for (CToneMap* m : m_toneMaps.maps) m->SetIdentity();
    }
    if (m_bTonemapFlag) m_tonemapValue = m_toneTable.table[0];
  } else {
    // With no tone table, the maps are rebuilt. Deep pixel without the adapter gets a 2.2 gamma
    // with slope limit 4, and everything else gets identity.
    m_toneMaps.buildMode = 3;
    for (CToneMap* m : m_toneMaps.maps) {
      if (m_scanProps.props.deepPixel && !m_scanProps.props.useXPA) m->SetGammaSlopeLimited(2.2, 4.0);
      else m->SetIdentity();
    }
  }
  if (!threshold) {
    // The 65536-entry map is sampled once per device entry and scaled to the device range. For n =
    // 256 and maxValue = 255, both shifts are 8: i steps by 256, entry at = i >> 8, and the value
    // is the map entry >> 8.
    const int stepShift = 16 - entryShift, valueShift = 16 - rangeShift;
    for (int c = 0; c < 3; ++c) {
      BYTE* t = m_gammaTable.tables[c].get();
      std::memset(t, 0, size_t(n) * w);
      for (uint32_t i = 0; i < 65536; i += (1u << stepShift)) {
        uint16_t v = uint16_t(m_toneMaps.maps[c]->GetEntry(int32_t(i)) >> valueShift);
        uint32_t at = i >> stepShift;
        if (w == 1) {
          t[at] = BYTE(v);
        } else {
          // 2-byte entries are stored low byte first.
          t[2 * at] = BYTE(v & 0xFF);
          t[2 * at + 1] = BYTE(v >> 8);
        }
      }
    }
  }
  return S_OK;
}

HRESULT CQXScan::setScannerTonemap() {
  bool supported = false;
  HRESULT hr = isGammaTableSupported(&supported);
  // When tables are unsupported for the current depth, it returns S_OK without sending anything.
  if (FAILED(hr) || !supported) return hr;
  // A zero size means createScannerTonemap has built no table.
  if (m_gammaTable.size == 0) return E_OUTOFMEMORY;
  return setGammaTable(m_gammaTable.size, m_gammaTable.tables[0].get(), m_gammaTable.tables[1].get(),
                       m_gammaTable.tables[2].get());
}

HRESULT CQXScan::getTonemapFlag(bool* out) {
  if (!out) return E_POINTER;
  *out = m_bTonemapFlag != 0;
  return S_OK;
}

HRESULT CQXScan::getTonemapValue(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_tonemapValue;
  return S_OK;
}
