// Queries and controls of the session object: feeder, duplex, adapter, limits, compression, lamp,
// device values and texts, and the getters of the model's scanner profile.
#include <algorithm>
#include <cstring>

#include "CFirstUseDate.h"
#include "CQXScan.h"
#include "CScanAttrib.h"
#include "CQXScanTrace.h"

namespace {

// Bits passed to SetADFOptions and tested in dwADFOptionsSupported.
constexpr DWORD kDuplex = 1, kSinglePageFlow = 2, kMultiPageFlow = 4, kFlipDuplexPageData = 16;
// Bits of wHWDuplexToggleType.
constexpr WORD kStateChangeable = 1, kSwControl = 2;

LPWSTR TaskCopy(const char16_t* text) {
  // Copies the text with its terminator into task memory, which the caller frees with
  // CoTaskMemFree. It returns null when allocation fails.
  size_t n = std::char_traits<char16_t>::length(text) + 1;
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(char16_t)));
  if (copy) std::memcpy(copy, text, n * sizeof(char16_t));
  return copy;
}

// The largest of at most eight entries, stopping at the first 0.
DWORD MaxOfList(const unsigned char* list) {
  DWORD best = 0;
  // Stops at the first 0, so {8, 16, 0, 24} gives 16. initImtyp, by contrast, takes its maximum
  // over all eight entries.
  for (int i = 0; i < 8 && list[i]; ++i) best = std::max<DWORD>(best, list[i]);
  return best;
}

}  // namespace

int CQXScan::SelectedSource() const {
  // The adapter takes precedence when both adapter and feeder flags are set.
  if (m_scanProps.props.useXPA) return 2;
  if (m_scanProps.props.useADF) return 1;
  return 0;
}

// Feeder

HRESULT CQXScan::adfAvailable(bool* out) {
  if (!out) return E_POINTER;
  *out = m_pADF2Intf && m_adf2Caps.byHasADF;
  return S_OK;
}

HRESULT CQXScan::adfReady(bool* out) {
  if (!out) return E_POINTER;
  *out = false;
  // Without a feeder it reports false with S_OK. A failed query maps the error and leaves false.
  if (!m_pADF2Intf || !m_adf2Caps.byHasADF) return S_OK;
  HRESULT hr = LockDevice();
  if (FAILED(hr)) return hr;
  unsigned char ready = 0;
  if (FAILED(m_pADF2Intf->ADFIsReady(m_hSession, &ready, &m_dwErrorCode))) hr = Mapped();
  else *out = ready != 0;
  UnlockDevice();
  return hr;
}

HRESULT CQXScan::adfCanDetectEndOfPage(bool* out) {
  if (!out) return E_POINTER;
  *out = m_pADF2Intf && m_adf2Caps.byADFCanDetectEndOfPage;
  return S_OK;
}

HRESULT CQXScan::getADFType(DWORD* out) {
  if (!out) return E_POINTER;
  if (!m_pADF2Intf) return KESTA_E_PROGRAMMER;
  *out = m_adf2Caps.wADFType;
  return S_OK;
}

HRESULT CQXScan::getADFCapacity(DWORD* out) {
  if (!out) return E_POINTER;
  bool feeder = false;
  adfAvailable(&feeder);
  // Reports 0 without a feeder. Otherwise it uses the nonzero capacity from the ADF3 capabilities,
  // or 50 as the default.
  if (!feeder) *out = 0;
  else if (m_pADF3Intf && m_adf3Caps.wMaxFeederCapacity) *out = m_adf3Caps.wMaxFeederCapacity;
  else *out = 50;
  return S_OK;
}

HRESULT CQXScan::getADFRotation(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_pADF3Intf ? m_adf3Caps.wRotation : 0;
  return S_OK;
}

HRESULT CQXScan::ejectADFPaper() {
  // Does nothing unless a feeder job was started. The job flag is cleared only after both eject
  // and unlock succeed, so a failure leaves the job marked started.
  if (!m_bADFJobStarted) return S_OK;
  if (!m_pADF2Intf || FAILED(m_pADF2Intf->ADFEjectMedia(m_hSession, &m_dwErrorCode))) return Mapped();
  if (FAILED(m_pScanIntf->UnlockScanner(m_hSession, &m_dwErrorCode))) return Mapped();
  m_bADFJobStarted = 0;
  return S_OK;
}

