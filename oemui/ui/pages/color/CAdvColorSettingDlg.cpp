// CAdvColorSettingDlg: the dialog procedure, the rows' ranges, values, sliders and edits, the
// large-format arrangement and the values' way into the working devmode.
#include "CAdvColorSettingDlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "../CColorPage.h"
#include "../PaperMediaUtil.h"
#include "CProcScope.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "platform/Boundary.h"
#include "platform/Shell.h"

using namespace pq;

namespace {

// The seven values of the private devmode, in row order.
constexpr size_t kAdvOffsets[7] = {208, 212, 216, 220, 224, 228, 232};

// The control ids of one row. Rows without a swatch use 0, and both ShowAvailableRows and
// FillHelpIds skip a 0 id. The placeholder's id is also given to the trackbar created over it.
struct AdvRowControls {
  int label, edit, zero, low, high, swatch, placeholder;
  LPCWSTR option;  // the QXAdvancedColorSetting option that shows the row
  DWORD help;
};
// The rows are indexed by the row constants and by kAdvOffsets in the same order. Rows before
// kCyan have worded end labels; rows from kCyan on have numeric range labels and a swatch.
const AdvRowControls kAdvRows[7] = {
    {IDC_STA_BRIGHTNESS, IDC_EDIT_BRIGHTNESS, IDC_STA_ZERO, IDC_STA_DARKER, IDC_STA_LIGHTER, 0, IDC_SLIDER_BRIGHTNESS,
     u"Brightness", 15272},
    {IDC_STA_SATURATION, IDC_EDIT_SATURATION, IDC_STA_ZERO1, IDC_STA_MUTED, IDC_STA_VIBRANT, 0, IDC_SLIDER_SATURATION,
     u"Saturation", 15271},
    {IDC_STA_COLORTONE, IDC_EDIT_COLORTONE, IDC_STA_ZERO2, IDC_STA_COOLER, IDC_STA_WARMER, 0, IDC_SLIDER_COLORTONE,
     u"ColorTone", 15273},
    {IDC_STA_CYAN, IDC_EDIT_CYAN, IDC_STA_ZERO3, IDC_STA_CYAN_MIN, IDC_STA_CYAN_MAX, IDC_CYAN_BMP, IDC_SLIDER_CYAN,
     u"CyanRange", 15447},
    {IDC_STA_MAGENTA, IDC_EDIT_MAGENTA, IDC_STA_ZERO4, IDC_STA_MAGENTA_MIN, IDC_STA_MAGENTA_MAX, IDC_MAGENTA_BMP,
     IDC_SLIDER_MAGENTA, u"MagentaRange", 15448},
    {IDC_STA_YELLOW, IDC_EDIT_YELLOW, IDC_STA_ZERO5, IDC_STA_YELLOW_MIN, IDC_STA_YELLOW_MAX, IDC_YELLOW_BMP,
     IDC_SLIDER_YELLOW, u"YellowRange", 15449},
    {IDC_STA_BLACK, IDC_EDIT_BLACK, IDC_STA_ZERO6, IDC_STA_BLACK_MIN, IDC_STA_BLACK_MAX, IDC_BLACK_BMP,
     IDC_SLIDER_BLACK, u"BlackRange", 15446},
};
// The large-format printers' features of the four colour amounts (rows 3 to 6).
const LPCWSTR kBrightnessFeatures[4] = {u"QXCyanBrightness", u"QXMagentaBrightness", u"QXYellowBrightness",
                                        u"QXBlackBrightness"};

// Treats context->tab as a CColorPage; the dialog object lives inside that page.
CAdvColorSettingDlg* AdvDialogOf(TabPageContext* context) {
  auto* page = context ? static_cast<CColorPage*>(context->tab) : nullptr;
  return page ? &page->m_advancedDlg : nullptr;
}

// Formats the value narrow and widens it one char at a time, since the text holds only digits and
// '-'. Any int fits in 16 chars; for example, -2147483648 needs 12 with its terminator.
void SetAdvNumber(HWND edit, int value) {
  WCHAR text[16];
  CHAR narrow[16];
  std::snprintf(narrow, sizeof(narrow), "%d", value);
  int i = 0;
  for (; narrow[i]; ++i) text[i] = static_cast<WCHAR>(narrow[i]);
  text[i] = 0;
  SetWindowTextW(edit, text);
}

// A hidden control is disabled as well, so it cannot take focus through the keyboard.
void ShowAdvControl(HWND control, bool on) {
  if (!control) return;
  EnableWindow(control, on);
  ShowWindow(control, on ? SW_SHOW : SW_HIDE);
}

}  // namespace

