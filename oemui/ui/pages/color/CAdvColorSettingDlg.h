// CAdvColorSettingDlg: the Advanced Color Settings dialog of the Color tab: seven adjustment rows
// (number edit and slider each) and the Before/After pictures drawn through the colour engine.
#pragma once

#include <vector>

#include "CColorAdjustEngine.h"
#include "CTabData.h"

struct TabPageContext;

// One adjustment row's slider.
struct ColorSliderRecord {
  HWND hwndTrackbar;   // made over the placeholder; none while the row has no slider
  int nPlaceholderId;  // the hidden placeholder button; the trackbar takes the same number
  int nMin;
  int nMax;
  int nPosition;  // the adjustment's current value
  HWND hwndEdit;
};

class CAdvColorSettingDlg : public CTabData {
 public:
  // The rows, in the order of `aSliders` and of the devmode fields.
  enum Row : int { kBrightness = 0, kSaturation, kColorTone, kCyan, kMagenta, kYellow, kBlack, kRows };

  CAdvColorSettingDlg();
  ~CAdvColorSettingDlg();
  CAdvColorSettingDlg(const CAdvColorSettingDlg&) = delete;
  CAdvColorSettingDlg& operator=(const CAdvColorSettingDlg&) = delete;

  // ---- Opening ----
  void GetControls(HWND dialog);
  void SetTexts();
  // Ranges of the rows: -50..50 for brightness, saturation and tone; the colour rows from the
  // display names of QXAdvancedColorSetting's range options.
  void InitSliderRanges(HWND dialog, TabPageContext* context);
  // The seven positions from the working devmode into the rows and their edits.
  void LoadValues(TabPageContext* context, HWND dialog);
  void SaveControlRects();
  // Shows the rows QXAdvancedColorSetting offers (with their sliders) and hides the others.
  void ShowAvailableRows(TabPageContext* context);
  void CreateSlider(int placeholderId, int row);
  // On large-format printers the colour rows move up and the pictures stack on the left.
  void ApplyLargeFormatLayout(TabPageContext* context);

  // ---- Changes ----
  // Gives the engine the seven positions and repaints the dialog.
  void UpdatePreview(HWND dialog);
  void OnSliderMoved(HWND trackbar, int position, HWND dialog);
  void OnEditChange(HWND dialog, int row);
  void OnEditKillFocus(int row);
  // The seven positions into the working devmode (and, on large-format printers, the four colour
  // amounts as options of QXCyanBrightness .. QXBlackBrightness).
  void SaveValues(TabPageContext* context);

  // ---- Painting and help ----
  void OnPaint(HWND dialog, TabPageContext* context);
  // Draws bitmap `bitmapId` of the UI text module centred in the After picture, adjusted.
  void PaintAfterPicture(HWND dialog, UINT bitmapId);
  // Draws a 24-bit picture (header and pixels at `bits`, `size` bytes) adjusted, centred at (x, y).
  void PaintTrueColorPicture(HDC dc, int centerX, int centerY, const BYTE* bits, DWORD size);
  // Digits with an optional leading "-".
  static bool IsSignedInteger(LPCWSTR text);
  // The (control, help id) pairs ended by (0, 0); `table` holds 2 x kHelpPairs values.
  static constexpr int kHelpPairs = 64;
  void FillHelpIds(DWORD* table);

  // ---- Outside text, read safely (the fuzz target and the tests call these) ----
  // The leading number of `text` read as floating point and truncated toward zero; 0 when there is
  // none or it lies outside the int range.
  static int ReadLeadingNumber(LPCWSTR text);
  // Splits a range name "min_max" (consecutive separators count as one) into its two parts (each
  // at most 63 characters) and numbers; false without two parts.
  static bool ParseRangeName(LPCWSTR name, WCHAR* minText, WCHAR* maxText, int* minValue, int* maxValue);
  // Adjusts a packed DIB (40-byte header, then the colour table or the pixels) of `size` bytes in
  // place: the colour table of a palette picture, every pixel of a 24-bit one. False for another
  // kind or when the header's table or rows reach beyond `size`.
  static bool AdjustPackedDib(CColorAdjustEngine* engine, BYTE* dib, DWORD size);

  // ---- Members ----
  HWND hwndDialog = nullptr;
  HWND ahwndRowLabel[7] = {};
  HWND ahwndEndLabel[6] = {};
  HWND ahwndRangeLabel[8] = {};
  HWND ahwndGroup[2] = {};
  HWND ahwndPlaceholder[7] = {};
  HWND ahwndZeroLabel[7] = {};
  HWND ahwndEdit[7] = {};
  HWND ahwndSwatch[4] = {};
  HWND ahwndCaption[2] = {};
  HWND hwndOK = nullptr;
  HWND hwndCancel = nullptr;
  // Rectangles of the controls the large-format layout moves or measures, by control number.
  struct SavedRect {
    int left, top, right, bottom, width, height;
  };
  static constexpr int kFirstSavedId = 1;
  static constexpr int kLastSavedId = 890;
  SavedRect aSaved[kLastSavedId - kFirstSavedId + 1] = {};
  CColorAdjustEngine engine;
  ColorSliderRecord aSliders[7] = {};
  // The plug-in's UI text module (pictures), not owned.
  HMODULE hUiTextModule = nullptr;
  // The 24-bit After picture after each engine step (brightness, CMYK, tone, saturation), with the
  // values each was made with: a repaint redoes the steps from the first whose value changed.
  struct PictureStages {
    const BYTE* source = nullptr;
    DWORD size = 0;
    std::vector<BYTE> picture[4];
    int key[4][4] = {};
    bool made[4] = {};
    // What the colour tone and saturation steps read of each pixel of their input (the picture
    // of the step before), kept while that picture stays: a move of their value then only applies
    // the white point or the curve.
    std::vector<CColorAdjustEngine::TonePoint> toneInput;
    bool toneInputMade = false;
    std::vector<CColorAdjustEngine::SaturationPoint> saturationInput;
    bool saturationInputMade = false;
  } stages;

  const SavedRect& Saved(int id) const;
};

// The dialog's procedure; lParam of WM_INITDIALOG is the Color tab's page block.
INT_PTR CALLBACK AdvColorSettingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
