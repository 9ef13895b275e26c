// The part of an outside ticket manager that drives drvpanel's conversion exports: it loads
// drvpanel.dll from the printer's driver directory and calls ConvertTicket (ordinal 1) or
// ConvertDevmode (ordinal 2), passing its own module's path as the configuration library's.
#pragma once

#include <string>
#include <vector>

#include "PrinterFixture.h"
#include "platform/Platform.h"

namespace qxtest {

inline constexpr int kConvertTicketOrdinal = 1;
inline constexpr int kConvertDevmodeOrdinal = 2;

// The printer's current DEVMODE in a buffer of the size DocumentProperties reports (empty when it
// cannot be read).
std::vector<BYTE> CurrentDevmode(const std::u16string& printer);

// Calls the export `ordinal` of the printer's drvpanel.dll with the printer's name, the ticket
// location, `devmode` (the driver's full DEVMODE, or null), `libraryPath` and `ticketType`. False
// with the reason when the module or the export cannot be found; `*result` gets the export's
// answer.
bool CallTicketExport(int ordinal, const std::u16string& printer, const std::u16string& ticket, DEVMODEW* devmode,
                      const std::u16string& libraryPath, DWORD ticketType, BOOL* result, std::string* why);

}  // namespace qxtest
