// The core driver's property sheets driven as a person does: tabs, pages, options and buttons.
#pragma once

#include <string>
#include <vector>

#include "platform/Windowing.h"

namespace qxtest {

// The titles of the sheet's tabs, in order.
std::vector<std::u16string> TabTitles(HWND sheet);

// The title of the page the sheet shows (empty when none is current).
std::u16string CurrentTitle(HWND sheet);

// Shows the page whose tab reads `title` and returns its window; null when there is no such tab.
HWND ShowPage(HWND sheet, const std::u16string& title);

// The items of the driver's tree page (Advanced, Device Settings, the Advanced dialog alone) as its
// tree shows them ("Name: value", or the name of a heading), depth first; each indented by two
// spaces per level below the top.
std::vector<std::u16string> TreeTexts(HWND page);

// Chooses the tree item whose name is `label` on the driver's tree page, as a person's click does;
// false when the page has no such item.
bool SelectItem(HWND page, const std::u16string& label);

// Chooses option `index` (counted among the options the page lists) of the item `label` of the
// driver's tree page: the item is chosen, then the option in its list or combo box, as a person
// does. False when the page has no such item or it has no such option.
bool ChooseOption(HWND page, const std::u16string& label, int index);

// The option (or text) the item `label` of the driver's tree page shows (empty when there is no such
// item).
std::u16string OptionText(HWND page, const std::u16string& label);

// Types `text` into the edit box of the item `label` and leaves the box, as a person does.
bool TypeItemText(HWND page, const std::u16string& label, const std::u16string& text);

// Clicks the extended push button of the item `label`; false when the item shows none.
bool PushItemButton(HWND page, const std::u16string& label);

// Clicks the sheet's button `id` (IDOK, IDCANCEL, ID_APPLY_NOW).
void Press(HWND sheet, int id);

}  // namespace qxtest
