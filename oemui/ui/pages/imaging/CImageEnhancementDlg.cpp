// CImageEnhancementDlg: the dialog procedure, its controls and texts, the choices' commands, help
// and the pictures.
#include "CImageEnhancementDlg.h"

#include "../CPaperMediaPage.h"
#include "../PaperMediaUtil.h"
#include "CProcScope.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "ImageEnhancementFeatures.h"
#include "platform/Boundary.h"
#include "platform/Shell.h"

using namespace pq;
using namespace imaging;

CImageEnhancementDlg::CImageEnhancementDlg() = default;

void CImageEnhancementDlg::GetControls(HWND dialog) {
  hwndDialog = dialog;
  hwndOK = GetDlgItem(dialog, IDOK);
  hwndCancel = GetDlgItem(dialog, IDCANCEL);
  hwndRedEyeGroup = GetDlgItem(dialog, IDC_RED_EYE);
  hwndSmoothingGroup = GetDlgItem(dialog, IDC_SMOOTHING);
  hwndSharpnessGroup = GetDlgItem(dialog, IDC_SHARP_NESS);
  hwndKeenedgeGroup = GetDlgItem(dialog, IDC_KEENEDGE_GROUP);
  hwndBrightfillGroup = GetDlgItem(dialog, IDC_BRIGHTFILL_GROUP);
  hwndContrastGroup = GetDlgItem(dialog, IDC_CONTRAST_ENHANCEMENT);
  hwndContrastSlider = GetDlgItem(dialog, IDC_SLIDER_CONTRAST);
  hwndBrightfillSlider = GetDlgItem(dialog, IDC_SLIDER_BRIGHTFILL);
  hwndSharpnessSlider = GetDlgItem(dialog, IDC_SLIDER_SHARPNESS);
  hwndSmoothingSlider = GetDlgItem(dialog, IDC_SLIDER_SMOOTHING);
  hwndContrastAuto = GetDlgItem(dialog, IDC_CONTRAST_AUTO);
  hwndBrightfillAuto = GetDlgItem(dialog, IDC_BRIGHTFILL_AUTO);
  hwndSmoothingAuto = GetDlgItem(dialog, IDC_SMOOTHING_AUTO);
  hwndSharpnessAuto = GetDlgItem(dialog, IDC_SHARPNESS_AUTO);
  hwndRedEyeOn = GetDlgItem(dialog, IDC_ONREDEYE);
  hwndKeenedgeOn = GetDlgItem(dialog, IDC_ONKEENEDGE);
  hwndRedEyeOff = GetDlgItem(dialog, IDC_OFFREDEYE);
  hwndKeenedgeOff = GetDlgItem(dialog, IDC_OFFKEENEDGE);
  // The first four labels are the Off ends and the last four the High ends. SetTexts relies on
  // this order.
  const int labels[8] = {IDC_CONTRAST_OFF,  IDC_SHARPNESS_OFF,  IDC_BRIGHTFILL_OFF,  IDC_SMOOTHING_OFF,
                         IDC_CONTRAST_HIGH, IDC_SHARPNESS_HIGH, IDC_BRIGHTFILL_HIGH, IDC_SMOOTHING_HIGH};
  for (int i = 0; i < 8; ++i) ahwndEndLabel[i] = GetDlgItem(dialog, labels[i]);
}

