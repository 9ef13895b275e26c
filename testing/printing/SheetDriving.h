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

// Chooses option `index` in the row labelled `label` of the driver's page (a label at an even id
// from 1000, its drop-down list at the next id) and tells the page, as a person's choice does.
// False when the page has no such row.
bool ChooseOption(HWND page, const std::u16string& label, int index);

// The option the row labelled `label` of the driver's page shows (empty when there is no such row).
std::u16string OptionText(HWND page, const std::u16string& label);

// Clicks the sheet's button `id` (IDOK, IDCANCEL, ID_APPLY_NOW).
void Press(HWND sheet, int id);

}  // namespace qxtest
