// The maintenance printer of the devtools tests and demo.
#include "MaintenancePrinter.h"

#include <utility>

#include "DevToolsPrinter.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"

namespace qxtest {

namespace {

const char kCleaningJobs[] = R"(
*Feature: QXCleaningFilesData
{
    *Name: "Cleaning jobs"
    *DefaultOption: Test
    *Option: Test
    {
        *Name: "Test_7_1001"
    }
    *Option: Level1
    {
        *Name: "Level1_1002_1003_1004_1005"
    }
    *Option: Level2
    {
        *Name: "Level2_1011_1012"
    }
    *Option: Level3
    {
        *Name: "Level3_1021"
    }
}
)";

}  // namespace

bool InstallMaintenancePrinter(const std::u16string& name, qxsim::SimPrinter* device, const std::string& deviceId,
                               std::string* why) {
  if (!InstallPrinter(name, PrinterModel::InkJet, why, device, deviceId, true)) return false;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, &all)) {
    *why = "cannot open the printer";
    return false;
  }
  bool ok = AddDependentFiles(h, {u"devtools.dll", u"svcjobs.dll", u"svctexts.dll"});
  if (!ok) *why = "cannot add devtools to the driver's files";
  const std::pair<const char*, const char*> edits[] = {
      {"*DefaultOption: qxtools\n    *Option: qxtools", "*DefaultOption: devtools\n    *Option: devtools"},
      // The Services page is one of the document sheet's: the combination is one of its settings.
      {"*Name: \"Installed Cartridges\"\n    *FeatureType: PRINTER_PROPERTY",
       "*Name: \"Installed Cartridges\"\n    *FeatureType: DOC_PROPERTY"},
      {"*DefaultOption: BlackTricolor", "*DefaultOption: BlackTriColorCartridge"},
      {"*Option: TricolorOnly", "*Option: TriColorCartridge"},
      {"*Option: BlackOnly", "*Option: BlackColorCartridge"},
      {"*Option: BlackTricolor", "*Option: BlackTriColorCartridge"},
      {"*Option: PhotoTricolor", "*Option: PhotoTriColorCartridge"}};
  for (const auto& [from, to] : edits) {
    if (ok && !EditFeatureFile(h, from, to)) {
      *why = std::string("the feature file lacks ") + from;
      ok = false;
    }
  }
  std::string features = kCleaningJobs + ServicesFeature("PSServicesOption", {{"Align", "172"},
                                                                              {"CalibrateColor", "color"},
                                                                              {"Clean", "Clean_275"},
                                                                              {"ConfigurationPage", "config"}});
  if (ok && !AppendToFeatureFile(h, features)) {
    *why = "cannot complete the feature file";
    ok = false;
  }
  DWORD complete = 0;
  SetPrinterDataW(h, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&complete),
                  sizeof complete);
  ClosePrinter(h);
  return ok;
}

}  // namespace qxtest
