// The job-storage identification dialog: who and under which name a stored job is found at the
// device, and the user's choice not to be told again.
#include "JobStorageDialog.h"

#include <cstring>
#include <new>

#include "CDlgResources.h"
#include "DialogIds.h"
#include "platform/Drawing.h"
#include "platform/Registry.h"
#include "platform/Resources.h"

namespace {

// Holds its own copy of the request, because RunJobStorageDialog frees the caller's block at once.
// boldFont is created during initialisation and deleted only after the dialog ends.
struct JobStorageDialog {
  JobStorageRequest request;
  CDlgResources resources;
  HFONT boldFont = nullptr;
};

// The zeroed 257-unit buffer is one unit longer than the largest field passed (256), leaving room
// for a terminator after the copied text.
void SetFieldText(HWND dialog, int id, const WCHAR* field, size_t units) {
  WCHAR text[257] = {};
  size_t n = FieldLength(field, units);
  std::memcpy(text, field, n * sizeof(WCHAR));
  SetDlgItemTextW(dialog, id, text);
}

// Centres the dialog on the foreground window, then keeps it inside the desktop; a failed query
// leaves it where it is. A 400-wide dialog over a foreground window spanning -300 to 100 gives x =
// -100 - 200 = -300, which is clamped to 0.
void CentreOnForeground(HWND dialog) {
  RECT self{}, fore{}, desk{};
  HWND foreground = GetForegroundWindow();
  if (!GetWindowRect(dialog, &self) || !foreground || !GetWindowRect(foreground, &fore) ||
      !GetWindowRect(GetDesktopWindow(), &desk)) {
    return;
  }
  int width = self.right - self.left, height = self.bottom - self.top;
  int x = fore.left + (fore.right - fore.left) / 2 - width / 2;
  int y = fore.top + (fore.bottom - fore.top) / 2 - height / 2;
  if (x < 0) {
    x = 0;
  } else if (x + width > desk.right) {
    x = desk.right - width;
  }
  if (y < 0) {
    y = 0;
  } else if (y + height > desk.bottom) {
    y = desk.bottom - height;
  }
  // SWP_NOSIZE keeps the template's size; SWP_SHOWWINDOW also shows the dialog.
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

void InitJobStorage(HWND dialog, JobStorageDialog* object) {
  CDlgResources& res = object->resources;
  const JobStorageRequest& request = object->request;
  // The text module must be loaded before the SetDlgText calls below read it.
  CDlgResources::LoadAsData(&res.hTextModule, request.wszStatusModulePath, 256);
  SetDlgText(res, 3064, dialog, u"Job Storage Identification");
  SetDlgText(res, 844, GetDlgItem(dialog, IDC_JS_USER_LABEL), u"User Name:");
  SetDlgText(res, 845, GetDlgItem(dialog, IDC_JS_JOB_LABEL), u"Job Name:");
  SetDlgText(res, 3062, GetDlgItem(dialog, IDC_JS_STORED_AT), u"This print Job will be stored at:");
  SetDlgText(res, 3063, GetDlgItem(dialog, IDC_JS_DONT_SHOW), u"In the future, do not show this information.");
  SetDlgText(res, 849, GetDlgItem(dialog, IDOK), u"&OK");
  SetDlgText(res, 797, GetDlgItem(dialog, IDC_JS_HELP), u"&Help");

  // The bold font copies the font of the user field with only its weight changed. If any step
  // fails, the three fields keep the normal font.
  HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_JS_USER, WM_GETFONT, 0, 0));
  LOGFONTW logFont{};
  if (font && GetObjectW(font, sizeof(logFont), &logFont)) {
    logFont.lfWeight = FW_BOLD;
    object->boldFont = CreateFontIndirectW(&logFont);
    if (object->boldFont) {
      for (int id : {IDC_JS_USER, IDC_JS_JOB, IDC_JS_STORED_AT}) {
        SendDlgItemMessageW(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(object->boldFont), FALSE);
      }
    }
  }

