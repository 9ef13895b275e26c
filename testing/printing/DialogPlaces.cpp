// Dialog templates read back through the windows the stand-in makes of them.
#include "DialogPlaces.h"

#include <string_view>

#include "platform/Text.h"

namespace qxtest {

namespace {

INT_PTR CALLBACK Silent(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::u16string ClassOf(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

bool SameClass(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

TemplateWindow::TemplateWindow(HMODULE module, int templateId) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(templateId), RT_DIALOG);
  if (!found) return;
  // The style is the template's first field after the extended template's signature and help id.
  auto* words = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
  DWORD style = 0;
  if (words) {
    const WORD* at = (words[0] == 1 && words[1] == 0xFFFF) ? words + 6 : words;
    style = DWORD(at[0]) | (DWORD(at[1]) << 16);
  }
  if (style & WS_CHILD) {
    host_ = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 1200, 900, nullptr, nullptr, nullptr, nullptr);
  }
  dialog_ = CreateDialogParamW(module, MAKEINTRESOURCEW(templateId), host_, Silent, 0);
}

TemplateWindow::~TemplateWindow() {
  if (dialog_) DestroyWindow(dialog_);
  if (host_) DestroyWindow(host_);
}

std::string TemplateWindow::Differences(int cx, int cy, const std::vector<TemplateControl>& controls) const {
  if (!dialog_) return "no window made of the template";
  std::string out;
  auto differ = [&](const std::string& what, long have, long want) {
    out += what + ": " + std::to_string(have) + " want " + std::to_string(want) + "\n";
  };
  RECT size{0, 0, cx, cy};
  MapDialogRect(dialog_, &size);
  RECT client{};
  GetClientRect(dialog_, &client);
  if (cx >= 0 && client.right != size.right) differ("dialog cx", client.right, size.right);
  if (cy >= 0 && client.bottom != size.bottom) differ("dialog cy", client.bottom, size.bottom);
  for (const TemplateControl& c : controls) {
    HWND control = GetDlgItem(dialog_, c.id);
    out += control ? Differences(control, c) : std::to_string(c.id) + ": missing\n";
  }
  return out;
}

std::string TemplateWindow::Differences(HWND control, const TemplateControl& c) const {
  std::string out;
  std::string name = std::to_string(c.id);
  auto differ = [&](const std::string& what, long have, long want) {
    out += name + " " + what + ": " + std::to_string(have) + " want " + std::to_string(want) + "\n";
  };
  // The place and the size are mapped each on its own, as a template's control is made.
  RECT want{c.x, c.y, c.cx, c.cy};
  MapDialogRect(dialog_, &want);
  RECT have{};
  GetWindowRect(control, &have);
  MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&have), 2);
  if (c.x >= 0 && have.left != want.left) differ("x", have.left, want.left);
  if (c.y >= 0 && have.top != want.top) differ("y", have.top, want.top);
  if (c.cx >= 0 && have.right - have.left != want.right) differ("cx", have.right - have.left, want.right);
  if (c.cy >= 0 && have.bottom - have.top != want.bottom) differ("cy", have.bottom - have.top, want.bottom);
  if (c.className && !SameClass(ClassOf(control), c.className)) {
    out += name + " class: " + platform::Utf16ToUtf8(ClassOf(control)) + " want " + platform::Utf16ToUtf8(c.className) + "\n";
  }
  DWORD style = DWORD(GetWindowLongW(control, GWL_STYLE));
  if ((style & c.styleMask) != c.styleBits) differ("style bits", long(style & c.styleMask), long(c.styleBits));
  return out;
}

std::vector<HWND> TemplateWindow::ControlsOf(const char16_t* className, DWORD mask, DWORD bits) const {
  std::vector<HWND> found;
  for (HWND child = dialog_ ? GetWindow(dialog_, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (SameClass(ClassOf(child), className) && (DWORD(GetWindowLongW(child, GWL_STYLE)) & mask) == bits) {
      found.push_back(child);
    }
  }
  return found;
}

}  // namespace qxtest
