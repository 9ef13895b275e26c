// The front panel, named hardware properties and the compression choice of the next scan.
#include <cstring>

#include "ScannerErrors.h"
#include "platform/Boundary.h"
#include "scanlib.h"

namespace {
// Panel variable ids are single bits, so each is compared both to dwVariable exactly and to the
// capability masks with &.
constexpr DWORD kPanelAlwaysZero = 4;
constexpr DWORD kPanelScanTo = 8;
constexpr DWORD kPanelStringLcd1 = 1;

// Compares a UTF-16 tag with a literal unit by unit, case-sensitively, and a null tag never
// matches. The loop stops at the first mismatch, so a shorter tag ends at its terminator, and the
// final test rejects a longer one. For "ADFX" against "ADF", i reaches 3 and tag[3] is 'X', so the
// result is false.
bool SameTag(LPCWSTR tag, const char16_t* name) {
  if (!tag) return false;
  size_t i = 0;
  for (; name[i]; ++i)
    if (tag[i] != name[i]) return false;
  return tag[i] == 0;
}
}  // namespace

STDMETHODIMP scanlib::GetControlPanelValue(unsigned long hSession, unsigned long dwVariable, unsigned long* pdwValue,
                                           unsigned long* pdwErrorCode) {
  if (!pdwValue) return platform::GuardedHr([] { return E_POINTER; });
  return Checked("scanlib::GetControlPanelValue", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // The mask test alone is not enough. A dwVariable of 12 passes when either bit is supported,
    // but it then matches neither case below and fails.
    if ((dwVariable & st.ControlPanelCaps.dwSupportedValues) == 0) {
      m_pTraceLog->Trace(0x40, "GetControlPanelValue ControlPanelCaps.dwSupportedValues) == 0 dwVariable %d",
                         dwVariable);
      *pdwErrorCode = TERR_INVALID_PARAMETER;
      return scope.SetResult(E_FAIL);
    }
    // This variable is always answered with 0 without asking the device.
    if (dwVariable == kPanelAlwaysZero) {
      *pdwValue = 0;
    } else if (dwVariable == kPanelScanTo) {
      int32_t value = 0;
      int32_t status = st.m_pSCL->InquireNumber(SL_SCANTO_SETTINGS, 'R', &value);
      // A device that gives no answer is treated as reporting 2 instead of failing, while any
      // other inquiry error stops the call.
      if (status == SL_NULLRESPONSE) {
        m_pTraceLog->Trace(0x40, "SL_SCANTO_SETTINGS NullResponse, %d, default to 2", status);
        value = 2;
      } else if (status != SL_SUCCESS) {
        m_pTraceLog->Trace(0x80000000, "ERROR: InquireNumber SL_SCANTO_SETTINGS Failed, SCL Error Code = %d", status);
        *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
        return scope.SetResult(E_FAIL);
      }
      *pdwValue = static_cast<unsigned long>(value);
    } else {
      *pdwErrorCode = TERR_INVALID_PARAMETER;
      return scope.SetResult(E_FAIL);
    }
    m_pTraceLog->Trace(0x40, "Control Panel: Variable %d set to %d", dwVariable, *pdwValue);
    return scope.GetResult();
  });
}

// Always fails with TERR_INVALID_PARAMETER. The mask test only decides whether a trace line is
// written, and dwValue is never used.
STDMETHODIMP scanlib::SetControlPanelValue(unsigned long hSession, unsigned long dwVariable, unsigned long /*dwValue*/,
                                           unsigned long* pdwErrorCode) {
  return Checked("scanlib::SetControlPanelValue", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    if ((dwVariable & st.ControlPanelCaps.dwSupportedValues) == 0)
      m_pTraceLog->Trace(0x40, "SetControlPanelValue ControlPanelCaps.dwSupportedValues) == 0 dwVariable %d",
                         dwVariable);
    *pdwErrorCode = TERR_INVALID_PARAMETER;
    return scope.SetResult(E_FAIL);
  });
}

