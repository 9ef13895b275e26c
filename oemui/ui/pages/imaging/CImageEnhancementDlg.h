// CImageEnhancementDlg: the image enhancement options dialog of the Paper/Quality tab: six photo-fix
// features of the core driver (red-eye removal and Keenedge on or off; contrast, Brightfill,
// sharpness and smoothing automatic or at one of four levels), each with a picture of its effect.
#pragma once

#include "CTabData.h"

struct TabPageContext;

class CImageEnhancementDlg : public CTabData {
 public:
  // Positions in `anPicture`.
  enum Picture : int { kRedEye = 0, kContrast, kSmoothing, kBrightfill, kSharpness, kKeenedge };

  CImageEnhancementDlg();
  ~CImageEnhancementDlg() = default;
  CImageEnhancementDlg(const CImageEnhancementDlg&) = delete;
  CImageEnhancementDlg& operator=(const CImageEnhancementDlg&) = delete;

  void GetControls(HWND dialog);
  // The choices from the features' current options and the picture numbers from their item names.
  void LoadFromFeatures(TabPageContext* context, HWND dialog);
  void SetTexts();
  // A four-level slider moved to `level` (1 to 4): its feature's level and picture follow.
  void OnLevelChanged(HWND slider, int level, HWND dialog);
  // Sets bChanged when a choice differs from the selections recorded when the sheet opened.
  void CheckChanged(TabPageContext* context, HWND dialog);
  // Selects the chosen option indexes in the core driver's items.
  void SaveToFeatures(TabPageContext* context, HWND dialog);
  void PaintPicture(HWND dialog, int pictureId, int controlId, HMODULE module, TabPageContext* context);
  // The (control, help id) pairs ended by (0, 0); `table` holds 2 x kHelpPairs values.
  static constexpr int kHelpPairs = 40;
  void FillHelpIds(TabPageContext* context, DWORD* table);
  // Reads up to `count` numbers joined by "_" from an item name as "%d_%d..." does; the numbers
  // read (the others keep their values). A number outside the int range reads as 0.
  static int ReadPictureNumbers(LPCWSTR name, int* numbers, int count);

  // ---- Members ----
  int bChanged = 0;
  int anPicture[6] = {};
  int bBusinessMode = 0;
  int anRedEyePicture[2] = {};
  int anContrastPicture[4] = {};
  int anSmoothingPicture[4] = {};
  int anBrightfillPicture[4] = {};
  int anSharpnessPicture[4] = {};
  int anKeenedgePicture[2] = {};
  HWND hwndDialog = nullptr;
  HWND hwndOK = nullptr;
  HWND hwndCancel = nullptr;
  HWND hwndRedEyeGroup = nullptr, hwndSmoothingGroup = nullptr, hwndSharpnessGroup = nullptr,
       hwndKeenedgeGroup = nullptr, hwndBrightfillGroup = nullptr, hwndContrastGroup = nullptr;
  HWND hwndContrastSlider = nullptr, hwndBrightfillSlider = nullptr, hwndSharpnessSlider = nullptr,
       hwndSmoothingSlider = nullptr;
  HWND hwndContrastAuto = nullptr, hwndBrightfillAuto = nullptr, hwndSmoothingAuto = nullptr,
       hwndSharpnessAuto = nullptr;
  HWND hwndRedEyeOn = nullptr, hwndKeenedgeOn = nullptr, hwndRedEyeOff = nullptr, hwndKeenedgeOff = nullptr;
  HWND ahwndEndLabel[8] = {};  // "Off" 622, 627, 624, 629, then "High" 623, 628, 626, 630
  int nContrastLevel = 0;
  int nSmoothingLevel = 0;
  int nBrightfillLevel = 0;
  int nSharpnessLevel = 0;
  // The plug-in's UI text module (pictures), not owned.
  HMODULE hUiTextModule = nullptr;
};

// The dialog's procedure; lParam of WM_INITDIALOG is the Paper/Quality tab's page block.
INT_PTR CALLBACK ImageEnhancementDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
