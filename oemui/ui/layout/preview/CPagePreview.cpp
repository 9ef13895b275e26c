// CPagePreview: construction, the state copy with its clamps and fit rule, the update area, the
// roll limits and the colour steps.
#include "CPagePreview.h"

#include <algorithm>

#include "FeatureModelUtil.h"

namespace {

// Copies at most `keep` characters and the terminator; a missing side leaves the target as it was.
void CopyBounded(WCHAR* out, const WCHAR* in, size_t keep) {
  // A null on either side returns before any write. Otherwise the target needs room for keep + 1
  // characters, because the terminator lands at index i, which can reach keep. Example: keep 31
  // with a 40-character source writes 31 characters and puts the terminator at index 31.
  if (!out || !in) return;
  size_t i = 0;
  for (; i < keep && in[i]; ++i) out[i] = in[i];
  out[i] = 0;
}

// SepiaTone indexes this table with luminance / 8 clamped to 0..31, so each entry serves a band of
// eight luminance values.
const COLORREF kSepiaTable[32] = {
    RGB(0, 0, 0),       RGB(6, 2, 0),       RGB(20, 7, 0),      RGB(36, 15, 0),     RGB(55, 26, 3),
    RGB(74, 39, 10),    RGB(90, 53, 19),    RGB(104, 67, 29),   RGB(115, 79, 40),   RGB(127, 91, 52),
    RGB(139, 103, 64),  RGB(149, 111, 72),  RGB(158, 116, 78),  RGB(167, 125, 87),  RGB(174, 129, 92),
    RGB(182, 135, 101), RGB(191, 144, 111), RGB(198, 153, 122), RGB(201, 158, 130), RGB(206, 167, 141),
    RGB(209, 174, 149), RGB(214, 183, 160), RGB(217, 188, 166), RGB(221, 194, 174), RGB(224, 200, 180),
    RGB(228, 205, 187), RGB(230, 210, 193), RGB(233, 214, 199), RGB(237, 220, 207), RGB(242, 231, 221),
    RGB(249, 244, 240), RGB(255, 255, 255)};

}  // namespace

CPagePreview::CPagePreview() {
  // All 25 tiles start selected. SetPreviewState later overwrites only as many flags as the copied
  // tile count covers.
  for (INT& flag : abTileSelected) flag = 1;
  // The bounds 31 and 255 leave room for the terminator in the 32- and 256-character buffers.
  CopyBounded(szWatermarkFont, u"Arial", 31);
  CopyBounded(szWatermarkText, u"Confidential", 255);
}

CPagePreview::~CPagePreview() = default;

