// CFeatureModel: the fix-up rules that the device description cannot state: scaling and poster
// queries, marker texts, finishing codes, tab positions and the RAW-spooling decision.
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "CFeatureModel.h"
#include "FeatureModelUtil.h"

using featuremodel::Get32;
using namespace PrivateDevmode;

// fit 1 gives 1 at any scale; fit 0 gives 0 at exactly 100 and 2 otherwise; any other fit value
// gives 0.
int CFeatureModel::GetScalingMode(DWORD fit, DWORD scale) {
  if (fit == 1) return 1;
  if (fit == 0) return scale == 100 ? 0 : 2;
  return 0;
}

// Codes 1 to 3 give 3 to 5; any other code, including 0, gives 2.
int CFeatureModel::GetPosterTiles(int code) {
  switch (code) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    default: return 2;
  }
}

// names holds count fixed slots of 24 WCHARs each, so slot i starts at names + 24*i (slot 2 at
// 48). Each slot is copied into a 25-character zeroed buffer, so a name that fills all 24 still
// ends in a terminator.
BOOL CFeatureModel::IsBinName(const WCHAR* names, DWORD count, LPCWSTR text) {
  if (!names || !text) return FALSE;
  for (DWORD i = 0; i < count; ++i) {
    WCHAR name[25] = {};
    std::memcpy(name, names + 24 * i, 24 * sizeof(WCHAR));
    if (lstrcmpW(name, text) == 0) return TRUE;
  }
  return FALSE;
}

// Null entries are skipped, and the comparison is case-sensitive.
BOOL CFeatureModel::IsStringInList(WCHAR** texts, DWORD count, LPCWSTR text) {
  if (!texts || !text) return FALSE;
  for (DWORD i = 0; i < count; ++i) {
    if (texts[i] && lstrcmpW(texts[i], text) == 0) return TRUE;
  }
  return FALSE;
}

BOOL CFeatureModel::HasMarkerPrefix(LPCWSTR text) {
  WCHAR marker[4];
  // The marker is built at run time as two characters of code 60 followed by a space, and it is
  // searched for anywhere in the text, not only at its start.
  wnsprintfW(marker, std::size(marker), u"%c%c ", 60, 60);
  return text && featuremodel::Contains(text, marker);
}

BOOL CFeatureModel::RemoveMarkerPrefix(WCHAR* text) {
  if (!HasMarkerPrefix(text)) return FALSE;
  // The marker is taken to open the text: its first three characters go.
  size_t n = 0;
  while (n < 256 && text[n]) ++n;
  if (n < 3) return FALSE;
  std::memmove(text, text + 3, (n - 3) * sizeof(WCHAR));
  text[n - 3] = 0;
  return TRUE;
}

int CFeatureModel::GetPunchingCode() {
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"Punching", &option) != HR_OK) return 0;
  int code = 0;
  // Default and any unlisted option both give 0; the comparison ignores case.
  const std::pair<const char16_t*, int> rows[] = {{u"Default", 0}, {u"Left", 1}, {u"Right", 2}, {u"Top", 3}};
  for (const auto& [name, value] : rows) {
    if (_wcsicmp(option, name) == 0) code = value;
  }
  LocalFree(option);
  return code;
}

int CFeatureModel::GetFoldingCode() {
  WCHAR* option = nullptr;
  if (GetFeatureOption(m_param, u"Folding", &option) != HR_OK) return 0;
  int code = 0;
  // Codes 4 and 5 never come out of this table; unlisted options give 0.
  const std::pair<const char16_t*, int> rows[] = {{u"Default", 0},        {u"TriFoldInward", 1},  {u"TriFoldOutward", 2},
                                                  {u"ZFold", 3},          {u"HalfFoldInward", 6}, {u"HalfFoldOutward", 7},
                                                  {u"FoldAndStitch", 8}};
  for (const auto& [name, value] : rows) {
    if (_wcsicmp(option, name) == 0) code = value;
  }
  LocalFree(option);
  return code;
}

// Places a property-sheet tab by kind. It starts from a full set (paper 0 through services 7,
// count 9); each absent tab moves the later ones down one and lowers the count, and a shown
// shortcuts tab moves all the others up one. E.g. no colour tab, every other tab present, not
// large-format, shortcuts shown: accounting becomes 5+1 = 6, and count ends at 8.
int CFeatureModel::GetTabIndex(const BYTE* pdm, int kind) {
  if (!pdm) return 0;
  int paper = 0, effects = 1, finishing = 2, output = 3, storage = 4, color = 5, accounting = 6, services = 7,
      count = 9, shortcuts = 0;
  // The colour tab counts as present when colour mode is 2, unless enhanced PCL5 is on and its tab
  // field is also 2.
  bool colorTab = Get32(pdm, kOffColorMode) == 2 && !(Get32(pdm, kOffEnhancedPcl5) != 0 && Get32(pdm, kOffEnhancedPcl5Tab) == 2);
  if (!colorTab) {
    accounting = 5;
    services = 6;
    count = 8;
  }
  if (!m_accountingTab) {
    --count;
    --services;
  }
  if (!IsJobStorageActive(pdm)) {
    --count;
    --color;
    --accounting;
    --services;
  }
  if (!m_outputTab) {
    --count;
    --storage;
    --color;
    --accounting;
    --services;
  }
  DWORD layout = Get32(pdm, kOffAdvancedMode);
  // For layouts 1 and 2 on a printer that is not large-format, output and the later tabs move down
  // one, and finishing takes position 1, the same as effects.
  if (!IsLargeFormatPrinter() && (layout == 1 || layout == 2)) {
    --count;
    --output;
    --storage;
    --color;
    --accounting;
    --services;
    paper = 0;
    finishing = 1;
  }
  if (Get32(pdm, kOffShortcutShown) != 0) {
    for (int* position : {&paper, &effects, &finishing, &output, &storage, &color, &accounting, &services}) ++*position;
    shortcuts = 0;
  } else {
    --count;
  }
  // Kinds 2 and 3 both give storage; the shortcuts position is always 0, and kind 8 and unknown
  // kinds give 0 too.
  switch (kind) {
    case 1: return color;
    case 2:
    case 3: return storage;
    case 4: return output;
    case 5: return finishing;
    case 6: return effects;
    case 7: return paper;
    case 9: return shortcuts;
    case 10: return services;
    case 11: return accounting;
    case 12: return count;
    default: return 0;
  }
}

