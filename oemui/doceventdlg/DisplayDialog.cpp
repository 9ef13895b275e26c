// The manual-duplex instructions dialog: how to turn the printed stack over for the second sides,
// in three steps with a picture each.
#include "DisplayDialog.h"

#include <new>

#include "CDlgResources.h"
#include "DialogIds.h"
#include "platform/Drawing.h"
#include "platform/Resources.h"

namespace {

// Per-dialog state passed through DialogBoxParamW and stored in DWLP_USER. request points at the
// caller's LocalAlloc copy, which stays alive until RunDisplayDialog frees it after the dialog
// ends. resources holds the text and UI modules that every text and picture step reads.
struct DisplayDialog {
  DisplayDialogRequest* request = nullptr;
  CDlgResources resources;
};

void InitDisplayTexts(HWND dialog, DisplayDialog* object) {
  const CDlgResources& res = object->resources;
  const DisplayDialogRequest& request = *object->request;
  SetDlgText(res, 3144, dialog, u"Print on Both Sides Instructions");
  // Any nonzero dwSecondPass selects heading 5022; only zero selects 3314.
  if (request.dwSecondPass == 0) {
    SetDlgText(res, 3314, GetDlgItem(dialog, IDC_MD_HEADING),
               u"The odd-numbered pages of your document are printing.  Remove the printed pages from the OUT tray "
               u"when printing is complete.  Follow the instructions below to print the second side of your pages.");
  } else {
    SetDlgText(res, 5022, GetDlgItem(dialog, IDC_MD_HEADING),
               u"After the even-numbered pages have printed, a message will appear on the printer's display "
               u"instructing you where to load the paper.  Follow the instructions below to print the "
               u"odd-numbered pages (second sides).");
  }
  SetDlgText(res, 3084, GetDlgItem(dialog, IDC_MD_STEP1_NUMBER), u"1.");
  SetDlgText(res, 3085, GetDlgItem(dialog, IDC_MD_STEP2_NUMBER), u"2.");
  SetDlgText(res, 3086, GetDlgItem(dialog, IDC_MD_STEP3_NUMBER), u"3.");
  // The string ids of steps 1 and 2 come from the request, so the caller chooses these
  // instructions; each literal travels with its id.
  SetDlgText(res, request.dwStepText1, GetDlgItem(dialog, IDC_MD_STEP1_TEXT),
             u"Without changing the orientation, remove the  paper stack from the Output Bin.  Do not discard blank "
             u"sheets.");
  SetDlgText(res, request.dwStepText2, GetDlgItem(dialog, IDC_MD_STEP2_TEXT),
             u"Maintaining the same orientation, insert the paper stack into Tray 1");
  // Only a modeless request whose third step is string 3140 gets a two-line text: 3140, a newline,
  // then 3066. Each part keeps its built-in English text when LoadResString returns 0 or less.
  if (request.dwModal == 0 && request.dwStepText3 == 3140) {
    WCHAR text[512] = {};
    WCHAR part[256] = {};
    const WCHAR* first = u"Insert the stack into the IN tray with the top of the pages toward the device, as shown.";
    const WCHAR* second = u"Press the Go or Select button to continue printing.";
    if (LoadResString(res.hTextModule, 3140, part) > 0) first = part;
    size_t n = 0;
    // At most 255 units of the first part are copied, so the newline lands at index 255 or lower.
    // For example, a 300-unit first part stops at n 255, the newline goes to 255, and n becomes
    // 256.
    for (; first[n] && n < 255; ++n) text[n] = first[n];
    text[n++] = u'\n';
    WCHAR part2[256] = {};
    if (LoadResString(res.hTextModule, 3066, part2) > 0) second = part2;
    // Appending stops once n reaches 511, so the terminator written next lands at index 511 or
    // lower, inside the 512-unit buffer.
    for (size_t i = 0; second[i] && n < 511; ++i) text[n++] = second[i];
    text[n] = 0;
    // The joined text is set directly because SetDlgText takes a single string id.
    SetDlgItemTextW(dialog, IDC_MD_STEP3_TEXT, text);
  } else {
    SetDlgText(res, request.dwStepText3, GetDlgItem(dialog, IDC_MD_STEP3_TEXT),
               u"If printing does not automatically continue, press the Go or Check button.");
  }
  // Both captions label IDOK, which ends the dialog the same way in DisplayDlgProc.
  if (request.dwModal != 0) {
    SetDlgText(res, 3142, GetDlgItem(dialog, IDOK), u"C&ontinue");
  } else {
    SetDlgText(res, 849, GetDlgItem(dialog, IDOK), u"&OK");
  }
  SetDlgText(res, 797, GetDlgItem(dialog, IDC_MD_HELP), u"&Help");
}

// Copies one step bitmap into its panel's client area from the panel's top-left corner; under a
// right-to-left layout the corners are exchanged so that the picture keeps its orientation.
void PaintStep(HWND dialog, const DisplayDialog* object, int panelId, DWORD bitmapId) {
  HMODULE ui = object->resources.hUiModule;
  HWND panel = GetDlgItem(dialog, panelId);
  // Nothing is drawn without the UI module, the panel control or a bitmap id. A zero id in the
  // request leaves that panel blank.
  if (!ui || !panel || bitmapId == 0) return;
  HBITMAP bitmap = LoadBitmapW(ui, MAKEINTRESOURCEW(bitmapId));
  if (!bitmap) return;
  BITMAP info{};
  // bmWidth and bmHeight set the copied size. The picture is not scaled, so a bitmap larger than
  // the panel's client area is clipped to it.
  GetObjectW(bitmap, sizeof(info), &info);
  RECT client{};
  GetClientRect(panel, &client);
  HDC dc = GetDC(panel);
  HDC memory = CreateCompatibleDC(dc);
  // The previous object is kept so it can be selected back before the memory context is deleted.
  // The bitmap is deleted last, once it is no longer selected.
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (object->resources.fRightToLeft) {
    // The panel's context is mirrored: drawing from its right edge leftwards with a negative width
    // turns the picture back.
    StretchBlt(dc, client.right - 1, 0, -info.bmWidth, info.bmHeight, memory, 0, 0, info.bmWidth, info.bmHeight,
               SRCCOPY);
  } else {
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(panel, dc);
  DeleteObject(bitmap);
}

// The state pointer is read from DWLP_USER on every message, so it stays null until WM_INITDIALOG
// stores lParam; paint and command messages before that are declined.
INT_PTR CALLBACK DisplayDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* object = reinterpret_cast<DisplayDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      // With a null lParam nothing is stored, so every later paint and command message also sees a
      // null object.
      if (!lParam) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      auto* init = reinterpret_cast<DisplayDialog*>(lParam);
      CDlgResources& res = init->resources;
      // The text module is loaded before InitDisplayTexts reads it. The UI module is loaded only
      // if Init left it null, and fOwnsUiModule is set only when this call loaded it.
      CDlgResources::LoadAsData(&res.hTextModule, init->request->wszStatusModulePath, 256);
      if (!res.hUiModule && CDlgResources::LoadAsData(&res.hUiModule, init->request->wszUiModulePath, 256)) {
        res.fOwnsUiModule = TRUE;
      }
      InitDisplayTexts(dialog, init);
      return TRUE;
    }
    case WM_PAINT:
      if (object) {
        // The dialog's own background first, so that it does not cover the pictures.
        PAINTSTRUCT ps;
        // The pictures are drawn after EndPaint through each panel's own context, so every
        // WM_PAINT redraws all three.
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        PaintStep(dialog, object, IDC_MD_STEP1_PANEL, object->request->dwStepBitmap1);
        PaintStep(dialog, object, IDC_MD_STEP2_PANEL, object->request->dwStepBitmap2);
        PaintStep(dialog, object, IDC_MD_STEP3_PANEL, object->request->dwStepBitmap3);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      if (!object) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      // OK and WM_CLOSE both end with IDOK; RunDisplayDialog ignores the result.
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_MD_HELP) {
        // The help topic follows dwModal: 15275 for a modal request, 15274 otherwise.
        ShowControlHelp(GetDlgItem(dialog, IDC_MD_HELP), IDC_MD_HELP, object->request->dwModal ? 15275 : 15274,
                        object->request->wszHelpPath);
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

// Runs the dialog to its end on the calling thread. The copy is read throughout the dialog and
// freed only after DialogBoxParamW returns, so the caller must neither use nor free it afterwards.
DWORD WINAPI RunDisplayDialog(LPVOID copy) {
  if (!copy) return 0;
  auto* object = new (std::nothrow) DisplayDialog();
  if (!object) return 0;
  object->request = static_cast<DisplayDialogRequest*>(copy);
  object->resources.Init();
  // A modal request is owned by whatever window is in the foreground at this moment; a modeless
  // one has no owner.
  HWND owner = object->request->dwModal ? GetForegroundWindow() : nullptr;
  // fRightToLeft selects the mirrored template, the same flag PaintStep uses to flip the pictures.
  int id = object->resources.fRightToLeft ? IDD_MANUAL_DUPLEX_RTL : IDD_MANUAL_DUPLEX;
  DialogBoxParamW(g_hJobPromptsModule, MAKEINTRESOURCEW(id), owner, DisplayDlgProc, reinterpret_cast<LPARAM>(object));
  LocalFree(copy);
  object->resources.Release();
  delete object;
  return 0;
}
