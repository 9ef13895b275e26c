// A dialog template of a built module made into its window with a procedure that does nothing, so
// that what the window shows is what the template carries: each control's place (dialog units
// mapped with the dialog's font), class and style bits, compared with a table of expected controls.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Windowing.h"

namespace qxtest {

// One expected control. A negative x, y, cx or cy is not compared (a combo box's cy is the
// height of its dropped list, not of the window); a null class is not compared; the style is
// compared as (style & styleMask) == styleBits.
struct TemplateControl {
  int id = 0;
  int x = -1, y = -1, cx = -1, cy = -1;
  const char16_t* className = nullptr;
  DWORD styleMask = 0;
  DWORD styleBits = 0;
};

class TemplateWindow {
 public:
  // A child template gets a hidden pop-up host as its parent; any other has no owner.
  TemplateWindow(HMODULE module, int templateId);
  ~TemplateWindow();
  TemplateWindow(const TemplateWindow&) = delete;
  TemplateWindow& operator=(const TemplateWindow&) = delete;

  HWND Dialog() const { return dialog_; }
  // Every difference between the window and the template size `cx` x `cy` (dialog units; the
  // client area; negative: not compared) and the `controls`, one line each ("428 x: 79 want 75");
  // empty when none.
  std::string Differences(int cx, int cy, const std::vector<TemplateControl>& controls) const;
  // The differences of one control (found by handle; the row's id is only its name).
  std::string Differences(HWND control, const TemplateControl& want) const;
  // The controls whose class is `className` and whose style has (style & mask) == bits, in
  // creation order.
  std::vector<HWND> ControlsOf(const char16_t* className, DWORD mask, DWORD bits) const;

 private:
  HWND host_ = nullptr;
  HWND dialog_ = nullptr;
};

}  // namespace qxtest
