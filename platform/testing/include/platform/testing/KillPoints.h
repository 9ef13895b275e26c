// Fault injection: points where the stand-in ends its own process with SIGKILL halfway through a
// change, as a process killed at that moment would end.
#pragma once

#include <string_view>

namespace platform::testing {

// The next creation of a new named kernel object in this process: after the table has taken a
// slot for the object and before the creation is complete.
void KillDuringNextNamedObjectCreation();

// The child of the next fork of this process, before it runs anything of its own (before fork
// returns in it), as a child killed at once would end.
void KillNextForkedChildBeforeItRuns();

// The next private-profile write in this process that changes a file: after half of the new text
// is written and before the write is complete.
void KillDuringNextProfileWrite();

// The next printer change of the spooler in this process (AddPrinterW, SetPrinterW, DeletePrinter):
// after the change was recorded and before all of it is applied to the printer's keys.
void KillDuringNextPrinterChange();

// The `change`-th change (1 = the next) of `printer`'s printer data in this process, once it is
// complete: a value written (SetPrinterDataW, SetPrinterDataExW) or deleted (DeletePrinterDataW,
// DeletePrinterDataExW); with `valueName`, only changes of values of that name (in any key)
// count. Changes that fail do not count.
void KillAfterPrinterDataChange(std::u16string_view printer, unsigned change, std::u16string_view valueName = {});

}  // namespace platform::testing
