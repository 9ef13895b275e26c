// The test page as the finish page and the test page print it: the printer it goes to and the
// test-page command of the page's kind with its TESTPAGE_* keys.
#pragma once

#include <string>

class CBaseDlg;

// The printer name of the local printer manager's first setting marked as default, else the first
// printer installed in this run; empty when there is none.
std::string TestPagePrinter();
// Runs the test-page command of `kind` (0 standard with TESTPAGE_STRING, TESTPAGE_URL and
// TESTPAGE_BITMAP, 1 PRN and 2 WMF with TESTPAGE_FILE, read through the page) for `printer`.
void RunTestPageCommand(CBaseDlg& page, int kind, const std::string& printer);
