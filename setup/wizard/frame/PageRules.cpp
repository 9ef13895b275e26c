// The wizard's window-free rules: page kinds, page texts, frame placement, item-type flags, row
// states, test-page types and the install progress pacing.
#include "PageRules.h"

#include <cstring>

#include "AnsiText.h"
#include "CItemInfo.h"
#include "CLog.h"
#include "SetupResource.h"

namespace {

// One row of the kind table: the text looked for in an upper-cased section name, the page kind it
// gives and that kind's dialog template. PageKindOf and PageTemplateOf both read this one table.
struct KindString {
  const char* text;
  PageKind kind;
  int dialog;
};

// Searched in this order: "INSTALL1." does not contain "INSTALL.", so the order only matters for
// names holding two kind strings.
constexpr KindString kKinds[] = {
    {"NORMAL.", PAGE_NORMAL, IDD_NORMAL},
    {"DEVICE_CONNECT.", PAGE_DEVICE_CONNECT, IDD_DEVICE_CONNECT},
    {"CUSTOM.", PAGE_CUSTOM, IDD_CUSTOM},
    {"COPYFILE.", PAGE_COPYFILE, IDD_COPYFILE},
    {"INSTALL.", PAGE_INSTALL, IDD_INSTALL},
    {"INSTALL1.", PAGE_INSTALL1, IDD_INSTALL1},
    {"TEST_PAGE.", PAGE_TEST_PAGE, IDD_TEST_PAGE},
    {"FINISH.", PAGE_FINISH, IDD_FINISH},
    {"SEARCH_AVI.", PAGE_SEARCH_AVI, IDD_SEARCH_AVI},
    {"SELECT_NET_PRINTER1.", PAGE_SELECT_NET_PRINTER1, IDD_SELECT_NET_PRINTER1},
    {"ADD_TCPIP_PORT.", PAGE_ADD_TCPIP_PORT, IDD_ADD_TCPIP_PORT},
    {"SET_IP.", PAGE_SET_IP, IDD_SET_IP},
    {"SET_PRINTER.", PAGE_SET_PRINTER, IDD_SET_PRINTER},
    {"SET_PRINTER1.", PAGE_SET_PRINTER1, IDD_SET_PRINTER1},
    {"SELECT_TYPE.", PAGE_SELECT_TYPE, IDD_SELECT_TYPE},
    {"LICENSE.", PAGE_LICENSE, IDD_LICENSE},
};

// Strips each character of `set` from both ends. An empty text, or one made only of those
// characters, gives an empty string. Example: Trim("  a b ", " ") finds first 2 and last 4 and
// returns the 3 characters "a b".
std::string Trim(const std::string& text, const char* set) {
  size_t first = text.find_first_not_of(set);
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(set);
  return text.substr(first, last - first + 1);
}

}  // namespace

PageKind PageKindOf(const char* sectionName) {
  if (!sectionName) return PAGE_NONE;
  // The match ignores case because the name is upper-cased and every table text is upper case. A
  // kind string may sit anywhere in the name, so "my_finish.page" gives PAGE_FINISH.
  std::string upper = ToUpperAnsi(sectionName);
  for (const KindString& k : kKinds) {
    if (upper.find(k.text) != std::string::npos) return k.kind;
  }
  return PAGE_NONE;
}

int PageTemplateOf(PageKind kind) {
  // Linear search of the same table. PAGE_NONE has no row, so it and any other unlisted value give
  // 0.
  for (const KindString& k : kKinds) {
    if (k.kind == kind) return k.dialog;
  }
  return 0;
}

