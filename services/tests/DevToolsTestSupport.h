// What the devtools tests share: a hand-made host of the Services page (the core driver's tree and
// services of a printer, drvpanel's module record, devtools loaded from it) and the page shown in
// printing preferences.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DevToolsPrinter.h"
#include "ServicesHost.h"
#include "SheetDriving.h"
#include "platform/Platform.h"
#include "platform/PrintOemUI.h"
#include "platform/PropertySheets.h"
#include "platform/testing/PrintDriver.h"

namespace devtoolstest {

// Printing preferences of `printer` with its Services page shown; `drive` gets the sheet and page.
void WithServicesPage(HANDLE printer, std::function<void(HWND sheet, HWND page)> drive);

// The text of a control of the page.
std::u16string ItemText(HWND page, int id);
// Whether a control of the page is visible / enabled.
bool Visible(HWND page, int id);
bool Enabled(HWND page, int id);
// Sets the machine's UI language.
void SetUiLanguage(LANGID language);

}  // namespace devtoolstest
