// The wizard's rules that need no window: the page kind of a section name, the "name - parameter"
// page text, the frame's placement, the components page's item-type flags and row states, the
// finish page's test-page type and the install-progress pacing of the INSTALL1. page.
#pragma once

#include <string>

#include "platform/Types.h"

class CItemInfo;

// Page kinds in the order their kind strings are searched for (PAGE_NONE: no page).
enum PageKind {
  PAGE_NONE = 0,
  PAGE_NORMAL,
  PAGE_DEVICE_CONNECT,
  PAGE_CUSTOM,
  PAGE_COPYFILE,
  PAGE_INSTALL,
  PAGE_INSTALL1,
  PAGE_TEST_PAGE,
  PAGE_FINISH,
  PAGE_SEARCH_AVI,
  PAGE_SELECT_NET_PRINTER1,
  PAGE_ADD_TCPIP_PORT,
  PAGE_SET_IP,
  PAGE_SET_PRINTER,
  PAGE_SET_PRINTER1,
  PAGE_SELECT_TYPE,
  PAGE_LICENSE
};

// The kind of a page section: the first kind string ("NORMAL.", "DEVICE_CONNECT." ...) found
// anywhere in the upper-cased name; PAGE_NONE for none or a null name.
PageKind PageKindOf(const char* sectionName);
// The dialog template of a page kind (0 for PAGE_NONE).
int PageTemplateOf(PageKind kind);

// Splits a page text: trimmed of blanks and tabs; with a "-" the part before the first one is the
// name (also trimmed of double quotes) and the part after it the parameter (trimmed of blanks and
// tabs); otherwise the whole text is the name and the parameter is empty.
void SplitPageText(const char* text, std::string& name, std::string& parameter);

// The frame's outer rectangle for a page of `width` x `height` (outer size) by the page's position
// type: 1 at the frame's current top-left corner, 2 the whole screen, else centred.
RECT PlaceFrame(int positionType, int width, int height, POINT current, int screenWidth, int screenHeight);

// Item-type flags of a components page's ITEM_TYPE words: list filter (low 4 bits: 1 installed
// only, 2 not installed only, 3 all), check override (0x10 unchecked, 0x20 checked) and action
// (0 install, 0x100 removal, 0x200 repair).
int ItemTypeFlags(const char* words);
// The row state of an item on a components page with `flags`: -1 not listed, 0 unchecked,
// 1 checked, 2 checked and fixed. `state` is the item's install state. An item that the action
// cannot apply to is logged and not listed.
int RowStateFor(int flags, CItemInfo& item, int state);

// The finish page's TEST_PAGE_TYPE (trimmed of blanks, double quotes and tabs): 2 WMF, 1 PRN,
// else 0.
int TestPageTypeOf(const char* text);

// The pacing of the INSTALL1. page's progress bar (range 0 to 100000): a step each second that
// slows down as the running item's share of the bar fills, and a new share after each item that
// adapts the step to how long the item took.
struct InstallProgress {
  static constexpr int kRange = 100000;
  int m_nProgressAlhpa = 0;  // step per tick
  int m_nStartPoint = 0;
  int m_nEndPoint = 0;
  int m_nCurrentPeriodSize = 0;
  int m_nPeriodsLeft = 0;

  // Starts a run of `periods` shares (the selected items and the closing one).
  void Init(int periods);
  // The step of a one-second tick at bar position `position`.
  int TimerStep(int position) const;
  // An item has ended at bar position `position`: one share less, the step adapted.
  void ItemDone(int position);
};
