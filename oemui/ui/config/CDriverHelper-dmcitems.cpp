// The private-devmode items of the driver-data stores: a stored text written into the private
// devmode, the text read back for the export, and the duplex-flip rule.
#include <iterator>

#include "CDriverHelper.h"
#include "DevmodeFields.h"
#include "DmcValueMap.h"
#include "PrivateDevmode.h"

namespace {

// Rotated rows share the numbers 1 and 2 with their plain rows. Only the row index (2 and up)
// tells them apart, through the rotated field written beside the orientation.
constexpr DmcValueMapRow kDmiOrientation[] = {
    {u"Portrait", u"NULL", 1}, {u"Landscape", u"NULL", 2}, {u"RotatedPortrait", u"NULL", 1}, {u"RotatedLandscape", u"NULL", 2}};
// Job-retention texts map to 0 through 4 in list order. As with every table here, a text that
// matches no row leaves the field as it was.
constexpr DmcValueMapRow kDmiJobRetention[] = {{u"OFF", u"NULL", 0},         {u"ProofNHold", u"NULL", 1},
                                               {u"PrivatePrint", u"NULL", 2}, {u"QuickCopy", u"NULL", 3},
                                               {u"StoreJob", u"NULL", 4}};
// The duplex field is 2 bytes wide. The number 3 (ShortEdge) is also what ApplyBookletFixup
// writes.
constexpr DmcValueMapRow kDmiDuplexEdge[] = {{u"OFF", u"NULL", 1}, {u"LongEdge", u"NULL", 2}, {u"ShortEdge", u"NULL", 3}};
constexpr DmcValueMapRow kDmiEconoMode[] = {{u"FALSE", u"NULL", 2}, {u"TRUE", u"NULL", 3}};
// Mono is 1. ApplyDevModeItem reads this 1 in the color field to force the watermark color to Gray
// (0).
constexpr DmcValueMapRow kDmiColorMode[] = {{u"Mono", u"NULL", 1}, {u"24bpp", u"NULL", 2}};
// The number is the pages-per-sheet code, not the page count: OneUp is 1 and SixUp is 4.
// ComputeDuplexFlip and DmiApplyScale test these codes.
constexpr DmcValueMapRow kDmiNUp[] = {{u"OneUp", u"NULL", 1}, {u"TwoUp", u"NULL", 2},  {u"FourUp", u"NULL", 3},
                                      {u"SixUp", u"NULL", 4}, {u"NineUp", u"NULL", 5}, {u"SixteenUp", u"NULL", 6}};
constexpr DmcValueMapRow kDmiNUpOrder[] = {{u"RightThenDown", u"NULL", 0},
                                           {u"DownThenRight", u"NULL", 1},
                                           {u"LeftThenDown", u"NULL", 2},
                                           {u"DownThenLeft", u"NULL", 3}};
constexpr DmcValueMapRow kDmiNUpBorders[] = {{u"NoBorders", u"NULL", 0}, {u"PrintBorders", u"NULL", 1}};
constexpr DmcValueMapRow kDmiWmColor[] = {{u"Gray", u"NULL", 0},    {u"Red", u"NULL", 1},  {u"Yellow", u"NULL", 2},
                                          {u"Green", u"NULL", 3},   {u"Cyan", u"NULL", 4}, {u"Blue", u"NULL", 5},
                                          {u"Magenta", u"NULL", 6}};
constexpr DmcValueMapRow kDmiWmShade[] = {{u"Lightest", u"NULL", 0},    {u"VeryLight", u"NULL", 1},
                                          {u"Light", u"NULL", 2},       {u"MediumLight", u"NULL", 3},
                                          {u"Medium", u"NULL", 4},      {u"MediumDark", u"NULL", 5},
                                          {u"Dark", u"NULL", 6},        {u"VeryDark", u"NULL", 7},
                                          {u"Darkest", u"NULL", 8}};
constexpr DmcValueMapRow kDmiWmStyle[] = {
    {u"Regular", u"NULL", 0}, {u"Bold", u"NULL", 1}, {u"Italic", u"NULL", 2}, {u"BoldItalic", u"NULL", 3}};
// Vertical and Custom share 2, so reading 2 back always yields "Vertical". When written, Custom
// differs only in leaving the stored angle untouched.
constexpr DmcValueMapRow kDmiWmEscapement[] = {
    {u"Diagonal", u"NULL", 0}, {u"Horizontal", u"NULL", 1}, {u"Vertical", u"NULL", 2}, {u"Custom", u"NULL", 2}};
// NoPages and AllPages share 0. The watermark-on field written by ApplyDevModeItem keeps them
// apart.
constexpr DmcValueMapRow kDmiWmFirstPage[] = {
    {u"NoPages", u"NULL", 0}, {u"AllPages", u"NULL", 0}, {u"FirstPageOnly", u"NULL", 1}};
constexpr DmcValueMapRow kDmiFitToOther[] = {{u"PrintActualSize", u"NULL", 0}, {u"FitToOtherSize", u"NULL", 1}};
constexpr DmcValueMapRow kDmiScalePage[] = {{u"FitWithoutScaling", u"NULL", 0}, {u"ScaleToFit", u"NULL", 1}};
// Texts compare without case, so "OFF" already matches "Off" here. Of kDmiBookletOnOff, only "ON"
// and "Reverse" reach the field through the fallback.
constexpr DmcValueMapRow kDmiBooklet[] = {{u"Off", u"NULL", 0}, {u"LeftEdge", u"NULL", 1}, {u"RightEdge", u"NULL", 2}};
constexpr DmcValueMapRow kDmiBookletOnOff[] = {{u"OFF", u"NULL", 0}, {u"ON", u"NULL", 1}, {u"Reverse", u"NULL", 2}};
// Both rows hold the number 0, so only the second column ("0" or "1") differs between them.
// ApplyDevModeItem passes its lookup result through _wtoi, and reading back uses the option item's
// selection index instead.
constexpr DmcValueMapRow kDmiPageOrder[] = {{u"FrontToBack", u"0", 0}, {u"BackToFront", u"1", 0}};


// An item kept as one number of a value table: its rows and its field (2 or 4 bytes wide).
struct DmiNumberItem {
  const char16_t* item;
  const DmcValueMapRow* rows;
  // Row count, deduced by DmiItem from the array size.
  int count;
  // Byte offset of the field in the private devmode.
  size_t offset;
  // 2 reads and writes a SHORT, 4 a DWORD.
  int width;
};

// N is taken from the array, so a table's count cannot drift from its rows. The width defaults to
// 4 bytes.
template <size_t N>
constexpr DmiNumberItem DmiItem(const char16_t* item, const DmcValueMapRow (&rows)[N], size_t offset, int width = 4) {
  return {item, rows, static_cast<int>(N), offset, width};
}

// Searched front to back by DmiFindNumberItem. The item names are distinct, so the first match is
// the only one.
constexpr DmiNumberItem kDmiNumberItems[] = {
    DmiItem(u"WMColor", kDmiWmColor, PrivateDevmode::kOffWatermarkColor),
    DmiItem(u"WMShadeLevel", kDmiWmShade, PrivateDevmode::kOffWatermarkShade),
    DmiItem(u"WMFontStyle", kDmiWmStyle, PrivateDevmode::kOffWatermarkStyle),
    DmiItem(u"WMFontEscapement", kDmiWmEscapement, PrivateDevmode::kOffWatermarkEscapement),
    DmiItem(u"DuplexEdge", kDmiDuplexEdge, PrivateDevmode::kOffDuplex, 2),
    DmiItem(u"NUpChoice", kDmiNUp, PrivateDevmode::kOffPagesPerSheet),
    DmiItem(u"NUpBordersChoice", kDmiNUpBorders, PrivateDevmode::kOffPageBorders),
    DmiItem(u"NUpPageOrderChoice", kDmiNUpOrder, PrivateDevmode::kOffNUpOrder),
    DmiItem(u"JobRetentionModeChoice", kDmiJobRetention, PrivateDevmode::kOffJobRetentionMode),
    DmiItem(u"EconoMode", kDmiEconoMode, PrivateDevmode::kOffEconoMode),
    DmiItem(u"ColorMode", kDmiColorMode, PrivateDevmode::kOffColor, 2),
    DmiItem(u"FitToOtherSizeChoice", kDmiFitToOther, PrivateDevmode::kOffFitToOther),
    DmiItem(u"ScalePageChoice", kDmiScalePage, PrivateDevmode::kOffScaleChoice),
    DmiItem(u"BookletPrintingChoice", kDmiBooklet, PrivateDevmode::kOffBooklet),
    DmiItem(u"WMFirstPageOnly", kDmiWmFirstPage, PrivateDevmode::kOffWatermarkFirstPage),
};

// Null for an item handled by name in ApplyDevModeItem or ReadDevModeItemValue, or not handled at
// all.
const DmiNumberItem* DmiFindNumberItem(LPCWSTR item) {
  for (const DmiNumberItem& n : kDmiNumberItems) {
    if (_wcsicmp(n.item, item) == 0) return &n;
  }
  return nullptr;
}

// The row of a text (any case), or -1.
int DmiRowOfText(const DmcValueMapRow* rows, int count, LPCWSTR text) {
  for (int i = 0; i < count; ++i) {
    if (_wcsicmp(rows[i].source, text) == 0) return i;
  }
  return -1;
}

// The text of the first row in [first, last) holding the number; false (out untouched) without one.
bool DmiTextOfNumber(const DmcValueMapRow* rows, int first, int last, LONG number, WCHAR* out) {
  for (int i = first; i < last; ++i) {
    if (rows[i].value == number) {
      lstrcpynW(out, rows[i].source, 256);
      return true;
    }
  }
  return false;
}

// A 2-byte field is sign-extended from SHORT. A 4-byte field is reinterpreted from DWORD, so
// values above 0x7FFFFFFF come back negative and match no row.
LONG DmiReadNumber(const BYTE* pdm, const DmiNumberItem& n) {
  return n.width == 2 ? Field<SHORT>(pdm, n.offset) : static_cast<LONG>(Field<DWORD>(pdm, n.offset));
}

void DmiWriteNumber(BYTE* pdm, const DmiNumberItem& n, LONG value) {
  if (n.width == 2) {
    SetField<SHORT>(pdm, n.offset, static_cast<SHORT>(value));
  } else {
    SetField<DWORD>(pdm, n.offset, static_cast<DWORD>(value));
  }
}

bool DmiIs(LPCWSTR item, LPCWSTR name) { return _wcsicmp(item, name) == 0; }

// The stored watermark names the private devmode takes as they stand.
void DmiApplyWatermark(BYTE* pdm, LPCWSTR text) {
  // Does nothing unless the watermark-on field is exactly 1. A Watermarks item applied after
  // WMFirstPageOnly chose NoPages (which clears that field) is therefore ignored.
  if (Field<DWORD>(pdm, PrivateDevmode::kOffWatermarkOn) != 1) return;
  LPCWSTR value = nullptr;
  // Only these four names are taken, and any other text changes nothing. "None" stores " [none]"
  // as both name and text, then turns the watermark off.
  if (_wcsicmp(text, u"None") == 0) {
    value = u" [none]";
  } else if (_wcsicmp(text, u"SAMPLE") == 0) {
    value = u"SAMPLE";
  } else if (_wcsicmp(text, u"Confidential") == 0 || _wcsicmp(text, u"Draft") == 0) {
    value = text;
  }
  if (!value) return;
  lstrcpynW(reinterpret_cast<WCHAR*>(pdm + PrivateDevmode::kOffWatermarkName), value, 256);
  lstrcpynW(reinterpret_cast<WCHAR*>(pdm + PrivateDevmode::kOffWatermarkText), value, 256);
  if (_wcsicmp(text, u"None") == 0) SetField<DWORD>(pdm, PrivateDevmode::kOffWatermarkOn, 0);
}

// A scale percent is used only at one page per sheet (code 1), where the text is parsed with _wtoi
// (non-numeric gives 0). Otherwise the percent is reset to 100 and, outside booklet printing,
// fit-to-other is cleared.
void DmiApplyScale(BYTE* pdm, LPCWSTR text) {
  const bool booklet = Field<DWORD>(pdm, PrivateDevmode::kOffBooklet) != 0;
  DWORD percent = 100;
  if (Field<DWORD>(pdm, PrivateDevmode::kOffPagesPerSheet) == 1) {
    percent = static_cast<DWORD>(_wtoi(text));
  } else if (!booklet) {
    SetField<DWORD>(pdm, PrivateDevmode::kOffFitToOther, 0);
  }
  SetField<DWORD>(pdm, PrivateDevmode::kOffScalePercent, percent);
  // The watermark factor follows the percent, e.g. "150" gives 1.5. At 100 the factor is left as
  // it was.
  if (percent != 100) SetField<float>(pdm, PrivateDevmode::kOffWatermarkFactor, static_cast<float>(percent / 100.0));
  // Fit-to-other size with FitWithoutScaling (0) overrides any factor with 1.0.
  if (Field<DWORD>(pdm, PrivateDevmode::kOffFitToOther) == 1 && Field<DWORD>(pdm, PrivateDevmode::kOffScaleChoice) == 0) {
    SetField<float>(pdm, PrivateDevmode::kOffWatermarkFactor, 1.0f);
  }
}

}  // namespace

