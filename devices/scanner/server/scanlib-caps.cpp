// The device's capability records: one inquiry per session, then copies to every getter.
#include <algorithm>
#include <cstring>

#include "ScannerErrors.h"
#include "platform/Boundary.h"
#include "scanlib.h"

namespace {

// Model strings by model id, the names the minidriver's model lists use.
const char* DefaultModelString(int32_t model) {
  // Ids 64 to 66 share one name, 67 to 69 each have their own, and any other id, 0 included, gets
  // the generic name.
  if (model >= 64 && model <= 66) return "Lumivex S64";
  switch (model) {
    case 67: return "Lumivex A67";
    case 68: return "Lumivex R68";
    case 69: return "Lumivex N69";
    default: return "Lumivex Scan";
  }
}

// Copies exactly 16 bytes, so both records' model fields must be at least 16 bytes long.
void CopyModel(unsigned char* to, const unsigned char* from) { std::memcpy(to, from, 16); }

// The resolution and size fields that every capability record has.
template <class From, class To>
void CopyGeometry(const From& from, To& to) {
  // Works between any two record types with these eight field names; FillOutCapabilities uses it
  // to seed feeder records from the flatbed one, to copy them back, and to zero the flatbed
  // geometry from a value-initialised ADF record.
  to.wOpticalResolution = from.wOpticalResolution;
  to.wMaximumXResolution = from.wMaximumXResolution;
  to.wMaximumYResolution = from.wMaximumYResolution;
  to.wMinimumResolution = from.wMinimumResolution;
  to.dwMaximumWidth = from.dwMaximumWidth;
  to.dwMinimumWidth = from.dwMinimumWidth;
  to.dwMaximumHeight = from.dwMaximumHeight;
  to.dwMinimumHeight = from.dwMinimumHeight;
}

}  // namespace

