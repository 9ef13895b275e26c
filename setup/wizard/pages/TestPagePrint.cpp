// The test-page printer and command shared by the finish page and the test page.
#include "TestPagePrint.h"

#include <vector>

#include "CBaseDlg.h"
#include "CMyPrinter.h"
#include "CSetupApp.h"

std::string TestPagePrinter() {
  CMyPrinter* printers = GetMyPrinter();
  std::string printer = printers ? printers->GetMarkedSettingText() : "";
  // When no setting is marked, the printers installed in this run are asked; the first name in the
  // buffer is taken.
  if (printer.empty() && printers) {
    std::vector<char> names(16384);
    if (printers->MyGetInstalledPrinter(names.data()) > 0) printer = names.data();
  }
  return printer;
}

void RunTestPageCommand(CBaseDlg& page, int kind, const std::string& printer) {
  CString text, url, bitmap, file;
  // Kinds 1 and 2 print a file named by TESTPAGE_FILE; every other value, not only 0, prints the
  // standard page.
  if (kind == 1 || kind == 2) {
    page.GetPageString("TESTPAGE_FILE", file);
    RunWizardCommand(kind == 1 ? "CT_PRINT_PRN_TEST_PAGE" : "CT_PRINT_META_TEST_PAGE", printer.c_str(), file.c_str());
    return;
  }
  page.GetPageString("TESTPAGE_BITMAP", bitmap);
  page.GetPageString("TESTPAGE_URL", url);
  page.GetPageString("TESTPAGE_STRING", text);
  RunWizardCommand("CT_PRINT_TEST_PAGE", printer.c_str(), text.c_str(), url.c_str(), bitmap.c_str());
}