void CImageEnhancementDlg::SetTexts() {
  // Business mode, read in LoadFromFeatures, picks the string ids and fallback texts of the dialog
  // title and the red-eye, brightfill and contrast groups.
  const bool business = bBusinessMode == 1;
  SetWindowTextById(business ? 4832 : 4863, hwndDialog,
                    business ? u"QX Imagivo Options" : u"QX Digital Photography Truvista technologies");
  SetWindowTextById(business ? 4153 : 4862, hwndRedEyeGroup,
                    business ? u"&RedEye Removal" : u"Automatic &red-eye removal");
  SetWindowTextById(business ? 4156 : 4861, hwndBrightfillGroup, business ? u"&Brightfill" : u"A&daptive lighting");
  SetWindowTextById(business ? 4154 : 4860, hwndContrastGroup,
                    business ? u"Con&trast Enhancement" : u"Pho&to brightening");
  SetWindowTextById(4161, hwndSmoothingGroup, u"S&moothing");
  SetWindowTextById(4159, hwndSharpnessGroup, u"&Sharpness");
  SetWindowTextById(4158, hwndKeenedgeGroup, u"Keen&edge");
  SetWindowTextById(4155, hwndContrastAuto, u"Automatic");
  SetWindowTextById(4157, hwndBrightfillAuto, u"Automatic");
  SetWindowTextById(4160, hwndSharpnessAuto, u"Automatic");
  SetWindowTextById(4162, hwndSmoothingAuto, u"Automatic");
  SetWindowTextById(1071, hwndRedEyeOn, u"On");
  SetWindowTextById(1071, hwndKeenedgeOn, u"On");
  SetWindowTextById(1117, hwndRedEyeOff, u"Off");
  SetWindowTextById(1117, hwndKeenedgeOff, u"Off");
  for (int i = 0; i < 4; ++i) SetWindowTextById(1117, ahwndEndLabel[i], u"Off");
  for (int i = 4; i < 8; ++i) SetWindowTextById(3427, ahwndEndLabel[i], u"High");
  SetWindowTextById(849, hwndOK, u"&OK");
  SetWindowTextById(850, hwndCancel, u"&Cancel");
}

// Finds the level feature by the slider's control id. Levels outside 1 to 4 are ignored, so the
// stored level and picture stay as they were.
void CImageEnhancementDlg::OnLevelChanged(HWND slider, int level, HWND) {
  for (const LevelFeature& f : kLevelFeatures) {
    if (!slider || GetDlgCtrlID(slider) != f.slider) continue;
    if (level < 1 || level > 4) return;
    this->*f.level = level;
    anPicture[f.picture] = (this->*f.pictures)[level - 1];
    return;
  }
}

void CImageEnhancementDlg::FillHelpIds(TabPageContext* context, DWORD* table) {
  // The help id comes from probing the feature's binding; the fixed fallback is used when the
  // probe fails.
  auto help = [context](LPCWSTR feature, int fallback) {
    int id = -1;
    if (Model(context)->BindFeatureToComboBox(0, feature, nullptr, nullptr, kDocMode, BIND_PROBE, 0, 0, &id) != HR_OK) {
      return fallback;
    }
    return id;
  };
  const int redEye = help(u"QXRedEyeReduction", 15437), contrast = help(u"QXContrast", 15438),
            brightfill = help(u"QXBrightfill", 15439), keenedge = help(u"QXKeenedge", 15440),
            sharpness = help(u"QXSharpness", 15441), smoothing = help(u"QXSmoothing", 15442);
  const int none = -1;
  const int pairs[][2] = {
      {202, none},
      {IDC_RED_EYE, redEye}, {IDC_REDEYE, anPicture[kRedEye] == 194 ? none : redEye}, {IDC_ONREDEYE, 15434},
      {IDC_OFFREDEYE, 15435},
      {IDC_CONTRAST_ENHANCEMENT, contrast}, {IDC_CONTRAST_AUTO, 15436}, {IDC_CONTRAST, contrast},
      {IDC_CONTRAST_OFF, none}, {IDC_SLIDER_CONTRAST, contrast}, {IDC_CONTRAST_HIGH, none},
      {IDC_BRIGHTFILL_GROUP, brightfill}, {IDC_BRIGHTFILL_AUTO, 15436}, {IDC_BRIGHTFILL, brightfill},
      {IDC_BRIGHTFILL_OFF, none}, {IDC_SLIDER_BRIGHTFILL, brightfill}, {IDC_BRIGHTFILL_HIGH, none},
      {IDC_KEENEDGE_GROUP, keenedge}, {IDC_KEENEDGE, keenedge}, {IDC_ONKEENEDGE, 15434}, {IDC_OFFKEENEDGE, 15435},
      {IDC_SHARP_NESS, sharpness}, {IDC_SHARPNESS_AUTO, 15436}, {IDC_SHARPNESS, sharpness},
      {IDC_SHARPNESS_OFF, none}, {IDC_SLIDER_SHARPNESS, sharpness}, {IDC_SHARPNESS_HIGH, none},
      {IDC_SMOOTH, smoothing}, {IDC_SMOOTHING_OFF, none}, {IDC_SMOOTHING, smoothing}, {IDC_SMOOTHING_AUTO, 15436},
      {IDC_SLIDER_SMOOTHING, smoothing}, {IDC_SMOOTHING_HIGH, none},
  };
  int n = 0;
  for (const auto& p : pairs) {
    // At most kHelpPairs - 1 pairs are written, leaving room for the zero pair that ends the
    // table.
    if (n >= kHelpPairs - 1) break;
    table[n * 2] = static_cast<DWORD>(p[0]);
    table[n * 2 + 1] = static_cast<DWORD>(p[1]);
    ++n;
  }
  table[n * 2] = 0;
  table[n * 2 + 1] = 0;
}