CAdvColorSettingDlg::CAdvColorSettingDlg() = default;
CAdvColorSettingDlg::~CAdvColorSettingDlg() = default;

// An id outside kFirstSavedId..kLastSavedId gets a zeroed rect instead of an index outside aSaved.
const CAdvColorSettingDlg::SavedRect& CAdvColorSettingDlg::Saved(int id) const {
  static const SavedRect none{};
  return id >= kFirstSavedId && id <= kLastSavedId ? aSaved[id - kFirstSavedId] : none;
}

// ---- Outside text ----

int CAdvColorSettingDlg::ReadLeadingNumber(LPCWSTR text) {
  // Copies at most 255 chars and stops at the first non-ASCII one. strtod then reads only the
  // leading number: "12abc" gives 12, "abc" gives 0 and "1e3" gives 1000. The cast truncates
  // toward zero, so "-7.9" gives -7.
  if (!text) return 0;
  CHAR narrow[256];
  int n = 0;
  for (; n < 255 && text[n] && text[n] < 128; ++n) narrow[n] = static_cast<CHAR>(text[n]);
  narrow[n] = 0;
  double value = std::strtod(narrow, nullptr);
  // A reading outside the int range (or not a number) counts as no number.
  if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
  return static_cast<int>(value);
}

// Accepts an optional '-' followed by digits only. An empty string and a lone "-" both return
// true, because the loop never runs.
bool CAdvColorSettingDlg::IsSignedInteger(LPCWSTR text) {
  if (!text) return false;
  const WCHAR* p = text;
  if (*p == u'-') ++p;
  for (; *p; ++p) {
    if (*p < u'0' || *p > u'9') return false;
  }
  return true;
}

// Splits on underscores, skipping runs of them, and keeps the first two pieces, each cut to 63
// chars, so both buffers need 64. For example, "-300_300" gives "-300" and "300", that is -300 and
// 300, and "_5__9_x" gives 5 and 9. With only one piece the result is false, although minText has
// already been written.
bool CAdvColorSettingDlg::ParseRangeName(LPCWSTR name, WCHAR* minText, WCHAR* maxText, int* minValue, int* maxValue) {
  if (!name) return false;
  WCHAR* parts[2] = {minText, maxText};
  int found = 0;
  const WCHAR* p = name;
  while (*p && found < 2) {
    while (*p == u'_') ++p;
    if (!*p) break;
    int n = 0;
    for (; *p && *p != u'_'; ++p) {
      if (n < 63) parts[found][n++] = *p;
    }
    parts[found][n] = 0;
    ++found;
  }
  if (found < 2) return false;
  *minValue = ReadLeadingNumber(minText);
  *maxValue = ReadLeadingNumber(maxText);
  return true;
}

// ---- Opening ----

void CAdvColorSettingDlg::GetControls(HWND dialog) {
  // Caches the handles that SetTexts and ShowAvailableRows use, so it must run first. A control
  // missing from the template stays null.
  hwndDialog = dialog;
  for (int row = 0; row < kRows; ++row) {
    ahwndRowLabel[row] = GetDlgItem(dialog, kAdvRows[row].label);
    ahwndPlaceholder[row] = GetDlgItem(dialog, kAdvRows[row].placeholder);
    ahwndZeroLabel[row] = GetDlgItem(dialog, kAdvRows[row].zero);
    ahwndEdit[row] = GetDlgItem(dialog, kAdvRows[row].edit);
    if (row < kCyan) {
      ahwndEndLabel[row * 2] = GetDlgItem(dialog, kAdvRows[row].low);
      ahwndEndLabel[row * 2 + 1] = GetDlgItem(dialog, kAdvRows[row].high);
    } else {
      ahwndRangeLabel[(row - kCyan) * 2] = GetDlgItem(dialog, kAdvRows[row].low);
      ahwndRangeLabel[(row - kCyan) * 2 + 1] = GetDlgItem(dialog, kAdvRows[row].high);
      ahwndSwatch[row - kCyan] = GetDlgItem(dialog, kAdvRows[row].swatch);
    }
  }
  ahwndGroup[0] = GetDlgItem(dialog, IDC_GB_ADV_COLORSETTING);
  ahwndGroup[1] = GetDlgItem(dialog, IDC_GB_PREVIEW);
  ahwndCaption[0] = GetDlgItem(dialog, IDC_STA_BEFOREIMAGE);
  ahwndCaption[1] = GetDlgItem(dialog, IDC_STA_AFTERIMAGE);
  hwndOK = GetDlgItem(dialog, IDOK);
  hwndCancel = GetDlgItem(dialog, IDCANCEL);
}

