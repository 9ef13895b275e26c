// The maintenance printer: the devtools printer on the simulated printer, its feature file giving
// devtools' print-cartridge keywords and the cleaning jobs, its Services page offering the
// maintenance services.
#pragma once

#include <string>

namespace qxsim {
class SimPrinter;
}

namespace qxtest {

// Installs the inkjet `name` with the plug-in on a device port of `device` (portwatch as its
// language monitor, `deviceId` answered), with devtools.dll, svcjobs.dll and svctexts.dll among its
// driver files; PSAlignmentFile names devtools, PSServicesOption offers Align, CalibrateColor,
// Clean and ConfigurationPage; QXConfigureCartridgeOption is a document setting whose options are
// TriColorCartridge, BlackColorCartridge, BlackTriColorCartridge (the default),
// PhotoTriColorCartridge and PhotoBlack (a combination devtools does not know); QXCleaningFilesData
// names the test job 1001 and the clean levels 1002 to 1005, 1011 and 1012, and 1021. Other printers
// of the same model share the driver and so these features. False with the reason.
bool InstallMaintenancePrinter(const std::u16string& name, qxsim::SimPrinter* device, const std::string& deviceId,
                               std::string* why);

}  // namespace qxtest