// Booklet printing forces its layout: 100 percent, ScaleToFit, fit-to-other on, no back cover,
// TwoUp (code 2) and ShortEdge duplex (3).
void CDriverHelper::ApplyBookletFixup(BYTE* pdm) {
  SetField<DWORD>(pdm, PrivateDevmode::kOffScalePercent, 100);
  SetField<DWORD>(pdm, PrivateDevmode::kOffScaleChoice, 1);
  SetField<DWORD>(pdm, PrivateDevmode::kOffFitToOther, 1);
  SetField<DWORD>(pdm, PrivateDevmode::kOffBackCover, 0);
  SetField<DWORD>(pdm, PrivateDevmode::kOffPagesPerSheet, 2);
  SetField<SHORT>(pdm, PrivateDevmode::kOffDuplex, 3);
}

// Returns -1 for a null argument or an unknown item, and 0 otherwise, including when the text
// matches no row and nothing is written. A table item's own field is written first, then its side
// effects on other fields.
int CDriverHelper::ApplyDevModeItem(BYTE* pdm, LPCWSTR item, LPCWSTR text) {
  if (!pdm || !item || !text) return -1;
  if (const DmiNumberItem* n = DmiFindNumberItem(item)) {
    int row = DmiRowOfText(n->rows, n->count, text);
    if (n->rows == kDmiBooklet && row < 0) {
      row = DmiRowOfText(kDmiBookletOnOff, 3, text);
      if (row >= 0) DmiWriteNumber(pdm, *n, kDmiBookletOnOff[row].value);
    } else if (n->rows == kDmiWmColor && row >= 0) {
      // With the color field at Mono (1), any color text stores Gray (0).
      DmiWriteNumber(pdm, *n, Field<SHORT>(pdm, PrivateDevmode::kOffColor) == 1 ? 0 : n->rows[row].value);
    } else if (row >= 0) {
      DmiWriteNumber(pdm, *n, n->rows[row].value);
    }
    // An unmatched text returns here, so none of the side effects below runs for it.
    if (row < 0) return 0;
    // Horizontal (row 1) sets angle 0 and Vertical (row 2) sets 90. Diagonal and Custom keep the
    // angle, which the WMCustomAngle item sets.
    if (n->rows == kDmiWmEscapement) {
      if (row == 1) SetField<DWORD>(pdm, PrivateDevmode::kOffWatermarkAngle, 0);
      if (row == 2) SetField<DWORD>(pdm, PrivateDevmode::kOffWatermarkAngle, 90);
    } else if (n->rows == kDmiNUp) {
      // Any layout beyond OneUp clears the scale choice to FitWithoutScaling.
      if (n->rows[row].value != 1) SetField<DWORD>(pdm, PrivateDevmode::kOffScaleChoice, 0);
    } else if (n->rows == kDmiWmFirstPage) {
      SetField<DWORD>(pdm, PrivateDevmode::kOffWatermarkOn, row == 0 ? 0 : 1);
    } else if (n->rows == kDmiBooklet) {
      // Checks the stored field, not the row: OFF (0) leaves the layout alone, and any nonzero
      // booklet value applies ApplyBookletFixup.
      if (Field<DWORD>(pdm, PrivateDevmode::kOffBooklet) != 0) ApplyBookletFixup(pdm);
    }
    return 0;
  }
  if (DmiIs(item, u"Orientation")) {
    int row = DmiRowOfText(kDmiOrientation, 4, text);
    if (row >= 0) {
      SetField<SHORT>(pdm, PrivateDevmode::kOffOrientation, static_cast<SHORT>(kDmiOrientation[row].value));
      // Rows 2 and 3 are the rotated forms, which the orientation number alone cannot carry.
      SetField<DWORD>(pdm, PrivateDevmode::kOffRotated, row >= 2 ? 1 : 0);
    }
  } else if (DmiIs(item, u"Collate")) {
    SetField<SHORT>(pdm, PrivateDevmode::kOffCollate, _wcsicmp(text, u"True") == 0 ? 1 : 0);
  } else if (DmiIs(item, u"Watermarks")) {
    DmiApplyWatermark(pdm, text);
  } else if (DmiIs(item, u"WMCustomAngle")) {
    SetField<DWORD>(pdm, PrivateDevmode::kOffWatermarkAngle, static_cast<DWORD>(_wtoi(text)));
  } else if (DmiIs(item, u"WMFont")) {
    lstrcpynW(reinterpret_cast<WCHAR*>(pdm + PrivateDevmode::kOffWatermarkFont), text, 256);
  } else if (DmiIs(item, u"WMFontSize")) {
    SetField<DWORD>(pdm, PrivateDevmode::kOffWatermarkSize, static_cast<DWORD>(_wtoi(text)));
  } else if (DmiIs(item, u"PageOrder")) {
    WCHAR target[256];
    if (LookupValue(target, text, kDmiPageOrder, 2)) SetField<DWORD>(pdm, PrivateDevmode::kOffLayoutWord2, static_cast<DWORD>(_wtoi(target)));
  } else if (DmiIs(item, u"PrintColorAsGray")) {
    const bool gray = _wcsicmp(text, u"True") == 0;
    SetField<DWORD>(pdm, PrivateDevmode::kOffPrintColorAsGray, gray ? 1 : 0);
    // Gray also forces the 2-byte color field: 1 (Mono) when gray, 2 (24bpp) otherwise.
    SetField<SHORT>(pdm, PrivateDevmode::kOffColor, gray ? 1 : 2);
  } else if (DmiIs(item, u"UseDiffFirstPageChoice")) {
    SetField<DWORD>(pdm, PrivateDevmode::kOffDiffFirstPage, _wcsicmp(text, u"DifferentFirstPage") == 0 ? 1 : 0);
  } else if (DmiIs(item, u"BackCoverChoice")) {
    SetField<DWORD>(pdm, PrivateDevmode::kOffBackCover, _wcsicmp(text, u"NoBackPage") == 0 ? 0 : 1);
  } else if (DmiIs(item, u"QXTintwise")) {
    SetField<DWORD>(pdm, PrivateDevmode::kOffTintwise, _wcsicmp(text, u"Automatic") == 0 ? 1 : 0);
  } else if (DmiIs(item, u"ScaleChoice")) {
    DmiApplyScale(pdm, text);
  } else if (!DmiIs(item, u"Duplex")) {
    return -1;
  }
  return 0;
}

