// Printer-data and job-data writes made to fail on request, for the spooler's test hooks.
#pragma once

#include <functional>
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

// The process ends with SIGKILL once the `change`-th change (1 = the next) of printer data of
// `printer` in this process is complete: a value written or deleted, of the name `valueName` when
// it is not empty. `change` 0 disarms it.
void SetPrinterDataKillPoint(std::u16string_view printer, unsigned change, std::u16string_view valueName);
// `action` runs once the `change`-th change (1 = the next) of printer data of `printer` in this
// process is complete (of the name `valueName` when it is not empty). `change` 0 disarms it.
void SetPrinterDataAction(std::u16string_view printer, unsigned change, std::function<void()> action,
                          std::u16string_view valueName);
// Called after a change of value `valueName` of printer data of `printer` took effect, outside the
// spooler's lock (counts it for the kill point and the action).
void PrinterDataChanged(const std::u16string& printer, LPCWSTR valueName);

// From now on WritePrinter of `printer` in this process writes `bytes` bytes in all; the write that
// would pass them writes the rest of them and fails with `error`, later ones write nothing and fail.
// An empty printer name ends the cut.
void SetJobWriteCut(std::u16string_view printer, DWORD bytes, DWORD error);
// How many of `size` bytes a write of job data of `printer` may write, and the error it then fails
// with (0: all of them, no error). Counts the bytes allowed.
DWORD TakeJobWriteCut(const std::u16string& printer, DWORD size, DWORD* allowed);

// The printer handles of `printer` open in this process, and how many of them hold a document.
size_t OpenPrinterHandleCount(std::u16string_view printer, size_t* withDocument);

}  // namespace platform::spooler
