// Small helpers the Effects tab's files share: the working devmode's fields of the tab, the
// Finishing tab's poster state and the texts with their English fallbacks.
#pragma once

#include <cstring>

#include "CEffectsPage.h"
#include "CFinishingPage.h"
#include "PaperMediaUtil.h"

namespace fx {

using namespace pq;
namespace ids = EffectsIds;

// Private devmode fields of the tab not named by the shared offsets.
constexpr size_t kOffScale = 52, kOffAngleKind = 1780, kOffWatermarkIndex = 1808, kOffCustomFormWidth = 1832,
                 kOffCustomFormHeight = 1836, kOffScaleFactor = 1844, kOffDuplexBlocked = 1848, kOffPageOrder = 1856,
                 kOffPrintedOnUnits = 3964, kOffDocCentricTab = 3968, kOffCustomSettings = 4484;
// The tab's page kind and title string.
constexpr int kPageKind = 6;
constexpr DWORD kTitleId = 812;

inline CEffectsPage* PageOf(TabPageContext* c) { return static_cast<CEffectsPage*>(c->tab); }
inline CFinishingPage* FinishingOf(TabPageContext* c) { return c->plugin ? &c->plugin->Finishing() : nullptr; }
// The Finishing tab's mark of a poster row chosen in its pages-per-sheet list.
inline DWORD PosterRowSelected(TabPageContext* c) {
  CFinishingPage* f = FinishingOf(c);
  return f && f->m_bPosterRowSelected ? 1 : 0;
}
inline void ClearPosterRow(TabPageContext* c) {
  if (CFinishingPage* f = FinishingOf(c)) f->m_bPosterRowSelected = FALSE;
}
inline void DisableSelectTiles(TabPageContext* c) {
  if (CFinishingPage* f = FinishingOf(c); f && f->m_posterControl) EnableWindow(f->m_posterControl, FALSE);
}
inline DWORD W32(TabPageContext* c, size_t offset) { return Get<DWORD>(Work(c), offset); }
inline void P32(TabPageContext* c, size_t offset, DWORD v) { Put<DWORD>(Work(c), offset, v); }
inline bool Enabled(HWND w) { return w && IsWindowEnabled(w); }
inline void Enable(HWND w, bool on) {
  if (w) EnableWindow(w, on ? TRUE : FALSE);
}
inline void SetNumber(HWND edit, int value) {
  WCHAR text[16];
  wnsprintfW(text, std::size(text), u"%d", value);
  SetWindowTextW(edit, text);
}
inline int Number(HWND edit) {
  WCHAR text[16] = {};
  GetWindowTextW(edit, text, 16);
  int v = 0;
  for (const WCHAR* p = text; *p >= u'0' && *p <= u'9' && v < 100000; ++p) v = v * 10 + (*p - u'0');
  return v;
}
// Selects the option of a feature; true when the core driver took it.
inline bool SelectOk(TabPageContext* c, LPCWSTR feature, int index) {
  return HasFeature(c, feature) && Model(c)->SelectOptionByIndex(Param(c), feature, index, kDocMode) == 0;
}

}  // namespace fx
