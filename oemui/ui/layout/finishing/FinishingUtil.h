// Small helpers the Finishing tab's files share (on top of the page helpers of the Paper/Quality
// tab): the controls' numbers and the page block's parts.
#pragma once

#include "CFinishingPage.h"
#include "DialogIds.h"
#include "PaperMediaUtil.h"

namespace fin {

using namespace pq;

constexpr int kHelpButton = 409;
constexpr int kLogo = 111;
constexpr int kPreviewPort = 442;
constexpr int kPreviewLand = 441;
constexpr int kPreviewDimensions = 889;
constexpr int kPageKind = 5;
constexpr WORD kOwnOrientationId = 103;
constexpr size_t kOffMirror = 1868;
constexpr size_t kOffPageOrder = 1856;
constexpr size_t kOffRotate180 = 1860;
constexpr size_t kOffGrayscale = 184;
constexpr size_t kOffSepia = 192;
constexpr size_t kOffBackCoverFromFeeder = 5656;
constexpr size_t kOffAutoRotate = 3136;
constexpr size_t kOffPrintedOnUnits = 3964;

// The slots of the saved template rectangles.
enum Slot : int {
  kSlotBookletLabel,
  kSlotBooklet,
  kSlotRotate180,
  kSlotPagesPerSheet,
  kSlotPageBorders,
  kSlotDuplex,
  kSlotFlipPagesUp,
  kSlotStraightPaperPath,
  kSlotSelectTiles,
  kSlotPreserveLayout,
  kSlotPageOrderLabel,
  kSlotPageOrder,
  kSlotPagesPerSheetLabel,
  kSlotRotate90,
  kSlotMirror,
  kSlotAutoDuplexUnit,
};

inline CFinishingPage* FinishingOf(TabPageContext* c) { return static_cast<CFinishingPage*>(c->tab); }
inline DWORD UiKind(TabPageContext* c) { return Get<DWORD>(Pdm(c), kOffAdvancedMode); }
inline DWORD WorkPdl(TabPageContext* c) { return Get<DWORD>(Work(c), kOffPdl); }
// The option at `index` of an item carries the core driver's constraint mark.
inline bool Marked(POPTITEM item, LONG index) {
  return item && item->pOptType && index >= 0 && index < item->pOptType->Count &&
         (item->pOptType->pOptParam[index].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}
inline POPTITEM ManualItem(TabPageContext* c) { return Item(c, Model(c)->ManualDuplexFeature()); }
inline bool IsTrue(TabPageContext* c, LPCWSTR feature) { return OptionIs(c, feature, u"TRUE"); }
inline void Enable(HWND control, bool on) {
  if (control) EnableWindow(control, on ? TRUE : FALSE);
}
inline void Hide(HWND control) { Show(control, false); }

}  // namespace fin