// Always returns 1. `out` (256 characters) stays empty when an argument is null, the item is
// unknown or its stored value matches no text.
int CDriverHelper::ReadDevModeItemValue(POEMCUIPPARAM param, LPCWSTR item, WCHAR* out) {
  if (!out) return 1;
  out[0] = 0;
  if (!param || !param->pOEMDM || !item) return 1;
  const BYTE* pdm = static_cast<const BYTE*>(param->pOEMDM);
  const DEVMODEW* dm = param->pPublicDM;
  if (const DmiNumberItem* n = DmiFindNumberItem(item)) {
    LONG number = DmiReadNumber(pdm, *n);
    if (n->rows == kDmiWmFirstPage && number == 0) {
      // NoPages and AllPages share the number 0: the watermark-on field tells them apart, so that a
      // watermark on every page is read back as one.
      lstrcpynW(out, Field<DWORD>(pdm, PrivateDevmode::kOffWatermarkOn) == 1 ? u"AllPages" : u"NoPages", 256);
    } else {
      DmiTextOfNumber(n->rows, 0, n->count, number, out);
    }
  } else if (DmiIs(item, u"Orientation")) {
    if (dm) {
      const bool rotated = Field<DWORD>(pdm, PrivateDevmode::kOffRotated) == 1;
      // The rotated field chooses which half of the table is searched, rows 0-1 or rows 2-3. For
      // example, rotated with dmOrientation 2 yields "RotatedLandscape".
      DmiTextOfNumber(kDmiOrientation, rotated ? 2 : 0, rotated ? 4 : 2, dm->dmOrientation, out);
    }
  } else if (DmiIs(item, u"Collate")) {
    if (dm) lstrcpynW(out, dm->dmCollate == 1 ? u"True" : u"False", 256);
  } else if (DmiIs(item, u"PageOrder")) {
    POPTITEM order = nullptr;
    // Page order comes from the option item's selection, taken as an index into kDmiPageOrder, not
    // from the private devmode.
    if (FindOptItemByDMPubID(param, DMPUB_PAGEORDER, -1, &order) == HR_OK && order && order->Sel >= 0 &&
        order->Sel < 2) {
      lstrcpynW(out, kDmiPageOrder[order->Sel].source, 256);
    }
  } else if (DmiIs(item, u"ScaleChoice")) {
    // Matches DmiApplyScale: a percent is reported only at one page per sheet, so other layouts
    // give an empty text.
    if (Field<DWORD>(pdm, PrivateDevmode::kOffPagesPerSheet) == 1) {
      wnsprintfW(out, 256, u"%u", Field<DWORD>(pdm, PrivateDevmode::kOffScalePercent));
    }
  } else if (DmiIs(item, u"Watermarks")) {
    lstrcpynW(out, reinterpret_cast<const WCHAR*>(pdm + PrivateDevmode::kOffWatermarkName), 256);
  } else if (DmiIs(item, u"WMFont")) {
    lstrcpynW(out, reinterpret_cast<const WCHAR*>(pdm + PrivateDevmode::kOffWatermarkFont), 256);
  } else if (DmiIs(item, u"WMCustomAngle")) {
    wnsprintfW(out, 256, u"%u", Field<DWORD>(pdm, PrivateDevmode::kOffWatermarkAngle));
  } else if (DmiIs(item, u"WMFontSize")) {
    wnsprintfW(out, 256, u"%u", Field<DWORD>(pdm, PrivateDevmode::kOffWatermarkSize));
  } else if (DmiIs(item, u"PrintColorAsGray")) {
    lstrcpynW(out, Field<DWORD>(pdm, PrivateDevmode::kOffPrintColorAsGray) == 1 ? u"True" : u"False", 256);
  } else if (DmiIs(item, u"UseDiffFirstPageChoice")) {
    lstrcpynW(out, Field<DWORD>(pdm, PrivateDevmode::kOffDiffFirstPage) == 1 ? u"DifferentFirstPage" : u"SameFirstPage", 256);
  } else if (DmiIs(item, u"BackCoverChoice")) {
    lstrcpynW(out, Field<DWORD>(pdm, PrivateDevmode::kOffBackCover) == 1 ? u"UseAlternateSource" : u"NoBackPage", 256);
  } else if (DmiIs(item, u"QXTintwise")) {
    lstrcpynW(out, Field<DWORD>(pdm, PrivateDevmode::kOffTintwise) == 1 ? u"Automatic" : u"Manual", 256);
  }
  return 1;
}

// Codes are those of kDmiNUp and kDmiDuplexEdge, and orientation 1 is portrait. TwoUp (2) and
// SixUp (4) count as turned. LongEdge (2) gives 1 when portrait and turned agree, ShortEdge (3)
// when they differ, and any other duplex gives 0. For example, portrait OneUp gives LongEdge 0 and
// ShortEdge 1, while portrait TwoUp gives LongEdge 1.
int CDriverHelper::ComputeDuplexFlip(int pagesPerSheetCode, int orientation, int duplex) {
  const bool portrait = orientation == 1;
  const bool turned = pagesPerSheetCode == 2 || pagesPerSheetCode == 4;
  if (duplex == 2) return portrait == turned ? 1 : 0;
  if (duplex == 3) return portrait != turned ? 1 : 0;
  return 0;
}
