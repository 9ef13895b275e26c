// The four-level photo-fix features of the image enhancement dialog: their controls, members and
// the place of their selection in the feature model's baseline.
#pragma once

#include "CImageEnhancementDlg.h"
#include "DialogIds.h"

namespace imaging {

struct LevelFeature {
  LPCWSTR keyword;
  int automatic, slider, offLabel, highLabel;
  int CImageEnhancementDlg::*level;
  int (CImageEnhancementDlg::*pictures)[4];
  int picture;   // position in anPicture
  int baseline;  // position in the feature model's selection baseline
};

// In the order the dialog loads them.
inline const LevelFeature kLevelFeatures[4] = {
    {u"QXBrightfill", IDC_BRIGHTFILL_AUTO, IDC_SLIDER_BRIGHTFILL, IDC_BRIGHTFILL_OFF, IDC_BRIGHTFILL_HIGH,
     &CImageEnhancementDlg::nBrightfillLevel, &CImageEnhancementDlg::anBrightfillPicture,
     CImageEnhancementDlg::kBrightfill, 21},
    {u"QXContrast", IDC_CONTRAST_AUTO, IDC_SLIDER_CONTRAST, IDC_CONTRAST_OFF, IDC_CONTRAST_HIGH,
     &CImageEnhancementDlg::nContrastLevel, &CImageEnhancementDlg::anContrastPicture, CImageEnhancementDlg::kContrast,
     22},
    {u"QXSharpness", IDC_SHARPNESS_AUTO, IDC_SLIDER_SHARPNESS, IDC_SHARPNESS_OFF, IDC_SHARPNESS_HIGH,
     &CImageEnhancementDlg::nSharpnessLevel, &CImageEnhancementDlg::anSharpnessPicture,
     CImageEnhancementDlg::kSharpness, 19},
    {u"QXSmoothing", IDC_SMOOTHING_AUTO, IDC_SLIDER_SMOOTHING, IDC_SMOOTHING_OFF, IDC_SMOOTHING_HIGH,
     &CImageEnhancementDlg::nSmoothingLevel, &CImageEnhancementDlg::anSmoothingPicture,
     CImageEnhancementDlg::kSmoothing, 20},
};

// Enables or disables a feature's slider and its two end labels.
inline void EnableLevelControls(HWND dialog, const LevelFeature& f, bool on) {
  for (int id : {f.slider, f.offLabel, f.highLabel}) {
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, on);
  }
}

}  // namespace imaging
