// A check of a property page's arrangement after its WM_INITDIALOG moves, shared by the suites of
// the document tabs.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/Windowing.h"

namespace qxtest {

// What the page shows, in the page's client coordinates: every visible control inside the page, no
// two group boxes meeting, every other control either inside a group box or clear of it, and no two
// other controls meeting. Returns the faults found, one a line ("" when there are none).
inline std::string LayoutFaults(HWND page) {
  struct Placed {
    int id;
    RECT r;
    bool group;
  };
  std::vector<Placed> shown;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;
    WCHAR cls[32] = {};
    GetClassNameW(c, cls, 32);
    const bool group = platform::Utf16ToUtf8(cls) == "Button" &&
                       (GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
    RECT r{};
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    if (r.left > r.right) std::swap(r.left, r.right);  // a mirrored page
    shown.push_back({GetDlgCtrlID(c), r, group});
  }
  RECT client{};
  GetClientRect(page, &client);
  auto meet = [](const RECT& a, const RECT& b) {
    RECT both{};
    return IntersectRect(&both, &a, &b) != FALSE;
  };
  auto inside = [](const RECT& a, const RECT& outer) {
    return a.left >= outer.left && a.top >= outer.top && a.right <= outer.right && a.bottom <= outer.bottom;
  };
  std::string faults;
  auto fault = [&](const char* what, int a, int b) {
    faults += std::string(what) + " " + std::to_string(a) + (b ? " " + std::to_string(b) : "") + "\n";
  };
  for (size_t i = 0; i < shown.size(); ++i) {
    const Placed& a = shown[i];
    if (!inside(a.r, client)) fault("outside the page:", a.id, 0);
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Placed& b = shown[j];
      if (!meet(a.r, b.r)) continue;
      if (a.group && b.group) {
        fault("group boxes meet:", a.id, b.id);
      } else if (a.group != b.group) {
        const Placed& box = a.group ? a : b;
        const Placed& other = a.group ? b : a;
        if (!inside(other.r, box.r)) fault("across a group box's edge:", other.id, box.id);
      } else {
        fault("controls meet:", a.id, b.id);
      }
    }
  }
  return faults;
}

}  // namespace qxtest
