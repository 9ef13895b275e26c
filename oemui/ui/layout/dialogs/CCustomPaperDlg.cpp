// CCustomPaperDlg: the spooler form lookup and the dialog's procedure (Cancel until its controls come).
#include "CCustomPaperDlg.h"

#include "platform/PrintOemUI.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"

INT_PTR CALLBACK CustomPaperDlgProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  EndDialog(dialog, IDCANCEL);
  return TRUE;
}

int CCustomPaperDlg::FindForm(LPCWSTR name, int* userForm) {
  if (userForm) *userForm = 0;
  auto* params = static_cast<OEMUIPSPARAM*>(m_sheetParams);
  if (!name || !params || !params->hPrinter) return 0;
  DWORD needed = 0, count = 0;
  EnumFormsW(params->hPrinter, 1, nullptr, 0, &needed, &count);
  if (needed == 0) return 0;
  auto* forms = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!forms) return 0;
  int found = 0;
  if (EnumFormsW(params->hPrinter, 1, forms, needed, &needed, &count)) {
    auto* list = reinterpret_cast<const FORM_INFO_1W*>(forms);
    for (DWORD i = 0; i < count; ++i) {
      if (list[i].pName && _wcsicmp(list[i].pName, name) == 0) {
        found = 1;
        if (userForm && list[i].Flags == FORM_USER) *userForm = 1;
        break;
      }
    }
  }
  LocalFree(forms);
  return found;
}

BOOL IsBorderlessForm(LPCWSTR formName) {
  if (!formName) return FALSE;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane\\QX Unidrv\\Borderless Forms", 0, nullptr, 0,
                      KEY_QUERY_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  BYTE data[512];
  DWORD size = 260, type = 0;
  BOOL marked = RegQueryValueExW(key, formName, nullptr, &type, data, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return marked;
}