HRESULT CQXScan::releaseScanner() {
  // Undoes the scan lock and then the feeder job, and each flag is cleared even when its call
  // fails. The second unlock's error is discarded, and an eject failure is reported ahead of an
  // unlock failure.
  HRESULT unlockResult = S_OK, ejectResult = S_OK;
  if (m_bLockedForScan) {
    if (FAILED(m_pScanIntf->UnlockScanner(m_hSession, &m_dwErrorCode))) unlockResult = Mapped();
    m_bLockedForScan = 0;
  }
  if (m_bADFJobStarted) {
    if (m_pADF2Intf && FAILED(m_pADF2Intf->ADFEjectMedia(m_hSession, &m_dwErrorCode))) ejectResult = Mapped();
    unsigned long error = 0;
    m_pScanIntf->UnlockScanner(m_hSession, &error);
    m_bADFJobStarted = 0;
  }
  return FAILED(ejectResult) ? ejectResult : unlockResult;
}

HRESULT CQXScan::getScannerType(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_scannerCaps.wPaperPath == 1 ? 1 : 0;
  return S_OK;
}

HRESULT CQXScan::isPreviewAllowed(bool* out, bool adf) {
  if (!out) return E_POINTER;
  *out = true;
  // Preview is refused on network I/O, and for feeder scans when ADF type bit 1 is set.
  if (m_ioType == DEVIO_NETWORK) *out = false;
  else if (m_pADF2Intf && adf && (m_adf2Caps.wADFType & 1)) *out = false;
  return S_OK;
}

HRESULT CQXScan::previewNeedsScan(bool* out) { return isPreviewAllowed(out, true); }

HRESULT CQXScan::getDuplexToggle(bool* out) {
  if (!out) return E_POINTER;
  *out = m_scanProps.m_bInitialized ? m_scanProps.props.useADF != 0 : false;
  return S_OK;
}

HRESULT CQXScan::isScannerLocked(bool* out) {
  if (!out) return E_POINTER;
  *out = m_bLockedForScan != 0;
  return S_OK;
}

HRESULT CQXScan::setADFOptions() {
  // Does nothing unless the feeder is selected.
  if (!m_scanProps.props.useADF) return S_OK;
  if (!m_pADF2Intf) return KESTA_E_PROGRAMMER;
  // For feeders with type bit 1, paper must be present first. The error code depends on whether
  // the paper path is 1.
  if (m_adf2Caps.wADFType & 1) {
    bool ready = false;
    HRESULT hr = adfReady(&ready);
    if (FAILED(hr)) return hr;
    if (!ready) return m_scannerCaps.wPaperPath == 1 ? KESTA_E_NEEDS_PAPER : KESTA_E_ADF_EMPTY;
  }
  bool duplex = false;
  HRESULT hr = getDuplexEnabled(&duplex);
  if (FAILED(hr)) return hr;
  // Duplex sends the duplex and flip bits. Simplex uses single-page flow when supported, otherwise
  // multi-page flow.
  DWORD options = duplex ? (kDuplex | kFlipDuplexPageData)
                         : ((m_adf2Caps.dwADFOptionsSupported & kSinglePageFlow) ? kSinglePageFlow : kMultiPageFlow);
  if (FAILED(m_pADF2Intf->SetADFOptions(m_hSession, options, &m_dwErrorCode))) return Mapped();
  return S_OK;
}

// Duplex

HRESULT CQXScan::duplexAvailable(bool* out) {
  if (!out) return E_POINTER;
  *out = (m_adf2Caps.dwADFOptionsSupported & kDuplex) != 0;
  return S_OK;
}

HRESULT CQXScan::getDuplexSWControlAvailable(bool* out) {
  if (!out) return E_POINTER;
  bool duplex = false;
  duplexAvailable(&duplex);
  *out = duplex && !(m_pADF3Intf && m_adf3Caps.byHasHWDuplexToggle && !(m_adf3Caps.wHWDuplexToggleType & kStateChangeable));
  return S_OK;
}

HRESULT CQXScan::getDuplexEnabled(bool* out) {
  if (!out) return E_POINTER;
  // While a feeder job runs, the cached value is returned so that the device is not queried
  // mid-job. Otherwise the order is: no duplex support, then a hardware toggle readable under
  // software control, then the scan property.
  if (m_bADFJobStarted) {
    *out = m_duplexEnabled != 0;
    return S_OK;
  }
  if (!(m_adf2Caps.dwADFOptionsSupported & kDuplex)) {
    *out = false;
    return S_OK;
  }
  if (m_pADF3Intf && m_adf3Caps.byHasHWDuplexToggle && (m_adf3Caps.wHWDuplexToggleType & kSwControl)) {
    HRESULT hr = LockDevice();
    if (FAILED(hr)) return hr;
    unsigned char state = 0;
    if (FAILED(m_pADF3Intf->GetHWDuplexToggleState(m_hSession, &state, &m_dwErrorCode))) {
      *out = false;
      hr = Mapped();
    } else {
      *out = state != 0;
    }
    UnlockDevice();
    return hr;
  }
  *out = m_scanProps.props.duplex != 0;
  return S_OK;
}