void SplitPageText(const char* text, std::string& name, std::string& parameter) {
  // A null text is taken as empty, which gives an empty name and parameter.
  std::string whole = Trim(text ? text : "", " \t");
  // Only the first minus splits. Example: "\"A-B - x\"" splits after the quote and A, so the name
  // is A once quotes are trimmed, and the parameter is "B - x".
  size_t minus = whole.find('-');
  if (minus == std::string::npos) {
    // Without a minus the name keeps any double quotes; only blanks and tabs were trimmed.
    name = whole;
    parameter.clear();
    return;
  }
  name = Trim(whole.substr(0, minus), " \t\"");
  parameter = Trim(whole.substr(minus + 1), " \t");
}

RECT PlaceFrame(int positionType, int width, int height, POINT current, int screenWidth, int screenHeight) {
  // Type 2 ignores the page size and covers the screen, while type 1 keeps the page size at the
  // frame's current corner.
  if (positionType == 1) return RECT{current.x, current.y, current.x + width, current.y + height};
  if (positionType == 2) return RECT{0, 0, screenWidth, screenHeight};
  // Centring uses integer division. A 500 x 400 frame on a 1024 x 768 screen lands at (262, 184).
  // A frame wider than the screen gets a negative x.
  int x = (screenWidth - width) / 2, y = (screenHeight - height) / 2;
  return RECT{x, y, x + width, y + height};
}

// Each word is looked for as a substring of the upper-cased text, with a fixed precedence inside
// each of the three groups; a group with no word found adds no bits. Example: "all unchk
// type_rein" gives 3 | 0x10 | 0x200 = 0x213.
int ItemTypeFlags(const char* words) {
  std::string upper = ToUpperAnsi(words ? words : "");
  auto has = [&](const char* word) { return upper.find(word) != std::string::npos; };
  int flags = 0;
  // "TYPE_INST" contains "INST": a filter word must be looked for before it is taken as one.
  if (has("NORMAL")) {
    // NORMAL outranks every filter word and leaves the filter 0, so RowStateFor also ignores any
    // check word.
    flags = 0;
  } else if (has("NOT_INST")) {
    flags = 2;
  } else if (has("INST")) {
    flags = 1;
  } else if (has("ALL")) {
    flags = 3;
  }
  // UNCHK is tested first because it contains CHK.
  if (has("UNCHK")) {
    flags |= 0x10;
  } else if (has("CHK")) {
    flags |= 0x20;
  }
  // TYPE_INST adds no bit, since install is action 0. Testing it first keeps a TYPE_UNIN or
  // TYPE_REIN elsewhere in the same text from setting an action bit.
  if (has("TYPE_INST")) {
  } else if (has("TYPE_UNIN")) {
    flags |= 0x100;
  } else if (has("TYPE_REIN")) {
    flags |= 0x200;
  }
  return flags;
}

// The checks run in this order: the action's validity, then the installed filter, then the check
// override, then the install state. Example: flags 0x11 on an installed item that is valid to
// install gives 0, whatever its state.
int RowStateFor(int flags, CItemInfo& item, int state) {
  // A state of -1 asks for the state stored on the item.
  if (state == -1) state = item.m_nInstallState;
  int action = flags & 0xF00;
  const char* name = item.m_cstrDisplayName.c_str();
  if (action == 0 && !item.m_bInstValid) {
    GetLog().WriteLog("%s item is invalid to install!!", name);
    return -1;
  }
  if (action == 0x100 && !item.m_bUninstValid) {
    GetLog().WriteLog("%s item is invalid to uninstall!!", name);
    return -1;
  }
  if (action == 0x200 && !item.m_bReinstValid) {
    GetLog().WriteLog("%s item is invalid to reinstall!!", name);
    return -1;
  }
  int filter = flags & 0xF, check = flags & 0xF0;
  if (filter == 1 && !item.m_bInstalled) return -1;
  if (filter == 2 && item.m_bInstalled) return -1;
  // The override only applies together with a filter word. With filter 0 the row follows the
  // install state.
  if (filter != 0 && check == 0x10) return 0;
  if (filter != 0 && check == 0x20) return 1;
  switch (state) {
    case INST_NO:
    case INST_ALL: return -1;
    case INST_CHK: return 1;
    case INST_UNCHK: return 0;
    case INST_GRAYCHK: return 2;
    // An unknown state gives an unchecked row.
    default: return 0;
  }
}

