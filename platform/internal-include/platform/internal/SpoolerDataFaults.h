// Printer-data writes made to fail on request, for the spooler's test hooks.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform::spooler {

// From the `fromWrite`-th write (1 = the next) of printer data of `printer` in this process on,
// SetPrinterData(Ex)W fails with `error` and writes nothing. `fromWrite` 0 ends the failures.
void SetPrinterDataWriteFault(std::u16string_view printer, unsigned fromWrite, DWORD error);
// The error the current write of printer data of `printer` fails with, or 0 (counts the write).
DWORD TakePrinterDataWriteFault(const std::u16string& printer);
// The same for deletions of printer-data values (DeletePrinterDataW, DeletePrinterDataExW).
void SetPrinterDataDeleteFault(std::u16string_view printer, unsigned fromDelete, DWORD error);
DWORD TakePrinterDataDeleteFault(const std::u16string& printer);

}  // namespace platform::spooler
