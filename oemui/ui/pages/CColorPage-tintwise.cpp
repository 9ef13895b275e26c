// CColorPage: the automatic colour matching (its settings, their defaults and their write into the
// core driver) and the tab's layout when features are missing.
#include "CColorPage.h"
#include "ColorPageUtil.h"
#include "color/CColorSettingsSheet.h"

using namespace colorpage;

namespace {

// The position of the setting's default among the option nodes after it (the count of options
// before the first one named like the default); the run's length when none is.
LONG DefaultPosition(const TintwiseNode* setting) {
  // Counts the kind-3 nodes that directly follow the setting until one's name equals the setting's
  // tag. Options Low, Normal, High with tag Normal give 1, and a tag matching none of them gives
  // 3. The walk stops at the first node of another kind or at the list's end, so a setting with no
  // options after it gives 0.
  LONG count = 0;
  for (const TintwiseNode* n = setting->next; n && n->kind == 3; n = n->next) {
    if (lstrcmpW(n->name, setting->tag) == 0) break;
    ++count;
  }
  return count;
}

}  // namespace

// Puts every kind-2 node of the model's list back on its default position; nodes of other kinds
// keep their values.
void CColorPage::ResetTintwiseDefaults(TabPageContext* context) {
  for (TintwiseNode* n = Model(context)->m_tintwiseHead; n; n = n->next) {
    if (n->kind == 2) n->value = DefaultPosition(n);
  }
}

// Returns 1 when each kind-2 node holds its default position, so an empty list, or one without
// settings, counts as at defaults; the first setting that differs gives 0.
int CColorPage::IsTintwiseAtDefaults(const TintwiseNode* head) {
  for (const TintwiseNode* n = head; n; n = n->next) {
    if (n->kind == 2 && n->value != DefaultPosition(n)) return 0;
  }
  return 1;
}

int CColorPage::IsTintwiseChanged(TabPageContext* context) {
  const TintwiseNode* baseline = Model(context)->m_baselineHead;
  // The current and baseline lists are walked in step and compared by position only, so they must
  // hold the same nodes in the same order. The walk ends with the shorter list, and nodes past its
  // end are never compared.
  for (const TintwiseNode* n = Model(context)->m_tintwiseHead; n && baseline; n = n->next, baseline = baseline->next) {
    if (n->value != baseline->value) return 1;
  }
  return 0;
}

void CColorPage::WriteTintwiseItems(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  // The work devmode's flag is 1 when RunColorSettingsSheet found every setting at its default,
  // and that selects option 0 of QXTintwise; any other value selects option 1.
  if (HasFeature(context, u"QXTintwise")) {
    Select(context, u"QXTintwise", Get<DWORD>(Work(context), kOffTintwise) == 1 ? 0 : 1);
  }
  // A kind-1 node names the group for the kind-2 nodes after it, kept to 80 characters; settings
  // before any group node get an empty group.
  WCHAR group[81] = {};
  for (const TintwiseNode* n = model->m_tintwiseHead; n; n = n->next) {
    if (n->kind == 1) lstrcpynW(group, n->name, 81);
    if (n->kind == 2) SelectTintwiseSubItem(context, group, n->name, n);
  }
}

int CColorPage::SelectTintwiseSubItem(TabPageContext* context, LPCWSTR group, LPCWSTR setting,
                                      const TintwiseNode* node) {
  static const WCHAR kPrefix[] = u"QXTintwise";
  // The keyword is the prefix, group and setting joined by two underscores, plus a terminator, and
  // this total may be at most 256. Group Photo and setting Tone give 10 + 5 + 4 + 3 = 22.
  if (lstrlenW(kPrefix) + lstrlenW(group) + lstrlenW(setting) + 3 > 256) return 0;
  WCHAR keyword[260];
  wnsprintfW(keyword, std::size(keyword), u"%s_%s_%s", kPrefix, group, setting);
  POPTITEM item = Item(context, keyword);
  if (!item) return 0;
  // Node values are positions among the setting's options, while the item's selections sit 3
  // further on, so value 1 selects 4. Select is called only when the item shows something else.
  LONG wanted = node->value + 3;
  if (item->Sel != wanted) Select(context, keyword, static_cast<int>(wanted));
  return 1;
}

void CColorPage::RunColorSettingsSheet(HWND dialog, TabPageContext* context) {
  DWORD result = 0;
  CommonPropertySheetUIW(dialog, &ColorSettingsSheetProc, reinterpret_cast<LPARAM>(context), &result);
  // After the sub-sheet closes, automatic means every setting is at its default. The radio pair
  // and the work devmode's flag both follow that, and WriteTintwiseItems later turns the flag into
  // the QXTintwise selection.
  const bool automatic = IsTintwiseAtDefaults(Model(context)->m_tintwiseHead) != 0;
  CheckRadioButton(dialog, cid::kAutomatic, cid::kManual, automatic ? cid::kAutomatic : cid::kManual);
  Put<DWORD>(Work(context), kOffTintwise, automatic ? 1 : 0);
}

// ---- Layout ----

void CColorPage::ArrangeGrayscaleBox(TabPageContext* context) {
  // Every move starts from the rectangles as recorded: they are never changed.
  const Rect& gray = m_rects[cid::kGrayscale];
  int startY = gray.rect.top;
  // Without colour matching the grayscale box moves up to the Automatic radio's top, and the
  // radios below it follow from there; otherwise they follow from the box's recorded top.
  if (!HasFeature(context, u"QXTintwise")) {
    startY = m_rects[cid::kAutomatic].rect.top;
    MoveControl(Control(cid::kGrayscale), &gray.rect, gray.width, gray.height, startY);
  }
  ArrangeGrayscaleRadios(context, startY);
}