// Transparency adapter

HRESULT CQXScan::tmaAvailable(bool* out) {
  if (!out) return E_POINTER;
  *out = m_pXPAIntf && m_xpaCaps.byHasXPA;
  return S_OK;
}

HRESULT CQXScan::putTMASelect(bool select) {
  bool tma = false;
  tmaAvailable(&tma);
  // Without an adapter the selection is ignored and it still returns S_OK.
  if (tma) m_scanProps.props.useXPA = select ? 1 : 0;
  return S_OK;
}

HRESULT CQXScan::getTMASelect(bool* out) {
  if (!out) return E_POINTER;
  bool tma = false;
  tmaAvailable(&tma);
  // Without an adapter, *out is left untouched, so callers need to initialize it.
  if (tma) *out = m_scanProps.props.useXPA != 0;
  return S_OK;
}

HRESULT CQXScan::getXPATemplateType(WORD index, DWORD* out) {
  if (!out) return E_POINTER;
  // ADF3-style adapters have per-template types with an index check, the older adapter interface
  // has one template type, and no adapter gives 0.
  if (m_pXPA3Intf) {
    if (index >= m_xpa3Caps.wTemplateCount || !m_pXPATemplates) return E_INVALIDARG;
    *out = m_pXPATemplates[index].dwType;
  } else if (m_pXPAIntf) {
    *out = m_xpaCaps.wTemplateType;
  } else {
    *out = 0;
  }
  return S_OK;
}

// Limits

HRESULT CQXScan::maxOpticalResolution(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_scannerCaps.wOpticalResolution;
  return S_OK;
}

HRESULT CQXScan::ResolutionLimit(bool xpa, bool adf, int which, DWORD* out) {
  if (!out) return E_POINTER;
  // Asking for adapter and feeder together is invalid. `which` is 0 for max X, 1 for max Y, and
  // anything else for the minimum.
  if (xpa && adf) return E_INVALIDARG;
  auto pick = [which](WORD maxX, WORD maxY, WORD min) { return which == 0 ? maxX : which == 1 ? maxY : min; };
  WORD value;
  if (xpa)
    value = pick(m_xpaCaps.wMaximumXResolution, m_xpaCaps.wMaximumYResolution, m_xpaCaps.wMinimumResolution);
  else if (adf)
    value = pick(m_adf2Caps.wMaximumXResolution, m_adf2Caps.wMaximumYResolution, m_adf2Caps.wMinimumResolution);
  else
    value = pick(m_scannerCaps.wMaximumXResolution, m_scannerCaps.wMaximumYResolution,
                 m_scannerCaps.wMinimumResolution);
  *out = value;
  return S_OK;
}

HRESULT CQXScan::getMaxXResolution(bool xpa, bool adf, DWORD* out) { return ResolutionLimit(xpa, adf, 0, out); }
HRESULT CQXScan::getMaxYResolution(bool xpa, bool adf, DWORD* out) { return ResolutionLimit(xpa, adf, 1, out); }
HRESULT CQXScan::getMinResolution(bool xpa, bool adf, DWORD* out) { return ResolutionLimit(xpa, adf, 2, out); }

