// A machine with a printer of one of the test models installed, in one call.
#pragma once

#include <string>

namespace qxtest {

enum class PrinterModel {
  InkJet,  // QX InkJet 5200 MFP: GPD-style feature file, raster core driver
  Laser,   // QX LaserPro 4300 PS: PPD-style feature file, PostScript core driver
  LargeFormat,  // QX WideFormat 7100: GPD-style feature file, rolls and a custom-size range
};

// Installs the model's driver (feature file, driver INI, drvpanel.dll, statres.dll, uitexts.dll and,
// when built, pagepeek.dll and jobprompts.dll, taken from the source tree and the build's module
// folder) and a printer of that name on the port. The current machine's user must be an administrator. Returns false with the reason.
// `languageMonitor` names an installed language monitor for the driver (none when empty).
bool InstallPrinter(const std::u16string& printerName, PrinterModel model, std::string* why,
                    const std::u16string& port = u"LPT1:", bool withPlugin = true,
                    const std::u16string& languageMonitor = u"");

// The driver's name for a model.
std::u16string DriverName(PrinterModel model);

}  // namespace qxtest