// Queries the device once per session and stores the flatbed, feeder, compression and control
// panel records in the session state, where the getters below copy them from.
HRESULT scanlib::FillOutCapabilities(unsigned long hSession, unsigned long* pdwErrorCode) {
  CTraceScope scope("scanlib::FillOutCapabilities", DWORD(hSession), pdwErrorCode, 2);
  ScannerSessionRef session;
  if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
  SessionState& st = session->m_SessionState;
  // A nonzero model id marks the records as filled, so later calls only trace them and return.
  if (st.m_ModelID != 0) {
    m_pTraceLog->Trace(0x40, "Already filled out caps : ModelId %ld", st.m_ModelID);
    m_pTraceLog->DumpScannerCapabilities(&st.ScanCaps, 16);
    return scope.GetResult();
  }
  QXVNWIA_SCL* scl = st.m_pSCL;
  if (!scl) {
    *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
    return scope.SetResult(E_FAIL);
  }
  SCANNER_CAPABILITIES& caps = st.ScanCaps;
  // ADFCaps is not cleared here; its byHasADF is written by the feeder section below.
  std::memset(&caps, 0, sizeof caps);
  std::memset(&st.ADF2Caps, 0, sizeof st.ADF2Caps);
  std::memset(&st.ADF3Caps, 0, sizeof st.ADF3Caps);
  std::memset(&st.CompressionCaps, 0, sizeof st.CompressionCaps);

  // The field is written only on success, with the int32 reply converted to the field's type; a
  // reply of 70000 into a 16-bit unsigned field becomes 4464.
  auto inquire = [&](int32_t id, char kind, auto& field) {
    int32_t value = 0;
    int32_t status = scl->InquireNumber(id, kind, &value);
    if (status == SL_SUCCESS) field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    return status;
  };
  auto optical = [](auto& record) {
    // The optical resolution is the larger maximum: 1200 in X and 2400 in Y give 2400.
    record.wOpticalResolution = std::max(record.wMaximumXResolution, record.wMaximumYResolution);
  };

  // The inquiry block: the first failure skips the rest.
  int32_t block = SL_SUCCESS;
  // The do/while(false) lets each break jump past the rest of the block, leaving the failing
  // status in block.
  do {
    if ((block = scl->Reset()) != SL_SUCCESS) break;
    int32_t model = 0;
    block = scl->InquireModel(&model);
    // The model id is stored and traced before its status is checked, so a failed inquiry still
    // leaves its value in m_ModelID.
    st.m_ModelID = DWORD(model);
    m_pTraceLog->Trace(0x40, "Inquired ModelId: %ld", st.m_ModelID);
    if (block != SL_SUCCESS) break;
    char text[16] = {};
    std::strncpy(reinterpret_cast<char*>(caps.byModelNumber), DefaultModelString(0), 15);
    int32_t length = 0;
    // At most 15 characters go into the zeroed 16-byte text, and 15 bytes are copied into the
    // cleared field, so its 16th byte stays 0.
    if (scl->InquireString(SL_MODEL_QUOV, text, 15, &length) == SL_SUCCESS) {
      std::memset(caps.byModelNumber, 0, sizeof caps.byModelNumber);
      std::memcpy(caps.byModelNumber, text, 15);
    } else {
      std::memset(caps.byModelNumber, 0, sizeof caps.byModelNumber);
      // A failed model string inquiry falls back to the name by model id and does not end the
      // block.
      std::strncpy(reinterpret_cast<char*>(caps.byModelNumber), DefaultModelString(model), 15);
      m_pTraceLog->Trace(0x40, "Error SL_MODEL_QUOV use default : %s:  ", caps.byModelNumber);
    }
    // Both resolutions are set to 300 before the range inquiries; a failing command ends the
    // block.
    if ((block = scl->SendCommand(SL_X_RESOLUTION, 300)) != SL_SUCCESS) break;
    if ((block = scl->SendCommand(SL_Y_RESOLUTION, 300)) != SL_SUCCESS) break;
    // The flatbed inquiries must all five succeed; if only the first two do, their values and the
    // optical resolution stay until the fallback overwrites them.
    bool flat = inquire(SL_X_RESOLUTION_FLAT, 'H', caps.wMaximumXResolution) == SL_SUCCESS &&
                inquire(SL_Y_RESOLUTION_FLAT, 'H', caps.wMaximumYResolution) == SL_SUCCESS;
    if (flat) optical(caps);
    flat = flat && inquire(SL_X_RESOLUTION_FLAT, 'L', caps.wMinimumResolution) == SL_SUCCESS &&
           inquire(SL_YEXT_PIXEL_FLAT, 'H', caps.dwMaximumHeight) == SL_SUCCESS &&
           inquire(SL_YEXT_PIXEL_FLAT, 'L', caps.dwMinimumHeight) == SL_SUCCESS;
    // In the fallback, each failed general inquiry ends the block with its status.
    if (!flat) {
      // Devices without the flatbed inquiries answer the general ones.
      if ((block = inquire(SL_X_RESOLUTION, 'H', caps.wMaximumXResolution)) != SL_SUCCESS) break;
      if ((block = inquire(SL_Y_RESOLUTION, 'H', caps.wMaximumYResolution)) != SL_SUCCESS) break;
      optical(caps);
      if ((block = inquire(SL_X_RESOLUTION, 'L', caps.wMinimumResolution)) != SL_SUCCESS) break;
      if ((block = inquire(SL_YEXT_PIXEL, 'H', caps.dwMaximumHeight)) != SL_SUCCESS) break;
      if ((block = inquire(SL_YEXT_PIXEL, 'L', caps.dwMinimumHeight)) != SL_SUCCESS) break;
    }
    if ((block = inquire(SL_XEXT_PIXEL, 'H', caps.dwMaximumWidth)) != SL_SUCCESS) break;
    // The minimum width is the last step, so its status is left in block without a break.
    block = inquire(SL_XEXT_PIXEL, 'L', caps.dwMinimumWidth);
  } while (false);

  // These fixed values are stored even when the inquiry block failed.
  caps.wRawPixelOrder = 1;
  caps.wPixelPacking = 1;
  // Scan modes are 7 when m_wDeviceBW is nonzero, else 3.
  caps.dwScanModesSupported = m_wDeviceBW ? 7 : 3;
  caps.wGreyChannelsSupported = 8;
  caps.wGammaTableSize = 0;
  caps.dwGammaEntriesPerChannel = 256;
  caps.dwGammaMaxEntryValue = 255;
  caps.dwGammaBytesPerEntry = 1;

  // Unlike the block, a failed data type command ends the fill at once.
  int32_t status = scl->SendCommand(SL_DATA_TYPE, 5);
  if (status != SL_SUCCESS) {
    m_pTraceLog->Trace(0x80000000, "ERROR: Setting Data Type (%d) Failed, SCL Error Code = %d", 5, status);
    *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
    return scope.SetResult(E_FAIL);
  }
  int32_t depth = 0;
  status = scl->InquireNumber(SL_BITS_PER_PIXEL, 'H', &depth);
  // A null response is taken as depth 0; any other failure ends the fill at once with a
  // communication error.
  if (status == SL_NULLRESPONSE) {
    depth = 0;
  } else if (status != SL_SUCCESS) {
    m_pTraceLog->Trace(0x80000000, "ERROR: InquireNumber SL_BITS_PER_PIXEL Failed, SCL Error Code = %d", status);
    *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
    return scope.SetResult(E_FAIL);
  }
  m_pTraceLog->Trace(0x40, " FillOutCaps: color hg bit depth (%d)", depth);
  caps.byColorBitsPerChannel[0] = 8;
  // Only depths 48, 30 and 36 give a second channel width (16, 10, 12); any other depth, including
  // 0 from a null response, leaves it 0.
  caps.byColorBitsPerChannel[1] = depth == 48 ? 16 : depth == 30 ? 10 : depth == 36 ? 12 : 0;
  caps.byGreyBitsPerChannel[0] = 8;
  caps.dwScanOptionsSupported = 3;

  // Paper path is 1 for model 68, else 0; a maximum height of 0, as left by a failed height
  // inquiry, forces it to 1.
  caps.wPaperPath = st.m_ModelID == 68 ? 1 : 0;
  if (caps.dwMaximumHeight == 0) {
    caps.wPaperPath = 1;
    m_pTraceLog->Trace(0x40, "FillOutCaps: dwMaximumHeight %d, set paper path to %d", caps.dwMaximumHeight,
                       caps.wPaperPath);
  }
  // A failure in the inquiry block is reported only here, after the fixed fields and depth are
  // stored, so the session keeps those partial records.
  if (block != SL_SUCCESS) {
    m_pTraceLog->Trace(0x80000000, "FillOutCapabilities: Failed - scan communication problem");
    *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
    return scope.SetResult(E_FAIL);
  }

  // The document feeder.
  int32_t present = 0;
  status = scl->InquireNumber(SL_ADF_PRESENT, 'R', &present);
  // A failed presence inquiry sets the error and E_FAIL but the fill goes on, and byHasADF keeps
  // its earlier value.
  if (status != SL_SUCCESS) {
    *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
    scope.SetResult(E_FAIL);
  } else {
    BYTE has = present != 0 ? 1 : 0;
    if (!has) {
      m_pTraceLog->Trace(0x40, "FillOutCaps: Model %ld: No ADF detected  ", st.m_ModelID);
    } else if (m_wMaskADF) {
      has = 0;
      m_pTraceLog->Trace(0x40, "FillOutCaps: Model %ld: ADF detected but masked ", st.m_ModelID);
    } else {
      m_pTraceLog->Trace(0x40, "FillOutCaps: Model %ld: ADF detected  ", st.m_ModelID);
    }
    st.ADFCaps.byHasADF = st.ADF2Caps.byHasADF = st.ADF3Caps.byHasADF = has;
  }
  if (st.ADFCaps.byHasADF == 1) {
    ADF_CAPABILITIES& adf = st.ADFCaps;
    // The feeder record starts as a copy of the flatbed model and geometry; the feeder inquiries
    // overwrite only what they answer.
    CopyModel(adf.byModelNumber, caps.byModelNumber);
    CopyGeometry(caps, adf);
    // As for the flatbed, all five feeder inquiries must succeed for series to hold; partial
    // answers stay in the record either way.
    bool series = inquire(SL_X_RESOLUTION_ADF, 'H', adf.wMaximumXResolution) == SL_SUCCESS &&
                  inquire(SL_Y_RESOLUTION_ADF, 'H', adf.wMaximumYResolution) == SL_SUCCESS;
    if (series) optical(adf);
    series = series && inquire(SL_X_RESOLUTION_ADF, 'L', adf.wMinimumResolution) == SL_SUCCESS &&
             inquire(SL_YEXT_PIXEL_ADF, 'H', adf.dwMaximumHeight) == SL_SUCCESS &&
             inquire(SL_YEXT_PIXEL_ADF, 'L', adf.dwMinimumHeight) == SL_SUCCESS;
    if (series) {
      // Only when all five succeed: paper path 0 keeps the flatbed geometry, a scroll path with
      // m_wScrollCap0 at 1 zeroes it, and any other scroll path replaces it with the feeder's.
      if (caps.wPaperPath == 0) {
        m_pTraceLog->Trace(0x40, "FillOutCapabilities: ADF but PaperPath %d %s", caps.wPaperPath, "Flatbed");
      } else if (m_wScrollCap0 == 1) {
        m_pTraceLog->Trace(0x40, "FillOutCaps: PaperPath %d %s Set scancaps to 0", caps.wPaperPath, "Scroll");
        CopyGeometry(ADF_CAPABILITIES{}, caps);
      } else {
        m_pTraceLog->Trace(0x40, "FillOutCaps: PaperPath %d %s Set scancaps to adf caps", caps.wPaperPath, "Scroll");
        CopyGeometry(adf, caps);
      }
    }
    adf.wADFType = st.m_ModelID == 67 ? 0 : 1;
    adf.dwScanModesSupported = caps.dwScanModesSupported;
    adf.wGreyChannelsSupported = caps.wGreyChannelsSupported;
    adf.dwScanOptionsSupported = 3;
    adf.wGammaTableSize = 0;
    // Both bit-depth arrays are cleared over their first 8 bytes before channel 0 is set to 8.
    std::memset(adf.byColorBitsPerChannel, 0, 8);
    std::memset(adf.byGreyBitsPerChannel, 0, 8);
    adf.byColorBitsPerChannel[0] = 8;
    adf.byGreyBitsPerChannel[0] = 8;
    adf.dwGammaEntriesPerChannel = 256;
    adf.dwGammaMaxEntryValue = 255;
    adf.dwGammaBytesPerEntry = 1;

    ADF2_CAPABILITIES& adf2 = st.ADF2Caps;
    adf2.byHasADF = 1;
    CopyModel(adf2.byModelNumber, adf.byModelNumber);
    CopyGeometry(adf, adf2);
    adf2.dwScanModesSupported = adf.dwScanModesSupported;
    adf2.wGreyChannelsSupported = adf.wGreyChannelsSupported;
    // Only the first two entries are copied; the rest stay at the zeros written when ADF2Caps was
    // cleared.
    std::memcpy(adf2.byColorBitsPerChannel, adf.byColorBitsPerChannel, 2);
    std::memcpy(adf2.byGreyBitsPerChannel, adf.byGreyBitsPerChannel, 2);
    adf2.dwGammaEntriesPerChannel = adf.dwGammaEntriesPerChannel;
    adf2.dwGammaMaxEntryValue = adf.dwGammaMaxEntryValue;
    adf2.dwGammaBytesPerEntry = adf.dwGammaBytesPerEntry;
    st.setDuplexer = 0;
    // The default is multipage flow only; a duplex reply of exactly 1 switches to 0x15 and copies
    // the feeder bounds as duplex bounds.
    adf2.dwADFOptionsSupported = T_ADF_MULTIPAGE_FLOW;
    int32_t duplex = 0;
    status = scl->InquireNumber(SL_DUPLEX_SUPPORTED, 'R', &duplex);
    if (status == SL_SUCCESS && duplex == 1) {
      adf2.dwADFOptionsSupported = 0x15;
      adf2.dwDuplexMaximumWidth = adf.dwMaximumWidth;
      adf2.dwDuplexMinimumWidth = adf.dwMinimumWidth;
      adf2.dwDuplexMaximumHeight = adf.dwMaximumHeight;
      adf2.dwDuplexMinimumHeight = adf.dwMinimumHeight;
      int32_t high = 0;
      int32_t s = scl->InquireNumber(SL_YEXT_PIXEL_DUPLEX, 'H', &high);
      // A successful duplex height inquiry replaces the maximum height taken from the feeder
      // record; a failure only traces.
      if (s == SL_SUCCESS)
        adf2.dwDuplexMaximumHeight = DWORD(high);
      else
        m_pTraceLog->Trace(0x40, "FillOutCaps: Problem Model %ld: SL_YEXT_PIXEL_DUPLEX Hi %d status", st.m_ModelID, s);
    } else if (status == SL_SUCCESS) {
      m_pTraceLog->Trace(0x40, "FillOutCaps: Duplex not support Model %ld: SL_DUPLEX_SUPPORTED Hi %d status %d",
                         st.m_ModelID, duplex, status);
    } else {
      m_pTraceLog->Trace(0x40, "FillOutCaps: Problem Model %ld: SL_DUPLEX_SUPPORTED Hi %d ", st.m_ModelID, status);
    }
    m_pTraceLog->Trace(0x40, "FillOutCaps: Result: Model %ld: Duplex? %d ADFOptionsSupported %d ", st.m_ModelID,
                       adf2.dwADFOptionsSupported & T_ADF_DUPLEX, adf2.dwADFOptionsSupported);
    // Model 67 differs in feeder type, end-of-page detection and scan options (3 instead of 2).
    bool model67 = st.m_ModelID == 67;
    adf2.wADFType = model67 ? 0 : 1;
    adf2.byADFCanDetectEndOfPage = model67 ? 0 : 1;
    adf2.dwScanOptionsSupported = model67 ? 3 : 2;
    adf2.byADFFeedCanDetectLengthOfPage = 0;

    // ADF3Caps mirrors ADF2Caps field by field, with all 8 bit-depth bytes copied.
    ADF3_CAPABILITIES& adf3 = st.ADF3Caps;
    adf3.byHasADF = adf2.byHasADF;
    CopyModel(adf3.byModelNumber, adf2.byModelNumber);
    adf3.wADFType = adf2.wADFType;
    adf3.byADFCanDetectEndOfPage = adf2.byADFCanDetectEndOfPage;
    adf3.byADFFeedCanDetectLengthOfPage = adf2.byADFFeedCanDetectLengthOfPage;
    adf3.dwADFOptionsSupported = adf2.dwADFOptionsSupported;
    CopyGeometry(adf2, adf3);
    adf3.dwDuplexMaximumWidth = adf2.dwDuplexMaximumWidth;
    adf3.dwDuplexMinimumWidth = adf2.dwDuplexMinimumWidth;
    adf3.dwDuplexMaximumHeight = adf2.dwDuplexMaximumHeight;
    adf3.dwDuplexMinimumHeight = adf2.dwDuplexMinimumHeight;
    adf3.dwScanModesSupported = adf2.dwScanModesSupported;
    adf3.dwScanOptionsSupported = adf2.dwScanOptionsSupported;
    adf3.wGreyChannelsSupported = adf2.wGreyChannelsSupported;
    std::memcpy(adf3.byColorBitsPerChannel, adf2.byColorBitsPerChannel, 8);
    std::memcpy(adf3.byGreyBitsPerChannel, adf2.byGreyBitsPerChannel, 8);
    adf3.dwGammaEntriesPerChannel = adf2.dwGammaEntriesPerChannel;
    adf3.dwGammaMaxEntryValue = adf2.dwGammaMaxEntryValue;
    adf3.dwGammaBytesPerEntry = adf2.dwGammaBytesPerEntry;
  } else {
    st.ADFCaps.byHasADF = 0;
  }

  COMPRESSION_CAPABILITIES& comp = st.CompressionCaps;
  comp.dwTypesOfCompression = 5;
  comp.dwDefaultCompressionType = 4;
  comp.dwCompressionLongevity = 1;
  comp.dwJPEGLevelMinimum = 1;
  comp.dwJPEGLevelMaximum = 5;
  comp.dwCompressionOptions = 1;
  // With the default type fixed at 4, m_bEnableJPEG is always set to 1.
  st.m_bEnableJPEG = comp.dwDefaultCompressionType == 4 ? 1 : 0;
  st.m_JPEGCompressionLevel = 0;
  m_pTraceLog->Trace(0x40, "FillOutCaps : Model %ld:  m_bEnableJPEG %ld  m_JPEGCompressionLevel = %d", st.m_ModelID,
                     st.m_bEnableJPEG, st.m_JPEGCompressionLevel);

  CONTROL_PANEL_CAPABILITIES& panel = st.ControlPanelCaps;
  // The panel record is cleared on each fill before its fixed values are set.
  std::memset(&panel, 0, sizeof panel);
  panel.byHasControlPanel = 1;
  panel.dwSupportedCodePages[0] = 1252;
  // Present values where a null response stands for a default and any other failure ends the fill.
  auto presentOr = [&](int32_t id, int32_t fallback, const char* nullText, const char* errorText, DWORD& out) {
    int32_t value = 0;
    int32_t s = scl->InquireNumber(id, 'R', &value);
    if (s == SL_NULLRESPONSE) {
      value = fallback;
      m_pTraceLog->Trace(0x40, nullText, s, value);
    } else if (s != SL_SUCCESS) {
      m_pTraceLog->Trace(0x80000000, errorText, s);
      *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
      return false;
    }
    out = DWORD(value);
    return true;
  };
  // The inquiries short-circuit: a failed ScanTo inquiry skips the URS one; a null ScanTo response
  // stores 2 as the entry count, a null URS response stores 0.
  if (!presentOr(SL_SCANTO_SETTINGS, 2, "FillOutCaps: SL_SCANTO_SETTINGS NullResponse (%d) so default to %d ",
                 "FillOutCaps: ERROR: InquireNumber SL_SCANTO_SETTINGS Failed, SCL Error Code = %d",
                 panel.dwDestinationListEntries) ||
      !presentOr(SL_URS_VARIABLE, 0, "FillOutCaps: SL_URS_VARIABLE NullResponse (%d) so default %d",
                 "FillOutCaps: ERROR: InquireNumber SL_URS_VARIABLE Failed, SCL Error Code = %d", st.m_URS_Variable))
    return scope.SetResult(E_FAIL);
  // The URS counters are reset only when both inquiries above succeeded.
  st.m_URS_Count = 0;
  st.m_URS_SW_semaphore = T_URS_DEFAULT;
  StoreArdelCaps(st);
  // A failed feeder presence inquiry only called SetResult, so it surfaces through this result.
  return scope.GetResult();
}