HRESULT CQXScan::SizeLimit(bool xpa, WORD templ, bool adf, int which, DWORD* out) {
  if (!out) return E_POINTER;
  if (xpa && adf) return E_INVALIDARG;
  // For adapters with templates, the template index must be in range.
  if (xpa && m_pXPA3Intf && (templ >= m_xpa3Caps.wTemplateCount || !m_pXPATemplates)) return E_INVALIDARG;
  DWORD values[4];  // maximum width, minimum width, maximum height, minimum height
  if (xpa && m_pXPA3Intf) {
    const XPA_TEMPLATE& t = m_pXPATemplates[templ];
    DWORD v[4] = {t.dwMaximumWidth, t.dwMinimumWidth, t.dwMaximumHeight, t.dwMinimumHeight};
    std::copy(v, v + 4, values);
  } else if (xpa) {
    DWORD v[4] = {m_xpaCaps.dwMaximumWidth, m_xpaCaps.dwMinimumWidth, m_xpaCaps.dwMaximumHeight,
                  m_xpaCaps.dwMinimumHeight};
    std::copy(v, v + 4, values);
  } else if (adf) {
    // The duplex state, which may come from the device, chooses between the duplex and simplex
    // feeder limits.
    bool duplex = false;
    HRESULT hr = getDuplexEnabled(&duplex);
    if (FAILED(hr)) return hr;
    const ADF2_CAPABILITIES& c = m_adf2Caps;
    DWORD plain[4] = {c.dwMaximumWidth, c.dwMinimumWidth, c.dwMaximumHeight, c.dwMinimumHeight};
    DWORD both[4] = {c.dwDuplexMaximumWidth, c.dwDuplexMinimumWidth, c.dwDuplexMaximumHeight, c.dwDuplexMinimumHeight};
    std::copy(duplex ? both : plain, (duplex ? both : plain) + 4, values);
    // A nonzero feeder page length replaces the feeder's maximum height.
    if (which == 2 && m_adfPageLength) values[2] = m_adfPageLength;
  } else {
    DWORD v[4] = {m_scannerCaps.dwMaximumWidth, m_scannerCaps.dwMinimumWidth, m_scannerCaps.dwMaximumHeight,
                  m_scannerCaps.dwMinimumHeight};
    std::copy(v, v + 4, values);
  }
  *out = values[which];
  return S_OK;
}

HRESULT CQXScan::getMaxWidth(bool xpa, WORD t, bool adf, DWORD* out) { return SizeLimit(xpa, t, adf, 0, out); }
HRESULT CQXScan::getMinWidth(bool xpa, WORD t, bool adf, DWORD* out) { return SizeLimit(xpa, t, adf, 1, out); }
HRESULT CQXScan::getMaxHeight(bool xpa, WORD t, bool adf, DWORD* out) { return SizeLimit(xpa, t, adf, 2, out); }
HRESULT CQXScan::getMinHeight(bool xpa, WORD t, bool adf, DWORD* out) { return SizeLimit(xpa, t, adf, 3, out); }

HRESULT CQXScan::getMaxBitsPerChannel(bool xpa, bool adf, DWORD* out) {
  if (!out) return E_POINTER;
  if (xpa && adf) return E_INVALIDARG;
  *out = MaxOfList(xpa ? m_xpaCaps.byColorBitsPerChannel
                       : adf ? m_adf2Caps.byColorBitsPerChannel : m_scannerCaps.byColorBitsPerChannel);
  return S_OK;
}

HRESULT CQXScan::getScanModeBit0(bool* out) {
  if (!out) return E_POINTER;
  *out = (m_scannerCaps.dwScanModesSupported & 1) != 0;
  return S_OK;
}

// Compression

HRESULT CQXScan::getCompressionTypesSupported(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_pCompressionIntf ? m_compressionCaps.dwTypesOfCompression : 1;
  return S_OK;
}

HRESULT CQXScan::getCompressionType(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_compressionType;
  return S_OK;
}

HRESULT CQXScan::setCompressionType(DWORD type) {
  if (!m_pCompressionIntf) return type == 1 ? S_OK : E_INVALIDARG;
  // The requested type needs at least one bit in common with the supported mask.
  if (!(type & m_compressionCaps.dwTypesOfCompression)) return E_INVALIDARG;
  m_compressionType = type;
  return S_OK;
}

