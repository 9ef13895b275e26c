// CServicesBase: the Services page's dialog procedure.
#include "CServicesBase.h"

INT_PTR CServicesBase::PageDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL CServicesBase::ShowColorUsageLog() { return FALSE; }
int CServicesBase::LaunchService(int, LPCWSTR) { return 0; }
void CServicesBase::ParseServiceEntry(LPCWSTR, int*, int*, int*) {}
void CServicesBase::DrawMaskedBitmap(HWND, HDC, UINT, UINT, int, HMODULE) {}
BOOL CServicesBase::ShowHelpForPoint(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL CServicesBase::CallWinHelp(UINT, ULONG_PTR, HWND) { return FALSE; }

LPCWSTR CServicesBase::ServiceText(int id, LPCWSTR fallback, WCHAR* buffer, int capacity) {
  if (!buffer || capacity <= 0) return u"";
  if (m_pModule && id > 0 && m_pModule->GetString(id, buffer, capacity) > 0) return buffer;
  lstrcpynW(buffer, fallback ? fallback : u"", capacity);
  return buffer;
}
