// A machine with a printer of one of the test models installed, in one call.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace qxsim {
class SimPrinter;
}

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

// The same on LPT1: with the plug-in, and with `extraFiles` among the driver's dependent files, as
// AddDependentFiles takes them (for instance the configuration library with a ".cfg" file, or an
// ".exp" file alone).
bool InstallPrinter(const std::u16string& printerName, PrinterModel model, std::string* why,
                    const std::vector<std::u16string>& extraFiles);

// Writes `bytes` as the file `name` of the folder the drivers' files are installed from; its path
// (empty when it cannot be written).
std::u16string WriteDriverSourceFile(const std::u16string& name, const std::string& bytes);
// Copies the built module `module` into that folder under the name `name`; its path (empty when the
// module was not built).
std::u16string InstallBuiltModuleAs(const std::u16string& module, const std::u16string& name);

// ---- A printer on the simulated printer ----

// The language monitor name under which InstallPrinter installs portwatch.
inline constexpr char16_t kPortwatchMonitor[] = u"QX Language Monitor";

// The fields of a simulated printer's IEEE 1284 device ID.
struct DeviceIdFields {
  std::string model = "QX InkJet 5200 MFP";  // MDL:
  std::string serial = "SIM0001";            // SN: (left out when empty)
  std::string vstatus;                       // the hexadecimal status value (VSTATUS:, left out when empty)
};
// The device ID text: manufacturer, model, command set, class, serial number and status field.
std::string DeviceId(const DeviceIdFields& fields);

// A hexadecimal status value of version 1 as the device writes it: the twelve status digits given
// (each a hexadecimal digit; digit 3 of 8 or more reports the duplex unit, digit 6 nonzero a second
// tray), the device state, the pen count and one 32-bit word per pen whose kind is given (class 3,
// level 100).
std::string HexStatus(const std::string& digits, unsigned deviceState, const std::vector<unsigned>& penKinds);

// Installs the model's driver with portwatch as its language monitor (portwatch is put into the
// system folder and added as a monitor once per machine) and a printer of that name on a new port
// of the device port monitor that reaches `device` on two new loopback TCP ports (job data and device
// ID), and the device answers `deviceId` on its ID channel. So the status string, the bidirectional
// answers and raw jobs of the printer are the device's. The device must outlive the printer's use.
// Returns false with the reason.
bool InstallPrinter(const std::u16string& printerName, PrinterModel model, std::string* why, qxsim::SimPrinter* device,
                    const std::string& deviceId, bool withPlugin = true);

// Appends lines to the feature file of the printer's driver as installed (the core driver reads it
// again at its next use): a test's own features beside the model's. False when it cannot be written.
bool AppendToFeatureFile(void* printer, const std::string& text);
// Replaces the first occurrence of `from` in that feature file by `to`; false when it is not there.
bool EditFeatureFile(void* printer, const std::string& from, const std::string& to);

// Replaces `from` by `to` in the file at `path` (the first occurrence, or each with `every`); false
// when the file cannot be read or written or does not hold `from`.
bool ReplaceInFile(const std::u16string& path, const std::string& from, const std::string& to, bool every = false);

// The path of `file` in the driver directory of `printer` (the folder of its driver's files);
// empty when the printer or its driver is unknown.
std::u16string PrinterDriverFile(const std::u16string& printer, const std::u16string& file);

// Loads every module among the printer's driver files (its configuration module and the dependent
// files ending in ".dll") once more and never frees them, so that they stay loaded for the process
// whatever an input loads and frees: a fuzzer keeps reading the coverage of a module it has seen.
// The number of modules held.
int PinDriverModules(const std::u16string& printer);

// A text value of the printer's PrinterDriverData (at most 127 characters), "<none>" when it cannot
// be read.
std::u16string PrinterDataText(void* printer, const std::u16string& name);

// Adds files to the dependent files of the printer's driver: a bare name is installed from the
// built modules when there is one of that name, else written as an empty file.
bool AddDependentFiles(void* printer, const std::vector<std::u16string>& files);

// Whether InstallPrinter and AddDependentFiles let the plug-in hear the events of installation
// (PRINTER_EVENT_INITIALIZE at AddPrinterW: tables, install date, serial number, on systems before
// version 6 the default devmode rebuilt through the sheets; DRIVER_EVENT_INITIALIZE and
// UpgradePrinter at AddPrinterDriverW). Off by default: the printers of the tests stand for printers
// installed earlier, and the rebuild costs seconds under the sanitizers.
void SetInitializeOnInstall(bool on);

// The driver's name for a model.
std::u16string DriverName(PrinterModel model);

// Shares an installed printer of the current machine (share name = printer name) unless it is
// shared already. The current user must be an administrator. False with the reason.
bool SharePrinter(const std::u16string& printerName, std::string* why);

// Shares an installed printer (SharePrinter) and connects the current user to it with
// AddPrinterConnectionW, as a user of a print server does: the driver hears
// PRINTER_EVENT_ADD_CONNECTION. `connectionName` receives the
// connection's name, \\<computer name>\<printer name>: opened with OpenPrinterW (use access only; an
// administrator's access is refused) the handle reports the printer as the server's (pServerName
// set, not local), so the plug-in treats it as a printer the user may not change. False with the
// reason.
bool ConnectToPrinter(const std::u16string& printerName, std::u16string* connectionName, std::string* why);

// Gives an installed printer (opened with administrator access) the driver's own print processor
// with the spooler's EMF features, which the plug-in takes for its advanced mode (poster rows, page
// sections, the full interface). False when the printer cannot be changed.
bool UseDriverPrintProcessor(HANDLE printer);

}  // namespace qxtest