HRESULT CQXScan::setJpegQFactor() {
  // Applies only when type 4 is both selected and supported.
  if (!m_pCompressionIntf || !(m_compressionType & m_compressionCaps.dwTypesOfCompression) || m_compressionType != 4)
    return E_INVALIDARG;
  uint32_t count = 0;
  SpfJpegQFactorEntry* list = nullptr;
  // The Q-factor list depends on the stored depth and data type: 8-bit colour, 8-bit grey or
  // 1-bit. An exclusion bit 4 for that kind empties the list.
  if (m_pScanAttrib && m_bitDepth == 8 && m_dataType == 0) {
    m_pScanAttrib->GetJpegQFactor24(&count, &list);
    if (m_compressionCaps.dwExcludeColorCompressionTypes & 4) count = 0;
  } else if (m_pScanAttrib && m_bitDepth == 8) {
    m_pScanAttrib->GetJpegQFactor8(&count, &list);
    if (m_compressionCaps.dwExcludeGreyscaleCompressionTypes & 4) count = 0;
  } else if (m_pScanAttrib && m_bitDepth == 1) {
    m_pScanAttrib->GetJpegQFactor1(&count, &list);
    if (m_compressionCaps.dwExcludeBWCompressionTypes & 4) count = 0;
  }
  // No list gives 0, and preview gives 1. Otherwise the first entry whose resolution limit reaches
  // the scan Y resolution decides. If no entry reaches it, the previous value stays.
  if (!list || count == 0) {
    m_jpegQFactor = 0;
  } else if (m_scanProps.props.preview) {
    m_jpegQFactor = 1;
  } else {
    for (uint32_t i = 0; i < count; ++i)
      if (list[i].resolutionLimit >= m_geometry.record.scanYResolution) {
        m_jpegQFactor = list[i].compress ? DWORD(list[i].qFactor) : 0;
        break;
      }
  }
  // The list is freed even when its count was zeroed; CoTaskMemFree does nothing for null.
  CoTaskMemFree(list);
  // A 0 factor becomes the minimum JPEG level when type bit 1 is unsupported. Any other factor is
  // clamped, so 90 with levels 10 to 80 gives 80.
  if (m_jpegQFactor == 0) {
    if (!(m_compressionCaps.dwTypesOfCompression & 1)) m_jpegQFactor = m_compressionCaps.dwJPEGLevelMinimum;
  } else {
    int32_t q = int32_t(m_jpegQFactor);
    q = std::max(q, int32_t(m_compressionCaps.dwJPEGLevelMinimum));
    q = std::min(q, int32_t(m_compressionCaps.dwJPEGLevelMaximum));
    m_jpegQFactor = DWORD(q);
  }
  return S_OK;
}

// Lamp

DWORD CQXScan::LampClock() { return DWORD(uint64_t(GetTickCount()) * 60 / 1000); }

HRESULT CQXScan::isLampOn(bool* on, bool xpa) {
  if (!on) return E_POINTER;
  // The process lock is held for the whole query and released on every return. If the lock fails,
  // the error is mapped.
  CArdelLock lock(m_pScanIntf, m_hSession, kProcessLock, kLockTimeout, &m_dwErrorCode);
  if (!lock.IsLocked()) return Mapped();
  unsigned char state = 0;
  bool failed = false;
  // After lampOn has recorded a source (1 flatbed, 2 adapter), only that lamp is asked about.
  // Asking for the other lamp gives false.
  if (m_lampSource != 0) {
    if (xpa == (m_lampSource == 2)) {
      failed = FAILED(m_pScanIntf->GetLampStatus(m_hSession, &state, &m_dwErrorCode));
      *on = !failed && state;
    } else {
      *on = false;
    }
  } else {
    *on = false;
    // Without a recorded source, the adapter lamp status decides. Querying also switches on the
    // lamp that is found in use: the adapter lamp when it is on and the adapter was asked about,
    // otherwise the flatbed lamp.
    if (m_pXPA2Intf) {
      unsigned char adapter = 0;
      failed = FAILED(m_pXPA2Intf->GetXPALampStatus(m_hSession, &adapter, &m_dwErrorCode));
      if (!failed && adapter) {
        if (xpa) {
          *on = true;
          if (m_pXPAIntf) failed = FAILED(m_pXPAIntf->XPALampOn(m_hSession, &m_dwErrorCode));
        }
      } else if (!failed && !xpa) {
        failed = FAILED(m_pScanIntf->GetLampStatus(m_hSession, &state, &m_dwErrorCode));
        *on = !failed && state;
        if (!failed) failed = FAILED(m_pScanIntf->LampOn(m_hSession, &m_dwErrorCode));
      }
    } else {
      unsigned long value = 0;
      std::u16string tag = u"CurrentLampOn";
      unsigned long probeError = 0;
      // A device that does not answer the property is asked for the lamp status instead.
      if (m_pHWPropertyIntf && SUCCEEDED(m_pHWPropertyIntf->GetHWPropValue(m_hSession, tag.data(), &value, &probeError))) {
        // The property value 1 means the flatbed lamp and 2 means the adapter lamp. A match
        // switches that lamp on as well.
        if ((xpa && value == 2) || (!xpa && value == 1)) {
          *on = true;
          if (xpa && m_pXPAIntf) failed = FAILED(m_pXPAIntf->XPALampOn(m_hSession, &m_dwErrorCode));
          else if (!xpa) failed = FAILED(m_pScanIntf->LampOn(m_hSession, &m_dwErrorCode));
        }
      } else if (!xpa) {
        failed = FAILED(m_pScanIntf->GetLampStatus(m_hSession, &state, &m_dwErrorCode));
        *on = !failed && state;
      }
    }
  }
  return failed ? Mapped() : S_OK;
}

