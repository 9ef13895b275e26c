// The warning dialog: a message with up to three buttons and a check box, enlarged for long texts.
#include "WarningDialog.h"

#include <cstring>
#include <new>

#include "CDlgResources.h"
#include "DialogIds.h"
#include "platform/Resources.h"

namespace {

// Texts longer than this enlarge the dialog by kGrowth pixels.
constexpr size_t kTemplateTextLength = 150;
constexpr int kGrowth = 100;

struct Placed {
  HWND window = nullptr;
  RECT rect{};  // client coordinates of the dialog (screen coordinates for the dialog itself)
  int width = 0;
  int height = 0;
};

// Holds the state for one run of the dialog: it is passed as the WM_INITDIALOG lParam, stored in
// DWLP_USER, and freed by ShowWarningDialog after the modal loop ends. The request is borrowed,
// not owned.
struct WarningDialog {
  const WarningDialogRequest* request = nullptr;
  CDlgResources resources;
  Placed dialog, text, third, check, ok, cancel;
};

// Skips any control GetDlgItem did not find, so its rect and size stay zero. MapWindowPoints
// treats the RECT as two POINTs, which turns both corners into the dialog's client coordinates.
// The dialog's own rect stays in screen coordinates, and only its width and height are used later.
void Record(HWND dialog, Placed* placed) {
  if (!placed->window) return;
  GetWindowRect(placed->window, &placed->rect);
  if (placed->window != dialog) MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed->rect), 2);
  placed->width = placed->rect.right - placed->rect.left;
  placed->height = placed->rect.bottom - placed->rect.top;
}

void ShowButton(HWND button, DWORD stringId) {
  // A zero string id (or a zero checkBox flag) both disables and hides the control, so a hidden
  // button cannot be reached with the keyboard either.
  EnableWindow(button, stringId != 0);
  ShowWindow(button, stringId != 0 ? SW_SHOW : SW_HIDE);
}

void Layout(HWND dialog, WarningDialog* object) {
  for (Placed* p : {&object->dialog, &object->text, &object->third, &object->check, &object->ok, &object->cancel}) {
    Record(dialog, p);
  }
  // Short texts keep the template layout. For example, with a 200-unit text, a text bottom of 120
  // and a check box 20 high, the text and dialog grow by 100, the check box moves to y=220 and the
  // three buttons to y=240.
  if (FieldLength(object->request->text, 1024) <= kTemplateTextLength) return;
  constexpr UINT kFlags = SWP_NOZORDER | SWP_NOCOPYBITS;
  // Read before the text is resized, because the check box and buttons are placed relative to the
  // old bottom.
  int bottom = object->text.rect.bottom;
  SetWindowPos(object->text.window, nullptr, 0, 0, object->text.width, object->text.height + kGrowth,
               kFlags | SWP_NOMOVE);
  SetWindowPos(dialog, nullptr, 0, 0, object->dialog.width, object->dialog.height + kGrowth, kFlags | SWP_NOMOVE);
  SetWindowPos(object->check.window, nullptr, object->check.rect.left, bottom + kGrowth, 0, 0, kFlags | SWP_NOSIZE);
  int buttonsY = bottom + kGrowth + object->check.height;
  // Moves every button, hidden or not, so that each keeps its own left position from the template.
  for (Placed* p : {&object->ok, &object->cancel, &object->third}) {
    SetWindowPos(p->window, nullptr, p->rect.left, buttonsY, 0, 0, kFlags | SWP_NOSIZE);
  }
}

// Handles must be filled in before Layout runs, because Record skips any Placed whose window is
// still null.
void InitWarning(HWND dialog, WarningDialog* object) {
  CDlgResources& res = object->resources;
  const WarningDialogRequest& request = *object->request;
  CDlgResources::LoadAsData(&res.hTextModule, request.statusModulePath, 256);
  object->dialog.window = dialog;
  object->text.window = GetDlgItem(dialog, IDC_WD_TEXT);
  object->third.window = GetDlgItem(dialog, IDC_WD_THIRD);
  object->check.window = GetDlgItem(dialog, IDC_WD_CHECK);
  object->ok.window = GetDlgItem(dialog, IDOK);
  object->cancel.window = GetDlgItem(dialog, IDCANCEL);

  SetDlgText(res, request.captionId, dialog, nullptr);
  // The extra zeroed unit ends the string after the copy as long as at most 1024 units are copied.
  WCHAR text[1025] = {};
  std::memcpy(text, request.text, FieldLength(request.text, 1024) * sizeof(WCHAR));
  SetWindowTextW(object->text.window, text);
  SetDlgText(res, request.okButtonId, object->ok.window, nullptr);
  SetDlgText(res, request.cancelButtonId, object->cancel.window, nullptr);
  SetDlgText(res, request.thirdButtonId, object->third.window, nullptr);
  SetDlgText(res, 3063, object->check.window, u"In the future, do not show this information.");

  ShowButton(object->ok.window, request.okButtonId);
  ShowButton(object->cancel.window, request.cancelButtonId);
  ShowButton(object->third.window, request.thirdButtonId);
  ShowButton(object->check.window, request.checkBox);
  Layout(dialog, object);
}

INT_PTR CALLBACK WarningDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the object, which is why WM_COMMAND checks it.
  auto* object = reinterpret_cast<WarningDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      // A missing object or request makes initialisation fail with ERROR_INVALID_DATA before
      // anything is stored.
      if (!lParam || !reinterpret_cast<WarningDialog*>(lParam)->request) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      InitWarning(dialog, reinterpret_cast<WarningDialog*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (!object) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      switch (LOWORD(wParam)) {
        case IDOK: EndDialog(dialog, IDOK); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case IDC_WD_THIRD: EndDialog(dialog, IDC_WD_THIRD); return TRUE;
        default: return FALSE;
      }
    // Closing the window by the caption or system menu gives the same result as Cancel.
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Returns -1 for a null request or a failed allocation, the same value DialogBoxParamW gives on
// failure. Mode 1 owns the dialog to the foreground window; any other mode leaves it unowned.
INT_PTR ShowWarningDialog(const WarningDialogRequest* request) {
  if (!request) return -1;
  auto* object = new (std::nothrow) WarningDialog();
  if (!object) return -1;
  object->request = request;
  object->resources.Init();
  HWND owner = request->mode == 1 ? GetForegroundWindow() : nullptr;
  int id = object->resources.fRightToLeft ? IDD_WARNING_RTL : IDD_WARNING;
  INT_PTR result = DialogBoxParamW(g_hJobPromptsModule, MAKEINTRESOURCEW(id), owner, WarningDlgProc,
                                   reinterpret_cast<LPARAM>(object));
  // Runs only after DialogBoxParamW has returned, so the dialog procedure can no longer reach the
  // object.
  object->resources.Release();
  delete object;
  return result;
}

INT_PTR RunWarningDialog(WarningDialogRequest* copy) {
  INT_PTR result = ShowWarningDialog(copy);
  // The copy is freed whatever the dialog returned; a null copy is passed through and yields -1.
  if (copy) LocalFree(copy);
  return result;
}