namespace {

// A capability getter: record zeroed, the inquiry, then the session's record copied out in any case.
template <class Record>
HRESULT CopyCaps(scanlib* self, const char* name, unsigned long hSession, Record* out, unsigned long* pdwErrorCode,
                 Record SessionState::*field, void (CTraceLog::*dump)(const Record*, DWORD), CTraceLog* log,
                 HRESULT (scanlib::*fill)(unsigned long, unsigned long*), ScannerSessionRef (*find)(DWORD)) {
  // Runs the fill, then copies the session's record to the caller; every getter shares these
  // steps.
  return platform::GuardedHr([&] {
    // The output is zeroed before anything else, so a caller whose fill fails before the copy sees
    // zeros.
    if (out) std::memset(out, 0, sizeof *out);
    CTraceScope scope(name, DWORD(hSession), pdwErrorCode, 2);
    // A null output or error code pointer returns E_POINTER without calling the fill.
    if (!out || !pdwErrorCode) return scope.SetResult(E_POINTER);
    // Each getter calls the fill, which returns early once the model id marks the session as
    // filled.
    HRESULT hr = (self->*fill)(hSession, pdwErrorCode);
    // An invalid session or an unlocked scanner returns the fill's result with no copy.
    if (*pdwErrorCode == TERR_INVALID_SESSION || *pdwErrorCode == TERR_SCANNER_NOT_LOCKED)
      return scope.SetResult(hr);
    // Any other failure becomes a communication error, but the copy below still runs, so the
    // caller gets the partial record.
    if (FAILED(hr)) {
      *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
      scope.SetResult(E_FAIL);
    }
    // The session is looked up again by handle; if none is found, the output stays zeroed.
    ScannerSessionRef session = find(DWORD(hSession));
    if (session) {
      std::memcpy(out, &(session->m_SessionState.*field), sizeof *out);
      // The dump is optional; the compression and control panel getters pass none.
      if (dump) (log->*dump)(out, 16);
    }
    return scope.GetResult();
  });
}

}  // namespace

