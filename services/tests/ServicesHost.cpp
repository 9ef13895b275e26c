// The hand-made host of the Services page and its one-page sheet.
#include "ServicesHost.h"

#include "platform/testing/WindowTesting.h"

namespace devtoolstest {

HandMadeHost::HandMadeHost(HANDLE printer, LPCWSTR printerName)
    : tree_(printer, OEMCUIP_DOCPROP), name_(printerName) {
  // Without a tree, ok_ stays false and module_ stays null.
  if (!tree_.Ok()) return;
  // The tree as the plug-in's CommonUIProp leaves it: items and the update callback in place.
  tree_.CallCommonUIProp();
  module_ = new CServicesModule(name_.c_str(), "devtools");
  sheet_.cbSize = sizeof(sheet_);
  sheet_.poemuiobj = tree_.Param()->poemuiobj;
  sheet_.hPrinter = printer;
  sheet_.pPrinterName = name_.data();
  IUnknown* services = tree_.DriverServices();
  // If there are no driver services or the query fails, driverUI_ stays null, which leaves ok_
  // false.
  if (services) services->QueryInterface(IID_IPrintOemDriverUI, reinterpret_cast<void**>(&driverUI_));
  exports_.init = reinterpret_cast<PFN_ServicesInit>(module_->GetProc("ServicesInit"));
  exports_.deInit = reinterpret_cast<PFN_ServicesDeInit>(module_->GetProc("ServicesDeInit"));
  exports_.proxy = reinterpret_cast<DLGPROC>(module_->GetProc("ServicesProxy"));
  ok_ = module_->IsValid() && driverUI_ && exports_.init && exports_.deInit && exports_.proxy;
}

HandMadeHost::~HandMadeHost() {
  // Releases the reference that QueryInterface added in the constructor.
  if (driverUI_) driverUI_->Release();
  delete module_;
}

BOOL HandMadeHost::Init(PROPSHEETPAGEW* page, LPCWSTR* dialogTemplate) {
  *page = PROPSHEETPAGEW{};
  page->dwSize = sizeof(*page);
  BOOL answer = exports_.init(module_, &sheet_, tree_.Param(), driverUI_, &page->hInstance, &page->pfnDlgProc,
                              &page->lParam, dialogTemplate);
  // Set after the call because the template pointer only exists once ServicesInit has answered;
  // PSP_DLGINDIRECT makes pResource an in-memory template rather than a resource name.
  page->dwFlags = PSP_DLGINDIRECT;
  page->pResource = reinterpret_cast<LPCDLGTEMPLATEW>(*dialogTemplate);
  return answer;
}

INT_PTR RunSheet(const PROPSHEETPAGEW& page, std::function<void(HWND)> drive) {
  HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = 0;
  header.pszCaption = u"Services";
  header.nPages = 1;
  // The handle is a local, but PropertySheetW runs modally, so it outlives the call that reads it.
  header.phpage = &handle;
  // The hook is cleared right after the sheet returns, so later modal loops do not run `drive`.
  platform::testing::SetModalHook([drive](HWND sheet) { drive(sheet); });
  INT_PTR result = PropertySheetW(&header);
  platform::testing::SetModalHook(nullptr);
  return result;
}

}  // namespace devtoolstest
