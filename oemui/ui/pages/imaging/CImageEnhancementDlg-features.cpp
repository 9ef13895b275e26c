// CImageEnhancementDlg: the photo-fix features' current options into the dialog's choices and the
// choices back as option indexes.
#include <cstdint>

#include "../PaperMediaUtil.h"
#include "CImageEnhancementDlg.h"
#include "ImageEnhancementFeatures.h"

using namespace pq;
using namespace imaging;

namespace {

// Slots of the model's selection baseline that CheckChanged compares the two on/off features
// against.
constexpr int kRedEyeBaseline = 17;
constexpr int kKeenedgeBaseline = 18;

// The display name of a feature's item (null without a text name).
LPCWSTR ImagingItemName(TabPageContext* context, LPCWSTR feature) {
  // Null when the feature has no item or the item's name is not text.
  POPTITEM item = Item(context, feature);
  return item && featuremodel::IsText(item->pName) ? item->pName : nullptr;
}

// A null button reads as not selected.
bool Selected(HWND button) { return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

// Reads up to `count` decimal numbers separated by '_', each with optional leading whitespace and
// sign. For example, "12_-3_x" with count 4 stores 12 and -3, then returns 2. Slots past the count
// read keep their old values.
int CImageEnhancementDlg::ReadPictureNumbers(LPCWSTR name, int* numbers, int count) {
  if (!name || !numbers) return 0;
  const WCHAR* p = name;
  int read = 0;
  for (; read < count; ++read) {
    if (read > 0) {
      if (*p != u'_') break;
      ++p;
    }
    while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r' || *p == u'\v' || *p == u'\f') ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    if (*p < u'0' || *p > u'9') break;
    int64_t value = 0;
    bool outside = false;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
      // Accumulation stops past 2^32, so the int64 cannot overflow on long digit runs.
      if (value <= INT64_C(4294967296)) value = value * 10 + (*p - u'0');
      if (value > INT64_C(2147483648)) outside = true;
    }
    if (negative) value = -value;
    // Values outside the int range become 0 but still count as read. -2147483648 is kept as
    // INT32_MIN, while 2147483648 becomes 0.
    if (outside || value > INT32_MAX || value < INT32_MIN) value = 0;
    numbers[read] = static_cast<int>(value);
  }
  return read;
}

void CImageEnhancementDlg::LoadFromFeatures(TabPageContext* context, HWND dialog) {
  WCHAR option[256];
  // Business mode must be set here, before SetTexts chooses the texts by it.
  bBusinessMode = ReadOption(context, u"QXImagivo", option) && lstrcmpW(option, u"QXBusinessPrinting") == 0 ? 1 : 0;

  // Red-eye removal: a device without it shows picture 194 and no choice.
  if (!ReadOption(context, u"QXRedEyeReduction", option)) {
    anPicture[kRedEye] = 194;
    for (HWND w : {hwndRedEyeOn, hwndRedEyeOff, hwndRedEyeGroup}) {
      if (w) ShowWindow(w, SW_HIDE);
    }
  } else {
    // The item name gives the off picture in slot 0 and the on picture in slot 1. Any option other
    // than "Off" counts as on.
    ReadPictureNumbers(ImagingItemName(context, u"QXRedEyeReduction"), anRedEyePicture, 2);
    bool off = lstrcmpW(option, u"Off") == 0;
    anPicture[kRedEye] = anRedEyePicture[off ? 0 : 1];
    CheckRadioButton(dialog, IDC_ONREDEYE, IDC_OFFREDEYE, off ? IDC_OFFREDEYE : IDC_ONREDEYE);
  }

  if (ReadOption(context, u"QXKeenedge", option)) {
    ReadPictureNumbers(ImagingItemName(context, u"QXKeenedge"), anKeenedgePicture, 2);
    bool off = lstrcmpW(option, u"Off") == 0;
    anPicture[kKeenedge] = anKeenedgePicture[off ? 0 : 1];
    CheckRadioButton(dialog, IDC_ONKEENEDGE, IDC_OFFKEENEDGE, off ? IDC_OFFKEENEDGE : IDC_ONKEENEDGE);
  }

  static const LPCWSTR kLevels[4] = {u"On", u"Low", u"Medium", u"High"};
  // Each level feature's name carries four pictures. "Off" ticks Automatic, shows picture slot 2,
  // sets level 0 and disables the level controls.
  for (const LevelFeature& f : kLevelFeatures) {
    if (!ReadOption(context, f.keyword, option)) continue;
    ReadPictureNumbers(ImagingItemName(context, f.keyword), this->*f.pictures, 4);
    HWND automatic = GetDlgItem(dialog, f.automatic);
    if (lstrcmpW(option, u"Off") == 0) {
      SendMessageW(automatic, BM_SETCHECK, BST_CHECKED, 0);
      anPicture[f.picture] = (this->*f.pictures)[2];
      EnableLevelControls(dialog, f, false);
      this->*f.level = 0;
      continue;
    }
    SendMessageW(automatic, BM_SETCHECK, BST_UNCHECKED, 0);
    EnableLevelControls(dialog, f, true);
    // An option that names no level shows the first.
    int level = 1;
    // "On" and any unknown option both give level 1. The named levels give 1 to 4, which is both
    // the slider position and the picture slot plus one.
    for (int i = 0; i < 4; ++i) {
      if (lstrcmpW(option, kLevels[i]) == 0) level = i + 1;
    }
    anPicture[f.picture] = (this->*f.pictures)[level - 1];
    SendMessageW(GetDlgItem(dialog, f.slider), TBM_SETPOS, TRUE, level);
    this->*f.level = level;
  }
}

void CImageEnhancementDlg::CheckChanged(TabPageContext* context, HWND dialog) {
  const int* baseline = Model(context)->m_selectionBaseline;
  // A feature without an item never counts as changed. Once set, bChanged is never cleared here.
  auto differs = [&](LPCWSTR feature, int index, int at) { return Item(context, feature) && baseline[at] != index; };
  bool changed = differs(u"QXRedEyeReduction", Selected(GetDlgItem(dialog, IDC_ONREDEYE)) ? 1 : 0, kRedEyeBaseline) ||
                 differs(u"QXKeenedge", Selected(GetDlgItem(dialog, IDC_ONKEENEDGE)) ? 1 : 0, kKeenedgeBaseline);
  for (const LevelFeature& f : kLevelFeatures) changed = changed || differs(f.keyword, this->*f.level, f.baseline);
  if (changed) bChanged = 1;
}

void CImageEnhancementDlg::SaveToFeatures(TabPageContext* context, HWND dialog) {
  CFeatureModel* model = Model(context);
  // Saves only features that have an item. The recorded red-eye and focus values follow only a
  // successful save.
  auto save = [&](LPCWSTR feature, int index) {
    if (!Item(context, feature)) return false;
    model->SelectOptionByIndex(Param(context), feature, index, kDocMode);
    return true;
  };
  int redEye = Selected(GetDlgItem(dialog, IDC_ONREDEYE)) ? 1 : 0;
  if (save(u"QXRedEyeReduction", redEye)) model->m_recorded.redEye = redEye;
  int keenedge = Selected(GetDlgItem(dialog, IDC_ONKEENEDGE)) ? 1 : 0;
  if (save(u"QXKeenedge", keenedge)) model->m_recorded.focus = keenedge;
  // A ticked Automatic box saves index 0; otherwise the stored level is saved. The order of
  // kLevelFeatures is brightfill, contrast, sharpness, smoothing, as the save calls below map
  // them.
  auto level = [&](int at) {
    const LevelFeature& f = kLevelFeatures[at];
    return Selected(GetDlgItem(dialog, f.automatic)) ? 0 : this->*f.level;
  };
  save(u"QXContrast", level(1));
  save(u"QXSmoothing", level(3));
  save(u"QXSharpness", level(2));
  save(u"QXBrightfill", level(0));
}
