// Error names and user texts of the minidriver's HRESULTs.
#include <cstring>

#include "CQXwiaMiniDrv.h"
#include "CTraceLog.h"

namespace {

constexpr DWORD kTraceLevel = 0x40;

struct ErrorText {
  HRESULT hr;
  const char* name;
  const char16_t* text;
};

const ErrorText kErrors[] = {
    {E_POINTER, "ERROR: E_POINTER", u"Error: invalid pointer passed to function call"},
    {E_FAIL, "ERROR: E_FAIL", u"Error: function call failed"},
    {E_OUTOFMEMORY, "ERROR: E_OUTOFMEMORY", u"Error: failed to allocate memory"},
    {E_INVALIDARG, "ERROR: E_INVALIDARG", u"Error: invalid argument passed to function call"},
    {HRESULT(0x80040001), "ERROR: KESTA_E_PROGRAMMER", u"Error: programmer error invalid value"},
    {HRESULT(0x80040002), "ERROR: KESTA_E_NOT_IMPLEMENTED", u"Error: function not implemented"},
    {HRESULT(0x80040003), "ERROR: KESTA_E_SCANNER_NOT_FOUND",
     u"Error: scanner device not found, possible cable unplug or power off"},
    {HRESULT(0x80040004), "ERROR: KESTA_E_SCANNER_HOME_FAILED",
     u"Error: scan bar failed to return home to home position"},
    {HRESULT(0x80040005), "ERROR: KESTA_E_TMA_CALIBRATION_FAILED", u"Error: scan bar failed calibration"},
    {HRESULT(0x80040006), "ERROR: KESTA_E_SCANNER_IN_USE",
     u"Error: scanner device is in use by another process or application"},
    {HRESULT(0x80040007), "ERROR: KESTA_E_SCANNER_COMMUNICATION_FAILED",
     u"Error: lost communication with the scanner device"},
    {HRESULT(0x80040008), "ERROR: KESTA_E_INVALID_SCANNER_TOOLKIT", u"Error: invalid driver toolkit"},
    {HRESULT(0x80040009), "ERROR: KESTA_E_CANCEL_PRESSED", u"Error: cancel pressed"},
    {HRESULT(0x8004000A), "ERROR: KESTA_E_ADF_JAMMED", u"Error: scanner device automatic document feeder is jammed"},
    {HRESULT(0x8004000B), "ERROR: KESTA_E_FLATBED_LAMP_FAILED", u"Error: scanner device lamp failure"},
    {HRESULT(0x8004000C), "ERROR: KESTA_E_XPA", u"Error: scanner device transparency media device failure"},
    {HRESULT(0x8004000D), "ERROR: KESTA_E_UNKNOWN, 0x%x", u"Error: scanner device unknown error"},
    {HRESULT(0x8004000E), "ERROR: KESTA_E_ADF_HATCH_OPEN",
     u"Error: scanner device automatic document feeder is open"},
    {HRESULT(0x8004000F), "ERROR: KESTA_E_ADF_EMPTY", u"Error: scanner device automatic document feeder is empty"},
    {HRESULT(0x80040010), "ERROR: KESTA_E_APF_JAMMED", u"Error: scanner device automatic photo feeder is jammed"},
    {HRESULT(0x80040011), "ERROR: KESTA_E_APF_GENERAL_ERROR",
     u"Error: scanner device automatic photo feeder malfunctioned"},
    {HRESULT(0x80040012), "ERROR: KESTA_E_NEEDS_PAPER", u"Error: scanner device automatic feeder needs paper"},
    {HRESULT(0x80040013), "ERROR: KESTA_E_NETWORK_SCANNER_IN_USE",
     u"Error: network scanner device is in use by another process or application"},
    {HRESULT(0x80040014), "ERROR: KESTA_E_ADF_DUPLEX_PAGE_TOO_LONG",
     u"Error: scanner device automatic document feeder duplex page is too long"},
    {HRESULT(0x80040015), "ERROR: KESTA_E_ADF_PICK_FAILED",
     u"Error: scanner device automatic document feeder failed to load paper"},
};

const ErrorText* Find(HRESULT hr) {
  for (const ErrorText& e : kErrors)
    if (e.hr == hr) return &e;
  return nullptr;
}

}  // namespace

void CQXwiaMiniDrv::TraceErrorName(HRESULT hr) {
  if (!m_pTrace) return;
  if (hr == S_OK) {
    m_pTrace->Trace(kTraceLevel, "No Error:");
  } else if (const ErrorText* e = Find(hr)) {
    m_pTrace->Trace(kTraceLevel, e->name, unsigned(hr));
  } else {
    m_pTrace->Trace(kTraceLevel, "ERROR: UNKNOWN 0x%x", unsigned(hr));
  }
}

HRESULT CQXwiaMiniDrv::MapErrorStr(HRESULT hr, LONG* deviceError) {
  TraceErrorName(hr);
  if (FAILED(hr)) {
    if (deviceError) *deviceError = hr;
    return hr;
  }
  if (deviceError) *deviceError = 0;
  return S_OK;
}

void CQXwiaMiniDrv::MapErrorStr(HRESULT hr, LPOLESTR* text) {
  TraceErrorName(hr);
  if (hr == S_OK || !text) return;
  const ErrorText* e = Find(hr);
  if (!e) {
    *text = nullptr;
    return;
  }
  size_t bytes = (std::char_traits<char16_t>::length(e->text) + 1) * sizeof(char16_t);
  *text = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (*text) std::memcpy(*text, e->text, bytes);
}
