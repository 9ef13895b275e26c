// Small helpers the Color tab's files share: the grayscale feature of the PDL, exact option tests and
// the working-copy words of the tab.
#pragma once

#include "CColorPage.h"
#include "PaperMediaUtil.h"

namespace colorpage {

using namespace pq;
namespace cid = ColorIds;

// Working-copy words of the tab.
constexpr size_t kOffColorSepia = 192, kOffColorZrnMgmt = 196, kOffColorBlackPoint = 200, kOffColorPantone = 204,
                 kOffColorAdvancedFirst = 208, kOffColorAdvancedLast = 232, kOffColorCyan = 220;

// Indexes of the model's selection baseline (CFeatureModel::SnapshotAllSelections).
enum Baseline : int {
  kBaseColorSpace = 23,
  kBaseIntent = 25,
  kBaseCartridges = 26,
  kBaseEmulated = 27,
  kBaseQxCmyk = 28,
  kBaseQxRgb = 29,
  kBaseRgbColor = 34,
  kBaseMinimizeMargins = 7,
  kBaseCmykInks = 37,
  kBaseGrayscale = 38,
};

// The grayscale feature of the shown PDL.
inline LPCWSTR GrayscaleFeature(TabPageContext* c) { return Twin(c, u"QXPrintInGrayScale"); }

// The feature's current option equals `value` exactly.
inline bool ReadOptionExact(TabPageContext* c, LPCWSTR feature, LPCWSTR value) {
  WCHAR option[256];
  return ReadOption(c, feature, option) && lstrcmpW(option, value) == 0;
}

// The current option of the colour space (256 characters); false when it cannot be read.
inline bool ColorSpace(TabPageContext* c, WCHAR* out) { return ReadOption(c, u"QXInputColorSpace", out); }

// Enables a control only when it is shown.
inline void EnableIfVisible(HWND control, bool on) {
  if (!control) return;
  if (!on) {
    EnableWindow(control, FALSE);
    return;
  }
  if (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) EnableWindow(control, TRUE);
}

inline bool IsShown(HWND control) { return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE); }

}  // namespace colorpage