void CPagePreview::SetPreviewState(const PreviewState* s) {
  // A null state leaves every field as the previous tab set it.
  if (!s) return;
  hwndPreviewPort = s->hwndPreviewPort;
  hwndPreviewLand = s->hwndPreviewLand;
  nUiKind = s->nUiKind;
  bLargeFormat = s->bLargeFormat;
  bSendAsBitmap24 = s->bSendAsBitmap24;
  nPdl = s->nPdl;
  bRollPaper = s->bRollPaper;
  bSaveRollPaper = s->bSaveRollPaper;
  bAutoCutter = s->bAutoCutter;
  bAutoRotate = s->bAutoRotate;
  bBorderless = s->bBorderless;
  bCenterOnPage = s->bCenterOnPage;
  // The upper scale limit depends on bLargeFormat, so this line must come after that field is
  // copied.
  const int minimumScale = 25, maximumScale = bLargeFormat ? 1000 : 400;
  nOrientation = s->nOrientation;
  nDuplex = s->nDuplex;
  bFlipPagesUp = s->bFlipPagesUp;
  // A code of 0 and UI kind 1 both force one page per sheet.
  nPagesPerSheetCode = (s->nPagesPerSheetCode == 0 || nUiKind == 1) ? 1 : s->nPagesPerSheetCode;
  // UI kind 1 forces borders off and kind 2 forces them on; other kinds keep the tab's value.
  bPageBorders = nUiKind == 1 ? 0 : (nUiKind == 2 ? 1 : s->bPageBorders);
  nBooklet = nUiKind == 1 ? 0 : s->nBooklet;
  // Only UI kind 3 keeps the chosen page order; every other kind uses order 0.
  nPageOrder = nUiKind == 3 ? s->nPageOrder : 0;
  nEconoMode = s->nEconoMode;
  nStapleCode = s->nStapleCode;
  nFoldCode = s->nFoldCode;
  nPunchCode = s->nPunchCode;
  nAccessoryKind = s->nAccessoryKind;
  bRotate180 = s->bRotate180;
  bRotate90 = s->bRotate90;
  bMirror = s->bMirror;
  bLetterOrA4 = s->bLetterOrA4;
  nPunchUnitCode = s->nPunchUnitCode;
  bFrontCoverFromFeeder = s->bFrontCoverFromFeeder;
  bFrontCover = s->bFrontCover;
  bBackCover = s->bBackCover;
  bBackCoverFromFeeder = s->bBackCoverFromFeeder;
  CopyBounded(szWatermarkFont, s->szWatermarkFont, 31);
  nWatermarkStyle = s->nWatermarkStyle;
  nWatermarkColor = s->nWatermarkColor;
  // The shade indexes the ten-entry grey table; devmodes come from applications.
  nWatermarkShade = std::clamp<INT>(s->nWatermarkShade, 0, 9);
  nWatermarkAngle = s->nWatermarkAngle;
  nWatermarkSize = s->nWatermarkSize;
  CopyBounded(szWatermarkText, s->szWatermarkText, 255);
  // The length is clamped to 0..255, the same bound the text copy uses.
  nWatermarkTextLength = std::clamp<INT>(s->nWatermarkTextLength, 0, 255);
  // Example: 1500 becomes 400 on a normal printer and 1000 on a large-format one; 10 becomes 25.
  nScalePercent = std::clamp<INT>(s->nScalePercent, minimumScale, maximumScale);
  // On a normal printer, UI kind 1 always previews at 100 percent, whatever the clamp gave.
  if (!bLargeFormat && nUiKind == 1) nScalePercent = 100;
  bWatermarkFirstPageOnly = s->bWatermarkFirstPageOnly;
  bGrayscale = s->bGrayscale;
  bColorDevice = s->bColorDevice;
  bNoWatermark = s->bNoWatermark;
  bHasContentOrientation = s->bHasContentOrientation;
  bBanner = s->bBanner;
  bPoster = s->bPoster;
  nPosterOption = s->nPosterOption;
  bEnvelope = s->bEnvelope;
  bSepia = s->bSepia;
  bScaleToFit = s->bScaleToFit;
  bFitToPaper = s->bFitToPaper;
  nDocPaperWidth = s->nDocPaperWidth;
  nDocPaperHeight = s->nDocPaperHeight;
  nDestPaperWidth = s->nDestPaperWidth;
  nDestPaperHeight = s->nDestPaperHeight;
  if (bFitToPaper) {
    // A document paper missing from the table (size 0) keeps the copied scale: no ratio exists.
    if (nDocPaperWidth > 0 && nDocPaperHeight > 0) {
      // Both ratios give the destination side as a percentage of the document side. Example: a
      // document 2100 wide and 2970 high on a destination 1480 wide and 2100 high gives widthRatio
      // about 70.48 and heightRatio about 70.71. The smaller one truncates to 70 when bScaleToFit
      // is set.
      float heightRatio = float(nDestPaperHeight) * 100.0f / float(nDocPaperHeight);
      float widthRatio = float(nDestPaperWidth) * 100.0f / float(nDocPaperWidth);
      // Set only when both ratios come out exactly 100, as with papers of matching size.
      bFitIsActualSize = heightRatio == 100.0f && widthRatio == 100.0f;
      float smaller = std::min(heightRatio, widthRatio);
      // Fitting a small page onto a large one gives no larger picture than the largest scale does.
      smaller = std::clamp(smaller, -2.0e9f, float(maximumScale));
      // Without scale-to-fit, fit-to-paper shows actual size.
      nScalePercent = bScaleToFit ? static_cast<INT>(smaller) : 100;
    } else {
      bFitIsActualSize = 0;
      // With scale-to-fit but no document size, the clamped copied scale stays.
      if (!bScaleToFit) nScalePercent = 100;
    }
  } else {
    bFitIsActualSize = 0;
  }
  // This runs after the fit computation, so large format with fit-to-paper always ends at 100.
  if (bLargeFormat && bFitToPaper) nScalePercent = 100;
  nTilesPerSide = s->nTilesPerSide;
  // The count comes from a stored state: at most 5 x 5 tiles are kept, before any product is formed.
  int tiles = nTilesPerSide <= 0 ? 0 : nTilesPerSide >= 5 ? 25 : nTilesPerSide * nTilesPerSide;
  // Example: 3 tiles per side copies 9 flags. Flags past the copied count keep their earlier
  // values.
  for (int i = 0; i < tiles; ++i) abTileSelected[i] = s->abTileSelected[i];
}