HRESULT CQXScan::lampOn(bool xpa) {
  // An adapter lamp needs the adapter interface. If the lamp is already on, or the check fails,
  // nothing more happens.
  if (xpa && !m_pXPAIntf) return E_INVALIDARG;
  bool on = false;
  HRESULT hr = isLampOn(&on, xpa);
  if (FAILED(hr) || on) return hr;
  hr = LockDevice();
  if (FAILED(hr)) return hr;
  bool failed;
  if (xpa) {
    failed = FAILED(m_pXPAIntf->XPALampOn(m_hSession, &m_dwErrorCode));
    // The source and the switch-on time are recorded even when the call fails. The time uses
    // LampClock units, so 1000 ms of tick count gives 60.
    m_lampSource = 2;
  } else {
    failed = FAILED(m_pScanIntf->LampOn(m_hSession, &m_dwErrorCode));
    m_lampSource = 1;
  }
  m_lampOnTime = LampClock();
  hr = failed ? Mapped() : S_OK;
  UnlockDevice();
  return hr;
}

HRESULT CQXScan::setLampTimer(DWORD mode) {
  // Without a lamp-timer interface it returns S_OK, even for an unknown mode.
  if (!m_pLampTimerIntf) return S_OK;
  BYTE value;
  switch (mode) {
    // Modes 0, 1 and 2 map to the device values 1, 13 and 60.
    case 0: value = 1; break;
    case 1: value = 13; break;
    case 2: value = 60; break;
    default: return E_INVALIDARG;
  }
  HRESULT hr = LockDevice();
  if (FAILED(hr)) return hr;
  if (FAILED(m_pLampTimerIntf->SetLampTimer(m_hSession, value, &m_dwErrorCode))) hr = Mapped();
  UnlockDevice();
  return hr;
}

// Texts and device values

HRESULT CQXScan::setControlPanelString(LPCWSTR text) {
  // Unsupported panels or strings succeed silently before the null check.
  if (!m_pControlPanelIntf || !(m_controlPanelCaps.dwSupportedStrings & 1)) return S_OK;
  if (!text) return E_POINTER;
  std::u16string copy(text);
  HRESULT hr = LockDevice();
  if (FAILED(hr)) return hr;
  // The copy gives a writable buffer. The size is in bytes and includes the terminator, so 5
  // characters give 12.
  if (FAILED(m_pControlPanelIntf->SetControlPanelString(m_hSession, 1, copy.data(),
                                                        static_cast<unsigned long>(copy.size() * 2 + 2), &m_dwErrorCode)))
    hr = Mapped();
  UnlockDevice();
  return hr;
}

HRESULT CQXScan::getFirmwareVersion(LPWSTR* out) {
  // *out stays untouched if locking fails. Otherwise it is reset to null before the query.
  if (!out) return E_POINTER;
  HRESULT hr = LockDevice();
  if (FAILED(hr)) return hr;
  *out = nullptr;
  std::u16string tag = u"Firmware Version";
  if (!m_pHWPropertyIntf || FAILED(m_pHWPropertyIntf->GetHWPropString(m_hSession, tag.data(), out, &m_dwErrorCode))) {
    // A failed or missing property query falls back to a fixed text in task memory, which the
    // caller frees.
    QX_TRACE("initDriver: GetHWPropString make up firmware version %x", unsigned(m_dwErrorCode));
    *out = TaskCopy(u"1.0.na");
    hr = *out ? S_OK : E_FAIL;
  }
  UnlockDevice();
  return hr;
}

HRESULT CQXScan::getModelNumber(LPWSTR* out) {
  if (!out) return E_POINTER;
  auto* text = static_cast<LPWSTR>(CoTaskMemAlloc(16 * sizeof(char16_t)));
  if (!text) return E_OUTOFMEMORY;
  // Copying at most 15 bytes into a zeroed 16-byte buffer guarantees a terminator before
  // conversion with the ANSI code page.
  char model[16] = {};
  std::memcpy(model, m_scannerCaps.byModelNumber, 15);
  int n = MultiByteToWideChar(CP_ACP, 0, model, -1, text, 16);
  if (n <= 0) {
    CoTaskMemFree(text);
    return E_FAIL;
  }
  // Terminates the wide text even if the conversion filled all 16 characters.
  text[15] = 0;
  *out = text;
  return S_OK;
}

HRESULT CQXScan::getModelNumber2(LPWSTR* out) { return getModelNumber(out); }

HRESULT CQXScan::getNVRAMValue(DWORD* out) {
  if (!out) return E_POINTER;
  *out = m_scanCount;
  return S_OK;
}

