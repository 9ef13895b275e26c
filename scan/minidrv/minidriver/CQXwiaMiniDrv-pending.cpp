// Methods of the minidriver object whose parts are not built yet.
#include "CQXwiaMiniDrv.h"

STDMETHODIMP CQXwiaMiniDrv::SetNotificationHandle(HANDLE hEvent) {
  if (!hEvent || hEvent == INVALID_HANDLE_VALUE) {
    if (m_hStopEvent) SetEvent(m_hStopEvent);
  } else {
    m_hNotifyEvent = hEvent;
    m_pendingEvent = GUID_NULL;
  }
  return S_OK;
}
STDMETHODIMP CQXwiaMiniDrv::GetStatus(PSTI_DEVICE_STATUS) { return E_NOTIMPL; }
STDMETHODIMP CQXwiaMiniDrv::GetNotificationData(LPSTINOTIFY) { return E_NOTIMPL; }