STDMETHODIMP scanlib::GetScannerCapabilities(unsigned long hSession, SCANNER_CAPABILITIES* pScannerCapabilities,
                                             unsigned long* pdwErrorCode) {
  return CopyCaps(this, "scanlib::GetScannerCababilities", hSession, pScannerCapabilities, pdwErrorCode,
                  &SessionState::ScanCaps, &CTraceLog::DumpScannerCapabilities, m_pTraceLog,
                  &scanlib::FillOutCapabilities, &FindScannerSession);
}

STDMETHODIMP scanlib::GetADFCapabilities(unsigned long hSession, ADF_CAPABILITIES* pADFCapabilities,
                                         unsigned long* pdwErrorCode) {
  return CopyCaps(this, "scanlib::GetADFCapabilities", hSession, pADFCapabilities, pdwErrorCode,
                  &SessionState::ADFCaps, &CTraceLog::DumpADFCapabilities, m_pTraceLog, &scanlib::FillOutCapabilities,
                  &FindScannerSession);
}

STDMETHODIMP scanlib::GetADF2Capabilities(unsigned long hSession, ADF2_CAPABILITIES* pADF2Capabilities,
                                          unsigned long* pdwErrorCode) {
  return CopyCaps(this, "scanlib::GetADF2Capabilities", hSession, pADF2Capabilities, pdwErrorCode,
                  &SessionState::ADF2Caps, &CTraceLog::DumpADF2Capabilities, m_pTraceLog,
                  &scanlib::FillOutCapabilities, &FindScannerSession);
}