HRESULT CQXScan::getFirstUseDate(DWORD* out) {
  if (!out) return E_POINTER;
  HRESULT hr = LockDevice();
  if (FAILED(hr)) return hr;
  // Fails when no first-use object exists or it delivers no date.
  bool delivered = m_pFirstUseDate && m_pFirstUseDate->GetDeviceDate(out);
  UnlockDevice();
  return delivered ? S_OK : E_FAIL;
}

HRESULT CQXScan::rgbMatrixAvailable(bool* out) {
  if (!out) return E_POINTER;
  *out = m_pRGBMatrixIntf && m_rgbMatrixCaps.byMatrixSupported && m_bRGBMatrixSet;
  return S_OK;
}

HRESULT CQXScan::setRGBMatrix(const double* matrix) {
  if (!matrix) return E_POINTER;
  // Stores a 3x3 matrix (9 doubles) for applyRGBMatrix to send.
  std::copy(matrix, matrix + 9, m_rgbMatrix);
  m_bRGBMatrixSet = 1;
  return S_OK;
}

HRESULT CQXScan::applyRGBMatrix() {
  bool available = false;
  rgbMatrixAvailable(&available);
  // Without support, or without a stored matrix, it returns S_OK and sends nothing.
  if (!available) return S_OK;
  if (FAILED(m_pRGBMatrixIntf->SetRGBMatrix(m_hSession, m_rgbMatrix, &m_dwErrorCode))) return Mapped();
  return S_OK;
}

HRESULT CQXScan::getReserved70(DWORD, bool* out) {
  if (!out) return E_POINTER;
  *out = false;
  return S_OK;
}

HRESULT CQXScan::getReserved86(bool, DWORD* out) {
  if (!out) return E_POINTER;
  *out = 0;
  return S_OK;
}

// Profile getters: E_FAIL before the profile exists, S_OK whatever the profile reports.

template <class Record>
HRESULT CQXScan::ProfileRecord(void (CScanAttrib::*getter)(Record*), Record* out) {
  // Fails before the session or the profile exists. The getter's own outcome is not checked, so
  // S_OK only means the getter ran.
  if (!m_bInitialized || !m_pScanAttrib) return E_FAIL;
  (m_pScanAttrib->*getter)(out);
  return S_OK;
}

template <class Entry>
HRESULT CQXScan::ProfileList(void (CScanAttrib::*getter)(uint32_t*, Entry**), uint32_t* count, Entry** entries) {
  // The count and entries come straight from the getter, with no check here.
  if (!m_bInitialized || !m_pScanAttrib) return E_FAIL;
  (m_pScanAttrib->*getter)(count, entries);
  return S_OK;
}

