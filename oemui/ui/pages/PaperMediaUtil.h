// Small helpers the document tabs' files share: the page block's parts, feature reads and
// selections by keyword (with the PostScript twins), texts with their English fallbacks, control
// states, the preview's repaint and the parts of its state every tab fills alike, and the help id
// of a locked item.
#pragma once

#include <cstring>

#include "../features/CFeatureModel.h"
#include "../features/CHelperXmlRules.h"
#include "../features/FeatureModelUtil.h"
#include "CPaperMediaPage.h"
#include "CUIPlugin.h"
#include "PrivateDevmode.h"
#include "platform/PrintOemUI.h"

namespace pq {

using namespace PrivateDevmode;
using Ids = int;
namespace id = PaperQualityIds;

constexpr DWORD kDocMode = OEMCUIP_DOCPROP;

inline CFeatureModel* Model(TabPageContext* c) { return c->featureModel; }
inline POEMCUIPPARAM Param(TabPageContext* c) { return c->featureModel ? c->featureModel->m_param : nullptr; }
inline BYTE* Work(TabPageContext* c) { return c->featureModel->m_workingDevmode; }
inline POEMUIPSPARAM Sheet(TabPageContext* c) {
  return c && c->tab ? static_cast<POEMUIPSPARAM>(c->tab->m_sheetParams) : nullptr;
}
// The sheet's private devmode (pOEMDM of the sheet parameters), else the tree's.
inline BYTE* Pdm(TabPageContext* c) {
  if (POEMUIPSPARAM s = Sheet(c); s && s->pOEMDM) return static_cast<BYTE*>(s->pOEMDM);
  POEMCUIPPARAM p = Param(c);
  return p ? static_cast<BYTE*>(p->pOEMDM) : nullptr;
}
inline HANDLE Printer(TabPageContext* c) {
  if (POEMUIPSPARAM s = Sheet(c)) return s->hPrinter;
  POEMCUIPPARAM p = Param(c);
  return p ? p->hPrinter : nullptr;
}
template <typename T>
T Get(const BYTE* dm, size_t offset) {
  T v{};
  if (dm) std::memcpy(&v, dm + offset, sizeof(T));
  return v;
}
template <typename T>
void Put(BYTE* dm, size_t offset, T v) {
  if (dm) std::memcpy(dm + offset, &v, sizeof(T));
}
inline bool PostScript(TabPageContext* c) { return Get<DWORD>(Pdm(c), kOffPdl) == PDL_PS; }
// The PostScript twin of a keyword under PDL 3.
inline LPCWSTR Twin(TabPageContext* c, LPCWSTR keyword) {
  if (!PostScript(c)) return keyword;
  if (lstrcmpW(keyword, u"PaperSize") == 0) return u"PageSize";
  if (lstrcmpW(keyword, u"InputBin") == 0) return u"InputSlot";
  if (lstrcmpW(keyword, u"Stapling") == 0) return u"StapleLocation";
  if (lstrcmpW(keyword, u"Economode") == 0) return u"JCLEconomode";
  if (lstrcmpW(keyword, u"QXPrintInGrayScale") == 0) return u"JCLQXPrintInGrayScale";
  return keyword;
}
// The current option keyword (256 characters); false when it cannot be read.
inline bool ReadOption(TabPageContext* c, LPCWSTR feature, WCHAR* out) {
  out[0] = 0;
  WCHAR* option = nullptr;
  CFeatureModel* m = Model(c);
  if (!m || m->GetFeatureOption(Param(c), feature, &option) != HR_OK || !option) return false;
  lstrcpynW(out, option, 256);
  LocalFree(option);
  return true;
}
inline bool OptionIs(TabPageContext* c, LPCWSTR feature, LPCWSTR value) {
  WCHAR option[256];
  return ReadOption(c, feature, option) && _wcsicmp(option, value) == 0;
}
inline POPTITEM Item(TabPageContext* c, LPCWSTR feature) {
  POPTITEM item = nullptr;
  if (!Model(c) || Model(c)->FindOptItemByKeyword(Param(c), feature, &item) != HR_OK) return nullptr;
  return item && item->pOptType ? item : nullptr;
}
inline POPTITEM PubItem(TabPageContext* c, BYTE pubId) {
  POPTITEM item = nullptr;
  if (!Model(c) || Model(c)->FindOptItemByDMPubID(Param(c), pubId, -1, &item) != HR_OK) return nullptr;
  return item && item->pOptType ? item : nullptr;
}
inline bool HasFeature(TabPageContext* c, LPCWSTR feature) { return Item(c, feature) != nullptr; }
inline void Select(TabPageContext* c, LPCWSTR feature, int index) {
  Model(c)->SelectOptionByIndex(Param(c), feature, index, kDocMode);
}
inline void SelectKeyword(TabPageContext* c, LPCWSTR feature, LPCWSTR keyword) {
  Model(c)->SelectOptionByKeyword(Param(c), feature, keyword, kDocMode);
}
// The option's display text of an item (null for a resource id or a bad index).
inline LPCWSTR OptionText(POPTITEM item, LONG index) {
  if (!item || !item->pOptType || index < 0 || index >= item->pOptType->Count) return nullptr;
  LPWSTR data = item->pOptType->pOptParam[index].pData;
  return featuremodel::IsText(data) ? data : nullptr;
}
// String `id` of the tab's string module, else the English text (256 characters).
inline void Text(CDriverHelper* h, DWORD stringId, LPCWSTR fallback, WCHAR* out) {
  if (!h->LoadStringById(stringId, out) || !out[0]) lstrcpynW(out, fallback, 256);
}
inline bool Checked(HWND control) { return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline void Check(HWND control, bool on) { SendMessageW(control, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
inline void Show(HWND control, bool on) {
  if (!control) return;
  ShowWindow(control, on ? SW_SHOW : SW_HIDE);
  EnableWindow(control, on);
}
// Invalidates the update rectangle of two controls (the preview: 442 and 441).
inline void Repaint(HWND dialog, int first, int second, bool erase) {
  RECT r{};
  CPagePreview::GetUpdateRect(dialog, first, second, &r);
  InvalidateRect(dialog, &r, erase);
}
inline void RefreshPreview(HWND dialog, bool erase) { Repaint(dialog, id::kPreviewPort, id::kPreviewLand, erase); }
inline void RefreshDimensions(HWND dialog, bool erase) { Repaint(dialog, id::kDimensions, id::kDimensions, erase); }
// The list's text at an entry (256 characters); false without one.
inline bool ListText(HWND list, int entry, WCHAR* out, bool listBox = false) {
  out[0] = 0;
  if (!list || entry < 0) return false;
  UINT lenMsg = listBox ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, getMsg = listBox ? LB_GETTEXT : CB_GETLBTEXT;
  LRESULT len = SendMessageW(list, lenMsg, static_cast<WPARAM>(entry), 0);
  if (len < 0 || len >= 256) return false;
  return SendMessageW(list, getMsg, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(out)) >= 0;
}
inline int Selection(HWND list, bool listBox = false) {
  return list ? static_cast<int>(SendMessageW(list, listBox ? LB_GETCURSEL : CB_GETCURSEL, 0, 0)) : -1;
}
inline bool SelectedText(HWND list, WCHAR* out, bool listBox = false) {
  return ListText(list, Selection(list, listBox), out, listBox);
}
inline bool LargeFormat(TabPageContext* c) { return Model(c)->IsLargeFormatPrinter() != 0; }
inline bool RulesLoaded(TabPageContext* c) { return c->rules && c->rules->m_loaded == 1; }

// Shows orientation `index` (0 portrait, 1 landscape) in the tabs' own orientation item (DMPUB 103,
// marked changed) and selects it in the core driver's orientation item.
inline void SelectOrientationItems(TabPageContext* c, int index) {
  CFeatureModel* model = Model(c);
  POPTITEM own = nullptr;
  if (model->FindOemOptItemByDMPubID(Param(c), 103, &own) == HR_OK && own) {
    own->Sel = index;
    own->Flags |= OPTIF_CHANGED;
  }
  model->SelectOptionByDMPubID(Param(c), DMPUB_ORIENTATION, -1, index);
}

// The help id of a control whose item the administrator locked (DMCLockData\Printing).
constexpr DWORD kLockedHelpId = 15147;
inline bool PrintingLocked(TabPageContext* c, LPCWSTR name) {
  return Model(c)->IsItemLocked(Printer(c), u"DMCLockData\\Printing", name, nullptr) != 0;
}
// `help`, or the locked help id when the item `lock` names is locked (no lock: `help`).
inline DWORD LockedOr(TabPageContext* c, DWORD help, LPCWSTR lock) {
  return lock && PrintingLocked(c, lock) ? kLockedHelpId : help;
}

// The preview's accessory kind from the model's accessory code: 1 for codes 8 and 12, 2 for code 3,
// else 0.
inline int PreviewAccessoryKind(CFeatureModel* model) {
  int accessory = model->GetAccessoryCode();
  return accessory == 8 || accessory == 12 ? 1 : accessory == 3 ? 2 : 0;
}
// The preview's orientation, duplex, pages per sheet with their borders and order, and booklet, from a
// working devmode.
inline void FillPreviewPageLayout(const BYTE* work, PreviewState& s) {
  s.nOrientation = Get<short>(work, kOffOrientation);
  s.nDuplex = Get<short>(work, kOffDuplex);
  s.nPagesPerSheetCode = Get<int>(work, kOffPagesPerSheet);
  s.bPageBorders = Get<int>(work, kOffPageBorders);
  s.nBooklet = Get<int>(work, kOffBooklet);
  s.nPageOrder = Get<int>(work, kOffNUpOrder);
}
// The preview's sheet layout from the working devmode and the model: orientation, duplex, pages per
// sheet with borders and order, booklet, staple/punch/fold codes, rotation and mirror, Letter or
// A4 (from `devmode`, the public one), the accessory kind, the scale and the watermark's first page.
inline void FillPreviewSheetLayout(TabPageContext* c, PreviewState& s, const DEVMODEW* devmode) {
  CFeatureModel* model = Model(c);
  BYTE* work = Work(c);
  FillPreviewPageLayout(work, s);
  s.nStapleCode = model->GetStapleLocationCode();
  s.nPunchCode = model->GetPunchingCode();
  s.nFoldCode = model->GetFoldingCode();
  s.bRotate180 = Get<int>(work, kOffRotated);
  s.bRotate90 = Get<int>(work, kOffRotate90);
  s.bMirror = Get<int>(work, 1868);
  short paper = devmode ? devmode->dmPaperSize : 0;
  s.bLetterOrA4 = paper == 1 || paper == 9;
  s.nAccessoryKind = PreviewAccessoryKind(model);
  s.nScalePercent = Get<DWORD>(work, kOffFitToOther) == 1 ? 100 : Get<int>(work, kOffScalePercent);
  s.bWatermarkFirstPageOnly = Get<DWORD>(work, kOffWatermarkFirstPage) == 1;
}
// The watermark `name` is the "no watermark" entry (string 874, " [none]" without it).
inline bool IsNoWatermark(CDriverHelper* h, LPCWSTR name) {
  WCHAR none[256];
  Text(h, 874, u" [none]", none);
  return lstrcmpW(name, none) == 0;
}
// The preview's paper kinds from the model: envelope, banner and borderless.
inline void FillPreviewPaperKinds(CFeatureModel* model, PreviewState& s) {
  s.bEnvelope = model->IsEnvelopePaper() ? 1 : 0;
  s.bBanner = model->IsBannerPaper() ? 1 : 0;
  s.bBorderless = model->IsBorderlessPaper() ? 1 : 0;
}
// The preview's four cover flags from the working devmode's cover sections, while Use Different
// Paper/Covers is on (all clear otherwise).
inline void FillPreviewCovers(const BYTE* work, PreviewState& s) {
  const bool sections = Get<DWORD>(work, kOffDiffFirstPage) == 1;
  s.bFrontCoverFromFeeder = sections && Get<DWORD>(work, 5664) != 0;
  s.bFrontCover = sections && Get<DWORD>(work, 5660) != 0;
  s.bBackCover = sections && Get<DWORD>(work, kOffBackCover) == 1;
  s.bBackCoverFromFeeder = sections && Get<DWORD>(work, 5656) != 0;
}
// The preview's content orientation feature, large-format printer, PDL, roll paper and roll options,
// and the private devmode's 24-bit bitmap choice.
inline void FillPreviewPrinterTraits(TabPageContext* c, PreviewState& s);
// The poster's tiles in the preview state: its tiles per side (2 to 5) and which of them the
// working devmode selects; another tile count leaves the state as it was.
inline void FillPreviewPosterTiles(PreviewState& s, const BYTE* work, int posterCode) {
  int n = CFeatureModel::GetPosterTiles(posterCode);
  if (n >= 2 && n <= 5) {
    s.nTilesPerSide = n;
    for (int i = 0; i < n * n; ++i) s.abTileSelected[i] = Get<int>(work, kOffFinishingFlags + 4 * i);
  }
}
// Roll paper in the preview state: a paper size that is no "_SHEET" size is on the roll unless the
// paper source shows "Sheet"; nothing changes when the paper size cannot be read.
inline void FillPreviewRollPaper(TabPageContext* c, PreviewState& s) {
  WCHAR option[256];
  if (ReadOption(c, Twin(c, u"PaperSize"), option)) {
    s.bRollPaper = wcsstr16(option, u"_SHEET") ? 0 : 1;
    POPTITEM source = PubItem(c, DMPUB_DEFSOURCE);
    if (s.bRollPaper && source && source->Sel != 0) {
      LPCWSTR text = OptionText(source, source->Sel);
      if (text && _wcsicmp(text, u"Sheet") == 0) s.bRollPaper = 0;
    }
  }
}
// The roll options in the preview state: save roll paper, the auto cutter (when its feature reads)
// and auto-rotate.
inline void FillPreviewRollOptions(TabPageContext* c, PreviewState& s) {
  WCHAR option[256];
  s.bSaveRollPaper = OptionIs(c, u"QXSaveRollPaper", u"TRUE") ? 1 : 0;
  if (ReadOption(c, u"QXDisableAutoCutter", option)) s.bAutoCutter = _wcsicmp(option, u"TRUE") == 0 ? 0 : 1;
  s.bAutoRotate = OptionIs(c, u"QXAutorotate", u"TRUE") ? 1 : 0;
}

inline void FillPreviewPrinterTraits(TabPageContext* c, PreviewState& s) {
  s.bHasContentOrientation = HasFeature(c, u"QXContentOrientation") ? 1 : 0;
  s.bLargeFormat = LargeFormat(c) ? 1 : 0;
  s.nPdl = Get<int>(Work(c), kOffPdl);
  FillPreviewRollPaper(c, s);
  FillPreviewRollOptions(c, s);
  s.bSendAsBitmap24 = Get<int>(Pdm(c), kOffSendAsBitmap);
}
// The preview's document part after the colour choices, as the Paper/Quality and Color tabs fill
// it: the UI kind, a colour device, no watermark (`watermarkName` the "no watermark" entry), the
// scaling with the document and fit-to papers, the poster and its tiles, the paper kinds, centring
// and pages flipped up.
inline void FillPreviewDocument(CTabData* tab, TabPageContext* c, PreviewState& s, LPCWSTR watermarkName) {
  CFeatureModel* model = Model(c);
  BYTE* work = Work(c);
  s.nUiKind = Get<int>(work, kOffAdvancedMode);
  s.bColorDevice = Get<DWORD>(work, kOffColorMode) == 2;
  s.bNoWatermark = IsNoWatermark(tab, watermarkName);
  s.bScaleToFit = Get<int>(work, kOffScaleChoice);
  s.bFitToPaper = Get<int>(work, kOffFitToOther);
  tab->FillPreviewPapers(&s, c->settings, work);
  int posterCode = 0;
  s.bPoster = model->IsPosterPrintingSelected(&posterCode);
  if (model->IsPosterPrintingOn()) {
    s.nPosterOption = posterCode;
    FillPreviewPosterTiles(s, work, posterCode);
  }
  FillPreviewPaperKinds(model, s);
  WCHAR option[256];
  if (ReadOption(c, u"QXCenterOnPage", option)) s.bCenterOnPage = _wcsicmp(option, u"TRUE") == 0;
  s.bFlipPagesUp = Get<int>(work, kOffFlipUp);
}

}  // namespace pq