// Each text is looked up by its id with the English text as fallback. Null windows are skipped.
void CAdvColorSettingDlg::SetTexts() {
  SetWindowTextById(4303, hwndDialog, u"Advanced Color Settings");
  SetWindowTextById(4303, ahwndGroup[0], u"Advanced Color Settings");
  const struct {
    HWND window;
    DWORD id;
    LPCWSTR english;
  } texts[] = {
      {ahwndRowLabel[kBrightness], 4406, u"&Brightness:"}, {ahwndRowLabel[kSaturation], 4407, u"&Saturation:"},
      {ahwndRowLabel[kColorTone], 4408, u"Color &Tone:"},  {ahwndRowLabel[kCyan], 4305, u"Cy&an:"},
      {ahwndRowLabel[kMagenta], 4306, u"&Magenta:"},       {ahwndRowLabel[kYellow], 4307, u"&Yellow:"},
      {ahwndRowLabel[kBlack], 4308, u"Blac&k:"},           {ahwndEndLabel[0], 1049, u"Darker"},
      {ahwndEndLabel[1], 1052, u"Lighter"},                {ahwndEndLabel[2], 1059, u"Muted"},
      {ahwndEndLabel[3], 1061, u"Vibrant"},                {ahwndEndLabel[4], 1054, u"Cooler"},
      {ahwndEndLabel[5], 1057, u"Warmer"},                 {ahwndGroup[1], 4304, u"Preview"},
      {hwndOK, 849, u"&OK"},                               {hwndCancel, 850, u"&Cancel"},
      {ahwndCaption[0], 4821, u"Before:"},                 {ahwndCaption[1], 4822, u"After:"},
  };
  for (const auto& t : texts) {
    if (t.window) SetWindowTextById(t.id, t.window, t.english);
  }
  for (HWND zero : ahwndZeroLabel) {
    if (zero) SetWindowTextW(zero, u"0");
  }
}

// Resets every row to -50..50, position 0 and no trackbar. LoadValues and CreateSlider then read
// these records, so this must run before them.
void CAdvColorSettingDlg::InitSliderRanges(HWND dialog, TabPageContext* context) {
  for (int row = 0; row < kRows; ++row) {
    ColorSliderRecord& r = aSliders[row];
    r.hwndTrackbar = nullptr;
    r.nPlaceholderId = kAdvRows[row].placeholder;
    r.nMin = -50;
    r.nMax = 50;
    r.nPosition = 0;
    r.hwndEdit = GetDlgItem(dialog, kAdvRows[row].edit);
  }
  // The colour rows take their ranges from the range options' display names ("min_max"); a row
  // whose name cannot be read keeps -50..50.
  for (int row = kCyan; row < kRows; ++row) {
    WCHAR* name = nullptr;
    // Any name obtained is freed below with LocalFree, even when it cannot be parsed.
    if (OptionKeywordToName(Param(context), u"QXAdvancedColorSetting", kAdvRows[row].option, &name) != HR_OK || !name) {
      continue;
    }
    WCHAR low[64], high[64];
    int minimum = 0, maximum = 0;
    if (ParseRangeName(name, low, high, &minimum, &maximum)) {
      aSliders[row].nMin = minimum;
      aSliders[row].nMax = maximum;
      if (ahwndRangeLabel[(row - kCyan) * 2]) SetWindowTextW(ahwndRangeLabel[(row - kCyan) * 2], low);
      if (ahwndRangeLabel[(row - kCyan) * 2 + 1]) SetWindowTextW(ahwndRangeLabel[(row - kCyan) * 2 + 1], high);
    }
    LocalFree(name);
  }
  // GetWindowTextW returns 0 only for an empty label, so a label that already holds text, from the
  // template or from a range name, is kept.
  for (int row = kCyan; row < kRows; ++row) {
    // Rows without a range name show the range they got.
    WCHAR text[64] = {};
    HWND low = ahwndRangeLabel[(row - kCyan) * 2], high = ahwndRangeLabel[(row - kCyan) * 2 + 1];
    if (low && GetWindowTextW(low, text, 64) == 0) SetAdvNumber(low, aSliders[row].nMin);
    if (high && GetWindowTextW(high, text, 64) == 0) SetAdvNumber(high, aSliders[row].nMax);
  }
}