HRESULT CQXScan::getExclusionAreas(uint32_t* c, SpfExclusionArea** e) { return ProfileList(&CScanAttrib::GetExclusionAreas, c, e); }
HRESULT CQXScan::getFBCoeffsAttrib(SpfCoefficients* o) { return ProfileRecord(&CScanAttrib::GetFBCoeffs, o); }
HRESULT CQXScan::getDarkValuesAttrib(SpfDarkValues* o) { return ProfileRecord(&CScanAttrib::GetDarkValues, o); }
HRESULT CQXScan::getDefaultsAttrib(SpfDefaults* o) { return ProfileRecord(&CScanAttrib::GetDefaults, o); }
HRESULT CQXScan::getSharpSmoothAttrib(SpfSharpSmooth* o) { return ProfileRecord(&CScanAttrib::GetSharpSmooth, o); }
HRESULT CQXScan::getNeg6x3Attrib(SpfNegMatrix6x3* o) { return ProfileRecord(&CScanAttrib::GetNeg6x3, o); }
HRESULT CQXScan::getPostAttrib(SpfMatrix3x3* o) { return ProfileRecord(&CScanAttrib::GetPostMatrix, o); }
HRESULT CQXScan::getFBMatrixAttrib(SpfMatrix3x3* o) { return ProfileRecord(&CScanAttrib::GetFBMatrix, o); }
HRESULT CQXScan::getADFMatrixAttrib(SpfMatrix3x3* o) { return ProfileRecord(&CScanAttrib::GetADFMatrix, o); }
HRESULT CQXScan::getSlideAttrib(SpfMatrix3x3* o) { return ProfileRecord(&CScanAttrib::GetSlideMatrix, o); }
HRESULT CQXScan::getSlideCoeffsAttrib2(SpfCoefficients* o) { return ProfileRecord(&CScanAttrib::GetSlideCoeffs2, o); }
HRESULT CQXScan::getSlideCoeffsAttrib(SpfCoefficients* o) { return ProfileRecord(&CScanAttrib::GetSlideCoeffs, o); }
HRESULT CQXScan::getNegCoeffsAttrib(SpfCoefficients* o) { return ProfileRecord(&CScanAttrib::GetNegCoeffs, o); }
HRESULT CQXScan::getCCDType(uint8_t* o) { return ProfileRecord(&CScanAttrib::hasMaxPixSections, o); }
HRESULT CQXScan::getFBMaxPixAttrib(SpfMatrix3x3* o) { return ProfileRecord(&CScanAttrib::GetFBMaxPix, o); }
HRESULT CQXScan::getADFMaxPixAttrib(SpfMatrix3x3* o) { return ProfileRecord(&CScanAttrib::GetADFMaxPix, o); }
HRESULT CQXScan::getSharpSmoothMaxPixAttrib(SpfSharpSmooth* o) { return ProfileRecord(&CScanAttrib::GetSharpSmoothMaxPix, o); }
HRESULT CQXScan::getFBCoeffsMaxPixAttrib(SpfCoefficients* o) { return ProfileRecord(&CScanAttrib::GetFBCoeffsMaxPix, o); }
HRESULT CQXScan::getDarkValues2Attrib(SpfDarkValues2* o) { return ProfileRecord(&CScanAttrib::GetDarkValues2, o); }
HRESULT CQXScan::getADFCoeffsAttrib(SpfCoefficients* o) { return ProfileRecord(&CScanAttrib::GetADFCoeffs, o); }
HRESULT CQXScan::getGrayAttrib(SpfGrayWeights* o) { return ProfileRecord(&CScanAttrib::GetGray, o); }
HRESULT CQXScan::getSlideDefaultSelectionAttrib(SpfDefaultSelection* o) { return ProfileRecord(&CScanAttrib::GetSlideDefaultSelection, o); }
HRESULT CQXScan::getNegDefaultSelectionAttrib(SpfDefaultSelection* o) { return ProfileRecord(&CScanAttrib::GetNegDefaultSelection, o); }
HRESULT CQXScan::getSharpSmooth2Attrib(SpfSharpSmooth2* o) { return ProfileRecord(&CScanAttrib::GetSharpSmooth2, o); }
HRESULT CQXScan::getSlideSharpSmoothAttrib(SpfSharpSmooth* o) { return ProfileRecord(&CScanAttrib::GetSlideSharpSmooth, o); }
HRESULT CQXScan::getSlideSharpSmooth2Attrib(SpfSharpSmooth2* o) { return ProfileRecord(&CScanAttrib::GetSlideSharpSmooth2, o); }
HRESULT CQXScan::getNegSharpSmoothAttrib(SpfSharpSmooth* o) { return ProfileRecord(&CScanAttrib::GetNegSharpSmooth, o); }
HRESULT CQXScan::getNegSharpSmooth2Attrib(SpfSharpSmooth2* o) { return ProfileRecord(&CScanAttrib::GetNegSharpSmooth2, o); }
HRESULT CQXScan::getSoftenCenterAttrib(SpfSoftenCenter* o) { return ProfileRecord(&CScanAttrib::GetSoftenCenter, o); }
HRESULT CQXScan::getFBDestreakAttrib(uint32_t* c, SpfDestreakEntry** e) { return ProfileList(&CScanAttrib::GetFBDestreak, c, e); }
HRESULT CQXScan::getSlideDestreakAttrib(uint32_t* c, SpfDestreakEntry** e) { return ProfileList(&CScanAttrib::GetSlideDestreak, c, e); }
HRESULT CQXScan::getNegDestreakAttrib(uint32_t* c, SpfDestreakEntry** e) { return ProfileList(&CScanAttrib::GetNegDestreak, c, e); }
HRESULT CQXScan::getFBDustNScratchAttrib(uint32_t* c, SpfDustScratchEntry** e) { return ProfileList(&CScanAttrib::GetFBDustNScratch, c, e); }
HRESULT CQXScan::getSlideDustNScratchAttrib(uint32_t* c, SpfDustScratchEntry** e) { return ProfileList(&CScanAttrib::GetSlideDustNScratch, c, e); }
HRESULT CQXScan::getNegDustNScratchAttrib(uint32_t* c, SpfDustScratchEntry** e) { return ProfileList(&CScanAttrib::GetNegDustNScratch, c, e); }
HRESULT CQXScan::getLargeFormatDustNScratchAttrib(uint32_t* c, SpfDustScratchEntry** e) { return ProfileList(&CScanAttrib::GetLargeFormatDustNScratch, c, e); }