int TestPageTypeOf(const char* text) {
  std::string type = Trim(text ? text : "", " \"\t");
  // The comparison ignores case, so "wmf" also gives 2.
  if (EqualNoCaseAnsi(type, "WMF")) return 2;
  if (EqualNoCaseAnsi(type, "PRN")) return 1;
  return 0;
}

void InstallProgress::Init(int periods) {
  // Zero or negative counts are taken as one share.
  if (periods < 1) periods = 1;
  // Fewer shares start with a larger step: 1 or 2 shares get 1998 per tick, 3 get 1332 and more
  // get 666. Example: Init(4) gives step 666 and a first share of 25000, which is also the first
  // end point.
  m_nProgressAlhpa = periods <= 2 ? 1998 : periods == 3 ? 1332 : 666;
  m_nStartPoint = 0;
  m_nPeriodsLeft = periods;
  m_nCurrentPeriodSize = m_nEndPoint = kRange / periods;
}

// The step shrinks the further the bar is into the current share. Example, with a share of 25000
// started at 0 and step 666: position 10000 gives 666, 15000 gives 333, 20000 gives int(199.8) =
// 199, 30000 gives 133, and from 37500 on it gives 0, so the bar waits for ItemDone.
int InstallProgress::TimerStep(int position) const {
  if (position > 97999) return 0;
  // Products are truncated toward zero, as the thresholds are.
  double d = position - m_nStartPoint, p = m_nCurrentPeriodSize;
  int a = m_nProgressAlhpa;
  if (d < static_cast<int>(0.5 * p)) return a;
  if (d < static_cast<int>(0.7 * p)) return a / 2;
  if (d < p) return static_cast<int>(0.3 * a);
  if (d < static_cast<int>(1.5 * p)) return static_cast<int>(0.2 * a);
  return 0;
}

void InstallProgress::ItemDone(int position) {
  --m_nPeriodsLeft;
  // The step is rescaled by how far the item got into its share, d against p: a quick item raises
  // it and a slow one lowers it. Example: step 666, p 25000, d 3000 is under 0.25p = 6250, so the
  // step becomes 1998.
  int d = position - m_nStartPoint, p = m_nCurrentPeriodSize;
  double a = m_nProgressAlhpa;
  if (d < static_cast<int>(0.1 * p)) a = 4 * a;
  if (d < static_cast<int>(0.25 * p)) {
    a = 3 * a;
  } else if (d < static_cast<int>(0.5 * p)) {
    a = 2 * a;
  } else if (d < static_cast<int>(0.7 * p)) {
    a = static_cast<int>(1.5 * a);
  } else if (d < p) {
  } else if (d < static_cast<int>(1.25 * p)) {
    a = static_cast<int>(0.5 * a);
  } else if (d > static_cast<int>(1.25 * p) && d < static_cast<int>(1.5 * p)) {
    a = static_cast<int>(0.3 * a);
  } else if (d == static_cast<int>(1.5 * p)) {
    a = static_cast<int>(0.2 * a);
  }
  // The step never falls below 20.
  m_nProgressAlhpa = static_cast<int>(a) < 20 ? 20 : static_cast<int>(a);
  // The next share starts where this item ended and splits what is left of the range over the
  // remaining shares. Example: after Init(4), an item ending at 20000 lies between 0.7 and 1.0 of
  // 25000, so the step stays 666. Three shares remain, and the next one is (100000 - 20000) / 3 =
  // 26666, ending at 46666.
  m_nStartPoint = position;
  // A run with more items than shares keeps the last share's size.
  if (m_nPeriodsLeft > 0) m_nCurrentPeriodSize = (kRange - position) / m_nPeriodsLeft;
  m_nEndPoint = position + m_nCurrentPeriodSize;
}