void CColorPage::ArrangeGrayscaleRadios(TabPageContext* context, int startY) {
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  // When the grayscale feature's option keywords cannot be read, no radio moves.
  if (Model(context)->GetFeatureOptionKeywords(Param(context), GrayscaleFeature(context), &keywords, &count, kDocMode) !=
      HR_OK) {
    return;
  }
  auto has = [&](LPCWSTR option) {
    for (DWORD i = 0; i < count; ++i) {
      if (keywords[i] && lstrcmpW(keywords[i], option) == 0) return true;
    }
    return false;
  };
  // Gaps are indexed by the radio's position in kRadios, not by the control above it. With
  // HighQuality missing and BlackOnly present, BlackOnly lands at startY + HighQuality's height +
  // 6.
  const int gap[3] = {m_rects[cid::kGrayscale].height + 9, m_rects[cid::kHighQuality].height + 6,
                      m_rects[cid::kBlackOnly].height + 6};
  static const struct {
    LPCWSTR option;
    int id;
  } kRadios[] = {{u"HighQuality", cid::kHighQuality}, {u"BlackOnly", cid::kBlackOnly}, {u"PhotoCopy", cid::kPhotoCopy}};
  // Each radio present follows the last one moved (the grayscale box for the first).
  int previous = startY;
  for (int i = 0; i < 3; ++i) {
    if (!has(kRadios[i].option)) continue;
    const Rect& r = m_rects[kRadios[i].id];
    const int y = previous + gap[i];
    MoveControl(Control(kRadios[i].id), &r.rect, r.width, r.height, y);
    previous = y;
  }
  CDriverHelper::FreeStringArray(keywords, count);
}

void CColorPage::ArrangeSepiaBox(TabPageContext* context) {
  const Rect& sepia = m_rects[cid::kSepia];
  const Rect& gray = m_rects[cid::kGrayscale];
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  // Only the call's success and the option count are kept; the keyword array is freed at once.
  const bool grayFeature = Model(context)->GetFeatureOptionKeywords(Param(context), GrayscaleFeature(context),
                                                                    &keywords, &count, kDocMode) == HR_OK;
  CDriverHelper::FreeStringArray(keywords, count);
  int top = sepia.rect.top;
  if (HasFeature(context, u"QXTintwise")) {
    if (!grayFeature) top = gray.rect.top;
  } else if (grayFeature) {
    top = gray.rect.top;
    // Without colour matching the sepia box goes under the grayscale box, lower for more options.
    // A 20-high grayscale box with 4 options puts sepia 50 below the box's top, and with 3 options
    // 33 below; other counts put it at the box's top.
    if (count == 4) top += gray.height + 30;
    if (count == 3) top += gray.height + 13;
  }
  // Without colour matching and without the grayscale feature the box keeps its template place.
  MoveControl(Control(cid::kSepia), &sepia.rect, sepia.width, sepia.height, top);
}

void CColorPage::ArrangeWithoutInks(TabPageContext* context) {
  // Runs only when the CMYK inks feature is absent; each control is placed from its recorded
  // rectangle with only its left edge changed.
  if (HasFeature(context, u"CMYKInks")) return;
  const LONG sepiaLeft = m_rects[cid::kSepia].rect.left;
  const int spaceWidth = m_rects[cid::kColorSpace].width;
  auto moveTo = [&](int id, LONG left) {
    const Rect& r = m_rects[id];
    RECT moved = r.rect;
    moved.left = left;
    MoveControl(Control(id), &moved, r.width, r.height, r.rect.top);
  };
  // The colour space combo takes the sepia box's left edge, and the four controls below are
  // right-aligned with its right edge, sepiaLeft + spaceWidth.
  moveTo(cid::kColorSpace, sepiaLeft);
  for (int id : {cid::kIntent, cid::kCartridges, cid::kProfileName, cid::kEmulation}) {
    moveTo(id, sepiaLeft + spaceWidth - m_rects[id].width);
  }
  // The labels take the CMYK inks box's left edge as their base, moved by the colour space width
  // less the intent combo's width.
  const LONG labelLeft = m_rects[cid::kCmykInks].rect.left + spaceWidth - m_rects[cid::kIntent].width;
  for (int id : {cid::kIntentLabel, cid::kCartridgeLabel, cid::kIcmLabel}) moveTo(id, labelLeft);
  moveTo(cid::kEmulationLabel, sepiaLeft + spaceWidth - m_rects[cid::kEmulation].width);
  moveTo(cid::kColorManagement, m_rects[cid::kColorOptions].rect.left);
  const Rect& options = m_rects[cid::kColorOptions];
  // The options box keeps its place and loses 25 of its height.
  MoveControl(Control(cid::kColorOptions), &options.rect, options.width, options.height - 25, options.rect.top);
  POPTITEM advanced = Item(context, u"QXAdvancedColorSetting");
  // The Advanced button takes the PhotoCopy radio's top only when QXAdvancedColorSetting exists
  // with selection 0.
  if (advanced && advanced->Sel == 0) {
    const Rect& a = m_rects[cid::kAdvanced];
    MoveControl(Control(cid::kAdvanced), &a.rect, a.width, a.height, m_rects[cid::kPhotoCopy].rect.top);
  }
}
