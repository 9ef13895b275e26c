// A hand-made host of the Services page, as the core driver and drvpanel build it without their
// sheet: the printer's document tree, its core-driver services, drvpanel's module record of
// devtools and devtools' exports; and a property sheet of the one page.
#pragma once

#include <functional>
#include <string>

#include "CServicesModule.h"
#include "platform/Platform.h"
#include "platform/PrintOemUI.h"
#include "platform/PropertySheets.h"
#include "platform/testing/PrintDriver.h"

namespace devtoolstest {

inline constexpr char16_t kPrinter[] = u"Services Printer";

// The three exports of devtools.
struct Exports {
  PFN_ServicesInit init = nullptr;
  PFN_ServicesDeInit deInit = nullptr;
  DLGPROC proxy = nullptr;
};

// A host of the page as the core driver and drvpanel build it, without their sheet: the printer's
// document tree, its core-driver services and the module record of devtools.
class HandMadeHost {
 public:
  explicit HandMadeHost(HANDLE printer, LPCWSTR printerName = kPrinter);
  ~HandMadeHost();
  bool Ok() const { return ok_; }
  CServicesModule& Module() { return *module_; }
  OEMUIPSPARAM* Sheet() { return &sheet_; }
  OEMCUIPPARAM* Tree() { return tree_.Param(); }
  IPrintOemDriverUI* DriverUI() { return driverUI_; }
  // The core driver's item of a feature keyword in the document tree, or null.
  POPTITEM Item(const char* keyword) { return tree_.Item(keyword); }
  const Exports& Calls() const { return exports_; }
  // ServicesInit with every argument given; the page's PROPSHEETPAGE filled from its answers.
  BOOL Init(PROPSHEETPAGEW* page, LPCWSTR* dialogTemplate);

 private:
  platform::testing::CoreDriverTree tree_;
  CServicesModule* module_ = nullptr;
  OEMUIPSPARAM sheet_{};
  IPrintOemDriverUI* driverUI_ = nullptr;
  Exports exports_;
  std::u16string name_;
  bool ok_ = false;
};

// Runs a property sheet with the one page; `drive` runs on the sheet when its loop starts.
INT_PTR RunSheet(const PROPSHEETPAGEW& page, std::function<void(HWND)> drive);

}  // namespace devtoolstest