STDMETHODIMP scanlib::SetCodePage(unsigned long hSession, unsigned long dwValue, unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::SetCodePage", DWORD(hSession), pdwErrorCode, 2);
    // This method runs its own session check instead of Checked, so it rejects a null pdwErrorCode
    // here, and Begin writes into the local code instead.
    if (!pdwErrorCode) return scope.SetResult(E_POINTER);
    // The caller's code is left as it stands unless this call fails.
    unsigned long code = 0;
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, &code, true, session))) {
      *pdwErrorCode = code;
      return scope.GetResult();
    }
    // Only 1252 is accepted, and the accepted value is not stored anywhere, so a successful call
    // changes no state.
    if (dwValue != 1252) {
      *pdwErrorCode = TERR_INVALID_PARAMETER;
      return scope.SetResult(E_FAIL);
    }
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::GetControlPanelString(unsigned long hSession, unsigned long dwVariable, LPWSTR* ppszString,
                                            unsigned long* pdwBytes, unsigned long* pdwErrorCode) {
  // Both output pointers must be non-null even though neither is ever written.
  if (!ppszString || !pdwBytes) return platform::GuardedHr([] { return E_POINTER; });
  return Checked("scanlib::GetControlPanelString", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // Every path ends in E_FAIL. An unsupported or non-LCD1 variable also sets
    // TERR_INVALID_PARAMETER, while a supported LCD1 request fails with no code set here.
    if ((dwVariable & st.ControlPanelCaps.dwSupportedStrings) == 0) {
      m_pTraceLog->Trace(0x40, "GetControlPanelString ControlPanelCaps.dwSupportedStrings) == 0 dwVariable %d",
                         dwVariable);
      *pdwErrorCode = TERR_INVALID_PARAMETER;
    } else if (dwVariable != kPanelStringLcd1) {
      m_pTraceLog->Trace(0x40, "GetControlPanelString T_CONTROL_PANEL_STRING_LCD1 !=  dwVariable %d", dwVariable);
      *pdwErrorCode = TERR_INVALID_PARAMETER;
    }
    return scope.SetResult(E_FAIL);
  });
}

STDMETHODIMP scanlib::SetControlPanelString(unsigned long hSession, unsigned long dwVariable, LPWSTR /*pszString*/,
                                            unsigned long /*dwBytes*/, unsigned long* pdwErrorCode) {
  return Checked("scanlib::SetControlPanelString", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // As in GetControlPanelString, the error code is set only for an unsupported or non-LCD1
    // variable, and the result is E_FAIL either way.
    if ((dwVariable & st.ControlPanelCaps.dwSupportedStrings) == 0) {
      m_pTraceLog->Trace(0x40, "SetControlPanelString ControlPanelCaps.dwSupportedStrings) == 0 dwVariable %d",
                         dwVariable);
      *pdwErrorCode = TERR_INVALID_PARAMETER;
    } else if (dwVariable != kPanelStringLcd1) {
      m_pTraceLog->Trace(0x40, "SetControlPanelString T_CONTROL_PANEL_STRING_LCD1 !=  dwVariable %d", dwVariable);
      *pdwErrorCode = TERR_INVALID_PARAMETER;
    }
    // The panel shows no text from the host: nothing is sent.
    return scope.SetResult(E_FAIL);
  });
}

STDMETHODIMP scanlib::SetControlPanelDestinationString(unsigned long hSession, unsigned long dwIndex, LPWSTR /*pszString*/,
                                                       unsigned long* pdwErrorCode) {
  return Checked("scanlib::SetControlPanelDestinationString", hSession, pdwErrorCode,
                 [&](CTraceScope& scope, SessionState& st) {
                   // Destinations need the scan-to bit in dwSupportedValues, and the index must
                   // then be below dwDestinationListEntries. With 3 entries, index 3 is rejected
                   // with a code, while indexes 0 to 2 fail with no code set.
                   if ((st.ControlPanelCaps.dwSupportedValues & kPanelScanTo) == 0) {
                     m_pTraceLog->Trace(0x40, "SetControlPanelDestinationString not supported dwIndex %d", dwIndex);
                     *pdwErrorCode = TERR_INVALID_PARAMETER;
                   } else if (dwIndex >= st.ControlPanelCaps.dwDestinationListEntries) {
                     *pdwErrorCode = TERR_INVALID_PARAMETER;
                   }
                   // Destinations are kept by the device's own menu: nothing is sent.
                   return scope.SetResult(E_FAIL);
                 });
}