// Writes 1 into both the working devmode and the OEM devmode when no blocking condition holds, 0
// otherwise, and returns that value. A missing or unreadable QXEnableRAWSpooling feature also
// gives 0.
int CFeatureModel::DecideRawSpooling() {
  BYTE* pdm = m_workingDevmode;
  BYTE* oem = OemDm();
  auto store = [&](int r) {
    featuremodel::Put32(pdm, kOffRawSpooling, static_cast<DWORD>(r));
    if (oem) featuremodel::Put32(oem, kOffRawSpooling, static_cast<DWORD>(r));
    return r;
  };
  WCHAR* option = nullptr;
  if (!oem || !m_param || !m_param->pPublicDM || GetFeatureOption(m_param, u"QXEnableRAWSpooling", &option) != HR_OK) {
    return store(0);
  }
  LocalFree(option);
  // The option of a feature, compared without regard to case; false when it cannot be read.
  auto is = [&](LPCWSTR feature, std::initializer_list<LPCWSTR> values) {
    WCHAR* current = nullptr;
    if (GetFeatureOption(m_param, feature, &current) != HR_OK) return false;
    bool match = false;
    for (LPCWSTR value : values) match = match || _wcsicmp(current, value) == 0;
    LocalFree(current);
    return match;
  };
  // True only when the feature can be read and differs from value, so an unreadable feature does
  // not block.
  auto readableAndNot = [&](LPCWSTR feature, LPCWSTR value) {
    WCHAR* current = nullptr;
    if (GetFeatureOption(m_param, feature, &current) != HR_OK) return false;
    bool other = _wcsicmp(current, value) != 0;
    LocalFree(current);
    return other;
  };
  // PostScript never spools RAW on a large-format printer, or when the two devmode media fields
  // differ.
  if (m_pdl == PDL_PS && (IsLargeFormatPrinter() || Get32(pdm, kOffTrackedMedia) != Get32(pdm, kOffPairMedia))) {
    return store(0);
  }
  POPTITEM order = nullptr;
  bool backToFront = FindOptItemByDMPubID(m_param, DMPUB_PAGEORDER, 0, &order) == HR_OK && order->Sel == 1;
  WORD duplex = 0;
  // The duplex field is two bytes and is copied with memcpy; only a value of 1 lets RAW spooling
  // through.
  std::memcpy(&duplex, pdm + kOffDuplex, 2);
  // More than one copy blocks only when DeviceIsMopier reads NOTINSTALLED or FALSE, and job
  // retention blocks only when it reads INSTALLED or TRUE; an unreadable DeviceIsMopier blocks
  // neither.
  bool notMopier = is(u"DeviceIsMopier", {u"NOTINSTALLED", u"FALSE"});
  bool mopier = is(u"DeviceIsMopier", {u"INSTALLED", u"TRUE"});
  bool blocked = is(u"QXEmulateBrevistoMargins", {u"TRUE"}) || is(u"QXSymmetricMargins", {u"TRUE"}) ||
                 is(u"QXMinimizeMargins", {u"TRUE"}) || backToFront || is(u"FaceControl", {u"FaceUp"}) ||
                 Get32(pdm, kOffStraightPath) != 0 || is(u"QXPosterPrinting", {u"TRUE"}) ||
                 Get32(pdm, kOffPagesPerSheet) != 1 || Get32(pdm, kOffScalePercent) != 100 ||
                 Get32(pdm, kOffFitToOther) != 0 || Get32(pdm, kOffWatermarkOn) != 0 ||
                 Get32(pdm, kOffDiffFirstPage) != 0 || duplex != 1 || Get32(pdm, kOffManualDuplex) != 0 ||
                 (notMopier && m_param->pPublicDM->dmCopies != 1) || is(u"AlternateLetterHead", {u"TRUE"}) ||
                 is(u"QXSpeedMech", {u"TRUE"}) || readableAndNot(u"QXContrast", u"On") ||
                 readableAndNot(u"QXBrightfill", u"On") || readableAndNot(u"QXSharpness", u"On") ||
                 readableAndNot(u"QXSmoothing", u"On") || readableAndNot(u"QXRedEyeReduction", u"Off") ||
                 readableAndNot(u"QXKeenedge", u"Off") || (mopier && Get32(pdm, kOffJobRetentionMode) != 0);
  return store(blocked ? 0 : 1);
}
