// Scanner methods whose device work is not part of this build yet: they check the session (and
// the lock where the method needs it) and answer E_NOTIMPL with TERR_NOT_IMPLEMENTED.
#include "scanlib.h"

// The capability structure is never passed on, so it stays as the caller left it.
STDMETHODIMP scanlib::GetScannerCapabilities(unsigned long hSession, SCANNER_CAPABILITIES* /*pScannerCapabilities*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetScannerCapabilities", hSession, pdwErrorCode, true);
}

// Neither structure is touched. The error slot here is named pdwdErrorCode, and it is what
// NotBuilt receives.
STDMETHODIMP scanlib::GetBufferInfo(unsigned long hSession, SCANNER_PARAMETERS* /*pScanParam*/, BUFFER_INFO* /*pBufferInfo*/, unsigned long* pdwdErrorCode) {
  return NotBuilt("scanlib::GetBufferInfo", hSession, pdwdErrorCode, true);
}

// No reset reaches the device, and only the session is checked.
STDMETHODIMP scanlib::ResetScanner(unsigned long hSession, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::ResetScanner", hSession, pdwErrorCode, true);
}

// The three gamma tables and their size are ignored entirely.
STDMETHODIMP scanlib::SetGammaTable(unsigned long hSession, unsigned long /*uSz*/, unsigned char* /*pbyRed*/, unsigned char* /*pbyGreen*/, unsigned char* /*pbyBlue*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetGammaTable", hSession, pdwErrorCode, true);
}

// No scan is started here.
STDMETHODIMP scanlib::StartScan(unsigned long hSession, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::StartScan", hSession, pdwErrorCode, true);
}

// Nothing is stopped, and the call only checks the session.
STDMETHODIMP scanlib::StopScan(unsigned long hSession, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::StopScan", hSession, pdwErrorCode, true);
}

// The buffer is never filled and dwBytes is ignored.
STDMETHODIMP scanlib::ReadScan(unsigned long hSession, unsigned char* /*pbyBuffer*/, unsigned long /*dwBytes*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::ReadScan", hSession, pdwErrorCode, true);
}

// pdwBytesRead is not written, so callers cannot rely on it after this call.
STDMETHODIMP scanlib::ReadScanEx(unsigned long hSession, unsigned char* /*pbyBuffer*/, unsigned long /*dwBytes*/, unsigned long* /*pdwBytesRead*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::ReadScanEx", hSession, pdwErrorCode, true);
}

// The ADF capability structure is left unwritten.
STDMETHODIMP scanlib::GetADFCapabilities(unsigned long hSession, ADF_CAPABILITIES* /*pADFCapabilities*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetADFCapabilities", hSession, pdwErrorCode, true);
}

// No feed request is recorded in the session.
STDMETHODIMP scanlib::ADFPaperFeed(unsigned long hSession, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::ADFPaperFeed", hSession, pdwErrorCode, true);
}

// pbIsReady is not written, so it keeps whatever the caller stored.
STDMETHODIMP scanlib::ADFIsReady(unsigned long hSession, unsigned char* /*pbIsReady*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::ADFIsReady", hSession, pdwErrorCode, true);
}

// The ADF2 capability structure is left unwritten.
STDMETHODIMP scanlib::GetADF2Capabilities(unsigned long hSession, ADF2_CAPABILITIES* /*pADF2Capabilities*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetADF2Capabilities", hSession, pdwErrorCode, true);
}

// The selected options are ignored, and no duplex setting is recorded.
STDMETHODIMP scanlib::SetADFOptions(unsigned long hSession, unsigned long /*dwADFOptionsSelected*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetADFOptions", hSession, pdwErrorCode, true);
}

// No eject is recorded or sent.
STDMETHODIMP scanlib::ADFEjectMedia(unsigned long hSession, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::ADFEjectMedia", hSession, pdwErrorCode, true);
}

// pdwLength is not written.
STDMETHODIMP scanlib::ADF2PaperFeed(unsigned long hSession, unsigned long* /*pdwLength*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::ADF2PaperFeed", hSession, pdwErrorCode, true);
}

// The ADF3 capability structure is left unwritten.
STDMETHODIMP scanlib::GetADF3Capabilities(unsigned long hSession, ADF3_CAPABILITIES* /*pADF3Capabilities*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetADF3Capabilities", hSession, pdwErrorCode, true);
}

// pbyState is left unwritten.
STDMETHODIMP scanlib::GetHWDuplexToggleState(unsigned long hSession, unsigned char* /*pbyState*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetHWDuplexToggleState", hSession, pdwErrorCode, true);
}

// byState is ignored.
STDMETHODIMP scanlib::SetHWDuplexToggleState(unsigned long hSession, unsigned char /*byState*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetHWDuplexToggleState", hSession, pdwErrorCode, true);
}

// The job start does nothing beyond the session check.
STDMETHODIMP scanlib::ADFStartJob(unsigned long hSession, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::ADFStartJob", hSession, pdwErrorCode, true);
}

// The job end does nothing beyond the session check.
STDMETHODIMP scanlib::ADFEndJob(unsigned long hSession, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::ADFEndJob", hSession, pdwErrorCode, true);
}

// The compression capabilities are left unwritten.
STDMETHODIMP scanlib::GetCompressionCapabilities(unsigned long hSession, COMPRESSION_CAPABILITIES* /*pCompressionCapabilities*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetCompressionCapabilities", hSession, pdwErrorCode, true);
}

// dwType is ignored, so the JPEG choice stays as the session had it.
STDMETHODIMP scanlib::SetCompressionType(unsigned long hSession, unsigned long /*dwType*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetCompressionType", hSession, pdwErrorCode, true);
}

// dwLongevity is ignored.
STDMETHODIMP scanlib::SetCompressionLongevity(unsigned long hSession, unsigned long /*dwLongevity*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetCompressionLongevity", hSession, pdwErrorCode, true);
}

// The option and value are ignored, and no JPEG level is stored.
STDMETHODIMP scanlib::SetCompressionOption(unsigned long hSession, unsigned long /*dwCompOption*/, unsigned long /*dwValue*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetCompressionOption", hSession, pdwErrorCode, true);
}

// The tag is not examined and ppszString is not written, so no string is allocated for the caller
// to free.
STDMETHODIMP scanlib::GetHWPropString(unsigned long hSession, LPWSTR /*pszTagString*/, LPWSTR* /*ppszString*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetHWPropString", hSession, pdwErrorCode, true);
}

// The tag is not examined, and pdwValue is not written.
STDMETHODIMP scanlib::GetHWPropValue(unsigned long hSession, LPWSTR /*pszTagString*/, unsigned long* /*pdwValue*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetHWPropValue", hSession, pdwErrorCode, true);
}

// The control panel capability structure is left unwritten.
STDMETHODIMP scanlib::GetControlPanelCapabilities(unsigned long hSession, CONTROL_PANEL_CAPABILITIES* /*pCapabilities*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetControlPanelCapabilities", hSession, pdwErrorCode, true);
}

// The variable is not examined, and pdwValue is not written.
STDMETHODIMP scanlib::GetControlPanelValue(unsigned long hSession, unsigned long /*dwVariable*/, unsigned long* /*pdwValue*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetControlPanelValue", hSession, pdwErrorCode, true);
}

// The variable and value are ignored.
STDMETHODIMP scanlib::SetControlPanelValue(unsigned long hSession, unsigned long /*dwVariable*/, unsigned long /*dwValue*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetControlPanelValue", hSession, pdwErrorCode, true);
}

// No code page is examined, so even 1252 gets the not-implemented answer.
STDMETHODIMP scanlib::SetCodePage(unsigned long hSession, unsigned long /*dwValue*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetCodePage", hSession, pdwErrorCode, true);
}

// Neither ppszString nor pdwBytes is written.
STDMETHODIMP scanlib::GetControlPanelString(unsigned long hSession, unsigned long /*dwVariable*/, LPWSTR* /*ppszString*/, unsigned long* /*pdwBytes*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetControlPanelString", hSession, pdwErrorCode, true);
}

// The string and its byte count are ignored.
STDMETHODIMP scanlib::SetControlPanelString(unsigned long hSession, unsigned long /*dwVariable*/, LPWSTR /*pszString*/, unsigned long /*dwBytes*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetControlPanelString", hSession, pdwErrorCode, true);
}

// The index and string are ignored.
STDMETHODIMP scanlib::SetControlPanelDestinationString(unsigned long hSession, unsigned long /*dwIndex*/, LPWSTR /*pszString*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetControlPanelDestinationString", hSession, pdwErrorCode, true);
}

// No device lock is taken, and dwTimeout is unused.
STDMETHODIMP scanlib::JobReserveHW(unsigned long hSession, unsigned long /*dwTimeout*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::JobReserveHW", hSession, pdwErrorCode, true);
}

// Nothing is unlocked.
STDMETHODIMP scanlib::JobReleaseHW(unsigned long hSession, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::JobReleaseHW", hSession, pdwErrorCode, true);
}

// pbyState is not written.
STDMETHODIMP scanlib::GetUserReadyToScanState(unsigned long hSession, URS_STATE* /*pbyState*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetUserReadyToScanState", hSession, pdwErrorCode, true);
}

// The ready-to-scan state is neither stored nor sent.
STDMETHODIMP scanlib::SetUserReadyToScanState(unsigned long hSession, URS_STATE /*byState*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::SetUserReadyToScanState", hSession, pdwErrorCode, true);
}

// The SPF capability structure is neither zeroed nor filled.
STDMETHODIMP scanlib::GetSPFCapabilities(unsigned long hSession, SPF_CAPABILITIES* /*pSPFcaps*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetSPFCapabilities", hSession, pdwErrorCode, true);
}

// pbySPFdata is not filled, and dwSize is not checked.
STDMETHODIMP scanlib::GetSPFData(unsigned long hSession, unsigned long /*dwSize*/, unsigned char* /*pbySPFdata*/, unsigned long* pdwErrorCode) {
  return NotBuilt("scanlib::GetSPFData", hSession, pdwErrorCode, true);
}
