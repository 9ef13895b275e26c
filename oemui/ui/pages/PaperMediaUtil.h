// Small helpers the Paper/Quality tab's files share: the page block's parts, feature reads and
// selections by keyword (with the PostScript twins), texts with their English fallbacks, control
// states and the preview's repaint.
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

}  // namespace pq