void CPagePreview::GetUpdateRect(HWND dialog, int firstId, int secondId, RECT* out) {
  if (!out) return;
  // When neither control exists, both rectangles stay empty, and the inflation below turns the
  // result into (-10, -10, 10, 10).
  SetRectEmpty(out);
  RECT a{}, b{};
  HWND first = GetDlgItem(dialog, firstId), second = GetDlgItem(dialog, secondId);
  if (first) {
    GetWindowRect(first, &a);
    // Mapping from a null window converts screen coordinates into the dialog's client coordinates,
    // with the rectangle's two corners passed as two POINTs.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&a), 2);
  }
  if (second) {
    GetWindowRect(second, &b);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&b), 2);
  }
  UnionRect(out, &a, &b);
  // Each side grows by 10, so the result is 20 wider and 20 taller than the union.
  InflateRect(out, 10, 10);
}

void CPagePreview::SetRollSizes(LPCWSTR minWidth, LPCWSTR maxWidth, LPCWSTR rollWidth, LPCWSTR minLength,
                                LPCWSTR maxLength) {
  dMinPageWidth = featuremodel::TextToDouble(minWidth);
  dMaxPageWidth = featuremodel::TextToDouble(maxWidth);
  dRollWidth = featuremodel::TextToDouble(rollWidth);
  // The shown roll width is reset to the roll width each time the limits are set.
  dRollWidthShown = dRollWidth;
  dMinPageLength = featuremodel::TextToDouble(minLength);
  dMaxPageLength = featuremodel::TextToDouble(maxLength);
}

COLORREF CPagePreview::Wash(COLORREF color) const {
  // Only EconoMode value 3 washes; every other value returns the colour unchanged.
  if (nEconoMode != 3) return color;
  // Each channel is halved and moved into the upper half of the range: 0 becomes 128 and 255
  // becomes 255 (128 + 127).
  return RGB(128 + GetRValue(color) / 2, 128 + GetGValue(color) / 2, 128 + GetBValue(color) / 2);
}

COLORREF CPagePreview::SepiaTone(COLORREF color) {
  // The weights 30, 59 and 11 sum to 100, and the +50 rounds the division. Example: RGB(200, 100,
  // 50) gives (6000 + 5900 + 550 + 50) / 100 = 125, and 125 / 8 = 15 picks entry 15.
  int luminance = (30 * GetRValue(color) + 59 * GetGValue(color) + 11 * GetBValue(color) + 50) / 100;
  // Luminance stays within 0..255, so the index is at most 31 even before the clamp.
  return kSepiaTable[std::clamp(luminance / 8, 0, 31)];
}