void CImageEnhancementDlg::PaintPicture(HWND dialog, int pictureId, int controlId, HMODULE module,
                                        TabPageContext* context) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control) return;
  RECT r{};
  GetWindowRect(control, &r);
  // Both corners are turned into the control's client coordinates.
  ScreenToClient(control, reinterpret_cast<POINT*>(&r.left));
  ScreenToClient(control, reinterpret_cast<POINT*>(&r.right));
  // In right-to-left layout, the mirrored client coordinates make left exceed right, so they are
  // swapped back to give a positive width.
  if (Model(context)->m_rightToLeft) std::swap(r.left, r.right);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(control, &ps);
  // The bitmap is loaded on each paint and freed below. It is deselected from the memory DC before
  // the DC and the bitmap are deleted.
  HBITMAP bitmap = module && pictureId > 0 ? LoadBitmapW(module, MAKEINTRESOURCEW(pictureId)) : nullptr;
  HDC memory = dc && bitmap ? CreateCompatibleDC(dc) : nullptr;
  if (memory) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
  }
  EndPaint(control, &ps);
  if (memory) DeleteDC(memory);
  if (bitmap) DeleteObject(bitmap);
}

namespace {

CImageEnhancementDlg* ImagingDialogOf(TabPageContext* context) {
  // The dialog object is a member of the tab, which is taken to be the paper and media page.
  auto* page = context ? static_cast<CPaperMediaPage*>(context->tab) : nullptr;
  return page ? &page->m_imageDlg : nullptr;
}

void OnImagingButton(CImageEnhancementDlg* self, HWND dialog, int id) {
  switch (id) {
    case IDC_ONREDEYE: self->anPicture[CImageEnhancementDlg::kRedEye] = self->anRedEyePicture[1]; break;
    case IDC_OFFREDEYE: self->anPicture[CImageEnhancementDlg::kRedEye] = self->anRedEyePicture[0]; break;
    case IDC_ONKEENEDGE: self->anPicture[CImageEnhancementDlg::kKeenedge] = self->anKeenedgePicture[1]; break;
    case IDC_OFFKEENEDGE: self->anPicture[CImageEnhancementDlg::kKeenedge] = self->anKeenedgePicture[0]; break;
    // An Automatic box toggles its level controls. Ticked shows picture slot 2 and sets level 0;
    // unticked takes the level back from the slider's position.
    default:
      for (const LevelFeature& f : kLevelFeatures) {
        if (id != f.automatic) continue;
        HWND slider = GetDlgItem(dialog, f.slider);
        bool ticked = SendMessageW(GetDlgItem(dialog, f.automatic), BM_GETCHECK, 0, 0) == BST_CHECKED;
        EnableLevelControls(dialog, f, !ticked);
        if (ticked) {
          self->anPicture[f.picture] = (self->*f.pictures)[2];
          self->*f.level = 0;
        } else {
          self->OnLevelChanged(slider, static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0)), dialog);
        }
      }
      break;
  }
}

}  // namespace