// Reads the seven int32 values from the working private devmode without clamping them. Each edit
// is limited to three typed characters.
void CAdvColorSettingDlg::LoadValues(TabPageContext* context, HWND) {
  const BYTE* work = Work(context);
  for (int row = 0; row < kRows; ++row) {
    aSliders[row].nPosition = Get<int32_t>(work, kAdvOffsets[row]);
    if (aSliders[row].hwndEdit) {
      SetAdvNumber(aSliders[row].hwndEdit, aSliders[row].nPosition);
      SendMessageW(aSliders[row].hwndEdit, EM_LIMITTEXT, 3, 0);
    }
  }
}

// Records the template positions before ShowAvailableRows and ApplyLargeFormatLayout move
// anything, because the layout is computed from these rects. The width comes from the edges after
// any swap.
void CAdvColorSettingDlg::SaveControlRects() {
  for (int id = kFirstSavedId; id <= kLastSavedId; ++id) {
    HWND control = GetDlgItem(hwndDialog, id);
    if (!control) continue;
    RECT r{};
    int width = 0, height = 0;
    GetControlRect(hwndDialog, control, &r, &width, &height);
    // Right-to-left dialogs map the edges exchanged.
    if (r.left > r.right) std::swap(r.left, r.right);
    aSaved[id - kFirstSavedId] = {r.left, r.top, r.right, r.bottom, r.right - r.left, height};
  }
}

// A row's controls are shown and enabled only if its option keyword appears in the feature's list.
// Sliders are made only for shown rows, so a hidden row keeps a null trackbar. If the list cannot
// be read, the function returns, leaving the template as it is and creating no sliders.
void CAdvColorSettingDlg::ShowAvailableRows(TabPageContext* context) {
  WCHAR** options = nullptr;
  DWORD count = 0;
  if (GetFeatureOptionKeywords(Param(context), u"QXAdvancedColorSetting", &options, &count, OEMCUIP_DOCPROP) !=
          HR_OK ||
      !options) {
    return;
  }
  for (int row : {kCyan, kMagenta, kYellow, kBlack, kBrightness, kSaturation, kColorTone}) {
    bool shown = CFeatureModel::IsStringInList(options, count, kAdvRows[row].option) != 0;
    for (int id : {kAdvRows[row].label, kAdvRows[row].edit, kAdvRows[row].zero, kAdvRows[row].low, kAdvRows[row].high,
                   kAdvRows[row].swatch}) {
      if (id) ShowAdvControl(GetDlgItem(hwndDialog, id), shown);
    }
    if (shown) CreateSlider(kAdvRows[row].placeholder, row);
  }
  FreeStringArray(options, count);
}

