// CBidiSplSession: "Get" requests for three schema values through the spooler's bidi objects.
#include "CBidiSplSession.h"

#include <cstring>

#include "platform/Base.h"
#include "platform/Errors.h"

namespace {

// These are the three schema paths that are asked for. Ask also matches each answer's schema
// against them, ignoring case, to decide which field it fills.
const WCHAR kPenStatus[] = u"/Printer/PenStatus";
const WCHAR kDuplexUnit[] = u"/Printer/Installableoption/Duplexunit";
const WCHAR kInputBin[] = u"/Printer/InputBin";

}  // namespace

CBidiSplSession::CBidiSplSession() = default;

// A null printer name fails with E_POINTER before COM is touched, so Close has nothing to undo.
BOOL CBidiSplSession::Open(LPCWSTR printerName) {
  if (!printerName) {
    SetLastError(DWORD(E_POINTER));
    return FALSE;
  }
  // When the thread is already in a multithreaded apartment, this call fails and Open returns
  // FALSE without entering COM. S_FALSE (already initialised as STA) still counts as success and
  // still needs the CoUninitialize that Close or the failure path below makes.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    SetLastError(DWORD(hr));
    return FALSE;
  }
  // The device is bound only when the object was created. Binding is for the user's access, not
  // the administrator's.
  hr = CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl, reinterpret_cast<void**>(&m_spl));
  if (SUCCEEDED(hr) && m_spl) hr = m_spl->BindDevice(printerName, BIDI_ACCESS_USER);
  if (FAILED(hr) || !m_spl) {
    if (m_spl) m_spl->Release();
    m_spl = nullptr;
    // Our own entry into the apartment is undone here, since Close leaves only a bound session's.
    CoUninitialize();
    // A success code with no interface is still reported as a failure, as E_FAIL.
    SetLastError(DWORD(FAILED(hr) ? hr : E_FAIL));
    return FALSE;
  }
  // m_bound marks that the thread owes one CoUninitialize to Close. It also gates every Get call,
  // so unbound sessions return the defaults.
  m_bound = 1;
  return TRUE;
}

// After a failed Open, m_spl is null and m_bound is 0, so this does nothing. After a success it
// unbinds before releasing and leaves the apartment last.
void CBidiSplSession::Close() {
  if (m_spl) {
    m_spl->UnbindDevice();
    m_spl->Release();
    m_spl = nullptr;
  }
  if (m_bound) {
    m_bound = 0;
    CoUninitialize();
  }
}

// The field is reset first so a missing or non-integer answer yields the default. Ask may also
// fill the other fields if the device answers their schemas.
int CBidiSplSession::GetPenStatus() {
  m_penStatus = 0;
  if (m_bound) Ask(kPenStatus);
  return m_penStatus;
}

int CBidiSplSession::GetDuplexUnit() {
  m_duplexUnit = -1;
  if (m_bound) Ask(kDuplexUnit);
  return m_duplexUnit;
}

int CBidiSplSession::GetInputBins() {
  m_inputBins = -1;
  if (m_bound) Ask(kInputBin);
  return m_inputBins;
}

// Failures to create the request or set its schema return silently. Only a failed SendRecv leaves
// its HRESULT as the thread's last error.
void CBidiSplSession::Ask(LPCWSTR schema) {
  IBidiRequest* request = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiRequest,
                                reinterpret_cast<void**>(&request));
  if (FAILED(hr) || !request) return;
  if (FAILED(request->SetSchema(schema))) {
    request->Release();
    return;
  }
  hr = m_spl->SendRecv(BIDI_ACTION_GET, request);
  if (FAILED(hr)) {
    SetLastError(DWORD(hr));
    request->Release();
    return;
  }
  HRESULT result = S_OK;
  DWORD count = 0;
  if (SUCCEEDED(request->GetResult(&result)) && SUCCEEDED(request->GetEnumCount(&count))) {
    for (DWORD i = 0; i < count; ++i) {
      LPWSTR answerSchema = nullptr;
      DWORD type = 0;
      BYTE* data = nullptr;
      ULONG size = 0;
      // The loop stops at the first output entry that cannot be read. Entries already stored stay.
      if (FAILED(request->GetOutputData(i, &answerSchema, &type, &data, &size))) break;
      // Only BIDI_INT answers with at least a LONG's bytes count. memcpy reads the value without
      // assuming the buffer is aligned.
      if (type == BIDI_INT && answerSchema && data && size >= sizeof(LONG)) {
        LONG value = 0;
        std::memcpy(&value, data, sizeof value);
        if (lstrcmpiW(answerSchema, kPenStatus) == 0) m_penStatus = int(value);
        else if (lstrcmpiW(answerSchema, kDuplexUnit) == 0) m_duplexUnit = int(value);
        else if (lstrcmpiW(answerSchema, kInputBin) == 0) m_inputBins = int(value);
      }
      // Both COM-allocated outputs are freed for every entry read, including ones that were
      // ignored.
      CoTaskMemFree(answerSchema);
      CoTaskMemFree(data);
    }
  }
  request->Release();
}