INT_PTR CALLBACK ImageEnhancementDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    if (msg == WM_INITDIALOG) {
      auto* context = reinterpret_cast<TabPageContext*>(lParam);
      if (!context || !context->tab || !context->tab->m_sheetParams || !context->featureModel) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      CImageEnhancementDlg* self = ImagingDialogOf(context);
      // The dialog reads its texts through the tab's string module.
      if (!self->StringModule()) self->SetStringModule(context->tab->StringModule());
      if (!self->m_sheetParams) self->m_sheetParams = context->tab->m_sheetParams;
      self->hUiTextModule = context->plugin ? context->plugin->UiModule() : nullptr;
      self->nContrastLevel = self->nSmoothingLevel = self->nBrightfillLevel = self->nSharpnessLevel = 0;
      self->GetControls(dialog);
      for (HWND slider : {self->hwndContrastSlider, self->hwndBrightfillSlider, self->hwndSharpnessSlider,
                          self->hwndSmoothingSlider}) {
        // The sliders' range 1 to 4 matches the levels and picture slots that OnLevelChanged
        // accepts.
        if (slider) SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(1, 4));
      }
      // LoadFromFeatures must run before SetTexts, which reads the business mode it sets.
      self->LoadFromFeatures(context, dialog);
      self->SetTexts();
      // The context is stored for every later message. Messages before this find no dialog object
      // and are refused.
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
      return TRUE;
    }
    if (msg == WM_CLOSE) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    if (msg != WM_COMMAND && msg != WM_HSCROLL && msg != WM_PAINT && msg != WM_HELP && msg != WM_CONTEXTMENU) {
      return FALSE;
    }
    // Every message from here on finds the dialog through the context stored at WM_INITDIALOG.
    auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    CImageEnhancementDlg* self = context && context->tab ? ImagingDialogOf(context) : nullptr;
    if (!self) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    switch (msg) {
      case WM_COMMAND: {
        // Only commands with notification code 0 are handled, such as button clicks.
        if (HIWORD(wParam) != 0) return FALSE;
        const int id = LOWORD(wParam);
        if (id == IDOK) {
          // The change check reads the dialog's choices before the model is written.
          self->CheckChanged(context, dialog);
          self->SaveToFeatures(context, dialog);
          EndDialog(dialog, IDOK);
          return FALSE;
        }
        if (id == IDCANCEL) {
          EndDialog(dialog, IDCANCEL);
          return FALSE;
        }
        OnImagingButton(self, dialog, id);
        InvalidateRect(dialog, nullptr, FALSE);
        return FALSE;
      }
      case WM_HSCROLL: {
        auto slider = reinterpret_cast<HWND>(lParam);
        const int code = LOWORD(wParam);
        // Thumb codes carry the position in the high word as a signed short. Other codes ask the
        // slider for it.
        int level = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK)
                        ? static_cast<int>(static_cast<short>(HIWORD(wParam)))
                        : static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        self->OnLevelChanged(slider, level, dialog);
        InvalidateRect(dialog, nullptr, FALSE);
        return FALSE;
      }
      case WM_PAINT: {
        // The dialog's own background first, so that it does not cover the pictures.
        PAINTSTRUCT ps;
        if (BeginPaint(dialog, &ps)) EndPaint(dialog, &ps);
        const int controls[6] = {IDC_REDEYE, IDC_CONTRAST, IDC_BRIGHTFILL, IDC_KEENEDGE, IDC_SHARPNESS, IDC_SMOOTH};
        const int pictures[6] = {CImageEnhancementDlg::kRedEye,    CImageEnhancementDlg::kContrast,
                                 CImageEnhancementDlg::kBrightfill, CImageEnhancementDlg::kKeenedge,
                                 CImageEnhancementDlg::kSharpness, CImageEnhancementDlg::kSmoothing};
        for (int i = 0; i < 6; ++i) {
          self->PaintPicture(dialog, self->anPicture[pictures[i]], controls[i], self->hUiTextModule, context);
        }
        return FALSE;
      }
      // WM_HELP and WM_CONTEXTMENU. The help table is rebuilt on each request, and the help file
      // path is read from a fixed offset inside the private devmode.
      default: {
        auto* sheet = static_cast<POEMUIPSPARAM>(self->m_sheetParams);
        if (!sheet || !sheet->pOEMDM) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        DWORD table[CImageEnhancementDlg::kHelpPairs * 2] = {};
        self->FillHelpIds(context, table);
        auto* helpFile = reinterpret_cast<LPCWSTR>(static_cast<BYTE*>(sheet->pOEMDM) + kOffHelpPath);
        CTabData::ShowPageHelp(dialog, msg, wParam, lParam, helpFile, table);
        return FALSE;
      }
    }
  });
}