STDMETHODIMP scanlib::GetHWPropString(unsigned long hSession, LPWSTR pszTagString, LPWSTR* ppszString,
                                      unsigned long* pdwErrorCode) {
  // A null ppszString is rejected first. Otherwise it is set to nullptr before the session check,
  // so every failing path leaves the caller with a null string.
  if (!ppszString) return platform::GuardedHr([] { return E_POINTER; });
  *ppszString = nullptr;
  return Checked("scanlib::GetHWPropString", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // Only the exact tag "CCD Type" is answered, and any other tag, including a null one, gets
    // TERR_INVALID_PROPERTY.
    if (!SameTag(pszTagString, u"CCD Type")) {
      *pdwErrorCode = TERR_INVALID_PROPERTY;
      return scope.SetResult(E_FAIL);
    }
    int32_t vendor = 0;
    int32_t status = st.m_pSCL->InquireNumber(SL_SCANNER_VENDOR, 'R', &vendor);
    if (status != SL_SUCCESS) {
      m_pTraceLog->Trace(0x40, "GetHWPropString: ERROR: SL_SCANNER_VENDOR %d Failed, SCL Error Code = %d", vendor,
                         status);
      // A failed vendor inquiry is not an error here. The vendor falls back to 0, which selects
      // the default letter below.
      vendor = 0;
    }
    static const char16_t kLetters[] = u"tnslc";
    // Vendors 1 to 5 index the table from zero, so vendor 3 takes kLetters[2]. A vendor of 0, 6 or
    // a negative value falls back to 't'.
    char16_t letter = vendor >= 1 && vendor <= 5 ? kLetters[vendor - 1] : u't';
    // Holds the letter and its terminator. The buffer comes from the COM task allocator, so on
    // success the caller releases it with CoTaskMemFree.
    auto* text = static_cast<char16_t*>(CoTaskMemAlloc(2 * sizeof(char16_t)));
    if (!text) {
      *pdwErrorCode = TERR_OUT_OF_MEMORY;
      return scope.SetResult(E_FAIL);
    }
    text[0] = letter;
    text[1] = 0;
    *ppszString = text;
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::GetHWPropValue(unsigned long hSession, LPWSTR pszTagString, unsigned long* pdwValue,
                                     unsigned long* pdwErrorCode) {
  if (!pdwValue) return platform::GuardedHr([] { return E_POINTER; });
  *pdwValue = 0;
  return Checked("scanlib::GetHWPropValue", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // These three tags are accepted but always answer 0, the value written before the session
    // check.
    if (SameTag(pszTagString, u"HardwareProperty") || SameTag(pszTagString, u"XPA") ||
        SameTag(pszTagString, u"CCD Type"))
      return scope.GetResult();
    if (!SameTag(pszTagString, u"ADF")) {
      *pdwErrorCode = TERR_INVALID_PROPERTY;
      return scope.SetResult(E_FAIL);
    }
    // FillOutCapabilities may write its own code, but any failure is reported as a communication
    // error. On success the ADF tag answers with the byHasADF value that this call refreshed.
    if (FAILED(FillOutCapabilities(hSession, pdwErrorCode))) {
      *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
      return scope.SetResult(E_FAIL);
    }
    *pdwValue = st.ADFCaps.byHasADF;
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::SetCompressionType(unsigned long hSession, unsigned long dwType, unsigned long* pdwErrorCode) {
  return Checked("scanlib::SetCompressionType", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // Type 1 turns JPEG off and type 4 turns it on. Any other type leaves the flag as it was and
    // still succeeds.
    if (dwType == 1) st.m_bEnableJPEG = 0;
    if (dwType == 4) st.m_bEnableJPEG = 1;
    m_pTraceLog->Trace(0x40, "SetCompressionType: Model %ld:  m_bEnableJPEG %d", st.m_ModelID, st.m_bEnableJPEG);
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::SetCompressionLongevity(unsigned long hSession, unsigned long /*dwLongevity*/,
                                              unsigned long* pdwErrorCode) {
  // dwLongevity is ignored, and the call succeeds once the session check passes.
  return Checked("scanlib::SetCompressionLongevity", hSession, pdwErrorCode,
                 [&](CTraceScope& scope, SessionState&) { return scope.GetResult(); });
}

STDMETHODIMP scanlib::SetCompressionOption(unsigned long hSession, unsigned long dwCompOption, unsigned long dwValue,
                                           unsigned long* pdwErrorCode) {
  return Checked("scanlib::SetCompressionOption", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    const COMPRESSION_CAPABILITIES& caps = st.CompressionCaps;
    // A device that lists no compression options accepts any option and value, and nothing is
    // stored.
    if (caps.dwCompressionOptions == 0) return scope.GetResult();
    // The option must be one of the listed bits. Option 1 then needs a value from the minimum to
    // the maximum inclusive, so with 10 and 100 a value of 101 fails. Option 2 is accepted without
    // storing anything. Any other listed bit still fails: option 3 with options 3 passes the mask
    // but is neither 1 nor 2.
    bool ok = (dwCompOption & caps.dwCompressionOptions) != 0;
    if (ok && dwCompOption == 1) {
      ok = dwValue >= caps.dwJPEGLevelMinimum && dwValue <= caps.dwJPEGLevelMaximum;
      if (ok) st.m_JPEGCompressionLevel = DWORD(dwValue);
    } else if (ok && dwCompOption != 2) {
      ok = false;
    }
    if (!ok) {
      *pdwErrorCode = TERR_INVALID_PARAMETER;
      return scope.SetResult(E_FAIL);
    }
    m_pTraceLog->Trace(0x40, "SetCompressionOption: Model %ld:  m_JPEGCompressionLevel %d", st.m_ModelID,
                       st.m_JPEGCompressionLevel);
    return scope.GetResult();
  });
}