void CAdvColorSettingDlg::CreateSlider(int placeholderId, int row) {
  if (row < 0 || row >= kRows) return;
  ColorSliderRecord& r = aSliders[row];
  HWND placeholder = GetDlgItem(hwndDialog, placeholderId);
  if (!placeholder) return;
  RECT rect{};
  GetControlRect(hwndDialog, placeholder, &rect, nullptr, nullptr);
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  r.hwndTrackbar = CreateWindowExW(0, TRACKBAR_CLASSW, u"Slider", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS,
                                   rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, hwndDialog,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(placeholderId)),
                                   static_cast<HINSTANCE>(g_module), nullptr);
  if (!r.hwndTrackbar) return;
  SendMessageW(r.hwndTrackbar, TBM_SETRANGE, TRUE, MAKELPARAM(r.nMin, r.nMax));
  SendMessageW(r.hwndTrackbar, TBM_SETPOS, TRUE, r.nPosition);
  if (r.nMax - r.nMin >= 100) SendMessageW(r.hwndTrackbar, TBM_SETTICFREQ, 10, 0);
  SetWindowPos(r.hwndTrackbar, r.hwndEdit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

// Only large-format printers are rearranged. Every position comes from the saved template rects,
// so this must follow SaveControlRects, and a second call gives the same result.
void CAdvColorSettingDlg::ApplyLargeFormatLayout(TabPageContext* context) {
  if (!Model(context)->IsLargeFormatPrinter()) return;
  auto top = [this](int id) { return Saved(id).top; };
  auto bottom = [this](int id) { return Saved(id).bottom; };
  // Places control `id` at (x, y) with the size of control `sizeOf` (its own when 0).
  auto place = [this](int id, int x, int y, int sizeOf = 0) {
    HWND control = GetDlgItem(hwndDialog, id);
    if (!control) return;
    const SavedRect& size = Saved(sizeOf ? sizeOf : id);
    RECT r{x, y, x + size.width, y + size.height};
    MoveControl(control, &r, size.width, size.height, y);
  };
  auto placeSized = [this](int id, int height) {
    HWND control = GetDlgItem(hwndDialog, id);
    if (!control) return;
    const SavedRect& s = Saved(id);
    RECT r{s.left, s.top, s.right, s.top + height};
    MoveControl(control, &r, s.width, height, s.top);
  };
  // A slider row: the placeholder and the trackbar made over it.
  auto placeSlider = [&](int row, int x, int y) {
    int id = kAdvRows[row].placeholder;
    place(id, x, y);
    if (HWND trackbar = aSliders[row].hwndTrackbar) {
      const SavedRect& s = Saved(id);
      RECT r{x, y, x + s.width, y + s.height};
      MoveControl(trackbar, &r, s.width, s.height, y);
    }
  };
  // Both group boxes get the group's top plus the yellow slider's bottom as their height; for
  // example, a top of 10 and a bottom of 200 give 210.
  const int groupHeight = top(IDC_GB_ADV_COLORSETTING) + bottom(IDC_SLIDER_YELLOW);
  placeSized(IDC_GB_PREVIEW, groupHeight);
  placeSized(IDC_GB_ADV_COLORSETTING, groupHeight);
  place(IDC_STA_BEFOREIMAGE, Saved(IDC_STA_BEFOREIMAGE).left, top(IDC_GB_ADV_COLORSETTING) + 15);
  place(IDC_PREVIEW_BEFORE, Saved(IDC_PREVIEW_BEFORE).left, top(IDC_GB_ADV_COLORSETTING) + 28);
  place(IDC_STA_AFTERIMAGE, Saved(IDC_STA_AFTERIMAGE).left, top(IDC_SLIDER_CYAN) - 20, IDC_STA_BEFOREIMAGE);
  place(IDC_PREVIEW, Saved(IDC_PREVIEW).left, top(IDC_SLIDER_CYAN));
  // Each colour row takes another row's template position with an offset; for example, cyan goes
  // 20 units above the saturation slider's saved top.
  placeSlider(kCyan, Saved(IDC_SLIDER_SATURATION).left, top(IDC_SLIDER_SATURATION) - 20);
  placeSlider(kMagenta, Saved(IDC_SLIDER_COLORTONE).left, top(IDC_SLIDER_COLORTONE) - 10);
  placeSlider(kYellow, Saved(IDC_SLIDER_CYAN).left, top(IDC_SLIDER_CYAN) - 20);
  placeSlider(kBlack, Saved(IDC_SLIDER_CYAN).left, top(IDC_SLIDER_CYAN) + 40);
  auto keepX = [&](int id, int y) { place(id, Saved(id).left, y); };
  keepX(IDC_STA_CYAN, top(IDC_STA_SATURATION) - 20);
  keepX(IDC_EDIT_CYAN, top(IDC_EDIT_SATURATION) - 20);
  keepX(IDC_STA_MAGENTA, top(IDC_STA_COLORTONE) - 10);
  keepX(IDC_EDIT_MAGENTA, top(IDC_EDIT_COLORTONE) - 10);
  keepX(IDC_STA_YELLOW, top(IDC_STA_CYAN) - 20);
  keepX(IDC_EDIT_YELLOW, top(IDC_EDIT_CYAN) - 20);
  keepX(IDC_STA_BLACK, top(IDC_STA_CYAN) + 40);
  keepX(IDC_EDIT_BLACK, top(IDC_EDIT_CYAN) + 40);
  const int swatchX = Saved(IDC_CYAN_BMP).left;
  // Every swatch is sized like the cyan swatch.
  place(IDC_CYAN_BMP, swatchX, top(IDC_STA_SATURATION), IDC_CYAN_BMP);
  place(IDC_MAGENTA_BMP, swatchX, top(IDC_STA_COLORTONE) + 10, IDC_CYAN_BMP);
  place(IDC_YELLOW_BMP, swatchX, top(IDC_STA_CYAN), IDC_CYAN_BMP);
  place(IDC_BLACK_BMP, swatchX, top(IDC_STA_CYAN) + 60, IDC_CYAN_BMP);
  for (int id : {IDC_STA_CYAN_MIN, IDC_STA_CYAN_MAX, IDC_STA_ZERO3}) keepX(id, top(IDC_STA_MUTED) - 20);
  for (int id : {IDC_STA_MAGENTA_MIN, IDC_STA_MAGENTA_MAX, IDC_STA_ZERO4}) keepX(id, top(IDC_STA_COOLER) - 10);
  for (int id : {IDC_STA_YELLOW_MIN, IDC_STA_YELLOW_MAX, IDC_STA_ZERO5}) keepX(id, top(IDC_STA_CYAN_MIN) - 20);
  for (int id : {IDC_STA_BLACK_MIN, IDC_STA_BLACK_MAX, IDC_STA_ZERO6}) keepX(id, top(IDC_STA_CYAN_MIN) + 40);
  // OK and Cancel sit at the black slider's saved bottom, moved left by 50 and by 10.
  place(IDOK, Saved(IDOK).left - 50, bottom(IDC_SLIDER_BLACK));
  place(IDCANCEL, Saved(IDCANCEL).left - 10, bottom(IDC_SLIDER_BLACK));
}

// ---- Changes ----

void CAdvColorSettingDlg::UpdatePreview(HWND dialog) {
  // The engine takes -50..50 only. A position beyond it (a driver range such as -300..300) must
  // reach the engine as a value it refuses, so that the After picture stays unadjusted, and not as
  // its low byte, which may fall inside the range with another meaning (206 would become -50).
  auto value = [this](int row) {
    int position = aSliders[row].nPosition;
    return static_cast<int8_t>(position < -50 || position > 50 ? INT8_MIN : position);
  };
  // The engine takes the values in its own order, which is not the row order.
  engine.SetAdjustments(value(kSaturation), value(kBrightness), value(kColorTone), value(kBlack), value(kCyan),
                        value(kMagenta), value(kYellow));
  // The whole dialog is invalidated without erasing, so OnPaint redraws the swatches and both
  // pictures.
  if (GetDlgItem(dialog, IDC_PREVIEW)) InvalidateRect(dialog, nullptr, FALSE);
}

// Finds the row by its trackbar handle; an unknown handle changes no row, but the preview is still
// refreshed. Setting the edit's text raises EN_CHANGE, so OnEditChange sends the same position
// back to the trackbar.
void CAdvColorSettingDlg::OnSliderMoved(HWND trackbar, int position, HWND dialog) {
  for (int row = 0; row < kRows; ++row) {
    if (!trackbar || aSliders[row].hwndTrackbar != trackbar) continue;
    SetAdvNumber(aSliders[row].hwndEdit, position);
    aSliders[row].nPosition = position;
    break;
  }
  if (GetDlgItem(dialog, IDC_PREVIEW)) UpdatePreview(dialog);
}

// Text that is not an integer is rewritten to its leading number, for example "12a" to "12", with
// the caret at position 3, the end for three chars; the rewrite comes back here through EN_CHANGE.
// The trackbar clamps the value and nPosition is read back from it, so typing 80 on -50..50 stores
// 50 while the edit still shows 80. Empty text or "-" gives 0. A row without a trackbar keeps its
// position.
void CAdvColorSettingDlg::OnEditChange(HWND dialog, int row) {
  ColorSliderRecord& r = aSliders[row];
  WCHAR text[257] = {};
  GetWindowTextW(r.hwndEdit, text, 257);
  if (text[0] && !IsSignedInteger(text)) {
    SetAdvNumber(r.hwndEdit, ReadLeadingNumber(text));
    SendMessageW(r.hwndEdit, EM_SETSEL, 3, 3);
    GetWindowTextW(r.hwndEdit, text, 257);
  }
  int value = ReadLeadingNumber(text);
  if (r.hwndTrackbar) {
    SendMessageW(r.hwndTrackbar, TBM_SETPOS, TRUE, value);
    r.nPosition = static_cast<int>(SendMessageW(r.hwndTrackbar, TBM_GETPOS, 0, 0));
  }
  if (GetDlgItem(dialog, IDC_PREVIEW)) UpdatePreview(dialog);
}

// Corrects only the edit's text. "-" and empty text become "0", and a value out of range is set to
// the nearer limit; for example, 80 on -50..50 becomes "50". The new text raises EN_CHANGE, which
// updates the slider.
void CAdvColorSettingDlg::OnEditKillFocus(int row) {
  ColorSliderRecord& r = aSliders[row];
  WCHAR text[257] = {};
  GetWindowTextW(r.hwndEdit, text, 257);
  if (lstrcmpW(text, u"-") == 0) SetAdvNumber(r.hwndEdit, 0);
  if (!text[0]) {
    SetAdvNumber(r.hwndEdit, 0);
    return;
  }
  int value = ReadLeadingNumber(text);
  if (value < r.nMin) {
    SetAdvNumber(r.hwndEdit, r.nMin);
  } else if (value > r.nMax) {
    SetAdvNumber(r.hwndEdit, r.nMax);
  }
}

// Writes all seven positions, including those of hidden rows, which keep their loaded values.
// Large-format printers also select, for each colour, the option whose keyword is the decimal
// position; for example, cyan at 25 selects "25" on QXCyanBrightness. The result of the selection
// is not checked.
void CAdvColorSettingDlg::SaveValues(TabPageContext* context) {
  BYTE* work = Work(context);
  for (int row = 0; row < kRows; ++row) Put<int32_t>(work, kAdvOffsets[row], aSliders[row].nPosition);
  if (!Model(context)->IsLargeFormatPrinter()) return;
  for (int i = 0; i < 4; ++i) {
    CHAR narrow[16];
    WCHAR keyword[16];
    std::snprintf(narrow, sizeof(narrow), "%d", aSliders[kCyan + i].nPosition);
    int n = 0;
    for (; narrow[n]; ++n) keyword[n] = static_cast<WCHAR>(narrow[n]);
    keyword[n] = 0;
    SelectOptionByKeyword(Param(context), kBrightnessFeatures[i], keyword, OEMCUIP_DOCPROP);
  }
}

// ---- Help ----

void CAdvColorSettingDlg::FillHelpIds(DWORD* table) {
  int n = 0;
  auto add = [&](int control, DWORD help) {
    if (n >= kHelpPairs - 1) return;
    table[n * 2] = static_cast<DWORD>(control);
    table[n * 2 + 1] = help;
    ++n;
  };
  add(IDD_DLG_ADV_COLOR_SETTING, static_cast<DWORD>(-1));
  for (const AdvRowControls& row : kAdvRows) {
    for (int id : {row.label, row.edit, row.zero, row.low, row.high, row.swatch, row.placeholder}) {
      if (id) add(id, row.help);
    }
  }
  add(IDC_PREVIEW, 15450);
  add(IDC_GB_PREVIEW, 15450);
  add(IDC_STA_AFTERIMAGE, 15450);
  add(IDC_GB_ADV_COLORSETTING, static_cast<DWORD>(-1));
  add(IDC_PREVIEW_BEFORE, static_cast<DWORD>(-1));
  add(IDC_STA_BEFOREIMAGE, static_cast<DWORD>(-1));
  table[n * 2] = 0;
  table[n * 2 + 1] = 0;
}

// ---- Procedure ----

INT_PTR CALLBACK AdvColorSettingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    // lParam carries the TabPageContext. It is stored in DWLP_USER only after setup succeeds, so a
    // failed init leaves later messages with no context. The steps below run in the order their
    // data needs: handles, ranges, values, saved rects, sliders, then the layout.
    if (msg == WM_INITDIALOG) {
      auto* context = reinterpret_cast<TabPageContext*>(lParam);
      CAdvColorSettingDlg* self = context && context->featureModel ? AdvDialogOf(context) : nullptr;
      auto* sheet = self ? static_cast<POEMUIPSPARAM>(self->m_sheetParams) : nullptr;
      if (!self || !sheet || !sheet->pOEMDM) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      self->m_devmode = sheet->pPublicDM;
      self->hUiTextModule = context->plugin ? context->plugin->UiModule() : nullptr;
      self->GetControls(dialog);
      self->SetTexts();
      self->InitSliderRanges(dialog, context);
      self->LoadValues(context, dialog);
      self->SaveControlRects();
      self->ShowAvailableRows(context);
      self->ApplyLargeFormatLayout(context);
      if (GetDlgItem(dialog, IDC_PREVIEW)) self->UpdatePreview(dialog);
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
      return FALSE;
    }
    // Every other message returns FALSE and is left to the default dialog handling.
    if (msg != WM_COMMAND && msg != WM_HSCROLL && msg != WM_PAINT && msg != WM_HELP && msg != WM_CONTEXTMENU &&
        msg != WM_CLOSE) {
      return FALSE;
    }
    auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    CAdvColorSettingDlg* self = context ? AdvDialogOf(context) : nullptr;
    auto* sheet = self ? static_cast<POEMUIPSPARAM>(self->m_sheetParams) : nullptr;
    // WM_CLOSE ends the dialog even when no context was stored.
    if (msg == WM_CLOSE) {
      // Closing from the title bar answers OK to the Color tab and stores nothing.
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    // Painting and scrolling proceed without the sheet check. Commands and help need pOEMDM,
    // because the help path is read from it.
    if (!self || ((msg == WM_COMMAND || msg == WM_HELP || msg == WM_CONTEXTMENU) && (!sheet || !sheet->pOEMDM))) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    switch (msg) {
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDOK && code == BN_CLICKED) {
          self->SaveValues(context);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        // Cancel ends without SaveValues, so the working devmode keeps its earlier values; slider
        // and edit changes touched only aSliders and the engine.
        if (id == IDCANCEL && code == BN_CLICKED) {
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        }
        // Routes an edit's notifications to its row by control id.
        for (int row = 0; row < CAdvColorSettingDlg::kRows; ++row) {
          if (id != kAdvRows[row].edit) continue;
          if (code == EN_CHANGE) self->OnEditChange(dialog, row);
          if (code == EN_KILLFOCUS) self->OnEditKillFocus(row);
        }
        return FALSE;
      }
      case WM_HSCROLL: {
        // For a trackbar, lParam is its handle, and the position is read from the trackbar itself.
        auto trackbar = reinterpret_cast<HWND>(lParam);
        int position = trackbar ? static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0)) : 0;
        self->OnSliderMoved(trackbar, position, dialog);
        return FALSE;
      }
      case WM_PAINT: self->OnPaint(dialog, context); return FALSE;
      case WM_HELP:
      case WM_CONTEXTMENU: {
        DWORD table[CAdvColorSettingDlg::kHelpPairs * 2] = {};
        self->FillHelpIds(table);
        // The help file path is a wide string stored inside the private devmode at kOffHelpPath.
        auto* helpFile = reinterpret_cast<LPCWSTR>(static_cast<BYTE*>(sheet->pOEMDM) + kOffHelpPath);
        CTabData::ShowPageHelp(dialog, msg, wParam, lParam, helpFile, table);
        return FALSE;
      }
    }
    return FALSE;
  });
}