STDMETHODIMP scanlib::GetADF3Capabilities(unsigned long hSession, ADF3_CAPABILITIES* pADF3Capabilities,
                                          unsigned long* pdwErrorCode) {
  return CopyCaps(this, "ardel::GetADF3Capabilities", hSession, pADF3Capabilities, pdwErrorCode,
                  &SessionState::ADF3Caps, &CTraceLog::DumpADF3Capabilities, m_pTraceLog,
                  &scanlib::FillOutCapabilities, &FindScannerSession);
}

STDMETHODIMP scanlib::GetCompressionCapabilities(unsigned long hSession,
                                                 COMPRESSION_CAPABILITIES* pCompressionCapabilities,
                                                 unsigned long* pdwErrorCode) {
  // Record is named explicitly because a nullptr dump argument does not match the member pointer
  // parameter and so cannot be deduced.
  return CopyCaps<COMPRESSION_CAPABILITIES>(this, "scanlib::GetCompressionCapabilities", hSession,
                                            pCompressionCapabilities, pdwErrorCode, &SessionState::CompressionCaps,
                                            nullptr, m_pTraceLog, &scanlib::FillOutCapabilities, &FindScannerSession);
}

STDMETHODIMP scanlib::GetControlPanelCapabilities(unsigned long hSession, CONTROL_PANEL_CAPABILITIES* pCapabilities,
                                                  unsigned long* pdwErrorCode) {
  return CopyCaps<CONTROL_PANEL_CAPABILITIES>(this, "scanlib::GetControlPanelCapabilities", hSession, pCapabilities,
                                              pdwErrorCode, &SessionState::ControlPanelCaps, nullptr, m_pTraceLog,
                                              &scanlib::FillOutCapabilities, &FindScannerSession);
}