  SetFieldText(dialog, IDC_JS_INFO1, request.wszStorageInfo1, 256);
  SetFieldText(dialog, IDC_JS_INFO2, request.wszStorageInfo2, 256);
  SetFieldText(dialog, IDC_JS_INFO3, request.wszStorageInfo3, 256);
  SetFieldText(dialog, IDC_JS_USER, request.wszUserName, 17);
  // Only when both values are exactly 1, the job name is cut to 16 units and "(1-99)" is appended.
  // For example, "Report" becomes "Report(1-99)", and 16 + 6 + terminator fits the 25 units.
  if (request.dwNameRangeA == 1 && request.dwNameRangeB == 1) {
    WCHAR name[25] = {};
    size_t n = FieldLength(request.wszJobName, 17);
    if (n > 16) n = 16;
    std::memcpy(name, request.wszJobName, n * sizeof(WCHAR));
    for (const WCHAR* suffix = u"(1-99)"; *suffix && n < 24; ++suffix) name[n++] = *suffix;
    name[n] = 0;
    SetDlgItemTextW(dialog, IDC_JS_JOB, name);
  } else {
    SetFieldText(dialog, IDC_JS_JOB, request.wszJobName, 17);
  }
  // Centring runs after the texts are set.
  CentreOnForeground(dialog);
}

INT_PTR CALLBACK JobStorageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* object = reinterpret_cast<JobStorageDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      if (!lParam) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      InitJobStorage(dialog, reinterpret_cast<JobStorageDialog*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (!object) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      // Only notification code 0 is handled, as sent for button clicks; other control
      // notifications pass through.
      if (HIWORD(wParam) != 0) return FALSE;
      if (LOWORD(wParam) == IDOK) {
        // A checked box stores 0 and an unchecked one stores 1. Only OK saves; WM_CLOSE ends the
        // dialog without writing, and the save result is not checked.
        BYTE value = IsDlgButtonChecked(dialog, IDC_JS_DONT_SHOW) == BST_CHECKED ? 0 : 1;
        SaveShowJobStorageDlg(object->request.wszUserStoreGuid, value);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_JS_HELP) {
        ShowControlHelp(GetDlgItem(dialog, IDC_JS_HELP), IDC_JS_HELP, 15220, object->request.wszHelpPath);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(dialog, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Builds the per-user key path under the fixed HKEY_CURRENT_USER prefix, then creates or opens
// that key and writes the choice.
BOOL SaveShowJobStorageDlg(const WCHAR* userStoreGuid, BYTE value) {
  std::u16string path = u"Software\\Corvane\\";
  size_t n = FieldLength(userStoreGuid, 38);
  // A length of 38 means no terminator inside the field, so nothing is written.
  if (n >= 38) return FALSE;  // not terminated inside its field
  std::u16string guid(userStoreGuid, n);
  // The GUID names one key below Software\Corvane: a separator would store elsewhere.
  if (guid.find(u'\\') != std::u16string::npos) return FALSE;
  // The 17-unit prefix plus at most 37 GUID units is always under 260, so the GUID is always
  // appended.
  if (path.size() + guid.size() < 260) path += guid;
  HKEY key = nullptr;
  // The key is created when it does not exist yet.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return FALSE;
  }
  BOOL written = RegSetValueExW(key, u"ShowJobStorageDlg", 0, REG_BINARY, &value, 1) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

DWORD WINAPI RunJobStorageDialog(LPVOID copy) {
  if (!copy) return 0;
  auto* object = new (std::nothrow) JobStorageDialog();
  if (!object) return 0;
  // The request is copied into the state and the caller's block freed before the dialog runs, so
  // the thread owns everything it reads.
  std::memcpy(&object->request, copy, sizeof(JobStorageRequest));
  LocalFree(copy);
  object->resources.Init();
  int id = object->resources.fRightToLeft ? IDD_JOB_STORAGE_RTL : IDD_JOB_STORAGE;
  DialogBoxParamW(g_hJobPromptsModule, MAKEINTRESOURCEW(id), nullptr, JobStorageDlgProc,
                  reinterpret_cast<LPARAM>(object));
  // The bold font is deleted only after DialogBoxParamW returns, when the controls using it have
  // been destroyed.
  if (object->boldFont) DeleteObject(object->boldFont);
  object->resources.Release();
  delete object;
  return 0;
}
